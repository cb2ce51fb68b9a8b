#include "platform/messagebox.h"
#include "platform/widgets/widgetmessagebox.h"

#include "support/screenshot.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>

namespace {

// Answers every box at once and remembers where and what it was asked.
class AutoAnswer : public KQMessageBoxService
{
public:
    explicit AutoAnswer(int answer) : m_answer(answer) {}
    int Show(QObject*, const QString& caption, const QString& text, unsigned icon,
             unsigned style) override
    {
        thread = QThread::currentThread();
        lastCaption = caption;
        lastText = text;
        lastIcon = icon;
        lastStyle = style;
        ++calls;
        return m_answer;
    }
    QThread* thread = nullptr;
    QString lastCaption, lastText;
    unsigned lastIcon = 0, lastStyle = 0;
    int calls = 0;

private:
    int m_answer;
};

struct ServiceScope
{
    explicit ServiceScope(KQMessageBoxService* s) : previous(KQSetMessageBoxService(s)) {}
    ~ServiceScope() { KQSetMessageBoxService(previous); }
    KQMessageBoxService* previous;
};

TEST(MessageBox, WorkerRequestIsAnsweredOnTheUserInterfaceThread)
{
    AutoAnswer answer(kq::IDNO);
    ServiceScope scope(&answer);
    std::atomic<int> result{0};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        result = KQMessageBox(nullptr, QStringLiteral("Comparison Error"), QStringLiteral("text"),
                              kq::KQ_IDR_MAINFRAME, kq::MB_YESNO | kq::MB_ICONQUESTION);
        done = true;
    });
    // The user-interface thread keeps running its event loop while the worker waits.
    for (int i = 0; i < 500 && !done; ++i)
        QTest::qWait(10);
    worker.join();
    EXPECT_EQ(result.load(), kq::IDNO);
    EXPECT_EQ(answer.thread, qApp->thread());
    EXPECT_EQ(answer.lastCaption, QStringLiteral("Comparison Error"));
    EXPECT_EQ(answer.lastIcon, kq::KQ_IDR_MAINFRAME);
    EXPECT_EQ(answer.lastStyle, kq::MB_YESNO | kq::MB_ICONQUESTION);
}

struct DefaultCase
{
    unsigned style;
    int expected;
};

class DefaultAnswer : public testing::TestWithParam<DefaultCase>
{
};

TEST_P(DefaultAnswer, WithoutServiceTheDefaultButtonAnswers)
{
    ServiceScope scope(nullptr);
    EXPECT_EQ(KQMessageBox(nullptr, QString(), QString(), 128, GetParam().style), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Styles, DefaultAnswer,
    testing::Values(DefaultCase{kq::MB_OK, kq::IDOK}, DefaultCase{kq::MB_YESNO, kq::IDYES},
                    DefaultCase{kq::MB_YESNO | kq::MB_DEFBUTTON2, kq::IDNO},
                    DefaultCase{kq::MB_YESNOCANCEL | kq::MB_DEFBUTTON3, kq::IDCANCEL},
                    DefaultCase{kq::MB_OKCANCEL | kq::MB_DEFBUTTON3, kq::IDOK},
                    DefaultCase{kq::MB_ABORTRETRYIGNORE | kq::MB_DEFBUTTON2, kq::IDRETRY}));

// The real box: the style's buttons, the default button, the id of the button pressed.
TEST(WidgetMessageBox, ShowsTheStyleButtonsAndReturnsThePressedId)
{
    KQWidgetMessageBoxService service;
    ServiceScope scope(&service);
    QStringList seenButtons;
    QString seenDefault;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        for (QAbstractButton* b : box->buttons())
            seenButtons << b->text();
        if (box->defaultButton())
            seenDefault = box->defaultButton()->text();
        box->button(QMessageBox::No)->click();
    });
    const int result = KQMessageBox(nullptr, QStringLiteral("Caption"), QStringLiteral("Save?"),
                                    kq::KQ_IDR_MAINFRAME,
                                    kq::MB_YESNOCANCEL | kq::MB_DEFBUTTON2);
    EXPECT_EQ(result, kq::IDNO);
    EXPECT_EQ(seenButtons.size(), 3);
    EXPECT_TRUE(seenDefault.contains(QStringLiteral("No"))) << seenDefault.toStdString();
}

