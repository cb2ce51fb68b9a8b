// The synchronization wizard offscreen without a database: its rows from the two groups' names,
// the click rules of the pair list, the directions each pair of group kinds allows, the backup
// file's name, and Save and Load of strategies on real files, failures included.

#include "controls/checkgroupbox.h"
#include "controls/recordlistctrl.h"
#include "core/appcontext.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "support/recordingboxes.h"
#include "support/recordingdesktop.h"
#include "support/screenshot.h"
#include "flows/ui/syncwizarddlg.h"
#include "tests/dbaccess/dbtestutil.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace kqtest;

namespace {

QString L(const char* s)
{
    return QString::fromUtf8(s);
}

// An unreadable file gives empty bytes, the same as an empty one, so comparisons with real content
// fail either way.
QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Without text mode "\r\r\n" reaches the disk unchanged; a short write counts as a failure.
bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Each wizard gets pointers to the two groups held here, so a test sets their kinds before it
// calls Make. The wizards are locals of the test bodies and are gone before the groups.
class SyncWizardDialog : public testing::Test
{
protected:
    void SetUp() override
    {
        groups[0].m_kind = KQ_OBJ_TABLES;
        groups[1].m_kind = KQ_OBJ_TABLES;
    }
    // Shows the window and runs pending events because tests read cell rectangles, hidden states
    // and screenshots, which need a shown, laid-out window.
    std::unique_ptr<CSyncWizardDlg> Make(const QStringList& left, const QStringList& right)
    {
        KQSyncWizardInput in;
        in.leftNames = left;
        in.rightNames = right;
        in.left = &groups[0];
        in.right = &groups[1];
        auto d = std::make_unique<CSyncWizardDlg>(in);
        d->show();
        QCoreApplication::processEvents();
        return d;
    }
    // Gives null when the control is not a T; callers dereference at once, so id and type must
    // agree.
    template <class T> static T* Control(CSyncWizardDlg& d, int id)
    {
        return qobject_cast<T*>(d.GetControl(id));
    }
    // A checked pair A and A followed by an unchecked B without a partner gives "+A|A;-B|;".
    // Column 3, which takes the status, is left out.
    static std::string Rows(CSyncWizardDlg& d)
    {
        std::string out;
        CRecordListCtrl* list = d.GetPairList();
        for (int row = 0; row < list->GetRowCount(); ++row)
            out += (list->GetCheck(row) ? "+" : "-") + list->GetItemText(row, 1).toStdString() +
                   "|" + list->GetItemText(row, 2).toStdString() + ";";
        return out;
    }
    // The nine settings, the rows.
    static std::string State(CSyncWizardDlg& d)
    {
        std::string out;
        // One digit per id in this order, with 1415 (to the left) before 1414 (to the right).
        // Control 1410, the backup file's check box, is left out.
        for (int id : {1406, 1407, 1408, 1409, 1411, 1412, 1413, 1415, 1414})
            out += Control<QAbstractButton>(d, id)->isChecked() ? '1' : '0';
        return out + " " + Rows(d);
    }

