// The navigator pane connecting the test servers' data sources: the label, colour and loaded
// groups of each driver, a second double-click, a data source that cannot be opened, the same
// data source in both panes, the condition file saved on disconnect and restored on connect,
// and hiding a data source connected in both panes.

#include "../dbaccess/dbtestutil.h"
#include "navpane.h"
#include "navtest.h"

#include "controls/treectrlex.h"
#include "core/documents/customschema.h"
#include "core/settings/settings.h"
#include "dbaccess/conditions/conditionnode.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/tree/treehelpers.h"
#include "navigator/navigatortreedlg.h"
#include "navigator/renametabledlg.h"
#include "platform/paths.h"
#include "platform/wintypes.h"

#include "support/recordingboxes.h"
#include "support/screenshot.h"
#include "support/scriptedboxes.h"
#include "support/tracecapture.h"
#include "support/whenshown.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QFileInfo>
#include <QTemporaryDir>

using navpane::Host;
using navpane::Place;

namespace {

// Decodes the literal as UTF-8 up to its first NUL byte, so text with embedded zeros cannot go
// through here; the binary test data below is built as QByteArray with explicit lengths instead.
QString S(const char* text)
{
    return QString::fromUtf8(text);
}

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// Follows the sibling chain from the first child, so the list holds direct children only, in tree
// order. A parent without children gives an empty list, which the tests below use to show that a
// group or folder has nothing left in it.
QStringList ChildTexts(CTreeCtrlEx* tree, KQTreeItem* parent)
{
    QStringList out;
    for (KQTreeItem* c = tree->GetChildItem(parent); c; c = tree->GetNextSiblingItem(c))
        out << tree->GetItemText(c);
    return out;
}

// A shown pane over a workspace listing the names.
struct Pane : navpane::ShownPane
{
    using ShownPane::ShownPane;

