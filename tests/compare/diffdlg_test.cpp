// The differences dialog with jobs the tests write (no database): closing while the run goes
// on, a Cancel withdrawn by the job's question, the twin lists in step (scroll, wheel, widths,
// current row), the record-details strip, the toolbar and status bar set-up from the settings,
// the package lists and a run without both objects.

#include "compare/ui/diffdlg.h"

#include "compare/jobs/diffrules.h"
#include "compare/ui/comparedialogs.h"
#include "compare/ui/compareprogressdlg.h"
#include "compare/ui/difflistctrl.h"
#include "controls/colorstatusbar.h"
#include "controls/gridoptions.h"
#include "controls/imagelist.h"
#include "controls/splitterbar.h"
#include "controls/toolbarex.h"
#include "controls/treelistctrl.h"
#include "controls/twinviewsync.h"
#include "core/settings/settings.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/tableinfo.h"
#include "dialogdriver.h"
#include "diffdlgfixture.h"
#include "platform/registry.h"
#include "platform/wintypes.h"

#include "support/screenshot.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDataStream>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

using namespace kqtest;

namespace {

const QString kComparProperties = QStringLiteral("ComparProperties");

class DiffDialog : public DiffDialogFixture
{
protected:
    // Runs the dialog with the driver's steps; the last step must close it.
    void Exec(CDiffDlg& dialog, Driver& driver)
    {
        driver.Start();
        dialog.exec();
    }
};

CCompareProgressDlg* Progress()
{
    return VisibleDialog<CCompareProgressDlg>();
}

// A run that keeps rows and then waits until the test lets it end.
ScriptedDiffJob::Body WaitingRun(std::atomic<bool>& release)
{
    return [&release](ScriptedDiffJob& job, KQCompareProgress& p, KQCompareStop&) {
        p.SetPogressRange(100, 100);
        FillDataResult(job.DataResult(), 40, 3, 3, {2, 7});
        p.PogressStepLeft(40);
        WaitFor([&] { return release.load(); });
        return KQCompareOutcome::Stopped;
    };
}

struct CloseCase
{
    const char* name;
    bool stopFirst;
    bool escape; // else close()
};

class DiffDialogClosing : public DiffDialog, public testing::WithParamInterface<CloseCase>
{
};

// Regression: a close while the worker still filled the lists ended both dialogs under it.
TEST_P(DiffDialogClosing, WaitsForTheWorkerThenClosesBoth)
{
    std::atomic<bool> release{false};
    CDiffDlg dialog(4, &tables[0], &tables[1]);
    dialog.SetJobFactory(ScriptedJobs(WaitingRun(release)));
    int runs = 0;
    QObject::connect(&dialog, &CDiffDlg::runFinished, [&](int result) {
        ++runs;
        EXPECT_EQ(result, 2);
    });
    Driver driver;
    if (GetParam().stopFirst)
        driver.Then(
            QStringLiteral("stop"),
            [] { return Progress() && Progress()->GetStopButton()->isEnabled(); },
            [] { QTest::mouseClick(Progress()->GetStopButton(), Qt::LeftButton); });
    driver
        .Then(
            QStringLiteral("close"), [] { return Progress() && Progress()->IsRunning(); },
            [&] {
                if (GetParam().escape)
                    QTest::keyClick(Progress(), Qt::Key_Escape);
                else
                    Progress()->close();
                // The differences dialog too stays while the run goes on.
                dialog.close();
            })
        .Then(QStringLiteral("release"), nullptr, [&] {
            EXPECT_TRUE(Progress());
            // (The differences dialog shows only once its first run has ended.)
            EXPECT_FALSE(dialog.isVisible());
            EXPECT_EQ(Progress()->GetJob().stop().kind(), KQCompareStop::Cancel);
            release = true;
        });
    Exec(dialog, driver);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.GetRunFailed());
    // Nothing of the cancelled run was taken over.
    EXPECT_EQ(dialog.GetLeftDiffList()->GetRowCount(), 0);
    EXPECT_EQ(dialog.GetCurrentRow(), -1);
}

INSTANTIATE_TEST_SUITE_P(Compare, DiffDialogClosing,
                         testing::Values(CloseCase{"EscapeWhileRunning", false, true},
                                         CloseCase{"CloseWhileRunning", false, false},
                                         CloseCase{"EscapeAfterStop", true, true},
                                         CloseCase{"CloseAfterStop", true, false}),
                         KQ_PARAM_NAME(CloseCase, name));

