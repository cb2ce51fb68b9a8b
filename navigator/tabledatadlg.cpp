#include "navigator/tabledatadlg.h"

#include "controls/imagelist.h"
#include "controls/recordgridmodel.h"
#include "controls/recordlistctrl.h"
#include "controls/rowstore.h"
#include "dbaccess/schema/objectkinds.h"
#include "navigator/navigatorhost.h"
#include "platform/messagebox.h"
#include "platform/wintypes.h"
#include "tools/brimlet.h"

#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

bool IsDataKind(int kind)
{
    return kind == KQ_OBJ_TABLE || kind == KQ_OBJ_VIEW || kind == KQ_OBJ_VIRTUALTABLE;
}

// The wait cursor while the user-interface thread reads.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

} // namespace

CTableDataDlg::CTableDataDlg(KQNavigatorHost* host, int side, QWidget* parent)
    : QWidget(parent), m_host(host), m_side(side)
{
    setObjectName(QStringLiteral("DataPane"));
    KQImageList images(QSize(16, 16));
    VYM_LoadTabPropertiesImageList(&images);
    const auto button = [&](int id, const QString& text, int icon, const QString& tip) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::number(id));
        b->setText(text);
        if (icon < images.GetImageCount())
            b->setIcon(images.Icon(icon));
        b->setToolTip(tip);
        b->setAutoRaise(true);
        return b;
    };
    m_readTen = button(IdReadTen, QStringLiteral("+10"), 0, QStringLiteral("Read 10 Rows"));
    m_readAll = button(IdReadAll, QStringLiteral("ALL"), 1, QStringLiteral("Read all Rows"));
    m_stop = button(IdStop, QStringLiteral("Stop"), 2, QStringLiteral("Stop Reading"));
    m_refresh = button(IdRefresh, QStringLiteral("Refresh"), 3, QStringLiteral("Refresh"));
    m_status = new QLabel(this);
    m_status->setAlignment(Qt::AlignCenter);
    m_grid = new CRecordListCtrl(this);
    m_grid->SetStorageMode(1, true);
    m_grid->installEventFilter(this);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(0, 0, 0, 0);
    for (QToolButton* b : {m_readTen, m_readAll, m_stop, m_refresh})
        bar->addWidget(b);
    bar->addWidget(m_status, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addLayout(bar);
    layout->addWidget(m_grid, 1);

    connect(m_readTen, &QToolButton::clicked, this, &CTableDataDlg::OnReadTen);
    connect(m_readAll, &QToolButton::clicked, this, &CTableDataDlg::OnReadAll);
    connect(m_stop, &QToolButton::clicked, this, &CTableDataDlg::OnStop);
    connect(m_refresh, &QToolButton::clicked, this, &CTableDataDlg::OnRefresh);
    EnableButtons(false);
    m_stop->setEnabled(false);
}

CTableDataDlg::~CTableDataDlg()
{
    StopReaderThread();
}

QToolButton* CTableDataDlg::GetButton(int id) const
{
    switch (id) {
    case IdReadTen:
        return m_readTen;
    case IdReadAll:
        return m_readAll;
    case IdStop:
        return m_stop;
    case IdRefresh:
        return m_refresh;
    default:
        return nullptr;
    }
}

QString CTableDataDlg::GetStatusText() const
{
    return m_status->text();
}

int CTableDataDlg::StopReaderThread()
{
    if (m_reader.IsStarted()) {
        WaitCursor wait;
        m_reader.Stop();
        m_reader.Join();
    }
    return 1;
}

void CTableDataDlg::Discard()
{
    StopReaderThread();
    m_loader.Reset();
    m_grid->DeleteAllRows();
    m_grid->ResetItemCount();
    m_status->clear();
}

void CTableDataDlg::EnableButtons(bool enable)
{
    const bool shown = !m_shown.m_name.isEmpty() && IsDataKind(m_shown.GetKind());
    m_readTen->setEnabled(enable && shown && !m_loader.AllRowsRead());
    m_readAll->setEnabled(enable && shown &&
                          (!m_loader.AllRowsRead() || m_loader.IsVirtual()));
    m_refresh->setEnabled(enable && shown);
}

void CTableDataDlg::UpdateStatus()
{
    m_status->setText(m_loader.StatusText(m_grid->GetRowCount()));
}

void CTableDataDlg::ShowError(const QString& text)
{
    KQMessageBox(m_host ? static_cast<QObject*>(m_host->MessageOwner()) : this,
                 QStringLiteral("VYM       SQL ERROR"), text, kq::KQ_IDR_MAINFRAME, kq::MB_OK);
}

void CTableDataDlg::BuildColumns()
{
    while (m_grid->GetColumnCount() > 0)
        m_grid->DeleteColumn(0);
    if (m_shown.GetKind() == KQ_OBJ_VIRTUALTABLE) {
        for (const KQFieldInfo& c : m_loader.GetColumns())
            m_grid->InsertColumn(m_grid->GetColumnCount(), c.m_strName, Qt::AlignLeft, 80);
        return;
    }
    for (const KQTableField& f : m_shown.Fields())
        if (f.enabled)
            m_grid->InsertColumn(m_grid->GetColumnCount(), f.name, Qt::AlignLeft, 80);
}

