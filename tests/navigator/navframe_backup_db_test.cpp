// Data Backup and Data Restore from the main window on a table of the test servers: the file the
// navigator proposes, the active side only, the question before a restore, and the long-operation
// dialog at work; and Synchronize the Table Data from the options to the result box.

#include <QWidget>

#include "../compare/dialogdriver.h"
#include "navframe.h"

#include "app/commandregistry.h"
#include "app/data/commandids.h"
#include "compare/jobs/showservice.h"
#include "compare/ui/compareprogressdlg.h"
#include "controls/colorstatusbar.h"
#include "controls/treectrlex.h"
#include "core/records/commandfile.h"
#include "dbaccess/connection.h"
#include "dbaccess/odbc/statement.h"
#include "dbaccess/tree/treehelpers.h"
#include "sync/longopservice.h"
#include "sync/syncoptions.h"
#include "sync/ui/autocopydlg.h"
#include "sync/ui/longopdialog.h"
#include "sync/ui/syncoptionsdlg.h"
#include "tools/ui/backupdlg.h"

#include "support/recordingdesktop.h"
#include "support/screenshot.h"
#include "support/scriptedboxes.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QUrl>

#include <atomic>
#include <optional>
#include <stdexcept>

namespace {

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

using navtest::Dbms;

// The long-operation dialog as the program shows it, holding each job's dialog open once its
// work is done until its picture is taken.
class PictureTakingService : public KQLongOperationDialogService
{
public:
    QString state; // the picture's name; empty: none
    int runs = 0;
    bool throws = false;      // the dialog fails before it shows
    bool stopAtStart = false; // the user stops each job as it starts
    Outcome Run(const Request& request) override
    {
        ++runs;
        if (throws)
            throw std::runtime_error("the progress dialog failed");
        struct Holding : KQLongOperation
        {
            KQLongOperation* inner = nullptr;
            std::atomic<bool> done{false}, release{false};
            bool stop = false;
            KQLongOperationStart prepare(KQLongOperationContext& c) override
            {
                return inner->prepare(c);
            }
            int run(KQLongOperationContext& c) override
            {
                if (stop)
                    c.requestStop();
                const int r = inner->run(c);
                done = true;
                while (!release)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                return r;
            }
        } holding;
        holding.inner = request.job;
        holding.stop = stopAtStart;
        CAutoCopyDlg dialog(QApplication::activeWindow());
        dialog.m_kind = request.kind;
        dialog.m_job = &holding;
        dialog.m_firstTable = request.firstTable;
        dialog.m_secondTable = request.secondTable;
        dialog.m_name = request.name;
        dialog.m_file = request.file;
        dialog.m_request = request.request;
        dialog.m_jobRecord = request.jobRecord;
        QTimer timer;
        timer.setInterval(20);
        int ticksAfterDone = 0;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            if (!holding.done)
                return;
            if (++ticksAfterDone < 5) // the dialog shows the last progress every 50 ms
                return;
            timer.stop();
            if (!state.isEmpty())
                kqtest::SaveScreenshot(&dialog, state);
            title = dialog.windowTitle();
            holding.release = true;
        });
        timer.start();
        dialog.exec();
        Outcome o;
        o.success = dialog.GetSuccess();
        o.errorText = dialog.GetContext().errorText();
        o.errorStatement = dialog.GetContext().errorStatement();
        return o;
    }
    QString title;
};

class BackupInFrame : public navtest::FrameTest
{
protected:
    void SetUp() override
    {
        navtest::FrameTest::SetUp();
        KQInstallCompareDialogs();
        previous = KQSetLongOperationDialogService(&service);
        ASSERT_EQ(own[0].Open(QString::fromStdString(Dbms("SQLite").leftDsn)), 1);
        ASSERT_EQ(own[1].Open(QString::fromStdString(Dbms("SQLite").rightDsn)), 1);
        for (KQConnection& c : own) {
            c.ExecDirect(S("DROP TABLE Orders"));
            ASSERT_EQ(c.ExecDirect(S("CREATE TABLE Orders (id INTEGER NOT NULL PRIMARY KEY, "
                                     "name VARCHAR(40), pic BLOB)")),
                      1);
        }
    }
    void TearDown() override
    {
        navtest::FrameTest::TearDown();
        KQSetCompareShowService(nullptr);
        KQSetLongOperationDialogService(previous);
        for (KQConnection& c : own) {
            c.ExecDirect(S("DROP TABLE Orders"));
            c.Close();
        }
    }
    // Ticks or clears the check box of the synchronization options.
    static void SetBox(CSyncOptionsDlg& d, const char* id, bool on)
    {
        auto* box = d.findChild<QCheckBox*>(S(id));
        if (box->isChecked() != on)
            box->click();
    }
    // The synchronization options: into the right table, with every row action.
    static void EveryRowActionToTheRight(CSyncOptionsDlg& d)
    {
        d.RightTargetRadio()->click();
        for (const char* id : {"1369", "1370", "1371", "1360"})
            SetBox(d, id, true);
    }
    // The side's form takes the focus, which makes it the active side.
    bool Activate(int side)
    {
        QApplication::setActiveWindow(frame.get());
        frame->GetForm(side)->setFocus();
        for (int i = 0; i < 100 && frame->GetActiveFormSide() != side; ++i)
            QTest::qWait(10);
        return frame->GetActiveFormSide() == side;
    }
    // Both sides connected, Orders selected on each, the side made active.
    void OpenBoth(int active)
    {
        const QString l = QString::fromStdString(Dbms("SQLite").leftDsn);
        const QString r = QString::fromStdString(Dbms("SQLite").rightDsn);
        Open({l, r});
        KQConnection* c[2] = {Connect(0, l), Connect(1, r)};
        ASSERT_TRUE(c[0] && c[1]) << boxes.Texts().join(S("\n")).toStdString();
        ASSERT_TRUE(SelectTable(1 - active, c[1 - active], S("Orders")));
        ASSERT_TRUE(SelectTable(active, c[active], S("Orders")));
        ASSERT_TRUE(Activate(active));
    }
    std::int64_t Rows(int side, const QString& where = S("1 = 1"))
    {
        std::optional<std::int64_t> n;
        std::int64_t count = 0;
        QString error;
        own[side].ExecBound(S("SELECT COUNT(*) FROM Orders WHERE ") + where, {}, &count, &error,
                            &n);
        return n ? *n : -1;
    }
    QString WorkspaceFolder() const { return dir.path() + S("/E2E"); }

