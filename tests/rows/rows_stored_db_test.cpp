// Values read as the database holds them: SQLite's stored values beside the column types, the
// special dates of PostgreSQL and MariaDB, and long values read whole at their row while a
// third session changes the table.

#include "../dbaccess/dbtestutil.h"

#include "core/options/comparisonoptions.h"
#include "dbaccess/connection.h"
#include "dbaccess/odbc/cursor.h"
#include "dbaccess/rows/recordset.h"
#include "dbaccess/rows/rowcompare.h"
#include "dbaccess/rows/selectbuilder.h"
#include "dbaccess/rows/valuetext.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/tableinfo.h"

#include "support/recordingboxes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>

using namespace kqtest;

namespace {

// A column's values read through the recordset, with the SQL type the cursor describes.
struct ReadColumn
{
    // One entry for each row in fetch order. Rows read before a failure stay here, which lets a
    // caller check how far a read got.
    std::vector<KQValue> values;
    // Stays 0 when opening the query fails, because it is filled in after the open.
    SQLSMALLINT sqlType = 0;
    QString error; // the read failed after the values
};

// Keeps only the last column of the select, so callers write "SELECT id, v ... ORDER BY id" and
// find the row with id n at values[n - 1] when the ids run from 1 without gaps. A DbError from the
// open or from a later fetch is caught and returned in error; callers must check error before they
// trust the number of values.
ReadColumn ReadValues(KQConnection& conn, const QString& sql, bool prefetch = false,
                      bool utf8 = true)
{
    ReadColumn out;
    KQRecordset rs(&conn);
    odbc::CursorOptions options;
    options.prefetch = prefetch;
    options.utf8Text = utf8;
    rs.SetCursorOptions(options);
    try {
        rs.Open(sql);
        KQFieldInfo info;
        // The last column is described before the loop, so an empty result still reports its SQL
        // type.
        rs.GetODBCFieldInfo(rs.GetODBCFieldCount() - 1, info);
        out.sqlType = info.m_nSQLType;
        while (!rs.IsEOF()) {
            const int last = rs.GetODBCFieldCount() - 1;
            out.values.push_back(rs.GetValue(last));
            // The UTF-8 text written straight from the cursor is the value's shown text.
            std::string text;
            // Each value is fetched by two routes, as a KQValue and as UTF-8 text appended to a
            // string. They must agree on NULL and, for a value that is not NULL, on the text, so
            // each caller of this helper checks the second route too.
            const KQCellKind kind = rs.AppendValueText(last, text);
            EXPECT_EQ(kind == KQCellKind::Null, out.values.back().isNull());
            if (!out.values.back().isNull()) {
                EXPECT_EQ(QString::fromStdString(text), out.values.back().displayText());
            }
            rs.MoveNext();
        }
    } catch (const odbc::DbError& e) {
        // The message is handed back rather than reported as a failure here, because some callers
        // expect the read to fail.
        out.error = e.message();
    }
    return out;
}

// Two values of a column of this SQL type, compared as the data comparison does.
bool Differ(const KQValue& a, const KQValue& b, SQLSMALLINT sqlType)
{
    // Both sides share one column description in which only the SQL type is set; the options stay
    // at their defaults. The comparison must be nonzero in both directions, so an order that sees
    // a difference only from one side counts as no difference.
    KQOrigColumn column;
    column.sqlType = sqlType;
    KQComparisonOptions options;
    return KQCompareValueTexts(a, b, &column, &column, options) != 0 &&
           KQCompareValueTexts(b, a, &column, &column, options) != 0;
}

// ---- SQLite: what is stored ----------------------------------------------------------------

struct StoredCase
{
    const char* type;    // the declared column type
    const char* literal; // what is stored
    const char* text;    // what reads back; null: NULL
};

// Texts that a column's type does not describe stay what they are; only a text of the type's
// canonical form becomes a typed value (and is shown in the reader's own form), except the
// date-times, which are read as stored.
const StoredCase kStored[] = {
    {"DATE", "'2024-01-01 10:30:00'", "2024-01-01 10:30:00"}, // DEFAULT CURRENT_TIMESTAMP
    {"DATE", "'2024-01-01'", "2024-01-01"},
    {"DATE", "'2024-1-1'", "2024-1-1"},
    {"DATE", "20240101", "20240101"},
    {"DATE", "''", ""},
    {"DATE", "NULL", nullptr},
    {"REAL", "'abc'", "abc"},
    {"REAL", "'n/a'", "n/a"},
    {"REAL", "0.5", "0.5"},
    {"REAL", "12", "12"},
    {"REAL", "1e-7", "1e-07"},
    {"REAL", "''", ""},
    {"DATETIME", "'garbage'", "garbage"},
    {"DATETIME", "1700000000", "1700000000"},
    {"DATETIME", "'2024-01-01 10:00:00+02:00'", "2024-01-01 10:00:00+02:00"},
    {"DATETIME", "'2024-01-01 10:00:00'", "2024-01-01 10:00:00"}, // as stored, never ".000"
    {"DATETIME", "'2024-01-01 10:00:00.123456789'", "2024-01-01 10:00:00.123456789"},
    {"DATETIME", "'2024-01-01T10:00:00'", "2024-01-01T10:00:00"},
    {"DATETIME", "'2024-01-01'", "2024-01-01"},
    {"DATETIME", "2460311.5", "2460311.5"},
    {"BOOLEAN", "2", "2"},
    {"BOOLEAN", "-1", "-1"},
    {"BOOLEAN", "'yes'", "yes"},
    {"BOOLEAN", "1", "1"},
    {"BOOLEAN", "0", "0"},
    {"NUMERIC", "9007199254740993", "9007199254740993"}, // no double holds it
    {"NUMERIC", "12.5", "12.5"},
    {"NUMERIC", "'abc'", "abc"},
    {"INTEGER", "'abc.00'", "abc.00"},
    {"INTEGER", "'Z\u00fcrich'", "Z\u00fcrich"},
    {"INTEGER", "'12.00'", "12"},
    {"INTEGER", "'abc'", "abc"}, // the driver's own integer reads NULL
    {"INTEGER", "1.5", "1.5"},   // ... and 1
    {"INTEGER", "'12abc'", "12abc"},
    {"INTEGER", "'0x10'", "0x10"},
    {"INTEGER", "''", ""},
    {"INTEGER", "99999999999999999999", "1.0e+20"}, // stored as a REAL
    {"INTEGER", "9223372036854775807", "9223372036854775807"},
    {"INTEGER", "-9223372036854775808", "-9223372036854775808"},
    {"INTEGER", "' 12'", "12"}, // stored as the integer 12
    {"SMALLINT", "'007x'", "007x"},
    {"TINYINT", "-5", "-5"},
    {"BIGINT", "'1e3'", "1000"},
    // Bytes in a column not declared as bytes: the driver writes them as a literal.
    {"INTEGER", "X'3132'", "X'3132'"},
    {"TEXT", "X'3132'", "X'3132'"},
};

// Pairs of values of one column that read the same through the driver's conversion but differ.
struct StoredPair
{
    // left and right are SQL literals with their own quotes, pasted into the INSERT as they stand:
    // "'abc'" stores a text and "NULL" stores no value.
    const char* type;
    const char* left;
    const char* right;
};

const StoredPair kStoredPairs[] = {
    {"DATE", "'2024-01-01 10:30:00'", "'2024-01-01'"},
    {"REAL", "'abc'", "NULL"},
    {"REAL", "'abc'", "'n/a'"},
    {"DATETIME", "'garbage'", "NULL"},
    {"DATETIME", "1700000000", "NULL"},
    {"DATETIME", "'2024-01-01 10:00:00+02:00'", "'2024-01-01 10:00:00'"},
    {"BOOLEAN", "2", "NULL"},
    {"BOOLEAN", "2", "-1"},
    {"BOOLEAN", "2", "0"},
    {"BOOLEAN", "'yes'", "NULL"},
    {"BOOLEAN", "'yes'", "1"},
    {"INTEGER", "'abc'", "NULL"},
    {"INTEGER", "1.5", "1"},
    {"INTEGER", "'12abc'", "12"},
    {"INTEGER", "'0x10'", "16"},
};

// Gives each test its own connection to the SQLite database, and a helper that builds a table
// whose ids match the order of the literals.
class StoredValues : public testing::Test
{
protected:
    void SetUp() override
    {
        // Missing configuration is a failure, while a configuration without SQLite only skips.
        // Either one ends the set-up early, and the test body then does not run.
        ASSERT_TRUE(TestDatabasesConfigured());
        const TestDbms* lite = FindTestDbms("SQLite");
        if (!lite)
            GTEST_SKIP() << "needs SQLite";
        ASSERT_EQ(conn.Open(QString::fromStdString(lite->leftDsn)), 1);
    }
    // The member hides the free function of the same name inside the class, so the call has to be
    // qualified with its namespace.
    void Exec(const QString& sql) { kqtest::Exec(*conn.Database(), sql); }
    // A table of one column v of the type holding the literals in order (id 1, 2, ...).
    void Fill(const QString& table, const QString& type, const QStringList& literals)
    {
        // The table may be absent, or left over from an interrupted run, so the drop goes through
        // ExecQuiet and the CREATE below starts from nothing.
        ExecQuiet(*conn.Database(), QStringLiteral("DROP TABLE ") + table);
        Exec(QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, v %2)").arg(table, type));
        // Raised before use, so the first literal gets id 1. The literal is put into the statement
        // last, so a percent sign in it is not taken for a placeholder.
        int id = 0;
        for (const QString& literal : literals)
            Exec(
                QStringLiteral("INSERT INTO %1 VALUES (%2, %3)").arg(table).arg(++id).arg(literal));
    }

