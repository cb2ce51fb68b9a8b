#include "dbaccess/odbc/cursor.h"

#include "dbaccess/odbc/connection.h"
#include "dbaccess/odbc/wide.h"

#include <pthread.h>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace odbc {

namespace {

bool IsBinaryType(SQLSMALLINT type)
{
    return type == SQL_BINARY || type == SQL_VARBINARY || type == SQL_LONGVARBINARY;
}

bool IsLobType(SQLSMALLINT type)
{
    return type == SQL_LONGVARCHAR || type == SQL_WLONGVARCHAR || type == SQL_LONGVARBINARY;
}

// The C type a typed cursor reads a column of this SQL type with; 0: text or bytes.
SQLSMALLINT FixedCType(SQLSMALLINT type)
{
    switch (type) {
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_REAL:   // as a double (exact for a float); arrays of SQL_C_FLOAT differ by driver
        return SQL_C_DOUBLE;
    case SQL_DATE:
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIMESTAMP:
        return SQL_C_TYPE_TIMESTAMP;
    case SQL_BIT:
        return SQL_C_UTINYINT;
    default:
        return 0;
    }
}

bool IsExactNumericType(SQLSMALLINT type)
{
    return type == SQL_NUMERIC || type == SQL_DECIMAL || type == SQL_INTEGER || type == SQL_SMALLINT ||
           type == SQL_BIGINT || type == SQL_TINYINT;
}

SQLLEN FixedCSize(SQLSMALLINT cType)
{
    switch (cType) {
    case SQL_C_DOUBLE:
        return sizeof(SQLDOUBLE);
    case SQL_C_FLOAT:
        return sizeof(SQLREAL);
    case SQL_C_TYPE_TIMESTAMP:
        return sizeof(SQL_TIMESTAMP_STRUCT);
    default:
        return sizeof(SQLCHAR);
    }
}

// Described sizes above this are not a useful bound (MEDIUMTEXT, LONGBLOB, SQLite TEXT).
constexpr SQLULEN kUnboundedSize = 8000;

// Room for the text of a double or timestamp fetched as text.
constexpr SQLLEN kFixedTextBytes = 64;

bool Digits(const char* p, int count, int* value)
{
    int v = 0;
    for (int i = 0; i < count; ++i) {
        if (p[i] < '0' || p[i] > '9')
            return false;
        v = v * 10 + (p[i] - '0');
    }
    *value = v;
    return true;
}

// "YYYY-MM-DD", optionally followed by " HH:MM", ":SS" and ".fraction" (up to nine digits; a
// "T" may stand for the blank), into a timestamp; false for anything else.
bool ParseTimestampText(const char* p, SQLLEN n, SQL_TIMESTAMP_STRUCT* ts)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (n < 10 || !Digits(p, 4, &year) || p[4] != '-' || !Digits(p + 5, 2, &month) ||
        p[7] != '-' || !Digits(p + 8, 2, &day) || month < 1 || month > 12 || day < 1 || day > 31)
        return false;
    SQLLEN at = 10;
    SQLUINTEGER fraction = 0;
    if (at < n) {
        if ((p[at] != ' ' && p[at] != 'T') || n < at + 6 || !Digits(p + at + 1, 2, &hour) ||
            p[at + 3] != ':' || !Digits(p + at + 4, 2, &minute) || hour > 23 || minute > 59)
            return false;
        at += 6;
        if (at < n) {
            if (p[at] != ':' || n < at + 3 || !Digits(p + at + 1, 2, &second) || second > 59)
                return false;
            at += 3;
        }
        if (at < n) {
            if (p[at] != '.' || at + 1 == n || n - at - 1 > 9)
                return false;
            int digits = 0;
            for (++at; at < n; ++at, ++digits) {
                if (p[at] < '0' || p[at] > '9')
                    return false;
                fraction = fraction * 10 + static_cast<SQLUINTEGER>(p[at] - '0');
            }
            for (; digits < 9; ++digits)
                fraction *= 10;
        }
    }
    ts->year = static_cast<SQLSMALLINT>(year);
    ts->month = static_cast<SQLUSMALLINT>(month);
    ts->day = static_cast<SQLUSMALLINT>(day);
    ts->hour = static_cast<SQLUSMALLINT>(hour);
    ts->minute = static_cast<SQLUSMALLINT>(minute);
    ts->second = static_cast<SQLUSMALLINT>(second);
    ts->fraction = fraction;
    return true;
}

