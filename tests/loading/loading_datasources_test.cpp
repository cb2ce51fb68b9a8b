// The "Data Sources" folder of a navigator pane over private user and system ODBC files: the
// registry switches per pane, flagged data sources, data sources that are gone (their items,
// connections and registry values), and names no connection can use.

#include "../dbaccess/dbtestutil.h"
#include "support/privateodbc.h"
#include "../tree/tree_support.h"

#include "core/settings/settings.h"
#include "dbaccess/connection.h"
#include "dbaccess/loading/datasources.h"
#include "platform/odbcinstaller.h"
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <QFile>

#include <fstream>

using namespace kqtest;

namespace {

const PrivateOdbcFiles g_files(true);

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

class DataSourcesFolder : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(g_files.folder.empty());
        g_files.Reset();
        for (const QString& v : {S("UserDSN"), S("SystemDSN")})
            KQSetRegDword(S("ODBC"), v, 0x10001);
        root = tree.InsertItem(S("Workspace 'w'"), KQ_IMG_ROOT, KQ_IMG_ROOT, 0);
    }

    // A data source over a SQLite file of this test.
    void Write(KQDsnScope scope, const QString& name)
    {
        QString error;
        ASSERT_TRUE(KQWriteDataSource(scope, name, S("SQLite3"),
                                      {{S("Database"), place.Folder() + S("/") + name + S(".db")}},
                                      &error))
            << error.toStdString();
    }

    KQTreeItem* Folder() const { return KQTreeFindChildByText(&tree, root, S("Data Sources")); }
    // "name image" of the folder's items.
    QStringList Items() const
    {
        QStringList out;
        for (KQTreeItem* c = tree.GetChildItem(Folder()); c; c = tree.GetNextSiblingItem(c))
            out << QStringLiteral("%1 %2").arg(tree.GetItemText(c)).arg(tree.GetItemImage(c));
        return out;
    }

    SettingsPlace place;
    KQTreeModel tree;
    KQTreeItem* root = nullptr;
    KQConnectionMap connections;
};

