/*
 * Keeps a tree of items and shows it to Qt views as a model with one column, with insert and
 * expand codes in the manner of the Win32 tree control. Parents own their children, and a hidden
 * root owns the top items; the root itself appears to views as the invalid index. An index carries
 * a pointer to its item, and each item stores its row, so insertions and removals renumber the
 * siblings that follow before the views are told they are done. Selection and expansion are also
 * kept here and announced by signals, after the state has changed.
 */
#include "controls/treemodel.h"

#include <algorithm>
#include <iterator>

namespace {

int CompareTexts(const QString& a, const QString& b)
{
    // Texts that differ only in case count as equal, so among them the order of insertion decides.
    return QString::compare(a, b, Qt::CaseInsensitive);
}

bool IsGreyImage(int image)
{
    return image == 7 || image == 8 || image == 11 || image == 12 || image == 13;
}

// The two overloads let the templates below work both on the owned children and on the plain
// pointers InsertItems arranges.
const QString& TextOf(const std::unique_ptr<KQTreeItem>& item)
{
    return item->Text();
}

const QString& TextOf(const KQTreeItem* item)
{
    return item->Text();
}

// Where TVI_SORT puts a new text among the children: before the first child whose text sorts
// after it (halving while the children are known to be in order).
template <typename Children>
int SortedPosition(const Children& children, bool sorted, const QString& text)
{
    if (sorted) {
        // Finds the place behind equal texts: "c" put into a, c, c, e gets row 3. Halving needs
        // ordered children, so a sorted flag that is wrongly true would give a wrong row.
        const auto it = std::upper_bound(
            children.begin(), children.end(), text,
            [](const QString& t, const auto& c) { return CompareTexts(t, TextOf(c)) < 0; });
        return static_cast<int>(it - children.begin());
    }
    // Unordered children are searched from the front: "c" put into b, a, d gets row 2, before d.
    // Without a greater text the result is the end.
    return static_cast<int>(
        std::find_if(children.begin(), children.end(),
                     [&](const auto& c) { return CompareTexts(TextOf(c), text) > 0; }) -
        children.begin());
}

// True unless the child at row is out of order with a neighbour.
template <typename Children> bool InOrderAround(const Children& c, int row)
{
    const int n = static_cast<int>(c.size());
    const auto at = [&](int i) -> const QString& { return TextOf(c[static_cast<std::size_t>(i)]); };
    // Looking at the two neighbours is enough only when the other children were in order before;
    // equal neighbours count as ordered.
    return !((row > 0 && CompareTexts(at(row - 1), at(row)) > 0) ||
             (row + 1 < n && CompareTexts(at(row), at(row + 1)) > 0));
}

} // namespace

KQTreeModel::KQTreeModel(QObject* parent)
    : QAbstractItemModel(parent), m_root(std::make_unique<KQTreeItem>())
{
}

KQTreeModel::~KQTreeModel() = default;

// ------------------------------------------------------------------------------------ items

int KQTreeModel::InsertPosition(KQTreeItem* parent, const QString& text,
                                KQTreeInsertAfter after) const
{
    const auto& children = parent->m_children;
    const int count = static_cast<int>(children.size());
    // A sibling given as the place takes precedence over a code. If it belongs to another parent,
    // the new item goes to the end.
    if (KQTreeItem* sibling = after.Item())
        return sibling->m_parent == parent ? sibling->m_row + 1 : count;
    switch (after.Code()) {
    case kq::TVI_FIRST:
        return 0;
    case kq::TVI_SORT:
        return SortedPosition(children, parent->m_childrenSorted, text);
    default:
        return count;
    }
}

// Keeps the parent's "children in sorted order" flag true only while the child at row and its
// neighbours are in order.
void KQTreeModel::CheckSortedAround(KQTreeItem* parent, int row)
{
    // This only ever lowers the flag. InsertItems raises it again when a full pass finds the
    // children in order, and DeleteAllItems does so for the emptied root.
    if (parent->m_childrenSorted && !InOrderAround(parent->m_children, row))
        parent->m_childrenSorted = false;
}

