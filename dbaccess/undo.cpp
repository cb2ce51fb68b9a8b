// Whether a table's changes can be undone.

#include "dbaccess/undo.h"

#include "core/appcontext.h"
#include "dbaccess/connection.h"
#include "dbaccess/names.h"
#include "dbaccess/odbc/statement.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// Runs a query with each "?" bound to one text, in order; the rows' texts (NULL as a null
// QString). False when it failed (its text in *error).
bool QueryTexts(KQConnection* connection, const QString& sql, QStringList params, int columns,
                std::vector<QStringList>* rows, QString* error)
{
    // Failing here or at the statement leaves *error untouched, so a caller can see false with an
    // empty error text.
    odbc::Connection* database = connection->Database();
    if (!database)
        return false;
    odbc::Statement st(*database);
    if (!st.ok())
        return false;
    SQLRETURN rc = st.prepare(sql);
    // ODBC reads the bound texts and lengths at execution, not when they are bound. The vector is
    // therefore sized once and never grows, and params is a local copy that outlives the execute
    // call.
    std::vector<SQLLEN> lengths(static_cast<size_t>(params.size()));
    for (int i = 0; i < params.size() && odbc::Succeeded(rc); ++i) {
        QString& p = params[i];
        // The length is in bytes, the column size below in characters: a text of 3 characters with
        // a two-byte SQLWCHAR gives 6 and 3. An empty text still declares a size of 1, since a
        // column size of 0 can be refused.
        lengths[static_cast<size_t>(i)] = static_cast<SQLLEN>(p.size() * sizeof(SQLWCHAR));
        rc = st.bindParameter(static_cast<SQLUSMALLINT>(i + 1), SQL_C_WCHAR, SQL_WVARCHAR,
                              static_cast<SQLULEN>(std::max<qsizetype>(p.size(), 1)), 0,
                              const_cast<QChar*>(p.constData()), lengths[static_cast<size_t>(i)],
                              &lengths[static_cast<size_t>(i)]);
    }
    if (odbc::Succeeded(rc))
        rc = st.execute();
    // A failed prepare, bind or execute skips the loop and goes straight to the error text.
    while (odbc::Succeeded(rc)) {
        rc = st.fetch();
        // The only successful way out, so a query without rows returns true and leaves rows as it
        // was. It must be tested before Succeeded, which does not count SQL_NO_DATA as success.
        if (rc == SQL_NO_DATA)
            return true;
        if (!odbc::Succeeded(rc))
            break;
        QStringList row;
        for (int c = 1; c <= columns && odbc::Succeeded(rc); ++c) {
            std::optional<QString> text;
            rc = st.getText(static_cast<SQLUSMALLINT>(c), &text);
            row << (text ? *text : QString());
        }
        rows->push_back(row);
    }
    if (error)
        *error = st.error(rc, sql).message();
    return false;
}

