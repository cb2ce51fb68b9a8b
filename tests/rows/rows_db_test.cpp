// Row reading against the real drivers: exact value texts (also under a comma locale), long
// values, the per-dialect key order with its guard, end of data and a broken read.

#include "../dbaccess/dbtestutil.h"

#include "core/lists/itemlistmodel.h"
#include "core/options/comparisonoptions.h"
#include "core/records/sqlcommandinfo.h"
#include "core/settings/settings.h"
#include "core/wstringlist.h"
#include "dbaccess/connection.h"
#include "dbaccess/odbc/cursor.h"
#include "dbaccess/rows/recordset.h"
#include "dbaccess/rows/recordsetlist.h"
#include "dbaccess/rows/selectbuilder.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/tableinfo.h"
#include "platform/messagebox.h"

#include "support/recordingboxes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstring>
#include <thread>

using namespace kqtest;

namespace {

// Column type names of one DBMS, put into the CREATE TABLE of ValuesAreExactAndLocaleFree so that
// a single statement serves the three dialects.
struct Types
{
    // The order matters: TypesFor fills these by position, so a field inserted in the middle
    // shifts the names after it, and a name left out at the end becomes an empty type in the
    // CREATE TABLE.
    QString bigint, decimal, numeric, numeric2, dbl, real, timestamp, date, bit, varchar, binary,
        tinyint;
};

// A name other than PostgreSQL or MariaDB falls through to the last set, which is the one SQLite
// uses.
Types TypesFor(const std::string& dbms)
{
    // PostgreSQL has no one-byte integer, so SMALLINT stands for tinyint. BOOLEAN does not take
    // the number 1 in an INSERT, which is why TrueLiteral exists.
    if (dbms == "PostgreSQL")
        return {"BIGINT",           "DECIMAL(20,8)", "NUMERIC(30,10)", "NUMERIC(10,2)",
                "DOUBLE PRECISION", "REAL",          "TIMESTAMP(6)",   "DATE",
                "BOOLEAN",          "VARCHAR(40)",   "BYTEA",          "SMALLINT"};
    // DATETIME without (6) would drop the fraction, and .123456 could not come back. FLOAT is used
    // because REAL is another name for DOUBLE in MariaDB by default, which would leave the
    // four-byte type untested.
    if (dbms == "MariaDB")
        return {"BIGINT", "DECIMAL(20,8)", "NUMERIC(30,10)", "NUMERIC(10,2)",
                "DOUBLE", "FLOAT",         "DATETIME(6)",    "DATE",
                "BIT(1)", "VARCHAR(40)",   "VARBINARY(10)",  "TINYINT"};
    return {"BIGINT", "DECIMAL(20,8)", "NUMERIC(30,10)", "NUMERIC(10,2)",
            "DOUBLE", "REAL",          "TIMESTAMP",      "DATE",
            "BIT",    "VARCHAR(40)",   "BLOB",           "TINYINT"};
}

// Fixture for the tests that run once per TextPath, that is, per DBMS and way of reading texts
// (UTF-8 or UTF-16). SetUp opens one connection to the parameter's left data source, the helpers
// work on that connection, and UsePath carries the way of reading into a recordset's cursor
// options.
class RowsDb : public testing::TestWithParam<TextPath>
{
protected:
    // A failed ASSERT here makes GoogleTest skip the test body, so the tests may use conn and
    // Database() without checking them again.
    void SetUp() override
    {
        ASSERT_TRUE(TestDatabasesConfigured());
        dbms = GetParam().name;
        dialect = DialectFor(dbms);
        types = TypesFor(dbms);
        // Open gives 1 on success. The texts of the message boxes recorded meanwhile are printed
        // on failure, since they hold the reason.
        ASSERT_EQ(conn.Open(QString::fromStdString(GetParam().leftDsn)), 1)
            << boxes.texts.join('\n').toStdString();
        // This is the connection's own choice and does not depend on the parameter: UTF-8 for
        // MariaDB and SQLite, not for PostgreSQL. UsePath then sets the way of reading per cursor,
        // so both ways can be tested on one connection.
        EXPECT_EQ(conn.Database()->textIsUtf8(), dbms != "PostgreSQL");
    }

    // Reads texts the way of the parameter, with the fixture's cursor options.
    void UsePath(KQRecordset& rs) const
    {
        // Works on a copy, so the cell and piece sizes a test put into the fixture's options are
        // kept and the parameter decides utf8Text alone. Call it before the recordset is opened;
        // ReadAll does so itself.
        odbc::CursorOptions o = options;
        o.utf8Text = GetParam().utf8;
        rs.SetCursorOptions(o);
    }
    // The text columns of the open recordset are read as the parameter says.
    void ExpectPath(const KQRecordset& rs, int textColumn) const
    {
        // An ASSERT in a helper leaves the helper and not the calling test, so the test goes on
        // after a missing cursor.
        ASSERT_NE(rs.GetCursor(), nullptr);
        EXPECT_EQ(rs.GetCursor()->column(textColumn).narrowText, GetParam().utf8);
    }

    // Hides the free function of the same name, hence the qualified call inside; unqualified, the
    // name would find this member.
    void Exec(const QString& sql) { kqtest::Exec(*conn.Database(), sql); }
    // The rows the server has read for the connection's session so far (MariaDB's
    // Handler_read_* counters).
    std::int64_t ServerRowsRead()
    {
        // The counters belong to the session and keep growing, so a caller takes the difference of
        // two calls, both on the connection that does the reading. The backslashes make the
        // underscores literal, as LIKE takes a bare one for any character.
        odbc::Cursor cursor(*conn.Database(),
                            QStringLiteral("SELECT SUM(VARIABLE_VALUE) FROM "
                                           "information_schema.SESSION_STATUS WHERE VARIABLE_NAME "
                                           "LIKE 'HANDLER\\_READ\\_%'"));
        // A missing row gives -1, while a NULL sum would become an empty text and so 0.
        return cursor.next() ? cursor.text(0).value_or(QString()).toLongLong() : -1;
    }
    // The tests call this before creating a table as well as at their end. A failed ASSERT returns
    // before the closing Drop, so the table of a broken run may still be there; on a fresh
    // database there is none, and the failing DROP must not matter.
    void Drop(const QString& table)
    {
        ExecQuiet(*conn.Database(), QStringLiteral("DROP TABLE ") + table);
    }
    // The table afresh with one column k INTEGER holding 0 .. rows - 1.
    void MakeNumbers(const QString& table, int rows)
    {
        Drop(table);
        Exec(QStringLiteral("CREATE TABLE %1 (k INTEGER)").arg(table));
        for (int i = 0; i < rows; ++i)
            Exec(QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(table).arg(i));
    }
    // After a Stop the next step ends the read as stopped, without an error.
    static void ExpectStoppedAtTheNextStep(KQRecordset& rs)
    {
        // IsEOF alone would not tell a stopped read from one that ran out of rows, so IsStopped is
        // checked too. The recordset must still have rows ahead when this is called, or the end of
        // the data would be tested instead.
        rs.Stop();
        EXPECT_NO_THROW(rs.MoveNext());
        EXPECT_TRUE(rs.IsEOF());
        EXPECT_TRUE(rs.IsStopped());
    }
    QString Q(const QString& name) const { return dialect.quote(name); }
    QString TrueLiteral() const
    {
        // PostgreSQL refuses an integer for a BOOLEAN column; MariaDB's BIT(1) and SQLite's BIT
        // take 1.
        return dbms == "PostgreSQL" ? QStringLiteral("TRUE") : QStringLiteral("1");
    }

    // Every row of the statement as values.
    std::vector<std::vector<KQValue>> ReadAll(const QString& sql, KQRecordset* rs = nullptr)
    {
        // Used when the caller passes no recordset. A caller passes its own to set a page size or
        // an order guard before the read, or to ask for the cursor and the page count after it.
        KQRecordset own(&conn);
        KQRecordset* r = rs ? rs : &own;
        // Replaces the cursor options of a passed recordset as well, so a test changes the
        // fixture's options and not those of its recordset.
        UsePath(*r);
        // With a place for the error, a failed open hands its text back instead of showing a
        // message box (see OpenFailureTexts), and the text goes into the test's output.
        QString error;
        EXPECT_EQ(KQOpenRecordset(r, sql, conn.m_dbType, nullptr, &error), 1)
            << error.toStdString();
        std::vector<std::vector<KQValue>> rows;
        std::vector<KQValue> values;
        // The current row is read twice, as values and as UTF-8 text, and both must happen before
        // MoveNext. The two ways have to agree on the kind of cell and on its text, so each test
        // that reads through here checks both.
        while (!r->IsEOF()) {
            EXPECT_EQ(KQReadRowValues(r, &values, r->GetODBCFieldCount(), 0, nullptr), 1);
            // The UTF-8 text written straight from the cursor is the value's shown text.
            for (int i = 0; i < r->GetODBCFieldCount(); ++i) {
                const KQValue& v = values[static_cast<size_t>(i)];
                // The leading x shows that AppendValueText appends: a cell holding 12 must give
                // "x12", and substr(1) is compared with the shown text. A NULL must leave just
                // "x", so it is told from an empty text by the returned kind.
                std::string text = "x";
                const KQCellKind kind = r->AppendValueText(i, text);
                EXPECT_EQ(kind, v.isNull()     ? KQCellKind::Null
                                : v.isBinary() ? KQCellKind::Binary
                                               : KQCellKind::Text)
                    << "column " << i;
                if (!v.isNull())
                    EXPECT_EQ(QString::fromStdString(text.substr(1)), v.displayText())
                        << "column " << i;
                else
                    EXPECT_EQ(text, "x") << "column " << i;
            }
            // A copy is stored, because values is filled again for the next row.
            rows.push_back(values);
            r->MoveNext();
        }
        return rows;
    }

