/*
 * Decides whether a saved command file may be restored on a connection, and builds texts about the
 * tables involved. KQPrepareRestore has the file scanned first, then hands the table names found
 * to KQCheckRestoreTables, which splits each with KQStatementNameParts and asks the server through
 * QueryText only about names without a qualifier. The first name that resolves elsewhere ends the
 * check with a reason, and none of the file's commands is run here. KQReferringTablesText is
 * separate: it turns the foreign keys that refer to a table into advice.
 */
#include "sync/restore/restorecheck.h"

#include "dbaccess/connection.h"
#include "dbaccess/dbms/dbmsrules.h"
#include "dbaccess/names.h"
#include "dbaccess/odbc/dberror.h"
#include "dbaccess/odbc/statement.h"
#include "dbaccess/schema/tableinfo.h"
#include "sync/structure/ddl/ddlcatalog.h"

#include <optional>

namespace {

// The first column of the first row of the query with the texts bound; nullopt with the
// driver's text in *error when it failed, an empty optional inside for NULL or no row.
std::optional<std::optional<QString>> QueryText(KQConnection* c, const QString& sql,
                                                const QStringList& params, QString* error)
{
    try {
        odbc::Statement st(*c->Database());
        // A statement that could not be set up is treated as a failed call, so its handle is never
        // used and the error text is asked for without one.
        SQLRETURN rc = st.ok() ? KQDdlExecWithParams(st, sql, params) : SQLRETURN(SQL_ERROR);
        if (!odbc::Succeeded(rc)) {
            *error = KQGetOdbcErrorText(st.ok() ? st.handle() : nullptr, c);
            return std::nullopt;
        }
        std::optional<QString> value;
        rc = st.fetch();
        if (odbc::Succeeded(rc))
            rc = st.getText(1, &value);
        // One test covers both calls, because rc holds the result of getText after a successful
        // fetch and of the fetch otherwise. SQL_NO_DATA passes as success with value still empty.
        if (!odbc::Succeeded(rc) && rc != SQL_NO_DATA) {
            *error = KQGetOdbcErrorText(st.handle(), c);
            return std::nullopt;
        }
        // This wraps value in an outer optional that is set even when value is empty, so callers
        // can tell "no answer" from "the query failed".
        return value;
    } catch (const std::exception& e) {
        *error = QString::fromUtf8(e.what());
        return std::nullopt;
    }
}

} // namespace

