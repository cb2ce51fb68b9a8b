#pragma once
// The modal one-name dialog: in edit mode an edit box for a new name (renaming a table, naming
// a custom schema), in choice mode a drop-down list of names to choose one from (the custom
// schema of a data source). Enter in the box or the list presses OK, the default button; Enter
// on Cancel, Escape or the close button cancel (and empty the text).

#include "kqnavigator_export.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QLineEdit;
class QPushButton;

class KQNAVIGATOR_EXPORT CRenameTableDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CRenameTableDlg(QWidget* parent = nullptr);
    ~CRenameTableDlg() override;

    // Set before exec(): the caption (empty keeps "Rename Table"), the initial text of the edit
    // box, the mode (0 edit, 1 choice) and the names offered in choice mode.
    QString m_strCaption;
    QString m_strText;
    int m_nChoiceMode = 0;
    QStringList m_choices;

    // After exec(): the entered or chosen text on OK (1), empty on cancel (0).
    const QString& GetText() const { return m_strText; }

    QLineEdit* EditBox() const { return m_edit; }
    // The list of choice mode while the dialog runs, else null.
    QComboBox* ListBox() const { return m_list; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancelButton; }

    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Prepare();

    QLineEdit* m_edit = nullptr;
    QComboBox* m_list = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancelButton = nullptr;
    bool m_prepared = false;
};
