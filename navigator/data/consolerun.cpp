#include "navigator/data/consolerun.h"

#include "controls/rowstore.h"
#include "core/appcontext.h"
#include "core/sqltext/scriptsplitter.h"
#include "core/sqltext/sqlscan.h"
#include "dbaccess/connection.h"
#include "dbaccess/names.h"
#include "dbaccess/odbc/connection.h"
#include "dbaccess/odbc/dberror.h"
#include "dbaccess/odbc/statement.h"
#include "dbaccess/rows/orderfields.h"
#include "dbaccess/rows/pgconsole.h"
#include "dbaccess/rows/selectbuilder.h"
#include "dbaccess/schema/tableinfo.h"
#include "dbaccess/schema/value.h"
#include "navigator/data/gridloader.h"

#include <chrono>
#include <exception>
#include <optional>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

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
                  kCrLf + KQRowsName(connection, table.m_name, qualified);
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

QString KQConsoleRun::RolledBackText(bool stopped, int standing, const QString& committedAt)
{
    if (standing <= 0)
        return stopped ? RolledBackText()
                       : QStringLiteral("The transaction was rolled back: no command of the run "
                                        "stands.");
    const QString commands =
        standing == 1 ? QStringLiteral("the first command")
                      : QStringLiteral("the first %1 commands").arg(standing);
    return (stopped ? QStringLiteral("Stopped: ") : QStringLiteral("After the error: ")) +
           QStringLiteral("%1 stand: the server ended the transaction at \"%2\" and committed "
                          "them; what ran after them was rolled back.")
               .arg(commands, committedAt);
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
    if (m_pgRunning)
        m_pg->Cancel();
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

// The rows of one statement's answer as the console reads them: a recordset of the ODBC
// connection, or the libpq session of a PostgreSQL console.
class KQConsoleRun::RowSource
{
public:
    virtual ~RowSource() = default;
    virtual bool AtEnd() = 0;
    // Appends the cell's text to run; false for NULL (nothing appended).
    virtual bool AppendCell(int column, std::string& run) = 0;
    // Appends a binary cell's bytes in upper-case hexadecimal; false for NULL.
    virtual bool AppendBytes(int column, std::string& run) = 0;
    virtual void MoveNext() = 0;
    virtual bool Stopped() const = 0;
};

namespace {

class RecordsetRows final : public KQConsoleRun::RowSource
{
public:
    explicit RecordsetRows(KQRecordset* rs) : m_rs(rs) {}
    bool AtEnd() override { return m_rs->IsEOF(); }
    bool AppendCell(int column, std::string& run) override
    {
        return m_rs->AppendValueText(column, run) != KQCellKind::Null;
    }
    bool AppendBytes(int column, std::string& run) override
    {
        // A binary column's value comes as its bytes in hexadecimal.
        return AppendCell(column, run);
    }
    void MoveNext() override { m_rs->MoveNext(); }
    bool Stopped() const override { return m_rs->IsStopped(); }

private:
    KQRecordset* m_rs;
};

class PgRows final : public KQConsoleRun::RowSource
{
public:
    PgRows(KQPgConsoleSession* session, const std::atomic<bool>& stop)
        : m_session(session), m_stop(stop)
    {
        MoveNext();
    }
    bool AtEnd() override { return m_end; }
    bool AppendCell(int column, std::string& run) override
    {
        if (m_session->IsNull(column))
            return false;
        run.append(m_session->Text(column));
        return true;
    }
    bool AppendBytes(int column, std::string& run) override
    {
        if (m_session->IsNull(column))
            return false;
        m_session->AppendBytesHex(column, run);
        return true;
    }
    void MoveNext() override { m_end = !m_session->Next([this] { return m_stop.load(); }); }
    bool Stopped() const override { return false; }

private:
    KQPgConsoleSession* m_session;
    const std::atomic<bool>& m_stop;
    bool m_end = false;
};

} // namespace

int KQConsoleRun::ReadRows(const std::vector<KQFieldInfo>& columns, RowSource& source,
                           QString* error)
{
    using Clock = std::chrono::steady_clock;
    const int count = static_cast<int>(columns.size());
    std::vector<bool> binary(static_cast<std::size_t>(count));
    for (int c = 0; c < count; ++c)
        binary[static_cast<std::size_t>(c)] =
            KQGridLoader::IsBinaryType(columns[static_cast<std::size_t>(c)].m_nSQLType);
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
        while (!source.AtEnd() && !m_stop) {
            run.clear();
            kinds.assign(static_cast<std::size_t>(count), KQRowCellKind::Text);
            KQCellRun::Begin(run, count);
            for (int c = 0; c < count; ++c) {
                const std::size_t at = KQCellRun::Open(run);
                if (binary[static_cast<std::size_t>(c)]) {
                    // Kept as bytes, so that two results compare by them.
                    if (source.AppendBytes(c, run)) {
                        kinds[static_cast<std::size_t>(c)] = KQRowCellKind::Bytes;
                    } else {
                        run.append(KQ_NULL_TEXT);
                        kinds[static_cast<std::size_t>(c)] = KQRowCellKind::Null;
                    }
                } else if (!source.AppendCell(c, run)) {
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
            source.MoveNext();
        }
    } catch (const odbc::DbError& e) {
        *error = KQFormatOdbcErrorText(e.sqlState(), e.message());
        result = 0;
    }
    Deliver(std::move(batch));
    if (showCount)
        SetStatus(RowsText(read));
    if (result == 1 && (m_stop || source.Stopped())) {
        result = -1;
        if (read > 0)
            m_stoppedRows = read;
    }
    if (result == 0 && m_stop)
        result = -1; // a read cancelled by Stop
    return result;
}

int KQConsoleRun::Execute(const QString& statement, QString* error)
{
    auto rs = std::make_unique<KQRecordset>(m_db);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_running = rs.get();
        if (m_stop)
            rs->Stop();
    }
    const int result = Guarded(error, [&] {
        // SQLite describes a statement's columns by the schema its connection read last; a
        // table another session made again since keeps its old columns until a statement
        // finds the schema changed. One read of the schema table makes it read the schema anew.
        // (The driver steps a query at its first fetch.)
        if (m_db->m_dbType == KQ_DB_SQLITE && m_db->Database()) {
            odbc::Statement probe(*m_db->Database());
            std::optional<QString> first;
            if (probe.ok())
                KQQueryFirstText(probe, QStringLiteral("SELECT 1 FROM sqlite_master LIMIT 1"),
                                 &first);
        }
        rs->Open(statement);
        if (rs->IsStopped())
            return -1;
        m_answeredRows = rs->GetODBCFieldCount() != 0;
        if (rs->GetODBCFieldCount() == 0) {
            if (m_completed < 2)
                SetStatus(AffectedText(rs->GetAffectedRowCount()));
        } else {
            // A SQLite connection that does not commit by itself keeps its read lock until its
            // transaction ends; a transaction of the run is never committed here.
            if (m_db->m_dbType == KQ_DB_SQLITE && !m_db->m_inTransaction && m_db->Database()) {
                SQLULEN autocommit = SQL_AUTOCOMMIT_ON;
                if (odbc::Succeeded(m_db->Database()->getAttr(SQL_ATTR_AUTOCOMMIT, &autocommit)) &&
                    autocommit == SQL_AUTOCOMMIT_OFF)
                    m_db->Database()->endTran(SQL_COMMIT);
            }
            std::vector<KQFieldInfo> columns(static_cast<std::size_t>(rs->GetODBCFieldCount()));
            for (std::size_t c = 0; c < columns.size(); ++c)
                rs->GetODBCFieldInfo(static_cast<int>(c), columns[c]);
            RecordsetRows rows(rs.get());
            return ReadRows(columns, rows, error);
        }
        return 1;
    });
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_running = nullptr;
    }
    rs->Close();
    return result;
}

