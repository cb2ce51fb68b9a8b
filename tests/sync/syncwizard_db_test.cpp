// The synchronization wizard offscreen on the test databases: runs of checked pairs with and
// without execution and script saving, the backup command file (its records in pair order, an
// older one left whole when saving is off or the new one cannot be made or grown), failed
// pairs, the scheduler with its tray and unattended message boxes, and a close during a long
// run.

#include "../app/navtree.h"
#include "../compare/schemafixture.h"
#include "../dbaccess/sessionfaults.h"

#include "compare/merge/datacompare.h"
#include "controls/checkgroupbox.h"
#include "controls/kqmenu.h"
#include "controls/recordlistctrl.h"
#include "core/appcontext.h"
#include "core/documents/workspace.h"
#include "core/options/comparisonoptions.h"
#include "core/records/commandfile.h"
#include "core/settings/settings.h"
#include "dbaccess/connectionsettingnames.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/sessionkeeper.h"
#include "platform/messagebox.h"
#include "platform/wintypes.h"
#include "support/filesizelimit.h"
#include "support/recordingdesktop.h"
#include "support/scopedtimezone.h"
#include "support/screenshot.h"
#include "support/tracecapture.h"
#include "support/trywait.h"
#include "flows/syncwizardrun.h"
#include "flows/ui/syncwizarddlg.h"

#include <QCheckBox>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QDateEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace kqtest;

namespace {

QString L(const char* s)
{
    return QString::fromUtf8(s);
}

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The statements of a command file; *whole false when it does not end after a whole record.
QStringList Records(const QString& path, bool* whole = nullptr)
{
    QStringList out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (whole)
            *whole = false;
        return out;
    }
    KQCommandFileReader reader(&f);
    KQSqlCommandInfo command;
    KQCommandFileReader::Result r;
    while ((r = reader.ReadNext(command)) == KQCommandFileReader::Result::Record)
        out << command.GetText();
    if (whole)
        *whole = r == KQCommandFileReader::Result::End;
    return out;
}

int Count(const QByteArray& text, const char* what)
{
    return int(text.count(what));
}

std::vector<TestDbms> SqliteAndPostgres()
{
    std::vector<TestDbms> out;
    for (const TestDbms& d : TestDatabases())
        if (d.name == "SQLite" || d.name == "PostgreSQL")
            out.push_back(d);
    return out;
}

const QStringList kLeftRows = {L("(1, 'a')"), L("(2, 'b')"), L("(3, 'c')")};
const QStringList kRightRows = {L("(1, 'a')"), L("(2, 'x')"), L("(4, 'd')")};

class SyncWizardDb : public SchemaDbTest<TestDbms>
{
protected:
    void SetUp() override
    {
        SchemaDbTest<TestDbms>::SetUp();
        if (HasFatalFailure())
            return;
        workspace = std::make_unique<KQWorkspace>(place.Folder(), L("Sync"));
        current = workspace.get();
        KQSetCurrentWorkspaceHolder(&current);
        backup = place.Folder() + L("/VYMSynchro.bsq");
        report = place.Folder() + L("/VYMSynchroReport.html");
    }
    void TearDown() override
    {
        KQSetSyncWizardPairHook(nullptr);
        wizard.reset();
        KQSetCurrentWorkspaceHolder(nullptr);
        SchemaDbTest<TestDbms>::TearDown();
    }

