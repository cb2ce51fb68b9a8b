#pragma once
// The find box of the differences dialog: a drop-down combo box holding the texts searched for.

#include "kqcompareui_export.h"

#include <QString>

class QComboBox;

// The index of the first entry equal to the text, ignoring case; -1 when none is or the box is
// missing.
KQCOMPAREUI_EXPORT int KQFindComboString(const QComboBox* box, const QString& text);
