/*
 * Shows the pair list with its options, runs the checked pairs on a worker thread and repeats such
 * runs on a schedule. StartRun copies the controls into settings and pair snapshots, then starts
 * the thread; the thread's statuses come back as queued changes to the list, and its counters are
 * polled by a timer. OnRunFinished joins the thread and then closes the wizard, rearms the
 * schedule or goes idle. ApplyState derives what is enabled from two facts, whether a run is going
 * and whether the schedule is armed, so it has to follow each change of either. While a schedule
 * waits, the dialog can be hidden behind a tray icon.
 */
#include "flows/ui/syncwizarddlg.h"

#include "compare/schema/packagecompare.h"
#include "compare/comparisonstrategy.h"
#include "controls/checkgroupbox.h"
#include "controls/elidedlabel.h"
#include "controls/kqmenu.h"
#include "controls/listwidths.h"
#include "controls/recordlistctrl.h"
#include "core/appcontext.h"
#include "core/documents/startfolder.h"
#include "core/settings/settings.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "dbaccess/sessionkeeper.h"
#include "dbaccess/tree/treetableinfo.h"
#include "platform/desktopservices.h"
#include "sync/syncoptions.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTimeEdit>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QString kSection = QStringLiteral("Synchronize");
const char kTip[] = "VYM: Tidewell 4.0";
// The three arrays of actions go by one index: id i, text i and m_actions[i] belong together, and
// StartRun reads 0 as insert, 1 as modify and 2 as delete.
const int kActionIds[3] = {1406, 1407, 1408};
const char* const kActionTexts[3] = {"Inserting the missed records",
                                     "Modifying the different reports",
                                     "Deleting the superfluous records"};
// The order counts: StartRun turns index 0, 1 and 2 into errorMode 1, 2 and 3.
const int kErrorIds[3] = {1411, 1412, 1413};
const char* const kErrorTexts[3] = {"Ignore Errors", "Up to first Error ", "Up to end"};

CKQMenuItem Item(int id, const QString& text)
{
    CKQMenuItem item;
    item.commandId = id;
    item.text = text;
    return item;
}

// Gives the widget its number as object name, which is how GetControl finds it again. The widget
// comes back with its own type, so the call can wrap a new expression.
template <typename T> T* Named(T* widget, int id)
{
    widget->setObjectName(QString::number(id));
    return widget;
}

// A group kind's member kind: what a pair of the group is synchronized as.
int MemberKind(int kind)
{
    // Kinds other than these three pass through unchanged, so a KQ_OBJ_PROCEDURES group keeps its
    // kind for its pairs.
    switch (kind) {
    case KQ_OBJ_TABLES:
        return KQ_OBJ_TABLE;
    case KQ_OBJ_VIEWS:
        return KQ_OBJ_VIEW;
    case KQ_OBJ_VIRTUALTABLES:
        return KQ_OBJ_VIRTUALTABLE;
    default:
        return kind;
    }
}

} // namespace

// The run's reports, queued to the wizard's list; a list that has gone takes nothing.
class CSyncWizardDlg::QueuedSink : public KQSyncWizardSink
{
public:
    // The counters are held by plain pointer. They outlive the run's calls because the thread's
    // lambda in StartRun holds the sink and both counter objects by shared_ptr.
    QueuedSink(CRecordListCtrl* list, AtomicCompareProgress* progress,
               KQAtomicApplyProgress* applied)
        : m_list(list), m_progress(progress), m_applied(applied)
    {
    }
    void ShowRow(int row) override
    {
        // The row goes in twice: the lambda uses its copy to change the list, and Post uses the
        // other to check that the row still exists.
        Post(
            [row](CRecordListCtrl* list) {
                list->SetItemState(row, KQ_LVIS_SELECTED | KQ_LVIS_FOCUSED,
                                   KQ_LVIS_SELECTED | KQ_LVIS_FOCUSED);
                list->EnsureVisible(row, false);
            },
            row);
    }
    void SetStatus(int row, const QString& text) override
    {
        // Column 3 is the status column set up in the constructor.
        Post([row, text](CRecordListCtrl* list) { list->SetItemText(row, 3, text); }, row);
    }
    void UncheckRow(int row) override
    {
        Post([row](CRecordListCtrl* list) { list->SetCheck(row, false); }, row);
    }
    void ResetCounters() override
    {
        // These are written straight from the run thread, not posted, which their atomic types
        // allow. A range of -1 means that the total is not known yet, and ShowProgress then shows
        // no text for it.
        m_progress->leftRange = -1;
        m_progress->rightRange = -1;
        m_progress->leftDone = 0;
        m_progress->rightDone = 0;
        m_applied->executed = 0;
    }

private:
    template <typename F> void Post(F&& change, int row)
    {
        // This copy goes along with the queued change and turns null if the list is destroyed
        // before the change is run.
        QPointer<CRecordListCtrl> list = m_list;
        // The change is run by the event loop of the list's thread, so the run thread does not
        // touch the widget. Changes posted one after another are applied in that order.
        QMetaObject::invokeMethod(
            m_list.data(),
            [list, row, change = std::forward<F>(change)] {
                // The row was valid when the pairs were snapshotted, but this runs later, so it is
                // checked against the list as it is now.
                if (list && row >= 0 && row < list->GetRowCount()) {
                    change(list.data());
                    list->viewport()->update();
                }
            },
            Qt::QueuedConnection);
    }
    QPointer<CRecordListCtrl> m_list;
    AtomicCompareProgress* m_progress;
    KQAtomicApplyProgress* m_applied;
};

