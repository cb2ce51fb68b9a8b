// The write-back of rows edited in the record details on the three test drivers: a real data
// comparison, an edited row built as the record details leave it, the UPDATE of each edited side
// and its transaction, read back through a fresh connection.

#include "../compare/describe.h"
#include "../dbaccess/dbtestutil.h"
#include "../dbaccess/sessionfaults.h"
#include "support/recordingboxes.h"
#include "support/tracecapture.h"

#include "compare/merge/datacompare.h"
#include "dbaccess/jobs/progress.h"
#include "dbaccess/jobs/stop.h"
#include "controls/recordgridmodel.h"
#include "controls/rowstore.h"
#include "dbaccess/connection.h"
#include "dbaccess/odbc/statement.h"
#include "dbaccess/rows/selectbuilder.h"
#include "dbaccess/schema/tableinfo.h"
#include "dbaccess/schema/value.h"
#include "platform/messagebox.h"
#include "sync/rows/editedrows.h"
#include "sync/rows/rowchange.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <thread>
#include <atomic>
#include <chrono>

using namespace kqtest;

namespace {

using NoBoxes = DefaultAnswerBoxes;

const QString kTable = QStringLiteral("kq53_edit");
const QString kParent = QStringLiteral("kq53_parent");
const QString kFields = QStringLiteral("id,code,tx,num,ts,bin,nul,chk,ref");
// These values index both kFields and the cells of a compared row. The order must also match the
// CREATE TABLE in Ddl and the INSERTs in Make, which name no columns, so a new field goes to the
// same place in all of them.
enum Column
{
    cId,
    cCode,
    cTx,
    cNum,
    cTs,
    cBin,
    cNul,
    cChk,
    cRef
};

// Runs each test once per configured DBMS, with side 0 as left and side 1 as right. A test fills
// the tables with Make, fills lt, rt and result with Compare, gets a statement for each edited
// side from Build and hands them to KQWriteEditedRows; Read and NotLocked then look at the outcome
// from other connections. Build and Cells use what the last Compare left behind, so Compare has to
// come first and again after each new Make.
class EditedRowsDb : public testing::TestWithParam<TestDbms>
{
protected:
    // A failed ASSERT here keeps the test body from running, but TearDown still runs.
    void SetUp() override
    {
        ASSERT_TRUE(TestDatabasesConfigured());
        dbms = GetParam().name;
        ASSERT_EQ(left.Open(QString::fromStdString(GetParam().leftDsn)), 1);
        ASSERT_EQ(right.Open(QString::fromStdString(GetParam().rightDsn)), 1);
    }
    void TearDown() override
    {
        for (KQConnection* c : {&left, &right}) {
            // A test that stopped halfway may have left a transaction open; it is ended first,
            // since its locks could hold up the drops and the drops would otherwise become part of
            // it.
            if (c->m_inTransaction)
                c->RollbackTrans();
            ExecQuiet(*c->Database(), QStringLiteral("DROP TABLE ") + kTable);
            ExecQuiet(*c->Database(), QStringLiteral("DROP TABLE ") + kTable + QStringLiteral("2"));
            // The parent goes last because PostgreSQL refuses to drop a table that a foreign key
            // still refers to. Only CommitThatFails makes a parent, and only the test with one
            // SQLite file makes the second table, so these drops often find nothing.
            ExecQuiet(*c->Database(), QStringLiteral("DROP TABLE ") + kParent);
        }
    }

    bool Sqlite() const { return dbms == "SQLite"; }
    bool Postgres() const { return dbms == "PostgreSQL"; }

