/*
 * Turns grid rows into a SELECT statement and a stored statement back into rows. Building walks
 * the rows once, filling the column, FROM, WHERE and ORDER BY texts side by side. Reading
 * normalizes the text, cuts it into tokens and feeds them to a state machine that adds a row per
 * select-list reference, then looks those rows up again to fill their criteria and order; what is
 * said about a column without a row is dropped. Because of such losses KQVtGridHoldsSelect builds
 * the rows again and compares tokens, which tells whether a statement survives the round trip.
 */
#include "vtwizard/data/vtselect.h"

#include "core/sqltext/selectparser.h"
#include "core/sqltext/sqlscan.h"

namespace {

bool IsPlainIdentifier(const QString& name)
{
    if (name.isEmpty())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' ||
                            c == u'$';
        const bool digit = c >= u'0' && c <= u'9';
        if (!letter && !(digit && i > 0))
            return false;
    }
    return true;
}

QString Enclose(const QString& name, const QString& start, const QString& end)
{
    QString inner = name;
    // Doubling keeps a closing delimiter inside the name from ending it early: a]b between [ and ]
    // becomes [a]]b], which Tokenizer reads back as a]b.
    if (!end.isEmpty())
        inner.replace(end, end + end);
    return start + inner + end;
}

// The comparisons of a criteria text: cut at blanks, AND and OR words start a new comparison.
void SplitCriteria(const QString& criteria, QStringList* expressions, QStringList* connectives)
{
    QStringList pieces;
    qsizetype begin = 0;
    // Each piece keeps the blank in front of it, so joined pieces give the text back with its
    // inner blanks. The scan starts at 1 because a blank at index 0 belongs to the first piece: "
    // = 1 OR = 2" gives " =", " 1", " OR", " =" and " 2".
    for (qsizetype i = 1; i < criteria.size(); ++i) {
        if (criteria.at(i) == QLatin1Char(' ')) {
            pieces.append(criteria.mid(begin, i - begin));
            begin = i;
        }
    }
    if (begin < criteria.size())
        pieces.append(criteria.mid(begin));
    QString current;
    for (const QString& piece : pieces) {
        const QString word = piece.trimmed();
        if (word.compare(QLatin1String("AND"), Qt::CaseInsensitive) == 0 ||
            word.compare(QLatin1String("OR"), Qt::CaseInsensitive) == 0) {
            expressions->append(current.trimmed());
            connectives->append(word.toUpper());
            current.clear();
        } else {
            current += piece;
        }
    }
    expressions->append(current.trimmed());
}

QString ExpandCriteria(const QString& criteria, const QString& column)
{
    QStringList expressions;
    QStringList connectives;
    SplitCriteria(criteria, &expressions, &connectives);
    QString out;
    for (qsizetype i = 0; i < expressions.size(); ++i) {
        // A cell holds comparisons without their column, so the column is repeated before each
        // one: "= 1 OR = 2" on t.a becomes "(t.a = 1 OR t.a = 2)".
        out += column + QLatin1Char(' ') + expressions.at(i);
        if (i < connectives.size())
            out += QLatin1Char(' ') + connectives.at(i) + QLatin1Char(' ');
    }
    // Without the parentheses "A = 1 OR A = 2 AND B > 3" would read as A = 1 OR (A = 2 AND ...).
    if (!connectives.isEmpty())
        out = QLatin1Char('(') + out + QLatin1Char(')');
    return out;
}

// ---- reading a stored statement ----

struct Token
{
    QString text;        // the parts joined by '.'
    QStringList parts;   // split at dots outside pairs
    QString raw;         // the token as written (pair characters kept), without group marks
    QChar end;           // ' ', ',' or a null character at the end of the text
    bool quoted = false; // a pair character was met: never a keyword
};

