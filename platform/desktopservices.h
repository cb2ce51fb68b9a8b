#pragma once
// What the program asks of the desktop: opening a link in the user's browser or mail program.
// The user-interface program installs the service that does it; tests install their own, and
// without a service nothing is opened.

#include "kqcore_export.h"

class QUrl;

class KQCORE_EXPORT KQDesktopServices
{
public:
    virtual ~KQDesktopServices();
    // Opens the address with the desktop's handler; false when it could not be opened.
    virtual bool OpenUrl(const QUrl& url) = 0;
};

// Installs the service (not owned; null removes it) and returns the one installed before.
KQCORE_EXPORT KQDesktopServices* KQSetDesktopServices(KQDesktopServices* services);
KQCORE_EXPORT KQDesktopServices* KQGetDesktopServices();

// Opens the address through the installed service; false without one.
KQCORE_EXPORT bool KQOpenUrl(const QUrl& url);
