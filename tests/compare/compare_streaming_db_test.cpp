// MariaDB reads whose results stream from the server: a streaming result holds its connection
// until it is read to its end, so a comparison reads each side through a connection of its own
// (two sides of one connection, the navigator's loads on the user's connection meanwhile), a
// count is read to its end, and a result left half-read (Stop) has its query ended from a second
// connection instead of being read to its end.
//
// The connections are told to treat their forward-only results as streaming
// (odbc::Connection::setStreamsResults): the test servers' driver may keep whole results, and
// the rules are the program's either way.

#include "../dbaccess/dbtestutil.h"
#include "describe.h"
#include "stopatrows.h"

#include "compare/merge/datacompare.h"
#include "core/appcontext.h"
#include "core/tracelog.h"
#include "dbaccess/jobs/progress.h"
#include "dbaccess/jobs/stop.h"
#include "dbaccess/connection.h"
#include "dbaccess/loading/objecttree.h"
#include "dbaccess/odbc/cursor.h"
#include "dbaccess/rows/nativeread.h"
#include "dbaccess/rows/recordset.h"

#include "support/recordingboxes.h"

#include <gtest/gtest.h>

#include <QFile>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

using namespace kqtest;

namespace {

constexpr int kRows = 60000;

// The trace log of this process while the object lives.
class TraceCapture
{
public:
    TraceCapture()
    {
        m_path = QString::fromLocal8Bit(qgetenv("KQ_TEST_TMPDIR")) +
                 QStringLiteral("/kq39-trace-%1.log").arg(++s_number);
        m_ok = m_log.Begin(m_path, kq::CREATE_ALWAYS) == 1;
        if (m_ok)
            KQSetTraceLog(&m_log);
    }
    ~TraceCapture() { End(); }
    // The lines that hold `text`, counted at the end of the capture.
    int Count(const char* text)
    {
        End();
        QFile f(m_path);
        if (!m_ok || !f.open(QIODevice::ReadOnly))
            return -1;
        return static_cast<int>(f.readAll().count(text));
    }

private:
    void End()
    {
        if (m_ok && KQGetTraceLog() == &m_log)
            KQSetTraceLog(nullptr);
        m_log.End();
    }

    static inline int s_number = 0;
    QString m_path;
    KQTraceLog m_log;
    bool m_ok = false;
};

class StreamingMariaDb : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestDatabasesConfigured());
        my = FindTestDbms("MariaDB");
        if (!my)
            GTEST_SKIP() << "needs MariaDB";
        ASSERT_TRUE(sources.ok());
        ASSERT_EQ(left.Open(QString::fromStdString(my->leftDsn)), 1);
        ASSERT_EQ(right.Open(QString::fromStdString(my->rightDsn)), 1);
        left.Database()->setStreamsResults(true);
        right.Database()->setStreamsResults(true);
    }

    // A table (id INTEGER key, v VARCHAR(40)) with the rows 1..kRows; `shift` changes the value
    // of every 1000th row and leaves out the rows of ids divisible by 7919.
    static void Make(KQConnection& c, const QString& table, bool shift)
    {
        ExecQuiet(*c.Database(), QStringLiteral("DROP TABLE ") + table);
        Exec(*c.Database(),
             QStringLiteral("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, v VARCHAR(40))")
                 .arg(table));
        Exec(*c.Database(),
             QStringLiteral("INSERT INTO %1 SELECT seq, CONCAT('value ', seq%2) FROM seq_1_to_%3%4")
                 .arg(table,
                      shift ? QStringLiteral(" + (seq % 1000 = 0)") : QString(),
                      QString::number(kRows),
                      shift ? QStringLiteral(" WHERE seq % 7919 <> 0") : QString()));
    }

    static bool Answers(KQConnection& c, QString* error)
    {
        return c.ExecDirect(QStringLiteral("SELECT 1"), error) == 1;
    }

    // Statements of the test's tables that the server is still running for any session.
    static int RunningReads(KQConnection& c, const QString& table)
    {
        odbc::Cursor cursor(*c.Database(),
                            QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST "
                                           "WHERE ID <> CONNECTION_ID() AND COMMAND = 'Query' "
                                           "AND INFO LIKE '%%%1%%'")
                                .arg(table));
        return cursor.next() ? cursor.text(0).value_or(QString()).toInt() : -1;
    }

    const TestDbms* my = nullptr;
    RecordingBoxes boxes;
    PrivateDataSources sources;
    KQConnection left;
    KQConnection right;
};