    // Selects the data source and double-clicks it; its item.
    KQTreeItem* Connect(const QString& name)
    {
        KQTreeItem* item = Item(name);
        Tree()->SelectItem(item);
        // OnDblClk is given no item, so it acts on whatever is selected; that is why the selection
        // is set first. The item is returned whether or not the connect succeeded, so callers have
        // to look at Connections() to learn the outcome.
        pane.OnDblClk();
        return item;
    }
};

class NavigatorConnect : public testing::TestWithParam<kqtest::TestDbms>
{
protected:
    // A fatal failure in SetUp makes googletest skip the test body, so nothing below runs against
    // an empty database list.
    void SetUp() override { ASSERT_TRUE(kqtest::TestDatabasesConfigured()); }
};

TEST_P(NavigatorConnect, LoadsTheTreeAndDisconnects)
{
    const QString dsn = Q(GetParam().leftDsn);
    Place place({dsn});
    // Declared before the pane so that it is already recording when the connect runs and is
    // destroyed only after the pane is gone. The recorded texts are also streamed into failed
    // assertions, to show why a connect did not happen.
    kqtest::RecordingBoxes boxes;
    Pane p(place, 1);
    KQTreeItem* item = p.Connect(dsn);
    ASSERT_NE(item, nullptr);
    // Has to be fatal: the next lines dereference begin(), which is undefined on an empty map.
    ASSERT_EQ(p.pane.Connections().size(), 1u) << boxes.texts.join(S("\n")).toStdString();
    // The map owns the connection through a smart pointer and this is only a borrowed pointer. It
    // must not be dereferenced after the disconnect further down, which empties the map; the
    // checks there use only the pane, the host and the tree.
    KQConnection* connection = p.pane.Connections().begin()->second.get();
    const QString label = p.pane.Connections().begin()->first;

    // The label of the loader, blue, the connection filed under it and remembered by the item.
    EXPECT_EQ(label, connection->m_displayName);
    // Two spaces and an opening bracket follow the name, so a data source called "abc" is labelled
    // "abc  (...". Only the beginning is compared because the rest depends on the driver.
    EXPECT_TRUE(label.startsWith(dsn + S("  ("))) << label.toStdString();
    EXPECT_EQ(p.Tree()->GetItemText(item), label);
    EXPECT_EQ(p.Tree()->GetTreeModel()->GetItemColor(item), KQ_NAV_CONNECTED_COLOR);
    EXPECT_EQ(connection->m_navigatorItem, item);
    EXPECT_EQ(p.pane.FindConnection(label), connection);
    EXPECT_TRUE(p.Tree()->IsItemExpanded(item));
    EXPECT_EQ(p.host.selection.m_connection, connection);
    EXPECT_EQ(p.host.texts[2], connection->m_databaseName);
    EXPECT_FALSE(p.pane.DataSourceMenu().connect);
    EXPECT_TRUE(p.pane.DataSourceMenu().disconnect);

    // The groups: below the schema for PostgreSQL, directly below the data source otherwise.
    KQTreeItem* groups = item;
    // The PostgreSQL tree has one more level: the node named after the connection's owner holds
    // the groups. For the other drivers the groups stay directly under the data source, so the
    // same checks can run on either shape.
    if (GetParam().name == "PostgreSQL") {
        groups = KQTreeFindChildByText(p.Tree()->GetTreeModel(), item, connection->m_owner);
        ASSERT_NE(groups, nullptr) << ChildTexts(p.Tree(), item).join(S(",")).toStdString();
        EXPECT_EQ(p.Tree()->GetItemImage(groups), KQ_IMG_SCHEMA);
    }
    const QStringList names = ChildTexts(p.Tree(), groups);
    EXPECT_TRUE(names.contains(S("Tables"))) << names.join(S(",")).toStdString();
    EXPECT_TRUE(names.contains(S("Views")));
    EXPECT_TRUE(names.contains(S("Virtual Tables")));
    // Lets pending layout and paint events run so that the screenshot shows the tree after the
    // connect.
    QApplication::processEvents();
    kqtest::SaveScreenshot(&p.pane, S("connected-") + Q(GetParam().name));

    // An item below the connected data source: its connection, the database name, the schema.
    KQTreeItem* tablesGroup = KQTreeFindChildByText(p.Tree()->GetTreeModel(), groups, S("Tables"));
    // The connect already put the database name here. Emptying it first means the equality below
    // can hold only if selecting the group writes the name again.
    p.host.texts[2].clear();
    p.Tree()->SelectItem(tablesGroup);
    EXPECT_EQ(p.host.selection.m_connection, connection);
    EXPECT_EQ(p.host.selection.GetKind(), KQ_OBJ_TABLES);
    EXPECT_EQ(p.host.texts[2], connection->m_databaseName);
    // The owner is expected only where the tree has a schema level above the selected group;
    // elsewhere it has to be empty.
    EXPECT_EQ(p.host.owner, GetParam().name == "PostgreSQL" ? connection->m_owner : S(""));

    // A second double-click does not open again.
    p.Tree()->SelectItem(item);
    p.pane.OnDblClk();
    EXPECT_EQ(p.pane.Connections().size(), 1u);
    EXPECT_EQ(p.pane.FindConnection(label), connection);

    // Disconnect: the name again, black, no children, no connection anywhere.
    p.Tree()->SelectItem(item);
    // The command works on the selected item, like the double-click. From here on the borrowed
    // connection pointer is no longer valid.
    EXPECT_EQ(p.pane.ExecuteCommand(KQ_NAV_DISCONNECT), 1);
    EXPECT_TRUE(p.pane.Connections().empty());
    EXPECT_EQ(p.Tree()->GetItemText(item), dsn);
    EXPECT_EQ(p.Tree()->GetTreeModel()->GetItemColor(item), KQ_TREE_BLACK);
    EXPECT_FALSE(p.Tree()->ItemHasChildren(item));
    EXPECT_EQ(p.host.selection.m_connection, nullptr);
    EXPECT_TRUE(p.pane.DataSourceMenu().connect);
    EXPECT_FALSE(p.pane.DataSourceMenu().disconnect);
    // Covers the whole test: the connect, the repeated double-click and the disconnect must all
    // finish without a message box.
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(S("\n")).toStdString();
}

// Each configured database becomes a test of its own, for example
// Drivers/NavigatorConnect.LoadsTheTreeAndDisconnects/PostgreSQL. Because the name ends up in the
// test name, it must be unique and made of letters, digits and underscores only, or googletest
// rejects it.
INSTANTIATE_TEST_SUITE_P(Drivers, NavigatorConnect, testing::ValuesIn(kqtest::TestDatabases()),
                         [](const auto& info) { return info.param.name; });

TEST(NavigatorConnectFailures, AFailedOpenLeavesTheItemUnconnected)
{
    ASSERT_TRUE(kqtest::TestDatabasesConfigured());
    // The pointer is used after the loop, so it relies on TestDatabases() handing out a lasting
    // list and not a temporary one.
    const kqtest::TestDbms* maria = nullptr;
    for (const kqtest::TestDbms& d : kqtest::TestDatabases())
        if (d.name == "MariaDB")
            maria = &d;
    ASSERT_NE(maria, nullptr);
    kqtest::PrivateDataSources sources;
    // A private data source built on the MariaDB one with only its port replaced. The failure is
    // provoked through the PORT setting, on a port where no server is expected to answer, which is
    // why this driver is picked by name.
    ASSERT_TRUE(sources.Add(S("KQ_Closed"), Q(maria->leftDsn), {S("PORT=1")}));
    Place place({S("KQ_Closed")});
    kqtest::RecordingBoxes boxes;
    // Has to exist before the connect, since the trace line checked at the end is written while
    // the connect runs.
    TraceCapture trace;
    Pane p(place, 0);
    KQTreeItem* item = p.Connect(S("KQ_Closed"));
    EXPECT_TRUE(p.pane.Connections().empty());
    EXPECT_EQ(p.Tree()->GetItemText(item), S("KQ_Closed"));
    EXPECT_NE(p.Tree()->GetTreeModel()->GetItemColor(item), KQ_NAV_CONNECTED_COLOR);
    EXPECT_FALSE(p.Tree()->ItemHasChildren(item));
    // Shows that an open was really tried and failed. Without it, a double-click that did nothing
    // at all would satisfy the checks above just as well.
    EXPECT_NE(trace.Text().find("Connection  NOT SUCCESSFUL - DSN 'KQ_Closed' "), std::string::npos)
        << trace.Text();
}

TEST(NavigatorConnectFailures, AHiddenDataSourceIsNotConnected)
{
    ASSERT_TRUE(kqtest::TestDatabasesConfigured());
    const QString dsn = Q(kqtest::TestDatabases().front().leftDsn);
    Place place({dsn});
    // The key is spelled "UsegeFlags" wherever these settings are read or written, and a corrected
    // spelling would address another value. Bit 2 is the one that hiding a data source sets, as
    // the test of both panes below shows.
    ASSERT_TRUE(KQSetConSettingInt(dsn, S("UsegeFlags"), 2));
    // With this bit set, hidden data sources still get an item. Without it there would be nothing
    // to double-click, and the test could not show that the connect is refused. Both settings are
    // written before the pane is built, so its tree is filled with them in force.
    ASSERT_TRUE(KQSetSettingInt(S("ViewOptions"), S("VIEW"), 0x20));
    Pane p(place, 0);
    KQTreeItem* item = p.Connect(dsn);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(p.Tree()->GetItemImage(item), KQ_IMG_DSN_FLAGGED);
    EXPECT_TRUE(p.pane.Connections().empty());
    EXPECT_FALSE(p.Tree()->ItemHasChildren(item));
}

// ------------------------------------------------------------------------ both panes

TEST(NavigatorBothPanes, TwoConnectionsAndHidingClosesBoth)
{
    ASSERT_TRUE(kqtest::TestDatabasesConfigured());
    const QString dsn = Q(kqtest::TestDatabases().front().leftDsn);
    Place place({dsn});
    ASSERT_TRUE(KQSetSettingInt(S("ViewOptions"), S("VIEW"), 0x20));
    kqtest::RecordingBoxes boxes;
    Pane left(place, 0);
    Pane right(place, 1);
    // The hosts are linked in both directions, so that each pane can reach the other one whichever
    // of them starts an action.
    left.host.other = &right.pane;
    right.host.other = &left.pane;
    KQTreeItem* leftItem = left.Connect(dsn);
    // The right one by Enter on its item.
    KQTreeItem* rightItem = right.Item(dsn);
    right.Tree()->SelectItem(rightItem);
    // Goes through the tree's key handling instead of calling OnDblClk, so this also checks that
    // Enter connects the selected data source.
    QTest::keyClick(right.Tree(), Qt::Key_Return);
    ASSERT_EQ(left.pane.Connections().size(), 1u);
    ASSERT_EQ(right.pane.Connections().size(), 1u);
    KQConnection* l = left.pane.Connections().begin()->second.get();
    KQConnection* r = right.pane.Connections().begin()->second.get();
    // The same data source in two panes means two separate connections, so closing one cannot take
    // the other's away.
    EXPECT_NE(l, r);

    // Disconnecting the left one leaves the right one working.
    left.Tree()->SelectItem(leftItem);
    left.pane.ExecuteCommand(KQ_NAV_DISCONNECT);
    EXPECT_TRUE(left.pane.Connections().empty());
    // A real statement is run because a connection still listed in the map could already be closed
    // underneath.
    EXPECT_EQ(r->ExecDirect(S("SELECT 1")), 1);

    // Hidden while connected in both: both closed, the flag stored, picture 13 while hidden
    // data sources are shown; shown again: picture 2.
    left.Connect(dsn);
    ASSERT_EQ(left.pane.Connections().size(), 1u);
    // The earlier pointer belonged to the connection that was just removed. The reconnect created
    // a new one, so l has to be read again before it is passed on; r is still the one from the
    // first connect.
    l = left.pane.Connections().begin()->second.get();
    int kind = 0;
    // The items are passed by address because hiding may delete them, in which case the caller's
    // pointers are set to null (see the last part of this test). One call from the left pane has
    // to close the connections of both panes, so both are handed over.
    left.pane.ToggleHideConnection(dsn, &leftItem, &right.pane, &rightItem, &kind, l, r);
    EXPECT_TRUE(left.pane.Connections().empty());
    EXPECT_TRUE(right.pane.Connections().empty());
    // Only bit 2 is compared, so other flags stored in the same value do not matter.
    EXPECT_EQ(KQGetConSettingInt(dsn, S("UsegeFlags"), 0, 0) & 2, 2);
    EXPECT_EQ(kind, KQ_OBJ_DSN_FLAGGED);
    ASSERT_NE(leftItem, nullptr);
    EXPECT_EQ(left.Tree()->GetItemImage(leftItem), KQ_IMG_DSN_FLAGGED);
    EXPECT_EQ(right.Tree()->GetItemImage(rightItem), KQ_IMG_DSN_FLAGGED);
    EXPECT_EQ(left.Tree()->GetItemText(leftItem), dsn);

    // The same call takes the hidden state back. Nothing is connected now, so both connections are
    // null, and the kind is not wanted, so its address is null too.
    left.pane.ToggleHideConnection(dsn, &leftItem, &right.pane, &rightItem, nullptr, nullptr,
                                   nullptr);
    EXPECT_EQ(KQGetConSettingInt(dsn, S("UsegeFlags"), 0, 0) & 2, 0);
    EXPECT_EQ(left.Tree()->GetItemImage(leftItem), KQ_IMG_DSN);
    EXPECT_EQ(right.Tree()->GetItemImage(rightItem), KQ_IMG_DSN);

    // With hidden data sources not shown, hiding deletes both items.
    ASSERT_TRUE(KQSetSettingInt(S("ViewOptions"), S("VIEW"), 0));
    right.Connect(dsn);
    r = right.pane.Connections().begin()->second.get();
    // This time only the right pane is connected, so the left connection is null and the call on
    // the left pane has to close the other pane's connection.
    left.pane.ToggleHideConnection(dsn, &leftItem, &right.pane, &rightItem, nullptr, nullptr, r);
    EXPECT_TRUE(right.pane.Connections().empty());
    EXPECT_EQ(leftItem, nullptr);
    EXPECT_EQ(rightItem, nullptr);
    // The workspace lists this one data source only, so both folders must be empty once its items
    // are deleted.
    EXPECT_TRUE(ChildTexts(left.Tree(), left.Folder()).isEmpty());
    EXPECT_TRUE(ChildTexts(right.Tree(), right.Folder()).isEmpty());
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(S("\n")).toStdString();
}

// -------------------------------------------------------------------- condition files

TEST(NavigatorConditions, SavedOnDisconnectAndRestoredOnConnect)
{
    ASSERT_TRUE(kqtest::TestDatabasesConfigured());
    const kqtest::TestDbms& sqlite = kqtest::TestDatabases().front();
    navtest::Objects objects(sqlite.name, Q(sqlite.leftDsn));
    ASSERT_TRUE(objects.ok());
    kqtest::PrivateDataSources sources;
    // The slash is deliberate. Put unchanged into a path, this name would give "KQ/Slash.cst", a
    // file in a subfolder called KQ; the saved file must lie directly in the workspace folder
    // instead.
    const QString dsn = S("KQ/Slash");
    ASSERT_TRUE(sources.Add(dsn, Q(sqlite.leftDsn), {}));
    const QString untouched = Q(sqlite.rightDsn);
    Place place({dsn, untouched});
    // Automatic saving and loading is on, but no default file is named yet. That combination is
    // what brings up the question on the first connect.
    ASSERT_TRUE(KQSetConSettingInt(dsn, S("Auto Save/Load Condition"), 1));
    kqtest::RecordingBoxes boxes;
    Pane p(place, 0);

    // The first connect has no condition file yet: the question, answered No.
    KQTreeItem* item = p.Connect(dsn);
    ASSERT_EQ(p.pane.Connections().size(), 1u) << boxes.texts.join(S("\n")).toStdString();
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts.front().startsWith(S("You have chosen automatic loading")));
    // Emptied so that the check for no boxes further down covers only the disconnect and the
    // second connect.
    boxes.texts.clear();
    // Switch the "Tables" group's first table off.
    KQTreeItem* tables = KQTreeFindChildByText(p.Tree()->GetTreeModel(), item, S("Tables"));
    ASSERT_NE(tables, nullptr);
    KQTreeItem* first = p.Tree()->GetChildItem(tables);
    ASSERT_NE(first, nullptr);
    // Kept as text because the disconnect removes the items below the data source; after the
    // reconnect the table has a new item and has to be looked up by name.
    const QString firstName = p.Tree()->GetItemName(first);
    // The picture is the only thing changed here, so the save has to take the switched-off state
    // from it, and the load has to put it back there.
    p.Tree()->SetItemImage(first, KQ_IMG_TABLE_OFF, KQ_IMG_TABLE_OFF);

