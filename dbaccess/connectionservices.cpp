// Transactions, type information, post-connection commands, sessions lent and reopened, and
// schemas of an open KQConnection.

#include "dbaccess/connection.h"

#include "core/appcontext.h"
#include "core/options/comparisonoptions.h"
#include "core/settings/settings.h"
#include "dbaccess/connectionsettingnames.h"
#include "dbaccess/odbc/statement.h"
#include "dbaccess/rows/pgconsole.h"
#include "dbaccess/texthelpers.h"

#include <algorithm>

namespace {

QByteArray U8(const QString& s)
{
    return s.toUtf8();
}

// The comparison option "Transaction Mode Enable", read at every use.
int TransactionModeEnable()
{
    return KQCurrentComparisonOptions().nTransactionMode;
}

} // namespace

// Answers 0 without a handle, so a caller that got 1, such as LoadTypeInfo, may use m_database
// without a check of its own.
int KQConnection::HasFunction(SQLUSMALLINT functionId) const
{
    return m_database && m_database->hasFunction(functionId) ? 1 : 0;
}

// The option, what the source can do, the connection's own setting and the handle must all agree.
// Both settings have to be exactly 1; another nonzero value does not count. EndTransaction tests
// the same four conditions, so a change here belongs there too.
bool KQConnection::RunsTransactions() const
{
    return TransactionModeEnable() == 1 && m_canTransact && m_useDbTransaction == 1 && m_database;
}

// Hands out the living session if there is one, drops a lost one, and otherwise opens a new one.
// The pointer belongs to this connection and dies when a later call finds the session lost, so
// callers should ask again rather than keep it.
KQPgConsoleSession* KQConnection::ConsoleSession(QString* whyNot, bool* reopened)
{
    if (reopened)
        *reopened = false;
    if (m_consoleSession && !m_consoleSession->IsLost())
        return m_consoleSession.get();
    if (m_consoleSession) {
        // What the lost session held (its settings, an open transaction) went with it.
        KQTrace("SQL console - DSN '%s' - the session was lost; it is opened again\n",
                U8(m_dataSourceName).constData());
        m_consoleSession.reset();
        m_consoleTransactionOpen = false;
        // Set before the new session is tried, so it can be true together with a null result. It
        // tells the caller that the earlier session's settings and transaction are gone.
        if (reopened)
            *reopened = true;
    }
    if (m_dbType != KQ_DB_POSTGRESQL || !IsOpen()) {
        if (whyNot)
            *whyNot = QStringLiteral("not an open PostgreSQL connection");
        return nullptr;
    }
    QString why;
    m_consoleSession = KQPgConsoleSession::Open(this, &why);
    if (!m_consoleSession && whyNot)
        *whyNot = why;
    return m_consoleSession.get();
}

// The companion is kept between calls and replaced only once it is no longer open. A failed
// OpenCompanion leaves the member null, so the next call tries again.
KQConnection* KQConnection::ConsoleConnection(QString* error)
{
    if (m_consoleConnection && m_consoleConnection->IsOpen())
        return m_consoleConnection.get();
    m_consoleConnection = OpenCompanion(error);
    if (m_consoleConnection)
        KQTrace("SQL console - DSN '%s' - runs on a session of its own\n",
                U8(m_dataSourceName).constData());
    return m_consoleConnection.get();
}

bool KQConnection::ReadConsoleTransaction()
{
    // The sources are asked in a fixed order: the PostgreSQL console session if there is one, then
    // the companion's own flag, and last the database itself, because a BEGIN typed as plain SQL
    // never passes through BeginTrans and leaves m_inTransaction at 0.
    const auto read = [this] {
        if (m_consoleSession)
            return m_consoleSession->InTransaction();
        KQConnection* console = m_consoleConnection.get();
        if (!console || !console->IsOpen())
            return false;
        if (console->m_inTransaction)
            return true;
        if (m_dbType == KQ_DB_SQLITE)
            return console->m_database->sqliteInTransaction();
        if (m_dbType != KQ_DB_MYSQL)
            return false;
        odbc::Statement st(*console->m_database);
        std::optional<QString> open;
        // A server that does not know this variable fails the query, and that counts as no open
        // transaction.
        if (!st.ok() || !odbc::Succeeded(KQQueryFirstText(
                            st, QStringLiteral("SELECT @@in_transaction"), &open)))
            return false;
        return open.value_or(QString()) == QLatin1String("1");
    };
    const bool open = read();
    // The answer is also kept in the member, which ConsoleSession resets when the session is lost.
    m_consoleTransactionOpen = open;
    return open;
}

