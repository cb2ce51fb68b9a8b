/*
 * Supplies the fallback behaviour of the catalog readers, picks the reader for a DBMS, and holds
 * helpers for reading and converting catalog rows. The fallbacks answer with an empty success
 * where a DBMS may simply have nothing to list, and with a failure where an answer would mislead.
 * Change detection is built on ReadDefinitions: ReadMovedTables compares its marks with those kept
 * in the caller's KQCatalogMoment. The row helpers check that the connection has a database and
 * then hand over to kqdbms.
 */
#include "dbaccess/dbms/catalogreadersets.h"

#include "dbaccess/connection.h"
#include "dbaccess/dbms/dbmsrulesets.h"
#include "dbaccess/schema/columnitems.h"

#include <sql.h>
#include <sqlext.h>

KQCatalogReader::~KQCatalogReader() = default;

int KQCatalogReader::ReadSchemas(KQConnection*, QStringList* out, QString*) const
{
    out->clear();
    return 1;
}

int KQCatalogReader::ReadProcedures(KQConnection*, const QString&, QStringList* out, QString*,
                                    KQLoadStop*) const
{
    out->clear();
    return 1;
}

// Fails instead of returning no marks: ReadMovedTables would take every table without a mark for a
// moved one. With this fallback ReadMovedTables fails as well.
int KQCatalogReader::ReadDefinitions(KQConnection*, const QString&, const QStringList&,
                                     std::map<QString, QString>*, QString* error) const
{
    if (error)
        *error = QStringLiteral("The DBMS's catalog does not tell when a table changed");
    return 0;
}

// The first successful call stores the marks as the reference; later calls compare with it and
// never replace it. If a table's mark was "a" at first and is "b" now, the table is reported on
// this call and on each later one until the mark is "a" again. Names are only added to *moved,
// which is not cleared here, and a failed read changes neither it nor the moment.
int KQCatalogReader::ReadMovedTables(KQConnection* connection, const QString& schema,
                                     const QStringList& tables, KQCatalogMoment* moment,
                                     QSet<QString>* moved, QString* error) const
{
    std::map<QString, QString> now;
    if (ReadDefinitions(connection, schema, tables, &now, error) != 1)
        return 0;
    for (const QString& table : tables) {
        const auto after = now.find(table);
        // A table the catalog no longer lists is reported on the first call too, when there is
        // nothing to compare with.
        if (after == now.end()) {
            moved->insert(table);
            continue;
        }
        if (!moment->taken)
            continue;
        const auto before = moment->marks.find(table);
        // A table that had no mark at the reference moment counts as moved, since it appeared
        // later.
        if (before == moment->marks.end() || before->second != after->second)
            moved->insert(table);
    }
    if (!moment->taken)
        moment->marks = std::move(now);
    moment->taken = true;
    return 1;
}

// Reports success without touching the output text, so the caller must initialise it.
int KQCatalogReader::ReadProcedureText(KQConnection*, const QString&, const QString&, QString*,
                                       QString*) const
{
    return 1;
}

// Falls back on the full column read, so it costs as much and fills in whatever ReadColumns does.
int KQCatalogReader::ReadColumnNames(KQConnection* connection, const QString& schema,
                                     std::vector<KQCatalogColumn>* out, QString* error,
                                     KQLoadStop* stop) const
{
    return ReadColumns(connection, schema, QString(), out, error, stop);
}

// Returns null for a type without a reader; callers must test for it.
const KQCatalogReader* KQCatalogReaderOf(int dbType)
{
    switch (dbType) {
    case KQ_DB_SQLITE:
        return &kqcatalogreader::SqliteCatalog();
    case KQ_DB_POSTGRESQL:
        return &kqcatalogreader::PostgreSqlCatalog();
    case KQ_DB_MYSQL:
        return &kqcatalogreader::MariaDbCatalog();
    default:
        return nullptr;
    }
}

// Null also when the connection is null or has no database object.
const KQCatalogReader* KQCatalogReaderOf(const KQConnection* connection)
{
    return connection && connection->Database() ? KQCatalogReaderOf(connection->m_dbType) : nullptr;
}

namespace kqcatalogreader {

int Read(KQConnection* connection, const QString& sql, const QStringList& params, int columns,
         const std::function<void(const Cells&)>& row, QString* error, KQLoadStop* stop)
{
    if (!connection || !connection->Database()) {
        if (error)
            *error = QStringLiteral("The connection is not open");
        return 0;
    }
    return kqdbms::ReadRows(connection, sql, params, columns, row, error, stop);
}

// Makes the same check as Read before handing over, so a missing connection gives an error text
// and 0 rather than a crash.
int ReadTable(KQConnection* connection, const QString& sql, const QStringList& params,
              int tableParam, const QString& schemaSql, int tableCell, int columns,
              const std::function<void(const Cells&)>& row, QString* error, KQLoadStop* stop)
{
    if (!connection || !connection->Database()) {
        if (error)
            *error = QStringLiteral("The connection is not open");
        return 0;
    }
    return kqdbms::ReadTableRows(connection, sql, params, tableParam, schemaSql, tableCell, columns,
                                 row, error, stop);
}

void SetTypeFacts(KQColumnItem* c, std::int16_t sqlType, const QString& length,
                  const QString& precision, const QString& scale)
{
    c->m_sqlType = sqlType;
    // ODBC describes date and time types twice: m_sqlType keeps the concise type, such as
    // SQL_TYPE_DATE, while m_sqlDataType gets the general SQL_DATETIME. For other types both are
    // the same.
    c->m_sqlDataType =
        sqlType == SQL_TYPE_DATE || sqlType == SQL_TYPE_TIME || sqlType == SQL_TYPE_TIMESTAMP
            ? SQL_DATETIME
            : sqlType;
    c->m_length = length;
    c->m_precision = precision;
    c->m_scale = scale;
}

// Case does not matter, so "set null" gives "Set Null". An unknown rule gives a null string rather
// than the text passed in.
QString RuleText(const QString& rule)
{
    static const char* const kRules[][2] = {{"CASCADE", "Cascade"},
                                            {"SET NULL", "Set Null"},
                                            {"SET DEFAULT", "Set Default"},
                                            {"RESTRICT", "Restrict"},
                                            {"NO ACTION", "No Action"}};
    for (const auto& r : kRules)
        if (rule.compare(QLatin1String(r[0]), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(r[1]);
    return QString();
}

} // namespace kqcatalogreader