    // Declared before the connection, so it is constructed first and destroyed after it.
    RecordingBoxes boxes;
    KQConnection conn;
};

// Builds one table per declared type and reads it in three ways, expecting the same texts from
// each.
TEST_F(StoredValues, ReadBackAsStored)
{
    // Grouping keeps the cases of a type in the order of kStored. Fill numbers the rows in that
    // order and the select sorts by id, so row i of a read belongs to cases[i].
    std::map<std::string, std::vector<const StoredCase*>> byType;
    for (const StoredCase& c : kStored)
        byType[c.type].push_back(&c);
    for (const auto& [type, cases] : byType) {
        QStringList literals;
        // Decoded as UTF-8 because some literals hold a letter outside ASCII, as does the expected
        // text compared below.
        for (const StoredCase* c : cases)
            literals << QString::fromUtf8(c->literal);
        const QString table = QStringLiteral("kq16_stored");
        Fill(table, QString::fromStdString(type), literals);
        for (const int way : {0, 1, 2}) {
            // Fetched in turn and ahead, texts as UTF-8; and as UTF-16.
            const ReadColumn read =
                ReadValues(conn, QStringLiteral("SELECT id, v FROM %1 ORDER BY id").arg(table),
                           way == 1, way != 2);
            ASSERT_TRUE(read.error.isEmpty()) << read.error.toStdString();
            // Has to stop the test on a mismatch, since the loop below indexes the values by case
            // number.
            ASSERT_EQ(read.values.size(), cases.size());
            for (size_t i = 0; i < cases.size(); ++i) {
                SCOPED_TRACE(type + " " + cases[i]->literal + " way " + std::to_string(way));
                const KQValue& v = read.values[i];
                // A null pointer expects NULL, whereas an empty string expects an empty text that
                // is not NULL. The two must not be merged, as SQLite keeps them apart.
                if (!cases[i]->text) {
                    EXPECT_TRUE(v.isNull());
                    continue;
                }
                EXPECT_FALSE(v.isNull());
                // Holds for the blob cases as well: X'3132' in an INTEGER or TEXT column comes
                // back as the seven characters of the literal, not as two bytes.
                EXPECT_FALSE(v.isBinary());
                EXPECT_EQ(v.text(), QString::fromUtf8(cases[i]->text));
            }
        }
    }
    ExecQuiet(*conn.Database(), QStringLiteral("DROP TABLE kq16_stored"));
}

// Each pair is stored as two rows of one table, left at id 1 and right at id 2, then read and
// compared under the SQL type the cursor reported. The check runs with UTF-8 and with UTF-16
// texts, because either way of reading could lose the difference.
TEST_F(StoredValues, RowsThatDifferThereAreDifferent)
{
    for (const StoredPair& p : kStoredPairs) {
        SCOPED_TRACE(std::string(p.type) + " " + p.left + " against " + p.right);
        Fill(QStringLiteral("kq16_pair"), QString::fromLatin1(p.type),
             {QString::fromUtf8(p.left), QString::fromUtf8(p.right)});
        for (const bool utf8 : {true, false}) {
            const ReadColumn read = ReadValues(
                conn, QStringLiteral("SELECT id, v FROM kq16_pair ORDER BY id"), false, utf8);
            ASSERT_TRUE(read.error.isEmpty()) << read.error.toStdString();
            // Guards the two fixed indexes used below.
            ASSERT_EQ(read.values.size(), 2u);
            EXPECT_TRUE(Differ(read.values[0], read.values[1], read.sqlType))
                << read.values[0].displayText().toStdString() << " | "
                << read.values[1].displayText().toStdString() << (utf8 ? " (UTF-8)" : "");
        }
    }
    ExecQuiet(*conn.Database(), QStringLiteral("DROP TABLE kq16_pair"));
}

// Canonical texts read by the cursor give exactly the driver's own conversion of them, and a kept
// text in the middle of the second set leaves no row out or out of place.
TEST_F(StoredValues, CanonicalTextsEqualTheDriversConversion)
{
    // Two cursors run over the same rows in step: one with the driver's typed conversion as the
    // reference, one with the options the recordset uses for SQLite. Their fixed-size values are
    // compared byte by byte.
    odbc::Connection& db = *conn.Database();
    const QString t = QStringLiteral("kq16_canonical");
    ExecQuiet(db, QStringLiteral("DROP TABLE ") + t);
    Exec(QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, ts TIMESTAMP, d DATE, x DOUBLE, "
                        "r REAL, b BIT, n BIGINT)")
             .arg(t));
    // Covers fractions of no, three, six and nine digits, and years from 1 to 9999. These six rows
    // get the ids 1 to 6.
    const char* timestamps[] = {"'2024-01-02 03:04:05'",           "'2024-01-02 03:04:05.123'",
                                "'2024-01-02 03:04:05.123456789'", "'1899-12-30 00:00:00'",
                                "'0001-01-01 00:00:00'",           "'9999-12-31 23:59:59.999999'"};
    // These are SQL expressions, so SQLite itself works out 0.1 + 0.2 and 1.0/3. They include very
    // large and very small magnitudes and a whole number at the edge of what a double holds
    // exactly. The ten rows get the ids 7 to 16.
    const char* doubles[] = {
        "0.1",       "1e-7", "0.1 + 0.2",        "-0.0",  "1e308",
        "-2.5e-300", "12",   "9007199254740992", "1.0/3", "123456789.123456789"};
    int id = 0;
    // The id is used twice in the statement, once as the key and once to make small negative
    // integers: id 1 stores -7 in n and id 6 stores -42.
    for (const char* ts : timestamps)
        Exec(QStringLiteral("INSERT INTO %1 VALUES (%2, %3, '2024-01-02', 1, 1, 1, %2 * -7)")
                 .arg(t)
                 .arg(++id)
                 .arg(QLatin1String(ts)));
    // Here n lies just below the top of the signed 64-bit range: id 7 stores 9223372036854775800.
    // A conversion by way of a double would lose the last digits.
    for (const char* x : doubles)
        Exec(QStringLiteral(
                 "INSERT INTO %1 VALUES (%2, '2024-01-02 00:00:00', '2024-02-29', %3, %3, "
                 "0, 9223372036854775807 - %2)")
                 .arg(t)
                 .arg(++id)
                 .arg(QLatin1String(x)));
    // The number of hand-written rows, 16. The generated ids and the expected totals below are
    // counted from it, so adding a timestamp or a double needs no other change.
    const int plain = id;
    // Adds 3,000 rows with the ids 17 to 3016. Their n starts near the bottom of the signed 64-bit
    // range, and b alternates between 0 and 1, so neighbouring rows differ and a value delivered
    // for the wrong row shows up.
    Exec(QStringLiteral("INSERT INTO %1 WITH RECURSIVE s(g) AS (SELECT %2 UNION ALL SELECT g + 1 "
                        "FROM s WHERE g < %3) SELECT g, '2024-01-02 03:04:05.25', '2024-01-02', "
                        "g * 0.5, g * 0.25, g % 2, g * 1000003 - 9223372036854775807 FROM s")
             .arg(t)
             .arg(plain + 1)
             .arg(plain + 3000));
    // Row 1516 gets texts in ts, x and n that do not fit the column types, while d, r and b keep
    // ordinary values. The same row therefore mixes kept texts with typed values.
    Exec(QStringLiteral("UPDATE %1 SET ts = 'later text', x = 'n/a', n = '12abc' WHERE id = %2")
             .arg(t)
             .arg(plain + 1500));
    db.endTran(SQL_COMMIT);