// Returns the state, not whether this call changed it: a second call inside an open transaction
// gives 1 again and nests nothing, so one commit or rollback ends it all. With autocommit off,
// ODBC opens the transaction implicitly at the next statement. A result of 0 means that statements
// still commit one by one.
int KQConnection::BeginTrans()
{
    if (!m_inTransaction && RunsTransactions()) {
        const SQLRETURN rc = m_database->setAttr(SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF);
        if (odbc::Succeeded(rc))
            m_inTransaction = 1;
        else
            KQTrace("Begin transaction - DSN '%s' - ERROR - %s\n", U8(m_dataSourceName).constData(),
                    U8(KQGetOdbcErrorText(nullptr, this)).constData());
    }
    return m_inTransaction;
}

// Ends the transaction and puts the session back on autocommit. A result of 1 means there is
// nothing left for the caller to worry about: the work was ended, or transactions are switched off
// by the option or by m_useDbTransaction being 0. With the option at 1, m_useDbTransaction at 1
// and no transaction open, the result is 0. keptChanges is only ever set to true, so the caller
// must initialise it.
int KQConnection::EndTransaction(SQLSMALLINT completion, bool* keptChanges)
{
    const int option = TransactionModeEnable();
    if (option == 1 && m_inTransaction && m_canTransact && m_useDbTransaction == 1 && m_database) {
        const SQLRETURN rc = m_database->endTran(completion);
        if (!odbc::Succeeded(rc)) {
            KQTrace("%s - DSN '%s' - ERROR - %s\n",
                    completion == SQL_COMMIT ? "Commit" : "Rollback",
                    U8(m_dataSourceName).constData(),
                    U8(KQGetOdbcErrorText(nullptr, this)).constData());
            // m_inTransaction stays 1 here, so the transaction still counts as open and the call
            // can be repeated.
            return 0;
        }
        // Cleared as soon as the server has ended the transaction, before autocommit is restored.
        // If that later step fails, the result is 0 with the flag at 0, which is how RollbackWork
        // tells it from a rollback that failed.
        m_inTransaction = 0;
        // The driver answers the ROLLBACK with success whatever it undid; the server's warning
        // 1196 is read before the next statement clears it.
        if (completion == SQL_ROLLBACK && m_dbType == KQ_DB_MYSQL && RollbackKeptChanges()) {
            KQTrace("Rollback - DSN '%s' - tables without transactions keep their changes\n",
                    U8(m_dataSourceName).constData());
            if (keptChanges)
                *keptChanges = true;
        }
        // Statements after the bracket commit on their own again.
        const SQLRETURN arc = m_database->setAttr(SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_ON);
        if (!odbc::Succeeded(arc)) {
            KQTrace("Autocommit on - DSN '%s' - ERROR - %s\n", U8(m_dataSourceName).constData(),
                    U8(KQGetOdbcErrorText(nullptr, this)).constData());
            return 0;
        }
        return 1;
    }
    if (option == 0)
        return 1;
    return m_useDbTransaction != 0 ? 0 : 1;
}

int KQConnection::CommitTrans()
{
    return EndTransaction(SQL_COMMIT);
}

int KQConnection::RollbackTrans()
{
    return EndTransaction(SQL_ROLLBACK);
}

// Turns the 0 or 1 of EndTransaction into what became of the changes.
KQRollback KQConnection::RollbackWork()
{
    if (!m_inTransaction)
        return KQRollback::NoTransaction;
    bool kept = false;
    // A 0 has two meanings, and m_inTransaction separates them. Still 1: the rollback itself
    // failed. Already 0: the work was rolled back and only the return to autocommit failed, so the
    // outcome is reported as after a success.
    if (!EndTransaction(SQL_ROLLBACK, &kept))
        return m_inTransaction ? KQRollback::Failed : (kept ? KQRollback::NotUndone
                                                             : KQRollback::Undone);
    return kept ? KQRollback::NotUndone : KQRollback::Undone;
}

// Must run on the same session directly after the ROLLBACK, since SHOW WARNINGS describes the last
// statement only. When the warnings cannot be read, the answer is false, the same as for a
// complete rollback.
bool KQConnection::RollbackKeptChanges()
{
    if (m_dbType != KQ_DB_MYSQL || !m_database)
        return false;
    odbc::Statement st(*m_database);
    if (!st.ok() || !odbc::Succeeded(st.execDirect(QStringLiteral("SHOW WARNINGS"))))
        return false;
    // Level, Code, Message.
    while (odbc::Succeeded(st.fetch())) {
        SQLINTEGER code = 0;
        SQLLEN indicator = 0;
        // The code is fetched as a number from the second column. The indicator is checked because
        // a NULL would leave code at its initial 0 without an error.
        if (odbc::Succeeded(
                SQLGetData(st.handle(), 2, SQL_C_SLONG, &code, sizeof code, &indicator)) &&
            indicator != SQL_NULL_DATA && code == 1196)
            return true;
    }
    return false;
}

