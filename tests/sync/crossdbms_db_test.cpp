// The copy of data rows between two DBMSs: a PostgreSQL table against a MariaDB table of the
// same columns, compared by the data comparison, copied either way, and compared again through
// connections of their own.

#include "../compare/describe.h"
#include "../dbaccess/dbtestutil.h"

#include "compare/merge/datacompare.h"
#include "dbaccess/jobs/progress.h"
#include "dbaccess/jobs/stop.h"
#include "dbaccess/connection.h"
#include "support/scriptedboxes.h"
#include "sync/rows/rowsync.h"

#include <gtest/gtest.h>

using namespace kqtest;

namespace {

// Decodes the bytes as UTF-8, so accented letters and emoji can be spelled as hex escapes and
// don't depend on the encoding of the source file.
QString U(const char* s)
{
    return QString::fromUtf8(s);
}

struct Side
{
    KQConnection connection;
    std::string dbms;
    QString ddl;
};

// Compares the table of both connections; the result of the run.
void CompareTables(KQConnection* l, KQConnection* r, const QString& table,
                   const QStringList& fields, KQTableInfo& lt, KQTableInfo& rt,
                   KQDataCompareResult& result)
{
    // Both descriptions start from empty, so nothing from an earlier use of the caller's objects
    // mixes with what is described here.
    lt = KQTableInfo();
    rt = KQTableInfo();
    // The first field name goes in as the last argument even for tables created without a primary
    // key, so callers must put the column that identifies a row first in the list.
    DescribeTable(lt, l, table, fields, fields.front());
    DescribeTable(rt, r, table, fields, fields.front());
    KQDataCompareJob job;
    // The job only points at the caller's descriptions. The tests hand the same two objects to the
    // copy job afterwards, which is why they are out parameters and not locals.
    job.left = &lt;
    job.right = &rt;
    RecordingCompareProgress progress;
    // Nothing here asks for a stop, so callers can insist on the outcome Complete.
    KQCompareStop stop;
    KQRunDataComparison(job, progress, stop, result);
}

TEST(CrossDbmsCopy, EitherWayThenEqual)
{
    ASSERT_TRUE(TestDatabasesConfigured());
    // Declared outside the loop so that it is in place during each copy. Its texts must still be
    // empty after a copy, so a copy that reports through a message box fails the test even when
    // its result is 1.
    ScriptedBoxes boxes;
    const QString t = QStringLiteral("kqx_cross");
    // The order matches the columns of the CREATE TABLE texts. The INSERT below names no columns,
    // so Row, this list and the three table texts must change together.
    const QStringList fields = {"id", "tx", "d", "dt", "ts", "bin", "lt", "w"};
    // {KEY}: the primary key, or nothing for a table without one.
    const QString pgDdl = QStringLiteral(
        "CREATE TABLE kqx_cross (id INTEGER NOT NULL{KEY}, tx VARCHAR(700), d NUMERIC(12,4), "
        "dt DATE, ts TIMESTAMP(6), bin BYTEA, lt TEXT, w REAL)");
    // LONGTEXT and LONGBLOB are needed because MariaDB's TEXT and BLOB end at 65,535 bytes, less
    // than the long values used here. FLOAT matches PostgreSQL's four-byte REAL, as MariaDB's own
    // REAL is normally a double. utf8mb4 is needed for the four-byte emoji in row 1.
    const QString mariaDdl = QStringLiteral(
        "CREATE TABLE kqx_cross (id INTEGER NOT NULL{KEY}, tx VARCHAR(700), d DECIMAL(12,4), "
        "dt DATE, ts DATETIME(6), bin LONGBLOB, lt LONGTEXT, w FLOAT) CHARACTER SET utf8mb4");
    // SQLite takes these types as affinities only: it enforces no length and keeps no scale, so
    // 12.3400 is held as 12.34 and must still compare equal to the other side's decimal. Dates
    // stay the text that was inserted.
    const QString sqliteDdl = QStringLiteral(
        "CREATE TABLE kqx_cross (id INTEGER NOT NULL{KEY}, tx VARCHAR(700), d NUMERIC(12,4), "
        "dt DATE, ts TIMESTAMP, bin BLOB, lt TEXT, w REAL)");
    // Any name other than the first two falls through to the SQLite text, so a further DBMS in the
    // cases needs its own branch.
    const auto ddlOf = [&](const std::string& dbms) {
        return dbms == "PostgreSQL" ? pgDdl : dbms == "MariaDB" ? mariaDdl : sqliteDdl;
    };
    // A text and bytes longer than any block a driver call reads at once.
    const QString longText = LongText(70000);
    // Rows of each side: (id, tx, d, dt, ts, bin, lt, w), bin as hex or NULL.
    struct Row
    {
        int id;
        // The QString members hold finished SQL literals, quotes included, because they are pasted
        // into the INSERT as they are. NULL is therefore the bare word, and '' is an empty text.
        QString tx;
        QString d;
        QString dt;
        QString ts;
        const char* bin; // hex, "LONG" for 100,000 bytes; nullptr for NULL
        QString lt;
        QString w;
    };
    const QString N = QStringLiteral("NULL");
    // Id 5 stands last so that the order of insertion is not the order of the ids. Row 1 carries
    // the extremes: a four-byte character, microseconds and both long values.
    const std::vector<Row> left = {
        {1, "'" + U("Zo\xC3\xAB \xF0\x9F\x98\x80") + "'", "12.3400", "'2024-02-29'",
         "'2024-01-31 10:11:12.123456'", "LONG", "'" + longText + "'", "0.8"},
        {2, "''", "-0.0001", N, N, "", "''", N},
        {3, N, N, "'1999-12-31'", "'2000-01-01 00:00:00'", nullptr, N, "0.1"},
        {4, "'same'", "1.0000", "'2020-01-01'", "'2020-01-01 00:00:00'", "01", "'x'", "1.5"},
        {7, N, "7.0000", "'2007-07-07'", "'2007-07-07 07:07:07'", "07", "'seven'", "7"},
        {8, "'eight'", "8.0000", "'2008-08-08'", "'2008-08-08 08:08:08'", "08", "''", "8"},
        {5, "'left only'", "5.5000", "'2021-05-05'", "'2021-05-05 05:05:05.5'", "0A0B",
         "'" + U("\xC3\xA9t\xC3\xA9") + "'", "0.3"},
    };
    // Rows 2 and 3 set NULL against a value in both directions, so a copy either way must write
    // NULL over data and data over NULL. Row 7 has NULL on the left against '' in tx, and row 8
    // has '' on the left against NULL in lt, which covers that pair both ways too.
    const std::vector<Row> right = {
        {1, "'Zoe'", "12.3000", "'2024-02-28'", "'2024-01-31 10:11:12'", "00", "'short'", "0.1"},
        {2, N, "0.0000", "'2000-01-01'", "'2000-01-01 00:00:00'", nullptr, N, "0.8"},
        {3, "''", "3.0000", N, N, "", "''", N},
        {4, "'same'", "1.0000", "'2020-01-01'", "'2020-01-01 00:00:00'", "01", "'x'", "1.5"},
        {7, "''", "7.0000", "'2007-07-07'", "'2007-07-07 07:07:07'", "07", "'seven'", "7"},
        {8, "'eight'", "8.0000", "'2008-08-08'", "'2008-08-08 08:08:08'", "08", "NULL", "8"},
        {6, "'right only'", "6.0000", "'2022-06-06'", "'2022-06-06 06:06:06'", "0C", "'r'", "6"},
    };
    struct Case
    {
        const char* name;
        const char* leftDbms;
        const char* rightDbms;
        int direction; // 2 to the right, 1 to the left
        bool key;      // the tables have a primary key
    };
    // The name gives source and target, while the columns give the sides. MariaDbToPg has
    // PostgreSQL on the left and direction 1, so the right MariaDB table is the source and the
    // left one is overwritten.
    const Case cases[] = {
        {"PgToMariaDb", "PostgreSQL", "MariaDB", 2, true},
        {"MariaDbToPg", "PostgreSQL", "MariaDB", 1, true},
        {"MariaDbLeftToPgRight", "MariaDB", "PostgreSQL", 2, true},
        {"PgRightToMariaDbLeft", "MariaDB", "PostgreSQL", 1, true},
        {"PgToMariaDbKeyless", "PostgreSQL", "MariaDB", 2, false},
        {"MariaDbToPgKeyless", "PostgreSQL", "MariaDB", 1, false},
        {"SqliteToPg", "SQLite", "PostgreSQL", 2, true},
        {"PgToSqlite", "SQLite", "PostgreSQL", 1, true},
        {"SqliteToMariaDb", "SQLite", "MariaDB", 2, true},
        {"MariaDbToSqlite", "SQLite", "MariaDB", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TestDbms* leftDbms = FindTestDbms(c.leftDbms);
        const TestDbms* rightDbms = FindTestDbms(c.rightDbms);
        // An ASSERT leaves the whole test, not just this case: later cases don't run and the
        // tables stay behind. The drop at the start of make clears such leftovers.
        ASSERT_TRUE(leftDbms && rightDbms);
        KQConnection l, r;
        ASSERT_EQ(l.Open(QString::fromStdString(leftDbms->leftDsn)), 1);
        ASSERT_EQ(r.Open(QString::fromStdString(rightDbms->rightDsn)), 1);
        const auto make = [&](KQConnection& conn, const TestDbms* d, const std::vector<Row>& rows) {
            ExecQuiet(*conn.Database(), QStringLiteral("DROP TABLE ") + t);
            // The replacement works on a copy of the text, so the {KEY} marker is still there for
            // the next case.
            Exec(*conn.Database(),
                 QString(ddlOf(d->name))
                     .replace(QStringLiteral("{KEY}"),
                              c.key ? QStringLiteral(" PRIMARY KEY") : QString()));
            for (const Row& row : rows) {
                // A null pointer gives SQL NULL, while "" gives a literal of zero bytes, and the
                // two must stay distinct. "0A0B" gives two bytes. The literal is written in the
                // dialect of the DBMS that receives it.
                const QString bin =
                    row.bin ? DialectFor(d->name).hexLiteral(qstrcmp(row.bin, "LONG") == 0
                                                                 ? LongBytes(100000)
                                                                 : QByteArray::fromHex(row.bin))
                            : N;
                // The seven texts go in through one arg call, which fills %3 to %9 in a single
                // pass. With chained calls, a percent sign followed by a digit inside a value
                // could be taken for a marker.
                Exec(*conn.Database(),
                     QStringLiteral("INSERT INTO %1 VALUES (%2, %3, %4, %5, %6, %7, %8, %9)")
                         .arg(t)
                         .arg(row.id)
                         .arg(row.tx, row.d, row.dt, row.ts, bin, row.lt, row.w));
            }
        };
        make(l, leftDbms, left);
        make(r, rightDbms, right);
        // The copy job below keeps bare pointers to these three objects, so they must outlive it.
        KQTableInfo lt, rt;
        KQDataCompareResult result;
        ASSERT_NO_THROW(CompareTables(&l, &r, t, fields, lt, rt, result));
        ASSERT_EQ(result.outcome, KQCompareOutcome::Complete);
        // Marks are read and changed in the list of the side copied from: left for direction 2,
        // right for direction 1.
        const KQGridData* source = c.direction == 2 ? result.left.get() : result.right.get();
        std::vector<int> rows;
        std::vector<KQRowMark> marks;
        for (int i = 0; i < source->store.GetRowCount(); ++i) {
            KQRow* row = source->store.GetRow(i);
            marks.push_back(row->GetData());
            // Only marks above 1000 stand for rows to copy. Dividing by 1000 turns 2000 into 2,
            // for example, and that reduced mark is what the copy finds in the list. The vector
            // receives the index in the list, not the id.
            if (row->GetData() > 1000) {
                row->SetData(row->GetData() / 1000);
                rows.push_back(i);
            }
        }
        // 1, 2, 3 differ, 7 and 8 by a NULL against an empty text only; 4 alike; 5 and 6 on
        // one side each.
        ASSERT_EQ(rows.size(), 7u);
        KQCopyRowsJob job;
        job.left = &lt;
        job.right = &rt;
        // The lists stay owned by the comparison result; the job borrows them, including the marks
        // just changed.
        job.leftList = result.left.get();
        job.rightList = result.right.get();
        job.direction = c.direction;
        job.rows = rows;
        const KQCopyRowsResult copied = KQCopyMarkedRows(job);
        ASSERT_EQ(copied.result, 1) << copied.errorText.toStdString() << "\n"
                                    << copied.statement.toStdString();
        // The copy must report the same indexes in the same order, so a skipped row shows up here
        // even if the result is 1.
        EXPECT_EQ(copied.done, rows);
        EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('\n').toStdString();
        // The first connections are closed before the check, so the second comparison reads what
        // the databases hold and not the state of a session that did the copying.
        l.Close();
        r.Close();

        // Through connections of their own, the two tables are now equal.
        KQConnection l2, r2;
        ASSERT_EQ(l2.Open(QString::fromStdString(leftDbms->leftDsn)), 1);
        ASSERT_EQ(r2.Open(QString::fromStdString(rightDbms->rightDsn)), 1);
        KQTableInfo lt2, rt2;
        KQDataCompareResult again;
        ASSERT_NO_THROW(CompareTables(&l2, &r2, t, fields, lt2, rt2, again));
        // Differences are collected rather than asserted one by one, so a failure lists every
        // unequal row with the cells of both sides.
        std::vector<std::string> unequal;
        // One index serves both lists: the comparison keeps them in step, row i of the left
        // belonging to row i of the right.
        for (int i = 0; i < again.left->store.GetRowCount(); ++i) {
            // A mark of 0 on both sides means the pair is equal.
            if (again.left->store.GetRow(i)->GetData() != 0 ||
                again.right->store.GetRow(i)->GetData() != 0) {
                QStringList a, b;
                for (int col = 0; col < fields.size(); ++col) {
                    a << again.left->store.GetRow(i)->GetCell(col);
                    b << again.right->store.GetRow(i)->GetCell(col);
                }
                unequal.push_back((a.join('|') + "  <>  " + b.join('|')).toStdString());
            }
        }
        EXPECT_TRUE(unequal.empty()) << testing::PrintToString(unequal);
        // A row missing from the source is removed from the target. Going right, id 6 disappears
        // and 5 is added; going left, 5 disappears and 6 is added. Either way seven of the eight
        // ids remain.
        EXPECT_EQ(again.left->store.GetRowCount(), 7);
        ExecQuiet(*l2.Database(), QStringLiteral("DROP TABLE ") + t);
        ExecQuiet(*r2.Database(), QStringLiteral("DROP TABLE ") + t);
    }
}

} // namespace

namespace {

// A copy writes a value without the pad its DBMS added: PostgreSQL reads CHAR(10) 'ab' as 'ab'
// and eight blanks, which SQLite would keep. SQLite pads nothing: the blanks written into its
// CHAR column are data and are copied.
TEST(CrossDbmsCopy, CharValuesGoWithoutTheirPad)
{
    ASSERT_TRUE(TestDatabasesConfigured());
    ScriptedBoxes boxes;
    const QString t = QStringLiteral("kq40_charcopy");
    const QStringList fields = {"k", "c", "v"};
    const QString ddl = QStringLiteral(
        "CREATE TABLE kq40_charcopy (k CHAR(8) NOT NULL PRIMARY KEY, c CHAR(10), v VARCHAR(10))");
    // The target is SQLite in both passes, since it stores trailing blanks as given and so reveals
    // a pad that was copied along.
    for (const char* source : {"PostgreSQL", "SQLite"}) {
        SCOPED_TRACE(source);
        const TestDbms* leftDbms = FindTestDbms(source);
        const TestDbms* rightDbms = FindTestDbms("SQLite");
        ASSERT_TRUE(leftDbms && rightDbms);
        KQConnection l, r;
        // In the SQLite pass both sides use the same table name on the same DBMS, so the two DSNs
        // must lead to separate databases. Otherwise the second make would drop the rows of the
        // first.
        ASSERT_EQ(l.Open(QString::fromStdString(leftDbms->leftDsn)), 1);
        ASSERT_EQ(r.Open(QString::fromStdString(rightDbms->rightDsn)), 1);
        const auto make = [&](KQConnection& conn, const QStringList& rows) {
            ExecQuiet(*conn.Database(), QStringLiteral("DROP TABLE ") + t);
            Exec(*conn.Database(), ddl);
            for (const QString& row : rows)
                Exec(*conn.Database(), QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(t, row));
        };
        // A1 goes in new, A2 is changed, A3 stays; on PostgreSQL the blanks of 'ab   ' and
        // 'A3   ' are pad.
        make(l, {"'A1', 'ab   ', 'x '", "'A2', 'cd', 'y'", "'A3   ', 'ef', 'z'"});
        // A3 is written without blanks here, against 'A3   ' on the left, to check that the two
        // keys are paired.
        make(r, {"'A2', 'zz', 'y'", "'A3', 'ef', 'z'"});
        KQTableInfo lt, rt;
        KQDataCompareResult result;
        ASSERT_NO_THROW(CompareTables(&l, &r, t, fields, lt, rt, result));
        ASSERT_EQ(result.outcome, KQCompareOutcome::Complete);
        // The identical row is A3, in the SQLite pass as well: the comparison disregards the
        // trailing blanks of the CHAR key even where they are stored data.
        EXPECT_EQ(result.identical, 1);
        std::vector<int> rows;
        for (int i = 0; i < result.left->store.GetRowCount(); ++i) {
            KQRow* row = result.left->store.GetRow(i);
            // The same choice of marks as in the test above, taken from the left list because the
            // direction is 2 in both passes.
            if (row->GetData() > 1000) {
                row->SetData(row->GetData() / 1000);
                rows.push_back(i);
            }
        }
        // Index 0 is the new A1 and index 1 the changed A2. A3 at index 2 must not be selected, so
        // its row in the target stays as inserted.
        ASSERT_EQ(rows, (std::vector<int>{0, 1}));
        KQCopyRowsJob job;
        job.left = &lt;
        job.right = &rt;
        job.leftList = result.left.get();
        job.rightList = result.right.get();
        job.direction = 2;
        job.rows = rows;
        const KQCopyRowsResult copied = KQCopyMarkedRows(job);
        ASSERT_EQ(copied.result, 1) << copied.errorText.toStdString() << "\n"
                                    << copied.statement.toStdString();
        EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join('\n').toStdString();
        l.Close();
        r.Close();

        // What SQLite now holds, as it reads it: no pad, SQLite's own blanks and the VARCHAR's
        // blank kept.
        KQConnection l2, r2;
        ASSERT_EQ(l2.Open(QString::fromStdString(leftDbms->leftDsn)), 1);
        ASSERT_EQ(r2.Open(QString::fromStdString(rightDbms->rightDsn)), 1);
        KQTableInfo lt2, rt2;
        KQDataCompareResult again;
        ASSERT_NO_THROW(CompareTables(&l2, &r2, t, fields, lt2, rt2, again));
        // This count can't prove that the pad is gone, because the comparison treats a padded CHAR
        // value and a bare one as equal. The raw cells are checked below for that reason.
        EXPECT_EQ(again.identical, 3);
        std::vector<std::string> stored;
        for (int i = 0; i < again.right->store.GetRowCount(); ++i) {
            QStringList cells;
            again.right->store.GetRow(i)->GetCells(&cells);
            stored.push_back(cells.join('|').toStdString());
        }
        // PostgreSQL fills 'ab   ' up to ten characters, so the three written blanks can't be told
        // from pad and 'ab' arrives. SQLite hands over the five characters as written. The blank
        // of 'x ' survives from both, as VARCHAR has no pad.
        const std::string a1 = std::string(source) == "SQLite" ? "A1|ab   |x " : "A1|ab|x ";
        EXPECT_EQ(stored, (std::vector<std::string>{a1, "A2|cd|y", "A3|ef|z"}));
        ExecQuiet(*l2.Database(), QStringLiteral("DROP TABLE ") + t);
        ExecQuiet(*r2.Database(), QStringLiteral("DROP TABLE ") + t);
    }
}

} // namespace
