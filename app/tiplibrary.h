#pragma once
// The optional tip-of-the-day library: "libvymtip.so" with the export
// extern "C" int ShowVYMTip(int tip) (low word 1: go on; high word 1: do not show this tip
// again). It is looked for only in the folder given, the program's own; without it every tip
// is skipped.

#include "kqapp_export.h"

#include <QLibrary>
#include <QString>

class KQAPP_EXPORT KQTipLibrary
{
public:
    static QString FileName(); // "libvymtip.so"

    KQTipLibrary();
    ~KQTipLibrary();
    KQTipLibrary(const KQTipLibrary&) = delete;
    KQTipLibrary& operator=(const KQTipLibrary&) = delete;

    // Loads the library from the folder and looks up its export; a missing library or export
    // is no error (false).
    bool Load(const QString& folder);
    bool IsLoaded() const { return m_showTip != nullptr; }

    // Without the library 1. Otherwise reads registry Application\VYMTip "Tip_<tip>Enabble"
    // (default 1, written when missing); when it is 0 and onlyIfEnabled is set answers 1
    // without showing anything; else answers the library's result, and writes 0 to that value
    // when the result's high word is 1.
    int ShowTip(int tip, bool onlyIfEnabled);

private:
    using ShowTipFunction = int (*)(int);
    QLibrary m_library;
    ShowTipFunction m_showTip = nullptr;
};