KQTreeItem* KQTreeModel::InsertItem(const QString& text, int image, int selectedImage,
                                    std::int64_t data, KQTreeItem* parent,
                                    KQTreeInsertAfter insertAfter, const QString& name)
{
    KQTreeItem* owner = ParentOrRoot(parent);
    // Worked out before anything changes, because beginInsertRows needs the final row.
    const int row = InsertPosition(owner, text, insertAfter);

    auto item = std::make_unique<KQTreeItem>();
    item->m_parent = owner;
    item->m_text = text;
    item->m_name = name;
    item->m_image = image;
    item->m_selectedImage = selectedImage;
    item->m_data = data;
    // Taken before the item is moved into the children. Moving the owning pointer leaves the item
    // at its address, so this one stays good until the item is deleted.
    KQTreeItem* raw = item.get();

    m_changing = true;
    beginInsertRows(IndexFromItem(parent), row, row);
    owner->m_children.insert(owner->m_children.begin() + row, std::move(item));
    // The new item and the siblings behind it get their rows before endInsertRows, because views
    // ask for indexes then and those are built from m_row.
    for (int i = row; i < static_cast<int>(owner->m_children.size()); ++i)
        owner->m_children[static_cast<std::size_t>(i)]->m_row = i;
    ++m_count;
    endInsertRows();
    m_changing = false;
    // Runs after the insertion, since it compares the item with its neighbours at the final place.
    CheckSortedAround(owner, row);
    return raw;
}

