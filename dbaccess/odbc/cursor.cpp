/*
 * Runs one SQL statement and hands its rows to the caller one at a time, forward only. open
 * executes, describes the columns and binds them into one row-wise buffer; next then steps through
 * sets of rows that fillSet has fetched, either on the caller's thread or on a prefetch thread
 * that passes finished sets across under a lock. Values that do not fit their cell are read
 * separately with SQLGetData while the driver still stands on their block, and view picks per cell
 * between the bound bytes, a converted value and such a separate copy. An error met while filling
 * is kept with its set and thrown by next only after the good rows before it. The prefetch thread
 * must be joined before the statement is closed, freed or executed again.
 */
#include "dbaccess/odbc/cursor.h"

#include "core/utf8text.h"

#include "dbaccess/odbc/connection.h"
#include "dbaccess/odbc/cursorparts.h"
#include "dbaccess/odbc/wide.h"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace odbc {

using namespace kqcursor;

namespace {

// The bytes a set of bound rows takes at most (beyond a single row wider than that).
constexpr size_t kSetBytes = size_t(4) << 20;

// Wraps a failure found here, not by the driver, as a DbError with the general SQLSTATE HY000 and
// native code 0, so that callers handle both kinds alike.
DbError ReadError(const QString& message, const QString& sql)
{
    return DbError(SQL_ERROR, {{QStringLiteral("HY000"), 0, message}}, sql);
}

// Fills year, month and day of the local date. The C library counts years from 1900 and months
// from 0, so tm_year 124 with tm_mon 1 becomes 2024 and 2. localtime_r writes to the caller's
// struct, which matters because the fetch thread calls this too.
void LocalDate(std::time_t when, int* date)
{
    std::tm tm{};
    localtime_r(&when, &tm);
    date[0] = tm.tm_year + 1900;
    date[1] = tm.tm_mon + 1;
    date[2] = tm.tm_mday;
}

} // namespace

// The fetching thread and the sets it hands over: the reader owns the set it reads, the thread
// fills the other.
struct Cursor::Prefetch
{
    std::thread thread;
    // Guards the two queues and both flags below. The contents of a set need no lock: a set is in
    // one queue or held by one side, and changes hands only under this lock.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<SQLULEN> free; // sets the reader is done with
    std::deque<SQLULEN> ready; // filled sets, in order
    bool finished = false;     // no set follows the ready ones
    // Set by stopPrefetch; the thread looks at it only between two sets.
    bool abort = false;
};

// Delegates first, so the object counts as constructed before open runs: when open throws, the
// destructor still closes the statement.
Cursor::Cursor(const Connection& connection, const QString& sql, CursorOptions options)
    : Cursor(connection, options)
{
    open(sql);
}

Cursor::Cursor(const Connection& connection, CursorOptions options)
    : statement_(connection), options_(options)
{
    if (!statement_.ok())
        throw statement_.error(statement_.allocResult());
    // A floor for the cell size in units, so that a tiny or negative cap from the caller cannot
    // give a useless buffer.
    if (options_.boundCap < 16)
        options_.boundCap = 16;

    // SQLGetData inside a block needs SQL_GD_BLOCK; reading a cut bound cell again needs
    // SQL_GD_BOUND, and reading columns in any order SQL_GD_ANY_COLUMN.
    const SQLUINTEGER gd = connection.getDataExtensions();
    // Both abilities are needed to bind some columns and fetch others with SQLGetData. Without
    // them open marks every column as read apart.
    canMix_ = (gd & SQL_GD_ANY_COLUMN) && (gd & SQL_GD_BOUND);
    cutsCells_ = connection.cutsBoundCells();
    utf8_ = options_.utf8Text && connection.textIsUtf8();
    cancelable_ = connection.interruptsCalls();
    streams_ = connection.streamsResults();
    blockGetData_ = canMix_ && (gd & SQL_GD_BLOCK);
    // Rows per set and rows per driver fetch are separate numbers: setRows_ says how many rows a
    // set holds, arraySize_ how many one SQLFetch brings. bind may lower the second to 1 while a
    // set still collects many rows.
    setRows_ = std::max<SQLULEN>(options_.rowArraySize, 1);
    arraySize_ = setRows_;

    statement_.setAttr(SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_FORWARD_ONLY);
    statement_.setAttr(SQL_ATTR_CONCURRENCY, SQL_CONCUR_READ_ONLY);
    if (arraySize_ > 1 && !Succeeded(statement_.setAttr(SQL_ATTR_ROW_ARRAY_SIZE, arraySize_)))
        arraySize_ = 1;
}

Cursor::~Cursor()
{
    close();
}