// Two tables on one MariaDB connection and on two, each compared while the navigator loads the
// table names of the user's connections over and over: the comparison finds every difference,
// and no load fails.
TEST_F(StreamingMariaDb, ComparisonBesideNavigatorLoadsOnOneAndOnTwoConnections)
{
    Make(left, QStringLiteral("kq39_l"), false);
    Make(left, QStringLiteral("kq39_r1"), true);
    Make(right, QStringLiteral("kq39_r2"), true);
    const int missing = kRows / 7919;
    const int changed = kRows / 1000;
    struct Case
    {
        const char* name;
        KQConnection* rightConnection;
        const char* rightTable;
    };
    const Case cases[] = {{"one connection", &left, "kq39_r1"},
                          {"two connections", &right, "kq39_r2"}};
    const QStringList fields{QStringLiteral("id"), QStringLiteral("v")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KQTableInfo lt, rt;
        DescribeTable(lt, &left, QStringLiteral("kq39_l"), fields, QStringLiteral("id"));
        DescribeTable(rt, c.rightConnection, QString::fromLatin1(c.rightTable), fields,
                      QStringLiteral("id"));
        KQComparisonOptions options;
        options.nDataShowIdentical = 0;
        const KQDataCompareJob job{&lt, &rt, options, 0};
        AtomicCompareProgress progress;
        KQCompareStop stop;
        KQDataCompareResult result;
        TraceCapture trace;
        std::atomic<bool> over{false};
        std::thread worker([&] {
            try {
                KQRunDataComparison(job, progress, stop, result);
            } catch (const KQException& e) {
                ADD_FAILURE() << e.GetText().toStdString() << " " << e.GetDetail().toStdString();
            }
            over = true;
        });
        int loads = 0, loadsWhileReading = 0;
        while (!over.load()) {
            const bool reading = progress.leftDone.load() > 0 && !over.load();
            for (KQConnection* conn : {&left, c.rightConnection}) {
                KQNameSet names;
                EXPECT_EQ(KQLoadTableNames(conn, &names, conn->m_owner, 1, nullptr, nullptr), 1);
                EXPECT_TRUE(names.contains(QStringLiteral("kq39_l")) ||
                            names.contains(QStringLiteral("kq39_r2")));
            }
            ++loads;
            if (reading)
                ++loadsWhileReading;
        }
        worker.join();
        EXPECT_GT(loads, 0);
        // Each side read through a connection of its own, and counted beside the read on
        // another: an ODBC one, or a native session where the side is read natively.
        EXPECT_EQ(trace.Count("Open companion connection - DSN"),
                  KQNativeRead::ServersEnabled() ? 2 : 4);
        EXPECT_EQ(result.outcome, KQCompareOutcome::Complete);
        EXPECT_EQ(result.side[0].rowsRead, kRows);
        EXPECT_EQ(result.side[1].rowsRead, kRows - missing);
        EXPECT_EQ(result.leftOnly, missing);
        EXPECT_EQ(result.rightOnly, 0);
        EXPECT_EQ(result.different, changed);
        EXPECT_EQ(result.identical, kRows - missing - changed);
        EXPECT_EQ(result.side[0].expected, kRows);
        EXPECT_EQ(result.side[1].expected, kRows - missing);
        QString error;
        EXPECT_TRUE(Answers(left, &error)) << error.toStdString();
        EXPECT_TRUE(Answers(right, &error)) << error.toStdString();
        RecordProperty(std::string("loads while reading, ") + c.name, loadsWhileReading);
    }
    for (const char* t : {"kq39_l", "kq39_r1"})
        ExecQuiet(*left.Database(), QStringLiteral("DROP TABLE ") + QString::fromLatin1(t));
    ExecQuiet(*right.Database(), QStringLiteral("DROP TABLE kq39_r2"));
}

