/*
 * Builds a dialog that lists the tables and views of a data source with check marks and keeps them
 * as named custom schemas. The first show fills the toolbars, menus and combo boxes from the
 * settings. Changing a box first goes through AskToSave, which works on m_currentName,
 * m_currentPath and m_modified while they still describe the old choice. StartLoad opens the
 * connection and starts a worker thread, whose reports pass through the sink as queued calls to
 * the user-interface thread. The last report runs OnLoadEnded, which joins the thread before it
 * frees the job and the sink and enables the controls. The connection outlives a load and is
 * closed when the data source changes or the dialog goes.
 */
#include "navigator/customschemawizarddlg.h"
#include "navigator/customschemawizardparts.h"

#include "compare/jobs/listrows.h"
#include "controls/imagelist.h"
#include "controls/kqmenu.h"
#include "controls/recordlistctrl.h"
#include "controls/toolbarex.h"
#include "core/appcontext.h"
#include "core/documents/customschema.h"
#include "core/documents/workspace.h"
#include "core/settings/idbfile.h"
#include "core/settings/settings.h"
#include "core/settings/settingsstore.h"
#include "dbaccess/connection.h"
#include "dbaccess/texthelpers.h"
#include "navigator/data/customschemaload.h"
#include "navigator/data/customschemarules.h"
#include "navigator/navigatorinternal.h"
#include "navigator/renametabledlg.h"
#include "platform/desktopservices.h"
#include "platform/messagebox.h"
#include "platform/registry.h"
#include "platform/wintypes.h"
#include "tools/brimlet.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <mutex>
#include <numeric>

using namespace kqcustomschema;

namespace kqcustomschema {

const QString kCaption = QStringLiteral("Custom Schema Wizard");
constexpr unsigned kIcon = 128;
// Appended to a data source name to form the settings section that maps schema names to file
// paths: Sales keeps its entries under Sales_PersonalSchema_. DeleteSchemas also recognises such
// sections by this ending.
const QString kSchemaSection = QStringLiteral("_PersonalSchema_");
const QString kFindSection = QStringLiteral("ComparProperties");

QByteArray U8(const QString& text)
{
    return text.toUtf8();
}

int Ask(QWidget* owner, const QString& text, unsigned style)
{
    return KQMessageBox(owner, kCaption, text, kIcon, style);
}

// One lamp of the running light.
QPixmap LampPicture()
{
    QPixmap picture(8, 12);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(0, 90, 0));
    painter.setBrush(QColor(40, 200, 60));
    // The half-pixel offset puts the one-pixel outline on pixel centres: from 0.5 the frame
    // reaches 7.5 by 11.5, which just fits the 8 by 12 picture.
    painter.drawRoundedRect(QRectF(0.5, 0.5, 7, 11), 2, 2);
    return picture;
}

// Inserts the text where a sorted list (ignoring case) keeps it; answers its index.
int AddSorted(QComboBox* box, const QString& text)
{
    int at = 0;
    // Going on while the entry is less or equal puts a text after its equals: B added to a, C
    // lands at index 1. Duplicates are not refused here, so callers check first. They also block
    // the box's signals, because an insertion can move the current index.
    while (at < box->count() && box->itemText(at).compare(text, Qt::CaseInsensitive) <= 0)
        ++at;
    box->insertItem(at, text);
    return at;
}

} // namespace kqcustomschema

// The worker's reports, brought to the wizard on the user-interface thread.
class CCustomSchemaWizardDlg::Sink : public KQCustomSchemaLoadSink
{
public:
    // The dialog is borrowed, not owned. It owns the sink in turn and does not go before the
    // worker has ended.
    explicit Sink(CCustomSchemaWizardDlg* dialog) : m_dialog(dialog) {}