    std::string dbms;
    Dialect dialect;
    Types types;
    // Default sizes unless a test changes them; TextsKeepEveryCharacter sets small cells and
    // pieces here, and UsePath passes them on.
    odbc::CursorOptions options;
    // Declared before conn: members are destroyed in reverse order, so message boxes are still
    // recorded while the connection is being closed and destroyed.
    RecordingBoxes boxes;
    KQConnection conn;
};

// Writes four rows, two of values and two around NULL, and reads them under the C locale and under
// one with a decimal comma. The expected texts are the same both times, so number formatting that
// followed the process locale, such as 0,1 for 0.1, would show up in the second pass.
TEST_P(RowsDb, ValuesAreExactAndLocaleFree)
{
    const QString t = QStringLiteral("kq9_values");
    Drop(t);
    // Nine texts are the most one call of this kind of QString::arg takes, hence two calls. Each
    // fills the lowest markers left: the first %1 to %9, the second %10 to %13.
    Exec(
        QStringLiteral(
            "CREATE TABLE %1 (id INTEGER, big %2, dec1 %3, num1 %4, num2 %5, dbl %6, rl %7, ts %8, "
            "d %9, bt %10, txt %11, bin %12, tiny %13)")
            .arg(t, types.bigint, types.decimal, types.numeric, types.numeric2, types.dbl,
                 types.real, types.timestamp, types.date)
            .arg(types.bit, types.varchar, types.binary, types.tinyint));
    // 9007199254740993 is 2^53 + 1, which a double cannot hold: it would come back as
    // 9007199254740992, the value of row 2. The long decimals are quoted so that they are not
    // parsed as floating point on the way in. The text '.000 abc' looks like a zero fraction and
    // must not be cut, and the binary value starts with a zero byte.
    Exec(QStringLiteral(
             "INSERT INTO %1 VALUES (1, 9007199254740993, '123456789012.12345678', '0.1234567891', "
             "12.5, "
             "0.1, 0.1, '2024-01-02 03:04:05.123456', '1899-12-30', %2, '.000 abc', %3, -1)")
             .arg(t, TrueLiteral(), dialect.hexLiteral(QByteArray("\x00\xAB", 2))));
    // Holds the values easily taken for something else: a number with a zero fraction, a time
    // without one, the text '[Null]' and a binary value of no bytes. The empty binary literal is
    // spelled out per DBMS.
    Exec(QStringLiteral(
             "INSERT INTO %1 VALUES (2, 9007199254740992, '-0.5', '0.1234567892', 12, 1e-7, 0.5, "
             "'1899-12-30 10:05:07', '2024-02-29', %2, '[Null]', %3, 0)")
             .arg(t, dbms == "PostgreSQL" ? QStringLiteral("FALSE") : QStringLiteral("0"),
                  dbms == "PostgreSQL" ? QStringLiteral("''::bytea") : QStringLiteral("X''")));
    // The text column gets '' while the others get NULL, so a reader that mixes up the two fails
    // on this row.
    Exec(QStringLiteral("INSERT INTO %1 VALUES (3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
                        "NULL, '', NULL, NULL)")
             .arg(t));
    // The columns left out get their default, NULL; here the text column is NULL too, unlike in
    // row 3.
    Exec(QStringLiteral("INSERT INTO %1 (id) VALUES (4)").arg(t));

    // The id is left out of the result, so the column numbers below start at big = 0 and run on to
    // ts = 6, txt = 9, bin = 10 and tiny = 11.
    const QString sql =
        QStringLiteral(
            "SELECT big, dec1, num1, num2, dbl, rl, ts, d, bt, txt, bin, tiny FROM %1 ORDER BY id")
            .arg(t);
    const QString comma = QString::fromStdString(CommaDecimalLocale());
    // Without a comma locale on the machine the second pass is skipped before anything is changed.
    for (const bool commaLocale : {false, true}) {
        SCOPED_TRACE(commaLocale ? "comma locale" : "C locale");
        // Copied into a string because setlocale returns a pointer to storage that a later call
        // may overwrite.
        std::string saved = std::setlocale(LC_ALL, nullptr);
        if (commaLocale) {
            if (comma.isEmpty())
                continue;
            ASSERT_NE(std::setlocale(LC_ALL, comma.toStdString().c_str()), nullptr);
        }
        const auto rows = ReadAll(sql);
        // The locale goes back before the first check: a failing ASSERT returns from the test, and
        // the comma locale would otherwise stay on for the tests after it.
        std::setlocale(LC_ALL, saved.c_str());
        ASSERT_EQ(rows.size(), 4u);

        // Row and column count from zero, as in rows; the text is UTF-8.
        struct Cell
        {
            int row;
            int column;
            const char* text;
        };
        // SQLite keeps 12.5 as a REAL: no scale to show.
        const bool lite = dbms == "SQLite";
        const char* twelveAndHalf = lite ? "12.5" : "12.50";
        // SQLite has no exact decimal: the NUMERIC affinity stores 20 digits as a REAL, and the
        // driver describes a DECIMAL column as VARCHAR with 15 significant digits.
        const char* bigDecimal = lite ? "123456789012.123" : "123456789012.12345678";
        const char* half = lite ? "-0.5" : "-0.50000000";
        // A PostgreSQL numeric keeps its scale (12.00); elsewhere a zero fraction is cut.
        const char* twelve = dbms.rfind("PostgreSQL", 0) == 0 ? "12.00" : "12";
        // Binary and NULL cells are left out and checked after the loop. The 0.1 in column 5
        // guards the four-byte float: widened to a double it is 0.10000000149011612, and the text
        // must still be the short one.
        const Cell cells[] = {
            {0, 0, "9007199254740993"},
            {1, 0, "9007199254740992"},
            {0, 1, bigDecimal},
            {1, 1, half},
            {0, 2, "0.1234567891"},
            {1, 2, "0.1234567892"},
            {0, 3, twelveAndHalf},
            {1, 3, twelve},
            {0, 4, "0.1"},
            {1, 4, "1e-07"},
            {0, 5, "0.1"},
            {1, 5, "0.5"},
            {0, 6, "2024-01-02 03:04:05.123456"},
            {1, 6, lite ? "1899-12-30 10:05:07" : "1899-12-30 10:05:07.000"}, // SQLite: as stored
            {0, 7, "1899-12-30"},
            {1, 7, "2024-02-29"},
            {0, 8, "1"},
            {1, 8, "0"},
            {0, 9, ".000 abc"},
            {1, 9, "[Null]"},
            {2, 9, ""},
            {0, 11, "-1"},
            {1, 11, "0"},
        };
        for (const Cell& c : cells) {
            SCOPED_TRACE(testing::Message() << "row " << c.row << " column " << c.column);
            const KQValue& v = rows[static_cast<size_t>(c.row)][static_cast<size_t>(c.column)];
            EXPECT_FALSE(v.isNull());
            EXPECT_EQ(v.text(), QString::fromUtf8(c.text));
        }
        EXPECT_TRUE(rows[0][10].isBinary());
        EXPECT_EQ(rows[0][10].bytes(), QByteArray("\x00\xAB", 2));
        EXPECT_EQ(rows[0][10].displayText(), QStringLiteral("00AB"));
        // An empty binary value has to differ from NULL: it keeps its binary kind and has no
        // bytes.
        EXPECT_TRUE(rows[1][10].isBinary());
        EXPECT_FALSE(rows[1][10].isNull());
        EXPECT_TRUE(rows[1][10].bytes().isEmpty());
        // The text "[Null]" is a text; "" is not NULL; every type's NULL is NULL.
        EXPECT_FALSE(rows[1][9].isNull());
        EXPECT_FALSE(rows[2][9].isNull());
        // Column 9 is skipped because row 3 holds an empty text there; its NULL is checked on row
        // 4.
        for (int column = 0; column < 12; ++column) {
            if (column != 9) {
                EXPECT_TRUE(rows[2][static_cast<size_t>(column)].isNull()) << column;
            }
        }
        EXPECT_TRUE(rows[3][9].isNull());
        // A NULL against the text "[Null]" must count as a difference.
        EXPECT_NE(
            KQCompareValueTexts(rows[3][9], rows[1][9], nullptr, nullptr, KQComparisonOptions{}),
            0);
    }

    // Ignoring milliseconds or seconds changes the comparison, not the texts.
    const auto rows = ReadAll(sql);
    // Same second as the value of row 1 but without its fraction: .123456 against .000 differs by
    // default and is equal once milliseconds are ignored.
    const KQValue whole = KQValue::Text(QStringLiteral("2024-01-02 03:04:05.000"));
    // Tells the comparison that both texts come from timestamp columns. The same description is
    // passed for the left and the right side.
    KQOrigColumn ts;
    ts.sqlType = SQL_TYPE_TIMESTAMP;
    KQComparisonOptions o;
    EXPECT_NE(KQCompareValueTexts(rows[0][6], whole, &ts, &ts, o), 0);
    o.nDataIgnoreMilliseconds = 1;
    EXPECT_EQ(KQCompareValueTexts(rows[0][6], whole, &ts, &ts, o), 0);
    EXPECT_EQ(rows[0][6].text(), QStringLiteral("2024-01-02 03:04:05.123456"));
    // Set back to 0 so that the next check rests on the seconds option alone: 03:04:05.123456 and
    // 03:04:59.000 must be equal, which takes the fraction out of the comparison as well.
    o.nDataIgnoreMilliseconds = 0;
    o.nDataIgnoreSeconds = 1;
    EXPECT_EQ(KQCompareValueTexts(rows[0][6],
                                  KQValue::Text(QStringLiteral("2024-01-02 03:04:59.000")), &ts,
                                  &ts, o),
              0);
    Drop(t);
}

// Reads a text of 20,000 characters and a binary value of 10,000 bytes in two ways, row by row
// through ReadAll and then through KQGetLongData, with a second row for the empty text and NULL.
TEST_P(RowsDb, LongValuesComeBackWhole)
{
    const QString t = QStringLiteral("kq9_long");
    Drop(t);
    Exec(QStringLiteral("CREATE TABLE %1 (id INTEGER, txt %2, bin %3)")
             .arg(t, dialect.textType, dialect.blobType));
    const QString text = LongText(20000);
    const QByteArray bytes = LongBytes(10000);
    Exec(QStringLiteral("INSERT INTO %1 VALUES (1, '%2', %3)")
             .arg(t, text, dialect.hexLiteral(bytes)));
    Exec(QStringLiteral("INSERT INTO %1 VALUES (2, '', NULL)").arg(t));

    // Kept by the test, so that ExpectPath can look at the cursor after the read and the same
    // recordset can be opened again below.
    KQRecordset rs(&conn);
    const auto rows = ReadAll(QStringLiteral("SELECT txt, bin FROM %1 ORDER BY id").arg(t), &rs);
    ExpectPath(rs, 0);
    ASSERT_EQ(rows.size(), 2u);
    // The sizes are compared first because they print as two numbers. The texts are compared
    // inside EXPECT_TRUE, as EXPECT_EQ would print both of them in full on a failure.
    EXPECT_EQ(rows[0][0].text().size(), text.size());
    EXPECT_TRUE(rows[0][0].text() == text);
    // A terminator taken for data where two pieces join would show up as a NUL.
    EXPECT_FALSE(rows[0][0].text().contains(QChar(0)));
    EXPECT_TRUE(rows[0][1].bytes() == bytes);

    // The same through the whole-value holder.
    ASSERT_EQ(KQOpenRecordset(&rs, QStringLiteral("SELECT txt, bin FROM %1 ORDER BY id").arg(t),
                              conn.m_dbType, nullptr, nullptr),
              1);
    KQFldDataBinaryInfo wide, raw;
    // Asked for as SQL_WLONGVARCHAR, the data must come as SQL_C_WCHAR on both text paths,
    // including the one that reads rows as UTF-8.
    ASSERT_EQ(KQGetLongData(&rs, 0, &wide, SQL_WLONGVARCHAR), 1);
    EXPECT_EQ(wide.GetCType(), SQL_C_WCHAR);
    // GetLength counts bytes and a QChar has two, hence the division: 40,000 bytes would be 20,000
    // characters of the string.
    const QString back(reinterpret_cast<const QChar*>(wide.GetData().constData()),
                       wide.GetLength() / 2);
    EXPECT_TRUE(back == text);
    ASSERT_EQ(KQGetLongData(&rs, 1, &raw, SQL_LONGVARBINARY), 1);
    EXPECT_TRUE(raw.GetData() == bytes);
    rs.MoveNext();
    ASSERT_FALSE(rs.IsEOF());
    KQFldDataBinaryInfo empty, none;
    // The result tells the two apart: an empty text gives 1 and a value of length 0, while a NULL
    // gives 0 and a holder without a value.
    EXPECT_EQ(KQGetLongData(&rs, 0, &empty, SQL_WLONGVARCHAR), 1);
    EXPECT_TRUE(empty.HasValue());
    EXPECT_EQ(empty.GetLength(), 0);
    EXPECT_EQ(KQGetLongData(&rs, 1, &none, SQL_LONGVARBINARY), 0);
    EXPECT_FALSE(none.HasValue());
    rs.Close();
    Drop(t);
}

// Every character comes back whole whatever the cell: characters of one to four bytes filling a
// column to its declared size, a cell cut inside a character, long values read in pieces whose
// seams fall inside characters, the empty text and NULL.
TEST_P(RowsDb, TextsKeepEveryCharacter)
{
    const QString t = QStringLiteral("kq18_chars");
    Drop(t);
    // Named outright because the server's default set may not hold four-byte characters.
    const QString charset =
        dbms == "MariaDB" ? QStringLiteral(" CHARACTER SET utf8mb4") : QString();
    Exec(QStringLiteral("CREATE TABLE %1 (id INTEGER, s VARCHAR(10)%2, m VARCHAR(300)%2, l %3)")
             .arg(t, charset, dialect.textType));
    // One character, but two QChars and four UTF-8 bytes. Ten of them fill VARCHAR(10) exactly and
    // take 20 QChars or 40 bytes, so a cell sized by counting one unit per character would be too
    // small.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    // Four characters in five QChars and ten bytes; repeated 75 times they are 300 characters, the
    // full size of column m, in 750 bytes.
    const QString mixed = QString::fromUtf8("a\xC3\xA9\xE4\xB8\xAD") + emoji; // 1, 2, 3 and 4 bytes
    struct Row
    {
        QString s, m, l;
    };
    // The fourth row puts wide characters at odd places: after 31 one-byte characters the emoji
    // takes bytes 31 to 34 and so lies across byte 32, and 29 characters shift the mixed text of
    // the long column.
    const Row rows[] = {
        {QStringLiteral("plain"), QStringLiteral("plain"), QStringLiteral("plain")},
        {QString(10, QChar(0xE9)), mixed.repeated(75), LongText(5000)},
        {emoji.repeated(10), emoji.repeated(300), emoji.repeated(3000)},
        {mixed.repeated(2) + QStringLiteral("ab"), QString(31, QLatin1Char('x')) + emoji,
         QString(29, QLatin1Char('y')) + mixed.repeated(40)},
        {QString(), QString(), QString()},
    };
    int id = 0;
    // The three texts are passed in one arg call, so a percent sign inside one is not taken for a
    // marker. They go into the statement unescaped: a text added to the table above must not hold
    // a single quote.
    for (const Row& r : rows)
        Exec(QStringLiteral("INSERT INTO %1 VALUES (%2, '%3', '%4', '%5')")
                 .arg(t)
                 .arg(++id)
                 .arg(r.s, r.m, r.l));
    Exec(QStringLiteral("INSERT INTO %1 VALUES (%2, NULL, NULL, NULL)").arg(t).arg(++id));
    const QString sql = QStringLiteral("SELECT s, m, l FROM %1 ORDER BY id").arg(t);
    for (const bool small : {false, true}) {
        SCOPED_TRACE(small ? "cells of 16 characters, pieces of 11 bytes" : "default cells");
        // Starts from the defaults in each pass; ReadAll hands these options to the cursor through
        // UsePath. In the small pass the 12,000 bytes of emoji in the long column are cut into
        // pieces whose size is no multiple of four.
        options = odbc::CursorOptions();
        if (small) {
            options.boundCap = 16;
            options.pieceBytes = 11;
        }
        KQRecordset rs(&conn);
        const auto read = ReadAll(sql, &rs);
        ExpectPath(rs, 0);
        // The one row more is the row of NULLs inserted last.
        ASSERT_EQ(read.size(), std::size(rows) + 1);
        for (size_t i = 0; i < std::size(rows); ++i) {
            SCOPED_TRACE(i);
            const QString want[] = {rows[i].s, rows[i].m, rows[i].l};
            for (int c = 0; c < 3; ++c) {
                EXPECT_FALSE(read[i][static_cast<size_t>(c)].isNull()) << c;
                // Prints the lengths rather than the texts, which can be thousands of characters
                // long.
                EXPECT_TRUE(read[i][static_cast<size_t>(c)].text() == want[c])
                    << c << ": " << read[i][static_cast<size_t>(c)].text().size() << " against "
                    << want[c].size() << " characters";
            }
        }
        for (int c = 0; c < 3; ++c)
            EXPECT_TRUE(read.back()[static_cast<size_t>(c)].isNull());
    }

    // A NUL inside a text: MariaDB keeps it, and so does its driver's UTF-8 (its conversion to
    // UTF-16 ends the text there); the SQLite driver ends every text at its first NUL (on both
    // paths alike); PostgreSQL stores none.
    if (dbms != "PostgreSQL") {
        Exec(QStringLiteral("DELETE FROM %1").arg(t));
        // The NUL is made by the server's own function, so the statement text itself holds none
        // and cannot be cut short on its way to the server.
        Exec(dbms == "MariaDB"
                 ? QStringLiteral("INSERT INTO %1 VALUES (1, CONCAT('a', CHAR(0), 'b'), "
                                  "CONCAT('%2', CHAR(0), 'z'), NULL)")
                       .arg(t, emoji)
                 : QStringLiteral("INSERT INTO %1 VALUES (1, 'a' || char(0) || 'b', "
                                  "'%2' || char(0) || 'z', NULL)")
                       .arg(t, emoji));
        // The loop above ended with the small cells still set, so the defaults are put back.
        options = odbc::CursorOptions();
        const auto read = ReadAll(sql);
        ASSERT_EQ(read.size(), 1u);
        // Whole texts are expected in one case, MariaDB read as UTF-8: three characters for the
        // first column. In the other cases the text ends before the NUL, giving "a" and the emoji.
        const bool whole = dbms == "MariaDB" && GetParam().utf8;
        const QString nul(QChar(0));
        EXPECT_EQ(read[0][0].text(),
                  whole ? QStringLiteral("a") + nul + QStringLiteral("b") : QStringLiteral("a"));
        EXPECT_EQ(read[0][1].text(), whole ? emoji + nul + QStringLiteral("z") : emoji);
    }
    Drop(t);
}

// SQLite does not enforce VARCHAR(4), so the declared size is no limit for what the driver
// returns: v999 still fits and v1000 already has five characters. Two far longer values come late
// in the read, and neither they nor the rows after them may be cut or shifted.
TEST_P(RowsDb, ValuesLongerThanTheirDeclaredSizeComeBackWhole)
{
    if (dbms != "SQLite")
        GTEST_SKIP() << "only SQLite stores texts longer than the declared size";
    const QString t = QStringLiteral("kq9_oversize");
    Drop(t);
    Exec(QStringLiteral("CREATE TABLE %1 (id INTEGER, t VARCHAR(4))").arg(t));
    // Fills 2,500 rows with a single statement; the recursive part counts g from 1 and stops once
    // it has reached 2500.
    Exec(QStringLiteral("INSERT INTO %1 WITH RECURSIVE s(g) AS (SELECT 1 UNION ALL SELECT g + 1 "
                        "FROM s WHERE g < 2500) "
                        "SELECT g, 'v' || g FROM s")
             .arg(t));
    const QString middle = LongText(100);
    const QString late = LongText(3000);
    // Placed deep in the result, so that they arrive after many short rows have been read with the
    // cells as they were first set up: 100 characters at row 1500 and 3,000 at row 2200.
    Exec(QStringLiteral("UPDATE %1 SET t = '%2' WHERE id = 1500").arg(t, middle));
    Exec(QStringLiteral("UPDATE %1 SET t = '%2' WHERE id = 2200").arg(t, late));
    KQRecordset rs(&conn);
    // Column 0 is the id. The guard runs along, so a row lost or repeated out of order fails the
    // read even before the texts are compared.
    rs.SetOrderGuard({0}, QStringLiteral("left"));
    const auto rows = ReadAll(QStringLiteral("SELECT id, t FROM %1 ORDER BY id").arg(t), &rs);
    ASSERT_EQ(rows.size(), 2500u);
    for (size_t i = 0; i < rows.size(); ++i) {
        // Ids start at 1 and the result is ordered by them, so index 0 holds id 1.
        const long long id = static_cast<long long>(i) + 1;
        ASSERT_EQ(rows[i][0].text(), QString::number(id));
        const QString want = id == 1500   ? middle
                             : id == 2200 ? late
                                          : QStringLiteral("v%1").arg(id);
        ASSERT_TRUE(rows[i][1].text() == want) << id;
    }
    Drop(t);
}

// Keys that every DBMS's default collation puts out of the merge's order.
QStringList OrderKeys(bool latin1Only)
{
    // As texts, "10" comes before "9". By character code capitals come before "_x" and small
    // letters after it, and é follows f, while a language's collation puts it next to e. "a" and
    // "a " are equal to a collation that pads with spaces, and "a" followed by a tab sorts before
    // "a" followed by a space.
    QStringList keys{
        "10", "9",  "A", "B", "Z", "_x", "a", "a b", "ab", "b", "e", "f", QString::fromUtf8("é"),
        "a ", "a\t"};
    // This pair separates two binary orders. By code point U+E000 comes before the emoji U+1F600;
    // by UTF-16 units the emoji comes first, as its first unit is D83D. Latin-1 has neither
    // character.
    if (!latin1Only)
        keys << QString::fromUtf8("\xF0\x9F\x98\x80") << QString(QChar(0xE000));
    return keys;
}

// Makes a quoted SQL literal by doubling single quotes, so it's becomes 'it''s'. A backslash is
// passed on as it is, and MariaDB reads one as an escape by default; the keys used here have none.
QString SqlText(const QString& text)
{
    QString s = text;
    s.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

// Reads a table of awkward keys with the SELECT that KQBuildTableSelect generates and with the
// order guard on. If the generated ORDER BY and the program's key comparison disagreed on two
// neighbours, the guard would throw; the loop at the end repeats the comparison without it.
TEST_P(RowsDb, GeneratedOrderPassesTheGuard)
{
    // One table to test: its name, the character set clause of the key column, and whether the
    // keys are limited to what Latin-1 can hold.
    struct Variant
    {
        QString table;
        QString charset;
        bool latin1Only;
    };
    std::vector<Variant> variants{{QStringLiteral("kq9_order"), QString(), false}};
    // MariaDB is tested on two column character sets, since the generated order has to hold for a
    // latin1 column too. That one leaves out the two keys it could not store.
    if (dbms == "MariaDB") {
        variants[0].charset = QStringLiteral(" CHARACTER SET utf8mb4");
        variants.push_back(
            {QStringLiteral("kq9_order_l1"), QStringLiteral(" CHARACTER SET latin1"), true});
    }
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.table.toStdString());
        Drop(v.table);
        Exec(
            QStringLiteral("CREATE TABLE %1 (k VARCHAR(20)%2, n INTEGER)").arg(v.table, v.charset));
        // The NULL key has to come first, as checked below. PostgreSQL sorts NULLs last in an
        // ascending order by default, so this does not come about by itself.
        Exec(QStringLiteral("INSERT INTO %1 VALUES (NULL, 0)").arg(v.table));
        int n = 1;
        for (const QString& k : OrderKeys(v.latin1Only))
            Exec(
                QStringLiteral("INSERT INTO %1 VALUES (%2, %3)").arg(v.table, SqlText(k)).arg(n++));

        // Filled by hand instead of being loaded from the database, so it must match the CREATE
        // TABLE above: k first, then n.
        KQTableInfo table;
        table.m_connection = &conn;
        table.m_kind = 7;
        table.m_name = v.table;
        table.AddField(KQTableField{QStringLiteral("k"), 1, 0, 1});
        table.AddField(KQTableField{QStringLiteral("n"), 1, 1, 2});
        KQOrderByList keys;
        keys.Add(QStringLiteral("k"), 0);
        KQMergeOrder order;
        // One entry for the one key in keys. It gives the SQL type of the column, which the name
        // alone does not tell.
        order.keys = {KQOrderKeyColumn{SQL_VARCHAR, true, {}}};
        const QString sql = KQBuildTableSelect(&table, &keys, nullptr, nullptr, &order);

        KQRecordset rs(&conn);
        // Set before ReadAll opens the recordset. The 0 is the place of k in the result, and the
        // word names the side in the guard's message.
        rs.SetOrderGuard({0}, QStringLiteral("left"));
        std::vector<std::vector<KQValue>> rows;
        ASSERT_NO_THROW(rows = ReadAll(sql, &rs)) << sql.toStdString();
        // The guard sees order, not completeness, so the count is checked as well: the keys plus
        // the NULL row.
        ASSERT_EQ(rows.size(), static_cast<size_t>(OrderKeys(v.latin1Only).size() + 1))
            << sql.toStdString();
        EXPECT_TRUE(rows.front()[0].isNull());
        // Neighbours may be equal, so anything up to 0 passes. Starting at 1 compares each row
        // with the one before it.
        for (size_t i = 1; i < rows.size(); ++i)
            EXPECT_LE(KQCompareKeyItems(KQMakeKeyItem(rows[i - 1][0], KQValueClass::Text),
                                        KQMakeKeyItem(rows[i][0], KQValueClass::Text)),
                      0)
                << i;
        Drop(v.table);
    }
}

