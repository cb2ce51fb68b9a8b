#pragma once
// Column headers whose texts never run past their sections: a text wider than its section ends
// in "..." and shows whole as the section's tooltip.

#include "kqcontrols_export.h"

class QHeaderView;

KQCONTROLS_EXPORT void KQElideHeaderTexts(QHeaderView* header);
// Whether the section's text is drawn shortened at its current width.
KQCONTROLS_EXPORT bool KQHeaderTextElided(const QHeaderView* header, int section);
