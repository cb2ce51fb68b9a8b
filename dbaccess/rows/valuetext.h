#pragma once
// Value texts: how a value read from a cursor is written as text (numbers in the C locale with
// ".", dates and times with their whole fraction, bytes as upper-case hexadecimal), and the
// class of a column that decides how its values are ordered.

#include "kqdbaccess_export.h"

#include <QByteArray>
#include <QString>

#include <sql.h>
#include <sqlext.h>

// How the values of a column are ordered and compared.
enum class KQValueClass
{
    Text,     // by Unicode code point
    Exact,    // NUMERIC, DECIMAL and every integer type: by decimal value
    Floating, // FLOAT, REAL, DOUBLE: by double
    DateTime, // DATE, TIME, TIMESTAMP: by value, fraction normalised
    Binary,   // by unsigned bytes, then length
    Bit,      // BIT: compared as text, recognised as a boolean by the value comparison
    Padded    // CHAR, NCHAR (fixed length): by code point without the trailing pad blanks
};

// The class of a column type. Fixed-length character types are Text here (their values are
// read and written as texts); KQGetOrderClass tells them apart.
KQDBACCESS_EXPORT KQValueClass KQGetValueClass(int sqlType);
// The class by which the values of a column type are ordered and compared: Padded for the
// fixed-length character types (SQL_CHAR, SQL_WCHAR), else KQGetValueClass.
KQDBACCESS_EXPORT KQValueClass KQGetOrderClass(int sqlType);
// SQL_CHAR and SQL_WCHAR: the DBMS pads a value with blanks to the column's length, and the
// pad is no part of the value (a CHAR(8) 'A1' may be read as 'A1' or as 'A1      ').
KQDBACCESS_EXPORT bool KQIsPaddedTextType(int sqlType);
// A column of a fixed-length character type by its description: a padded type, or a text type
// whose declared name is one ("CHAR(8)", "CHARACTER", "NCHAR(4)", "NATIONAL CHARACTER(2)",
// "NATIVE CHARACTER(70)"; not VARYING): the SQLite driver describes a CHAR(n) column as
// SQL_VARCHAR with that name, and SQLite keeps the blanks written into it.
KQDBACCESS_EXPORT bool KQIsPaddedTextColumn(int sqlType, QStringView typeName);
// Whether SQLite keeps a number written into a column of this declared type as a number (the
// column's affinity is INTEGER, REAL or NUMERIC: the name holds "INT", or holds none of "CHAR",
// "CLOB", "TEXT" and "BLOB" and is not empty). Such a column sorts its numbers by value before
// its texts whatever its type is called: the SQLite driver describes a DECIMAL(10,2) or a
// NUMBER(5) column as SQL_VARCHAR.
KQDBACCESS_EXPORT bool KQSqliteKeepsNumbers(QStringView declaredType);
// A PostgreSQL type name in lower case without its array marker ("_numeric" and "numeric[]"
// give "numeric").
KQDBACCESS_EXPORT QString KQPgBaseTypeName(QStringView typeName);
// Whether PostgreSQL values of the named type take a collation: the text types (text, varchar,
// bpchar, name, citext) and arrays of them. Every other type ("char", uuid, jsonb, inet, an
// enumeration, a domain the name does not tell of) is treated as refusing COLLATE.
KQDBACCESS_EXPORT bool KQPgTakesCollation(QStringView typeName);
// The text without its trailing blanks (U+0020 only: a tab or a no-break space is data).
KQDBACCESS_EXPORT QStringView KQCutPadBlanks(QStringView text);
// Two key columns of these classes can be ordered against each other.
KQDBACCESS_EXPORT bool KQValueClassesCompatible(KQValueClass left, KQValueClass right);
KQDBACCESS_EXPORT bool KQIsBinarySqlType(int sqlType);

// Two upper-case hexadecimal digits per byte, high half first; empty for no bytes or a length
// of 0 or less.
KQDBACCESS_EXPORT QString KQHexEncodeW(const void* bytes, int length);
KQDBACCESS_EXPORT QByteArray KQHexEncodeA(const void* bytes, int length);
// One byte per pair of digits (0-9, A-F, a-f). A null result and length 0 for a missing or
// empty text, an odd length or any other character; the length is not written without a
// pointer.
KQDBACCESS_EXPORT QByteArray KQHexDecode(const QString& hex, int* length);

// When the text holds the separator and the digits behind its first occurrence are all zeros
// (at least one), the text is cut before the separator: "12.00" -> "12", "12.50" stays.
KQDBACCESS_EXPORT void KQCutZeroFractionW(QString& text, QChar separator);
KQDBACCESS_EXPORT void KQCutZeroFractionA(QByteArray& text, char separator);

// The shortest text that reads back as the same double (float) in the C locale.
KQDBACCESS_EXPORT QString KQFormatDouble(double value);
KQDBACCESS_EXPORT QString KQFormatFloat(float value);

// "YYYY-MM-DD" for a DATE; "YYYY-MM-DD HH:MM:SS.fff" for a TIMESTAMP with the whole fraction
// (nanoseconds, trailing zeros dropped down to three digits). With accessConvention set (the
// time-only date 1899-12-30 of KQ_DB_ACCESS) the date part of 1899-12-30 is left out.
KQDBACCESS_EXPORT QString KQFormatTimestamp(const SQL_TIMESTAMP_STRUCT& ts, bool dateOnly,
                                            bool accessConvention);
// The same into a buffer of at least 48 characters; the length written.
KQDBACCESS_EXPORT int KQFormatTimestampTo(char* buffer, const SQL_TIMESTAMP_STRUCT& ts,
                                          bool dateOnly, bool accessConvention);
// The shortest round-trip text of a double (float) into a buffer of at least 32 characters.
KQDBACCESS_EXPORT int KQFormatDoubleTo(char* buffer, double value);
KQDBACCESS_EXPORT int KQFormatFloatTo(char* buffer, float value);
// A driver's TIME text "H:MM:SS[.f...]" as "HH:MM:SS.fff" (whole fraction, at least three
// digits); other texts unchanged.
KQDBACCESS_EXPORT QString KQNormalizeTimeText(const QString& text);
// The text of a BIT byte: 0 "0", 1 "1", 70 "F", 78 "N", 84 "T", 89 "Y", anything else "".
KQDBACCESS_EXPORT QString KQBitText(unsigned char value);

// A date-time value text cut for the comparison: with ignoreMilliseconds the fraction goes,
// with ignoreSeconds the seconds and the fraction. Texts of another shape are unchanged.
KQDBACCESS_EXPORT QString KQCutTimeText(const QString& text, bool ignoreMilliseconds,
                                        bool ignoreSeconds);
