#include "core/sqltext/selectparser.h"

#include "core/sqltext/sqlscan.h"

#include <QHash>

#include <stdexcept>
#include <utility>

// ---------------------------------------------------------------------------------------------
// KQSqlNormalizer
//
// States: 0 start, 1 text, 2 in a block comment, 3 after a blank, 4 after a comma, 5 after '/',
// 6 in a block comment after '*', 7 in '...', 8 in "...", 9 in `...`, 10 in [...], 11 after ']'
// in [...] (a second ']' is part of the name), 12 after '-', 13 in a "--" comment.

namespace {

enum State
{
    Start = 0,
    Text = 1,
    Comment = 2,
    AfterBlank = 3,
    AfterComma = 4,
    AfterSlash = 5,
    CommentStar = 6,
    InSingle = 7,
    InDouble = 8,
    InBack = 9,
    InBracket = 10,
    BracketClose = 11,
    AfterDash = 12,
    LineComment = 13
};

bool IsLineEnd(QChar c)
{
    return c == u'\n' || c == u'\r';
}

} // namespace

void KQSqlNormalizer::Reset()
{
    m_state = Start;
    m_resume = Start;
    m_ended = false;
    m_output.clear();
}

bool KQSqlNormalizer::Feed(QChar c)
{
    if (m_ended) {
        m_output.clear();
        m_ended = false;
    }
    m_ended = Handle(c);
    return m_ended;
}

void KQSqlNormalizer::Finish()
{
    if (m_state == AfterDash || m_state == AfterSlash) {
        m_output.append(m_state == AfterDash ? u'-' : u'/');
        m_state = Text;
    }
}

bool KQSqlNormalizer::Handle(QChar c)
{
    switch (m_state) {
    case Start:
        m_state = Text;
        return Handle(c);
    case Text:
        if (c == u'/') {
            m_resume = Text;
            m_state = AfterSlash;
        } else if (c.isSpace()) {
            m_output.append(u' ');
            m_state = AfterBlank;
        } else if (c == u',') {
            m_output.append(c);
            m_state = AfterComma;
        } else if (c == u';') {
            m_state = Start;
            return true;
        } else if (c == u'-') {
            m_resume = Text;
            m_state = AfterDash;
        } else {
            m_output.append(c);
            if (c == u'\'')
                m_state = InSingle;
            else if (c == u'"')
                m_state = InDouble;
            else if (c == u'`')
                m_state = InBack;
            else if (c == u'[')
                m_state = InBracket;
        }
        return false;
    case Comment:
        if (c == u'*')
            m_state = CommentStar;
        return false;
    case AfterBlank:
    case AfterComma:
        if (c.isSpace())
            return false;
        if (c == u'-' || c == u'/') {
            m_resume = m_state;
            m_state = c == u'-' ? AfterDash : AfterSlash;
            return false;
        }
        m_state = Text;
        return Handle(c);
    case AfterSlash:
        if (c == u'*') {
            m_state = Comment;
            return false;
        }
        m_output.append(u'/');
        m_state = Text;
        return Handle(c);
    case CommentStar:
        if (c == u'/') {
            // The comment separates what stands on either side of it, as a blank would.
            if (m_resume == Text) {
                m_output.append(u' ');
                m_state = AfterBlank;
            } else {
                m_state = m_resume;
            }
        } else if (c != u'*') {
            m_state = Comment;
        }
        return false;
    case InSingle:
    case InDouble:
    case InBack: {
        m_output.append(c);
        const QChar close = m_state == InSingle ? u'\'' : m_state == InDouble ? u'"' : u'`';
        if (c == close)
            m_state = Text; // a doubled quote opens again at once
        return false;
    }
    case InBracket:
        m_output.append(c);
        if (c == u']')
            m_state = BracketClose;
        return false;
    case BracketClose:
        if (c == u']') {
            m_output.append(c);
            m_state = InBracket;
            return false;
        }
        m_state = Text;
        return Handle(c);
    case AfterDash:
        if (c == u'-') {
            m_state = LineComment;
            return false;
        }
        m_output.append(u'-');
        m_state = Text;
        return Handle(c);
    case LineComment:
        if (!IsLineEnd(c))
            return false;
        // The comment counts as white space where it began.
        m_state = m_resume;
        return Handle(c);
    default:
        m_state = Text;
        return Handle(c);
    }
}

