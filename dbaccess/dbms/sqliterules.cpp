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
        return kqdbms::ReadRows(
            connection, QString::fromLatin1(kDescendingParts), {table}, 2,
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
    QString KeysNotChangedText() const override
    {
        return QStringLiteral(
            "SQLite cannot add or drop a primary key or a foreign key of an existing table.");
    }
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

const KQDbmsRules& SqliteRules()
{
    static const ::SqliteRules rules;
    return rules;
}

} // namespace kqdbms