// Low half of the switches for the left pane, high half for the right one.
TEST_F(DataSourcesFolder, EachPaneListsWhatItsSwitchesChoose)
{
    Write(KQDsnScope::User, S("kq22_user"));
    Write(KQDsnScope::System, S("kq22_system"));
    KQSetRegDword(S("ODBC"), S("UserDSN"), 1);
    KQSetRegDword(S("ODBC"), S("SystemDSN"), 0x10000);

    ASSERT_EQ(KQFillDataSourcesNode(&tree, &connections, 0, 0), 1);
    ASSERT_NE(Folder(), nullptr);
    EXPECT_EQ(tree.GetChildItem(root), Folder()); // the folder comes first
    EXPECT_EQ(tree.GetItemImage(Folder()), KQ_IMG_DATASOURCES);
    EXPECT_TRUE(tree.IsItemExpanded(Folder()));
    EXPECT_EQ(Items(), QStringList{S("kq22_user 2")});

    KQTreeModel right;
    right.InsertItem(S("Workspace 'w'"), KQ_IMG_ROOT, KQ_IMG_ROOT, 0);
    ASSERT_EQ(KQFillDataSourcesNode(&right, &connections, 1, 0), 1);
    const std::string dump = treetest::Dump(right);
    EXPECT_NE(dump.find("kq22_system 2/2 0"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("kq22_user"), std::string::npos) << dump;

    // Both halves set: both kinds, sorted.
    KQSetRegDword(S("ODBC"), S("SystemDSN"), 1);
    ASSERT_EQ(KQFillDataSourcesNode(&tree, &connections, 0, 1), 1);
    EXPECT_EQ(Items(), (QStringList{S("kq22_system 2"), S("kq22_user 2")}));
}

// With both halves 0 the folder empties, and a connection filed under a removed item (its text
// while connected is the label) is closed and leaves the map.
TEST_F(DataSourcesFolder, NothingChosenEmptiesTheFolderAndClosesItsConnections)
{
    Write(KQDsnScope::User, S("kq22_open"));
    ASSERT_EQ(KQFillDataSourcesNode(&tree, &connections, 0, 0), 1);
    KQTreeItem* item = KQTreeFindChildByText(&tree, Folder(), S("kq22_open"));
    ASSERT_NE(item, nullptr);
    auto connection = std::make_unique<KQConnection>();
    ASSERT_EQ(connection->Open(S("kq22_open")), 1);
    const QString label = S("kq22_open  (x.db)");
    tree.SetItemText(item, label);
    connections[label] = std::move(connection);
    connections[S("elsewhere")] = std::make_unique<KQConnection>();

    // Still listed: the connected item stays.
    ASSERT_EQ(KQFillDataSourcesNode(&tree, &connections, 0, 0), 1);
    EXPECT_EQ(Items(), QStringList{label + S(" 2")});
    EXPECT_EQ(connections.count(label), 1u);

    KQSetRegDword(S("ODBC"), S("UserDSN"), 0x10000);
    KQSetRegDword(S("ODBC"), S("SystemDSN"), 0x10000);
    ASSERT_EQ(KQFillDataSourcesNode(&tree, &connections, 0, 0), 1);
    EXPECT_TRUE(Items().isEmpty());
    EXPECT_EQ(connections.count(label), 0u);
    EXPECT_EQ(connections.size(), 1u);
}

// A flagged data source (UsegeFlags bit 1) shows, with image 13, only while ViewOptions\VIEW
// has 0x20.
TEST_F(DataSourcesFolder, FlaggedDataSources)
{
    Write(KQDsnScope::User, S("kq22_flagged"));
    Write(KQDsnScope::User, S("kq22_plain"));
    ASSERT_TRUE(KQSetConSettingInt(S("kq22_flagged"), S("UsegeFlags"), 2));

    ASSERT_EQ(KQFillDataSourcesNode(&tree, &connections, 0, 0), 1);
    EXPECT_EQ(Items(), QStringList{S("kq22_plain 2")});
    // The flags of a data source without them are written.
    EXPECT_EQ(KQGetConSettingInt(S("kq22_plain"), S("UsegeFlags"), -1, 0), 0);

    ASSERT_TRUE(KQSetSettingInt(S("ViewOptions"), S("VIEW"), 0x20));
    ASSERT_EQ(KQFillDataSourcesNode(&tree, &connections, 0, 0), 1);
    EXPECT_EQ(Items(), (QStringList{S("kq22_flagged 13"), S("kq22_plain 2")}));

    // Flag cleared: the item gets image 2 again; flag set while hidden: the item goes.
    ASSERT_TRUE(KQSetConSettingInt(S("kq22_flagged"), S("UsegeFlags"), 0));
    ASSERT_TRUE(KQSetConSettingInt(S("kq22_plain"), S("UsegeFlags"), 3));
    ASSERT_EQ(KQFillDataSourcesNode(&tree, &connections, 0, 0), 1);
    EXPECT_EQ(Items(), (QStringList{S("kq22_flagged 2"), S("kq22_plain 13")}));
    ASSERT_TRUE(KQSetSettingInt(S("ViewOptions"), S("VIEW"), 0));
    ASSERT_EQ(KQFillDataSourcesNode(&tree, &connections, 0, 0), 1);
    EXPECT_EQ(Items(), QStringList{S("kq22_flagged 2")});
}

// A data source removed from odbc.ini loses its item at the next refresh, and its "_UseFlags"
// registry value goes with it; the values of data sources still there stay.
TEST_F(DataSourcesFolder, RemovedDataSourceAndItsRegistryValue)
{
    Write(KQDsnScope::User, S("kq22_stays"));
    Write(KQDsnScope::User, S("kq22_goes"));
    const QString section = S("ODBC\\Use Properties");
    KQSetRegDword(section, S("kq22_stays_UseFlags"), 1);
    KQSetRegDword(section, S("kq22_goes_UseFlags"), 1);
    KQSetRegDword(section, S("kq22_older_UseFlags"), 1);
    KQSetRegDword(section, S("no suffix"), 1);
    ASSERT_EQ(KQFillDataSourcesNode(&tree, &connections, 0, 0), 1);
    EXPECT_EQ(Items(), (QStringList{S("kq22_goes 2"), S("kq22_stays 2")}));

    QString error;
    ASSERT_TRUE(KQRemoveDataSource(KQDsnScope::User, S("kq22_goes"), &error))
        << error.toStdString();
    ASSERT_EQ(KQFillDataSourcesNode(&tree, &connections, 0, 0), 1);
    EXPECT_EQ(Items(), QStringList{S("kq22_stays 2")});
    QStringList values;
    ASSERT_EQ(KQListRegValues(section, &values), 1);
    EXPECT_EQ(values, QStringList{S("kq22_stays_UseFlags")});
}

// A name of 40 characters cannot be opened by any connection: it is not listed.
TEST_F(DataSourcesFolder, NameTooLongForAConnectionIsNotListed)
{
    Write(KQDsnScope::User, S("kq22_short"));
    const std::string longName(40, 'n');
    {
        std::ofstream ini(g_files.userIni, std::ios::app);
        ini << "\n[" << longName << "]\nDriver=SQLite3\nDatabase=" << place.Folder().toStdString()
            << "/long.db\n";
    }
    ASSERT_EQ(KQFillDataSourcesNode(&tree, &connections, 0, 0), 1);
    EXPECT_EQ(Items(), QStringList{S("kq22_short 2")});
}

} // namespace
