// One attribute at a time on the real servers: two tables alike but for the attribute compare
// different, and twins made by the same statements on the two data sources (two databases)
// compare identical, through the silent structure, index and foreign key comparisons a package
// runs and the shown ones the differences dialog fills.

#include "schemafixture.h"

#include "compare/schema/aspectcompare.h"
#include "dbaccess/jobs/progress.h"
#include "compare/schema/schemaruns.h"
#include "dbaccess/jobs/stop.h"
#include "core/options/comparisonoptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace kqtest;

namespace {

// Picks the pair of comparison functions that Comparison::Run calls. Within this test the numbers
// serve only to tell the switch's branches apart.
enum Aspect
{
    Structure = 0,
    Indexes = 2,
    ForeignKeys = 3
};

// One row of the table in Cases(), filled by position, so the order of the members matters. The
// two functions at the end may be left out. A case that has only the second one must write {} in
// place of the first, as BitWidth does.
struct AttributeCase
{
    // Goes into both the test's name and, lower-cased, the table's name. It must therefore stay
    // unique when case is ignored, and keep to characters allowed in both.
    std::string name;
    std::set<std::string> dbms; // empty: every DBMS
    Aspect aspect;
    // Listed in order of dependency: the parent table comes before its child, and a sequence
    // before the table whose default calls it.
    QStringList left; // statements; {t} the case's table, {p} its parent table
    QStringList right;
    // Applied in both tests, before the function that switches the kind off, so that the latter
    // can undo a flag set here.
    std::function<void(KQComparisonOptions&)> options = {};
    // The option that switches the attribute's kind off, where it has one.
    std::function<void(KQComparisonOptions&)> off = {};
};

// GoogleTest finds this overload by its name and argument type. Without it a failing case would be
// printed as the raw bytes of the struct.
void PrintTo(const AttributeCase& c, std::ostream* os)
{
    *os << c.name;
}

const std::set<std::string> kSqlite = {"SQLite"};
const std::set<std::string> kPostgres = {"PostgreSQL"};
const std::set<std::string> kMariaDb = {"MariaDB"};

// Only column b varies. The tail lands inside the closing parenthesis, so it has to bring its own
// comma: Table("INTEGER", ", CHECK (1 < 2)") ends in "b INTEGER, CHECK (1 < 2))". Text that
// belongs after the parenthesis, such as WITH SYSTEM VERSIONING, is appended by the caller.
QString Table(const QString& b, const QString& tail = QString())
{
    return QStringLiteral("CREATE TABLE {t} (a INTEGER NOT NULL, b %1%2)").arg(b, tail);
}

// The two-column key is what the child's (a, b) refers to. A foreign key of two columns is needed
// for the SET NULL (b) case, which names just one of them.
const QString kParent =
    QStringLiteral("CREATE TABLE {p} (id INTEGER NOT NULL, id2 INTEGER NOT NULL, "
                   "PRIMARY KEY (id, id2))");

// The clauses follow the REFERENCES list directly, so a non-empty text starts with a space. Both
// columns allow nulls, as ON DELETE SET NULL needs, and the constraint's name comes from the
// table, so it is alike on both sides.
QString Child(const QString& clauses)
{
    return QStringLiteral("CREATE TABLE {t} (a INTEGER, b INTEGER, CONSTRAINT {t}_fk FOREIGN KEY "
                          "(a, b) REFERENCES {p} (id, id2)%1)")
        .arg(clauses);
}

// Turns on the comparison of both rules for the SET NULL case. That case's own switch then clears
// the delete flag alone and leaves the update flag at 1.
void DeleteRules(KQComparisonOptions& o)
{
    o.ForeignKeyFlags.nDeleteRule = 1;
    o.ForeignKeyFlags.nUpdateRule = 1;
}

void TypesOff(KQComparisonOptions& o)
{
    o.nColType = 0;
}

// Serves the invisible column and the identity options too: the cases that use it expect those
// attributes to be compared as part of the default.
void DefaultsOff(KQComparisonOptions& o)
{
    o.nColDefault = 0;
}

// In a new case keep the names of indexes and constraints the same on both sides, built from {t},
// or the name would be a second difference. A case without a function to switch its kind off is
// skipped by the second test.
std::vector<AttributeCase> Cases()
{
    // Shared by the index cases so that the index is all that differs. MariaDB can index a sized
    // VARCHAR whole, while a TEXT column would need a prefix length.
    const QString textTable = Table(QStringLiteral("VARCHAR(20)"));
    // Some pairs differ less visibly. In PostgreSQL a plain DESC puts nulls first, so NULLS LAST
    // is a real change. In SQLite INTEGER PRIMARY KEY is an alias of the rowid, but with DESC it
    // is not. The default 'NULL' is a four-letter string, against no default at all.
    // SequenceDefault makes both sequences on both sides, so only the one named in the default
    // differs.
    return {
        // The declared type as the server prints it.
        {"VarcharUnsized", kPostgres, Structure, {Table("varchar")}, {Table("varchar(255)")}, {},
         TypesOff},
        {"NumericUnsized", kPostgres, Structure, {Table("numeric")}, {Table("numeric(28,6)")}},
        {"VarcharArraySize", kPostgres, Structure, {Table("varchar(10)[]")},
         {Table("varchar(20)[]")}},
        {"VarbitSize", kPostgres, Structure, {Table("varbit(1)")}, {Table("varbit(5)")}},
        {"IntervalFields", kPostgres, Structure, {Table("interval year")}, {Table("interval")}},
        {"BitWidth", kMariaDb, Structure, {Table("bit(3)")}, {Table("bit(5)")}, {}, TypesOff},
        {"ZerofillWidth", kMariaDb, Structure, {Table("int(5) zerofill")},
         {Table("int(8) zerofill")}},
        // SQLite's declarations.
        {"GeneratedExpression", kSqlite, Structure, {Table("INTEGER AS (a * 2)")},
         {Table("INTEGER AS (a * 3)")}},
        {"ExpressionIndex", kSqlite, Indexes,
         {textTable, "CREATE INDEX {t}_i ON {t} (lower(b))"},
         {textTable, "CREATE INDEX {t}_i ON {t} (upper(b))"}},
        {"DefaultNullText", kSqlite, Structure, {Table("TEXT DEFAULT 'NULL'")}, {Table("TEXT")}},
        {"IntegerPrimaryKeyDesc", kSqlite, Structure,
         {"CREATE TABLE {t} (a INTEGER PRIMARY KEY DESC, b INTEGER)"},
         {"CREATE TABLE {t} (a INTEGER PRIMARY KEY, b INTEGER)"}},
        // Table and constraint properties.
        {"CheckNamingNoColumn", {}, Structure, {Table("INTEGER", ", CHECK (1 < 2)")},
         {Table("INTEGER")}},
        {"SystemVersioning", kMariaDb, Structure,
         {Table("INTEGER") + " WITH SYSTEM VERSIONING"}, {Table("INTEGER")}},
        {"UniqueNullsNotDistinct", kPostgres, Indexes,
         {textTable, "CREATE UNIQUE INDEX {t}_u ON {t} (b) NULLS NOT DISTINCT"},
         {textTable, "CREATE UNIQUE INDEX {t}_u ON {t} (b)"}},
        {"DeferrableUnique", kPostgres, Indexes,
         {Table("INTEGER", ", CONSTRAINT {t}_u UNIQUE (b) DEFERRABLE")},
         {Table("INTEGER", ", CONSTRAINT {t}_u UNIQUE (b)")}},
        {"ForeignKeyInitiallyDeferred", {"SQLite", "PostgreSQL"}, ForeignKeys,
         {kParent, Child(" DEFERRABLE INITIALLY DEFERRED")}, {kParent, Child("")}},
        {"ForeignKeyMatchFull", kPostgres, ForeignKeys, {kParent, Child(" MATCH FULL")},
         {kParent, Child("")}},
        {"ForeignKeySetNullColumns", kPostgres, ForeignKeys,
         {kParent, Child(" ON DELETE SET NULL (b)")}, {kParent, Child(" ON DELETE SET NULL")},
         DeleteRules, [](KQComparisonOptions& o) { o.ForeignKeyFlags.nDeleteRule = 0; }},
        // Index parts and columns.
        {"IndexPartCollation", kPostgres, Indexes,
         {textTable, "CREATE UNIQUE INDEX {t}_u ON {t} (b COLLATE \"C\")"},
         {textTable, "CREATE UNIQUE INDEX {t}_u ON {t} (b)"}},
        {"IndexPartNocase", kSqlite, Indexes,
         {textTable, "CREATE UNIQUE INDEX {t}_u ON {t} (b COLLATE NOCASE)"},
         {textTable, "CREATE UNIQUE INDEX {t}_u ON {t} (b)"}},
        {"DescNullsLast", kPostgres, Indexes,
         {textTable, "CREATE INDEX {t}_i ON {t} (b DESC NULLS LAST)"},
         {textTable, "CREATE INDEX {t}_i ON {t} (b DESC)"}, {},
         [](KQComparisonOptions& o) { o.IndexFlags.nSortType = 0; }},
        {"IgnoredIndex", kMariaDb, Indexes, {textTable, "CREATE INDEX {t}_i ON {t} (b) IGNORED"},
         {textTable, "CREATE INDEX {t}_i ON {t} (b)"}},
        {"InvisibleColumn", kMariaDb, Structure, {Table("INTEGER INVISIBLE")},
         {Table("INTEGER")}, {}, DefaultsOff},
        {"IdentityStartIncrement", kPostgres, Structure,
         {"CREATE TABLE {t} (a INTEGER GENERATED BY DEFAULT AS IDENTITY (START WITH 1000 "
          "INCREMENT BY 10), b INTEGER)"},
         {"CREATE TABLE {t} (a INTEGER GENERATED BY DEFAULT AS IDENTITY, b INTEGER)"}, {},
         DefaultsOff},
        // A default that names its own database (each side's another).
        {"SequenceDefault", kMariaDb, Structure,
         {"CREATE OR REPLACE SEQUENCE {t}_s", "CREATE OR REPLACE SEQUENCE {t}_q",
          Table("INTEGER DEFAULT nextval({t}_s)")},
         {"CREATE OR REPLACE SEQUENCE {t}_s", "CREATE OR REPLACE SEQUENCE {t}_q",
          Table("INTEGER DEFAULT nextval({t}_q)")}},
    };
}

// The parameter pairs a DBMS with a case. The base class supplies the left and right data sources
// and the helpers that run statements on them.
class AttributeDb : public SchemaDbTest<std::tuple<TestDbms, AttributeCase>>
{
protected:
    // The side's tables of the case dropped (the child first), then made again.
    void Remake(int side, const QStringList& statements, const QString& table)
    {
        // PostgreSQL and MariaDB refuse to drop a parent that a foreign key still refers to. IF
        // EXISTS covers the cases without a parent table. Sequences are not dropped here; their
        // statements say CREATE OR REPLACE instead.
        for (const char* drop : {"DROP TABLE IF EXISTS {t}", "DROP TABLE IF EXISTS {p}"})
            Side(side).ExecDirect(Sql(QString::fromLatin1(drop), table));
        Make(side, statements, table);
    }
};

// Holds a case's table name and options, and can run again after the tables have been remade. It
// keeps references to the fixture and the case, so both must outlive it.
class Comparison
{
public:
    Comparison(AttributeDb& test, const AttributeCase& c, const QString& table, bool off = false)
        : m_test(test), m_case(c), m_table(table)
    {
        if (c.options)
            c.options(m_options);
        // Called without a check, and an empty std::function throws when called. Pass true only
        // for a case that has this function.
        if (off)
            c.off(m_options);
    }

