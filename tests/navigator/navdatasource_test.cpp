// The navigator's Add Data Source command over data sources defined on the machine (private
// user and system ODBC files): the names the dialog adds to the workspace appear in both panes;
// a hidden data source the user chose is shown again, whatever the view option.

#include "navpane.h"

#include "controls/treectrlex.h"
#include "core/documents/workspace.h"
#include "core/settings/settings.h"
#include "dbaccess/tree/treehelpers.h"
#include "navigator/data/navcommands.h"
#include "navigator/navigatortreedlg.h"
#include "platform/odbcinstaller.h"
#include "tools/ui/adddatasourcedlg.h"

#include "support/privateodbc.h"
#include "support/whenshown.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QWidget>

#include <memory>

namespace {

const kqtest::PrivateOdbcFiles g_files(true);

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

class FormHost : public QWidget, public navpane::Host
{
};

bool Define(const QString& name)
{
    const QString db = QString::fromStdString(g_files.folder) + S("/") + name + S(".db");
    return KQWriteDataSource(KQDsnScope::User, name, S("SQLite3"), {{S("Database"), db}});
}

// "name:image" of the data source items of a pane.
QStringList Listed(CNavigatorTreeDlg* pane)
{
    CTreeCtrlEx* tree = pane->GetTreeCtrl();
    KQTreeItem* sources = KQTreeFindChildByText(pane->GetTreeModel(), tree->GetRootItem(),
                                                S("Data Sources"));
    QStringList out;
    for (KQTreeItem* c = sources ? tree->GetChildItem(sources) : nullptr; c;
         c = tree->GetNextSiblingItem(c))
        out << tree->GetItemName(c) + S(":") + QString::number(tree->GetItemImage(c));
    return out;
}

TEST(NavigatorAddDataSource, ChosenNamesReachBothPanesAHiddenOneShownAgain)
{
    struct Case
    {
        const char* name;
        bool showHidden;
        QStringList expected;
    };
    const Case cases[] = {
        {"hidden ones not listed", false, {S("Known:2"), S("Fresh:2"), S("Hid:2")}},
        {"hidden ones listed", true, {S("Known:2"), S("Fresh:2"), S("Hid:2")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_files.Reset();
        for (const char* name : {"Known", "Fresh", "Hid"})
            ASSERT_TRUE(Define(S(name)));
        navpane::Place place({S("Known")});
        ASSERT_TRUE(KQSetSettingInt(S("ViewOptions"), S("VIEW"), c.showHidden ? 0x20 : 0));
        ASSERT_TRUE(KQSetConSettingInt(S("Hid"), S("UsegeFlags"), 2));
        FormHost left;
        FormHost right;
        auto* leftPane = new CNavigatorTreeDlg(&left, 0, &left);
        auto* rightPane = new CNavigatorTreeDlg(&right, 1, &right);
        left.workspace = right.workspace = place.workspace.get();
        left.other = rightPane;
        right.other = leftPane;
        leftPane->FillWorkspaceTree(place.workspace.get());
        rightPane->FillWorkspaceTree(place.workspace.get());
        // The other pane has no caret: its "Data Sources" item is still found.
        rightPane->GetTreeCtrl()->SelectItem(nullptr);

        kqtest::WhenShown<CAddDataSourceDlg>([](CAddDataSourceDlg* dialog) {
            dialog->SelectAllBox()->setChecked(true);
            dialog->accept();
        });
        EXPECT_EQ(leftPane->ExecuteCommand(KQ_NAV_ADD_DATA_SOURCE), 1);
        QStringList names;
        place.workspace->GetConnectionNames(&names);
        EXPECT_TRUE(names.contains(S("Fresh")) && names.contains(S("Hid")))
            << names.join(S(",")).toStdString();
        EXPECT_EQ(Listed(leftPane), c.expected);
        EXPECT_EQ(Listed(rightPane), c.expected);
        EXPECT_EQ(KQGetConSettingInt(S("Hid"), S("UsegeFlags"), 0, 0), 0);

        // Again with nothing new: no second item in either pane.
        kqtest::WhenShown<CAddDataSourceDlg>([](CAddDataSourceDlg* dialog) { dialog->reject(); });
        leftPane->ExecuteCommand(KQ_NAV_ADD_DATA_SOURCE);
        EXPECT_EQ(Listed(leftPane), c.expected);
        EXPECT_EQ(Listed(rightPane), c.expected);
        delete leftPane;
        delete rightPane;
    }
}

} // namespace
