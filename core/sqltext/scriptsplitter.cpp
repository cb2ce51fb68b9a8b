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

// BEGIN opens a block unless it starts a transaction (the common and PostgreSQL's rules;
// MySQL's and SQLite's are BlockReader's).
bool BeginOpensBlock(QStringView text, qsizetype afterBegin, const KQSqlDialect& d)
{
    qsizetype at = 0;
    const QStringView next = NextWord(text, afterBegin, d, &at);
    if (d.blocks == KQSqlDialect::Blocks::PostgreSQL)
        return next.compare(u"ATOMIC", Qt::CaseInsensitive) == 0;
    if (at < text.size() && text[at] == u';')
        return false;
    return !IsOneOf(next, {u"TRAN", u"TRANSACTION", u"WORK", u"DISTRIBUTED"});
}

// END closes a block unless it ends an IF or a loop.
bool EndClosesBlock(QStringView text, qsizetype afterEnd, const KQSqlDialect& d)
{
    return !IsOneOf(NextWord(text, afterEnd, d), {u"IF", u"LOOP", u"WHILE", u"REPEAT", u"FOR"});
}

// The character of the next token after p that is neither a blank nor a comment; none at the
// end.
QChar NextChar(QStringView text, qsizetype p, const KQSqlDialect& d)
{
    p = kqsql::SkipBlanks(text, p, d);
    return p < text.size() ? text[p] : QChar();
}

// Follows the blocks of one statement token by token: a delimiter ends the statement only
// where no block is open. Take is given every token that is neither a blank nor a comment.
class BlockReader
{
public:
    BlockReader(QStringView text, const KQSqlDialect& d) : m_text(text), m_d(d) {}

    bool Open() const
    {
        if (m_d.blocks == KQSqlDialect::Blocks::SQLite)
            return m_trigger == Trigger::Body || m_trigger == Trigger::Semicolon;
        return m_depth > 0 || m_cases > 0;
    }

    // Takes the token at p; the position the reading goes on from.
    qsizetype Take(qsizetype p, const Token& t)
    {
        switch (m_d.blocks) {
        case KQSqlDialect::Blocks::SQLite:
            TakeSqlite(p, t);
            return t.end;
        case KQSqlDialect::Blocks::MySQL:
            return TakeMySql(p, t);
        case KQSqlDialect::Blocks::Common:
        case KQSqlDialect::Blocks::PostgreSQL:
            break;
        }
        if (t.kind != TokenKind::Word)
            return t.end;
        const QStringView word = m_text.mid(p, t.end - p);
        if (word.compare(u"BEGIN", Qt::CaseInsensitive) == 0) {
            if (BeginOpensBlock(m_text, t.end, m_d))
                ++m_depth;
        } else if (m_depth > 0 && word.compare(u"CASE", Qt::CaseInsensitive) == 0) {
            ++m_depth;
        } else if (m_depth > 0 && word.compare(u"END", Qt::CaseInsensitive) == 0) {
            if (EndClosesBlock(m_text, t.end, m_d)) {
                --m_depth;
                // END CASE closes the CASE block: its CASE opens none.
                qsizetype at = 0;
                const QStringView next = NextWord(m_text, t.end, m_d, &at);
                if (next.compare(u"CASE", Qt::CaseInsensitive) == 0)
                    return at + next.size();
            }
        }
        return t.end;
    }

private:
    // sqlite3_complete's states from CREATE on.
    enum class Trigger
    {
        Start,     // at the start of the statement
        Explain,   // after EXPLAIN
        Create,    // after CREATE (and TEMP)
        None,      // a statement of another kind
        Body,      // in a CREATE TRIGGER statement
        Semicolon, // just after a ';' of the trigger's body
        End        // after END, the first word after such a ';'
    };

    void TakeSqlite(qsizetype p, const Token& t)
    {
        const bool semicolon = t.kind == TokenKind::Other && m_text[p] == u';';
        QStringView word;
        if (t.kind == TokenKind::Word)
            word = m_text.mid(p, t.end - p);
        const auto is = [&](const char16_t* w) {
            return word.compare(QStringView(w), Qt::CaseInsensitive) == 0;
        };
        switch (m_trigger) {
        case Trigger::Start:
        case Trigger::Explain:
            if (is(u"CREATE"))
                m_trigger = Trigger::Create;
            else if (m_trigger == Trigger::Start && is(u"EXPLAIN"))
                m_trigger = Trigger::Explain;
            else if (m_trigger == Trigger::Start)
                m_trigger = Trigger::None;
            break;
        case Trigger::Create:
            if (is(u"TRIGGER"))
                m_trigger = Trigger::Body;
            else if (!is(u"TEMP") && !is(u"TEMPORARY"))
                m_trigger = Trigger::None;
            break;
        case Trigger::None:
            break;
        case Trigger::Body:
            if (semicolon)
                m_trigger = Trigger::Semicolon;
            break;
        case Trigger::Semicolon:
            if (is(u"END"))
                m_trigger = Trigger::End;
            else if (!semicolon)
                m_trigger = Trigger::Body;
            break;
        case Trigger::End:
            m_trigger = Trigger::Body;
            break;
        }
    }

