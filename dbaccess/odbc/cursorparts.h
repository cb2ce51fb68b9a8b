#pragma once
// The type and buffer rules of the cursor: the C type and cell size a column is bound with, and
// how a bound cell's value is known whole (inside the library).

#include <QByteArray>

#include <sql.h>
#include <sqlext.h>

#include <cstddef>
#include <cstring>

namespace odbc::kqcursor {

bool IsBinaryType(SQLSMALLINT type);
bool IsLobType(SQLSMALLINT type);
bool IsDateType(SQLSMALLINT type);
bool IsCharacterType(SQLSMALLINT type);
// The C type a typed cursor reads a column of this SQL type with; 0: text or bytes.
SQLSMALLINT FixedCType(SQLSMALLINT type, bool isUnsigned);
bool IsExactNumericType(SQLSMALLINT type);
SQLLEN FixedCSize(SQLSMALLINT cType);

// Described sizes above this are not a useful bound (MEDIUMTEXT, LONGBLOB, SQLite TEXT).
constexpr SQLULEN kUnboundedSize = 8000;

// Room for the text of a double, timestamp or BIT fetched as text: every canonical form fits.
constexpr SQLLEN kFixedTextBytes = 64;

// Room for a typed value made here.
constexpr size_t kFixedBytes = 16;
static_assert(sizeof(SQL_TIMESTAMP_STRUCT) <= kFixedBytes, "a timestamp fits a fixed cell");

inline size_t Align(size_t offset)
{
    return (offset + 7) & ~static_cast<size_t>(7);
}

// The bytes a bound cell holds at most (without a terminator).
inline SQLLEN Room(SQLSMALLINT cType, SQLLEN bufferBytes)
{
    return cType == SQL_C_WCHAR  ? bufferBytes - static_cast<SQLLEN>(sizeof(SQLWCHAR))
           : cType == SQL_C_CHAR ? bufferBytes - 1
                                 : bufferBytes;
}

// A text cell that holds its whole value ends with the terminator right behind it. MariaDB
// Connector/ODBC 3.1 reports a cut wide value's length in characters, short of the units its
// buffer holds, and writes no terminator: such a cell is cut although its length fits.
inline bool Terminated(SQLSMALLINT cType, const char* data, SQLLEN bytes)
{
    if (cType == SQL_C_WCHAR) {
        SQLWCHAR unit = 1;
        std::memcpy(&unit, data + (bytes & ~static_cast<SQLLEN>(1)), sizeof unit);
        return unit == 0;
    }
    return cType != SQL_C_CHAR || data[bytes] == 0;
}

// psqlODBC's text of a BC time stamp, as the server writes it: "0044-03-15 12:00:00.25 BC".
QByteArray BeforeChristText(const SQL_TIMESTAMP_STRUCT& ts, bool dateOnly);

} // namespace odbc::kqcursor
