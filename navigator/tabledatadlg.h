#pragma once
// The pane behind tab 2 ("Table/View Data") of a form: the rows of the table, view or virtual
// table selected in that side's navigator in a record grid. The first 20 rows come at once, +10
// reads 10 more, ALL reads the rest on the pane's reader thread (Stop ends it), Refresh reads
// the object again, and the sibling objects are one choice (or next, previous) away. Once all
// rows are read, New appends a record that Commit inserts, and Delete deletes the focused
// record by its key (or all its comparable columns) when exactly that row matches. Save As
// writes the rows to a text file with the options of the export menus.
//
// The reader is always joined before the recordset, the rows or the connection go away (hide,
// Refresh, another object, close, StopReaderThread). New records not yet in the table are kept
// in a ledger: QueryRelease asks about each of them before anything may discard the rows.
//
// A driver's error while reading is shown ("VYM       SQL ERROR") and empties the grid. Any other
// failure (no memory, no room for the row store's file) leaves the connection in a state nobody
// knows: the pane closes its side's connection through its form's navigator and has the form go
// to its first tab.
//
// Keys of the pane's controls: Escape stops a read (and goes on); Delete deletes the focused
// record; Up on +10, ALL, Stop or Refresh goes to the form and, in the grid's first row, to +10;
// Down on those four buttons goes to the grid; Tab goes to the other form.
#include "dbaccess/schema/tableinfo.h"
#include "kqnavigator_export.h"
#include "navigator/data/gridedits.h"
#include "navigator/data/gridloader.h"
#include "navigator/data/gridreader.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class CExportOptionsMenus;
struct KQBoundValue;
class CRecordListCtrl;
class KQNavigatorHost;
class KQRowStore;
class QComboBox;
class QLabel;
class QToolButton;

class KQNAVIGATOR_EXPORT CTableDataDlg : public QWidget
{
    Q_OBJECT
public:
    CTableDataDlg(KQNavigatorHost* host, int side, QWidget* parent = nullptr);
    ~CTableDataDlg() override;

    // Shows the form's selected object: a table, view or virtual table is read (first 20 rows)
    // unless it is the one shown with its recordset still open; anything else empties and
    // disables the grid.
    void ShowSelection();
    // Gives up the rows and the recordset after the reader has been joined. Pending new
    // records are dropped with them: callers that may refuse ask QueryRelease first.
    void Discard();
    // A connection given up as lost: its pending records cannot be written and are discarded
    // (with a trace line), then the rows go.
    void DiscardLost();
    // Discard, then no object shown: no columns, no sibling names, grid and commands disabled.
    // What a selection without data shows, and what a connection that goes leaves
    // (KQConnectionUsers).
    void Empty();

    // The commands.
    void OnReadTen();
    void OnReadAll();
    void OnStop();
    void OnRefresh();
    void OnNew();
    void OnCommit();
    void OnDelete();
    void OnPrevious();
    void OnNext();
    void OnSaveAs();
    void OnExportOptions();
    // Shows the sibling object of that name (through the navigator); nothing when the pending
    // records may not be released.
    void SelectTable(const QString& name);
    // Stops and joins this pane's reader (the program's shutdown, a connection closing); 1.
    int StopReaderThread();

    // Offers a new record for insert (row > other row in mode 1: the focus left it upwards;
    // mode 0: always): Yes inserts, No asks to delete it, Cancel keeps it.
    void CommitRow(int row, int otherRow, int mode);
    // Asks to delete the record of the row: a new record is only marked deleted, a row of the
    // table is deleted from it when exactly that row matches, as it was read.
    void DeleteRow(int row);
    // Tests: called after the row count of a Delete, before the DELETE runs.
    void SetDeleteAfterCount(std::function<void()> hook) { m_deleteAfterCount = std::move(hook); }
    // Asks about every pending new record (Yes inserts, No discards, Cancel refuses): true when
    // none is left, so that the rows may go. An open cell edit is taken first.
    bool QueryRelease();

    // The reader of the other side's pane runs (ALL and Stop are disabled here meanwhile), or
    // it has ended.
    void EnableReadAllStop(bool enable);

    bool IsReading() const { return m_reader.IsStarted(); }
    CRecordListCtrl* GetGrid() const { return m_grid; }
    QString GetStatusText() const;
    const KQGridLoader& GetLoader() const { return m_loader; }
    const KQTableInfo& GetShownTable() const { return m_shown; }
    const KQGridEditLedger& GetLedger() const { return m_ledger; }
    // How the grid's last write to the table ended (a new record's INSERT, a row's DELETE).
    const KQRunOutcome& GetLastWrite() const { return m_lastWrite; }
    QToolButton* GetButton(int id) const;
    QComboBox* GetCombo() const { return m_combo; }
    CExportOptionsMenus* GetExportMenus() const { return m_exportMenus; }
    // The export options the menus show.
    int GetExportFlags();