// Builds the controls first, since all later steps use them, then fills the pairs, sets up the
// tray menu and reads the stored options. Neither timer is started here.
CSyncWizardDlg::CSyncWizardDlg(const KQSyncWizardInput& input, QWidget* parent)
    : QDialog(parent), m_input(input)
{
    setWindowTitle(QStringLiteral("Synchronization Wizard"));
    setObjectName(QStringLiteral("871"));
    BuildControls();
    resize(640, 560);

    m_workspaceFolder = KQSyncWorkspaceFolder();
    // Without a workspace folder the name stays empty rather than pointing to a file in whatever
    // the current folder is.
    if (!m_workspaceFolder.isEmpty())
        m_backupEdit->setText(m_workspaceFolder + QStringLiteral("VYMSynchro.bsq"));
    UpdateBackupEdit();
    m_scheduling->SetCheck(0);
    ShowStrategySources({true, SideSource(0), SideSource(1)});

    // The column numbers are used as plain numbers in the rest of the class: 0 holds the check
    // box, 1 and 2 the names, 3 the status.
    m_pairList->InsertColumn(0, QString(), Qt::AlignHCenter, 20);
    m_pairList->InsertColumn(1, QStringLiteral("Left Table/View name"), Qt::AlignLeft, 80);
    m_pairList->InsertColumn(2, QStringLiteral("Right Table/View name"), Qt::AlignLeft, 80);
    m_pairList->InsertColumn(3, QStringLiteral("Status"), Qt::AlignHCenter, 80);
    FillPairs();
    KQListEqualColumnWidths(m_pairList);
    KQLayoutPairListColumns(m_pairList);
    m_cancel->setEnabled(false);

    // Members rather than locals, because OnPairListClick hands their addresses to the cell's
    // combo box.
    m_leftChoices = m_input.leftNames;
    m_rightChoices = m_input.rightNames;

    // The tray's menu: back to the wizard, the next start, the end of the schedule.
    m_trayMenu = new CKQMenu(this);
    m_trayMenu->AppendItem(0, Item(kReturnToWizard, QStringLiteral("Return to Wizard")));
    m_nextStartMenu = new CKQMenu(m_trayMenu);
    // The text is left empty here; it is filled in each time a menu opens.
    m_nextStartMenu->AppendItem(0, Item(kNextStart, QString()));
    m_trayMenu->AppendPopup(0, m_nextStartMenu, Item(0, QStringLiteral(" Next Date/Time Start")));
    CKQMenuItem separator;
    separator.separator = 1;
    m_trayMenu->AppendItem(kq::MF_SEPARATOR, separator);
    m_trayMenu->AppendItem(0, Item(kStopScheduling, QStringLiteral("Stop Scheduling")));
    // The next start moves with each run, so it is asked for when the menu opens. The submenu has
    // its own connection below and so refreshes the text when it opens later than its parent.
    connect(m_trayMenu, &QMenu::aboutToShow, this,
            [this] { m_nextStartMenu->SetItemText(kNextStart, m_schedule.NextStartText()); });
    connect(m_nextStartMenu, &QMenu::aboutToShow, this,
            [this] { m_nextStartMenu->SetItemText(kNextStart, m_schedule.NextStartText()); });
    connect(m_trayMenu, &CKQMenu::commandIssued, this, [this](int id) {
        if (id == kReturnToWizard)
            ReturnToWizard();
        else if (id == kStopScheduling)
            StopScheduling();
    });

    // With procedures on both sides scheduling is not offered. The explicit hide() also tells
    // ApplyState to leave the group alone later.
    if (m_input.left && m_input.right && m_input.left->GetKind() == KQ_OBJ_PROCEDURES &&
        m_input.right->GetKind() == KQ_OBJ_PROCEDURES) {
        m_scheduling->SetCheck(0);
        m_scheduling->setEnabled(false);
        m_scheduling->hide();
    }
    ApplyDirectionTargets();
    ReadStoredOptions();
    m_progressGroup->hide();

    // One tick a second while a schedule is armed. OnRunScheduling starts the timer, and
    // OnRunFinished starts it again after a run that is to be repeated.
    m_schedulerTimer.setInterval(1000);
    connect(&m_schedulerTimer, &QTimer::timeout, this, &CSyncWizardDlg::OnSchedulerTick);
    // Twenty refreshes a second, read from the counters, so the run thread need not post an event
    // for each record.
    m_progressTimer.setInterval(50);
    connect(&m_progressTimer, &QTimer::timeout, this, &CSyncWizardDlg::ShowProgress);
    // Comes after the pairs, the directions and the options are in place, because it reads the
    // controls.
    UpdateStartState();
}

CSyncWizardDlg::~CSyncWizardDlg()
{
    // Destroying a std::thread that is still joinable ends the program, so the run is cancelled
    // and waited for. m_run is set whenever the thread is joinable, since OnRunFinished joins
    // before it resets m_run. The wait blocks this thread until the run has ended.
    if (m_thread.joinable()) {
        m_run->Cancel();
        m_thread.join();
    }
    m_schedulerTimer.stop();
    // The timer is stopped first, so that no further tick asks Keeper() to make a new keeper.
    m_keeper.reset();
    if (m_tray)
        m_tray->hide();
    // GoToTray hid the owner window; without this it would stay hidden after the wizard is gone.
    if (m_inTray && m_input.owner)
        m_input.owner->show();
}

// Waits in a loop of its own instead of QDialog::exec(), whose loop ends as soon as the dialog is
// hidden. GoToTray hides the dialog while the schedule goes on, so here only the finished signal,
// which done() sends, ends the wait.
int CSyncWizardDlg::RunModal()
{
    setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    show();
    loop.exec(QEventLoop::DialogExec);
    return result();
}

