#pragma once
// String literals in SQL text, written by the rules of the session they are sent to. Every name
// read from a catalog and every value the program puts into a statement as text goes through
// here (or is bound as a parameter): each "'" is doubled, and each "\" too where the session
// reads it as an escape (MySQL/MariaDB without NO_BACKSLASH_ESCAPES, PostgreSQL with
// standard_conforming_strings off, as the connection last read them). Written any other way, a
// name such as p\';DELETE ... ends its literal early on such a session and the rest runs.

#include "kqdbaccess_export.h"

#include <QString>
#include <QStringView>

class KQConnection;

// Whether the connection's session reads '\' in '...' as an escape, so that a string literal
// doubles it: MySQL/MariaDB without NO_BACKSLASH_ESCAPES, PostgreSQL with
// standard_conforming_strings off (the settings as the connection last read them).
KQDBACCESS_EXPORT bool KQDoublesBackslashes(const KQConnection& connection);

// The text as it stands between the apostrophes of a literal: every "'" doubled, and every "\"
// doubled too with doubleBackslashes.
KQDBACCESS_EXPORT void KQAppendSqlStringBody(QString& out, QStringView text,
                                             bool doubleBackslashes);
// A string literal: the body between apostrophes.
KQDBACCESS_EXPORT QString KQQuoteSqlString(const QString& text, bool doubleBackslashes);
// The same literal appended to out.
KQDBACCESS_EXPORT void KQAppendQuotedSqlString(QString& out, QStringView text,
                                               bool doubleBackslashes);

// The literal of the text for the connection's session ('...', KQDoublesBackslashes).
KQDBACCESS_EXPORT QString KQSqlStringLiteral(const KQConnection& connection, QStringView text);
// Its body alone, for a statement that holds the apostrophes itself.
KQDBACCESS_EXPORT QString KQSqlStringBody(const KQConnection& connection, QStringView text);
