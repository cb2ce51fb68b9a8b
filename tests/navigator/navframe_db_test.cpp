// The navigators in the main window: a workspace of two SQLite data sources opened and
// connected one in each pane (the File menu's Connect on the left), and a comparison's fatal
// database error on a lost PostgreSQL connection, which closes it and frees its session.

#include "../dbaccess/dbtestutil.h"
#include "navframe.h"
#include "navtest.h"

#include "app/commandregistry.h"
#include "app/data/commandids.h"
#include "app/mainformdlg.h"
#include "app/mainframe.h"
#include "controls/colorstatusbar.h"
#include "controls/colortabctrl.h"
#include "controls/treectrlex.h"
#include "core/appcontext.h"
#include "core/documents/workspace.h"
#include "dbaccess/connection.h"
#include "dbaccess/odbc/statement.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/tree/treehelpers.h"
#include "core/settings/settings.h"
#include "app/data/commandtables.h"
#include "tools/ui/adddatasourcedlg.h"
#include "tools/ui/deleteconnectiondlg.h"
#include "navigator/connectionpropertiesdlg.h"
#include "navigator/data/navcommands.h"
#include "navigator/navigatortreedlg.h"
#include "navigator/navigatorvirtual.h"
#include "vtwizard/data/vtstore.h"
#include "vtwizard/ui/vtwizarddlg.h"

#include "support/recordingboxes.h"
#include "support/scriptedboxes.h"
#include "support/screenshot.h"
#include "support/testenv.h"
#include "support/whenshown.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTreeWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

namespace {

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

using navtest::Dbms;

class NavigatorInFrame : public navtest::FrameTest
{
protected:
    KQTreeItem* Item(int side, const QString& name) const
    {
        CTreeCtrlEx* tree = Navigator(side)->GetTreeCtrl();
        return KQTreeFindChildByText(tree->GetTreeModel(), tree->GetChildItem(tree->GetRootItem()),
                                     name);
    }
    KQConnection* OnlyConnection(int side) const
    {
        const KQConnectionMap& map = Navigator(side)->Connections();
        return map.size() == 1 ? map.begin()->second.get() : nullptr;
    }

