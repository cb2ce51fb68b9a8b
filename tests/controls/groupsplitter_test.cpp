// The check group box (controls switched by the caption box) and the splitter bar between two
// panes (range, deltas, drawing), with the window helpers of hand-made layouts.

#include "controls/checkgroupbox.h"
#include "controls/recordlistctrl.h"
#include "controls/splitterbar.h"

#include "pixels.h"
#include "support/screenshot.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QRubberBand>
#include <QSignalSpy>
#include <QStyleOptionGroupBox>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

QString S(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// ------------------------------------------------------------------------- the check group

// The batch wizard's scheduling group: start time and frequency inside the box, the Start
// button outside it.
struct Scheduling
{
    QWidget page;
    CCheckGroupBox* box = new CCheckGroupBox(S("Schedule the comparison"), &page);
    QDateTimeEdit* start = new QDateTimeEdit(box);
    QLineEdit* frequency = new QLineEdit(S("60"), box);
    QCheckBox* report = new QCheckBox(S("Write the XML report"), box);
    QLineEdit* outside = new QLineEdit(S("outside"), &page);

    Scheduling()
    {
        auto* inner = new QVBoxLayout(box);
        inner->addWidget(start);
        inner->addWidget(frequency);
        inner->addWidget(report);
        auto* layout = new QVBoxLayout(&page);
        layout->addWidget(box);
        layout->addWidget(outside);
        box->Init();
        page.resize(320, 200);
        page.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&page));
    }

    // Clicks the caption box as the user does.
    void ClickCaption()
    {
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.subControls = QStyle::SC_GroupBoxCheckBox;
        option.text = box->title();
        option.lineWidth = 1;
        option.features = QStyleOptionFrame::None;
        const QRect r = box->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                     QStyle::SC_GroupBoxCheckBox, box);
        QTest::mouseClick(box, Qt::LeftButton, {}, r.center());
    }
};

// The caption's check box stands 10 pixels in from the frame's left edge, its text after it.
TEST(CheckGroupBox, CaptionCheckBoxStandsTenPixelsIn)
{
    Scheduling s;
    const QRect check = s.box->CaptionCheckRect();
    EXPECT_EQ(check.left() - s.box->FrameRect().left(), CCheckGroupBox::kCaptionIndent);
    QStyleOptionGroupBox option;
    option.initFrom(s.box);
    option.subControls = QStyle::SC_GroupBoxCheckBox | QStyle::SC_GroupBoxLabel;
    option.text = s.box->title();
    const QRect label = s.box->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                       QStyle::SC_GroupBoxLabel, s.box);
    EXPECT_GE(label.left(), check.right());
    kqtest::SaveScreenshot(s.box, S("checked"));
}

TEST(CheckGroupBox, CaptionSwitchesTheControlsInside)
{
    Scheduling s;
    QSignalSpy spy(s.box, &CCheckGroupBox::checkChanged);
    EXPECT_EQ(s.box->GetCheck(), 1);

    s.ClickCaption();
    EXPECT_EQ(s.box->GetCheck(), 0);
    EXPECT_FALSE(s.start->isEnabled());
    EXPECT_FALSE(s.frequency->isEnabled());
    EXPECT_TRUE(s.outside->isEnabled());
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][0].toInt(), 0);
    kqtest::SaveScreenshot(s.box, S("unchecked"));

    // Re-checking enables a child the owner had disabled while the box was checked.
    s.box->SetCheck(1);
    s.report->setEnabled(false);
    s.box->SetCheck(0);
    s.box->SetCheck(1);
    EXPECT_TRUE(s.report->isEnabled());
    EXPECT_TRUE(s.start->isEnabled());

    // SetCheck with the state it has still switches and tells the owner.
    spy.clear();
    s.frequency->setEnabled(false);
    s.box->SetCheck(1);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy[0][0].toInt(), 1);
    EXPECT_TRUE(s.frequency->isEnabled());
    kqtest::SaveScreenshot(s.box, S("checked"));
}

