// The migration jobs: a table's structure and rows, and stored procedures.

#include "sync/migration/migration.h"

#include "sync/migration/migrationsteps.h"

#include "core/appcontext.h"
#include "core/settings/settings.h"
#include "dbaccess/catalog/catalog.h"
#include "dbaccess/connection.h"
#include "dbaccess/names.h"
#include "dbaccess/odbc/dberror.h"
#include "dbaccess/odbc/statement.h"
#include "dbaccess/schema/datarowitem.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "sync/longoperation.h"
#include "sync/migration/migrationwriter.h"
#include "sync/structure/structsync.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

using namespace kqsync::migration;

namespace {

// Registers a bulk route's cancel with the job's context as one call that lasts while the route
// is in use: a stop cancels what its session runs then (the context's own statements are the
// ODBC route's).
class BulkCancel
{
public:
    BulkCancel(KQLongOperationContext* context, KQMigrationWriter* writer)
        : m_context(context), m_writer(writer)
    {
        if (!m_context)
            return;
        m_context->registerCall(m_writer, [writer] { writer->Cancel(); });
        m_context->enterCall(m_writer);
    }
    ~BulkCancel()
    {
        if (!m_context)
            return;
        m_context->leaveCall(m_writer);
        m_context->unregisterStatement(m_writer);
    }
    BulkCancel(const BulkCancel&) = delete;
    BulkCancel& operator=(const BulkCancel&) = delete;

private:
    KQLongOperationContext* m_context;
    KQMigrationWriter* m_writer;
};

const char kRolledBack[] = "The changes of this job were rolled back.";

// The message with more sentences after it: the message ends as a sentence (a server's text
// often does not), then a blank.
QString WithSentences(QString text, const QString& more)
{
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    const QString added = more.trimmed();
    if (text.isEmpty() || added.isEmpty())
        return text.isEmpty() ? added : text;
    const QChar last = text.back();
    if (last != QLatin1Char('.') && last != QLatin1Char('!') && last != QLatin1Char('?'))
        text += QLatin1Char('.');
    return text + QLatin1Char(' ') + added;
}

// KQSetMigrationBulkWrites.
std::atomic<bool> g_bulkWrites{true};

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

} // namespace

namespace kqsync::migration {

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

} // namespace kqsync::migration

namespace {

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

} // namespace

int KQMigrationOptionDefault(const char* key)
{
    const QLatin1StringView name(key);
    return name == QLatin1StringView(KQ_MIGRATION_PRIMARY_KEY) ||
                   name == QLatin1StringView(KQ_MIGRATION_INDEXES) ||
                   name == QLatin1StringView(KQ_MIGRATION_FOREIGN_KEYS)
               ? 1
               : 0;
}

int KQMigrationOption(const char* key)
{
    return KQGetSettingInt(QString::fromLatin1(KQ_MIGRATION_SECTION), QString::fromLatin1(key),
                           KQMigrationOptionDefault(key), 1) > 0
               ? 1
               : 0;
}

