/*
 * Shows the object names of two groups as pairs in a checked list and compares the checked pairs,
 * either into one XML report or in the differences dialog. The stored settings are the source for
 * the aspect and report boxes: a click writes the setting and reloads the comparison options.
 * OnStart turns the checked rows into pairs, takes a resolver from the trees unless both groups
 * are procedures, and hands both to the run. Verdicts come back through QueuedPairStatus as queued
 * calls on the list, so OnStart delivers them before it counts the results.
 */
#include "compare/ui/comparisonwizarddlg.h"

#include "compare/diffkind.h"
#include "compare/schema/packagecompare.h"
#include "compare/reports/reporttypes.h"
#include "compare/ui/comparetofile.h"
#include "compare/ui/dialogunits.h"
#include "compare/ui/diffdlg.h"
#include "compare/ui/editoptions.h"
#include "controls/checkgroupbox.h"
#include "controls/elidedlabel.h"
#include "controls/listwidths.h"
#include "controls/recordlistctrl.h"
#include "core/options/comparisonoptions.h"
#include "core/settings/settings.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "dbaccess/sessionkeeper.h"
#include "dbaccess/tree/treetableinfo.h"
#include "platform/desktopservices.h"
#include "platform/messagebox.h"
#include "platform/paths.h"
#include "platform/wintypes.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

constexpr int kProgramIcon = 128;
// The three aspect arrays are parallel: index i gives a box's control id, its caption and its
// profile bit. The ids are not in ascending order, so an entry has to be moved in all three
// together.
const int kAspectIds[5] = {1181, 1185, 1184, 1194, 1186};
const char* const kAspectTexts[5] = {"Compare structures", "Compare primary keys",
                                     "Compare indexes", "Compare foreign keys", "Compare data"};
// The aspects' bits of "Properties Profile", in the boxes' order.
const int kAspectBits[5] = {20, 21, 22, 23, 24};

QString Section()
{
    return QString::fromLatin1(KQ_SETTINGS_COMPARE_SECTION);
}

// The verdicts of a run written into the wizard's list on its own thread: a worker's calls are
// queued, and a list that has gone meanwhile takes nothing.
class QueuedPairStatus : public KQPairStatusSink
{
public:
    // Held as a QPointer, which turns null by itself when the list is destroyed; the sink does not
    // own the list.
    explicit QueuedPairStatus(CRecordListCtrl* list) : m_list(list) {}

    void ShowRow(int row) override
    {
        // The row is compared with the row count inside the posted call, not here, because the
        // list can have become shorter by the time the call runs.
        Post([row](CRecordListCtrl* list) {
            if (row < list->GetRowCount()) {
                list->SetItemState(row, KQ_LVIS_SELECTED | KQ_LVIS_FOCUSED,
                                   KQ_LVIS_SELECTED | KQ_LVIS_FOCUSED);
                list->EnsureVisible(row, false);
            }
        });
    }
    void UncheckRow(int row) override
    {
        Post([row](CRecordListCtrl* list) {
            if (row < list->GetRowCount())
                list->SetCheck(row, false);
        });
    }
    void SetStatus(int row, const QString& text) override
    {
        Post([row, text](CRecordListCtrl* list) {
            if (row < list->GetRowCount())
                list->SetItemText(row, 3, text);
        });
    }

private:
    // Queues the change on the list's own thread, even when the caller is already on that thread.
    // A verdict therefore shows only once the list's posted events are processed. The list is also
    // the receiver, which lets OnStart flush these calls by naming it.
    template <typename F> void Post(F&& change)
    {
        // The closure carries its own guarded pointer, so it depends on the list still existing
        // and not on this sink.
        QPointer<CRecordListCtrl> list = m_list;
        QMetaObject::invokeMethod(
            m_list.data(),
            [list, change = std::forward<F>(change)] {
                if (list) {
                    change(list.data());
                    list->viewport()->update();
                }
            },
            Qt::QueuedConnection);
    }
    QPointer<CRecordListCtrl> m_list;
};

