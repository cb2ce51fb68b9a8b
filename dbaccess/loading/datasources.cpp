/*
 * Brings the data source folder of one pane into line with the ODBC names that the registry
 * switches select, and drops registry values of names that are gone. KQFillDataSourcesNode works
 * in two passes: the first updates, adds or hides the item of each listed name and notes in
 * `present` what may stay, the second deletes the other items and closes their connections. Both
 * the second pass and the purge take a missing name as a sign that its data source is gone, so
 * each needs a listing that succeeded.
 */
#include "dbaccess/loading/datasources.h"

#include "core/appcontext.h"
#include "core/settings/settings.h"
#include "dbaccess/connection.h"
#include "dbaccess/connectionsettingnames.h"
#include "dbaccess/texthelpers.h"
#include "dbaccess/tree/treehelpers.h"
#include "platform/registry.h"

#include <QSet>

#include <vector>

namespace {

const QString kUseProperties = QStringLiteral("ODBC\\Use Properties");
constexpr int kShowFlaggedBit = 0x20; // ViewOptions\VIEW: flagged data sources are shown

} // namespace

int KQPurgeDsnUseFlags()
{
    QStringList sources;
    if (!KQListDataSourceNames(&sources, KQDsnListing::All))
        return 0;
    QStringList values;
    if (!KQListRegValues(kUseProperties, &values))
        return 0;
    const QSet<QString> known(sources.begin(), sources.end());
    for (const QString& value : values) {
        // In "Sales_UseFlags" the suffix starts at 5, so left(5) gives "Sales".
        const qsizetype suffix = value.indexOf(QLatin1String("_UseFlags"));
        const QString source = suffix < 0 ? QString() : value.left(suffix);
        if (!known.contains(source)) {
            KQTrace("Delete the value '%s' of a data source that is gone\n",
                    value.toUtf8().constData());
            KQDeleteRegValue(kUseProperties, value);
        }
    }
    return 1;
}

int KQFillDataSourcesNode(KQTreeModel* tree, KQConnectionMap* connections, int side,
                          int refreshColours)
{
    KQTreeItem* root = tree ? tree->GetRootItem() : nullptr;
    if (!root)
        return 0;
    const std::uint32_t user =
        KQGetRegDword(QStringLiteral("ODBC"), QStringLiteral("UserDSN"), 0x10001, 1);
    const std::uint32_t system =
        KQGetRegDword(QStringLiteral("ODBC"), QStringLiteral("SystemDSN"), 0x10001, 1);
    // 0x10001 holds 1 in both halves and so switches both panes on; 0x10000 gives 0 for side 0 and
    // 1 for another side.
    const auto half = [side](std::uint32_t v) { return side == 0 ? v & 0xFFFF : v >> 16; };
    const bool users = half(user) != 0;
    const bool systems = half(system) != 0;

    const QString folderName = QStringLiteral("Data Sources");
    KQTreeItem* folder = KQTreeFindChildByText(tree, root, folderName);
    if (!folder)
        folder = KQTreeInsertItem(tree, folderName, KQ_TREE_DATA_OFFSET, KQ_IMG_DATASOURCES,
                                  KQ_IMG_DATASOURCES, root, kq::TVI_FIRST);

    const int view = KQGetSettingInt(QStringLiteral("ViewOptions"), QStringLiteral("VIEW"), 0, 0);
    const bool showFlagged = (view & kShowFlaggedBit) != 0;
    QStringList names;
    // With both switches off nothing is asked for, and that counts as a successful listing of no
    // names: the second pass then empties the folder.
    bool listed = true;
    if (users || systems)
        listed = KQListDataSourceNames(&names, users && systems ? KQDsnListing::All
                                               : users          ? KQDsnListing::User
                                                                : KQDsnListing::System);

    QSet<QString> present;
    for (const QString& name : names) {
        const int flags = KQGetConSettingInt(name, kqcon::kUsageFlags, kqcon::kDefaultUsageFlags, 1);
        const bool flagged = (flags & kqcon::kHiddenBit) != 0;
        if (KQTreeItem* item = KQTreeFindChildByText(tree, folder, name)) {
            if (flagged && !showFlagged) {
                tree->DeleteItem(item);
                continue;
            }
            const int image = flagged ? KQ_IMG_DSN_FLAGGED : KQ_IMG_DSN;
            if (tree->GetItemImage(item) != image)
                tree->SetItemImage(item, image, image);
            // Noted through the same lookup that the second pass uses, because the text of a
            // connected item is its label and may differ from the listed name.
            present.insert(KQTreeLookupName(tree, item));
        } else if (!flagged || showFlagged) {
            const int image = flagged ? KQ_IMG_DSN_FLAGGED : KQ_IMG_DSN;
            KQTreeInsertItem(tree, name, KQ_TREE_DATA_OFFSET, image, image, folder, kq::TVI_SORT);
            present.insert(name);
        }
    }
    if (!listed)
        return 0;

    // Collected before deleting, because the walk needs the current item to find its next sibling.
    std::vector<KQTreeItem*> gone;
    for (KQTreeItem* c = tree->GetChildItem(folder); c; c = tree->GetNextSiblingItem(c))
        if (!present.contains(KQTreeLookupName(tree, c)))
            gone.push_back(c);
    for (KQTreeItem* item : gone) {
        if (connections) {
            // Must come before the item is deleted: its text is the map's key.
            const auto it = connections->find(tree->GetItemText(item));
            if (it != connections->end()) {
                if (it->second)
                    it->second->Close();
                connections->erase(it);
            }
        }
        tree->DeleteItem(item);
    }

    tree->Expand(folder, kq::TVE_EXPAND);
    if (refreshColours == 1)
        tree->UpdateItemColors(folder);
    return KQPurgeDsnUseFlags();
}
