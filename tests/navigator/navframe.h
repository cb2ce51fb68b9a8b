#pragma once
// What the main-window tests over the navigators share: a shown main window with a workspace
// that lists test data sources, under a home folder of its own.

#include "app/comparisonengine.h"
#include "app/mainformdlg.h"
#include "app/mainframe.h"
#include "controls/treectrlex.h"
#include "core/appcontext.h"
#include "core/documents/workspace.h"
#include "dbaccess/connection.h"
#include "dbaccess/tree/treehelpers.h"
#include "navigator/navigatortreedlg.h"

#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>

namespace navtest {

inline const kqtest::TestDbms& Dbms(const char* name)
{
    for (const kqtest::TestDbms& d : kqtest::TestDatabases())
        if (d.name == name)
            return d;
    return kqtest::TestDatabases().front();
}

class FrameTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kqtest::TestDatabasesConfigured());
        KQSetAppClosing(false);
        savedHome = qgetenv("HOME");
        qputenv("HOME", (dir.path() + QStringLiteral("/home")).toLocal8Bit());
    }
    void TearDown() override
    {
        if (frame) {
            frame->CloseWorkspace();
            frame->close();
        }
        frame.reset();
        qputenv("HOME", savedHome);
        KQSetAppClosing(false);
    }
    // Opens a new workspace listing the data sources in a shown main window (with the
    // comparison engine given, else the program's).
    void Open(const QStringList& names, std::shared_ptr<KQComparisonEngine> engine = nullptr)
    {
        const QString folder = dir.path() + QStringLiteral("/E2E");
        ASSERT_TRUE(QDir().mkpath(folder));
        KQWorkspace workspace(folder, QStringLiteral("E2E"));
        for (const QString& name : names)
            workspace.AddConnection(KQConnectionEntry(name, QString(), 0));
        ASSERT_EQ(workspace.Save(), 1);
        CMainFrame::Options options;
        options.splashDelayMs = 10;
        options.tipLibraryFolder = kqtest::ProcessTempDir() + QStringLiteral("/no-tips");
        options.engine = std::move(engine);
        frame = std::make_unique<CMainFrame>(options);
        frame->resize(1200, 700);
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        QApplication::setActiveWindow(frame.get());
        ASSERT_EQ(frame->OpenWorkspace(workspace.GetFilePath()), 1);
        QApplication::processEvents();
    }
    CNavigatorTreeDlg* Navigator(int side) const
    {
        return frame->GetForm(side)->GetNavigatorTree();
    }
    // Connects the data source listed on the side's navigator; its connection, the side's only one.
    KQConnection* Connect(int side, const QString& dsn)
    {
        CTreeCtrlEx* tree = Navigator(side)->GetTreeCtrl();
        KQTreeItem* item = KQTreeFindChildByText(tree->GetTreeModel(),
                                                 tree->GetChildItem(tree->GetRootItem()), dsn);
        if (!item)
            return nullptr;
        tree->SelectItem(item);
        Navigator(side)->OnDblClk();
        const KQConnectionMap& map = Navigator(side)->Connections();
        return map.size() == 1 ? map.begin()->second.get() : nullptr;
    }
    // Selects the table of the connection's schema (or of the connection where no schema is
    // listed) on the side's navigator.
    bool SelectTable(int side, KQConnection* c, const QString& name)
    {
        CTreeCtrlEx* tree = Navigator(side)->GetTreeCtrl();
        KQTreeModel* model = tree->GetTreeModel();
        auto* top = static_cast<KQTreeItem*>(c->m_navigatorItem);
        KQTreeItem* schema =
            c->m_owner.isEmpty() ? top : KQTreeFindChildByText(model, top, c->m_owner);
        if (!schema)
            schema = top;
        KQTreeItem* table = KQTreeFindChildByText(
            model, KQTreeFindChildByText(model, schema, QStringLiteral("Tables")), name);
        if (!table)
            return false;
        tree->SelectItem(table);
        QApplication::processEvents();
        return true;
    }

    QTemporaryDir dir{kqtest::ProcessTempDir() + QStringLiteral("/navframe-XXXXXX")};
    QByteArray savedHome;
    std::unique_ptr<CMainFrame> frame;
};

} // namespace navtest
