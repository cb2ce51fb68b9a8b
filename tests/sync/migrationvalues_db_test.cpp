// Values a migration carries between SQLite, PostgreSQL and MariaDB, value by value: each case
// makes a table on the source, runs the job ("Structure and Data" or "Table Data only") and reads
// the target back through its DBMS's own client (psql, mariadb, sqlite3). A value arrives as it
// was, or the job refuses it and the target holds nothing of the job, or the job's notes name
// the change. The data comparison of source and target then agrees with the client's reading.
// Every case runs twice: with the target's bulk route and with one INSERT a row through ODBC.

#include "../compare/describe.h"
#include "../dbaccess/dbtestutil.h"

#include "compare/merge/datacompare.h"
#include "dbaccess/jobs/progress.h"
#include "dbaccess/jobs/stop.h"
#include "core/settings/settings.h"
#include "dbaccess/connection.h"
#include "dbaccess/connectionsettingnames.h"
#include "dbaccess/odbc/statement.h"
#include "dbaccess/rows/nativeread.h"
#include "dbaccess/schema/datarowitem.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "support/scriptedboxes.h"
#include "support/serverclient.h"
#include "sync/longoperation.h"
#include "sync/migration/migration.h"

#include <gtest/gtest.h>

#include <vector>

using namespace kqtest;

