/*
 * Converts between the field items of the navigator tree and a KQTableInfo descriptor. Reading
 * clears the descriptor, then takes names, states and ordinals from the children; writing appends
 * items whose images and data encode the same facts, so one undoes the other. Re-sorting relies on
 * this round trip: it reads the fields into a scratch descriptor, sorts them there, deletes the
 * items and inserts them again, in that order.
 */
#include "dbaccess/tree/treetableinfo.h"

#include "dbaccess/schema/tableinfo.h"
#include "dbaccess/tree/treehelpers.h"

#include <algorithm>

namespace {

// Both go together because ORDER BY entries carry indexes into the switched-on fields; entries
// left from an earlier table would point at the wrong ones.
void ClearFieldsAndOrder(KQTableInfo* table)
{
    table->ClearFields();
    table->m_orderBy.Clear();
}

// One field per child of the object item, in tree order. The switched-on fields are numbered
// in turn; a field in the ORDER BY list joins it once.
void AddFieldsFromChildren(const KQTreeModel* tree, KQTreeItem* item, KQTableInfo* table)
{
    // Counts switched-on fields only. With A on, B off and C in the ORDER BY list, A gets index 0
    // and C index 1, and C joins the list with 1.
    std::uint32_t enabled = 0;
    for (KQTreeItem* c = tree->GetChildItem(item); c; c = tree->GetNextSiblingItem(c)) {
        KQTableField field;
        field.name = tree->GetItemName(c);
        const int image = tree->GetItemImage(c);
        if (image == KQ_IMG_FIELD || image == KQ_IMG_FIELD_ORDERBY) {
            field.enabled = 1;
            field.selectIndex = static_cast<std::int16_t>(enabled);
            const auto& indexes = table->m_orderBy.GetIndexes();
            if (image == KQ_IMG_FIELD_ORDERBY &&
                std::find(indexes.begin(), indexes.end(), enabled) == indexes.end() &&
                !table->m_orderBy.Contains(field.name))
                table->m_orderBy.Add(field.name, enabled);
            ++enabled;
        } else {
            field.enabled = 0;
        }
        field.ordinal = static_cast<std::int16_t>(KQTreeGetItemData(tree, c));
        table->AddField(field);
    }
}

bool HasFieldList(std::int32_t kind)
{
    return kind == KQ_OBJ_TABLE || kind == KQ_OBJ_VIEW || kind == KQ_OBJ_TABLE_OFF ||
           kind == KQ_OBJ_VIEW_OFF || kind == KQ_OBJ_VIRTUALTABLE;
}

} // namespace

void KQTableInfoFromTreeItem(std::int32_t kind, const KQTreeModel* tree, KQTreeItem* item,
                             KQTableInfo* table)
{
    if (!tree || !item || !table)
        return;
    // Cleared before the kind is checked, so a kind without fields leaves an empty descriptor
    // instead of the previous table's fields.
    ClearFieldsAndOrder(table);
    if (!HasFieldList(kind) || !tree->ItemHasChildren(item))
        return;
    AddFieldsFromChildren(tree, item, table);
    table->m_sortMode = static_cast<std::int32_t>(KQTreeGetSortMode(tree, item));
}

int KQTableInfoFromSelection(std::int32_t kind, const KQTreeModel* tree, const QString& objectName,
                             KQTableInfo* table)
{
    if (!tree || !table)
        return 0;
    KQTreeItem* selected = tree->GetSelectedItem();
    if (!selected)
        return 0;
    // The descriptor's own kind picks the group, not the kind argument. If no such ancestor
    // exists, group is null and the search below finds nothing.
    KQTreeItem* group = selected;
    const std::int32_t own = table->GetKind();
    if (own == KQ_OBJ_TABLE || own == KQ_OBJ_TABLE_OFF)
        group = KQTreeFindAncestorOfKind(tree, selected, KQ_OBJ_TABLES);
    else if (own == KQ_OBJ_VIRTUALTABLE)
        group = KQTreeFindAncestorOfKind(tree, selected, KQ_OBJ_VIRTUALTABLES);
    KQTreeItem* object = KQTreeFindChildByText(tree, group, objectName);
    if (!object)
        return 0;
    // Cleared only once the object is found, so a failed search leaves the descriptor intact.
    ClearFieldsAndOrder(table);
    if (kind != KQ_OBJ_TABLE && kind != KQ_OBJ_VIEW)
        return 1;
    // Taken before the check for children, so a 0 returned for an object without field items still
    // comes with its sort mode.
    table->m_sortMode = static_cast<std::int32_t>(KQTreeGetSortMode(tree, object));
    if (!tree->ItemHasChildren(object))
        return 0;
    AddFieldsFromChildren(tree, object, table);
    return 1;
}

void KQTreeInsertFieldItems(KQTreeModel* tree, KQTreeItem* item, const KQTableInfo* table)
{
    if (!tree || !item || !table)
        return;
    for (const KQTableField& f : table->Fields()) {
        // The ORDER BY test comes first, so a listed field is drawn, and later read back, as
        // switched on whatever its enabled flag.
        const int image = table->m_orderBy.Contains(f.name) ? KQ_IMG_FIELD_ORDERBY
                          : f.enabled                       ? KQ_IMG_FIELD
                                                            : KQ_IMG_FIELD_OFF;
        // The offset cancels the one KQTreeInsertItem subtracts: ordinal 3 goes in as 67 and is
        // stored as 3.
        KQTreeInsertItem(tree, f.name, f.ordinal + KQ_TREE_DATA_OFFSET, image, image, item,
                         kq::TVI_LAST);
    }
}

void KQTreeResortFieldItems(KQTreeModel* tree, KQTreeItem* item, KQTableInfo* scratch,
                            std::int64_t sortMode)
{
    if (!tree || !item || !scratch)
        return;
    // KQ_OBJ_TABLE only serves to pass the field list check; views are read the same way. This
    // must precede the removal, because the items are the source of the fields.
    KQTableInfoFromTreeItem(KQ_OBJ_TABLE, tree, item, scratch);
    if (sortMode == 2)
        scratch->SortFieldsByName();
    else
        scratch->SortFieldsByPosition();
    KQTreeRemoveChildren(tree, item);
    KQTreeInsertFieldItems(tree, item, scratch);
    KQTreeSetItemData(tree, item, sortMode);
}

void KQTreeApplySortMode(KQTreeModel* tree, KQTreeItem* group, KQTableInfo* scratch,
                         std::int64_t sortMode)
{
    if (!tree || !group || !scratch)
        return;
    // Re-sorting replaces the children of c but not c itself, so stepping to its sibling stays
    // valid.
    for (KQTreeItem* c = tree->GetChildItem(group); c; c = tree->GetNextSiblingItem(c))
        if (KQTreeGetSortMode(tree, c) != sortMode)
            KQTreeResortFieldItems(tree, c, scratch, sortMode);
}
