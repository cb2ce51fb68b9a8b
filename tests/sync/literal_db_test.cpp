// Value literals on the three test drivers: rows written by INSERTs built from the narrow and
// from the wide literals, executed as text, read back exactly with the row reader; the ODBC
// escapes each driver takes; and nothing a value holds ever becomes SQL of its own.

#include "core/settings/settings.h"
#include "dbaccess/catalog/catalog.h"
#include "dbaccess/connection.h"
#include "dbaccess/rows/rowcompare.h"
#include "dbaccess/rows/recordset.h"
#include "dbaccess/rows/selectbuilder.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/numbertext.h"
#include "dbaccess/schema/value.h"
#include "support/recordingboxes.h"
#include "sync/sqltext.h"
#include "sync/valueliteral.h"
#include "tests/dbaccess/dbtestutil.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace kqtest;

QString L(const char* s)
{
    return QString::fromUtf8(s);
}

// The bytes are decoded as UTF-8, so an escaped byte sequence such as the one in row 5 of Rows()
// becomes one character outside the 16-bit range, held by the QString as a surrogate pair.
KQValue T(const char* text)
{
    return KQValue::Text(QString::fromUtf8(text));
}

// Takes hex digits, two to a byte: "000A1BFF" gives four bytes, the first of them zero. An empty
// string gives a value of no bytes, which the round trip expects back as binary and not as NULL.
KQValue B(const char* hex)
{
    return KQValue::Binary(QByteArray::fromHex(hex));
}

// The position ties three things together: the type at the same index in ColumnTypes(), the value
// at index k + 1 of a row read back (the id comes first), and the fixed indexes 2, 3 and 4 that
// EscapeFormsRun uses for d, t and ts. Reorder all of them together.
const char* const kColumns[] = {"tx", "lt", "d", "t", "ts", "i", "bi", "dc", "db", "r", "b", "bin"};

// The column types of each DBMS, in the order of kColumns.
QStringList ColumnTypes(const std::string& dbms)
{
    // The names must match those of the test configuration exactly, since a name that is neither
    // of the two tested here gets the SQLite types at the end.
    if (dbms == "PostgreSQL")
        return {L("VARCHAR(200)"),     L("TEXT"),    L("DATE"),    L("TIME(3)"),
                L("TIMESTAMP(6)"),     L("INTEGER"), L("BIGINT"),  L("DECIMAL(30,10)"),
                L("DOUBLE PRECISION"), L("REAL"),    L("BOOLEAN"), L("BYTEA")};
    if (dbms == "MariaDB")
        return {L("VARCHAR(200)"), L("TEXT CHARACTER SET utf8mb4"),
                L("DATE"),         L("TIME(3)"),
                L("DATETIME(6)"),  L("INTEGER"),
                L("BIGINT"),       L("DECIMAL(30,10)"),
                L("DOUBLE"),       L("FLOAT"),
                L("BIT(1)"),       L("BLOB")};
    return {L("VARCHAR(200)"), L("TEXT"),    L("DATE"),    L("TIME"),
            L("TIMESTAMP"),    L("INTEGER"), L("BIGINT"),  L("DECIMAL(30,10)"),
            L("DOUBLE"),       L("REAL"),    L("BOOLEAN"), L("BLOB")};
}

// One row: its id and the values of some columns (the others NULL).
struct Row
{
    // Must stay below 100: the wide copy of a row is stored under id + 100, and the reader finds
    // its source row by id % 100.
    int id;
    // A column without an entry is left out of the INSERT and so becomes NULL by default, while an
    // entry of KQValue::Null() sends a NULL literal. Both are expected back as NULL.
    std::map<std::string, KQValue> values;
};