// Can be called again on the same cursor to run another statement. The order matters: the fetch
// thread uses the statement and the sets, so it is joined before any of the state below is reset.
void Cursor::open(const QString& sql)
{
    stopPrefetch();
    sql_ = sql;
    haveSet_ = false;
    row_ = nullptr;
    atEnd_ = false;
    exhausted_ = false;
    filled_ = 0;
    if (!statement_.ok())
        throw DbError(SQL_INVALID_HANDLE, {}, sql);
    // Closes the result of an earlier run; a statement with an open cursor cannot be executed
    // again.
    statement_.freeStmt(SQL_CLOSE);
    endedQuery_ = false;
    active_ = true;
    // Stays -1 for a statement that returns rows, and where the driver cannot tell the count.
    affectedRows_ = -1;
    const SQLRETURN rc = statement_.execDirect(sql);
    if (!Succeeded(rc) && rc != SQL_NO_DATA) {
        active_ = false;
        throw statement_.error(rc, sql);
    }
    describe(sql);
    if (columns_.empty()) {
        // A statement without a result (DML, DDL): nothing to fetch, and its count of changed
        // rows is asked now. SQL_NO_DATA from the execution is an UPDATE or DELETE that matched
        // no row, which the SQLite and PostgreSQL drivers answer that way.
        SQLLEN count = -1;
        if (rc == SQL_NO_DATA)
            count = 0;
        else if (!Succeeded(statement_.rowCount(&count)))
            count = -1;
        affectedRows_ = count;
        atEnd_ = true;
        exhausted_ = true;
        return;
    }
    // With no column bound, settleRow fetches the columns of each row in ascending order, the
    // order SQLGetData accepts from any driver.
    if (!canMix_)
        for (ColumnInfo& c : columns_)
            c.longData = true;
    bind(sql);
    // Two dates are kept: the day of opening here, and in [1] the day a set's filling began,
    // renewed by fillSet when driver dates are checked. A result read across midnight is thus
    // compared with both days.
    LocalDate(std::time(nullptr), today_[0]);
    std::copy(std::begin(today_[0]), std::end(today_[0]), std::begin(today_[1]));
    if (sets_ > 1) {
        // Only the queues are made here; the thread itself starts with the first takeSet. The sets
        // are pushed in falling order because prefetchLoop takes from the back, so set 0 is filled
        // first.
        prefetch_ = std::make_unique<Prefetch>();
        for (SQLULEN s = sets_; s-- > 0;)
            prefetch_->free.push_back(s);
    }
}

// Fills columns_ from the driver's description and decides how each column will be fetched: as a
// fixed C type (cType not 0), as bytes, as narrow text or as wide text. bind turns that choice
// into cells, so it must run afterwards.
void Cursor::describe(const QString& sql)
{
    SQLSMALLINT count = 0;
    const SQLRETURN rc = statement_.numResultCols(&count);
    if (!Succeeded(rc))
        throw statement_.error(rc, sql);
    columns_.assign(static_cast<size_t>(count), ColumnInfo{});
    for (SQLSMALLINT i = 0; i < count; ++i) {
        SQLSMALLINT nameLen = 0;
        ColumnInfo& c = columns_[static_cast<size_t>(i)];
        bool retyped = false;
        SQLRETURN drc;
        if (statement_.narrow()) {
            // The length passed is one less than the array, and the array starts zeroed, so the
            // name ends in a zero even if the driver cuts it.
            SQLCHAR name[1024] = {};
            drc = SQLDescribeCol(statement_.handle(), static_cast<SQLUSMALLINT>(i + 1), name, 1023,
                                 &nameLen, &c.sqlType, &c.size, &c.decimalDigits, &c.nullable);
            c.name = QString::fromUtf8(reinterpret_cast<const char*>(name));
        } else {
            SQLWCHAR name[512] = {};
            drc = SQLDescribeColW(statement_.handle(), static_cast<SQLUSMALLINT>(i + 1), name, 511,
                                  &nameLen, &c.sqlType, &c.size, &c.decimalDigits, &c.nullable);
            c.name = FromWide(name, -1);
        }
        if (!Succeeded(drc))
            throw statement_.error(drc, sql);
        if (options_.typed) {
            const auto column = static_cast<SQLUSMALLINT>(i + 1);
            // Only a type the description left open is asked again: the SQLite driver's
            // concise type answer is CHAR for every column.
            SQLLEN concise = 0;
            if ((c.sqlType == -99 || c.sqlType == 0) &&
                Succeeded(SQLColAttributeW(statement_.handle(), column, SQL_DESC_CONCISE_TYPE,
                                           nullptr, 0, nullptr, &concise)) &&
                concise != 0 && concise != -99)
                c.sqlType = static_cast<SQLSMALLINT>(concise);
            if (c.sqlType == -99)
                c.sqlType = SQL_VARCHAR;
            // The caller's list may be shorter than the result, and a 0 in it leaves the driver's
            // type for that column.
            if (static_cast<size_t>(i) < options_.columnTypes.size() &&
                options_.columnTypes[static_cast<size_t>(i)] != 0) {
                // A text the caller reads as another type: the text is the value, converted
                // here where it has the type's canonical form (the driver's own conversion of
                // a text drops what its structure cannot carry, the era of a date).
                retyped = IsCharacterType(c.sqlType);
                c.sqlType = options_.columnTypes[static_cast<size_t>(i)];
            }
            SQLLEN isUnsigned = SQL_FALSE;
            if (Succeeded(SQLColAttributeW(statement_.handle(), column, SQL_DESC_UNSIGNED, nullptr,
                                           0, nullptr, &isUnsigned)))
                c.isUnsigned = isUnsigned == SQL_TRUE;
            c.cType = FixedCType(c.sqlType, c.isUnsigned);
            // A cType of 0 sends the column down the text path, so the date arrives as the driver
            // writes it, not as a struct.
            if (c.cType == SQL_C_TYPE_TIMESTAMP && options_.datesAsStored)
                c.cType = 0;
        }
        // These columns have a fixed type for the caller but are fetched as SQL_C_CHAR. The text
        // is converted only when view first reads the cell, and stays text when it is not in
        // canonical form.
        c.fixedFromText = (c.cType != 0 && retyped) ||
                          (c.cType == SQL_C_DOUBLE && options_.doublesAsText) ||
                          (c.cType == SQL_C_TYPE_TIMESTAMP && options_.datesAsText) ||
                          (c.cType == SQL_C_UTINYINT && options_.bitsAsText) ||
                          (c.cType == SQL_C_SBIGINT && options_.integersAsText);
        c.binary = c.cType == 0 && IsBinaryType(c.sqlType);
        c.narrowText = c.cType == 0 && !c.binary &&
                       (utf8_ || (options_.typed && IsExactNumericType(c.sqlType)));
    }
}

