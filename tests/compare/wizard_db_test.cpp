// The batch comparison wizard offscreen: its pair list, the report mode and aspect boxes over
// the settings, Start in XML mode (a recording report job) and in screen mode, where the package
// differences dialog compares real tables of the test databases, shows each pair's tree rows and
// opens an aspect of a pair in a dialog of its own.

#include "schemafixture.h"

#include "../app/navtree.h"
#include "compare/diffkind.h"
#include "compare/reports/diffreport.h"
#include "compare/jobs/diffrules.h"
#include "compare/reports/htmlreport.h"
#include "compare/schema/packagecompare.h"
#include "compare/ui/comparedialogs.h"
#include "compare/ui/comparetofile.h"
#include "compare/ui/comparisonwizarddlg.h"
#include "compare/ui/diffdlg.h"
#include "compare/ui/sendmaildlg.h"
#include "controls/colorstatusbar.h"
#include "controls/gridcelleditors.h"
#include "controls/recordlistctrl.h"
#include "controls/treelistctrl.h"
#include "controls/treelistmodel.h"
#include "core/appcontext.h"
#include "core/documents/workspace.h"
#include "core/options/comparisonoptions.h"
#include "core/settings/settings.h"
#include "dbaccess/schema/objectkinds.h"
#include "dialogdriver.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/wintypes.h"
#include "smtp/mailtext.h"
#include "support/localsmtpserver.h"

#include "support/recordingdesktop.h"
#include "support/screenshot.h"
#include "support/scriptedboxes.h"
#include "support/whenshown.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace kqtest;

namespace {

const QString kSection = QString::fromLatin1(KQ_SETTINGS_COMPARE_SECTION);
// The five aspect bits of the profile, 20 to 24: structure, primary key, index, foreign key and
// data.
const int kAllAspects = (1 << 20) | (1 << 21) | (1 << 22) | (1 << 23) | (1 << 24);

// Replaces the aspect bits and keeps the other bits of the stored profile. A wizard made earlier
// is not told, so call this before constructing one.
void SetAspects(int bits)
{
    int profile = KQGetSettingInt(kSection, QString::fromLatin1(KQ_SETTING_PROFILE), 0, 0);
    profile = (profile & ~kAllAspects) | bits;
    KQSetSettingInt(kSection, QString::fromLatin1(KQ_SETTING_PROFILE), profile);
}

void SetReportMode(int on)
{
    KQSetSettingInt(kSection, QString::fromLatin1(KQ_SETTING_SAVE_REPORT_XML), on);
}

// One string per row, as "check|left|right|status". The status is empty until a run has posted a
// verdict.
std::vector<std::string> PairRows(const CRecordListCtrl* list)
{
    std::vector<std::string> out;
    for (int r = 0; r < list->GetRowCount(); ++r)
        out.push_back(
            QStringLiteral("%1|%2|%3|%4")
                .arg(list->GetCheck(r))
                .arg(list->GetItemText(r, 1), list->GetItemText(r, 2), list->GetItemText(r, 3))
                .toStdString());
    return out;
}

// "text:image" of the shown rows of a tree list.
std::vector<std::string> ShownRows(const CTreeListCtrl* list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list->VisibleRowCount(); ++i) {
        // A list index counts the rows on show, while the model also holds the children of closed
        // pairs, so the index has to be translated first. value(0) gives an empty text for a row
        // without cells.
        const KQTreeListRow* r = list->GetModel()->Data().GetRow(list->RowOfListIndex(i));
        out.push_back(QStringLiteral("%1:%2").arg(r->cells.value(0)).arg(r->image).toStdString());
    }
    return out;
}

