#pragma once
// Row identity: the columns that identify a row of a table, as its data source answers them
// (the best row identifier).

#include "kqdbaccess_export.h"

#include <QStringList>

class KQTableInfo;

// Fills columns with the names of the table's best-row-identifier columns and returns their
// number. Only for a table (kind 7, or a field of a table: kinds 11 and 12 under kind 7) with an
// open connection and a name; otherwise 0 with columns untouched. Long and binary columns are
// never taken; the ROWID pseudo-column (named ROWID, _ROWID_ or OID) only with withRowid. A
// driver failure gives 0 names and a trace line.
KQDBACCESS_EXPORT int KQGetUniqInfo(const KQTableInfo* table, QStringList* columns, int withRowid);
