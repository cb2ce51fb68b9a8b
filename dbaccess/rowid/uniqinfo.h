#pragma once
// Row identity: the columns that identify one row of a table, for the WHERE clause of an UPDATE
// or DELETE and for the rows the data comparison pairs.

#include "kqdbaccess_export.h"

#include <QStringList>

class KQTableInfo;

// Whether a column of this ODBC SQL type can identify rows on a DBMS (type code): binary types
// (-2, -3, -4, -98) and long character data (-99) never; on SQLite, PostgreSQL and MySQL/MariaDB
// every other type (their long texts -1 and -10 compare as ordinary text); elsewhere not -1
// either.
KQDBACCESS_EXPORT bool KQIsRowIdentityType(int sqlType, int dbType);

// Fills columns with the names that identify a row of the table and returns their number. Only
// for a table (kind 7, or a field of a table: kinds 11 and 12 under kind 7) with an open
// connection and a name; otherwise 0 with columns untouched. The first of these that exists:
// 1. the best row identifier of the driver (SQLSpecialColumns), when every column of it can
//    identify rows: its pseudo columns (PSEUDO_COLUMN, or the names ROWID, _ROWID_ and OID when
//    the driver does not tell) first, and only with withRowid, then the others;
// 2. the primary key in KEY_SEQ order (on SQLite only when the table itself declares it);
// 3. the first whole unique index whose columns are all NOT NULL, in index order;
// 4. nothing: 0 names (callers then use every column).
// A set with a column that cannot identify rows counts as none; no step gives part of a key.
// Driver failures are traced and lead to the next step.
KQDBACCESS_EXPORT int KQGetUniqInfo(const KQTableInfo* table, QStringList* columns, int withRowid);