// Lays out one row as data, indicator and, for fixed types fetched as text, a slot for the
// converted value, column after column, with one state byte per column at the end. It then sizes
// the sets and binds the columns. It needs columns_ from describe and the longData marks from
// open.
void Cursor::bind(const QString& sql)
{
    layout_.assign(columns_.size(), Layout{});
    size_t offset = 0;
    bool needsApart = false;
    for (size_t i = 0; i < columns_.size(); ++i) {
        ColumnInfo& c = columns_[i];
        Layout& l = layout_[i];
        // Columns with no usable size get a cell of boundCap units, and longer values are read
        // apart.
        const bool unbounded = IsLobType(c.sqlType) || c.size == 0 || c.size > kUnboundedSize;
        if (c.fixedFromText) {
            l.cType = SQL_C_CHAR;
            l.bufferBytes = kFixedTextBytes;
            c.mayOverflow = !options_.sizesHold;
        } else if (c.cType != 0) {
            l.cType = c.cType;
            l.bufferBytes = FixedCSize(c.cType);
            c.mayOverflow = false;
        } else {
            // Room for a sign, a decimal point and an exponent beyond the described size.
            const SQLLEN wanted = unbounded ? options_.boundCap : static_cast<SQLLEN>(c.size) + 32;
            // Example with a boundCap of 256: a described size of 100 wants 132 units and gets
            // them, while a size of 300 wants 332 and is held to 256.
            const SQLLEN units = std::min(wanted, options_.boundCap);
            if (c.binary) {
                l.cType = SQL_C_BINARY;
                l.bufferBytes = units;
                c.mayOverflow = unbounded || static_cast<SQLLEN>(c.size) > units;
            } else if (c.narrowText && !utf8_) {
                // A decimal's digits: one byte a character.
                l.cType = SQL_C_CHAR;
                l.bufferBytes = units + 1;
                // The 2 covers the sign and the decimal point. A size of 10 under a cap of 256 has
                // 42 units, so 12 characters fit and the column never forces a separate read.
                c.mayOverflow = unbounded || static_cast<SQLLEN>(c.size) + 2 > units;
            } else if (c.narrowText) {
                // UTF-8: four bytes a character, in at most the bytes of a wide cell.
                const SQLLEN capBytes = options_.boundCap * static_cast<SQLLEN>(sizeof(SQLWCHAR));
                // With a boundCap of 256 and two-byte SQLWCHAR the limit is 512 bytes. A size of
                // 100 gets max(400, 132) = 400 bytes and cannot overflow; a size of 200 needs 800,
                // is held to 512 and may overflow.
                const SQLLEN room =
                    unbounded
                        ? capBytes
                        : std::min(std::max(static_cast<SQLLEN>(c.size) * 4, wanted), capBytes);
                l.cType = SQL_C_CHAR;
                l.bufferBytes = room + 1;
                c.mayOverflow = unbounded || static_cast<SQLLEN>(c.size) * 4 > room;
            } else {
                // Two code units a character, so that characters outside the BMP fit.
                const SQLLEN wide =
                    unbounded ? units
                              : std::min(static_cast<SQLLEN>(c.size) * 2 + 1, options_.boundCap);
                // With a boundCap of 256, a size of 100 gives units 132 and wide 201, so room is
                // 201 and the 200 code units needed fit. A size of 200 needs 400, is held to 256
                // and is marked as able to overflow.
                const SQLLEN room = std::max(units, wide);
                l.cType = SQL_C_WCHAR;
                l.bufferBytes = (room + 1) * static_cast<SQLLEN>(sizeof(SQLWCHAR));
                c.mayOverflow = unbounded || static_cast<SQLLEN>(c.size) * 2 > room;
            }
            // When described sizes cannot be relied on, a short size proves nothing, so the column
            // is treated as one that may overflow.
            c.mayOverflow = c.mayOverflow || !options_.sizesHold;
            // A driver that cannot cut a cell properly reads such a column whole at every row.
            c.longData = c.longData || (c.mayOverflow && !cutsCells_);
        }
        // One such column is enough to change how the whole result is fetched, since the array
        // size belongs to the statement.
        needsApart = needsApart || c.mayOverflow || c.longData;
        l.unbound = c.longData;
        l.bound = c.cType != 0 && !c.fixedFromText ? CellView::Fixed
                  : c.binary                       ? CellView::Bytes
                  : l.cType == SQL_C_CHAR          ? CellView::Narrow
                                                   : CellView::Wide;
        // An unbound column takes no room in the row; its values live only in the set's apart
        // list.
        if (c.longData)
            continue;
        l.data = Align(offset);
        // Aligned because the driver writes an SQLLEN straight to this address.
        l.indicator = Align(l.data + static_cast<size_t>(l.bufferBytes));
        offset = l.indicator + sizeof(SQLLEN);
        if (c.fixedFromText) {
            l.converted = Align(offset);
            offset = l.converted + kFixedBytes;
        }
    }
    // The state bytes follow the last cell. The driver never writes them; settleRow sets them
    // after a fetch and view may update them.
    stateOffset_ = offset;
    rowBytes_ = Align(offset + columns_.size());
    // A set holds as many rows as fit in kSetBytes, so that a wide row (a thousand text
    // columns) is not bound a thousand times over: at least one row, at most the rows asked for.
    setRows_ = std::clamp<SQLULEN>(kSetBytes / std::max<size_t>(rowBytes_, 1), 1,
                                   std::max<SQLULEN>(options_.rowArraySize, 1));

    // A value longer than its cell is read at its row: inside a block where the driver can
    // position there, otherwise the set is filled one row at a time.
    const SQLULEN wanted = needsApart && !blockGetData_ ? 1 : setRows_;
    if (wanted != arraySize_) {
        arraySize_ = wanted;
        if (!Succeeded(statement_.setAttr(SQL_ATTR_ROW_ARRAY_SIZE, arraySize_))) {
            arraySize_ = 1;
            statement_.setAttr(SQL_ATTR_ROW_ARRAY_SIZE, 1);
        }
    }
    // Three sets let the reader hold one while another waits ready and the thread fills the third.
    // With one row per set a hand-over for each row would gain nothing, so no thread is used.
    sets_ = options_.prefetch && setRows_ > 1 ? 3 : 1;
    // A cursor opened again on a result of the same row size keeps its buffer as it is: every
    // cell is read only after a fetch has written it (its indicator, and its state here).
    const size_t bufferBytes = rowBytes_ * (setRows_ * sets_ + 1);
    if (rows_.size() != bufferBytes)
        rows_.assign(bufferBytes, 0);
    set_.assign(sets_, Set{});
    // The driver keeps the address of this vector and of rows_, so neither may be resized until
    // the columns are bound anew.
    rowStatus_.assign(setRows_, 0);
    bindOffset_ = 0;

    SQLHSTMT h = statement_.handle();
    statement_.freeStmt(SQL_UNBIND); // the columns of a query run before on this statement
    // Row-wise binding: the driver steps rowBytes_ from one row to the next.
    SQLRETURN rc =
        SQLSetStmtAttrW(h, SQL_ATTR_ROW_BIND_TYPE,
                        reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(rowBytes_)), 0);
    // The driver reads bindOffset_ at each fetch and adds it to the bound addresses. One binding
    // to the first row therefore serves every set, and fetchAt only has to change the number.
    if (Succeeded(rc))
        rc = SQLSetStmtAttrW(h, SQL_ATTR_ROW_BIND_OFFSET_PTR, &bindOffset_, 0);
    if (!Succeeded(rc))
        throw statement_.error(rc, sql);
    for (size_t i = 0; i < columns_.size(); ++i) {
        if (columns_[i].longData)
            continue;
        const Layout& l = layout_[i];
        rc = SQLBindCol(h, static_cast<SQLUSMALLINT>(i + 1), l.cType, rows_.data() + l.data,
                        l.bufferBytes, reinterpret_cast<SQLLEN*>(rows_.data() + l.indicator));
        if (!Succeeded(rc))
            throw statement_.error(rc, sql);
    }
    SQLSetStmtAttrW(h, SQL_ATTR_ROWS_FETCHED_PTR, &rowsFetched_, 0);
    SQLSetStmtAttrW(h, SQL_ATTR_ROW_STATUS_PTR, rowStatus_.data(), 0);
}

