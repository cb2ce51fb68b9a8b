#pragma once
// The keys a table declares, as the key choices of the data comparison and the row identity
// take them: the primary key (checked on SQLite, whose driver may report a unique index as the
// key of a table without one) and the first whole unique index on NOT NULL columns.

#include "kqdbaccess_export.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class KQColumnItem;
class KQConnection;

// The table's primary key, its columns in KEY_SEQ order. On SQLite only when the table's own
// description (pragma_table_info) names the same number of key columns. False (columns emptied)
// when there is none or the catalog cannot tell; *readError (when given) then says why when the
// catalog could not be read (left as it is otherwise).
KQDBACCESS_EXPORT bool KQGetDeclaredPrimaryKey(KQConnection* connection, const QString& table,
                                               QStringList* columns,
                                               QString* readError = nullptr);

// The first unique index, in the driver's order, whose every column is NOT NULL and accepted
// (accept may be empty), its columns in index order. A partial index (unique only where its
// predicate holds) and an index of expressions never count, and when the catalog cannot tell
// which those are no index is taken. traceName starts the trace line of a skipped index. False
// (columns emptied) when there is none; *readError as above.
KQDBACCESS_EXPORT bool KQGetFirstUniqueIndex(KQConnection* connection, const QString& table,
                                             const std::function<bool(const KQColumnItem&)>& accept,
                                             const char* traceName, QStringList* columns,
                                             QString* readError = nullptr);

// Every set of columns whose values the table holds at most once where none of them is NULL:
// the declared primary key and every whole unique index (partial indexes and indexes of
// expressions left out), each in its own order. False (keys emptied) when the catalog cannot
// tell them (a failed read, or which indexes are partial is not known); *readError as above.
KQDBACCESS_EXPORT bool KQGetUniqueKeys(KQConnection* connection, const QString& table,
                                       std::vector<QStringList>* keys,
                                       QString* readError = nullptr);
