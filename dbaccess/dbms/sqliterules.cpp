// SQLite's structure rules: columns and the key's order read from pragma_table_info, descending
// index parts from pragma_index_xinfo; a table's keys and foreign keys exist only as CREATE TABLE
// wrote them, and its own indexes of the key and of UNIQUE constraints have names it makes up.

#include "dbaccess/connection.h"
#include "dbaccess/dbms/dbmsrulesets.h"
#include "dbaccess/schema/keyitems.h"

#include <map>

namespace {

const char kColumns[] =
    "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?) ORDER BY cid";

const char kDescendingParts[] =
    "SELECT l.name, x.name FROM pragma_index_list(?) l, pragma_index_xinfo(l.name) x "
    "WHERE x.key = 1 AND x.\"desc\" = 1";

// Each index with its origin ("c" made by CREATE INDEX, "u" a UNIQUE constraint's, "pk" the
// key's), whether it is partial, and its CREATE INDEX text.
const char kIndexes[] =
    "SELECT l.name, l.origin, l.partial, (SELECT m.sql FROM sqlite_master m WHERE m.type = "
    "'index' AND m.name = l.name) FROM pragma_index_list(?) l";

const char kKeyColumns[] =
    "SELECT name, pk FROM pragma_table_info(?) WHERE pk > 0 ORDER BY pk";

// The schema-wide twins of the reads above (a run's: KQCatalogRunScope), the table last.
const char kSchemaDescendingParts[] =
    "SELECT l.name, x.name, t.name FROM sqlite_master t JOIN pragma_index_list(t.name) l "
    "JOIN pragma_index_xinfo(l.name) x WHERE t.type = 'table' AND x.key = 1 AND x.\"desc\" = 1";
const char kSchemaIndexes[] =
    "SELECT l.name, l.origin, l.partial, (SELECT m.sql FROM sqlite_master m WHERE m.type = "
    "'index' AND m.name = l.name), t.name FROM sqlite_master t JOIN pragma_index_list(t.name) l "
    "WHERE t.type = 'table'";
const char kSchemaKeyColumns[] =
    "SELECT p.name, p.pk, m.name FROM sqlite_master m JOIN pragma_table_info(m.name) p "
    "WHERE m.type = 'table' AND p.pk > 0 ORDER BY m.name, p.pk";

// The default text without every outer pair of parentheses.
QString StripAll(QString text)
{
    for (;;) {
        const QString stripped = KQStripDefaultParens(text);
        if (stripped == text)
            return text;
        text = stripped;
    }
}

class SqliteRules : public KQDbmsRules
{
public:
    SqliteRules() : KQDbmsRules(KQ_DB_SQLITE) {}

    QString Name() const override { return QStringLiteral("SQLite"); }
    // The driver reports no key name; a key's name is not kept.
    bool FixesKeyName() const override { return true; }
    bool HasIndexOwners() const override { return false; }
    unsigned ColumnAttributes() const override
    {
        return KQ_ATTR_GENERATED | KQ_ATTR_COLLATION | KQ_ATTR_IDENTITY | KQ_ATTR_CHECKS |
               KQ_ATTR_DECLARED_TYPE;
    }