    odbc::CursorOptions driverOptions;
    driverOptions.typed = true;
    const QString sql = QStringLiteral("SELECT id, ts, d, x, r, b, n FROM %1 ORDER BY id").arg(t);
    for (const bool prefetch : {false, true}) {
        SCOPED_TRACE(prefetch ? "filled ahead" : "filled in turn");
        odbc::CursorOptions options = KQRecordset::CursorOptionsFor(KQ_DB_SQLITE);
        options.prefetch = prefetch;
        // The reader keeps SQLite's date-times as stored; their canonical parse is checked here.
        options.datesAsStored = false;
        // Both cursors are open on one connection at once and are advanced alternately.
        odbc::Cursor driver(db, sql, driverOptions), reader(db, sql, options);
        EXPECT_EQ(reader.rowArraySize(), 1u) << "SQLite sets are filled row by row";
        int rows = 0;
        while (driver.next()) {
            // A row missing from the reader stops the test here; a surplus row is caught by the
            // check after the loop.
            ASSERT_TRUE(reader.next()) << "row " << rows;
            ++rows;
            // Comparing the ids first proves that both cursors stand on the same row. Otherwise
            // one skipped row would appear as a long run of wrong values.
            ASSERT_EQ(reader.text(0), driver.text(0));
            // The ids run from 1 without gaps and the select is sorted by them, so the row counter
            // equals the id.
            const bool kept = rows == plain + 1500;
            for (int c = 1; c <= 6; ++c) {
                SCOPED_TRACE("id " + std::to_string(rows) + " column " + std::to_string(c));
                // Columns 1, 3 and 6 are ts, x and n, the ones changed by the UPDATE. The driver's
                // values are left out of the comparison here, since its conversion is no reference
                // for a text that does not fit the type.
                if (kept && (c == 1 || c == 3 || c == 6)) {
                    // A null pointer tells that the column holds no typed value in this row; the
                    // text must then be the stored one, unchanged.
                    EXPECT_EQ(reader.fixedData(c), nullptr);
                    EXPECT_EQ(reader.text(c), c == 1   ? QStringLiteral("later text")
                                              : c == 3 ? QStringLiteral("n/a")
                                                       : QStringLiteral("12abc"));
                    continue;
                }
                const void* a = driver.fixedData(c);
                const void* b = reader.fixedData(c);
                ASSERT_NE(a, nullptr);
                ASSERT_NE(b, nullptr);
                const SQLSMALLINT cType = driver.column(c).cType;
                const size_t size = cType == SQL_C_DOUBLE           ? sizeof(double)
                                    : cType == SQL_C_TYPE_TIMESTAMP ? sizeof(SQL_TIMESTAMP_STRUCT)
                                    : cType == SQL_C_SBIGINT        ? sizeof(SQLBIGINT)
                                                                    : 1;
                // Comparing bytes is stricter than comparing numbers: two doubles must agree to
                // the last bit, and 0.0 would not pass for -0.0.
                EXPECT_EQ(std::memcmp(a, b, size), 0);
            }
        }
        EXPECT_FALSE(reader.next());
        // 3016 rows in total. This also catches a driver cursor that ends early, which the loop
        // alone would not notice.
        EXPECT_EQ(rows, plain + 3000);
    }
    ExecQuiet(db, QStringLiteral("DROP TABLE ") + t);
}

