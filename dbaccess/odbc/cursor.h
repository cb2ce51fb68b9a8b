#pragma once
// A forward-only, read-only result that fetches blocks of rows into reused column-wise bound
// buffers. Bound buffers have a capped size: a cell the driver cut is read again whole, and
// long or unbounded columns are always read whole with SQLGetData. Drivers that cannot
// position SQLGetData inside a block (no SQL_GD_BLOCK) fetch one row at a time when a column is
// long; otherwise they fetch blocks, and a cell that comes back cut makes the cursor run the
// query again one row at a time from the row where that happened.
//
// With CursorOptions::prefetch, a thread of the cursor's own fetches the next block into a
// second set of buffers while the rows of the block before are read, for as long as no row
// needs the statement itself (a cut cell, a text the cursor leaves to the driver, a row
// error); the cursor then goes on without it.

#include "kqdbaccess_export.h"
#include "dbaccess/odbc/statement.h"

#include <QByteArray>
#include <QString>

#include <sql.h>
#include <sqlext.h>

#include <memory>
#include <optional>
#include <vector>

namespace odbc {

class Connection;

struct ColumnInfo
{
    QString name;
    SQLSMALLINT sqlType = 0;
    SQLULEN size = 0;
    SQLSMALLINT decimalDigits = 0;
    SQLSMALLINT nullable = SQL_NULLABLE_UNKNOWN;
    bool binary = false;     // read as bytes (SQL_C_BINARY)
    bool longData = false;   // never bound: always read whole with SQLGetData
    // Typed cursors only: the C type of a fixed-size value (SQL_C_DOUBLE,
    // SQL_C_TYPE_TIMESTAMP, SQL_C_UTINYINT), 0 for columns read as text or bytes.
    SQLSMALLINT cType = 0;
    bool isUnsigned = false; // SQL_DESC_UNSIGNED (typed cursors only)
    // Typed cursors only: an exact numeric bound as SQL_C_CHAR (its text is ASCII, read as
    // UTF-8), which saves the drivers a conversion to wide characters.
    bool narrowText = false;
    // A double or timestamp column fetched as narrow text and converted here
    // (CursorOptions::fixedAsText).
    bool fixedFromText = false;
};

struct CursorOptions
{
    SQLULEN rowArraySize = 1000;
    SQLLEN boundCap = 512;        // characters (or bytes) a bound cell holds at most
    SQLLEN pieceBytes = 16000;    // buffer of the SQLGetData reads
    // Floating-point columns (REAL too) as doubles, DATE and TIMESTAMP as timestamp
    // structures and BIT as a byte (fixedData); the concise type (which resolves -99) and
    // the unsigned flag of every column from SQLColAttribute.
    bool typed = false;
    // Typed cursors: doubles and timestamps (not dates) are fetched as narrow text and
    // converted here,
    // for drivers that convert them from their own text anyway (SQLite): the same values for
    // less work. A text not of the plain form ("YYYY-MM-DD[ HH:MM[:SS[.fraction]]]", a
    // decimal or exponent number) makes the cursor hand that column to the driver's own
    // conversion from that row on.
    bool fixedAsText = false;
    // Typed or not: fetch the next block ahead on a thread while this one is read, where every
    // column is bound (see above).
    bool prefetch = false;
};

class KQDBACCESS_EXPORT Cursor
{
public:
    // Allocates the statement; open() runs the query, and cancel() may stop it from another
    // thread meanwhile. Throws DbError when no statement can be allocated.
    Cursor(const Connection& connection, CursorOptions options = {});
    // Allocates and runs the query at once.
    Cursor(const Connection& connection, const QString& sql, CursorOptions options = {});
    ~Cursor();
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    // Runs the query. Throws DbError (with the statement text) when it cannot.
    void open(const QString& sql);

    int columnCount() const { return static_cast<int>(columns_.size()); }
    // Column description (0-based index).
    const ColumnInfo& column(int index) const { return columns_.at(static_cast<size_t>(index)); }

    // Moves to the next row; false at the end. Throws DbError when the driver fails.
    bool next();
    // True once next() has returned false (and after close()).
    bool atEnd() const { return atEnd_; }