// Shows that the guard does fail: the rows come as 3, 2, 1, the first has nothing to be compared
// with, and the step to 2 must throw.
TEST_P(RowsDb, GuardFailsADescendingRead)
{
    const QString t = QStringLiteral("kq9_desc");
    Drop(t);
    Exec(QStringLiteral("CREATE TABLE %1 (k INTEGER)").arg(t));
    Exec(QStringLiteral("INSERT INTO %1 VALUES (1)").arg(t));
    Exec(QStringLiteral("INSERT INTO %1 VALUES (2)").arg(t));
    Exec(QStringLiteral("INSERT INTO %1 VALUES (3)").arg(t));
    KQRecordset rs(&conn);
    UsePath(rs);
    rs.SetOrderGuard({0}, QStringLiteral("right"));
    ASSERT_EQ(KQOpenRecordset(&rs, QStringLiteral("SELECT k FROM %1 ORDER BY k DESC").arg(t),
                              conn.m_dbType, nullptr, nullptr),
              1);
    // The first row is current right after the open, without a MoveNext.
    EXPECT_EQ(rs.GetValue(0).text(), QStringLiteral("3"));
    try {
        rs.MoveNext();
        FAIL() << "the second row passed the guard";
    } catch (const odbc::DbError& e) {
        // Rows are counted from 1 in the message, and the side is the word given to SetOrderGuard.
        EXPECT_EQ(
            e.message(),
            QStringLiteral("The rows of the right side came back out of key order at row 2."));
    }
    // After the failure there is no current row left, yet the read does not count as stopped by
    // the user. A caller that looked at IsEOF alone would take it for a complete read; the
    // exception is what tells them apart.
    EXPECT_TRUE(rs.IsEOF());
    EXPECT_FALSE(rs.IsStopped());
    rs.Close();
    Drop(t);
}

