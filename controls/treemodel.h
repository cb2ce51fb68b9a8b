#pragma once
// The items of the program's trees (the navigator's objects, and the trees that the tree
// helpers, condition files and object loaders walk without any widget). One column; each item
// has a text, an object name, two image indexes, 64-bit item data, a bold flag, a text colour
// with its style flag, a tip, an expanded flag and its children. The model also holds the
// selected item, so "the tree's selected item" and "expand the folder" work without a view;
// CTreeCtrlEx shows the model and keeps the view in step with it both ways.
//
// Items are handed out as KQTreeItem pointers, stable until the item is deleted; null is "no
// item". Operations keep the names of the tree-control calls they replace.

#include "core/lists/rowmark.h"
#include "kqrows_export.h"
#include "platform/wintypes.h"

#include <QAbstractItemModel>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// Roles of the tree model after the list roles of core/lists/rowmark.h (the image index is
// answered under KQ_ROLE_IMAGE): no role number means two things in the program.
inline constexpr int KQ_ROLE_TREE_SELECTED_IMAGE = KQ_ROLE_LIST_LAST + 1; // int
inline constexpr int KQ_ROLE_TREE_BOLD = KQ_ROLE_LIST_LAST + 2;           // bool
// uint: the item's stored COLORREF (red in the low byte); no value without a style entry.
inline constexpr int KQ_ROLE_TREE_COLOR = KQ_ROLE_LIST_LAST + 3;

// The stored colour that stands for the window text colour.
inline constexpr std::uint32_t KQ_TREE_DEFAULT_COLOR = 0xFFFFFFFFu;
// Colours SetItemImage gives: grey for switched-off objects and their fields, black otherwise.
inline constexpr std::uint32_t KQ_TREE_GREY = 0xA0A0A0u;
inline constexpr std::uint32_t KQ_TREE_BLACK = 0x000000u;
// A table that is a partition or inherits from another: teal, apart from a table switched off.
inline constexpr std::uint32_t KQ_TREE_CHILD_TABLE_COLOR = 0x808000u;
// Tips are shown cut to this many characters.
inline constexpr int KQ_TREE_TIP_LENGTH = 80;

class KQROWS_EXPORT KQTreeItem
{
public:
    const QString& Text() const { return m_text; }
    // The parent item, null at the top level.
    KQTreeItem* Parent() const { return m_parent && m_parent->m_parent ? m_parent : nullptr; }
    int ChildCount() const { return static_cast<int>(m_children.size()); }
    KQTreeItem* Child(int i) const { return m_children[static_cast<std::size_t>(i)].get(); }
    // The item's place among its parent's children.
    int Row() const { return m_row; }

private:
    friend class KQTreeModel;

    KQTreeItem* m_parent = nullptr;
    std::vector<std::unique_ptr<KQTreeItem>> m_children;
    int m_row = 0;
    // False once the children are no longer in the order TVI_SORT keeps (then a sorted insert
    // searches them in turn instead of halving).
    bool m_childrenSorted = true;

    QString m_text;
    QString m_name; // the object name given with the text; null when none was given
    int m_image = 0;
    int m_selectedImage = 0;
    std::int64_t m_data = 0;
    bool m_bold = false;
    bool m_hasStyle = false;
    std::uint32_t m_colour = KQ_TREE_DEFAULT_COLOR;
    QString m_tip;
    bool m_expanded = false;
};

// Where InsertItem puts the new item: after the given sibling, or at kq::TVI_FIRST, TVI_LAST or
// TVI_SORT (case-insensitive by text; equal texts stay in insertion order). Any other code, or
// an item that is not a child of the parent, means TVI_LAST.
class KQROWS_EXPORT KQTreeInsertAfter
{
public:
    KQTreeInsertAfter(std::int32_t code) : m_code(code) {}
    KQTreeInsertAfter(KQTreeItem* item) : m_item(item) {}
    KQTreeItem* Item() const { return m_item; }
    std::int32_t Code() const { return m_code; }

private:
    KQTreeItem* m_item = nullptr;
    std::int32_t m_code = kq::TVI_LAST;
};

// One item of KQTreeModel::InsertItems: what InsertItem takes, with its place as a code
// (kq::TVI_FIRST, TVI_LAST or TVI_SORT; any other code means TVI_LAST).
struct KQTreeNewItem
{
    QString text;
    int image = 0;
    int selectedImage = 0;
    std::int64_t data = 0;
    std::int32_t insertAfter = kq::TVI_LAST;
    QString name; // the object name; null when none is given
};