class WizardDialog : public KQComparisonWizardDialog
{
public:
    int Run(const KQComparisonWizardInput& input) override
    {
        // The dialog lives on the stack for the whole of RunModal, including the times it waits in
        // the tray. Its result is dropped, and the answer is 0 in every case.
        CComparisonWizardDlg dialog(input, input.owner);
        dialog.RunModal();
        return 0;
    }
};

} // namespace

void KQInstallComparisonWizard()
{
    // Each call of the factory makes a new WizardDialog, and the caller owns it through the
    // unique_ptr.
    KQSetComparisonWizardFactory(
        [] { return std::unique_ptr<KQComparisonWizardDialog>(new WizardDialog); });
}

// The order matters: the controls must exist before the settings are read into them, and the
// columns before FillPairs writes names into them. The verdict sink comes last because it needs
// the finished pair list.
CComparisonWizardDlg::CComparisonWizardDlg(const KQComparisonWizardInput& input, QWidget* parent)
    : QDialog(parent), m_input(input)
{
    setWindowTitle(QStringLiteral("Comparison Wizard"));
    setObjectName(QStringLiteral("629"));
    BuildControls();
    resize(KQDialogUnitsToPixels(font(), 357, 294));

    // Only the interval and the slot are set up here; the timer is not started by this code.
    m_schedulerTimer.setInterval(1000);
    connect(&m_schedulerTimer, &QTimer::timeout, this, &CComparisonWizardDlg::OnSchedulerTick);
    BuildTrayMenu();
    m_scheduling_box->SetCheck(0);
    // The report mode, the aspects (the program's record follows them), the mode again.
    KQGetSettingInt(Section(), QString::fromLatin1(KQ_SETTING_SAVE_REPORT_XML), 0, 1);
    ReadReportMode();
    ReadAspectBoxes();
    KQReloadComparisonOptions();
    ReadReportMode();

    // Columns of equal width, the pairs, then the check column narrow and the rest shared.
    m_pairList->InsertColumn(0, QString(), Qt::AlignHCenter, 20);
    // The column numbers are fixed throughout the class: 0 is the check mark, 1 the left name, 2
    // the right name and 3 the verdict. Moving a column means changing the numbers in the click,
    // pairing, sink and counting code too.
    m_pairList->InsertColumn(1, QStringLiteral("Left Table name"), Qt::AlignLeft, 80);
    m_pairList->InsertColumn(2, QStringLiteral("Right Table name"), Qt::AlignLeft, 80);
    m_pairList->InsertColumn(3, QStringLiteral("Status"), Qt::AlignHCenter, 80);
    KQListEqualColumnWidths(m_pairList);
    FillPairs();
    KQLayoutPairListColumns(m_pairList);
    // The drop-downs of columns 1 and 2 are given pointers to these members, so they offer the
    // side's names from the input and do not depend on how the rows are paired at the moment.
    m_leftChoices = m_input.leftNames;
    m_rightChoices = m_input.rightNames;
    m_fileEdit->setText(
        KQGetSettingString(Section(), QStringLiteral("Comparison Report File"), QString(), 1));
    // Two procedure groups have no structures, keys, indexes or data to choose between, so the
    // aspect boxes are greyed. Scheduling is switched off and hidden as well. The aspect boxes
    // keep the ticks read from the profile.
    if (BothProcedureGroups()) {
        for (QCheckBox* box : m_aspects)
            box->setEnabled(false);
        m_scheduling_box->SetCheck(0);
        m_scheduling_box->setEnabled(false);
        m_scheduling_box->hide();
    }
    ApplySchedulingState();
    m_status = std::make_unique<QueuedPairStatus>(m_pairList);
}

CComparisonWizardDlg::~CComparisonWizardDlg()
{
    // A wizard that goes ends its schedule and gives the main window back.
    DisarmSchedule();
    // The keeper goes after the schedule has been ended and before the windows come back. The
    // false passed below leaves this wizard hidden, as it is being destroyed.
    m_keeper.reset();
    ReturnFromTray(false);
}

void CComparisonWizardDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    KQLayoutPairListColumns(m_pairList);
}

