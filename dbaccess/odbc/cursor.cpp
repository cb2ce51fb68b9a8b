#include "dbaccess/odbc/cursor.h"

#include "core/utf8text.h"

#include "dbaccess/odbc/connection.h"
#include "dbaccess/odbc/wide.h"

#include <pthread.h>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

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

bool IsDateType(SQLSMALLINT type)
{
    return type == SQL_TYPE_DATE || type == SQL_DATE;
}

bool IsCharacterType(SQLSMALLINT type)
{
    return type == SQL_CHAR || type == SQL_VARCHAR || type == SQL_LONGVARCHAR ||
           type == SQL_WCHAR || type == SQL_WVARCHAR || type == SQL_WLONGVARCHAR;
}

// The C type a typed cursor reads a column of this SQL type with; 0: text or bytes.
SQLSMALLINT FixedCType(SQLSMALLINT type, bool isUnsigned)
{
    switch (type) {
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
        return SQL_C_SBIGINT;
    case SQL_BIGINT: // an unsigned one beyond 2^63 has no signed form: its text is read
        return isUnsigned ? 0 : SQL_C_SBIGINT;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_REAL: // as a double (exact for a float); arrays of SQL_C_FLOAT differ by driver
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
    return type == SQL_NUMERIC || type == SQL_DECIMAL || type == SQL_INTEGER ||
           type == SQL_SMALLINT || type == SQL_BIGINT || type == SQL_TINYINT;
}

SQLLEN FixedCSize(SQLSMALLINT cType)
{
    switch (cType) {
    case SQL_C_DOUBLE:
        return sizeof(SQLDOUBLE);
    case SQL_C_TYPE_TIMESTAMP:
        return sizeof(SQL_TIMESTAMP_STRUCT);
    case SQL_C_SBIGINT:
        return sizeof(SQLBIGINT);
    default:
        return sizeof(SQLCHAR);
    }
}

// Described sizes above this are not a useful bound (MEDIUMTEXT, LONGBLOB, SQLite TEXT).
constexpr SQLULEN kUnboundedSize = 8000;

// Room for the text of a double, timestamp or BIT fetched as text: every canonical form fits.
constexpr SQLLEN kFixedTextBytes = 64;

// Room for a typed value made here.
constexpr size_t kFixedBytes = 16;
static_assert(sizeof(SQL_TIMESTAMP_STRUCT) <= kFixedBytes, "a timestamp fits a fixed cell");

size_t Align(size_t offset)
{
    return (offset + 7) & ~static_cast<size_t>(7);
}

// The bytes a bound cell holds at most (without a terminator).
SQLLEN Room(SQLSMALLINT cType, SQLLEN bufferBytes)
{
    return cType == SQL_C_WCHAR  ? bufferBytes - static_cast<SQLLEN>(sizeof(SQLWCHAR))
           : cType == SQL_C_CHAR ? bufferBytes - 1
                                 : bufferBytes;
}

// A text cell that holds its whole value ends with the terminator right behind it. MariaDB
// Connector/ODBC 3.1 reports a cut wide value's length in characters, short of the units its
// buffer holds, and writes no terminator: such a cell is cut although its length fits.
bool Terminated(SQLSMALLINT cType, const char* data, SQLLEN bytes)
{
    if (cType == SQL_C_WCHAR) {
        SQLWCHAR unit = 1;
        std::memcpy(&unit, data + (bytes & ~static_cast<SQLLEN>(1)), sizeof unit);
        return unit == 0;
    }
    return cType != SQL_C_CHAR || data[bytes] == 0;
}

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

// "YYYY-MM-DD" into the date of a timestamp.
bool CanonicalDate(const char* p, SQLLEN n, SQL_TIMESTAMP_STRUCT* ts)
{
    int year = 0, month = 0, day = 0;
    if (n < 10 || !Digits(p, 4, &year) || p[4] != '-' || !Digits(p + 5, 2, &month) || p[7] != '-' ||
        !Digits(p + 8, 2, &day) || month < 1 || month > 12 || day < 1 || day > 31)
        return false;
    *ts = SQL_TIMESTAMP_STRUCT{};
    ts->year = static_cast<SQLSMALLINT>(year);
    ts->month = static_cast<SQLUSMALLINT>(month);
    ts->day = static_cast<SQLUSMALLINT>(day);
    return true;
}

// "YYYY-MM-DD HH:MM:SS" with an optional fraction of one to nine digits.
bool CanonicalTimestamp(const char* p, SQLLEN n, SQL_TIMESTAMP_STRUCT* ts)
{
    int hour = 0, minute = 0, second = 0;
    if (n < 19 || !CanonicalDate(p, 10, ts) || p[10] != ' ' || !Digits(p + 11, 2, &hour) ||
        p[13] != ':' || !Digits(p + 14, 2, &minute) || p[16] != ':' ||
        !Digits(p + 17, 2, &second) || hour > 23 || minute > 59 || second > 59)
        return false;
    SQLUINTEGER fraction = 0;
    if (n > 19) {
        if (p[19] != '.' || n == 20 || n > 29)
            return false;
        for (SQLLEN at = 20; at < 29; ++at) {
            const char c = at < n ? p[at] : '0';
            if (c < '0' || c > '9')
                return false;
            fraction = fraction * 10 + static_cast<SQLUINTEGER>(c - '0');
        }
    }
    ts->hour = static_cast<SQLUSMALLINT>(hour);
    ts->minute = static_cast<SQLUSMALLINT>(minute);
    ts->second = static_cast<SQLUSMALLINT>(second);
    ts->fraction = fraction;
    return true;
}

// A decimal or exponent number taken apart: its significant digits (no zeros at either end)
// and the power of ten of the place before the first of them.
struct DecimalParts
{
    bool negative = false;
    std::string digits;
    long exponent = 0;
};

bool SplitDecimal(const char* p, SQLLEN n, DecimalParts* out)
{
    SQLLEN i = 0;
    out->negative = i < n && p[i] == '-';
    if (out->negative)
        ++i;
    long point = -1;
    long count = 0;
    bool any = false;
    out->digits.clear();
    for (; i < n; ++i) {
        if (p[i] == '.' && point < 0) {
            point = count;
        } else if (p[i] >= '0' && p[i] <= '9') {
            any = true;
            if (out->digits.empty() && p[i] == '0') {
                if (point >= 0)
                    --point; // a zero after the point moves the first digit down
                continue;
            }
            out->digits.push_back(p[i]);
            ++count;
        } else {
            break;
        }
    }
    if (!any)
        return false;
    if (point < 0)
        point = count;
    long exponent = 0;
    if (i < n) {
        if (p[i] != 'e' && p[i] != 'E')
            return false;
        ++i;
        bool negative = false;
        if (i < n && (p[i] == '+' || p[i] == '-'))
            negative = p[i++] == '-';
        if (i == n || n - i > 5)
            return false;
        for (; i < n; ++i) {
            if (p[i] < '0' || p[i] > '9')
                return false;
            exponent = exponent * 10 + (p[i] - '0');
        }
        if (negative)
            exponent = -exponent;
    }
    while (!out->digits.empty() && out->digits.back() == '0')
        out->digits.pop_back();
    out->exponent = point + exponent;
    return true;
}

// Both texts are decimal or exponent numbers of the same value.
bool SameDecimal(const char* a, SQLLEN an, const char* b, SQLLEN bn)
{
    DecimalParts x, y;
    if (!SplitDecimal(a, an, &x) || !SplitDecimal(b, bn, &y))
        return false;
    if (x.digits.empty() || y.digits.empty())
        return x.digits.empty() && y.digits.empty();
    return x.negative == y.negative && x.digits == y.digits && x.exponent == y.exponent;
}

// A large SQLite REAL as the exact read renders it (KQSqliteExactRealItem): the value divided by
// 2^(256 t), a number of at most 17 significant digits in [1, 1.21e77), with t (1, 2 or 3)
// written into its exponent as "e+t00NN". Scaling back by a power of two is exact.
bool ScaledDouble(const char* p, SQLLEN n, double* out)
{
    if (n < 8 || n > 32)
        return false;
    const char* e = p + n - 7;
    if (e[0] != 'e' || e[1] != '+' || e[2] < '1' || e[2] > '3' || e[3] != '0' || e[4] != '0' ||
        e[5] < '0' || e[5] > '9' || e[6] < '0' || e[6] > '9')
        return false;
    char text[32];
    const size_t mantissa = static_cast<size_t>(e - p);
    std::memcpy(text, p, mantissa);
    text[mantissa] = 'e';
    text[mantissa + 1] = e[5];
    text[mantissa + 2] = e[6];
    double scaled = 0;
    const auto r = std::from_chars(text, text + mantissa + 3, scaled);
    if (r.ec != std::errc() || r.ptr != text + mantissa + 3 || !(std::fabs(scaled) >= 1.0) ||
        std::fabs(scaled) >= 1e78)
        return false;
    *out = std::ldexp(scaled, 256 * (e[2] - '0'));
    return std::isfinite(*out);
}

// A number whose value the double it reads as holds exactly (its shortest text says the same
// number): "0.1", "12.0", "1.0e+20"; not "9007199254740993", "inf", " 1" or "0x10". Also the
// scaled form of a large SQLite REAL (ScaledDouble).
bool CanonicalDouble(const char* p, SQLLEN n, double* out)
{
    if (ScaledDouble(p, n, out))
        return true;
    if (n < 1 || n > 40)
        return false;
    double d = 0;
    const auto r = std::from_chars(p, p + n, d);
    if (r.ec != std::errc() || r.ptr != p + n)
        return false;
    // A number of at most 15 significant digits comes back from its double as itself (the
    // SQLite driver writes every REAL so); a subnormal one holds fewer.
    int significant = 0;
    int pending = 0; // zeros that count only when a digit follows
    bool started = false;
    bool plain = true;
    for (SQLLEN i = 0; i < n && p[i] != 'e' && p[i] != 'E'; ++i) {
        if (p[i] == '0') {
            pending += started ? 1 : 0;
        } else if (p[i] >= '1' && p[i] <= '9') {
            significant += pending + 1;
            pending = 0;
            started = true;
        } else if (p[i] != '.' && !(i == 0 && p[i] == '-')) {
            plain = false; // "inf", "nan"
        }
    }
    if (plain && significant <= 15 && (d == 0 || std::fabs(d) >= DBL_MIN)) {
        *out = d;
        return true;
    }
    // Seventeen significant digits name one double (the full-digit form a reader asks SQLite
    // for): that double is the value.
    if (plain && significant == 17) {
        *out = d;
        return true;
    }
    char shortest[32];
    const auto w = std::to_chars(shortest, shortest + sizeof shortest, d);
    if (!SameDecimal(p, n, shortest, w.ptr - shortest))
        return false;
    *out = d;
    return true;
}

// "0", or an optional "-" and digits without a leading zero, within 64 bits: the text SQLite
// gives an integer it stores as one.
bool CanonicalInteger(const char* p, SQLLEN n, SQLBIGINT* out)
{
    const SQLLEN sign = n > 0 && p[0] == '-' ? 1 : 0;
    if (n - sign < 1 || n - sign > 19 || (p[sign] == '0' && (n - sign > 1 || sign)))
        return false;
    SQLBIGINT v = 0;
    const auto r = std::from_chars(p, p + n, v);
    if (r.ec != std::errc() || r.ptr != p + n)
        return false;
    *out = v;
    return true;
}

DbError ReadError(const QString& message, const QString& sql)
{
    return DbError(SQL_ERROR, {{QStringLiteral("HY000"), 0, message}}, sql);
}

void LocalDate(std::time_t when, int* date)
{
    std::tm tm{};
    localtime_r(&when, &tm);
    date[0] = tm.tm_year + 1900;
    date[1] = tm.tm_mon + 1;
    date[2] = tm.tm_mday;
}

// psqlODBC's text of a BC time stamp, as the server writes it: "0044-03-15 12:00:00.25 BC".
QByteArray BeforeChristText(const SQL_TIMESTAMP_STRUCT& ts, bool dateOnly)
{
    char text[64];
    if (dateOnly) {
        const int n = std::snprintf(text, sizeof text, "%04d-%02u-%02u BC", -ts.year, ts.month,
                                    ts.day);
        return QByteArray(text, n);
    }
    int n = std::snprintf(text, sizeof text, "%04d-%02u-%02u %02u:%02u:%02u", -ts.year, ts.month,
                          ts.day, ts.hour, ts.minute, ts.second);
    const unsigned micro = ts.fraction / 1000u;
    if (micro) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%06u", micro);
        int len = 6;
        while (digits[len - 1] == '0')
            --len;
        n += std::snprintf(text + n, sizeof text - static_cast<size_t>(n), ".%.*s", len, digits);
    }
    n += std::snprintf(text + n, sizeof text - static_cast<size_t>(n), " BC");
    return QByteArray(text, n);
}

} // namespace

