/*
 * Checks how the batch wizard saves its settings to a strategy file and reads them back, using the
 * wizard itself and real files in a temporary folder. The helpers put a wizard into a known state
 * and turn that state into one line of text, so a test can compare the wizard before and after a
 * load. One test goes by way of the file pickers, whose answers must be set before the call, and
 * the others pass a path directly. The failure tests demand one box and an unchanged file or
 * wizard.
 */
#include "compare/ui/comparisonwizarddlg.h"
#include "controls/recordlistctrl.h"
#include "core/options/comparisonoptions.h"
#include "core/settings/settings.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "support/filesizelimit.h"
#include "support/recordingboxes.h"
#include "support/recordingdesktop.h"
#include "support/screenshot.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <csignal>
#include <ostream>
#include <string>
#include <unistd.h>

namespace {

// One right name against two left ones makes the second row B with an empty right side, the case
// in which a pair is written as <B> <>.
KQComparisonWizardInput input()
{
    KQComparisonWizardInput in;
    in.leftNames = {QStringLiteral("A"), QStringLiteral("B")};
    in.rightNames = {QStringLiteral("A")};
    return in;
}

QCheckBox* box(CComparisonWizardDlg& dlg, int id)
{
    return qobject_cast<QCheckBox*>(dlg.GetControl(id));
}

QLineEdit* fileEdit(CComparisonWizardDlg& dlg)
{
    return qobject_cast<QLineEdit*>(dlg.GetControl(1190));
}

// The wizard's state as one text: aspects, report mode, file, rows.
QString state(CComparisonWizardDlg& dlg)
{
    // After setEdgeCase() with r.xml the text is "10101 xml r.xml#+A|A;-B|;": five boxes, the
    // mode, the file, then the check mark, left and right name of each row.
    QString s;
    for (int id : {1181, 1185, 1184, 1194, 1186})
        s += box(dlg, id)->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
    s += box(dlg, 1187)->isChecked() ? QStringLiteral(" xml ") : QStringLiteral(" screen ");
    s += fileEdit(dlg)->text() + QLatin1Char('#');
    CRecordListCtrl* list = dlg.GetPairList();
    for (int row = 0; row < list->GetRowCount(); ++row)
        s += (list->GetCheck(row) ? QStringLiteral("+") : QStringLiteral("-")) +
             list->GetItemText(row, 1) + QLatin1Char('|') + list->GetItemText(row, 2) +
             QLatin1Char(';');
    return s;
}

// The edge case: row 1 checked with A on both sides, row 2 unchecked with B on the left only.
void setEdgeCase(CComparisonWizardDlg& dlg, const QString& file)
{
    for (int id : {1181, 1185, 1184, 1194, 1186}) {
        const bool on = id == 1181 || id == 1184 || id == 1186;
        // A click toggles the box, so it is sent where the value differs. Unlike setChecked() it
        // also emits clicked(), as a user's click does.
        if (box(dlg, id)->isChecked() != on)
            box(dlg, id)->click();
    }
    dlg.SetReportMode(true);
    fileEdit(dlg)->setText(file);
    dlg.GetPairList()->SetCheck(0, true);
    dlg.GetPairList()->SetCheck(1, false);
}

// A file that cannot be opened gives a text of its own, so it is not mistaken for an empty one.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// A failed ASSERT leaves this function and not the calling test. The file is closed on return, so
// its bytes are there for the wizard to read.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST(WizardStrategy, SaveLoadSaveKeepsBytesAndState)
{
    kqtest::RecordingBoxes boxes;
    QTemporaryDir dir(kqtest::ProcessTempDir() + QStringLiteral("/strategy-XXXXXX"));
    kqtest::RecordingDesktop desktop;
    CComparisonWizardDlg dlg(input());
    ASSERT_EQ(dlg.GetPairList()->GetRowCount(), 2);
    setEdgeCase(dlg, QStringLiteral("reports////r.xml"));
    const QString before = state(dlg);

    // No extension is given, and the file is then looked for as batch.txt: saving adds it.
    desktop.saveFileAnswer = dir.filePath(QStringLiteral("batch"));
    ASSERT_TRUE(dlg.OnSaveStrategy());
    const QString path = dir.filePath(QStringLiteral("batch.txt"));
    const QByteArray bytes = readAll(path);
    // The keywords as spelled here and the line ends of two carriage returns and a line feed are
    // compared as bytes, so a change to either fails.
    EXPECT_TRUE(bytes.contains("   <compare structute:true>\r\r\n   <compare primary key:false>"
                               "\r\r\n   <compare index:true>\r\r\n"));
    EXPECT_TRUE(bytes.contains("   <File name:reports/r.xml>\r\r\n"));
    // A pair is its check sign and two bracketed names: B, unchecked and without a partner, is
    // <-<B> <>>.
    EXPECT_TRUE(bytes.contains(" <Pairs>\r\r\n   <+<A> <A>>\r\r\n   <-<B> <>>\r\r\n </Pairs>\r\r\n"
                               "\r\r\n</Comparison Strategy>\r\r\n"));

    // Another state, then the file back.
    box(dlg, 1186)->click();
    dlg.SetReportMode(false);
    fileEdit(dlg)->setText(QStringLiteral("other.xml"));
    dlg.GetPairList()->SetCheck(1, true);
    desktop.openFileAnswer = path;
    dlg.OnLoadStrategy();
    EXPECT_EQ(state(dlg), QString(before).replace(QStringLiteral("////"), QStringLiteral("/")));
    EXPECT_TRUE(desktop.openFileAsked.value(0).endsWith(QStringLiteral("TXT Files (*.txt);;All Files (*)")));
    // An ending of .TXT counts as the extension, so nothing is added to it.
    const QString again = dir.filePath(QStringLiteral("again.TXT"));
    desktop.saveFileAnswer = again;
    ASSERT_TRUE(dlg.OnSaveStrategy());
    // Saving what was loaded gives the same bytes, so repeated loads and saves do not drift.
    EXPECT_EQ(readAll(again), bytes);
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(QLatin1Char('|')).toStdString();
    kqtest::SaveScreenshot(&dlg, QStringLiteral("loaded"));
}

// Load: the pairs of a file against the wizard's rows and names.
struct PairsCase
{
    const char* name;
    const char* pairs;
    const char* rows;
};

class WizardStrategyPairs : public testing::TestWithParam<PairsCase>
{
};

TEST_P(WizardStrategyPairs, RowsFollowThePairs)
{
    kqtest::RecordingBoxes boxes;
    QTemporaryDir dir(kqtest::ProcessTempDir() + QStringLiteral("/strategy-XXXXXX"));
    CComparisonWizardDlg dlg(input());
    dlg.GetPairList()->SetCheck(0, true);
    dlg.GetPairList()->SetCheck(1, true);
    const QString path = dir.filePath(QStringLiteral("s.txt"));
    // The pairs block alone, with plain line feeds and no closing tag, is enough for a load to
    // succeed.
    writeFile(path, QByteArray(" <Pairs>\n") + GetParam().pairs);
    ASSERT_TRUE(dlg.LoadStrategyFrom(path));
    QString rows = state(dlg);
    rows = rows.mid(rows.lastIndexOf(QLatin1Char('#')) + 1);
    EXPECT_EQ(rows, QString::fromUtf8(GetParam().rows));
}

// Pairs fill the rows from the top. Three pairs add a third row; one pair leaves the second row
// empty and unchecked. A name the groups lack is marked "(not exist)" and its row is unchecked
// despite the +, as is a pair of two empty names. In MalformedEnds the second line lacks its
// closing brackets, so reading stops there: A|A stays, and the well-formed <+<B> <A>> after it is
// not taken.
INSTANTIATE_TEST_SUITE_P(
    Files, WizardStrategyPairs,
    testing::Values(
        // A name of another letter case takes the group's spelling (a DBMS that reads names
        // without regard to case).
        PairsCase{"MoreInsertRows", "   <+<a> <A>>\n   <+<B> <>>\n   <+<B> <a>>\n",
                  "+A|A;+B|;+B|A;"},
        PairsCase{"FewerUncheckTheRest", "   <+<B> <A>>\n", "+B|A;-|;"},
        PairsCase{"UnknownNames", "   <+<Zed> <A>>\n   <+<A> <Q>>\n",
                  "-Zed (not exist)|A;-A|Q (not exist);"},
        PairsCase{"BothEmptyNeverChecked", "   <+<> <>>\n", "-|;-|;"},
        PairsCase{"MalformedEnds", "   <+<A> <A>>\n   <+<B\n   <+<B> <A>>\n", "+A|A;-|;"}),
    [](const testing::TestParamInfo<PairsCase>& tpi) { return std::string(tpi.param.name); });

// Bad targets for Save: the message, and an older file left whole.
struct SaveFailCase
{
    const char* name;
    const char* target; // below the test's folder
    const char* file;   // the report path in the wizard
    const char* message;
};

class WizardStrategySaveFails : public testing::TestWithParam<SaveFailCase>
{
};

TEST_P(WizardStrategySaveFails, NothingIsWrittenAndTheUserIsTold)
{
    const SaveFailCase& c = GetParam();
    kqtest::RecordingBoxes boxes;
    QTemporaryDir dir(kqtest::ProcessTempDir() + QStringLiteral("/strategy-XXXXXX"));
    writeFile(dir.filePath(QStringLiteral("old.txt")), "older file");
    QDir(dir.path()).mkdir(QStringLiteral("folder"));
    CComparisonWizardDlg dlg(input());
    setEdgeCase(dlg, QString::fromUtf8(c.file));
    const QString target = dir.filePath(QString::fromUtf8(c.target));
    EXPECT_FALSE(dlg.SaveStrategyTo(target));
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts.at(0).startsWith(QString::fromUtf8(c.message)))
        << boxes.texts.at(0).toStdString();
    // In AngleInPath the target is old.txt itself, so this shows that the refusal leaves even the
    // file it was aimed at untouched.
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("old.txt"))), QByteArray("older file"));
}