std::vector<KQTreeItem*> KQTreeModel::InsertItems(KQTreeItem* parent,
                                                  std::vector<KQTreeNewItem> items)
{
    KQTreeItem* owner = ParentOrRoot(parent);
    const std::size_t n = items.size();
    std::vector<std::unique_ptr<KQTreeItem>> made(n);
    std::vector<KQTreeItem*> result(n);
    bool allLast = true;
    bool allSort = true;
    for (std::size_t i = 0; i < n; ++i) {
        KQTreeNewItem& source = items[i];
        auto item = std::make_unique<KQTreeItem>();
        item->m_parent = owner;
        item->m_text = std::move(source.text);
        item->m_name = std::move(source.name);
        item->m_image = source.image;
        item->m_selectedImage = source.selectedImage;
        item->m_data = source.data;
        // A negative row marks the item as not yet inserted and holds its place in made: item 0
        // gets -1 and item 3 gets -4, which -1 - row turns back into 3.
        item->m_row = -1 - static_cast<int>(i); // new: its index in made
        // Codes other than TVI_FIRST and TVI_SORT mean the end here, as in InsertPosition.
        allLast =
            allLast && source.insertAfter != kq::TVI_FIRST && source.insertAfter != kq::TVI_SORT;
        allSort = allSort && source.insertAfter == kq::TVI_SORT;
        result[i] = item.get();
        made[i] = std::move(item);
    }
    if (n == 0)
        return result;

    // The children in their final order, as InsertItem one after the other would leave them.
    std::vector<KQTreeItem*> order;
    order.reserve(owner->m_children.size() + n);
    for (const auto& c : owner->m_children)
        order.push_back(c.get());
    // The final order is arranged on plain pointers in three ways. Items that all go last are
    // appended, and items that are all sorted into ordered children are merged in one pass. Other
    // mixtures are placed one by one.
    if (allLast) {
        order.insert(order.end(), result.begin(), result.end());
    } else if (allSort && owner->m_childrenSorted) {
        // Equal texts keep their order, and a new text goes after the equal old ones.
        std::vector<KQTreeItem*> sorted = result;
        // The sort has to be stable: new items with equal texts must stay in the order given, as
        // single insertions would leave them.
        std::stable_sort(sorted.begin(), sorted.end(), [](KQTreeItem* a, KQTreeItem* b) {
            return CompareTexts(a->m_text, b->m_text) < 0;
        });
        std::vector<KQTreeItem*> merged;
        merged.reserve(order.size() + n);
        // On a tie std::merge takes from the first range, so the old children must be passed first
        // for new items to land behind their equals.
        std::merge(
            order.begin(), order.end(), sorted.begin(), sorted.end(), std::back_inserter(merged),
            [](KQTreeItem* a, KQTreeItem* b) { return CompareTexts(a->m_text, b->m_text) < 0; });
        order = std::move(merged);
    } else {
        // Follows what CheckSortedAround would do to the flag after each insertion, because the
        // flag decides how SortedPosition searches for the next item. The owner's own flag stays
        // untouched until the end.
        bool sortedSoFar = owner->m_childrenSorted;
        for (std::size_t i = 0; i < n; ++i) {
            const std::int32_t code = items[i].insertAfter;
            int row = static_cast<int>(order.size());
            if (code == kq::TVI_FIRST)
                row = 0;
            else if (code == kq::TVI_SORT)
                row = SortedPosition(order, sortedSoFar, result[i]->m_text);
            order.insert(order.begin() + row, result[i]);
            if (sortedSoFar && !InOrderAround(order, row))
                sortedSoFar = false;
        }
    }

    // Each run of new items goes in with one insertion; everything before it in the final
    // order is in place by then.
    const QModelIndex parentIndex = IndexFromItem(parent);
    auto& children = owner->m_children;
    std::size_t p = 0;
    while (p < order.size()) {
        // Zero or more means the item is already among the children.
        if (order[p]->m_row >= 0) {
            ++p;
            continue;
        }
        // Extends the run over adjoining new items. For old A, new B, new C, old D this gives p =
        // 1 and q = 3, so the views hear of rows 1 to 2 in one step.
        std::size_t q = p;
        while (q < order.size() && order[q]->m_row < 0)
            ++q;
        m_changing = true;
        beginInsertRows(parentIndex, static_cast<int>(p), static_cast<int>(q - 1));
        std::vector<std::unique_ptr<KQTreeItem>> run;
        run.reserve(q - p);
        // Must come before the renumbering below, which overwrites the negative rows that lead to
        // the owners in made.
        for (std::size_t k = p; k < q; ++k)
            run.push_back(std::move(made[static_cast<std::size_t>(-1 - order[k]->m_row)]));
        children.insert(children.begin() + static_cast<std::ptrdiff_t>(p),
                        std::make_move_iterator(run.begin()), std::make_move_iterator(run.end()));
        // Gives the run its real rows and shifts the old children behind it. Items of later runs
        // are not among the children yet and keep their negative rows.
        for (std::size_t k = p; k < children.size(); ++k)
            children[k]->m_row = static_cast<int>(k);
        m_count += static_cast<int>(q - p);
        endInsertRows();
        m_changing = false;
        p = q;
    }

    // Compares the whole list instead of single neighbourhoods, so the flag can also become true
    // again here, for instance when new items are added to children that already read in order.
    bool inOrder = true;
    for (std::size_t k = 1; k < children.size() && inOrder; ++k)
        inOrder = CompareTexts(children[k - 1]->m_text, children[k]->m_text) <= 0;
    owner->m_childrenSorted = inOrder;
    return result;
}

bool KQTreeModel::Contains(const KQTreeItem* ancestor, const KQTreeItem* item)
{
    // Climbs from the item through its parents. An item counts as containing itself, and a null
    // item is contained in nothing.
    for (; item; item = item->m_parent)
        if (item == ancestor)
            return true;
    return false;
}

int KQTreeModel::CountSubtree(const KQTreeItem* item)
{
    // The item itself is counted along with its descendants.
    int n = 1;
    for (const auto& c : item->m_children)
        n += CountSubtree(c.get());
    return n;
}