    // The table on both sides: the left with rows 1 a, 2 b, 3 c, the right with 1 a, 2 x, 4 d.
    void MakePair(const QString& table, const QStringList& leftRows = kLeftRows,
                  const QStringList& rightRows = kRightRows)
    {
        const QStringList* rows[2] = {&leftRows, &rightRows};
        for (int side = 0; side < 2; ++side) {
            QStringList statements{
                L("CREATE TABLE {t} (id INTEGER NOT NULL PRIMARY KEY, v VARCHAR(20))")};
            for (const QString& r : *rows[side])
                statements << L("INSERT INTO {t} VALUES ") + r;
            Make(side, statements, table);
        }
    }
    // The table's pair as the first row of a run, and the settings of a run that applies at
    // once to the right and writes the report.
    KQSyncWizardPair PairOf(const QString& table)
    {
        KQSyncWizardPair pair;
        pair.row = 0;
        pair.left = pair.right = table;
        DescribeTable(pair.leftTable, &left, pair.left, {L("id"), L("v")}, L("id"));
        DescribeTable(pair.rightTable, &right, pair.right, {L("id"), L("v")}, L("id"));
        return pair;
    }
    KQSyncWizardSettings ExecutingSettings() const
    {
        KQSyncWizardSettings settings;
        settings.direction = 2;
        settings.insertMissing = settings.modifyDifferent = settings.deleteSuperfluous = 1;
        settings.executeImmediately = 1;
        settings.reportPath = report;
        return settings;
    }
    bool Alike(const QString& table)
    {
        KQTableInfo a, b;
        DescribeTable(a, &left, table, {L("id"), L("v")}, L("id"));
        DescribeTable(b, &right, table, {L("id"), L("v")}, L("id"));
        QString error;
        const int r = KQCompareDataSilent(&a, &b, KQComparisonOptions(), nullptr, nullptr, &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        return r == 1;
    }
    // The wizard on both "Tables" groups holding the tables, every pair checked, "--->".
    CSyncWizardDlg& Open(const QStringList& tables, QWidget* owner = nullptr)
    {
        for (int side = 0; side < 2; ++side) {
            KQTreeItem* group = trees[side].Group(L("Tables"));
            for (const QString& t : tables)
                trees[side].Object(group, t, KQ_IMG_TABLE, {L("id"), L("v")});
            trees[side].model.SelectItem(group);
            groups[side] = KQTableInfo();
            groups[side].m_connection = side ? &right : &left;
            groups[side].m_kind = KQ_OBJ_TABLES;
        }
        KQSyncWizardInput input;
        input.leftNames = tables;
        input.rightNames = tables;
        input.left = &groups[0];
        input.right = &groups[1];
        input.leftTree = &trees[0].model;
        input.rightTree = &trees[1].model;
        input.owner = owner;
        wizard = std::make_unique<CSyncWizardDlg>(input, owner);
        wizard->show();
        QCoreApplication::processEvents();
        Box(1374)->click();
        Button(1414)->click();
        return *wizard;
    }
    QCheckBox* Box(int id) { return qobject_cast<QCheckBox*>(wizard->GetControl(id)); }
    QPushButton* Button(int id) { return qobject_cast<QPushButton*>(wizard->GetControl(id)); }
    void Options(bool execute, bool save, const QString& backupPath, bool deleteRows = true)
    {
        Box(1408)->setChecked(deleteRows);
        Box(1409)->setChecked(execute);
        Box(1410)->setChecked(save);
        Box(1410)->clicked(save);
        qobject_cast<QLineEdit*>(wizard->GetControl(1386))->setText(backupPath);
    }
    // Lets the run end and the wizard take its end.
    void WaitForRun()
    {
        QDeadlineTimer deadline(60000);
        while (wizard->IsRunning() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_FALSE(wizard->IsRunning());
        QCoreApplication::processEvents();
    }
    std::string Statuses()
    {
        std::string out;
        CRecordListCtrl* list = wizard->GetPairList();
        for (int row = 0; row < list->GetRowCount(); ++row)
            out += (list->GetCheck(row) ? "+" : "-") + list->GetItemText(row, 1).toStdString() +
                   ":" + list->GetItemText(row, 3).toStdString() + ";";
        return out;
    }
    void ExpectIdleControls()
    {
        EXPECT_TRUE(Button(1400)->isEnabled());
        EXPECT_FALSE(Button(1424)->isEnabled());
        EXPECT_TRUE(wizard->GetControl(1419)->isHidden());
        EXPECT_TRUE(wizard->GetPairList()->isEnabled());
        EXPECT_TRUE(Button(1396)->isEnabled());
        EXPECT_TRUE(Button(1401)->isEnabled());
    }
    // The run's pairs of the tables of these names, in this order.
    std::vector<KQSyncWizardPair> Pairs(const QStringList& tables)
    {
        std::vector<KQSyncWizardPair> out;
        for (const QString& name : tables) {
            KQSyncWizardPair p;
            p.row = int(out.size());
            p.left = p.right = name;
            DescribeTable(p.leftTable, &left, p.left, {L("id"), L("v")}, L("id"));
            DescribeTable(p.rightTable, &right, p.right, {L("id"), L("v")}, L("id"));
            out.push_back(p);
        }
        return out;
    }
    // The folder's files whose names start with the backup file's name and go on.
    QStringList BackupLeftovers()
    {
        return QDir(place.Folder())
            .entryList({L("*.bsq.*"), L("~VYMSynchroTemp*")}, QDir::Files);
    }

    SettingsPlace place;
    std::unique_ptr<KQWorkspace> workspace;
    KQWorkspace* current = nullptr;
    QString backup, report;
    RecordingDesktop desktop;
    NavTree trees[2] = {NavTree(L("Left")), NavTree(L("Right"))};
    KQTableInfo groups[2];
    std::unique_ptr<CSyncWizardDlg> wizard;
};

TEST_P(SyncWizardDb, TwoPairsAreSavedAppliedAndReportedInListOrder)
{
    MakePair(L("kq51_first"));
    MakePair(L("kq51_second"));
    Open({L("kq51_second"), L("kq51_first")});
    Options(true, true, backup);
    ASSERT_TRUE(Button(1399)->isEnabled());
    ASSERT_TRUE(wizard->OnStart());
    // Until the run's end is taken the wizard shows its progress and can only be cancelled.
    EXPECT_FALSE(wizard->GetControl(1419)->isHidden());
    EXPECT_TRUE(Button(1424)->isEnabled());
    EXPECT_FALSE(Button(1400)->isEnabled());
    EXPECT_FALSE(Button(1399)->isEnabled());
    EXPECT_FALSE(wizard->GetPairList()->isEnabled());
    SaveScreenshot(wizard.get(), L("running"));
    WaitForRun();

    EXPECT_EQ(Statuses(), "-kq51_first:Success;-kq51_second:Success;");
    EXPECT_TRUE(Alike(L("kq51_first")));
    EXPECT_TRUE(Alike(L("kq51_second")));
    bool whole = false;
    const QStringList records = Records(backup, &whole);
    EXPECT_TRUE(whole);
    ASSERT_EQ(records.size(), 6) << records.join('\n').toStdString();
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(records[i].contains(i < 3 ? L("kq51_first") : L("kq51_second")))
            << records[i].toStdString();
    const QByteArray html = ReadFile(report);
    EXPECT_EQ(Count(html, "Synchronization Report."), 1);
    EXPECT_EQ(Count(html, "Source object"), 2);
    EXPECT_LT(html.indexOf("kq51_first"), html.indexOf("kq51_second"));
    EXPECT_TRUE(BackupLeftovers().isEmpty()) << BackupLeftovers().join(' ').toStdString();
    ExpectIdleControls();
    // A run without a schedule leaves no direction chosen.
    EXPECT_FALSE(Button(1414)->isChecked());
    EXPECT_FALSE(Button(1399)->isEnabled());
    desktop.opened.clear();
    Button(1401)->click();
    EXPECT_EQ(desktop.opened, QStringList{QUrl::fromLocalFile(report).toString()});
}

TEST_P(SyncWizardDb, WithoutExecutionCommandsAreCollectedAndNothingIsApplied)
{
    MakePair(L("kq51_noexec"));
    Open({L("kq51_noexec")});
    Options(false, true, backup);
    ASSERT_TRUE(wizard->OnStart());
    WaitForRun();
    EXPECT_EQ(Statuses(), "-kq51_noexec:Searching differences...;");
    EXPECT_FALSE(Alike(L("kq51_noexec")));
    EXPECT_EQ(Records(backup).size(), 3);
}

TEST_P(SyncWizardDb, WithoutSavingAnOlderBackupStaysAsItWas)
{
    MakePair(L("kq51_nosave"));
    ASSERT_TRUE(WriteFile(backup, "an older backup"));
    Open({L("kq51_nosave")});
    Options(true, false, backup);
    ASSERT_TRUE(wizard->OnStart());
    WaitForRun();
    EXPECT_EQ(Statuses(), "-kq51_nosave:Success;");
    EXPECT_EQ(ReadFile(backup), QByteArray("an older backup"));
    EXPECT_TRUE(BackupLeftovers().isEmpty()) << BackupLeftovers().join(' ').toStdString();
}

TEST_P(SyncWizardDb, IdenticalPairFindsNoDifferencesAndAppliesNothing)
{
    MakePair(L("kq51_same"), kLeftRows, kLeftRows);
    Open({L("kq51_same")});
    Options(true, true, backup);
    ASSERT_TRUE(wizard->OnStart());
    WaitForRun();
    EXPECT_EQ(Statuses(), "-kq51_same:0 differences are found out;");
    bool whole = false;
    EXPECT_TRUE(Records(backup, &whole).isEmpty());
    EXPECT_TRUE(whole);
}

// A failure that belongs to one pair (its table is gone) ends that pair only: the sessions are
// alive, and the pairs after it run.
TEST_P(SyncWizardDb, APairWhoseTableIsGoneFailsAloneAndTheRunGoesOn)
{
    MakePair(L("kq51_gone"));
    MakePair(L("kq51_later"));
    Open({L("kq51_gone"), L("kq51_later")});
    Options(true, true, backup);
    DropElsewhere(1, L("kq51_gone"));
    ASSERT_TRUE(WriteFile(backup, "an older backup"));
    ASSERT_TRUE(wizard->OnStart());
    WaitForRun();
    EXPECT_EQ(Statuses(), "-kq51_gone:Error;-kq51_later:Success;");
    EXPECT_TRUE(Alike(L("kq51_later")));
    const QByteArray html = ReadFile(report);
    EXPECT_EQ(Count(html, "&nbsp;Error:&nbsp;"), 1) << html.toStdString();
    EXPECT_EQ(Count(html, "Source object"), 2) << html.toStdString();
    // The backup holds the commands of the pair that ran.
    const QStringList records = Records(backup);
    ASSERT_EQ(records.size(), 3) << records.join('\n').toStdString();
    for (const QString& r : records)
        EXPECT_TRUE(r.contains(L("kq51_later"))) << r.toStdString();
    ExpectIdleControls();
}

TEST_P(SyncWizardDb, ABackupThatCannotBeWrittenShowsErrorsAndIsReported)
{
    ASSERT_TRUE(WriteFile(place.Folder() + L("/plain"), "x"));
    ASSERT_TRUE(QDir(place.Folder()).mkdir(L("folder.bsq")));
    const struct
    {
        const char* table;
        QString path;
    } cases[] = {
        // No file can be made under a regular file, for root too.
        {"kq51_underfile", place.Folder() + L("/plain/VYMSynchro.bsq")},
        // The new backup is written beside it but cannot replace a folder.
        {"kq51_folder", place.Folder() + L("/folder.bsq")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        MakePair(L(c.table));
        Open({L(c.table)});
        Options(true, true, c.path);
        ASSERT_TRUE(wizard->OnStart());
        WaitForRun();
        EXPECT_EQ(Statuses(), "-" + std::string(c.table) + ":Errors;");
        // The synchronization itself went through.
        EXPECT_TRUE(Alike(L(c.table)));
        const QByteArray html = ReadFile(report);
        EXPECT_EQ(Count(html, "&nbsp;Error:&nbsp;"), 1) << html.toStdString();
        EXPECT_TRUE(html.contains(c.path.toUtf8())) << html.toStdString();
        wizard.reset();
        QFile::remove(report);
    }
    EXPECT_EQ(ReadFile(place.Folder() + L("/plain")), QByteArray("x"));
    EXPECT_TRUE(QFileInfo(place.Folder() + L("/folder.bsq")).isDir());
    EXPECT_TRUE(BackupLeftovers().isEmpty()) << BackupLeftovers().join(' ').toStdString();
}

// A run on this thread, its statuses recorded.
struct RecordingSink : KQSyncWizardSink
{
    void ShowRow(int) override {}
    void SetStatus(int row, const QString& text) override { status[row] = text; }
    void UncheckRow(int) override {}
    void ResetCounters() override {}
    std::map<int, QString> status;
};

TEST_P(SyncWizardDb, AFullDiskDuringTheAppendKeepsTheOlderBackup)
{
    if (!RunsHere({"SQLite"}))
        GTEST_SKIP() << "one DBMS is enough for the file's side";
    // Each pair's commands are larger than the report, so that the limit falls on the backup.
    QStringList rows;
    for (int id = 1; id <= 60; ++id)
        rows << QStringLiteral("(%1, 'abcdefghijklmnopqr')").arg(id);
    MakePair(L("kq51_full1"), rows, {});
    MakePair(L("kq51_full2"), rows, {});
    auto pairs = [this] { return Pairs({L("kq51_full1"), L("kq51_full2")}); };
    KQSyncWizardSettings settings;
    settings.direction = 2;
    settings.insertMissing = settings.modifyDifferent = settings.deleteSuperfluous = 1;
    settings.saveScriptToFile = 1;
    settings.backupPath = backup;
    settings.reportPath = report;
    {
        KQSyncWizardRun run(settings, pairs());
        RecordingSink sink;
        run.Run(sink, nullptr, nullptr);
        ASSERT_EQ(sink.status[1], L("Searching differences..."));
    }
    const qint64 both = QFileInfo(backup).size();
    const long limit = long(both * 3 / 4);
    ASSERT_LT(QFileInfo(report).size() + 1024, limit) << "the report must fit";
    ASSERT_TRUE(WriteFile(backup, "an older backup"));
    QFile::remove(report);
    // Room for one pair's commands, not for both.
    const int answer = RunWithFileSizeLimit(limit, [&] {
        KQSyncWizardRun run(settings, pairs());
        RecordingSink sink;
        run.Run(sink, nullptr, nullptr);
        return (sink.status[0] == L("Searching differences...") ? 1 : 0) |
               (sink.status[1] == L("Errors") ? 2 : 0);
    });
    EXPECT_EQ(answer, 3);
    EXPECT_EQ(ReadFile(backup), QByteArray("an older backup"));
    const QByteArray html = ReadFile(report);
    EXPECT_EQ(Count(html, "&nbsp;Error:&nbsp;"), 1) << html.toStdString();
    EXPECT_TRUE(html.contains(backup.toUtf8())) << html.toStdString();
    EXPECT_TRUE(BackupLeftovers().isEmpty()) << BackupLeftovers().join(' ').toStdString();
}

// The run's commands go through the file it made for them: a link put in place of that file
// between two pairs never receives a pair's commands, and the backup still holds them all.
TEST_P(SyncWizardDb, ALinkSwappedInForTheNewBackupReceivesNoCommands)
{
    if (!RunsHere({"SQLite"}))
        GTEST_SKIP() << "one DBMS is enough for the file's side";
    MakePair(L("kq51_swap1"));
    MakePair(L("kq51_swap2"));
    KQSyncWizardSettings settings;
    settings.direction = 2;
    settings.insertMissing = settings.modifyDifferent = settings.deleteSuperfluous = 1;
    settings.saveScriptToFile = 1;
    settings.backupPath = backup;
    const QString planted = place.Folder() + L("/planted.txt");
    ASSERT_TRUE(WriteFile(planted, "another account's file"));
    const QString movedAside = place.Folder() + L("/moved-aside");
    QString swapped;
    KQSetSyncWizardPairHook([&](int row) {
        if (row != 1)
            return;
        const QStringList news =
            QDir(place.Folder()).entryList({L("VYMSynchro.bsq.*")}, QDir::Files | QDir::System);
        ASSERT_EQ(news.size(), 1) << news.join(' ').toStdString();
        swapped = place.Folder() + L("/") + news[0];
        ASSERT_TRUE(QFile::rename(swapped, movedAside));
        ASSERT_TRUE(QFile::link(planted, swapped));
    });
    KQSyncWizardRun run(settings, Pairs({L("kq51_swap1"), L("kq51_swap2")}));
    RecordingSink sink;
    run.Run(sink, nullptr, nullptr);
    KQSetSyncWizardPairHook(nullptr);
    ASSERT_FALSE(swapped.isEmpty());
    EXPECT_EQ(ReadFile(planted), QByteArray("another account's file"));
    EXPECT_NE(sink.status[0], L("Errors"));
    EXPECT_NE(sink.status[1], L("Errors"));
    EXPECT_FALSE(QFileInfo(backup).isSymLink());
    bool whole = false;
    const QStringList records = Records(backup, &whole);
    EXPECT_TRUE(whole);
    ASSERT_EQ(records.size(), 6) << records.join('\n').toStdString();
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(records[i].contains(i < 3 ? L("kq51_swap1") : L("kq51_swap2")))
            << records[i].toStdString();
    EXPECT_TRUE(QFileInfo(swapped).isSymLink()); // what others put there is left to them
    QFile::remove(swapped);
    QFile::remove(movedAside);
}

// ---- the scheduler -------------------------------------------------------------------------

class SyncWizardSchedule : public SyncWizardDb
{
protected:
    // Armed for a start in the past with the period, on the fixed clock.
    void Arm(const QTime& period)
    {
        wizard->Schedule().SetClock([this] { return now; });
        qobject_cast<CCheckGroupBox*>(wizard->GetControl(1388))->SetCheck(1);
        qobject_cast<QDateEdit*>(wizard->GetControl(1391))->setDate(now.date().addDays(-1));
        qobject_cast<QTimeEdit*>(wizard->GetControl(1393))->setTime(period);
        ASSERT_TRUE(Button(1394)->isEnabled());
        Button(1394)->click();
        ASSERT_TRUE(wizard->Schedule().Armed());
    }
    QDateTime now = QDateTime(QDate(2026, 12, 15), QTime(10, 0, 0));
    QWidget owner;
};

TEST_P(SyncWizardSchedule, AStartInThePastRunsOnTheFirstTickAndIsArmedAgain)
{
    MakePair(L("kq51_sched"));
    owner.show();
    Open({L("kq51_sched")}, &owner);
    Options(true, false, backup);
    Arm(QTime(0, 0, 30));
    // The tray takes the icon: both windows go.
    ASSERT_TRUE(desktop.tray);
    EXPECT_TRUE(wizard->InTray());
    EXPECT_FALSE(wizard->isVisible());
    EXPECT_FALSE(owner.isVisible());
    EXPECT_EQ(Button(1400)->text(), L("Continue"));
    EXPECT_EQ(Button(1394)->text(), L("Stop Scheduling..."));

    wizard->OnSchedulerTick();
    ASSERT_TRUE(wizard->IsRunning());
    WaitForRun();
    // A scheduled run leaves the pairs checked for the next one.
    EXPECT_EQ(Statuses(), "+kq51_sched:Success;");
    EXPECT_TRUE(Alike(L("kq51_sched")));
    ASSERT_TRUE(wizard->Schedule().Armed());
    EXPECT_EQ(wizard->Schedule().NextStart(), now.addSecs(30));
    EXPECT_FALSE(wizard->isVisible());

    // The tray's menu shows the next start; Trigger brings both windows back, armed.
    desktop.trayMenu->popup(QPoint(0, 0));
    QCoreApplication::processEvents();
    QAction* next = wizard->TrayMenu()->FindAction(CSyncWizardDlg::kNextStart);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->text(), L("2026 12 15 10:00:30"));
    SaveScreenshot(desktop.trayMenu, L("tray"), L("CKQMenu"));
    desktop.trayMenu->hide();
    static_cast<FakeTrayIcon*>(desktop.tray.data())->activate(KQTrayIcon::Trigger);
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_TRUE(owner.isVisible());
    EXPECT_TRUE(wizard->Schedule().Armed());
    SaveScreenshot(wizard.get(), L("armed"));
    // Stop Scheduling from the tray ends the schedule.
    wizard->TrayMenu()->FindAction(CSyncWizardDlg::kStopScheduling)->trigger();
    EXPECT_FALSE(wizard->Schedule().Armed());
    EXPECT_EQ(Button(1394)->text(), L("Run Scheduling..."));
    EXPECT_EQ(Button(1400)->text(), L("Close"));
    EXPECT_FALSE(static_cast<FakeTrayIcon*>(desktop.tray.data())->shown);
    EXPECT_TRUE(Button(1399)->isEnabled());
}

TEST_P(SyncWizardSchedule, AFailedPairDoesNotEndTheSchedule)
{
    MakePair(L("kq51_schedgone"));
    Open({L("kq51_schedgone")}, &owner);
    Options(true, false, backup);
    DropElsewhere(0, L("kq51_schedgone"));
    Arm(QTime(0, 5, 0));
    wizard->OnSchedulerTick();
    WaitForRun();
    EXPECT_EQ(Statuses(), "+kq51_schedgone:Error;");
    ASSERT_TRUE(wizard->Schedule().Armed());
    EXPECT_EQ(wizard->Schedule().NextStart(), now.addSecs(300));
    // A zero period ends the schedule after the run, in the open.
    qobject_cast<CCheckGroupBox*>(wizard->GetControl(1388))->SetCheck(1);
    wizard->StopScheduling();
    Arm(QTime(0, 0, 0));
    wizard->OnSchedulerTick();
    WaitForRun();
    EXPECT_FALSE(wizard->Schedule().Armed());
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_EQ(Button(1394)->text(), L("Run Scheduling..."));
}

TEST_P(SyncWizardSchedule, WithoutATrayNothingIsHidden)
{
    MakePair(L("kq51_notray"));
    desktop.trayAvailable = false;
    owner.show();
    Open({L("kq51_notray")}, &owner);
    Arm(QTime(0, 1, 0));
    EXPECT_FALSE(wizard->InTray());
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_TRUE(owner.isVisible());
    // Close keeps the armed wizard where it can be stopped.
    Button(1400)->click();
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_FALSE(wizard->GetPairList()->isEnabled());
    EXPECT_FALSE(Button(1399)->isEnabled());
    EXPECT_TRUE(Button(1394)->isEnabled());
}

TEST_P(SyncWizardSchedule, TicksBeforeTheStartKeepBothConnectionsAlive)
{
    if (!RunsHere({"PostgreSQL"}))
        GTEST_SKIP() << "a session that can end itself";
    MakePair(L("kq51_alive"));
    Open({L("kq51_alive")});
    wizard->Schedule().SetClock([this] { return now; });
    qobject_cast<CCheckGroupBox*>(wizard->GetControl(1388))->SetCheck(1);
    qobject_cast<QDateEdit*>(wizard->GetControl(1391))->setDate(now.date().addDays(1));
    Button(1394)->click();
    // Both sessions end on the server: the ticks' round trips fail and are traced.
    for (KQConnection* c : {&left, &right})
        c->ExecDirect(L("SELECT pg_terminate_backend(pg_backend_pid())"));
    TraceCapture trace;
    wizard->OnSchedulerTick();
    EXPECT_FALSE(wizard->IsRunning());
    // The round trips run on workers; the next ticks take their ends.
    KQ_TRY_EXPECT_TRUE((wizard->Keeper().Collect(), !wizard->Keeper().Busy()));
    const std::string text = trace.Text();
    EXPECT_NE(text.find("Keep alive - DSN '" + Dbms().leftDsn + "' - ERROR"), std::string::npos)
        << text;
    EXPECT_NE(text.find("Keep alive - DSN '" + Dbms().rightDsn + "' - ERROR"), std::string::npos)
        << text;
}

TEST_P(SyncWizardSchedule, AScheduledRunAnswersBoxesWithoutWaiting)
{
    MakePair(L("kq51_boxes"));
    Open({L("kq51_boxes")}, &owner);
    Options(true, false, backup);
    std::atomic<int> answer{-1};
    KQSetSyncWizardPairHook([&answer](int) {
        answer = KQMessageBox(nullptr, L("Question"), L("asked during a scheduled run"),
                              kq::KQ_IDR_MAINFRAME, kq::MB_YESNO | kq::MB_DEFBUTTON2);
    });
    TraceCapture trace;
    Arm(QTime(0, 1, 0));
    wizard->OnSchedulerTick();
    WaitForRun();
    EXPECT_EQ(answer.load(), kq::IDNO);
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('\n').toStdString();
    EXPECT_NE(trace.Text().find("asked during a scheduled run"), std::string::npos);
    EXPECT_EQ(Statuses(), "+kq51_boxes:Success;");
}

// A start in the hour the clocks skip (Europe/Berlin, 2026-03-29 02:00 to 03:00): the run
// starts at the first valid time after it, never at once.
TEST_P(SyncWizardSchedule, AStartInTheSkippedHourRunsWhenTheClocksHaveGoneForward)
{
    if (!RunsHere({"SQLite"}))
        GTEST_SKIP() << "the time zone is the program's, not the server's";
    const ScopedTimeZone berlin("Europe/Berlin");
    MakePair(L("kq99_gap"));
    Open({L("kq99_gap")});
    Options(true, false, backup);
    now = QDateTime(QDate(2026, 3, 1), QTime(10, 0, 0));
    wizard->Schedule().SetClock([this] { return now; });
    qobject_cast<CCheckGroupBox*>(wizard->GetControl(1388))->SetCheck(1);
    qobject_cast<QDateEdit*>(wizard->GetControl(1391))->setDate(QDate(2026, 3, 29));
    qobject_cast<QTimeEdit*>(wizard->GetControl(1392))->setTime(QTime(2, 30, 0));
    Button(1394)->click();
    ASSERT_TRUE(wizard->Schedule().Armed());
    EXPECT_TRUE(wizard->Schedule().NextStart().isValid());
    EXPECT_EQ(wizard->Schedule().NextStartText(), L("2026 03 29 03:00:00"));
    wizard->OnSchedulerTick();
    EXPECT_FALSE(wizard->IsRunning());
    // 03:00:00 is the start itself; the first tick after it runs.
    now = QDateTime(QDate(2026, 3, 29), QTime(3, 0, 0));
    wizard->OnSchedulerTick();
    EXPECT_FALSE(wizard->IsRunning());
    now = now.addSecs(1);
    wizard->OnSchedulerTick();
    ASSERT_TRUE(wizard->IsRunning());
    WaitForRun();
    EXPECT_EQ(Statuses(), "+kq99_gap:Success;");
}

// A failed scheduled run says so in the tray and keeps its report beside the next run's.
TEST_P(SyncWizardSchedule, AFailedRunLeavesATrayMessageAndItsOwnReport)
{
    if (!RunsHere({"SQLite"}))
        GTEST_SKIP() << "one DBMS is enough for the messages and reports";
    MakePair(L("kq99_fails"));
    Open({L("kq99_fails")}, &owner);
    Options(true, false, backup);
    DropElsewhere(1, L("kq99_fails"));
    Arm(QTime(0, 0, 30));
    wizard->OnSchedulerTick();
    WaitForRun();
    EXPECT_EQ(Statuses(), "+kq99_fails:Error;");
    const QStringList messages = desktop.trayLog.filter(L("message|"));
    ASSERT_EQ(messages.size(), 1) << desktop.trayLog.join('\n').toStdString();
    EXPECT_EQ(messages[0], L("message|VYM: Tidewell 4.0|Scheduled synchronization: 1 of 1 pairs "
                             "failed. Report: ") +
                               report);
    const QByteArray failed = ReadFile(report);
    EXPECT_EQ(Count(failed, "&nbsp;Error:&nbsp;"), 1) << failed.toStdString();

    // The table is back: the next run succeeds, writes a report of its own and says nothing.
    MakePair(L("kq99_fails"));
    now = wizard->Schedule().NextStart().addSecs(1);
    wizard->OnSchedulerTick();
    WaitForRun();
    EXPECT_EQ(Statuses(), "+kq99_fails:Success;");
    EXPECT_EQ(desktop.trayLog.filter(L("message|")).size(), 1);
    const QString stamped = place.Folder() + L("/VYMSynchroReport_") +
                            now.toString(L("yyyy_MM_dd_HHmmss")) + L(".html");
    EXPECT_EQ(wizard->ReportPath(), stamped);
    EXPECT_EQ(ReadFile(report), failed);
    EXPECT_EQ(Count(ReadFile(stamped), "&nbsp;Error:&nbsp;"), 0);
    // "Open Report" opens the last run's.
    desktop.opened.clear();
    Button(1401)->click();
    EXPECT_EQ(desktop.opened, QStringList{QUrl::fromLocalFile(stamped).toString()});

    // The next run's time-stamped name is taken already (the hour repeated when the clocks went
    // back, or a file put there by someone who guessed the name): that file stays as it is, and
    // the report takes the name with a number.
    now = wizard->Schedule().NextStart().addSecs(1);
    const QString taken = place.Folder() + L("/VYMSynchroReport_") +
                          now.toString(L("yyyy_MM_dd_HHmmss"));
    {
        QFile earlier(taken + L(".html"));
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("the earlier hour's report");
    }
    wizard->OnSchedulerTick();
    WaitForRun();
    EXPECT_EQ(ReadFile(taken + L(".html")), QByteArray("the earlier hour's report"));
    EXPECT_EQ(wizard->ReportPath(), taken + L("_2.html"));
    EXPECT_TRUE(ReadFile(taken + L("_2.html")).contains("kq99_fails"));
}

// Without a tray the wizard stays in sight, and what the last run did is written there, with
// where its report went or why it could not be written.
TEST_P(SyncWizardSchedule, WithoutATrayTheWizardSaysWhatTheRunDidAndWhereTheReportWent)
{
    if (!RunsHere({"SQLite"}))
        GTEST_SKIP() << "one DBMS is enough for the messages and reports";
    MakePair(L("kq99_notray"));
    desktop.trayAvailable = false;
    Open({L("kq99_notray")}, &owner);
    Options(true, false, backup);
    Arm(QTime(0, 1, 0));
    ASSERT_FALSE(wizard->InTray());
    wizard->OnSchedulerTick();
    WaitForRun();
    EXPECT_EQ(Statuses(), "+kq99_notray:Success;");
    auto* note = wizard->findChild<QLabel*>(L("lastScheduledRun"));
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(wizard->LastRunNote(), L("2026-12-15 10:00:00 Scheduled synchronization finished. "
                                       "Report: ") +
                                         report);
    SaveScreenshot(wizard.get(), L("lastrun"));

    // A report that cannot be written (a folder stands where the next run's goes) is said too.
    now = wizard->Schedule().NextStart().addSecs(1);
    const QString stamped = place.Folder() + L("/VYMSynchroReport_") +
                            now.toString(L("yyyy_MM_dd_HHmmss")) + L(".html");
    ASSERT_TRUE(QDir().mkdir(stamped));
    wizard->OnSchedulerTick();
    WaitForRun();
    EXPECT_EQ(Statuses(), "+kq99_notray:0 differences are found out;");
    EXPECT_TRUE(wizard->LastRunNote().contains(L("The report could not be written: ") + stamped))
        << wizard->LastRunNote().toStdString();
}

// The report grows after its head row by row: a row that cannot be written is not taken for a
// whole report.
TEST_P(SyncWizardDb, AReportWriteThatFailsAfterItsHeadIsTold)
{
    if (!RunsHere({"SQLite"}))
        GTEST_SKIP() << "one DBMS is enough for the file's side";
    MakePair(L("kq99_rows"));
    const KQSyncWizardPair pair = PairOf(L("kq99_rows"));
    KQSyncWizardSettings settings = ExecutingSettings();
    // The head is the file's first write; the rows that follow it need a few bytes more.
    {
        KQSyncWizardRun run(settings, {pair});
        RecordingSink sink;
        run.Run(sink, nullptr, nullptr);
        ASSERT_TRUE(run.Summary().reportError.isEmpty());
    }
    const qint64 whole = QFileInfo(report).size();
    QFile::remove(report);
    MakePair(L("kq99_rows"));
    const int answer = RunWithFileSizeLimit(long(whole - 40), [&] {
        KQSyncWizardRun run(settings, {pair});
        RecordingSink sink;
        run.Run(sink, nullptr, nullptr);
        return run.Summary().reportError.startsWith(report + L(": ")) ? 1 : 0;
    });
    EXPECT_EQ(answer, 1);
    EXPECT_GT(QFileInfo(report).size(), 0);
}

// ---- sessions the server ends or stops answering --------------------------------------------

class SyncWizardSessions : public SyncWizardSchedule
{
protected:
    void EndedSessionsCase(const QString& table, bool tickBetween)
    {
        MakePair(table);
        Open({table}, &owner);
        Options(true, false, backup);
        Arm(QTime(0, 0, 30));
        wizard->OnSchedulerTick();
        WaitForRun();
        ASSERT_EQ(Statuses(), "+" + table.toStdString() + ":Success;");
        QString error;
        ASSERT_EQ(left.ExecDirect(Sql(L("INSERT INTO {t} VALUES (5, 'e')"), table), &error), 1)
            << error.toStdString();
        ASSERT_TRUE(EndSessionElsewhere(left));
        ASSERT_TRUE(EndSessionElsewhere(right));
        TraceCapture trace;
        if (tickBetween) {
            wizard->OnSchedulerTick();
            KQ_TRY_EXPECT_TRUE((wizard->Keeper().Collect(), !wizard->Keeper().Busy()));
            EXPECT_EQ(left.IsOpen(), 1);
        }
        now = wizard->Schedule().NextStart().addSecs(1);
        wizard->OnSchedulerTick();
        WaitForRun();
        EXPECT_EQ(Statuses(), "+" + table.toStdString() + ":Success;");
        EXPECT_TRUE(Alike(table));
        const std::string text = trace.Text();
        for (const std::string& dsn : {Dbms().leftDsn, Dbms().rightDsn})
            EXPECT_NE(text.find("Reopen connection - DSN '" + dsn + "' - SUCCESS"),
                      std::string::npos)
                << text;
        const QByteArray html = ReadFile(wizard->ReportPath());
        EXPECT_FALSE(html.contains("primary key")) << html.toStdString();
        EXPECT_EQ(Count(html, "&nbsp;Error:&nbsp;"), 0) << html.toStdString();
    }
};

// Run 1 succeeds; the server ends both sessions (at a keep-alive tick, or just before the next
// start); the rows added meanwhile reach the target in run 2, and no report blames a key.
TEST_P(SyncWizardSessions, SessionsEndedBeforeAKeepAliveTickAreOpenedAgain)
{
    EndedSessionsCase(L("kq99_lost_tick"), true);
}

TEST_P(SyncWizardSessions, SessionsEndedJustBeforeTheStartAreOpenedAgain)
{
    EndedSessionsCase(L("kq99_lost_start"), false);
}

// A data source that cannot be opened again: every pair says "Not run" with the driver's text,
// in its status, the report and the tray; once the server can be reached the next run goes on.
TEST_P(SyncWizardSessions, ADataSourceThatCannotBeOpenedLeavesEveryPairNotRun)
{
    MakePair(L("kq99_away1"));
    MakePair(L("kq99_away2"));
    Open({L("kq99_away1"), L("kq99_away2")}, &owner);
    Options(true, false, backup);
    Arm(QTime(0, 0, 30));
    ASSERT_TRUE(EndSessionElsewhere(right));
    {
        UnreachableDataSource away(Dsn(1), Dbms().name == "MariaDB");
        ASSERT_TRUE(away.Moved());
        wizard->OnSchedulerTick();
        WaitForRun();
        EXPECT_EQ(Statuses(), "+kq99_away1:Not run;+kq99_away2:Not run;");
        const QString lost = L("The connection to the data source '") + Dsn(1) +
                             L("' is lost: ") +
                             UnreachableDataSource::RefusedText(Dbms().name == "MariaDB");
        const QByteArray html = ReadFile(report);
        EXPECT_EQ(Count(html, "&nbsp;Not run:&nbsp;"), 2) << html.toStdString();
        // The report's cells escape the quotes.
        EXPECT_EQ(Count(html, QString(lost).replace(L("'"), L("&#39;")).toUtf8().constData()), 2)
            << html.toStdString();
        const QStringList messages = desktop.trayLog.filter(L("message|"));
        ASSERT_EQ(messages.size(), 1) << desktop.trayLog.join('\n').toStdString();
        EXPECT_TRUE(messages[0].startsWith(
            L("message|VYM: Tidewell 4.0|Scheduled synchronization: 2 of 2 pairs not run. ") +
            lost))
            << messages[0].toStdString();
        EXPECT_TRUE(wizard->Schedule().Armed());
    }
    now = wizard->Schedule().NextStart().addSecs(1);
    wizard->OnSchedulerTick();
    WaitForRun();
    EXPECT_EQ(Statuses(), "+kq99_away1:Success;+kq99_away2:Success;");
    EXPECT_TRUE(Alike(L("kq99_away2")));
}

// A backend that does not answer: no tick of the waiting schedule holds the program; the
// session is given up at the deadline (the data source's query timeout, here 1 second) and the
// run starts on a new one.
TEST_P(SyncWizardSessions, AServerThatDoesNotAnswerNeverFreezesTheWizard)
{
    if (!RunsHere({"PostgreSQL"}))
        GTEST_SKIP() << "a backend of its own to stop";
    MakePair(L("kq99_stopped"));
    Open({L("kq99_stopped")}, &owner);
    Options(true, false, backup);
    wizard->Schedule().SetClock([this] { return now; });
    qobject_cast<CCheckGroupBox*>(wizard->GetControl(1388))->SetCheck(1);
    qobject_cast<QDateEdit*>(wizard->GetControl(1391))->setDate(now.date().addDays(1));
    Button(1394)->click();
    left.Database()->setQueryTimeout(1);
    {
        // Let go after 15 seconds at the latest, so that a tick that waits on it ends.
        StoppedBackend stopped(left, std::chrono::seconds(15));
        ASSERT_TRUE(stopped.Stopped());
        QElapsedTimer clock;
        clock.start();
        wizard->OnSchedulerTick();
        EXPECT_LT(clock.elapsed(), 2000);
        for (int i = 0; i < 60 && KQSessionKeeper::AbandonedWorkers() == 0; ++i) {
            clock.restart();
            wizard->OnSchedulerTick();
            EXPECT_LT(clock.elapsed(), 2000);
            QTest::qWait(100);
        }
        EXPECT_EQ(KQSessionKeeper::AbandonedWorkers(), 1);
        // The start: the data source is opened on a new session and the run goes on.
        now = now.addDays(2);
        wizard->OnSchedulerTick();
        ASSERT_TRUE(wizard->IsRunning());
        WaitForRun();
        EXPECT_EQ(Statuses(), "+kq99_stopped:Success;");
    }
    KQ_TRY_EXPECT_TRUE(KQSessionKeeper::AbandonedWorkers() == 0);
}

// A server that takes the connection and never says a word: the scheduled run ends, its pair
// "Not run" with the driver's reason, within the data source's connect time-out (here 2
// seconds) for the check before the start and the reopen of the run.
TEST_P(SyncWizardSessions, AServerThatNeverAnswersLeavesThePairNotRunAtTheConnectTimeOut)
{
    MakePair(L("kq99_silent"));
    ASSERT_TRUE(KQSetConSettingInt(Dsn(1), kqcon::kConnectTimeout, 2));
    right.Close();
    ASSERT_EQ(right.Open(Dsn(1)), 1);
    Open({L("kq99_silent")}, &owner);
    Options(true, false, backup);
    Arm(QTime(0, 0, 30));
    ASSERT_TRUE(EndSessionElsewhere(right));
    SilentServer silent;
    UnreachableDataSource away(Dsn(1), Dbms().name == "MariaDB", silent.Port());
    ASSERT_TRUE(away.Moved());
    QElapsedTimer clock;
    clock.start();
    wizard->OnSchedulerTick();
    WaitForRun();
    EXPECT_LT(clock.elapsed(), 30000);
    EXPECT_EQ(Statuses(), "+kq99_silent:Not run;");
    EXPECT_GT(silent.Accepted(), 0);
    const QByteArray html = ReadFile(report);
    EXPECT_EQ(Count(html, "&nbsp;Not run:&nbsp;"), 1) << html.toStdString();
    EXPECT_TRUE(wizard->Schedule().Armed());
}

// Cancel Operation while the run waits for such a server to open a session (the connect
// time-out at its default, 30 seconds): the run ends at once, its pair not run.
TEST_P(SyncWizardSessions, CancelEndsARunThatWaitsForAServerThatNeverAnswers)
{
    MakePair(L("kq99_silent_cancel"));
    const KQSyncWizardPair pair = PairOf(L("kq99_silent_cancel"));
    KQSyncWizardSettings settings = ExecutingSettings();
    settings.scheduled = true;
    ASSERT_EQ(right.m_connectTimeout, 30);
    ASSERT_TRUE(EndSessionElsewhere(right));
    right.m_connectionLost = 1;
    SilentServer silent;
    UnreachableDataSource away(Dsn(1), Dbms().name == "MariaDB", silent.Port());
    ASSERT_TRUE(away.Moved());
    KQSyncWizardRun run(settings, {pair});
    RecordingSink sink;
    std::atomic<bool> ended{false};
    std::thread runner([&] {
        run.Run(sink, nullptr, nullptr);
        ended.store(true);
    });
    KQ_TRY_EXPECT_TRUE(silent.Accepted() > 0);
    QElapsedTimer clock;
    clock.start();
    run.Cancel();
    QDeadlineTimer deadline(15000);
    while (!ended.load() && !deadline.hasExpired())
        QThread::msleep(20);
    EXPECT_TRUE(ended.load());
    EXPECT_LT(clock.elapsed(), 3000);
    // A run still waiting is let go.
    silent.Close();
    runner.join();
    EXPECT_EQ(sink.status[0], L("Not run"));
    EXPECT_EQ(run.Summary().notRun, 1);
    EXPECT_TRUE(run.Summary().lost.isEmpty()) << run.Summary().lost.toStdString();
    KQ_TRY_EXPECT_TRUE(KQSessionKeeper::AbandonedWorkers() == 0);
}

// ---- closing during a run ------------------------------------------------------------------

TEST_P(SyncWizardDb, CloseDuringALongRunStopsItAndClosesAfterTheThread)
{
    if (!RunsHere({"SQLite"}))
        GTEST_SKIP() << "one DBMS is enough";
    Make(0,
         {L("CREATE TABLE {t} (id INTEGER NOT NULL PRIMARY KEY, v VARCHAR(20))"),
          L("INSERT INTO {t} WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
            "WHERE x < 200000) SELECT x, 'v' FROM c")},
         L("kq51_long"));
    Make(1, {L("CREATE TABLE {t} (id INTEGER NOT NULL PRIMARY KEY, v VARCHAR(20))")},
         L("kq51_long"));
    Open({L("kq51_long")});
    Options(false, true, backup);
    bool finished = false;
    QObject::connect(wizard.get(), &QDialog::finished, [&finished] { finished = true; });
    ASSERT_TRUE(wizard->OnStart());
    // Closed once the progress shows rows read from the left.
    auto* leftRead = qobject_cast<QLabel*>(wizard->GetControl(1420));
    QDeadlineTimer started(30000);
    while (leftRead->text().toInt() <= 0 && wizard->IsRunning() && !started.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(wizard->IsRunning());
    EXPECT_GT(leftRead->text().toInt(), 0);
    // The status was queued before the first row was read; the counter comes from a timer,
    // which may have shown the rows before the queued status was delivered.
    QCoreApplication::sendPostedEvents(wizard->GetPairList());
    EXPECT_EQ(wizard->GetPairList()->GetItemText(0, 3), L("Searching differences..."));
    wizard->close();
    // The close waits for the run.
    EXPECT_TRUE(wizard->isVisible());
    WaitForRun();
    EXPECT_TRUE(finished);
    EXPECT_FALSE(wizard->isVisible());
    // The differences read before the close are not the pair's: no backup file is made of them.
    EXPECT_FALSE(QFile::exists(backup));
    EXPECT_EQ(wizard->GetPairList()->GetItemText(0, 3), L("Stopped: nothing was run"));
    EXPECT_TRUE(BackupLeftovers().isEmpty()) << BackupLeftovers().join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Dbms, SyncWizardDb, testing::ValuesIn(SqliteAndPostgres()),
                         KQ_PARAM_NAME(TestDbms, name));
INSTANTIATE_TEST_SUITE_P(Dbms, SyncWizardSchedule, testing::ValuesIn(SqliteAndPostgres()),
                         KQ_PARAM_NAME(TestDbms, name));
INSTANTIATE_TEST_SUITE_P(Servers, SyncWizardSessions, testing::ValuesIn(SessionServers()),
                         KQ_PARAM_NAME(TestDbms, name));

} // namespace
