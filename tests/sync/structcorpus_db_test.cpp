// The structure corpus: table pairs that differ in one way each (columns added, dropped,
// widened, narrowed and renamed; nullability; defaults; primary keys; unique, multi-column,
// descending and partial indexes; foreign keys with their rules; names that need quoting),
// copied to the right as a careful user does it in the differences dialog: the structure
// comparison's differences all marked and copied, then each difference of the primary key,
// index and foreign key comparisons copied in turn, the aspect compared again after each copy.
// On SQLite, PostgreSQL and MariaDB pairs and from one DBMS to another.
//
// Afterwards the program's comparisons say identical, the two tables' catalogs read through
// each DBMS's own client (psql, mariadb, sqlite3) agree, and every row of the target is there
// with its values; or the copy was refused with a text that says why, the target's rows intact.

#include "compare/merge/datacompare.h"
#include "compare/diffkind.h"
#include "compare/jobs/diffrules.h"
#include "dbaccess/jobs/progress.h"
#include "compare/schema/schemaruns.h"
#include "dbaccess/jobs/stop.h"
#include "controls/recordgridmodel.h"
#include "core/options/comparisonoptions.h"
#include "dbaccess/catalog/catalog.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "platform/wintypes.h"
#include "sync/structure/structsync.h"
#include "tests/compare/describe.h"
#include "tests/dbaccess/dbtestutil.h"
#include "tests/support/scriptedboxes.h"
#include "tests/support/testenv.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>