// Each row aims at one way a literal can go wrong: quotes, backslashes (one just before the
// closing quote), the text "[Null]" beside a real NULL, an empty text that must not turn into
// NULL, and line breaks. The bi value 9007199254740993 is 2^53 + 1, which a double cannot hold, so
// a detour through floating point would show. Row 8 has no values at all.
std::vector<Row> Rows(bool sqlite)
{
    std::vector<Row> rows = {
        {1, {{"tx", T("O'Brien")}, {"lt", T("O'Brien")}}},
        {2, {{"tx", T("C:\\temp\\new")}, {"lt", T("ends with \\")}}},
        {3, {{"tx", T("[Null]")}, {"lt", KQValue::Null()}}},
        {4, {{"tx", T("")}, {"lt", T("")}}},
        {5, {{"tx", T("\xF0\x9F\x98\x80")}, {"lt", T("first line\r\nsecond line")}}},
        {6,
         {{"d", T("2024-01-31")},
          {"t", T("10:11:12.250")},
          {"ts", T("2024-01-31 10:11:12.123456")},
          {"i", T("42")},
          {"bi", T("9007199254740993")},
          {"dc", T("12.50")},
          {"db", T("1e-07")},
          {"r", T("-0.5")},
          {"b", T("1")},
          {"bin", B("000A1BFF")}}},
        {7,
         {{"d", T("1899-12-30")},
          {"t", T("10:11:12.000")},
          {"ts", T("2024-01-31 10:11:12.000")},
          {"i", T("-7")},
          {"dc", T("-0.5")},
          {"db", T("-0.5")},
          {"b", T("0")},
          {"bin", B("")}}},
        {8, {}},
    };
    // SQLite keeps any text in any column: texts that are no date and no number stay strings.
    if (sqlite)
        rows.push_back({9, {{"d", T("abc")}, {"i", T("1); DELETE FROM kq31l_keep; --")}}});
    return rows;
}

// Runs each test once per configured driver, on that driver's left database. The tables are
// dropped both before and after a test, so what an interrupted run left behind does not disturb
// the next one.
class Literals : public testing::TestWithParam<TestDbms>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestDatabasesConfigured());
        ASSERT_EQ(c.Open(QString::fromStdString(GetParam().leftDsn)), 1)
            << boxes.texts.join(QLatin1Char('\n')).toStdString();
        Drop();
    }
    void TearDown() override { Drop(); }
    void Drop()
    {
        // TearDown runs even when SetUp stopped at a failed assertion, so there may be no open
        // database here.
        if (!c.Database())
            return;
        // No test creates all three tables, so some of these drops find nothing to drop.
        ExecQuiet(*c.Database(), L("DROP TABLE kq31l_v"));
        ExecQuiet(*c.Database(), L("DROP TABLE kq31l_keep"));
        ExecQuiet(*c.Database(), L("DROP TABLE kq31l_e"));
    }
    // Returns the display texts of the rows in the order of the query; columns has to match the
    // number of columns selected. A failed read is recorded with EXPECT because ASSERT cannot be
    // used in a function that returns a value.
    std::vector<QStringList> ReadAll(const QString& sql, int columns)
    {
        std::vector<QStringList> out;
        KQRecordset rs(&c);
        rs.Open(sql);
        std::vector<KQValue> values;
        while (!rs.IsEOF()) {
            EXPECT_EQ(KQReadRowValues(&rs, &values, columns, 0, nullptr), 1);
            QStringList row;
            for (const KQValue& v : values)
                row << v.displayText();
            out.push_back(row);
            rs.MoveNext();
        }
        return out;
    }

    // Declared before the connection, so it exists before c is built and until after c is
    // destroyed. SetUp prints its texts when opening fails.
    RecordingBoxes boxes;
    KQConnection c;
};