// Creates the widgets, connects their signals and lays them out. Each widget gets a parent, so Qt
// deletes it with the dialog.
void CSyncWizardDlg::BuildControls()
{
    m_pairList = Named(new CRecordListCtrl(this), 1373);
    m_pairList->SetCheckBoxes(true);
    m_pairList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pairList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pairList->SetGridLines(true);
    m_pairList->setMouseTracking(true);
    KQWatchPairListClicks(m_pairList,
                          [this](int row, int column) { OnPairListClick(row, column); });
    // A name picked in a cell's combo box arrives here, after OnPairListClick has already
    // returned, so the row has to be checked again.
    connect(m_pairList, &CRecordListCtrl::cellEditEnded, this, &CSyncWizardDlg::OnEndEditSubItem);

    m_selectAll = Named(new QCheckBox(QStringLiteral("Select/Unselect All"), this), 1374);
    connect(m_selectAll, &QCheckBox::clicked, this, &CSyncWizardDlg::OnSelectAll);

    m_directionGroup =
        Named(new QGroupBox(QStringLiteral("Direction of Synchronization  "), this), 1345);
    auto* directionLayout = new QHBoxLayout(m_directionGroup);
    m_toRight = Named(new QPushButton(QStringLiteral("--->"), m_directionGroup), 1414);
    m_toLeft = Named(new QPushButton(QStringLiteral("<---"), m_directionGroup), 1415);
    for (QPushButton* b : {m_toRight, m_toLeft}) {
        // The checked state is the only place the chosen direction is kept; UpdateStartState and
        // StartRun read it from the buttons.
        b->setCheckable(true);
        // A direction shows as chosen only when it is: never drawn as the default button.
        b->setAutoDefault(false);
        b->setDefault(false);
        directionLayout->addWidget(b);
        connect(b, &QPushButton::clicked, this, &CSyncWizardDlg::UpdateStartState);
    }

    m_openReport = Named(new QPushButton(QStringLiteral("Open Report"), this), 1401);
    connect(m_openReport, &QPushButton::clicked, this, &CSyncWizardDlg::OnOpenReport);
    m_cancel = Named(new QPushButton(QStringLiteral("Cancel Operation"), this), 1424);
    connect(m_cancel, &QPushButton::clicked, this, &CSyncWizardDlg::OnCancelOperation);

    m_progressGroup =
        Named(new QGroupBox(QStringLiteral("    from left side                                    "
                                           "synchronized                                    "
                                           "       from right side   "),
                            this),
              1419);
    auto* progressLayout = new QGridLayout(m_progressGroup);
    m_leftRead = Named(new QLabel(m_progressGroup), 1420);
    m_executed = Named(new QLabel(m_progressGroup), 1425);
    m_rightRead = Named(new QLabel(m_progressGroup), 1421);
    m_leftTotal = Named(new QLabel(m_progressGroup), 1422);
    m_rightTotal = Named(new QLabel(m_progressGroup), 1423);
    for (QLabel* l : {m_leftRead, m_executed, m_rightRead})
        l->setAlignment(Qt::AlignCenter);
    // The counts stand in the upper row with their totals beneath them. The count of executed
    // commands in the middle has no total.
    progressLayout->addWidget(m_leftRead, 0, 0);
    progressLayout->addWidget(m_executed, 0, 1);
    progressLayout->addWidget(m_rightRead, 0, 2);
    progressLayout->addWidget(m_leftTotal, 1, 0);
    progressLayout->addWidget(m_rightTotal, 1, 2);

    m_optionsGroup = Named(new QGroupBox(QStringLiteral("Synchronization options "), this), 1376);
    auto* optionsLayout = new QGridLayout(m_optionsGroup);
    for (int i = 0; i < 3; ++i) {
        m_actions[i] = Named(new QCheckBox(QString::fromLatin1(kActionTexts[i]), m_optionsGroup),
                             kActionIds[i]);
        optionsLayout->addWidget(m_actions[i], i, 0);
        // Radio buttons with the same parent exclude one another in Qt, so at most one error mode
        // is checked at a time.
        m_errorModes[i] = Named(
            new QRadioButton(QString::fromLatin1(kErrorTexts[i]), m_optionsGroup), kErrorIds[i]);
        optionsLayout->addWidget(m_errorModes[i], i, 1);
    }
    m_immediately = Named(
        new QCheckBox(QStringLiteral("Execute synchronization immediately"), m_optionsGroup), 1409);
    m_saveToFile = Named(
        new QCheckBox(QStringLiteral("Save synchronization script to file"), m_optionsGroup), 1410);
    connect(m_saveToFile, &QCheckBox::clicked, this, &CSyncWizardDlg::UpdateBackupEdit);
    m_backupEdit = Named(new QLineEdit(m_optionsGroup), 1386);
    m_browse = Named(new QPushButton(QStringLiteral("..."), m_optionsGroup), 1387);
    connect(m_browse, &QPushButton::clicked, this, &CSyncWizardDlg::OnBrowseBackup);
    optionsLayout->addWidget(m_immediately, 3, 0, 1, 2);
    optionsLayout->addWidget(m_saveToFile, 4, 0, 1, 2);
    auto* backupRow = new QHBoxLayout;
    backupRow->addWidget(m_backupEdit, 1);
    backupRow->addWidget(m_browse);
    optionsLayout->addLayout(backupRow, 5, 0, 1, 2);

    m_scheduling = Named(new CCheckGroupBox(QStringLiteral("Scheduling"), this), 1388);
    auto* schedulingLayout = new QGridLayout(m_scheduling);
    m_startGroup = Named(new QGroupBox(QStringLiteral("Start Date/Time"), m_scheduling), 1389);
    auto* startLayout = new QHBoxLayout(m_startGroup);
    // The start is preset to the moment the wizard is built, not to the moment Run Scheduling is
    // pressed.
    m_startDate = Named(new QDateEdit(QDate::currentDate(), m_startGroup), 1391);
    m_startTime = Named(new QTimeEdit(QTime::currentTime(), m_startGroup), 1392);
    m_startTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    startLayout->addWidget(m_startDate);
    startLayout->addWidget(m_startTime);
    m_frequencyGroup = Named(new QGroupBox(QStringLiteral("Frequency"), m_scheduling), 1390);
    auto* frequencyLayout = new QHBoxLayout(m_frequencyGroup);
    // A QTime stays below 24 hours, so the longest frequency is 23:59:59, which is 86399 seconds.
    // StartRun treats the schedule as repeating when PeriodSeconds gives more than 0 for this
    // time.
    m_frequency = Named(new QTimeEdit(QTime(0, 0, 0), m_frequencyGroup), 1393);
    m_frequency->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    frequencyLayout->addWidget(m_frequency);
    m_runScheduling =
        Named(new QPushButton(QStringLiteral("Run Scheduling..."), m_scheduling), 1394);
    connect(m_runScheduling, &QPushButton::clicked, this, &CSyncWizardDlg::OnRunScheduling);
    schedulingLayout->addWidget(m_startGroup, 0, 0);
    schedulingLayout->addWidget(m_frequencyGroup, 0, 1);
    schedulingLayout->addWidget(m_runScheduling, 1, 1);
    for (QWidget* w : std::initializer_list<QWidget*>{m_startGroup, m_frequencyGroup, m_startDate,
                                                      m_startTime, m_frequency, m_runScheduling})
        m_scheduling->AddControl(w);
    m_scheduling->Init();
    // Run Scheduling needs the group's own check mark, so a change of it has to recompute the
    // button.
    connect(m_scheduling, &CCheckGroupBox::checkChanged, this, [this](int) { UpdateStartState(); });

    m_strategyGroup =
        Named(new QGroupBox(QStringLiteral("Save/Load  synchronization strategy "), this), 1395);
    auto* strategyLayout = new QVBoxLayout(m_strategyGroup);
    auto* strategyButtons = new QHBoxLayout;
    m_saveStrategy = Named(new QPushButton(QStringLiteral("Save"), m_strategyGroup), 1396);
    m_loadStrategy = Named(new QPushButton(QStringLiteral("Load"), m_strategyGroup), 1397);
    strategyButtons->addWidget(m_saveStrategy);
    strategyButtons->addWidget(m_loadStrategy);
    strategyLayout->addLayout(strategyButtons);
    // The data sources a strategy is for: the panes' until one is loaded.
    m_strategySources = new CElidedLabel(m_strategyGroup);
    m_strategySources->setObjectName(QStringLiteral("strategySources"));
    m_strategySources->SetElideMode(Qt::ElideMiddle);
    strategyLayout->addWidget(m_strategySources);
    connect(m_saveStrategy, &QPushButton::clicked, this, [this] { OnSaveStrategy(); });
    connect(m_loadStrategy, &QPushButton::clicked, this, &CSyncWizardDlg::OnLoadStrategy);

    m_start = Named(new QPushButton(QStringLiteral("Start..."), this), 1399);
    m_close = Named(new QPushButton(QStringLiteral("Close"), this), 1400);
    // The lambda drops the button's checked argument and OnStart's result, which tells a direct
    // caller whether a run was started.
    connect(m_start, &QPushButton::clicked, this, [this] { OnStart(); });
    connect(m_close, &QPushButton::clicked, this, &CSyncWizardDlg::OnCloseButton);

    // The pair list over the full width with the direction and the progress under it; then
    // the options beside the scheduling and the strategy; the buttons at the bottom right.
    auto* layout = new QVBoxLayout(this);
    // The stretch of 1 gives the list the extra height when the dialog grows; the parts under it
    // keep theirs.
    layout->addWidget(m_pairList, 1);
    auto* underList = new QGridLayout;
    underList->addWidget(m_selectAll, 0, 0);
    underList->addWidget(m_directionGroup, 0, 1);
    underList->addWidget(m_openReport, 0, 2);
    underList->addWidget(m_progressGroup, 1, 0, 1, 2);
    underList->addWidget(m_cancel, 1, 2, Qt::AlignTop);
    underList->setColumnStretch(0, 1);
    layout->addLayout(underList);
    auto* middle = new QGridLayout;
    middle->addWidget(m_optionsGroup, 0, 0, 2, 1);
    middle->addWidget(m_scheduling, 0, 1);
    middle->addWidget(m_strategyGroup, 1, 1);
    middle->setColumnStretch(0, 1);
    layout->addLayout(middle);
    // What the last scheduled run did, beside the buttons: seen on a desktop without a tray too.
    m_lastRunNote = new CElidedLabel(this);
    m_lastRunNote->setObjectName(QStringLiteral("lastScheduledRun"));
    m_lastRunNote->SetElideMode(Qt::ElideMiddle);
    m_lastRunNote->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto* buttons = new QHBoxLayout;
    // The note takes the spare width and elides in its middle, so a long report path does not push
    // the buttons out.
    buttons->addWidget(m_lastRunNote, 1);
    buttons->addWidget(m_start);
    buttons->addWidget(m_close);
    layout->addLayout(buttons);
}

