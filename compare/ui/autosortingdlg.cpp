/*
 * Shows a fixed-size modal question about tables without an order field and ends with the number
 * of the chosen answer. The constructor builds all controls and works out the size while the list
 * is still empty; the caller then stores the texts of each side, and the first show event turns
 * them into columns and rows. Each button closes the dialog with its own answer, and Escape and
 * the close box are led to the cancel answer.
 */
#include "compare/ui/autosortingdlg.h"

#include "compare/ui/dialogunits.h"
#include "controls/listwidths.h"
#include "controls/recordlistctrl.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

CAutoSortingDlg::CAutoSortingDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Auto Sotring"));
    // CustomizeWindowHint turns off the default title bar hints, which leaves the title and the
    // close box named here.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::CustomizeWindowHint);
    BuildControls();
}

CAutoSortingDlg::~CAutoSortingDlg() = default;

// Stacks the title, the list, the advice and the button row, then measures them to fix the
// dialog's size. The measuring comes last because it needs the final texts and the buttons'
// minimum sizes.
void CAutoSortingDlg::BuildControls()
{
    const QSize unit = KQDialogUnitsToPixels(font(), 4, 8); // one character
    // The usual dialog margin (7 units) and spacing (4 units).
    const QSize margin = KQDialogUnitsToPixels(font(), 7, 7);
    const QSize gap = KQDialogUnitsToPixels(font(), 4, 4);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(margin.width(), margin.height(), margin.width(), margin.height());
    layout->setSpacing(gap.height());

    // Three group boxes without text: the title, the tables, the advice.
    auto* titleGroup = new QGroupBox(this);
    auto* titleLayout = new QVBoxLayout(titleGroup);
    m_title = new QLabel(titleGroup);
    m_title->setObjectName(QStringLiteral("title"));
    titleLayout->addWidget(m_title);
    layout->addWidget(titleGroup);

    auto* listGroup = new QGroupBox(this);
    auto* listLayout = new QVBoxLayout(listGroup);
    m_list = new CRecordListCtrl(listGroup);
    m_list->setObjectName(QStringLiteral("tables"));
    listLayout->addWidget(m_list);
    layout->addWidget(listGroup, 1);

    auto* adviceGroup = new QGroupBox(this);
    auto* adviceLayout = new QVBoxLayout(adviceGroup);
    m_advice = new QLabel(adviceGroup);
    m_advice->setObjectName(QStringLiteral("advice"));
    m_advice->setWordWrap(true);
    adviceLayout->addWidget(m_advice);
    layout->addWidget(adviceGroup);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(gap.width());
    const int buttonHeight = KQDialogUnitsToPixels(font(), 0, 14).height();
    const struct
    {
        const char* text;
        const char* name;
        int answer;
    } kinds[3] = {{"Try to sort automatically", "trySorting", TrySortAutomatically},
                  {"Continue without sorting", "continueUnsorted", ContinueWithoutSorting},
                  {"Cancel operation", "cancelOperation", CancelOperation}};
    for (const auto& k : kinds) {
        auto* button = new QPushButton(QString::fromLatin1(k.text), this);
        button->setObjectName(QString::fromLatin1(k.name));
        // A character's room on each side of the caption inside the button's border.
        button->setMinimumSize(
            std::max(button->sizeHint().width(),
                     button->fontMetrics().horizontalAdvance(button->text()) + 4 * unit.width()),
            std::max(button->sizeHint().height(), buttonHeight));
        // Enter answers "Continue without sorting" wherever the focus is.
        button->setAutoDefault(false);
        button->setDefault(k.answer == ContinueWithoutSorting);
        // The lambda keeps its own copy of the number, because k refers to a local array that is
        // gone by the time a button is clicked.
        const int answer = k.answer;
        connect(button, &QPushButton::clicked, this, [this, answer] { done(answer); });
        buttons->addWidget(button);
        // Indexed by answer, not by position in the row; the three answers 0 to 2 fill the array,
        // so the height loop below meets no null pointer.
        m_buttons[answer] = button;
    }
    layout->addLayout(buttons);

    // Set before the size is worked out, since the height of the wrapped advice depends on its
    // text.
    m_advice->setText(QStringLiteral(
        " It is recommended that the tables data would be sorted by some unique identifying "
        "field before comparing. If the tables have such unique identifying field, Brightwater "
        "can automatically sort the tables data by this field. If unique identifying field will "
        "not be found the data will not be sorted."));
    m_title->setText(QStringLiteral("You did not set order field for the tables listed below."));

    // The list shows its header and two rows at least; the rest of the height is its own (its
    // wish for more is not taken into the dialog's height).
    // (The header has no columns yet: its height is taken from its font.)
    const int headerHeight = std::max(m_list->horizontalHeader()->sizeHint().height(),
                                      m_list->horizontalHeader()->fontMetrics().height() + 8);
    const int listHeight = headerHeight +
                           2 * m_list->verticalHeader()->defaultSectionSize() +
                           2 * m_list->frameWidth();
    m_list->setMinimumHeight(listHeight);
    QSizePolicy policy = m_list->sizePolicy();
    policy.setVerticalPolicy(QSizePolicy::Ignored);
    m_list->setSizePolicy(policy);

    // 265 x 150 dialog units, wider when the buttons need it, taller only when the texts and the
    // list's two rows need it at that width.
    QSize size = KQDialogUnitsToPixels(font(), 265, 150);
    // The width is settled before any height, because a wider dialog wraps the advice into fewer
    // lines.
    size.setWidth(std::max(size.width(), layout->totalMinimumSize().width()));
    const int inner = size.width() - 2 * margin.width();
    // This is -1 when the group's height does not depend on its width; the sum below then takes
    // the size hint instead.
    const int advice = adviceGroup->heightForWidth(inner);
    int buttonRow = 0;
    for (QPushButton* b : m_buttons)
        buttonRow = std::max(buttonRow, b->minimumHeight());
    // Three gaps separate the four stacked parts, and the margin counts at top and bottom.
    const int needed = 2 * margin.height() + 3 * gap.height() +
                       std::max(titleGroup->heightForWidth(inner), titleGroup->sizeHint().height()) +
                       listGroup->minimumSizeHint().height() +
                       (advice > 0 ? advice : adviceGroup->sizeHint().height()) + buttonRow;
    size.setHeight(std::max(size.height(), needed));
    // The user cannot resize the dialog afterwards, so everything has to fit at this size.
    setFixedSize(size);
}