int KQMigrateTable(KQAutoCopyArgs args)
{
    KQTableInfo* source = args.firstTable;
    KQTableInfo* target = args.secondTable;
    // A job refused before it wrote: failed, nothing of it stands.
    const auto refused = [&args] {
        if (!args.outcome)
            return;
        *args.outcome = KQRunOutcome();
        args.outcome->end = KQRunOutcome::End::Failed;
        args.outcome->unit = args.data ? QStringLiteral("rows") : QStringLiteral("tables");
        args.outcome->holds = QStringLiteral("the target is as it was");
    };
    if (!source || !target || !source->m_connection || !Open(target)) {
        refused();
        return 0;
    }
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
            refused();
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
    // A stop reaches what the bulk route's own session runs while the job uses it.
    std::optional<BulkCancel> bulkCancel;
    if (bulk)
        bulkCancel.emplace(args.context, bulk.get());
    if (args.data && args.option && !inTransaction &&
        args.option != KQ_MIGRATE_CLEAR_WITHOUT_UNDO) {
        SetError(args,
                 QStringLiteral("Clearing the target table needs a transaction, and this data "
                                "source runs without one."),
                 QString());
        args.result = 0;
        refused();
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
            args.notes = WithSentences(args.notes, dataArgs.notes);
    }

    bool rolledBack = false;
    // The session was lost during the COMMIT: whether the rows stay is not known.
    bool notKnown = false;
    // A failed job whose changes stay in an existing table: what it now holds.
    QString stays;
    // What tables without transactions kept of a rollback that undid the job's rows.
    QString elsewhere;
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
            // Before COMMIT a lost session's transaction was rolled back by the server.
            rollback = KQRollbackBeforeCommit(rollbackWork());
            result = 0;
        }
        // A job refused before it wrote has nothing to undo and nothing that stays.
        if (rollback && *rollback == KQRollback::NoTransaction && rows == 0 && cleared == 0)
            rollback.reset();
        if (rollback) {
            rolledBack = KQChangesUndone(undo, *rollback);
            if (rolledBack) {
                elsewhere = KQKeptElsewhereText(tc, undo, *rollback);
                if (!elsewhere.isEmpty())
                    elsewhere = elsewhere.front().toUpper() + elsewhere.mid(1) + QLatin1Char('.');
            }
            if (!rolledBack && intoExisting)
                stays = KQMigrationKeptText(undo, *rollback, rows, total, cleared);
            notKnown = !rolledBack && *rollback != KQRollback::NotUndone &&
                       *rollback != KQRollback::NoTransaction &&
                       undo.state != KQTableUndo::KeepsChanges;
        }
    };
    if (bulk && !tc->m_inTransaction) {
        end([&](QString* error) { return bulk->Commit(error); }, [&] { return bulk->Rollback(); });
        bulkCancel.reset();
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
        SetError(args, WithSentences(ErrorText(args), stays), ErrorStatement(args));
    args.total = static_cast<int>(total);
    args.done = rolledBack ? 0 : static_cast<int>(rows);
    // What the target holds after the job, for its outcome record.
    QString holds;
    if (rolledBack)
        holds = QStringLiteral("the table '%1' is as it was").arg(both ? newName : target->m_name);
    else if (!stays.isEmpty())
        holds = stays.trimmed();
    else if (stopped && result == 1 && rows < total)
        holds = QStringLiteral("the rows after the stop did not run");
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
        QString text;
        if (dropped)
            text = QStringLiteral("The table '%1' that this job created was dropped again; the "
                                   "target holds no part of this job.")
                        .arg(newName);
        else
            text = QStringLiteral("The table '%1' that this job created stays in the target: "
                                   "it could not be dropped (%2).")
                        .arg(newName, dropError);
        holds = text;
        SetError(args, WithSentences(ErrorText(args), text), ErrorStatement(args));
        args.done = 0;
    } else if (rolledBack) {
        SetError(args,
                 WithSentences(WithSentences(ErrorText(args), QString::fromLatin1(kRolledBack)),
                               elsewhere),
                 ErrorStatement(args));
    }
    args.result = result;
    if (args.outcome) {
        KQRunOutcome& o = *args.outcome;
        o = KQRunOutcome();
        o.end = stopped          ? KQRunOutcome::End::Stopped
                : result == 1    ? KQRunOutcome::End::Finished
                                 : KQRunOutcome::End::Failed;
        if (args.data) {
            o.unit = QStringLiteral("rows");
            o.planned = total;
            o.standing = args.done;
        } else {
            // The structure alone: the one table made, or not.
            o.unit = QStringLiteral("tables");
            o.planned = 1;
            o.standing = result == 1 ? 1 : 0;
        }
        o.standingKnown = !notKnown;
        while (holds.endsWith(QLatin1Char('.')))
            holds.chop(1);
        o.holds = holds;
    }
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
    outcome = KQRunOutcome();
    args.outcome = &outcome;
    ran = true;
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
