// The main window's Compare commands: the nine comparisons of the left form's selection against
// the right one's, the XML report button, the drop-down items of the comparison buttons and
// Tools > Comparison Options.

#include "app/commandregistry.h"
#include "app/commandwaitcursor.h"
#include "app/comparisonengine.h"
#include "app/data/commandids.h"
#include "app/data/commandtables.h"
#include "app/mainformdlg.h"
#include "app/mainframe.h"

#include "app/commandwaitcursor.h"
#include "compare/merge/comparevalues.h"
#include "controls/colorstatusbar.h"
#include "compare/ui/autosortingdlg.h"
#include "compare/ui/comparetofile.h"
#include "compare/ui/editoptions.h"
#include "controls/gridoptions.h"
#include "core/appcontext.h"
#include "core/programinfo.h"
#include "core/settings/settings.h"
#include "dbaccess/connection.h"
#include "dbaccess/tree/treetableinfo.h"
#include "navigator/objectpropertiesdlg.h"
#include "platform/messagebox.h"
#include "platform/wintypes.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <exception>
#include <optional>

namespace {

// The values index kCommands, so both lists must keep the same order. kAspectCount stays last
// because it sizes the table and bounds the check in RunCompareCommand.
enum Aspect : int
{
    kColumns,
    kStructure,
    kPrimaryKeys,
    kIndexes,
    kForeignKeys,
    kData,
    kProcedures,
    kSql,
    kWizard,
    kAspectCount
};

// One row per comparison. Both command ids of a row are connected to the same RunCompareCommand
// call, so the toolbar button and the menu item cannot drift apart.
struct CompareCommand
{
    int first;      // the comparison toolbar's button
    int second;     // the Compare menu's item and the navigators' popups
    int tip;        // 0: none
    int reportType; // 0: always on screen
    // Used only to name the command in the trace log when an exception ends it.
    const char* handler;
};

// Rows stand in Aspect order: kData is 5, so kCommands[5] must be the data row with tip 6 and
// KQ_REPORT_DATA. The array has a fixed size, so a forgotten row at the end would still compile,
// as zeros. Column comparison and the wizard have report type 0 and therefore run on screen even
// while "Save report to XML" is on.
constexpr CompareCommand kCommands[kAspectCount] = {
    {KQ_CMD_BUTTON_COMPARE_COLUMNS, KQ_CMD_COMPARE_COLUMNS, 2, 0, "OnCompareColumns"},
    {KQ_CMD_BUTTON_COMPARE_STRUCTURE, KQ_CMD_COMPARE_STRUCTURE, 5, KQ_REPORT_STRUCTURES,
     "OnCompareStructure"},
    {KQ_CMD_BUTTON_COMPARE_PRIMARY_KEYS, KQ_CMD_COMPARE_PRIMARY_KEYS, 4, KQ_REPORT_PRIMARY_KEYS,
     "OnComparePrimaryKeys"},
    {KQ_CMD_BUTTON_COMPARE_INDEXES, KQ_CMD_COMPARE_INDEXES, 3, KQ_REPORT_INDEXES,
     "OnCompareIndexes"},
    {KQ_CMD_BUTTON_COMPARE_FOREIGN_KEYS, KQ_CMD_COMPARE_FOREIGN_KEYS, 0, KQ_REPORT_FOREIGN_KEYS,
     "OnCompareForeignKeys"},
    {KQ_CMD_BUTTON_COMPARE_DATA, KQ_CMD_COMPARE_DATA, 6, KQ_REPORT_DATA, "OnCompareData"},
    {KQ_CMD_BUTTON_COMPARE_PROCEDURES, KQ_CMD_COMPARE_PROCEDURES, 0, KQ_REPORT_PROCEDURES,
     "OnCompareStoreProcedures"},
    {KQ_CMD_BUTTON_COMPARE_SQL, KQ_CMD_COMPARE_SQL, 8, KQ_REPORT_QUERIES, "OnCompareSql"},
    {KQ_CMD_BUTTON_PACKAGE_WIZARD, KQ_CMD_PACKAGE_WIZARD, 7, 0, "OnBatchComparisonWizard"},
};

// The tab of a form that shows the table's data.
constexpr int kDataTab = 2;

const QString kCompareSection = QString::fromLatin1(KQ_SETTINGS_COMPARE_SECTION);

// The setting a drop-down item's bit belongs to (null when the item belongs to no menu or the
// shared menu was opened by no button of its own).
const char* ToggleSetting(int item, int maskButton)
{
    // The three range tests rely on each menu's item ids being consecutive: five here, six for the
    // foreign key items, four for the mask items. A new item needs its range widened as well.
    if (item >= KQ_CMD_PROFILE_STRUCTURES && item < KQ_CMD_PROFILE_STRUCTURES + 5)
        return KQ_SETTING_PROFILE;
    if (item >= KQ_CMD_FK_CASE_SENSITIVE && item < KQ_CMD_FK_CASE_SENSITIVE + 6)
        return KQ_SETTING_FOREIGN_KEY_MASK;
    // Several buttons can share this menu, so the item alone does not tell which setting it
    // belongs to; the button that last opened the menu decides. Before any has opened it the
    // button is 0.
    if (item >= KQ_CMD_MASK_CASE_SENSITIVE && item < KQ_CMD_MASK_CASE_SENSITIVE + 4) {
        const KQDropDownButton* d = KQFindDropDownButton(maskButton);
        return d && d->menu == KQ_MENU_DROPDOWN_MASK ? d->settingKey : nullptr;
    }
    return nullptr;
}

} // namespace

