// The database operation error dialog offscreen: its heading, the details toggled by click and
// by Enter, its answers, its picture, and a call from a worker thread.

#include "platform/wintypes.h"
#include "support/screenshot.h"
#include "sync/ui/databaseerrordlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <thread>

namespace {

// Drives the database error dialog as a user would, with real clicks and key presses, and checks
// its texts, geometry, visibility and result code. The layout and key tests build the dialog
// themselves and show it without a modal loop, so they can inspect it between steps. The centring
// and worker tests call KQShowDbOperationError, which blocks until the box is answered, so a timer
// set up beforehand finds the modal dialog, records what it needs and clicks Close. The error and
// statement texts are shared by the tests.
const QString kError = QStringLiteral(
    "[23505] ERROR: duplicate key value violates unique constraint \"orders_pkey\"; Key "
    "(id)=(1042) already exists.");
// The single CRLF matters: the edit control turns it into one line break, so the details box holds
// exactly two blocks, the count the key tests rely on.
const QString kStatement = QStringLiteral(
    "INSERT INTO \"public\".\"orders\" (\"id\", \"customer\", \"placed\")\r\nVALUES (1042, "
    "'O''Brien', {ts '2024-01-31 10:11:12.123456'})");

TEST(DatabaseErrorDlg, ShowsTheErrorAndTogglesTheDetails)
{
    CDatabaseErrorDlg dialog;
    dialog.SetMessage(kError);
    dialog.SetDetails(kStatement);
    dialog.move(40, 30);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.windowTitle(), QString());
    EXPECT_EQ(dialog.MessageEdit()->toPlainText(),
              QStringLiteral("Database operation ERROR: ") + kError);
    EXPECT_TRUE(dialog.MessageEdit()->isReadOnly());
    EXPECT_FALSE(dialog.DetailsEdit()->isVisible());
    EXPECT_EQ(dialog.DetailsButton()->text(), QStringLiteral("Operation details >>>"));
    // Position and width are taken before the first toggle, because opening and closing the
    // details may change only the height.
    const QPoint topLeft = dialog.pos();
    const int w = dialog.width();
    // Closed layout: the message box covers y 1 to 45, and the buttons start at 51 and are 25
    // high, which leaves 10 pixels below them in the 86.
    EXPECT_EQ(dialog.height(), 86);
    EXPECT_EQ(dialog.MessageEdit()->geometry(), QRect(1, 1, w - 2, 45));
    EXPECT_EQ(dialog.CloseButton()->geometry(), QRect(w - 80, 51, 79, 25));
    // The button ends at w - 215 + 130 = w - 85, 5 pixels left of Close, which starts at w - 80.
    EXPECT_EQ(dialog.DetailsButton()->geometry(), QRect(w - 215, 51, 130, 25));
    kqtest::SaveScreenshot(&dialog, QStringLiteral("error"));

