// The navigator's condition commands on the test server's SQLite data source: a saved
// condition brought back over changed states, files that are empty, damaged or cannot be
// written, and a table's condition copied in one pane and pasted in the other.

#include "navpane.h"

#include "controls/kqmenu.h"
#include "controls/treectrlex.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/tree/treehelpers.h"
#include "navigator/data/datasourcecommands.h"
#include "navigator/navigatortreedlg.h"
#include "platform/wintypes.h"

#include "support/filesizelimit.h"
#include "support/recordingdesktop.h"
#include "support/scriptedboxes.h"
#include "support/testenv.h"
#include "support/whenshown.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <map>
#include <memory>
#include <unistd.h>

using navpane::Host;
using navpane::Place;

namespace {

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

// Falls back to the first configured database when none is named SQLite, so the list must hold an
// entry.
const kqtest::TestDbms& SQLite()
{
    for (const kqtest::TestDbms& d : kqtest::TestDatabases())
        if (d.name == "SQLite")
            return d;
    return kqtest::TestDatabases().front();
}

const QString kFilters = S("Condition's Files (*.cst);;All Files (*)");

// Hosts whose main window's settings clipboard is one for both panes.
class SharedClipboardHost : public Host
{
public:
    // Keeps the pointer without owning it. The node is a member of the fixture and the hosts are
    // locals of the test body, so it outlives them.
    explicit SharedClipboardHost(KQConditionNode* shared) : m_shared(shared) {}
    KQConditionNode* SettingsClipboard() override { return m_shared; }

private:
    KQConditionNode* m_shared;
};

// A pane with its own host. Items are looked up by their text on each call and not stored, so a
// test gets the current item even if a command has rebuilt part of the tree.
struct Pane
{
    Pane(const Place& place, int side, KQConditionNode* clipboard) : host(clipboard)
    {
        // The workspace is borrowed from the Place, which therefore has to be declared before the
        // Pane in a test.
        host.workspace = place.workspace.get();
        pane = std::make_unique<CNavigatorTreeDlg>(&host, side);
        pane->resize(420, 500);
        pane->show();
        pane->FillWorkspaceTree(place.workspace.get());
    }
    CTreeCtrlEx* Tree() const { return pane->GetTreeCtrl(); }
    KQTreeModel* Model() const { return Tree()->GetTreeModel(); }
    KQTreeItem* Source(const QString& dsn) const
    {
        return KQTreeFindChildByText(Model(), Tree()->GetChildItem(Tree()->GetRootItem()), dsn);
    }
    KQTreeItem* Table(const QString& dsn, const QString& name) const
    {
        return KQTreeFindChildByText(Model(), KQTreeFindChildByText(Model(), Source(dsn), S("Tables")),
                                     name);
    }
    KQTreeItem* Field(const QString& dsn, const QString& table, const QString& name) const
    {
        return KQTreeFindChildByText(Model(), Table(dsn, table), name);
    }
    int Run(KQTreeItem* item, int command)
    {
        // ExecuteCommand is given only the command id; the item it works on is the selected one.
        // The item is left selected for whatever the test does next.
        Tree()->SelectItem(item);
        return pane->ExecuteCommand(command);
    }
    // Every item below the item as "name:image:sort mode", in tree order.
    QStringList States(KQTreeItem* item) const
    {
        QStringList out;
        for (KQTreeItem* c = Tree()->GetChildItem(item); c; c = Tree()->GetNextSiblingItem(c)) {
            out << QStringLiteral("%1:%2:%3")
                       .arg(Tree()->GetItemName(c))
                       .arg(Tree()->GetItemImage(c))
                       .arg(KQTreeGetItemData(Model(), c));
            // Depth first: the entries of an item's own subtree follow it directly, so comparing
            // two lists compares the order of the items as well. The starting item itself is not
            // included.
            out << States(c);
        }
        return out;
    }
    // Whether the item's context menu offers "Paste  Settings" (6017).
    bool PasteOffered(KQTreeItem* item)
    {
        Tree()->SelectItem(item);
        bool enabled = false;
        // Tells a missing item from a greyed one, which would both return false.
        bool seen = false;
        // Set up before OnRClick, which brings up the menu. The callback only looks and closes, so
        // no command is chosen.
        kqtest::WhenPoppedUp<CKQMenu>([&](CKQMenu* menu) {
            if (QAction* a = menu->FindAction(KQ_NAV_PASTE_SETTINGS)) {
                seen = true;
                enabled = a->isEnabled();
            }
            menu->close();
        });
        pane->OnRClick();
        EXPECT_TRUE(seen);
        return enabled;
    }