bool ParseCanonicalText(SQLSMALLINT cType, SQLSMALLINT sqlType, const char* text, SQLLEN length,
                        void* out)
{
    switch (cType) {
    case SQL_C_DOUBLE: {
        double d = 0;
        if (!CanonicalDouble(text, length, &d))
            return false;
        std::memcpy(out, &d, sizeof d);
        return true;
    }
    case SQL_C_TYPE_TIMESTAMP: {
        SQL_TIMESTAMP_STRUCT ts{};
        const bool ok = IsDateType(sqlType) ? length == 10 && CanonicalDate(text, length, &ts)
                                            : CanonicalTimestamp(text, length, &ts);
        if (ok)
            std::memcpy(out, &ts, sizeof ts);
        return ok;
    }
    case SQL_C_UTINYINT:
        if (length != 1 || (text[0] != '0' && text[0] != '1'))
            return false;
        *static_cast<unsigned char*>(out) = static_cast<unsigned char>(text[0] - '0');
        return true;
    case SQL_C_SBIGINT: {
        SQLBIGINT v = 0;
        if (!CanonicalInteger(text, length, &v))
            return false;
        std::memcpy(out, &v, sizeof v);
        return true;
    }
    default:
        return false;
    }
}

// The fetching thread and the sets it hands over: the reader owns the set it reads, the thread
// fills the other.
struct Cursor::Prefetch
{
    std::thread thread;
    std::mutex lock;
    std::condition_variable changed;
    std::vector<SQLULEN> free; // sets the reader is done with
    std::deque<SQLULEN> ready; // filled sets, in order
    bool finished = false;     // no set follows the ready ones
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