    // The key's columns in key order, as the table declares them.
    int ReadDeclaredKey(KQConnection* connection, const QString& table, KQPrimaryKeyArray* rows,
                        QString* error) const override
    {
        const QString name = rows->IsEmpty() ? QString() : rows->GetAt(0)->m_pkName;
        KQPrimaryKeyArray declared;
        if (!kqdbms::ReadTableRows(
                connection, QString::fromLatin1(kKeyColumns), {table}, 0,
                QString::fromLatin1(kSchemaKeyColumns), 2, 2,
                [&](const std::vector<std::optional<QString>>& cells) {
                    KQPrimaryKeyItem item;
                    item.m_columnName = cells[0].value_or(QString());
                    item.m_keySeq = cells[1].value_or(QString());
                    item.m_pkName = name;
                    item.m_tableName = table;
                    item.m_dbType = KQ_DB_SQLITE;
                    declared.AddPrimaryKey(&item);
                },
                error))
            return 0;
        rows->DeleteAll();
        for (const auto& row : declared)
            rows->AddPrimaryKey(row.get());
        return 1;
    }
    // The key's own index goes (and the driver's stand-in for a rowid key); a UNIQUE constraint's own index is listed under the name the
    // program gives it (<table>_<columns>_key, PostgreSQL's); descending parts and the
    // condition of a partial index come from the declared index.
    int ReadDeclaredIndexes(KQConnection* connection, const QString& table, KQIndexArray* rows,
                            QString* error) const override
    {
        struct Index
        {
            QString origin;
            QString condition;
        };
        std::map<QString, Index> indexes;
        KQIndexPartDetails descending;
        if (!kqdbms::ReadTableRows(
                connection, QString::fromLatin1(kIndexes), {table}, 0,
                QString::fromLatin1(kSchemaIndexes), 4, 4,
                [&indexes](const std::vector<std::optional<QString>>& cells) {
                    Index& index = indexes[cells[0].value_or(QString())];
                    index.origin = cells[1].value_or(QString());
                    if (cells[2].value_or(QString()).toInt() != 0)
                        index.condition = kqdbms::SqliteIndexCondition(cells[3].value_or(QString()));
                },
                error) ||
            !ReadIndexPartDetails(connection, table, &descending, error))
            return 0;
        std::map<QString, QStringList> columns;
        for (const auto& row : *rows)
            columns[row->m_indexName] << row->m_columnName;
        for (int i = rows->GetSize() - 1; i >= 0; --i) {
            KQIndexItem* row = rows->GetAt(i);
            const auto found = indexes.find(row->m_indexName);
            // An index SQLite does not list is the driver's stand-in for a key on the rowid
            // (INTEGER PRIMARY KEY), which has no index of its own.
            if (found == indexes.end() || found->second.origin == QLatin1String("pk")) {
                rows->RemoveAt(i);
                continue;
            }
            if (descending.count({row->m_indexName, row->m_columnName}))
                row->m_sortType = QStringLiteral("DESC");
            row->m_condition = found->second.condition;
            if (found->second.origin == QLatin1String("u")) {
                row->m_catalogName = row->m_indexName;
                row->m_ofConstraint = true;
                row->m_indexName = table + QLatin1Char('_') +
                                   columns[row->m_catalogName].join(QLatin1Char('_')) +
                                   QStringLiteral("_key");
            }
        }
        return 1;
    }
    // A UNIQUE constraint's own index belongs to the table's definition.
    QStringList RemakeIndexSql(const KQDdlNames& names, const KQIndexDefinition* from,
                               const KQIndexDefinition* to, QString* error) const override
    {
        if (from && from->ofConstraint) {
            if (error)
                *error = QStringLiteral("SQLite cannot drop the index of a UNIQUE constraint of "
                                        "an existing table ('%1'); the target was left as it "
                                        "was.")
                             .arg(from->name);
            return {};
        }
        return KQDbmsRules::RemakeIndexSql(names, from, to, error);
    }

    bool HasNativeColumns() const override { return true; }
    int ReadNativeColumns(KQConnection* connection, const QString& table,
                          std::vector<KQNativeColumn>* out, QString* error) const override
    {
        return kqdbms::ReadRows(
            connection, QString::fromLatin1(kColumns), {table}, 5,
            [out](const std::vector<std::optional<QString>>& cells) {
                KQNativeColumn column;
                column.name = cells[0].value_or(QString());
                column.type = cells[1].value_or(QString());
                column.notNull = cells[2].value_or(QString()).toInt() != 0;
                column.defaultText = cells[3].value_or(QString());
                column.primaryKeyPosition = cells[4].value_or(QString()).toInt();
                out->push_back(column);
            },
            error);
    }
    // SQLite keeps one pair of parentheses, which it takes for literals and expressions alike.
    QString ItemDefault(const QString& declared) const override
    {
        return QStringLiteral("((") + declared + QStringLiteral("))");
    }
    int ReadIndexPartDetails(KQConnection* connection, const QString& table,
                             KQIndexPartDetails* out, QString* error) const override
    {
        out->clear();
        return kqdbms::ReadTableRows(
            connection, QString::fromLatin1(kDescendingParts), {table}, 0,
            QString::fromLatin1(kSchemaDescendingParts), 2, 2,
            [out](const std::vector<std::optional<QString>>& cells) {
                (*out)[{cells[0].value_or(QString()), cells[1].value_or(QString())}].descending =
                    true;
            },
            error);
    }
    bool KeyOrderFromNativeColumns() const override { return true; }

