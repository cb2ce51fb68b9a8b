#pragma once
// A pane behind tabs 1 ("Table/View Structure"), 3 ("Primary Keys"), 4 ("Indexes"), 5
// ("Foreign Keys") and 6 ("Store Procedure") of a form: the catalog properties of the object
// selected in that side's navigator (columns, primary key, indexes, foreign keys, or a stored
// procedure's body line by line). A combo of the sibling objects with next and previous, a
// refresh, Save As to a text or HTML file, and a right-click menu that copies the first column
// of the selected rows. Shown, the pane reads the selection again when it changed; a read that
// finds the session gone (or fails unexpectedly) closes this side's connection and sends the
// form back to tab 0.
#include "dbaccess/schema/tableinfo.h"
#include "kqnavigator_export.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class CExportOptionsMenus;
class CKQMenu;
class CNavigatorTreeDlg;
class CRecordListCtrl;
class KQConnection;
class KQNavigatorHost;
class QComboBox;
class QToolButton;

class KQNAVIGATOR_EXPORT CObjectPropertiesDlg : public QWidget
{
    Q_OBJECT
public:
    // host: the form (selection record, current tab, status panes); side 0 left, 1 right.
    CObjectPropertiesDlg(KQNavigatorHost* host, int side, QWidget* parent = nullptr);
    ~CObjectPropertiesDlg() override;

    // This side's navigator: siblings, selecting one, closing a connection that failed.
    void SetNavigator(CNavigatorTreeDlg* navigator);
    // Grid lines on the lists (not on a procedure body).
    void SetGridLines(bool on);

    // Shows what the form's selection and current tab ask for: clears the pane for an object
    // without content on the tab, reads the object when it is not the one shown, else only
    // gives the list the focus.
    void ShowSelection();

    // The buttons' commands.
    void OnNext();
    void OnPrevious();
    void OnRefresh();
    void OnSaveAs();
    // The copy menu's commands: "Select All" and "Copy Selected Rows to Clipboard"; false for
    // another id.
    bool OnCopyMenuCommand(int command);

    CRecordListCtrl* GetList() const { return m_list; }
    QComboBox* GetCombo() const { return m_combo; }
    QToolButton* GetButton(int id) const;
    CKQMenu* GetCopyMenu() const { return m_copyMenu; }
    CExportOptionsMenus* GetExportMenus() const { return m_exportMenus; }
    const KQTableInfo& GetDescriptor() const { return m_descriptor; }
    const QStringList& GetNames() const { return m_names; }
    // The tab whose content was loaded last (0 before the first load).
    int GetShownTab() const { return m_shownTab; }
    // The export list kind of the shown tab (8 to 13).
    int GetExportListKind() const { return m_exportListKind; }
    // The first-column text of the list's first selected row ("" for none).
    QString GetSelectedFirstColumnText() const;
    // How many catalog reads ran (tests tell a reload from a focus).
    int GetLoadCount() const { return m_loads; }

    enum
    {
        IdCombo = 1257,
        IdNext = 1258,
        IdPrevious = 1259,
        IdRefresh = 1260,
        IdSaveAs = 1261,
        IdOptions = 1262,
        IdSelectAll = 6209,
        IdCopyRows = 6210
    };

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The connection of the object shown goes (KQConnectionUsers): the pane is emptied and its
    // commands disabled; the object is read again when it is shown on a connection.
    void ForgetConnection();
    void Clear();
    // Reads the descriptor's content for the tab; false after a failure (handled here: the
    // failure shown once, a lost or broken session closed when closeOnFailure).
    bool Load(bool onShow);
    void AfterLoad();
    void SelectPosition(int position);
    void UpdateNextPrevious();
    void ApplyTabStyle();
    void FitColumns();
    void EnableControls(bool enable);
    void CloseOwnConnection(bool lost);
    void OnCurrentRowChanged(int row);
    void ShowContextMenu(const QPoint& globalPos);
    QWidget* Form() const;
    int Tab() const;

    KQNavigatorHost* m_host = nullptr;
    int m_side = 0;
    QPointer<CNavigatorTreeDlg> m_navigator;
    KQTableInfo m_descriptor;
    QStringList m_names;
    int m_shownTab = 0;
    int m_exportListKind = 0;
    bool m_gridLines = false;
    int m_loads = 0;

    QComboBox* m_combo = nullptr;
    QToolButton* m_next = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_refresh = nullptr;
    QToolButton* m_saveAs = nullptr;
    QToolButton* m_options = nullptr;
    CRecordListCtrl* m_list = nullptr;
    CKQMenu* m_copyMenu = nullptr;
    CExportOptionsMenus* m_exportMenus = nullptr;
};
