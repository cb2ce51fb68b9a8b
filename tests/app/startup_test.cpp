// The main program's start-up rules: the application folder, the workspace named on the
// command line, the trace log's file name, the splash line, the status bar picture of each
// object kind and the help file's place.

#include "app/data/startup.h"
#include "core/documents/workspace.h"
#include "dbaccess/schema/objectkinds.h"
#include "platform/registry.h"

#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <vector>

namespace {

// The folder the two functions get as the program's own place. It is expected back when nothing is
// stored or an empty string is stored.
const QString kProgramFolder = QStringLiteral("/opt/zoTremont/VYM 4.0/bin/");

TEST(StartupRules, ApplicationFolderFromTheStoredValue)
{
    struct PathCase
    {
        const char* name;
        // False leaves the registry value absent and gives the pure rule a null string. A stored
        // empty string is a case of its own, with the same answer.
        bool present;
        QString stored;
        // Expected from both functions and again as the stored value. "/srv/vym" without its slash
        // comes back without one, so a stored folder is not normalised.
        QString used;
    };
    const std::vector<PathCase> cases = {
        {"missing", false, QString(), kProgramFolder},
        {"empty", true, QStringLiteral(""), kProgramFolder},
        {"set", true, QStringLiteral("/srv/vym/"), QStringLiteral("/srv/vym/")},
        {"set without slash", true, QStringLiteral("/srv/vym"), QStringLiteral("/srv/vym")},
    };
    for (const PathCase& c : cases) {
        // The pure rule.
        EXPECT_EQ(KQResolveAppPath(c.present ? c.stored : QString(), kProgramFolder), c.used)
            << c.name;
        // The rule on the registry: the value in force is stored.
        KQDeleteRegValue(QStringLiteral("Application"), QStringLiteral("Path"));
        // KQApplyAppPathRule leaves a Path behind, so the deletion above and this condition
        // together make a case with no value start with none.
        if (c.present)
            KQSetRegString(QStringLiteral("Application"), QStringLiteral("Path"), c.stored);
        EXPECT_EQ(KQApplyAppPathRule(kProgramFolder), c.used) << c.name;
        QStringList names;
        KQListRegValues(QStringLiteral("Application"), &names);
        EXPECT_TRUE(names.contains(QStringLiteral("Path"))) << c.name;
        // The default "?" differs from each expected folder, so a value that cannot be read does
        // not pass for a stored one.
        EXPECT_EQ(KQGetRegString(QStringLiteral("Application"), QStringLiteral("Path"),
                                 QStringLiteral("?"), 0),
                  c.used)
            << c.name;
    }
}

// The first argument is the program itself and is skipped, as are options such as --verbose. What
// comes next is taken as it stands.
TEST(StartupRules, PendingWorkspaceIsTheFirstPositionalArgument)
{
    struct ArgumentCase
    {
        const char* name;
        QStringList arguments;
        // Qt compares a null and an empty string as equal, so "none" accepts either.
        QString pending;
    };
    const QString program = QStringLiteral("/opt/vym/zendrel");
    // The name is passed on without a look at the disk: /nowhere/x.vym is answered although no
    // such file is expected to exist. Of "a b.vym" and "c.vym" the first is taken and its blank is
    // kept.
    const std::vector<ArgumentCase> cases = {
        {"none", {program}, QString()},
        {"one",
         {program, QStringLiteral("/home/u/Sales.vym")},
         QStringLiteral("/home/u/Sales.vym")},
        {"a missing file",
         {program, QStringLiteral("/nowhere/x.vym")},
         QStringLiteral("/nowhere/x.vym")},
        {"two",
         {program, QStringLiteral("a b.vym"), QStringLiteral("c.vym")},
         QStringLiteral("a b.vym")},
        {"an option first",
         {program, QStringLiteral("--verbose"), QStringLiteral("c.vym")},
         QStringLiteral("c.vym")},
        {"blanks and unicode",
         {program, QString::fromUtf8("/tmp/Caf\xC3\xA9 W/w.vym")},
         QString::fromUtf8("/tmp/Caf\xC3\xA9 W/w.vym")},
    };
    for (const ArgumentCase& c : cases)
        EXPECT_EQ(KQPendingWorkspaceFromArguments(c.arguments), c.pending) << c.name;
}

TEST(StartupRules, LogFileNamesAndFolders)
{
    // Month 3 and day 7 are padded to 03 and 07, so names of four-digit years have one width and
    // sort by date.
    EXPECT_EQ(KQMakeLogFileName(2026, 3, 7), QStringLiteral("2026_03_07_VYM_Log.txt"));
    EXPECT_EQ(KQMakeLogFileName(1999, 12, 31), QStringLiteral("1999_12_31_VYM_Log.txt"));
    // The slash is added when the folder lacks one and not doubled when it has one.
    EXPECT_EQ(KQJoinFolderAndFile(QStringLiteral("/var/log/vym"), QStringLiteral("f.txt")),
              QStringLiteral("/var/log/vym/f.txt"));
    EXPECT_EQ(KQJoinFolderAndFile(QStringLiteral("/var/log/vym/"), QStringLiteral("f.txt")),
              QStringLiteral("/var/log/vym/f.txt"));
    // An empty folder gives the bare name. A slash put in front would point at the root folder.
    EXPECT_EQ(KQJoinFolderAndFile(QString(), QStringLiteral("f.txt")), QStringLiteral("f.txt"));
}

TEST(StartupRules, SplashLineLeavesOutEmptyParts)
{
    EXPECT_EQ(KQMakeSplashLine(QStringLiteral("4.0"), QStringLiteral("4.0.27956")),
              QStringLiteral("Version 4.0, build 4.0.27956"));
    EXPECT_EQ(KQMakeSplashLine(QStringLiteral("4.0"), QString()), QStringLiteral("Version 4.0"));
    // Without a version the build opens the line, hence the capital letter that "build" lacks
    // after the comma.
    EXPECT_EQ(KQMakeSplashLine(QString(), QStringLiteral("4.0.27956")),
              QStringLiteral("Build 4.0.27956"));
    EXPECT_EQ(KQMakeSplashLine(QString(), QString()), QString());
}

TEST(StartupRules, StatusPictureOfEachObjectKind)
{
    // Pairs of kind and picture index, where -1 means no picture. The _OFF kinds share the picture
    // of their plain kind, and the bare numbers 20 and -1 must give -1 instead of an index.
    const std::vector<std::pair<std::int32_t, int>> cases = {
        {KQ_OBJ_NONE, -1},
        {KQ_OBJ_ROOT, 0},
        {KQ_OBJ_DATASOURCES, 1},
        {KQ_OBJ_DSN, 3},
        {KQ_OBJ_TABLES, 2},
        {KQ_OBJ_VIEWS, 2},
        {KQ_OBJ_PROCEDURES, 8},
        {KQ_OBJ_TABLE, 4},
        {KQ_OBJ_VIEW, 5},
        {KQ_OBJ_PROCEDURE, 9},
        {KQ_OBJ_PROCEDURE_OFF, 9},
        {KQ_OBJ_FIELD, 4},
        {KQ_OBJ_FIELD_OFF, 4},
        {KQ_OBJ_TABLE_OFF, 4},
        {KQ_OBJ_VIEW_OFF, 5},
        {KQ_OBJ_DSN_FLAGGED, 3},
        {KQ_OBJ_SCHEMA, 6},
        {KQ_OBJ_VIRTUALTABLES, 2},
        {KQ_OBJ_VIRTUALTABLE, 7},
        {KQ_OBJ_VIRTUALFIELD, 4},
        {20, -1},
        {-1, -1},
    };
    for (const auto& [kind, image] : cases)
        EXPECT_EQ(KQStatusImageOfKind(kind), image) << kind;
}

TEST(StartupRules, HelpFileUnderTheApplicationFolder)
{
    // With or without the closing slash the folder gives the same path.
    EXPECT_EQ(KQMakeHelpFilePath(QStringLiteral("/opt/vym/")),
              QStringLiteral("/opt/vym/Help/VYMHelp.html"));
    EXPECT_EQ(KQMakeHelpFilePath(QStringLiteral("/opt/vym")),
              QStringLiteral("/opt/vym/Help/VYMHelp.html"));
    // Quotes are taken out: the leading one vanishes and the inner one becomes a blank, so
    // "/opt/v"ym/ turns into /opt/v ym/.
    EXPECT_EQ(KQMakeHelpFilePath(QStringLiteral("\"/opt/v\"ym/")),
              QStringLiteral("/opt/v ym/Help/VYMHelp.html"));
    // No folder gives no path, instead of /Help/VYMHelp.html under the root.
    EXPECT_EQ(KQMakeHelpFilePath(QString()), QString());
}

} // namespace

