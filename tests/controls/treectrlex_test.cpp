// The navigator's tree widget: the view and the model in step both ways, text colours, bold
// items, pictures, and the tree's picture on a navigator-like set of items.

#include "controls/colorref.h"
#include "controls/treectrlex.h"

#include "pixels.h"
#include "support/screenshot.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Same role as in the other control tests: item texts are read as UTF-8.
QString S(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Sixteen small pictures, each a square of its own colour.
KQImageList MakeImages()
{
    KQImageList images(QSize(16, 16));
    // The indexes run from 0 to 16, and the hue steps by 47 degrees: image 2 gets 94, and image 8
    // gets 376 - 360 = 16. The distinct colours let a test recognise an item's picture by one
    // pixel.
    for (int i = 0; i < 17; ++i) {
        QPixmap p(16, 16);
        p.fill(QColor::fromHsv((i * 47) % 360, 160, 200));
        QPainter painter(&p);
        painter.setPen(Qt::black);
        painter.drawRect(0, 0, 15, 15);
        painter.end();
        images.Add(QIcon(p));
    }
    return images;
}

// A workspace as the navigator shows it: a connected data source (blue, bold) with a schema,
// tables, one switched off (grey with its grey fields), views and a data source not connected.
struct Navigator
{
    // The tree owns the items. The pointers below only refer to them and must not be used once
    // their item has been deleted.
    std::unique_ptr<CTreeCtrlEx> tree = std::make_unique<CTreeCtrlEx>();
    KQTreeItem* root = nullptr;
    KQTreeItem* sources = nullptr;
    KQTreeItem* left = nullptr;
    KQTreeItem* tables = nullptr;
    KQTreeItem* orders = nullptr;
    KQTreeItem* archive = nullptr;
    KQTreeItem* archiveId = nullptr;
    KQTreeItem* right = nullptr;

    Navigator()
    {
        CTreeCtrlEx& t = *tree;
        t.SetImageList(MakeImages());
        root = t.InsertItem(S("Workspace 'demo'"), 0, 0, 0);
        sources = t.InsertItem(S("Data Sources"), 1, 1, 0, root);
        left = t.InsertItem(S("KQ_PostgreSQL_Left  [127.0.0.1, kqleft]"), 2, 2, 0, sources,
                            kq::TVI_LAST, S("KQ_PostgreSQL_Left"));
        // The low byte of a colour is red, so 0xFF0000 is blue.
        t.SetItemColor(left, 0xFF0000);
        t.SetItemBold(left, true);
        t.SetItemTip(left, S("PostgreSQL 15 on 127.0.0.1"));
        KQTreeItem* schema = t.InsertItem(S("public"), 14, 14, 0, left);
        tables = t.InsertItem(S("Tables"), 3, 3, 0, schema);
        const char* names[] = {"orders", "customers", "archive_2019", "products"};
        for (const char* n : names) {
            // Tables are inserted sorted by name, so they end up as archive_2019, customers,
            // orders, products whatever the order of the array. Their fields keep the order of
            // insertion.
            KQTreeItem* table = t.InsertItem(S(n), 4, 4, 1, tables, kq::TVI_SORT, S(n));
            for (const char* f : {"id", "name", "created"})
                t.InsertItem(S(f), 9, 9, 1, table, kq::TVI_LAST, S(f));
        }
        // In sorted order orders is the third table and archive_2019 the first, which is what
        // these steps count on. A new name in the array could shift them.
        orders = t.GetNextSiblingItem(t.GetNextSiblingItem(t.GetChildItem(tables)));
        archive = t.GetChildItem(tables);
        archiveId = t.GetChildItem(archive);
        // Image 11 marks the table as switched off, and its fields turn grey with it although they
        // keep image 9.
        t.SetItemImage(archive, 11, 11);
        t.UpdateItemColors(archive);
        // This folder is left closed on purpose: the EnsureVisible test needs an item that is
        // hidden at first.
        KQTreeItem* views = t.InsertItem(S("Views"), 3, 3, 0, schema);
        t.InsertItem(S("open_orders"), 5, 5, 1, views);
        right = t.InsertItem(S("KQ_MariaDB_Right"), 2, 2, 0, sources);
        t.Expand(root, kq::TVE_EXPAND);
        t.Expand(sources, kq::TVE_EXPAND);
        t.Expand(left, kq::TVE_EXPAND);
        t.Expand(schema, kq::TVE_EXPAND);
        t.Expand(tables, kq::TVE_EXPAND);
        // The archive table is the only one opened, so its fields have rows on screen that can be
        // checked for their colour.
        t.Expand(archive, kq::TVE_EXPAND);
        // The size leaves room for the fourteen open rows and a free strip below them, which the
        // hit test uses.
        t.resize(320, 420);
        t.show();
        // A constructor cannot use ASSERT, which returns from the function, so a failure here is
        // reported and the test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&t));
    }
};

// Gives the item's row in viewport coordinates, which fit both clicks sent to the viewport and
// pictures grabbed from it. An item under a closed folder has no row, and its rectangle is empty.
QRect ItemRect(CTreeCtrlEx& tree, KQTreeItem* item)
{
    return tree.visualRect(tree.GetTreeModel()->IndexFromItem(item));
}

TEST(TreeCtrlEx, ModelAndViewStayInStepBothWays)
{
    Navigator n;
    CTreeCtrlEx& t = *n.tree;
    // The tester follows every change of the model and aborts the run at the first inconsistency,
    // so the steps below also check the model's signals.
    QAbstractItemModelTester tester(t.GetTreeModel(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The spy starts after the fixture is built, so notices from filling the tree are not counted.
    // Argument 0 is the item selected before, argument 1 the new one.
    QSignalSpy spy(&t, &CTreeCtrlEx::selectedItemChanged);
    KQTreeModel* m = t.GetTreeModel();

    // The model's folders are the view's.
    EXPECT_TRUE(t.isExpanded(m->IndexFromItem(n.tables)));
    EXPECT_FALSE(t.isExpanded(m->IndexFromItem(n.orders)));

    // The program selects: the view shows it, one notice.
    t.SelectItem(n.orders);
    EXPECT_EQ(t.currentIndex(), m->IndexFromItem(n.orders));
    EXPECT_TRUE(t.selectionModel()->isSelected(m->IndexFromItem(n.orders)));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][1].value<KQTreeItem*>(), n.orders);

    // The user clicks: the model has it, one notice.
    QTest::mouseClick(t.viewport(), Qt::LeftButton, {}, ItemRect(t, n.tables).center());
    EXPECT_EQ(m->GetSelectedItem(), n.tables);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy[1][0].value<KQTreeItem*>(), n.orders);
    EXPECT_EQ(spy[1][1].value<KQTreeItem*>(), n.tables);

    // Keys move the model's selection too.
    QTest::keyClick(t.viewport(), Qt::Key_Down);
    EXPECT_EQ(m->GetSelectedItem(), n.archive);
    EXPECT_EQ(spy.count(), 3);

    // Expanding in the model opens the view's folder, and the other way round.
    t.Expand(n.orders, kq::TVE_EXPAND);
    EXPECT_TRUE(t.isExpanded(m->IndexFromItem(n.orders)));
    // The folder is closed through the view this time, and the model has to learn of it.
    t.collapse(m->IndexFromItem(n.orders));
    EXPECT_FALSE(m->IsItemExpanded(n.orders));
    // The key acts on the current item, and that was still the archive table.
    t.SelectItem(n.orders);
    QTest::keyClick(t.viewport(), Qt::Key_Right); // the view expands it
    EXPECT_TRUE(m->IsItemExpanded(n.orders));
    // The selection just made sent a notice of its own; clearing lets the next check count from
    // zero.
    spy.clear();

    // Deleting the selected item: the model moves the selection, the view follows, one notice.
    KQTreeItem* next = t.GetNextSiblingItem(n.orders);
    t.DeleteItem(n.orders);
    EXPECT_EQ(m->GetSelectedItem(), next);
    EXPECT_EQ(t.currentIndex(), m->IndexFromItem(next));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][1].value<KQTreeItem*>(), next);

    // Deleting an unselected item leaves the selection where it is.
    t.DeleteItem(n.right);
    EXPECT_EQ(m->GetSelectedItem(), next);
    EXPECT_EQ(spy.count(), 1);

    // Emptying the tree takes the selection away, which counts as one more notice and leaves the
    // view without a current item.
    t.DeleteAllItems();
    EXPECT_FALSE(t.currentIndex().isValid());
    EXPECT_EQ(spy.count(), 2);
}

