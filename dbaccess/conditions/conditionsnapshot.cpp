// The user-interface thread's side of the text condition files: the snapshot a worker saves or
// loads against, and applying what a load found.

#include "dbaccess/conditions/conditiontext.h"

#include "dbaccess/tree/treehelpers.h"
#include "dbaccess/tree/treetableinfo.h"

#include <QHash>

namespace {

constexpr std::int32_t kLoadGroupKinds[] = {KQ_OBJ_TABLES, KQ_OBJ_VIEWS, KQ_OBJ_PROCEDURES};

bool IsObjectGroup(std::int32_t kind)
{
    return kind == KQ_OBJ_TABLES || kind == KQ_OBJ_VIEWS || kind == KQ_OBJ_PROCEDURES;
}

// Copies the group's objects and their fields, two levels in tree order, so that the snapshot can
// be read without walking the tree.
KQSnapshotGroup CopyGroup(const KQTreeModel* tree, KQTreeItem* group, std::int32_t kind)
{
    KQSnapshotGroup g;
    g.kind = kind;
    g.objects.reserve(static_cast<std::size_t>(group->ChildCount()));
    for (KQTreeItem* o = tree->GetChildItem(group); o; o = tree->GetNextSiblingItem(o)) {
        KQSnapshotObject object;
        object.name = tree->GetItemName(o);
        object.kind = KQTreeGetItemKind(tree, o, &object.image);
        object.data = tree->GetItemData(o);
        object.fields.reserve(static_cast<std::size_t>(o->ChildCount()));
        for (KQTreeItem* f = tree->GetChildItem(o); f; f = tree->GetNextSiblingItem(f))
            object.fields.push_back(
                {tree->GetItemName(f), tree->GetItemImage(f), tree->GetItemData(f)});
        g.objects.push_back(std::move(object));
    }
    return g;
}

// The item's first child of the kind.
KQTreeItem* ChildOfKind(const KQTreeModel* tree, KQTreeItem* item, std::int32_t kind)
{
    for (KQTreeItem* c = tree->GetChildItem(item); c; c = tree->GetNextSiblingItem(c))
        if (KQTreeGetItemKind(tree, c) == kind)
            return c;
    return nullptr;
}

// Children by name; a later one of equal names replaces an earlier one, as the load's map does.
QHash<QString, KQTreeItem*> ChildrenByName(const KQTreeModel* tree, KQTreeItem* parent)
{
    QHash<QString, KQTreeItem*> children;
    children.reserve(parent->ChildCount());
    for (KQTreeItem* c = tree->GetChildItem(parent); c; c = tree->GetNextSiblingItem(c))
        children.insert(tree->GetItemName(c), c);
    return children;
}

// Finds the changed items by their names below one start item, each parent's children hashed
// once.
class ItemFinder
{
public:
    // A group the item does not have is left out of the map, and Object then gives null for every
    // name in it.
    ItemFinder(const KQTreeModel* tree, KQTreeItem* item) : m_tree(tree)
    {
        for (std::int32_t kind : kLoadGroupKinds)
            if (KQTreeItem* g = ChildOfKind(tree, item, kind))
                m_groups.insert(kind, g);
    }
    KQTreeItem* Object(std::int32_t groupKind, const QString& name)
    {
        KQTreeItem* group = m_groups.value(groupKind);
        return group ? Child(group, name) : nullptr;
    }
    KQTreeItem* Child(KQTreeItem* parent, const QString& name)
    {
        // The map is built at the first lookup under a parent and then reused, so items must not
        // be renamed, added or removed while the finder is in use.
        auto it = m_children.find(parent);
        if (it == m_children.end())
            it = m_children.insert(parent, ChildrenByName(m_tree, parent));
        // An unknown name gives null.
        return it->value(name);
    }

private:
    const KQTreeModel* m_tree;
    QHash<std::int32_t, KQTreeItem*> m_groups;
    QHash<KQTreeItem*, QHash<QString, KQTreeItem*>> m_children;
};

} // namespace

// Copies the groups for saving and for loading into one list; saveGroups and loadGroups hold
// indexes into it. A null tree or item gives a snapshot whose valid flag is not set here.
KQTreeSnapshot KQTakeTreeSnapshot(const KQTreeModel* tree, KQTreeItem* item)
{
    KQTreeSnapshot snapshot;
    if (!tree || !item)
        return snapshot;
    snapshot.valid = true;
    // Maps a group's item to its index, so a group wanted by both lists is copied once and shared.
    QHash<KQTreeItem*, int> taken;
    const auto take = [&](KQTreeItem* group, std::int32_t kind) {
        const auto it = taken.constFind(group);
        if (it != taken.cend())
            return *it;
        const int index = static_cast<int>(snapshot.groups.size());
        snapshot.groups.push_back(CopyGroup(tree, group, kind));
        taken.insert(group, index);
        return index;
    };

    KQTreeItem* start = item;
    const std::int32_t kind = KQTreeGetItemKind(tree, item);
    // A data source or schema with children starts at its first child. Any other item starts at
    // itself and goes on through its later siblings.
    if ((kind == KQ_OBJ_DSN || kind == KQ_OBJ_SCHEMA) && tree->ItemHasChildren(item))
        start = tree->GetChildItem(item);
    // Stops at the first item that is no object group. With the children tables, views, another
    // kind, procedures, saveGroups is 0, 1, while the search by kind below also finds procedures
    // and makes loadGroups 0, 1, 2.
    for (KQTreeItem* g = start; g; g = tree->GetNextSiblingItem(g)) {
        const std::int32_t k = KQTreeGetItemKind(tree, g);
        if (!IsObjectGroup(k))
            break;
        snapshot.saveGroups.push_back(take(g, k));
    }
    // Looks only at the item's own children, never its siblings, and takes them in the order of
    // kLoadGroupKinds, whatever their order in the tree.
    for (std::int32_t k : kLoadGroupKinds)
        if (KQTreeItem* g = ChildOfKind(tree, item, k))
            snapshot.loadGroups.push_back(take(g, k));
    return snapshot;
}

// Finds each changed item again by group kind and name, since the changes carry no tree items. A
// change whose item is not in the tree is passed over.
void KQApplyConditionChanges(KQTreeModel* tree, KQTreeItem* item, const KQConditionChanges& changes,
                             KQTableInfo* scratch)
{
    if (!tree || !item)
        return;
    ItemFinder find(tree, item);
    for (const KQConditionImageChange& c : changes.images) {
        KQTreeItem* target = find.Object(c.groupKind, c.object);
        // An empty field name means the change is for the object itself.
        if (target && !c.field.isEmpty())
            target = find.Child(target, c.field);
        if (target)
            tree->SetItemImage(target, c.image, c.image);
    }
    // Runs after the images, so every lookup of a field is done before any fields are re-sorted;
    // this loop looks up objects only.
    for (const KQConditionSortChange& c : changes.sortModes)
        if (KQTreeItem* object = find.Object(c.groupKind, c.object))
            KQTreeResortFieldItems(tree, object, scratch, c.sortMode);
}
