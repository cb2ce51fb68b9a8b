// SQLite's catalog from sqlite_master and the table pragmas: tables and views (SQLite's own
// sqlite_* tables left out), columns with their generated kind, the key in key order, indexes
// with descending parts and the condition of a partial index, and foreign keys. SQLite has one
// schema: the schema argument is not used.

#include "dbaccess/dbms/catalogreadersets.h"

#include "dbaccess/catalog/catalog.h"
#include "dbaccess/connection.h"
#include "dbaccess/dbms/dbmsrulesets.h"

namespace {

// The names SQLite keeps for itself (sqlite_sequence, sqlite_stat1, ...): no user object can
// take one.
const char kUserObject[] = "lower(substr(m.name, 1, 7)) <> 'sqlite_'";

const char kObjects[] =
    "SELECT m.name FROM sqlite_master m WHERE m.type = ? AND %1 ORDER BY m.name";

const char kColumns[] =
    "SELECT m.name, p.name, p.type, p.\"notnull\", p.dflt_value, p.hidden "
    "FROM sqlite_master m JOIN pragma_table_xinfo(m.name) p "
    "WHERE m.type IN ('table', 'view') AND %1%2 "
    "ORDER BY m.name, p.cid";

const char kKey[] = "SELECT name, pk FROM pragma_table_info(?) WHERE pk > 0 ORDER BY pk";
const char kSchemaKeys[] =
    "SELECT p.name, p.pk, m.name FROM sqlite_master m JOIN pragma_table_info(m.name) p "
    "WHERE m.type = 'table' AND p.pk > 0 ORDER BY m.name, p.pk";

// Each index's key parts in order (an expression part has no name), with its uniqueness,
// partial flag and CREATE INDEX text.
const char kIndexes[] =
    "SELECT l.name, l.\"unique\", x.name, x.\"desc\", l.partial, "
    "(SELECT m.sql FROM sqlite_master m WHERE m.type = 'index' AND m.name = l.name) "
    "FROM pragma_index_list(?) l JOIN pragma_index_xinfo(l.name) x WHERE x.key = 1 "
    "ORDER BY l.\"unique\" DESC, l.name, x.seqno";
const char kSchemaIndexes[] =
    "SELECT l.name, l.\"unique\", x.name, x.\"desc\", l.partial, "
    "(SELECT i.sql FROM sqlite_master i WHERE i.type = 'index' AND i.name = l.name), t.name "
    "FROM sqlite_master t JOIN pragma_index_list(t.name) l JOIN pragma_index_xinfo(l.name) x "
    "WHERE t.type = 'table' AND x.key = 1 ORDER BY t.name, l.\"unique\" DESC, l.name, x.seqno";

// A key written without the referenced columns references the other table's key.
const char kForeignKeys[] =
    "SELECT f.id, f.seq, f.\"table\", COALESCE(f.\"to\", (SELECT p.name FROM "
    "pragma_table_info(f.\"table\") p WHERE p.pk = f.seq + 1)), f.\"from\", f.on_update, "
    "f.on_delete FROM pragma_foreign_key_list(?) f ORDER BY f.id, f.seq";
const char kSchemaForeignKeys[] =
    "SELECT f.id, f.seq, f.\"table\", COALESCE(f.\"to\", (SELECT p.name FROM "
    "pragma_table_info(f.\"table\") p WHERE p.pk = f.seq + 1)), f.\"from\", f.on_update, "
    "f.on_delete, t.name FROM sqlite_master t JOIN pragma_foreign_key_list(t.name) f "
    "WHERE t.type = 'table' ORDER BY t.name, f.id, f.seq";

QString Sql(const char* text)
{
    return QString::fromLatin1(text).arg(QLatin1String(kUserObject));
}

class SqliteCatalog : public KQCatalogReader
{
public:
    SqliteCatalog() : KQCatalogReader(KQ_DB_SQLITE) {}

    int ReadObjects(KQConnection* connection, const QString& schema, bool tables,
                    std::vector<KQCatalogObject>* out, QString* error,
                    KQLoadStop* stop) const override
    {
        const QString kind = tables ? QStringLiteral("TABLE") : QStringLiteral("VIEW");
        return kqcatalogreader::Read(
            connection, Sql(kObjects), {kind.toLower()}, 1,
            [&](const kqcatalogreader::Cells& cells) {
                out->push_back({schema, kqcatalogreader::Text(cells, 0), kind});
            },
            error, stop);
    }