// Looks a control up by the number Named gave it. The dialog's own number is handled apart, since
// findChild searches the children and not the object itself. An unknown number gives null.
QWidget* CSyncWizardDlg::GetControl(int id) const
{
    if (id == 871)
        return const_cast<CSyncWizardDlg*>(this);
    return findChild<QWidget*>(QString::number(id));
}

// Null until GoToTray has created an icon, so a wizard that was never scheduled has none.
KQTrayIcon* CSyncWizardDlg::TrayIcon() const
{
    return m_tray.get();
}

void CSyncWizardDlg::resizeEvent(QResizeEvent* event)
{
    // The base class handles the new size first, then the columns are fitted to the list.
    QDialog::resizeEvent(event);
    KQLayoutPairListColumns(m_pairList);
}

void CSyncWizardDlg::FillPairs()
{
    m_pairList->DeleteAllRows();
    m_awayChecked.clear();
    // With no names on either side there is nothing to pair, and the list is switched off.
    // ApplyState repeats this condition, so that going idle does not switch an empty list on
    // again.
    if (m_input.leftNames.isEmpty() && m_input.rightNames.isEmpty()) {
        m_pairList->setEnabled(false);
        return;
    }
    m_pairList->setEnabled(true);
    // KQPairNames decides which names stand side by side. The rows start unchecked, so nothing is
    // synchronized without a choice.
    for (const auto& [left, right] : KQPairNames(m_input.leftNames, m_input.rightNames)) {
        const int row = m_pairList->InsertItem(m_pairList->GetItemCount(), QString());
        m_pairList->SetItemText(row, 1, left);
        m_pairList->SetItemText(row, 2, right);
        m_pairList->SetCheck(row, false);
    }
}

// Side 0 is the left, any other value the right. Only tables, views and fields can be written to:
// for instance, a group of virtual tables falls to the default and gives false, as does a side
// that is not set.
bool CSyncWizardDlg::CanBeTarget(int side) const
{
    const KQTableInfo* t = side ? m_input.right : m_input.left;
    if (!t)
        return false;
    switch (t->GetKind()) {
    case KQ_OBJ_TABLES:
    case KQ_OBJ_VIEWS:
    case KQ_OBJ_TABLE:
    case KQ_OBJ_VIEW:
    case KQ_OBJ_FIELD:
        return true;
    default:
        return false;
    }
}

// Enables the directions whose target can be written to and chooses the direction when just one is
// possible. With tables on the left and virtual tables on the right, "<---" is chosen and "--->"
// is disabled. With two possible targets the choice is left to the user; with none, Start stays
// disabled.
void CSyncWizardDlg::ApplyDirectionTargets()
{
    const bool left = CanBeTarget(0);
    const bool right = CanBeTarget(1);
    m_toLeft->setEnabled(left);
    m_toRight->setEnabled(right);
    if (left && !right)
        m_toLeft->setChecked(true);
    if (right && !left)
        m_toRight->setChecked(true);
}

void CSyncWizardDlg::ReadStoredOptions()
{
    // A stored number other than 0 counts as on; def is the value handed over for a setting that
    // is not stored.
    auto stored = [](const char* name, int def) {
        return KQGetWsSettingInt(kSection, QString::fromLatin1(name), def, 1) != 0;
    };
    m_immediately->setChecked(stored("Immediately", 1));
    m_saveToFile->setChecked(stored("Save to File", 0));
    // The buttons exclude one another, so if several stored values are on, the last one set wins:
    // with 1, 1, 0 the second button ends up checked. If all three are 0, no button is checked and
    // StartRun falls back to mode 2.
    m_errorModes[0]->setChecked(stored("Ignore Errors", 0));
    m_errorModes[1]->setChecked(stored("First Error", 1));
    m_errorModes[2]->setChecked(stored("All Errors", 0));
    // The actions are not read from the settings: each wizard opens with insert and modify on and
    // delete off, so deleting records needs a fresh choice.
    m_actions[0]->setChecked(true);
    m_actions[1]->setChecked(true);
    m_actions[2]->setChecked(false);
}

