// The copy of every marked row in one transaction on the target's session: the rows in their
// order, the statements of several rows under a savepoint, and how the run ends.

#include "sync/rows/rowsync.h"
#include "sync/rows/rowsyncparts.h"

#include "controls/recordgridmodel.h"
#include "core/appcontext.h"
#include "core/tracehold.h"
#include "dbaccess/catalog/catalog.h"
#include "dbaccess/dbms/strictwrites.h"
#include "dbaccess/names.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/tableinfo.h"
#include "dbaccess/odbc/connection.h"
#include "dbaccess/odbc/statement.h"
#include "sync/longoperation.h"
#include "sync/sqltext.h"

#include <algorithm>
#include <exception>
#include <future>
#include <memory>
#include <optional>

using namespace kqrowsync;

namespace {

// Attaches the catalog columns of a table for a run, and takes them away again.
class AttachColumns
{
public:
    explicit AttachColumns(KQTableInfo* table) : m_table(table)
    {
        if (!table || table->m_columnCache || !table->m_connection ||
            !table->m_connection->IsOpen())
            return;
        m_columns = std::make_unique<KQColumnArray>();
        KQGetOrigColumns(table->m_connection, table->m_name, m_columns.get());
        table->m_columnCache = m_columns.get();
    }
    ~AttachColumns()
    {
        if (m_columns && m_table->m_columnCache == m_columns.get())
            m_table->m_columnCache = nullptr;
    }
    AttachColumns(const AttachColumns&) = delete;
    AttachColumns& operator=(const AttachColumns&) = delete;

private:
    KQTableInfo* m_table;
    std::unique_ptr<KQColumnArray> m_columns;
};

// Registers the statements a connection runs with the long-operation context, each as one
// driver call, so that a stop cancels one that runs too long where its driver allows it.
class ContextWatch : public KQStatementWatch
{
public:
    explicit ContextWatch(KQLongOperationContext* context) : m_context(context) {}
    void StatementBegins(odbc::Statement* statement) override
    {
        m_context->registerStatement(statement);
        m_context->enterCall(statement);
    }
    void StatementEnds(odbc::Statement* statement) override
    {
        m_context->leaveCall(statement);
        m_context->unregisterStatement(statement);
    }

private:
    KQLongOperationContext* m_context;
};

std::optional<std::int64_t> QueryNumber(KQConnection* connection, const QString& sql)
{
    std::int64_t changed = 0;
    std::optional<std::int64_t> value;
    QString error;
    if (connection->ExecBound(sql, {}, &changed, &error, &value) != 1) {
        KQTrace("~~~~~~Connection %s Error '%s' SQL '%s'\n",
                connection->m_databaseName.toUtf8().constData(), error.toUtf8().constData(),
                sql.toUtf8().constData());
        return std::nullopt;
    }
    return value;
}

bool Run(KQConnection* connection, const QString& sql)
{
    QString error;
    if (connection->ExecDirect(sql, &error) == 1)
        return true;
    KQTrace("~~~~~~Connection %s Error '%s' SQL '%s'\n",
            connection->m_databaseName.toUtf8().constData(), error.toUtf8().constData(),
            sql.toUtf8().constData());
    return false;
}

// The run on the target's session: the statement watch, the lock wait of a driver that cannot
// cancel a running statement, and the transaction. However the run ends, also by an exception,
// a transaction not committed is rolled back and the session gets back what it had.
class CopyRun
{
public:
    CopyRun(KQConnection* connection, const KQCopyRowsJob& job) : m_connection(connection)
    {
        if (job.script)
            return;
        if (job.context) {
            m_watch = std::make_unique<ContextWatch>(job.context);
            m_previousWatch = connection->SetStatementWatch(m_watch.get());
        }
        const odbc::Connection* database = connection->Database();
        if (job.lockWaitSeconds > 0 && database && !database->cancelsDuringCall())
            SetLockWait(job.lockWaitSeconds);
        m_strict = KQStrictWrites(connection);
        m_inTransaction = connection->BeginTrans() == 1;
    }
    ~CopyRun()
    {
        if (m_inTransaction && !m_ended) {
            KQTrace("~~~~~~Connection %s Rollback of an unfinished copy\n",
                    m_connection->m_databaseName.toUtf8().constData());
            m_connection->RollbackTrans();
        }
        RestoreLockWait();
        if (m_watch)
            m_connection->SetStatementWatch(m_previousWatch);
    }
    CopyRun(const CopyRun&) = delete;
    CopyRun& operator=(const CopyRun&) = delete;