    // SQLGetData inside a block needs SQL_GD_BLOCK; reading a cut bound cell again needs
    // SQL_GD_BOUND, and reading columns in any order SQL_GD_ANY_COLUMN.
    const SQLUINTEGER gd = connection.getDataExtensions();
    canMix_ = (gd & SQL_GD_ANY_COLUMN) && (gd & SQL_GD_BOUND);
    cutsCells_ = connection.cutsBoundCells();
    utf8_ = options_.utf8Text && connection.textIsUtf8();
    cancelable_ = connection.interruptsCalls();
    streams_ = connection.streamsResults();
    blockGetData_ = canMix_ && (gd & SQL_GD_BLOCK);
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
    statement_.freeStmt(SQL_CLOSE);
    endedQuery_ = false;
    active_ = true;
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
    if (!canMix_)
        for (ColumnInfo& c : columns_)
            c.longData = true;
    bind(sql);
    LocalDate(std::time(nullptr), today_[0]);
    std::copy(std::begin(today_[0]), std::end(today_[0]), std::begin(today_[1]));
    if (sets_ > 1) {
        prefetch_ = std::make_unique<Prefetch>();
        for (SQLULEN s = sets_; s-- > 0;)
            prefetch_->free.push_back(s);
    }
}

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
            if (c.cType == SQL_C_TYPE_TIMESTAMP && options_.datesAsStored)
                c.cType = 0;
        }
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