// The text of a double or timestamp into the fixed-size value; false when it is not of the
// plain form.
bool ParseFixedText(SQLSMALLINT cType, const char* text, SQLLEN n, char* fixed)
{
    if (cType == SQL_C_DOUBLE) {
        double d = 0;
        const auto r = std::from_chars(text, text + n, d);
        if (r.ec != std::errc() || r.ptr != text + n)
            return false;
        std::memcpy(fixed, &d, sizeof d);
        return true;
    }
    if (cType == SQL_C_TYPE_TIMESTAMP) {
        SQL_TIMESTAMP_STRUCT ts{};
        if (!ParseTimestampText(text, n, &ts))
            return false;
        std::memcpy(fixed, &ts, sizeof ts);
        return true;
    }
    return false;
}

// The bytes a bound cell holds at most (without a terminator).
SQLLEN Room(SQLSMALLINT cType, SQLLEN bufferBytes)
{
    return cType == SQL_C_WCHAR ? bufferBytes - static_cast<SQLLEN>(sizeof(SQLWCHAR))
           : cType == SQL_C_CHAR ? bufferBytes - 1
                                 : bufferBytes;
}

} // namespace

// The fetch-ahead thread and the buffer sets it hands over: the reader owns the set it reads,
// the thread fills the other.
struct Cursor::Prefetch
{
    std::thread thread;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<SQLULEN> free;   // sets the reader is done with
    std::deque<SQLULEN> ready;   // fetched sets, in fetch order
    std::vector<SQLULEN> rows;      // per set: rows fetched
    std::vector<SQLULEN> converted; // per set: rows converted and whole
    bool finished = false;       // no set follows the ready ones
    std::exception_ptr error;    // the fetch that failed after them
    bool abort = false;
};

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
    if (options_.boundCap < 16)
        options_.boundCap = 16;

    // SQLGetData inside a block needs SQL_GD_BLOCK; re-reading a cut bound cell needs
    // SQL_GD_BOUND, and reading long columns after bound ones SQL_GD_ANY_COLUMN.
    const SQLUINTEGER gd = connection.getDataExtensions();
    canMix_ = (gd & SQL_GD_ANY_COLUMN) && (gd & SQL_GD_BOUND);
    blockGetData_ = canMix_ && (gd & SQL_GD_BLOCK);
    rowArraySize_ = canMix_ ? std::max<SQLULEN>(options_.rowArraySize, 1) : 1;

    statement_.setAttr(SQL_ATTR_CURSOR_TYPE, SQL_CURSOR_FORWARD_ONLY);
    statement_.setAttr(SQL_ATTR_CONCURRENCY, SQL_CONCUR_READ_ONLY);
    if (rowArraySize_ > 1 && !Succeeded(statement_.setAttr(SQL_ATTR_ROW_ARRAY_SIZE, rowArraySize_)))
        rowArraySize_ = 1;
}