    bool InTransaction() const { return m_inTransaction; }
    KQStatementWatch* Watch() const { return m_watch.get(); }
    bool Commit()
    {
        m_ended = true;
        return m_connection->CommitTrans() == 1;
    }
    KQRollback Rollback()
    {
        m_ended = true;
        return m_connection->RollbackWork();
    }

private:
    void SetLockWait(int seconds)
    {
        if (m_connection->m_dbType == KQ_DB_MYSQL) {
            m_innodbWait =
                QueryNumber(m_connection, QStringLiteral("SELECT @@SESSION.innodb_lock_wait_timeout"));
            m_metadataWait =
                QueryNumber(m_connection, QStringLiteral("SELECT @@SESSION.lock_wait_timeout"));
            // A session that waits less already keeps its own.
            if (m_innodbWait && m_metadataWait &&
                !Run(m_connection, QStringLiteral("SET SESSION innodb_lock_wait_timeout = %1, "
                                                  "lock_wait_timeout = %2")
                                       .arg(std::min<std::int64_t>(*m_innodbWait, seconds))
                                       .arg(std::min<std::int64_t>(*m_metadataWait, seconds)))) {
                m_innodbWait.reset();
                m_metadataWait.reset();
            }
        }
        // SQLite: the driver itself retries a statement that finds the database locked until
        // the data source's Timeout (100 s unless the data source says otherwise); a session
        // cannot change that wait (PRAGMA busy_timeout is measured to change nothing there).
    }
    void RestoreLockWait()
    {
        if (m_innodbWait && m_metadataWait)
            Run(m_connection, QStringLiteral("SET SESSION innodb_lock_wait_timeout = %1, "
                                             "lock_wait_timeout = %2")
                                  .arg(*m_innodbWait)
                                  .arg(*m_metadataWait));
    }

    KQConnection* m_connection;
    std::unique_ptr<ContextWatch> m_watch;
    KQStatementWatch* m_previousWatch = nullptr;
    std::optional<std::int64_t> m_innodbWait;
    std::optional<std::int64_t> m_metadataWait;
    // Values a column cannot hold are refused, also on a lenient session (put back last).
    std::unique_ptr<KQSessionSetting> m_strict;
    bool m_inTransaction = false;
    bool m_ended = false;
};

// The rows in the order the copy changes them: every DELETE first, then every UPDATE, then
// every INSERT, each kind in list order. A key (or a value of a unique index) that one row gives
// up is then free before another row takes it, also where the target's collation holds for one
// two keys the comparison told apart ('a' and 'A', 'a' and 'a ' under a case-insensitive or
// PAD SPACE collation).
std::vector<int> CopyOrder(const KQCopyRowsJob& job, const KQRowChangeArgs& args)
{
    std::vector<int> order;
    order.reserve(job.rows.size());
    for (const KQRowChangeKind kind : {KQRowChangeKind::Delete, KQRowChangeKind::Update,
                                       KQRowChangeKind::Insert, KQRowChangeKind::None})
        for (const int row : job.rows)
            if (KQCopyRowChange(args.sourceList, args.targetList, row) == kind)
                order.push_back(row);
    return order;
}

const QString kSavepoint = QStringLiteral("kq_copy_rows");

// The copy's rows in CopyOrder, each built and run; the rows whose statements may go together
// (Joinable, one text in a row) wait and go as one statement under a savepoint. That statement
// stands only when it changed one row for each of them; else (an error, a trigger that skipped
// a row, a row changed meanwhile) the savepoint is rolled back and each row runs on its own, so
// that the row that fails is named and says what it says run alone.
class RowCopier
{
public:
    RowCopier(const KQCopyRowsJob& job, KQRowChangeArgs& args, KQCopyRowsResult& out,
              const BatchRules& rules)
        : m_job(job), m_args(args), m_out(out), m_rules(rules),
          m_target(args.target->m_connection)
    {
        m_waiting.reserve(kBatchRows);
    }

