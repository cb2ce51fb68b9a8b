// The planning of a migration's data step: the columns paired into the target's INSERT, and how
// each source column is read.

#include "sync/migration/migrationsteps.h"

#include "dbaccess/catalog/catalog.h"
#include "dbaccess/connection.h"
#include "dbaccess/names.h"
#include "dbaccess/rows/sqlitefile.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "sync/structure/ddl/ddlcatalog.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace kqsync::migration {

namespace {

// The names of the descriptor's enabled fields in order, or its catalog's columns in catalog
// order when it names none.
QStringList ColumnNames(const KQTableInfo& table, const KQColumnArray& catalog)
{
    // The fallback is decided after filtering, so a descriptor whose fields are all disabled or
    // unnamed also yields the whole catalog, not an empty list.
    QStringList names;
    for (const KQTableField& f : table.Fields())
        if (f.enabled == 1 && !f.name.isEmpty())
            names << f.name;
    if (names.isEmpty())
        for (int i = 0; i < catalog.GetOrigCount(); ++i)
            names << catalog.GetOrigAt(i)->columnName;
    return names;
}

// Returns 1 only with at least one column in `out`, so callers need not handle an empty catalog.
// Zero columns are reported as a missing table. `error` is written without a null check and must
// be valid.
int ReadCatalog(KQConnection* connection, const QString& table, KQColumnArray* out, QString* error)
{
    if (KQGetOrigColumns(connection, table, out) != 1) {
        *error = QStringLiteral("The columns of '%1' could not be read: %2")
                     .arg(table, KQGetOdbcErrorText(nullptr, connection));
        return 0;
    }
    if (out->GetOrigCount() == 0) {
        *error = QStringLiteral("Table '%1' was not found.").arg(table);
        return 0;
    }
    return 1;
}

} // namespace

// Fills the plan in dependent stages: both catalogs, the column pairs, the server-specific column
// notes, then the statement head. Returns 1, or 0 with `*error` set and the plan possibly half
// filled. Lists such as `identityColumns` are appended to and never cleared, so pass a fresh plan;
// `error` must not be null.
int PlanInsert(const KQTableInfo& source, const KQTableInfo& target, InsertPlan* plan,
               QString* error)
{
    KQConnection* sc = source.m_connection;
    KQConnection* tc = target.m_connection;
    const bool isVirtual = KQIsVirtualKind(source.GetKind());
    if (isVirtual) {
        // The columns of the stored SELECT, each described by its table's catalog.
        if (KQGetVirtualOrigColumns(sc, source.m_name, &plan->sourceCatalog) != 1 ||
            plan->sourceCatalog.GetOrigCount() == 0) {
            *error = QStringLiteral("The columns of the virtual table '%1' could not be read.")
                         .arg(source.m_name);
            return 0;
        }
    } else if (!ReadCatalog(sc, source.m_name, &plan->sourceCatalog, error)) {
        return 0;
    }
    if (!ReadCatalog(tc, target.m_name, &plan->targetCatalog, error))
        return 0;
    QStringList sourceNames;
    // A virtual source offers every column of its SELECT; the enabled flags of its descriptor's
    // fields are not consulted.
    if (isVirtual)
        for (int i = 0; i < plan->sourceCatalog.GetOrigCount(); ++i)
            sourceNames << plan->sourceCatalog.GetOrigAt(i)->columnName;
    else
        sourceNames = ColumnNames(source, plan->sourceCatalog);
    if (!KQPairMigrationColumns(sourceNames, plan->sourceCatalog, source.m_name,
                                ColumnNames(target, plan->targetCatalog), plan->targetCatalog,
                                target.m_name, &plan->pairs, error))
        return 0;
    // A target column the server computes (generated) takes no value: the server makes it.
    const QStringList computed = KQGetGeneratedColumns(tc, target.m_name);
    // Dropped after pairing, so the source column matched to a computed target goes with it. With
    // pairs a, b and c and a generated target c, only a and b remain for the INSERT.
    std::erase_if(plan->pairs,
                  [&](const KQMigrationPair& p) { return computed.contains(p.target); });
    bool overriding = false;
    if (tc->m_dbType == KQ_DB_POSTGRESQL) {
        std::vector<KQNativeColumn> native;
        QString nativeError;
        if (!KQReadNativeColumns(tc, target.m_name, &native, &nativeError)) {
            *error = nativeError;
            return 0;
        }
        for (const KQNativeColumn& c : native) {
            // Only the bare type matches: `numeric` is noted, `numeric(10,2)` is not. This stands
            // before the `continue` below, so it also covers columns that are neither serial nor
            // identity.
            if (c.type.compare(QLatin1String("numeric"), Qt::CaseInsensitive) == 0)
                plan->unconstrained << c.name;
            // The suffix test takes in `smallserial` and `bigserial` as well as `serial`.
            const bool serial = c.type.endsWith(QLatin1String("serial"));
            const bool always = c.type.contains(QLatin1String("GENERATED ALWAYS AS IDENTITY"));
            const bool identity = always || c.type.contains(QLatin1String("AS IDENTITY"));
            if (!serial && !identity)
                continue;
            // Only columns that receive a value count. An identity column left out of the pairs is
            // numbered by the server and must not switch on the overriding clause.
            for (const KQMigrationPair& p : plan->pairs)
                if (p.target == c.name) {
                    plan->identityColumns << c.name;
                    // One GENERATED ALWAYS column is enough: PostgreSQL rejects explicit values
                    // for it unless the statement says OVERRIDING SYSTEM VALUE. A BY DEFAULT
                    // identity accepts them as it is.
                    overriding = overriding || always;
                }
        }
    }
    if (tc->m_dbType == KQ_DB_MYSQL) {
        std::vector<KQNativeColumn> native;
        QString nativeError;
        if (!KQReadNativeColumns(tc, target.m_name, &native, &nativeError)) {
            *error = nativeError;
            return 0;
        }
        static const QRegularExpression time(
            QStringLiteral("^(datetime|time|timestamp)(?:\\((\\d+)\\))?"),
            QRegularExpression::CaseInsensitiveOption);
        for (const KQNativeColumn& c : native) {
            const QRegularExpressionMatch m = time.match(c.type);
            if (m.hasMatch())
                plan->fractionDigits[c.name] = m.captured(2).toInt();
        }
    }
    // The column list follows the order of `plan->pairs`, so the values added after the head must
    // keep that order too.
    QStringList columns;
    for (const KQMigrationPair& p : plan->pairs)
        columns << KQQualifyName(QString(), p.target, 1, tc->m_startDelimiter, tc->m_endDelimiter);
    // Both arguments go into one `arg` call, so a `%2` inside a table name is not taken for a
    // placeholder.
    plan->head =
        QStringLiteral("INSERT INTO %1 ( %2 ) ")
            .arg(KQGetQualifiedName(tc, target.m_name, 1), columns.join(QStringLiteral(", ")));
    plan->overriding = overriding;
    // PostgreSQL's grammar wants this clause between the column list and VALUES, hence the head is
    // built in three parts.
    if (overriding)
        plan->head += QStringLiteral("OVERRIDING SYSTEM VALUE ");
    plan->head += QStringLiteral("VALUES ");
    return 1;
}

