#pragma once
// Shortening a path to the width of a status pane or label: while the text does not fit, its
// leading folder is replaced by "..." ("a/b/c/d.txt" -> ".../b/c/d.txt" -> ".../c/d.txt"), until
// it fits or only the last part is left. "/" and "\" both separate folders.

#include "kqcompare_export.h"

#include <QString>

#include <functional>

// fits: whether a text fits the room it is meant for.
KQCOMPARE_EXPORT QString KQCompactPath(const QString& text,
                                       const std::function<bool(const QString&)>& fits);
// The fit test of the average character width: characterWidth * length + 7 <= maximumWidth.
KQCOMPARE_EXPORT QString KQCompactPath(const QString& text, int characterWidth, int maximumWidth);