void CMainFrame::ConnectCompareCommands()
{
    // The handlers run long after this loop has ended, so each captures its own copy of the aspect
    // number.
    for (int aspect = 0; aspect < kAspectCount; ++aspect) {
        const CompareCommand& c = kCommands[aspect];
        SetCommandHandler(c.first, [this, aspect] { RunCompareCommand(aspect); });
        SetCommandHandler(c.second, [this, aspect] { RunCompareCommand(aspect); });
    }
    SetCommandHandler(KQ_CMD_SAVE_REPORT_XML, [this] { OnToggleSaveReportToXml(); });
    // A menu shared by several buttons comes up once for each of them; the HasHandler test
    // connects its items only the first time and leaves alone any command that already has its own
    // handler. The handlers set after this loop replace whatever it connected for the same id.
    for (const KQDropDownButton& d : KQDropDownButtons())
        for (const KQMenuEntry& e : KQMenuEntries(d.menu))
            if (!e.IsSeparator() && !m_commands->HasHandler(e.id)) {
                const int item = e.id;
                SetCommandHandler(item, [this, item] { OnToggleProfileItem(item); });
            }
    SetCommandHandler(KQ_CMD_COMPARISON_OPTIONS, [this] { EditComparisonOptions(); });
    SetCommandHandler(KQ_CMD_COMPARE_SINGLE_INDEX, [this] { CompareSingleIndex(); });
    // Lets a change of the report mode made elsewhere reach this window's XML button through
    // SetSaveReportToXml.
    KQSetReportModeListener([this](bool on) { SetSaveReportToXml(on); });
}

// This and the eight methods after it are entry points for direct calls. The connected commands go
// straight to RunCompareCommand, so code added to one of these would not run for the button or the
// menu item. A direct call also does not ask whether the command is enabled.
void CMainFrame::OnCompareColumns()
{
    RunCompareCommand(kColumns);
}
void CMainFrame::OnCompareStructure()
{
    RunCompareCommand(kStructure);
}
void CMainFrame::OnComparePrimaryKeys()
{
    RunCompareCommand(kPrimaryKeys);
}
void CMainFrame::OnCompareIndexes()
{
    RunCompareCommand(kIndexes);
}
void CMainFrame::OnCompareForeignKeys()
{
    RunCompareCommand(kForeignKeys);
}
void CMainFrame::OnCompareData()
{
    RunCompareCommand(kData);
}
void CMainFrame::OnCompareStoreProcedures()
{
    RunCompareCommand(kProcedures);
}
void CMainFrame::OnCompareSql()
{
    RunCompareCommand(kSql);
}
void CMainFrame::OnBatchComparisonWizard()
{
    RunCompareCommand(kWizard);
}

