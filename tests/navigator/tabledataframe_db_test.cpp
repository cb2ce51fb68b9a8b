// The data grid's new records in the main window: every path that would discard the grid's rows
// (leaving the tab, Disconnect in the navigator, closing the workspace) asks about each pending
// record first (Yes inserts, No discards, Cancel refuses and keeps both); a connection given up
// as lost discards them with a trace line. The pane's keys between the form, its buttons and its
// grid, and a failure that is not the database's while reading (the connection is closed).

#include "../dbaccess/dbtestutil.h"
#include "navframe.h"

#include "controls/colortabctrl.h"
#include "controls/gridcelleditors.h"
#include "controls/recordgridmodel.h"
#include "controls/recordlistctrl.h"
#include "controls/rowstore.h"
#include "controls/treectrlex.h"
#include "core/lists/rowmark.h"
#include "dbaccess/connection.h"
#include "dbaccess/rows/recordset.h"
#include "dbaccess/tree/treehelpers.h"
#include "navigator/data/navcommands.h"
#include "navigator/tabledatadlg.h"
#include "platform/wintypes.h"
#include "sync/ui/databaseerrordlg.h"

#include "support/screenshot.h"
#include "support/scriptedboxes.h"
#include "support/tracecapture.h"
#include "support/brokenrowfolder.h"

#include <QComboBox>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QPlainTextEdit>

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
        for (const QString& t : made)
            ExecQuiet(*setup.Database(), S("DROP TABLE ") + t);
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
    // The workspace opened, the data source connected, the table shown on tab 2.
    void Show(const QString& name)
    {
        frame.reset();
        Open({dsn});
        CTreeCtrlEx* tree = Navigator(0)->GetTreeCtrl();
        KQTreeItem* source = Find(tree, tree->GetRootItem(), dsn);
        ASSERT_NE(source, nullptr);
        tree->SelectItem(source);
        Navigator(0)->OnDblClk();
        ASSERT_EQ(Navigator(0)->Connections().size(), 1u);
        KQTreeItem* table = Find(tree, tree->GetRootItem(), name);
        ASSERT_NE(table, nullptr);
        tree->SelectItem(table);
        ASSERT_TRUE(frame->GetForm(0)->SwitchToTab(2));
        grid = frame->GetForm(0)->GetDataPane();
        ASSERT_NE(grid, nullptr);
    }
    // A table of its own with rows 1 to rows.
    QString Numbers(const char* name, int rows)
    {
        const QString table = S(name);
        ExecQuiet(*setup.Database(), S("DROP TABLE ") + table);
        Exec(*setup.Database(),
             S("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, name VARCHAR(20))").arg(table));
        // (A statement that begins with WITH is taken for a query by the SQLite driver.)
        Exec(*setup.Database(), S("INSERT INTO %1 VALUES (1, 'row 1')").arg(table));
        for (int step = 1; step < rows; step *= 2)
            Exec(*setup.Database(), S("INSERT INTO %1 SELECT id + %2, 'row ' || (id + %2) FROM %1 "
                                      "WHERE id + %2 <= %3")
                                        .arg(table)
                                        .arg(step)
                                        .arg(rows));
        made << table;
        return table;
    }
    // The workspace opened, the data source connected, the table shown on tab 2 with two new
    // records pending.
    void Prepare()
    {
        Show(kTable);
        ASSERT_FALSE(HasFatalFailure());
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
    QStringList made;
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
// The database error box of a Delete the server refuses (a view's row) opens centred over the
// main window, as the window audit checks it.
TEST_F(GridInFrame, DeleteErrorBoxOpensOverTheMainWindow)
{
    const QString view = S("kq113_frame_view");
    ExecQuiet(*setup.Database(), S("DROP VIEW ") + view);
    Exec(*setup.Database(), S("CREATE VIEW %1 AS SELECT id, name FROM %2").arg(view, kTable));
    frame.reset();
    Open({dsn});
    frame->move(40, 30);
    frame->resize(700, 500);
    CTreeCtrlEx* tree = Navigator(0)->GetTreeCtrl();
    tree->SelectItem(Find(tree, tree->GetRootItem(), dsn));
    Navigator(0)->OnDblClk();
    KQTreeItem* item = Find(tree, tree->GetRootItem(), view);
    ASSERT_NE(item, nullptr);
    tree->SelectItem(item);
    ASSERT_TRUE(frame->GetForm(0)->SwitchToTab(2));
    grid = frame->GetForm(0)->GetDataPane();
    ASSERT_NE(grid, nullptr);
    ASSERT_TRUE(grid->GetLoader().AllRowsRead());
    ASSERT_EQ(grid->GetGrid()->GetRowCount(), 1);
    QStringList seen;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<CDatabaseErrorDlg*>(w); d && d->isVisible()) {
                timer.stop();
                seen << d->MessageEdit()->toPlainText();
                kqtest::SaveScreenshot(d, S("grid-delete-view"));
                d->reject();
            }
    });
    timer.start();
    grid->GetGrid()->setCurrentIndex(grid->GetGrid()->GetGridModel()->index(0, 0));
    QTest::keyClick(grid->GetGrid(), Qt::Key_Delete);
    timer.stop();
    ASSERT_EQ(seen.size(), 1) << boxes.Texts().join(S(" / ")).toStdString();
    EXPECT_EQ(Ids(), S("1"));
    frame.reset();
    ExecQuiet(*setup.Database(), S("DROP VIEW ") + view);
}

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

