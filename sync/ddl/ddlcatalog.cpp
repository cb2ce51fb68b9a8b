/*
 * Reads a table's columns and index details from the system catalogs of SQLite, PostgreSQL and
 * MySQL/MariaDB. The three readers share one path: clear the results, choose the query by
 * m_dbType, run it through KQDdlExecWithParams with the names bound as parameters, then turn the
 * fetched rows into entries. They return 1 on success and 0 on failure, with the ODBC or exception
 * text in *error. After a failure during fetching, the output can hold the rows read so far, so
 * callers must go by the return value.
 */
#include "sync/ddl/ddlcatalog.h"

#include "dbaccess/connection.h"
#include "dbaccess/names.h"
#include "dbaccess/odbc/dberror.h"
#include "dbaccess/odbc/statement.h"
#include "dbaccess/sqlliteral.h"

#include <QStringList>

#include <optional>

namespace {

// Yields six cells like the PostgreSQL query, with an empty last one in place of the identity
// mark, so one loop reads both. pk is the column's place in the primary key, counted from 1, or 0
// outside it: under PRIMARY KEY (b, a), column a gives 2.
const char kSqliteColumns[] =
    "SELECT name, type, \"notnull\", dflt_value, pk, '' FROM pragma_table_info(?) ORDER BY cid";

// Serial columns (a nextval default of a sequence the column owns) and identity columns are
// told apart from plain defaults here.
const char kPostgreSqlColumns[] =
    "SELECT a.attname, format_type(a.atttypid, a.atttypmod), "
    "CASE WHEN a.attnotnull THEN 1 ELSE 0 END, pg_get_expr(d.adbin, d.adrelid), "
    "CASE WHEN pg_get_serial_sequence(format('%I.%I', n.nspname, c.relname), a.attname) "
    "IS NOT NULL AND pg_get_expr(d.adbin, d.adrelid) LIKE 'nextval(%' THEN 1 ELSE 0 END, "
    "CAST(a.attidentity AS varchar) "
    "FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
    "JOIN pg_namespace n ON n.oid = c.relnamespace "
    "LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
    "WHERE c.relname = ? AND n.nspname = COALESCE(NULLIF(?, ''), current_schema()) "
    "AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum";

// The constant 0 in fifth place keeps EXTRA at the index where the other two queries have their
// last cell. An empty qualifier becomes NULL through NULLIF, and COALESCE then falls back to the
// session's current database.
const char kMySqlColumns[] =
    "SELECT COLUMN_NAME, COLUMN_TYPE, CASE WHEN IS_NULLABLE = 'NO' THEN 1 ELSE 0 END, "
    "COLUMN_DEFAULT, 0, EXTRA, CHARACTER_SET_NAME, COLLATION_NAME, COLUMN_COMMENT, "
    "GENERATION_EXPRESSION FROM information_schema.COLUMNS "
    "WHERE TABLE_SCHEMA = COALESCE(NULLIF(?, ''), DATABASE()) AND TABLE_NAME = ? "
    "ORDER BY ORDINAL_POSITION";

// A text as a MySQL/MariaDB string literal for a statement that may run on another
// MySQL/MariaDB session than the one it was read from: backslashes doubled, the one form that no
// session can read past its end (a session with NO_BACKSLASH_ESCAPES keeps both).
QString MySqlText(const QString& text)
{
    return KQQuoteSqlString(text, true);
}

// Expects the spelling that format_type returns; anything but smallint and bigint, in practice
// integer, becomes serial.
QString SerialType(const QString& type)
{
    if (type == QLatin1String("smallint"))
        return QStringLiteral("smallserial");
    if (type == QLatin1String("bigint"))
        return QStringLiteral("bigserial");
    return QStringLiteral("serial");
}

} // namespace

// For other database types KQReadNativeColumns returns 0 with an empty error text, so callers can
// ask here first.
bool KQHasNativeColumns(int dbType)
{
    return dbType == KQ_DB_SQLITE || dbType == KQ_DB_POSTGRESQL || dbType == KQ_DB_MYSQL;
}