void Cursor::open(const QString& sql)
{
    stopPrefetch();
    sql_ = sql;
    if (!statement_.ok())
        throw DbError(SQL_INVALID_HANDLE, {}, sql);
    const SQLRETURN rc = statement_.execDirect(sql);
    if (!Succeeded(rc) && rc != SQL_NO_DATA)
        throw statement_.error(rc, sql);
    describe(sql);
    if (!canMix_)
        for (ColumnInfo& c : columns_)
            c.longData = true;
    const bool anyLong = std::any_of(columns_.begin(), columns_.end(), [](const ColumnInfo& c) { return c.longData; });
    if (rowArraySize_ > 1 && !blockGetData_ && anyLong) {
        statement_.setAttr(SQL_ATTR_ROW_ARRAY_SIZE, 1);
        rowArraySize_ = 1;
    }
    // Fetching ahead needs every column bound: a long one is read through the statement.
    sets_ = options_.prefetch && rowArraySize_ > 1 && !anyLong ? 2 : 1;
    rowBase_ = 0;
    convertedRows_ = 0;
    bind(sql);
    if (sets_ > 1) {
        prefetch_ = std::make_unique<Prefetch>();
        for (SQLULEN set = sets_; set-- > 0;)
            prefetch_->free.push_back(set);
        prefetch_->rows.assign(sets_, 0);
        prefetch_->converted.assign(sets_, 0);
    }
}

Cursor::~Cursor()
{
    close();
}

void Cursor::describe(const QString& sql)
{
    SQLSMALLINT count = 0;
    const SQLRETURN rc = statement_.numResultCols(&count);
    if (!Succeeded(rc))
        throw statement_.error(rc, sql);
    columns_.resize(static_cast<size_t>(count));
    for (SQLSMALLINT i = 0; i < count; ++i) {
        SQLSMALLINT nameLen = 0;
        ColumnInfo& c = columns_[static_cast<size_t>(i)];
        SQLRETURN drc;
        if (statement_.narrow()) {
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
                Succeeded(SQLColAttributeW(statement_.handle(), column, SQL_DESC_CONCISE_TYPE, nullptr, 0,
                                           nullptr, &concise)) &&
                concise != 0 && concise != -99)
                c.sqlType = static_cast<SQLSMALLINT>(concise);
            if (c.sqlType == -99)
                c.sqlType = SQL_VARCHAR;
            SQLLEN isUnsigned = SQL_FALSE;
            if (Succeeded(SQLColAttributeW(statement_.handle(), column, SQL_DESC_UNSIGNED, nullptr, 0,
                                           nullptr, &isUnsigned)))
                c.isUnsigned = isUnsigned == SQL_TRUE;
            c.cType = FixedCType(c.sqlType);
        }
        // DATE columns stay with the driver: it drops the fraction of a date's text.
        c.fixedFromText = options_.fixedAsText &&
                          (c.cType == SQL_C_DOUBLE ||
                           (c.cType == SQL_C_TYPE_TIMESTAMP &&
                            (c.sqlType == SQL_TYPE_TIMESTAMP || c.sqlType == SQL_TIMESTAMP)));
        c.binary = c.cType == 0 && IsBinaryType(c.sqlType);
        c.narrowText = options_.typed && IsExactNumericType(c.sqlType);
        c.longData = c.cType == 0 && (IsLobType(c.sqlType) || c.size == 0 || c.size > kUnboundedSize);
    }
}