namespace {

using namespace kqtest;

QString L(const char* s)
{
    return QString::fromUtf8(s);
}

// ---- The pairs --------------------------------------------------------------------------------

struct Pair
{
    const char* name;
    const char* source; // DBMS of the left side, copied from
    const char* target; // DBMS of the right side, copied to
    bool Same() const { return std::string(source) == target; }
};

const Pair kPairs[] = {
    {"SQLite", "SQLite", "SQLite"},
    {"PostgreSQL", "PostgreSQL", "PostgreSQL"},
    {"MariaDB", "MariaDB", "MariaDB"},
    {"PostgreSQLToMariaDB", "PostgreSQL", "MariaDB"},
    {"MariaDBToPostgreSQL", "MariaDB", "PostgreSQL"},
    {"SQLiteToPostgreSQL", "SQLite", "PostgreSQL"},
};

// ---- The cases --------------------------------------------------------------------------------

enum Aspect
{
    kColumns = 0,
    kKey = 1,
    kIndexes = 2,
    kForeignKeys = 3,
    kNone = -1
};

// What a pair ends with: identical (no refusal), or a copy refused with a text of which `text`
// is a part, the aspect `stays` still differing and the target's catalog as it was.
struct Outcome
{
    const char* refusal = nullptr;
    Aspect stays = kNone;
};

// The statements of a case use "{t}" for the table, "{p}" for the parent table, "[name]" for a
// name between the DBMS's quotes and "{ts}" for a date-and-time type with a current default.
struct CorpusCase
{
    const char* name;
    std::vector<const char*> source = {}; // after the parent's statements
    std::vector<const char*> target = {};
    std::vector<const char*> rows = {};   // VALUES lists of the target's rows
    std::vector<std::string> pairs = {};  // the pairs it runs on; empty: all
    std::map<std::string, Outcome> outcomes = {}; // by pair name; others converge
    int answer = kq::IDNO;           // to the copy's questions
    const char* asks = nullptr;      // a part of the question the copy asks
    bool byPosition = false;         // columns compared in table order (else by name)
    bool columnsAlike = false;       // two DBMSs' columns that mean the same compare identical
    // Queries of the target (through its DBMS's client) that answer the same after the copies
    // as before: a view over the table, the rows of a table that refers to it, a counter.
    std::vector<const char*> probes = {};
    // By pair name: a part of what a copy that was done says beside it (a name the target cut).
    std::map<std::string, const char*> notices = {};
};

// Every case's parent table, made the same on both sides: (id) with rows 1 and 2.
const char* const kParent = "CREATE TABLE {p} (id integer NOT NULL PRIMARY KEY, k integer)";

const std::vector<std::string> kColumnPairs = {"PostgreSQL", "MariaDB"};
const std::vector<std::string> kKeyPairs = {"SQLite", "PostgreSQL", "MariaDB",
                                            "PostgreSQLToMariaDB", "MariaDBToPostgreSQL",
                                            "SQLiteToPostgreSQL"};

const char* const kRolledBack = "The change was rolled back: table 'kq95_";

std::vector<CorpusCase> Cases()
{
    return {
        // Columns: the structure comparison copies within PostgreSQL and within MariaDB.
        {"ColumnAdded",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a varchar(20), note varchar(20))"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a varchar(20))"},
         {"1, 'x'", "2, NULL"},
         kColumnPairs},
        {"ColumnDroppedAfterTheQuestion",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a varchar(20))"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a varchar(20), gone integer)"},
         {"1, 'x', 5", "2, 'y', NULL"},
         kColumnPairs,
         {},
         kq::IDYES,
         "Column 'gone' of table 'kq95_columndroppedafterthequestion' holds 1 value"},
        {"ColumnWithValuesKeptWhenTheAnswerIsNo",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a varchar(20))"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a varchar(20), kept integer)"},
         {"1, 'x', 5", "2, 'y', 6"},
         kColumnPairs,
         {{"PostgreSQL", {"holds 2 values", kColumns}}, {"MariaDB", {"holds 2 values", kColumns}}},
         kq::IDNO,
         "holds 2 values"},
        {"EmptyColumnDroppedWithoutAQuestion",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a varchar(20))"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a varchar(20), gone integer)"},
         {"1, 'x', NULL"},
         kColumnPairs},
        {"RenamedColumnKeepsItsValues",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, full_name varchar(20))"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, name varchar(20))"},
         {"1, 'Ann'", "2, 'Bob'"},
         kColumnPairs,
         {{"PostgreSQL", {"holds 2 values", kColumns}}, {"MariaDB", {"holds 2 values", kColumns}}},
         kq::IDNO,
         "Column 'name' of table 'kq95_renamedcolumnkeepsitsvalues' holds 2 values"},
        // A CHECK that names no column is the table's: shown once, with the first column, and
        // copied with it.
        {"TableCheckOfNoColumnPostgreSQL",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a integer, b integer, CONSTRAINT "
          "{t}_ck CHECK (current_date > '2000-01-01'))"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a integer, b integer)"},
         {"1, 2, 3"},
         {"PostgreSQL"}},
        {"TableCheckOfNoColumnMariaDB",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a integer, b integer, CONSTRAINT "
          "{t}_ck CHECK (1 + 1 = 2))"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a integer, b integer)"},
         {"1, 2, 3"},
         {"MariaDB"}},
        // In table order the comparison pairs full_name with name and color with extra: two
        // columns of different names all the same, whose copy adds the one and drops the other.
        // Both are asked before either runs: a No leaves the table as it was.
        {"RenamedColumnPairedByPosition",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, color varchar(20) DEFAULT 'red')"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, extra varchar(200))"},
         {"1, 'a'", "2, 'b'"},
         kColumnPairs,
         {{"PostgreSQL",
           {"it was not dropped. Column 'color' was not added; nothing was "
            "changed.",
            kColumns}},
          {"MariaDB",
           {"it was not dropped. Column 'color' was not added; nothing was changed.", kColumns}}},
         kq::IDNO,
         "The copy adds column 'color' and drops column 'extra', which the comparison pairs with "
         "it.\r\nColumn 'extra' of table 'kq95_renamedcolumnpairedbyposition' holds 2 values",
         true,
         false,
         {"SELECT * FROM {t} ORDER BY id"}},
        // The NOT NULL column's question comes first; a No to it asks nothing more.
        {"RenamedNotNullColumnPairedByPosition",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, color varchar(20) NOT NULL)"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, extra varchar(200))"},
         {"1, 'a'", "2, 'b'"},
         {"MariaDB"},
         {{"MariaDB",
           {"it was not added. Column 'extra' was not dropped; nothing was changed.", kColumns}}},
         kq::IDNO,
         "Do you want to add column 'color'?",
         true,
         false,
         {"SELECT * FROM {t} ORDER BY id"}},
        // A name that differs only in letter case is the same column renamed (PostgreSQL keeps
        // the two spellings apart): its values stay, nothing is asked.
        {"ColumnRenamedInLetterCase",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, [Name] varchar(30))"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, name varchar(20))"},
         {"1, 'Ann'", "2, NULL"},
         {"PostgreSQL"},
         {},
         kq::IDNO,
         nullptr,
         false,
         false,
         {"SELECT * FROM {t} ORDER BY id"}},
        {"ColumnRenamedInLetterCaseByPosition",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, [Name] varchar(30))"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, name varchar(20))"},
         {"1, 'Ann'", "2, NULL"},
         {"PostgreSQL"},
         {},
         kq::IDNO,
         nullptr,
         true,
         false,
         {"SELECT * FROM {t} ORDER BY id"}},
        // MariaDB makes no column generated in place: made again after the question.
        {"ColumnMadeGeneratedAfterTheQuestion",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a integer, g integer AS (a * 2) "
          "VIRTUAL, b integer)"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a integer, g integer, b integer)"},
         {"1, 2, 4, 7", "2, NULL, NULL, 8"},
         {"MariaDB"},
         {},
         kq::IDYES,
         "Column 'g' of table 'kq95_columnmadegeneratedafterthequestion' becomes a generated "
         "column, which MariaDB cannot make of a column in place: the column is dropped and "
         "made again, and the 1 value it holds is replaced"},
        {"ColumnMadeGeneratedKeptWhenTheAnswerIsNo",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a integer, g integer AS (a * 2) "
          "STORED)"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a integer, g integer)"},
         {"1, 2, 5"},
         {"MariaDB"},
         {{"MariaDB", {"the column was not changed.", kColumns}}},
         kq::IDNO,
         "Do you want to make column 'g' again?"},
        // PostgreSQL as MariaDB: asked, the values counted, the column made again (at the
        // table's end).
        {"ColumnMadeGeneratedAfterTheQuestionPostgreSQL",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a integer, g integer GENERATED "
          "ALWAYS AS (a * 2) STORED, b integer)"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a integer, g integer, b integer)"},
         {"1, 2, 4, 7", "2, NULL, NULL, 8"},
         {"PostgreSQL"},
         {},
         kq::IDYES,
         "Column 'g' of table 'kq95_columnmadegeneratedafterthequestionpostgresql' becomes a "
         "generated column, which PostgreSQL cannot make of a column in place: the column is "
         "dropped and made again as the table's last column, and the 1 value it holds is "
         "replaced"},
        {"ColumnMadeGeneratedKeptWhenTheAnswerIsNoPostgreSQL",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a integer, g integer GENERATED "
          "ALWAYS AS (a * 2) STORED)"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a integer, g integer)"},
         {"1, 2, 5"},
         {"PostgreSQL"},
         {{"PostgreSQL", {"the column was not changed.", kColumns}}},
         kq::IDNO,
         "Do you want to make column 'g' again?"},
        {"RenamedColumnReplacedAfterTheQuestion",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, full_name varchar(20))"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, name varchar(20))"},
         {"1, 'Ann'", "2, 'Bob'"},
         kColumnPairs,
         {},
         kq::IDYES,
         "Do you want to drop column 'name'?",
         true},
        // PostgreSQL keeps "Name" and name apart: each is copied as itself.
        {"ColumnsDifferingInCase",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, [Name] varchar(20), name "
          "varchar(30))"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, name varchar(30))"},
         {"1, 'a'", "2, NULL"},
         {"PostgreSQL"}},
        {"ColumnsDifferingInCaseInAnotherOrder",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, [Name] varchar(20), name "
          "varchar(30))"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, name varchar(30), [Name] "
          "varchar(20))"},
         {"1, 'a', 'b'"},
         {"PostgreSQL"}},
        {"ColumnChangedBesideOneDifferingInCase",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, [Name] varchar(10), name "
          "varchar(30))"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, [Name] varchar(20), name "
          "varchar(10))"},
         {"1, 'a', 'b'"},
         {"PostgreSQL"}},
        // Names holding upper case letters and a backslash (a catalog pattern's escape).
        {"ColumnsNamedWithUpperCaseAndABackslash",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, [Added\\Here] integer, "
          "[Wide\\R] varchar(20), [Wide\\r] integer)"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, [Wide\\R] varchar(10), "
          "[Wide\\r] integer)"},
         {"1, 'ab', 2"},
         {"PostgreSQL"}},
        // Attributes the comparison shows (comment, members, time precision, ON UPDATE): MariaDB's
        // copy writes the whole column line.
        {"ColumnAttributesMariaDB",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, c integer COMMENT 'it''s noted', "
          "e enum('a','b','c'), s set('x','y'), t datetime(3), "
          "u timestamp NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP)"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, c integer, e enum('a','b'), "
          "s set('x'), t datetime, u timestamp NOT NULL DEFAULT CURRENT_TIMESTAMP)"},
         {"1, 5, 'a', 'x', NULL, '2020-01-01 10:00:00'"},
         {"MariaDB"}},
        // PostgreSQL keeps a comment apart from the column's line.
        {"ColumnCommentPostgreSQL",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, c integer, d integer, n integer)",
          "COMMENT ON COLUMN {t}.c IS 'it''s noted'", "COMMENT ON COLUMN {t}.n IS 'new'"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, c integer, d integer)",
          "COMMENT ON COLUMN {t}.d IS 'gone'"},
         {"1, 5, 6"},
         {"PostgreSQL"}},
        // Fraction digits of the time types: each column gets the source's, its values kept.
        {"TimePrecisionPostgreSQL",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a timestamp(3), b time, "
          "c timestamptz(0), d interval(2), e timestamp(6), f time(1))"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a timestamp, b time(2), "
          "c timestamptz, d interval, e timestamp(2), f time(4))"},
         {"1, '2020-01-01 10:00:00.125', '10:00:00.5', '2020-01-01 10:00:00+00', "
          "'1.25 seconds', '2020-01-01 10:00:00.25', '10:00:00.5'",
          "2, NULL, NULL, NULL, NULL, NULL, NULL"},
         {"PostgreSQL"}},
        // Fewer fraction digits round the values that have more: asked first, No keeps them.
        {"NarrowedTimePrecisionAsksFirst",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, t {ts}(0))"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, t {ts}(3))"},
         {"1, '2020-01-01 10:00:00.750'", "2, '2020-01-01 10:00:01'", "3, NULL"},
         kColumnPairs,
         {{"PostgreSQL", {"changes: PostgreSQL rounds it to the new type", kColumns}},
          {"MariaDB", {"changes: MariaDB cuts it to the new type's fraction digits", kColumns}}},
         kq::IDNO,
         "Column 't' of table 'kq95_narrowedtimeprecisionasksfirst' holds 1 value"},
        // Values with no more digits than the new precision keep their value without a question
        // (PostgreSQL prints them alike; MariaDB prints the column's digits).
        {"NarrowedTimePrecisionRoundingNothing",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, t {ts}(1))"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, t {ts}(3))"},
         {"1, '2020-01-01 10:00:00.500'", "2, '2020-01-01 10:00:01'"},
         {"PostgreSQL"}},
        // PostgreSQL's enum types: made on a target without the type, given the labels it lacks
        // in the source's order; labels the source lacks are never dropped.
        {"EnumTypeMadeOnTheTarget",
         {"DROP TYPE IF EXISTS {t}_mood",
          "CREATE TYPE {t}_mood AS ENUM ('sad', 'it''s ok', 'happy')",
          "CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, m {t}_mood DEFAULT 'happy', "
          "n {t}_mood NOT NULL DEFAULT 'sad')"},
         {"DROP TYPE IF EXISTS {t}_mood", "CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY)"},
         {"1", "2"},
         {"PostgreSQL"}},
        {"EnumTypeGainsLabels",
         {"DROP TYPE IF EXISTS {t}_mood",
          "CREATE TYPE {t}_mood AS ENUM ('sad', 'ok', 'happy', 'glad')",
          "CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, m {t}_mood DEFAULT 'glad')"},
         {"DROP TYPE IF EXISTS {t}_mood", "CREATE TYPE {t}_mood AS ENUM ('ok', 'glad')",
          "CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, m {t}_mood)"},
         {"1, 'ok'", "2, 'glad'", "3, NULL"},
         {"PostgreSQL"}},
        // Paired by position with a column of another name: the type is made for the column
        // added in its place.
        {"EnumColumnReplacingAnotherByPosition",
         {"DROP TYPE IF EXISTS {t}_mood", "CREATE TYPE {t}_mood AS ENUM ('sad', 'ok')",
          "CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, m {t}_mood)"},
         {"DROP TYPE IF EXISTS {t}_mood",
          "CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, old varchar(10))"},
         {"1, 'x'"},
         {"PostgreSQL"},
         {},
         kq::IDYES,
         "Do you want to drop column 'old'?",
         true},
        {"EnumLabelsTheSourceLacksAreKept",
         {"DROP TYPE IF EXISTS {t}_mood", "CREATE TYPE {t}_mood AS ENUM ('sad', 'happy')",
          "CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, m {t}_mood)"},
         {"DROP TYPE IF EXISTS {t}_mood", "CREATE TYPE {t}_mood AS ENUM ('sad', 'ok', 'happy')",
          "CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, m {t}_mood)"},
         {"1, 'ok'"},
         {"PostgreSQL"},
         {{"PostgreSQL", {"cannot drop or move the labels of enum type", kColumns}}}},
        {"EnumLabelsInAnotherOrderAreKept",
         {"DROP TYPE IF EXISTS {t}_mood", "CREATE TYPE {t}_mood AS ENUM ('happy', 'sad')",
          "CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, m {t}_mood)"},
         {"DROP TYPE IF EXISTS {t}_mood", "CREATE TYPE {t}_mood AS ENUM ('sad', 'happy')",
          "CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, m {t}_mood)"},
         {"1, 'sad'"},
         {"PostgreSQL"},
         {{"PostgreSQL", {"cannot drop or move the labels of enum type", kColumns}}}},
        // A text column becomes an enum column where every value it holds is a label exactly;
        // a value that is none (another letter case, a trailing blank, another text) is never
        // mapped: the copy is refused with their count before the server is asked.
        {"TextBecomesAnEnum",
         {"DROP TYPE IF EXISTS {t}_mood",
          "CREATE TYPE {t}_mood AS ENUM ('sad', 'it''s ok', 'happy')",
          "CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, m {t}_mood)"},
         {"DROP TYPE IF EXISTS {t}_mood",
          "CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, m varchar(20))"},
         {"1, 'sad'", "2, 'it''s ok'", "3, NULL"},
         {"PostgreSQL"}},
        {"TextOutsideTheLabelsStaysText",
         {"DROP TYPE IF EXISTS {t}_mood", "CREATE TYPE {t}_mood AS ENUM ('sad', 'happy')",
          "CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, m {t}_mood)"},
         {"DROP TYPE IF EXISTS {t}_mood",
          "CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, m text)"},
         {"1, 'sad'", "2, 'Sad'", "3, 'sad '", "4, 'meh'", "5, NULL"},
         {"PostgreSQL"},
         {{"PostgreSQL",
           {"Column 'm' of table 'kq95_textoutsidethelabelsstaystext' holds 3 values that are "
            "none of the labels",
            kColumns}}}},
        {"TextBecomesAnEnumMariaDB",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, e enum('a','it''s','b'))"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, e varchar(10))"},
         {"1, 'a'", "2, 'it''s'", "3, NULL"},
         {"MariaDB"}},
        // Strict mode takes 'A' and 'a ' as 'a' without a word; without it, 'x' and '' become ''.
        {"TextOutsideTheLabelsStaysTextMariaDB",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, e enum('a','b'))"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, e varchar(10))"},
         {"1, 'a'", "2, 'A'", "3, 'a '", "4, ''", "5, 'x'", "6, NULL"},
         {"MariaDB"},
         {{"MariaDB",
           {"Column 'e' of table 'kq95_textoutsidethelabelsstaystextmariadb' holds 4 values that "
            "are none of the labels",
            kColumns}}}},
        // A collation other than the type's own is carried; one the target's database does not
        // have is refused before the server is asked, the column left as it was.
        {"ColumnCollations",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a varchar(20) COLLATE \"C\", "
          "b text, n text COLLATE \"POSIX\")"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a varchar(20), "
          "b text COLLATE \"C\")"},
         {"1, 'x', 'y'"},
         {"PostgreSQL"}},
        {"ColumnCollationTheTargetLacks",
         {"CREATE COLLATION IF NOT EXISTS kq95_left_only FROM \"C\"",
          "CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a text COLLATE kq95_left_only)"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a text)"},
         {"1, 'x'"},
         {"PostgreSQL"},
         {{"PostgreSQL",
           {"Column 'a' has the collation 'kq95_left_only', which the target's PostgreSQL "
            "database does not have; the column was not changed.",
            kColumns}}}},
        {"ColumnCollationsMariaDB",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a varchar(20) CHARACTER SET latin1 "
          "COLLATE latin1_german2_ci, b varchar(20) COLLATE utf8mb4_bin, "
          "n varchar(20) CHARACTER SET utf8mb4 COLLATE utf8mb4_german2_ci)"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a varchar(20) CHARACTER SET utf8mb4, "
          "b varchar(20) COLLATE utf8mb4_general_ci)"},
         {"1, 'x', 'y'"},
         {"MariaDB"}},
        // CHECK constraints on a column: the source's made, the target's own dropped, one of
        // the same name made anew.
        {"ColumnChecks",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, c integer CHECK (c > 0), "
          "d integer, e integer, CONSTRAINT {t}_e CHECK (e <> 3))"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, c integer, d integer, "
          "e integer, CONSTRAINT {t}_d CHECK (d < 100), CONSTRAINT {t}_e CHECK (e > 0))"},
         {"1, 5, 6, 7"},
         kColumnPairs},
        {"WidenedAndNarrowedColumns",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a varchar(30), b varchar(4), "
          "c bigint)"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a varchar(10), b varchar(10), "
          "c integer)"},
         {"1, 'short', 'abc', 7"},
         kColumnPairs},
        // The servers refuse to cut a text in a column change: said before anything runs.
        {"NarrowedBelowAValueIsRefused",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a varchar(3))"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a varchar(10))"},
         {"1, 'longer'"},
         kColumnPairs,
         {{"PostgreSQL",
           {"(3) would cut: PostgreSQL refuses to cut a value in a column change, so the change "
            "would fail. The column was not changed.",
            kColumns}},
          {"MariaDB",
           {"would cut: MariaDB refuses to cut a value in a column change, so the change would "
            "fail. The column was not changed.",
            kColumns}}},
         kq::IDYES},
        // A value out of the new type's range: the server's refusal says the column stayed.
        {"NarrowedBelowAnIntegerIsRefused",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a smallint)"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a integer)"},
         {"1, 100000", "2, 5"},
         kColumnPairs,
         {{"PostgreSQL", {"Column 'a' was not changed; the table is as it was.", kColumns}},
          {"MariaDB", {"Column 'a' was not changed; the table is as it was.", kColumns}}},
         kq::IDYES},
        // The server rounds these without a word (MariaDB's strict mode too): the copy counts
        // them and asks; No keeps every value.
        {"RoundedValuesOnlyAfterTheQuestion",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, reading integer)"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, reading numeric(10,2))"},
         {"1, 1.75", "2, 2.75", "3, 3.00", "4, NULL"},
         kColumnPairs,
         {{"PostgreSQL", {"holds 2 values that the change of its type from", kColumns}},
          {"MariaDB", {"holds 2 values that the change of its type from", kColumns}}},
         kq::IDNO,
         "Column 'reading' of table 'kq95_roundedvaluesonlyafterthequestion' holds 2 values that "
         "the change of its type from"},
        {"RoundedValuesSaidInTheQuestion",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, reading integer)"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, reading numeric(10,2))"},
         {"1, 1.75", "2, 3.00"},
         {"PostgreSQL"},
         {{"PostgreSQL", {"the column was not changed.", kColumns}}},
         kq::IDNO,
         "changes: PostgreSQL rounds it to the new type"},
        {"Nullability",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a integer NOT NULL, b integer)"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a integer, b integer NOT NULL)"},
         {"1, 1, 2"},
         kColumnPairs},
        {"NotNullOverNullsIsRefused",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a integer NOT NULL)"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a integer)"},
         {"1, NULL"},
         kColumnPairs,
         {{"PostgreSQL", {"null values", kColumns}}, {"MariaDB", {"", kColumns}}}},
        {"DefaultsWithQuotesAndExpressions",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, s varchar(10) DEFAULT 'it''s', "
          "n integer DEFAULT 42, t {ts} DEFAULT CURRENT_TIMESTAMP, d integer)"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, s varchar(10) DEFAULT 'x', "
          "n integer DEFAULT 0, t {ts}, d integer DEFAULT 7)"},
         {"1, 'a', 1, NULL, 2"},
         kColumnPairs},
        {"NotNullColumnWithoutADefault",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, req integer NOT NULL)"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY)"},
         {"1", "2"},
         kColumnPairs,
         {{"PostgreSQL", {"null values", kColumns}},
          {"MariaDB", {"gets a made-up value in each of the 2 rows", kColumns}}},
         kq::IDNO},
        // PostgreSQL's generated and serial columns: what the column is, not a default.
        {"GeneratedColumnAdded",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a integer, "
          "g integer GENERATED ALWAYS AS (a * 2) STORED)"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a integer)"},
         {"1, 3", "2, NULL"},
         {"PostgreSQL"}},
        {"GeneratedOverAPlainColumnIsRefused",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a integer, "
          "g integer GENERATED ALWAYS AS (a * 2) STORED)"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a integer, g integer)"},
         {"1, 3, 5"},
         {"PostgreSQL"},
         {{"PostgreSQL",
           {"which PostgreSQL cannot make of a column in place: the column is dropped and made "
            "again as the table's last column, and the 1 value it holds is replaced by those its "
            "expression computes; the column was not changed.",
            kColumns}}}},
        {"PlainOverAGeneratedColumnKeepsItsValues",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a integer, g integer)"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a integer, "
          "g integer GENERATED ALWAYS AS (a * 2) STORED)"},
         {"1, 3"},
         {"PostgreSQL"}},
        {"SerialOverAPlainInteger",
         {"CREATE TABLE {t} (id serial PRIMARY KEY, a integer)"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a integer)"},
         {"1, 1", "5, 2"},
         {"PostgreSQL"}},
        // A table as the migration makes it on the other DBMS: the same columns in each DBMS's
        // own spelling (a PostgreSQL timestamp keeps microseconds, so its MariaDB column is
        // DATETIME(6); a plain DATETIME keeps whole seconds and differs in its time precision).
        {"MigratedColumnsCompareIdentical",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, n integer, d numeric(10,2), "
          "t text, ts timestamp, v varchar(20), b bigint, f double precision, "
          "s varchar(5) DEFAULT 'x', z integer DEFAULT 0)"},
         {"CREATE TABLE {t} (id INT NOT NULL PRIMARY KEY, n INT, d DECIMAL(10,2), t LONGTEXT, "
          "ts DATETIME(6), v VARCHAR(20), b BIGINT, f DOUBLE, s VARCHAR(5) DEFAULT 'x', "
          "z INT DEFAULT 0)"},
         {"1, 2, 3.50, 'x', NULL, 'v', 5, 1.5, 'a', 1"},
         {"PostgreSQLToMariaDB"},
         {},
         kq::IDNO,
         nullptr,
         false,
         true},
        // A real difference still stands out from the spelling (the copy between two DBMSs is
        // not offered for columns: it stays).
        {"MigratedColumnWiderStillDiffers",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, v varchar(30), d numeric(10,2))"},
         {"CREATE TABLE {t} (id INT NOT NULL PRIMARY KEY, v VARCHAR(20), d DECIMAL(10,3))"},
         {"1, 'v', 1.5"},
         {"PostgreSQLToMariaDB"},
         {{"PostgreSQLToMariaDB", {"", kColumns}}},
         kq::IDNO,
         nullptr,
         false,
         true},
        {"MigratedColumnsCompareIdenticalBack",
         {"CREATE TABLE {t} (id INT NOT NULL PRIMARY KEY, n INT, d DECIMAL(10,2), t LONGTEXT, "
          "ts DATETIME(6), v VARCHAR(20), b BIGINT, f DOUBLE, s VARCHAR(5) DEFAULT 'x', "
          "z INT DEFAULT 0)"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, n integer, d numeric(10,2), "
          "t text, ts timestamp, v varchar(20), b bigint, f double precision, "
          "s varchar(5) DEFAULT 'x', z integer DEFAULT 0)"},
         {"1, 2, 3.50, 'x', NULL, 'v', 5, 1.5, 'a', 1"},
         {"MariaDBToPostgreSQL"},
         {},
         kq::IDNO,
         nullptr,
         false,
         true},
        {"NamesThatNeedQuoting",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, [we\"ird col] integer, "
          "[it's] varchar(5))",
          "CREATE INDEX [ix \"q] ON {t} ([we\"ird col])"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, [we\"ird col] integer)"},
         {"1, 5"},
         {"SQLite", "PostgreSQL", "MariaDB", "PostgreSQLToMariaDB", "MariaDBToPostgreSQL",
          "SQLiteToPostgreSQL"},
         {{"SQLite", {nullptr, kColumns}},
          {"PostgreSQLToMariaDB", {nullptr, kColumns}},
          {"MariaDBToPostgreSQL", {nullptr, kColumns}},
          {"SQLiteToPostgreSQL", {nullptr, kColumns}}}},
        // Primary keys.
        {"KeysAlike",
         {"CREATE TABLE {t} (id integer NOT NULL, a integer NOT NULL, PRIMARY KEY (id, a))"},
         {"CREATE TABLE {t} (id integer NOT NULL, a integer NOT NULL, PRIMARY KEY (id, a))"},
         {"1, 1", "1, 2"},
         kKeyPairs},
        {"KeyAdded",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a integer)"},
         {"CREATE TABLE {t} (id integer NOT NULL, a integer)"},
         {"1, 1", "2, 1"},
         kKeyPairs},
        {"KeyGainsAColumn",
         {"CREATE TABLE {t} (id integer NOT NULL, k integer NOT NULL, PRIMARY KEY (id, k))"},
         {"CREATE TABLE {t} (id integer NOT NULL, k integer NOT NULL, PRIMARY KEY (id))"},
         {"1, 1", "2, 1"},
         kKeyPairs},
        {"KeyLosesAColumn",
         {"CREATE TABLE {t} (id integer NOT NULL, k integer NOT NULL, PRIMARY KEY (id))"},
         {"CREATE TABLE {t} (id integer NOT NULL, k integer NOT NULL, PRIMARY KEY (id, k))"},
         {"1, 1", "2, 1"},
         kKeyPairs},
        {"KeyColumnsInAnotherOrder",
         {"CREATE TABLE {t} (a integer NOT NULL, b integer NOT NULL, PRIMARY KEY (b, a))"},
         {"CREATE TABLE {t} (a integer NOT NULL, b integer NOT NULL, PRIMARY KEY (a, b))"},
         {"1, 1", "1, 2"},
         kKeyPairs},
        {"KeyDropped",
         {"CREATE TABLE {t} (id integer NOT NULL, a integer)"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a integer)"},
         {"1, 1"},
         kKeyPairs},
        {"UniqueNotNullIndexIsNoKey",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, u integer NOT NULL)",
          "CREATE UNIQUE INDEX {t}_u ON {t} (u)"},
         {"CREATE TABLE {t} (id integer NOT NULL, u integer NOT NULL)",
          "CREATE UNIQUE INDEX {t}_u ON {t} (u)"},
         {"1, 10"},
         {"PostgreSQL", "MariaDB", "PostgreSQLToMariaDB", "MariaDBToPostgreSQL"}},
        {"KeyRenamedUnderAForeignKey",
         {"CREATE TABLE {t} (id integer NOT NULL, CONSTRAINT {t}_new PRIMARY KEY (id))",
          "CREATE TABLE {t}_c (x integer, CONSTRAINT {t}_c_fk FOREIGN KEY (x) REFERENCES {t} "
          "(id))"},
         {"CREATE TABLE {t} (id integer NOT NULL, CONSTRAINT {t}_old PRIMARY KEY (id))",
          "CREATE TABLE {t}_c (x integer, CONSTRAINT {t}_c_fk FOREIGN KEY (x) REFERENCES {t} "
          "(id))"},
         {"1"},
         {"PostgreSQL"}},
        // Indexes.
        {"IndexesAddedDroppedAndChanged",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a integer, b integer, c integer)",
          "CREATE INDEX {t}_new ON {t} (a)", "CREATE UNIQUE INDEX {t}_uniq ON {t} (b)",
          "CREATE INDEX {t}_more ON {t} (a, b)", "CREATE INDEX {t}_less ON {t} (c)"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a integer, b integer, c integer)",
          "CREATE INDEX {t}_gone ON {t} (c)", "CREATE INDEX {t}_uniq ON {t} (b)",
          "CREATE INDEX {t}_more ON {t} (a)", "CREATE INDEX {t}_less ON {t} (c, a)"},
         {"1, 1, 1, 1", "2, 1, 2, 1"}},
        {"DescendingIndex",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a integer, b integer)",
          "CREATE INDEX {t}_ab ON {t} (a DESC, b)"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a integer, b integer)",
          "CREATE INDEX {t}_ab ON {t} (a, b)"},
         {"1, 1, 1"}},
        {"PartialIndex",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, d integer)",
          "CREATE UNIQUE INDEX {t}_d ON {t} (d) WHERE d > 0"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, d integer)",
          "CREATE UNIQUE INDEX {t}_d ON {t} (d)"},
         {"1, 0", "2, 5"},
         {"SQLite", "PostgreSQL", "PostgreSQLToMariaDB", "SQLiteToPostgreSQL"},
         {{"PostgreSQLToMariaDB", {"cannot hold a partial index", kIndexes}}}},
        // MariaDB keys no expression (its functional indexes are on generated columns).
        {"ExpressionIndex",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, c varchar(20))",
          "CREATE INDEX {t}_lc ON {t} (lower(c))"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, c varchar(20))"},
         {"1, 'Ab'"},
         {"PostgreSQL", "PostgreSQLToMariaDB"},
         {{"PostgreSQLToMariaDB", {"MariaDB cannot hold an index on expressions", kIndexes}}}},
        // Kinds of index beside the B-tree: each stays of its kind on a DBMS that has it (the
        // B-tree index of the name made again as such), and is refused where the DBMS has none.
        {"FulltextIndex",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, body varchar(200), note "
          "varchar(200))",
          "CREATE FULLTEXT INDEX {t}_body ON {t} (body)",
          "CREATE FULLTEXT INDEX {t}_note ON {t} (note)"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, body varchar(200), note "
          "varchar(200))",
          "CREATE INDEX {t}_note ON {t} (note)"},
         {"1, 'some words', 'more'"},
         {"MariaDB", "MariaDBToPostgreSQL"},
         {{"MariaDBToPostgreSQL", {"PostgreSQL has no FULLTEXT index", kIndexes}}}},
        {"HashIndex",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a integer, b integer)",
          "CREATE INDEX {t}_a ON {t} USING hash (a)", "CREATE INDEX {t}_b ON {t} USING hash (b)"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a integer, b integer)",
          "CREATE INDEX {t}_b ON {t} (b)"},
         {"1, 1, 2"},
         {"PostgreSQL", "PostgreSQLToMariaDB"},
         {{"PostgreSQLToMariaDB", {"MariaDB has no HASH index", kIndexes}}}},
        // SQLite keeps a condition as written, PostgreSQL prints it its own way.
        {"PartialIndexWithAQuotedColumn",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, d integer)",
          "CREATE INDEX {t}_d ON {t} (d) WHERE [d] > 0"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, d integer)"},
         {"1, 0", "2, 5"},
         {"SQLite", "SQLiteToPostgreSQL"}},
        // 64 bytes: MariaDB keeps the name whole, PostgreSQL cuts it to 63.
        {"IndexNameLongerThanATargetKeeps",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a integer)",
          "CREATE INDEX {t}_aaaaaaaaaaaaaaaaaaaaaaaaaaa ON {t} (a)"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a integer)"},
         {"1, 1"},
         {"MariaDB", "MariaDBToPostgreSQL"},
         {},
         kq::IDNO,
         nullptr,
         false,
         false,
         {},
         {{"MariaDBToPostgreSQL",
           "PostgreSQL keeps names of at most 63 bytes: index "
           "'kq95_indexnamelongerthanatargetkeeps_aaaaaaaaaaaaaaaaaaaaaaaaaaa' was made as "
           "'kq95_indexnamelongerthanatargetkeeps_aaaaaaaaaaaaaaaaaaaaaaaaaa'."}}},
        {"PartialIndexWithTwoConditions",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, d integer, e integer)",
          "CREATE INDEX {t}_d ON {t} (d) WHERE d > 0 AND e IS NULL"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, d integer, e integer)"},
         {"1, 0, NULL", "2, 5, 1"},
         {"SQLite", "PostgreSQL", "SQLiteToPostgreSQL"}},
        // PostgreSQL prints the AND group inside the OR in parentheses of its own.
        {"PartialIndexWithAnAndGroupInsideAnOr",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, d integer, e integer)",
          "CREATE INDEX {t}_d ON {t} (d) WHERE d > 0 OR (e > 0 AND d < 5)"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, d integer, e integer)"},
         {"1, 0, NULL", "2, 5, 1"},
         {"SQLite", "PostgreSQL", "SQLiteToPostgreSQL"}},
        {"PartialIndexOnAText",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, s varchar(10))",
          "CREATE INDEX {t}_s ON {t} (s) WHERE s <> 'x'"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, s varchar(10))"},
         {"1, 'x'", "2, 'y'"},
         {"SQLite", "PostgreSQL", "SQLiteToPostgreSQL"}},
        {"UniqueConstraint",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, u integer, CONSTRAINT {t}_u_key "
          "UNIQUE (u))"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, u integer)"},
         {"1, 1"}},
        {"UniqueConstraintDropped",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, u integer)"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, u integer, CONSTRAINT {t}_u_key "
          "UNIQUE (u))"},
         {"1, 1"},
         {"PostgreSQL", "MariaDB", "PostgreSQLToMariaDB", "MariaDBToPostgreSQL"}},
        // What else an index holds goes along where the target's DBMS holds it; elsewhere the
        // copy says what it cannot make.
        {"IndexPartCollationAndNulls",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, c varchar(20))",
          "CREATE UNIQUE INDEX {t}_c ON {t} (c COLLATE \"C\" DESC NULLS LAST) NULLS NOT DISTINCT"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, c varchar(20))",
          "CREATE UNIQUE INDEX {t}_c ON {t} (c)"},
         {"1, 'a'"},
         {"PostgreSQL", "PostgreSQLToMariaDB"},
         {{"PostgreSQLToMariaDB", {"MariaDB cannot hold the collation C of a part on c", kIndexes}}}},
        {"IgnoredIndex",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a integer, b integer)",
          "CREATE INDEX {t}_a ON {t} (a) IGNORED", "CREATE INDEX {t}_b ON {t} (b) IGNORED"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a integer, b integer)",
          "CREATE INDEX {t}_a ON {t} (a)"},
         {"1, 1, 1"},
         {"MariaDB", "MariaDBToPostgreSQL"},
         {{"MariaDBToPostgreSQL",
           {"PostgreSQL cannot hold an index the optimizer ignores", kIndexes}}}},
        {"InvisibleColumn",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a integer INVISIBLE)"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY)"},
         {"1"},
         {"MariaDB"}},
        {"ForeignKeyDeferredMatchFull",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, p integer, CONSTRAINT {t}_fk "
          "FOREIGN KEY (p) REFERENCES {p} (id) MATCH FULL DEFERRABLE INITIALLY DEFERRED)"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, p integer)"},
         {"1, 1"},
         {"PostgreSQL", "PostgreSQLToMariaDB"},
         {{"PostgreSQLToMariaDB",
           {"MariaDB cannot hold DEFERRABLE INITIALLY DEFERRED, MATCH FULL of foreign key",
            kForeignKeys}}}},
        // Foreign keys.
        {"ForeignKeysAlike",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, p integer, CONSTRAINT {t}_fk "
          "FOREIGN KEY (p) REFERENCES {p} (id))"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, p integer, CONSTRAINT {t}_fk "
          "FOREIGN KEY (p) REFERENCES {p} (id))"},
         {"1, 1"}},
        {"ForeignKeyAdded",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, p integer, CONSTRAINT {t}_fk "
          "FOREIGN KEY (p) REFERENCES {p} (id) ON DELETE CASCADE)"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, p integer)"},
         {"1, 1", "2, 2"},
         {}},
        // The referenced table lies in another schema beside one of its name in the table's own.
        {"ForeignKeyToAnotherSchema",
         {"CREATE SCHEMA IF NOT EXISTS kq95_other",
          "CREATE TABLE kq95_other.{p} (id integer NOT NULL PRIMARY KEY)",
          "CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, p integer, CONSTRAINT {t}_fk "
          "FOREIGN KEY (p) REFERENCES kq95_other.{p} (id))"},
         {"CREATE SCHEMA IF NOT EXISTS kq95_other",
          "CREATE TABLE kq95_other.{p} (id integer NOT NULL PRIMARY KEY)",
          "CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, p integer)"},
         {"1, NULL"},
         {"PostgreSQL"}},
        {"ForeignKeyRulesChanged",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, p integer, q integer, "
          "CONSTRAINT {t}_fp FOREIGN KEY (p) REFERENCES {p} (id) ON DELETE SET NULL ON UPDATE "
          "CASCADE, CONSTRAINT {t}_fq FOREIGN KEY (q) REFERENCES {p} (id) ON DELETE RESTRICT)"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, p integer, q integer, "
          "CONSTRAINT {t}_fp FOREIGN KEY (p) REFERENCES {p} (id), CONSTRAINT {t}_fq FOREIGN KEY "
          "(q) REFERENCES {p} (id) ON DELETE CASCADE)"},
         {"1, 1, 2"},
         {}},
        {"ForeignKeyDropped",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, p integer)"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, p integer, CONSTRAINT {t}_fk "
          "FOREIGN KEY (p) REFERENCES {p} (id))"},
         {"1, 1"},
         {}},
        // ON UPDATE SET NULL is written like every other rule.
        {"ForeignKeyUpdateSetNull",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, p integer, CONSTRAINT {t}_fk "
          "FOREIGN KEY (p) REFERENCES {p} (id) ON UPDATE SET NULL)"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, p integer, CONSTRAINT {t}_fk "
          "FOREIGN KEY (p) REFERENCES {p} (id))"},
         {"1, 1"},
         {}},
        // SQLite knows a key without a CONSTRAINT name by what it is, never by its place in its
        // list (the last declared first): a second key is added beside the first, and two keys
        // declared in another order are the same keys.
        {"SqliteSecondForeignKeyAdded",
         {"CREATE TABLE {t}_c (id integer NOT NULL PRIMARY KEY)",
          "CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, p integer REFERENCES {p} (id), q "
          "integer REFERENCES {t}_c (id))"},
         {"CREATE TABLE {t}_c (id integer NOT NULL PRIMARY KEY)",
          "CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, p integer REFERENCES {p} (id), q "
          "integer)"},
         {"1, 1, NULL", "2, NULL, NULL"},
         {"SQLite"}},
        {"SqliteForeignKeysInAnotherOrder",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, p integer, q integer, FOREIGN KEY "
          "(p) REFERENCES {p} (id), FOREIGN KEY (q) REFERENCES {p} (id) ON DELETE CASCADE)"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, p integer, q integer, FOREIGN KEY "
          "(q) REFERENCES {p} (id) ON DELETE CASCADE, FOREIGN KEY (p) REFERENCES {p} (id))"},
         {"1, 1, 2"},
         {"SQLite"},
         {},
         kq::IDNO,
         nullptr,
         false,
         false,
         // Nothing is copied: the table is not made again.
         {"SELECT sql FROM sqlite_master WHERE name = '{t}'"}},
        // A key checked at COMMIT is made so.
        {"SqliteForeignKeyMadeDeferred",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, p integer REFERENCES {p} (id) "
          "DEFERRABLE INITIALLY DEFERRED, q integer REFERENCES {p} (id))"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, p integer REFERENCES {p} (id), q "
          "integer REFERENCES {p} (id))"},
         {"1, 1, 2"},
         {"SQLite"}},
        // SQLite makes the table again for a key or a foreign key: its index, trigger, the view
        // over it and the rows of a table that refers to it stay as they were.
        {"SqliteKeyAddedBesideIndexTriggerAndView",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a varchar(10) COLLATE NOCASE "
          "CHECK (a <> 'z'), u integer UNIQUE, b integer DEFAULT 4)",
          "CREATE INDEX {t}_a ON {t} (a DESC)",
          "CREATE TRIGGER {t}_tr AFTER UPDATE ON {t} BEGIN UPDATE {t} SET b = b + 1 WHERE id = "
          "new.id; END",
          "CREATE VIEW {t}_v AS SELECT id, a, b FROM {t} WHERE b > 1"},
         {"CREATE TABLE {t} (id integer NOT NULL, a varchar(10) COLLATE NOCASE CHECK (a <> "
          "'z'), u integer UNIQUE, b integer DEFAULT 4)",
          "CREATE INDEX {t}_a ON {t} (a DESC)",
          "CREATE TRIGGER {t}_tr AFTER UPDATE ON {t} BEGIN UPDATE {t} SET b = b + 1 WHERE id = "
          "new.id; END",
          "CREATE VIEW {t}_v AS SELECT id, a, b FROM {t} WHERE b > 1",
          "CREATE TABLE {t}_c (x integer REFERENCES {t} (u) ON DELETE CASCADE)",
          "INSERT INTO {t}_c VALUES (7), (8)"},
         {"1, 'x', 7, 2", "2, 'y', 8, 1", "3, NULL, NULL, 5"},
         {"SQLite"},
         {},
         kq::IDNO,
         nullptr,
         false,
         false,
         {"SELECT * FROM {t}_v ORDER BY id", "SELECT x FROM {t}_c ORDER BY x"}},
        // With foreign keys enforced on the connection, the old table's drop would cascade.
        {"SqliteForeignKeyAddedUnderEnforcement",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, p integer REFERENCES {p} (id))"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, p integer)",
          "CREATE TABLE {t}_c (x integer REFERENCES {t} (id) ON DELETE CASCADE)",
          "INSERT INTO {t} VALUES (1, 1), (2, 2)", "INSERT INTO {t}_c VALUES (1), (2)",
          "PRAGMA foreign_keys = ON"},
         {},
         {"SQLite"},
         {},
         kq::IDNO,
         nullptr,
         false,
         false,
         {"SELECT x FROM {t}_c ORDER BY x"}},
        // The counter stands above the largest key left; a key without AUTOINCREMENT keeps its
        // rows' own numbers.
        {"SqliteAutoincrementKeepsItsCounter",
         {"CREATE TABLE {t} (id integer PRIMARY KEY AUTOINCREMENT, p integer REFERENCES {p} "
          "(id))"},
         {"CREATE TABLE {t} (id integer PRIMARY KEY AUTOINCREMENT, p integer)",
          "INSERT INTO {t} (p) VALUES (1), (2), (1)", "DELETE FROM {t} WHERE id = 3"},
         {},
         {"SQLite"},
         {},
         kq::IDNO,
         nullptr,
         false,
         false,
         {"SELECT seq FROM sqlite_sequence WHERE name = '{t}'"}},
        {"SqliteKeyDroppedKeepsRowNumbers",
         {"CREATE TABLE {t} (id varchar(5), a integer)"},
         {"CREATE TABLE {t} (id varchar(5) PRIMARY KEY, a integer)",
          "INSERT INTO {t} VALUES ('b', 1), ('a', 2), ('c', 3)", "DELETE FROM {t} WHERE id = 'a'"},
         {},
         {"SQLite"},
         {},
         kq::IDNO,
         nullptr,
         false,
         false,
         {"SELECT rowid, id FROM {t} ORDER BY rowid"}},
        {"SqliteKeyAddedOverDefaultsOfEveryKind",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a varchar(5) DEFAULT 'x''y', b "
          "integer DEFAULT (1 + 2), c timestamp DEFAULT CURRENT_TIMESTAMP, d real DEFAULT -0.5, "
          "e blob DEFAULT x'00ff', f text DEFAULT NULL)"},
         {"CREATE TABLE {t} (id integer NOT NULL, a varchar(5) DEFAULT 'x''y', b integer DEFAULT "
          "(1 + 2), c timestamp DEFAULT CURRENT_TIMESTAMP, d real DEFAULT -0.5, e blob DEFAULT "
          "x'00ff', f text DEFAULT NULL)"},
         {"1, 'a', 1, '2024-01-02 03:04:05', 1.5, NULL, 'f'"},
         {"SQLite"}},
        {"SqliteStrictTableWithoutRowidKeyGainsAColumn",
         {"CREATE TABLE {t} (id integer NOT NULL, k integer NOT NULL, PRIMARY KEY (id, k)) "
          "STRICT, WITHOUT ROWID"},
         {"CREATE TABLE {t} (id integer NOT NULL, k integer NOT NULL, PRIMARY KEY (id)) STRICT, "
          "WITHOUT ROWID"},
         {"1, 1", "2, 1"},
         {"SQLite"},
         {},
         kq::IDNO,
         nullptr,
         false,
         false,
         {"SELECT wr, strict FROM pragma_table_list WHERE name = '{t}'"}},
        // A column the writer cannot make again is refused, the table as it was.
        {"SqliteGeneratedColumnRefused",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a integer, g integer GENERATED "
          "ALWAYS AS (a * 2))"},
         {"CREATE TABLE {t} (id integer NOT NULL, a integer, g integer GENERATED ALWAYS AS (a * "
          "2))"},
         {"1, 4"},
         {"SQLite"},
         {{"SQLite",
           {"Table 'kq95_sqlitegeneratedcolumnrefused' has a generated column ('g'), which the "
            "table made again would not carry.\r\nNothing was changed.",
            kKey}}}},
        // A key checked at COMMIT stays so in the table made again for its primary key.
        {"SqliteKeyAddedBesideADeferredForeignKey",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, p integer REFERENCES {p} (id) "
          "DEFERRABLE INITIALLY DEFERRED)"},
         {"CREATE TABLE {t} (id integer NOT NULL, p integer REFERENCES {p} (id) DEFERRABLE "
          "INITIALLY DEFERRED)"},
         {"1, 2"},
         {"SQLite"}},
        // Clauses SQLite's catalog does not show (a name or string holding the words is no
        // clause): refused, the table as it was.
        {"SqliteOnConflictRefused",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a integer NOT NULL ON CONFLICT "
          "REPLACE DEFAULT 0, b text DEFAULT 'on conflict ignore')"},
         {"CREATE TABLE {t} (id integer NOT NULL, a integer NOT NULL ON CONFLICT REPLACE DEFAULT 0, "
          "b text DEFAULT 'on conflict ignore')"},
         {"1, 2, 'x'"},
         {"SQLite"},
         {{"SQLite", {"declares ON CONFLICT REPLACE", kKey}}}},
        {"SqliteClauseWordsInNamesAndStringsAreNoClause",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, \"initially deferred\" integer, "
          "b text DEFAULT 'on conflict ignore')"},
         {"CREATE TABLE {t} (id integer NOT NULL, \"initially deferred\" integer, b text DEFAULT "
          "'on conflict ignore') -- initially deferred"},
         {"1, 2, 'x'"},
         {"SQLite"}},
        // Rows that the new key or foreign key would refuse: refused before anything runs.
        {"SqliteKeyOverRowsThatBreakIt",
         {"CREATE TABLE {t} (id integer NOT NULL, a integer NOT NULL, PRIMARY KEY (a))"},
         {"CREATE TABLE {t} (id integer NOT NULL, a integer NOT NULL)"},
         {"1, 5", "2, 5", "3, 6", "4, 5"},
         {"SQLite"},
         {{"SQLite",
           {"Table 'kq95_sqlitekeyoverrowsthatbreakit' holds 3 rows whose values of (a) are not "
            "unique: they break the new primary key.\r\nNothing was changed.",
            kKey}}}},
        {"SqliteIntegerKeyOverTextValues",
         {"CREATE TABLE {t} (id integer, a integer, PRIMARY KEY (id))"},
         {"CREATE TABLE {t} (id integer, a integer)"},
         {"1, 1", "'x', 2", "NULL, 3"},
         {"SQLite"},
         {{"SQLite", {"holds 2 rows whose 'id' is no integer or none", kKey}}}},
        {"SqliteForeignKeyOverRowsWithoutParent",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, p integer REFERENCES {p} (id))"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, p integer)"},
         {"1, 1", "2, 9", "3, NULL"},
         {"SQLite"},
         {{"SQLite",
           {"Table 'kq95_sqliteforeignkeyoverrowswithoutparent' holds 1 row whose (p) has no "
            "row in 'kq95_sqliteforeignkeyoverrowswithoutparent_p' (id): they break the new "
            "foreign key.\r\nNothing was changed.",
            kForeignKeys}}}},
        // Failures on the way roll everything back: a row that breaks a CHECK (written while
        // CHECKs were ignored) refused by the new table, and a key that a table referring to
        // it needs.
        {"SqliteRowRefusedByTheNewTableRolledBack",
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a integer CHECK (a > 0))"},
         {"CREATE TABLE {t} (id integer NOT NULL, a integer CHECK (a > 0))",
          "PRAGMA ignore_check_constraints = ON", "INSERT INTO {t} VALUES (1, 1), (2, -1)",
          "PRAGMA ignore_check_constraints = OFF"},
         {},
         {"SQLite"},
         {{"SQLite", {kRolledBack, kKey}}}},
        {"SqliteKeyAChildNeedsRolledBack",
         {"CREATE TABLE {t} (id integer NOT NULL, a integer)"},
         {"CREATE TABLE {t} (id integer NOT NULL PRIMARY KEY, a integer)",
          "CREATE TABLE {t}_c (x integer REFERENCES {t})", "INSERT INTO {t} VALUES (1, 1)",
          "INSERT INTO {t}_c VALUES (1)"},
         {},
         {"SQLite"},
         {{"SQLite", {"foreign key mismatch", kKey}}},
         kq::IDNO,
         nullptr,
         false,
         false,
         {"SELECT x FROM {t}_c"}},
    };
}

