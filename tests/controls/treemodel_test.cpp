// The tree model without any widget: inserting in every position, sorting, deleting subtrees,
// names, tips, colours, selection and expansion, under QAbstractItemModelTester.

#include "controls/treemodel.h"

#include "support/testenv.h"

#include <gtest/gtest.h>

#include <vector>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <memory>

namespace {

QString S(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// A null parent lists the top level, and a parent without children gives an empty list, so one
// helper can check the order at any depth.
QStringList ChildTexts(const KQTreeModel& model, KQTreeItem* parent)
{
    QStringList texts;
    for (KQTreeItem* c = model.GetChildItem(parent); c; c = model.GetNextSiblingItem(c))
        texts << model.GetItemText(c);
    return texts;
}

// A model under the tester, which checks every change as it happens.
struct TestedModel
{
    KQTreeModel model;
    // Declared after the model because members are built in declaration order: the tester needs a
    // finished model to attach to, and it is destroyed before the model. In Fatal mode a broken
    // model rule aborts the test run instead of only logging a warning.
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST(TreeModel, InsertsInEveryPositionUnderTheTester)
{
    TestedModel t;
    KQTreeModel& m = t.model;
    // The order grows step by step: Tables; Tables, Views; Workspace, Tables, Views; then Middle
    // goes right after the item passed as its position, giving Workspace, Tables, Middle, Views.
    KQTreeItem* tables = m.InsertItem(S("Tables"), 3, 3, 0);
    KQTreeItem* views = m.InsertItem(S("Views"), 3, 3, 0, nullptr, kq::TVI_LAST);
    KQTreeItem* first = m.InsertItem(S("Workspace"), 0, 0, 0, nullptr, kq::TVI_FIRST);
    m.InsertItem(S("Middle"), 3, 3, 0, nullptr, tables);
    EXPECT_EQ(ChildTexts(m, nullptr),
              (QStringList{S("Workspace"), S("Tables"), S("Middle"), S("Views")}));
    // The root item is whichever top-level item stands first now, not the one inserted first, so
    // the TVI_FIRST insert has taken that place from Tables.
    EXPECT_EQ(m.GetRootItem(), first);
    EXPECT_EQ(m.rowCount(), 4);

    // An insert-after item of another parent, or an unknown code, appends.
    KQTreeItem* orders = m.InsertItem(S("orders"), 4, 4, 7, tables);
    m.InsertItem(S("x"), 4, 4, 0, tables, views);
    m.InsertItem(S("y"), 4, 4, 0, tables, std::int32_t{12345});
    EXPECT_EQ(ChildTexts(m, tables), (QStringList{S("orders"), S("x"), S("y")}));
    EXPECT_EQ(m.GetParentItem(orders), tables);
    // A top-level item reports null as its parent, the same value that InsertItem and GetChildItem
    // take for the top level.
    EXPECT_EQ(m.GetParentItem(tables), nullptr);
    EXPECT_EQ(m.GetItemData(orders), 7);
    EXPECT_TRUE(m.ItemHasChildren(tables));
    EXPECT_FALSE(m.ItemHasChildren(views));
    // Four top-level items plus the three children of Tables.
    EXPECT_EQ(m.GetCount(), 7);

    // The model's indexes lead to the items and back.
    const QModelIndex index = m.IndexFromItem(orders);
    EXPECT_EQ(index.row(), 0);
    EXPECT_EQ(m.ItemFromIndex(index), orders);
    EXPECT_EQ(m.ItemFromIndex(index.parent()), tables);
    EXPECT_EQ(index.data().toString(), S("orders"));
    EXPECT_EQ(index.data(KQ_ROLE_IMAGE).toInt(), 4);
}

TEST(TreeModel, SortedInsertIsCaseInsensitiveAndKeepsEqualTextsInOrder)
{
    TestedModel t;
    KQTreeModel& m = t.model;
    KQTreeItem* folder = m.InsertItem(S("Tables"), 3, 3, 0);
    // The list holds pairs that differ only in case, so arrival order must decide between them:
    // "b" came before "B" and "A" before "a", and they stay that way round. "c1" and "C2" show
    // that case does not outweigh the next character, and "Ä" ends up behind all the plain
    // letters.
    const char* texts[] = {"b", "A", "c", "a", "B", "Ä", "C2", "c1"};
    for (const char* text : texts)
        m.SetItemData(m.InsertItem(S(text), 4, 4, 0, folder, kq::TVI_SORT), 1);
    EXPECT_EQ(ChildTexts(m, folder),
              (QStringList{S("A"), S("a"), S("b"), S("B"), S("c"), S("c1"), S("C2"), S("Ä")}));

    // Children out of order (an item put first by hand): a sorted insert still goes before
    // the first child that sorts after it.
    KQTreeItem* other = m.InsertItem(S("Views"), 3, 3, 0);
    // Traced: m; then z, m; "a" goes before z, giving a, z, m; "n" passes a and stops at z, the
    // first child that sorts after it, giving a, n, z, m. That "m" further down sorts before "n"
    // makes no difference.
    m.InsertItem(S("m"), other, kq::TVI_SORT);
    m.InsertItem(S("z"), other, kq::TVI_FIRST);
    m.InsertItem(S("a"), other, kq::TVI_SORT);
    m.InsertItem(S("n"), other, kq::TVI_SORT);
    EXPECT_EQ(ChildTexts(m, other), (QStringList{S("a"), S("n"), S("z"), S("m")}));
}

// "text:data" of the children, in order.
QStringList ChildEntries(const KQTreeModel& model, KQTreeItem* parent)
{
    // The data number tells equal texts apart: two children called "b" would look the same in a
    // list of texts, but "b:1" and "b:5" show which of them comes first.
    QStringList out;
    for (KQTreeItem* c = model.GetChildItem(parent); c; c = model.GetNextSiblingItem(c))
        out << QStringLiteral("%1:%2").arg(model.GetItemText(c)).arg(model.GetItemData(c));
    return out;
}

// Many items at once land where one insert after the other puts them, announced once per run
// of new rows that end up side by side.
TEST(TreeModel, InsertItemsPlacesLikeOneAtATime)
{
    constexpr std::int32_t L = kq::TVI_LAST, F = kq::TVI_FIRST, Srt = kq::TVI_SORT;
    struct New
    {
        const char* text;
        std::int32_t code;
    };
    struct Case
    {
        const char* label;
        std::vector<New> before; // inserted one at a time first
        std::vector<New> items;
        // This counts runs of neighbouring new rows in the final order, not items, so it depends
        // on where the older children end up between the new ones.
        int insertions; // rowsInserted signals of the batch
    };
    // Two of the counts traced: SortedAmongSorted starts as b, d and ends as a, b, B, c, d, e,
    // where the new rows form the runs a, then B and c, then e, so 3. SortedAmongUnsorted starts
    // as z, m and ends as a, n, z, m, zz, with the runs a and n, then zz, so 2.
    const Case cases[] = {
        {"EmptyParentSorted", {}, {{"b", Srt}, {"A", Srt}, {"a", Srt}, {"C", Srt}, {"b", Srt}}, 1},
        {"EmptyParentLast", {}, {{"z", L}, {"a", L}, {"m", L}}, 1},
        {"EmptyParentMixed", {}, {{"m", L}, {"a", Srt}, {"z", F}, {"b", Srt}, {"c", L}}, 1},
        {"SortedAmongSorted",
         {{"b", Srt}, {"d", Srt}},
         {{"c", Srt}, {"a", Srt}, {"e", Srt}, {"B", Srt}},
         3},
        {"AppendedAfterOld", {{"x", L}, {"a", L}}, {{"m", L}, {"b", L}}, 1},
        {"SortedAmongUnsorted", {{"m", L}, {"z", F}}, {{"a", Srt}, {"zz", Srt}, {"n", Srt}}, 2},
        {"FirstAndSorted", {{"k", Srt}}, {{"q", F}, {"a", Srt}, {"r", F}}, 1},
        {"Nothing", {{"k", Srt}}, {}, 0},
    };
    for (const Case& c : cases) {
        // This model is the reference, filled one item at a time; the model under the tester gets
        // the same items as a batch. Both start with one parent "p" and the same earlier children,
        // so entries and total counts can be compared directly.
        KQTreeModel one;
        KQTreeItem* oneParent = one.InsertItem(S("p"));
        TestedModel t;
        KQTreeItem* bulkParent = t.model.InsertItem(S("p"));
        for (const New& n : c.before) {
            one.InsertItem(S(n.text), 0, 0, 0, oneParent, n.code);
            t.model.InsertItem(S(n.text), 0, 0, 0, bulkParent, n.code);
        }
        std::vector<KQTreeNewItem> batch;
        // Batch items are numbered from 1 while the earlier children carry 0, so an entry shows
        // both whether a row is new and which batch item it came from.
        int data = 0;
        for (const New& n : c.items) {
            ++data;
            // The "!" makes the given name differ from anything that could be derived from the
            // text, so the name check below proves that the batch passes names through.
            one.InsertItem(S(n.text), 4, 5, data, oneParent, n.code, S(n.text) + S("!"));
            batch.push_back({S(n.text), 4, 5, data, n.code, S(n.text) + S("!")});
        }
        // Created after the earlier children are in, so that only the signals of the batch are
        // counted.
        QSignalSpy inserted(&t.model, &QAbstractItemModel::rowsInserted);
        const std::vector<KQTreeItem*> made = t.model.InsertItems(bulkParent, batch);
        EXPECT_EQ(ChildEntries(t.model, bulkParent), ChildEntries(one, oneParent)) << c.label;
        EXPECT_EQ(inserted.count(), c.insertions) << c.label;
        // Must stop the test on a mismatch, because the loop below uses the position in the result
        // to index the case's items.
        ASSERT_EQ(made.size(), c.items.size()) << c.label;
        // The items come back in batch order, not in row order. In EmptyParentSorted the children
        // end as A, a, b, b, C, so the first batch item "b" stands in row 2 but is still the first
        // one returned, with data 1.
        for (std::size_t i = 0; i < made.size(); ++i) {
            EXPECT_EQ(t.model.GetItemData(made[i]), static_cast<std::int64_t>(i + 1)) << c.label;
            EXPECT_EQ(t.model.GetItemSelectedImage(made[i]), 5) << c.label;
            EXPECT_EQ(t.model.GetItemName(made[i]), S(c.items[i].text) + S("!")) << c.label;
            EXPECT_EQ(t.model.GetParentItem(made[i]), bulkParent) << c.label;
        }
        EXPECT_EQ(t.model.GetCount(), one.GetCount()) << c.label;

        // Later inserts still find the same places.
        for (const char* later : {"b", "zz", "0"}) {
            one.InsertItem(S(later), oneParent, kq::TVI_SORT);
            t.model.InsertItem(S(later), bulkParent, kq::TVI_SORT);
        }
        EXPECT_EQ(ChildEntries(t.model, bulkParent), ChildEntries(one, oneParent)) << c.label;
    }
}

TEST(TreeModel, DeletesSubtreesAndTextsChangeUnderTheTester)
{
    TestedModel t;
    KQTreeModel& m = t.model;
    KQTreeItem* source = m.InsertItem(S("left"), 2, 2, 0);
    KQTreeItem* tables = m.InsertItem(S("Tables"), 3, 3, 0, source);
    for (int i = 0; i < 5; ++i) {
        KQTreeItem* table = m.InsertItem(S("t") + QString::number(i), 4, 4, 0, tables);
        for (int f = 0; f < 3; ++f)
            m.InsertItem(S("f") + QString::number(f), 9, 9, f + 1, table);
    }
    KQTreeItem* views = m.InsertItem(S("Views"), 3, 3, 0, source);
    // The source, the Tables group, five tables with three fields each, and Views: 23 items.
    EXPECT_EQ(m.GetCount(), 1 + 1 + 5 * 4 + 1);

    KQTreeItem* t2 = tables->Child(2);
    // The return value is 1 for success, not the number of items removed; the table and its three
    // fields make four.
    EXPECT_EQ(m.DeleteItem(t2), 1);
    EXPECT_EQ(m.GetCount(), 23 - 4);
    EXPECT_EQ(ChildTexts(m, tables), (QStringList{S("t0"), S("t1"), S("t3"), S("t4")}));
    // The child at position 2 is now t3, which stood in row 3 before. Its row number must have
    // moved up with it, or indexes built from it would point to the wrong row.
    EXPECT_EQ(tables->Child(2)->Row(), 2);
    EXPECT_EQ(m.DeleteItem(nullptr), 0);

    m.SetItemText(views, S("Views [3]"));
    EXPECT_EQ(m.IndexFromItem(views).data().toString(), S("Views [3]"));
    // Removes the group with its four remaining tables and their twelve fields, 17 of the 19
    // items, leaving the source and Views.
    m.DeleteItem(tables);
    EXPECT_EQ(m.GetCount(), 2);
    EXPECT_EQ(m.GetChildItem(source), views);
    m.DeleteAllItems();
    EXPECT_EQ(m.GetCount(), 0);
    EXPECT_EQ(m.GetRootItem(), nullptr);
    EXPECT_EQ(m.rowCount(), 0);
}

TEST(TreeModel, ItemNames)
{
    KQTreeModel m;
    struct Case
    {
        const char* label;
        QString text;
        QString name; // null: inserted without a name
        QString expected;
    };
    const QString longText(300, QLatin1Char('n'));
    // Without a given name, the name is the text up to the first bracket, less the blanks before
    // it: "Orders  [dbo]" gives "Orders", and "[x]" gives an empty name. Text without a bracket is
    // taken as it is, even with a blank at its end. A name that contains a bracket itself, such as
    // "a[1]", therefore has to be given, or it would be cut to "a".
    const Case cases[] = {
        {"annotation cut", S("Orders  [dbo]"), QString(), S("Orders")},
        {"no bracket: unchanged", S("a b "), QString(), S("a b ")},
        {"long text whole", longText, QString(), longText},
        {"given name kept", S("a[1]"), S("a[1]"), S("a[1]")},
        {"given name beside an annotation", S("a[1]  [dbo]"), S("a[1]"), S("a[1]")},
        {"bracket first", S("[x]"), QString(), S("")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        KQTreeItem* item = m.InsertItem(c.text, 4, 4, 0, nullptr, kq::TVI_LAST, c.name);
        EXPECT_EQ(m.GetItemName(item), c.expected);
        EXPECT_EQ(m.GetItemText(item), c.text);
    }
    // A null item is allowed in these getters: it has an empty name and the image -1.
    EXPECT_EQ(m.GetItemName(nullptr), S(""));
    EXPECT_EQ(m.GetItemImage(nullptr), -1);

    // A text set without a name drops the given one; with a name it sets both.
    KQTreeItem* source = m.InsertItem(S("DSN"), 2, 2, 0, nullptr, kq::TVI_LAST, S("DSN"));
    // Here the name cut from the new text happens to equal the one given before. The last step
    // tells the two apart: the same text "a[1]  [dbo]" first has the given name "a[1]" and then,
    // set again without one, the derived name "a".
    m.SetItemText(source, S("DSN  [server, db]"));
    EXPECT_EQ(m.GetItemName(source), S("DSN"));
    m.SetItemText(source, S("a[1]  [dbo]"), S("a[1]"));
    EXPECT_EQ(m.GetItemName(source), S("a[1]"));
    m.SetItemText(source, S("a[1]  [dbo]"));
    EXPECT_EQ(m.GetItemName(source), S("a"));
}

TEST(TreeModel, TipsBoldAndColours)
{
    KQTreeModel m;
    KQTreeItem* table = m.InsertItem(S("orders"), 4, 4, 0);
    KQTreeItem* field = m.InsertItem(S("id"), 9, 9, 1, table);
    m.SetItemTip(table, QString(100, QLatin1Char('t')));
    m.SetItemTip(field, S("field tip"));
    // The stored tip keeps its full 100 characters; only the text handed to a view under
    // Qt::ToolTipRole is cut to 80.
    EXPECT_EQ(m.GetItemTip(table).size(), 100);
    EXPECT_EQ(m.IndexFromItem(table).data(Qt::ToolTipRole).toString().size(), 80);
    // An item without a tip answers with an invalid value rather than an empty string.
    EXPECT_FALSE(
        m.IndexFromItem(m.InsertItem(S("no tip"), 4, 4, 0)).data(Qt::ToolTipRole).isValid());

    // Deleting takes the tips of the subtree with it; a new item has none.
    m.DeleteItem(table);
    // A new item can be given the memory address of a deleted one. If tips or styles were kept by
    // address and not cleared on deletion, they would turn up again on one of these items.
    for (int i = 0; i < 20; ++i) {
        KQTreeItem* fresh = m.InsertItem(S("new"), 4, 4, 0);
        EXPECT_EQ(m.GetItemTip(fresh), S(""));
        EXPECT_EQ(m.IsItemBold(fresh), 0);
        EXPECT_FALSE(m.HasItemStyle(fresh));
    }

    KQTreeItem* bold = m.InsertItem(S("bold"), 2, 2, 0);
    m.SetItemBold(bold, true);
    EXPECT_EQ(m.IsItemBold(bold), 1);
    EXPECT_TRUE(m.IndexFromItem(bold).data(KQ_ROLE_TREE_BOLD).toBool());
    m.SetItemBold(bold, false);
    EXPECT_EQ(m.IsItemBold(bold), 0);

    // SetItemImage stores grey or black; SetItemColor stores what it is given.
    KQTreeItem* off = m.InsertItem(S("off"), 4, 4, 0);
    KQTreeItem* offField = m.InsertItem(S("f"), 9, 9, 0, off);
    EXPECT_FALSE(m.IndexFromItem(off).data(KQ_ROLE_TREE_COLOR).isValid());
    // The parent is switched first because the field's colour depends on its parent's picture:
    // image 9 is grey under 11 but black under 4. In the other order the field would be coloured
    // by the old parent picture.
    m.SetItemImage(off, 11, 11);
    m.SetItemImage(offField, 9, 9);
    EXPECT_EQ(m.GetItemColor(off), KQ_TREE_GREY);
    EXPECT_EQ(m.GetItemColor(offField), KQ_TREE_GREY);
    EXPECT_EQ(m.GetItemSelectedImage(off), 11);
    m.SetItemImage(off, 4, 4);
    EXPECT_EQ(m.GetItemColor(off), KQ_TREE_BLACK);
    m.SetItemColor(bold, 0xFF0000);
    EXPECT_EQ(m.IndexFromItem(bold).data(KQ_ROLE_TREE_COLOR).toUInt(), 0xFF0000u);
    m.SetItemImage(bold, 2, 2); // disconnecting a data source turns it black again
    EXPECT_EQ(m.GetItemColor(bold), KQ_TREE_BLACK);
}

// A whole row of children switched at once stores what SetItemImage would for each child, and
// the views hear of it once for the row and once for an open child's own children (whose grey
// rule looks at the new picture).
TEST(TreeModel, SetChildrenImageSwitchesARowAtOnce)
{
    struct Case
    {
        int parentImage;
        int image;
        std::uint32_t colour;
    };
    // Image 9 appears under two parents, grey under 11 and black under 4, which shows that the
    // colour comes from the pair of pictures and not from the child's image alone.
    const Case cases[] = {
        {3, 11, KQ_TREE_GREY},  {3, 4, KQ_TREE_BLACK},  {11, 9, KQ_TREE_GREY},
        {12, 10, KQ_TREE_GREY}, {4, 8, KQ_TREE_GREY},   {4, 9, KQ_TREE_BLACK},
        {16, 7, KQ_TREE_GREY},  {16, 6, KQ_TREE_BLACK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.parentImage << " " << c.image);
        KQTreeModel m;
        KQTreeItem* group = m.InsertItem(S("Tables"), c.parentImage, c.parentImage, 0);
        std::vector<KQTreeItem*> children;
        for (int i = 0; i < 5; ++i)
            children.push_back(m.InsertItem(S("t") + QString::number(i), 4, 4, 1, group));
        // Two children have a field of their own but only the first is expanded, so a correct
        // switch sends two signals; a third would mean that the closed child's field was announced
        // as well.
        m.InsertItem(S("f"), 9, 9, 1, children[0]);
        m.InsertItem(S("g"), 9, 9, 2, children[1]);
        m.Expand(children[0], kq::TVE_EXPAND);
        QSignalSpy repaints(&m, &QAbstractItemModel::dataChanged);
        m.SetChildrenImage(group, c.image, c.image);
        for (KQTreeItem* child : children) {
            EXPECT_EQ(m.GetItemImage(child), c.image);
            EXPECT_EQ(m.GetItemSelectedImage(child), c.image);
            EXPECT_EQ(m.GetItemColor(child), c.colour);
        }
        // Has to hold before the signals are indexed below. The first one must span the row from
        // its first to its last child, and the second must start at the field of the open child.
        ASSERT_EQ(repaints.count(), 2);
        EXPECT_EQ(repaints[0][0].value<QModelIndex>(), m.IndexFromItem(children.front()));
        EXPECT_EQ(repaints[0][1].value<QModelIndex>(), m.IndexFromItem(children.back()));
        EXPECT_EQ(repaints[1][0].value<QModelIndex>(),
                  m.IndexFromItem(m.GetChildItem(children[0])));
    }
    KQTreeModel empty;
    // A null parent stands for the top level, which has no items in this model.
    empty.SetChildrenImage(nullptr, 4, 4); // nothing to switch
    EXPECT_EQ(empty.GetCount(), 0);
}

// A tree item answers nothing under the list roles: a view or delegate written for the lists
// (cell kind, width hint) must not read a tree's selected image or bold flag as its own.
TEST(TreeModel, TreeRolesAreNotListRoles)
{
    const int listRoles[] = {KQ_ROLE_MARK,        KQ_ROLE_CHECK,     KQ_ROLE_VALUE,
                             KQ_ROLE_ORIGINAL_VALUE, KQ_ROLE_ROW_NUMBER, KQ_ROLE_ROW_STATE,
                             KQ_ROLE_CELL_KIND,   KQ_ROLE_WIDTH_HINT};
    KQTreeModel m;
    KQTreeItem* item = m.InsertItem(S("orders"), 4, 5, 0);
    m.SetItemBold(item, true);
    m.SetItemColor(item, 0x0000FF);
    const QModelIndex index = m.IndexFromItem(item);
    // These are hard checks because they give the loop its meaning: only when the item does answer
    // under the tree roles does silence under the list roles show that the two sets are separate.
    ASSERT_EQ(index.data(KQ_ROLE_TREE_SELECTED_IMAGE).toInt(), 5);
    ASSERT_TRUE(index.data(KQ_ROLE_TREE_BOLD).toBool());
    ASSERT_EQ(index.data(KQ_ROLE_TREE_COLOR).toUInt(), 0x0000FFu);
    for (const int role : listRoles) {
        // Printed relative to Qt::UserRole, so a failure shows the role's small offset instead of
        // a large number.
        EXPECT_FALSE(index.data(role).isValid()) << "list role " << role - Qt::UserRole;
        for (const int treeRole :
             {KQ_ROLE_TREE_SELECTED_IMAGE, KQ_ROLE_TREE_BOLD, KQ_ROLE_TREE_COLOR})
            EXPECT_NE(role, treeRole);
    }
}

TEST(TreeModel, SelectionAndExpansionWithoutAView)
{
    TestedModel t;
    KQTreeModel& m = t.model;
    QSignalSpy selections(&m, &KQTreeModel::selectedItemChanged);
    QSignalSpy expansions(&m, &KQTreeModel::itemExpandedChanged);
    KQTreeItem* a = m.InsertItem(S("a"), 3, 3, 0);
    KQTreeItem* a1 = m.InsertItem(S("a1"), 4, 4, 0, a);
    KQTreeItem* a2 = m.InsertItem(S("a2"), 4, 4, 0, a);
    KQTreeItem* b = m.InsertItem(S("b"), 3, 3, 0);

    m.SelectItem(a1);
    // Selecting the item that is already selected sends no second signal.
    m.SelectItem(a1);
    ASSERT_EQ(selections.count(), 1);
    EXPECT_EQ(selections[0][0].value<KQTreeItem*>(), nullptr);
    EXPECT_EQ(selections[0][1].value<KQTreeItem*>(), a1);
    EXPECT_EQ(m.GetSelectedItem(), a1);

    EXPECT_EQ(m.Expand(a, kq::TVE_EXPAND), 1);
    // The result says that the request was valid, not that something changed: expanding an open
    // item and collapsing a closed one also return 1. Only a null item or an unknown code returns
    // 0.
    EXPECT_EQ(m.Expand(a, kq::TVE_EXPAND), 1);
    EXPECT_TRUE(m.IsItemExpanded(a));
    EXPECT_EQ(m.Expand(a, kq::TVE_TOGGLE), 1);
    EXPECT_FALSE(m.IsItemExpanded(a));
    EXPECT_EQ(m.Expand(a, kq::TVE_COLLAPSE), 1);
    EXPECT_EQ(m.Expand(nullptr, kq::TVE_EXPAND), 0);
    EXPECT_EQ(m.Expand(a, 7), 0);
    // Only the first expand and the toggle changed the state; the four other calls sent nothing.
    EXPECT_EQ(expansions.count(), 2);

    // Deleting the selected item moves the selection: next sibling, else parent, else the
    // previous sibling at the top level; the old item is gone, so "old" is null.
    selections.clear();
    m.DeleteItem(a1);
    EXPECT_EQ(m.GetSelectedItem(), a2);
    m.DeleteItem(a2);
    EXPECT_EQ(m.GetSelectedItem(), a);
    m.SelectItem(b);
    m.DeleteItem(b);
    EXPECT_EQ(m.GetSelectedItem(), a);
    // The four changes are a1 to a2, a2 to its parent a, the explicit selection of b, and b back
    // to a.
    ASSERT_EQ(selections.count(), 4);
    EXPECT_EQ(selections[0][0].value<KQTreeItem*>(), nullptr);
    EXPECT_EQ(selections[0][1].value<KQTreeItem*>(), a2);
    // Deleting an item that does not hold the selection leaves it alone.
    KQTreeItem* c = m.InsertItem(S("c"), 3, 3, 0);
    m.DeleteItem(c);
    EXPECT_EQ(selections.count(), 4);
    // The selection was still on a, so clearing the tree sends one more change, to null.
    m.DeleteAllItems();
    EXPECT_EQ(m.GetSelectedItem(), nullptr);
    EXPECT_EQ(selections.count(), 5);
}

TEST(TreeModel, UpdateItemColorsSelectsAnExpandedItemOnce)
{
    KQTreeModel m;
    KQTreeItem* table = m.InsertItem(S("orders"), 11, 11, 0);
    for (int i = 0; i < 50; ++i)
        m.InsertItem(S("f") + QString::number(i), 9, 9, i + 1, table);
    QSignalSpy selections(&m, &KQTreeModel::selectedItemChanged);
    QSignalSpy repaints(&m, &QAbstractItemModel::dataChanged);
    m.UpdateItemColors(table);
    EXPECT_EQ(selections.count(), 0); // collapsed: selection unchanged
    EXPECT_GE(repaints.count(), 2);   // the item and its children
    m.Expand(table, kq::TVE_EXPAND);
    // An item that is expanded but not selected becomes the selected one. The repeat below finds
    // it selected already and sends nothing.
    m.UpdateItemColors(table);
    EXPECT_EQ(selections.count(), 1);
    EXPECT_EQ(m.GetSelectedItem(), table);
    m.UpdateItemColors(table);
    EXPECT_EQ(selections.count(), 1);
}

} // namespace
