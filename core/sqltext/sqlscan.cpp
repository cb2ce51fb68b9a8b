#include "core/sqltext/sqlscan.h"

namespace kqsql {

bool IsWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

bool IsWordStart(QStringView text, qsizetype p)
{
    return p < text.size() && IsWordChar(text[p]) && (p == 0 || !IsWordChar(text[p - 1]));
}

qsizetype WordEnd(QStringView text, qsizetype p)
{
    while (p < text.size() && IsWordChar(text[p]))
        ++p;
    return p;
}

namespace {

// The end of a dollar quote's opening tag that starts at p ("$" or "$name$"), or -1.
qsizetype DollarTagEnd(QStringView text, qsizetype p)
{
    if (p > 0 && IsWordChar(text[p - 1]))
        return -1; // a$$b is a name
    qsizetype q = p + 1;
    if (q < text.size() && (text[q].isLetter() || text[q] == u'_')) {
        while (q < text.size() && (text[q].isLetterOrNumber() || text[q] == u'_'))
            ++q;
    }
    if (q < text.size() && text[q] == u'$')
        return q + 1;
    return -1;
}

} // namespace

qsizetype SkipQuoted(QStringView text, qsizetype p, const ScanOptions& options, bool* comment)
{
    if (comment)
        *comment = false;
    const qsizetype n = text.size();
    if (p >= n)
        return p;
    const QChar c = text[p];
    if (c == u'\'' || c == u'"' || c == u'`' || (options.brackets && c == u'[')) {
        const QChar close = c == u'[' ? QChar(u']') : c;
        qsizetype q = p + 1;
        while (q < n) {
            if (options.backslashEscapes && c != u'[' && text[q] == u'\\') {
                q += 2;
                continue;
            }
            if (text[q] == close) {
                if (q + 1 < n && text[q + 1] == close) { // doubled: part of the text
                    q += 2;
                    continue;
                }
                return q + 1;
            }
            ++q;
        }
        return n;
    }
    if (c == u'-' && p + 1 < n && text[p + 1] == u'-') {
        if (comment)
            *comment = true;
        qsizetype q = p + 2;
        while (q < n && text[q] != u'\n' && text[q] != u'\r')
            ++q;
        return q;
    }
    if (c == u'/' && p + 1 < n && text[p + 1] == u'*') {
        if (comment)
            *comment = true;
        const qsizetype close = text.indexOf(u"*/", p + 2);
        return close < 0 ? n : close + 2;
    }
    if (c == u'$' && options.dollarQuotes) {
        const qsizetype tagEnd = DollarTagEnd(text, p);
        if (tagEnd < 0)
            return p;
        const QStringView tag = text.mid(p, tagEnd - p);
        const qsizetype close = text.indexOf(tag, tagEnd);
        return close < 0 ? n : close + tag.size();
    }
    return p;
}

qsizetype SkipBlanks(QStringView text, qsizetype p, const ScanOptions& options)
{
    while (p < text.size()) {
        if (text[p].isSpace()) {
            ++p;
            continue;
        }
        bool comment = false;
        const qsizetype q = SkipQuoted(text, p, options, &comment);
        if (!comment)
            break;
        p = q;
    }
    return p;
}

} // namespace kqsql