    void Run()
    {
        const bool together = !m_job.script && m_args.run &&
                              (m_rules.inserts || m_rules.deletes || m_rules.updates);
        for (const int row : CopyOrder(m_job, m_args)) {
            // A stop between rows: the rows built before it was seen run, as each would have
            // run before it alone.
            if (StopAsked()) {
                if (Flush())
                    Stopped();
                return;
            }
            m_args.row = row;
            if (together) {
                KQRowChangeArgs pinned = m_args;
                pinned.pinnedOnly = true;
                KQRowStatement st;
                switch (KQCopyRowChange(m_args.sourceList, m_args.targetList, row)) {
                case KQRowChangeKind::Update:
                    st = KQUpdateDataRow(pinned);
                    break;
                case KQRowChangeKind::Insert:
                    st = KQInsertDataRow(pinned);
                    break;
                case KQRowChangeKind::Delete:
                    st = KQDeleteDataRow(pinned);
                    break;
                case KQRowChangeKind::None:
                    break;
                }
                if (Joinable(m_rules, m_args, st)) {
                    const size_t most = st.kind == KQRowChangeKind::Delete &&
                                                m_target->m_dbType == KQ_DB_SQLITE
                                            ? kSqliteOrRows
                                            : kBatchRows;
                    if (!m_waiting.empty() &&
                        (m_waiting.front().st.sql != st.sql || m_waiting.size() >= most ||
                         (m_waiting.size() + 1) * st.bind.size() >
                             KQMostStatementMarkers(m_target->m_dbType)) &&
                        !Flush(true))
                        return;
                    m_waiting.push_back({row, std::move(st)});
                    m_waiting.back().st.Rebind();
                    continue;
                }
            }
            // A row that goes alone runs after the rows before it (its count, its questions).
            if (!Flush())
                return;
            m_args.row = row;
            const KQRowSyncResult r = KQSynchronizeDataRows(m_args, m_job.script);
            if (r.skipped)
                continue;
            if (r.refused) {
                m_out.stopped = true;
                return;
            }
            if (!Done(row, r))
                return;
        }
        Flush();
    }

private:
    bool StopAsked() const { return m_job.context && m_job.context->stopRequested(); }

    // The run ends at a stop asked for: true then.
    bool Stopped()
    {
        if (!StopAsked())
            return false;
        m_out.stopped = true;
        m_out.userStop = true;
        return true;
    }

    // The row's result into the run's; false when the run ends there.
    bool Done(int row, const KQRowSyncResult& r)
    {
        if (!r.ok) {
            m_out.result = 0;
            m_out.failingRow = row;
            m_out.errorText = r.errorText;
            m_out.statement = r.errorSql;
            // A statement cancelled by the stop (or one that failed while it was asked for):
            // the run ends as stopped, with what the driver said.
            if (m_job.context && m_job.context->stopRequested()) {
                m_out.stopped = true;
                m_out.userStop = true;
                m_out.errorText = QStringLiteral("The copy was stopped while a statement ran.");
                if (!r.errorText.isEmpty())
                    m_out.errorText += QStringLiteral("\r\n") + r.errorText;
            }
            return false;
        }
        m_out.done.push_back(row);
        if (m_job.context)
            m_job.context->step(1);
        return true;
    }