    void CounterReset() override
    {
        // m_completed and the widgets are touched only inside these queued calls, so they need no
        // lock.
        Post([](CCustomSchemaWizardDlg* d) {
            d->m_completed = 0;
            d->m_counter->setText(KQCustomSchemaCounterText(0, 3, &d->m_completed));
        });
    }
    void ControlsEnabled(bool on) override
    {
        Post([on](CCustomSchemaWizardDlg* d) { d->SetWorkingControls(on); });
    }
    void Animate(bool on) override
    {
        Post([on](CCustomSchemaWizardDlg* d) {
            if (on)
                d->StartLight();
            else
                d->StopLight();
        });
    }
    void Status(const QString& text) override
    {
        Post([text](CCustomSchemaWizardDlg* d) { d->m_status->setText(text); });
    }
    void NamesRead(int n) override
    {
        Post([n](CCustomSchemaWizardDlg* d) {
            d->m_counter->setText(KQCustomSchemaCounterText(n, 1, &d->m_completed));
        });
    }
    // Batches that follow one another with no other report between them go over in one
    // hand-over, so a user-interface thread that lags behind the worker is woken once for them,
    // not once per batch; each batch is still appended as it came.
    void Rows(std::vector<KQObjectNameRow>&& batch, int lastNumber) override
    {
        // Set only when this call opens a new hand-over, and that alone queues a wake-up. If
        // batches A, B and C arrive before the user-interface thread gets to them, A queues one
        // call, and B and C join its vector.
        std::shared_ptr<RowBatches> wake;
        {
            const std::lock_guard<std::mutex> lock(m_handOver->mutex);
            if (!m_handOver->open) {
                m_handOver->open = std::make_shared<RowBatches>();
                wake = m_handOver->open;
            }
            m_handOver->open->push_back({std::move(batch), lastNumber});
        }
        if (!wake)
            return;
        CCustomSchemaWizardDlg* dialog = m_dialog;
        // The call holds the hand-over through its own shared pointers, so the mutex and the
        // batches stay valid even after OnLoadEnded has freed the sink.
        QMetaObject::invokeMethod(
            dialog,
            [dialog, handOver = m_handOver, wake] {
                RowBatches batches;
                {
                    const std::lock_guard<std::mutex> lock(handOver->mutex);
                    // The batches are swapped out under the lock and appended after it is
                    // released, so the worker can hand over more rows while the list grows.
                    batches.swap(*wake);
                    // The hand-over is closed only if it is still the open one. Another report may
                    // have closed it and a later batch opened a new one, which has its own wake-up
                    // and must stay open.
                    if (handOver->open == wake)
                        handOver->open.reset();
                }
                if (dialog->m_closing)
                    return;
                for (RowBatch& rows : batches)
                    AppendBatch(dialog, &rows);
            },
            Qt::QueuedConnection);
    }
    void Marks(std::vector<int>&& rows) override
    {
        // Post copies its function object, so the row numbers sit behind a shared pointer and the
        // vector itself is not copied. The queue keeps the order of the reports, so rows sent
        // earlier are in the list before their marks arrive.
        auto marks = std::make_shared<std::vector<int>>(std::move(rows));
        Post([marks](CCustomSchemaWizardDlg* d) {
            d->m_list->GetListModel()->SetChecks(*marks, 1);
        });
    }
    void FileMissing(const QString& path) override
    {
        // The call is queued, so the worker goes on without waiting for the user to close the
        // message.
        Post([path](CCustomSchemaWizardDlg* d) {
            Ask(d, QStringLiteral("The Custom Schema File %1 is not found.").arg(path),
                kq::MB_OK);
        });
    }
    void FileUnreadable(const QString& path, const QString& why) override
    {
        Post([path, why](CCustomSchemaWizardDlg* d) {
            // Save compares its path with this one and then asks for a file name, so the
            // unreadable file is not overwritten without a question.
            d->m_unreadablePath = path;
            Ask(d,
                QStringLiteral("The Custom Schema File %1 cannot be read: %2.\r\nIt is kept as it "
                               "is: saving this Custom Schema asks where to write it.")
                    .arg(path, why),
                kq::MB_OK);
        });
    }
    void Emptied() override
    {
        // Rows reported earlier are appended before this runs and so are removed. Rows reported
        // later belong to a new hand-over and survive.
        Post([](CCustomSchemaWizardDlg* d) { d->m_list->DeleteAllItems(); });
    }
    void LoadEnded() override
    {
        // Set directly on the worker's thread, not through Post: once the dialog is closing,
        // posted calls do nothing, and WaitForWorker would wait forever for a flag set there.
        m_dialog->m_workerDone = true;
        Post([](CCustomSchemaWizardDlg* d) { d->OnLoadEnded(); });
    }

private:
    struct RowBatch
    {
        std::vector<KQObjectNameRow> rows;
        int lastNumber = 0;
    };
    using RowBatches = std::vector<RowBatch>;
    // Shared with the hand-overs on their way, which may outlive the sink.
    struct HandOver
    {
        std::mutex mutex;
        std::shared_ptr<RowBatches> open; // the batches of the hand-over not yet taken
    };

