// The conditions of CHECK constraints and partial indexes: a tokenizer that reads them as each
// DBMS prints them, the forms that decide whether two mean the same, and the condition written
// for another DBMS.

#include "dbaccess/dbms/dbmsrules.h"

#include "core/sqltext/sqlscan.h"
#include "dbaccess/connection.h"
#include "dbaccess/dbms/conditiontokens.h"
#include "dbaccess/names.h"

#include <QRegularExpression>

#include <algorithm>

using namespace kqcondition;

namespace {

// A condition's AND, OR and NOT structure over its comparisons, written back in one form: each
// comparison's tokens one blank apart, and parentheses only where AND, OR and NOT need them
// (PostgreSQL prints `((a > 0) OR ((b > 0) AND (c < 5)))` for `a > 0 OR (b > 0 AND c < 5)`).
// A NOT goes down to the comparisons it turns (`NOT (a > 0 AND b IS NULL)` is
// `a <= 0 OR b IS NOT NULL`, as MariaDB prints it). Inside a comparison a group of + - * keeps
// its parentheses only where the order of the operators needs them (PostgreSQL prints
// `((a + 1) > 0)`); other parentheses (a call, a list) stay.
class ConditionForm
{
public:
    explicit ConditionForm(std::vector<ConditionToken> tokens) : m_tokens(std::move(tokens)) {}

    QString Key()
    {
        int depth = 0;
        for (const ConditionToken& t : m_tokens) {
            depth += t.kind == ConditionToken::Open ? 1 : t.kind == ConditionToken::Close ? -1 : 0;
            if (depth < 0)
                break;
        }
        m_at = 0;
        const Node root = depth == 0 ? Or(m_tokens.size()) : Node();
        if (depth != 0 || m_at < m_tokens.size()) {
            // An unbalanced text: its tokens as they are.
            QStringList all;
            for (const ConditionToken& t : m_tokens)
                all << t.text;
            return all.join(QLatin1Char(' '));
        }
        return Write(Normal(root, false));
    }

private:
    struct Node
    {
        enum Kind
        {
            Leaf,
            OrNode,
            AndNode,
            NotNode
        };
        Kind kind = Leaf;
        std::vector<Node> children;
        QStringList parts; // a leaf's tokens, a group in parentheses one part
        int level = 0;     // a leaf's loosest operator (see Level)
    };

    bool AtWord(size_t end, const char* word) const
    {
        return m_at < end && m_tokens[m_at].IsWord(word);
    }

    static Node Joined(Node::Kind kind, std::vector<Node> parts)
    {
        if (parts.size() == 1)
            return parts.front();
        Node node;
        node.kind = kind;
        for (Node& part : parts) {
            if (part.kind == kind)
                for (Node& inner : part.children)
                    node.children.push_back(std::move(inner));
            else
                node.children.push_back(std::move(part));
        }
        return node;
    }

    Node Or(size_t end)
    {
        std::vector<Node> parts{And(end)};
        while (AtWord(end, "or")) {
            ++m_at;
            parts.push_back(And(end));
        }
        return Joined(Node::OrNode, std::move(parts));
    }

    Node And(size_t end)
    {
        std::vector<Node> parts{Not(end)};
        while (AtWord(end, "and")) {
            ++m_at;
            parts.push_back(Not(end));
        }
        return Joined(Node::AndNode, std::move(parts));
    }

    Node Not(size_t end)
    {
        if (!AtWord(end, "not"))
            return Comparison(end);
        ++m_at;
        Node node;
        node.kind = Node::NotNode;
        node.children.push_back(Not(end));
        return node;
    }

    // Where the parenthesis at `open` closes (end when it does not).
    size_t Closing(size_t open, size_t end) const
    {
        int depth = 0;
        for (size_t i = open; i < end; ++i) {
            if (m_tokens[i].kind == ConditionToken::Open)
                ++depth;
            else if (m_tokens[i].kind == ConditionToken::Close && --depth == 0)
                return i;
        }
        return end;
    }