// Regression: the run loop threw away the results of a package whose user answered No to the
// stop question.
TEST_F(DiffDialog, ACancelWithdrawnByTheJobKeepsItsResults)
{
    boxes.answer = [](const ScriptedBoxes::Box& box) {
        return box.text.startsWith(QStringLiteral("Do you want to stop")) ? kq::IDNO : kq::IDOK;
    };
    CDiffDlg dialog(4, &tables[0], &tables[1]);
    dialog.SetJobFactory(
        ScriptedJobs([](ScriptedDiffJob& job, KQCompareProgress&, KQCompareStop& stop) {
            FillDataResult(job.DataResult(), 3, 2, 2, {1});
            WaitFor([&] { return stop.requested(); });
            if (KQMessageBox(nullptr, QString(),
                             QStringLiteral("Do you want to stop the comparison process?"), 0,
                             kq::MB_YESNO) == kq::IDNO)
                stop.withdraw();
            return KQCompareOutcome::Complete;
        }));
    Driver driver;
    driver
        .Then(
            QStringLiteral("cancel"),
            [] { return Progress() && Progress()->GetCancelButton()->isEnabled(); },
            [] { QTest::mouseClick(Progress()->GetCancelButton(), Qt::LeftButton); })
        .Then(
            QStringLiteral("shown"),
            [&] {
                return !dialog.IsRunInProgress() && dialog.GetLeftDiffList()->GetRowCount() == 3;
            },
            [&] {
                EXPECT_EQ(dialog.GetRightDiffList()->GetRowCount(), 3);
                EXPECT_EQ(dialog.GetDifferenceRows(), (std::vector<std::uint32_t>{1}));
                EXPECT_EQ(dialog.GetCurrentRow(), 0);
                EXPECT_TRUE(dialog.GetAction(KQ_ID_NEXT_DIFFERENCE)->isEnabled());
                dialog.reject();
            });
    Exec(dialog, driver);
    EXPECT_FALSE(dialog.GetRunFailed());
}

// Runs the dialog on a result of 500 rows, 2 columns on the left against 12 on the right, and
// lets the test work on it once shown.
class TwinLists : public DiffDialog
{
protected:
    void RunWith(const std::function<void(CDiffDlg&)>& check)
    {
        CDiffDlg dialog(4, &tables[0], &tables[1]);
        dialog.SetJobFactory(
            ScriptedJobs([](ScriptedDiffJob& job, KQCompareProgress& p, KQCompareStop&) {
                p.SetPogressRange(500, 500);
                FillDataResult(job.DataResult(), 500, 2, 12, {3, 40, 41, 250});
                p.PogressStepLeft(500);
                p.PogressStepRight(500);
                return KQCompareOutcome::Complete;
            }));
        dialog.resize(900, 400);
        Driver driver;
        driver.Then(
            QStringLiteral("shown"),
            [&] {
                return !dialog.IsRunInProgress() && dialog.GetLeftDiffList()->GetRowCount() == 500;
            },
            [&] {
                check(dialog);
                dialog.reject();
            });
        Exec(dialog, driver);
    }
};