void CComparisonWizardDlg::BuildControls()
{
    // The numeric control id becomes the object name, which is how GetControl finds a control
    // later. A control without such a name cannot be reached by id.
    auto named = [](QWidget* w, int id) {
        w->setObjectName(QString::number(id));
        return w;
    };
    m_pairList = new CRecordListCtrl(this);
    named(m_pairList, 1182);
    m_pairList->SetCheckBoxes(true);
    m_pairList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pairList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pairList->SetGridLines(true);
    m_pairList->setMouseTracking(true);
    KQWatchPairListClicks(m_pairList,
                          [this](int row, int column) { OnPairListClick(row, column); });
    connect(m_pairList, &CRecordListCtrl::cellEditEnded, this,
            &CComparisonWizardDlg::OnEndEditSubItem);

    auto* options = m_optionsGroup = new QGroupBox(QStringLiteral("Comparison options "), this);
    named(options, 1183);
    auto* optionsLayout = new QVBoxLayout(options);
    for (int i = 0; i < 5; ++i) {
        m_aspects[i] = new QCheckBox(QString::fromLatin1(kAspectTexts[i]), options);
        named(m_aspects[i], kAspectIds[i]);
        optionsLayout->addWidget(m_aspects[i]);
        const int id = kAspectIds[i];
        // The clicked signal is used, not toggled: it comes from the user and not from setChecked.
        // ReadAspectBoxes can therefore set the boxes without each change being written back to
        // the settings.
        connect(m_aspects[i], &QCheckBox::clicked, this, [this, id] { OnAspectClicked(id); });
    }
    m_options = new QPushButton(QStringLiteral("Options ..."), options);
    named(m_options, 1192);
    optionsLayout->addWidget(m_options);
    optionsLayout->addStretch(1);
    connect(m_options, &QPushButton::clicked, this, &CComparisonWizardDlg::OnOptions);

    m_selectAll = new QCheckBox(QStringLiteral("Select/Unselect All"), this);
    named(m_selectAll, 1193);
    connect(m_selectAll, &QCheckBox::clicked, this, &CComparisonWizardDlg::OnSelectAll);

    auto* report = m_reportGroup = new QGroupBox(QStringLiteral("Comparison report "), this);
    named(report, 1188);
    auto* reportLayout = new QGridLayout(report);
    m_reportXml = new QCheckBox(QStringLiteral("Save report into XML file"), report);
    named(m_reportXml, 1187);
    m_reportScreen = new QCheckBox(QStringLiteral("View report on the screen"), report);
    named(m_reportScreen, 1189);
    m_fileEdit = new QLineEdit(report);
    named(m_fileEdit, 1190);
    m_browse = new QPushButton(QStringLiteral("Browse..."), report);
    named(m_browse, 1191);
    m_openReport = new QPushButton(QStringLiteral("Open..."), report);
    named(m_openReport, 1224);
    connect(m_openReport, &QPushButton::clicked, this, &CComparisonWizardDlg::OnOpenReport);
    reportLayout->addWidget(m_reportXml, 0, 0, 1, 2);
    reportLayout->addWidget(m_openReport, 0, 2);
    reportLayout->addWidget(m_fileEdit, 1, 0, 1, 2);
    reportLayout->addWidget(m_browse, 1, 2);
    reportLayout->addWidget(m_reportScreen, 2, 0, 1, 3);
    // The two boxes act as one choice, since either click ends in ReadReportMode, which sets both.
    // For example, clearing the ticked screen box gives isChecked() false, so SetReportMode(true)
    // runs and the XML box becomes ticked instead.
    connect(m_reportXml, &QCheckBox::clicked, this,
            [this] { SetReportMode(m_reportXml->isChecked()); });
    connect(m_reportScreen, &QCheckBox::clicked, this,
            [this] { SetReportMode(!m_reportScreen->isChecked()); });
    connect(m_browse, &QPushButton::clicked, this, &CComparisonWizardDlg::OnBrowse);

    m_strategyGroup = new QGroupBox(QStringLiteral("Save/Load  comparison strategy "), this);
    named(m_strategyGroup, 1195);
    auto* strategyLayout = new QHBoxLayout(m_strategyGroup);
    m_saveStrategy = new QPushButton(QStringLiteral("Save"), m_strategyGroup);
    named(m_saveStrategy, 1196);
    m_loadStrategy = new QPushButton(QStringLiteral("Load"), m_strategyGroup);
    named(m_loadStrategy, 1197);
    strategyLayout->addWidget(m_saveStrategy);
    strategyLayout->addWidget(m_loadStrategy);
    connect(m_saveStrategy, &QPushButton::clicked, this, [this] { OnSaveStrategy(); });
    connect(m_loadStrategy, &QPushButton::clicked, this, &CComparisonWizardDlg::OnLoadStrategy);

    m_scheduling_box = new CCheckGroupBox(QStringLiteral("Scheduling"), this);
    named(m_scheduling_box, 1205);
    auto* schedulingLayout = new QGridLayout(m_scheduling_box);
    m_startGroup = new QGroupBox(QStringLiteral("Start Date/Time"), m_scheduling_box);
    named(m_startGroup, 1208);
    auto* startLayout = new QHBoxLayout(m_startGroup);
    m_startDate = new QDateEdit(QDate::currentDate(), m_startGroup);
    named(m_startDate, 1207);
    m_startTime = new QTimeEdit(QTime::currentTime(), m_startGroup);
    named(m_startTime, 1210);
    m_startTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    startLayout->addWidget(m_startDate);
    startLayout->addWidget(m_startTime);
    m_frequencyGroup = new QGroupBox(QStringLiteral("Frequency"), m_scheduling_box);
    named(m_frequencyGroup, 1211);
    auto* frequencyLayout = new QHBoxLayout(m_frequencyGroup);
    m_frequency = new QTimeEdit(QTime(0, 0, 0), m_frequencyGroup);
    named(m_frequency, 1212);
    m_frequency->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    frequencyLayout->addWidget(m_frequency);
    m_runScheduling = new QPushButton(QStringLiteral("Run Scheduling..."), m_scheduling_box);
    named(m_runScheduling, 1206);
    schedulingLayout->addWidget(m_startGroup, 0, 0);
    schedulingLayout->addWidget(m_frequencyGroup, 0, 1);
    schedulingLayout->addWidget(m_runScheduling, 1, 1);
    for (QWidget* w : std::initializer_list<QWidget*>{m_startGroup, m_frequencyGroup, m_startDate,
                                                      m_startTime, m_frequency, m_runScheduling})
        m_scheduling_box->AddControl(w);
    m_scheduling_box->Init();
    connect(m_runScheduling, &QPushButton::clicked, this, &CComparisonWizardDlg::OnRunScheduling);
    // The group switches its controls; the schedule's state then has the last word.
    connect(m_scheduling_box, &CCheckGroupBox::checkChanged, this,
            [this](int) { ApplySchedulingState(); });

    m_start = new QPushButton(QStringLiteral("Start..."), this);
    named(m_start, 1200);
    m_close = new QPushButton(QStringLiteral("Close"), this);
    named(m_close, 1201);
    connect(m_start, &QPushButton::clicked, this, [this] { OnStart(); });
    connect(m_close, &QPushButton::clicked, this, &CComparisonWizardDlg::OnClose);

    // The pair list over the full width; under it the options, the report and the strategy
    // beside the scheduling; the buttons at the bottom right.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pairList, 1);
    auto* middle = new QGridLayout;
    middle->addWidget(m_selectAll, 0, 0);
    middle->addWidget(options, 1, 0, 2, 1);
    middle->addWidget(report, 1, 1);
    middle->addWidget(m_strategyGroup, 1, 2);
    middle->addWidget(m_scheduling_box, 2, 1, 1, 2);
    middle->setColumnStretch(1, 1);
    layout->addLayout(middle);
    // What the last scheduled run did, beside the buttons: seen on a desktop without a tray too.
    m_lastRunNote = new CElidedLabel(this);
    m_lastRunNote->setObjectName(QStringLiteral("lastScheduledRun"));
    m_lastRunNote->SetElideMode(Qt::ElideMiddle);
    m_lastRunNote->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_lastRunNote, 1);
    buttons->addWidget(m_start);
    buttons->addWidget(m_close);
    layout->addLayout(buttons);
}