QString KQNormalizeSql(const QString& text)
{
    KQSqlNormalizer normalizer;
    bool ended = false;
    for (const QChar c : text) {
        if ((ended = normalizer.Feed(c)))
            break;
    }
    if (!ended)
        normalizer.Finish();
    const QString& out = normalizer.GetOutput();
    QString result;
    result.reserve(out.size());
    QChar close; // null outside quoted text
    const qsizetype n = out.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = out[i];
        if (!close.isNull()) {
            result.append(c);
            if (c == close) {
                if (i + 1 < n && out[i + 1] == close)
                    result.append(out[++i]);
                else
                    close = QChar();
            }
            continue;
        }
        if (c == u'\'' || c == u'"' || c == u'`')
            close = c;
        else if (c == u'[')
            close = u']';
        else if (c == u' ' && i + 1 < n && (out[i + 1] == u',' || out[i + 1].isSpace()))
            continue;
        result.append(c);
    }
    return result.trimmed();
}

// ---------------------------------------------------------------------------------------------
// KQSqlTokenizer

namespace {
const QString kTokenQuotes = QStringLiteral("[]\"`{}()");
}

KQSqlTokenizer::KQSqlTokenizer(const QString& text) : m_text(text) {}

QString KQSqlTokenizer::Next(QChar* end, qsizetype* start)
{
    QString token;
    qsizetype first = -1;
    while (true) {
        if (m_position >= m_text.size()) {
            if (end)
                *end = QChar();
            if (start)
                *start = first < 0 ? m_position : first;
            m_position = 0;
            return token;
        }
        const qsizetype at = m_position++;
        const QChar c = m_text[at];
        if (first < 0)
            first = at;
        if (kTokenQuotes.contains(c)) {
            m_inQuote = !m_inQuote;
            continue;
        }
        if ((c == u' ' || c == u',') && !m_inQuote) {
            if (end)
                *end = c;
            if (start)
                *start = first;
            return token;
        }
        token.append(c);
    }
}

// ---------------------------------------------------------------------------------------------
// KQSelectColumn, KQSelectTable

KQSelectColumn::KQSelectColumn(const QString& token)
{
    const qsizetype dot = token.indexOf(u'.');
    if (dot < 0) {
        m_name = token;
        m_table = token;
    } else if (dot == 0) {
        m_name = token;
    } else {
        const qsizetype second = token.indexOf(u'.', dot + 1);
        if (second < 0) {
            m_table = token.left(dot);
            m_name = token.mid(dot + 1);
        } else {
            m_schema = token.left(dot);
            m_table = token.mid(dot + 1, second - dot - 1);
            m_name = token.mid(second + 1);
        }
    }
}

KQSelectTable::KQSelectTable(const QString& token)
{
    const qsizetype dot = token.indexOf(u'.');
    if (dot < 0) {
        m_name = token;
    } else {
        m_schema = token.left(dot);
        m_name = token.mid(dot + 1);
    }
}

// ---------------------------------------------------------------------------------------------
// KQSelectParser

namespace {

bool Is(const QString& token, QStringView keyword)
{
    return QStringView(token).compare(keyword, Qt::CaseInsensitive) == 0;
}

enum ParseState
{
    SelectList = 0,
    ColumnAlias = 1,
    FromList = 2,
    TableAlias = 3,
    Skipping = 4,
    AfterOrder = 5,
    OrderItems = 6
};

} // namespace

KQSelectParser::KQSelectParser(const QString& statement)
{
    Parse(statement);
}

void KQSelectParser::Normalize(const QString& statement)
{
    m_text = KQNormalizeSql(statement);
}