    KQConnection own[2];
    kqtest::ScriptedBoxes boxes;
    kqtest::RecordingDesktop desktop;
    PictureTakingService service;
    KQLongOperationDialogService* previous = nullptr;
};

TEST_F(BackupInFrame, BackupAndRestoreOnTheActiveSideOnly)
{
    for (int i = 1; i <= 3; ++i)
        ASSERT_EQ(own[1].ExecDirect(S("INSERT INTO Orders VALUES (%1, 'r\xC3\xA9%1', X'00FF%2')")
                                        .arg(i)
                                        .arg(i, 2, 10, QLatin1Char('0'))),
                  1);
    ASSERT_EQ(own[0].ExecDirect(S("INSERT INTO Orders VALUES (9, 'left', NULL)")), 1);
    OpenBoth(1);

    // Data Backup proposes the workspace folder and reaches the right side only.
    QString proposed;
    kqtest::DialogWatcher<CBackupDlg> backupDialog([&](CBackupDlg& d) {
        proposed = d.FileEdit()->text();
        EXPECT_EQ(d.TableEdit()->text(), S("Orders"));
        QTest::mouseClick(d.OkButton(), Qt::LeftButton);
    });
    service.state = S("backup");
    frame->UpdateCommandStates();
    ASSERT_TRUE(frame->Commands().IsEnabled(KQ_CMD_DATA_BACKUP));
    frame->ExecuteCommand(KQ_CMD_DATA_BACKUP);
    QApplication::processEvents();
    EXPECT_EQ(backupDialog.Seen(), 1);
    const QString file = QDir(WorkspaceFolder()).filePath(S("Orders_Data.bsq"));
    EXPECT_EQ(proposed, file);
    EXPECT_EQ(service.title, S("Backup of Data in processing..."));
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().join(S("\n")).toStdString();
    // The backup says where it went, in the status bar.
    EXPECT_EQ(frame->GetStatusBar()->GetMessage(), S("Data of 'Orders' backed up: %1").arg(file));
    kqtest::SaveScreenshot(frame.get(), S("backup-saved"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        KQCommandFileReader reader(&f);
        KQSqlCommandInfo command;
        int records = 0;
        while (reader.ReadNext(command) == KQCommandFileReader::Result::Record)
            ++records;
        EXPECT_EQ(records, 3);
    }

    // Data Restore: cancelled in the file dialog, nothing happens.
    const int runs = service.runs;
    desktop.openFileAnswer.clear();
    frame->ExecuteCommand(KQ_CMD_DATA_RESTORE);
    EXPECT_EQ(desktop.openFileAsked.size(), 1);
    EXPECT_EQ(desktop.openFileAsked.front(),
              S("|%1|Backup Data Files (*.bsq)").arg(QDir(WorkspaceFolder()).filePath(S("*.bsq"))));
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(service.runs, runs);

    // Restored on the left (made active), after the question; No runs nothing.
    ASSERT_EQ(own[0].ExecDirect(S("DELETE FROM Orders")), 1);
    ASSERT_TRUE(SelectTable(
        0, static_cast<KQConnection*>(Navigator(0)->Connections().begin()->second.get()),
        S("Orders")));
    ASSERT_TRUE(Activate(0));
    desktop.openFileAnswer = file;
    boxes.answer = [](const kqtest::ScriptedBoxes::Box&) { return kq::IDNO; };
    frame->ExecuteCommand(KQ_CMD_DATA_RESTORE);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].caption, S("VYM       Attention"));
    EXPECT_EQ(boxes.boxes[0].text,
              S("'%1' holds 3 commands (3 INSERT, 0 UPDATE, 0 DELETE) for the tables \"Orders\". "
                "Run them on '%2'?")
                  .arg(file, QString::fromStdString(Dbms("SQLite").leftDsn)));
    EXPECT_EQ(Rows(0), 0);
    EXPECT_EQ(service.runs, runs);

    boxes.boxes.clear();
    boxes.answer = [](const kqtest::ScriptedBoxes::Box&) { return kq::IDYES; };
    service.state = S("restore");
    frame->ExecuteCommand(KQ_CMD_DATA_RESTORE);
    EXPECT_EQ(boxes.boxes.size(), 1u) << boxes.Texts().join(S("\n")).toStdString();
    EXPECT_EQ(service.title, S("Restoring Data in processing..."));
    EXPECT_EQ(Rows(0), 3);
    EXPECT_EQ(Rows(0, S("pic = X'00FF02' AND name = 'r\xC3\xA9") + S("2'")), 1);
    // The restore says what it did, in the status bar, as the backup does.
    EXPECT_EQ(frame->GetStatusBar()->GetMessage(),
              S("Data of 'Orders' restored: 3 commands from %1").arg(file));
    kqtest::SaveScreenshot(frame.get(), S("restore-done"));

    // A second restore of the same rows fails as a whole and says so: the error, that nothing
    // was applied, the command that failed and what the user can do.
    boxes.boxes.clear();
    service.state.clear();
    frame->ExecuteCommand(KQ_CMD_DATA_RESTORE);
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[1].caption, S("VYM       SQL ERROR"));
    const QString said = boxes.boxes[1].text;
    EXPECT_TRUE(said.startsWith(S("Restore data - failed. Error - '"))) << said.toStdString();
    EXPECT_TRUE(said.contains(S("UNIQUE constraint failed"))) << said.toStdString();
    // The quotes hold the error alone; how far the run got follows them on a line of its own.
    EXPECT_TRUE(said.contains(S("'\r\nNothing was applied: the run was rolled back.\r\n\r\n")))
        << said.toStdString();
    EXPECT_FALSE(said.contains(S("rolled back.'"))) << said.toStdString();
    EXPECT_TRUE(said.contains(S("The command that failed:\r\nINSERT INTO ")))
        << said.toStdString();
    EXPECT_TRUE(said.endsWith(S("\r\n\r\nWhen the table already holds rows of the file, delete "
                                "them (or empty the table) and run Data Restore again.")))
        << said.toStdString();
    EXPECT_EQ(Rows(0), 3);
    EXPECT_EQ(Rows(1), 3);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // Where another table refers to the table, its rows cannot be emptied alone: the failure
    // names that table and the order that empties and fills both.
    ASSERT_EQ(own[0].ExecDirect(S("CREATE TABLE OrderLines (id INTEGER PRIMARY KEY, order_id "
                                  "INTEGER REFERENCES Orders (id))")),
              1);
    boxes.boxes.clear();
    frame->ExecuteCommand(KQ_CMD_DATA_RESTORE);
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_TRUE(boxes.boxes[1].text.endsWith(
        S("When the table already holds rows of the file, delete them (or empty the table) and "
          "run Data Restore again.\r\nTable 'Orders' is referred to by the foreign keys of "
          "'OrderLines', so its rows go only together with the rows that refer to them. To "
          "restore 'Orders' whole: back up 'OrderLines' with Data Backup, delete the records of "
          "'OrderLines' and then of 'Orders', restore 'Orders', then restore 'OrderLines'.")))
        << boxes.boxes[1].text.toStdString();
    EXPECT_EQ(Rows(0), 3);
    own[0].ExecDirect(S("DROP TABLE OrderLines"));
}

