/*
 * Shows a KQTreeModel in a QTreeView and keeps the two in step: the model's signals move the
 * view's current item and expanded rows, and the view's signals are passed back to the model.
 * m_syncing marks view changes that come from the model, so their echoes stop in the view's
 * handlers instead of going round again. ConnectModel keeps its connections in one list, because a
 * change of model has to drop them together before new ones are made. Drawing and the label editor
 * belong to an item delegate that reads the model's data roles and the tree's image list.
 */
#include "controls/treectrlex.h"

#include "controls/colorref.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QStyledItemDelegate>

// ---------------------------------------------------------------------------------- colours

QColor treeItemTextColour(int image, int parentImage, std::uint32_t colour, bool hasStyle,
                          bool selected, const QPalette& palette)
{
    if (selected)
        return palette.color(QPalette::HighlightedText);
    switch (image) {
    case 7:
    case 8:
    case 11:
    case 12:
    case 13:
        return QColor(160, 160, 160);
    default:
        break;
    }
    // Tested before the stored colours, so the grey wins: an item with image 2 and a colour of its
    // own is still grey under a parent with image 11.
    if (parentImage == 11 || parentImage == 12)
        return QColor(160, 160, 160);
    // A table of a hierarchy (a partition, an inheriting table) in its own colour; a table keeps
    // the text's colour otherwise.
    if (image == 4 && hasStyle && colour == KQ_TREE_CHILD_TABLE_COLOR)
        return KQColorFromRef(colour);
    switch (image) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 14:
    case 16:
        if (hasStyle && colour != KQ_TREE_DEFAULT_COLOR)
            return KQColorFromRef(colour);
        break;
    default:
        break;
    }
    return palette.color(QPalette::Text);
}

// ---------------------------------------------------------------------------------- drawing

namespace {

// The read-only label editor: its keys end here. Up and Down would move the tree's current item
// (closing the editor); Enter and Escape close it (the delegate sees them first) and would
// otherwise go on to the tree as keys of its own.
class LabelEditor : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        switch (event->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
            event->accept();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            // The base class handles the key first and may leave the event ignored; accepting it
            // afterwards is what stops it from going on to the parent widget.
            QLineEdit::keyPressEvent(event);
            event->accept();
            return;
        default:
            QLineEdit::keyPressEvent(event);
        }
    }
};

} // namespace

// Draws the items with their picture from the tree's image list, bold when the item is bold,
// and in the colour of treeItemTextColour.
class TreeItemDelegate : public QStyledItemDelegate
{
public:
    // The delegate is a QObject child of the tree and points at the tree's own image list member,
    // so both pointers hold for as long as the delegate is in use.
    TreeItemDelegate(const KQImageList* images, CTreeCtrlEx* tree)
        : QStyledItemDelegate(tree), m_images(images), m_tree(tree)
    {
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override
    {
        KQTreeItem* item = m_tree->GetTreeModel()->ItemFromIndex(index);
        // A null editor tells the view to open none. That is the answer for an index without an
        // item, for a tree without a hook and for an item the hook refuses.
        if (!item || !m_tree->m_labelEditHook || !m_tree->m_labelEditHook(item))
            return nullptr;
        auto* editor = new LabelEditor(parent);
        editor->setObjectName(QStringLiteral("LabelEditor"));
        editor->setReadOnly(true);
        editor->setFrame(true);
        m_editor = editor;
        return editor;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            line->setText(index.data(Qt::DisplayRole).toString());
            // The whole label starts out selected, so a copy takes all of it.
            line->selectAll();
        }
    }
    // Nothing is written back: the label stays as it is.
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}

    QWidget* Editor() const { return m_editor; }

    // Static and free of drawing state, so that GetItemTextColour gets its answer from the same
    // code the drawing uses.
    static QColor TextColour(const QModelIndex& index, bool selected, const QPalette& palette)
    {
        const QVariant colour = index.data(KQ_ROLE_TREE_COLOR);
        const QModelIndex parent = index.parent();
        const int parentImage = parent.isValid() ? parent.data(KQ_ROLE_IMAGE).toInt() : -1;
        // An invalid variant stands for an item without a style entry; it is passed on as hasStyle
        // false, with the default colour as a filler.
        return treeItemTextColour(index.data(KQ_ROLE_IMAGE).toInt(), parentImage,
                                  colour.isValid() ? colour.toUInt() : KQ_TREE_DEFAULT_COLOR,
                                  colour.isValid(), selected, palette);
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        // The base class fills the option from the model's standard roles; everything below
        // overrides parts of that, so it has to come after.
        QStyledItemDelegate::initStyleOption(option, index);
        const bool selected = option->state & QStyle::State_Selected;
        if (index.data(KQ_ROLE_TREE_BOLD).toBool()) {
            // m_boldReady covers the first bold item: a default m_boldBase may already equal the
            // view's font while m_bold has not been made bold yet.
            if (m_boldBase != option->font || !m_boldReady) {
                m_boldBase = option->font;
                m_bold = option->font;
                m_bold.setBold(true);
                m_boldReady = true;
            }
            option->font = m_bold;
            option->fontMetrics = QFontMetrics(m_bold);
        }
        const int image =
            index.data(selected ? KQ_ROLE_TREE_SELECTED_IMAGE : KQ_ROLE_IMAGE).toInt();
        const QIcon icon = m_images->Icon(image);
        if (!icon.isNull()) {
            option->icon = icon;
            option->features |= QStyleOptionViewItem::HasDecoration;
            option->decorationSize = m_images->IconSize();
        }
        const QColor text = TextColour(index, selected, option->palette);
        // A style picks one of these two palette roles by the selected state. TextColour has
        // already taken the selection into account, so both get the same colour.
        option->palette.setColor(QPalette::Text, text);
        option->palette.setColor(QPalette::HighlightedText, text);
    }