// Runs one comparison from start to end: tip, order-field question, copies of both selections,
// then a report job or an engine call on screen, and last the check for lost connections. The
// early returns leave before anything is compared.
void CMainFrame::RunCompareCommand(int aspect)
{
    if (aspect < 0 || aspect >= kAspectCount || !m_forms[0] || !m_forms[1])
        return;
    const CompareCommand& command = kCommands[aspect];
    try {
        // Sets the choice afresh for every data comparison, so an answer given in an earlier run
        // does not carry over. AskOrderFields may replace it, and CompareCall reads it afterwards.
        if (aspect == kData)
            SetOrderFieldChoice(m_ComparisonOptions.nDataAutoSort != 0);
        // Only the low word counts: 0x10001 gives 1 and the command goes on, while a low word of 2
        // ends it here.
        if (command.tip != 0 && (ShowTip(command.tip, true) & 0xFFFF) != 1)
            return;
        // Compare Structure shows the wait cursor from here to the end of the command, report job
        // included. The other comparisons get it only around the engine call on screen, so Compare
        // Data asks its question without it.
        std::optional<CommandWaitCursor> wholeCommand;
        if (aspect == kStructure)
            wholeCommand.emplace();
        // Must come before the copies and CompareCall: it can move a form off its data tab, and it
        // sets the order-field choice that the call record takes over.
        if (aspect == kData && !AskOrderFields())
            return;

        // The command works on copies: nothing it starts changes the forms' records.
        KQTableInfo left = m_forms[0]->m_Selection;
        KQTableInfo right = m_forms[1]->m_Selection;
        // The call record points at the two local copies, so they must outlive every use of it.
        // What is refilled in left and right further down is therefore seen through the call too.
        const KQCompareCall call = CompareCall(&left, &right);
        const CRecordListCtrl* lists[2] = {nullptr, nullptr};
        if (aspect == kSql)
            lists[0] = SqlResultList(0), lists[1] = SqlResultList(1);

        // Only CompareData changes this. The other comparisons and report jobs keep 1 and report a
        // broken session through the connection's lost flag alone.
        int result = 1;
        // All three conditions are needed for a report; if one fails, the comparison runs on
        // screen instead. With the XML mode on, Compare Columns still takes the other branch
        // because its report type is 0.
        if (m_ComparisonOptions.nSaveReportToXml && command.reportType != 0 &&
            m_engine->CanCompareToFile()) {
            KQCompareToFileInfo job;
            job.Clear();
            // Both copies are filled again as tables, looked up by name in each side's navigator
            // tree. Procedures are left out because the lookup is for KQ_OBJ_TABLE.
            if (command.reportType != KQ_REPORT_PROCEDURES) {
                KQTableInfoFromSelection(KQ_OBJ_TABLE, NavigatorTree(0), left.m_name, &left);
                KQTableInfoFromSelection(KQ_OBJ_TABLE, NavigatorTree(1), right.m_name, &right);
            }
            job.left = &left;
            job.right = &right;
            job.leftList = lists[0];
            job.rightList = lists[1];
            job.type = command.reportType;
            // A report job marks a side whose session it found gone, as the comparisons do.
            if (m_engine->RunCompareToFile(call, job, this) == 1 && !job.reportPath.isEmpty())
                m_wndStatusBar->ShowMessage(
                    QStringLiteral("Comparison report saved: %1").arg(job.reportPath));
        } else {
            std::optional<CommandWaitCursor> aroundCall;
            if (!wholeCommand)
                aroundCall.emplace();
            switch (aspect) {
            case kColumns:
                m_engine->CompareColumnProperties(call);
                break;
            case kStructure:
                m_engine->CompareStructures(call);
                break;
            case kPrimaryKeys:
                m_engine->ComparePrimaryKeys(call);
                break;
            case kIndexes:
                m_engine->CompareIndexes(call);
                break;
            case kForeignKeys:
                m_engine->CompareForeignKeys(call);
                break;
            case kData:
                result = m_engine->CompareData(call);
                break;
            case kProcedures:
                m_engine->CompareStoreProcedures(call);
                break;
            case kSql:
                m_engine->CompareSqlQueryResults(call, lists[0], lists[1]);
                break;
            case kWizard:
                m_engine->RunComparisonWizard(call, NavigatorTree(0), NavigatorTree(1), this);
                // The wizard may have changed the report mode and the aspects: the frame's
                // record and its XML button follow, nothing is stored again.
                LoadComparisonOptions();
                // The mark and the picture are set directly because SetSaveReportToXml would run
                // the button's command, which writes the setting.
                m_commands->SetChecked(KQ_CMD_SAVE_REPORT_XML,
                                       m_ComparisonOptions.nSaveReportToXml != 0);
                SetXmlButtonIcon(m_ComparisonOptions.nSaveReportToXml != 0);
                break;
            default:
                break;
            }
        }
        // A data comparison that ended on a database error, or any comparison that found a
        // side's session gone: the broken connections are closed once this command is over.
        const bool lost = (left.m_connection && left.m_connection->m_connectionLost) ||
                          (right.m_connection && right.m_connection->m_connectionLost);
        // The call is queued, so it runs from the event loop after this method has returned and
        // its copies and call record are no longer in use.
        if ((aspect == kData && result == 0) || lost)
            QMetaObject::invokeMethod(this, &CMainFrame::OnFatalDbError, Qt::QueuedConnection);
    } catch (const std::exception& e) {
        // Exceptions stop here, since Qt does not support throwing them through its event
        // handling. They are written to the trace log and no message is shown.
        KQTrace("CMainFrame::%s - exception '%s'\n", command.handler, e.what());
    } catch (...) {
        KQTrace("CMainFrame::%s - unknown exception\n", command.handler);
    }
}

