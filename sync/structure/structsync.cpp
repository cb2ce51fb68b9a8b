/*
 * Turns one row of a source/target structure comparison into DDL that is run on the target
 * connection or written to a script. The marks on the two grid rows decide the kind of change, and
 * Refused ends early when the inputs can't be used or the row needs nothing. An ObjectPlan then
 * carries the statements, an error and an optional restore statement; WithDependents may wrap the
 * statements before RunPlan consumes them. RunPlan reports through a KQStructSyncResult, where
 * result 1 means success, including when there was nothing to do.
 */
#include "sync/structure/structsyncparts.h"

#include "controls/recordgridmodel.h"
#include "core/appcontext.h"
#include "dbaccess/connection.h"
#include "dbaccess/odbc/dberror.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "sync/structure/ddl/ddlscript.h"
#include "sync/rows/rowsync.h"

namespace kqstructsync {

// Returns the bytes by value, so a constData() pointer taken from the result is valid only while
// that QByteArray lives; in a single call expression, that is until the call returns.
QByteArray U8(const QString& s)
{
    return s.toUtf8();
}

int DbTypeOf(const KQTableInfo* table)
{
    return table && table->m_connection ? table->m_connection->m_dbType : KQ_DB_OTHER;
}

bool Usable(const KQTableInfo* table)
{
    return table && table->m_connection && table->m_connection->IsOpen() &&
           table->m_connection->Database();
}

// Accepts a mark at full value or divided by 1000 in integer arithmetic: for a full value of 5000,
// both 5000 and 5 match.
bool IsMark(KQRowMark mark, KQRowMark full)
{
    return mark == full || mark == full / 1000;
}

// Gives -1 when the list or the row is missing.
KQRowMark Mark(const KQGridData* list, int row)
{
    const KQRow* r = list ? list->store.GetRow(row) : nullptr;
    return r ? r->GetData() : -1;
}

int RowCount(const KQGridData* list)
{
    return list ? list->store.GetRowCount() : 0;
}

QString Cell(const KQGridData* list, int row, int column)
{
    if (!list || row < 0 || row >= list->store.GetRowCount())
        return {};
    const KQRow* r = list->store.GetRow(row);
    return r && column < r->GetCellCount() ? r->GetCell(column) : QString();
}

void SetError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// The source mark may be full or reduced, but the target mark must equal the full value. Any other
// pairing, a missing row included, yields None.
Change ChangeOf(const KQGridData* sourceList, const KQGridData* targetList, int row)
{
    const KQRowMark s = Mark(sourceList, row);
    const KQRowMark t = Mark(targetList, row);
    if (IsMark(s, KQ_MARK_DIFFERENT) && t == KQ_MARK_DIFFERENT)
        return Change::Alter;
    if (IsMark(s, KQ_MARK_THIS_SIDE_ONLY) && t == KQ_MARK_PLACEHOLDER)
        return Change::Add;
    if (IsMark(s, KQ_MARK_PLACEHOLDER) && t == KQ_MARK_THIS_SIDE_ONLY)
        return Change::Drop;
    return Change::None;
}

namespace {

QString DriverText(const odbc::DbError& e)
{
    return KQFormatOdbcErrorText(e.sqlState(), e.message());
}

void TraceFailure(const KQConnection* connection, const QString& error, const QString& sql)
{
    KQTrace("~~~~~~Connection %s Error '%s' SQL '%s'\n", U8(connection->m_databaseName).constData(),
            U8(error).constData(), U8(sql).constData());
}

} // namespace

// On failure error is written without a null check, so callers must pass a valid pointer; on
// success it is left untouched. Exceptions not derived from these two types pass through to the
// caller.
bool Run(KQConnection* connection, const QString& sql, QString* error)
{
    try {
        connection->ExecuteSQL(sql);
        return true;
    } catch (const odbc::DbError& e) {
        *error = DriverText(e);
    } catch (const std::exception& e) {
        *error = QString::fromUtf8(e.what());
    }
    TraceFailure(connection, *error, sql);
    return false;
}

// Scope guard: while it lives, a connection set to a virtual kind reads as KQ_OBJ_TABLE. The
// connection must outlive it.
RealTableReads::RealTableReads(KQConnection* connection)
    : m_connection(connection), m_kind(connection->m_currentObjectKind)
{
    if (KQIsVirtualKind(m_kind))
        m_connection->m_currentObjectKind = KQ_OBJ_TABLE;
}

RealTableReads::~RealTableReads()
{
    // Runs for non-virtual kinds too, so a kind set by other code during the scope is also put
    // back.
    m_connection->m_currentObjectKind = m_kind;
}

// Strips trailing semicolons so that callers can add their own: "DROP TABLE t;; " becomes "DROP
// TABLE t".
QString WithoutEnd(QString sql)
{
    sql = sql.trimmed();
    while (sql.endsWith(QLatin1Char(';')))
        sql.chop(1);
    return sql.trimmed();
}

RowNames NamesOf(const KQGridData* sourceList, const KQGridData* targetList, int row,
                 int nameColumn)
{
    RowNames names;
    // A placeholder side has no object, so its name stays empty; an Add row therefore has only a
    // source name.
    if (!IsMark(Mark(sourceList, row), KQ_MARK_PLACEHOLDER))
        names.source = Cell(sourceList, row, nameColumn);
    if (Mark(targetList, row) != KQ_MARK_PLACEHOLDER)
        names.target = Cell(targetList, row, nameColumn);
    return names;
}

bool WithDependents(KQTableInfo* target, const QString& index, ObjectPlan* plan)
{
    QStringList drops;
    QStringList adds;
    QString error;
    if (!KQRulesOf(DbTypeOf(target))
             .ReadIndexDependents(target->m_connection, target->m_name, index, &drops, &adds,
                                  &error)) {
        plan->error = QStringLiteral("The foreign keys that refer to '%1' could not be read. %2")
                          .arg(index, error);
        return false;
    }
    // Foreign keys that refer to the index are dropped first and added back last: drops [D],
    // statements [S] and adds [A] give D, S, A. On a failed read the statements stay as they were
    // and the error makes RunPlan stop before running any.
    plan->statements = drops + plan->statements + adds;
    return true;
}

KQStructSyncResult RunPlan(const ObjectPlan& plan, const QString& what, KQTableInfo* target,
                           KQScriptSink* script)
{
    KQStructSyncResult r;
    if (!plan.error.isEmpty()) {
        r.errorText = plan.error;
        return r;
    }
    // Filled before anything runs, so the caller has the full text even when a statement fails.
    r.statement = plan.statements.join(QStringLiteral("\r\n"));
    if (plan.statements.isEmpty()) {
        r.result = 1;
        return r;
    }
    if (script) {
        script->SetTarget(target->m_connection->m_dbType);
        for (const QString& sql : plan.statements) {
            // Plans hold statements without a terminator; one is added here, and CREATE ... INDEX
            // lines also get an extra line break.
            const bool createIndex = sql.startsWith(QLatin1String("CREATE"), Qt::CaseInsensitive) &&
                                     sql.contains(QLatin1String(" INDEX "), Qt::CaseInsensitive);
            if (!script->WriteLine(sql +
                                   (createIndex ? QStringLiteral(";\r\n") : QStringLiteral(";")))) {
                r.errorText = script->ErrorText();
                return r;
            }
        }
        r.result = 1;
        return r;
    }
    KQConnection* connection = target->m_connection;
    const bool inTransaction = connection->BeginTrans() == 1;
    // A rollback brings back dropped objects only if a transaction was really started and the
    // server's DDL takes part in it.
    const bool undone = inTransaction && KQDdlIsTransactional(connection->m_dbType);
    QString error;
    for (int i = 0; i < plan.statements.size(); ++i) {
        const QString& sql = plan.statements[i];
        if (Run(connection, sql, &error)) {
            r.executed = true;
            continue;
        }
        // Must come before the restore below, which would otherwise be rolled back with the rest.
        if (inTransaction)
            connection->RollbackTrans();
        r.errorText = error;
        r.errorSql = sql;
        // Nothing had run, or the server undid what had: the target's own object is there.
        if (!plan.restore.isEmpty() && (i == 0 || undone))
            r.errorText += QStringLiteral("\r\nThe previous %1 was kept.").arg(what);
        // With a drop and a create in the plan and no transactional DDL, a failing create (i = 1)
        // leaves the object gone, so the restore statement is run. If that fails too, its text
        // goes into the error so the user can run it by hand.
        if (i > 0 && !undone && !plan.restore.isEmpty()) {
            QString restoreError;
            if (Run(connection, plan.restore, &restoreError))
                r.errorText += QStringLiteral("\r\nThe previous %1 was restored.").arg(what);
            else
                r.errorText += QStringLiteral("\r\nThe previous %1 could not be restored; its "
                                              "statement follows.\r\n%2\r\n%3")
                                   .arg(what, plan.restore, restoreError);
        }
        return r;
    }
    if (inTransaction && !connection->CommitTrans()) {
        connection->RollbackTrans();
        r.errorText = QStringLiteral("The change could not be committed. ") +
                      KQGetOdbcErrorText(nullptr, connection);
        // A failed commit can't be tied to one statement, so the whole joined text is reported.
        r.errorSql = r.statement;
        return r;
    }
    r.result = 1;
    return r;
}

// An empty optional means the caller may go on; a value is the final result to return. Unusable
// input gives a default result, a row without a change gives success.
std::optional<KQStructSyncResult> Refused(KQTableInfo* source, KQTableInfo* target,
                                          const KQGridData* sourceList,
                                          const KQGridData* targetList, int row)
{
    KQStructSyncResult r;
    if (!Usable(source) || !Usable(target) || !sourceList || !targetList || row < 0 ||
        row >= RowCount(sourceList))
        return r;
    if (ChangeOf(sourceList, targetList, row) == Change::None) {
        r.result = 1;
        return r;
    }
    return std::nullopt;
}

} // namespace kqstructsync

QString KQStatementNotBuiltText(const QString& name)
{
    return QStringLiteral("The statement for '%1' could not be built.").arg(name);
}

bool KQDdlIsTransactional(int dbType)
{
    return KQRulesOf(dbType).DdlIsTransactional();
}