// ---- Text of the statements -------------------------------------------------------------------

// "[name]" between the DBMS's quotes, "{t}", "{p}" and "{ts}" filled in.
QString Dialect(const std::string& dbms, const QString& text, const QString& table)
{
    const bool my = dbms == "MariaDB";
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('[')) {
            const qsizetype end = text.indexOf(QLatin1Char(']'), i);
            QString name = text.mid(i + 1, end - i - 1);
            if (my)
                out += QLatin1Char('`') + name.replace(QLatin1Char('`'), QStringLiteral("``")) +
                       QLatin1Char('`');
            else
                out += QLatin1Char('"') +
                       name.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
            i = end;
            continue;
        }
        out += c;
    }
    out.replace(QStringLiteral("{p}"), table + QStringLiteral("_p"));
    out.replace(QStringLiteral("{t}"), table);
    out.replace(QStringLiteral("{ts}"), my ? QStringLiteral("datetime") : QStringLiteral("timestamp"));
    return out;
}

// ---- The DBMSs' own clients -------------------------------------------------------------------

// The attributes of a data source in this process's odbc.ini, names upper case.
std::map<QString, QString> DataSource(const std::string& dsn)
{
    std::map<QString, QString> out;
    QFile ini(ServerDataSourcesFile());
    if (!ini.open(QIODevice::ReadOnly | QIODevice::Text))
        return out;
    bool inside = false;
    for (const QByteArray& raw : ini.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inside = line == QLatin1Char('[') + QString::fromStdString(dsn) + QLatin1Char(']');
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (inside && eq > 0)
            out[line.left(eq).trimmed().toUpper()] = line.mid(eq + 1).trimmed();
    }
    return out;
}

