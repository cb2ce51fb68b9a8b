// The run of a copy's row statements on the target (prepared once for each shape, run under the
// statement watch) and the catalog questions that decide how the rows may go.

#include "sync/rows/rowchangeparts.h"

#include "dbaccess/catalog/catalog.h"
#include "dbaccess/odbc/dberror.h"
#include "dbaccess/rowid/tablekeys.h"
#include "dbaccess/schema/objectkinds.h"

#include <algorithm>
#include <charconv>

using namespace kqrowchange;

namespace kqrowchange {

// Runs row statements on the target connection and answers questions about its tables that decide
// how rows may be changed. Execute and ExecuteAll both get their statement from Prepared, which
// keeps one for each text and set of binding forms, and both tell the watch, if there is one, when
// the run begins and ends. PinsUniqueKey reads a table's unique keys and keeps them for one table
// at a time; InUniqueKey only looks at what that read left. The free functions at the end query
// the server or the table's kind and share none of this state.
bool IsBaseTable(const KQTableInfo* table)
{
    if (!table)
        return false;
    const std::int32_t kind = table->GetKind();
    return kind == KQ_OBJ_TABLE || kind == KQ_OBJ_TABLE_OFF ||
           ((kind == KQ_OBJ_FIELD || kind == KQ_OBJ_FIELD_OFF) &&
            table->m_parentKind == KQ_OBJ_TABLE);
}

} // namespace kqrowchange

KQRowChangeRun::KQRowChangeRun(KQConnection* target, KQStatementWatch* watch)
    : m_target(target), m_watch(watch)
{
}

KQRowChangeRun::~KQRowChangeRun() = default;

// The statement returned belongs to m_prepared and lives until a later call finds the set full and
// clears it, so callers use it at once and do not keep it. A failed Prepare stores nothing, and
// the next call tries again.
KQPreparedStatement* KQRowChangeRun::Prepared(const QString& sql,
                                              const std::vector<KQBoundValue>& bind,
                                              QString* error)
{
    // Bound as other types (a date-time text the driver cannot parse goes as characters), the
    // same text is another statement.
    // A statement of many rows has thousands of markers: the key is appended in place.
    QString key = sql;
    key.reserve(sql.size() + static_cast<qsizetype>(bind.size()) * 8);
    for (const KQBoundValue& b : bind) {
        char form[16];
        form[0] = '|';
        // Each marker adds its SQL type and a letter for its form: an integer bound as type 4
        // appends "|4i". The range given to to_chars stops one short of the array's end, which
        // leaves room for that letter.
        char* end = std::to_chars(form + 1, form + sizeof form - 1, b.sqlType).ptr;
        *end++ = b.value && b.value->isBinary() ? 'b'
                 : b.asInteger                  ? 'i'
                 : b.asDouble                   ? 'd'
                                                : 'c';
        key += QLatin1StringView(form, end - form);
    }
    auto found = m_prepared.find(key);
    if (found == m_prepared.end()) {
        // A run of many shapes (every combination of columns that differ) keeps a bounded set.
        constexpr size_t kMostShapes = 64;
        if (m_prepared.size() >= kMostShapes)
            m_prepared.clear();
        auto prepared = std::make_unique<KQPreparedStatement>(m_target);
        if (!prepared->Prepare(sql, error))
            return nullptr;
        found = m_prepared.emplace(std::move(key), std::move(prepared)).first;
    }
    return found->second.get();
}

const QString& KQRowChangeRun::QuotedName(const QString& column)
{
    auto found = m_quoted.find(column);
    if (found == m_quoted.end())
        found = m_quoted.emplace(column, KQQuoteColumnName(m_target, column)).first;
    return found->second;
}

int KQRowChangeRun::Execute(const QString& sql, const std::vector<KQBoundValue>& bind,
                            std::int64_t* rowCount, QString* error)
{
    if (rowCount)
        *rowCount = -1;
    // Preparing comes before the watch is told, so a failure here returns with no begun statement
    // left open and the row count still at -1.
    KQPreparedStatement* prepared = Prepared(sql, bind, error);
    if (!prepared)
        return 0;
    odbc::Statement* statement = prepared->Statement();
    if (m_watch)
        m_watch->StatementBegins(statement);
    const int ran = prepared->Execute(bind, rowCount, error);
    if (m_watch)
        m_watch->StatementEnds(statement);
    return ran;
}

// Runs a text that may hold several statements and adds up their row counts. Two statements that
// change 1 and 2 rows give *results 2 and *rowCount 3. If the third of them fails, *results stays
// 2, *rowCount stays -1 and the return is 0.
int KQRowChangeRun::ExecuteAll(const QString& sql, const std::vector<KQBoundValue>& bind,
                               std::int64_t* rowCount, int* results, QString* error)
{
    *rowCount = -1;
    *results = 0;
    KQPreparedStatement* prepared = Prepared(sql, bind, error);
    if (!prepared)
        return 0;
    odbc::Statement& st = *prepared->Statement();
    if (m_watch)
        m_watch->StatementBegins(&st);
    SQLRETURN rc = m_parameters.Bind(st, bind);
    if (odbc::Succeeded(rc))
        rc = st.execute();
    // Each statement's answer in turn: its rows, until the last one or the first error.
    std::int64_t total = 0;
    bool counted = true;
    bool ok = odbc::Succeeded(rc) || rc == SQL_NO_DATA;
    while (ok) {
        SQLLEN count = 0;
        // SQL_NO_DATA from the run means that the statement changed no row, so it counts as 0
        // without asking. One unknown count makes the whole sum unknown, but the loop goes on:
        // later errors show only through moreResults.
        if (rc != SQL_NO_DATA && !odbc::Succeeded(st.rowCount(&count)))
            count = -1;
        if (count < 0)
            counted = false;
        else
            total += count;
        ++*results;
        rc = st.moreResults();
        if (rc == SQL_NO_DATA)
            break;
        ok = odbc::Succeeded(rc);
    }
    // The error text is read before the freeStmt calls below, because the next ODBC call on a
    // handle discards its diagnostics.
    if (!ok)
        *error = KQGetOdbcErrorText(st.handle(), m_target);
    else if (counted)
        *rowCount = total;
    // The statement stays in m_prepared for the next run: its cursor must be closed before it can
    // execute again, and its markers must not keep pointing at this call's values.
    st.freeStmt(SQL_CLOSE);
    st.freeStmt(SQL_RESET_PARAMS);
    if (m_watch)
        m_watch->StatementEnds(&st);
    return ok ? 1 : 0;
}