void CSyncWizardDlg::UpdateBackupEdit()
{
    // Also locked while a schedule is armed, because StartRun reads this name anew at each
    // scheduled start.
    const bool on = m_saveToFile->isChecked() && !IsRunning() && !m_schedule.Armed();
    m_backupEdit->setEnabled(on);
    m_browse->setEnabled(on);
}

// ---- the pair list ---------------------------------------------------------------------------

void CSyncWizardDlg::UncheckRowIfNotRunnable(int row)
{
    // A row outside the list is ignored, so callers may pass on what a click or an ended edit gave
    // them.
    if (row < 0 || row >= m_pairList->GetRowCount())
        return;
    // Unchecks the row but does not check one: a row whose name is missing or contains "(not
    // exist)" loses its mark, and a row that becomes runnable waits for the user to check it.
    if (!KQSyncPairRunnable(m_pairList->GetItemText(row, 1), m_pairList->GetItemText(row, 2)))
        m_pairList->SetCheck(row, false);
}

void CSyncWizardDlg::OnPairListClick(int row, int column)
{
    // A disabled list, as during a run or with an armed schedule, ignores clicks, so the checked
    // pairs stay those the user left.
    if (row < 0 || row >= m_pairList->GetRowCount() || !m_pairList->isEnabled())
        return;
    // Column 0 toggles the check mark; columns 1 and 2 open a combo box with that side's names; a
    // click on the status changes nothing.
    if (column == 0)
        m_pairList->SetCheck(row, m_pairList->GetCheck(row) == 0);
    else if (column == 1 || column == 2)
        m_pairList->ShowCellCombo(row, column, column == 1 ? &m_leftChoices : &m_rightChoices);
    // A row without two names cannot stay checked.
    UncheckRowIfNotRunnable(row);
    m_pairList->viewport()->update();
    UpdateStartState();
}

void CSyncWizardDlg::OnEndEditSubItem(int row, int column)
{
    // The new name may be empty or marked as not existing, which takes away the row's check mark.
    if (column == 1 || column == 2)
        UncheckRowIfNotRunnable(row);
    m_pairList->viewport()->update();
    UpdateStartState();
}

// Checking the box marks just the rows that can run: of five rows with two lacking a partner,
// three get checked. Unchecking it clears every row, whatever its names.
void CSyncWizardDlg::OnSelectAll()
{
    const bool on = m_selectAll->isChecked();
    for (int row = 0; row < m_pairList->GetRowCount(); ++row)
        m_pairList->SetCheck(row, on && KQSyncPairRunnable(m_pairList->GetItemText(row, 1),
                                                           m_pairList->GetItemText(row, 2)));
    m_pairList->viewport()->update();
    UpdateStartState();
}

// Recomputes both start buttons from the controls and keeps no state of its own, so whatever
// changes a check mark, a name, the direction, the run or the schedule has to call it.
void CSyncWizardDlg::UpdateStartState()
{
    std::vector<KQSyncPairRow> rows;
    for (int row = 0; row < m_pairList->GetRowCount(); ++row)
        rows.push_back({m_pairList->GetCheck(row) != 0, m_pairList->GetItemText(row, 1),
                        m_pairList->GetItemText(row, 2)});
    const KQSyncStartState state = KQSyncWizardStartState(
        rows, m_toLeft->isChecked() || m_toRight->isChecked(), m_scheduling->GetCheck() != 0);
    const bool idle = !IsRunning() && !m_schedule.Armed();
    // state covers the choices made in the controls, idle whether this is the moment: a manual
    // start is refused during a run and also while a schedule is armed.
    m_start->setEnabled(idle && state.start);
    // An armed schedule can always be stopped.
    m_runScheduling->setEnabled(!IsRunning() &&
                                (m_schedule.Armed() || (state.runScheduling && idle)));
}

// ---- the buttons -----------------------------------------------------------------------------

void CSyncWizardDlg::OnBrowseBackup()
{
    QString initial = m_backupEdit->text();
    if (initial.isEmpty())
        initial = m_workspaceFolder + QStringLiteral("VYMSynchro.bsq");
    QString chosen =
        KQGetSaveFileName(this, QString(), initial, QStringLiteral("Backup Data Files (*.bsq)"));
    // An empty name means that the user cancelled, and the old name stays.
    if (chosen.isEmpty())
        return;
    // The extension is compared without regard to case and added, not exchanged: "a.BSQ" stays as
    // it is, "a.txt" becomes "a.txt.bsq".
    if (chosen.right(4).compare(QStringLiteral(".bsq"), Qt::CaseInsensitive) != 0)
        chosen += QStringLiteral(".bsq");
    m_backupEdit->setText(chosen);
}

QString CSyncWizardDlg::ReportPath() const
{
    // The last report may have a time-stamped or numbered name, so the name the run gave back is
    // preferred. Before any report was written in this wizard, the standard path is used.
    return m_lastReport.isEmpty() ? KQSyncReportPath() : m_lastReport;
}

void CSyncWizardDlg::OnOpenReport()
{
    const QString report = ReportPath();
    if (!report.isEmpty() && QFile::exists(report))
        KQOpenUrl(QUrl::fromLocalFile(report));
}

// Copies what the run needs to know about each checked row, because the worker must not read the
// list or the trees. Both groups have to be set, as they are copied without a test.
std::vector<KQSyncWizardPair> CSyncWizardDlg::SnapshotPairs() const
{
    std::vector<KQSyncWizardPair> pairs;
    const KQTreeModel* trees[2] = {m_input.leftTree, m_input.rightTree};
    const KQTableInfo* groups[2] = {m_input.left, m_input.right};
    for (int row = 0; row < m_pairList->GetRowCount(); ++row) {
        if (!m_pairList->GetCheck(row))
            continue;
        KQSyncWizardPair pair;
        // The row in the list, not the place in the vector: with rows 0 and 3 checked, the second
        // pair has row 3, and its status goes there.
        pair.row = row;
        pair.left = m_pairList->GetItemText(row, 1);
        pair.right = m_pairList->GetItemText(row, 2);
        if (pair.left.isEmpty() && pair.right.isEmpty())
            continue;
        KQTableInfo* tables[2] = {&pair.leftTable, &pair.rightTable};
        const QString* names[2] = {&pair.left, &pair.right};
        for (int side = 0; side < 2; ++side) {
            *tables[side] = *groups[side];
            // The copied group brings its connection along; then its fields are dropped and name
            // and kind are set to those of the one member. A KQ_OBJ_TABLES group with the name
            // ORDERS becomes a KQ_OBJ_TABLE called ORDERS, which the tree then fills in.
            const int member = MemberKind(groups[side]->GetKind());
            tables[side]->ClearFields();
            tables[side]->m_name = *names[side];
            tables[side]->SetKind(member);
            if (trees[side])
                KQTableInfoFromSelection(member, trees[side], *names[side], tables[side]);
        }
        pairs.push_back(std::move(pair));
    }
    // The groups' kinds back on the connections.
    for (const KQTableInfo* group : groups)
        KQTableInfo(*group).SetKind(group->GetKind());
    return pairs;
}