// Runs the query through the DBMS's own client on the data source's database: one line a row,
// cells joined by "|"; nullopt (with the client's message in error) when the client failed.
std::optional<QStringList> Client(const std::string& dbms, const std::string& dsn,
                                  const QString& sql, QString* error)
{
    std::map<QString, QString> a = DataSource(dsn);
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QString program;
    QStringList args;
    if (dbms == "PostgreSQL") {
        program = QStringLiteral("psql");
        env.insert(QStringLiteral("PGPASSWORD"), a[L("PASSWORD")]);
        args = {L("-X"), L("-q"), L("-A"), L("-t"), L("-F"), L("|"), L("-h"), a[L("SERVERNAME")],
                L("-p"), a[L("PORT")], L("-U"), a[L("USERNAME")], L("-d"), a[L("DATABASE")],
                L("-v"), L("ON_ERROR_STOP=1"), L("-c"), sql};
    } else if (dbms == "MariaDB") {
        program = QStringLiteral("mariadb");
        env.insert(QStringLiteral("MYSQL_PWD"), a[L("PASSWORD")]);
        args = {L("--no-defaults"), L("--protocol=TCP"), L("-h"), a[L("SERVER")], L("-P"),
                a[L("PORT")], L("-u"), a[L("USER")], L("-N"), L("-B"), L("-r"), L("-e"), sql,
                a[L("DATABASE")]};
    } else {
        program = QStringLiteral("sqlite3");
        args = {L("-batch"), L("-separator"), L("|"), a[L("DATABASE")], sql};
    }
    run.setProcessEnvironment(env);
    run.start(QStandardPaths::findExecutable(program), args);
    if (!run.waitForStarted() || !run.waitForFinished(30000) || run.exitCode() != 0) {
        *error = program + QStringLiteral(": ") + QString::fromUtf8(run.readAllStandardError());
        return std::nullopt;
    }
    QStringList lines = QString::fromUtf8(run.readAllStandardOutput()).split(QLatin1Char('\n'));
    lines.removeAll(QString());
    if (dbms == "MariaDB")
        lines.replaceInStrings(QStringLiteral("\t"), QStringLiteral("|"));
    return lines;
}

