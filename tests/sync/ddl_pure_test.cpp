// The DDL text builders without a database: column types and lines, CREATE TABLE layouts, the
// primary key, index and foreign key scripts, DROP INDEX per DBMS and the Oracle storage clause.

#include "core/options/comparisonoptions.h"
#include "dbaccess/connection.h"
#include "dbaccess/dbms/dbmsrules.h"
#include "dbaccess/dbms/equivalences.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/keyitems.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "sync/structure/ddl/ddlscript.h"

#include <gtest/gtest.h>

#include <functional>

#include <sql.h>
#include <sqlext.h>

namespace {

// Builds columns, keys, indexes and foreign keys in memory from plain literals, passes them to the
// DDL builders and checks the returned text exactly, blanks and line ends included. The Alike
// functions get two catalog texts instead, and their yes or no is checked. A Col reaches a test
// through AddColumn, which turns it into two records, one with text sizes and one with numeric
// sizes. Side and Names supply the DBMS code and the delimiters that decide the dialect. The tests
// share no state: rows, tables and names are built inside the test that uses them.
struct Col
{
    const char* name;
    const char* type;
    int sqlType;
    int columnSize;
    int decimalDigits;
    const char* length;   // the item's length text
    const char* scale;    // the item's scale text (decimal digits, "" when none)
    const char* nulls;    // "Y" or "N"
    const char* def;      // default text
};

// Appends one item and one raw record per call, so the same index in GetAt and GetOrigAt describes
// the same column. The type tests depend on that pairing, because a type's text can need values
// from both records.
void AddColumn(KQColumnArray& columns, const Col& c)
{
    KQColumnItem item;
    item.m_columnName = QString::fromUtf8(c.name);
    item.m_dataType = QString::fromUtf8(c.type);
    // ODBC type codes are small signed numbers and some are negative, SQL_WVARCHAR being -9, so
    // the narrowing to 16 bits keeps their value.
    item.m_sqlType = static_cast<std::int16_t>(c.sqlType);
    item.m_length = QString::fromUtf8(c.length);
    item.m_scale = QString::fromUtf8(c.scale);
    item.m_allowNulls = QString::fromUtf8(c.nulls);
    item.m_defaultValue = QString::fromUtf8(c.def);
    columns.AddColumn(&item);
    // The raw record carries the sizes as numbers, and these may differ from the item's texts. For
    // the decimal case the item says "12" while columnSize is 10, and the expected "decimal( 10,2
    // )" follows the raw record.
    KQOrigColumn raw;
    raw.columnName = item.m_columnName;
    raw.typeName = item.m_dataType;
    raw.sqlType = static_cast<std::int16_t>(c.sqlType);
    raw.columnSize = c.columnSize;
    raw.decimalDigits = static_cast<std::int16_t>(c.decimalDigits);
    columns.AddOrigColumn(raw);
}

// A table together with the connection it belongs to, so that a builder given only the table can
// find the DBMS code and delimiters. The table points into this same object: a copied Side would
// still point at the connection of the one it was copied from, so build it in place and pass the
// address of its table.
struct Side
{
    KQConnection connection;
    KQTableInfo table;