private:
    // The address of the tree's member, not a copy: a new list assigned by SetImageList is seen at
    // the next paint.
    const KQImageList* m_images;
    CTreeCtrlEx* m_tree;
    // Mutable because createEditor is const; it turns null by itself when the view deletes the
    // editor.
    mutable QPointer<QWidget> m_editor;
    // One bold font for all bold items, made again only when the view's font changes.
    mutable QFont m_boldBase;
    mutable QFont m_bold;
    mutable bool m_boldReady = false;
};

// --------------------------------------------------------------------------------- the view

CTreeCtrlEx::CTreeCtrlEx(QWidget* parent)
    : QTreeView(parent), m_ownModel(new KQTreeModel(this)), m_model(m_ownModel)
{
    // The view measures one row and uses its height for all of them, so no item may need a taller
    // row than the others.
    setUniformRowHeights(true);
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // The label editor opens only where the label-edit hook allows it.
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    m_delegate = new TreeItemDelegate(&m_images, this);
    setItemDelegate(m_delegate);
    // setModel gives the view a new selection model, and ConnectModel connects to that one, so the
    // order matters here and in SetTreeModel.
    setModel(m_model);
    ConnectModel();
}

CTreeCtrlEx::~CTreeCtrlEx()
{
    // The tree's own model is deleted only later, by the QObject base, and a model from outside
    // may live on. Neither may call handlers whose members are already gone.
    for (const auto& c : m_connections)
        disconnect(c);
}

void CTreeCtrlEx::SetTreeModel(KQTreeModel* model)
{
    if (!model)
        model = m_ownModel;
    // Setting the shown model again changes nothing, so selection and expansion in the view stay
    // as they are.
    if (model == m_model)
        return;
    for (const auto& c : m_connections)
        disconnect(c);
    m_connections.clear();
    m_model = model;
    setModel(model);
    ConnectModel();
}

void CTreeCtrlEx::ConnectModel()
{
    m_connections << connect(m_model, &KQTreeModel::selectedItemChanged, this,
                             &CTreeCtrlEx::OnModelSelection);
    m_connections << connect(m_model, &KQTreeModel::itemExpandedChanged, this,
                             &CTreeCtrlEx::OnModelExpanded);
    // A removal or reset may move the view's current index; the model's selection holds.
    m_connections << connect(m_model, &QAbstractItemModel::rowsRemoved, this,
                             &CTreeCtrlEx::SyncCurrentFromModel);
    m_connections << connect(m_model, &QAbstractItemModel::modelReset, this,
                             &CTreeCtrlEx::SyncCurrentFromModel);
    // Only a model from outside can go away before the tree does; the tree's own model then takes
    // its place. When destroyed is emitted, just the QObject part is left, so no KQTreeModel
    // method may be called on it from here.
    if (m_model != m_ownModel)
        m_connections << connect(m_model, &QObject::destroyed, this,
                                 [this] { SetTreeModel(m_ownModel); });
    m_connections << connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
                             [this](const QModelIndex& current) { OnViewCurrent(current); });
    // These are signals of the view itself, but they go into the same list: ConnectModel runs
    // again for each new model, and leftover connections would handle every expansion twice.
    m_connections << connect(this, &QTreeView::expanded, this,
                             [this](const QModelIndex& index) { OnViewExpanded(index, true); });
    m_connections << connect(this, &QTreeView::collapsed, this,
                             [this](const QModelIndex& index) { OnViewExpanded(index, false); });

    // A model filled without a view: show its expanded folders and its selection.
    for (KQTreeItem* c = m_model->GetRootItem(); c; c = m_model->GetNextSiblingItem(c))
        ExpandFromModel(c);
    SyncCurrentFromModel();
}

