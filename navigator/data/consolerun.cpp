#include "navigator/data/consolerun.h"

#include "controls/rowstore.h"
#include "core/sqltext/scriptsplitter.h"
#include "core/sqltext/sqlscan.h"
#include "dbaccess/connection.h"
#include "dbaccess/names.h"
#include "dbaccess/odbc/connection.h"
#include "dbaccess/odbc/dberror.h"
#include "dbaccess/rows/orderfields.h"
#include "dbaccess/rows/selectbuilder.h"
#include "dbaccess/schema/tableinfo.h"
#include "dbaccess/schema/value.h"
#include "navigator/data/gridloader.h"

#include <chrono>
#include <exception>

namespace {

const QString kCrLf = QStringLiteral("\r\n");
constexpr const char* kBinaryText = "[Binary]";

} // namespace

QString KQBuildDefaultConsoleQuery(const KQTableInfo& table, int automatic)
{
    KQConnection* connection = table.m_connection;
    const QString qualified = KQGetQualifiedName(connection, table.m_name, 1);
    if (qualified.isEmpty())
        return {};
    QString fields;
    const std::vector<KQTableField>& all = table.Fields();
    const int last = static_cast<int>(all.size()) - 1;
    for (int i = 0; i <= last; ++i) {
        const KQTableField& field = all[static_cast<std::size_t>(i)];
        if (!field.enabled)
            continue;
        if (!fields.isEmpty())
            fields += QStringLiteral(", ");
        fields += KQGridLoader::QuoteFieldName(connection, field.name);
        // A disabled field still counts for where the lines break.
        if (i % 3 == 0 && i > 2 && i != last)
            fields += kCrLf;
    }
    QString sql = QStringLiteral("SELECT") + kCrLf + fields + kCrLf + QStringLiteral("FROM") +
                  kCrLf + qualified;
    QString order;
    if (!table.m_orderBy.IsEmpty()) {
        order = KQBuildOrderByList(&table);
    } else {
        KQTableInfo copy;
        copy.CopyFrom(table);
        KQOrderByList keys;
        KQGetOrderFieldInfo(&copy, &keys, automatic);
        order = KQBuildQuotedNameList(&copy, &keys);
    }
    if (!order.isEmpty()) {
        sql += kCrLf + QStringLiteral(" ORDER BY %1 ").arg(order);
        if (!connection->m_orderSuffix.isEmpty())
            sql += connection->m_orderSuffix;
    }
    return sql;
}

KQConsoleRun::KQConsoleRun(KQConnection* connection, QString text, bool transaction)
    : m_connection(connection), m_text(std::move(text)), m_transaction(transaction)
{
}

KQConsoleRun::~KQConsoleRun() = default;

QStringList KQConsoleRun::Statements(const QString& text, const KQSqlDialect& dialect)
{
    return KQSplitSqlScript(text, dialect);
}

QString KQConsoleRun::AffectedText(long long count)
{
    if (count == -1)
        return QStringLiteral("execution was successful");
    return count == 1 ? QStringLiteral("1 row affected")
                      : QString::asprintf("%lld rows affected", count);
}

QString KQConsoleRun::RowsText(long long count)
{
    return count == 1 ? QStringLiteral("1 row") : QString::asprintf("%lld rows", count);
}

QString KQConsoleRun::CompletedText(int completed)
{
    return completed == 1 ? QStringLiteral("1 command completed")
                          : QString::asprintf("%d commands completed", completed);
}

QString KQConsoleRun::StoppedText(int completed, long long rowsShown)
{
    const QString done = completed == 0 ? QStringLiteral("no command completed")
                                        : CompletedText(completed);
    if (rowsShown < 0)
        return QStringLiteral("Stopped: ") + done;
    const QString stopped = QStringLiteral("Stopped after ") + RowsText(rowsShown);
    return completed == 0 ? stopped : stopped + QStringLiteral("; ") + done;
}

QString KQConsoleRun::RolledBackText()
{
    return QStringLiteral("Stopped: the transaction was rolled back.");
}

QString KQConsoleRun::GetStatus() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_status;
}

void KQConsoleRun::SetStatus(const QString& text)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_status = text;
    }
    if (m_sink.status)
        m_sink.status(text);
}

void KQConsoleRun::Stop()
{
    m_stop = true;
    std::lock_guard<std::mutex> lock(m_lock);
    // A running statement is cancelled where the driver survives it; a read ends after its row.
    if (m_running)
        m_running->Stop();
    m_wake.notify_all();
}