    // The text inside a pair of parentheses in a comparison, in its own form, and the level of
    // its loosest operator (0 for a condition of AND, OR, NOT, or one not read).
    std::pair<QString, int> Inside(size_t from, size_t to)
    {
        const size_t saved = m_at;
        m_at = from;
        const Node node = Normal(Or(to), false);
        std::pair<QString, int> inside;
        if (m_at < to) {
            QStringList all;
            for (size_t i = from; i < to; ++i)
                all << m_tokens[i].text;
            inside.first = all.join(QLatin1Char(' '));
        } else {
            inside = {Write(node), node.kind == Node::Leaf ? node.level : 0};
        }
        m_at = saved;
        return inside;
    }

    // How loosely an operator part of a comparison binds: 1 a comparison (= < > LIKE IN IS
    // BETWEEN NOT), 2 + and -, 3 * / %, 4 a sign; 0 not an operator, -1 one this does not know.
    static int Level(const QStringList& parts, qsizetype i)
    {
        static const QStringList comparisons = {
            QStringLiteral("="),    QStringLiteral("<"),       QStringLiteral(">"),
            QStringLiteral("like"), QStringLiteral("in"),      QStringLiteral("is"),
            QStringLiteral("not"),  QStringLiteral("between"), QStringLiteral("and")};
        const QString& p = parts[i];
        if (comparisons.contains(p))
            return 1;
        if (p == QLatin1String("+") || p == QLatin1String("-"))
            return i == 0 || Level(parts, i - 1) != 0 ? 4 : 2;
        if (p == QLatin1String("*") || p == QLatin1String("/") || p == QLatin1String("%"))
            return 3;
        if (p.size() == 1 && !p.front().isLetterOrNumber() && p.front() != QLatin1Char('_') &&
            p.front() != QLatin1Char('\'') && p.front() != QLatin1Char('"'))
            return -1;
        return 0;
    }

