#pragma once
// The session setting that the program's own row writes run under.

#include "dbaccess/dbms/dbmsrules.h"

#include <memory>

class KQConnection;

// For one run of the program's own writes on the connection (a copy, a restore, an edit): a
// value the column cannot hold is refused instead of being stored changed with a warning (NULL
// into NOT NULL as '' or 0, a text cut, a number clipped, an invalid date as zero). MariaDB: the
// session's sql_mode gains STRICT_ALL_TABLES, and gets its own back when the result goes. Null
// where nothing is set (another DBMS, a session already strict, no connection).
KQDBACCESS_EXPORT std::unique_ptr<KQSessionSetting> KQStrictWrites(KQConnection* connection);
// The same for a restore of a backup's records, which also keeps what the dump tools keep:
// MariaDB's session gains NO_AUTO_VALUE_ON_ZERO as well (a 0 in an AUTO_INCREMENT column stays 0).
KQDBACCESS_EXPORT std::unique_ptr<KQSessionSetting> KQRestoreWrites(KQConnection* connection);
