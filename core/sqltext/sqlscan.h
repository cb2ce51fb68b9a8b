#pragma once
// Lexical helpers shared by the script splitter and the SELECT parser: recognising quoted
// text, comments and whole words in SQL text. Internal to kqcore.

#include <QStringView>

namespace kqsql {

struct ScanOptions
{
    bool backslashEscapes = false; // '\' escapes the next character inside quotes
    bool brackets = false;         // [...] is quoted text (a name)
    bool dollarQuotes = true;      // $tag$ ... $tag$
};

// A character that belongs to a word (name or keyword): letter, digit, '_' or '$'.
bool IsWordChar(QChar c);

// When the text at p opens quoted text, a dollar quote or a comment, the index just past its
// end (the length of the text when it is not closed); otherwise p. *comment (when given) tells
// whether it was a comment.
qsizetype SkipQuoted(QStringView text, qsizetype p, const ScanOptions& options,
                     bool* comment = nullptr);

// The end of the word that starts at p.
qsizetype WordEnd(QStringView text, qsizetype p);

// True when a word starts at p: a word character that does not follow one.
bool IsWordStart(QStringView text, qsizetype p);

// The position of the next thing after p that is neither white space nor a comment.
qsizetype SkipBlanks(QStringView text, qsizetype p, const ScanOptions& options);

} // namespace kqsql
