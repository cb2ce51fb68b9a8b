#pragma once
// The navigator's tree: a view over a KQTreeModel that draws switched-off objects and their
// fields grey, data sources and folders in their own colour, bold items bold, and shows each
// item's tip. The view's current item and expanded folders stay in step with the model's
// selected item and expanded flags both ways, so code that works on the model sees what the
// user does and the other way round. Every item operation of the model is offered here under
// the same name, so code written against the tree control ports unchanged.

#include "controls/imagelist.h"
#include "controls/treemodel.h"
#include "kqcontrols_export.h"

#include <QPointer>
#include <QTreeView>

#include <functional>

class QPalette;
class TreeItemDelegate;

// The colour an item's text is drawn in: the highlight text when selected; grey (160, 160, 160)
// for images 7, 8, 11, 12, 13 or a parent image of 11 or 12; the stored colour (COLORREF) for
// images 0, 1, 2, 3, 14 and 16, the window text when it is KQ_TREE_DEFAULT_COLOR or the item has
// no style entry; the window text for every other image. parentImage: -1 at the top level.
KQCONTROLS_EXPORT QColor treeItemTextColour(int image, int parentImage, std::uint32_t colour,
                                            bool hasStyle, bool selected, const QPalette& palette);

class KQCONTROLS_EXPORT CTreeCtrlEx : public QTreeView
{
    Q_OBJECT
public:
    explicit CTreeCtrlEx(QWidget* parent = nullptr);
    ~CTreeCtrlEx() override;

    // The model shown: the tree's own until another is set (not owned; null goes back to the
    // tree's own).
    KQTreeModel* GetTreeModel() const { return m_model; }
    void SetTreeModel(KQTreeModel* model);
    // The pictures the items show by image index.
    void SetImageList(const KQImageList& images);
    const KQImageList& GetImageList() const { return m_images; }

    // ---- the model's operations
    KQTreeItem* InsertItem(const QString& text, int image, int selectedImage, std::int64_t itemData,
                           KQTreeItem* parent = nullptr,
                           KQTreeInsertAfter insertAfter = kq::TVI_LAST,
                           const QString& name = QString())
    {
        return m_model->InsertItem(text, image, selectedImage, itemData, parent, insertAfter, name);
    }
    KQTreeItem* InsertItem(const QString& text, KQTreeItem* parent = nullptr,
                           KQTreeInsertAfter insertAfter = kq::TVI_LAST)
    {
        return m_model->InsertItem(text, parent, insertAfter);
    }
    int DeleteItem(KQTreeItem* item) { return m_model->DeleteItem(item); }
    int DeleteAllItems() { return m_model->DeleteAllItems(); }
    KQTreeItem* GetParentItem(KQTreeItem* item) const { return m_model->GetParentItem(item); }
    KQTreeItem* GetChildItem(KQTreeItem* item) const { return m_model->GetChildItem(item); }
    KQTreeItem* GetNextSiblingItem(KQTreeItem* item) const
    {
        return m_model->GetNextSiblingItem(item);
    }
    KQTreeItem* GetRootItem() const { return m_model->GetRootItem(); }
    bool ItemHasChildren(KQTreeItem* item) const { return m_model->ItemHasChildren(item); }
    int GetCount() const { return m_model->GetCount(); }
    QString GetItemText(KQTreeItem* item) const { return m_model->GetItemText(item); }
    int SetItemText(KQTreeItem* item, const QString& text, const QString& name = QString())
    {
        return m_model->SetItemText(item, text, name);
    }
    QString GetItemName(KQTreeItem* item) const { return m_model->GetItemName(item); }
    int GetItemImage(KQTreeItem* item) const { return m_model->GetItemImage(item); }
    int GetItemSelectedImage(KQTreeItem* item) const { return m_model->GetItemSelectedImage(item); }
    int SetItemImage(KQTreeItem* item, int image, int selectedImage)
    {
        return m_model->SetItemImage(item, image, selectedImage);
    }
    std::int64_t GetItemData(KQTreeItem* item) const { return m_model->GetItemData(item); }
    int SetItemData(KQTreeItem* item, std::int64_t itemData)
    {
        return m_model->SetItemData(item, itemData);
    }
    void SetItemBold(KQTreeItem* item, bool bold) { m_model->SetItemBold(item, bold); }
    int IsItemBold(KQTreeItem* item) const { return m_model->IsItemBold(item); }
    void SetItemColor(KQTreeItem* item, std::uint32_t colour)
    {
        m_model->SetItemColor(item, colour);
    }
    void SetItemTip(KQTreeItem* item, const QString& tip) { m_model->SetItemTip(item, tip); }
    QString GetItemTip(KQTreeItem* item) const { return m_model->GetItemTip(item); }
    void UpdateItemColors(KQTreeItem* item) { m_model->UpdateItemColors(item); }
    int Expand(KQTreeItem* item, unsigned code) { return m_model->Expand(item, code); }
    bool IsItemExpanded(KQTreeItem* item) const { return m_model->IsItemExpanded(item); }
    KQTreeItem* GetSelectedItem() const { return m_model->GetSelectedItem(); }
    int SelectItem(KQTreeItem* item) { return m_model->SelectItem(item); }

    // ---- the view's operations
    // Expands the item's ancestors and scrolls it into view; 0 for no item.
    int EnsureVisible(KQTreeItem* item);
    // The item at a point of the viewport, null when none.
    KQTreeItem* HitTest(const QPoint& point) const;
    // The colour the item's text is drawn in now.
    QColor GetItemTextColour(KQTreeItem* item) const;
    // The rectangle of the item's text (without its picture) in viewport coordinates; empty
    // for no item or one not shown.
    QRect GetItemTextRect(KQTreeItem* item) const;

    // ---- label editing
    // F2 and a click on the selected item open the label editor when the hook allows it for
    // the item (without a hook no editor opens). The editor is read-only: it shows the item's
    // whole text for copying, Enter and Escape close it, Up and Down do nothing, and nothing is
    // ever written back.
    void SetLabelEditHook(std::function<bool(KQTreeItem*)> hook) { m_labelEditHook = std::move(hook); }
    // The open label editor, null when none is open.
    QWidget* GetLabelEditor() const;

signals:
    // The selected item changed (old is null when it was deleted), whether the user or the
    // program changed it.
    void selectedItemChanged(KQTreeItem* old, KQTreeItem* now);

private:
    void ConnectModel();
    void SyncCurrentFromModel();
    void ExpandFromModel(KQTreeItem* item);
    void OnModelSelection(KQTreeItem* old, KQTreeItem* now);
    void OnModelExpanded(KQTreeItem* item, bool expanded);
    void OnViewCurrent(const QModelIndex& current);
    void OnViewExpanded(const QModelIndex& index, bool expanded);

    KQTreeModel* m_ownModel = nullptr;
    KQTreeModel* m_model = nullptr;
    QList<QMetaObject::Connection> m_connections;
    friend class TreeItemDelegate;
    TreeItemDelegate* m_delegate = nullptr;
    std::function<bool(KQTreeItem*)> m_labelEditHook;
    KQImageList m_images;
    bool m_syncing = false;
};