    p.Tree()->SelectItem(item);
    p.pane.ExecuteCommand(KQ_NAV_DISCONNECT);
    const QString expected =
        place.workspace->GetDirectory() + S("/") + KQMakeFileNameSafe(dsn) + S(".cst");
    EXPECT_TRUE(QFile::exists(expected)) << expected.toStdString();
    // Fails if the slash of the name had ended up as a folder level in the path.
    EXPECT_EQ(QFileInfo(expected).dir().absolutePath(), QDir(place.Folder()).absolutePath());
    // The stored path is what lets the next connect load the file without asking.
    EXPECT_EQ(KQGetConSettingString(dsn, S("Default Condition File"), {}, 0), expected);

    // Connected again: the table is off without a question.
    item = p.Connect(dsn);
    ASSERT_EQ(p.pane.Connections().size(), 1u);
    tables = KQTreeFindChildByText(p.Tree()->GetTreeModel(), item, S("Tables"));
    KQTreeItem* again = KQTreeFindChildByText(p.Tree()->GetTreeModel(), tables, firstName);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(p.Tree()->GetItemImage(again), KQ_IMG_TABLE_OFF);
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(S("\n")).toStdString();
    // The next part expects exactly one connection, so the first data source must not stay
    // connected.
    p.pane.CloseAllConnections();

