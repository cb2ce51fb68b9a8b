// The data grid's new records in the main window: every path that would discard the grid's rows
// (leaving the tab, Disconnect in the navigator, closing the workspace) asks about each pending
// record first (Yes inserts, No discards, Cancel refuses and keeps both); a connection given up
// as lost discards them with a trace line.

#include "../dbaccess/dbtestutil.h"
#include "navframe.h"

#include "controls/colortabctrl.h"
#include "controls/gridcelleditors.h"
#include "controls/recordgridmodel.h"
#include "controls/recordlistctrl.h"
#include "controls/treectrlex.h"
#include "core/lists/rowmark.h"
#include "dbaccess/connection.h"
#include "dbaccess/rows/recordset.h"
#include "dbaccess/tree/treehelpers.h"
#include "navigator/data/navcommands.h"
#include "navigator/tabledatadlg.h"
#include "platform/wintypes.h"

#include "support/scriptedboxes.h"
#include "support/tracecapture.h"

#include <QComboBox>
#include <QToolButton>

namespace {

using kqtest::Exec;
using kqtest::ExecQuiet;

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

const QString kTable = QStringLiteral("kq59_frame_rows");

class GridInFrame : public navtest::FrameTest
{
protected:
    void SetUp() override
    {
        navtest::FrameTest::SetUp();
        dsn = QString::fromStdString(navtest::Dbms("SQLite").leftDsn);
        ASSERT_EQ(setup.Open(dsn), 1);
        ExecQuiet(*setup.Database(), S("DROP TABLE ") + kTable);
        Exec(*setup.Database(),
             S("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20))").arg(kTable));
        Exec(*setup.Database(), S("INSERT INTO %1 VALUES (1, 'one')").arg(kTable));
        boxes.answer = [this](const kqtest::ScriptedBoxes::Box& box) {
            if (box.text == S("Do you want to save the new record?"))
                return answer;
            return KQMessageBoxDefaultButton(box.style);
        };
    }
    void TearDown() override
    {
        answer = kq::IDNO; // the fixture's close discards what a case left pending
        navtest::FrameTest::TearDown();
        ExecQuiet(*setup.Database(), S("DROP TABLE ") + kTable);
        setup.Close();
    }
    static KQTreeItem* Find(CTreeCtrlEx* tree, KQTreeItem* from, const QString& text)
    {
        for (KQTreeItem* c = tree->GetChildItem(from); c; c = tree->GetNextSiblingItem(c)) {
            if (tree->GetItemText(c) == text)
                return c;
            if (KQTreeItem* found = Find(tree, c, text))
                return found;
        }
        return nullptr;
    }
    // The workspace opened, the data source connected, the table shown on tab 2 with two new
    // records pending.
    void Prepare()
    {
        frame.reset();
        Open({dsn});
        CTreeCtrlEx* tree = Navigator(0)->GetTreeCtrl();
        KQTreeItem* source = Find(tree, tree->GetRootItem(), dsn);
        ASSERT_NE(source, nullptr);
        tree->SelectItem(source);
        Navigator(0)->OnDblClk();
        ASSERT_EQ(Navigator(0)->Connections().size(), 1u);
        KQTreeItem* table = Find(tree, tree->GetRootItem(), kTable);
        ASSERT_NE(table, nullptr);
        tree->SelectItem(table);
        ASSERT_TRUE(frame->GetForm(0)->SwitchToTab(2));
        grid = frame->GetForm(0)->GetDataPane();
        ASSERT_NE(grid, nullptr);
        ASSERT_TRUE(grid->GetLoader().AllRowsRead());
        answer = kq::IDCANCEL; // New asks about the first record: kept
        for (const char* id : {"10", "11"}) {
            grid->GetButton(CTableDataDlg::IdNew)->click();
            auto* editor = grid->GetGrid()->GetCellEditor();
            ASSERT_NE(editor, nullptr);
            QTest::keyClicks(editor, S(id));
            grid->GetGrid()->EndEdit(editor);
        }
        ASSERT_EQ(grid->GetLedger().Pending().size(), 2u);
        boxes.boxes.clear();
    }
    QString Ids()
    {
        QStringList ids;
        KQRecordset rs(&setup);
        rs.Open(S("SELECT id FROM %1 ORDER BY id").arg(kTable));
        for (; !rs.IsEOF(); rs.MoveNext())
            ids << rs.GetValue(0).text();
        rs.Close();
        return ids.join(QLatin1Char(','));
    }
    int Questions() const
    {
        int n = 0;
        for (const auto& b : boxes.boxes)
            n += b.text == S("Do you want to save the new record?");
        return n;
    }

