#pragma once
// Cutting SQL scripts (the SQL console's text, migration scripts) into statements.
//
// A statement ends at a ';' that lies outside
//   - quoted text: '...', "..." and `...` with doubled quotes inside, and backslash escapes
//     when the caller asks for them (connections to MySQL and MariaDB);
//   - dollar quotes $tag$ ... $tag$ (the tag empty or a name; a '$' right after a letter,
//     digit, '_' or '$' opens none);
//   - comments: "--" to the end of the line, /* ... */;
//   - blocks: BEGIN ... END, with BEGIN and CASE opening nested blocks inside one; an END
//     followed by IF, LOOP, WHILE, REPEAT or FOR closes none; a BEGIN followed by ';', TRAN,
//     TRANSACTION, WORK or DISTRIBUTED opens none. Keywords are whole words, any case.
// or at the end of the script.

#include "kqcore_export.h"

#include <QString>
#include <QStringList>
#include <QStringView>

// Overwrites with blanks every line whose first characters after blanks and tabs are "--" or
// "##" (up to, not including, its line feed), the last line too. Lines that begin inside quoted
// text or a block comment are left alone. The length of the script does not change.
KQCORE_EXPORT void KQBlankSqlComments(QString& script, bool backslashEscapes = false);

// Finds the first occurrence of delimiter outside quoted text, comments and blocks and sets
// *offset just after it, or to the length of the text when there is none. Always answers 1;
// leaves *offset unchanged when offset is null or text or delimiter is empty.
KQCORE_EXPORT int KQFindDelimiter(QStringView text, QStringView delimiter, qsizetype* offset,
                                  bool backslashEscapes = false);

// Finds the next statement from *start: moves *start past empty statements (pieces holding
// only blanks, comments and their ';'), sets *end just after the statement's ';' (or to the
// end of the script) and answers true. Answers false at the end of the script, with *start
// and *end at its length. The next statement starts at *end.
KQCORE_EXPORT bool KQFindStatementEnd(QStringView script, qsizetype* start, qsizetype* end,
                                      bool backslashEscapes = false);

// The statements of a script in order: comment lines blanked, each statement trimmed and
// keeping its ';', empty ones left out.
KQCORE_EXPORT QStringList KQSplitSqlScript(const QString& script, bool backslashEscapes = false);