void Cursor::bind(const QString& sql)
{
    bound_.assign(columns_.size(), Bound{});
    cells_.assign(columns_.size(), Cell{});
    rowStatus_.assign(rowArraySize_ * sets_, SQL_ROW_NOROW);
    for (size_t i = 0; i < columns_.size(); ++i) {
        const ColumnInfo& c = columns_[i];
        if (c.longData)
            continue;
        Bound& b = bound_[i];
        if (c.fixedFromText) {
            b.cType = SQL_C_CHAR;
            b.bufferBytes = kFixedTextBytes;
        } else if (c.cType != 0) {
            b.cType = c.cType;
            // Column-wise arrays of fixed-size C types are packed by the size of the type.
            b.bufferBytes = FixedCSize(c.cType);
        } else {
            // Room for a sign, a decimal point and an exponent beyond the described size.
            const SQLLEN wanted = static_cast<SQLLEN>(c.size) + 32;
            const SQLLEN units = std::min(wanted, options_.boundCap);
            if (c.binary) {
                b.cType = SQL_C_BINARY;
                b.bufferBytes = units;
            } else if (c.narrowText) {
                b.cType = SQL_C_CHAR;
                b.bufferBytes = units + 1;
            } else {
                // Two code units a character, so that characters outside the BMP fit.
                const SQLLEN wide = std::min(static_cast<SQLLEN>(c.size) * 2 + 1, options_.boundCap);
                b.cType = SQL_C_WCHAR;
                b.bufferBytes = (std::max(units, wide) + 1) * static_cast<SQLLEN>(sizeof(SQLWCHAR));
            }
        }
        b.data.assign(static_cast<size_t>(b.bufferBytes) * rowArraySize_ * sets_, 0);
        b.indicators.assign(rowArraySize_ * sets_, 0);
        if (c.fixedFromText && sets_ > 1)
            b.converted.assign(rowArraySize_ * sets_, Fixed{});
        const SQLRETURN rc = SQLBindCol(statement_.handle(), static_cast<SQLUSMALLINT>(i + 1), b.cType,
                                        b.data.data(), b.bufferBytes, b.indicators.data());
        if (!Succeeded(rc))
            throw statement_.error(rc, sql);
    }
    SQLSetStmtAttrW(statement_.handle(), SQL_ATTR_ROWS_FETCHED_PTR, &rowsFetched_, 0);
    SQLSetStmtAttrW(statement_.handle(), SQL_ATTR_ROW_STATUS_PTR, rowStatus_.data(), 0);
}

bool Cursor::next()
{
    if (atEnd_ || !statement_.ok())
        return false;
    if (started_ && position_ + 1 < rowsFetched_) {
        ++position_;
    } else if (!fetchRowset()) {
        atEnd_ = true;
        return false;
    }
    if (rowArraySize_ > 1 && rowStatus_[rowBase_ + position_] == SQL_ROW_ERROR)
        throw statement_.error(SQL_ERROR, sql_);
    if (!loadRow()) {
        fallBackToSingleRows();
        loadRow();
    }
    ++delivered_;
    return true;
}

bool Cursor::fetchRowset()
{
    if (prefetch_) {
        Prefetch& p = *prefetch_;
        if (!p.thread.joinable())
            p.thread = std::thread(&Cursor::prefetchLoop, this);
        std::unique_lock<std::mutex> lock(p.lock);
        if (started_) {
            p.free.push_back(rowBase_ / rowArraySize_);
            p.changed.notify_all();
        }
        p.changed.wait(lock, [&] { return !p.ready.empty() || p.finished; });
        if (!p.ready.empty()) {
            const SQLULEN set = p.ready.front();
            p.ready.pop_front();
            rowBase_ = set * rowArraySize_;
            rowsFetched_ = p.rows[set];
            convertedRows_ = p.converted[set];
            position_ = 0;
            started_ = true;
            lock.unlock();
            // A row of this block needs the statement: the thread has stopped after it, and
            // the rest is read here.
            if (convertedRows_ < rowsFetched_)
                stopPrefetch();
            return true;
        }
        const std::exception_ptr error = p.error;
        lock.unlock();
        stopPrefetch();
        if (error)
            std::rethrow_exception(error);
        return false;
    }
    // The count of this thread's own fetches (the prefetch thread had one of its own).
    if (!ownFetchCount_) {
        SQLSetStmtAttrW(statement_.handle(), SQL_ATTR_ROWS_FETCHED_PTR, &rowsFetched_, 0);
        ownFetchCount_ = true;
    }
    rowsFetched_ = 0;
    convertedRows_ = 0;
    const SQLRETURN rc = statement_.fetch();
    if (rc == SQL_NO_DATA)
        return false;
    if (!Succeeded(rc))
        throw statement_.error(rc, sql_);
    if (rowArraySize_ == 1 && rowsFetched_ == 0)
        rowsFetched_ = 1;
    if (rowsFetched_ == 0)
        return false;
    position_ = 0;
    started_ = true;
    return true;
}

