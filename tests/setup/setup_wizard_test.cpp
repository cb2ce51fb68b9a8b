// The setup wizard driven through its pages into temporary prefixes from the medium the build
// makes, and the installation run on its own: failures, a full disk, stops before every step,
// a reinstall over an earlier installation, and media that cannot be read. Every installation
// is taken off again and the prefix listed before and after.

#include "installtestutil.h"
#include "support/filesizelimit.h"
#include "support/privateodbc.h"
#include "support/recordingdesktop.h"
#include "support/screenshot.h"
#include "support/scriptedboxes.h"
#include "support/testenv.h"
#include "ziptestutil.h"

#include "dbaccess/connection.h"
#include "dbaccess/odbc/statement.h"
#include "platform/odbcinstaller.h"
#include "platform/registry.h"
#include "platform/wintypes.h"
#include "setup/installactions.h"
#include "setup/installmanifest.h"
#include "setup/installremover.h"
#include "setup/installrun.h"
#include "setup/setuparchive.h"
#include "setup/ui/setuppages.h"
#include "setup/ui/setupsteps.h"
#include "setup/ui/setupwizarddlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

using kqtest::FileBytes;
using kqtest::InstallPrefix;
using kqtest::ListTree;
using kqtest::PutFile;
using kqtest::TreeDiff;