// Tokens split at blanks and commas outside pairs. Pairs are matched by kind: "[...]", "\"...\"",
// "`...`", "{...}", "(...)"; a doubled closing character inside a pair stands for itself. With
// groups on, a "(" that opens a token is a group mark and its matching ")" is dropped too. A
// text literal '...' ('' inside for a quote) is one piece of its token, quotes kept: nothing
// inside it splits the token or opens a pair.
class Tokenizer
{
public:
    explicit Tokenizer(const QString& text) : m_text(text) {}

    // Set by the reader before each token: a "(" is grouping only where the column of a comparison
    // is expected. Elsewhere, as in IN (1,2), it opens a pair and has to stay in raw.
    void SetGroupStartAllowed(bool allowed) { m_groupStart = allowed; }

    // Returns the next token and consumes the delimiter that ended it. Delimiters in a row give
    // empty tokens, which the caller has to skip. At the end of the text the position is rewound,
    // so a caller that ignores the null end would read everything again.
    Token Next()
    {
        Token token;
        QString part;
        QChar close;     // the closing character of the open pair; null outside pairs
        QChar open;
        int depth = 0;   // nesting of "(" and "{" within their own kind
        bool literal = false;
        QString& raw = token.raw;
        while (m_position < m_text.size()) {
            const QChar c = m_text.at(m_position++);
            // Tested before pairs and delimiters, so 'a, (b' stays one piece. Both characters of a
            // doubled quote go into the part, unlike in a pair, because the literal keeps its
            // written form.
            if (literal) {
                part += c;
                raw += c;
                if (c == QLatin1Char('\'')) {
                    if (m_position < m_text.size() && m_text.at(m_position) == c) {
                        part += c;
                        raw += c;
                        ++m_position;
                    } else {
                        literal = false;
                    }
                }
                continue;
            }
            if (!close.isNull()) {
                raw += c;
                // Quotes and brackets take a doubled closing character as one; parentheses and
                // braces nest instead.
                const bool canDouble = open == close || close == QLatin1Char(']');
                // For [a]]b] the part becomes a]b while raw keeps [a]]b]. For (a(b)c) the inner
                // "(" raises depth to 1 and the first ")" lowers it again, so only the last ")"
                // closes the pair and the part is a(b)c.
                if (c == close) {
                    if (canDouble && m_position < m_text.size() && m_text.at(m_position) == close) {
                        part += c;
                        raw += c;
                        ++m_position;
                    } else if (depth > 0) {
                        part += c;
                        --depth;
                    } else {
                        close = QChar();
                    }
                } else {
                    if (c == open && !canDouble)
                        ++depth;
                    part += c;
                }
                continue;
            }
            if (c == QLatin1Char(' ') || c == QLatin1Char(',')) {
                token.end = c;
                return Finish(token, part);
            }
            if (c == QLatin1Char('(') && part.isEmpty() && token.parts.isEmpty() &&
                !token.quoted && m_groupStart) {
                ++m_groups;
                continue;
            }
            // Reached only outside pairs and literals, so the ")" of IN (1,2) is used up by its
            // own pair and cannot close a group. The count is a member because a group can span
            // several tokens.
            if (c == QLatin1Char(')') && m_groups > 0) {
                --m_groups;
                continue;
            }
            raw += c;
            if (c == QLatin1Char('\'')) {
                literal = true;
                part += c;
                continue;
            }
            const QChar pairClose = ClosingOf(c);
            if (!pairClose.isNull()) {
                open = c;
                close = pairClose;
                depth = 0;
                // Stays set for the rest of the token, so a column written [Order] is not taken
                // for the keyword ORDER.
                token.quoted = true;
                continue;
            }
            if (c == QLatin1Char('.')) {
                token.parts.append(part);
                part.clear();
                continue;
            }
            part += c;
        }
        m_position = 0;
        token.end = QChar();
        return Finish(token, part);
    }

private:
    static QChar ClosingOf(QChar c)
    {
        switch (c.unicode()) {
        case u'[':
            return QLatin1Char(']');
        case u'"':
            return QLatin1Char('"');
        case u'`':
            return QLatin1Char('`');
        case u'{':
            return QLatin1Char('}');
        case u'(':
            return QLatin1Char(')');
        default:
            return QChar();
        }
    }

