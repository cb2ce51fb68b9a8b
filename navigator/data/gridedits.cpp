#include "navigator/data/gridedits.h"

#include "core/appcontext.h"
#include "dbaccess/connection.h"
#include "dbaccess/dbms/strictwrites.h"
#include "dbaccess/odbc/statement.h"
#include "dbaccess/undo.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <memory>

void KQGridEditLedger::Add(int row)
{
    const auto at = std::lower_bound(m_rows.begin(), m_rows.end(), row);
    if (at == m_rows.end() || *at != row)
        m_rows.insert(at, row);
}

void KQGridEditLedger::Remove(int row)
{
    const auto at = std::lower_bound(m_rows.begin(), m_rows.end(), row);
    if (at != m_rows.end() && *at == row)
        m_rows.erase(at);
}

bool KQGridEditLedger::IsPending(int row) const
{
    return std::binary_search(m_rows.begin(), m_rows.end(), row);
}

bool KQReleasePendingRecords(KQGridEditLedger& ledger,
                             const std::function<KQPendingAnswer(int row)>& ask,
                             const std::function<bool(int row)>& insert,
                             const std::function<void(int row)>& discard)
{
    // A copy: the ledger changes under the loop.
    const std::vector<int> rows = ledger.Pending();
    for (int row : rows) {
        if (!ledger.IsPending(row))
            continue;
        switch (ask(row)) {
        case KQPendingAnswer::Save:
            if (!insert(row))
                return false;
            ledger.Remove(row);
            break;
        case KQPendingAnswer::Discard:
            discard(row);
            ledger.Remove(row);
            break;
        case KQPendingAnswer::Cancel:
            return false;
        }
    }
    return ledger.IsEmpty();
}

namespace {

std::atomic<int> g_lockWaitMs{10000};

// The grid writes on the window's thread: a wait for another session's lock (the SQL console's
// open transaction, another program's) ends after KQGridLockWaitMs with the server's error
// instead of freezing the window. The session's own setting is put back afterwards.
class LockWaitBound
{
public:
    explicit LockWaitBound(KQConnection* connection) : m_connection(connection)
    {
        const int ms = g_lockWaitMs.load();
        if (connection->m_dbType == KQ_DB_POSTGRESQL) {
            if (!Read(QStringLiteral("SHOW lock_timeout")))
                return;
            m_set = connection->ExecDirect(QStringLiteral("SET lock_timeout = %1").arg(ms)) == 1;
            m_restore = QStringLiteral("SET lock_timeout = '%1'")
                            .arg(QString(m_old).replace(QLatin1Char('\''), QStringLiteral("''")));
        } else if (connection->m_dbType == KQ_DB_MYSQL) {
            if (!Read(QStringLiteral("SELECT @@SESSION.innodb_lock_wait_timeout")))
                return;
            bool number = false;
            m_old.toLongLong(&number);
            if (!number)
                return;
            m_set = connection->ExecDirect(
                        QStringLiteral("SET SESSION innodb_lock_wait_timeout = %1")
                            .arg(std::max(1, (ms + 999) / 1000))) == 1;
            m_restore = QStringLiteral("SET SESSION innodb_lock_wait_timeout = ") + m_old;
        }
    }
    ~LockWaitBound()
    {
        if (m_set && m_connection->IsOpen())
            m_connection->ExecDirect(m_restore);
    }
    LockWaitBound(const LockWaitBound&) = delete;
    LockWaitBound& operator=(const LockWaitBound&) = delete;

private:
    bool Read(const QString& sql)
    {
        if (!m_connection->Database())
            return false;
        odbc::Statement st(*m_connection->Database());
        std::optional<QString> value;
        if (!st.ok() || !odbc::Succeeded(KQQueryFirstText(st, sql, &value)) || !value)
            return false;
        m_old = *value;
        return true;
    }

    KQConnection* m_connection;
    QString m_old;
    QString m_restore;
    bool m_set = false;
};

// Whether a driver's error is the end of a wait for another session's lock.
bool IsLockWaitEnd(const QString& error)
{
    return error.contains(QLatin1String("55P03")) || error.contains(QLatin1String("HYT00")) ||
           error.contains(QLatin1String("Lock wait timeout"), Qt::CaseInsensitive) ||
           error.contains(QLatin1String("database is locked"), Qt::CaseInsensitive) ||
           error.contains(QLatin1String("lock timeout"), Qt::CaseInsensitive);
}

} // namespace

