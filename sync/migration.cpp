// The migration jobs: a table's structure and rows, and stored procedures.

#include "sync/migration.h"

#include "core/appcontext.h"
#include "core/options/comparisonoptions.h"
#include "core/settings/settings.h"
#include "dbaccess/catalog/catalog.h"
#include "dbaccess/connection.h"
#include "dbaccess/names.h"
#include "dbaccess/odbc/dberror.h"
#include "dbaccess/odbc/statement.h"
#include "dbaccess/rows/nativeread.h"
#include "dbaccess/rows/pagedread.h"
#include "dbaccess/rows/recordset.h"
#include "dbaccess/rows/selectbuilder.h"
#include "dbaccess/rows/sqlitefile.h"
#include "dbaccess/rows/valuetext.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/connectionkind.h"
#include "dbaccess/schema/datarowitem.h"
#include "dbaccess/schema/keyitems.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "dbaccess/virtualstatement.h"
#include "sync/ddl/ddlcatalog.h"
#include "sync/ddl/ddlscript.h"
#include "sync/migrationtypes.h"
#include "sync/migrationvalues.h"
#include "sync/migrationwriter.h"
#include "sync/renametable.h"
#include "sync/rowchange.h"
#include "sync/rowcondition.h"
#include "sync/structsync.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace {

QByteArray U8(const QString& s)
{
    return s.toUtf8();
}

const char kRolledBack[] = " The changes of this job were rolled back.";

// KQSetMigrationBulkWrites.
std::atomic<bool> g_bulkWrites{true};

int Setting(const char* key)
{
    return KQGetSettingInt(QString::fromLatin1(KQ_MIGRATION_SECTION), QString::fromLatin1(key), 0,
                           1);
}

// The MariaDB/MySQL session's sql_mode with STRICT_ALL_TABLES added.
QString StrictSqlMode(KQConnection* c)
{
    QString mode;
    try {
        odbc::Statement st(*c->Database());
        std::optional<QString> text;
        if (odbc::Succeeded(KQQueryFirstText(st, QStringLiteral("SELECT @@SESSION.sql_mode"), &text)))
            mode = text.value_or(QString());
    } catch (const std::exception&) {
        return QString();
    }
    const QStringList parts = mode.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (parts.contains(QLatin1String("STRICT_ALL_TABLES")))
        return mode;
    return (parts + QStringList{QStringLiteral("STRICT_ALL_TABLES")}).join(QLatin1Char(','));
}

bool Open(const KQTableInfo* t)
{
    return t && t->m_connection && t->m_connection->IsOpen();
}

// The job's failure into the context and the record's error targets.
void SetError(KQAutoCopyArgs& args, const QString& text, const QString& statement)
{
    if (args.context)
        args.context->setError(text, statement);
    if (args.errorText)
        *args.errorText = text;
    if (args.errorStatement)
        *args.errorStatement = statement;
}

QString ErrorText(const KQAutoCopyArgs& args)
{
    if (args.context)
        return args.context->errorText();
    return args.errorText ? *args.errorText : QString();
}

QString ErrorStatement(const KQAutoCopyArgs& args)
{
    if (args.context)
        return args.context->errorStatement();
    return args.errorStatement ? *args.errorStatement : QString();
}

bool StopRequested(const KQAutoCopyArgs& args)
{
    if (args.context)
        return args.context->stopRequested();
    return args.stop && args.stop->load() != 0;
}

void SetRange(const KQAutoCopyArgs& args, std::int64_t n)
{
    if (args.context)
        args.context->setRange(n);
}

void Step(const KQAutoCopyArgs& args)
{
    if (args.context)
        args.context->step();
}

// The report row with the record's own error texts.
void AddReportRow(KQAutoCopyArgs args)
{
    if (args.reportFile.isEmpty())
        return;
    QString text = ErrorText(args);
    QString statement = ErrorStatement(args);
    args.errorText = &text;
    args.errorStatement = &statement;
    KQAddMigrationReportRow(&args);
}

// The names of the descriptor's enabled fields in order, or its catalog's columns in catalog
// order when it names none.
QStringList ColumnNames(const KQTableInfo& table, const KQColumnArray& catalog)
{
    QStringList names;
    for (const KQTableField& f : table.Fields())
        if (f.enabled == 1 && !f.name.isEmpty())
            names << f.name;
    if (names.isEmpty())
        for (int i = 0; i < catalog.GetOrigCount(); ++i)
            names << catalog.GetOrigAt(i)->columnName;
    return names;
}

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

// Everything the data step needs about the target's INSERT.
struct InsertPlan
{
    KQColumnArray sourceCatalog;
    KQColumnArray targetCatalog;
    std::vector<KQMigrationPair> pairs;
    QString head;                // "INSERT INTO t ( a, b ) [OVERRIDING SYSTEM VALUE ]VALUES "
    QStringList identityColumns; // PostgreSQL serial and identity columns of the target
    bool overriding = false;     // one of them is GENERATED ALWAYS
    QStringList unconstrained;   // PostgreSQL numeric columns of the target without a scale
};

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
    if (isVirtual)
        for (int i = 0; i < plan->sourceCatalog.GetOrigCount(); ++i)
            sourceNames << plan->sourceCatalog.GetOrigAt(i)->columnName;
    else
        sourceNames = ColumnNames(source, plan->sourceCatalog);
    if (!KQPairMigrationColumns(sourceNames, plan->sourceCatalog, source.m_name,
                                ColumnNames(target, plan->targetCatalog), plan->targetCatalog,
                                target.m_name, &plan->pairs, error))
        return 0;
    bool overriding = false;
    if (tc->m_dbType == KQ_DB_POSTGRESQL) {
        std::vector<KQNativeColumn> native;
        QString nativeError;
        if (!KQReadNativeColumns(tc, target.m_name, &native, &nativeError)) {
            *error = nativeError;
            return 0;
        }
        for (const KQNativeColumn& c : native) {
            if (c.type.compare(QLatin1String("numeric"), Qt::CaseInsensitive) == 0)
                plan->unconstrained << c.name;
            const bool serial = c.type.endsWith(QLatin1String("serial"));
            const bool always = c.type.contains(QLatin1String("GENERATED ALWAYS AS IDENTITY"));
            const bool identity = always || c.type.contains(QLatin1String("AS IDENTITY"));
            if (!serial && !identity)
                continue;
            for (const KQMigrationPair& p : plan->pairs)
                if (p.target == c.name) {
                    plan->identityColumns << c.name;
                    overriding = overriding || always;
                }
        }
    }
    QStringList columns;
    for (const KQMigrationPair& p : plan->pairs)
        columns << KQQualifyName(QString(), p.target, 1, tc->m_startDelimiter, tc->m_endDelimiter);
    plan->head =
        QStringLiteral("INSERT INTO %1 ( %2 ) ")
            .arg(KQGetQualifiedName(tc, target.m_name, 1), columns.join(QStringLiteral(", ")));
    plan->overriding = overriding;
    if (overriding)
        plan->head += QStringLiteral("OVERRIDING SYSTEM VALUE ");
    plan->head += QStringLiteral("VALUES ");
    return 1;
}

