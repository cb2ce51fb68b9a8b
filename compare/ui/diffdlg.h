#pragma once
// The differences dialog: one comparison of a left and a right object, run under the progress
// dialog once the dialog is shown and then shown in two twin lists (or two tree lists for the
// packages), with a toolbar, the record-details strip under the lists and a status bar naming
// both sides. The worker half of its dispatcher is the job's (KQDiffJob, kqcompare): the run
// fills list data of its own, and the dialog takes it over on the user-interface thread once
// the worker has ended (ApplyComparisonResult).
//
// Openers set the descriptors and the kind, call exec() and read GetRunFailed().

#include "compare/jobs/diffjob.h"
#include "compare/jobs/diffnavigator.h"
#include "core/options/comparisonoptions.h"
#include "kqcompareui_export.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

struct KQEditedSide;
struct KQRowChangeArgs;
struct KQRowStatement;
struct KQWriteEditedResult;
class CColorStatusBar;
class CCompareProgressDlg;
class CDiffListCtrl;
class CRecordListCtrl;
class CSplitterBar;
class CToolBarEx;
class CTreeListCtrl;
class KQImageList;
class KQScriptSink;
struct KQGridData;
struct KQStructSyncResult;
class KQTableInfo;
class KQTreeModel;
class KQTwinViewSync;
class QAbstractItemView;
class QAction;
class QComboBox;
class QKeyEvent;
class QTableView;
class QTreeView;

// A package list's single column, titled with the descriptor's database name (none: the
// columns stay), then equal widths.
KQCOMPAREUI_EXPORT void KQSetListDatabaseColumn(const KQTableInfo* table, CTreeListCtrl* list);

class KQCOMPAREUI_EXPORT CDiffDlg : public QDialog
{
    Q_OBJECT
public:
    // The job of one run, made on the user-interface thread before the run starts.
    using JobFactory = std::function<std::unique_ptr<KQDiffJob>(int kind, const KQTableInfo* left,
                                                                const KQTableInfo* right)>;

    // The descriptors stay the opener's and must outlive the dialog.
    CDiffDlg(int kind, KQTableInfo* left, KQTableInfo* right, QWidget* parent = nullptr);
    ~CDiffDlg() override;

    // ---- the opener's settings, before exec()
    // 1 (default): when nothing differs, say so and ask whether to show the results; 0: show.
    void SetOfferResultsWhenIdentical(bool on) { m_offerWhenIdentical = on; }
    // 1: when nothing differs, close without asking (default 0).
    void SetCloseSilentlyWhenIdentical(bool on) { m_closeSilently = on; }
    // Kinds 7 and 8: the pairs with their rows in the wizard's list, the objects found for
    // their names before the run, the wizard's status sink and the uncheck flag.
    void SetPackageInput(std::shared_ptr<const KQPackageInput> input);
    // The navigator trees' models of the two sides (may be null): a structure copy that ran on
    // the target reloads the target's table item and compares again. Kept across aspects.
    void SetNavigatorTreeModels(KQTreeModel* left, KQTreeModel* right);
    KQTreeModel* GetNavigatorTreeModel(int side) const { return m_treeModels[side ? 1 : 0]; }
    // Another job for the runs (the default compares with the current comparison options and
    // the last order-field answer).
    void SetJobFactory(JobFactory factory) { m_jobFactory = std::move(factory); }
    // A scheduled run nobody watches: the runs' jobs are unattended (their boxes traced and
    // answered, a failure shown by no box).
    void SetUnattended(bool on) { m_unattended = on; }
    // Kind 6: the results of the two SQL consoles, as taken from their lists.
    void SetQueryInput(std::shared_ptr<const KQQueryCompareInput> input)
    {
        m_queryInput = std::move(input);
    }