bool CTableDataDlg::LoadRows(int count)
{
    WaitCursor wait;
    const bool first = !m_loader.IsOpen() && m_grid->GetRowCount() == 0;
    KQRowStore rows;
    QString error;
    const int ok = m_loader.Load(m_shown, count, &rows, m_grid->GetRowCount(), &error);
    if (first && m_shown.GetKind() == KQ_OBJ_VIRTUALTABLE)
        BuildColumns();
    if (!ok) {
        m_loader.Reset();
        m_grid->DeleteAllRows();
        while (m_grid->GetColumnCount() > 0)
            m_grid->DeleteColumn(0);
        m_grid->ResetItemCount();
        m_status->clear();
        ShowError(error);
        return false;
    }
    AppendRows(std::move(rows));
    return true;
}

void CTableDataDlg::AppendRows(KQRowStore&& rows)
{
    if (rows.GetRowCount() > 0)
        m_grid->GetGridModel()->appendBatch(std::move(rows));
    m_grid->ResetItemCount();
    // The status changes at most every 100 ms while a reader runs, and at its end.
    const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
    if (!m_reader.IsStarted() || now - m_lastStatusMs >= 100) {
        m_lastStatusMs = now;
        UpdateStatus();
    }
}

void CTableDataDlg::LoadFirstRows()
{
    if (m_shown.GetKind() != KQ_OBJ_VIRTUALTABLE)
        BuildColumns();
    LoadRows(19);
    EnableButtons(true);
}

void CTableDataDlg::ShowSelection()
{
    if (!m_host)
        return;
    const KQTableInfo& selection = m_host->Selection();
    if (!IsDataKind(selection.GetKind()) || !selection.m_connection) {
        Discard();
        m_shown = KQTableInfo();
        while (m_grid->GetColumnCount() > 0)
            m_grid->DeleteColumn(0);
        m_grid->setEnabled(false);
        EnableButtons(false);
        return;
    }
    m_grid->setEnabled(true);
    // The object shown with its recordset open: nothing is read again.
    if (!m_shown.Differs(selection) && (m_loader.IsOpen() || m_loader.AllRowsRead())) {
        m_host->SetStatusPaneText(m_side * 2 + 1, m_shown.m_name);
        return;
    }
    Discard();
    m_shown.CopyFrom(selection);
    LoadFirstRows();
    m_host->SetStatusPaneText(m_side * 2 + 1, m_shown.m_name);
}

void CTableDataDlg::OnReadTen()
{
    if (m_reader.IsStarted())
        return;
    m_grid->setFocus();
    EnableButtons(false);
    LoadRows(9);
    EnableButtons(true);
}

void CTableDataDlg::OnReadAll()
{
    m_grid->setFocus();
    // One reader at a time: ALL is disabled while it runs, and a second press is ignored.
    if (m_reader.IsStarted() || m_shown.m_name.isEmpty())
        return;
    if (m_loader.AllRowsRead())
        return;
    if (!m_loader.IsOpen() && m_grid->GetRowCount() == 0)
        BuildColumns();
    EnableButtons(false);
    m_stop->setEnabled(true);
    QPointer<CTableDataDlg> self(this);
    m_reader.Start(
        &m_loader, &m_shown, m_grid->GetRowCount(),
        [self](KQRowStore&& batch) {
            auto* rows = new KQRowStore(std::move(batch));
            if (!QMetaObject::invokeMethod(
                    self.data(),
                    [self, rows] {
                        std::unique_ptr<KQRowStore> owned(rows);
                        if (!self)
                            return;
                        self->AppendRows(std::move(*owned));
                        self->m_reader.BatchTaken();
                    },
                    Qt::QueuedConnection))
                delete rows;
        },
        [self](bool ok, const QString& error) {
            QMetaObject::invokeMethod(
                self.data(), [self, ok, error] { if (self) self->ReaderEnded(ok, error); },
                Qt::QueuedConnection);
        });
}

void CTableDataDlg::ReaderEnded(bool ok, const QString& error)
{
    // Batches queued before the end have been appended (queued calls run in order).
    m_reader.Join();
    m_stop->setEnabled(false);
    UpdateStatus();
    EnableButtons(true);
    if (!ok)
        ShowError(error);
    emit readerFinished();
}

void CTableDataDlg::OnStop()
{
    m_grid->setFocus();
    if (m_reader.IsStarted())
        m_reader.Stop();
    else
        m_loader.Stop();
}

void CTableDataDlg::OnRefresh()
{
    if (m_shown.m_name.isEmpty())
        return;
    m_grid->setFocus();
    Discard();
    LoadFirstRows();
}

void CTableDataDlg::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        ShowSelection();
}

void CTableDataDlg::hideEvent(QHideEvent* event)
{
    // Spontaneous hides (the window minimised) keep the rows.
    if (!event->spontaneous()) {
        Discard();
        m_shown = KQTableInfo();
        EnableButtons(false);
    }
    QWidget::hideEvent(event);
}

bool CTableDataDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_grid && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
        OnStop(); // and passed on
    return QWidget::eventFilter(watched, event);
}
