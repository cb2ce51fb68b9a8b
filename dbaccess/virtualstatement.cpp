/*
 * Decides whether the text of a virtual table's definition may run, and opens the session that
 * reads it afterwards. The check on a connection narrows step by step: the session's string rules
 * are read, the text must be one statement by them and by the DBMS's other rule settings, its
 * words must look like a query, and then the DBMS itself is asked. SQLite only prepares the
 * statement, while PostgreSQL and MariaDB/MySQL really run it, so the text checks have to come
 * first there. A KQReadConfirmation carries the answer back, and KQReadRefusalMessage turns a
 * refusal into the sentence shown.
 */
#include "dbaccess/virtualstatement.h"

#include "core/appcontext.h"
#include "core/sqltext/scriptsplitter.h"
#include "core/sqltext/sqlscan.h"
#include "dbaccess/connection.h"
#include "dbaccess/odbc/connection.h"
#include "dbaccess/odbc/wide.h"

#include <QStringList>

#include <sqlite3.h>

#include <vector>

namespace {

// The DBMS as the driver names it. KQConfirmStatementReads gets a bare ODBC handle with no
// KQConnection, so it has no m_dbType to go by.
enum class Dbms
{
    SQLite,
    PostgreSQL,
    MySQL,
    Other
};

Dbms DbmsOf(SQLHDBC handle)
{
    SQLWCHAR name[256] = {};
    SQLSMALLINT length = 0;
    // SQLGetInfoW takes the buffer length in bytes, also for wide text, so sizeof(name) is passed
    // and not the 256 elements.
    if (!SQL_SUCCEEDED(SQLGetInfoW(handle, SQL_DBMS_NAME, name, sizeof(name), &length)))
        return Dbms::Other;
    const QString dbms = odbc::FromWide(name);
    if (dbms.contains(QLatin1String("SQLite"), Qt::CaseInsensitive))
        return Dbms::SQLite;
    if (dbms.contains(QLatin1String("PostgreSQL"), Qt::CaseInsensitive))
        return Dbms::PostgreSQL;
    // Both names give one value, as the two servers are checked by the same statements.
    if (dbms.contains(QLatin1String("MariaDB"), Qt::CaseInsensitive) ||
        dbms.contains(QLatin1String("MySQL"), Qt::CaseInsensitive))
        return Dbms::MySQL;
    return Dbms::Other;
}

// Leaves confirmed at its default of false. A refusal decided here without the driver passes no
// record, and KQReadRefusalMessage then adds no driver text.
KQReadConfirmation Refused(const QString& why, const odbc::DiagRecord& driver = {})
{
    KQReadConfirmation answer;
    answer.why = why;
    answer.driver = driver;
    return answer;
}

KQReadConfirmation Confirmed()
{
    KQReadConfirmation answer;
    answer.confirmed = true;
    return answer;
}

// The words of a statement outside quoted text and comments, upper-cased, and whether the first
// token that is not a '(' is a word.
QStringList Words(const QString& statement, const KQSqlDialect& dialect, QString* first)
{
    QStringList words;
    first->clear();
    bool leading = true;
    for (qsizetype p = 0; p < statement.size();) {
        const kqsql::Token token = kqsql::NextToken(statement, p, dialect);
        // Moves on by at least one character even for a token without width, so that the loop
        // ends.
        const qsizetype end = token.end > p ? token.end : p + 1;
        if (token.kind == kqsql::TokenKind::Word)
            words << statement.mid(p, end - p).toUpper();
        if (leading && token.kind != kqsql::TokenKind::Space &&
            token.kind != kqsql::TokenKind::Comment &&
            !(token.kind == kqsql::TokenKind::Other && statement.at(p) == QLatin1Char('('))) {
            // Whatever comes first settles it: when that is no word (a number, a quoted name),
            // *first stays empty and CheckWords refuses the text.
            leading = false;
            // The token was appended to words just above, so the last entry is this one, already
            // upper-cased.
            if (token.kind == kqsql::TokenKind::Word)
                *first = words.back();
        }
        p = end;
    }
    return words;
}

// The text alone: a query that sends its rows nowhere.
KQReadConfirmation CheckWords(const QString& statement, const KQSqlDialect& dialect)
{
    QString first;
    const QStringList words = Words(statement, dialect, &first);
    // Only a first sieve. "WITH d AS (DELETE FROM t RETURNING *) SELECT * FROM d" passes here, and
    // it is PostgreSQL's read-only transaction that refuses it.
    if (first != QLatin1String("SELECT") && first != QLatin1String("WITH") &&
        first != QLatin1String("VALUES"))
        return Refused(QStringLiteral("it is not a query. A virtual table is one SELECT "
                                      "statement."));
    // Looked for anywhere in the statement, since "SELECT a INTO t FROM u" begins like a plain
    // read. It has to be caught before the server runs anything: a file written by INTO OUTFILE
    // would outlast the rollback of the check.
    if (words.contains(QLatin1String("INTO")))
        return Refused(QStringLiteral("it writes its rows into a table, a file or a variable "
                                      "(INTO). A virtual table only reads."));
    return Confirmed();
}

// A handle's autocommit mode: true when it is on (no transaction of the caller's is open).
bool Autocommits(SQLHDBC handle)
{
    SQLULEN mode = SQL_AUTOCOMMIT_ON;
    // A handle that does not answer counts as not autocommitting, so the caller refuses it and
    // does not risk rolling back somebody's open transaction.
    return SQL_SUCCEEDED(SQLGetConnectAttr(handle, SQL_ATTR_AUTOCOMMIT, &mode, 0, nullptr)) &&
           mode == SQL_AUTOCOMMIT_ON;
}

// The value travels in the pointer argument itself, not behind an address, which is what
// SQL_IS_UINTEGER tells the driver manager. In ODBC, switching autocommit on commits a transaction
// that is still open, so a caller who wants it undone must roll back first.
bool SetAutocommit(SQLHDBC handle, bool on)
{
    return SQL_SUCCEEDED(SQLSetConnectAttr(
        handle, SQL_ATTR_AUTOCOMMIT,
        reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(on ? SQL_AUTOCOMMIT_ON
                                                             : SQL_AUTOCOMMIT_OFF)),
        SQL_IS_UINTEGER));
}

