// The long-operation dialog offscreen with test jobs: progress from the worker, Stop during a
// long statement, closing during a transaction, a job that throws, a failure shown in the error
// dialog, and the kinds without work.

#include "dbaccess/connection.h"
#include "dbaccess/odbc/statement.h"
#include "platform/wintypes.h"
#include "support/recordingboxes.h"
#include "support/screenshot.h"
#include "sync/ui/autocopydlg.h"
#include "sync/ui/databaseerrordlg.h"
#include "tests/dbaccess/dbtestutil.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <thread>

namespace {

using namespace kqtest;
using Clock = std::chrono::steady_clock;

QString L(const char* s)
{
    return QString::fromUtf8(s);
}

// A job made of a function.
class TestJob : public KQLongOperation
{
public:
    explicit TestJob(std::function<int(KQLongOperationContext&)> work) : m_work(std::move(work)) {}
    int run(KQLongOperationContext& context) override { return m_work(context); }

private:
    std::function<int(KQLongOperationContext&)> m_work;
};

// Calls the function every 20 ms while the dialog's modal loop runs.
class Poll
{
public:
    explicit Poll(std::function<void()> f)
    {
        QObject::connect(&m_timer, &QTimer::timeout, std::move(f));
        m_timer.start(20);
    }

private:
    QTimer m_timer;
};

TEST(AutoCopyDlg, StepsFromItsThreadAndCloses)
{
    std::atomic<bool> proceed{false};
    TestJob job([&](KQLongOperationContext& context) {
        context.setRange(100000);
        for (int i = 0; i < 100000; ++i) {
            if (i == 50000)
                while (!proceed)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            context.step();
        }
        return 1;
    });
    CAutoCopyDlg dialog;
    dialog.m_job = &job;
    bool pictured = false;
    Poll poll([&] {
        if (!pictured && dialog.CounterLabel()->text() == L("50000")) {
            pictured = true;
            EXPECT_EQ(dialog.ProgressBar()->maximum(), 256);
            EXPECT_EQ(dialog.ProgressBar()->value(), 128);
            EXPECT_EQ(dialog.ProgressLabel()->text(), L("completed out of 100000"));
            EXPECT_EQ(dialog.windowTitle(), L("Copying of the Data"));
            kqtest::SaveScreenshot(&dialog, L("steps"));
            proceed = true;
        }
    });
    EXPECT_EQ(dialog.exec(), 0);
    EXPECT_TRUE(pictured);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(dialog.WorkerJoined());
    EXPECT_EQ(dialog.CounterLabel()->text(), L("100000"));
    EXPECT_EQ(dialog.ProgressBar()->value(), 256);
    EXPECT_EQ(dialog.GetArgs().total, 100000);
    EXPECT_EQ(dialog.GetArgs().done, 100000);
    EXPECT_EQ(dialog.GetSuccess(), 1);
    EXPECT_FALSE(QGuiApplication::overrideCursor());
}

// A share of the work (a restore's file read so far) reads as one text beside Stop: the bar at
// 2 % never says "complete" alone.
TEST(AutoCopyDlg, PercentsReadAsOneText)
{
    std::atomic<bool> proceed{false};
    TestJob job([&](KQLongOperationContext& context) {
        context.setRangePercents(1000);
        context.stepPercents(25);
        while (!proceed)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return 1;
    });
    CAutoCopyDlg dialog;
    dialog.m_job = &job;
    bool pictured = false;
    Poll poll([&] {
        if (!pictured && dialog.ProgressBar()->value() == 2) {
            pictured = true;
            EXPECT_EQ(dialog.ProgressLabel()->text(), L("2 % complete"));
            EXPECT_EQ(dialog.CounterLabel()->text(), QString());
            kqtest::SaveScreenshot(&dialog, L("percents"));
            proceed = true;
        }
    });
    EXPECT_EQ(dialog.exec(), 0);
    EXPECT_TRUE(pictured);
}

// The condition files' progress calls reach the dialog: title, text style, percentages.
TEST(AutoCopyDlg, ConditionProgressMessages)
{
    struct Case
    {
        int kind;
        std::function<int(KQLongOperationContext&)> work;
        const char* title;
        const char* progress;
        const char* counter;
    };
    const Case cases[] = {
        {KQ_AUTOCOPY_LOAD_CONDITIONS,
         [](KQLongOperationContext& context) {
             KQConditionProgress& progress = context;
             progress.ReSetTitle(16);
             progress.SetProgRange(12);
             progress.StepAutoCopyDiff(5);
             return 1;
         },
         "Sorting of conditions ...", "sorted out of 12 tables(views)", "5"},
        {KQ_AUTOCOPY_SAVE_CONDITIONS,
         [](KQLongOperationContext& context) {
             KQConditionProgress& progress = context;
             progress.SetProgRangePercents(1000);
             progress.StepAutoCopyPercents(460);
             return 1;
         },
         "Save ...", "51 % complete", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.title);
        TestJob job(k.work);
        CAutoCopyDlg dialog;
        dialog.m_kind = k.kind;
        dialog.m_job = &job;
        EXPECT_EQ(dialog.exec(), 0);
        EXPECT_EQ(dialog.windowTitle(), L(k.title));
        EXPECT_EQ(dialog.ProgressLabel()->text(), L(k.progress));
        EXPECT_EQ(dialog.CounterLabel()->text(), L(k.counter));
    }
}

TEST(AutoCopyDlg, KindsWithoutWork)
{
    // Kind 5 fills its bar and closes.
    CAutoCopyDlg fill;
    fill.m_kind = KQ_AUTOCOPY_NO_WORK;
    EXPECT_EQ(fill.exec(), 0);
    EXPECT_EQ(fill.windowTitle(), L("Migration of the Store Procedure"));
    EXPECT_EQ(fill.ProgressBar()->value(), fill.ProgressBar()->maximum());
    EXPECT_EQ(fill.GetSuccess(), 1);

    // An unknown kind, and a kind whose job has nothing to do, stay open with an empty bar.
    class NothingToDo : public KQLongOperation
    {
    public:
        KQLongOperationStart prepare(KQLongOperationContext&) override
        {
            return KQLongOperationStart::Wait;
        }
        int run(KQLongOperationContext&) override
        {
            ADD_FAILURE() << "a job without work ran";
            return 0;
        }
    } nothing;
    for (const int kind : {99, KQ_AUTOCOPY_DIFF_TO_FILE}) {
        SCOPED_TRACE(kind);
        CAutoCopyDlg dialog;
        dialog.m_kind = kind;
        if (kind == KQ_AUTOCOPY_DIFF_TO_FILE)
            dialog.m_job = &nothing;
        bool seen = false;
        Poll poll([&] {
            if (!seen && dialog.isVisible()) {
                seen = true;
                QTimer::singleShot(200, &dialog, [&] {
                    EXPECT_TRUE(dialog.isVisible());
                    EXPECT_EQ(dialog.ProgressBar()->value(), 0);
                    dialog.close();
                });
            }
        });
        EXPECT_EQ(dialog.exec(), kq::IDCANCEL);
    }
}

TEST(AutoCopyDlg, AJobThatThrowsIsShownOnce)
{
    RecordingBoxes boxes;
    TestJob job([](KQLongOperationContext& context) -> int {
        context.setRange(10);
        context.step();
        throw std::runtime_error("list index out of range");
    });
    CAutoCopyDlg dialog;
    dialog.m_job = &job;
    EXPECT_EQ(dialog.exec(), 0);
    EXPECT_EQ(boxes.texts, QStringList{L("Copying Process Error")});
    EXPECT_EQ(dialog.GetSuccess(), 0);
    EXPECT_EQ(dialog.GetContext().errorText(), L("list index out of range"));
    EXPECT_TRUE(dialog.WorkerJoined());

    boxes.texts.clear();
    CAutoCopyDlg loading;
    loading.m_kind = KQ_AUTOCOPY_LOAD_CONDITIONS;
    loading.m_job = &job;
    EXPECT_EQ(loading.exec(), 0);
    EXPECT_EQ(boxes.texts, QStringList{L("Loading Process Error")});
}

// A failure of a copy with error mode 1 shows the error dialog once, with the text and the
// statement each followed by a blank; error mode 0 shows nothing.
TEST(AutoCopyDlg, FailureShownInTheErrorDialog)
{
    for (const int mode : {1, 0}) {
        SCOPED_TRACE(mode);
        TestJob job([](KQLongOperationContext& context) {
            context.setError(L("[42S02] no such table: orders"), L("UPDATE orders SET a = 1"));
            return 0;
        });
        CAutoCopyDlg dialog;
        dialog.m_job = &job;
        dialog.m_errorMode = mode;
        int shown = 0;
        QString message;
        QString details;
        Poll poll([&] {
            auto* error = qobject_cast<CDatabaseErrorDlg*>(QApplication::activeModalWidget());
            if (!error || !error->isVisible())
                return;
            ++shown;
            message = error->MessageEdit()->toPlainText();
            error->ToggleDetails();
            details = error->DetailsEdit()->toPlainText();
            kqtest::SaveScreenshot(error, L("copy-failed"));
            QTest::mouseClick(error->CloseButton(), Qt::LeftButton);
        });
        EXPECT_EQ(dialog.exec(), 0);
        EXPECT_EQ(shown, mode == 1 ? 1 : 0);
        if (mode == 1) {
            EXPECT_EQ(message, L("Database operation ERROR: [42S02] no such table: orders "));
            EXPECT_EQ(details, L("UPDATE orders SET a = 1 "));
        }
        EXPECT_EQ(dialog.GetSuccess(), 0);
    }
}

// Stop during a long statement on each driver: the running call is ended by the driver's route
// (PostgreSQL cancels it, MariaDB gets KILL QUERY from a second connection, SQLite is
// interrupted inside the statement), the job ends within two seconds of the press, the worker
// has been joined when exec returns, and the session answers afterwards.
class AutoCopyStop : public testing::TestWithParam<TestDbms>
{
};

TEST_P(AutoCopyStop, StopEndsALongStatement)
{
    ASSERT_TRUE(TestDatabasesConfigured());
    RecordingBoxes boxes;
    KQConnection c;
    ASSERT_EQ(c.Open(QString::fromStdString(GetParam().leftDsn)), 1);
    ASSERT_TRUE(c.Database()->interruptsCalls());
    std::atomic<bool> inCall{false};
    std::atomic<bool> sawStop{false};
    TestJob job([&](KQLongOperationContext& context) {
        odbc::Statement st(*c.Database());
        context.registerStatement(&st);
        SQLRETURN rc;
        {
            KQLongOperationCallScope scope(&context, &st);
            inCall = true;
            rc = st.execDirect(LongStatement(GetParam().name));
            // A query's long work may come with its first row (SQLite).
            if (odbc::Succeeded(rc))
                rc = st.fetch();
        }
        context.unregisterStatement(&st);
        sawStop = context.stopRequested();
        return odbc::Succeeded(rc) || context.stopRequested() ? 1 : 0;
    });
    CAutoCopyDlg dialog;
    dialog.m_job = &job;
    Clock::time_point stopped{};
    Poll poll([&] {
        if (inCall && stopped == Clock::time_point{}) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            stopped = Clock::now();
            QTest::mouseClick(dialog.StopButton(), Qt::LeftButton);
        }
    });
    EXPECT_EQ(dialog.exec(), 0);
    const auto took = Clock::now() - stopped;
    EXPECT_LT(took, std::chrono::seconds(2));
    EXPECT_TRUE(dialog.WorkerJoined());
    EXPECT_TRUE(sawStop);
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(QLatin1Char('\n')).toStdString();
    // The session is still there.
    EXPECT_EQ(c.ExecDirect(L("SELECT 1")), 1);
}