// The dialog's own id needs a case of its own because findChild looks only at descendants. An id
// that no control carries gives null.
QWidget* CComparisonWizardDlg::GetControl(int id) const
{
    if (id == 629)
        return const_cast<CComparisonWizardDlg*>(this);
    return findChild<QWidget*>(QString::number(id));
}

// Mixed groups and a missing descriptor give false, and the batch is then treated as a table
// batch.
bool CComparisonWizardDlg::BothProcedureGroups() const
{
    return m_input.left && m_input.right && m_input.left->GetKind() == KQ_OBJ_PROCEDURES &&
           m_input.right->GetKind() == KQ_OBJ_PROCEDURES;
}

void CComparisonWizardDlg::FillPairs()
{
    m_pairList->DeleteAllRows();
    // Without a name on either side there is nothing to pair, so the emptied list is disabled.
    // Names on just one side still fill it.
    if (m_input.leftNames.isEmpty() && m_input.rightNames.isEmpty()) {
        m_pairList->setEnabled(false);
        return;
    }
    m_pairList->setEnabled(true);
    const auto pairs = KQPairNames(m_input.leftNames, m_input.rightNames);
    for (const auto& [left, right] : pairs) {
        const int row = m_pairList->InsertItem(m_pairList->GetItemCount(), QString());
        m_pairList->SetItemText(row, 1, left);
        m_pairList->SetItemText(row, 2, right);
        // Rows start unchecked: nothing is compared until the user picks it, by a click on the row
        // or with the Select All box.
        m_pairList->SetCheck(row, false);
    }
}