    // ---- state
    int GetKind() const { return m_kind; }
    KQTableInfo* GetLeftTable() const { return m_left; }
    KQTableInfo* GetRightTable() const { return m_right; }
    // 1 when the last run failed (the opener then answers 0).
    bool GetRunFailed() const { return m_runFailed; }
    // The failure of the last run that failed (empty otherwise).
    const QString& GetRunFailure() const { return m_runFailure; }
    bool IsRunInProgress() const { return m_runInProgress; }
    // The row current in both lists; -1 for none.
    int GetCurrentRow() const { return m_currentRow; }
    // The rows that differ, ascending, and a row's place among them (-1: not one).
    const std::vector<std::uint32_t>& GetDifferenceRows() const { return m_differenceRows; }
    int FindDifference(std::uint32_t row) const;
    bool GetShowRecordDetails() const { return m_showRecordDetails; }
    // The place in the difference rows of the last difference stepped to.
    int GetDifferencePosition() const { return m_diffPosition; }
    // Set while a click, a double-click or the clearing of the lists is handled.
    bool IsBusy() const { return m_busy; }
    // The comparison options of the last run (the details compare under them).
    const KQComparisonOptions& GetOptions() const { return m_options; }
    // The progress dialog of the run in progress (null between runs).
    CCompareProgressDlg* GetProgressDialog() const { return m_progress; }

    // ---- controls
    CDiffListCtrl* GetLeftDiffList() const { return m_lists[0]; }
    CDiffListCtrl* GetRightDiffList() const { return m_lists[1]; }
    CTreeListCtrl* GetLeftTreeList() const { return m_treeLists[0]; }
    CTreeListCtrl* GetRightTreeList() const { return m_treeLists[1]; }
    // The pair the runs fill: the tree lists for kinds 7 and 8, the twin lists otherwise.
    QAbstractItemView* GetLeftList() const;
    QAbstractItemView* GetRightList() const;
    CRecordListCtrl* GetRecordDetails() const { return m_details; }
    CToolBarEx* GetToolBar() const { return m_toolBar; }
    QAction* GetAction(int id) const { return m_actions.value(id); }
    QComboBox* GetSearchBox() const { return m_searchBox; }
    CColorStatusBar* GetStatusBar() const { return m_statusBar; }
    CSplitterBar* GetSplitter() const { return m_splitter; }
    KQTwinViewSync* GetSync() const { return m_sync; }

    // ---- the dispatcher's user-interface half and the list handling
    // Starts a run of the current kind (later: the aspect switches); the first starts when the
    // dialog is shown.
    void RequestRun();
    // Takes a finished run's result into the lists, strip, status panes and toolbar.
    void ApplyComparisonResult(KQDiffJob& job);
    // The record-details strip for the current row: "From Left Side" and "From Right Side".
    void RefreshRecordDetails();
    // A column of one side's list was resized: the twin's column takes the width.
    void RowSelItemMessageMulti(int side, int column);
    // The copy buttons for a row (filled by the copy of differences).
    void UpdateCopyButtons(int row);
    // A status pane's text, shortened to the pane as a path is (panes 0 to 3).
    void SetStatusPaneText(int pane, const QString& text);
    // A side's table and the records it holds in its object pane (1 or 3), the count always
    // whole.
    void ShowRecordsInPane(int side);
    // A status pane's picture: an index of the navigator tree's pictures.
    void SetStatusPaneIcon(int pane, int image);
    // The side caption of a descriptor in a pane (KQGetDatabaseCaption).
    void ShowDataSourceInPane(const KQTableInfo* table, const QString& name, int pane);
    // The four panes' widths from the lists' widths.
    void LayoutStatusPanes();

    // ---- navigation (diffdlgnav.cpp)
    // The navigator over the dialog's rows (rows per page: the left list's full rows).
    KQDiffNavigator Navigator() const;
    // A click on a row of one side's list (-1: off the rows); previousRow the row current
    // before the press.
    void OnListClick(int side, int row, Qt::KeyboardModifiers modifiers, int previousRow);
    // A right click: on another row than the list's selected one it is a click; on the
    // selected row the cell at the point (viewport coordinates) opens in the cell viewer.
    void OnListRightClick(int side, int row, const QPoint& point, Qt::KeyboardModifiers modifiers);
    // A header click fits that column in both lists.
    void OnColumnClick(int side, int column);
    // The splitter bar was released delta pixels from where it was pressed.
    void OnSplitterMoved(int delta);
    // A navigation key in one side's list: both lists move to the key's row.
    void MirrorKeyDown(int side, KQNavigationKey key);
    // Next Different Record (32814), Previous Different Record (32815).
    void OnNextDifference();
    void OnPreviousDifference();
    // Find at the Left (side 0, 32818) or at the Right (side 1, 32819) with the find box's text.
    void OnFind(int side);
    // Next and Previous after a click.
    void UpdateNavigationButtons();

