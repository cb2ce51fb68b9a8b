#include "compare/merge/fieldpairing.h"

#include "dbaccess/connection.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/tableinfo.h"

#include <QStringList>

#include <vector>

namespace {

// PostgreSQL keeps "Name" and "name" apart; so does an Oracle data source that says so.
bool KeepsCase(const KQConnection* c)
{
    return c && (c->m_dbType == KQ_DB_POSTGRESQL || c->m_caseSensitiveNames == 1);
}

// For each name of a, the place of its namesake in b (-1: none): exact matches first, then,
// when fold, a name that matches exactly one of the names left on both sides without regard to
// case.
std::vector<int> MatchNames(const QStringList& a, const QStringList& b, bool fold)
{
    std::vector<int> match(static_cast<size_t>(a.size()), -1);
    std::vector<bool> taken(static_cast<size_t>(b.size()), false);
    for (qsizetype i = 0; i < a.size(); ++i) {
        const qsizetype j = b.indexOf(a[i]);
        if (j >= 0 && !taken[static_cast<size_t>(j)]) {
            match[static_cast<size_t>(i)] = static_cast<int>(j);
            taken[static_cast<size_t>(j)] = true;
        }
    }
    if (!fold)
        return match;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (match[static_cast<size_t>(i)] >= 0)
            continue;
        int found = -1, count = 0;
        for (qsizetype j = 0; j < b.size(); ++j)
            if (!taken[static_cast<size_t>(j)] &&
                b[j].compare(a[i], Qt::CaseInsensitive) == 0) {
                found = static_cast<int>(j);
                ++count;
            }
        int rivals = 0; // other names of a, unmatched, that read the same
        for (qsizetype k = 0; k < a.size(); ++k)
            if (k != i && match[static_cast<size_t>(k)] < 0 &&
                a[k].compare(a[i], Qt::CaseInsensitive) == 0)
                ++rivals;
        if (count == 1 && rivals == 0) {
            match[static_cast<size_t>(i)] = found;
            taken[static_cast<size_t>(found)] = true;
        }
    }
    return match;
}

QStringList CatalogNames(const KQColumnArray* catalog)
{
    QStringList names;
    if (catalog)
        for (int i = 0; i < catalog->GetOrigCount(); ++i)
            names << catalog->GetOrigAt(i)->columnName;
    return names;
}

QStringList EnabledNames(const KQTableInfo& t)
{
    QStringList names;
    for (const KQTableField& f : t.Fields())
        if (f.enabled)
            names << f.name;
    return names;
}

// The descriptor's field of the catalog's name (exact, else the one that reads the same where
// the DBMS folds case); null when it lists none.
KQTableField* FieldOf(KQTableInfo& t, const QString& name)
{
    for (KQTableField& f : t.Fields())
        if (f.name == name)
            return &f;
    if (KeepsCase(t.m_connection))
        return nullptr;
    KQTableField* found = nullptr;
    for (KQTableField& f : t.Fields())
        if (f.name.compare(name, Qt::CaseInsensitive) == 0) {
            if (found)
                return nullptr;
            found = &f;
        }
    return found;
}

// The enabled fields the catalog no longer holds.
QStringList Gone(const KQTableInfo& t, const QStringList& catalog)
{
    QStringList gone;
    const QStringList enabled = EnabledNames(t);
    const std::vector<int> match = MatchNames(enabled, catalog, !KeepsCase(t.m_connection));
    for (size_t i = 0; i < match.size(); ++i)
        if (match[i] < 0)
            gone << enabled[static_cast<qsizetype>(i)];
    return gone;
}

// Select places of the enabled fields in their order; the fields that order the rows follow
// their names.
void Renumber(KQTableInfo& t)
{
    std::int16_t at = 0;
    for (KQTableField& f : t.Fields())
        if (f.enabled)
            f.selectIndex = at++;
    const KQOrderByList before = t.m_orderBy;
    t.m_orderBy.Clear();
    const QStringList enabled = EnabledNames(t);
    for (int k = 0; k < before.GetCount(); ++k) {
        const qsizetype place = enabled.indexOf(before.GetName(k));
        t.m_orderBy.Add(before.GetName(k),
                        place >= 0 ? static_cast<std::uint32_t>(place) : before.GetIndex(k));
    }
}