namespace {

// Runs a table of migration cases as a parameterized GoogleTest suite. Cases() holds the entries,
// Runs() pairs each one with both write routes, and the fixture opens a source and a target
// connection for the pair. The test body fills the source table, prepares the target, starts
// KQMigrateTable, and then checks the job's result, error text and notes before it reads the
// target through the client and, last, through the data comparison. Source and target tables share
// the name kq96_v, so the fixture drops it on both sides before and after each run. Settings the
// job reads are written before the connections open, and the switch for the bulk route is put back
// at the end.
QString L(const char* s)
{
    // The literals are UTF-8 bytes: the emoji cases spell one character as the four bytes F0 9F 98
    // 80, which a Latin-1 conversion would turn into four characters.
    return QString::fromUtf8(s);
}

// Entries fill the fields by position, so a new field belongs at the end with a default; one put
// in the middle shifts the values of every entry after it. An entry that needs a late field has to
// spell out those before it, as in "nullptr, nullptr, -1" for no refusal, no note and no
// comparison.
struct Case
{
    // Becomes part of the test's name through RunName, so it has to be unique in the table and
    // made of ASCII letters, digits and underscores; GoogleTest rejects other parameter names.
    const char* label;
    // Source and target are looked up with FindTestDbms, and the fixture and the test also compare
    // them with the exact text "MariaDB", so the spelling matters.
    const char* source;
    const char* target;
    bool structure;    // "Structure and Data"; false: "Table Data only" into targetTable
    const char* sourceTable;        // the columns of kq96_v on the source
    // Each string is one tuple with its parentheses, inserted by a statement of its own in the
    // source's SQL dialect. The tuple follows the column order of sourceTable.
    std::vector<const char*> rows;  // its rows, as VALUES tuples
    // Null in the entries with structure set, where the job itself has to make the table; a
    // non-null text makes the test create it before the job.
    const char* targetTable;        // data only: the columns of the existing kq96_v
    // Null skips the reading by the client. The refused "Structure and Data" entries use that,
    // since no table should be left to query; the refused data-only entries count the rows instead
    // and expect 0.
    const char* read;               // the query the target's client answers
    // Compared as a whole list, so row order and row count matter too. An SQL NULL is written as
    // NULL and an empty value as nothing: UntypedBlobsToPg expects "2|" for the empty blob and
    // "3|NULL" for the missing one.
    std::vector<const char*> shown; // its rows, fields joined by '|'
    // Decides which half of the checks applies: non-null expects result 0 and this part of the
    // error text, null expects result 1. The match is case-sensitive, on a substring.
    const char* refused = nullptr;  // the job fails with this in its error text
    // Null is a check of its own: the notes then have to be empty, so a change the job reports but
    // the entry does not list fails the case.
    const char* note = nullptr;     // the job's notes hold this
    // Counts rows, not values. DoubleIntoFloat expects 1, because 0.123456789 loses digits in a
    // FLOAT while 0.5 fits exactly. LargestRealToMariaFloat keeps 0 although the client prints
    // 3.40282e38 for 3.4028235e38: the client's text may be shorter than the stored value.
    int differing = 0;              // rows the data comparison finds different (-1: not run)
    // Runs ahead of the creation of any target table, because a database's default character set
    // applies to tables made after it is changed.
    std::vector<const char*> before = {}; // statements on the target before the job
    // An entry that changes the database in "before" has to undo it here. TearDown repeats those
    // statements if they start with "ALTER DATABASE", so keep that spelling.
    std::vector<const char*> after = {};  // statements on the target after the job, before the read
    // Stored in the settings before the target connection opens. The entries that set it turn
    // strict mode off, in which MariaDB would otherwise cut or clamp a value with no more than a
    // warning.
    const char* setup = nullptr;    // a post-connection command of the target's data source
};

// Shows the storage class beside the literal, since SQLite keeps a kind with each value and not
// just with the column. A plain SELECT prints 5 for both the integer 5 and the text '5'; this
// query gives "integer:5" and "text:'5'".
const char* const kSqliteKinds = "SELECT k, typeof(v) || ':' || quote(v) FROM kq96_v ORDER BY k";

// The faults found in the migration, each with the values that showed it.
const std::vector<Case>& Cases()
{
    // Built on the first call and never changed, so the addresses Runs() takes stay valid. The
    // values sit at the edge of what a type holds: 1234567890.1234567 has 17 significant digits,
    // and 15 would leave 1234567890.12346; 18446744073709551615 has no exact double, the nearest
    // being one higher; 10:11:12.5+02 has to arrive as 08:11:12.5 in UTC; and a seventh fraction
    // digit, .1234567, rounds to .123457 in PostgreSQL's microseconds.
    static const std::vector<Case> cases = {
        // ---- A SQLite column declared without a type, and blobs in a TEXT column -------------
        {"UntypedMixedToPg", "SQLite", "PostgreSQL", true, "k INTEGER PRIMARY KEY, v",
         {"(1, 5)", "(2, 'x')", "(3, 1.5)", "(4, X'00FF')"}, nullptr, nullptr, {},
         "integer, real, text and blob"},
        {"UntypedMixedToMaria", "SQLite", "MariaDB", true, "k INTEGER PRIMARY KEY, v",
         {"(1, 5)", "(2, 'x')", "(3, 1.5)", "(4, X'00FF')"}, nullptr, nullptr, {},
         "integer, real, text and blob"},
        {"UntypedBlobsToPg", "SQLite", "PostgreSQL", true, "k INTEGER PRIMARY KEY, v",
         {"(1, X'00FF')", "(2, X'')", "(3, NULL)", "(4, X'58275827')"}, nullptr,
         "SELECT k, encode(v, 'hex') FROM kq96_v ORDER BY k",
         {"1|00ff", "2|", "3|NULL", "4|58275827"}},
        {"UntypedBlobsToMaria", "SQLite", "MariaDB", true, "k INTEGER PRIMARY KEY, v",
         {"(1, X'00FF')", "(2, X'')", "(3, NULL)"}, nullptr,
         "SELECT k, HEX(v), v IS NULL FROM kq96_v ORDER BY k", {"1|00FF|0", "2||0", "3|NULL|1"}},
        {"UntypedIntegersToPg", "SQLite", "PostgreSQL", true, "k INTEGER PRIMARY KEY, v",
         {"(1, 5)", "(2, -9223372036854775808)"}, nullptr,
         "SELECT k, v, pg_typeof(v) FROM kq96_v ORDER BY k",
         {"1|5|bigint", "2|-9223372036854775808|bigint"}},
        {"UntypedMixedKeepsKindsOnSqlite", "SQLite", "SQLite", true, "k INTEGER PRIMARY KEY, v",
         {"(1, 5)", "(2, 'x')", "(3, 1.5)", "(4, X'00FF')", "(5, '5')"}, nullptr, kSqliteKinds,
         {"1|integer:5", "2|text:'x'", "3|real:1.5", "4|blob:X'00FF'", "5|text:'5'"}},
        {"BlobInTextColumnToPg", "SQLite", "PostgreSQL", true, "k INTEGER PRIMARY KEY, v TEXT",
         {"(1, 'abc')", "(2, X'00FF41')"}, nullptr, nullptr, {}, "blob"},
        {"BlobInTextColumnToMariaData", "SQLite", "MariaDB", false,
         "k INTEGER PRIMARY KEY, v TEXT", {"(1, 'abc')", "(2, X'00FF41')"},
         "k BIGINT PRIMARY KEY, v LONGTEXT", "SELECT COUNT(*) FROM kq96_v", {"0"}, "blob"},

        // ---- Dates before Christ -------------------------------------------------------------
        {"BcDateToSqlite", "PostgreSQL", "SQLite", true, "k integer PRIMARY KEY, v date",
         {"(1, '0044-03-15 BC')", "(2, '2024-02-29')"}, nullptr,
         "SELECT k, v FROM kq96_v ORDER BY k", {"1|0044-03-15 BC", "2|2024-02-29"}},
        {"BcTimestampToSqlite", "PostgreSQL", "SQLite", true,
         "k integer PRIMARY KEY, v timestamp(3)", {"(1, '0001-01-01 10:00:00.5 BC')"}, nullptr,
         "SELECT k, v FROM kq96_v ORDER BY k", {"1|0001-01-01 10:00:00.5 BC"}},
        {"BcDateToMaria", "PostgreSQL", "MariaDB", true, "k integer PRIMARY KEY, v date",
         {"(1, '2024-02-29')", "(2, '0044-03-15 BC')"}, nullptr, nullptr, {}, "0044-03-15 BC"},

        // ---- Every digit of a SQLite REAL, whatever its column's affinity ---------------------
        {"NumericAffinityRealToPg", "SQLite", "PostgreSQL", true,
         "k INTEGER PRIMARY KEY, v NUMERIC", {"(1, 1234567890.1234567)", "(2, 0.1)", "(3, 7)"},
         nullptr, "SELECT k, v FROM kq96_v ORDER BY k",
         {"1|1234567890.1234567", "2|0.1", "3|7"}},
        {"DecimalAffinityRealToPg", "SQLite", "PostgreSQL", true,
         "k INTEGER PRIMARY KEY, v DECIMAL(20,7)",
         {"(1, 1234567890.1234567)", "(2, 0.1)", "(3, 7)"}, nullptr,
         "SELECT k, v FROM kq96_v ORDER BY k",
         {"1|1234567890.1234567", "2|0.1000000", "3|7.0000000"}},
        {"DecimalAffinityRealToMaria", "SQLite", "MariaDB", true,
         "k INTEGER PRIMARY KEY, v DECIMAL(20,7)", {"(1, 1234567890.1234567)"}, nullptr,
         "SELECT k, v FROM kq96_v ORDER BY k", {"1|1234567890.1234567"}},

        // ---- Fractions in a SQLite INTEGER column ---------------------------------------------
        {"IntegerColumnFractionToMaria", "SQLite", "MariaDB", true,
         "k INTEGER PRIMARY KEY, v INTEGER", {"(1, 1)", "(2, 1.5)", "(3, 2.5)"}, nullptr, nullptr,
         {}, "real"},
        {"IntegerColumnFractionToPg", "SQLite", "PostgreSQL", true,
         "k INTEGER PRIMARY KEY, v INTEGER", {"(1, 1)", "(2, 1.5)"}, nullptr, nullptr, {},
         "real"},
        {"IntegerColumnFractionToMariaData", "SQLite", "MariaDB", false,
         "k INTEGER PRIMARY KEY, v INTEGER", {"(1, 1)", "(2, 2.5)"}, "k BIGINT PRIMARY KEY, v BIGINT",
         "SELECT COUNT(*) FROM kq96_v", {"0"}, "real"},

        // ---- Data only into SQLite columns that keep numbers as doubles -----------------------
        {"UnsignedMaxIntoSqliteInteger", "MariaDB", "SQLite", false,
         "k INT PRIMARY KEY, v BIGINT UNSIGNED", {"(1, 18446744073709551615)"},
         "k INTEGER PRIMARY KEY, v INTEGER", "SELECT COUNT(*) FROM kq96_v", {"0"},
         "approximate"},
        {"WideNumericIntoSqliteNumeric", "PostgreSQL", "SQLite", false,
         "k integer PRIMARY KEY, v numeric(30,0)", {"(1, 123456789012345678901234567890)"},
         "k INTEGER PRIMARY KEY, v NUMERIC", "SELECT COUNT(*) FROM kq96_v", {"0"}, "approximate"},
        {"ScaledNumericIntoSqliteInteger", "PostgreSQL", "SQLite", false,
         "k integer PRIMARY KEY, v numeric(38,10)", {"(1, 1234567890123456789.0123456789)"},
         "k INTEGER PRIMARY KEY, v INTEGER", "SELECT COUNT(*) FROM kq96_v", {"0"}, "approximate"},
        {"WideNumericIntoSqliteText", "PostgreSQL", "SQLite", false,
         "k integer PRIMARY KEY, v numeric(38,10)", {"(1, 1234567890123456789.0123456789)"},
         "k INTEGER PRIMARY KEY, v TEXT", kSqliteKinds,
         {"1|text:'1234567890123456789.0123456789'"}},

        // ---- A MariaDB target whose session is not strict -------------------------------------
        {"LongTextIntoShortVarchar", "PostgreSQL", "MariaDB", false,
         "k integer PRIMARY KEY, v text", {"(1, 'abc')", "(2, 'abcdefghij')"},
         "k INT PRIMARY KEY, v VARCHAR(5)", "SELECT COUNT(*) FROM kq96_v", {"0"}, "too long",
         nullptr, -1, {}, {}, "SET SESSION sql_mode = ''"},
        {"BigIntIntoInt", "PostgreSQL", "MariaDB", false, "k integer PRIMARY KEY, v bigint",
         {"(1, 9223372036854775807)"}, "k INT PRIMARY KEY, v INT", "SELECT COUNT(*) FROM kq96_v",
         {"0"}, "Out of range", nullptr, -1, {}, {}, "SET SESSION sql_mode = ''"},
        {"EmojiIntoLatin1", "PostgreSQL", "MariaDB", false, "k integer PRIMARY KEY, v text",
         {"(1, 'smile \xF0\x9F\x98\x80')"}, "k INT PRIMARY KEY, v VARCHAR(20) CHARACTER SET latin1",
         "SELECT COUNT(*) FROM kq96_v", {"0"}, "Incorrect string value", nullptr, -1, {}, {},
         "SET SESSION sql_mode = ''"},

        // ---- Time stamps with a zone ---------------------------------------------------------
        {"TimestamptzToMaria", "PostgreSQL", "MariaDB", true,
         "k integer PRIMARY KEY, v timestamptz", {"(1, '2024-01-31 10:11:12.5+02')"}, nullptr,
         "SELECT k, v FROM kq96_v ORDER BY k", {"1|2024-01-31 08:11:12.500000"}, nullptr,
         "UTC"},
        {"TimestamptzToSqlite", "PostgreSQL", "SQLite", true,
         "k integer PRIMARY KEY, v timestamptz", {"(1, '2024-01-31 10:11:12+02')"}, nullptr,
         "SELECT k, v FROM kq96_v ORDER BY k", {"1|2024-01-31 08:11:12"}, nullptr, "UTC"},

        // ---- SQLite keys that number themselves ----------------------------------------------
        {"AutoincrementKeyToPg", "SQLite", "PostgreSQL", true,
         "k INTEGER PRIMARY KEY AUTOINCREMENT, v TEXT", {"(7, 'a')", "(9, 'b')"}, nullptr,
         "SELECT k, v FROM kq96_v ORDER BY k", {"7|a", "9|b", "10|new"}, nullptr, nullptr, -1,
         {}, {"INSERT INTO kq96_v (v) VALUES ('new')"}},
        {"RowidKeyToMaria", "SQLite", "MariaDB", true, "k INTEGER PRIMARY KEY, v TEXT",
         {"(7, 'a')", "(9, 'b')"}, nullptr, "SELECT k, v FROM kq96_v ORDER BY k",
         {"7|a", "9|b", "10|new"}, nullptr, nullptr, -1, {},
         {"INSERT INTO kq96_v (v) VALUES ('new')"}},

        // ---- Infinities and NaN into SQLite ---------------------------------------------------
        {"InfinityToSqlite", "PostgreSQL", "SQLite", true,
         "k integer PRIMARY KEY, v double precision",
         {"(1, 'Infinity')", "(2, '-Infinity')", "(3, 1.5)"}, nullptr, kSqliteKinds,
         {"1|real:Inf", "2|real:-Inf", "3|real:1.5"}},
        {"NanToSqlite", "PostgreSQL", "SQLite", true, "k integer PRIMARY KEY, v double precision",
         {"(1, 1.5)", "(2, 'NaN')"}, nullptr, nullptr, {}, "NaN"},

        // ---- Every fraction digit into the time columns the job makes ------------------------
        {"FractionsIntoMadeDatetime", "PostgreSQL", "MariaDB", true, "k integer PRIMARY KEY, v timestamp",
         {"(1, '2024-01-31 10:11:12.123456')"}, nullptr, "SELECT k, v FROM kq96_v ORDER BY k",
         {"1|2024-01-31 10:11:12.123456"}},
        {"FractionsIntoMadeTime", "PostgreSQL", "MariaDB", true, "k integer PRIMARY KEY, v time(6)",
         {"(1, '10:11:12.654321')"}, nullptr, "SELECT k, v FROM kq96_v ORDER BY k",
         {"1|10:11:12.654321"}},

        // ---- Data only into narrower columns --------------------------------------------------
        {"FractionIntoNarrowerTime", "PostgreSQL", "MariaDB", false,
         "k integer PRIMARY KEY, v timestamp(6)", {"(1, '2024-01-31 10:11:12.123456')"},
         "k INT PRIMARY KEY, v DATETIME(2)", "SELECT k, v FROM kq96_v ORDER BY k",
         {"1|2024-01-31 10:11:12.12"}, nullptr, "rounded", 1},
        {"DoubleIntoFloat", "PostgreSQL", "MariaDB", false,
         "k integer PRIMARY KEY, v double precision", {"(1, 0.123456789)", "(2, 0.5)"},
         "k INT PRIMARY KEY, v FLOAT", "SELECT k, v FROM kq96_v ORDER BY k",
         {"1|0.123457", "2|0.5"}, nullptr, "1 value of column v had more digits than its FLOAT keeps and was rounded to it.", 1},

        // ---- A MariaDB database whose default character set is latin1 -------------------------
        {"EmojiIntoLatin1Database", "PostgreSQL", "MariaDB", true,
         "k integer PRIMARY KEY, v varchar(20)", {"(1, 'smile \xF0\x9F\x98\x80')"}, nullptr,
         "SELECT k, v FROM kq96_v ORDER BY k", {"1|smile \xF0\x9F\x98\x80"}, nullptr, nullptr, 0,
         {"ALTER DATABASE CHARACTER SET latin1"}, {"ALTER DATABASE CHARACTER SET utf8mb4"}},

        // ---- MariaDB tinyint(1) holding more than a boolean -----------------------------------
        {"TinyintOneToPg", "MariaDB", "PostgreSQL", true, "k INT PRIMARY KEY, v TINYINT(1)",
         {"(1, 0)", "(2, 1)", "(3, 5)", "(4, -3)"}, nullptr, "SELECT k, v FROM kq96_v ORDER BY k",
         {"1|0", "2|1", "3|5", "4|-3"}},
        {"BooleanToPg", "MariaDB", "PostgreSQL", true, "k INT PRIMARY KEY, v BOOLEAN",
         {"(1, 0)", "(2, 1)", "(3, NULL)"}, nullptr, "SELECT k, v FROM kq96_v ORDER BY k",
         {"1|f", "2|t", "3|NULL"}},

        // ---- The largest REAL into MariaDB FLOAT ----------------------------------------------
        {"LargestRealToMariaFloat", "PostgreSQL", "MariaDB", true, "k integer PRIMARY KEY, v real",
         {"(1, 3.4028235e38)", "(2, -3.4028235e38)", "(3, 1.1)"}, nullptr,
         "SELECT k, v FROM kq96_v ORDER BY k", {"1|3.40282e38", "2|-3.40282e38", "3|1.1"}},

        // ---- Low: key order, uuid, negative zero, long fractions, zero fractions -------------
        {"CompositeKeyOrderToPg", "MariaDB", "PostgreSQL", true,
         "a INT, b INT, v INT, PRIMARY KEY (b, a)", {"(1, 2, 3)"}, nullptr,
         "SELECT pg_get_constraintdef(oid) FROM pg_constraint WHERE conrelid = "
         "'kq96_v'::regclass AND contype = 'p'",
         {"PRIMARY KEY (b, a)"}, nullptr, nullptr, -1},
        {"CompositeKeyOrderToSqlite", "MariaDB", "SQLite", true,
         "a INT, b INT, v INT, PRIMARY KEY (b, a)", {"(1, 2, 3)"}, nullptr,
         "SELECT group_concat(name, ',') FROM (SELECT name FROM pragma_table_info('kq96_v') "
         "WHERE pk > 0 ORDER BY pk)",
         {"b,a"}, nullptr, nullptr, -1},
        {"UuidToSqlite", "PostgreSQL", "SQLite", true, "k integer PRIMARY KEY, v uuid",
         {"(1, 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11')"}, nullptr,
         "SELECT k, v FROM kq96_v ORDER BY k", {"1|a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"}},
        {"UuidToMaria", "PostgreSQL", "MariaDB", true, "k integer PRIMARY KEY, v uuid",
         {"(1, 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11')"}, nullptr,
         "SELECT k, v FROM kq96_v ORDER BY k", {"1|a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"}},
        {"NegativeZeroToMaria", "PostgreSQL", "MariaDB", true,
         "k integer PRIMARY KEY, v double precision", {"(1, '-0')", "(2, 2)"}, nullptr,
         "SELECT k, v FROM kq96_v ORDER BY k", {"1|0", "2|2"}, nullptr, "-0"},
        {"NegativeZeroToPg", "PostgreSQL", "PostgreSQL", true,
         "k integer PRIMARY KEY, v double precision", {"(1, '-0')"}, nullptr,
         "SELECT k, v FROM kq96_v ORDER BY k", {"1|-0"}},
        {"SevenDigitFractionToPg", "SQLite", "PostgreSQL", true,
         "k INTEGER PRIMARY KEY, v TIMESTAMP", {"(1, '2024-01-31 10:11:12.1234567')"}, nullptr,
         "SELECT k, v FROM kq96_v ORDER BY k", {"1|2024-01-31 10:11:12.123457"}, nullptr,
         "rounded", 1},
        {"DatetimeToSqlite", "MariaDB", "SQLite", true, "k INT PRIMARY KEY, v DATETIME",
         {"(1, '2024-01-31 10:11:12')"}, nullptr, "SELECT k, v FROM kq96_v ORDER BY k",
         {"1|2024-01-31 10:11:12"}},
        {"DatetimeMillisToSqlite", "MariaDB", "SQLite", true, "k INT PRIMARY KEY, v DATETIME(3)",
         {"(1, '2024-01-31 10:11:12.120')"}, nullptr, "SELECT k, v FROM kq96_v ORDER BY k",
         {"1|2024-01-31 10:11:12.120"}},
    };
    return cases;
}

// One test instance: a case and the route its rows are written by.
struct Run
{
    // Points into the static vector of Cases() and owns nothing.
    const Case* c;
    bool bulk;
};

// Puts the two routes of a case next to each other, bulk first, so the list is twice as long as
// the table.
std::vector<Run> Runs()
{
    std::vector<Run> out;
    // The loop variable has to stay a reference: the address of a copy would dangle as soon as the
    // loop moves on.
    for (const Case& c : Cases())
        for (bool bulk : {true, false})
            out.push_back({&c, bulk});
    return out;
}

// Gives the instances readable names, such as UntypedMixedToPg_Bulk and UntypedMixedToPg_Rows. The
// suffix keeps the two runs of one case apart, as GoogleTest demands unique names.
std::string RunName(const testing::TestParamInfo<Run>& info)
{
    return std::string(info.param.c->label) + (info.param.bulk ? "_Bulk" : "_Rows");
}

// Holds the two connections and the settings of one run. Members are made in the order they are
// declared and destroyed in reverse, so m_place exists before the connections open and outlives
// them; keep it ahead of them. GoogleTest makes a new object for each run, so nothing in the
// members carries over.
class MigrationValues : public testing::TestWithParam<Run>
{
protected:
    const Case& C() const { return *GetParam().c; }
    // The order matters: data source names first, then the settings and the session command, then
    // the connections, then the transaction flags and the drop of an old table. A fatal failure
    // here skips the test body, but TearDown still runs.
    void SetUp() override
    {
        ASSERT_TRUE(TestDatabasesConfigured());
        const TestDbms* s = FindTestDbms(C().source);
        const TestDbms* t = FindTestDbms(C().target);
        // Checked before the pointers are used below; an entry with an unknown DBMS name stops
        // here.
        ASSERT_TRUE(s && t);
        // The source takes the left data source and the target the right one. Cases with the same
        // DBMS on both sides, such as NegativeZeroToPg, thus still have two places for a table
        // named kq96_v.
        m_sourceDsn = QString::fromStdString(s->leftDsn);
        m_targetDsn = QString::fromStdString(t->rightDsn);
        m_setupSection = kqcon::PostConnectSection(m_targetDsn);
        // The switch is global to the process, so its former value is kept for TearDown; otherwise
        // the route of this run would leak into later tests.
        m_previousBulk = KQSetMigrationBulkWrites(GetParam().bulk);
        // A created table keeps its key ("Migrate primary keys" on).
        KQSetSettingInt(QString::fromLatin1(KQ_MIGRATION_SECTION),
                        QString::fromLatin1(KQ_MIGRATION_PRIMARY_KEY), 1);
        // Has to come before m_t.Open, as the command takes effect when a connection is opened.
        if (C().setup) {
            ASSERT_TRUE(KQSetConSettingString(m_setupSection, kqcon::PostConnectCommandName(1),
                                              L(C().setup)));
        }
        ASSERT_EQ(m_s.Open(m_sourceDsn), 1);
        ASSERT_EQ(m_t.Open(m_targetDsn), 1);
        // Lets the job write in a transaction it can roll back. Without one, rows inserted before
        // the refused one would stay, and the data-only cases that expect a count of 0 would fail.
        m_s.m_useDbTransaction = 1;
        m_t.m_useDbTransaction = 1;
        // Guards the sense of the non-strict cases: in a strict session the server itself would
        // refuse the value, and the case would pass without showing what the job does.
        if (C().setup && std::string(C().target) == "MariaDB") {
            // The target's session is as its data source's command left it.
            odbc::Statement st(*m_t.Database());
            std::optional<QString> mode;
            ASSERT_TRUE(odbc::Succeeded(
                KQQueryFirstText(st, L("SELECT @@SESSION.sql_mode"), &mode)));
            // A NULL answer is turned into the text NULL, so it cannot be mistaken for the mode
            // expected here.
            ASSERT_EQ(mode.value_or(L("NULL")), QString());
        }
        // Clears what an interrupted earlier run may have left, since CREATE TABLE would fail on
        // it. It needs the open connections, so it comes last.
        Drop();
    }
    void TearDown() override
    {
        Drop();
        // Covers a test that stopped at a fatal check before its "after" statements: the database
        // would keep latin1 as its default for later tests. After a normal run this sets the same
        // value again. Other "after" statements, such as the INSERT of a new row, are left out
        // because the table is already dropped.
        for (const char* sql : C().after)
            if (QString::fromUtf8(sql).startsWith(L("ALTER DATABASE")))
                ExecQuiet(*m_t.Database(), L(sql));
        KQSetMigrationBulkWrites(m_previousBulk);
        KQSetSettingInt(QString::fromLatin1(KQ_MIGRATION_SECTION),
                        QString::fromLatin1(KQ_MIGRATION_PRIMARY_KEY), 0);
    }
    // Called when the table may or may not exist, hence the quiet form that does not fail the
    // test. The check for a database is needed because TearDown also follows a SetUp that stopped
    // before a connection was opened.
    void Drop()
    {
        for (KQConnection* c : {&m_s, &m_t})
            if (c->Database())
                ExecQuiet(*c->Database(), L("DROP TABLE kq96_v"));
    }
    // The rows that differ between the source and the target table; the servers' sides read
    // through ODBC, a SQLite side from its file (the routes that read every value of these
    // types as it is stored).
    int Differing(const QStringList& fields, const QString& key)
    {
        // The switch is global and returns its former value. The comparison sits in a function of
        // its own so that the switch is put back after each of its returns, the early one
        // included.
        const bool servers = KQNativeRead::SetServersEnabled(false);
        const int n = DifferingRows(fields, key);
        KQNativeRead::SetServersEnabled(servers);
        return n;
    }
    // Returns the number of row pairs marked as different, or -2 if the comparison gave no result.
    // That is neither a count nor the -1 of an entry that skips the comparison, so it fails the
    // caller's check. It uses EXPECT checks because GoogleTest's ASSERT macros need a function
    // that returns void.
    int DifferingRows(const QStringList& fields, const QString& key)
    {
        // Opens sessions apart from those of the job, so the comparison reads what was committed
        // and not what the job's own session still holds.
        KQConnection l;
        KQConnection r;
        EXPECT_EQ(l.Open(m_sourceDsn), 1);
        EXPECT_EQ(r.Open(m_targetDsn), 1);
        KQTableInfo lt;
        KQTableInfo rt;
        DescribeTable(lt, &l, L("kq96_v"), fields, key);
        DescribeTable(rt, &r, L("kq96_v"), fields, key);
        // The job only points at the two table descriptions, which therefore have to live until
        // the comparison has returned.
        KQDataCompareJob job;
        job.left = &lt;
        job.right = &rt;
        RecordingCompareProgress progress;
        KQCompareStop stop;
        KQDataCompareResult result;
        KQRunDataComparison(job, progress, stop, result);
        // A comparison that ended early would give a count that is too low and could pass for
        // agreement.
        EXPECT_EQ(result.outcome, KQCompareOutcome::Complete);
        if (!result.left)
            return -2;
        int differing = 0;
        // Row i of the left store and row i of the right one form a pair, so one index serves
        // both. A pair counts once even if both sides carry a mark: the row
        // FractionIntoNarrowerTime rounds gives 1, not 2.
        for (int i = 0; i < result.left->store.GetRowCount(); ++i)
            if (result.left->store.GetRow(i)->GetData() != 0 ||
                result.right->store.GetRow(i)->GetData() != 0)
                ++differing;
        return differing;
    }