TEST(TreeCtrlEx, AModelFilledWithoutAViewShowsItsFoldersAndSelection)
{
    // The model is declared before the tree, so it is destroyed after it. The view never has to
    // deal with a model that is already gone.
    KQTreeModel model;
    KQTreeItem* a = model.InsertItem(S("Tables"), 3, 3, 0);
    KQTreeItem* t1 = model.InsertItem(S("t1"), 4, 4, 0, a);
    model.InsertItem(S("id"), 9, 9, 0, t1);
    model.Expand(a, kq::TVE_EXPAND);
    model.SelectItem(t1);

    CTreeCtrlEx tree;
    // The folders were opened and the item selected before any view existed, so no signal can tell
    // the tree about them. It has to read this state from the model when it is attached.
    tree.SetTreeModel(&model);
    tree.show();
    EXPECT_TRUE(tree.isExpanded(model.IndexFromItem(a)));
    // t1 has a child but was not opened in the model, so it must stay closed in the view.
    EXPECT_FALSE(tree.isExpanded(model.IndexFromItem(t1)));
    EXPECT_EQ(tree.currentIndex(), model.IndexFromItem(t1));
    EXPECT_EQ(tree.GetSelectedItem(), t1);

    // Without the model the tree goes back to its own.
    tree.SetTreeModel(nullptr);
    EXPECT_EQ(tree.GetCount(), 0);
    EXPECT_EQ(tree.model(), tree.GetTreeModel());
}