void KQSelectParser::Parse(const QString& statement)
{
    Normalize(statement);
    m_fromOffset = 0;
    m_columns.clear();
    m_tables.clear();
    m_orderItems.clear();

    KQSqlTokenizer tokenizer(m_text);
    int state = SelectList;
    while (true) {
        QChar end;
        qsizetype start = 0;
        const QString token = tokenizer.Next(&end, &start);
        const bool last = end.isNull();
        const bool endedByBlank = end == u' ';
        if (token.isEmpty()) {
            if (last)
                break;
            continue;
        }
        if (Is(token, u"SELECT") && state != Skipping) {
            state = SelectList;
        } else if ((Is(token, u"FROM") || Is(token, u"JOIN")) && state != Skipping) {
            state = FromList;
            if (Is(token, u"FROM"))
                m_fromOffset = static_cast<int>(start);
        } else if (Is(token, u"ON") || Is(token, u"WHERE")) {
            state = Skipping;
        } else if (Is(token, u"INNER")) {
            // ignored
        } else if (Is(token, u"ORDER")) {
            state = AfterOrder;
        } else if (Is(token, u"BY") && state == AfterOrder) {
            state = OrderItems;
        } else {
            switch (state) {
            case SelectList:
                if (Is(token, u"AS"))
                    state = ColumnAlias;
                else
                    m_columns.append(KQSelectColumn(token));
                break;
            case ColumnAlias:
                if (!m_columns.isEmpty())
                    m_columns.last().SetAlias(token);
                if (!endedByBlank)
                    state = SelectList;
                break;
            case FromList:
                if (Is(token, u"AS"))
                    state = TableAlias;
                else
                    m_tables.append(KQSelectTable(token));
                break;
            case TableAlias:
                if (!m_tables.isEmpty())
                    m_tables.last().SetAlias(token);
                if (!endedByBlank)
                    state = FromList;
                break;
            case OrderItems:
                m_orderItems.append(token);
                break;
            default:
                break;
            }
        }
        if (last)
            break;
    }
}

int KQSelectParser::IndexOfColumn(const QString& name) const
{
    for (qsizetype i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].GetName() == name)
            return static_cast<int>(i);
    }
    return -1;
}

KQSelectColumn& KQSelectParser::GetColumn(const QString& name)
{
    const int i = IndexOfColumn(name);
    if (i < 0)
        throw std::out_of_range("KQSelectParser::GetColumn: no column " + name.toStdString());
    return m_columns[i];
}

const KQSelectColumn& KQSelectParser::GetColumn(const QString& name) const
{
    return const_cast<KQSelectParser*>(this)->GetColumn(name);
}

KQSelectColumn* KQSelectParser::FindColumnByAlias(const QString& alias)
{
    for (KQSelectColumn& c : m_columns) {
        if (c.GetAlias() == alias)
            return &c;
    }
    return nullptr;
}

const KQSelectColumn* KQSelectParser::FindColumnByAlias(const QString& alias) const
{
    return const_cast<KQSelectParser*>(this)->FindColumnByAlias(alias);
}

template <typename F> void KQSelectParser::ForEachOrderMatch(F&& f) const
{
    if (m_orderItems.isEmpty())
        return;
    // The first column of each table and name: an item names one column, whatever the number
    // of columns that share its name.
    QHash<std::pair<QString, QString>, int> first;
    first.reserve(m_columns.size());
    for (qsizetype i = m_columns.size() - 1; i >= 0; --i) // the earliest written last
        first.insert({m_columns[i].GetTable(), m_columns[i].GetName()}, static_cast<int>(i));
    for (const QString& item : m_orderItems) {
        const qsizetype firstDot = item.indexOf(u'.');
        const qsizetype lastDot = item.lastIndexOf(u'.');
        const QString column = lastDot < 0 ? item : item.mid(lastDot + 1);
        QString table;
        if (firstDot < 0)
            table = item;
        else if (firstDot == lastDot)
            table = item.left(firstDot);
        else if (firstDot > 0)
            table = item.mid(firstDot + 1, lastDot - firstDot - 1);
        const auto match = first.constFind({table, column});
        if (match != first.cend())
            f(*match, m_columns[*match], column);
    }
}

QList<int> KQSelectParser::GetOrderColumnIndexes() const
{
    QList<int> indexes;
    ForEachOrderMatch([&](int i, const KQSelectColumn&, const QString&) { indexes.append(i); });
    return indexes;
}

QStringList KQSelectParser::GetOrderColumnNames() const
{
    QStringList names;
    ForEachOrderMatch([&](int, const KQSelectColumn& c, const QString& column) {
        const QString alias = c.GetAlias();
        names.append(alias.isEmpty() ? column : alias);
    });
    return names;
}