    // Runs the rows waiting; false when the run ends. ahead: on PostgreSQL, a statement of
    // several rows may still run when this returns (the next rows are built meanwhile); the
    // next Flush waits for it first, so statements run in the rows' order as before.
    bool Flush(bool ahead = false)
    {
        std::vector<BatchRow> rows;
        rows.swap(m_waiting);
        m_waiting.reserve(kBatchRows);
        if (!Finish())
            return false;
        if (rows.empty())
            return true;
        if (rows.size() >= 2) {
            const bool byJoin = rows.front().st.kind != KQRowChangeKind::Insert &&
                                Joins(m_rules, m_args, rows.front().st);
            if (ahead && m_target->m_dbType == KQ_DB_POSTGRESQL) {
                // The thread uses the connection alone until Finish: the rows after these are
                // only built from the lists meanwhile.
                m_running = std::async(std::launch::async,
                                       [this, byJoin, rows = std::move(rows),
                                        hold = KQTraceHold::Current()]() mutable {
                                           // Its trace lines go where the run's would.
                                           KQTraceHold::Member member(hold);
                                           Batch b;
                                           b.state = Together(rows, byJoin, &b.end);
                                           b.rowNumbers.reserve(rows.size());
                                           for (const BatchRow& r : rows)
                                               b.rowNumbers.push_back(r.row);
                                           // Rows that stand go here, not on the builder.
                                           if (b.state == 0)
                                               b.rows = std::move(rows);
                                           else
                                               std::vector<BatchRow>().swap(rows);
                                           return b;
                                       });
                return true;
            }
            Batch b;
            b.state = Together(rows, byJoin, &b.end);
            for (const BatchRow& r : rows)
                b.rowNumbers.push_back(r.row);
            if (b.state == 0)
                b.rows = std::move(rows);
            return Ended(b);
        }
        return Alone(rows);
    }

    // How a statement of several rows ended.
    struct Batch
    {
        int state = 0; // 1 done, -1 the run ends (end says why), 0 taken back
        KQRowSyncResult end;
        std::vector<int> rowNumbers;
        std::vector<BatchRow> rows; // state 0: the rows, to run alone
    };

    // Waits for the statement of several rows that runs ahead (if one does) and takes its
    // outcome; false when the run ends.
    bool Finish()
    {
        if (!m_running.valid())
            return true;
        Batch b = m_running.get();
        return Ended(b);
    }

    // The outcome of a statement of several rows into the run's; false when the run ends.
    bool Ended(Batch& b)
    {
        if (b.state > 0) {
            m_out.done.insert(m_out.done.end(), b.rowNumbers.begin(), b.rowNumbers.end());
            if (m_job.context)
                m_job.context->step(static_cast<std::int64_t>(b.rowNumbers.size()));
            return true;
        }
        if (b.state < 0) {
            Done(b.rowNumbers.front(), b.end);
            return false;
        }
        return Alone(b.rows);
    }

    // Each row on its own statement; false when the run ends.
    bool Alone(const std::vector<BatchRow>& rows)
    {
        for (const BatchRow& b : rows) {
            if (Stopped())
                return false;
            m_args.row = b.row;
            KQRowSyncResult r;
            r.kind = b.st.kind;
            r.statement = b.st.sql;
            RunBuilt(m_args, m_target, b.st, r);
            if (!Done(b.row, r))
                return false;
        }
        return true;
    }