// Runs the wizard on two connections, left and right, to one DBMS. The fixture owns the trees and
// table groups that a wizard's input points to, so they outlive the wizards made in the test
// bodies.
class WizardDb : public SchemaDbTest<TestDbms>
{
protected:
    // The settings are shared by the cases, so each starts from the same state: all aspects on,
    // report on screen and no stored report name. The cases that need something else set it before
    // they make their wizard.
    void SetUp() override
    {
        SchemaDbTest<TestDbms>::SetUp();
        KQInstallCompareDialogs();
        SetAspects(kAllAspects);
        SetReportMode(0);
        KQSetSettingString(kSection, QStringLiteral("Comparison Report File"), QString());
    }
    // Some cases install a factory that refers to their local variables. The real one has to be
    // back before anything else could call it after those are gone.
    void TearDown() override
    {
        KQSetCompareToFileJobFactory(&KQMakeCompareToFileJob);
        SchemaDbTest<TestDbms>::TearDown();
    }
    // Both sides' "Tables" groups with the named tables (fields id and v), selected; the input
    // the entry would give the wizard.
    KQComparisonWizardInput Input(const QStringList& leftNames, const QStringList& rightNames,
                                  int groupKind = KQ_OBJ_TABLES)
    {
        // Fills trees and groups of the fixture and returns pointers into them. A second call
        // overwrites groups, which an earlier input still points to.
        const QStringList* names[2] = {&leftNames, &rightNames};
        for (int side = 0; side < 2; ++side) {
            KQTreeItem* group =
                groupKind == KQ_OBJ_PROCEDURES
                    ? trees[side].Group(QStringLiteral("Stored Procedures"), KQ_IMG_PROCEDURES)
                    : trees[side].Group(QStringLiteral("Tables"));
            for (const QString& n : *names[side])
                trees[side].Object(
                    group, n, groupKind == KQ_OBJ_PROCEDURES ? KQ_IMG_PROCEDURE : KQ_IMG_TABLE,
                    groupKind == KQ_OBJ_PROCEDURES ? QStringList() : QStringList{"id", "v"});
            trees[side].model.SelectItem(group);
            // Reset as a whole so that nothing from a previous Input() call stays in the group.
            groups[side] = KQTableInfo();
            groups[side].m_connection = side ? &right : &left;
            groups[side].m_kind = groupKind;
        }
        KQComparisonWizardInput input;
        input.leftNames = leftNames;
        input.rightNames = rightNames;
        input.left = &groups[0];
        input.right = &groups[1];
        input.leftTree = &trees[0].model;
        input.rightTree = &trees[1].model;
        return input;
    }

    NavTree trees[2] = {NavTree(QStringLiteral("Left")), NavTree(QStringLiteral("Right"))};
    KQTableInfo groups[2];
    ScopedTestPictures pictures;
};

// Runs f on the differences dialog opened over another one.
void WhenNestedShown(CDiffDlg* over, std::function<void(CDiffDlg*)> f)
{
    // Call this before the action that opens the second dialog, because that action does not
    // return while the dialog is up. The outer dialog is a CDiffDlg too, so it has to be excluded
    // by its address. Both callers end f with reject(), which lets the outer action go on.
    detail::PollFor(
        [over]() -> QWidget* {
            auto* d = qobject_cast<CDiffDlg*>(QApplication::activeModalWidget());
            return d && d != over && d->isVisible() ? d : nullptr;
        },
        [f](QWidget* w) { f(static_cast<CDiffDlg*>(w)); });
}

// Gives null when the control is not a check box; the callers use the result unchecked, so pass
// the id of a box.
QCheckBox* Box(CComparisonWizardDlg& w, int id)
{
    return qobject_cast<QCheckBox*>(w.GetControl(id));
}

TEST_P(WizardDb, PairListAndItsClicks)
{
    if (!Is("SQLite"))
        GTEST_SKIP() << "no database is read";
    // The names come unsorted and in different orders. The list matches equal names, gives a name
    // found on one side a row with the other cell empty, and sorts by name: A, B, C, D.
    CComparisonWizardDlg wizard(Input({"B", "A", "C"}, {"C", "D", "A"}));
    CRecordListCtrl* list = wizard.GetPairList();
    EXPECT_EQ(PairRows(list), (std::vector<std::string>{"0|A|A|", "0|B||", "0|C|C|", "0||D|"}));
    EXPECT_EQ(list->GetColumnName(1), "Left Table name");
    EXPECT_EQ(list->GetColumnName(3), "Status");
    QWidget* start = wizard.GetControl(1200);
    // Start needs at least one checked row, and the pairs begin unchecked.
    EXPECT_FALSE(start->isEnabled());

    // Column 0 toggles; a click below the rows changes nothing.
    wizard.OnPairListClick(1, 0);
    EXPECT_EQ(list->GetCheck(1), 1);
    EXPECT_TRUE(start->isEnabled());
    wizard.OnPairListClick(-1, 0);
    EXPECT_EQ(PairRows(list), (std::vector<std::string>{"0|A|A|", "1|B||", "0|C|C|", "0||D|"}));
    wizard.OnPairListClick(1, 0);
    EXPECT_EQ(list->GetCheck(1), 0);
    EXPECT_FALSE(start->isEnabled());

    // Column 2 offers the right names; the choice goes into the cell.
    wizard.OnPairListClick(1, 2);
    // The combo box is created inside the list by the click, so it can be looked up just after it.
    auto* combo = list->findChild<CGridCellCombo*>();
    ASSERT_NE(combo, nullptr);
    QStringList offered;
    for (int i = 0; i < combo->count(); ++i)
        offered << combo->itemText(i);
    // The names are offered in the order of the input, not in the sorted order of the rows.
    EXPECT_EQ(offered, (QStringList{"C", "D", "A"}));
    // Sent by hand in place of a user's choice: row 1, column 2 and the chosen name.
    emit combo->choiceEnded(1, 2, QStringLiteral("D"), false, true);
    EXPECT_EQ(list->GetItemText(1, 2), "D");

    // A row left without names is unchecked; Select All skips it and the "(not exist)" rows.
    list->SetCheck(3, true);
    // Row 3 had a right name alone, so emptying that cell leaves nothing to compare. Changing the
    // text does not touch the check; the end of the edit does.
    list->SetItemText(3, 2, QString());
    wizard.OnEndEditSubItem(3, 2);
    EXPECT_EQ(list->GetCheck(3), 0);
    list->SetItemText(2, 1, QStringLiteral("C (not exist)"));
    Box(wizard, 1193)->click();
    // Row 1 is taken although its names differ, B against D: a chosen partner makes a pair as good
    // as an equal name.
    EXPECT_EQ(PairRows(list),
              (std::vector<std::string>{"1|A|A|", "1|B|D|", "0|C (not exist)|C|", "0|||"}));
    EXPECT_TRUE(start->isEnabled());
    wizard.show();
    // Lets the event loop run for a moment so that the window is laid out and painted before its
    // picture is taken.
    QTest::qWait(20);
    SaveScreenshot(&wizard, QStringLiteral("filled"));
    Box(wizard, 1193)->click();
    EXPECT_FALSE(start->isEnabled());

    // Neither side has names: the list is disabled and nothing can start.
    CComparisonWizardDlg empty(Input({}, {}));
    EXPECT_FALSE(empty.GetPairList()->isEnabled());
    EXPECT_EQ(empty.GetPairList()->GetRowCount(), 0);
    // Select All finds no row to check here, so Start has to stay disabled after the click as
    // well.
    Box(empty, 1193)->click();
    EXPECT_FALSE(empty.GetControl(1200)->isEnabled());
    EXPECT_FALSE(empty.GetControl(1206)->isEnabled());
}