// Any stored value other than 0 means the XML report, and 0 means the screen, so exactly one of
// the two boxes is ticked afterwards. The scheduling controls depend on the report mode and are
// refreshed with it.
void CComparisonWizardDlg::ReadReportMode()
{
    const int on =
        KQGetSettingInt(Section(), QString::fromLatin1(KQ_SETTING_SAVE_REPORT_XML), 0, 1);
    m_reportXml->setChecked(on != 0);
    m_reportScreen->setChecked(on == 0);
    ApplySchedulingState();
}

void CComparisonWizardDlg::ReadAspectBoxes()
{
    // One integer holds all five aspects at bits 20 to 24. With a profile of 0x01100000, bits 20
    // and 24 are set, so "Compare structures" and "Compare data" are ticked and the other three
    // are cleared.
    const int profile = KQGetSettingInt(Section(), QString::fromLatin1(KQ_SETTING_PROFILE), 0, 0);
    for (int i = 0; i < 5; ++i)
        m_aspects[i]->setChecked((profile >> kAspectBits[i]) & 1);
}

void CComparisonWizardDlg::SetReportMode(bool on)
{
    // The boxes are not set from the argument but read back from the settings, so they show the
    // stored value even when the write did not succeed.
    KQSetSettingInt(Section(), QString::fromLatin1(KQ_SETTING_SAVE_REPORT_XML), on ? 1 : 0);
    KQReloadComparisonOptions();
    ReadReportMode();
}

void CComparisonWizardDlg::OnAspectClicked(int id)
{
    for (int i = 0; i < 5; ++i) {
        if (kAspectIds[i] != id)
            continue;
        // The profile is read again just before the change and only one bit is altered, so its
        // other bits survive. Clearing "Compare indexes", for example, removes bit 22 (0x00400000)
        // and leaves the rest as stored.
        int profile = KQGetSettingInt(Section(), QString::fromLatin1(KQ_SETTING_PROFILE), 0, 0);
        const int bit = 1 << kAspectBits[i];
        profile = m_aspects[i]->isChecked() ? (profile | bit) : (profile & ~bit);
        // A choice that could not be saved is not shown as made.
        if (!KQSetSettingInt(Section(), QString::fromLatin1(KQ_SETTING_PROFILE), profile))
            ReadAspectBoxes();
        KQReloadComparisonOptions();
    }
}

void CComparisonWizardDlg::OnOptions()
{
    KQEditComparisonOptions(this);
    // The options dialog works on the same settings, so both the aspect boxes and the report mode
    // are read again after it closes, whatever the user did there.
    ReadAspectBoxes();
    KQReloadComparisonOptions();
    ReadReportMode();
}

