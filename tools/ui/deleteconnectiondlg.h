#pragma once
// Delete Connection from Workspace: confirms the removal of one data source from the workspace
// and can also delete the data source's definition from the machine.
//
// exec() answers 1 after Yes (the connection is gone from the workspace object, whose file is
// not written), 0 after No and 2 after Escape; the dialog has no close button.

#include "kqtoolsui_export.h"
#include "tools/ui/markeddialog.h"

#include <QString>

class KQWorkspace;
class QCheckBox;
class QLabel;
class QPushButton;

// Removes the data source's definition from the machine: the user's when it has one, else the
// system's (the driver manager connects with the user's first). True when the name is no longer
// listed in the scope it was removed from; otherwise error holds the installer's text, or for a
// name listed in neither scope "The data source <name> is not defined on this computer.".
KQTOOLSUI_EXPORT bool KQRemoveDataSourceFromMachine(const QString& name, QString* error);

class KQTOOLSUI_EXPORT CDeleteConnectionDlg : public CMarkedDialog
{
    Q_OBJECT
public:
    CDeleteConnectionDlg(KQWorkspace* workspace, const QString& dataSourceName,
                         QWidget* parent = nullptr);
    ~CDeleteConnectionDlg() override;

    QLabel* TextLabel() const { return m_text; }
    QCheckBox* RemoveBox() const { return m_remove; }
    QPushButton* YesButton() const { return m_yes; }
    QPushButton* NoButton() const { return m_no; }

    // Escape: 2.
    void reject() override;

private:
    void OnYes();

    KQWorkspace* m_workspace;
    QString m_dataSourceName;
    QLabel* m_text = nullptr;
    QCheckBox* m_remove = nullptr;
    QPushButton* m_yes = nullptr;
    QPushButton* m_no = nullptr;
};