    // A data source that never had the two values gets them on disconnect.
    KQDeleteConSetting(untouched);
    p.Connect(untouched);
    ASSERT_EQ(p.pane.Connections().size(), 1u);
    // Deleted a second time because the connect may have written values of its own. Whatever is
    // found afterwards can then only come from closing the connection.
    KQDeleteConSetting(untouched);
    p.pane.CloseAllConnections();
    // The fallbacks 7 and "x" differ from the expected results on purpose: a value that was never
    // written would come back as its fallback and fail the check.
    EXPECT_EQ(KQGetConSettingInt(untouched, S("Auto Save/Load Condition"), 7, 0), 0);
    EXPECT_EQ(KQGetConSettingString(untouched, S("Default Condition File"), S("x"), 0), S(""));
}

// A condition file that is there but cannot be read: the user is told at connect which file
// and why, and the file is moved aside whole before the disconnect saves the condition under
// its name. A file in its place that is no condition file at all (a text, an empty file) is
// only named: it stays where it is, byte for byte, and nothing is saved over it.
TEST(NavigatorConditions, AnUnreadableFileIsReportedAndKept)
{
    ASSERT_TRUE(kqtest::TestDatabasesConfigured());
    const kqtest::TestDbms& sqlite = kqtest::TestDatabases().front();
    navtest::Objects objects(sqlite.name, Q(sqlite.leftDsn));
    ASSERT_TRUE(objects.ok());
    const QString dsn = Q(sqlite.leftDsn);
    // A file of a later version: a whole first record, then a record of another form.
    QByteArray later;
    {
        // The folder lives only until the end of this block; by then the bytes have been read into
        // memory, and each case writes them out again in its own workspace.
        QTemporaryDir dir;
        KQConditionNode root(S("root"), 0, 0, nullptr, 0);
        const QString f = dir.filePath(S("later.cst"));
        ASSERT_EQ(KQSaveConditionTree(&root, f), 1);
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The length 12 is given explicitly because the literal contains zeros and would otherwise
        // end after "Sbq2". The saved record before it is intact, so the reader gets through a
        // good record first and meets the odd one only then.
        later = file.readAll() + QByteArray("Sbq2\0\0\0\0\x01\0\0\0", 12);
    }
    // Records each one level deeper than the one before, far past the navigator tree's depth.
    QByteArray deep;
    // Each round adds 4 + 4 + 4 + 4 + 16 = 32 bytes, so the file is 3,200,000 bytes long. Every
    // record taken by itself has the same form; only the ever-growing depth makes the file
    // unacceptable.
    for (int depth = 0; depth < 100'000; ++depth) {
        deep += QByteArray("Sbq\0", 4);
        // Writes the depth as four bytes, lowest first: depth 300 is 0x12C and becomes 2C 01 00
        // 00.
        for (int i = 0; i < 4; ++i)
            deep += static_cast<char>((depth >> (8 * i)) & 0xFF);
        deep += QByteArray(4, '\0') + QByteArray("n\0\r\n", 4) + QByteArray(16, '\0');
    }
    // The reason also selects the expected behaviour. With a reason, the file is renamed and a new
    // one is saved under its name; with null, the file stays in place and nothing is saved.
    struct Case
    {
        const char* name;
        QByteArray bytes;
        const char* why; // null: no condition file, left where it is
    };
    const Case cases[] = {
        {"NoConditionFile", QByteArray("this is not a condition file\r\n"), nullptr},
        {"LaterVersion", later,
         "it is damaged, or was written by a later version of the program"},
        {"TooDeep", deep, "it is damaged, or was written by a later version of the program"},
        {"Empty", QByteArray(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Place place({dsn});
        const QString path = place.Folder() + S("/kept.cst");
        {
            // The inner block closes the file, and so flushes it, before the connect reads it.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.bytes);
        }
        ASSERT_TRUE(KQSetConSettingInt(dsn, S("Auto Save/Load Condition"), 1));
        // The file is named in advance, so the connect goes straight to reading it and does not
        // ask whether to choose one. The single box counted below is therefore the report about
        // the file.
        ASSERT_TRUE(KQSetConSettingString(dsn, S("Default Condition File"), path));
        // Made anew for every case, so that the count of one message applies to each case by
        // itself.
        kqtest::RecordingBoxes boxes;
        Pane p(place, 0);
        KQTreeItem* item = p.Connect(dsn);
        ASSERT_EQ(p.pane.Connections().size(), 1u) << boxes.texts.join(S("\n")).toStdString();
        ASSERT_EQ(boxes.texts.size(), 1);
        const QString aside = path + S(".unreadable");
        if (c.why) {
            // The whole text is compared. The arguments are filled in with one arg call, which
            // replaces all the places in a single pass, so a percent sign in the path cannot be
            // taken for another placeholder. The path appears twice in the message.
            EXPECT_EQ(boxes.texts.front(),
                      S("The condition file '%1' cannot be read: %2.\r\nIt has been renamed "
                        "'%3'. The condition of this connection will be saved as '%1' when it "
                        "closes.")
                          .arg(path, S(c.why), aside));
        } else {
            EXPECT_EQ(boxes.texts.front(),
                      S("The file '%1' is not a condition file. It is left as it is: the "
                        "condition of this connection is neither loaded from it nor saved over "
                        "it.")
                          .arg(path));
        }
        // Checked between connect and disconnect, because the disconnect saves a new file under
        // the same path when the old one was moved aside.
        EXPECT_EQ(QFileInfo::exists(path), !c.why);

        p.Tree()->SelectItem(item);
        p.pane.ExecuteCommand(KQ_NAV_DISCONNECT);
        // The one that could not be read is whole beside the new one, or where it was.
        QFile kept(c.why ? aside : path);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), c.bytes);
        if (c.why) {
            // The new file must be readable and hold more than one node, which shows that the
            // condition of the connected tree was saved and not just a bare root.
            KQConditionNode saved;
            EXPECT_EQ(KQLoadConditionTree(&saved, path), 1);
            EXPECT_GT(saved.CountNodes(), 1);
        } else {
            EXPECT_FALSE(QFileInfo::exists(aside));
        }
        // Still the one message from the connect: the disconnect must not report the same file
        // again.
        EXPECT_EQ(boxes.texts.size(), 1);
    }
}