    Side(int dbType, const char* start, const char* end)
    {
        connection.m_dbType = dbType;
        connection.m_startDelimiter = QString::fromUtf8(start);
        connection.m_endDelimiter = QString::fromUtf8(end);
        // The connection is declared before the table, so it is built first and destroyed last,
        // and this pointer stays valid as long as the table exists.
        table.m_connection = &connection;
        table.m_kind = KQ_OBJ_TABLE;
        table.m_name = QStringLiteral("T");
    }
};

// The table name must come already delimited, and qualified where needed, such as
// "[dbo].[Orders]", while the owner is given bare, such as "dbo". The start and end delimiters are
// for the names the builders quote themselves: columns, keys, indexes and referenced tables.
KQDdlNames Names(int dbType, const char* start, const char* end, const char* table,
                 const char* owner = "")
{
    KQDdlNames names;
    names.dbType = dbType;
    names.start = QString::fromUtf8(start);
    names.end = QString::fromUtf8(end);
    names.table = QString::fromUtf8(table);
    names.owner = QString::fromUtf8(owner);
    return names;
}

// ---- Column types ---------------------------------------------------------------------------

struct TypeCase
{
    int dbType;
    Col column;
    const char* expected;
};

// The fixture has no state of its own and only carries the parameter. Each TypeCase below runs as
// a separate test, so one wrong type does not hide the result of the others.
class DdlColumnTypeText : public testing::TestWithParam<TypeCase>
{
};

TEST_P(DdlColumnTypeText, SizesByType)
{
    const TypeCase& c = GetParam();
    Side side(c.dbType, "[", "]");
    KQColumnArray columns;
    AddColumn(columns, c.column);
    // The std::string on the left makes this a comparison of characters. With two const char
    // pointers EXPECT_EQ would compare addresses, which is why the tests convert with toStdString
    // first.
    EXPECT_EQ(KQGetColumnTypeText(columns.GetAt(0), columns.GetOrigAt(0), &side.table).toStdString(),
              c.expected);
}

// The type's name decides as much as its SQL code: money and decimal both report SQL_DECIMAL, but
// only decimal gets "( 10,2 )". Letter case counts too, as "float" stays bare while "FLOAT"
// becomes "FLOAT( 53 )". A dBASE number of size 10 gives 8 with two decimals but 9 with none, so
// the width is not simply the size less the decimals. Access and Excel types are written without a
// size here.
INSTANTIATE_TEST_SUITE_P(
    Types, DdlColumnTypeText,
    testing::Values(
        TypeCase{KQ_DB_SQLSERVER, {"a", "nvarchar", SQL_WVARCHAR, 40, 0, "40", "", "Y", ""},
                 "nvarchar( 40 )"},
        TypeCase{KQ_DB_SQLSERVER, {"a", "timestamp", SQL_BINARY, 8, 0, "8", "", "Y", ""},
                 "timestamp"},
        TypeCase{KQ_DB_SQLSERVER, {"a", "varbinary", SQL_VARBINARY, 16, 0, "16", "", "Y", ""},
                 "varbinary( 16 )"},
        TypeCase{KQ_DB_SQLSERVER, {"a", "money", SQL_DECIMAL, 19, 4, "21", "4", "Y", ""}, "money"},
        TypeCase{KQ_DB_SQLSERVER, {"a", "float", SQL_FLOAT, 53, 0, "8", "", "Y", ""}, "float"},
        TypeCase{KQ_DB_SQLSERVER, {"a", "FLOAT", SQL_FLOAT, 53, 0, "8", "", "Y", ""},
                 "FLOAT( 53 )"},
        TypeCase{KQ_DB_SQLSERVER, {"a", "decimal", SQL_DECIMAL, 10, 2, "12", "2", "Y", ""},
                 "decimal( 10,2 )"},
        TypeCase{KQ_DB_SQLSERVER, {"a", "real", SQL_REAL, 24, 0, "4", "", "Y", ""}, "real"},
        TypeCase{KQ_DB_SQLSERVER, {"a", "varchar", SQL_VARCHAR, 50, 0, "50", "", "Y", ""},
                 "varchar( 50 )"},
        TypeCase{KQ_DB_SQLSERVER, {"a", "int", SQL_INTEGER, 10, 0, "4", "0", "Y", ""}, "int"},
        TypeCase{KQ_DB_SQLSERVER, {"a", "datetime", SQL_TYPE_TIMESTAMP, 23, 3, "16", "", "Y", ""},
                 "datetime"},
        TypeCase{KQ_DB_DBASE, {"a", "N", SQL_NUMERIC, 10, 2, "10", "", "Y", ""}, "N( 8, 2 )"},
        TypeCase{KQ_DB_DBASE, {"a", "N", SQL_NUMERIC, 10, 0, "10", "", "Y", ""}, "N( 9, 0 )"},
        TypeCase{KQ_DB_ACCESS, {"a", "DECIMAL", SQL_DECIMAL, 18, 2, "18", "2", "Y", ""}, "DECIMAL"},
        TypeCase{KQ_DB_EXCEL, {"a", "NUMBER", SQL_DOUBLE, 15, 0, "8", "", "Y", ""}, "NUMBER"},
        // A wide type that reports a narrow SQL type carries one size, its length.
        TypeCase{KQ_DB_ORACLE, {"a", "NVARCHAR2", SQL_VARCHAR, 40, 0, "20", "", "Y", ""},
                 "NVARCHAR2( 20 )"}));

// ---- Default texts --------------------------------------------------------------------------

TEST(DdlDefaultText, OneOuterPairOnly)
{
    // At most one pair goes, so ((0)) becomes (0). The first parenthesis must be closed by the
    // very last character: in (a)+(b) it closes after a, and stripping both ends would leave the
    // broken text a)+(b. Parentheses inside a literal do not count, so (')') gives ')'. Blanks
    // around the pair are dropped as well, and a lone parenthesis stays.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"((0))", "(0)"},
        {"('x')", "'x'"},
        {"  (5)  ", "5"},
        {"now()", "now()"},
        {"nextval('s'::regclass)", "nextval('s'::regclass)"},
        {"current_timestamp(3)", "current_timestamp(3)"},
        {"(a)+(b)", "(a)+(b)"},
        {"(')')", "')'"},
        {"('(' || x)", "'(' || x"},
        {"'x'", "'x'"},
        {"(", "("},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(KQStripDefaultParens(QString::fromUtf8(in)).toStdString(), out) << in;
}

// A partial index's condition as each DBMS prints it: SQLite keeps it as written, PostgreSQL
// prints its own form. A name quoted where it needs no quotes is the same name; quotes that
// keep letter case, or a doubled quote, and the texts of literals still count.
TEST(DdlIndexConditions, TheSameConditionAsEachDbmsPrintsIt)
{
    // Two spellings of an index condition and whether they must count as the same. The pairs
    // expected to differ are as important as the others: a comparison that ignored quotes, case,
    // grouping or casts altogether would still pass the pairs marked true.
    struct Case
    {
        const char* a;
        const char* b;
        bool alike;
    };
    // AND binds tighter than OR, so a > 0 OR b > 0 AND c < 5 equals the form with the AND in
    // parentheses, but not (a > 0 OR b > 0) AND c < 5. A BETWEEN owns the AND inside it: 1 AND 5
    // becomes a >= 1 AND a <= 5, and a < 5 is another condition. Casts to text types are ignored
    // while (d)::integer counts. Blanks can't just be removed, or "a or b" would equal "aor b",
    // and d - -1 must not turn into d - 1.
    const Case cases[] = {
        {"\"d\" > 0", "(d > 0)", true},
        {"`d` > 0", "((d > 0))", true},
        {"\"d_2\" >= 0 AND \"e\" IS NULL", "(d_2 >= 0 and e is null)", true},
        {"\"D\" > 0", "(d > 0)", false},
        {"\"a\"\"b\" > 0", "(ab > 0)", false},
        {"\"a\"\"b\" > 0", "(\"a\"\"b\" > 0)", true},
        {"c = 'X'", "(c = 'x')", false},
        {"c = '\"x\"'", "(c = 'x')", false},
        {"\"d > 0", "(d > 0)", false},
        {"s = 'x'", "((s)::text = 'x'::text)", true},
        {"\"s\" <> 'x'", "((s)::bpchar <> 'x'::bpchar)", true},
        {"s = 'x''::text'", "((s)::text = 'x''::text'::text)", true},
        {"s = 'x'", "((s)::text = 'y'::text)", false},
        {"d > 0", "((d)::integer > 0)", false},
        {"a > 0 AND b IS NULL", "((a > 0) AND (b IS NULL))", true},
        {"a > 0 AND b = 1", "((a > 0) OR (b = 1))", false},
        {"a > 0 AND b IS NOT NULL", "((a > 0) AND (b IS NOT NULL))", true},
        {"lower(c) = 'x' AND a > 0", "((lower(c) = 'x'::text) AND (a > 0))", true},
        {"lower(c) = 'x' AND a > 0", "((lower(c) = 'y'::text) AND (a > 0))", false},
        // An AND group inside an OR, as written and as PostgreSQL prints it; the groups that
        // do change what is meant still count.
        {"a > 0 OR (b > 0 AND c < 5)", "((a > 0) OR ((b > 0) AND (c < 5)))", true},
        {"a > 0 OR b > 0 AND c < 5", "((a > 0) OR ((b > 0) AND (c < 5)))", true},
        {"(a > 0 OR b > 0) AND c < 5", "((a > 0) OR ((b > 0) AND (c < 5)))", false},
        {"(a > 0 OR b > 0) AND c < 5", "(((a > 0) OR (b > 0)) AND (c < 5))", true},
        {"\"a\" > 0 OR (\"b\" > 0 AND \"c\" < 5)", "((a > 0) OR ((b > 0) AND (c < 5)))", true},
        {"NOT (a > 0 AND b > 0)", "(NOT ((a > 0) AND (b > 0)))", true},
        {"NOT (a > 0 AND b > 0)", "((NOT (a > 0)) AND (b > 0))", false},
        {"a BETWEEN 1 AND 5 OR b > 0", "(((a BETWEEN 1 AND 5)) OR (b > 0))", true},
        {"(a + b) * 2 > 0", "((a + b) * 2 > 0)", true},
        {"(a + b) * 2 > 0", "(a + b * 2 > 0)", false},
        {"a > 0 OR (b > 0", "((a > 0) OR (b > 0))", false},
        {"\"S\" = 'x'", "((\"S\")::text = 'x'::text)", true},
        {"\"S\" = 'x'", "((s)::text = 'x'::text)", false},
        {"d > /* at least */ 0", "(d > 0)", true},
        {"d > 0 -- positive", "(d > 0)", true},
        {"D > 0 and E Is Not Null", "((d > 0) AND (e IS NOT NULL))", true},
        {"d - -1 > 0", "(d - 1 > 0)", false},
        {"d = 'a  b'", "(d = 'a b'::text)", false},
        {"\"d\" /* \"e\" */ > 0", "(d > 0)", true},
        {"a or b", "(aor b)", false},
        // Spellings of one meaning: SQLite's == and !=, PostgreSQL's forms of a range, a list
        // and a pattern.
        {"a == 1 AND b != 2", "((a = 1) AND (b <> 2))", true},
        {"a BETWEEN 1 AND 5", "((a >= 1) AND (a <= 5))", true},
        {"a NOT BETWEEN 1 AND 5 OR b > 0", "(((a < 1) OR (a > 5)) OR (b > 0))", true},
        {"a BETWEEN 1 AND 5", "((a >= 1) AND (a < 5))", false},
        {"a BETWEEN -1 AND 5", "((a >= '-1'::integer) AND (a <= 5))", true},
        {"a BETWEEN 1 AND 5", "((a >= '-1'::integer) AND (a <= 5))", false},
        {"s IN ('a', 'b')", "(s = ANY (ARRAY['a'::text, 'b'::text]))", true},
        {"s IN ('a', 'b')",
         "((s)::text = ANY ((ARRAY['a'::character varying, 'b'::character varying])::text[]))",
         true},
        {"s IN ('a', 'b')", "s::text = ANY (ARRAY['a'::character varying]::text[])", false},
        {"s IN ('a', 'b')", "(s = ALL (ARRAY['a'::text, 'b'::text]))", false},
        {"s LIKE 'a%' AND t NOT LIKE 'b'", "((s ~~ 'a%'::text) AND (t !~~ 'b'::text))", true},
        {"s LIKE 'a%'", "(s ~~* 'a%'::text)", false},
    };
    // Each pair is asked in one order only, the first text first. The stream after the macro
    // prints both texts on failure, since the table rows have no labels.
    for (const Case& c : cases)
        EXPECT_EQ(KQIndexConditionsAlike(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.alike)
            << c.a << " / " << c.b;
}

// A CHECK as each DBMS's catalog prints it back (texts taken from the servers): MariaDB turns a
// NOT into the opposite comparison and drops parentheses it does not need, PostgreSQL casts
// literals and adds parentheses. What means the same compares alike; a sign, a cast that
// rounds, a turned comparison and a group that changes the order stay different.
TEST(DdlCheckConditions, TheSameCheckAsEachDbmsPrintsIt)
{
    const int pg = KQ_DB_POSTGRESQL;
    // KQ_DB_MYSQL is the code these tests use for MariaDB; the refusals expected further down name
    // the product that way.
    const int my = KQ_DB_MYSQL;
    const int lite = KQ_DB_SQLITE;
    struct Case
    {
        // The DBMS has to go with each text because the same characters can mean different things.
        // A backslash followed by t inside a literal is a tab to MariaDB but two characters to
        // PostgreSQL, so two CHECK texts that look identical are expected to differ.
        int a;
        const char* checkA;
        int b;
        const char* checkB;
        bool alike;
    };
    // NOT (a >= 1) turns into a < 1, never into a <= 1, and a NOT over an AND also swaps it for
    // OR: NOT (a > 0 AND b > 0) equals a <= 0 OR b <= 0. Widening a to numeric changes nothing,
    // but (1.5)::integer rounds and so counts. Grouping matters where it changes the result: with
    // a, b and c all 1, a - (b - c) is 1 and passes the > 0 check, while a - b - c is -1 and fails
    // it.
    const Case cases[] = {
        // Casts PostgreSQL prints around a literal or a widened column.
        {my, "CHECK (`a` > -5)", pg, "CHECK ((a > '-5'::integer))", true},
        {my, "CHECK (`a` > 5)", pg, "CHECK ((a > '-5'::integer))", false},
        {lite, "CHECK (a > -5)", pg, "CHECK ((a > 5))", false},
        {my, "CHECK (`b` > 10)", pg, "CHECK ((b > (10)::numeric))", true},
        {my, "CHECK (`b` > -1.5)", pg, "CHECK ((b > '-1.5'::numeric))", true},
        {my, "CHECK (`f` > -1.5)", pg, "CHECK ((f > ('-1.5'::numeric)::double precision))", true},
        {my, "CHECK (`d` > '2020-01-01')", pg, "CHECK ((d > '2020-01-01'::date))", true},
        {my, "CHECK (`t` > '2020-01-01 00:00:00')", pg,
         "CHECK ((t > '2020-01-01 00:00:00'::timestamp without time zone))", true},
        {lite, "CHECK (a > 1.5)", pg, "CHECK (((a)::numeric > 1.5))", true},
        {my, "CHECK (`a` > 1.5)", pg, "CHECK ((a > (1.5)::integer))", false},
        {my, "CHECK (`b` > 1)", pg, "CHECK (((b)::integer > 1))", false},
        {my, "CHECK (`s` <> 5)", pg, "CHECK ((s <> '5'::text))", false},
        {my, "CHECK (`a` in (-1,2))", pg, "CHECK ((a = ANY (ARRAY['-1'::integer, 2])))", true},
        {my, "CHECK (`b` in (1,2.5))", pg, "CHECK ((b = ANY (ARRAY[(1)::numeric, 2.5])))", true},
        {my, "CHECK (`a` not in (1,2))", pg, "CHECK ((a <> ALL (ARRAY[1, 2])))", true},
        {my, "CHECK (`a` in (1,2))", pg, "CHECK ((a <> ALL (ARRAY[1, 2])))", false},
        {my, "CHECK (`a` between -5 and 5)", pg,
         "CHECK (((a >= '-5'::integer) AND (a <= 5)))", true},
        // A NOT turned into the opposite comparison, also over AND and OR.
        {lite, "CHECK (NOT w IS NULL)", my, "CHECK (`w` is not null)", true},
        {lite, "CHECK (NOT w IS NULL)", pg, "CHECK ((NOT (w IS NULL)))", true},
        {lite, "CHECK (NOT w IS NULL)", my, "CHECK (`w` is null)", false},
        {pg, "CHECK ((NOT (w IS NULL)))", pg, "CHECK ((w IS NOT NULL))", true},
        {pg, "CHECK ((NOT (a = 1)))", my, "CHECK (`a` <> 1)", true},
        {pg, "CHECK ((NOT (a = 1)))", my, "CHECK (`a` = 1)", false},
        {pg, "CHECK ((NOT (a >= 1)))", my, "CHECK (`a` < 1)", true},
        {pg, "CHECK ((NOT (a >= 1)))", my, "CHECK (`a` <= 1)", false},
        {pg, "CHECK ((NOT (s ~~ 'a%'::text)))", my, "CHECK (`s`  not like 'a%')", true},
        {pg, "CHECK (((NOT (a > 0)) OR (NOT (b > (0)::numeric))))", my,
         "CHECK (`a` <= 0 or `b` <= 0)", true},
        {lite, "CHECK (NOT (a > 0 AND b > 0))", my, "CHECK (`a` <= 0 or `b` <= 0)", true},
        {pg, "CHECK ((NOT ((a > 0) AND (b > 0))))", my, "CHECK (`a` <= 0 and `b` <= 0)", false},
        {pg, "CHECK ((NOT bo))", my, "CHECK (`bo` = 0)", true},
        {pg, "CHECK ((NOT bo))", my, "CHECK (`bo` = 1)", false},
        {pg, "CHECK ((bo = true))", my, "CHECK (`bo` = 1)", true},
        // Signs and the parentheses PostgreSQL adds around arithmetic.
        {pg, "CHECK (((a + 1) > ('-2'::integer * a)))", my, "CHECK (`a` + 1 > -2 * `a`)", true},
        {pg, "CHECK (((a + 1) > ('-2'::integer * a)))", my, "CHECK (`a` + 1 > 2 * `a`)", false},
        {pg, "CHECK (((- a) > 0))", my, "CHECK (-`a` > 0)", true},
        {pg, "CHECK ((a > (+ 5)))", my, "CHECK (`a` > 5)", true},
        {pg, "CHECK ((((a + 1) * 2) > 0))", my, "CHECK ((`a` + 1) * 2 > 0)", true},
        {pg, "CHECK ((((a + 1) * 2) > 0))", my, "CHECK (`a` + 1 * 2 > 0)", false},
        {pg, "CHECK (((a - '-1'::integer) > 0))", my, "CHECK (`a` - -1 > 0)", true},
        {pg, "CHECK ((((a)::numeric - (b - (c)::numeric)) > (0)::numeric))", lite,
         "CHECK (a - (b - c) > 0)", true},
        {pg, "CHECK ((((a)::numeric - (b - (c)::numeric)) > (0)::numeric))", lite,
         "CHECK (a - b - c > 0)", false},
        // Each DBMS's escapes in a literal.
        {pg, "CHECK ((s = 'it''s a\\b'::text))", my, "CHECK (`s` = 'it\\'s a\\\\b')", true},
        {pg, "CHECK ((s = 'a\tb'::text))", my, "CHECK (`s` = 'a\\tb')", true},
        {pg, "CHECK ((s = 'a\\tb'::text))", my, "CHECK (`s` = 'a\\tb')", false},
        {pg, "CHECK ((s ~~ 'a\\%'::text))", my, "CHECK (`s` like 'a\\%')", true},
    };
    // Both DBMS codes are passed along with the texts, unlike the index condition comparison
    // above, which gets the two texts alone.
    for (const Case& c : cases)
        EXPECT_EQ(KQCheckConstraintsAlike(c.a, QString::fromUtf8(c.checkA), c.b,
                                          QString::fromUtf8(c.checkB)),
                  c.alike)
            << c.checkA << " / " << c.checkB;
}

// An index's kind is made as such where the target has it, and refused with the reason where
// it would become another index.
TEST(DdlIndexKinds, MadeAsSuchOrRefused)
{
    // One index on column c of table t, remade for a target DBMS with the given kind. A row
    // expects either a statement or a reason for refusing, since a silently changed kind would
    // leave the table with a different index.
    struct Case
    {
        int dbType;
        const char* kind;
        const char* statement; // empty: refused
        // Only a part of the message is needed here. The SQLite row gives "has no HASH index"
        // without the product or the index name, because the check below uses contains.
        const char* error;
    };
    // The kind is placed where the dialect wants it: MariaDB takes FULLTEXT in front of INDEX,
    // PostgreSQL takes gin after USING and in the letter case given. BTREE on MariaDB yields a
    // plain CREATE INDEX with no kind written.
    const Case cases[] = {
        {KQ_DB_MYSQL, "FULLTEXT", "CREATE FULLTEXT INDEX `ix` ON `t` (`c`)", ""},
        {KQ_DB_MYSQL, "BTREE", "CREATE INDEX `ix` ON `t` (`c`)", ""},
        {KQ_DB_MYSQL, "GIN", "", "MariaDB has no GIN index: index 'ix' was not made"},
        {KQ_DB_POSTGRESQL, "gin", "CREATE INDEX \"ix\" ON \"t\" USING gin (\"c\")", ""},
        {KQ_DB_POSTGRESQL, "", "CREATE INDEX \"ix\" ON \"t\" (\"c\")", ""},
        {KQ_DB_POSTGRESQL, "FULLTEXT", "",
         "PostgreSQL has no FULLTEXT index: index 'ix' was not made"},
        {KQ_DB_SQLITE, "HASH", "", "has no HASH index"},
    };
    for (const Case& c : cases) {
        // Adds the kind to any failure reported until the end of this loop pass, because the two
        // checks below print no label of their own.
        SCOPED_TRACE(c.kind);
        // Only MariaDB gets backticks here; PostgreSQL and SQLite use double quotes. The table
        // name has to be delimited to match, as Names takes it ready made.
        const bool my = c.dbType == KQ_DB_MYSQL;
        const KQDdlNames names =
            Names(c.dbType, my ? "`" : "\"", my ? "`" : "\"", my ? "`t`" : "\"t\"");
        KQIndexDefinition index;
        index.name = QStringLiteral("ix");
        index.kind = QString::fromUtf8(c.kind);
        KQIndexDefinition::Part part;
        part.column = QStringLiteral("c");
        index.parts.push_back(part);
        QString error;
        // Only one definition is handed over, with null in the place before it, and accordingly
        // the expected texts hold no DROP statement. The rules object is looked up by the target's
        // DBMS, which is what makes the same index come out in a different dialect.
        const QStringList statements =
            KQRulesOf(c.dbType).RemakeIndexSql(names, nullptr, &index, &error);
        // The list is joined into one text so that an unexpected second statement would show up in
        // the comparison. A refusal returns an empty list, which joins to an empty text and
        // matches the rows marked as refused.
        EXPECT_EQ(statements.join(QStringLiteral("; ")).toStdString(), c.statement);
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.error))) << error.toStdString();
    }
}

