// The migration commands of the main window on headless navigator trees: the Synchronize menu's
// Migration popup, and each command's direction dialog and the wizard rows it opens with.

#include "app/commandregistry.h"
#include "app/data/commandids.h"
#include "app/mainformdlg.h"
#include "app/mainframe.h"
#include "controls/kqmenu.h"
#include "controls/recordlistctrl.h"
#include "core/settings/idbfile.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/objectkinds.h"
#include "navtree.h"
#include "support/testenv.h"
#include "support/whenshown.h"
#include "sync/ui/migrationdlgs.h"

#include <QAction>
#include <QFile>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QString L(const char* s)
{
    return QString::fromUtf8(s);
}

// A main frame whose navigator trees come from the test. A side left at nullptr has no tree, which
// is how the popup test below runs. The frame does not own the trees, so they have to outlive it;
// the fixture's members do, as each Frame is local to a test body.
class Frame : public CMainFrame
{
public:
    Frame() : CMainFrame(MakeOptions()) {}
    KQTreeModel* trees[2] = {nullptr, nullptr};

protected:
    KQTreeModel* NavigatorTree(int side) const override { return trees[side]; }
    // Returns at once without opening a dialog, so no tip window can hold up a test.
    int ShowTip(int, bool) override { return 1; }

private:
    // Static because it runs in the base class initializer, before any member of Frame exists.
    static Options MakeOptions()
    {
        Options options;
        options.splashDelayMs = 10;
        options.tipLibraryFolder = kqtest::ProcessTempDir() + QStringLiteral("/no-tips");
        return options;
    }
};

// Writes the selection straight into the form's own fields. The tree is not touched here, so
// Choose selects the item there as well to keep the two in step.
void Select(CMainFormDlg* form, int kind, int parentKind, KQConnection* connection,
            const QString& name)
{
    form->m_bWorkMode = 1;
    form->SetSelectionConnection(connection);
    form->SetSelectionKind(kind);
    form->SetSelectionParentKind(parentKind);
    form->SetSelectionName(name);
}

struct Side
{
    int kind;
    // For the two group kinds this is only the name given to the form; for a table or a procedure
    // it is also the text looked up in the tree.
    const char* name; // the selected item's text (a group's or an object's)
};

struct CommandCase
{
    // Becomes the last part of the generated test's name, so it must be unique and hold only
    // letters, digits and underscores.
    const char* label;
    int command;
    Side left;
    Side right;
    const char* title;
    int click; // 1 "<--", 2 "-->", 0 the one allowed is checked already
    // In list order. An empty cell leaves two bars together: "1|ORDERS||Table Structure only" is a
    // checked row without a target.
    QStringList rows; // "check|source|target|operation"
};

// Both sides get the same groups and objects, so a case differs only in what is selected and in
// the direction taken.
class MigrationCommands : public testing::TestWithParam<CommandCase>
{
protected:
    void SetUp() override
    {
        // Removed before each case as well as after it, so that a run that broke off leaves no
        // settings behind for the next.
        QFile::remove(KQGetAppIdbPath());
        left.m_dataSourceName = L("East");
        right.m_dataSourceName = L("West");
        for (int side = 0; side < 2; ++side) {
            kqtest::NavTree& t = trees[side];
            tables[side] = t.Group(L("Tables"));
            t.Object(tables[side], L("CUSTOMERS"), KQ_IMG_TABLE, {"ID", "NAME"});
            t.Object(tables[side], L("ORDERS"), KQ_IMG_TABLE, {"ID", "TOTAL"});
            // The one table with the KQ_IMG_TABLE_OFF image. The Wizard case expects rows for
            // CUSTOMERS and ORDERS alone, so this one must stay out of the list.
            t.Object(tables[side], L("AUDIT"), KQ_IMG_TABLE_OFF, {"ID"});
            procedures[side] = t.Group(L("Stored Procedures"), KQ_IMG_PROCEDURES);
            t.Object(procedures[side], L("CLOSE_DAY"), KQ_IMG_PROCEDURE);
        }
    }
    void TearDown() override { QFile::remove(KQGetAppIdbPath()); }
    // Selects the item in the side's tree and the form.
    void Choose(Frame& frame, int side, const Side& s)
    {
        kqtest::NavTree& t = trees[side];
        KQTreeItem* item = nullptr;
        int parent = KQ_OBJ_TABLES;
        switch (s.kind) {
        case KQ_OBJ_TABLES:
            item = tables[side];
            parent = KQ_OBJ_DSN;
            break;
        case KQ_OBJ_PROCEDURES:
            item = procedures[side];
            parent = KQ_OBJ_DSN;
            break;
        case KQ_OBJ_PROCEDURE:
            item = t.Child(procedures[side], L(s.name));
            parent = KQ_OBJ_PROCEDURES;
            break;
        // Any other kind is taken as a table under Tables, with the parent kind preset above.
        default:
            item = t.Child(tables[side], L(s.name));
            break;
        }
        // A name the tree lacks ends Choose before anything is selected. A fatal assertion leaves
        // only the function it stands in, so the test body still goes on.
        ASSERT_NE(item, nullptr) << s.name;
        t.model.SelectItem(item);
        Select(frame.GetForm(side), s.kind, parent, side == 0 ? &left : &right, L(s.name));
    }

