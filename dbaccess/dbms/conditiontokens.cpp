// The tokenizer of CHECK and index conditions.

#include "dbaccess/dbms/conditiontokens.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstddef>

namespace kqcondition {

// A quoted name that means the same unquoted: lower-case letters, digits and "_" (names that
// fold to lower case unquoted, on every DBMS here).
bool PlainName(const QString& name)
{
    static const QRegularExpression plain(QStringLiteral("^[a-z_][a-z0-9_]*$"));
    return plain.match(name).hasMatch();
}

bool IsWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') ||
           c == QLatin1Char('.');
}

std::vector<ConditionToken> ConditionTokens(const QString& text)
{
    std::vector<ConditionToken> tokens;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isSpace())
            continue;
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            // The quoted text whole, its doubled quotes inside.
            qsizetype end = i + 1;
            while (end < text.size()) {
                if (text[end] == c && end + 1 < text.size() && text[end + 1] == c)
                    end += 2;
                else if (text[end] == c)
                    break;
                else
                    ++end;
            }
            const QString quoted = text.mid(i, end - i + 1);
            const QString inside = quoted.mid(1, quoted.size() - 2);
            const bool closed = end < text.size();
            if (c == QLatin1Char('\''))
                tokens.push_back({ConditionToken::Literal, quoted});
            else if (closed && PlainName(inside))
                tokens.push_back({ConditionToken::Word, inside});
            else
                tokens.push_back({ConditionToken::QuotedName, quoted});
            i = end;
            continue;
        }
        if (IsWordChar(c)) {
            qsizetype end = i;
            while (end < text.size() && IsWordChar(text[end]))
                ++end;
            tokens.push_back({ConditionToken::Word, text.mid(i, end - i).toLower()});
            i = end - 1;
            continue;
        }
        const ConditionToken::Kind kind = c == QLatin1Char('(')   ? ConditionToken::Open
                                          : c == QLatin1Char(')') ? ConditionToken::Close
                                                                  : ConditionToken::Punctuation;
        tokens.push_back({kind, QString(c)});
    }
    return tokens;
}

// The tokens without the casts to a text type that PostgreSQL prints around a text column and a
// string literal (`((s)::text = 'x'::text)` for `s = 'x'`).
std::vector<ConditionToken> WithoutTextCasts(const std::vector<ConditionToken>& in)
{
    // The length of a text type's name at i (0: none there).
    auto textType = [&in](size_t i) -> size_t {
        if (i >= in.size())
            return 0;
        if (in[i].IsWord("text") || in[i].IsWord("varchar") || in[i].IsWord("bpchar"))
            return 1;
        return in[i].IsWord("character") && i + 1 < in.size() && in[i + 1].IsWord("varying") ? 2
                                                                                             : 0;
    };
    auto castAt = [&](size_t i) -> size_t {
        if (i + 1 >= in.size() || in[i].text != QLatin1String(":") ||
            in[i + 1].text != QLatin1String(":") || in[i].kind != ConditionToken::Punctuation)
            return 0;
        const size_t type = textType(i + 2);
        return type == 0 ? 0 : 2 + type;
    };
    std::vector<ConditionToken> out;
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i].kind == ConditionToken::Open && i + 2 < in.size() &&
            (in[i + 1].kind == ConditionToken::Word ||
             in[i + 1].kind == ConditionToken::QuotedName) &&
            in[i + 2].kind == ConditionToken::Close) {
            if (const size_t cast = castAt(i + 3)) {
                out.push_back(in[i + 1]);
                i += 2 + cast;
                continue;
            }
        }
        out.push_back(in[i]);
        // After a literal or a name (`c::text` in a CHECK's text).
        if (in[i].kind == ConditionToken::Literal || in[i].kind == ConditionToken::Word ||
            in[i].kind == ConditionToken::QuotedName)
            i += castAt(i + 1);
    }
    return out;
}