// Fills set s from its first row and lets no exception out, which matters on the prefetch thread.
// Rows accepted before a failure stay counted in set.rows. Only one thread may run this at a time,
// since the statement, bindOffset_ and rowStatus_ are shared by the sets.
void Cursor::fillSet(SQLULEN s)
{
    Set& set = set_[s];
    set.rows = 0;
    set.apart.clear();
    set.error = nullptr;
    set.end = false;
    if (exhausted_) {
        set.end = true;
        return;
    }
    try {
        if (options_.checkDriverDates)
            LocalDate(std::time(nullptr), today_[1]);
        if (arraySize_ > 1) {
            if (!fetchAt(s, 0))
                return;
            // A short block does not mark the end; the next fetch reports it with SQL_NO_DATA, or
            // with a count of 0.
            const SQLULEN fetched = std::min(rowsFetched_, setRows_);
            if (fetched == 0)
                exhausted_ = set.end = true;
            for (SQLULEN r = 0; r < fetched; ++r) {
                if (rowStatus_[r] == SQL_ROW_ERROR)
                    throw statement_.error(SQL_ERROR, sql_);
                // After a block fetch the driver is not positioned on row r, so a separate read
                // must call SQLSetPos first.
                acceptRow(s, r, false);
            }
            return;
        }
        // Each SQLFetch brings one row and leaves the driver on it, so values can be read apart
        // without positioning.
        for (SQLULEN r = 0; r < setRows_ && fetchAt(s, r); ++r)
            acceptRow(s, r, true);
    } catch (...) {
        // No later set is fetched after an error: exhausted_ makes a further call return an empty
        // set.
        set.error = std::current_exception();
        exhausted_ = true;
    }
}