// A question and a warning as the program asks them, pictured as the user sees them: the
// whole text, the buttons of the style, the program's icon.
TEST(WidgetMessageBox, PicturesOfAQuestionAndAWarning)
{
    KQWidgetMessageBoxService service;
    ServiceScope scope(&service);
    const struct
    {
        const char* state;
        unsigned style;
        const char* text;
        int buttons;
        QMessageBox::StandardButton press;
        int answer;
    } cases[] = {
        {"question", kq::MB_YESNOCANCEL | kq::MB_ICONQUESTION,
         "You have made change to the 'Sales' workspace.\nDo you want to save your changes?", 3,
         QMessageBox::Cancel, kq::IDCANCEL},
        {"warning", kq::MB_OK | kq::MB_ICONEXCLAMATION,
         "/home/someone/work/Sales.vym \nCannot open file. Bad path.", 1, QMessageBox::Ok,
         kq::IDOK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        int buttons = 0;
        bool wholeText = false;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
            buttons = static_cast<int>(box->buttons().size());
            wholeText = box->text() == QString::fromUtf8(c.text);
            EXPECT_FALSE(box->iconPixmap().isNull());
            kqtest::SaveScreenshot(box, QString::fromLatin1(c.state), QStringLiteral("KQMessageBoxWidget"));
            box->button(c.press)->click();
        });
        EXPECT_EQ(KQMessageBox(nullptr, QStringLiteral("Workspace"), QString::fromUtf8(c.text),
                               kq::KQ_IDR_MAINFRAME, c.style),
                  c.answer);
        EXPECT_EQ(buttons, c.buttons);
        EXPECT_TRUE(wholeText);
    }
}

// Every box opens centred over the window it belongs to: the owner's window, or, where the
// owner is none or a window that does not show (data code asks without one), the window the
// user works in. The window lies off the screen's centre, where a box without a parent opens.
struct PlacementCase
{
    const char* name;
    int owner; // 0 none, 1 the window, 2 a child of the window, 3 a widget of a hidden window
};

class MessageBoxPlacement : public testing::TestWithParam<PlacementCase>
{
};

TEST_P(MessageBoxPlacement, CentredOverItsWindow)
{
    KQWidgetMessageBoxService service;
    ServiceScope scope(&service);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Main"));
    auto* child = new QPushButton(QStringLiteral("child"), &window);
    child->move(10, 10);
    const QRect room = QApplication::primaryScreen()->availableGeometry();
    window.setGeometry(room.left() + 20, room.top() + 30, room.width() / 2, room.height() / 2);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QWidget hidden;
    auto* hiddenChild = new QWidget(&hidden);
    QObject* owners[] = {nullptr, &window, child, hiddenChild};
    QRect seen;
    QWidget* seenParent = nullptr;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
        seen = box->frameGeometry();
        seenParent = box->parentWidget();
        kqtest::SaveScreenshot(box, QStringLiteral("placed-%1").arg(QLatin1String(GetParam().name)),
                               QStringLiteral("KQMessageBoxWidget"));
        box->button(QMessageBox::Ok)->click();
    });
    KQMessageBox(owners[GetParam().owner], QStringLiteral("Database operation ERROR"),
                 QStringLiteral("cannot modify v_orders because it is a view. Last command:'DELETE "
                                "FROM v_orders WHERE id = 1'"),
                 kq::KQ_IDR_MAINFRAME, kq::MB_OK);
    EXPECT_EQ(seenParent, &window);
    const QPoint offset = seen.center() - window.frameGeometry().center();
    EXPECT_LE(offset.manhattanLength(), 2)
        << seen.x() << "," << seen.y() << " " << seen.width() << "x" << seen.height();
}

INSTANTIATE_TEST_SUITE_P(Owners, MessageBoxPlacement,
                         testing::Values(PlacementCase{"NoOwner", 0}, PlacementCase{"Window", 1},
                                         PlacementCase{"Child", 2},
                                         PlacementCase{"HiddenWindow", 3}),
                         KQ_PARAM_NAME(PlacementCase, name));

// A box with a long text (a failed command of a restore, a long path without spaces) shows it
// whole: wrapped within the box, every line within the screen.
struct LongTextCase
{
    const char* name;
    const char* text;
    bool scrolled; // shown in a text box of its own (a run without a space wider than the box)
};

class MessageBoxLongText : public testing::TestWithParam<LongTextCase>
{
};

