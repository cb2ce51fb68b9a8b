#pragma once
// Texts that describe the running program, from the values of its version resource.

#include "kqcore_export.h"

#include <QString>

// The product version: the resource's product version with every ", " replaced by "." and cut
// to its first three characters ("4.0").
KQCORE_EXPORT QString KQGetProductVersion();
// The special build text of the resource, unchanged ("4.0.27956").
KQCORE_EXPORT QString KQGetSpecialBuild();
// The product title shown in the main window's caption ("VYM: Tidewell 4.0").
KQCORE_EXPORT QString KQGetProductTitleText();
// The maker's web site, opened by the About box's link and the maker's web-page command.
KQCORE_EXPORT QString KQGetMakerWebAddress();

// The product-version rule applied to a resource value: "4, 0, 1, 2" -> "4.0".
KQCORE_EXPORT QString KQMakeProductVersion(const QString& resourceValue);
