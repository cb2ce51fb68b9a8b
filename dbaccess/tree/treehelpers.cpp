/*
 * Treats the navigator tree as typed database objects, working out an item's kind from images each
 * time instead of storing it. KQTreeGetItemKind collects the images of an item and its parent and
 * passes them to KQTreeKindOfImage; the climbs, the searches by kind and the category lookup build
 * on that result, so changing an image changes what an item is to them. KQSaveSortModes and
 * KQRestoreSortModes carry images over a refill and belong before and after it. KQMarkTableRoles
 * adds tips and colours to PostgreSQL tables and borrows the connection's m_owner while it visits
 * schemas.
 */
#include "dbaccess/tree/treehelpers.h"

#include "controls/treemodel.h"
#include "dbaccess/connection.h"
#include "dbaccess/dbms/tablelayout.h"
#include "dbaccess/schema/objectkinds.h"

#include <QSet>

#include <algorithm>

namespace {

// The separator between a connected data source's name and its annotation.
const QString kAnnotation = QStringLiteral("  (");

} // namespace

// ------------------------------------------------------------------------------------ kinds

std::int32_t KQTreeKindOfImage(int image, const QString& name, int parentImage)
{
    // An image of -1, which stands for a missing item, reaches the default branch and gives
    // KQ_OBJ_NONE like any unlisted image.
    switch (image) {
    case KQ_IMG_ROOT:
        return KQ_OBJ_ROOT;
    case KQ_IMG_DATASOURCES:
        return KQ_OBJ_DATASOURCES;
    case KQ_IMG_DSN:
        return KQ_OBJ_DSN;
    case KQ_IMG_GROUP:
        if (name == QLatin1String("Tables"))
            return KQ_OBJ_TABLES;
        if (name == QLatin1String("Views"))
            return KQ_OBJ_VIEWS;
        if (name == QLatin1String("Virtual Tables"))
            return KQ_OBJ_VIRTUALTABLES;
        return KQ_OBJ_NONE;
    case KQ_IMG_TABLE:
        return KQ_OBJ_TABLE;
    case KQ_IMG_VIEW:
        return KQ_OBJ_VIEW;
    case KQ_IMG_PROCEDURE:
        return KQ_OBJ_PROCEDURE;
    case KQ_IMG_PROCEDURE_OFF:
        return KQ_OBJ_PROCEDURE_OFF;
    case KQ_IMG_FIELD_OFF:
        return KQ_OBJ_FIELD_OFF;
    case KQ_IMG_FIELD:
    case KQ_IMG_FIELD_ORDERBY:
        // Only the switched-on images look at the parent. A switched-off field under a virtual
        // table stays KQ_OBJ_FIELD_OFF, and KQCategoryOfKind sorts it by its parent later.
        return parentImage == KQ_IMG_VIRTUALTABLE ? KQ_OBJ_VIRTUALFIELD : KQ_OBJ_FIELD;
    case KQ_IMG_TABLE_OFF:
        return KQ_OBJ_TABLE_OFF;
    case KQ_IMG_VIEW_OFF:
        return KQ_OBJ_VIEW_OFF;
    case KQ_IMG_DSN_FLAGGED:
        return KQ_OBJ_DSN_FLAGGED;
    case KQ_IMG_SCHEMA:
        return KQ_OBJ_SCHEMA;
    case KQ_IMG_VIRTUALTABLE:
        return KQ_OBJ_VIRTUALTABLE;
    case KQ_IMG_PROCEDURES:
        return KQ_OBJ_PROCEDURES;
    default:
        return KQ_OBJ_NONE;
    }
}

int KQConditionKindsMatch(std::int32_t itemKind, std::int32_t conditionKind)
{
    // Folds a switched-off kind onto its switched-on partner. Both sides go through it, so the
    // order of the arguments does not matter: KQ_OBJ_TABLE_OFF against KQ_OBJ_TABLE gives 1, while
    // KQ_OBJ_FIELD against KQ_OBJ_VIRTUALFIELD gives 0 because virtual fields are not folded.
    const auto same = [](std::int32_t kind) {
        switch (kind) {
        case KQ_OBJ_TABLE_OFF:
            return KQ_OBJ_TABLE;
        case KQ_OBJ_VIEW_OFF:
            return KQ_OBJ_VIEW;
        case KQ_OBJ_PROCEDURE_OFF:
            return KQ_OBJ_PROCEDURE;
        case KQ_OBJ_FIELD_OFF:
            return KQ_OBJ_FIELD;
        default:
            return kind;
        }
    };
    return same(itemKind) == same(conditionKind) ? 1 : 0;
}