// MariaDB/MySQL: the engine of one table and whether it has transactions, or a view's base
// tables' engines.
KQTableUndo MySqlTableUndo(KQConnection* connection, const QString& table)
{
    KQTableUndo undo;
    undo.table = table;
    undo.state = KQTableUndo::Unknown;
    const QString qualifier = KQGetQualifier(connection);
    // An empty qualifier: the session's own database.
    const QString schema = qualifier.isEmpty() ? QStringLiteral("DATABASE()") : QStringLiteral("?");
    // The values must follow the order of the question marks: the schema first when there is one,
    // then the table. With DATABASE() in the text there is only one mark and one value.
    QStringList params;
    if (!qualifier.isEmpty())
        params << qualifier;
    params << table;
    std::vector<QStringList> rows;
    QString error;
    // The left join keeps the row when the engine is NULL, as for a view, or is not listed;
    // TRANSACTIONS is then NULL.
    const QString sql =
        QStringLiteral(
            "SELECT t.TABLE_TYPE, t.ENGINE, e.TRANSACTIONS FROM information_schema.TABLES t "
            "LEFT JOIN information_schema.ENGINES e ON e.ENGINE = t.ENGINE "
            "WHERE t.TABLE_SCHEMA = %1 AND t.TABLE_NAME = ?")
            .arg(schema);
    // No row and a failed query are treated alike: the state stays Unknown and the engine empty,
    // which KeepsText words as "unknown".
    if (!QueryTexts(connection, sql, params, 3, &rows, &error) || rows.empty()) {
        KQTrace("Table undo - '%s' - not found - %s\n", table.toUtf8().constData(),
                error.toUtf8().constData());
        return undo;
    }
    const QStringList& row = rows.front();
    if (row.at(0).compare(QStringLiteral("VIEW"), Qt::CaseInsensitive) != 0) {
        undo.engine = row.at(1);
        const QString transactions = row.at(2);
        // A NULL or any other answer matches neither word and leaves the state Unknown.
        if (transactions.compare(QStringLiteral("YES"), Qt::CaseInsensitive) == 0)
            undo.state = KQTableUndo::Undoable;
        else if (transactions.compare(QStringLiteral("NO"), Qt::CaseInsensitive) == 0)
            undo.state = KQTableUndo::KeepsChanges;
    } else {
        // A view changes its base tables: it undoes only where every one of them does. Servers
        // without VIEW_TABLE_USAGE (MariaDB before 11) leave it unknown.
        rows.clear();
        // DISTINCT gives one row per engine instead of one per base table, and the ordering keeps
        // the joined engine list stable.
        const QString viewSql =
            QStringLiteral("SELECT DISTINCT t.ENGINE, e.TRANSACTIONS "
                           "FROM information_schema.VIEW_TABLE_USAGE u "
                           "JOIN information_schema.TABLES t ON t.TABLE_SCHEMA = u.TABLE_SCHEMA "
                           "AND t.TABLE_NAME = u.TABLE_NAME "
                           "LEFT JOIN information_schema.ENGINES e ON e.ENGINE = t.ENGINE "
                           "WHERE u.VIEW_SCHEMA = %1 AND u.VIEW_NAME = ? ORDER BY 1")
                .arg(schema);
        if (!QueryTexts(connection, viewSql, params, 2, &rows, &error) || rows.empty()) {
            KQTrace("Table undo - view '%s' - base tables unknown - %s\n",
                    table.toUtf8().constData(), error.toUtf8().constData());
            undo.engine = QStringLiteral("unknown");
            return undo;
        }
        QStringList engines;
        // Here none means that at least one engine answered NO, not that no engine has
        // transactions. InnoDB with YES and MyISAM with NO give KeepsChanges and the text "InnoDB,
        // MyISAM"; InnoDB with YES and an engine with a NULL answer give Unknown, since nothing is
        // proven either way.
        bool all = true;
        bool none = false;
        for (const QStringList& r : rows) {
            engines << (r.at(0).isNull() ? QStringLiteral("unknown") : r.at(0));
            if (r.at(1).compare(QStringLiteral("YES"), Qt::CaseInsensitive) != 0)
                all = false;
            if (r.at(1).compare(QStringLiteral("NO"), Qt::CaseInsensitive) == 0)
                none = true;
        }
        undo.engine = engines.join(QStringLiteral(", "));
        undo.state =
            all ? KQTableUndo::Undoable : (none ? KQTableUndo::KeepsChanges : KQTableUndo::Unknown);
    }
    if (undo.engine.isEmpty())
        undo.engine = QStringLiteral("unknown");
    return undo;
}

} // namespace

// Returns an empty text when the changes can be undone, so callers can use it as the reason to
// show or as a sign that there is none.
QString KQTableUndo::KeepsText() const
{
    switch (state) {
    case Undoable:
        return {};
    case KeepsChanges:
        // An empty engine with this state comes from KQGetTableUndo's m_canTransact test;
        // MySqlTableUndo fills in an engine whenever it sets KeepsChanges.
        if (engine.isEmpty())
            return QStringLiteral("the table '%1' keeps each change at once (its data source "
                                  "runs without transactions)")
                .arg(table);
        // Both values go into one arg call, so a "%2" inside a table name is not taken for the
        // engine's place.
        return QStringLiteral("the table '%1' keeps each change at once (engine %2)")
            .arg(table, engine);
    case Unknown:
        break;
    }
    return QStringLiteral("the table '%1' may keep each change at once (engine %2)")
        .arg(table, engine.isEmpty() ? QStringLiteral("unknown") : engine);
}