// What else the catalog holds of an index is written where the target's DBMS holds it, and
// refused with the reason where the index would become another one.
TEST(DdlIndexFacts, WrittenOrRefused)
{
    const int pg = KQ_DB_POSTGRESQL;
    const int my = KQ_DB_MYSQL;
    const int lite = KQ_DB_SQLITE;
    struct Case
    {
        const char* name;
        int dbType;
        // Changes the plain index on c that the loop prepares, so a row states only the property
        // under test. It runs on a fresh definition for each row, and nothing set by one row
        // reaches the next.
        std::function<void(KQIndexDefinition&)> set;
        const char* statement; // empty: refused
        const char* error;
    };
    // Makes a setter for a collation and the DBMS it was read from. The inner lambda must capture
    // by value, because it is called later, after the parameters name and from are gone.
    const auto collation = [](const char* name, int from) {
        return [=](KQIndexDefinition& i) {
            i.parts[0].collation = QString::fromUtf8(name);
            // A collation name has a meaning only in the DBMS it comes from. NOCASE read from
            // SQLite is written back for SQLite without quotes but refused for PostgreSQL, while C
            // read from PostgreSQL is written as COLLATE "C".
            i.dbType = from;
        };
    };
    // The rows pair a target that can hold a property with one that can't. Dropping the property
    // quietly would give an index that sorts, compares or enforces differently, so the second kind
    // of row expects no statement and a message naming the property.
    const Case cases[] = {
        {"collation", pg, collation("C", pg), "CREATE INDEX \"ix\" ON \"t\" (\"c\" COLLATE \"C\")",
         ""},
        {"collation of SQLite", lite, collation("NOCASE", lite),
         "CREATE INDEX \"ix\" ON \"t\" (\"c\" COLLATE NOCASE)", ""},
        {"collation of another DBMS", pg, collation("NOCASE", lite), "",
         "PostgreSQL cannot hold the collation NOCASE of a part on c: index 'ix' was not made"},
        {"collation on MariaDB", my, collation("C", pg), "", "MariaDB cannot hold the collation"},
        {"nulls last", pg,
         [](KQIndexDefinition& i) {
             i.parts[0].descending = true;
             // PostgreSQL puts NULLs first in a descending part by default, so NULLS LAST has to
             // be written out after DESC; left out, the index would have the other order.
             i.parts[0].nulls = QStringLiteral("NULLS LAST");
         },
         "CREATE INDEX \"ix\" ON \"t\" (\"c\" DESC NULLS LAST)", ""},
        {"nulls elsewhere", lite,
         [](KQIndexDefinition& i) { i.parts[0].nulls = QStringLiteral("NULLS FIRST"); }, "",
         "SQLite cannot hold NULLS FIRST of a part on c"},
        {"nulls not distinct", pg,
         [](KQIndexDefinition& i) {
             i.unique = true;
             // PostgreSQL by default treats NULLs as distinct, which lets a unique index hold
             // several of them. The clause reverses that, so losing it would change which rows the
             // table accepts.
             i.nullsNotDistinct = true;
         },
         "CREATE UNIQUE INDEX \"ix\" ON \"t\" (\"c\") NULLS NOT DISTINCT", ""},
        {"nulls not distinct elsewhere", my, [](KQIndexDefinition& i) { i.nullsNotDistinct = true; },
         "", "MariaDB cannot hold an index whose NULLs are not distinct"},
        {"ignored", my, [](KQIndexDefinition& i) { i.ignored = true; },
         "CREATE INDEX `ix` ON `t` (`c`) IGNORED", ""},
        {"ignored elsewhere", pg, [](KQIndexDefinition& i) { i.ignored = true; }, "",
         "PostgreSQL cannot hold an index the optimizer ignores"},
        {"deferred without a constraint", pg,
         [](KQIndexDefinition& i) {
             i.unique = true;
             // The index is unique and deferrable but not marked as belonging to a constraint.
             // PostgreSQL has no deferrable form of CREATE INDEX, so this combination must be
             // refused.
             i.deferrable = QStringLiteral("DEFERRABLE");
         },
         "", "PostgreSQL defers only the check of a constraint"},
        {"deferred constraint", pg,
         [](KQIndexDefinition& i) {
             i.unique = true;
             // This flag changes the kind of statement: the same unique index on c is then made
             // with ALTER TABLE ADD CONSTRAINT instead of CREATE UNIQUE INDEX, and the DEFERRABLE
             // text can follow it.
             i.ofConstraint = true;
             i.deferrable = QStringLiteral("DEFERRABLE INITIALLY DEFERRED");
         },
         "ALTER TABLE \"t\" ADD CONSTRAINT \"ix\" UNIQUE (\"c\") DEFERRABLE INITIALLY DEFERRED", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool mariadb = c.dbType == KQ_DB_MYSQL;
        const KQDdlNames names = Names(c.dbType, mariadb ? "`" : "\"", mariadb ? "`" : "\"",
                                       mariadb ? "`t`" : "\"t\"");
        KQIndexDefinition index;
        index.name = QStringLiteral("ix");
        KQIndexDefinition::Part part;
        part.column = QStringLiteral("c");
        index.parts.push_back(part);
        // The part has to be in the list before the setter runs, because several setters write to
        // parts[0], and indexing an empty list is undefined.
        c.set(index);
        QString error;
        const QStringList statements =
            KQRulesOf(c.dbType).RemakeIndexSql(names, nullptr, &index, &error);
        EXPECT_EQ(statements.join(QStringLiteral("; ")).toStdString(), c.statement);
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.error))) << error.toStdString();
    }
}