// A count taken earlier must not limit a later read: one row is counted, ten more are inserted,
// and the read has to give eleven.
TEST_P(RowsDb, RowsAddedAfterACountAreRead)
{
    const QString t = QStringLiteral("kq9_count");
    Drop(t);
    Exec(QStringLiteral("CREATE TABLE %1 (k INTEGER)").arg(t));
    Exec(QStringLiteral("INSERT INTO %1 VALUES (0)").arg(t));
    const auto counted = ReadAll(QStringLiteral("SELECT COUNT(*) FROM %1").arg(t));
    ASSERT_EQ(counted.size(), 1u);
    EXPECT_EQ(counted[0][0].text(), QStringLiteral("1"));
    for (int i = 1; i <= 10; ++i)
        Exec(QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(t).arg(i));
    EXPECT_EQ(ReadAll(QStringLiteral("SELECT k FROM %1").arg(t)).size(), 11u);
    Drop(t);
}

// An open that fails reports in one of two ways. With a place for the error the text is returned
// and no box appears; without one the same text is shown in a single box.
TEST_P(RowsDb, OpenFailureTexts)
{
    KQRecordset rs(&conn);
    QString error;
    EXPECT_EQ(KQOpenRecordset(&rs, QStringLiteral("SELECT * FROM kq9_no_such_table"), conn.m_dbType,
                              nullptr, &error),
              0);
    // The beginning of the text comes from the driver and differs, so the end is what is compared:
    // the program adds the statement that failed.
    EXPECT_TRUE(error.endsWith(QStringLiteral(". Last command:'SELECT * FROM kq9_no_such_table'")))
        << error.toStdString();
    // Must hold before the next call, because the count of exactly one box below relies on an
    // empty list.
    EXPECT_TRUE(boxes.texts.isEmpty());
    EXPECT_EQ(KQOpenRecordset(&rs, QStringLiteral("SELECT * FROM kq9_no_such_table"), conn.m_dbType,
                              nullptr, nullptr),
              0);
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_EQ(boxes.texts[0], error);
    // An empty statement and a missing recordset are refused with 0 rather than with an exception
    // or a crash.
    EXPECT_EQ(KQOpenRecordset(&rs, QString(), conn.m_dbType, nullptr, &error), 0);
    EXPECT_EQ(KQOpenRecordset(nullptr, QStringLiteral("SELECT 1"), conn.m_dbType, nullptr, &error),
              0);
}