TEST_F(TwinLists, ScrollTogether)
{
    RunWith([](CDiffDlg& dialog) {
        CDiffListCtrl* lists[2] = {dialog.GetLeftDiffList(), dialog.GetRightDiffList()};
        // Wide enough that both lists scroll sideways (column widths follow each other).
        lists[0]->setColumnWidth(0, 400);
        lists[0]->setColumnWidth(1, 400);
        QApplication::processEvents();
        ASSERT_GT(lists[0]->horizontalScrollBar()->maximum(), 0);
        for (int side = 0; side < 2; ++side) {
            lists[side]->verticalScrollBar()->setValue(100 + side);
            EXPECT_EQ(lists[1 - side]->verticalScrollBar()->value(), 100 + side);
            lists[side]->horizontalScrollBar()->setValue(1);
            EXPECT_EQ(lists[1 - side]->horizontalScrollBar()->value(), 1);
            lists[side]->horizontalScrollBar()->setValue(0);
            EXPECT_EQ(lists[1 - side]->horizontalScrollBar()->value(), 0);
        }
        // The right list scrolls further; the left one follows as far as it can.
        lists[1]->horizontalScrollBar()->setValue(lists[1]->horizontalScrollBar()->maximum());
        EXPECT_EQ(lists[0]->horizontalScrollBar()->value(),
                  lists[0]->horizontalScrollBar()->maximum());
        // One wheel notch over either list moves both, once each.
        for (int side = 0; side < 2; ++side) {
            lists[0]->verticalScrollBar()->setValue(200);
            int changes[2] = {0, 0};
            QMetaObject::Connection c[2];
            for (int s = 0; s < 2; ++s)
                c[s] = QObject::connect(lists[s]->verticalScrollBar(), &QScrollBar::valueChanged,
                                        [&changes, s] { ++changes[s]; });
            QWidget* viewport = lists[side]->viewport();
            const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
            QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, -120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &wheel);
            EXPECT_EQ(changes[0], 1);
            EXPECT_EQ(changes[1], 1);
            EXPECT_EQ(lists[0]->verticalScrollBar()->value(), 203);
            EXPECT_EQ(lists[1]->verticalScrollBar()->value(), 203);
            for (auto& connection : c)
                QObject::disconnect(connection);
        }
    });
}

TEST_F(TwinLists, HaveTheSameVerticalRangeAtEveryHeight)
{
    RunWith([](CDiffDlg& dialog) {
        CDiffListCtrl* left = dialog.GetLeftDiffList();
        CDiffListCtrl* right = dialog.GetRightDiffList();
        int unequal = 0;
        for (int h = 300; h < 420; ++h) {
            left->setFixedHeight(h);
            right->setFixedHeight(h);
            QApplication::processEvents();
            if (left->verticalScrollBar()->maximum() != right->verticalScrollBar()->maximum())
                ++unequal;
        }
        EXPECT_EQ(unequal, 0);
    });
}

TEST_F(TwinLists, ColumnWidthsFollowTheOtherSide)
{
    RunWith([](CDiffDlg& dialog) {
        CDiffListCtrl* left = dialog.GetLeftDiffList();
        CDiffListCtrl* right = dialog.GetRightDiffList();
        right->horizontalHeader()->resizeSection(1, 170);
        EXPECT_EQ(left->columnWidth(1), 170);
        left->horizontalHeader()->resizeSection(0, 55);
        EXPECT_EQ(right->columnWidth(0), 55);
        // A column of no width (the header hides it) gives the twin's column width 1.
        right->horizontalHeader()->hideSection(1);
        EXPECT_EQ(left->columnWidth(1), 1);
        // A column the left list does not have.
        right->horizontalHeader()->resizeSection(9, 300);
        EXPECT_EQ(left->GetColumnCount(), 2);
        EXPECT_EQ(left->columnWidth(0), 55);
        EXPECT_EQ(left->columnWidth(1), 1);
    });
}