    // BEGIN stands as a name: after '.', '(' or ',' (previous), or before an operator, ',', ')' or
    // ';'.
    bool NameLike(const Token& t, QChar previous) const
    {
        if (previous == u'.' || previous == u'(' || previous == u',')
            return true;
        const QChar next = NextChar(m_text, t.end, m_d);
        return next.isNull() || QStringView(u"=.,);+-*/<>!|&%^").contains(next);
    }

    qsizetype TakeMySql(qsizetype p, const Token& t)
    {
        const bool statementStart = m_statementStart;
        const bool afterOpening = m_afterOpening;
        const QChar previous = m_previous;
        const QStringView previousWord = m_previousWord;
        m_statementStart = false;
        m_afterOpening = false;
        m_previous = QChar();
        m_previousWord = {};
        qsizetype end = t.end;
        if (t.kind != TokenKind::Word) {
            if (t.kind == TokenKind::Other) {
                m_previous = m_text[p];
                if (m_previous == u';') {
                    m_statementStart = true;
                    m_handler = false;
                }
            }
            return end;
        }
        const QStringView word = m_text.mid(p, t.end - p);
        m_previousWord = word;
        const auto is = [](QStringView w, std::initializer_list<const char16_t*> words) {
            return IsOneOf(w, words);
        };
        const bool inBlock = m_depth > 0 || m_cases > 0;
        if (is(word, {u"BEGIN"})) {
            bool opens = false;
            if (!inBlock && m_first) {
                qsizetype at = 0;
                const QStringView next = NextWord(m_text, t.end, m_d, &at);
                opens = next.compare(u"NOT", Qt::CaseInsensitive) == 0 &&
                        NextWord(m_text, at + next.size(), m_d)
                                .compare(u"ATOMIC", Qt::CaseInsensitive) == 0;
            } else if (!NameLike(t, previous)) {
                const bool follows = previous == u':' || is(previousWord, {u"DO", u"THEN", u"ELSE",
                                                                           u"LOOP", u"REPEAT"});
                opens = inBlock ? statementStart || afterOpening || follows || m_handler
                                : m_routine || follows;
            }
            if (opens) {
                ++m_depth;
                m_routine = false;
                m_afterOpening = true;
                m_statementStart = true;
            }
        } else if (m_depth > 0 && is(word, {u"CASE"})) {
            ++m_cases;
        } else if (inBlock && is(word, {u"END"})) {
            qsizetype at = 0;
            const QStringView next = NextWord(m_text, t.end, m_d, &at);
            if (is(next, {u"IF", u"LOOP", u"WHILE", u"REPEAT", u"FOR"})) {
                // closes no block of the splitter's
            } else if (is(next, {u"CASE"})) {
                if (m_cases > 0)
                    --m_cases;
                end = at + next.size();
            } else if ((statementStart || afterOpening) && m_depth > 0) {
                --m_depth;
            } else if (m_cases > 0 && previous != u'.' && NextChar(m_text, t.end, m_d) != u'.') {
                --m_cases; // the END of a CASE expression
            }
        } else if (!inBlock && m_first && is(word, {u"CREATE"})) {
            m_create = true;
        } else if (!inBlock && m_create &&
                   is(word, {u"PROCEDURE", u"FUNCTION", u"TRIGGER", u"EVENT"})) {
            m_routine = true;
        } else if (inBlock && is(word, {u"HANDLER"})) {
            m_handler = true;
        }
        m_first = false;
        return end;
    }

    QStringView m_text;
    const KQSqlDialect& m_d;
    int m_depth = 0;
    // MySQL: open CASE statements and expressions inside blocks.
    int m_cases = 0;
    bool m_first = true;          // no token of the statement read yet
    bool m_statementStart = true; // the last token ended a statement of a block
    bool m_afterOpening = false;  // the last token was a BEGIN that opened a block
    bool m_create = false;        // the statement is a CREATE
    bool m_routine = false;       // a CREATE PROCEDURE, ... whose body has not begun
    bool m_handler = false;       // the block's statement declares a handler
    QChar m_previous;             // the last token, when it was a single character
    QStringView m_previousWord;   // the last token, when it was a word
    Trigger m_trigger = Trigger::Start;
};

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

void KQBlankAllSqlComments(QString& statement, const KQSqlDialect& dialect)
{
    if (statement.isEmpty())
        return;
    QChar* out = statement.data(); // detached before the view is taken
    const QStringView text(statement);
    qsizetype p = 0;
    while (p < text.size()) {
        const Token t = kqsql::NextToken(text, p, dialect);
        if (t.kind == TokenKind::Comment) {
            for (qsizetype q = p; q < t.end; ++q) {
                if (text[q] != u'\n' && text[q] != u'\r')
                    out[q] = u' ';
            }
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
    BlockReader blocks(text, dialect);
    qsizetype p = 0;
    while (p < n) {
        if (!blocks.Open() && text.mid(p).startsWith(delimiter)) {
            *offset = p + delimiter.size();
            return 1;
        }
        const Token t = kqsql::NextToken(text, p, dialect);
        if (t.kind == TokenKind::Space || t.kind == TokenKind::Comment)
            p = t.end;
        else
            p = blocks.Take(p, t);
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
