/*
 * Fills a three-column tree with the ODBC data sources the installer functions list, and lets the
 * user check, sort, edit, create and delete them. The tree is the only store: a row's texts hold
 * name and scope, and the handlers read them back to address the right data source. Fill rebuilds
 * the rows from the two scope boxes, so row pointers and check marks do not outlive it; deletions
 * and an accepted create finish with it. Two kinds of choice run side by side: check marks feed
 * the Delete button, the selected row feeds Properties and the popup.
 */
#include "tools/ui/datasourcelistwidget.h"

#include "controls/elidedheader.h"
#include "dbaccess/texthelpers.h"
#include "platform/messagebox.h"
#include "platform/odbcinstaller.h"
#include "platform/wintypes.h"
#include "tools/ui/datasourceeditdlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// These captions are also data: OnProperties and RemoveRow compare column 1 with kSystem to find
// the scope, so the text AddRows writes and the text compared must stay the same constant.
const QString kUser = QStringLiteral("User");
const QString kSystem = QStringLiteral("System");
const QString kNoSelection =
    QStringLiteral("No selection has been done. Please select one Data Source at least.");

// Draws each cell with its grid lines at the right and bottom.
class GridDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        // The cell is painted first, so the grid lines end up on top of a selected row's
        // highlight.
        QStyledItemDelegate::paint(painter, option, index);
        // The view goes on using this painter for other cells, so the pen change is undone by the
        // restore below.
        painter->save();
        painter->setPen(option.palette.color(QPalette::Mid));
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->restore();
    }
    // Room for the whole text (underscores and descenders above the grid line) and the check
    // box: two pixels above and below.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        const QWidget* widget = option.widget;
        // An option without a widget falls back to the application's style, so the check box can
        // be measured either way.
        const QStyle* style = widget ? widget->style() : QApplication::style();
        const int indicator = style->pixelMetric(QStyle::PM_IndicatorHeight, &option, widget);
        // The tallest of the three decides: a hint of 17, a font height of 16 and an indicator of
        // 18 give 18 + 4 = 22 pixels.
        size.setHeight(std::max({size.height(), option.fontMetrics.height(), indicator}) + 4);
        return size;
    }
};

} // namespace