    bool KeyInCreateTable(bool) const override { return true; }
    bool ForeignKeysInCreateTable() const override { return true; }
    bool AddsPrimaryKeyLater() const override { return false; }
    bool AddsForeignKeysLater() const override { return false; }
    bool RebuildsTableForKeys() const override { return true; }
    bool HasOwnIndexes() const override { return true; }
    // SQLite's own indexes of the primary key and UNIQUE constraints cannot be created by name:
    // the key's goes (CREATE TABLE carries the key), a UNIQUE one gets a name.
    void ScriptOwnIndexes(const QString& table, const QStringList& keyColumns,
                          KQIndexArray* rows) const override
    {
        std::map<QString, QStringList> columns;
        for (const auto& row : *rows)
            if (row->m_indexName.startsWith(QLatin1String("sqlite_autoindex_")))
                columns[row->m_indexName] << row->m_columnName;
        std::map<QString, QString> renamed;
        for (const auto& [name, parts] : columns)
            renamed[name] = parts == keyColumns ? QString()
                                                : table + QLatin1Char('_') +
                                                      parts.join(QLatin1Char('_')) +
                                                      QStringLiteral("_key");
        for (int i = rows->GetSize() - 1; i >= 0; --i) {
            const auto found = renamed.find(rows->GetAt(i)->m_indexName);
            if (found == renamed.end())
                continue;
            if (found->second.isEmpty())
                rows->RemoveAt(i);
            else
                rows->GetAt(i)->m_indexName = found->second;
        }
    }

    bool DdlIsTransactional() const override { return true; }
    int ReadReferringTables(KQConnection* connection, const QString& table, QStringList* out,
                            QString* error) const override
    {
        out->clear();
        return kqdbms::ReadRows(
            connection,
            QStringLiteral("SELECT DISTINCT m.name FROM sqlite_master m JOIN "
                           "pragma_foreign_key_list(m.name) f WHERE m.type = 'table' AND "
                           "f.\"table\" = ? COLLATE NOCASE AND m.name <> ? COLLATE NOCASE "
                           "ORDER BY 1"),
            {table, table}, 1,
            [&](const std::vector<std::optional<QString>>& cells) {
                *out << cells[0].value_or(QString());
            },
            error);
    }
    QString ColumnsNotChangedText() const override
    {
        return QStringLiteral("SQLite cannot change a column of an existing table.");
    }
    // SQLite takes no expression in parentheses as the default of an added column.
    QString AddedColumnDefault(const QString& itemDefault) const override
    {
        return StripAll(itemDefault);
    }
};

} // namespace

namespace kqdbms {

QString SqliteIndexCondition(const QString& sql)
{
    int depth = 0;
    QChar quote;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            quote = c;
        } else if (c == QLatin1Char('[')) {
            quote = QLatin1Char(']');
        } else if (c == QLatin1Char('(')) {
            ++depth;
        } else if (c == QLatin1Char(')') && --depth == 0) {
            const QString rest = sql.mid(i + 1).trimmed();
            if (rest.startsWith(QLatin1String("WHERE"), Qt::CaseInsensitive) &&
                (rest.size() == 5 || rest[5].isSpace() || rest[5] == QLatin1Char('(')))
                return rest.mid(5).trimmed();
            return {};
        }
    }
    return {};
}

const KQDbmsRules& SqliteRules()
{
    static const ::SqliteRules rules;
    return rules;
}

} // namespace kqdbms