TEST_F(TwinLists, OneCurrentRowForBothAndTheStrip)
{
    RunWith([](CDiffDlg& dialog) {
        CDiffListCtrl* left = dialog.GetLeftDiffList();
        CDiffListCtrl* right = dialog.GetRightDiffList();
        EXPECT_EQ(left->currentIndex().row(), 0);
        EXPECT_EQ(right->currentIndex().row(), 0);
        EXPECT_EQ(dialog.GetDifferenceRows(), (std::vector<std::uint32_t>{3, 40, 41, 250}));
        EXPECT_EQ(dialog.FindDifference(41), 2);
        EXPECT_EQ(dialog.FindDifference(42), -1);

        const QRect cell = right->visualRect(right->model()->index(3, 1));
        QTest::mouseClick(right->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        EXPECT_EQ(left->currentIndex().row(), 3);
        EXPECT_EQ(dialog.GetCurrentRow(), 3);
        left->setFocus();
        QTest::keyClick(left, Qt::Key_Down);
        EXPECT_EQ(right->currentIndex().row(), 4);
        EXPECT_EQ(dialog.GetCurrentRow(), 4);
        QTest::keyClick(right, Qt::Key_Up);
        EXPECT_EQ(left->currentIndex().row(), 3);
        EXPECT_EQ(dialog.GetCurrentRow(), 3);

        // The strip: the current row of each side, compared cell by cell.
        CRecordListCtrl* strip = dialog.GetRecordDetails();
        ASSERT_EQ(strip->GetRowCount(), 2);
        EXPECT_EQ(strip->GetItemText(0, 0), QStringLiteral("From Left Side"));
        EXPECT_EQ(strip->GetItemText(1, 0), QStringLiteral("From Right Side"));
        EXPECT_EQ(strip->GetItemData(0), KQ_MARK_RECORD_ROW);
        EXPECT_EQ(strip->GetItemData(1), KQ_MARK_RECORD_ROW);
        ASSERT_TRUE(strip->GetRecordA() && strip->GetRecordB());
        EXPECT_EQ(strip->GetRecordA()->GetCell(1), QStringLiteral("3-1"));
        EXPECT_EQ(strip->GetRecordB()->GetCell(1), QStringLiteral("3-1*"));
        EXPECT_EQ(strip->GetColumnName(1), QStringLiteral("'Field0' | 'Field0'"));
        SaveScreenshot(&dialog, QStringLiteral("results"));
    });
}

TEST_F(DiffDialog, SetUpFromTheSettings)
{
    for (int i = 0; i < 6; ++i)
        KQSetRegString(kComparProperties, QStringLiteral("LAST_FINDSTRING%1").arg(i),
                       i == 1 || i == 4 ? QString() : QStringLiteral("text %1").arg(i));
    KQSetSettingInt(kComparProperties, QStringLiteral("Record Details"), 0);
    KQSetSettingInt(kComparProperties, QStringLiteral("CopyPerview"), 1);
    KQSetSettingInt(QStringLiteral("ViewOptions"), QStringLiteral("VIEW"), 0x10);
    // The program's list colour, as the main window sets it from the view options.
    const KQGridViewOptions savedView = KQGetGridViewOptions();
    KQGridViewOptions view = savedView;
    view.listColour = QColor(240, 250, 230);
    KQSetGridViewOptions(view);
    CDiffDlg dialog(4, &tables[0], &tables[1]);
    dialog.SetJobFactory(ScriptedJobs([](ScriptedDiffJob& job, KQCompareProgress&, KQCompareStop&) {
        FillDataResult(job.DataResult(), 12, 3, 3, {});
        return KQCompareOutcome::Complete;
    }));
    dialog.SetOfferResultsWhenIdentical(false);
    Driver driver;
    driver.Then(
        QStringLiteral("shown"),
        [&] { return !dialog.IsRunInProgress() && dialog.GetLeftDiffList()->GetRowCount() == 12; },
        [&] {
            QComboBox* box = dialog.GetSearchBox();
            ASSERT_TRUE(box);
            QStringList items;
            for (int i = 0; i < box->count(); ++i)
                items << box->itemText(i);
            EXPECT_EQ(items, (QStringList{"text 0", "text 2", "text 3", "text 5"}));
            EXPECT_EQ(box->currentIndex(), 0);
            EXPECT_EQ(box->width(), 150);
            EXPECT_TRUE(dialog.GetAction(KQ_ID_SQL_ONLY)->isChecked());
            EXPECT_FALSE(dialog.GetAction(KQ_ID_RECORD_DETAILS)->isChecked());
            // Without record details the lists reach down to the status bar.
            EXPECT_FALSE(dialog.GetRecordDetails()->isVisible());
            CDiffListCtrl* list = dialog.GetLeftDiffList();
            const int bottom = list->mapTo(&dialog, QPoint(0, list->height())).y();
            EXPECT_LE(dialog.GetStatusBar()->geometry().top() - bottom, 4);
            EXPECT_TRUE(dialog.GetLeftDiffList()->showGrid());
            EXPECT_TRUE(dialog.GetRecordDetails()->showGrid());
            // Both twin lists stand on the list colour.
            EXPECT_EQ(dialog.GetLeftDiffList()->palette().color(QPalette::Base),
                      QColor(240, 250, 230));
            EXPECT_EQ(dialog.GetRightDiffList()->palette().color(QPalette::Base),
                      QColor(240, 250, 230));
            // Nothing differs: no next difference, and no question with the offer off.
            EXPECT_FALSE(dialog.GetAction(KQ_ID_NEXT_DIFFERENCE)->isEnabled());
            EXPECT_TRUE(boxes.Texts().isEmpty());
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Table Data Differences "));
            // Status panes: each side's database and owner, then rows read.
            CColorStatusBar* bar = dialog.GetStatusBar();
            EXPECT_EQ(bar->GetPaneText(0), QStringLiteral("sales [dbo]"));
            EXPECT_EQ(bar->GetPaneText(1), QStringLiteral("orders  - 12 records"));
            EXPECT_EQ(bar->GetPaneText(2), QStringLiteral("sales_copy [dbo]"));
            EXPECT_EQ(bar->GetPaneText(3), QStringLiteral("orders  - 12 records"));
            // Nothing to copy; no mail without mail settings; the report can be saved.
            for (int id : {KQ_ID_COPY_TO_RIGHT, KQ_ID_COPY_TO_LEFT, KQ_ID_SEND_EMAIL})
                EXPECT_FALSE(dialog.GetAction(id)->isEnabled()) << id;
            for (int id : {KQ_ID_COMPARE_STRUCTURES, KQ_ID_COMPARE_DATA, KQ_ID_COMPARE_INDEXES,
                           KQ_ID_SAVE_TO_FILE})
                EXPECT_TRUE(dialog.GetAction(id)->isEnabled()) << id;
            SaveScreenshot(&dialog, QStringLiteral("no-details"));
            dialog.reject();
        });
    Exec(dialog, driver);
    KQSetGridViewOptions(savedView);
    KQSetSettingInt(kComparProperties, QStringLiteral("CopyPerview"), 0);
}

TEST_F(DiffDialog, PlacementIsTakenBeforeTheFirstShow)
{
    CDiffDlg first(4, &tables[0], &tables[1]);
    first.setGeometry(40, 50, 700, 333);
    KQSetRegBinary(QStringLiteral("Application"), QStringLiteral("WPM"), first.saveGeometry());
    CDiffDlg second(4, &tables[0], &tables[1]);
    EXPECT_EQ(second.size(), QSize(700, 333));
}

TEST_F(DiffDialog, ObjectComparisonsWithoutBothObjectsCloseAtOnce)
{
    int runs = 0;
    auto count = ScriptedJobs([&runs](ScriptedDiffJob&, KQCompareProgress&, KQCompareStop&) {
        ++runs;
        return KQCompareOutcome::Complete;
    });
    CDiffDlg withoutRight(4, &tables[0], nullptr);
    withoutRight.SetJobFactory(count);
    withoutRight.exec();
    tables[1].m_name.clear();
    CDiffDlg unnamed(0, &tables[0], &tables[1]);
    unnamed.SetJobFactory(count);
    unnamed.exec();
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(withoutRight.GetRunFailed());
}

TEST_F(DiffDialog, PackagesShowTreeListsThatDoNotMove)
{
    KQCompareDialogPictures pictures;
    pictures.toolBar = [](KQImageList& list, int state, int kind) {
        for (int i = 0; i < (kind == 7 ? 22 : 23); ++i) {
            QPixmap p(24, 24);
            p.fill(QColor::fromHsv(i * 15, 200, 120 + 60 * state));
            list.Add(QIcon(p));
        }
    };
    KQSetCompareDialogPictures(pictures);
    tables[0].m_kind = tables[1].m_kind = 4;
    CDiffDlg dialog(7, &tables[0], &tables[1]);
    KQSetCompareDialogPictures({});
    dialog.SetJobFactory(ScriptedJobs([](ScriptedDiffJob&, KQCompareProgress&, KQCompareStop&) {
        return KQCompareOutcome::Complete;
    }));
    dialog.SetOfferResultsWhenIdentical(false);
    int runs = 0;
    QObject::connect(&dialog, &CDiffDlg::runFinished, [&runs] { ++runs; });
    Driver driver;
    driver.Then(
        QStringLiteral("shown"), [&] { return runs == 1; },
        [&] {
            EXPECT_TRUE(dialog.GetLeftTreeList()->isVisible());
            EXPECT_FALSE(dialog.GetLeftDiffList()->isVisible());
            EXPECT_EQ(dialog.GetLeftList(), dialog.GetLeftTreeList());
            EXPECT_FALSE(dialog.GetRecordDetails()->isVisible());
            EXPECT_FALSE(dialog.GetSearchBox());
            CSplitterBar* splitter = dialog.GetSplitter();
            EXPECT_EQ(splitter->GetMinimum(), splitter->GetMaximum());
            EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Packages Differences"));
            // Pictures by place; the record-details place has none for kind 7.
            EXPECT_FALSE(dialog.GetAction(KQ_ID_NEXT_DIFFERENCE)->icon().isNull());
            EXPECT_TRUE(dialog.GetAction(KQ_ID_RECORD_DETAILS)->icon().isNull());
            EXPECT_FALSE(dialog.GetAction(KQ_ID_SAVE_PROCEDURE_CHANGES)->icon().isNull());
            EXPECT_EQ(dialog.GetToolBar()->toolButtonStyle(), Qt::ToolButtonIconOnly);
            dialog.reject();
        });
    Exec(dialog, driver);
}

} // namespace

