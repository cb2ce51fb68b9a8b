// The command builders of a synchronization without a database: each statement's text as it is
// stored in a command file, the binary parameters in marker order, the condition's forms, and
// what no value text may ever do (end a literal early, become SQL of its own).

#include "core/records/sqlcommandinfo.h"
#include "dbaccess/connection.h"
#include "dbaccess/names.h"
#include "dbaccess/schema/columnitems.h"
#include "platform/wintypes.h"
#include "sync/rows/commandbuilders.h"

#include "sqlitetypenames.h"

#include <gtest/gtest.h>

namespace {

// Picks the builder the test calls and which of a case's value lists matter: Insert reads only
// values, Update reads values, old and keyValues, and Delete reads values and keyValues.
enum class Kind
{
    Insert,
    Update,
    Delete
};

using kqtest::DeclaredSqliteText;

// One column of the fixture table. The test copies sqlType into both type fields of KQOrigColumn,
// so a case cannot give the two different types.
struct Column
{
    const char* name;
    std::int16_t sqlType;
};

// A value: "~" NULL, "#HEX" bytes ("#" alone: empty bytes), anything else a text.
using Values = std::vector<const char*>;

// An expected binary parameter. The hex must be in lower case, because the test compares it with
// QByteArray::toHex: the token "#0A0B" is expected back as "0a0b".
struct Param
{
    std::string hex;
    int sqlType;
};

// One row of the table in Cases(), filled by position. A row that needs a later field must also
// fill those before it, which is why many rows carry {}, {} for params and error ahead of the
// database type.
struct Case
{
    // Becomes the last part of the GoogleTest name, so it must be unique and hold only letters,
    // digits and underscores.
    const char* name;
    Kind kind;
    std::vector<Column> columns; // the target table's columns
    // Runs parallel to values and old. A name may be missing from columns: with "Gone", "Id",
    // "Lost", "Note" the INSERT lists just [Id] and [Note], and their values 17 and 'abc' still
    // come from positions 1 and 3.
    std::vector<const char*> names; // target names in value order
    // Empty means the row has no identifier, and the condition is then built from the whole row. A
    // key need not be among columns, as ROWID in the Oracle case shows.
    std::vector<const char*> keys;
    Values values;    // INSERT and DELETE: the row; UPDATE: the new values
    Values old;       // UPDATE: the target row
    // Runs parallel to keys, not to names, so its length follows the key list.
    Values keyValues; // the row identifiers
    // Empty both when an UPDATE has nothing to change and when a builder fails; only error tells
    // the two apart.
    std::string expected;
    std::vector<Param> params = {};
    std::string error = {};
    int dbType = KQ_DB_SQLSERVER;
    const char* start = "[";
    const char* end = "]";
    // With 1 each backslash in a text literal is doubled, with 0 it is written as it is; the two
    // MariaDb cases differ in this field and the expected text.
    int backslashEscapes = 0;
    // The bare name, without delimiters. The test quotes it, so Ord]ers reaches the builder as
    // [Ord]]ers].
    const char* table = "Orders";
    int sourceDbType = -1; // the values' source, of the target's columns (-1: none, a backup)
};

// Turns a token into a value by its first characters, so a case cannot express the text "~" or a
// text that begins with "#". "[Null]" has no special meaning here and stays a text, which the
// cases that tell it from a real NULL depend on.
KQValue V(const char* token)
{
    const QString t = QString::fromUtf8(token);
    if (t == QLatin1String("~"))
        return KQValue::Null();
    // Without the "#" the same digits are a text: "#00FF41" gives three bytes, while "00FF" gives
    // a string of four characters. A lone "#" gives an empty array, which is a value and not NULL.
    if (t.startsWith(QLatin1Char('#')))
        return KQValue::Binary(QByteArray::fromHex(t.mid(1).toLatin1()));
    return KQValue::Text(t);
}

// Keeps the order of the tokens, since the builders match values to names and keys by position.
std::vector<KQValue> Vs(const Values& tokens)
{
    std::vector<KQValue> out;
    for (const char* t : tokens)
        out.push_back(V(t));
    return out;
}

// The shared table has one column for each form a value can take: a bare number, a quoted text, a
// binary sent as a parameter, and a CHAR whose trailing blanks may be padding.
const std::vector<Column> kOrders = {
    {"Id", SQL_INTEGER}, {"Note", SQL_VARCHAR}, {"Pic", SQL_VARBINARY}, {"Code", SQL_CHAR}};

std::vector<Case> Cases()
{
    // Blanks in the expected texts count. The key form joins with "AND" and one blank, the
    // whole-row form with two, so "[Id] = 17 AND  [Note] = 'abc'" shows that the key form was
    // dropped because Pic, a key column, is binary. An UPDATE also has two blanks before WHERE,
    // and its SET names only columns whose value differs: with 17 and 17 for Id, 'new' and 'old'
    // for Note, only [Note] is set.
    return {
        {"InsertExample", Kind::Insert, kOrders, {"Id", "Note", "Pic"}, {}, {"17", "abc", "#0A0B"},
         {}, {}, "INSERT INTO [Orders]( [Id], [Note], [Pic] ) VALUES (17, 'abc', ? )",
         {{"0a0b", SQL_VARBINARY}}},
        {"UpdateExample", Kind::Update, kOrders, {"Id", "Note"}, {"Id"}, {"17", "new"},
         {"17", "old"}, {"17"}, "UPDATE [Orders] SET [Note] = 'new'  WHERE ( [Id] = 17)"},
        {"DeleteExample", Kind::Delete, kOrders, {"Id", "Note", "Code"}, {"Id", "Code"},
         {"17", "x", "A"}, {}, {"17", "A"}, "DELETE FROM [Orders] WHERE ( [Id] = 17 AND [Code] = 'A')"},
        {"AbsentColumnLeavesNoSeparator", Kind::Insert, kOrders, {"Gone", "Id", "Lost", "Note"},
         {}, {"g", "17", "l", "abc"}, {}, {},
         "INSERT INTO [Orders]( [Id], [Note] ) VALUES (17, 'abc' )"},
        {"TwoBinariesInMarkerOrder", Kind::Insert,
         {{"Id", SQL_INTEGER}, {"A", SQL_LONGVARBINARY}, {"B", SQL_VARBINARY}}, {"Id", "A", "B"},
         {}, {"1", "#01", "#FF00"}, {}, {},
         "INSERT INTO [Orders]( [Id], [A], [B] ) VALUES (1, ?, ? )",
         {{"01", SQL_LONGVARBINARY}, {"ff00", SQL_VARBINARY}}},
        {"UpdateOfBinaryHasItsParameter", Kind::Update, kOrders, {"Id", "Note", "Pic"}, {"Id"},
         {"1", "same", "#02"}, {"1", "same", "#01"}, {"1"},
         "UPDATE [Orders] SET [Pic] = ?  WHERE ( [Id] = 1)", {{"02", SQL_VARBINARY}}},
        {"EqualValuesGiveNothing", Kind::Update, kOrders, {"Id", "Note"}, {"Id"}, {"17", "a"},
         {"17", "a"}, {"17"}, ""},
        {"NoDelimiters", Kind::Delete, kOrders, {"Id"}, {"Id"}, {"17"}, {}, {"17"},
         "DELETE FROM Orders WHERE ( Id = 17)", {}, {}, KQ_DB_SQLSERVER, "", ""},
        {"OracleRowIdIsQuotedText", Kind::Delete, kOrders, {"Id"}, {"ROWID"}, {"17"}, {},
         {"AAAx'1"}, "DELETE FROM \"Orders\" WHERE ( \"ROWID\" = 'AAAx''1')", {}, {},
         KQ_DB_ORACLE, "\"", "\""},
        {"EndDelimiterInNames", Kind::Update, {{"I]d", SQL_INTEGER}, {"N]ote", SQL_VARCHAR}},
         {"I]d", "N]ote"}, {"I]d"}, {"1", "b"}, {"1", "a"}, {"1"},
         "UPDATE [Ord]]ers] SET [N]]ote] = 'b'  WHERE ( [I]]d] = 1)", {}, {}, KQ_DB_SQLSERVER,
         "[", "]", 0, "Ord]ers"},
        {"NullKeyIsIsNull", Kind::Delete, kOrders, {"Id", "Code"}, {"Id", "Code"}, {"1", "~"}, {},
         {"1", "~"}, "DELETE FROM [Orders] WHERE ( [Id] = 1 AND [Code] IS NULL)"},
        {"EmptyTextKeyIsAValue", Kind::Delete, kOrders, {"Id", "Code"}, {"Id", "Code"}, {"1", ""},
         {}, {"1", ""}, "DELETE FROM [Orders] WHERE ( [Id] = 1 AND [Code] = '')"},
        {"NullTextKeyIsAText", Kind::Delete, kOrders, {"Id", "Code"}, {"Id", "Code"},
         {"1", "[Null]"}, {}, {"1", "[Null]"},
         "DELETE FROM [Orders] WHERE ( [Id] = 1 AND [Code] = '[Null]')"},
        {"NullInSet", Kind::Update, kOrders, {"Id", "Note"}, {"Id"}, {"1", "~"}, {"1", "[Null]"},
         {"1"}, "UPDATE [Orders] SET [Note] = NULL  WHERE ( [Id] = 1)"},
        {"NullTextInSetIsAText", Kind::Update, kOrders, {"Id", "Note"}, {"Id"}, {"1", "[Null]"},
         {"1", "~"}, {"1"}, "UPDATE [Orders] SET [Note] = '[Null]'  WHERE ( [Id] = 1)"},
        {"NullInValues", Kind::Insert, kOrders, {"Id", "Note", "Pic"}, {}, {"1", "~", "~"}, {}, {},
         "INSERT INTO [Orders]( [Id], [Note], [Pic] ) VALUES (1, NULL, NULL )"},
        {"EmptyBinaryIsAnEmptyParameter", Kind::Insert, kOrders, {"Id", "Pic"}, {}, {"1", "#"},
         {}, {}, "INSERT INTO [Orders]( [Id], [Pic] ) VALUES (1, ? )", {{"", SQL_VARBINARY}}},
        {"BinaryKeyColumnDropsTheKeyForm", Kind::Delete, kOrders, {"Id", "Note", "Pic"},
         {"Id", "Pic"}, {"17", "abc", "#01"}, {}, {"17", "01"},
         "DELETE FROM [Orders] WHERE ( [Id] = 17 AND  [Note] = 'abc')"},
        {"ApproximateColumnLeftOutOfFullRow", Kind::Update,
         {{"Id", SQL_INTEGER}, {"W", SQL_REAL}, {"N", SQL_VARCHAR}}, {"Id", "W", "N"}, {},
         {"2", "0.5", "b"}, {"1", "0.1", "a"}, {},
         "UPDATE [Orders] SET [Id] = 2 ,[W] = 0.5 ,[N] = 'b'  WHERE ( [Id] = 1 AND  [N] = 'a')"},
        {"ApproximateKeyDropsTheKeyForm", Kind::Delete,
         {{"W", SQL_DOUBLE}, {"N", SQL_VARCHAR}}, {"W", "N"}, {"W"}, {"0.1", "a"}, {}, {"0.1"},
         "DELETE FROM [Orders] WHERE ( [N] = 'a')"},
        {"NoComparableColumnFails", Kind::Delete, {{"W", SQL_REAL}, {"B", SQL_LONGVARBINARY}},
         {"W", "B"}, {}, {"0.1", "#01"}, {}, {}, "", {},
         "Can not find row (no column of the row can be compared)"},
        {"NoComparableColumnFailsUpdate", Kind::Update,
         {{"W", SQL_REAL}, {"B", SQL_LONGVARBINARY}}, {"W", "B"}, {}, {"0.2", "#01"},
         {"0.1", "#01"}, {}, "", {}, "Can not find row (no column of the row can be compared)"},
        {"SqliteIntegerTextStaysInItsQuotes", Kind::Insert, {{"i", SQL_INTEGER}}, {"i"}, {},
         {"1); DELETE FROM t; --"}, {}, {}, "INSERT INTO \"t\"( \"i\" ) VALUES ('1); DELETE FROM t; --' )",
         {}, {}, KQ_DB_SQLITE, "\"", "\"", 0, "t"},
        {"SqliteIntegerTextInConditionStaysInItsQuotes", Kind::Delete, {{"i", SQL_INTEGER}},
         {"i"}, {"i"}, {"1) OR (1=1"}, {}, {"1) OR (1=1"},
         "DELETE FROM \"t\" WHERE ( \"i\" = '1) OR (1=1')", {}, {}, KQ_DB_SQLITE, "\"", "\"", 0,
         "t"},
        {"QuoteDoubled", Kind::Insert, kOrders, {"Id", "Note"}, {}, {"1", "O'Brien"}, {}, {},
         "INSERT INTO [Orders]( [Id], [Note] ) VALUES (1, 'O''Brien' )"},
        {"MariaDbBackslashesDoubled", Kind::Insert, kOrders, {"Id", "Note"}, {},
         {"1", "C:\\temp\\new"}, {}, {},
         "INSERT INTO `Orders`( `Id`, `Note` ) VALUES (1, 'C:\\\\temp\\\\new' )", {}, {},
         KQ_DB_MYSQL, "`", "`", 1},
        {"MariaDbBackslashesKept", Kind::Insert, kOrders, {"Id", "Note"}, {},
         {"1", "C:\\temp\\new"}, {}, {},
         "INSERT INTO `Orders`( `Id`, `Note` ) VALUES (1, 'C:\\temp\\new' )", {}, {}, KQ_DB_MYSQL,
         "`", "`", 0},
        {"DateKeyIsAnOdbcEscape", Kind::Delete, {{"d", SQL_TYPE_DATE}, {"n", SQL_VARCHAR}},
         {"d", "n"}, {"d"}, {"2024-01-31", "x"}, {}, {"2024-01-31"},
         "DELETE FROM [Orders] WHERE ( [d] = {d '2024-01-31'})"},
        {"SqliteTextComparesAsBytes", Kind::Delete, {{"k", SQL_VARCHAR}}, {"k"}, {"k"}, {"Ab"},
         {}, {"Ab"}, "DELETE FROM \"t\" WHERE ( \"k\" = 'Ab' COLLATE BINARY)", {}, {},
         KQ_DB_SQLITE, "\"", "\"", 0, "t"},
        // The pad of a CHAR value is cut only where the source DBMS padded it.
        {"PaddedCharValueWrittenWithoutPad", Kind::Insert, kOrders, {"Id", "Code"}, {},
         {"1", "A1      "}, {}, {}, "INSERT INTO [Orders]( [Id], [Code] ) VALUES (1, 'A1' )", {},
         {}, KQ_DB_SQLSERVER, "[", "]", 0, "Orders", KQ_DB_POSTGRESQL},
        {"SqliteCharValueKeepsItsBlanks", Kind::Insert, kOrders, {"Id", "Code"}, {},
         {"1", "A1  "}, {}, {}, "INSERT INTO \"t\"( \"Id\", \"Code\" ) VALUES (1, 'A1  ' )",
         {}, {}, KQ_DB_SQLITE, "\"", "\"", 0, "t", KQ_DB_SQLITE},
        {"BackupWritesTheValueAsRead", Kind::Insert, kOrders, {"Id", "Code", "Note"}, {},
         {"1", "A1  ", "b  "}, {}, {},
         "INSERT INTO [Orders]( [Id], [Code], [Note] ) VALUES (1, 'A1  ', 'b  ' )"},
        {"VarcharBlanksAreData", Kind::Update, kOrders, {"Id", "Note"}, {"Id"}, {"1", "b  "},
         {"1", "b"}, {"1"}, "UPDATE [Orders] SET [Note] = 'b  '  WHERE ( [Id] = 1)", {}, {},
         KQ_DB_SQLSERVER, "[", "]", 0, "Orders", KQ_DB_POSTGRESQL},
        // A SQLite value keeps its storage class whatever the column's declared type.
        {"SqliteTextIntoBlobColumnIsAString", Kind::Insert, kOrders, {"Id", "Pic"}, {},
         {"1", "00FF"}, {}, {}, "INSERT INTO \"t\"( \"Id\", \"Pic\" ) VALUES (1, '00FF' )", {},
         {}, KQ_DB_SQLITE, "\"", "\"", 0, "t"},
        {"SqliteBlobIntoTextColumnIsBinary", Kind::Insert, kOrders, {"Id", "Note"}, {},
         {"1", "#00FF41"}, {}, {}, "INSERT INTO \"t\"( \"Id\", \"Note\" ) VALUES (1, X'00FF41' )",
         {}, {}, KQ_DB_SQLITE, "\"", "\"", 0, "t"},
    };
}

class CommandBuilders : public testing::TestWithParam<Case>
{
};

TEST_P(CommandBuilders, Text)
{
    const Case& c = GetParam();
    // Never opened. The test only fills in the fields that steer the text, and does so before the
    // column map is built from the connection.
    KQConnection connection;
    connection.m_dbType = c.dbType;
    connection.m_startDelimiter = QString::fromUtf8(c.start);
    connection.m_endDelimiter = QString::fromUtf8(c.end);
    connection.m_backslashEscapes = c.backslashEscapes;
    KQColumnArray columns;
    for (const Column& col : c.columns) {
        KQOrigColumn o;
        o.columnName = QString::fromUtf8(col.name);
        o.sqlType = col.sqlType;
        o.sqlDataType = col.sqlType;
        // A SQLite text column declared as such (one without a declared type keeps numbers
        // and texts apart, and is compared otherwise).
        if (c.dbType == KQ_DB_SQLITE)
            o.typeName = DeclaredSqliteText(col.sqlType);
        columns.AddOrigColumn(o);
    }
    QStringList names, keys;
    // The order of names must stay that of the case, because values are matched to it by position.
    for (const char* n : c.names)
        names << QString::fromUtf8(n);
    for (const char* k : c.keys)
        keys << QString::fromUtf8(k);
    KQSyncColumnMap map(connection, names, columns, keys);
    KQConnection source;
    // The source has to be set before a builder runs, as it decides whether CHAR blanks are
    // padding. With a PostgreSQL source "A1      " is written as 'A1'; with a SQLite source, or
    // with none, the blanks stay.
    if (c.sourceDbType >= 0) {
        source.m_dbType = c.sourceDbType;
        map.SetSource(source, names, columns);
    }
    // The table as the callers give it: quoted (and qualified) as the read named it.
    const QString table = KQQualifyName(QString(), QString::fromUtf8(c.table), 1,
                                        connection.m_startDelimiter, connection.m_endDelimiter);
    // Collects the binary parameters while a builder writes a marker for each; it stays empty for
    // a DELETE, which is not given it.
    KQSqlCommandInfo command;
    QString error, text;
    switch (c.kind) {
    case Kind::Insert:
        // This builder has no error argument, so an Insert case must leave its error empty.
        text = KQBuildInsertCommand(map, Vs(c.values), table, &command);
        break;
    case Kind::Update:
        text = KQBuildUpdateCommand(map, Vs(c.values), Vs(c.old), Vs(c.keyValues), table,
                                    &command, &error);
        break;
    case Kind::Delete:
        // No command is passed because the condition holds no markers: binary columns are left out
        // of it. If no comparable column remains, the text is empty and error says why.
        text = KQBuildDeleteCommand(map, Vs(c.values), Vs(c.keyValues), table, &error);
        break;
    }
    EXPECT_EQ(text.toStdString(), c.expected);
    EXPECT_EQ(error.toStdString(), c.error);
    // Must be an ASSERT, since the loop below indexes c.params by the command's own count and
    // would read past its end if the counts differed.
    ASSERT_EQ(command.GetParamCount(), static_cast<int>(c.params.size()));
    for (int i = 0; i < command.GetParamCount(); ++i) {
        const KQFldDataBinaryInfo& p = command.GetParam(i);
        // Holds for empty bytes too. An empty binary is a parameter with a value of length 0,
        // whereas a NULL is written into the text as NULL and adds no parameter.
        EXPECT_TRUE(p.HasValue()) << i;
        EXPECT_EQ(p.GetData().toHex().toStdString(), c.params[static_cast<size_t>(i)].hex) << i;
        // The type is that of the target column, so SQL_LONGVARBINARY and SQL_VARBINARY must each
        // come back at their own marker.
        EXPECT_EQ(p.GetSqlType(), c.params[static_cast<size_t>(i)].sqlType) << i;
        // The C type is the same for each parameter, whichever binary SQL type its column has.
        EXPECT_EQ(p.GetCType(), -2) << i;
    }
    // Whatever was built can be stored and read back equal.
    if (!text.isEmpty()) {
        // The builders return the text and add only the parameters to the command, so the text is
        // set here before asking whether the whole can be written. Cases with an empty text have
        // no command to store.
        command.SetText(text);
        EXPECT_TRUE(command.GetUnwritableReason().isEmpty());
    }
}

// The generator uses the case's own name in place of an index, so a failure names the rule that
// broke.
INSTANTIATE_TEST_SUITE_P(Cases, CommandBuilders, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

} // namespace

namespace {

// The backup's record of a row (a = 1, b = three bytes) as a command file holds it: the text,
// one binary parameter part, 147 bytes in all.
TEST(BackupRecord, ExampleRowBytes)
{
    KQConnection connection;
    connection.m_startDelimiter = QStringLiteral("[");
    connection.m_endDelimiter = QStringLiteral("]");
    KQColumnArray columns;
    for (const auto& [name, type] : {std::pair{"a", SQL_INTEGER}, std::pair{"b", SQL_BINARY}}) {
        KQOrigColumn o;
        o.columnName = QString::fromUtf8(name);
        o.sqlType = type;
        o.sqlDataType = type;
        columns.AddOrigColumn(o);
    }
    // The key list is empty because an INSERT has no condition, and no source is set, as for a
    // backup.
    const KQSyncColumnMap map(connection, {QStringLiteral("a"), QStringLiteral("b")}, columns, {});
    KQSqlCommandInfo command;
    // The length 3 is given explicitly so that the array does not depend on a terminating zero.
    const QString text = KQBuildInsertCommand(
        map, {KQValue::Text(QStringLiteral("1")), KQValue::Binary(QByteArray("\x01\x02\x03", 3))},
        QStringLiteral("[T]"), &command);
    EXPECT_EQ(text, QStringLiteral("INSERT INTO [T]( [a], [b] ) VALUES (1, ? )"));
    // The size matters further down: 42 characters at two bytes each make the 84 bytes of the text
    // part.
    EXPECT_EQ(text.size(), 42);
    // Needed before Serialize, because the text is the first part of the record; the builder has
    // only added the parameter.
    command.SetText(text);
    QByteArray record;
    ASSERT_EQ(command.Serialize(record), 1);
    // An ASSERT because the lambda below reads from raw offsets up to 124 and has no bounds check
    // of its own. The size is 20 + 20 + 84 + 20 + 3 = 147: the outer header, the text part with
    // its header, and the binary part with its header.
    ASSERT_EQ(record.size(), 147);
    const auto header = [&](int at) { return KQRecordHeader::Read(record.constData() + at); };
    EXPECT_EQ(header(0).type, 3);
    // A length leaves out its own header but includes the headers of nested parts: 147 - 20 = 127.
    EXPECT_EQ(header(0).length, 127);
    EXPECT_EQ(header(0).partCount, 2);
    // The text part starts right after the outer header of 20 bytes.
    EXPECT_EQ(header(20).type, 2);
    EXPECT_EQ(header(20).length, 84);
    // The binary part follows the text: 20 + 20 + 84 = 124.
    EXPECT_EQ(header(124).type, 1);
    EXPECT_EQ(header(124).length, 3);
    // The SQL type of column b, SQL_BINARY, which ODBC defines as -2.
    EXPECT_EQ(header(124).sqlType, -2);
    EXPECT_EQ(header(124).cType, -2);
    // The bytes are stored raw at the very end, with no padding or terminator after them.
    EXPECT_EQ(record.right(3), QByteArray("\x01\x02\x03", 3));
}

} // namespace