int KQTreeModel::DeleteItem(KQTreeItem* item)
{
    // The hidden root cannot be deleted; DeleteAllItems empties it instead.
    if (!item || item == m_root.get())
        return 0;
    KQTreeItem* owner = item->m_parent;
    const int row = item->m_row;

    // The selection moves off a deleted item: to its next sibling, else its parent, else its
    // previous sibling.
    KQTreeItem* newSelection = m_selected;
    // Also true when the selected item lies deeper in the subtree, since it goes with its
    // ancestor.
    const bool selectionGoes = m_selected && Contains(item, m_selected);
    if (selectionGoes) {
        // Among top items A, B, C, deleting B selects C, and deleting C selects B. Were the three
        // children of P, deleting C would select P. The candidates lie outside the subtree and
        // survive the removal.
        if (row + 1 < owner->ChildCount())
            newSelection = owner->Child(row + 1);
        else if (owner != m_root.get())
            newSelection = owner;
        else if (row > 0)
            newSelection = owner->Child(row - 1);
        else
            newSelection = nullptr;
        // Cleared before the removal, so code that runs on the model's signals meanwhile does not
        // find a pointer to an item being destroyed.
        m_selected = nullptr;
    }

    m_changing = true;
    beginRemoveRows(IndexFromItem(owner), row, row);
    // Counted while the subtree still exists; the erase below destroys the item with its
    // descendants, and item must not be used after it.
    m_count -= CountSubtree(item);
    owner->m_children.erase(owner->m_children.begin() + row);
    for (int i = row; i < static_cast<int>(owner->m_children.size()); ++i)
        owner->m_children[static_cast<std::size_t>(i)]->m_row = i;
    endRemoveRows();
    m_changing = false;

    if (selectionGoes) {
        m_selected = newSelection;
        // Sent only when the rows are consistent again. The old item is passed as null because it
        // no longer exists.
        emit selectedItemChanged(nullptr, newSelection);
    }
    return 1;
}

int KQTreeModel::DeleteAllItems()
{
    const bool hadSelection = m_selected != nullptr;
    m_changing = true;
    beginResetModel();
    m_selected = nullptr;
    m_root->m_children.clear();
    // An empty list is in order, so the next TVI_SORT insertion can search by halving.
    m_root->m_childrenSorted = true;
    m_count = 0;
    endResetModel();
    m_changing = false;
    // Without a previous selection nothing has changed for listeners, so no signal is sent.
    if (hadSelection)
        emit selectedItemChanged(nullptr, nullptr);
    return 1;
}

// ------------------------------------------------------------------------------- navigation

KQTreeItem* KQTreeModel::GetChildItem(KQTreeItem* item) const
{
    // Null asks for the first top item.
    const KQTreeItem* owner = item ? item : m_root.get();
    return owner->m_children.empty() ? nullptr : owner->m_children.front().get();
}

KQTreeItem* KQTreeModel::GetNextSiblingItem(KQTreeItem* item) const
{
    // The root has no parent and therefore no siblings.
    if (!item || !item->m_parent)
        return nullptr;
    const int next = item->m_row + 1;
    return next < item->m_parent->ChildCount() ? item->m_parent->Child(next) : nullptr;
}

// ------------------------------------------------------------------------------------ texts

int KQTreeModel::SetItemText(KQTreeItem* item, const QString& text, const QString& name)
{
    if (!item)
        return 0;
    item->m_text = text;
    item->m_name = name;
    // The item is not moved when its text changes; only the flag is corrected, so later sorted
    // insertions search in the right way.
    CheckSortedAround(item->m_parent, item->m_row);
    Changed(item, {Qt::DisplayRole});
    return 1;
}

QString KQTreeModel::GetItemName(KQTreeItem* item) const
{
    if (!item)
        return {};
    // Only a null name is derived from the text; a name that is empty but not null is returned as
    // it is.
    if (!item->m_name.isNull())
        return item->m_name;
    // The name is what stands before the first bracket, without outer blanks: "ORDERS [12]" gives
    // "ORDERS".
    const qsizetype bracket = item->m_text.indexOf(QLatin1Char('['));
    if (bracket < 0)
        return item->m_text;
    return item->m_text.left(bracket).trimmed();
}

// ------------------------------------------------------------------ images, style and tips

