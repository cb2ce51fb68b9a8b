// The data step of a migration's table job: the source's rows read (through its own client
// library, in pages, or through ODBC) and written through the target's bulk route or one INSERT a
// row.

#include "sync/migration/migrationsteps.h"

#include "core/appcontext.h"
#include "core/settings/settings.h"
#include "dbaccess/catalog/catalog.h"
#include "dbaccess/connection.h"
#include "dbaccess/names.h"
#include "dbaccess/odbc/dberror.h"
#include "dbaccess/rows/nativeread.h"
#include "dbaccess/rows/pagedread.h"
#include "dbaccess/rows/recordset.h"
#include "dbaccess/rows/selectbuilder.h"
#include "dbaccess/rows/valuetext.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/connectionkind.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "dbaccess/virtualstatement.h"
#include "sync/migration/migrationvalues.h"
#include "sync/migration/migrationwriter.h"
#include "sync/rows/rowcondition.h"

#include <memory>

namespace kqsync::migration {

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

namespace {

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

} // namespace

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
        const auto digits = plan.fractionDigits.find(p.target);
        if (digits != plan.fractionDigits.end() &&
            (t.cls == KQTargetClass::Time || t.cls == KQTargetClass::Timestamp ||
             t.cls == KQTargetClass::TimestampTz))
            t.scale = digits->second;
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
    // A virtual table is counted and read on a read-only session of its own.
    std::unique_ptr<KQConnection> virtualSession;
    if (isVirtual) {
        if (!KQOpenVirtualTableSession(sc, &virtualSession, &error)) {
            SetError(args, error, QString());
            return 0;
        }
        // A virtual table's rows are those of its SELECT; its columns are found by name in
        // the result below.
        select = definition;
        count = KQGetRecordCountBySql(virtualSession ? virtualSession.get() : sc,
                                      KQBuildDefinitionCountSql(sc, definition));
    } else {
        const QString sourceRows = KQRowsName(sc, source->m_name, sourceName);
        select = QStringLiteral("SELECT %1 FROM %2")
                     .arg(selectList.join(QStringLiteral(", ")), sourceRows);
        count = KQGetTableRecordCount(sc, sourceRows, QString(), KQTableText::Quoted);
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
                     plan.overriding, KQGetRowsQualifiedName(tc, target->m_name));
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
    KQConnection* reader = virtualSession ? virtualSession.get() : sc;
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
    if (!companion && !virtualSession && sc == tc && sc->Database() &&
        sc->Database()->streamsResults()) {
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

} // namespace kqsync::migration
