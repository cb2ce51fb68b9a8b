#pragma once
// The SELECT the data comparison reads a table with; the copies of differences read their
// target's rows with the same one.

#include "kqdbaccess_export.h"

#include <QString>
#include <QStringList>

#include <vector>

class KQTableInfo;

// The SELECT of a descriptor's enabled fields, in their order, as the data comparison reads them
// (each value in the text its lists show: a SQLite REAL with every digit, a PostgreSQL DATE with
// its era), keeping the rows of the filter (a condition; "?" markers allowed); *columnTypes: the
// cursor's types of the columns read through an expression (odbc::CursorOptions::columnTypes).
// Empty without a connection or an enabled field.
KQDBACCESS_EXPORT QString KQComparisonSelect(KQTableInfo* table, const QString& filter,
                                             std::vector<short>* columnTypes);

namespace kqmerge {

// The cursor's types of the columns read through an exact expression (KQMergeOrder::
// exactReadFields: SQLite's approximate ones, PostgreSQL's DATE ones), which the driver
// describes as texts, in a SELECT whose enabled fields begin at column firstField.
KQDBACCESS_EXPORT std::vector<short> ExactReadColumnTypes(const KQTableInfo* t,
                                                          const QStringList& exact,
                                                          int firstField);

} // namespace kqmerge