// Reads the driver's type catalogue row by row into m_typeInfo. A result of 0 says only that the
// driver lacks the function; a call or fetch that fails still gives 1, and the rows added before
// it stay.
int KQConnection::LoadTypeInfo()
{
    if (!HasFunction(SQL_API_SQLGETTYPEINFO)) {
        KQTrace("Function SQLGETTYPEINFO is not supported\n");
        return 0;
    }
    odbc::Statement st(*m_database);
    if (!st.ok())
        return 1;
    SQLRETURN rc = st.typeInfo(SQL_ALL_TYPES);
    if (rc == SQL_ERROR) {
        KQTrace("ERROR SQLGETTYPEINFO ERROR - '%s'\n",
                U8(KQGetOdbcErrorText(st.handle(), this)).constData());
        return 1;
    }
    if (!odbc::Succeeded(rc))
        return 1;
    for (;;) {
        rc = st.fetch();
        if (rc == SQL_ERROR) {
            KQTrace("ERROR Fetch SQLGETTYPEINFO ERROR - '%s'\n",
                    U8(KQGetOdbcErrorText(st.handle(), this)).constData());
            return 1;
        }
        // The normal end of the loop: fetch answers SQL_NO_DATA after the last row, which is
        // neither an error nor a success.
        if (!odbc::Succeeded(rc))
            break;
        auto info = std::make_unique<KQTypeInfo>();
        // One variable serves all columns and is reset before each read, so that a column that
        // cannot be read gives an empty text instead of the previous column's value. The numbers
        // are the positions ODBC fixes for SQLGetTypeInfo, read in ascending order because drivers
        // may insist on it for unbound columns.
        std::optional<QString> v;
        st.getText(1, &v);
        info->typeName = v.value_or(QString());
        v.reset();
        st.getText(2, &v);
        info->dataType = static_cast<qint16>(v.value_or(QString()).toInt());
        v.reset();
        st.getText(4, &v);
        info->literalPrefix = v.value_or(QString());
        v.reset();
        st.getText(5, &v);
        info->literalSuffix = v.value_or(QString());
        v.reset();
        st.getText(13, &v);
        info->localTypeName = v.value_or(QString());
        AddTypeInfo(std::move(info));
    }
    return 1;
}

// Takes ownership and ignores null. A second type of the same name replaces the first and destroys
// it, so a pointer FindTypeInfo gave out for that name is no longer valid afterwards.
void KQConnection::AddTypeInfo(std::unique_ptr<KQTypeInfo> info)
{
    if (!info)
        return;
    const QString key = info->typeName;
    m_typeInfo[key] = std::move(info);
}

const KQTypeInfo* KQConnection::FindTypeInfo(const QString& typeName) const
{
    const auto it = m_typeInfo.find(typeName);
    return it == m_typeInfo.end() ? nullptr : it->second.get();
}

int KQConnection::HasTypeInfo(const QString& typeName) const
{
    return !typeName.isEmpty() && FindTypeInfo(typeName) ? 1 : 0;
}

int KQConnection::GetTypeDataType(const QString& typeName) const
{
    const KQTypeInfo* info = typeName.isEmpty() ? nullptr : FindTypeInfo(typeName);
    // LoadTypeInfo narrows each type number to a signed 16-bit value, at most 32767. The result
    // here is an int, so 0x8000 (32768) cannot be mistaken for a number loaded that way and marks
    // an unknown type.
    return info ? info->dataType : 0x8000;
}

// Runs the configured commands in numeric order and remembers them, so that ResumeSession can
// replay the same list on a reopened or companion session without reading the settings again. A
// failing command is traced and the next one still runs.
int KQConnection::RunPostConnectCommands()
{
    if (!m_database)
        return 1;
    const QString section = kqcon::PostConnectSection(m_dataSourceName);
    m_postConnectCommands.clear();
    for (int n = 1; n <= kqcon::kMaxPostConnectCommands; ++n) {
        const QString command = KQGetConSettingString(section, kqcon::PostConnectCommandName(n),
                                                      QString(), n == 1 ? 1 : 0);
        // The first empty entry ends the list: with commands 1 and 3 set and 2 empty, only command
        // 1 runs.
        if (command.isEmpty())
            break;
        odbc::Statement st(*m_database);
        if (!st.ok())
            continue;
        const QString text = KQTrim(command);
        // Recorded before it is run, so a command that fails now is still tried again on later
        // sessions.
        m_postConnectCommands << text;
        KQTrace("PostConnect Operation 'Command%d' SQL -'%s'\n", n, U8(text).constData());
        const SQLRETURN rc = st.execDirect(text);
        if (rc == SQL_ERROR)
            KQTrace("PostConnect Operation ERROR - '%s' SQL -'%s'\n",
                    U8(KQGetOdbcErrorText(st.handle(), this)).constData(), U8(text).constData());
    }
    return 1;
}

