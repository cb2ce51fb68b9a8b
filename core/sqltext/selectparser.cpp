/*
 * Reduces a SELECT statement to its columns, tables and ORDER BY items, and builds a query that
 * counts its rows. Parse first normalizes the text character by character, then cuts it into
 * tokens, and a keyword-driven state machine sorts these into the lists. ResolveTable, the column
 * lookups and the order matching read those lists, so they reflect the last Parse, which the
 * constructor already runs once. Building the count query takes a separate path: it scans the
 * statement as given, by the rules of a SQL dialect, and uses neither the normalized text nor the
 * lists.
 */
#include "core/sqltext/selectparser.h"

#include "core/sqltext/sqlscan.h"

#include <QHash>
#include <QStringList>

#include <stdexcept>
#include <utility>

// ---------------------------------------------------------------------------------------------
// KQSqlNormalizer
//
// States: 0 start, 1 text, 2 in a block comment, 3 after a blank, 4 after a comma, 5 after '/',
// 6 in a block comment after '*', 7 in '...', 8 in "...", 9 in `...`, 10 in [...], 11 after ']'
// in [...] (a second ']' is part of the name), 12 after '-', 13 in a "--" comment.

namespace {

// The class keeps its states as plain ints initialised to 0, so Start must stay 0.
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

// Either character ends a "--" comment. With "\r\n" the '\r' ends it and becomes a blank, and the
// '\n' is then swallowed as further white space.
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

// Clearing is put off until the character after the ';', so the caller can still read the finished
// statement. For "a;b" the output is "a" at the ';' and "b" after the next call.
bool KQSqlNormalizer::Feed(QChar c)
{
    if (m_ended) {
        m_output.clear();
        m_ended = false;
    }
    m_ended = Handle(c);
    return m_ended;
}

// A held '-' or '/' exists only as a state, not in the output, so without this call "a-" would
// come out as "a".
void KQSqlNormalizer::Finish()
{
    if (m_state == AfterDash || m_state == AfterSlash) {
        m_output.append(m_state == AfterDash ? u'-' : u'/');
        m_state = Text;
    }
}

// A state that finds its construct over switches to another state and handles the same character
// again there. This recursion ends because Text never calls Handle again. True comes only from the
// ';' case in Text, so a ';' in a comment or in quoted text ends nothing.
bool KQSqlNormalizer::Handle(QChar c)
{
    switch (m_state) {
    case Start:
        m_state = Text;
        return Handle(c);
    case Text:
        if (c == u'/') {
            // The '/' is not written yet, as it may open a comment. The state to return to is
            // noted now, since AfterSlash and the comment states replace it.
            m_resume = Text;
            m_state = AfterSlash;
        } else if (c.isSpace()) {
            // A tab or line end becomes a plain blank too, which the later code relies on when it
            // compares with ' ' alone. AfterBlank swallows the rest of the run.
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
        // No comment after all: the held '/' is written first, then the current character is
        // handled as ordinary text, which keeps their order.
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
        // Whether a ']' closes the name shows only at the next character. In "[a]]b]" the second
        // ']' leads back into the name, and the last one ends it once something else follows.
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
        // The line end itself goes to the resumed state as white space, so "a--x\nb" becomes "a b"
        // and the two words do not run together.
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

// Two passes are needed because the normalizer writes a blank before it can know that a comma
// follows: "a , b" leaves the first pass as "a ,b" and the second as "a,b".
QString KQNormalizeSql(const QString& text)
{
    KQSqlNormalizer normalizer;
    bool ended = false;
    for (const QChar c : text) {
        if ((ended = normalizer.Feed(c)))
            break;
    }
    // After a ';' nothing is held back, because a pending '-' or '/' was written before the ';'
    // was handled.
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
                // A doubled closing character is copied as a pair and the quoted text goes on, so
                // blanks after it are still kept as written.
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
// All these characters flip one shared flag and are dropped: [a b] gives the single token a b, its
// blank kept.
const QString kTokenQuotes = QStringLiteral("[]\"`{}");
}

KQSqlTokenizer::KQSqlTokenizer(const QString& text) : m_text(text) {}

// Reads up to a separator outside quotes, literals and parentheses. "COUNT(a,b) x" gives
// "COUNTa,b" and then "x". The last token arrives together with the null end character, so a
// caller must use the token before it stops; a further call would start again at the beginning.
// Tokens can be empty, for example for "()".
QString KQSqlTokenizer::Next(QChar* end, qsizetype* start)
{
    QString token;
    qsizetype first = -1;
    // Cleared at the start of a call and not at its end, so LastHadParentheses describes the token
    // just returned until Next is called again.
    m_hadParentheses = false;
    while (true) {
        if (m_position >= m_text.size()) {
            if (end)
                *end = QChar();
            if (start)
                *start = first < 0 ? m_position : first;
            // The flags go back with the position, so an unclosed quote or parenthesis does not
            // affect a new pass over the text.
            m_position = 0;
            m_inQuote = m_inLiteral = false;
            m_depth = 0;
            return token;
        }
        const qsizetype at = m_position++;
        const QChar c = m_text[at];
        // Set before any character is dropped, so the start of "[a b]" is the index of its '['.
        if (first < 0)
            first = at;
        // Tested before everything else: in a literal, blanks, commas, brackets and parentheses
        // are plain characters.
        if (m_inLiteral) {
            token.append(c);
            m_inLiteral = c != u'\''; // a doubled quote closes and opens again
            continue;
        }
        if (kTokenQuotes.contains(c)) {
            m_inQuote = !m_inQuote;
            continue;
        }
        if (!m_inQuote && (c == u'(' || c == u')')) {
            m_hadParentheses = true;
            // The depth does not go below zero, so a stray ')' cannot stop later blanks and commas
            // from splitting.
            if (c == u'(')
                ++m_depth;
            else if (m_depth > 0)
                --m_depth;
            continue;
        }
        if ((c == u' ' || c == u',') && !m_inQuote && m_depth == 0) {
            if (end)
                *end = c;
            if (start)
                *start = first;
            return token;
        }
        if (c == u'\'' && !m_inQuote)
            m_inLiteral = true;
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
        // An unqualified column carries its own name as table. ResolveTable recognises it by that
        // equality, and ForEachOrderMatch builds its keys for unqualified items in the same way,
        // so both must change together.
        m_table = token;
    } else if (dot == 0) {
        m_name = token;
    } else {
        const qsizetype second = token.indexOf(u'.', dot + 1);
        if (second < 0) {
            m_table = token.left(dot);
            m_name = token.mid(dot + 1);
        } else {
            // For "s.t.c" the dots are at 1 and 3, which gives schema s, table t and column c.
            // Further dots stay in the name: "s.t.c.d" has the column "c.d".
            m_schema = token.left(dot);
            m_table = token.mid(dot + 1, second - dot - 1);
            m_name = token.mid(second + 1);
        }
    }
}

KQSelectTable::KQSelectTable(const QString& token, bool derived) : m_derived(derived)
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

// Skipping ignores SELECT and FROM, while AfterFrom still reacts to them. That difference lets the
// SELECT after "FROM t UNION" open a new select list.
enum ParseState
{
    SelectList = 0,
    ColumnAlias = 1,
    FromList = 2,
    TableAlias = 3,
    Skipping = 4,
    AfterOrder = 5,
    OrderItems = 6,
    AfterFrom = 7 // a clause after the FROM list (GROUP BY, HAVING, LIMIT, ...): skipped
};

bool IsOneOf(const QString& token, std::initializer_list<const char16_t*> words)
{
    for (const char16_t* w : words) {
        if (Is(token, w))
            return true;
    }
    return false;
}

// Words inside a FROM list that join or qualify its tables: neither tables nor aliases.
bool IsJoinWord(const QString& token)
{
    return IsOneOf(token, {u"LEFT", u"RIGHT", u"FULL", u"OUTER", u"CROSS", u"NATURAL",
                           u"LATERAL", u"ONLY", u"USE", u"FORCE", u"IGNORE", u"INDEX", u"KEY"});
}

// Words that end a FROM list.
bool EndsFromList(const QString& token)
{
    return IsOneOf(token, {u"GROUP", u"HAVING", u"LIMIT", u"OFFSET", u"FETCH", u"UNION",
                           u"INTERSECT", u"EXCEPT", u"MINUS", u"WINDOW", u"FOR", u"LOCK",
                           u"INTO", u"PROCEDURE", u"TABLESAMPLE", u"QUALIFY"});
}

bool IsSetOperation(const QString& token)
{
    return IsOneOf(token, {u"UNION", u"INTERSECT", u"EXCEPT", u"MINUS"});
}

// Tables, schemas and aliases are matched without regard to case when a column is resolved;
// IndexOfColumn and FindColumnByAlias compare exactly.
bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

KQSelectParser::KQSelectParser(const QString& statement)
{
    Parse(statement);
}

// Replaces the normalized text alone; the columns, tables and order items stay as they were until
// Parse runs.
void KQSelectParser::Normalize(const QString& statement)
{
    m_text = KQNormalizeSql(statement);
}

// Takes one token at a time: keywords change the state, other tokens are stored according to it. A
// sub-select in parentheses arrives as one long token, so its inner keywords do not disturb the
// outer statement. "SELECT a.id AS x,b.n FROM t a" gives the columns a.id with alias x and b.n,
// and the table t with alias a.
void KQSelectParser::Parse(const QString& statement)
{
    m_statement = statement;
    Normalize(statement);
    m_fromOffset = 0;
    m_columns.clear();
    m_tables.clear();
    m_orderItems.clear();
    // Needs "SELECT", a blank and at least one more character. Line ends are blanks by now, and a
    // statement that starts with WITH or a parenthesis fails the test.
    m_plain = m_text.size() > 7 && Is(m_text.left(6), u"SELECT") && m_text[6] == u' ';

    KQSqlTokenizer tokenizer(m_text);
    int state = SelectList;
    bool onClause = false;  // skipping an ON or USING condition, which a JOIN ends
    bool tableOpen = false; // the last FROM-list item was ended by a blank: an alias may follow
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
        // Checked before the state is looked at, so a UNION after a WHERE condition also makes the
        // statement not plain.
        if (IsSetOperation(token))
            m_plain = false;
        if (Is(token, u"SELECT") && state != Skipping) {
            state = SelectList;
        } else if (Is(token, u"FROM") && state != Skipping) {
            state = FromList;
            tableOpen = false;
            m_fromOffset = static_cast<int>(start);
        } else if (Is(token, u"JOIN") && (state != Skipping || onClause)) {
            // A JOIN leads back from an ON or USING condition to the FROM list, but not out of a
            // WHERE clause, where onClause is false.
            state = FromList;
            tableOpen = false;
        } else if (Is(token, u"ON") || Is(token, u"USING") || Is(token, u"WHERE")) {
            onClause = !Is(token, u"WHERE");
            state = Skipping;
        } else if (Is(token, u"INNER")) {
            // ignored
        } else if (Is(token, u"ORDER")) {
            // Accepted in any state, since an ORDER BY may follow a skipped WHERE or GROUP BY
            // clause.
            state = AfterOrder;
        } else if (Is(token, u"BY") && state == AfterOrder) {
            state = OrderItems;
        } else if ((state == FromList || state == TableAlias) && IsJoinWord(token)) {
            // Closing the previous table here keeps LEFT in "FROM a LEFT JOIN b" from becoming the
            // alias of a. The words are tested only in the FROM list, so a column named key is
            // still a column.
            state = FromList;
            tableOpen = false;
        } else if ((state == FromList || state == TableAlias) && EndsFromList(token)) {
            state = AfterFrom;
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
                // A comma starts the next column. After a blank the state stays, and the FROM that
                // normally follows changes it.
                if (!endedByBlank)
                    state = SelectList;
                break;
            case FromList:
                if (Is(token, u"AS")) {
                    state = TableAlias;
                } else if (tableOpen && !m_tables.isEmpty()) {
                    // A name after a table, without AS: its alias.
                    m_tables.last().SetAlias(token);
                    tableOpen = false;
                } else {
                    // The parentheses must be asked about before the next token is read. "(SELECT
                    // a FROM u) d" is stored as a derived item, and d becomes its alias.
                    m_tables.append(KQSelectTable(token, tokenizer.LastHadParentheses()));
                    // A blank may be followed by an alias, a comma by the next table: in "FROM a
                    // x,b" x is the alias of a, and b is a new table.
                    tableOpen = endedByBlank;
                }
                break;
            case TableAlias:
                if (!m_tables.isEmpty())
                    m_tables.last().SetAlias(token);
                state = FromList;
                tableOpen = false;
                break;
            case OrderItems:
                // Every token that reaches this state is stored, so "a DESC" gives the two items
                // "a" and "DESC". ForEachOrderMatch later passes over items that name no column.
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

bool KQSelectParser::ResolveTable(const KQSelectColumn& column, KQSelectTable* table) const
{
    const QString qualifier = column.GetTable();
    const QString schema = column.GetSchema();
    // A column without qualifier is named after itself.
    if (!m_plain || qualifier.isEmpty() || (schema.isEmpty() && qualifier == column.GetName()))
        return false;
    const KQSelectTable* found = nullptr;
    // All tables are checked instead of stopping at the first match, because a second match makes
    // the qualifier ambiguous: "FROM t, t" resolves nothing for t.id.
    int matches = 0;
    for (const KQSelectTable& t : m_tables) {
        bool match = false;
        if (!schema.isEmpty()) // schema.table.column: a table written without alias
            match = t.GetAlias().isEmpty() && SameName(t.GetName(), qualifier) &&
                    (t.GetSchema().isEmpty() || SameName(t.GetSchema(), schema));
        else if (!t.GetAlias().isEmpty()) // an alias hides the table's name
            match = SameName(t.GetAlias(), qualifier);
        else
            match = SameName(t.GetName(), qualifier);
        if (match) {
            found = &t;
            ++matches;
        }
    }
    // The count is tested first, so found is not null when it is read.
    if (matches != 1 || found->IsDerived() || found->GetName().isEmpty())
        return false;
    // The caller may pass null to learn only whether the column resolves. A schema written with
    // the column fills in one the FROM item lacks: s.t.c with "FROM t" gives table t in schema s.
    if (table) {
        *table = *found;
        if (table->GetSchema().isEmpty())
            table->SetSchema(schema);
    }
    return true;
}

int KQSelectParser::IndexOfColumn(const QString& name) const
{
    for (qsizetype i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].GetName() == name)
            return static_cast<int>(i);
    }
    return -1;
}

// The reference points into the column list, so it must not be kept across a Parse, which refills
// that list.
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

// Like GetColumn, this points into the column list and holds only until the next Parse; not
// finding the alias is an ordinary result here, not an exception.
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

// Calls f with the column's index, the column and the item's column part, in the order of the
// ORDER BY items. Table and name must both match, with case: "ORDER BY id" looks for the key (id,
// id), so it finds an unqualified id but not a.id. A schema in the item is left out of the
// comparison.
template <typename F> void KQSelectParser::ForEachOrderMatch(F&& f) const
{
    if (m_orderItems.isEmpty())
        return;
    // The first column of each table and name: an item names one column, whatever the number
    // of columns that share its name.
    QHash<std::pair<QString, QString>, int> first;
    first.reserve(m_columns.size());
    // Inserting an existing key replaces its value, so going backwards leaves the lowest index for
    // columns that share table and name.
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

// An index appears again when two items name the same column.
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

bool IsWord(QStringView word, QStringView keyword)
{
    return word.compare(keyword, Qt::CaseInsensitive) == 0;
}

// The word that follows p after blanks and comments; empty when something else follows.
QStringView NextWord(QStringView text, qsizetype p, const KQSqlDialect& dialect)
{
    const qsizetype next = kqsql::SkipBlanks(text, p, dialect);
    if (next >= text.size())
        return {};
    // The position was checked against the end above, so there is a character to read a token
    // from.
    const kqsql::Token t = kqsql::NextToken(text, next, dialect);
    return t.kind == kqsql::TokenKind::Word ? text.mid(next, t.end - next) : QStringView();
}

} // namespace

// Walks the tokens once, noting where the last real token ends and where a final ORDER BY begins.
// For "SELECT a FROM t ORDER BY a;" the text is cut after t and wrapped. With "LIMIT 5" after the
// ORDER BY the whole statement is kept. An ORDER BY in parentheses, as in a window function, has a
// depth above zero and is ignored.
QString KQBuildCountSql(QStringView text, const KQSqlDialect& dialect, int columns)
{
    const qsizetype n = text.size();
    const qsizetype first = kqsql::SkipBlanks(text, 0, dialect);
    qsizetype last = first; // just past the statement's last token
    qsizetype order = -1;   // the end of the statement's last token before its own ORDER BY
    bool orderLast = false; // nothing but the ORDER BY items follow it
    int depth = 0;
    // Words after which an ORDER BY is no longer the statement's last clause.
    static const char16_t* const kAfterOrder[] = {u"LIMIT", u"OFFSET",    u"FETCH",
                                                  u"FOR",   u"LOCK",      u"INTO",
                                                  u"UNION", u"INTERSECT", u"EXCEPT",
                                                  u"MINUS", u"PROCEDURE"};
    qsizetype p = first;
    while (p < n) {
        const kqsql::Token t = kqsql::NextToken(text, p, dialect);
        const QChar c = text[p];
        if (t.kind == kqsql::TokenKind::Other && c == u';')
            break;
        // Taken before last moves on, because at ORDER the cut belongs after the token in front of
        // it.
        const qsizetype before = last;
        // Blanks and comments do not move the end, so those trailing the statement are left out of
        // the wrapped text.
        if (t.kind != kqsql::TokenKind::Space && t.kind != kqsql::TokenKind::Comment)
            last = t.end;
        if (t.kind == kqsql::TokenKind::Other && c == u'(') {
            ++depth;
        } else if (t.kind == kqsql::TokenKind::Other && c == u')') {
            if (depth > 0)
                --depth;
        } else if (t.kind == kqsql::TokenKind::Word && depth == 0) {
            const QStringView word = text.mid(p, t.end - p);
            // Requiring BY as the next word keeps a lone word ORDER from being taken as the
            // clause.
            if (IsWord(word, u"ORDER") && IsWord(NextWord(text, t.end, dialect), u"BY")) {
                order = before;
                orderLast = true;
            } else if (orderLast) {
                for (const char16_t* k : kAfterOrder) {
                    if (IsWord(word, k))
                        orderLast = false;
                }
            }
        }
        p = t.end;
    }
    // The text held nothing but blanks and comments, or a ';' came first.
    if (last == first)
        return {};
    const qsizetype end = orderLast ? order : last;
    // A text that begins with ORDER BY has nothing in front of the cut, so no statement is left to
    // count.
    if (end <= first)
        return {};
    const QString statement = text.mid(first, end - first).toString();
    // The statement on lines of its own, its line breaks and inner comments as written.
    if (columns <= 0)
        return QStringLiteral("SELECT COUNT(*) FROM (\n") + statement + QStringLiteral("\n) q");
    QStringList names;
    names.reserve(columns);
    // With columns 3 the list reads "c1, c2, c3", so the names differ whatever the statement calls
    // its columns.
    for (int i = 1; i <= columns; ++i)
        names << QStringLiteral("c%1").arg(i);
    return QStringLiteral("WITH kq_counted (") + names.join(QStringLiteral(", ")) +
           QStringLiteral(") AS (\n") + statement +
           QStringLiteral("\n) SELECT COUNT(*) FROM kq_counted");
}

// Passes the statement as given, since the normalized text has lost its comments and line breaks
// and was made without regard to the dialect.
QString KQSelectParser::BuildCountQuery(const KQSqlDialect& dialect) const
{
    return KQBuildCountSql(m_statement, dialect);
}