void CTreeCtrlEx::ExpandFromModel(KQTreeItem* item)
{
    // The children of a collapsed item are visited too, so an expanded folder inside a collapsed
    // one is already open when its parent is opened.
    if (m_model->IsItemExpanded(item))
        OnModelExpanded(item, true);
    for (KQTreeItem* c = m_model->GetChildItem(item); c; c = m_model->GetNextSiblingItem(c))
        ExpandFromModel(c);
}

void CTreeCtrlEx::SyncCurrentFromModel()
{
    if (!selectionModel())
        return;
    // The old value is put back at the end instead of false, so that a call nested in another
    // guarded one does not lift the outer guard.
    const bool was = m_syncing;
    m_syncing = true;
    const QModelIndex index = m_model->IndexFromItem(m_model->GetSelectedItem());
    if (index.isValid()) {
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    } else {
        // Clearing the selection leaves the current index where it was, so the two are cleared
        // separately.
        selectionModel()->clearSelection();
        selectionModel()->clearCurrentIndex();
    }
    m_syncing = was;
}

void CTreeCtrlEx::OnModelSelection(KQTreeItem* old, KQTreeItem* now)
{
    // The view is moved before the signal goes out, so that a receiver finds the view's current
    // item in step with the model's.
    SyncCurrentFromModel();
    emit selectedItemChanged(old, now);
}

void CTreeCtrlEx::OnModelExpanded(KQTreeItem* item, bool expanded)
{
    const bool was = m_syncing;
    m_syncing = true;
    // setExpanded makes the view emit expanded or collapsed; with m_syncing set, OnViewExpanded
    // does not report the change back to the model it came from.
    setExpanded(m_model->IndexFromItem(item), expanded);
    m_syncing = was;
}

void CTreeCtrlEx::OnViewCurrent(const QModelIndex& current)
{
    // While the model's structure is changing, Qt may move the current index by itself; passing
    // that on would select an item nobody chose.
    if (m_syncing || m_model->IsChangingStructure())
        return;
    m_model->SelectItem(m_model->ItemFromIndex(current));
}

void CTreeCtrlEx::OnViewExpanded(const QModelIndex& index, bool expanded)
{
    if (m_syncing)
        return;
    m_model->Expand(m_model->ItemFromIndex(index), expanded ? kq::TVE_EXPAND : kq::TVE_COLLAPSE);
}

void CTreeCtrlEx::SetImageList(const KQImageList& images)
{
    m_images = images;
    setIconSize(images.IconSize());
    // Pictures of the same size leave the icon size as it was, so the repaint is asked for
    // explicitly.
    viewport()->update();
}

int CTreeCtrlEx::EnsureVisible(KQTreeItem* item)
{
    if (!item)
        return 0;
    // The ancestors are opened through the model, so its flags change and the view follows;
    // scrolling comes last, when the item has a row to scroll to. The item itself is not expanded.
    for (KQTreeItem* p = m_model->GetParentItem(item); p; p = m_model->GetParentItem(p))
        m_model->Expand(p, kq::TVE_EXPAND);
    scrollTo(m_model->IndexFromItem(item));
    return 1;
}

KQTreeItem* CTreeCtrlEx::HitTest(const QPoint& point) const
{
    // indexAt goes by row and column, so a point beside the label still finds the row's item.
    return m_model->ItemFromIndex(indexAt(point));
}

QColor CTreeCtrlEx::GetItemTextColour(KQTreeItem* item) const
{
    const QModelIndex index = m_model->IndexFromItem(item);
    if (!index.isValid())
        return {};
    return TreeItemDelegate::TextColour(index, selectionModel()->isSelected(index), palette());
}

QRect CTreeCtrlEx::GetItemTextRect(KQTreeItem* item) const
{
    const QModelIndex index = m_model->IndexFromItem(item);
    if (!index.isValid())
        return {};
    const QRect whole = visualRect(index);
    // An item below a collapsed parent has no row in the view and ends here.
    if (whole.isEmpty())
        return {};
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = whole;
    option.index = index;
    option.text = index.data(Qt::DisplayRole).toString();
    option.features |= QStyleOptionViewItem::HasDisplay;
    // The style leaves room for the picture only when the option says there is one; without this
    // the text's rectangle would begin where the picture is drawn.
    if (!m_images.Icon(index.data(KQ_ROLE_IMAGE).toInt()).isNull()) {
        option.features |= QStyleOptionViewItem::HasDecoration;
        option.decorationSize = m_images.IconSize();
    }
    return style()->subElementRect(QStyle::SE_ItemViewItemText, &option, this);
}

QWidget* CTreeCtrlEx::GetLabelEditor() const
{
    QWidget* editor = m_delegate->Editor();
    // A closed editor is deleted only later, from the event loop, so the pointer alone does not
    // prove that editing is still going on.
    return editor && state() == QAbstractItemView::EditingState ? editor : nullptr;
}