    static void AppendBatch(CCustomSchemaWizardDlg* d, RowBatch* batch)
    {
        // The cells are moved out of the batch, so its rows are spent afterwards.
        std::vector<KQItemListModel::Row> items;
        items.reserve(batch->rows.size());
        for (KQObjectNameRow& row : batch->rows)
            items.push_back({std::move(row.cells), static_cast<KQRowMark>(row.itemData), -1,
                             row.checked ? 1 : 0});
        d->m_list->GetListModel()->AppendRows(std::move(items));
        // The counter as per-row reports would leave it after the batch's last row.
        d->m_completed += static_cast<int>(batch->rows.size()) - 1;
        d->m_counter->setText(KQCustomSchemaCounterText(batch->lastNumber, 2, &d->m_completed));
    }

    // Any other report closes the open hand-over: later batches go after it.
    template <class F> void Post(F f)
    {
        {
            // Without this reset, a batch sent after a status text could join an earlier hand-over
            // and reach the list before that text is shown.
            const std::lock_guard<std::mutex> lock(m_handOver->mutex);
            m_handOver->open.reset();
        }
        CCustomSchemaWizardDlg* dialog = m_dialog;
        QMetaObject::invokeMethod(
            dialog,
            [dialog, f] {
                // The flag is tested when the call runs, not when it is queued, because the dialog
                // may begin to close in between.
                if (!dialog->m_closing)
                    f(dialog);
            },
            Qt::QueuedConnection);
    }

    CCustomSchemaWizardDlg* m_dialog;
    std::shared_ptr<HandOver> m_handOver = std::make_shared<HandOver>();
};

CCustomSchemaWizardDlg::CCustomSchemaWizardDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    // Only creates and lays out the widgets. The toolbars stay empty and the boxes unfilled until
    // Prepare, since the data source name and the workspace are assigned after construction.
    setObjectName(QStringLiteral("customSchemaWizard"));
    setWindowTitle(kCaption);
    resize(640, 480);

    m_listTools = new CToolBarEx(QStringLiteral("List Tools"), this);
    m_schemaActions = new CToolBarEx(QStringLiteral("Schema Actions"), this);

    auto* group = new QGroupBox(this);
    m_dataSources = new QComboBox(group);
    m_dataSources->setObjectName(QStringLiteral("dataSources"));
    m_dataSources->setToolTip(QStringLiteral("Connections List"));
    m_schemas = new QComboBox(group);
    m_schemas->setObjectName(QStringLiteral("customSchemas"));
    m_schemas->setToolTip(QStringLiteral("Custom Schemas List"));
    auto* lists = new QGridLayout(group);
    lists->addWidget(new QLabel(QStringLiteral("Data Sources"), group), 0, 0);
    lists->addWidget(new QLabel(QStringLiteral("Custom Schemas"), group), 0, 1);
    lists->addWidget(m_dataSources, 1, 0);
    lists->addWidget(m_schemas, 1, 1);
    lists->setColumnStretch(0, 1);
    lists->setColumnStretch(1, 1);

    m_list = new CRecordListCtrl(this);
    m_list->setObjectName(QStringLiteral("objects"));
    m_list->SetCheckBoxes(true);
    m_list->SetGridLines(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    QPalette palette = m_list->palette();
    // The list takes the button colour as its background, so it blends with the dialog.
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    m_list->setPalette(palette);
    m_list->InsertColumn(0, QString(), Qt::AlignHCenter, 22);
    m_list->InsertColumn(1, QStringLiteral("Table/View Name"), Qt::AlignLeft, 180);
    m_list->InsertColumn(2, QStringLiteral("Type"), Qt::AlignHCenter, 180);
    m_list->InsertColumn(3, QStringLiteral("DB Schema Name"), Qt::AlignLeft, 180);
    // The check box column keeps its 22 pixels while the three text columns share the remaining
    // width.
    m_list->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    for (int column = 1; column <= 3; ++column)
        m_list->horizontalHeader()->setSectionResizeMode(column, QHeaderView::Stretch);
    m_list->SetColumnWidth(0, 22);
    connect(m_list, &QAbstractItemView::clicked, this, &CCustomSchemaWizardDlg::OnListClicked);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_status->setMinimumWidth(0);
    // With an ignored width hint a long status text cannot widen the dialog. Save shortens its
    // message to the width the label actually has.
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_counter = new QLabel(this);
    m_counter->setObjectName(QStringLiteral("counter"));
    m_counter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Room for seven digits and the words is reserved up front, so the lamps beside the counter do
    // not shift as the number grows.
    m_counter->setMinimumWidth(
        m_counter->fontMetrics().horizontalAdvance(QStringLiteral("0000000  is completed for schema")) +
        4);
    auto* lightRow = new QHBoxLayout;
    lightRow->setSpacing(2);
    const QPixmap lamp = LampPicture();
    for (std::size_t i = 0; i < m_lights.size(); ++i) {
        m_lights[i] = new QLabel(this);
        m_lights[i]->setPixmap(lamp);
        m_lights[i]->setFixedSize(lamp.size());
        // Hidden lamps keep their place.
        QSizePolicy policy = m_lights[i]->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        m_lights[i]->setSizePolicy(policy);
        m_lights[i]->hide();
        lightRow->addWidget(m_lights[i]);
    }
    m_lightTimer = new QTimer(this);
    // One frame lasts 130 ms, so ten frames take 1.3 seconds.
    m_lightTimer->setInterval(130);
    connect(m_lightTimer, &QTimer::timeout, this, &CCustomSchemaWizardDlg::AdvanceLight);

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("ok"));
    m_ok->setToolTip(QStringLiteral("Save & Exit"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    m_cancel->setToolTip(QStringLiteral("Cancel & Exit"));
    // Without auto-default, Cancel does not take over the Enter key from OK when it gets the
    // focus.
    m_cancel->setAutoDefault(false);
    connect(m_ok, &QPushButton::clicked, this, &CCustomSchemaWizardDlg::accept);
    // QDialog sends Escape and the window's close button to reject as well, so during a load they
    // stop the worker instead of closing the wizard.
    connect(m_cancel, &QPushButton::clicked, this, &CCustomSchemaWizardDlg::reject);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_status, 1);
    bottom->addLayout(lightRow);
    bottom->addWidget(m_counter);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(4);
    layout->addWidget(m_listTools);
    layout->addWidget(m_schemaActions);
    layout->addWidget(group);
    layout->addWidget(m_list, 1);
    layout->addLayout(bottom);
    layout->addLayout(buttons);
}

