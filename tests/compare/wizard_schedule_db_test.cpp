// Scheduled batches of the comparison wizard on the test databases, offscreen with the test's
// tray and clock: an unattended repeating run on SQLite whose right table vanished after arming
// writes its reports, asks nothing and arms again; a Stop pressed during a run still asks; the
// ticks before the start touch both connections, and a connection the server dropped keeps the
// schedule armed.

#include "schemafixture.h"
#include "xmlreportdump.h"

#include "../app/navtree.h"
#include "../dbaccess/sessionfaults.h"
#include "compare/ui/comparedialogs.h"
#include "compare/ui/compareprogressdlg.h"
#include "compare/ui/comparetofile.h"
#include "compare/ui/comparisonwizarddlg.h"
#include "compare/ui/diffdlg.h"
#include "compare/ui/editoptions.h"
#include "controls/checkgroupbox.h"
#include "controls/recordlistctrl.h"
#include "core/options/comparisonoptions.h"
#include "core/settings/settings.h"
#include "dbaccess/odbc/cursor.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/sessionkeeper.h"
#include "platform/odbcinstaller.h"
#include "platform/wintypes.h"
#include "support/tracecapture.h"
#include "support/trywait.h"

#include "support/recordingdesktop.h"
#include "support/scriptedboxes.h"
#include "support/whenshown.h"

#include <gtest/gtest.h>

#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimeEdit>

#include <chrono>
#include <thread>

using namespace kqtest;