TEST(CheckGroupBox, OnlyListedControlsSwitchOnceOneIsGiven)
{
    Scheduling s;
    EXPECT_EQ(s.box->AddControl(s.start), 1);
    EXPECT_EQ(s.box->AddControl(s.outside), 2);
    s.report->setEnabled(false); // the owner's own state of an unlisted control

    s.ClickCaption();
    EXPECT_FALSE(s.start->isEnabled());
    EXPECT_FALSE(s.outside->isEnabled());
    EXPECT_TRUE(s.frequency->isEnabled());
    EXPECT_FALSE(s.report->isEnabled());
    // A control added to the box while unchecked keeps its own state too.
    auto* later = new QLineEdit(s.box);
    EXPECT_TRUE(later->isEnabled());

    s.ClickCaption();
    EXPECT_TRUE(s.start->isEnabled());
    EXPECT_TRUE(s.outside->isEnabled());
    EXPECT_TRUE(s.frequency->isEnabled());
    EXPECT_FALSE(s.report->isEnabled());
}

// ------------------------------------------------------------------------------ the splitter

// The differences dialog's two result lists with the bar between them.
struct TwinLists
{
    QWidget dialog;
    CSplitterBar* bar = new CSplitterBar(Qt::Horizontal, &dialog);
    CRecordListCtrl* left = new CRecordListCtrl;
    CRecordListCtrl* right = new CRecordListCtrl;

    TwinLists()
    {
        for (CRecordListCtrl* list : {left, right}) {
            list->InsertColumn(0, S("id"), Qt::AlignRight, 50);
            list->InsertColumn(1, S("name"), Qt::AlignLeft, 120);
            for (int i = 0; i < 12; ++i) {
                list->InsertItem(i, QString::number(1000 + i), -1, i % 3 ? 0 : 111000);
                list->SetItemText(i, 1, S("customer ") + QString::number(i));
            }
            bar->addWidget(list);
        }
        auto* layout = new QHBoxLayout(&dialog);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(bar);
        dialog.resize(605, 240);
        dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        bar->setSizes({300, 300});
        QApplication::processEvents();
    }

    QSplitterHandle* Handle() const { return bar->handle(1); }

    // Presses the handle at its centre, moves by dx and releases there.
    void Drag(int dx)
    {
        const QPoint from = Handle()->rect().center();
        QTest::mousePress(Handle(), Qt::LeftButton, {}, from);
        QTest::mouseMove(Handle(), from + QPoint(dx, 0));
        QTest::mouseRelease(Handle(), Qt::LeftButton, {}, from + QPoint(dx, 0));
    }
};

TEST(SplitterBar, DragsStayInTheRangeAndReportTheirDelta)
{
    TwinLists t;
    QSignalSpy moved(t.bar, &CSplitterBar::moved);
    QSignalSpy recalc(t.bar, &CSplitterBar::recalcLayout);
    const int centre = t.bar->GetBarCentre();
    EXPECT_EQ(t.Handle()->width(), 5);
    EXPECT_EQ(t.bar->GetMinimum(), -1);
    EXPECT_EQ(t.bar->GetMaximum(), -1);

    // Before a range is set the bar stays.
    t.Drag(120);
    EXPECT_EQ(t.bar->GetBarCentre(), centre);
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved[0][0].toInt(), 0);

    t.bar->SetRange(100, 50);
    EXPECT_EQ(t.bar->GetMinimum(), centre - 100);
    EXPECT_EQ(t.bar->GetMaximum(), centre + 50);
    // The tracking line stops at the maximum while dragging.
    const QPoint from = t.Handle()->rect().center();
    QTest::mousePress(t.Handle(), Qt::LeftButton, {}, from);
    QTest::mouseMove(t.Handle(), from + QPoint(200, 0));
    QPointer<QRubberBand> line = t.bar->findChild<QRubberBand*>();
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isVisible());
    EXPECT_NEAR(line->geometry().center().x(), centre + 50, 2);
    EXPECT_EQ(t.bar->GetBarCentre(), centre); // the bar itself waits for the release
    QTest::mouseRelease(t.Handle(), Qt::LeftButton, {}, from + QPoint(200, 0));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(line.isNull() || !line->isVisible());
    EXPECT_EQ(t.bar->GetBarCentre(), centre + 50);
    ASSERT_EQ(moved.count(), 2);
    EXPECT_EQ(moved[1][0].toInt(), 50);

    t.Drag(-300);
    EXPECT_EQ(t.bar->GetBarCentre(), centre - 100);
    EXPECT_EQ(moved[2][0].toInt(), -150);

    // A press and release in place.
    t.Drag(0);
    ASSERT_EQ(moved.count(), 4);
    EXPECT_EQ(moved[3][0].toInt(), 0);
    EXPECT_EQ(recalc.count(), 4);

    // A range around a given centre.
    t.bar->SetRange(10, 20, 250);
    EXPECT_EQ(t.bar->GetMinimum(), 240);
    EXPECT_EQ(t.bar->GetMaximum(), 270);
}