// Up, Down, Tab and Escape in the pane on a table of 30 rows (20 shown, so +10, ALL and
// Refresh can be used): where the focus goes from where it was.
TEST_F(GridInFrame, KeysMoveBetweenTheFormTheButtonsAndTheGrid)
{
    const QString table = Numbers("kq59_frame_keys", 30);
    Show(table);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(grid->GetGrid()->GetRowCount(), 20);
    // Keys go to the focus widget of the active window (the connect dialog was the last one).
    QApplication::setActiveWindow(frame.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    CMainFormDlg* form = frame->GetForm(0);
    CRecordListCtrl* list = grid->GetGrid();
    enum Place
    {
        Grid,
        ReadTen,
        ReadAll,
        Refresh,
        Combo,
        SaveAs,
        Form,
        OtherForm
    };
    struct Case
    {
        const char* name;
        Place from;
        int fromRow; // the grid's current row first
        std::vector<Qt::Key> keys;
        Place to;
        int toRow; // -1: not looked at
    };
    const Case cases[] = {
        {"Up in the grid's first row goes to +10", Grid, 0, {Qt::Key_Up}, ReadTen, 0},
        {"Up lower in the grid moves its row", Grid, 5, {Qt::Key_Up}, Grid, 4},
        {"Up on +10 goes to the form", ReadTen, 0, {Qt::Key_Up}, Form, -1},
        {"Up on Refresh goes to the form", Refresh, 0, {Qt::Key_Up}, Form, -1},
        {"Down on ALL goes to the grid, keeping its row", ReadAll, 3, {Qt::Key_Down}, Grid, 3},
        {"the first Up after Down stays in the grid",
         ReadTen,
         0,
         {Qt::Key_Down, Qt::Key_Up},
         Grid,
         0},
        {"the second goes to +10", ReadTen, 0, {Qt::Key_Down, Qt::Key_Up, Qt::Key_Up}, ReadTen, -1},
        {"Down on the form comes back to the grid",
         ReadTen,
         2,
         {Qt::Key_Up, Qt::Key_Down},
         Grid,
         2},
        {"Up on the combo is the combo's", Combo, 0, {Qt::Key_Up}, Combo, -1},
        {"Down on Save As stays there", SaveAs, 3, {Qt::Key_Down}, SaveAs, 3},
        {"Up on Save As below the first row stays there", SaveAs, 3, {Qt::Key_Up}, SaveAs, 3},
        {"Tab in the grid goes to the other form", Grid, 0, {Qt::Key_Tab}, OtherForm, -1},
        {"Tab on +10 goes to the other form", ReadTen, 0, {Qt::Key_Tab}, OtherForm, -1},
    };
    const auto widget = [&](Place p) -> QWidget* {
        switch (p) {
        case Grid:
            return list;
        case ReadTen:
            return grid->GetButton(CTableDataDlg::IdReadTen);
        case ReadAll:
            return grid->GetButton(CTableDataDlg::IdReadAll);
        case Refresh:
            return grid->GetButton(CTableDataDlg::IdRefresh);
        case Combo:
            return grid->GetCombo();
        case SaveAs:
            return grid->GetButton(CTableDataDlg::IdSaveAs);
        case Form:
            return form;
        case OtherForm:
            return nullptr;
        }
        return nullptr;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list->setFocus(Qt::OtherFocusReason);
        list->setCurrentIndex(list->model()->index(c.fromRow, 0));
        widget(c.from)->setFocus(Qt::OtherFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), widget(c.from));
        const QString comboText = grid->GetCombo()->currentText();
        for (const Qt::Key key : c.keys)
            QTest::keyClick(QApplication::focusWidget(), key);
        QWidget* focus = QApplication::focusWidget();
        if (c.to == OtherForm) {
            EXPECT_TRUE(focus && frame->GetForm(1)->isAncestorOf(focus));
            EXPECT_EQ(frame->GetActiveFormSide(), 1);
        } else {
            EXPECT_EQ(focus, widget(c.to)) << (focus ? focus->metaObject()->className() : "none");
        }
        if (c.toRow >= 0) {
            EXPECT_EQ(list->currentIndex().row(), c.toRow);
        }
        // Nothing else happened: the same object (the combo's own Up aside), its 20 rows, no
        // question.
        if (c.from != Combo) {
            EXPECT_EQ(grid->GetShownTable().m_name, table);
            EXPECT_EQ(list->GetRowCount(), 20);
            EXPECT_EQ(grid->GetCombo()->currentText(), comboText);
        }
        EXPECT_TRUE(boxes.boxes.empty());
        EXPECT_EQ(form->CurrentTab(), 2);
    }

    // Escape on any control of the pane stops a read (and the grid gets the focus).
    grid->GetCombo()->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(grid->GetCombo(), Qt::Key_Escape);
    EXPECT_TRUE(grid->GetLoader().StopRequested());
    EXPECT_EQ(QApplication::focusWidget(), list);
}

