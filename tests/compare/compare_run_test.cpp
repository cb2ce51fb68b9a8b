// The data comparison's runs beyond the case table: the progress calls, stop and cancel, read
// failures and a lost connection, descriptors of a group kind, rows added after the count,
// rows out of key order, and the row identifiers of a table.

#include "../dbaccess/dbtestutil.h"
#include "describe.h"

#include "compare/merge/datacompare.h"
#include "compare/merge/datamerge.h"
#include "dbaccess/jobs/progress.h"
#include "dbaccess/jobs/stop.h"
#include "core/lists/itemlistmodel.h"
#include "core/settings/settings.h"
#include "dbaccess/connection.h"
#include "dbaccess/odbc/cursor.h"
#include "dbaccess/rowid/uniqinfo.h"
#include "dbaccess/rows/recordset.h"
#include "dbaccess/rows/sqlitefile.h"
#include "dbaccess/schema/datarowitem.h"
#include "dbaccess/schema/tableinfo.h"
#include "platform/messagebox.h"

#include "support/recordingboxes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <chrono>
#include <functional>
#include <thread>

using namespace kqtest;

namespace {

// A recording sink that runs a hook on every call.
class HookProgress : public RecordingCompareProgress
{
public:
    // May be left empty, since OnCall tests it before the call. It gets the sink itself, so that a
    // test can read counters such as leftSteps at that moment, and the text of the call that has
    // just come in.
    std::function<void(HookProgress&, const QString&)> hook;
    // Does not call the base's version. The calls list does not depend on it: the test of the
    // progress calls uses this class without a hook and still finds its list filled.
    void OnCall(const QString& line) override
    {
        if (hook)
            hook(*this, line);
    }
};

// Fixture for the tests that run on each configured DBMS: two open connections, left and right,
// and helpers that build small tables and descriptors on them. The table names are fixed and live
// in the databases themselves, so two runs at once against the same databases would disturb each
// other. Tests drop their objects before they create them as well as at the end, because a fatal
// assertion in the middle leaves them behind.
class DataRunDb : public testing::TestWithParam<TestDbms>
{
protected:
    // A fatal failure here keeps the test body from running, so the tests may count on both
    // connections being open. The texts of the recorded message boxes are printed with a failed
    // Open.
    void SetUp() override
    {
        ASSERT_TRUE(TestDatabasesConfigured());
        dbms = GetParam().name;
        ASSERT_EQ(left.Open(QString::fromStdString(GetParam().leftDsn)), 1)
            << boxes.texts.join('\n').toStdString();
        ASSERT_EQ(right.Open(QString::fromStdString(GetParam().rightDsn)), 1)
            << boxes.texts.join('\n').toStdString();
    }

    // The qualified name is needed: inside the class, Exec alone finds this member and hides the
    // function of the same name in kqtest.
    static void Exec(KQConnection& c, const QString& sql) { kqtest::Exec(*c.Database(), sql); }
    // For statements that may fail without harm to the test, above all the DROP of an object that
    // may not exist.
    static void Quiet(KQConnection& c, const QString& sql) { ExecQuiet(*c.Database(), sql); }

    // A table (id INTEGER key, v VARCHAR(40)) with the rows 1..n, v = 'v' || id.
    void MakeNumbered(KQConnection& c, const QString& table, int n)
    {
        // A view left by an aborted ReadFailureEndsTheRunAsFailed has to go before its table, as
        // PostgreSQL refuses to drop a table that a view still uses. Other views over the table
        // are the calling test's to drop before it calls this.
        Quiet(c, QStringLiteral("DROP VIEW kq11r_fail"));
        Quiet(c, QStringLiteral("DROP TABLE ") + table);
        Exec(c, QStringLiteral("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, v VARCHAR(40))")
                    .arg(table));
        // An empty table needs this early return: the recursive query for SQLite gives its first
        // row, 1, before it looks at the limit, so n = 0 would still insert a row.
        if (n <= 0)
            return;
        // Each DBMS makes the numbers with its own row source, in one statement, instead of n
        // inserts. MariaDB carries the limit in the table's name (seq_1_to_10 holds 1 to 10) and
        // needs CONCAT, since || is a logical OR there by default.
        if (dbms == "PostgreSQL")
            Exec(c,
                 QStringLiteral("INSERT INTO %1 SELECT g, 'v' || g FROM generate_series(1, %2) g")
                     .arg(table)
                     .arg(n));
        else if (dbms == "MariaDB")
            Exec(c, QStringLiteral("INSERT INTO %1 SELECT seq, CONCAT('v', seq) FROM seq_1_to_%2")
                        .arg(table)
                        .arg(n));
        else
            Exec(
                c,
                QStringLiteral(
                    "INSERT INTO %1 WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                    "WHERE x < %2) SELECT x, 'v' || x FROM c")
                    .arg(table)
                    .arg(n));
    }

    // The kinds used in these tests are 7 for a table, 8 for a view, 18 for a virtual table kept
    // in the settings and 4 for the group kind. The descriptor is given id as its order. Tests
    // that want the comparison to find the key by itself clear m_orderBy afterwards.
    static void Describe(KQTableInfo& t, KQConnection* c, const QString& name, int kind = 7)
    {
        DescribeTable(t, c, name, {QStringLiteral("id"), QStringLiteral("v")},
                      QStringLiteral("id"), kind);
    }

    // A table with these fields and no order of its own.
    static void DescribeFields(KQTableInfo& t, KQConnection* c, const QString& name,
                               const QStringList& fields)
    {
        // m_orderBy is left alone, so a run on such a descriptor has to take its key from what the
        // database says about the table. The fields carry nothing but their names.
        t.m_connection = c;
        t.m_name = name;
        t.m_kind = 7;
        for (const QString& f : fields) {
            KQTableField field;
            field.name = f;
            t.AddField(field);
        }
    }

    // Every kept pair holds the same row on both sides, numbered from 1 up without gaps.
    static void ExpectIdenticalPrefix(const KQDataCompareResult& r)
    {
        // Comes first so that the index i is good for both stores in the loop. The ASSERT macros
        // leave this helper only, not the test that called it, so the caller goes on after a
        // failure here.
        ASSERT_EQ(r.left->store.GetRowCount(), r.right->store.GetRowCount());
        for (int i = 0; i < r.left->store.GetRowCount(); ++i) {
            const KQRow* a = r.left->store.GetRow(i);
            const KQRow* b = r.right->store.GetRow(i);
            // Row data 0 is the mark of an identical pair. The row at index 0 must hold "1" and
            // "v1", the one at index 4999 "5000" and "v5000", so a lost or doubled row shows at
            // once as a shift.
            ASSERT_EQ(a->GetData(), 0);
            ASSERT_EQ(b->GetData(), 0);
            ASSERT_EQ(a->GetCell(0), QString::number(i + 1));
            ASSERT_EQ(a->GetCell(1), QStringLiteral("v%1").arg(i + 1));
            ASSERT_EQ(b->GetCell(1), a->GetCell(1));
        }
    }

    // Runs the comparison, which must read both sides to their ends.
    static testing::AssertionResult RunToTheEnd(const KQDataCompareJob& job,
                                                KQDataCompareResult& result)
    {
        // Nothing requests a stop on this local object, so an outcome other than Complete is the
        // run's own doing.
        RecordingCompareProgress progress;
        KQCompareStop stop;
        try {
            // The exception is turned into an assertion result so that a caller's ASSERT_TRUE
            // prints the text and detail of the error and ends the test at the caller's line.
            KQRunDataComparison(job, progress, stop, result);
        } catch (const KQException& e) {
            return testing::AssertionFailure()
                   << e.GetText().toStdString() << " / " << e.GetDetail().toStdString();
        }
        if (result.outcome != KQCompareOutcome::Complete)
            return testing::AssertionFailure() << "the run did not complete";
        return testing::AssertionSuccess();
    }

    // Shows that a connection can still be used after a run that failed on it. The error text is
    // dropped, as the answer alone counts.
    bool Answers(KQConnection& c)
    {
        QString error;
        return c.ExecDirect(QStringLiteral("SELECT 1"), &error) == 1;
    }

