#pragma once
// Splitting a text into its pieces between separator characters (the lines of a stored
// procedure body).

#include "kqcompare_export.h"

#include <QString>
#include <QStringList>

// Appends every non-empty piece of the text between separator characters, in order: a run of
// separators ends one piece, so empty pieces (blank lines) are dropped. Nothing without a list.
KQCOMPARE_EXPORT void KQSplitText(const QString& text, QStringList* pieces,
                                  const QString& separators);