// Points the binding at row r of set s and fetches arraySize_ rows there. False means the data has
// ended; failures are thrown.
bool Cursor::fetchAt(SQLULEN s, SQLULEN r)
{
    bindOffset_ = static_cast<SQLLEN>(rowData(s, r) - rows_.data());
    // Cleared first, so that a count left from the last fetch is not taken for this one.
    rowsFetched_ = 0;
    const SQLRETURN rc = statement_.fetch();
    if (rc == SQL_NO_DATA) {
        exhausted_ = set_[s].end = true;
        return false;
    }
    if (!Succeeded(rc))
        throw statement_.error(rc, sql_);
    return true;
}

// The row is counted only once settleRow succeeds, so a row that fails halfway is never shown.
// filled_ counts rows over the whole result, which makes filled_ + 1 the number of the failing row
// in error messages.
void Cursor::acceptRow(SQLULEN s, SQLULEN r, bool positioned)
{
    settleRow(s, r, &positioned);
    set_[s].rows = r + 1;
    ++filled_;
}

// Decides for each column of a freshly fetched row where its value will come from and records it
// in the state byte. This must happen before the next fetch, while the driver can still deliver
// the row's values again. Working row by row and column by column keeps set.apart sorted, and next
// relies on that.
void Cursor::settleRow(SQLULEN s, SQLULEN r, bool* positioned)
{
    char* row = rowData(s, r);
    auto* state = reinterpret_cast<unsigned char*>(row + stateOffset_);
    for (size_t i = 0; i < columns_.size(); ++i) {
        const ColumnInfo& c = columns_[i];
        state[i] = AsBound;
        if (c.longData) {
            readApart(s, r, i, positioned);
            state[i] = ReadApart;
            continue;
        }
        const Layout& l = layout_[i];
        SQLLEN ind = 0;
        std::memcpy(&ind, row + l.indicator, sizeof ind);
        if (ind == SQL_NULL_DATA)
            continue;
        // A cell counts as cut when the driver gives no usable length, when the length exceeds the
        // room, or when the text is not terminated where the length says it ends.
        const bool cut = ind == SQL_NO_TOTAL || ind < 0 || ind > Room(l.cType, l.bufferBytes) ||
                         !Terminated(l.cType, row + l.data, ind);
        if (c.fixedFromText) {
            if (cut) {
                readApart(s, r, i, positioned);
                state[i] = ReadApart;
            } else {
                // Conversion is left to view, so columns the caller never reads cost nothing.
                state[i] = Unparsed;
            }
        } else if (c.cType == 0) {
            if (cut) {
                readApart(s, r, i, positioned);
                state[i] = ReadApart;
            }
        } else if (c.cType == SQL_C_TYPE_TIMESTAMP && options_.checkDriverDates) {
            checkDriverDate(s, r, i, positioned);
        }
    }
}

// Moves the driver to row r of the block just fetched, at most once per row: the flag is shared by
// the row's columns. SQLSetPos counts from 1, so r = 0 asks for row 1.
void Cursor::position(SQLULEN r, size_t column, bool* positioned)
{
    if (*positioned)
        return;
    if (!blockGetData_)
        throw ReadError(QStringLiteral("The value of column \"%1\" in row %2 is longer than its "
                                       "buffer, and the driver cannot read it whole there.")
                            .arg(columns_[column].name)
                            .arg(filled_ + 1),
                        sql_);
    const SQLRETURN rc = SQLSetPos(statement_.handle(), static_cast<SQLSETPOSIROW>(r + 1),
                                   SQL_POSITION, SQL_LOCK_NO_CHANGE);
    if (!Succeeded(rc))
        throw statement_.error(rc, sql_);
    *positioned = true;
}

