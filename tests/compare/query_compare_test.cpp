// The comparison of two SQL query results (kind 6) on result rows the test builds, through the
// differences dialog's job: merged by the first column whatever order the queries gave, marks,
// difference rows, the include flags, NULL apart from the empty text, and the run's own copy of
// the options.

#include "listdump.h"

#include "compare/jobs/diffjob.h"
#include "compare/diffkind.h"
#include "dbaccess/jobs/progress.h"
#include "compare/schema/querycompare.h"
#include "core/options/comparisonoptions.h"
#include "dbaccess/schema/tableinfo.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// A row from texts; "NULL" is a NULL value.
std::vector<KQValue> Row(const QStringList& cells)
{
    std::vector<KQValue> row;
    for (const QString& c : cells)
        row.push_back(c == QLatin1String("NULL") ? KQValue::Null() : KQValue::Text(c));
    return row;
}

KQQueryResultSide Side(const std::vector<QStringList>& rows,
                       std::optional<KQValueClass> keyClass = std::nullopt)
{
    KQQueryResultSide side;
    side.captions = {QStringLiteral("id"), QStringLiteral("name")};
    for (const QStringList& r : rows)
        side.rows.push_back(Row(r));
    side.keyClass = keyClass;
    return side;
}

std::vector<std::string> Rows(const KQGridData& list)
{
    // The placeholder's one empty cell shows as "mark:".
    return kqtest::ListRows(list);
}

struct QueryCase
{
    std::string name;
    std::vector<QStringList> left;
    std::vector<QStringList> right;
    std::function<void(KQComparisonOptions&)> options;
    std::vector<std::string> expectLeft;
    std::vector<std::string> expectRight;
    std::vector<std::uint32_t> differenceRows;
    std::optional<KQValueClass> keyClass = std::nullopt; // both sides' key class
};