KQDataSourceListWidget::KQDataSourceListWidget(QWidget* parent) : QWidget(parent)
{
    m_selectAll = new QCheckBox(QStringLiteral("Select All"), this);
    m_selectAll->setObjectName(QStringLiteral("selectAll"));
    m_showUser = new QCheckBox(QStringLiteral("Show User DSN"), this);
    m_showUser->setObjectName(QStringLiteral("showUser"));
    m_showSystem = new QCheckBox(QStringLiteral("Show System DSN"), this);
    m_showSystem->setObjectName(QStringLiteral("showSystem"));
    // Both boxes are checked before their signals are connected, so setting them up does not run
    // Fill on a half-built widget.
    m_showUser->setChecked(true);
    m_showSystem->setChecked(true);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("dataSources"));
    m_list->setRootIsDecorated(false);
    m_list->setColumnCount(3);
    m_list->setHeaderLabels({QStringLiteral("Data Source Name"), QStringLiteral("Data Source Type"),
                             QStringLiteral("Server Type")});
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setAllColumnsShowFocus(true);
    m_list->setUniformRowHeights(true);
    KQElideHeaderTexts(m_list->header());
    // A double click toggles the check mark instead, through the itemDoubleClicked handler below.
    m_list->setExpandsOnDoubleClick(false);
    // A view does not own its delegate; the parent given here is what deletes it together with the
    // list.
    m_list->setItemDelegate(new GridDelegate(m_list));
    m_list->header()->setSectionsClickable(true);
    // resizeColumns sets all three widths, so the header must not stretch the last one by itself.
    m_list->header()->setStretchLastSection(false);
    // The viewport is watched rather than the tree because its width leaves out the vertical
    // scroll bar, and that is the width the columns share.
    m_list->viewport()->installEventFilter(this);
    m_list->header()->setSortIndicatorShown(false);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);

    m_properties = new QPushButton(QStringLiteral("Properties"), this);
    m_properties->setObjectName(QStringLiteral("properties"));
    m_delete = new QPushButton(QStringLiteral("Delete"), this);
    m_delete->setObjectName(QStringLiteral("delete"));
    m_create = new QPushButton(QStringLiteral("Create New"), this);
    m_create->setObjectName(QStringLiteral("create"));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then press
    // one of these.
    for (QPushButton* b : {m_properties, m_delete, m_create})
        b->setAutoDefault(false);

    m_popup = new QMenu(this);
    QAction* properties = m_popup->addAction(QStringLiteral("Properties"));
    QAction* deleteDsn = m_popup->addAction(QStringLiteral("Delete DSN"));

    auto* boxes = new QHBoxLayout;
    boxes->addWidget(m_selectAll);
    boxes->addStretch(1);
    boxes->addWidget(m_showUser);
    boxes->addWidget(m_showSystem);
    m_buttonRow = new QHBoxLayout;
    m_buttonRow->addWidget(m_properties);
    m_buttonRow->addWidget(m_delete);
    m_buttonRow->addWidget(m_create);
    m_buttonRow->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(boxes);
    layout->addWidget(m_list, 1);
    layout->addLayout(m_buttonRow);

    // Touches only the rows now in the list, so sources of a scope that is switched off are not
    // checked unseen.
    connect(m_selectAll, &QCheckBox::toggled, this, [this](bool on) {
        for (int i = 0; i < m_list->topLevelItemCount(); ++i)
            m_list->topLevelItem(i)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
    });
    connect(m_showUser, &QCheckBox::toggled, this, &KQDataSourceListWidget::Fill);
    connect(m_showSystem, &QCheckBox::toggled, this, &KQDataSourceListWidget::Fill);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this,
            &KQDataSourceListWidget::UpdateProperties);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [](QTreeWidgetItem* row) {
        row->setCheckState(0, row->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });
    connect(m_list->header(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (column == 0)
            SortByName();
    });
    // A scroll area reports this point in viewport coordinates; mapping it from the tree would
    // place the menu too high by the header's height.
    connect(m_list, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { m_popup->popup(m_list->viewport()->mapToGlobal(at)); });
    connect(properties, &QAction::triggered, this, &KQDataSourceListWidget::OnProperties);
    connect(deleteDsn, &QAction::triggered, this, &KQDataSourceListWidget::OnDeleteSelected);
    connect(m_properties, &QPushButton::clicked, this, &KQDataSourceListWidget::OnProperties);
    connect(m_delete, &QPushButton::clicked, this, &KQDataSourceListWidget::OnDelete);
    connect(m_create, &QPushButton::clicked, this, &KQDataSourceListWidget::OnCreateNew);

    // Comes last because it uses the tree, both scope boxes and the Properties button.
    Fill();
}

KQDataSourceListWidget::~KQDataSourceListWidget() = default;

// The tree keeps ownership of the rows returned, and the pointers are good only until the next
// Fill clears it.
std::vector<QTreeWidgetItem*> KQDataSourceListWidget::CheckedRows() const
{
    std::vector<QTreeWidgetItem*> rows;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        if (m_list->topLevelItem(i)->checkState(0) == Qt::Checked)
            rows.push_back(m_list->topLevelItem(i));
    return rows;
}

void KQDataSourceListWidget::NoSelectionMessage()
{
    KQMessageBox(window(), window()->windowTitle(), kNoSelection, kq::KQ_IDR_MAINFRAME,
                 kq::MB_OK | kq::MB_ICONEXCLAMATION);
}

void KQDataSourceListWidget::resizeColumns()
{
    // A third, a sixth and a half of the width; the names take up to half of it when they need
    // it and the type column what its caption needs, both from the last column's share.
    const int width = m_list->viewport()->width();
    // QTreeView makes sizeHintForColumn protected while QAbstractItemView has it public, hence the
    // base class pointer.
    const QAbstractItemView* view = m_list;
    // With a width of 600 and names that need 250, max(200, 250) = 250 stays under the cap of 300.
    // A type caption of 90 gives max(100, 90) = 100, which leaves 250 for the last column.
    const int names = std::min(std::max(width / 3, view->sizeHintForColumn(0)), width / 2);
    const int type = std::max(width / 6, m_list->header()->sectionSizeHint(1));
    m_list->setColumnWidth(0, names);
    m_list->setColumnWidth(1, type);
    // The floor of a third keeps the last column usable: at width 300 with 150 and 110 taken, the
    // remaining 40 is raised to 100 and the list scrolls sideways.
    m_list->setColumnWidth(2, std::max(width - names - type, width / 3));
}

// Reacts to the resize without consuming it, so the viewport still handles the event itself.
bool KQDataSourceListWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list->viewport() && event->type() == QEvent::Resize)
        resizeColumns();
    return QWidget::eventFilter(watched, event);
}