    // Declared before pane, so it is destroyed after the dialog that was given its address.
    SharedClipboardHost host;
    std::unique_ptr<CNavigatorTreeDlg> pane;
};

class NavConditions : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kqtest::TestDatabasesConfigured());
        ASSERT_TRUE(dir.isValid());
        ASSERT_EQ(own.Open(dsn), 1);
        for (const char* t : {"kq57_cnd", "kq57_cnd2"}) {
            // Removes a table left by a run that was broken off. With no such table the statement
            // fails, so its answer is not looked at.
            own.ExecDirect(S("DROP TABLE %1").arg(S(t)));
            // Columns stand as a, c, b so that position order and name order differ; created as a,
            // b, c they would be the same under both sort commands.
            ASSERT_EQ(own.ExecDirect(S("CREATE TABLE %1 (a INTEGER, c INTEGER, b INTEGER)").arg(S(t))),
                      1);
        }
    }
    void TearDown() override
    {
        for (const char* t : {"kq57_cnd", "kq57_cnd2"})
            own.ExecDirect(S("DROP TABLE %1").arg(S(t)));
        own.Close();
    }
    QString File(const char* name) const { return QDir(dir.path()).filePath(S(name)); }
    // States away from the loaded ones: a table off, a field off, a field in the ORDER BY list,
    // a table sorted by name.
    static void SetStates(Pane& p, const QString& dsn)
    {
        p.Run(p.Table(dsn, S("kq57_cnd2")), KQ_NAV_DISABLE_TABLE);
        p.Run(p.Field(dsn, S("kq57_cnd"), S("b")), KQ_NAV_DISABLE_COLUMN);
        p.Run(p.Field(dsn, S("kq57_cnd"), S("c")), KQ_NAV_SORT_BY_COLUMN);
        p.Run(p.Table(dsn, S("kq57_cnd")), KQ_NAV_SORT_BY_NAME);
    }

    const QString dsn = QString::fromStdString(SQLite().leftDsn);
    QTemporaryDir dir{kqtest::ProcessTempDir() + S("/navcond-XXXXXX")};
    KQConnection own;
    KQConditionNode clipboard;
};