    int ReadColumns(KQConnection* connection, const QString&, const QString& table,
                    std::vector<KQCatalogColumn>* out, QString* error,
                    KQLoadStop* stop) const override
    {
        using kqcatalogreader::Text;
        const QString schemaSql =
            QString::fromLatin1(kColumns).arg(QLatin1String(kUserObject), QString());
        const auto read = [&](const std::function<void(const kqcatalogreader::Cells&)>& row) {
            if (table.isEmpty())
                return kqcatalogreader::Read(connection, schemaSql, {}, 6, row, error, stop);
            return kqcatalogreader::ReadTable(
                connection,
                QString::fromLatin1(kColumns).arg(QLatin1String(kUserObject),
                                                  QStringLiteral(" AND m.name = ?")),
                {table}, 0, schemaSql, 0, 6, row, error, stop);
        };
        return read(
            [&](const kqcatalogreader::Cells& cells) {
                KQCatalogColumn row;
                row.table = Text(cells, 0);
                KQColumnItem& c = row.column;
                c.m_columnName = Text(cells, 1);
                c.m_nativeType = Text(cells, 2);
                c.m_dataType = c.m_nativeType;
                KQSqliteDeclaredSizes(c.m_nativeType, &c.m_length, &c.m_precision, &c.m_scale);
                const qsizetype open = c.m_dataType.indexOf(QLatin1Char('('));
                if (open >= 0)
                    c.m_dataType = c.m_dataType.left(open).trimmed();
                c.m_allowNulls = Text(cells, 3) == QLatin1String("1") ? QStringLiteral("N")
                                                                      : QStringLiteral("Y");
                c.m_defaultValue = Text(cells, 4);
                const QString hidden = Text(cells, 5);
                if (hidden == QLatin1String("2"))
                    c.m_generated = QStringLiteral("VIRTUAL");
                else if (hidden == QLatin1String("3"))
                    c.m_generated = QStringLiteral("STORED");
                kqcatalogreader::SetSqlType(connection, &c);
                out->push_back(std::move(row));
            });
    }

    int ReadPrimaryKey(KQConnection* connection, const QString&, const QString& table,
                       KQPrimaryKeyArray* out, QString* error) const override
    {
        using kqcatalogreader::Text;
        return kqcatalogreader::ReadTable(
            connection, QString::fromLatin1(kKey), {table}, 0, QString::fromLatin1(kSchemaKeys),
            2, 2,
            [&](const kqcatalogreader::Cells& cells) {
                KQPrimaryKeyItem item;
                item.m_columnName = Text(cells, 0);
                item.m_keySeq = Text(cells, 1);
                item.m_tableName = table;
                item.m_dbType = KQ_DB_SQLITE;
                out->AddPrimaryKey(&item);
            },
            error);
    }

    int ReadIndexes(KQConnection* connection, const QString&, const QString& table,
                    KQIndexArray* out, QString* error) const override
    {
        using kqcatalogreader::Text;
        return kqcatalogreader::ReadTable(
            connection, QString::fromLatin1(kIndexes), {table}, 0,
            QString::fromLatin1(kSchemaIndexes), 6, 6,
            [&](const kqcatalogreader::Cells& cells) {
                KQIndexItem item;
                item.m_indexName = Text(cells, 0);
                item.m_unique = Text(cells, 1) == QLatin1String("1") ? QStringLiteral("YES")
                                                                     : QStringLiteral("NO");
                item.m_columnName = Text(cells, 2);
                item.m_sortType = Text(cells, 3) == QLatin1String("1") ? QStringLiteral("DESC")
                                                                       : QStringLiteral("ASC");
                if (Text(cells, 4) == QLatin1String("1"))
                    item.m_condition = kqdbms::SqliteIndexCondition(Text(cells, 5));
                item.m_dbType = KQ_DB_SQLITE;
                out->AddIndex(&item);
            },
            error);
    }

    // SQLite names no foreign key: each is named after its two tables and its number on the
    // table.
    int ReadForeignKeys(KQConnection* connection, const QString&, const QString& table,
                        KQForeignKeyArray* out, QString* error) const override
    {
        using kqcatalogreader::Text;
        int keys = 0;
        QString id;
        QString name;
        return kqcatalogreader::ReadTable(
            connection, QString::fromLatin1(kForeignKeys), {table}, 0,
            QString::fromLatin1(kSchemaForeignKeys), 7, 7,
            [&](const kqcatalogreader::Cells& cells) {
                KQForeignKeyItem item;
                item.m_pkTable = Text(cells, 2);
                if (name.isEmpty() || Text(cells, 0) != id) {
                    id = Text(cells, 0);
                    name = QStringLiteral("%1_%2_fk%3").arg(table, item.m_pkTable).arg(++keys);
                }
                item.m_fkName = name;
                item.m_pkColumn = Text(cells, 3);
                item.m_fkColumn = Text(cells, 4);
                item.m_updateRule = kqcatalogreader::RuleText(Text(cells, 5));
                item.m_deleteRule = kqcatalogreader::RuleText(Text(cells, 6));
                item.m_fkTable = table;
                item.m_dbType = KQ_DB_SQLITE;
                out->AddForeignKey(&item);
            },
            error);
    }
};

} // namespace

namespace kqcatalogreader {

const KQCatalogReader& SqliteCatalog()
{
    static const ::SqliteCatalog reader;
    return reader;
}

} // namespace kqcatalogreader