    // Command ids of the pane's controls.
    enum
    {
        IdReadTen = 1022,
        IdReadAll = 1023,
        IdStop = 1025,
        IdRefresh = 1026,
        IdNew = 1144,
        IdCommit = 1146,
        IdDelete = 1148,
        IdCombo = 1261,
        IdPrevious = 1039,
        IdNext = 1024,
        IdSaveAs = 1040,
        IdOptions = 1041
    };

signals:
    // The reader has ended and been joined (its rows are all in the grid).
    void readerFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildColumns();
    void LoadFirstRows();
    bool LoadRows(int count);
    void AppendRows(KQRowStore&& rows);
    void ReaderEnded(bool ok, const QString& error);
    void EnableButtons(bool enable);
    void UpdateNavigation();
    void UpdateCommit();
    void UpdateStatus();
    void ShowError(const QString& text);
    // A failure that is not the database's while reading (see above); the grid is empty and the
    // reader joined already.
    void FailOutsideDatabase(const QString& text);
    // The form this pane lives in (its parent that is the host), or the parent.
    QWidget* Form() const;
    bool IsReadButton(QObject* watched) const;
    // The Up and Down moves between the form, the read buttons and the grid; true when the key
    // is consumed.
    bool MoveFocusByKey(QObject* watched, int key);
    // The tabs of the form and the main window's commands while a read runs.
    void LockForRead(bool lock);
    void FillNames();
    void TakeIdentity();
    // Writes a new record: true when it is in the table (mark 0); false after a refusal or a
    // failure (shown; the mark stays).
    bool InsertRow(int row);
    // Runs the statement in a transaction; a failure is rolled back and shown, a statement that
    // changed other than expectedRows rows (when not negative) among them. With readBack the
    // statement is a new record's INSERT that hands back the row as stored (its texts and kinds,
    // KQGridLoader::InsertReadingBack).
    struct ReadBack
    {
        QStringList typed; // the record's cells as typed
        std::vector<KQRowCellKind> typedKinds;
        QStringList texts; // as stored (empty: not read back)
        std::vector<KQRowCellKind> kinds;
    };
    bool RunStatement(const QString& sql, const std::vector<KQBoundValue>& bind,
                      ReadBack* readBack = nullptr, std::int64_t expectedRows = -1);
    // The status line after a write: the rows shown, then how the write ended ("Insert
    // finished: 1 row stands").
    void ShowWriteOutcome(const QString& what);
    void FocusRow(int row);
    void CommitOpenEdit();
    QObject* BoxOwner();

    KQNavigatorHost* m_host = nullptr;
    int m_side = 0;
    KQTableInfo m_shown;
    // The qualifier (schema) the shown table was read under: a table of the same name under
    // another one is another table.
    QString m_shownQualifier;
    QStringList m_names;
    KQGridLoader m_loader;
    KQGridReader m_reader;
    KQGridEditLedger m_ledger;
    KQRunOutcome m_lastWrite;
    CRecordListCtrl* m_grid = nullptr;
    QLabel* m_status = nullptr;
    QToolButton* m_readTen = nullptr;
    QToolButton* m_readAll = nullptr;
    QToolButton* m_stop = nullptr;
    QToolButton* m_refresh = nullptr;
    QToolButton* m_new = nullptr;
    QToolButton* m_commit = nullptr;
    QToolButton* m_delete = nullptr;
    QComboBox* m_combo = nullptr;
    QToolButton* m_previous = nullptr;
    QToolButton* m_next = nullptr;
    QToolButton* m_saveAs = nullptr;
    QToolButton* m_options = nullptr;
    CExportOptionsMenus* m_exportMenus = nullptr;
    std::int64_t m_lastStatusMs = 0;
    bool m_otherReading = false;
    // The grid's row where keyboard selection last started (-1: none); Up there when it is the
    // first row goes to +10. Down from the read buttons makes it 1, so that the first Up back in
    // the grid stays there.
    int m_selectionMark = -1;
    std::function<void()> m_deleteAfterCount;
    // The text of a failure to append a batch the reader handed over (the reader is stopped).
    QString m_appendFailure;
    bool m_filling = false;
    bool m_quietRowChange = false;
};
