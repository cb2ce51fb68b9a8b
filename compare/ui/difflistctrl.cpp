/*
 * Turns mouse and header actions on one of two paired grids into calls on the dialog that owns
 * them, tagged with the list's side. The owner is looked up at each event, so it can be set after
 * construction, and without one the mouse handling falls back to the record grid's. Rows come in
 * through KQAdoptListData, whose column width changes take the same resize path to the owner as a
 * user's drag.
 */
#include "compare/ui/difflistctrl.h"

#include "compare/ui/diffdlg.h"
#include "controls/elidedheader.h"

#include <QMouseEvent>

CDiffHeaderCtrl::CDiffHeaderCtrl(CDiffListCtrl* list)
    : QHeaderView(Qt::Horizontal, list), m_list(list)
{
    // As the record grid sets up its own header, except that a column may be as narrow as one
    // pixel: the twin of a column of no width gets that.
    setHighlightSections(false);
    setMinimumSectionSize(1);
    setSectionResizeMode(QHeaderView::Interactive);
    setSectionsClickable(true);
    KQElideHeaderTexts(this);
    // sectionResized also fires for widths set from code. An owner that sets the twin's width here
    // gets a second call, from the twin, if that width really changes.
    connect(this, &QHeaderView::sectionResized, this, [this](int section, int, int) {
        if (CDiffDlg* owner = m_list->GetOwner())
            owner->RowSelItemMessageMulti(m_list->GetSide(), section);
    });
    connect(this, &QHeaderView::sectionClicked, this, [this](int section) {
        if (CDiffDlg* owner = m_list->GetOwner())
            owner->OnColumnClick(m_list->GetSide(), section);
    });
}

CDiffListCtrl::CDiffListCtrl(QWidget* parent)
    : CRecordListCtrl(parent), m_header(new CDiffHeaderCtrl(this))
{
    setHorizontalHeader(m_header);
    // Both lists keep the horizontal scroll bar, so that lists of different widths have the
    // same height for rows and the same vertical range.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    SetStorageMode(1, true);
}

CDiffListCtrl::~CDiffListCtrl() = default;

void CDiffListCtrl::mousePressEvent(QMouseEvent* event)
{
    if (!m_owner) {
        CRecordListCtrl::mousePressEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    // Both the row under the mouse and the current row below are read before the base class
    // handles the press, which can move the current row. The owner thus learns where the selection
    // stood before the click.
    const int row = GetAbsoluteRow(rowAt(point.y()));
    if (event->button() == Qt::RightButton) {
        m_owner->OnListRightClick(m_side, row, point, event->modifiers());
        event->accept();
        return;
    }
    const int before = m_owner->GetCurrentRow();
    CRecordListCtrl::mousePressEvent(event);
    if (event->button() == Qt::LeftButton)
        m_owner->OnListClick(m_side, row, event->modifiers(), before);
}

QItemSelectionModel::SelectionFlags CDiffListCtrl::selectionCommand(const QModelIndex& index,
                                                                    const QEvent* event) const
{
    QItemSelectionModel::SelectionFlags command = CRecordListCtrl::selectionCommand(index, event);
    // Only a command with the Deselect bit is replaced, by one that selects the whole row of the
    // index; other commands pass unchanged.
    if (command & QItemSelectionModel::Deselect)
        command = QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    return command;
}

void CDiffListCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!m_owner || event->button() != Qt::LeftButton) {
        CRecordListCtrl::mouseDoubleClickEvent(event);
        return;
    }
    event->accept();
    m_owner->OnListDoubleClick(m_side, GetAbsoluteRow(rowAt(event->position().toPoint().y())));
}

void KQAdoptListData(CRecordListCtrl* list, std::unique_ptr<KQGridData> data)
{
    if (!list)
        return;
    if (list->GetStorageMode() != 1)
        list->SetStorageMode(1, true);
    // The kind is read before the rows are swapped and set again afterwards, so the new data
    // cannot change it.
    const int kind = list->GetKind();
    RecordGridModel* model = list->GetGridModel();
    model->adoptData(std::move(data));
    list->SetKind(kind);
    // A column without a valid width hint keeps the width it has.
    for (int c = 0; c < model->columnCount(); ++c) {
        const QVariant hint = model->headerData(c, Qt::Horizontal, KQ_ROLE_WIDTH_HINT);
        if (hint.isValid())
            list->setColumnWidth(c, hint.toInt());
    }
}