    QTest::mouseClick(dialog.DetailsButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog.DetailsEdit()->isVisible());
    // toPlainText() separates lines with a bare line feed, so the CRLF of the statement has to be
    // replaced before comparing.
    EXPECT_EQ(dialog.DetailsEdit()->toPlainText(),
              QString(kStatement).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    EXPECT_EQ(dialog.DetailsButton()->text(), QStringLiteral("<<< Operation details"));
    // Opening adds 91 pixels: 86 + 91 = 177, and the buttons move down by the same amount, from 51
    // to 142.
    EXPECT_EQ(dialog.height(), 177);
    EXPECT_EQ(dialog.DetailsEdit()->geometry(), QRect(1, 47, w - 2, 90));
    EXPECT_EQ(dialog.CloseButton()->geometry(), QRect(w - 80, 142, 79, 25));
    EXPECT_EQ(dialog.pos(), topLeft);
    EXPECT_EQ(dialog.width(), w);
    kqtest::SaveScreenshot(&dialog, QStringLiteral("details"));

    // Typed details are not kept: the next showing puts the statement back.
    QTest::keyClicks(dialog.DetailsEdit(), QStringLiteral("typed"));
    // Proves that the typing reached the box; otherwise the later check that the typed text is
    // gone would pass without testing anything.
    EXPECT_TRUE(dialog.DetailsEdit()->toPlainText().contains(QStringLiteral("typed")));
    QTest::mouseClick(dialog.DetailsButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.height(), 86);
    EXPECT_FALSE(dialog.DetailsEdit()->isVisible());
    EXPECT_EQ(dialog.pos(), topLeft);
    dialog.DetailsButton()->setFocus();
    QTest::keyClick(dialog.DetailsButton(), Qt::Key_Return); // Enter on the button toggles
    EXPECT_EQ(dialog.height(), 177);
    EXPECT_FALSE(dialog.DetailsEdit()->toPlainText().contains(QStringLiteral("typed")));
    // Key_Return is the main Enter key and Key_Enter the one on the keypad; both must toggle, and
    // neither may close the dialog.
    QTest::keyClick(dialog.DetailsButton(), Qt::Key_Enter);
    EXPECT_EQ(dialog.height(), 86);
    EXPECT_TRUE(dialog.isVisible());
}

// A failed run's message ends with what the target now holds; the box shows it whole, the
// details and buttons below it.
TEST(DatabaseErrorDlg, ALongMessageIsReadWithoutScrolling)
{
    const QString message = QStringLiteral(
        "[23000] Duplicate entry '3' for key 'PRIMARY'\n2 of 3 marked rows were copied; the table "
        "'kq32_dialog' keeps each change at once (engine Aria), so they stay.");
    CDatabaseErrorDlg dialog;
    dialog.SetMessage(message);
    dialog.SetDetails(kStatement);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QPlainTextEdit* edit = dialog.MessageEdit();
    // A scroll bar maximum of 0 means that the whole document fits in the viewport.
    EXPECT_EQ(edit->verticalScrollBar()->maximum(), 0) << "the message's end is out of sight";
    // Measured with the details closed and used again after they open, so the message box must not
    // grow down into the details.
    const int bottom = edit->geometry().bottom();
    EXPECT_GT(dialog.CloseButton()->geometry().top(), bottom);
    EXPECT_LE(dialog.CloseButton()->geometry().bottom(), dialog.height());
    kqtest::SaveScreenshot(&dialog, QStringLiteral("long-message"));

    QTest::mouseClick(dialog.DetailsButton(), Qt::LeftButton);
    EXPECT_GT(dialog.DetailsEdit()->geometry().top(), bottom);
    EXPECT_GT(dialog.CloseButton()->geometry().top(), dialog.DetailsEdit()->geometry().bottom());
    EXPECT_LE(dialog.CloseButton()->geometry().bottom(), dialog.height());
}

// SetMessage is never called here, so the heading must be there without it, trailing blank
// included.
TEST(DatabaseErrorDlg, EmptyMessageKeepsTheBlank)
{
    CDatabaseErrorDlg dialog;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.MessageEdit()->toPlainText(), QStringLiteral("Database operation ERROR: "));
}

struct KeyCase
{
    const char* name;
    int key;
    bool onClose; // the key goes to "Close", else to the details box
    int result;   // -1: the dialog stays open
};

class DatabaseErrorKeys : public testing::TestWithParam<KeyCase>
{
};

// The details are opened for every case, since a hidden box could not take the focus.
TEST_P(DatabaseErrorKeys, Answer)
{
    const KeyCase& k = GetParam();
    CDatabaseErrorDlg dialog;
    dialog.SetDetails(kStatement);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.ToggleDetails();
    // The casts give both branches of the conditional one pointer type.
    QWidget* target = k.onClose ? static_cast<QWidget*>(dialog.CloseButton())
                                : static_cast<QWidget*>(dialog.DetailsEdit());
    target->setFocus();
    QTest::keyClick(target, static_cast<Qt::Key>(k.key));
    if (k.result < 0) {
        EXPECT_TRUE(dialog.isVisible());
        // Enter in the details box does nothing, not even a new line.
        EXPECT_EQ(dialog.DetailsEdit()->blockCount(), 2);
    } else {
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), k.result);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, DatabaseErrorKeys,
    testing::Values(KeyCase{"EnterOnClose", Qt::Key_Return, true, kq::IDOK},
                    KeyCase{"EnterInDetails", Qt::Key_Return, false, -1},
                    KeyCase{"EscOnClose", Qt::Key_Escape, true, kq::IDCANCEL},
                    KeyCase{"EscInDetails", Qt::Key_Escape, false, kq::IDCANCEL}),
    [](const testing::TestParamInfo<KeyCase>& i) { return std::string(i.param.name); });

