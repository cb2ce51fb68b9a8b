// The main window's migration commands (Synchronize > Migration): each asks for the direction
// and opens the migration wizard with the rows of its kind; "Migration Options..." runs the
// options dialog.

#include "app/data/commandids.h"
#include "app/mainformdlg.h"
#include "app/mainframe.h"
#include "navigator/navigatortreedlg.h"
#include "controls/treemodel.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/connectionkind.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "dbaccess/tree/groupnames.h"
#include "dbaccess/tree/treehelpers.h"
#include "platform/wintypes.h"
#include "sync/ui/migrationdlgs.h"

#include <optional>

void CMainFrame::ConnectMigrationCommands()
{
    SetCommandHandler(KQ_CMD_MIGRATE_STRUCTURE, [this] { OnMigrate(KQ_AUTOCOPY_MIGRATE_STRUCTURE); });
    SetCommandHandler(KQ_CMD_MIGRATE_DATA, [this] { OnMigrate(KQ_AUTOCOPY_MIGRATE_DATA); });
    SetCommandHandler(KQ_CMD_MIGRATE_TABLE, [this] { OnMigrate(KQ_AUTOCOPY_MIGRATE_TABLE); });
    SetCommandHandler(KQ_CMD_MIGRATE_PROCEDURE, [this] { OnMigrate(5); });
    SetCommandHandler(KQ_CMD_MIGRATION_WIZARD, [this] { OnMigrate(20); });
    SetCommandHandler(KQ_CMD_MIGRATION_OPTIONS, [this] { KQRunMigrationOptions(this); });
}

void CMainFrame::OnMigrate(int kind)
{
    if (!m_forms[0] || !m_forms[1])
        return;
    // The command works on copies: nothing it starts changes the forms' records.
    KQTableInfo selections[2] = {m_forms[0]->m_Selection, m_forms[1]->m_Selection};
    int direction = 0;
    {
        CMigrationDirectionDlg dialog(this);
        dialog.m_kind = kind;
        dialog.m_left = &selections[0];
        dialog.m_right = &selections[1];
        dialog.m_imageList = &m_ilMenu;
        if (dialog.exec() != kq::IDOK)
            return;
        direction = dialog.m_direction;
    }
    if (direction == 0)
        return;
    const int s = direction == 2 ? 0 : 1; // "-->": the left pane's object goes to the right
    const int t = 1 - s;

    // Each copy takes its group's kind; the shared connections get their kinds back afterwards.
    std::optional<KQCatalogKindScope> kindBack[2];
    KQTableInfo objects[2];
    KQTreeModel* trees[2] = {NavigatorTree(s), NavigatorTree(t)};
    QStringList names[2];
    const KQTableInfo* sides[2] = {&selections[s], &selections[t]};
    for (int i = 0; i < 2; ++i) {
        KQConnection* connection = sides[i]->m_connection;
        kindBack[i].emplace(connection, connection ? connection->m_currentObjectKind : 0);
        objects[i] = *sides[i];
        int category = sides[i]->GetKind();
        if (trees[i]) {
            const int group = KQTreeGetItemCategory(trees[i], trees[i]->GetSelectedItem());
            if (group != 0)
                category = group;
            KQGetGroupObjectNames(trees[i], &names[i], category);
        }
        objects[i].SetKind(category);
    }

    KQMigrationWizardInput input;
    input.source = &objects[0];
    input.target = &objects[1];
    input.sourceTree = trees[0];
    input.targetTree = trees[1];
    input.sourceChoices = names[0];
    input.targetChoices = names[1];
    input.operations = {KQMigrationOperationText(KQ_AUTOCOPY_MIGRATE_STRUCTURE),
                        KQMigrationOperationText(KQ_AUTOCOPY_MIGRATE_DATA),
                        KQMigrationOperationText(KQ_AUTOCOPY_MIGRATE_TABLE)};
    const KQTableInfo& source = selections[s];
    const KQTableInfo& target = selections[t];
    if (kind == 20) {
        for (const QString& name : names[0])
            input.rows.push_back({false, name, QString(), QString()});
    } else if (kind == 5) {
        input.rows.push_back({true, source.m_name, QString(), QString()});
        objects[1].SetKind(KQ_OBJ_PROCEDURES);
    } else {
        QString targetName;
        if (kind == KQ_AUTOCOPY_MIGRATE_DATA &&
            (target.GetKind() == KQ_OBJ_TABLE || target.GetKind() == KQ_OBJ_VIEW))
            targetName = target.m_name;
        input.rows.push_back({true, source.m_name, targetName, KQMigrationOperationText(kind)});
    }
    CMigrationWizardDlg wizard(input, this);
    wizard.exec();
    if (wizard.MadeObjects())
        ShowMigratedObjects(t, objects[1].GetKind() == KQ_OBJ_PROCEDURES);
}

void CMainFrame::ShowMigratedObjects(int side, bool procedures)
{
    // The target's tree learns of the new objects as Drop and Rename make it learn of theirs:
    // the group of the target's selection is read again from the catalog.
    const CMainFormDlg* form = GetForm(side);
    CNavigatorTreeDlg* navigator = form ? form->GetNavigatorTree() : nullptr;
    KQTreeModel* tree = navigator ? navigator->GetTreeModel() : nullptr;
    if (!tree)
        return;
    KQTreeItem* selected = tree->GetSelectedItem();
    const int groupKind = procedures ? KQ_OBJ_PROCEDURES : KQ_OBJ_TABLES;
    KQTreeItem* group = KQTreeFindAncestorOfKind(tree, selected, groupKind);
    if (!group && !procedures)
        group = KQTreeFindDescendantOfKind(tree, selected, groupKind);
    if (!group)
        return;
    // The object of the group that was selected (or whose field was) is selected again.
    KQTreeItem* object = selected;
    while (object && tree->GetParentItem(object) != group)
        object = tree->GetParentItem(object);
    const QString reselect = object ? KQTreeLookupName(tree, object) : QString();
    navigator->ReloadObjectGroup(group, form->m_Selection.m_connection, reselect);
}