int KQCategoryOfKind(std::int32_t kind, std::int32_t parentKind)
{
    switch (kind) {
    case KQ_OBJ_TABLES:
    case KQ_OBJ_TABLE:
    case KQ_OBJ_TABLE_OFF:
        return KQ_OBJ_TABLES;
    case KQ_OBJ_VIEWS:
    case KQ_OBJ_VIEW:
    case KQ_OBJ_VIEW_OFF:
        return KQ_OBJ_VIEWS;
    case KQ_OBJ_PROCEDURES:
    case KQ_OBJ_PROCEDURE:
    case KQ_OBJ_PROCEDURE_OFF:
        return KQ_OBJ_PROCEDURES;
    case KQ_OBJ_VIRTUALTABLES:
    case KQ_OBJ_VIRTUALTABLE:
    case KQ_OBJ_VIRTUALFIELD:
        return KQ_OBJ_VIRTUALTABLES;
    // Fields are the one case that reads parentKind, since tables, views and virtual tables share
    // the field kinds. The virtual table test is reached by switched-off fields, whose own kind
    // does not tell them apart.
    case KQ_OBJ_FIELD:
    case KQ_OBJ_FIELD_OFF:
        if (parentKind == KQ_OBJ_TABLE || parentKind == KQ_OBJ_TABLE_OFF)
            return KQ_OBJ_TABLES;
        if (parentKind == KQ_OBJ_VIEW || parentKind == KQ_OBJ_VIEW_OFF)
            return KQ_OBJ_VIEWS;
        if (parentKind == KQ_OBJ_VIRTUALTABLE)
            return KQ_OBJ_VIRTUALTABLES;
        return KQ_OBJ_NONE;
    default:
        return KQ_OBJ_NONE;
    }
}

// ------------------------------------------------------------------------------------ items

KQTreeItem* KQTreeInsertItem(KQTreeModel* tree, const QString& text, std::int64_t dataPlus64,
                             int image, int selectedImage, KQTreeItem* parent,
                             KQTreeInsertAfter insertAfter)
{
    if (!tree)
        return nullptr;
    // The text is passed both as the label and as the item's name, so a later KQTreeLookupName
    // compares it whole even if it contains the annotation separator. A dataPlus64 of 65 is stored
    // as 1.
    return tree->InsertItem(text, image, selectedImage, dataPlus64 - KQ_TREE_DATA_OFFSET, parent,
                            insertAfter, text);
}

std::int32_t KQTreeGetItemKind(const KQTreeModel* tree, KQTreeItem* item, int* image)
{
    // The image is fetched and handed out before the null check, so a caller's variable is set on
    // the early return as well.
    const int own = tree ? tree->GetItemImage(item) : -1;
    if (image)
        *image = own;
    if (!tree || !item)
        return KQ_OBJ_NONE;
    // A top-level item has no parent; -1 then equals no image constant, and a field image there
    // counts as a plain field.
    KQTreeItem* parent = tree->GetParentItem(item);
    const int parentImage = parent ? tree->GetItemImage(parent) : -1;
    // Only a group's kind depends on its name.
    return KQTreeKindOfImage(own, own == KQ_IMG_GROUP ? tree->GetItemName(item) : QString(),
                             parentImage);
}

int KQTreeGetItemImage(const KQTreeModel* tree, KQTreeItem* item)
{
    return tree ? tree->GetItemImage(item) : -1;
}

std::int64_t KQTreeGetItemData(const KQTreeModel* tree, KQTreeItem* item)
{
    // -1 marks a missing item here, whereas KQTreeGetSortMode reads the same data but answers 1,
    // the mode for order by position.
    return tree && item ? tree->GetItemData(item) : -1;
}

std::int64_t KQTreeGetSortMode(const KQTreeModel* tree, KQTreeItem* item)
{
    return tree && item ? tree->GetItemData(item) : 1;
}

int KQTreeSetItemData(KQTreeModel* tree, KQTreeItem* item, std::int64_t value)
{
    return tree ? tree->SetItemData(item, value) : 0;
}

void KQTreeSetChildrenImage(KQTreeModel* tree, KQTreeItem* item, int image)
{
    if (!tree || !item)
        return;
    tree->SetChildrenImage(item, image, image);
}

