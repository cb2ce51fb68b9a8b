#pragma once
// Settings by section and name, outside the registry store: the program-wide ones in
// "Vym.idb" (application scope), the workspace's and its connections' in the workspace file.
// Each call opens the file, reads or writes one value and closes it again, so the functions
// may be called from any thread.
//
// Sections and names are matched without regard to ASCII letter case (and without wildcards);
// KQListConSettingNames matches the section exactly. A read that finds no value of the wanted
// type answers the default and, with create = 1, stores it; a read that fails (file locked,
// no workspace open) answers the default and stores nothing. The writers answer true when the
// value was stored.

#include "kqcore_export.h"

#include <QString>
#include <QStringList>

// Application scope: table SETTINGS of "Vym.idb".
KQCORE_EXPORT int KQGetSettingInt(const QString& section, const QString& name, int defaultValue,
                                  int create);
KQCORE_EXPORT QString KQGetSettingString(const QString& section, const QString& name,
                                         const QString& defaultText, int create);
KQCORE_EXPORT bool KQSetSettingInt(const QString& section, const QString& name, int value);
KQCORE_EXPORT bool KQSetSettingString(const QString& section, const QString& name,
                                      const QString& text);

// Workspace scope: table WS_SETTINGS of the current workspace's file.
KQCORE_EXPORT int KQGetWsSettingInt(const QString& section, const QString& name,
                                    int defaultValue, int create);
KQCORE_EXPORT bool KQSetWsSettingInt(const QString& section, const QString& name, int value);

// Connection scope: table CON_SETTINGS of the current workspace's file. The sections are
// named after the data source ("<DSN>", "<DSN>_PostConnectCommand_", "<DSN>_PersonalSchema_",
// and "CUSTOMTABLE_<DSN>" for the virtual tables: value name = virtual table, value = its
// SELECT statement).
KQCORE_EXPORT int KQGetConSettingInt(const QString& section, const QString& name,
                                     int defaultValue, int create);
KQCORE_EXPORT QString KQGetConSettingString(const QString& section, const QString& name,
                                            const QString& defaultText, int create);
KQCORE_EXPORT bool KQSetConSettingInt(const QString& section, const QString& name, int value);
KQCORE_EXPORT bool KQSetConSettingString(const QString& section, const QString& name,
                                         const QString& text);
// Deletes one value, or the whole section when name is null.
KQCORE_EXPORT bool KQDeleteConSetting(const QString& section, const QString& name = QString());
// Appends the value names of the section (exact, case-sensitive section match; one per value,
// in the order they were stored) and answers how many were appended.
KQCORE_EXPORT int KQListConSettingNames(const QString& section, QStringList* out);