    // A comparison's parts with the parentheses around a group of + - * that its operators'
    // order does not need left out; its loosest operator's level (4 for none, 0 for one this
    // does not know or two values side by side).
    static int Ungrouped(QStringList& parts, const std::vector<int>& groups)
    {
        int loosest = 4;
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const int level = Level(parts, i);
            const bool value = level == 0;
            // A word, a literal or a group after a value: a call's arguments, CASE, COLLATE ...
            if (value && i > 0 && Level(parts, i - 1) == 0 && groups[i] < 0)
                return 0;
            if (level < 0)
                return 0;
            if (level > 0)
                loosest = std::min(loosest, level);
        }
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const int inner = groups[i];
            if (inner <= 0)
                continue;
            const int left = i == 0 ? 0 : Level(parts, i - 1);
            const int right = i + 1 == parts.size() ? 0 : Level(parts, i + 1);
            // After a value: a call's arguments; after IN: its list.
            if (i > 0 && (left == 0 || parts[i - 1] == QLatin1String("in")))
                continue;
            if (i + 1 < parts.size() && right == 0)
                continue;
            if (inner > left && (inner > right || (inner == right && (right == 2 || right == 3))))
                parts[i] = parts[i].mid(1, parts[i].size() - 2);
        }
        return loosest;
    }

    // The tokens up to the next AND or OR of this level (the AND of BETWEEN and those inside
    // CASE belong to the comparison); one parenthesised group alone is the condition inside it.
    Node Comparison(size_t end)
    {
        const size_t first = m_at;
        QStringList parts;
        std::vector<int> groups; // each part's group level, -1 for a token
        bool between = false;
        int cases = 0;
        while (m_at < end && m_tokens[m_at].kind != ConditionToken::Close) {
            const ConditionToken& t = m_tokens[m_at];
            if (cases == 0 && (t.IsWord("or") || (t.IsWord("and") && !between)))
                break;
            if (t.IsWord("and"))
                between = false;
            else if (t.IsWord("between"))
                between = true;
            else if (t.IsWord("case"))
                ++cases;
            else if (t.IsWord("end") && cases > 0)
                --cases;
            if (t.kind == ConditionToken::Open) {
                const size_t close = Closing(m_at, end);
                const auto [text, level] = Inside(m_at + 1, close);
                parts << QLatin1Char('(') + text + QLatin1Char(')');
                groups.push_back(level);
                m_at = close < end ? close + 1 : end;
                continue;
            }
            parts << t.text;
            groups.push_back(-1);
            ++m_at;
        }
        if (parts.size() == 1 && groups.front() >= 0) {
            const size_t close = Closing(first, end);
            const size_t after = m_at;
            m_at = first + 1;
            Node inner = Or(close);
            if (m_at == close) {
                m_at = after;
                return inner;
            }
            m_at = after;
        }
        Node leaf;
        leaf.level = Ungrouped(parts, groups);
        leaf.parts = parts;
        return leaf;
    }

    // The comparison that is true where the leaf's is false (both unknown for a NULL): its
    // operator turned (= and <>, < and >=, > and <=, [NOT] LIKE, IN, BETWEEN, IS [NOT] NULL),
    // a lone name compared with 0 (MariaDB prints NOT b as b = 0). False where there is no
    // such one.
    static bool Negated(QStringList& parts)
    {
        std::vector<qsizetype> signs; // the = < > parts
        std::vector<qsizetype> words; // LIKE, IN, BETWEEN, IS
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const QString& p = parts[i];
            if (p == QLatin1String("=") || p == QLatin1String("<") || p == QLatin1String(">"))
                signs.push_back(i);
            else if (p == QLatin1String("like") || p == QLatin1String("in") ||
                     p == QLatin1String("between") || p == QLatin1String("is"))
                words.push_back(i);
        }
        if (signs.empty() && words.size() == 1) {
            const qsizetype at = words.front();
            if (parts[at] == QLatin1String("is")) {
                if (at + 2 == parts.size() && parts[at + 1] == QLatin1String("null")) {
                    parts.insert(at + 1, QStringLiteral("not"));
                    return true;
                }
                if (at + 3 == parts.size() && parts[at + 1] == QLatin1String("not") &&
                    parts[at + 2] == QLatin1String("null")) {
                    parts.removeAt(at + 1);
                    return true;
                }
                return false;
            }
            if (at > 0 && parts[at - 1] == QLatin1String("not"))
                parts.removeAt(at - 1);
            else
                parts.insert(at, QStringLiteral("not"));
            return true;
        }
        if (words.empty() && !signs.empty()) {
            const qsizetype at = signs.front();
            const qsizetype width =
                signs.size() == 2 && signs.back() == at + 1 && parts[at] != QLatin1String("=") ? 2
                                                                                               : 1;
            if (static_cast<qsizetype>(signs.size()) != width)
                return false;
            const QString op = parts.mid(at, width).join(QString());
            static const std::pair<const char*, const char*> turned[] = {
                {"=", "<>"}, {"<>", "="}, {"<", ">="}, {">=", "<"}, {">", "<="}, {"<=", ">"}};
            for (const auto& [from, to] : turned) {
                if (op != QLatin1String(from))
                    continue;
                QStringList signParts;
                for (const QChar c : QString::fromLatin1(to))
                    signParts << QString(c);
                parts = parts.mid(0, at) + signParts + parts.mid(at + width);
                return true;
            }
            return false;
        }
        const QString& only = parts.size() == 1 ? parts.front() : QString();
        if (!only.isEmpty() && Level(parts, 0) == 0 && !only.front().isDigit() &&
            only.front() != QLatin1Char('\'') && only.front() != QLatin1Char('(') &&
            only != QLatin1String("null")) {
            parts << QStringLiteral("=") << QStringLiteral("0");
            return true;
        }
        return false;
    }

    // The node with its NOTs moved down to the comparisons (NOT (a AND b) is NOT a OR NOT b,
    // NOT NOT a is a; so in SQL's three values too), each turned where it can be.
    static Node Normal(Node node, bool negate)
    {
        switch (node.kind) {
        case Node::Leaf:
            if (negate && !Negated(node.parts)) {
                Node outer;
                outer.kind = Node::NotNode;
                outer.children.push_back(std::move(node));
                return outer;
            }
            return node;
        case Node::NotNode:
            return Normal(std::move(node.children.front()), !negate);
        case Node::AndNode:
        case Node::OrNode: {
            std::vector<Node> parts;
            for (Node& c : node.children)
                parts.push_back(Normal(std::move(c), negate));
            const Node::Kind kind = !negate                      ? node.kind
                                    : node.kind == Node::AndNode ? Node::OrNode
                                                                 : Node::AndNode;
            return Joined(kind, std::move(parts));
        }
        }
        return node;
    }

    static QString Write(const Node& node)
    {
        auto child = [](const Node& c, bool grouped) {
            return grouped ? QLatin1Char('(') + Write(c) + QLatin1Char(')') : Write(c);
        };
        QStringList parts;
        switch (node.kind) {
        case Node::Leaf:
            return node.parts.join(QLatin1Char(' '));
        case Node::NotNode:
            return QStringLiteral("not ") +
                   child(node.children.front(), node.children.front().kind != Node::Leaf &&
                                                    node.children.front().kind != Node::NotNode);
        case Node::OrNode:
            for (const Node& c : node.children)
                parts << child(c, false);
            return parts.join(QStringLiteral(" or "));
        case Node::AndNode:
            for (const Node& c : node.children)
                parts << child(c, c.kind == Node::OrNode);
            return parts.join(QStringLiteral(" and "));
        }
        return {};
    }

    std::vector<ConditionToken> m_tokens;
    size_t m_at = 0;
};