// Prepares, binds the texts in list order to the "?" markers and executes. On success the cursor
// is left open for the caller to fetch from.
SQLRETURN KQDdlExecWithParams(odbc::Statement& statement, const QString& sql, QStringList params)
{
    SQLRETURN rc = statement.prepare(sql);
    if (!odbc::Succeeded(rc))
        return rc;
    // ODBC reads the lengths through their addresses at execution, so the vector gets its full
    // size now and must not grow after the first bind.
    std::vector<SQLLEN> lengths(static_cast<size_t>(params.size()));
    for (int i = 0; i < params.size(); ++i) {
        QString& p = params[i];
        const auto at = static_cast<size_t>(i);
        // The length is in bytes while the column size below is in characters: with a two-byte
        // SQLWCHAR, "abc" gives 6 and 3. The size is at least 1 because an empty qualifier would
        // otherwise ask for size 0, which ODBC drivers may refuse.
        lengths[at] = static_cast<SQLLEN>(p.size() * static_cast<qsizetype>(sizeof(SQLWCHAR)));
        rc = SQLBindParameter(statement.handle(), static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT,
                              SQL_C_WCHAR, SQL_WVARCHAR,
                              static_cast<SQLULEN>(std::max<qsizetype>(p.size(), 1)), 0,
                              const_cast<QChar*>(p.constData()), lengths[at], &lengths[at]);
        if (!odbc::Succeeded(rc))
            return rc;
    }
    rc = statement.execute();
    // The bound buffers end with this function, so they are unbound before it returns. This keeps
    // the result set open, and rc still holds the result of the execution.
    statement.freeStmt(SQL_RESET_PARAMS);
    return rc;
}

// Gives the columns in table order. A table the catalog does not know yields no rows, and that
// counts as success with an empty list.
int KQReadNativeColumns(KQConnection* connection, const QString& table,
                        std::vector<KQNativeColumn>* out, QString* error)
{
    if (error)
        error->clear();
    if (!out || !connection || !connection->Database() || !KQHasNativeColumns(connection->m_dbType))
        return 0;
    out->clear();
    const int dbType = connection->m_dbType;
    QString sql;
    // The table under the qualifier the statements name it with.
    QStringList params{table};
    // Markers are filled by position: SQLite takes the table alone, PostgreSQL the table and then
    // the qualifier, MySQL the qualifier first.
    if (dbType == KQ_DB_SQLITE) {
        sql = QString::fromLatin1(kSqliteColumns);
    } else if (dbType == KQ_DB_POSTGRESQL) {
        sql = QString::fromLatin1(kPostgreSqlColumns);
        params << KQGetQualifier(connection);
    } else {
        sql = QString::fromLatin1(kMySqlColumns);
        params.prepend(KQGetQualifier(connection));
    }
    try {
        odbc::Statement st(*connection->Database());
        // A statement that could not be created is treated as a failed execution, so one branch
        // reports both.
        SQLRETURN rc = st.ok() ? KQDdlExecWithParams(st, sql, params) : SQLRETURN(SQL_ERROR);
        if (!odbc::Succeeded(rc)) {
            if (error)
                *error = KQGetOdbcErrorText(st.ok() ? st.handle() : nullptr, connection);
            return 0;
        }
        while (odbc::Succeeded(rc = st.fetch())) {
            std::optional<QString> cells[10];
            const int count = dbType == KQ_DB_MYSQL ? 10 : 6;
            for (int i = 0; i < count; ++i) {
                if (!odbc::Succeeded(st.getText(static_cast<SQLUSMALLINT>(i + 1), &cells[i]))) {
                    if (error)
                        *error = KQGetOdbcErrorText(st.handle(), connection);
                    return 0;
                }
            }
            KQNativeColumn column;
            column.name = cells[0].value_or(QString());
            column.type = cells[1].value_or(QString());
            column.notNull = cells[2].value_or(QString()).toInt() != 0;
            const QString extra = cells[5].value_or(QString());
            if (dbType == KQ_DB_SQLITE) {
                column.defaultText = cells[3].value_or(QString());
                column.primaryKeyPosition = cells[4].value_or(QString()).toInt();
            } else if (dbType == KQ_DB_POSTGRESQL) {
                column.defaultText = cells[3].value_or(QString());
                // A serial type brings its own sequence, so the nextval default has to go, or the
                // new column would draw from the old table's sequence. An integer column with such
                // a default becomes plain serial.
                if (cells[4].value_or(QString()).toInt() != 0) {
                    column.type = SerialType(column.type);
                    column.defaultText.clear();
                } else if (extra == QLatin1String("a")) {
                    column.type += QStringLiteral(" GENERATED ALWAYS AS IDENTITY");
                } else if (extra == QLatin1String("d")) {
                    column.type += QStringLiteral(" GENERATED BY DEFAULT AS IDENTITY");
                }
            } else {
                // A string default comes quoted; the bare word NULL means none.
                const QString def = cells[3].value_or(QString());
                // A default that is the string 'NULL' arrives with its quotes and therefore passes
                // this test as a real default.
                if (cells[3] && def != QLatin1String("NULL"))
                    column.defaultText = def;
                column.autoIncrement = extra.contains(QLatin1String("auto_increment"),
                                                      Qt::CaseInsensitive);
                // EXTRA may have other words in front, so the clause is cut out from where it
                // starts: "DEFAULT_GENERATED on update CURRENT_TIMESTAMP" adds only "on update
                // CURRENT_TIMESTAMP" to the type.
                const qsizetype onUpdate = extra.indexOf(QLatin1String("on update "),
                                                         0, Qt::CaseInsensitive);
                if (onUpdate >= 0)
                    column.type += QLatin1Char(' ') + extra.mid(onUpdate);
                if (cells[6] && !cells[6]->isEmpty())
                    column.attributes += QStringLiteral(" CHARACTER SET ") + *cells[6];
                if (cells[7] && !cells[7]->isEmpty())
                    column.attributes += QStringLiteral(" COLLATE ") + *cells[7];
                const QString expression = cells[9].value_or(QString());
                // A generated column cannot have a default as well, so one taken over above is
                // dropped.
                if (!expression.isEmpty()) {
                    column.generated = true;
                    column.defaultText.clear();
                    // Both places are filled by one arg() call, so a "%2" inside the expression,
                    // as in a %2, stays as it is; two chained calls would replace it.
                    column.attributes +=
                        QStringLiteral(" GENERATED ALWAYS AS (%1) %2")
                            .arg(expression, extra.contains(QLatin1String("STORED"),
                                                            Qt::CaseInsensitive)
                                                 ? QStringLiteral("PERSISTENT")
                                                 : QStringLiteral("VIRTUAL"));
                }
                if (cells[8] && !cells[8]->isEmpty())
                    column.attributes += QStringLiteral(" COMMENT ") + MySqlText(*cells[8]);
            }
            out->push_back(column);
        }
        // The loop ends on any fetch that does not succeed; only SQL_NO_DATA means that the rows
        // were read to the end.
        if (rc != SQL_NO_DATA) {
            if (error)
                *error = KQGetOdbcErrorText(st.handle(), connection);
            return 0;
        }
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return 0;
    }
    return 1;
}

