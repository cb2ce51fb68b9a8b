#pragma once
// Add Data Source: lists the machine's ODBC data sources (user ones first, then system ones),
// appends the checked ones to the workspace and saves it; creates, edits and deletes data
// sources through the data source editor and the installer.
//
// exec() answers 1 after OK added data sources (also when the workspace file could not be
// written: the connections stay added and the workspace modified, and the user was told), 0 for
// Cancel and Escape.

#include "kqtoolsui_export.h"
#include <QDialog>

#include <QString>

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

    QTreeWidget* List() const { return m_list; }
    QCheckBox* SelectAllBox() const { return m_selectAll; }
    QCheckBox* UserBox() const { return m_showUser; }
    QCheckBox* SystemBox() const { return m_showSystem; }
    QPushButton* PropertiesButton() const { return m_properties; }
    QPushButton* DeleteButton() const { return m_delete; }
    QPushButton* CreateButton() const { return m_create; }
    QPushButton* OkButton() const { return m_ok; }
    // The list's popup ("Properties", "Delete DSN").
    QMenu* Popup() const { return m_popup; }

    // Lists the data sources again.
    void Fill();
    void OnCreateNew();
    void OnProperties();
    void OnDelete();
    void OnDeleteSelected();

    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The three columns at a third, a sixth and a half of the list's width.
    void resizeColumns();
    void AddRows(bool system);
    void SortByName();
    void UpdateProperties();
    // Removes the row's data source in its own scope; false with the message shown.
    bool RemoveRow(const QTreeWidgetItem* row);
    void Message(const QString& text);

    KQWorkspace* m_workspace = nullptr;
    QTreeWidget* m_list = nullptr;
    QCheckBox* m_selectAll = nullptr;
    QCheckBox* m_showUser = nullptr;
    QCheckBox* m_showSystem = nullptr;
    QPushButton* m_properties = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_create = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QMenu* m_popup = nullptr;
};
