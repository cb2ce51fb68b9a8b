#include "core/sqltext/sqlscan.h"

namespace kqsql {

bool IsWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c.unicode() >= 0x80;
}

namespace {

bool IsAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool IsNewline(QChar c)
{
    return c == u'\n' || c == u'\r';
}

bool IsHorizontalBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\f';
}

// The end of a line comment whose text starts at p: its line end (not included).
qsizetype LineCommentEnd(QStringView text, qsizetype p, const KQSqlDialect& d)
{
    const qsizetype n = text.size();
    while (p < n && text[p] != u'\n' && !(d.lineCommentEndsAtReturn && text[p] == u'\r'))
        ++p;
    return p;
}

qsizetype BlockCommentEnd(QStringView text, qsizetype p, bool nested)
{
    const qsizetype n = text.size();
    int depth = 1;
    qsizetype q = p + 2;
    while (q + 1 < n) {
        if (text[q] == u'*' && text[q + 1] == u'/') {
            q += 2;
            if (--depth == 0)
                return q;
            continue;
        }
        if (nested && text[q] == u'/' && text[q + 1] == u'*') {
            ++depth;
            q += 2;
            continue;
        }
        ++q;
    }
    return n;
}

// After the closing quote of a PostgreSQL string at `at`: the position of the quote that
// continues it (blanks and "--" comments holding a line end between the two: a comment may
// stand before the first line end too), or -1.
qsizetype ContinuingQuote(QStringView text, qsizetype at)
{
    const qsizetype n = text.size();
    qsizetype q = at;
    for (;;) {
        while (q < n && IsHorizontalBlank(text[q]))
            ++q;
        if (q + 1 < n && text[q] == u'-' && text[q + 1] == u'-') {
            q += 2;
            while (q < n && !IsNewline(text[q]))
                ++q;
            continue;
        }
        break;
    }
    if (q >= n || !IsNewline(text[q]))
        return -1;
    ++q;
    while (q < n) {
        const QChar c = text[q];
        if (IsHorizontalBlank(c) || IsNewline(c) || c == u'\v') {
            ++q;
        } else if (c == u'-' && q + 1 < n && text[q + 1] == u'-') {
            qsizetype e = q + 2;
            while (e < n && !IsNewline(text[e]))
                ++e;
            if (e >= n)
                return -1;
            q = e + 1;
        } else {
            break;
        }
    }
    return q < n && text[q] == u'\'' ? q : -1;
}

// The end of quoted text whose opening character is at p and that ends at `close` (doubled:
// part of the text). escapes: '\' escapes the next character; continues: a PostgreSQL string
// that goes on in the next quoted piece after a line end, with the same escapes.
qsizetype QuotedEnd(QStringView text, qsizetype p, QChar close, bool escapes, bool continues)
{
    const qsizetype n = text.size();
    qsizetype q = p + 1;
    while (q < n) {
        const QChar c = text[q];
        if (escapes && c == u'\\') {
            q += 2;
            continue;
        }
        if (c == close) {
            if (q + 1 < n && text[q + 1] == close) {
                q += 2;
                continue;
            }
            if (continues) {
                const qsizetype next = ContinuingQuote(text, q + 1);
                if (next >= 0) {
                    q = next + 1;
                    continue;
                }
            }
            return q + 1;
        }
        ++q;
    }
    return n;
}

// The end of a dollar quote's opening tag at p ("$" or "$name$"), or -1.
qsizetype DollarTagEnd(QStringView text, qsizetype p)
{
    const auto tagStart = [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' ||
               c.unicode() >= 0x80;
    };
    const qsizetype n = text.size();
    qsizetype q = p + 1;
    if (q < n && tagStart(text[q])) {
        ++q;
        while (q < n && (tagStart(text[q]) || IsAsciiDigit(text[q])))
            ++q;
    }
    return q < n && text[q] == u'$' ? q + 1 : -1;
}

// The end of a q-quote whose quote is at p (q'[...]'), or -1 when no delimiter follows.
qsizetype QQuoteEnd(QStringView text, qsizetype p)
{
    const qsizetype n = text.size();
    if (p + 1 >= n)
        return n;
    const QChar open = text[p + 1];
    if (open.isSpace())
        return -1;
    QChar close = open;
    if (open == u'[')
        close = u']';
    else if (open == u'{')
        close = u'}';
    else if (open == u'<')
        close = u'>';
    else if (open == u'(')
        close = u')';
    for (qsizetype q = p + 2; q + 1 < n; ++q) {
        if (text[q] == close && text[q + 1] == u'\'')
            return q + 2;
    }
    return n;
}

// A PostgreSQL number at p: digits, a fraction and an exponent with digits. A letter after it
// starts a token of its own (1E'x' is the number 1 and an escape string).
qsizetype NumberEnd(QStringView text, qsizetype p)
{
    const qsizetype n = text.size();
    qsizetype q = p;
    while (q < n && IsAsciiDigit(text[q]))
        ++q;
    if (q < n && text[q] == u'.') {
        ++q;
        while (q < n && IsAsciiDigit(text[q]))
            ++q;
    }
    if (q < n && (text[q] == u'e' || text[q] == u'E')) {
        qsizetype e = q + 1;
        if (e < n && (text[e] == u'+' || text[e] == u'-'))
            ++e;
        if (e < n && IsAsciiDigit(text[e])) {
            while (e < n && IsAsciiDigit(text[e]))
                ++e;
            q = e;
        }
    }
    return q;
}

} // namespace