bool CSyncWizardDlg::OnStart()
{
    // m_settling is tested too, because StartRun may still be waiting for the keep-alive round
    // when this is called again; starting then would set up a second run inside the first.
    if (IsRunning() || m_settling || !m_input.left || !m_input.right)
        return false;
    StartRun(false);
    return true;
}

// Called by OnStart and by the scheduler tick, both of which make sure that no run is going:
// assigning to m_thread while it is still joinable would end the program. The settings and pairs
// are passed as copies, so later changes to the controls do not reach the run.
void CSyncWizardDlg::StartRun(bool scheduled)
{
    // A keep-alive round still under way has the sessions: the run waits for them (the
    // controls stay as they are; a second Start meanwhile does nothing).
    if (m_keeper && m_keeper->Busy()) {
        m_settling = true;
        m_keeper->Settle();
        m_settling = false;
    }
    // The statuses of the last run are cleared before the thread exists, so none of the new run's
    // queued statuses can be wiped.
    for (int row = 0; row < m_pairList->GetRowCount(); ++row)
        m_pairList->SetItemText(row, 3, QString());
    KQSyncWizardSettings settings;
    settings.insertMissing = m_actions[0]->isChecked() ? 1 : 0;
    settings.modifyDifferent = m_actions[1]->isChecked() ? 1 : 0;
    settings.deleteSuperfluous = m_actions[2]->isChecked() ? 1 : 0;
    // Mode 2 is both the second button and the fallback when none is checked, the same default as
    // in KQSyncWizardSettings.
    settings.errorMode = m_errorModes[0]->isChecked()   ? 1
                         : m_errorModes[1]->isChecked() ? 2
                         : m_errorModes[2]->isChecked() ? 3
                                                        : 2;
    settings.executeImmediately = m_immediately->isChecked() ? 1 : 0;
    settings.saveScriptToFile = m_saveToFile->isChecked() ? 1 : 0;
    // The number names the target: "--->" gives 2 and writes to the right table, "<---" gives 1
    // and writes to the left.
    settings.direction = m_toRight->isChecked() ? 2 : m_toLeft->isChecked() ? 1 : 0;
    // A name typed without a folder lies in the workspace's folder, as every typed name does.
    settings.backupPath = KQResolveTypedFilePath(m_backupEdit->text());
    settings.reportPath = KQSyncReportPath();
    // A repeating schedule keeps every run's report: an existing one is not replaced.
    if (scheduled && !settings.reportPath.isEmpty() &&
        KQSyncSchedule::PeriodSeconds(m_frequency->time()) > 0 &&
        QFile::exists(settings.reportPath)) {
        // Reached when a report already exists at the standard path, so the first run of a
        // schedule takes the plain name if that is free and later runs get a time stamp.
        settings.reportPath =
            KQComparisonScheduler::timeStampedName(settings.reportPath, m_schedule.Now());
        settings.reportTakesNewName = true;
    }
    settings.scheduled = scheduled;
    // Kept for OnRunFinished, where the schedule may already have been disarmed and no longer
    // tells how the run was started.
    m_runScheduled = scheduled;

    m_progress = std::make_shared<AtomicCompareProgress>();
    m_applied = std::make_shared<KQAtomicApplyProgress>();
    m_sink = std::make_shared<QueuedSink>(m_pairList, m_progress.get(), m_applied.get());
    if (!scheduled)
        m_ranStrategy = CurrentStrategy();
    m_run = std::make_shared<KQSyncWizardRun>(settings, SnapshotPairs());

    // The thread gets a guarded pointer and not this, so a wizard that is deleted before the
    // queued call below is delivered is simply skipped.
    QPointer<CSyncWizardDlg> self(this);
    // The copies keep the run, its sink and its counters alive for as long as the thread's lambda
    // exists, whatever happens to the members.
    auto run = m_run;
    auto sink = m_sink;
    auto progress = m_progress;
    auto applied = m_applied;
    m_thread = std::thread([self, run, sink, progress, applied] {
        run->Run(*sink, progress.get(), applied.get());
        // Posted to the application object so that it runs on the main thread, where self can be
        // tested without racing the wizard's destructor and where the thread can be joined. It is
        // the thread's last act, so that join has little to wait for.
        QMetaObject::invokeMethod(
            qApp,
            [self] {
                if (self)
                    self->OnRunFinished();
            },
            Qt::QueuedConnection);
    });
    ApplyState();
    m_progressTimer.start();
}

void CSyncWizardDlg::OnCancelOperation()
{
    // This only asks the run to end; the controls stay in their running state until OnRunFinished
    // is called. Without a run there is nothing to cancel.
    if (m_run)
        m_run->Cancel();
}

void CSyncWizardDlg::ShowProgress()
{
    if (!m_progress)
        return;
    auto total = [](long long n) {
        // A negative range means not known yet and gives an empty text; 500 gives " is compared
        // from 500".
        return n < 0 ? QString() : QStringLiteral(" is compared from %1").arg(n);
    };
    auto count = [](long long n, long long range) {
        // A zero is hidden until the range is known: 0 with range -1 gives nothing, 0 with range
        // 500 gives "0", and 12 with range -1 gives "12".
        return range < 0 && n == 0 ? QString() : QString::number(n);
    };
    // Each range is loaded once, so that the total and the count are formatted from the same value
    // even if the run resets it in between.
    const long long leftRange = m_progress->leftRange.load();
    const long long rightRange = m_progress->rightRange.load();
    m_leftTotal->setText(total(leftRange));
    m_rightTotal->setText(total(rightRange));
    m_leftRead->setText(count(m_progress->leftDone.load(), leftRange));
    m_rightRead->setText(count(m_progress->rightDone.load(), rightRange));
    const long long executed = m_applied->executed.load();
    m_executed->setText(executed ? QString::number(executed) : QString());
}

