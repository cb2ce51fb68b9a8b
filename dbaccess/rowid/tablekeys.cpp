/*
 * Turns what the catalog tells about a table's primary key and indexes into lists of column names
 * that can key its rows. The index rows are first grouped into whole unique indexes; the search
 * for the first usable index and the listing of all keys both start from that grouping, and the
 * listing puts the declared primary key in front. Output lists are emptied at the start and filled
 * only on success, so a false result leaves them empty. Where readError is given, it keeps the
 * first failure noted in it.
 */
#include "dbaccess/rowid/tablekeys.h"

#include "core/appcontext.h"
#include "dbaccess/catalog/catalog.h"
#include "dbaccess/connection.h"
#include "dbaccess/odbc/statement.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/keyitems.h"
#include "dbaccess/sqlliteral.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace {

// The SQLite driver answers SQLPrimaryKeys with a unique index (nullable columns included) when
// the table declares no primary key; the table's own description tells the two apart.
bool SqlitePrimaryKeyIsDeclared(KQConnection* connection, const QString& table,
                                qsizetype columnCount)
{
    // Database() is dereferenced unchecked, so the caller must have tested it, as
    // KQGetDeclaredPrimaryKey does.
    odbc::Statement st(*connection->Database());
    std::optional<QString> count;
    const SQLRETURN rc = KQQueryFirstText(
        st,
        QStringLiteral("SELECT COUNT(*) FROM pragma_table_info(%1) WHERE pk > 0")
            .arg(KQSqlStringLiteral(*connection, table)),
        &count);
    // A failed count is only traced and treated as "not declared"; readError does not learn of it.
    if (!odbc::Succeeded(rc)) {
        KQTrace("~~~~~~Primary key of '%s': %s\n", table.toUtf8().constData(),
                st.error(rc).message().toUtf8().constData());
        return false;
    }
    // A table without a primary key counts 0, so a reported unique index on two columns fails (0
    // against 2), while a declared two-column key passes (2 against 2).
    return count && count->toLongLong() == columnCount;
}

// A catalog read that failed is told as such: its keys are not known, which is not "none".
void NoteReadError(QString* readError, const QString& what, const QString& table,
                   const QString& unshown)
{
    // An earlier message is kept, so a caller can pass one string through several reads and still
    // see the first failure.
    if (!readError || !readError->isEmpty())
        return;
    *readError = QStringLiteral("The %1 of '%2' could not be read").arg(what, table);
    if (!unshown.isEmpty())
        *readError += QStringLiteral(": ") + unshown;
}

} // namespace

bool KQGetDeclaredPrimaryKey(KQConnection* connection, const QString& table, QStringList* columns,
                             QString* readError)
{
    columns->clear();
    if (!connection || !connection->Database())
        return false;
    KQPrimaryKeyArray pk;
    QString unshown;
    if (KQGetPrimaryKeyProperties(connection, table, &pk, &unshown) != 1) {
        NoteReadError(readError, QStringLiteral("primary key"), table, unshown);
        return false;
    }
    // The read worked and found no key: false with readError untouched, which is how
    // KQGetUniqueKeys tells this from a failure.
    if (pk.IsEmpty())
        return false;
    // The sequence is converted to a number before sorting, because as text "10" would come before
    // "2".
    std::vector<std::pair<int, QString>> ordered;
    for (const auto& item : pk)
        ordered.emplace_back(item->m_keySeq.toInt(), item->m_columnName);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    if (connection->m_dbType == KQ_DB_SQLITE &&
        !SqlitePrimaryKeyIsDeclared(connection, table, static_cast<qsizetype>(ordered.size())))
        return false;
    for (const auto& c : ordered)
        columns->append(c.second);
    return true;
}

namespace {

// The table's whole unique indexes in the driver's order, each its columns in index order. False
// when the catalog could not be read or cannot tell which indexes are partial or of expressions.
bool WholeUniqueIndexes(KQConnection* connection, const QString& table, const char* traceName,
                        std::vector<QStringList>* out, QString* readError)
{
    out->clear();
    KQIndexArray indexes;
    QString unshown;
    if (KQGetIndexProperties(connection, table, &indexes, 1, &unshown) != 1) {
        NoteReadError(readError, QStringLiteral("indexes"), table, unshown);
        return false;
    }
    if (indexes.IsEmpty())
        return true;
    QStringList conditional;
    // This failure leaves readError as it was; only the false result tells of it.
    if (KQGetConditionalIndexNames(connection, table, &conditional) != 1)
        return false; // which index is a whole one is not known
    int i = 0;
    const int n = indexes.GetSize();
    // Each pass takes one run of neighbouring rows with the same index name: rows (a, x), (a, y),
    // (b, z) give [x, y] and [z]. The inner loop always consumes at least the row that named the
    // run, so the outer loop ends, and skipped indexes are consumed too.
    while (i < n) {
        const QString name = indexes.GetAt(i)->m_indexName;
        QStringList members;
        const bool whole =
            indexes.GetAt(i)->m_unique == QLatin1String("YES") && !conditional.contains(name);
        if (conditional.contains(name))
            KQTrace("%s: index '%s' is partial or of expressions and keys no rows\n", traceName,
                    name.toUtf8().constData());
        for (; i < n && indexes.GetAt(i)->m_indexName == name; ++i)
            members << indexes.GetAt(i)->m_columnName;
        if (whole && !members.isEmpty())
            out->push_back(members);
    }
    return true;
}

} // namespace

bool KQGetFirstUniqueIndex(KQConnection* connection, const QString& table,
                           const std::function<bool(const KQColumnItem&)>& accept,
                           const char* traceName, QStringList* columns, QString* readError)
{
    columns->clear();
    std::vector<QStringList> indexes;
    if (!WholeUniqueIndexes(connection, table, traceName, &indexes, readError) || indexes.empty())
        return false;
    KQColumnArray described;
    KQGetColumnProperties(connection, table, &described);
    // A column missing from the description counts as unusable, so if the column read yields
    // nothing no index is chosen.
    auto usable = [&](const QString& name) {
        for (const auto& c : described)
            if (c->m_columnName == name)
                return c->m_allowNulls == QLatin1String("N") && (!accept || accept(*c));
        return false;
    };
    for (const QStringList& members : indexes)
        if (std::all_of(members.begin(), members.end(), usable)) {
            *columns = members;
            return true;
        }
    return false;
}

bool KQGetUniqueKeys(KQConnection* connection, const QString& table,
                     std::vector<QStringList>* keys, QString* readError)
{
    keys->clear();
    if (!connection || !connection->Database())
        return false;
    QStringList primary;
    QString error;
    // The local error separates "no primary key", after which the indexes are still listed, from a
    // failed read, which ends the call, since a list lacking the key would look complete.
    if (!KQGetDeclaredPrimaryKey(connection, table, &primary, &error) && !error.isEmpty()) {
        if (readError && readError->isEmpty())
            *readError = error;
        return false;
    }
    std::vector<QStringList> indexes;
    if (!WholeUniqueIndexes(connection, table, "Unique keys", &indexes, readError))
        return false;
    if (!primary.isEmpty())
        keys->push_back(primary);
    // Nothing is deduplicated here: a primary key that also appears among the unique indexes is
    // listed twice.
    keys->insert(keys->end(), indexes.begin(), indexes.end());
    return true;
}