    QString dsn;
    KQConnection setup;
    kqtest::ScriptedBoxes boxes;
    int answer = kq::IDCANCEL;
    CTableDataDlg* grid = nullptr;
};

// Action x answer: Yes inserts both, No discards both, Cancel refuses with both still pending.
TEST_F(GridInFrame, PendingRecordsAreAskedAboutByEveryPathThatDiscardsThem)
{
    const char* actions[] = {"tab change", "disconnect", "close workspace"};
    for (const char* action : actions) {
        for (const int a : {kq::IDYES, kq::IDNO, kq::IDCANCEL}) {
            SCOPED_TRACE(std::string(action) + " answered " + std::to_string(a));
            Exec(*setup.Database(), S("DELETE FROM %1 WHERE id <> 1").arg(kTable));
            Prepare();
            answer = a;
            bool done = false;
            if (std::string(action) == "tab change") {
                done = frame->GetForm(0)->SwitchToTab(0);
                EXPECT_EQ(frame->GetForm(0)->GetTabCtrl()->currentIndex(), done ? 0 : 2);
            } else if (std::string(action) == "disconnect") {
                Navigator(0)->ExecuteCommand(KQ_NAV_DISCONNECT, 0);
                done = Navigator(0)->Connections().empty();
            } else {
                done = frame->CloseWorkspace();
                EXPECT_EQ(frame->m_pWorkspace == nullptr, done);
            }
            EXPECT_EQ(done, a != kq::IDCANCEL);
            EXPECT_EQ(Questions(), a == kq::IDCANCEL ? 1 : 2);
            EXPECT_EQ(Ids(), a == kq::IDYES ? S("1,10,11") : S("1"));
            if (a == kq::IDCANCEL) {
                ASSERT_EQ(grid->GetLedger().Pending().size(), 2u);
                for (int row : grid->GetLedger().Pending())
                    EXPECT_EQ(grid->GetGrid()->GetItemData(row), KQ_MARK_EDITING);
            }
        }
    }
}

// The sibling combo in the navigator's order (names that differ only in case included), next
// and previous, disabled at the ends.
TEST_F(GridInFrame, SiblingsInTheNavigatorsOrderWithNextAndPrevious)
{
    const QStringList extra{S("kq59_nav_a"), S("KQ59_NAV_B"), S("kq59_nav_c")};
    for (const QString& t : extra) {
        ExecQuiet(*setup.Database(), S("DROP TABLE ") + t);
        Exec(*setup.Database(), S("CREATE TABLE %1 (id INTEGER)").arg(t));
        Exec(*setup.Database(), S("INSERT INTO %1 VALUES (%2)").arg(t).arg(extra.indexOf(t) + 100));
    }
    Prepare();
    answer = kq::IDNO;
    QStringList names;
    Navigator(0)->GetSiblingObjectNames(&names);
    QComboBox* combo = grid->GetCombo();
    QStringList shown;
    for (int i = 0; i < combo->count(); ++i)
        shown << combo->itemText(i);
    EXPECT_EQ(shown, names);
    // Ours in the navigator's order, without regard to case: the fixture's table, a, B, c.
    QStringList ours;
    for (const QString& n : names)
        if (n.startsWith(S("kq59_"), Qt::CaseInsensitive))
            ours << n;
    EXPECT_EQ(ours, (QStringList{kTable, S("kq59_nav_a"), S("KQ59_NAV_B"), S("kq59_nav_c")}));
    EXPECT_EQ(combo->currentText(), kTable);

    // To the first of the list, then next through ours.
    grid->SelectTable(names.front());
    EXPECT_EQ(combo->currentIndex(), 0);
    EXPECT_FALSE(grid->GetButton(CTableDataDlg::IdPrevious)->isEnabled());
    grid->OnPrevious(); // nothing before the first
    EXPECT_EQ(combo->currentIndex(), 0);
    grid->SelectTable(S("kq59_nav_a"));
    EXPECT_EQ(grid->GetShownTable().m_name, S("kq59_nav_a"));
    grid->GetButton(CTableDataDlg::IdNext)->click();
    EXPECT_EQ(grid->GetShownTable().m_name, S("KQ59_NAV_B"));
    EXPECT_EQ(grid->GetGrid()->GetGridModel()->GetItemText(0, 0), S("101"));
    grid->GetButton(CTableDataDlg::IdPrevious)->click();
    EXPECT_EQ(grid->GetShownTable().m_name, S("kq59_nav_a"));
    grid->SelectTable(names.back());
    EXPECT_EQ(combo->currentIndex(), combo->count() - 1);
    EXPECT_FALSE(grid->GetButton(CTableDataDlg::IdNext)->isEnabled());
    grid->OnNext(); // nothing after the last
    EXPECT_EQ(grid->GetShownTable().m_name, names.back());
    for (const QString& t : extra)
        ExecQuiet(*setup.Database(), S("DROP TABLE ") + t);
}

TEST_F(GridInFrame, ALostConnectionDiscardsThePendingRecordsUnasked)
{
    Prepare();
    TraceCapture trace; // after the main window, which installs its own log
    KQConnection* lost = Navigator(0)->Connections().begin()->second.get();
    lost->m_connectionLost = 1;
    frame->OnFatalDbError();
    EXPECT_TRUE(Navigator(0)->Connections().empty());
    EXPECT_EQ(Questions(), 0);
    EXPECT_TRUE(grid->GetLedger().IsEmpty());
    EXPECT_EQ(Ids(), S("1"));
    EXPECT_NE(trace.Text().find("Pending records discarded - connection lost - 2"),
              std::string::npos)
        << trace.Text();
}

} // namespace