// Copies what was learned about the source and nothing that belongs to one live session: the
// handle, m_openString, the transaction flag and the string-literal flags are left to LendSession
// and OpenCompanion. A new member that describes the source has to be added here, or lent and
// companion connections will lack it.
void KQConnection::CopyLearnedFields(const KQConnection& from)
{
    m_connectString = from.m_connectString;
    m_dataSourceName = from.m_dataSourceName;
    m_displayName = from.m_displayName;
    m_dbmsName = from.m_dbmsName;
    m_serverName = from.m_serverName;
    m_databaseName = from.m_databaseName;
    m_catalog = from.m_catalog;
    m_owner = from.m_owner;
    m_identifierQuote = from.m_identifierQuote;
    m_startDelimiter = from.m_startDelimiter;
    m_endDelimiter = from.m_endDelimiter;
    m_usageFlags = from.m_usageFlags;
    m_decimalSeparator = from.m_decimalSeparator;
    m_dbType = from.m_dbType;
    m_useDbTransaction = from.m_useDbTransaction;
    m_defaultIsolation = from.m_defaultIsolation;
    m_canTransact = from.m_canTransact;
    m_concatNullIsNull = from.m_concatNullIsNull;
    m_caseSensitiveNames = from.m_caseSensitiveNames;
    m_schemaSource = from.m_schemaSource;
    m_orderSuffix = from.m_orderSuffix;
    m_postConnectCommands = from.m_postConnectCommands;
    m_dataSourceCharacterSet = from.m_dataSourceCharacterSet;
    m_connectTimeout = from.m_connectTimeout;
}

// Moves the live session into a new connection by swapping handles, so there is still one session,
// now used through the returned object. This connection must have a handle, and is left with the
// new object's closed one until TakeSessionBack swaps them again. If the lent object is destroyed
// first, the session goes with it.
std::unique_ptr<KQConnection> KQConnection::LendSession()
{
    auto lent = std::make_unique<KQConnection>();
    lent->CopyLearnedFields(*this);
    lent->m_openString = m_openString;
    lent->m_backslashEscapes = m_backslashEscapes;
    lent->m_ansiQuotes = m_ansiQuotes;
    lent->m_standardStrings = m_standardStrings;
    lent->m_connectionLost = m_connectionLost;
    lent->m_reopenError = m_reopenError;
    lent->m_inTransaction = m_inTransaction;
    std::swap(lent->m_database, m_database);
    // The closed handle left here keeps the session's query timeout for a later reopen.
    m_database->setQueryTimeout(lent->m_database->queryTimeout());
    if (lent->m_database->streamsResults())
        m_database->setStreamsResults(true);
    m_connectionLost = 0;
    return lent;
}

// Swaps the handles back and takes over the state that may have changed while the session was
// lent, for instance through a Reopen on the lent connection, which writes the connect string, the
// error text, the flags and the dialect settings. m_openString is not copied, because Reopen only
// reads it.
void KQConnection::TakeSessionBack(KQConnection& lent)
{
    std::swap(lent.m_database, m_database);
    m_connectString = lent.m_connectString;
    m_backslashEscapes = lent.m_backslashEscapes;
    m_ansiQuotes = lent.m_ansiQuotes;
    m_standardStrings = lent.m_standardStrings;
    m_connectionLost = lent.m_connectionLost;
    m_reopenError = lent.m_reopenError;
    m_inTransaction = lent.m_inTransaction;
    // What is left in the lent connection is a closed handle: nothing to disconnect.
    lent.m_connectionLost = 0;
}

// Opens a second, independent session to the same source and prepares it like this one. This
// connection is not changed. On failure the result is null, the reason goes to error, and the
// half-built connection is destroyed on return.
std::unique_ptr<KQConnection> KQConnection::OpenCompanion(QString* error) const
{
    if (error)
        error->clear();
    if (!m_database || !m_database->isConnected()) {
        if (error)
            *error = QStringLiteral("The connection is not open");
        return nullptr;
    }
    auto c = std::make_unique<KQConnection>();
    try {
        c->m_database->setLoginTimeout(m_connectTimeout);
        c->m_database->connect(m_database->connectString());
    } catch (const odbc::DbError& e) {
        if (error)
            *error = e.message();
        return nullptr;
    }
    const QByteArray name = U8(m_dataSourceName);
    KQTrace("Open companion connection - DSN '%s' \n", name.constData());
    // Has to come before ResumeSession, whose steps choose their SQL by m_dbType.
    c->CopyLearnedFields(*this);
    c->m_openString = m_database->connectString();
    // Tested before ResumeSession, so a refused session never runs the post-connection commands.
    if (const QString clear = c->SessionTlsRefusal(); !clear.isEmpty()) {
        if (error)
            *error = clear;
        return nullptr;
    }
    odbc::Connection& db = *c->m_database;
    // Set before ResumeSession, so that the replayed commands already run under this connection's
    // query timeout.
    db.setQueryTimeout(m_database->queryTimeout());
    if (m_database->streamsResults())
        db.setStreamsResults(true);
    c->ResumeSession(m_postConnectCommands, m_dataSourceCharacterSet);
    // The literal flags are copied from this connection, while Reopen reads them from the server
    // again.
    c->m_backslashEscapes = m_backslashEscapes;
    c->m_ansiQuotes = m_ansiQuotes;
    c->m_standardStrings = m_standardStrings;
    return c;
}