void KQDataSourceListWidget::Fill()
{
    // Clearing deletes the items, and with them the checks, the selection and the order SortByName
    // made.
    m_list->clear();
    if (m_showUser->isChecked())
        AddRows(false);
    if (m_showSystem->isChecked())
        AddRows(true);
    // The name column is measured from its texts, so this has to follow the adding of rows.
    resizeColumns();
    UpdateProperties();
}

void KQDataSourceListWidget::AddRows(bool system)
{
    KQDataSourceList sources;
    // A failing listing keeps the rows read so far.
    KQListDataSources(&sources, system ? KQDsnListing::System : KQDsnListing::User);
    for (const auto& source : std::as_const(sources)) {
        // Giving the tree as parent appends the row and hands over its ownership.
        auto* row = new QTreeWidgetItem(m_list);
        row->setText(0, source.first);
        row->setText(1, system ? kSystem : kUser);
        row->setText(2, source.second);
        // A text cut short with "..." shows whole as its tooltip.
        row->setToolTip(0, source.first);
        row->setToolTip(2, source.second);
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        // An item shows a check box only once it has a check state, so the flag above is not
        // enough.
        row->setCheckState(0, Qt::Unchecked);
    }
}

// Takes the rows out, sorts the pointers and puts the same items back, so check marks survive. The
// order is ascending each time; a second click does not reverse it.
void KQDataSourceListWidget::SortByName()
{
    std::vector<QTreeWidgetItem*> rows;
    while (m_list->topLevelItemCount() > 0)
        rows.push_back(m_list->takeTopLevelItem(0));
    // Stability matters for equal names: one defined in both scopes keeps its user row before its
    // system row, as Fill added them. "Sales" and "sales" also count as equal.
    std::stable_sort(rows.begin(), rows.end(), [](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        return a->text(0).compare(b->text(0), Qt::CaseInsensitive) < 0;
    });
    for (QTreeWidgetItem* row : rows)
        m_list->addTopLevelItem(row);
}

void KQDataSourceListWidget::UpdateProperties()
{
    m_properties->setEnabled(!m_list->selectedItems().isEmpty());
}

void KQDataSourceListWidget::OnCreateNew()
{
    CDataSourceEditDlg editor(this);
    editor.SetCreateMode(KQDsnScope::User);
    // A cancelled editor leaves the list alone, so the user's check marks stay.
    if (editor.exec() == QDialog::Accepted)
        Fill();
}

void KQDataSourceListWidget::OnProperties()
{
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty())
        return;
    const QTreeWidgetItem* row = selected.front();
    CDataSourceEditDlg editor(this);
    editor.SetEditMode(row->text(1) == kSystem ? KQDsnScope::System : KQDsnScope::User,
                       row->text(0));
    editor.exec();
}

// Success needs both the installer's word and a fresh listing of the same scope in which the name
// no longer appears.
bool KQDataSourceListWidget::RemoveRow(const QTreeWidgetItem* row)
{
    const bool system = row->text(1) == kSystem;
    const QString name = row->text(0);
    QString error;
    const bool removed =
        KQRemoveDataSource(system ? KQDsnScope::System : KQDsnScope::User, name, &error);
    QStringList listed;
    KQListDataSourceNames(&listed, system ? KQDsnListing::System : KQDsnListing::User);
    // Only the row's own scope was listed, so a source of the same name in the other scope does
    // not count as a failure.
    if (removed && !listed.contains(name))
        return true;
    // The installer's text is used only when the call itself failed; a call that reported success
    // but left the name listed gets the general sentence.
    KQMessageBox(this, QStringLiteral("ODBC Installer Error"),
                 !removed && !error.isEmpty()
                     ? error
                     : QStringLiteral("The data source %1 could not be removed.").arg(name),
                 kq::KQ_IDR_MAINFRAME, kq::MB_OK | kq::MB_ICONEXCLAMATION);
    return false;
}

void KQDataSourceListWidget::OnDelete()
{
    const std::vector<QTreeWidgetItem*> rows = CheckedRows();
    if (rows.empty()) {
        NoSelectionMessage();
        return;
    }
    // A failed row shows its message and the loop goes on with the next. The list is rebuilt after
    // the loop, because a Fill inside it would delete the rows still to be visited.
    for (const QTreeWidgetItem* row : rows)
        RemoveRow(row);
    Fill();
}

void KQDataSourceListWidget::OnDeleteSelected()
{
    const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
    if (selected.isEmpty())
        return;
    // The list allows a single selection, so the front row is the whole of it; check marks play no
    // part here.
    RemoveRow(selected.front());
    Fill();
}

