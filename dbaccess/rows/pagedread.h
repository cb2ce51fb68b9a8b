#pragma once
// Long reads where the driver keeps whole results in the client (MariaDB Connector/ODBC without
// result streaming): a table's rows are read a page at a time by position
// (KQRecordset::SetPageRows), in an order that gives every row one place, and where the rows
// must not shift between pages, on a connection of their own that reads one snapshot of the
// data.

#include "kqdbaccess_export.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <memory>

class KQColumnArray;
class KQConnection;
class KQTableInfo;

// Whether long reads on the connection go in pages: MariaDB/MySQL whose driver keeps whole
// results.
KQDBACCESS_EXPORT bool KQReadsInPages(const KQConnection* connection);

// A SELECT of the table (KQBuildTableSelect's) ready for pages by position: with an ORDER BY,
// followed by the order that gives each row one place among the rows it ties with
// (KQBuildRowOrderTail, texts as bytes, long values with their hash), the catalog's descriptions
// telling which columns are texts and which are long (read for the table when not given);
// without one, as it is (the server's own order, which a whole read has too, the same for each
// page of the statement). Empty on another DBMS or without fields.
// columns: the statement's columns of the table when they are not the row identifiers and
// the enabled fields (null).
KQDBACCESS_EXPORT QString KQOrderedForPages(const QString& select, const KQTableInfo* table,
                                            const QStringList* identifierNames,
                                            const KQColumnArray* catalog = nullptr,
                                            const QStringList* columns = nullptr);
// The same lists the tail is built from: columns ordered as they are (no texts), and columns
// whose values may hold more bytes than the server sorts by.
KQDBACCESS_EXPORT void KQPageOrderColumns(const KQColumnArray& catalog, QStringList* exact,
                                          QStringList* longer);

// Rows a page of the table holds: about 4 MB of the client's copy by the catalog's column sizes
// (a long column counted as 256 KB), 16 to 20,000 rows.
KQDBACCESS_EXPORT std::size_t KQPageRowsFor(const KQColumnArray& catalog);
// Tests: the most rows KQPageRowsFor gives (0: no cap); answers the cap before.
KQDBACCESS_EXPORT std::size_t KQSetPageRowsCap(std::size_t rows);

// Starts a read-only transaction with a consistent snapshot (repeatable read) on the connection:
// every page read on it sees the data as it was then (transactional tables). 1 started, 0 with
// the driver's text in *error.
KQDBACCESS_EXPORT int KQStartReadSnapshot(KQConnection* connection, QString* error);
// A second connection to the connection's data source (KQConnection::OpenCompanion) with such a
// snapshot started; null with the reason in *error.
KQDBACCESS_EXPORT std::unique_ptr<KQConnection> KQOpenSnapshotConnection(
    const KQConnection* connection, QString* error);