int KQConsoleRun::ExecutePg(const QString& statement, QString* error)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_pgRunning = true;
        if (m_stop)
            m_pg->Cancel();
    }
    const int result = Guarded(error, [&] {
        std::vector<KQFieldInfo> columns;
        long long affected = -1;
        m_pg->Execute(statement, [this] { return m_stop.load(); }, &columns, &affected);
        m_answeredRows = !columns.empty();
        if (columns.empty()) {
            if (m_completed < 2)
                SetStatus(AffectedText(affected));
        } else {
            PgRows rows(m_pg, m_stop);
            return ReadRows(columns, rows, error);
        }
        return 1;
    });
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_pgRunning = false;
    }
    m_pg->Finish();
    m_notices << m_pg->TakeNotices();
    return result;
}

int KQConsoleRun::Guarded(QString* error, const std::function<int()>& body)
{
    ++m_executed;
    m_answeredRows = false;
    int result = 0;
    try {
        result = body();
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
    return result;
}

KQSqlDialect KQConsoleRun::ReadDialect()
{
    if (m_pg)
        return KQSqlDialect::PostgreSQL(m_pg->StandardConformingStrings());
    return m_db->ReadSqlDialect();
}

bool KQConsoleRun::BeginTransaction()
{
    if (!m_pg)
        return m_db->BeginTrans() != 0;
    if (!m_connection->RunsTransactions() || m_pg->InTransaction())
        return false;
    QString error;
    if (m_pg->Exec(QStringLiteral("BEGIN"), &error))
        return true;
    KQTrace("SQL console: BEGIN failed - %s\n", qUtf8Printable(error));
    return false;
}

void KQConsoleRun::SettleDriverTransaction()
{
    // A COMMIT or ROLLBACK of the user's ended the transaction under the SQLite driver, which
    // still takes the session for inside one: its own COMMIT or ROLLBACK would fail, and it
    // would go on taking the session for inside a transaction. A BEGIN lets it end one.
    if (m_db->m_dbType == KQ_DB_SQLITE && m_db->m_inTransaction && m_db->Database() &&
        !m_db->Database()->sqliteInTransaction())
        m_db->ExecDirect(QStringLiteral("BEGIN"));
}

bool KQConsoleRun::CommitTransaction()
{
    if (!m_pg) {
        SettleDriverTransaction();
        return m_db->CommitTrans() != 0;
    }
    QString error;
    QString tag;
    // A transaction a failure left unusable answers its COMMIT with ROLLBACK.
    if (m_pg->Exec(QStringLiteral("COMMIT"), &error, &tag) && tag == QLatin1String("COMMIT"))
        return true;
    KQTrace("SQL console: COMMIT failed - %s %s\n", qUtf8Printable(error), qUtf8Printable(tag));
    return false;
}

KQRollback KQConsoleRun::RollbackTransaction()
{
    if (!m_pg) {
        SettleDriverTransaction();
        return m_db->RollbackWork();
    }
    if (!m_pg->InTransaction())
        return KQRollback::Undone; // ended by the server already (a refused COMMIT)
    QString error;
    if (m_pg->Exec(QStringLiteral("ROLLBACK"), &error))
        return KQRollback::Undone;
    KQTrace("SQL console: ROLLBACK failed - %s\n", qUtf8Printable(error));
    return KQRollback::Failed;
}

void KQConsoleRun::Run()
{
    RunStatements();
    // The server's notices follow what the run did, as the client prints them after it.
    if (m_pg)
        m_notices << m_pg->TakeNotices();
    if (!m_notices.isEmpty()) {
        const QString shown = GetStatus();
        const QString notices = m_notices.join(QStringLiteral("; "));
        SetStatus(shown.isEmpty() ? notices : shown + QStringLiteral("; ") + notices);
    }
    // A session opened again is said before what the run did.
    if (!m_note.isEmpty()) {
        const QString shown = GetStatus();
        SetStatus(shown.isEmpty() ? m_note : m_note + QStringLiteral("; ") + shown);
    }
    // Whether the console's session is left inside a transaction (the user's BEGIN): the grid
    // and the other writers of the connection look at it.
    if (m_connection && m_connection->IsOpen())
        m_transactionOpen = m_connection->ReadConsoleTransaction();
    if (m_transactionOpen) {
        const QString shown = GetStatus();
        QString open = OpenTransactionText();
        if (shown.isEmpty())
            open[0] = open[0].toUpper();
        SetStatus(shown.isEmpty() ? open : shown + QStringLiteral("; ") + open);
    }
}

QString KQConsoleRun::OpenTransactionText()
{
    return QStringLiteral("a transaction is open (COMMIT or ROLLBACK ends it)");
}

QString KQConsoleRun::ReopenedText()
{
    return QStringLiteral("The console's session was lost (what it had set or begun went with "
                          "it); it was opened again");
}

void KQConsoleRun::RunStatements()
{
    m_end = End::Finished;
    if (!m_connection || !m_connection->IsOpen()) {
        return;
    }
    // The text is cut one statement at a time as the session reads it: its rules are read now
    // (an earlier run may have changed its sql_mode or standard_conforming_strings) and again
    // after each statement, which may have changed them for the text after it.
    if (m_connection->m_dbType == KQ_DB_POSTGRESQL) {
        // The statements go to the server as they are cut, through a session of the console's
        // own; the driver would read them again by rules of its own.
        QString why;
        bool reopened = false;
        m_pg = m_connection->ConsoleSession(&why, &reopened);
        if (reopened)
            m_note = m_pg ? ReopenedText()
                          : QStringLiteral("The console's session was lost and could not be "
                                           "opened again: ") +
                                why;
        if (!m_pg)
            KQTrace("SQL console - DSN '%s' - runs through the ODBC driver: %s\n",
                    qUtf8Printable(m_connection->m_dataSourceName), qUtf8Printable(why));
    }
    if (!m_pg) {
        // A session of the console's own: what it begins and locks is the user's alone.
        QString why;
        m_db = m_connection->ConsoleConnection(&why);
        if (!m_db) {
            SetStatus(QStringLiteral("The console's session could not be opened: ") + why);
            return;
        }
    }
    KQSqlDialect dialect = ReadDialect();
    const bool settingsMayChange =
        m_connection->m_dbType == KQ_DB_POSTGRESQL || m_connection->m_dbType == KQ_DB_MYSQL;
    QString text = m_text; // m_text from base on, its comment lines blanked
    qsizetype base = 0;
    KQBlankSqlComments(text, dialect);
    if (m_transaction)
        m_transactionBegun = BeginTransaction();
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
        const int result = m_pg ? ExecutePg(statement, &error) : Execute(statement, &error);
        if (result < 0 || m_stop)
            break;
        if (result == 1) {
            ++m_completed;
            // A statement that ends the transaction on the server (MariaDB commits at DDL; a
            // COMMIT of the user's): what ran up to it stands, whatever the run's end.
            // After it every statement commits by itself until the session begins another one.
            if (m_transactionBegun && !m_answeredRows) {
                const bool open = SessionInTransaction();
                if (!open) {
                    m_standing = m_completed;
                    if (m_committedAt.isEmpty() || m_wasInTransaction) {
                        m_committedAt = statement.simplified();
                        while (m_committedAt.endsWith(QLatin1Char(';')))
                            m_committedAt.chop(1);
                        if (m_committedAt.size() > 40)
                            m_committedAt = m_committedAt.left(37) + QStringLiteral("...");
                    }
                }
                m_wasInTransaction = open;
            }
        } else if (!Ask(error)) {
            if (!m_stop)
                m_end = End::Declined;
            break;
        }
        if (m_completed > 1)
            SetStatus(CompletedText(m_completed));
        if (settingsMayChange && kqsql::SkipBlanks(text, start, dialect) < text.size()) {
            const KQSqlDialect now = ReadDialect();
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
        m_committed = CommitTransaction();
        if (m_committed)
            return;
        // A commit the server refused: what is left of the transaction goes.
        const KQRollback how = RollbackTransaction();
        m_rolledBack = how == KQRollback::Undone;
        SetStatus(m_rolledBack
                      ? QStringLiteral("The transaction could not be committed: it was rolled back.")
                      : QStringLiteral("The transaction could not be committed. ") +
                            NotUndoneText(how));
        return;
    }
    const KQRollback how = RollbackTransaction();
    m_rolledBack = how == KQRollback::Undone;
    if (m_rolledBack)
        SetStatus(RolledBackText(m_end == End::Stopped, m_standing, m_committedAt));
    else if (m_end == End::Stopped)
        SetStatus(QStringLiteral("Stopped. ") + NotUndoneText(how));
    else
        SetStatus(NotUndoneText(how));
}

bool KQConsoleRun::SessionInTransaction()
{
    if (m_pg)
        return m_pg->InTransaction();
    if (m_db->m_dbType == KQ_DB_SQLITE && m_db->Database())
        return m_db->Database()->sqliteInTransaction();
    if (m_db->m_dbType != KQ_DB_MYSQL || !m_db->Database())
        return true; // not told: the run's transaction is taken for open
    odbc::Statement st(*m_db->Database());
    std::optional<QString> open;
    if (!st.ok() ||
        !odbc::Succeeded(KQQueryFirstText(st, QStringLiteral("SELECT @@in_transaction"), &open)))
        return true;
    return open.value_or(QStringLiteral("1")) != QLatin1String("0");
}

QString KQConsoleRun::NotUndoneText(KQRollback how)
{
    if (how == KQRollback::NotUndone)
        return QStringLiteral("The transaction was rolled back, but tables without transactions "
                              "(MyISAM, Aria, MEMORY) keep the changes the statements made to "
                              "them.");
    return QStringLiteral("The rollback failed: which changes stay is not known.");
}
