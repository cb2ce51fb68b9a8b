#pragma once
// The virtual table wizard: tables and columns of one data source picked from the navigator's
// tree, arranged in a grid with alias, sort order and criteria, the statement shown and tested
// on the navigator's connection and saved under a name for the data source. In edit mode the
// stored statement is read back into the grid.
//
// exec() answers 1 only after OK with a successful save; Cancel, Escape and the close box
// answer 0 (the close box asks first when the grid was changed).

#include "core/sqltext/sqldialect.h"
#include "kqvtwizard_export.h"
#include "vtwizard/data/vtselect.h"

#include <QDialog>
#include <QString>

#include <sqltypes.h>

class CCellEditListCtrl;
class CFlatIconButton;
class CTreeCtrlEx;
class KQTreeItem;
class QGroupBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
struct KQVTWShowInfo;

class KQVTWIZARD_EXPORT CVirtualTableWizardDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CVirtualTableWizardDlg(const KQVTWShowInfo& info, QWidget* parent = nullptr);
    ~CVirtualTableWizardDlg() override;

    // The statement as last rebuilt from the grid; in edit mode the stored one, as it was
    // written, for as long as the grid holds the rows it was read into.
    const QString& SelectText() const { return m_sql; }
    const QString& VirtualTableName() const { return m_name; }
    bool IsModified() const { return m_modified; }

    QListWidget* TableList() const { return m_tables; }
    QListWidget* FieldList() const { return m_fields; }
    CCellEditListCtrl* Grid() const { return m_grid; }
    QPushButton* AddButton() const { return m_add; }
    QPushButton* RemoveButton() const { return m_remove; }
    QPushButton* ShowSqlButton() const { return m_showSql; }
    QPushButton* TestButton() const { return m_test; }
    QPushButton* HelpButton() const { return m_help; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }
    CFlatIconButton* MoveUpButton() const { return m_up; }
    CFlatIconButton* MoveDownButton() const { return m_down; }
    CFlatIconButton* DeleteButton() const { return m_delete; }

    // The commands, as their buttons run them.
    void OnAdd();
    void OnRemove();
    void OnMoveUp();
    void OnMoveDown();
    void OnShowSql();
    void OnTest();
    void OnHelp();
    // Rebuilds the statement from the grid; with rows the grid counts as changed.
    void Rebuild();

    // OK: rebuild, save; ends with 1 when the definition was stored.
    void accept() override;
    // Cancel and Escape: 0, nothing saved, nothing asked.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildWindow();
    void FillTableList();
    void FillFieldList(QListWidgetItem* tableEntry);
    // Appends one row per column of the selected table.
    void AddAllColumns();
    void AppendField(const QString& table, const QString& field);
    void OnFieldSelectionChanged();
    void OnTableDoubleClicked(QListWidgetItem* entry);
    void OnFieldDoubleClicked(QListWidgetItem* entry);
    void MoveMarkedRow(int by);
    // Saves the statement under the virtual table's name (new mode asks for it); true when
    // stored.
    bool Save();

    // From the block.
    QString m_dataSource;
    QString m_owner;
    int m_mode = 0;
    SQLHDBC m_connection = nullptr;
    KQSqlDialect m_dialect = KQSqlDialect::Generic();
    CTreeCtrlEx* m_tree = nullptr;
    KQTreeItem* m_group = nullptr;
    KQVtDelimiters m_delimiters;

    QString m_name;
    QString m_sql;
    bool m_modified = false;
    // Edit mode: the stored statement, the rows read from it, and whether the grid holds it
    // whole (KQVtGridHoldsSelect).
    QString m_stored;
    QList<KQVtGridRow> m_storedRows;
    bool m_holdsStored = true;

    QGroupBox* m_frame = nullptr;
    QLabel* m_tableLabel = nullptr;
    QLabel* m_fieldLabel = nullptr;
    QLabel* m_columnsLabel = nullptr;
    QListWidget* m_tables = nullptr;
    QListWidget* m_fields = nullptr;
    CCellEditListCtrl* m_grid = nullptr;
    QPushButton* m_add = nullptr;
    QPushButton* m_remove = nullptr;
    QPushButton* m_showSql = nullptr;
    QPushButton* m_test = nullptr;
    QPushButton* m_help = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    CFlatIconButton* m_up = nullptr;
    CFlatIconButton* m_down = nullptr;
    CFlatIconButton* m_delete = nullptr;
};