// Fetches one value whole and appends it to the set's apart list. A NULL is recorded as well, with
// the kind left unset.
void Cursor::readApart(SQLULEN s, SQLULEN r, size_t i, bool* positioned)
{
    position(r, i, positioned);
    const ColumnInfo& c = columns_[i];
    const auto column = static_cast<SQLUSMALLINT>(i + 1);
    Apart a;
    a.row = r;
    a.column = static_cast<int>(i);
    SQLRETURN rc;
    if (c.cType != 0 && !c.fixedFromText) {
        char fixed[kFixedBytes] = {};
        SQLLEN ind = 0;
        rc = SQLGetData(statement_.handle(), column, c.cType, fixed, sizeof fixed, &ind);
        if (Succeeded(rc) && ind != SQL_NULL_DATA) {
            a.kind = CellView::Fixed;
            a.bytes = QByteArray(fixed, kFixedBytes);
        }
    } else if (c.binary) {
        std::optional<QByteArray> value;
        rc = statement_.getBytes(column, &value, options_.pieceBytes);
        if (value) {
            a.kind = CellView::Bytes;
            a.bytes = std::move(*value);
        }
    } else if (utf8_) {
        std::optional<QByteArray> value;
        rc = statement_.getUtf8(column, &value, options_.pieceBytes);
        if (value) {
            a.kind = CellView::Narrow;
            a.bytes = std::move(*value);
        }
    } else {
        std::optional<QString> value;
        rc = statement_.getText(column, &value, options_.pieceBytes);
        if (value) {
            // These columns are promised as narrow text, so the value is stored as UTF-8. A fixed
            // type whose text overflowed therefore reaches the caller as text, not converted.
            if (c.narrowText || c.fixedFromText) {
                a.kind = CellView::Narrow;
                a.bytes = value->toUtf8();
            } else {
                a.kind = CellView::Wide;
                a.text = std::move(*value);
            }
        }
    }
    if (!Succeeded(rc))
        throw statement_.error(rc, sql_);
    set_[s].apart.push_back(std::move(a));
}

// Looks again at time stamps the driver may have made up. Only suspicious values cost a second
// read: today's date, the last second of 9999, or a year not above 0. The value is then asked for
// as a number and either kept, replaced by a text, or refused with an error.
void Cursor::checkDriverDate(SQLULEN s, SQLULEN r, size_t i, bool* positioned)
{
    char* row = rowData(s, r);
    const Layout& l = layout_[i];
    SQL_TIMESTAMP_STRUCT ts{};
    std::memcpy(&ts, row + l.data, sizeof ts);
    const bool date = IsDateType(columns_[i].sqlType);
    const bool midnight = ts.hour == 0 && ts.minute == 0 && ts.second == 0 && ts.fraction == 0;
    // psqlODBC fills the parts of a date it could not parse from the current date.
    bool today = false;
    // A plain date is suspect when month and day match, whatever its year; a time stamp only when
    // the year matches too and the time is midnight.
    for (const int* d : today_)
        today = today ||
                (ts.month == d[1] && ts.day == d[2] && (date || (midnight && ts.year == d[0])));
    const bool latest = ts.year == 9999 && ts.month == 12 && ts.day == 31 && ts.hour == 23 &&
                        ts.minute == 59 && ts.second == 59 && ts.fraction == 0;
    if (!today && !latest && ts.year > 0)
        return;
    // Its number of the value is the server's text read as a number: the year as written, or
    // an infinity.
    position(r, i, positioned);
    double number = 0;
    SQLLEN ind = 0;
    const SQLRETURN rc = SQLGetData(statement_.handle(), static_cast<SQLUSMALLINT>(i + 1),
                                    SQL_C_DOUBLE, &number, sizeof number, &ind);
    if (!Succeeded(rc))
        throw statement_.error(rc, sql_);
    if (ind == SQL_NULL_DATA)
        return;
    Apart a;
    a.row = r;
    a.column = static_cast<int>(i);
    a.kind = CellView::Narrow;
    // Examples: year -44 with number 44 becomes a text with its era; year 2024 with number 2024
    // really is that day and keeps its bound cell; year 2024 with number 12024 raises the error.
    if (std::isinf(number))
        a.bytes = number > 0 ? QByteArrayLiteral("infinity") : QByteArrayLiteral("-infinity");
    else if (ts.year < 0 && number == -static_cast<double>(ts.year))
        a.bytes = BeforeChristText(ts, date); // a DATE read as a time stamp keeps its era
    else if (number == static_cast<double>(ts.year))
        return;
    else
        throw ReadError(QStringLiteral("The driver cannot read the date in column \"%1\" in row "
                                       "%2 as the server holds it (its year reads %3).")
                            .arg(columns_[i].name)
                            .arg(filled_ + 1)
                            .arg(number, 0, 'f', 0),
                        sql_);
    auto* state = reinterpret_cast<unsigned char*>(row + stateOffset_);
    // From now on view takes the text from the apart list and ignores the bound time stamp.
    state[i] = ReadApart;
    set_[s].apart.push_back(std::move(a));
}