// Whether both connections are SQLite on the same file (or cannot tell).
bool SameSqliteFile(KQConnection* a, KQConnection* b)
{
    if (a->m_dbType != KQ_DB_SQLITE || b->m_dbType != KQ_DB_SQLITE)
        return false;
    if (a == b)
        return true;
    QString fa;
    QString fb;
    int timeout = 0;
    QString why;
    // An unreadable path counts as the same file. Canonical paths resolve links and relative
    // parts, so two spellings of one file compare equal.
    return !KQSqliteConnectionFile(a, &fa, &timeout, &why) ||
           !KQSqliteConnectionFile(b, &fb, &timeout, &why) ||
           QFileInfo(fa).canonicalFilePath() == QFileInfo(fb).canonicalFilePath();
}

// The source column as its values are read, from its catalog row.
KQMigrationSource DescribeSource(const KQOrigColumn* from, const QString& name, int dbType)
{
    KQMigrationSource s;
    s.name = name;
    s.dbType = dbType;
    // Without a catalog row only the name and the server type are set; the rest keeps its
    // defaults.
    if (!from)
        return s;
    s.sqlType = from->sqlType;
    s.typeName = from->typeName;
    // A size of zero or less becomes -1, so it can't pass for a real precision.
    s.precision = from->columnSize > 0 ? from->columnSize : -1;
    s.decimalDigits = from->decimalDigits;
    const QString type = from->typeName.toLower();
    // MySQL's `float` is single precision, so it is recognised by name whatever SQL type is
    // reported.
    s.single = from->sqlType == SQL_REAL ||
               (dbType == KQ_DB_MYSQL && type == QLatin1String("float"));
    s.withZone = (dbType == KQ_DB_POSTGRESQL &&
                  (type.contains(QLatin1String("zone")) || type.startsWith(QLatin1String("timestamptz")))) ||
                 (dbType == KQ_DB_MYSQL && type == QLatin1String("timestamp"));
    return s;
}

bool IsDateTime(int sqlType)
{
    // ODBC 2 and ODBC 3 number these types differently (SQL_DATE is 9, SQL_TYPE_DATE is 91), so
    // both sets are tested.
    return sqlType == SQL_TYPE_DATE || sqlType == SQL_TYPE_TIME || sqlType == SQL_TYPE_TIMESTAMP ||
           sqlType == SQL_DATE || sqlType == SQL_TIME || sqlType == SQL_TIMESTAMP;
}

} // namespace kqsync::migration

using namespace kqsync::migration;

QString KQBuildMigrationInsertTemplate(KQTableInfo* source, KQTableInfo* target, QString* error)
{
    if (!Open(source) || !Open(target) || source->m_name.isEmpty() || target->m_name.isEmpty())
        return {};
    InsertPlan plan;
    // `PlanInsert` always needs somewhere to write its reason, while `error` here may be null.
    QString reason;
    if (!PlanInsert(*source, *target, &plan, &reason)) {
        if (error)
            *error = reason;
        return {};
    }
    return plan.head;
}