// Five rows are there and one has been read when the stop comes, so the end reached can only be
// that of the stop.
TEST_P(RowsDb, StopEndsTheReadAsStopped)
{
    const QString t = QStringLiteral("kq9_stop");
    MakeNumbers(t, 5);
    KQRecordset rs(&conn);
    UsePath(rs);
    ASSERT_EQ(KQOpenRecordset(&rs, QStringLiteral("SELECT k FROM %1").arg(t), conn.m_dbType,
                              nullptr, nullptr),
              1);
    EXPECT_FALSE(rs.IsEOF());
    ExpectStoppedAtTheNextStep(rs);
    rs.Close();
    Drop(t);
}

// A read a page of rows at a time (MariaDB: the rows copied once, numbered in the statement's
// order, then read in ranges of the number): every row once and in order whatever the page size
// (pages that end with the data, one page larger than the data); the key order guard runs
// across pages; an empty result is one empty page.
TEST_P(RowsDb, PagesOfRowsReadEveryRowOnce)
{
    if (dbms != "MariaDB")
        GTEST_SKIP() << "reads in pages are MariaDB's";
    const QString t = QStringLiteral("kq39_pages");
    Drop(t);
    Exec(QStringLiteral("CREATE TABLE %1 (k INTEGER NOT NULL, v VARCHAR(10))").arg(t));
    // Inserted from 10 down to 1, so that rows coming back in the order they were stored would not
    // pass for ordered ones. %2 fills both the key and the text.
    for (int i = 10; i >= 1; --i)
        Exec(QStringLiteral("INSERT INTO %1 VALUES (%2, 'v%2')").arg(t).arg(i));
    const QString sql = QStringLiteral("SELECT k, v FROM %1 ORDER BY k").arg(t);
    // Read without a page size; this is what the reads in pages are compared with.
    const auto whole = ReadAll(sql);
    ASSERT_EQ(whole.size(), 10u);
    struct Case
    {
        std::size_t pageRows;
        long long pages;
    };
    // The pages are 10 divided by the page size, rounded up: size 3 gives 3 + 3 + 3 + 1 rows in 4
    // pages. Where the size divides 10 no empty page may follow, so 5 rows a page would give 2 and
    // not 3.
    const Case cases[] = {{1, 10}, {2, 5}, {3, 4}, {7, 2}, {10, 1}, {11, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pageRows);
        KQRecordset rs(&conn);
        rs.SetPageRows(c.pageRows);
        rs.SetOrderGuard({0}, QStringLiteral("left"));
        std::vector<std::vector<KQValue>> rows;
        ASSERT_NO_THROW(rows = ReadAll(sql, &rs));
        ASSERT_EQ(rows.size(), whole.size());
        for (size_t r = 0; r < rows.size(); ++r)
            for (size_t i = 0; i < 2; ++i)
                EXPECT_EQ(rows[r][i].text(), whole[r][i].text()) << r;
        EXPECT_EQ(rs.GetPagesRead(), c.pages);
        EXPECT_EQ(rs.GetRowsRead(), 10);
    }
    // Rows out of key order on the second page fail the guard there.
    KQRecordset rs(&conn);
    // This recordset is opened directly and not through ReadAll, so the text path has to be set
    // here.
    UsePath(rs);
    rs.SetPageRows(3);
    rs.SetOrderGuard({0}, QStringLiteral("left"));
    // The CASE gives key 2 the sort value 5, where it ties with key 5 and comes first by k. The
    // result is 1, 3, 4, 2, 5, 6 and so on, and with three rows a page the misplaced 2 opens the
    // second page.
    ASSERT_EQ(KQOpenRecordset(&rs,
                              QStringLiteral("SELECT k FROM %1 ORDER BY CASE WHEN k = 2 THEN 5 "
                                             "ELSE k END, k")
                                  .arg(t),
                              conn.m_dbType, nullptr, nullptr),
              1);
    try {
        // The guard must remember the last key of a page: within the second page alone 2, 5, 6 is
        // in order, and just the step from 4 to 2 shows the fault.
        while (!rs.IsEOF())
            rs.MoveNext();
        FAIL() << "every row passed the guard";
    } catch (const odbc::DbError&) {
        // 1, 3, 4 | 2: the first row of the second page.
        EXPECT_EQ(rs.GetRowsRead(), 4);
        EXPECT_EQ(rs.GetPagesRead(), 2);
    }
    rs.Close();
    // Nothing to read: one empty page.
    KQRecordset empty(&conn);
    empty.SetPageRows(4);
    EXPECT_TRUE(ReadAll(QStringLiteral("SELECT k FROM %1 WHERE k < 0").arg(t), &empty).empty());
    EXPECT_EQ(empty.GetPagesRead(), 1);
    Drop(t);
}

// A Stop while a page is read ends the read as stopped without opening the next page.
TEST_P(RowsDb, StopEndsAReadInPagesBeforeTheNextPage)
{
    if (dbms != "MariaDB")
        GTEST_SKIP() << "reads in pages are MariaDB's";
    const QString t = QStringLiteral("kq39_pstop");
    MakeNumbers(t, 5);
    KQRecordset rs(&conn);
    UsePath(rs);
    // With two rows a page the open gives 0 and the MoveNext gives 1, the last row of the first
    // page. The step after the stop would therefore have to fetch the second page, and the page
    // count of 1 shows that it did not.
    rs.SetPageRows(2);
    ASSERT_EQ(KQOpenRecordset(&rs, QStringLiteral("SELECT k FROM %1 ORDER BY k").arg(t),
                              conn.m_dbType, nullptr, nullptr),
              1);
    rs.MoveNext();
    ExpectStoppedAtTheNextStep(rs);
    EXPECT_EQ(rs.GetPagesRead(), 1);
    rs.Close();
    Drop(t);
}

// A MariaDB statement of 1,000 rows read in pages of ten rows, in the orders the grid, the
// backup and the migration read: the server reads a few rows for each row read (pages that
// start at an offset would re-read, and sort again, the rows of every page before: about 50
// rows for each row here, growing with the table).
TEST_P(RowsDb, ReadsInPagesCostTheServerAFewRowsForEachRow)
{
    if (dbms != "MariaDB")
        GTEST_SKIP() << "reads in pages are MariaDB's";
    const QString t = QStringLiteral("kq79_rspages");
    Drop(t);
    Exec(QStringLiteral("CREATE TABLE %1 (k INTEGER NOT NULL, v VARCHAR(20))").arg(t));
    // QString::arg leaves the doubled percent sign alone, and the replace then makes it the modulo
    // operator. seq_1_to_1000 is a table of MariaDB's Sequence engine. The 37 remainders repeat 27
    // or 28 times each, so ties of k run across pages of ten rows.
    Exec(QStringLiteral("INSERT INTO %1 SELECT seq %% 37, CONCAT('v', seq) FROM seq_1_to_1000")
             .arg(t)
             .replace(QStringLiteral("%%"), QStringLiteral("%")));
    struct Case
    {
        const char* name;
        const char* order;
    };
    // The ties of the first case leave the order of equal rows open, which is where a row could be
    // repeated or lost between two pages. The last case has no ORDER BY at all.
    const Case cases[] = {{"ordered by a column that ties", " ORDER BY k"},
                          {"ordered by a text", " ORDER BY v"},
                          {"in the server's own order", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken on the fixture's connection, the one the recordset reads through, as the counters
        // are those of a session.
        const std::int64_t before = ServerRowsRead();
        KQRecordset rs(&conn);
        UsePath(rs);
        rs.SetPageRows(10);
        const auto rows =
            ReadAll(QStringLiteral("SELECT k, v FROM %1").arg(t) + QLatin1String(c.order), &rs);
        EXPECT_EQ(rows.size(), 1000u);
        // 1,000 rows at ten a page.
        EXPECT_EQ(rs.GetPagesRead(), 100);
        const std::int64_t read = ServerRowsRead() - before;
        // Allows fewer than ten rows read on the server per row returned, that is, fewer than
        // 10,000 in all.
        EXPECT_LT(static_cast<double>(read) / 1000, 10.0) << read << " rows read";
    }
    Drop(t);
}

// A MariaDB statement of an id and 20 TEXT columns read in pages sized by the rows' measured
// bytes, the first page of one row (what the declared sizes allow): short values make the pages
// grow to thousands of rows (not a round trip a row), long ones keep them at a few rows; every
// row comes once, in order.
TEST_P(RowsDb, PagesSizedByMeasuredBytesFollowTheRowsSize)
{
    if (dbms != "MariaDB")
        GTEST_SKIP() << "reads in pages are MariaDB's";
    const QString t = QStringLiteral("kq117_rsbytes");
    // One size of row with the range its page count must fall in. It is a range because the page
    // sizes come from measured bytes and not from a fixed number of rows.
    struct Case
    {
        const char* name;
        int rows;
        int valueBytes; // each of the 20 texts
        long long fewestPages;
        long long mostPages;
    };
    // The first table holds 3,000 x 20 x 8 = 480,000 bytes of text in all, while one row of the
    // second holds 20 x 20,000 = 400,000. So the first fits a few pages, and the second must have
    // at least six, which is ten rows a page on average, and at most one page per row.
    const Case cases[] = {
        {"short values", 3000, 8, 2, 5},
        {"values of 20 KB", 60, 20000, 6, 60},
    };
    QStringList columns{QStringLiteral("id INTEGER NOT NULL PRIMARY KEY")};
    QStringList values{QStringLiteral("seq")};
    for (int i = 1; i <= 20; ++i) {
        columns << QStringLiteral("t%1 TEXT").arg(i);
        // Each text starts with its row and column and is padded with x: row 12, column 3 at 8
        // bytes gives "12-3-xxx". RPAD also cuts, so 8 is the least that works here: "3000-20-"
        // fills it exactly.
        values << QStringLiteral("RPAD(CONCAT(seq, '-%1-'), @kq_bytes, 'x')").arg(i);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drop(t);
        Exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(t, columns.join(QStringLiteral(", "))));
        // A session variable, so it has to be set on the connection that runs the INSERT after it.
        Exec(QStringLiteral("SET @kq_bytes = %1").arg(c.valueBytes));
        Exec(QStringLiteral("INSERT INTO %1 SELECT %2 FROM seq_1_to_%3")
                 .arg(t, values.join(QStringLiteral(", ")))
                 .arg(c.rows));
        const QString sql = QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(t);
        KQRecordset rs(&conn);
        UsePath(rs);
        // Starts with a page of one row; the second argument lets the later pages follow the
        // measured size of the rows. Without it a page would stay at one row and the short values
        // would take 3,000 pages.
        rs.SetPageRows(1, true);
        const auto rows = ReadAll(sql, &rs);
        ASSERT_EQ(rows.size(), static_cast<size_t>(c.rows));
        for (size_t r = 0; r < rows.size(); ++r) {
            ASSERT_EQ(rows[r][0].text(), QString::number(r + 1));
            // The id is column 0, so column 20 is the last of the texts. Its prefix shows that row
            // and column were not mixed up, and the length below that nothing was cut.
            ASSERT_TRUE(rows[r][20].text().startsWith(QStringLiteral("%1-20-").arg(r + 1)));
            ASSERT_EQ(rows[r][20].text().size(), c.valueBytes);
        }
        EXPECT_GE(rs.GetPagesRead(), c.fewestPages);
        EXPECT_LE(rs.GetPagesRead(), c.mostPages);
    }
    Drop(t);
}

