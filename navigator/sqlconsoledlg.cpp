/*
 * Runs the editor's SQL text on a worker thread and shows its rows, status and questions in the
 * pane. OnExecSql creates the run, gives it callbacks that queue their work to the GUI thread, and
 * starts the thread. Each run ends in RunFinished, reached either by the thread's queued last call
 * or directly from StopRun, which stops and waits. m_run names the run in progress, and comparing
 * against it sorts out calls that arrive late. Hiding the pane, losing the connection and
 * destroying the pane all go through StopRun.
 */
#include "navigator/sqlconsoledlg.h"

#include "controls/listwidths.h"
#include "controls/recordgridmodel.h"
#include "controls/recordlistctrl.h"
#include "controls/rowstore.h"
#include "controls/sqleditctrl.h"
#include "core/appcontext.h"
#include "core/options/comparisonoptions.h"
#include "core/settings/settings.h"
#include "dbaccess/connection.h"
#include "dbaccess/connectionusers.h"
#include "dbaccess/rows/recordset.h"
#include "dbaccess/schema/objectkinds.h"
#include "navigator/data/consolerun.h"
#include "navigator/navigatorhost.h"
#include "platform/messagebox.h"
#include "platform/wintypes.h"
#include "tools/brimlet.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kLampMs = 350;
constexpr int kLampSize = 6;
constexpr int kEditorPercent = 60;

// The lamps: dark and lit, drawn once.
const QPixmap& LampPixmap(bool lit)
{
    // Made on the first call and not at program start, because a QPixmap needs the application
    // object to exist.
    static const QPixmap pictures[2] = {
        [] {
            QPixmap p(kLampSize, kLampSize);
            p.fill(QColor(64, 64, 64));
            QPainter painter(&p);
            painter.setPen(QColor(32, 32, 32));
            // drawRect covers one pixel more than the given size, so 5 outlines pixels 0 to 5 of
            // the 6 pixel lamp.
            painter.drawRect(0, 0, kLampSize - 1, kLampSize - 1);
            return p;
        }(),
        [] {
            QPixmap p(kLampSize, kLampSize);
            p.fill(QColor(0, 224, 0));
            QPainter painter(&p);
            painter.setPen(QColor(0, 128, 0));
            painter.drawRect(0, 0, kLampSize - 1, kLampSize - 1);
            return p;
        }()};
    return pictures[lit ? 1 : 0];
}

bool IsTableOrView(int kind)
{
    return kind == KQ_OBJ_TABLE || kind == KQ_OBJ_VIEW;
}

bool ConnectionReady(const KQConnection* connection)
{
    return connection && connection->IsOpen();
}

} // namespace

