#pragma once
// Small text helpers the database code shares: trims of statement texts and compared values,
// UTF-8/UTF-16 conversion, the data-source names of the machine and the per-DBMS SQL
// templates. Wide text is UTF-16 held in QString.

#include "kqdbaccess_export.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class KQConnection;

// White space trimmed at both ends, then one trailing ";" removed.
KQDBACCESS_EXPORT QString KQTrim(QString text);

// Leading (trailing) line feeds, carriage returns, 0x14 characters and tabs removed, one kind
// after the other in that order. Blanks stay.
KQDBACCESS_EXPORT void KQTrimLeftW(QString& text);
KQDBACCESS_EXPORT void KQTrimRightW(QString& text);
// Every trailing character that is in the set removed.
KQDBACCESS_EXPORT void KQTrimRightCharsW(QString& text, const QString& set);
// KQTrimRightW, KQTrimLeftW, then (when not empty) every trailing ";" removed.
KQDBACCESS_EXPORT QString KQTrimTextW(QString text);

// UTF-8 to UTF-16 and back ("ANSI" is UTF-8 here). An unpaired surrogate becomes "?"; a null
// text gives an empty one.
KQDBACCESS_EXPORT QString KQAnsiToWide(const char* text);
KQDBACCESS_EXPORT QString KQAnsiToWide(const QByteArray& text);
KQDBACCESS_EXPORT QByteArray KQWideToAnsi(const QString& text);
// A copy with every occurrence of one character replaced by another.
KQDBACCESS_EXPORT QString KQWideReplaceChar(const QString& text, QChar find, QChar replacement);

// Which data sources a listing covers.
enum class KQDsnListing
{
    All, // user and system, in the driver manager's order
    User,
    System
};

// Appends the names of the machine's ODBC data sources. A name the driver manager can only
// hand back cut short is skipped (with a trace line): it could not be opened by that name.
// True when the listing reached its end; false when SQLDataSources failed on the way (the names
// before the failure are appended) or there is no ODBC environment.
KQDBACCESS_EXPORT bool KQListDataSourceNames(QStringList* out,
                                             KQDsnListing which = KQDsnListing::All);
// The same listing with each name's description as the driver manager reports it (for
// unixODBC the data source's Driver value, such as "MariaDB Unicode").
using KQDataSourceList = QList<QPair<QString, QString>>;
KQDBACCESS_EXPORT bool KQListDataSources(KQDataSourceList* out,
                                         KQDsnListing which = KQDsnListing::All);

// The SQL template stored for the DBMS type and kind ("SP_NAMES", "SP_BODY") with
// KQ_CATALOG_NAME, KQ_SCHEMA_NAME and KQ_OBJECT_NAME replaced by the given names (a null
// QString leaves its placeholder), in one pass. The names go into string literals of the
// templates, written as the session's literals (dbaccess/sqlliteral.h): each "'" doubled, and
// each "\" too where the session reads it as an escape. Empty when there is none.
KQDBACCESS_EXPORT QString KQGetSqlTemplate(const KQConnection& connection, const QString& kind,
                                           const QString& catalog, const QString& schema,
                                           const QString& object);
// The same for a session of the DBMS type with its default string rules (MySQL/MariaDB, type 9,
// reads backslash escapes; the others do not).
KQDBACCESS_EXPORT QString KQGetSqlTemplate(int dbType, const QString& kind, const QString& catalog,
                                           const QString& schema, const QString& object);
// The program's own template of the DBMS type and kind (the row a new settings file is seeded
// with), filled in as KQGetSqlTemplate fills a stored one; empty when the program has none.
KQDBACCESS_EXPORT QString KQGetBuiltInSqlTemplate(const KQConnection& connection,
                                                  const QString& kind, const QString& catalog,
                                                  const QString& schema, const QString& object);
KQDBACCESS_EXPORT QString KQGetBuiltInSqlTemplate(int dbType, const QString& kind,
                                                  const QString& catalog, const QString& schema,
                                                  const QString& object);