class KQROWS_EXPORT KQTreeModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    explicit KQTreeModel(QObject* parent = nullptr);
    ~KQTreeModel() override;

    // ---- items (parent null: the top level)
    // A name given (not null) is the item's object name, which GetItemName returns whole.
    KQTreeItem* InsertItem(const QString& text, int image, int selectedImage, std::int64_t data,
                           KQTreeItem* parent = nullptr,
                           KQTreeInsertAfter insertAfter = kq::TVI_LAST,
                           const QString& name = QString());
    KQTreeItem* InsertItem(const QString& text, KQTreeItem* parent = nullptr,
                           KQTreeInsertAfter insertAfter = kq::TVI_LAST)
    {
        return InsertItem(text, 0, 0, 0, parent, insertAfter);
    }
    // Inserts the items under the parent (null: the top level) in the places InsertItem would
    // give them one after the other in the given order, but tells the views once per run of
    // new rows that end up side by side (once in all for a parent without children): siblings
    // for TVI_SORT are sorted once, not searched per item. Returns the new items in the given
    // order.
    std::vector<KQTreeItem*> InsertItems(KQTreeItem* parent, std::vector<KQTreeNewItem> items);
    // Deletes the item with its subtree (their styles and tips go with them); 0 for no item.
    int DeleteItem(KQTreeItem* item);
    int DeleteAllItems();

    // ---- navigation
    KQTreeItem* GetParentItem(KQTreeItem* item) const { return item ? item->Parent() : nullptr; }
    KQTreeItem* GetChildItem(KQTreeItem* item) const;
    KQTreeItem* GetNextSiblingItem(KQTreeItem* item) const;
    KQTreeItem* GetRootItem() const { return GetChildItem(nullptr); }
    bool ItemHasChildren(KQTreeItem* item) const { return item && !item->m_children.empty(); }
    int GetCount() const { return m_count; }

    // ---- texts
    QString GetItemText(KQTreeItem* item) const { return item ? item->m_text : QString(); }
    // Sets the text; with a name (not null) the object name too, without one the stored name is
    // dropped and the name follows from the text again.
    int SetItemText(KQTreeItem* item, const QString& text, const QString& name = QString());
    // The object name: the name the item was given, or else the text, cut before its first "["
    // and trimmed when it has one ("Orders  [dbo]" gives "Orders").
    QString GetItemName(KQTreeItem* item) const;
    // True when the item was given an object name (InsertItem or SetItemText with a name).
    bool HasItemName(KQTreeItem* item) const { return item && !item->m_name.isNull(); }

    // ---- images, data, style and tip
    int GetItemImage(KQTreeItem* item) const { return item ? item->m_image : -1; }
    int GetItemSelectedImage(KQTreeItem* item) const { return item ? item->m_selectedImage : -1; }
    // Sets both images, then the colour: grey for images 7, 8, 11, 12, 13 or a parent image of
    // 11 or 12, black otherwise.
    int SetItemImage(KQTreeItem* item, int image, int selectedImage);
    // SetItemImage for every direct child of the item (null: the top level), the views told once
    // for the whole row of children.
    void SetChildrenImage(KQTreeItem* item, int image, int selectedImage);
    std::int64_t GetItemData(KQTreeItem* item) const { return item ? item->m_data : 0; }
    int SetItemData(KQTreeItem* item, std::int64_t data);
    void SetItemBold(KQTreeItem* item, bool bold);
    int IsItemBold(KQTreeItem* item) const { return item && item->m_bold ? 1 : 0; }
    // Stores the text colour (COLORREF; KQ_TREE_DEFAULT_COLOR = window text) in the item's style.
    void SetItemColor(KQTreeItem* item, std::uint32_t colour);
    std::uint32_t GetItemColor(KQTreeItem* item) const
    {
        return item ? item->m_colour : KQ_TREE_DEFAULT_COLOR;
    }
    bool HasItemStyle(KQTreeItem* item) const { return item && item->m_hasStyle; }
    void SetItemTip(KQTreeItem* item, const QString& tip);
    QString GetItemTip(KQTreeItem* item) const { return item ? item->m_tip : QString(); }
    // Repaints the item and its subtree (the grey rule follows from the images), then makes the
    // item the selected one when it is expanded.
    void UpdateItemColors(KQTreeItem* item);

    // ---- expansion and selection
    // code: kq::TVE_EXPAND, TVE_COLLAPSE or TVE_TOGGLE; 0 for no item or another code.
    int Expand(KQTreeItem* item, unsigned code);
    bool IsItemExpanded(KQTreeItem* item) const { return item && item->m_expanded; }
    KQTreeItem* GetSelectedItem() const { return m_selected; }
    // Makes the item (null: none) the selected one; 1 when done.
    int SelectItem(KQTreeItem* item);

    // ---- the model's side
    QModelIndex IndexFromItem(KQTreeItem* item) const;
    KQTreeItem* ItemFromIndex(const QModelIndex& index) const;
    // True while items are being inserted or removed (the view ignores its own current-index
    // moves then).
    bool IsChangingStructure() const { return m_changing; }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // The selected item changed; old is null when the old one was deleted.
    void selectedItemChanged(KQTreeItem* old, KQTreeItem* now);
    void itemExpandedChanged(KQTreeItem* item, bool expanded);

private:
    KQTreeItem* ParentOrRoot(KQTreeItem* parent) const { return parent ? parent : m_root.get(); }
    int InsertPosition(KQTreeItem* parent, const QString& text, KQTreeInsertAfter after) const;
    void CheckSortedAround(KQTreeItem* parent, int row);
    void Changed(KQTreeItem* item, const QList<int>& roles);
    void RepaintSubtree(KQTreeItem* item);
    static bool Contains(const KQTreeItem* ancestor, const KQTreeItem* item);
    static int CountSubtree(const KQTreeItem* item);

    std::unique_ptr<KQTreeItem> m_root;
    KQTreeItem* m_selected = nullptr;
    int m_count = 0;
    bool m_changing = false;
};
