#pragma once
// A comparison's read of a SQLite data source straight from its database file, through SQLite's
// own library: the file the ODBC connection has open, opened again read-only, read inside one
// read transaction (the row count and the rows see one state of the file), with every value as
// SQLite holds it (sqlite3_column_*): no text conversion by the driver, doubles to the last bit,
// integers of 64 bits, blobs as bytes whatever the column's declared type.
//
// Only the comparison's reads use it; everything else keeps the ODBC connection. A data source
// it cannot serve (the connection has a database attached, temporary objects or a transaction of
// its own open, the file cannot be opened read-only or is not a plain SQLite file) is read
// through ODBC, and KQSqliteFile::Open tells why.

#include "dbaccess/odbc/cursor.h"
#include "dbaccess/rows/nativeread.h"
#include "kqdbaccess_export.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class KQConnection;
struct sqlite3;
struct sqlite3_stmt;

// The database file a SQLite connection's driver has open (its main database), and the data
// source's busy timeout in milliseconds: false with the reason when a session of SQLite's own
// library on that file would not see what the connection sees (a database attached, temporary
// objects, a database in memory) or the connection cannot tell.
KQDBACCESS_EXPORT bool KQSqliteConnectionFile(KQConnection* connection, QString* file,
                                              int* busyTimeout, QString* whyNot);

class KQDBACCESS_EXPORT KQSqliteFile final : public KQNativeRead
{
public:
    // The connection's database file opened read-only, its read transaction begun; null with
    // the reason in *whyNot when the route cannot serve the connection.
    static std::unique_ptr<KQSqliteFile> Open(KQConnection* connection, QString* whyNot);
    // Ends the read transaction and closes the file.
    ~KQSqliteFile() override;
    KQSqliteFile(const KQSqliteFile&) = delete;
    KQSqliteFile& operator=(const KQSqliteFile&) = delete;

    const QString& FileName() const { return m_fileName; }
    // The first column of the query's first row as a number; -1 when it fails or is no number.
    // stopRequested, when given, is asked every few thousand steps of the query (a count of a
    // slow view takes as long as reading it): true ends the query, and sets *stopped.
    std::int64_t Count(const QString& sql, QString* error = nullptr,
                       const std::function<bool()>& stopRequested = {},
                       bool* stopped = nullptr) override;
    // Ends a running statement of this file (any thread): its step fails as interrupted.
    void Interrupt() override;
    // The rows of a KQSqliteFileCursor.
    std::unique_ptr<KQNativeRows> Rows(const QString& sql,
                                       std::vector<odbc::ColumnInfo> columns) override;
    bool Exec(const QString& sql, QString* error) override;
    // The SQLite driver describes the columns of a result that has a row.
    QString DescribeSuffix() const override { return QStringLiteral(" LIMIT 1"); }
    QString RouteName() const override
    {
        return QStringLiteral("the SQLite file '%1'").arg(m_fileName);
    }
    sqlite3* Handle() const { return m_db; }

    // Tests: false makes Open refuse every connection ("switched off"), so that the comparison
    // reads through ODBC; the previous setting. The environment variable KQ_SQLITE_READ
    // (KQNativeReadSwitch) sets it for a whole process.
    static bool SetEnabled(bool enabled);
    static bool Enabled();

private:
    KQSqliteFile() = default;
    sqlite3* m_db = nullptr;
    QString m_fileName;
};

// A query on a KQSqliteFile whose cells are handed out as the ODBC cursor of the same query
// would hand them (odbc::Cursor::view), for the columns the ODBC cursor described: NULL, a typed
// value for a column with a C type (a double, 64-bit integer, time stamp or bit) where the value
// is one or its text has the type's canonical form, the text as stored otherwise (UTF-8 or
// whatever bytes the file holds), and bytes for a blob and for any value of a binary column.
// A REAL's text is the shortest that reads back as the same double.
class KQDBACCESS_EXPORT KQSqliteFileCursor final : public KQNativeRows
{
public:
    // Prepares the query; throws odbc::DbError when it cannot be prepared or its columns are not
    // the described ones.
    KQSqliteFileCursor(KQSqliteFile& file, const QString& sql,
                       std::vector<odbc::ColumnInfo> columns);
    ~KQSqliteFileCursor() override;
    KQSqliteFileCursor(const KQSqliteFileCursor&) = delete;
    KQSqliteFileCursor& operator=(const KQSqliteFileCursor&) = delete;

    // The next row; false at the end. Throws odbc::DbError (an interrupted step too).
    bool next() override;
    int columnCount() const override { return static_cast<int>(m_columns.size()); }
    const odbc::ColumnInfo& column(int index) const
    {
        return m_columns[static_cast<std::size_t>(index)];
    }
    // The current row's cell, valid until the next view of the same cell or the next row.
    odbc::Cursor::CellView view(int index, const char** data, qsizetype* bytes) const override;
    // In a column of BLOB affinity (declared BLOB or without a type) a value keeps the class it
    // was given: an integer or real is Integer or Real (its cell is its text, or its digits'
    // bytes in a column described as binary), a text read as bytes is Text. None elsewhere.
    KQStorageClass StorageClass(int index) const override;

private:
    KQSqliteFile& m_file;
    sqlite3_stmt* m_statement = nullptr;
    QString m_sql;
    std::vector<odbc::ColumnInfo> m_columns;
    bool m_row = false;
    // Per column, room for a typed value or a number's text.
    struct Cell
    {
        alignas(8) char fixed[16];
        char text[48];
    };
    mutable std::vector<Cell> m_cells;
    // Per column: 1 where its declared type gives BLOB affinity, 0 where not, -1 not looked at.
    mutable std::vector<signed char> m_blobAffinity;
};