    // The CHECK on chk is the tests' way to make an UPDATE fail at once: 10 and 20 pass, 500
    // doesn't. The key on ref is their way to make a commit fail, and is there only with
    // deferredRef.
    QString Ddl(const QString& table, bool deferredRef) const
    {
        // The (6) keeps microseconds; a plain DATETIME on MariaDB would drop the fraction that
        // ValuesReadBackExactly looks for.
        const QString ts = Postgres() ? QStringLiteral("TIMESTAMP(6)")
                           : dbms == "MariaDB" ? QStringLiteral("DATETIME(6)")
                                               : QStringLiteral("TIMESTAMP");
        const QString bin = Postgres() ? QStringLiteral("BYTEA") : QStringLiteral("BLOB");
        QString ref = QStringLiteral("ref INTEGER");
        // INITIALLY DEFERRED moves the check from the UPDATE to the commit, so a bad ref gets
        // through the statement and fails only afterwards.
        if (deferredRef)
            ref += QStringLiteral(" REFERENCES %1 (id) DEFERRABLE INITIALLY DEFERRED").arg(kParent);
        QString ddl = QStringLiteral("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, "
                                     "code VARCHAR(10), tx VARCHAR(700), num NUMERIC(12,4), "
                                     "ts %2, bin %3, nul VARCHAR(20), chk INTEGER CHECK (chk < 100), "
                                     "%4)")
                          .arg(table, ts, bin, ref);
        // Needed for characters of four UTF-8 bytes, which MariaDB's three-byte utf8 can't store.
        if (dbms == "MariaDB")
            ddl += QStringLiteral(" CHARACTER SET utf8mb4");
        return ddl;
    }

    // Both tables hold rows 1 and 2; row 1 differs in tx and chk.
    void Make(KQConnection& c, const QString& table, const QString& tx, int chk,
              bool deferredRef = false)
    {
        ExecQuiet(*c.Database(), QStringLiteral("DROP TABLE ") + table);
        if (deferredRef) {
            // The table that refers to the parent has been dropped just above, so the parent can
            // go now.
            ExecQuiet(*c.Database(), QStringLiteral("DROP TABLE ") + kParent);
            Exec(*c.Database(),
                 QStringLiteral("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY)").arg(kParent));
            // Id 1 is the parent's only row: the ref of 1 in both rows is valid, and any other
            // number breaks the key.
            Exec(*c.Database(), QStringLiteral("INSERT INTO %1 VALUES (1)").arg(kParent));
        }
        Exec(*c.Database(), Ddl(table, deferredRef));
        const Dialect d = DialectFor(dbms);
        // The first arg call fills %1 to %3 together, and the second fills the marker that is
        // left, %4, with chk.
        Exec(*c.Database(),
             QStringLiteral("INSERT INTO %1 VALUES (1, 'a', '%2', 1.5, '2024-01-31 10:11:12.000001', "
                            "%3, 'n', %4, 1)")
                 .arg(table, tx, d.hexLiteral(QByteArray::fromHex("01")))
                 .arg(chk));
        // Row 2 is the same on both sides apart from what a test does to it, so it shows whether a
        // statement reached further than row 1.
        Exec(*c.Database(),
             QStringLiteral("INSERT INTO %1 VALUES (2, 'b', 'same', 2, NULL, NULL, NULL, 2, 1)")
                 .arg(table));
    }

    void Compare(const QString& leftTable = kTable, const QString& rightTable = kTable,
                 KQConnection* rightConnection = nullptr)
    {
        // Tests that loop over cases call this repeatedly; new table infos keep anything described
        // for an earlier case from staying behind.
        lt = KQTableInfo();
        rt = KQTableInfo();
        const QStringList f = kFields.split(QLatin1Char(','));
        // Rows are paired by code (the key is id).
        DescribeTable(lt, &left, leftTable, f, f[cCode]);
        // The right table can be reached through another connection than the fixture's, which must
        // then live as long as rt refers to it.
        DescribeTable(rt, rightConnection ? rightConnection : &right, rightTable, f, f[cCode]);
        KQDataCompareJob job;
        job.left = &lt;
        job.right = &rt;
        RecordingCompareProgress progress;
        KQCompareStop stop;
        ASSERT_NO_THROW(KQRunDataComparison(job, progress, stop, result));
        ASSERT_EQ(result.outcome, KQCompareOutcome::Complete);
        // Row 0 is the pair with code 'a', the one that differs. Cells and Build take row 0
        // without looking, so the place is checked here.
        ASSERT_EQ(result.left->store.GetRow(0)->GetData(), KQ_MARK_DIFFERENT);
    }

    // The lists belong to result, so the pointer is good only until the next Compare.
    KQGridData* List(int side) const { return side ? result.right.get() : result.left.get(); }

    // The row's cells with their kinds, as the record details' row copy holds them.
    std::vector<KQValue> Cells(int side, int row = 0) const
    {
        std::vector<KQValue> cells;
        const KQRow* r = List(side)->store.GetRow(row);
        for (int i = 0; i < r->GetCellCount(); ++i) {
            // A cell that yields no typed value is taken by its displayed text instead.
            const std::optional<KQValue> v = KQRowCellValue(r, i);
            cells.push_back(v ? *v : KQValue::Text(r->GetCell(i)));
        }
        return cells;
    }