QString SqlText(const QString& text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) +
           QLatin1Char('\'');
}

// The table's structure through the DBMS's client, one line an object:
//   column|name|type|notnull|default
//   key|name|columns
//   index|name|unique and kind ("1 btree")|parts (" desc" after a descending one)|condition
//   fk|name|columns|referenced table(columns)|update rule|delete rule
//   enum|type|labels (PostgreSQL: the enum type of a column)
//   check|name|definition|level (MariaDB: Column or Table)
//   trigger|name|text (SQLite)
//   deferred||how many foreign keys are DEFERRABLE INITIALLY DEFERRED (SQLite)
QString CatalogQuery(const std::string& dbms, const QString& table)
{
    const QString t = SqlText(table);
    if (dbms == "PostgreSQL")
        return QStringLiteral(
                   "WITH t AS (SELECT c.oid FROM pg_class c WHERE c.relname = %1 AND "
                   "c.relnamespace = current_schema()::regnamespace) "
                   "SELECT 'column', a.attname, format_type(a.atttypid, a.atttypmod), "
                   "a.attnotnull::int::text, coalesce(pg_get_expr(d.adbin, d.adrelid), '') FROM "
                   "pg_attribute a JOIN t ON a.attrelid = t.oid LEFT JOIN pg_attrdef d ON "
                   "d.adrelid = a.attrelid AND d.adnum = a.attnum WHERE a.attnum > 0 AND NOT "
                   "a.attisdropped "
                   "UNION ALL SELECT 'key', c.conname, (SELECT string_agg(a.attname, ',' ORDER "
                   "BY k.n) FROM unnest(c.conkey) WITH ORDINALITY k(num, n) JOIN pg_attribute a "
                   "ON a.attrelid = c.conrelid AND a.attnum = k.num), '', '' FROM pg_constraint c "
                   "JOIN t ON c.conrelid = t.oid WHERE c.contype = 'p' "
                   "UNION ALL SELECT 'index', i.relname, x.indisunique::int::text || ' ' || "
                   "am.amname, (SELECT "
                   "string_agg(pg_get_indexdef(x.indexrelid, k, true) || CASE WHEN "
                   "x.indoption[k - 1] & 1 = 1 THEN ' desc' ELSE '' END, ',' ORDER BY k) FROM "
                   "generate_series(1, x.indnkeyatts) k), coalesce(pg_get_expr(x.indpred, "
                   "x.indrelid), '') FROM pg_index x JOIN t ON x.indrelid = t.oid JOIN pg_class i "
                   "ON i.oid = x.indexrelid JOIN pg_am am ON am.oid = i.relam WHERE NOT "
                   "x.indisprimary "
                   "UNION ALL SELECT 'fk', c.conname, (SELECT string_agg(a.attname, ',' ORDER BY "
                   "k.n) FROM unnest(c.conkey) WITH ORDINALITY k(num, n) JOIN pg_attribute a ON "
                   "a.attrelid = c.conrelid AND a.attnum = k.num), c.confrelid::regclass::text "
                   "|| '(' || (SELECT string_agg(a.attname, "
                   "',' ORDER BY k.n) FROM unnest(c.confkey) WITH ORDINALITY k(num, n) JOIN "
                   "pg_attribute a ON a.attrelid = c.confrelid AND a.attnum = k.num) || ')', "
                   "c.confupdtype::text || '|' || c.confdeltype::text FROM pg_constraint c JOIN t "
                   "ON "
                   "c.conrelid = t.oid WHERE c.contype = 'f' "
                   "UNION ALL SELECT 'enum', format_type(a.atttypid, NULL), (SELECT "
                   "string_agg(e.enumlabel, ',' ORDER BY e.enumsortorder) FROM pg_enum e WHERE "
                   "e.enumtypid = a.atttypid), '', '' FROM pg_attribute a JOIN t ON a.attrelid = "
                   "t.oid JOIN pg_type ty ON ty.oid = a.atttypid WHERE ty.typtype = 'e' AND "
                   "a.attnum > 0 AND NOT a.attisdropped "
                   "UNION ALL SELECT 'check', c.conname, pg_get_constraintdef(c.oid), '', '' FROM "
                   "pg_constraint c JOIN t ON c.conrelid = t.oid WHERE c.contype = 'c'")
            .arg(t);
    if (dbms == "MariaDB")
        return QStringLiteral(
                   "SELECT 'column', COLUMN_NAME, COLUMN_TYPE, IF(IS_NULLABLE = 'NO', 1, 0), "
                   "IFNULL(COLUMN_DEFAULT, '') FROM information_schema.COLUMNS WHERE TABLE_SCHEMA "
                   "= DATABASE() AND TABLE_NAME = %1 "
                   "UNION ALL SELECT 'key', INDEX_NAME, GROUP_CONCAT(COLUMN_NAME ORDER BY "
                   "SEQ_IN_INDEX), '', '' FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = "
                   "DATABASE() AND TABLE_NAME = %1 AND INDEX_NAME = 'PRIMARY' GROUP BY INDEX_NAME "
                   "UNION ALL SELECT 'index', INDEX_NAME, CONCAT(IF(MAX(NON_UNIQUE) = 0, 1, 0), ' ', "
                   "LOWER(MAX(INDEX_TYPE))), "
                   "GROUP_CONCAT(CONCAT(COLUMN_NAME, IF(COLLATION = 'D', ' desc', '')) ORDER BY "
                   "SEQ_IN_INDEX), '' FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = "
                   "DATABASE() AND TABLE_NAME = %1 AND INDEX_NAME <> 'PRIMARY' GROUP BY INDEX_NAME "
                   "UNION ALL SELECT 'fk', k.CONSTRAINT_NAME, GROUP_CONCAT(k.COLUMN_NAME ORDER BY "
                   "k.ORDINAL_POSITION), CONCAT(MAX(k.REFERENCED_TABLE_NAME), '(', "
                   "GROUP_CONCAT(k.REFERENCED_COLUMN_NAME ORDER BY k.ORDINAL_POSITION), ')'), "
                   "CONCAT(MAX(r.UPDATE_RULE), '|', MAX(r.DELETE_RULE)) FROM "
                   "information_schema.KEY_COLUMN_USAGE k JOIN "
                   "information_schema.REFERENTIAL_CONSTRAINTS r ON r.CONSTRAINT_SCHEMA = "
                   "k.CONSTRAINT_SCHEMA AND r.TABLE_NAME = k.TABLE_NAME AND r.CONSTRAINT_NAME = "
                   "k.CONSTRAINT_NAME WHERE k.TABLE_SCHEMA = DATABASE() AND k.TABLE_NAME = %1 "
                   "GROUP BY k.CONSTRAINT_NAME "
                   "UNION ALL SELECT 'check', CONSTRAINT_NAME, CHECK_CLAUSE, LEVEL, '' FROM "
                   "information_schema.CHECK_CONSTRAINTS WHERE CONSTRAINT_SCHEMA = DATABASE() AND "
                   "TABLE_NAME = %1")
            .arg(t);
    return QStringLiteral(
               "SELECT 'column', name, type, \"notnull\", ifnull(dflt_value, '') FROM "
               "pragma_table_info(%1) "
               "UNION ALL SELECT 'key', '', group_concat(name, ','), '', '' FROM (SELECT name "
               "FROM pragma_table_info(%1) WHERE pk > 0 ORDER BY pk) HAVING count(*) > 0 "
               "UNION ALL SELECT 'index', l.name, l.\"unique\" || ' btree', (SELECT "
               "group_concat(x.name || "
               "CASE WHEN x.\"desc\" THEN ' desc' ELSE '' END, ',') FROM pragma_index_xinfo(l.name) "
               "x WHERE x.key = 1), CASE WHEN l.partial THEN (SELECT substr(m.sql, instr(upper(m.sql), "
               "' WHERE ') + 7) FROM sqlite_master m WHERE m.type = 'index' AND m.name = l.name) "
               "ELSE '' END FROM pragma_index_list(%1) l WHERE l.origin <> 'pk' "
               "UNION ALL SELECT 'fk', '', group_concat(\"from\", ','), \"table\" || '(' || "
               "group_concat(\"to\", ',') || ')', on_update || '|' || on_delete FROM "
               "pragma_foreign_key_list(%1) GROUP BY id "
               "UNION ALL SELECT 'trigger', name, sql, '', '' FROM sqlite_master WHERE type = "
               "'trigger' AND tbl_name = %1 "
               "UNION ALL SELECT 'deferred', '', (length(sql) - length(replace(upper(sql), "
               "'DEFERRABLE INITIALLY DEFERRED', ''))) / 29, '', '' FROM sqlite_master WHERE type "
               "= 'table' AND name = %1")
        .arg(t);
}

