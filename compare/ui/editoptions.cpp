/*
 * Runs the comparison options dialog and brings an accepted edit into effect. The order is store
 * first, then apply: the options go to the settings, then the unmappable character is set, then
 * either the registered listener or KQReloadComparisonOptions refreshes the current record. A
 * failed store reloads the record instead and reports nothing changed.
 */
#include "compare/ui/editoptions.h"

#include "compare/ui/comparisonoptionsdlg.h"
#include "compare/ui/waitcursor.h"
#include "controls/gridoptions.h"
#include "core/appcontext.h"
#include "core/options/comparisonoptions.h"
#include "core/settings/settings.h"
#include "platform/writefailure.h"
#include "platform/messagebox.h"
#include "platform/wintypes.h"

namespace {

KQReportModeListener& Listener()
{
    // A local static is built on the first call, so the listener can be set at any point of the
    // program's start.
    static KQReportModeListener listener;
    return listener;
}

} // namespace

KQReportModeListener KQSetReportModeListener(KQReportModeListener listener)
{
    // The old listener is moved out before the new one takes its place, so a caller can put it
    // back later. An empty function removes the listener.
    KQReportModeListener before = std::move(Listener());
    Listener() = std::move(listener);
    return before;
}

int KQEditComparisonOptions(QWidget* parent)
{
    const KQComparisonOptions current = KQCurrentComparisonOptions();
    CComparisonOptionsDlg dialog(parent);
    dialog.SetComparisonOptions(&current);
    if (dialog.exec() != kq::IDOK)
        return 0;

    const KQComparisonOptions edited = dialog.GetComparisonOptions();
    bool stored = false;
    {
        // The inner block ends the wait cursor and the failure mark before any message box opens.
        KQWaitCursor wait;
        KQSettingsFailureToldHere told;   // said below in the options' own words
        stored = KQStoreComparisonOptions(edited);
    }
    if (!stored) {
        // Said to the window that asked; the session goes on with what the file holds.
        KQTrace("KQEditComparisonOptions - the comparison options were not stored\n");
        KQMessageBox(parent, QStringLiteral("Comparison Options"),
                     QStringLiteral("The comparison options could not be saved."),
                     kq::KQ_IDR_MAINFRAME, kq::MB_OK | kq::MB_ICONEXCLAMATION);
        KQReloadComparisonOptions();
        return 0;
    }
    KQWaitCursor wait;
    // Set here because only the branch without a listener is sure to run
    // KQReloadComparisonOptions, which sets it too.
    KQSetUnmappableChar(edited.chUnmappable);
    const bool report = edited.nSaveReportToXml != 0;
    if (Listener()) {
        Listener()(report);
    } else {
        KQReloadComparisonOptions();
    }
    // Written as 0 or 1 whatever non-zero value the record holds. A failure here is only traced:
    // the options are already in effect, so the answer stays 1.
    if (!KQSetSettingInt(QString::fromLatin1(KQ_SETTINGS_COMPARE_SECTION),
                         QString::fromLatin1(KQ_SETTING_SAVE_REPORT_XML), report ? 1 : 0))
        KQTrace("KQEditComparisonOptions - \"Save report to XML\" was not stored\n");
    return 1;
}

KQComparisonOptions KQReloadComparisonOptions()
{
    KQComparisonOptions reloaded;
    KQLoadComparisonOptions(&reloaded);
    KQSetCurrentComparisonOptions(reloaded);
    KQSetUnmappableChar(reloaded.chUnmappable);
    // The grid options are read, changed and written back whole, so settings other than the
    // comparison flags keep their values.
    KQGridViewOptions grid = KQGetGridViewOptions();
    grid.TakeComparisonFlags(reloaded);
    KQSetGridViewOptions(grid);
    return reloaded;
}