TEST(TreeCtrlEx, EnsureVisibleAndHitTest)
{
    Navigator n;
    CTreeCtrlEx& t = *n.tree;
    KQTreeItem* views = t.GetNextSiblingItem(n.tables);
    KQTreeItem* view = t.GetChildItem(views);
    EXPECT_FALSE(t.IsItemExpanded(views));
    // The view lies under a closed folder. Making it visible opens that folder in the model and in
    // the view alike.
    EXPECT_EQ(t.EnsureVisible(view), 1);
    EXPECT_TRUE(t.IsItemExpanded(views));
    EXPECT_TRUE(t.isExpanded(t.GetTreeModel()->IndexFromItem(views)));
    EXPECT_EQ(t.HitTest(ItemRect(t, view).center()), view);
    // Two pixels above the lower edge lies below the last row, so no item is hit.
    EXPECT_EQ(t.HitTest(QPoint(5, t.viewport()->height() - 2)), nullptr);
    // A null item is accepted and answered with 0.
    EXPECT_EQ(t.EnsureVisible(nullptr), 0);
}

TEST(TreeCtrlEx, TextColourTable)
{
    // Unusual colours stand in for text and highlighted text, so a result that came from the
    // palette cannot be mistaken for a fixed black or white.
    QPalette palette;
    palette.setColor(QPalette::Text, QColor(1, 2, 3));
    palette.setColor(QPalette::HighlightedText, QColor(250, 251, 252));
    const QColor grey(160, 160, 160), text(1, 2, 3), highlight(250, 251, 252), blue(0, 0, 255);
    struct Case
    {
        const char* label;
        // A parent image of -1 means there is no parent.
        int image, parentImage;
        std::uint32_t colour;
        bool hasStyle, selected;
        QColor expected;
    };
    // The cases fix which rule wins. Selection comes before all else, even grey. Next come the
    // switched-off pictures, and a field with image 9 takes grey from its parent's image 11 or 12
    // though black is stored. A stored colour counts only with a style and only for some images:
    // 0xFF0000 gives blue on image 2 but plain text on a table with image 4, which does accept the
    // child table colour.
    const Case cases[] = {
        {"table off", 11, 3, KQ_TREE_GREY, true, false, grey},
        {"field of a table off", 9, 11, KQ_TREE_BLACK, true, false, grey},
        {"field of a view off", 9, 12, KQ_TREE_BLACK, false, false, grey},
        {"table on", 4, 3, KQ_TREE_BLACK, true, false, text},
        {"field of a table on", 9, 4, KQ_TREE_BLACK, true, false, text},
        {"data source blue", 2, 1, 0xFF0000, true, false, blue},
        {"data source blue selected", 2, 1, 0xFF0000, true, true, highlight},
        {"table with a stored blue", 4, 3, 0xFF0000, true, false, text},
        {"partition or inheriting table", 4, 3, KQ_TREE_CHILD_TABLE_COLOR, true, false,
         QColor(0, 128, 128)},
        {"partition switched off", 11, 3, KQ_TREE_CHILD_TABLE_COLOR, true, false, grey},
        {"flagged data source", 13, 1, 0xFF0000, true, false, grey},
        {"field off without style", 8, 4, KQ_TREE_DEFAULT_COLOR, false, false, grey},
        {"grey selected", 11, 3, KQ_TREE_GREY, true, true, highlight},
        {"folder without style", 3, 14, 0xFF0000, false, false, text},
        {"schema default colour", 14, 2, KQ_TREE_DEFAULT_COLOR, true, false, text},
        {"stored procedure group", 16, 14, 0x00FF00, true, false, QColor(0, 255, 0)},
        {"workspace", 0, -1, 0x0000FF, true, false, QColor(255, 0, 0)},
    };
    for (const Case& c : cases) {
        // The label is added to a failure message, since all cases share one check.
        SCOPED_TRACE(c.label);
        EXPECT_EQ(
            treeItemTextColour(c.image, c.parentImage, c.colour, c.hasStyle, c.selected, palette),
            c.expected);
    }
}