// A MariaDB statement read in pages on a session whose autocommit is off and that is in no
// transaction (the data grid's own connection after a post-connect command): the copy its pages
// come from leaves the session in no transaction, so the user's next changes begin one of their
// own, at the session's isolation level; a session inside a transaction is read whole.
TEST_P(RowsDb, ReadsInPagesLeaveTheSessionsTransactionsAsTheyWere)
{
    if (dbms != "MariaDB")
        GTEST_SKIP() << "reads in pages are MariaDB's";
    const QString t = QStringLiteral("kq79_rsauto");
    // 25 rows at ten a page make three pages of 10, 10 and 5 rows.
    MakeNumbers(t, 25);
    // Asks the server itself, on the same session. The question mark stands for no answer and
    // matches neither expected value.
    const auto inTransaction = [this] {
        odbc::Cursor cursor(*conn.Database(), QStringLiteral("SELECT @@SESSION.in_transaction"));
        return cursor.next() ? cursor.text(0).value_or(QString()) : QStringLiteral("?");
    };
    struct Case
    {
        const char* name;
        const char* before; // run on the session first
        const char* inside; // @@in_transaction after the read
        long long pages;
    };
    // The page count tells which way was taken: 3 means the read went through the copy, 1 that the
    // statement was read whole because a transaction was already open.
    const Case cases[] = {
        {"autocommit off, no transaction", "SET autocommit = 0", "0", 3},
        {"inside a transaction", "START TRANSACTION", "1", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Exec(QString::fromLatin1(c.before));
        KQRecordset rs(&conn);
        UsePath(rs);
        rs.SetPageRows(10);
        EXPECT_EQ(ReadAll(QStringLiteral("SELECT k FROM %1 ORDER BY k").arg(t), &rs).size(), 25u);
        EXPECT_EQ(rs.GetPagesRead(), c.pages);
        // Closed first, so that the question below finds the session as the finished read leaves
        // it.
        rs.Close();
        EXPECT_EQ(inTransaction(), QLatin1String(c.inside));
        // Both cases share one connection: the rollback ends the open transaction, and autocommit
        // goes back on so that the next case starts from the same state.
        Exec(QStringLiteral("ROLLBACK"));
        Exec(QStringLiteral("SET autocommit = 1"));
    }
    Drop(t);
}

// Inserts a row in an open transaction, reads it back, closes the recordset and rolls back. Had
// the open, the read or the close committed, the row would still be there at the end.
TEST_P(RowsDb, ReadingLeavesTheProgramsTransactionOpen)
{
    const QString t = QStringLiteral("kq9_tx");
    Drop(t);
    Exec(QStringLiteral("CREATE TABLE %1 (k INTEGER, name VARCHAR(10))").arg(t));
    // Set before BeginTrans, so that the connection works with database transactions. The table is
    // created before that, since MariaDB commits implicitly on a CREATE TABLE.
    conn.m_useDbTransaction = 1;
    ASSERT_EQ(conn.BeginTrans(), 1);
    Exec(QStringLiteral("INSERT INTO %1 VALUES (1, 'a')").arg(t));
    KQRecordset rs(&conn);
    UsePath(rs);
    ASSERT_EQ(KQOpenRecordset(&rs, QStringLiteral("SELECT k, name FROM %1").arg(t), conn.m_dbType,
                              nullptr, nullptr),
              1);
    EXPECT_EQ(rs.GetValue(0).text(), QStringLiteral("1"));

    // The list header of the cursor and its field names.
    KQItemListModel list;
    // A column left from an earlier use of the list; it has to be gone after the call below.
    list.InsertColumn(0, QStringLiteral("old"));
    const QStringList ids{QStringLiteral("k")};
    // The result 2 matches the statement's two fields, while the list ends up with one column: k
    // is named in ids and is left out of the header.
    EXPECT_EQ(KQGetRecordsetColumns(&rs, &list, &ids), 2);
    ASSERT_EQ(list.GetColumnCount(), 1);
    EXPECT_EQ(KQGetListColumnName(&list, 0).toLower(), QStringLiteral("name"));
    KQWStringList names, idNames;
    // Splits the fields into two lists: the names without the id fields, and the id fields
    // themselves.
    EXPECT_EQ(KQGetRecordsetFieldNamesW(&rs, &ids, &names, &idNames), 1);
    EXPECT_EQ(names.GetAt(0).toLower(), QStringLiteral("name"));
    EXPECT_EQ(idNames.GetAt(0), QStringLiteral("k"));
    rs.Close();

    ASSERT_EQ(conn.RollbackTrans(), 1);
    EXPECT_TRUE(ReadAll(QStringLiteral("SELECT k FROM %1").arg(t)).empty());
    Drop(t);
}

// A statement without result columns runs through Open: no row, its changed-row count, and the
// result-column count tells it from a query whatever its first word.
TEST_P(RowsDb, StatementsWithoutResultColumnsGiveTheirRowCount)
{
    const QString t = QStringLiteral("kq60_rs");
    Drop(t);
    Exec(QStringLiteral("CREATE TABLE %1 (k INTEGER, name VARCHAR(10))").arg(t));
    Exec(QStringLiteral("INSERT INTO %1 VALUES (1, 'a')").arg(t));
    Exec(QStringLiteral("INSERT INTO %1 VALUES (2, 'b')").arg(t));
    struct Case
    {
        QString sql;
        int columns;
        long long affected;
    };
    // The cases run in this order on one table and build on each other: both rows are updated,
    // then none, row 2 is deleted and row 3 added. The final query therefore starts at 1, and two
    // rows are left at the end. A query reports -1 as its changed-row count.
    const Case cases[] = {
        {QStringLiteral("UPDATE %1 SET name = 'c'").arg(t), 0, 2},
        // No row matches: the SQLite and PostgreSQL drivers answer SQL_NO_DATA.
        {QStringLiteral("UPDATE %1 SET name = 'd' WHERE k = 99").arg(t), 0, 0},
        {QStringLiteral("DELETE FROM %1 WHERE k = 2").arg(t), 0, 1},
        {QStringLiteral("INSERT INTO %1 VALUES (3, 'e')").arg(t), 0, 1},
        {QStringLiteral("WITH w AS (SELECT k FROM %1) SELECT k FROM w ORDER BY k").arg(t), 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql.toStdString());
        KQRecordset rs(&conn);
        UsePath(rs);
        ASSERT_NO_THROW(rs.Open(c.sql));
        EXPECT_EQ(rs.GetODBCFieldCount(), c.columns);
        EXPECT_EQ(rs.GetAffectedRowCount(), c.affected);
        // A statement without columns is at its end right after the open, so a reading loop does
        // nothing and must not ask for a value.
        EXPECT_EQ(rs.IsEOF(), c.columns == 0);
        if (c.columns > 0) {
            EXPECT_EQ(rs.GetValue(0).text(), QStringLiteral("1"));
        }
        rs.Close();
        EXPECT_FALSE(rs.QueryEnded());
    }
    EXPECT_EQ(ReadAll(QStringLiteral("SELECT k FROM %1 ORDER BY k").arg(t)).size(), 2u);
    Drop(t);
}

// One recordset opened on statement after statement (as a merge reads its pages) keeps its
// cursor, and each statement reads as a recordset of its own reads it: markers that come and
// go, rows whose texts are shorter than the ones before or NULL where they held a value, and
// another shape of row.
TEST_P(RowsDb, ARecordsetOpenedAgainReadsEachStatementAsItsOwn)
{
    const QString t = QStringLiteral("kq39_again");
    Drop(t);
    Exec(QStringLiteral("CREATE TABLE %1 (k INTEGER NOT NULL, v VARCHAR(40))").arg(t));
    // The texts get shorter as k grows: 40 letters for 1, 20 for 2, 10 for 4 and 8 for 5, with
    // NULL for 3 and 6. Remains of an earlier, longer value in the reused cells would show up
    // behind a shorter one.
    for (int i = 1; i <= 6; ++i)
        Exec(QStringLiteral("INSERT INTO %1 VALUES (%2, %3)")
                 .arg(t)
                 .arg(i)
                 .arg(i % 3 == 0 ? QStringLiteral("NULL")
                                 : QStringLiteral("'%1'").arg(QString(40 / i, QChar(u'a' + i)))));
    KQValue two, four;
    two.SetText(QStringLiteral("2"));
    four.SetText(QStringLiteral("4"));
    // The bound value points to the KQValue and does not hold it, so two and four have to live as
    // long as the cases do. The values are texts, to be bound as integers.
    const auto bound = [](const KQValue* v) {
        KQBoundValue b;
        b.value = v;
        b.asInteger = true;
        return b;
    };
    struct Case
    {
        const char* what;
        QString sql;
        std::vector<KQBoundValue> parameters;
        std::size_t rows;
    };
    // The markers go from two to one to none and back, so bindings left from the statement before
    // would be noticed. With six rows the bounds give 3 and 4, then 6 and 5; the last case asks
    // for k > 4 and k < 2 and finds nothing.
    const Case cases[] = {
        {"two markers",
         QStringLiteral("SELECT k, v FROM %1 WHERE k > ? AND k <= ? ORDER BY k").arg(t),
         {bound(&two), bound(&four)},
         2},
        {"one marker",
         QStringLiteral("SELECT k, v FROM %1 WHERE k > ? ORDER BY k DESC").arg(t),
         {bound(&four)},
         2},
        {"no marker", QStringLiteral("SELECT k, v FROM %1 ORDER BY k").arg(t), {}, 6},
        {"shorter texts",
         QStringLiteral("SELECT k, SUBSTR(v, 1, 2) FROM %1 ORDER BY k DESC").arg(t),
         {},
         6},
        {"another shape",
         QStringLiteral("SELECT v, k * 2, k FROM %1 WHERE k >= ? ORDER BY k").arg(t),
         {bound(&four)},
         3},
        {"nothing",
         QStringLiteral("SELECT k, v FROM %1 WHERE k > ? AND k < ?").arg(t),
         {bound(&four), bound(&two)},
         0},
    };
    // Lives across the cases, unlike own in the loop, which is new for each statement and gives
    // the rows to expect.
    KQRecordset again(&conn);
    UsePath(again);
    const odbc::Cursor* first = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KQRecordset own(&conn);
        UsePath(own);
        std::vector<std::vector<QString>> expected, read;
        // Each recordset is read to its end before the other is opened, since both use the same
        // connection.
        for (KQRecordset* rs : {&own, &again}) {
            ASSERT_NO_THROW(rs->Open(c.sql, c.parameters));
            auto& rows = rs == &own ? expected : read;
            while (!rs->IsEOF()) {
                std::vector<QString> row;
                for (int i = 0; i < rs->GetODBCFieldCount(); ++i) {
                    const KQValue v = rs->GetValue(i);
                    // The marker keeps a NULL apart from an empty text, which would otherwise
                    // compare as equal.
                    row.push_back(v.isNull() ? QStringLiteral("<null>") : v.displayText());
                }
                rows.push_back(row);
                rs->MoveNext();
            }
        }
        own.Close();
        EXPECT_EQ(expected.size(), c.rows);
        EXPECT_EQ(read, expected);
        // Remembered after the first case; from the second on, the same address shows that the
        // cursor was kept. Since again still holds it, the address cannot have been given to a new
        // cursor.
        if (!first)
            first = again.GetCursor();
        EXPECT_EQ(again.GetCursor(), first) << "the cursor was made again";
    }
    // A statement that fails leaves the recordset to the next one.
    EXPECT_THROW(again.Open(QStringLiteral("SELECT nosuchcolumn FROM %1").arg(t)), odbc::DbError);
    ASSERT_NO_THROW(again.Open(QStringLiteral("SELECT k FROM %1 ORDER BY k").arg(t)));
    EXPECT_EQ(again.GetValue(0).text(), QStringLiteral("1"));
    again.Close();
    Drop(t);
}

