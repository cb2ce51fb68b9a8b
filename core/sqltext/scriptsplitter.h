#pragma once
// Cutting SQL scripts (the SQL console's text, migration scripts) into statements.
//
// A statement ends at a ';' that lies outside
//   - quoted text and comments as the dialect's server reads them (KQSqlDialect: '...', "..."
//     and `...` with doubled quotes inside everywhere; backslash escapes, '#' comments and
//     "-- " on MySQL/MariaDB; E'...', dollar quotes and nested /* */ on PostgreSQL; [name] on
//     SQLite and SQL Server; ...);
//   - blocks: BEGIN ... END, with BEGIN and CASE opening nested blocks inside one; an END
//     followed by IF, LOOP, WHILE, REPEAT or FOR closes none; which BEGIN opens a block is the
//     dialect's (KQSqlDialect::Blocks). Keywords are whole words, any case.
// or at the end of the script.

#include "core/sqltext/sqldialect.h"
#include "kqcore_export.h"

#include <QString>
#include <QStringList>
#include <QStringView>

// Overwrites with blanks every line comment of the dialect that is the first thing on its line
// after blanks and tabs (the comment, not its line end), the last line too, and every line whose
// first characters after blanks and tabs are "##" (up to its line feed), whatever the dialect.
// Comments inside quoted text or a block comment are left alone. The length of the script does
// not change.
KQCORE_EXPORT void KQBlankSqlComments(QString& script, const KQSqlDialect& dialect);

// Overwrites every comment of the dialect with blanks, its line ends kept (for a driver that
// reads a ';' inside a comment as a second statement). The length does not change.
KQCORE_EXPORT void KQBlankAllSqlComments(QString& statement, const KQSqlDialect& dialect);

// Finds the first occurrence of delimiter outside quoted text, comments and blocks and sets
// *offset just after it, or to the length of the text when there is none. Always answers 1;
// leaves *offset unchanged when offset is null or text or delimiter is empty.
KQCORE_EXPORT int KQFindDelimiter(QStringView text, QStringView delimiter, qsizetype* offset,
                                  const KQSqlDialect& dialect);

// Finds the next statement from *start: moves *start past empty statements (pieces holding
// only blanks, comments and their ';'), sets *end just after the statement's ';' (or to the
// end of the script) and answers true. Answers false at the end of the script, with *start
// and *end at its length. The next statement starts at *end.
KQCORE_EXPORT bool KQFindStatementEnd(QStringView script, qsizetype* start, qsizetype* end,
                                      const KQSqlDialect& dialect);

// The statements of a script in order: comment lines blanked, each statement trimmed and
// keeping its ';', empty ones left out.
KQCORE_EXPORT QStringList KQSplitSqlScript(const QString& script, const KQSqlDialect& dialect);

// The one statement of a command text (a record of a command file) as its server reads it,
// blocks playing no part: the text from its first token that is neither a blank nor a comment
// up to its first ';' outside quoted text and comments, trimmed, without that ';'. Empty when
// the text holds no statement, or when anything but blanks, comments and ';' follows that ';'
// (a second statement).
KQCORE_EXPORT QString KQSingleStatement(QStringView text, const KQSqlDialect& dialect);