// A workspace received from someone else names its condition file: only a condition file in
// the workspace's folder is read at connect and written at disconnect. A file elsewhere (named
// whole, by a relative path out of the folder, or through a link in the folder) and a file in
// the folder that is no condition file are left byte for byte as they were, and the user is
// told once.
TEST(NavigatorConditions, AReceivedWorkspaceTouchesNothingOutsideItsFolder)
{
    ASSERT_TRUE(kqtest::TestDatabasesConfigured());
    const kqtest::TestDbms& sqlite = kqtest::TestDatabases().front();
    navtest::Objects objects(sqlite.name, Q(sqlite.leftDsn));
    ASSERT_TRUE(objects.ok());
    const QString dsn = Q(sqlite.leftDsn);
    QTemporaryDir elsewhere;
    // A condition file of the program's, so that only where it lies decides.
    QByteArray condition;
    {
        KQConditionNode root(S("root"), 0, 0, nullptr, 0);
        const QString f = elsewhere.filePath(S("made.cst"));
        ASSERT_EQ(KQSaveConditionTree(&root, f), 1);
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        condition = file.readAll();
    }
    const QByteArray notes("my notes\nline two\n");
    // The four ways in which the setting can name the file. In the first three the file itself
    // lies outside the workspace folder, even where the name does not look like it.
    enum class Where
    {
        Absolute, // the outside file by its whole path
        Relative, // "../<outside folder>/<file>" from the workspace folder
        Link,     // a link in the workspace folder to the outside file
        Inside    // a file in the workspace folder
    };
    struct Case
    {
        const char* label;
        Where where;
        QByteArray bytes;
        // Separates the two refusals: true where the place of the file is the reason, false where
        // the file is in the right folder but its content is not a condition.
        bool outside; // the message names the workspace folder
    };
    const Case cases[] = {
        {"TextFileElsewhere", Where::Absolute, notes, true},
        {"ConditionFileElsewhere", Where::Absolute, condition, true},
        {"RelativePathOutOfTheFolder", Where::Relative, notes, true},
        {"LinkInTheFolderToElsewhere", Where::Link, condition, true},
        {"TextFileInTheFolder", Where::Inside, notes, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Place place({dsn});
        const QString victim = c.where == Where::Inside ? place.Folder() + S("/notes.txt")
                                                        : elsewhere.filePath(S("notes.txt"));
        {
            // The outside folder is shared by all cases, so notes.txt is written again at the
            // start of each one and never carries over the previous content.
            QFile file(victim);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(c.bytes);
        }
        QString named = victim;
        if (c.where == Where::Relative) {
            // For a workspace in /tmp/a and a file in /tmp/b this gives "../b/notes.txt". The
            // assertion after it makes sure that the case really tests a relative path, since Qt
            // returns an absolute one when no relative path exists, as between two Windows drives.
            named = QDir(place.Folder()).relativeFilePath(victim);
            ASSERT_TRUE(named.startsWith(S("../"))) << named.toStdString();
        } else if (c.where == Where::Link) {
            // The link's own path lies inside the workspace folder and has the usual ending, so a
            // check of the name alone would accept it. Only following the link shows that the file
            // is elsewhere.
            named = place.Folder() + S("/linked.cst");
            ASSERT_TRUE(QFile::link(victim, named));
        }
        ASSERT_TRUE(KQSetConSettingInt(dsn, S("Auto Save/Load Condition"), 1));
        ASSERT_TRUE(KQSetConSettingString(dsn, S("Default Condition File"), named));
        kqtest::RecordingBoxes boxes;
        Pane p(place, 0);
        KQTreeItem* item = p.Connect(dsn);
        ASSERT_EQ(p.pane.Connections().size(), 1u) << boxes.texts.join(S("\n")).toStdString();
        ASSERT_EQ(boxes.texts.size(), 1);
        // Compared with the expected value in both directions, so the text file inside the folder
        // must not be blamed on its place.
        EXPECT_EQ(boxes.texts.front().contains(S("outside the workspace folder")), c.outside)
            << boxes.texts.front().toStdString();
        p.Tree()->SelectItem(item);
        // The connect is the chance to read or rename the file, the disconnect the chance to write
        // over it; the checks of the file come after both.
        p.pane.ExecuteCommand(KQ_NAV_DISCONNECT);
        EXPECT_EQ(boxes.texts.size(), 1) << boxes.texts.join(S("\n")).toStdString();
        QFile after(victim);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), c.bytes);
        EXPECT_FALSE(QFileInfo::exists(victim + S(".unreadable")));
        // Looks for leftovers under any name containing "notes", hidden files included, so a
        // backup or temporary copy beside the file would be noticed too. The filter is needed
        // because the folder also holds other files, such as made.cst.
        EXPECT_EQ(QDir(QFileInfo(victim).path()).entryList(QDir::Files | QDir::Hidden).filter(
                      S("notes")),
                  QStringList{S("notes.txt")});
        if (c.where == Where::Link) {
            // A save that replaced the link with an ordinary file would leave the outside file
            // unchanged and pass the checks above, so the link itself is checked as well.
            EXPECT_TRUE(QFileInfo(named).isSymLink());
        }
    }
}

} // namespace

