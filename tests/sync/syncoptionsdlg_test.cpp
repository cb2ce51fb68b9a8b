// The synchronization options dialog offscreen on realistic selections: which directions each
// pair of side kinds allows, the error modes, "Save as Default" and the next dialog, the script
// file name and its extension, a cancelled file dialog, and the temporary command file of a run
// with and without an open workspace.

#include "core/appcontext.h"
#include "core/documents/workspace.h"
#include "core/settings/settings.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "support/recordingboxes.h"
#include "support/recordingdesktop.h"
#include "support/screenshot.h"
#include "sync/syncoptions.h"
#include "sync/ui/syncoptionsdlg.h"
#include "tests/dbaccess/dbtestutil.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

using namespace kqtest;

namespace {

QString L(const char* s)
{
    return QString::fromUtf8(s);
}

// A click on the box or circle of a check box or radio button (a wide button takes clicks on
// its indicator and text only), or in the middle of anything else.
void Click(QWidget* w)
{
    if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w))
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(8, w->height() / 2));
    else
        QTest::mouseClick(w, Qt::LeftButton);
}

class SyncOptionsDialog : public testing::Test
{
protected:
    void SetUp() override
    {
        // Neither connection is opened; the dialog is given only names and kinds to work with.
        left.m_dataSourceName = L("KQ_SQLite_Left");
        right.m_dataSourceName = L("KQ_PostgreSQL_Right");
        lt.m_connection = &left;
        lt.m_name = L("customers");
        lt.m_kind = KQ_OBJ_TABLE;
        rt.m_connection = &right;
        rt.m_name = L("customers_archive_with_a_rather_long_name");
        rt.m_kind = KQ_OBJ_TABLE;
        workspace = std::make_unique<KQWorkspace>(place.Folder(), L("Sync"));
        // The holder takes the address of a pointer, not the workspace itself. A member is used
        // because that address must stay valid until TearDown.
        current = workspace.get();
        KQSetCurrentWorkspaceHolder(&current);
    }
    // Clears the global holder before the fixture's members are destroyed, else it would point at
    // a workspace that is gone.
    void TearDown() override { KQSetCurrentWorkspaceHolder(nullptr); }

    // A shown dialog over the two descriptors (either may be null).
    std::unique_ptr<CSyncOptionsDlg> Show(KQTableInfo* l, KQTableInfo* r)
    {
        // Tables and record are set before show(), so the dialog has them when it appears. The
        // caller owns the dialog, while the record belongs to the fixture and can be read after
        // the dialog is gone.
        auto d = std::make_unique<CSyncOptionsDlg>();
        d->m_leftTable = l;
        d->m_rightTable = r;
        d->m_options = &options;
        d->show();
        QCoreApplication::processEvents();
        return d;
    }
    template <class T> static T* Child(QWidget* d, int id)
    {
        // Controls carry their numeric id as object name. Both name and type must match, otherwise
        // findChild returns null.
        return d->findChild<T*>(QString::number(id));
    }

    // Declared first and so destroyed last, because the workspace below lies in its folder.
    SettingsPlace place;
    std::unique_ptr<KQWorkspace> workspace;
    KQWorkspace* current = nullptr;
    KQConnection left, right;
    KQTableInfo lt, rt;
    KQSyncOptions options;
    // Stands in for the file dialog: it answers with saveFileAnswer and keeps what was asked in
    // saveFileAsked.
    RecordingDesktop desktop;
};