// ---- Special dates ---------------------------------------------------------------------------

QString TodayText()
{
    // Uses the local time zone of the test process. The result has the form YYYY-MM-DD, ten
    // characters and a terminator, which fits the buffer.
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &tm);
    return QString::fromLatin1(text);
}

struct SpecialCase
{
    // Names the server the case needs; the case is skipped when that server is not configured.
    const char* dbms;
    const char* create; // %1: the table (id INTEGER, v <type>)
    // The word TODAY inside it is replaced with the current date when the test runs, and likewise
    // in the expected text.
    const char* literal;
    const char* text;    // null: NULL
    // False for ordinary dates. Those still have to read back correctly, but the check that the
    // value differs from finite dates is left out, as it would not hold for 9999-12-31.
    bool special = true; // a value no date structure carries
};

class SpecialDates : public testing::TestWithParam<SpecialCase>
{
};

// The values among 2,500 ordinary rows (inside the second and the third block), read both ways.
TEST_P(SpecialDates, KeepTheServersText)
{
    const SpecialCase& c = GetParam();
    ASSERT_TRUE(TestDatabasesConfigured());
    const TestDbms* d = FindTestDbms(c.dbms);
    if (!d)
        GTEST_SKIP() << "needs " << c.dbms;
    RecordingBoxes boxes;
    KQConnection conn;
    ASSERT_EQ(conn.Open(QString::fromStdString(d->leftDsn)), 1);
    odbc::Connection& db = *conn.Database();
    const bool maria = std::string(c.dbms) == "MariaDB";
    // Modes such as NO_ZERO_DATE would refuse or change dates like 0000-00-00 and 2024-00-00. The
    // setting belongs to the session, so it must be made on the connection that writes the rows.
    if (maria)
        Exec(db, QStringLiteral("SET SESSION sql_mode = ''"));
    const QString t = QStringLiteral("kq16_special");
    ExecQuiet(db, QStringLiteral("DROP TABLE ") + t);
    Exec(db, QString::fromLatin1(c.create).arg(t));
    // Only id is filled, so v is NULL in the other rows. This is why the MariaDB TIMESTAMP column
    // is declared NULL: the row before the special value is expected to read as NULL.
    const QString fill =
        maria ? QStringLiteral("INSERT INTO %1 (id) SELECT seq FROM seq_1_to_2500")
              : QStringLiteral("INSERT INTO %1 (id) SELECT g FROM generate_series(1, 2500) g");
    Exec(db, fill.arg(t));
    QString literal = QString::fromLatin1(c.literal);
    // The current date is also what psqlODBC delivers for a year it cannot parse. The TODAY cases
    // make sure that a real current date is still read as an ordinary value.
    literal.replace(QStringLiteral("TODAY"), TodayText());
    Exec(db, QStringLiteral("UPDATE %1 SET v = %2 WHERE id IN (1234, 2400)").arg(t, literal));
    // An ordinary date directly after the special value at 2400 shows that reading returns to
    // normal on the next row.
    Exec(db,
         QStringLiteral("UPDATE %1 SET v = %2 WHERE id = 2401")
             .arg(t, maria ? QStringLiteral("'2024-01-02'") : QStringLiteral("DATE '2024-01-02'")));

    // Stays a null string when NULL is expected; the text is then not compared.
    QString expected = c.text ? QString::fromLatin1(c.text) : QString();
    expected.replace(QStringLiteral("TODAY"), TodayText());
    for (const bool prefetch : {false, true}) {
        SCOPED_TRACE(prefetch ? "filled ahead" : "filled in turn");
        const ReadColumn read =
            ReadValues(conn, QStringLiteral("SELECT id, v FROM %1 ORDER BY id").arg(t), prefetch);
        ASSERT_TRUE(read.error.isEmpty()) << read.error.toStdString();
        ASSERT_EQ(read.values.size(), 2500u);
        // The ids start at 1 and the vector at 0, so id 1234 is found at index 1233.
        for (const int id : {1234, 2400}) {
            const KQValue& v = read.values[static_cast<size_t>(id - 1)];
            EXPECT_EQ(v.isNull(), c.text == nullptr) << id;
            if (c.text) {
                EXPECT_EQ(v.text(), expected) << id;
            }
        }
        // Index 1232 is id 1233, the row before the first special value. It must stay NULL, which
        // shows that the special text did not land one row early.
        EXPECT_TRUE(read.values[1232].isNull());
        // Index 2400 is id 2401. Only the start is compared, because the timestamp columns show a
        // time after the date while the DATE columns do not.
        EXPECT_TRUE(read.values[2400].text().startsWith(QStringLiteral("2024-01-02")));
        // A special value equals no finite date and not NULL.
        if (c.special) {
            const KQValue& special = read.values[1233];
            EXPECT_TRUE(Differ(special, KQValue::Null(), read.sqlType));
            // The list holds dates near both ends of the range and the same day with and without a
            // minus sign. If "infinity" compared equal to 9999-12-31, or a BC date to its AD twin,
            // a real difference between two tables would be missed.
            for (const char* finite : {"9999-12-31 23:59:59.000", "9999-12-31", "0000-01-01",
                                       "0044-03-15 12:00:00.000", "-0044-03-15 12:00:00.000"})
                EXPECT_TRUE(
                    Differ(special, KQValue::Text(QString::fromLatin1(finite)), read.sqlType))
                    << finite;
        }
    }
    ExecQuiet(db, QStringLiteral("DROP TABLE ") + t);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, SpecialDates,
    testing::Values(
        SpecialCase{"PostgreSQL", "CREATE TABLE %1 (id INTEGER, v TIMESTAMP(6))", "'infinity'",
                    "infinity"},
        SpecialCase{"PostgreSQL", "CREATE TABLE %1 (id INTEGER, v TIMESTAMP(6))", "'-infinity'",
                    "-infinity"},
        SpecialCase{"PostgreSQL", "CREATE TABLE %1 (id INTEGER, v TIMESTAMP(6))",
                    "'0044-03-15 12:00:00 BC'", "0044-03-15 12:00:00 BC"},
        SpecialCase{"PostgreSQL", "CREATE TABLE %1 (id INTEGER, v TIMESTAMP(6))",
                    "'0044-03-15 12:00:00.25 BC'", "0044-03-15 12:00:00.25 BC"},
        SpecialCase{"PostgreSQL", "CREATE TABLE %1 (id INTEGER, v TIMESTAMP(6))",
                    "'9999-12-31 23:59:59'", "9999-12-31 23:59:59.000", false},
        SpecialCase{"PostgreSQL", "CREATE TABLE %1 (id INTEGER, v TIMESTAMP(6))",
                    "'TODAY 00:00:00'", "TODAY 00:00:00.000", false},
        SpecialCase{"PostgreSQL", "CREATE TABLE %1 (id INTEGER, v TIMESTAMPTZ)", "'infinity'",
                    "infinity"},
        SpecialCase{"PostgreSQL", "CREATE TABLE %1 (id INTEGER, v DATE)", "'infinity'", "infinity"},
        SpecialCase{"PostgreSQL", "CREATE TABLE %1 (id INTEGER, v DATE)", "'-infinity'",
                    "-infinity"},
        SpecialCase{"PostgreSQL", "CREATE TABLE %1 (id INTEGER, v DATE)", "'TODAY'", "TODAY",
                    false},
        SpecialCase{"PostgreSQL", "CREATE TABLE %1 (id INTEGER, v DATE)", "'9999-12-31'",
                    "9999-12-31", false},
        SpecialCase{"MariaDB", "CREATE TABLE %1 (id INTEGER, v DATE)", "'0000-00-00'",
                    "0000-00-00"},
        SpecialCase{"MariaDB", "CREATE TABLE %1 (id INTEGER, v DATE)", "'2024-00-00'",
                    "2024-00-00"},
        SpecialCase{"MariaDB", "CREATE TABLE %1 (id INTEGER, v DATETIME)", "'0000-00-00 00:00:00'",
                    "0000-00-00 00:00:00"},
        SpecialCase{"MariaDB", "CREATE TABLE %1 (id INTEGER, v DATETIME(6))",
                    "'0000-00-00 00:00:00'", "0000-00-00 00:00:00.000000"},
        SpecialCase{"MariaDB", "CREATE TABLE %1 (id INTEGER, v TIMESTAMP NULL)",
                    "'0000-00-00 00:00:00'", "0000-00-00 00:00:00"},
        SpecialCase{"MariaDB", "CREATE TABLE %1 (id INTEGER, v DATETIME(6))",
                    "'2024-01-02 03:04:05.123456'", "2024-01-02 03:04:05.123456", false}),
    [](const testing::TestParamInfo<SpecialCase>& info) {
        // Several cases share a server, so the index is appended to keep the names unique, as in
        // PostgreSQL_0.
        return std::string(info.param.dbms) + "_" + std::to_string(info.index);
    });

