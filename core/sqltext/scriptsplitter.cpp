#include "core/sqltext/scriptsplitter.h"

#include "core/sqltext/sqlscan.h"

#include <initializer_list>

namespace {

using kqsql::Token;
using kqsql::TokenKind;

bool IsOneOf(QStringView word, std::initializer_list<const char16_t*> words)
{
    for (const char16_t* w : words) {
        if (word.compare(QStringView(w), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// The word that follows p after white space and comments; empty when something else follows.
QStringView NextWord(QStringView text, qsizetype p, const KQSqlDialect& d, qsizetype* at = nullptr)
{
    p = kqsql::SkipBlanks(text, p, d);
    if (at)
        *at = p;
    if (p >= text.size())
        return {};
    const Token t = kqsql::NextToken(text, p, d);
    if (t.kind != TokenKind::Word)
        return {};
    return text.mid(p, t.end - p);
}

// BEGIN opens a block unless it starts a transaction.
bool BeginOpensBlock(QStringView text, qsizetype afterBegin, const KQSqlDialect& d)
{
    qsizetype at = 0;
    const QStringView next = NextWord(text, afterBegin, d, &at);
    switch (d.blocks) {
    case KQSqlDialect::Blocks::PostgreSQL:
        return next.compare(u"ATOMIC", Qt::CaseInsensitive) == 0;
    case KQSqlDialect::Blocks::SQLite:
        if (at >= text.size() || text[at] == u';')
            return false;
        return !IsOneOf(next, {u"DEFERRED", u"IMMEDIATE", u"EXCLUSIVE", u"TRANSACTION"});
    case KQSqlDialect::Blocks::Common:
        break;
    }
    if (at < text.size() && text[at] == u';')
        return false;
    return !IsOneOf(next, {u"TRAN", u"TRANSACTION", u"WORK", u"DISTRIBUTED"});
}

// END closes a block unless it ends an IF or a loop.
bool EndClosesBlock(QStringView text, qsizetype afterEnd, const KQSqlDialect& d)
{
    return !IsOneOf(NextWord(text, afterEnd, d), {u"IF", u"LOOP", u"WHILE", u"REPEAT", u"FOR"});
}

// True when the piece holds something besides white space, comments and ';'.
bool HasStatement(QStringView piece, const KQSqlDialect& d)
{
    qsizetype p = 0;
    while (true) {
        p = kqsql::SkipBlanks(piece, p, d);
        if (p >= piece.size())
            return false;
        if (piece[p] != u';' && piece[p] > u' ')
            return true;
        ++p;
    }
}

bool OnlyBlanksAndTabs(QStringView text)
{
    for (const QChar c : text) {
        if (c != u' ' && c != u'\t')
            return false;
    }
    return true;
}

} // namespace

void KQBlankSqlComments(QString& script, const KQSqlDialect& dialect)
{
    const qsizetype n = script.size();
    if (n == 0)
        return;
    QChar* s = script.data();
    const QStringView text(script);
    qsizetype p = 0;
    bool lineStart = true; // only blanks and tabs since the line began
    while (p < n) {
        if (lineStart && s[p] == u'#' && p + 1 < n && s[p + 1] == u'#') {
            for (; p < n && s[p] != u'\n'; ++p)
                s[p] = u' ';
            lineStart = false;
            continue;
        }
        const Token t = kqsql::NextToken(text, p, dialect);
        if (t.kind == TokenKind::Space) {
            const qsizetype lineFeed = text.mid(p, t.end - p).lastIndexOf(u'\n');
            const qsizetype from = lineFeed < 0 ? p : p + lineFeed + 1;
            lineStart =
                (lineFeed >= 0 || lineStart) && OnlyBlanksAndTabs(text.mid(from, t.end - from));
        } else {
            if (lineStart && t.kind == TokenKind::Comment && (s[p] == u'-' || s[p] == u'#')) {
                for (qsizetype q = p; q < t.end; ++q)
                    s[q] = u' ';
            }
            lineStart = false;
        }
        p = t.end;
    }
}

int KQFindDelimiter(QStringView text, QStringView delimiter, qsizetype* offset,
                    const KQSqlDialect& dialect)
{
    if (!offset || text.isEmpty() || delimiter.isEmpty())
        return 1;
    const qsizetype n = text.size();
    int depth = 0;
    qsizetype p = 0;
    while (p < n) {
        if (depth == 0 && text.mid(p).startsWith(delimiter)) {
            *offset = p + delimiter.size();
            return 1;
        }
        const Token t = kqsql::NextToken(text, p, dialect);
        if (t.kind == TokenKind::Word) {
            const QStringView word = text.mid(p, t.end - p);
            if (word.compare(u"BEGIN", Qt::CaseInsensitive) == 0) {
                if (BeginOpensBlock(text, t.end, dialect))
                    ++depth;
            } else if (depth > 0 && word.compare(u"CASE", Qt::CaseInsensitive) == 0) {
                ++depth;
            } else if (depth > 0 && word.compare(u"END", Qt::CaseInsensitive) == 0) {
                if (EndClosesBlock(text, t.end, dialect)) {
                    --depth;
                    // END CASE closes the CASE block: its CASE opens none.
                    qsizetype at = 0;
                    const QStringView next = NextWord(text, t.end, dialect, &at);
                    if (next.compare(u"CASE", Qt::CaseInsensitive) == 0) {
                        p = at + next.size();
                        continue;
                    }
                }
            }
        }
        p = t.end;
    }
    *offset = n;
    return 1;
}

bool KQFindStatementEnd(QStringView script, qsizetype* start, qsizetype* end,
                        const KQSqlDialect& dialect)
{
    if (!start || !end)
        return false;
    const qsizetype n = script.size();
    if (*start < 0)
        *start = 0;
    while (*start < n) {
        qsizetype offset = 0;
        KQFindDelimiter(script.mid(*start), u";", &offset, dialect);
        const qsizetype e = *start + offset;
        if (HasStatement(script.mid(*start, offset), dialect)) {
            *end = e;
            return true;
        }
        *start = e;
    }
    *start = n;
    *end = n;
    return false;
}

QStringList KQSplitSqlScript(const QString& script, const KQSqlDialect& dialect)
{
    QString text = script;
    KQBlankSqlComments(text, dialect);
    QStringList statements;
    qsizetype start = 0;
    qsizetype end = 0;
    while (KQFindStatementEnd(text, &start, &end, dialect)) {
        const QString statement = QStringView(text).mid(start, end - start).trimmed().toString();
        if (!statement.isEmpty())
            statements.append(statement);
        start = end;
    }
    return statements;
}

QString KQSingleStatement(QStringView text, const KQSqlDialect& dialect)
{
    const qsizetype n = text.size();
    const qsizetype first = kqsql::SkipBlanks(text, 0, dialect);
    qsizetype last = first; // just past the statement's last token
    qsizetype p = first;
    while (p < n) {
        const Token t = kqsql::NextToken(text, p, dialect);
        if (t.kind == TokenKind::Other && text[p] == u';')
            break;
        if (t.kind != TokenKind::Space && t.kind != TokenKind::Comment)
            last = t.end;
        p = t.end;
    }
    if (last == first)
        return {};
    // After the ';' only blanks, comments and further ';' may stand.
    while (p < n) {
        p = kqsql::SkipBlanks(text, p, dialect);
        if (p >= n)
            break;
        if (text[p] != u';')
            return {};
        ++p;
    }
    return text.mid(first, last - first).trimmed().toString();
}