// PostgreSQL: each serial or identity column's sequence moved to the column's largest value, so
// that the next row without a key does not collide with a copied one.
int AdvanceSequences(KQConnection* tc, const QString& table, const QStringList& columns,
                     QString* error, QString* statement)
{
    const QString qualified = KQGetQualifiedName(tc, table, 1);
    for (const QString& column : columns) {
        const QString quoted =
            KQQualifyName(QString(), column, 1, tc->m_startDelimiter, tc->m_endDelimiter);
        const QString sql = QStringLiteral("SELECT setval(pg_get_serial_sequence(?, ?), max(%1)) "
                                           "FROM %2 HAVING max(%1) IS NOT NULL")
                                .arg(quoted, qualified);
        const KQValue name = KQValue::Text(qualified);
        const KQValue col = KQValue::Text(column);
        std::vector<KQBoundValue> values(2);
        values[0].value = &name;
        values[1].value = &col;
        std::int64_t count = 0;
        if (!tc->ExecBound(sql, values, &count, error)) {
            *statement = sql;
            return 0;
        }
    }
    return 1;
}

// A SQLite index's own CREATE INDEX text, made to name the given table of the target; empty
// when the text cannot be read.
QString SqliteIndexOn(KQConnection* source, const QString& index, KQConnection* target,
                      const QString& table)
{
    QString text;
    try {
        odbc::Statement st(*source->Database());
        std::optional<QString> sql;
        if (!odbc::Succeeded(KQDdlExecWithParams(
                st,
                QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'index' AND "
                               "name = ?"),
                {index})) ||
            !odbc::Succeeded(st.fetch()) || !odbc::Succeeded(st.getText(1, &sql)) || !sql)
            return {};
        text = *sql;
    } catch (const std::exception&) {
        return {};
    }
    // CREATE [UNIQUE] INDEX name ON table (...): the table is what stands between the last
    // " ON " before the first parenthesis and that parenthesis.
    const qsizetype open = text.indexOf(QLatin1Char('('));
    static const QRegularExpression on(QStringLiteral("\\sON\\s"),
                                       QRegularExpression::CaseInsensitiveOption);
    QRegularExpressionMatchIterator it = on.globalMatch(text.left(open));
    QRegularExpressionMatch last;
    while (it.hasNext())
        last = it.next();
    if (open < 0 || !last.hasMatch())
        return {};
    return text.left(last.capturedEnd()) + KQGetQualifiedName(target, table, 1) + QLatin1Char(' ') +
           text.mid(open);
}