TEST_P(MessageBoxLongText, ShowsTheWholeText)
{
    KQWidgetMessageBoxService service;
    ServiceScope scope(&service);
    const QString text = QString::fromUtf8(GetParam().text);
    bool checked = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
        EXPECT_TRUE(box->screen()->availableGeometry().contains(box->frameGeometry()));
        auto* whole = box->findChild<QPlainTextEdit*>(QStringLiteral("wholeText"));
        EXPECT_EQ(whole != nullptr, GetParam().scrolled);
        if (whole) {
            // In the box's layout, in sight and as wide as the box lets its text be.
            EXPECT_TRUE(whole->isVisible());
            EXPECT_TRUE(box->rect().contains(QRect(whole->mapTo(box, QPoint()), whole->size())))
                << whole->x() << "," << whole->y() << " " << whole->width() << "x"
                << whole->height() << " in " << box->width() << "x" << box->height();
            EXPECT_GE(whole->width(), 200);
            // A text this short is shown whole without scrolling.
            EXPECT_EQ(whole->verticalScrollBar()->maximum(), 0);
            EXPECT_EQ(whole->toPlainText(),
                      QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        }
        kqtest::SaveScreenshot(box, QStringLiteral("long-%1").arg(QLatin1String(GetParam().name)),
                               QStringLiteral("KQMessageBoxWidget"));
        checked = true;
        box->button(QMessageBox::Ok)->click();
    });
    KQMessageBox(nullptr, QStringLiteral("VYM       SQL ERROR"), text, kq::KQ_IDR_MAINFRAME,
                 kq::MB_OK | kq::MB_ICONERROR);
    EXPECT_TRUE(checked);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, MessageBoxLongText,
    testing::Values(
        LongTextCase{"RestoreCommand",
                     "Restore data - failed. Error - 'UNIQUE constraint failed: kq_orders.id "
                     "(19)\r\nNothing was applied: the run was rolled back.'\r\n\r\nThe command "
                     "that failed:\r\nINSERT INTO \"main\".\"kq_orders\" (\"id\",\"customer\","
                     "\"email\",\"note\",\"created\") VALUES (1,'Robert Lindqvist-Amberley',"
                     "'bob@x.example.com','first order of the season, to be delivered before "
                     "the end of the month','2026-12-01 10:00:00')\r\n\r\nWhen the table already "
                     "holds rows of the file, delete them (or empty the table) and run Data "
                     "Restore again.",
                     false},
        LongTextCase{"CommandWithoutSpaces",
                     "Restore data - failed. Error - 'no such table'\r\n\r\nThe command that "
                     "failed:\r\nINSERT INTO \"main\".\"kq_orders\"(\"id\",\"customer\",\"email\","
                     "\"note\",\"created\",\"shipped\",\"amount\",\"currency\",\"warehouse\","
                     "\"carrier\",\"tracking\")VALUES(1,'Robert','bob@x.example.com','first',"
                     "'2026-12-01','2026-12-02',12.50,'EUR','north','fast','TRK0000000001')",
                     true}),
    KQ_PARAM_NAME(LongTextCase, name));

// Escape and the window's close button answer only where the box has a way out: its Cancel
// button, or its lone OK. On any other box they do nothing, so a stray key never answers "No"
// to "Save changes?"; the box stays open until a button is pressed.
struct EscapeCase
{
    const char* name;
    unsigned style;
    int escapeAnswer;                  // 0: the box stays open
    QMessageBox::StandardButton press; // then this button ends it
    int pressAnswer;
};

enum class CloseBy
{
    EscapeKey,
    CloseButton
};

void PrintTo(const EscapeCase& c, std::ostream* os)
{
    *os << c.name;
}
void PrintTo(CloseBy by, std::ostream* os)
{
    *os << (by == CloseBy::EscapeKey ? "Escape" : "close button");
}

class MessageBoxEscape : public testing::TestWithParam<std::tuple<EscapeCase, CloseBy>>
{
};

TEST_P(MessageBoxEscape, AnswersOnlyWhereTheBoxHasAWayOut)
{
    const EscapeCase& c = std::get<0>(GetParam());
    const CloseBy by = std::get<1>(GetParam());
    KQWidgetMessageBoxService service;
    ServiceScope scope(&service);
    bool stayedOpen = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        if (by == CloseBy::EscapeKey)
            QTest::keyClick(box, Qt::Key_Escape);
        else
            box->close();
        stayedOpen = box->isVisible();
        if (stayedOpen) {
            QAbstractButton* b = box->button(c.press);
            ASSERT_NE(b, nullptr);
            b->click();
        }
    });
    const int answer = KQMessageBox(nullptr, QStringLiteral("VYM       Attention"),
                                    QStringLiteral("Save changes?"), kq::KQ_IDR_MAINFRAME, c.style);
    if (c.escapeAnswer) {
        EXPECT_FALSE(stayedOpen);
        EXPECT_EQ(answer, c.escapeAnswer);
    } else {
        EXPECT_TRUE(stayedOpen);
        EXPECT_EQ(answer, c.pressAnswer);
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryStyle, MessageBoxEscape,
    testing::Combine(
        testing::Values(
            EscapeCase{"Ok", kq::MB_OK, kq::IDOK, QMessageBox::Ok, kq::IDOK},
            EscapeCase{"OkCancel", kq::MB_OKCANCEL, kq::IDCANCEL, QMessageBox::Ok, kq::IDOK},
            EscapeCase{"AbortRetryIgnore", kq::MB_ABORTRETRYIGNORE | kq::MB_DEFBUTTON2, 0,
                       QMessageBox::Ignore, kq::IDIGNORE},
            EscapeCase{"YesNoCancel", kq::MB_YESNOCANCEL, kq::IDCANCEL, QMessageBox::Yes,
                       kq::IDYES},
            EscapeCase{"YesNo", kq::MB_YESNO | kq::MB_DEFBUTTON2, 0, QMessageBox::Yes, kq::IDYES},
            EscapeCase{"RetryCancel", kq::MB_RETRYCANCEL, kq::IDCANCEL, QMessageBox::Retry,
                       kq::IDRETRY}),
        testing::Values(CloseBy::EscapeKey, CloseBy::CloseButton)),
    [](const testing::TestParamInfo<std::tuple<EscapeCase, CloseBy>>& tpi) {
        return std::string(std::get<0>(tpi.param).name) +
               (std::get<1>(tpi.param) == CloseBy::EscapeKey ? "_Escape" : "_CloseButton");
    });