void CComparisonWizardDlg::OnBrowse()
{
    QString initial =
        KQGetSettingString(Section(), QStringLiteral("Comparison Report File"), QString(), 1);
    if (initial.isEmpty()) {
        // The program's folder is read-only: the reports' folder is the user's.
        const QString folder =
            QDir(KQGetUserDataDirectory()).filePath(QStringLiteral("XML Report Files"));
        // The suggested folder is created before the dialog opens, so it exists even when the user
        // then cancels.
        QDir().mkpath(folder);
        initial = folder + QStringLiteral("/ComparisonReport.xml");
    }
    const QString chosen = KQGetSaveFileName(this, QString(), initial,
                                             QStringLiteral("XML Files (*.xml);;All Files (*.*)"));
    // An empty answer means the dialog was cancelled, and the typed name stays. A chosen path goes
    // only into the edit field; it is not written to the settings here.
    if (!chosen.isEmpty())
        m_fileEdit->setText(chosen);
}

void CComparisonWizardDlg::UncheckRowIfEmpty(int row)
{
    if (row < 0 || row >= m_pairList->GetRowCount())
        return;
    // Whether a row may be checked depends on its two names as they stand in the list now, so this
    // has to run after each change of a name or a check mark. The buttons are refreshed because
    // the last checked row may just have been lost.
    if (!KQPairIsCheckable(m_pairList->GetItemText(row, 1), m_pairList->GetItemText(row, 2))) {
        m_pairList->SetCheck(row, false);
        UpdateButtons();
    }
}

void CComparisonWizardDlg::OnPairListClick(int row, int column)
{
    // A click below the rows changes nothing.
    if (row < 0 || row >= m_pairList->GetRowCount())
        return;
    if (column == 0) {
        // The mark is toggled without looking at the names. The call at the end of the method
        // takes it off again when the pair cannot be compared, so such a row seems not to react to
        // the click.
        m_pairList->SetCheck(row, m_pairList->GetCheck(row) == 0);
        m_pairList->viewport()->update();
        UpdateButtons();
    } else if (column == 1 || column == 2) {
        m_pairList->ShowCellCombo(row, column, column == 1 ? &m_leftChoices : &m_rightChoices);
    }
    UncheckRowIfEmpty(row);
}

void CComparisonWizardDlg::OnEndEditSubItem(int row, int column)
{
    // A new choice can leave the row without a pair that can be compared, and its check mark must
    // then go. Edits in other columns do not affect that.
    if (column == 1 || column == 2)
        UncheckRowIfEmpty(row);
}

void CComparisonWizardDlg::OnSelectAll()
{
    const bool on = m_selectAll->isChecked();
    // Rows that cannot be compared stay unchecked even when the box is ticked, which keeps the
    // same rule as a single click. Clearing the box unchecks every row.
    for (int row = 0; row < m_pairList->GetRowCount(); ++row)
        m_pairList->SetCheck(row, on && KQPairIsCheckable(m_pairList->GetItemText(row, 1),
                                                          m_pairList->GetItemText(row, 2)));
    m_pairList->viewport()->update();
    UpdateButtons();
}

void CComparisonWizardDlg::UpdateButtons()
{
    // One checked row is enough, so the loop stops at the first. While a schedule is armed, Start
    // is off even with checked rows, so a manual run cannot be started from the button in between.
    bool checked = false;
    for (int row = 0; row < m_pairList->GetRowCount() && !checked; ++row)
        checked = m_pairList->GetCheck(row) != 0;
    const bool armed = m_scheduler.armed();
    m_start->setEnabled(checked && !armed);
    // While armed the button ends the schedule.
    m_runScheduling->setEnabled(armed || (checked && m_scheduling_box->GetCheck()));
}

std::vector<KQComparePair> CComparisonWizardDlg::CheckedPairs() const
{
    std::vector<KQComparePair> pairs;
    for (int row = 0; row < m_pairList->GetRowCount(); ++row) {
        const QString left = m_pairList->GetItemText(row, 1);
        const QString right = m_pairList->GetItemText(row, 2);
        // A row without a name to compare is never sent.
        if (m_pairList->GetCheck(row) && KQPairIsCheckable(left, right))
            pairs.push_back(KQComparePair{left, right, row});
    }
    return pairs;
}

