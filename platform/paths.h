#pragma once
// Folders of the running program.

#include "kqcore_export.h"

#include <QString>

// The folder of the running program's own file (from /proc/self/exe), ending with "/".
// Works before any Qt application object exists.
KQCORE_EXPORT QString KQGetAppDirectory();

// The per-user data folder for the files that the program writes and that a Windows
// installation kept in its application folder ("Vym.idb", the default trace-log folder):
// $XDG_DATA_HOME/zoTremont/VYM 4.0/, ending with "/". Created when missing; the text is
// returned even when it cannot be created (the caller's own file operation then reports).
KQCORE_EXPORT QString KQGetUserDataDirectory();

// Replaces the characters that cannot stand in a file name (the separators, NUL and control
// characters) by "_"; for names built from data-source or table names.
KQCORE_EXPORT QString KQMakeFileNameSafe(const QString& name);