CSqlConsoleDlg::CSqlConsoleDlg(KQNavigatorHost* host, int side, QWidget* parent)
    : QWidget(parent), m_host(host), m_side(side)
{
    setObjectName(QStringLiteral("SqlPane"));
    m_editor = new CSqlEditCtrl(this);
    m_editor->setObjectName(QString::number(IdEditor));
    m_editor->setToolTip(QStringLiteral("SQL Query"));

    m_stopButton = new QToolButton(this);
    m_stopButton->setObjectName(QString::number(IdStop));
    m_stopButton->setText(QStringLiteral("Stop"));
    // Without the icon the button shows its text.
    if (const QIcon* icon = VYM_LoadIcon(203))
        m_stopButton->setIcon(*icon);
    m_stopButton->setToolTip(QStringLiteral("Stop the process."));
    m_stopButton->setEnabled(false);
    m_stopButton->setFixedSize(26, 26);

    m_exec = new QPushButton(QStringLiteral("Exec SQL"), this);
    m_exec->setObjectName(QString::number(IdExecSql));
    m_exec->setToolTip(QStringLiteral("Execute SQL Query"));
    m_exec->setAutoDefault(false);
    m_exec->setDefault(false);

    m_transaction = new QCheckBox(QStringLiteral("Transaction"), this);
    m_transaction->setObjectName(QString::number(IdTransaction));
    m_transaction->setToolTip(QStringLiteral("Enable (check)/Disable (uncheck) Transaction Mode"));

    m_status = new QLabel(this);
    m_status->setObjectName(QString::number(IdStatus));
    m_status->setAlignment(Qt::AlignCenter);
    m_status->setText(QStringLiteral("0 rows affected"));
    // A long status (a stop message) must not widen the pane.
    m_status->setMinimumWidth(0);
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    m_list = new CRecordListCtrl(this);
    m_list->setObjectName(QString::number(IdResultList));
    m_list->SetStorageMode(1, true);
    m_list->setToolTip(QStringLiteral("List of Affected Rows"));
    connect(m_list->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { KQAutoSizeListColumn(m_list, column); });

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(2);
    bar->addWidget(m_stopButton);
    bar->addWidget(m_exec);
    bar->addWidget(m_transaction);
    bar->addWidget(m_status, 1);
    // The count of four is repeated in StepLamps and SetLamp and has to change in all three
    // places.
    for (int i = 0; i < 4; ++i) {
        auto* lamp = new QLabel(this);
        lamp->setObjectName(QString::number(IdFirstLamp + i));
        lamp->setFixedSize(kLampSize, kLampSize);
        lamp->setPixmap(LampPixmap(false));
        bar->addWidget(lamp);
        m_lamps[i] = lamp;
    }
    bar->addSpacing(8);

    auto* lower = new QWidget(this);
    lower->setObjectName(QStringLiteral("ResultPart"));
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 3, 0, 0);
    lowerLayout->setSpacing(3);
    lowerLayout->addLayout(bar);
    lowerLayout->addWidget(m_list, 1);

    m_splitter = new QSplitter(Qt::Vertical, this);
    m_splitter->setObjectName(QStringLiteral("Splitter"));
    m_splitter->setHandleWidth(5);
    m_splitter->setChildrenCollapsible(false);
    m_splitter->addWidget(m_editor);
    m_splitter->addWidget(lower);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 3, 3);
    layout->addWidget(m_splitter);

    m_lampTimer = new QTimer(this);
    m_lampTimer->setInterval(kLampMs);
    connect(m_lampTimer, &QTimer::timeout, this, &CSqlConsoleDlg::StepLamps);
    connect(m_exec, &QPushButton::clicked, this, &CSqlConsoleDlg::OnExecSql);
    connect(m_stopButton, &QToolButton::clicked, this, &CSqlConsoleDlg::OnStop);

    // The editor is left out on purpose of this list: Enter and the arrow keys there keep their
    // editing meaning.
    for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(m_exec),
                       static_cast<QWidget*>(m_list)})
        w->installEventFilter(this);
    UpdateTransactionBox();
    UpdateExecButton();
    // A connection that goes: the run on it is stopped and joined, and the console forgets it
    // (its text and rows stay; Exec SQL waits for a connected selection).
    KQConnectionUsers::Watch(
        this, [this](const KQConnection* c) { return m_table.m_connection == c; },
        [this](KQConnection*) { ForgetConnection(); });
}

void CSqlConsoleDlg::ForgetConnection()
{
    // The run works on this connection, so its thread must be finished before the pointer is
    // dropped.
    StopRun();
    m_table.m_connection = nullptr;
    UpdateExecButton();
}

CSqlConsoleDlg::~CSqlConsoleDlg()
{
    // The form may be going too: a run ended here tells nobody.
    blockSignals(true);
    // Also needed for the thread object itself: destroying a std::thread that is still joinable
    // terminates the program.
    StopRun();
}

QString CSqlConsoleDlg::GetSqlText() const
{
    return m_editor ? m_editor->toPlainText() : QString();
}

void CSqlConsoleDlg::SetSqlText(const QString& text)
{
    // A null string leaves the editor as it is, while an empty one clears it.
    if (m_editor && !text.isNull())
        m_editor->setPlainText(text);
}

QString CSqlConsoleDlg::GetStatusText() const
{
    return m_status->text();
}

void CSqlConsoleDlg::SetGridLines(bool on)
{
    m_list->SetGridLines(on);
}

void CSqlConsoleDlg::ApplyListLook()
{
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Grid lines follow bit 0x10 of the stored value: 0x12 turns them on, 0x02 off.
    SetGridLines(
        (KQGetSettingInt(QStringLiteral("ViewOptions"), QStringLiteral("VIEW"), 0, 0) & 0x10) != 0);
}

void CSqlConsoleDlg::UpdateTransactionBox()
{
    if (KQCurrentComparisonOptions().nTransactionMode == 1) {
        m_transaction->setEnabled(true);
    } else {
        // The mark is removed as well, so a box that is only disabled cannot look as if a
        // transaction were used.
        m_transaction->setChecked(false);
        m_transaction->setEnabled(false);
    }
}

