// The ODBC layer against the real drivers: whole values through the cursor, blocks against
// single rows, cancelling, catalog patterns and errors.

#include "dbtestutil.h"

#include "dbaccess/odbc/cursor.h"

#include <gtest/gtest.h>

#include <QFile>

#include <unistd.h>

#include <chrono>
#include <thread>

using namespace kqtest;

namespace {

class OdbcLayer : public testing::TestWithParam<TextPath>
{
protected:
    // Cursor options reading texts the parameter's way.
    odbc::CursorOptions Options() const
    {
        odbc::CursorOptions options;
        options.utf8Text = GetParam().utf8;
        return options;
    }

    void SetUp() override
    {
        ASSERT_TRUE(TestDatabasesConfigured());
        dialect = DialectFor(GetParam().name);
        ASSERT_NO_THROW(
            conn.connect(QStringLiteral("DSN=") + QString::fromStdString(GetParam().leftDsn)));
    }

    // All rows of a query as text, one line a row, NULL as "<null>".
    QStringList Dump(const QString& sql, odbc::CursorOptions options)
    {
        QStringList rows;
        odbc::Cursor cursor(conn, sql, options);
        while (cursor.next()) {
            QStringList cells;
            for (int i = 0; i < cursor.columnCount(); ++i) {
                const auto v = cursor.text(i);
                cells << (v ? *v : QStringLiteral("<null>"));
            }
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    }

    Dialect dialect;
    odbc::Connection conn;
};

TEST_P(OdbcLayer, LongValuesComeBackWhole)
{
    const QString table = QStringLiteral("kq6o_long");
    ExecQuiet(conn, QStringLiteral("DROP TABLE ") + table);
    Exec(conn, QStringLiteral("CREATE TABLE %1 (id INTEGER, t %2, n %3, b %4)")
                   .arg(table, dialect.textType, dialect.numericType, dialect.blobType));
    const QString text = LongText(70000);
    const QString number = QStringLiteral("1234567890123456789012345678901.12345678");
    const QByteArray bytes = LongBytes(100000);
    Exec(conn, QStringLiteral("INSERT INTO %1 VALUES (1, '%2', '%3', %4)")
                   .arg(table, text, number, dialect.hexLiteral(bytes)));
    Exec(conn, QStringLiteral("INSERT INTO %1 VALUES (2, NULL, NULL, NULL)").arg(table));

    for (SQLULEN arraySize : {SQLULEN(1000), SQLULEN(1)}) {
        SCOPED_TRACE(arraySize);
        odbc::CursorOptions options = Options();
        options.rowArraySize = arraySize;
        odbc::Cursor cursor(conn, QStringLiteral("SELECT t, n, b FROM %1 ORDER BY id").arg(table),
                            options);
        ASSERT_TRUE(cursor.next());
        EXPECT_EQ(cursor.text(0).value_or(QString()).size(), text.size());
        EXPECT_TRUE(cursor.text(0) == text);
        QString n = cursor.text(1).value_or(QString());
        EXPECT_TRUE(n.startsWith(number)) << n.toStdString();
        EXPECT_EQ(cursor.bytes(2).value_or(QByteArray()).size(), bytes.size());
        EXPECT_TRUE(cursor.bytes(2) == bytes);
        ASSERT_TRUE(cursor.next());
        EXPECT_TRUE(cursor.isNull(0));
        EXPECT_FALSE(cursor.text(1).has_value());
        EXPECT_FALSE(cursor.bytes(2).has_value());
        EXPECT_FALSE(cursor.next());
        EXPECT_TRUE(cursor.atEnd());
    }
    Exec(conn, QStringLiteral("DROP TABLE ") + table);
}

TEST_P(OdbcLayer, TextReadInPiecesHasNoSeam)
{
    const QString table = QStringLiteral("kq6o_seam");
    ExecQuiet(conn, QStringLiteral("DROP TABLE ") + table);
    Exec(conn, QStringLiteral("CREATE TABLE %1 (t %2)").arg(table, dialect.textType));
    // Non-BMP characters at odd positions put surrogate pairs across the 8000-unit seams.
    const QString text = LongText(20000);
    Exec(conn, QStringLiteral("INSERT INTO %1 VALUES ('%2')").arg(table, text));
    odbc::CursorOptions options = Options();
    options.pieceBytes = 16000;
    odbc::Cursor cursor(conn, QStringLiteral("SELECT t FROM ") + table, options);
    EXPECT_EQ(cursor.column(0).narrowText, GetParam().utf8);
    ASSERT_TRUE(cursor.next());
    const QString back = cursor.text(0).value_or(QString());
    EXPECT_FALSE(back.contains(QChar(0)));
    EXPECT_EQ(back.size(), text.size());
    EXPECT_TRUE(back == text);
    cursor.close();
    Exec(conn, QStringLiteral("DROP TABLE ") + table);
}

TEST_P(OdbcLayer, BlocksReadLikeSingleRows)
{
    const QString table = QStringLiteral("kq6o_types");
    ExecQuiet(conn, QStringLiteral("DROP TABLE ") + table);
    Exec(conn, QStringLiteral("CREATE TABLE %1 (id INTEGER, big BIGINT, name VARCHAR(20), "
                              "amount DECIMAL(12,2), ratio DOUBLE PRECISION, day DATE, "
                              "moment %2, note %3, data %4, short VARCHAR(5))")
                   .arg(table, dialect.timestampType, dialect.textType, dialect.blobType));
    for (int i = 1; i <= 23; ++i) {
        const bool nulls = i % 5 == 0;
        const QString note = i % 7 == 0 ? LongText(3000 + i) : QStringLiteral("note %1").arg(i);
        Exec(conn,
             QStringLiteral("INSERT INTO %1 VALUES (%2, %3, %4, %5, %6, %7, %8, %9, %10, %11)")
                 .arg(table, QString::number(i),
                      nulls ? QStringLiteral("NULL") : QString::number(9000000000000000000LL + i),
                      nulls ? QStringLiteral("NULL") : QStringLiteral("'name \u00e9 %1'").arg(i),
                      nulls ? QStringLiteral("NULL") : QStringLiteral("%1.25").arg(i * 1000),
                      nulls ? QStringLiteral("NULL") : QStringLiteral("%1.5").arg(i),
                      nulls ? QStringLiteral("NULL")
                            : QStringLiteral("'2024-01-%1'").arg(i, 2, 10, QLatin1Char('0')),
                      nulls
                          ? QStringLiteral("NULL")
                          : QStringLiteral("'2024-02-03 04:05:%1'").arg(i, 2, 10, QLatin1Char('0')),
                      QStringLiteral("'%1'").arg(note),
                      nulls ? QStringLiteral("NULL") : dialect.hexLiteral(LongBytes(i * 10)),
                      QStringLiteral("'abc'")));
    }
    const QString sql = QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(table);
    odbc::CursorOptions blocks = Options();
    blocks.rowArraySize = 7; // blocks end inside the rows
    odbc::CursorOptions single = Options();
    single.rowArraySize = 1;
    {
        // Blocks where the driver can read long values inside one: psqlODBC. sqliteodbc has no
        // SQL_GD_BLOCK, and MariaDB Connector/ODBC loses rows with it: their sets are filled row
        // by row.
        odbc::Cursor probe(conn, sql, blocks);
        EXPECT_EQ(probe.rowArraySize(), GetParam().name == "PostgreSQL" ? SQLULEN(7) : SQLULEN(1));
    }
    const QStringList a = Dump(sql, blocks);
    const QStringList b = Dump(sql, single);
    ASSERT_EQ(a.size(), 23);
    EXPECT_EQ(a, b);
    EXPECT_TRUE(a[6].contains(LongText(3007)));
    EXPECT_TRUE(a[0].startsWith(QStringLiteral("1|9000000000000000001|name \u00e9 1|1000.25|")))
        << a[0].left(80).toStdString();
    EXPECT_TRUE(a[4].contains(QStringLiteral("|<null>|<null>|<null>|")));
    Exec(conn, QStringLiteral("DROP TABLE ") + table);
}

// Sets filled ahead on the cursor's thread give the rows of sets filled in turn: a cell cut in
// the middle of the second set (read whole by the thread at its row), NULLs, and an error in
// the middle of the data after the same rows.
TEST_P(OdbcLayer, FetchedAheadReadsLikeInTurn)
{
    const QString table = QStringLiteral("kq11o_ahead");
    ExecQuiet(conn, QStringLiteral("DROP TABLE ") + table);
    Exec(conn, QStringLiteral("CREATE TABLE %1 (id INTEGER, t VARCHAR(40), x DOUBLE PRECISION)")
                   .arg(table));
    for (int first = 1; first <= 450; first += 50) {
        QStringList rows;
        for (int i = first; i < first + 50; ++i)
            rows << QStringLiteral("(%1, %2, %3)")
                        .arg(i)
                        .arg(i % 7 == 0 ? QStringLiteral("NULL")
                             : i == 150 ? QStringLiteral("'%1'").arg(QString(30, QLatin1Char('w')))
                                        : QStringLiteral("'v%1'").arg(i))
                        .arg(i % 5 == 0 ? QStringLiteral("NULL") : QStringLiteral("%1.25").arg(i));
        Exec(conn,
             QStringLiteral("INSERT INTO %1 VALUES %2").arg(table, rows.join(QLatin1Char(','))));
    }
    odbc::CursorOptions inTurn = Options();
    inTurn.rowArraySize = 100;
    inTurn.boundCap = 16; // row 150's text comes back cut
    odbc::CursorOptions ahead = inTurn;
    ahead.prefetch = true;
    const QString sql = QStringLiteral("SELECT id, t, x FROM %1 ORDER BY id").arg(table);
    const QStringList a = Dump(sql, ahead);
    ASSERT_EQ(a.size(), 450);
    EXPECT_EQ(a, Dump(sql, inTurn));
    EXPECT_EQ(a[149], QStringLiteral("150|%1|<null>").arg(QString(30, QLatin1Char('w'))));
    EXPECT_EQ(a[445], QStringLiteral("446|v446|446.25"));

    // Closing in the middle leaves the connection usable.
    {
        odbc::Cursor cursor(conn, sql, ahead);
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(cursor.next());
        cursor.close();
        EXPECT_EQ(Dump(QStringLiteral("SELECT COUNT(*) FROM ") + table, ahead),
                  QStringList{QStringLiteral("450")});
    }

    // The SQLite driver reports an overflow at its row; the others fail the whole fetch.
    if (GetParam().name == "SQLite") {
        const QString failing =
            QStringLiteral(
                "SELECT id, CASE WHEN id = 250 THEN abs(-9223372036854775807 - 1) ELSE t END "
                "FROM %1")
                .arg(table);
        for (const odbc::CursorOptions& options : {inTurn, ahead}) {
            odbc::Cursor cursor(conn, failing, options);
            int rows = 0;
            QString error;
            try {
                while (cursor.next())
                    ++rows;
            } catch (const odbc::DbError& e) {
                error = e.message();
            }
            EXPECT_EQ(rows, 249) << options.prefetch;
            EXPECT_TRUE(error.contains(QStringLiteral("overflow"), Qt::CaseInsensitive))
                << options.prefetch << " " << error.toStdString();
        }
    }
    Exec(conn, QStringLiteral("DROP TABLE ") + table);
}

// A value longer than its cell at a row the driver cannot read it at fails the read after the
// rows before it; it is never skipped and the query never runs again. Only SQLite stores a value
// longer than its column's declared size; a cursor told that sizes hold reads it in blocks.
TEST_P(OdbcLayer, AValueThatCannotBeReadWholeFailsTheRead)
{
    if (GetParam().name != "SQLite")
        GTEST_SKIP() << "only SQLite stores values longer than the declared size";
    const QString table = QStringLiteral("kq16o_cut");
    ExecQuiet(conn, QStringLiteral("DROP TABLE ") + table);
    Exec(conn, QStringLiteral("CREATE TABLE %1 (id INTEGER, t VARCHAR(10))").arg(table));
    Exec(conn,
         QStringLiteral("INSERT INTO %1 WITH RECURSIVE s(g) AS (SELECT 1 UNION ALL SELECT g + 1 "
                        "FROM s WHERE g < 250) SELECT g, 'v' || g FROM s")
             .arg(table));
    Exec(conn, QStringLiteral("UPDATE %1 SET t = '%2' WHERE id = 150").arg(table, LongText(600)));
    const QString sql = QStringLiteral("SELECT id, t FROM %1 ORDER BY id").arg(table);
    for (const bool prefetch : {false, true}) {
        SCOPED_TRACE(prefetch);
        odbc::CursorOptions options = Options();
        options.rowArraySize = 100;
        options.prefetch = prefetch;
        odbc::Cursor cursor(conn, sql, options);
        EXPECT_EQ(cursor.rowArraySize(), SQLULEN(100));
        int rows = 0;
        QString error;
        try {
            while (cursor.next())
                ++rows;
        } catch (const odbc::DbError& e) {
            error = e.message();
        }
        EXPECT_EQ(rows, 149);
        EXPECT_TRUE(error.contains(QStringLiteral("\"t\" in row 150"))) << error.toStdString();

        // Told that sizes do not hold, the cursor fills its sets row by row and reads it whole.
        options.sizesHold = false;
        EXPECT_EQ(Dump(sql, options).value(149), QStringLiteral("150|") + LongText(600));
    }
    Exec(conn, QStringLiteral("DROP TABLE ") + table);
}

// A cancel from another thread ends a query that would run for half a minute, on every driver
// by its own route (psqlODBC asks the server to cancel it, MariaDB gets KILL QUERY from a second
// connection, SQLite is interrupted inside the statement), within two seconds; fetched in turn,
// and ahead on the cursor's thread. The connection answers afterwards.
TEST_P(OdbcLayer, CancelEndsALongQuery)
{
    ASSERT_TRUE(conn.interruptsCalls());
    const QString sql = LongStatement(GetParam().name);
    for (const bool prefetch : {false, true}) {
        SCOPED_TRACE(prefetch);
        odbc::CursorOptions options = Options();
        options.prefetch = prefetch;
        odbc::Cursor cursor(conn, options);
        std::chrono::steady_clock::time_point cancelled;
        std::thread stopper([&cursor, &cancelled] {
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
            cancelled = std::chrono::steady_clock::now();
            EXPECT_TRUE(cursor.cancel());
        });
        QString error;
        try {
            cursor.open(sql);
            while (cursor.next()) {
            }
        } catch (const odbc::DbError& e) {
            error = e.sqlState();
        }
        stopper.join();
        EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::seconds(2));
        // MariaDB's SLEEP answers 1 when its query is killed; the others fail the call.
        if (GetParam().name != "MariaDB") {
            EXPECT_FALSE(error.isEmpty());
        }
        // A cancelled cursor runs nothing more.
        EXPECT_THROW(cursor.open(QStringLiteral("SELECT 1")), odbc::DbError);
        EXPECT_EQ(Dump(QStringLiteral("SELECT 2"), Options()), QStringList{QStringLiteral("2")});
    }
}

TEST_P(OdbcLayer, CatalogNamesAreNotPatterns)
{
    const QStringList tables = {QStringLiteral("kq6t_1"), QStringLiteral("kq6t11"),
                                QStringLiteral("kq6t%1"), QStringLiteral("kq6tx1")};
    for (const QString& t : tables) {
        ExecQuiet(conn, QStringLiteral("DROP TABLE ") + dialect.quote(t));
        Exec(conn, QStringLiteral("CREATE TABLE ") + dialect.quote(t) + QStringLiteral(" (c_") +
                       QString::number(tables.indexOf(t)) + QStringLiteral(" INTEGER)"));
    }
    const QString catalog = GetParam().name == "MariaDB" ? conn.currentCatalog() : QString();
    for (const QString& wanted : {tables[0], tables[2]}) {
        SCOPED_TRACE(wanted.toStdString());
        odbc::Statement st(conn);
        ASSERT_TRUE(odbc::Succeeded(st.columns(catalog, QString(), wanted, QString())));
        QStringList found;
        while (odbc::Succeeded(st.fetch())) {
            std::optional<QString> name;
            ASSERT_TRUE(odbc::Succeeded(st.getText(3, &name)));
            found << name.value_or(QString());
        }
        EXPECT_EQ(found, QStringList{wanted});
    }
    for (const QString& t : tables)
        Exec(conn, QStringLiteral("DROP TABLE ") + dialect.quote(t));
}

TEST_P(OdbcLayer, StatementTextOutsideTheBmpReachesTheDriver)
{
    // sqliteodbc has no wide functions: the driver manager would squeeze the text through UCS-2
    // and the locale's character set ("\u4e2d" became "-", a non-BMP character a syntax error).
    const QString text =
        QStringLiteral("a\u00e9\u4e2d") + QString::fromUcs4(U"\U0001F600", 1) + QStringLiteral("z");
    EXPECT_EQ(conn.sqlTextAsUtf8(), GetParam().name == "SQLite");
    odbc::Cursor cursor(conn, QStringLiteral("SELECT '%1'").arg(text), Options());
    ASSERT_TRUE(cursor.next());
    EXPECT_EQ(cursor.text(0).value_or(QString()), text);
    // The driver's messages come back whole too, in any locale (the driver manager keeps them
    // in UCS-2, so only characters of the BMP; the other servers describe unquoted names
    // outside ASCII in their own ways).
    if (GetParam().name != "SQLite")
        return;
    const QString name = QStringLiteral("kq6_no_a\u00e9\u4e2d");
    try {
        odbc::Cursor missing(conn, QStringLiteral("SELECT * FROM ") + name);
        ADD_FAILURE() << "no error";
    } catch (const odbc::DbError& e) {
        EXPECT_TRUE(e.message().contains(name)) << e.message().toStdString();
    }
}

TEST_P(OdbcLayer, NamesOutsideAsciiReachTheCatalogWhole)
{
    const QString table = QStringLiteral("kq6_t\u00e6ble_\u4e2d");
    const QString column = QStringLiteral("c\u00f8l_\u6587");
    ExecQuiet(conn, QStringLiteral("DROP TABLE ") + dialect.quote(table));
    Exec(conn, QStringLiteral("CREATE TABLE ") + dialect.quote(table) + QStringLiteral(" (") +
                   dialect.quote(column) + QStringLiteral(" INTEGER)"));
    const QString catalog = GetParam().name == "MariaDB" ? conn.currentCatalog() : QString();
    {
        odbc::Statement st(conn);
        ASSERT_TRUE(odbc::Succeeded(st.columns(catalog, QString(), table, QString())));
        QStringList found;
        while (odbc::Succeeded(st.fetch())) {
            std::optional<QString> t, c;
            st.getText(3, &t);
            st.getText(4, &c);
            found << t.value_or(QString()) + QLatin1Char('.') + c.value_or(QString());
        }
        EXPECT_EQ(found, QStringList{table + QLatin1Char('.') + column});
    }
    {
        odbc::Cursor cursor(conn, QStringLiteral("SELECT * FROM ") + dialect.quote(table),
                            Options());
        ASSERT_EQ(cursor.columnCount(), 1);
        EXPECT_EQ(cursor.column(0).name, column);
    }
    Exec(conn, QStringLiteral("DROP TABLE ") + dialect.quote(table));
}

TEST_P(OdbcLayer, ErrorsCarryEveryRecordAndTheStatement)
{
    const QString sql = QStringLiteral("SELECT * FROM kq6o_no_such_table");
    try {
        odbc::Cursor cursor(conn, sql);
        FAIL() << "no error";
    } catch (const odbc::DbError& e) {
        EXPECT_EQ(e.returnCode(), SQL_ERROR);
        EXPECT_EQ(e.sqlState().size(), 5);
        EXPECT_FALSE(e.records().empty());
        EXPECT_EQ(e.statement(), sql);
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(sql));
    }
}