// ---- What means the same in two DBMSs --------------------------------------------------------

// Types as each DBMS's catalog writes them: a table migrated from one DBMS to another compares
// alike; a real difference (a size, a scale, a width, a zone) stays one.
TEST(DdlEquivalences, ColumnTypes)
{
    const int pg = KQ_DB_POSTGRESQL;
    const int my = KQ_DB_MYSQL;
    const int lite = KQ_DB_SQLITE;
    // Two column types, each with the DBMS whose catalog wrote it. The DBMS decides how the text
    // is read: "timestamp" in MariaDB matches PostgreSQL's timestamp with time zone, but
    // "datetime" does not.
    struct Case
    {
        int a;
        const char* typeA;
        int b;
        const char* typeB;
        bool alike;
    };
    // The number in int(11) is only a display width, so it equals integer, while unsigned shifts
    // the range and counts. In a decimal both numbers count, and a missing scale means 0:
    // DECIMAL(12) equals numeric(12,0). PostgreSQL's bare numeric keeps any scale and so is not
    // decimal(10,0). SQLite's INTEGER holds 64 bits and matches bigint. A character set and
    // collation after varchar(20) do not make the type another one.
    const Case cases[] = {
        {pg, "integer", my, "int(11)", true},
        {pg, "int4", my, "INT", true},
        {pg, "serial", my, "int(11)", true},
        {pg, "integer", my, "int(10) unsigned", false},
        {pg, "integer", my, "bigint(20)", false},
        {pg, "smallint", my, "smallint(6)", true},
        {pg, "bigint", lite, "INTEGER", true},
        {pg, "numeric(10,2)", my, "decimal(10,2)", true},
        {pg, "numeric(10,2)", my, "decimal(10,3)", false},
        {pg, "numeric", my, "decimal(10,0)", false},
        {pg, "numeric(12,0)", lite, "DECIMAL(12)", true},
        {pg, "text", my, "TEXT", true},
        {pg, "text", my, "longtext", true},
        {pg, "text", my, "tinytext", false},
        {pg, "character varying(20)", my, "varchar(20)", true},
        {pg, "character varying(20)", my, "varchar(30)", false},
        {pg, "character(5)", my, "char(5)", true},
        {pg, "timestamp without time zone", my, "DATETIME", true},
        {pg, "timestamp(3) without time zone", my, "datetime(3)", true},
        {pg, "timestamp with time zone", my, "datetime", false},
        {pg, "timestamp with time zone", my, "timestamp", true},
        {pg, "date", my, "date", true},
        {pg, "double precision", my, "double", true},
        {pg, "real", my, "double", false},
        {pg, "boolean", my, "tinyint(1)", true},
        {pg, "bytea", my, "longblob", true},
        {lite, "VARCHAR(40)", pg, "character varying(40)", true},
        {lite, "DATETIME", pg, "timestamp with time zone", true},
        {my, "varchar(20) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin", pg, "character varying(20)",
         true},
        {pg, "integer", pg, "int4", false}, // within one DBMS the texts count
        {pg, "point", my, "point", false},  // no class: the texts count
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            KQColumnTypesAlike(c.a, QString::fromUtf8(c.typeA), c.b, QString::fromUtf8(c.typeB)),
            c.alike)
            << c.typeA << " / " << c.typeB;
}

