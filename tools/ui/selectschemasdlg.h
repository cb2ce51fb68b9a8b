#pragma once
// Select Schemas: the schemas of a data source with a check box each; the user leaves checked
// the ones to load. The list is filled only when the first name is not empty; then every row
// starts checked.
//
// exec() answers 1 after OK (GetUnchecked() then lists the names of the unchecked rows, in list
// order), 0 after Cancel, Escape or the close button.

#include "kqtoolsui_export.h"
#include "tools/ui/markeddialog.h"

#include <QStringList>

class QCheckBox;
class QPushButton;
class QTreeWidget;

class KQTOOLSUI_EXPORT CSelectSchemasDlg : public CMarkedDialog
{
    Q_OBJECT
public:
    CSelectSchemasDlg(const QStringList& schemas, QWidget* parent = nullptr);
    ~CSelectSchemasDlg() override;

    const QStringList& GetUnchecked() const { return m_unchecked; }

    QTreeWidget* List() const { return m_list; }
    QCheckBox* AllBox() const { return m_all; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Fill();
    void OnAllClicked(bool checked);
    void OnOk();

    QStringList m_schemas;
    QStringList m_unchecked;
    QTreeWidget* m_list = nullptr;
    QCheckBox* m_all = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};