// Moves to the next row, taking a new set when the current one is used up. Pointers obtained from
// view hold only until this is called again, because the set may then be refilled.
bool Cursor::next()
{
    if (atEnd_ || !statement_.ok())
        return false;
    if (!haveSet_ || position_ + 1 >= set_[current_].rows) {
        // The current set is read: the next one, unless its filling ended in an error or at
        // the end of the data.
        if (haveSet_ && (set_[current_].error || set_[current_].end))
            return finish();
        haveSet_ = takeSet();
        if (!haveSet_ || set_[current_].rows == 0)
            return finish();
        position_ = 0;
        apartBegin_ = apartEnd_ = 0;
    } else {
        ++position_;
        apartBegin_ = apartEnd_;
    }
    const std::vector<Apart>& apart = set_[current_].apart;
    // Both the list and the rows run in ascending order, so the entries of this row start where
    // the last row's ended. Skipping next for a row would break this window.
    while (apartEnd_ < apart.size() && apart[apartEnd_].row == position_)
        ++apartEnd_;
    row_ = rowData(current_, position_);
    return true;
}

bool Cursor::finish()
{
    atEnd_ = true;
    row_ = nullptr;
    if (haveSet_) {
        // Taking the error out of the set makes it throw once; later calls of next see atEnd_ and
        // return false.
        if (const std::exception_ptr error = std::exchange(set_[current_].error, nullptr))
            std::rethrow_exception(error);
    }
    return false;
}

// Makes the next filled set current, giving the old one back for refilling. False means no set is
// left. A set without rows but with an error still counts, so that finish can throw it.
bool Cursor::takeSet()
{
    if (!prefetch_) {
        current_ = 0;
        fillSet(0);
        return set_[0].rows > 0 || set_[0].error;
    }
    Prefetch& p = *prefetch_;
    // A finished thread stays joinable until stopPrefetch joins it, so a second one is never
    // started.
    if (!p.thread.joinable() && !p.finished)
        p.thread = std::thread(&Cursor::prefetchLoop, this);
    std::unique_lock<std::mutex> lock(p.lock);
    if (haveSet_) {
        p.free.push_back(current_);
        haveSet_ = false;
        p.changed.notify_all();
    }
    // Ready sets come before the finished flag: the reader drains the queue and stops only when it
    // is empty.
    p.changed.wait(lock, [&] { return !p.ready.empty() || p.finished; });
    if (p.ready.empty())
        return false;
    current_ = p.ready.front();
    p.ready.pop_front();
    return true;
}

// Body of the fetch thread: takes a free set, fills it and queues it, until the data ends, a fill
// fails or the reader aborts. With no free set it waits, which limits how far it runs ahead of the
// reader.
void Cursor::prefetchLoop()
{
    pthread_setname_np(pthread_self(), "kq-fetch");
    Prefetch& p = *prefetch_;
    for (;;) {
        SQLULEN s = 0;
        {
            std::unique_lock<std::mutex> lock(p.lock);
            p.changed.wait(lock, [&] { return p.abort || !p.free.empty(); });
            if (p.abort) {
                p.finished = true;
                p.changed.notify_all();
                return;
            }
            s = p.free.back();
            p.free.pop_back();
        }
        // Filled without the lock, so the reader can go on with other sets during a slow fetch.
        fillSet(s);
        std::lock_guard<std::mutex> lock(p.lock);
        const Set& set = set_[s];
        // An empty last set is not queued; the finished flag alone tells the reader.
        if (set.rows > 0 || set.error)
            p.ready.push_back(s);
        const bool last = set.error || set.end || set.rows == 0;
        if (last)
            p.finished = true;
        p.changed.notify_all();
        if (last)
            return;
    }
}

// Ends the fetch thread and drops the queues; does nothing without prefetching. The shared state
// is released only after the join, since the thread uses it until it returns.
void Cursor::stopPrefetch()
{
    if (!prefetch_)
        return;
    {
        std::lock_guard<std::mutex> lock(prefetch_->lock);
        prefetch_->abort = true;
        prefetch_->changed.notify_all();
    }
    // A set being filled is let finish.
    if (prefetch_->thread.joinable())
        prefetch_->thread.join();
    prefetch_.reset();
}

// Searches only the current row's entries, the range that next has set. Null when the column has
// none.
const Cursor::Apart* Cursor::apartCell(int index) const
{
    const std::vector<Apart>& apart = set_[current_].apart;
    for (size_t k = apartBegin_; k < apartEnd_; ++k)
        if (apart[k].column == index)
            return &apart[k];
    return nullptr;
}