void PrintTo(const QueryCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<QueryCase> Cases()
{
    auto missedOff = [](KQComparisonOptions& o) { o.nDataShowMissing = 0; };
    auto nullIsEmpty = [](KQComparisonOptions& o) { o.nDataNullIsEmpty = 1; };
    return {
        {"Keys12Against23",
         {{"1", "a"}, {"2", "b"}},
         {{"2", "b"}, {"3", "c"}},
         {},
         {"222000:1|a", "0:2|b", "333000:"},
         {"333000:", "0:2|b", "222000:3|c"},
         {0, 2}},
        // The queries' own orders do not matter.
        {"RowsInAnotherOrder",
         {{"3", "c"}, {"1", "a"}, {"2", "b"}},
         {{"2", "b"}, {"3", "c"}, {"1", "a"}},
         {},
         {"0:1|a", "0:2|b", "0:3|c"},
         {"0:1|a", "0:2|b", "0:3|c"},
         {}},
        // Keys of no known class are texts: one order for numbers and words alike.
        {"TextKeysOfNumbersAndWords",
         {{"9", "n"}, {"10", "t"}, {"1a", "w"}},
         {{"1a", "w"}, {"9", "n"}, {"10", "t"}},
         {},
         {"0:10|t", "0:1a|w", "0:9|n"},
         {"0:10|t", "0:1a|w", "0:9|n"},
         {}},
        // Exact keys by value, a text an exact key cannot read after every number.
        {"ExactKeysOfNumbersAndWords",
         {{"9", "n"}, {"10", "t"}, {"1a", "w"}},
         {{"1a", "w"}, {"10", "t"}, {"9", "n"}},
         {},
         {"0:9|n", "0:10|t", "0:1a|w"},
         {"0:9|n", "0:10|t", "0:1a|w"},
         {},
         KQValueClass::Exact},
        {"DifferentRow",
         {{"1", "a"}, {"2", "b"}},
         {{"1", "a"}, {"2", "x"}},
         {},
         {"0:1|a", "111000:2|b"},
         {"0:1|a", "111000:2|x"},
         {1}},
        // Without the missed flag no one-sided row is shown, on either side.
        {"MissedOff",
         {{"1", "a"}, {"2", "b"}},
         {{"2", "b"}, {"3", "c"}},
         missedOff,
         {"0:2|b"},
         {"0:2|b"},
         {}},
        {"IdenticalOff",
         {{"1", "a"}, {"2", "b"}},
         {{"1", "a"}, {"2", "x"}},
         [](KQComparisonOptions& o) { o.nDataShowIdentical = 0; },
         {"111000:2|b"},
         {"111000:2|x"},
         {0}},
        // Rows of one key pair in their order; the rest are one-sided.
        {"DuplicateKeys",
         {{"1", "a"}, {"1", "b"}},
         {{"2", "x"}, {"1", "a"}},
         {},
         {"0:1|a", "222000:1|b", "333000:"},
         {"0:1|a", "333000:", "222000:2|x"},
         {1, 2}},
        // NULL against an empty text in a value: equal only with data bit 8.
        {"NullValueAgainstEmpty",
         {{"1", "NULL"}},
         {{"1", ""}},
         {},
         {"111000:1|[Null]"},
         {"111000:1|"},
         {0}},
        {"NullValueAgainstEmptyBit8",
         {{"1", "NULL"}},
         {{"1", ""}},
         nullIsEmpty,
         {"0:1|[Null]"},
         {"0:1|"},
         {}},
        // The text "[Null]" is no NULL.
        {"NullTextIsNoNull",
         {{"1", "NULL"}},
         {{"1", "[Null]"}},
         nullIsEmpty,
         {"111000:1|[Null]"},
         {"111000:1|[Null]"},
         {0}},
        // A NULL key and an empty key are two keys, with or without data bit 8.
        {"NullKeyAgainstEmptyKey",
         {{"NULL", "v"}},
         {{"", "v"}},
         {},
         {"222000:[Null]|v", "333000:"},
         {"333000:", "222000:|v"},
         {0, 1}},
        {"NullKeyAgainstEmptyKeyBit8",
         {{"NULL", "v"}},
         {{"", "v"}},
         nullIsEmpty,
         {"222000:[Null]|v", "333000:"},
         {"333000:", "222000:|v"},
         {0, 1}},
    };
}

class QueryCompare : public testing::TestWithParam<QueryCase>
{
protected:
    QueryCompare()
    {
        for (int s = 0; s < 2; ++s) {
            tables[s].m_name = s == 0 ? QStringLiteral("console 1") : QStringLiteral("console 2");
            tables[s].m_kind = KQ_OBJ_TABLE;
        }
    }
    KQTableInfo tables[2];
};

TEST_P(QueryCompare, Case)
{
    const QueryCase& c = GetParam();
    auto input = std::make_shared<KQQueryCompareInput>();
    input->side[0] = Side(c.left, c.keyClass);
    input->side[1] = Side(c.right, c.keyClass);
    KQComparisonOptions options;
    if (c.options)
        c.options(options);
    KQDiffJob job(KQ_DIFF_QUERIES, &tables[0], &tables[1], options, 0);
    job.SetQueryInput(input);
    RecordingCompareProgress progress;
    ASSERT_EQ(job.execute(progress), KQCompareOutcome::Complete);
    const KQDataCompareResult& r = job.DataResult();
    EXPECT_EQ(Rows(*r.left), c.expectLeft);
    EXPECT_EQ(Rows(*r.right), c.expectRight);
    EXPECT_EQ(r.differenceRows, c.differenceRows);
    EXPECT_EQ(r.side[0].rowsRead, static_cast<std::int64_t>(c.left.size()));
    EXPECT_EQ(r.side[1].rowsRead, static_cast<std::int64_t>(c.right.size()));
    EXPECT_EQ(progress.leftSteps, r.side[0].rowsRead);
    EXPECT_EQ(progress.rightSteps, r.side[1].rowsRead);
    EXPECT_EQ(progress.differences + progress.missing,
              static_cast<std::int64_t>(c.differenceRows.size()));
    // The input stays as the consoles gave it.
    EXPECT_EQ(input->side[0].rows.front(), Row(c.left.front()));
}

INSTANTIATE_TEST_SUITE_P(Cases, QueryCompare, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<QueryCase>& info) {
                             return info.param.name;
                         });

class QueryCompareRun : public QueryCompare
{
};