    // The rows as one statement: 1 done, -1 the run ends (*end: the failure to report at the
    // first row), 0 taken back (each row runs alone). Only the connection and the rows: it may
    // run on a thread of its own (Flush).
    int Together(const std::vector<BatchRow>& rows, bool byJoin, KQRowSyncResult* end)
    {
        std::vector<KQBoundValue> bind;
        std::vector<KQValue> arrays;
        const bool update = rows.front().st.kind == KQRowChangeKind::Update;
        const QString text =
            JoinedText(*m_target, m_args.targetRowsName, byJoin, m_rules, rows, &bind, &arrays);
        if (text.isEmpty() ||
            m_target->ExecDirect(QStringLiteral("SAVEPOINT ") + kSavepoint, nullptr) != 1)
            return 0;
        // PostgreSQL plans the join of a table's rows with a thousand rows of values as a hash
        // join over the whole table (measured: 100,000 rows, 52 ms against 9 ms for a lookup
        // of each row by its key), which grows with the table, not with the rows copied. The
        // settings last until the copy's transaction ends.
        if (byJoin && m_target->m_dbType == KQ_DB_POSTGRESQL && !m_plannedByKey)
            m_plannedByKey =
                m_target->ExecDirect(QStringLiteral("SET LOCAL enable_hashjoin = off"), nullptr) ==
                    1 &&
                m_target->ExecDirect(QStringLiteral("SET LOCAL enable_mergejoin = off"),
                                     nullptr) == 1;
        const std::int64_t n = static_cast<std::int64_t>(rows.size());
        std::int64_t changed = -1;
        int results = 1;
        QString error;
        const bool several = update && !byJoin;
        const int ran = several
                            ? m_args.run->ExecuteAll(text, bind, &changed, &results, &error)
                            : m_args.run->Execute(text, bind, &changed, &error);
        if (ran && changed == n && results == (several ? n : 1) &&
            m_target->ExecDirect(QStringLiteral("RELEASE SAVEPOINT ") + kSavepoint, nullptr) ==
                1)
            return 1;
        if (!ran)
            KQTrace("~~~~~~Connection %s Error '%s' in a statement of %d rows\n",
                    m_target->m_databaseName.toUtf8().constData(), error.toUtf8().constData(),
                    static_cast<int>(n));
        // Cancelled by the stop: the run ends as a statement the stop cancelled ends it. A
        // wait for a lock that ran out ends it too (each row alone would wait again), as does a
        // failure the server answered by rolling back the whole transaction (a deadlock).
        if (!ran && ((m_job.context && m_job.context->stopRequested()) ||
                     KQFailedStatementEnded(m_target) != KQFailureEnded::Statement)) {
            end->errorText = error;
            end->errorSql = rows.front().st.sql;
            return -1;
        }
        QString undoError;
        const bool undone = m_target->ExecDirect(QStringLiteral("ROLLBACK TO SAVEPOINT ") +
                                                     kSavepoint,
                                                 &undoError) == 1;
        // A trigger's writes into a table without transactions outlived the savepoint: its rows
        // are not run again (they would write there twice); the run ends and rolls back.
        if (undone && m_target->RollbackKeptChanges()) {
            end->errorText =
                (error.isEmpty() ? kCantExecute : error) +
                QStringLiteral("\r\nThe statement of %1 rows was taken back, but tables without "
                               "transactions keep what it wrote, so its rows are not run again.")
                    .arg(n);
            end->errorSql = rows.front().st.sql;
            return -1;
        }
        if (!undone) {
            // What the statement left cannot be told apart: the run fails and rolls back.
            end->errorText = (error.isEmpty() ? kCantExecute : error) +
                             QStringLiteral("\r\nThe changes of %1 rows could not be taken back: %2")
                                 .arg(n)
                                 .arg(undoError);
            end->errorSql = rows.front().st.sql;
            return -1;
        }
        m_target->ExecDirect(QStringLiteral("RELEASE SAVEPOINT ") + kSavepoint, nullptr);
        // The rollback took back settings made under the savepoint too.
        m_plannedByKey = false;
        return 0;
    }

