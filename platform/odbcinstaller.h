#pragma once
// Data-source definitions of the ODBC driver manager (unixODBC's odbcinst): installed drivers,
// reading a value, writing and removing a data source, for the user's or the system's
// definitions. Every call sets the installer's configuration mode under one process-wide lock
// and puts it back to both-mode afterwards; a failure answers false with the installer's text.
// Every change of a data-source file is whole or none (platform/odbcinifile.h): under the
// file's lock, with a copy of it kept, the whole file checked afterwards and put back as it was
// on any failure, which is then reported with the system's reason where there is one.

#include "kqcore_export.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

enum class KQDsnScope
{
    User,   // ~/.odbc.ini (or $ODBCINI)
    System, // odbc.ini of the system folder ($ODBCSYSINI)
    Both    // reading: the user definition wins, as when connecting
};

using KQDsnAttributes = QList<QPair<QString, QString>>;

// A name a connection can use: 1 to 32 characters, no "}" and no control character.
KQCORE_EXPORT bool KQIsUsableDataSourceName(const QString& name);

// The names of the installed drivers (odbcinst.ini).
KQCORE_EXPORT bool KQGetInstalledOdbcDrivers(QStringList* out, QString* error = nullptr);
// A value of a data source (section dsn of odbc.ini); empty when it has none.
KQCORE_EXPORT bool KQReadDataSourceValue(KQDsnScope scope, const QString& dsn, const QString& key,
                                         QString* value, QString* error = nullptr);
// A value of an installed driver (section driver of odbcinst.ini); empty when it has none.
KQCORE_EXPORT bool KQReadOdbcDriverValue(const QString& driver, const QString& key, QString* value,
                                         QString* error = nullptr);
// Writes the data source with its driver and its attributes (scope User or System), and reads
// every value back: true only when the file holds them as given (else the file is put back as
// it was, so an earlier definition of the name keeps its values). Refuses, before writing, a name
// a connection could not use or unixODBC would change (outer blanks, any of []{}(),;?*=!@\), and
// names and values it could not read back whole (line breaks, outer blanks, lines over 999
// bytes).
KQCORE_EXPORT bool KQWriteDataSource(KQDsnScope scope, const QString& dsn, const QString& driver,
                                     const KQDsnAttributes& attributes, QString* error = nullptr);
// Removes the data source (scope User or System): its first section of that name.
KQCORE_EXPORT bool KQRemoveDataSource(KQDsnScope scope, const QString& dsn,
                                      QString* error = nullptr);
// Writes values of an existing data source (scope User or System) as one change and reads them
// back, with the refusals of KQWriteDataSource; the other values of the section stay as they
// are (unlike KQWriteDataSource, which empties the section first). All are written or none.
KQCORE_EXPORT bool KQWriteDataSourceValues(KQDsnScope scope, const QString& dsn,
                                           const KQDsnAttributes& values,
                                           QString* error = nullptr);
// One value, as KQWriteDataSourceValues.
KQCORE_EXPORT bool KQWriteDataSourceValue(KQDsnScope scope, const QString& dsn, const QString& key,
                                          const QString& value, QString* error = nullptr);
// Appends the keys of the data source's section in that scope, in file order.
KQCORE_EXPORT bool KQListDataSourceKeys(KQDsnScope scope, const QString& dsn, QStringList* keys,
                                        QString* error = nullptr);
// The user's odbc.ini as unixODBC finds it: $ODBCINI when set, else ~/.odbc.ini.
KQCORE_EXPORT QString KQUserOdbcIniPath();
// The installer's configuration mode now (tests check that every call leaves both-mode).
KQCORE_EXPORT int KQGetOdbcConfigMode();
