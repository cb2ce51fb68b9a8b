// Row change statements built from two result lists and a column list, without a database: the
// statement texts of each builder in script and executed form, the values executed statements
// bind, the row condition's forms, and the list change after a copy.

#include "controls/recordgridmodel.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/tableinfo.h"
#include "sync/rows/rowchange.h"
#include "sync/rows/rowsync.h"

#include "sqlitetypenames.h"

#include <gtest/gtest.h>

namespace {

// A cell: "~" NULL, "#HEX" bytes, "?" not read, anything else a text.
using Cells = std::vector<const char*>;

using kqtest::DeclaredSqliteText;

// One column of a case, its name and SQL type. The type reaches the table description in the
// statement test, while Fill takes only the name, so a test that builds no table may give any
// number.
struct Column
{
    const char* name;
    std::int16_t sqlType;
};

// Gives a list its columns and a single row, whose cells are stored with the kinds that the
// notation of Cells stands for. It adds columns at each call, so a list is filled once, and the
// row it makes is row 0.
void Fill(KQGridData& list, const std::vector<Column>& columns, const Cells& cells, KQRowMark mark)
{
    for (const Column& c : columns)
        list.InsertColumn(-1, QString::fromUtf8(c.name));
    QStringList empty;
    // One empty text per column, so that the row has its full width before any cell gets a kind.
    for (size_t i = 0; i < columns.size(); ++i)
        empty << QString();
    list.store.AddRow(&empty, 0, mark, 0);
    KQRow* row = list.store.GetRow(list.store.GetRowCount() - 1);
    // Runs over the cells and not the columns: a case that gives {} for a side leaves that row
    // with the empty texts it was added with.
    for (size_t i = 0; i < cells.size(); ++i) {
        const QString text = QString::fromUtf8(cells[i]);
        const int at = static_cast<int>(i);
        // A NULL is stored with the shown text "[Null]" and its own kind. A case cell written
        // "[Null]" ends in the last branch with the same text, so only the kind tells the two
        // apart.
        if (text == QLatin1String("~"))
            row->SetCell(QStringLiteral("[Null]"), at, KQRowCellKind::Null);
        else if (text.startsWith(QLatin1Char('#')))
            row->SetCell(text.mid(1), at, KQRowCellKind::Bytes);
        else if (text == QLatin1String("?"))
            row->SetCell(QStringLiteral("[Binary]"), at, KQRowCellKind::NotRead);
        else
            row->SetCell(text, at, KQRowCellKind::Text);
    }
}

// Writes a bound value in the notation of Cells, so that expected values read like the cells they
// come from. Bytes are expected in upper case whatever was typed: the cell "#0aFF" comes back as
// "#0AFF".
std::string Token(const KQValue& v)
{
    // NULL is asked for first, so that it gives "~" and is not mistaken for an empty text or for
    // "#", the empty bytes.
    if (v.isNull())
        return "~";
    if (v.isBinary())
        return "#" + v.displayText().toStdString();
    return v.text().toStdString();
}

// Chooses the function under test, and with it the marks of the two rows and the lists handed
// over.
enum class Builder
{
    Update,
    Edited, // the source cells are the edited row's
    Insert,
    // The same insert with one list as both source and target, as for a new record typed into a
    // grid. An empty cell is then left out of the statement, while between two lists it is written
    // as ''.
    InsertOneGrid,
    Delete
};

// One row on each side and the statement expected from them. Cases are written by position, so one
// that sets a late field has to spell out those before it, such as {} for the values ahead of
// another database type. A new field belongs at the end, with a default.
struct Case
{
    const char* name;
    Builder builder;
    // Script form puts literals into a text on one line. Executed form has "?" marks and line
    // breaks, and its update also compares the old values of the columns it writes, where script
    // form asks for the key alone. The edited row's update takes the executed form either way.
    bool script;
    std::vector<Column> columns;
    // The key columns, given to the target list. With none, or with one that cannot be compared
    // (bytes, a cell not read, a PostgreSQL REAL), the condition falls back to all the columns
    // that can be.
    QStringList keys;
    Cells source;
    Cells target;
    std::string expected; // the statement; empty: none
    // The tokens bound, in the order of the "?" marks: the SET values first, then those of the
    // condition. A NULL that is written is bound as "~", but a NULL in the condition becomes IS
    // NULL and binds nothing.
    std::vector<std::string> values = {};
    int dbType = KQ_DB_SQLITE;
    // The delimiters around names. The closing one is doubled inside a name: a]b between brackets
    // becomes [a]]b].
    const char* start = "\"";
    const char* end = "\"";
    // Names the insert writes in place of the list's own column names: the column "shown" with the
    // saved name "id" is inserted as "id". The test adds just the first of them to the table's
    // columns.
    QStringList savedNames = {};
    std::string error = {}; // the refusal's text (status Invalid)
};

// Ten columns are enough to show how the executed form breaks its lines. An update breaks after
// the third column and then after every second one; an insert breaks after the fourth and then
// after every third.
std::vector<Column> Ten()
{
    std::vector<Column> c;
    static const char* names[] = {"c0", "c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8", "c9"};
    for (const char* n : names)
        c.push_back({n, SQL_VARCHAR});
    return c;
}

// The source row; kB is the target's. They differ in every cell, so an update writes all ten
// columns, the key c0 among them. The a values belong in SET and the b values in WHERE, so a
// mix-up of the sides shows at once.
const Cells kA = {"a0", "a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9"};
const Cells kB = {"b0", "b1", "b2", "b3", "b4", "b5", "b6", "b7", "b8", "b9"};
// A number and a text side by side: in a script the id is written bare, as 1, and the name in
// quotes, compared in SQLite with COLLATE BINARY.
const std::vector<Column> kIdName = {{"id", SQL_INTEGER}, {"name", SQL_VARCHAR}};

// Ten columns written, each compared as read beside the key.
const char* const kTenGuarded =
    "UPDATE t \r\n SET \"c0\" = ? ,\"c1\" = ? ,\"c2\" = ? \r\n,\"c3\" = ? ,\"c4\" = ? \r\n,"
    "\"c5\" = ? ,\"c6\" = ? \r\n,\"c7\" = ? ,\"c8\" = ? \r\n,\"c9\" = ?  \r\nWHERE ( \"c0\" = ? "
    "COLLATE BINARY AND \"c1\" = ? COLLATE BINARY AND \"c2\" = ? COLLATE BINARY\r\n AND \"c3\" = "
    "? COLLATE BINARY AND \"c4\" = ? COLLATE BINARY\r\n AND \"c5\" = ? COLLATE BINARY AND \"c6\" "
    "= ? COLLATE BINARY\r\n AND \"c7\" = ? COLLATE BINARY AND \"c8\" = ? COLLATE BINARY\r\n AND "
    "\"c9\" = ? COLLATE BINARY)";
// The ten new values in SET order, then the ten old ones in WHERE order. The key c0 is also a
// written column, yet it is compared, and bound, only once.
const std::vector<std::string> kTenBound = {"a0", "a1", "a2", "a3", "a4", "a5", "a6",
                                            "a7", "a8", "a9", "b0", "b1", "b2", "b3",
                                            "b4", "b5", "b6", "b7", "b8", "b9"};

// The table of cases. Each name becomes part of a test's name, so it has to be unique and made of
// letters and digits.
std::vector<Case> Cases()
{
    // In the SQLite deletes, a fallback condition that covers every column is wrapped in rowid =
    // (SELECT rowid .. LIMIT 1), so one of several equal rows goes. Once a column has to be left
    // out, the plain condition is expected without that limit: with the key columns id and bin,
    // bin holding bytes, the row is sought by id and name alone.
    return {
        {"AllTextsEqual", Builder::Update, false, kIdName, {"id"}, {"1", "a"}, {"1", "a"}, ""},
        {"TenColumnsExecuted",
         Builder::Update,
         false,
         Ten(),
         {"c0"},
         kA,
         kB,
         // The key, then the columns written, as read: a value changed since is not found.
         kTenGuarded,
         kTenBound},
        {"TenColumnsScript",
         Builder::Update,
         true,
         Ten(),
         {"c0"},
         kA,
         kB,
         "UPDATE t  SET \"c0\" = 'a0' ,\"c1\" = 'a1' ,\"c2\" = 'a2' ,\"c3\" = 'a3' ,\"c4\" = 'a4' ,"
         "\"c5\" = 'a5' ,\"c6\" = 'a6' ,\"c7\" = 'a7' ,\"c8\" = 'a8' ,\"c9\" = 'a9'  WHERE ( "
         "\"c0\" = "
         "'b0' COLLATE BINARY)"},
        {"InsertBreaksExecuted",
         Builder::Insert,
         false,
         Ten(),
         {},
         kA,
         {},
         "INSERT INTO t \r\n ( \"c0\", \"c1\", \"c2\", \"c3\"\r\n, \"c4\", \"c5\", \"c6\"\r\n, "
         "\"c7\", "
         "\"c8\", \"c9\"\r\n ) \r\nVALUES ( ?, ?, ?, ?\r\n, ?, ?, ?\r\n, ?, ?, ?\r\n )",
         {"a0", "a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9"}},
        {"InsertScriptOneLine",
         Builder::Insert,
         true,
         kIdName,
         {},
         {"1", "it's"},
         {},
         "INSERT INTO t  ( \"id\", \"name\" ) VALUES ( 1, 'it''s' )"},
        {"KeyWithQuote",
         Builder::Delete,
         true,
         {{"name", SQL_VARCHAR}, {"n", SQL_INTEGER}},
         {"name"},
         {"", ""},
         {"O'Brien", "5"},
         "DELETE FROM t  WHERE ( \"name\" = 'O''Brien' COLLATE BINARY)"},
        {"BracketDelimiters",
         Builder::Delete,
         true,
         {{"a]b", SQL_INTEGER}},
         {"a]b"},
         {""},
         {"7"},
         "DELETE FROM t  WHERE ( [a]]b] = 7)",
         {},
         KQ_DB_SQLITE,
         "[",
         "]"},
        {"BacktickDelimiters",
         Builder::Delete,
         true,
         {{"a`b", SQL_INTEGER}},
         {"a`b"},
         {""},
         {"7"},
         "DELETE FROM t  WHERE ( `a``b` = 7)",
         {},
         KQ_DB_MYSQL,
         "`",
         "`"},
        {"QuoteDelimiters",
         Builder::Delete,
         true,
         {{"a\"b", SQL_INTEGER}},
         {"a\"b"},
         {""},
         {"7"},
         "DELETE FROM t  WHERE ( \"a\"\"b\" = 7)"},
        {"EmptyKeyIsNotNull",
         Builder::Delete,
         true,
         kIdName,
         {"name"},
         {"", ""},
         {"1", ""},
         "DELETE FROM t  WHERE ( \"name\" = '' COLLATE BINARY)"},
        {"NullKey",
         Builder::Delete,
         true,
         kIdName,
         {"name"},
         {"", ""},
         {"1", "~"},
         "DELETE FROM t  WHERE ( \"name\" IS NULL)"},
        {"NullKeyExecutedBindsNothing",
         Builder::Delete,
         false,
         kIdName,
         {"id", "name"},
         {"", ""},
         {"1", "~"},
         "DELETE FROM t \r\n WHERE ( \"id\" = ? AND \"name\" IS NULL)",
         {"1"}},
        {"NullCellAllColumns",
         Builder::Delete,
         true,
         kIdName,
         {},
         {"", ""},
         {"1", "~"},
         "DELETE FROM t  WHERE rowid = (SELECT rowid FROM t WHERE ( \"id\" = 1 AND  \"name\" IS "
         "NULL) LIMIT 1)"},
        {"NullTextIsAText",
         Builder::Delete,
         true,
         kIdName,
         {},
         {"", ""},
         {"1", "[Null]"},
         "DELETE FROM t  WHERE rowid = (SELECT rowid FROM t WHERE ( \"id\" = 1 AND  \"name\" = "
         "'[Null]' COLLATE BINARY) LIMIT 1)"},
        {"NumberTextIsQuoted",
         Builder::Delete,
         true,
         kIdName,
         {"id"},
         {"", ""},
         {"1); DELETE FROM t2; --", ""},
         "DELETE FROM t  WHERE ( \"id\" = '1); DELETE FROM t2; --')"},
        {"BinaryKeyColumnGivesAllColumns",
         Builder::Delete,
         true,
         {{"id", SQL_INTEGER}, {"bin", SQL_VARBINARY}, {"name", SQL_VARCHAR}},
         {"id", "bin"},
         {"", "", ""},
         {"1", "#00FF", "x"},
         "DELETE FROM t  WHERE ( \"id\" = 1 AND  \"name\" = 'x' COLLATE BINARY)"},
        // A long text is read whole, and compared where "=" compares it so.
        {"LongColumnInCondition",
         Builder::Delete,
         true,
         {{"id", SQL_INTEGER}, {"memo", SQL_WLONGVARCHAR}},
         {},
         {"", ""},
         {"1", "long"},
         "DELETE FROM t  WHERE rowid = (SELECT rowid FROM t WHERE ( \"id\" = 1 AND  \"memo\" = "
         "'long' COLLATE BINARY) LIMIT 1)"},
        {"LongColumnNotComparedElsewhere",
         Builder::Delete,
         true,
         {{"id", SQL_INTEGER}, {"memo", SQL_WLONGVARCHAR}},
         {},
         {"", ""},
         {"1", "long"},
         "DELETE FROM t  WHERE ( [id] = 1)",
         {},
         KQ_DB_SQLSERVER,
         "[",
         "]"},
        // A double is read as the shortest text that names it (any SQLite REAL is one).
        {"DoublesInCondition",
         Builder::Delete,
         true,
         {{"id", SQL_INTEGER}, {"r", SQL_REAL}, {"f", SQL_FLOAT}, {"d", SQL_DOUBLE}},
         {},
         {"", "", "", ""},
         {"1", "0.1", "0.2", "0.30000000000000004"},
         "DELETE FROM t  WHERE rowid = (SELECT rowid FROM t WHERE ( \"id\" = 1 AND  \"r\" = 0.1 "
         "AND  \"f\" = 0.2 AND  \"d\" = 0.30000000000000004) LIMIT 1)"},
        // A single-precision float's shortest text is no literal of its value.
        {"PgSingleFloatNotCompared",
         Builder::Delete,
         true,
         {{"id", SQL_INTEGER}, {"r", SQL_REAL}, {"d", SQL_FLOAT}},
         {},
         {"", "", ""},
         {"1", "0.1", "0.2"},
         "DELETE FROM t  WHERE ( \"id\" = 1 AND  \"d\" = 0.2)",
         {},
         KQ_DB_POSTGRESQL},
        {"SqliteRealKeyIsTheKeyForm",
         Builder::Delete,
         true,
         {{"k", SQL_REAL}, {"name", SQL_VARCHAR}},
         {"k"},
         {"", ""},
         {"0.1", "x"},
         "DELETE FROM t  WHERE ( \"k\" = 0.1)"},
        {"PgRealKeyGivesAllColumns",
         Builder::Delete,
         true,
         {{"k", SQL_REAL}, {"name", SQL_VARCHAR}},
         {"k"},
         {"", ""},
         {"0.1", "x"},
         "DELETE FROM t  WHERE ( \"name\" = 'x' AND format('%s', \"name\") COLLATE \"C\" = "
         "CAST('x' AS TEXT))",
         {},
         KQ_DB_POSTGRESQL},
        {"KeyNotReadGivesAllColumns",
         Builder::Delete,
         true,
         kIdName,
         {"id"},
         {"", ""},
         {"?", "x"},
         "DELETE FROM t  WHERE ( \"name\" = 'x' COLLATE BINARY)"},
        {"BinaryExecutedBindsInColumnOrder",
         Builder::Update,
         false,
         {{"id", SQL_INTEGER}, {"b1", SQL_VARBINARY}, {"v", SQL_VARCHAR}, {"b2", SQL_VARBINARY}},
         {"id"},
         {"1", "#00FF", "x", "#"},
         {"1", "#01", "y", "~"},
         "UPDATE t \r\n SET \"b1\" = ? ,\"v\" = ? \r\n,\"b2\" = ?  \r\nWHERE ( \"id\" = ? AND "
         "\"v\" = ? COLLATE BINARY)",
         {"#00FF", "x", "#", "1", "y"}},
        {"BinaryScriptHexLiterals",
         Builder::Update,
         true,
         {{"id", SQL_INTEGER}, {"b1", SQL_VARBINARY}, {"b2", SQL_VARBINARY}},
         {"id"},
         {"1", "#00FF", "#"},
         {"1", "#01", "~"},
         "UPDATE t  SET \"b1\" = X'00FF' ,\"b2\" = X''  WHERE ( \"id\" = 1)"},
        {"NotReadCellLeftOut",
         Builder::Update,
         true,
         {{"id", SQL_INTEGER}, {"b", SQL_VARBINARY}, {"v", SQL_VARCHAR}},
         {"id"},
         {"1", "?", "x"},
         {"1", "#01", "y"},
         "UPDATE t  SET \"v\" = 'x'  WHERE ( \"id\" = 1)"},
        {"NotReadCellLeftOutOfInsert",
         Builder::Insert,
         true,
         {{"id", SQL_INTEGER}, {"b", SQL_VARBINARY}},
         {},
         {"1", "?"},
         {},
         "INSERT INTO t  ( \"id\" ) VALUES ( 1 )"},
        {"InsertSavedNames",
         Builder::Insert,
         true,
         {{"shown", SQL_INTEGER}},
         {},
         {"3"},
         {},
         "INSERT INTO t  ( \"id\" ) VALUES ( 3 )",
         {},
         KQ_DB_SQLITE,
         "\"",
         "\"",
         {"id"}},
        {"InsertBetweenListsWritesEmptyText",
         Builder::Insert,
         true,
         kIdName,
         {},
         {"1", ""},
         {},
         "INSERT INTO t  ( \"id\", \"name\" ) VALUES ( 1, '' )"},
        {"EditedRowBreaksAlways",
         Builder::Edited,
         true,
         Ten(),
         {"c0", "c1", "c2"},
         kA,
         kB,
         // The keys and the columns written, all as read.
         kTenGuarded,
         kTenBound},
        {"EditedNullAgainstNullText",
         Builder::Edited,
         false,
         kIdName,
         {"id"},
         {"1", "~"},
         {"1", "[Null]"},
         "UPDATE t \r\n SET \"name\" = ?  \r\nWHERE ( \"id\" = ? AND \"name\" = ? COLLATE BINARY)",
         {"~", "1", "[Null]"}},
        // A new record of the grid leaves its empty cells to the columns' defaults.
        {"InsertWithinOneGridLeavesAnEmptyCellToItsDefault",
         Builder::InsertOneGrid,
         true,
         kIdName,
         {},
         {"", "x"},
         {},
         "INSERT INTO t  ( \"name\" ) VALUES ( 'x' )"},
        {"InsertWithinOneGridLeavesEmptyBytesToTheirDefault",
         Builder::InsertOneGrid,
         true,
         {{"id", SQL_INTEGER}, {"b", SQL_VARBINARY}},
         {},
         {"1", "#"},
         {},
         "INSERT INTO t  ( \"id\" ) VALUES ( 1 )"},
        {"InsertWithinOneGridOfEmptyCellsIsARowOfDefaults",
         Builder::InsertOneGrid,
         false,
         kIdName,
         {},
         {"", ""},
         {},
         "INSERT INTO t DEFAULT VALUES"},
        {"InsertWithinOneGridOfEmptyCellsOnMySql",
         Builder::InsertOneGrid,
         false,
         kIdName,
         {},
         {"", ""},
         {},
         "INSERT INTO t () VALUES ()",
         {},
         KQ_DB_MYSQL,
         "`",
         "`"},
        {"InsertWithinOneGridBindsTypedHex",
         Builder::InsertOneGrid,
         false,
         {{"id", SQL_INTEGER}, {"b", SQL_VARBINARY}},
         {},
         {"1", "#0aFF"},
         {},
         "INSERT INTO t \r\n ( \"id\", \"b\" ) \r\nVALUES ( ?, ? )",
         {"1", "#0AFF"}},
        {"InsertRefusesBytesThatAreNotHex",
         Builder::InsertOneGrid,
         false,
         {{"id", SQL_INTEGER}, {"b", SQL_VARBINARY}},
         {},
         {"1", "#xyz"},
         {},
         "",
         {},
         KQ_DB_SQLITE,
         "\"",
         "\"",
         {},
         "The value of column b is not hexadecimal."},
        {"InsertBetweenListsRefusesBytesThatAreNotHex",
         Builder::Insert,
         true,
         {{"id", SQL_INTEGER}, {"b", SQL_VARBINARY}},
         {},
         {"1", "#0G"},
         {},
         "",
         {},
         KQ_DB_SQLITE,
         "\"",
         "\"",
         {},
         "The value of column b is not hexadecimal."},
    };
}

// Holds no state: each case builds its own connection, tables and lists in the test body.
class RowStatements : public testing::TestWithParam<Case>
{
};

// Sets up both sides of a case in memory, calls its builder and compares the result. The
// connection, the column array and the lists are handed on by address, so they have to live as
// long as the test body.
TEST_P(RowStatements, Text)
{
    const Case& c = GetParam();
    // Never opened. It only carries the database type and the delimiters, which decide the form of
    // the statement.
    KQConnection connection;
    connection.m_dbType = c.dbType;
    connection.m_startDelimiter = QString::fromUtf8(c.start);
    connection.m_endDelimiter = QString::fromUtf8(c.end);
    KQColumnArray columns;
    for (const Column& col : c.columns) {
        KQOrigColumn o;
        o.columnName = QString::fromUtf8(col.name);
        o.sqlType = col.sqlType;
        // A SQLite text column declared as such (one without a declared type keeps numbers
        // and texts apart, and is compared otherwise).
        if (c.dbType == KQ_DB_SQLITE)
            o.typeName = DeclaredSqliteText(col.sqlType);
        columns.AddOrigColumn(o);
    }
    // The saved name is added as one more column of the table, of an integer type, which is why
    // the value 3 is expected without quotes.
    if (!c.savedNames.isEmpty()) {
        KQOrigColumn o;
        o.columnName = c.savedNames.front();
        o.sqlType = SQL_INTEGER;
        columns.AddOrigColumn(o);
    }
    // The source table stays as constructed; the connection, the name and the columns are set on
    // the target, which the statement is for.
    KQTableInfo source, target;
    target.m_connection = &connection;
    target.m_name = QStringLiteral("t");
    target.m_kind = KQ_OBJ_TABLE;
    target.m_columnCache = &columns;
    KQGridData sourceList, targetList;
    const bool insert = c.builder == Builder::Insert || c.builder == Builder::InsertOneGrid;
    // The marks come in pairs. A row that one side has alone is marked so there and as a
    // placeholder opposite: the source has it for an insert, the target for a delete. For an
    // update both rows are marked as different.
    Fill(sourceList, c.columns, c.source,
         insert ? KQ_MARK_THIS_SIDE_ONLY
                : (c.builder == Builder::Delete ? KQ_MARK_PLACEHOLDER : KQ_MARK_DIFFERENT));
    Fill(targetList, c.columns, c.target,
         insert ? KQ_MARK_PLACEHOLDER
                : (c.builder == Builder::Delete ? KQ_MARK_THIS_SIDE_ONLY : KQ_MARK_DIFFERENT));
    targetList.ownerColumnNames = c.keys;
    targetList.savedColumnNames = c.savedNames;

    KQRowChangeArgs args;
    args.source = &source;
    args.target = &target;
    args.sourceList = &sourceList;
    // For one grid both pointers name the same list, and targetList is not passed at all. Its
    // saved names would be lost, so they are set on the source list below.
    args.targetList = c.builder == Builder::InsertOneGrid ? &sourceList : &targetList;
    if (c.builder == Builder::InsertOneGrid)
        sourceList.savedColumnNames = c.savedNames;
    args.row = 0;
    args.targetName = QStringLiteral("t");
    args.scriptMode = c.script;
    // There is no database here in which rows could be counted.
    args.countRows = false;
    KQRowStatement st;
    switch (c.builder) {
    case Builder::Update:
        st = KQUpdateDataRow(args);
        break;
    case Builder::Edited:
        args.editedRow = sourceList.store.GetRow(0);
        // With no source list, the new values can come only from the edited row. That row still
        // belongs to sourceList's store, which stays alive.
        args.sourceList = nullptr;
        st = KQUpdateEditedRow(args);
        break;
    case Builder::Insert:
    case Builder::InsertOneGrid:
        st = KQInsertDataRow(args);
        break;
    case Builder::Delete:
        st = KQDeleteDataRow(args);
        break;
    }
    // Has to come before the check for an empty statement: a refusal expects no statement either,
    // but with the status Invalid and a message, not Nothing.
    if (!c.error.empty()) {
        EXPECT_EQ(st.status, KQRowChangeStatus::Invalid);
        EXPECT_EQ(st.errorText.toStdString(), c.error);
        EXPECT_TRUE(st.sql.isEmpty());
        return;
    }
    // No statement and no error: the two rows hold the same texts, so there is nothing to write.
    if (c.expected.empty()) {
        EXPECT_EQ(st.status, KQRowChangeStatus::Nothing);
        EXPECT_TRUE(st.sql.isEmpty());
        return;
    }
    ASSERT_EQ(st.status, KQRowChangeStatus::Ready);
    EXPECT_EQ(st.sql.toStdString(), c.expected);
    std::vector<std::string> values;
    for (const KQValue& v : st.values)
        values.push_back(Token(v));
    // Checked for scripts too: their expected list is empty, so a literal form that also bound a
    // value would fail.
    EXPECT_EQ(values, c.values);
    // Stops the test on unequal sizes, since the loop below uses one index for both lists.
    ASSERT_EQ(st.bind.size(), st.values.size());
    // Compares addresses, not contents: each bind entry has to point into the values of this very
    // statement, also after the builder's result was assigned to st.
    for (size_t i = 0; i < st.bind.size(); ++i)
        EXPECT_EQ(st.bind[i].value, &st.values[i]);
}

INSTANTIATE_TEST_SUITE_P(Cases, RowStatements, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// A copy keeps every cell's kind, and a NULL opposite the text "[Null]" reads back as each.
TEST(CopyRowToTarget, KeepsKindsAndMarks)
{
    // The widths of the two lists and the mark expected on both rows after the copy. Five columns
    // into five leave the rows alike, mark 0. Five into four leave the source's last column
    // without a counterpart, so the rows stay marked as different.
    struct Sizes
    {
        int sourceColumns;
        int targetColumns;
        KQRowMark mark;
    };
    const std::vector<Column> five = {{"a", 1}, {"b", 1}, {"c", 1}, {"d", 1}, {"e", 1}};
    for (const Sizes s : {Sizes{5, 5, 0}, Sizes{5, 4, KQ_MARK_DIFFERENT}}) {
        KQGridData source, target;
        const Cells from = {"text", "~", "#00FF", "?", "[Null]"};
        // The source row starts with a mark of its own, and the copy is expected to set the mark
        // on both rows, not just on the target's.
        Fill(source, std::vector<Column>(five.begin(), five.begin() + s.sourceColumns), from,
             KQ_MARK_DIFFERENT / 1000);
        // Columns b and e show "[Null]" on both sides, one side a NULL and the other a text. A
        // copy that compared only the shown texts would skip them and keep the wrong kind.
        Fill(target, std::vector<Column>(five.begin(), five.begin() + s.targetColumns),
             {"x", "[Null]", "~", "y", "~"}, KQ_MARK_DIFFERENT);
        KQCopyRowToTarget(&source, &target, 0);
        const KQRow* row = target.store.GetRow(0);
        EXPECT_EQ(row->GetData(), s.mark);
        EXPECT_EQ(source.store.GetRow(0)->GetData(), s.mark);
        // The kinds of the source cells in order. The last is Text although it shows the same as
        // the NULL in the second column.
        const KQRowCellKind kinds[] = {KQRowCellKind::Text, KQRowCellKind::Null,
                                       KQRowCellKind::Bytes, KQRowCellKind::NotRead,
                                       KQRowCellKind::Text};
        for (int i = 0; i < s.targetColumns; ++i) {
            EXPECT_EQ(row->GetCellKind(i), kinds[i]) << i;
            EXPECT_EQ(row->GetCell(i), source.store.GetRow(0)->GetCell(i)) << i;
        }
        EXPECT_TRUE(KQRowCellValue(row, 1)->isNull());
        EXPECT_EQ(KQRowCellValue(row, 2)->bytes(), QByteArray::fromHex("00FF"));
        // A cell that was not read gives no value at all, unlike a NULL, which gives a value that
        // is null.
        EXPECT_FALSE(KQRowCellValue(row, 3).has_value());
        // The text "[Null]" is in the fifth column, which the narrower target does not have.
        if (s.targetColumns == 5) {
            EXPECT_EQ(KQRowCellValue(row, 4)->text(), QStringLiteral("[Null]"));
        }
    }
}

// The file name is joined with exactly one separator, whether or not the folder already ends in
// one.
TEST(SyncScriptPath, FolderWithAndWithoutSeparator)
{
    EXPECT_EQ(KQSyncScriptPath(QStringLiteral("/w")), QStringLiteral("/w/~VYMSQLSynTemp.txt"));
    EXPECT_EQ(KQSyncScriptPath(QStringLiteral("/w/")), QStringLiteral("/w/~VYMSQLSynTemp.txt"));
}

} // namespace
