/*
 * Shows schema names as checkable rows and collects the ones the user unchecks. The constructor
 * builds the widgets, connects them and then calls Fill; the check box sets all rows at once, and
 * OK copies the unchecked names to m_unchecked before it ends the dialog. Cancel goes straight to
 * reject and leaves m_unchecked as it was.
 */
#include "tools/ui/selectschemasdlg.h"

#include "platform/widgets/boxplacement.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

CSelectSchemasDlg::CSelectSchemasDlg(const QStringList& schemas, QWidget* parent)
    : CMarkedDialog(parent), m_schemas(schemas)
{
    setWindowTitle(QStringLiteral("Please select schemas names for connection"));
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("schemas"));
    m_list->setColumnCount(1);
    m_list->setHeaderLabels({QStringLiteral("Database Schemas")});
    // Left on, stretching would override the column width that resizeEvent sets.
    m_list->header()->setStretchLastSection(false);
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setUniformRowHeights(true);
    m_all = new QCheckBox(QStringLiteral("Check / Uncheck All"), this);
    m_all->setObjectName(QStringLiteral("all"));
    m_ok = AddButton(QStringLiteral("OK"), "ok", true);
    m_cancel = AddButton(QStringLiteral("Cancel"), "cancel", false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_all);
    layout->addLayout(ButtonRow({m_ok, m_cancel}));
    // Wide enough for its title in a title bar.
    resize(std::max(360, KQTitleBarWidth(this)), 300);

    connect(m_all, &QCheckBox::clicked, this, &CSelectSchemasDlg::OnAllClicked);
    connect(m_ok, &QPushButton::clicked, this, &CSelectSchemasDlg::OnOk);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    Fill();
}

CSelectSchemasDlg::~CSelectSchemasDlg() = default;

// The names A, empty, B give two rows; empty, A give none, and m_all then stays unchecked.
void CSelectSchemasDlg::Fill()
{
    // A list whose first name is empty (the data source has no named schemas) stays empty.
    if (m_schemas.isEmpty() || m_schemas.first().isEmpty())
        return;
    for (const QString& schema : m_schemas) {
        if (schema.isEmpty())
            continue;
        auto* item = new QTreeWidgetItem(m_list, {schema});
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Checked);
    }
    // setChecked does not emit clicked, so OnAllClicked does not run here.
    m_all->setChecked(true);
}

void CSelectSchemasDlg::resizeEvent(QResizeEvent* event)
{
    CMarkedDialog::resizeEvent(event);
    // The column stays 20 short of the list; a list 15 wide gives 0 instead of -5.
    m_list->setColumnWidth(0, std::max(0, m_list->width() - 20));
}

void CSelectSchemasDlg::OnAllClicked(bool checked)
{
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        m_list->topLevelItem(i)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

void CSelectSchemasDlg::OnOk()
{
    // Clearing first keeps a second OK from adding to the names of an earlier run.
    m_unchecked.clear();
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = m_list->topLevelItem(i);
        const QString text = item->text(0);
        // Of rows A, B and C with only B unchecked, B alone gets past this test.
        if (item->checkState(0) != Qt::Unchecked || text.isEmpty() || !m_schemas.contains(text))
            continue;
        m_unchecked << text;
    }
    done(1);
}
