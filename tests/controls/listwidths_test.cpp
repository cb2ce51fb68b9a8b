/*
 * Checks how KQListEqualColumnWidths and KQListFillLastColumn size the header sections of a plain
 * QTableView. The fixture ties an item model to a shown view and takes scroll bars, row header and
 * the usual minimum section size out of the way, so that widths can be compared with the viewport
 * to the pixel. The tests insert columns into the model, some set section widths by hand, then
 * they call the function and read the sections back from the header.
 */
#include "controls/listwidths.h"
#include "core/lists/itemlistmodel.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTableView>

namespace {

class ListWidths : public testing::Test
{
protected:
    void SetUp() override
    {
        view.setModel(&model);
        view.verticalHeader()->hide();
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // resizeSection raises a width to the header's minimum; with a larger minimum the 20
        // pixels set by the tests could come out wider.
        view.horizontalHeader()->setMinimumSectionSize(1);
        view.resize(400, 200);
        view.show();
    }
    int clientWidth() { return view.viewport()->width(); }
    // Declared before the view, so that it is destroyed after the view that points to it.
    KQItemListModel model;
    QTableView view;
};

struct FillCase
{
    const char* name;
    int rest; // what the other columns leave
    bool widened;
};

class FillLastColumn : public ListWidths, public testing::WithParamInterface<FillCase>
{
};

TEST_P(FillLastColumn, WidensOnlyWhenMoreThan30PixelsAreLeft)
{
    model.InsertColumn(0, QStringLiteral("a"));
    model.InsertColumn(1, QStringLiteral("b"));
    view.horizontalHeader()->resizeSection(1, 20);
    // Column 0 takes the viewport less the rest. With a rest of 31, column 1 grows from 20 to 31;
    // with 30 it keeps its 20.
    view.horizontalHeader()->resizeSection(0, clientWidth() - GetParam().rest);
    KQListFillLastColumn(&view, 1);
    EXPECT_EQ(view.horizontalHeader()->sectionSize(1), GetParam().widened ? GetParam().rest : 20);
}

INSTANTIATE_TEST_SUITE_P(Cases, FillLastColumn,
                         testing::Values(FillCase{"Exactly30", 30, false},
                                         FillCase{"Rest31", 31, true},
                                         FillCase{"Rest200", 200, true}),
                         [](const testing::TestParamInfo<FillCase>& tpi) {
                             return std::string(tpi.param.name);
                         });

TEST_F(ListWidths, EqualWidthsColumnZeroOnePixelLess)
{
    for (int c = 0; c < 4; ++c)
        model.InsertColumn(c, QString::number(c));
    KQListEqualColumnWidths(&view);
    // Integer division: a viewport of 398 pixels gives 99, so column 0 must be 98 wide and the
    // others 99.
    const int w = clientWidth() / 4;
    EXPECT_EQ(view.horizontalHeader()->sectionSize(0), w - 1);
    for (int c = 1; c < 4; ++c)
        EXPECT_EQ(view.horizontalHeader()->sectionSize(c), w);
}

TEST_F(ListWidths, NothingToDoWithoutColumnsOrModel)
{
    // No columns: nothing is made or sized.
    KQListEqualColumnWidths(&view);
    KQListFillLastColumn(&view, 0);
    EXPECT_EQ(view.horizontalHeader()->count(), 0);
    EXPECT_EQ(model.columnCount(), 0);

    // Columns outside the header, a null list and a list without a model change no width.
    model.InsertColumn(0, QStringLiteral("a"));
    model.InsertColumn(1, QStringLiteral("b"));
    view.horizontalHeader()->resizeSection(0, 40);
    view.horizontalHeader()->resizeSection(1, 50);
    KQListFillLastColumn(&view, -1);
    KQListFillLastColumn(&view, 2);
    KQListEqualColumnWidths(nullptr);
    KQListFillLastColumn(nullptr, 1);
    EXPECT_EQ(view.horizontalHeader()->sectionSize(0), 40);
    EXPECT_EQ(view.horizontalHeader()->sectionSize(1), 50);
    QTableView empty;
    KQListFillLastColumn(&empty, 0);
    KQListEqualColumnWidths(&empty);
    EXPECT_EQ(empty.model(), nullptr);
    EXPECT_EQ(empty.horizontalHeader()->count(), 0);
}

} // namespace
