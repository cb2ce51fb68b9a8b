#include "platform/messagebox.h"
#include "platform/widgets/widgetmessagebox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <thread>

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

TEST(WidgetMessageBox, EscapeGivesCancel)
{
    KQWidgetMessageBoxService service;
    ServiceScope scope(&service);
    QTimer::singleShot(0, [] {
        QWidget* box = QApplication::activeModalWidget();
        ASSERT_NE(box, nullptr);
        QTest::keyClick(box, Qt::Key_Escape);
    });
    EXPECT_EQ(KQMessageBox(nullptr, QString(), QStringLiteral("?"), 128, kq::MB_OKCANCEL),
              kq::IDCANCEL);
}

} // namespace