void KQTreeDeleteChildItems(KQTreeItem* item, KQTreeModel* tree)
{
    if (!tree || !item)
        return;
    // Asks for the first child anew after each deletion, so no pointer to a deleted item is used.
    // The loop ends only because DeleteItem takes the child out of the tree.
    while (KQTreeItem* c = tree->GetChildItem(item))
        tree->DeleteItem(c);
}

void KQTreeRemoveChildren(KQTreeModel* tree, KQTreeItem* item)
{
    if (!tree || !item || !tree->ItemHasChildren(item))
        return;
    KQTreeItem* c = tree->GetChildItem(item);
    while (c) {
        // The sibling has to be read before the deletion, as c can no longer be asked for it
        // afterwards.
        KQTreeItem* next = tree->GetNextSiblingItem(c);
        tree->DeleteItem(c);
        c = next;
    }
}

// --------------------------------------------------------------------------------- searches

QString KQTreeLookupName(const KQTreeModel* tree, KQTreeItem* item)
{
    if (!tree || !item)
        return {};
    QString name = tree->GetItemName(item);
    // Only a label set without a name is cut. An object inserted under a name that itself contains
    // the separator must keep it, or a search for its full name would miss it.
    if (!tree->HasItemName(item)) {
        const qsizetype cut = name.indexOf(kAnnotation);
        if (cut >= 0)
            name.truncate(cut);
    }
    return name;
}

KQTreeItem* KQTreeFindChildByText(const KQTreeModel* tree, KQTreeItem* parent, const QString& text,
                                  QString* name)
{
    if (!tree || !parent)
        return nullptr;
    for (KQTreeItem* c = tree->GetChildItem(parent); c; c = tree->GetNextSiblingItem(c)) {
        // The comparison uses the lookup name, but the caller receives the uncut GetItemName. When
        // nothing matches, *name keeps its earlier value.
        if (KQTreeLookupName(tree, c) == text) {
            if (name)
                *name = tree->GetItemName(c);
            return c;
        }
    }
    return nullptr;
}

KQTreeItem* KQTreeFindAncestorOfKind(const KQTreeModel* tree, KQTreeItem* item, std::int32_t kind)
{
    // KQ_OBJ_NONE is what unrecognized items report, so searching for it would stop at the first
    // such item instead of finding nothing.
    if (!tree || kind == KQ_OBJ_NONE)
        return nullptr;
    for (; item; item = tree->GetParentItem(item))
        if (KQTreeGetItemKind(tree, item) == kind)
            return item;
    return nullptr;
}

KQTreeItem* KQTreeFindDescendantOfKind(const KQTreeModel* tree, KQTreeItem* item, std::int32_t kind)
{
    if (!tree)
        return nullptr;
    // Follows first children only, one per level, so an object in a second or later sibling's
    // branch is not found.
    for (; item; item = tree->GetChildItem(item))
        if (KQTreeGetItemKind(tree, item) == kind)
            return item;
    return nullptr;
}

QString KQTreeGetDataSourceName(const KQTreeModel* tree, KQTreeItem* item, std::int32_t kind)
{
    // The caller's kind is trusted for the starting item only; each step up derives it again. Past
    // the top the item is null and its kind KQ_OBJ_NONE, which lies below KQ_OBJ_ROOT and ends the
    // loop. An unrecognized item on the way ends it too, giving an empty name.
    while (tree && item && kind >= KQ_OBJ_ROOT && kind <= KQ_OBJ_VIRTUALFIELD) {
        if (kind == KQ_OBJ_ROOT || kind == KQ_OBJ_DATASOURCES)
            return {};
        if (kind == KQ_OBJ_DSN || kind == KQ_OBJ_DSN_FLAGGED)
            return tree->GetItemName(item);
        item = tree->GetParentItem(item);
        kind = KQTreeGetItemKind(tree, item);
    }
    return {};
}

QString KQTreeGetSchemaName(const KQTreeModel* tree, KQTreeItem* item, std::int32_t kind)
{
    while (tree && item && kind >= KQ_OBJ_ROOT && kind <= KQ_OBJ_VIRTUALFIELD) {
        // Schemas sit below their data source, so meeting a data source first means that the item
        // has no schema. Anything else, such as a field, its table and the group, is climbed
        // through.
        switch (kind) {
        case KQ_OBJ_ROOT:
        case KQ_OBJ_DATASOURCES:
        case KQ_OBJ_DSN:
        case KQ_OBJ_DSN_FLAGGED:
            return {};
        case KQ_OBJ_SCHEMA:
            return tree->GetItemName(item);
        default:
            item = tree->GetParentItem(item);
            kind = KQTreeGetItemKind(tree, item);
        }
    }
    return {};
}

