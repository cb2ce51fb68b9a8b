// The synchronization wizard's entry on headless navigator trees, and the main window's
// Synchronization Wizard command: what the wizard is given, the selections and connection
// kinds afterwards, when no wizard shows, and the wait cursor around the wizard.

#include "app/commandregistry.h"
#include "app/data/commandids.h"
#include "app/mainformdlg.h"
#include "app/mainframe.h"
#include "controls/recordlistctrl.h"
#include "core/settings/idbfile.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "navtree.h"
#include "support/scriptedboxes.h"
#include "support/testenv.h"
#include "support/whenshown.h"
#include "flows/ui/syncwizarddlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QMenu>

#include <vector>

namespace {

QString L(const char* s)
{
    return QString::fromUtf8(s);
}

// -1: no override cursor.
int CurrentCursor()
{
    // Qt answers null when no override cursor is set. The shapes start at 0, so -1 cannot be
    // mistaken for one.
    const QCursor* c = QApplication::overrideCursor();
    return c ? static_cast<int>(c->shape()) : -1;
}

// What one call of the wizard runner saw, index 0 for the left side and 1 for the right. The
// values are copied during the call because KQRunSyncWizard puts the selections back before the
// test can look.
struct WizardRun
{
    QStringList names[2];
    int kinds[2] = {-1, -1};
    QString descriptorNames[2];
    KQTreeItem* selected[2] = {nullptr, nullptr};
    QWidget* owner = nullptr;
};

// Two headless trees and two connections for KQRunSyncWizard, with a runner that records its input
// instead of showing a dialog. A test selects items, calls the entry and compares the recorded run
// with the state left afterwards.
class SyncWizardEntry : public testing::Test
{
protected:
    void SetUp() override
    {
        // The lambda keeps a pointer to this fixture, so TearDown has to take it out again before
        // the fixture is destroyed.
        KQSetSyncWizardRunner([this](const KQSyncWizardInput& in) {
            WizardRun run;
            run.names[0] = in.leftNames;
            run.names[1] = in.rightNames;
            run.kinds[0] = in.left->GetKind();
            run.kinds[1] = in.right->GetKind();
            run.descriptorNames[0] = in.left->m_name;
            run.descriptorNames[1] = in.right->m_name;
            run.selected[0] = in.leftTree->GetSelectedItem();
            run.selected[1] = in.rightTree->GetSelectedItem();
            run.owner = in.owner;
            runs.push_back(run);
        });
        // The left group holds ORDERS, AUDIT and ITEMS, the right one just ORDERS. AUDIT has the
        // KQ_IMG_TABLE_OFF picture and must not reach the wizard's names.
        tables[0] = trees[0].Group(L("Tables"));
        orders = trees[0].Object(tables[0], L("ORDERS"), KQ_IMG_TABLE, {"ID", "TOTAL"});
        trees[0].Object(tables[0], L("AUDIT"), KQ_IMG_TABLE_OFF, {"ID"});
        trees[0].Object(tables[0], L("ITEMS"), KQ_IMG_TABLE, {"ID"});
        tables[1] = trees[1].Group(L("Tables"));
        trees[1].Object(tables[1], L("ORDERS"), KQ_IMG_TABLE, {"ID"});
        trees[1].Group(L("Views"));
        // Both start as a single table, so a kind changed to the group for the wizard and not put
        // back would show.
        left.m_currentObjectKind = KQ_OBJ_TABLE;
        right.m_currentObjectKind = KQ_OBJ_TABLE;
        // The left descriptor names one table and the right one a whole group. The entry has to
        // turn the first into a group descriptor without a name.
        l = Descriptor(&left, KQ_OBJ_TABLE, L("ORDERS"));
        r = Descriptor(&right, KQ_OBJ_TABLES, QString());
    }
    void TearDown() override { KQSetSyncWizardRunner({}); }
    // The descriptor just points at the connection. The fixture declares its connections before l
    // and r, so they outlive both.
    static KQTableInfo Descriptor(KQConnection* c, int kind, const QString& name)
    {
        KQTableInfo t;
        t.m_kind = kind;
        t.m_connection = c;
        t.m_name = name;
        return t;
    }

