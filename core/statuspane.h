#pragma once
// The main window's status panes as the data code sees them: the loaders and comparisons write
// a pane's text and the icon of an object kind, and ask which side the user works on. The main
// window installs the service; without one nothing is shown and the active side is the left.
// Calls may come from any thread: the service brings them to the user-interface thread.

#include "kqcore_export.h"

#include <QString>

class KQCORE_EXPORT KQStatusPaneService
{
public:
    virtual ~KQStatusPaneService();
    // Panes 0 to 3: two per side (2 * side and 2 * side + 1).
    virtual void SetPaneText(int pane, const QString& text) = 0;
    // objectKind: a KQ_OBJ_* kind; a kind outside 1 to 19 clears the pane's icon.
    virtual void SetPaneIcon(int pane, int objectKind) = 0;
    // 0 left, 1 right.
    virtual int GetActiveSide() = 0;
    // A passing message that says what just happened (a file written, with its full path).
    virtual void ShowMessage(const QString& text);
};

// Installs the service (not owned; null removes it) and returns the one installed before.
KQCORE_EXPORT KQStatusPaneService* KQSetStatusPaneService(KQStatusPaneService* service);
KQCORE_EXPORT KQStatusPaneService* KQGetStatusPaneService();

// Through the installed service; nothing without one (the active side is then 0).
KQCORE_EXPORT void KQSetStatusPaneText(int pane, const QString& text);
KQCORE_EXPORT void KQSetStatusPaneIcon(int pane, int objectKind);
KQCORE_EXPORT int KQGetActiveSide();
KQCORE_EXPORT void KQShowStatusMessage(const QString& text);