// The rows of a catalog query with the texts bound as its parameters; false with the driver's
// text.
bool CatalogRows(KQConnection* connection, const QString& sql, const QStringList& params,
                 int columns, std::vector<QStringList>* out, QString* error)
{
    out->clear();
    try {
        odbc::Statement st(*connection->Database());
        SQLRETURN rc = st.ok() ? KQDdlExecWithParams(st, sql, params) : SQLRETURN(SQL_ERROR);
        while (odbc::Succeeded(rc) && odbc::Succeeded(rc = st.fetch())) {
            QStringList row;
            for (int i = 1; i <= columns; ++i) {
                std::optional<QString> text;
                st.getText(static_cast<SQLUSMALLINT>(i), &text);
                row << text.value_or(QString());
            }
            out->push_back(row);
        }
        if (rc != SQL_NO_DATA) {
            *error = KQGetOdbcErrorText(st.ok() ? st.handle() : nullptr, connection);
            return false;
        }
    } catch (const std::exception& e) {
        *error = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

// One ALTER TABLE of the new table for each catalog row (constraint name, then its text): the
// pattern takes the table, the quoted constraint name and the row's second value.
bool AlterEachConstraint(KQConnection* tc, const QString& newName,
                         const std::vector<QStringList>& rows, const QString& pattern,
                         QString* error, QString* statement)
{
    const QString qualified = KQGetQualifiedName(tc, newName, 1);
    for (const QStringList& row : rows) {
        *statement = pattern.arg(
            qualified,
            KQQualifyName(QString(), row.value(0), 1, tc->m_startDelimiter, tc->m_endDelimiter),
            row.value(1));
        if (!tc->ExecDirect(*statement, error))
            return false;
    }
    return true;
}
// CHECK constraints, which the column, key and index catalogs do not describe: carried from
// PostgreSQL to PostgreSQL and from MySQL/MariaDB to MySQL/MariaDB after the CREATE TABLE, and
// named in the job's notes where they are not. False with the reason when a statement fails.
bool CarryCheckConstraints(KQConnection* sc, const QString& table, KQConnection* tc,
                           const QString& newName, QStringList* notes, QString* error,
                           QString* statement)
{
    std::vector<QStringList> rows;
    if (sc->m_dbType == KQ_DB_POSTGRESQL) {
        if (!CatalogRows(sc,
                         QStringLiteral("SELECT conname, pg_get_constraintdef(oid) FROM "
                                        "pg_catalog.pg_constraint WHERE contype = 'c' AND "
                                        "conrelid = CAST(? AS regclass) ORDER BY conname"),
                         {KQGetQualifiedName(sc, table, 1)}, 2, &rows, error))
            return false;
    } else if (sc->m_dbType == KQ_DB_MYSQL) {
        if (!CatalogRows(sc,
                         QStringLiteral("SELECT CONSTRAINT_NAME, CONCAT('CHECK (', CHECK_CLAUSE, "
                                        "')') FROM information_schema.CHECK_CONSTRAINTS WHERE "
                                        "CONSTRAINT_SCHEMA = COALESCE(NULLIF(?, ''), DATABASE()) "
                                        "AND TABLE_NAME = ? ORDER BY CONSTRAINT_NAME"),
                         {KQGetQualifier(sc), table}, 2, &rows, error))
            return false;
    } else if (sc->m_dbType == KQ_DB_SQLITE) {
        // SQLite keeps them only inside its CREATE TABLE text.
        if (!CatalogRows(sc,
                         QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND "
                                        "name = ?"),
                         {table}, 1, &rows, error))
            return false;
        static const QRegularExpression check(QStringLiteral("\\bCHECK\\s*\\("),
                                              QRegularExpression::CaseInsensitiveOption);
        if (!rows.empty() && check.match(rows.front().value(0)).hasMatch())
            notes->append(QStringLiteral("The CHECK constraints written in the CREATE TABLE "
                                         "text of the source table were not carried."));
        return true;
    }
    if (rows.empty())
        return true;
    if (sc->m_dbType != tc->m_dbType) {
        QStringList left;
        for (const QStringList& row : rows)
            left << row.value(0) + QLatin1Char(' ') + row.value(1);
        notes->append(QStringLiteral("CHECK constraints the target does not get: %1.")
                          .arg(left.join(QStringLiteral(", "))));
        return true;
    }
    return AlterEachConstraint(
        tc, newName, rows, QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT %2 %3"), error, statement);
}

// PostgreSQL foreign keys that are DEFERRABLE: so again on a PostgreSQL target, named in the
// job's notes elsewhere.
bool CarryDeferrableForeignKeys(KQConnection* sc, const QString& table, KQConnection* tc,
                                const QString& newName, QStringList* notes, QString* error,
                                QString* statement)
{
    if (sc->m_dbType != KQ_DB_POSTGRESQL)
        return true;
    std::vector<QStringList> rows;
    if (!CatalogRows(sc,
                     QStringLiteral("SELECT conname, CASE WHEN condeferred THEN 'DEFERRED' ELSE "
                                    "'IMMEDIATE' END FROM pg_catalog.pg_constraint WHERE contype "
                                    "= 'f' AND condeferrable AND conrelid = CAST(? AS regclass) "
                                    "ORDER BY conname"),
                     {KQGetQualifiedName(sc, table, 1)}, 2, &rows, error))
        return false;
    if (rows.empty())
        return true;
    if (tc->m_dbType != KQ_DB_POSTGRESQL) {
        QStringList names;
        for (const QStringList& row : rows)
            names << row.value(0);
        notes->append(QStringLiteral("Deferrable foreign keys the target checks at once: %1.")
                          .arg(names.join(QStringLiteral(", "))));
        return true;
    }
    return AlterEachConstraint(
        tc, newName, rows,
        QStringLiteral("ALTER TABLE %1 ALTER CONSTRAINT %2 DEFERRABLE INITIALLY %3"), error,
        statement);
}

// The structure step: the CREATE TABLE written for the target under the new name, then, as the
// settings say, its primary key, indexes and foreign keys. Every script is built for the target
// and the new name by the DDL builders; none is edited as text.
int MigrateStructure(KQAutoCopyArgs& args, const QString& newName, bool* created)
{
    KQTableInfo* source = args.firstTable;
    // The DDL builders write for a target that names the table to create.
    KQTableInfo targetTable = *args.secondTable;
    targetTable.m_name = newName;
    KQTableInfo* target = &targetTable;
    KQConnection* tc = target->m_connection;
    SetRange(args, 3);
    QString statement;
    try {
        QString error;
        QStringList mapped;
        QString script;
        QString keyNote;
        const bool mappedTypes = KQMigrationNeedsTypeMapping(source->m_connection, tc);
        if (mappedTypes) {
            if (!KQCreateMigrationTableScript(source, target, newName, &script, &mapped, &error,
                                              args.data != 0, &keyNote)) {
                SetError(args, error, QString());
                return 0;
            }
        } else {
            script = KQCreateSqlScriptTable(source, tc->m_startDelimiter, tc->m_endDelimiter,
                                            newName, target, 1, &error);
        }
        if (script.isEmpty()) {
            SetError(
                args,
                QStringLiteral("The table '%1' could not be scripted: %2")
                    .arg(source->m_name, error.isEmpty() ? QStringLiteral("no columns") : error),
                QString());
            return 0;
        }
        Step(args);
        statement = script;
        try {
            tc->ExecuteSQL(script);
        } catch (const odbc::DbError& e) {
            SetError(args,
                     QStringLiteral("The table '%1' was not created: %2").arg(newName, e.message()),
                     script);
            return 0;
        }
        *created = true;
        QString pkName;
        if (mappedTypes) {
            // The mapped CREATE TABLE carries the key; its name only keeps its index out.
            KQCreateSqlScriptPrimaryKey(source, &pkName, &error);
            error.clear();
        } else if (Setting(KQ_MIGRATION_PRIMARY_KEY) > 0) {
            statement = KQCreateSqlScriptPrimaryKey(source, &pkName, &error, target, newName);
            if (!error.isEmpty()) {
                SetError(args, error, QString());
                return 0;
            }
            KQExecuteScript(tc, statement);
        }
        QStringList indexesLeftOut;
        if (Setting(KQ_MIGRATION_INDEXES) > 0) {
            statement =
                KQCreateSqlScriptIndexes(source, pkName, &error, target, newName, &indexesLeftOut);
            if (!error.isEmpty()) {
                SetError(args, error, QString());
                return 0;
            }
            KQExecuteScript(tc, statement);
            if (!indexesLeftOut.isEmpty() && source->m_connection->m_dbType == KQ_DB_SQLITE &&
                tc->m_dbType == KQ_DB_SQLITE) {
                // SQLite to SQLite: each such index as SQLite keeps its text, on the new table.
                const QStringList all = indexesLeftOut;
                for (const QString& index : all) {
                    statement = SqliteIndexOn(source->m_connection, index, tc, newName);
                    if (statement.isEmpty())
                        continue;
                    tc->ExecuteSQL(statement);
                    indexesLeftOut.removeAll(index);
                }
            }
        }
        QStringList notes;
        if (!keyNote.isEmpty())
            notes << keyNote;
        if (!CarryCheckConstraints(source->m_connection, source->m_name, tc, newName, &notes,
                                   &error, &statement)) {
            SetError(args, error, statement);
            return 0;
        }
        if (Setting(KQ_MIGRATION_FOREIGN_KEYS) > 0) {
            // A migrated key keeps its actions, whatever the comparison looks at.
            KQComparisonOptions options = KQCurrentComparisonOptions();
            options.ForeignKeyFlags.nUpdateRule = 1;
            options.ForeignKeyFlags.nDeleteRule = 1;
            statement = KQCreateSqlScriptForeignKey(source, options, &error, target, newName);
            if (!error.isEmpty()) {
                SetError(args, error, QString());
                return 0;
            }
            KQExecuteScript(tc, statement);
            // The key scripts leave out an ON UPDATE SET NULL (some DBMSs refuse it).
            KQForeignKeyArray keys;
            if (KQGetForeignKeyProperties(source->m_connection, source->m_name, &keys)) {
                QStringList setNull;
                for (int i = 0; i < keys.GetSize(); ++i)
                    if (keys.GetAt(i)->m_updateRule.compare(QLatin1String("set null"),
                                                            Qt::CaseInsensitive) == 0 &&
                        !setNull.contains(keys.GetAt(i)->m_fkName))
                        setNull << keys.GetAt(i)->m_fkName;
                if (!setNull.isEmpty())
                    notes << QStringLiteral("Foreign keys created without their ON UPDATE SET "
                                            "NULL: %1.")
                                 .arg(setNull.join(QStringLiteral(", ")));
            }
            if (!CarryDeferrableForeignKeys(source->m_connection, source->m_name, tc, newName,
                                            &notes, &error, &statement)) {
                SetError(args, error, statement);
                return 0;
            }
        }
        if (!mapped.isEmpty()) {
            notes << QStringLiteral("Defaults the target does not take were left out: %1.")
                         .arg(mapped.join(QStringLiteral(", ")));
            KQTrace("Migration Table Structure: defaults left out - '%s'\n",
                    U8(mapped.join(QStringLiteral(", "))).constData());
        }
        if (!indexesLeftOut.isEmpty()) {
            notes << QStringLiteral("Indexes on expressions or with a condition that the target "
                                    "cannot take were left out: %1.")
                         .arg(indexesLeftOut.join(QStringLiteral(", ")));
            KQTrace("Migration Table Structure: indexes left out - '%s'\n",
                    U8(indexesLeftOut.join(QStringLiteral(", "))).constData());
        }
        args.notes = notes.join(QLatin1Char(' '));
        Step(args);
        return 1;
    } catch (const odbc::DbError& e) {
        SetError(args, e.message(), e.statement().isEmpty() ? statement : e.statement());
    } catch (const std::bad_alloc&) {
        SetError(args, QStringLiteral("Out of memory."), statement);
    }
    return 0;
}

// How the data step reads one pair's source column: the select items and the kind of its
// values.
struct ReadPlan
{
    KQMigrationSource source;
    int value = -1;           // the item of the value (its text, its bytes, or hex of bytes)
    int real = -1;            // SQLite: the item of the exact REAL, where the column holds some
    int kind = -1;            // SQLite: the item of typeof() where the column holds several kinds
    KQMigrationKind fixed = KQMigrationKind::Text; // the kind where no item tells it
    bool hex = false;         // the value item is hexadecimal of bytes
    bool padded = false;      // the source pads its values: the pad is not copied
};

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
    if (!from)
        return s;
    s.sqlType = from->sqlType;
    s.typeName = from->typeName;
    s.precision = from->columnSize > 0 ? from->columnSize : -1;
    s.decimalDigits = from->decimalDigits;
    const QString type = from->typeName.toLower();
    s.single = from->sqlType == SQL_REAL ||
               (dbType == KQ_DB_MYSQL && type == QLatin1String("float"));
    s.withZone = (dbType == KQ_DB_POSTGRESQL &&
                  (type.contains(QLatin1String("zone")) || type.startsWith(QLatin1String("timestamptz")))) ||
                 (dbType == KQ_DB_MYSQL && type == QLatin1String("timestamp"));
    return s;
}

bool IsDateTime(int sqlType)
{
    return sqlType == SQL_TYPE_DATE || sqlType == SQL_TYPE_TIME || sqlType == SQL_TYPE_TIMESTAMP ||
           sqlType == SQL_DATE || sqlType == SQL_TIME || sqlType == SQL_TIMESTAMP;
}

// The cell of one pair from the current row.
void ReadCell(const KQRecordset& rs, const ReadPlan& plan, KQValue* scratch, KQMigrationCell* out)
{
    KQMigrationKind kind = plan.fixed;
    if (plan.kind >= 0) {
        rs.ReadValue(plan.kind, scratch);
        const QString& t = scratch->text();
        kind = scratch->isNull() || t == QLatin1String("null") ? KQMigrationKind::Null
               : t == QLatin1String("integer")                 ? KQMigrationKind::Integer
               : t == QLatin1String("real")                    ? KQMigrationKind::Real
               : t == QLatin1String("blob")                    ? KQMigrationKind::Bytes
                                                               : KQMigrationKind::Text;
    }
    if (kind == KQMigrationKind::Real && plan.real >= 0) {
        rs.ReadValue(plan.real, &out->value);
    } else {
        rs.ReadValue(plan.value, &out->value);
    }
    if (out->value.isNull()) {
        out->kind = KQMigrationKind::Null;
        return;
    }
    if (out->value.isBinary()) {
        out->kind = KQMigrationKind::Bytes;
        return;
    }
    if (kind == KQMigrationKind::Bytes && plan.hex) {
        out->value = KQValue::Binary(QByteArray::fromHex(out->value.text().toLatin1()));
        out->kind = KQMigrationKind::Bytes;
        return;
    }
    out->kind = kind == KQMigrationKind::Bytes ? KQMigrationKind::Text : kind;
    if (plan.padded && out->value.text().endsWith(QLatin1Char(' ')))
        out->value = KQValue::Text(KQCutPadBlanks(out->value.text()).toString());
}

// The data step into the target descriptor's table, through the bulk route when one is given
// (which then holds the transaction: the caller commits or rolls it back), else one INSERT a
// row through the target's connection. rows receives the rows written, cleared the rows the
// clear deleted; identityColumns the target's identity columns whose sequences the bulk
// route's caller moves after its commit (the ODBC route moves them itself).
int MigrateData(KQAutoCopyArgs& args, int clearTarget, KQMigrationWriter* bulk,
                std::int64_t* rows, std::int64_t* total, std::int64_t* cleared,
                QStringList* identityColumns)
{
    KQTableInfo* source = args.firstTable;
    KQTableInfo* target = args.secondTable;
    KQConnection* sc = source->m_connection;
    KQConnection* tc = target->m_connection;
    *rows = 0;
    *total = 0;
    *cleared = 0;
    KQTrace("Migration Table Data: Begin\n");
    if (source->m_name.isEmpty() || target->m_name.isEmpty())
        return 0;
    KQTrace("Migration Table Data: From - '%s' To - '%s' \n", U8(source->m_name).constData(),
            U8(target->m_name).constData());
    const bool isVirtual = KQIsVirtualKind(source->GetKind());
    QString definition;
    if (isVirtual) {
        definition = KQGetConSettingString(QStringLiteral("CUSTOMTABLE_") + sc->m_dataSourceName,
                                           source->m_name, QString(), 0)
                         .trimmed();
        while (definition.endsWith(QLatin1Char(';')))
            definition = definition.chopped(1).trimmed();
        if (definition.isEmpty()) {
            SetError(
                args,
                QStringLiteral("The virtual table '%1' has no stored SELECT.").arg(source->m_name),
                QString());
            return 0;
        }
        QString refused;
        if (!KQCheckVirtualTableStatement(definition, sc, source->m_name, &refused)) {
            SetError(args, refused, QString());
            return 0;
        }
    }

    InsertPlan plan;
    QString error;
    if (!PlanInsert(*source, *target, &plan, &error)) {
        KQTrace("Migration Table Data: Template insert string is empty\n");
        SetError(args, error, QString());
        return 0;
    }
    const QString sourceName = KQGetQualifiedName(sc, source->m_name, 1);
    // With the bulk route the rows are read as the comparison reads them: through the source
    // DBMS's own client library, each cell as the driver would give it (a SQLite source from
    // its file, unless the rows go into that same file).
    std::unique_ptr<KQNativeRead> native;
    if (bulk && !isVirtual && !SameSqliteFile(sc, tc)) {
        QString why;
        native = KQNativeRead::Open(sc, &why);
        if (!native)
            KQTrace("Migration Table Data: the source is read through ODBC (%s)\n",
                    U8(why).constData());
    }
    const bool sqliteSource = !isVirtual && sc->m_dbType == KQ_DB_SQLITE;
    std::vector<int> classes;
    if (sqliteSource) {
        QStringList names;
        for (const KQMigrationPair& p : plan.pairs)
            names << p.source;
        if (!KQReadSqliteStorageClasses(sc, sourceName, names, &classes, &error)) {
            SetError(args, error, QString());
            return 0;
        }
    }

    // What each pair reads, what its target is, and whether its values can reach it at all:
    // a column they cannot is refused before anything is written.
    QStringList selectList;
    std::vector<short> columnTypes;
    std::vector<ReadPlan> reads;
    std::vector<const KQOrigColumn*> targetColumns;
    std::vector<KQMigrationWatch> watches;
    QStringList refusals;
    const auto item = [&](const QString& text, short type = 0) {
        selectList << text;
        columnTypes.resize(static_cast<size_t>(selectList.size()), 0);
        columnTypes.back() = type;
        return static_cast<int>(selectList.size()) - 1;
    };
    for (size_t at = 0; at < plan.pairs.size(); ++at) {
        const KQMigrationPair& p = plan.pairs[at];
        const QString q =
            KQQualifyName(QString(), p.source, 1, sc->m_startDelimiter, sc->m_endDelimiter);
        const KQOrigColumn* from = plan.sourceCatalog.FindOrigColumn(p.source);
        ReadPlan r;
        r.source = DescribeSource(from, p.source, sc->m_dbType);
        r.fixed = from ? KQMigrationColumnKind(from->sqlType) : KQMigrationKind::Text;
        r.padded = from && kqsync::PadsItsValues(*sc, *from);
        if (isVirtual) {
            r.value = static_cast<int>(at);
        } else if (sqliteSource) {
            // Each value with its own kind: integers and texts as their text, blobs as
            // hexadecimal (whatever the column is declared), reals with every digit.
            const int held = classes[at];
            r.source.sqliteClasses = held;
            r.padded = false;
            const int single = held & (held - 1) ? 0 : held;
            if (single == KQ_SQLITE_HOLDS_REAL) {
                r.value = item(KQSqliteExactRealItem(q), SQL_DOUBLE);
                r.fixed = KQMigrationKind::Real;
            } else if (single == KQ_SQLITE_HOLDS_BLOB && native) {
                // Read from the file, a blob is its bytes whatever the column is declared.
                r.value = item(q);
                r.fixed = KQMigrationKind::Bytes;
            } else if (single == KQ_SQLITE_HOLDS_BLOB) {
                // hex() of NULL is ''.
                r.value = item(QStringLiteral("CASE typeof(%1) WHEN 'blob' THEN hex(%1) END AS %1").arg(q));
                r.fixed = KQMigrationKind::Bytes;
                r.hex = true;
            } else if (single != 0 || held == 0) {
                r.value = item(QStringLiteral("CAST(%1 AS TEXT) AS %1").arg(q));
                r.fixed = single == KQ_SQLITE_HOLDS_INTEGER ? KQMigrationKind::Integer
                                                            : KQMigrationKind::Text;
            } else {
                r.value = item(QStringLiteral("CASE typeof(%1) WHEN 'blob' THEN hex(%1) WHEN "
                                              "'real' THEN NULL ELSE CAST(%1 AS TEXT) END AS %1")
                                   .arg(q));
                r.hex = true;
                if (held & KQ_SQLITE_HOLDS_REAL)
                    r.real = item(KQSqliteExactRealItem(
                                      QStringLiteral("(CASE WHEN typeof(%1) = 'real' THEN %1 END)").arg(q),
                                      KQQualifyName(QString(), QStringLiteral("kq_real_%1").arg(at), 1,
                                                    sc->m_startDelimiter, sc->m_endDelimiter)),
                                  SQL_DOUBLE);
                r.kind = item(QStringLiteral("typeof(%1)").arg(q));
            }
        } else if (from && IsDateTime(from->sqlType) &&
                   (sc->m_dbType == KQ_DB_POSTGRESQL || sc->m_dbType == KQ_DB_MYSQL)) {
            // The server's own text: a date before Christ, 'infinity' and the declared
            // fraction digits as it keeps them.
            r.value = item(sc->m_dbType == KQ_DB_POSTGRESQL
                               ? QStringLiteral("CAST(%1 AS text) AS %1").arg(q)
                               : QStringLiteral("CAST(%1 AS CHAR) AS %1").arg(q));
        } else if (from && from->sqlType == SQL_GUID && sc->m_dbType == KQ_DB_POSTGRESQL) {
            r.value = item(QStringLiteral("CAST(%1 AS text) AS %1").arg(q));
        } else {
            r.value = item(q);
        }
        const KQOrigColumn* to = plan.targetCatalog.FindOrigColumn(p.target);
        targetColumns.push_back(to);
        KQMigrationTarget t =
            to ? KQDescribeMigrationTarget(*to, tc->m_dbType) : KQMigrationTarget();
        if (plan.unconstrained.contains(p.target))
            t.scale = -1; // keeps every decimal place it is given
        if (to && !isVirtual) {
            const QString why = KQMigrationColumnRefusal(r.source, t);
            if (!why.isEmpty())
                refusals << why;
        }
        watches.emplace_back(r.source, t);
        reads.push_back(r);
    }
    if (!refusals.isEmpty()) {
        SetError(args,
                 QStringLiteral("The data of '%1' was not copied: %2.")
                     .arg(source->m_name, refusals.join(QStringLiteral("; "))),
                 QString());
        return 0;
    }
    QString select;
    std::int64_t count = 0;
    if (isVirtual) {
        // A virtual table's rows are those of its SELECT; its columns are found by name in
        // the result below.
        select = definition;
        count = KQGetRecordCountBySql(sc, KQBuildDefinitionCountSql(sc, definition));
    } else {
        select = QStringLiteral("SELECT %1 FROM %2")
                     .arg(selectList.join(QStringLiteral(", ")), sourceName);
        count = KQGetTableRecordCount(sc, sourceName, QString(), KQTableText::Quoted);
    }
    *total = std::max<std::int64_t>(count, 0);
    SetRange(args, *total);

    KQLongOperationContext* ctx = args.context;
    std::unique_ptr<KQMigrationWriter> rowsWriter;
    KQMigrationWriter* writer = bulk;
    if (!writer) {
        rowsWriter = KQMigrationWriter::OpenRows(tc, ctx);
        writer = rowsWriter.get();
    }
    QStringList columns;
    for (const KQMigrationPair& p : plan.pairs)
        columns << KQQualifyName(QString(), p.target, 1, tc->m_startDelimiter, tc->m_endDelimiter);
    writer->SetTable(KQGetQualifiedName(tc, target->m_name, 1), columns, targetColumns,
                     plan.overriding);
    KQTrace("Migration Table Data: written through %s\n", U8(writer->RouteName()).constData());
    QString failed;
    if (clearTarget)
        KQTrace("Migration Table Data: delete old records\n");
    if (!writer->Begin(clearTarget != 0, cleared, &error, &failed)) {
        KQTrace("Migration Table Data: Error - '%s' Details - '%s'\n", U8(error).constData(),
                U8(failed).constData());
        SetError(args, error, failed);
        return 0;
    }

    // A source on the target's own connection whose results stream is read through a second
    // connection: the open read would hold the connection the INSERTs need.
    std::unique_ptr<KQConnection> companion;
    KQConnection* reader = sc;
    // Where the driver would hold the whole result, the rows come a page at a time from a
    // numbered copy of them (one consistent read), made on a connection of its own.
    std::size_t pageRows = 0;
    if (!isVirtual && !native && KQReadsInPages(sc)) {
        QStringList names;
        for (const KQMigrationPair& p : plan.pairs)
            names << p.source;
        KQColumnArray catalog;
        {
            const KQCatalogKindScope kindScope(sc, source->GetKind());
            KQGetOrigColumns(sc, source->m_name, &catalog);
        }
        companion = sc->OpenCompanion(&error);
        if (!companion) {
            SetError(args, error, QString());
            return 0;
        }
        reader = companion.get();
        pageRows = KQPageRowsFor(catalog, &names);
    }
    if (!companion && sc == tc && sc->Database() && sc->Database()->streamsResults()) {
        companion = sc->OpenCompanion(&error);
        if (!companion) {
            SetError(args, error, QString());
            return 0;
        }
        reader = companion.get();
    }

    KQRecordset rs(reader);
    odbc::CursorOptions readOptions;
    readOptions.columnTypes = columnTypes;
    rs.SetCursorOptions(KQRecordset::CursorOptionsFor(reader->m_dbType, readOptions));
    rs.SetPageRows(pageRows);
    if (native)
        rs.SetNativeRead(native.get(), select);
    if (ctx)
        ctx->registerRecordset(&rs);
    int result = 1;
    try {
        rs.Open(select);
        const int n = static_cast<int>(plan.pairs.size());
        if (isVirtual) {
            // The result column of each pair in a virtual table's own SELECT: the column of that
            // name (its alias, or the column itself).
            for (int i = 0; i < n; ++i) {
                const QString& name = plan.pairs[static_cast<size_t>(i)].source;
                int found = -1;
                for (int k = 0; found < 0 && k < rs.GetODBCFieldCount(); ++k) {
                    KQFieldInfo info;
                    rs.GetODBCFieldInfo(k, info);
                    if (info.m_strName.compare(name, Qt::CaseInsensitive) == 0)
                        found = k;
                }
                if (found < 0 && result == 1) {
                    SetError(args,
                             QStringLiteral("Column '%1' is not in the result of the virtual "
                                            "table '%2'.")
                                 .arg(name, source->m_name),
                             select);
                    result = 0;
                }
                reads[static_cast<size_t>(i)].value = found;
            }
        }
        std::vector<KQMigrationCell> cells(static_cast<size_t>(n));
        std::vector<KQMigrationSent> sent(static_cast<size_t>(n));
        KQValue scratch;
        while (result == 1 && !rs.IsEOF()) {
            for (size_t at = 0; at < cells.size(); ++at) {
                ReadCell(rs, reads[at], &scratch, &cells[at]);
                QString refused;
                if (!watches[at].Send(cells[at], &sent[at], &refused)) {
                    SetError(args, refused,
                             writer->Statement() + QStringLiteral(" -- row %1").arg(*rows + 1));
                    result = 0;
                    break;
                }
            }
            if (result == 0)
                break;
            if (!writer->Add(sent, &error, &failed)) {
                KQTrace("Migration Table Data: Execute Error - '%s' Details - '%s'\n",
                        U8(error).constData(), U8(failed).constData());
                SetError(args, error, failed);
                result = 0;
                break;
            }
            ++*rows;
            Step(args);
            if (StopRequested(args))
                break;
            rs.MoveNext();
        }
        if (result == 1 && !StopRequested(args) && !writer->Flush(&error, &failed)) {
            KQTrace("Migration Table Data: Execute Error - '%s' Details - '%s'\n",
                    U8(error).constData(), U8(failed).constData());
            SetError(args, error, failed);
            result = 0;
        }
        if (result == 1 && rs.IsStopped() && !StopRequested(args))
            result = 0;
    } catch (const odbc::DbError& e) {
        KQTrace("Migration Table Data: CDBException(end) - '%s' Details - '%s'\n",
                U8(e.message()).constData(), U8(e.statement()).constData());
        SetError(args, e.message(), e.statement().isEmpty() ? select : e.statement());
        result = 0;
    } catch (const std::bad_alloc&) {
        SetError(args, QStringLiteral("Out of memory."), writer->Statement());
        result = 0;
    }
    if (ctx)
        ctx->unregisterStatement(&rs);
    rs.Close();
    rowsWriter.reset();
    if (result == 1 && !StopRequested(args) && !bulk && !plan.identityColumns.isEmpty()) {
        QString statement;
        if (!AdvanceSequences(tc, target->m_name, plan.identityColumns, &error, &statement)) {
            SetError(args, error, statement);
            result = 0;
        }
    }
    QStringList notes;
    for (const KQMigrationWatch& w : watches)
        w.Note(&notes);
    if (!notes.isEmpty()) {
        args.notes = notes.join(QLatin1Char(' '));
        KQTrace("Migration Table Data: %s\n", U8(args.notes).constData());
    }
    if (bulk && identityColumns)
        *identityColumns = plan.identityColumns;
    KQTrace("Migration Table Data: END\n");
    return result;
}

} // namespace