    // Connection settings of a workspace of the test's own (a data source's commands).
    SettingsPlace m_place;
    QString m_sourceDsn;
    QString m_targetDsn;
    QString m_setupSection;
    // The value TearDown writes back if SetUp stops before it has read the real one.
    bool m_previousBulk = true;
    KQConnection m_s;
    KQConnection m_t;
    ScriptedBoxes m_boxes;
};

// Prepares both sides, runs the job once and checks it in three ways: what the job says, what the
// target's client shows and what the data comparison finds. The checks that follow from a wrong
// result are fatal, the others let the run go on and report more.
TEST_P(MigrationValues, ArriveAsTheyWereOrAreRefusedOrNamed)
{
    const Case& c = C();
    // The character set is named so that a MariaDB source table does not depend on its database's
    // default. The other DBMSs do not know this table option, so they get nothing appended.
    Exec(*m_s.Database(), L("CREATE TABLE kq96_v (%1)").arg(L(c.sourceTable)) +
                              (std::string(c.source) == "MariaDB" ? L(" CHARACTER SET utf8mb4")
                                                                  : QString()));
    for (const char* row : c.rows)
        Exec(*m_s.Database(), L("INSERT INTO kq96_v VALUES ") + L(row));
    // Comes before the target table is created, here or by the job, so that either one meets the
    // changed database.
    for (const char* sql : c.before)
        Exec(*m_t.Database(), L(sql));
    if (c.targetTable)
        Exec(*m_t.Database(), L("CREATE TABLE kq96_v (%1)").arg(L(c.targetTable)));

    KQTableInfo s;
    s.m_connection = &m_s;
    s.m_kind = KQ_OBJ_TABLE;
    s.m_name = L("kq96_v");
    // The copy keeps kind and name, so the two descriptions differ in their connection alone.
    KQTableInfo t = s;
    t.m_connection = &m_t;
    KQLongOperationContext context;
    KQAutoCopyArgs args;
    args.firstTable = &s;
    args.secondTable = &t;
    args.structure = c.structure ? 1 : 0;
    args.data = 1;
    // Names the table to be made; a data-only run makes none and leaves it empty.
    args.name = c.structure ? s.m_name : QString();
    args.context = &context;
    // Gives 1 for success and 0 for failure. The error text, the failing statement and the notes
    // are read from the context afterwards, so the context has to outlive the call.
    const int result = KQMigrateTable(args);
    const std::string error = context.errorText().toStdString();
    const std::string notes = context.notes().toStdString();

    // Result 0 alone is not enough: the error text has to hold the expected words, or a job that
    // failed for another reason, such as a lost connection, would pass.
    if (c.refused) {
        EXPECT_EQ(result, 0) << notes;
        EXPECT_NE(error.find(c.refused), std::string::npos) << error;
        // The query itself has to fail here. An empty table would still give a list, just one
        // without rows, and so count as left behind. Data-only cases had a table before the job,
        // so their "read" query checks for 0 rows instead.
        if (c.structure) {
            // Nothing of the job stays: the table it would have made is not there.
            QString why;
            EXPECT_FALSE(ClientRows(c.target, m_targetDsn, L("SELECT * FROM kq96_v"), &why))
                << "the target holds the table";
        }
    } else {
        // Fatal, because the reading and the comparison below mean nothing after a failed job; the
        // failing statement is printed with the error.
        ASSERT_EQ(result, 1) << error << "\n" << context.errorStatement().toStdString();
        if (c.note) {
            EXPECT_NE(notes.find(c.note), std::string::npos) << notes;
        } else {
            EXPECT_EQ(notes, "");
        }
    }
    // Runs before the reading so that its effect shows there. In AutoincrementKeyToPg the keys 7
    // and 9 are copied and the new row names no key; "10|new" then proves that the target goes on
    // numbering after the highest copied key.
    for (const char* sql : c.after)
        Exec(*m_t.Database(), L(sql));
    if (c.read) {
        QString why;
        const std::optional<QStringList> rows = ClientRows(c.target, m_targetDsn, L(c.read), &why);
        // Fatal, since the list is dereferenced below; the client's own message tells why there is
        // none.
        ASSERT_TRUE(rows) << why.toStdString();
        QStringList expected;
        for (const char* row : c.shown)
            expected << L(row);
        EXPECT_EQ(*rows, expected);
    }
    // Skipped after a refusal, where the target may have no table, and for -1: the key order cases
    // have no column k, and the self-numbering ones gained a row the source lacks.
    // NegativeZeroToMaria expects 0 although -0 arrived as 0, so the comparison has to treat the
    // two as equal.
    if (!c.refused && c.differing >= 0) {
        EXPECT_EQ(Differing({L("k"), L("v")}, L("k")), c.differing);
    }
}

// Makes one test for each entry of Runs(), with names like
// Cases/MigrationValues.ArriveAsTheyWereOrAreRefusedOrNamed/BooleanToPg_Rows, which a GoogleTest
// filter can select by case or by route.
INSTANTIATE_TEST_SUITE_P(Cases, MigrationValues, testing::ValuesIn(Runs()), RunName);

} // namespace
