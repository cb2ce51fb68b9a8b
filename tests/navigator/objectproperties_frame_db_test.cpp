// The object properties panes inside the main window on the test servers: next, previous and
// refresh through the navigator, a table dropped or a session ended while shown, a load that
// throws, and the single-index comparison (5003) through the program's engine.

#include "../dbaccess/dbtestutil.h"
#include "navframe.h"

#include "app/commandregistry.h"
#include "app/data/commandids.h"
#include "compare/ui/singldiffdlg.h"
#include "controls/colortabctrl.h"
#include "controls/recordlistctrl.h"
#include "controls/treectrlex.h"
#include "dbaccess/connection.h"
#include "dbaccess/odbc/statement.h"
#include "dbaccess/tree/treehelpers.h"
#include "navigator/data/objectproperties.h"
#include "navigator/objectpropertiesdlg.h"

#include "support/screenshot.h"
#include "support/scriptedboxes.h"
#include "support/whenshown.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QToolButton>

#include <optional>
#include <stdexcept>

namespace {

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

using navtest::Dbms;

class PropertiesInFrame : public navtest::FrameTest
{
protected:
    void TearDown() override
    {
        KQSetObjectPropertiesLoadHook({});
        navtest::FrameTest::TearDown();
        for (const auto& [dsn, sql] : cleanup) {
            KQConnection c;
            if (c.Open(dsn) == 1)
                c.ExecDirect(sql);
        }
    }
    // Runs the statements on the data source before the main window connects it.
    void Prepare(const QString& dsn, const QStringList& statements, const QStringList& drops)
    {
        KQConnection c;
        ASSERT_EQ(c.Open(dsn), 1);
        for (const QString& d : drops) {
            c.ExecDirect(d);
            cleanup.emplace_back(dsn, d);
        }
        for (const QString& s : statements)
            ASSERT_EQ(c.ExecDirect(s), 1) << s.toStdString();
    }
    CObjectPropertiesDlg* Pane(int side, int tab) const
    {
        return qobject_cast<CObjectPropertiesDlg*>(frame->GetForm(side)->GetPane(tab));
    }
    // Shows the tab on the form; its pane.
    CObjectPropertiesDlg* ShowTab(int side, int tab)
    {
        frame->GetForm(side)->SwitchToTab(tab);
        QApplication::processEvents();
        return Pane(side, tab);
    }
    static QStringList FirstColumn(const CObjectPropertiesDlg* p)
    {
        QStringList out;
        for (int r = 0; r < p->GetList()->GetRowCount(); ++r)
            out << p->GetList()->GetItemText(r, 0);
        return out;
    }
    // Selects the row whose first column is the text.
    static bool SelectRow(CObjectPropertiesDlg* p, const QString& text)
    {
        const int row = static_cast<int>(FirstColumn(p).indexOf(text));
        if (row < 0)
            return false;
        p->GetList()->selectionModel()->clearSelection();
        p->GetList()->setCurrentIndex(p->GetList()->model()->index(row, 0));
        return true;
    }
    // Waits for the form's delayed switch back to the navigator.
    bool WaitForTab(int side, int tab)
    {
        return QTest::qWaitFor(
            [&] { return frame->GetForm(side)->GetTabCtrl()->currentIndex() == tab; }, 5000);
    }
    // Ends the connection's session on the PostgreSQL server through another connection.
    static bool EndSession(KQConnection* c, KQConnection* other)
    {
        std::optional<QString> pid;
        {
            odbc::Statement st(*c->Database());
            if (!odbc::Succeeded(KQQueryFirstText(st, S("SELECT pg_backend_pid()"), &pid)) || !pid)
                return false;
        }
        return other->ExecDirect(S("SELECT pg_terminate_backend(%1)").arg(*pid)) == 1;
    }