SQLRETURN Cursor::bindSet(SQLULEN set, SQLULEN* rowsFetched)
{
    const SQLULEN base = set * rowArraySize_;
    for (size_t i = 0; i < columns_.size(); ++i) {
        if (columns_[i].longData)
            continue;
        Bound& b = bound_[i];
        const SQLRETURN rc =
            SQLBindCol(statement_.handle(), static_cast<SQLUSMALLINT>(i + 1), b.cType,
                       b.data.data() + static_cast<size_t>(b.bufferBytes) * base, b.bufferBytes,
                       b.indicators.data() + base);
        if (!Succeeded(rc))
            return rc;
    }
    SQLSetStmtAttrW(statement_.handle(), SQL_ATTR_ROW_STATUS_PTR, rowStatus_.data() + base, 0);
    return SQLSetStmtAttrW(statement_.handle(), SQL_ATTR_ROWS_FETCHED_PTR, rowsFetched, 0);
}

void Cursor::prefetchLoop()
{
    pthread_setname_np(pthread_self(), "kq-fetch");
    Prefetch& p = *prefetch_;
    for (;;) {
        SQLULEN set = 0;
        {
            std::unique_lock<std::mutex> lock(p.lock);
            p.changed.wait(lock, [&] { return p.abort || !p.free.empty(); });
            if (p.abort) {
                p.finished = true;
                p.changed.notify_all();
                return;
            }
            set = p.free.back();
            p.free.pop_back();
        }
        std::exception_ptr error;
        SQLULEN rows = 0, converted = 0;
        try {
            prefetchRows_ = 0;
            ownFetchCount_ = false;
            SQLRETURN rc = bindSet(set, &prefetchRows_);
            if (Succeeded(rc))
                rc = statement_.fetch();
            if (rc != SQL_NO_DATA && !Succeeded(rc))
                throw statement_.error(rc, sql_);
            if (rc != SQL_NO_DATA) {
                rows = prefetchRows_;
                converted = settleSet(set, rows);
            }
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard<std::mutex> lock(p.lock);
        if (rows) {
            p.rows[set] = rows;
            p.converted[set] = converted;
            p.ready.push_back(set);
        }
        const bool last = error || rows == 0 || converted < rows;
        if (last) {
            p.finished = true;
            p.error = error;
        }
        p.changed.notify_all();
        if (last)
            return;
    }
}

SQLULEN Cursor::settleSet(SQLULEN set, SQLULEN rows)
{
    const SQLULEN base = set * rowArraySize_;
    for (SQLULEN r = 0; r < rows; ++r) {
        if (rowStatus_[base + r] == SQL_ROW_ERROR)
            return r;
        for (size_t i = 0; i < columns_.size(); ++i) {
            const ColumnInfo& c = columns_[i];
            Bound& b = bound_[i];
            const SQLLEN ind = b.indicators[base + r];
            if (ind == SQL_NULL_DATA)
                continue;
            const SQLLEN room = Room(b.cType, b.bufferBytes);
            if (c.fixedFromText) {
                const char* text = b.data.data() + static_cast<size_t>(b.bufferBytes) * (base + r);
                if (ind < 0 || ind > room ||
                    !ParseFixedText(c.cType, text, ind, b.converted[base + r].bytes))
                    return r;
            } else if (c.cType == 0 && (ind == SQL_NO_TOTAL || ind > room)) {
                return r;
            }
        }
    }
    return rows;
}

void Cursor::stopPrefetch()
{
    if (!prefetch_)
        return;
    {
        std::lock_guard<std::mutex> lock(prefetch_->lock);
        prefetch_->abort = true;
        prefetch_->changed.notify_all();
    }
    // A fetch under way is let finish.
    if (prefetch_->thread.joinable())
        prefetch_->thread.join();
    prefetch_.reset();
}

void Cursor::fallBackToSingleRows()
{
    statement_.freeStmt(SQL_CLOSE);
    convertedRows_ = 0;
    rowArraySize_ = 1;
    SQLRETURN rc = statement_.setAttr(SQL_ATTR_ROW_ARRAY_SIZE, 1);
    if (Succeeded(rc))
        rc = statement_.execDirect(sql_);
    if (!Succeeded(rc) && rc != SQL_NO_DATA)
        throw statement_.error(rc, sql_);
    for (unsigned long long n = 0; n <= delivered_; ++n) {
        rc = statement_.fetch();
        if (rc == SQL_NO_DATA)
            throw DbError(SQL_ERROR, {{QStringLiteral("HY000"), 0,
                                       QStringLiteral("The rows changed while a long value was read again")}},
                          sql_);
        if (!Succeeded(rc))
            throw statement_.error(rc, sql_);
    }
    position_ = 0;
    rowsFetched_ = 1;
}

bool Cursor::loadRow()
{
    bool positioned = rowArraySize_ == 1;
    for (size_t i = 0; i < columns_.size(); ++i) {
        Cell& cell = cells_[i];
        cell.text.clear();
        cell.bytes.clear();
        const ColumnInfo& c = columns_[i];
        bool wholeRead = c.longData;
        if (!wholeRead) {
            const Bound& b = bound_[i];
            const SQLLEN ind = b.indicators[rowBase_ + position_];
            const SQLLEN room = Room(b.cType, b.bufferBytes);
            if (ind == SQL_NULL_DATA) {
                cell.kind = Cell::Null;
                continue;
            }
            if (c.fixedFromText && position_ < convertedRows_) {
                std::memcpy(cell.fixed, b.converted[rowBase_ + position_].bytes, sizeof cell.fixed);
                cell.kind = Cell::Fixed;
                continue;
            }
            if (c.fixedFromText) {
                const char* text = b.data.data() + static_cast<size_t>(b.bufferBytes) * (rowBase_ + position_);
                if (ind >= 0 && ind <= room && ParseFixedText(c.cType, text, ind, cell.fixed)) {
                    cell.kind = Cell::Fixed;
                    continue;
                }
                handColumnToDriver(i);
                wholeRead = true;
            } else if (c.cType == 0 && (ind == SQL_NO_TOTAL || ind > room))
                wholeRead = true;
            else
                cell.kind = Cell::InBuffer;
        }
        if (!wholeRead)
            continue;
        if (!positioned) {
            if (!blockGetData_)
                return false;
            const SQLRETURN prc = SQLSetPos(statement_.handle(), static_cast<SQLSETPOSIROW>(position_ + 1),
                                            SQL_POSITION, SQL_LOCK_NO_CHANGE);
            if (!Succeeded(prc))
                throw statement_.error(prc, sql_);
            positioned = true;
        }
        const auto column = static_cast<SQLUSMALLINT>(i + 1);
        SQLRETURN rc;
        if (c.cType != 0) {
            SQLLEN ind = 0;
            rc = SQLGetData(statement_.handle(), column, c.cType, cell.fixed, sizeof(cell.fixed), &ind);
            cell.kind = ind == SQL_NULL_DATA ? Cell::Null : Cell::Fixed;
        } else if (c.binary) {
            std::optional<QByteArray> value;
            rc = statement_.getBytes(column, &value, options_.pieceBytes);
            cell.kind = value ? Cell::Bytes : Cell::Null;
            if (value)
                cell.bytes = std::move(*value);
        } else {
            std::optional<QString> value;
            rc = statement_.getText(column, &value, options_.pieceBytes);
            cell.kind = value ? Cell::Text : Cell::Null;
            if (value)
                cell.text = std::move(*value);
        }
        if (!Succeeded(rc))
            throw statement_.error(rc, sql_);
    }
    return true;
}

void Cursor::handColumnToDriver(size_t index)
{
    ColumnInfo& c = columns_[index];
    c.fixedFromText = false;
    c.longData = true;
    SQLBindCol(statement_.handle(), static_cast<SQLUSMALLINT>(index + 1), SQL_C_CHAR, nullptr, 0, nullptr);
}

const char* Cursor::boundData(int index, SQLLEN* bytes) const
{
    const Bound& b = bound_[static_cast<size_t>(index)];
    *bytes = b.indicators[rowBase_ + position_];
    return b.data.data() + static_cast<size_t>(b.bufferBytes) * (rowBase_ + position_);
}

const void* Cursor::fixedData(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= cells_.size() ||
        columns_[static_cast<size_t>(index)].cType == 0)
        return nullptr;
    const Cell& cell = cells_[static_cast<size_t>(index)];
    if (cell.kind == Cell::Fixed)
        return cell.fixed;
    if (cell.kind != Cell::InBuffer)
        return nullptr;
    SQLLEN n = 0;
    return boundData(index, &n);
}