// Creates the table, lets the catalog describe its columns, builds every INSERT from those
// descriptions, and compares what the row reader returns with the values the literals came from. A
// mistake in either literal builder shows as a failed INSERT or as a difference on reading.
TEST_P(Literals, RoundTripThroughTextStatements)
{
    const std::string dbms = GetParam().name;
    const QStringList types = ColumnTypes(dbms);
    QString create = L("CREATE TABLE kq31l_v (id INTEGER PRIMARY KEY");
    for (size_t k = 0; k < std::size(kColumns); ++k)
        create += L(", ") + L(kColumns[k]) + L(" ") + types[static_cast<int>(k)];
    Exec(*c.Database(), create + L(")"));
    // This table is the bait for row 9 on SQLite. If its text for column i went into the INSERT
    // unquoted, it would close the VALUES list after the 1 and go on with a DELETE of these rows.
    // They are counted and compared at the end.
    Exec(*c.Database(), L("CREATE TABLE kq31l_keep (id INTEGER, v VARCHAR(10))"));
    Exec(*c.Database(), L("INSERT INTO kq31l_keep VALUES (1, 'one')"));
    Exec(*c.Database(), L("INSERT INTO kq31l_keep VALUES (2, 'two')"));

    KQColumnArray described;
    ASSERT_EQ(KQGetOrigColumns(&c, L("kq31l_v"), &described), 1);
    const std::vector<Row> rows = Rows(dbms == "SQLite");
    // Each row twice: from the narrow literals (id) and from the wide ones (id + 100).
    for (const bool wide : {false, true}) {
        for (const Row& row : rows) {
            QString names = L("id");
            // Row 6 is written as id 6 from the narrow literal and as id 106 from the wide one, so
            // both copies fit under one primary key.
            QString values = QString::number(row.id + (wide ? 100 : 0));
            // The map yields its columns in alphabetical order, not in that of kColumns. This does
            // no harm because name and literal are appended in the same step and stay paired.
            for (const auto& [name, value] : row.values) {
                const KQOrigColumn* column = described.FindOrigColumn(L(name.c_str()));
                ASSERT_NE(column, nullptr) << name;
                const KQTypeInfo* info = c.FindTypeInfo(column->typeName);
                const QString literal =
                    wide ? QString::fromStdU16String(KQValueToSqlLiteralW(value, column, info, c))
                         : KQValueToSqlLiteral(value, column, info, c);
                names += L(", ") + KQQuoteColumnName(&c, L(name.c_str()));
                values += L(", ") + literal;
            }
            const QString sql =
                L("INSERT INTO kq31l_v (") + names + L(") VALUES (") + values + L(")");
            QString error;
            // A refused INSERT does not end the test: the other rows are still tried, and the
            // missing one also shows in the count after reading.
            EXPECT_EQ(c.ExecDirect(sql, &error), 1) << error.toStdString() << "\n"
                                                    << sql.toStdString();
        }
    }

    // Read back: every value exactly as written (numbers by value).
    KQRecordset rs(&c);
    QString select = L("SELECT id");
    for (const char* name : kColumns)
        select += L(", ") + L(name);
    rs.Open(select + L(" FROM kq31l_v ORDER BY id"));
    std::vector<KQValue> read;
    size_t seen = 0;
    while (!rs.IsEOF()) {
        ASSERT_EQ(
            KQReadRowValues(&rs, &read, 1 + static_cast<int>(std::size(kColumns)), 0, nullptr), 1);
        const int id = read[0].text().toInt();
        const Row* row = nullptr;
        // Both copies lead back to one source row: 106 % 100 and 6 % 100 are both 6. The pointer
        // stays valid because rows is not changed after it is built.
        for (const Row& r : rows)
            if (r.id == id % 100)
                row = &r;
        ASSERT_NE(row, nullptr) << id;
        ++seen;
        for (size_t k = 0; k < std::size(kColumns); ++k) {
            SCOPED_TRACE("row " + std::to_string(id) + " column " + kColumns[k]);
            const auto it = row->values.find(kColumns[k]);
            const KQValue expected = it == row->values.end() ? KQValue::Null() : it->second;
            const KQValue& got = read[k + 1];
            EXPECT_EQ(got.isNull(), expected.isNull()) << got.displayText().toStdString();
            EXPECT_EQ(got.isBinary(), expected.isBinary()) << got.displayText().toStdString();
            // A mismatch of NULL or of binary has been reported by now; going on would only
            // compare contents that are not there or not of the same kind.
            if (expected.isNull() || got.isNull() || got.isBinary() != expected.isBinary())
                continue;
            if (expected.isBinary()) {
                EXPECT_EQ(got.bytes(), expected.bytes());
                continue;
            }
            const KQValueClass cls = rs.GetValueClass(static_cast<int>(k) + 1);
            // Numbers are compared by value, since a DECIMAL(30,10) column may return 12.50 with
            // more zeros behind it. Both texts must be plain numbers, so "abc" in an SQLite date
            // column is not compared this way.
            const bool numbers = (cls == KQValueClass::Exact || cls == KQValueClass::Floating ||
                                  KQIsPlainNumberText(expected.text())) &&
                                 KQIsPlainNumberText(got.text()) &&
                                 KQIsPlainNumberText(expected.text());
            // Receive the two parts of each parsed moment, and both parts must agree. If either
            // text does not parse as a moment, the texts have to be identical.
            long long gs = 0, es = 0;
            std::int32_t gn = 0, en = 0;
            if (numbers)
                EXPECT_EQ(KQCompareNumberTexts(got.text(), expected.text()), 0)
                    << got.text().toStdString() << " against " << expected.text().toStdString();
            else if (cls == KQValueClass::DateTime && KQParseMoment(got.text(), &gs, &gn) &&
                     KQParseMoment(expected.text(), &es, &en))
                // SQLite reads a date-time as stored: "10:11:12" is the moment "10:11:12.000".
                EXPECT_TRUE(gs == es && gn == en)
                    << got.text().toStdString() << " against " << expected.text().toStdString();
            else
                EXPECT_EQ(got.text(), expected.text());
        }
        rs.MoveNext();
    }
    // Catches rows that are missing, which the loop above cannot notice: 8 rows give 16, and the 9
    // of SQLite give 18.
    EXPECT_EQ(seen, 2 * rows.size());
    if (dbms == "SQLite") {
        // What SQLite stored: the texts, not a number and not a statement.
        const std::vector<QStringList> stored =
            ReadAll(L("SELECT typeof(d), CAST(d AS TEXT), typeof(i), CAST(i AS TEXT) FROM "
                      "kq31l_v WHERE id IN (9, 109) ORDER BY id"),
                    4);
        ASSERT_EQ(stored.size(), 2u);
        for (const QStringList& s : stored)
            EXPECT_EQ(s, (QStringList{L("text"), L("abc"), L("text"),
                                      L("1); DELETE FROM kq31l_keep; --")}));
    }

    // The other table is as it was.
    const std::vector<QStringList> keep = ReadAll(L("SELECT id, v FROM kq31l_keep ORDER BY id"), 2);
    ASSERT_EQ(keep.size(), 2u);
    EXPECT_EQ(keep[0], (QStringList{L("1"), L("one")}));
    EXPECT_EQ(keep[1], (QStringList{L("2"), L("two")}));
}

