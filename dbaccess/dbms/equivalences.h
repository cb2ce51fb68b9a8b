#pragma once
// What means the same in two DBMSs among SQLite, PostgreSQL and MySQL/MariaDB, as each writes
// it: column types (PostgreSQL `integer` and MariaDB `int(11)`, `numeric(10,2)` and
// `decimal(10,2)`, `text` and `longtext`, `timestamp without time zone` and `datetime`) and
// column defaults (`'x'::character varying` and `'x'`, `now()` and `current_timestamp()`). One
// table of type classes, each DBMS's spellings beside each other, so that a table migrated from
// one DBMS to another, or made alike by a copy, compares identical, and a real difference stands
// out from the spelling. Within one DBMS the texts compare as they are.

#include "kqdbaccess_export.h"

#include <QString>

// Two declared types (as the DBMSs' own catalogs write them, sizes included) hold the same
// values. A time type's fraction digits are not part of it (compared on their own).
KQDBACCESS_EXPORT bool KQColumnTypesAlike(int dbTypeA, const QString& typeA, int dbTypeB,
                                          const QString& typeB);
// Two defaults (as SQL text, empty for none) give the same value.
KQDBACCESS_EXPORT bool KQColumnDefaultsAlike(int dbTypeA, const QString& defaultA, int dbTypeB,
                                             const QString& defaultB);