// Runs the RowsDb tests for each entry of TextPaths(), with its label as part of the test name.
INSTANTIATE_TEST_SUITE_P(Drivers, RowsDb, testing::ValuesIn(TextPaths()),
                         KQ_PARAM_NAME(TextPath, label));

// Reads both sides in step as the data comparison does and counts the one-sided rows.
int OneSidedRows(KQRecordset& left, KQRecordset& right)
{
    int oneSided = 0;
    while (!left.IsEOF() || !right.IsEOF()) {
        // A side that has ended counts as the greater one, so the rows left on the other side are
        // counted one by one. This needs both sides in the order of KQCompareKeys: in any other
        // order equal keys would pass each other and be counted twice.
        const int c = left.IsEOF()    ? 1
                      : right.IsEOF() ? -1
                                      : KQCompareKeys(left.GetRowKey(), right.GetRowKey());
        if (c < 0) {
            ++oneSided;
            left.MoveNext();
        } else if (c > 0) {
            ++oneSided;
            right.MoveNext();
        } else {
            left.MoveNext();
            right.MoveNext();
        }
    }
    return oneSided;
}

// One side of a merge: its connection, its table and the SELECT the program would generate for it.
// Two of them may be on different DBMSs, as in the first RowsMerge test.
struct Side
{
    KQConnection conn;
    QString table;
    void Exec(const QString& sql) { kqtest::Exec(*conn.Database(), sql); }
    // The table description carries the side's own connection, so the same keys can give a
    // different statement on each DBMS. The table name must be set before the call.
    QString Select()
    {
        KQTableInfo info;
        info.m_connection = &conn;
        info.m_kind = 7;
        info.m_name = table;
        info.AddField(KQTableField{QStringLiteral("k"), 1, 0, 1});
        KQOrderByList keys;
        keys.Add(QStringLiteral("k"), 0);
        KQMergeOrder order;
        order.keys = {KQOrderKeyColumn{SQL_VARCHAR, true, {}}};
        return KQBuildTableSelect(&info, &keys, nullptr, nullptr, &order);
    }
};

// Loads the same keys into a PostgreSQL and a MariaDB table and merges them. The two servers
// collate texts differently, so no row is left without its partner only if both generated orders
// follow the program's own comparison.
TEST(RowsMerge, PostgreSqlAgainstMariaDbPairsEveryRow)
{
    ASSERT_TRUE(TestDatabasesConfigured());
    const TestDbms* pg = FindTestDbms("PostgreSQL");
    const TestDbms* my = FindTestDbms("MariaDB");
    if (!pg || !my)
        GTEST_SKIP() << "needs PostgreSQL and MariaDB";
    Side l, r;
    ASSERT_EQ(l.conn.Open(QString::fromStdString(pg->leftDsn)), 1);
    ASSERT_EQ(r.conn.Open(QString::fromStdString(my->rightDsn)), 1);
    l.table = r.table = QStringLiteral("kq9_merge");
    ExecQuiet(*l.conn.Database(), QStringLiteral("DROP TABLE kq9_merge"));
    ExecQuiet(*r.conn.Database(), QStringLiteral("DROP TABLE kq9_merge"));
    l.Exec(QStringLiteral("CREATE TABLE kq9_merge (k VARCHAR(20))"));
    r.Exec(QStringLiteral("CREATE TABLE kq9_merge (k VARCHAR(20) CHARACTER SET utf8mb4)"));
    for (Side* s : {&l, &r}) {
        s->Exec(QStringLiteral("INSERT INTO kq9_merge VALUES (NULL)"));
        // 17 keys and the NULL make 18 rows a side; the NULLs have to pair as well for the count
        // to be 0.
        for (const QString& k : OrderKeys(false))
            s->Exec(QStringLiteral("INSERT INTO kq9_merge VALUES (%1)").arg(SqlText(k)));
    }
    KQRecordset left(&l.conn), right(&r.conn);
    // The guards make a wrong order fail with the side's name instead of showing up as unexplained
    // one-sided rows.
    left.SetOrderGuard({0}, QStringLiteral("left"));
    right.SetOrderGuard({0}, QStringLiteral("right"));
    ASSERT_EQ(KQOpenRecordset(&left, l.Select(), l.conn.m_dbType, nullptr, nullptr), 1);
    ASSERT_EQ(KQOpenRecordset(&right, r.Select(), r.conn.m_dbType, nullptr, nullptr), 1);
    EXPECT_EQ(OneSidedRows(left, right), 0);
    left.Close();
    right.Close();
    ExecQuiet(*l.conn.Database(), QStringLiteral("DROP TABLE kq9_merge"));
    ExecQuiet(*r.conn.Database(), QStringLiteral("DROP TABLE kq9_merge"));
}

// Merges the text keys 10 and 9 with a lone 9, on both data sources of each DBMS. As texts 10
// comes first, so it is one-sided and the two 9s pair.
TEST(RowsMerge, TextKeysTenAndNineAgainstNine)
{
    ASSERT_TRUE(TestDatabasesConfigured());
    for (const TestDbms& d : TestDatabases()) {
        SCOPED_TRACE(d.name);
        Side l, r;
        ASSERT_EQ(l.conn.Open(QString::fromStdString(d.leftDsn)), 1);
        ASSERT_EQ(r.conn.Open(QString::fromStdString(d.rightDsn)), 1);
        l.table = r.table = QStringLiteral("kq9_ten");
        for (Side* s : {&l, &r}) {
            ExecQuiet(*s->conn.Database(), QStringLiteral("DROP TABLE kq9_ten"));
            s->Exec(QStringLiteral("CREATE TABLE kq9_ten (k VARCHAR(10))"));
            s->Exec(QStringLiteral("INSERT INTO kq9_ten VALUES ('9')"));
        }
        l.Exec(QStringLiteral("INSERT INTO kq9_ten VALUES ('10')"));
        KQRecordset left(&l.conn), right(&r.conn);
        left.SetOrderGuard({0}, QStringLiteral("left"));
        right.SetOrderGuard({0}, QStringLiteral("right"));
        ASSERT_EQ(KQOpenRecordset(&left, l.Select(), l.conn.m_dbType, nullptr, nullptr), 1);
        ASSERT_EQ(KQOpenRecordset(&right, r.Select(), r.conn.m_dbType, nullptr, nullptr), 1);
        // The count below would not reveal a numeric order: with 9 before 10 the 9s would pair and
        // 10 would be left over, again one row. This line pins the order down.
        EXPECT_EQ(left.GetValue(0).text(), QStringLiteral("10"));
        EXPECT_EQ(OneSidedRows(left, right), 1);
        left.Close();
        right.Close();
        for (Side* s : {&l, &r})
            ExecQuiet(*s->conn.Database(), QStringLiteral("DROP TABLE kq9_ten"));
    }
}