// Works from the active form: without its Indexes tab in front, or without an index selected
// there, nothing happens. If only the other side lacks a selection, the user is told which list to
// choose from.
void CMainFrame::CompareSingleIndex()
{
    if (!m_forms[0] || !m_forms[1])
        return;
    constexpr int kIndexesTab = 4;
    const int active = GetActiveFormSide() == 1 ? 1 : 0;
    if (m_forms[active]->m_nCurrentTab != kIndexesTab)
        return;
    QString indexes[2];
    // The other form need not show its Indexes tab; its pane is read all the same. A pane of
    // another type, or none, leaves the name empty, which counts as no selection.
    for (int side = 0; side < 2; ++side)
        if (auto* pane = qobject_cast<CObjectPropertiesDlg*>(m_forms[side]->GetPane(kIndexesTab)))
            indexes[side] = pane->GetSelectedFirstColumnText();
    if (indexes[active].isEmpty())
        return;
    // With the right form active, active is 1 and other is 0, so the message names the left list.
    const int other = 1 - active;
    if (indexes[other].isEmpty()) {
        KQMessageBox(this, KQGetProductTitleText(),
                     QStringLiteral("From the %1 list, choose an index for comparison.")
                         .arg(other == 0 ? QStringLiteral("left") : QStringLiteral("right")),
                     kq::KQ_IDR_MAINFRAME, kq::MB_OK | kq::MB_ICONINFORMATION);
        return;
    }
    try {
        // The command works on copies: nothing it starts changes the forms' records.
        KQTableInfo left = m_forms[0]->m_Selection;
        KQTableInfo right = m_forms[1]->m_Selection;
        const KQCompareCall call = CompareCall(&left, &right);
        {
            CommandWaitCursor wait;
            m_engine->CompareSingleIndex(call, left.m_name, right.m_name, indexes[0], indexes[1]);
        }
        // A side whose session the comparison found gone is closed once the command is over.
        if ((left.m_connection && left.m_connection->m_connectionLost) ||
            (right.m_connection && right.m_connection->m_connectionLost))
            QMetaObject::invokeMethod(this, &CMainFrame::OnFatalDbError, Qt::QueuedConnection);
    } catch (const std::exception& e) {
        KQTrace("CMainFrame::CompareSingleIndex - exception '%s'\n", e.what());
    } catch (...) {
        KQTrace("CMainFrame::CompareSingleIndex - unknown exception\n");
    }
}

// Options and order-field choice are taken as they stand at this moment, so call it after any
// question that may change them. The two records are only pointed to and stay the caller's. A tree
// is null when its side has no navigator.
KQCompareCall CMainFrame::CompareCall(KQTableInfo* left, KQTableInfo* right) const
{
    KQCompareCall call;
    call.left = left;
    call.right = right;
    call.options = m_ComparisonOptions;
    call.orderFieldChoice = KQOrderFieldChoice();
    call.leftTree = NavigatorTree(0);
    call.rightTree = NavigatorTree(1);
    return call;
}