// The first case fails on the report name, the others on the target: a folder that does not exist,
// a file used as a folder, and a folder in place of the file.
INSTANTIATE_TEST_SUITE_P(
    Targets, WizardStrategySaveFails,
    testing::Values(
        SaveFailCase{"AngleInPath", "old.txt", "r<1>.xml",
                     "The name 'r<1>.xml' contains '<' or '>' and cannot be saved"},
        SaveFailCase{"MissingFolder", "nowhere/s.txt", "r.xml", "Error of saving into file "},
        SaveFailCase{"BelowAFile", "old.txt/s.txt", "r.xml", "Error of saving into file "},
        SaveFailCase{"AFolder", "folder", "r.xml", "Error of saving into file "}),
    [](const testing::TestParamInfo<SaveFailCase>& tpi) { return std::string(tpi.param.name); });

// A table whose name holds a line break cannot go into a strategy file (read back, the pairs
// after it would shift by one): the save says so and writes nothing.
TEST(WizardStrategy, LineBreakInATableNameIsRefused)
{
    kqtest::RecordingBoxes boxes;
    QTemporaryDir dir(kqtest::ProcessTempDir() + QStringLiteral("/strategy-XXXXXX"));
    KQComparisonWizardInput in;
    in.leftNames = {QStringLiteral("A"), QStringLiteral("two\nlines")};
    in.rightNames = {QStringLiteral("A"), QStringLiteral("two\nlines")};
    CComparisonWizardDlg dlg(in);
    const QString target = dir.filePath(QStringLiteral("s.txt"));
    EXPECT_FALSE(dlg.SaveStrategyTo(target));
    ASSERT_EQ(boxes.texts.size(), 1);
    // The message shows the line break as the visible sign U+240A, so the box keeps the name on
    // one line.
    EXPECT_EQ(boxes.texts.at(0), QStringLiteral("The name 'two\u240Alines' contains a line break "
                                                "and cannot be saved in a strategy file."));
    EXPECT_FALSE(QFile::exists(target));
}