TEST_P(WizardDb, ReportModeAndAspectsFollowTheSettings)
{
    if (!Is("SQLite"))
        GTEST_SKIP() << "no database is read";
    // The wizard reads the mode and the aspects when it is made, so both are stored first.
    SetReportMode(1);
    SetAspects((1 << 20) | (1 << 24));
    CComparisonWizardDlg wizard(Input({"A"}, {"A"}));
    EXPECT_TRUE(Box(wizard, 1187)->isChecked());
    EXPECT_FALSE(Box(wizard, 1189)->isChecked());
    EXPECT_TRUE(wizard.GetControl(1190)->isEnabled());
    // In the order of the profile bits 20 to 24. Bits 20 and 24 are stored, so the first and the
    // last box are checked.
    const int ids[5] = {1181, 1185, 1184, 1194, 1186};
    const bool expected[5] = {true, false, false, false, true};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Box(wizard, ids[i])->isChecked(), expected[i]) << ids[i];

    // The two report boxes are alternatives; the setting and the current record follow.
    Box(wizard, 1189)->click();
    EXPECT_FALSE(Box(wizard, 1187)->isChecked());
    EXPECT_FALSE(wizard.GetControl(1190)->isEnabled());
    // The stored setting and the current options record are separate copies, and a click has to
    // update both; either alone could be stale.
    EXPECT_EQ(KQGetSettingInt(kSection, QString::fromLatin1(KQ_SETTING_SAVE_REPORT_XML), -1, 0), 0);
    EXPECT_EQ(KQCurrentComparisonOptions().nSaveReportToXml, 0);
    Box(wizard, 1187)->click();
    EXPECT_TRUE(Box(wizard, 1187)->isChecked());
    EXPECT_FALSE(Box(wizard, 1189)->isChecked());
    EXPECT_EQ(KQCurrentComparisonOptions().nSaveReportToXml, 1);

    // Each aspect box sets its own bit, and the current record follows.
    const struct
    {
        int id;
        int bit;
        int KQComparisonOptions::*flag;
    } aspects[] = {{1181, 20, &KQComparisonOptions::nPkgStructure},
                   {1185, 21, &KQComparisonOptions::nPkgPrimaryKey},
                   {1184, 22, &KQComparisonOptions::nPkgIndex},
                   {1194, 23, &KQComparisonOptions::nPkgForeignKey},
                   {1186, 24, &KQComparisonOptions::nPkgData}};
    for (const auto& a : aspects) {
        SCOPED_TRACE(a.id);
        // The expected state is the opposite of the one found. With bits 20 and 24 on at the
        // start, the loop sees two boxes switched off and three switched on.
        const bool was = Box(wizard, a.id)->isChecked();
        Box(wizard, a.id)->click();
        const int profile =
            KQGetSettingInt(kSection, QString::fromLatin1(KQ_SETTING_PROFILE), 0, 0);
        EXPECT_EQ(((profile >> a.bit) & 1) != 0, !was);
        EXPECT_EQ(KQCurrentComparisonOptions().*a.flag != 0, !was);
    }

    // An empty file name: the message, the focus on the edit, nothing runs.
    {
        ScriptedBoxes boxes;
        int made = 0;
        // Counts the calls and makes no job, so made tells whether OnStart() got as far as asking
        // for one.
        KQSetCompareToFileJobFactory([&made](KQCompareToFileInfo&) {
            ++made;
            return std::unique_ptr<KQCompareJob>();
        });
        wizard.show();
        QTest::qWait(20);
        // With a pair checked, the empty file name is the one thing that keeps the run from
        // starting. The wizard is shown before this because a hidden window cannot take the focus
        // tested below.
        wizard.GetPairList()->SetCheck(0, true);
        qobject_cast<QLineEdit*>(wizard.GetControl(1190))->clear();
        EXPECT_EQ(wizard.OnStart(), 0);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text, "XML File name is not determined");
        EXPECT_EQ(boxes.boxes[0].caption, "VYM");
        EXPECT_EQ(made, 0);
        EXPECT_EQ(QApplication::focusWidget(), wizard.GetControl(1190));
    }
}

