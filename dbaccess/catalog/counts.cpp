// Row counts of a table (with a filter) and of a counting statement.

#include "dbaccess/catalog/catalogutil.h"

#include "core/appcontext.h"
#include "core/sqltext/scriptsplitter.h"
#include "core/sqltext/selectparser.h"
#include "dbaccess/names.h"
#include "dbaccess/texthelpers.h"

#include <QSet>

using namespace kqcatalog;

namespace {

// Whether the filter begins with the word WHERE (any case) followed by white space or "(".
bool BeginsWithWhere(const QString& filter)
{
    // The size test comes first because at(5) needs a sixth character, so a bare "WHERE" gives
    // false. "where(id=1)" passes on its "(", while "WHEREABOUTS = 1" fails because character 5 is
    // "A".
    return filter.size() > 5 &&
           filter.left(5).compare(QLatin1String("WHERE"), Qt::CaseInsensitive) == 0 &&
           (filter.at(5).isSpace() || filter.at(5) == QLatin1Char('('));
}

// Runs the statement and reads the first column of its first row as a signed 64-bit number;
// -1 when that fails.
std::int64_t RunCount(odbc::Statement& st, KQConnection* connection, const QString& sql,
                      const char* executeError)
{
    SQLRETURN rc = st.execDirect(sql);
    if (!odbc::Succeeded(rc)) {
        KQTrace("%s - '%s'\n", executeError, U8(ErrorText(st, connection)).constData());
        return -1;
    }
    rc = st.fetch();
    SQLBIGINT count = 0;
    SQLLEN indicator = 0;
    // The result of the read replaces that of the fetch, so the one check below covers both. A
    // result without any row therefore also ends as -1.
    if (odbc::Succeeded(rc))
        rc = SQLGetData(st.handle(), 1, SQL_C_SBIGINT, &count, 0, &indicator);
    if (!odbc::Succeeded(rc)) {
        KQTrace("Get table record count error - '%s'\n", U8(ErrorText(st, connection)).constData());
        return -1;
    }
    // For a NULL the driver sets only the indicator, and count would still hold its initial 0,
    // which looks like a real count.
    if (indicator == SQL_NULL_DATA)
        return -1;
    return count;
}

// SQLite keeps its read open until the connection's transaction ends; a transaction the
// program opened itself is left to its own commit or rollback.
void EndSqliteRead(KQConnection* connection)
{
    if (connection->m_dbType == KQ_DB_SQLITE && !connection->m_inTransaction &&
        connection->Handle())
        SQLEndTran(SQL_HANDLE_DBC, connection->Handle(), SQL_COMMIT);
}

} // namespace

// Builds the counting statement without touching a connection. The filter goes in as written, so
// it has to be valid SQL for the DBMS: table t with filter " id > 5 " ends in "FROM t WHERE id >
// 5".
QString KQBuildRecordCountSql(const QString& table, const QString& filter,
                              const QString& startDelimiter, const QString& endDelimiter,
                              KQTableText form)
{
    QString sql = QStringLiteral("SELECT COUNT(*) FROM ");
    // Quoted text is appended untouched, so the caller must already have delimited and qualified
    // it. Other text is a plain name that gets the delimiters here.
    if (form == KQTableText::Quoted)
        sql += table;
    else
        sql += KQQualifyName(QString(), table, 1, startDelimiter, endDelimiter);
    // Trimming first makes a filter of blanks count as no filter, and lets BeginsWithWhere find
    // the word at position 0.
    QString condition = filter.trimmed();
    if (!condition.isEmpty()) {
        if (!BeginsWithWhere(condition))
            condition.prepend(QStringLiteral("WHERE "));
        sql += QLatin1Char(' ') + condition;
    }
    return KQTrim(sql);
}

// Returns -1 for each kind of failure, exceptions included, so callers must test for a negative
// value. 0 means that the count ran and found no rows.
std::int64_t KQGetTableRecordCount(KQConnection* connection, const QString& table,
                                   const QString& filter, KQTableText form)
{
    if (Missing(connection) || table.isEmpty())
        return -1;
    std::int64_t count = -1;
    try {
        odbc::Statement st(*connection->Database());
        if (!st.ok()) {
            KQTrace("Alloc STMT - Error\n");
            return -1;
        }
        const QString sql = KQBuildRecordCountSql(table, filter, connection->m_startDelimiter,
                                                  connection->m_endDelimiter, form);
        KQTrace("Select string for getting table record count - '%s'\n", U8(sql).constData());
        count = RunCount(st, connection, sql, "Select table record count Error");
        // The statement is released before the transaction is ended, since SQLite holds its read
        // for as long as a statement is open on it.
        st.free();
        EndSqliteRead(connection);
    } catch (...) {
        KQTrace("Get table record count: Exception\n");
        count = -1;
    }
    return count;
}

// The text runs as given and just the first column of its first row is used, so it must be a
// counting statement such as KQBuildDefinitionCountSql returns. -1 stands for failure, as in
// KQGetTableRecordCount.
std::int64_t KQGetRecordCountBySql(KQConnection* connection, const QString& sql)
{
    if (Missing(connection))
        return -1;
    KQTrace("Get table record count - Start\n");
    std::int64_t count = -1;
    try {
        odbc::Statement st(*connection->Database());
        if (!st.ok()) {
            KQTrace("Alloc STMT - Error\n");
            return -1;
        }
        KQTrace("SQL for get table record count - '%s'\n", U8(sql).constData());
        count = RunCount(st, connection, sql, "Get table record count error");
        st.free();
        EndSqliteRead(connection);
    } catch (...) {
        KQTrace("Get table record count: Exception\n");
        count = -1;
    }
    KQTrace("Get table record count - End - Count - %lld\n", static_cast<long long>(count));
    return count;
}

QString KQBuildDefinitionCountSql(KQConnection* connection, const QString& definition)
{
    if (Missing(connection))
        return {};
    const KQSqlDialect dialect = connection->SqlDialect();
    // 0 tells KQBuildCountSql that no clash of column names was found. It also stays 0 when the
    // statement could not be described.
    int columns = 0;
    if (connection->m_dbType == KQ_DB_MYSQL) {
        // MariaDB and MySQL refuse a derived table that has two columns of one name (their
        // names compare without regard to case).
        std::vector<KQDescribedColumn> described;
        const QString statement = KQSingleStatement(definition, dialect);
        if (!statement.isEmpty() && KQDescribeStatement(connection, statement, &described)) {
            QSet<QString> names;
            for (const KQDescribedColumn& c : described)
                names.insert(c.name.toCaseFolded());
            // The set holds each folded name once, so fewer names than columns means a duplicate.
            // For "SELECT a.id, b.ID" there are 2 columns but 1 name, and columns becomes 2.
            if (names.size() < static_cast<qsizetype>(described.size()))
                columns = static_cast<int>(described.size());
        }
    }
    return KQBuildCountSql(definition, dialect, columns);
}

QString KQDefinitionStatement(const KQConnection* connection, const QString& definition)
{
    // Without a connection there is no dialect to split the text by, so it is returned unchanged,
    // as it is when no single statement comes out below.
    if (!connection)
        return definition;
    const QString single = KQSingleStatement(definition, connection->SqlDialect());
    return single.isEmpty() ? definition : single;
}