// The result has three values: -1 when the step does not apply (no handle, or not MySQL), 1 when
// the character set is settled and 0 when that failed. A failure does not close the connection.
int KQConnection::SettleSessionCharacterSet(const QString& dataSourceCharacterSet)
{
    if (!m_database || m_dbType != KQ_DB_MYSQL)
        return -1;
    const QByteArray name = U8(m_dataSourceName);
    QString note;
    const bool ok = m_database->settleSessionCharacterSet(dataSourceCharacterSet, &note);
    if (!ok)
        KQTrace("Session character set - DSN '%s' - ERROR - %s; texts are read as UTF-16\n",
                name.constData(), U8(note).constData());
    else if (!note.isEmpty())
        KQTrace("Session character set - DSN '%s' - %s\n", name.constData(),
                U8(note).constData());
    return ok ? 1 : 0;
}

// Gives -1 for databases that have no statement here, 0 when the statement failed and 1 when the
// session is on UTC.
int KQConnection::SetSessionTimeZoneUtc()
{
    QString sql;
    if (m_dbType == KQ_DB_POSTGRESQL)
        sql = QStringLiteral("SET TIME ZONE 'UTC'");
    else if (m_dbType == KQ_DB_MYSQL)
        sql = QStringLiteral("SET time_zone = '+00:00'");
    if (sql.isEmpty() || !m_database)
        return -1;
    const QByteArray name = U8(m_dataSourceName);
    odbc::Statement st(*m_database);
    // If the statement could not be allocated, allocResult supplies the failing code, so both
    // cases take the same error path. The text is then read with a null handle, since there is no
    // statement to ask.
    const SQLRETURN rc = st.ok() ? st.execDirect(sql) : st.allocResult();
    if (!odbc::Succeeded(rc)) {
        const QString error = KQGetOdbcErrorText(st.ok() ? st.handle() : nullptr, this);
        KQTrace("Set session time zone - DSN '%s' - ERROR - %s SQL -'%s'\n", name.constData(),
                U8(error).constData(), U8(sql).constData());
        return 0;
    }
    KQTrace("Set session time zone - DSN '%s' - UTC\n", name.constData());
    if (m_dbType == KQ_DB_POSTGRESQL) {
        // A table read as stored (rows paired by position) starts at its first page: a large
        // table's scan would otherwise start where an earlier scan of it stopped.
        odbc::Statement order(*m_database);
        const QString off = QStringLiteral("SET synchronize_seqscans = off");
        // Failing here is only traced: the time zone is already set, so the result stays 1.
        if (!order.ok() || !odbc::Succeeded(order.execDirect(off)))
            KQTrace("Set session scan order - DSN '%s' - ERROR - %s SQL -'%s'\n",
                    name.constData(),
                    U8(KQGetOdbcErrorText(order.ok() ? order.handle() : nullptr, this)).constData(),
                    U8(off).constData());
    }
    return 1;
}

// Runs a query and reads the first column of its first row. The result set stays open on the
// statement. A query without rows returns SQL_NO_DATA from the fetch, which callers see as not
// succeeded, while a row holding NULL is a success with out left empty; callers that care must
// test both.
SQLRETURN KQQueryFirstText(odbc::Statement& statement, const QString& sql,
                           std::optional<QString>* out)
{
    out->reset();
    SQLRETURN rc = statement.ok() ? statement.execDirect(sql) : statement.allocResult();
    if (odbc::Succeeded(rc))
        rc = statement.fetch();
    if (odbc::Succeeded(rc))
        rc = statement.getText(1, out);
    return rc;
}

