#pragma once
// The comparison option "Transaction Mode Enable" (ComparProperties, default 1) that decides
// whether database work may run in transactions. It is read at every use: the program's
// options record answers once it is installed; until then the application settings do.

#include "kqcore_export.h"

#include <functional>

// 1 allows transactions, 0 forbids them.
KQCORE_EXPORT int KQGetTransactionModeEnable();
// Installs the source of the option (an empty function restores the settings read).
KQCORE_EXPORT void KQSetTransactionModeSource(std::function<int()> source);
