#pragma once
// The toolbar's customize dialog (a right click on a CToolBarEx, "&Customize..."): the buttons
// the bar offers that it does not show, a separator always among them, and the bar's buttons in
// order. Add, Remove, Move Up and Move Down change the bar at once; Reset puts back the layout
// saved last; Close saves the layout (CToolBarEx::SaveState).

#include "kqcontrols_export.h"

#include <QDialog>

class CToolBarEx;
class QAction;
class QListWidget;
class QPushButton;

class KQCONTROLS_EXPORT CToolBarCustomizeDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CToolBarCustomizeDlg(CToolBarEx* bar, QWidget* parent = nullptr);
    ~CToolBarCustomizeDlg() override;

    QListWidget* AvailableList() const { return m_available; }
    QListWidget* CurrentList() const { return m_current; }
    QPushButton* Button(const QString& objectName) const;

    void OnAdd();
    void OnRemove();
    void OnMoveUp();
    void OnMoveDown();
    void OnReset();

    void done(int result) override;

private:
    void Fill();
    void UpdateButtons();
    // The bar's own buttons and separators in order (controls and hidden buttons left out).
    QList<QAction*> Shown() const;
    QAction* CurrentAction() const;

    CToolBarEx* m_bar;
    QListWidget* m_available = nullptr;
    QListWidget* m_current = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_up = nullptr;
    QPushButton* m_down = nullptr;
    QPushButton* m_reset = nullptr;
    QPushButton* m_close = nullptr;
};