// ----------------------------------------------------------------------- custom schemas

struct CustomSchemaCase
{
    const char* what;
    // In the rows below, 1 goes by the list of names and offers a choice when there are several,
    // while 0 goes by defaultName.
    int autoLoad;
    QString defaultName;
    QList<QPair<QString, QString>> schemas; // name, path ("FILE": the case's file)
    QList<int> answers;                     // to the questions, in order
    QString choose;                         // in the choice dialog ("" cancels it)
    QStringList questions;                  // the beginnings of the questions asked
    QStringList choices;                    // the choice dialog's list
    // Each row sets exactly one of these three flags: the connect succeeds, it is cancelled and
    // logged as such, or it is given up in favour of the connection properties.
    bool connected;
    bool cancelLine;
    bool propertiesRequested;
};

TEST(NavigatorCustomSchema, SettlesTheSchemaSourceBeforeOpening)
{
    ASSERT_TRUE(kqtest::TestDatabasesConfigured());
    const kqtest::TestDbms& sqlite = kqtest::TestDatabases().front();
    const QString dsn = Q(sqlite.leftDsn);
    navtest::Objects objects(sqlite.name, dsn);
    ASSERT_TRUE(objects.ok());
    const QString none = S("No Custom Schema is found for this connection.");
    const QString unspecified = S("Custom Schema file is not specified.");
    const QString missing = S("The Custom Schema file ");
    // In the row with three names the choice must read alpha, Mid, Zeta, an order that ignores
    // case; a plain comparison would put alpha last. "Mid" is then chosen, has no path, and leads
    // to the question about an unspecified file, which is answered with No and so cancels the
    // connect.
    const CustomSchemaCase cases[] = {
        {"no names, Yes", 1, {}, {}, {kq::IDYES}, {}, {none}, {}, false, false, true},
        {"no names, No", 1, {}, {}, {kq::IDNO}, {}, {none}, {}, false, true, false},
        {"empty default, Yes: no second question",
         0,
         {},
         {},
         {kq::IDYES},
         {},
         {none},
         {},
         false,
         false,
         true},
        {"three names, the chosen one without a path",
         1,
         {},
         {{S("Zeta"), S("FILE")}, {S("alpha"), S("FILE")}, {S("Mid"), S("")}},
         {kq::IDNO},
         S("Mid"),
         {unspecified},
         {S("alpha"), S("Mid"), S("Zeta")},
         false,
         true,
         false},
        {"choice cancelled",
         1,
         {},
         {{S("b"), S("FILE")}, {S("a"), S("FILE")}},
         {},
         S(""),
         {},
         {S("a"), S("b")},
         false,
         true,
         false},
        {"a missing file",
         0,
         S("Only"),
         {{S("Only"), S("/nowhere/custom.xml")}},
         {kq::IDNO},
         {},
         {missing},
         {},
         false,
         true,
         false},
        {"the default's file",
         0,
         S("Only"),
         {{S("Only"), S("FILE")}},
         {},
         {},
         {},
         {},
         true,
         false,
         false},
        {"one name of several offered, taken without asking",
         1,
         {},
         {{S("Only"), S("FILE")}},
         {},
         {},
         {},
         {},
         true,
         false,
         false},
    };
    for (const CustomSchemaCase& c : cases) {
        SCOPED_TRACE(c.what);
        Place place({dsn});
        const QString file = place.Folder() + S("/custom.xml");
        KQCustomSchema document;
        // The schema file lists a single table, so a tree loaded from it can be told from one
        // loaded from the database's own catalogue.
        document.AddTable(QString(QLatin1String("")), S("kq29_orders"));
        ASSERT_EQ(document.SaveToFile(file), 1);
        ASSERT_TRUE(KQSetConSettingInt(dsn, S("UsegeFlags"), 4));
        ASSERT_TRUE(KQSetConSettingInt(dsn, S("AutoLoadPersonalSchema"), c.autoLoad));
        if (!c.defaultName.isEmpty()) {
            ASSERT_TRUE(KQSetConSettingString(dsn, S("DefaultPersonalSchema"), c.defaultName));
        }
        // The names are kept in a section of their own, derived from the data source's name, with
        // each name as the key and its path as the value. "FILE" is replaced here because the real
        // path is known only once this case's workspace exists.
        for (const auto& [name, path] : c.schemas)
            ASSERT_TRUE(KQSetConSettingString(dsn + S("_PersonalSchema_"), name,
                                              path == S("FILE") ? file : path));
        kqtest::ScriptedBoxes boxes;
        // A copy for this case, since the handler takes the answers off the front and the table
        // itself is const.
        QList<int> answers = c.answers;
        boxes.answer = [&answers](const kqtest::ScriptedBoxes::Box&) {
            // A question beyond the scripted ones is cancelled, so it cannot hold up the test; it
            // still shows as a wrong number of texts below.
            return answers.isEmpty() ? kq::IDCANCEL : answers.takeFirst();
        };
        TraceCapture trace;
        QStringList shown;
        // Set up before the connect because the dialog has to be answered while Connect is still
        // running. Rows that expect no choice do not arm it, and their list of shown entries stays
        // empty.
        if (!c.choices.isEmpty())
            kqtest::WhenShown<CRenameTableDlg>([&](CRenameTableDlg* d) {
                for (int i = 0; i < d->ListBox()->count(); ++i)
                    shown << d->ListBox()->itemText(i);
                if (c.choose.isEmpty()) {
                    d->reject();
                } else {
                    d->ListBox()->setCurrentText(c.choose);
                    d->accept();
                }
            });
        Pane p(place, 0);
        // The connection properties of the data source, asked for once the connect is over.
        QStringList propertiesFor;
        p.pane.SetCommandHandler(KQ_NAV_PROPERTIES, [&](CNavigatorTreeDlg::Command& command) {
            propertiesFor << p.Tree()->GetItemName(command.item);
        });
        KQTreeItem* item = p.Connect(dsn);
        // The request for the properties must not run inside the double-click. It is still empty
        // here and is delivered only by the event loop in the next line, when the connect has
        // finished.
        EXPECT_TRUE(propertiesFor.isEmpty());
        QApplication::processEvents();
        EXPECT_EQ(shown, c.choices);
        const QStringList texts = boxes.Texts();
        // Fatal because the loop below uses the same index for both lists. Only the beginnings are
        // compared, as the message about a missing file goes on with its path.
        ASSERT_EQ(texts.size(), c.questions.size()) << texts.join(S("\n")).toStdString();
        for (int i = 0; i < texts.size(); ++i)
            EXPECT_TRUE(texts[i].startsWith(c.questions[i])) << texts[i].toStdString();
        for (const auto& box : boxes.boxes)
            EXPECT_EQ(box.caption, S("Custom Schema File"));
        EXPECT_EQ(p.pane.Connections().size(), c.connected ? 1u : 0u);
        const std::string log = trace.Text();
        // The trace line must be there exactly when the row says so; a line logged for a connect
        // that succeeded or led to the properties fails too.
        EXPECT_EQ(log.find("Cancel Open connection - DSN '" + sqlite.leftDsn + "' ") !=
                      std::string::npos,
                  c.cancelLine)
            << log;
        EXPECT_EQ(propertiesFor,
                  c.propertiesRequested ? QStringList{dsn} : QStringList());
        if (c.connected) {
            KQTreeModel* model = p.Tree()->GetTreeModel();
            // Exactly the one table of the schema file: the tables that exist in the database must
            // not appear beside it.
            EXPECT_EQ(ChildTexts(p.Tree(), KQTreeFindChildByText(model, item, S("Tables"))),
                      QStringList{S("kq29_orders")});
            EXPECT_TRUE(
                ChildTexts(p.Tree(), KQTreeFindChildByText(model, item, S("Views"))).isEmpty());
        } else {
            EXPECT_FALSE(p.Tree()->ItemHasChildren(item));
        }
        p.pane.CloseAllConnections();
    }
}