    // ---- commands and keys (diffdlgcommands.cpp)
    // The aspect buttons: the same pair compared again as structure (0), primary key (1),
    // index (2), foreign key (3) or data (4).
    void SwitchAspect(int kind);
    // Both lists and the strip emptied, no current row, no differences.
    void ClearResults();
    // "Generate SQL of synchronizing only" (32844) and "Show Record Details" (32894) pressed or
    // released.
    void OnGenerateSqlOnly(bool pressed);
    void OnShowRecordDetails(bool pressed);
    // Send Email: the mail dialog over the twin lists with the kind's report.
    void OnSendEmail();
    // Maximized <-> restored (F11, Ctrl+F10, Alt+F10, a double-click on the background).
    void ToggleMaximized();
    // The dialog's key table, before any of its widgets sees the key; true when it took it.
    bool PreTranslateKey(QObject* receiver, QKeyEvent* event);
    // Save to File (32859): the report of the lists, in the file the user chooses; the data
    // report (kinds 4 and 6) under the long-operation dialog.
    void OnSaveToFile();

    // ---- packages (diffdlgpackage.cpp; list indexes of the tree lists)
    // Closes the pair of the row in both tree lists; answers the pair's row.
    int CollapseCurrentPair(int row);
    // Moving from one row to another: the pair left closes when the target is a pair row or a
    // row of another pair. Answers the number of rows that vanished above the target.
    int CollapsePairOnMove(int fromRow, int toRow);
    // Left (false) and Right (true): the current pair closes or opens in both tree lists.
    void ExpandCurrentPair(bool expand);
    // An aspect row opens that aspect of its pair; a kind 8 pair that differs opens the
    // comparison of its two stored procedures.
    void ShowPackageRowDetails(int row);

    // ---- details of a row pair (diffdlgdetails.cpp)
    // A double-click on a row of one side: the details of a pair that differs.
    void OnListDoubleClick(int side, int row);
    // The details of the row pair by kind (Enter and the double-click).
    void ShowDetails(int listRow);
    void ShowColumnDetails(KQTableInfo* left, KQTableInfo* right, int row);
    void ShowPrimaryKeyDetails(int row);
    void ShowIndexDetails(int row);
    void ShowForeignKeyDetails(int row);
    // The record details of a data or query row pair; for data rows edited there and committed,
    // each edited side is written back and the two list rows follow.
    void ShowRecordPair(int row, int kind);
    // Runs the edited sides' statements (left, then right) and shows a failure in the error
    // dialog; the result tells which sides' changes are in the database.
    KQWriteEditedResult ExecEditedStatement(const KQEditedSide& left, const KQEditedSide& right);
    // The row pair compared again after a write-back: 0/0 when the rows agree, 999000/999000
    // when they still differ; the record details and copy buttons follow. cellsKnown false: a
    // side's change was the user's own statement, so its list row still holds what was read before;
    // the pair is marked edited-and-different without comparing.
    void RecompareRowPair(int row, bool cellsKnown = true);
    // Reads back a list row of the side that a committed edit's statement changed besides the
    // row opened, and compares its pair again.
    void ReadListRowBack(int side, int row, const KQRowChangeArgs& args,
                         const KQRowStatement& statement);