// Captions, the record details columns, status texts, and NULL kept apart in the lists.
TEST_F(QueryCompareRun, ColumnsStatusAndNullCells)
{
    KQQueryCompareInput input;
    input.side[0] = Side({{"1", "NULL"}, {"2", "b"}});
    input.side[1] = Side({{"1", "x"}});
    input.side[1].captions = {QStringLiteral("id"), QStringLiteral("label"),
                              QStringLiteral("extra")};
    RecordingCompareProgress progress;
    KQCompareStop stop;
    KQDataCompareResult r;
    KQRunQueryComparison(&tables[0], &tables[1], input, KQComparisonOptions(), progress, stop, r);
    ASSERT_EQ(r.left->columns.size(), 2u);
    EXPECT_EQ(r.left->columns[1].caption, QStringLiteral("name"));
    EXPECT_EQ(r.left->columns[1].widthHint, 80);
    ASSERT_EQ(r.right->columns.size(), 3u);
    ASSERT_EQ(r.details->columns.size(), 4u);
    EXPECT_EQ(r.details->columns[0].caption, QString());
    EXPECT_EQ(r.details->columns[2].caption, QStringLiteral("'name' | 'label'"));
    EXPECT_EQ(r.details->columns[3].caption, QStringLiteral("'___' | 'extra'"));
    EXPECT_EQ(r.StatusText(0), QStringLiteral("console 1  - 2 records"));
    EXPECT_EQ(r.StatusText(1), QStringLiteral("console 2  - 1 record"));
    EXPECT_EQ(r.left->store.GetRow(0)->GetCellKind(1), KQRowCellKind::Null);
    EXPECT_EQ(r.left->kind, 6);
    EXPECT_EQ(progress.calls.front(), QStringLiteral("SetPogressRange 2 1"));
}

// The options the job was made with count, not those current when it runs.
TEST_F(QueryCompareRun, TheJobsCopyOfTheOptions)
{
    auto input = std::make_shared<KQQueryCompareInput>();
    input->side[0] = Side({{"1", "abc"}, {"2", "b"}});
    input->side[1] = Side({{"1", "ABC"}, {"2", "b"}});
    const KQComparisonOptions saved = KQCurrentComparisonOptions();
    KQComparisonOptions made;
    made.nDataCaseSensitive = 1;
    made.nDataShowIdentical = 0;
    KQDiffJob job(KQ_DIFF_QUERIES, &tables[0], &tables[1], made, 0);
    job.SetQueryInput(input);
    KQSetCurrentComparisonOptions(KQComparisonOptions());
    RecordingCompareProgress progress;
    EXPECT_EQ(job.execute(progress), KQCompareOutcome::Complete);
    KQSetCurrentComparisonOptions(saved);
    EXPECT_EQ(Rows(*job.DataResult().left), (std::vector<std::string>{"111000:1|abc"}));
    EXPECT_EQ(job.DataResult().differenceRows, (std::vector<std::uint32_t>{0}));
}

// A stop ends the merge with the rows so far.
TEST_F(QueryCompareRun, Stop)
{
    KQQueryCompareInput input;
    input.side[0] = Side({{"1", "a"}, {"2", "b"}, {"3", "c"}});
    input.side[1] = Side({{"1", "a"}, {"2", "b"}, {"3", "c"}});
    class StopAtFirstStep : public RecordingCompareProgress
    {
    public:
        explicit StopAtFirstStep(KQCompareStop& stop) : m_stop(stop) {}
        void OnCall(const QString& line) override
        {
            if (line.startsWith(QLatin1String("PogressStepRight")))
                m_stop.request(KQCompareStop::Stop);
        }

    private:
        KQCompareStop& m_stop;
    };
    KQCompareStop stop;
    StopAtFirstStep progress(stop);
    KQDataCompareResult r;
    KQRunQueryComparison(&tables[0], &tables[1], input, KQComparisonOptions(), progress, stop, r);
    EXPECT_EQ(r.outcome, KQCompareOutcome::Stopped);
    EXPECT_EQ(Rows(*r.left), (std::vector<std::string>{"0:1|a"}));
}

} // namespace