QString KQBuildMigrationInsertTemplate(KQTableInfo* source, KQTableInfo* target, QString* error)
{
    if (!Open(source) || !Open(target) || source->m_name.isEmpty() || target->m_name.isEmpty())
        return {};
    InsertPlan plan;
    QString reason;
    if (!PlanInsert(*source, *target, &plan, &reason)) {
        if (error)
            *error = reason;
        return {};
    }
    return plan.head;
}

int KQMigrateTable(KQAutoCopyArgs args)
{
    KQTableInfo* source = args.firstTable;
    KQTableInfo* target = args.secondTable;
    if (!source || !target || !source->m_connection || !Open(target))
        return 0;
    KQConnection* tc = target->m_connection;
    const bool both = args.structure && args.data;
    const QString newName = args.name.isEmpty() ? source->m_name : args.name;
    args.total = 0;
    args.done = 0;

    // Data into an existing table: whether a failure could be undone there, known before the
    // job writes. A table without transactions keeps every row the job inserted, and a clear of
    // it cannot be brought back: it is cleared only where the user accepted exactly that.
    const bool intoExisting = args.data && !args.structure;
    KQTableUndo undo;
    if (intoExisting) {
        undo = KQGetTableUndo(tc, target->m_name.isEmpty() ? source->m_name : target->m_name);
        if (args.option && !undo.CanUndo() && args.option != KQ_MIGRATE_CLEAR_WITHOUT_UNDO) {
            SetError(args, KQMigrationClearRefusedText(undo), QString());
            args.result = 0;
            AddReportRow(args);
            return 0;
        }
    }
    // The target's own bulk route, where it has one: a session of its own opened before the
    // job's transaction, which then holds the rows' transaction itself.
    // Not into a table that keeps each change at once: a batch that fails part-way leaves rows
    // there that the batch cannot count, and the job must say how many stay.
    std::unique_ptr<KQMigrationWriter> bulk;
    if (intoExisting && !undo.CanUndo()) {
        KQTrace("Migration Table Data: %s: one INSERT a row\n", U8(undo.KeepsText()).constData());
    } else if (args.data && g_bulkWrites.load() && tc->m_useDbTransaction == 1) {
        QString why;
        bulk = KQMigrationWriter::OpenBulk(tc, source->m_connection, &why);
        if (!bulk)
            KQTrace("Migration Table Data: no bulk route (%s): one INSERT a row\n",
                    U8(why).constData());
    }
    const bool inTransaction = tc->BeginTrans() == 1;
    if (!inTransaction)
        bulk.reset();
    if (args.data && args.option && !inTransaction &&
        args.option != KQ_MIGRATE_CLEAR_WITHOUT_UNDO) {
        SetError(args,
                 QStringLiteral("Clearing the target table needs a transaction, and this data "
                                "source runs without one."),
                 QString());
        args.result = 0;
        AddReportRow(args);
        return 0;
    }
    // MariaDB/MySQL: values a column cannot take are refused, not cut or clamped with a warning
    // (the bulk route sets its own session so).
    std::optional<KQSqlModeScope> strict;
    if (args.data && !bulk && tc->m_dbType == KQ_DB_MYSQL)
        strict.emplace(tc, StrictSqlMode(tc));

    int result = 1;
    bool tableCreated = false;
    if (args.structure)
        result = MigrateStructure(args, newName, &tableCreated);
    // The bulk route's session sees what is committed: the structure this job made is.
    bool structureCommitted = false;
    if (bulk && result == 1) {
        if (tc->CommitTrans()) {
            structureCommitted = tableCreated;
        } else {
            SetError(args,
                     QStringLiteral("The changes could not be committed: %1")
                         .arg(KQGetOdbcErrorText(nullptr, tc)),
                     QString());
            result = 0;
        }
    }

    std::int64_t rows = 0;
    std::int64_t total = 0;
    std::int64_t cleared = 0;
    bool stopped = false;
    QStringList identityColumns;
    if (args.data && result == 1) {
        // For a new table the target is the table just created, with the source's columns.
        KQTableInfo created;
        KQTableInfo* into = target;
        if (both) {
            created.m_connection = tc;
            created.m_kind = KQ_OBJ_TABLE;
            created.m_name = newName;
            into = &created;
        } else if (target->m_name.isEmpty()) {
            target->m_name = source->m_name;
        }
        KQAutoCopyArgs dataArgs = args;
        dataArgs.secondTable = into;
        result = MigrateData(dataArgs, args.option, bulk.get(), &rows, &total, &cleared,
                             &identityColumns);
        stopped = StopRequested(args);
        // The data step's notes, when it had any, follow those of the structure step.
        if (dataArgs.notes != args.notes)
            args.notes += (args.notes.isEmpty() ? QString() : QStringLiteral(" ")) + dataArgs.notes;
    }

    bool rolledBack = false;
    // A failed job whose changes stay in an existing table: what it now holds.
    QString stays;
    // A stop inside the transaction undoes the job like a failure.
    const auto end = [&](const std::function<bool(QString*)>& commit,
                         const std::function<KQRollback()>& rollbackWork) {
        std::optional<KQRollback> rollback;
        if (result == 1 && !stopped) {
            QString error;
            if (!commit(&error)) {
                SetError(args, QStringLiteral("The changes could not be committed: %1").arg(error),
                         QString());
                rollback = rollbackWork();
                result = 0;
            }
        } else {
            if (stopped && result == 1)
                SetError(args, QStringLiteral("Stopped by user."), QString());
            rollback = rollbackWork();
            result = 0;
        }
        // A job refused before it wrote has nothing to undo and nothing that stays.
        if (rollback && *rollback == KQRollback::NoTransaction && rows == 0 && cleared == 0)
            rollback.reset();
        if (rollback) {
            rolledBack = KQChangesUndone(undo, *rollback);
            if (!rolledBack && intoExisting)
                stays = KQMigrationKeptText(undo, *rollback, rows, total, cleared);
        }
    };
    if (bulk && !tc->m_inTransaction) {
        end([&](QString* error) { return bulk->Commit(error); }, [&] { return bulk->Rollback(); });
        bulk.reset();
        // Sequences are no part of a transaction: moved once the rows are committed.
        if (result == 1 && !identityColumns.isEmpty()) {
            QString error;
            QString statement;
            if (!AdvanceSequences(tc, both ? newName : target->m_name, identityColumns, &error,
                                  &statement)) {
                SetError(args,
                         QStringLiteral("The rows were copied, but the identity of the table "
                                        "could not be moved past them: %1")
                             .arg(error),
                         statement);
                result = 0;
            }
        }
    } else if (inTransaction) {
        end([&](QString* error) {
                if (tc->CommitTrans())
                    return true;
                *error = KQGetOdbcErrorText(nullptr, tc);
                return false;
            },
            [&] { return tc->RollbackWork(); });
    } else if (result == 0 && args.data && (rows > 0 || cleared > 0) && !tableCreated) {
        if (rows > 0)
            stays = QStringLiteral(" The %1 rows inserted before the failure stay in the table.")
                        .arg(rows);
        if (cleared > 0)
            stays += QStringLiteral(" The %1 rows it held before were deleted by the clear.")
                         .arg(cleared);
    }
    strict.reset();
    if (!stays.isEmpty())
        SetError(args, ErrorText(args) + stays, ErrorStatement(args));
    args.total = static_cast<int>(total);
    args.done = rolledBack ? 0 : static_cast<int>(rows);
    if (result == 0 && tableCreated &&
        (structureCommitted || !(rolledBack && KQDdlIsTransactional(tc->m_dbType)))) {
        // The DBMS committed the CREATE TABLE (and its key, indexes and foreign keys) by itself,
        // or the bulk route needed it committed: what this job created goes again, so that the
        // next attempt starts from the same place.
        const QString drop =
            QStringLiteral("DROP TABLE %1").arg(KQGetQualifiedName(tc, newName, 1));
        QString dropError;
        const bool dropped = tc->ExecDirect(drop, &dropError) == 1;
        KQTrace("Migration Table: cleanup '%s' - '%s'\n", U8(drop).constData(),
                dropped ? "Success" : U8(dropError).constData());
        QString text = ErrorText(args);
        if (dropped)
            text += QStringLiteral(" The table '%1' that this job created was dropped again; the "
                                   "target holds no part of this job.")
                        .arg(newName);
        else
            text += QStringLiteral(" The table '%1' that this job created stays in the target: "
                                   "it could not be dropped (%2).")
                        .arg(newName, dropError);
        SetError(args, text, ErrorStatement(args));
        args.done = 0;
    } else if (rolledBack) {
        SetError(args, ErrorText(args) + QString::fromLatin1(kRolledBack), ErrorStatement(args));
    }
    args.result = result;
    if (args.context)
        args.context->setNotes(result == 1 ? args.notes : QString());
    AddReportRow(args);
    return result;
}