// Stop as a backup or a restore starts: the backup leaves the older file whole and says it was
// stopped; the restore's status line counts the commands that stand (the table's rows, read by
// a session of its own), not the file's.
TEST_F(BackupInFrame, StoppedBackupAndRestoreSayWhatStands)
{
    for (int i = 1; i <= 3; ++i)
        ASSERT_EQ(own[1].ExecDirect(S("INSERT INTO Orders VALUES (%1, 'r%1', NULL)").arg(i)), 1);
    OpenBoth(1);
    kqtest::DialogWatcher<CBackupDlg> backupDialog(
        [&](CBackupDlg& d) { QTest::mouseClick(d.OkButton(), Qt::LeftButton); });
    frame->ExecuteCommand(KQ_CMD_DATA_BACKUP);
    QApplication::processEvents();
    const QString file = QDir(WorkspaceFolder()).filePath(S("Orders_Data.bsq"));
    QFile older(file);
    ASSERT_TRUE(older.open(QIODevice::ReadOnly));
    const QByteArray whole = older.readAll();
    older.close();
    ASSERT_FALSE(whole.isEmpty());

    // A second backup, stopped: the file is the first one's.
    ASSERT_EQ(own[1].ExecDirect(S("DELETE FROM Orders WHERE id = 3")), 1);
    service.stopAtStart = true;
    boxes.boxes.clear();
    boxes.answer = [](const kqtest::ScriptedBoxes::Box&) { return kq::IDYES; };
    backupDialog.Again();
    frame->ExecuteCommand(KQ_CMD_DATA_BACKUP);
    QApplication::processEvents();
    // Yes to replacing the file, then what became of it.
    ASSERT_EQ(boxes.boxes.size(), 2u) << boxes.Texts().join(S("\n")).toStdString();
    EXPECT_EQ(boxes.boxes[1].text, S("The backup of 'Orders' was stopped: nothing was written, "
                                     "and the older file '%1' is left as it was.")
                                       .arg(file));
    ASSERT_TRUE(older.open(QIODevice::ReadOnly));
    EXPECT_EQ(older.readAll(), whole);
    older.close();

    // The restore into the left table, stopped after its first command.
    ASSERT_TRUE(SelectTable(
        0, static_cast<KQConnection*>(Navigator(0)->Connections().begin()->second.get()),
        S("Orders")));
    ASSERT_TRUE(Activate(0));
    desktop.openFileAnswer = file;
    boxes.boxes.clear();
    service.state = S("restore-stopped");
    frame->ExecuteCommand(KQ_CMD_DATA_RESTORE);
    EXPECT_EQ(boxes.boxes.size(), 1u) << boxes.Texts().join(S("\n")).toStdString();
    const std::int64_t stand = Rows(0);
    EXPECT_EQ(stand, 1);
    EXPECT_EQ(frame->GetStatusBar()->GetMessage(),
              S("Data restore of 'Orders' stopped: %1 of 3 commands stand; the commands after "
                "the stop did not run (from %2)")
                  .arg(stand)
                  .arg(file));
    kqtest::SaveScreenshot(frame.get(), S("restore-stopped-status"));
}

} // namespace

