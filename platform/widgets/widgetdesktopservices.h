#pragma once
// The desktop services the program uses: QDesktopServices.

#include "kqplatformui_export.h"
#include "platform/desktopservices.h"

class KQPLATFORMUI_EXPORT KQWidgetDesktopServices : public KQDesktopServices
{
public:
    bool OpenUrl(const QUrl& url) override;
};

// Installs one process-wide KQWidgetDesktopServices (the program calls this at start-up).
KQPLATFORMUI_EXPORT void KQInstallWidgetDesktopServices();