// Collects only index parts that need more than a column name, keyed by index name and column
// name. A part missing from the map is therefore to be taken as a whole column in ascending order,
// as far as the query for that database can tell.
int KQReadIndexPartDetails(KQConnection* connection, const QString& table, KQIndexPartDetails* out,
                           QString* error)
{
    if (error)
        error->clear();
    if (!out || !connection || !connection->Database())
        return 0;
    out->clear();
    QString sql;
    QStringList params{table};
    if (connection->m_dbType == KQ_DB_MYSQL) {
        // SUB_PART is NULL for a column indexed in full, so only prefixes come back: an index on
        // name(10) yields the prefix length "10".
        sql = QStringLiteral("SELECT INDEX_NAME, COLUMN_NAME, SUB_PART, 0 FROM "
                             "information_schema.STATISTICS WHERE TABLE_SCHEMA = "
                             "COALESCE(NULLIF(?, ''), DATABASE()) AND TABLE_NAME = ? AND SUB_PART "
                             "IS NOT NULL");
        params.prepend(KQGetQualifier(connection));
    } else if (connection->m_dbType == KQ_DB_SQLITE) {
        // Lists the table's indexes and joins the columns of each one. key = 1 drops the extra
        // columns, such as the rowid, that SQLite stores in an index without their being part of
        // its key.
        sql = QStringLiteral("SELECT l.name, x.name, '', x.\"desc\" FROM pragma_index_list(?) l, "
                             "pragma_index_xinfo(l.name) x WHERE x.key = 1 AND x.\"desc\" = 1");
    } else {
        // Having nothing to look up is a success here, with an empty map.
        return 1;
    }
    try {
        odbc::Statement st(*connection->Database());
        SQLRETURN rc = st.ok() ? KQDdlExecWithParams(st, sql, params) : SQLRETURN(SQL_ERROR);
        // rc carries the first failure out of the loop, whether from execution, fetch or a cell,
        // so the single test after it covers them all.
        while (odbc::Succeeded(rc) && odbc::Succeeded(rc = st.fetch())) {
            std::optional<QString> cells[4];
            for (int i = 0; i < 4 && odbc::Succeeded(rc); ++i)
                rc = st.getText(static_cast<SQLUSMALLINT>(i + 1), &cells[i]);
            if (!odbc::Succeeded(rc))
                break;
            KQIndexPartDetail& detail =
                (*out)[{cells[0].value_or(QString()), cells[1].value_or(QString())}];
            detail.prefixLength = cells[2].value_or(QString());
            detail.descending = cells[3].value_or(QString()).toInt() != 0;
        }
        if (rc != SQL_NO_DATA) {
            if (error)
                *error = KQGetOdbcErrorText(st.ok() ? st.handle() : nullptr, connection);
            return 0;
        }
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return 0;
    }
    return 1;
}

