#pragma once
// Value literals: a row value written into SQL text for a target column, in the target DBMS's
// own form. Statements the program executes bind their values where the driver allows; these
// literals serve scripts, previews and the statements that are text only.
//
// Two readers take them. The program's own ODBC runs (previews, command files) get dates and
// times as ODBC escapes and strings by the session's rules as the connection read them. A
// script saved for the user runs in the DBMS's own client (psql, mariadb, sqlite3) after the
// head KQClientScriptHead writes (sync/scriptfile.h): it gets the DBMS's own forms, written for
// the session rules that head sets, with a carriage return in a form each client keeps (mariadb
// and sqlite3 drop one that stands raw before a line end).

#include "dbaccess/sqlliteral.h"
#include "kqsync_export.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <string>

class KQConnection;
class KQValue;
struct KQOrigColumn;
struct KQTypeInfo;

// How a value of a column of an ODBC SQL type is written (built on the row reader's value
// classes; the same classes serve the row change statements, the wide commands and migration).
enum class KQLiteralClass
{
    Character, // 1, 12, -1 and the wide types -8, -9, -10, -11; -99 (long character data)
    Date,      // 9, 91
    Time,      // 10, 92
    Timestamp, // 11, 93
    Binary,    // -2, -3, -4, -98
    Other      // numbers, bit and the rest
};
KQSYNC_EXPORT KQLiteralClass KQGetLiteralClass(int sqlType);

// Whom a literal is written for (see above).
enum class KQLiteralFor
{
    OdbcRun,
    Client
};

// KQDoublesBackslashes and the string literal writer are dbaccess/sqlliteral.h's.
// -8, -9, -10, -11.
KQSYNC_EXPORT bool KQIsWideCharacterType(int sqlType);

// True for a plain number that SQL reads as a number: an optional sign, digits with an optional
// fraction or a fraction alone, an optional exponent ("12", "-0.5", ".5", "1e-07"). Nothing
// else ("1e", "0x10", "nan", blanks) is one.
KQSYNC_EXPORT bool KQIsPlainNumberText(const QString& text);

// The literal of the bytes for the connection's DBMS: X'..' on SQLite and MySQL/MariaDB,
// decode('..', 'hex') on PostgreSQL, 0x.. on SQL Server; other DBMSs take the type's literal
// prefix and suffix when a type description is given, else 0x...
KQSYNC_EXPORT QString KQBinaryLiteral(const QByteArray& bytes, const KQTypeInfo* typeInfo,
                                      const KQConnection& connection);

// The literal of the value for the column (its ODBC SQL type) on the connection:
// - no column: empty; a NULL value: NULL; a binary value: KQBinaryLiteral;
// - character types: always a string literal, quotes doubled (and backslashes on a session
//   that reads them as escapes, KQDoublesBackslashes); SQLite, PostgreSQL and MySQL/MariaDB take
//   '..' for every character type, other DBMSs N'..' for the wide types (or the type's prefix
//   and suffix when both are reported);
// - date, time, timestamp: an empty text is NULL, otherwise KQMakeOdbcDateTimeLiteral (for a
//   client: the text as a string literal, which the server reads by the column's type);
// - binary types: the text as hexadecimal digits (empty: no bytes), a text that is none as a
//   string literal;
// - any other type: a plain number as it is, anything else as a string literal (PostgreSQL's
//   boolean, which the driver describes as BIT, takes no number: its values are quoted). A
//   PostgreSQL floating-point -0 is quoted (the number -0 is the integer 0), a SQLite
//   floating-point infinity is 9e999 or -9e999 (its text would stay a text).
KQSYNC_EXPORT QString KQValueToSqlLiteral(const KQValue& value, const KQOrigColumn* column,
                                          const KQTypeInfo* typeInfo,
                                          const KQConnection& connection,
                                          KQLiteralFor reader = KQLiteralFor::OdbcRun);
// The same literal appended to out (NULL for a NULL value; a column is required).
KQSYNC_EXPORT void KQAppendSqlLiteral(QString& out, const KQValue& value,
                                      const KQOrigColumn& column, const KQTypeInfo* typeInfo,
                                      const KQConnection& connection,
                                      KQLiteralFor reader = KQLiteralFor::OdbcRun);
// The literal of a text value (not NULL, not binary) appended to out; literalClass is
// KQGetLiteralClass(column.sqlType), looked up once per column by a caller that writes many.
KQSYNC_EXPORT void KQAppendTextLiteral(QString& out, QStringView text, const KQOrigColumn& column,
                                       const KQTypeInfo* typeInfo, const KQConnection& connection,
                                       KQLiteralClass literalClass,
                                       KQLiteralFor reader = KQLiteralFor::OdbcRun);

// Why the target column cannot hold the value as it is (empty when it can): a date or time
// before the year 1 or an infinity for MySQL/MariaDB, a NaN or an infinity for a MySQL/MariaDB
// number, a NaN for SQLite. A strict session would refuse such a value halfway through a
// script, another would store something else in its place.
KQSYNC_EXPORT QString KQClientValueRefusal(const KQValue& value, const KQOrigColumn& column,
                                           const KQConnection& target);
// The wide twin (UTF-16), for the wide command records.
KQSYNC_EXPORT std::u16string KQValueToSqlLiteralW(const KQValue& value, const KQOrigColumn* column,
                                                  const KQTypeInfo* typeInfo,
                                                  const KQConnection& connection);

// True when every character is a digit 0-9 or an upper-case letter A-F; an empty text is.
KQSYNC_EXPORT bool KQIsHexTextW(const std::u16string& text);
// One wide character per byte, the byte taken as a signed 8-bit number (ASCII stays as it is;
// no character set conversion); a null text gives an empty one.
KQSYNC_EXPORT std::u16string KQWidenString(const char* text);