// Stop at moments spread over comparisons of two tables on one connection and on two: every
// run ends stopped, the user's connections answer, and no read of the tables is left running on
// the server.
TEST_F(StreamingMariaDb, StopAtSeveralMomentsLeavesNoReadRunning)
{
    Make(left, QStringLiteral("kq39s_l"), false);
    Make(left, QStringLiteral("kq39s_r"), false);
    Make(right, QStringLiteral("kq39s_r"), false);
    const QStringList fields{QStringLiteral("id"), QStringLiteral("v")};
    for (const bool one : {true, false}) {
        KQConnection& rc = one ? left : right;
        for (const std::int64_t rows : {std::int64_t{0}, std::int64_t{1}, std::int64_t{1000},
                                        std::int64_t{kRows / 3}, std::int64_t{kRows * 9 / 10}}) {
            SCOPED_TRACE(testing::Message() << (one ? "one connection" : "two connections")
                                            << ", stop after " << rows << " rows");
            KQTableInfo lt, rt;
            DescribeTable(lt, &left, QStringLiteral("kq39s_l"), fields, QStringLiteral("id"));
            DescribeTable(rt, &rc, QStringLiteral("kq39s_r"), fields, QStringLiteral("id"));
            KQComparisonOptions options;
            options.nDataShowIdentical = 0;
            const KQDataCompareJob job{&lt, &rt, options, 0};
            KQCompareStop stop;
            StopAtRows progress(stop, rows);
            KQDataCompareResult result;
            TraceCapture trace;
            try {
                KQRunDataComparison(job, progress, stop, result);
            } catch (const KQException& e) {
                ADD_FAILURE() << e.GetText().toStdString() << " " << e.GetDetail().toStdString();
            }
            EXPECT_EQ(result.outcome, KQCompareOutcome::Stopped)
                << "rows read " << result.side[0].rowsRead << " / " << result.side[1].rowsRead;
            QString error;
            EXPECT_TRUE(Answers(left, &error)) << error.toStdString();
            EXPECT_TRUE(Answers(right, &error)) << error.toStdString();
            // A killed query leaves the server's list a moment after the kill.
            int running = -1;
            for (int i = 0; i < 250 && running != 0; ++i) {
                if (i > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                running = RunningReads(left, QStringLiteral("kq39s_"));
            }
            EXPECT_EQ(running, 0);
            EXPECT_LE(trace.Count("Open companion connection - DSN"), 4);
            // A read stopped half-way had its query ended rather than read to its end.
            if (rows >= 1000) {
                EXPECT_GE(trace.Count("with KILL QUERY"), 1);
            }
        }
    }
    for (const char* t : {"kq39s_l", "kq39s_r"})
        ExecQuiet(*left.Database(), QStringLiteral("DROP TABLE ") + QString::fromLatin1(t));
    ExecQuiet(*right.Database(), QStringLiteral("DROP TABLE kq39s_r"));
}

// A read stopped half-way has its query ended when it is closed; the session answers at once
// and reads the next result whole. A result read to its end (a count) is closed as it is.
TEST_F(StreamingMariaDb, StopDuringAReadEndsItsQuery)
{
    Make(left, QStringLiteral("kq39h"), false);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        KQRecordset rs(&left);
        ASSERT_EQ(KQOpenRecordset(&rs, QStringLiteral("SELECT id, v FROM kq39h ORDER BY id"),
                                  left.m_dbType, nullptr, nullptr),
                  1);
        for (int i = 0; i < 2500 && !rs.IsEOF(); ++i)
            rs.MoveNext();
        ASSERT_FALSE(rs.IsEOF());
        rs.Stop();
        rs.Close();
        EXPECT_TRUE(rs.QueryEnded());
        QString error;
        EXPECT_TRUE(Answers(left, &error)) << error.toStdString();
    }
    KQRecordset whole(&left);
    ASSERT_EQ(KQOpenRecordset(&whole, QStringLiteral("SELECT COUNT(*) FROM kq39h"), left.m_dbType,
                              nullptr, nullptr),
              1);
    EXPECT_EQ(whole.GetValue(0).text(), QString::number(kRows));
    whole.MoveNext();
    EXPECT_TRUE(whole.IsEOF());
    whole.Close();
    EXPECT_FALSE(whole.QueryEnded());
    ExecQuiet(*left.Database(), QStringLiteral("DROP TABLE kq39h"));
}

// Stop while a read's query is still running on the server (a long sort before the first row,
// here a sleep): the query is ended there and the open returns at once, stopped.
TEST_F(StreamingMariaDb, StopDuringALongOpenEndsItAtOnce)
{
    using Clock = std::chrono::steady_clock;
    KQRecordset rs(&left);
    const Clock::time_point start = Clock::now();
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        rs.Stop();
    });
    try {
        rs.Open(QStringLiteral("SELECT SLEEP(60) AS s"));
        while (!rs.IsEOF())
            rs.MoveNext();
    } catch (const odbc::DbError& e) {
        ADD_FAILURE() << e.message().toStdString();
    }
    stopper.join();
    EXPECT_TRUE(rs.IsStopped());
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
    rs.Close();
    QString error;
    EXPECT_TRUE(Answers(left, &error)) << error.toStdString();
}

// The query a session is running ends when it is ended from a second connection, long before it
// would end by itself, and the session goes on answering.
TEST_F(StreamingMariaDb, EndingTheRunningQueryEndsItAtOnce)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    std::thread ender([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        QString error;
        EXPECT_TRUE(left.Database()->endRunningQuery(&error)) << error.toStdString();
    });
    bool ended = false;
    try {
        odbc::Cursor cursor(*left.Database(), QStringLiteral("SELECT SLEEP(60)"));
        // SLEEP answers 1 when its query is ended.
        ended = cursor.next() && cursor.text(0) == QStringLiteral("1");
    } catch (const odbc::DbError& e) {
        ended = true; // an interrupted query may also end with an error
        RecordProperty("error", e.message().toStdString());
    }
    ender.join();
    EXPECT_TRUE(ended);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
    QString error;
    EXPECT_TRUE(Answers(left, &error)) << error.toStdString();
}

} // namespace