int KQConnection::ReadBackslashEscapes()
{
    // Other databases end with 0 here. For MySQL the value then becomes 1, the server's default
    // behaviour, and stays so when the mode cannot be read.
    m_backslashEscapes = 0;
    if (m_dbType != KQ_DB_MYSQL || !m_database)
        return 0;
    const QByteArray name = U8(m_dataSourceName);
    m_backslashEscapes = 1;
    odbc::Statement st(*m_database);
    std::optional<QString> mode;
    const SQLRETURN rc = KQQueryFirstText(st, QStringLiteral("SELECT @@SESSION.sql_mode"), &mode);
    if (!odbc::Succeeded(rc)) {
        KQTrace("Read sql_mode - DSN '%s' - ERROR - %s\n", name.constData(),
                U8(KQGetOdbcErrorText(st.ok() ? st.handle() : nullptr, this)).constData());
    } else if (mode) {
        // The mode is a comma-separated list and is compared by whole names. For example,
        // "ANSI_QUOTES,NO_BACKSLASH_ESCAPES" gives m_backslashEscapes 0 and m_ansiQuotes 1, and an
        // empty mode gives 1 and 0. When the read fails, m_ansiQuotes keeps its last value.
        const QStringList flags = mode->split(QLatin1Char(','));
        if (flags.contains(QLatin1String("NO_BACKSLASH_ESCAPES"), Qt::CaseInsensitive))
            m_backslashEscapes = 0;
        m_ansiQuotes = flags.contains(QLatin1String("ANSI_QUOTES"), Qt::CaseInsensitive) ? 1 : 0;
    }
    KQTrace("Backslash escapes - DSN '%s' - %d\n", name.constData(), m_backslashEscapes);
    return m_backslashEscapes;
}

// Builds the dialect from the flags last read, without asking the server. After a statement that
// may have changed sql_mode or standard_conforming_strings, ReadSqlDialect is the one to call.
KQSqlDialect KQConnection::SqlDialect() const
{
    switch (m_dbType) {
    case KQ_DB_POSTGRESQL:
        return KQSqlDialect::PostgreSQL(m_standardStrings != 0);
    case KQ_DB_MYSQL:
        return KQSqlDialect::MySQL(m_backslashEscapes != 0, m_ansiQuotes != 0);
    case KQ_DB_SQLITE:
        return KQSqlDialect::SQLite();
    case KQ_DB_SQLSERVER:
        return KQSqlDialect::SqlServer();
    case KQ_DB_SYBASE:
    case KQ_DB_ASA:
    case KQ_DB_ACCESS:
        return KQSqlDialect::Bracketed();
    case KQ_DB_ORACLE:
        return KQSqlDialect::Oracle();
    default:
        return KQSqlDialect::Generic();
    }
}

KQSqlDialect KQConnection::ReadSqlDialect()
{
    if (m_dbType == KQ_DB_MYSQL) {
        ReadBackslashEscapes();
    } else if (m_dbType == KQ_DB_POSTGRESQL && m_database) {
        // A read that fails (a transaction an error aborted) keeps the setting last read.
        odbc::Statement st(*m_database);
        std::optional<QString> value;
        const SQLRETURN rc =
            KQQueryFirstText(st, QStringLiteral("SHOW standard_conforming_strings"), &value);
        const QByteArray name = U8(m_dataSourceName);
        if (!odbc::Succeeded(rc)) {
            KQTrace("Read standard_conforming_strings - DSN '%s' - ERROR - %s\n", name.constData(),
                    U8(KQGetOdbcErrorText(st.ok() ? st.handle() : nullptr, this)).constData());
        } else if (value) {
            // Only "off" gives 0; any other answer counts as on.
            m_standardStrings =
                value->trimmed().compare(QLatin1String("off"), Qt::CaseInsensitive) == 0 ? 0 : 1;
        }
        KQTrace("Standard conforming strings - DSN '%s' - %d\n", name.constData(),
                m_standardStrings);
    }
    return SqlDialect();
}

// Appends to out without clearing it, so names from several sources can be collected in one list.
// Entries with an empty name are left out.
void KQConnection::GetPersonalSchemas(const QString& dataSourceName, QStringList* out) const
{
    if (!out)
        return;
    QStringList names;
    KQListConSettingNames(kqcon::PersonalSchemaSection(dataSourceName), &names);
    for (const QString& n : names)
        if (!n.isEmpty())
            out->append(n);
}

// The query is MySQL's, and the database type is not checked here. DATABASE() is NULL when no
// database is selected, so an empty result means either that or a failed read; only the failure is
// traced.
QString KQConnection::SessionDatabase()
{
    if (!m_database)
        return {};
    odbc::Statement st(*m_database);
    std::optional<QString> name;
    if (!st.ok() || !odbc::Succeeded(KQQueryFirstText(st, QStringLiteral("SELECT DATABASE()"), &name))) {
        KQTrace("Session database - DSN '%s' - ERROR - %s\n", U8(m_dataSourceName).constData(),
                U8(KQGetOdbcErrorText(st.handle(), this)).constData());
        return {};
    }
    return name.value_or(QString());
}