INSTANTIATE_TEST_SUITE_P(Drivers, AutoCopyStop, testing::ValuesIn(TestDatabases()),
                         [](const testing::TestParamInfo<TestDbms>& info) {
                             return info.param.name;
                         });

// Closing the window while a job holds a transaction: the job sees the stop and rolls back
// itself; the dialog closes after the worker has returned.
class AutoCopyClose : public testing::TestWithParam<const char*>
{
};

TEST_P(AutoCopyClose, LeavesTheRowRolledBack)
{
    ASSERT_TRUE(TestDatabasesConfigured());
    RecordingBoxes boxes;
    KQConnection c;
    ASSERT_EQ(c.Open(L(GetParam())), 1);
    ExecQuiet(*c.Database(), L("DROP TABLE kq31a_t"));
    Exec(*c.Database(), L("CREATE TABLE kq31a_t (id INTEGER)"));
    std::atomic<bool> inserted{false};
    TestJob job([&](KQLongOperationContext& context) {
        odbc::Connection& db = *c.Database();
        if (!odbc::Succeeded(db.setAttr(SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF)))
            return 0;
        const int ok = c.ExecDirect(L("INSERT INTO kq31a_t VALUES (1)"));
        inserted = true;
        while (!context.stopRequested())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        db.endTran(SQL_ROLLBACK);
        db.setAttr(SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_ON);
        return ok;
    });
    CAutoCopyDlg dialog;
    dialog.m_job = &job;
    bool closed = false;
    Poll poll([&] {
        if (inserted && !closed) {
            closed = true;
            dialog.close();                  // the window's close box
            EXPECT_TRUE(dialog.isVisible()); // stays until the worker has returned
        }
    });
    EXPECT_EQ(dialog.exec(), kq::IDCANCEL);
    EXPECT_TRUE(dialog.WorkerJoined());
    odbc::Statement st(*c.Database());
    std::optional<QString> count;
    ASSERT_TRUE(odbc::Succeeded(KQQueryFirstText(st, L("SELECT COUNT(*) FROM kq31a_t"), &count)));
    EXPECT_EQ(count.value_or(QString()), L("0"));
    st.free();
    Exec(*c.Database(), L("DROP TABLE kq31a_t"));
}

INSTANTIATE_TEST_SUITE_P(Drivers, AutoCopyClose,
                         testing::Values("KQ_SQLite_Left", "KQ_PostgreSQL_Left"),
                         [](const testing::TestParamInfo<const char*>& i) {
                             return std::string(i.param).substr(3, std::string(i.param).size() - 8);
                         });

} // namespace