// What a cast to the type at in[i] (after "::") does to a literal: the type's words, and
// whether a number, or a text, keeps its value there.
struct LiteralCastType
{
    size_t length = 0;         // the type's words (0: no type this knows)
    bool wholeNumbers = false; // a whole number stays itself (an integer type, real)
    bool numbers = false;      // any number stays itself (numeric, decimal, double precision)
    bool texts = false;        // a date or time type: the text reads as that value
};

LiteralCastType CastTypeAt(const std::vector<ConditionToken>& in, size_t i)
{
    LiteralCastType type;
    if (i >= in.size() || in[i].kind != ConditionToken::Word)
        return type;
    auto word = [&in](size_t at, const char* text) {
        return at < in.size() && in[at].IsWord(text);
    };
    static const QStringList integers = {
        QStringLiteral("smallint"), QStringLiteral("integer"), QStringLiteral("int"),
        QStringLiteral("bigint"),   QStringLiteral("int2"),    QStringLiteral("int4"),
        QStringLiteral("int8"),     QStringLiteral("real"),    QStringLiteral("float4")};
    const QString& w = in[i].text;
    if (integers.contains(w)) {
        type.length = 1;
        type.wholeNumbers = true;
    } else if (w == QLatin1String("numeric") || w == QLatin1String("decimal") ||
               w == QLatin1String("float8")) {
        type.length = 1;
        type.numbers = true;
    } else if (w == QLatin1String("double") && word(i + 1, "precision")) {
        type.length = 2;
        type.numbers = true;
    } else if (w == QLatin1String("date") || w == QLatin1String("timestamptz") ||
               w == QLatin1String("timetz")) {
        type.length = 1;
        type.texts = true;
    } else if (w == QLatin1String("timestamp") || w == QLatin1String("time")) {
        type.length = (word(i + 1, "with") || word(i + 1, "without")) && word(i + 2, "time") &&
                              word(i + 3, "zone")
                          ? 4
                          : 1;
        type.texts = true;
    }
    // A size or precision ((10,2), (3)) may round the value.
    if (type.length && i + type.length < in.size() &&
        in[i + type.length].kind == ConditionToken::Open)
        return {};
    return type;
}

