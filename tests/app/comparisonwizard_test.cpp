// The batch comparison's entry on headless navigator trees: the names it collects, the
// descriptors and trees it hands the wizard, the selections while and after the wizard runs,
// and when it shows no wizard at all.

#include "compare/ui/comparisonwizard.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"

#include "navtree.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <memory>
#include <vector>

namespace {

// What the wizard saw while it ran.
struct WizardRun
{
    // In each pair of arrays here, index 0 is the left side and 1 the right, the same order as
    // `trees` and `tables` in the fixture.
    QStringList names[2];
    // Held by value, so the tests can still read them after the call has returned, whatever has
    // become of the descriptors the input pointed to.
    KQTableInfo descriptors[2];
    KQTreeModel* trees[2] = {nullptr, nullptr};
    // Must be sampled during Run: the entry puts the earlier selection back before it returns, so
    // reading the tree later would give a different item.
    KQTreeItem* selected[2] = {nullptr, nullptr};
    // Sampled during the run as well, because the connection gets its former kind back afterwards.
    // -1 means that the side's descriptor had no connection.
    int connectionKinds[2] = {-1, -1};
    QWidget* owner = nullptr;
};

// A wizard without a dialog. Run copies its input, samples the state that holds only during the
// call (selected items and connection kinds), appends one WizardRun to the fixture's list and
// returns at once.
class RecordingWizard : public KQComparisonWizardDialog
{
public:
    explicit RecordingWizard(std::vector<WizardRun>* runs) : m_runs(runs) {}
    int Run(const KQComparisonWizardInput& input) override
    {
        WizardRun run;
        run.names[0] = input.leftNames;
        run.names[1] = input.rightNames;
        // Both descriptors are dereferenced unchecked, so Run relies on the entry never starting a
        // wizard without them; NothingShownWithoutItsInputs tests that.
        run.descriptors[0] = *input.left;
        run.descriptors[1] = *input.right;
        run.trees[0] = input.leftTree;
        run.trees[1] = input.rightTree;
        for (int side = 0; side < 2; ++side) {
            run.selected[side] = run.trees[side] ? run.trees[side]->GetSelectedItem() : nullptr;
            const KQTableInfo* t = side ? input.right : input.left;
            run.connectionKinds[side] = t->m_connection ? t->m_connection->m_currentObjectKind : -1;
        }
        run.owner = input.owner;
        m_runs->push_back(run);
        // The tests expect KQRunComparisonWizard to return 1 when no wizard was shown too. The
        // result therefore can't tell the two outcomes apart, and the tests count the entries in
        // `runs` instead.
        return 1;
    }

private:
    // Not owned: it points to the fixture's `runs`, which has to outlive every wizard the factory
    // makes.
    std::vector<WizardRun>* m_runs;
};

// Builds two navigator trees and two connections that are never opened, and registers the
// recording wizard. Each test selects items, calls the entry and then compares the recorded run
// with the trees and connections as they stand afterwards.
class ComparisonWizardEntry : public testing::Test
{
protected:
    void SetUp() override
    {
        // Each call of the factory makes a new wizard, but all of them append to the same list.
        // The lambda captures this fixture, so the registration must not outlive it.
        KQSetComparisonWizardFactory([this] { return std::make_unique<RecordingWizard>(&runs); });
        left.m_databaseName = QStringLiteral("sales_east");
        right.m_databaseName = QStringLiteral("sales_west");

        // Left: tables (one switched off, one without a name) and a view group.
        tables[0] = trees[0].Group(QStringLiteral("Tables"));
        trees[0].Object(tables[0], QStringLiteral("CUSTOMERS"), KQ_IMG_TABLE, {"ID", "NAME"});
        orders = trees[0].Object(tables[0], QStringLiteral("ORDERS"), KQ_IMG_TABLE,
                                 {"ID", "CUSTOMER", "TOTAL"});
        // The image marks the table as switched off, and the expected names leave it out. ITEMS
        // follows it, so a walk that stopped at AUDIT instead of skipping it would be noticed.
        trees[0].Object(tables[0], QStringLiteral("AUDIT"), KQ_IMG_TABLE_OFF, {"ID"});
        trees[0].Object(tables[0], QStringLiteral("ITEMS"), KQ_IMG_TABLE, {"ID"});
        KQTreeItem* views = trees[0].Group(QStringLiteral("Views"));
        trees[0].Object(views, QStringLiteral("OPEN_ORDERS"), KQ_IMG_VIEW, {"ID"});
        // Right: tables and stored procedures.
        tables[1] = trees[1].Group(QStringLiteral("Tables"));
        rightOrders = trees[1].Object(tables[1], QStringLiteral("ORDERS"), KQ_IMG_TABLE, {"ID"});
        trees[1].Object(tables[1], QStringLiteral("ITEMS"), KQ_IMG_TABLE, {"ID"});
        trees[1].Object(tables[1], QStringLiteral("OLD_ITEMS"), KQ_IMG_TABLE_OFF, {"ID"});
        // This group gets its own image while the others use Group's default. The switched-off
        // procedure stands between two that are on, so the expected names are CLOSE_DAY and
        // OPEN_DAY.
        procedures = trees[1].Group(QStringLiteral("Stored Procedures"), KQ_IMG_PROCEDURES);
        trees[1].Object(procedures, QStringLiteral("CLOSE_DAY"), KQ_IMG_PROCEDURE);
        trees[1].Object(procedures, QStringLiteral("OLD_REPORT"), KQ_IMG_PROCEDURE_OFF);
        trees[1].Object(procedures, QStringLiteral("OPEN_DAY"), KQ_IMG_PROCEDURE);
    }
    // Removes the factory that holds a pointer to this fixture; a later call of the entry would
    // otherwise write into a destroyed list.
    void TearDown() override { KQSetComparisonWizardFactory({}); }