// The text token by token as the server reads it: without blanks and comments; words (keywords,
// unquoted names, numbers) in lower case, one blank between two words; a name quoted where it
// needs no quotes (SQLite keeps `"d" > 0` as written where PostgreSQL prints `(d > 0)`) without
// them; literals as written.
QString DialectTokens(const QString& text, const KQSqlDialect& dialect)
{
    QString key;
    bool afterWord = false;
    for (qsizetype p = 0; p < text.size();) {
        const kqsql::Token token = kqsql::NextToken(text, p, dialect);
        const QString piece = text.mid(p, token.end - p);
        p = token.end;
        QString out = piece;
        bool word = false;
        switch (token.kind) {
        case kqsql::TokenKind::Space:
        case kqsql::TokenKind::Comment:
            continue;
        case kqsql::TokenKind::Word:
            out = piece.toLower();
            word = true;
            break;
        case kqsql::TokenKind::Quoted: {
            const QChar open = piece.front();
            const QChar close = open == QLatin1Char('[') ? QLatin1Char(']') : open;
            const bool name = open == QLatin1Char('`') || open == QLatin1Char('[') ||
                              (open == QLatin1Char('"') && !dialect.doubleQuotedStrings);
            if (name && piece.size() >= 2 && piece.back() == close) {
                QString inside = piece.mid(1, piece.size() - 2);
                if (open != QLatin1Char('['))
                    inside.replace(QString(2, open), QString(open));
                if (PlainName(inside)) {
                    out = inside;
                    word = true;
                } else {
                    // One quote for every DBMS's (MariaDB's `S` is SQLite's "S").
                    out = QLatin1Char('"') +
                          inside.replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
                          QLatin1Char('"');
                }
            } else if (open == QLatin1Char('\'') && piece.size() >= 2 &&
                       piece.back() == QLatin1Char('\'')) {
                // A string in one spelling: its quotes doubled inside, a quote or backslash
                // escaped by a backslash (MySQL/MariaDB print 'it\'s') as itself, and MySQL's
                // other escapes (\n, \t, \0 ...) as the characters they stand for; \% and \_
                // stay as written (a pattern's escaped % and _).
                const bool mysql = dialect.blocks == KQSqlDialect::Blocks::MySQL;
                QString value;
                const QString inside = piece.mid(1, piece.size() - 2);
                for (qsizetype i = 0; i < inside.size(); ++i) {
                    const QChar c = inside[i];
                    const QChar next = i + 1 < inside.size() ? inside[i + 1] : QChar();
                    if ((c == QLatin1Char('\'') && next == QLatin1Char('\'')) ||
                        (dialect.backslashEscapes && c == QLatin1Char('\\') &&
                         (next == QLatin1Char('\'') || next == QLatin1Char('"') ||
                          next == QLatin1Char('\\')))) {
                        value += next;
                        ++i;
                    } else if (mysql && dialect.backslashEscapes && c == QLatin1Char('\\') &&
                               i + 1 < inside.size()) {
                        static const char* const escapes[][2] = {
                            {"0", "\0"}, {"b", "\b"},   {"n", "\n"},  {"r", "\r"},
                            {"t", "\t"}, {"Z", "\x1a"}, {"%", "\\%"}, {"_", "\\_"}};
                        QString meant = next;
                        for (const auto& [escape, character] : escapes)
                            if (next == QLatin1Char(escape[0]))
                                meant = escape[0] == '0' ? QString(QChar(0))
                                                         : QString::fromLatin1(character);
                        value += meant;
                        ++i;
                    } else {
                        value += c;
                    }
                }
                out = QLatin1Char('\'') + value.replace(QLatin1Char('\''), QStringLiteral("''")) +
                      QLatin1Char('\'');
            }
            break;
        }
        case kqsql::TokenKind::Other:
            break;
        }
        if (word && afterWord)
            key += QLatin1Char(' ');
        key += out;
        afterWord = word;
    }
    return key;
}