    // The builder's statement for a side whose row copy became cells.
    KQRowStatement Build(int side, const std::vector<KQValue>& cells,
                         const std::vector<bool>& notRead = {},
                         std::function<void()> afterCount = {})
    {
        KQRow edited;
        KQMakeEditedRow(cells, notRead, &edited);
        KQRowChangeArgs args;
        // The side being written is the target and the opposite side the source, for the tables as
        // well as for the lists.
        args.source = side ? &lt : &rt;
        args.target = side ? &rt : &lt;
        args.sourceList = List(1 - side);
        args.targetList = List(side);
        args.row = 0;
        args.editedRow = &edited;
        // The hook lets a test act after the builder has counted the row but before the statement
        // is run.
        args.afterCount = std::move(afterCount);
        return KQUpdateEditedRow(args);
    }

    // A side's edit: the other side's tx copied, and chk set.
    std::vector<KQValue> CopyTx(int side, std::optional<int> chk = {}) const
    {
        // For side 0, whose tx is "left", the copied cell makes it "right". Only tx changes unless
        // chk is given, and a test can then read tx to see whether the edit was saved.
        std::vector<KQValue> cells = Cells(side);
        cells[cTx] = Cells(1 - side)[cTx];
        if (chk)
            cells[cChk] = KQValue::Text(QString::number(*chk));
        return cells;
    }

    // A text read through a fresh connection (NULL as "<null>").
    QString Read(int side, const QString& expression, const QString& table = kTable,
                 int id = 1)
    {
        // A connection of its own sees only what was committed, so an UPDATE that is still open or
        // was rolled back reads as the old value.
        KQConnection fresh;
        EXPECT_EQ(fresh.Open(QString::fromStdString(side ? GetParam().rightDsn
                                                         : GetParam().leftDsn)),
                  1);
        odbc::Statement st(*fresh.Database());
        std::optional<QString> out;
        // The expression may hold percent signs, as the DATE_FORMAT one does. They survive both
        // arg calls because Qt replaces only markers with a number.
        const SQLRETURN rc = KQQueryFirstText(
            st, QStringLiteral("SELECT %1 FROM %2 WHERE id = %3").arg(expression, table).arg(id),
            &out);
        EXPECT_TRUE(odbc::Succeeded(rc)) << KQGetOdbcErrorText(st.handle(), &fresh).toStdString();
        return out ? *out : QStringLiteral("<null>");
    }

    // A third connection writes both tables at once: nothing is left locked.
    void NotLocked(const QString& table = kTable)
    {
        for (int side = 0; side < 2; ++side) {
            KQConnection third;
            ASSERT_EQ(third.Open(QString::fromStdString(side ? GetParam().rightDsn
                                                             : GetParam().leftDsn)),
                      1);
            std::int64_t n = 0;
            QString error;
            // Setting code to itself takes a write lock but leaves the value alone, so checks made
            // afterwards still hold. A lock that someone kept shows up as a result other than 1.
            EXPECT_EQ(third.ExecBound(QStringLiteral("UPDATE %1 SET code = code WHERE id = 2")
                                          .arg(table),
                                      {}, &n, &error),
                      1)
                << error.toStdString();
        }
    }

