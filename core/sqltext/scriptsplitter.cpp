#include "core/sqltext/scriptsplitter.h"

#include "core/sqltext/sqlscan.h"

#include <initializer_list>

namespace {

using kqsql::ScanOptions;

ScanOptions SplitterOptions(bool backslashEscapes)
{
    ScanOptions o;
    o.backslashEscapes = backslashEscapes;
    o.brackets = false;
    o.dollarQuotes = true;
    return o;
}

bool IsOneOf(QStringView word, std::initializer_list<const char16_t*> words)
{
    for (const char16_t* w : words) {
        if (word.compare(QStringView(w), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The word that follows p after white space and comments; empty when something else follows.
QStringView NextWord(QStringView text, qsizetype p, const ScanOptions& o, qsizetype* at = nullptr)
{
    p = kqsql::SkipBlanks(text, p, o);
    if (at)
        *at = p;
    if (p >= text.size() || !kqsql::IsWordChar(text[p]))
        return {};
    return text.mid(p, kqsql::WordEnd(text, p) - p);
}

// BEGIN opens a block unless it starts a transaction.
bool BeginOpensBlock(QStringView text, qsizetype afterBegin, const ScanOptions& o)
{
    qsizetype at = 0;
    const QStringView next = NextWord(text, afterBegin, o, &at);
    if (at < text.size() && text[at] == u';')
        return false;
    return !IsOneOf(next, {u"TRAN", u"TRANSACTION", u"WORK", u"DISTRIBUTED"});
}

// END closes a block unless it ends an IF or a loop.
bool EndClosesBlock(QStringView text, qsizetype afterEnd, const ScanOptions& o)
{
    return !IsOneOf(NextWord(text, afterEnd, o), {u"IF", u"LOOP", u"WHILE", u"REPEAT", u"FOR"});
}

// True when the piece holds something besides white space, comments and ';'.
bool HasStatement(QStringView piece, const ScanOptions& o)
{
    qsizetype p = 0;
    while (true) {
        p = kqsql::SkipBlanks(piece, p, o);
        if (p >= piece.size())
            return false;
        if (piece[p] != u';' && piece[p] > u' ')
            return true;
        ++p;
    }
}

} // namespace

void KQBlankSqlComments(QString& script, bool backslashEscapes)
{
    const ScanOptions o = SplitterOptions(backslashEscapes);
    const qsizetype n = script.size();
    if (n == 0)
        return;
    QChar* s = script.data();
    const QStringView text(script);
    qsizetype p = 0;
    bool lineStart = true;
    while (p < n) {
        if (lineStart) {
            lineStart = false;
            qsizetype q = p;
            while (q < n && (s[q] == u' ' || s[q] == u'\t'))
                ++q;
            if (q + 1 < n &&
                ((s[q] == u'-' && s[q + 1] == u'-') || (s[q] == u'#' && s[q + 1] == u'#'))) {
                for (; q < n && s[q] != u'\n'; ++q)
                    s[q] = u' ';
            }
            p = q;
            continue;
        }
        if (s[p] == u'\n') {
            lineStart = true;
            ++p;
            continue;
        }
        const qsizetype q = kqsql::SkipQuoted(text, p, o);
        p = q != p ? q : p + 1;
    }
}

int KQFindDelimiter(QStringView text, QStringView delimiter, qsizetype* offset,
                    bool backslashEscapes)
{
    if (!offset || text.isEmpty() || delimiter.isEmpty())
        return 1;
    const ScanOptions o = SplitterOptions(backslashEscapes);
    const qsizetype n = text.size();
    int depth = 0;
    qsizetype p = 0;
    while (p < n) {
        if (depth == 0 && text.mid(p).startsWith(delimiter)) {
            *offset = p + delimiter.size();
            return 1;
        }
        const qsizetype q = kqsql::SkipQuoted(text, p, o);
        if (q != p) {
            p = q;
            continue;
        }
        if (kqsql::IsWordStart(text, p)) {
            const qsizetype e = kqsql::WordEnd(text, p);
            const QStringView word = text.mid(p, e - p);
            if (word.compare(u"BEGIN", Qt::CaseInsensitive) == 0) {
                if (BeginOpensBlock(text, e, o))
                    ++depth;
            } else if (depth > 0 && word.compare(u"CASE", Qt::CaseInsensitive) == 0) {
                ++depth;
            } else if (depth > 0 && word.compare(u"END", Qt::CaseInsensitive) == 0) {
                if (EndClosesBlock(text, e, o)) {
                    --depth;
                    // END CASE closes the CASE block: its CASE opens none.
                    qsizetype at = 0;
                    const QStringView next = NextWord(text, e, o, &at);
                    if (next.compare(u"CASE", Qt::CaseInsensitive) == 0) {
                        p = at + next.size();
                        continue;
                    }
                }
            }
            p = e;
            continue;
        }
        ++p;
    }
    *offset = n;
    return 1;
}

bool KQFindStatementEnd(QStringView script, qsizetype* start, qsizetype* end, bool backslashEscapes)
{
    if (!start || !end)
        return false;
    const ScanOptions o = SplitterOptions(backslashEscapes);
    const qsizetype n = script.size();
    if (*start < 0)
        *start = 0;
    while (*start < n) {
        qsizetype offset = 0;
        KQFindDelimiter(script.mid(*start), u";", &offset, backslashEscapes);
        const qsizetype e = *start + offset;
        if (HasStatement(script.mid(*start, offset), o)) {
            *end = e;
            return true;
        }
        *start = e;
    }
    *start = n;
    *end = n;
    return false;
}

QStringList KQSplitSqlScript(const QString& script, bool backslashEscapes)
{
    QString text = script;
    KQBlankSqlComments(text, backslashEscapes);
    QStringList statements;
    qsizetype start = 0;
    qsizetype end = 0;
    while (KQFindStatementEnd(text, &start, &end, backslashEscapes)) {
        const QString statement = QStringView(text).mid(start, end - start).trimmed().toString();
        if (!statement.isEmpty())
            statements.append(statement);
        start = end;
    }
    return statements;
}