    kqtest::RecordingBoxes boxes;
};

TEST_F(NavigatorInFrame, DataSourcePropertiesOfTheActiveSidesDataSource)
{
    const kqtest::TestDbms& sqlite = Dbms("SQLite");
    const QString left = Q(sqlite.leftDsn);
    const QString right = Q(sqlite.rightDsn);
    Open({left, right});
    for (int side : {1, 0}) {
        SCOPED_TRACE(side);
        const QString name = side == 0 ? left : right;
        QApplication::setActiveWindow(frame.get());
        Navigator(side)->GetTreeCtrl()->setFocus();
        for (int i = 0; i < 100 && frame->GetActiveFormSide() != side; ++i)
            QTest::qWait(10);
        Navigator(side)->GetTreeCtrl()->SelectItem(Item(side, name));
        ASSERT_EQ(frame->GetActiveFormSide(), side);
        frame->UpdateCommandStates();
        ASSERT_TRUE(frame->Commands().IsEnabled(KQ_CMD_DATA_SOURCE_PROPERTIES));
        QString shown;
        kqtest::WhenShown<CConnectionPropertiesDlg>([&shown](CConnectionPropertiesDlg* d) {
            shown = d->GeneralPage()->m_name->Text();
            d->reject();
        });
        ASSERT_TRUE(frame->ExecuteCommand(KQ_CMD_DATA_SOURCE_PROPERTIES));
        EXPECT_EQ(shown, name);
    }
}

TEST_F(NavigatorInFrame, ConnectsOneDataSourceInEachPane)
{
    const kqtest::TestDbms& sqlite = Dbms("SQLite");
    const QString left = Q(sqlite.leftDsn);
    const QString right = Q(sqlite.rightDsn);
    Open({left, right});
    ASSERT_NE(frame->m_pWorkspace, nullptr);
    ASSERT_EQ(frame->GetForm(0)->m_bWorkMode, 1);

    // Left: the data source selected, File > Connect Data Source.
    ASSERT_NE(Item(0, left), nullptr);
    ASSERT_NE(Item(1, right), nullptr);
    Navigator(0)->GetTreeCtrl()->setFocus();
    Navigator(0)->GetTreeCtrl()->SelectItem(Item(0, left));
    ASSERT_EQ(frame->GetActiveFormSide(), 0);
    frame->UpdateCommandStates();
    ASSERT_TRUE(frame->Commands().IsEnabled(KQ_CMD_CONNECT_DATA_SOURCE));
    ASSERT_TRUE(frame->ExecuteCommand(KQ_CMD_CONNECT_DATA_SOURCE));
    for (int i = 0; i < 200 && !OnlyConnection(0); ++i)
        QTest::qWait(10);
    KQConnection* l = OnlyConnection(0);
    ASSERT_NE(l, nullptr) << boxes.texts.join(S("\n")).toStdString();

    // Right: a double-click on its data source.
    CTreeCtrlEx* rightTree = Navigator(1)->GetTreeCtrl();
    // The main window active again after the loading dialog, the right tree takes the focus.
    QApplication::setActiveWindow(frame.get());
    rightTree->setFocus();
    QApplication::processEvents();
    rightTree->SelectItem(Item(1, right));
    const QRect at = rightTree->visualRect(rightTree->currentIndex());
    // A double-click is a press and release, then the second press.
    QTest::mouseClick(rightTree->viewport(), Qt::LeftButton, Qt::NoModifier, at.center());
    QTest::mouseDClick(rightTree->viewport(), Qt::LeftButton, Qt::NoModifier, at.center());
    for (int i = 0; i < 200 && !OnlyConnection(1); ++i)
        QTest::qWait(10);
    KQConnection* r = OnlyConnection(1);
    ASSERT_NE(r, nullptr) << boxes.texts.join(S("\n")).toStdString();

    // Both labels and group trees, the database names in status panes 0 and 2.
    for (int side = 0; side < 2; ++side) {
        KQConnection* c = side == 0 ? l : r;
        CTreeCtrlEx* tree = Navigator(side)->GetTreeCtrl();
        auto* item = static_cast<KQTreeItem*>(c->m_navigatorItem);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(tree->GetItemText(item), c->m_displayName);
        EXPECT_NE(KQTreeFindChildByText(tree->GetTreeModel(), item, S("Tables")), nullptr);
        EXPECT_EQ(frame->GetStatusBar()->GetPaneText(2 * side), c->m_databaseName);
        EXPECT_FALSE(c->m_databaseName.isEmpty());
    }
    // The right side is active now: Disconnect is enabled for it.
    frame->UpdateCommandStates();
    EXPECT_EQ(frame->GetActiveFormSide(), 1);
    EXPECT_TRUE(frame->Commands().IsEnabled(KQ_CMD_DISCONNECT_DATA_SOURCE));
    EXPECT_FALSE(frame->Commands().IsEnabled(KQ_CMD_CONNECT_DATA_SOURCE));
    QApplication::processEvents();
    kqtest::SaveScreenshot(frame.get(), S("connected"));

    // File > Disconnect Data Source on the right.
    ASSERT_TRUE(frame->ExecuteCommand(KQ_CMD_DISCONNECT_DATA_SOURCE));
    for (int i = 0; i < 100 && !Navigator(1)->Connections().empty(); ++i)
        QTest::qWait(10);
    EXPECT_TRUE(Navigator(1)->Connections().empty());
    EXPECT_EQ(rightTree->GetItemText(Item(1, right)), right);
    EXPECT_EQ(frame->GetForm(1)->m_Selection.m_connection, nullptr);
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(S("\n")).toStdString();
}

// Tools > Virtual Table Wizard: the wizard for a new virtual table from any item of a data
// source (its "Virtual Tables" group selected first), and for the virtual table of a selected
// virtual table or of its field.
TEST_F(NavigatorInFrame, ToolsVirtualTableWizardStartsANewOneOrEditsTheSelectedOne)
{
    const QString dsn = Q(Dbms("SQLite").leftDsn);
    Open({dsn});
    CTreeCtrlEx* tree = Navigator(0)->GetTreeCtrl();
    KQTreeModel* model = tree->GetTreeModel();
    tree->setFocus();
    tree->SelectItem(Item(0, dsn));
    Navigator(0)->OnDblClk();
    KQConnection* c = OnlyConnection(0);
    ASSERT_NE(c, nullptr) << boxes.texts.join(S("\n")).toStdString();
    auto* source = static_cast<KQTreeItem*>(c->m_navigatorItem);
    KQTreeItem* tables = KQTreeFindChildByText(model, source, S("Tables"));
    KQTreeItem* group = KQTreeFindChildByText(model, source, S("Virtual Tables"));
    ASSERT_NE(tables, nullptr);
    ASSERT_NE(group, nullptr);
    // A stored virtual table "Mine", listed once the group is refreshed.
    ASSERT_EQ(KQVtDefinitions(dsn).Save(S("Mine"), S("SELECT \r\n\"T\".\"A\" AS \"A\"\r\n FROM "
                                                     "\r\n\"T\"\r\n\r\n"),
                                        false),
              KQVtDefinitions::SaveResult::Saved);
    tree->SelectItem(group);
    ASSERT_EQ(Navigator(0)->ExecuteCommand(KQ_NAV_REFRESH_VIRTUAL_TABLES), 1);
    KQTreeItem* mine = KQTreeFindChildByText(model, group, S("Mine"));
    ASSERT_NE(mine, nullptr);
    KQTreeItem* field = tree->GetChildItem(mine);
    ASSERT_NE(field, nullptr);

    // The items are named through the variables that hold them: the refresh that follows a new
    // virtual table makes the group's children anew, so "Mine" and its field are found again
    // before each case.
    struct Case
    {
        const char* name;
        KQTreeItem** selected;
        QString title;
        KQTreeItem** selectedAfter;
    };
    const QList<Case> cases = {
        {"a group of the data source", &tables, S("Virtual Table Wizard: New Virtual Table"),
         &group},
        {"the data source", &source, S("Virtual Table Wizard: New Virtual Table"), &group},
        {"the virtual tables group", &group, S("Virtual Table Wizard: New Virtual Table"),
         &group},
        {"a virtual table", &mine, S("Virtual Table Wizard: Mine"), &mine},
        {"a field of a virtual table", &field, S("Virtual Table Wizard: Mine"), &mine},
    };
    for (const Case& k : cases) {
        QApplication::processEvents();
        mine = KQTreeFindChildByText(model, group, S("Mine"));
        ASSERT_NE(mine, nullptr) << k.name;
        field = tree->GetChildItem(mine);
        ASSERT_NE(field, nullptr) << k.name;
        tree->SelectItem(*k.selected);
        frame->UpdateCommandStates();
        ASSERT_TRUE(frame->Commands().IsEnabled(KQ_CMD_VIRTUAL_TABLE_WIZARD)) << k.name;
        QString title;
        kqtest::WhenShown<CVirtualTableWizardDlg>([&title](CVirtualTableWizardDlg* d) {
            title = d->windowTitle();
            d->CancelButton()->click();
        });
        ASSERT_TRUE(frame->ExecuteCommand(KQ_CMD_VIRTUAL_TABLE_WIZARD)) << k.name;
        for (int i = 0; i < 300 && title.isEmpty(); ++i)
            QTest::qWait(10);
        EXPECT_EQ(title, k.title) << k.name;
        EXPECT_EQ(tree->GetSelectedItem(), *k.selectedAfter) << k.name;
    }
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(S("\n")).toStdString();
}

// The workspace keeps the data sources the user chose, each once, through Add Data Source,
// Hide Connection, View > Hidden Data Sources, Delete Data Source, Save Workspace and a reopen;
// the file is checked byte for byte after each step.
TEST_F(NavigatorInFrame, TheWorkspaceKeepsTheDataSourcesTheUserChose)
{
    const kqtest::TestDbms& sqlite = Dbms("SQLite");
    const QString left = Q(sqlite.leftDsn);
    const QString right = Q(sqlite.rightDsn);
    ASSERT_TRUE(KQSetSettingInt(S("ViewOptions"), S("VIEW"), KQ_VIEW_DEFAULT));
    Open({left});
    const QString path = frame->m_pWorkspace->GetFilePath();
    const auto bytes = [&path] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // The descriptor of the workspace "E2E" listing the data sources (a connection read back
    // from the file writes its empty conditions as an empty-element tag, a new one as a pair).
    const auto descriptor = [](const QList<std::pair<QString, bool>>& listed) {
        QByteArray text = "<workspace>\r\n   <name>\r\n      E2E\r\n   </name>\r\n";
        if (listed.isEmpty())
            return text + "   <connections/>\r\n</workspace>\r\n";
        text += "   <connections>\r\n";
        for (const auto& [name, fresh] : listed) {
            text += "      <connection DSN=\"" + name.toUtf8() + "\" loadconditions=\"false\">\r\n";
            text += fresh ? "         <conditions>\r\n         </conditions>\r\n"
                          : "         <conditions/>\r\n";
            text += "      </connection>\r\n";
        }
        return text + "   </connections>\r\n</workspace>\r\n";
    };
    // "name:picture" of the data source items of a side.
    const auto listed = [this](int side) {
        CTreeCtrlEx* tree = Navigator(side)->GetTreeCtrl();
        QStringList out;
        KQTreeItem* sources = tree->GetChildItem(tree->GetRootItem());
        for (KQTreeItem* c = sources ? tree->GetChildItem(sources) : nullptr; c;
             c = tree->GetNextSiblingItem(c))
            out << tree->GetItemName(c) + S(":") + QString::number(tree->GetItemImage(c));
        return out;
    };
    const auto both = [&](const QStringList& expected, const char* step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(listed(0), expected);
        EXPECT_EQ(listed(1), expected);
    };
    const auto select = [this](const QString& name) {
        Navigator(0)->GetTreeCtrl()->SelectItem(Item(0, name));
        QApplication::processEvents();
    };
    const auto addChecked = [this, &select, &left](const QStringList& names) {
        select(left);
        kqtest::WhenShown<CAddDataSourceDlg>([names](CAddDataSourceDlg* dialog) {
            QTreeWidget* list = dialog->List();
            for (int i = 0; i < list->topLevelItemCount(); ++i)
                if (names.contains(list->topLevelItem(i)->text(0)))
                    list->topLevelItem(i)->setCheckState(0, Qt::Checked);
            dialog->accept();
        });
        Navigator(0)->ExecuteCommand(KQ_NAV_ADD_DATA_SOURCE);
    };
    const QByteArray opened = bytes();
    EXPECT_EQ(opened, descriptor({{left, true}}));

    // Add: the right data source once, selected; the left one, listed already, only selected.
    addChecked({right});
    both({left + S(":2"), right + S(":2")}, "added");
    EXPECT_EQ(bytes(), descriptor({{left, false}, {right, true}}));
    EXPECT_EQ(Navigator(0)->GetTreeCtrl()->GetItemName(
                  Navigator(0)->GetTreeCtrl()->GetSelectedItem()),
              right);
    addChecked({left});
    both({left + S(":2"), right + S(":2")}, "added again");
    EXPECT_EQ(Navigator(0)->GetTreeCtrl()->GetItemName(
                  Navigator(0)->GetTreeCtrl()->GetSelectedItem()),
              left);
    const QByteArray withBoth = bytes();
    EXPECT_EQ(withBoth, descriptor({{left, false}, {right, true}}));

    // Hide: gone from both trees, the file as it was.
    select(right);
    Navigator(0)->ExecuteCommand(KQ_NAV_HIDE_CONNECTION);
    both({left + S(":2")}, "hidden");
    EXPECT_EQ(bytes(), withBoth);

    // View > Hidden Data Sources lists it with its own picture; Hide Connection shows it again.
    ASSERT_TRUE(frame->ExecuteCommand(KQ_CMD_HIDDEN_DATA_SOURCES));
    EXPECT_TRUE(frame->Commands().IsChecked(KQ_CMD_HIDDEN_DATA_SOURCES));
    both({left + S(":2"), right + S(":13")}, "hidden ones shown");
    kqtest::SaveScreenshot(frame.get(), S("hidden-data-sources"));
    select(right);
    Navigator(0)->ExecuteCommand(KQ_NAV_HIDE_CONNECTION);
    both({left + S(":2"), right + S(":2")}, "shown again");
    ASSERT_TRUE(frame->ExecuteCommand(KQ_CMD_HIDDEN_DATA_SOURCES));
    both({left + S(":2"), right + S(":2")}, "no hidden one left");
    EXPECT_EQ(bytes(), withBoth);

    // Hidden again, then chosen in Add Data Source: shown again, no second copy.
    select(right);
    Navigator(0)->ExecuteCommand(KQ_NAV_HIDE_CONNECTION);
    both({left + S(":2")}, "hidden again");
    addChecked({right});
    both({left + S(":2"), right + S(":2")}, "chosen again");
    EXPECT_EQ(bytes(), withBoth);

    // Delete, Save, reopen: the file no longer lists it, and the trees neither.
    select(right);
    kqtest::WhenShown<CDeleteConnectionDlg>(
        [](CDeleteConnectionDlg* dialog) { dialog->YesButton()->click(); });
    Navigator(0)->ExecuteCommand(KQ_NAV_DELETE_DATA_SOURCE);
    both({left + S(":2")}, "deleted");
    ASSERT_EQ(frame->SaveWorkspace(), 1);
    EXPECT_EQ(bytes(), descriptor({{left, false}}));
    {
        // The frame asks to save again as it closes the workspace: No.
        kqtest::ScriptedBoxes no;
        no.answer = [](const kqtest::ScriptedBoxes::Box& box) {
            return (box.style & kq::MB_TYPEMASK) == kq::MB_YESNOCANCEL ? kq::IDNO : kq::IDOK;
        };
        ASSERT_TRUE(frame->CloseWorkspace());
    }
    ASSERT_EQ(frame->OpenWorkspace(path), 1);
    QApplication::processEvents();
    both({left + S(":2")}, "reopened");
    EXPECT_EQ(bytes(), descriptor({{left, false}}));
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join(S("\n")).toStdString();
}

TEST_F(NavigatorInFrame, AFatalErrorClosesTheLostConnectionAndFreesItsSession)
{
    const QString dsn = Q(Dbms("PostgreSQL").leftDsn);
    navtest::Objects objects("PostgreSQL", dsn);
    ASSERT_TRUE(objects.ok());
    Open({dsn});
    ASSERT_NE(Item(0, dsn), nullptr);
    Navigator(0)->GetTreeCtrl()->SelectItem(Item(0, dsn));
    Navigator(0)->OnDblClk();
    KQConnection* lost = OnlyConnection(0);
    ASSERT_NE(lost, nullptr) << boxes.texts.join(S("\n")).toStdString();

    std::optional<QString> pid;
    {
        odbc::Statement st(*lost->Database());
        ASSERT_TRUE(odbc::Succeeded(KQQueryFirstText(st, S("SELECT pg_backend_pid()"), &pid)));
    }
    ASSERT_TRUE(pid.has_value());
    // The table selected, its data tab shown.
    CTreeCtrlEx* tree = Navigator(0)->GetTreeCtrl();
    KQTreeModel* model = tree->GetTreeModel();
    KQTreeItem* schema = KQTreeFindChildByText(
        model, static_cast<KQTreeItem*>(lost->m_navigatorItem), lost->m_owner);
    KQTreeItem* table = KQTreeFindChildByText(
        model, KQTreeFindChildByText(model, schema, S("Tables")), S("kq29_orders"));
    ASSERT_NE(table, nullptr);
    tree->SelectItem(table);
    frame->GetForm(0)->SwitchToTab(2);
    ASSERT_EQ(frame->GetForm(0)->GetTabCtrl()->currentIndex(), 2);

    // A comparison gave the connection up as lost.
    lost->m_connectionLost = 1;
    ASSERT_EQ(frame->GetForm(0)->m_Selection.m_connection, lost);
    frame->OnFatalDbError();
    EXPECT_TRUE(Navigator(0)->Connections().empty());
    EXPECT_EQ(Navigator(0)->GetTreeCtrl()->GetItemText(Item(0, dsn)), dsn);
    for (int side = 0; side < 2; ++side)
        EXPECT_EQ(frame->GetForm(side)->GetTabCtrl()->currentIndex(), 0) << side;

    // The server has no session of that process any more.
    KQConnection observer;
    ASSERT_EQ(observer.Open(dsn), 1);
    std::optional<QString> count;
    for (int attempt = 0; attempt < 50; ++attempt) {
        odbc::Statement st(*observer.Database());
        ASSERT_TRUE(odbc::Succeeded(KQQueryFirstText(
            st, S("SELECT count(*) FROM pg_stat_activity WHERE pid = %1").arg(*pid), &count)));
        if (count == S("0"))
            break;
        QTest::qWait(20);
    }
    EXPECT_EQ(count, std::optional<QString>(S("0")));
    observer.Close();
}

} // namespace