    std::string dbms;
    // Declared ahead of the connections, so it is in place before they are made and goes away
    // after them.
    NoBoxes boxes;
    KQConnection left;
    KQConnection right;
    // Declared after the connections they refer to, so they are destroyed before them.
    KQTableInfo lt, rt;
    KQDataCompareResult result;
};

// Which sides are edited, whether the left one transacts, and what fails.
TEST_P(EditedRowsDb, OutcomeOfEachSide)
{
    struct Case
    {
        const char* name;
        bool editLeft, editRight;
        bool leftTransacts;
        // An empty value leaves chk as it was compared, which satisfies the CHECK.
        std::optional<int> leftChk, rightChk; // 500 violates the CHECK
        // The side whose error is reported, or -1 when nothing fails.
        int failingSide;
        bool savedLeft, savedRight;
        const char* sentence;
        const char* outcome; // the outcome record's text
    };
    // The two cases with a failing right side differ only in the left side's transaction. With
    // one, the left UPDATE is still open when the right one breaks the CHECK, and both are undone.
    // Without one, the left UPDATE stood as soon as it ran, so it counts as saved and the count is
    // 1 of 2.
    const Case cases[] = {
        {"LeftOnly", true, false, true, {}, {}, -1, true, false, nullptr,
         "finished: 1 change stands"},
        {"RightOnly", false, true, true, {}, {}, -1, false, true, nullptr,
         "finished: 1 change stands"},
        {"Both", true, true, true, {}, {}, -1, true, true, nullptr, "finished: 2 changes stand"},
        {"RightViolatesCheck", true, true, true, {}, 500, 1, false, false, nullptr,
         "failed: 0 of 2 changes stand; both sides' changes were rolled back"},
        {"LeftAutocommitsRightFails", true, true, false, {}, 500, 1, true, false,
         "\r\nThe left side was saved.",
         "failed: 1 of 2 changes stand; the right side's change was rolled back"},
        {"LeftFailsRightNeverRuns", true, true, false, 500, {}, 0, false, false, nullptr,
         "failed: 0 of 2 changes stand; the left side's change failed; the right side's change "
         "did not run"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before may have saved its edits, so each case starts from new tables and a new
        // comparison.
        Make(left, kTable, QStringLiteral("left"), 10);
        Make(right, kTable, QStringLiteral("right"), 20);
        Compare();
        // Applies to this case's statements and write-back only; it is set to 1 again right after
        // the write.
        left.m_useDbTransaction = c.leftTransacts ? 1 : 0;
        KQRowStatement st[2];
        // A side that isn't edited keeps its default KQEditedSide. An edited one points into st,
        // so st has to outlive the write.
        KQEditedSide sides[2];
        const bool edit[2] = {c.editLeft, c.editRight};
        const std::optional<int> chk[2] = {c.leftChk, c.rightChk};
        for (int side = 0; side < 2; ++side) {
            if (!edit[side])
                continue;
            st[side] = Build(side, CopyTx(side, chk[side]));
            ASSERT_EQ(st[side].status, KQRowChangeStatus::Ready) << st[side].errorDetails.toStdString();
            sides[side].edited = true;
            sides[side].table = side ? &rt : &lt;
            sides[side].statement = &st[side];
        }
        // Set up just before the write, so the text it holds comes from the write-back and not
        // from the setup.
        TraceCapture trace;
        const KQWriteEditedResult r = KQWriteEditedRows(sides[0], sides[1]);
        left.m_useDbTransaction = 1;
        EXPECT_EQ(r.failingSide, c.failingSide) << r.errorText.toStdString();
        EXPECT_EQ(r.saved[0], c.savedLeft);
        EXPECT_EQ(r.saved[1], c.savedRight);
        // A saved side holds the opposite side's text: left saved reads "right", and left not
        // saved still reads "left".
        EXPECT_EQ(Read(0, QStringLiteral("tx")), c.savedLeft ? "right" : "left");
        EXPECT_EQ(Read(1, QStringLiteral("tx")), c.savedRight ? "left" : "right");
        if (c.failingSide >= 0) {
            EXPECT_FALSE(r.errorText.isEmpty());
            EXPECT_EQ(r.statement, st[c.failingSide].sql);
            EXPECT_NE(trace.Text().find("~~~~~~Connection"), std::string::npos);
        }
        if (c.failingSide == 0) {
            // The left side goes first, so its failure means the right statement isn't even tried.
            EXPECT_EQ(r.outcome[1], KQEditOutcome::NotRun);
        }
        if (c.sentence) {
            EXPECT_TRUE(r.Details().endsWith(QString::fromLatin1(c.sentence)))
                << r.Details().toStdString();
        }
        // The record's count is what the tables read back hold.
        EXPECT_EQ(r.run.Text(), QString::fromLatin1(c.outcome));
        EXPECT_EQ(r.run.standing, (c.savedLeft ? 1 : 0) + (c.savedRight ? 1 : 0));
        NotLocked();
    }
}

// Both sides edited; the left session is killed after its UPDATE ran, while the right one waits
// for a lock, and the right one then fails (its CHECK): the server rolled the left side back with
// its session, so it is not called saved.
TEST_P(EditedRowsDb, ASideWhoseSessionIsKilledBeforeCommitIsNotSaved)
{
    if (dbms != "MariaDB")
        GTEST_SKIP() << "psqlODBC answers the rollback of a lost session as done";
    Make(left, kTable, QStringLiteral("left"), 10);
    Make(right, kTable, QStringLiteral("right"), 20);
    Compare();
    // Only the right edit breaks the CHECK; the left one would succeed if its session lived.
    KQRowStatement st[2] = {Build(0, CopyTx(0)), Build(1, CopyTx(1, 500))};
    KQEditedSide sides[2];
    for (int side = 0; side < 2; ++side) {
        ASSERT_EQ(st[side].status, KQRowChangeStatus::Ready) << st[side].errorDetails.toStdString();
        sides[side].edited = true;
        sides[side].table = side ? &rt : &lt;
        sides[side].statement = &st[side];
    }
    std::optional<QString> leftId;
    {
        // The block ends this statement before the worker thread starts using the left connection.
        odbc::Statement q(*left.Database());
        ASSERT_TRUE(odbc::Succeeded(KQQueryFirstText(q, QStringLiteral("SELECT CONNECTION_ID()"),
                                                     &leftId)));
    }
    ASSERT_TRUE(leftId.has_value());
    KQConnection holder;
    ASSERT_EQ(holder.Open(QString::fromStdString(GetParam().rightDsn)), 1);
    Exec(*holder.Database(), QStringLiteral("START TRANSACTION"));
    // Locks row 1 of the right table, the row the right edit is about to change, until the
    // ROLLBACK below.
    Exec(*holder.Database(), QStringLiteral("UPDATE %1 SET code = code WHERE id = 1").arg(kTable));
    std::atomic<bool> finished{false};
    KQWriteEditedResult r;
    // From here to the join the worker alone uses left, right and r; this thread works through
    // holder.
    std::thread worker([&] {
        r = KQWriteEditedRows(sides[0], sides[1]);
        finished = true;
    });
    // The right UPDATE waits for the holder's lock.
    const auto waits = [&] { return SessionWaitingForALock(holder).has_value(); };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // Stops when the wait is seen, when the worker is done, or after 30 seconds, so a wait that
    // never comes can't hang the test here.
    while (!finished && !waits() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // A worker still running is held up in the right UPDATE, which means the left one has run and
    // isn't committed yet.
    EXPECT_FALSE(finished.load());
    // The kill has to come before the lock is released. In the other order the right UPDATE could
    // fail and the left side be rolled back normally before its session was lost. The command goes
    // through the right side's connection, so both databases must be on one server.
    ExecQuiet(*holder.Database(), QStringLiteral("KILL CONNECTION %1").arg(*leftId));
    // Frees row 1, and the waiting UPDATE goes on to fail on chk 500.
    Exec(*holder.Database(), QStringLiteral("ROLLBACK"));
    worker.join();
    EXPECT_EQ(r.failingSide, 1) << r.errorText.toStdString();
    EXPECT_FALSE(r.saved[0]);
    // The left statement did run, so its outcome is a rollback and not KQEditOutcome::NotRun.
    EXPECT_EQ(r.outcome[0], KQEditOutcome::RolledBack);
    EXPECT_FALSE(r.saved[1]);
    EXPECT_FALSE(r.Details().contains(QStringLiteral("saved"))) << r.Details().toStdString();
    EXPECT_EQ(r.run.Text(), QStringLiteral("failed: 0 of 2 changes stand; both sides' changes were "
                                           "rolled back"));
    EXPECT_EQ(Read(0, QStringLiteral("tx")), QStringLiteral("left"));
    EXPECT_EQ(Read(1, QStringLiteral("tx")), QStringLiteral("right"));
}

// The row deleted by another session between the builder's count and the UPDATE: no row changed
// is a failure, rolled back.
TEST_P(EditedRowsDb, RowGoneBeforeTheUpdate)
{
    Make(left, kTable, QStringLiteral("left"), 10);
    Make(right, kTable, QStringLiteral("right"), 20);
    Compare();
    // The count still finds the row, so the status is Ready although the row is gone by the time
    // Build returns.
    KQRowStatement st = Build(0, CopyTx(0), {}, [&] {
        KQConnection other;
        ASSERT_EQ(other.Open(QString::fromStdString(GetParam().leftDsn)), 1);
        Exec(*other.Database(), QStringLiteral("DELETE FROM %1 WHERE id = 1").arg(kTable));
    });
    ASSERT_EQ(st.status, KQRowChangeStatus::Ready);
    KQEditedSide l;
    l.edited = true;
    l.table = &lt;
    l.statement = &st;
    // The default second side counts as not edited, so only the left statement runs.
    const KQWriteEditedResult r = KQWriteEditedRows(l, {});
    EXPECT_EQ(r.failingSide, 0);
    // An UPDATE that matches no row isn't an error to the DBMS. The failure comes from comparing
    // the row count, so the text is the application's own.
    EXPECT_EQ(r.errorText, "Application can not execute this change");
    EXPECT_TRUE(r.statement.endsWith("\r\n0 rows were affected, 1 expected."))
        << r.statement.toStdString();
    EXPECT_FALSE(r.saved[0]);
    NotLocked();
}

// A deferred foreign key that fails at the left commit: nothing saved, nothing left locked; on
// PostgreSQL the same at the right commit after the left one committed leaves the left saved.
TEST_P(EditedRowsDb, CommitThatFails)
{
    if (dbms == "MariaDB")
        GTEST_SKIP() << "MariaDB checks foreign keys at once";
    struct Case
    {
        const char* name;
        int deferredSide;
        bool savedLeft;
    };
    std::vector<Case> cases = {{"LeftCommit", 0, false}};
    // The left side commits first. By the time the right commit fails, the left one can't be taken
    // back, hence savedLeft is true.
    if (Postgres())
        cases.push_back({"RightCommit", 1, true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make(left, kTable, QStringLiteral("left"), 10, c.deferredSide == 0);
        Make(right, kTable, QStringLiteral("right"), 20, c.deferredSide == 1);
        // SQLite checks foreign keys only on a connection that has this switched on. The left one
        // is enough, since the right-side case is added for PostgreSQL alone.
        if (Sqlite())
            Exec(*left.Database(), QStringLiteral("PRAGMA foreign_keys=ON"));
        Compare();
        KQRowStatement st[2];
        KQEditedSide sides[2];
        for (int side = 0; side < 2; ++side) {
            std::vector<KQValue> cells = CopyTx(side);
            // The parent holds only id 1, so 99 breaks the key, but not before the commit.
            if (side == c.deferredSide)
                cells[cRef] = KQValue::Text(QStringLiteral("99"));
            st[side] = Build(side, cells);
            ASSERT_EQ(st[side].status, KQRowChangeStatus::Ready);
            sides[side].edited = true;
            sides[side].table = side ? &rt : &lt;
            sides[side].statement = &st[side];
        }
        const KQWriteEditedResult r = KQWriteEditedRows(sides[0], sides[1]);
        EXPECT_EQ(r.failingSide, c.deferredSide);
        EXPECT_FALSE(r.errorText.isEmpty());
        EXPECT_EQ(r.statement, st[c.deferredSide].sql);
        EXPECT_EQ(r.saved[0], c.savedLeft);
        EXPECT_FALSE(r.saved[1]);
        EXPECT_EQ(Read(0, QStringLiteral("tx")), c.savedLeft ? "right" : "left");
        // The right side is saved in neither case: it is rolled back after the left failure, or
        // its own commit fails.
        EXPECT_EQ(Read(1, QStringLiteral("tx")), "right");
        // A COMMIT that SQLite refuses over a deferred key leaves the transaction open, so it
        // takes a rollback as well to get back to 0.
        EXPECT_EQ(left.m_inTransaction, 0);
        EXPECT_EQ(right.m_inTransaction, 0);
        if (c.savedLeft) {
            EXPECT_TRUE(r.Details().endsWith("\r\nThe left side was saved."));
        }
        NotLocked();
    }
}

// Values copied through the write-back read back exactly, in the server's own rendering.
TEST_P(EditedRowsDb, ValuesReadBackExactly)
{
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
    // 600 characters, which fits the 700 of tx.
    const QString longText = QStringLiteral("0123456789").repeated(60);
    // The server turns the time into text itself, so a driver's own conversion can't hide or add a
    // difference. SQLite has no such type and gives back what it stored.
    const QString tsText = Postgres() ? QStringLiteral("to_char(ts, 'YYYY-MM-DD HH24:MI:SS.US')")
                           : dbms == "MariaDB"
                               ? QStringLiteral("DATE_FORMAT(ts, '%Y-%m-%d %H:%i:%s.%f')")
                               : QStringLiteral("ts");
    const QString binText = Postgres() ? QStringLiteral("upper(encode(bin, 'hex'))")
                                       : QStringLiteral("HEX(bin)");
    struct Case
    {
        const char* name;
        int column;
        KQValue value;
        QString expression;
        QString expected;
    };
    // The first two cases belong together: a real NULL must be stored as NULL, while the text
    // "[Null]" must stay a text. The bytes begin with a zero byte, so a value cut off at a
    // terminator would show.
    const Case cases[] = {
        {"Null", cNul, KQValue::Null(), QStringLiteral("nul"), QStringLiteral("<null>")},
        {"NullText", cNul, KQValue::Text(QStringLiteral("[Null]")), QStringLiteral("nul"),
         QStringLiteral("[Null]")},
        {"LongText", cTx, KQValue::Text(longText), QStringLiteral("tx"), longText},
        {"NonBmp", cTx, KQValue::Text(smile), QStringLiteral("tx"), smile},
        {"Microseconds", cTs, KQValue::Text(QStringLiteral("2025-02-03 04:05:06.123456")), tsText,
         QStringLiteral("2025-02-03 04:05:06.123456")},
        {"Bytes", cBin, KQValue::Binary(QByteArray::fromHex("00FF7F27")), binText,
         QStringLiteral("00FF7F27")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make(left, kTable, QStringLiteral("left"), 10);
        Make(right, kTable, QStringLiteral("right"), 20);
        Compare();
        std::vector<KQValue> cells = Cells(0);
        cells[static_cast<size_t>(c.column)] = c.value;
        KQRowStatement st = Build(0, cells);
        ASSERT_EQ(st.status, KQRowChangeStatus::Ready);
        // Binary content must not be spelled out as hex digits in the SQL text. The check runs for
        // each case but can only matter for the one with bytes.
        EXPECT_FALSE(st.sql.contains(QStringLiteral("00FF7F27"), Qt::CaseInsensitive));
        KQEditedSide l;
        l.edited = true;
        l.table = &lt;
        l.statement = &st;
        const KQWriteEditedResult r = KQWriteEditedRows(l, {});
        ASSERT_TRUE(r.Ok()) << r.errorText.toStdString() << "\n" << r.statement.toStdString();
        EXPECT_EQ(Read(0, c.expression), c.expected);
    }
}

// A cell the row copy holds as not read is left out of the UPDATE: an edit of another field
// keeps the stored value.
TEST_P(EditedRowsDb, NotReadCellKeepsItsValue)
{
    Make(left, kTable, QStringLiteral("left"), 10);
    Make(right, kTable, QStringLiteral("right"), 20);
    Compare();
    std::vector<KQValue> cells = CopyTx(0);
    // Stands for what the cell shows in place of its content. Were it written, the stored byte 01
    // would be lost.
    cells[cBin] = KQValue::Text(QStringLiteral("[Binary]"));
    // One flag per cell, in the same order as the cells.
    std::vector<bool> notRead(cells.size(), false);
    notRead[cBin] = true;
    KQRowStatement st = Build(0, cells, notRead);
    ASSERT_EQ(st.status, KQRowChangeStatus::Ready);
    // (MariaDB's condition names the collation utf8mb4_nopad_bin: the quoted column is looked
    // for.)
    EXPECT_FALSE(st.sql.contains(KQQuoteColumnName(&left, QStringLiteral("bin"))))
        << st.sql.toStdString();
    KQEditedSide l;
    l.edited = true;
    l.table = &lt;
    l.statement = &st;
    ASSERT_TRUE(KQWriteEditedRows(l, {}).Ok());
    EXPECT_EQ(Read(0, QStringLiteral("tx")), "right");
    // 01 is the byte Make stored, unchanged by the UPDATE of tx.
    EXPECT_EQ(Read(0, Postgres() ? QStringLiteral("upper(encode(bin, 'hex'))")
                                 : QStringLiteral("HEX(bin)")),
              "01");
}

// A statement the user edited in the preview runs as it stands, and must change the rows the
// builder confirmed: one that touches two rows is rolled back.
TEST_P(EditedRowsDb, EditedPreviewText)
{
    Make(left, kTable, QStringLiteral("left"), 10);
    Make(right, kTable, QStringLiteral("right"), 20);
    Compare();
    // Both cases share this statement; what counts from it is the one row the builder confirmed,
    // as the SQL itself is replaced by the typed text.
    KQRowStatement st = Build(0, CopyTx(0));
    ASSERT_EQ(st.status, KQRowChangeStatus::Ready);
    struct Case
    {
        const char* name;
        QString text;
        bool ok;
        QString tx1, tx2;
    };
    // The cases build on each other, as the tables aren't made anew. The second changes two rows
    // where one is expected and is undone, so row 1 must still read "typed" from the first.
    const Case cases[] = {
        {"OneRow", QStringLiteral("UPDATE %1 SET tx = 'typed' WHERE id = 1").arg(kTable), true,
         QStringLiteral("typed"), QStringLiteral("same")},
        {"TwoRows", QStringLiteral("UPDATE %1 SET tx = 'both'").arg(kTable), false,
         QStringLiteral("typed"), QStringLiteral("same")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KQEditedSide l;
        l.edited = true;
        l.table = &lt;
        l.statement = &st;
        // Without this flag the builder's SQL would be the one to run, not the text.
        l.useText = true;
        l.text = c.text;
        const KQWriteEditedResult r = KQWriteEditedRows(l, {});
        EXPECT_EQ(r.Ok(), c.ok) << r.errorText.toStdString();
        if (!c.ok) {
            EXPECT_TRUE(r.statement.endsWith("\r\n2 rows were affected, 1 expected."));
        }
        EXPECT_EQ(Read(0, QStringLiteral("tx"), kTable, 1), c.tx1);
        EXPECT_EQ(Read(0, QStringLiteral("tx"), kTable, 2), c.tx2);
    }
}

// Two tables of one SQLite file: both statements run on the left connection in its one
// transaction (a second connection would wait for the first one's write lock).
TEST_P(EditedRowsDb, OneSqliteFileRunsOnOneConnection)
{
    if (!Sqlite())
        GTEST_SKIP() << "SQLite only";
    const QString other = kTable + QStringLiteral("2");
    // Both tables are made through the left connection and so lie in the same file; the second one
    // plays the right side.
    Make(left, kTable, QStringLiteral("left"), 10);
    Make(left, other, QStringLiteral("right"), 20);
    KQConnection second;
    ASSERT_EQ(second.Open(QString::fromStdString(GetParam().leftDsn)), 1);
    ASSERT_TRUE(KQSameSqliteFile(&left, &second));
    ASSERT_FALSE(KQSameSqliteFile(&left, &right));
    // The right table is described through the second connection, so the write-back has to find
    // out by itself that both sides share a file.
    Compare(kTable, other, &second);
    KQRowStatement st[2] = {Build(0, CopyTx(0)), Build(1, CopyTx(1))};
    ASSERT_EQ(st[0].status, KQRowChangeStatus::Ready);
    ASSERT_EQ(st[1].status, KQRowChangeStatus::Ready);
    KQEditedSide sides[2];
    for (int side = 0; side < 2; ++side) {
        sides[side].edited = true;
        sides[side].table = side ? &rt : &lt;
        sides[side].statement = &st[side];
    }
    // Had the second connection run the right statement, it would wait for the left one's write
    // lock and fail.
    const KQWriteEditedResult r = KQWriteEditedRows(sides[0], sides[1]);
    ASSERT_TRUE(r.Ok()) << r.errorText.toStdString() << "\n" << r.statement.toStdString();
    EXPECT_TRUE(r.sharedConnection);
    EXPECT_TRUE(r.saved[0]);
    EXPECT_TRUE(r.saved[1]);
    // The second connection took no part in the write, so it has no transaction to end.
    EXPECT_EQ(second.m_inTransaction, 0);
    EXPECT_EQ(Read(0, QStringLiteral("tx"), kTable), "right");
    // Side 0 is right for both reads, since the left file holds both tables.
    EXPECT_EQ(Read(0, QStringLiteral("tx"), other), "left");
    // second ends with this test body, but rt is a member of the fixture and lives longer; it
    // mustn't keep a pointer to a connection that is gone.
    rt.m_connection = nullptr;
}

// Makes one run of each test per entry of TestDatabases().
INSTANTIATE_TEST_SUITE_P(Drivers, EditedRowsDb, testing::ValuesIn(TestDatabases()),
                         [](const testing::TestParamInfo<TestDbms>& info) {
                             // The DBMS name ends the test's name, as in
                             // "Drivers/EditedRowsDb.CommitThatFails/SQLite". GoogleTest wants
                             // these names unique and made of letters, digits and underscores.
                             return info.param.name;
                         });

} // namespace
