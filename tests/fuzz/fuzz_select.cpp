// The SELECT parser and the SQL normalizer on any text: they never crash or hang; the
// normalized text parses into the same columns, tables and ORDER BY items as the statement it
// came from (normalizing twice changes nothing); ORDER BY items resolve to at most one column
// each, within the select list. The count query of every dialect wraps a piece of the text as
// written, from its first token, and holds no second statement. The virtual table wizard's
// reader never crashes either, and what it reads rebuilds to a text it reads back alike.

#include "core/sqltext/selectparser.h"
#include "core/sqltext/sqlscan.h"
#include "vtwizard/data/vtselect.h"
#include "fuzzcheck.h"

#include <algorithm>

namespace {

QString Describe(const KQSelectParser& p)
{
    QStringList parts;
    for (const KQSelectColumn& c : p.GetColumns())
        parts << QStringLiteral("column %1|%2|%3|%4")
                     .arg(c.GetSchema(), c.GetTable(), c.GetName(), c.GetAlias());
    for (const KQSelectTable& t : p.GetTables())
        parts << QStringLiteral("table %1|%2|%3").arg(t.GetSchema(), t.GetName(), t.GetAlias());
    for (const QString& item : p.GetOrderItems())
        parts << QStringLiteral("order ") + item;
    parts << QStringLiteral("from %1").arg(p.GetFromOffset());
    return parts.join(QLatin1Char('\n'));
}

// Whether criteria are no SQL the builder can group: an AND or OR word inside a pair ("IN (1
// OR 2)", "= 'a OR b'"), where the builder splits at every such word as the wizard always did,
// or a pair left open or closed without being opened ("= ((" would swallow the group's closing
// parenthesis, "= 1)" close it early), an odd number of quotes or a quote inside a pair of
// another kind, a semicolon outside them, a comment, or a line break. The statement is then
// broken before any reading.
bool BreaksTheStatement(const QString& criteria)
{
    // Pairs as the reader takes them: one kind at a time ("(" and "{" nest within their kind),
    // a text literal '...' outside them.
    QChar open;
    QChar close;
    int depth = 0;
    bool literal = false;
    const QStringList words = criteria.split(QLatin1Char(' '));
    for (const QString& word : words) {
        if ((!close.isNull() || literal) &&
            (word.compare(QLatin1String("AND"), Qt::CaseInsensitive) == 0 ||
             word.compare(QLatin1String("OR"), Qt::CaseInsensitive) == 0))
            return true;
        const QString chars = word + QLatin1Char(' ');
        for (qsizetype i = 0; i < chars.size(); ++i) {
            const QChar c = chars.at(i);
            if (literal) {
                literal = c != QLatin1Char('\'');
            } else if (!close.isNull()) {
                // A quote of another kind inside a pair: the normalizer, which reads quotes
                // everywhere, and the reader disagree on what is quoted after it.
                if (c != close && (c == QLatin1Char('\'') || c == QLatin1Char('"') ||
                                   c == QLatin1Char('`')))
                    return true;
                // A semicolon inside parentheses ends the statement all the same.
                if (c == QLatin1Char(';') && (open == QLatin1Char('(') || open == QLatin1Char('{')))
                    return true;
                // Quotes and brackets take a doubled closing character as one, as the reader
                // does: "[OR]] OR [x]" is one name.
                if (c == close && open != QLatin1Char('(') && open != QLatin1Char('{') &&
                    i + 1 < chars.size() && chars.at(i + 1) == close) {
                    ++i;
                    continue;
                }
                if (c == close && depth > 0)
                    --depth;
                else if (c == close)
                    close = QChar();
                else if (c == open && open != close && open != QLatin1Char('['))
                    ++depth;
            } else if (c == QLatin1Char('\'')) {
                literal = true;
            } else if (c == QLatin1Char('[') || c == QLatin1Char('"') || c == QLatin1Char('`') ||
                       c == QLatin1Char('{') || c == QLatin1Char('(')) {
                open = c;
                close = c == QLatin1Char('[')   ? QLatin1Char(']')
                        : c == QLatin1Char('{') ? QLatin1Char('}')
                        : c == QLatin1Char('(') ? QLatin1Char(')')
                                                : c;
                depth = 0;
            } else if (c == QLatin1Char(')')) {
                // It would close the builder's group early.
                return true;
            } else if (c == QLatin1Char(';')) {
                // It ends the statement where the builder would go on ("WHERE q ;" reads back
                // without it).
                return true;
            }
        }
    }
    // An odd number of quotes of a kind leaves text quoted for the normalizer, which reads
    // quotes everywhere (the reader only outside pairs).
    // A line break outside a literal cannot come from the builder's one line per comparison.
    if (criteria.contains(QLatin1Char('\r')) || criteria.contains(QLatin1Char('\n')))
        return true;
    // A comment opened in criteria runs over what the builder writes after them.
    if (criteria.contains(QLatin1String("--")) || criteria.contains(QLatin1String("/*")) ||
        criteria.contains(QLatin1String("*/")))
        return true;
    for (const char q : {'\'', '"', '`'}) {
        if (criteria.count(QLatin1Char(q)) % 2 != 0)
            return true;
    }
    return !close.isNull() || literal;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString statement = QString::fromUtf8(KQFuzzBytes(data, size));
    const KQSelectParser parser(statement);

    const QString normalized = KQNormalizeSql(statement);
    KQ_FUZZ_CHECK(parser.GetNormalizedText() == normalized, normalized);
    KQ_FUZZ_CHECK(KQNormalizeSql(normalized) == normalized,
                  normalized + QStringLiteral("\nagain:\n") + KQNormalizeSql(normalized));
    const KQSelectParser again(normalized);
    KQ_FUZZ_CHECK(Describe(again) == Describe(parser),
                  Describe(parser) + QStringLiteral("\nagain:\n") + Describe(again));

    // The virtual table wizard's reader fills what it recognises; its rows rebuild to a text
    // that reads back alike. A column without an alias reads back under its default alias
    // (its field name), so such a text settles after one more round. Criteria that the builder
    // splits inside a pair are broken SQL from the first build on and are left out.
    const QList<KQVtGridRow> rows = KQParseVirtualTableSelect(statement);
    const KQVtDelimiters brackets{QStringLiteral("["), QStringLiteral("]"), QString()};
    QString rebuilt = KQBuildVirtualTableSelect(rows, QString(), brackets);
    if (std::any_of(rows.begin(), rows.end(), [](const KQVtGridRow& r) { return r.alias.isEmpty(); }))
        rebuilt = KQBuildVirtualTableSelect(KQParseVirtualTableSelect(rebuilt), QString(), brackets);
    const QList<KQVtGridRow> reread = KQParseVirtualTableSelect(rebuilt);
    if (std::none_of(rows.begin(), rows.end(),
                     [](const KQVtGridRow& r) { return BreaksTheStatement(r.criteria); }))
        KQ_FUZZ_CHECK(KQBuildVirtualTableSelect(reread, QString(), brackets) == rebuilt, rebuilt);

    // The count wraps what the statement holds, cut where its server cuts it, and nothing of
    // it is read as a second statement.
    const KQSqlDialect dialects[] = {KQSqlDialect::SQLite(), KQSqlDialect::PostgreSQL(),
                                     KQSqlDialect::PostgreSQL(false), KQSqlDialect::MySQL(),
                                     KQSqlDialect::MySQL(false, true)};
    const QString head = QStringLiteral("SELECT COUNT(*) FROM (\n");
    const QString tail = QStringLiteral("\n) q");
    for (const KQSqlDialect& dialect : dialects) {
        const QString count = parser.BuildCountQuery(dialect);
        if (count.isEmpty())
            continue;
        KQ_FUZZ_CHECK(count.startsWith(head) && count.endsWith(tail), count);
        const QString inner = count.mid(head.size(), count.size() - head.size() - tail.size());
        const qsizetype first = kqsql::SkipBlanks(statement, 0, dialect);
        KQ_FUZZ_CHECK(!inner.isEmpty() && QStringView(statement).mid(first).startsWith(inner),
                      inner);
        for (qsizetype p = 0; p < inner.size();) {
            const kqsql::Token t = kqsql::NextToken(inner, p, dialect);
            KQ_FUZZ_CHECK(t.kind != kqsql::TokenKind::Other || inner[p] != u';', inner);
            p = t.end;
        }
    }

    const QList<int> indexes = parser.GetOrderColumnIndexes();
    const QStringList names = parser.GetOrderColumnNames();
    KQ_FUZZ_CHECK(indexes.size() == names.size() && indexes.size() <= parser.GetOrderItems().size(),
                  QStringLiteral("%1 indexes, %2 names, %3 items")
                      .arg(indexes.size())
                      .arg(names.size())
                      .arg(parser.GetOrderItems().size()));
    for (const int i : indexes)
        KQ_FUZZ_CHECK(i >= 0 && i < parser.GetColumnCount(),
                      QStringLiteral("index %1 of %2 columns").arg(i).arg(parser.GetColumnCount()));
    if (parser.GetColumnCount() > 0) {
        const QString name = parser.GetColumns().last().GetName();
        const int i = parser.IndexOfColumn(name);
        KQ_FUZZ_CHECK(i >= 0 && parser.GetColumns()[i].GetName() == name, name);
    }
    return 0;
}