TEST_P(OdbcLayer, ConnectionAnswersInformation)
{
    QString dbms;
    EXPECT_TRUE(odbc::Succeeded(conn.getInfoText(SQL_DBMS_NAME, &dbms)));
    EXPECT_EQ(dbms.toStdString(), GetParam().name);
    EXPECT_TRUE(conn.canTransact());
    EXPECT_EQ(conn.searchPatternEscape(), QStringLiteral("\\"));
    EXPECT_EQ(conn.escapePattern(QStringLiteral("a_b%c\\d")), QStringLiteral("a\\_b\\%c\\\\d"));
    EXPECT_TRUE(conn.hasFunction(SQL_API_SQLGETTYPEINFO));
    if (GetParam().name == "MariaDB") {
        EXPECT_EQ(conn.currentCatalog(), ServerDatabaseName(true));
    }
}

// The resident memory of this process in bytes.
long long ResidentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

// One row of a thousand text columns: a set of bound rows is sized by the row's width, not a
// fixed count of rows (1,000 rows bound for every column took over a gigabyte and ten seconds
// on SQLite and MariaDB), and the row comes back as the client prints it.
TEST_P(OdbcLayer, AWideRowIsBoundInASetSizedByItsWidth)
{
    const QString table = QStringLiteral("kq136_wide");
    constexpr int kColumns = 1000;
    QStringList columns;
    QStringList values;
    for (int i = 0; i < kColumns; ++i) {
        columns << QStringLiteral("c%1 %2").arg(i).arg(dialect.textType);
        values << QStringLiteral("'v%1'").arg(i);
    }
    ExecQuiet(conn, QStringLiteral("DROP TABLE ") + table);
    QString ddl = QStringLiteral("CREATE TABLE %1 (%2)").arg(table, columns.join(QStringLiteral(", ")));
    if (GetParam().name == "MariaDB")
        ddl += QStringLiteral(" ENGINE=MyISAM"); // InnoDB takes at most 1,017 columns
    Exec(conn, ddl);
    Exec(conn, QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(table, values.join(QLatin1Char(','))));
    odbc::CursorOptions options = Options();
    options.prefetch = true;
    const long long before = ResidentBytes();
    {
        odbc::Cursor cursor(conn, QStringLiteral("SELECT * FROM ") + table, options);
        EXPECT_LT(ResidentBytes() - before, 200LL << 20);
        ASSERT_TRUE(cursor.next());
        EXPECT_EQ(cursor.text(0).value_or(QString()), QStringLiteral("v0"));
        EXPECT_EQ(cursor.text(kColumns - 1).value_or(QString()),
                  QStringLiteral("v%1").arg(kColumns - 1));
        EXPECT_FALSE(cursor.next());
    }
    Exec(conn, QStringLiteral("DROP TABLE ") + table);
}

INSTANTIATE_TEST_SUITE_P(Drivers, OdbcLayer, testing::ValuesIn(TextPaths()),
                         KQ_PARAM_NAME(TextPath, label));

TEST(OdbcConnect, UnknownDataSourceIsIM002)
{
    odbc::Connection conn;
    try {
        conn.connect(QStringLiteral("DSN={kq6_no_such_source}"));
        FAIL() << "connected";
    } catch (const odbc::DbError& e) {
        EXPECT_EQ(e.sqlState(), QStringLiteral("IM002"));
    }
    EXPECT_FALSE(conn.isConnected());
    EXPECT_EQ(conn.handle(), nullptr);
}

} // namespace