    KQConnection left;
    KQConnection right;
    kqtest::NavTree trees[2] = {kqtest::NavTree(L("East")), kqtest::NavTree(L("West"))};
    KQTreeItem* tables[2] = {nullptr, nullptr};
    KQTreeItem* procedures[2] = {nullptr, nullptr};
};

TEST_P(MigrationCommands, DirectionThenTheWizardWithItsRows)
{
    const CommandCase& c = GetParam();
    Frame frame;
    frame.trees[0] = &trees[0].model;
    frame.trees[1] = &trees[1].model;
    Choose(frame, 0, c.left);
    Choose(frame, 1, c.right);

    QString title;
    QStringList rows;
    // Stays -1 unless the wizard's callback runs, which the last check relies on.
    int leftKindDuring = -1;
    // Set up before the command is executed, because the checks after ExecuteCommand need both
    // dialogs to be finished by then. The wizard's callback is likewise in place before accept()
    // lets the command go on.
    kqtest::WhenShown<CMigrationDirectionDlg>([&](CMigrationDirectionDlg* d) {
        title = d->windowTitle();
        if (c.click == 1)
            QTest::mouseClick(d->ToLeft(), Qt::LeftButton);
        if (c.click == 2)
            QTest::mouseClick(d->ToRight(), Qt::LeftButton);
        kqtest::WhenShown<CMigrationWizardDlg>([&](CMigrationWizardDlg* w) {
            const CRecordListCtrl* list = w->List();
            // Column 0 is read through its check box, columns 1 to 3 as text. The texts go into
            // one arg() call, so a percent sign in a name is not taken for a placeholder.
            for (int r = 0; r < list->GetRowCount(); ++r)
                rows << QStringLiteral("%1|%2|%3|%4")
                            .arg(list->GetCheck(r) ? 1 : 0)
                            .arg(list->GetItemText(r, 1), list->GetItemText(r, 2),
                                 list->GetItemText(r, 3));
            leftKindDuring = left.m_currentObjectKind;
            // Closes the wizard with the rejected result; Start is never pressed.
            w->done(0);
        });
        d->accept();
    });
    const int kindBefore = left.m_currentObjectKind;
    // Enabled by hand, as this test does not call UpdateCommandStates.
    frame.Commands().SetEnabled(c.command, true);
    EXPECT_TRUE(frame.ExecuteCommand(c.command));
    EXPECT_EQ(title, L(c.title));
    EXPECT_EQ(rows, c.rows);
    // The connection's object kind is the one it had before the wizard.
    EXPECT_EQ(left.m_currentObjectKind, kindBefore);
    // Without this, a wizard that never opened would pass the kind check above, since nothing
    // would have changed the kind.
    EXPECT_NE(leftKindDuring, -1);
}