bool KQSetMigrationBulkWrites(bool enabled)
{
    return g_bulkWrites.exchange(enabled);
}

int KQMigrateStoreProcedure(KQAutoCopyArgs& args)
{
    KQTableInfo* source = args.firstTable;
    KQTableInfo* target = args.secondTable;
    if (!source || !Open(source) || !Open(target))
        return 0;
    KQConnection* sc = source->m_connection;
    KQConnection* tc = target->m_connection;
    const QString qualified = KQGetQualifiedName(sc, source->m_name, 1);
    KQTrace("Migrate Store Procedure Start SP Name - '%s'\n", U8(qualified).constData());
    int result = 0;
    KQProcedureItem item;
    QString error;
    if (!KQGetProcedureProperties(sc, source->m_name, &item, &error)) {
        KQTrace("Migrate Store Procedure Error - '%s'\n", U8(error).constData());
        SetError(args, error, QString());
    } else {
        QString newName =
            KQGetQualifiedName(tc, KQProcedureBareName(sc->m_dbType, source->m_name), 1);
        const QString text = KQRenameProcedureText(item.m_body, newName, &error);
        if (text.isEmpty()) {
            SetError(args,
                     QStringLiteral("The procedure '%1' was not migrated: %2")
                         .arg(source->m_name, error),
                     item.m_body);
        } else {
            // MySQL/MariaDB: created under the sql_mode the source procedure was made under.
            const KQSqlModeScope mode(tc, sc->m_dbType == KQ_DB_MYSQL
                                              ? KQProcedureSqlMode(sc, source->m_name)
                                              : QString());
            const bool inTransaction = tc->BeginTrans() == 1;
            QString runError;
            if (tc->ExecDirect(text, &runError)) {
                result = !inTransaction || tc->CommitTrans() ? 1 : 0;
                if (!result)
                    SetError(args, KQGetOdbcErrorText(nullptr, tc), text);
            } else {
                if (inTransaction)
                    tc->RollbackTrans();
                KQTrace("      ERROR '%s' \n", U8(runError).constData());
                SetError(args, runError, text);
            }
        }
    }
    KQTrace("Migrate Store Procedure End SP Name - '%s' Result: - '%s'\n",
            U8(qualified).constData(), result ? "Success" : "Error");
    return result;
}

