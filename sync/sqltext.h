#pragma once
// The small text functions every SQL and delimited-text writer puts values through: doubling
// of a quote or qualifier character, string literals, and the ODBC date, time and timestamp
// escapes. Narrow texts are QStrings (UTF-8 when they leave the program); wide texts are
// UTF-16.

#include "core/reporttext.h" // KQDoubleOccurrences
#include "dbaccess/sqlliteral.h"
#include "kqsync_export.h"

#include <QString>

#include <cstddef>
#include <string>

// The most "?" markers one statement carries on the DBMS (KQ_DB_*). psqlODBC has the server
// describe the parameters of a statement that binds bytes, and the libpq under it (PostgreSQL
// 15) takes that description (4 bytes a marker) above 30,000 bytes for a lost synchronization,
// which ends the session; SQLite takes 32,766 markers and MariaDB 65,535.
KQSYNC_EXPORT std::size_t KQMostStatementMarkers(int dbType);

// Every "'" doubled.
KQSYNC_EXPORT QString KQEscapeQuotes(const QString& text);
// The same for a wide text; a null pointer gives an empty text.
KQSYNC_EXPORT std::u16string KQEscapeQuotesW(const char16_t* text);

// An item of a PostgreSQL array's text: the value in double quotes, '"' and '\' escaped, so
// that the array's input gives the value back as it is ("NULL", braces, commas and blanks
// included).
KQSYNC_EXPORT void KQAppendArrayItem(QString& out, QStringView value);

// String literals (KQQuoteSqlString, KQAppendQuotedSqlString) are the session-aware writer's:
// dbaccess/sqlliteral.h.

// The escape kind of an ODBC SQL type: 1 date (9, 91), 2 time (10, 92), 3 timestamp (11, 93),
// 0 for any other type.
KQSYNC_EXPORT int KQDateTimeEscapeKind(int sqlType);
// True when the text has the form the escape of the kind takes: 1 "YYYY-MM-DD", 2 "HH:MM:SS"
// with an optional fraction of 1 to 9 digits, 3 a date, one blank and a time.
KQSYNC_EXPORT bool KQIsDateTimeText(const QString& text, int kind);

// "{d '%s'}", "{t '%s'}" or "{ts '%s'}" around the value for the kinds 1, 2 and 3; an empty
// value or another kind gives an empty text. The value goes in as it is.
KQSYNC_EXPORT QString KQFormatOdbcEscape(const QString& value, int kind);
// The wide twin; a null value or another kind gives an empty text (an empty value is wrapped).
KQSYNC_EXPORT std::u16string KQFormatOdbcEscapeW(const char16_t* value, int kind);

// The literal of a date/time value for a column of the ODBC SQL type: the ODBC escape of the
// type's kind when the text has that kind's form (a fraction of zeros only is left out:
// "12:30:00.000" gives {t '12:30:00'}), otherwise (the empty text, another form, another type)
// a string literal (KQQuoteSqlString), so that no text ever becomes SQL of its own.
KQSYNC_EXPORT QString KQMakeOdbcDateTimeLiteral(const QString& value, int sqlType,
                                                bool doubleBackslashes = false);
// The same literal appended to out.
KQSYNC_EXPORT void KQAppendOdbcDateTimeLiteral(QString& out, QStringView value, int sqlType,
                                               bool doubleBackslashes = false);
// The wide twin; a null value gives an empty text.
KQSYNC_EXPORT std::u16string KQMakeOdbcDateTimeLiteralW(const char16_t* value, int sqlType,
                                                        bool doubleBackslashes = false);
