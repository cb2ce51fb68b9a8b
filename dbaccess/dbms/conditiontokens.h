#pragma once
// The tokenizer of CHECK and index conditions: their pieces as each DBMS prints them, and the
// spellings that mean the same brought to one (the condition rules' own, inside the library).

#include <QString>

#include <vector>

namespace kqcondition {

// One piece of a condition: a word (a name or number, lower case; also a quoted name that needs
// no quotes), a string literal, a quoted name kept as written, one punctuation character, or a
// parenthesis.
struct ConditionToken
{
    enum Kind
    {
        Word,
        Literal,
        QuotedName,
        Punctuation,
        Open,
        Close
    };
    Kind kind;
    QString text;

    bool IsWord(const char* word) const { return kind == Word && text == QLatin1String(word); }
};

// A quoted name that means the same unquoted: lower-case letters, digits and "_" (names that
// fold to lower case unquoted, on every DBMS here).
bool PlainName(const QString& name);

std::vector<ConditionToken> ConditionTokens(const QString& text);

// The tokens without the casts to a text type that PostgreSQL prints around a text column and a
// string literal (`((s)::text = 'x'::text)` for `s = 'x'`).
std::vector<ConditionToken> WithoutTextCasts(const std::vector<ConditionToken>& in);

// The tokens without the casts PostgreSQL prints around a literal the cast leaves as it is:
// '-5'::integer as -5, (10)::numeric as 10, ('-1.5'::numeric)::double precision as -1.5,
// '2020-01-01'::date as '2020-01-01'; and a column's cast to numeric ((a)::numeric > 1.5 for an
// integer a), which keeps its value. A cast that may change the value ((1.5)::integer,
// (b)::integer, a type with a size) stays.
std::vector<ConditionToken> WithoutLiteralCasts(std::vector<ConditionToken> tokens);

// The tokens with what one DBMS prints for what another writes otherwise in one spelling:
// SQLite's == as =, != as <>, PostgreSQL's ~~ and !~~ as LIKE and NOT LIKE and its
// = ANY (ARRAY[...]) (with a cast of the array, `= ANY ((ARRAY[...])::text[])` or
// `= ANY (ARRAY[...]::text[])`) as IN (...) and <> ALL (ARRAY[...]) as NOT IN (...), and
// x [NOT] BETWEEN a AND b of single values as PostgreSQL prints it: (x >= a AND x <= b), or
// (x < a OR x > b).
std::vector<ConditionToken> OneSpelling(const std::vector<ConditionToken>& in);

} // namespace kqcondition