    // The parameter's name, by which the tests choose the SQL dialect. The else branches that
    // follow "PostgreSQL" and "MariaDB" hold SQLite's form.
    std::string dbms;
    // Declared before the connections, so it is constructed before them and destroyed after them.
    RecordingBoxes boxes;
    KQConnection left;
    KQConnection right;
};

// Pins the exact order and wording of the progress calls for a small run. Other tests lean on this
// order: RowsAddedAfterTheCountAreRead acts on the text "StopButtonEnable 0".
TEST_P(DataRunDb, ProgressCallsOfKeys124Against234)
{
    const QString t = QStringLiteral("kq11r_progress");
    for (KQConnection* c : {&left, &right}) {
        Quiet(*c, QStringLiteral("DROP TABLE ") + t);
        Exec(*c, QStringLiteral("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, v VARCHAR(40))")
                     .arg(t));
    }
    // Merged by key, the two lists give 1 on the left alone, 2 on both, 3 on the right alone and 4
    // on both: two identical pairs and one missing row for each side.
    Exec(left, QStringLiteral("INSERT INTO %1 VALUES (1, 'a'), (2, 'b'), (4, 'd')").arg(t));
    Exec(right, QStringLiteral("INSERT INTO %1 VALUES (2, 'b'), (3, 'c'), (4, 'd')").arg(t));
    KQTableInfo lt, rt;
    Describe(lt, &left, t);
    Describe(rt, &right, t);
    KQDataCompareJob job{&lt, &rt, {}, 0};
    HookProgress progress;
    KQCompareStop stop;
    KQDataCompareResult result;
    KQRunDataComparison(job, progress, stop, result);
    // The range holds the two row counts. The steps are given as amounts, not one call for each
    // row: three rows read make one step of 3. The last call adds up the one-sided rows of both
    // sides, 1 + 1 = 2.
    const std::vector<QString> expected = {
        "PreparationCompar",  "StopButtonEnable 0",   "CancelButtonEnable 0",
        "StopButtonEnable 1", "CancelButtonEnable 1", "SetPogressRange 3 3",
        "PogressStepLeft 3",  "PogressStepRight 3",   "AddMissingAmount 2"};
    EXPECT_EQ(progress.calls, expected);
    EXPECT_EQ(result.leftOnly, 1);
    EXPECT_EQ(result.rightOnly, 1);
    EXPECT_EQ(result.identical, 2);
    EXPECT_EQ(result.StatusText(1), t + QStringLiteral("  - 3 records"));
    Quiet(left, QStringLiteral("DROP TABLE ") + t);
    Quiet(right, QStringLiteral("DROP TABLE ") + t);
}

// The differences are counted as the run finds them, not only at its end: halfway through a
// table a third of whose rows differ, the count shown is about a third of the rows compared.
TEST_P(DataRunDb, DifferencesAreCountedAsTheRunGoes)
{
    const QString t = QStringLiteral("kq11r_counted");
    // The share of differing rows is exact: ids 3, 6 and so on up to 30000 make 10000 of them. The
    // table must be much longer than the few blocks by which the merge may lag, or the halfway
    // count would say nothing.
    constexpr int kRows = 30000;
    MakeNumbered(left, t, kRows);
    MakeNumbered(right, t, kRows);
    // The space after the percent sign keeps the modulo from reading as a place marker of arg().
    Exec(right, QStringLiteral("UPDATE %1 SET v = 'w' WHERE id % 3 = 0").arg(t));
    KQTableInfo lt, rt;
    Describe(lt, &left, t);
    Describe(rt, &right, t);
    KQDataCompareJob job{&lt, &rt, {}, 0};
    KQCompareStop stop;
    HookProgress progress;
    // Means "not taken yet". If the halfway moment never came, this value would also fail the
    // lower bound at the end.
    std::int64_t halfway = -1;
    // Runs on each progress call but stores the count once, at the first call where both sides
    // have read 15000 rows. With a lag of 4000 rows allowed, the count must then be at least 11000
    // / 3 = 3666.
    progress.hook = [&](HookProgress& p, const QString&) {
        if (halfway < 0 && p.leftSteps >= kRows / 2 && p.rightSteps >= kRows / 2)
            halfway = p.differences;
    };
    KQDataCompareResult result;
    KQRunDataComparison(job, progress, stop, result);
    EXPECT_EQ(result.outcome, KQCompareOutcome::Complete);
    // The final result and the running count of the sink must come to the same 10000.
    EXPECT_EQ(result.different, kRows / 3);
    EXPECT_EQ(progress.differences, kRows / 3);
    // Both sides read to half the rows: the pairs merged lag the reads by a block or two.
    EXPECT_GE(halfway, (kRows / 2 - 4000) / 3) << halfway;
    Quiet(left, QStringLiteral("DROP TABLE ") + t);
    Quiet(right, QStringLiteral("DROP TABLE ") + t);
}

// Three runs over 10000 identical rows: a stop through the full comparison, a stop through the
// silent one, and a request that is taken back. The data has no difference on purpose, so a
// stopped run could easily be taken for an identical table if its outcome were not looked at.
TEST_P(DataRunDb, StopKeepsCorrectRowsAndIsNotIdentical)
{
    const QString t = QStringLiteral("kq11r_stop");
    MakeNumbered(left, t, 10000);
    MakeNumbered(right, t, 10000);
    KQTableInfo lt, rt;
    Describe(lt, &left, t);
    Describe(rt, &right, t);
    KQDataCompareJob job{&lt, &rt, {}, 0};
    KQCompareStop stop;
    HookProgress progress;
    // The request is made from inside a progress call, while the run is under way. It is repeated
    // at each later call past the limit, which changes nothing.
    progress.hook = [&](HookProgress& p, const QString&) {
        if (p.leftSteps >= 5000)
            stop.request(KQCompareStop::Stop);
    };
    KQDataCompareResult result;
    KQRunDataComparison(job, progress, stop, result);
    EXPECT_EQ(result.outcome, KQCompareOutcome::Stopped);
    // Rows are read in blocks, so the run need not end at exactly 5000. The upper bound says that
    // a stop takes effect within the next 1000 rows.
    EXPECT_GE(result.side[0].rowsRead, 5000);
    EXPECT_LE(result.side[0].rowsRead, 6000);
    // The sink has been told of all the rows that were read, those of the last block before the
    // stop included.
    EXPECT_EQ(progress.leftSteps, result.side[0].rowsRead);
    ExpectIdenticalPrefix(result);

    // The silent comparison answers 1 for identical, 0 for different and -1 when it has no answer.
    // A stopped run must give -1, although all the rows it saw were equal.
    KQCompareStop silentStop;
    HookProgress silentProgress;
    silentProgress.hook = [&](HookProgress& p, const QString&) {
        if (p.leftSteps >= 5000)
            silentStop.request(KQCompareStop::Stop);
    };
    EXPECT_EQ(
        KQCompareDataSilent(&lt, &rt, KQComparisonOptions(), &silentProgress, &silentStop, nullptr),
        -1);

    // A Cancel withdrawn within one progress call (the package's "No") changes nothing.
    KQCompareStop withdrawn;
    HookProgress again;
    // Limits the request and its withdrawal to the first call past 5000. The rest of the run then
    // works with a stop object that has been asked once and taken back, and must read all 10000
    // rows.
    bool once = false;
    again.hook = [&](HookProgress& p, const QString&) {
        if (p.leftSteps >= 5000 && !once) {
            once = true;
            withdrawn.request(KQCompareStop::Cancel);
            withdrawn.withdraw();
        }
    };
    KQDataCompareResult complete;
    KQRunDataComparison(job, again, withdrawn, complete);
    EXPECT_EQ(complete.outcome, KQCompareOutcome::Complete);
    EXPECT_EQ(complete.side[0].rowsRead, 10000);
    EXPECT_EQ(complete.identical, 10000);
    Quiet(left, QStringLiteral("DROP TABLE ") + t);
    Quiet(right, QStringLiteral("DROP TABLE ") + t);
}

// The right side is a view that gives good rows up to id 14999 and raises an error of the database
// at id 15000. Each DBMS needs its own way to make a query fail in the middle of its rows, and the
// table is long enough that rows have been merged by then.
TEST_P(DataRunDb, ReadFailureEndsTheRunAsFailed)
{
    const QString t = QStringLiteral("kq11r_big");
    MakeNumbered(left, t, 20000);
    MakeNumbered(right, t, 20000);
    if (dbms == "PostgreSQL") {
        Exec(right,
             QStringLiteral(
                 "CREATE OR REPLACE FUNCTION kq11r_boom(i INTEGER) RETURNS VARCHAR AS $$ BEGIN "
                 "IF i = 15000 THEN RAISE EXCEPTION 'kq11 boom at %', i; END IF; "
                 "RETURN 'v' || i; END $$ LANGUAGE plpgsql"));
        Exec(right,
             QStringLiteral("CREATE VIEW kq11r_fail AS SELECT id, kq11r_boom(id) AS v FROM %1")
                 .arg(t));
    } else if (dbms == "MariaDB") {
        // Creating a function that is already there would fail, and this one may be left from an
        // earlier run. The view that uses it was dropped by MakeNumbered above.
        Quiet(right, QStringLiteral("DROP FUNCTION kq11r_boom"));
        // MariaDB wants a stored function declared as DETERMINISTIC, or the like, when its binary
        // log is on. SQLSTATE 45000 is the general state for errors raised by a user's own code.
        Exec(
            right,
            QStringLiteral(
                "CREATE FUNCTION kq11r_boom(i INTEGER) RETURNS VARCHAR(40) DETERMINISTIC BEGIN "
                "IF i = 15000 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'kq11 boom'; END IF; "
                "RETURN CONCAT('v', i); END"));
        Exec(right,
             QStringLiteral("CREATE VIEW kq11r_fail AS SELECT id, kq11r_boom(id) AS v FROM %1")
                 .arg(t));
    } else {
        // SQLite has no statement to raise an error in a plain query, so abs() is given the
        // smallest 64-bit integer, whose positive value does not fit, and reports an integer
        // overflow. It is written as -9223372036854775807 - 1 because the number
        // 9223372036854775808 alone would be read as a floating-point value.
        Exec(right,
             QStringLiteral("CREATE VIEW kq11r_fail AS SELECT id, CASE WHEN id = 15000 THEN "
                            "CAST(abs(-9223372036854775807 - 1) AS TEXT) ELSE v END AS v FROM %1")
                 .arg(t));
    }
    KQTableInfo lt, rt;
    Describe(lt, &left, t);
    Describe(rt, &right, QStringLiteral("kq11r_fail"), 8);
    KQDataCompareJob job{&lt, &rt, {}, 0};
    RecordingCompareProgress progress;
    KQCompareStop stop;
    KQDataCompareResult result;
    // The run reports a failure twice, by the exception and in the result. Both are checked, since
    // the result stays in use after the exception.
    try {
        KQRunDataComparison(job, progress, stop, result);
        ADD_FAILURE() << "no exception";
    } catch (const KQException& e) {
        EXPECT_EQ(e.GetCode(), 1);
        // Side 0 is the left one and side 1 the right one, as in result.side.
        EXPECT_EQ(e.GetSide(), 1);
        EXPECT_EQ(e.GetText(), QStringLiteral("Common Error into Database Operation"));
        EXPECT_FALSE(e.GetDetail().isEmpty());
        // A failed statement must not be taken for a lost connection: the session is still there,
        // which the query at the end confirms.
        EXPECT_FALSE(e.IsConnectionLost());
    }
    EXPECT_EQ(result.outcome, KQCompareOutcome::Failed);
    ASSERT_TRUE(result.error.has_value());
    // The row that failed cannot have been counted as read. The pairs merged before it stay in the
    // result and must be right, which the next line checks.
    EXPECT_LT(result.side[1].rowsRead, 15000);
    ExpectIdenticalPrefix(result);
    QString error;
    // The silent comparison does not throw. It answers -1 and hands the reason over through the
    // last argument, which may be null where the caller does not want it, as other tests here do.
    EXPECT_EQ(KQCompareDataSilent(&lt, &rt, KQComparisonOptions(), nullptr, nullptr, &error), -1);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(Answers(right));
    // The view goes first, because PostgreSQL does not drop a table while a view depends on it.
    Quiet(right, QStringLiteral("DROP VIEW kq11r_fail"));
    Quiet(left, QStringLiteral("DROP TABLE ") + t);
    Quiet(right, QStringLiteral("DROP TABLE ") + t);
}

// The descriptors belong to the caller, who must find their kind unchanged whichever way the run
// ends. It is checked after a complete run and after one that throws.
TEST_P(DataRunDb, GroupKindIsRestoredAfterRunAndFailure)
{
    const QString t = QStringLiteral("kq11r_group");
    MakeNumbered(left, t, 3);
    MakeNumbered(right, t, 3);
    KQTableInfo lt, rt;
    Describe(lt, &left, t, 4);
    Describe(rt, &right, t, 4);
    KQDataCompareJob job{&lt, &rt, {}, 0};
    RecordingCompareProgress progress;
    KQCompareStop stop;
    KQDataCompareResult result;
    KQRunDataComparison(job, progress, stop, result);
    EXPECT_EQ(result.outcome, KQCompareOutcome::Complete);
    EXPECT_EQ(result.identical, 3);
    EXPECT_EQ(lt.GetKind(), 4);
    EXPECT_EQ(rt.GetKind(), 4);

    // No such table exists, so the run throws. The left descriptor was usable and must still come
    // back with kind 4, as must the one that caused the failure.
    KQTableInfo missing;
    Describe(missing, &right, QStringLiteral("kq11r_not_there"), 4);
    KQDataCompareJob failing{&lt, &missing, {}, 0};
    EXPECT_THROW(KQRunDataComparison(failing, progress, stop, result), KQException);
    // The result object is used a second time. Its Complete from the first run must have been
    // replaced.
    EXPECT_EQ(result.outcome, KQCompareOutcome::Failed);
    EXPECT_EQ(lt.GetKind(), 4);
    EXPECT_EQ(missing.GetKind(), 4);
    Quiet(left, QStringLiteral("DROP TABLE ") + t);
    Quiet(right, QStringLiteral("DROP TABLE ") + t);
}

TEST_P(DataRunDb, RowsAddedAfterTheCountAreRead)
{
    const QString t = QStringLiteral("kq11r_added");
    MakeNumbered(left, t, 10);
    MakeNumbered(right, t, 10);
    // The rows are added over a third connection to the right database, because the hook runs
    // inside a progress call while the comparison is using left and right.
    KQConnection writer;
    ASSERT_EQ(writer.Open(QString::fromStdString(GetParam().rightDsn)), 1);
    KQTableInfo lt, rt;
    Describe(lt, &left, t);
    Describe(rt, &right, t);
    KQDataCompareJob job{&lt, &rt, {}, 0};
    // The moment between the count and the cursors' open exists where the counts come first;
    // counts beside the read have no such moment.
    job.countsBesideRead = false;
    HookProgress progress;
    // Waits for the one progress call that falls between the count and the opening of the cursors.
    // The marker %2 stands twice in the statement and arg() replaces both, so i = 11 inserts (11,
    // 'v11').
    progress.hook = [&](HookProgress&, const QString& line) {
        if (line == QLatin1String("StopButtonEnable 0"))
            for (int i = 11; i <= 15; ++i)
                Exec(writer, QStringLiteral("INSERT INTO %1 VALUES (%2, 'v%2')").arg(t).arg(i));
    };
    KQCompareStop stop;
    KQDataCompareResult result;
    KQRunDataComparison(job, progress, stop, result);
    EXPECT_EQ(result.outcome, KQCompareOutcome::Complete);
    // The count was taken before the insert and is not corrected afterwards. The rows read may
    // therefore be more than the rows expected, and the steps follow the rows read.
    EXPECT_EQ(result.side[1].expected, 10);
    // A SQLite table read from its file is counted and read in one read transaction: the rows
    // added after its start are no part of that state.
    const int read = GetParam().name == "SQLite" && KQSqliteFile::Enabled() ? 10 : 15;
    EXPECT_EQ(result.side[1].rowsRead, read);
    // The left table ends at id 10, so each added row that is read has no partner: 15 - 10 = 5 of
    // them, or none where the read did not see them.
    EXPECT_EQ(result.rightOnly, read - 10);
    EXPECT_EQ(progress.rightSteps, read);
    writer.Close();
    Quiet(left, QStringLiteral("DROP TABLE ") + t);
    Quiet(right, QStringLiteral("DROP TABLE ") + t);
}

// A virtual table whose statement orders its rows otherwise than the key (descending) is read
// in the key's order, as the other side is. Where its statement cannot be read so (it names the
// key column twice) it runs in its own order, and the run fails naming that order as the cause.
TEST_P(DataRunDb, VirtualSideIsReadInTheKeysOrder)
{
    // Placed before the first setting is written and kept to the end of the test, because the
    // statements of virtual tables are looked up in the settings while the runs below are going
    // on.
    SettingsPlace place;
    const QString t = QStringLiteral("kq11r_order");
    MakeNumbered(left, t, 3);
    MakeNumbered(right, t, 3);
    struct Case
    {
        const char* name;
        const char* select; // the left virtual table's statement, %1 the table
        const char* right;  // the right one's
        const char* error;  // the run's error, none when it completes
    };
    // In the second case v runs v3, v2, v1, so ordering by v descending turns the ids round as
    // well. In the third the rows come as 3, 2, 1, and the first break of the key order is at row
    // 2, counted from 1, as the message says.
    const Case cases[] = {
        {"descending", "SELECT id, v FROM %1 ORDER BY id DESC", "SELECT id, v FROM %1 ORDER BY id",
         nullptr},
        {"descending by another column", "SELECT id, v FROM %1 ORDER BY v DESC",
         "SELECT id, v FROM %1", nullptr},
        {"the key column twice", "SELECT id, v, id AS id FROM %1 ORDER BY id DESC",
         "SELECT id, v, id AS id FROM %1 ORDER BY id",
         "The rows of the virtual table 'kq11_desc' are not in key order at row 2: they come in "
         "the order of its own statement (ORDER BY id DESC), which cannot be read in the key's "
         "order (id, ascending)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A virtual table is an entry in the section named after its data source, with the table's
        // name as the key and the statement as the value. Each case overwrites the entries of the
        // one before.
        ASSERT_TRUE(KQSetConSettingString(QStringLiteral("CUSTOMTABLE_") + left.m_dataSourceName,
                                          QStringLiteral("kq11_desc"),
                                          QString::fromLatin1(c.select).arg(t)));
        ASSERT_TRUE(KQSetConSettingString(QStringLiteral("CUSTOMTABLE_") + right.m_dataSourceName,
                                          QStringLiteral("kq11_asc"),
                                          QString::fromLatin1(c.right).arg(t)));
        KQTableInfo lt, rt;
        Describe(lt, &left, QStringLiteral("kq11_desc"), 18);
        Describe(rt, &right, QStringLiteral("kq11_asc"), 18);
        KQDataCompareJob job{&lt, &rt, {}, 0};
        RecordingCompareProgress progress;
        KQCompareStop stop;
        KQDataCompareResult result;
        // A case without an error text must complete with all three rows paired, which shows that
        // the descending statement was read in the key's order and not merely accepted.
        if (!c.error) {
            KQRunDataComparison(job, progress, stop, result);
            EXPECT_EQ(result.outcome, KQCompareOutcome::Complete);
            EXPECT_EQ(result.identical, 3);
            EXPECT_EQ(result.differenceRows.size(), 0u);
            EXPECT_EQ(
                KQCompareDataSilent(&lt, &rt, KQComparisonOptions(), nullptr, nullptr, nullptr), 1);
            continue;
        }
        try {
            KQRunDataComparison(job, progress, stop, result);
            ADD_FAILURE() << "no exception";
        } catch (const KQException& e) {
            // The right statement names id twice as well, but its own order is ascending and so
            // agrees with the key. The left side is the one at fault.
            EXPECT_EQ(e.GetSide(), 0);
            EXPECT_EQ(e.GetText(), QString::fromLatin1(c.error));
            EXPECT_FALSE(e.IsConnectionLost());
        }
        EXPECT_EQ(result.outcome, KQCompareOutcome::Failed);
        // The count had been taken before the order was found to be broken, so the expected number
        // is there even in a failed result.
        EXPECT_EQ(result.side[0].expected, 3);
        EXPECT_EQ(KQCompareDataSilent(&lt, &rt, KQComparisonOptions(), nullptr, nullptr, nullptr),
                  -1);
        EXPECT_EQ(lt.GetKind(), 18);
    }
    Quiet(left, QStringLiteral("DROP TABLE ") + t);
    Quiet(right, QStringLiteral("DROP TABLE ") + t);
}

// A view compared with a table takes the table's key, which the catalog cannot promise for the
// view: a view that repeats a key fails the run, naming it, rather than pair its rows by it.
TEST_P(DataRunDb, AViewThatRepeatsTheTablesKeyIsNotPairedByIt)
{
    const QString t = QStringLiteral("kq112r_keyed");
    const QString view = QStringLiteral("kq112r_twice");
    // MakeNumbered drops a different view, so this one has to go here, before its table is
    // dropped.
    Quiet(right, QStringLiteral("DROP VIEW ") + view);
    MakeNumbered(left, t, 3);
    MakeNumbered(right, t, 3);
    // UNION ALL keeps the repeated row, where UNION would remove it. In key order the view gives
    // 1, 2, 2, 3, so the third row repeats the key of the second, and that is the row the message
    // names.
    Exec(right, QStringLiteral("CREATE VIEW %1 AS SELECT id, v FROM %2 UNION ALL SELECT id, v "
                               "FROM %2 WHERE id = 2")
                    .arg(view, t));
    KQTableInfo lt, rt;
    Describe(lt, &left, t);
    Describe(rt, &right, view, 8);
    // With no order given on either side the run has to choose the key, and it takes id from the
    // primary key of the left table.
    lt.m_orderBy.Clear();
    rt.m_orderBy.Clear();
    KQDataCompareJob job{&lt, &rt, {}, 0};
    RecordingCompareProgress progress;
    KQCompareStop stop;
    KQDataCompareResult result;
    try {
        KQRunDataComparison(job, progress, stop, result);
        // If the run does go through, the counts tell how the repeated row was paired.
        ADD_FAILURE() << "no exception; identical " << result.identical << ", right only "
                      << result.rightOnly;
    } catch (const KQException& e) {
        EXPECT_EQ(e.GetSide(), 1);
        EXPECT_EQ(e.GetText(),
                  QStringLiteral("The key (id) does not tell the rows of the view 'kq112r_twice' "
                                 "apart: row 3 repeats the key of the row before. Name key fields "
                                 "that identify its rows, or compare without sorting."));
    }
    EXPECT_EQ(result.outcome, KQCompareOutcome::Failed);
    Quiet(right, QStringLiteral("DROP VIEW ") + view);
    Quiet(left, QStringLiteral("DROP TABLE ") + t);
    Quiet(right, QStringLiteral("DROP TABLE ") + t);
}

// A virtual table whose definition holds a second statement, or whose one statement writes, is
// not compared: the comparison fails with the reason before either side's statement (or count)
// is sent, and the table keeps its rows.
TEST_P(DataRunDb, AVirtualTableOfTwoStatementsIsNotCompared)
{
    SettingsPlace place;
    const QString t = QStringLiteral("kq97_cmp");
    MakeNumbered(left, t, 3);
    MakeNumbered(right, t, 3);
    struct Case
    {
        const char* definition; // %1: the table
        const char* refusal;
    };
    // The second case returns rows through RETURNING, so it looks like a query to a caller that
    // merely asks for a result set. It must be refused for what it does.
    const Case cases[] = {
        {"SELECT id, v FROM %1 ORDER BY id; DELETE FROM %1",
         "The virtual table 'kq97_two' is not run: its text holds more than one SQL statement. A "
         "virtual table is one SELECT statement."},
        {"DELETE FROM %1 RETURNING id, v",
         "The virtual table 'kq97_two' is not run: it is not a query. A virtual table is one "
         "SELECT statement."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.definition);
        // The marker %1 may stand in the definition more than once, and arg() fills in the table's
        // name at each place.
        ASSERT_TRUE(KQSetConSettingString(QStringLiteral("CUSTOMTABLE_") + right.m_dataSourceName,
                                          QStringLiteral("kq97_two"),
                                          QString::fromUtf8(c.definition).arg(t)));
        KQTableInfo lt, rt;
        Describe(lt, &left, t);
        Describe(rt, &right, QStringLiteral("kq97_two"), 18);
        KQDataCompareJob job{&lt, &rt, {}, 0};
        RecordingCompareProgress progress;
        KQCompareStop stop;
        KQDataCompareResult result;
        try {
            KQRunDataComparison(job, progress, stop, result);
            ADD_FAILURE() << "no exception";
        } catch (const KQException& e) {
            EXPECT_EQ(e.GetSide(), 1);
            EXPECT_EQ(e.GetText(), QString::fromUtf8(c.refusal));
        }
        EXPECT_EQ(result.outcome, KQCompareOutcome::Failed);
        // Counts the rows in the database itself: an error message alone would not prove that the
        // DELETE was never sent. The tables are made once, before the loop, so a loss in the first
        // case would show in the second as well.
        odbc::Cursor count(*right.Database(), QStringLiteral("SELECT COUNT(*) FROM %1").arg(t));
        ASSERT_TRUE(count.next());
        EXPECT_EQ(count.text(0).value_or(QString()), QStringLiteral("3"));
    }
    Quiet(left, QStringLiteral("DROP TABLE ") + t);
    Quiet(right, QStringLiteral("DROP TABLE ") + t);
}

// A virtual table over the real table, its columns aliased so that the catalog describes none
// of them, against the real table: the key of the table orders both sides, as a number (ids
// past 9 would be out of order as texts), also when both share one connection.
TEST_P(DataRunDb, VirtualTableAgainstItsRealTable)
{
    SettingsPlace place;
    const QString t = QStringLiteral("kq11r_real");
    struct Case
    {
        const char* name;
        bool virtualOnRight; // the virtual table on the right connection, else on the left one
        const char* value;   // the SELECT's v column
        const char* changeRightData;
    };
    // Both cases change the row with id 3 and nothing else, once in the stored data and once in
    // the SELECT. One set of expectations therefore serves both.
    const Case cases[] = {
        {"changed in the right table", true, "p.v", "UPDATE %1 SET v = 'changed' WHERE id = 3"},
        {"changed by the SELECT", false, "CASE WHEN p.id = 3 THEN 'changed' ELSE p.v END", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, since the first one alters the right table. Twelve rows are
        // enough to tell the orders apart: as texts, 10, 11 and 12 would come between 1 and 2.
        MakeNumbered(left, t, 12);
        MakeNumbered(right, t, 12);
        if (c.changeRightData)
            Exec(right, QString::fromLatin1(c.changeRightData).arg(t));
        // In the second case this is the left connection, so the table and the virtual table are
        // both read over one connection.
        KQConnection& virtualConnection = c.virtualOnRight ? right : left;
        ASSERT_TRUE(KQSetConSettingString(
            QStringLiteral("CUSTOMTABLE_") + virtualConnection.m_dataSourceName,
            QStringLiteral("kq11_aliased"),
            QStringLiteral("SELECT p.id AS id, %1 AS v FROM %2 p ORDER BY p.id")
                .arg(QString::fromLatin1(c.value), t)));
        KQTableInfo lt, rt;
        Describe(lt, &left, t);
        lt.m_orderBy.Clear(); // the table's primary key
        Describe(rt, &virtualConnection, QStringLiteral("kq11_aliased"), 18);
        rt.m_orderBy.Clear();
        KQDataCompareJob job{&lt, &rt, {}, 0};
        KQDataCompareResult result;
        ASSERT_TRUE(RunToTheEnd(job, result));
        EXPECT_EQ(result.side[0].rowsRead, 12);
        EXPECT_EQ(result.side[1].rowsRead, 12);
        EXPECT_EQ(result.identical, 11);
        EXPECT_EQ(result.different, 1);
        EXPECT_EQ(result.leftOnly, 0);
        EXPECT_EQ(result.rightOnly, 0);
        // The indexes are counted from 0 in the merged rows, so the pair with id 3 is at index 2.
        EXPECT_EQ(result.differenceRows, (std::vector<std::uint32_t>{2}));
        ASSERT_EQ(result.right->store.GetRowCount(), 12);
        for (int i = 0; i < 12; ++i) {
            const KQRow* a = result.left->store.GetRow(i);
            const KQRow* b = result.right->store.GetRow(i);
            // 111000 is the row data of a pair that differs and 0 that of an identical one. Both
            // rows of a pair carry the same mark.
            EXPECT_EQ(a->GetData(), i == 2 ? 111000 : 0) << i;
            EXPECT_EQ(b->GetData(), a->GetData()) << i;
            EXPECT_EQ(a->GetCell(0), QString::number(i + 1));
            EXPECT_EQ(b->GetCell(0), a->GetCell(0));
            EXPECT_EQ(b->GetCell(1), i == 2 ? QStringLiteral("changed") : a->GetCell(1));
        }
        EXPECT_EQ(KQCompareDataSilent(&lt, &rt, KQComparisonOptions(), nullptr, nullptr, nullptr),
                  0);
        // The real table's columns are read under its own kind, the connection shared or not,
        // so that its values are compared by their types; the connection's kind comes back.
        {
            // Prepare reads the column descriptions and may change the kind on the connection
            // while it does so. The value is saved here to prove that it has been put back by the
            // time Prepare returns.
            const int kindBefore = left.m_currentObjectKind;
            KQMergeSetup setup;
            setup.left = &lt;
            setup.right = &rt;
            // The merge is used directly here, without the run around it, because its column
            // descriptions are what is checked. Prepare has to come before Open, and the columns
            // are looked at once the cursors are open.
            KQDataMerge merge(setup, nullptr, nullptr);
            merge.Prepare();
            EXPECT_EQ(left.m_currentObjectKind, kindBefore);
            ASSERT_TRUE(merge.Open());
            ASSERT_EQ(merge.Columns(0).GetOrigCount(), 2);
            // Exact means that id is compared as a number. Under a text class, 10 would sort
            // before 2 and the merge would lose its pairs.
            EXPECT_EQ(KQGetValueClass(merge.Columns(0).GetOrigAt(0)->sqlType), KQValueClass::Exact);
            // The aliased columns have no catalog description: the cursor's own is taken.
            ASSERT_EQ(merge.Columns(1).GetOrigCount(), 2);
            EXPECT_EQ(KQGetValueClass(merge.Columns(1).GetOrigAt(0)->sqlType), KQValueClass::Exact);
        }
    }
    Quiet(left, QStringLiteral("DROP TABLE ") + t);
    Quiet(right, QStringLiteral("DROP TABLE ") + t);
}

// A virtual table lists its columns in its own order, which is not the descriptor's order by
// name, and a column it names without its table gets no catalog description: each value is
// compared under its own column's description (name is no BIT column).
TEST_P(DataRunDb, VirtualTableColumnsKeepTheirOwnDescriptions)
{
    SettingsPlace place;
    const QString t = QStringLiteral("kq11r_flags");
    for (KQConnection* c : {&left, &right}) {
        Quiet(*c, QStringLiteral("DROP TABLE ") + t);
        Exec(*c, QStringLiteral("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, flag BOOLEAN, "
                                "name VARCHAR(20), note VARCHAR(20))")
                     .arg(t));
    }
    // The two tables differ in one place, the name of row 1, 'abc' against 'xyz'. The expected
    // result is therefore one different pair at index 0 and one identical pair.
    Exec(left, QStringLiteral("INSERT INTO %1 VALUES (1, TRUE, 'abc', 'n'), (2, TRUE, 'same', "
                              "'n')")
                   .arg(t));
    Exec(right, QStringLiteral("INSERT INTO %1 VALUES (1, TRUE, 'xyz', 'n'), (2, TRUE, 'same', "
                               "'n')")
                    .arg(t));
    struct Case
    {
        const char* name;
        const char* select; // %1 the table
        QStringList columns;
    };
    // In the first case the statement gives name, id, flag while the descriptor sorted by name
    // gives flag, id, name, so a mix-up of the two orders would put name under the description of
    // flag. In the second, note comes without its table's name, in first place, where a missing
    // description could shift the others.
    const Case cases[] = {
        {"named columns sorted by name",
         "SELECT %1.name AS name, %1.id AS id, %1.flag AS flag FROM %1 ORDER BY id",
         {"name", "id", "flag"}},
        {"an unqualified column first",
         "SELECT note, %1.name, %1.flag, %1.id FROM %1 ORDER BY id",
         {"note", "name", "flag", "id"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KQTableInfo sides[2];
        KQConnection* connections[2] = {&left, &right};
        const QStringList& names = c.columns;
        // Both sides get the same statement and the same fields, each on its own connection.
        for (int s = 0; s < 2; ++s) {
            ASSERT_TRUE(KQSetConSettingString(
                QStringLiteral("CUSTOMTABLE_") + connections[s]->m_dataSourceName,
                QStringLiteral("kq11_flags_v"), QString::fromLatin1(c.select).arg(t)));
            KQTableInfo& v = sides[s];
            v.m_connection = connections[s];
            v.m_name = QStringLiteral("kq11_flags_v");
            v.m_kind = 18;
            v.m_sortMode = 2; // fields by name
            // selectIndex counts from 0 and ordinal from 1, both in the order of the statement. In
            // the first case flag gets selectIndex 2 and ordinal 3, and keeps them when the sort
            // moves it to the front.
            for (int i = 0; i < names.size(); ++i) {
                KQTableField field;
                field.name = names[i];
                field.selectIndex = static_cast<std::int16_t>(i);
                field.ordinal = static_cast<std::int16_t>(i + 1);
                v.AddField(field);
            }
            // Has to follow the last AddField. From here on, a field's place in the list no longer
            // tells its place in the statement.
            v.SortFields();
            // The index given with the key is its place in the SELECT, 1 in the first case and 3
            // in the second, and not its place among the sorted fields.
            v.m_orderBy.Add(QStringLiteral("id"), static_cast<std::uint32_t>(names.indexOf("id")));
        }
        KQDataCompareJob job{&sides[0], &sides[1], {}, 0};
        KQDataCompareResult result;
        ASSERT_TRUE(RunToTheEnd(job, result));
        EXPECT_EQ(result.different, 1);
        EXPECT_EQ(result.identical, 1);
        EXPECT_EQ(result.differenceRows, (std::vector<std::uint32_t>{0}));
        EXPECT_EQ(KQCompareDataSilent(&sides[0], &sides[1], KQComparisonOptions(), nullptr, nullptr,
                                      nullptr),
                  0);
    }
    Quiet(left, QStringLiteral("DROP TABLE ") + t);
    Quiet(right, QStringLiteral("DROP TABLE ") + t);
}

// Date-time keys whose texts sort unlike their values (MariaDB's TIME beyond 99 hours and below
// zero): the database's order is the values' (on SQLite, which keeps them as texts, the
// texts'), and the same rows on both sides, inserted in other orders, are all identical.
TEST_P(DataRunDb, DateTimeKeysInTheDatabasesOrder)
{
    struct Case
    {
        // The DBMS the case is meant for. The loop passes over the cases of the others.
        const char* dbms;
        const char* type;
        std::vector<const char*> keys; // in the database's order
    };
    const Case cases[] = {
        {"MariaDB",
         "TIME(3)",
         {"-838:59:59", "-100:00:00", "-99:00:00", "-02:00:00", "-01:00:00", "-00:00:00.5",
          "-00:00:00.25", "00:00:00", "09:00:00", "10:00:00", "99:00:00", "100:00:00",
          "838:59:59"}},
        // PostgreSQL's years past 9999 would show it too, but psqlODBC reads them wrongly into
        // its date structure ('10000-01-01' as 1000-12-14): that is the reader's to mend.
        {"PostgreSQL",
         "TIMESTAMP(3)",
         {"0001-01-01 00:00:00", "2024-01-01 10:00:00", "2024-01-01 10:00:00.5",
          "9999-12-31 23:59:59.999"}},
        {"SQLite", "DATE", {"10000-01-01", "2024-01-01", "9999-12-31"}},
    };
    const QString t = QStringLiteral("kq11r_moments");
    // Counts the cases that fitted the current DBMS. Without the check at the end, a name that
    // matched none of them would let the test pass with nothing compared.
    int ran = 0;
    for (const Case& c : cases) {
        if (dbms != c.dbms)
            continue;
        ++ran;
        SCOPED_TRACE(c.type);
        for (KQConnection* conn : {&left, &right}) {
            Quiet(*conn, QStringLiteral("DROP TABLE ") + t);
            Exec(*conn, QStringLiteral("CREATE TABLE %1 (k %2 NOT NULL PRIMARY KEY, v VARCHAR(10))")
                            .arg(t, QLatin1String(c.type)));
        }
        const int n = static_cast<int>(c.keys.size());
        // The left table gets the keys in order and the right one in reverse, so neither can rely
        // on the order of insertion. The number in v belongs to the key and not to the insert:
        // with 13 keys, the right table starts with the last key and 'v12', the same pair that the
        // left table inserts last.
        for (int i = 0; i < n; ++i) {
            Exec(left, QStringLiteral("INSERT INTO %1 VALUES ('%2', 'v%3')")
                           .arg(t, QLatin1String(c.keys[static_cast<size_t>(i)]))
                           .arg(i));
            const int j = n - 1 - i;
            Exec(right, QStringLiteral("INSERT INTO %1 VALUES ('%2', 'v%3')")
                            .arg(t, QLatin1String(c.keys[static_cast<size_t>(j)]))
                            .arg(j));
        }
        KQTableInfo lt, rt;
        DescribeFields(lt, &left, t, {"k", "v"});
        DescribeFields(rt, &right, t, {"k", "v"});
        KQDataCompareJob job{&lt, &rt, {}, 0};
        job.options.nDataAutoSort = 1; // the primary key
        KQDataCompareResult result;
        ASSERT_TRUE(RunToTheEnd(job, result));
        EXPECT_EQ(result.identical, n);
        // If the merge ordered the keys otherwise than the database does, pairs would be missed
        // and show up here as one-sided rows, or the run would fail as out of order.
        EXPECT_EQ(result.different + result.leftOnly + result.rightOnly, 0);
        EXPECT_EQ(KQCompareDataSilent(&lt, &rt, job.options, nullptr, nullptr, nullptr), 1);
        Quiet(left, QStringLiteral("DROP TABLE ") + t);
        Quiet(right, QStringLiteral("DROP TABLE ") + t);
    }
    EXPECT_GT(ran, 0);
}

// A unique index that holds only where its predicate does keys no rows: with it, two rows of
// one code (one of them inactive) paired up across the sides and were reported different. A
// whole unique index keys the rows instead; without one, the rule for a table without a key
// applies. (MariaDB has no partial indexes.)
TEST_P(DataRunDb, PartialUniqueIndexIsNoKey)
{
    if (dbms == "MariaDB")
        GTEST_SKIP() << "no partial indexes";
    const QString t = QStringLiteral("kq11r_partial");
    // The code 'a' occurs twice, once inactive and once active, which the index on code allows
    // because it covers active rows only. The values of v are all different, so v can serve as a
    // key.
    const char* rows[] = {"'a', 0, 'x'", "'a', 1, 'y'", "'b', 1, 'z'"};
    for (const bool wholeIndex : {true, false}) {
        SCOPED_TRACE(wholeIndex ? "with a whole unique index" : "with the partial index only");
        for (KQConnection* c : {&left, &right}) {
            Quiet(*c, QStringLiteral("DROP TABLE ") + t);
            Exec(*c, QStringLiteral("CREATE TABLE %1 (code VARCHAR(10) NOT NULL, active INTEGER "
                                    "NOT NULL, v VARCHAR(10) NOT NULL)")
                         .arg(t));
            // The partial index exists in both passes. The whole one is added in the first pass
            // alone, and its name sorts after the partial one's.
            if (wholeIndex)
                Exec(*c, QStringLiteral("CREATE UNIQUE INDEX kq11r_partial_z ON %1 (v)").arg(t));
            Exec(*c, QStringLiteral("CREATE UNIQUE INDEX kq11r_partial_a ON %1 (code) WHERE "
                                    "active = 1")
                         .arg(t));
        }
        // The right table gets the rows in reverse, 'b' first. Paired by code, or in the order
        // they were stored, the rows with 'a' could meet the wrong partner.
        for (int i = 0; i < 3; ++i) {
            Exec(left, QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(t, QLatin1String(rows[i])));
            Exec(right,
                 QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(t, QLatin1String(rows[2 - i])));
        }
        KQTableInfo lt, rt;
        DescribeFields(lt, &left, t, {"code", "active", "v"});
        DescribeFields(rt, &right, t, {"code", "active", "v"});
        KQMergeSetup setup;
        setup.left = &lt;
        setup.right = &rt;
        {
            // Prepare is enough to have the keys chosen, so no cursor is opened. The inner block
            // ends this merge before the full run below uses the same descriptors and connections.
            KQDataMerge merge(setup, nullptr, nullptr);
            merge.Prepare();
            EXPECT_EQ(merge.Side(0).keys.GetNames(),
                      wholeIndex ? QStringList{QStringLiteral("v")} : QStringList());
            EXPECT_EQ(merge.Side(1).keys.GetNames(), merge.Side(0).keys.GetNames());
        }
        // Without a key there is no pairing by key to check, so this pass ends with the empty list
        // of key names.
        if (!wholeIndex)
            continue;
        KQDataCompareJob job{&lt, &rt, {}, 0};
        job.options.nDataAutoSort = 1;
        KQDataCompareResult result;
        ASSERT_TRUE(RunToTheEnd(job, result));
        EXPECT_EQ(result.identical, 3);
        EXPECT_EQ(result.different + result.leftOnly + result.rightOnly, 0);
    }
    Quiet(left, QStringLiteral("DROP TABLE ") + t);
    Quiet(right, QStringLiteral("DROP TABLE ") + t);
}

// Both descriptors point to the left connection, so the two reads have to share it. The tables are
// 2500 rows long, and the differences lie near the beginning and near the end, so rows put out of
// step by the sharing would show.
TEST_P(DataRunDb, TwoTablesOnOneConnectionAreReadInTurn)
{
    const QString a = QStringLiteral("kq11r_one_a");
    const QString b = QStringLiteral("kq11r_one_b");
    MakeNumbered(left, a, 2500);
    MakeNumbered(left, b, 2500);
    Exec(left, QStringLiteral("DELETE FROM %1 WHERE id = 7").arg(a));
    Exec(left, QStringLiteral("UPDATE %1 SET v = 'changed' WHERE id = 2400").arg(b));
    KQTableInfo lt, rt;
    Describe(lt, &left, a);
    Describe(rt, &left, b);
    KQDataCompareJob job{&lt, &rt, {}, 0};
    RecordingCompareProgress progress;
    KQCompareStop stop;
    KQDataCompareResult result;
    KQRunDataComparison(job, progress, stop, result);
    EXPECT_EQ(result.outcome, KQCompareOutcome::Complete);
    EXPECT_EQ(result.side[0].rowsRead, 2499);
    EXPECT_EQ(result.side[1].rowsRead, 2500);
    EXPECT_EQ(result.rightOnly, 1);
    EXPECT_EQ(result.different, 1);
    EXPECT_EQ(result.identical, 2498);
    // The row with id 7 is missing on the left but still takes a place in the merged list, at
    // index 6. The places after it thus stay equal to id - 1, and id 2400 is at 2399. Of the 2499
    // pairs one differs, which leaves 2498 identical.
    EXPECT_EQ(result.differenceRows, (std::vector<std::uint32_t>{6, 2399}));
    EXPECT_EQ(KQCompareDataSilent(&lt, &rt, KQComparisonOptions(), nullptr, nullptr, nullptr), 0);
    Quiet(left, QStringLiteral("DROP TABLE ") + a);
    Quiet(left, QStringLiteral("DROP TABLE ") + b);
}

// NULL, the text "[Null]", an empty text, no bytes and bytes shown as the text they read as:
// the kept rows keep each cell's kind, through the grid model, copies and assignments, and the
// record details of a pair agree with its mark.
TEST_P(DataRunDb, CellKindsReachTheResultListsAndRecordDetails)
{
    const QString t = QStringLiteral("kq16_kinds");
    QString bytesType = QStringLiteral("BLOB");
    // Writes bytes given as hex digits as a literal of the current DBMS. An empty string gives a
    // value of no bytes, which is not NULL.
    std::function<QString(const char*)> literal = [](const char* hex) {
        return QStringLiteral("X'%1'").arg(QLatin1String(hex));
    };
    if (dbms == "PostgreSQL") {
        bytesType = QStringLiteral("BYTEA");
        literal = [](const char* hex) {
            return QStringLiteral("decode('%1', 'hex')").arg(QLatin1String(hex));
        };
    } else if (dbms == "MariaDB") {
        bytesType = QStringLiteral("VARBINARY(40)");
    }
    Quiet(left, QStringLiteral("DROP TABLE ") + t);
    Quiet(right, QStringLiteral("DROP TABLE ") + t);
    // The column v holds bytes on the left and text on the right, so each pair brings two kinds of
    // cell together.
    Exec(left, QStringLiteral("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, v %2)")
                   .arg(t, bytesType));
    Exec(right,
         QStringLiteral("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, v VARCHAR(40))").arg(t));
    // The byte 0x41 is shown as its hex digits "41", the same characters that the right table
    // holds as text in row 4.
    Exec(left, QStringLiteral("INSERT INTO %1 VALUES (1, NULL), (2, NULL), (3, %2), (4, %3)")
                   .arg(t, literal(""), literal("41")));
    Exec(right, QStringLiteral("INSERT INTO %1 VALUES (1, '[Null]'), (2, ''), (3, NULL), (4, '41')")
                    .arg(t));
    KQTableInfo lt, rt;
    Describe(lt, &left, t);
    Describe(rt, &right, t);
    KQDataCompareJob job{&lt, &rt, {}, 0};
    RecordingCompareProgress progress;
    KQCompareStop stop;
    KQDataCompareResult result;
    ASSERT_NO_THROW(KQRunDataComparison(job, progress, stop, result));
    ASSERT_EQ(result.outcome, KQCompareOutcome::Complete);

    using K = KQRowCellKind;
    struct Expected
    {
        const char* leftText;
        K leftKind;
        const char* rightText;
        K rightKind;
    };
    // In rows 1 and 4 both sides show the same text, and only the kind of the cell tells them
    // apart. That is why text and kind are checked separately.
    const Expected expected[] = {{"[Null]", K::Null, "[Null]", K::Text},
                                 {"[Null]", K::Null, "", K::Text},
                                 {"", K::Bytes, "[Null]", K::Null},
                                 {"41", K::Bytes, "41", K::Text}};
    ASSERT_EQ(result.left->store.GetRowCount(), 4);
    ASSERT_EQ(result.right->store.GetRowCount(), 4);
    // Plain pointers into the result, to be used before its lists are moved into the grid models
    // further down.
    const KQGridData* lists[2] = {result.left.get(), result.right.get()};
    for (int r = 0; r < 4; ++r) {
        SCOPED_TRACE(r + 1);
        const Expected& e = expected[r];
        for (int side = 0; side < 2; ++side) {
            const KQRow* row = lists[side]->store.GetRow(r);
            const K kind = side ? e.rightKind : e.leftKind;
            EXPECT_EQ(row->GetCell(1), QString::fromLatin1(side ? e.rightText : e.leftText));
            EXPECT_EQ(row->GetCellKind(0), K::Text);
            EXPECT_EQ(row->GetCellKind(1), kind);
            // Copies and assignments carry the kinds.
            KQRow copied;
            copied.CopyFrom(row);
            KQRow assigned;
            assigned = *row;
            EXPECT_EQ(copied.GetCellKind(1), kind);
            EXPECT_EQ(assigned.GetCellKind(1), kind);
        }
    }
    // The first three pairs differ whatever the options say about bytes against texts.
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(result.left->store.GetRow(r)->GetData(), KQ_MARK_DIFFERENT) << r + 1;

    // The record details, read from the result lists as the differences dialog shows them.
    RecordGridModel leftList, rightList;
    // The models take the lists over, so result.left and result.right must not be used after these
    // two lines.
    leftList.adoptData(std::move(result.left));
    rightList.adoptData(std::move(result.right));
    for (int r = 0; r < 4; ++r) {
        SCOPED_TRACE(r + 1);
        KQDataRowItem a(t), b(t);
        a.LoadFromListRow(&leftList, r);
        b.LoadFromListRow(&rightList, r);
        ASSERT_TRUE(a.GetRowCopy().has_value());
        ASSERT_TRUE(b.GetRowCopy().has_value());
        const KQValue& lv = a.GetRowCopy()->cells.at(1);
        const KQValue& rv = b.GetRowCopy()->cells.at(1);
        EXPECT_EQ(lv.isNull(), expected[r].leftKind == K::Null);
        EXPECT_EQ(lv.isBinary(), expected[r].leftKind == K::Bytes);
        EXPECT_EQ(rv.isNull(), expected[r].rightKind == K::Null);
        EXPECT_FALSE(rv.isBinary());
        if (lv.isBinary()) {
            EXPECT_EQ(lv.bytes(), QByteArray::fromHex(expected[r].leftText));
        }
        // Filled from the left row with the right one as its partner. The list has one line for
        // each field, id and then v, with the field's name in column 0 and the left and right
        // values in columns 1 and 2.
        KQItemListModel details;
        a.InsertCompareColumns(&details, QStringLiteral("left"), QStringLiteral("right"));
        a.FillCompareList(&details, &b, job.options);
        ASSERT_EQ(details.GetItemCount(), 2);
        EXPECT_EQ(details.GetItemText(1, 0), QStringLiteral("v"));
        EXPECT_EQ(details.GetItemData(0), 0);
        // The differing field is marked exactly when the pair is.
        const bool pairDiffers = leftList.GetItemData(r) == KQ_MARK_DIFFERENT;
        // Row 4 is the reason for this form of the check: whether the byte and the text "41" count
        // as equal depends on the options, so the test asks that the pair and its field agree
        // instead of fixing the answer.
        EXPECT_EQ(details.GetItemData(1), pairDiffers ? KQ_MARK_DIFFERENT : 0);
        EXPECT_EQ(details.GetItemText(1, 1), QString::fromLatin1(expected[r].leftText));
        EXPECT_EQ(details.GetItemText(1, 2), QString::fromLatin1(expected[r].rightText));
    }
    Quiet(left, QStringLiteral("DROP TABLE ") + t);
    Quiet(right, QStringLiteral("DROP TABLE ") + t);
}

// A one-sided row comes with the other side's row the merge holds at that step: its current
// row while it has one, none once it has ended.
TEST_P(DataRunDb, OneSidedRowsComeWithTheOtherSidesCurrentRow)
{
    const QString t = QStringLiteral("kq42_beside");
    for (KQConnection* c : {&left, &right}) {
        Quiet(*c, QStringLiteral("DROP TABLE ") + t);
        Exec(*c, QStringLiteral("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, v VARCHAR(40))")
                     .arg(t));
    }
    for (const char* id : {"1", "2", "4", "5"})
        Exec(left, QStringLiteral("INSERT INTO %1 VALUES (%2, 'x')").arg(t, QLatin1String(id)));
    for (const char* id : {"2", "3", "4"})
        Exec(right, QStringLiteral("INSERT INTO %1 VALUES (%2, 'x')").arg(t, QLatin1String(id)));
    // Writes each call of the merge down as a line of text, so that the whole sequence can be
    // compared at once. The other side's row comes as a pointer and is null once that side has
    // ended.
    class Recording : public KQDataMergeSink
    {
    public:
        void Pair(int result, const KQMergeRow& l, const KQMergeRow& r, KQMergeStepReport&) override
        {
            calls << QStringLiteral("Pair(%1, %2, %3)").arg(result).arg(Id(l), Id(r));
        }
        void LeftOnly(const KQMergeRow& l, const KQMergeRow* r, KQMergeStepReport&) override
        {
            calls << QStringLiteral("LeftOnly(%1, right %2)").arg(Id(l), r ? Id(*r) : "null");
        }
        void RightOnly(const KQMergeRow& r, const KQMergeRow* l, KQMergeStepReport&) override
        {
            calls << QStringLiteral("RightOnly(%1, left %2)").arg(Id(r), l ? Id(*l) : "null");
        }
        // The key alone, as text. It is enough to name a row here, since v is 'x' everywhere.
        static QString Id(const KQMergeRow& row)
        {
            std::vector<KQValue> values;
            row.GetValues(&values);
            return values.empty() ? QString() : values[0].displayText();
        }
        QStringList calls;
    };
    KQTableInfo lt, rt;
    Describe(lt, &left, t);
    Describe(rt, &right, t);
    KQMergeSetup setup;
    setup.left = &lt;
    setup.right = &rt;
    setup.blockRows = 2; // the other side's row held across blocks
    KQDataMerge merge(setup, nullptr, nullptr);
    merge.Prepare();
    ASSERT_TRUE(merge.Open());
    Recording sink;
    EXPECT_EQ(merge.Run(sink), KQMergeEnd::Complete);
    // With blocks of two rows the left side is read as 1, 2 and 4, 5, the right one as 2, 3 and 4.
    // When 3 is reported as right only, the left row 4 beside it already comes from the second
    // block. Row 5 finds the right side at its end.
    EXPECT_EQ(sink.calls, QStringList({"LeftOnly(1, right 2)", "Pair(0, 2, 2)",
                                       "RightOnly(3, left 4)", "Pair(0, 4, 4)",
                                       "LeftOnly(5, right null)"}));
    merge.Close();
    Quiet(left, QStringLiteral("DROP TABLE ") + t);
    Quiet(right, QStringLiteral("DROP TABLE ") + t);
}

// The failure here is on the side that stores the result, not on the reading side, and the error
// must name the folder so that the user can find the cause.
TEST_P(DataRunDb, RowsFileThatCannotGrowFailsTheRunAndDropsItsRows)
{
    const QString t = QStringLiteral("kq66_rowsfile");
    MakeNumbered(left, t, 3000);
    MakeNumbered(right, t, 2000);
    // Every kept row goes to a file in a folder that cannot be made (it lies under a plain
    // file), as when the disk of the rows' file is full.
    const QString base = ProcessTempDir() + QStringLiteral("/rowsfile-") +
                         QString::fromStdString(dbms);
    QDir().mkpath(base);
    QFile plain(base + QStringLiteral("/plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // The settings are defaults shared by all new stores. They are changed just while the result
    // is constructed, whose stores pick them up then, and put back before anything can end the
    // test early, so that later tests do not inherit them.
    const KQRowFileSettings before = KQRowStore::GetDefaultFileSettings();
    KQRowFileSettings full;
    // A threshold of 0 sends the rows to the file from the first one on instead of holding some in
    // memory, so the folder is needed at once.
    full.threshold = 0;
    full.folder = base + QStringLiteral("/plain/rows");
    KQRowStore::SetDefaultFileSettings(full);
    KQDataCompareResult result;
    KQRowStore::SetDefaultFileSettings(before);
    KQTableInfo lt, rt;
    Describe(lt, &left, t);
    Describe(rt, &right, t);
    KQComparisonOptions options;
    options.nDataShowIdentical = 1;
    options.nDataShowMissing = 1;
    KQDataCompareJob job{&lt, &rt, options, 0};
    RecordingCompareProgress progress;
    KQCompareStop stop;
    bool failed = false;
    try {
        KQRunDataComparison(job, progress, stop, result);
    } catch (const KQException& e) {
        failed = true;
        EXPECT_TRUE(e.GetText().contains(full.folder)) << e.GetText().toStdString();
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(result.outcome, KQCompareOutcome::Failed);
    ASSERT_TRUE(result.error.has_value());
    EXPECT_TRUE(result.error->GetText().contains(full.folder));
    // Nothing of the run stays to be shown as if it were whole.
    EXPECT_EQ(result.left->store.GetRowCount(), 0);
    EXPECT_EQ(result.right->store.GetRowCount(), 0);
    EXPECT_TRUE(result.differenceRows.empty());
    Quiet(left, QStringLiteral("DROP TABLE ") + t);
    Quiet(right, QStringLiteral("DROP TABLE ") + t);
}

// A stop while a side reads a view whose query keeps the server busy for half a minute (a sleep,
// on SQLite a long count) ends the run within two seconds on every driver: the running call is
// ended by its driver's route, whatever connection of the run it is on (the read, MariaDB's count
// beside it). Both connections answer afterwards.
TEST_P(DataRunDb, StopWhileASideReadsASlowViewEndsSoon)
{
    const QString t = QStringLiteral("kq11r_slow");
    Quiet(right, QStringLiteral("DROP VIEW kq11r_sleep"));
    MakeNumbered(left, t, 10);
    MakeNumbered(right, t, 10);
    // Joined to the one slow subquery, the view cannot give its rows until that has been worked
    // out, which keeps the call on the right side waiting in the server.
    Exec(right, QStringLiteral("CREATE VIEW kq11r_sleep AS SELECT id, v FROM %1, (%2) s")
                    .arg(t, LongStatement(dbms)));
    KQTableInfo lt, rt;
    Describe(lt, &left, t);
    Describe(rt, &right, QStringLiteral("kq11r_sleep"), 8);
    KQDataCompareJob job{&lt, &rt, {}, 0};
    KQCompareStop stop;
    HookProgress progress;
    KQDataCompareResult result;
    // Written by the stopper thread and read by this one. It may be read only after the join.
    std::chrono::steady_clock::time_point stopped;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        stopped = std::chrono::steady_clock::now();
        stop.request(KQCompareStop::Stop);
    });
    // An exception must be caught here. If it left the test while the thread was still joinable,
    // the destructor of std::thread would end the whole program.
    EXPECT_NO_THROW(KQRunDataComparison(job, progress, stop, result));
    // Taken before the join, so that the time is that of the run and not of the thread. A run that
    // ended before the request would give a negative difference, but its outcome would not be
    // Stopped.
    const auto ended = std::chrono::steady_clock::now();
    stopper.join();
    EXPECT_EQ(result.outcome, KQCompareOutcome::Stopped);
    EXPECT_LT(ended - stopped, std::chrono::seconds(2));
    for (KQConnection* c : {&left, &right}) {
        QString error;
        EXPECT_EQ(c->ExecDirect(QStringLiteral("SELECT 1"), &error), 1) << error.toStdString();
    }
    Quiet(right, QStringLiteral("DROP VIEW kq11r_sleep"));
    Quiet(left, QStringLiteral("DROP TABLE ") + t);
    Quiet(right, QStringLiteral("DROP TABLE ") + t);
}

// Makes one set of these tests for each entry of TestDatabases(), with the DBMS's name in the
// test's name.
INSTANTIATE_TEST_SUITE_P(Drivers, DataRunDb, testing::ValuesIn(TestDatabases()),
                         KQ_PARAM_NAME(TestDbms, name));

// Checks which names identify the rows of a table, for tables with a key of one field, a key of
// two, no key, and for a view. It opens its own connection, because it needs SQLite and no second
// side.
TEST(UniqInfo, SQLiteTables)
{
    ASSERT_TRUE(TestDatabasesConfigured());
    const TestDbms* lite = nullptr;
    for (const TestDbms& d : TestDatabases())
        if (d.name == "SQLite")
            lite = &d;
    ASSERT_NE(lite, nullptr);
    RecordingBoxes boxes;
    KQConnection c;
    ASSERT_EQ(c.Open(QString::fromStdString(lite->leftDsn)), 1);
    // The view comes first in the list, before the table it reads. The drops are quiet since on a
    // first run none of these exist.
    for (const char* sql : {"DROP VIEW kq11u_view", "DROP TABLE kq11u_a", "DROP TABLE kq11u_ab",
                            "DROP TABLE kq11u_none", "DROP TABLE kq11u_int"})
        ExecQuiet(*c.Database(), QString::fromLatin1(sql));
    Exec(*c.Database(),
         QStringLiteral("CREATE TABLE kq11u_a (a VARCHAR(10) PRIMARY KEY, b INTEGER)"));
    // An INTEGER PRIMARY KEY is the row id itself: the driver answers the row id.
    Exec(*c.Database(),
         QStringLiteral("CREATE TABLE kq11u_int (a INTEGER PRIMARY KEY, b VARCHAR(10))"));
    Exec(*c.Database(),
         QStringLiteral(
             "CREATE TABLE kq11u_ab (a INTEGER, b VARCHAR(10), c INTEGER, PRIMARY KEY (a, b))"));
    Exec(*c.Database(), QStringLiteral("CREATE TABLE kq11u_none (a INTEGER, b VARCHAR(10))"));
    Exec(*c.Database(), QStringLiteral("CREATE VIEW kq11u_view AS SELECT a, b FROM kq11u_a"));
    struct Case
    {
        const char* table;
        int kind;
        int withRowid;
        int count;
        QStringList names;
    };
    // A name that no table has, put into the list before each call. It tells a list that was
    // emptied from one that was not touched: for the table without a key the list comes back
    // empty, for the view and for a null descriptor it keeps this entry.
    const QStringList untouched{QStringLiteral("untouched")};
    const Case cases[] = {
        // Without the row id option the key behind the row id is named (its primary key).
        {"kq11u_a", 7, 0, 1, {"a"}},         {"kq11u_int", 7, 0, 1, {"a"}},
        {"kq11u_int", 7, 1, 1, {"_ROWID_"}}, {"kq11u_ab", 7, 0, 2, {"a", "b"}},
        {"kq11u_none", 7, 0, 0, {}},         {"kq11u_none", 7, 1, 1, {"_ROWID_"}},
        {"kq11u_view", 8, 1, 0, untouched},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.table) + " rowid " + std::to_string(k.withRowid));
        KQTableInfo t;
        t.m_connection = &c;
        t.m_name = QString::fromLatin1(k.table);
        t.m_kind = k.kind;
        QStringList names = untouched;
        EXPECT_EQ(KQGetUniqInfo(&t, &names, k.withRowid), k.count) << names.join(',').toStdString();
        EXPECT_EQ(names, k.names);
    }
    QStringList names = untouched;
    // A null descriptor is accepted and answered with 0.
    EXPECT_EQ(KQGetUniqInfo(nullptr, &names, 1), 0);
    EXPECT_EQ(names, untouched);
    for (const char* sql : {"DROP VIEW kq11u_view", "DROP TABLE kq11u_a", "DROP TABLE kq11u_ab",
                            "DROP TABLE kq11u_none", "DROP TABLE kq11u_int"})
        ExecQuiet(*c.Database(), QString::fromLatin1(sql));
}

} // namespace

namespace {

// Fixture for tests that rest on PostgreSQL's own means, pg_sleep and the ending of a backend. If
// PostgreSQL is not among the configured databases the tests fail in SetUp instead of being
// skipped.
class PostgresRunDb : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestDatabasesConfigured());
        for (const TestDbms& d : TestDatabases())
            if (d.name == "PostgreSQL")
                pg = d;
        // An empty name means that the loop found no entry to copy.
        ASSERT_FALSE(pg.name.empty());
        ASSERT_EQ(left.Open(QString::fromStdString(pg.leftDsn)), 1)
            << boxes.texts.join('\n').toStdString();
        ASSERT_EQ(right.Open(QString::fromStdString(pg.rightDsn)), 1)
            << boxes.texts.join('\n').toStdString();
    }

    static void Make(KQConnection& c, const QString& table, int n)
    {
        // The view of an aborted stop test would keep the table from being dropped.
        ExecQuiet(*c.Database(), QStringLiteral("DROP VIEW kq11p_sleep"));
        ExecQuiet(*c.Database(), QStringLiteral("DROP TABLE ") + table);
        Exec(*c.Database(),
             QStringLiteral("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, v VARCHAR(40))")
                 .arg(table));
        Exec(*c.Database(),
             QStringLiteral("INSERT INTO %1 SELECT g, 'v' || g FROM generate_series(1, %2) g")
                 .arg(table)
                 .arg(n));
    }

    static void Describe(KQTableInfo& t, KQConnection* c, const QString& name, int kind = 7)
    {
        DescribeTable(t, c, name, {QStringLiteral("id"), QStringLiteral("v")},
                      QStringLiteral("id"), kind);
    }

    TestDbms pg;
    RecordingBoxes boxes;
    KQConnection left;
    KQConnection right;
};

TEST_F(PostgresRunDb, StopWhileACursorOpensEndsSoon)
{
    const QString t = QStringLiteral("kq11p_slow");
    Make(left, t, 10);
    Make(right, t, 10);
    // The subquery gives a single row, so the view has as many rows as the table, but the first of
    // them does not come before the ten seconds of sleep are over.
    Exec(*right.Database(),
         QStringLiteral("CREATE VIEW kq11p_sleep AS SELECT id, v FROM %1, (SELECT pg_sleep(10)) s")
             .arg(t));
    KQTableInfo lt, rt;
    Describe(lt, &left, t);
    Describe(rt, &right, QStringLiteral("kq11p_sleep"), 8);
    KQDataCompareJob job{&lt, &rt, {}, 0};
    KQCompareStop stop;
    HookProgress progress;
    KQDataCompareResult result;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        stop.request(KQCompareStop::Stop);
    });
    // The clock starts with the run, so the two seconds include the half second before the
    // request. That is still far below the ten seconds the view would take if the stop had to wait
    // for it.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NO_THROW(KQRunDataComparison(job, progress, stop, result));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    stopper.join();
    EXPECT_EQ(result.outcome, KQCompareOutcome::Stopped);
    EXPECT_LT(elapsed, std::chrono::seconds(2));
    ExecQuiet(*right.Database(), QStringLiteral("DROP VIEW kq11p_sleep"));
    ExecQuiet(*left.Database(), QStringLiteral("DROP TABLE ") + t);
    ExecQuiet(*right.Database(), QStringLiteral("DROP TABLE ") + t);
}

