// Writes of settings that cannot reach their file (a child process whose files may not grow,
// as on a full disk), made the way the windows make them: the user is told once for each file
// however many writes fail, and what the session reads afterwards is what the file holds.

#include "app/data/commandids.h"
#include "app/data/commandtables.h"
#include "app/data/recentworkspaces.h"
#include "app/mainframe.h"
#include "compare/ui/comparisonwizarddlg.h"
#include "core/appcontext.h"
#include "core/options/comparisonoptions.h"
#include "core/settings/idbfile.h"
#include "core/settings/settings.h"
#include "platform/registry.h"

#include "support/filesizelimit.h"
#include "support/scriptedboxes.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QSettings>
#include <QTest>

#include <functional>
#include <vector>

namespace {

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

const QString kApplication = S("Application");
const QString kCompare = QString::fromLatin1(KQ_SETTINGS_COMPARE_SECTION);
const QString kProfile = QString::fromLatin1(KQ_SETTING_PROFILE);
constexpr int kCompareDataBit = 1 << 24;   // "Compare data", the wizard's box 1186

struct Windows
{
    CMainFrame& frame;
    CComparisonWizardDlg& wizard;
};

struct WriteCase
{
    const char* name;
    bool registry;   // the registry file, else Vym.idb
    std::function<void(Windows&)> write;
    // What the session shows of the setting afterwards.
    std::function<QString(Windows&)> read;
    QString held;   // what the file holds
};

QCheckBox* CompareData(CComparisonWizardDlg& wizard)
{
    return wizard.findChild<QCheckBox*>(S("1186"));
}

const std::vector<WriteCase>& Cases()
{
    static const std::vector<WriteCase> cases = {
        {"recent workspaces", true,
         [](Windows&) { KQAddRecentWorkspace(kqtest::ProcessTempDir() + S("/New.vym")); },
         [](Windows&) { return KQGetRecentWorkspace(0); },
         kqtest::ProcessTempDir() + S("/Old.vym")},
        {"wizard choice", false, [](Windows& w) { CompareData(w.wizard)->click(); },
         [](Windows& w) {
             // The box, and the bit of the profile it stands for.
             return QStringLiteral("%1 %2").arg(
                 QString::number(CompareData(w.wizard)->isChecked() ? 1 : 0),
                 QString::number((KQGetSettingInt(kCompare, kProfile, -1, 0) & kCompareDataBit) ? 1 : 0));
         },
         S("0 0")},
        {"view toggle", false,
         [](Windows& w) { w.frame.ExecuteCommand(KQ_CMD_GRID_LINES); },
         [](Windows&) { return QString::number(KQGetSettingInt(S("ViewOptions"), S("VIEW"), -1, 0)); },
         QString::number(KQ_VIEW_DEFAULT)},
        // Last: the window closes.
        {"window placement", true,
         [](Windows& w) {
             w.frame.showMaximized();
             w.frame.close();
         },
         [](Windows&) { return QString::number(KQGetRegDword(kApplication, S("WP"), 0, 0)); },
         S("1")},
    };
    return cases;
}

TEST(SettingsThatCannotBeSaved, AreToldOncePerFileAndTheSessionShowsTheFile)
{
    KQSetAppClosing(false);
    // What the files hold.
    KQAddRecentWorkspace(kqtest::ProcessTempDir() + S("/Old.vym"));
    ASSERT_EQ(KQGetRecentWorkspace(0), kqtest::ProcessTempDir() + S("/Old.vym"));
    ASSERT_TRUE(KQSetRegDword(kApplication, S("WP"), 1));
    ASSERT_TRUE(KQSetSettingInt(kCompare, kProfile, 0));
    ASSERT_TRUE(KQSetSettingInt(S("ViewOptions"), S("VIEW"), KQ_VIEW_DEFAULT));

    CMainFrame::Options options;
    options.splashDelayMs = 10;
    options.tipLibraryFolder = kqtest::ProcessTempDir() + S("/no-tips");
    CMainFrame frame(options);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    KQComparisonWizardInput input;
    input.leftNames = {S("A")};
    input.rightNames = {S("A")};
    input.owner = &frame;
    CComparisonWizardDlg wizard(input, &frame);
    wizard.show();
    ASSERT_NE(CompareData(wizard), nullptr);
    ASSERT_FALSE(CompareData(wizard)->isChecked());

    const QString registryFile =
        QSettings(QSettings::NativeFormat, QSettings::UserScope, S("zoTremont"), S("VYM 4.0"))
            .fileName();
    const QString idbFile = KQGetAppIdbPath();
    const std::vector<WriteCase>& cases = Cases();
    // In the child: bit i when case i reads other than the file, bit 6 when the boxes are not
    // one for each file, naming it.
    const int result = kqtest::RunWithFileSizeLimit(1, [&] {
        kqtest::ScriptedBoxes boxes;
        Windows windows{frame, wizard};
        int failures = 0;
        for (std::size_t i = 0; i < cases.size(); ++i) {
            cases[i].write(windows);
            if (cases[i].read(windows) != cases[i].held)
                failures |= 1 << i;
        }
        const QStringList texts = boxes.Texts();
        if (texts.size() != 2 || !texts.at(0).contains(registryFile)
            || !texts.at(1).contains(idbFile)
            || !texts.at(0).startsWith(S("The settings could not be saved to ")))
            failures |= 1 << 6;
        return failures;
    });
    ASSERT_GE(result, 0) << "the child did not end normally";
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(result & (1 << i), 0) << cases[i].name << ": the session does not show the file";
    EXPECT_EQ(result & (1 << 6), 0) << "not told once for each file";

    // The files in this process: as they were.
    EXPECT_EQ(KQGetRecentWorkspace(0), kqtest::ProcessTempDir() + S("/Old.vym"));
    EXPECT_EQ(KQGetRegDword(kApplication, S("WP"), 0, 0), 1u);
    EXPECT_EQ(KQGetSettingInt(kCompare, kProfile, -1, 0), 0);
    wizard.close();
    frame.close();
    KQSetAppClosing(false);
}

} // namespace