    kqtest::ScriptedBoxes boxes;
    std::vector<std::pair<QString, QString>> cleanup;
};

// Next and previous walk the navigator's order and stop at the ends; refresh reads the object
// again (an index another session added shows up).
TEST_F(PropertiesInFrame, NextPreviousAndRefresh)
{
    const QString dsn = QString::fromStdString(Dbms("PostgreSQL").leftDsn);
    Prepare(dsn,
            {S("CREATE TABLE kq61_nav_a (a1 INTEGER)"),
             S("CREATE TABLE kq61_nav_b (b1 INTEGER, b2 VARCHAR(30) NOT NULL DEFAULT 'Größe', "
               "b3 NUMERIC(12,2))"),
             S("CREATE TABLE kq61_nav_c (c1 INTEGER)")},
            {S("DROP TABLE IF EXISTS kq61_nav_a"), S("DROP TABLE IF EXISTS kq61_nav_b"),
             S("DROP TABLE IF EXISTS kq61_nav_c")});
    Open({dsn});
    KQConnection* c = Connect(0, dsn);
    ASSERT_NE(c, nullptr) << boxes.Texts().join(S("\n")).toStdString();
    ASSERT_TRUE(SelectTable(0, c, S("kq61_nav_b")));
    CObjectPropertiesDlg* p = ShowTab(0, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(FirstColumn(p), (QStringList{S("b1"), S("b2"), S("b3")}));
    kqtest::SaveScreenshot(p, S("columns"));
    // View > Grid Lines reaches the lists.
    for (bool on : {false, true, false}) {
        emit frame->gridLinesChanged(on);
        EXPECT_EQ(p->GetList()->showGrid(), on);
    }
    const QStringList names = p->GetNames();
    const int b = static_cast<int>(names.indexOf(S("kq61_nav_b")));
    ASSERT_GE(b, 1) << names.join(S(",")).toStdString();
    EXPECT_EQ(p->GetCombo()->currentIndex(), b);
    EXPECT_EQ(p->GetCombo()->toolTip(), S("Table/View list"));

    QToolButton* next = p->GetButton(CObjectPropertiesDlg::IdNext);
    QToolButton* previous = p->GetButton(CObjectPropertiesDlg::IdPrevious);
    EXPECT_EQ(next->toolTip(), S("Select next Table/View"));
    previous->click();
    EXPECT_EQ(p->GetDescriptor().m_name, S("kq61_nav_a"));
    EXPECT_EQ(frame->GetForm(0)->m_Selection.m_name, S("kq61_nav_a"));
    EXPECT_EQ(FirstColumn(p), QStringList{S("a1")});
    next->click();
    next->click();
    EXPECT_EQ(p->GetDescriptor().m_name, S("kq61_nav_c"));
    EXPECT_EQ(FirstColumn(p), QStringList{S("c1")});

    // The two ends: the button is disabled and a click does nothing.
    struct End
    {
        const char* name;
        int position;
        QToolButton* button;
        QToolButton* other;
    };
    for (const End& e : {End{"first", 0, previous, next},
                         End{"last", static_cast<int>(names.size()) - 1, next, previous}}) {
        SCOPED_TRACE(e.name);
        p->GetCombo()->setCurrentIndex(e.position);
        emit p->GetCombo()->activated(e.position);
        EXPECT_EQ(p->GetDescriptor().m_name, names.at(e.position));
        EXPECT_FALSE(e.button->isEnabled());
        EXPECT_TRUE(e.other->isEnabled());
        const int loads = p->GetLoadCount();
        e.button->click();
        if (e.button == next)
            p->OnNext();
        else
            p->OnPrevious();
        EXPECT_EQ(p->GetLoadCount(), loads);
        EXPECT_EQ(p->GetCombo()->currentIndex(), e.position);
    }

    // Refresh on the indexes tab shows an index another session made meanwhile.
    p->GetCombo()->setCurrentIndex(b);
    emit p->GetCombo()->activated(b);
    CObjectPropertiesDlg* indexes = ShowTab(0, 4);
    ASSERT_NE(indexes, nullptr);
    EXPECT_TRUE(FirstColumn(indexes).isEmpty());
    {
        KQConnection other;
        ASSERT_EQ(other.Open(dsn), 1);
        ASSERT_EQ(other.ExecDirect(S("CREATE INDEX kq61_nav_b_ix ON kq61_nav_b (b1)")), 1);
    }
    indexes->GetButton(CObjectPropertiesDlg::IdRefresh)->click();
    EXPECT_EQ(FirstColumn(indexes), QStringList{S("kq61_nav_b_ix")});
    EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join(S("\n")).toStdString();
}

// A table dropped while shown reads as empty; a session the server ended is said once and
// closes only this side's connection; a load that throws closes it too. The other side has the
// same data source open (an equal label) and keeps it.
TEST_F(PropertiesInFrame, FailuresCloseOnlyThisSidesConnection)
{
    const QString dsn = QString::fromStdString(Dbms("PostgreSQL").leftDsn);
    struct Case
    {
        const char* name;
        enum
        {
            Dropped,
            SessionEnded,
            Throws
        } what;
    };
    for (const Case& k :
         {Case{"table dropped", Case::Dropped}, Case{"session ended", Case::SessionEnded},
          Case{"load throws", Case::Throws}}) {
        SCOPED_TRACE(k.name);
        boxes.boxes.clear();
        Prepare(dsn, {S("CREATE TABLE kq61_fail (id INTEGER NOT NULL PRIMARY KEY)")},
                {S("DROP TABLE IF EXISTS kq61_fail")});
        if (frame) {
            frame->CloseWorkspace();
            frame->close();
            frame.reset();
        }
        Open({dsn});
        KQConnection* c[2] = {Connect(0, dsn), Connect(1, dsn)};
        ASSERT_NE(c[0], nullptr);
        ASSERT_NE(c[1], nullptr);
        ASSERT_EQ(Navigator(0)->Connections().begin()->first,
                  Navigator(1)->Connections().begin()->first);
        ASSERT_TRUE(SelectTable(0, c[0], S("kq61_fail")));
        ASSERT_TRUE(SelectTable(1, c[1], S("kq61_fail")));
        // The right form is the active one and shows its structure.
        ShowTab(1, 1);
        frame->GetForm(1)->setFocus();
        QApplication::processEvents();
        CObjectPropertiesDlg* p = ShowTab(0, 1);
        ASSERT_EQ(FirstColumn(p), QStringList{S("id")});

        if (k.what == Case::Dropped) {
            ASSERT_EQ(c[1]->ExecDirect(S("DROP TABLE kq61_fail")), 1);
            p->GetButton(CObjectPropertiesDlg::IdRefresh)->click();
            EXPECT_EQ(p->GetList()->GetRowCount(), 0);
            EXPECT_TRUE(boxes.Texts().isEmpty());
            EXPECT_EQ(Navigator(0)->Connections().size(), 1u);
            continue;
        }
        if (k.what == Case::SessionEnded)
            ASSERT_TRUE(EndSession(c[0], c[1]));
        else
            KQSetObjectPropertiesLoadHook([](int tab) {
                if (tab == 3)
                    throw std::runtime_error("broken");
            });
        // The primary keys tab reads the table on this side's dead session.
        CObjectPropertiesDlg* keys = ShowTab(0, 3);
        KQSetObjectPropertiesLoadHook({});
        ASSERT_NE(keys, nullptr);
        EXPECT_EQ(keys->GetList()->GetRowCount(), 0);
        EXPECT_EQ(boxes.Texts().size(), k.what == Case::SessionEnded ? 1 : 0)
            << boxes.Texts().join(S("\n")).toStdString();
        EXPECT_TRUE(Navigator(0)->Connections().empty());
        EXPECT_EQ(Navigator(1)->Connections().size(), 1u);
        EXPECT_TRUE(WaitForTab(0, 0));
        EXPECT_EQ(frame->GetForm(1)->GetTabCtrl()->currentIndex(), 1);
        EXPECT_NE(frame->GetForm(1)->m_Selection.m_connection, nullptr);
    }
}

// 5003 through the program's engine: identical, missing on the right, different (the record
// details dialog), and a right session ended (its box, then that connection closed).
TEST_F(PropertiesInFrame, SingleIndexComparison)
{
    const QString l = QString::fromStdString(Dbms("PostgreSQL").leftDsn);
    const QString r = QString::fromStdString(Dbms("PostgreSQL").rightDsn);
    Prepare(l,
            {S("CREATE TABLE kq61_si (a INTEGER, b INTEGER, c INTEGER)"),
             S("CREATE INDEX kq61_si_same ON kq61_si (a)"),
             S("CREATE UNIQUE INDEX kq61_si_diff ON kq61_si (b)"),
             S("CREATE INDEX kq61_si_left ON kq61_si (c)")},
            {S("DROP TABLE IF EXISTS kq61_si")});
    Prepare(r,
            {S("CREATE TABLE kq61_si (a INTEGER, b INTEGER, c INTEGER)"),
             S("CREATE INDEX kq61_si_same ON kq61_si (a)"),
             S("CREATE INDEX kq61_si_diff ON kq61_si (c)")},
            {S("DROP TABLE IF EXISTS kq61_si")});
    Open({l, r});
    KQConnection* c[2] = {Connect(0, l), Connect(1, r)};
    ASSERT_NE(c[0], nullptr);
    ASSERT_NE(c[1], nullptr);
    ASSERT_TRUE(SelectTable(0, c[0], S("kq61_si")));
    ASSERT_TRUE(SelectTable(1, c[1], S("kq61_si")));
    CObjectPropertiesDlg* panes[2] = {ShowTab(0, 4), ShowTab(1, 4)};
    frame->GetForm(0)->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(frame->GetActiveFormSide(), 0);

    struct Case
    {
        const char* name;
        QString left;
        QString right;
        QString box; // empty: the details dialog
    };
    const Case cases[] = {
        {"identical", S("kq61_si_same"), S("kq61_si_same"), S("The indexes are identical.")},
        {"different", S("kq61_si_diff"), S("kq61_si_diff"), QString()},
        {"missing on the right", S("kq61_si_left"), S("kq61_si_left"),
         S("The Index kq61_si_left in Table kq61_si is not present")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        boxes.boxes.clear();
        // The right list has no such row: the names are set as the rows would give them.
        ASSERT_TRUE(SelectRow(panes[0], k.left));
        if (!SelectRow(panes[1], k.right)) {
            ASSERT_TRUE(SelectRow(panes[1], S("kq61_si_same")));
            // A name the right table lacks: the comparison reads it by name.
            panes[1]->GetList()->SetItemText(panes[1]->GetList()->currentIndex().row(), 0, k.right);
        }
        int dialogs = 0;
        int kind = -1;
        if (k.box.isEmpty())
            kqtest::WhenShown<CSinglDiffDlg>([&](CSinglDiffDlg* d) {
                ++dialogs;
                kind = d->GetKind();
                kqtest::SaveScreenshot(d, S("index"));
                d->reject();
            });
        ASSERT_TRUE(frame->ExecuteCommand(KQ_CMD_COMPARE_SINGLE_INDEX));
        QApplication::processEvents();
        if (k.box.isEmpty()) {
            EXPECT_EQ(dialogs, 1);
            EXPECT_EQ(kind, 2);
            EXPECT_TRUE(boxes.Texts().isEmpty()) << boxes.Texts().join(S("\n")).toStdString();
        } else {
            EXPECT_EQ(boxes.Texts(), QStringList{k.box});
        }
        // The right pane's row text was set by the case: read the table again.
        panes[1]->OnRefresh();
    }

    // The right session ends: the reader's box, then only that connection is closed.
    boxes.boxes.clear();
    ASSERT_TRUE(SelectRow(panes[0], S("kq61_si_same")));
    ASSERT_TRUE(SelectRow(panes[1], S("kq61_si_same")));
    KQConnection killer;
    ASSERT_EQ(killer.Open(r), 1);
    ASSERT_TRUE(EndSession(c[1], &killer));
    ASSERT_TRUE(frame->ExecuteCommand(KQ_CMD_COMPARE_SINGLE_INDEX));
    EXPECT_EQ(boxes.Texts().size(), 1) << boxes.Texts().join(S("\n")).toStdString();
    QApplication::processEvents();
    EXPECT_TRUE(Navigator(1)->Connections().empty());
    EXPECT_EQ(Navigator(0)->Connections().size(), 1u);
}

} // namespace