// SQLite's own answer on an open database: the statement prepared there is the whole text, reads
// and gives rows.
KQReadConfirmation PrepareOnSqlite(sqlite3* db, const QString& statement,
                                   const KQSqlDialect& dialect)
{
    // Must outlive the prepare call, because tail points into these bytes.
    const QByteArray text = statement.toUtf8();
    sqlite3_stmt* prepared = nullptr;
    const char* tail = nullptr;
    // Compiles the first statement of the text without running it and sets tail to what follows
    // it.
    const int rc = sqlite3_prepare_v2(db, text.constData(), static_cast<int>(text.size()),
                                      &prepared, &tail);
    KQReadConfirmation answer = Confirmed();
    // SQLITE_OK with a null statement means the text held only blanks or comments; it gets its own
    // reason and no driver record.
    if (rc != SQLITE_OK || !prepared) {
        odbc::DiagRecord driver;
        // The library has no SQLSTATE of its own, so the general HY000 stands in the record, which
        // can then be formatted like one from an ODBC driver.
        driver.sqlState = QStringLiteral("HY000");
        driver.nativeCode = rc;
        driver.message = QString::fromUtf8(sqlite3_errmsg(db));
        answer = rc == SQLITE_OK ? Refused(QStringLiteral("it holds no statement."))
                                 : Refused(QStringLiteral("SQLite does not accept it."), driver);
    } else {
        // The rest after the first statement. For "SELECT 1; DELETE FROM t" it is " DELETE FROM
        // t", 14 characters: skipping blanks stops at 1, below 14, so the text is refused. For
        // "SELECT 1; " the rest is one blank, the skip reaches its end and the text goes on to the
        // next test.
        const QString rest = QString::fromUtf8(tail, text.constData() + text.size() - tail);
        if (kqsql::SkipBlanks(rest, 0, dialect) < rest.size())
            answer = Refused(QStringLiteral("SQLite reads more than one statement in it."));
        else if (!sqlite3_stmt_readonly(prepared) || sqlite3_column_count(prepared) < 1)
            answer = Refused(QStringLiteral("SQLite reads it as a statement that changes the "
                                            "database."));
    }
    // Also right after a failed prepare, as finalizing null does nothing. It must come before the
    // caller's sqlite3_close, which refuses to close a database that still has a prepared
    // statement.
    sqlite3_finalize(prepared);
    return answer;
}