// The box has no title bar: it opens centred over the window the user works in (as the message
// boxes do), not over the middle of the screen, from the user-interface thread and from a worker.
TEST(DatabaseErrorDlg, OpensCentredOverTheWindowTheUserWorksIn)
{
    QWidget window;
    window.setWindowTitle(QStringLiteral("Tidewell"));
    // The client area's centre is about (367, 276); a box centred on anything else fails the
    // distance check below.
    window.setGeometry(68, 77, 600, 400);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const bool fromWorker : {false, true}) {
        SCOPED_TRACE(fromWorker ? "from a worker" : "from the user-interface thread");
        // Repeated on each pass, since the dialog of the previous pass may have taken the
        // activation.
        QApplication::setActiveWindow(&window);
        QRect shownAt;
        QWidget* parent = nullptr;
        QTimer poll;
        // Runs inside the dialog's own modal loop. The geometry and parent are copied out here
        // because the dialog has been answered by the time the call returns.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<CDatabaseErrorDlg*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            // Stopped before the screenshot and the click, so that no further tick acts on a
            // dialog already being closed.
            poll.stop();
            shownAt = dialog->frameGeometry();
            parent = dialog->parentWidget();
            kqtest::SaveScreenshot(dialog, fromWorker ? QStringLiteral("over-window-worker")
                                                      : QStringLiteral("over-window"));
            QTest::mouseClick(dialog->CloseButton(), Qt::LeftButton);
        });
        poll.start(20);
        if (fromWorker) {
            std::atomic<bool> done{false};
            std::thread worker([&] {
                KQShowDbOperationError(kError, kStatement);
                done = true;
            });
            // The wait keeps this thread's event loop running, which the worker's dialog needs;
            // joining straight away would block both threads.
            EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 10000));
            worker.join();
        } else {
            KQShowDbOperationError(kError, kStatement);
        }
        EXPECT_EQ(parent, &window);
        const QPoint off = shownAt.center() - window.frameGeometry().center();
        // Allows for integer rounding of the two centres: an offset of (1, 1) adds up to 2 and
        // passes, (2, 1) adds up to 3 and fails.
        EXPECT_LE(off.manhattanLength(), 2)
            << shownAt.x() << "," << shownAt.y() << " " << shownAt.width() << "x"
            << shownAt.height();
    }
}

// Called from a worker, the dialog runs on the user-interface thread and the worker gets the
// button.
TEST(DatabaseErrorDlg, FromAWorkerThread)
{
    std::atomic<int> answer{0};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        // The answer is stored before the flag, so once done reads true the answer is in place.
        answer = KQShowDbOperationError(kError, kStatement);
        done = true;
    });
    // Plain variables are enough, because the timer's slot runs on this same thread.
    QString shownMessage;
    bool onGuiThread = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<CDatabaseErrorDlg*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        // The slot itself runs on the timer's thread, so the telling part is dialog->thread(), the
        // thread the dialog was created on.
        onGuiThread = dialog->thread() == QThread::currentThread() &&
                      QThread::currentThread() == qApp->thread();
        shownMessage = dialog->MessageEdit()->toPlainText();
        QTest::mouseClick(dialog->CloseButton(), Qt::LeftButton);
    });
    poll.start(20);
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 10000));
    worker.join();
    EXPECT_EQ(answer.load(), kq::IDOK);
    EXPECT_TRUE(onGuiThread);
    EXPECT_EQ(shownMessage, QStringLiteral("Database operation ERROR: ") + kError);
}

} // namespace