// A custom schema file that is there but cannot be read (cut short, damaged): the data source
// is not opened, the user is told which file and why, and the file stays as it was.
TEST(NavigatorCustomSchema, AnUnreadableFileIsReportedAndKept)
{
    ASSERT_TRUE(kqtest::TestDatabasesConfigured());
    const kqtest::TestDbms& sqlite = kqtest::TestDatabases().front();
    const QString dsn = Q(sqlite.leftDsn);
    navtest::Objects objects(sqlite.name, dsn);
    ASSERT_TRUE(objects.ok());
    QByteArray whole;
    {
        QTemporaryDir dir;
        KQCustomSchema document;
        document.AddTable(QString(QLatin1String("")), S("kq29_orders"));
        ASSERT_EQ(document.SaveToFile(dir.filePath(S("whole.xml"))), 1);
        QFile file(dir.filePath(S("whole.xml")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        whole = file.readAll();
    }
    struct Case
    {
        const char* name;
        QByteArray bytes;
        // The text goes on after this beginning with details that are not compared, so the test
        // does not depend on the exact wording of the parse error.
        const char* why; // how the reason begins
    };
    // The first file ends halfway, which leaves its elements unclosed; in the second one the
    // schema element is closed while its tables element is still open. Neither is well-formed XML.
    const Case cases[] = {
        {"cut short", whole.left(whole.size() / 2), "error "},
        {"damaged", QByteArray("<vschema><schema name=\"a\"><tables></schema>"), "error "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Place place({dsn});
        const QString file = place.Folder() + S("/custom.xml");
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
        }
        ASSERT_TRUE(KQSetConSettingInt(dsn, S("UsegeFlags"), 4));
        // With 0 and a default name the connect goes directly to the named file, without a choice
        // dialog, so the report about the file is the only box to expect.
        ASSERT_TRUE(KQSetConSettingInt(dsn, S("AutoLoadPersonalSchema"), 0));
        ASSERT_TRUE(KQSetConSettingString(dsn, S("DefaultPersonalSchema"), S("Only")));
        ASSERT_TRUE(KQSetConSettingString(dsn + S("_PersonalSchema_"), S("Only"), file));
        kqtest::ScriptedBoxes boxes;
        Pane p(place, 0);
        KQTreeItem* item = p.Connect(dsn);
        // Gives anything queued during the connect the chance to run, so that a late second box
        // would still be counted.
        QApplication::processEvents();
        EXPECT_EQ(p.pane.Connections().size(), 0u);
        EXPECT_FALSE(p.Tree()->ItemHasChildren(item));
        ASSERT_EQ(boxes.boxes.size(), 1u) << boxes.Texts().join(S("\n")).toStdString();
        EXPECT_EQ(boxes.boxes[0].caption, S("Custom Schema File"));
        const QString text = boxes.boxes[0].text;
        const QString head = S("The Custom Schema file '%1' cannot be read: ").arg(file);
        // The beginning and the end of the message are checked separately, which leaves the
        // middle, the details of the error, open.
        EXPECT_TRUE(text.startsWith(head + S(c.why))) << text.toStdString();
        EXPECT_TRUE(text.endsWith(S(".\r\nThe data source '%1' is not opened. The file is kept as "
                                    "it is: repair it, or choose another Custom Schema in the "
                                    "Connection Properties.")
                                      .arg(dsn)))
            << text.toStdString();
        QFile kept(file);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), c.bytes);
    }
}