CCustomSchemaWizardDlg::~CCustomSchemaWizardDlg()
{
    // After a normal load OnLoadEnded has already joined the thread and this block is skipped. A
    // std::thread destroyed while still joinable would end the program.
    if (m_thread.joinable()) {
        // The program closes during a load: the worker is told to stop and reports nothing
        // more; its questions (if any) are still answered while the wizard waits for its end.
        m_closing = true;
        m_job->closing = true;
        m_job->stop.request();
        WaitForWorker();
    }
    StopLight();
    // The connection goes last, because the job holds a plain pointer to it and the worker may use
    // it until its thread has ended.
    CloseConnection();
}

void CCustomSchemaWizardDlg::WaitForWorker()
{
    // Events are processed while waiting, because a worker that needs an answer from this thread
    // would otherwise never finish. Each turn handles events for at most about 20 ms before the
    // flag is looked at again.
    while (!m_workerDone.load())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The flag is set inside the worker's last report, so the thread may still be returning from
    // it. The join must come before the job and the sink are freed, since the thread uses both
    // through plain pointers.
    if (m_thread.joinable())
        m_thread.join();
    m_job.reset();
    m_sink.reset();
}

void CCustomSchemaWizardDlg::showEvent(QShowEvent* event)
{
    // Runs before the base class handles the event, so the dialog appears with its lists filled.
    // Later shows find m_prepared set and change nothing.
    Prepare();
    QDialog::showEvent(event);
}

