#pragma once
// A forward-only, read-only result that fetches its rows into reused row-wise bound buffers, a
// set of rows at a time. Bound cells have a capped size: a value longer than its cell is read
// whole with SQLGetData right after the fetch that brought its row, while the driver still
// stands on that row, so a query runs once for one read whatever its values hold.
//
// A set is filled by one block fetch where every such value can be reached inside the block
// (the driver can position SQLGetData there, or no column can hold a value longer than its
// cell), and otherwise by single-row fetches into the same buffers, chosen when the query is
// opened. A value that still cannot be read whole fails the read, after the rows before it.
//
// With CursorOptions::prefetch, a thread of the cursor's own fills the next set while the rows
// of the one before are read.

#include "dbaccess/odbc/statement.h"
#include "kqdbaccess_export.h"

#include <QByteArray>
#include <QString>

#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <exception>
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
    bool binary = false; // read as bytes (SQL_C_BINARY)
    // Never bound, read whole at every row: every column on a driver that cannot read a bound
    // column again, and a column whose values may not fit on one that cannot cut a value in its
    // bound cell.
    bool longData = false;
    // Typed cursors only: the C type of a fixed-size value (SQL_C_DOUBLE,
    // SQL_C_TYPE_TIMESTAMP, SQL_C_UTINYINT, SQL_C_SBIGINT for integers but an unsigned BIGINT),
    // 0 for columns read as text or bytes.
    SQLSMALLINT cType = 0;
    bool isUnsigned = false; // SQL_DESC_UNSIGNED (typed cursors only)
    // Bound as SQL_C_CHAR: a text where the connection's driver delivers UTF-8 there
    // (CursorOptions::utf8Text), and in typed cursors a decimal (its text is ASCII), which
    // saves the drivers a conversion to wide characters.
    bool narrowText = false;
    // A column with a C type fetched as the driver's narrow text: converted here when the text
    // has the canonical form of the type, kept as that text otherwise.
    bool fixedFromText = false;
    // Values may be longer than the bound cell: a long or unbounded type, a size above the
    // cap, or a driver that stores values of any length in any column.
    bool mayOverflow = false;
};

struct CursorOptions
{
    SQLULEN rowArraySize = 1000; // rows a set holds
    SQLLEN boundCap = 512;       // characters (or bytes) a bound cell holds at most
    SQLLEN pieceBytes = 16000;   // buffer of the SQLGetData reads
    // Floating-point columns (REAL too) as doubles, DATE and TIMESTAMP as timestamp
    // structures and BIT as a byte (fixedData); the concise type (which resolves -99) and
    // the unsigned flag of every column from SQLColAttribute.
    bool typed = false;
    // Typed cursors: these columns are fetched as the driver's narrow text. A text of the
    // type's canonical form ("YYYY-MM-DD" for a DATE; "YYYY-MM-DD HH:MM:SS" with an optional
    // fraction of up to nine digits for a TIMESTAMP; a decimal or exponent number that a double
    // holds exactly, or the scaled text of KQSqliteExactRealItem, for DOUBLE, FLOAT and REAL;
    // "0" or "1" for a BIT; an integer of 64 bits
    // without a plus sign or leading zeros for the integer types) becomes the typed value; any
    // other text is kept as it is (view() answers Narrow). For drivers whose own conversion
    // turns such texts into NULL or cuts them (SQLite, whose columns hold any value; MariaDB
    // Connector/ODBC, which reads zero dates as NULL).
    bool doublesAsText = false;
    bool datesAsText = false;
    bool bitsAsText = false;
    bool integersAsText = false;
    // Typed cursors: DATE, TIME and TIMESTAMP columns are read as the text the driver gives,
    // never turned into typed values (SQLite stores date-times as texts of many forms: a copy
    // must write back the form stored, '2024-01-31 10:11:12' and not '... 10:11:12.000').
    bool datesAsStored = false;
    // Per column (0-based), an SQL type in place of the driver's description (0 keeps it), for
    // a select expression the driver can only describe as a text. A text read so is fetched as
    // the driver's narrow text and becomes the type's value where it has the canonical form,
    // as with doublesAsText and datesAsText (a PostgreSQL DATE's text '0044-03-15 BC' stays
    // that text).
    std::vector<short> columnTypes;
    // Whether a column's described size bounds its values (SQLite stores longer ones).
    bool sizesHold = true;
    // Typed cursors on psqlODBC: dates and time stamps its structure cannot carry
    // ('infinity', '-infinity', BC dates) or that it fills with the current date when it cannot
    // parse them (five-digit years) are found by asking the driver for the value's number
    // again: infinities and BC time stamps become their server texts, and a value the driver
    // cannot give fails the read.
    bool checkDriverDates = false;
    // Fill the next set on a thread while this one is read.
    bool prefetch = false;
    // Texts as UTF-8 (SQL_C_CHAR, cells of four bytes a character) where the connection's driver
    // delivers UTF-8 there (Connection::textIsUtf8); false reads them as UTF-16 (SQL_C_WCHAR) on
    // every driver. The values are the same either way.
    bool utf8Text = true;
};