// Per-thread services: which service answers, for a scope chain on a worker and the
// user-interface thread's boxes meanwhile.
struct ThreadScopeCase
{
    const char* name;
    bool outerLogging;   // the worker's outer scope holds the logging answerer
    bool innerNull;      // a nested scope with null (the installed service again)
    bool innerEnded;     // the nested scope has ended before the box is asked
    bool expectInstalled; // the installed service shows the worker's box
};

class ThreadScope : public testing::TestWithParam<ThreadScopeCase>
{
};

TEST_P(ThreadScope, TheCallingThreadsServiceAnswers)
{
    const ThreadScopeCase& c = GetParam();
    AutoAnswer installed(kq::IDNO);
    ServiceScope scope(&installed);
    std::atomic<int> result{0};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        KQLoggingMessageBoxService logging;
        KQThreadMessageBoxScope outer(c.outerLogging ? &logging : nullptr);
        if (c.innerNull) {
            auto inner = std::make_unique<KQThreadMessageBoxScope>(nullptr);
            if (c.innerEnded)
                inner.reset();
            result = KQMessageBox(nullptr, QStringLiteral("Stop"), QStringLiteral("q"), 128,
                                  kq::MB_YESNO | kq::MB_DEFBUTTON1);
        } else {
            result = KQMessageBox(nullptr, QStringLiteral("Stop"), QStringLiteral("q"), 128,
                                  kq::MB_YESNO | kq::MB_DEFBUTTON1);
        }
        done = true;
    });
    for (int i = 0; i < 500 && !done; ++i)
        QTest::qWait(10);
    worker.join();
    // Meanwhile a box asked on the user-interface thread still reaches the installed service.
    const int uiAnswer = KQMessageBox(nullptr, QStringLiteral("UI"), QStringLiteral("t"), 128,
                                      kq::MB_OKCANCEL);
    EXPECT_EQ(uiAnswer, kq::IDNO);
    EXPECT_EQ(installed.lastCaption, QStringLiteral("UI"));
    if (c.expectInstalled) {
        EXPECT_EQ(result.load(), kq::IDNO);
        EXPECT_EQ(installed.calls, 2);
    } else {
        EXPECT_EQ(result.load(), kq::IDYES); // the style's default, traced only
        EXPECT_EQ(installed.calls, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scopes, ThreadScope,
    testing::Values(ThreadScopeCase{"LoggingAnswers", true, false, false, false},
                    ThreadScopeCase{"NestedNullShows", true, true, false, true},
                    ThreadScopeCase{"LoggingBackAfterNested", true, true, true, false},
                    ThreadScopeCase{"NullScopeShows", false, false, false, true}),
    [](const testing::TestParamInfo<ThreadScopeCase>& tpi) { return std::string(tpi.param.name); });

TEST(ThreadScopeIsolation, ThreadWithoutScopeIsUnaffectedByAnotherThreadsScope)
{
    AutoAnswer installed(kq::IDCANCEL);
    ServiceScope scope(&installed);
    KQLoggingMessageBoxService logging;
    std::atomic<bool> scoped{false}, release{false};
    std::thread holder([&] {
        KQThreadMessageBoxScope s(&logging);
        scoped = true;
        while (!release)
            std::this_thread::yield();
    });
    while (!scoped)
        std::this_thread::yield();
    EXPECT_EQ(KQMessageBox(nullptr, QStringLiteral("c"), QStringLiteral("t"), 128,
                           kq::MB_OKCANCEL),
              kq::IDCANCEL);
    EXPECT_EQ(installed.calls, 1);
    release = true;
    holder.join();
}

} // namespace