namespace {

// Synchronize the Table Data from the options to the result box: the right table becomes the
// left one, the report is opened or deleted as answered, and the command file stays only when
// it was to be saved.
TEST_F(BackupInFrame, SynchronizeTheTableDataEndToEnd)
{
    struct Case
    {
        const char* name;
        bool save;
        int answer;
    };
    const Case cases[] = {
        {"temporary script, report opened", false, kq::IDYES},
        {"saved script, report deleted", true, kq::IDNO},
    };
    OpenBoth(0);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        own[0].ExecDirect(S("DELETE FROM Orders"));
        own[1].ExecDirect(S("DELETE FROM Orders"));
        for (int i = 1; i <= 3; ++i)
            ASSERT_EQ(own[0].ExecDirect(S("INSERT INTO Orders VALUES (%1, 'n%1', X'0%1')").arg(i)),
                      1);
        ASSERT_EQ(own[1].ExecDirect(S("INSERT INTO Orders VALUES (2, 'old', NULL)")), 1);
        ASSERT_EQ(own[1].ExecDirect(S("INSERT INTO Orders VALUES (9, 'gone', NULL)")), 1);
        const QString saved = QDir(WorkspaceFolder()).filePath(S("saved.bsq"));
        QFile::remove(saved);
        desktop.saveFileAnswer = saved;
        desktop.opened.clear();
        boxes.boxes.clear();
        boxes.answer = [&](const kqtest::ScriptedBoxes::Box&) { return k.answer; };
        QString scriptPath;
        kqtest::DialogWatcher<CSyncOptionsDlg> options([&](CSyncOptionsDlg& d) {
            EveryRowActionToTheRight(d);
            SetBox(d, "1361", k.save);
            d.findChild<QRadioButton*>(S("1354"))->click();
            EXPECT_TRUE(d.OkButton()->isEnabled());
            d.OkButton()->click();
            scriptPath = d.m_options ? d.m_options->scriptPath : QString();
        });
        service.state.clear();
        frame->UpdateCommandStates();
        ASSERT_TRUE(frame->Commands().IsEnabled(KQ_CMD_SYNC_TABLE_DATA));
        frame->ExecuteCommand(KQ_CMD_SYNC_TABLE_DATA);
        QApplication::processEvents();
        EXPECT_EQ(options.Seen(), 1);
        ASSERT_EQ(boxes.boxes.size(), 1u) << boxes.Texts().join(S("\n")).toStdString();
        EXPECT_EQ(boxes.boxes[0].caption, S("Synchronization result"));
        EXPECT_EQ(boxes.boxes[0].text,
                  S("The operation of synchronization is completed.\r\nIs found of differences - "
                    "'4'\r\nIs synchronized - '4'\r\nErrors - '0'\r\nYou want to see the "
                    "report?"));
        const QString report = QDir(WorkspaceFolder()).filePath(S("VYMSynchroReport.html"));
        if (k.answer == kq::IDYES) {
            EXPECT_EQ(desktop.opened, QStringList{QUrl::fromLocalFile(report).toString()});
            EXPECT_TRUE(QFile::exists(report));
        } else {
            EXPECT_TRUE(desktop.opened.isEmpty());
            EXPECT_FALSE(QFile::exists(report));
        }
        EXPECT_EQ(Rows(1), 3);
        EXPECT_EQ(Rows(1, S("name = 'n2' AND pic = X'02'")), 1);
        EXPECT_EQ(QFile::exists(saved), k.save);
        if (!k.save) {
            EXPECT_FALSE(scriptPath.isEmpty());
            EXPECT_FALSE(QFile::exists(scriptPath));
        } else {
            QFile f(saved);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            KQCommandFileReader reader(&f);
            KQSqlCommandInfo command;
            int records = 0;
            while (reader.ReadNext(command) == KQCommandFileReader::Result::Record)
                ++records;
            EXPECT_EQ(records, 4);
        }
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

} // namespace

namespace {

// Runs the action when a window of the class is shown, before anything posted to it runs.
template <class T> class OnShow : public QObject
{
public:
    explicit OnShow(std::function<void(T&)> act) : m_act(std::move(act))
    {
        qApp->installEventFilter(this);
    }
    ~OnShow() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (auto* w = qobject_cast<T*>(watched)) {
                ++seen;
                cursorWhileShown = QApplication::overrideCursor() != nullptr;
                m_act(*w);
            }
        return false;
    }
    int seen = 0;
    bool cursorWhileShown = false;

private:
    std::function<void(T&)> m_act;
};

// Synchronize the Table Data when the run does not succeed: a failure says so once with the
// report's path and keeps the files, Cancel says nothing, an identical pair reports 0
// differences; no wait cursor is left, and none shows while a dialog runs.
TEST_F(BackupInFrame, SynchronizationFailuresAreSaidOnce)
{
    struct Case
    {
        const char* name;
        std::function<void()> prepare;   // after the options are chosen
        QString savedScript;             // the script file chosen ("" the temporary one)
        bool cancel = false;             // Cancel as the progress dialog shows
        QString box;                     // the box's caption ("" none)
        QString textStart;               // how its text begins
        bool report = true;              // a failure's report was written
        QString reportAt{};              // the report's path ("" the dialog's)
        int rowsAfter = -1;              // the target's rows afterwards (-1 not checked)
        // The box's icon: the frame's, or none when the progress dialog says the failure
        // itself (a run whose report could not be started).
        unsigned icon = kq::KQ_IDR_MAINFRAME;
    };
    OpenBoth(0);
    const QString report = QDir(WorkspaceFolder()).filePath(S("VYMSynchroReport.html"));
    const QString missingFolder = QDir(WorkspaceFolder()).filePath(S("missing/saved.bsq"));
    const QString missingReport = QDir(WorkspaceFolder()).filePath(S("missing/report.html"));
    const std::vector<Case> cases = {
        // Nothing was written: the failure comes before the report.
        {"script in a missing folder", {}, missingFolder, false, S("Synchronization Error"),
         S("No such file or directory"), false},
        {"source table dropped after it was selected",
         [&] { own[0].ExecDirect(S("DROP TABLE Orders")); }, QString(), false,
         S("Synchronization Error"), QString()},
        {"cancelled", {}, QString(), true, QString(), QString()},
        {"identical tables", [&] { own[1].ExecDirect(S("DELETE FROM Orders WHERE id > 3")); },
         QString(), false, S("Synchronization result"),
         S("The operation of synchronization is completed.\r\nIs found of differences - '0'")},
        // Without a report file: a failure is said without a report line; a run that went
        // through has no result to offer, and the target is synchronized all the same.
        {"report in a missing folder, table dropped",
         [&] { own[0].ExecDirect(S("DROP TABLE Orders")); }, QString(), false,
         S("Synchronization Error"), QString(), false, missingReport, -1, 0},
        {"report in a missing folder", {}, QString(), false, QString(), QString(), false,
         missingReport, 3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        for (KQConnection& c : own) {
            c.ExecDirect(S("CREATE TABLE Orders (id INTEGER NOT NULL PRIMARY KEY, name "
                           "VARCHAR(40), pic BLOB)"));
            c.ExecDirect(S("DELETE FROM Orders"));
            for (int i = 1; i <= 3; ++i)
                ASSERT_EQ(c.ExecDirect(S("INSERT INTO Orders VALUES (%1, 'n%1', NULL)").arg(i)), 1);
        }
        ASSERT_EQ(own[1].ExecDirect(S("INSERT INTO Orders VALUES (9, 'gone', NULL)")), 1);
        QFile::remove(report);
        desktop.saveFileAnswer = k.savedScript;
        desktop.opened.clear();
        boxes.boxes.clear();
        boxes.answer = [](const kqtest::ScriptedBoxes::Box&) { return kq::IDNO; };
        QString scriptPath;
        bool cursorInOptions = true;
        kqtest::DialogWatcher<CSyncOptionsDlg> options([&](CSyncOptionsDlg& d) {
            cursorInOptions = QApplication::overrideCursor() != nullptr;
            EveryRowActionToTheRight(d);
            SetBox(d, "1361", !k.savedScript.isEmpty());
            d.findChild<QRadioButton*>(S("1354"))->click();
            d.OkButton()->click();
            scriptPath = d.m_options ? d.m_options->scriptPath : QString();
            if (d.m_options && !k.reportAt.isEmpty())
                d.m_options->reportPath = k.reportAt;
            if (k.prepare)
                k.prepare();
        });
        OnShow<CCompareProgressDlg> progress([&](CCompareProgressDlg& p) {
            if (k.cancel)
                p.OnCancel();
        });
        frame->UpdateCommandStates();
        ASSERT_TRUE(frame->Commands().IsEnabled(KQ_CMD_SYNC_TABLE_DATA));
        frame->ExecuteCommand(KQ_CMD_SYNC_TABLE_DATA);
        QApplication::processEvents();
        EXPECT_EQ(options.Seen(), 1);
        EXPECT_FALSE(cursorInOptions);
        EXPECT_EQ(progress.seen, 1);
        EXPECT_FALSE(progress.cursorWhileShown);
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        if (k.box.isEmpty()) {
            EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().join(S("\n")).toStdString();
        } else {
            ASSERT_EQ(boxes.boxes.size(), 1u) << boxes.Texts().join(S("\n")).toStdString();
            EXPECT_EQ(boxes.boxes[0].caption, k.box);
            EXPECT_EQ(boxes.boxes[0].icon, k.icon);
            const QString& text = boxes.boxes[0].text;
            if (k.box == S("Synchronization Error")) {
                // The run's error, then the report it wrote, which stays.
                EXPECT_FALSE(text.startsWith(S("\r\nReport:"))) << text.toStdString();
                EXPECT_TRUE(text.startsWith(k.textStart)) << text.toStdString();
                EXPECT_EQ(text.endsWith(S("\r\nReport: ") + report), k.report)
                    << text.toStdString();
                EXPECT_EQ(QFile::exists(report), k.report);
            } else {
                EXPECT_TRUE(text.startsWith(k.textStart)) << text.toStdString();
            }
        }
        if (k.cancel) {
            EXPECT_EQ(Rows(1), 4); // nothing replayed
        }
        if (k.rowsAfter >= 0) {
            EXPECT_EQ(Rows(1), k.rowsAfter);
            EXPECT_FALSE(QFile::exists(scriptPath));
        }
        EXPECT_FALSE(QFile::exists(missingFolder));
        EXPECT_FALSE(QFile::exists(missingReport));
        if (k.box == S("Synchronization result")) {
            EXPECT_FALSE(QFile::exists(scriptPath));
        }
    }
    own[1].ExecDirect(S("DROP TABLE Orders"));
}

} // namespace

namespace {

// Synchronize the Table Data whose replay dialog throws as it opens: the command ends with the
// exception, no wait cursor is left and nothing was replayed or said.
TEST_F(BackupInFrame, SynchronizationWithAThrowingDialogLeavesNoCursor)
{
    OpenBoth(0);
    for (KQConnection& c : own)
        for (int i = 1; i <= 3; ++i)
            ASSERT_EQ(c.ExecDirect(S("INSERT INTO Orders VALUES (%1, 'n%1', NULL)").arg(i)), 1);
    ASSERT_EQ(own[1].ExecDirect(S("INSERT INTO Orders VALUES (9, 'gone', NULL)")), 1);
    boxes.boxes.clear();
    kqtest::DialogWatcher<CSyncOptionsDlg> options([&](CSyncOptionsDlg& d) {
        EveryRowActionToTheRight(d);
        d.findChild<QRadioButton*>(S("1354"))->click();
        d.OkButton()->click();
    });
    service.throws = true;
    frame->UpdateCommandStates();
    ASSERT_TRUE(frame->Commands().IsEnabled(KQ_CMD_SYNC_TABLE_DATA));
    EXPECT_THROW(frame->ExecuteCommand(KQ_CMD_SYNC_TABLE_DATA), std::runtime_error);
    service.throws = false;
    QApplication::processEvents();
    EXPECT_EQ(options.Seen(), 1);
    EXPECT_EQ(service.runs, 1);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().join(S("\n")).toStdString();
    EXPECT_EQ(Rows(1), 4);
}

// Synchronize the Table Data on PostgreSQL when the source's session is ended by the server
// after the options were chosen: the failure is said once, with the error, and no wait cursor
// is left.
TEST_F(BackupInFrame, SynchronizationOnAnEndedSessionIsSaidOnce)
{
    const QString l = QString::fromStdString(Dbms("PostgreSQL").leftDsn);
    const QString r = QString::fromStdString(Dbms("PostgreSQL").rightDsn);
    KQConnection pg[2];
    ASSERT_EQ(pg[0].Open(l), 1);
    ASSERT_EQ(pg[1].Open(r), 1);
    for (KQConnection& c : pg) {
        c.ExecDirect(S("DROP TABLE s54_sync"));
        ASSERT_EQ(c.ExecDirect(S("CREATE TABLE s54_sync (id INTEGER NOT NULL PRIMARY KEY, "
                                 "name VARCHAR(40))")),
                  1);
    }
    ASSERT_EQ(pg[0].ExecDirect(S("INSERT INTO s54_sync VALUES (1, 'a'), (2, 'b')")), 1);
    Open({l, r});
    KQConnection* c[2] = {Connect(0, l), Connect(1, r)};
    ASSERT_TRUE(c[0] && c[1]) << boxes.Texts().join(S("\n")).toStdString();
    ASSERT_TRUE(SelectTable(1, c[1], S("s54_sync")));
    ASSERT_TRUE(SelectTable(0, c[0], S("s54_sync")));
    ASSERT_TRUE(Activate(0));

    boxes.boxes.clear();
    bool ended = false;
    kqtest::DialogWatcher<CSyncOptionsDlg> options([&](CSyncOptionsDlg& d) {
        EveryRowActionToTheRight(d);
        d.findChild<QRadioButton*>(S("1354"))->click();
        // The server ends the left (source) session before the run reads it.
        std::optional<QString> pid;
        {
            odbc::Statement st(*c[0]->Database());
            KQQueryFirstText(st, S("SELECT pg_backend_pid()"), &pid);
        }
        ended = pid && pg[1].ExecDirect(S("SELECT pg_terminate_backend(%1)").arg(*pid)) == 1;
        d.OkButton()->click();
    });
    frame->UpdateCommandStates();
    ASSERT_TRUE(frame->Commands().IsEnabled(KQ_CMD_SYNC_TABLE_DATA));
    frame->ExecuteCommand(KQ_CMD_SYNC_TABLE_DATA);
    QApplication::processEvents();
    ASSERT_TRUE(ended);
    // The run's failure is said once, with the driver's text, and nothing else is shown (the
    // catalog reads on the lost session do not say their own failures on the way).
    ASSERT_EQ(boxes.boxes.size(), 1u) << boxes.Texts().join(S("\n")).toStdString();
    EXPECT_EQ(boxes.boxes[0].caption, S("Synchronization Error"));
    EXPECT_TRUE(boxes.boxes[0].text.contains(S("08S01"))) << boxes.boxes[0].text.toStdString();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    for (KQConnection& k : pg) {
        k.ExecDirect(S("DROP TABLE s54_sync"));
        k.Close();
    }
}

// A backup file named without a folder goes into the open workspace's folder, never the folder
// the program was started from; the status bar names where it went.
TEST_F(BackupInFrame, BackupNamedWithoutAFolderGoesIntoTheWorkspaceFolder)
{
    ASSERT_EQ(own[1].ExecDirect(S("INSERT INTO Orders VALUES (1, 'one', NULL)")), 1);
    OpenBoth(1);
    const QString typed = S("kq_typed_Data.bsq");
    kqtest::DialogWatcher<CBackupDlg> backupDialog([&](CBackupDlg& d) {
        d.FileEdit()->selectAll();
        QTest::keyClicks(d.FileEdit(), typed);
        QTest::mouseClick(d.OkButton(), Qt::LeftButton);
    });
    frame->ExecuteCommand(KQ_CMD_DATA_BACKUP);
    QApplication::processEvents();
    ASSERT_EQ(backupDialog.Seen(), 1);
    const QString file = QDir(WorkspaceFolder()).filePath(typed);
    EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
    EXPECT_FALSE(QFileInfo::exists(QDir::current().filePath(typed)));
    EXPECT_EQ(frame->GetStatusBar()->GetMessage(), S("Data of 'Orders' backed up: %1").arg(file));
    QFile::remove(QDir::current().filePath(typed));
}

// A workspace received from elsewhere may hold a link at the name Data Backup proposes: a file
// outside the workspace folder is not overwritten through it (the link is the user's own, as
// everything unpacked is, so the saver alone would follow it). The user is told why.
TEST_F(BackupInFrame, AProposedNameThatLeadsOutOfTheWorkspaceFolderIsRefused)
{
    ASSERT_EQ(own[1].ExecDirect(S("INSERT INTO Orders VALUES (1, 'one', NULL)")), 1);
    OpenBoth(1);
    const QString outside = dir.filePath(S("outside.txt"));
    const QByteArray old("a file outside, 21 b.");
    {
        QFile f(outside);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    const QString proposed = QDir(WorkspaceFolder()).filePath(S("Orders_Data.bsq"));
    ASSERT_TRUE(QFile::link(outside, proposed));
    // The user agrees to replace "the file" the dialog names.
    boxes.answer = [](const kqtest::ScriptedBoxes::Box&) { return kq::IDYES; };
    kqtest::DialogWatcher<CBackupDlg> backupDialog(
        [&](CBackupDlg& d) { QTest::mouseClick(d.OkButton(), Qt::LeftButton); });
    frame->ExecuteCommand(KQ_CMD_DATA_BACKUP);
    QApplication::processEvents();
    ASSERT_EQ(backupDialog.Seen(), 1);
    QFile f(outside);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), old);
    EXPECT_TRUE(QFileInfo(proposed).isSymLink());
    EXPECT_TRUE(boxes.Texts().join(S("\n")).contains(S("leads outside the workspace folder")))
        << boxes.Texts().join(S("\n")).toStdString();
}

// On a DBMS with schemas, the status lines of Data Backup and Data Restore name the table with its
// schema.
TEST_F(BackupInFrame, StatusLinesNameTheTableWithItsSchema)
{
    const QString dsn = QString::fromStdString(Dbms("PostgreSQL").leftDsn);
    KQConnection pg;
    ASSERT_EQ(pg.Open(dsn), 1);
    pg.ExecDirect(S("DROP TABLE kq100_backup"));
    ASSERT_EQ(pg.ExecDirect(S("CREATE TABLE kq100_backup (id INTEGER NOT NULL PRIMARY KEY)")), 1);
    ASSERT_EQ(pg.ExecDirect(S("INSERT INTO kq100_backup VALUES (1)")), 1);
    Open({dsn});
    KQConnection* c = Connect(0, dsn);
    ASSERT_NE(c, nullptr) << boxes.Texts().join(S("\n")).toStdString();
    ASSERT_TRUE(SelectTable(0, c, S("kq100_backup")));
    ASSERT_TRUE(Activate(0));
    const QString schema = c->m_owner;
    ASSERT_FALSE(schema.isEmpty());
    kqtest::DialogWatcher<CBackupDlg> backupDialog(
        [&](CBackupDlg& d) { QTest::mouseClick(d.OkButton(), Qt::LeftButton); });
    frame->ExecuteCommand(KQ_CMD_DATA_BACKUP);
    QApplication::processEvents();
    ASSERT_EQ(backupDialog.Seen(), 1);
    const QString file = QDir(WorkspaceFolder()).filePath(S("kq100_backup_Data.bsq"));
    EXPECT_EQ(frame->GetStatusBar()->GetMessage(),
              S("Data of '%1.kq100_backup' backed up: %2").arg(schema, file));

    ASSERT_EQ(pg.ExecDirect(S("DELETE FROM kq100_backup")), 1);
    desktop.openFileAnswer = file;
    boxes.answer = [](const kqtest::ScriptedBoxes::Box&) { return kq::IDYES; };
    frame->ExecuteCommand(KQ_CMD_DATA_RESTORE);
    EXPECT_EQ(frame->GetStatusBar()->GetMessage(),
              S("Data of '%1.kq100_backup' restored: 1 commands from %2").arg(schema, file));
    kqtest::SaveScreenshot(frame.get(), S("restore-schema"));
    frame->CloseWorkspace();
    pg.ExecDirect(S("DROP TABLE kq100_backup"));
    pg.Close();
}

// After switching to a workspace in another folder, Data Restore's picker starts in the folder of
// the workspace now open, however often files were picked elsewhere before.
TEST_F(BackupInFrame, RestorePickerStartsInTheOpenWorkspacesFolder)
{
    OpenBoth(1);
    desktop.openFileAnswer.clear();
    frame->ExecuteCommand(KQ_CMD_DATA_RESTORE);
    ASSERT_EQ(desktop.openFileAsked.size(), 1);
    EXPECT_TRUE(desktop.openFileAsked[0].startsWith(S("|") + WorkspaceFolder() + S("/")))
        << desktop.openFileAsked[0].toStdString();

    // A second workspace, in a folder of its own, listing the same data sources.
    const QString other = dir.path() + S("/Other");
    ASSERT_TRUE(QDir().mkpath(other));
    KQWorkspace second(other, S("Second"));
    second.AddConnection(KQConnectionEntry(QString::fromStdString(Dbms("SQLite").leftDsn),
                                           QString(), 0));
    ASSERT_EQ(second.Save(), 1);
    ASSERT_EQ(frame->OpenWorkspace(second.GetFilePath()), 1);
    QApplication::processEvents();
    KQConnection* c = Connect(0, QString::fromStdString(Dbms("SQLite").leftDsn));
    ASSERT_NE(c, nullptr);
    ASSERT_TRUE(SelectTable(0, c, S("Orders")));
    ASSERT_TRUE(Activate(0));
    frame->ExecuteCommand(KQ_CMD_DATA_RESTORE);
    ASSERT_EQ(desktop.openFileAsked.size(), 2);
    EXPECT_TRUE(desktop.openFileAsked[1].startsWith(S("|") + other + S("/")))
        << desktop.openFileAsked[1].toStdString();
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().join(S("\n")).toStdString();
}

} // namespace