void CSqlConsoleDlg::UpdateExecButton()
{
    // Needs no run on this side, none on the other, and an open connection. Call it whenever one
    // of the three changes.
    m_exec->setEnabled(!IsRunning() && !m_otherRunning && ConnectionReady(m_table.m_connection));
}

void CSqlConsoleDlg::SetOtherSideRunning(bool running)
{
    m_otherRunning = running;
    UpdateExecButton();
}

void CSqlConsoleDlg::ClearList()
{
    m_list->DeleteAllRows();
    // Column 0 is deleted each time because the remaining columns move down by one.
    while (m_list->GetColumnCount() > 0)
        m_list->DeleteColumn(0);
    m_list->ResetItemCount();
}

void CSqlConsoleDlg::SetColumns(const std::vector<KQFieldInfo>& columns)
{
    // Each statement with result columns replaces the list: the run ends showing the rows of
    // its last query.
    ClearList();
    for (const KQFieldInfo& c : columns) {
        // The returned position is used for the SQL type, so name and type land on the same
        // column.
        const int at = m_list->InsertColumn(m_list->GetColumnCount(), c.m_strName, Qt::AlignLeft, 80);
        m_list->GetGridModel()->SetColumnSqlType(at, c.m_nSQLType);
    }
    // The names readable while the rows come.
    KQListReadableColumnWidths(m_list);
}

void CSqlConsoleDlg::ShowSelection()
{
    if (!m_host)
        return;
    const KQTableInfo& selection = m_host->Selection();
    ApplyListLook();
    UpdateTransactionBox();
    // During a run the text, rows and object stay untouched, even if the selection has changed;
    // the next show after its end catches up.
    if (!IsRunning()) {
        // For anything but a table or view there is no default query, so the editor is left empty.
        // The selection is still taken over, and with it the connection that Exec SQL will use.
        if (!IsTableOrView(selection.GetKind())) {
            ClearList();
            m_list->setEnabled(true);
            m_editor->clear();
            if (m_table.Differs(selection))
                m_table.CopyFrom(selection);
        } else if (m_table.Differs(selection)) {
            // Only another table or view gets here. For the same one the user's text and the rows
            // of the last run are kept.
            m_completed = 0;
            m_status->setText(QStringLiteral("0 rows affected"));
            m_list->setEnabled(true);
            ClearList();
            // Must come before the query is built, which uses m_table.
            m_table.CopyFrom(selection);
            m_editor->setPlainText(KQBuildDefaultConsoleQuery(
                m_table, KQCurrentComparisonOptions().nDataAutoSort));
            m_editor->HighlightAll();
        }
    }
    UpdateExecButton();
    // A disabled button cannot take the focus.
    if (m_exec->isEnabled())
        m_exec->setFocus();
    m_host->SetStatusPaneText(m_side * 2 + 1, QStringLiteral("SQL"));
}

QString CSqlConsoleDlg::DiscardTransactionQuestion(const QString& dataSource)
{
    return QStringLiteral("The SQL console holds an open transaction on '%1': what it changed is "
                          "not committed. Closing the connection rolls it back.\r\n\r\nRoll "
                          "the transaction back and close the connection?")
        .arg(dataSource);
}

bool CSqlConsoleDlg::QueryDiscardTransaction(KQConnection* connection, QObject* owner)
{
    // True means the connection may be closed. Without an open transaction there is nothing to
    // lose and nobody is asked.
    if (!connection || !connection->IsOpen() || !connection->ConsoleTransactionOpen())
        return true;
    // MB_DEFBUTTON2 puts the default on "No", so a hasty Enter keeps the transaction.
    return KQMessageBox(owner, QStringLiteral("VYM: ATTENTION"),
                        DiscardTransactionQuestion(connection->m_dataSourceName),
                        kq::KQ_IDR_MAINFRAME,
                        kq::MB_YESNO | kq::MB_ICONQUESTION | kq::MB_DEFBUTTON2) == kq::IDYES;
}

// Also serves as a marker: RunFinished compares the status with this text to see whether the run
// reported anything.
QString CSqlConsoleDlg::RunningText()
{
    return QStringLiteral("Running ...");
}

