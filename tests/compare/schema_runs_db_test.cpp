// The shown structure, primary key, index and foreign key comparisons against the real drivers:
// each case on each DBMS's two data sources, checked row by row with its marks and difference
// rows; then sides that cannot be read and a stop after the first pass.

#include "schemafixture.h"

#include "dbaccess/jobs/progress.h"
#include "compare/schema/schemaruns.h"
#include "dbaccess/jobs/stop.h"
#include "core/options/comparisonoptions.h"

#include "dbaccess/odbc/cursor.h"
#include "support/tracecapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace kqtest;

namespace {

struct RunCase
{
    std::string name;
    int kind;         // 0 structure, 1 primary key, 2 indexes, 3 foreign keys
    QStringList left; // statements; {t} the case's table, {p} its parent table
    QStringList right;
    std::function<void(KQComparisonOptions&)> options;
    // Expected rows, "mark:cells" (see Cells).
    std::vector<std::string> expectLeft;
    std::vector<std::string> expectRight;
    std::vector<std::uint32_t> differenceRows;
    std::set<std::string> dbms = {}; // the DBMSs the case runs on; empty: all
    // Structure: the descriptors' fields and sort modes.
    QString leftFields = {};
    QString rightFields = {};
    int leftSort = 1;
    int rightSort = 1;
};

// The cells a case looks at: the column name; every key cell; index name, column, unique and
// sort type (the owner is the DBMS's); foreign key name, tables and columns (the rules are
// the driver's).
std::vector<int> Cells(int kind)
{
    switch (kind) {
    case 0:
        return {0};
    case 1:
        return {0, 1, 2};
    case 2:
        return {0, 1, 3, 4};
    default:
        return {0, 1, 2, 3, 4};
    }
}

const QString kTwoColumns = QStringLiteral("CREATE TABLE {t} (a INTEGER, b INTEGER, c INTEGER)");
const QString kParent = QStringLiteral("CREATE TABLE {p} (id INTEGER NOT NULL PRIMARY KEY)");

std::vector<RunCase> Cases()
{
    auto caseOn = [](KQComparisonOptions& o) {
        o.nStructCaseSensitive = o.nColCaseSensitive = 1;
        o.IndexFlags.nCaseSensitive = 1;
    };
    return {
        // Both sorted by name, case off: ID and id are one column where the DBMS folds names.
        {"StructureNamesWithoutCase",
         0,
         {"CREATE TABLE {t} (\"ID\" INTEGER, v VARCHAR(10))"},
         {"CREATE TABLE {t} (id INTEGER, v VARCHAR(10))"},
         {},
         {"0:ID", "0:v"},
         {"0:id", "0:v"},
         {},
         {"SQLite", "MariaDB"},
         "ID,v",
         "id,v",
         2,
         2},
        // PostgreSQL's quoted "ID" is another column than id, whatever the case option says.
        {"StructureNamesWithoutCaseQuoted",
         0,
         {"CREATE TABLE {t} (\"ID\" INTEGER, v VARCHAR(10))"},
         {"CREATE TABLE {t} (id INTEGER, v VARCHAR(10))"},
         {},
         {"111000:ID", "0:v"},
         {"111000:id", "0:v"},
         {0},
         {"PostgreSQL"},
         "ID,v",
         "id,v",
         2,
         2},
        // Case on: "ID" sorts before "id"; both are on one side only.
        {"StructureNamesWithCase",
         0,
         {"CREATE TABLE {t} (\"ID\" INTEGER, v VARCHAR(10))"},
         {"CREATE TABLE {t} (id INTEGER, v VARCHAR(10))"},
         caseOn,
         {"222000:ID", "333000:", "0:v"},
         {"333000:", "222000:id", "0:v"},
         {0, 1},
         {},
         "ID,v",
         "id,v",
         2,
         2},
        // One side by position: pairs by position whatever the names.
        {"StructureOneByPosition",
         0,
         {"CREATE TABLE {t} (a INTEGER, b VARCHAR(10))"},
         {"CREATE TABLE {t} (x INTEGER, y VARCHAR(10))"},
         {},
         {"111000:a", "111000:b"},
         {"111000:x", "111000:y"},
         {0, 1},
         {},
         "a,b",
         "x,y",
         1,
         2},
        // {a, B} (as the fields sort without case) against {B}, case on: B still pairs.
        {"StructureMergeSortsByTheCaseRule",
         0,
         {"CREATE TABLE {t} (a INTEGER, \"B\" INTEGER)"},
         {"CREATE TABLE {t} (\"B\" INTEGER)"},
         caseOn,
         {"0:B", "222000:a"},
         {"0:B", "333000:"},
         {1},
         {},
         "a,B",
         "B",
         2,
         2},
        {"StructureIdenticalOff",
         0,
         {"CREATE TABLE {t} (id INTEGER, v VARCHAR(10))"},
         {"CREATE TABLE {t} (id INTEGER, v INTEGER)"},
         [](KQComparisonOptions& o) { o.nStructShowIdentical = 0; },
         {"111000:v"},
         {"111000:v"},
         {0},
         {},
         "id,v",
         "id,v"},
        {"StructureMissedOff",
         0,
         {"CREATE TABLE {t} (id INTEGER, v VARCHAR(10))"},
         {"CREATE TABLE {t} (id INTEGER)"},
         [](KQComparisonOptions& o) { o.nStructShowMissing = 0; },
         {"0:id"},
         {"0:id"},
         {},
         {},
         "id,v",
         "id",
         2,
         2},
        // Key names differ: with the name flag the columns are one-sided, without it compared.
        // (SQLite reports no key name, MariaDB always "PRIMARY".)
        {"PrimaryKeyNamesDiffer",
         1,
         {"CREATE TABLE {t} (id INTEGER NOT NULL, CONSTRAINT {t}_pkl PRIMARY KEY (id))"},
         {"CREATE TABLE {t} (id INTEGER NOT NULL, CONSTRAINT {t}_pkr PRIMARY KEY (id))"},
         {},
         {"222000:1|kq25_primarykeynamesdiffer_pkl|id", "333000:"},
         {"333000:", "222000:1|kq25_primarykeynamesdiffer_pkr|id"},
         {0, 1},
         {"PostgreSQL"}},
        {"PrimaryKeyNamesNotCompared",
         1,
         {"CREATE TABLE {t} (id INTEGER NOT NULL, CONSTRAINT {t}_pkl PRIMARY KEY (id))"},
         {"CREATE TABLE {t} (id INTEGER NOT NULL, CONSTRAINT {t}_pkr PRIMARY KEY (id))"},
         [](KQComparisonOptions& o) { o.nPkName = 0; },
         {"0:1|kq25_primarykeynamesnotcompared_pkl|id"},
         {"0:1|kq25_primarykeynamesnotcompared_pkr|id"},
         {},
         {"PostgreSQL"}},
        // Left without indexes, right with an index of two columns.
        {"IndexesOnTheRightOnly",
         2,
         {kTwoColumns},
         {kTwoColumns, "CREATE INDEX {t}_ix ON {t} (a, b)"},
         {},
         {"333000:", "333000:"},
         {"222000:kq25_indexesontherightonly_ix|a|NO|ASC",
          "222000:kq25_indexesontherightonly_ix|b|NO|ASC"},
         {0, 1}},
        // Identical rows are shaded by index.
        {"IndexShades",
         2,
         {kTwoColumns, "CREATE INDEX {t}_a ON {t} (a, b)", "CREATE UNIQUE INDEX {t}_b ON {t} (c)"},
         {kTwoColumns, "CREATE INDEX {t}_a ON {t} (a, b)", "CREATE UNIQUE INDEX {t}_b ON {t} (c)"},
         {},
         {"444000:kq25_indexshades_a|a|NO|ASC", "444000:kq25_indexshades_a|b|NO|ASC",
          "555000:kq25_indexshades_b|c|YES|ASC"},
         {"444000:kq25_indexshades_a|a|NO|ASC", "444000:kq25_indexshades_a|b|NO|ASC",
          "555000:kq25_indexshades_b|c|YES|ASC"},
         {}},
        // {a_x, B_y} against {B_y}, case on: B_y still pairs.
        {"IndexMergeSortsByTheCaseRule",
         2,
         {kTwoColumns, "CREATE INDEX \"{t}_a_x\" ON {t} (a)",
          "CREATE INDEX \"{t}_B_y\" ON {t} (b)"},
         {kTwoColumns, "CREATE INDEX \"{t}_B_y\" ON {t} (b)"},
         caseOn,
         {"444000:kq25_indexmergesortsbythecaserule_B_y|b|NO|ASC",
          "222000:kq25_indexmergesortsbythecaserule_a_x|a|NO|ASC"},
         {"444000:kq25_indexmergesortsbythecaserule_B_y|b|NO|ASC", "333000:"},
         {1}},
        // {fk_a, FK_b} against {fk_a}, default options: fk_a pairs, FK_b is one-sided.
        {"ForeignKeyMergeSortsByTheCaseRule",
         3,
         {kParent,
          "CREATE TABLE {t} (x INTEGER, y INTEGER, CONSTRAINT \"{t}_fk_a\" FOREIGN KEY (x) "
          "REFERENCES {p} (id), CONSTRAINT \"{t}_FK_b\" FOREIGN KEY (y) REFERENCES {p} (id))"},
         {kParent,
          "CREATE TABLE {t} (x INTEGER, y INTEGER, CONSTRAINT \"{t}_fk_a\" FOREIGN KEY (x) "
          "REFERENCES {p} (id))"},
         {},
         {"0:kq25_foreignkeymergesortsbythecaserule_fk_a|kq25_foreignkeymergesortsbythecaserule_"
          "p|id|kq25_foreignkeymergesortsbythecaserule|x",
          "222000:kq25_foreignkeymergesortsbythecaserule_FK_b|kq25_"
          "foreignkeymergesortsbythecaserule_p|id|kq25_foreignkeymergesortsbythecaserule|y"},
         {"0:kq25_foreignkeymergesortsbythecaserule_fk_a|kq25_foreignkeymergesortsbythecaserule_"
          "p|id|kq25_foreignkeymergesortsbythecaserule|x",
          "333000:"},
         {1},
         {"PostgreSQL", "MariaDB"}},
        // SQLite reports no key names: the names the reader makes up of what each key is pair
        // the keys, whatever order the tables declare them in.
        {"ForeignKeysWithMadeUpNames",
         3,
         {kParent,
          "CREATE TABLE {t} (x INTEGER REFERENCES {p} (id), y INTEGER REFERENCES {p} (id))"},
         {kParent,
          "CREATE TABLE {t} (y INTEGER REFERENCES {p} (id), x INTEGER REFERENCES {p} (id))"},
         {},
         {"0:kq25_foreignkeyswithmadeupnames_kq25_foreignkeyswithmadeupnames_p_fk(x)(id)|kq25_"
          "foreignkeyswithmadeupnames_p|id|kq25_foreignkeyswithmadeupnames|x",
          "0:kq25_foreignkeyswithmadeupnames_kq25_foreignkeyswithmadeupnames_p_fk(y)(id)|kq25_"
          "foreignkeyswithmadeupnames_p|id|kq25_foreignkeyswithmadeupnames|y"},
         {"0:kq25_foreignkeyswithmadeupnames_kq25_foreignkeyswithmadeupnames_p_fk(x)(id)|kq25_"
          "foreignkeyswithmadeupnames_p|id|kq25_foreignkeyswithmadeupnames|x",
          "0:kq25_foreignkeyswithmadeupnames_kq25_foreignkeyswithmadeupnames_p_fk(y)(id)|kq25_"
          "foreignkeyswithmadeupnames_p|id|kq25_foreignkeyswithmadeupnames|y"},
         {},
         {"SQLite"}},
    };
}

// The trace lines each run starts and ends with.
const char* kTraceNames[] = {"Desig", "Primary", "Indexes", "Foreign Keys"};

void PrintTo(const RunCase& c, std::ostream* os)
{
    *os << c.name;
}

void RunKind(int kind, const KQTableInfo* l, const KQTableInfo* r, const KQComparisonOptions& o,
             KQCompareProgress& progress, KQCompareStop& stop, KQDataCompareResult& result)
{
    switch (kind) {
    case 0:
        KQRunStructureComparison(l, r, o, progress, stop, result);
        break;
    case 1:
        KQRunPrimaryKeyComparison(l, r, o, progress, stop, result);
        break;
    case 2:
        KQRunIndexComparison(l, r, o, progress, stop, result);
        break;
    default:
        KQRunForeignKeyComparison(l, r, o, progress, stop, result);
        break;
    }
}

using SchemaRunsDb = SchemaDbTest<std::tuple<TestDbms, RunCase>>;

TEST_P(SchemaRunsDb, Case)
{
    const RunCase& c = std::get<1>(GetParam());
    if (!RunsHere(c.dbms))
        GTEST_SKIP();
    const QString table = QStringLiteral("kq25_") + QString::fromStdString(c.name).toLower();
    Make(0, c.left, table);
    Make(1, c.right, table);
    KQTableInfo lt, rt;
    DescribeTable(lt, &left, table, c.leftFields.split(QLatin1Char(','), Qt::SkipEmptyParts), {});
    DescribeTable(rt, &right, table, c.rightFields.split(QLatin1Char(','), Qt::SkipEmptyParts), {});
    lt.m_sortMode = c.leftSort;
    rt.m_sortMode = c.rightSort;
    KQComparisonOptions options;
    if (c.options)
        c.options(options);
    RecordingCompareProgress progress;
    KQCompareStop stop;
    KQDataCompareResult result;
    TraceCapture trace;
    ASSERT_NO_THROW(RunKind(c.kind, &lt, &rt, options, progress, stop, result));
    for (const char* when : {"START", "FINISH"})
        EXPECT_NE(trace.Text().find(QStringLiteral("<><><><><%1 Compare %2 Left Table '%3' Right "
                                                   "Table '%3'\r\n")
                                        .arg(QString::fromLatin1(kTraceNames[c.kind]),
                                             QString::fromLatin1(when), table)
                                        .toStdString()),
                  std::string::npos)
            << when;
    EXPECT_EQ(result.outcome, KQCompareOutcome::Complete);
    EXPECT_EQ(Rows(*result.left, Cells(c.kind)), c.expectLeft);
    EXPECT_EQ(Rows(*result.right, Cells(c.kind)), c.expectRight);
    EXPECT_EQ(result.differenceRows, c.differenceRows);
    // Every recorded row was reported as a difference or a missing row.
    EXPECT_EQ(progress.differences + progress.missing,
              static_cast<std::int64_t>(c.differenceRows.size()));
    ASSERT_FALSE(progress.calls.empty());
    EXPECT_EQ(progress.calls.front(), QStringLiteral("PreparationCompar"));
}

std::string CaseName(const testing::TestParamInfo<std::tuple<TestDbms, RunCase>>& info)
{
    return std::get<0>(info.param).name + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Dbms, SchemaRunsDb,
                         testing::Combine(testing::ValuesIn(TestDatabases()),
                                          testing::ValuesIn(Cases())),
                         CaseName);

// ---- sides that cannot be read, and a stop

// One table of each aspect on both sides: a key, an index and a foreign key.
const QStringList kEveryAspect = {
    kParent,
    "CREATE TABLE {t} (id INTEGER NOT NULL PRIMARY KEY, x INTEGER REFERENCES {p} (id), "
    "y INTEGER)",
    "CREATE INDEX {t}_xy ON {t} (x, y)"};

const char* kRunErrors[] = {
    "Select Fields Properties Fatal Error", "Select Primary Keys Properties Fatal Error",
    "Select Indexes Properties Fatal Error", "Select Foreign Keys Properties Fatal Error"};

class SchemaRunsFailDb : public SchemaDbTest<TestDbms>
{
protected:
    void Describe(KQTableInfo& t, KQConnection* c, const QString& table)
    {
        DescribeTable(t, c, table, {QStringLiteral("id"), QStringLiteral("x"), QStringLiteral("y")},
                      {});
    }
};

// A table dropped by another connection after the descriptors were made: each run fails on
// that side with its text and never reports the connection lost; with both tables gone the
// left side fails.
TEST_P(SchemaRunsFailDb, TableDroppedAfterTheDescriptorWasMade)
{
    for (int kind = 0; kind < 4; ++kind)
        for (int gone : {0, 1, 2}) { // 2: both sides
            SCOPED_TRACE("kind " + std::to_string(kind) + ", gone " + std::to_string(gone));
            const QString table = QStringLiteral("kq25_gone%1%2").arg(kind).arg(gone);
            Make(0, kEveryAspect, table);
            Make(1, kEveryAspect, table);
            KQTableInfo lt, rt;
            Describe(lt, &left, table);
            Describe(rt, &right, table);
            for (int side = 0; side < 2; ++side)
                if (gone == side || gone == 2)
                    DropElsewhere(side, table);
            RecordingCompareProgress progress;
            KQCompareStop stop;
            KQDataCompareResult result;
            ExpectUnreadable(
                [&] { RunKind(kind, &lt, &rt, KQComparisonOptions(), progress, stop, result); },
                QString::fromLatin1(kRunErrors[kind]), gone == 2 ? 0 : gone, false);
            EXPECT_EQ(result.outcome, KQCompareOutcome::Failed);
            ASSERT_TRUE(result.error.has_value());
            EXPECT_EQ(result.error->GetSide(), gone == 2 ? 0 : gone);
            EXPECT_EQ(result.left->store.GetRowCount(), 0);
        }
}

// A session the server ended: the run fails on that side and the connection is lost.
TEST_P(SchemaRunsFailDb, SessionEndedByTheServer)
{
    if (!Is("PostgreSQL"))
        GTEST_SKIP() << "ends a session with pg_terminate_backend";
    const QString table = QStringLiteral("kq25_ended");
    Make(0, kEveryAspect, table);
    Make(1, kEveryAspect, table);
    for (int kind = 0; kind < 4; ++kind) {
        SCOPED_TRACE("kind " + std::to_string(kind));
        KQConnection session;
        ASSERT_EQ(session.Open(Dsn(1)), 1);
        QString backend;
        {
            odbc::Cursor pid(*session.Database(), QStringLiteral("SELECT pg_backend_pid()"));
            ASSERT_TRUE(pid.next());
            backend = pid.text(0).value_or(QString());
        }
        ASSERT_EQ(left.ExecDirect(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(backend)),
                  1);
        KQTableInfo lt, rt;
        Describe(lt, &left, table);
        Describe(rt, &session, table);
        RecordingCompareProgress progress;
        KQCompareStop stop;
        KQDataCompareResult result;
        ExpectUnreadable(
            [&] { RunKind(kind, &lt, &rt, KQComparisonOptions(), progress, stop, result); },
            QString::fromLatin1(kRunErrors[kind]), 1, true);
        EXPECT_EQ(result.outcome, KQCompareOutcome::Failed);
    }
}

// Stop asked for during the first pass: the run ends after it with that pass's rows.
TEST_P(SchemaRunsFailDb, StopAfterTheFirstPass)
{
    const QString table = QStringLiteral("kq25_stop");
    const QStringList twice = {
        kParent,
        "CREATE TABLE {t} (id INTEGER NOT NULL, x INTEGER REFERENCES {p} (id), y INTEGER "
        "REFERENCES {p} (id), CONSTRAINT {t}_pk PRIMARY KEY (id, x))",
        "CREATE INDEX {t}_xy ON {t} (x, y)"};
    Make(0, twice, table);
    Make(1, twice, table);
    class StopAtFirstStep : public RecordingCompareProgress
    {
    public:
        explicit StopAtFirstStep(KQCompareStop& stop) : m_stop(stop) {}
        void OnCall(const QString& line) override
        {
            if (line.startsWith(QLatin1String("PogressStep")))
                m_stop.request(KQCompareStop::Stop);
        }

    private:
        KQCompareStop& m_stop;
    };
    for (int kind = 0; kind < 4; ++kind) {
        SCOPED_TRACE("kind " + std::to_string(kind));
        KQTableInfo lt, rt;
        Describe(lt, &left, table);
        Describe(rt, &right, table);
        KQCompareStop stop;
        StopAtFirstStep progress(stop);
        KQDataCompareResult result;
        ASSERT_NO_THROW(RunKind(kind, &lt, &rt, KQComparisonOptions(), progress, stop, result));
        EXPECT_EQ(result.outcome, KQCompareOutcome::Stopped);
        EXPECT_EQ(result.left->store.GetRowCount(), 1);
        EXPECT_EQ(result.right->store.GetRowCount(), 1);
        EXPECT_EQ(result.left->store.GetRow(0)->GetData(),
                  kind == 2 ? KQ_MARK_SHADE_A : KQ_MARK_IDENTICAL);
    }
}

INSTANTIATE_TEST_SUITE_P(Dbms, SchemaRunsFailDb, testing::ValuesIn(TestDatabases()),
                         KQ_PARAM_NAME(TestDbms, name));

} // namespace