    KQTableInfo groups[2];
    // Texts pile up over a whole test, so loops clear them before each case.
    RecordingBoxes boxes;
    RecordingDesktop desktop;
    QTemporaryDir dir{ProcessTempDir() + L("/syncwizard-XXXXXX")};
};

TEST_F(SyncWizardDialog, RowsPairNamesCaseSensitively)
{
    // The rows are the sorted union of both lists: C, A, B against D, B, C gives A, B, C, D, blank
    // on the side that lacks the name. Names that differ in case alone stay two rows, "ABC" first.
    const struct
    {
        const char* name;
        QStringList left;
        QStringList right;
        const char* rows;
        bool listEnabled;
    } cases[] = {
        {"Overlap", {L("C"), L("A"), L("B")}, {L("D"), L("B"), L("C")}, "-A|;-B|B;-C|C;-|D;",
         true},
        {"LetterCase", {L("abc")}, {L("ABC")}, "-|ABC;-abc|;", true},
        {"Empty", {}, {}, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto d = Make(c.left, c.right);
        EXPECT_EQ(Rows(*d), c.rows);
        EXPECT_EQ(d->GetPairList()->isEnabled(), c.listEnabled);
        EXPECT_FALSE(Control<QPushButton>(*d, 1399)->isEnabled());
        EXPECT_TRUE(Control<QWidget>(*d, 1419)->isHidden());
        EXPECT_FALSE(Control<QPushButton>(*d, 1424)->isEnabled());
    }
}

// A stopped pair's status is longer than its column at the wizard's own size: the cell shows it
// shortened and its tooltip whole.
TEST_F(SyncWizardDialog, AStatusTooLongForItsColumnIsWholeInItsTooltip)
{
    auto d = Make({L("orders")}, {L("orders")});
    CRecordListCtrl* list = d->GetPairList();
    const QString status = L("Stopped: 42006 of 138667 commands stand");
    list->SetItemText(0, 3, status);
    QCoreApplication::processEvents();
    const QRect cell = list->visualRect(list->model()->index(0, 3));
    ASSERT_LT(cell.width(), list->fontMetrics().horizontalAdvance(status) + 12)
        << "the text fits its column: nothing to show";
    EXPECT_EQ(list->GetToolTipText(cell.center()), status);
    // A text that fits keeps the record's tooltip.
    EXPECT_EQ(list->GetToolTipText(list->visualRect(list->model()->index(0, 1)).center()),
              L("Record 1 from 1"));
    SaveScreenshot(d.get(), L("stopped-status"));
}

TEST_F(SyncWizardDialog, ClicksSelectAllAndTheStartButtons)
{
    // Rows become A (left only), B and C (both sides) and D (right only), so rows 1 and 2 are the
    // ones that can stay checked.
    auto d = Make({L("A"), L("B"), L("C")}, {L("B"), L("C"), L("D")});
    auto* start = Control<QPushButton>(*d, 1399);
    auto* runScheduling = Control<QPushButton>(*d, 1394);
    // A one-sided row cannot stay checked; a pair can.
    d->OnPairListClick(0, 0);
    d->OnPairListClick(1, 0);
    EXPECT_EQ(Rows(*d), "-A|;+B|B;-C|C;-|D;");
    EXPECT_FALSE(start->isEnabled()) << "no direction yet";
    Control<QPushButton>(*d, 1414)->click();
    EXPECT_TRUE(start->isEnabled());
    // Run Scheduling needs all that Start needs and also the scheduling group box switched on.
    EXPECT_FALSE(runScheduling->isEnabled());
    auto* scheduling = qobject_cast<CCheckGroupBox*>(d->GetControl(1388));
    scheduling->SetCheck(1);
    EXPECT_TRUE(runScheduling->isEnabled());
    scheduling->SetCheck(0);
    EXPECT_FALSE(runScheduling->isEnabled());
    // The second click unchecks the row. The direction stays chosen, so checking pairs again below
    // is enough to bring Start back.
    d->OnPairListClick(1, 0);
    EXPECT_FALSE(start->isEnabled());
    auto* all = Control<QCheckBox>(*d, 1374);
    all->click();
    EXPECT_EQ(Rows(*d), "-A|;+B|B;+C|C;-|D;");
    EXPECT_TRUE(start->isEnabled());
    all->click();
    EXPECT_EQ(Rows(*d), "-A|;-B|B;-C|C;-|D;");
    // An in-place choice that leaves a side empty unchecks its row.
    all->click();
    d->GetPairList()->SetItemText(2, 2, QString());
    // Called directly with row and column, as the end of an in-place edit would; "+C|C" becomes
    // "-C|".
    d->OnEndEditSubItem(2, 2);
    EXPECT_EQ(Rows(*d), "-A|;+B|B;-C|;-|D;");
    SaveScreenshot(d.get(), L("idle"));
}

TEST_F(SyncWizardDialog, DirectionsFollowTheGroupKinds)
{
    // Virtual tables cannot receive data, so the direction towards them is off. Where a single
    // direction remains it comes already chosen: tables against virtual tables checks the left.
    // With both open, or none, neither is checked.
    const struct
    {
        int left, right;
        bool leftEnabled, rightEnabled, leftChecked, rightChecked;
    } cases[] = {
        {KQ_OBJ_TABLES, KQ_OBJ_TABLES, true, true, false, false},
        {KQ_OBJ_TABLES, KQ_OBJ_VIRTUALTABLES, true, false, true, false},
        {KQ_OBJ_VIRTUALTABLES, KQ_OBJ_VIEWS, false, true, false, true},
        {KQ_OBJ_VIRTUALTABLES, KQ_OBJ_VIRTUALTABLES, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.left) + "/" + std::to_string(c.right));
        // The kinds are set first because the wizard takes its directions from them.
        groups[0].m_kind = c.left;
        groups[1].m_kind = c.right;
        auto d = Make({L("A")}, {L("A")});
        auto* toLeft = Control<QPushButton>(*d, 1415);
        auto* toRight = Control<QPushButton>(*d, 1414);
        EXPECT_EQ(toLeft->isEnabled(), c.leftEnabled);
        EXPECT_EQ(toRight->isEnabled(), c.rightEnabled);
        EXPECT_EQ(toLeft->isChecked(), c.leftChecked);
        EXPECT_EQ(toRight->isChecked(), c.rightChecked);
    }
    // Two stored procedure groups: no scheduling.
    groups[0].m_kind = KQ_OBJ_PROCEDURES;
    groups[1].m_kind = KQ_OBJ_PROCEDURES;
    auto d = Make({L("P")}, {L("P")});
    EXPECT_TRUE(Control<QWidget>(*d, 1388)->isHidden());
}

// With both sides able to take the data, no direction is chosen until the user chooses one, and
// neither direction button looks chosen before: "Start..." and "Run Scheduling..." wait for
// the choice that the buttons show.
TEST_F(SyncWizardDialog, NoDirectionLooksChosenBeforeOneIs)
{
    auto d = Make({L("A")}, {L("A")});
    // The pair is checked and scheduling switched on, so the direction is the one condition still
    // missing.
    d->OnPairListClick(0, 0);
    qobject_cast<CCheckGroupBox*>(d->GetControl(1388))->SetCheck(1);
    auto* toRight = Control<QPushButton>(*d, 1414);
    auto* toLeft = Control<QPushButton>(*d, 1415);
    auto* runScheduling = Control<QPushButton>(*d, 1394);
    for (QPushButton* b : {toRight, toLeft}) {
        EXPECT_FALSE(b->isChecked()) << b->text().toStdString();
        // A default button is drawn as the one Enter presses: it looks chosen.
        EXPECT_FALSE(b->isDefault()) << b->text().toStdString();
        // In a dialog Qt makes push buttons auto-default unless told otherwise, and such a button
        // becomes the default when it gets the focus, so this flag must be off too.
        EXPECT_FALSE(b->autoDefault()) << b->text().toStdString();
    }
    EXPECT_FALSE(runScheduling->isEnabled());
    SaveScreenshot(d.get(), L("no-direction"));
    toRight->click();
    EXPECT_TRUE(toRight->isChecked());
    EXPECT_TRUE(runScheduling->isEnabled());
    SaveScreenshot(d.get(), L("direction-chosen"));
}

TEST_F(SyncWizardDialog, BackupFileNameGetsItsEnding)
{
    auto d = Make({L("A")}, {L("A")});
    auto* save = Control<QCheckBox>(*d, 1410);
    auto* edit = Control<QLineEdit>(*d, 1386);
    auto* browse = Control<QPushButton>(*d, 1387);
    // setChecked emits no clicked signal, so the test emits it by hand, after the box has its new
    // state.
    save->setChecked(false);
    save->clicked(false);
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_FALSE(browse->isEnabled());
    save->setChecked(true);
    save->clicked(true);
    ASSERT_TRUE(edit->isEnabled());
    // The cases share one edit field and run in order. "run" becomes "run.bsq", "run.BSQ" stays
    // because case is ignored, and "run.bsq.txt" gets another ending because only the last one
    // counts. An empty answer means a cancelled dialog and must keep the text of the case before.
    const struct
    {
        const char* answer;
        const char* edit;
    } cases[] = {{"/data/run", "/data/run.bsq"},
                 {"/data/run.BSQ", "/data/run.BSQ"},
                 {"/data/run.bsq.txt", "/data/run.bsq.txt.bsq"},
                 {"", "/data/run.bsq.txt.bsq"}};
    for (const auto& c : cases) {
        desktop.saveFileAnswer = L(c.answer);
        browse->click();
        EXPECT_EQ(edit->text(), L(c.edit));
    }
    EXPECT_TRUE(desktop.saveFileAsked.last().endsWith(L("|Backup Data Files (*.bsq)")));
}

TEST_F(SyncWizardDialog, StrategySavedLoadsBackIntoAnotherWizard)
{
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(L("strategy.txt"));
    auto d = Make({L("A"), L("B"), L("Müller")}, {L("A"), L("Müller")});
    Control<QCheckBox>(*d, 1408)->setChecked(true);
    Control<QCheckBox>(*d, 1406)->setChecked(false);
    Control<QRadioButton>(*d, 1413)->setChecked(true);
    Control<QPushButton>(*d, 1415)->click();
    d->OnPairListClick(2, 0);
    const std::string saved = State(*d);
    // In State's order: 1406 off; 1407, 1408 and 1409 on; 1411 and 1412 off; 1413 and to the left
    // on; to the right off.
    EXPECT_EQ(saved, "011100110 -A|A;-B|;+Müller|Müller;");
    // The answer lacks ".txt" but the file is read back with it: without the added ending ReadFile
    // returns nothing and the byte check fails.
    desktop.saveFileAnswer = dir.filePath(L("strategy"));
    ASSERT_TRUE(d->OnSaveStrategy());
    const QByteArray bytes = ReadFile(path);
    // The plus is the check mark, each name has its own brackets, ü takes two UTF-8 bytes, and the
    // line ends in two carriage returns and a line feed.
    EXPECT_TRUE(bytes.contains("   <+<M\xc3\xbcller> <M\xc3\xbcller>>\r\r\n"));

    auto other = Make({L("A"), L("B"), L("Müller")}, {L("A"), L("Müller")});
    desktop.openFileAnswer = path;
    other->OnLoadStrategy();
    EXPECT_EQ(State(*other), saved);
    EXPECT_TRUE(Control<QPushButton>(*other, 1399)->isEnabled());
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('\n').toStdString();
}

// A strategy saved with A, B and C checked, loaded where A is gone: every pair of the file
// reaches the list, C (past the groups' last row) checked as it was, A marked missing.
TEST_F(SyncWizardDialog, EveryPairOfAStrategyReachesTheList)
{
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(L("pairs.txt"));
    auto d = Make({L("A"), L("B"), L("C")}, {L("A"), L("B"), L("C")});
    for (int row = 0; row < 3; ++row)
        d->OnPairListClick(row, 0);
    ASSERT_EQ(Rows(*d), "+A|A;+B|B;+C|C;");
    Control<QPushButton>(*d, 1414)->click();
    ASSERT_TRUE(d->SaveStrategyTo(path));

    auto other = Make({L("B"), L("C")}, {L("B"), L("C")});
    ASSERT_EQ(Rows(*other), "-B|B;-C|C;");
    ASSERT_TRUE(other->LoadStrategyFrom(path));
    // Pairs come in file order, so A takes row 0 and the list grows to three rows. A was saved
    // checked, but neither group has it, so both names are marked and the check is dropped.
    EXPECT_EQ(Rows(*other), "-A (not exist)|A (not exist);+B|B;+C|C;");
    EXPECT_TRUE(Control<QPushButton>(*other, 1399)->isEnabled());
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('\n').toStdString();
}

// A strategy's direction is taken only where the wizard offers it; otherwise the wizard's own
// stays and the user is told.
TEST_F(SyncWizardDialog, AStrategysDirectionIsTakenOnlyWhereOffered)
{
    ASSERT_TRUE(dir.isValid());
    // For ToLeftIntoVirtualTables the file says left, but virtual tables on the left cannot
    // receive, so the wizard keeps its own choice, the right, and shows one message.
    // ToLeftWhereOnlyLeft matches the wizard's own choice, so nothing is said.
    const struct
    {
        const char* name;
        int fileButton; // the direction saved: 1415 to the left, 1414 to the right
        int left, right; // the group kinds loaded into
        bool leftChecked, rightChecked, told;
    } cases[] = {
        {"ToLeftOffered", 1415, KQ_OBJ_TABLES, KQ_OBJ_TABLES, true, false, false},
        {"ToRightOffered", 1414, KQ_OBJ_TABLES, KQ_OBJ_TABLES, false, true, false},
        {"ToLeftIntoVirtualTables", 1415, KQ_OBJ_VIRTUALTABLES, KQ_OBJ_VIEWS, false, true, true},
        {"ToRightIntoVirtualTables", 1414, KQ_OBJ_TABLES, KQ_OBJ_VIRTUALTABLES, true, false, true},
        {"ToLeftWhereOnlyLeft", 1415, KQ_OBJ_TABLES, KQ_OBJ_VIRTUALTABLES, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.texts.clear();
        const QString path = dir.filePath(QString::fromLatin1(c.name) + L(".txt"));
        // Two table groups let either direction be clicked and saved; the reset is needed because
        // the case before left its own kinds here.
        groups[0].m_kind = KQ_OBJ_TABLES;
        groups[1].m_kind = KQ_OBJ_TABLES;
        auto d = Make({L("A")}, {L("A")});
        d->OnPairListClick(0, 0);
        Control<QPushButton>(*d, c.fileButton)->click();
        ASSERT_TRUE(d->SaveStrategyTo(path));

        groups[0].m_kind = c.left;
        groups[1].m_kind = c.right;
        auto other = Make({L("A")}, {L("A")});
        ASSERT_TRUE(other->LoadStrategyFrom(path));
        auto* toLeft = Control<QPushButton>(*other, 1415);
        auto* toRight = Control<QPushButton>(*other, 1414);
        EXPECT_EQ(toLeft->isChecked(), c.leftChecked);
        EXPECT_EQ(toRight->isChecked(), c.rightChecked);
        // No disabled button is checked, and Start follows a direction the wizard offers.
        EXPECT_FALSE(toLeft->isChecked() && !toLeft->isEnabled());
        EXPECT_FALSE(toRight->isChecked() && !toRight->isEnabled());
        EXPECT_TRUE(Control<QPushButton>(*other, 1399)->isEnabled());
        ASSERT_EQ(boxes.texts.size(), c.told ? 1 : 0) << boxes.texts.join('\n').toStdString();
        if (c.told) {
            EXPECT_TRUE(boxes.texts[0].contains(L("the direction stays as the wizard set it")))
                << boxes.texts[0].toStdString();
        }
    }
}

TEST_F(SyncWizardDialog, FailedSaveAndLoadSayWhyAndChangeNothing)
{
    ASSERT_TRUE(dir.isValid());
    const QString older = dir.filePath(L("older.txt"));
    ASSERT_TRUE(WriteFile(older, "older strategy\r\r\n"));
    // As a regular file it cannot be the parent folder in "plain/s.txt".
    ASSERT_TRUE(WriteFile(dir.filePath(L("plain")), "x"));
    // Row 1 stays unchecked and still stops the save: unchecked pairs go into the file too.
    auto d = Make({L("A"), L("a<b")}, {L("A"), L("a<b")});
    d->OnPairListClick(0, 0);
    const std::string before = State(*d);

    // The first case fails on the name in row 1. The loop then blanks that name, so the later
    // cases get past the name check and fail on their paths; in another order they would report
    // the name instead.
    const struct
    {
        const char* name;
        QString path;
        const char* text;
    } saves[] = {
        {"AngleBracketName", older,
         "The name 'a<b' contains '<' or '>' and cannot be saved in a strategy file."},
        {"FolderMissing", dir.filePath(L("missing/s.txt")), "Error of saving into file "},
        {"UnderARegularFile", dir.filePath(L("plain/s.txt")), "Error of saving into file "},
        {"AFolder", dir.path(), "Error of saving into file "},
    };
    for (const auto& c : saves) {
        SCOPED_TRACE(c.name);
        boxes.texts.clear();
        boxes.captions.clear();
        EXPECT_FALSE(d->SaveStrategyTo(c.path));
        ASSERT_EQ(boxes.texts.size(), 1);
        EXPECT_TRUE(boxes.texts[0].startsWith(L(c.text))) << boxes.texts[0].toStdString();
        EXPECT_EQ(boxes.captions[0], L("Synchronization Wizard"));
        EXPECT_EQ(ReadFile(older), QByteArray("older strategy\r\r\n"));
        // The other failures come from the file system.
        d->GetPairList()->SetItemText(1, 1, QString());
        d->GetPairList()->SetItemText(1, 2, QString());
    }

    const QString loads[] = {dir.filePath(L("none.txt")), dir.path()};
    // Puts back the names blanked above, since the state in "before" contains them.
    d->GetPairList()->SetItemText(1, 1, L("a<b"));
    d->GetPairList()->SetItemText(1, 2, L("a<b"));
    for (const QString& path : loads) {
        SCOPED_TRACE(path.toStdString());
        boxes.texts.clear();
        EXPECT_FALSE(d->LoadStrategyFrom(path));
        ASSERT_EQ(boxes.texts.size(), 1);
        EXPECT_TRUE(boxes.texts[0].startsWith(L("Cannot open file ") + path))
            << boxes.texts[0].toStdString();
        // A load that cannot open its file must touch neither settings nor rows.
        EXPECT_EQ(State(*d), before);
    }
}

} // namespace
