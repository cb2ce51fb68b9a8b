// The main window's Compare commands with a recording engine in place of the comparisons: what
// each command hands the engine, on which ids, with which tip, under the wait cursor; the
// order-field warning of Compare Data; the queued fatal-error call; the single-index command
// from the two Indexes lists; the XML report button, the drop-down items and Tools > Comparison
// Options over the real settings database.

#include "app/commandregistry.h"
#include "app/comparisonengine.h"
#include "app/data/commandids.h"
#include "app/data/commandtables.h"
#include "app/mainformdlg.h"
#include "app/mainframe.h"
#include "compare/merge/comparevalues.h"
#include "compare/ui/autosortingdlg.h"
#include "compare/ui/comparedialogs.h"
#include "compare/ui/comparetofile.h"
#include "compare/ui/comparisonoptionsdlg.h"
#include "compare/ui/comparisonwizard.h"
#include "controls/kqcombobox.h"
#include "controls/kqmenu.h"
#include "controls/recordgridmodel.h"
#include "controls/recordlistctrl.h"
#include "controls/toolbarex.h"
#include "core/documents/workspace.h"
#include "core/options/comparisonoptions.h"
#include "core/settings/idbfile.h"
#include "core/settings/settings.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/objectkinds.h"
#include "navigator/objectpropertiesdlg.h"

#include "navtree.h"
#include "support/recordingboxes.h"
#include "support/screenshot.h"
#include "support/testenv.h"
#include "support/whenshown.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// The settings section that the tests read and write directly, past the frame, to see what a
// command stored or to prepare what it will load.
const QString kCompare = QString::fromLatin1(KQ_SETTINGS_COMPARE_SECTION);

// -1: no override cursor.
int CurrentCursor()
{
    // overrideCursor() is null while no override is set. Returning -1 for that keeps it apart from
    // the arrow, whose shape number is 0.
    const QCursor* c = QApplication::overrideCursor();
    return c ? static_cast<int>(c->shape()) : -1;
}

// What one engine call was given.
struct EngineCall
{
    // The tables and options are copies, since a command may hand over temporary records that are
    // gone when the test looks at them. Lists and trees are kept as addresses and just compared. A
    // number still at -1 was not set by that call; reportType, for one, stays -1 for a comparison
    // on screen.
    QString entry;
    KQTableInfo left;
    KQTableInfo right;
    KQComparisonOptions options;
    int orderFieldChoice = -1;
    int cursor = -1;
    int reportType = -1;
    int uncheckPairRow = -1;
    QString reportFile;
    const CRecordListCtrl* lists[2] = {nullptr, nullptr};
    KQTreeModel* trees[2] = {nullptr, nullptr};
    QStringList names; // the single-index comparison's tables and indexes
};

// Takes the place of the real comparisons. The overrides that compare all go through Record, which
// keeps one EngineCall for each; the public members script the answers, failures and abilities. A
// test shares the engine with its frame, so it can change them while the frame lives.
class RecordingEngine : public KQComparisonEngine
{
public:
    // In call order. The tests clear it before a command, since their size checks count the calls
    // of that one command.
    std::vector<EngineCall> calls;
    // The answer of CompareData alone. With 0 the frame is expected to queue its fatal-error call.
    int dataAnswer = 1;
    // The exception comes after the call has been recorded and during has run, so a failed call
    // still counts as made.
    bool throwOnCall = false;
    // The answers to the two ability questions below. The frame takes them over in
    // UpdateCommandStates, so a test that changes them has to call that before it looks at the
    // commands.
    bool wizard = true;
    bool reports = true;
    // Runs inside the call (after it is recorded).
    std::function<void()> during;

    int CompareColumnProperties(const KQCompareCall& c) override
    {
        return Record("CompareColumnProperties", c);
    }
    int CompareStructures(const KQCompareCall& c) override
    {
        return Record("CompareStructures", c);
    }
    int ComparePrimaryKeys(const KQCompareCall& c) override
    {
        return Record("ComparePrimaryKeys", c);
    }
    int CompareIndexes(const KQCompareCall& c) override { return Record("CompareIndexes", c); }
    int CompareForeignKeys(const KQCompareCall& c) override
    {
        return Record("CompareForeignKeys", c);
    }
    int CompareData(const KQCompareCall& c) override
    {
        // Record's own answer is dropped here, so that the test decides what the frame is told.
        Record("CompareData", c);
        return dataAnswer;
    }
    int CompareStoreProcedures(const KQCompareCall& c) override
    {
        return Record("CompareStoreProcedures", c);
    }
    int CompareSingleIndex(const KQCompareCall& c, const QString& leftTable,
                           const QString& rightTable, const QString& leftIndex,
                           const QString& rightIndex) override
    {
        // The lambda fills in the record before Record stores it; names set afterwards would miss
        // the stored copy.
        return Record("CompareSingleIndex", c, [&](EngineCall& e) {
            e.names = QStringList{leftTable, rightTable, leftIndex, rightIndex};
        });
    }
    int CompareSqlQueryResults(const KQCompareCall& c, const CRecordListCtrl* l,
                               const CRecordListCtrl* r) override
    {
        Record("CompareSqlQueryResults", c, [&](EngineCall& e) {
            e.lists[0] = l;
            e.lists[1] = r;
        });
        return 1;
    }
    int RunComparisonWizard(const KQCompareCall& c, KQTreeModel* l, KQTreeModel* r,
                            QWidget*) override
    {
        Record("RunComparisonWizard", c, [&](EngineCall& e) {
            // Replaces the trees that Record took from the call by those passed as arguments, so
            // the test sees what the wizard itself would get.
            e.trees[0] = l;
            e.trees[1] = r;
        });
        return 1;
    }
    int RunCompareToFile(const KQCompareCall& c, KQCompareToFileInfo& job, QWidget*) override
    {
        Record("RunCompareToFile", c, [&](EngineCall& e) {
            e.reportType = job.type;
            e.uncheckPairRow = job.uncheckPairRow;
            // Both names in one string, so that a single comparison with an empty text covers
            // them.
            e.reportFile = job.fileName + job.secondFileName;
            e.lists[0] = job.leftList;
            e.lists[1] = job.rightList;
            // The job names the command's objects.
            EXPECT_EQ(job.left, c.left);
            EXPECT_EQ(job.right, c.right);
        });
        // The answer for a finished report. The tests do not script this one.
        return 1;
    }
    bool HasComparisonWizard() const override { return wizard; }
    bool CanCompareToFile() const override { return reports; }

private:
    // Order matters here: fill the record, let the caller add its own fields, store it, run
    // during, then throw if asked. Storing it first keeps the call visible to the test whatever
    // happens afterwards.
    int Record(const char* entry, const KQCompareCall& c,
               const std::function<void(EngineCall&)>& more = {})
    {
        EngineCall e;
        e.entry = QString::fromLatin1(entry);
        // Both table pointers are dereferenced, so a command has to set the two sides before it
        // calls the engine.
        e.left = *c.left;
        e.right = *c.right;
        e.options = c.options;
        e.orderFieldChoice = c.orderFieldChoice;
        e.trees[0] = c.leftTree;
        e.trees[1] = c.rightTree;
        // Read on entry, before during may open a window that takes the wait cursor away.
        e.cursor = CurrentCursor();
        if (more)
            more(e);
        calls.push_back(e);
        // Runs inside the command, so a test can open a dialog here or mark a connection as lost
        // at the moment a real comparison would.
        if (during)
            during();
        if (throwOnCall)
            throw std::runtime_error("engine failed");
        return 1;
    }
};

// A frame with the recording engine, scripted tips, headless navigator trees and console lists.
class Frame : public CMainFrame
{
public:
    // A null engine: the program's own.
    explicit Frame(std::shared_ptr<RecordingEngine> engine) : CMainFrame(MakeOptions(engine)) {}

    // The tip numbers in the order asked. The tests clear them before a command and compare the
    // complete list, so a second tip would show.
    std::vector<int> tips;
    // The scripted answer. Its low word decides whether a command goes on, and 1 means that it
    // does.
    int tipAnswer = 1;
    int fatalErrors = 0;
    // Not owned, and null until a test sets them. Tests that leave them null run their commands
    // without navigator trees.
    KQTreeModel* trees[2] = {nullptr, nullptr};
    const CRecordListCtrl* lists[2] = {nullptr, nullptr};

