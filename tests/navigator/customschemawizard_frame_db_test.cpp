// The custom schema wizard's callers in the main window: the data source menu's "Custom Schema
// Wizard" of either navigator and the main window's Tools > Custom Schema Wizard open it on the
// data source of the active side's selected item, with the workspace.

#include "navframe.h"

#include "app/commandregistry.h"
#include "app/data/commandids.h"
#include "app/mainformdlg.h"
#include "app/mainframe.h"
#include "controls/treectrlex.h"
#include "dbaccess/tree/treehelpers.h"
#include "navigator/customschemawizarddlg.h"
#include "navigator/data/navcommands.h"
#include "navigator/navigatortreedlg.h"

#include "support/scriptedboxes.h"
#include "support/whenshown.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QTest>

namespace {

// Opens the frame on two data sources, then for each case selects one in a side's tree, makes that
// side active and sends the wizard command to its navigator or to the main window. A callback
// registered before the command reads the data source and the workspace from the wizard while it
// is shown, then rejects it. Both values are compared once the command has returned.
QString S(const char* text)
{
    return QString::fromUtf8(text);
}

class WizardInFrame : public navtest::FrameTest
{
protected:
    CTreeCtrlEx* Tree(int side) const { return Navigator(side)->GetTreeCtrl(); }
    // Searches the children of the root's first child; the caller asserts on the result before
    // selecting it.
    KQTreeItem* Item(int side, const QString& name) const
    {
        return KQTreeFindChildByText(Tree(side)->GetTreeModel(),
                                     Tree(side)->GetChildItem(Tree(side)->GetRootItem()), name);
    }
    // Focus changes arrive through the event loop, so this polls up to 100 times for 10 ms, about
    // a second, and returns false if the side is still not the active one.
    bool Activate(int side)
    {
        QApplication::setActiveWindow(frame.get());
        frame->GetForm(side)->setFocus();
        for (int i = 0; i < 100 && frame->GetActiveFormSide() != side; ++i)
            QTest::qWait(10);
        return frame->GetActiveFormSide() == side;
    }
    kqtest::ScriptedBoxes boxes;
};

TEST_F(WizardInFrame, TheDataSourceMenuAndTheToolsMenuOpenTheWizardOnTheSelectedDataSource)
{
    const QString left = QString::fromStdString(navtest::Dbms("SQLite").leftDsn);
    const QString right = QString::fromStdString(navtest::Dbms("PostgreSQL").leftDsn);
    Open({left, right});
    struct Case
    {
        const char* name;
        int side;
        QString select;
        bool toolsMenu;
    };
    // The Tools cases swap the data sources, so each side's selection differs from its earlier
    // case. A wizard that went by the side, not by the selected item, would show the wrong name.
    const Case cases[] = {
        {"left data source menu", 0, left, false},
        {"right data source menu", 1, right, false},
        {"Tools menu on the left", 0, right, true},
        {"Tools menu on the right", 1, left, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KQTreeItem* item = Item(c.side, c.select);
        ASSERT_TRUE(item);
        Tree(c.side)->SelectItem(item);
        ASSERT_TRUE(Activate(c.side));
        EXPECT_TRUE(Navigator(c.side)->CanExecute(KQ_NAV_CUSTOM_SCHEMA_WIZARD));
        // Fresh in each round: if the wizard never opens, the empty name and the false fail the
        // checks below.
        QString shown;
        bool withWorkspace = false;
        kqtest::WhenShown<CCustomSchemaWizardDlg>([&](CCustomSchemaWizardDlg* wizard) {
            shown = wizard->DataSourceList()->currentText();
            withWorkspace = wizard->m_workspace != nullptr;
            wizard->reject();
        });
        if (c.toolsMenu) {
            frame->UpdateCommandStates();
            ASSERT_TRUE(frame->Commands().IsEnabled(KQ_CMD_CUSTOM_SCHEMA_WIZARD));
            frame->ExecuteCommand(KQ_CMD_CUSTOM_SCHEMA_WIZARD);
        } else {
            Navigator(c.side)->OnCommand(KQ_NAV_CUSTOM_SCHEMA_WIZARD, 0);
        }
        EXPECT_EQ(shown, c.select);
        EXPECT_TRUE(withWorkspace);
    }
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.Texts().join(S("\n")).toStdString();
}

} // namespace