namespace {

// A PostgreSQL schema with a partitioned table and an inheritance parent: the tree marks the
// partitions and the inheriting table (in their own colour, with their role as the tip) and
// names the parents' roles.
TEST(NavigatorTableRoles, PartitionsAndInheritingTablesMarked)
{
    ASSERT_TRUE(kqtest::TestDatabasesConfigured());
    const kqtest::TestDbms* pg = kqtest::FindTestDbms("PostgreSQL");
    ASSERT_TRUE(pg);
    const QString dsn = Q(pg->leftDsn);
    {
        // The block closes this connection before the pane opens its own. The tables have to exist
        // by then, because the checks read the tree that the pane's connect loads.
        KQConnection maker;
        ASSERT_EQ(maker.Open(dsn), 1);
        const odbc::Connection& m = *maker.Database();
        // A failed assertion leaves the test before the drop at its end, so tables of an earlier
        // run may still be there. Dropping the two parents is enough: the partitions go with their
        // table, and CASCADE takes the inheriting table along.
        for (const char* t : {"kq126_orders", "kq126_parent"})
            kqtest::ExecQuiet(m, S("DROP TABLE IF EXISTS %1 CASCADE").arg(S(t)));
        // PostgreSQL requires the primary key of a partitioned table to contain the partitioning
        // column, hence placed beside id.
        kqtest::Exec(m, S("CREATE TABLE kq126_orders (id integer, placed date, PRIMARY KEY (id, "
                          "placed)) PARTITION BY RANGE (placed)"));
        // The lower bound belongs to the range and the upper one does not, so 2026-01-01 falls
        // into the second partition only and the two ranges do not overlap.
        kqtest::Exec(m, S("CREATE TABLE kq126_orders_2025 PARTITION OF kq126_orders FOR VALUES "
                          "FROM ('2025-01-01') TO ('2026-01-01')"));
        kqtest::Exec(m, S("CREATE TABLE kq126_orders_2026 PARTITION OF kq126_orders FOR VALUES "
                          "FROM ('2026-01-01') TO ('2027-01-01')"));
        kqtest::Exec(m, S("CREATE TABLE kq126_parent (id integer PRIMARY KEY, v text)"));
        kqtest::Exec(m, S("CREATE TABLE kq126_parent_child (extra text) INHERITS (kq126_parent)"));
    }
    Place place({dsn});
    kqtest::RecordingBoxes boxes;
    Pane p(place, 1);
    KQTreeItem* item = p.Connect(dsn);
    ASSERT_EQ(p.pane.Connections().size(), 1u) << boxes.texts.join(S("\n")).toStdString();
    KQConnection* connection = p.pane.Connections().begin()->second.get();
    KQTreeModel* model = p.Tree()->GetTreeModel();
    KQTreeItem* schema = KQTreeFindChildByText(model, item, connection->m_owner);
    ASSERT_NE(schema, nullptr);
    KQTreeItem* tables = KQTreeFindChildByText(model, schema, S("Tables"));
    ASSERT_NE(tables, nullptr);
    p.Tree()->Expand(schema, kq::TVE_EXPAND);
    p.Tree()->Expand(tables, kq::TVE_EXPAND);
    struct Case
    {
        const char* table;
        const char* tip;
        // True for the tables that depend on another one, here the two partitions and the
        // inheriting table; the two parents must not have that colour.
        bool grey;
    };
    const Case cases[] = {
        {"kq126_orders", "Partitioned table", false},
        {"kq126_orders_2025",
         "Partition of 'kq126_orders' FOR VALUES FROM ('2025-01-01') TO ('2026-01-01')", true},
        {"kq126_orders_2026",
         "Partition of 'kq126_orders' FOR VALUES FROM ('2026-01-01') TO ('2027-01-01')", true},
        {"kq126_parent", "Parent of inheriting tables (read without them)", false},
        {"kq126_parent_child", "Inherits from 'kq126_parent'", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        KQTreeItem* t = KQTreeFindChildByText(model, tables, S(c.table));
        ASSERT_NE(t, nullptr);
        // Compares the whole tip, including the bounds, in the form PostgreSQL prints them.
        EXPECT_EQ(model->GetItemTip(t), S(c.tip));
        EXPECT_EQ(model->GetItemColor(t) == KQ_TREE_CHILD_TABLE_COLOR, c.grey);
        // Selects one partition so that the screenshot below shows the list at these tables.
        if (S(c.table) == S("kq126_orders_2026"))
            p.Tree()->SelectItem(t);
    }
    QApplication::processEvents();
    kqtest::SaveScreenshot(&p.pane, S("table-roles"));
    // The selection is on a partition now, and the disconnect needs the data source. The pane is
    // disconnected before the tables are dropped so that no lock held by its connection can make
    // the DROP wait.
    p.Tree()->SelectItem(item);
    EXPECT_EQ(p.pane.ExecuteCommand(KQ_NAV_DISCONNECT), 1);
    KQConnection dropper;
    ASSERT_EQ(dropper.Open(dsn), 1);
    for (const char* t : {"kq126_orders", "kq126_parent"})
        kqtest::ExecQuiet(*dropper.Database(), S("DROP TABLE IF EXISTS %1 CASCADE").arg(S(t)));
}

} // namespace