TEST_P(WizardDb, StartInXmlModeHandsTheCheckedPairs)
{
    if (!Is("SQLite"))
        GTEST_SKIP() << "the report job is a recording one";
    // Just kq45_x1 exists in the databases; the other two are names in the trees, which is enough
    // as no real comparison runs.
    Make(0, {"CREATE TABLE {t} (id INTEGER, v INTEGER)"}, "kq45_x1");
    Make(1, {"CREATE TABLE {t} (id INTEGER, v INTEGER)"}, "kq45_x1");
    SetReportMode(1);
    CComparisonWizardDlg wizard(Input({"kq45_x1", "kq45_x2"}, {"kq45_x1", "kq45_x3"}));
    CRecordListCtrl* list = wizard.GetPairList();
    // Rows: x1|x1, x2|-, -|x3.
    list->SetCheck(0, true);
    list->SetCheck(2, true);
    // The extension is added when it is missing and recognised in capitals, in which case it stays
    // as typed.
    const struct
    {
        const char* typed;
        const char* file;
    } names[] = {{"rep", "rep.xml"}, {"rep.XML", "rep.XML"}};
    for (const auto& n : names) {
        SCOPED_TRACE(n.typed);
        std::vector<KQCompareToFileInfo> made;
        std::vector<const KQTableInfo*> resolved;
        // Stands in for the report job. It copies the info, since the wizard's own is gone after
        // OnStart(), asks the resolver while the run is being set up, and posts a verdict straight
        // away. Returning no job still counts as a start, so OnStart() gives 1.
        KQSetCompareToFileJobFactory([&](KQCompareToFileInfo& info) {
            made.push_back(info);
            resolved.push_back(info.resolver ? info.resolver->Find(0, "kq45_x1") : nullptr);
            // Verdicts as a run would post them.
            info.pairStatus->UncheckRow(2);
            info.pairStatus->SetStatus(2, QStringLiteral("Missing"));
            return std::unique_ptr<KQCompareJob>();
        });
        qobject_cast<QLineEdit*>(wizard.GetControl(1190))->setText(QString::fromLatin1(n.typed));
        // The verdict posted in the previous round unchecked row 2, so both checks are set again
        // for each name.
        list->SetCheck(0, true);
        list->SetCheck(2, true);
        EXPECT_EQ(wizard.OnStart(), 1);
        ASSERT_EQ(made.size(), 1u);
        const KQCompareToFileInfo& info = made[0];
        EXPECT_EQ(info.type, 16);
        // A name without a folder goes where KQResolveComparisonReportPath puts it.
        EXPECT_EQ(info.fileName, KQResolveComparisonReportPath(QString::fromLatin1(n.file)));
        EXPECT_TRUE(QDir::isAbsolutePath(info.fileName)) << info.fileName.toStdString();
        // Keeps the name as typed, without the added extension or folder.
        EXPECT_EQ(info.secondFileName, n.typed);
        EXPECT_EQ(info.uncheckPairRow, 1);
        EXPECT_EQ(info.rememberSecondName, 0);
        // The pairs are numbered without gaps, but each carries its row in the list: row 1 is
        // unchecked, so pairs[1] belongs to row 2. Verdicts are posted by row, so mixing up the
        // two numbers would put them beside the wrong pair.
        ASSERT_EQ(info.pairs.size(), 2u);
        EXPECT_EQ(info.pairs[0].left, "kq45_x1");
        EXPECT_EQ(info.pairs[0].row, 0);
        EXPECT_EQ(info.pairs[1].left, "");
        EXPECT_EQ(info.pairs[1].right, "kq45_x3");
        EXPECT_EQ(info.pairs[1].row, 2);
        ASSERT_NE(resolved[0], nullptr);
        EXPECT_EQ(resolved[0]->GetFieldCount(), 2);
        // The sink's status landed in the pair's own row.
        EXPECT_EQ(PairRows(list)[2], "0||kq45_x3|Missing");
        EXPECT_EQ(list->GetItemText(0, 3), "");
    }
}

