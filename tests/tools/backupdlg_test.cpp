// The Backup dialog offscreen and the export that runs it: collapsed and expanded by object
// kind, the file picker's extension rule, and the question before a typed name that exists is
// replaced (the dialog itself deletes nothing).

#include "tools/brimlet.h"
#include "tools/ui/backupdlg.h"

#include "support/recordingdesktop.h"
#include "support/screenshot.h"
#include "support/scriptedboxes.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

using namespace kqtest;

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

// The tests pass these as the object kind, and only kTable is expected to let the dialog expand.
constexpr int kTable = 7;
constexpr int kView = 8;
constexpr int kVirtualTable = 18;

// Truncate drops earlier content, and a short write counts as failure. The file is closed when f
// goes out of scope, so the bytes can be read back after the return.
bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A file that can't be opened reads as empty, so a deleted file would fail a comparison with its
// expected content.
QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(BackupDialog, OpensCollapsedAndOnlyATableExpands)
{
    struct Case
    {
        const char* name;
        int kind;
        bool expands;
    };
    const Case cases[] = {
        {"table", kTable, true},
        {"view", kView, false},
        {"virtual table", kVirtualTable, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CBackupDlg dialog(S("/work/Orders_Data.bsq"), S("Orders"), k.kind);
        dialog.show();
        // Heights and positions are compared below, so the window has to be up first. A failed
        // ASSERT leaves the whole test, not just this case.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_EQ(dialog.windowTitle(), S("Backup"));
        EXPECT_FALSE(dialog.IsExpanded());
        EXPECT_EQ(dialog.AdvancedButton()->text(), S("Advanced >>"));
        EXPECT_FALSE(dialog.WhereEdit()->isVisible());
        EXPECT_EQ(dialog.TableEdit()->text(), S("Orders"));
        EXPECT_EQ(dialog.FileEdit()->text(), S("/work/Orders_Data.bsq"));
        // Taken before the first click, as the baseline for growing, for shrinking back and for
        // kinds that must not change size.
        const int collapsedHeight = dialog.height();
        if (k.kind == kTable)
            SaveScreenshot(&dialog, S("collapsed"));
        QTest::mouseClick(dialog.AdvancedButton(), Qt::LeftButton);
        EXPECT_EQ(dialog.IsExpanded(), k.expands);
        EXPECT_EQ(dialog.WhereEdit()->isVisible(), k.expands);
        EXPECT_EQ(dialog.AdvancedButton()->text(), k.expands ? S("<< Advanced") : S("Advanced >>"));
        if (k.expands) {
            EXPECT_GT(dialog.height(), collapsedHeight);
            // The buttons stay below the clause edit, inside the window.
            EXPECT_GT(dialog.OkButton()->y(), dialog.WhereEdit()->geometry().bottom());
            EXPECT_LE(dialog.OkButton()->geometry().bottom(), dialog.height());
            QTest::keyClicks(dialog.WhereEdit(), S("WHERE id > 4"));
            SaveScreenshot(&dialog, S("expanded"));
            // Collapsing again before OK hides the clause edit while it holds text; the
            // m_whereClause check below then proves that a hidden clause is still delivered.
            QTest::mouseClick(dialog.AdvancedButton(), Qt::LeftButton);
            EXPECT_FALSE(dialog.IsExpanded());
            EXPECT_EQ(dialog.height(), collapsedHeight);
        } else {
            EXPECT_EQ(dialog.height(), collapsedHeight);
        }
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        // A null QString compares equal to an empty one, so either passes for the kinds that don't
        // expand.
        EXPECT_EQ(dialog.m_whereClause, k.expands ? S("WHERE id > 4") : QString());
        EXPECT_EQ(dialog.m_tableName, S("Orders"));
    }
}

TEST(BackupDialog, FilePickerAddsTheExtension)
{
    struct Case
    {
        const char* chosen;
        const char* shown; // empty: the field keeps its text
    };
    // The extension matches in any case and must be complete: ORDERS.BSQ stays as it is, while
    // orders.bs becomes orders.bs.bsq. An empty answer must leave the field alone.
    const Case cases[] = {
        {"/data/backup/orders", "/data/backup/orders.bsq"},
        {"/data/backup/ORDERS.BSQ", "/data/backup/ORDERS.BSQ"},
        {"/data/backup/orders.bsq", "/data/backup/orders.bsq"},
        {"/data/backup/orders.bs", "/data/backup/orders.bs.bsq"},
        {"", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.chosen);
        // Declared before the dialog so that it outlives it, since locals are destroyed in reverse
        // order.
        RecordingDesktop desktop;
        desktop.saveFileAnswer = S(k.chosen);
        CBackupDlg dialog(S("/work/Orders_Data.bsq"), S("Orders"), kTable);
        dialog.show();
        QTest::mouseClick(dialog.BrowseButton(), Qt::LeftButton);
        ASSERT_EQ(desktop.saveFileAsked.size(), 1);
        // The middle part is the path the field held at the click, so the picker starts from the
        // current name.
        EXPECT_EQ(desktop.saveFileAsked.front(),
                  S("|/work/Orders_Data.bsq|Backup Data Files (*.bsq)"));
        // *k.shown is the first character; for "" it is the terminating zero, which selects the
        // initial path.
        EXPECT_EQ(dialog.FileEdit()->text(), *k.shown ? S(k.shown) : S("/work/Orders_Data.bsq"));
    }
}

TEST(BackupDialog, TypedNameThatExistsIsAskedAbout)
{
    QTemporaryDir dir(ProcessTempDir() + S("/backupdlg-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    const QString existing = dir.filePath(S("Orders_Data.bsq"));
    ASSERT_TRUE(WriteFile(existing, "older"));
    struct Case
    {
        const char* name;
        bool pick;  // chosen in the file dialog (which asked already)
        int answer; // to the question
        bool asked;
        bool accepted;
    };
    // The picked case is scripted with No, so a question asked by mistake would also keep the
    // dialog from being accepted.
    const Case cases[] = {
        {"typed, No", false, kq::IDNO, true, false},
        {"typed, Yes", false, kq::IDYES, true, true},
        {"picked", true, kq::IDNO, false, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ScriptedBoxes boxes;
        boxes.answer = [&](const ScriptedBoxes::Box&) { return k.answer; };
        RecordingDesktop desktop;
        desktop.saveFileAnswer = existing;
        // Starts with a name that isn't on disk, so the existing one reaches the field only
        // through the picker or setText.
        CBackupDlg dialog(dir.filePath(S("other.bsq")), S("Orders"), kTable);
        dialog.show();
        if (k.pick)
            QTest::mouseClick(dialog.BrowseButton(), Qt::LeftButton);
        else
            dialog.FileEdit()->setText(existing);
        QTest::mouseClick(dialog.OkButton(), Qt::LeftButton);
        // ASSERT rather than EXPECT, because boxes[0] is read next.
        ASSERT_EQ(boxes.boxes.size(), k.asked ? 1u : 0u);
        if (k.asked) {
            EXPECT_EQ(boxes.boxes[0].caption, S("VYM"));
            EXPECT_EQ(boxes.boxes[0].text,
                      S("The file '%1' already exists. Do you want to replace it?").arg(existing));
            EXPECT_EQ(KQMessageBoxDefaultButton(boxes.boxes[0].style), kq::IDNO);
        }
        // A dialog that was never finished also has a result other than Accepted, so visibility is
        // what shows that No returns the user to the open dialog.
        EXPECT_EQ(dialog.isVisible(), !k.accepted);
        EXPECT_EQ(dialog.result() == QDialog::Accepted, k.accepted);
        // Holds after Yes too: confirming accepts the name and leaves the old file's content
        // untouched.
        EXPECT_EQ(ReadFile(existing), QByteArray("older"));
    }
}

// Runs f on the Backup dialog once the export shows it.
void WhenShown(std::function<void(CBackupDlg*)> f)
{
    // The export blocks until its dialog closes, so this has to be called before it; the timer
    // then fires from the event loop that runs meanwhile.
    auto* timer = new QTimer;
    timer->setInterval(10);
    // f is captured by value because WhenShown returns before the first tick.
    QObject::connect(timer, &QTimer::timeout, [timer, f] {
        if (auto* dialog = qobject_cast<CBackupDlg*>(QApplication::activeModalWidget())) {
            // Stopped before f runs, so that events processed inside f can't start it a second
            // time. deleteLater keeps the timer, and with it this lambda, alive until the callback
            // has returned.
            timer->stop();
            timer->deleteLater();
            f(dialog);
        }
    });
    timer->start();
}

TEST(BackupDialog, ExportHandsBackTheConfirmedValues)
{
    KQBackupRequestInfo info;
    info.tableName = S("Orders");
    // Nothing can exist in a missing folder, so OK raises no replace question.
    info.fileName = S("/nonexistent-folder/Orders_Data.bsq");
    info.objectKind = kTable;
    WhenShown([](CBackupDlg* dialog) {
        // Longer than the request's limit: of the 200 characters, the first kMaxTableName are
        // expected back.
        dialog->TableEdit()->setText(QString(200, QLatin1Char('t')));
        QTest::mouseClick(dialog->AdvancedButton(), Qt::LeftButton);
        dialog->WhereEdit()->setPlainText(S("WHERE a = 1"));
        QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    });
    EXPECT_EQ(VYM_RequestBackupInfo(&info), 1);
    EXPECT_EQ(info.tableName, QString(KQBackupRequestInfo::kMaxTableName, QLatin1Char('t')));
    EXPECT_EQ(info.fileName, S("/nonexistent-folder/Orders_Data.bsq"));
    EXPECT_EQ(info.whereClause, S("WHERE a = 1"));

    // Each call serves one dialog, so the second export needs its own.
    WhenShown([](CBackupDlg* dialog) { dialog->reject(); });
    KQBackupRequestInfo cancelled = info;
    EXPECT_EQ(VYM_RequestBackupInfo(&cancelled), 0);
    // No callback is waiting here, so the call has to return without opening a dialog that nothing
    // would close.
    EXPECT_EQ(VYM_RequestBackupInfo(nullptr), 0);
}

} // namespace