    // Answers at once where the frame would show a tip, so no command waits for a user. It also
    // checks that each caller asks for the tip on condition that it is enabled.
    int ShowTip(int tip, bool onlyIfEnabled) override
    {
        EXPECT_TRUE(onlyIfEnabled);
        tips.push_back(tip);
        return tipAnswer;
    }
    // Counts the calls and closes nothing, so the tests can tell when and how often it came.
    void OnFatalDbError() override { ++fatalErrors; }

protected:
    KQTreeModel* NavigatorTree(int side) const override { return trees[side]; }
    const CRecordListCtrl* SqlResultList(int side) const override { return lists[side]; }

private:
    static Options MakeOptions(std::shared_ptr<RecordingEngine> engine)
    {
        // Static, because the options are built for the base class constructor, before the members
        // of Frame exist.
        Options options;
        options.splashDelayMs = 10;
        // Points into the temporary folder of this process, so the run does not depend on a tip
        // library installed on the machine.
        options.tipLibraryFolder = kqtest::ProcessTempDir() + QStringLiteral("/no-tips");
        options.engine = std::move(engine);
        return options;
    }
};

// Two connections as the navigator has them (not opened here).
struct Sides
{
    // Select gives the forms the addresses of these objects, and the tests compare those addresses
    // to tell the left side from the right.
    KQConnection left;
    KQConnection right;
    Sides()
    {
        // Database name and owner are the first two cells of a row in the order-field warning, as
        // in "sales_east|east|ORDERS". Different values on the two sides make swapped sides
        // visible.
        left.m_databaseName = QStringLiteral("sales_east");
        left.m_owner = QStringLiteral("east");
        left.m_dataSourceName = QStringLiteral("East");
        right.m_databaseName = QStringLiteral("sales_west");
        right.m_owner = QStringLiteral("west");
        right.m_dataSourceName = QStringLiteral("West");
    }
};

// The selection of a side through the form's setters, as the navigator leaves it.
void Select(CMainFormDlg* form, int kind, KQConnection* connection, const QString& name,
            bool ordered = false)
{
    // The field list of the selection is not filled. That is why a field count above 0 in an
    // engine call proves that the command read the table from a tree.
    form->m_bWorkMode = 1;
    form->SetSelectionConnection(connection);
    form->SetSelectionKind(kind);
    // Each kind other than a procedure gets the table group as its parent, the field of the
    // "columns" row included.
    form->SetSelectionParentKind(kind == KQ_OBJ_PROCEDURE ? KQ_OBJ_PROCEDURES : KQ_OBJ_TABLES);
    form->SetSelectionName(name);
    // Cleared first, since the tests select on the same form again and again; an order field left
    // from an earlier round would keep the warning of Compare Data away.
    form->m_Selection.m_orderBy.Clear();
    if (ordered)
        form->m_Selection.m_orderBy.Add(QStringLiteral("ID"), 0);
}

class CompareCommandsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The settings live in one file for the whole process. Removing it lets each test start
        // from the defaults, whatever an earlier one stored.
        QFile::remove(KQGetAppIdbPath());
        // The replacement character in effect is program state outside that file, so removing the
        // file does not reset it. The options test leaves "~" behind.
        KQSetUnmappableChar(QLatin1Char('?'));
    }
    // Removes the file once more, so the settings of the last test do not reach tests outside this
    // fixture.
    void TearDown() override { QFile::remove(KQGetAppIdbPath()); }

    // Runs the command through its first id's toolbar button or its second id's menu item,
    // enabled first (the command states have tests of their own).
    static void Trigger(CMainFrame& frame, int id, bool toolbar)
    {
        KQCommandRegistry& commands = frame.Commands();
        // QAction::trigger() does nothing on a disabled action, so without this a disabled command
        // would look like one that ignored the click.
        commands.SetEnabled(id, true);
        const QList<QAction*> actions = commands.Actions(id);
        // A failed ASSERT leaves this helper, not the test that called it. The test goes on and
        // then reports a missing engine call.
        ASSERT_FALSE(actions.isEmpty()) << id;
        QAction* action = nullptr;
        // One id can have several actions. Those whose parent is the Comparison toolbar count as
        // buttons, the others as menu items, and the last match is taken.
        for (QAction* a : actions)
            if ((a->parent() == frame.GetToolBar(KQ_TOOLBAR_COMPARISON)) == toolbar)
                action = a;
        ASSERT_NE(action, nullptr) << id << (toolbar ? " on the toolbar" : " in a menu");
        // The command runs to its end inside trigger(), so callers can check the results on the
        // next line.
        action->trigger();
    }
};

// Opens a comparison button's drop-down as its arrow does and closes it again.
void OpenDropDown(CMainFrame& frame, int button)
{
    // Opening the menu makes the frame set the marks of its items from the stored mask. A test
    // that writes a setting directly calls this before it looks at a mark.
    CToolBarEx* bar = frame.GetToolBar(KQ_TOOLBAR_COMPARISON);
    auto* tool = qobject_cast<QToolButton*>(bar->widgetForAction(bar->FindButton(button)));
    ASSERT_NE(tool, nullptr) << button;
    // showMenu() does not return until the menu is closed, so the closing has to be queued
    // beforehand. The timer fires in the menu's own event loop.
    QTimer::singleShot(0, [tool] { tool->menu()->close(); });
    tool->showMenu();
}

// The item's action in the button's own drop-down.
QAction* DropDownItem(CMainFrame& frame, int button, int item)
{
    // Looks through the menu of this button, not the shared one, where the same item ids occur. An
    // action without a number in its data reads as 0 and does not match.
    for (QAction* a : frame.GetDropDownMenu(button)->actions())
        if (a->data().toInt() == item)
            return a;
    return nullptr;
}

int Setting(const char* key)
{
    // The fallback is -1, so a setting that was not written can be told from one stored as 0.
    return KQGetSettingInt(kCompare, QString::fromLatin1(key), -1, 0);
}