void KQConsoleRun::Answer(bool goOn)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_answer = goOn ? 1 : 0;
    m_wake.notify_all();
}

void KQConsoleRun::BatchTaken()
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_inFlight > 0)
        --m_inFlight;
    m_wake.notify_all();
}

bool KQConsoleRun::Ask(const QString& error)
{
    if (!m_sink.question)
        return false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_answer = -1;
    }
    m_sink.question(error);
    std::unique_lock<std::mutex> lock(m_lock);
    m_wake.wait(lock, [this] { return m_answer >= 0 || m_stop; });
    return m_answer == 1 && !m_stop;
}

void KQConsoleRun::Deliver(KQRowStore&& batch)
{
    if (batch.GetRowCount() == 0 || !m_sink.rows)
        return;
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_wake.wait(lock, [this] { return m_stop || m_inFlight < kMaxInFlight; });
        if (m_stop)
            return; // the console gave the rows up
        ++m_inFlight;
    }
    m_sink.rows(std::move(batch));
}

int KQConsoleRun::ReadRows(KQRecordset* rs, QString* error)
{
    using Clock = std::chrono::steady_clock;
    const int count = rs->GetODBCFieldCount();
    std::vector<KQFieldInfo> columns(static_cast<std::size_t>(count));
    std::vector<bool> binary(static_cast<std::size_t>(count));
    for (int c = 0; c < count; ++c) {
        rs->GetODBCFieldInfo(c, columns[static_cast<std::size_t>(c)]);
        binary[static_cast<std::size_t>(c)] =
            KQGridLoader::IsBinaryType(columns[static_cast<std::size_t>(c)].m_nSQLType);
    }
    if (m_sink.columns)
        m_sink.columns(columns);
    const bool showCount = m_completed <= 1;
    long long read = 0;
    std::string run;
    std::vector<KQRowCellKind> kinds;
    KQRowStore batch;
    auto batchStarted = Clock::now();
    auto statusShown = Clock::now();
    int result = 1;
    try {
        while (!rs->IsEOF() && !m_stop) {
            run.clear();
            kinds.assign(static_cast<std::size_t>(count), KQRowCellKind::Text);
            KQCellRun::Begin(run, count);
            for (int c = 0; c < count; ++c) {
                const std::size_t at = KQCellRun::Open(run);
                if (binary[static_cast<std::size_t>(c)]) {
                    run.append(kBinaryText);
                    kinds[static_cast<std::size_t>(c)] = KQRowCellKind::NotRead;
                } else if (rs->AppendValueText(c, run) == KQCellKind::Null) {
                    run.append(KQ_NULL_TEXT);
                    kinds[static_cast<std::size_t>(c)] = KQRowCellKind::Null;
                }
                KQCellRun::Close(run, at);
            }
            batch.AddEncodedRow(run, kinds, {}, static_cast<int>(read), KQ_MARK_IDENTICAL, 0);
            ++read;
            const auto now = Clock::now();
            if (batch.GetRowCount() >= kBatchRows ||
                now - batchStarted >= std::chrono::milliseconds(kBatchMilliseconds)) {
                Deliver(std::move(batch));
                batch = KQRowStore();
                batchStarted = Clock::now();
            }
            if (showCount && now - statusShown >= std::chrono::milliseconds(kStatusMilliseconds)) {
                statusShown = now;
                SetStatus(RowsText(read));
            }
            rs->MoveNext();
        }
    } catch (const odbc::DbError& e) {
        *error = KQFormatOdbcErrorText(e.sqlState(), e.message());
        result = 0;
    }
    Deliver(std::move(batch));
    if (showCount)
        SetStatus(RowsText(read));
    if (result == 1 && (m_stop || rs->IsStopped())) {
        result = -1;
        if (read > 0)
            m_stoppedRows = read;
    }
    return result;
}

