#pragma once
// The detailed comparison of one selected column pair (each descriptor names a table, view or
// virtual table and, as its selected field (KQTableInfo::m_fieldName), one column), and of one
// named index pair.

#include "core/options/comparisonoptions.h"
#include "kqcompareui_export.h"

#include <QString>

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

// Reads the indexes of both tables and compares the two named ones (an index of several columns
// by its last column item): 1 identical, 0 different, missing, a descriptor or name missing, or
// a read that failed. A failed read is shown once (the catalog reader's box, or its text) and,
// when the side's session is gone, marks that side's connection lost for the caller to close.
// With show: "The indexes are identical.", the two indexes side by side in the record details
// dialog (read-only), or "The Index %s in Table %s is not present" naming the left index and
// table when the left one is missing, else the right ones.
KQCOMPAREUI_EXPORT int KQCompareSingleIndex(KQTableInfo* left, KQTableInfo* right,
                                            const QString& leftTable, const QString& rightTable,
                                            const QString& leftIndex, const QString& rightIndex,
                                            int show, const KQComparisonOptions& options,
                                            QWidget* parent = nullptr);
// The same under the program's current comparison options.
KQCOMPAREUI_EXPORT int KQCompareSingleIndex(KQTableInfo* left, KQTableInfo* right,
                                            const QString& leftTable, const QString& rightTable,
                                            const QString& leftIndex, const QString& rightIndex,
                                            int show);