// Finds PostgreSQL indexes that have an expression among their parts or a WHERE predicate; other
// databases give success and an empty list. A unique index on (lower(a), b DESC) comes as two rows
// and ends as one entry with the parts "lower(a)" and "b DESC".
int KQReadExpressionIndexes(KQConnection* connection, const QString& table,
                            std::vector<KQExpressionIndex>* out, QString* error)
{
    if (error)
        error->clear();
    if (!out || !connection || !connection->Database())
        return 0;
    out->clear();
    if (connection->m_dbType != KQ_DB_POSTGRESQL)
        return 1;
    // pg_get_indexdef with a column number returns that part alone, without its sort direction,
    // which is why the direction is read from indoption. That vector counts from 0 and k.n from 1,
    // hence the minus 1. indnkeyatts leaves out INCLUDE columns.
    const QString sql = QStringLiteral(
        "SELECT i.relname, CASE WHEN x.indisunique THEN 1 ELSE 0 END, "
        "pg_get_expr(x.indpred, x.indrelid), pg_get_indexdef(x.indexrelid, k.n, true), "
        "CASE WHEN x.indoption[k.n - 1] & 1 = 1 THEN 1 ELSE 0 END "
        "FROM pg_index x JOIN pg_class i ON i.oid = x.indexrelid "
        "JOIN pg_class t ON t.oid = x.indrelid JOIN pg_namespace ns ON ns.oid = t.relnamespace "
        "CROSS JOIN LATERAL generate_series(1, x.indnkeyatts) AS k(n) "
        "WHERE t.relname = ? AND ns.nspname = COALESCE(NULLIF(?, ''), current_schema()) "
        "AND (x.indexprs IS NOT NULL OR x.indpred IS NOT NULL) ORDER BY i.relname, k.n");
    try {
        odbc::Statement st(*connection->Database());
        SQLRETURN rc = st.ok() ? KQDdlExecWithParams(st, sql, {table, KQGetQualifier(connection)})
                               : SQLRETURN(SQL_ERROR);
        while (odbc::Succeeded(rc) && odbc::Succeeded(rc = st.fetch())) {
            std::optional<QString> cells[5];
            for (int i = 0; i < 5 && odbc::Succeeded(rc); ++i)
                rc = st.getText(static_cast<SQLUSMALLINT>(i + 1), &cells[i]);
            if (!odbc::Succeeded(rc))
                break;
            const QString name = cells[0].value_or(QString());
            // Comparing with the last entry is enough because the query sorts by index name and
            // then by part number; without that order, one index would be split into several
            // entries or have its parts mixed up.
            if (out->empty() || out->back().name != name) {
                KQExpressionIndex index;
                index.name = name;
                index.unique = cells[1].value_or(QString()).toInt() != 0;
                // The predicate is NULL for an index over the whole table and becomes an empty
                // text here.
                index.predicate = cells[2].value_or(QString());
                out->push_back(index);
            }
            QString part = cells[3].value_or(QString());
            if (cells[4].value_or(QString()).toInt() != 0)
                part += QStringLiteral(" DESC");
            out->back().parts << part;
        }
        if (rc != SQL_NO_DATA) {
            if (error)
                *error = KQGetOdbcErrorText(st.ok() ? st.handle() : nullptr, connection);
            return 0;
        }
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return 0;
    }
    return 1;
}