// SQLite: its own library prepares the statement on the connection's database file, opened
// read-only, and answers whether that one statement reads.
KQReadConfirmation ConfirmSqlite(SQLHDBC handle, const QString& statement,
                                 const KQSqlDialect& dialect)
{
    std::vector<QStringList> databases;
    odbc::DiagRecord record;
    if (!odbc::QueryOnForeignHandle(handle, QStringLiteral("PRAGMA database_list"), 3,
                                    &databases, 64, &record))
        return Refused(QStringLiteral("its database cannot be named to check it."), record);
    QString file;
    // Only the main database is opened for the check. A statement that names another attached one,
    // such as aux.t, does not prepare there and is refused.
    for (const QStringList& d : databases)
        if (d.value(1) == QLatin1String("main"))
            file = d.value(2);
    // SQLite gives no file name for a database in memory. A second handle could not reach it and
    // would see none of its tables.
    if (file.isEmpty())
        return Refused(QStringLiteral("its database is held in memory, where it cannot be "
                                      "checked."));
    // A handle of its own, apart from the driver's. Read-only also means that a missing file is
    // not created, and NOMUTEX is enough because the handle never leaves this call.
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(file.toUtf8().constData(), &db,
                                   SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open usually still leaves a handle, which holds the message and has to be
        // closed. It is null when memory ran out; then the text comes from the code alone, and
        // closing null does nothing.
        const QString message = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close(db);
        return Refused(QStringLiteral("its database file cannot be opened to check it (%1).")
                           .arg(message));
    }
    const KQReadConfirmation answer = PrepareOnSqlite(db, statement, dialect);
    sqlite3_close(db);
    return answer;
}

// The settings of a session that its statements may change (a statement that changes one is
// no read), as one text.
QString SessionSettingsQuery(Dbms dbms)
{
    // ORDER BY makes equal settings give an equal hash. Without coalesce a null setting would make
    // its whole entry null, and string_agg would drop it.
    if (dbms == Dbms::PostgreSQL)
        return QStringLiteral("SELECT md5(string_agg(name || '=' || coalesce(setting, ''), ',' "
                              "ORDER BY name)) FROM pg_settings");
    return QStringLiteral(
        "SELECT CONCAT_WS('|', @@session.sql_mode, @@session.character_set_client, "
        "@@session.character_set_connection, @@session.character_set_results, "
        "@@session.collation_connection, @@session.time_zone, @@session.sql_select_limit, "
        "@@session.max_statement_time, @@session.foreign_key_checks, @@session.unique_checks, "
        "@@session.sql_safe_updates, @@session.group_concat_max_len, "
        "@@session.div_precision_increment, @@session.autocommit, @@session.tx_read_only)");
}

// PostgreSQL and MariaDB: the statement runs to its end inside a read-only transaction that is
// rolled back; a write fails there, and a change of the session's settings is seen.
KQReadConfirmation ConfirmInReadOnlyTransaction(SQLHDBC handle, const QString& statement,
                                                Dbms dbms)
{
    // The check ends with a rollback, which would also undo the caller's own work in an open
    // transaction.
    if (!Autocommits(handle))
        return Refused(QStringLiteral("the connection has a transaction open, inside which it "
                                      "cannot be checked."));
    // From here on nothing may return early: the rollback and the return to autocommit at the end
    // must be reached on each path.
    if (!SetAutocommit(handle, false))
        return Refused(QStringLiteral("the connection cannot begin a transaction to check it."));
    KQReadConfirmation answer = Confirmed();
    odbc::DiagRecord record;
    std::vector<QStringList> rows;
    // An answer without rows counts as a failure, so rows.front() can be used after it succeeds.
    const auto query = [&](const QString& sql) {
        return odbc::QueryOnForeignHandle(handle, sql, 1, &rows, 4, &record) && !rows.empty();
    };
    const bool postgres = dbms == Dbms::PostgreSQL;
    // Outside a transaction PostgreSQL answers SET TRANSACTION with no more than a warning, so the
    // mode is read back and must be "on" before the statement may run. MariaDB/MySQL opens the
    // read-only transaction explicitly.
    const bool begun =
        postgres ? odbc::ExecuteOnForeignHandle(handle, QStringLiteral("SET TRANSACTION READ ONLY"),
                                                &record) &&
                       query(QStringLiteral("SHOW transaction_read_only")) &&
                       rows.front().value(0) == QLatin1String("on")
                 : odbc::ExecuteOnForeignHandle(
                       handle, QStringLiteral("START TRANSACTION READ ONLY"), &record);
    QString before;
    if (!begun) {
        answer = Refused(QStringLiteral("the server cannot run it inside a read-only "
                                        "transaction."),
                         record);
    } else if (!query(SessionSettingsQuery(dbms))) {
        answer = Refused(QStringLiteral("the session's settings cannot be read to check it."),
                         record);
    } else {
        // Copied now, because the queries below fill the same rows.
        before = rows.front().value(0);
        // PostgreSQL counts the rows of the statement read as a query of its own (a statement
        // that is no query is refused by its parser); MariaDB reads them all.
        const QString run =
            postgres ? QStringLiteral("SELECT count(*) FROM (%1\n) AS kq_read").arg(statement)
                     : statement;
        // The line break before the closing bracket in the wrapped text keeps a "--" comment at
        // the statement's end from swallowing that bracket. Any failure refuses; state 25006, a
        // write in a read-only transaction, only changes the wording. "SELECT nextval('s')" ends
        // there on PostgreSQL although it looks like a read. After a failure the settings are not
        // asked again, since PostgreSQL accepts no query in a failed transaction.
        if (!odbc::QueryOnForeignHandle(handle, run, 1, &rows, 0, &record))
            answer = Refused(record.sqlState == QLatin1String("25006")
                                 ? QStringLiteral("it writes: the server refused it in a "
                                                  "read-only transaction.")
                                 : QStringLiteral("the server did not run it as a read."),
                             record);
        else if (!query(SessionSettingsQuery(dbms)))
            answer = Refused(QStringLiteral("the session's settings cannot be read to check it."),
                             record);
        else if (rows.front().value(0) != before)
            answer = Refused(QStringLiteral("it changes the session's settings. A virtual table "
                                            "only reads."));
    }
    // Before autocommit is switched on, which would commit instead. On PostgreSQL the rollback
    // also takes back settings that were changed with SET inside the transaction.
    const bool rolledBack = SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, handle, SQL_ROLLBACK));
    // Tried even when the rollback failed, so that the handle gets its mode back where possible.
    const bool restored = SetAutocommit(handle, true);
    // An earlier refusal keeps its own reason, which says more about the statement than the failed
    // clean-up does.
    if ((!rolledBack || !restored) && answer.confirmed)
        answer = Refused(QStringLiteral("the transaction of its check could not be ended."));
    return answer;
}