void CSqlConsoleDlg::OnExecSql()
{
    // Checks again what UpdateExecButton checks, since eventFilter calls this without going
    // through a click.
    if (IsRunning() || m_otherRunning || !ConnectionReady(m_table.m_connection))
        return;
    // The options may have changed since the pane was shown, and the box is read a few lines
    // below.
    UpdateTransactionBox();
    m_completed = 0;
    // While the statements run the status says so; what they did replaces it.
    m_status->setText(RunningText());
    ClearList();
    const bool transaction = m_transaction->isEnabled() && m_transaction->isChecked();
    // Shared between m_run and the worker thread, so the run lives until both have let go of it.
    auto run = std::make_shared<KQConsoleRun>(m_table.m_connection, GetSqlText(), transaction);
    // The callbacks queue their work to the GUI thread, because widgets may only be touched there.
    // The pointer is tested again when the call arrives, as the pane may be gone by then.
    QPointer<CSqlConsoleDlg> self(this);
    KQConsoleRun::Sink sink;
    sink.columns = [self](const std::vector<KQFieldInfo>& columns) {
        QMetaObject::invokeMethod(
            self.data(), [self, columns] { if (self) self->SetColumns(columns); },
            Qt::QueuedConnection);
    };
    // The run stores the sink; a shared pointer captured in it would make the run own itself and
    // never be freed.
    std::weak_ptr<KQConsoleRun> weak = run;
    sink.rows = [self, weak](KQRowStore&& batch) {
        // The batch is moved into shared storage, so copying the queued lambda copies a pointer
        // and not the rows.
        auto rows = std::make_shared<KQRowStore>(std::move(batch));
        QMetaObject::invokeMethod(
            self.data(),
            [self, weak, rows] {
                if (!self)
                    return;
                self->m_list->GetGridModel()->appendBatch(std::move(*rows));
                self->m_list->ResetItemCount();
                // Reported only after the rows are in the list. If the run no longer exists,
                // nobody needs to be told.
                if (auto r = weak.lock())
                    r->BatchTaken();
            },
            Qt::QueuedConnection);
    };
    sink.status = [self](const QString& text) {
        QMetaObject::invokeMethod(
            self.data(), [self, text] { if (self) self->m_status->setText(text); },
            Qt::QueuedConnection);
    };
    // Only puts the question to the GUI thread; the reply goes back later through the run's
    // Answer.
    sink.question = [self, weak](const QString& error) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, weak, error] {
                if (auto r = weak.lock(); self && r)
                    self->AskAfterError(r, error);
            },
            Qt::QueuedConnection);
    };
    run->SetSink(std::move(sink));
    // Set before the thread starts, so that StopRun and RunFinished can recognise the run from its
    // first moment.
    m_run = run;
    m_exec->setEnabled(false);
    m_stopButton->setEnabled(true);
    // From -1 the first timer step lights lamp 0.
    m_lampIndex = -1;
    m_lampTimer->start();
    emit runStarted(m_side);
    // The thread keeps its own reference to the run. Its last act is to queue RunFinished, which
    // then joins it on the GUI thread.
    m_thread = std::thread([self, run] {
        run->Run();
        QMetaObject::invokeMethod(
            self.data(), [self, run] { if (self) self->RunFinished(run); },
            Qt::QueuedConnection);
    });
}

void CSqlConsoleDlg::AskAfterError(const std::shared_ptr<KQConsoleRun>& run, const QString& error)
{
    // A question that a stop has answered already shows nothing.
    if (run != m_run || run->StopRequested())
        return;
    // The whole text is marked while the question is open. "Yes" removes the mark, "No" leaves it,
    // so the next key typed replaces the text.
    m_editor->selectAll();
    const int answer = KQMessageBox(m_host ? static_cast<QObject*>(m_host->MessageOwner()) : this,
                                    QStringLiteral("VYM       SQL ERROR"),
                                    error + QStringLiteral("\r\n Continue?"), kq::KQ_IDR_MAINFRAME,
                                    kq::MB_YESNO);
    if (answer == kq::IDYES) {
        QTextCursor cursor = m_editor->textCursor();
        cursor.clearSelection();
        m_editor->setTextCursor(cursor);
    }
    // The message box lets other events through, so the run may have ended meanwhile; the caller's
    // shared pointer keeps the object valid for this call.
    run->Answer(answer == kq::IDYES);
}

