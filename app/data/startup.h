#pragma once
// The main program's start-up rules, apart from any window: the application folder, the
// workspace named on the command line, the trace log's file name, the splash line, and which
// status bar picture stands for an object kind.

#include "kqappdata_export.h"

#include <QString>
#include <QStringList>

// The application folder from the stored registry value Application\Path: the stored value
// when it is set, the program folder when it is missing (a null text) or empty. The caller
// writes the answer back when it differs from the stored value.
KQAPPDATA_EXPORT QString KQResolveAppPath(const QString& stored, const QString& programFolder);
// Applies the rule to the registry before anything reads the application folder: reads
// Application\Path, writes the program folder when the value is missing or empty, and answers
// the value in force.
KQAPPDATA_EXPORT QString KQApplyAppPathRule(const QString& programFolder);

// The workspace to open once the main window is up: the first positional argument of the
// command line (the program's name first, as QCoreApplication::arguments() gives it); the rest
// is ignored. Empty when there is none.
KQAPPDATA_EXPORT QString KQPendingWorkspaceFromArguments(const QStringList& arguments);

// The trace log's file for a local date: "YYYY_MM_DD_VYM_Log.txt".
KQAPPDATA_EXPORT QString KQMakeLogFileName(int year, int month, int day);
// A file name under a folder, with "/" between them when the folder does not end with one.
KQAPPDATA_EXPORT QString KQJoinFolderAndFile(const QString& folder, const QString& fileName);

// The line under the splash picture: "Version <version>, build <build>"; a part whose text is
// empty is left out.
KQAPPDATA_EXPORT QString KQMakeSplashLine(const QString& version, const QString& build);

// The status bar picture (position in the status bar list) of an object kind; -1 for a kind
// outside 1 to 19, which clears the pane's picture.
KQAPPDATA_EXPORT int KQStatusImageOfKind(int objectKind);

// The help file under the application folder: "Help/VYMHelp.html"; double quotes become blanks
// and leading blanks go. Empty for an empty folder.
KQAPPDATA_EXPORT QString KQMakeHelpFilePath(const QString& applicationFolder);