const QString kOneBySomeRules =
    QStringLiteral("its text is one statement by some of the server's string rules and more than "
                   "one by others. A virtual table is one SELECT statement.");

// Whether the text is one statement by every setting of the DBMS's string rules (PostgreSQL
// standard_conforming_strings, MariaDB/MySQL NO_BACKSLASH_ESCAPES and ANSI_QUOTES).
bool OneStatementByEveryRule(const QString& text, int dbType)
{
    // Example: SELECT '\'; DELETE FROM t; --' is one statement where a backslash escapes the
    // quote, as the rest is then all string. Where the backslash is plain text, the string ends
    // after it and DELETE is a second statement. MySQL's two settings give four combinations. For
    // another dbType the list stays empty and the answer is true.
    std::vector<KQSqlDialect> rules;
    if (dbType == KQ_DB_POSTGRESQL)
        rules = {KQSqlDialect::PostgreSQL(true), KQSqlDialect::PostgreSQL(false)};
    else if (dbType == KQ_DB_MYSQL)
        rules = {KQSqlDialect::MySQL(true, false), KQSqlDialect::MySQL(false, false),
                 KQSqlDialect::MySQL(true, true), KQSqlDialect::MySQL(false, true)};
    // KQSingleStatement gives an empty text when it does not find exactly one statement, so one
    // such rule is enough to fail.
    for (const KQSqlDialect& rule : rules)
        if (KQSingleStatement(text, rule).isEmpty())
            return false;
    return true;
}

} // namespace

KQReadConfirmation KQConfirmStatementReads(SQLHDBC handle, const QString& statement,
                                           const KQSqlDialect& dialect)
{
    KQReadConfirmation answer = CheckWords(statement, dialect);
    // Returns a refusal and, without a handle, the confirmation from the words alone.
    if (!answer.confirmed || !handle)
        return answer;
    const Dbms dbms = DbmsOf(handle);
    // Must come before the read-only run, because the server really executes the text there and
    // could split it by rules other than the dialect's.
    if (dbms == Dbms::PostgreSQL || dbms == Dbms::MySQL) {
        if (!OneStatementByEveryRule(statement, dbms == Dbms::PostgreSQL ? KQ_DB_POSTGRESQL
                                                                         : KQ_DB_MYSQL))
            return Refused(kOneBySomeRules);
        return ConfirmInReadOnlyTransaction(handle, statement, dbms);
    }
    if (dbms == Dbms::SQLite)
        return ConfirmSqlite(handle, statement, dialect);
    // Reached for Dbms::Other, with the answer from the words.
    return answer;
}

// Prepares on the caller's own open database, which stays open, so its attached databases and
// temporary tables are seen too.
KQReadConfirmation KQConfirmSqliteStatementReads(sqlite3* db, const QString& statement,
                                                 const KQSqlDialect& dialect)
{
    KQReadConfirmation answer = CheckWords(statement, dialect);
    if (!answer.confirmed || !db)
        return answer;
    return PrepareOnSqlite(db, statement, dialect);
}