// The typed value of a canonical text of a column with a C type (see CursorOptions): true and
// the value (a double, SQL_TIMESTAMP_STRUCT, byte or 64-bit integer, at most 16 bytes) in out,
// false for any other text.
KQDBACCESS_EXPORT bool ParseCanonicalText(SQLSMALLINT cType, SQLSMALLINT sqlType, const char* text,
                                          SQLLEN length, void* out);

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
    // For a statement without result columns, the rows it changed (SQLRowCount; 0 after an
    // execution that answered SQL_NO_DATA); -1 when the driver does not tell, and for a query.
    SQLLEN affectedRows() const { return affectedRows_; }
    // Column description (0-based index).
    const ColumnInfo& column(int index) const { return columns_.at(static_cast<size_t>(index)); }

    // Moves to the next row; false at the end. Throws DbError when the driver fails or a value
    // cannot be read whole; the rows before it have been delivered.
    bool next();
    // True once next() has returned false (and after close()).
    bool atEnd() const { return atEnd_; }

    // Values of the current row (0-based column index); an empty optional is NULL. text() of a
    // binary column gives its bytes as upper-case hexadecimal; bytes() of a text column gives
    // the text as UTF-8. A typed value (Fixed) gives neither: see fixedData().
    bool isNull(int index) const;
    std::optional<QString> text(int index) const;
    std::optional<QByteArray> bytes(int index) const;
    // The current row's cell without a copy, valid until the next row: what it holds, and its
    // bytes (UTF-16 for Wide, ASCII or UTF-8 for Narrow, raw for Bytes; Fixed: fixedData()). A
    // column with a C type answers Narrow for a text kept as it is.
    enum class CellView
    {
        Null,
        Wide,
        Narrow,
        Bytes,
        Fixed,
        // An ASCII text already in the form the value is shown by, written as it is (a native
        // read's cell whose server text is that form; the cursor never gives it).
        Shown
    };
    CellView view(int index, const char** data, qsizetype* bytes) const;
    // The typed value of a column with a C type (ColumnInfo::cType) in the current row: a
    // double, SQL_TIMESTAMP_STRUCT, byte or 64-bit integer; null for NULL, a kept text or another
    // column.
    const void* fixedData(int index) const;

    // Closes the result and frees the statement.
    void close();
    // Closes the result (the rows the driver holds go) and unbinds its parameters, but keeps
    // the statement and the bound buffers for the next open(), so that queries run one after
    // another (pages of a table) cost no statement and no buffer each. Not for a streaming
    // result left half-read: the driver would read it to its end first (see abandon).
    void closeResult();
    // Closes a result that is left half-read. A streaming result (Connection::streamsResults)
    // would first be read to its end by the driver, however long that takes: its query is
    // ended from a second connection instead (Connection::endRunningQuery, KILL QUERY), which
    // endedQuery() then tells. Other results are closed as by close().
    void abandon();
    // Ends the query of a streaming result that is running or not read to its end, from a
    // second connection; may be called from another thread while a call on the cursor runs,
    // which then ends with an error. True when the query was ended (now or before); false for
    // other results and when it could not be ended.
    bool endQuery();
    // Whether the query of the current result was ended (endQuery, abandon).
    bool endedQuery() const { return endedQuery_; }
    // The result streams from the server (Connection::streamsResults at construction).
    bool streams() const { return streams_; }
    bool isOpen() const { return statement_.ok(); }
    // Ends the running statement from another thread where the driver has a route for it
    // (Connection::interruptsCalls, Statement::interrupt): the running call ends with an error,
    // and the cursor opens nothing more. On other drivers nothing is done and the answer is
    // false.
    bool cancel();
    SQLHSTMT handle() const { return statement_.handle(); }
    Statement& statement() { return statement_; }
    // The driver's row array size in use: the set size for block fetches, 1 when sets are
    // filled row by row.
    SQLULEN rowArraySize() const { return arraySize_; }

