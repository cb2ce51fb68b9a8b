// The migration jobs: a table's structure and rows, and stored procedures.

#include "sync/migration.h"

#include "core/appcontext.h"
#include "core/options/comparisonoptions.h"
#include "core/settings/settings.h"
#include "core/sqltext/selectparser.h"
#include "dbaccess/catalog/catalog.h"
#include "dbaccess/connection.h"
#include "dbaccess/names.h"
#include "dbaccess/odbc/dberror.h"
#include "dbaccess/rows/pagedread.h"
#include "dbaccess/rows/recordset.h"
#include "dbaccess/rows/selectbuilder.h"
#include "dbaccess/rows/valuetext.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/connectionkind.h"
#include "dbaccess/schema/datarowitem.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "sync/ddl/ddlcatalog.h"
#include "sync/ddl/ddlscript.h"
#include "sync/migrationtypes.h"
#include "sync/renametable.h"
#include "sync/rowchange.h"
#include "sync/rowcondition.h"

#include <memory>

namespace {

QByteArray U8(const QString& s)
{
    return s.toUtf8();
}

const char kRolledBack[] = " The changes of this job were rolled back.";

int Setting(const char* key)
{
    return KQGetSettingInt(QString::fromLatin1(KQ_MIGRATION_SECTION), QString::fromLatin1(key), 0,
                           1);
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

int ReadCatalog(KQConnection* connection, const QString& table, KQColumnArray* out,
                QString* error)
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
    QString head; // "INSERT INTO t ( a, b ) [OVERRIDING SYSTEM VALUE ]VALUES "
    QStringList identityColumns; // PostgreSQL serial and identity columns of the target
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
    if (!KQPairMigrationColumns(sourceNames, plan->sourceCatalog,
                                source.m_name, ColumnNames(target, plan->targetCatalog),
                                plan->targetCatalog, target.m_name, &plan->pairs, error))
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
    plan->head = QStringLiteral("INSERT INTO %1 ( %2 ) ")
                     .arg(KQGetQualifiedName(tc, target.m_name, 1), columns.join(QStringLiteral(", ")));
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
        const QString quoted = KQQualifyName(QString(), column, 1, tc->m_startDelimiter,
                                             tc->m_endDelimiter);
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

// The structure step: the CREATE TABLE written for the target under the new name, then, as the
// settings say, its primary key, indexes and foreign keys. Every script is built for the target
// and the new name by the DDL builders; none is edited as text.
int MigrateStructure(KQAutoCopyArgs& args, const QString& newName)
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
        const bool mappedTypes = KQMigrationNeedsTypeMapping(source->m_connection, tc);
        if (mappedTypes) {
            if (!KQCreateMigrationTableScript(source, target, newName, &script, &mapped, &error)) {
                SetError(args, error, QString());
                return 0;
            }
        } else {
            script = KQCreateSqlScriptTable(source, tc->m_startDelimiter, tc->m_endDelimiter,
                                            newName, target, 1, &error);
        }
        if (script.isEmpty()) {
            SetError(args,
                     QStringLiteral("The table '%1' could not be scripted: %2")
                         .arg(source->m_name, error.isEmpty() ? QStringLiteral("no columns")
                                                              : error),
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
        if (Setting(KQ_MIGRATION_INDEXES) > 0) {
            statement = KQCreateSqlScriptIndexes(source, pkName, &error, target, newName);
            if (!error.isEmpty()) {
                SetError(args, error, QString());
                return 0;
            }
            KQExecuteScript(tc, statement);
        }
        if (Setting(KQ_MIGRATION_FOREIGN_KEYS) > 0) {
            statement = KQCreateSqlScriptForeignKey(source, KQCurrentComparisonOptions(), &error,
                                                    target, newName);
            if (!error.isEmpty()) {
                SetError(args, error, QString());
                return 0;
            }
            KQExecuteScript(tc, statement);
        }
        if (!mapped.isEmpty()) {
            args.notes = QStringLiteral("Defaults the target does not take were left out: %1.")
                             .arg(mapped.join(QStringLiteral(", ")));
            KQTrace("Migration Table Structure: defaults left out - '%s'\n",
                    U8(mapped.join(QStringLiteral(", "))).constData());
        }
        Step(args);
        return 1;
    } catch (const odbc::DbError& e) {
        SetError(args, e.message(), e.statement().isEmpty() ? statement : e.statement());
    } catch (const std::bad_alloc&) {
        SetError(args, QStringLiteral("Out of memory."), statement);
    }
    return 0;
}

// The data step into the target descriptor's table. rows receives the rows inserted.
int MigrateData(KQAutoCopyArgs& args, int clearTarget, std::int64_t* rows, std::int64_t* total)
{
    KQTableInfo* source = args.firstTable;
    KQTableInfo* target = args.secondTable;
    KQConnection* sc = source->m_connection;
    KQConnection* tc = target->m_connection;
    *rows = 0;
    *total = 0;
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
            SetError(args, QStringLiteral("The virtual table '%1' has no stored SELECT.")
                               .arg(source->m_name),
                     QString());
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
    QStringList selectList;
    std::vector<const KQOrigColumn*> targetColumns;
    std::vector<char> padded; // the source pads the pair's values: the pad is not copied
    // SQLite's approximate columns are read with every digit (the driver writes 15), through an
    // expression the driver describes as a text: the cursor is told their type.
    std::vector<short> columnTypes;
    for (const KQMigrationPair& p : plan.pairs) {
        QString item =
            KQQualifyName(QString(), p.source, 1, sc->m_startDelimiter, sc->m_endDelimiter);
        const KQOrigColumn* from = plan.sourceCatalog.FindOrigColumn(p.source);
        if (!isVirtual && sc->m_dbType == KQ_DB_SQLITE && from &&
            (from->sqlType == SQL_REAL || from->sqlType == SQL_FLOAT ||
             from->sqlType == SQL_DOUBLE)) {
            item = KQSqliteExactRealItem(item);
            columnTypes.resize(static_cast<size_t>(selectList.size()) + 1, 0);
            columnTypes.back() = SQL_DOUBLE;
        }
        selectList << item;
        targetColumns.push_back(plan.targetCatalog.FindOrigColumn(p.target));
        padded.push_back(from && kqsync::PadsItsValues(*sc, *from) ? 1 : 0);
    }
    QString select;
    std::int64_t count = 0;
    if (isVirtual) {
        // A virtual table's rows are those of its SELECT; its columns are found by name in
        // the result below.
        select = definition;
        count = KQGetRecordCountBySql(sc, KQSelectParser(definition).BuildCountQuery());
    } else {
        const QString sourceName = KQGetQualifiedName(sc, source->m_name, 1);
        select = QStringLiteral("SELECT %1 FROM %2")
                     .arg(selectList.join(QStringLiteral(", ")), sourceName);
        count = KQGetTableRecordCount(sc, sourceName, QString(), KQTableText::Quoted);
    }
    *total = std::max<std::int64_t>(count, 0);
    SetRange(args, *total);

    if (clearTarget) {
        KQTrace("Migration Table Data: delete old records\n");
        const QString del =
            QStringLiteral("DELETE FROM %1").arg(KQGetQualifiedName(tc, target->m_name, 1));
        std::int64_t deleted = 0;
        if (!tc->ExecDirect(del, &deleted, &error)) {
            KQTrace("Migration Table Data: Error - '%s' Details - '%s'\n", U8(error).constData(),
                    U8(del).constData());
            SetError(args, error, del);
            return 0;
        }
    }

    QStringList markers;
    for (size_t i = 0; i < plan.pairs.size(); ++i)
        markers << QStringLiteral("?");
    const QString insert = plan.head + QStringLiteral("(") + markers.join(QStringLiteral(", ")) +
                           QStringLiteral(")");

    // A source on the target's own connection whose results stream is read through a second
    // connection: the open read would hold the connection the INSERTs need.
    std::unique_ptr<KQConnection> companion;
    KQConnection* reader = sc;
    // Where the driver would hold the whole result, the rows come a page at a time from a
    // numbered copy of them (one consistent read), made on a connection of its own.
    std::size_t pageRows = 0;
    if (!isVirtual && KQReadsInPages(sc)) {
        QStringList columns;
        for (const KQMigrationPair& p : plan.pairs)
            columns << p.source;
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
        pageRows = KQPageRowsFor(catalog, &columns);
    }
    if (!companion && sc == tc && sc->Database() && sc->Database()->streamsResults()) {
        companion = sc->OpenCompanion(&error);
        if (!companion) {
            SetError(args, error, QString());
            return 0;
        }
        reader = companion.get();
    }

    KQPreparedStatement prepared(tc);
    if (!prepared.Prepare(insert, &error)) {
        KQTrace("Migration Table Data: PrepareW Error - '%s' Details - '%s'\n",
                U8(error).constData(), U8(insert).constData());
        SetError(args, error, insert);
        return 0;
    }
    KQLongOperationContext* ctx = args.context;
    if (ctx)
        ctx->registerStatement(prepared.Statement());
    KQRecordset rs(reader);
    odbc::CursorOptions readOptions;
    readOptions.columnTypes = columnTypes;
    rs.SetCursorOptions(KQRecordset::CursorOptionsFor(reader->m_dbType, readOptions));
    rs.SetPageRows(pageRows);
    if (ctx)
        ctx->registerRecordset(&rs);
    int result = 1;
    QString failed;
    try {
        rs.Open(select);
        const int n = static_cast<int>(plan.pairs.size());
        // The result column of each pair: its place in the SELECT of a table; in a virtual
        // table's own SELECT the column of that name (its alias, or the column itself).
        std::vector<int> columnOf(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            columnOf[static_cast<size_t>(i)] = i;
        if (isVirtual) {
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
                columnOf[static_cast<size_t>(i)] = found;
            }
        }
        std::vector<KQValue> values(static_cast<size_t>(n));
        std::vector<KQBoundValue> bound(static_cast<size_t>(n));
        while (result == 1 && !rs.IsEOF()) {
            for (int i = 0; i < n; ++i) {
                const auto at = static_cast<size_t>(i);
                rs.ReadValue(columnOf[at], &values[at]);
                if (padded[at] && !values[at].isNull() && !values[at].isBinary() &&
                    values[at].text().endsWith(QLatin1Char(' ')))
                    values[at] = KQValue::Text(KQCutPadBlanks(values[at].text()).toString());
                bound[at] = KQBindingForColumn(targetColumns[at], values[at], *tc);
                bound[at].value = values[at].isNull() ? nullptr : &values[at];
            }
            std::int64_t changed = 0;
            int ok = 0;
            {
                KQLongOperationCallScope scope(ctx, prepared.Statement());
                ok = prepared.Execute(bound, &changed, &error);
            }
            if (!ok) {
                KQTrace("Migration Table Data: Execute Error - '%s' Details - '%s'\n",
                        U8(error).constData(), U8(insert).constData());
                QStringList shown;
                for (const KQValue& v : values)
                    shown << (v.isNull() ? QStringLiteral("NULL")
                              : v.isBinary() ? QString::fromLatin1(v.bytes().toHex().toUpper())
                                             : v.text());
                failed = insert + QStringLiteral(" -- ") + shown.join(QStringLiteral(", "));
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
        if (result == 1 && rs.IsStopped() && !StopRequested(args))
            result = 0;
    } catch (const odbc::DbError& e) {
        KQTrace("Migration Table Data: CDBException(end) - '%s' Details - '%s'\n",
                U8(e.message()).constData(), U8(e.statement()).constData());
        SetError(args, e.message(), e.statement().isEmpty() ? select : e.statement());
        result = 0;
    } catch (const std::bad_alloc&) {
        SetError(args, QStringLiteral("Out of memory."), insert);
        result = 0;
    }
    if (ctx) {
        ctx->unregisterStatement(&rs);
        ctx->unregisterStatement(prepared.Statement());
    }
    rs.Close();
    if (result == 1 && !StopRequested(args) && !plan.identityColumns.isEmpty()) {
        QString statement;
        if (!AdvanceSequences(tc, target->m_name, plan.identityColumns, &error, &statement)) {
            SetError(args, error, statement);
            result = 0;
        }
    }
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

    const bool inTransaction = tc->BeginTrans() == 1;
    if (args.data && args.option && !inTransaction) {
        SetError(args,
                 QStringLiteral("Clearing the target table needs a transaction, and this data "
                                "source runs without one."),
                 QString());
        args.result = 0;
        AddReportRow(args);
        return 0;
    }

    int result = 1;
    if (args.structure)
        result = MigrateStructure(args, newName);

    std::int64_t rows = 0;
    std::int64_t total = 0;
    bool stopped = false;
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
        result = MigrateData(dataArgs, args.option, &rows, &total);
        stopped = StopRequested(args);
    }

    bool rolledBack = false;
    if (inTransaction) {
        // A stop inside the transaction undoes the job like a failure.
        if (result == 1 && !stopped) {
            if (!tc->CommitTrans()) {
                SetError(args,
                         QStringLiteral("The changes could not be committed: %1")
                             .arg(KQGetOdbcErrorText(nullptr, tc)),
                         QString());
                tc->RollbackTrans();
                result = 0;
                rolledBack = true;
            }
        } else {
            if (stopped && result == 1)
                SetError(args, QStringLiteral("Stopped by user."), QString());
            tc->RollbackTrans();
            result = 0;
            rolledBack = true;
        }
    } else if (result == 0 && args.data && rows > 0) {
        SetError(args,
                 ErrorText(args) +
                     QStringLiteral(" The %1 rows inserted before the failure stay in the table.")
                         .arg(rows),
                 ErrorStatement(args));
    }
    args.total = static_cast<int>(total);
    args.done = rolledBack ? 0 : static_cast<int>(rows);
    if (rolledBack)
        SetError(args, ErrorText(args) + QString::fromLatin1(kRolledBack), ErrorStatement(args));
    args.result = result;
    AddReportRow(args);
    return result;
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
        QString newName = KQGetQualifiedName(tc, source->m_name, 1);
        const QString text = KQRenameProcedureText(item.m_body, newName, &error);
        if (text.isEmpty()) {
            SetError(args,
                     QStringLiteral("The procedure '%1' was not migrated: %2")
                         .arg(source->m_name, error),
                     item.m_body);
        } else {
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
