#pragma once
// The message box the program shows: QMessageBox with the program's icon and the style's
// buttons and default button.

#include "kqplatformui_export.h"
#include "platform/messagebox.h"

class KQPLATFORMUI_EXPORT KQWidgetMessageBoxService : public KQMessageBoxService
{
public:
    int Show(QObject* owner, const QString& caption, const QString& text,
             unsigned iconResourceId, unsigned style) override;
};

// Installs one process-wide KQWidgetMessageBoxService (the program calls this at start-up).
KQPLATFORMUI_EXPORT void KQInstallWidgetMessageBox();