// The tokens without the casts PostgreSQL prints around a literal the cast leaves as it is:
// '-5'::integer as -5, (10)::numeric as 10, ('-1.5'::numeric)::double precision as -1.5,
// '2020-01-01'::date as '2020-01-01'; and a column's cast to numeric ((a)::numeric > 1.5 for an
// integer a), which keeps its value. A cast that may change the value ((1.5)::integer,
// (b)::integer, a type with a size) stays.
std::vector<ConditionToken> WithoutLiteralCasts(std::vector<ConditionToken> tokens)
{
    using T = ConditionToken;
    static const QRegularExpression numberText(QStringLiteral("^-?(\\d+\\.?\\d*|\\.\\d+)$"));
    static const QRegularExpression wholeText(QStringLiteral("^-?\\d+$"));
    auto keeps = [](const LiteralCastType& type, const QString& number) {
        return type.length &&
               (type.numbers || (type.wholeNumbers && wholeText.match(number).hasMatch()));
    };
    for (bool changed = true; changed;) {
        changed = false;
        const std::vector<T> in = std::move(tokens);
        tokens.clear();
        auto punct = [&in](size_t i, char c) {
            return i < in.size() && in[i].kind == T::Punctuation && in[i].text == QLatin1Char(c);
        };
        auto cast = [&](size_t i) { return punct(i, ':') && punct(i + 1, ':'); };
        auto number = [&](const QString& text, bool minus) {
            if (minus)
                tokens.push_back({T::Punctuation, QStringLiteral("-")});
            tokens.push_back({T::Word, text});
            changed = true;
        };
        for (size_t i = 0; i < in.size(); ++i) {
            if (in[i].kind == T::Literal && cast(i + 1)) {
                const LiteralCastType type = CastTypeAt(in, i + 3);
                const QString inside = in[i].text.mid(1, in[i].text.size() - 2);
                if (numberText.match(inside).hasMatch() && keeps(type, inside)) {
                    const bool minus = inside.startsWith(QLatin1Char('-'));
                    number(inside.mid(minus ? 1 : 0), minus);
                    i += 2 + type.length;
                    continue;
                }
                if (type.length && type.texts) {
                    tokens.push_back(in[i]);
                    changed = true;
                    i += 2 + type.length;
                    continue;
                }
            }
            // (5)::numeric, (- 1.5)::double precision, 5::numeric
            size_t at = i;
            const bool grouped = in[at].kind == T::Open;
            if (grouped)
                ++at;
            const bool minus = grouped && punct(at, '-');
            if (minus)
                ++at;
            if (at < in.size() && in[at].kind == T::Word &&
                numberText.match(in[at].text).hasMatch()) {
                size_t after = at + 1;
                const bool closed = !grouped || (after < in.size() && in[after].kind == T::Close);
                if (grouped)
                    ++after;
                if (closed && cast(after)) {
                    const LiteralCastType type = CastTypeAt(in, after + 2);
                    if (keeps(type, in[at].text)) {
                        number(in[at].text, minus);
                        i = after + 1 + type.length;
                        continue;
                    }
                }
            }
            // A column widened to numeric ((a)::numeric > 1.5), which keeps its value.
            const bool name = at < in.size() && !minus &&
                              ((in[at].kind == T::Word && !in[at].text.front().isDigit()) ||
                               in[at].kind == T::QuotedName);
            if (name) {
                size_t after = at + 1;
                const bool closed = !grouped || (after < in.size() && in[after].kind == T::Close);
                if (grouped)
                    ++after;
                const bool toNumeric =
                    after + 2 < in.size() &&
                    (in[after + 2].IsWord("numeric") || in[after + 2].IsWord("decimal")) &&
                    CastTypeAt(in, after + 2).length == 1;
                if (closed && cast(after) && toNumeric) {
                    tokens.push_back(in[at]);
                    changed = true;
                    i = after + 2;
                    continue;
                }
            }
            tokens.push_back(in[i]);
        }
    }
    return tokens;
}