// ---------------------------------------------------------------------------- size and order

namespace {

// The normal geometry stored in a placement (Qt's geometry data, read as it is stored: a
// restore would already bring it onto the screen).
QRect StoredNormalGeometry(const QByteArray& placement)
{
    QDataStream stream(placement);
    stream.setVersion(QDataStream::Qt_4_0);
    quint32 magic = 0;
    quint16 major = 0;
    quint16 minor = 0;
    QRect frame;
    QRect normal;
    stream >> magic >> major >> minor >> frame >> normal;
    return normal;
}

QRect ScreenArea()
{
    return QGuiApplication::primaryScreen()->availableGeometry();
}

} // namespace

// The dialog keeps the size it is given: its lists filled, scrolled, resized by the user, and
// long texts in its status panes never make it grow by itself, however long it stays open.
// (A status bar whose panes took their widths from the lists grew the dialog without end.)
TEST_F(DiffDialog, KeepsTheSizeItIsGiven)
{
    connections[0].m_databaseName =
        QStringLiteral("/home/someone/projects/customers/archive/2024/databases/"
                       "sales_archive_of_the_northern_region.sqlite");
    Run(4, Columns(14), Numbered(400, {3, 40, 41, 250}, 14), [&](CDiffDlg& dialog) {
        // Long enough for a feedback loop between the panes and the lists to show.
        const auto settle = [] { QTest::qWait(1200); };
        const QSize given(720, 440);
        dialog.resize(given);
        settle();
        EXPECT_EQ(dialog.size(), given);

        for (CDiffListCtrl* list : {dialog.GetLeftDiffList(), dialog.GetRightDiffList()}) {
            list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
            list->horizontalScrollBar()->setValue(list->horizontalScrollBar()->maximum());
        }
        settle();
        EXPECT_EQ(dialog.size(), given);

        for (const QSize size : {QSize(600, 380), QSize(780, 520)}) {
            dialog.resize(size);
            settle();
            EXPECT_EQ(dialog.size(), size);
        }

        // Every pane's text fits its pane: the long path is shortened, none reaches past the
        // bar.
        CColorStatusBar* bar = dialog.GetStatusBar();
        for (int pane = 0; pane < 4; ++pane) {
            QLabel* label = bar->GetPaneLabel(pane);
            EXPECT_LE(label->fontMetrics().horizontalAdvance(bar->GetShownPaneText(pane)),
                      label->width())
                << pane;
            EXPECT_LE(bar->GetPane(pane)->geometry().right(), bar->width()) << pane;
        }
        EXPECT_NE(bar->GetShownPaneText(0), bar->GetPaneText(0));
        EXPECT_TRUE(bar->GetShownPaneText(0).endsWith(QStringLiteral("[dbo]")))
            << bar->GetShownPaneText(0).toStdString();
        SaveScreenshot(&dialog, QStringLiteral("steady"));
    });
}