using kqtest::BrokenRowFolder;

// A failure while reading that is not the database's (the row store's file) closes the side's
// connection and goes to the first tab; a driver's error is shown as such and keeps it.
TEST_F(GridInFrame, AFailureOutsideTheDatabaseClosesTheConnection)
{
    enum Action
    {
        Refresh,
        TenMore,
        ReadAll
    };
    struct Case
    {
        const char* name;
        Action action;
        bool rowStoreFails; // else the table is dropped behind the pane's back
    };
    const Case cases[] = {
        {"the first rows, row store", Refresh, true},
        {"ten more, row store", TenMore, true},
        {"Read all Rows, row store", ReadAll, true},
        {"the first rows, a refused statement", Refresh, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A table the other connection drops is read to its end first (on SQLite an open read
        // keeps it from being dropped).
        const int rows = c.rowStoreFails ? 45 : 10;
        const QString table = Numbers("kq59_frame_fail", rows);
        Show(table);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(grid->GetGrid()->GetRowCount(), std::min(rows, 20));
        boxes.boxes.clear();
        TraceCapture trace;
        QString folder;
        {
            std::unique_ptr<BrokenRowFolder> broken;
            if (c.rowStoreFails) {
                broken = std::make_unique<BrokenRowFolder>();
                folder = broken->folder;
            } else {
                Exec(*setup.Database(), S("DROP TABLE ") + table);
            }
            QSignalSpy finished(grid, &CTableDataDlg::readerFinished);
            const int id = c.action == Refresh   ? CTableDataDlg::IdRefresh
                           : c.action == TenMore ? CTableDataDlg::IdReadTen
                                                 : CTableDataDlg::IdReadAll;
            grid->GetButton(id)->click();
            if (c.action == ReadAll) { // a hang guard, not a timing
                ASSERT_TRUE(finished.count() > 0 || finished.wait(60000));
            }
        }
        EXPECT_FALSE(grid->IsReading());
        EXPECT_EQ(grid->GetGrid()->GetRowCount(), 0);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        const auto& box = boxes.boxes.front();
        if (c.rowStoreFails) {
            EXPECT_EQ(box.caption, S("VYM       Attention"));
            EXPECT_TRUE(box.text.contains(folder)) << box.text.toStdString();
            EXPECT_TRUE(Navigator(0)->Connections().empty());
            EXPECT_NE(trace.Text().find("the connection is closed after a failure"),
                      std::string::npos);
            // The form goes to its first tab a moment later (a hang guard, not a timing).
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return frame->GetForm(0)->CurrentTab() == 0; }, 10000));
        } else {
            EXPECT_EQ(box.caption, S("VYM       SQL ERROR"));
            EXPECT_EQ(Navigator(0)->Connections().size(), 1u);
            QTest::qWait(300); // no jump comes
            EXPECT_EQ(frame->GetForm(0)->CurrentTab(), 2);
        }
        frame->CloseWorkspace();
    }
}

} // namespace