    // The descriptors the forms hold for a selection.
    KQTableInfo Descriptor(KQConnection* connection, int kind, const QString& name,
                           const QString& field = {})
    {
        KQTableInfo t;
        t.m_kind = kind;
        t.m_connection = connection;
        t.m_name = name;
        t.m_fieldName = field;
        return t;
    }

    std::vector<WizardRun> runs;
    KQConnection left;
    KQConnection right;
    kqtest::NavTree trees[2] = {kqtest::NavTree(QStringLiteral("East")),
                                kqtest::NavTree(QStringLiteral("West"))};
    // The two "Tables" group items, which the entry is expected to select while the wizard runs if
    // the selection lies in them.
    KQTreeItem* tables[2] = {nullptr, nullptr};
    KQTreeItem* orders = nullptr;
    KQTreeItem* rightOrders = nullptr;
    KQTreeItem* procedures = nullptr;
};

} // namespace

TEST_F(ComparisonWizardEntry, HandsTheWizardBothGroups)
{
    // Left: a field of ORDERS (its table's group); right: the ORDERS table.
    KQTreeItem* field = trees[0].Child(orders, QStringLiteral("CUSTOMER"));
    // Ends the test here if the tree has no such child, since a null item would turn the case into
    // one with nothing selected.
    ASSERT_NE(field, nullptr);
    trees[0].model.SelectItem(field);
    trees[1].model.SelectItem(rightOrders);
    KQTableInfo l =
        Descriptor(&left, KQ_OBJ_FIELD, QStringLiteral("ORDERS"), QStringLiteral("CUSTOMER"));
    KQTableInfo r = Descriptor(&right, KQ_OBJ_TABLE, QStringLiteral("ORDERS"));
    // Snapshots for the comparison at the end: the entry gets pointers to `l` and `r` and could
    // change them in place.
    const KQTableInfo lBefore = l;
    const KQTableInfo rBefore = r;

    EXPECT_EQ(KQRunComparisonWizard(&l, &r, &trees[0].model, &trees[1].model), 1);
    ASSERT_EQ(runs.size(), 1u);
    const WizardRun& run = runs[0];
    EXPECT_EQ(run.names[0], (QStringList{"CUSTOMERS", "ORDERS", "ITEMS"}));
    EXPECT_EQ(run.names[1], (QStringList{"ORDERS", "ITEMS"}));
    for (int side = 0; side < 2; ++side) {
        SCOPED_TRACE(side);
        EXPECT_EQ(run.descriptors[side].GetKind(), KQ_OBJ_TABLES);
        // The caller's descriptors name ORDERS, but a descriptor for a whole group carries no
        // object name.
        EXPECT_TRUE(run.descriptors[side].m_name.isEmpty());
        EXPECT_EQ(run.descriptors[side].m_connection, side == 0 ? &left : &right);
        EXPECT_EQ(run.trees[side], &trees[side].model);
        // The group items are selected while the wizard runs ...
        EXPECT_EQ(run.selected[side], tables[side]);
    }
    // ... the items selected before afterwards.
    EXPECT_EQ(trees[0].model.GetSelectedItem(), field);
    EXPECT_EQ(trees[1].model.GetSelectedItem(), rightOrders);
    // The callers' descriptors are theirs.
    EXPECT_EQ(l.Differs(lBefore), 0);
    EXPECT_EQ(r.Differs(rBefore), 0);
    // Checks the kind and the name directly too, so the result doesn't rest on Differs alone.
    EXPECT_EQ(l.GetKind(), KQ_OBJ_FIELD);
    EXPECT_EQ(r.m_name, QStringLiteral("ORDERS"));
}

