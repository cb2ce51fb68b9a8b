/*
 * Puts the shared data source list in a modal window and adds a Close button to the list's own
 * button row; the list does the work on the sources, and Close just ends the dialog.
 */
#include "tools/ui/datasourcemanagerdlg.h"

#include "tools/ui/datasourcelistwidget.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

CDataSourceManagerDlg::CDataSourceManagerDlg(QWidget* parent) : QDialog(parent)
{
    setModal(true);
    setWindowTitle(QStringLiteral("ODBC Data Source Administrator"));
    m_sources = new KQDataSourceListWidget(this);
    m_close = new QPushButton(QStringLiteral("Close"), this);
    m_close->setObjectName(QStringLiteral("close"));
    m_close->setAutoDefault(false);
    // Added behind the row's stretch, so Close stands apart at the right.
    m_sources->ButtonRow()->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_sources, 1);
    resize(580, 400);
    connect(m_close, &QPushButton::clicked, this, &QDialog::accept);
}

CDataSourceManagerDlg::~CDataSourceManagerDlg() = default;
