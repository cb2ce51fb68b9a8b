// The navigator tree as the object model: kinds from images, searches, data source and schema
// names, descriptors from the tree and back, list rows, and a group's images around a refill.
// Headless, on KQTreeModel.

#include "tree_support.h"

#include "controls/recordgridmodel.h"
#include "core/lists/itemlistmodel.h"
#include "dbaccess/schema/keyitems.h"
#include "dbaccess/schema/tableinfo.h"
#include "dbaccess/tree/listrows.h"
#include "dbaccess/tree/treetableinfo.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

namespace {

using namespace treetest;

// ------------------------------------------------------------------------------------ kinds

struct KindCase
{
    // Handed to KQ_PARAM_NAME to name the case, so keep it unique and made of letters and digits,
    // as gtest requires of parameter names.
    const char* label;
    // Serves as image and selected image. The cases write it as a plain number, so renumbering a
    // KQ_IMG_ constant without changing the kind logic shows up here.
    int image;
    const char* text;
    int parentImage; // -1: the item is at the top level
    bool storedName; // inserted with its text as the object name
    std::int32_t kind;
};

class Kinds : public testing::TestWithParam<KindCase>
{
};

// Builds a tree of at most two items for each case, since the kind depends on nothing further away
// than the parent's image.
TEST_P(Kinds, FollowFromImageNameAndParentImage)
{
    const KindCase& c = GetParam();
    KQTreeModel tree;
    KQTreeItem* parent =
        c.parentImage >= 0 ? Add(tree, nullptr, S("parent"), c.parentImage) : nullptr;
    // Add goes through KQTreeInsertItem, which stores the text as the object name. InsertItem
    // alone sets just a label, and the name must then be derived from it: that is how "Tables [x]"
    // still counts as the tables group.
    KQTreeItem* item = c.storedName ? Add(tree, parent, S(c.text), c.image)
                                    : tree.InsertItem(S(c.text), c.image, c.image, 0, parent);
    // Neither an image of a case nor the -1 reported for no item, so the check below proves that
    // the call wrote the image.
    int image = -2;
    EXPECT_EQ(KQTreeGetItemKind(&tree, item, &image), c.kind);
    EXPECT_EQ(image, c.image);
    // The image pointer may be left out, and the kind stays the same.
    EXPECT_EQ(KQTreeGetItemKind(&tree, item), c.kind);
}

// For most images the number alone decides. Image 3 also needs the exact, case-sensitive group
// name, and images 9 and 10 need the parent: 9 below image 4 is a field, below image 15 a virtual
// field. Image 8 is a switched-off field below either. An unknown image gives KQ_OBJ_NONE, yet the
// image itself is still reported.
INSTANTIATE_TEST_SUITE_P(
    TreeKinds, Kinds,
    testing::Values(
        KindCase{"Root", 0, "Workspace", -1, false, KQ_OBJ_ROOT},
        KindCase{"DataSources", 1, "Data Sources", 0, false, KQ_OBJ_DATASOURCES},
        KindCase{"Dsn", 2, "D  (S.B.O)", 1, false, KQ_OBJ_DSN},
        KindCase{"TablesGroup", 3, "Tables", 2, true, KQ_OBJ_TABLES},
        KindCase{"ViewsGroup", 3, "Views", 2, true, KQ_OBJ_VIEWS},
        KindCase{"VirtualTablesGroup", 3, "Virtual Tables", 2, true, KQ_OBJ_VIRTUALTABLES},
        KindCase{"GroupTextCutAtBracket", 3, "Tables [x]", 2, false, KQ_OBJ_TABLES},
        KindCase{"GroupOtherCase", 3, "tables", 2, true, KQ_OBJ_NONE},
        KindCase{"GroupOtherName", 3, "Indexes", 2, true, KQ_OBJ_NONE},
        KindCase{"Table", 4, "t", 3, true, KQ_OBJ_TABLE},
        KindCase{"View", 5, "v", 3, true, KQ_OBJ_VIEW},
        KindCase{"Procedure", 6, "p", 16, true, KQ_OBJ_PROCEDURE},
        KindCase{"ProcedureOff", 7, "p", 16, true, KQ_OBJ_PROCEDURE_OFF},
        KindCase{"FieldOff", 8, "f", 4, true, KQ_OBJ_FIELD_OFF},
        KindCase{"FieldOffUnderVirtualTable", 8, "f", 15, true, KQ_OBJ_FIELD_OFF},
        KindCase{"Field", 9, "f", 4, true, KQ_OBJ_FIELD},
        KindCase{"FieldOrderBy", 10, "f", 4, true, KQ_OBJ_FIELD},
        KindCase{"VirtualField", 9, "f", 15, true, KQ_OBJ_VIRTUALFIELD},
        KindCase{"VirtualFieldOrderBy", 10, "f", 15, true, KQ_OBJ_VIRTUALFIELD},
        KindCase{"TableOff", 11, "t", 3, true, KQ_OBJ_TABLE_OFF},
        KindCase{"ViewOff", 12, "v", 3, true, KQ_OBJ_VIEW_OFF},
        KindCase{"DsnFlagged", 13, "D", 1, false, KQ_OBJ_DSN_FLAGGED},
        KindCase{"Schema", 14, "public", 2, true, KQ_OBJ_SCHEMA},
        KindCase{"VirtualTable", 15, "vt", 3, true, KQ_OBJ_VIRTUALTABLE},
        KindCase{"ProceduresGroup", 16, "Stored Procedures", 2, true, KQ_OBJ_PROCEDURES},
        KindCase{"UnknownImage", 17, "x", 3, true, KQ_OBJ_NONE},
        KindCase{"NegativeImage", -3, "x", 3, true, KQ_OBJ_NONE}),
    KQ_PARAM_NAME(KindCase, label));

// A missing tree and a missing item are treated alike: no kind, and -1 written to the image, so a
// caller never reads a stale value.
TEST(TreeKinds, NoItemIsKindZeroWithImageMinusOne)
{
    KQTreeModel tree;
    int image = 5;
    EXPECT_EQ(KQTreeGetItemKind(&tree, nullptr, &image), KQ_OBJ_NONE);
    EXPECT_EQ(image, -1);
    KQTreeItem* t = Add(tree, nullptr, S("t"), KQ_IMG_TABLE);
    // Set again, because the first call left -1 here and the second check would pass without a
    // write.
    image = 5;
    EXPECT_EQ(KQTreeGetItemKind(nullptr, t, &image), KQ_OBJ_NONE);
    EXPECT_EQ(image, -1);
    EXPECT_EQ(KQTreeGetItemImage(nullptr, t), -1);
    EXPECT_EQ(KQTreeGetItemData(&tree, nullptr), -1);
    // Without an item the sort mode is 1 and not the -1 that stands for missing data, so the two
    // getters cannot be swapped for each other.
    EXPECT_EQ(KQTreeGetSortMode(&tree, nullptr), 1);
    EXPECT_EQ(KQTreeSetItemData(&tree, nullptr, 2), 0);
}

// The on and off kinds of an object match in either order. The plain and the flagged data source
// do not, nor do a field and a virtual field: those are different kinds, not two states of one.
TEST(TreeKinds, KindsMatchWhateverTheState)
{
    EXPECT_EQ(KQConditionKindsMatch(KQ_OBJ_TABLE, KQ_OBJ_TABLE_OFF), 1);
    EXPECT_EQ(KQConditionKindsMatch(KQ_OBJ_TABLE_OFF, KQ_OBJ_TABLE), 1);
    EXPECT_EQ(KQConditionKindsMatch(KQ_OBJ_VIEW_OFF, KQ_OBJ_VIEW), 1);
    EXPECT_EQ(KQConditionKindsMatch(KQ_OBJ_PROCEDURE, KQ_OBJ_PROCEDURE_OFF), 1);
    EXPECT_EQ(KQConditionKindsMatch(KQ_OBJ_FIELD_OFF, KQ_OBJ_FIELD), 1);
    EXPECT_EQ(KQConditionKindsMatch(KQ_OBJ_TABLE, KQ_OBJ_VIEW), 0);
    EXPECT_EQ(KQConditionKindsMatch(KQ_OBJ_FIELD, KQ_OBJ_VIRTUALFIELD), 0);
    EXPECT_EQ(KQConditionKindsMatch(KQ_OBJ_DSN, KQ_OBJ_DSN), 1);
    EXPECT_EQ(KQConditionKindsMatch(KQ_OBJ_DSN, KQ_OBJ_DSN_FLAGGED), 0);
}

// The category belongs to the object, and a field takes that of the object above it. Everything
// sits in one "Tables" group on purpose: the view still gives 5 and the procedure 6, so the group
// does not decide for them.
TEST(TreeKinds, CategoryOfItems)
{
    KQTreeModel tree;
    KQTreeItem* tables = Add(tree, nullptr, S("Tables"), KQ_IMG_GROUP);
    KQTreeItem* table = Add(tree, tables, S("t"), KQ_IMG_TABLE_OFF);
    KQTreeItem* view = Add(tree, tables, S("v"), KQ_IMG_VIEW_OFF);
    KQTreeItem* virtualTable = Add(tree, tables, S("vt"), KQ_IMG_VIRTUALTABLE);
    KQTreeItem* procedure = Add(tree, tables, S("p"), KQ_IMG_PROCEDURE_OFF);
    // The Add calls inside the list run in order while the array is built, so the tree is complete
    // before the first category is asked for.
    const struct
    {
        KQTreeItem* item;
        int category;
    } cases[] = {
        {tables, 4},
        {table, 4},
        {Add(tree, table, S("f"), KQ_IMG_FIELD_OFF), 4},
        {view, 5},
        {Add(tree, view, S("f"), KQ_IMG_FIELD), 5},
        {procedure, 6},
        {virtualTable, 17},
        {Add(tree, virtualTable, S("f"), KQ_IMG_FIELD), 17},     // kind 19
        {Add(tree, virtualTable, S("g"), KQ_IMG_FIELD_OFF), 17}, // kind 12 under 18
        {Add(tree, tables, S("loose"), KQ_IMG_FIELD), 0},        // a field under a group
        {nullptr, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KQTreeGetItemCategory(&tree, c.item), c.category)
            << tree.GetItemName(c.item).toStdString();
    EXPECT_EQ(KQTreeGetItemCategory(nullptr, table), 0);
}

// ------------------------------------------------------------------------------- navigation

TEST(TreeNavigation, AncestorOfKind)
{
    Connection c;
    KQTreeItem* t = AddObject(c.tree, c.tables, S("T"), KQ_IMG_TABLE, 1, {{"a", 9}});
    KQTreeItem* field = c.tree.GetChildItem(t);
    // The search begins with the item itself and then climbs, so a field asked for as a field
    // gives itself.
    EXPECT_EQ(KQTreeFindAncestorOfKind(&c.tree, field, KQ_OBJ_FIELD), field);
    EXPECT_EQ(KQTreeFindAncestorOfKind(&c.tree, field, KQ_OBJ_TABLE), t);
    EXPECT_EQ(KQTreeFindAncestorOfKind(&c.tree, field, KQ_OBJ_TABLES), c.tables);
    EXPECT_EQ(KQTreeFindAncestorOfKind(&c.tree, field, KQ_OBJ_DSN), c.dsn);
    EXPECT_EQ(KQTreeFindAncestorOfKind(&c.tree, field, KQ_OBJ_ROOT), c.root);
    // The groups of this connection hang directly below the data source, so no schema lies on the
    // way up and the search ends at the root with null.
    EXPECT_EQ(KQTreeFindAncestorOfKind(&c.tree, field, KQ_OBJ_SCHEMA), nullptr);
    EXPECT_EQ(KQTreeFindAncestorOfKind(&c.tree, field, KQ_OBJ_NONE), nullptr);
    EXPECT_EQ(KQTreeFindAncestorOfKind(&c.tree, nullptr, KQ_OBJ_TABLE), nullptr);
}

TEST(TreeNavigation, DescendantOfKindFollowsFirstChildrenOnly)
{
    Connection c;
    // V goes in first so that it is the group's first child and T is left off the path the search
    // takes.
    AddObject(c.tree, c.tables, S("V"), KQ_IMG_VIEW, 1, {});
    KQTreeItem* second = AddObject(c.tree, c.tables, S("T"), KQ_IMG_TABLE, 1, {});
    EXPECT_EQ(KQTreeFindDescendantOfKind(&c.tree, c.root, KQ_OBJ_DATASOURCES), c.sources);
    EXPECT_EQ(KQTreeFindDescendantOfKind(&c.tree, c.root, KQ_OBJ_DSN), c.dsn);
    // As with the upward search, the starting item counts as a match.
    EXPECT_EQ(KQTreeFindDescendantOfKind(&c.tree, c.dsn, KQ_OBJ_DSN), c.dsn);
    // The path runs root, data sources, data source, tables: each is the first child of the one
    // before.
    EXPECT_EQ(KQTreeFindDescendantOfKind(&c.tree, c.root, KQ_OBJ_TABLES), c.tables);
    // Views is the data source's second child, T the group's second child.
    EXPECT_EQ(KQTreeFindDescendantOfKind(&c.tree, c.dsn, KQ_OBJ_VIEWS), nullptr);
    EXPECT_EQ(KQTreeFindDescendantOfKind(&c.tree, c.tables, KQ_OBJ_TABLE), nullptr);
    // T does exist, so the null result above comes from its position and not from a failed insert.
    EXPECT_NE(second, nullptr);
}

TEST(TreeNavigation, DataSourceAndSchemaNames)
{
    Connection c;
    KQTreeItem* t = AddObject(c.tree, c.tables, S("T"), KQ_IMG_TABLE, 1, {{"a", 9}});
    KQTreeItem* field = c.tree.GetChildItem(t);
    // A second data source with a schema level.
    KQTreeItem* e = Add(c.tree, c.sources, S("E"), KQ_IMG_DSN);
    KQTreeItem* schema = Add(c.tree, e, S("public"), KQ_IMG_SCHEMA);
    KQTreeItem* group = Add(c.tree, schema, S("Views"), KQ_IMG_GROUP);
    // The view and its field are switched off, which must not change the names found above them.
    KQTreeItem* view = AddObject(c.tree, group, S("V"), KQ_IMG_VIEW_OFF, 1, {{"b", 8}});
    KQTreeItem* viewField = c.tree.GetChildItem(view);

    // Names come from the items on the way up: the field of V passes V, Views, public and E,
    // giving "E" and "public". Items above the data source level give two empty names, and a
    // connection without a schema level gives an empty schema.
    const struct
    {
        KQTreeItem* item;
        const char* dataSource;
        const char* schema;
    } cases[] = {
        // The connected data source's label is its name; the annotation stays.
        {c.dsn, "D  (S.B.O)", ""},  {c.tables, "D  (S.B.O)", ""},
        {field, "D  (S.B.O)", ""},  {e, "E", ""},
        {schema, "E", "public"},    {view, "E", "public"},
        {viewField, "E", "public"}, {c.sources, "", ""},
        {c.root, "", ""},
    };
    for (const auto& k : cases) {
        // The kind is worked out by the caller and passed along; the name functions go by this
        // argument, as the calls after the loop show.
        const std::int32_t kind = KQTreeGetItemKind(&c.tree, k.item);
        EXPECT_EQ(KQTreeGetDataSourceName(&c.tree, k.item, kind), S(k.dataSource))
            << c.tree.GetItemText(k.item).toStdString();
        EXPECT_EQ(KQTreeGetSchemaName(&c.tree, k.item, kind), S(k.schema))
            << c.tree.GetItemText(k.item).toStdString();
    }
    // The kind passed decides, and a kind outside 1-19 or no item gives nothing.
    EXPECT_EQ(KQTreeGetDataSourceName(&c.tree, field, KQ_OBJ_NONE), QString());
    // 20 is the first value past the accepted range.
    EXPECT_EQ(KQTreeGetDataSourceName(&c.tree, field, 20), QString());
    EXPECT_EQ(KQTreeGetDataSourceName(&c.tree, nullptr, KQ_OBJ_FIELD), QString());
    EXPECT_EQ(KQTreeGetSchemaName(nullptr, viewField, KQ_OBJ_FIELD_OFF), QString());
}

TEST(TreeNavigation, ChildByText)
{
    Connection c;
    // Inserted before "x", so a search that cut names at the parenthesis would meet this item
    // first and return it for "x".
    KQTreeItem* parenthesised = AddObject(c.tree, c.tables, S("x  (y)"), KQ_IMG_TABLE, 1, {});
    KQTreeItem* x = AddObject(c.tree, c.tables, S("x"), KQ_IMG_TABLE, 1, {});
    // A marker that shows whether a call wrote the name or left it alone.
    QString name = S("unchanged");

    // The label of a connected data source is found by the data source's name.
    EXPECT_EQ(KQTreeFindChildByText(&c.tree, c.sources, S("D"), &name), c.dsn);
    EXPECT_EQ(name, S("D  (S.B.O)"));
    // The whole label finds nothing, although the call above returned exactly this text as the
    // name. A label without a stored object name is compared by the part before the parenthesis,
    // here "D".
    EXPECT_EQ(KQTreeFindChildByText(&c.tree, c.sources, S("D  (S.B.O)")), nullptr);
    // The comparison is case-sensitive, for labels as well as for stored names.
    EXPECT_EQ(KQTreeFindChildByText(&c.tree, c.sources, S("d")), nullptr);
    // An object is found by its whole name.
    EXPECT_EQ(KQTreeFindChildByText(&c.tree, c.tables, S("x  (y)"), &name), parenthesised);
    EXPECT_EQ(name, S("x  (y)"));
    EXPECT_EQ(KQTreeFindChildByText(&c.tree, c.tables, S("x")), x);
    EXPECT_EQ(KQTreeFindChildByText(&c.tree, c.tables, S("X")), nullptr);

    // Put back because the successful searches overwrote it. Failed searches, with a missing
    // parent or tree among them, must leave it as it is.
    name = S("unchanged");
    EXPECT_EQ(KQTreeFindChildByText(&c.tree, c.views, S("x"), &name), nullptr);
    EXPECT_EQ(KQTreeFindChildByText(&c.tree, nullptr, S("x"), &name), nullptr);
    EXPECT_EQ(KQTreeFindChildByText(nullptr, c.tables, S("x"), &name), nullptr);
    EXPECT_EQ(name, S("unchanged"));
}

TEST(TreeNavigation, ChildrenAndImages)
{
    Connection c;
    KQTreeItem* t =
        AddObject(c.tree, c.tables, S("T"), KQ_IMG_TABLE, 1, {{"a", 9}, {"b", 10}, {"c", 8}});
    // Overwrites the state of each child whatever it was: on (9), on with ORDER BY (10) and off
    // (8) all end as 8.
    KQTreeSetChildrenImage(&c.tree, t, KQ_IMG_FIELD_OFF);
    EXPECT_EQ(Fields(c.tree, t), "a:8 b:8 c:8");
    // The selected image and the text colour change along with the image; otherwise a switched-off
    // field would look different once selected.
    EXPECT_EQ(c.tree.GetItemSelectedImage(c.tree.GetChildItem(t)), KQ_IMG_FIELD_OFF);
    EXPECT_EQ(c.tree.GetItemColor(c.tree.GetChildItem(t)), KQ_TREE_GREY);

    KQTreeRemoveChildren(&c.tree, t);
    EXPECT_FALSE(c.tree.ItemHasChildren(t));
    KQTreeRemoveChildren(&c.tree, t); // nothing to remove
    AddObject(c.tree, c.tables, S("U"), KQ_IMG_TABLE, 1, {{"a", 9}});
    const int before = c.tree.GetCount();
    // Takes the item first and the tree second, the reverse of KQTreeRemoveChildren.
    KQTreeDeleteChildItems(c.tables, &c.tree);
    EXPECT_FALSE(c.tree.ItemHasChildren(c.tables));
    // Three items go: T, U and U's field. T's own fields were removed earlier, and the group
    // itself stays.
    EXPECT_EQ(c.tree.GetCount(), before - 3);

    // 1 reports success, against the 0 returned when the item is missing.
    EXPECT_EQ(KQTreeSetItemData(&c.tree, c.views, 7), 1);
    EXPECT_EQ(KQTreeGetItemData(&c.tree, c.views), 7);
}

TEST(TreeNavigation, InsertItemKeepsNameAndSubtracts64)
{
    KQTreeModel tree;
    KQTreeItem* group = Add(tree, nullptr, S("Tables"), KQ_IMG_GROUP);
    // Image 4 and selected image 11 differ so that the dump shows if the two arguments were
    // swapped. Of the 65 passed as data, 1 is stored.
    KQTreeItem* b = KQTreeInsertItem(&tree, S("b[2]"), 65, 4, 11, group, kq::TVI_LAST);
    // Sorted insertion puts "A" in front of the "b[2]" already there.
    KQTreeItem* a = KQTreeInsertItem(&tree, S("A"), 64, 4, 4, group, kq::TVI_SORT);
    KQTreeItem* first = KQTreeInsertItem(&tree, S("z"), 64, 4, 4, group, kq::TVI_FIRST);
    // An existing item as the position means directly behind it. The data 64 + 9 is stored as 9.
    KQTreeItem* after = KQTreeInsertItem(&tree, S("y"), 64 + 9, 4, 4, group, a);
    // The order follows from the four positions: b[2] appended, A sorted in before it, z put
    // first, y behind A.
    EXPECT_EQ(Dump(tree, group), "z 4/4 0\nA 4/4 0\ny 4/4 9\nb[2] 4/11 1\n");
    EXPECT_EQ(tree.GetItemName(b), S("b[2]"));
    EXPECT_NE(first, nullptr);
    EXPECT_NE(after, nullptr);
    EXPECT_EQ(KQTreeInsertItem(nullptr, S("x"), 64, 4, 4, group, kq::TVI_LAST), nullptr);
}

// ------------------------------------------------------------------------------ descriptors

std::string FieldsOf(const KQTableInfo& t)
{
    // Writes each field as name(enabled,selectIndex,ordinal) with a space after it, so expected
    // texts end in a space.
    std::string out;
    for (const KQTableField& f : t.Fields())
        out += f.name.toStdString() + "(" + std::to_string(f.enabled) + "," +
               std::to_string(f.selectIndex) + "," + std::to_string(f.ordinal) + ") ";
    return out;
}

std::string OrderOf(const KQTableInfo& t)
{
    // Writes each ORDER BY entry as index:name, again with a trailing space.
    std::string out;
    for (int i = 0; i < t.m_orderBy.GetCount(); ++i)
        out += std::to_string(t.m_orderBy.GetIndex(i)) + ":" +
               t.m_orderBy.GetName(i).toStdString() + " ";
    return out;
}

TEST(TreeDescriptors, FromTreeItem)
{
    Connection c;
    KQTreeItem* t = AddObject(c.tree, c.tables, S("T"), KQ_IMG_TABLE, 2,
                              {{"A", 9}, {"B", 8}, {"C", 10}, {"D", 9}});
    KQTableInfo table;
    // The old field and the old ORDER BY entry must be gone afterwards: the call replaces the
    // lists and does not add to them.
    table.AddField({S("old"), 1, 0, 0});
    table.m_orderBy.Add(S("old"), 0);
    KQTableInfoFromTreeItem(KQ_OBJ_TABLE, &c.tree, t, &table);
    // The select index counts just the switched-on fields: A gets 0, B is off and keeps 0, C gets
    // 1 and D gets 2. The ordinal is the item's data, so B still has ordinal 2.
    EXPECT_EQ(FieldsOf(table), "A(1,0,1) B(0,0,2) C(1,1,3) D(1,2,4) ");
    // Image 10 means on and in the ORDER BY list, and the entry carries the field's select index,
    // 1 for C.
    EXPECT_EQ(OrderOf(table), "1:C ");
    EXPECT_EQ(table.m_sortMode, 2);
    EXPECT_EQ(table.GetKind(), KQ_OBJ_ROOT); // the kind is not changed

    // Two ORDER BY fields of one name are listed once.
    KQTreeItem* twice =
        AddObject(c.tree, c.tables, S("K"), KQ_IMG_TABLE_OFF, 1, {{"k", 10}, {"k", 10}, {"m", 10}});
    KQTableInfoFromTreeItem(KQ_OBJ_TABLE_OFF, &c.tree, twice, &table);
    // The second k is still a field of its own with select index 1, which is why m has 2 here and
    // in the ORDER BY list.
    EXPECT_EQ(FieldsOf(table), "k(1,0,1) k(1,1,2) m(1,2,3) ");
    EXPECT_EQ(OrderOf(table), "0:k 2:m ");
    EXPECT_EQ(table.m_sortMode, 1);

    // Kinds without fields, and an object without field items, leave the lists empty and the
    // sort mode as it was.
    table.m_sortMode = 5;
    KQTableInfoFromTreeItem(KQ_OBJ_PROCEDURE, &c.tree, t, &table);
    EXPECT_EQ(FieldsOf(table), "");
    EXPECT_EQ(OrderOf(table), "");
    // Fills the lists again, so that the following call for an object without fields has something
    // to clear.
    KQTableInfoFromTreeItem(KQ_OBJ_TABLE, &c.tree, t, &table);
    KQTreeItem* bare = AddObject(c.tree, c.tables, S("bare"), KQ_IMG_TABLE, 2, {});
    KQTableInfoFromTreeItem(KQ_OBJ_VIEW, &c.tree, bare, &table);
    EXPECT_EQ(FieldsOf(table), "");
    EXPECT_EQ(OrderOf(table), "");
    EXPECT_EQ(table.m_sortMode, 2);
}

TEST(TreeDescriptors, FromSelectionFindsTheObjectInTheGroupOfTheDescriptorsKind)
{
    Connection c;
    AddObject(c.tree, c.tables, S("T1"), KQ_IMG_TABLE, 1, {{"a", 9}});
    KQTreeItem* t2 = AddObject(c.tree, c.tables, S("T2"), KQ_IMG_TABLE, 2, {{"x", 10}, {"y", 8}});
    AddObject(c.tree, c.tables, S("bare"), KQ_IMG_TABLE, 1, {});
    KQTreeItem* v = AddObject(c.tree, c.views, S("V"), KQ_IMG_VIEW, 1, {{"v1", 9}});
    KQTreeItem* vt =
        AddObject(c.tree, c.virtualTables, S("VT"), KQ_IMG_VIRTUALTABLE, 0, {{"c1", 9}});

    const struct
    {
        const char* label;
        // Independent of the argument below: a table descriptor with the selection in the virtual
        // tables fails even though an object of the right name is there.
        std::int32_t ownKind; // the descriptor's kind, which chooses the group
        std::int32_t kind;    // the argument
        KQTreeItem* selected;
        const char* name;
        int result;
        // "keep" means the lists must be untouched, while an empty text means they were cleared.
        const char* fields;
    } cases[] = {
        {"table from a field", KQ_OBJ_TABLE, KQ_OBJ_TABLE, c.tree.GetChildItem(t2), "T2", 1,
         "x(1,0,1) y(0,0,2) "},
        {"switched-off table", KQ_OBJ_TABLE_OFF, KQ_OBJ_TABLE, t2, "T2", 1, "x(1,0,1) y(0,0,2) "},
        {"from the group", KQ_OBJ_TABLE, KQ_OBJ_TABLE, c.tables, "T2", 1, "x(1,0,1) y(0,0,2) "},
        {"virtual table", KQ_OBJ_VIRTUALTABLE, KQ_OBJ_VIRTUALTABLE, c.tree.GetChildItem(vt), "VT",
         1, ""},
        {"view: the selection is the group", KQ_OBJ_VIEW, KQ_OBJ_VIEW, c.views, "V", 1,
         "v1(1,0,1) "},
        {"view: the selection is no group", KQ_OBJ_VIEW, KQ_OBJ_VIEW, v, "V", 0, "keep"},
        {"table kind, virtual group", KQ_OBJ_TABLE, KQ_OBJ_TABLE, vt, "VT", 0, "keep"},
        {"missing object", KQ_OBJ_TABLE, KQ_OBJ_TABLE, t2, "T3", 0, "keep"},
        {"object without fields", KQ_OBJ_TABLE, KQ_OBJ_TABLE, t2, "bare", 0, ""},
        {"no selection", KQ_OBJ_TABLE, KQ_OBJ_TABLE, nullptr, "T2", 0, "keep"},
    };
    // A lookup that fails before reaching the object leaves the descriptor alone. Once the object
    // is found the lists are cleared first, so "bare" returns 0 with empty lists, while the
    // virtual table returns 1 with empty lists although it has a field c1.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.label);
        c.tree.SelectItem(k.selected);
        KQTableInfo table;
        // Must be set before the call, which uses it to choose the group to search.
        table.m_kind = k.ownKind;
        // Old content for each case, to tell cleared lists from untouched ones.
        table.AddField({S("kept"), 1, 0, 9});
        table.m_orderBy.Add(S("kept"), 0);
        EXPECT_EQ(KQTableInfoFromSelection(k.kind, &c.tree, S(k.name), &table), k.result);
        if (std::string(k.fields) == "keep") {
            EXPECT_EQ(FieldsOf(table), "kept(1,0,9) ");
            EXPECT_EQ(OrderOf(table), "0:kept ");
        } else {
            EXPECT_EQ(FieldsOf(table), k.fields);
        }
    }
    c.tree.SelectItem(t2);
    KQTableInfo table;
    table.m_kind = KQ_OBJ_TABLE;
    EXPECT_EQ(KQTableInfoFromSelection(KQ_OBJ_TABLE, &c.tree, S("T2"), &table), 1);
    // The loop compares just the fields on success, so the ORDER BY list and the sort mode are
    // checked here: x is the first selected field, and T2 was made with mode 2.
    EXPECT_EQ(OrderOf(table), "0:x ");
    EXPECT_EQ(table.m_sortMode, 2);
    EXPECT_EQ(KQTableInfoFromSelection(KQ_OBJ_TABLE, nullptr, S("T2"), &table), 0);
    EXPECT_EQ(KQTableInfoFromSelection(KQ_OBJ_TABLE, &c.tree, S("T2"), nullptr), 0);
}

TEST(TreeDescriptors, NamesWithBracketsStayWhole)
{
    Connection c;
    KQTreeItem* t = AddObject(c.tree, c.tables, S("a[1]"), KQ_IMG_TABLE, 1, {{"b[2]", 10}});
    // Selecting the field makes the lookup climb to the group and come down again by the bracketed
    // table name.
    c.tree.SelectItem(c.tree.GetChildItem(t));
    KQTableInfo table;
    table.m_kind = KQ_OBJ_TABLE;
    // The checks below read the filled descriptor, so the test stops here if the lookup fails.
    ASSERT_EQ(KQTableInfoFromSelection(KQ_OBJ_TABLE, &c.tree, S("a[1]"), &table), 1);
    EXPECT_EQ(FieldsOf(table), "b[2](1,0,1) ");
    EXPECT_EQ(OrderOf(table), "0:b[2] ");
    EXPECT_EQ(KQTreeGetDataSourceName(&c.tree, t, KQ_OBJ_TABLE), S("D  (S.B.O)"));
}

TEST(TreeDescriptors, FieldItemsFromADescriptor)
{
    KQTreeModel tree;
    KQTreeItem* t = Add(tree, nullptr, S("T"), KQ_IMG_TABLE, 1);
    KQTableInfo table;
    // The values are name, enabled, select index and ordinal. Ordinals start at 5 so that they
    // cannot be mistaken for positions in the list.
    table.AddField({S("a"), 1, 0, 5});
    table.AddField({S("b"), 1, 1, 6});
    table.AddField({S("c"), 0, 0, 7});
    table.AddField({S("d"), 0, 0, 8}); // in the ORDER BY list though switched off
    table.m_orderBy.Add(S("a"), 0);
    table.m_orderBy.Add(S("d"), 1);
    KQTreeInsertFieldItems(&tree, t, &table);
    // The ORDER BY list is looked at before the enabled flag: a and d get 10, d despite being off.
    // Of the others, b is on and gets 9, c is off and gets 8. The ordinal becomes the item data.
    EXPECT_EQ(Dump(tree, t), "a 10/10 5\nb 9/9 6\nc 8/8 7\nd 10/10 8\n");
    // A missing item or descriptor inserts nothing: the count stays at T and its four fields.
    KQTreeInsertFieldItems(&tree, nullptr, &table);
    KQTreeInsertFieldItems(&tree, t, nullptr);
    EXPECT_EQ(tree.GetCount(), 5);
}

TEST(TreeDescriptors, ApplySortModeResortsOnlyObjectsWithAnotherModeAndKeepsStates)
{
    Connection c;
    KQTreeItem* t1 =
        AddObject(c.tree, c.tables, S("T1"), KQ_IMG_TABLE, 1, {{"b", 9}, {"C", 10}, {"a", 8}});
    KQTreeItem* t2 =
        AddObject(c.tree, c.tables, S("T2"), KQ_IMG_TABLE_OFF, 2, {{"x", 8}, {"y", 9}});
    KQTreeItem* t2First = c.tree.GetChildItem(t2);
    KQTableInfo scratch;

    // T1 has mode 1 and is sorted again; T2 already has mode 2 and is skipped.
    KQTreeApplySortMode(&c.tree, c.tables, &scratch, 2);
    // Mode 2 sorts by name without regard to case, as C comes after b. Image and ordinal travel
    // with each field, so the original order can be rebuilt.
    EXPECT_EQ(Dump(c.tree, t1), "a 8/8 3\nb 9/9 1\nC 10/10 2\n");
    EXPECT_EQ(KQTreeGetSortMode(&c.tree, t1), 2);
    EXPECT_EQ(c.tree.GetChildItem(t2), t2First); // not touched

    // Both objects have mode 2 by now, so both are rebuilt. Mode 1 orders by the ordinals kept in
    // the item data: b 1, C 2, a 3.
    KQTreeApplySortMode(&c.tree, c.tables, &scratch, 1);
    EXPECT_EQ(Dump(c.tree, t1), "b 9/9 1\nC 10/10 2\na 8/8 3\n");
    EXPECT_EQ(Fields(c.tree, t2), "x:8 y:9");
    EXPECT_NE(c.tree.GetChildItem(t2), t2First); // re-created
    EXPECT_EQ(KQTreeGetSortMode(&c.tree, t2), 1);
}

// -------------------------------------------------------------------------------- list rows

KQColumnItem Column(const char* defaultValue)
{
    // Only the default value varies, because it decides how many cells the row gets.
    KQColumnItem column;
    column.m_columnName = S("amount");
    column.m_dataType = S("DECIMAL");
    column.m_length = S("12");
    column.m_precision = S("10");
    column.m_scale = S("2");
    column.m_allowNulls = S("Y");
    column.m_defaultValue = S(defaultValue);
    return column;
}

QStringList Cells(const KQGridData& list, int row)
{
    QStringList cells;
    // A row that does not exist gives an empty list, and a short row gives just the cells it has,
    // so missing cells are not hidden.
    const KQRow* r = list.store.GetRow(row);
    for (int i = 0; r && i < r->GetCellCount(); ++i)
        cells << r->GetCell(i);
    return cells;
}

TEST(TreeListRows, ColumnAndPrimaryKeyRowsInBothListForms)
{
    const KQColumnItem withDefault = Column("0.00");
    const KQColumnItem withoutDefault = Column("");
    KQGridData grid;
    // The result is the index of the new row; column and key rows share one count, as the key row
    // below gets 2.
    EXPECT_EQ(KQListAddColumnRow(&grid, &withDefault, KQ_MARK_DIFFERENT), 0);
    EXPECT_EQ(KQListAddColumnRow(&grid, &withoutDefault, 0), 1);
    EXPECT_EQ(Cells(grid, 0), (QStringList{S("amount"), S("DECIMAL"), S("12"), S("10"), S("2"),
                                           S("Y"), S("0.00")}));
    // Without a default the row has six cells; the grid shows the seventh empty.
    EXPECT_EQ(Cells(grid, 1),
              (QStringList{S("amount"), S("DECIMAL"), S("12"), S("10"), S("2"), S("Y")}));
    // The mark is kept as the row's data and does not appear among the cells.
    EXPECT_EQ(grid.store.GetRow(0)->GetData(), KQ_MARK_DIFFERENT);
    EXPECT_EQ(grid.store.GetRow(1)->GetNumber(), 1);

    KQPrimaryKeyItem key;
    key.m_keySeq = S("1");
    key.m_pkName = S("pk_t");
    key.m_columnName = S("id");
    // Set but not shown: a key row has three cells, the sequence, the key name and the column
    // name.
    key.m_tableName = S("t");
    EXPECT_EQ(KQListAddPrimaryKeyRow(&grid, &key, KQ_MARK_THIS_SIDE_ONLY), 2);
    EXPECT_EQ(Cells(grid, 2), (QStringList{S("1"), S("pk_t"), S("id")}));

    // The same calls on the other list type must give the same columns and marks.
    KQItemListModel list;
    EXPECT_EQ(KQListAddColumnRow(&list, &withoutDefault, KQ_MARK_DIFFERENT), 0);
    EXPECT_EQ(KQListAddPrimaryKeyRow(&list, &key, 0), 1);
    EXPECT_EQ(list.GetItemText(0, 3), S("10"));
    EXPECT_EQ(list.GetItemText(0, 4), S("2"));
    // The row has no seventh cell without a default, and reading it gives an empty text.
    EXPECT_EQ(list.GetItemText(0, 6), QString());
    EXPECT_EQ(list.GetItemData(0), KQ_MARK_DIFFERENT);
    EXPECT_EQ(list.GetItemText(1, 2), S("id"));

    // The cast picks the overload: a bare nullptr would fit both list types and not compile.
    EXPECT_EQ(KQListAddColumnRow(static_cast<KQGridData*>(nullptr), &withoutDefault, 0), -1);
    EXPECT_EQ(KQListAddColumnRow(&list, nullptr, 0), -1);
    EXPECT_EQ(KQListAddPrimaryKeyRow(static_cast<KQItemListModel*>(nullptr), &key, 0), -1);
    // The failed call with a missing column added no row.
    EXPECT_EQ(list.GetItemCount(), 2);
}

// -------------------------------------------------------------- images around a group refill

TEST(TreeSortModes, SaveThenRestoreBringsBackEachChildsImage)
{
    Connection c;
    KQTreeItem* t1 = AddObject(c.tree, c.tables, S("T1"), KQ_IMG_TABLE, 1, {});
    KQTreeItem* t2 = AddObject(c.tree, c.tables, S("T2"), KQ_IMG_TABLE_OFF, 1, {});
    // The old entry must disappear: saving starts from an empty map.
    KQTreeImageMap map{{S("stale"), 5}};
    KQSaveSortModes(&c.tree, c.tables, &map);
    // One entry for each child of the group, name to image: 4 for the switched-on table, 11 for
    // the switched-off one.
    EXPECT_EQ(map, (KQTreeImageMap{{S("T1"), 4}, {S("T2"), 11}}));

    // The group is filled again: new items, all on, one more and one gone.
    KQTreeDeleteChildItems(c.tables, &c.tree);
    // T2 comes back switched on, so the image found after restoring can only be the saved one. The
    // map still holds T1, which no longer has an item, and that entry must do no harm.
    t2 = AddObject(c.tree, c.tables, S("T2"), KQ_IMG_TABLE, 1, {});
    KQTreeItem* t3 = AddObject(c.tree, c.tables, S("T3"), KQ_IMG_TABLE, 1, {});
    // -1 is no image to restore, so T3 has to keep the one it was inserted with.
    map.insert(S("T3"), -1);
    map.insert(S(""), 11);
    KQRestoreSortModes(&c.tree, c.tables, map);
    EXPECT_EQ(c.tree.GetItemImage(t2), KQ_IMG_TABLE_OFF);
    // Restoring sets the selected image too, so the item looks switched off whether selected or
    // not.
    EXPECT_EQ(c.tree.GetItemSelectedImage(t2), KQ_IMG_TABLE_OFF);
    EXPECT_EQ(c.tree.GetItemImage(t3), KQ_IMG_TABLE);
    EXPECT_NE(t1, nullptr);

    // A data source label is found by its name, as KQTreeFindChildByText finds it.
    KQRestoreSortModes(&c.tree, c.sources, KQTreeImageMap{{S("D"), KQ_IMG_DSN_FLAGGED}});
    EXPECT_EQ(c.tree.GetItemImage(c.dsn), KQ_IMG_DSN_FLAGGED);
    // Without a group there is nothing to save, but the map is still emptied, so entries of an
    // earlier group cannot be restored by mistake.
    KQSaveSortModes(&c.tree, nullptr, &map);
    EXPECT_TRUE(map.isEmpty());
}

} // namespace