// A placement stored far wider than the screen (a dialog that once grew to 12,000 pixels)
// opens on the screen, and what is stored at closing is on the screen too.
TEST_F(DiffDialog, APlacementWiderThanTheScreenOpensOnIt)
{
    QWidget wide;
    wide.setGeometry(300, 60, 12000, 480);
    KQSetRegBinary(QStringLiteral("Application"), QStringLiteral("WPM"), wide.saveGeometry());
    const QRect area = ScreenArea();
    CDiffDlg dialog(4, &tables[0], &tables[1]);
    EXPECT_LE(dialog.width(), area.width());
    EXPECT_TRUE(area.contains(dialog.geometry()));

    // Grown past the screen while open: what is kept at closing fits the screen.
    Run(4, Columns(3), Numbered(20, {2}), [&](CDiffDlg& d) {
        EXPECT_TRUE(area.contains(d.frameGeometry()));
        d.resize(12000, 400);
    });
    QByteArray stored;
    ASSERT_TRUE(KQGetRegBinary(QStringLiteral("Application"), QStringLiteral("WPM"), &stored));
    const QRect kept = StoredNormalGeometry(stored);
    EXPECT_GT(kept.width(), 100);
    EXPECT_TRUE(area.contains(kept))
        << kept.x() << "," << kept.y() << " " << kept.width() << "x" << kept.height();
}