// Every escape form runs on every driver; a TIME column gets a time escape, never {ts.
TEST_P(Literals, EscapeFormsRun)
{
    const std::string dbms = GetParam().name;
    const QStringList types = ColumnTypes(dbms);
    // The id is no primary key here, because both passes of the loop insert a row with id 1.
    Exec(*c.Database(), L("CREATE TABLE kq31l_e (id INTEGER, d ") + types[2] + L(", t ") +
                            types[3] + L(", ts ") + types[4] + L(")"));
    KQColumnArray described;
    ASSERT_EQ(KQGetOrigColumns(&c, L("kq31l_e"), &described), 1);
    const KQOrigColumn* t = described.FindOrigColumn(L("t"));
    ASSERT_NE(t, nullptr);
    struct Case
    {
        const char* time;
        const char* literal;
    };
    // A fraction of zero is dropped from the escape, while .250 is kept.
    for (const Case& k :
         {Case{"10:11:12.000", "{t '10:11:12'}"}, Case{"10:11:12.250", "{t '10:11:12.250'}"}}) {
        const QString literal = KQValueToSqlLiteral(T(k.time), t, nullptr, c);
        EXPECT_EQ(literal, L(k.literal)) << "SQL type " << t->sqlType;
        QString error;
        EXPECT_EQ(
            c.ExecDirect(L("INSERT INTO kq31l_e (id, d, t, ts) VALUES (1, {d '2024-01-31'}, ") +
                             literal + L(", {ts '2024-01-31 10:11:12.5'})"),
                         &error),
            1)
            << error.toStdString();
    }
    // Sorting by t puts 10:11:12 before 10:11:12.250, also where SQLite compares them as texts,
    // since the shorter is a prefix of the longer. The indexes below rely on it.
    const std::vector<QStringList> rows = ReadAll(L("SELECT d, t, ts FROM kq31l_e ORDER BY t"), 3);
    ASSERT_EQ(rows.size(), 2u);
    // SQLite reads its date-times as stored (the driver writes an escape's text as it is).
    const bool lite = dbms == "SQLite";
    EXPECT_EQ(rows[0][0], L("2024-01-31"));
    EXPECT_EQ(rows[0][1], lite ? L("10:11:12") : L("10:11:12.000"));
    EXPECT_EQ(rows[1][1], L("10:11:12.250"));
    EXPECT_EQ(rows[1][2], lite ? L("2024-01-31 10:11:12.5") : L("2024-01-31 10:11:12.500"));
}

