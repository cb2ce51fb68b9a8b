#include "compare/ui/difflistctrl.h"

#include "compare/ui/diffdlg.h"

CDiffHeaderCtrl::CDiffHeaderCtrl(CDiffListCtrl* list)
    : QHeaderView(Qt::Horizontal, list), m_list(list)
{
    // As the record grid sets up its own header, except that a column may be as narrow as one
    // pixel: the twin of a column of no width gets that.
    setHighlightSections(false);
    setMinimumSectionSize(1);
    setSectionResizeMode(QHeaderView::Interactive);
    setSectionsClickable(true);
    connect(this, &QHeaderView::sectionResized, this, [this](int section, int, int) {
        if (CDiffDlg* owner = m_list->GetOwner())
            owner->RowSelItemMessageMulti(m_list->GetSide(), section);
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

void KQAdoptListData(CRecordListCtrl* list, std::unique_ptr<KQGridData> data)
{
    if (!list)
        return;
    if (list->GetStorageMode() != 1)
        list->SetStorageMode(1, true);
    const int kind = list->GetKind();
    RecordGridModel* model = list->GetGridModel();
    model->adoptData(std::move(data));
    list->SetKind(kind);
    for (int c = 0; c < model->columnCount(); ++c) {
        const QVariant hint = model->headerData(c, Qt::Horizontal, KQ_ROLE_WIDTH_HINT);
        if (hint.isValid())
            list->setColumnWidth(c, hint.toInt());
    }
}
