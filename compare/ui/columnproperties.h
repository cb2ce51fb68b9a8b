#pragma once
// The detailed comparison of one selected column pair: each descriptor names a table, view or
// virtual table and, as its selected field (KQTableInfo::m_fieldName), one column.

#include "core/options/comparisonoptions.h"
#include "kqcompareui_export.h"

class KQTableInfo;
class QWidget;

// Reads both columns and compares them without their ordinal positions (the options' column
// flags): 1 identical, 0 different, or a descriptor missing, or a column that could not be
// read. With show: "The selected columns are identical.", or the two columns side by side in
// the record details dialog (a column missing on one side beside an empty one), or a box that
// says which column could not be read or was found on neither side (never "identical" then).
KQCOMPAREUI_EXPORT int KQCompareColumnProperties(KQTableInfo* left, KQTableInfo* right, int show,
                                                 const KQComparisonOptions& options,
                                                 QWidget* parent = nullptr);
// The same under the program's current comparison options.
KQCOMPAREUI_EXPORT int KQCompareColumnProperties(KQTableInfo* left, KQTableInfo* right, int show);