// Walks the text once, dropping the quotes and undoubling closing characters inside them. For
// example, "a.b".c gives the two parts a.b and c, and [x]]y] gives the single part x]y.
QStringList KQStatementNameParts(const QString& text)
{
    QStringList parts;
    QString part;
    qsizetype i = 0;
    const qsizetype n = text.size();
    // The loop also runs once at i == n, which is what stores the last part; an empty text
    // therefore gives one empty part, not an empty list.
    while (i <= n) {
        if (i == n || text[i] == QLatin1Char('.')) {
            parts << part;
            part.clear();
            ++i;
            continue;
        }
        const QChar c = text[i];
        QChar close;
        if (c == QLatin1Char('"'))
            close = QLatin1Char('"');
        else if (c == QLatin1Char('['))
            close = QLatin1Char(']');
        else if (c == QLatin1Char('`'))
            close = QLatin1Char('`');
        if (close.isNull()) {
            part += c;
            ++i;
            continue;
        }
        ++i;
        for (;;) {
            if (i >= n)
                return {}; // a quote left open
            // A closing character followed by itself stands for one such character in the name; a
            // single one ends the quoted stretch. Dots met in this inner loop are plain
            // characters.
            if (text[i] == close) {
                if (i + 1 < n && text[i + 1] == close) {
                    part += close;
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            part += text[i++];
        }
    }
    return parts;
}

// With shown 10, eleven names give the first ten and "and 1 more table", twelve give "and 2 more
// tables".
QString KQRestoreTablesText(const QStringList& tables, int shown)
{
    if (tables.size() <= shown)
        return tables.join(QStringLiteral(", "));
    const qsizetype more = tables.size() - shown;
    return tables.mid(0, shown).join(QStringLiteral(", ")) +
           QStringLiteral(" and %1 more table%2").arg(more).arg(more == 1 ? "" : "s");
}

int KQCheckRestoreTables(const KQCommandFileSummary& summary, KQConnection* target, QString* error)
{
    const auto fail = [&](const QString& text) {
        if (error)
            *error = text;
        return 0;
    };
    if (!target || !target->IsOpen() || !target->Database())
        return fail(QStringLiteral("No target is selected."));
    const QString qualifier = KQGetQualifier(target);
    const int dbType = target->m_dbType;
    if (qualifier.isEmpty() || (dbType != KQ_DB_POSTGRESQL && dbType != KQ_DB_MYSQL))
        return 1;
    // Unset means not asked yet, while an empty string means the session has no current database,
    // so the query runs at most once however many names need it.
    std::optional<QString> database; // MySQL: the session's database, read once
    for (const QString& table : summary.tables) {
        const QStringList parts = KQStatementNameParts(table);
        if (parts.size() != 1)
            continue; // qualified: it names its table (an unreadable name fails as a statement)
        QString queryError;
        std::optional<QString> reached; // the qualifier the session finds the name under
        // The name is bound with its quotes, since to_regclass folds the case of unquoted names
        // and follows the search_path as a statement does. It yields NULL for an unknown name, so
        // no row comes back and reached stays empty.
        if (dbType == KQ_DB_POSTGRESQL) {
            // The name as the statement writes it, looked up as the statement would be.
            const auto found = QueryText(
                target,
                QStringLiteral("SELECT n.nspname FROM pg_catalog.pg_class c JOIN "
                               "pg_catalog.pg_namespace n ON n.oid = c.relnamespace WHERE c.oid = "
                               "pg_catalog.to_regclass(?)"),
                {table}, &queryError);
            if (!found)
                return fail(QStringLiteral("The table %1 of the file could not be looked up: %2")
                                .arg(table, queryError));
            reached = *found;
        } else {
            if (!database) {
                const auto found =
                    QueryText(target, QStringLiteral("SELECT DATABASE()"), {}, &queryError);
                if (!found)
                    return fail(QStringLiteral("The session's database could not be read: %1")
                                    .arg(queryError));
                database = found->value_or(QString());
            }
            // With no current database reached stays unset, so the name is refused below as
            // reaching no table.
            if (!database->isEmpty())
                reached = *database;
        }
        if (reached && *reached == qualifier)
            continue;
        const QString meant = KQGetQualifiedName(target, parts.front(), 1);
        const QString found = reached
                                  ? KQQualifyName(*reached, parts.front(), 1,
                                                  target->m_startDelimiter, target->m_endDelimiter)
                                  : QStringLiteral("no table");
        // All four texts go into one arg call, so a percent sign and digit inside a table name is
        // not taken for a placeholder.
        return fail(
            QStringLiteral("The commands of the file name the table %1 without its %2 "
                           "(a file of an earlier version), so they are taken for %3, in "
                           "the %2 this restore is for; but this session would reach %4 "
                           "under that name. Nothing was run.")
                .arg(table,
                     dbType == KQ_DB_MYSQL ? QStringLiteral("database") : QStringLiteral("schema"),
                     meant, found));
    }
    return 1;
}

int KQPrepareRestore(const QString& path, const KQTableInfo& target, KQCommandFileSummary* summary,
                     QString* error)
{
    if (!target.m_connection) {
        if (error)
            *error = QStringLiteral("No target is selected.");
        return 0;
    }
    KQCommandFileSummary local;
    // The scan needs somewhere to put the table names even when the caller wants no summary,
    // because the next check reads them.
    KQCommandFileSummary& s = summary ? *summary : local;
    if (!KQScanCommandFile(path, *target.m_connection, &s, error))
        return 0;
    return KQCheckRestoreTables(s, target.m_connection, error);
}

QString KQReferringTablesText(KQConnection* connection, const QString& table, bool restore)
{
    if (!connection || table.isEmpty())
        return {};
    QStringList referring;
    QString error;
    // A failed catalog read gives the same empty result as no referring tables, and its error text
    // is not passed on.
    if (KQRulesOf(connection->m_dbType)
                .ReadReferringTables(connection, table, &referring, &error) != 1 ||
        referring.isEmpty())
        return {};
    QStringList quoted;
    for (const QString& name : referring)
        quoted << QLatin1Char('\'') + name + QLatin1Char('\'');
    const QString others = KQRestoreTablesText(quoted, 10);
    const QString held =
        QStringLiteral("Table '%1' is referred to by the foreign keys of %2, so its rows go only "
                       "together with the rows that refer to them.")
            .arg(table, others);
    if (!restore)
        return held +
               QStringLiteral(" Delete the records of %1 first (after a Data Backup of "
                              "%2 to keep them), then those of '%3'.")
                   .arg(others,
                        referring.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"),
                        table);
    // The referring tables are emptied first because their rows hold those of this table, and
    // filled last because their rows need this table's rows to exist.
    return held + QStringLiteral(" To restore '%1' whole: back up %2 with Data Backup, delete "
                                 "the records of %2 and then of '%1', restore '%1', then restore "
                                 "%2.")
                      .arg(table, others);
}