TEST(WizardStrategy, FullDiskLeavesTheOlderFileWhole)
{
    QTemporaryDir dir(kqtest::ProcessTempDir() + QStringLiteral("/strategy-XXXXXX"));
    const QString path = dir.filePath(QStringLiteral("old.txt"));
    writeFile(path, "older file");
    KQComparisonWizardInput in;
    // A pair line here has at least 28 bytes, so 200 of them pass 5,000 and cross the limit of
    // 1024 during the save.
    for (int i = 0; i < 200; ++i) {
        in.leftNames << QStringLiteral("table_%1").arg(i);
        in.rightNames << QStringLiteral("table_%1").arg(i);
    }
    CComparisonWizardDlg dlg(in);
    const int answer = kqtest::RunWithFileSizeLimit(1024, [&]() -> int {
        // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
        // the write fail with an error that the save can report.
        std::signal(SIGXFSZ, SIG_IGN);
        alarm(60);
        kqtest::RecordingBoxes boxes;
        const bool saved = dlg.SaveStrategyTo(path);
        // The result has to fit an int: 1 is a refused save with one box of the right text, 2 is
        // anything else.
        return !saved && boxes.texts.size() == 1 &&
                       boxes.texts.at(0).startsWith(QStringLiteral("Error of saving into file "))
                   ? 1
                   : 2;
    });
    EXPECT_EQ(answer, 1);
    // The old bytes must survive whole, which a save straight into the file would not manage:
    // opening it for plain writing would already have emptied it.
    EXPECT_EQ(readAll(path), QByteArray("older file"));
}

