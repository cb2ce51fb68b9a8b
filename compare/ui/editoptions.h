#pragma once
// Tools > "Comparison Options...": the comparison options dialog over the program's current
// record, and on OK everything it edits stored in the application settings and put in effect.
// The main window and the batch comparison wizard run the same function.

#include "core/options/comparisonoptions.h"
#include "kqcompareui_export.h"

#include <functional>

class QWidget;

// Who shows the XML report mode (the main window's button): told the mode after OK, it stores
// "Save report to XML" and reloads the program's record from the settings. Without one the
// record is reloaded here. Returns the one set before.
using KQReportModeListener = std::function<void(bool on)>;
KQCOMPAREUI_EXPORT KQReportModeListener KQSetReportModeListener(KQReportModeListener listener);

// Runs the dialog modally over parent on a copy of the current record. Anything but OK: 0 and
// nothing changes. OK: the eight masks (the package profile with its five aspect bits only),
// the TRUE and FALSE texts, "Unmappable char" and "Save report to XML" stored, the program-wide
// replacement character set, the report mode handed to the listener, "Save report to XML"
// stored once more; 1. When the options could not be stored (every stored value then stays as
// it was), the parent is told, the current record is loaded again from the file, and the answer
// is 0.
KQCOMPAREUI_EXPORT int KQEditComparisonOptions(QWidget* parent);

// Loads the stored comparison options into the program's current record, with the unmappable
// character and the record grids' comparison flags; answers the record.
KQCOMPAREUI_EXPORT KQComparisonOptions KQReloadComparisonOptions();