    static Token Finish(Token token, const QString& part)
    {
        // Appended even when empty, so parts has at least one entry and FindRow and
        // AppendReference can take the first without a check.
        token.parts.append(part);
        token.text = token.parts.join(QLatin1Char('.'));
        return token;
    }

    QString m_text;
    qsizetype m_position = 0;
    bool m_groupStart = false;
    int m_groups = 0;
};

enum class State { SelectList, AfterAs, FromList, AfterWhere, AfterConnective, InCriteria,
                   AfterOrder, OrderList };

bool IsWord(const Token& token, const char* word)
{
    return !token.quoted && token.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// Finds the row a WHERE or ORDER BY column belongs to, or -1; the first match wins. With three or
// more parts the first is the owner and is not compared: dbo.t.a looks for table t and field a. A
// single part matches only rows whose table is empty.
int FindRow(const QList<KQVtGridRow>& rows, const Token& token)
{
    QString table;
    QString field;
    const QStringList& p = token.parts;
    if (p.size() == 1) {
        field = p.at(0);
    } else if (p.size() == 2) {
        table = p.at(0);
        field = p.at(1);
    } else {
        table = p.at(1);
        field = p.mid(2).join(QLatin1Char('.'));
    }
    for (int i = 0; i < rows.size(); ++i) {
        if (rows.at(i).table.compare(table, Qt::CaseInsensitive) == 0 &&
            rows.at(i).field.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Appends the row of a select-list reference, with the owner it names ("" for none).
void AppendReference(QList<KQVtGridRow>* rows, const Token& token)
{
    const QStringList& p = token.parts;
    if (p.size() == 1)
        KQVtAppendRow(rows, QString(), p.at(0));
    else if (p.size() == 2)
        KQVtAppendRow(rows, p.at(0), p.at(1));
    else
        KQVtAppendRow(rows, p.at(1), p.mid(2).join(QLatin1Char('.')));
    rows->last().owner = p.size() > 2 ? p.at(0) : QString();
    // Set for an empty owner too; otherwise the builder would put its owner argument in front of a
    // table that the stored statement wrote without one.
    rows->last().ownOwner = true;
}

// The tokens of a text that are neither blanks nor line ends, as a server reads them (comments
// are tokens too).
QStringList SignificantTokens(const QString& text)
{
    KQSqlDialect dialect = KQSqlDialect::Generic();
    dialect.brackets = true;
    QStringList tokens;
    const QStringView view(text);
    qsizetype p = 0;
    while (p < view.size()) {
        const kqsql::Token t = kqsql::NextToken(view, p, dialect);
        if (t.kind != kqsql::TokenKind::Space)
            tokens << view.mid(p, t.end - p).toString();
        p = t.end;
    }
    return tokens;
}

} // namespace

QString KQVtQuoteName(const QString& name, const KQVtDelimiters& delimiters)
{
    if (!delimiters.start.isEmpty() || !delimiters.end.isEmpty())
        return Enclose(name, delimiters.start, delimiters.end);
    if (IsPlainIdentifier(name) || delimiters.driverQuote.trimmed().isEmpty())
        return name;
    return Enclose(name, delimiters.driverQuote, delimiters.driverQuote);
}

QString KQVtDefaultAlias(const QList<KQVtGridRow>& rows, const QString& field)
{
    for (const KQVtGridRow& row : rows) {
        // Compared exactly, letter case included. With two rows aliased ID and Name, a further ID
        // gets the alias Expr3.
        if (row.alias == field)
            return QStringLiteral("Expr") + QString::number(rows.size() + 1);
    }
    return field;
}

void KQVtAppendRow(QList<KQVtGridRow>* rows, const QString& table, const QString& field)
{
    KQVtGridRow row;
    row.table = table;
    row.field = field.trimmed();
    row.alias = KQVtDefaultAlias(*rows, row.field);
    rows->append(row);
}

QString KQBuildVirtualTableSelect(const QList<KQVtGridRow>& rows, const QString& owner,
                                  const KQVtDelimiters& delimiters)
{
    if (rows.isEmpty())
        return QString();
    const QString crlf = QStringLiteral("\r\n");
    QString columns;
    // The clauses are filled whether or not they are needed; anyWhere and anyOrder decide at the
    // end if theirs is used. A separator is empty until the first entry is written, so none
    // precedes that entry.
    QString from = QStringLiteral(" FROM ") + crlf;
    QString where = QStringLiteral(" WHERE ") + crlf;
    QString order = QStringLiteral(" ORDER BY ") + crlf;
    QString fromSep, whereSep, orderSep;
    QStringList tables;
    bool anyWhere = false;
    bool anyOrder = false;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const KQVtGridRow& row = rows.at(i);
        if (i > 0)
            columns += QLatin1Char(',');
        QString qualified = KQVtQuoteName(row.table, delimiters);
        const QString& rowOwner = row.ownOwner ? row.owner : owner;
        if (!rowOwner.isEmpty())
            qualified = KQVtQuoteName(rowOwner, delimiters) + QLatin1Char('.') + qualified;
        // One FROM entry per table (compared whole, not as a part of another entry).
        if (!tables.contains(qualified)) {
            tables.append(qualified);
            from += fromSep + qualified + crlf;
            fromSep = QStringLiteral(",");
        }
        const QString column = qualified + QLatin1Char('.') + KQVtQuoteName(row.field, delimiters);
        columns += column;
        if (!row.alias.isEmpty())
            columns += QStringLiteral(" AS ") + KQVtQuoteName(row.alias, delimiters);
        columns += crlf;
        if (!row.criteria.isEmpty()) {
            where += whereSep + ExpandCriteria(row.criteria, column) + crlf;
            whereSep = QStringLiteral(" AND ");
            anyWhere = true;
        }
        // Any order text but "Descending" sorts ascending, by writing no direction word. Sort
        // priority is the order of the rows, as no rank is kept.
        if (!row.order.isEmpty()) {
            order += orderSep + column + QLatin1Char(' ') +
                     (row.order == QLatin1String("Descending") ? QStringLiteral(" DESC")
                                                                : QStringLiteral(" ")) +
                     crlf;
            orderSep = QStringLiteral(",");
            anyOrder = true;
        }
    }
    QString text = QStringLiteral("SELECT ") + crlf + columns + from;
    if (anyWhere)
        text += where;
    if (anyOrder)
        text += order;
    return text + crlf;
}

QList<KQVtGridRow> KQParseVirtualTableSelect(const QString& text, QString* normalized)
{
    const QString plain = KQNormalizeSql(text);
    if (normalized)
        *normalized = plain;
    QList<KQVtGridRow> rows;
    if (plain.isEmpty())
        return rows;
    Tokenizer tokens(plain);
    State state = State::SelectList;
    QString pending;
    int criteriaRow = -1;
    int orderRow = -1;
    for (;;) {
        tokens.SetGroupStartAllowed(state == State::AfterWhere ||
                                    state == State::AfterConnective);
        const Token token = tokens.Next();
        const bool last = token.end.isNull();
        const bool empty = token.text.isEmpty() && !token.quoted;
        if (empty) {
            // Nothing between two delimiters (a group mark alone).
        } else if (IsWord(token, "SELECT") && state != State::AfterWhere) {
            state = State::SelectList;
        } else if (IsWord(token, "FROM")) {
            state = State::FromList;
        } else if (IsWord(token, "JOIN") && state != State::AfterWhere) {
            state = State::FromList;
        } else if (IsWord(token, "ON") || IsWord(token, "WHERE")) {
            // ON is read like WHERE, so a join condition becomes criteria of its left column when
            // that column is in the grid. The JOIN itself is not kept, and the rebuilt text
            // differs.
            state = State::AfterWhere;
        } else if (IsWord(token, "INNER")) {
        } else if (IsWord(token, "ORDER")) {
            state = State::AfterOrder;
        } else if (IsWord(token, "BY") && state == State::AfterOrder) {
            state = State::OrderList;
        } else if ((IsWord(token, "AND") || IsWord(token, "OR")) && state == State::InCriteria) {
            pending = token.text.toUpper();
            state = State::AfterConnective;
        } else {
            switch (state) {
            case State::SelectList:
                if (IsWord(token, "AS"))
                    state = State::AfterAs;
                else
                    AppendReference(&rows, token);
                break;
            case State::AfterAs:
                if (!rows.isEmpty())
                    rows.last().alias = token.text;
                if (token.end != QLatin1Char(' '))
                    state = State::SelectList;
                break;
            // Table names are passed over: the builder derives FROM from the rows, so a table that
            // no selected column names is not kept.
            case State::FromList:
            case State::AfterOrder:
                break;
            case State::AfterWhere:
            case State::AfterConnective: {
                const int row = FindRow(rows, token);
                // A connective is kept only between comparisons of one row. In t.a = 1 OR t.a = 2
                // the second t.a finds the same row, and OR goes into its cell. In t.a = 1 AND t.b
                // = 2 the row changes and AND is dropped, since the builder joins rows with AND
                // anyway; an OR in that place is lost, which KQVtGridHoldsSelect detects.
                if (row != criteriaRow)
                    pending.clear();
                criteriaRow = row;
                state = State::InCriteria;
                break;
            }
            case State::InCriteria:
                // The criteria keep what was written: quoted names, literals, lists.
                if (criteriaRow >= 0) {
                    QString& cell = rows[criteriaRow].criteria;
                    // A blank goes before each token, except after a comma with no connective
                    // waiting. For t.a = 1 OR t.a = 2 the cell grows from " =" to " = 1", " = 1 OR
                    // =" and " = 1 OR = 2".
                    if (!cell.endsWith(QLatin1Char(',')) || !pending.isEmpty())
                        cell += QLatin1Char(' ');
                    if (!pending.isEmpty())
                        cell += pending + QLatin1Char(' ');
                    cell += token.raw;
                    if (token.end == QLatin1Char(','))
                        cell += QLatin1Char(',');
                }
                pending.clear();
                break;
            case State::OrderList:
                if (IsWord(token, "DESC")) {
                    if (orderRow >= 0)
                        rows[orderRow].order = QStringLiteral("Descending");
                } else if (IsWord(token, "ASC")) {
                    if (orderRow >= 0)
                        rows[orderRow].order = QStringLiteral("Ascending");
                } else {
                    // Becomes -1 for a column outside the grid, so that a DESC after it is not
                    // applied to the column before.
                    orderRow = FindRow(rows, token);
                    if (orderRow >= 0)
                        rows[orderRow].order = QStringLiteral("Ascending");
                }
                break;
            }
        }
        // Tested after the token is handled, since the last one can carry text. Another Next would
        // start the statement over.
        if (last)
            break;
    }
    return rows;
}

bool KQVtGridHoldsSelect(const QString& text, const QList<KQVtGridRow>& rows,
                         const KQVtDelimiters& delimiters)
{
    // The empty owner has no effect on parsed rows, which carry their own. Token texts are
    // compared with their letter case, so a lower-case "select" is not held. Neither is SELECT t.a
    // FROM t: the row takes the default alias and would be written with AS a. No rows gives false,
    // even for an empty text.
    return !rows.isEmpty() && SignificantTokens(KQBuildVirtualTableSelect(rows, QString(),
                                                                         delimiters)) ==
                                  SignificantTokens(text);
}