// The condition in one form, read as its DBMS reads SQL: letter case, blanks and comments
// outside quotes, a column name quoted where it needs no quotes (SQLite keeps `"d" > 0` as
// written where PostgreSQL prints `(d > 0)`), PostgreSQL's casts to text and the parentheses that
// change nothing do not count; the spellings OneSpelling knows are one.
QString ConditionKey(const QString& condition, const KQSqlDialect& dialect)
{
    const std::vector<ConditionToken> tokens = OneSpelling(
        WithoutLiteralCasts(WithoutTextCasts(ConditionTokens(DialectTokens(condition, dialect)))));
    std::vector<ConditionToken> key;
    for (const ConditionToken& t : tokens) {
        // A sign + changes nothing (PostgreSQL prints (+ 5) where MariaDB prints 5).
        const bool sign =
            key.empty() || key.back().kind == ConditionToken::Open ||
            key.back().kind == ConditionToken::Punctuation ||
            (key.back().kind == ConditionToken::Word &&
             (key.back().IsWord("and") || key.back().IsWord("or") || key.back().IsWord("not")));
        if (sign && t.kind == ConditionToken::Punctuation && t.text == QLatin1String("+"))
            continue;
        // TRUE and FALSE are 1 and 0 to MariaDB and SQLite, which print them so.
        if (t.IsWord("true"))
            key.push_back({ConditionToken::Word, QStringLiteral("1")});
        else if (t.IsWord("false"))
            key.push_back({ConditionToken::Word, QStringLiteral("0")});
        else
            key.push_back(t);
    }
    return ConditionForm(std::move(key)).Key();
}

KQSqlDialect DialectOf(int dbType)
{
    switch (dbType) {
    case KQ_DB_SQLITE: return KQSqlDialect::SQLite();
    case KQ_DB_POSTGRESQL: return KQSqlDialect::PostgreSQL();
    case KQ_DB_MYSQL: return KQSqlDialect::MySQL();
    default: return KQSqlDialect::Generic();
    }
}

