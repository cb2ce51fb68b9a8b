// The data source commands without a window: the schema mode bits, the item a data source
// command works on, the default condition file and the shortened library path.

#include "controls/treemodel.h"
#include "core/documents/workspace.h"
#include "dbaccess/tree/treehelpers.h"
#include "navigator/data/datasourcecommands.h"
#include "navigator/data/navcommands.h"

#include <gtest/gtest.h>

#include <QString>

namespace {

// Runs the free functions behind the data source commands over tables of inputs and expected
// results, with no window and no database. The tests share no state: flags and paths go in as
// plain values, and the tree and the workspaces are built on the spot. Every loop traces its case,
// so a failure names the row it came from.
QString S(const char* text)
{
    return QString::fromUtf8(text);
}

TEST(DataSourceCommands, SchemaModeKeepsEveryOtherBit)
{
    struct Case
    {
        int flags;
        int command;
        bool marked;
        int expected;
    };
    // An unmarked command sets its own bit and clears the other mode's: 6 is 4 + 2, all schemas
    // drops the 4 and adds 1, giving 3. A marked command just clears its own bit, so 7 becomes 6
    // with the 4 still there. The last row shows that 1 and 4 set together are not normalised.
    const Case cases[] = {
        {6, KQ_NAV_ALL_SCHEMAS, false, 3},  // custom schema off, hidden bit kept
        {1, KQ_NAV_CUSTOM_SCHEMA, false, 4},
        {7, KQ_NAV_ALL_SCHEMAS, true, 6},   // only bit 1 goes
        {7, KQ_NAV_CUSTOM_SCHEMA, true, 3}, // only bit 4 goes
        {0, KQ_NAV_ALL_SCHEMAS, false, 1},
        {0x22, KQ_NAV_CUSTOM_SCHEMA, false, 0x26}, // unknown bits stay
        {5, KQ_NAV_HIDE_CONNECTION, false, 5},     // another command changes nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.flags << " " << c.command << " " << c.marked);
        EXPECT_EQ(KQNavSchemaModeFlags(c.flags, c.command, c.marked), c.expected);
    }
}

TEST(DataSourceCommands, HiddenDataSourcesFollowTheViewOption)
{
    struct Case
    {
        int flags;
        bool showHidden;
        int image;
    };
    // Bit 2 hides a data source: -1 means it gets no image, unless hidden ones are shown, when it
    // gets the flagged image. The bits 1 and 4 play no part, so 5 acts like 0 and 7 like 2.
    const Case cases[] = {
        {0, false, KQ_IMG_DSN},         {0, true, KQ_IMG_DSN},
        {5, false, KQ_IMG_DSN},         {2, false, -1},
        {6, false, -1},                 {2, true, KQ_IMG_DSN_FLAGGED},
        {7, true, KQ_IMG_DSN_FLAGGED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.flags << " " << c.showHidden);
        EXPECT_EQ(KQNavDataSourceImage(c.flags, c.showHidden), c.image);
    }
}

TEST(DataSourceCommands, TheDataSourceOfAnItem)
{
    KQTreeModel tree;
    // Appends an item under the parent. All items get the same data value, so the image is what
    // tells their kinds apart.
    auto add = [&tree](const char* text, int image, KQTreeItem* parent) {
        return KQTreeInsertItem(&tree, S(text), KQ_TREE_DATA_OFFSET, image, image, parent,
                                kq::TVI_LAST);
    };
    KQTreeItem* root = add("Workspace 'w'", KQ_IMG_ROOT, nullptr);
    KQTreeItem* sources = add("Data Sources", KQ_IMG_DATASOURCES, root);
    KQTreeItem* dsn = add("D", KQ_IMG_DSN, sources);
    KQTreeItem* schema = add("S", KQ_IMG_SCHEMA, dsn);
    KQTreeItem* tables = add("Tables", KQ_IMG_GROUP, schema);
    KQTreeItem* table = add("T", KQ_IMG_TABLE, tables);
    KQTreeItem* field = add("F", KQ_IMG_FIELD, table);
    KQTreeItem* hidden = add("H", KQ_IMG_DSN_FLAGGED, sources);

    struct Case
    {
        const char* name;
        KQTreeItem* item;
        KQTreeItem* expected;
    };
    // The lookup accepts the item itself or climbs its parents until it meets the plain data
    // source image: from the field that is four steps, by way of table, group and schema. Items
    // above the data sources end in null, and so does the flagged one, although it sits beside
    // "D".
    const Case cases[] = {
        {"no item", nullptr, nullptr},
        {"root", root, nullptr},
        {"data sources", sources, nullptr},
        {"data source", dsn, dsn},
        {"schema", schema, dsn},
        {"group", tables, dsn},
        {"table", table, dsn},
        {"field", field, dsn},
        {"flagged data source", hidden, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KQNavDataSourceItem(&tree, c.item), c.expected);
    }
    // A null tree gives null even with a valid item.
    EXPECT_EQ(KQNavDataSourceItem(nullptr, field), nullptr);
}

TEST(DataSourceCommands, DefaultConditionFile)
{
    KQWorkspace plain(S("/data/work"), S("w"));
    KQWorkspace slashed(S("/data/work/"), S("w"));
    struct Case
    {
        const KQWorkspace* workspace;
        const char* name;
        const char* expected;
    };
    // Slash and colon each become an underscore, and ".." becomes "__", so the name stays a single
    // file name inside the workspace folder. Without a workspace there is no folder to build on
    // and the path is empty.
    const Case cases[] = {
        {&plain, "Sales", "/data/work/Sales.cst"},
        {&slashed, "Sales", "/data/work/Sales.cst"}, // one "/" between
        {&plain, "a/b:c", "/data/work/a_b_c.cst"},   // no way out of the folder
        {&plain, "..", "/data/work/__.cst"},
        {nullptr, "Sales", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KQDefaultConditionFilePath(c.workspace, S(c.name)), S(c.expected));
    }
}

TEST(DataSourceCommands, ConditionDialogPath)
{
    KQWorkspace plain(S("/data/work"), S("w"));
    struct Case
    {
        const char* label;
        bool connection;
        const char* defaultFile;
        const char* dataSource;
        const KQWorkspace* workspace;
        const char* expected;
    };
    // The order of choice: an open connection's own file is taken as it is, even without a
    // workspace; next comes the data source's name, made safe as above, in the workspace folder.
    // Without a connection the default file is ignored and the name is "Conditions". When a
    // workspace is needed but null, the result is empty.
    const Case cases[] = {
        {"the connection's file", true, "/keep/sales.cst", "Sales", &plain, "/keep/sales.cst"},
        {"the connection's file, no workspace", true, "/keep/sales.cst", "Sales", nullptr,
         "/keep/sales.cst"},
        {"named after the data source", true, "", "Sales", &plain, "/data/work/Sales.cst"},
        {"a slash in the name", true, "", "Sa/les", &plain, "/data/work/Sa_les.cst"},
        {"no connection", false, "/keep/sales.cst", "", &plain, "/data/work/Conditions.cst"},
        {"no workspace", true, "", "Sales", nullptr, ""},
        {"nothing", false, "", "", nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(KQConditionDialogPath(c.connection, S(c.defaultFile), S(c.dataSource),
                                        c.workspace),
                  S(c.expected));
    }
}

TEST(DataSourceCommands, ShortenedPath)
{
    const QString lib = S("/libmaodbc.so"); // 13 characters
    const QString fits = S("/usr/lib/x86_64-linux-gnu/odbc") + S("/x") + lib; // 45
    // Pins the boundary: 30 + 2 + 13 is exactly the limit, so "over" is one character past it.
    ASSERT_EQ(fits.size(), 45);
    const QString over = S("/usr/lib/x86_64-linux-gnu/odbc") + S("/xy") + lib; // 46
    const QString bare = QString(46, QLatin1Char('a')) + S("b");
    const QString longLast = S("/usr/") + QString(50, QLatin1Char('z'));
    struct Case
    {
        const char* name;
        QString path;
        QString expected;
    };
    // A long path keeps its last part whole and loses the end of its front: 29 + 3 + 13 = 45. With
    // no slash the tail is kept, 3 + 42. If the last part alone is too long, its end is cut: the
    // dots, the slash and 41 of the 50 z's.
    const Case cases[] = {
        {"45 whole", fits, fits},
        {"46 with a last part", over, over.left(29) + S("...") + lib},
        {"no slash", bare, S("...") + bare.right(42)},
        {"last part too long", longLast, (S("...") + longLast.mid(4)).left(45)},
        {"short", S("libsqlite3odbc.so"), S("libsqlite3odbc.so")},
        {"empty", QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString got = KQShortenPath(c.path, 45);
        EXPECT_EQ(got, c.expected);
        EXPECT_LE(got.size(), 45);
    }
}

} // namespace
