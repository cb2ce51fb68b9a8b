// The silent structure, primary key, index and foreign key comparisons against the real
// drivers (each case on each DBMS's two data sources, answer 1, 0 or -1), sides that cannot be
// read, a virtual table against its table, a chosen set of comparisons for one pair, and pairs
// of tables on two DBMSs against the structure dialog's answer.

#include "schemafixture.h"

#include "compare/schema/aspectcompare.h"
#include "dbaccess/jobs/progress.h"
#include "compare/schema/schemaruns.h"
#include "dbaccess/jobs/stop.h"
#include "core/options/comparisonoptions.h"
#include "core/settings/settings.h"

#include "support/tracecapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace kqtest;

namespace {

// One comparison of two tables with its expected answer. The cases are written as positional
// lists, so a new field belongs at the end with a default; put in between, it would shift the
// values of the existing cases.
struct SilentCase
{
    // Becomes part of the test's name, where GoogleTest wants letters, digits and underscores and
    // no duplicates, and in lower case part of the table's name.
    std::string name;
    // Also the index into the trace texts of the test and into kSilentErrors, so the numbering
    // must stay the same in all of them and in Silent.
    int aspect;       // 0 structure, 1 primary key, 2 indexes, 3 foreign keys
    QStringList left; // statements; {t} the case's table, {p} its parent table
    QStringList right;
    // 1 for the same, 0 for different, -1 for stopped before an answer was found.
    int expected;
    // Changes the default options before the comparison; left empty, the defaults hold.
    std::function<void(KQComparisonOptions&)> options = {};
    bool stopFirst = false;          // a stop is asked for before the comparison starts
    std::set<std::string> dbms = {}; // empty: every DBMS
    // The columns the side's table descriptor is given, separated by commas. They must follow the
    // case's CREATE TABLE: where the right table has no c, rightFields is a,b.
    QString leftFields = QStringLiteral("a,b,c");
    QString rightFields = QStringLiteral("a,b,c");
};

// GoogleTest finds this function by the type of its argument and prints a failed parameter by its
// name; without it the struct would appear as raw bytes.
void PrintTo(const SilentCase& c, std::ostream* os)
{
    *os << c.name;
}

// Left without its closing bracket so that a case can add a clause, as in kColumns + ", PRIMARY
// KEY (a, b))". kTable below is the closed form and is initialised from this string, so it must
// stay after it.
const QString kColumns =
    QStringLiteral("CREATE TABLE {t} (a INTEGER NOT NULL, b INTEGER NOT NULL, c VARCHAR(10)");
const QString kTable = kColumns + ")";
const QString kParent = QStringLiteral("CREATE TABLE {p} (id INTEGER NOT NULL PRIMARY KEY)");
// The arguments fk_a and fk_b name the two keys, with the table's name in front. The quotes keep
// the case of a name such as FK_A, on which the cases about upper and lower case rest; PostgreSQL
// would fold an unquoted name.
const QString kChild = QStringLiteral("CREATE TABLE {t} (a INTEGER, b INTEGER, c INTEGER, "
                                      "CONSTRAINT \"{t}_%1\" FOREIGN KEY (a) REFERENCES {p} (id), "
                                      "CONSTRAINT \"{t}_%2\" FOREIGN KEY (b) REFERENCES {p} (id))");

std::vector<SilentCase> Cases()
{
    // Used for both sides of a case, so the two tables are made by the same statements. One index
    // has two columns and the other is unique.
    const QStringList indexes = {kTable, "CREATE INDEX {t}_a ON {t} (a, b)",
                                 "CREATE UNIQUE INDEX {t}_b ON {t} (c)"};
    // The parent comes first, since the child's foreign keys refer to it.
    const QStringList keys = {kParent, kChild.arg("fk_a", "fk_b")};
    return {
        {"StructureIdentical", 0, {kTable}, {kTable}, 1},
        {"StructureDifferent",
         0,
         {kTable},
         {"CREATE TABLE {t} (a INTEGER NOT NULL, b INTEGER NOT NULL, c INTEGER)"},
         0},
        {"StructureFieldOnOneSideOnly",
         0,
         {kTable},
         {"CREATE TABLE {t} (a INTEGER NOT NULL, b INTEGER NOT NULL)"},
         0,
         {},
         false,
         {},
         "a,b,c",
         "a,b"},
        {"StructureIncludeFlagsDoNotCount",
         0,
         {kTable},
         {"CREATE TABLE {t} (a INTEGER NOT NULL, b INTEGER NOT NULL, c INTEGER)"},
         0,
         [](KQComparisonOptions& o) {
             // With differing and missing rows hidden, the changed type of c must still give 0:
             // these flags choose what is shown and have no say in the silent answer.
             o.nStructShowDifferent = o.nColShowDifferent = 0;
             o.nStructShowMissing = o.nColShowMissing = 0;
         }},
        {"StructureStopBeforeTheFirstDifference", 0, {kTable}, {kTable}, -1, {}, true},
        {"PrimaryKeyIdentical",
         1,
         {kColumns + ", PRIMARY KEY (a, b))"},
         {kColumns + ", PRIMARY KEY (a, b))"},
         1},
        // (The SQLite and MariaDB drivers report a key's columns in table order, numbered so:
        // there both keys read the same.)
        {"PrimaryKeyColumnsSwapped",
         1,
         {kColumns + ", PRIMARY KEY (a, b))"},
         {kColumns + ", PRIMARY KEY (b, a))"},
         0,
         {},
         false,
         {"PostgreSQL"}},
        {"PrimaryKeyOtherColumn",
         1,
         {kColumns + ", PRIMARY KEY (a))"},
         {kColumns + ", PRIMARY KEY (b))"},
         0},
        {"IndexesIdentical", 2, indexes, indexes, 1},
        {"IndexesDifferent",
         2,
         {kTable, "CREATE INDEX {t}_a ON {t} (a)"},
         {kTable, "CREATE INDEX {t}_a ON {t} (b)"},
         0},
        {"IndexesInAnotherOrder",
         2,
         {kTable, "CREATE INDEX {t}_b ON {t} (b)", "CREATE INDEX {t}_a ON {t} (a)"},
         {kTable, "CREATE INDEX {t}_a ON {t} (a)", "CREATE INDEX {t}_b ON {t} (b)"},
         1},
        {"IndexesStopBeforeTheFirstDifference", 2, indexes, indexes, -1, {}, true},
        {"ForeignKeysIdentical", 3, keys, keys, 1},
        {"ForeignKeysDifferent",
         3,
         keys,
         {kParent, "CREATE TABLE {t} (a INTEGER, b INTEGER, c INTEGER, CONSTRAINT {t}_fk_a "
                   "FOREIGN KEY (c) REFERENCES {p} (id), CONSTRAINT {t}_fk_b FOREIGN KEY (b) "
                   "REFERENCES {p} (id))"},
         0},
        // (SQLite's keys have no names: those the reader makes up follow the declaration
        // order, so there keys declared in another order are other keys.)
        {"ForeignKeysInAnotherOrder",
         3,
         keys,
         {kParent, "CREATE TABLE {t} (a INTEGER, b INTEGER, c INTEGER, CONSTRAINT \"{t}_fk_b\" "
                   "FOREIGN KEY (b) REFERENCES {p} (id), CONSTRAINT \"{t}_fk_a\" FOREIGN KEY (a) "
                   "REFERENCES {p} (id))"},
         1,
         {},
         false,
         {"PostgreSQL", "MariaDB"}},
        // Names that differ only in case, case flag off: the same keys.
        {"ForeignKeyNamesDifferOnlyInCase",
         3,
         {kParent, kChild.arg("FK_A", "fk_b")},
         {kParent, kChild.arg("fk_a", "FK_B")},
         1,
         {},
         false,
         {"PostgreSQL", "MariaDB"}},
        {"ForeignKeyNamesDifferInCaseFlagOn",
         3,
         {kParent, kChild.arg("FK_A", "fk_b")},
         {kParent, kChild.arg("fk_a", "FK_B")},
         0,
         [](KQComparisonOptions& o) { o.ForeignKeyFlags.nCaseSensitive = 1; },
         false,
         {"PostgreSQL", "MariaDB"}},
        {"ForeignKeysStopBeforeTheFirstDifference", 3, keys, keys, -1, {}, true},
    };
}

// Turns the aspect's number into the call, so that one test body serves the four comparisons. Both
// progress and stop may be null, as in the tests with dropped tables. Numbers other than 0 to 2 go
// to the foreign keys.
int Silent(int aspect, KQTableInfo* l, KQTableInfo* r, const KQComparisonOptions& o,
           KQCompareProgress* progress, KQCompareStop* stop)
{
    switch (aspect) {
    case 0:
        return KQCompareStructuresSilent(l, r, o, progress, stop);
    case 1:
        // This comparison takes no stop, which is why the cases have a stop for the other three
        // aspects and none for the primary key.
        return KQComparePrimaryKeysSilent(l, r, o, progress);
    case 2:
        return KQCompareIndexesSilent(l, r, o, progress, stop);
    default:
        return KQCompareForeignKeysSilent(l, r, o, progress, stop);
    }
}

using SilentDb = SchemaDbTest<std::tuple<TestDbms, SilentCase>>;

// Makes the two tables, describes them, runs one comparison and checks three things: the answer,
// the lines in the trace and the kinds of progress calls.
TEST_P(SilentDb, Case)
{
    const SilentCase& c = std::get<1>(GetParam());
    // A case that holds for some DBMSs only names them in dbms, and is skipped on the rest.
    if (!RunsHere(c.dbms))
        GTEST_SKIP();
    // In lower case because the statements use the name unquoted and PostgreSQL folds such names:
    // StructureIdentical gives kq25s_structureidentical, the same text in the statement and in the
    // descriptor.
    const QString table = QStringLiteral("kq25s_") + QString::fromStdString(c.name).toLower();
    // Side 0 is the left data source and side 1 the right one. Both tables have the same name, as
    // the trace lines checked below expect.
    Make(0, c.left, table);
    Make(1, c.right, table);
    KQTableInfo lt, rt;
    // The descriptors are made after the tables exist, from the case's own lists of fields.
    DescribeTable(lt, &left, table, c.leftFields.split(QLatin1Char(',')), {});
    DescribeTable(rt, &right, table, c.rightFields.split(QLatin1Char(',')), {});
    KQComparisonOptions options;
    // Calling an empty std::function would throw, so the cases without options are passed over.
    if (c.options)
        c.options(options);
    KQCompareStop stop;
    // Asked for before the comparison begins. The stop cases have identical sides, so an answer of
    // 1 instead of -1 would show that the stop went unnoticed.
    if (c.stopFirst)
        stop.request(KQCompareStop::Stop);
    RecordingCompareProgress progress;
    // Must exist before the comparison runs, or the start line would be missed.
    TraceCapture trace;
    EXPECT_EQ(Silent(c.aspect, &lt, &rt, options, &progress, &stop), c.expected);
    // The start line, and the finish line of a walk that went to its end or was stopped.
    const char* starts[] = {"Design Compare START", "Primary Keys Compare START",
                            "Indexses Compare START", "Foreing Key Compare START"};
    // Indexed by the aspect like the start texts. Both lists must match the trace character for
    // character, and the wording of a start line does not tell that of its finish line.
    const char* finishes[] = {"Design Compare FINISH", "Primary Keys Compare FINISH",
                              "Indexes Compare FINISH", "Foreing Key FINISH"};
    // One arg call fills both places of %1, since the table has the same name on both sides.
    const QString names = QStringLiteral(" Left Table '%1' Right Table '%1'\r\n").arg(table);
    EXPECT_NE(trace.Text().find(
                  (QStringLiteral("<><><><><<><><><>") + starts[c.aspect] + names).toStdString()),
              std::string::npos);
    // The finish line is demanded for 1 and -1, so a stopped comparison must close its trace as
    // well. For 0 nothing is checked about it.
    if (c.expected != 0) {
        EXPECT_NE(
            trace.Text().find(
                (QStringLiteral("<><><><><<><><><>") + finishes[c.aspect] + names).toStdString()),
            std::string::npos);
    }
    // Only the range and the steps are posted.
    for (const QString& call : progress.calls)
        EXPECT_TRUE(call.startsWith(QLatin1String("SetPogressRange")) ||
                    call.startsWith(QLatin1String("PogressStep")))
            << call.toStdString();
}

// Gives names such as SQLite_StructureIdentical, which can be used in a test filter.
std::string CaseName(const testing::TestParamInfo<std::tuple<TestDbms, SilentCase>>& info)
{
    return std::get<0>(info.param).name + "_" + std::get<1>(info.param).name;
}

// Pairs each test database with each case. Cases meant for some DBMSs are still made for the
// others and skip themselves in the test body.
INSTANTIATE_TEST_SUITE_P(Dbms, SilentDb,
                         testing::Combine(testing::ValuesIn(TestDatabases()),
                                          testing::ValuesIn(Cases())),
                         CaseName);

// ---- sides that cannot be read, virtual tables, several comparisons of one pair

const char* kSilentErrors[] = {
    "Select Columns Properties Fatal Error", "Select Primary Keys Properties Fatal Error",
    "Select Indexes Properties Fatal Error", "Select Foreign Keys Properties Fatal Error"};

// Tests that take the DBMS alone as their parameter and make their own tables, instead of drawing
// them from the list of cases.
class SilentOtherDb : public SchemaDbTest<TestDbms>
{
protected:
    // A table with a primary key, a foreign key and an index, so that each of the four comparisons
    // has something to read. The statements depend on their order: parent, table, index.
    const QStringList everyAspect = {kParent,
                                     "CREATE TABLE {t} (a INTEGER NOT NULL PRIMARY KEY, b INTEGER "
                                     "REFERENCES {p} (id), c VARCHAR(10))",
                                     "CREATE INDEX {t}_bc ON {t} (b, c)"};
};

// A table gone on one side, or on both: never an answer, always the side's exception.
TEST_P(SilentOtherDb, TableDroppedAfterTheDescriptorWasMade)
{
    // Four aspects by three ways of being gone make twelve rounds, each with its own table: aspect
    // 2 with the right side gone uses kq25s_gone21.
    for (int aspect = 0; aspect < 4; ++aspect)
        for (int gone : {0, 1, 2}) { // 2: both sides
            SCOPED_TRACE("aspect " + std::to_string(aspect) + ", gone " + std::to_string(gone));
            const QString table = QStringLiteral("kq25s_gone%1%2").arg(aspect).arg(gone);
            Make(0, everyAspect, table);
            Make(1, everyAspect, table);
            KQTableInfo lt, rt;
            // The descriptors must be made while the tables still exist. The drop that follows
            // leaves them pointing at a table that is gone, which is the situation under test.
            DescribeTable(lt, &left, table, {"a", "b", "c"}, {});
            DescribeTable(rt, &right, table, {"a", "b", "c"}, {});
            for (int side = 0; side < 2; ++side)
                if (gone == side || gone == 2)
                    DropElsewhere(side, table);
            try {
                const int answer =
                    Silent(aspect, &lt, &rt, KQComparisonOptions(), nullptr, nullptr);
                // Reached when no exception came. An answer of 0 or 1 would pass off an unreadable
                // table as compared.
                ADD_FAILURE() << "answered " << answer;
            } catch (const KQException& e) {
                // The text tells which of the four reads failed, so it is chosen by the aspect.
                EXPECT_EQ(e.GetText(), QString::fromLatin1(kSilentErrors[aspect]));
                EXPECT_EQ(e.GetCode(), 1);
                // With both tables gone, the left side, 0, is the one named.
                EXPECT_EQ(e.GetSide(), gone == 2 ? 0 : gone);
                // A missing table must not pass for a lost connection, since the connection itself
                // still works.
                EXPECT_FALSE(e.IsConnectionLost());
            }
        }
}

// A virtual table against its table: all its columns against the table's enabled fields.
TEST_P(SilentOtherDb, VirtualTableAgainstItsTable)
{
    SettingsPlace place;
    const QString table = QStringLiteral("kq25s_real");
    Make(0, {"CREATE TABLE {t} (a INTEGER NOT NULL, b VARCHAR(10))"}, table);
    Make(1, {"CREATE TABLE {t} (a INTEGER NOT NULL, b VARCHAR(10))"}, table);
    // The definition is stored under the left data source's name, with the virtual table's name as
    // the key, and must be there before the descriptor is made. The three places of %1 all become
    // kq25s_real.
    ASSERT_TRUE(KQSetConSettingString(
        QStringLiteral("CUSTOMTABLE_") + Dsn(0), QStringLiteral("kq25s_virtual"),
        QStringLiteral("SELECT %1.a AS a, %1.b AS b FROM %1").arg(table)));
    KQTableInfo lt, rt;
    // The virtual table's own field records say nothing: all its columns count.
    DescribeTable(lt, &left, QStringLiteral("kq25s_virtual"), {"a"}, {}, KQ_OBJ_VIRTUALTABLE);
    DescribeTable(rt, &right, table, {"a", "b"}, {});
    RecordingCompareProgress progress;
    // An answer of 1 shows that b was compared too, although the left descriptor was given a
    // alone.
    EXPECT_EQ(KQCompareStructuresSilent(&lt, &rt, KQComparisonOptions(), &progress, nullptr), 1);
    // Two virtual columns stand against two enabled fields of the table.
    EXPECT_EQ(progress.calls.front(), QStringLiteral("SetPogressRange 2 2"));
    // A field the table switched off leaves a virtual column without a partner.
    rt.GetField(1)->enabled = 0;
    EXPECT_EQ(KQCompareStructuresSilent(&lt, &rt, KQComparisonOptions(), nullptr, nullptr), 0);
}

// A virtual table whose definition reads kq98_src under the alias kq98_t, beside a real table
// kq98_t whose columns are integers: its columns are kq98_src's, so '1' against '01' is a
// difference, on every route by which its definition names kq98_src.
TEST_P(SilentOtherDb, VirtualColumnsAreThoseOfTheTableTheirAliasNames)
{
    SettingsPlace place;
    const QString source = QStringLiteral("kq98_src");
    Make(0, {"CREATE TABLE {t} (id INTEGER NOT NULL PRIMARY KEY, w VARCHAR(10))",
             "INSERT INTO {t} VALUES (1, '1')", "INSERT INTO {t} VALUES (2, '2')"},
         source);
    // The decoy: if the column types were taken from this table because of its name, w would be an
    // integer, '1' and '01' would both be the number 1, and the difference would vanish.
    Make(0, {"CREATE TABLE {t} (id INTEGER, w INTEGER)"}, QStringLiteral("kq98_t"));
    const QString target = QStringLiteral("kq98_dst");
    // Row 1 differs from the source as text but not as a number, and row 2 is the same on both
    // sides, so the answer hangs on the type given to w.
    Make(1, {"CREATE TABLE {t} (id INTEGER NOT NULL PRIMARY KEY, w VARCHAR(10))",
             "INSERT INTO {t} VALUES (1, '01')", "INSERT INTO {t} VALUES (2, '2')"},
         target);
    // The alias without AS, the alias with AS, a join of the source with itself, and a subquery.
    // The join is on the primary key, so each of the four yields the same two rows.
    const char* const froms[] = {"kq98_src kq98_t", "kq98_src AS kq98_t",
                                 "kq98_src kq98_t JOIN kq98_src x ON x.id = kq98_t.id",
                                 "(SELECT id, w FROM kq98_src) kq98_t"};
    for (const char* from : froms) {
        SCOPED_TRACE(from);
        // Each round overwrites the definition under the same name, and the descriptor is made
        // afresh after it.
        ASSERT_TRUE(KQSetConSettingString(
            QStringLiteral("CUSTOMTABLE_") + Dsn(0), QStringLiteral("kq98_vt"),
            QStringLiteral("SELECT kq98_t.id AS id, kq98_t.w AS w FROM %1 ORDER BY kq98_t.id")
                .arg(QString::fromUtf8(from))));
        KQTableInfo lt, rt;
        DescribeTable(lt, &left, QStringLiteral("kq98_vt"), {"id", "w"}, {}, KQ_OBJ_VIRTUALTABLE);
        // The key id pairs the rows of the two sides, so row 1 is compared with row 1.
        DescribeTable(rt, &right, target, {"id", "w"}, QStringLiteral("id"));
        KQPairComparisonJob job;
        job.data = 1;
        // The returned 0 speaks of the run, not of the tables; the comparison's answer is in
        // dataResult, checked next.
        EXPECT_EQ(KQRunPairComparisons(&lt, &rt, &job, KQComparisonOptions(), nullptr, nullptr), 0);
        EXPECT_EQ(job.dataResult, 0) << "'1' and '01' are two texts";
    }
}

// The comparisons switched on run and answer; the others keep what the job held.
TEST_P(SilentOtherDb, PairComparisonsRunWhatIsSwitchedOn)
{
    const QString table = QStringLiteral("kq25s_pair");
    Make(0, everyAspect, table);
    Make(1, everyAspect, table);
    KQTableInfo lt, rt;
    // The data comparison needs a as its key. The statements insert no rows, so it compares two
    // empty tables, which count as the same.
    DescribeTable(lt, &left, table, {"a", "b", "c"}, QStringLiteral("a"));
    DescribeTable(rt, &right, table, {"a", "b", "c"}, QStringLiteral("a"));
    struct Switches
    {
        int structure, index, primaryKey, data, foreignKey;
    };
    // The second set is the reverse of the first, so each of the five comparisons is switched on
    // once and off once.
    for (const Switches s : {Switches{1, 0, 1, 1, 0}, Switches{0, 1, 0, 0, 1}}) {
        KQPairComparisonJob job;
        job.structure = s.structure;
        job.index = s.index;
        job.primaryKey = s.primaryKey;
        job.data = s.data;
        job.foreignKey = s.foreignKey;
        // 7 is none of the answers 1, 0 and -1, so a result that was not written can be told from
        // one that was.
        job.structureResult = job.indexResult = job.primaryKeyResult = job.dataResult =
            job.foreignKeyResult = 7;
        EXPECT_EQ(KQRunPairComparisons(&lt, &rt, &job, KQComparisonOptions(), nullptr, nullptr), 0);
        // The two sides are made alike, so a comparison that ran gives 1, and one that did not
        // leaves the 7.
        EXPECT_EQ(job.structureResult, s.structure ? 1 : 7);
        EXPECT_EQ(job.indexResult, s.index ? 1 : 7);
        EXPECT_EQ(job.primaryKeyResult, s.primaryKey ? 1 : 7);
        EXPECT_EQ(job.dataResult, s.data ? 1 : 7);
        EXPECT_EQ(job.foreignKeyResult, s.foreignKey ? 1 : 7);
    }
}

INSTANTIATE_TEST_SUITE_P(Dbms, SilentOtherDb, testing::ValuesIn(TestDatabases()),
                         KQ_PARAM_NAME(TestDbms, name));

// ---- pairs across DBMSs

// The silent structure comparison of two tables on two DBMSs answers as the structure dialog:
// what a migration made alike (a type, a default, a nullability, an identity, a CHECK as each
// DBMS writes it) is identical, a real difference stays a difference.
TEST(SilentAcrossDbms, AnswersAsTheStructureDialog)
{
    // Unlike the tests of column types, this one fails instead of skipping when no databases are
    // configured. Its cases need SQLite, PostgreSQL and MariaDB together.
    ASSERT_TRUE(TestDatabasesConfigured());
    struct Case
    {
        const char* label;
        const char* leftDbms;
        const char* rightDbms;
        const char* left; // the columns of kq111i_t
        const char* right;
        int expected;
    };
    // In SQLite, INTEGER PRIMARY KEY numbers its rows by itself. It therefore equals an
    // AUTO_INCREMENT or identity key on the other side, but differs from a plain integer key. The
    // last case differs in nothing but the sign in its CHECK.
    const Case cases[] = {
        {"SqliteRowIdAgainstAutoIncrement", "SQLite", "MariaDB",
         "id INTEGER PRIMARY KEY, v integer", "id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, v INT",
         1},
        {"SqliteAgainstPostgreSqlTypes", "SQLite", "PostgreSQL",
         "id INTEGER PRIMARY KEY, s varchar(10), n numeric(10,2)",
         "id integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, s varchar(10), "
         "n numeric(10,2)",
         1},
        {"PostgreSqlAgainstMariaDbTypesDefaultsCheck", "PostgreSQL", "MariaDB",
         "id integer PRIMARY KEY, s varchar(10) DEFAULT 'x', t text, v integer CHECK (v > -5)",
         "id int PRIMARY KEY, s varchar(10) DEFAULT 'x', t longtext, v int CHECK (v > -5)", 1},
        {"PostgreSqlAgainstMariaDbOtherType", "PostgreSQL", "MariaDB",
         "id integer PRIMARY KEY, v integer", "id int PRIMARY KEY, v bigint", 0},
        {"SqliteAgainstPostgreSqlOtherDefault", "SQLite", "PostgreSQL",
         "id integer PRIMARY KEY, s varchar(10) DEFAULT 'x'",
         "id integer PRIMARY KEY, s varchar(10) DEFAULT 'y'", 0},
        {"SqliteRowIdAgainstPlainKey", "SQLite", "PostgreSQL", "id INTEGER PRIMARY KEY, v integer",
         "id integer PRIMARY KEY, v integer", 0},
        {"PostgreSqlAgainstMariaDbOtherCheck", "PostgreSQL", "MariaDB",
         "id integer PRIMARY KEY, v integer CHECK (v > -5)",
         "id int PRIMARY KEY, v int CHECK (v > 5)", 0},
    };
    const QString table = QStringLiteral("kq111i_t");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        KQConnection l;
        KQConnection r;
        // The left table goes to the left data source of one DBMS and the right table to the right
        // data source of another, so the two sides have separate connections.
        ASSERT_EQ(l.Open(QString::fromStdString(FindTestDbms(c.leftDbms)->leftDsn)), 1);
        ASSERT_EQ(r.Open(QString::fromStdString(FindTestDbms(c.rightDbms)->rightDsn)), 1);
        const char* columns[2] = {c.left, c.right};
        QStringList fields[2];
        KQConnection* sides[2] = {&l, &r};
        for (int side = 0; side < 2; ++side) {
            // The result is ignored, because the table is normally absent. The drop matters after
            // a round that an ASSERT ended before its own clean-up.
            sides[side]->ExecDirect(QStringLiteral("DROP TABLE ") + table);
            QString error;
            ASSERT_EQ(sides[side]->ExecDirect(QStringLiteral("CREATE TABLE %1 (%2)")
                                                  .arg(table, QString::fromLatin1(columns[side])),
                                              &error),
                      1)
                << error.toStdString();
            for (const QString& column : QString::fromLatin1(columns[side]).split(','))
                fields[side] << column.trimmed().section(QLatin1Char(' '), 0, 0);
        }
        KQTableInfo lt, rt;
        DescribeTable(lt, &l, table, fields[0], {});
        DescribeTable(rt, &r, table, fields[1], {});
        RecordingCompareProgress progress;
        KQCompareStop stop;
        KQDataCompareResult shown;
        KQRunStructureComparison(&lt, &rt, KQComparisonOptions(), progress, stop, shown);
        // The dialog gives rows instead of an answer, so no difference rows stand for 1 and some
        // for 0. This puts its result on the scale of the silent comparison.
        EXPECT_EQ(shown.differenceRows.empty() ? 1 : 0, c.expected) << "the dialog";
        EXPECT_EQ(KQCompareStructuresSilent(&lt, &rt, KQComparisonOptions(), nullptr, nullptr),
                  c.expected)
            << "the silent comparison";
        // The third route to the same answer: the job that runs a pair's comparisons, here with
        // the structure alone switched on.
        KQPairComparisonJob job;
        job.structure = 1;
        KQRunPairComparisons(&lt, &rt, &job, KQComparisonOptions(), nullptr, nullptr);
        EXPECT_EQ(job.structureResult, c.expected) << "a package's or batch's pair";
        // The next round uses the same table name, possibly on the same DBMS, with other columns.
        for (KQConnection* side : sides)
            side->ExecDirect(QStringLiteral("DROP TABLE ") + table);
    }
}

} // namespace