// The tokens with what one DBMS prints for what another writes otherwise in one spelling:
// SQLite's == as =, != as <>, PostgreSQL's ~~ and !~~ as LIKE and NOT LIKE and its
// = ANY (ARRAY[...]) (with a cast of the array, `= ANY ((ARRAY[...])::text[])` or
// `= ANY (ARRAY[...]::text[])`) as IN (...) and <> ALL (ARRAY[...]) as NOT IN (...), and
// x [NOT] BETWEEN a AND b of single values as PostgreSQL prints it: (x >= a AND x <= b), or
// (x < a OR x > b).
std::vector<ConditionToken> OneSpelling(const std::vector<ConditionToken>& in)
{
    using T = ConditionToken;
    const size_t n = in.size();
    auto punct = [&](size_t i, char c) {
        return i < n && in[i].kind == T::Punctuation && in[i].text == QLatin1Char(c);
    };
    auto kind = [&](size_t i, T::Kind k) { return i < n && in[i].kind == k; };
    std::vector<T> out;
    for (size_t i = 0; i < n; ++i) {
        if (punct(i, '=') && punct(i + 1, '=')) {
            out.push_back(in[i]);
            ++i;
            continue;
        }
        if (punct(i, '!') && punct(i + 1, '=')) {
            out.push_back({T::Punctuation, QStringLiteral("<")});
            out.push_back({T::Punctuation, QStringLiteral(">")});
            ++i;
            continue;
        }
        if (punct(i, '!') && punct(i + 1, '~') && punct(i + 2, '~')) {
            out.push_back({T::Word, QStringLiteral("not")});
            out.push_back({T::Word, QStringLiteral("like")});
            i += 2;
            continue;
        }
        if (punct(i, '~') && punct(i + 1, '~')) {
            out.push_back({T::Word, QStringLiteral("like")});
            ++i;
            continue;
        }
        // = ANY is IN, <> ALL is NOT IN.
        const bool notIn = punct(i, '<') && punct(i + 1, '>');
        const size_t quantifier = notIn ? i + 2 : i + 1;
        if ((notIn || punct(i, '=')) && quantifier < n &&
            in[quantifier].IsWord(notIn ? "all" : "any") && kind(quantifier + 1, T::Open)) {
            size_t at = quantifier + 2;
            const bool grouped = kind(at, T::Open);
            if (grouped)
                ++at;
            if (at < n && in[at].IsWord("array") && punct(at + 1, '[')) {
                size_t close = at + 2;
                while (close < n && !punct(close, ']') && !punct(close, '['))
                    ++close;
                size_t after = close + 1;
                bool whole = close < n && punct(close, ']');
                if (whole && grouped) {
                    whole = kind(after, T::Close);
                    ++after;
                }
                if (whole && punct(after, ':') && punct(after + 1, ':')) {
                    after += 2;
                    while (kind(after, T::Word))
                        ++after;
                    if (punct(after, '[') && punct(after + 1, ']'))
                        after += 2;
                }
                if (whole && kind(after, T::Close)) {
                    if (notIn)
                        out.push_back({T::Word, QStringLiteral("not")});
                    out.push_back({T::Word, QStringLiteral("in")});
                    out.push_back({T::Open, QStringLiteral("(")});
                    out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(at + 2),
                               in.begin() + static_cast<std::ptrdiff_t>(close));
                    out.push_back({T::Close, QStringLiteral(")")});
                    i = after;
                    continue;
                }
            }
        }
        out.push_back(in[i]);
    }
    // A single value at `at` (a name, a literal, a number, with a minus before it): its end.
    auto value = [&out](size_t at) -> size_t {
        if (at < out.size() && out[at].kind == T::Punctuation && out[at].text == QLatin1String("-"))
            ++at;
        if (at < out.size() && (out[at].kind == T::Word || out[at].kind == T::Literal ||
                                out[at].kind == T::QuotedName))
            return at + 1;
        return 0;
    };
    std::vector<T> result;
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i].IsWord("between") && !result.empty()) {
            const bool negated = result.back().IsWord("not");
            const size_t x = result.size() - (negated ? 2 : 1);
            const size_t lowEnd = value(i + 1);
            const size_t highEnd =
                lowEnd && lowEnd < out.size() && out[lowEnd].IsWord("and") ? value(lowEnd + 1) : 0;
            if (x < result.size() && highEnd &&
                (result[x].kind == T::Word || result[x].kind == T::QuotedName) &&
                !result[x].IsWord("not")) {
                const T name = result[x];
                result.resize(x);
                result.push_back({T::Open, QStringLiteral("(")});
                result.push_back(name);
                result.push_back(
                    {T::Punctuation, negated ? QStringLiteral("<") : QStringLiteral(">")});
                if (!negated)
                    result.push_back({T::Punctuation, QStringLiteral("=")});
                result.insert(result.end(), out.begin() + static_cast<std::ptrdiff_t>(i + 1),
                              out.begin() + static_cast<std::ptrdiff_t>(lowEnd));
                result.push_back({T::Word, negated ? QStringLiteral("or") : QStringLiteral("and")});
                result.push_back(name);
                result.push_back(
                    {T::Punctuation, negated ? QStringLiteral(">") : QStringLiteral("<")});
                if (!negated)
                    result.push_back({T::Punctuation, QStringLiteral("=")});
                result.insert(result.end(), out.begin() + static_cast<std::ptrdiff_t>(lowEnd + 1),
                              out.begin() + static_cast<std::ptrdiff_t>(highEnd));
                result.push_back({T::Close, QStringLiteral(")")});
                i = highEnd - 1;
                continue;
            }
        }
        result.push_back(out[i]);
    }
    return result;
}

} // namespace kqcondition