KQTableUndo KQGetTableUndo(KQConnection* connection, const QString& table)
{
    // Without an open connection the result carries only the table name and the state KQTableUndo
    // starts with, and nothing is traced.
    KQTableUndo undo;
    undo.table = table;
    if (!connection || !connection->IsOpen())
        return undo;
    switch (connection->m_dbType) {
    case KQ_DB_MYSQL:
        undo = MySqlTableUndo(connection, table);
        break;
    // These keep the initial state without a query; the engine lookup is made for MySQL and
    // MariaDB only.
    case KQ_DB_POSTGRESQL:
    case KQ_DB_SQLITE:
        break;
    default:
        // For other systems only a connection without transactions changes the state, and the
        // engine stays empty.
        if (!connection->m_canTransact)
            undo.state = KQTableUndo::KeepsChanges;
        break;
    }
    KQTrace("Table undo - '%s' - %s (engine '%s')\n", table.toUtf8().constData(),
            undo.state == KQTableUndo::Undoable       ? "undoable"
            : undo.state == KQTableUndo::KeepsChanges ? "keeps each change"
                                                      : "unknown",
            undo.engine.toUtf8().constData());
    return undo;
}

// Weighs the table's state against the rollback's outcome. After NotUndone the table must be known
// to be Undoable; after Undone an Unknown table gets the benefit of the doubt and only
// KeepsChanges says no. Thus Unknown gives true with Undone but false with NotUndone, and Failed
// gives false for every state.
bool KQChangesUndone(const KQTableUndo& undo, KQRollback rollback)
{
    if (rollback == KQRollback::NotUndone)
        return undo.state == KQTableUndo::Undoable;
    return rollback == KQRollback::Undone && undo.state != KQTableUndo::KeepsChanges;
}

// Without a commit, a failed rollback leaves nothing lasting in tables with transactions, as a
// server drops uncommitted work when the session ends. Mapping Failed to Undone lets
// KQChangesUndone answer true for an Undoable table; the other outcomes pass unchanged.
KQRollback KQRollbackBeforeCommit(KQRollback rollback)
{
    return rollback == KQRollback::Failed ? KQRollback::Undone : rollback;
}

QString KQKeptElsewhereText(KQConnection* connection, const KQTableUndo& undo,
                            KQRollback rollback)
{
    // The text is for one combination only: the table itself was undone, yet the rollback was
    // incomplete, so something outside this table kept its changes.
    if (rollback != KQRollback::NotUndone || undo.state != KQTableUndo::Undoable)
        return {};
    QStringList tables;
    if (connection && connection->IsOpen() && connection->m_dbType == KQ_DB_MYSQL) {
        const QString qualifier = KQGetQualifier(connection);
        QStringList params;
        if (!qualifier.isEmpty())
            params << qualifier;
        params << undo.table;
        std::vector<QStringList> rows;
        QString error;
        // Pairs every trigger of the table with every table of its schema whose engine lacks
        // transactions, so 2 triggers and 3 such tables give 6 rows. The plain joins and the
        // comparison drop tables whose engine or TRANSACTIONS value is NULL. Which table a trigger
        // really names is decided from its body below.
        const QString sql =
            QStringLiteral("SELECT t.TABLE_NAME, g.ACTION_STATEMENT "
                           "FROM information_schema.TRIGGERS g "
                           "JOIN information_schema.TABLES t ON t.TABLE_SCHEMA = "
                           "g.EVENT_OBJECT_SCHEMA "
                           "JOIN information_schema.ENGINES e ON e.ENGINE = t.ENGINE "
                           "WHERE g.EVENT_OBJECT_SCHEMA = %1 AND g.EVENT_OBJECT_TABLE = ? "
                           "AND e.TRANSACTIONS <> 'YES' ORDER BY 1")
                .arg(qualifier.isEmpty() ? QStringLiteral("DATABASE()") : QStringLiteral("?"));
        // A failure is only traced; when no table name is found, the general sentence below is
        // returned.
        if (!QueryTexts(connection, sql, params, 2, &rows, &error))
            KQTrace("Table undo - triggers of '%s' - %s\n", undo.table.toUtf8().constData(),
                    error.toUtf8().constData());
        for (const QStringList& row : rows) {
            // The name as a word of the trigger's body, bare or in backquotes.
            const QRegularExpression named(
                QStringLiteral("(?<![\\w$])`?%1`?(?![\\w$])")
                    .arg(QRegularExpression::escape(row.at(0))),
                QRegularExpression::CaseInsensitiveOption);
            // For a table named log, the body text "INSERT INTO `log`" matches while "blog" and
            // "log_old" do not, because a word character or $ may not touch the name. A table
            // named by several triggers is listed once.
            if (!tables.contains(row.at(0)) && named.match(row.at(1)).hasMatch())
                tables << row.at(0);
        }
    }
    // Also the answer for other systems, where no trigger is looked up.
    if (tables.isEmpty())
        return QStringLiteral("tables without transactions keep what the run wrote into them");
    // With log as the only find and orders as the table, this reads: the table without
    // transactions 'log' keeps what the triggers of 'orders' wrote.
    return QStringLiteral("the %1 %2 %3 what the triggers of '%4' wrote")
        .arg(tables.size() == 1 ? QStringLiteral("table without transactions")
                                : QStringLiteral("tables without transactions"),
             QStringLiteral("'") + tables.join(QStringLiteral("', '")) + QStringLiteral("'"),
             tables.size() == 1 ? QStringLiteral("keeps") : QStringLiteral("keep"), undo.table);
}