void CSqlConsoleDlg::OnStop()
{
    // Only asks the run to stop and returns at once. The pane is tidied up when the thread's
    // queued end arrives.
    if (m_run)
        m_run->Stop();
}

void CSqlConsoleDlg::StopRun()
{
    // No thread to join means that no run is in progress.
    if (!m_thread.joinable())
        return;
    // Stop has to come before the join inside RunFinished, or the GUI thread would wait for the
    // statements to run to their end.
    if (m_run)
        m_run->Stop();
    RunFinished(m_run);
}

void CSqlConsoleDlg::RunFinished(const std::shared_ptr<KQConsoleRun>& run)
{
    // A run reaped already (StopRun) leaves its queued end behind.
    if (!run || run != m_run)
        return;
    // On the normal path the thread has already queued its last call, so the wait is short; coming
    // from StopRun it lasts until the run has reacted to the stop.
    if (m_thread.joinable())
        m_thread.join();
    m_completed = run->GetCompleted();
    // StopRun passes m_run itself by reference, so run may be empty from here on. Anything needed
    // from it must be read before this line.
    m_run.reset();
    // A run that ran no statement (blanks and comments only) did nothing.
    if (m_status->text() == RunningText())
        m_status->setText(QStringLiteral("0 rows affected"));
    m_lampTimer->stop();
    SetLamp(-1);
    m_stopButton->setEnabled(false);
    // Every column as wide as its name and the values it shows, the pane's room shared out.
    if (m_list->GetColumnCount() > 0)
        KQListReadableColumnWidths(m_list);
    UpdateExecButton();
    // Sent last, when the buttons, lamps and m_run already show the finished state to whoever
    // listens.
    emit runEnded(m_side);
}

void CSqlConsoleDlg::StepLamps()
{
    if (KQAppClosing() || !IsRunning())
        return;
    // Goes round 0, 1, 2, 3 and back to 0.
    SetLamp((m_lampIndex + 1) % 4);
}

void CSqlConsoleDlg::SetLamp(int index)
{
    // Any index outside 0 to 3 becomes -1, which matches no lamp and leaves all of them dark.
    m_lampIndex = index >= 0 && index < 4 ? index : -1;
    for (int i = 0; i < 4; ++i)
        m_lamps[i]->setPixmap(LampPixmap(i == m_lampIndex));
}

void CSqlConsoleDlg::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        ShowSelection();
}

void CSqlConsoleDlg::hideEvent(QHideEvent* event)
{
    // Leaving the pane ends its run, and the call returns only after the thread has finished. A
    // spontaneous hide, such as minimising the window, lets it continue.
    if (!event->spontaneous())
        StopRun();
    QWidget::hideEvent(event);
}

void CSqlConsoleDlg::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The first layout gives the editor 60 % of the height; the user's split is kept after.
    if (!m_splitPlaced && m_splitter->height() > 0) {
        const int h = m_splitter->height();
        // Whole hundreds only, because the division comes first: a height of 450 gives 4 * 60 + 1
        // = 241 for the editor and 450 - 241 - 5 = 204 for the lower part.
        const int top = h / 100 * kEditorPercent + 1;
        m_splitter->setSizes({top, std::max(0, h - top - m_splitter->handleWidth())});
        // From now on resizing leaves the sizes to the splitter.
        m_splitPlaced = true;
    }
}

bool CSqlConsoleDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (watched == this && enter) {
        // Enter on the pane itself only moves to the button and is passed on; a second Enter then
        // runs the query.
        m_exec->setFocus();
    } else if (watched == m_exec && enter) {
        // The button is neither default nor auto-default, so it would not react to Enter by
        // itself.
        OnExecSql();
        return true;
    } else if (watched == m_list && key->key() == Qt::Key_Up &&
               m_list->currentIndex().row() <= 0) {
        // Row -1, a list without a current row, counts as the top too, so Up also leads out of an
        // empty list.
        m_exec->setFocus();
        return true;
    } else if (watched == m_exec && key->key() == Qt::Key_Up) {
        // Up and Down on the button lead to the editor above and the list below. The keys are
        // consumed, so they do not also move the focus in Qt's own way.
        m_editor->setFocus();
        return true;
    } else if (watched == m_exec && key->key() == Qt::Key_Down) {
        m_list->setFocus();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
