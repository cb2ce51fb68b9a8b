// MySQL's and MariaDB's structure rules: columns read from information_schema with their
// character set, collation, generated expression and comment, index prefixes from STATISTICS;
// every primary key is named PRIMARY; MODIFY and ADD define a whole column; DDL commits on its
// own.

#include "dbaccess/connection.h"
#include "dbaccess/dbms/dbmsrulesets.h"
#include "dbaccess/names.h"

#include <sqlext.h>

namespace {

const char kColumns[] =
    "SELECT COLUMN_NAME, COLUMN_TYPE, CASE WHEN IS_NULLABLE = 'NO' THEN 1 ELSE 0 END, "
    "COLUMN_DEFAULT, 0, EXTRA, CHARACTER_SET_NAME, COLLATION_NAME, COLUMN_COMMENT, "
    "GENERATION_EXPRESSION FROM information_schema.COLUMNS "
    "WHERE TABLE_SCHEMA = COALESCE(NULLIF(?, ''), DATABASE()) AND TABLE_NAME = ? "
    "ORDER BY ORDINAL_POSITION";

const char kPrefixParts[] =
    "SELECT INDEX_NAME, COLUMN_NAME, SUB_PART FROM information_schema.STATISTICS WHERE "
    "TABLE_SCHEMA = COALESCE(NULLIF(?, ''), DATABASE()) AND TABLE_NAME = ? AND SUB_PART IS NOT "
    "NULL";

// A text as a MySQL/MariaDB string literal.
QString MySqlText(QString text)
{
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

KQNativeColumn ColumnOf(const std::vector<std::optional<QString>>& cells)
{
    KQNativeColumn column;
    column.name = cells[0].value_or(QString());
    column.type = cells[1].value_or(QString());
    column.notNull = cells[2].value_or(QString()).toInt() != 0;
    const QString extra = cells[5].value_or(QString());
    // A string default comes quoted; the bare word NULL means none.
    const QString def = cells[3].value_or(QString());
    if (cells[3] && def != QLatin1String("NULL"))
        column.defaultText = def;
    column.autoIncrement = extra.contains(QLatin1String("auto_increment"), Qt::CaseInsensitive);
    const qsizetype onUpdate = extra.indexOf(QLatin1String("on update "), 0, Qt::CaseInsensitive);
    if (onUpdate >= 0)
        column.type += QLatin1Char(' ') + extra.mid(onUpdate);
    if (cells[6] && !cells[6]->isEmpty())
        column.attributes += QStringLiteral(" CHARACTER SET ") + *cells[6];
    if (cells[7] && !cells[7]->isEmpty())
        column.attributes += QStringLiteral(" COLLATE ") + *cells[7];
    const QString expression = cells[9].value_or(QString());
    if (!expression.isEmpty()) {
        column.generated = true;
        column.defaultText.clear();
        column.attributes +=
            QStringLiteral(" GENERATED ALWAYS AS (%1) %2")
                .arg(expression, extra.contains(QLatin1String("STORED"), Qt::CaseInsensitive)
                                     ? QStringLiteral("PERSISTENT")
                                     : QStringLiteral("VIRTUAL"));
    }
    if (cells[8] && !cells[8]->isEmpty())
        column.attributes += QStringLiteral(" COMMENT ") + MySqlText(*cells[8]);
    return column;
}

class MariaDbRules : public KQDbmsRules
{
public:
    MariaDbRules() : KQDbmsRules(KQ_DB_MYSQL) {}

    bool HasNativeColumns() const override { return true; }
    int ReadNativeColumns(KQConnection* connection, const QString& table,
                          std::vector<KQNativeColumn>* out, QString* error) const override
    {
        return kqdbms::ReadRows(
            connection, QString::fromLatin1(kColumns), {KQGetQualifier(connection), table}, 10,
            [out](const std::vector<std::optional<QString>>& cells) {
                out->push_back(ColumnOf(cells));
            },
            error);
    }
    int ReadIndexPartDetails(KQConnection* connection, const QString& table,
                             KQIndexPartDetails* out, QString* error) const override
    {
        out->clear();
        return kqdbms::ReadRows(
            connection, QString::fromLatin1(kPrefixParts), {KQGetQualifier(connection), table}, 3,
            [out](const std::vector<std::optional<QString>>& cells) {
                (*out)[{cells[0].value_or(QString()), cells[1].value_or(QString())}].prefixLength =
                    cells[2].value_or(QString());
            },
            error);
    }

    // A generated column as the DBMS declares it takes no DEFAULT and no NULL.
    bool ColumnTakesNoDefault(const QString& dataType, int sqlType) const override
    {
        return sqlType == SQL_UNKNOWN_TYPE && dataType.contains(QLatin1String(" GENERATED ALWAYS AS ("));
    }

    // The catalog names every key "PRIMARY": a key is added without a name.
    bool NamesPrimaryKey() const override { return false; }
    // An AUTO_INCREMENT column needs its key at creation: CREATE TABLE carries it.
    bool KeyInCreateTable(bool autoIncrement) const override { return autoIncrement; }
    QString DropIndexSql(const KQDdlNames& names, const QString& indexName,
                         const QString&) const override
    {
        return QStringLiteral("DROP INDEX %1 ON %2;").arg(names.Quote(indexName), names.table);
    }

    // MODIFY defines the whole column: the source's whole line (type, character set, collation,
    // generated expression, comment, default, ON UPDATE, nullability).
    QString AlterColumnSql(const KQColumnAlter& change, QString*) const override
    {
        return QStringLiteral("ALTER TABLE %1 MODIFY %2").arg(change.table, change.line);
    }
    bool AddsWholeColumnLine(int sourceDbType) const override
    {
        return sourceDbType == KQ_DB_MYSQL;
    }
};

} // namespace

namespace kqdbms {

const KQDbmsRules& MariaDbRules()
{
    static const ::MariaDbRules rules;
    return rules;
}

} // namespace kqdbms