// In these cases a table, view or field can be a target, while a virtual table or the table group
// cannot. With one possible target it is preselected and OK is enabled at once; with two the user
// has to choose first; with none OK stays disabled. A missing descriptor rules out both sides,
// even if the other one is a table.
TEST_F(SyncOptionsDialog, DirectionsBySideKinds)
{
    struct Case
    {
        const char* name;
        int leftKind;  // 0: no descriptor
        int rightKind;
        bool leftEnabled, rightEnabled, leftChecked, rightChecked, ok;
    };
    const Case cases[] = {
        {"TableAndTable", KQ_OBJ_TABLE, KQ_OBJ_TABLE, true, true, false, false, false},
        {"ViewAndVirtualTable", KQ_OBJ_VIEW, KQ_OBJ_VIRTUALTABLE, true, false, true, false, true},
        {"VirtualTableAndTable", KQ_OBJ_VIRTUALTABLE, KQ_OBJ_TABLE, false, true, false, true, true},
        {"FieldAndGroup", KQ_OBJ_FIELD, KQ_OBJ_TABLES, true, false, true, false, true},
        {"GroupAndVirtualTable", KQ_OBJ_TABLES, KQ_OBJ_VIRTUALTABLE, false, false, false, false,
         false},
        {"MissingDescriptor", 0, KQ_OBJ_TABLE, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The descriptors are shared by all cases, so both kinds are set anew before each dialog
        // opens.
        lt.m_kind = c.leftKind;
        rt.m_kind = c.rightKind;
        auto d = Show(c.leftKind ? &lt : nullptr, &rt);
        EXPECT_EQ(d->LeftTargetRadio()->isEnabled(), c.leftEnabled);
        EXPECT_EQ(d->RightTargetRadio()->isEnabled(), c.rightEnabled);
        EXPECT_EQ(d->LeftTargetRadio()->isChecked(), c.leftChecked);
        EXPECT_EQ(d->RightTargetRadio()->isChecked(), c.rightChecked);
        EXPECT_EQ(d->OkButton()->isEnabled(), c.ok);
        if (c.leftKind == KQ_OBJ_VIEW)
            SaveScreenshot(d.get(), L("left-only"));
        d->reject();
    }
}

TEST_F(SyncOptionsDialog, BothTargetsNeedADirectionThenOkFillsTheRecord)
{
    auto d = Show(&lt, &rt);
    EXPECT_EQ(d->windowTitle(), L("Synchronization"));
    EXPECT_EQ(Child<QLabel>(d.get(), 1345)->text(), L("Please select the required direction."));
    EXPECT_FALSE(d->OkButton()->isEnabled());
    Click(d->LeftTargetRadio());
    EXPECT_TRUE(d->LeftTargetRadio()->isChecked());
    Click(d->RightTargetRadio());
    EXPECT_TRUE(d->RightTargetRadio()->isChecked());
    EXPECT_FALSE(d->LeftTargetRadio()->isChecked());
    EXPECT_TRUE(d->OkButton()->isEnabled());
    // The box for deleting, which is off at the start; this click is why deleteSuperfluous is 1
    // below.
    Click(Child<QCheckBox>(d.get(), 1371));
    SaveScreenshot(d.get(), L("both-targets"));
    Click(d->OkButton());
    EXPECT_EQ(d->result(), 1);
    EXPECT_FALSE(d->isVisible());
    // Direction 2 means the right side is the target; 0 is what the record holds after a cancel.
    EXPECT_EQ(options.direction, 2);
    EXPECT_EQ(options.insertMissing, 1);
    EXPECT_EQ(options.modifyDifferent, 1);
    EXPECT_EQ(options.deleteSuperfluous, 1);
    EXPECT_EQ(options.executeImmediately, 1);
    EXPECT_EQ(options.saveScriptToFile, 0);
    // Nobody touched the error modes, so this is the default, the first-error button.
    EXPECT_EQ(options.errorMode, 2);
    // The report path is filled although writeReport is 0, so a path alone does not mean that a
    // report is wanted.
    EXPECT_EQ(options.reportPath, place.Folder() + L("/VYMSynchroReport.html"));
    // A command file of this run in the workspace folder, for the caller to delete.
    EXPECT_TRUE(options.scriptPath.startsWith(place.Folder() + L("/~VYMSynchroTemp-")))
        << options.scriptPath.toStdString();
    EXPECT_TRUE(options.scriptPath.endsWith(L(".bsq")));
    EXPECT_TRUE(QFile::exists(options.scriptPath));
    EXPECT_EQ(options.writeReport, 0);
    // The dialog leaves the table pointers of the record alone; setting them is not part of OK.
    EXPECT_EQ(options.leftTable, nullptr);
    QFile::remove(options.scriptPath);
}

TEST_F(SyncOptionsDialog, ErrorModesStayExclusive)
{
    auto d = Show(&lt, &rt);
    auto* ignore = Child<QRadioButton>(d.get(), 1353);
    auto* first = Child<QRadioButton>(d.get(), 1354);
    auto* all = Child<QRadioButton>(d.get(), 1355);
    EXPECT_TRUE(first->isChecked());
    // The ignore button is clicked twice in a row, since a second click on a checked radio button
    // must not clear it.
    for (QRadioButton* clicked : {all, ignore, ignore, first}) {
        Click(clicked);
        for (QRadioButton* r : {ignore, first, all})
            EXPECT_EQ(r->isChecked(), r == clicked);
    }
    d->reject();
}

TEST_F(SyncOptionsDialog, SaveAsDefaultAndTheNextDialog)
{
    {
        auto d = Show(&lt, &rt);
        // Three changes from the defaults: all errors instead of the first, immediate execution
        // off and saving to a file on. Each one must turn up in the stored values.
        Click(Child<QRadioButton>(d.get(), 1355));
        Click(Child<QCheckBox>(d.get(), 1360));
        Click(Child<QCheckBox>(d.get(), 1361));
        Click(Child<QPushButton>(d.get(), 1359));
        // Cancelling after the save must not take the stored defaults back.
        d->reject();
    }
    struct Stored
    {
        const char* key;
        int value;
    };
    for (const Stored& s : {Stored{"Ignore Errors", 0}, Stored{"First Error", 0},
                            Stored{"All Errors", 1}, Stored{"Immediately", 0},
                            Stored{"Save to File", 1}})
        EXPECT_EQ(KQGetWsSettingInt(L("Synchronize"), L(s.key), -1, 0), s.value) << s.key;
    // A new dialog, opened after the first was destroyed, can know these choices only from the
    // settings.
    auto d = Show(&lt, &rt);
    EXPECT_TRUE(Child<QRadioButton>(d.get(), 1355)->isChecked());
    EXPECT_FALSE(Child<QRadioButton>(d.get(), 1354)->isChecked());
    EXPECT_FALSE(Child<QCheckBox>(d.get(), 1360)->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(d.get(), 1361)->isChecked());
    // The actions are not stored: insert and modify on, delete off.
    EXPECT_TRUE(Child<QCheckBox>(d.get(), 1369)->isChecked());
    EXPECT_TRUE(Child<QCheckBox>(d.get(), 1370)->isChecked());
    EXPECT_FALSE(Child<QCheckBox>(d.get(), 1371)->isChecked());
    d->reject();
    EXPECT_EQ(options.direction, 0);
}

// Stored error-mode defaults that name no mode or several: the default mode, shown as the one
// checked button, and OK runs with it.
TEST_F(SyncOptionsDialog, DamagedErrorModeDefaultsShowOneMode)
{
    struct Case
    {
        const char* what;
        int ignore, first, all;
        int mode;
    };
    // A stored set counts only if exactly one of the three values is 1. For example 0, 7, 0 has no
    // valid mark and 1, 0, 1 has two, and both give mode 2.
    const std::vector<Case> cases = {
        {"none", 0, 0, 0, 2},     {"two", 1, 0, 1, 2},  {"all three", 1, 1, 1, 2},
        {"not 0 or 1", 0, 7, 0, 2}, {"ignore", 1, 0, 0, 1}, {"all", 0, 0, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KQSetWsSettingInt(L("Synchronize"), L("Ignore Errors"), c.ignore);
        KQSetWsSettingInt(L("Synchronize"), L("First Error"), c.first);
        KQSetWsSettingInt(L("Synchronize"), L("All Errors"), c.all);
        auto d = Show(&lt, &rt);
        // Listed in the order of the modes, so that mode m belongs to ids[m - 1].
        const int ids[3] = {1353, 1354, 1355};
        for (int m = 1; m <= 3; ++m)
            EXPECT_EQ(Child<QRadioButton>(d.get(), ids[m - 1])->isChecked(), m == c.mode) << m;
        Click(d->RightTargetRadio());
        Click(d->OkButton());
        EXPECT_EQ(d->result(), 1);
        EXPECT_EQ(options.errorMode, c.mode);
        // Each OK creates a new command file, which the caller has to remove.
        QFile::remove(options.scriptPath);
    }
}

// "Save as Default" where the workspace settings file cannot be written (a folder in its
// place): said in a box; nothing is stored.
TEST_F(SyncOptionsDialog, SaveAsDefaultThatFailsIsSaid)
{
    kqtest::RecordingBoxes boxes;
    // With a folder at the path of the settings file, that file cannot be opened for writing.
    ASSERT_TRUE(QDir().mkpath(place.Folder() + L("/Conn.idb")));
    auto d = Show(&lt, &rt);
    Click(Child<QPushButton>(d.get(), 1359));
    EXPECT_EQ(boxes.texts, QStringList{L("The default settings could not be saved.")});
    d->reject();
    QDir(place.Folder() + L("/Conn.idb")).removeRecursively();
}

TEST_F(SyncOptionsDialog, ScriptFileNames)
{
    const QString folder = place.Folder();
    struct Case
    {
        const char* answer;
        const char* expected; // nullptr: the dialog stays open, the record reset
    };
    // The extension is compared without regard to case, so x.BSQ stays as it is. Any other ending
    // is kept and .bsq added after it, which makes x.txt into x.txt.bsq. The empty answer plays a
    // cancelled file dialog.
    const Case cases[] = {
        {"x.BSQ", "x.BSQ"},
        {"x", "x.bsq"},
        {"x.txt", "x.txt.bsq"},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // A virtual table on the left leaves the right side as the only target. It is preselected,
        // so OK can be clicked without choosing a direction.
        lt.m_kind = KQ_OBJ_VIRTUALTABLE;
        auto d = Show(&lt, &rt);
        Child<QCheckBox>(d.get(), 1361)->setChecked(true);
        desktop.saveFileAnswer = *c.answer ? folder + L("/") + L(c.answer) : QString();
        desktop.saveFileAsked.clear();
        // A leftover value that no outcome produces: it must become 2 when a name is given and 0
        // when the file dialog is cancelled.
        options.direction = 7;
        Click(d->OkButton());
        ASSERT_EQ(desktop.saveFileAsked.size(), 1);
        EXPECT_TRUE(desktop.saveFileAsked.front().endsWith(L("|Backup Data Files (*.bsq)")));
        if (c.expected) {
            EXPECT_EQ(d->result(), 1);
            EXPECT_EQ(options.scriptPath, folder + L("/") + L(c.expected));
            EXPECT_EQ(options.saveScriptToFile, 1);
            EXPECT_EQ(options.direction, 2);
        } else {
            // Cancelling the file dialog does not close the options dialog. The record is reset,
            // but the choices on screen remain, so the second OK below works without setting them
            // again.
            EXPECT_TRUE(d->isVisible());
            EXPECT_EQ(options.direction, 0);
            EXPECT_TRUE(options.scriptPath.isEmpty());
            // OK again, with a name this time.
            desktop.saveFileAnswer = folder + L("/again");
            Click(d->OkButton());
            EXPECT_EQ(options.scriptPath, folder + L("/again.bsq"));
            EXPECT_FALSE(d->isVisible());
        }
    }
}

TEST_F(SyncOptionsDialog, TemporaryCommandFilesWithoutAWorkspace)
{
    KQSetCurrentWorkspaceHolder(nullptr);
    // A link planted at the fixed name of old is never followed.
    const QString planted = QDir::tempPath() + L("/~VYMSynchroTemp.bsq");
    const QString victim = place.Folder() + L("/victim");
    {
        // The inner block closes the file, so its content is on disk before any dialog runs.
        QFile v(victim);
        ASSERT_TRUE(v.open(QIODevice::WriteOnly));
        v.write("keep");
    }
    // The link is made only if the name is free. If something is already there, the link checks
    // are skipped and the foreign file is left alone.
    const bool linked = !QFile::exists(planted) && QFile::link(victim, planted);
    QStringList paths;
    // Both files are kept until the loop ends, so the second run has to find a name that differs
    // from an existing one.
    for (int run = 0; run < 2; ++run) {
        auto d = Show(&lt, &rt);
        Click(d->LeftTargetRadio());
        Click(d->OkButton());
        ASSERT_EQ(d->result(), 1);
        // The report belongs in the workspace folder; with no workspace there is no path for it.
        EXPECT_TRUE(options.reportPath.isEmpty());
        EXPECT_EQ(QFileInfo(options.scriptPath).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
        EXPECT_TRUE(QFileInfo(options.scriptPath).isFile());
        EXPECT_FALSE(QFileInfo(options.scriptPath).isSymLink());
        paths << options.scriptPath;
    }
    EXPECT_NE(paths[0], paths[1]);
    for (const QString& p : paths)
        QFile::remove(p);
    // Removes only a link that this test made itself.
    if (linked) {
        EXPECT_TRUE(QFileInfo(planted).isSymLink());
        QFile::remove(planted);
    }
    QFile v(victim);
    ASSERT_TRUE(v.open(QIODevice::ReadOnly));
    EXPECT_EQ(v.readAll(), QByteArray("keep"));
}

TEST_F(SyncOptionsDialog, CancelResetsTheRecord)
{
    // Values from an earlier run, which Cancel must wipe out so that the caller cannot act on
    // them.
    options.direction = 2;
    options.scriptPath = L("left over");
    auto d = Show(&lt, &rt);
    Click(Child<QPushButton>(d.get(), 1351));
    EXPECT_EQ(d->result(), 2);
    EXPECT_EQ(options.direction, 0);
    EXPECT_TRUE(options.scriptPath.isEmpty());
    // Without a record OK ends with Cancel.
    auto e = Show(&lt, &rt);
    // Taken away after the dialog is shown. OK then has nowhere to put the choices and has to end
    // with 2, the result of Cancel.
    e->m_options = nullptr;
    Click(e->LeftTargetRadio());
    Click(e->OkButton());
    EXPECT_EQ(e->result(), 2);
}

} // namespace

namespace {

// A workspace folder where no command file can be made: said in a box, and nothing runs.
TEST_F(SyncOptionsDialog, NoTemporaryCommandFileCanBeMade)
{
    kqtest::RecordingBoxes boxes;
    {
        // A plain file takes the place of a parent folder, so plain/ws can neither exist nor be
        // created.
        QFile plain(place.Folder() + L("/plain"));
        ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    }
    KQWorkspace below(place.Folder() + L("/plain/ws"), L("Below"));
    KQWorkspace* here = &below;
    KQSetCurrentWorkspaceHolder(&here);
    auto d = Show(&lt, &rt);
    Click(d->LeftTargetRadio());
    Click(d->OkButton());
    // OK was clicked, yet the dialog ends with the result of Cancel, and the record is reset. A
    // caller that looks at either one will not start a run.
    EXPECT_EQ(d->result(), 2);
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts.front().contains(place.Folder() + L("/plain/ws")))
        << boxes.texts.front().toStdString();
    EXPECT_EQ(options.direction, 0);
    EXPECT_TRUE(options.scriptPath.isEmpty());
    // The holder still points at a local variable, so it is set back to the fixture's pointer
    // before that variable goes out of scope.
    KQSetCurrentWorkspaceHolder(&current);
}

} // namespace