std::shared_ptr<const KQPairObjectResolver>
CComparisonWizardDlg::MakeResolver(const std::vector<KQComparePair>& pairs) const
{
    // Looks up every name of the given pairs before the run starts, so the run works from stored
    // descriptors and not from the trees. Side 0 is left and side 1 is right; a side without a
    // tree or a group gets no entries.
    auto resolver = std::make_shared<KQPairObjectResolver>();
    const KQTreeModel* trees[2] = {m_input.leftTree, m_input.rightTree};
    const KQTableInfo* groups[2] = {m_input.left, m_input.right};
    for (int side = 0; side < 2; ++side) {
        if (!trees[side] || !groups[side])
            continue;
        const int member = KQMemberKind(groups[side]->GetKind());
        for (const KQComparePair& pair : pairs) {
            const QString& name = side ? pair.right : pair.left;
            if (name.isEmpty())
                continue;
            // Each lookup starts from a fresh copy of the group's descriptor, with the fields
            // cleared and the name and member kind set. The group's own descriptor keeps its name
            // and fields. A name that is not found is still recorded, as nullopt, which differs
            // from a name that was never looked up.
            KQTableInfo table(*groups[side]);
            table.ClearFields();
            table.m_name = name;
            table.SetKind(member);
            if (KQTableInfoFromSelection(member, trees[side], name, &table))
                resolver->Add(side, name, table);
            else
                resolver->Add(side, name, std::nullopt);
        }
        // The group's kind back on the connection.
        KQTableInfo(*groups[side]).SetKind(groups[side]->GetKind());
    }
    return resolver;
}