int KQMigrateStoreProcedures(KQAutoCopyArgs args, const std::vector<KQMigrationProcedureRow>& rows,
                             const KQMigrationRowResult& rowResult)
{
    SetRange(args, static_cast<std::int64_t>(rows.size()));
    KQTableInfo sourceCopy;
    if (args.firstTable) {
        sourceCopy.m_connection = args.firstTable->m_connection;
        sourceCopy.m_kind = KQ_OBJ_PROCEDURE;
    }
    int all = 1;
    for (const KQMigrationProcedureRow& row : rows) {
        KQAutoCopyArgs one = args;
        one.firstTable = args.firstTable ? &sourceCopy : nullptr;
        one.structure = 0;
        one.data = 0;
        one.migrated = 1;
        one.result = 0;
        one.total = 0;
        one.done = 0;
        if (args.context)
            args.context->setError(QString(), QString());
        if (!row.name.isEmpty()) {
            sourceCopy.m_name = row.name;
            one.result = KQMigrateStoreProcedure(one);
        }
        Step(args);
        if (rowResult)
            rowResult(row.row, one.result);
        if (!one.result)
            all = 0;
        AddReportRow(one);
    }
    return all;
}

int KQMigrationOperation::run(KQLongOperationContext& context)
{
    KQAutoCopyArgs args = context.args();
    args.context = &context;
    args.stop = &context.stopFlag();
    switch (context.kind()) {
    case KQ_AUTOCOPY_MIGRATE_DATA:
    case KQ_AUTOCOPY_MIGRATE_STRUCTURE:
    case KQ_AUTOCOPY_MIGRATE_TABLE:
        return KQMigrateTable(args);
    case KQ_AUTOCOPY_MIGRATE_PROCEDURES:
        return KQMigrateStoreProcedures(args, procedures, rowResult);
    default:
        return 0;
    }
}
