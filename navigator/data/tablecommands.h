#pragma once
// The statements of the navigator's table and procedure commands (Delete all Records, Drop Table,
// Drop Store Procedure) and the file a dBase table lives in, apart from any window.

#include "kqnavdata_export.h"

#include <QString>

class KQConnection;

// The statement of command 7101 ("DELETE FROM %s"), 7102 ("DROP TABLE %s") or 9023
// ("DROP PROCEDURE %s") for the object `name` of `owner`. The name is written so that it names
// exactly that object (KQQualifyNameSafely); when it cannot be, false and *error =
// "'<part>' cannot be named safely on this data source." Any other command or an empty name:
// false with an empty *error.
KQNAVDATA_EXPORT bool KQTableCommandStatement(int command, const QString& owner, const QString& name,
                                              const QString& startDelimiter, const QString& endDelimiter,
                                              const QString& identifierQuote, QString* sql,
                                              QString* error);
// The same with the connection's owner, delimiters and identifier quote (false for a connection
// that is null or not open). Delete all Records empties the table's own rows: on PostgreSQL a
// table that others inherit from is named with ONLY (asked of the server).
KQNAVDATA_EXPORT bool KQTableCommandStatement(int command, KQConnection* connection,
                                              const QString& name, QString* sql, QString* error);

// "<folder>/<name>.dbf" with one "/" between them.
KQNAVDATA_EXPORT QString KQDbaseTableFilePath(const QString& folder, const QString& name);