void Cursor::bind(const QString& sql)
{
    layout_.assign(columns_.size(), Layout{});
    size_t offset = 0;
    bool needsApart = false;
    for (size_t i = 0; i < columns_.size(); ++i) {
        ColumnInfo& c = columns_[i];
        Layout& l = layout_[i];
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
            const SQLLEN units = std::min(wanted, options_.boundCap);
            if (c.binary) {
                l.cType = SQL_C_BINARY;
                l.bufferBytes = units;
                c.mayOverflow = unbounded || static_cast<SQLLEN>(c.size) > units;
            } else if (c.narrowText && !utf8_) {
                // A decimal's digits: one byte a character.
                l.cType = SQL_C_CHAR;
                l.bufferBytes = units + 1;
                c.mayOverflow = unbounded || static_cast<SQLLEN>(c.size) + 2 > units;
            } else if (c.narrowText) {
                // UTF-8: four bytes a character, in at most the bytes of a wide cell.
                const SQLLEN capBytes = options_.boundCap * static_cast<SQLLEN>(sizeof(SQLWCHAR));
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
                const SQLLEN room = std::max(units, wide);
                l.cType = SQL_C_WCHAR;
                l.bufferBytes = (room + 1) * static_cast<SQLLEN>(sizeof(SQLWCHAR));
                c.mayOverflow = unbounded || static_cast<SQLLEN>(c.size) * 2 > room;
            }
            c.mayOverflow = c.mayOverflow || !options_.sizesHold;
            // A driver that cannot cut a cell properly reads such a column whole at every row.
            c.longData = c.longData || (c.mayOverflow && !cutsCells_);
        }
        needsApart = needsApart || c.mayOverflow || c.longData;
        l.unbound = c.longData;
        l.bound = c.cType != 0 && !c.fixedFromText ? CellView::Fixed
                  : c.binary                       ? CellView::Bytes
                  : l.cType == SQL_C_CHAR          ? CellView::Narrow
                                                   : CellView::Wide;
        if (c.longData)
            continue;
        l.data = Align(offset);
        l.indicator = Align(l.data + static_cast<size_t>(l.bufferBytes));
        offset = l.indicator + sizeof(SQLLEN);
        if (c.fixedFromText) {
            l.converted = Align(offset);
            offset = l.converted + kFixedBytes;
        }
    }
    stateOffset_ = offset;
    rowBytes_ = Align(offset + columns_.size());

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
    sets_ = options_.prefetch && setRows_ > 1 ? 3 : 1;
    // A cursor opened again on a result of the same row size keeps its buffer as it is: every
    // cell is read only after a fetch has written it (its indicator, and its state here).
    const size_t bufferBytes = rowBytes_ * (setRows_ * sets_ + 1);
    if (rows_.size() != bufferBytes)
        rows_.assign(bufferBytes, 0);
    set_.assign(sets_, Set{});
    rowStatus_.assign(setRows_, 0);
    bindOffset_ = 0;

    SQLHSTMT h = statement_.handle();
    statement_.freeStmt(SQL_UNBIND); // the columns of a query run before on this statement
    SQLRETURN rc =
        SQLSetStmtAttrW(h, SQL_ATTR_ROW_BIND_TYPE,
                        reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(rowBytes_)), 0);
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
            const SQLULEN fetched = std::min(rowsFetched_, setRows_);
            if (fetched == 0)
                exhausted_ = set.end = true;
            for (SQLULEN r = 0; r < fetched; ++r) {
                if (rowStatus_[r] == SQL_ROW_ERROR)
                    throw statement_.error(SQL_ERROR, sql_);
                acceptRow(s, r, false);
            }
            return;
        }
        for (SQLULEN r = 0; r < setRows_ && fetchAt(s, r); ++r)
            acceptRow(s, r, true);
    } catch (...) {
        set.error = std::current_exception();
        exhausted_ = true;
    }
}

