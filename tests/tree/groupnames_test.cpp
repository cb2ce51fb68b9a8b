// The switched-on object names of a group, found from the tree's selected item: each group kind,
// disabled objects and empty names left out, the list appended to, missing arguments.

#include "tree_support.h"

#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/tree/groupnames.h"

#include <gtest/gtest.h>

using namespace treetest;

namespace {

// One connection tree is filled with switched-on and switched-off objects, then a table of cases
// selects an item and asks for the names of one group. The cases share the tree and change only
// its selection, so their order does not matter. The group asked for is looked for from the
// selected item upwards, and the selection itself may be that group. Names are appended in tree
// order behind what the list already holds.
TEST(GroupObjectNames, AppendsTheSwitchedOnObjectsOfTheGroupAboveTheSelection)
{
    Connection c;
    KQTreeItem* orders = AddObject(c.tree, c.tables, S("Orders"), KQ_IMG_TABLE, 1,
                                   {{"id", KQ_IMG_FIELD}, {"name", KQ_IMG_FIELD_OFF}});
    AddObject(c.tree, c.tables, S("Archive"), KQ_IMG_TABLE_OFF, 1, {{"id", KQ_IMG_FIELD}});
    AddObject(c.tree, c.tables, S("a[1]"), KQ_IMG_TABLE, 1, {});
    Add(c.tree, c.tables, QString(QLatin1String("")), KQ_IMG_TABLE);
    KQTreeItem* view = AddObject(c.tree, c.views, S("V"), KQ_IMG_VIEW, 1, {{"x", KQ_IMG_FIELD}});
    AddObject(c.tree, c.views, S("W"), KQ_IMG_VIEW_OFF, 1, {});
    KQTreeItem* proc = Add(c.tree, c.procedures, S("p1"), KQ_IMG_PROCEDURE);
    Add(c.tree, c.procedures, S("p2"), KQ_IMG_PROCEDURE_OFF);
    KQTreeItem* virt = Add(c.tree, c.virtualTables, S("vt"), KQ_IMG_VIRTUALTABLE);

    struct Case
    {
        const char* what;
        KQTreeItem* selected;
        std::int32_t group;
        QStringList expected; // after "kept"
    };
    const Case cases[] = {
        {"a table's group, whole names",
         orders,
         KQ_OBJ_TABLES,
         {S("kept"), S("Orders"), S("a[1]")}},
        {"a field gives its table's group",
         c.tree.GetChildItem(orders),
         KQ_OBJ_TABLES,
         {S("kept"), S("Orders"), S("a[1]")}},
        {"the group itself", c.tables, KQ_OBJ_TABLES, {S("kept"), S("Orders"), S("a[1]")}},
        {"views", c.tree.GetChildItem(view), KQ_OBJ_VIEWS, {S("kept"), S("V")}},
        {"procedures", proc, KQ_OBJ_PROCEDURES, {S("kept"), S("p1")}},
        {"virtual tables", virt, KQ_OBJ_VIRTUALTABLES, {S("kept"), S("vt")}},
        {"no group of that kind above", orders, KQ_OBJ_VIEWS, {S("kept")}},
        {"nothing selected", nullptr, KQ_OBJ_TABLES, {S("kept")}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        c.tree.SelectItem(k.selected);
        // A fresh list with one entry for each case: had the call cleared the list, "kept" would
        // be missing from the result.
        QStringList names{S("kept")};
        // The result is the length of the whole list, not the number of names added: 3 for the
        // tables ("kept" and two names), and 1 when no group is found.
        EXPECT_EQ(KQGetGroupObjectNames(&c.tree, &names, k.group), k.expected.size());
        EXPECT_EQ(names, k.expected);
    }
    QStringList names;
    // A missing tree or a missing list gives 0.
    EXPECT_EQ(KQGetGroupObjectNames(nullptr, &names, KQ_OBJ_TABLES), 0);
    EXPECT_EQ(KQGetGroupObjectNames(&c.tree, nullptr, KQ_OBJ_TABLES), 0);
}

} // namespace