bool KQRowChangeRun::InUniqueKey(KQTableInfo* table, const QString& column)
{
    // Until PinsUniqueKey has looked up this very table, every column is taken to be in a key.
    if (!m_keysRead || !table || m_keysOf != table->m_name)
        return true;
    for (const QStringList& key : m_keys)
        if (key.contains(column))
            return true;
    return false;
}

bool KQRowChangeRun::PinsUniqueKey(KQTableInfo* table, const QStringList& columns)
{
    if (!table || !m_target || !m_target->Database())
        return false;
    if (!m_keysRead || m_keysOf != table->m_name) {
        // Marked as read before anything is asked, so a DBMS not handled here or a failed question
        // leaves an empty key list that is not asked for again while the table stays the same. The
        // answer is then false, and CheckRowCount counts the rows instead.
        m_keysRead = true;
        m_keysOf = table->m_name;
        m_keys.clear();
        const int dbType = m_target->m_dbType;
        if (dbType != KQ_DB_SQLITE && dbType != KQ_DB_POSTGRESQL && dbType != KQ_DB_MYSQL)
            return false;
        bool covered = true;
        if (dbType == KQ_DB_POSTGRESQL) {
            // A table with child tables shows their rows too, which its keys do not cover
            // (a partitioned table's keys cover its partitions).
            const KQValue name = KQValue::Text(KQGetQualifiedName(m_target, table->m_name, 1));
            std::vector<KQBoundValue> bind(1);
            bind[0].value = &name;
            std::int64_t changed = -1;
            std::optional<std::int64_t> plain;
            QString error;
            covered = m_target->ExecBound(
                          QStringLiteral("SELECT COUNT(*) FROM pg_catalog.pg_class c WHERE c.oid "
                                         "= CAST(? AS regclass) AND (c.relkind = 'p' OR "
                                         "(c.relkind = 'r' AND NOT c.relhassubclass))"),
                          bind, &changed, &error, &plain) == 1 &&
                      plain.value_or(0) == 1;
        }
        QString error;
        if (covered && !KQGetUniqueKeys(m_target, table->m_name, &m_keys, &error))
            m_keys.clear();
    }
    // The columns may be more than the key, but not fewer: for a key of a and b, the columns a, b
    // and c pin it, while a alone does not.
    for (const QStringList& key : m_keys)
        if (std::all_of(key.begin(), key.end(),
                        [&](const QString& c) { return columns.contains(c); }))
            return true;
    return false;
}

bool KQRowCountsAddUp(KQConnection* connection, const QString& writtenName)
{
    if (!connection || !connection->Database())
        return false;
    // Only PostgreSQL is asked: the answer is true when the table has no user trigger that fires
    // once per statement (bit 1 of tgtype marks the row triggers) and no rewrite rule besides a
    // view's own _RETURN. A query that fails gives false.
    if (connection->m_dbType != KQ_DB_POSTGRESQL)
        return true;
    QString name = writtenName;
    // The name goes into an E'' literal, where a backslash is an escape as well, so both
    // characters are doubled: o'k becomes o''k.
    name.replace(u'\\', QLatin1String("\\\\")).replace(u'\'', QLatin1String("''"));
    const QString regclass = QStringLiteral("to_regclass(E'%1')").arg(name);
    odbc::Statement st(*connection->Database());
    std::optional<QString> count;
    return odbc::Succeeded(KQQueryFirstText(
               st,
               QStringLiteral("SELECT (SELECT COUNT(*) FROM pg_trigger WHERE tgrelid = %1 "
                              "AND NOT tgisinternal AND (tgtype & 1) = 0) + (SELECT "
                              "COUNT(*) FROM pg_rewrite WHERE ev_class = %1 AND "
                              "rulename <> '_RETURN')")
                   .arg(regclass),
               &count)) &&
           count && *count == QLatin1String("0");
}

// Reads the session's own mode, which may differ from the server's global one. Either strict flag
// is enough; no connection or a failed query gives false.
bool KQStrictSqlMode(KQConnection* connection)
{
    if (!connection || !connection->Database())
        return false;
    odbc::Statement st(*connection->Database());
    std::optional<QString> mode;
    return odbc::Succeeded(
               KQQueryFirstText(st, QStringLiteral("SELECT @@SESSION.sql_mode"), &mode)) &&
           mode &&
           (mode->contains(QLatin1String("STRICT_TRANS_TABLES")) ||
            mode->contains(QLatin1String("STRICT_ALL_TABLES")));
}

bool KQIsBaseTable(const KQTableInfo* table)
{
    return IsBaseTable(table);
}