namespace {

// Top-level words of a statement: outside quoted text, comments and parentheses.
struct TopLevelWord
{
    QStringView word;
    qsizetype start;
    bool call; // followed by '(': a function call
};

QList<TopLevelWord> TopLevelWords(QStringView text)
{
    const KQSqlDialect dialect = kqsql::SelectParserDialect();
    QList<TopLevelWord> words;
    int depth = 0;
    qsizetype p = 0;
    while (p < text.size()) {
        const kqsql::Token t = kqsql::NextToken(text, p, dialect);
        const QChar c = text[p];
        if (t.kind == kqsql::TokenKind::Word && depth == 0) {
            qsizetype after = t.end;
            while (after < text.size() && text[after] == u' ')
                ++after;
            words.append({text.mid(p, t.end - p), p, after < text.size() && text[after] == u'('});
        } else if (t.kind == kqsql::TokenKind::Other && c == u'(') {
            ++depth;
        } else if (t.kind == kqsql::TokenKind::Other && c == u')') {
            if (depth > 0)
                --depth;
        }
        p = t.end;
    }
    return words;
}

bool IsWord(QStringView word, QStringView keyword)
{
    return word.compare(keyword, Qt::CaseInsensitive) == 0;
}

} // namespace

QString KQSelectParser::BuildCountQuery() const
{
    if (m_text.isEmpty())
        return {};
    const QStringView text(m_text);
    const QList<TopLevelWord> words = TopLevelWords(text);

    // Statements whose rows are not simply the rows of their FROM clause are counted as a whole.
    static const char16_t* const kWhole[] = {u"DISTINCT",  u"TOP",    u"HAVING", u"UNION",
                                             u"INTERSECT", u"EXCEPT", u"MINUS",  u"LIMIT",
                                             u"OFFSET",    u"FETCH"};
    // Aggregates without GROUP BY give one row whatever the FROM clause holds.
    static const char16_t* const kAggregates[] = {u"COUNT",
                                                  u"COUNT_BIG",
                                                  u"SUM",
                                                  u"AVG",
                                                  u"MIN",
                                                  u"MAX",
                                                  u"STDDEV",
                                                  u"STDDEV_POP",
                                                  u"STDDEV_SAMP",
                                                  u"STDEV",
                                                  u"STDEVP",
                                                  u"VARIANCE",
                                                  u"VAR_POP",
                                                  u"VAR_SAMP",
                                                  u"VAR",
                                                  u"VARP",
                                                  u"GROUP_CONCAT",
                                                  u"STRING_AGG",
                                                  u"ARRAY_AGG",
                                                  u"LISTAGG",
                                                  u"JSON_AGG",
                                                  u"JSON_ARRAYAGG",
                                                  u"JSON_OBJECTAGG",
                                                  u"BOOL_AND",
                                                  u"BOOL_OR",
                                                  u"EVERY",
                                                  u"BIT_AND",
                                                  u"BIT_OR",
                                                  u"BIT_XOR",
                                                  u"TOTAL"};
    bool whole = false;
    qsizetype from = -1;
    qsizetype order = -1;
    qsizetype orderEnd = -1;
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QStringView w = words[i].word;
        const bool followedByBy = i + 1 < words.size() && IsWord(words[i + 1].word, u"BY");
        if (IsWord(w, u"FROM") && from < 0)
            from = words[i].start;
        if (IsWord(w, u"ORDER") && followedByBy && order < 0)
            order = words[i].start;
        if (IsWord(w, u"GROUP") && followedByBy)
            whole = true;
        if (words[i].call && from < 0) {
            for (const char16_t* k : kAggregates) {
                if (IsWord(w, k))
                    whole = true;
            }
        }
        for (const char16_t* k : kWhole) {
            if (IsWord(w, k)) {
                whole = true;
                if (order >= 0 && orderEnd < 0 &&
                    (IsWord(w, u"LIMIT") || IsWord(w, u"OFFSET") || IsWord(w, u"FETCH")))
                    orderEnd = words[i].start;
            }
        }
    }
    const bool startsWithSelect =
        text.size() > 7 && IsWord(text.left(6), u"SELECT") && text[6] == u' ';
    if (!whole && startsWithSelect && from > 7) {
        const qsizetype stop = order >= 0 ? order : text.size();
        return text.left(7).toString() + QStringLiteral("COUNT(*) ") +
               text.mid(from, stop - from).toString();
    }
    QString inner = m_text;
    if (order >= 0)
        inner.remove(order, (orderEnd >= 0 ? orderEnd : inner.size()) - order);
    return QStringLiteral("SELECT COUNT(*) FROM (") + inner.trimmed() + QStringLiteral(") q");
}