// The server ends the left side's session in the middle of the read. Unlike an error in a
// statement, this must be reported as a lost connection, on side 0.
TEST_F(PostgresRunDb, TerminatedBackendIsAConnectionLost)
{
    const QString t = QStringLiteral("kq11p_term");
    // More rows than the sockets between server and client hold: a native read (COPY) is
    // still being sent when the merge has taken its first blocks.
    Make(left, t, 500000);
    Make(right, t, 500000);
    // A session of its own, as the left one is busy with the read and is to be ended itself. It is
    // opened on the left database, where the sessions to be ended are.
    KQConnection killer;
    ASSERT_EQ(killer.Open(QString::fromStdString(pg.leftDsn)), 1);
    KQTableInfo lt, rt;
    Describe(lt, &left, t);
    Describe(rt, &right, t);
    KQDataCompareJob job{&lt, &rt, {}, 0};
    KQCompareStop stop;
    HookProgress progress;
    QString pid;
    {
        // Asks the left connection for the process number of its own session before the run
        // starts. The block closes the recordset, so it does not stand in the way of the
        // comparison's read.
        KQRecordset rs(&left);
        ASSERT_EQ(KQOpenRecordset(&rs, QStringLiteral("SELECT pg_backend_pid()"), left.m_dbType,
                                  nullptr, &pid),
                  1);
        pid = rs.GetValue(0).text();
    }
    // The left side's reading sessions are ended by the server: the connection's own, and a
    // native read's (the other session of the left database whose statement reads the table).
    bool done = false;
    // Acts once, when 2000 of the 500000 rows have been read. In the LIKE pattern '%%2%' the
    // marker is %2 and the signs around it stay, which gives '%kq11p_term%'. The killer's own
    // statement contains that name too, so pg_backend_pid() is excluded to keep it from ending
    // itself.
    progress.hook = [&](HookProgress& p, const QString&) {
        if (p.leftSteps >= 2000 && !done) {
            done = true;
            QString error;
            killer.ExecDirect(
                QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE "
                               "pid = %1 OR (datname = current_database() AND pid <> "
                               "pg_backend_pid() AND query LIKE '%%2%')")
                    .arg(pid, t),
                &error);
        }
    };
    KQDataCompareResult result;
    try {
        KQRunDataComparison(job, progress, stop, result);
        ADD_FAILURE() << "no exception";
    } catch (const KQException& e) {
        EXPECT_EQ(e.GetSide(), 0);
        EXPECT_TRUE(e.IsConnectionLost())
            << e.GetSqlState().toStdString() << " " << e.GetDetail().toStdString();
    }
    EXPECT_EQ(result.outcome, KQCompareOutcome::Failed);
    // The left session is gone, so its table is dropped over the killer's connection to the same
    // database.
    ExecQuiet(*killer.Database(), QStringLiteral("DROP TABLE ") + t);
    ExecQuiet(*right.Database(), QStringLiteral("DROP TABLE ") + t);
}

} // namespace