Token NextToken(QStringView text, qsizetype p, const KQSqlDialect& d)
{
    const qsizetype n = text.size();
    const QChar c = text[p];
    const QChar next = p + 1 < n ? text[p + 1] : QChar();
    if (c.isSpace()) {
        qsizetype q = p + 1;
        while (q < n && text[q].isSpace())
            ++q;
        return {TokenKind::Space, q};
    }
    if (c == u'-' && next == u'-') {
        const char16_t after = p + 2 < n ? text[p + 2].unicode() : 0;
        if (!d.dashCommentNeedsBlank || after <= 0x20 || after == 0x7F)
            return {TokenKind::Comment, LineCommentEnd(text, p + 2, d)};
    }
    if (c == u'#' && d.hashComments)
        return {TokenKind::Comment, LineCommentEnd(text, p + 1, d)};
    if (c == u'/' && next == u'*') {
        // MySQL and MariaDB run the text of /*! ... */ and /*M! ... */ as SQL (its client
        // cuts at a ';' there too): only the opening, with its version digits, is left out.
        if (d.hashComments) {
            qsizetype q = p + 2;
            if (q + 1 < n && text[q] == u'M' && text[q + 1] == u'!')
                ++q;
            if (q < n && text[q] == u'!') {
                ++q;
                while (q < n && IsAsciiDigit(text[q]))
                    ++q;
                return {TokenKind::Space, q};
            }
        }
        return {TokenKind::Comment, BlockCommentEnd(text, p, d.nestedComments)};
    }
    if (c == u'\'') {
        const bool escapes = d.backslashEscapes;
        return {TokenKind::Quoted, QuotedEnd(text, p, c, escapes, escapes && d.escapeStrings)};
    }
    if (c == u'"') {
        const bool escapes = d.doubleQuotedStrings && d.backslashEscapes;
        return {TokenKind::Quoted, QuotedEnd(text, p, c, escapes, false)};
    }
    if (c == u'`')
        return {TokenKind::Quoted, QuotedEnd(text, p, c, false, false)};
    if (c == u'[' && d.brackets) {
        // SQLite ends a bracketed name at its first ']'.
        if (d.blocks == KQSqlDialect::Blocks::SQLite) {
            const qsizetype close = text.indexOf(u']', p + 1);
            return {TokenKind::Quoted, close < 0 ? n : close + 1};
        }
        return {TokenKind::Quoted, QuotedEnd(text, p, u']', false, false)};
    }
    if (next == u'\'' && d.escapeStrings) {
        if (c == u'E' || c == u'e')
            return {TokenKind::Quoted, QuotedEnd(text, p + 1, u'\'', true, true)};
        // Bit and hex strings read no escapes, also where plain strings do.
        if (c == u'B' || c == u'b' || c == u'X' || c == u'x')
            return {TokenKind::Quoted, QuotedEnd(text, p + 1, u'\'', false, false)};
    }
    if (d.qQuotes) {
        const qsizetype q = (c == u'n' || c == u'N') ? p + 1 : p;
        if (q + 1 < n && (text[q] == u'q' || text[q] == u'Q') && text[q + 1] == u'\'') {
            const qsizetype e = QQuoteEnd(text, q + 1);
            if (e >= 0)
                return {TokenKind::Quoted, e};
        }
    }
    if (c == u'$' && d.dollarQuotes) {
        const qsizetype tagEnd = DollarTagEnd(text, p);
        if (tagEnd >= 0) {
            const QStringView tag = text.mid(p, tagEnd - p);
            const qsizetype close = text.indexOf(tag, tagEnd);
            return {TokenKind::Quoted, close < 0 ? n : close + tag.size()};
        }
        if (IsAsciiDigit(next)) { // a parameter: $1
            qsizetype q = p + 1;
            while (q < n && IsAsciiDigit(text[q]))
                ++q;
            return {TokenKind::Word, q};
        }
        return {TokenKind::Other, p + 1};
    }
    if (IsWordChar(c)) {
        if (d.escapeStrings && IsAsciiDigit(c))
            return {TokenKind::Word, NumberEnd(text, p)};
        qsizetype q = p + 1;
        while (q < n && IsWordChar(text[q]))
            ++q;
        return {TokenKind::Word, q};
    }
    return {TokenKind::Other, p + 1};
}

qsizetype SkipBlanks(QStringView text, qsizetype p, const KQSqlDialect& dialect)
{
    while (p < text.size()) {
        const Token t = NextToken(text, p, dialect);
        if (t.kind != TokenKind::Space && t.kind != TokenKind::Comment)
            break;
        p = t.end;
    }
    return p;
}

KQSqlDialect SelectParserDialect()
{
    KQSqlDialect d = KQSqlDialect::Generic();
    d.brackets = true;
    d.lineCommentEndsAtReturn = true;
    return d;
}

} // namespace kqsql