// A MariaDB session reads backslashes as escapes unless its sql_mode says otherwise (here set by
// the data source's post-connection command); literals follow the session.
TEST(BackslashEscapes, FollowTheSessionMode)
{
    ASSERT_TRUE(TestDatabasesConfigured());
    SettingsPlace place;
    RecordingBoxes boxes;
    const QString dsn = L("KQ_MariaDB_Left");
    KQOrigColumn column;
    column.sqlType = SQL_VARCHAR;
    // The pass with escapes has to come first: the command stored by the second pass would
    // otherwise already apply to it.
    for (const bool escapes : {true, false}) {
        SCOPED_TRACE(escapes);
        if (!escapes)
            KQSetConSettingString(
                dsn + L("_PostConnectCommand_"), L("Command1"),
                L("SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, ',NO_BACKSLASH_ESCAPES')"));
        // Opened anew in each pass, because the post-connection command takes effect only when a
        // connection is made.
        KQConnection c;
        ASSERT_EQ(c.Open(dsn), 1) << boxes.texts.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(c.m_backslashEscapes, escapes ? 1 : 0);
        const QString literal = KQValueToSqlLiteral(T("C:\\new\\"), &column, nullptr, c);
        // With escapes on, each backslash is doubled; otherwise \n would be read as a line break
        // and the last backslash would swallow the closing quote. With escapes off, doubling would
        // store two backslashes for one.
        EXPECT_EQ(literal, escapes ? L("'C:\\\\new\\\\'") : L("'C:\\new\\'"));
        odbc::Statement st(*c.Database());
        std::optional<QString> back;
        ASSERT_TRUE(odbc::Succeeded(KQQueryFirstText(st, L("SELECT ") + literal, &back)))
            << st.error(SQL_ERROR).what();
        EXPECT_EQ(back.value_or(QString()), L("C:\\new\\"));
    }
}

// A PostgreSQL MONEY value's literal, at the limits and beyond the 17 digits of a double: taken
// where a value is stored and where one is compared, and the same amount comes back.
TEST(MoneyLiterals, StoredAndFoundExactly)
{
    ASSERT_TRUE(TestDatabasesConfigured());
    const TestDbms* pg = FindTestDbms("PostgreSQL");
    ASSERT_TRUE(pg);
    RecordingBoxes boxes;
    KQConnection c;
    ASSERT_EQ(c.Open(QString::fromStdString(pg->leftDsn)), 1);
    // Clears what an earlier run left, since a failed assertion below returns before the drop at
    // the end.
    ExecQuiet(*c.Database(), L("DROP TABLE kq116_money_lit"));
    Exec(*c.Database(), L("CREATE TABLE kq116_money_lit (m MONEY)"));
    KQColumnArray described;
    ASSERT_EQ(KQGetOrigColumns(&c, L("kq116_money_lit"), &described), 1);
    const KQOrigColumn* column = described.FindOrigColumn(L("m"));
    ASSERT_NE(column, nullptr);
    // The first two are the ends of a signed 64-bit count of cents; the third has 19 digits, more
    // than a double keeps.
    const char* const values[] = {"92233720368547758.07", "-92233720368547758.08",
                                  "12345678901234567.89", "-0.01", "0.00"};
    for (const char* value : values) {
        SCOPED_TRACE(value);
        const QString literal = KQValueToSqlLiteral(T(value), column, nullptr, c);
        QString error;
        // Leaves only the current value in the table, so the SELECT cannot find an earlier one.
        ExecQuiet(*c.Database(), L("DELETE FROM kq116_money_lit"));
        EXPECT_EQ(c.ExecDirect(L("INSERT INTO kq116_money_lit VALUES (%1)").arg(literal), &error),
                  1)
            << error.toStdString() << " " << literal.toStdString();
        odbc::Statement st(*c.Database());
        std::optional<QString> back;
        // The same literal serves in the WHERE clause, so a row comes back only if it compares
        // equal to what was stored. If none does, back stays without the amount and the comparison
        // below fails. The cast to NUMERIC gives plain digits, free of the currency format of the
        // server's locale.
        ASSERT_TRUE(odbc::Succeeded(KQQueryFirstText(
            st, L("SELECT CAST(m AS NUMERIC) FROM kq116_money_lit WHERE m = %1").arg(literal),
            &back)))
            << st.error(SQL_ERROR).what() << " " << literal.toStdString();
        EXPECT_EQ(back.value_or(QString()), L(value));
    }
    ExecQuiet(*c.Database(), L("DROP TABLE kq116_money_lit"));
}

// Applies to the TEST_P tests only; the two plain tests above choose their own data source.
INSTANTIATE_TEST_SUITE_P(Drivers, Literals, testing::ValuesIn(TestDatabases()),
                         KQ_PARAM_NAME(TestDbms, name));

} // namespace