// A date whose year psqlODBC cannot parse comes back as the current date: the read fails rather
// than deliver it, after the rows before it.
TEST(SpecialDatesFail, PostgreSqlFiveDigitYears)
{
    ASSERT_TRUE(TestDatabasesConfigured());
    const TestDbms* pg = FindTestDbms("PostgreSQL");
    if (!pg)
        GTEST_SKIP() << "needs PostgreSQL";
    RecordingBoxes boxes;
    KQConnection conn;
    ASSERT_EQ(conn.Open(QString::fromStdString(pg->leftDsn)), 1);
    // Both types are tried, each in a new table with 1,500 ordinary dates.
    for (const char* type : {"TIMESTAMP", "DATE"}) {
        SCOPED_TRACE(type);
        Exec(*conn.Database(), QStringLiteral("DROP TABLE IF EXISTS kq16_year"));
        Exec(*conn.Database(),
             QStringLiteral("CREATE TABLE kq16_year (id INTEGER, v %1)").arg(QLatin1String(type)));
        Exec(*conn.Database(),
             QStringLiteral("INSERT INTO kq16_year SELECT g, DATE '2024-01-02' + g FROM "
                            "generate_series(1, 1500) g"));
        // mid(5) leaves the month and day of the current date, so 2024-06-15 would give
        // '12345-06-15'. The stored value then differs from the current date in the year alone.
        Exec(*conn.Database(), QStringLiteral("UPDATE kq16_year SET v = '12345-%1' WHERE id = 1300")
                                   .arg(TodayText().mid(5)));
        const ReadColumn read =
            ReadValues(conn, QStringLiteral("SELECT id, v FROM kq16_year ORDER BY id"));
        // Row 1300 holds the bad year, so exactly the 1,299 rows before it must have been
        // delivered, although a block of rows may be fetched at once.
        EXPECT_EQ(read.values.size(), 1299u);
        // The message must name the column in double quotes, so a failure for some other reason
        // does not pass.
        EXPECT_TRUE(read.error.contains(QStringLiteral("\"v\""))) << read.error.toStdString();
    }
    Exec(*conn.Database(), QStringLiteral("DROP TABLE kq16_year"));
}

