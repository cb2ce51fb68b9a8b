#pragma once
// The machine's ODBC data sources as a list with check boxes (user ones first, then system
// ones): "Select All", "Show User DSN", "Show System DSN", a sort by name on the first header,
// a double-click toggling a row's check, the "Properties"/"Delete DSN" popup, and "Properties",
// "Delete" and "Create New" through the data source editor, each removal in its row's own
// scope. Add Data Source and the ODBC Data Source Administrator are built on it.

#include "kqtoolsui_export.h"

#include <QString>
#include <QWidget>

#include <vector>

class QCheckBox;
class QHBoxLayout;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class KQTOOLSUI_EXPORT KQDataSourceListWidget : public QWidget
{
    Q_OBJECT
public:
    explicit KQDataSourceListWidget(QWidget* parent = nullptr);
    ~KQDataSourceListWidget() override;

    QTreeWidget* List() const { return m_list; }
    QCheckBox* SelectAllBox() const { return m_selectAll; }
    QCheckBox* UserBox() const { return m_showUser; }
    QCheckBox* SystemBox() const { return m_showSystem; }
    QPushButton* PropertiesButton() const { return m_properties; }
    QPushButton* DeleteButton() const { return m_delete; }
    QPushButton* CreateButton() const { return m_create; }
    QMenu* Popup() const { return m_popup; }
    // The row of the three buttons, where a dialog adds its own after a stretch.
    QHBoxLayout* ButtonRow() const { return m_buttonRow; }

    // The checked rows, in list order.
    std::vector<QTreeWidgetItem*> CheckedRows() const;

    // Lists the data sources again.
    void Fill();
    void OnCreateNew();
    void OnProperties();
    void OnDelete();
    void OnDeleteSelected();

    // "No selection has been done. ..." in a box captioned as the window.
    void NoSelectionMessage();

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

    QTreeWidget* m_list = nullptr;
    QCheckBox* m_selectAll = nullptr;
    QCheckBox* m_showUser = nullptr;
    QCheckBox* m_showSystem = nullptr;
    QPushButton* m_properties = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_create = nullptr;
    QMenu* m_popup = nullptr;
    QHBoxLayout* m_buttonRow = nullptr;
};