QString KQReadRefusalMessage(const QString& name, const KQReadConfirmation& answer)
{
    const QString what = name.isEmpty() ? QStringLiteral("The statement")
                                        : QStringLiteral("The virtual table '%1'").arg(name);
    // Joined by + and not by further arg() calls, so a "%1" inside a name or a reason stays as it
    // is. Example: "The virtual table 'v' is not run: it holds no statement."
    QString message = what + QStringLiteral(" is not run: ") + answer.why;
    if (!answer.driver.message.isEmpty() || !answer.driver.sqlState.isEmpty())
        message += QLatin1Char(' ') +
                   KQFormatOdbcErrorText(answer.driver.sqlState, answer.driver.message);
    return message;
}

bool KQCheckVirtualTableStatement(const QString& text, const KQSqlDialect& dialect,
                                  const QString& name, QString* error)
{
    // Blank text is let through first, since an empty result from KQSingleStatement is taken below
    // to mean more than one statement.
    if (text.trimmed().isEmpty() || !KQSingleStatement(text, dialect).isEmpty())
        return true;
    const QString what = name.isEmpty() ? QStringLiteral("The statement")
                                        : QStringLiteral("The virtual table '%1'").arg(name);
    const QString message =
        what + QStringLiteral(" is not run: its text holds more than one SQL statement. A "
                              "virtual table is one SELECT statement.");
    KQTrace("Virtual Table '%s': more than one statement, not run\n", name.toUtf8().constData());
    if (error)
        *error = message;
    return false;
}

bool KQCheckVirtualTableStatement(const QString& text, KQConnection* connection,
                                  const QString& name, QString* error)
{
    // With no server to ask, the text is checked by the generic rules and nothing more.
    if (!connection)
        return KQCheckVirtualTableStatement(text, KQSqlDialect::Generic(), name, error);
    // A statement run before (another virtual table's, the console's) may have changed how
    // the session reads a string.
    const KQSqlDialect dialect = connection->ReadSqlDialect();
    if (!KQCheckVirtualTableStatement(text, dialect, name, error))
        return false;
    // Must return here: CheckWords would refuse a blank text as no query, while the callers report
    // a missing definition themselves.
    if (text.trimmed().isEmpty())
        return true;
    // Nor may it become a second statement should the session's rules change before it runs
    // (a statement of its own that changes them): it is the same one statement by every rule.
    if (!OneStatementByEveryRule(text, connection->m_dbType)) {
        KQTrace("Virtual Table '%s': one statement by some string rules only, not run\n",
                name.toUtf8().constData());
        if (error)
            *error = KQReadRefusalMessage(name, Refused(kOneBySomeRules));
        return false;
    }
    // Passes on what KQSingleStatement gives and not the raw text, as a closing ';' would break
    // the count(*) query that PostgreSQL's check wraps around it.
    const KQReadConfirmation answer =
        KQConfirmStatementReads(connection->Handle(), KQSingleStatement(text, dialect), dialect);
    if (answer.confirmed)
        return true;
    KQTrace("Virtual Table '%s': not confirmed as a read, not run - %s\n",
            name.toUtf8().constData(), answer.why.toUtf8().constData());
    if (error)
        *error = KQReadRefusalMessage(name, answer);
    return false;
}

bool KQOpenVirtualTableSession(KQConnection* connection, std::unique_ptr<KQConnection>* own,
                               QString* error)
{
    // Cleared first, so that a caller who gets true with *own null knows to read on the connection
    // itself, and a failure leaves no earlier session behind.
    own->reset();
    if (!connection ||
        (connection->m_dbType != KQ_DB_POSTGRESQL && connection->m_dbType != KQ_DB_MYSQL))
        return true;
    QString why;
    std::unique_ptr<KQConnection> session = connection->OpenCompanion(&why);
    // The session is handed over only once it has been made read-only. If that statement fails,
    // the local pointer closes the session, and why holds the reason of whichever step failed.
    if (session &&
        session->ExecDirect(connection->m_dbType == KQ_DB_POSTGRESQL
                                ? QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ "
                                                 "ONLY")
                                : QStringLiteral("SET SESSION TRANSACTION READ ONLY"),
                            &why) == 1) {
        *own = std::move(session);
        return true;
    }
    if (error)
        *error = QStringLiteral("A read-only session for the virtual table could not be opened: ") +
                 why;
    return false;
}