    // The silent answer and the shown run's count of different and one-side rows.
    std::pair<int, int> Run()
    {
        // Described afresh on each run, because the tables may have been dropped and remade since
        // the last one.
        KQTableInfo lt, rt;
        const QStringList fields = {QStringLiteral("a"), QStringLiteral("b")};
        DescribeTable(lt, &m_test.left, m_table, fields, {});
        DescribeTable(rt, &m_test.right, m_table, fields, {});
        KQCompareStop stop;
        RecordingCompareProgress progress;
        KQDataCompareResult result;
        int silent = 0;
        // Both functions of a branch get the same tables and options, so the test can hold the two
        // answers against each other.
        switch (m_case.aspect) {
        case Structure:
            silent = KQCompareStructuresSilent(&lt, &rt, m_options, &progress, &stop);
            KQRunStructureComparison(&lt, &rt, m_options, progress, stop, result);
            break;
        case Indexes:
            silent = KQCompareIndexesSilent(&lt, &rt, m_options, &progress, &stop);
            KQRunIndexComparison(&lt, &rt, m_options, progress, stop, result);
            break;
        case ForeignKeys:
            silent = KQCompareForeignKeysSilent(&lt, &rt, m_options, &progress, &stop);
            KQRunForeignKeyComparison(&lt, &rt, m_options, progress, stop, result);
            break;
        }
        // Rows found on one side only count as well, since an attribute may show as an object the
        // other side lacks. One different row and one left-only row give 2.
        return {silent,
                static_cast<int>(result.different + result.leftOnly + result.rightOnly)};
    }

private:
    AttributeDb& m_test;
    const AttributeCase& m_case;
    const QString m_table;
    KQComparisonOptions m_options;
};

// Three rounds on one pair of tables: left against right, left against left, right against right.
// The twin rounds show that the difference in the first comes from the attribute and not from the
// two databases.
TEST_P(AttributeDb, DifferentAloneAndTwinsIdentical)
{
    const AttributeCase& c = std::get<1>(GetParam());
    if (!RunsHere(c.dbms))
        GTEST_SKIP();
    // VarbitSize gives kq125_varbitsize. Lower case is also how PostgreSQL stores a name written
    // without quotes.
    const QString table = QStringLiteral("kq125_") + QString::fromStdString(c.name).toLower();
    Comparison comparison(*this, c, table);

    Make(0, c.left, table);
    Make(1, c.right, table);
    const auto differs = comparison.Run();
    EXPECT_EQ(differs.first, 0) << "the silent comparison calls them identical";
    EXPECT_GT(differs.second, 0) << "the shown comparison finds no difference";

    // Side 0 still holds the left statements from the first round, so only side 1 changes.
    Remake(1, c.left, table);
    const auto leftTwins = comparison.Run();
    EXPECT_EQ(leftTwins.first, 1) << "twins of the left statements differ";
    EXPECT_EQ(leftTwins.second, 0) << "twins of the left statements differ when shown";

    // Both sides hold the left statements by now, so both have to be remade.
    Remake(0, c.right, table);
    Remake(1, c.right, table);
    const auto rightTwins = comparison.Run();
    EXPECT_EQ(rightTwins.first, 1) << "twins of the right statements differ";
    EXPECT_EQ(rightTwins.second, 0) << "twins of the right statements differ when shown";
}

// With the option that switches its kind off, the attribute alone makes no difference.
TEST_P(AttributeDb, NoDifferenceWithItsKindSwitchedOff)
{
    const AttributeCase& c = std::get<1>(GetParam());
    // The second condition also guards the constructor of Comparison, which calls this function
    // unchecked.
    if (!RunsHere(c.dbms) || !c.off)
        GTEST_SKIP();
    // A name apart from the case above: the program's processes run the two beside each other
    // on the shared databases.
    const QString table =
        QStringLiteral("kq125o_") + QString::fromStdString(c.name).toLower();
    Make(0, c.left, table);
    Make(1, c.right, table);
    // The tables differ just as in the first test. An answer of 1 with no rows therefore shows
    // that the option hid the difference.
    const auto alike = Comparison(*this, c, table, true).Run();
    EXPECT_EQ(alike.first, 1);
    EXPECT_EQ(alike.second, 0);
}

// GoogleTest needs these names to be unique, and would number the cases if it had no such
// function.
std::string CaseName(const testing::TestParamInfo<std::tuple<TestDbms, AttributeCase>>& info)
{
    return std::get<0>(info.param).name + "_" + std::get<1>(info.param).name;
}

// Pairs each database with each case, including those meant for another DBMS; the tests skip these
// themselves.
INSTANTIATE_TEST_SUITE_P(Dbms, AttributeDb,
                         testing::Combine(testing::ValuesIn(TestDatabases()),
                                          testing::ValuesIn(Cases())),
                         CaseName);

} // namespace