// The CHECK constraints a column's text joins ("CHECK (a) AND CHECK (b)"), each with what
// follows its parentheses (NOT VALID, NO INHERIT); a text without the CHECK word as it is.
QStringList CheckTexts(const QString& checks, const KQSqlDialect& dialect)
{
    struct Word
    {
        qsizetype start;
        qsizetype end;
        int depth;
    };
    std::vector<Word> words;
    int depth = 0;
    for (qsizetype p = 0; p < checks.size();) {
        const kqsql::Token token = kqsql::NextToken(checks, p, dialect);
        if (token.kind == kqsql::TokenKind::Other && checks[p] == QLatin1Char('('))
            ++depth;
        else if (token.kind == kqsql::TokenKind::Other && checks[p] == QLatin1Char(')'))
            --depth;
        else if (token.kind == kqsql::TokenKind::Word)
            words.push_back({p, token.end, depth});
        p = token.end;
    }
    auto is = [&](std::size_t i, const char* word) {
        return i < words.size() && words[i].depth == 0 &&
               QStringView(checks)
                       .mid(words[i].start, words[i].end - words[i].start)
                       .compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    };
    QStringList out;
    qsizetype from = 0; // where the check being read starts
    for (std::size_t i = 0; i <= words.size(); ++i) {
        const bool last = i == words.size();
        if (!last && !(is(i, "AND") && is(i + 1, "CHECK")))
            continue;
        const QString piece = checks.mid(from, (last ? checks.size() : words[i].start) - from);
        if (!piece.trimmed().isEmpty())
            out << piece.trimmed();
        if (!last)
            from = words[++i].start;
    }
    return out;
}

// The keys of a column's CHECK constraints, each condition's, in key order.
QStringList CheckKeys(const QString& checks, const KQSqlDialect& dialect)
{
    static const QRegularExpression checkWord(QStringLiteral("^check\\b"),
                                              QRegularExpression::CaseInsensitiveOption);
    QStringList keys;
    for (QString check : CheckTexts(checks, dialect))
        keys << ConditionKey(check.remove(checkWord), dialect);
    keys.sort();
    return keys;
}


} // namespace

bool KQIndexConditionsAlike(const QString& a, const QString& b)
{
    const KQSqlDialect dialect = KQSqlDialect::Generic();
    return ConditionKey(a, dialect) == ConditionKey(b, dialect);
}

bool KQCheckConstraintsAlike(int dbTypeA, const QString& a, int dbTypeB, const QString& b)
{
    return CheckKeys(a, DialectOf(dbTypeA)) == CheckKeys(b, DialectOf(dbTypeB));
}

QStringList KQSplitCheckConstraints(int dbType, const QString& checks)
{
    return CheckTexts(checks, DialectOf(dbType));
}

