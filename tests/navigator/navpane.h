#pragma once
// What the navigator pane's tests share: a workspace of their own listing the data sources a
// case names (its settings file current for the test), and a form stand-in that keeps the
// selection record, the status panes, the command refreshes and the progress calls it is given;
// a shown navigator pane over such a workspace.

#include "controls/treectrlex.h"
#include "core/documents/workspace.h"
#include "core/settings/storecontext.h"
#include "dbaccess/conditions/conditionnode.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/tableinfo.h"
#include "dbaccess/tree/treehelpers.h"
#include "navigator/navigatorhost.h"
#include "navigator/navigatortreedlg.h"

#include "support/testenv.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace navpane {

// A workspace "W" in a temporary folder listing the names, current for the settings.
class Place
{
public:
    explicit Place(const QStringList& names = {},
                   const QString& workspaceName = QStringLiteral("W"))
        : m_dir(kqtest::ProcessTempDir() + QStringLiteral("/navpane-XXXXXX"))
    {
        workspace = std::make_unique<KQWorkspace>(m_dir.path(), workspaceName);
        for (const QString& name : names)
            workspace->AddConnection(KQConnectionEntry(name, QString(), 0));
        KQStoreContext c;
        c.productTitle = QStringLiteral("VYM: Tidewell 4.0");
        c.productVersion = QStringLiteral("4.0");
        c.build = QStringLiteral("4.0.27956");
        c.appSettingsFolder = m_dir.path() + QStringLiteral("/app/");
        KQWorkspace* ws = workspace.get();
        c.currentWorkspace = [ws] { return ws; };
        m_scope = std::make_unique<KQStoreContextScope>(c);
    }
    QString Folder() const { return m_dir.path(); }

    std::unique_ptr<KQWorkspace> workspace;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<KQStoreContextScope> m_scope;
};

// The form and main window as a navigator sees them.
class Host : public KQNavigatorHost
{
public:
    const KQTableInfo& Selection() const override { return selection; }
    KQTableInfo& SelectionFields() override { return selection; }
    void SetSelectionKind(int kind) override { selection.SetKind(kind); }
    void SetSelectionParentKind(int kind) override { selection.m_parentKind = kind; }
    void SetSelectionConnection(KQConnection* connection) override
    {
        selection.m_connection = connection;
    }
    void SetSelectionName(const QString& name) override { selection.m_name = name; }
    void SetSelectionFieldName(const QString& name) override { selection.m_fieldName = name; }
    void SetSelectionSortMode(int mode) override { selection.m_sortMode = mode; }
    void SetSelectionOwner(const QString& owner) override { this->owner = owner; }
    int CurrentTab() const override { return currentTab; }
    void JumpToTab(int tab) override { jumps.push_back(tab); }
    void SetStatusPaneIcon(int pane, int objectKind) override
    {
        icons[static_cast<std::size_t>(pane)] = objectKind;
    }
    void SetStatusPaneText(int pane, const QString& text) override
    {
        texts[static_cast<std::size_t>(pane)] = text;
    }
    void RefreshCommandStates() override { ++refreshes; }
    KQWorkspace* CurrentWorkspace() const override { return workspace; }
    CNavigatorTreeDlg* OtherNavigator() const override { return other; }
    QWidget* MessageOwner() const override { return nullptr; }
    void SetActiveProgressRange(std::int64_t count) override { progressRange = count; }
    void StepActiveProgress() override { ++progressSteps; }
    void ShowActiveProgress(bool show) override { progressShown = show; }
    void SetSelectionEnabled(int enabled) override { selection.m_enabled = enabled; }
    void EnableComparePopupItems(QMenu*) override { ++comparePopupStates; }
    KQConditionNode* SettingsClipboard() override { return &clipboard; }
    // The main window's handlers: their names, in the order asked for.
    void OnNewWorkspace() override { handedOver.push_back("OnNewWorkspace"); }
    void OnOpenWorkspace() override { handedOver.push_back("OnOpenWorkspace"); }
    void SaveWorkspace() override { handedOver.push_back("SaveWorkspace"); }
    void CloseWorkspace() override { handedOver.push_back("CloseWorkspace"); }
    void OnCompareColumns() override { handedOver.push_back("OnCompareColumns"); }
    void OnCompareStructure() override { handedOver.push_back("OnCompareStructure"); }
    void OnComparePrimaryKeys() override { handedOver.push_back("OnComparePrimaryKeys"); }
    void OnCompareIndexes() override { handedOver.push_back("OnCompareIndexes"); }
    void OnCompareForeignKeys() override { handedOver.push_back("OnCompareForeignKeys"); }
    void OnCompareData() override { handedOver.push_back("OnCompareData"); }
    void OnCompareStoreProcedures() override { handedOver.push_back("OnCompareStoreProcedures"); }
    void OnCompareSql() override { handedOver.push_back("OnCompareSql"); }
    void OnBatchComparisonWizard() override { handedOver.push_back("OnBatchComparisonWizard"); }

    KQTableInfo selection;
    QString owner;
    int currentTab = 0;
    std::vector<int> jumps;
    std::array<int, 4> icons{};
    std::array<QString, 4> texts;
    int refreshes = 0;
    KQWorkspace* workspace = nullptr;
    CNavigatorTreeDlg* other = nullptr;
    std::int64_t progressRange = 0;
    int progressSteps = 0;
    bool progressShown = false;
    int comparePopupStates = 0;
    KQConditionNode clipboard;
    std::vector<std::string> handedOver;
};

// A shown navigator pane on the side, over the place's workspace, with a host of its own.
struct ShownPane
{
    ShownPane(const Place& place, int side) : pane(&host, side)
    {
        host.workspace = place.workspace.get();
        pane.resize(420, 500);
        pane.show();
        pane.FillWorkspaceTree(place.workspace.get());
    }
    CTreeCtrlEx* Tree() const { return pane.GetTreeCtrl(); }
    // The workspace's folder of data sources.
    KQTreeItem* Folder() const { return Tree()->GetChildItem(Tree()->GetRootItem()); }
    KQTreeItem* Item(const QString& name) const
    {
        return KQTreeFindChildByText(Tree()->GetTreeModel(), Folder(), name);
    }

    Host host;
    CNavigatorTreeDlg pane;
};

} // namespace navpane