Cursor::CellView Cursor::view(int index, const char** data, qsizetype* bytes) const
{
    *data = nullptr;
    *bytes = 0;
    if (index < 0 || static_cast<size_t>(index) >= cells_.size())
        return CellView::Null;
    const Cell& cell = cells_[static_cast<size_t>(index)];
    const ColumnInfo& c = columns_[static_cast<size_t>(index)];
    switch (cell.kind) {
    case Cell::Null:
        return CellView::Null;
    case Cell::Fixed:
        *data = cell.fixed;
        return CellView::Fixed;
    case Cell::Text:
        *data = reinterpret_cast<const char*>(cell.text.constData());
        *bytes = cell.text.size() * 2;
        return CellView::Wide;
    case Cell::Bytes:
        *data = cell.bytes.constData();
        *bytes = cell.bytes.size();
        return CellView::Bytes;
    case Cell::InBuffer:
        break;
    }
    SQLLEN n = 0;
    *data = boundData(index, &n);
    *bytes = n;
    if (c.cType != 0)
        return CellView::Fixed;
    if (c.binary)
        return CellView::Bytes;
    return c.narrowText ? CellView::Narrow : CellView::Wide;
}

bool Cursor::isNull(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= cells_.size())
        return true;
    return cells_[static_cast<size_t>(index)].kind == Cell::Null;
}