TEST(TreeCtrlEx, ItemsAreDrawnInTheirColours)
{
    Navigator n;
    CTreeCtrlEx& t = *n.tree;
    const QColor text = t.palette().color(QPalette::Text);
    const QColor grey(160, 160, 160), blue(0, 0, 255);
    EXPECT_EQ(t.GetItemTextColour(n.archive), grey);
    EXPECT_EQ(t.GetItemTextColour(n.archiveId), grey);
    EXPECT_EQ(t.GetItemTextColour(n.left), blue);
    EXPECT_EQ(t.GetItemTextColour(n.orders), text);

    // Switching the table on again: it and its fields are drawn black at once, and
    // UpdateItemColors leaves them so.
    t.SetItemImage(n.archive, 4, 4);
    EXPECT_EQ(t.GetItemTextColour(n.archive), text);
    EXPECT_EQ(t.GetItemTextColour(n.archiveId), text);
    t.UpdateItemColors(n.archive);
    EXPECT_EQ(t.GetItemTextColour(n.archiveId), text);
    // Switched off again, so that the picture checks below find grey rows.
    t.SetItemImage(n.archive, 11, 11);

    // A field re-inserted switched off is grey without any colour call.
    KQTreeItem* field = t.InsertItem(S("note"), 8, 8, 0, n.orders);
    EXPECT_EQ(t.GetItemTextColour(field), grey);

    t.SelectItem(n.left);
    EXPECT_EQ(t.GetItemTextColour(n.left), t.palette().color(QPalette::HighlightedText));
    // The selection moves away so that the blue data source is drawn in its own colour in the
    // picture and not as highlighted text.
    t.SelectItem(n.right);
    t.SetItemColor(n.orders, 0xFF0000); // a table ignores a stored colour

    // Pending repaints are finished before the picture is taken.
    QApplication::processEvents();
    const QImage image = t.viewport()->grab().toImage();
    EXPECT_TRUE(kqtest::HasPixel(image, ItemRect(t, n.archive), grey));
    EXPECT_TRUE(kqtest::HasPixel(image, ItemRect(t, n.archiveId), grey));
    EXPECT_TRUE(kqtest::HasPixel(image, ItemRect(t, n.left), blue));
    // The stored blue must not reach the screen, although the item holds it.
    EXPECT_FALSE(kqtest::HasPixel(image, ItemRect(t, n.orders), blue));
    kqtest::SaveScreenshot(n.tree.get(), S("navigator"));
}

TEST(TreeCtrlEx, BoldItemsAndPictures)
{
    Navigator n;
    CTreeCtrlEx& t = *n.tree;
    EXPECT_EQ(t.IsItemBold(n.left), 1);
    QApplication::processEvents();
    const QImage image = t.viewport()->grab().toImage();
    // The picture of image 2 sits before the data source's text.
    const QRect r = ItemRect(t, n.left);
    // The pixel at 8, 8 lies inside the square, clear of its black border, so it has the picture's
    // fill colour.
    const QColor picture = t.GetImageList().Icon(2).pixmap(16, 16).toImage().pixelColor(8, 8);
    EXPECT_TRUE(kqtest::HasPixel(image, r, picture));
    // A bold text is wider than the same text drawn plainly.
    const int boldWidth = t.sizeHintForIndex(t.GetTreeModel()->IndexFromItem(n.left)).width();
    t.SetItemBold(n.left, false);
    const int plainWidth = t.sizeHintForIndex(t.GetTreeModel()->IndexFromItem(n.left)).width();
    EXPECT_GT(boldWidth, plainWidth);
}

TEST(TreeCtrlEx, UpdateItemColorsOnAnExpandedTableSelectsItOnce)
{
    CTreeCtrlEx t;
    KQTreeItem* table = t.InsertItem(S("orders"), 4, 4, 0);
    // With fifty fields, an update that moved the selection from field to field would send far
    // more notices than the one allowed below.
    for (int i = 0; i < 50; ++i)
        t.InsertItem(S("f") + QString::number(i), 9, 9, i + 1, table);
    t.Expand(table, kq::TVE_EXPAND);
    t.show();
    // The spy starts after the table is open and shown, so it counts only what the image change
    // and the colour update send.
    QSignalSpy spy(&t, &CTreeCtrlEx::selectedItemChanged);
    t.SetItemImage(table, 11, 11);
    t.UpdateItemColors(table);
    // Either no notice or one is accepted, but the table has to be the selected item at the end.
    EXPECT_LE(spy.count(), 1);
    EXPECT_EQ(t.GetSelectedItem(), table);
    // The field was inserted with image 9 and turns grey through its table's image 11.
    EXPECT_EQ(t.GetItemTextColour(t.GetChildItem(table)), QColor(160, 160, 160));
}

} // namespace