// A foreign key rule in one spelling.
QString RuleWord(QString rule, bool restrictIsNoAction)
{
    static const std::map<QString, QString> letters = {
        {L("a"), L("NO ACTION")}, {L("r"), L("RESTRICT")}, {L("c"), L("CASCADE")},
        {L("n"), L("SET NULL")},  {L("d"), L("SET DEFAULT")}};
    const auto found = letters.find(rule);
    rule = found != letters.end() ? found->second : rule.toUpper();
    if (restrictIsNoAction && rule == L("RESTRICT"))
        rule = L("NO ACTION");
    return rule;
}

// A condition without its outer parentheses, blanks and letter case.
QString ConditionText(QString text)
{
    static const QRegularExpression casts(QStringLiteral("::(?:text|charactervarying|bpchar)"));
    static const QRegularExpression bare(QStringLiteral("\\(([a-z_][a-z0-9_]*)\\)"));
    text = text.simplified().toLower().remove(QLatin1Char(' ')).remove(QLatin1Char('"'));
    text.remove(casts);
    // PostgreSQL's parentheses around each part of a condition (the program compares them
    // exactly; here the catalogs only need to agree on the parts).
    if (text.contains(QLatin1String(")and")) || text.contains(QLatin1String(")or")) ||
        text.contains(QLatin1String("and(")) || text.contains(QLatin1String("or(")))
        text.remove(QLatin1Char('(')).remove(QLatin1Char(')'));
    text.replace(bare, QStringLiteral("\\1"));
    while (text.startsWith(QLatin1Char('(')) && text.endsWith(QLatin1Char(')')))
        text = text.mid(1, text.size() - 2);
    return text;
}