namespace {

// Built during static initialization, so it is in place before main and before a test asks for the
// ODBC paths. The fixtures that install call Reset() on it in SetUp, which is why it sits at
// namespace scope and not in one fixture.
const kqtest::PrivateOdbcFiles g_files(true);

// Takes a plain const char*, so it also serves table fields such as StepCase::calls.
// QStringLiteral could not do that, as it needs a literal at the place of use.
QString S(const char* text)
{
    return QString::fromUtf8(text);
}

QString Medium()
{
    // KQ_SETUP_MEDIUM_DIR has to be a string literal set by the build, since QStringLiteral works
    // on literals alone.
    return QStringLiteral(KQ_SETUP_MEDIUM_DIR);
}

// The medium's archive unpacked once per process.
QString Unpacked()
{
    // The path is kept only after a successful unpack. After a failure it stays empty, so the next
    // call tries again and the caller gets an empty string, which the end to end test asserts
    // against before it relies on the members.
    static QString folder;
    if (folder.isEmpty()) {
        const QString f = kqtest::ProcessTempDir() + S("/medium-members");
        QDir().mkpath(f);
        if (KQUnpackArchive(Medium() + S("/Data/SETUPDATA.pxa"), f) == 1)
            folder = f;
    }
    return folder;
}

QStringList OdbcLines()
{
    QStringList lines;
    // Blank lines are dropped, so a before and after comparison ignores spacing but still sees
    // order and content: "a\n\nb\n" splits into "a", "", "b", "" and gives {a, b}.
    for (const QByteArray& line : FileBytes(KQUserOdbcIniPath()).split('\n'))
        if (!line.trimmed().isEmpty())
            lines << QString::fromUtf8(line);
    return lines;
}

// Pumps the GUI thread's events until the condition holds, which lets a run on another thread
// report to the window meanwhile. A timeout is not reported: the function simply returns, so
// callers check the condition or its effect afterwards.
void WaitUntil(const std::function<bool()>& done, int ms = 120000)
{
    QElapsedTimer t;
    t.start();
    // The condition is tested first, so one that already holds costs no event round. The 20 ms
    // bound one round, so the deadline is still looked at when events keep arriving.
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Every path below a folder.
QStringList Paths(const QString& folder)
{
    QStringList out;
    // Hidden brings in dot files, and System brings in links whose target is gone, so neither can
    // be missed when the lists from before and after connecting are compared. The folder itself is
    // not in the list.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    return out;
}

// Fills by hand what the wizard's pages would otherwise put into the model, so that KQInstallRun
// can be run without a window. The model depends on the prefix alone, so two calls for one prefix
// describe the same target.
KQSetupModel HeadlessModel(const InstallPrefix& prefix, bool desktop, bool menu)
{
    KQSetupModel m;
    m.setupFolder = Medium();
    // The headless runs read one shared unpacked folder, so a test must not change it: a later
    // test in the same process would install the altered members.
    m.tempFolder = Unpacked();
    m.installFolder = prefix.target.installFolder;
    m.locations = prefix.locations;
    // The product row is read from the unpacked folder, so tempFolder is set before this call and
    // displayName is copied after it.
    KQSelectSetupProduct(m.tempFolder, &m.product);
    m.productKeyName = m.product.displayName;
    m.desktopShortcut = desktop ? 1 : 0;
    m.menuGroup = menu ? 1 : 0;
    return m;
}

// Stands in for starting the installed program, so that Finish can be pressed in a test without
// launching anything. The wizard holds a pointer to it, and the test reads back what would have
// been started.
class RecordingLauncher : public KQProgramLauncher
{
public:
    bool Start(const QString& program) override
    {
        // Noted before the answer is given, so a refused start is recorded as well.
        started << program;
        return answer;
    }
    QStringList started;
    // Set to false to play a program that does not start.
    bool answer = true;
};

// A wizard over a prefix: the prefix's locations, a recording launcher and folder picker.
struct WizardRun
{
    explicit WizardRun(const InstallPrefix& prefix, const QString& setupFolder = Medium())
        : w(setupFolder)
    {
        // The prefix's locations go in before the first page is left, because leaving the
        // agreement page already looks for an earlier installation there.
        w.Model().locations = prefix.locations;
        w.SetLauncher(&launcher);
        w.show();
    }
    // Goes from the welcome page over the agreement page. The second OnNext() unpacks the archive
    // and may ask about an earlier installation, so the wizard stands on step 2 only if the
    // archive was readable and the question was not answered with No. Tests for which this matters
    // check the step.
    void ToDestination()
    {
        w.OnNext();
        w.AgreementPage()->AcceptButton()->click();
        w.OnNext();
    }
    // Enters the choices and presses Next, then returns while the installation is still running.
    // With a folder the wizard refuses, no run starts and the page stays.
    void Install(const QString& folder, bool desktop, bool menu)
    {
        w.DestinationPage()->FolderEdit()->setText(folder);
        w.DestinationPage()->DesktopBox()->setChecked(desktop);
        w.DestinationPage()->MenuBox()->setChecked(menu);
        w.OnNext();
    }
    void WaitForEnd()
    {
        // Also returns at once when no run was started, so tests look at the step or the result
        // afterwards.
        WaitUntil([this] { return !w.Installing(); });
    }

    // The order of these members matters: the wizard is built last and destroyed first, so the
    // launcher it points to, and the desktop recorder, outlive it.
    kqtest::RecordingDesktop desktop;
    RecordingLauncher launcher;
    CSetupWizardDlg w;
};

// Each button has two flags, shown and enabled, in the order Back, Next, Cancel. The braces fill
// KQSetupButtons by position, so the parameter order has to match the order of its members.
KQSetupButtons Buttons(bool back, bool backOn, bool next, bool nextOn, bool cancel, bool cancelOn,
                       const char* nextText = "Next >>")
{
    return {back, backOn, next, nextOn, cancel, cancelOn, S(nextText)};
}

// ---------------------------------------------------------------------------------------------
// The step table.

class FakeWork : public KQSetupStepWork
{
public:
    // The canned answers default to the smooth path: a readable archive, no earlier installation,
    // Yes to the question and enough space. A table row overrides them one by one.
    bool readable = true, previous = false, yes = true, space = true;
    // Each action appends one word, so the joined text checks order and number together: a No at
    // the question gives "unpack ask close".
    QStringList calls;
    bool AgreementNext() override { calls << S("unpack"); return readable; }
    // The look for an earlier installation adds no word to calls. A row that expects just "unpack"
    // therefore says that no question was asked, not that nobody looked.
    bool HasPreviousInstall() override { return previous; }
    bool AskReinstall() override { calls << S("ask"); return yes; }
    bool DestinationNext() override { calls << S("space"); return space; }
    void StartInstall() override { calls << S("install"); }
    void Finish() override { calls << S("finish"); }
    void Close() override { calls << S("close"); }
};

struct StepCase
{
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters and digits, or GoogleTest rejects it.
    const char* name;
    int step;
    bool next; // else Back
    bool readable, previous;
    // Nonzero makes the test answer Yes once before the step under test, so the step table starts
    // with that answer already given.
    int reinstall; // the flag before
    bool yes, space;
    int expectedStep;
    // The expected words of FakeWork::calls joined with spaces; empty when the move must not
    // trigger any action.
    const char* calls;
    bool closing;
};

class SetupSteps : public testing::TestWithParam<StepCase>
{
};

TEST_P(SetupSteps, NextAndBackFollowTheTable)
{
    const StepCase& c = GetParam();
    KQSetupSteps steps;
    FakeWork work;
    // The earlier answer is produced by a real Next on the agreement page, with FakeWork's default
    // Yes. Its calls are cleared, so the comparison below sees the second move alone.
    if (c.reinstall) { // an earlier Yes
        work.previous = true;
        steps.SetStep(KQSetupSteps::Agreement);
        steps.Next(&work);
        work.calls.clear();
    }
    // Comes after the block above, whose Next has moved the table on. For AskedOnlyOnce the step
    // goes back to 1 with the answer now No: a second question would close the wizard, while the
    // expected "unpack" and step 2 show that the first Yes still holds.
    steps.SetStep(c.step);
    work.readable = c.readable;
    work.previous = c.previous;
    work.yes = c.yes;
    work.space = c.space;
    if (c.next)
        steps.Next(&work);
    else
        steps.Back();
    EXPECT_EQ(steps.CurrentStep(), c.expectedStep);
    EXPECT_EQ(work.calls.join(QLatin1Char(' ')), S(c.calls));
    EXPECT_EQ(steps.Closing(), c.closing);
}

// The steps are 0 welcome, 1 agreement, 2 destination, 4 installing and 5 finish; no row uses 3,
// and Next leads from 2 straight to 4 as Back leads from 4 to 2. A refused move keeps its step:
// lack of space stays on 2, an unreadable archive stays on 1 and closes.
INSTANTIATE_TEST_SUITE_P(
    Table, SetupSteps,
    testing::Values(
        StepCase{"WelcomeNext", 0, true, true, false, 0, true, true, 1, "", false},
        StepCase{"AgreementNext", 1, true, true, false, 0, true, true, 2, "unpack", false},
        StepCase{"BadArchiveCloses", 1, true, false, false, 0, true, true, 1, "unpack close", true},
        StepCase{"PreviousYes", 1, true, true, true, 0, true, true, 2, "unpack ask", false},
        StepCase{"PreviousNoCloses", 1, true, true, true, 0, false, true, 1, "unpack ask close", true},
        StepCase{"AskedOnlyOnce", 1, true, true, true, 1, false, true, 2, "unpack", false},
        StepCase{"DestinationInstalls", 2, true, true, false, 0, true, true, 4, "space install", false},
        StepCase{"NoSpaceStays", 2, true, true, false, 0, true, false, 2, "space", false},
        StepCase{"InstallingNextNothing", 4, true, true, false, 0, true, true, 4, "", false},
        StepCase{"FinishEnds", 5, true, true, false, 0, true, true, 5, "finish", false},
        StepCase{"BackFromAgreement", 1, false, true, false, 0, true, true, 0, "", false},
        StepCase{"BackFromDestination", 2, false, true, false, 0, true, true, 1, "", false},
        StepCase{"BackFromInstalling", 4, false, true, false, 0, true, true, 2, "", false},
        StepCase{"BackFromFinish", 5, false, true, false, 0, true, true, 4, "", false},
        StepCase{"BackOnWelcome", 0, false, true, false, 0, true, true, 0, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SetupStepButtons, FollowTheStep)
{
    struct Case
    {
        int step;
        bool accepted, canceling;
        KQSetupButtons expected;
    };
    // The two rows for step 1 differ only in whether Next is enabled, which follows the accepted
    // licence. The two rows for step 4 differ only in Cancel, which stays visible while canceling
    // but can't be pressed a second time.
    const Case cases[] = {
        {0, false, false, Buttons(false, false, true, true, true, true)},
        {1, false, false, Buttons(true, true, true, false, true, true)},
        {1, true, false, Buttons(true, true, true, true, true, true)},
        {2, true, false, Buttons(true, true, true, true, true, true)},
        {4, true, false, Buttons(false, false, false, false, true, true)},
        {4, true, true, Buttons(false, false, false, false, true, false)},
        {5, true, false, Buttons(false, false, true, true, false, false, "Finish")},
    };
    for (const Case& c : cases) {
        // A new object for each row, so that accepted or canceling cannot carry over from the row
        // before.
        KQSetupSteps steps;
        steps.SetStep(c.step);
        steps.SetAccepted(c.accepted);
        steps.SetCanceling(c.canceling);
        EXPECT_EQ(steps.Buttons(), c.expected) << "step " << c.step << " accepted " << c.accepted
                                               << " canceling " << c.canceling;
    }
}

// ---------------------------------------------------------------------------------------------
// The running light.

TEST(SetupRunningLight, FramesLightTheirRange)
{
    KQSetupModel model;
    CInstallingPage page(&model, nullptr);
    // Entry 0 is a filler, so the frame number is the index. Four lights slide across ten: frame k
    // lights k-4 to k-1, cut to 0 to 9. Frame 5 lights 1 to 4, frame 2 only 0 and 1, and frame 12
    // only 8 and 9.
    const char* expected[] = {"", "0", "01", "012", "0123", "1234", "2345", "3456",
                              "4567", "5678", "6789", "789", "89", "9"};
    for (int k = 1; k <= 13; ++k) {
        page.ApplyFrame(k);
        // Collects the indexes of the lit lights as digits, so a wrong frame shows in the failure
        // message as a string such as "0124".
        QString lit;
        for (int i = 0; i < CInstallingPage::kLights; ++i)
            if (page.LightShown(i))
                lit += QString::number(i);
        EXPECT_EQ(lit, S(expected[k])) << "frame " << k;
    }
    // The loop left the page on frame 13, the last one, so this tick has to wrap round to frame 1,
    // with only light 0 on.
    page.Tick();
    EXPECT_EQ(page.Frame(), 1);
    for (int i = 0; i < CInstallingPage::kLights; ++i)
        EXPECT_EQ(page.LightShown(i), i == 0) << i;
    // The timer follows visibility: it is off until the page is shown and off again once it is
    // hidden. The frames above were therefore set by hand, with no timer changing them in between.
    EXPECT_FALSE(page.TimerRunning());
    page.show();
    EXPECT_TRUE(page.TimerRunning());
    page.hide();
    EXPECT_FALSE(page.TimerRunning());
}

// ---------------------------------------------------------------------------------------------
// The agreement page.

class SetupWizard : public testing::Test
{
protected:
    // The parameterized fixtures further down repeat this SetUp, because they derive from
    // TestWithParam and not from this class.
    void SetUp() override { g_files.Reset(); }
};

TEST_F(SetupWizard, AgreementOpensDeclinedAndNextFollowsTheChoice)
{
    struct Case
    {
        const char* name;
        bool licence;
    };
    for (const Case& c : {Case{"medium", true}, Case{"no licence", false}}) {
        SCOPED_TRACE(c.name);
        // An empty folder plays a medium without a licence file. The text is then blank, but the
        // page must still open with Decline chosen and let the choice govern Next. No archive is
        // needed, since the test does not go on past this page.
        QTemporaryDir empty;
        CSetupWizardDlg w(c.licence ? Medium() : empty.path());
        w.show();
        w.OnNext();
        CAgreementPage* page = w.AgreementPage();
        EXPECT_TRUE(page->DeclineButton()->isChecked());
        EXPECT_FALSE(w.NextButton()->isEnabled());
        // Checks both directions at once: text with a licence, none without one.
        EXPECT_EQ(page->Text()->toPlainText().isEmpty(), !c.licence);
        if (c.licence) {
            EXPECT_EQ(page->Text()->toPlainText(),
                      QString::fromUtf8(FileBytes(Medium() + S("/Data/License.txt"))));
            kqtest::SaveScreenshot(&w, S("agreement"));
        }
        page->AcceptButton()->click();
        EXPECT_TRUE(w.NextButton()->isEnabled());
        page->DeclineButton()->click();
        EXPECT_FALSE(w.NextButton()->isEnabled());
        // Going back with Accept chosen and forward again must bring back the chosen Accept, not
        // the initial Decline. A page that reset itself on entry would fail here.
        page->AcceptButton()->click();
        w.OnBack();
        EXPECT_TRUE(w.NextButton()->isEnabled()); // the welcome page
        w.OnNext();
        EXPECT_TRUE(page->AcceptButton()->isChecked());
        EXPECT_TRUE(w.NextButton()->isEnabled());
        w.reject();
    }
}

// ---------------------------------------------------------------------------------------------
// The destination page.

TEST_F(SetupWizard, ATypedFolderIsTheOneCheckedAndBrowseFillsTheEdit)
{
    InstallPrefix prefix(KQInstallScope::User, true);
    ASSERT_TRUE(prefix.Valid());
    // Created before the wizard so that the message boxes are answered and recorded instead of
    // waiting for a user. Each recorded box keeps its caption and text.
    kqtest::ScriptedBoxes boxes;
    WizardRun run(prefix);
    run.ToDestination();
    ASSERT_EQ(run.w.Steps().CurrentStep(), 2);
    kqtest::SaveScreenshot(&run.w, S("destination"));

    // Browse: the picker starts at the nearest existing folder; its answer lands in both.
    run.desktop.folderAnswer = prefix.Path(S("chosen"));
    // None of "not", "yet" and "there" exists, so the nearest existing folder above this path is
    // the prefix root, which the picker is expected to start in.
    run.w.DestinationPage()->FolderEdit()->setText(prefix.Path(S("not/yet/there")));
    run.w.DestinationPage()->BrowseButton()->click();
    ASSERT_EQ(run.desktop.folderAsked.size(), 1);
    // The recorder notes a request as the title and the starting folder with "|" between them.
    EXPECT_EQ(run.desktop.folderAsked[0], S("Choosing Directory for VYM|") + prefix.Root());
    EXPECT_EQ(run.w.DestinationPage()->FolderEdit()->text(), prefix.Path(S("chosen")));
    EXPECT_EQ(run.w.Model().installFolder, prefix.Path(S("chosen")));
    // An empty answer is a picker that was canceled, and the folder chosen before has to survive
    // it.
    run.desktop.folderAnswer.clear();
    run.w.DestinationPage()->BrowseButton()->click();
    EXPECT_EQ(run.w.Model().installFolder, prefix.Path(S("chosen")));

    // Refused folders: the message, the page stays, nothing made.
    const QStringList before = ListTree(prefix.Root());
    // One folder for each reason to refuse: not a full path, an "=" in it, and a control
    // character.
    for (const QString& folder : {S("relative/folder"), prefix.Path(S("a=b")), prefix.Path(S("new\nline"))}) {
        // Cleared for each folder, so the count of one below belongs to this folder alone.
        boxes.boxes.clear();
        run.Install(folder, false, false);
        EXPECT_EQ(run.w.Steps().CurrentStep(), 2);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].caption, S("VYM Install"));
        EXPECT_EQ(boxes.boxes[0].text, S("Setup cannot install into '%1'. Choose a full folder path "
                                         "without \"=\" or control characters.").arg(folder));
    }
    EXPECT_EQ(ListTree(prefix.Root()), before);
    run.w.reject();
}

// ---------------------------------------------------------------------------------------------
// End to end through every page.

struct EndToEndCase
{
    const char* name;
    KQInstallScope scope;
    // The pictures flag is true in a single row, so the cases do not save different pictures under
    // the same names.
    bool desktop, menu, pictures;
};

class SetupWizardEndToEnd : public testing::TestWithParam<EndToEndCase>
{
protected:
    void SetUp() override { g_files.Reset(); }
};

TEST_P(SetupWizardEndToEnd, InstallsEverythingAndTheRemoverLeavesNothing)
{
    const EndToEndCase& c = GetParam();
    // The members are compared against this folder later, so a failed unpack ends the test here
    // with a clear cause.
    ASSERT_FALSE(Unpacked().isEmpty());
    InstallPrefix prefix(c.scope, true);
    ASSERT_TRUE(prefix.Valid()) << prefix.CheckLocations().toStdString();
    // Taken after the prefix has been set up and before anything is installed; the listing after
    // the removal at the end must match it exactly.
    const QStringList before = ListTree(prefix.Root());
    const QStringList odbcBefore = OdbcLines();
    kqtest::ScriptedBoxes boxes;
    QString tempFolder;
    // Declared outside the inner block because the checks on the installed files come after the
    // wizard is gone. Its destruction at the end of that block is also what should take the
    // private folder away.
    KQInstallResult result;
    {
        WizardRun run(prefix);
        // The installing page is pictured while the run waits before its file type step.
        std::atomic<bool> reached{false}, release{false};
        // The hook runs on the installation's thread while the test goes on in the GUI thread,
        // hence the atomic flags. It blocks the run until release is set, so release has to come
        // before any wait for the end of the run.
        run.w.SetRunHook([&](int step) {
            if (step != 15)
                return;
            reached = true;
            while (!release)
                QThread::msleep(5);
        });
        EXPECT_EQ(run.w.windowTitle(), S("Orvandel Software Setup "));
        EXPECT_EQ(run.w.size(), QSize(500, 360));
        if (c.pictures)
            kqtest::SaveScreenshot(&run.w, S("welcome"));
        run.ToDestination();
        // Noted now, because the folder's absence is checked once the wizard no longer exists to
        // be asked.
        tempFolder = run.w.TempFolder();
        EXPECT_TRUE(QFileInfo(tempFolder).isDir());
        EXPECT_EQ(run.w.windowTitle(), S("Orvandel Software Setup - VYM: Tidewell 4.0"));
        run.Install(prefix.target.installFolder, c.desktop, c.menu);
        ASSERT_EQ(run.w.Steps().CurrentStep(), 4);
        // A timeout passes silently here, so the next line makes sure that the run really got to
        // the step.
        WaitUntil([&] { return reached.load(); });
        EXPECT_TRUE(reached);
        // One more round of events, so that the status the run reported has reached the page
        // before it is read.
        QCoreApplication::processEvents();
        EXPECT_FALSE(run.w.BackButton()->isVisible());
        EXPECT_FALSE(run.w.NextButton()->isVisible());
        EXPECT_TRUE(run.w.CancelButton()->isEnabled());
        EXPECT_EQ(run.w.InstallingPage()->Status(), S("Preparing additional required modules..."));
        if (c.pictures)
            kqtest::SaveScreenshot(&run.w, S("installing"));
        release = true;
        run.WaitForEnd();
        ASSERT_EQ(run.w.Steps().CurrentStep(), 5);
        result = run.w.Result();
        EXPECT_EQ(result.outcome, KQInstallResult::Succeeded) << result.failure.toStdString();
        EXPECT_TRUE(result.warnings.isEmpty()) << result.warnings.join(S("\n")).toStdString();
        EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().join(S("\n")).toStdString();
        EXPECT_EQ(run.w.NextButton()->text(), S("Finish"));
        EXPECT_FALSE(run.w.CancelButton()->isVisible());
        EXPECT_EQ(run.w.FinishPage()->Texts(),
                  S("Completing the Orvandel Software Setup Wizard\nSetup has finished installing "
                    "Orvandel Software on your computer. The application may be launched by "
                    "selecting the installed icons.\nClick finish to exit Setup.\nLaunch Orvandel Software"));
        if (c.pictures)
            kqtest::SaveScreenshot(&run.w, S("finish"));
        // With the box checked, Finish must start the program exactly once, by the path the result
        // names.
        run.w.FinishPage()->LaunchBox()->setChecked(true);
        run.w.OnNext();
        EXPECT_EQ(run.w.result(), QDialog::Accepted);
        EXPECT_EQ(run.launcher.started, QStringList{result.programPath});
    }
    EXPECT_FALSE(QFileInfo::exists(tempFolder)) << "the private folder stays";

    // The product folder against the archive's members.
    const QString product = result.productFolder;
    KQSetupProductInfo row;
    ASSERT_EQ(KQSelectSetupProduct(Unpacked(), &row), 0);
    // Compares each member with its installed copy under three naming rules: "vym" gets the
    // product's executable name, the style sheet goes into "XSL files", and the others keep their
    // name in the product folder. Data.vym and vym.png are left out of the comparison.
    for (const QString& member : QDir(Unpacked()).entryList(QDir::Files)) {
        if (member == S("Data.vym") || member == S("vym.png"))
            continue;
        const QString installed = member == S("vym") ? QDir(product).filePath(row.executableName)
                                  : member == S("vym_xml2html.xsl")
                                      ? QDir(product).filePath(S("XSL files/vym_xml2html.xsl"))
                                      : QDir(product).filePath(member);
        EXPECT_EQ(FileBytes(installed), FileBytes(QDir(Unpacked()).filePath(member))) << member.toStdString();
        // The literal is split on purpose: in "\x7fELF" the E would be read as another hex digit
        // of the escape.
        const bool elf = FileBytes(installed).startsWith("\x7f" "ELF");
        // The execute bit for others has to follow the content: set on each ELF member and clear
        // on the rest, so a style sheet or text file must not come out executable.
        EXPECT_EQ(QFileInfo(installed).permissions() & QFileDevice::ExeOther,
                  elf ? QFileDevice::ExeOther : QFileDevice::Permissions()) << member.toStdString();
    }
    EXPECT_TRUE(QFileInfo(QDir(product).filePath(S("XML Report Files"))).isDir());
    // The found path is compared in canonical form, so the check also holds when the temporary
    // prefix is reached through a symbolic link.
    EXPECT_EQ(KQFindPreviousInstall(prefix.locations, row.displayName), QFileInfo(product).canonicalFilePath());

    // The manifest lists every file of the product folder, and everything it lists is there.
    KQInstallManifest manifest;
    QString error;
    ASSERT_TRUE(manifest.Load(product, &error)) << error.toStdString();
    QStringList listed;
    // The manifest holds other kinds of entries too; only those for files are compared with what
    // lies on the disk.
    for (const KQManifestEntry& e : manifest.Entries())
        if (e.kind == QLatin1String(KQManifestKind::File))
            listed << e.path;
    QDirIterator it(product, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString rel = QDir(product).relativeFilePath(it.next());
        // The manifest's own file is the one exception, as it need not list itself.
        if (rel != QLatin1String(KQ_MANIFEST_NAME)) {
            EXPECT_TRUE(listed.contains(rel)) << rel.toStdString();
        }
    }

    // Entries follow the options.
    KQInstallTarget t = prefix.target;
    t.product = row;
    EXPECT_EQ(QFileInfo::exists(t.DesktopShortcutPath()), c.desktop);
    EXPECT_EQ(QFileInfo::exists(t.UserGuideEntryPath()), c.menu);
    const QByteArray entry = FileBytes(t.ProgramEntryPath());
    EXPECT_FALSE(entry.isEmpty());
    // The program's entry is written with or without the menu option. Without it, NoDisplay=true
    // keeps the program out of the menus, while the entry still exists for the desktop to use.
    EXPECT_EQ(entry.contains("NoDisplay=true"), !c.menu);
    // The uninstall entry comes with the uninstaller, when the archive carries one.
    if (QFileInfo::exists(QDir(Unpacked()).filePath(QLatin1String(KQ_UNINSTALLER_NAME)))) {
        EXPECT_EQ(FileBytes(t.UninstallEntryPath()).contains("NoDisplay=true"), !c.menu);
    }
    // Empty when the tool is not installed. The loop then skips its checks, so the test does not
    // depend on the tool; entries that the options left out are skipped as well.
    const QString validate = QStandardPaths::findExecutable(S("desktop-file-validate"));
    for (const QString& e : {t.ProgramEntryPath(), t.UninstallEntryPath(), t.DesktopShortcutPath(),
                             t.UserGuideEntryPath()}) {
        if (validate.isEmpty() || !QFileInfo::exists(e))
            continue;
        QProcess p;
        p.start(validate, {e});
        ASSERT_TRUE(p.waitForFinished(60000));
        EXPECT_EQ(p.exitCode(), 0) << e.toStdString() << ": " << p.readAllStandardOutput().toStdString()
                                   << p.readAllStandardError().toStdString();
    }
    // The demo data sources connect to the installed databases, which differ. The connection
    // layer's own files (the program's data folder) are no part of the installation: they go
    // again after.
    const QStringList beforeConnecting = Paths(prefix.Root());
    QStringList definitions;
    for (int n = 1; n <= 2; ++n) {
        QString database;
        EXPECT_EQ(KQFindUserDataSource(KQDemoDataSourceName(row.displayName, n), &database, nullptr), 1) << n;
        EXPECT_EQ(database, QDir(product).filePath(S("DemoDB/") + KQDemoDatabaseFileName(n)));
        KQConnection connection;
        ASSERT_EQ(connection.Open(KQDemoDataSourceName(row.displayName, n)), 1) << n;
        odbc::Statement st(*connection.Database());
        // The optional tells an SQL NULL or a missing value apart from an empty text.
        std::optional<QString> sql;
        // SQLite keeps the text of each CREATE statement in sqlite_master. Reading it proves that
        // the connection reaches a real database, and comparing the two texts later proves that
        // the two sources do not open the same one.
        ASSERT_TRUE(odbc::Succeeded(
            KQQueryFirstText(st, S("SELECT sql FROM sqlite_master WHERE name = 'customers'"), &sql)));
        definitions << sql.value_or(QString());
    }
    EXPECT_NE(definitions[0], definitions[1]);
    QStringList made = Paths(prefix.Root());
    // Longer paths first, because whatever lies in a folder has a longer path than the folder
    // itself. "/p/d/x.log" is removed before "/p/d", which is then empty and can go.
    std::sort(made.begin(), made.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& p : made)
        if (!beforeConnecting.contains(p) && !QFile::remove(p))
            QDir().rmdir(p);

    // Every library of ours that the installed program loads comes from the product folder.
    QProcess ldd;
    ldd.start(S("ldd"), {t.ProgramPath()});
    ASSERT_TRUE(ldd.waitForFinished(60000));
    int ours = 0;
    for (const QByteArray& line : ldd.readAllStandardOutput().split('\n')) {
        // A typical line is "libx.so => /folder/libx.so (0x...)" behind a tab, so the first word
        // is the library's name. A name with a slash is the loader itself, and a name not found in
        // the product folder belongs to the system; both are skipped.
        const QByteArray name = line.trimmed().split(' ').value(0);
        if (name.isEmpty() || name.contains('/') || !QFileInfo::exists(QDir(product).filePath(QString::fromUtf8(name))))
            continue;
        ++ours;
        // The full path in the product folder must appear in the line, so a library of the same
        // name found elsewhere fails.
        EXPECT_TRUE(line.contains(QFile::encodeName(product + S("/") + QString::fromUtf8(name))))
            << line.toStdString();
    }
    // Without this the check would pass if ldd printed nothing or each line was skipped.
    EXPECT_GT(ours, 0);

    // Taken off again: the prefix and the data sources as they were.
    const KQRemovalReport report = KQRemoveInstall(product, row.displayName, prefix.locations, false);
    EXPECT_TRUE(report.Ok()) << report.Summary().toStdString();
    EXPECT_EQ(TreeDiff(before, ListTree(prefix.Root())), QStringList());
    EXPECT_EQ(OdbcLines(), odbcBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetupWizardEndToEnd,
    testing::Values(EndToEndCase{"UserBothOptions", KQInstallScope::User, true, true, true},
                    EndToEndCase{"UserNoOptions", KQInstallScope::User, false, false, false},
                    EndToEndCase{"SystemBothOptions", KQInstallScope::System, true, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Failures.

TEST_F(SetupWizard, AFolderThatCannotBeMadeEndsFailedWithNothingLeft)
{
    InstallPrefix prefix(KQInstallScope::User, true);
    ASSERT_TRUE(prefix.Valid());
    // A plain file where a parent folder is needed. Unlike a folder without write permission, it
    // stops the installation even when the tests run as root.
    ASSERT_TRUE(PutFile(prefix.Path(S("blocker")), "a file\n"));
    // Listed with the blocker in place, so the undo must leave this file too.
    const QStringList before = ListTree(prefix.Root());
    const QStringList odbcBefore = OdbcLines();
    kqtest::ScriptedBoxes boxes;
    WizardRun run(prefix);
    run.ToDestination();
    run.Install(prefix.Path(S("blocker/VYM")), true, true);
    run.WaitForEnd();
    ASSERT_EQ(run.w.Steps().CurrentStep(), 5);
    EXPECT_EQ(run.w.Result().outcome, KQInstallResult::Failed);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].caption, S("VYM Install Error"));
    // The program is the file named in the error, from the wizard's private folder to its final
    // path, and the count above allows no further message after it.
    EXPECT_EQ(boxes.boxes[0].text,
              S("Copy file Error: From - '%1/vym' To - '%2'").arg(run.w.TempFolder(), run.w.Result().programPath));
    const QString texts = run.w.FinishPage()->Texts();
    EXPECT_TRUE(texts.contains(S("Setup could not install Orvandel Software on your computer.")));
    EXPECT_TRUE(texts.contains(run.w.Result().failure));
    EXPECT_FALSE(texts.contains(S("Launch Orvandel Software")));
    EXPECT_FALSE(run.w.FinishPage()->LaunchBox()->isVisible());
    kqtest::SaveScreenshot(&run.w, S("failed"));
    // Finish on a failed installation must close without starting anything, as there is no program
    // to launch.
    run.w.OnNext();
    EXPECT_TRUE(run.launcher.started.isEmpty());
    EXPECT_EQ(TreeDiff(before, ListTree(prefix.Root())), QStringList());
    EXPECT_EQ(OdbcLines(), odbcBefore);
}

TEST_F(SetupWizard, ALaunchThatFailsIsSaid)
{
    InstallPrefix prefix(KQInstallScope::User, true);
    ASSERT_TRUE(prefix.Valid());
    kqtest::ScriptedBoxes boxes;
    KQInstallResult result;
    {
        WizardRun run(prefix);
        // Set before the wizard gets to the finish page, where the launcher is asked.
        run.launcher.answer = false;
        run.ToDestination();
        run.Install(prefix.target.installFolder, false, false);
        run.WaitForEnd();
        ASSERT_EQ(run.w.Steps().CurrentStep(), 5);
        result = run.w.Result();
        run.w.FinishPage()->LaunchBox()->setChecked(true);
        run.w.OnNext();
        EXPECT_EQ(boxes.Texts(), QStringList{S("Could not start '%1'.").arg(result.programPath)});
    }
    // Cleans up after the installation itself, which succeeded; only the launch was refused.
    KQRemoveInstall(result.productFolder, S("VYM Tidewell"), prefix.locations, false);
}

struct HeadlessFailureCase
{
    const char* name;
    // Prepares the prefix; returns the expected warning's start ("" for none).
    std::function<QString(InstallPrefix&, KQSetupModel&)> prepare;
    // Not each trouble ends the run: a row may expect Succeeded, with a warning or with no message
    // at all.
    KQInstallResult::Outcome outcome;
};

class SetupRunFailures : public testing::TestWithParam<HeadlessFailureCase>
{
protected:
    void SetUp() override { g_files.Reset(); }
};

TEST_P(SetupRunFailures, EndAsTheyShould)
{
    const HeadlessFailureCase& c = GetParam();
    InstallPrefix prefix(KQInstallScope::User, true);
    ASSERT_TRUE(prefix.Valid());
    KQSetupModel model = HeadlessModel(prefix, true, true);
    // Runs before the listing below, so the files it puts into the prefix count as being there
    // already. It gets the model by reference and can point the installation at another folder.
    const QString warning = c.prepare(prefix, model);
    const QStringList before = ListTree(prefix.Root());
    kqtest::ScriptedBoxes boxes;
    KQInstallRun run(model);
    const KQInstallResult r = run.Run();
    EXPECT_EQ(r.outcome, c.outcome) << r.failure.toStdString();
    if (c.outcome == KQInstallResult::Failed) {
        EXPECT_FALSE(r.failure.isEmpty());
        // A failed run must leave neither files nor a settings value that names an installation.
        // The return skips the removal, as there is nothing to take off.
        EXPECT_EQ(TreeDiff(before, ListTree(prefix.Root())), QStringList());
        EXPECT_EQ(KQFindPreviousInstall(prefix.locations, model.product.displayName), QString());
        return;
    }
    if (warning.isEmpty()) {
        EXPECT_TRUE(r.warnings.isEmpty()) << r.warnings.join(S("\n")).toStdString();
        EXPECT_TRUE(boxes.boxes.empty());
    } else {
        ASSERT_EQ(r.warnings.size(), 1) << r.warnings.join(S("\n")).toStdString();
        // Only the beginning is compared, because the rest of the message contains paths that
        // differ from run to run.
        EXPECT_TRUE(r.warnings[0].startsWith(warning)) << r.warnings[0].toStdString();
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].caption, S("VYM Install Warning"));
    }
    const KQRemovalReport report = KQRemoveInstall(r.productFolder, model.product.displayName,
                                                   prefix.locations, false);
    EXPECT_TRUE(report.Ok()) << report.Summary().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SetupRunFailures,
    testing::Values(
        HeadlessFailureCase{"FolderBelowAFile",
                            [](InstallPrefix& p, KQSetupModel& m) {
                                PutFile(p.Path(S("file")), "x");
                                m.installFolder = p.Path(S("file/sub"));
                                return QString();
                            },
                            KQInstallResult::Failed},
        HeadlessFailureCase{"NoTipLibraryIsNoMessage",
                            [](InstallPrefix&, KQSetupModel& m) {
                                // Holds the case to its premise: if the archive carried this
                                // library, the run would no longer show that its absence passes
                                // without a message.
                                EXPECT_FALSE(QFileInfo::exists(m.tempFolder + S("/libvymtip.so")));
                                return QString();
                            },
                            KQInstallResult::Succeeded},
        HeadlessFailureCase{"StyleSheetCannotBeWritten",
                            [](InstallPrefix& p, KQSetupModel& m) {
                                // "XSL files" is a file of the user's in an existing product folder.
                                PutFile(QDir(HeadlessModel(p, true, true).Target().ProductFolder())
                                            .filePath(S("XSL files")),
                                        "mine\n");
                                (void)m;
                                // The style sheet needs a folder where the user's file lies. The
                                // run is expected to warn about it and go on, not to replace the
                                // file.
                                return S("Copy file Error: From - '");
                            },
                            KQInstallResult::Succeeded}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SetupWizard, AFullDiskDuringTheProgramCopyLeavesNothing)
{
    InstallPrefix prefix(KQInstallScope::User, true);
    ASSERT_TRUE(prefix.Valid());
    const KQSetupModel model = HeadlessModel(prefix, true, true);
    // The limit is 16 * 1024 = 16384 bytes. The program has to be larger than that, or its copy
    // would fit and the run would not fail where intended.
    ASSERT_GT(QFileInfo(model.tempFolder + S("/vym")).size(), 16 * 1024);
    const QStringList before = ListTree(prefix.Root());
    const QStringList odbcBefore = OdbcLines();
    // The function under the limit reports through its return value: 0 when the run ended as
    // Failed with a reason, 1 otherwise. The checks of the tree and the data sources are made
    // outside the limit.
    const int code = kqtest::RunWithFileSizeLimit(16 * 1024, [&] {
        KQInstallRun run(model);
        const KQInstallResult r = run.Run();
        return r.outcome == KQInstallResult::Failed && !r.failure.isEmpty() ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(TreeDiff(before, ListTree(prefix.Root())), QStringList());
    EXPECT_EQ(OdbcLines(), odbcBefore);
    EXPECT_EQ(KQFindPreviousInstall(prefix.locations, model.product.displayName), QString());
}

// ---------------------------------------------------------------------------------------------
// Stops.

class SetupRunStops : public testing::TestWithParam<int>
{
protected:
    void SetUp() override { g_files.Reset(); }
};

TEST_P(SetupRunStops, AStopBeforeAStepLeavesNothing)
{
    const int stopAt = GetParam();
    InstallPrefix prefix(KQInstallScope::User, true);
    ASSERT_TRUE(prefix.Valid());
    const QStringList before = ListTree(prefix.Root());
    const QStringList odbcBefore = OdbcLines();
    KQInstallRun run(HeadlessModel(prefix, true, true));
    QList<int> seen;
    // The stop is requested from inside the hook for the chosen step, before that step does its
    // work. Run() is called on this thread, so the list needs no lock.
    run.beforeStep = [&](int step) {
        seen << step;
        if (step == stopAt)
            run.RequestStop();
    };
    const KQInstallResult r = run.Run();
    EXPECT_EQ(r.outcome, KQInstallResult::Canceled);
    // Had the run gone on by even one step, the last number seen would be a later one.
    EXPECT_EQ(seen.last(), stopAt);
    EXPECT_EQ(TreeDiff(before, ListTree(prefix.Root())), QStringList());
    EXPECT_EQ(OdbcLines(), odbcBefore);
}

// These are the step numbers the run reports with both options on, and they have gaps. A number
// that does not occur would never request the stop, and its case would end as Succeeded, so a new
// step has to be added here by hand.
INSTANTIATE_TEST_SUITE_P(EveryStep, SetupRunStops,
                         testing::Values(1, 4, 5, 7, 9, 11, 12, 13, 15, 16, 17, 18));

TEST_F(SetupWizard, CancelWhileInstallingClosesAfterTheRunEndedWithNothingLeft)
{
    InstallPrefix prefix(KQInstallScope::User, true);
    ASSERT_TRUE(prefix.Valid());
    const QStringList before = ListTree(prefix.Root());
    const QStringList odbcBefore = OdbcLines();
    kqtest::ScriptedBoxes boxes;
    WizardRun run(prefix);
    std::atomic<bool> reached{false}, release{false};
    // Holds the run just before step 12, after earlier steps have already written, so that there
    // is something to undo when Cancel is pressed.
    run.w.SetRunHook([&](int step) {
        if (step != 12)
            return;
        reached = true;
        while (!release)
            QThread::msleep(5);
    });
    run.ToDestination();
    run.Install(prefix.target.installFolder, true, true);
    WaitUntil([&] { return reached.load(); });
    // The run is still blocked in the hook, so the wizard can only note the request: Cancel goes
    // grey and the status changes, but the window has to stay until the run has undone its work.
    run.w.CancelButton()->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(run.w.CancelButton()->isEnabled());
    EXPECT_EQ(run.w.InstallingPage()->Status(), S("Canceling..."));
    run.w.close(); // closing the window again changes nothing
    EXPECT_TRUE(run.w.isVisible()) << "closed before the run ended";
    release = true;
    // The window closes through an event that follows the end of the run, so the loop waits for it
    // to disappear and not just for Installing() to turn false.
    WaitUntil([&] { return !run.w.isVisible(); });
    EXPECT_FALSE(run.w.isVisible());
    EXPECT_EQ(run.w.Result().outcome, KQInstallResult::Canceled);
    EXPECT_EQ(run.w.result(), QDialog::Rejected);
    EXPECT_EQ(TreeDiff(before, ListTree(prefix.Root())), QStringList());
    EXPECT_EQ(OdbcLines(), odbcBefore);
}

TEST_F(SetupWizard, CancelWhileTheRunsWarningIsOpen)
{
    InstallPrefix prefix(KQInstallScope::User, true);
    ASSERT_TRUE(prefix.Valid());
    // A user's file named "XSL files" in an existing product folder: the style sheet warns.
    const QString product = HeadlessModel(prefix, false, false).Target().ProductFolder();
    ASSERT_TRUE(PutFile(QDir(product).filePath(S("XSL files")), "mine\n"));
    const QStringList before = ListTree(prefix.Root());
    kqtest::ScriptedBoxes boxes;
    WizardRun run(prefix);
    // Called while the warning is open. It rejects the wizard, as closing the window would, and
    // only then answers OK, so the run comes back from its warning with a cancel pending. Set
    // after the wizard exists because it refers to it.
    boxes.answer = [&](const kqtest::ScriptedBoxes::Box& box) {
        if (box.caption == S("VYM Install Warning"))
            run.w.reject();
        return kq::IDOK;
    };
    run.ToDestination();
    run.Install(prefix.target.installFolder, false, false);
    WaitUntil([&] { return !run.w.isVisible(); });
    EXPECT_EQ(run.w.Result().outcome, KQInstallResult::Canceled);
    EXPECT_EQ(boxes.boxes.size(), 1u);
    // The user's "XSL files" was part of the first listing, so it must still be there.
    EXPECT_EQ(TreeDiff(before, ListTree(prefix.Root())), QStringList());
}

// ---------------------------------------------------------------------------------------------
// Reinstall.

TEST_F(SetupWizard, ReinstallKeepsTheUsersFilesDatabaseAndSettings)
{
    InstallPrefix prefix(KQInstallScope::User, true);
    ASSERT_TRUE(prefix.Valid());
    const KQSetupModel model = HeadlessModel(prefix, true, true);
    {
        KQInstallRun first(model);
        ASSERT_EQ(first.Run().outcome, KQInstallResult::Succeeded);
    }
    const QDir product(model.Target().ProductFolder());
    const QString userFile = product.filePath(S("XML Report Files/mine.xml"));
    ASSERT_TRUE(PutFile(userFile, "<mine/>\n"));
    const QString demo = product.filePath(S("DemoDB/") + KQDemoDatabaseFileName(1));
    // The demo database is changed in its bytes only; no test step opens it afterwards, so the
    // appended text does no harm. A reinstall that copied the database anew would lose it.
    QByteArray changed = FileBytes(demo);
    changed.append("changed by the user");
    ASSERT_TRUE(PutFile(demo, changed));
    const QString key = S("VYM 4.0\\") + model.product.displayName + S("\\");
    KQRegKey(prefix.locations.settingsFile)
        .WriteStringAt(QLatin1String(KQ_REG_BASE), key, S("Application"), S("Recent Workspace 0"),
                       S("/home/me/w.vym"));
    // Read before the program is overwritten, so the later comparison shows that the reinstall put
    // the real program back in place of "old program".
    const QByteArray programBefore = FileBytes(model.Target().ProgramPath());
    ASSERT_TRUE(PutFile(model.Target().ProgramPath(), "old program"));

    kqtest::ScriptedBoxes boxes;
    boxes.answer = [](const kqtest::ScriptedBoxes::Box&) { return kq::IDYES; };
    KQInstallResult result;
    {
        WizardRun run(prefix);
        run.ToDestination();
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text, S("You have previously installed \n VYM Database Software on your "
                                         "computer.\nDo you want to add or reinstall VYM products?"));
        // Back and Next unpack again without asking again.
        run.w.OnBack();
        run.w.OnNext();
        EXPECT_EQ(run.w.Steps().CurrentStep(), 2);
        EXPECT_EQ(boxes.boxes.size(), 1u);
        run.Install(prefix.target.installFolder, true, true);
        run.WaitForEnd();
        result = run.w.Result();
        EXPECT_EQ(result.outcome, KQInstallResult::Succeeded) << result.failure.toStdString();
        // The old version was taken off, yet the checks below find the user's report, the changed
        // database and the setting again: the removal inside a reinstall has to spare them.
        EXPECT_TRUE(result.oldRemoved);
        EXPECT_EQ(boxes.boxes.size(), 1u) << boxes.Texts().join(S("\n")).toStdString();
    }
    EXPECT_EQ(FileBytes(model.Target().ProgramPath()), programBefore);
    EXPECT_EQ(FileBytes(userFile), QByteArray("<mine/>\n"));
    EXPECT_EQ(FileBytes(demo), changed);
    EXPECT_EQ(KQRegKey(prefix.locations.settingsFile)
                  .ReadStringAt(QLatin1String(KQ_REG_BASE), key, S("Application"), S("Recent Workspace 0"),
                                QString(), 0),
              S("/home/me/w.vym"));
    // By now the folder holds files changed by the user, and the last argument differs from that
    // in the other removals here, which pass false.
    KQRemoveInstall(result.productFolder, model.product.displayName, prefix.locations, true);
}

TEST_F(SetupWizard, NoAtTheReinstallQuestionClosesWithNothingWritten)
{
    InstallPrefix prefix(KQInstallScope::User, true);
    ASSERT_TRUE(prefix.Valid());
    const KQSetupModel model = HeadlessModel(prefix, true, true);
    KQInstallResult first;
    {
        KQInstallRun run(model);
        first = run.Run();
        ASSERT_EQ(first.outcome, KQInstallResult::Succeeded);
    }
    // Listed with the first installation in place, so a No has to leave that installation whole.
    const QStringList before = ListTree(prefix.Root());
    kqtest::ScriptedBoxes boxes;
    boxes.answer = [](const kqtest::ScriptedBoxes::Box&) { return kq::IDNO; };
    QString temp;
    {
        WizardRun run(prefix);
        run.ToDestination();
        temp = run.w.TempFolder();
        EXPECT_EQ(boxes.boxes.size(), 1u);
        // The wizard closes through the event loop and not inside OnNext(), so the visibility is
        // polled, here for at most ten seconds.
        WaitUntil([&] { return !run.w.isVisible(); }, 10000);
        EXPECT_FALSE(run.w.isVisible());
        EXPECT_EQ(run.w.result(), QDialog::Rejected);
    }
    EXPECT_FALSE(QFileInfo::exists(temp));
    EXPECT_EQ(TreeDiff(before, ListTree(prefix.Root())), QStringList());
    KQRemoveInstall(first.productFolder, model.product.displayName, prefix.locations, false);
}

TEST_F(SetupWizard, AnEarlierPathWithoutManifestIsLeftAlone)
{
    InstallPrefix prefix(KQInstallScope::User, true);
    ASSERT_TRUE(prefix.Valid());
    const KQSetupModel model = HeadlessModel(prefix, false, false);
    // The program writes Path when it runs from a build folder: no manifest there.
    const QString build = prefix.Path(S("build/") + model.product.displayName);
    ASSERT_TRUE(PutFile(build + S("/zendrel"), "built"));
    const QString key = S("VYM 4.0\\") + model.product.displayName + S("\\");
    // Plants the settings value by which an earlier installation is found, so the wizard asks its
    // question although setup never wrote to that folder.
    KQRegKey(prefix.locations.settingsFile)
        .WriteStringAt(QLatin1String(KQ_REG_BASE), key, S("Application"), S("Path"), build);
    const QStringList buildBefore = ListTree(prefix.Path(S("build")));

    kqtest::ScriptedBoxes boxes;
    boxes.answer = [](const kqtest::ScriptedBoxes::Box&) { return kq::IDYES; };
    KQInstallResult result;
    {
        WizardRun run(prefix);
        run.ToDestination();
        run.Install(prefix.target.installFolder, false, false);
        run.WaitForEnd();
        result = run.w.Result();
    }
    EXPECT_EQ(result.outcome, KQInstallResult::Succeeded) << result.failure.toStdString();
    EXPECT_FALSE(result.oldRemoved);
    // The first box is the question, the second says that the old files could not be deleted. Yes
    // is not enough to delete a folder without a manifest, and the new installation goes on all
    // the same.
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[1].caption, S("VYM Install Error"));
    EXPECT_EQ(boxes.boxes[1].text, S("Delete old version files Error: '%1'").arg(build));
    EXPECT_EQ(ListTree(prefix.Path(S("build"))), buildBefore);
    // The value planted above has been replaced and names the new product folder.
    EXPECT_EQ(KQFindPreviousInstall(prefix.locations, model.product.displayName),
              QFileInfo(result.productFolder).canonicalFilePath());
    KQRemoveInstall(result.productFolder, model.product.displayName, prefix.locations, false);
}

// ---------------------------------------------------------------------------------------------
// A second setup over a finished installation.

QStringList EntryKeys(const QList<KQManifestEntry>& entries)
{
    QStringList keys;
    for (const KQManifestEntry& e : entries)
        keys << QStringList{e.kind, e.path, e.name, e.file, e.value, QString::fromLatin1(e.sha256)}.join(S("|"));
    return keys;
}

struct SecondRunCase
{
    const char* name;
    bool settingsKept; // false: the settings file is deleted before the second run
    int answer;        // to the question about the earlier installation
    int stopAt;        // 0: no stop
    KQInstallResult::Outcome outcome;
};

class SetupSecondRun : public testing::TestWithParam<SecondRunCase>
{
protected:
    void SetUp() override { g_files.Reset(); }
};

// A second run over a finished installation, from a model made before it: with the settings
// value there it asks the question again when it starts; without it (the settings file deleted)
// it carries the record over, a stop puts back exactly what was there, and the uninstaller
// takes off what both made, the demo data sources with it.
TEST_P(SetupSecondRun, KeepsTheFirstInstallationWhole)
{
    const SecondRunCase& c = GetParam();
    InstallPrefix prefix(KQInstallScope::User, true);
    ASSERT_TRUE(prefix.Valid());
    const QStringList before = ListTree(prefix.Root());
    const QStringList odbcBefore = OdbcLines();
    const KQSetupModel model = HeadlessModel(prefix, true, true);
    {
        KQInstallRun first(model);
        ASSERT_EQ(first.Run().outcome, KQInstallResult::Succeeded);
    }
    const QString product = model.Target().ProductFolder();
    if (!c.settingsKept) {
        // Without this value the earlier installation can no longer be found through the settings;
        // only its folder and its manifest remain.
        ASSERT_TRUE(QFile::remove(prefix.locations.settingsFile));
    }
    // Listed after the settings file may have been deleted, as this is the state a stopped second
    // run has to restore.
    const QStringList installed = ListTree(prefix.Root());
    KQInstallManifest record;
    ASSERT_TRUE(record.Load(product, nullptr));
    const QStringList recorded = EntryKeys(record.Entries());

    kqtest::ScriptedBoxes boxes;
    boxes.answer = [&](const kqtest::ScriptedBoxes::Box&) { return c.answer; };
    KQInstallRun second(model);
    second.beforeStep = [&](int step) {
        // Step numbers begin at 1, so a stopAt of 0 never matches and the run goes to its end.
        if (step == c.stopAt)
            second.RequestStop();
    };
    const KQInstallResult r = second.Run();
    EXPECT_EQ(r.outcome, c.outcome) << r.failure.toStdString();
    if (c.settingsKept) {
        ASSERT_GE(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text, KQInstallStatus::ReinstallQuestion());
        // The old version may count as removed only when the second run went through, so a No must
        // leave this false.
        EXPECT_EQ(r.oldRemoved, c.outcome == KQInstallResult::Succeeded);
    }
    if (c.outcome == KQInstallResult::Canceled) {
        // The first installation as it was, with its record; a settings value the stopped run
        // wrote names it again.
        const QString settings = QDir(prefix.Root()).relativeFilePath(prefix.locations.settingsFile);
        QStringList diff = TreeDiff(installed, ListTree(prefix.Root()));
        // Drops just the line that says the settings file was added, which is allowed after a stop
        // in the cases that deleted it. The space after the name keeps other files whose names
        // merely begin the same in the list.
        diff.removeIf([&](const QString& line) { return line.startsWith(S("+ ") + settings + S(" ")); });
        EXPECT_EQ(diff, QStringList());
        KQInstallManifest again;
        ASSERT_TRUE(again.Load(product, nullptr));
        EXPECT_EQ(EntryKeys(again.Entries()), recorded);
    }
    // The removal goes by the first manifest or the one carried over from it. The result is
    // compared with the listing from before both runs, so files that only the first run made have
    // to go too.
    const KQRemovalReport report = KQRemoveInstall(product, model.product.displayName,
                                                   prefix.locations, false);
    EXPECT_TRUE(report.Ok()) << report.Summary().toStdString();
    EXPECT_EQ(TreeDiff(before, ListTree(prefix.Root())), QStringList());
    EXPECT_EQ(OdbcLines(), odbcBefore);
}

// The three stops lie at steps 5, 13 and 18, early, in the middle and at the end of the run, each
// with the settings file gone. The two rows that keep it differ only in the answer.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetupSecondRun,
    testing::Values(
        SecondRunCase{"StoppedAfterTheRecordBegan", false, kq::IDYES, 5, KQInstallResult::Canceled},
        SecondRunCase{"StoppedAfterTheProgramsWereCopied", false, kq::IDYES, 13,
                      KQInstallResult::Canceled},
        SecondRunCase{"StoppedBeforeTheLastRecord", false, kq::IDYES, 18, KQInstallResult::Canceled},
        SecondRunCase{"Completed", false, kq::IDYES, 0, KQInstallResult::Succeeded},
        SecondRunCase{"AskedAgainNo", true, kq::IDNO, 0, KQInstallResult::Canceled},
        SecondRunCase{"AskedAgainYes", true, kq::IDYES, 0, KQInstallResult::Succeeded}),
    [](const auto& info) { return std::string(info.param.name); });

// Two setups started together into one folder: the second one ends at once, the first one is
// not disturbed.
TEST_F(SetupWizard, ASecondSetupIntoTheSameFolderWaitsForNone)
{
    InstallPrefix prefix(KQInstallScope::User, true);
    ASSERT_TRUE(prefix.Valid());
    const QStringList before = ListTree(prefix.Root());
    const QStringList odbcBefore = OdbcLines();
    const KQSetupModel model = HeadlessModel(prefix, true, true);
    kqtest::ScriptedBoxes boxes;
    KQInstallRun first(model);
    std::atomic<bool> reached{false}, release{false};
    first.beforeStep = [&](int step) {
        if (step != 12)
            return;
        reached = true;
        while (!release)
            QThread::msleep(5);
    };
    KQInstallResult firstResult;
    // The first run needs its own thread, because the hook holds it at step 12 while the second
    // run is carried out on this one.
    std::thread thread([&] { firstResult = first.Run(); });
    WaitUntil([&] { return reached.load(); }, 60000);
    ASSERT_TRUE(reached.load());
    // The first run sleeps in its hook, so the tree stands still and a difference later on can
    // only come from the second run.
    const QStringList during = ListTree(prefix.Root());
    KQInstallRun second(model);
    // The first run is released only after this call returns, so a second setup that waited for
    // the folder would hang the test here.
    const KQInstallResult r = second.Run();
    EXPECT_EQ(r.outcome, KQInstallResult::Failed);
    EXPECT_EQ(r.failure, KQInstallStatus::AnotherSetupText(model.Target().ProductFolder()));
    EXPECT_EQ(TreeDiff(during, ListTree(prefix.Root())), QStringList());
    release = true;
    // Joined before firstResult is read, since the other thread writes it.
    thread.join();
    EXPECT_EQ(firstResult.outcome, KQInstallResult::Succeeded) << firstResult.failure.toStdString();
    // Once the first one ended the folder is free again; the lock leaves nothing behind.
    ASSERT_EQ(boxes.boxes.size(), 1u);
    const KQRemovalReport report = KQRemoveInstall(model.Target().ProductFolder(),
                                                   model.product.displayName, prefix.locations, false);
    EXPECT_TRUE(report.Ok()) << report.Summary().toStdString();
    EXPECT_EQ(TreeDiff(before, ListTree(prefix.Root())), QStringList());
    EXPECT_EQ(OdbcLines(), odbcBefore);
    // The lock files have names of this pattern in the runtime folder; none may remain after both
    // runs and the removal.
    EXPECT_EQ(QDir(QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR")))
                  .entryList({S("zotremont-setup-*")}, QDir::Files | QDir::Hidden),
              QStringList());
}

// A file the run replaces (one of the user's, where the installation writes) comes back byte
// for byte when the run is undone.
struct ReplacedFileCase
{
    const char* name;
    // A function and not a fixed path, because the target is known only once the test has made its
    // prefix.
    std::function<QString(const KQInstallTarget&)> path;
    // The stop has to come after the step that replaces the file. With a smaller number the file
    // would not have been touched, and the test would pass without proving anything.
    int stopAt;
};

class SetupReplacedFile : public testing::TestWithParam<ReplacedFileCase>
{
protected:
    void SetUp() override { g_files.Reset(); }
};

TEST_P(SetupReplacedFile, ComesBackWhenTheRunIsUndone)
{
    const ReplacedFileCase& c = GetParam();
    InstallPrefix prefix(KQInstallScope::User, true);
    ASSERT_TRUE(prefix.Valid());
    const KQSetupModel model = HeadlessModel(prefix, true, true);
    const QString path = c.path(model.Target());
    ASSERT_TRUE(PutFile(path, "the user's own\n"));
    const QStringList before = ListTree(prefix.Root());
    const QStringList odbcBefore = OdbcLines();
    kqtest::ScriptedBoxes boxes;
    KQInstallRun run(model);
    run.beforeStep = [&](int step) {
        if (step == c.stopAt)
            run.RequestStop();
    };
    EXPECT_EQ(run.Run().outcome, KQInstallResult::Canceled);
    EXPECT_EQ(FileBytes(path), QByteArray("the user's own\n"));
    // Also catches a saved copy of the user's file left lying next to it, which the byte
    // comparison alone would miss.
    EXPECT_EQ(TreeDiff(before, ListTree(prefix.Root())), QStringList());
    EXPECT_EQ(OdbcLines(), odbcBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SetupReplacedFile,
    testing::Values(
        ReplacedFileCase{"InTheProductFolder",
                         [](const KQInstallTarget& t) { return t.UninstallerPath(); }, 13},
        ReplacedFileCase{"OnTheDesktop",
                         [](const KQInstallTarget& t) { return t.DesktopShortcutPath(); }, 9},
        ReplacedFileCase{"TheMenuEntry",
                         [](const KQInstallTarget& t) { return t.ProgramEntryPath(); }, 16}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Media that cannot be read.

struct BadMediumCase
{
    const char* name;
    std::function<bool(const QString& data)> make; // writes Data/ of the medium
    const char* message;
};

class SetupBadMedium : public testing::TestWithParam<BadMediumCase>
{
protected:
    void SetUp() override { g_files.Reset(); }
};

// Writes a well formed archive with the contents of one member exchanged, so that reading fails on
// the content and not on the container. A name that matches no member would yield an archive with
// the original contents.
bool RepackWith(const QString& data, const QString& replacedMember, const QByteArray& bytes)
{
    std::vector<kqtest::ZipMember> members;
    for (const QString& m : QDir(Unpacked()).entryList(QDir::Files)) {
        const QByteArray content = m == replacedMember ? bytes : FileBytes(QDir(Unpacked()).filePath(m));
        members.push_back({m.toStdString(), content, true, 0});
    }
    return kqtest::WriteZip(data + S("/SETUPDATA.pxa"), members);
}

TEST_P(SetupBadMedium, SaysSoAndClosesWithNothingWritten)
{
    const BadMediumCase& c = GetParam();
    InstallPrefix prefix(KQInstallScope::User, true);
    ASSERT_TRUE(prefix.Valid());
    QTemporaryDir medium;
    ASSERT_TRUE(QDir().mkpath(medium.path() + S("/Data")));
    // A maker that could not build its medium returns false and ends the test here, before a
    // missing archive could pass for the intended damage.
    ASSERT_TRUE(c.make(medium.path() + S("/Data")));
    const QStringList before = ListTree(prefix.Root());
    const QStringList mediumBefore = ListTree(medium.path());
    kqtest::ScriptedBoxes boxes;
    QString temp;
    {
        WizardRun run(prefix, medium.path());
        run.ToDestination();
        temp = run.w.TempFolder();
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].caption, S("VYM Install"));
        EXPECT_EQ(boxes.boxes[0].text, S(c.message));
        WaitUntil([&] { return !run.w.isVisible(); }, 10000);
        EXPECT_FALSE(run.w.isVisible());
        // The wizard closes from the agreement page and does not move on to the destination.
        EXPECT_EQ(run.w.Steps().CurrentStep(), 1);
    }
    // The private folder is made even if there is no archive to unpack, so there has to be a name,
    // and the folder behind it must be gone.
    EXPECT_FALSE(temp.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(temp));
    EXPECT_EQ(ListTree(prefix.Root()), before);
    EXPECT_EQ(ListTree(medium.path()), mediumBefore);
}

// An absent archive and a damaged one give the same message. The other message is for an archive
// that unpacks well but whose Data.vym holds a code that setup does not know.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetupBadMedium,
    testing::Values(
        BadMediumCase{"NoArchive", [](const QString&) { return true; }, "compressed file is incorrect"},
        BadMediumCase{"UnknownCode",
                      [](const QString& data) { return RepackWith(data, S("Data.vym"), "VYZ"); },
                      "uncompressed file is incorrect"},
        BadMediumCase{"DamagedMember",
                      [](const QString& data) {
                          QByteArray zip = FileBytes(Medium() + S("/Data/SETUPDATA.pxa"));
                          const qsizetype at = kqtest::MemberDataOffset(zip, "vym");
                          // A negative offset means that the archive has no such member; returning
                          // false stops the test instead of changing a wrong byte.
                          if (at < 0)
                              return false;
                          // XOR with a nonzero value always changes the byte, so the member's data
                          // no longer agrees with its checksum. The member must have more than 100
                          // bytes of stored data. The change is made to a copy, and the real
                          // medium stays as it is.
                          zip[at + 100] = char(zip[at + 100] ^ 0x5a);
                          return PutFile(data + S("/SETUPDATA.pxa"), zip);
                      },
                      "compressed file is incorrect"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