QStringList Rows(const CRecordListCtrl* list)
{
    // One string for each row, its cells joined by "|", which lets a test compare a whole list
    // with a few literals.
    QStringList out;
    for (int r = 0; r < list->GetRowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < list->GetColumnCount(); ++c)
            cells << list->GetItemText(r, c);
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------------------- the commands

TEST_F(CompareCommandsTest, EachCommandOnBothIdsOnScreenOrAsReport)
{
    auto engine = std::make_shared<RecordingEngine>();
    Frame frame(engine);
    Sides sides;
    // The trees hold the selected tables with their fields; the forms' records do not (yet).
    kqtest::NavTree leftTree(QStringLiteral("East"));
    kqtest::NavTree rightTree(QStringLiteral("West"));
    KQTreeItem* lt =
        leftTree.Object(leftTree.Group(QStringLiteral("Tables")), QStringLiteral("ORDERS"),
                        KQ_IMG_TABLE, {"ID", "CUSTOMER", "NOTE-"}, true);
    KQTreeItem* rt =
        rightTree.Object(rightTree.Group(QStringLiteral("Tables")), QStringLiteral("ORDERS"),
                         KQ_IMG_TABLE, {"ID", "CUSTOMER"}, true);
    // The report jobs read their tables from the selected tree items, so without this selection
    // there would be no fields to find.
    leftTree.model.SelectItem(lt);
    rightTree.model.SelectItem(rt);
    frame.trees[0] = &leftTree.model;
    frame.trees[1] = &rightTree.model;
    // The lists stay empty, as the test just compares their addresses with what the engine got.
    CRecordListCtrl leftList;
    CRecordListCtrl rightList;
    frame.lists[0] = &leftList;
    frame.lists[1] = &rightList;

    // One command: its two ids, its tip, the engine function it ends in and its report type. The
    // first id is looked up on the toolbar, the second in the menus.
    struct Row
    {
        const char* name;
        int first;
        int second;
        int tip; // 0: none
        const char* entry;
        int reportType; // 0: always on screen
        int kind;
    };
    // The report types run from 9 to 15. The column comparison and the batch wizard have none and
    // must go to their own engine functions with the report switched on, too. Nine commands, two
    // ids and two report modes make 36 rounds.
    const Row rows[] = {
        {"columns", 32779, 32787, 2, "CompareColumnProperties", 0, KQ_OBJ_FIELD},
        {"structures", 32782, 32789, 5, "CompareStructures", 9, KQ_OBJ_TABLE},
        {"primary keys", 32780, 32790, 4, "ComparePrimaryKeys", 10, KQ_OBJ_TABLE},
        {"indexes", 32783, 32791, 3, "CompareIndexes", 11, KQ_OBJ_TABLE},
        {"foreign keys", 32920, 32921, 0, "CompareForeignKeys", 12, KQ_OBJ_TABLE},
        {"data", 32800, 32801, 6, "CompareData", 13, KQ_OBJ_TABLE},
        {"store procedures", 32937, 32938, 0, "CompareStoreProcedures", 14, KQ_OBJ_PROCEDURE},
        {"SQL results", 32802, 32803, 8, "CompareSqlQueryResults", 15, KQ_OBJ_TABLE},
        {"batch wizard", 32807, 32809, 7, "RunComparisonWizard", 0, KQ_OBJ_TABLE},
    };
    for (bool report : {false, true}) {
        frame.SetSaveReportToXml(report);
        // Checked first, since a switch that did not take effect would make the rounds below fail
        // in a misleading way.
        ASSERT_EQ(frame.m_ComparisonOptions.nSaveReportToXml, report ? 1 : 0);
        for (const Row& row : rows) {
            for (bool toolbar : {true, false}) {
                SCOPED_TRACE(testing::Message() << row.name << (report ? ", report on" : "")
                                                << (toolbar ? ", toolbar" : ", menu"));
                // Selected anew for each round, so nothing a command did to the forms carries
                // over. The order field on both sides keeps the modal warning of Compare Data
                // away.
                Select(frame.GetForm(0), row.kind, &sides.left, QStringLiteral("ORDERS"), true);
                Select(frame.GetForm(1), row.kind, &sides.right, QStringLiteral("ORDERS"), true);
                engine->calls.clear();
                frame.tips.clear();
                Trigger(frame, toolbar ? row.first : row.second, toolbar);

                // A row with tip 0 expects an empty list, so a tip shown for the foreign keys or
                // the stored procedures fails.
                EXPECT_EQ(frame.tips, row.tip ? std::vector<int>{row.tip} : std::vector<int>{});
                // An ASSERT, because the lines below read the first call.
                ASSERT_EQ(engine->calls.size(), 1u);
                const EngineCall& call = engine->calls[0];
                EXPECT_EQ(CurrentCursor(), -1) << "the wait cursor is left on";
                // The command has to pass on the options the frame holds, not a set loaded
                // separately.
                EXPECT_EQ(call.options, frame.m_ComparisonOptions);
                EXPECT_EQ(call.left.m_name, QStringLiteral("ORDERS"));
                EXPECT_EQ(call.left.m_connection, &sides.left);
                EXPECT_EQ(call.right.m_connection, &sides.right);
                // Both conditions count: with the report on, the two rows of type 0 take the other
                // branch.
                if (report && row.reportType) {
                    EXPECT_EQ(call.entry, QStringLiteral("RunCompareToFile"));
                    EXPECT_EQ(call.reportType, row.reportType);
                    EXPECT_EQ(call.uncheckPairRow, 1);
                    // The frame hands the job over without a file name; filling it in is not the
                    // command's part.
                    EXPECT_EQ(call.reportFile, QString());
                    // Only the structure comparison keeps its wait cursor over the job.
                    EXPECT_EQ(call.cursor,
                              row.reportType == 9 ? static_cast<int>(Qt::WaitCursor) : -1);
                    // Every job but the stored procedures' reads its objects from the trees.
                    const bool reread = row.reportType != 14;
                    // The trees hold three fields on the left and two on the right, while the
                    // forms hold none. So 3 and 2 prove a read from the trees, and 0 for the
                    // procedures proves that they were taken from the forms.
                    EXPECT_EQ(call.left.GetFieldCount(), reread ? 3 : 0);
                    EXPECT_EQ(call.right.GetFieldCount(), reread ? 2 : 0);
                    // Type 15 is the one report that works on the result lists. The other types
                    // must pass null on both sides.
                    const bool sql = row.reportType == 15;
                    EXPECT_EQ(call.lists[0], sql ? &leftList : nullptr);
                    EXPECT_EQ(call.lists[1], sql ? &rightList : nullptr);
                } else {
                    EXPECT_EQ(call.entry, QString::fromLatin1(row.entry));
                    // On screen each command runs under the wait cursor, unlike the reports, where
                    // this holds for type 9 alone.
                    EXPECT_EQ(call.cursor, static_cast<int>(Qt::WaitCursor));
                    // The table goes to the engine as the form holds it, without its fields.
                    EXPECT_EQ(call.left.GetFieldCount(), 0);
                }
                // Reached for the comparison on screen alone: as a report the recorded entry is
                // RunCompareToFile.
                if (call.entry == QStringLiteral("CompareSqlQueryResults")) {
                    EXPECT_EQ(call.lists[0], &leftList);
                    EXPECT_EQ(call.lists[1], &rightList);
                }
                // Every command hands the engine the navigator trees (a structure copy
                // refreshes the target's).
                EXPECT_EQ(call.trees[0], &leftTree.model);
                EXPECT_EQ(call.trees[1], &rightTree.model);
                // The forms' records are left as they were.
                EXPECT_EQ(frame.GetForm(0)->m_Selection.GetFieldCount(), 0);
            }
        }
    }
    frame.close();
}

TEST_F(CompareCommandsTest, TipAnswersAndFailuresOfTheEngine)
{
    auto engine = std::make_shared<RecordingEngine>();
    Frame frame(engine);
    Sides sides;
    // Ordered on both sides, so Compare Data asks for its tip and then goes straight to the
    // engine.
    Select(frame.GetForm(0), KQ_OBJ_TABLE, &sides.left, QStringLiteral("T"), true);
    Select(frame.GetForm(1), KQ_OBJ_TABLE, &sides.right, QStringLiteral("T"), true);

    // Only a low word of 1 goes on; the high word (do not show again) does not matter.
    struct Case
    {
        int answer;
        bool runs;
    };
    // In 0x10001 the low word is 1 and the command runs; in 0x10000 it is 0 and the command stops.
    // -1 has a low word of 0xFFFF, so it stops as well: a test for a nonzero answer would not do.
    for (const Case& c : {Case{1, true}, Case{0x10001, true}, Case{0, false}, Case{0x10000, false},
                          Case{2, false}, Case{-1, false}}) {
        SCOPED_TRACE(c.answer);
        frame.tipAnswer = c.answer;
        engine->calls.clear();
        Trigger(frame, KQ_CMD_COMPARE_DATA, false);
        EXPECT_EQ(engine->calls.size(), c.runs ? 1u : 0u);
        EXPECT_EQ(CurrentCursor(), -1);
    }
    // The last case left -1 here, which would stop the commands below at their tip.
    frame.tipAnswer = 1;

    // An engine that throws: the command ends, the cursor is back.
    engine->throwOnCall = true;
    // The menu ids of the structure, data and column comparisons and of the batch wizard.
    for (int id : {32789, 32801, 32787, 32809}) {
        SCOPED_TRACE(id);
        engine->calls.clear();
        Trigger(frame, id, false);
        // Exactly one, so the command did reach the engine and did not try again after the
        // exception.
        EXPECT_EQ(engine->calls.size(), 1u);
        EXPECT_EQ(CurrentCursor(), -1);
    }
    engine->throwOnCall = false;

    // A window the command opens shows its own cursor; the wait cursor does not come back.
    int cursorInDialog = -2;
    // Opens a modal dialog inside the engine call, as a comparison does with its results. The
    // timer fires in the dialog's own event loop, notes the cursor seen there and closes the
    // dialog.
    engine->during = [&] {
        QDialog dialog;
        QTimer::singleShot(0, &dialog, [&] {
            cursorInDialog = CurrentCursor();
            dialog.accept();
        });
        dialog.exec();
        // Still inside the engine call, after the dialog has closed: the wait cursor must not be
        // put back for the rest of it.
        EXPECT_EQ(CurrentCursor(), -1);
    };
    for (int id : {32789, 32801}) {
        // -2 is neither a cursor shape nor the -1 for no cursor, so a dialog that did not open
        // fails the check below.
        cursorInDialog = -2;
        Trigger(frame, id, false);
        EXPECT_EQ(cursorInDialog, -1) << id;
        EXPECT_EQ(CurrentCursor(), -1) << id;
    }
    frame.close();
}

TEST_F(CompareCommandsTest, AFailedDataComparisonClosesTheBrokenConnectionsAfterTheCommand)
{
    auto engine = std::make_shared<RecordingEngine>();
    Frame frame(engine);
    Sides sides;
    Select(frame.GetForm(0), KQ_OBJ_TABLE, &sides.left, QStringLiteral("T"), true);
    Select(frame.GetForm(1), KQ_OBJ_TABLE, &sides.right, QStringLiteral("T"), true);

    // The good answer comes first, so a count of 1 in the second round belongs to the failed
    // comparison.
    for (int answer : {1, 0}) {
        SCOPED_TRACE(answer);
        engine->dataAnswer = answer;
        frame.fatalErrors = 0;
        Trigger(frame, KQ_CMD_BUTTON_COMPARE_DATA, true);
        // Not while the command runs ...
        EXPECT_EQ(frame.fatalErrors, 0);
        // Two rounds, so that a call posted while the first round is being handled gets delivered,
        // too.
        QApplication::processEvents();
        QApplication::processEvents();
        // ... once after it.
        EXPECT_EQ(frame.fatalErrors, answer == 0 ? 1 : 0);
    }
    // The other comparisons never call it.
    engine->dataAnswer = 0;
    frame.fatalErrors = 0;
    Trigger(frame, KQ_CMD_COMPARE_STRUCTURE, false);
    QApplication::processEvents();
    // Event handling was given its chance above, so 0 means that no call was queued.
    EXPECT_EQ(frame.fatalErrors, 0);
    frame.close();
}

// ----------------------------------------------------------------------- order-field warning

TEST_F(CompareCommandsTest, OrderFieldWarningOfCompareData)
{
    auto engine = std::make_shared<RecordingEngine>();
    Frame frame(engine);
    frame.resize(1200, 700);
    frame.show();
    // The commands open a real dialog over the frame, so the test waits until the window is on the
    // screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    Sides sides;

    // How the hook answers the warning. None stands for a case in which the warning must not
    // appear.
    enum Press
    {
        None,
        Sort,
        Continue,
        Cancel,
        Escape,
        CloseBox
    };
    struct Case
    {
        const char* name;
        bool leftOrdered;
        bool rightOrdered;
        bool leftConnected;
        bool autoSort;
        Press press;      // None: no warning expected
        QStringList rows; // the warning's rows
        // The order-field choice after the command: 0 lets the comparison sort, 1 compares without
        // sorting, 2 is a cancelled command.
        int choice;
        bool runs;
    };
    const QStringList both = {"sales_east|east|ORDERS", "sales_west|west|ITEMS"};
    // With automatic sorting on, the choice is 0 and no question is asked, whether the sides are
    // ordered or not. With it off, one unordered side is enough for the warning, and it lists just
    // the sides that lack an order field. Cancel, Esc and the close box must all end the command
    // in the same way.
    const Case cases[] = {
        {"both ordered, sort off", true, true, true, false, None, {}, 1, true},
        {"both ordered, sort on", true, true, true, true, None, {}, 0, true},
        {"neither ordered, sort on", false, false, true, true, None, {}, 0, true},
        {"neither ordered: try to sort", false, false, true, false, Sort, both, 0, true},
        {"neither ordered: continue", false, false, true, false, Continue, both, 1, true},
        {"neither ordered: cancel", false, false, true, false, Cancel, both, 2, false},
        {"neither ordered: Esc", false, false, true, false, Escape, both, 2, false},
        {"neither ordered: close box", false, false, true, false, CloseBox, both, 2, false},
        {"left unordered", false, true, true, false, Continue, {"sales_east|east|ORDERS"}, 1, true},
        {"right unordered", true, false, true, false, Sort, {"sales_west|west|ITEMS"}, 0, true},
        // A side without a connection gets no texts.
        {"left unordered without connection", false, true, false, false, Continue, {}, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The two values differ in bit 0x200, which is the bit loaded as nDataAutoSort.
        KQSetSettingInt(kCompare, QString::fromLatin1(KQ_SETTING_DATA_MASK),
                        c.autoSort ? 0x60E : 0x40E);
        // The frame works on its own copy of the options, so a value written directly has to be
        // loaded before the command can see it.
        frame.LoadComparisonOptions();
        ASSERT_EQ(frame.m_ComparisonOptions.nDataAutoSort, c.autoSort ? 1 : 0);
        Select(frame.GetForm(0), KQ_OBJ_TABLE, c.leftConnected ? &sides.left : nullptr,
               QStringLiteral("ORDERS"), c.leftOrdered);
        Select(frame.GetForm(1), KQ_OBJ_TABLE, &sides.right, QStringLiteral("ITEMS"),
               c.rightOrdered);
        // Both forms show the table's data.
        for (int side = 0; side < 2; ++side) {
            // Both forms are moved away from tab 0 first; otherwise the checks for tab 0 below
            // would hold without the command doing anything.
            frame.GetForm(side)->SwitchToTab(2);
            ASSERT_EQ(frame.GetForm(side)->m_nCurrentTab, 2);
        }
        engine->calls.clear();
        bool shown = false;
        QStringList rows;
        // Starts at -1, so a warning that does not appear cannot pass for one that found the forms
        // on tab 0.
        int tabsWhenShown[2] = {-1, -1};
        if (c.press != None)
            kqtest::WhenShown<CAutoSortingDlg>([&](CAutoSortingDlg* d) {
                // This runs while the warning is open. It has to be set up before the command,
                // because the warning is modal and the trigger below does not return until it has
                // been answered.
                shown = true;
                // Read now, since the list goes away with the dialog.
                rows = Rows(d->GetList());
                for (int side = 0; side < 2; ++side)
                    tabsWhenShown[side] = frame.GetForm(side)->m_nCurrentTab;
                if (c.press == Continue && c.rows.size() == 2)
                    kqtest::SaveScreenshot(d, QStringLiteral("fromCompareData"));
                // The buttons go by position: 0 sorts, 1 continues without sorting, 2 cancels.
                switch (c.press) {
                case Sort:
                    d->GetButton(0)->click();
                    break;
                case Continue:
                    d->GetButton(1)->click();
                    break;
                case Cancel:
                    d->GetButton(2)->click();
                    break;
                case Escape:
                    QTest::keyClick(d, Qt::Key_Escape);
                    break;
                case CloseBox:
                    d->close();
                    break;
                case None:
                    break;
                }
            });
        Trigger(frame, KQ_CMD_COMPARE_DATA, false);
        const bool expectShown = c.press != None;
        // Also fails when a warning was expected and the command went on without one.
        EXPECT_EQ(shown, expectShown);
        if (shown) {
            EXPECT_EQ(rows, c.rows);
            // The forms have to be on their first tab by the time the warning is up, not just
            // after the command.
            EXPECT_EQ(tabsWhenShown[0], 0);
            EXPECT_EQ(tabsWhenShown[1], 0);
        }
        // Read in cancelled cases as well: the choice has to become 2 there and not keep the value
        // of the case before.
        EXPECT_EQ(KQOrderFieldChoice(), c.choice);
        ASSERT_EQ(engine->calls.size(), c.runs ? 1u : 0u);
        if (c.runs) {
            // The engine is told the same choice, so it does not have to ask for it again.
            EXPECT_EQ(engine->calls[0].orderFieldChoice, c.choice);
        }
        // Holds for all cases, those without a warning and the cancelled ones included.
        for (int side = 0; side < 2; ++side)
            EXPECT_EQ(frame.GetForm(side)->m_nCurrentTab, 0) << side;
    }
    frame.close();
}

// ------------------------------------------------------------------------ XML report button

TEST_F(CompareCommandsTest, ReportButtonTwiceIsBackAsItWas)
{
    auto engine = std::make_shared<RecordingEngine>();
    Frame frame(engine);
    KQCommandRegistry& commands = frame.Commands();
    QAction* button = frame.GetToolBar(KQ_TOOLBAR_COMPARISON)->FindButton(KQ_CMD_SAVE_REPORT_XML);
    const KQImageList& images = frame.GetToolBarImages(KQ_TOOLBAR_COMPARISON);
    // The test reads images 9 and 10, so the list needs at least eleven.
    ASSERT_GT(images.GetImageCount(), 10);
    frame.UpdateCommandStates();
    // A disabled button would ignore trigger(), and the checks below would then blame the wrong
    // thing.
    ASSERT_TRUE(button->isEnabled());

    // The file was removed in SetUp, so a 0 here, and not the fallback of -1, means that the
    // setting is already stored once the frame exists.
    EXPECT_EQ(Setting(KQ_SETTING_SAVE_REPORT_XML), 0);
    // Copies of a QIcon share one cache key, so equal keys mean the same image. Image 10 stands
    // for off and image 9 for on.
    EXPECT_EQ(button->icon().cacheKey(), images.Icon(10).cacheKey());
    // A copy of the complete record, to show at the end that two clicks changed nothing else in
    // it.
    const KQComparisonOptions before = frame.m_ComparisonOptions;

    // One click has to reach five places that must agree: the command's mark, the stored setting,
    // the button's image, the frame's record and the program's current options.
    button->trigger();
    EXPECT_TRUE(commands.IsChecked(KQ_CMD_SAVE_REPORT_XML));
    EXPECT_EQ(Setting(KQ_SETTING_SAVE_REPORT_XML), 1);
    EXPECT_EQ(button->icon().cacheKey(), images.Icon(9).cacheKey());
    EXPECT_EQ(frame.m_ComparisonOptions.nSaveReportToXml, 1);
    EXPECT_EQ(KQCurrentComparisonOptions().nSaveReportToXml, 1);

    button->trigger();
    EXPECT_FALSE(commands.IsChecked(KQ_CMD_SAVE_REPORT_XML));
    EXPECT_EQ(Setting(KQ_SETTING_SAVE_REPORT_XML), 0);
    EXPECT_EQ(button->icon().cacheKey(), images.Icon(10).cacheKey());
    EXPECT_EQ(frame.m_ComparisonOptions, before);
}

TEST_F(CompareCommandsTest, WithoutTheLaterDialogsTheirCommandsStayOff)
{
    // The engine denies both abilities before the frame is built, so the frame does not see them
    // present at any time.
    auto engine = std::make_shared<RecordingEngine>();
    engine->wizard = false;
    engine->reports = false;
    Frame frame(engine);
    KQCommandRegistry& commands = frame.Commands();
    Sides sides;
    frame.m_pWorkspace = new KQWorkspace(kqtest::ProcessTempDir(), QStringLiteral("Sales"));
    Select(frame.GetForm(0), KQ_OBJ_TABLE, &sides.left, QStringLiteral("T"), true);
    Select(frame.GetForm(1), KQ_OBJ_TABLE, &sides.right, QStringLiteral("T"), true);
    frame.UpdateCommandStates();
    // The control: the selection does enable comparisons, so the commands found off below are off
    // because of the engine.
    EXPECT_TRUE(commands.IsEnabled(KQ_CMD_COMPARE_DATA));
    // The two ids of the batch wizard and the XML report button.
    for (int id : {32807, 32809, 32916})
        EXPECT_FALSE(commands.IsEnabled(id)) << id;

    // With "Save report to XML" stored on, the comparisons are shown on screen.
    frame.SetSaveReportToXml(true);
    EXPECT_EQ(Setting(KQ_SETTING_SAVE_REPORT_XML), 1);
    EXPECT_EQ(frame.m_ComparisonOptions.nSaveReportToXml, 1);
    // Run by id and not through Trigger, which would enable the command by force and hide a state
    // that is wrong.
    ASSERT_TRUE(frame.ExecuteCommand(KQ_CMD_COMPARE_STRUCTURE));
    ASSERT_EQ(engine->calls.size(), 1u);
    // A stored report option is not enough: the frame has to ask the engine whether it can write
    // reports and otherwise compare on screen.
    EXPECT_EQ(engine->calls[0].entry, QStringLiteral("CompareStructures"));

    // Changed while the frame lives: the next update of the states has to ask the engine again and
    // not rely on an earlier answer.
    engine->wizard = true;
    engine->reports = true;
    frame.UpdateCommandStates();
    for (int id : {32807, 32809, 32916})
        EXPECT_TRUE(commands.IsEnabled(id)) << id;
    frame.close();
}

// A report writer that records what its job was given, on the worker thread.
class RecordingReportJob : public KQCompareJob
{
public:
    // Shared by two threads. The plain members are written by the job and read by the test after
    // the command has ended. The flag is atomic because the test sets it while the job is running.
    struct Seen
    {
        int type = -1;
        int leftFields = -1;
        int rightFields = -1;
        bool onWorker = false;
        // Set once the test has looked at the progress dialog; the job waits for it.
        std::atomic<bool> looked{false};
    };
    // Keeps a reference to the info and a plain pointer to the record of the test, so both have to
    // outlive the job.
    RecordingReportJob(KQCompareToFileInfo& info, Seen* seen) : m_info(info), m_seen(seen) {}
    KQCompareOutcome run(KQCompareProgress&, KQCompareStop&) override
    {
        m_seen->type = m_info.type;
        m_seen->leftFields = m_info.left ? m_info.left->GetFieldCount() : -1;
        m_seen->rightFields = m_info.right ? m_info.right->GetFieldCount() : -1;
        // The application object lives in the GUI thread, so a different current thread means a
        // worker.
        m_seen->onWorker = QThread::currentThread() != qApp->thread();
        // Keeps the job alive until the test has seen the progress dialog. 500 waits of 10 ms
        // limit this to about 5 seconds, so a dialog that does not come up leads to a failed check
        // and not to a test that hangs.
        for (int i = 0; i < 500 && !m_seen->looked; ++i)
            QThread::msleep(10);
        return KQCompareOutcome::Complete;
    }

private:
    KQCompareToFileInfo& m_info;
    Seen* m_seen;
};

TEST_F(CompareCommandsTest, ReportJobsRunUnderTheProgressDialog)
{
    // Declared before the hook, the factory and the frame, which all use it by reference or
    // through the engine.
    RecordingReportJob::Seen seen;
    int cursorInProgress = -2;
    // The factory is set for the whole program and refers to a local of this test, so it has to be
    // replaced before the test ends, as is done further down.
    KQSetCompareToFileJobFactory([&](KQCompareToFileInfo& info) {
        return std::make_unique<RecordingReportJob>(info, &seen);
    });
    kqtest::WhenShown<QDialog>([&](QDialog*) {
        // The cursor is read before the flag is set, because the job may end, and the dialog with
        // it, as soon as the flag is seen.
        cursorInProgress = CurrentCursor();
        seen.looked = true;
    });

    // The program's engine with a report writer: Compare Structures as a report of type 9 on
    // the objects read from the trees, its job on the progress dialog's worker.
    Frame frame(nullptr);
    Sides sides;
    kqtest::NavTree leftTree(QStringLiteral("East"));
    kqtest::NavTree rightTree(QStringLiteral("West"));
    // Two fields on the left and one on the right, so sides passed in the wrong order show in the
    // counts.
    leftTree.model.SelectItem(leftTree.Object(leftTree.Group(QStringLiteral("Tables")),
                                              QStringLiteral("ORDERS"), KQ_IMG_TABLE,
                                              {"ID", "CUSTOMER"}));
    rightTree.model.SelectItem(rightTree.Object(rightTree.Group(QStringLiteral("Tables")),
                                                QStringLiteral("ORDERS"), KQ_IMG_TABLE, {"ID"}));
    frame.trees[0] = &leftTree.model;
    frame.trees[1] = &rightTree.model;
    Select(frame.GetForm(0), KQ_OBJ_TABLE, &sides.left, QStringLiteral("ORDERS"), true);
    Select(frame.GetForm(1), KQ_OBJ_TABLE, &sides.right, QStringLiteral("ORDERS"), true);
    // The report button is enabled because the factory above gives the program's own engine a
    // report writer; the update makes the frame notice.
    frame.UpdateCommandStates();
    ASSERT_TRUE(frame.Commands().IsEnabled(KQ_CMD_SAVE_REPORT_XML));
    frame.SetSaveReportToXml(true);
    // Returns after the job has finished, so the members of seen can be read without further
    // waiting.
    Trigger(frame, KQ_CMD_COMPARE_STRUCTURE, false);
    EXPECT_EQ(seen.type, 9);
    EXPECT_EQ(seen.leftFields, 2);
    EXPECT_EQ(seen.rightFields, 1);
    EXPECT_TRUE(seen.onWorker);
    // The wait cursor of Compare Structures gives way to the progress dialog.
    EXPECT_EQ(cursorInProgress, -1);
    EXPECT_EQ(CurrentCursor(), -1);

    // Without a writer: nothing runs, and the command compares on screen instead.
    KQSetCompareToFileJobFactory({});
    KQCompareToFileInfo info;
    // 0 means that no report was made. The info stays empty, as without a factory there is no job
    // to read it.
    EXPECT_EQ(KQRunCompareToFile(info), 0);
    // The frame does not learn by itself that the writer is gone; this update asks again.
    frame.UpdateCommandStates();
    EXPECT_FALSE(frame.Commands().IsEnabled(KQ_CMD_SAVE_REPORT_XML));
    frame.close();
}

// --------------------------------------------------------------------------- drop-down items

TEST_F(CompareCommandsTest, DropDownItemsFlipTheirBit)
{
    auto engine = std::make_shared<RecordingEngine>();
    Frame frame(engine);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    KQCommandRegistry& commands = frame.Commands();

    // Shown without a button of its own, the shared menu only changes its mark.
    const char* const maskKeys[] = {KQ_SETTING_FIELD_MASK, KQ_SETTING_STRUCTURE_MASK,
                                    KQ_SETTING_PRIMARY_KEY_MASK, KQ_SETTING_INDEX_MASK,
                                    KQ_SETTING_DATA_MASK};
    // All five masks are kept for comparison, because the items 9301 to 9304 do not say which of
    // them is meant when no button has opened the menu.
    std::vector<int> masks;
    for (const char* key : maskKeys)
        masks.push_back(Setting(key));
    const bool mark = commands.IsChecked(9302);
    // The menu is taken from the frame and not from a button, so no mask belongs to it.
    frame.GetMenu(KQ_MENU_DROPDOWN_MASK)->FindAction(9302)->trigger();
    EXPECT_NE(commands.IsChecked(9302), mark);
    for (std::size_t i = 0; i < masks.size(); ++i)
        EXPECT_EQ(Setting(maskKeys[i]), masks[i]) << maskKeys[i];

    struct Case
    {
        int button;
        int item;
        const char* key;
        std::uint32_t bit;
    };
    // The items of the profile and of the foreign keys are all listed, as each button has its own
    // set. The four items 9301 to 9304 are shared by six buttons, so one for each button is enough
    // to show that the right mask is written. 32800 and 32802 write the same one.
    const Case cases[] = {
        {32807, 9201, KQ_SETTING_PROFILE, 0x100000},
        {32807, 9202, KQ_SETTING_PROFILE, 0x200000},
        {32807, 9203, KQ_SETTING_PROFILE, 0x400000},
        {32807, 9204, KQ_SETTING_PROFILE, 0x800000},
        {32807, 9205, KQ_SETTING_PROFILE, 0x1000000},
        {32779, 9301, KQ_SETTING_FIELD_MASK, 0x1},
        {32780, 9302, KQ_SETTING_PRIMARY_KEY_MASK, 0x2},
        {32782, 9303, KQ_SETTING_STRUCTURE_MASK, 0x4},
        {32783, 9304, KQ_SETTING_INDEX_MASK, 0x8},
        {32800, 9301, KQ_SETTING_DATA_MASK, 0x1},
        {32802, 9304, KQ_SETTING_DATA_MASK, 0x8},
        {32920, 9501, KQ_SETTING_FOREIGN_KEY_MASK, 0x1},
        {32920, 9502, KQ_SETTING_FOREIGN_KEY_MASK, 0x2},
        {32920, 9503, KQ_SETTING_FOREIGN_KEY_MASK, 0x4},
        {32920, 9504, KQ_SETTING_FOREIGN_KEY_MASK, 0x8},
        {32920, 9505, KQ_SETTING_FOREIGN_KEY_MASK, 0x200},
        {32920, 9506, KQ_SETTING_FOREIGN_KEY_MASK, 0x400},
    };
    // Stored values with bits no item shows, some of the items' bits set and some clear.
    const int stored[] = {0x2A5A5A5, 0x15A5A5A};
    for (const Case& c : cases) {
        // The two stored values are each other's complement in the low 26 bits, so the bit of each
        // case starts set with one of them and clear with the other.
        for (int value : stored) {
            SCOPED_TRACE(testing::Message()
                         << c.button << " " << c.item << " " << std::hex << value);
            KQSetSettingInt(kCompare, QString::fromLatin1(c.key), value);
            // The setting was written past the frame, so the marks are out of date until the menu
            // opens.
            OpenDropDown(frame, c.button);
            QAction* item = DropDownItem(frame, c.button, c.item);
            ASSERT_NE(item, nullptr);
            const bool wasSet = (static_cast<std::uint32_t>(value) & c.bit) != 0;
            EXPECT_EQ(item->isChecked(), wasSet);

            item->trigger();
            // The whole value is compared, so a bit that no item shows must survive. With item
            // 9301, 0x2A5A5A5 becomes 0x2A5A5A4 and 0x15A5A5A becomes 0x15A5A5B.
            EXPECT_EQ(static_cast<std::uint32_t>(Setting(c.key)),
                      static_cast<std::uint32_t>(value) ^ c.bit);
            EXPECT_EQ(item->isChecked(), !wasSet);
            KQComparisonOptions reloaded;
            // A fresh load from the settings is the measure for both the frame's record and the
            // program's current options.
            KQLoadComparisonOptions(&reloaded);
            EXPECT_EQ(frame.m_ComparisonOptions, reloaded);
            EXPECT_EQ(KQCurrentComparisonOptions(), reloaded);

            // The second click comes without opening the menu again. It has to start from the
            // value just written and bring back the original exactly.
            item->trigger();
            EXPECT_EQ(Setting(c.key), value);
            EXPECT_EQ(item->isChecked(), wasSet);
        }
    }

    // Both buttons of "Compare Data Mask" show the same marks.
    KQSetSettingInt(kCompare, QString::fromLatin1(KQ_SETTING_DATA_MASK), 0x60E);
    OpenDropDown(frame, 32800);
    // Item 9302 stands for bit 0x2, which is set in 0x60E.
    ASSERT_TRUE(DropDownItem(frame, 32800, 9302)->isChecked());
    DropDownItem(frame, 32800, 9302)->trigger();
    // 0x60E without bit 0x2 is 0x60C, the other bits staying as they were.
    EXPECT_EQ(Setting(KQ_SETTING_DATA_MASK), 0x60C);
    EXPECT_EQ(frame.m_ComparisonOptions.nDataShowIdentical, 0);
    // The menu of the column comparison, which works on another mask, is opened in between. The
    // mark checked next must therefore have been set for the data mask again and not left over.
    OpenDropDown(frame, 32779);
    OpenDropDown(frame, 32802);
    EXPECT_FALSE(DropDownItem(frame, 32802, 9302)->isChecked());
    frame.close();
}

// ---------------------------------------------------------------------- Comparison Options

namespace {

// Every stored comparison setting as "name=value".
QStringList StoredOptions()
{
    // Kept as text with the names, so a comparison of two states shows which setting differs. A
    // mask that is not stored reads as -1 and a text as "(none)".
    QStringList out;
    for (const char* key :
         {KQ_SETTING_PROFILE, KQ_SETTING_FIELD_MASK, KQ_SETTING_STRUCTURE_MASK,
          KQ_SETTING_PRIMARY_KEY_MASK, KQ_SETTING_INDEX_MASK, KQ_SETTING_FOREIGN_KEY_MASK,
          KQ_SETTING_DATA_MASK, KQ_SETTING_PROCEDURE_MASK, KQ_SETTING_SAVE_REPORT_XML})
        out << QString::fromLatin1(key) + QLatin1Char('=') + QString::number(Setting(key));
    for (const char* key :
         {KQ_SETTING_TRUE_TEXT, KQ_SETTING_FALSE_TEXT, KQ_SETTING_UNMAPPABLE_CHAR})
        out << QString::fromLatin1(key) + QLatin1Char('=') +
                   KQGetSettingString(kCompare, QString::fromLatin1(key), QStringLiteral("(none)"),
                                      0);
    return out;
}

// Sets a combo box's text as typing does.
void SetComboText(QComboBox* box, const QString& text)
{
    // A box that cannot be edited takes one of its own items. findText() looks for an exact match,
    // and a text that is not there ends the helper with the box unchanged.
    if (box->isEditable())
        box->setEditText(text);
    else {
        const int i = box->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        box->setCurrentIndex(i);
    }
}

} // namespace

TEST_F(CompareCommandsTest, ComparisonOptionsStoresWhatTheDialogEdited)
{
    // A profile with bits beside the five aspects, and a stored replacement character.
    KQSetSettingInt(kCompare, QString::fromLatin1(KQ_SETTING_PROFILE), 0x1700000 | 0x8001);
    // A character that differs from the "?" of SetUp, so the check after the frame is built shows
    // that it was loaded.
    KQSetSettingString(kCompare, QString::fromLatin1(KQ_SETTING_UNMAPPABLE_CHAR),
                       QStringLiteral("|"));
    auto engine = std::make_shared<RecordingEngine>();
    Frame frame(engine);
    KQCommandRegistry& commands = frame.Commands();
    // Building the frame is enough to put the stored character in effect.
    EXPECT_EQ(KQGetUnmappableChar(), QLatin1Char('|'));
    ASSERT_FALSE(commands.IsChecked(KQ_CMD_SAVE_REPORT_XML));

    // Declared outside the hook, since the dialog is gone when the command returns and the checks
    // need what it held.
    KQComparisonOptions edited;
    kqtest::WhenShown<CComparisonOptionsDlg>([&](CComparisonOptionsDlg* d) {
        // The first row of the columns tab, "Save to XML file", the texts and the character.
        d->ToggleRow(0);
        // Ticked as the user does, so its handler runs (the picture shows what follows).
        ASSERT_FALSE(d->GetSaveToXmlCheck()->isChecked());
        d->GetSaveToXmlCheck()->click();
        // The three boxes are the text for true, the text for false and the replacement character.
        SetComboText(d->GetValueList(0), QStringLiteral("Y"));
        SetComboText(d->GetValueList(1), QStringLiteral("N"));
        SetComboText(d->GetValueList(2), QStringLiteral("^"));
        kqtest::SaveScreenshot(d, QStringLiteral("fromToolsMenu"));
        d->GetOkButton()->click();
        // Read after OK, so it is the record the dialog gives to the command.
        edited = d->GetComparisonOptions();
    });
    // The dialog is modal, so the hook above runs inside this call, and the lines below see the
    // finished command.
    ASSERT_TRUE(frame.ExecuteCommand(KQ_CMD_COMPARISON_OPTIONS));
    EXPECT_EQ(CurrentCursor(), -1);
    // The record starts with default values, so these two lines also prove that the hook ran and
    // its edits arrived.
    ASSERT_EQ(edited.nSaveReportToXml, 1);
    ASSERT_EQ(edited.chUnmappable, QLatin1Char('^'));

    // A stored mask together with the function that packs it from the options, so one loop can
    // check all eight.
    struct Mask
    {
        const char* key;
        std::uint32_t (*pack)(const KQComparisonOptions&);
    };
    // The expected numbers come from packing the dialog's record, which ties each key to its own
    // part of the options without repeating the bits here.
    for (const Mask& m :
         {Mask{KQ_SETTING_PROFILE, KQPackProfile}, Mask{KQ_SETTING_FIELD_MASK, KQPackFieldMask},
          Mask{KQ_SETTING_STRUCTURE_MASK, KQPackStructureMask},
          Mask{KQ_SETTING_PRIMARY_KEY_MASK, KQPackPrimaryKeyMask},
          Mask{KQ_SETTING_INDEX_MASK, KQPackIndexMask},
          Mask{KQ_SETTING_FOREIGN_KEY_MASK, KQPackForeignKeyMask},
          Mask{KQ_SETTING_DATA_MASK, KQPackDataMask},
          Mask{KQ_SETTING_PROCEDURE_MASK, KQPackProcedureMask}})
        EXPECT_EQ(static_cast<std::uint32_t>(Setting(m.key)), m.pack(edited)) << m.key;
    // 0x1700000 | 0x8001 was stored at the start. The record has no place for the bits 0x8001, so
    // saving drops them and keeps the bits of the aspects.
    EXPECT_EQ(Setting(KQ_SETTING_PROFILE), 0x1700000);
    // Row 0 of the columns tab is bit 0x1 of this mask, the one that is loaded as
    // nColCaseSensitive below.
    EXPECT_EQ(Setting(KQ_SETTING_FIELD_MASK) & 0x1, 1) << "the toggled row";
    EXPECT_EQ(KQGetSettingString(kCompare, QString::fromLatin1(KQ_SETTING_TRUE_TEXT), {}, 0),
              QStringLiteral("Y"));
    EXPECT_EQ(KQGetSettingString(kCompare, QString::fromLatin1(KQ_SETTING_FALSE_TEXT), {}, 0),
              QStringLiteral("N"));
    EXPECT_EQ(KQGetSettingString(kCompare, QString::fromLatin1(KQ_SETTING_UNMAPPABLE_CHAR), {}, 0),
              QStringLiteral("^"));
    // The character has to be in effect at once, not just stored for the next start.
    EXPECT_EQ(KQGetUnmappableChar(), QLatin1Char('^'));
    EXPECT_EQ(Setting(KQ_SETTING_SAVE_REPORT_XML), 1);
    EXPECT_TRUE(commands.IsChecked(KQ_CMD_SAVE_REPORT_XML));
    // The frame's record and the program's are the stored settings.
    KQComparisonOptions reloaded;
    KQLoadComparisonOptions(&reloaded);
    // Both records are measured against a fresh load, so neither may keep something that was not
    // stored.
    EXPECT_EQ(frame.m_ComparisonOptions, reloaded);
    EXPECT_EQ(KQCurrentComparisonOptions(), reloaded);
    EXPECT_EQ(reloaded.szTrueText, QStringLiteral("Y"));
    EXPECT_EQ(reloaded.nColCaseSensitive, 1);

    // Cancel: nothing written, the button and the character as they were.
    const QStringList before = StoredOptions();
    // Edits three kinds of things and cancels: a mask row, the report option and the character,
    // each of which would show if it were written.
    kqtest::WhenShown<CComparisonOptionsDlg>([&](CComparisonOptionsDlg* d) {
        d->ToggleRow(1);
        d->GetSaveToXmlCheck()->setChecked(false);
        SetComboText(d->GetValueList(2), QStringLiteral("?"));
        d->GetCancelButton()->click();
    });
    // Also runs the hook, so the stored settings are compared after the dialog was cancelled.
    ASSERT_TRUE(frame.ExecuteCommand(KQ_CMD_COMPARISON_OPTIONS));
    EXPECT_EQ(StoredOptions(), before);
    EXPECT_TRUE(commands.IsChecked(KQ_CMD_SAVE_REPORT_XML));
    // Still the character of the first round, though the dialog had "?" in its box when it closed.
    EXPECT_EQ(KQGetUnmappableChar(), QLatin1Char('^'));
    EXPECT_EQ(frame.m_ComparisonOptions, reloaded);

    // A reload puts the stored character in effect.
    KQSetSettingString(kCompare, QString::fromLatin1(KQ_SETTING_UNMAPPABLE_CHAR),
                       QStringLiteral("~"));
    // Writing the setting directly does not change the character in use; loading the options does
    // both, for the record and for the program.
    frame.LoadComparisonOptions();
    EXPECT_EQ(KQGetUnmappableChar(), QLatin1Char('~'));
    EXPECT_EQ(frame.m_ComparisonOptions.chUnmappable, QLatin1Char('~'));
    frame.close();
}

// ------------------------------------------------------------------ the differences dialog's tip

// The frame offers its tips to the differences dialogs of the show service while it lives: the
// tip asked goes to the frame's ShowTip with its answer, and after the frame is gone no frame is
// asked (the copy goes on as without a tip library).
TEST_F(CompareCommandsTest, TheFrameOffersItsTipToTheDifferencesDialogs)
{
    // The offer is kept for the whole program, so this also fails when the frame of an earlier
    // test did not take its own back.
    EXPECT_FALSE(KQHasCompareDialogTip());
    {
        // The inner block ends the frame's life before the last two checks. The frame has to
        // withdraw its offer as it goes, or a later dialog would call into a destroyed object.
        Frame frame(std::make_shared<RecordingEngine>());
        ASSERT_TRUE(KQHasCompareDialogTip());
        // The answer must come through unchanged. 0x10001 has a bit in the high word, which would
        // be lost if the value were reduced to yes or no.
        for (const int answer : {0, 1, 0x10001}) {
            SCOPED_TRACE(answer);
            frame.tips.clear();
            frame.tipAnswer = answer;
            EXPECT_EQ(KQAskCompareDialogTip(9), answer);
            EXPECT_EQ(frame.tips, std::vector<int>{9});
        }
        // Another owner cannot take the frame's tip away.
        int other = 0;
        // An offer is removed by the address of its owner. The address of this local is not the
        // one the frame registered with, so the call must have no effect.
        KQRemoveCompareDialogTip(&other);
        EXPECT_TRUE(KQHasCompareDialogTip());
    }
    EXPECT_FALSE(KQHasCompareDialogTip());
    // With no frame to ask, the answer is 1, the same as a tip that was accepted.
    EXPECT_EQ(KQAskCompareDialogTip(9), 1);
}

namespace {

// Index names in a form's Indexes pane as its list shows them, the given row selected (-1 none).
void ShowIndexRows(CMainFormDlg* form, const QStringList& names, int selected)
{
    // Pane 4 is the one behind the Indexes tab, the same number that the test below uses as the
    // current tab.
    auto* pane = qobject_cast<CObjectPropertiesDlg*>(form->GetPane(4));
    ASSERT_NE(pane, nullptr);
    // A new data set for each call, handed over to the list's model, so the rows of the case
    // before are gone.
    auto data = std::make_unique<KQGridData>();
    data->InsertColumn(0, QStringLiteral("Index Name"));
    for (int i = 0; i < names.size(); ++i) {
        const QStringList cells{names[i]};
        data->store.AddRow(&cells, i, 0, 0);
    }
    pane->GetList()->GetGridModel()->adoptData(std::move(data));
    // Cleared by hand, so that a row chosen in an earlier case does not stay selected. With -1 the
    // list is left without a selection.
    pane->GetList()->selectionModel()->clearSelection();
    if (selected >= 0)
        pane->GetList()->selectRow(selected);
}

} // namespace

// 5003 has no menu item: run by id, it compares the selected rows of both Indexes lists while
// the active form shows its Indexes tab, asks for the other side's choice, and closes a side
// whose session the comparison found gone once the command is over.
TEST_F(CompareCommandsTest, SingleIndexComparisonFromBothIndexesLists)
{
    auto engine = std::make_shared<RecordingEngine>();
    Frame frame(engine);
    Sides sides;
    Select(frame.GetForm(0), KQ_OBJ_TABLE, &sides.left, QStringLiteral("ORDERS"));
    Select(frame.GetForm(1), KQ_OBJ_TABLE, &sides.right, QStringLiteral("ORDERS_COPY"));
    // The cases call the left side the active one, and just its tab is set, so this has to hold
    // before they run.
    ASSERT_EQ(frame.GetActiveFormSide(), 0);
    // Takes the message boxes and keeps their texts, so a box does not stop the test to wait for a
    // click.
    kqtest::RecordingBoxes boxes;
    struct Case
    {
        const char* name;
        int activeTab;
        int leftRow;  // -1: none selected
        int rightRow; // -1: none selected
        const char* box;
        bool compared;
    };
    // The first two cases end silently. The one message is for a choice missing on the other side,
    // when the active side already has one.
    const Case cases[] = {
        {"not on the Indexes tab", 1, 0, 0, nullptr, false},
        {"nothing chosen on the active side", 4, -1, 0, nullptr, false},
        {"nothing chosen on the other side", 4, 1, -1,
         "From the right list, choose an index for comparison.", false},
        {"both chosen", 4, 1, 0, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine->calls.clear();
        boxes.texts.clear();
        // Sets the number directly, without the work of a tab change, as the command just looks at
        // this value.
        frame.GetForm(0)->m_nCurrentTab = c.activeTab;
        // Row 1 on the left has a letter outside ASCII, so the last case also shows that the name
        // reaches the engine unharmed.
        ShowIndexRows(frame.GetForm(0), {QStringLiteral("IX_A"), QStringLiteral("IX_Ü")},
                      c.leftRow);
        ShowIndexRows(frame.GetForm(1), {QStringLiteral("IX_R")}, c.rightRow);
        frame.Commands().SetEnabled(KQ_CMD_COMPARE_SINGLE_INDEX, true);
        // True means that the id was handled. It says nothing about a comparison, since the cases
        // that end early expect it as well.
        EXPECT_TRUE(frame.ExecuteCommand(KQ_CMD_COMPARE_SINGLE_INDEX));
        EXPECT_EQ(boxes.texts, c.box ? QStringList{QString::fromUtf8(c.box)} : QStringList());
        ASSERT_EQ(engine->calls.size(), c.compared ? 1u : 0u);
        if (c.compared) {
            const EngineCall& e = engine->calls.front();
            EXPECT_EQ(e.entry, QStringLiteral("CompareSingleIndex"));
            // The order is left table, right table, left index, right index. The four names
            // differ, so two of them swapped would show.
            EXPECT_EQ(e.names, (QStringList{QStringLiteral("ORDERS"), QStringLiteral("ORDERS_COPY"),
                                            QStringLiteral("IX_Ü"), QStringLiteral("IX_R")}));
            EXPECT_EQ(e.left.m_connection, &sides.left);
            EXPECT_EQ(e.right.m_connection, &sides.right);
            EXPECT_EQ(e.cursor, static_cast<int>(Qt::WaitCursor));
        }
    }

    // A side found gone: the broken connection is closed after the command, not during it.
    frame.fatalErrors = 0;
    // Marks the right connection as lost while the comparison runs. Tab and rows are still those
    // of the last case, so the command gets as far as the engine.
    engine->during = [&] { sides.right.m_connectionLost = 1; };
    EXPECT_TRUE(frame.ExecuteCommand(KQ_CMD_COMPARE_SINGLE_INDEX));
    EXPECT_EQ(frame.fatalErrors, 0);
    // Two rounds again, for a call that is posted while the first one is handled.
    QApplication::processEvents();
    QApplication::processEvents();
    // One call for one lost side, made after the command had ended.
    EXPECT_EQ(frame.fatalErrors, 1);
    // Removes the lambda, which refers to locals of this test, before the frame is closed.
    engine->during = nullptr;
    frame.close();
}