// The one place that resolves a cell; the other accessors build on it. It returns the kind of
// value and points into the cursor's own memory without copying. With no current row, or an index
// out of range, the answer is Null.
Cursor::CellView Cursor::view(int index, const char** data, qsizetype* bytes) const
{
    *data = nullptr;
    *bytes = 0;
    if (!row_ || index < 0 || static_cast<size_t>(index) >= layout_.size())
        return CellView::Null;
    const Layout& l = layout_[static_cast<size_t>(index)];
    auto state = l.unbound ? ReadApart
                           : static_cast<CellState>(static_cast<unsigned char>(
                                 row_[stateOffset_ + static_cast<size_t>(index)]));
    if (state == Unparsed) {
        // Settled here once: the current row belongs to the reader (a set being filled is
        // another), so the cell may be written.
        const ColumnInfo& c = columns_[static_cast<size_t>(index)];
        char* row = const_cast<char*>(row_);
        SQLLEN ind = 0;
        std::memcpy(&ind, row + l.indicator, sizeof ind);
        // The converted value goes to its own slot beside the text, so a text that does not parse
        // is still intact and is returned as it came.
        state = ParseCanonicalText(c.cType, c.sqlType, row + l.data, ind, row + l.converted)
                    ? Converted
                    : KeptText;
        row[stateOffset_ + static_cast<size_t>(index)] = static_cast<char>(state);
    }
    if (state == ReadApart) {
        const Apart* a = apartCell(index);
        if (!a || a->kind == CellView::Null)
            return CellView::Null;
        if (a->kind == CellView::Wide) {
            *data = reinterpret_cast<const char*>(a->text.constData());
            *bytes = a->text.size() * 2;
        } else {
            *data = a->bytes.constData();
            *bytes = a->bytes.size();
        }
        return a->kind;
    }
    SQLLEN ind = 0;
    std::memcpy(&ind, row_ + l.indicator, sizeof ind);
    if (ind == SQL_NULL_DATA)
        return CellView::Null;
    // *bytes stays 0 for a converted value: its size follows from the column's C type.
    if (state == Converted) {
        *data = row_ + l.converted;
        return CellView::Fixed;
    }
    *data = row_ + l.data;
    *bytes = ind;
    return state == KeptText ? CellView::Narrow : l.bound;
}

const void* Cursor::fixedData(int index) const
{
    const char* data = nullptr;
    qsizetype n = 0;
    return view(index, &data, &n) == CellView::Fixed ? data : nullptr;
}

bool Cursor::isNull(int index) const
{
    const char* data = nullptr;
    qsizetype n = 0;
    return view(index, &data, &n) == CellView::Null;
}

// Copies the value as text; bytes 0A FF become "0AFF". A fixed value gives nullopt just as NULL
// does, so callers tell them apart with isNull or fixedData.
std::optional<QString> Cursor::text(int index) const
{
    const char* data = nullptr;
    qsizetype n = 0;
    switch (view(index, &data, &n)) {
    case CellView::Wide:
        return QString(reinterpret_cast<const QChar*>(data), n / 2);
    case CellView::Narrow:
        return KQFromUtf8Bytes(data, n);
    case CellView::Shown:
        return QString::fromLatin1(data, n);
    case CellView::Bytes:
        return QString::fromLatin1(QByteArray(data, n).toHex().toUpper());
    case CellView::Null:
    case CellView::Fixed:
        break;
    }
    return std::nullopt;
}

// Like text, but texts come as UTF-8 and binary values unchanged; fixed values give nullopt here
// too.
std::optional<QByteArray> Cursor::bytes(int index) const
{
    const char* data = nullptr;
    qsizetype n = 0;
    switch (view(index, &data, &n)) {
    case CellView::Wide:
        return QString(reinterpret_cast<const QChar*>(data), n / 2).toUtf8();
    case CellView::Narrow:
    case CellView::Shown:
    case CellView::Bytes:
        return QByteArray(data, n);
    case CellView::Null:
    case CellView::Fixed:
        break;
    }
    return std::nullopt;
}

// Asks the server to end a streaming query that is still being read. True means a request was
// made, now or by an earlier call.
bool Cursor::endQuery()
{
    if (!streams_ || !active_ || exhausted_ || !statement_.connection())
        return false;
    // The exchange lets one caller send the request when several ask at once. A failed request
    // clears the flag, so it can be tried again.
    if (endedQuery_.exchange(true))
        return true;
    if (!statement_.connection()->endRunningQuery()) {
        endedQuery_ = false;
        return false;
    }
    return true;
}

void Cursor::abandon()
{
    // Before the fetch thread is joined: a fetch waiting for the server's first rows ends too.
    // Asked again even when a Stop ended the query before: that request may have reached the
    // session before its query started.
    if (streams_ && active_ && !exhausted_ && statement_.connection() &&
        statement_.connection()->endRunningQuery())
        endedQuery_ = true;
    close();
}

// Drops the result and its parameters but keeps the statement handle, so open can run another
// query on this cursor.
void Cursor::closeResult()
{
    stopPrefetch();
    active_ = false;
    if (statement_.ok()) {
        statement_.freeStmt(SQL_CLOSE);
        statement_.freeStmt(SQL_RESET_PARAMS);
    }
    haveSet_ = false;
    row_ = nullptr;
    atEnd_ = true;
}

// Also frees the statement handle, unlike closeResult. Calling it again is harmless: the thread is
// already gone and the handle is checked first.
void Cursor::close()
{
    stopPrefetch();
    active_ = false;
    if (statement_.ok()) {
        statement_.freeStmt(SQL_CLOSE);
        statement_.free();
    }
    haveSet_ = false;
    row_ = nullptr;
    atEnd_ = true;
}

// False when the connection has no way to interrupt a call, or when the interruption fails.
bool Cursor::cancel()
{
    return cancelable_ && statement_.interrupt();
}

} // namespace odbc
