// The two libraries in a process without a QGuiApplication (the test main makes only a
// QCoreApplication): nothing that needs one runs, and both see the process-wide values of the
// program's one core library. The virtual table wizard library keeps what the program hands it.

#include "controls/imagelist.h"
#include "core/documents/workspace.h"
#include "core/settings/storecontext.h"
#include "core/tracelog.h"
#include "tools/brimlet.h"
#include "vtwizard/fellwick.h"
#include "vtwizard/vtwstate.h"

#include "support/testenv.h"
#include "support/tracecapture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>

namespace {

TEST(LibraryBinding, NoPicturesWithoutAGuiApplication)
{
    ASSERT_EQ(qobject_cast<QGuiApplication*>(QCoreApplication::instance()), nullptr);
    EXPECT_EQ(VYM_ShowSplash("Version 4.0"), 0);
    EXPECT_EQ(VYM_CloseSplash(), 0);
    KQImageList list(QSize(16, 16));
    EXPECT_EQ(VYM_LoadTreeImageList(&list), 0);
    EXPECT_EQ(VYM_LoadToolBarImageList(&list, 0, 0), 0);
    VYM_LoadTreeListImageList(&list, 1);
    EXPECT_EQ(list.GetImageCount(), 0);
    EXPECT_EQ(VYM_LoadIcon(310), nullptr);
}

// The trace log the program registers through the core library is the one both libraries
// write to: a library carrying a core of its own would see no log and write nothing.
TEST(LibraryBinding, BothLibrariesSeeTheProgramsTraceLog)
{
    TraceCapture trace;
    VYM_ShowSplash(nullptr);
    KQVTWInitInfo info;
    info.applicationPath = "/opt/vym/";
    info.productVersion = "4.0";
    info.build = "4.0.27956";
    ASSERT_EQ(VTW_InitializeDLL(&info), 1);
    const std::string text = trace.Text();
    EXPECT_NE(text.find("VYM_ShowSplash - no application object"), std::string::npos) << text;
    EXPECT_NE(text.find("VTW_InitializeDLL - application path '/opt/vym/', version '4.0', "
                        "build '4.0.27956'"),
              std::string::npos)
        << text;
}

TEST(VirtualTableWizardLibrary, KeepsTheHostAndTheTexts)
{
    KQTraceLog host;
    KQVTWInitInfo info;
    info.host = &host;
    info.applicationPath = "/opt/vym/";
    info.productVersion = "4.0";
    info.build = nullptr;
    ASSERT_EQ(VTW_InitializeDLL(&info), 1);
    const KQVTWLibraryState& state = KQVTWState();
    EXPECT_EQ(state.host, &host);
    EXPECT_EQ(state.applicationPath, QStringLiteral("/opt/vym/"));
    EXPECT_EQ(state.productVersion, QStringLiteral("4.0"));
    EXPECT_EQ(state.build, QString());

    // A null block changes nothing.
    EXPECT_EQ(VTW_InitializeDLL(nullptr), 0);
    EXPECT_EQ(KQVTWState().host, &host);
    EXPECT_EQ(KQVTWState().applicationPath, QStringLiteral("/opt/vym/"));
}

TEST(VirtualTableWizardLibrary, KeepsAt1023CharactersOfEachText)
{
    struct CutCase
    {
        const char* name;
        QString unit; // one character
    };
    const std::vector<CutCase> cases = {
        {"ASCII", QStringLiteral("a")},
        {"two bytes", QString::fromUtf8("\xC3\xA9")},
        {"three bytes", QString::fromUtf8("\xE4\xB8\xAD")},
        {"four bytes", QString::fromUtf8("\xF0\x9F\x98\x80")},
    };
    for (const CutCase& c : cases) {
        const QString path = QStringLiteral("/") + c.unit.repeated(1999);
        const QByteArray utf8 = path.toUtf8();
        KQVTWInitInfo info;
        info.applicationPath = utf8.constData();
        info.productVersion = utf8.constData();
        info.build = utf8.constData();
        ASSERT_EQ(VTW_InitializeDLL(&info), 1) << c.name;
        const QString expected = QStringLiteral("/") + c.unit.repeated(1022);
        EXPECT_EQ(KQVTWState().applicationPath, expected) << c.name;
        EXPECT_EQ(KQVTWState().productVersion, expected) << c.name;
        EXPECT_EQ(KQVTWState().build, expected) << c.name;
        EXPECT_EQ(KQVTWState().applicationPath.toUcs4().size(), 1023) << c.name;
    }
}

TEST(VirtualTableWizardLibrary, ShowRestoresTheProgramsStoreContext)
{
    KQVTWInitInfo info;
    info.productVersion = "4.0";
    info.build = "4.0.27956";
    VTW_InitializeDLL(&info);
    const QString before = KQGetProductTitle();
    KQWorkspace workspace{QString(), QString()};
    KQVTWShowInfo show;
    show.dataSourceName = QStringLiteral("KQ_SQLite_Left");
    show.workspace = &workspace;
    // Without a widget application the wizard shows no window and answers 0.
    EXPECT_EQ(VTW_Show(&show), 0);
    EXPECT_EQ(KQGetProductTitle(), before);
    EXPECT_EQ(KQGetStoreWorkspace(), nullptr);
}

} // namespace
