// The navigator's condition commands: the enabled, disabled and ORDER BY states below a node
// saved to a condition file and loaded back (6014, 6015), or copied to the program's settings
// clipboard and pasted onto another node, in either pane (6016, 7008; 6017, 7009).

#include "controls/treectrlex.h"
#include "core/appcontext.h"
#include "dbaccess/conditions/conditionnode.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/tableinfo.h"
#include "dbaccess/tree/conditionwalks.h"
#include "dbaccess/tree/treehelpers.h"
#include "navigator/data/datasourcecommands.h"
#include "navigator/navigatorhost.h"
#include "navigator/navigatortreedlg.h"
#include "platform/desktopservices.h"
#include "platform/messagebox.h"
#include "platform/wintypes.h"

namespace {

// In a Qt file dialog filter ";;" separates the entries, so the user can choose *.cst files or all
// files; saving and loading share this text.
const QString kFilters = QStringLiteral("Condition's Files (*.cst);;All Files (*)");

// Deletes the children and zeroes the node's own values. The zero in m_first is what marks the
// clipboard as empty: PasteCondition tests that value and not the child count.
void EmptyClipboard(KQConditionNode* clipboard)
{
    clipboard->DeleteChildren();
    clipboard->m_name.clear();
    clipboard->m_first = 0;
    clipboard->m_second = 0;
    clipboard->m_third = 0;
    clipboard->m_fourth = 0;
}

} // namespace

QString CNavigatorTreeDlg::ConditionDialogPath() const
{
    // Without a host or a selected connection, the path is still built, from a false flag, empty
    // strings and perhaps a null workspace.
    const KQConnection* connection = m_host ? m_host->Selection().m_connection : nullptr;
    return KQConditionDialogPath(connection != nullptr,
                                 connection ? connection->m_conditionFile : QString(),
                                 connection ? connection->m_dataSourceName : QString(),
                                 m_host ? m_host->CurrentWorkspace() : nullptr);
}

void CNavigatorTreeDlg::SaveCondition(Command& c)
{
    KQConditionNode root;
    KQTrace("Save Condition begin\n");
    const QString path = KQGetSaveFileName(nullptr, QString(), ConditionDialogPath(), kFilters);
    if (path.isEmpty()) {
        KQTrace("Save Condition cancel\n");
        return;
    }
    KQTrace("Create Condition\n");
    // The file is written only when the walk returns 1, so a tree that was not taken whole never
    // replaces an existing file.
    if (KQTreeToConditionNode(GetTreeModel(), c.item, &root) == 1) {
        KQTrace("Save Condition to file '%s'\n", qUtf8Printable(path));
        if (KQSaveConditionTree(&root, path) != 1)
            KQMessageBox(m_host ? m_host->MessageOwner() : nullptr,
                         QStringLiteral("VYM       Attention"),
                         QStringLiteral("The condition file %1 could not be written.").arg(path),
                         kq::KQ_IDR_MAINFRAME, kq::MB_OK);
    }
    KQTrace("Save Condition end\n");
}

void CNavigatorTreeDlg::LoadCondition(Command& c)
{
    KQConditionNode root;
    KQTrace("Load Condition begin\n");
    const QString path = KQGetOpenFileName(nullptr, QString(), ConditionDialogPath(), kFilters);
    if (path.isEmpty()) {
        KQTrace("Load Condition cancel\n");
        return;
    }
    KQTrace("Load Condition from file '%s'\n", qUtf8Printable(path));
    // A file that cannot be read whole is never applied (the reader traces why).
    if (KQLoadConditionTree(&root, path) == 1 && c.item) {
        KQTrace("Mapping Condition to tree\n");
        // Copied to a local so that the progress callback captures the host pointer itself and not
        // this.
        KQNavigatorHost* host = m_host;
        if (host) {
            // The range is the node count of the loaded file, not of the tree it is applied to.
            host->SetActiveProgressRange(root.CountNodes());
            host->ShowActiveProgress(true);
        }
        // Catching everything here guarantees that the progress bar is hidden and the selection's
        // fields are rebuilt below, even when applying the condition stops halfway.
        try {
            KQTableInfo scratch;
            KQApplyConditionToTree(
                GetTreeModel(), c.item, &root, &scratch,
                [host](void*, int) {
                    if (host)
                        host->StepActiveProgress();
                },
                nullptr);
        } catch (...) {
            KQTrace("Load Condition EXEPTION\n");
        }
        if (host)
            host->ShowActiveProgress(false);
        // The item's states may have changed underneath the selection record, so its field lists
        // are filled again from the tree.
        RebuildSelectionFields(c.item, KQTreeGetItemKind(GetTreeModel(), c.item));
    }
    KQTrace("Load Condition end\n");
}

void CNavigatorTreeDlg::CopyCondition(Command& c)
{
    KQConditionNode* clipboard = m_host ? m_host->SettingsClipboard() : nullptr;
    if (!clipboard || !c.item)
        return;
    // Emptied before the walk, so that nothing from an earlier copy remains beside the new nodes.
    // If the walk then fails, the earlier copy is gone as well.
    EmptyClipboard(clipboard);
    // A copy that did not come out whole leaves nothing to paste.
    if (KQTreeToConditionNode(GetTreeModel(), c.item, clipboard) != 1)
        EmptyClipboard(clipboard);
}

void CNavigatorTreeDlg::PasteCondition(Command& c)
{
    KQConditionNode* clipboard = m_host ? m_host->SettingsClipboard() : nullptr;
    if (!clipboard || clipboard->m_first == 0 || !c.item)
        return;
    // Two commands share this handler. KQ_NAV_PASTE_SETTINGS shows progress and traces its
    // success; the other one applies the same clipboard without either.
    const bool node = c.id == KQ_NAV_PASTE_SETTINGS;
    // Needs no null test below: a clipboard that is not null was obtained through m_host, so the
    // host exists.
    KQNavigatorHost* host = m_host;
    KQTableInfo scratch;
    int applied = 0;
    if (node) {
        KQTrace("Mappint Condition to tree\n");
        host->SetActiveProgressRange(clipboard->CountNodes());
        host->ShowActiveProgress(true);
        applied = KQApplyConditionToTree(
            GetTreeModel(), c.item, clipboard, &scratch,
            [host](void*, int) { host->StepActiveProgress(); }, nullptr);
        host->ShowActiveProgress(false);
    } else {
        applied = KQApplyConditionToTree(GetTreeModel(), c.item, clipboard, &scratch);
    }
    // A failed paste returns before the clipboard is emptied, so the same copy can be pasted
    // again. The colours and the selection's fields are not refreshed in that case.
    if (applied != 1)
        return;
    if (node)
        KQTrace("Mappint Condition to tree - success\n");
    // One copy serves one successful paste: m_first is 0 afterwards, and the next paste returns at
    // the top until something is copied again.
    EmptyClipboard(clipboard);
    m_tree->UpdateItemColors(c.item);
    RebuildSelectionFields(c.item, KQTreeGetItemKind(GetTreeModel(), c.item));
}
