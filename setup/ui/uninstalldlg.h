#pragma once
// The uninstaller's one window: the installed products with check boxes, the choice to remove
// the user's settings and data as well, and after "Uninstall" the report of what was removed,
// kept, refused and what failed. The work is KQUninstaller's; the window asks, shows and
// reports.

#include "kqsetupui_export.h"

#include "setup/uninstaller.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;

class KQSETUPUI_EXPORT CUninstallDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CUninstallDlg(const KQUninstaller& uninstaller, QWidget* parent = nullptr);

    QTreeWidget* ProductList() const { return m_list; }
    QCheckBox* RemoveDataCheck() const { return m_removeData; }
    QPushButton* UninstallButton() const { return m_uninstall; }
    QPushButton* CancelButton() const { return m_cancel; }
    QLabel* StatusLine() const { return m_status; }
    QPlainTextEdit* ReportView() const { return m_report; }

    void FillProductList();

public slots:
    void OnUninstall();

private:
    const KQUninstaller& m_uninstaller;
    QTreeWidget* m_list = nullptr;
    QCheckBox* m_removeData = nullptr;
    QPlainTextEdit* m_report = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_uninstall = nullptr;
    QPushButton* m_cancel = nullptr;
};