TEST(SplitterBar, HandleIsDrawnDarkInTheMiddle)
{
    TwinLists t;
    const QImage image = t.Handle()->grab().toImage();
    ASSERT_EQ(image.width(), 5);
    EXPECT_EQ(image.pixelColor(2, image.height() / 2), QColor(50, 50, 50));
    EXPECT_EQ(image.pixelColor(1, image.height() / 2), QColor(153, 153, 153));
    EXPECT_EQ(t.Handle()->cursor().shape(), Qt::SplitHCursor);
    kqtest::SaveScreenshot(&t.dialog, S("twinlists"), S("CSplitterBar"));

    // A horizontal bar between panes above each other.
    CSplitterBar vertical(Qt::Vertical);
    vertical.addWidget(new QLineEdit);
    vertical.addWidget(new QLineEdit);
    vertical.resize(200, 120);
    vertical.show();
    EXPECT_EQ(vertical.handle(1)->height(), 5);
}

TEST(WindowHelpers, EdgesAndOffsets)
{
    QWidget parent;
    parent.resize(400, 300);
    struct Case
    {
        const char* label;
        int which; // 0 width, 1 height, 2 offset
        int a, b;
        QRect expected;
    };
    const QRect start(100, 50, 80, 40);
    const Case cases[] = {
        {"offset down 12", 2, 0, 12, QRect(100, 62, 80, 40)},
        {"offset left 5", 2, 5, 0, QRect(95, 50, 80, 40)},
        {"right edge +10", 0, 10, 1, QRect(100, 50, 90, 40)},
        {"left edge -(+10)", 0, 10, 2, QRect(90, 50, 90, 40)},
        {"left edge -(-10)", 0, -10, 2, QRect(110, 50, 70, 40)},
        {"width, other side", 0, 10, 3, start},
        {"bottom edge +7", 1, 7, 3, QRect(100, 50, 80, 47)},
        {"top edge -(+7)", 1, 7, 4, QRect(100, 43, 80, 47)},
        {"top edge -(-7)", 1, -7, 4, QRect(100, 57, 80, 33)},
        {"height, other side", 1, 7, 1, start},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QWidget child(&parent);
        child.setGeometry(start);
        if (c.which == 0)
            KQChangeWindowWidth(&child, c.a, c.b);
        else if (c.which == 1)
            KQChangeWindowHeight(&child, c.a, c.b);
        else
            KQOffsetWindow(&child, c.a, c.b);
        EXPECT_EQ(child.geometry(), c.expected);
    }

    // A top-level widget is not moved.
    QWidget window;
    window.setGeometry(start);
    KQOffsetWindow(&window, 0, 12);
    KQChangeWindowWidth(&window, 10, 1);
    KQChangeWindowHeight(&window, 10, 3);
    EXPECT_EQ(window.geometry(), start);
    KQOffsetWindow(nullptr, 1, 1);
}

} // namespace