QString KQNoDatabaseText(const QString& dataSourceName)
{
    return QStringLiteral("The data source '%1' names no database, so no table, view or procedure "
                          "can be listed. Name a database in the data source's settings (or "
                          "choose one with a USE among its post-connection commands) and "
                          "connect again.")
        .arg(dataSourceName);
}

// Takes the schema of the first table the driver lists for m_catalog and m_owner. With no table to
// list, the result is empty, just as after an error.
QString KQConnection::GetCurrentSchema()
{
    if (!m_database)
        return {};
    odbc::Statement st(*m_database);
    if (!st.ok() || st.allocResult() != SQL_SUCCESS)
        return {};
    const SQLRETURN rc = st.tables(m_catalog, m_owner, QString(), QStringLiteral("'TABLE'"));
    if (!odbc::Succeeded(rc)) {
        KQTrace("2 Get Current Schema '%s' \n",
                U8(KQGetOdbcErrorText(st.handle(), this)).constData());
        return {};
    }
    const SQLRETURN frc = st.fetch();
    if (frc == SQL_ERROR) {
        KQTrace("1 Get Current Schema '%s' \n",
                U8(KQGetOdbcErrorText(st.handle(), this)).constData());
        return {};
    }
    if (frc != SQL_SUCCESS)
        return {};
    std::optional<QString> schema;
    st.getText(2, &schema);
    return schema.value_or(QString());
}

// The first half of a pair with RestorePgClientEncoding: it notes the encoding before the
// post-connection commands can change it. Without commands nothing can change, so the query is
// saved and the empty result makes the restore do nothing.
QString KQConnection::PgClientEncoding(bool commandsFollow)
{
    if (!commandsFollow || !m_database || m_dbType != KQ_DB_POSTGRESQL)
        return {};
    odbc::Statement st(*m_database);
    std::optional<QString> encoding;
    if (!st.ok() || !odbc::Succeeded(st.execDirect(QStringLiteral("SHOW client_encoding"))) ||
        !odbc::Succeeded(st.fetch()) || !odbc::Succeeded(st.getText(1, &encoding)))
        return {};
    return encoding.value_or(QString());
}

void KQConnection::RestorePgClientEncoding(const QString& encoding)
{
    // Only the name the server itself reported goes back, quoted as a literal.
    if (encoding.isEmpty() || !m_database ||
        !std::all_of(encoding.begin(), encoding.end(),
                     [](QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'-'; }))
        return;
    odbc::Statement st(*m_database);
    const QString sql = QStringLiteral("SET client_encoding = '%1'").arg(encoding);
    if (!st.ok() || !odbc::Succeeded(st.execDirect(sql)))
        KQTrace("Session character set - DSN '%s' - ERROR - %s SQL -'%s'\n",
                U8(m_dataSourceName).constData(),
                U8(KQGetOdbcErrorText(st.ok() ? st.handle() : nullptr, this)).constData(),
                U8(sql).constData());
}

// Brings a freshly connected session to the state the first one had; Reopen and OpenCompanion both
// use it. m_database must be connected and m_dbType known. No step stops the others when it fails.
void KQConnection::ResumeSession(const QStringList& postConnectCommands,
                                 const QString& characterSet)
{
    const QString driverEncoding = PgClientEncoding(!postConnectCommands.isEmpty());
    for (const QString& text : postConnectCommands) {
        odbc::Statement st(*m_database);
        const SQLRETURN rc = st.ok() ? st.execDirect(text) : st.allocResult();
        if (rc == SQL_ERROR)
            KQTrace("PostConnect Operation ERROR - '%s' SQL -'%s'\n",
                    U8(KQGetOdbcErrorText(st.ok() ? st.handle() : nullptr, this)).constData(),
                    U8(text).constData());
    }
    // These three steps follow the commands on purpose: a command may itself set a character set,
    // an encoding or a time zone, and the last setting wins. Run earlier, they could be undone by
    // a user's SET.
    SettleSessionCharacterSet(characterSet);
    RestorePgClientEncoding(driverEncoding);
    SetSessionTimeZoneUtc();
}

// Tells a session that has ended from a statement that merely failed. Class 08 is the standard's
// connection exceptions, and 57P01 and 57P02 are PostgreSQL's codes for a shutdown by the
// administrator or after a crash. So HY000 with 2006 is gone, while HY000 with 1064, a syntax
// error, is not.
bool KQIsSessionGone(const QString& sqlState, long nativeCode)
{
    if (sqlState.startsWith(QLatin1String("08")) || sqlState == QLatin1String("57P01") ||
        sqlState == QLatin1String("57P02"))
        return true;
    // MariaDB Connector/ODBC answers a session the server killed with HY000 or 70100 and the
    // client library's code: the server gone or lost (2006, 2013), the session killed (1927),
    // or the socket failing under a read or a write (5013, 5014: "Write error: Broken pipe"
    // when the server closed it while the probe was being sent).
    return nativeCode == 2006 || nativeCode == 2013 || nativeCode == 1927 || nativeCode == 5013 ||
           nativeCode == 5014;
}