TEST_F(NavConditions, ASavedConditionComesBackOverChangedStates)
{
    Place place({dsn});
    Pane p(place, 0, &clipboard);
    // The double click goes to the selected item and opens its connection, which the size check
    // confirms before tables are looked up.
    p.Tree()->SelectItem(p.Source(dsn));
    p.pane->OnDblClk();
    ASSERT_EQ(p.pane->Connections().size(), 1u);
    SetStates(p, dsn);
    KQTreeItem* source = p.Source(dsn);
    const QStringList saved = p.States(source);
    // Picture 11 is the disabled table and 1 its sort mode. Without this check the test could go
    // on with states that SetStates had not changed.
    ASSERT_TRUE(saved.contains(S("kq57_cnd2:11:1"))) << saved.join(S(" ")).toStdString();

    kqtest::RecordingDesktop desktop;
    kqtest::ScriptedBoxes boxes;
    desktop.saveFileAnswer = File("states.cst");
    EXPECT_EQ(p.Run(source, KQ_NAV_SAVE_SETTINGS), 1);
    ASSERT_EQ(desktop.saveFileAsked.size(), 1);
    EXPECT_EQ(desktop.saveFileAsked[0],
              S("|") + KQDefaultConditionFilePath(place.workspace.get(), dsn) + S("|") + kFilters);
    ASSERT_GT(QFileInfo(File("states.cst")).size(), 0);

    // Changed, then loaded back: pictures and sort modes as saved.
    p.Run(p.Table(dsn, S("kq57_cnd2")), KQ_NAV_ENABLE_TABLE);
    p.Run(p.Table(dsn, S("kq57_cnd")), KQ_NAV_ENABLE_ALL_COLUMNS);
    p.Run(p.Table(dsn, S("kq57_cnd")), KQ_NAV_SORT_BY_POSITION);
    ASSERT_NE(p.States(source), saved);
    // Zeroed because the commands before may have counted steps; the total for this load must then
    // meet the range exactly.
    p.host.progressSteps = 0;
    desktop.openFileAnswer = File("states.cst");
    EXPECT_EQ(p.Run(source, KQ_NAV_LOAD_SETTINGS), 1);
    EXPECT_EQ(p.States(source), saved);
    EXPECT_GT(p.host.progressRange, 0);
    EXPECT_EQ(p.host.progressSteps, p.host.progressRange);
    EXPECT_FALSE(p.host.progressShown);
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().join(S("\n")).toStdString();

    // Files that cannot be read whole change nothing and say nothing; Cancel neither.
    p.Run(p.Table(dsn, S("kq57_cnd2")), KQ_NAV_ENABLE_TABLE);
    // The saved file has kq57_cnd2 off while it is on here, so a file applied in part can show as
    // a difference.
    const QStringList now = p.States(source);
    {
        QFile empty(File("empty.cst"));
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    }
    QFile whole(File("states.cst"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    {
        QFile cut(File("cut.cst"));
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
        // Only the last 3 bytes are missing: nearly all of the condition is there, and yet none of
        // it may reach the tree.
        cut.write(bytes.left(bytes.size() - 3));
    }
    for (const char* name : {"empty.cst", "cut.cst", "missing.cst", ""}) {
        SCOPED_TRACE(name);
        // The empty name stands for Cancel, with a null string as the dialog's answer. missing.cst
        // is a path where no file was made.
        desktop.openFileAnswer = *name ? File(name) : QString();
        EXPECT_EQ(p.Run(source, KQ_NAV_LOAD_SETTINGS), 1);
        EXPECT_EQ(p.States(source), now);
    }
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().join(S("\n")).toStdString();
}

TEST_F(NavConditions, ASaveThatCannotBeWrittenSaysSoAndKeepsTheOldFile)
{
    Place place({dsn});
    Pane p(place, 0, &clipboard);
    p.Tree()->SelectItem(p.Source(dsn));
    p.pane->OnDblClk();
    ASSERT_EQ(p.pane->Connections().size(), 1u);
    const QString path = File("old.cst");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("older file");
    }
    kqtest::RecordingDesktop desktop;
    desktop.saveFileAnswer = path;
    KQTreeItem* source = p.Source(dsn);
    const int answer = kqtest::RunWithFileSizeLimit(64, [&]() -> int {
        // Exceeding the file size limit raises SIGXFSZ, which by default ends the process.
        // Ignored, it lets the write fail with an error that the save can report.
        std::signal(SIGXFSZ, SIG_IGN);
        // Ends the process after 60 seconds should the save hang, for instance on a box that waits
        // for an answer.
        alarm(60);
        kqtest::ScriptedBoxes boxes;
        p.Run(source, KQ_NAV_SAVE_SETTINGS);
        return boxes.boxes.size() == 1 &&
                       boxes.boxes[0].caption == S("VYM       Attention") &&
                       boxes.boxes[0].text ==
                           S("The condition file %1 could not be written.").arg(path)
                   ? 1
                   : 2;
    });
    EXPECT_EQ(answer, 1);
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    // The 10 bytes fit the limit of 64 and were written before it applied, so what is checked is
    // that the failed save left them alone.
    EXPECT_EQ(old.readAll(), QByteArray("older file"));
}

TEST_F(NavConditions, ATablesConditionPastesIntoTheOtherPane)
{
    Place place({dsn});
    Pane left(place, 0, &clipboard);
    Pane right(place, 1, &clipboard);
    // Linked only now, since both panes must exist before either host can point to the other.
    left.host.other = right.pane.get();
    right.host.other = left.pane.get();
    for (Pane* p : {&left, &right}) {
        p->Tree()->SelectItem(p->Source(dsn));
        p->pane->OnDblClk();
        ASSERT_EQ(p->pane->Connections().size(), 1u);
    }
    SetStates(left, dsn);
    EXPECT_FALSE(left.PasteOffered(left.Source(dsn)));

    EXPECT_EQ(left.Run(left.Table(dsn, S("kq57_cnd")), KQ_NAV_COPY_OBJECT_SETTINGS), 1);
    EXPECT_NE(clipboard.m_first, 0);
    EXPECT_TRUE(left.PasteOffered(left.Source(dsn)));
    EXPECT_TRUE(right.PasteOffered(right.Source(dsn)));

    EXPECT_EQ(right.Run(right.Table(dsn, S("kq57_cnd")), KQ_NAV_PASTE_OBJECT_SETTINGS), 1);
    // States leaves out the table itself, so this compares its fields. The two pictures checked
    // next make sure that the equal lists hold the changes and do not come from two untouched
    // tables.
    EXPECT_EQ(right.States(right.Table(dsn, S("kq57_cnd"))),
              left.States(left.Table(dsn, S("kq57_cnd"))));
    EXPECT_EQ(right.Tree()->GetItemImage(right.Field(dsn, S("kq57_cnd"), S("b"))),
              KQ_IMG_FIELD_OFF);
    EXPECT_EQ(right.Tree()->GetItemImage(right.Field(dsn, S("kq57_cnd"), S("c"))),
              KQ_IMG_FIELD_ORDERBY);
    // The other table was not part of the copy.
    EXPECT_EQ(right.Tree()->GetItemImage(right.Table(dsn, S("kq57_cnd2"))), KQ_IMG_TABLE);
    // A paste uses up the clipboard. As both hosts hand out one node, the offer disappears in both
    // panes.
    EXPECT_EQ(clipboard.m_first, 0);
    EXPECT_EQ(clipboard.GetChildCount(), 0);
    EXPECT_FALSE(left.PasteOffered(left.Source(dsn)));
    EXPECT_FALSE(right.PasteOffered(right.Source(dsn)));

    // A data source's condition through 6016/6017, with the form's progress.
    EXPECT_EQ(left.Run(left.Source(dsn), KQ_NAV_COPY_SETTINGS), 1);
    right.host.progressSteps = 0;
    EXPECT_EQ(right.Run(right.Source(dsn), KQ_NAV_PASTE_SETTINGS), 1);
    EXPECT_EQ(right.States(right.Source(dsn)), left.States(left.Source(dsn)));
    EXPECT_GT(right.host.progressSteps, 0);
    EXPECT_FALSE(right.host.progressShown);
    EXPECT_EQ(clipboard.m_first, 0);
    // With the clipboard empty a paste changes nothing.
    right.Run(right.Table(dsn, S("kq57_cnd2")), KQ_NAV_ENABLE_TABLE);
    // kq57_cnd2 was just switched on in the right pane, so a second paste of the old condition
    // would turn it off again and show.
    const QStringList now = right.States(right.Source(dsn));
    EXPECT_EQ(right.Run(right.Source(dsn), KQ_NAV_PASTE_SETTINGS), 1);
    EXPECT_EQ(right.States(right.Source(dsn)), now);
}

} // namespace