bool Cursor::fetchAt(SQLULEN s, SQLULEN r)
{
    bindOffset_ = static_cast<SQLLEN>(rowData(s, r) - rows_.data());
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

void Cursor::acceptRow(SQLULEN s, SQLULEN r, bool positioned)
{
    settleRow(s, r, &positioned);
    set_[s].rows = r + 1;
    ++filled_;
}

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
        const bool cut = ind == SQL_NO_TOTAL || ind < 0 || ind > Room(l.cType, l.bufferBytes) ||
                         !Terminated(l.cType, row + l.data, ind);
        if (c.fixedFromText) {
            if (cut) {
                readApart(s, r, i, positioned);
                state[i] = ReadApart;
            } else {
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
    state[i] = ReadApart;
    set_[s].apart.push_back(std::move(a));
}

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
        if (const std::exception_ptr error = std::exchange(set_[current_].error, nullptr))
            std::rethrow_exception(error);
    }
    return false;
}

bool Cursor::takeSet()
{
    if (!prefetch_) {
        current_ = 0;
        fillSet(0);
        return set_[0].rows > 0 || set_[0].error;
    }
    Prefetch& p = *prefetch_;
    if (!p.thread.joinable() && !p.finished)
        p.thread = std::thread(&Cursor::prefetchLoop, this);
    std::unique_lock<std::mutex> lock(p.lock);
    if (haveSet_) {
        p.free.push_back(current_);
        haveSet_ = false;
        p.changed.notify_all();
    }
    p.changed.wait(lock, [&] { return !p.ready.empty() || p.finished; });
    if (p.ready.empty())
        return false;
    current_ = p.ready.front();
    p.ready.pop_front();
    return true;
}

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
        fillSet(s);
        std::lock_guard<std::mutex> lock(p.lock);
        const Set& set = set_[s];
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

const Cursor::Apart* Cursor::apartCell(int index) const
{
    const std::vector<Apart>& apart = set_[current_].apart;
    for (size_t k = apartBegin_; k < apartEnd_; ++k)
        if (apart[k].column == index)
            return &apart[k];
    return nullptr;
}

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

bool Cursor::endQuery()
{
    if (!streams_ || !active_ || exhausted_ || !statement_.connection())
        return false;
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

bool Cursor::cancel()
{
    return cancelable_ && statement_.interrupt();
}

} // namespace odbc