QString Quoted(const QStringList& names)
{
    QStringList quoted;
    for (const QString& n : names)
        quoted << QLatin1Char('\'') + n + QLatin1Char('\'');
    return quoted.join(QStringLiteral(", "));
}

} // namespace

Qt::CaseSensitivity KQTableNameCase(const KQConnection* c)
{
    return KeepsCase(c) || (c && c->m_dbType == KQ_DB_MYSQL) ? Qt::CaseSensitive
                                                              : Qt::CaseInsensitive;
}

bool KQFieldNamesFoldCase(const KQConnection* left, const KQConnection* right)
{
    return !KeepsCase(left) || !KeepsCase(right);
}

QString KQPairFieldsByName(KQTableInfo* left, KQTableInfo* right,
                           const KQColumnArray* leftCatalog, const KQColumnArray* rightCatalog)
{
    if (!left || !right)
        return {};
    KQTableInfo* sides[2] = {left, right};
    const QStringList catalogs[2] = {CatalogNames(leftCatalog), CatalogNames(rightCatalog)};
    const bool fold = KQFieldNamesFoldCase(left->m_connection, right->m_connection);

    // The fields as read against the catalog as it is.
    QStringList problems;
    for (int s = 0; s < 2; ++s) {
        if (catalogs[s].isEmpty())
            continue;
        const QStringList gone = Gone(*sides[s], catalogs[s]);
        if (!gone.isEmpty())
            problems << QStringLiteral("'%1' has no column %2").arg(sides[s]->m_name, Quoted(gone));
    }
    if (!problems.isEmpty())
        return QStringLiteral("The columns changed since the tables were read: %1. Read the "
                              "tables again (Refresh) and check the fields.")
            .arg(problems.join(QStringLiteral("; ")));

    // A column both tables hold that a side does not list (added since its fields were read).
    if (!catalogs[0].isEmpty() && !catalogs[1].isEmpty() && left->GetFieldCount() > 0 &&
        right->GetFieldCount() > 0) {
        const std::vector<int> match = MatchNames(catalogs[0], catalogs[1], fold);
        for (size_t i = 0; i < match.size(); ++i) {
            if (match[i] < 0)
                continue;
            const QString names[2] = {catalogs[0][static_cast<qsizetype>(i)],
                                      catalogs[1][match[i]]};
            const KQOrigColumn* columns[2] = {leftCatalog->GetOrigAt(static_cast<int>(i)),
                                              rightCatalog->GetOrigAt(match[i])};
            KQTableField* fields[2] = {FieldOf(*left, names[0]), FieldOf(*right, names[1])};
            if (fields[0] && fields[1])
                continue;
            const std::int32_t enabled =
                fields[0] ? fields[0]->enabled : fields[1] ? fields[1]->enabled : 1;
            for (int s = 0; s < 2; ++s) {
                if (fields[s])
                    continue;
                KQTableField added;
                added.name = names[s];
                added.enabled = enabled;
                added.ordinal = columns[s]->ordinal;
                sides[s]->AddField(added);
            }
        }
    }

    // The right side's enabled fields in the left side's order.
    const QStringList leftNames = EnabledNames(*left);
    const QStringList rightNames = EnabledNames(*right);
    const std::vector<int> match = MatchNames(leftNames, rightNames, fold);
    std::vector<bool> placed(static_cast<size_t>(rightNames.size()), false);
    for (int m : match)
        if (m >= 0)
            placed[static_cast<size_t>(m)] = true;
    std::vector<int> unpaired;
    for (size_t j = 0; j < placed.size(); ++j)
        if (!placed[j])
            unpaired.push_back(static_cast<int>(j));
    std::vector<int> order;
    size_t next = 0;
    for (int m : match) {
        if (m >= 0)
            order.push_back(m);
        else if (next < unpaired.size())
            order.push_back(unpaired[next++]);
    }
    for (; next < unpaired.size(); ++next)
        order.push_back(unpaired[next]);

    std::vector<KQTableField> enabledFields, fields;
    for (const KQTableField& f : right->Fields())
        if (f.enabled)
            enabledFields.push_back(f);
    for (int j : order)
        fields.push_back(enabledFields[static_cast<size_t>(j)]);
    for (const KQTableField& f : right->Fields())
        if (!f.enabled)
            fields.push_back(f);
    right->Fields() = std::move(fields);
    Renumber(*left);
    Renumber(*right);
    return {};
}