TEST_F(ComparisonWizardEntry, GroupKindsAndEmptyGroups)
{
    struct Case
    {
        const char* name;
        KQTreeItem* leftSelected;
        KQTreeItem* rightSelected;
        // False where the entry must return without a wizard. The names and kinds of such a case
        // are never compared, hence the empty lists and zeros.
        bool shown;
        QStringList leftNames;
        QStringList rightNames;
        int leftKind;
        int rightKind;
    };
    KQTreeItem* closeDay = trees[1].Child(procedures, QStringLiteral("CLOSE_DAY"));
    KQTreeItem* audit = trees[0].Child(tables[0], QStringLiteral("AUDIT"));
    // A group whose only table is switched off still opens the wizard, with no names.
    KQTreeItem* offGroup = trees[0].Group(QStringLiteral("Virtual Tables"));
    trees[0].Object(offGroup, QStringLiteral("V_OFF"), KQ_IMG_TABLE_OFF);
    // A selected object stands for its whole group, whether it is switched on or not. With AUDIT
    // selected on the left, the names are still CUSTOMERS, ORDERS and ITEMS, without AUDIT itself.
    const Case cases[] = {
        {"the groups themselves",
         tables[0],
         tables[1],
         true,
         {"CUSTOMERS", "ORDERS", "ITEMS"},
         {"ORDERS", "ITEMS"},
         KQ_OBJ_TABLES,
         KQ_OBJ_TABLES},
        {"a switched-off table and a stored procedure",
         audit,
         closeDay,
         true,
         {"CUSTOMERS", "ORDERS", "ITEMS"},
         {"CLOSE_DAY", "OPEN_DAY"},
         KQ_OBJ_TABLES,
         KQ_OBJ_PROCEDURES},
        {"a group with nothing switched on",
         offGroup,
         tables[1],
         true,
         {},
         {"ORDERS", "ITEMS"},
         KQ_OBJ_VIRTUALTABLES,
         KQ_OBJ_TABLES},
        {"a data source on the left", trees[0].dataSource, tables[1], false, {}, {}, 0, 0},
        {"nothing selected on the right", tables[0], nullptr, false, {}, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runs.clear();
        trees[0].model.SelectItem(c.leftSelected);
        // A null item must clear the selection left by the previous case, or the last case would
        // still find a group on the right.
        trees[1].model.SelectItem(c.rightSelected);
        // X and Y are in neither tree and both kinds are KQ_OBJ_TABLE, so the expected names and
        // group kinds can only come from the selected items.
        KQTableInfo l = Descriptor(&left, KQ_OBJ_TABLE, QStringLiteral("X"));
        KQTableInfo r = Descriptor(&right, KQ_OBJ_TABLE, QStringLiteral("Y"));
        EXPECT_EQ(KQRunComparisonWizard(&l, &r, &trees[0].model, &trees[1].model), 1);
        ASSERT_EQ(runs.size(), c.shown ? 1u : 0u);
        EXPECT_EQ(trees[0].model.GetSelectedItem(), c.leftSelected);
        EXPECT_EQ(trees[1].model.GetSelectedItem(), c.rightSelected);
        // Without a run the list is empty, and `runs[0]` below would read past its end.
        if (!c.shown)
            continue;
        EXPECT_EQ(runs[0].names[0], c.leftNames);
        EXPECT_EQ(runs[0].names[1], c.rightNames);
        EXPECT_EQ(runs[0].descriptors[0].GetKind(), c.leftKind);
        EXPECT_EQ(runs[0].descriptors[1].GetKind(), c.rightKind);
    }
}

TEST_F(ComparisonWizardEntry, NothingShownWithoutItsInputs)
{
    trees[0].model.SelectItem(orders);
    trees[1].model.SelectItem(rightOrders);
    KQTableInfo l = Descriptor(&left, KQ_OBJ_TABLE, QStringLiteral("ORDERS"));
    KQTableInfo r = Descriptor(&right, KQ_OBJ_TABLE, QStringLiteral("ORDERS"));
    // Each of the four calls leaves out one input, first the trees and then the descriptors; the
    // others stay valid, so the missing one alone must stop the wizard.
    EXPECT_EQ(KQRunComparisonWizard(&l, &r, nullptr, &trees[1].model), 1);
    EXPECT_EQ(KQRunComparisonWizard(&l, &r, &trees[0].model, nullptr), 1);
    EXPECT_EQ(KQRunComparisonWizard(nullptr, &r, &trees[0].model, &trees[1].model), 1);
    EXPECT_EQ(KQRunComparisonWizard(&l, nullptr, &trees[0].model, &trees[1].model), 1);
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(trees[0].model.GetSelectedItem(), orders);

    // Without a registered wizard there is none to show.
    KQSetComparisonWizardFactory({});
    EXPECT_FALSE(KQHasComparisonWizard());
    EXPECT_EQ(KQRunComparisonWizard(&l, &r, &trees[0].model, &trees[1].model), 1);
    EXPECT_TRUE(runs.empty());
    EXPECT_EQ(trees[0].model.GetSelectedItem(), orders);
}

// The copies switch each connection to its group's kind while the wizard runs; the kinds the
// connections had come back when it returns (a Virtual Tables group would otherwise leave the
// catalog reading virtual definitions), and the owner reaches the wizard.
TEST_F(ComparisonWizardEntry, ConnectionsGetTheirKindsBackAndTheOwnerIsHandedOn)
{
    KQTreeItem* virtualGroup = trees[0].Group(QStringLiteral("Virtual Tables"));
    trees[0].Object(virtualGroup, QStringLiteral("V_ORDERS"), KQ_IMG_TABLE, {"ID"});
    trees[0].model.SelectItem(virtualGroup);
    trees[1].model.SelectItem(tables[1]);
    // The two kinds differ from each other and from the kinds of the groups. A kind that was not
    // restored, or was given back to the wrong connection, would therefore show in the last two
    // checks.
    left.m_currentObjectKind = KQ_OBJ_TABLE;
    right.m_currentObjectKind = KQ_OBJ_VIEW;
    KQTableInfo l = Descriptor(&left, KQ_OBJ_TABLE, QStringLiteral("X"));
    KQTableInfo r = Descriptor(&right, KQ_OBJ_TABLE, QStringLiteral("Y"));
    QWidget owner;
    EXPECT_EQ(KQRunComparisonWizard(&l, &r, &trees[0].model, &trees[1].model, &owner), 1);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].connectionKinds[0], KQ_OBJ_VIRTUALTABLES);
    EXPECT_EQ(runs[0].connectionKinds[1], KQ_OBJ_TABLES);
    EXPECT_EQ(runs[0].owner, &owner);
    EXPECT_EQ(left.m_currentObjectKind, KQ_OBJ_TABLE);
    EXPECT_EQ(right.m_currentObjectKind, KQ_OBJ_VIEW);
}
