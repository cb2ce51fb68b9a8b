// Where a file name the user typed goes: into the open workspace's folder, without one into the
// caller's folder, else the documents folder, else home; never into the folder the program was
// started from.

#include "core/appcontext.h"
#include "core/documents/startfolder.h"
#include "core/documents/workspace.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

class TypedPath : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        savedHome = qgetenv("HOME");
        savedFolder = QDir::currentPath();
        for (const char* sub : {"home", "run", "ws"})
            ASSERT_TRUE(QDir().mkpath(Path(sub)));
        qputenv("HOME", Path("home").toLocal8Bit());
        // The folder the program was started from.
        ASSERT_TRUE(QDir::setCurrent(Path("run")));
    }
    void TearDown() override
    {
        KQSetCurrentWorkspaceHolder(nullptr);
        QDir::setCurrent(savedFolder);
        qputenv("HOME", savedHome);
    }
    QString Path(const char* sub) const { return dir.path() + S("/") + S(sub); }

    QTemporaryDir dir{kqtest::ProcessTempDir() + S("/typedpath-XXXXXX")};
    QByteArray savedHome;
    QString savedFolder;
};

TEST_F(TypedPath, NamesWithoutAFolderNeverLandInTheStartFolder)
{
    KQWorkspace workspace(Path("ws"), S("W"));
    KQWorkspace* open = nullptr;
    KQSetCurrentWorkspaceHolder(&open);
    struct Case
    {
        const char* label;
        bool workspace;         // a workspace is open
        const char* fallback;   // the caller's folder without a workspace ("" none)
        bool documents;         // the home has a documents folder
        const char* typed;
        QString expected;
    };
    const Case cases[] = {
        {"empty stays empty", true, "", false, "", QString()},
        {"absolute stays", true, "", false, "/x/r.html", S("/x/r.html")},
        {"bare name in the workspace", true, "reports", false, "r.html", Path("ws") + S("/r.html")},
        {"relative folder in the workspace", true, "", false, "sub/../a/r.html",
         Path("ws") + S("/a/r.html")},
        {"without a workspace: the caller's folder", false, "reports", true, "r.html",
         Path("reports") + S("/r.html")},
        {"without a workspace: documents", false, "", true, "r.html",
         Path("home") + S("/Documents/r.html")},
        {"without a workspace or documents: home", false, "", false, "r.html",
         Path("home") + S("/r.html")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        open = c.workspace ? &workspace : nullptr;
        QDir(Path("home") + S("/Documents")).removeRecursively();
        if (c.documents) {
            ASSERT_TRUE(QDir().mkpath(Path("home") + S("/Documents")));
        }
        const QString fallback = *c.fallback ? Path(c.fallback) : QString();
        EXPECT_EQ(KQResolveTypedFilePath(S(c.typed), fallback), c.expected);
        if (!c.workspace && !fallback.isEmpty()) {
            EXPECT_TRUE(QFileInfo(fallback).isDir()) << "the caller's folder is made";
        }
    }
    EXPECT_TRUE(QDir(Path("run")).isEmpty());
}

} // namespace