namespace {

// scripts/make-demo writes the demo workspace from this template, with the two data sources'
// names put in.
TEST(StartupRules, TheDemoWorkspaceTemplateIsAWorkspace)
{
    // The macro has to be a string literal, because it is joined to the rest of the path at
    // compile time.
    QFile in(QStringLiteral(KQ_SOURCE_DIR "/demo/VYM_Demo.vym.in"));
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QByteArray text = in.readAll();
    text.replace("@DSN_1@", "VYM_Tidewell_DemoDB_SQLite_1");
    text.replace("@DSN_2@", "VYM_Tidewell_DemoDB_SQLite_2");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("VYM_Demo.vym"));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(text);
    // The file object lives to the end of the test, so without this close Load could read a file
    // whose bytes are still buffered.
    out.close();
    // The braces matter: with round brackets this line would declare a function.
    KQWorkspace workspace{QString(), QString()};
    ASSERT_EQ(workspace.Load(path), 1);
    EXPECT_EQ(workspace.GetName(), QStringLiteral("VYM_Demo"));
    QStringList names;
    workspace.GetConnectionNames(&names);
    // The lists are compared in order, so the first placeholder's data source has to come first.
    EXPECT_EQ(names, (QStringList{QStringLiteral("VYM_Tidewell_DemoDB_SQLite_1"),
                                  QStringLiteral("VYM_Tidewell_DemoDB_SQLite_2")}));
}

} // namespace