    // ---- copy of differences (diffdlgcopy.cpp)
    // Ctrl+click on a row of one side's list (0 left, 1 right): the row is marked for copying,
    // or its mark is taken back; the other side's marks are cleared.
    void ToggleCopyMark(int side, int row);
    // Takes the marks back: 0 both sides, 1 the left list's, 2 the right list's.
    void ClearCopyMarks(int which);
    // Marks every row of one list whose mark is above 1000: 2 the left list, 1 the right list.
    void MarkAllForCopy(int side);
    // The rows marked in one side's list (0 left, 1 right), ascending, with their marks / 1000.
    const std::map<int, int>& GetCopyMarks(int side) const { return m_copyMarks[side ? 1 : 0]; }
    // 1 while a copy of marked rows runs.
    int IsCopyRunning() const { return m_copyRunning.load(); }
    void OnCopyToLeft();
    void OnCopyToRight();
    // The tip offered before a single row is copied (the main frame's tip 9): the copy goes on
    // when the low word of the answer is 1. Unset: no tip.
    void SetShowTip(std::function<int(int tip)> showTip) { m_showTip = std::move(showTip); }
    // The long-operation dialog of a copy of marked rows or of a data report, as it opens
    // (tests).
    void SetCopyDialogHook(std::function<void(QDialog*)> hook)
    {
        m_copyDialogHook = std::move(hook);
    }
    // The structure, key, index and foreign-key copy of the current row to the left (from the
    // right list) or to the right; executed, or written to the script when one is given. A
    // failure is shown unless fromCopyAll. 1 success, 0 failure.
    int CopyRowToLeft(QString* errText, QString* errSql, int fromCopyAll, KQScriptSink* script);
    int CopyRowToRight(QString* errText, QString* errSql, int fromCopyAll, KQScriptSink* script);
    // The target's navigator item of the table reloaded from the catalog, the target
    // descriptor rebuilt from it, then the structures compared again; nothing unless all four
    // are given.
    void RefreshTargetStructure(KQTableInfo* source, KQTableInfo* target, KQTreeModel* sourceTree,
                                KQTreeModel* targetTree);
    // Stored procedures (kind 5): the changed sides saved after asking (32942 with
    // askRecompare 1, closing and 32941 with 0); one side saved after asking with the style's
    // buttons (the answer in *answer); the comparison run again after the changes were saved.
    void SaveProcedureChanges(int askRecompare);
    int SaveProcedureSide(int side, unsigned style, int* answer, QString* errText);
    void OnRecompareProcedures();
    bool GetProcedureChanged(int side) const { return m_procedureChanged[side ? 1 : 0]; }
    // Called between the row count and the UPDATE of an edited row's write-back (tests).
    void SetEditedRowAfterCount(std::function<void()> hook)
    {
        m_editedRowAfterCount = std::move(hook);
    }

    // Runs the first comparison, then shows the dialog unless the run closed it (failed,
    // cancelled, or nothing differs and the answer was not to show the results).
    int exec() override;
    // Closing while a run is in progress cancels the run; the run then closes the dialog.
    void reject() override;
    // Every close ends here: the placement and the find history are kept, the lists emptied.
    void done(int result) override;

signals:
    // A run ended and its result was handled (shown, or the dialog is closing).
    void runFinished(int progressResult);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void BuildToolBar();
    void BuildLists();
    void BuildStatusBar();
    void ApplyViewSettings();
    void ShowListsForKind();
    void InitStatusPanes();
    void ApplyCopyButtonRule();
    void ApplyPlacement();
    // One run under the progress dialog; false when it closed the dialog.
    bool StartComparCancel();
    void ApplyDataResult(KQDataCompareResult& result);
    void ApplyPackageResult(KQPackageResult& result);
    void InstallPackageClicks();
    int PackagePairRow(int listIndex) const;
    void ShowPackageRowInPanes(int row);
    void OnPackageClick(int side, int row);
    void PackageKeyDown(KQNavigationKey key);
    void SelectCurrentRowInBoth();
    void OnCommonRowChanged(int row);
    void UpdateSplitterRange();
    // The columns the dialog fits whenever its size changes (the strip's first column always).
    void FitColumnsToSize();
    // The widths of a run's columns: the lists' and the strip's columns readable (as wide as
    // their captions and cells need, equal where there is room), then FitColumnsToSize. Before
    // the dialog is first shown the lists have no width: it is done as it shows.
    void FitResultColumns();
    std::unique_ptr<KQDiffJob> MakeJob() const;
    // Navigation and commands.
    void ConnectCommands();
    void SelectRowInBoth(int row, bool partlyVisibleIsEnough);
    void ShowNavigatedRow(int row);
    void StepToDifference(bool next);
    KQNavigationButtons GetNavigationButtons() const;
    void SetNavigationButtons(const KQNavigationButtons& buttons);
    void OnClose();
    void PostClose();
    // Copy to the left (1) or the right (2).
    void CopyDifferences(int direction);
    // The same for the structure, key, index, foreign-key and procedure kinds.
    void CopySchemaDifferences(int direction);
    // One row's structure change (kinds 0 to 3) on the lists' data.
    KQStructSyncResult SchemaCopyRow(int sourceSide, const KQGridData* sourceList,
                                     const KQGridData* targetList, int row, KQScriptSink* script);
    int CopyRowTo(int targetSide, QString* errText, QString* errSql, int fromCopyAll,
                  KQScriptSink* script);
    // Kind 5: the source row's line goes into the target's list.
    void CopyProcedureRow(int sourceSide, int row);
    // The SQL-only script opened in the workspace folder; false after telling why not.
    bool OpenSyncScript(KQScriptSink* sink, QString* path);