struct LoadFailCase
{
    const char* name;
    const char* path;
};

class WizardStrategyLoadFails : public testing::TestWithParam<LoadFailCase>
{
};

TEST_P(WizardStrategyLoadFails, CannotOpenAndTheWizardIsUnchanged)
{
    kqtest::RecordingBoxes boxes;
    QTemporaryDir dir(kqtest::ProcessTempDir() + QStringLiteral("/strategy-XXXXXX"));
    QDir(dir.path()).mkdir(QStringLiteral("folder"));
    CComparisonWizardDlg dlg(input());
    setEdgeCase(dlg, QStringLiteral("r.xml"));
    const QString before = state(dlg);
    EXPECT_FALSE(dlg.LoadStrategyFrom(dir.filePath(QString::fromUtf8(GetParam().path))));
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts.at(0).startsWith(QStringLiteral("Cannot open file ")));
    EXPECT_EQ(state(dlg), before);
}

// The comparison kinds of a file are taken where the wizard offers them; two stored procedure
// groups offer none: the boxes and the profile stay, and the user is told.
TEST(WizardStrategy, KindsAreTakenOnlyWhereOffered)
{
    kqtest::RecordingBoxes boxes;
    QTemporaryDir dir(kqtest::ProcessTempDir() + QStringLiteral("/strategy-XXXXXX"));
    const QString path = dir.filePath(QStringLiteral("kinds.txt"));
    {
        CComparisonWizardDlg tables(input());
        setEdgeCase(tables, QStringLiteral("r.xml"));
        ASSERT_TRUE(tables.SaveStrategyTo(path));
    }
    const QString section = QString::fromLatin1(KQ_SETTINGS_COMPARE_SECTION);
    const QString profileName = QString::fromLatin1(KQ_SETTING_PROFILE);
    for (const bool procedures : {true, false}) {
        SCOPED_TRACE(procedures ? "procedures" : "tables");
        boxes.texts.clear();
        KQTableInfo groups[2];
        for (KQTableInfo& g : groups)
            g.m_kind = procedures ? KQ_OBJ_PROCEDURES : KQ_OBJ_TABLES;
        KQComparisonWizardInput in = input();
        in.left = &groups[0];
        in.right = &groups[1];
        CComparisonWizardDlg dlg(in);
        // Starts with 1185 alone, 01000, which differs from the file's 10101, so kinds taken from
        // the file can be told from kinds left as they were.
        for (int id : {1181, 1185, 1184, 1194, 1186})
            if (box(dlg, id)->isChecked() != (id == 1185))
                box(dlg, id)->setChecked(id == 1185);
        KQSetSettingInt(section, profileName, 1 << 21);
        // Kinds that are not offered do not make the load fail; it returns true for procedures
        // too.
        ASSERT_TRUE(dlg.LoadStrategyFrom(path));
        QString kinds;
        for (int id : {1181, 1185, 1184, 1194, 1186})
            kinds += box(dlg, id)->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
        const int profile = KQGetSettingInt(section, profileName, 0, 0);
        if (procedures) {
            EXPECT_EQ(kinds, QStringLiteral("01000"));
            EXPECT_EQ(profile, 1 << 21);
            ASSERT_EQ(boxes.texts.size(), 1);
            EXPECT_TRUE(boxes.texts[0].contains(QStringLiteral("stay as the wizard set them")))
                << boxes.texts[0].toStdString();
        } else {
            EXPECT_EQ(kinds, QStringLiteral("10101"));
            // Box n of the list, counted from 0, is bit 20 + n of the profile: 10101 sets bits 20,
            // 22 and 24, and the 01000 above is bit 21.
            EXPECT_EQ(profile, (1 << 20) | (1 << 22) | (1 << 24));
            EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(QLatin1Char('|')).toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, WizardStrategyLoadFails,
                         testing::Values(LoadFailCase{"Folder", "folder"},
                                         LoadFailCase{"Missing", "missing.txt"}),
                         [](const testing::TestParamInfo<LoadFailCase>& tpi) {
                             return std::string(tpi.param.name);
                         });

} // namespace