private:
    // A value read apart from the bound buffers (whole with SQLGetData, or a text standing for
    // a value the driver's structure cannot carry), at a row of a set.
    struct Apart
    {
        SQLULEN row = 0;
        int column = 0;
        CellView kind = CellView::Null;
        QString text;     // Wide
        QByteArray bytes; // Narrow, Bytes
    };
    // What a bound cell of a row holds (one byte a column in the row's buffer). A text fetched
    // for a typed value is Unparsed until the reader first looks at it, so that the thread that
    // fetches (the slower one) does not parse it.
    enum CellState : unsigned char
    {
        AsBound,
        Unparsed,
        Converted,
        KeptText,
        ReadApart
    };
    // Where a column lives inside a row of the buffer.
    struct Layout
    {
        SQLSMALLINT cType = SQL_C_WCHAR;
        SQLLEN bufferBytes = 0;
        size_t data = 0;                 // offset of the bound cell
        size_t indicator = 0;            // offset of its length or indicator
        size_t converted = 0;            // fixedFromText: offset of the typed value
        CellView bound = CellView::Wide; // what the cell holds as bound
        bool unbound = false;            // longData: every value is read apart
    };
    // One set of rows: its bound rows, the values read apart, and how its filling ended.
    struct Set
    {
        SQLULEN rows = 0;
        std::vector<Apart> apart;
        std::exception_ptr error; // after the rows
        bool end = false;         // no row follows
    };
    struct Prefetch;

    void describe(const QString& sql);
    void bind(const QString& sql);
    // Fills set s from the statement: its rows, their values read apart, and the error or the
    // end that stopped it. Runs on the thread that fetches.
    void fillSet(SQLULEN s);
    // One fetch writing from row r of set s on: false at the end of the data.
    bool fetchAt(SQLULEN s, SQLULEN r);
    // Row r of set s, just fetched, is settled and counted (`positioned`: the driver stands on
    // it).
    void acceptRow(SQLULEN s, SQLULEN r, bool positioned);
    // Looks at the cells of row r of set s just fetched; reads apart what needs the driver (it
    // positions on the row first when `positioned` is false, and sets it).
    void settleRow(SQLULEN s, SQLULEN r, bool* positioned);
    void readApart(SQLULEN s, SQLULEN r, size_t column, bool* positioned);
    void checkDriverDate(SQLULEN s, SQLULEN r, size_t column, bool* positioned);
    void position(SQLULEN r, size_t column, bool* positioned);
    // The next set for the reader (rows, or an error); false at the end of the data.
    bool takeSet();
    // Ends the read: false, or the error that ended the filling of the current set.
    bool finish();
    void prefetchLoop();
    void stopPrefetch();

    // Row r of set s in the buffer. The columns are bound at the buffer's first row, which holds
    // no row: the SQLite driver's SQLGetData of a bound column writes its length there whatever
    // the bind offset.
    char* rowData(SQLULEN s, SQLULEN r)
    {
        return rows_.data() + rowBytes_ * (1 + s * setRows_ + r);
    }
    const Apart* apartCell(int index) const;

    Statement statement_;
    CursorOptions options_;
    SQLULEN setRows_ = 1;   // rows a set holds
    SQLULEN arraySize_ = 1; // the driver's row array size: setRows_, or 1 row by row
    std::vector<ColumnInfo> columns_;
    std::vector<Layout> layout_;
    size_t rowBytes_ = 0;
    size_t stateOffset_ = 0; // the cell states inside a row
    std::vector<char> rows_; // 1 + sets_ * setRows_ rows of rowBytes_
    SQLULEN sets_ = 1;
    std::vector<Set> set_;
    SQLLEN bindOffset_ = 0; // SQL_ATTR_ROW_BIND_OFFSET_PTR: where the next fetch writes
    std::vector<SQLUSMALLINT> rowStatus_;
    SQLULEN rowsFetched_ = 0;
    bool canMix_ = false;
    bool utf8_ = false;             // texts are bound as UTF-8
    bool cancelable_ = false;       // cancel() may end a running call
    bool cutsCells_ = true;         // the driver cuts a long value in its bound cell properly
    bool blockGetData_ = false;     // SQLGetData works inside a block (SQL_GD_BLOCK)
    std::atomic<bool> exhausted_{false}; // the driver has said there are no more rows
    SQLLEN affectedRows_ = -1;
    bool streams_ = false;               // results stream from the server
    std::atomic<bool> active_{false};     // a query runs or its result is not closed
    std::atomic<bool> endedQuery_{false}; // the session's query was ended
    unsigned long long filled_ = 0; // rows fetched so far (for messages)
    int today_[2][3] = {};          // checkDriverDates: local dates at open and at the last fill
    std::unique_ptr<Prefetch> prefetch_;
    // The reader's place.
    SQLULEN current_ = 0;       // the set being read
    SQLULEN position_ = 0;      // its row
    const char* row_ = nullptr; // that row in the buffers; null without a current row
    bool haveSet_ = false;
    size_t apartBegin_ = 0, apartEnd_ = 0; // the current row's values read apart
    bool atEnd_ = false;
    QString sql_;
};

} // namespace odbc
