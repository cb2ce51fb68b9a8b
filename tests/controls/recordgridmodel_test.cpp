// The grid model: published rows under Qt's rules, the roles every list model answers, and
// texts that come back exactly as they went in.

#include "controls/recordgridmodel.h"
#include "core/lists/listhelpers.h"

#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <cstddef>
#include <functional>
#include <memory>
#include <ostream>

namespace {

// The tests use texts far outside Latin-1, so the literals are decoded as UTF-8 explicitly.
QString S(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// Follows one model through the ways rows get in. AddRow puts a row into the store and leaves
// rowCount alone until ResetItemCount announces what is new; appendBatch takes over a filled store
// and announces it at once. The tester in Fatal mode aborts on signals or indexes that break the
// rules of QAbstractItemModel, so the expectations here need not repeat those rules.
TEST(RecordGridModel, PublishesRowsUnderTheModelTester)
{
    RecordGridModel m;
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    m.InsertColumn(0, S("Id"), Qt::AlignRight);
    m.InsertColumn(1, S("Name"));

    // The signal's arguments are parent, first and last row, so [1] and [2] below are the two ends
    // of the range, both included.
    QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
    for (int i = 0; i < 10; ++i) {
        const QStringList cells{QString::number(i), S("name")};
        ASSERT_EQ(m.AddRow(&cells, i, 0, 0), 1);
    }
    // Added, not yet shown.
    EXPECT_EQ(m.GetRowCount(), 10);
    EXPECT_EQ(m.rowCount(), 0);
    m.ResetItemCount();
    EXPECT_EQ(m.rowCount(), 10);
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 0);
    EXPECT_EQ(inserted[0][2].toInt(), 9);
    m.ResetItemCount(); // nothing new: no signal
    EXPECT_EQ(inserted.count(), 1);

    // A batch from elsewhere, shown in one insert together with rows added before it.
    const QStringList extra{S("x"), S("y")};
    m.AddRow(&extra, 10, 0, 0);
    KQRowStore batch;
    for (int i = 0; i < 1000; ++i) {
        const QStringList cells{QString::number(100 + i), S("batch")};
        batch.AddRow(&cells, i, KQ_MARK_THIS_SIDE_ONLY, 0);
    }
    // Row 10 was added but not yet announced, so one insert covers it and the 1000 rows of the
    // batch: first 10, last 10 + 1000 = 1010, which makes 1011 rows. The batch's last row holds
    // 100 + 999 = 1099 in its first cell. The batch is moved from and must not be read afterwards.
    m.appendBatch(std::move(batch));
    EXPECT_EQ(m.rowCount(), 1011);
    ASSERT_EQ(inserted.count(), 2);
    EXPECT_EQ(inserted[1][1].toInt(), 10);
    EXPECT_EQ(inserted[1][2].toInt(), 1010);
    EXPECT_EQ(m.data(m.index(1010, 0), Qt::DisplayRole).toString(), S("1099"));
    EXPECT_EQ(m.data(m.index(1010, 0), KQ_ROLE_MARK).toInt(), KQ_MARK_THIS_SIDE_ONLY);

    // A blank row is shown at once, one empty cell per column.
    EXPECT_EQ(m.AddBlankRow(KQ_MARK_EDITING, 0), 1);
    EXPECT_EQ(m.rowCount(), 1012);
    EXPECT_EQ(m.GetRow(1011)->GetCellCount(), 2);
    EXPECT_EQ(m.GetRow(1011)->GetNumber(), 1011);

    // List data filled elsewhere replaces everything, columns included.
    auto data = std::make_unique<KQGridData>();
    data->InsertColumn(0, S("Only"));
    const QStringList one{S("adopted")};
    data->store.AddRow(&one, 0, 0, 0);
    // Ownership of the data passes to the model. Its one column and one row take the place of the
    // two columns and 1012 rows shown before.
    m.adoptData(std::move(data));
    EXPECT_EQ(m.rowCount(), 1);
    EXPECT_EQ(m.columnCount(), 1);
    EXPECT_EQ(m.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), S("Only"));

    m.DeleteAllRows();
    EXPECT_EQ(m.rowCount(), 0);
    EXPECT_EQ(m.GetRowCount(), 0);
    m.DeleteAllColumns();
    EXPECT_EQ(m.columnCount(), 0);
}