// Only stores the texts. The rows are made from them at the first show, so a later call no longer
// changes the list.
void CAutoSortingDlg::SetSide(int side, const QString& database, const QString& schema,
                              const QString& table)
{
    if (side != 0 && side != 1)
        return;
    m_database[side] = database;
    m_schema[side] = schema;
    m_table[side] = table;
}

// Gives null for a number that is no answer, which callers have to expect.
QPushButton* CAutoSortingDlg::GetButton(int answer) const
{
    return answer >= 0 && answer < 3 ? m_buttons[answer] : nullptr;
}

void CAutoSortingDlg::showEvent(QShowEvent* event)
{
    // A dialog hidden and shown again gets another show event; without the flag the columns and
    // rows would be inserted twice.
    if (!m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

void CAutoSortingDlg::OnInitDialog()
{
    // One side with a schema is enough to give both rows the column; the other side's cell is then
    // empty. The table name moves with it: column 2 with schemas, column 1 without.
    const bool schemas = !m_schema[0].isEmpty() || !m_schema[1].isEmpty();
    m_list->InsertColumn(0, QStringLiteral("Database"), Qt::AlignHCenter, 80);
    if (schemas)
        m_list->InsertColumn(1, QStringLiteral("Schema"), Qt::AlignHCenter, 80);
    m_list->InsertColumn(schemas ? 2 : 1, QStringLiteral("Table"), Qt::AlignHCenter, 80);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->SetGridLines(true);
    QPalette palette = m_list->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    m_list->setPalette(palette);

    for (int side = 0; side < 2; ++side) {
        if (m_database[side].isEmpty() && m_schema[side].isEmpty() && m_table[side].isEmpty())
            continue;
        // Appending at the current count keeps the rows without a gap: when the left side has no
        // texts, the right side becomes row 0.
        const int row = m_list->InsertItem(m_list->GetItemCount(), m_database[side]);
        int column = 1;
        if (schemas)
            m_list->SetItemText(row, column++, m_schema[side]);
        m_list->SetItemText(row, column, m_table[side]);
    }
    KQListEqualColumnWidths(m_list);
    KQListFillLastColumn(m_list, m_list->GetColumnCount());
}

// QDialog's own reject would end with 0, which is TrySortAutomatically here, so Escape would start
// the sorting instead of cancelling.
void CAutoSortingDlg::reject()
{
    done(CancelOperation);
}
