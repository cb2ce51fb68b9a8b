// The order-field warning: its columns and rows from the two sides' texts, its texts, and the
// answer of each button and key (Escape and the close box cancel, Enter continues unsorted).

#include "compare/ui/autosortingdlg.h"

#include "controls/recordlistctrl.h"
#include "dialogdriver.h"

#include "support/screenshot.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace kqtest;

namespace {

// The texts in the order SetSide takes them. A side with three empty texts stands for one that
// needs no warning and gets no row.
struct Side
{
    const char* database;
    const char* schema;
    const char* table;
};

QStringList Columns(const CRecordListCtrl* list)
{
    QStringList out;
    for (int c = 0; c < list->GetColumnCount(); ++c)
        out << list->GetColumnName(c);
    return out;
}

// One string per row, with the cells joined by a bar. An empty cell stays visible: a side without
// a schema reads "sales.db||orders" when the Schema column is shown, and "sales.db|orders" when it
// is not.
QStringList Rows(const CRecordListCtrl* list)
{
    QStringList out;
    for (int r = 0; r < list->GetRowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < list->GetColumnCount(); ++c)
            cells << list->GetItemText(r, c);
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

TEST(AutoSortingDialog, ColumnsAndRowsFromTheSides)
{
    // The cases fix two rules. The Schema column appears for both rows as soon as one side has a
    // schema, and a side gets a row even if its table name is all it has.
    const struct
    {
        const char* name;
        Side left;
        Side right;
        QStringList columns;
        QStringList rows;
        const char* picture; // saved when set
    } cases[] = {
        {"no schemas",
         {"sales.db", "", "orders"},
         {"sales_copy.db", "", "orders"},
         {"Database", "Table"},
         {"sales.db|orders", "sales_copy.db|orders"},
         "noschema"},
        {"a right schema alone shows the column for both",
         {"sales.db", "", "orders"},
         {"salesdb", "public", "order_lines"},
         {"Database", "Schema", "Table"},
         {"sales.db||orders", "salesdb|public|order_lines"},
         "schemas"},
        {"left side ordered",
         {"", "", ""},
         {"shop", "dbo", "customers"},
         {"Database", "Schema", "Table"},
         {"shop|dbo|customers"},
         "right"},
        {"right side ordered",
         {"shop", "", "customers"},
         {"", "", ""},
         {"Database", "Table"},
         {"shop|customers"},
         nullptr},
        {"a table name alone makes a row",
         {"", "", "items"},
         {"", "", ""},
         {"Database", "Table"},
         {"|items"},
         nullptr},
        {"nothing", {"", "", ""}, {"", "", ""}, {"Database", "Table"}, {}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new dialog for each case, so no column or row carries over from the one before.
        CAutoSortingDlg d;
        // The caller's order: left database, owner, table, then the right side's.
        d.SetSide(0, QString::fromLatin1(c.left.database), QString::fromLatin1(c.left.schema),
                  QString::fromLatin1(c.left.table));
        d.SetSide(1, QString::fromLatin1(c.right.database), QString::fromLatin1(c.right.schema),
                  QString::fromLatin1(c.right.table));
        // Index 2 is neither side. The expected rows never contain "other", so this call must
        // leave the list as it was.
        d.SetSide(2, QStringLiteral("other"), QStringLiteral("other"), QStringLiteral("other"));
        d.show();
        CRecordListCtrl* list = d.GetList();
        EXPECT_EQ(Columns(list), c.columns);
        EXPECT_EQ(Rows(list), c.rows);
        // Centred captions; equal widths filling the list.
        const int count = list->GetColumnCount();
        // Whole-number division, with the first column one pixel narrower than the rest. A
        // viewport of 301 pixels and three columns give a width of 100, so the columns are 99, 100
        // and 100.
        const int width = list->viewport()->width() / count;
        for (int col = 0; col < count; ++col) {
            // The mask drops the vertical alignment bits, so only the horizontal centring is
            // compared.
            EXPECT_EQ(list->model()
                              ->headerData(col, Qt::Horizontal, Qt::TextAlignmentRole)
                              .value<Qt::Alignment>() &
                          Qt::AlignHorizontal_Mask,
                      Qt::AlignHCenter);
            EXPECT_EQ(list->columnWidth(col), col == 0 ? width - 1 : width);
        }
        if (c.picture)
            SaveScreenshot(&d, QString::fromLatin1(c.picture));
        d.reject();
    }
}

TEST(AutoSortingDialog, SidesAreSetByNameInAnyOrder)
{
    CAutoSortingDlg d;
    // The right side is set first, yet the left row must still come first: the index decides the
    // place, not the order of the calls. The left side has no schema, which leaves its middle cell
    // empty.
    d.SetSide(1, QStringLiteral("right_db"), QStringLiteral("r_owner"), QStringLiteral("r_tab"));
    d.SetSide(0, QStringLiteral("left_db"), QString(), QStringLiteral("l_tab"));
    d.show();
    EXPECT_EQ(Rows(d.GetList()), (QStringList{"left_db||l_tab", "right_db|r_owner|r_tab"}));
    d.reject();
}

TEST(AutoSortingDialog, TextsTitleAndList)
{
    CAutoSortingDlg d;
    d.SetSide(0, QStringLiteral("db"), QString(), QStringLiteral("t"));
    d.show();
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Auto Sotring"));
    EXPECT_EQ(d.GetTitleText()->text(),
              QStringLiteral("You did not set order field for the tables listed below."));
    EXPECT_EQ(
        d.GetAdviceText()->text(),
        QStringLiteral(" It is recommended that the tables data would be sorted by some unique "
                       "identifying field before comparing. If the tables have such unique "
                       "identifying field, Brightwater can automatically sort the tables data by "
                       "this field. If unique identifying field will not be found the data will "
                       "not be sorted."));
    // The index of a button is also the answer it gives, as the test of the answers checks.
    EXPECT_EQ(d.GetButton(0)->text(), QStringLiteral("Try to sort automatically"));
    EXPECT_EQ(d.GetButton(1)->text(), QStringLiteral("Continue without sorting"));
    EXPECT_EQ(d.GetButton(2)->text(), QStringLiteral("Cancel operation"));
    // One past the last answer gives a null pointer rather than a button.
    EXPECT_EQ(d.GetButton(3), nullptr);
    // Enter has to mean "Continue without sorting" wherever the focus is. A QDialog button with
    // autoDefault set would become the default on getting the focus and take Enter for itself, so
    // the other two have it off.
    EXPECT_TRUE(d.GetButton(1)->isDefault());
    EXPECT_FALSE(d.GetButton(0)->autoDefault());
    EXPECT_FALSE(d.GetButton(2)->autoDefault());
    CRecordListCtrl* list = d.GetList();
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_TRUE(list->showGrid());
    // The list is painted in the colour of the buttons, not in the usual background of an input
    // field.
    EXPECT_EQ(list->palette().color(QPalette::Base), list->palette().color(QPalette::Button));
    // The buttons show their whole texts, and the whole advice fits the dialog.
    for (int answer = 0; answer < 3; ++answer)
        EXPECT_GE(d.GetButton(answer)->width(), d.GetButton(answer)->sizeHint().width());
    EXPECT_GE(d.GetAdviceText()->height(),
              d.GetAdviceText()->heightForWidth(d.GetAdviceText()->width()));
    d.reject();
}

// The warning keeps its template's height (265 x 150 dialog units) and leaves room around its
// buttons: a character inside each border, the dialog margin to the edges, a gap between them.
TEST(AutoSortingDialog, TemplateHeightAndRoomAroundTheButtons)
{
    CAutoSortingDlg d;
    d.SetSide(0, QStringLiteral("sales.db"), QString(), QStringLiteral("orders"));
    d.SetSide(1, QStringLiteral("salesdb"), QStringLiteral("public"), QStringLiteral("orders"));
    d.show();
    // Stops the test if the window does not appear, since the sizes below mean something only
    // after the layout has been applied.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    // The base of the dialog units: a horizontal unit is a quarter of the average character width,
    // a vertical one an eighth of the font height.
    const QSize unit = QSize(d.fontMetrics().averageCharWidth(), d.fontMetrics().height());
    // With characters 6 wide and 16 high this is 265 * 6 / 4 = 397 by 150 * 16 / 8 = 300. Only the
    // height is checked, with a tenth to spare, so up to 330 passes.
    const QSize templateSize(265 * unit.width() / 4, 150 * unit.height() / 8);
    EXPECT_LE(d.height(), templateSize.height() * 11 / 10) << d.height();
    // Seven dialog units less one pixel for rounding: 7 * 6 / 4 - 1 = 9 at a character width of 6.
    const int margin = 7 * unit.width() / 4 - 1;
    for (int answer = 0; answer < 3; ++answer) {
        QPushButton* b = d.GetButton(answer);
        const int textWidth = b->fontMetrics().horizontalAdvance(b->text());
        // The button must be wider than its text by four average characters less a pixel, 23
        // pixels at a character width of 6.
        EXPECT_GE(b->width() - textWidth, 4 * unit.width() - 1) << answer;
        const QRect r = b->geometry();
        EXPECT_GE(r.left(), margin) << answer;
        // QRect::right() and bottom() give the last pixel inside the rectangle, hence the extra 1
        // taken from the dialog's width and height here and below.
        EXPECT_LE(r.right(), d.width() - 1 - margin) << answer;
        EXPECT_LE(r.bottom(), d.height() - 1 - 7 * unit.height() / 8 + 1) << answer;
        if (answer > 0) {
            // Since right() is the last pixel of the button before, a difference of 6 leaves 5
            // free pixels between the two.
            EXPECT_GE(r.left() - d.GetButton(answer - 1)->geometry().right(), unit.width())
                << answer;
        }
    }
    // The list still shows its rows.
    EXPECT_GE(d.GetList()->viewport()->height(),
              2 * d.GetList()->verticalHeader()->defaultSectionSize());
    SaveScreenshot(&d, QStringLiteral("template"));
    d.reject();
}

// Runs the warning modally and acts once it is shown; the answer exec() gives.
int Answer(const std::function<void(CAutoSortingDlg&)>& act)
{
    CAutoSortingDlg d;
    d.SetSide(0, QStringLiteral("sales.db"), QString(), QStringLiteral("orders"));
    d.SetSide(1, QStringLiteral("salesdb"), QStringLiteral("public"), QStringLiteral("orders"));
    Driver driver;
    // The first function is the condition to wait for, the second the action to take. Both capture
    // the local dialog by reference, which holds because exec() returns before it is destroyed.
    driver.Then(
        QStringLiteral("shown"), [&] { return d.isVisible(); }, [&] { act(d); });
    // Has to come before exec(), which blocks in its own event loop until the action has closed
    // the dialog.
    driver.Start();
    return d.exec();
}

// Covers the ways of closing the dialog that bypass the buttons as well, because the caller sees
// nothing but the number exec() returns.
TEST(AutoSortingDialog, EachButtonAndKeyGivesItsAnswer)
{
    const struct
    {
        const char* name;
        std::function<void(CAutoSortingDlg&)> act;
        // 0 sorts automatically, 1 continues unsorted and 2 cancels.
        int answer;
    } cases[] = {
        {"Try to sort automatically",
         [](CAutoSortingDlg& d) { QTest::mouseClick(d.GetButton(0), Qt::LeftButton); }, 0},
        {"Continue without sorting",
         [](CAutoSortingDlg& d) { QTest::mouseClick(d.GetButton(1), Qt::LeftButton); }, 1},
        {"Cancel operation",
         [](CAutoSortingDlg& d) { QTest::mouseClick(d.GetButton(2), Qt::LeftButton); }, 2},
        // QDialog's own Escape would give 0, "Try to sort automatically".
        {"Escape in the list",
         [](CAutoSortingDlg& d) { QTest::keyClick(d.GetList(), Qt::Key_Escape); }, 2},
        {"Escape on a button",
         [](CAutoSortingDlg& d) { QTest::keyClick(d.GetButton(0), Qt::Key_Escape); }, 2},
        {"close box", [](CAutoSortingDlg& d) { d.close(); }, 2},
        {"Enter in the list",
         [](CAutoSortingDlg& d) { QTest::keyClick(d.GetList(), Qt::Key_Return); }, 1},
        {"Enter on another button",
         [](CAutoSortingDlg& d) {
             // The focus is moved to the first button on purpose: Enter must still give 1, the
             // default button's answer, and not 0.
             d.GetButton(0)->setFocus();
             QTest::keyClick(d.GetButton(0), Qt::Key_Enter);
         },
         1},
    };
    // Answer() builds a new dialog each time, so the focus or result of one case cannot reach the
    // next.
    for (const auto& c : cases)
        EXPECT_EQ(Answer(c.act), c.answer) << c.name;
}

} // namespace
