#pragma once
// Process-wide values that the main program sets up and every part of the program reads:
// the application folder and version texts, the one trace log and the open workspace.

#include "kqcore_export.h"

#include <QString>

class KQTraceLog;
class KQWorkspace;

// The application folder: registry Application\Path, default the program's folder (written
// when missing). Read once, on first use; never changed afterwards.
KQCORE_EXPORT const QString& KQAppDirectory();
// KQGetProductVersion() and KQGetSpecialBuild(), kept once.
KQCORE_EXPORT const QString& KQProductVersion();
KQCORE_EXPORT const QString& KQSpecialBuild();

// The program's one trace log (owned by the main window; null while there is none).
KQCORE_EXPORT void KQSetTraceLog(KQTraceLog* log);
KQCORE_EXPORT KQTraceLog* KQGetTraceLog();
// Writes to the program's trace log when there is one (printf-style, see KQTraceLog::Write).
KQCORE_EXPORT void KQTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The open workspace: the main window registers the place where it keeps its current
// workspace pointer; readers get the workspace open at the moment (null while none is).
KQCORE_EXPORT void KQSetCurrentWorkspaceHolder(KQWorkspace* const* holder);
KQCORE_EXPORT KQWorkspace* KQCurrentWorkspace();

// Whether report mail can be sent: registry EMail\SMTPServerName and EMail\LocalEmailAddress
// are both set. The main window sets it when it starts and after the options change it.
KQCORE_EXPORT bool KQMailConfigured();
KQCORE_EXPORT void KQSetMailConfigured(bool configured);

// Set once the main window has agreed to close: the workspace close skips what only matters
// to a window that stays open. Tests that close several windows in one process reset it.
KQCORE_EXPORT bool KQAppClosing();
KQCORE_EXPORT void KQSetAppClosing(bool closing);