TEST(DdlEquivalences, ColumnDefaults)
{
    // The PostgreSQL default is always the first argument in this test and the MariaDB one the
    // second.
    const int pg = KQ_DB_POSTGRESQL;
    const int my = KQ_DB_MYSQL;
    struct Case
    {
        const char* pgDefault;
        const char* myDefault;
        bool alike;
    };
    // Casts and outer parentheses around a value are looked through, so '5'::integer equals 5 and
    // (-1) equals -1. Numbers compare by value: 1.50 equals 1.5000000000, but 1.5 is not 1.05. The
    // calls for the current time are matched by meaning and the precision in current_timestamp(3)
    // is ignored. Text inside a literal keeps its letter case, so 'x' and 'X' differ.
    const Case cases[] = {
        {"'x'::character varying", "'x'", true},
        {"'it''s'::text", "'it''s'", true},
        {"'x'::character varying", "'X'", false},
        {"42", "42", true},
        {"1.50", "1.5000000000", true},
        {"1.5", "1.05", false},
        {"now()", "current_timestamp()", true},
        {"CURRENT_TIMESTAMP", "current_timestamp(3)", true},
        {"CURRENT_DATE", "curdate()", true},
        {"true", "1", true},
        {"false", "1", false},
        {"", "NULL", true},
        {"", "0", false},
        {"'5'::integer", "5", true},
        {"(-1)", "-1", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KQColumnDefaultsAlike(pg, QString::fromUtf8(c.pgDefault), my,
                                        QString::fromUtf8(c.myDefault)),
                  c.alike)
            << c.pgDefault << " / " << c.myDefault;
}

// SQLite's catalog gives a string default without its outer quotes, as its driver did.
TEST(DdlEquivalences, SqliteColumnDefaults)
{
    struct Case
    {
        // The DBMS on the other side of the comparison; the SQLite side is fixed.
        int other;
        const char* sqliteDefault;
        const char* otherDefault;
        bool alike;
    };
    const int pg = KQ_DB_POSTGRESQL;
    const int my = KQ_DB_MYSQL;
    // With the outer quotes gone, the text x must be read as the string 'x', and it''s still has
    // its inner quote doubled. Whether 42 was a number or a string can no longer be told, so it
    // equals both 42 and '42'::text. CURRENT_TIMESTAMP is still recognised as a call, but the bare
    // word now is a string and does not equal now().
    const Case cases[] = {
        {pg, "x", "'x'::character varying", true},
        {my, "x", "'x'", true},
        {pg, "it''s", "'it''s'::text", true},
        {pg, "''x''", "'''x'''::text", true},
        {my, "x", "'X'", false},
        {pg, "42", "42", true},
        {pg, "42", "'42'::text", true},
        {my, "-1.50", "-1.5", true},
        {pg, "CURRENT_TIMESTAMP", "now()", true},
        {my, "CURRENT_DATE", "curdate()", true},
        {pg, "NULL", "", true},
        {my, "NULL", "'NULL'", false},
        {pg, "(1 + 2)", "(1 + 2)", true},
        {pg, "now", "now()", false},
    };
    for (const Case& c : cases) {
        const QString lite = QString::fromUtf8(c.sqliteDefault);
        const QString other = QString::fromUtf8(c.otherDefault);
        // Asked in both orders, here and in the next check, so the special reading of a SQLite
        // default has to follow the DBMS code passed with the text and not its position among the
        // arguments.
        EXPECT_EQ(KQColumnDefaultsAlike(KQ_DB_SQLITE, lite, c.other, other), c.alike)
            << c.sqliteDefault << " / " << c.otherDefault;
        EXPECT_EQ(KQColumnDefaultsAlike(c.other, other, KQ_DB_SQLITE, lite), c.alike)
            << c.otherDefault << " / " << c.sqliteDefault;
    }
}

// ---- Column lines and CREATE TABLE ----------------------------------------------------------

TEST(DdlCreateTable, SqlServerColumnsJoined)
{
    // No fields are added to this table, and still its three columns are written. Leaving columns
    // out takes a field that is present and disabled, as in the test of disabled fields below.
    Side side(KQ_DB_SQLSERVER, "[", "]");
    KQColumnArray columns;
    AddColumn(columns, {"id", "int", SQL_INTEGER, 10, 0, "4", "0", "N", ""});
    // SQL Server's catalog wraps defaults in parentheses. One pair is stripped on the way, so
    // ('x') arrives in the column line as DEFAULT 'x'.
    AddColumn(columns, {"name", "varchar", SQL_VARCHAR, 50, 0, "50", "", "N", "('x')"});
    AddColumn(columns, {"price", "decimal", SQL_DECIMAL, 10, 2, "12", "2", "Y", ""});
    // With no delimiters passed, the column names take those of the table's own connection, the
    // square brackets. The table name is written as given here, already qualified, and the last
    // argument means there is no target table.
    const QString text =
        KQBuildCreateTableText(&side.table, QStringLiteral("[dbo].[T]"), columns, {}, {}, nullptr);
    // Two tabs stand between name and type, a comma ends each column line except the last, and
    // lines break with CR and LF. Two blanks follow the default because it brings its own trailing
    // one.
    EXPECT_EQ(text.toStdString(), "CREATE TABLE [dbo].[T]\r\n(\r\n"
                                  " [id]\t\tint NOT NULL,\r\n"
                                  " [name]\t\tvarchar( 50 ) DEFAULT 'x'  NOT NULL,\r\n"
                                  " [price]\t\tdecimal( 10,2 ) NULL\r\n)");
}

TEST(DdlCreateTable, NullabilityByDbmsAndTarget)
{
    // A nullable or mandatory int column, the DBMS it comes from, the optional target and the end
    // of the line expected for it.
    struct Case
    {
        int sourceDb;
        int targetDb; // 0: no target
        const char* nulls;
        const char* suffix;
    };
    // DB2 gets no word at all for a nullable column, where SQL Server gets NULL. A text file
    // target overrides the source: a column marked "N" comes out as NULL there, while the same
    // column for a SQL Server target stays NOT NULL.
    const std::vector<Case> cases = {
        {KQ_DB_DB2, 0, "Y", "int"},
        {KQ_DB_DB2, 0, "N", "int NOT NULL"},
        {KQ_DB_SQLSERVER, 0, "Y", "int NULL"},
        {KQ_DB_SQLSERVER, KQ_DB_TEXT, "N", "int NULL"},
        {KQ_DB_SQLSERVER, KQ_DB_SQLSERVER, "N", "int NOT NULL"},
    };
    for (const Case& c : cases) {
        Side source(c.sourceDb, "\"", "\"");
        Side target(c.targetDb, "\"", "\"");
        KQColumnArray columns;
        AddColumn(columns, {"a", "int", SQL_INTEGER, 10, 0, "4", "0", c.nulls, ""});
        // A target is built in each pass but handed over only when the row names one; otherwise
        // the builder gets null and decides by the source alone.
        const QString line =
            KQGetColumnDefinition(columns.GetAt(0), columns.GetOrigAt(0), &source.table, {}, {},
                                  c.targetDb ? &target.table : nullptr);
        EXPECT_EQ(line.toStdString(), std::string(" \"a\"\t\t") + c.suffix)
            << c.sourceDb << "/" << c.targetDb << "/" << c.nulls;
    }
}

TEST(DdlCreateTable, DelimitersGivenAndNamesQuoted)
{
    Side side(KQ_DB_SQLSERVER, "[", "]");
    KQColumnArray columns;
    AddColumn(columns, {"a]b", "int", SQL_INTEGER, 10, 0, "4", "0", "N", ""});
    // The closing delimiter inside a name must be doubled, or the name would end early: a]b
    // becomes [a]]b]. The delimiters come from the connection in this call.
    EXPECT_EQ(KQGetColumnDefinition(columns.GetAt(0), columns.GetOrigAt(0), &side.table, {}, {})
                  .toStdString(),
              " [a]]b]\t\tint NOT NULL");
    // Delimiters passed in take precedence over the connection's. With backticks the bracket in
    // the name is an ordinary character, so a]b is not doubled this time.
    EXPECT_EQ(KQGetColumnDefinition(columns.GetAt(0), columns.GetOrigAt(0), &side.table,
                                    QStringLiteral("`"), QStringLiteral("`"))
                  .toStdString(),
              " `a]b`\t\tint NOT NULL");
}

TEST(DdlCreateTable, DisabledFieldsLeftOutByName)
{
    struct Case
    {
        const char* what;
        // Sorting moves the table's fields but not the columns array, so afterwards a field and a
        // column at the same index need not be the same column.
        bool sortByName;
        const char* disabled;
        const char* expectedColumns;
    };
    // The columns stand as b, a, c and the sorted fields as a, b, c. With a disabled, matching by
    // index would drop the first column, b, and leave a and c; the expected result is b and c, so
    // the match must go by name. With b disabled, index matching would wrongly drop a.
    const std::vector<Case> cases = {
        {"trailing field off", false, "c", " \"b\"\t\tint NULL,\r\n \"a\"\t\tint NULL"},
        {"sorted by name, first off", true, "a", " \"b\"\t\tint NULL,\r\n \"c\"\t\tint NULL"},
        {"sorted by name, middle off", true, "b", " \"a\"\t\tint NULL,\r\n \"c\"\t\tint NULL"},
    };
    for (const Case& c : cases) {
        Side side(KQ_DB_POSTGRESQL, "\"", "\"");
        // The columns in table order b, a, c.
        KQColumnArray columns;
        std::int16_t ordinal = 0;
        for (const char* name : {"b", "a", "c"}) {
            AddColumn(columns, {name, "int", SQL_INTEGER, 10, 0, "4", "0", "Y", ""});
            KQTableField field;
            field.name = QString::fromUtf8(name);
            // The ordinals follow the table order, so b gets 1, a gets 2 and c gets 3, whatever
            // the later sorting does.
            field.ordinal = ++ordinal;
            field.enabled = QString::fromUtf8(name) == QString::fromUtf8(c.disabled) ? 0 : 1;
            side.table.AddField(field);
        }
        // Sorted only after the fields are all added. The output keeps the order of the columns
        // array either way, as the second row shows with b before c and the third with a before c.
        if (c.sortByName)
            side.table.SortFieldsByName();
        const QString text =
            KQBuildCreateTableText(&side.table, QStringLiteral("\"T\""), columns, {}, {}, nullptr);
        EXPECT_EQ(text.toStdString(),
                  std::string("CREATE TABLE \"T\"\r\n(\r\n") + c.expectedColumns + "\r\n)")
            << c.what;
    }
}

TEST(DdlCreateTable, FileTableNamesOfTargets)
{
    Side source(KQ_DB_SQLSERVER, "[", "]");
    Side dbase(KQ_DB_DBASE, "`", "`");
    dbase.connection.m_databaseName = QStringLiteral("C:\\data");
    Side text(KQ_DB_TEXT, "`", "`");
    // For a dBASE target the database name is the folder and a table is a file in it, so the whole
    // path with the .dbf extension goes between the delimiters.
    EXPECT_EQ(KQGetTargetTableName(QStringLiteral("orders"), &source.table, &dbase.table)
                  .toStdString(),
              "`C:\\data\\orders.dbf`");
    // A folder that already ends in a backslash must not get a second one, so the expected path is
    // the same as before.
    dbase.connection.m_databaseName = QStringLiteral("C:\\data\\");
    EXPECT_EQ(KQGetTargetTableName(QStringLiteral("orders"), &source.table, &dbase.table)
                  .toStdString(),
              "`C:\\data\\orders.dbf`");
    // An extension that is already there is recognised in any letter case and kept as written. The
    // next check has none, and .txt is appended.
    EXPECT_EQ(KQGetTargetTableName(QStringLiteral("list.TXT"), &source.table, &text.table)
                  .toStdString(),
              "`list.TXT`");
    EXPECT_EQ(KQGetTargetTableName(QStringLiteral("list"), &source.table, &text.table).toStdString(),
              "`list.txt`");
    // Without a source table the name comes back as it was, with no extension and no delimiters,
    // even though the target is a text file connection.
    EXPECT_EQ(KQGetTargetTableName(QStringLiteral("x"), nullptr, &text.table).toStdString(), "x");
}

// ---- Oracle storage clause ------------------------------------------------------------------

TEST(DdlStorageClause, NullValuesLeftOut)
{
    // Some values the query below can read, such as PCT_USED, NEXT_EXTENT and PCT_INCREASE, are
    // not set here. The expected clause has no lines for them, so a value that is missing drops
    // only its own line.
    KQTableStorageInfo v;
    v.tablespace = QStringLiteral("USERS");
    v.pctfree = QStringLiteral("10");
    v.initrans = QStringLiteral("1");
    v.maxtrans = QStringLiteral("255");
    v.initial = QStringLiteral("65536");
    v.minextents = QStringLiteral("1");
    v.maxextents = QStringLiteral("2147483645");
    EXPECT_EQ(KQBuildStorageClause(v).toStdString(),
              "\r\n\ttablespace  USERS\r\n"
              "\tpctfree        10\r\n"
              "\tinitrans        1\r\n"
              "\tmaxtrans     255\r\n"
              "\r\n\tstorage     \r\n\t(\r\n"
              "\t\tinitial            65536\r\n"
              "\t\tminextents   1\r\n"
              "\t\tmaxextents  2147483645\r\n"
              "\t)\r\n");
    // A table without storage values (a partitioned or temporary one) gets no storage block.
    KQTableStorageInfo none;
    none.tablespace = QStringLiteral("USERS");
    // The text "[Null]" stands for a database null and counts as no value. As no other storage
    // value is set, the word storage and its parentheses have to go too, and only the tablespace
    // line remains.
    none.initial = QStringLiteral("[Null]");
    EXPECT_EQ(KQBuildStorageClause(none).toStdString(), "\r\n\ttablespace  USERS\r\n");
}

TEST(DdlStorageClause, OwnerAndNameAreBound)
{
    QStringList params;
    // Owner and name go out through params and the SQL holds only question marks, so the quote in
    // O'Brien needs no doubling. The parameters must stay in the order of the marks, owner before
    // name.
    const QString sql = KQStorageInfoQuery(QStringLiteral("O'Brien"), QStringLiteral("T'1"), &params);
    EXPECT_EQ(sql.toStdString(),
              "SELECT  TABLESPACE_NAME, PCT_FREE, PCT_USED, INI_TRANS, MAX_TRANS, INITIAL_EXTENT, "
              "NEXT_EXTENT, MIN_EXTENTS, MAX_EXTENTS, PCT_INCREASE\tFROM ALL_TABLES WHERE OWNER = "
              "? AND TABLE_NAME = ?");
    EXPECT_EQ(params, (QStringList{QStringLiteral("O'Brien"), QStringLiteral("T'1")}));
    // Without an owner the query reads USER_TABLES, which lists the current user's tables and has
    // no owner to filter on. The list still holds two values from the first call, so the next
    // check also proves that it is replaced and not added to.
    const QString own = KQStorageInfoQuery(QString(), QStringLiteral("T'1"), &params);
    EXPECT_TRUE(own.endsWith(QStringLiteral("\tFROM USER_TABLES WHERE TABLE_NAME = ?")));
    EXPECT_EQ(params, QStringList{QStringLiteral("T'1")});
}

// ---- Primary keys ---------------------------------------------------------------------------

void AddKey(KQPrimaryKeyArray& rows, const char* name, const char* column, const char* seq)
{
    // One row per key column, as a catalog lists them. Rows with the same key name form one key,
    // and the sequence text gives the column's place in it.
    KQPrimaryKeyItem item;
    item.m_pkName = QString::fromUtf8(name);
    item.m_columnName = QString::fromUtf8(column);
    item.m_keySeq = QString::fromUtf8(seq);
    rows.AddPrimaryKey(&item);
}

TEST(DdlPrimaryKey, Scripts)
{
    struct Case
    {
        const char* what;
        KQDdlNames names;
        // Put into the rows as the key's name and also expected back through the out parameter,
        // even where the statement leaves the name out.
        const char* keyName;
        const char* expected;
    };
    // A SQL Server key is added with its name on a line of its own after ADD CONSTRAINT. MariaDB
    // calls every primary key PRIMARY, which is no name worth writing, so its statement has the
    // same short form as the unnamed key.
    const std::vector<Case> cases = {
        {"named", Names(KQ_DB_SQLSERVER, "[", "]", "[dbo].[Orders]"), "PK_Orders",
         "ALTER TABLE [dbo].[Orders] ADD CONSTRAINT \r\n\t[PK_Orders] PRIMARY KEY ([OrderID], "
         "[CustomerID]);"},
        {"unnamed", Names(KQ_DB_POSTGRESQL, "\"", "\"", "\"public\".\"Orders\""), "",
         "ALTER TABLE \"public\".\"Orders\" ADD PRIMARY KEY (\"OrderID\", \"CustomerID\");"},
        {"MariaDB names every key PRIMARY", Names(KQ_DB_MYSQL, "`", "`", "`Orders`"), "PRIMARY",
         "ALTER TABLE `Orders` ADD PRIMARY KEY (`OrderID`, `CustomerID`);"},
    };
    for (const Case& c : cases) {
        KQPrimaryKeyArray rows;
        // Read out of key order: the statement follows the key's own order.
        AddKey(rows, c.keyName, "CustomerID", "2");
        // This row has sequence 1 but is added second. If the builder followed the rows, the key
        // would start with CustomerID, which is a different order for the index behind it.
        AddKey(rows, c.keyName, "OrderID", "1");
        QString name;
        EXPECT_EQ(KQBuildPrimaryKeyScript(c.names, rows, &name).toStdString(), c.expected)
            << c.what;
        // The name reported here is the kind of value KQBuildIndexScript takes as its third
        // argument to skip the index that belongs to the key.
        EXPECT_EQ(name.toStdString(), c.keyName) << c.what;
    }
    // No key rows give an empty text rather than a broken ALTER TABLE. The call also shows that
    // the caller may pass null when it doesn't want the name.
    KQPrimaryKeyArray none;
    EXPECT_TRUE(KQBuildPrimaryKeyScript(Names(KQ_DB_SQLSERVER, "[", "]", "[T]"), none, nullptr)
                    .isEmpty());
}

TEST(DdlPrimaryKey, SingleStatements)
{
    KQPrimaryKeyArray rows;
    AddKey(rows, "PK_T", "a", "1");
    AddKey(rows, "PK_T", "b", "2");
    const KQDdlNames names = Names(KQ_DB_SQLSERVER, "[", "]", "[dbo].[T]");
    // The single statement form stays on one line, unlike the script form, which breaks the line
    // before the constraint name.
    EXPECT_EQ(KQBuildAddPrimaryKeySql(names, rows, QStringLiteral("PK_T")).toStdString(),
              "ALTER TABLE [dbo].[T] ADD CONSTRAINT [PK_T] PRIMARY KEY ([a], [b]);");
    // A key name that is not among the rows gives an empty text, so a caller can tell that there
    // is nothing to run.
    EXPECT_TRUE(KQBuildAddPrimaryKeySql(names, rows, QStringLiteral("PK_X")).isEmpty());
    EXPECT_EQ(KQBuildDropConstraintSql(names, QStringLiteral("PK]T")).toStdString(),
              "ALTER TABLE [dbo].[T] DROP CONSTRAINT [PK]]T];");
}

// ---- Indexes --------------------------------------------------------------------------------

void AddIndex(KQIndexArray& rows, const char* name, const char* column, const char* unique,
              const char* sort = "ASC")
{
    // One row per index column. The order of rows with the same index name sets the order of the
    // columns, as there is no sequence field here.
    KQIndexItem item;
    item.m_indexName = QString::fromUtf8(name);
    item.m_columnName = QString::fromUtf8(column);
    item.m_unique = QString::fromUtf8(unique);
    item.m_sortType = QString::fromUtf8(sort);
    rows.AddIndex(&item);
}

TEST(DdlIndexes, ScriptSkipsTheKeyAndKeepsOrder)
{
    KQIndexArray rows;
    AddIndex(rows, "PK_Orders", "OrderID", "YES");
    AddIndex(rows, "IX_Cust", "CustomerID", "YES");
    AddIndex(rows, "IX_Date", "OrderDate", "NO");
    // The two columns of IX_Two are added as b and then a, so that sorting them by name would show
    // up as a wrong statement. Only the second one is descending.
    AddIndex(rows, "IX_Two", "b", "NO");
    AddIndex(rows, "IX_Two", "a", "NO", "DESC");
    const KQDdlNames names = Names(KQ_DB_SQLSERVER, "[", "]", "[dbo].[Orders]");
    // The name passed last is the primary key's. Its index comes into being with the key itself,
    // so a CREATE INDEX for it would make a second one.
    EXPECT_EQ(KQBuildIndexScript(names, rows, QStringLiteral("PK_Orders")).toStdString(),
              "CREATE UNIQUE INDEX [IX_Cust] ON [dbo].[Orders] ([CustomerID]);\r\n"
              "CREATE INDEX [IX_Date] ON [dbo].[Orders] ([OrderDate]);\r\n"
              "CREATE INDEX [IX_Two] ON [dbo].[Orders] ([b], [a] DESC);\r\n");
    EXPECT_EQ(KQBuildCreateIndexSql(names, rows, QStringLiteral("IX_Two")).toStdString(),
              "CREATE INDEX [IX_Two] ON [dbo].[Orders] ([b], [a] DESC);\r\n");
    EXPECT_TRUE(KQBuildCreateIndexSql(names, rows, QStringLiteral("IX_None")).isEmpty());
    KQIndexArray none;
    EXPECT_TRUE(KQBuildIndexScript(names, none, {}).isEmpty());
}

TEST(DdlIndexes, PrefixLengthsAndDescendingPartsFromDetails)
{
    KQIndexArray rows;
    AddIndex(rows, "ix", "t", "NO");
    AddIndex(rows, "ix", "n", "NO");
    AddIndex(rows, "other", "t", "NO");
    KQIndexPartDetails details;
    // Details are looked up by index name and column name together. The index "other" also covers
    // column t, but it has no entry, so its part is written without the length 10.
    details[{QStringLiteral("ix"), QStringLiteral("t")}].prefixLength = QStringLiteral("10");
    details[{QStringLiteral("ix"), QStringLiteral("n")}].descending = true;
    // The sort text of the rows is "ASC" for both parts of ix; the DESC on n comes from the
    // details alone.
    EXPECT_EQ(KQBuildIndexScript(Names(KQ_DB_MYSQL, "`", "`", "`t`"), rows, {}, &details)
                  .toStdString(),
              "CREATE INDEX `ix` ON `t` (`t`(10), `n` DESC);\r\n"
              "CREATE INDEX `other` ON `t` (`t`);\r\n");
}

TEST(DdlIndexes, InterleavedRowsStayOneStatementPerIndex)
{
    KQIndexArray rows;
    AddIndex(rows, "ix1", "a", "NO");
    AddIndex(rows, "ix2", "x", "YES");
    AddIndex(rows, "ix1", "b", "NO");
    // Rows are gathered by index name, not by neighbours. Starting a new statement at each change
    // of name would write ix1 twice, once with a and once with b. The statements follow the first
    // appearance of their index.
    EXPECT_EQ(KQBuildIndexScript(Names(KQ_DB_POSTGRESQL, "\"", "\"", "\"t\""), rows, {})
                  .toStdString(),
              "CREATE INDEX \"ix1\" ON \"t\" (\"a\", \"b\");\r\n"
              "CREATE UNIQUE INDEX \"ix2\" ON \"t\" (\"x\");\r\n");
}

TEST(DdlIndexes, DropPerDbms)
{
    struct Case
    {
        KQDdlNames names;
        // Copied into the names before the call; with 1 the Oracle owner scott is written as
        // SCOTT, with 0 it keeps its case.
        int upperCase;
        const char* owner;
        const char* expected;
    };
    // Where an index name belongs to its table, the table has to be named: SQL Server puts it in
    // front of the index, MariaDB and Access after ON. Oracle and PostgreSQL qualify the index
    // with the owner instead, and SQLite takes the bare name. The SQL Server row passes the owner
    // SCOTT to show that it is not used there.
    const std::vector<Case> cases = {
        {Names(KQ_DB_SQLSERVER, "[", "]", "[dbo].[T]"), 0, "SCOTT", "DROP INDEX [dbo].[T].[IX_A];"},
        {Names(KQ_DB_MYSQL, "`", "`", "`T`"), 0, "", "DROP INDEX `IX_A` ON `T`;"},
        {Names(KQ_DB_ACCESS, "[", "]", "[T]"), 0, "", "DROP INDEX [IX_A] ON [T];"},
        {Names(KQ_DB_ORACLE, "\"", "\"", "\"SCOTT\".\"T\""), 0, "scott",
         "DROP INDEX \"scott\".\"IX_A\";"},
        {Names(KQ_DB_ORACLE, "\"", "\"", "\"SCOTT\".\"T\""), 1, "scott",
         "DROP INDEX \"SCOTT\".\"IX_A\";"},
        {Names(KQ_DB_POSTGRESQL, "\"", "\"", "\"public\".\"T\""), 0, "public",
         "DROP INDEX \"public\".\"IX_A\";"},
        {Names(KQ_DB_SQLITE, "\"", "\"", "\"T\""), 0, "", "DROP INDEX \"IX_A\";"},
    };
    // Taken by value because the flag is set on its names in the next line, while the vector
    // itself is const.
    for (Case c : cases) {
        c.names.upperCase = c.upperCase;
        EXPECT_EQ(KQBuildDropIndexSql(c.names, QStringLiteral("IX_A"), QString::fromUtf8(c.owner))
                      .toStdString(),
                  c.expected);
    }
}

// ---- Foreign keys ---------------------------------------------------------------------------

void AddForeignKey(KQForeignKeyArray& rows, const char* name, const char* pkTable,
                   const char* pkColumn, const char* fkColumn, const char* update = "",
                   const char* remove = "", const char* pkOwner = "", const char* fkOwner = nullptr)
{
    // One row per column pair of a key. The rows name the referenced table, whereas the table
    // being altered comes from the KQDdlNames passed to the builder, whatever m_fkTable says.
    KQForeignKeyItem item;
    item.m_fkName = QString::fromUtf8(name);
    item.m_pkSchema = QString::fromUtf8(pkOwner);
    // The key's own table in the referenced table's schema unless said otherwise.
    item.m_fkSchema = QString::fromUtf8(fkOwner ? fkOwner : pkOwner);
    item.m_pkTable = QString::fromUtf8(pkTable);
    item.m_pkColumn = QString::fromUtf8(pkColumn);
    item.m_fkTable = QStringLiteral("child");
    item.m_fkColumn = QString::fromUtf8(fkColumn);
    item.m_updateRule = QString::fromUtf8(update);
    item.m_deleteRule = QString::fromUtf8(remove);
    rows.AddForeignKey(&item);
}

// Switches that let the rules read from the rows into the statement: with 1 the rule is written,
// with 0 it is left out even if the rows have one.
KQComparisonOptions Rules(int update, int remove)
{
    KQComparisonOptions options;
    options.ForeignKeyFlags.nUpdateRule = update;
    options.ForeignKeyFlags.nDeleteRule = remove;
    return options;
}

TEST(DdlForeignKeys, InterleavedRowsGiveOneStatementPerKey)
{
    KQForeignKeyArray rows;
    // The two rows of x enclose those of y, so a builder that closes a statement when the name
    // changes would split x into two keys with one column each.
    AddForeignKey(rows, "x", "parent", "p1", "c1");
    AddForeignKey(rows, "y", "parent", "p1", "d1", "Cascade", "Cascade");
    AddForeignKey(rows, "y", "parent", "p2", "d2", "Cascade", "Cascade");
    AddForeignKey(rows, "x", "parent", "p2", "c2");
    const KQDdlNames names = Names(KQ_DB_MYSQL, "`", "`", "`child`");
    // Column pairs must stay aligned: c1 refers to p1 and c2 to p2. The rules are repeated on both
    // rows of y but written once, with the update rule before the delete rule.
    EXPECT_EQ(KQBuildForeignKeyScript(names, rows, Rules(1, 1)).toStdString(),
              "ALTER TABLE `child` ADD CONSTRAINT `x` \r\n FOREIGN KEY  ( `c1`, `c2` )\r\n "
              "REFERENCES `parent` ( `p1`, `p2` );\r\n"
              "ALTER TABLE `child` ADD CONSTRAINT `y` \r\n FOREIGN KEY  ( `d1`, `d2` )\r\n "
              "REFERENCES `parent` ( `p1`, `p2` )\r\n ON UPDATE Cascade \r\n ON DELETE Cascade "
              ";\r\n");
}

TEST(DdlForeignKeys, ColumnPairsFollowTheKeySequence)
{
    KQForeignKeyArray rows;
    AddForeignKey(rows, "x", "parent", "p2", "c2");
    AddForeignKey(rows, "y", "parent", "p1", "d1");
    AddForeignKey(rows, "x", "parent", "p1", "c1");
    // One number per row, in the order of the rows. Rows 0 and 2 belong to x with 2 and 1, so its
    // pairs are turned round to c1, p1 and then c2, p2. Row 1 is the only pair of y.
    const std::vector<int> keySeqs = {2, 1, 1};
    EXPECT_EQ(KQBuildForeignKeyScript(Names(KQ_DB_MYSQL, "`", "`", "`child`"), rows, Rules(0, 0),
                                      &keySeqs)
                  .toStdString(),
              "ALTER TABLE `child` ADD CONSTRAINT `x` \r\n FOREIGN KEY  ( `c1`, `c2` )\r\n "
              "REFERENCES `parent` ( `p1`, `p2` );\r\n"
              "ALTER TABLE `child` ADD CONSTRAINT `y` \r\n FOREIGN KEY  ( `d1` )\r\n "
              "REFERENCES `parent` ( `p1` );\r\n");
}

TEST(DdlForeignKeys, RulesFollowTheOptions)
{
    struct Case
    {
        int update;
        int remove;
        const char* updateRule;
        const char* deleteRule;
        // The end of the statement in the script form, where a rule starts a new line and a blank
        // comes before the semicolon. The single form in the next field keeps everything on one
        // line and has no such blank.
        const char* scriptTail;
        const char* singleTail;
    };
    // A rule appears only if its option is on and the rows carry a rule. With both options off,
    // two Cascade rules leave nothing but the semicolon; with 0 and 1 only the delete rule
    // remains. "No Action" is written out like any other rule.
    const std::vector<Case> cases = {
        {1, 1, "Cascade", "Set Null", "\r\n ON UPDATE Cascade \r\n ON DELETE Set Null ;\r\n",
         " ON UPDATE Cascade ON DELETE Set Null;"},
        {1, 1, "Set Null", "", "\r\n ON UPDATE Set Null ;\r\n", " ON UPDATE Set Null;"},
        {0, 0, "Cascade", "Cascade", ";\r\n", ";"},
        {0, 1, "Cascade", "No Action", "\r\n ON DELETE No Action ;\r\n", " ON DELETE No Action;"},
    };
    for (const Case& c : cases) {
        KQForeignKeyArray rows;
        AddForeignKey(rows, "fk", "p", "id", "pid", c.updateRule, c.deleteRule, "dbo");
        // The owner is given here, so the referenced table is written as [dbo].[p]; without it the
        // reference would have the bare name.
        const KQDdlNames names = Names(KQ_DB_SQLSERVER, "[", "]", "[dbo].[child]", "dbo");
        const std::string head = "ALTER TABLE [dbo].[child] ADD CONSTRAINT [fk] \r\n FOREIGN KEY "
                                 " ( [pid] )\r\n REFERENCES [dbo].[p] ( [id] )";
        EXPECT_EQ(KQBuildForeignKeyScript(names, rows, Rules(c.update, c.remove)).toStdString(),
                  head + c.scriptTail);
        EXPECT_EQ(KQBuildAddForeignKeySql(names, rows, QStringLiteral("fk"),
                                          Rules(c.update, c.remove))
                      .toStdString(),
                  std::string("ALTER TABLE [dbo].[child] ADD CONSTRAINT [fk] FOREIGN KEY ([pid])  "
                              "REFERENCES [dbo].[p] ([id])") +
                      c.singleTail);
    }
}

TEST(DdlForeignKeys, EachKeyNamesItsOwnTable)
{
    KQForeignKeyArray rows;
    // Two keys with different parents and different rules. A builder that carried the table or the
    // rule over from the first key would let the second one refer to "a" or cascade.
    AddForeignKey(rows, "fa", "a", "id", "aid", "", "Cascade");
    AddForeignKey(rows, "fb", "b", "id", "bid", "", "Set Default");
    EXPECT_EQ(KQBuildForeignKeyScript(Names(KQ_DB_POSTGRESQL, "\"", "\"", "\"c\""), rows,
                                      Rules(1, 1))
                  .toStdString(),
              "ALTER TABLE \"c\" ADD CONSTRAINT \"fa\" \r\n FOREIGN KEY  ( \"aid\" )\r\n "
              "REFERENCES \"a\" ( \"id\" )\r\n ON DELETE Cascade ;\r\n"
              "ALTER TABLE \"c\" ADD CONSTRAINT \"fb\" \r\n FOREIGN KEY  ( \"bid\" )\r\n "
              "REFERENCES \"b\" ( \"id\" )\r\n ON DELETE Set Default ;\r\n");
}

// The referenced table keeps a schema of its own; one in the key's own table's schema goes to
// the target table's schema.
TEST(DdlForeignKeys, TheReferencedTableKeepsItsOwnSchema)
{
    // The schemas are told apart by comparing the two owners of a row. When they are equal, the
    // parent moves along with its child into "sales"; when they differ, the reference points
    // outside and must not be moved.
    struct Case
    {
        const char* name;
        const char* pkOwner;
        const char* fkOwner;
        const char* referenced; // as written for a target table in schema "sales"
    };
    const Case cases[] = {
        {"another schema", "other", "public", "\"other\".\"p\""},
        {"the key's own schema", "public", "public", "\"sales\".\"p\""},
        {"no schema read", "", "", "\"sales\".\"p\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KQForeignKeyArray rows;
        AddForeignKey(rows, "fk", "p", "id", "pid", "", "", c.pkOwner, c.fkOwner);
        const KQDdlNames names =
            Names(KQ_DB_POSTGRESQL, "\"", "\"", "\"sales\".\"child\"", "sales");
        EXPECT_EQ(
            KQBuildAddForeignKeySql(names, rows, QStringLiteral("fk"), Rules(0, 0)).toStdString(),
            std::string("ALTER TABLE \"sales\".\"child\" ADD CONSTRAINT \"fk\" FOREIGN KEY "
                        "(\"pid\")  REFERENCES ") +
                c.referenced + " (\"id\");");
        // The script form has to name the same table as the single form. indexOf returns -1 when
        // the text is not found, and the blank after the name makes sure that the name ends there.
        EXPECT_NE(
            KQBuildForeignKeyScript(names, rows, Rules(0, 0))
                .indexOf(QStringLiteral(" REFERENCES %1 ").arg(QString::fromUtf8(c.referenced))),
            -1);
    }
}

TEST(DdlForeignKeys, TargetWithoutOwnerReferencesTheQuotedBareName)
{
    KQForeignKeyArray rows;
    // The quote inside the parent's name must come out doubled. Its schema dbo must not appear,
    // because the target below has no owner.
    AddForeignKey(rows, "fk", "pa\"rent", "id", "pid", "", "", "dbo");
    EXPECT_EQ(KQBuildAddForeignKeySql(Names(KQ_DB_SQLITE, "\"", "\"", "\"child\""), rows,
                                      QStringLiteral("fk"), Rules(0, 0))
                  .toStdString(),
              "ALTER TABLE \"child\" ADD CONSTRAINT \"fk\" FOREIGN KEY (\"pid\")  REFERENCES "
              "\"pa\"\"rent\" (\"id\");");
    // As with primary keys and indexes, a name that is not among the rows gives an empty text.
    EXPECT_TRUE(KQBuildAddForeignKeySql(Names(KQ_DB_SQLITE, "\"", "\"", "\"child\""), rows,
                                        QStringLiteral("other"), Rules(0, 0))
                    .isEmpty());
}

// The name of an index or constraint for a copy of its table under another name.
TEST(DdlNameForTableCopy, TheTableNameInItFollowsTheCopy)
{
    struct Case
    {
        const char* name;
        // The table that the index or constraint was made for. Its name is searched for inside the
        // index name and replaced by the copy's.
        const char* table;
        const char* newName;
        const char* expected;
    };
    // The table's name must stand as a whole word between underscores or at the ends, so
    // ordersx_idx does not contain orders. If it is not found, the new name goes in front, as in
    // archive_by_date. The copy needs a name of its own because in PostgreSQL and SQLite index
    // names are shared by all tables of a schema. In a.b the dot is a plain character and not a
    // pattern.
    const Case cases[] = {
        {"orders_pkey", "orders", "orders_old", "orders_old_pkey"},
        {"IX_Orders_Date", "orders", "archive", "IX_archive_Date"}, // any case
        {"orders", "orders", "archive", "archive"},
        {"ordersx_idx", "orders", "archive", "archive_ordersx_idx"}, // not the table's name
        {"by_date", "orders", "archive", "archive_by_date"},
        {"orders_pkey", "orders", "orders", "orders_pkey"}, // the same name
        {"orders_pkey", "orders", "", "orders_pkey"},
        {"a.b_x", "a.b", "c", "c_x"}, // the table's name taken as it is written
    };
    for (const Case& c : cases)
        EXPECT_EQ(KQNameForTableCopy(QString::fromUtf8(c.name), QString::fromUtf8(c.table),
                                     QString::fromUtf8(c.newName)),
                  QString::fromUtf8(c.expected))
            << c.name;
}

} // namespace
