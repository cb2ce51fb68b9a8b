#pragma once
// Long reads where the driver keeps whole results in the client (MariaDB Connector/ODBC without
// result streaming): a statement's rows are read a page at a time, each page continuing after
// the last row read, so that the client holds one page. A statement whose order no index gives
// is copied once, in that order, into a temporary table numbered row by row
// (KQNumberedCopy), whose pages are ranges of that number; a merge reads a table with a unique
// key in pages after its last key (compare/merge/mergesourcepages.cpp).

#include "kqdbaccess_export.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

class KQColumnArray;
class KQConnection;

// Whether long reads on the connection go in pages: MariaDB/MySQL whose driver keeps whole
// results.
KQDBACCESS_EXPORT bool KQReadsInPages(const KQConnection* connection);

// The lists a merge's row order is built from (KQBuildRowOrderTail): columns ordered as they are
// (no texts), and columns whose values may hold more bytes than the server sorts by (1,024).
KQDBACCESS_EXPORT void KQPageOrderColumns(const KQColumnArray& catalog, QStringList* exact,
                                          QStringList* longer);

// Rows a page holds by the catalog's declared sizes of its columns (all of them, or the named
// ones, without case): about 4 MB of the client's copy, each value counted at its declared
// size (up to 4 bytes a character, twice) and a long or unsized one at 256 KB; 1 to 20,000
// rows. A read whose rows turn out larger takes the smaller size from the bytes it read.
KQDBACCESS_EXPORT std::size_t KQPageRowsFor(const KQColumnArray& catalog,
                                            const QStringList* columns = nullptr);
// Rows a page holds by the bytes of the rows read so far (rows > 0, their shown texts' bytes),
// each row counted twice and a little more; half as many where two pages are held at a time;
// 1 to 20,000 rows.
KQDBACCESS_EXPORT std::size_t KQPageRowsForBytes(std::size_t rows, std::size_t bytes,
                                                 bool twoPages = false);
// Tests: the most rows KQPageRowsFor gives (0: no cap); answers the cap before.
KQDBACCESS_EXPORT std::size_t KQSetPageRowsCap(std::size_t rows);
// The cap set (0: none).
KQDBACCESS_EXPORT std::size_t KQPageRowsCap();

// The bytes a session must sort by so that the text key columns named (without case) come in
// the order of their whole values: the longest one's declared size, 4 bytes a character, at
// most 1 MB (a longer key's order is checked by the reader); 0 when the 1,024 bytes MariaDB
// sorts by (max_sort_length) hold every value.
KQDBACCESS_EXPORT int KQSortBytesFor(const KQColumnArray& catalog, const QStringList& textKeys);
// The session sorts values by up to `bytes` bytes, with a sort buffer that holds enough such
// values (nothing to do for 0). The settings before go to *before when given, for
// KQRestoreSortLength (empty: nothing changed). 1 done, 0 with the driver's text in *error.
KQDBACCESS_EXPORT int KQRaiseSortLength(KQConnection* connection, int bytes, QString* error,
                                        QString* before = nullptr);
// The statement that makes a MariaDB session sort texts by their first `bytes` bytes.
KQDBACCESS_EXPORT QString KQSortLengthSql(int bytes);
KQDBACCESS_EXPORT void KQRestoreSortLength(KQConnection* connection, const QString& before);

// Starts a read-only transaction with a consistent snapshot (repeatable read) on the connection:
// every page read on it sees the data as it was then (transactional tables). The session also
// takes zero dates and zero parts of dates as values (a page's last key may be one). 1
// started, 0 with the driver's text in *error.
KQDBACCESS_EXPORT int KQStartReadSnapshot(KQConnection* connection, QString* error);
// Whether the connection's session is inside a transaction (MariaDB/MySQL's in_transaction):
// what it reads then includes its own uncommitted changes. False when it cannot be asked.
KQDBACCESS_EXPORT bool KQSessionInTransaction(KQConnection* connection);

// A statement's rows copied once into a temporary table of the connection, numbered in the
// statement's order (an invisible AUTO_INCREMENT key filled as the rows come, so a statement
// without ORDER BY keeps the server's own order), and read in ranges of that number. The copy
// is one statement under READ COMMITTED: one consistent view of the data that locks no row
// (under repeatable read MariaDB would lock every row it copies). MariaDB/MySQL only.
class KQDBACCESS_EXPORT KQNumberedCopy
{
public:
    explicit KQNumberedCopy(KQConnection* connection);
    // Drops the copy.
    ~KQNumberedCopy();
    KQNumberedCopy(const KQNumberedCopy&) = delete;
    KQNumberedCopy& operator=(const KQNumberedCopy&) = delete;

    // Copies the statement's rows (a SELECT without LIMIT): 1 with Rows() set, 0 with the
    // driver's text in *error, nothing copied (a session inside a transaction, no right to make
    // temporary tables, a column the temporary table cannot take). sortBytes: the session sorts
    // by that many bytes meanwhile (KQRaiseSortLength), as it did before afterwards.
    // run: runs the copy's statement in place of the connection's ExecDirect (a caller's route
    // that a Stop can end): 1 with the rows copied in *rows (-1: unknown), 0 with the driver's
    // text in *error.
    // oneAtATime: the copy waits for the other copies of this process on the same server that
    // asked the same (a comparison's two sides start theirs at once).
    using Runner = std::function<int(const QString& sql, std::int64_t* rows, QString* error)>;
    int Fill(const QString& select, int sortBytes, QString* error, const Runner& run = {},
             bool oneAtATime = false);
    bool IsFilled() const { return m_filled; }
    std::int64_t Rows() const { return m_rows; }
    // The rows numbered after the first marker up to the second, in order, with the
    // statement's columns: "SELECT * FROM <copy> WHERE n > ? AND n <= ? ORDER BY n".
    QString PageSql() const;
    void Drop();
    KQConnection* Connection() const { return m_connection; }

private:
    KQConnection* m_connection;
    QString m_name;
    bool m_filled = false;
    std::int64_t m_rows = 0;
};