int KQConsoleRun::Execute(const QString& statement, QString* error)
{
    auto rs = std::make_unique<KQRecordset>(m_connection);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_running = rs.get();
        if (m_stop)
            rs->Stop();
    }
    ++m_executed;
    int result = 1;
    try {
        rs->Open(statement);
        if (rs->IsStopped()) {
            result = -1;
        } else if (rs->GetODBCFieldCount() == 0) {
            if (m_completed < 2)
                SetStatus(AffectedText(rs->GetAffectedRowCount()));
        } else {
            // A SQLite connection that does not commit by itself keeps its read lock until its
            // transaction ends; a transaction of the run is never committed here.
            if (m_connection->m_dbType == KQ_DB_SQLITE && !m_connection->m_inTransaction &&
                m_connection->Database()) {
                SQLULEN autocommit = SQL_AUTOCOMMIT_ON;
                if (odbc::Succeeded(
                        m_connection->Database()->getAttr(SQL_ATTR_AUTOCOMMIT, &autocommit)) &&
                    autocommit == SQL_AUTOCOMMIT_OFF)
                    m_connection->Database()->endTran(SQL_COMMIT);
            }
            result = ReadRows(rs.get(), error);
        }
    } catch (const odbc::DbError& e) {
        *error = KQFormatOdbcErrorText(e.sqlState(), e.message());
        if (m_completed < 2)
            SetStatus(QString());
        result = 0;
    } catch (const std::exception&) {
        *error = QStringLiteral("Database operation ERROR");
        result = 0;
    }
    if (result == 0 && m_stop)
        result = -1; // a statement cancelled by Stop
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_running = nullptr;
    }
    rs->Close();
    return result;
}

void KQConsoleRun::Run()
{
    m_end = End::Finished;
    if (!m_connection || !m_connection->IsOpen()) {
        return;
    }
    // The text is cut one statement at a time as the session reads it: its rules are read now
    // (an earlier run may have changed its sql_mode or standard_conforming_strings) and again
    // after each statement, which may have changed them for the text after it.
    KQSqlDialect dialect = m_connection->ReadSqlDialect();
    const bool settingsMayChange =
        m_connection->m_dbType == KQ_DB_POSTGRESQL || m_connection->m_dbType == KQ_DB_MYSQL;
    QString text = m_text; // m_text from base on, its comment lines blanked
    qsizetype base = 0;
    KQBlankSqlComments(text, dialect);
    if (m_transaction)
        m_transactionBegun = m_connection->BeginTrans() != 0;
    qsizetype start = 0;
    qsizetype end = 0;
    while (!m_stop && KQFindStatementEnd(text, &start, &end, dialect)) {
        QString statement = QStringView(text).mid(start, end - start).trimmed().toString();
        start = end;
        if (statement.isEmpty())
            continue;
        // SQLite's driver takes a ';' inside a comment for a second statement.
        if (m_connection->m_dbType == KQ_DB_SQLITE)
            KQBlankAllSqlComments(statement, dialect);
        QString error;
        const int result = Execute(statement, &error);
        if (result < 0 || m_stop)
            break;
        if (result == 1) {
            ++m_completed;
        } else if (!Ask(error)) {
            if (!m_stop)
                m_end = End::Declined;
            break;
        }
        if (m_completed > 1)
            SetStatus(CompletedText(m_completed));
        if (settingsMayChange && kqsql::SkipBlanks(text, start, dialect) < text.size()) {
            const KQSqlDialect now = m_connection->ReadSqlDialect();
            if (!(now == dialect)) {
                // The rest of the script is read again by the new rules.
                dialect = now;
                base += start;
                text = m_text.mid(base);
                KQBlankSqlComments(text, dialect);
                start = 0;
            }
        }
    }
    if (m_stop)
        m_end = End::Stopped;
    if (!m_transactionBegun) {
        // What was done stays; the status says the run did not end by itself.
        if (m_end == End::Stopped)
            SetStatus(StoppedText(m_completed, m_stoppedRows));
        return;
    }
    if (m_end == End::Finished) {
        m_committed = m_connection->CommitTrans() != 0;
        if (m_committed)
            return;
        // A commit the server refused: what is left of the transaction goes.
        const KQRollback how = m_connection->RollbackWork();
        m_rolledBack = how == KQRollback::Undone;
        SetStatus(m_rolledBack
                      ? QStringLiteral("The transaction could not be committed: it was rolled back.")
                      : QStringLiteral("The transaction could not be committed. ") +
                            NotUndoneText(how));
        return;
    }
    const KQRollback how = m_connection->RollbackWork();
    m_rolledBack = how == KQRollback::Undone;
    if (m_end == End::Stopped)
        SetStatus(m_rolledBack ? RolledBackText()
                               : QStringLiteral("Stopped. ") + NotUndoneText(how));
    else if (!m_rolledBack)
        SetStatus(NotUndoneText(how));
}

QString KQConsoleRun::NotUndoneText(KQRollback how)
{
    if (how == KQRollback::NotUndone)
        return QStringLiteral("The transaction was rolled back, but tables without transactions "
                              "(MyISAM, Aria, MEMORY) keep the changes the statements made to "
                              "them.");
    return QStringLiteral("The rollback failed: which changes stay is not known.");
}