int KQTreeGetItemCategory(const KQTreeModel* tree, KQTreeItem* item)
{
    if (!tree || !item)
        return KQ_OBJ_NONE;
    return KQCategoryOfKind(KQTreeGetItemKind(tree, item),
                            KQTreeGetItemKind(tree, tree->GetParentItem(item)));
}

// ------------------------------------------------------- images of a group around a refill

void KQSaveSortModes(const KQTreeModel* tree, KQTreeItem* group, KQTreeImageMap* map)
{
    if (!map)
        return;
    // Cleared before the other checks, so a null tree or group leaves an empty map, which
    // KQRestoreSortModes ignores, and not the images of an earlier group.
    map->clear();
    if (!tree || !group)
        return;
    // Despite the function's name, the images are kept, that is the on/off and ORDER BY states;
    // the item data holding the sort mode is not.
    for (KQTreeItem* c = tree->GetChildItem(group); c; c = tree->GetNextSiblingItem(c))
        map->insert(tree->GetItemName(c), tree->GetItemImage(c));
}

void KQRestoreSortModes(KQTreeModel* tree, KQTreeItem* group, const KQTreeImageMap& map)
{
    if (!tree || !group || map.isEmpty())
        return;
    // The children in tree order, each name looked up once; only the first child of a name
    // takes its image, as a search by name finds the first.
    QSet<QString> done;
    // Each name in the set is both in the map and on a child, so the smaller of the two counts is
    // enough room.
    done.reserve(std::min<qsizetype>(map.size(), group->ChildCount()));
    for (KQTreeItem* c = tree->GetChildItem(group); c; c = tree->GetNextSiblingItem(c)) {
        const QString name = KQTreeLookupName(tree, c);
        const auto it = map.constFind(name);
        // The end test must come first, as the later tests read the iterator's value.
        if (it == map.cend() || name.isEmpty() || it.value() == -1 || done.contains(name))
            continue;
        done.insert(name);
        tree->SetItemImage(c, it.value(), it.value());
    }
}

namespace {

void MarkGroup(KQTreeModel* tree, KQTreeItem* group, const std::map<QString, QString>& roles)
{
    // Tables are matched by their shown text. Those without a role are passed over with their
    // present tip and colour; nothing is reset here.
    for (int t = 0; t < group->ChildCount(); ++t) {
        KQTreeItem* table = group->Child(t);
        const auto found = roles.find(table->Text());
        if (found == roles.end())
            continue;
        tree->SetItemTip(table, found->second);
        // Other roles get the tip alone and keep their colour.
        if (KQIsPartitionRole(found->second) || found->second.startsWith(QLatin1String("Inherits")))
            tree->SetItemColor(table, KQ_TREE_CHILD_TABLE_COLOR);
    }
}

void MarkTables(KQTreeModel* tree, KQTreeItem* item, KQConnection* connection,
                const std::map<QString, QString>& roles)
{
    // Descends through schema items only; children that are neither a schema nor a "Tables" group
    // are skipped.
    for (int i = 0; i < item->ChildCount(); ++i) {
        KQTreeItem* child = item->Child(i);
        const std::int32_t kind = KQTreeGetItemKind(tree, child);
        if (kind == KQ_OBJ_SCHEMA) {
            // Each schema's tables by that schema's catalog.
            const QString owner = connection->m_owner;
            // KQReadTableRoles runs while m_owner names this schema. The former owner must be put
            // back before the next child, or later work on the connection would run under the
            // wrong schema.
            connection->m_owner = child->Text();
            MarkTables(tree, child, connection, KQReadTableRoles(connection));
            connection->m_owner = owner;
        } else if (kind == KQ_OBJ_TABLES) {
            MarkGroup(tree, child, roles);
        }
    }
}

} // namespace

void KQMarkTableRoles(KQTreeModel* tree, KQTreeItem* item, KQConnection* connection)
{
    if (!tree || !item || !connection || connection->m_dbType != KQ_DB_POSTGRESQL ||
        !connection->IsOpen())
        return;
    // Read under the m_owner the connection has at the call. MarkTables switches the owner for
    // schemas below item, not for item itself, so these roles apply to the groups directly under
    // item, or to item when it is a group.
    const std::map<QString, QString> roles = KQReadTableRoles(connection);
    if (KQTreeGetItemKind(tree, item) == KQ_OBJ_TABLES)
        MarkGroup(tree, item, roles);
    else
        MarkTables(tree, item, connection, roles);
}