    const KQCopyRowsJob& m_job;
    KQRowChangeArgs& m_args;
    KQCopyRowsResult& m_out;
    const BatchRules& m_rules;
    KQConnection* m_target;
    std::vector<BatchRow> m_waiting;
    bool m_plannedByKey = false;
    // The statement of several rows that runs ahead (Flush); declared last, so that it ends
    // before anything it uses goes.
    std::future<Batch> m_running;
};

// The rules of the run on the target table (job.script: none).
BatchRules RulesFor(const KQCopyRowsJob& job, KQTableInfo* target, const QString& name,
                    const KQTableUndo& undo, bool inTransaction)
{
    BatchRules rules;
    KQConnection* c = target->m_connection;
    if (job.script || !inTransaction || !undo.CanUndo() || !KQIsBaseTable(target))
        return rules;
    bool yes = false;
    switch (c->m_dbType) {
    case KQ_DB_POSTGRESQL:
        yes = KQRowCountsAddUp(c, name);
        rules.updateByJoin = true;
        rules.updateInOneText = true;
        break;
    case KQ_DB_MYSQL:
        yes = KQStrictSqlMode(c);
        rules.updateByJoin = true;
        break;
    case KQ_DB_SQLITE: {
        // UPDATE ... FROM (and 32,766 markers a statement) came with 3.33; a trigger could
        // change another row of the table while the joined rows' conditions were read already.
        odbc::Statement st(*c->Database());
        std::optional<QString> version;
        const QStringList parts =
            odbc::Succeeded(KQQueryFirstText(st, QStringLiteral("SELECT sqlite_version()"),
                                             &version)) &&
                    version
                ? version->split(u'.')
                : QStringList();
        const auto from = [&parts](int major, int minor) {
            return parts.size() >= 2 && (parts[0].toInt() > major ||
                                         (parts[0].toInt() == major && parts[1].toInt() >= minor));
        };
        yes = from(3, 33);
        rules.rowsAsJson = from(3, 38);
        if (const KQColumnArray* columns = target->m_columnCache)
            for (const QString& alias : {QStringLiteral("rowid"), QStringLiteral("oid"),
                                        QStringLiteral("_rowid_")}) {
                bool taken = false;
                for (int i = 0; i < columns->GetOrigCount() && !taken; ++i)
                    taken = columns->GetOrigAt(i)->columnName.compare(alias,
                                                                    Qt::CaseInsensitive) == 0;
                if (!taken) {
                    rules.rowIdName = alias;
                    break;
                }
            }
        QString plain = target->m_name;
        plain.replace(u'\'', QLatin1String("''"));
        const std::optional<std::int64_t> triggers = QueryNumber(
            c, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND "
                              "tbl_name = '%1' COLLATE NOCASE")
                   .arg(plain));
        rules.updateByJoin = true;
        rules.updates = triggers.value_or(1) == 0;
        break;
    }
    default:
        break;
    }
    rules.inserts = yes;
    rules.deletes = yes && !job.deletePreview;
    rules.updates = yes && (c->m_dbType != KQ_DB_SQLITE || rules.updates);
    return rules;
}

// What the copy's target holds after its run, in words for the outcome record.
QString CopyHolds(const KQCopyRowsJob& job, const KQCopyRowsResult& out, const QString& table)
{
    // keptText is a sentence; the record's holds is a part of one.
    QString kept = out.keptText;
    while (kept.endsWith(QLatin1Char('.')))
        kept.chop(1);
    if (job.script)
        return out.done.empty() ? QStringLiteral("no script was written")
                                : QStringLiteral("the statements are in the script, not run");
    if (out.ranNotKnown >= 0)
        return kept;
    QString holds;
    if (out.rolledBack)
        holds = QStringLiteral("the table '%1' is as it was").arg(table);
    else if (!kept.isEmpty())
        holds = kept;
    else if (out.stopped && out.done.size() < static_cast<size_t>(out.marked))
        holds = QStringLiteral("the rows after the stop did not run");
    if (out.rolledBack && !kept.isEmpty())
        holds += QStringLiteral("; ") + kept;
    return holds;
}

KQCopyRowsResult CopyMarkedRows(const KQCopyRowsJob& job);

} // namespace

KQCopyRowsResult KQCopyMarkedRows(const KQCopyRowsJob& job)
{
    KQCopyRowsResult out = CopyMarkedRows(job);
    KQRunOutcome& o = out.outcome;
    o.unit = QStringLiteral("rows");
    o.planned = out.marked;
    // A No to a question stops the run as Stop does; a failure after Stop is the stop.
    o.end = out.stopped ? KQRunOutcome::End::Stopped
            : out.result == 0 ? KQRunOutcome::End::Failed
                              : KQRunOutcome::End::Finished;
    o.standingKnown = out.ranNotKnown < 0;
    o.standing = o.standingKnown ? static_cast<std::int64_t>(out.done.size()) : out.ranNotKnown;
    KQTableInfo* target = job.direction == 1 ? job.left : job.right;
    o.holds = CopyHolds(job, out, target ? target->m_name : QString());
    return out;
}