// Uses both forms without testing them, so the caller must have checked that they exist. If the
// right form refuses to leave its data tab, the left one may already have been switched and stays
// so.
bool CMainFrame::AskOrderFields()
{
    // A data grid that keeps new records (the user cancelled its question) stops the command.
    for (CMainFormDlg* form : m_forms)
        if (form->m_nCurrentTab == kDataTab && !form->SwitchToTab(KQ_TAB_CONNECTIONS))
            return false;
    const KQTableInfo* selections[2] = {&m_forms[0]->m_Selection, &m_forms[1]->m_Selection};
    if (m_ComparisonOptions.nDataAutoSort ||
        (!selections[0]->m_orderBy.IsEmpty() && !selections[1]->m_orderBy.IsEmpty()))
        return true;

    CAutoSortingDlg dialog(this);
    // Only a connected side without order fields is named in the dialog. If the left table has
    // them and the right has not, side 0 gets empty texts and side 1 its database, owner and table
    // name.
    for (int side = 0; side < 2; ++side) {
        const KQTableInfo* s = selections[side];
        if (!s->m_orderBy.IsEmpty() || !s->m_connection)
            dialog.SetSide(side, QString(), QString(), QString());
        else
            dialog.SetSide(side, s->m_connection->m_databaseName, s->m_connection->m_owner,
                           s->m_name);
    }
    const int answer = dialog.exec();
    // Stored even when the answer is to cancel; the next Compare Data sets the choice again before
    // it is used.
    KQSetOrderFieldChoice(answer);
    return answer != CAutoSortingDlg::CancelOperation;
}

// ----------------------------------------------------------------------- XML report mode

void CMainFrame::OnToggleSaveReportToXml()
{
    // The button has already changed, so this is the new state, unlike in OnToggleProfileItem.
    const bool on = m_commands->IsChecked(KQ_CMD_SAVE_REPORT_XML);
    SetXmlButtonIcon(on);
    // Has to be stored before the reload, which takes the options from the settings and would
    // otherwise bring back the old mode.
    KQSetSettingInt(kCompareSection, QString::fromLatin1(KQ_SETTING_SAVE_REPORT_XML), on ? 1 : 0);
    LoadComparisonOptions();
}

// ------------------------------------------------------------------------- drop-down items

void CMainFrame::OnToggleProfileItem(int item)
{
    // This is the state before the click; the next line flips the mark.
    const bool checked = m_commands->IsChecked(item);
    m_commands->SetChecked(item, !checked);
    const char* setting = ToggleSetting(item, GetDropDownButton(KQ_MENU_DROPDOWN_MASK));
    if (!setting)
        return;
    const QString key = QString::fromLatin1(setting);
    auto mask = static_cast<std::uint32_t>(KQGetSettingInt(kCompareSection, key, 0, 0));
    const std::uint32_t bit = KQDropDownItemBit(item);
    // Changes the item's own bit and keeps the others. With a stored mask of 5 and an item bit of
    // 4, a checked item leaves 1; choosing it again brings back 5.
    mask = checked ? (mask & ~bit) : (mask | bit);
    KQSetSettingInt(kCompareSection, key, static_cast<int>(mask));
    LoadComparisonOptions();
}

// ------------------------------------------------------------------------------- options

void CMainFrame::EditComparisonOptions()
{
    KQEditComparisonOptions(this);
}

// Run after every change to the stored comparison settings. It overwrites m_ComparisonOptions, so
// a value changed only in that record and not stored is lost.
void CMainFrame::LoadComparisonOptions()
{
    KQLoadComparisonOptions(&m_ComparisonOptions);
    KQSetCurrentComparisonOptions(m_ComparisonOptions);
    KQSetUnmappableChar(m_ComparisonOptions.chUnmappable);
    // The grid options are read, changed and set back as a whole, so that settings other than the
    // comparison flags, such as the row colours, are kept.
    KQGridViewOptions grid = KQGetGridViewOptions();
    grid.TakeComparisonFlags(m_ComparisonOptions);
    KQSetGridViewOptions(grid);
}