// The run's end on the main thread. The order matters: join, deliver the queued list changes, copy
// the summary, and only then drop the run.
void CSyncWizardDlg::OnRunFinished()
{
    if (m_thread.joinable())
        m_thread.join();
    m_progressTimer.stop();
    // The statuses and checks queued by the run land before anything looks at them.
    QCoreApplication::sendPostedEvents(m_pairList);
    // A copy, because the next line may destroy the run that owns the summary.
    const KQSyncRunSummary summary = m_run->Summary();
    m_run.reset();
    // A run without a report leaves the former name in place, so Open Report still finds the
    // earlier one.
    if (!summary.report.isEmpty())
        m_lastReport = summary.report;
    if (m_runScheduled)
        TellScheduledRun(summary);
    for (QLabel* l : {m_leftRead, m_leftTotal, m_executed, m_rightRead, m_rightTotal})
        l->clear();
    // Set by closeEvent during a run. It is handled before the schedule, because a rearmed
    // schedule would put the closing wizard back into the tray.
    if (m_closeAfterRun) {
        m_schedule.Disarm();
        StopSchedulerTimer();
        ApplyState();
        // done() sends finished, which ends the loop in RunModal.
        done(0);
        return;
    }
    if (m_schedule.Armed()) {
        // The frequency is read after the run. When the schedule is rearmed, the wizard goes back
        // to the tray, even if the user had opened it meanwhile, and the timer that
        // OnSchedulerTick stopped is started again. Otherwise the wizard comes back into view.
        if (m_schedule.AfterRun(m_frequency->time()) == KQSyncSchedule::After::Rearmed) {
            GoToTray();
            m_schedulerTimer.start();
        } else {
            ReturnToWizard();
        }
    } else {
        // After a run outside a schedule the direction is cleared, so Start stays disabled until a
        // direction is chosen again.
        m_selectAll->setChecked(false);
        m_toLeft->setChecked(false);
        m_toRight->setChecked(false);
    }
    ApplyState();
}

// The controls for the wizard's state: a run in progress, an armed schedule, or idle.
void CSyncWizardDlg::ApplyState()
{
    const bool running = IsRunning();
    const bool armed = m_schedule.Armed();
    const bool idle = !running && !armed;
    m_progressGroup->setVisible(running);
    m_cancel->setEnabled(running);
    // The second condition is FillPairs' rule for a list without names.
    m_pairList->setEnabled(idle && !(m_input.leftNames.isEmpty() && m_input.rightNames.isEmpty()));
    for (QWidget* w : std::initializer_list<QWidget*>{m_selectAll, m_saveStrategy, m_loadStrategy,
                                                      m_strategyGroup, m_optionsGroup})
        w->setEnabled(idle);
    // The report may still be being written during a run, so it cannot be opened until the run has
    // ended.
    m_openReport->setEnabled(!running);
    m_close->setEnabled(!running);
    // With an armed schedule the button leads back to the tray instead of ending the wizard; see
    // OnCloseButton.
    m_close->setText(armed ? QStringLiteral("Continue") : QStringLiteral("Close"));
    m_runScheduling->setText(armed ? QStringLiteral("Stop Scheduling...")
                                   : QStringLiteral("Run Scheduling..."));
    m_directionGroup->setEnabled(!running);
    if (!running) {
        // Which directions are possible depends on the kinds of the groups, so each button gets
        // CanBeTarget's answer again.
        m_toLeft->setEnabled(CanBeTarget(0));
        m_toRight->setEnabled(CanBeTarget(1));
    }
    // In effect this asks whether the group was hidden explicitly, as the constructor does for
    // procedures. isVisible() alone would be false for the whole dialog in the tray, and the group
    // would then be left in its old state.
    if (m_scheduling->isVisible() || !m_scheduling->isHidden()) {
        if (idle) {
            // The group's own rule for its controls.
            m_scheduling->setEnabled(true);
            m_scheduling->SetCheck(m_scheduling->GetCheck());
        } else {
            // While the schedule is armed the group itself stays enabled so that its button can
            // stop the schedule, but the start and the frequency are locked.
            m_scheduling->setEnabled(!running);
            for (QWidget* w : std::initializer_list<QWidget*>{
                     m_startGroup, m_frequencyGroup, m_startDate, m_startTime, m_frequency})
                w->setEnabled(false);
        }
    }
    UpdateBackupEdit();
    // Last, because the group's rule above also covers the Run Scheduling button, whose final
    // state is decided here.
    UpdateStartState();
}

// ---- the schedule ----------------------------------------------------------------------------

void CSyncWizardDlg::OnRunScheduling()
{
    if (IsRunning())
        return;
    // One button both starts and stops the schedule; ApplyState changes its text accordingly.
    if (m_schedule.Armed()) {
        m_schedule.Disarm();
        StopSchedulerTimer();
        ApplyState();
        return;
    }
    m_schedule.Arm(m_startDate->date(), m_startTime->time());
    // If no tray icon can be shown, the wizard stays open and the schedule runs all the same.
    GoToTray();
    m_schedulerTimer.start();
    ApplyState();
}

void CSyncWizardDlg::OnSchedulerTick()
{
    if (IsRunning())
        return;
    switch (m_schedule.OnTick()) {
    case KQSyncSchedule::Tick::Start: {
        // The check below lets events through, and the run takes its time; with the timer stopped
        // no second start can come from a tick meanwhile. OnRunFinished starts it again if the
        // schedule goes on.
        m_schedulerTimer.stop();
        // Both sessions are checked first, and opened again where the server ended them; the
        // program goes on answering meanwhile (a Stop Scheduling then ends the wait).
        Keeper().CheckNow();
        // Asked again because the schedule may have been stopped while the sessions were being
        // checked.
        if (m_schedule.Armed() && !IsRunning())
            StartRun(true);
        break;
    }
    case KQSyncSchedule::Tick::KeepAlive:
        Keeper().Tick();
        break;
    // The ticks that StopSchedulerTimer leaves running for a busy keeper end up here and try to
    // stop the timer again.
    case KQSyncSchedule::Tick::Nothing:
        StopSchedulerTimer();
        break;
    }
}