namespace {

const QString kSection = QString::fromLatin1(KQ_SETTINGS_COMPARE_SECTION);
const QDateTime kStart(QDate(2026, 12, 15), QTime(2, 0, 0));
const char* kKeyed = "CREATE TABLE {t} (id INTEGER NOT NULL PRIMARY KEY, v INTEGER)";
const QString kStopQuestion = QStringLiteral("Do you want to stop the comparison process?");

// The report job of the second run: it starts comparing once the test has pressed Stop, so the
// stop is seen while the batch runs.
class AfterStopJob : public KQCompareJob
{
public:
    explicit AfterStopJob(std::unique_ptr<KQCompareJob> inner) : m_inner(std::move(inner)) {}
    KQCompareOutcome run(KQCompareProgress& progress, KQCompareStop& stop) override
    {
        for (int i = 0; i < 3000 && !stop.requested(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return m_inner->run(progress, stop);
    }

private:
    std::unique_ptr<KQCompareJob> m_inner;
};

class WizardScheduleDb : public SchemaDbTest<TestDbms>
{
protected:
    void SetUp() override
    {
        SchemaDbTest<TestDbms>::SetUp();
        KQInstallCompareDialogs();
        const int all = (1 << 20) | (1 << 21) | (1 << 22) | (1 << 23) | (1 << 24);
        KQSetSettingInt(kSection, QString::fromLatin1(KQ_SETTING_PROFILE), all);
        KQReloadComparisonOptions();
        KQSetSettingString(kSection, QStringLiteral("Comparison Report File"), QString());
    }
    void TearDown() override
    {
        KQSetCompareToFileJobFactory(&KQMakeCompareToFileJob);
        SchemaDbTest<TestDbms>::TearDown();
    }
    // Both sides' "Tables" groups with the tables (fields id and v), as the entry gives them.
    KQComparisonWizardInput Input(const QStringList& names)
    {
        for (int side = 0; side < 2; ++side) {
            KQTreeItem* group = trees[side].Group(QStringLiteral("Tables"));
            for (const QString& n : names)
                trees[side].Object(group, n, KQ_IMG_TABLE, QStringList{"id", "v"});
            trees[side].model.SelectItem(group);
            groups[side] = KQTableInfo();
            groups[side].m_connection = side ? &right : &left;
            groups[side].m_kind = KQ_OBJ_TABLES;
        }
        KQComparisonWizardInput input;
        input.leftNames = names;
        input.rightNames = names;
        input.left = &groups[0];
        input.right = &groups[1];
        input.leftTree = &trees[0].model;
        input.rightTree = &trees[1].model;
        return input;
    }
    // Every row checked, the XML report into file (or the screen), the start and a frequency
    // of 30 minutes; then armed.
    void Arm(CComparisonWizardDlg& wizard, const QString& file, bool xml = true)
    {
        wizard.SetReportMode(xml);
        qobject_cast<QLineEdit*>(wizard.GetControl(1190))->setText(file);
        for (int row = 0; row < wizard.GetPairList()->GetRowCount(); ++row)
            wizard.GetPairList()->SetCheck(row, true);
        qobject_cast<CCheckGroupBox*>(wizard.GetControl(1205))->SetCheck(1);
        qobject_cast<QDateEdit*>(wizard.GetControl(1207))->setDate(kStart.date());
        qobject_cast<QTimeEdit*>(wizard.GetControl(1210))->setTime(kStart.time());
        qobject_cast<QTimeEdit*>(wizard.GetControl(1212))->setTime(QTime(0, 30, 0));
        wizard.UpdateButtons();
        wizard.OnRunScheduling();
    }

    NavTree trees[2] = {NavTree(QStringLiteral("Left")), NavTree(QStringLiteral("Right"))};
    KQTableInfo groups[2];
};

QStringList Statuses(const CRecordListCtrl* list)
{
    QStringList out;
    for (int row = 0; row < list->GetRowCount(); ++row)
        out << QStringLiteral("%1|%2|%3")
                   .arg(list->GetCheck(row))
                   .arg(list->GetItemText(row, 1), list->GetItemText(row, 3));
    return out;
}

TEST_P(WizardScheduleDb, UnattendedRepeatingRunWritesItsReportsAndArmsAgain)
{
    if (!Is("SQLite"))
        GTEST_SKIP() << "one DBMS shows the schedule; the runs are the batch report's";
    Make(0, {kKeyed, "INSERT INTO {t} VALUES (1, 1)"}, "kq46_same");
    Make(1, {kKeyed, "INSERT INTO {t} VALUES (1, 1)"}, "kq46_same");
    Make(0, {kKeyed, "INSERT INTO {t} VALUES (1, 1)"}, "kq46_rows");
    Make(1, {kKeyed, "INSERT INTO {t} VALUES (1, 2)"}, "kq46_rows");
    Make(0, {kKeyed}, "kq46_gone");
    Make(1, {kKeyed}, "kq46_gone");
    // Nobody is at the screen: only the stop question, which a person's Stop causes, may ask.
    ScriptedBoxes shown;
    int stopQuestions = 0;
    shown.answer = [&](const ScriptedBoxes::Box& box) {
        if (box.text == kStopQuestion) {
            ++stopQuestions;
            return kq::IDNO;
        }
        ADD_FAILURE() << "a box was shown: " << box.caption.toStdString() << ": "
                      << box.text.toStdString();
        return KQMessageBoxDefaultButton(box.style);
    };
    RecordingDesktop desktop;
    QTemporaryDir dir(ProcessTempDir() + QStringLiteral("/schedule-XXXXXX"));
    const QString typed = dir.filePath(QStringLiteral("nightly"));

    QDateTime now = kStart.addSecs(-5);
    CComparisonWizardDlg wizard(Input({"kq46_same", "kq46_rows", "kq46_gone"}));
    wizard.SetClock([&] { return now; });
    Arm(wizard, typed);
    ASSERT_TRUE(wizard.IsArmed());
    ASSERT_TRUE(wizard.IsHiddenInTray());
    // The right table goes while the schedule waits.
    DropElsewhere(1, "kq46_gone");
    wizard.OnSchedulerTick();
    now = kStart.addSecs(1);
    wizard.OnSchedulerTick();

    // First run: the named report, the vanished pair not compared, every row still checked.
    const XmlReportDump first = DumpXmlReportFile(typed + QStringLiteral(".xml"));
    ASSERT_TRUE(first.error.isEmpty()) << first.error.toStdString();
    EXPECT_TRUE(first.Has("report/dbobjectPair/objectPairs/incomplete@reason=error"))
        << first.lines.join('\n').toStdString();
    EXPECT_EQ(Statuses(wizard.GetPairList()),
              (QStringList{"1|kq46_gone|Not compared", "1|kq46_rows|Different",
                           "1|kq46_same|Identical"}));
    // The message names the report written.
    EXPECT_EQ(desktop.trayLog.filter(QStringLiteral("message|")),
              QStringList{QStringLiteral("message|VYM: Tidewell 4.0|Scheduled comparison "
                                         "finished: 1 of 3 pairs not compared. Report: ") +
                          typed + QStringLiteral(".xml")});
    EXPECT_TRUE(wizard.IsArmed());
    EXPECT_TRUE(wizard.IsSchedulerTimerActive());
    EXPECT_TRUE(wizard.IsHiddenInTray());
    EXPECT_EQ(wizard.Scheduler().nextStart(), now.addSecs(1800));
    // The name as typed is remembered for the next report.
    EXPECT_EQ(KQGetSettingString(kSection, QString::fromLatin1(KQ_SETTING_REPORT_FILE_NAME),
                                 QString(), 0),
              typed);
    EXPECT_EQ(stopQuestions, 0);

    // Second run, Stop pressed while it runs: the question is asked, No goes on, and the
    // existing report stays as it was beside a time-stamped one.
    KQSetCompareToFileJobFactory([](KQCompareToFileInfo& info) -> std::unique_ptr<KQCompareJob> {
        std::unique_ptr<KQCompareJob> job = KQMakeCompareToFileJob(info);
        if (!job)
            return job;
        return std::make_unique<AfterStopJob>(std::move(job));
    });
    WhenShown<CCompareProgressDlg>([](CCompareProgressDlg* progress) { progress->OnStop(); });
    const QByteArray firstBytes = ReadWhole(typed + QStringLiteral(".xml"));
    now = wizard.Scheduler().nextStart().addSecs(1);
    wizard.OnSchedulerTick();
    EXPECT_EQ(stopQuestions, 1);
    const QString stamped = typed + QStringLiteral("_") +
                            now.toString(QStringLiteral("yyyy_MM_dd_HHmmss")) +
                            QStringLiteral(".xml");
    // Two reports (the style sheet they name lies beside them too).
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.xml")}, QDir::Files).size(), 2);
    const XmlReportDump second = DumpXmlReportFile(stamped);
    ASSERT_TRUE(second.error.isEmpty()) << second.error.toStdString();
    EXPECT_EQ(ReadWhole(typed + QStringLiteral(".xml")), firstBytes);
    // The run went on to the last pair.
    EXPECT_EQ(wizard.GetPairList()->GetItemText(2, 3), "Identical");
    EXPECT_EQ(wizard.GetPairList()->GetItemText(0, 3), "Not compared");
    EXPECT_TRUE(wizard.IsArmed());
    EXPECT_EQ(wizard.Scheduler().nextStart(), now.addSecs(1800));
    EXPECT_EQ(desktop.trayLog.filter(QStringLiteral("message|")).size(), 2);

    // Third run: its time-stamped name is taken already (the hour repeated when the clocks went
    // back, or a file put at the name by someone who guessed it). That file is left as it is;
    // the report takes the name with a number, and the message names it.
    KQSetCompareToFileJobFactory(KQMakeCompareToFileJob);
    now = wizard.Scheduler().nextStart().addSecs(1);
    const QString stamp = typed + QStringLiteral("_") +
                          now.toString(QStringLiteral("yyyy_MM_dd_HHmmss"));
    const QByteArray earlier("the report of the hour before the clocks went back");
    {
        QFile taken(stamp + QStringLiteral(".xml"));
        ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
        taken.write(earlier);
    }
    wizard.OnSchedulerTick();
    EXPECT_EQ(ReadWhole(stamp + QStringLiteral(".xml")), earlier);
    const XmlReportDump third = DumpXmlReportFile(stamp + QStringLiteral("_2.xml"));
    EXPECT_TRUE(third.error.isEmpty()) << third.error.toStdString();
    const QStringList messages = desktop.trayLog.filter(QStringLiteral("message|"));
    ASSERT_EQ(messages.size(), 3);
    EXPECT_TRUE(messages.back().endsWith(QStringLiteral("Report: ") + stamp +
                                         QStringLiteral("_2.xml")))
        << messages.back().toStdString();
}

TEST_P(WizardScheduleDb, ScheduledScreenRunShowsItsResultsAndReturns)
{
    if (!Is("SQLite"))
        GTEST_SKIP() << "one DBMS shows the schedule; the runs are the package's";
    Make(0, {kKeyed, "INSERT INTO {t} VALUES (1, 1)"}, "kq46_p_same");
    Make(1, {kKeyed, "INSERT INTO {t} VALUES (1, 1)"}, "kq46_p_same");
    Make(0, {kKeyed}, "kq46_p_gone");
    Make(1, {kKeyed}, "kq46_p_gone");
    ScriptedBoxes shown;
    shown.answer = [&](const ScriptedBoxes::Box& box) {
        ADD_FAILURE() << "a box was shown: " << box.caption.toStdString() << ": "
                      << box.text.toStdString();
        return KQMessageBoxDefaultButton(box.style);
    };
    RecordingDesktop desktop;
    QDateTime now = kStart.addSecs(1);
    CComparisonWizardDlg wizard(Input({"kq46_p_same", "kq46_p_gone"}));
    wizard.SetClock([&] { return now; });
    Arm(wizard, QString(), false);
    ASSERT_TRUE(wizard.IsArmed());
    DropElsewhere(1, "kq46_p_gone");
    // The results wait on screen for the user, who closes them.
    std::vector<std::uint32_t> differences;
    bool resultsShown = false;
    WhenShown<CDiffDlg>([&](CDiffDlg* d) {
        resultsShown = true;
        differences = d->GetDifferenceRows();
        d->reject();
    });
    wizard.OnSchedulerTick();
    EXPECT_TRUE(resultsShown);
    EXPECT_EQ(differences.size(), 1u);
    EXPECT_EQ(Statuses(wizard.GetPairList()),
              (QStringList{"1|kq46_p_gone|Not compared", "0|kq46_p_same|Identical"}));
    EXPECT_EQ(desktop.trayLog.filter(QStringLiteral("message|")),
              QStringList{"message|VYM: Tidewell 4.0|Scheduled comparison finished: 1 of 2 pairs "
                          "not compared."});
    // A screen run happens once: the windows are back and the schedule has ended.
    EXPECT_FALSE(wizard.IsArmed());
    EXPECT_FALSE(wizard.IsHiddenInTray());
    EXPECT_EQ(desktop.trayLog.last(), "hide");
}

TEST_P(WizardScheduleDb, TicksBeforeTheStartTouchBothConnections)
{
    if (!Is("PostgreSQL"))
        GTEST_SKIP() << "a session the server ends is shown on PostgreSQL";
    ScriptedBoxes shown;
    RecordingDesktop desktop;
    TraceCapture trace;
    QDateTime now = kStart.addSecs(-60);
    CComparisonWizardDlg wizard(Input({"kq46_t"}));
    wizard.SetClock([&] { return now; });
    Arm(wizard, QStringLiteral("r.xml"));
    ASSERT_TRUE(wizard.IsArmed());
    wizard.OnSchedulerTick();
    // The round trips run on workers, which hold the sessions until a tick takes them back.
    KQ_TRY_EXPECT_TRUE((wizard.Keeper().Collect(), !wizard.Keeper().Busy()));
    EXPECT_EQ(trace.Text().find("Keep alive"), std::string::npos) << trace.Text();

    // The server ends both sessions: each tick says so for both, and the schedule stays.
    for (KQConnection* c : {&left, &right}) {
        odbc::Cursor pid(*c->Database(), QStringLiteral("SELECT pg_backend_pid()"));
        ASSERT_TRUE(pid.next());
        const QString backend = pid.text(0).value_or(QString());
        pid.close();
        KQConnection killer;
        ASSERT_EQ(killer.Open(Dsn(0)), 1);
        ASSERT_EQ(killer.ExecDirect(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(backend)),
                  1);
    }
    now = kStart;
    wizard.OnSchedulerTick();
    // The round trips run on workers; the next ticks take their ends.
    KQ_TRY_EXPECT_TRUE((wizard.Keeper().Collect(), !wizard.Keeper().Busy()));
    const std::string text = trace.Text();
    for (const QString& dsn : {Dsn(0), Dsn(1)})
        EXPECT_NE(text.find("Keep alive - DSN '" + dsn.toStdString() + "' - ERROR"),
                  std::string::npos)
            << text;
    EXPECT_TRUE(wizard.IsArmed());
    EXPECT_TRUE(wizard.IsSchedulerTimerActive());
    EXPECT_TRUE(shown.boxes.empty());
}

// Run 1 compares; the server ends both sessions; run 2 compares on new sessions instead of
// marking every pair "Not compared".
TEST_P(WizardScheduleDb, EndedSessionsAreOpenedAgainForTheNextRun)
{
    if (Is("SQLite"))
        GTEST_SKIP() << "a server that ends sessions";
    Make(0, {kKeyed, "INSERT INTO {t} VALUES (1, 1)"}, "kq99_b");
    Make(1, {kKeyed, "INSERT INTO {t} VALUES (1, 1)"}, "kq99_b");
    ScriptedBoxes shown;
    RecordingDesktop desktop;
    QTemporaryDir dir(ProcessTempDir() + QStringLiteral("/sessions-XXXXXX"));
    const QString typed = dir.filePath(QStringLiteral("nightly"));
    QDateTime now = kStart.addSecs(1);
    CComparisonWizardDlg wizard(Input({"kq99_b"}));
    wizard.SetClock([&] { return now; });
    Arm(wizard, typed);
    wizard.OnSchedulerTick();
    ASSERT_EQ(Statuses(wizard.GetPairList()), QStringList{"1|kq99_b|Identical"});
    ASSERT_TRUE(EndSessionElsewhere(left));
    ASSERT_TRUE(EndSessionElsewhere(right));
    TraceCapture trace;
    now = wizard.Scheduler().nextStart().addSecs(1);
    wizard.OnSchedulerTick();
    EXPECT_EQ(Statuses(wizard.GetPairList()), QStringList{"1|kq99_b|Identical"});
    for (const QString& dsn : {Dsn(0), Dsn(1)})
        EXPECT_NE(trace.Text().find("Reopen connection - DSN '" + dsn.toStdString() +
                                    "' - SUCCESS"),
                  std::string::npos)
            << trace.Text();
    const QStringList messages = desktop.trayLog.filter(QStringLiteral("message|"));
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[1].startsWith(
        QStringLiteral("message|VYM: Tidewell 4.0|Scheduled comparison finished. Report: ")))
        << messages[1].toStdString();
}

// A data source that cannot be opened again: the pairs are not compared, and the report and
// the message say the connection is lost, with the driver's text.
TEST_P(WizardScheduleDb, ADataSourceThatCannotBeOpenedIsNamedInTheReportAndTheMessage)
{
    if (Is("SQLite"))
        GTEST_SKIP() << "a server that ends sessions";
    Make(0, {kKeyed}, "kq99_away");
    Make(1, {kKeyed}, "kq99_away");
    ScriptedBoxes shown;
    RecordingDesktop desktop;
    QTemporaryDir dir(ProcessTempDir() + QStringLiteral("/sessions-XXXXXX"));
    const QString typed = dir.filePath(QStringLiteral("nightly"));
    QDateTime now = kStart.addSecs(1);
    CComparisonWizardDlg wizard(Input({"kq99_away"}));
    wizard.SetClock([&] { return now; });
    Arm(wizard, typed);
    ASSERT_TRUE(EndSessionElsewhere(right));
    UnreachableDataSource away(Dsn(1), Is("MariaDB"));
    ASSERT_TRUE(away.Moved());
    wizard.OnSchedulerTick();
    EXPECT_EQ(Statuses(wizard.GetPairList()), QStringList{"1|kq99_away|Not compared"});
    const QString lost =
        QStringLiteral("The connection to the data source '") + Dsn(1) + QStringLiteral("' is lost: ") +
                         UnreachableDataSource::RefusedText(Is("MariaDB"));
    const QByteArray xml = ReadWhole(typed + QStringLiteral(".xml"));
    EXPECT_TRUE(xml.contains(lost.toUtf8())) << xml.toStdString();
    const QStringList messages = desktop.trayLog.filter(QStringLiteral("message|"));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QStringLiteral("1 of 1 pairs not compared. ") + lost))
        << messages[0].toStdString();
    EXPECT_TRUE(wizard.LastRunNote().contains(lost)) << wizard.LastRunNote().toStdString();
    EXPECT_TRUE(wizard.IsArmed());
}