QString KQPortableCondition(int fromDb, int toDb, const QString& condition,
                            const QStringList& columns, const QString& start, const QString& end,
                            bool doubleBackslashes, QString* unportable, QStringList* named)
{
    const std::vector<ConditionToken> tokens = OneSpelling(WithoutLiteralCasts(
        WithoutTextCasts(ConditionTokens(DialectTokens(condition, DialectOf(fromDb))))));
    static const char* const kKeywords[] = {"and",  "or", "not",  "in",   "between",
                                            "like", "is", "null", "true", "false"};
    auto keyword = [](const ConditionToken& t) {
        return std::any_of(std::begin(kKeywords), std::end(kKeywords),
                           [&t](const char* k) { return t.IsWord(k); });
    };
    // A name of the table's columns: PostgreSQL folds an unquoted name to lower case, the others
    // compare names without regard to case.
    auto column = [&](const QString& name, bool quoted) -> QString {
        for (const QString& c : columns)
            if (fromDb == KQ_DB_POSTGRESQL && quoted ? c == name
                                                     : c.compare(name, Qt::CaseInsensitive) == 0)
                return c;
        return {};
    };
    QStringList out;
    QStringList names;
    // What cannot be carried, with every column the condition names.
    auto refuse = [&](const QString& what) {
        if (unportable)
            *unportable = what;
        if (named) {
            named->clear();
            for (size_t i = 0; i < tokens.size(); ++i) {
                const ConditionToken& t = tokens[i];
                const bool call =
                    i + 1 < tokens.size() && tokens[i + 1].kind == ConditionToken::Open;
                QString name;
                if (t.kind == ConditionToken::Word && !call)
                    name = column(t.text, false);
                else if (t.kind == ConditionToken::QuotedName)
                    name = column(t.text.mid(1, t.text.size() - 2), true);
                if (!name.isEmpty() && !named->contains(name))
                    *named << name;
            }
        }
        return QString();
    };
    for (size_t i = 0; i < tokens.size(); ++i) {
        const ConditionToken& t = tokens[i];
        const ConditionToken* next = i + 1 < tokens.size() ? &tokens[i + 1] : nullptr;
        switch (t.kind) {
        case ConditionToken::Open:
        case ConditionToken::Close:
            out << t.text;
            break;
        case ConditionToken::Literal:
            if (t.text.contains(QChar(0)))
                return refuse(QStringLiteral("a text with a NUL character"));
            if (t.text.contains(QLatin1Char('\\'))) {
                // A pattern's \% is a % to MariaDB's and PostgreSQL's LIKE, not to SQLite's.
                if (fromDb == KQ_DB_MYSQL && toDb == KQ_DB_SQLITE)
                    return refuse(QStringLiteral("a text with a backslash"));
                if ((fromDb == KQ_DB_SQLITE) != (toDb == KQ_DB_SQLITE) && i > 0 &&
                    tokens[i - 1].IsWord("like"))
                    return refuse(QStringLiteral("a LIKE pattern with a backslash"));
                out << (doubleBackslashes
                            ? QString(t.text).replace(QLatin1String("\\"), QLatin1String("\\\\"))
                            : t.text);
            } else {
                out << t.text;
            }
            break;
        case ConditionToken::Word: {
            if (t.text.front().isDigit() ||
                (t.text.front() == QLatin1Char('.') && t.text.size() > 1 && t.text[1].isDigit())) {
                out << t.text;
                break;
            }
            if (keyword(t)) {
                if (t.IsWord("is") && !(next && (next->IsWord("null") ||
                                                 (next->IsWord("not") && i + 2 < tokens.size() &&
                                                  tokens[i + 2].IsWord("null")))))
                    return refuse(QStringLiteral("IS without NULL"));
                out << t.text.toUpper();
                break;
            }
            if (next && next->kind == ConditionToken::Open)
                return refuse(QStringLiteral("the function %1").arg(t.text));
            const QString name = column(t.text, false);
            if (name.isEmpty())
                return refuse(t.text.toUpper());
            out << KQQualifyName(QString(), name, 1, start, end);
            if (!names.contains(name))
                names << name;
            break;
        }
        case ConditionToken::QuotedName: {
            const QChar quote = t.text.front();
            const QString inside =
                t.text.mid(1, t.text.size() - 2).replace(QString(2, quote), QString(quote));
            const QString name = column(inside, true);
            if (name.isEmpty())
                return refuse(t.text);
            out << KQQualifyName(QString(), name, 1, start, end);
            if (!names.contains(name))
                names << name;
            break;
        }
        case ConditionToken::Punctuation: {
            const QString two =
                next && next->kind == ConditionToken::Punctuation ? t.text + next->text : QString();
            if (two == QLatin1String("<=") || two == QLatin1String(">=") ||
                two == QLatin1String("<>") || two == QLatin1String("!=")) {
                out << two;
                ++i;
            } else if (two == QLatin1String("==")) {
                out << QStringLiteral("="); // SQLite's other spelling of =
                ++i;
            } else if (t.text.size() == 1 && QStringLiteral("=<>+-*,").contains(t.text.front())) {
                out << t.text;
            } else if (two == QLatin1String("::")) {
                return refuse(QStringLiteral("a cast (::)"));
            } else {
                return refuse(two == QLatin1String("||") ? two : t.text);
            }
            break;
        }
        }
    }
    if (named)
        *named = names;
    // One blank between tokens, none inside parentheses or before a comma (literals as they
    // are).
    QString text;
    for (const QString& piece : out) {
        if (!text.isEmpty() && !text.endsWith(QLatin1Char('(')) && piece != QLatin1String(")") &&
            piece != QLatin1String(","))
            text += QLatin1Char(' ');
        text += piece;
    }
    return text;
}
