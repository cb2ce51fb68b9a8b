#pragma once
// The schema items of one side as the structure, key, index and foreign key comparisons read
// them (inside kqcompare). A side that cannot be read throws KQException with the caller's text,
// code 1 and the side; the connection counts as lost only when the driver says so. A table that
// is gone reads as unreadable too: the catalog readers answer 1 with an empty list for it.

#include "dbaccess/jobs/exception.h"
#include "dbaccess/schema/keyitems.h"
#include "kqcompare_export.h"

class KQConnection;
class KQTableInfo;

// Whether the connection's session is gone, asked after a catalog read failed: the driver's
// answer, else a statement that has to reach the server (KQIsSessionGone). *text (when given)
// gets "The connection to the data source '<name>' is lost: " and the driver's text.
KQCOMPARE_EXPORT bool KQConnectionLostByProbe(KQConnection* connection, QString* text = nullptr);
// Marks the exception of a side whose read failed: lost, with the driver's text as its detail
// when it has none, when the side's session is gone.
KQCOMPARE_EXPORT void KQMarkLostSession(KQException& e, KQConnection* connection);

// The column items of the descriptor's enabled fields (every column of a virtual table), read
// under the descriptor's object kind. Unreadable also when the descriptor enables a field and
// no column comes back.
void KQReadSideColumns(const KQTableInfo& table, int side, const char* errorText,
                       KQColumnArray* out);
// The key, index and foreign key items of the descriptor's table, the key and the indexes as the
// DBMS's structure rules read them (KQGetDeclaredPrimaryKey, KQGetDeclaredIndexes: the key's own
// index belongs to the key). Unreadable also when the table has no column.
void KQReadSidePrimaryKeys(const KQTableInfo& table, int side, const char* errorText,
                           KQPrimaryKeyArray* out);
void KQReadSideIndexes(const KQTableInfo& table, int side, const char* errorText,
                       KQIndexArray* out);
void KQReadSideForeignKeys(const KQTableInfo& table, int side, const char* errorText,
                           KQForeignKeyArray* out);

// The error texts of the shown runs (and of the silent key, index and foreign key comparisons).
inline constexpr const char* KQ_FIELDS_READ_ERROR = "Select Fields Properties Fatal Error";
inline constexpr const char* KQ_PRIMARY_KEYS_READ_ERROR =
    "Select Primary Keys Properties Fatal Error";
inline constexpr const char* KQ_INDEXES_READ_ERROR = "Select Indexes Properties Fatal Error";
inline constexpr const char* KQ_FOREIGN_KEYS_READ_ERROR =
    "Select Foreign Keys Properties Fatal Error";
// The silent structure comparison's text.
inline constexpr const char* KQ_COLUMNS_READ_ERROR = "Select Columns Properties Fatal Error";