// ---- Long values read at their row -----------------------------------------------------------

struct RereadCase
{
    const char* dbms;
    const char*
        type; // a declared size below the long value's on SQLite, above the binding elsewhere
};

// Runs the same merge on each server, with a column type chosen so that the long value needs
// separate treatment from the short ones.
class LongValueRow : public testing::TestWithParam<RereadCase>
{
};

// 20,000 equal rows a side with a 600-character value at row 15,000, read in step as the data
// comparison reads them, while a third session deletes row 10 once 1,000 rows were read: every
// row pairs (or the read fails plainly), none is one-sided.
TEST_P(LongValueRow, ThirdSessionDeletingChangesNothing)
{
    const RereadCase& c = GetParam();
    ASSERT_TRUE(TestDatabasesConfigured());
    const TestDbms* d = FindTestDbms(c.dbms);
    if (!d)
        GTEST_SKIP() << "needs " << c.dbms;
    RecordingBoxes boxes;
    // third opens the left database again, so its DELETE hits the very table that left is reading,
    // from a session of its own.
    KQConnection left, right, third;
    ASSERT_EQ(left.Open(QString::fromStdString(d->leftDsn)), 1);
    ASSERT_EQ(right.Open(QString::fromStdString(d->rightDsn)), 1);
    ASSERT_EQ(third.Open(QString::fromStdString(d->leftDsn)), 1);
    const QString t = QStringLiteral("kq16_reread");
    const QString longText = LongText(600);
    const std::string dbms = c.dbms;
    // Each server has its own way to count to 20,000, but all three produce the same rows: the
    // number g and the text 'v' followed by g.
    const QString series =
        dbms == "PostgreSQL" ? QStringLiteral("SELECT g, 'v' || g FROM generate_series(1, 20000) g")
        : dbms == "MariaDB"
            ? QStringLiteral("SELECT seq, CONCAT('v', seq) FROM seq_1_to_20000")
            : QStringLiteral("WITH RECURSIVE s(g) AS (SELECT 1 UNION ALL SELECT g + 1 "
                             "FROM s WHERE g < 20000) SELECT g, 'v' || g FROM s");
    for (KQConnection* side : {&left, &right}) {
        odbc::Connection& db = *side->Database();
        ExecQuiet(db, QStringLiteral("DROP TABLE ") + t);
        Exec(db,
             QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY, v %2%3)")
                 .arg(t, QLatin1String(c.type),
                      dbms == "MariaDB" ? QStringLiteral(" CHARACTER SET utf8mb4") : QString()));
        Exec(db, QStringLiteral("INSERT INTO %1 (id, v) %2").arg(t, series));
        // The text is placed between single quotes as it is, so LongText must not return one.
        Exec(db, QStringLiteral("UPDATE %1 SET v = '%2' WHERE id = 15000").arg(t, longText));
        // Ends the writing transaction on both sides before the reading starts, so that the third
        // session sees the rows and is not held up by it.
        db.endTran(SQL_COMMIT);
    }

    // One description serves both sides, since the tables have the same shape; only its connection
    // is exchanged before each select is built.
    KQTableInfo info;
    info.m_kind = 7;
    info.m_name = t;
    info.AddField(KQTableField{QStringLiteral("id"), 1, 0, 1});
    info.AddField(KQTableField{QStringLiteral("v"), 1, 1, 2});
    KQOrderByList keys;
    keys.Add(QStringLiteral("id"), 0);
    KQMergeOrder order;
    order.keys = {KQOrderKeyColumn{SQL_INTEGER, false, {}}};
    // The recordsets are created anew in each pass and closed at its end, so the second pass
    // starts reading from the first row.
    for (const bool prefetch : {true, false}) {
        SCOPED_TRACE(prefetch ? "filled ahead" : "filled in turn");
        // Row 10 is back on the left for the second read.
        if (!prefetch)
            Exec(*left.Database(), QStringLiteral("INSERT INTO %1 VALUES (10, 'v10')").arg(t));
        KQRecordset l(&left), r(&right);
        odbc::CursorOptions options;
        options.prefetch = prefetch;
        for (KQRecordset* rs : {&l, &r}) {
            rs->SetCursorOptions(options);
            // Column 0 is id, the key by which both selects are sorted.
            rs->SetOrderGuard({0}, rs == &l ? QStringLiteral("left") : QStringLiteral("right"));
            // Must be set before the select is built in the next statement, or the right side
            // would be built with the left connection.
            info.m_connection = rs->GetConnection();
            rs->Open(KQBuildTableSelect(&info, &keys, nullptr, nullptr, &order));
        }
        int pairs = 0, oneSided = 0, differing = 0;
        QString failure;
        try {
            while (!l.IsEOF() || !r.IsEOF()) {
                // A side that has ended counts as being behind the other, so the remaining rows of
                // the other side are counted as one-sided rather than ending the loop early.
                const int cmp = l.IsEOF()   ? 1
                                : r.IsEOF() ? -1
                                            : KQCompareKeys(l.GetRowKey(), r.GetRowKey());
                if (cmp != 0) {
                    // Only the side with the smaller key moves on. If the left lost row 10, the
                    // keys would be 11 and 10: right advances alone, one row is counted, and the
                    // sides meet again at 11.
                    ++oneSided;
                    (cmp < 0 ? l : r).MoveNext();
                    continue;
                }
                ++pairs;
                if (l.GetValue(1) != r.GetValue(1))
                    ++differing;
                // The size and the first 40 characters are enough to recognise a cut value, so the
                // comparison is done outside EXPECT_EQ to keep 600 characters out of the output.
                if (l.GetValue(0).text() == QLatin1String("15000")) {
                    EXPECT_TRUE(l.GetValue(1).text() == longText)
                        << l.GetValue(1).text().size() << " "
                        << l.GetValue(1).text().left(40).toStdString();
                }
                // Reached once per pass, with both sides on row 1000. Row 10 has long been read,
                // so deleting it must not shift or repeat the rows still to come, including the
                // long one at 15,000.
                if (pairs == 1000)
                    Exec(*third.Database(), QStringLiteral("DELETE FROM %1 WHERE id = 10").arg(t));
                l.MoveNext();
                r.MoveNext();
            }
        } catch (const odbc::DbError& e) {
            // Kept for the checks below, so the counts gathered up to the failure are still
            // examined.
            failure = e.message();
        }
        EXPECT_EQ(oneSided, 0) << failure.toStdString();
        EXPECT_EQ(differing, 0);
        if (failure.isEmpty()) {
            // Only a complete read can reach the full count. It includes row 10, which was read
            // before it was deleted.
            EXPECT_EQ(pairs, 20000);
        }
        // Nothing is ever read twice: the reads fail plainly or not at all.
        EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    }
    // third worked on the left table, so dropping the table on two sides is enough.
    for (KQConnection* side : {&left, &right})
        ExecQuiet(*side->Database(), QStringLiteral("DROP TABLE ") + t);
}

// SQLite does not enforce a declared length, so a VARCHAR(10) column accepts all 600 characters.
// The other two servers do enforce it, which is why their columns are declared with room for
// 1,000.
INSTANTIATE_TEST_SUITE_P(Drivers, LongValueRow,
                         testing::Values(RereadCase{"SQLite", "VARCHAR(10)"},
                                         RereadCase{"MariaDB", "VARCHAR(1000)"},
                                         RereadCase{"PostgreSQL", "VARCHAR(1000)"}),
                         [](const testing::TestParamInfo<RereadCase>& info) {
                             // Each server appears once in this list, so its name alone is unique.
                             return std::string(info.param.dbms);
                         });

} // namespace