// A report name typed without a folder goes into the open workspace's folder (without one, into
// the user's report folder), never into the folder the program was started from, and the
// message after the run names the whole path.
TEST_P(WizardDb, ReportNameWithoutAFolderGoesIntoTheWorkspace)
{
    if (!Is("SQLite"))
        GTEST_SKIP() << "one DBMS writes the reports";
    // The tables differ in v, 1 against 2, so the report has a difference to write.
    Make(0, {"CREATE TABLE {t} (id INTEGER, v INTEGER)", "INSERT INTO {t} VALUES (1, 1)"},
         "kq80_r");
    Make(1, {"CREATE TABLE {t} (id INTEGER, v INTEGER)", "INSERT INTO {t} VALUES (1, 2)"},
         "kq80_r");
    SetReportMode(1);
    KQSetCompareToFileJobFactory(&KQMakeCompareToFileJob);
    QTemporaryDir folder(ProcessTempDir() + QStringLiteral("/workspace-XXXXXX"));
    KQWorkspace workspace(folder.path(), QStringLiteral("Reports"));
    // The holder is the address of this pointer, so assigning current is enough to open or close
    // the workspace for a case.
    KQWorkspace* current = nullptr;
    KQSetCurrentWorkspaceHolder(&current);
    // The holder is put back however the case ends.
    const std::unique_ptr<void, void (*)(void*)> holder(
        &current, [](void*) { KQSetCurrentWorkspaceHolder(nullptr); });
    const QString userReports =
        QDir(KQGetUserDataDirectory()).filePath(QStringLiteral("XML Report Files"));
    const struct
    {
        const char* name;
        bool workspace;
        QString typed;
        QString written;
    } cases[] = {
        {"InTheWorkspaceFolder", true, QStringLiteral("nightly"),
         QDir(folder.path()).filePath(QStringLiteral("nightly.xml"))},
        {"InTheUsersReportFolder", false, QStringLiteral("nightly2"),
         QDir(userReports).filePath(QStringLiteral("nightly2.xml"))},
        {"AbsolutePathAsTyped", true, QDir(folder.path()).filePath(QStringLiteral("own.xml")),
         QDir(folder.path()).filePath(QStringLiteral("own.xml"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        current = c.workspace ? &workspace : nullptr;
        // New in each round, so the count of boxes below covers a single run.
        ScriptedBoxes boxes;
        CComparisonWizardDlg wizard(Input({"kq80_r"}, {"kq80_r"}));
        wizard.GetPairList()->SetCheck(0, true);
        qobject_cast<QLineEdit*>(wizard.GetControl(1190))->setText(c.typed);
        EXPECT_EQ(wizard.OnStart(), 1);
        EXPECT_TRUE(QFileInfo::exists(c.written)) << c.written.toStdString();
        // Nothing lands in the folder the program was started from.
        if (QDir::isRelativePath(c.typed)) {
            // The place where the relative name would end up if it were resolved against the
            // current directory. The file is removed even so, to keep a failed run from upsetting
            // the next one.
            const QString stray = QDir::current().filePath(c.typed + QStringLiteral(".xml"));
            EXPECT_FALSE(QFileInfo::exists(stray));
            QFile::remove(stray);
        }
        ASSERT_EQ(boxes.boxes.size(), 1u) << boxes.Texts().join('\n').toStdString();
        EXPECT_EQ(boxes.boxes[0].caption, "Comparison Wizard");
        EXPECT_EQ(boxes.boxes[0].text,
                  QStringLiteral("The comparison report was saved to\n") + c.written);
    }
}

TEST_P(WizardDb, ScreenModeShowsThePackage)
{
    // Six pairs, one for each outcome and a second identical one: a and f are alike, b differs in
    // its data, c exists on the left alone and d on the right alone, and e loses its right table
    // further down.
    const QStringList rows = {"CREATE TABLE {t} (id INTEGER NOT NULL PRIMARY KEY, v INTEGER)",
                              "INSERT INTO {t} VALUES (1, 1)"};
    Make(0, rows, "kq45_w_a");
    Make(1, rows, "kq45_w_a");
    Make(0, rows, "kq45_w_b");
    Make(1, {rows[0], "INSERT INTO {t} VALUES (1, 2)"}, "kq45_w_b");
    Make(0, rows, "kq45_w_c");
    Make(1, rows, "kq45_w_d");
    Make(0, rows, "kq45_w_e");
    Make(1, rows, "kq45_w_e");
    Make(0, rows, "kq45_w_f");
    Make(1, rows, "kq45_w_f");
    CComparisonWizardDlg wizard(
        Input({"kq45_w_a", "kq45_w_b", "kq45_w_c", "kq45_w_e", "kq45_w_f"},
              {"kq45_w_a", "kq45_w_b", "kq45_w_d", "kq45_w_e", "kq45_w_f"}));
    // Dropped after the wizard was filled, so the tree still names the table but the comparison
    // cannot find it. This is what leads to "Not compared".
    DropElsewhere(1, "kq45_w_e");
    Box(wizard, 1193)->click();
    wizard.show();
    QTest::qWait(20);

    // Mail on SQLite (the report is the same on every DBMS).
    QTemporaryDir mailFolder;
    std::unique_ptr<LocalSmtpServer> mail;
    QString mailed;
    if (Is("SQLite")) {
        // Listens on a port of its own choosing, which is why the port is read back from the
        // server and stored for the mail dialog.
        mail = std::make_unique<LocalSmtpServer>(mailFolder.path());
        ASSERT_TRUE(mail->Error().isEmpty()) << mail->Error().toStdString();
        KQSetRegString(QStringLiteral("EMail"), QStringLiteral("SMTPServerName"),
                       QStringLiteral("127.0.0.1"));
        KQSetRegDword(QStringLiteral("EMail"), QStringLiteral("SMTPPort"), mail->Port());
        KQSetRegString(QStringLiteral("EMail"), QStringLiteral("LocalEmailAddress"),
                       QStringLiteral("wizard@example.test"));
        KQSetMailConfigured(true);
    }
    ScriptedBoxes boxes;
    std::vector<std::string> shown, expanded;
    // Stays -1 if the nested dialog never comes up, so the check after the run fails instead of
    // passing unnoticed.
    int nestedKind = -1;
    QString nestedNames;
    QTemporaryDir dir;
    RecordingDesktop desktop;
    // Answers the file dialog that OnSaveToFile() would otherwise show.
    desktop.saveFileAnswer = dir.filePath("package.html");
    // Registered before OnStart(), which does not return until the dialog is closed. What the
    // dialog shows is copied into the variables above, as its lists no longer exist when OnStart()
    // is back.
    WhenShown<CDiffDlg>([&](CDiffDlg* d) {
        EXPECT_EQ(d->GetKind(), 7);
        EXPECT_EQ(d->parentWidget(), &wizard);
        CTreeListCtrl* l = d->GetLeftTreeList();
        shown = ShownRows(l);
        EXPECT_EQ(l->GetColumnName(0), left.m_databaseName);
        // Rows count from 0: b, c, d and the pair e that was not compared. The identical a and f
        // are left out.
        EXPECT_EQ(d->GetDifferenceRows(), (std::vector<std::uint32_t>{1, 2, 3, 4}));
        // Right opens the current pair in both lists; the panes name the row.
        d->OnListClick(0, 1, Qt::NoModifier, d->GetCurrentRow());
        EXPECT_EQ(d->GetStatusBar()->GetPaneText(1), "kq45_w_b");
        EXPECT_EQ(d->GetStatusBar()->GetPaneText(3), "kq45_w_b");
        EXPECT_FALSE(d->GetStatusBar()->GetPaneText(0).isEmpty());
        // Up from the pair row below names the row above.
        d->OnListClick(0, 2, Qt::NoModifier, d->GetCurrentRow());
        // Row 2 is kq45_w_c, which has no right table, so the pane for the right name is empty.
        EXPECT_EQ(d->GetStatusBar()->GetPaneText(3), "");
        d->MirrorKeyDown(0, KQNavigationKey::Up);
        EXPECT_EQ(d->GetCurrentRow(), 1);
        EXPECT_EQ(d->GetStatusBar()->GetPaneText(1), "kq45_w_b");
        d->ExpandCurrentPair(true);
        expanded = ShownRows(d->GetRightTreeList());
        // Six pairs and the five aspect rows of b. The other list was clicked, so this also shows
        // that both lists open together.
        EXPECT_EQ(d->GetRightTreeList()->VisibleRowCount(), 11);
        if (Is("SQLite"))
            SaveScreenshot(d, QStringLiteral("package"));
        // Down into the children keeps the pair open; a click on a row of the next pair
        // closes it and moves the target up by the vanished rows.
        d->MirrorKeyDown(0, KQNavigationKey::Down);
        EXPECT_EQ(d->GetCurrentRow(), 2);
        // With b open its children are rows 2 to 6, c is row 7 and d is row 8. Closing b takes
        // five rows away, so d ends up as row 3.
        d->OnListClick(0, 8, Qt::NoModifier, d->GetCurrentRow());
        EXPECT_EQ(d->GetCurrentRow(), 3);
        EXPECT_EQ(l->VisibleRowCount(), 6);
        // Open b again and double-click its TABLE INDEXES row: the index comparison of b.
        d->OnListClick(0, 1, Qt::NoModifier, d->GetCurrentRow());
        d->ExpandCurrentPair(true);
        // Closing and opening in turn checks that the argument sets the state and that the
        // children come back; the pair is open again for the double clicks.
        d->ExpandCurrentPair(false);
        EXPECT_EQ(l->VisibleRowCount(), 6);
        d->ExpandCurrentPair(true);
        // b's indexes are alike: the index comparison says so in its box.
        boxes.boxes.clear();
        // Side 1, row 4: b is row 1 and its children follow as structure 2, primary key 3, indexes
        // 4, foreign key 5 and data 6.
        d->OnListDoubleClick(1, 4);
        ASSERT_FALSE(boxes.boxes.empty());
        EXPECT_TRUE(boxes.boxes[0].text.startsWith("The indexes of selected tables are identical."))
            << boxes.boxes[0].text.toStdString();
        // Its data differ: TABLE DATA opens the data comparison of b.
        WhenNestedShown(d, [&](CDiffDlg* nested) {
            nestedKind = nested->GetKind();
            nestedNames = nested->GetLeftTable()->m_name + "|" + nested->GetRightTable()->m_name;
            nested->reject();
        });
        d->OnListDoubleClick(1, 6);
        // Save to File: the package report with every row, the closed children too.
        d->ExpandCurrentPair(false);
        d->OnSaveToFile();
        // Send Email mails the same report through a local mail server.
        if (mail) {
            KQDiffReportNames names = KQMakeDiffReportNames(d->GetLeftTable(), d->GetRightTable());
            // The expected mail is built from the dialog's models while they still exist, and
            // compared with the received one after the run.
            mailed = KQBuildHtmlListReport(&d->GetLeftTreeList()->GetModel()->Data(),
                                           &d->GetRightTreeList()->GetModel()->Data(), &names, 11);
            QAction* send = d->GetAction(KQ_ID_SEND_EMAIL);
            EXPECT_TRUE(send->isEnabled());
            // The mail dialog is modal as well, so the answer has to be waiting before the action
            // is triggered. It fills in the recipient and presses Send.
            WhenShown<CSendMailDlg>([](CSendMailDlg* m) {
                m->GetRecipientBox()->setEditText(QStringLiteral("reader@example.test"));
                QTest::mouseClick(m->GetSendButton(), Qt::LeftButton);
            });
            send->trigger();
        }
        // Ends the dialog and with it the wait inside OnStart().
        d->reject();
    });
    EXPECT_EQ(wizard.OnStart(), 1);
    // The number is the row's image: 1 for an identical pair, 2 for one that differs or could not
    // be compared, 3 for a table missing on the other side. The row of d is empty on the left but
    // holds its place, so both lists stay aligned.
    const std::vector<std::string> expectedShown = {"kq45_w_a:1", "kq45_w_b:2", "kq45_w_c:3",
                                                    ":0",         "kq45_w_e:2", "kq45_w_f:1"};
    EXPECT_EQ(shown, expectedShown);
    const std::vector<std::string> expectedOpen = {"kq45_w_a:1",
                                                   "kq45_w_b:2",
                                                   "TABLE STRUCTURE:4",
                                                   "TABLE PRIMARY KEY:6",
                                                   "TABLE INDEXES:8",
                                                   "TABLE FOREIGN KEY:10",
                                                   "TABLE DATA:13",
                                                   "",
                                                   "",
                                                   "",
                                                   ""};
    // The four empty entries just bring the length to 11. The rows below b are covered by the
    // first list, so the loop stops after the seven rows up to TABLE DATA.
    ASSERT_EQ(expanded.size(), expectedOpen.size());
    for (std::size_t i = 0; i < 7; ++i)
        EXPECT_EQ(expanded[i], expectedOpen[i]) << i;
    EXPECT_EQ(nestedKind, KQ_DIFF_DATA);
    EXPECT_EQ(nestedNames, "kq45_w_b|kq45_w_b");
    QFile report(dir.filePath("package.html"));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(report.readAll());
    EXPECT_EQ(html.count("TABLE DATA"), 4 * 2) << "four pairs with children, both sides";
    EXPECT_TRUE(html.contains("kq45_w_d"));
    if (mail) {
        // The mail settings live outside the fixture, so they are cleared here for the cases that
        // follow.
        KQSetMailConfigured(false);
        for (const char* value : {"SMTPServerName", "LocalEmailAddress"})
            KQSetRegString(QStringLiteral("EMail"), QLatin1String(value), QString());
        const QList<QByteArray> messages = mail->Messages();
        ASSERT_EQ(messages.size(), 1);
        // The mail body arrives as quoted-printable and has to be decoded before it can equal the
        // HTML.
        EXPECT_EQ(QString::fromUtf8(DecodeQuotedPrintable(SplitMail(messages.at(0)).body)), mailed);
        EXPECT_EQ(mailed.count("TABLE DATA"), 8);
    }

    // Every verdict in the Status column; the pair not compared keeps its check.
    EXPECT_EQ(PairRows(wizard.GetPairList()),
              (std::vector<std::string>{"0|kq45_w_a|kq45_w_a|Identical",
                                        "0|kq45_w_b|kq45_w_b|Different", "0|kq45_w_c||Missing",
                                        "0||kq45_w_d|Missing", "1|kq45_w_e|kq45_w_e|Not compared",
                                        "0|kq45_w_f|kq45_w_f|Identical"}));
    if (Is("SQLite"))
        SaveScreenshot(&wizard, QStringLiteral("verdicts"));

    // An all-identical package asks the group question, No the default, and shows nothing.
    wizard.GetPairList()->SetCheck(0, true);
    wizard.GetPairList()->SetCheck(4, false);
    wizard.GetPairList()->SetCheck(5, true);
    boxes.boxes.clear();
    EXPECT_EQ(wizard.OnStart(), 1);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "The selected Table/View group is identical.\nDo you want to "
                                   "display the results of the comparison on the screen?");
    // The mask picks the default button out of the style; the second button of the question is No.
    EXPECT_EQ(boxes.boxes[0].style & kq::MB_DEFMASK, kq::MB_DEFBUTTON2);
    EXPECT_EQ(wizard.GetPairList()->GetItemText(5, 3), "Identical");
}

TEST_P(WizardDb, ProcedureGroups)
{
    if (Is("SQLite"))
        GTEST_SKIP() << "SQLite has no stored procedures";
    const bool pg = Is("PostgreSQL");
    // PostgreSQL wants the language named and the body in dollar quotes, while the other DBMS
    // takes a plain statement. Make() puts the procedure's name in place of {t}.
    auto proc = [pg](const char* body) {
        return pg ? QStringLiteral("CREATE PROCEDURE {t}() LANGUAGE sql AS $$\n%1\n$$").arg(body)
                  : QStringLiteral("CREATE PROCEDURE {t}() %1").arg(body);
    };
    // The same three outcomes as for tables: equal bodies, different bodies and a procedure that
    // exists on the left alone.
    Make(0, {proc("SELECT 1;")}, "kq45_wp_same");
    Make(1, {proc("SELECT 1;")}, "kq45_wp_same");
    Make(0, {proc("SELECT 1;")}, "kq45_wp_diff");
    Make(1, {proc("SELECT 2;")}, "kq45_wp_diff");
    Make(0, {proc("SELECT 1;")}, "kq45_wp_left");
    CComparisonWizardDlg wizard(Input({"kq45_wp_same", "kq45_wp_diff", "kq45_wp_left"},
                                      {"kq45_wp_same", "kq45_wp_diff"}, KQ_OBJ_PROCEDURES));
    // The aspects do not apply and there is no scheduling for procedures.
    for (int id : {1181, 1185, 1184, 1194, 1186})
        EXPECT_FALSE(wizard.GetControl(id)->isEnabled()) << id;
    EXPECT_TRUE(wizard.GetControl(1205)->isHidden());
    Box(wizard, 1193)->click();
    wizard.show();
    QTest::qWait(20);
    if (pg)
        SaveScreenshot(&wizard, QStringLiteral("procedures"));
    int nestedKind = -1;
    WhenShown<CDiffDlg>([&](CDiffDlg* d) {
        EXPECT_EQ(d->GetKind(), 8);
        // Sorted by name, not in the order of the input: diff, left, same. The images mean the
        // same as in a table package.
        EXPECT_EQ(ShownRows(d->GetLeftTreeList()),
                  (std::vector<std::string>{"kq45_wp_diff:2", "kq45_wp_left:3", "kq45_wp_same:1"}));
        if (pg)
            SaveScreenshot(d, QStringLiteral("procedurepackage"), QStringLiteral("CDiffDlg"));
        WhenNestedShown(d, [&](CDiffDlg* nested) {
            nestedKind = nested->GetKind();
            nested->reject();
        });
        // Row 0 is kq45_wp_diff. A procedure has no aspect rows, so the pair row itself opens the
        // comparison of the two texts.
        d->OnListDoubleClick(0, 0);
        d->reject();
    });
    EXPECT_EQ(wizard.OnStart(), 1);
    EXPECT_EQ(nestedKind, KQ_DIFF_PROCEDURES);
    // Row numbers follow the sorted list here too, and the missing procedure gets its verdict
    // without a right name.
    EXPECT_EQ(PairRows(wizard.GetPairList()),
              (std::vector<std::string>{"0|kq45_wp_diff|kq45_wp_diff|Different",
                                        "0|kq45_wp_left||Missing",
                                        "0|kq45_wp_same|kq45_wp_same|Identical"}));
}

// Runs each case once per configured test database, with the DBMS in the test's name; the cases
// that do not depend on the DBMS skip all but one.
INSTANTIATE_TEST_SUITE_P(Dbms, WizardDb, testing::ValuesIn(TestDatabases()),
                         KQ_PARAM_NAME(TestDbms, name));

} // namespace