// The catalog lines as two DBMSs can agree on them: between two DBMSs without column types,
// defaults and CHECKs (columns are not copied there), without the names a DBMS gives keys itself
// (MariaDB's PRIMARY, SQLite's none) or foreign keys (SQLite's none), SQLite's own index of a
// UNIQUE constraint under the name the program lists it by (PostgreSQL's for such an index),
// MariaDB's own index of a foreign key left out, and RESTRICT read as NO ACTION where MariaDB
// takes part (it treats them alike).
QStringList Comparable(const QStringList& lines, const std::string& dbms, const Pair& pair,
                       const QString& table)
{
    const bool same = pair.Same();
    const bool namedKeys = std::string(pair.source) == "PostgreSQL" &&
                           std::string(pair.target) == "PostgreSQL";
    const bool sqlite = std::string(pair.source) == "SQLite" ||
                        std::string(pair.target) == "SQLite";
    const bool restrictIsNoAction =
        std::string(pair.source) == "MariaDB" || std::string(pair.target) == "MariaDB";
    QStringList fkNames;
    for (const QString& line : lines)
        if (line.startsWith(L("fk|")))
            fkNames << line.section(QLatin1Char('|'), 1, 1);
    QStringList out;
    for (const QString& line : lines) {
        QStringList cells = line.split(QLatin1Char('|'));
        while (cells.size() < 6)
            cells << QString();
        const QString kind = cells[0];
        if (kind == L("column")) {
            out << (same ? line : L("column|") + cells[1] + L("|") + cells[3]);
        } else if (kind == L("trigger") || kind == L("deferred")) {
            if (same)
                out << line;
        } else if (kind == L("check")) {
            // A CHECK's expression is its DBMS's own: compared within one DBMS.
            if (same)
                out << line;
        } else if (kind == L("key")) {
            out << L("key|") + (namedKeys ? cells[1] : QString()) + L("|") + cells[2];
        } else if (kind == L("index")) {
            QString name = cells[1];
            if (dbms == "MariaDB" && fkNames.contains(name))
                continue;
            if (name.startsWith(L("sqlite_autoindex_"))) {
                QStringList parts = cells[3].split(QLatin1Char(','));
                name = table + L("_") + parts.join(QLatin1Char('_')) + L("_key");
            }
            // A name as PostgreSQL keeps it where it takes part (63 bytes).
            if (std::string(pair.source) == "PostgreSQL" ||
                std::string(pair.target) == "PostgreSQL")
                name = name.left(63);
            out << L("index|") + name + L("|") + cells[2] + L("|") + cells[3] + L("|") +
                       ConditionText(cells[4]);
        } else if (kind == L("enum")) {
            out << line;
        } else if (kind == L("fk")) {
            out << L("fk|") + (sqlite ? QString() : cells[1]) + L("|") + cells[2] + L("|") +
                       cells[3] + L("|") + RuleWord(cells[4], restrictIsNoAction) + L("|") +
                       RuleWord(cells[5], restrictIsNoAction);
        }
    }
    out.sort();
    return out;
}

// ---- The test ---------------------------------------------------------------------------------

// The default options with the foreign keys' rules compared (and so copied).
KQComparisonOptions RulesCompared()
{
    KQComparisonOptions options;
    options.ForeignKeyFlags.nUpdateRule = 1;
    options.ForeignKeyFlags.nDeleteRule = 1;
    return options;
}

const TestDbms& Dbms(const char* name)
{
    const TestDbms* found = FindTestDbms(name);
    EXPECT_NE(found, nullptr) << name;
    return *found;
}