    // Values of the current row (0-based column index); an empty optional is NULL. text() of a
    // binary column gives its bytes as upper-case hexadecimal; bytes() of a text column gives
    // the text as UTF-8. Columns with a C type (typed cursors) give neither: see fixedData().
    bool isNull(int index) const;
    std::optional<QString> text(int index) const;
    std::optional<QByteArray> bytes(int index) const;
    // The current row's cell without a copy, valid until the next row: what it holds, and its
    // bytes (UTF-16 for Wide, ASCII or UTF-8 for Narrow, raw for Bytes; Fixed: fixedData()).
    enum class CellView { Null, Wide, Narrow, Bytes, Fixed };
    CellView view(int index, const char** data, qsizetype* bytes) const;
    // The value of a column with a C type (ColumnInfo::cType) in the current row: a double,
    // SQL_TIMESTAMP_STRUCT or byte; null for NULL or another column.
    const void* fixedData(int index) const;

    void close();
    bool isOpen() const { return statement_.ok(); }
    // SQLCancel from another thread: a running statement ends with an error.
    void cancel();
    SQLHSTMT handle() const { return statement_.handle(); }
    Statement& statement() { return statement_; }
    // The block size in use (1 when the driver cannot read long values inside a block and a
    // column is long, or after a cut cell made it fall back).
    SQLULEN rowArraySize() const { return rowArraySize_; }

private:
    // A fixed-size value (double or timestamp structure).
    struct Fixed
    {
        alignas(8) char bytes[16] = {};
    };
    // The bound buffers of a column: rowArraySize_ rows per buffer set, one set, or two when
    // prefetching.
    struct Bound
    {
        SQLSMALLINT cType = SQL_C_WCHAR;
        SQLLEN bufferBytes = 0;
        std::vector<char> data;
        std::vector<SQLLEN> indicators;
        std::vector<Fixed> converted; // fixedFromText, prefetching: the values of the texts
    };
    struct Prefetch;
    struct Cell
    {
        enum Kind { InBuffer, Null, Text, Bytes, Fixed } kind = Null;
        QString text;
        QByteArray bytes;
        alignas(8) char fixed[16] = {};
    };

    void describe(const QString& sql);
    void bind(const QString& sql);
    // False when a cell must be read whole but the driver cannot read inside a block.
    bool loadRow();
    // Runs the query again one row at a time and skips the rows delivered already.
    void fallBackToSingleRows();
    const char* boundData(int index, SQLLEN* bytes) const;
    // A column fetched as text whose text this cursor cannot convert: from now on it is read
    // with the driver's conversion (unbound, SQLGetData).
    void handColumnToDriver(size_t index);
    // The next block into the current rowset; false at the end of the data.
    bool fetchRowset();
    // Binds buffer set `set` for the next fetch.
    SQLRETURN bindSet(SQLULEN set, SQLULEN* rowsFetched);
    // The prefetch thread's loop, and the check of a block it fetched: the rows from the first
    // that needs the statement are left to the reader (the answer is their index).
    void prefetchLoop();
    SQLULEN settleSet(SQLULEN set, SQLULEN rows);
    void stopPrefetch();

    Statement statement_;
    CursorOptions options_;
    SQLULEN rowArraySize_ = 1;
    std::vector<ColumnInfo> columns_;
    std::vector<Bound> bound_;
    std::vector<Cell> cells_;
    std::vector<SQLUSMALLINT> rowStatus_;
    SQLULEN rowsFetched_ = 0;
    SQLULEN position_ = 0;
    SQLULEN rowBase_ = 0;          // the current rowset's first row in the bound buffers
    SQLULEN convertedRows_ = 0;    // rows of the current rowset converted by the prefetch thread
    SQLULEN sets_ = 1;             // buffer sets bound in turn
    SQLULEN prefetchRows_ = 0;     // the driver's count of the prefetch thread's fetches
    bool ownFetchCount_ = true;    // the driver counts into rowsFetched_
    std::unique_ptr<Prefetch> prefetch_;
    bool canMix_ = false;
    bool blockGetData_ = false;      // SQLGetData works inside a block (SQL_GD_BLOCK)
    unsigned long long delivered_ = 0;
    bool atEnd_ = false;
    bool started_ = false;
    QString sql_;
};

} // namespace odbc