QString KQLostSessionText(const QString& dataSourceName, const QString& why)
{
    return QStringLiteral("The connection to the data source '%1' is lost: %2")
        .arg(dataSourceName, why);
}

// Sends the smallest possible query and sorts the outcome into alive, gone or failed. Without a
// connected handle the probe is returned as constructed and nothing is sent. The connection's own
// flags are not changed, so acting on the result is up to the caller.
KQSessionProbe KQConnection::ProbeSession(const char* traceLabel)
{
    KQSessionProbe probe;
    if (!m_database || !m_database->isConnected())
        return probe;
    odbc::Statement st(*m_database);
    SQLRETURN rc = st.allocResult();
    if (st.ok())
        rc = st.execDirect(m_dbType == KQ_DB_ORACLE ? QStringLiteral("SELECT 1 FROM DUAL")
                                                    : QStringLiteral("SELECT 1"));
    if (odbc::Succeeded(rc)) {
        // Closes the unread one-row result, so that it does not stay pending on the session.
        st.freeStmt(SQL_CLOSE);
        probe.state = KQSessionProbe::State::Alive;
        return probe;
    }
    // A statement that could not even be made has its diagnostics on the connection.
    const odbc::DbError error = st.ok() ? st.error(rc) : m_database->error(rc);
    bool gone = false;
    // One record that says the session is gone decides it, wherever it stands among the
    // diagnostics, since a driver may put a general error first.
    for (const odbc::DiagRecord& r : error.records())
        gone = gone || KQIsSessionGone(r.sqlState, r.nativeCode);
    probe.state = gone ? KQSessionProbe::State::Gone : KQSessionProbe::State::Failed;
    probe.text = KQFormatOdbcErrorText(error.sqlState(), error.message());
    KQTrace("%s - DSN '%s' - ERROR - %s\n", traceLabel, U8(m_dataSourceName).constData(),
            U8(probe.text).constData());
    return probe;
}

int KQConnection::KeepAlive()
{
    ProbeSession();
    return IsOpen();
}

// Connects again with m_openString and prepares the session like the first time. Nothing of the
// old session survives except what is replayed here: temporary tables and settings typed by hand
// are gone, and open work is not resumed. A result of 0 leaves the reason in m_reopenError and in
// error, if given.
int KQConnection::Reopen(QString* error)
{
    if (error)
        error->clear();
    const QByteArray name = U8(m_dataSourceName);
    auto fail = [&](const QString& text) {
        KQTrace("Reopen connection - DSN '%s' - ERROR - %s\n", name.constData(),
                U8(text).constData());
        m_reopenError = text;
        if (error)
            *error = text;
        return 0;
    };
    if (m_openString.isEmpty())
        return fail(QStringLiteral("The connection was never open"));
    if (!m_database)
        m_database = std::make_unique<odbc::Connection>();
    // Both are read before connecting and applied again afterwards, so the new session keeps the
    // old one's limits and way of fetching.
    const int timeout = m_database->queryTimeout();
    const bool streams = m_database->streamsResults();
    KQTrace("Reopen connection - DSN '%s' \n", name.constData());
    // A session the server ended is closed like any other; nothing else holds its handles
    // while the caller owns the connection.
    m_connectionLost = 0;
    m_inTransaction = 0;
    m_database->setLoginTimeout(m_connectTimeout);
    try {
        const QString completed = m_database->connect(m_openString);
        m_connectString = m_openString + completed;
    } catch (const odbc::DbError& e) {
        m_database->disconnect();
        return fail(KQFormatOdbcErrorText(e.sqlState(), e.message()));
    } catch (...) {
        m_database->disconnect();
        return fail(QStringLiteral("Connect Error"));
    }
    if (const QString clear = SessionTlsRefusal(); !clear.isEmpty()) {
        m_database->disconnect();
        return fail(clear);
    }
    m_database->setQueryTimeout(timeout);
    // ODBC takes an unsigned value here with 0 meaning no limit, so a negative timeout is sent as
    // 0 and not wrapped into a huge number.
    m_database->setAttr(SQL_ATTR_CONNECTION_TIMEOUT, static_cast<SQLULEN>(timeout < 0 ? 0 : timeout));
    if (streams)
        m_database->setStreamsResults(true);
    ResumeSession(m_postConnectCommands, m_dataSourceCharacterSet);
    // Comes after ResumeSession, because a replayed command may change sql_mode or
    // standard_conforming_strings, and the flags must describe the session as it ends up.
    ReadSqlDialect();
    m_reopenError.clear();
    KQTrace("Reopen connection - DSN '%s' - SUCCESS \n", name.constData());
    return 1;
}