    int m_kind;
    KQTableInfo* m_left;
    KQTableInfo* m_right;
    std::shared_ptr<const KQPackageInput> m_packageInput;
    KQTreeModel* m_treeModels[2] = {nullptr, nullptr};
    bool m_procedureChanged[2] = {false, false};
    // Each side's procedure body as compared and its list rows' line places in it.
    QString m_procedureText[2];
    std::vector<KQTextSpan> m_procedureSpans[2];
    JobFactory m_jobFactory;
    std::shared_ptr<const KQQueryCompareInput> m_queryInput;

    bool m_offerWhenIdentical = true;
    bool m_closeSilently = false;
    bool m_runFailed = false;
    QString m_runFailure;
    bool m_unattended = false;
    bool m_runInProgress = false;
    bool m_runRequested = false;
    bool m_firstShow = true;
    bool m_shown = false; // shown at least once: its placement is worth keeping
    bool m_showRecordDetails = true;
    bool m_mirroringWidth = false;
    bool m_fitColumnsWhenShown = false;
    int m_currentRow = -1;
    std::vector<std::uint32_t> m_differenceRows;
    int m_diffPosition = 0;
    bool m_busy = false;
    bool m_closing = false;
    bool m_rightCtrl = false; // the last Ctrl pressed was the right one
    KQComparisonOptions m_options;
    std::vector<KQOrigColumn> m_dataColumns[2]; // the last data run's field descriptions
    QObject* m_keyFilter = nullptr;             // the key table, installed on the application
    CCompareProgressDlg* m_progress = nullptr;

    CToolBarEx* m_toolBar = nullptr;
    QHash<int, QAction*> m_actions;
    QComboBox* m_searchBox = nullptr;
    CSplitterBar* m_splitter = nullptr;
    CDiffListCtrl* m_lists[2] = {nullptr, nullptr};
    CTreeListCtrl* m_treeLists[2] = {nullptr, nullptr};
    CRecordListCtrl* m_details = nullptr;
    CColorStatusBar* m_statusBar = nullptr;
    KQTwinViewSync* m_sync = nullptr;
    std::unique_ptr<KQImageList> m_statusIcons;
    QString m_paneTexts[4];
    // A data comparison's table names and rows per side, as panes 1 and 3 show them; a copy
    // that inserts or deletes rows moves the target's count (-1: no count shown).
    QString m_recordTables[2];
    std::int64_t m_recordCounts[2] = {-1, -1};
    // Why no key paired the data rows (they pair as they come): a pair's row is then never
    // copied over its partner. Empty when a key paired them.
    QString m_unkeyed;
    std::map<int, int> m_copyMarks[2]; // row -> mark / 1000, per side
    std::atomic<int> m_copyRunning{0};
    std::function<void(QDialog*)> m_copyDialogHook;
    std::function<int(int)> m_showTip;
    std::function<void()> m_editedRowAfterCount;
};