// The direction decides which selection is the source. In Data, "-->" makes ORDERS the source and
// CUSTOMERS the target; in TableToTheLeft, "<--" makes CUSTOMERS the source, and the target stays
// empty although ORDERS is selected on the left. With a group selected on both sides, Wizard lists
// the tables unchecked.
INSTANTIATE_TEST_SUITE_P(
    Cases, MigrationCommands,
    testing::Values(
        CommandCase{"Structure",
                    KQ_CMD_MIGRATE_STRUCTURE,
                    {KQ_OBJ_TABLE, "ORDERS"},
                    {KQ_OBJ_TABLES, "Tables"},
                    "Migrate Structure Only",
                    0,
                    {"1|ORDERS||Table Structure only"}},
        CommandCase{"Data",
                    KQ_CMD_MIGRATE_DATA,
                    {KQ_OBJ_TABLE, "ORDERS"},
                    {KQ_OBJ_TABLE, "CUSTOMERS"},
                    "Migrate Data Only",
                    2,
                    {"1|ORDERS|CUSTOMERS|Table Data only"}},
        CommandCase{"TableToTheLeft",
                    KQ_CMD_MIGRATE_TABLE,
                    {KQ_OBJ_TABLE, "ORDERS"},
                    {KQ_OBJ_TABLE, "CUSTOMERS"},
                    "Migrate Structure Both Data",
                    1,
                    {"1|CUSTOMERS||Structure and Data"}},
        CommandCase{"Procedure",
                    KQ_CMD_MIGRATE_PROCEDURE,
                    {KQ_OBJ_PROCEDURE, "CLOSE_DAY"},
                    {KQ_OBJ_PROCEDURES, "Stored Procedures"},
                    "Migrate Store Procedure",
                    0,
                    {"1|CLOSE_DAY||"}},
        CommandCase{"Wizard",
                    KQ_CMD_MIGRATION_WIZARD,
                    {KQ_OBJ_TABLES, "Tables"},
                    {KQ_OBJ_TABLES, "Tables"},
                    "Migration Wizard",
                    2,
                    {"0|CUSTOMERS||", "0|ORDERS||"}}),
    [](const testing::TestParamInfo<CommandCase>& i) { return std::string(i.param.label); });

// The popup holds the six commands; each can run, and the options command stays on whatever
// is selected.
TEST(MigrationMenu, PopupCommandsRunAndOptionsStayOn)
{
    QFile::remove(KQGetAppIdbPath());
    Frame frame;
    CKQMenu* popup = frame.GetMenu(KQ_MENU_MIGRATION);
    ASSERT_NE(popup, nullptr);
    for (int id : {KQ_CMD_MIGRATE_STRUCTURE, KQ_CMD_MIGRATE_DATA, KQ_CMD_MIGRATE_TABLE,
                   KQ_CMD_MIGRATE_PROCEDURE, KQ_CMD_MIGRATION_WIZARD, KQ_CMD_MIGRATION_OPTIONS}) {
        EXPECT_NE(popup->FindAction(id), nullptr) << id;
        // Separate from the enabled state: KQ_CMD_MIGRATE_TABLE passes here and is still expected
        // to be off below.
        EXPECT_TRUE(frame.Commands().CanRun(id)) << id;
    }
    frame.UpdateCommandStates();
    // Nothing selected: the migrations are off, the options on.
    EXPECT_FALSE(frame.Commands().IsEnabled(KQ_CMD_MIGRATE_TABLE));
    EXPECT_TRUE(frame.Commands().IsEnabled(KQ_CMD_MIGRATION_OPTIONS));
    // The menu's own action is checked besides the registry, so a state that did not reach the
    // popup is noticed.
    EXPECT_TRUE(popup->FindAction(KQ_CMD_MIGRATION_OPTIONS)->isEnabled());
    bool shown = false;
    kqtest::WhenShown<CMigrationOptionsDlg>([&](CMigrationOptionsDlg* d) {
        shown = true;
        d->reject();
    });
    // Expected to return true even though the dialog was rejected; the flag below proves that it
    // opened.
    EXPECT_TRUE(frame.ExecuteCommand(KQ_CMD_MIGRATION_OPTIONS));
    EXPECT_TRUE(shown);
    QFile::remove(KQGetAppIdbPath());
}

} // namespace
