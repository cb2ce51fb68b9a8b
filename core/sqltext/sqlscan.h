#pragma once
// The SQL scanner shared by the script splitter, the command checks, the SELECT parser and the
// readers of statement texts: it reads SQL text token by token as the dialect's server does
// (quoted text, comments, words).

#include "core/sqltext/sqldialect.h"
#include "kqcore_export.h"

#include <QStringView>

namespace kqsql {

enum class TokenKind
{
    Space,   // a run of white space; on MySQL also the opening of /*! ... */ (its text is SQL)
    Comment, // a line comment (up to, not including, its line end) or a block comment
    Quoted,  // a string, a quoted name, a dollar quote or a q-quote (with its prefix letter)
    Word,    // a name, a keyword or a number
    Other    // any other single character
};

struct Token
{
    TokenKind kind;
    qsizetype end; // just past the token; the length of the text for one that is not closed
};

// The token that starts at p (below the length of the text).
KQCORE_EXPORT Token NextToken(QStringView text, qsizetype p, const KQSqlDialect& dialect);

// A character that may stand in a name: letter, digit, '_', '$' or any character beyond ASCII.
KQCORE_EXPORT bool IsWordChar(QChar c);

// The position of the next token after p that is neither white space nor a comment.
KQCORE_EXPORT qsizetype SkipBlanks(QStringView text, qsizetype p, const KQSqlDialect& dialect);

// The legacy scanning of the SELECT parser: ', ", ` and [name] quotes, "--" and /* */ comments,
// dollar quotes.
KQCORE_EXPORT KQSqlDialect SelectParserDialect();

} // namespace kqsql