TEST(RecordGridModel, RolesOfARow)
{
    RecordGridModel m;
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    m.InsertColumn(0, S("A"));
    m.InsertColumn(1, S("B"), Qt::AlignRight);
    // Row 2 carries a mark and row 3 a text of 600 characters in its second column. The other rows
    // are plain, so a role that answered for a neighbouring row would be noticed.
    for (int i = 0; i < 5000; ++i) {
        const QStringList cells{QString::number(i), i == 3 ? QString(600, QChar(u'x')) : S("b")};
        m.AddRow(&cells, i, i == 2 ? KQ_MARK_DELETED : 0, 0);
    }
    m.ResetItemCount();
    EXPECT_EQ(m.data(m.index(205, 0), Qt::ToolTipRole).toString(), S("Record 206 from 5000"));
    EXPECT_EQ(m.data(m.index(2, 1), KQ_ROLE_MARK).toInt(), KQ_MARK_DELETED);
    EXPECT_EQ(m.data(m.index(3, 1), Qt::DisplayRole).toString(), S("[Too long data]"));
    EXPECT_EQ(m.data(m.index(3, 1), Qt::EditRole).toString().size(), 600);
    EXPECT_EQ(m.GetItemTextLength(3, 1), 600);
    EXPECT_EQ(m.data(m.index(0, 1), Qt::TextAlignmentRole).value<Qt::Alignment>(),
              Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_FALSE(m.data(m.index(0, 0), Qt::CheckStateRole).isValid());
    // Whole rows: number, state word and original values for the rows' readers.
    EXPECT_EQ(m.data(m.index(42, 1), KQ_ROLE_ROW_NUMBER).toInt(), 42);
    m.GetRow(42)->SetState(0x2002);
    EXPECT_EQ(m.data(m.index(42, 0), KQ_ROLE_ROW_STATE).toInt(), 0x2002);
    EXPECT_FALSE(m.data(m.index(42, 0), KQ_ROLE_ORIGINAL_VALUE).isValid());
    // One key is given for a row of two columns: column 0 gets it as its original value and column
    // 1 still has none, which the role reports as an invalid QVariant.
    KQWStringList keys;
    keys.Add(u"k42");
    EXPECT_TRUE(m.SetRowOriginalValues(&keys, 42));
    EXPECT_EQ(m.data(m.index(42, 0), KQ_ROLE_ORIGINAL_VALUE).toString(), S("k42"));
    EXPECT_FALSE(m.data(m.index(42, 1), KQ_ROLE_ORIGINAL_VALUE).isValid());
    // Until the check boxes are switched on, CheckStateRole gives an invalid QVariant, which makes
    // a view draw no box. Afterwards the state written through that role is the one that GetCheck
    // and KQ_ROLE_CHECK read.
    m.SetCheckBoxes(true);
    EXPECT_EQ(m.data(m.index(0, 0), Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_TRUE(m.setData(m.index(0, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(m.GetCheck(0));
    EXPECT_EQ(m.data(m.index(0, 0), KQ_ROLE_CHECK).toInt(), 1);

    // dataChanged passes the top left and the bottom right index; when one row changes, both name
    // that row.
    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
    EXPECT_TRUE(m.SetItemData(4, KQ_MARK_SYNCHRONIZED));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 4);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 4);
    // Rows converted to nothing: a repaint of the rows asked for, wherever they are.
    m.RedrawRows(850, 850);
    EXPECT_EQ(changed[1][0].toModelIndex().row(), 850);
    EXPECT_EQ(changed[1][1].toModelIndex().row(), 850);
    // Rows run from 0 to 4999, so 5000 is the first one outside: the setter refuses, and the
    // getters answer 0 or an empty text. A column outside an existing row reads as empty too.
    EXPECT_FALSE(m.SetItemData(5000, 1));
    EXPECT_EQ(m.GetItemData(5000), 0);
    EXPECT_EQ(m.GetItemText(5000, 0), QString());
    EXPECT_EQ(m.GetItemText(0, 7), S(""));
}

// Exact texts: what goes in through AddRowW comes out of GetCells and JoinColumnText, and the
// later columns stay in place.
struct RoundTripCase
{
    const char* name;
    QString value;
};

class GridRoundTrip : public testing::TestWithParam<RoundTripCase>
{
};

TEST_P(GridRoundTrip, KeepsTheTextAndTheColumns)
{
    RecordGridModel m;
    m.InsertColumn(0, S("value"));
    m.InsertColumn(1, S("after"));
    const QStringList cells{GetParam().value, S("next")};
    // AddRowW takes its own list type. It is filled with the same two texts as cells, the form in
    // which GetRowTexts gives them back.
    KQWStringList wide;
    wide.Add(GetParam().value);
    wide.Add(u"next");
    ASSERT_EQ(m.AddRowW(&wide, 0, 0, 0), 1);
    m.ResetItemCount();
    QStringList back;
    ASSERT_TRUE(m.GetRowTexts(0, &back));
    EXPECT_EQ(back, cells);
    EXPECT_EQ(m.GetItemText(0, 0), GetParam().value);
    // JoinColumnText answers in UTF-8 and puts the separator after the last row as well, so a
    // single row already ends in it. Column 2 does not exist and gives nothing, not even a
    // separator.
    EXPECT_EQ(m.JoinColumnText(0, S("\r\n")), GetParam().value.toUtf8() + "\r\n");
    EXPECT_EQ(m.JoinColumnText(1, S("|")), QByteArray("next|"));
    EXPECT_TRUE(m.JoinColumnText(2, S("|")).isEmpty());
}

// The NUL texts pass their length, since fromUtf16 without one stops at the first NUL and would
// give "a" and an empty text. The character outside the BMP takes two UTF-16 units, so a cut
// between them would show as a changed text.
INSTANTIATE_TEST_SUITE_P(Texts, GridRoundTrip,
                         testing::Values(RoundTripCase{"Greek_Euro_Umlaut", S("Ω€ü")},
                                         RoundTripCase{"Cjk", S("数据库同步")},
                                         RoundTripCase{"OutsideBmp", S("smile \xF0\x9F\x98\x80")},
                                         RoundTripCase{"EmbeddedNul",
                                                       QString::fromUtf16(u"a\0b", 3)},
                                         RoundTripCase{"OnlyNul", QString::fromUtf16(u"\0", 1)}),
                         KQ_PARAM_NAME(RoundTripCase, name));

// The kinds of cells a comparison keeps: the grid shows "[Null]" and hexadecimal, and answers
// the kind and the value so that a reader of the row tells them from texts that read the same.
TEST(RecordGridModel, KindsAndValuesOfCells)
{
    RecordGridModel m;
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    for (int c = 0; c < 5; ++c)
        m.InsertColumn(c, S("c%1").arg(c));
    // The run packs the texts of one row into a single string: Begin gets the number of cells,
    // then Add is called once per cell in column order. The kinds travel in a vector of their own
    // and belong to the texts by position.
    std::string run;
    const char* texts[] = {"[Null]", "[Null]", "4142", "41", "..."};
    KQCellRun::Begin(run, 5);
    for (const char* t : texts)
        KQCellRun::Add(run, t);
    using K = KQRowCellKind;
    const std::vector<K> kinds{K::Null, K::Text, K::Bytes, K::Text, K::NotRead};
    ASSERT_EQ(m.Store().AddEncodedRow(run, kinds, {}, 0, KQ_MARK_DIFFERENT, 0), 1);
    m.ResetItemCount();

    struct Expected
    {
        K kind;
        const char* shown;
        QVariant value;
    };
    // The first two cells show the same text and differ in kind and value: a nullptr variant
    // against a string. The bytes cell turns its hexadecimal 4142 into the two bytes "AB", while
    // the text 41 stays two characters. A value that was not read gives an invalid QVariant.
    const Expected expected[] = {{K::Null, "[Null]", QVariant::fromValue(nullptr)},
                                 {K::Text, "[Null]", QVariant(S("[Null]"))},
                                 {K::Bytes, "4142", QVariant(QByteArray("AB"))},
                                 {K::Text, "41", QVariant(S("41"))},
                                 {K::NotRead, "...", QVariant()}};
    for (int c = 0; c < 5; ++c) {
        SCOPED_TRACE(c);
        const QModelIndex i = m.index(0, c);
        EXPECT_EQ(i.data(KQ_ROLE_CELL_KIND).toInt(), static_cast<int>(expected[c].kind));
        EXPECT_EQ(i.data(Qt::DisplayRole).toString(), S(expected[c].shown));
        EXPECT_EQ(i.data(Qt::EditRole).toString(), S(expected[c].shown));
        const QVariant v = i.data(KQ_ROLE_VALUE);
        // The type is checked beside the value, so that bytes handed out as a string are reported
        // as a wrong type.
        EXPECT_EQ(v.metaType(), expected[c].value.metaType());
        EXPECT_EQ(v, expected[c].value);
    }
    // A text written into a NULL cell makes a text of it.
    EXPECT_TRUE(m.setData(m.index(0, 0), S("now a text"), Qt::EditRole));
    EXPECT_EQ(m.GetItemKind(0, 0), K::Text);
    EXPECT_EQ(m.data(m.index(0, 0), KQ_ROLE_VALUE), QVariant(S("now a text")));
    // Bytes edited as their hexadecimal stay bytes.
    EXPECT_TRUE(m.setData(m.index(0, 2), S("4344"), Qt::EditRole));
    EXPECT_EQ(m.GetItemKind(0, 2), K::Bytes);
    EXPECT_EQ(m.data(m.index(0, 2), KQ_ROLE_VALUE), QVariant(QByteArray("CD")));
}

// The list helpers on both list models: images, marks and emptying a list.
struct ListModelCase
{
    const char* name;
    // A factory instead of a model: gtest copies its parameters, and a QObject cannot be copied.
    // The test that calls it owns the new model.
    std::function<std::unique_ptr<QAbstractItemModel>()> make;
};

// gtest finds this function through the argument's type; without it, a failing case would be
// printed as the raw bytes of the struct.
void PrintTo(const ListModelCase& c, std::ostream* os)
{
    *os << c.name;
}

class ListHelpers : public testing::TestWithParam<ListModelCase>
{
};

TEST_P(ListHelpers, WorkOnEveryListModel)
{
    std::unique_ptr<QAbstractItemModel> m = GetParam().make();
    QAbstractItemModelTester tester(m.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(m->rowCount(), 4);
    ASSERT_EQ(m->columnCount(), 3);
    // Both -1 and 0 are among the values, so a helper that took a stored 0 for "no image" would
    // fail.
    const int images[] = {-1, 3, 13, 0};
    for (int r = 0; r < 4; ++r)
        EXPECT_TRUE(m->setData(m->index(r, 0), images[r], KQ_ROLE_IMAGE));
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(KQListGetItemImage(m.get(), r), images[r]) << r;
    // Row 4 is one past the last. The helpers answer with their defaults, -1 for the image and 0
    // for the mark.
    EXPECT_EQ(KQListGetItemImage(m.get(), 4), -1);
    EXPECT_TRUE(KQListSetRowMark(m.get(), 2, KQ_MARK_THIS_SIDE_ONLY));
    EXPECT_EQ(KQListGetRowMark(m.get(), 2), KQ_MARK_THIS_SIDE_ONLY);
    EXPECT_EQ(KQListGetRowMark(m.get(), 4), 0);

    // The columns go with the rows, and a read from the emptied model falls back to -1 again.
    KQListDeleteAll(m.get());
    EXPECT_EQ(m->rowCount(), 0);
    EXPECT_EQ(m->columnCount(), 0);
    EXPECT_EQ(KQListGetItemImage(m.get(), 0), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Models, ListHelpers,
    testing::Values(ListModelCase{"ItemList",
                                  [] {
                                      auto m = std::make_unique<KQItemListModel>();
                                      for (int c = 0; c < 3; ++c)
                                          m->InsertColumn(c, S("c%1").arg(c));
                                      for (int r = 0; r < 4; ++r)
                                          m->AppendRow({S("a%1").arg(r), S("b"), S("c")});
                                      return std::unique_ptr<QAbstractItemModel>(std::move(m));
                                  }},
                    ListModelCase{"RecordGrid",
                                  [] {
                                      auto m = std::make_unique<RecordGridModel>();
                                      for (int c = 0; c < 3; ++c)
                                          m->InsertColumn(c, S("c%1").arg(c));
                                      for (int r = 0; r < 4; ++r) {
                                          const QStringList cells{S("a%1").arg(r), S("b"), S("c")};
                                          m->AddRow(&cells, r, 0, 0);
                                      }
                                      // AddRow alone leaves rowCount at 0, and the test expects
                                      // four rows from the start.
                                      m->ResetItemCount();
                                      return std::unique_ptr<QAbstractItemModel>(std::move(m));
                                  }}),
    KQ_PARAM_NAME(ListModelCase, name));

// removeRows takes rows out of the store as well as out of the view. Rows 1 and 2 go, so index 1
// now holds "3". Of the four rows left, the next call asks for 3 and 4; row 4 does not exist, so
// the whole request is refused and row 3 stays. A flat list has no child rows, hence the refusal
// when a valid parent is passed.
TEST(RecordGridModel, RemovedRowsLeaveTheStore)
{
    RecordGridModel m;
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    m.InsertColumn(0, S("n"));
    for (int r = 0; r < 6; ++r) {
        const QStringList cells{QString::number(r)};
        m.AddRow(&cells, r, 0, 0);
    }
    m.ResetItemCount();
    EXPECT_TRUE(m.removeRows(1, 2));
    EXPECT_EQ(m.rowCount(), 4);
    EXPECT_EQ(m.GetRowCount(), 4);
    EXPECT_EQ(m.GetItemText(1, 0), S("3"));
    EXPECT_FALSE(m.removeRows(3, 2)); // past the shown rows
    EXPECT_FALSE(m.removeRows(0, 1, m.index(0, 0)));
    EXPECT_EQ(m.rowCount(), 4);
}

} // namespace
