#pragma once
// The rules of a row condition that every statement writer of this library shares: which
// columns a condition may compare, how one term compares a value exactly as the data comparison
// did, and how a value is made ready for its target column. Internal to kqsync.

#include "dbaccess/schema/value.h"

#include <QString>

#include <functional>
#include <memory>

class KQConnection;
struct KQOrigColumn;

namespace kqsync {

// Whether a row condition may compare the column: its values must be read as they are stored
// and "=" must compare them so. Binary columns never are; nor approximate numbers and long texts
// but where the value read names the value stored (doubles and long texts of PostgreSQL,
// MariaDB and SQLite); nor PostgreSQL types without an equality operator.
bool UsableInCondition(const KQConnection& connection, const KQOrigColumn& column);

// ROWID, _ROWID_ and OID: row-identifier pseudo columns the catalog does not list.
bool IsRowIdName(const QString& name);
// The description such a pseudo column is compared by (a 64-bit integer).
std::unique_ptr<KQOrigColumn> MakeRowIdColumn(const QString& name);

// Whether the values read from the column end in a pad of blanks that is no part of them: a
// fixed-length character column of a DBMS that pads its values to the column's length. SQLite
// keeps what was written into a CHAR column, blanks included: there they are data.
bool PadsItsValues(const KQConnection& connection, const KQOrigColumn& column);

// The value as it is written into the target column: the pad of a value read from a column that
// pads its values (sourcePadded, PadsItsValues) is dropped, and every other value goes as it was
// read; dBase and FoxPro keep no line ends in a text.
KQValue ForTarget(KQValue value, const KQConnection& target, bool sourcePadded);

// A date-time text of a whole second without its fraction of zeros ("10:11:12.000" and
// "2000-01-01 10:11:12.000000" lose it); every other text as it is.
QString WithoutZeroFraction(const QString& text);

// The value as the target column reads it as the same value: MariaDB reads the text "0" (and
// "00") into a YEAR as 2000 and only "0000" as the year zero, which its driver and its own
// reading give back as 0. Every other value stays.
KQValue ForColumn(KQValue value, const QString& typeName, int targetDbType);

// Writes the value of one "?" or literal of a term (called in the order the values appear).
using TermValueWriter = std::function<QString(const KQValue& value, const KQOrigColumn& column)>;

// One term of a row condition, without blanks around it. It compares exactly as the data
// comparison did, byte for byte: a text column whose collation folds case or trailing blanks
// (MariaDB's default collations, SQLite's NOCASE and RTRIM, PostgreSQL's nondeterministic
// collations and citext) would match rows the comparison saw as other rows. On PostgreSQL only
// the types that take a collation get one; a type whose equality is by value while its stored
// forms differ (numeric's 1.5 and 1.50, interval's '1 day' and '24:00:00', jsonb's 1.0 and 1,
// and arrays, ranges, enumerations, domains and composites, whose equality the type name does
// not tell) is compared by value and by its text as read; the rest (uuid, inet, bit strings,
// ...) with a plain "=". In the key form a plain comparison comes first, so that the key's
// index still finds the row. A NULL value is "IS NULL". *exactForm (when given) is false when
// the term may also match values stored otherwise than the one read: a PostgreSQL numeric read
// without a fraction (the reader cuts a fraction of zeros, so 7, 7.0 and 7.00 all read as 7;
// in a column of a declared scale they are stored alike, elsewhere they may not be), or a value
// of a SQLite column without a declared type (the number 1.5 and the text '1.5' read alike).
QString ConditionTerm(const KQConnection& target, const QString& quotedName,
                      const KQOrigColumn& column, const KQValue& value, bool keyForm,
                      const TermValueWriter& write, bool* exactForm = nullptr);

} // namespace kqsync