    std::vector<WizardRun> runs;
    KQConnection left, right;
    KQTableInfo l, r;
    kqtest::NavTree trees[2] = {kqtest::NavTree(L("East")), kqtest::NavTree(L("West"))};
    KQTreeItem* tables[2] = {nullptr, nullptr};
    KQTreeItem* orders = nullptr;
};

TEST_F(SyncWizardEntry, HandsTheWizardBothGroupsAndPutsTheSelectionsBack)
{
    // The left side selects a table inside the group and the right side the group itself. Both
    // have to lead to the Tables group.
    trees[0].model.SelectItem(orders);
    trees[1].model.SelectItem(tables[1]);
    QWidget owner;
    EXPECT_EQ(KQRunSyncWizard(&l, &r, &trees[0].model, &trees[1].model, &owner), 1);
    ASSERT_EQ(runs.size(), 1u);
    // The names come in tree order without AUDIT.
    EXPECT_EQ(runs[0].names[0], (QStringList{"ORDERS", "ITEMS"}));
    EXPECT_EQ(runs[0].names[1], QStringList{"ORDERS"});
    for (int side = 0; side < 2; ++side) {
        SCOPED_TRACE(side);
        // Holds for the left side too, although its descriptor went in as KQ_OBJ_TABLE.
        EXPECT_EQ(runs[0].kinds[side], KQ_OBJ_TABLES);
        EXPECT_TRUE(runs[0].descriptorNames[side].isEmpty());
        // While the wizard runs the group is selected, on the left in place of ORDERS.
        EXPECT_EQ(runs[0].selected[side], tables[side]);
    }
    EXPECT_EQ(runs[0].owner, &owner);
    EXPECT_EQ(trees[0].model.GetSelectedItem(), orders);
    EXPECT_EQ(trees[1].model.GetSelectedItem(), tables[1]);
    // The callers' descriptors and the connections' kinds are as they were.
    EXPECT_EQ(l.GetKind(), KQ_OBJ_TABLE);
    // The wizard was given an empty name, so that change must not reach the caller's own
    // descriptor.
    EXPECT_EQ(l.m_name, L("ORDERS"));
    EXPECT_EQ(left.m_currentObjectKind, KQ_OBJ_TABLE);
    EXPECT_EQ(right.m_currentObjectKind, KQ_OBJ_TABLE);
}

TEST_F(SyncWizardEntry, NoWizardWithoutBothSidesAndTheirGroups)
{
    trees[0].model.SelectItem(orders);
    trees[1].model.SelectItem(tables[1]);
    // Each case takes away one thing the entry needs: a descriptor, a tree, or a right selection
    // that leads to a group.
    const struct
    {
        const char* name;
        bool leftDescriptor, rightDescriptor, leftTree, rightTree;
        KQTreeItem* rightSelected;
    } cases[] = {
        {"NoLeftDescriptor", false, true, true, true, tables[1]},
        {"NoRightDescriptor", true, false, true, true, tables[1]},
        {"NoLeftTree", true, true, false, true, tables[1]},
        {"NoRightTree", true, true, true, false, tables[1]},
        {"RightDataSourceHasNoGroup", true, true, true, true, trees[1].dataSource},
        {"NothingSelectedOnTheRight", true, true, true, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        runs.clear();
        // A null item clears the selection, and the last case expects null back.
        trees[1].model.SelectItem(c.rightSelected);
        EXPECT_EQ(KQRunSyncWizard(c.leftDescriptor ? &l : nullptr,
                                  c.rightDescriptor ? &r : nullptr,
                                  c.leftTree ? &trees[0].model : nullptr,
                                  c.rightTree ? &trees[1].model : nullptr, nullptr),
                  0);
        EXPECT_TRUE(runs.empty());
        // A refused call must leave the selections alone as well, also when the left side alone
        // would have been enough.
        EXPECT_EQ(trees[0].model.GetSelectedItem(), orders);
        EXPECT_EQ(trees[1].model.GetSelectedItem(), c.rightSelected);
    }
}

// The main window with its navigator trees replaced by the test's models, so the command runs
// without filled navigators.
class Frame : public CMainFrame
{
public:
    // MakeOptions is static because it runs before the base class is constructed.
    Frame() : CMainFrame(MakeOptions()) {}
    KQTreeModel* trees[2] = {nullptr, nullptr};

protected:
    KQTreeModel* NavigatorTree(int side) const override { return trees[side]; }

private:
    static Options MakeOptions()
    {
        Options options;
        options.splashDelayMs = 10;
        options.tipLibraryFolder = kqtest::ProcessTempDir() + QStringLiteral("/no-tips");
        return options;
    }
};

// Gives a form the selection that the command reads. The work mode is set directly in the member,
// so no workspace has to be opened.
void Select(CMainFormDlg* form, int kind, KQConnection* connection, const QString& name)
{
    form->m_bWorkMode = 1;
    form->SetSelectionConnection(connection);
    form->SetSelectionKind(kind);
    form->SetSelectionParentKind(KQ_OBJ_TABLES);
    form->SetSelectionName(name);
}

// Uses the same trees and connections but starts from the menu command and shows the real wizard.
class SyncWizardCommand : public SyncWizardEntry
{
protected:
    void SetUp() override
    {
        SyncWizardEntry::SetUp();
        // Takes out the recording runner that the base SetUp has just installed, so it must come
        // after that call. From here on runs stays empty.
        KQSetSyncWizardRunner({});
        // The settings file is removed before a window is built, so nothing saved by an earlier
        // test is read.
        QFile::remove(KQGetAppIdbPath());
    }
    void TearDown() override
    {
        QFile::remove(KQGetAppIdbPath());
        SyncWizardEntry::TearDown();
    }
    // The command from its menu item.
    static void FromTheMenu(CMainFrame& frame)
    {
        // Triggering a disabled action does nothing in Qt, so the command is enabled first.
        frame.Commands().SetEnabled(KQ_CMD_SYNC_WIZARD, true);
        QAction* item = nullptr;
        // A command can have several actions. The one whose parent is a menu is wanted, and with
        // more than one the last is taken.
        for (QAction* a : frame.Commands().Actions(KQ_CMD_SYNC_WIZARD))
            if (qobject_cast<QMenu*>(a->parent()))
                item = a;
        // A failure here leaves this function but not the calling test, which goes on to its own
        // checks.
        ASSERT_NE(item, nullptr);
        item->trigger();
    }
};

TEST_F(SyncWizardCommand, OpensTheWizardOnBothPanesWithoutAWaitCursor)
{
    Frame frame;
    frame.trees[0] = &trees[0].model;
    frame.trees[1] = &trees[1].model;
    trees[0].model.SelectItem(orders);
    trees[1].model.SelectItem(tables[1]);
    Select(frame.GetForm(0), KQ_OBJ_TABLE, &left, L("ORDERS"));
    Select(frame.GetForm(1), KQ_OBJ_TABLES, &right, QString());
    // Copies, since the forms' selections are compared with them after each run.
    const KQTableInfo before[2] = {frame.GetForm(0)->m_Selection, frame.GetForm(1)->m_Selection};

    for (const bool atOnce : {false, true}) {
        SCOPED_TRACE(atOnce ? "closed at once" : "looked at first");
        // Starts at 0, a real cursor shape, so the check for -1 fails if the wizard is not shown.
        int cursorWhileShown = 0;
        QStringList rows;
        QWidget* parent = nullptr;
        // Set up before the command is triggered: the checks after FromTheMenu rely on the
        // callback having run and closed the wizard.
        kqtest::WhenShown<CSyncWizardDlg>([&](CSyncWizardDlg* wizard) {
            cursorWhileShown = CurrentCursor();
            parent = wizard->parentWidget();
            if (!atOnce) {
                CRecordListCtrl* list = wizard->GetPairList();
                for (int row = 0; row < list->GetRowCount(); ++row)
                    rows << list->GetItemText(row, 1) + L("|") + list->GetItemText(row, 2);
            }
            wizard->close();
        });
        FromTheMenu(frame);
        EXPECT_EQ(cursorWhileShown, -1);
        EXPECT_EQ(CurrentCursor(), -1);
        EXPECT_EQ(parent, &frame);
        if (!atOnce) {
            // ITEMS has no partner on the right, so nothing follows its bar. The rows stand in
            // another order than the tree, where ORDERS comes first.
            EXPECT_EQ(rows, (QStringList{L("ITEMS|"), L("ORDERS|ORDERS")}));
        }
        for (int side = 0; side < 2; ++side)
            EXPECT_EQ(frame.GetForm(side)->m_Selection.Differs(before[side]), 0);
        EXPECT_EQ(trees[0].model.GetSelectedItem(), orders);
    }
}

// With a data source in each pane the command is offered; where a selection gives no group of
// tables or views, a message says what to select instead of nothing happening.
TEST_F(SyncWizardCommand, SaysWhatToSelectWhereASideHasNoGroup)
{
    Frame frame;
    frame.trees[0] = &trees[0].model;
    frame.trees[1] = &trees[1].model;
    trees[0].model.SelectItem(orders);
    // The data source stands above the groups, so no group can be found from it.
    trees[1].model.SelectItem(trees[1].dataSource);
    Select(frame.GetForm(0), KQ_OBJ_TABLE, &left, L("ORDERS"));
    Select(frame.GetForm(1), KQ_OBJ_DSN, &right, QString());
    kqtest::ScriptedBoxes boxes;
    bool shown = false;
    // Should the wizard appear after all, it is closed and the flag makes the test fail.
    kqtest::WhenShown<CSyncWizardDlg>([&](CSyncWizardDlg* wizard) {
        shown = true;
        wizard->close();
    });
    FromTheMenu(frame);
    EXPECT_FALSE(shown);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].caption, L("Synchronization Wizard"));
    EXPECT_EQ(boxes.boxes[0].text,
              L("The Synchronization Wizard pairs the tables or views of a group in each pane.\r\n"
                "Select a table, a view, or the Tables or Views group of a connected data source "
                "in both panes, then choose the command again."));
    EXPECT_EQ(trees[1].model.GetSelectedItem(), trees[1].dataSource);
}

} // namespace