// Made on first need and then kept, so a wizard that is not scheduled has no keeper. It is given
// both connections, with null for a side that is not set.
KQSessionKeeper& CSyncWizardDlg::Keeper()
{
    if (!m_keeper)
        m_keeper = std::make_unique<KQSessionKeeper>(std::vector<KQConnection*>{
            m_input.left ? m_input.left->m_connection : nullptr,
            m_input.right ? m_input.right->m_connection : nullptr});
    return *m_keeper;
}

void CSyncWizardDlg::StopSchedulerTimer()
{
    // A round of the keep-alive under way is taken back by the next ticks; then they end.
    if (m_keeper) {
        // Collect comes first, so a round that has just finished no longer counts as busy and the
        // timer can stop now.
        m_keeper->Collect();
        if (m_keeper->Busy())
            return;
    }
    m_schedulerTimer.stop();
}

QString CSyncWizardDlg::LastRunNote() const
{
    return m_lastRunNote->text();
}

// Puts the outcome of a scheduled run into the note beside the buttons and into the trace, and
// shows a tray message if something went wrong.
void CSyncWizardDlg::TellScheduledRun(const KQSyncRunSummary& summary)
{
    // A missing or incomplete report counts as a failure even when all pairs succeeded.
    const bool failed = summary.failed > 0 || summary.notRun > 0 || !summary.reportError.isEmpty();
    QStringList parts;
    // The total is named once, by the first part: with 5 pairs, 2 failed and 1 not run, the text
    // is "2 of 5 pairs failed, 1 not run"; with 3 not run and none failed, it is "3 of 5 pairs not
    // run".
    if (summary.failed > 0)
        parts << QStringLiteral("%1 of %2 pairs failed").arg(summary.failed).arg(summary.pairs);
    if (summary.notRun > 0)
        parts << (summary.failed > 0
                      ? QStringLiteral("%1 not run").arg(summary.notRun)
                      : QStringLiteral("%1 of %2 pairs not run").arg(summary.notRun).arg(summary.pairs));
    QString text = parts.isEmpty()
                       ? QStringLiteral("Scheduled synchronization finished.")
                       : QStringLiteral("Scheduled synchronization: %1.").arg(parts.join(QStringLiteral(", ")));
    // RecoverSessions puts a line break between the reasons of two lost sessions; the note is
    // meant for one line.
    if (!summary.lost.isEmpty())
        text += QLatin1Char(' ') + QString(summary.lost).replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (!summary.reportError.isEmpty())
        text += QStringLiteral(" The report could not be written: %1").arg(summary.reportError);
    else if (!summary.report.isEmpty())
        text += QStringLiteral(" Report: %1").arg(summary.report);
    // Both values go into one arg() call, which fills the markers in a single pass, so a percent
    // sign with a digit in a path or error text is not taken for a marker.
    m_lastRunNote->setText(
        QStringLiteral("%1 %2").arg(m_schedule.Now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                    text));
    KQTrace("Synchronization wizard: %s\n", text.toUtf8().constData());
    // A good run does not disturb the user, and with the wizard open the note is enough.
    if (failed && m_inTray && m_tray)
        m_tray->showMessage(QString::fromLatin1(kTip), text);
}

void CSyncWizardDlg::GoToTray()
{
    if (m_inTray)
        return;
    if (!m_tray) {
        // The icon is created once and reused, so its menu and its signal are connected a single
        // time however often the wizard goes to the tray.
        m_tray = KQCreateTrayIcon(this);
        if (!m_tray)
            return;
        m_tray->setMenu(m_trayMenu);
        connect(m_tray.get(), &KQTrayIcon::activated, this, [this](int reason) {
            if (reason == KQTrayIcon::Trigger || reason == KQTrayIcon::DoubleClick)
                ReturnToWizard();
        });
    }
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull())
        icon = style()->standardIcon(QStyle::SP_ComputerIcon);
    // Without a tray nothing is hidden: the wizard would be out of reach.
    if (!m_tray->show(icon, QString::fromLatin1(kTip)))
        return;
    // Set only once the icon is really showing; ReturnToWizard and the destructor rely on it to
    // know that the owner has to be shown again.
    m_inTray = true;
    if (m_input.owner) {
        // Saved before the window is minimized, so that a maximized owner comes back maximized.
        m_ownerState = m_input.owner->windowState();
        m_input.owner->showMinimized();
        m_input.owner->hide();
    }
    // Hiding does not send finished, so RunModal goes on waiting.
    hide();
}

// Brings the windows back and hides the icon, but leaves the schedule armed. It may be called when
// the wizard is not in the tray; then just the icon is hidden.
void CSyncWizardDlg::ReturnToWizard()
{
    if (m_inTray) {
        m_inTray = false;
        if (m_input.owner) {
            // The minimized flag is taken out in case the owner already had it when its state was
            // saved, or it would come back minimized. The owner is shown before the wizard, so the
            // wizard ends up in front.
            m_input.owner->setWindowState(m_ownerState & ~Qt::WindowMinimized);
            m_input.owner->show();
        }
        show();
        raise();
        activateWindow();
    }
    if (m_tray)
        m_tray->hide();
}

// A run under way is not cancelled: it finishes, and OnRunFinished then finds the schedule
// disarmed and does not rearm it.
void CSyncWizardDlg::StopScheduling()
{
    ReturnToWizard();
    m_schedule.Disarm();
    StopSchedulerTimer();
    ApplyState();
}

void CSyncWizardDlg::OnCloseButton()
{
    if (IsRunning())
        return;
    // Here the button reads "Continue": the schedule stays armed and the wizard goes back to the
    // tray, or stays open where no icon can be shown.
    if (m_schedule.Armed()) {
        GoToTray();
        return;
    }
    // The schedule is disarmed and its timer dealt with before done() lets RunModal return.
    StopScheduling();
    done(0);
}

void CSyncWizardDlg::closeEvent(QCloseEvent* event)
{
    // The event is ignored in each case, because the dialog ends through done(0) and not through
    // the window being closed.
    event->ignore();
    if (IsRunning()) {
        // The run ends first; the wizard closes when its thread has been joined.
        m_closeAfterRun = true;
        // A request only: OnRunFinished sees m_closeAfterRun once the run has ended and closes the
        // wizard then.
        OnCancelOperation();
        return;
    }
    OnCloseButton();
}

void CSyncWizardDlg::reject()
{
    // Escape acts as the close box.
    QCloseEvent event;
    // QDialog's own reject() is not called, since it would finish the dialog at once even with a
    // run in progress or a schedule armed.
    closeEvent(&event);
}