class StructureCorpus : public testing::TestWithParam<std::tuple<int, int>>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestDatabasesConfigured());
        pair = kPairs[std::get<0>(GetParam())];
        c = Cases()[static_cast<size_t>(std::get<1>(GetParam()))];
        if (!c.pairs.empty() &&
            std::find(c.pairs.begin(), c.pairs.end(), std::string(pair.name)) == c.pairs.end())
            GTEST_SKIP() << "not a case of this pair";
        sourceDsn = Dbms(pair.source).leftDsn;
        targetDsn = Dbms(pair.target).rightDsn;
        ASSERT_EQ(source.Open(QString::fromStdString(sourceDsn)), 1);
        ASSERT_EQ(target.Open(QString::fromStdString(targetDsn)), 1);
        source.m_useDbTransaction = target.m_useDbTransaction = 1;
        table = L("kq95_") + QString::fromUtf8(c.name).toLower();
    }
    void TearDown() override
    {
        for (KQConnection* side : {&source, &target})
            if (side->Database())
                for (const QString& t : {table + L("_c"), table, table + L("_p")})
                    ExecQuiet(*side->Database(),
                              L("DROP TABLE ") + Dialect(Side(side), L("[") + t + L("]"), table));
        // The view a case makes.
        for (KQConnection* side : {&source, &target})
            if (side->Database())
                ExecQuiet(*side->Database(), L("DROP VIEW ") + table + L("_v"));
        // The enum type a case makes.
        for (KQConnection* side : {&source, &target})
            if (side->Database() && Side(side) == "PostgreSQL")
                ExecQuiet(*side->Database(), L("DROP TYPE IF EXISTS ") + table + L("_mood"));
    }
    std::string Side(const KQConnection* side) const
    {
        return side == &source ? pair.source : pair.target;
    }
    void Make()
    {
        for (KQConnection* side : {&source, &target}) {
            const std::string dbms = Side(side);
            ExecQuiet(*side->Database(), L("DROP VIEW ") + table + L("_v"));
            for (const QString& t : {table + L("_c"), table, table + L("_p")})
                ExecQuiet(*side->Database(),
                          L("DROP TABLE ") + Dialect(dbms, L("[") + t + L("]"), table));
            Exec(*side->Database(), Dialect(dbms, L(kParent), table));
            Exec(*side->Database(),
                 Dialect(dbms, L("INSERT INTO {p} VALUES (1, 1), (2, 2)"), table));
            for (const char* sql : side == &source ? c.source : c.target)
                Exec(*side->Database(), Dialect(dbms, L(sql), table));
            for (const char* values : side == &target ? c.rows : std::vector<const char*>())
                Exec(*side->Database(),
                     Dialect(dbms, L("INSERT INTO {t} VALUES (") + L(values) + L(")"), table));
        }
    }
    QStringList Catalog(const KQConnection* side)
    {
        QString error;
        const std::optional<QStringList> lines = Client(
            Side(side), side == &source ? sourceDsn : targetDsn, CatalogQuery(Side(side), table),
            &error);
        EXPECT_TRUE(lines.has_value()) << error.toStdString();
        return lines.value_or(QStringList());
    }
    QStringList Columns(const KQConnection* side)
    {
        QStringList columns;
        for (const QString& line : Catalog(side))
            if (line.startsWith(L("column|")))
                columns << line.section(QLatin1Char('|'), 1, 1);
        return columns;
    }
    // Every row of the target in those columns, each a line of its values ("NULL" for none),
    // in the order of the values.
    QStringList Rows(const QStringList& columns)
    {
        const std::string dbms = pair.target;
        QStringList cells;
        for (const QString& column : columns)
            cells << L("COALESCE(CAST(") + Dialect(dbms, L("[") + column + L("]"), table) +
                         (dbms == "MariaDB" ? L(" AS char(100)), 'NULL')")
                                            : L(" AS varchar(100)), 'NULL')"));
        QString error;
        const std::optional<QStringList> rows =
            Client(dbms, targetDsn,
                   L("SELECT ") + cells.join(L(", ")) + L(" FROM ") +
                       Dialect(dbms, L("[") + table + L("]"), table) + L(" ORDER BY 1"),
                   &error);
        EXPECT_TRUE(rows.has_value()) << error.toStdString();
        QStringList lines = rows.value_or(QStringList());
        lines.sort();
        return lines;
    }
    // A probe's answer on the target through its DBMS's client.
    QStringList Probe(const char* sql)
    {
        QString error;
        const std::optional<QStringList> lines =
            Client(pair.target, targetDsn, Dialect(pair.target, L(sql), table), &error);
        EXPECT_TRUE(lines.has_value()) << sql << " " << error.toStdString();
        return lines.value_or(QStringList{L("(failed)")});
    }
    KQTableInfo Descriptor(KQConnection* side)
    {
        KQColumnArray columns;
        EXPECT_EQ(KQGetColumnProperties(side, table, &columns), 1);
        QStringList fields;
        for (int i = 0; i < columns.GetSize(); ++i)
            fields << columns.GetAt(i)->m_columnName;
        KQTableInfo info;
        DescribeTable(info, side, table, fields, {});
        if (c.byPosition) {
            info.SortFieldsByPosition();
            info.m_sortMode = 1;
        } else {
            info.SortFieldsByName();
            info.m_sortMode = 2;
        }
        return info;
    }
    // The aspect compared afresh.
    void Compare(Aspect aspect, KQDataCompareResult* result)
    {
        left = Descriptor(&source);
        right = Descriptor(&target);
        RecordingCompareProgress progress;
        KQCompareStop stop;
        switch (aspect) {
        case kColumns:
            KQRunStructureComparison(&left, &right, options, progress, stop, *result);
            break;
        case kKey:
            KQRunPrimaryKeyComparison(&left, &right, options, progress, stop, *result);
            break;
        case kIndexes:
            KQRunIndexComparison(&left, &right, options, progress, stop, *result);
            break;
        default:
            KQRunForeignKeyComparison(&left, &right, options, progress, stop, *result);
            break;
        }
    }
    // The differences dialog offers Copy to Right for the aspect's rows.
    bool Offered(Aspect aspect, const KQDataCompareResult& result, int row)
    {
        KQCopyRowButtonsInput in;
        in.kind = aspect;
        in.leftDbType = source.m_dbType;
        in.rightDbType = target.m_dbType;
        in.leftObjectKind = in.rightObjectKind = KQ_OBJ_TABLE;
        in.leftMarked = aspect == kColumns;
        in.row = row;
        in.rowCount = result.left->store.GetRowCount();
        in.leftMark = static_cast<int>(result.left->store.GetRow(row)->GetData());
        in.rightMark = static_cast<int>(result.right->store.GetRow(row)->GetData());
        return KQDiffCopyRowButtons(in).copyToRight;
    }
    KQStructSyncResult CopyRow(Aspect aspect, KQDataCompareResult& result, int row)
    {
        const KQGridData* s = result.left.get();
        const KQGridData* t = result.right.get();
        switch (aspect) {
        case kColumns:
            return KQSynchronizeColumns(&left, &right, s, t, row, 1, nullptr);
        case kKey:
            return KQSynchronizePrimaryKey(&left, &right, s, t, row, 0, nullptr);
        case kIndexes:
            return KQSynchronizeIndexes(&left, &right, s, t, row, 0, nullptr);
        default:
            return KQSynchronizeForeignKeys(&left, &right, s, t, row, 0, nullptr, options);
        }
    }
    // Copies the aspect's differences to the right: the structure's all marked at once, the
    // others one at a time with the aspect compared again after each. The refusals' texts go to
    // refusals; answers how many differences remain.
    int CopyAspect(Aspect aspect, QStringList* refusals)
    {
        std::vector<QString> refused; // rows (their cells) whose copy was refused
        QString done;                 // the row whose copy said done last (one at a time)
        for (int round = 0; round < 12; ++round) {
            KQDataCompareResult result;
            Compare(aspect, &result);
            EXPECT_EQ(result.outcome, KQCompareOutcome::Complete);
            std::vector<int> rows;
            for (const std::uint32_t row : result.differenceRows) {
                const KQRow* l = result.left->store.GetRow(static_cast<int>(row));
                const KQRow* r = result.right->store.GetRow(static_cast<int>(row));
                const QString id = (l ? l->GetCell(0) : QString()) + L("|") +
                                   (r ? r->GetCell(0) : QString());
                // A copy that said done leaves no difference of its row behind.
                EXPECT_NE(id, done) << "the copy of " << id.toStdString()
                                    << " said done and the difference stays";
                if (std::find(refused.begin(), refused.end(), id) == refused.end() &&
                    Offered(aspect, result, static_cast<int>(row)))
                    rows.push_back(static_cast<int>(row));
            }
            if (rows.empty())
                return static_cast<int>(result.differenceRows.size());
            if (aspect != kColumns)
                rows.resize(1);
            for (const int row : rows) {
                const KQStructSyncResult r = CopyRow(aspect, result, row);
                if (!r.notice.isEmpty())
                    notices << r.notice;
                if (r.result) {
                    if (aspect != kColumns) {
                        const KQRow* l = result.left->store.GetRow(row);
                        const KQRow* t = result.right->store.GetRow(row);
                        done = (l ? l->GetCell(0) : QString()) + L("|") +
                               (t ? t->GetCell(0) : QString());
                    }
                    continue;
                }
                *refusals << r.errorText;
                const KQRow* l = result.left->store.GetRow(row);
                const KQRow* t = result.right->store.GetRow(row);
                refused.push_back((l ? l->GetCell(0) : QString()) + L("|") +
                                  (t ? t->GetCell(0) : QString()));
                break; // the marked rows' copy stops at the first that fails
            }
        }
        ADD_FAILURE() << "the copies of aspect " << aspect << " never ended";
        return -1;
    }

    Pair pair;
    CorpusCase c;
    std::string sourceDsn;
    std::string targetDsn;
    KQConnection source;
    KQConnection target;
    QString table;
    KQTableInfo left;
    KQTableInfo right;
    KQComparisonOptions options = RulesCompared();
    QStringList notices; // what the copies that were done said beside
};

TEST_P(StructureCorpus, CopyToRightConvergesOrSaysWhy)
{
    Make();
    const QStringList columnsBefore = Columns(&target);
    const QStringList rowsBefore = Rows(columnsBefore);
    std::vector<QStringList> probesBefore;
    for (const char* probe : c.probes)
        probesBefore.push_back(Probe(probe));
    const auto found = c.outcomes.find(pair.name);
    const Outcome outcome = found != c.outcomes.end() ? found->second : Outcome();

    ScriptedBoxes boxes;
    boxes.answer = [&](const ScriptedBoxes::Box&) { return c.answer; };
    QStringList refusals;
    int remaining[4] = {0, 0, 0, 0};
    for (const Aspect aspect : {kColumns, kKey, kIndexes, kForeignKeys})
        remaining[aspect] = CopyAspect(aspect, &refusals);

    const QString said = refusals.join(L("\n")) + L("\n") + boxes.Texts().join(L("\n"));
    if (c.asks) {
        EXPECT_TRUE(boxes.Texts().join(L("\n")).contains(L(c.asks))) << said.toStdString();
    }
    // Every aspect the pair can carry ends identical; what it cannot carry was refused with a
    // text that says why.
    for (const Aspect aspect : {kColumns, kKey, kIndexes, kForeignKeys}) {
        SCOPED_TRACE(testing::Message() << "aspect " << aspect);
        const bool offered = aspect != kColumns || c.columnsAlike ||
                             (pair.Same() && pair.source != std::string("SQLite"));
        if (aspect == outcome.stays || !offered)
            continue;
        EXPECT_EQ(remaining[aspect], 0) << said.toStdString();
    }
    const auto notice = c.notices.find(pair.name);
    if (notice != c.notices.end()) {
        EXPECT_TRUE(notices.join(L("\n")).contains(L(notice->second)))
            << notices.join(L("\n")).toStdString();
    } else {
        EXPECT_TRUE(notices.isEmpty()) << notices.join(L("\n")).toStdString();
    }
    if (outcome.refusal) {
        EXPECT_TRUE(said.contains(L(outcome.refusal))) << said.toStdString();
        if (outcome.stays != kNone) {
            EXPECT_GT(remaining[outcome.stays], 0) << said.toStdString();
        }
    } else if (outcome.stays == kNone) {
        EXPECT_TRUE(refusals.isEmpty()) << said.toStdString();
    }

    // The catalogs agree, through each DBMS's own client.
    const QStringList sourceLines = Comparable(Catalog(&source), pair.source, pair, table);
    const QStringList targetLines = Comparable(Catalog(&target), pair.target, pair, table);
    if (outcome.stays == kNone) {
        EXPECT_EQ(targetLines.join(L("\n")).toStdString(), sourceLines.join(L("\n")).toStdString())
            << said.toStdString();
    } else if (outcome.refusal && outcome.stays != kColumns) {
        EXPECT_NE(targetLines, sourceLines);
    }

    // Every row of the target is there with its values, in every column it kept.
    const QStringList columnsAfter = Columns(&target);
    QStringList kept;
    std::vector<int> at;
    for (int i = 0; i < columnsBefore.size(); ++i)
        if (columnsAfter.contains(columnsBefore[i])) {
            kept << columnsBefore[i];
            at.push_back(i);
        }
    QStringList expected;
    for (const QString& line : rowsBefore) {
        const QStringList values = line.split(QLatin1Char('|'));
        QStringList projected;
        for (const int i : at)
            projected << values.value(i);
        expected << projected.join(QLatin1Char('|'));
    }
    expected.sort();
    EXPECT_EQ(Rows(kept).join(L("\n")).toStdString(), expected.join(L("\n")).toStdString())
        << kept.join(L(",")).toStdString();
    for (size_t i = 0; i < c.probes.size(); ++i)
        EXPECT_EQ(Probe(c.probes[i]).join(L("\n")).toStdString(),
                  probesBefore[i].join(L("\n")).toStdString())
            << c.probes[i];
}

std::string CaseName(const testing::TestParamInfo<std::tuple<int, int>>& info)
{
    return std::string(kPairs[std::get<0>(info.param)].name) + "_" +
           Cases()[static_cast<size_t>(std::get<1>(info.param))].name;
}

INSTANTIATE_TEST_SUITE_P(Corpus, StructureCorpus,
                         testing::Combine(testing::Range(0, static_cast<int>(std::size(kPairs))),
                                          testing::Range(0, static_cast<int>(Cases().size()))),
                         CaseName);

} // namespace
