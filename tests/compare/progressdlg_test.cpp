// The comparison progress dialog with jobs the tests write: how a job's end, Stop, Cancel and a
// withdrawn request give the result, failures and their box, closing while the job runs, Enter,
// a job that asks a question while Cancel is clicked, the buttons as the job allows them, the
// clock and the counters.

#include "compare/ui/compareprogressdlg.h"

#include "compare/jobs/progressdisplay.h"
#include "controls/colorstatusbar.h"
#include "dialogdriver.h"

#include "support/screenshot.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

using namespace kqtest;

namespace {

// Runs a real CCompareProgressDlg on jobs whose work is a function or lambda of the test, and
// checks the dialog both while the job runs and after it has ended. RunDialog blocks in exec()
// while the driver's steps click, press keys and read labels, held back where needed by a
// condition on the visible dialog. Job and steps take turns through atomics: the job reports and
// then waits, a step checks and then sets the flag that lets the job go on. A step therefore sets
// its flag last, or the job could change what is still being checked. Result 1 stands for a run
// that completed or was ended by Stop, 2 for Cancel or a failure.
const QString kStopQuestion = QStringLiteral("Do you want to stop the comparison process?");

// Runs the dialog of a job with the driver's steps; returns the dialog's result.
struct RunEnd
{
    // Neither of the results 1 and 2 that the tests expect, so a struct nobody filled cannot pass
    // for a finished run.
    int result = -1;
    KQCompareOutcome outcome = KQCompareOutcome::Complete;
};

// The result is read from the dialog itself after exec() has returned, while the dialog is still
// in scope. The job belongs to the caller and must outlive the call, as must everything its body
// and the steps capture by reference.
RunEnd RunDialog(KQCompareJob& job, Driver& driver)
{
    CCompareProgressDlg dialog(job);
    // Started before exec(), because exec() returns only when the dialog has closed, and the steps
    // have to act while it is open.
    driver.Start();
    dialog.exec();
    // The worker must have ended by now: the job and the flags it refers to go out of scope with
    // the test.
    EXPECT_FALSE(dialog.IsRunning());
    // The bar is full at the end, whatever the job did.
    EXPECT_EQ(dialog.GetProgressBar()->value(), dialog.GetProgressBar()->maximum());
    return {dialog.GetResult(), dialog.GetOutcome()};
}

// Looked up anew at each use instead of being kept, so that a step acts on the dialog now on
// screen. The result can be null before the dialog is up, which is why the conditions test it
// first.
CCompareProgressDlg* Dialog()
{
    return VisibleDialog<CCompareProgressDlg>();
}

// Tests for the dialog before asking it anything, so it can serve as the first condition of a
// driver that starts before the dialog is shown.
bool Running()
{
    return Dialog() && Dialog()->IsRunning();
}

// Holds the job until a button click or a key has made a request. Stop and Cancel both end in
// Stopped here, so the difference between results 1 and 2 has to come from the kind of the
// request, not from the job. A wait that fails is recorded by EXPECT and the job still returns,
// which lets the dialog close.
KQCompareOutcome WaitForRequest(KQCompareStop& stop)
{
    EXPECT_TRUE(WaitFor([&] { return stop.requested(); }));
    return KQCompareOutcome::Stopped;
}

// One way for a job to end. The body decides the outcome, the button and the answer stand for the
// user, and the last three fields are what must come of it.
struct OutcomeCase
{
    const char* name;
    // The job's work; the driver clicks `button` (0 none, 1 Stop, 2 Cancel) once it runs.
    ScriptedJob::Body body;
    // With 0 the driver gets no step at all and the dialog has to end by the job alone.
    int button;
    int answer; // the answer to a question of the job
    // Not implied by the outcome: Stopped goes with 1 after Stop and with 2 after Cancel.
    int result;
    KQCompareOutcome outcome;
    const char* box; // the box's text, null for none
};

class ProgressOutcome : public testing::TestWithParam<OutcomeCase>
{
};

// Builds job, scripted boxes and driver from one table row, runs the dialog, then compares result,
// outcome and the boxes that came up. In CancelThenNo, for example, the driver clicks Cancel, the
// body asks and gets IDNO, withdraws the request and returns Complete, so result 1 and no error
// box are expected.
TEST_P(ProgressOutcome, GivesTheResult)
{
    const OutcomeCase& c = GetParam();
    ScriptedBoxes boxes;
    // Every box of the run gets the same answer, the error box included; rows without a question
    // use 0 because nothing depends on it.
    boxes.answer = [&](const ScriptedBoxes::Box&) { return c.answer; };
    // The second argument is the kind of comparison. 4 stands for the ordinary behaviour; 7, used
    // further down, is the package comparison, which shows neither clock nor estimate.
    ScriptedJob job(c.body, 4);
    Driver driver;
    if (c.button)
        driver.Then(
            QStringLiteral("click"), [] { return Running(); },
            [&] {
                // The click comes only once Running() holds, so it meets a job at work and not a
                // dialog that is still starting.
                QTest::mouseClick(c.button == 1 ? Dialog()->GetStopButton()
                                                : Dialog()->GetCancelButton(),
                                  Qt::LeftButton);
            });
    const RunEnd run = RunDialog(job, driver);
    EXPECT_EQ(run.result, c.result);
    EXPECT_EQ(run.outcome, c.outcome);
    // Stays empty for rows without a box, so an unexpected box fails the test just as a missing
    // one does.
    QStringList expected;
    if (c.box)
        expected << QString::fromUtf8(c.box);
    QStringList texts = boxes.Texts();
    // The stop question is asked by the job's body, not by the dialog, so it is taken out. What
    // remains must be exactly the error box or nothing.
    texts.removeAll(kStopQuestion);
    EXPECT_EQ(texts, expected);
    if (c.box) {
        // The error box comes after the job's end, hence after any question, and so is the last
        // one recorded.
        EXPECT_EQ(boxes.boxes.back().caption, QStringLiteral("Comparison Error"));
        EXPECT_EQ(boxes.boxes.back().style, kq::MB_OK | kq::MB_ICONINFORMATION);
    }
}

KQCompareOutcome Complete(KQCompareProgress&, KQCompareStop&)
{
    return KQCompareOutcome::Complete;
}

// Serves both the Stop and the Cancel row, which shows that the same body gives 1 or 2 depending
// on the button alone.
KQCompareOutcome EndsWhenAsked(KQCompareProgress&, KQCompareStop& stop)
{
    return WaitForRequest(stop);
}

// The package's stop question: No withdraws the request and the run goes on to its end.
KQCompareOutcome AsksAndGoesOn(KQCompareProgress&, KQCompareStop& stop)
{
    // Only the wait matters here; the outcome it returns is dropped because the answer below
    // decides.
    WaitForRequest(stop);
    if (KQMessageBox(nullptr, QString(), kStopQuestion, 0, kq::MB_YESNO) == kq::IDNO) {
        // Withdrawn before the job returns, so the earlier Cancel click no longer counts: the row
        // expects 1 where the IDYES row expects 2.
        stop.withdraw();
        return KQCompareOutcome::Complete;
    }
    return KQCompareOutcome::Stopped;
}

// The three parts of the exception meet in one box: the message, then on a new line the SQL state
// in square brackets, then the detail, giving "...Operation", a line break and "[42P01]
// relation...".
KQCompareOutcome ThrowsDbError(KQCompareProgress&, KQCompareStop&)
{
    KQException e(QStringLiteral("Common Error into Database Operation"), 1, 1);
    e.SetDetail(QStringLiteral("relation \"t\" does not exist. Last command:'SELECT a FROM t'"));
    e.SetSqlState(QStringLiteral("42P01"));
    throw e;
}

// An exception that is no KQException: its what() text must reach the box unchanged, and the run
// must end as Failed instead of the exception leaving the worker.
KQCompareOutcome ThrowsOther(KQCompareProgress&, KQCompareStop&)
{
    throw std::runtime_error("no room for the rows");
}

// Fails without leaving any text, so the box has to fall back on "Comparison Error", the same
// words as its caption.
KQCompareOutcome FailsQuietly(KQCompareProgress&, KQCompareStop&)
{
    return KQCompareOutcome::Failed;
}

// The two rows with AsksAndGoesOn differ only in the answer, and that alone turns result 1 with
// Complete into 2 with Stopped. The last three rows all give 2 with Failed and differ in where the
// box's text comes from.
INSTANTIATE_TEST_SUITE_P(
    Compare, ProgressOutcome,
    testing::Values(OutcomeCase{"Complete", Complete, 0, 0, 1, KQCompareOutcome::Complete, nullptr},
                    OutcomeCase{"Stop", EndsWhenAsked, 1, 0, 1, KQCompareOutcome::Stopped, nullptr},
                    OutcomeCase{"CancelThenTheJobEnds", EndsWhenAsked, 2, 0, 2,
                                KQCompareOutcome::Stopped, nullptr},
                    OutcomeCase{"CancelThenNo", AsksAndGoesOn, 2, kq::IDNO, 1,
                                KQCompareOutcome::Complete, nullptr},
                    OutcomeCase{"CancelThenYes", AsksAndGoesOn, 2, kq::IDYES, 2,
                                KQCompareOutcome::Stopped, nullptr},
                    OutcomeCase{
                        "DatabaseError", ThrowsDbError, 0, 0, 2, KQCompareOutcome::Failed,
                        "Common Error into Database Operation\n[42P01] relation \"t\" does not "
                        "exist. Last command:'SELECT a FROM t'"},
                    OutcomeCase{"OtherException", ThrowsOther, 0, 0, 2, KQCompareOutcome::Failed,
                                "no room for the rows"},
                    OutcomeCase{"FailedWithoutException", FailsQuietly, 0, 0, 2,
                                KQCompareOutcome::Failed, "Comparison Error"}),
    KQ_PARAM_NAME(OutcomeCase, name));

// Escape and then close() are tried while the body pays no attention to requests. The dialog may
// take them as Cancel but has to stay open until the body returns, which only the last step
// allows.
TEST(ProgressDialog, ClosingWhileRunningIsCancelAndWaitsForTheWorker)
{
    std::atomic<bool> release{false};
    ScriptedJob job(
        [&](KQCompareProgress&, KQCompareStop&) {
            // Waits for the flag and not for the request, so the job is still at work after Escape
            // and the window's closing have been handled.
            WaitFor([&] { return release.load(); });
            return KQCompareOutcome::Stopped;
        },
        4);
    Driver driver;
    driver
        .Then(
            QStringLiteral("escape"), [] { return Running(); },
            [&] { QTest::keyClick(Dialog(), Qt::Key_Escape); })
        .Then(QStringLiteral("close"), nullptr,
              [&] {
                  EXPECT_EQ(job.stop().kind(), KQCompareStop::Cancel);
                  // Dialog() finds only a visible dialog, so this shows that Escape has not closed
                  // it.
                  EXPECT_TRUE(Dialog());
                  Dialog()->close();
              })
        .Then(QStringLiteral("release"), nullptr, [&] {
            EXPECT_TRUE(Dialog());
            // A pending request is shown by this text, and both buttons are off so that no second
            // request can be made with them.
            EXPECT_EQ(Dialog()->GetStatusLabel()->text(), QStringLiteral("Please wait..."));
            EXPECT_FALSE(Dialog()->GetStopButton()->isEnabled());
            EXPECT_FALSE(Dialog()->GetCancelButton()->isEnabled());
            release = true;
        });
    const RunEnd run = RunDialog(job, driver);
    EXPECT_EQ(run.result, 2);
}

// In a QDialog, Enter clicks the default button, and a push button with autoDefault takes that
// part when it has the focus. The test therefore checks the property and then sends the key to the
// dialog, to a focused button and to the other button.
TEST(ProgressDialog, EnterPressesNothing)
{
    std::atomic<bool> release{false};
    ScriptedJob job(
        [&](KQCompareProgress&, KQCompareStop&) {
            WaitFor([&] { return release.load(); });
            return KQCompareOutcome::Complete;
        },
        4);
    Driver driver;
    driver.Then(
        QStringLiteral("enter"), [] { return Running(); },
        [&] {
            EXPECT_FALSE(Dialog()->GetStopButton()->autoDefault());
            EXPECT_FALSE(Dialog()->GetCancelButton()->autoDefault());
            QTest::keyClick(Dialog(), Qt::Key_Return);
            Dialog()->GetStopButton()->setFocus();
            QTest::keyClick(Dialog()->GetStopButton(), Qt::Key_Return);
            // Key_Enter is the key of the number pad, which Qt tells apart from Key_Return; both
            // must do nothing.
            QTest::keyClick(Dialog()->GetCancelButton(), Qt::Key_Enter);
            // A click on either button would have made a request, so one check covers both.
            EXPECT_FALSE(job.stop().requested());
            EXPECT_TRUE(Dialog()->isVisible());
            release = true;
        });
    EXPECT_EQ(RunDialog(job, driver).result, 1);
}

// Needs no driver step: the scripted box's answer plays the user, clicking Cancel in the dialog
// while the job is still waiting inside its question.
TEST(ProgressDialog, AQuestionOfTheJobWhileCancelIsClicked)
{
    ScriptedBoxes boxes;
    // Starts at 0, which is not IDYES, so the check at the end proves that the answer came back to
    // the job.
    std::atomic<int> answerSeen{0};
    // The box is up when the user clicks Cancel; then the question is answered.
    boxes.answer = [&](const ScriptedBoxes::Box&) {
        CCompareProgressDlg* dialog = Dialog();
        EXPECT_TRUE(dialog);
        // EXPECT does not end the function, so the pointer is tested again before its use.
        if (dialog)
            QTest::mouseClick(dialog->GetCancelButton(), Qt::LeftButton);
        return kq::IDYES;
    };
    ScriptedJob job(
        [&](KQCompareProgress&, KQCompareStop& stop) {
            answerSeen = KQMessageBox(nullptr, QStringLiteral("Table"),
                                      QStringLiteral("Go on with the next pair?"), 0, kq::MB_YESNO);
            // The click was made before the box was answered, so the request must already stand
            // when the question returns, without any wait.
            EXPECT_TRUE(stop.requested());
            return KQCompareOutcome::Stopped;
        },
        4);
    Driver driver;
    const RunEnd run = RunDialog(job, driver);
    EXPECT_EQ(answerSeen.load(), kq::IDYES);
    // The answer to the job's own question does not undo the Cancel click.
    EXPECT_EQ(run.result, 2);
}

// Takes the dialog through its states one at a time: the job raises phase after each change, and
// the driver raises seen after checking it. The buttons are on only while the job allows them and
// no request is pending.
TEST(ProgressDialog, ButtonsFollowTheJobAndTheRequests)
{
    std::atomic<int> phase{0};
    // Goes from 1 to 3: for the second step the click on Stop is itself the signal, which the job
    // sees through stop.requested().
    std::atomic<int> seen{0};
    ScriptedJob job(
        [&](KQCompareProgress& p, KQCompareStop& stop) {
            p.PreparationCompar();
            p.StopButtonEnable(false);
            p.CancelButtonEnable(false);
            phase = 1;
            WaitFor([&] { return seen.load() >= 1; });
            p.StopButtonEnable(true);
            p.CancelButtonEnable(true);
            phase = 2;
            WaitFor([&] { return stop.requested(); });
            phase = 3;
            WaitFor([&] { return seen.load() >= 3; });
            // Only after seen has reached 3, since withdrawing turns the buttons on again and the
            // step before has to find them off.
            stop.withdraw();
            phase = 4;
            WaitFor([&] { return seen.load() >= 4; });
            // The -1 stands for a side without a known total; its total label must stay empty
            // while the left one reads "is Completed from 1000".
            p.SetPogressRange(1000, -1);
            p.PogressStepLeft(10);
            phase = 5;
            WaitFor([&] { return seen.load() >= 5; });
            return KQCompareOutcome::Complete;
        },
        4);
    const QRegularExpression clock(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d Wait please$"));
    // Asks for both buttons in the same state, so buttons(false) is stricter than "not
    // buttons(true)": one button on and one off satisfies neither.
    auto buttons = [](bool on) {
        return Dialog()->GetStopButton()->isEnabled() == on &&
               Dialog()->GetCancelButton()->isEnabled() == on;
    };
    Driver driver;
    driver
        .Then(
            QStringLiteral("disallowed"),
            [&] { return phase == 1 && Dialog() && Dialog()->IsClockRunning() && buttons(false); },
            [&] {
                EXPECT_TRUE(clock.match(Dialog()->GetStatusLabel()->text()).hasMatch())
                    << Dialog()->GetStatusLabel()->text().toStdString();
                EXPECT_EQ(Dialog()->windowTitle(), QStringLiteral("Preparation for Comparison..."));
                seen = 1;
            })
        .Then(
            QStringLiteral("allowed"), [&] { return phase == 2 && buttons(true); },
            [&] { QTest::mouseClick(Dialog()->GetStopButton(), Qt::LeftButton); })
        .Then(
            QStringLiteral("requested"), [&] { return phase == 3; },
            [&] {
                // The job still allows both buttons here; it is the pending request that turns
                // them off, and it stops the clock as well.
                EXPECT_TRUE(buttons(false));
                EXPECT_FALSE(Dialog()->IsClockRunning());
                seen = 3;
            })
        .Then(
            QStringLiteral("withdrawn"), [&] { return phase == 4 && buttons(true); },
            [&] {
                // Withdrawing brings the buttons back but leaves the waiting text as it was.
                EXPECT_EQ(Dialog()->GetStatusLabel()->text(), QStringLiteral("Please wait..."));
                seen = 4;
            })
        .Then(
            QStringLiteral("stepped"),
            [&] { return phase == 5 && Dialog()->GetDoneLabel(0)->text() == "10"; },
            [&] {
                CCompareProgressDlg* d = Dialog();
                EXPECT_EQ(d->windowTitle(), QStringLiteral("VYM is comparing the data."));
                EXPECT_EQ(d->GetTotalLabel(0)->text(), QStringLiteral("is Completed from 1000"));
                EXPECT_EQ(d->GetTotalLabel(1)->text(), QString());
                EXPECT_EQ(d->GetProgressBar()->maximum(), 251);
                // The bar is scaled and does not move once per item: 10 items done give position
                // 2.
                EXPECT_EQ(d->GetProgressBar()->value(), 2);
                // The clock belongs to the preparation; once the range is set and the comparison
                // steps, it no longer runs.
                EXPECT_FALSE(d->IsClockRunning());
                seen = 5;
            });
    EXPECT_EQ(RunDialog(job, driver).result, 1);
}

// The parameter is the kind of comparison handed to the job, 4 or 7.
class ProgressEstimate : public testing::TestWithParam<int>
{
};

// The bar moves twice, more than a second apart: the estimate follows the second move, except in
// a package comparison.
TEST_P(ProgressEstimate, FollowsTheBarExceptForPackages)
{
    std::atomic<bool> go{false};
    std::atomic<bool> release{false};
    ScriptedJob job(
        [&](KQCompareProgress& p, KQCompareStop&) {
            p.SetPogressRange(100, 100); // 201 positions, one per 2 items
            p.PogressStepLeft(40);
            // Held until the driver has seen position 20; otherwise both moves could reach the
            // dialog together and there would be no time between them to measure.
            WaitFor([&] { return go.load(); });
            // Slept after go and before the second move, so at least 1.1 s lie between the two
            // moves whatever time the driver took.
            std::this_thread::sleep_for(std::chrono::milliseconds(1100));
            p.PogressStepRight(40);
            WaitFor([&] { return release.load(); });
            return KQCompareOutcome::Complete;
        },
        GetParam());
    Driver driver;
    driver
        .Then(
            QStringLiteral("first move"),
            [] { return Running() && Dialog()->GetProgressBar()->value() == 20; },
            [&] {
                // One move gives no speed yet, so no estimate may be shown for either kind.
                EXPECT_EQ(Dialog()->GetStatusLabel()->text(), QString());
                go = true;
            })
        .Then(
            QStringLiteral("second move"),
            [] { return Running() && Dialog()->GetProgressBar()->value() == 40; },
            [&] {
                const QString text = Dialog()->GetStatusLabel()->text();
                if (GetParam() == 7)
                    EXPECT_EQ(text, QString());
                else {
                    // A little over 1.1 s for 20 positions, 161 left: about 9 s.
                    const QRegularExpressionMatch m =
                        QRegularExpression(QStringLiteral("^(\\d+) seconds remaining$"))
                            .match(text);
                    // ASSERT, because captured(1) means nothing without a match; it leaves only
                    // this step's lambda, not the test.
                    ASSERT_TRUE(m.hasMatch()) << text.toStdString();
                    // The lower bound is 1.1 x 161 / 20 = 8.86, so about 9. The upper bound of 13
                    // corresponds to some 1.6 s between the moves (13 x 20 / 161), which leaves
                    // room for a slow machine.
                    EXPECT_GE(m.captured(1).toInt(), 9) << text.toStdString();
                    EXPECT_LE(m.captured(1).toInt(), 13) << text.toStdString();
                }
                release = true;
            });
    EXPECT_EQ(RunDialog(job, driver).result, 1);
}

INSTANTIATE_TEST_SUITE_P(Compare, ProgressEstimate, testing::Values(4, 7));

// The same PreparationCompar() call starts the clock for a job of kind 4; for kind 7 the status
// text has to stay free for the count of pairs.
TEST(ProgressDialog, PackagesShowNoClockAndCountPairs)
{
    std::atomic<bool> release{false};
    ScriptedJob job(
        [&](KQCompareProgress& p, KQCompareStop&) {
            p.PreparationCompar();
            p.CompletedFromPackage(3, 10);
            WaitFor([&] { return release.load(); });
            return KQCompareOutcome::Complete;
        },
        7);
    Driver driver;
    driver.Then(
        QStringLiteral("pairs"),
        [] { return Running() && !Dialog()->GetStatusLabel()->text().isEmpty(); },
        [&] {
            // The condition waits for the first text that is not empty, so a clock text appearing
            // before the count would be caught here.
            EXPECT_EQ(Dialog()->GetStatusLabel()->text(), QStringLiteral("3 is compared from 10"));
            EXPECT_FALSE(Dialog()->IsClockRunning());
            release = true;
        });
    EXPECT_EQ(RunDialog(job, driver).result, 1);
}

TEST(ProgressDialog, CountersAndPicture)
{
    std::atomic<bool> release{false};
    ScriptedJob job(
        [&](KQCompareProgress& p, KQCompareStop&) {
            p.PreparationCompar();
            // The sides differ in size and in progress, so left and right values that were swapped
            // would show.
            p.SetPogressRange(250000, 248312);
            p.PogressStepLeft(121000);
            p.PogressStepRight(120000);
            p.AddDifferenceAmount(37);
            p.AddMissingAmount(5);
            WaitFor([&] { return release.load(); });
            return KQCompareOutcome::Complete;
        },
        4);
    Driver driver;
    driver.Then(
        QStringLiteral("counted"),
        [] { return Running() && Dialog()->GetDoneLabel(1)->text() == "120000"; },
        [&] {
            CCompareProgressDlg* d = Dialog();
            EXPECT_EQ(d->GetDoneLabel(0)->text(), QStringLiteral("121000"));
            EXPECT_EQ(d->GetStatusBar()->GetPaneText(0), QStringLiteral("37"));
            EXPECT_EQ(d->GetStatusBar()->GetPaneText(1), QStringLiteral("Differences amount"));
            EXPECT_EQ(d->GetStatusBar()->GetPaneText(2), QStringLiteral("5"));
            EXPECT_EQ(d->GetStatusBar()->GetPaneColor(0), 0x3232FFu);
            EXPECT_EQ(d->GetStatusBar()->GetPaneColor(3), 0xFF281Eu);
            // The expected bar comes from the same scaling functions, so this checks that the
            // dialog feeds them both totals and the sum of both sides, 121000 + 120000 = 241000,
            // and not the scaling itself.
            const KQCompareBarScale scale = KQScaleProgress(250000, 248312);
            EXPECT_EQ(d->GetProgressBar()->maximum(), scale.range);
            EXPECT_EQ(d->GetProgressBar()->value(), KQProgressPosition(scale, 241000));
            // The two sides are named in the group box's caption, not by labels of their own.
            auto* group = d->findChild<QGroupBox*>(QStringLiteral("counters"));
            // The caption is read through this pointer next, so a missing group box has to end the
            // step.
            ASSERT_NE(group, nullptr);
            EXPECT_EQ(group->title(), QStringLiteral(" from left side") +
                                          QString(44, QLatin1Char(' ')) +
                                          QStringLiteral("from right side "));
            for (const QLabel* label : d->findChildren<QLabel*>())
                EXPECT_FALSE(label->text().contains(QStringLiteral("from left side")));
            // The template's width (255 dialog units), or what the two counters with their texts
            // need in this font between the dialog's margins, plus the group box's frame and
            // spacing (within 15 %; it was 43 % over the template).
            const int templateWidth = 255 * d->fontMetrics().averageCharWidth() / 4;
            // Starts with the two side margins of 7 dialog units each, one horizontal unit being a
            // quarter of the average character width. With a width of 8 pixels the margins take 28
            // and the template 510.
            int need = 2 * 7 * d->fontMetrics().averageCharWidth() / 4;
            for (int side = 0; side < 2; ++side)
                need += d->GetDoneLabel(side)->fontMetrics().horizontalAdvance(
                            d->GetDoneLabel(side)->text()) +
                        d->GetTotalLabel(side)->fontMetrics().horizontalAdvance(
                            d->GetTotalLabel(side)->text());
            // The larger of the two widths counts, so a wide font may widen the dialog but spare
            // room may not. For 510 pixels the limit is 510 x 115 / 100 = 586.
            EXPECT_LE(d->width(), std::max(templateWidth, need) * 115 / 100)
                << d->width() << " " << templateWidth << " " << need;
            // Both counters whole.
            for (int side = 0; side < 2; ++side)
                EXPECT_GE(d->GetTotalLabel(side)->width(),
                          d->GetTotalLabel(side)->fontMetrics().horizontalAdvance(
                              d->GetTotalLabel(side)->text()))
                    << side;
            // Taken before release is set, while the job is held and the counters stand still.
            SaveScreenshot(d, QStringLiteral("running"));
            release = true;
        });
    EXPECT_EQ(RunDialog(job, driver).result, 1);
}

// The counters of large tables: each side's count and text whole, the two sides apart, every
// counter of the status bar within the window, the differences as the job reports them.
struct LargeCountCase
{
    const char* name;
    // Index 0 is the left side and 1 the right. 64 bits are needed for the sum: the totals of the
    // Billion row add up to 2222222211, more than a signed 32-bit number holds, though each fits
    // alone.
    std::int64_t range[2];
    std::int64_t done[2];
    std::int64_t differences;
    std::int64_t missing;
};

class ProgressLargeCounts : public testing::TestWithParam<LargeCountCase>
{
};

// Reports all counts at once, holds the job, and then measures where the texts lie instead of
// trusting the sizes of the labels, since a label can lie within the window while its text is cut.
TEST_P(ProgressLargeCounts, ReadWholeAndApart)
{
    const LargeCountCase& c = GetParam();
    std::atomic<bool> release{false};
    ScriptedJob job(
        [&](KQCompareProgress& p, KQCompareStop&) {
            p.PreparationCompar();
            p.SetPogressRange(c.range[0], c.range[1]);
            p.PogressStepLeft(c.done[0]);
            p.PogressStepRight(c.done[1]);
            p.AddDifferenceAmount(c.differences);
            p.AddMissingAmount(c.missing);
            WaitFor([&] { return release.load(); });
            return KQCompareOutcome::Complete;
        },
        4);
    Driver driver;
    driver.Then(
        QStringLiteral("counted"),
        [&] {
            // Waits for the differences too, because the job reports them after the steps of both
            // sides.
            return Running() && Dialog()->GetDoneLabel(1)->text() == QString::number(c.done[1]) &&
                   Dialog()->GetStatusBar()->GetPaneText(0) == QString::number(c.differences);
        },
        [&] {
            CCompareProgressDlg* d = Dialog();
            const QRect window = d->rect();
            // Where each text is drawn whole, in the window.
            auto textRect = [&](const QLabel* label) {
                // Works out the rectangle the full text would take under the label's own
                // alignment. It may be larger than the label, and then reaches over the neighbour
                // or the window's edge, where the checks below find it.
                const QRect inside =
                    QStyle::alignedRect(label->layoutDirection(), label->alignment(),
                                        QSize(label->fontMetrics().horizontalAdvance(label->text()),
                                              label->fontMetrics().height()),
                                        label->contentsRect());
                // Mapped to the dialog's coordinates, so that texts of different labels can be
                // compared with each other and with the window.
                return QRect(label->mapTo(d, inside.topLeft()), inside.size());
            };
            for (int side = 0; side < 2; ++side)
                for (const QLabel* label : {d->GetDoneLabel(side), d->GetTotalLabel(side)})
                    EXPECT_TRUE(window.contains(textRect(label))) << label->text().toStdString();
            // Measured from the end of the left side's total to the start of the right side's
            // count, the place where the two would run into one number. Overlapping texts give a
            // negative value or 0.
            const int apart =
                textRect(d->GetDoneLabel(1)).left() - textRect(d->GetTotalLabel(0)).right();
            EXPECT_GE(apart, d->fontMetrics().averageCharWidth()) << apart;
            SaveScreenshot(d, QStringLiteral("running-%1").arg(QLatin1String(c.name)));
            for (int pane = 0; pane < 4; ++pane) {
                const QWidget* shown = d->GetStatusBar()->GetPane(pane);
                ASSERT_NE(shown, nullptr);
                // Once the widened window's bar is laid out.
                EXPECT_TRUE(QTest::qWaitFor(
                    [&] {
                        // Compares the text the pane displays with the text it was given, so a
                        // shortened number fails even when the pane itself lies inside the window.
                        return d->GetStatusBar()->GetShownPaneText(pane) ==
                               d->GetStatusBar()->GetPaneText(pane);
                    },
                    2000))
                    << pane << " shows " << d->GetStatusBar()->GetShownPaneText(pane).toStdString();
                // The pane's own rectangle in the dialog's coordinates; a pane pushed past the
                // right edge would still hold its whole text.
                EXPECT_TRUE(window.contains(QRect(shown->mapTo(d, QPoint()), shown->size())))
                    << pane;
            }
            release = true;
        });
    EXPECT_EQ(RunDialog(job, driver).result, 1);
}

// The name also goes into the screenshot's name, so the two rows do not write over each other's
// picture. Million has equal totals and nothing missing; Billion has long, unequal numbers in
// every counter.
INSTANTIATE_TEST_SUITE_P(
    Counts, ProgressLargeCounts,
    testing::Values(
        LargeCountCase{"Million", {1000000, 1000000}, {606000, 770000}, 202000, 0},
        LargeCountCase{
            "Billion", {1234567890, 987654321}, {1234000000, 987000000}, 411000000, 1234567}),
    KQ_PARAM_NAME(LargeCountCase, name));

} // namespace