// Tells how far a failed statement reached, from the native code the connection recorded. Reading
// the code resets it to 0, so call this once per failure: a second call finds 0 and answers
// Statement. Codes not named here, and other systems, give Statement as well.
KQFailureEnded KQFailedStatementEnded(KQConnection* connection)
{
    if (!connection || !connection->IsOpen())
        return KQFailureEnded::Statement;
    // Read once: a later failure's code is its own.
    const long code = connection->m_lastNativeError.exchange(0);
    KQFailureEnded ended = KQFailureEnded::Statement;
    if (connection->m_dbType == KQ_DB_SQLITE) {
        // SQLITE_BUSY, SQLITE_LOCKED: the driver's wait for the other connection's lock ran out.
        if (code == 5 || code == 6)
            ended = KQFailureEnded::LockWait;
    } else if (connection->m_dbType == KQ_DB_MYSQL) {
        if (code == 1213) {
            // InnoDB answers a deadlock by rolling back the whole transaction of its victim.
            ended = KQFailureEnded::Transaction;
        } else if (code == 1205) {
            // A row lock's wait ends the whole transaction under innodb_rollback_on_timeout; a
            // metadata lock's wait (the same code) ends the statement alone, as does a row
            // lock's without the option.
            ended = KQFailureEnded::LockWait;
            // LockWait is set first and stands unless the server confirms both values: 1 and 0
            // mean that the option is on and no transaction is left, so it was rolled back. With 1
            // and 1 the transaction is still open. If the query fails, for instance because the
            // server lacks one of the variables, LockWait stays and the error is traced.
            std::vector<QStringList> rows;
            QString error;
            if (QueryTexts(connection,
                           QStringLiteral("SELECT @@innodb_rollback_on_timeout, @@in_transaction"),
                           {}, 2, &rows, &error) &&
                !rows.empty() && rows.front().at(0) == QLatin1String("1") &&
                rows.front().at(1) == QLatin1String("0"))
                ended = KQFailureEnded::Transaction;
            else if (!error.isEmpty())
                KQTrace("Failed statement - the transaction's state is not known - %s\n",
                        error.toUtf8().constData());
        }
    }
    // A failure that ended just the statement is the ordinary case and is not traced.
    if (ended != KQFailureEnded::Statement)
        KQTrace("Failed statement - native code %ld - %s\n", code,
                ended == KQFailureEnded::Transaction ? "the server rolled the transaction back"
                                                     : "a lock wait ran out");
    return ended;
}