// A server that takes the connection and never says a word: the scheduled batch comparison
// ends within the data source's connect time-out (here 2 seconds) for the check before the
// start, its pair "Not compared" with the driver's reason, and no worker is left waiting.
TEST_P(WizardScheduleDb, AServerThatNeverAnswersEndsTheRunAtTheConnectTimeOut)
{
    if (Is("SQLite"))
        GTEST_SKIP() << "a server that ends sessions";
    Make(0, {kKeyed}, "kq99_silent");
    Make(1, {kKeyed}, "kq99_silent");
    // The connect time-out: MariaDB's data source's own CONN_TIMEOUT; PostgreSQL's the
    // connection's setting.
    struct OwnTimeout
    {
        QString dsn;
        bool set = false;
        ~OwnTimeout()
        {
            if (set)
                KQWriteDataSourceValue(KQDsnScope::User, dsn, QStringLiteral("CONN_TIMEOUT"),
                                       QString());
        }
    } own{Dsn(1)};
    if (Is("MariaDB")) {
        own.set = KQWriteDataSourceValue(KQDsnScope::User, Dsn(1), QStringLiteral("CONN_TIMEOUT"),
                                         QStringLiteral("2"));
        ASSERT_TRUE(own.set);
        right.Close();
        ASSERT_EQ(right.Open(Dsn(1)), 1);
    }
    right.m_connectTimeout = 2;
    ScriptedBoxes shown;
    RecordingDesktop desktop;
    QTemporaryDir dir(ProcessTempDir() + QStringLiteral("/sessions-XXXXXX"));
    const QString typed = dir.filePath(QStringLiteral("nightly"));
    QDateTime now = kStart.addSecs(1);
    CComparisonWizardDlg wizard(Input({"kq99_silent"}));
    wizard.SetClock([&] { return now; });
    Arm(wizard, typed);
    ASSERT_TRUE(EndSessionElsewhere(right));
    SilentServer silent;
    UnreachableDataSource away(Dsn(1), Is("MariaDB"), silent.Port());
    ASSERT_TRUE(away.Moved());
    QElapsedTimer clock;
    clock.start();
    wizard.OnSchedulerTick();
    EXPECT_LT(clock.elapsed(), 20000);
    EXPECT_EQ(Statuses(wizard.GetPairList()), QStringList{"1|kq99_silent|Not compared"});
    EXPECT_GT(silent.Accepted(), 0);
    EXPECT_EQ(KQSessionKeeper::AbandonedWorkers(), 0);
    EXPECT_EQ(silent.Open(), 0);
    EXPECT_TRUE(wizard.IsArmed());
}

INSTANTIATE_TEST_SUITE_P(Dbms, WizardScheduleDb, testing::ValuesIn(TestDatabases()),
                         KQ_PARAM_NAME(TestDbms, name));

} // namespace