void CCustomSchemaWizardDlg::Prepare()
{
    if (m_prepared)
        return;
    m_prepared = true;
    StopLight();
    BuildToolBars();
    BuildMenus();

    QStringList names;
    // Without a workspace the data sources known to the system are offered instead of the
    // workspace's connections.
    if (m_workspace)
        m_workspace->GetConnectionNames(&names);
    else
        KQListDataSourceNames(&names);
    // Blocked until the method ends, so filling and selecting cannot start the change handlers.
    // These are connected below, once the first selection stands.
    const QSignalBlocker block(m_dataSources);
    m_dataSources->clear();
    // The duplicate test is case sensitive while the sorting is not: a second Sales is dropped,
    // but Sales and SALES both stay, next to each other.
    for (const QString& name : names)
        if (m_dataSources->findText(name, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0)
            AddSorted(m_dataSources, name);
    const int found =
        m_dataSources->findText(m_dataSourceName, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    // The data source asked for is selected if it is listed, otherwise the first one, or -1 for an
    // empty box.
    m_dataSources->setCurrentIndex(found >= 0 ? found : (m_dataSources->count() > 0 ? 0 : -1));
    m_shownDataSource = m_dataSources->currentText();
    // The member follows the box, as the name passed in may not be in the list. FillSchemaList
    // reads it next to find the settings section.
    m_dataSourceName = m_shownDataSource;
    FillSchemaList();
    connect(m_dataSources, &QComboBox::currentIndexChanged, this,
            &CCustomSchemaWizardDlg::OnDataSourceChanged);
    connect(m_schemas, &QComboBox::currentIndexChanged, this,
            &CCustomSchemaWizardDlg::OnSchemaChanged);
    UpdateSchemaButtons();
}

void CCustomSchemaWizardDlg::BuildToolBars()
{
    struct Button
    {
        int id;
        const char* text;
        const char* tip;
        bool checkable;
    };
    // Zero ids are separators; each button or separator takes the next picture of its list.
    const Button listTools[] = {{KQ_CSW_CHECK_ALL, "Check / Uncheck All", "Check / Uncheck All", true},
                                {0, "", "", false},
                                {KQ_CSW_NEXT_CHECKED, "Next Checked Item", "Next Checked Item", false},
                                {KQ_CSW_PREVIOUS_CHECKED, "Previous Checked Item",
                                 "Previous Checked Item", false},
                                {0, "", "", false},
                                {KQ_CSW_FIND, "Find at the List", "Find at the List", false},
                                {KQ_CSW_FIND_BOX, "", "", false}};
    // A place in this array is also a picture number, separators included: Create New takes
    // picture 0, Edit 2, Delete 4 and Save 6. Inserting or removing an entry shifts the pictures
    // of those after it.
    const Button schemaActions[] = {
        {KQ_CSW_CREATE_NEW, "Create New", "Create New Custom Schema", false},
        {0, "", "", false},
        {KQ_CSW_EDIT, "Edit Schema", "Edit Custom Schema", false},
        {0, "", "", false},
        {KQ_CSW_DELETE, "Delete Schema", "Delete Custom Schema", false},
        {0, "", "", false},
        {KQ_CSW_SAVE, "Save Schema", "Save Custom Schema", false}};

    auto build = [this](CToolBarEx* bar, const Button* buttons, int count,
                        int (*load)(KQImageList*, int), Qt::ToolButtonStyle style) {
        // One list for each button state, in the order normal, active and disabled. The loader
        // gets the same index as its second argument.
        KQImageList states[3] = {KQImageList(QSize(24, 24)), KQImageList(QSize(24, 24)),
                                 KQImageList(QSize(24, 24))};
        for (int s = 0; s < 3; ++s)
            load(&states[s], s);
        bar->setIconSize(QSize(24, 24));
        bar->setToolButtonStyle(style);
        for (int place = 0; place < count; ++place) {
            const Button& b = buttons[place];
            if (b.id == 0) {
                bar->addSeparator();
                continue;
            }
            QAction* action = bar->addAction(QString::fromUtf8(b.text));
            action->setData(b.id);
            action->setToolTip(QString::fromUtf8(b.tip));
            action->setCheckable(b.checkable);
            // A place beyond the loaded pictures gets a button without an icon.
            if (place < states[0].GetImageCount()) {
                QIcon icon;
                icon.addPixmap(states[0].Icon(place).pixmap(24, 24), QIcon::Normal);
                icon.addPixmap(states[1].Icon(place).pixmap(24, 24), QIcon::Active);
                icon.addPixmap(states[2].Icon(place).pixmap(24, 24), QIcon::Disabled);
                action->setIcon(icon);
            }
            // The id is copied for the connection, since the button arrays are gone once this
            // method returns.
            const int id = b.id;
            connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
            // Other methods find an action by its id in this map, to enable it, to read its check
            // state or to place a menu under it.
            m_actions.insert(id, action);
        }
    };
    build(m_listTools, listTools, static_cast<int>(std::size(listTools)),
          VYM_LoadToolBarImageListPersonalSchemaDlg, Qt::ToolButtonIconOnly);
    build(m_schemaActions, schemaActions, static_cast<int>(std::size(schemaActions)),
          VYM_LoadToolBarImageListPersonalSchemaActDlg, Qt::ToolButtonTextBesideIcon);

    // The find box over its button, with the find history of the differences dialogs.
    m_findBox = m_listTools->InsertControl<QComboBox>(QString(), QRect(0, 0, 250, 180),
                                                      KQ_CSW_FIND_BOX);
    m_findBox->setObjectName(QStringLiteral("findBox"));
    m_findBox->setEditable(true);
    // The box adds nothing on its own; Find maintains the history.
    m_findBox->setInsertPolicy(QComboBox::NoInsert);
    m_findBox->setMaxVisibleItems(10);
    // Up to six earlier texts are read, numbered 0 to 5. Empty ones are skipped, so the entries in
    // the box close up.
    for (int i = 0; i <= 5; ++i) {
        const QString text =
            KQGetRegString(kFindSection, QStringLiteral("LAST_FINDSTRING%1").arg(i), QString(), 0);
        if (!text.isEmpty())
            m_findBox->addItem(text);
    }
    m_findBox->setCurrentIndex(m_findBox->count() > 0 ? 0 : -1);
    // In an editable box the typing goes to the line edit, so the filter is needed there as well
    // as on the box itself.
    m_findBox->installEventFilter(this);
    if (m_findBox->lineEdit())
        m_findBox->lineEdit()->installEventFilter(this);
}

void CCustomSchemaWizardDlg::BuildMenus()
{
    m_scopeMenu = new CKQMenu(this);
    m_scopeMenu->setObjectName(QStringLiteral("scopeMenu"));
    // One item object is reused: each AppendItem is preceded by a new id and text.
    CKQMenuItem item;
    item.commandId = KQ_CSW_CURRENT_SCHEMA;
    item.text = QStringLiteral("Current DB Schema");
    m_scopeMenu->AppendItem(kq::MF_CHECKED, item);
    item.commandId = KQ_CSW_ALL_SCHEMAS;
    item.text = QStringLiteral("All DB Schemas");
    m_scopeMenu->AppendItem(0, item);
    for (int id : {KQ_CSW_CURRENT_SCHEMA, KQ_CSW_ALL_SCHEMAS})
        if (QAction* a = m_scopeMenu->FindAction(id))
            a->setCheckable(true);
    // The current schema is the starting scope, and it holds until the user picks the other item.
    m_scopeMenu->CheckItem(KQ_CSW_CURRENT_SCHEMA, true);
    m_scopeMenu->CheckItem(KQ_CSW_ALL_SCHEMAS, false);
    connect(m_scopeMenu, &CKQMenu::commandIssued, this, [this](int id) { OnCommand(id); });
    // The scope menu hangs on the Create New button, but StartLoad applies its choice to an edit
    // load too.
    m_schemaActions->SetDropDownMenu(KQ_CSW_CREATE_NEW, m_scopeMenu);

    m_deleteMenu = new CKQMenu(this);
    m_deleteMenu->setObjectName(QStringLiteral("deleteMenu"));
    item.commandId = KQ_CSW_DELETE_ALL;
    item.text = QStringLiteral("Delete All Schema");
    m_deleteMenu->AppendItem(0, item);
    item.commandId = KQ_CSW_DELETE_CURRENT;
    item.text = QStringLiteral("Delete Current Schema");
    m_deleteMenu->AppendItem(0, item);
}

// ------------------------------------------------------------------------------------- lists

QString CCustomSchemaWizardDlg::Section() const
{
    return m_dataSourceName + kSchemaSection;
}

QString CCustomSchemaWizardDlg::StoredPath(const QString& name) const
{
    // An empty answer means the name is not registered. Save and IsModified use that to recognise
    // a new schema.
    if (m_dataSourceName.isEmpty() || name.isEmpty())
        return QString();
    return KQGetConSettingString(Section(), name, QString(), 0);
}

void CCustomSchemaWizardDlg::SelectText(QComboBox* box, const QString& text)
{
    // The signals are blocked because the change handlers themselves call this to put a selection
    // back, and they must not be started again by it.
    const QSignalBlocker block(box);
    const int found = box->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive);
    // A text that is not in the box falls back to the first entry, so callers that need the real
    // selection read the box afterwards.
    box->setCurrentIndex(found >= 0 ? found : (box->count() > 0 ? 0 : -1));
}

void CCustomSchemaWizardDlg::FillSchemaList()
{
    // Rebuilds the box from the settings alone, so a new name that was not saved disappears. It
    // also moves the current name and path to the first entry; a caller that wants another one
    // selects it afterwards, as Revert does.
    const QSignalBlocker block(m_schemas);
    m_schemas->clear();
    if (!m_dataSourceName.isEmpty()) {
        QStringList names;
        KQListConSettingNames(Section(), &names);
        for (const QString& name : names)
            if (!name.isEmpty() &&
                m_schemas->findText(name, Qt::MatchFixedString | Qt::MatchCaseSensitive) < 0)
                AddSorted(m_schemas, name);
    }
    m_schemas->setCurrentIndex(m_schemas->count() > 0 ? 0 : -1);
    m_currentName = m_schemas->currentText();
    m_currentPath = StoredPath(m_currentName);
}

// Leaves m_modified as it is, so callers that drop the rows for good reset the flag themselves.
void CCustomSchemaWizardDlg::ClearList()
{
    // The list empties at once; the rows' memory goes when this thread is next idle (during a
    // load, while the worker waits for the catalog), not before the load can start.
    auto rows = std::make_shared<std::vector<KQItemListModel::Row>>(
        m_list->GetListModel()->TakeAllItems());
    if (!rows->empty())
        QMetaObject::invokeMethod(this, [rows] { rows->clear(); }, Qt::QueuedConnection);
}

// This question can change state: for an unregistered name with an empty list it calls Revert,
// which may move m_currentName to another schema. Callers should not rely on a name read before
// it.
bool CCustomSchemaWizardDlg::IsModified()
{
    const QString registered = StoredPath(m_currentName);
    if (!m_currentName.isEmpty() && registered.isEmpty() && m_list->GetItemCount() == 0) {
        // A new custom schema with nothing loaded is dropped.
        Revert();
        return false;
    }
    return KQCustomSchemaModified(m_currentName, registered, m_modified, m_list->GetItemCount());
}

// Go means nothing is left to save, Dropped that the user gave up the changes, and Stop that the
// caller must leave everything as it is. A failed save counts as Stop.
CCustomSchemaWizardDlg::SaveAnswer CCustomSchemaWizardDlg::AskToSave()
{
    if (!IsModified())
        return SaveAnswer::Go;
    switch (Ask(this, QStringLiteral("Do you want to save the Custom Schema?"),
                kq::MB_YESNOCANCEL)) {
    case kq::IDYES:
        return Save() ? SaveAnswer::Go : SaveAnswer::Stop;
    case kq::IDNO:
        // Revert restores the names but not the flag, so callers clear m_modified themselves after
        // a Dropped.
        Revert();
        return SaveAnswer::Dropped;
    default:
        return SaveAnswer::Stop;
    }
}

// With A and B registered and an unsaved N in the box, a shown B stays selected, while a shown N
// gives way to A. The rows in the list are not touched.
void CCustomSchemaWizardDlg::Revert()
{
    const QString shown = m_currentName;
    FillSchemaList();
    SelectText(m_schemas, shown);
    m_currentName = m_schemas->currentText();
    m_currentPath = StoredPath(m_currentName);
    UpdateSchemaButtons();
}

void CCustomSchemaWizardDlg::UpdateSchemaButtons()
{
    // Edit, Delete and Save need a current name and no running load; both conditions are checked
    // together here.
    const bool named = !m_currentName.isEmpty();
    for (int id : {KQ_CSW_EDIT, KQ_CSW_DELETE, KQ_CSW_SAVE})
        if (QAction* a = m_actions.value(id))
            a->setEnabled(m_working && named);
}

void CCustomSchemaWizardDlg::SetWorkingControls(bool on)
{
    // Set first, because UpdateSchemaButtons at the end reads it. Cancel is left out of the
    // switching, since it is what stops a load.
    m_working = on;
    for (int id : {KQ_CSW_CHECK_ALL, KQ_CSW_NEXT_CHECKED, KQ_CSW_PREVIOUS_CHECKED, KQ_CSW_FIND,
                   KQ_CSW_CREATE_NEW})
        if (QAction* a = m_actions.value(id))
            a->setEnabled(on);
    if (m_findBox)
        m_findBox->setEnabled(on);
    m_ok->setEnabled(on);
    m_dataSources->setEnabled(on);
    // Another custom schema chosen mid-load would mix its rows with the running load's.
    m_schemas->setEnabled(on);
    UpdateSchemaButtons();
}

void CCustomSchemaWizardDlg::CloseConnection()
{
    // Must not be called while a worker runs, as the job points to this connection. The data
    // source box is disabled during a load, and the destructor waits for the worker first.
    if (!m_connection)
        return;
    m_connection->Close();
    m_connection.reset();
}

void CCustomSchemaWizardDlg::OnDataSourceChanged(int index)
{
    const QString chosen = m_dataSources->itemText(index);
    // m_dataSourceName still holds the old source here, so a save made from this question is
    // registered under the source the rows came from.
    const SaveAnswer answer = AskToSave();
    if (answer == SaveAnswer::Stop) {
        SelectText(m_dataSources, m_shownDataSource);
        return;
    }
    if (answer == SaveAnswer::Dropped)
        m_modified = false;
    SelectText(m_dataSources, chosen);
    if (chosen != m_shownDataSource) {
        // The next load opens a connection to the new source. The name must be changed before
        // FillSchemaList, which builds the section from it.
        CloseConnection();
        m_shownDataSource = chosen;
        m_dataSourceName = chosen;
        FillSchemaList();
        ClearList();
        m_modified = false;
    }
    UpdateSchemaButtons();
}

void CCustomSchemaWizardDlg::OnSchemaChanged(int index)
{
    // The choice is kept as text, not as an index, because AskToSave may rebuild the box. When an
    // unsaved B between A and C is dropped, C moves from index 2 to 1.
    const QString chosen = m_schemas->itemText(index);
    const QString before = m_currentName;
    const SaveAnswer answer = AskToSave();
    if (answer == SaveAnswer::Stop) {
        SelectText(m_schemas, before);
        return;
    }
    if (answer == SaveAnswer::Dropped)
        m_modified = false;
    SelectText(m_schemas, chosen);
    m_currentName = m_schemas->currentText();
    m_currentPath = StoredPath(m_currentName);
    // Choosing a schema only empties the list. Its objects are loaded when the user presses Edit.
    ClearList();
    UpdateSchemaButtons();
}

void CCustomSchemaWizardDlg::OnListClicked(const QModelIndex& index)
{
    // Only a click in the check box column toggles the row; a click elsewhere just selects it.
    if (!index.isValid() || index.column() != 0)
        return;
    m_list->SetCheck(index.row(), m_list->GetCheck(index.row()) == 0);
    m_list->viewport()->update();
    m_modified = true;
}

// --------------------------------------------------------------------------------------- load

int CCustomSchemaWizardDlg::StartLoad(int mode)
{
    // Answers 1 once the worker thread is started and 0 when it is not. The rows arrive later
    // through the sink, and the list is already empty even if the connection then fails.
    if (mode != KQ_CUSTOM_SCHEMA_NEW && mode != KQ_CUSTOM_SCHEMA_EDIT)
        return 0;
    if (IsLoading())
        return 0;
    kqnav::WaitCursor wait;
    m_mode = mode;
    ClearList();
    // A connection left from an earlier load is used again, so opening and any login are needed
    // once for each data source.
    if (!m_connection) {
        m_connection = std::make_unique<KQConnection>();
        KQTrace("Personal Schema Wizard: Connect to database by DSN -'%s'\n",
                U8(m_dataSourceName).constData());
        if (!m_connection->Open(m_dataSourceName, this)) {
            KQTrace("Personal Schema Wizard: Connection Error\n");
            m_connection.reset();
            UpdateSchemaButtons();
            KQTrace("Load Schemas\n");
            return 0;
        }
        KQTrace("Personal Schema Wizard: Connection Success\n");
    } else {
        m_dataSourceName = m_dataSources->currentText();
    }
    // The scope menu decides whether every schema is listed, whatever the stored flags say.
    const QAction* current = m_scopeMenu->FindAction(KQ_CSW_CURRENT_SCHEMA);
    if (current && current->isChecked())
        m_connection->m_usageFlags &= ~1;
    else
        m_connection->m_usageFlags |= 1;

    KQTrace("Load Schemas\n");
    m_job = std::make_unique<KQCustomSchemaLoadJob>();
    m_job->dataSourceName = m_dataSourceName;
    m_job->connection = m_connection.get();
    m_job->mode = mode;
    m_job->schemaName = m_currentName;
    // Editing takes the path from the settings. A new schema keeps the path proposed by CreateNew,
    // and its job gets no stored path.
    if (mode == KQ_CUSTOM_SCHEMA_EDIT) {
        const QString stored = StoredPath(m_currentName);
        if (m_currentPath.isEmpty() || m_currentPath != stored)
            m_currentPath = stored;
        m_job->storedPath = stored;
    }
    m_sink = std::make_unique<Sink>(this);
    // Both flags are reset before the thread starts; afterwards, this could overwrite the true
    // that a quick worker has already set.
    m_workerDone = false;
    m_working = false;
    // The thread gets plain pointers, so m_job and m_sink must stay in place until it is joined.
    KQCustomSchemaLoadJob* job = m_job.get();
    Sink* sink = m_sink.get();
    m_thread = std::thread([job, sink] { KQRunCustomSchemaLoad(job, sink); });
    return 1;
}

void CCustomSchemaWizardDlg::OnLoadEnded()
{
    // The worker sent its last report from inside the thread, so the join waits just for its
    // return. The job and the sink can be freed only after that.
    if (m_thread.joinable())
        m_thread.join();
    m_job.reset();
    m_sink.reset();
    SetWorkingControls(true);
    m_counter->setText(KQCustomSchemaCounterText(0, 3, &m_completed));
    m_counter->setText(KQCustomSchemaCounterText(0, 0, &m_completed));
    // Sent last, so a receiver finds the job gone and the controls enabled, and can start another
    // load.
    emit loadEnded();
}