int CComparisonWizardDlg::OnStart()
{
    // A keep-alive round still under way has the sessions: the run waits for them (a second
    // Start meanwhile does nothing).
    if (m_settling)
        return 0;
    if (m_keeper && m_keeper->Busy()) {
        // Settle can let further events in while it waits, and the flag is what turns away a
        // second Start arriving then. It is set only around this call.
        m_settling = true;
        m_keeper->Settle();
        m_settling = false;
    }
    // The old verdicts are cleared on all rows, not just the checked ones. The count of pairs not
    // compared reads this column after the run and would otherwise pick up leftovers.
    for (int row = 0; row < m_pairList->GetRowCount(); ++row)
        m_pairList->SetItemText(row, 3, QString());
    // Taken before the run, because the run may uncheck rows as it goes.
    const std::vector<KQComparePair> pairs = CheckedPairs();
    const bool procedures = BothProcedureGroups();
    // A run of an armed schedule: nobody watches it.
    const bool scheduled = m_scheduler.armed();
    // Reset before the early returns, so a Start that runs nothing leaves an empty record and not
    // the previous run's result.
    m_lastRun = LastRun();
    int ran = 0;
    if (m_reportXml->isChecked()) {
        const QString typed = m_fileEdit->text();
        if (typed.isEmpty()) {
            KQMessageBox(this, QStringLiteral("VYM"),
                         QStringLiteral("XML File name is not determined"), kProgramIcon,
                         kq::MB_OK);
            m_fileEdit->setFocus();
            return 0;
        }
        if (pairs.empty())
            return 0;
        // A name without a folder goes into the workspace's folder, not the one the program
        // was started from.
        const QString resolved = KQResolveComparisonReportPath(typed);
        // The extension test ignores case and looks only at the last four characters. A path
        // ending in "Daily.XML" is kept, "Daily" becomes "Daily.xml" and "Daily.txt" becomes
        // "Daily.txt.xml".
        QString fileName =
            resolved.right(4).compare(QStringLiteral(".xml"), Qt::CaseInsensitive) == 0
                ? resolved
                : resolved + QStringLiteral(".xml");
        // Outside a schedule the rows are unchecked and the written path is remembered.
        KQComparisonScheduler::RunFlags flags;
        if (scheduled) {
            // Existence is tested on the full path with its extension, the name the report would
            // really get. The same flags later decide about unchecking rows, remembering the name
            // and keepTakenName.
            flags = KQComparisonScheduler::armedRunFlags(m_frequency->time(),
                                                         QFileInfo::exists(fileName));
            // A repeating schedule keeps every report: an existing one is not overwritten.
            if (flags.timeStampExisting)
                fileName = KQComparisonScheduler::timeStampedName(fileName, Now());
        }
        KQCompareToFileInfo info;
        info.left = m_input.left;
        info.right = m_input.right;
        info.type = procedures ? KQ_REPORT_PROCEDURE_PAIRS : KQ_REPORT_TABLE_PAIRS;
        info.pairs = pairs;
        // Procedure pairs run without a resolver; for the others the tree lookup happens here,
        // before the run begins.
        info.resolver = procedures ? nullptr : MakeResolver(pairs);
        info.pairStatus = m_status.get();
        info.uncheckPairRow = flags.uncheckPairRow ? 1 : 0;
        info.rememberSecondName = flags.rememberSecondName ? 1 : 0;
        // The name as typed is passed beside the resolved path, so the two can differ by folder,
        // extension and time stamp.
        info.secondFileName = typed;
        info.fileName = fileName;
        info.unattended = scheduled;
        info.keepTakenName = flags.timeStampExisting;
        // The run answers through info as well: reportPath, when filled, replaces the name worked
        // out above, and failure holds the reason of a failed run.
        const int outcome = KQRunCompareToFile(info, this);
        if (!info.reportPath.isEmpty())
            fileName = info.reportPath;
        m_lastRun.failure = info.failure;
        // A finished or stopped run has written its report: the user is told where (a
        // scheduled run says so in its tray message).
        if (outcome == 1)
            m_lastRun.report = fileName;
        if (outcome == 1 && !scheduled)
            KQMessageBox(this, QStringLiteral("Comparison Wizard"),
                         QStringLiteral("The comparison report was saved to\n%1").arg(fileName),
                         kProgramIcon, kq::MB_OK | kq::MB_ICONINFORMATION);
        // This counts as a run whatever the outcome was; m_lastRun.failure and m_lastRun.report
        // tell how it ended.
        ran = 1;
    } else if (!pairs.empty() && m_input.left && m_input.right) {
        // The screen mode needs both descriptors, since they are copied below. Without them, or
        // without a pair, ran stays 0.
        auto input = std::make_shared<KQPackageInput>();
        input->pairs = pairs;
        input->resolver = procedures ? nullptr : MakeResolver(pairs);
        // A plain pointer to the wizard's own sink; the wizard outlives this modal dialog.
        input->pairStatus = m_status.get();
        input->uncheckPairRow = 1;
        // The dialog is given pointers to these copies, so they are declared before it and are
        // destroyed after it.
        KQTableInfo left(*m_input.left), right(*m_input.right);
        CDiffDlg dialog(procedures ? KQ_DIFF_PROCEDURE_PACKAGE : KQ_DIFF_PACKAGE, &left, &right,
                        this);
        dialog.SetPackageInput(input);
        dialog.SetOfferResultsWhenIdentical(true);
        dialog.SetCloseSilentlyWhenIdentical(false);
        dialog.SetUnattended(scheduled);
        dialog.exec();
        m_lastRun.failure = dialog.GetRunFailure();
        ran = 1;
    }
    // The verdicts queued by the run land before anything else is looked at.
    QCoreApplication::sendPostedEvents(m_pairList);
    // The verdict texts can be counted only now that the queued calls have been delivered; before
    // that the column could still be empty. For five pairs of which two carry
    // KQ_PAIR_NOT_COMPARED, pairs becomes 5 and notCompared 2.
    if (ran) {
        m_lastRun.pairs = static_cast<int>(pairs.size());
        for (const KQComparePair& pair : pairs)
            if (pair.row < m_pairList->GetRowCount() &&
                m_pairList->GetItemText(pair.row, 3) == QLatin1String(KQ_PAIR_NOT_COMPARED))
                ++m_lastRun.notCompared;
    }
    // Clearing the box by code does not send clicked, so OnSelectAll does not run and rows still
    // checked keep their marks. UpdateButtons then looks at what the run left checked.
    m_selectAll->setChecked(false);
    UpdateButtons();
    return ran;
}