// A later run (another aspect) keeps the size the user gave the dialog; the stored placement
// is for opening it.
TEST_F(DiffDialog, AnotherAspectKeepsTheSizeTheUserGaveIt)
{
    QWidget stored;
    stored.setGeometry(20, 30, 700, 420);
    KQSetRegBinary(QStringLiteral("Application"), QStringLiteral("WPM"), stored.saveGeometry());
    int runs = 0;
    CDiffDlg dialog(4, &tables[0], &tables[1]);
    dialog.SetJobFactory(ScriptedJobs([](ScriptedDiffJob& job, KQCompareProgress&, KQCompareStop&) {
        if (job.kind() == 4)
            FillDataResult(job.DataResult(), 12, 3, 3, {2});
        return KQCompareOutcome::Complete;
    }));
    dialog.SetOfferResultsWhenIdentical(false);
    QObject::connect(&dialog, &CDiffDlg::runFinished, [&runs] { ++runs; });
    EXPECT_EQ(dialog.size(), QSize(700, 420));
    Driver driver;
    driver
        .Then(
            QStringLiteral("shown"), [&] { return runs == 1 && dialog.isVisible(); },
            [&] {
                dialog.resize(640, 380);
                dialog.SwitchAspect(KQ_DIFF_STRUCTURE);
            })
        .Then(
            QStringLiteral("structure"), [&] { return runs == 2 && !dialog.IsRunInProgress(); },
            [&] {
                EXPECT_EQ(dialog.GetKind(), KQ_DIFF_STRUCTURE);
                EXPECT_EQ(dialog.size(), QSize(640, 380));
                dialog.reject();
            });
    Exec(dialog, driver);
}

// Nothing differs: the question comes first, over the opener's window; the dialog shows only
// when the answer asks for the results.
TEST_F(DiffDialog, IdenticalTablesAskBeforeTheDialogShows)
{
    struct Case
    {
        const char* name;
        int answer;
        bool shown;
    };
    const Case cases[] = {{"No", kq::IDNO, false}, {"Yes", kq::IDYES, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget opener;
        opener.resize(400, 300);
        opener.show();
        CDiffDlg dialog(4, &tables[0], &tables[1], &opener);
        dialog.SetJobFactory(
            ScriptedJobs([](ScriptedDiffJob& job, KQCompareProgress&, KQCompareStop&) {
                FillDataResult(job.DataResult(), 12, 3, 3, {});
                return KQCompareOutcome::Complete;
            }));
        bool visibleWhenAsked = true;
        boxes.answer = [&](const ScriptedBoxes::Box&) {
            visibleWhenAsked = dialog.isVisible();
            return c.answer;
        };
        bool shownAfter = false;
        Driver driver;
        if (c.shown)
            driver.Then(
                QStringLiteral("shown"), [&] { return dialog.isVisible(); },
                [&] {
                    shownAfter = dialog.GetLeftDiffList()->GetRowCount() == 12;
                    dialog.reject();
                });
        driver.Start();
        dialog.exec();
        ASSERT_EQ(boxes.Texts().size(), 1u);
        EXPECT_EQ(boxes.Texts().front(),
                  QStringLiteral("The data of the selected tables is identical.\nDo you want to "
                                 "display the results of the comparison on the screen?"));
        EXPECT_FALSE(visibleWhenAsked);
        EXPECT_EQ(shownAfter, c.shown);
        boxes.boxes.clear();
    }
}