void KQSetGridLockWaitMs(int milliseconds)
{
    g_lockWaitMs = std::max(1, milliseconds);
}

int KQGridLockWaitMs()
{
    return g_lockWaitMs.load();
}

QString KQConsoleTransactionText()
{
    return QStringLiteral("The SQL console holds an open transaction on this data source: "
                          "COMMIT or ROLLBACK it in the console first.");
}

KQGridWrite KQRunGridWrite(KQConnection* connection, const QString& sql,
                           std::int64_t expectedRows,
                           const std::function<bool(std::int64_t* affected, QString* error)>& run)
{
    KQGridWrite w;
    KQRunOutcome& o = w.outcome;
    o.unit = QStringLiteral("rows");
    o.planned = expectedRows >= 0 ? expectedRows : 1;
    o.end = KQRunOutcome::End::Failed;
    w.details = sql;
    if (!connection)
        return w;
    // SQLite locks the whole file: a write waits for the console's open transaction to end.
    if (connection->m_dbType == KQ_DB_SQLITE && connection->ConsoleTransactionOpen()) {
        w.error = KQConsoleTransactionText();
        o.holds = QStringLiteral("the table is as it was");
        return w;
    }
    const LockWaitBound bound(connection);
    // A value a column cannot hold is refused, also on a lenient session, until the row's
    // write has ended.
    std::unique_ptr<KQSessionSetting> strict = KQStrictWrites(connection);
    connection->BeginTrans();
    std::int64_t affected = -1;
    const bool ran = run(&affected, &w.error);
    if (!ran && IsLockWaitEnd(w.error))
        w.error += connection->ConsoleTransactionOpen()
                       ? QStringLiteral("\r\n") + KQConsoleTransactionText()
                       : QStringLiteral("\r\nAnother session holds a lock on the row.");
    bool ok = ran;
    // The row changed or went after it was counted: nothing of the statement is kept.
    if (ok && expectedRows >= 0 && affected != expectedRows) {
        ok = false;
        w.error = QStringLiteral("Application can not execute this change");
        w.details += QStringLiteral("\r\n%1 rows were affected, %2 expected.")
                         .arg(affected)
                         .arg(expectedRows);
    }
    bool commitSent = false;
    // A commit that fails (a deferred constraint) leaves the change out of the table.
    if (ok) {
        commitSent = true;
        if (!connection->CommitTrans()) {
            ok = false;
            w.error = KQGetOdbcErrorText(nullptr, connection);
            if (w.error.isEmpty())
                w.error = QStringLiteral("The transaction could not be committed.");
        }
    }
    if (ok) {
        w.ok = true;
        o.end = KQRunOutcome::End::Finished;
        o.standing = affected >= 0 ? affected : o.planned;
        return w;
    }
    // Before the COMMIT a lost session's transaction was rolled back by the server.
    KQRollback rollback = connection->RollbackWork();
    if (!commitSent)
        rollback = KQRollbackBeforeCommit(rollback);
    switch (rollback) {
    case KQRollback::NotUndone:
        // A table without transactions (MariaDB MyISAM, Aria) keeps what the statement did.
        w.error += QStringLiteral("\r\nThe table keeps each change at once: what the statement "
                                  "changed stays in it. Refresh shows what the table holds.");
        o.standing = affected > 0 ? affected : 0;
        o.holds = QStringLiteral("the table keeps what the statement changed");
        break;
    case KQRollback::Failed:
        w.error += QStringLiteral("\r\nThe rollback failed: whether the change stays is not "
                                  "known. Refresh shows what the table holds.");
        o.standingKnown = false;
        o.holds = QStringLiteral("Refresh shows what the table holds");
        break;
    case KQRollback::NoTransaction:
        // The statement committed on its own: what it changed stays.
        if (ran && affected > 0) {
            o.standing = affected;
            o.holds = QStringLiteral("the statement committed on its own");
            break;
        }
        o.holds = QStringLiteral("the table is as it was");
        break;
    case KQRollback::Undone:
        o.holds = QStringLiteral("the table is as it was");
        break;
    }
    strict.reset();
    KQTrace("~~~~~~Connection %s Error '%s' SQL '%s'\n",
            connection->m_databaseName.toUtf8().constData(), w.error.toUtf8().constData(),
            w.details.toUtf8().constData());
    return w;
}