namespace {

KQCopyRowsResult CopyMarkedRows(const KQCopyRowsJob& job)
{
    KQCopyRowsResult out;
    out.marked = static_cast<int>(job.rows.size());
    const bool toLeft = job.direction == 1;
    if (job.direction != 1 && job.direction != 2)
        return out;
    KQTableInfo* source = toLeft ? job.right : job.left;
    KQTableInfo* target = toLeft ? job.left : job.right;
    KQRowChangeArgs args;
    args.source = source;
    args.target = target;
    args.sourceList = toLeft ? job.rightList : job.leftList;
    args.targetList = toLeft ? job.leftList : job.rightList;
    args.afterCount = job.afterCount;
    args.deletePreview = job.deletePreview;
    if (!source || !target || !target->m_connection || !args.sourceList || !args.targetList) {
        out.result = 0;
        out.errorText = kCantExecute;
        return out;
    }
    AttachColumns sourceColumns(source);
    AttachColumns targetColumns(target);
    KQConnection* connection = target->m_connection;
    if (job.script)
        job.script->SetTarget(connection->m_dbType);
    args.targetName = KQGetQualifiedName(connection, target->m_name, 1);
    args.targetRowsName = KQRowsName(connection, target->m_name, args.targetName);

    // Whether a failure could be undone, known before the run writes.
    const KQTableUndo undo =
        job.script ? KQTableUndo() : KQGetTableUndo(connection, target->m_name);
    // A rollback that left the rows that ran in the table: they are done (and unmarked), and
    // the message says why.
    const auto rollBack = [&](KQRollback rollback) {
        out.rolledBack = KQChangesUndone(undo, rollback);
        if (out.rolledBack) {
            out.done.clear();
            const QString elsewhere = KQKeptElsewhereText(connection, undo, rollback);
            if (!elsewhere.isEmpty())
                out.keptText = elsewhere + QStringLiteral(".");
        } else if (rollback == KQRollback::Failed && undo.state != KQTableUndo::KeepsChanges) {
            // Lost during the COMMIT: nothing is marked copied, since none is known to be.
            out.keptText = QStringLiteral("the session was lost during the COMMIT, so whether "
                                          "they stay in the table '%1' is not known.")
                               .arg(target->m_name);
            out.ranNotKnown = static_cast<int>(out.done.size());
            out.done.clear();
        } else if (undo.CanUndo()) {
            out.keptText = QStringLiteral("the server could not roll back every change of the "
                                          "table '%1', so they stay.")
                               .arg(target->m_name);
        } else {
            out.keptText = undo.KeepsText() + QStringLiteral(", so they stay.");
        }
    };
    CopyRun run(connection, job);
    try {
        // The run's prepared statements go before its transaction ends.
        std::unique_ptr<KQRowChangeRun> rowRun;
        if (!job.script)
            rowRun = std::make_unique<KQRowChangeRun>(connection, run.Watch());
        args.run = rowRun.get();
        const BatchRules rules =
            RulesFor(job, target, args.targetName, undo, run.InTransaction());
        RowCopier(job, args, out, rules).Run();
        args.run = nullptr;
    } catch (const std::exception& e) {
        out.result = 0;
        out.errorText = QString::fromUtf8(e.what());
    } catch (...) {
        out.result = 0;
        out.errorText = QStringLiteral("Unknown exception");
    }
    // The rows done in list order, as the caller takes them.
    std::sort(out.done.begin(), out.done.end());
    if (out.result == 0) {
        // A failed run keeps nothing where it can: every row stays marked.
        if (run.InTransaction()) {
            // Before COMMIT a lost session's transaction was rolled back by the server.
            rollBack(KQRollbackBeforeCommit(run.Rollback()));
        } else if (job.script) {
            // As a run on the target would be rolled back, no script is left of it.
            job.script->Abandon();
            out.done.clear();
        }
        return out;
    }
    if (run.InTransaction() && !run.Commit()) {
        out.result = 0;
        out.errorText = KQGetOdbcErrorText(nullptr, connection);
        out.statement = QStringLiteral("COMMIT");
        out.failingRow = -1;
        rollBack(run.Rollback());
    }
    return out;
}

} // namespace