// The program asks MariaDB Connector/ODBC for utf8mb4 and reads its texts as UTF-8; a data
// source that names another character set keeps them read as UTF-16, with the same values.
TEST(RowsCharset, MariaDbDataSourceOfAnotherCharacterSetReadsWide)
{
    ASSERT_TRUE(TestDatabasesConfigured());
    const TestDbms* my = FindTestDbms("MariaDB");
    if (!my)
        GTEST_SKIP() << "needs MariaDB";
    PrivateDataSources sources;
    ASSERT_TRUE(sources.ok());
    // Takes over the left data source under a new name with one setting changed, so both
    // connections reach the same database and table.
    ASSERT_TRUE(sources.Add(QStringLiteral("KQ_MariaDB_Latin1"),
                            QString::fromStdString(my->leftDsn),
                            {QStringLiteral("CHARSET=latin1")}));
    KQConnection utf8, latin1;
    ASSERT_EQ(utf8.Open(QString::fromStdString(my->leftDsn)), 1);
    ASSERT_EQ(latin1.Open(QStringLiteral("KQ_MariaDB_Latin1")), 1);
    // Decided per connection from its character set, so two connections to one server can differ.
    EXPECT_TRUE(utf8.Database()->textIsUtf8());
    EXPECT_FALSE(latin1.Database()->textIsUtf8());
    ExecQuiet(*utf8.Database(), QStringLiteral("DROP TABLE kq18_charset"));
    kqtest::Exec(*utf8.Database(),
                 QStringLiteral("CREATE TABLE kq18_charset (t VARCHAR(20) CHARACTER SET utf8mb4)"));
    // These characters exist in Latin-1, or the second connection could not carry the text.
    const QString text = QString::fromUtf8("Z\xC3\xBCrich \xC3\xA9t\xC3\xA9");
    kqtest::Exec(*utf8.Database(),
                 QStringLiteral("INSERT INTO kq18_charset VALUES ('%1')").arg(text));
    for (KQConnection* c : {&utf8, &latin1}) {
        KQRecordset rs(c);
        ASSERT_EQ(KQOpenRecordset(&rs, QStringLiteral("SELECT t FROM kq18_charset"), c->m_dbType,
                                  nullptr, nullptr),
                  1);
        // The cursor follows its connection here, as no cursor options are set. The text must be
        // the same although one is read as UTF-8 and the other as UTF-16.
        EXPECT_EQ(rs.GetCursor()->column(0).narrowText, c == &utf8);
        EXPECT_EQ(rs.GetValue(0).text(), text);
    }
    ExecQuiet(*utf8.Database(), QStringLiteral("DROP TABLE kq18_charset"));
}

// A data source's post-connect commands may change the session's character sets after the
// driver connected with its own. Texts are still read and written whole: the sets the driver
// converts with are restored, and whether texts are read as UTF-8 follows the session as it is
// then. The stored bytes and the read text are checked through the server's HEX().
TEST(RowsCharset, PostConnectCommandsThatChangeTheCharacterSetsKeepTexts)
{
    ASSERT_TRUE(TestDatabasesConfigured());
    const TestDbms* my = FindTestDbms("MariaDB");
    if (!my)
        GTEST_SKIP() << "needs MariaDB";
    PrivateDataSources sources;
    ASSERT_TRUE(sources.ok());
    const QString left = QString::fromStdString(my->leftDsn);
    ASSERT_TRUE(sources.Add(QStringLiteral("KQ_MariaDB_L1"), left,
                            {QStringLiteral("CHARSET=latin1")}));
    struct Case
    {
        const char* dsn; // null: the test's own data source
        const char* command;
        bool utf8;
    };
    // The expected way of reading follows the data source and not the command: UTF-8 with the
    // test's own source whatever sets are changed, and UTF-16 with the latin1 source even after a
    // switch to utf8mb4.
    const Case cases[] = {
        {nullptr, "", true},
        {nullptr, "SET character_set_results = latin1", true},
        {nullptr, "SET CHARACTER SET latin1", true},
        {nullptr, "SET character_set_client = latin1", true},
        {nullptr, "SET character_set_results = NULL", true},
        {nullptr, "SET character_set_results = latin1, character_set_client = cp1250", true},
        {"KQ_MariaDB_L1", "", false},
        {"KQ_MariaDB_L1", "SET CHARACTER SET utf8mb4", false},
    };
    // Z u-umlaut r i c h, e-acute: all in Latin-1, so a data source of that set carries them too.
    const QString text = QString::fromUtf8("Z\xC3\xBCrich \xC3\xA9t\xC3\xA9");
    // The UTF-8 bytes of the text: 5A for Z, C3BC for the u-umlaut, C3A9 for each e-acute, 13
    // bytes for 10 characters. Bytes taken for Latin-1 and converted once more would store
    // C383C2BC for the u-umlaut.
    const QString hex = QStringLiteral("5AC3BC7269636820C3A974C3A9");
    // Opened before any command is configured, so the table is created on a session with its usual
    // character sets.
    KQConnection setup;
    ASSERT_EQ(setup.Open(left), 1);
    ExecQuiet(*setup.Database(), QStringLiteral("DROP TABLE kq37_names"));
    kqtest::Exec(*setup.Database(),
                 QStringLiteral("CREATE TABLE kq37_names (n INT, t VARCHAR(20) CHARACTER SET utf8mb4)"));
    int n = 0;
    for (const Case& c : cases) {
        const QString dsn = c.dsn ? QString::fromLatin1(c.dsn) : left;
        SCOPED_TRACE(dsn.toStdString() + ": " + c.command);
        SettingsPlace place;
        // Has to be stored before the open below, because the commands run while the connection is
        // being made.
        if (*c.command)
            KQSetConSettingString(dsn + QStringLiteral("_PostConnectCommand_"),
                                  QStringLiteral("Command1"), QString::fromLatin1(c.command));
        KQConnection conn;
        ASSERT_EQ(conn.Open(dsn), 1);
        EXPECT_EQ(conn.Database()->textIsUtf8(), c.utf8);
        // Each case writes the ids 2n and 2n + 1, so 2 and 3, then 4 and 5. The rows of earlier
        // cases stay in the table without being read again.
        ++n;
        // Written through the session as a literal and as a bound value.
        QString error;
        ASSERT_EQ(conn.ExecDirect(QStringLiteral("INSERT INTO kq37_names VALUES (%1, '%2')")
                                      .arg(2 * n)
                                      .arg(text),
                                  &error),
                  1)
            << error.toStdString();
        const KQValue number = KQValue::Text(QString::number(2 * n + 1));
        const KQValue value = KQValue::Text(text);
        // The entries point to number and value, which therefore have to outlive the ExecBound
        // call.
        std::vector<KQBoundValue> values(2);
        values[0].value = &number;
        values[0].sqlType = SQL_INTEGER;
        values[1].value = &value;
        std::int64_t affected = 0;
        ASSERT_EQ(conn.ExecBound(QStringLiteral("INSERT INTO kq37_names VALUES (?, ?)"), values,
                                 &affected, &error),
                  1)
            << error.toStdString();
        KQRecordset rs(&conn);
        // Reads the text, its stored bytes and a comparison made on the server. An error made in
        // writing and undone in reading would leave the text right, and the bytes would still give
        // it away; the third column checks a literal sent with the query.
        ASSERT_EQ(KQOpenRecordset(&rs,
                                  QStringLiteral("SELECT t, HEX(t), t = '%1' FROM kq37_names "
                                                 "WHERE n IN (%2, %3) ORDER BY n")
                                      .arg(text)
                                      .arg(2 * n)
                                      .arg(2 * n + 1),
                                  conn.m_dbType, nullptr, nullptr),
                  1);
        // The first row was written as a literal and the second as a bound value; both must come
        // back the same.
        for (int row = 0; row < 2; ++row) {
            ASSERT_FALSE(rs.IsEOF());
            EXPECT_EQ(rs.GetValue(0).text(), text) << row;
            EXPECT_EQ(rs.GetValue(1).text(), hex) << row;
            EXPECT_EQ(rs.GetValue(2).text(), QStringLiteral("1")) << row;
            rs.MoveNext();
        }
        EXPECT_TRUE(rs.IsEOF());
    }
    ExecQuiet(*setup.Database(), QStringLiteral("DROP TABLE kq37_names"));
}

// A connection that breaks in the middle of a read must end in an exception. Taken for the normal
// end of the data, it would make a comparison treat the rows not read as missing.
TEST(RowsBroken, TerminatedBackendFailsTheRead)
{
    ASSERT_TRUE(TestDatabasesConfigured());
    const TestDbms* pg = FindTestDbms("PostgreSQL");
    if (!pg)
        GTEST_SKIP() << "needs PostgreSQL";
    // Two sessions of the same login: one reads while the other ends it, which PostgreSQL permits
    // between sessions of one role.
    KQConnection reader, killer;
    ASSERT_EQ(reader.Open(QString::fromStdString(pg->leftDsn)), 1);
    ASSERT_EQ(killer.Open(QString::fromStdString(pg->leftDsn)), 1);
    QString pid;
    {
        // The block destroys this cursor before the long read begins on the same connection.
        odbc::Cursor c(*reader.Database(), QStringLiteral("SELECT pg_backend_pid()"));
        ASSERT_TRUE(c.next());
        pid = c.text(0).value_or(QString());
    }
    KQRecordset rs(&reader);
    // About 20 MB of text, so that the server is still far from done when its process is ended; a
    // small result could already have arrived in full, and the read would rightly succeed.
    ASSERT_EQ(KQOpenRecordset(
                  &rs,
                  QStringLiteral("SELECT g, repeat('x', 100) FROM generate_series(1, 200000) AS g"),
                  reader.m_dbType, nullptr, nullptr),
              1);
    rs.MoveNext();
    kqtest::Exec(*killer.Database(), QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid));
    bool failed = false;
    long long rows = 0;
    try {
        // Either way out ends the loop: the exception expected here, or an end of data, which
        // leaves failed unset and is reported with the number of rows read.
        while (!rs.IsEOF()) {
            rs.MoveNext();
            ++rows;
        }
    } catch (const odbc::DbError&) {
        failed = true;
    }
    EXPECT_TRUE(failed) << "read " << rows << " rows and ended as if complete";
    // The broken read must not look like one the user stopped.
    EXPECT_FALSE(rs.IsStopped());
}

} // namespace