int KQTreeModel::SetItemImage(KQTreeItem* item, int image, int selectedImage)
{
    if (!item)
        return 0;
    item->m_image = image;
    item->m_selectedImage = selectedImage;
    // The root has no picture that counts, so a top item is judged by its own image alone.
    const int parentImage = item->m_parent == m_root.get() ? -1 : item->m_parent->m_image;
    // Image 2 is grey below a parent with image 11 but black below one with image 7, although 7
    // makes the parent itself grey.
    const bool grey = IsGreyImage(image) || parentImage == 11 || parentImage == 12;
    // Setting an image also replaces a colour given earlier with SetItemColor, so a special colour
    // has to be set after the image.
    item->m_hasStyle = true;
    item->m_colour = grey ? KQ_TREE_GREY : KQ_TREE_BLACK;
    Changed(item, {KQ_ROLE_IMAGE, KQ_ROLE_TREE_SELECTED_IMAGE, KQ_ROLE_TREE_COLOR});
    // The children's grey rule looks at this image.
    if (!item->m_children.empty())
        emit dataChanged(IndexFromItem(item->m_children.front().get()),
                         IndexFromItem(item->m_children.back().get()));
    return 1;
}

void KQTreeModel::SetChildrenImage(KQTreeItem* item, int image, int selectedImage)
{
    KQTreeItem* parent = ParentOrRoot(item);
    if (parent->m_children.empty())
        return;
    const int parentImage = parent == m_root.get() ? -1 : parent->m_image;
    // Decided once for the whole group, because the children get the same image and share the
    // parent.
    const bool grey = IsGreyImage(image) || parentImage == 11 || parentImage == 12;
    for (const auto& c : parent->m_children) {
        c->m_image = image;
        c->m_selectedImage = selectedImage;
        c->m_hasStyle = true;
        c->m_colour = grey ? KQ_TREE_GREY : KQ_TREE_BLACK;
    }
    // One signal spans the first to the last child, which spares the views a separate update for
    // each.
    emit dataChanged(IndexFromItem(parent->m_children.front().get()),
                     IndexFromItem(parent->m_children.back().get()),
                     {KQ_ROLE_IMAGE, KQ_ROLE_TREE_SELECTED_IMAGE, KQ_ROLE_TREE_COLOR});
    // The grandchildren's grey rule looks at the new images; below a collapsed child nothing
    // is shown.
    for (const auto& c : parent->m_children)
        if (c->m_expanded && !c->m_children.empty())
            emit dataChanged(IndexFromItem(c->m_children.front().get()),
                             IndexFromItem(c->m_children.back().get()));
}

int KQTreeModel::SetItemData(KQTreeItem* item, std::int64_t data)
{
    if (!item)
        return 0;
    // No change is reported, since data() does not hand this value out under any role.
    item->m_data = data;
    return 1;
}

void KQTreeModel::SetItemBold(KQTreeItem* item, bool bold)
{
    if (!item || item->m_bold == bold)
        return;
    item->m_bold = bold;
    // The size hint role is named as well because bold text can need a different width.
    Changed(item, {KQ_ROLE_TREE_BOLD, Qt::SizeHintRole});
}

void KQTreeModel::SetItemColor(KQTreeItem* item, std::uint32_t colour)
{
    if (!item)
        return;
    // Until this flag is set, data() returns no colour for the item.
    item->m_hasStyle = true;
    item->m_colour = colour;
    Changed(item, {KQ_ROLE_TREE_COLOR});
}

void KQTreeModel::SetItemTip(KQTreeItem* item, const QString& tip)
{
    if (!item)
        return;
    item->m_tip = tip;
    Changed(item, {Qt::ToolTipRole});
}

void KQTreeModel::RepaintSubtree(KQTreeItem* item)
{
    if (item->m_children.empty())
        return;
    emit dataChanged(IndexFromItem(item->m_children.front().get()),
                     IndexFromItem(item->m_children.back().get()));
    // Below a collapsed child nothing is shown: its items are drawn anew when it opens.
    for (const auto& c : item->m_children)
        if (c->m_expanded)
            RepaintSubtree(c.get());
}

void KQTreeModel::UpdateItemColors(KQTreeItem* item)
{
    if (!item)
        return;
    // An empty role list tells views that any role may have changed.
    Changed(item, {});
    RepaintSubtree(item);
    // An expanded item also becomes the selected one, so this call can send selectedItemChanged; a
    // collapsed item leaves the selection alone.
    if (item->m_expanded)
        SelectItem(item);
}

