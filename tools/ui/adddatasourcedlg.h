#pragma once
// Add Data Source: lists the machine's ODBC data sources (user ones first, then system ones),
// appends the checked ones to the workspace and saves it; creates, edits and deletes data
// sources through the data source editor and the installer.
//
// exec() answers 1 after OK chose data sources (also when the workspace file could not be
// written: the connections stay added and the workspace modified, and the user was told), 0 for
// Cancel and Escape. A data source the workspace lists already is not added again; the file is
// written only when the workspace gained one.

#include "kqtoolsui_export.h"
#include <QDialog>

#include <QString>
#include <QStringList>

class KQDataSourceListWidget;
class KQWorkspace;
class QCheckBox;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class KQTOOLSUI_EXPORT CAddDataSourceDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CAddDataSourceDlg(KQWorkspace* workspace, QWidget* parent = nullptr);
    ~CAddDataSourceDlg() override;

    QTreeWidget* List() const;
    QCheckBox* SelectAllBox() const;
    QCheckBox* UserBox() const;
    QCheckBox* SystemBox() const;
    QPushButton* PropertiesButton() const;
    QPushButton* DeleteButton() const;
    QPushButton* CreateButton() const;
    QPushButton* OkButton() const { return m_ok; }
    // The list's popup ("Properties", "Delete DSN").
    QMenu* Popup() const;
    KQDataSourceListWidget* Sources() const { return m_sources; }

    // Lists the data sources again.
    void Fill();
    void OnCreateNew();
    void OnProperties();
    void OnDelete();
    void OnDeleteSelected();

    void accept() override;
    // The data sources OK chose, in list order (one a name), those the workspace listed before
    // among them.
    QStringList Chosen() const { return m_chosen; }

private:
    void Message(const QString& text);

    KQWorkspace* m_workspace = nullptr;
    KQDataSourceListWidget* m_sources = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QStringList m_chosen;
};