std::optional<QString> Cursor::text(int index) const
{
    const char* data = nullptr;
    qsizetype n = 0;
    switch (view(index, &data, &n)) {
    case CellView::Wide:
        return QString(reinterpret_cast<const QChar*>(data), n / 2);
    case CellView::Narrow:
        return QString::fromUtf8(data, n);
    case CellView::Bytes:
        return QString::fromLatin1(QByteArray(data, n).toHex().toUpper());
    case CellView::Null:
    case CellView::Fixed:
        break;
    }
    return std::nullopt;
}

std::optional<QByteArray> Cursor::bytes(int index) const
{
    const char* data = nullptr;
    qsizetype n = 0;
    switch (view(index, &data, &n)) {
    case CellView::Wide:
        return QString(reinterpret_cast<const QChar*>(data), n / 2).toUtf8();
    case CellView::Narrow:
    case CellView::Bytes:
        return QByteArray(data, n);
    case CellView::Null:
    case CellView::Fixed:
        break;
    }
    return std::nullopt;
}

void Cursor::close()
{
    stopPrefetch();
    if (statement_.ok()) {
        statement_.freeStmt(SQL_CLOSE);
        statement_.free();
    }
    atEnd_ = true;
}

void Cursor::cancel()
{
    statement_.cancel();
}

} // namespace odbc