void KQTreeModel::Changed(KQTreeItem* item, const QList<int>& roles)
{
    const QModelIndex index = IndexFromItem(item);
    emit dataChanged(index, index, roles);
}

// ------------------------------------------------------------------- expansion and selection

int KQTreeModel::Expand(KQTreeItem* item, unsigned code)
{
    if (!item)
        return 0;
    bool expanded = item->m_expanded;
    switch (code) {
    case kq::TVE_EXPAND:
        expanded = true;
        break;
    case kq::TVE_COLLAPSE:
        expanded = false;
        break;
    case kq::TVE_TOGGLE:
        expanded = !expanded;
        break;
    default:
        // An unknown code changes nothing and reports failure.
        return 0;
    }
    // Reaching a state the item already has succeeds without a signal. As the flag is set before
    // the signal goes out, a listener that passes the same state back ends here instead of
    // starting a loop.
    if (expanded != item->m_expanded) {
        item->m_expanded = expanded;
        emit itemExpandedChanged(item, expanded);
    }
    return 1;
}

int KQTreeModel::SelectItem(KQTreeItem* item)
{
    // Ends repeated calls in the same way as in Expand. Null is accepted and clears the selection.
    if (item == m_selected)
        return 1;
    KQTreeItem* old = m_selected;
    m_selected = item;
    emit selectedItemChanged(old, item);
    return 1;
}

// ------------------------------------------------------------------------- the model's side

QModelIndex KQTreeModel::IndexFromItem(KQTreeItem* item) const
{
    if (!item || item == m_root.get())
        return {};
    // The pointer inside the index is good only while the item lives, and the row only until the
    // siblings are renumbered.
    return createIndex(item->m_row, 0, item);
}

KQTreeItem* KQTreeModel::ItemFromIndex(const QModelIndex& index) const
{
    // An index of another model, such as a proxy, is refused, as its internal pointer would not be
    // a KQTreeItem.
    if (!index.isValid() || index.model() != this)
        return nullptr;
    return static_cast<KQTreeItem*>(index.internalPointer());
}

QModelIndex KQTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0)
        return {};
    const KQTreeItem* owner = parent.isValid() ? ItemFromIndex(parent) : m_root.get();
    if (!owner || row >= owner->ChildCount())
        return {};
    return createIndex(row, 0, owner->Child(row));
}

QModelIndex KQTreeModel::parent(const QModelIndex& child) const
{
    const KQTreeItem* item = ItemFromIndex(child);
    if (!item || item->m_parent == m_root.get())
        return {};
    return createIndex(item->m_parent->m_row, 0, item->m_parent);
}

int KQTreeModel::rowCount(const QModelIndex& parent) const
{
    // An invalid parent has column -1, so it passes this test and is answered with the top items.
    if (parent.column() > 0)
        return 0;
    const KQTreeItem* owner = parent.isValid() ? ItemFromIndex(parent) : m_root.get();
    return owner ? owner->ChildCount() : 0;
}

int KQTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

bool KQTreeModel::hasChildren(const QModelIndex& parent) const
{
    return rowCount(parent) > 0;
}

QVariant KQTreeModel::data(const QModelIndex& index, int role) const
{
    const KQTreeItem* item = ItemFromIndex(index);
    if (!item)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return item->m_text;
    case Qt::ToolTipRole:
        if (item->m_tip.isEmpty())
            return {};
        // Only the text handed to the view is shortened; the item keeps the full tip.
        return item->m_tip.left(KQ_TREE_TIP_LENGTH);
    case KQ_ROLE_IMAGE:
        return item->m_image;
    case KQ_ROLE_TREE_SELECTED_IMAGE:
        return item->m_selectedImage;
    case KQ_ROLE_TREE_BOLD:
        return item->m_bold;
    case KQ_ROLE_TREE_COLOR:
        // The empty value tells the caller that no colour was set, which differs from a colour
        // that happens to be black.
        if (!item->m_hasStyle)
            return {};
        return static_cast<uint>(item->m_colour);
    default:
        return {};
    }
}

Qt::ItemFlags KQTreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Editable only so that a view may open its read-only label editor (CTreeCtrlEx); no edit
    // ever reaches the items (setData changes nothing).
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}
