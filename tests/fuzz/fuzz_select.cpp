// The SELECT parser and the SQL normalizer on any text: they never crash or hang; the
// normalized text parses into the same columns, tables, ORDER BY items and count query as the
// statement it came from (normalizing twice changes nothing); ORDER BY items resolve to at most
// one column each, within the select list. The virtual table wizard's reader never crashes
// either, and what it reads rebuilds.

#include "core/sqltext/selectparser.h"
#include "vtwizard/data/vtselect.h"
#include "fuzzcheck.h"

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
    parts << QStringLiteral("count ") + p.BuildCountQuery();
    return parts.join(QLatin1Char('\n'));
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

    // The virtual table wizard's reader fills what it recognises, and its rows rebuild, on any
    // text. (That a rebuilt text reads back alike holds for the wizard's own texts, which its
    // tests check; on foreign texts, an empty name or a criterion holding a word that starts
    // with OR, it does not yet.)
    const QList<KQVtGridRow> rows = KQParseVirtualTableSelect(statement);
    const KQVtDelimiters brackets{QStringLiteral("["), QStringLiteral("]"), QString()};
    const QString rebuilt = KQBuildVirtualTableSelect(rows, QString(), brackets);
    (void)KQParseVirtualTableSelect(rebuilt);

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
