// MySQL's and MariaDB's structure rules: columns read from information_schema with their
// character set, collation, generated expression and comment, index prefixes from STATISTICS;
// every primary key is named PRIMARY; MODIFY and ADD define a whole column; DDL commits on its
// own.

#include "dbaccess/catalog/catalog.h"
#include "dbaccess/connection.h"
#include "dbaccess/dbms/dbmsrulesets.h"
#include "dbaccess/names.h"
#include "dbaccess/odbc/statement.h"
#include "dbaccess/schema/keyitems.h"
#include "dbaccess/sqlliteral.h"

#include <QRegularExpression>

#include <map>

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

const char kKeyOrder[] =
    "SELECT COLUMN_NAME, SEQ_IN_INDEX FROM information_schema.STATISTICS WHERE "
    "TABLE_SCHEMA = COALESCE(NULLIF(?, ''), DATABASE()) AND TABLE_NAME = ? AND INDEX_NAME = "
    "'PRIMARY'";

// A text as a MySQL/MariaDB string literal for a statement that may run on another
// MySQL/MariaDB session than the one it was read from: backslashes doubled, the one form that no
// session can read past its end (a session with NO_BACKSLASH_ESCAPES keeps both).
QString MySqlText(const QString& text)
{
    return KQQuoteSqlString(text, true);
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
    // A column SELECT * leaves out stays so.
    if (extra.contains(QLatin1String("INVISIBLE"), Qt::CaseInsensitive))
        column.attributes += QStringLiteral(" INVISIBLE");
    return column;
}

// The table's key columns with their places in the key (SEQ_IN_INDEX), empty for a table
// without a key: the key is the index named PRIMARY, a name no other index may take. (The
// server's list of constraints would open every table of the database in a run.)
int ReadKeyOrder(KQConnection* connection, const QString& table, std::map<QString, QString>* order,
                 QString* error)
{
    const QString sql = QString::fromLatin1(kKeyOrder);
    return kqdbms::ReadTableRows(
        connection, sql, {KQGetQualifier(connection), table}, 1,
        kqdbms::SchemaTwin(sql, QStringLiteral(" AND TABLE_NAME = ?"),
                           QStringLiteral(" FROM information_schema"),
                           QStringLiteral("TABLE_NAME")),
        2, 2,
        [order](const std::vector<std::optional<QString>>& cells) {
            (*order)[cells[0].value_or(QString())] = cells[1].value_or(QString());
        },
        error);
}

// The session's sql_mode with STRICT_ALL_TABLES for as long as it lives: a change of a column
// that would cut a value or make one up fails instead.
class StrictMode : public KQSessionSetting
{
public:
    // The modes added (STRICT_ALL_TABLES, and for a restore NO_AUTO_VALUE_ON_ZERO too).
    explicit StrictMode(KQConnection* connection,
                        const QStringList& modes = {QStringLiteral("STRICT_ALL_TABLES")})
        : m_connection(connection)
    {
        try {
            odbc::Statement st(*connection->Database());
            std::optional<QString> mode;
            if (!odbc::Succeeded(st.execDirect(QStringLiteral("SELECT @@SESSION.sql_mode"))) ||
                !odbc::Succeeded(st.fetch()) || !odbc::Succeeded(st.getText(1, &mode)))
                return;
            m_previous = mode.value_or(QString());
        } catch (const std::exception&) {
            return;
        }
        static const QRegularExpression plain(QStringLiteral("^[A-Za-z_,]*$"));
        if (!plain.match(m_previous).hasMatch())
            return;
        const QStringList held = m_previous.split(QLatin1Char(','), Qt::SkipEmptyParts);
        QStringList added;
        for (const QString& mode : modes)
            if (!held.contains(mode))
                added << mode;
        if (added.isEmpty())
            return;
        QString error;
        m_set = connection->ExecDirect(
                    QStringLiteral("SET SESSION sql_mode = '%1'").arg((held + added).join(u',')),
                    &error) == 1;
    }
    ~StrictMode() override
    {
        QString error;
        if (m_set)
            m_connection->ExecDirect(
                QStringLiteral("SET SESSION sql_mode = '%1'").arg(m_previous), &error);
    }
    StrictMode(const StrictMode&) = delete;
    StrictMode& operator=(const StrictMode&) = delete;

private:
    KQConnection* m_connection;
    QString m_previous;
    bool m_set = false;
};

// The CAST target that holds what a column of the type holds (the type's head: its character
// set, collation and other attributes follow it), and whether its values compare
// as texts (byte for byte: a collation that ignores case or trailing blanks would hide a cut);
// empty where no CAST target matches the type.
struct CastTarget
{
    QString type;
    bool text = false;
};

CastTarget CastTargetOf(const QString& columnType)
{
    static const QRegularExpression shape(
        QStringLiteral("^\\s*([a-z]+)\\s*(?:\\(\\s*(\\d+)\\s*(?:,\\s*(\\d+)\\s*)?\\))?\\s*"
                       "(unsigned)?(?:\\s|$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = shape.match(columnType);
    if (!m.hasMatch())
        return {};
    const QString base = m.captured(1).toLower();
    const QString size = m.captured(2);
    const QString scale = m.captured(3);
    const bool isUnsigned = !m.captured(4).isEmpty();
    static const QStringList integers = {QStringLiteral("tinyint"),   QStringLiteral("smallint"),
                                         QStringLiteral("mediumint"), QStringLiteral("int"),
                                         QStringLiteral("integer"),   QStringLiteral("bigint")};
    if (integers.contains(base))
        return {isUnsigned ? QStringLiteral("UNSIGNED") : QStringLiteral("SIGNED")};
    if (base == QLatin1String("decimal") || base == QLatin1String("numeric") ||
        base == QLatin1String("dec") || base == QLatin1String("fixed"))
        return {QStringLiteral("DECIMAL(%1,%2)")
                    .arg(size.isEmpty() ? QStringLiteral("10") : size,
                         scale.isEmpty() ? QStringLiteral("0") : scale)};
    if (base == QLatin1String("float"))
        return {QStringLiteral("FLOAT")};
    if (base == QLatin1String("double") || base == QLatin1String("real"))
        return {QStringLiteral("DOUBLE")};
    if ((base == QLatin1String("varchar") || base == QLatin1String("char")) && !size.isEmpty())
        return {QStringLiteral("CHAR(%1)").arg(size), true};
    if (base == QLatin1String("date"))
        return {QStringLiteral("DATE")};
    if (base == QLatin1String("datetime") || base == QLatin1String("timestamp"))
        return {QStringLiteral("DATETIME(%1)").arg(size.isEmpty() ? QStringLiteral("0") : size)};
    if (base == QLatin1String("time"))
        return {QStringLiteral("TIME(%1)").arg(size.isEmpty() ? QStringLiteral("0") : size)};
    return {};
}

class MariaDbRules : public KQDbmsRules
{
public:
    MariaDbRules() : KQDbmsRules(KQ_DB_MYSQL) {}

    QString Name() const override { return QStringLiteral("MariaDB"); }
    // Every key is named PRIMARY.
    bool FixesKeyName() const override { return true; }
    bool RestrictIsNoAction() const override { return true; }
    bool HasIndexOwners() const override { return false; }
    unsigned ColumnAttributes() const override
    {
        return KQ_ATTR_COLLATION | KQ_ATTR_CHARACTER_SET | KQ_ATTR_COMMENT | KQ_ATTR_GENERATED |
               KQ_ATTR_IDENTITY | KQ_ATTR_ON_UPDATE | KQ_ATTR_MEMBERS | KQ_ATTR_TIME_PRECISION |
               KQ_ATTR_CHECKS | KQ_ATTR_DECLARED_TYPE | KQ_ATTR_INVISIBLE | KQ_ATTR_VERSIONING;
    }

    // The driver reports a UNIQUE index on NOT NULL columns as the key of a table without one.
    int ReadDeclaredKey(KQConnection* connection, const QString& table, KQPrimaryKeyArray* rows,
                        QString* error) const override
    {
        // The driver numbers the key's columns in the table's column order; the key's own
        // order is the PRIMARY index's.
        std::map<QString, QString> order;
        if (!ReadKeyOrder(connection, table, &order, error))
            return 0;
        if (order.empty()) {
            rows->DeleteAll();
            return 1;
        }
        for (const auto& row : *rows) {
            const auto found = order.find(row->m_columnName);
            if (found != order.end())
                row->m_keySeq = found->second;
        }
        return 1;
    }
    // The key's index (PRIMARY) belongs to the key, an index of a foreign key's name on the
    // key's own columns (which the DBMS makes for the key when no index serves it) to the
    // foreign key; an index of that name on other columns is the user's.
    int ReadDeclaredIndexes(KQConnection* connection, const QString& table, KQIndexArray* rows,
                            QString* error) const override
    {
        std::map<QString, QString> order;
        KQForeignKeyArray keys;
        if (!ReadKeyOrder(connection, table, &order, error) ||
            !KQGetForeignKeyProperties(connection, table, &keys, error))
            return 0;
        const bool hasKey = !order.empty();
        std::map<QString, QStringList> keyColumns;
        for (const auto& key : keys)
            keyColumns[key->m_fkName] << key->m_fkColumn;
        std::map<QString, QStringList> indexColumns;
        for (const auto& row : *rows)
            indexColumns[row->m_indexName] << row->m_columnName;
        for (int i = rows->GetSize() - 1; i >= 0; --i) {
            const QString& name = rows->GetAt(i)->m_indexName;
            const auto key = keyColumns.find(name);
            const bool keysOwn = key != keyColumns.end() && key->second == indexColumns[name];
            if ((hasKey && name == QLatin1String("PRIMARY")) || keysOwn)
                rows->RemoveAt(i);
        }
        return 1;
    }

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
    bool HoldsPartialIndexes() const override { return false; }
    bool TakesIndexPrefixes() const override { return true; }
    // DDL commits on its own: an index or the key is made again in one ALTER TABLE, which the
    // server runs whole or not at all (and which keeps an index that a foreign key needs).
    QStringList RemakeIndexSql(const KQDdlNames& names, const KQIndexDefinition* from,
                               const KQIndexDefinition* to, QString* error) const override
    {
        const QStringList statements = KQDbmsRules::RemakeIndexSql(names, from, to, error);
        if (!from || !to || statements.size() != 2)
            return statements;
        const QString create = statements[1];
        const qsizetype on = create.indexOf(QStringLiteral(" ON ") + names.table);
        const QString head = create.left(on).mid(QStringLiteral("CREATE ").size());
        const QString rest = create.mid(on + 4 + names.table.size());
        QStringList remade = {
            QStringLiteral("ALTER TABLE %1 DROP INDEX %2, ADD %3%4")
                .arg(names.table,
                     names.Quote(from->catalogName.isEmpty() ? from->name : from->catalogName),
                     head, rest)};
        // The server keeps the dropped index's IGNORED for the one added in its place.
        if (to->ignored != from->ignored)
            remade << QStringLiteral("ALTER TABLE %1 ALTER INDEX %2 %3")
                          .arg(names.table, names.Quote(to->name),
                               to->ignored ? QStringLiteral("IGNORED")
                                           : QStringLiteral("NOT IGNORED"));
        return remade;
    }
    QStringList RemakeKeySql(const KQDdlNames& names, bool hadKey, const QString&,
                             const QStringList& to, const QString&) const override
    {
        QStringList clauses;
        if (hadKey)
            clauses << QStringLiteral("DROP PRIMARY KEY");
        if (!to.isEmpty()) {
            QStringList columns;
            for (const QString& column : to)
                columns << names.Quote(column);
            clauses << QStringLiteral("ADD PRIMARY KEY (") + columns.join(QStringLiteral(", ")) +
                           QLatin1Char(')');
        }
        if (clauses.isEmpty())
            return {};
        return {QStringLiteral("ALTER TABLE %1 %2").arg(names.table, clauses.join(QStringLiteral(", ")))};
    }
    // The index the DBMS made for the key goes with it.
    QString DropForeignKeySql(const KQDdlNames& names, const QString& name,
                              bool ownIndex) const override
    {
        QString sql = QStringLiteral("ALTER TABLE %1 DROP FOREIGN KEY %2")
                          .arg(names.table, names.Quote(name));
        if (ownIndex)
            sql += QStringLiteral(", DROP INDEX %1").arg(names.Quote(name));
        return sql;
    }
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
    // ADD of a NOT NULL column without a default fills every row with the type's implicit
    // value, also in strict mode.
    bool FillsNotNullColumns() const override { return true; }
    std::unique_ptr<KQSessionSetting> StrictColumnChanges(KQConnection* connection) const override
    {
        return std::make_unique<StrictMode>(connection);
    }
    // As the dump tools' restore: a 0 in an AUTO_INCREMENT column is that 0, not the next number.
    std::unique_ptr<KQSessionSetting> RestoreWrites(KQConnection* connection) const override
    {
        return std::make_unique<StrictMode>(
            connection, QStringList{QStringLiteral("STRICT_ALL_TABLES"),
                                    QStringLiteral("NO_AUTO_VALUE_ON_ZERO")});
    }
    int NameBytes() const override { return 64; }
    // A column-level CHECK is named as its column; a table-level one names the column quoted.
    int ReadColumnChecks(KQConnection* connection, const QString& table, const QString& column,
                         std::vector<KQCheckConstraint>* out, QString* error) const override
    {
        out->clear();
        const QString quoted = QLatin1Char('`') +
                               QString(column).replace(QLatin1Char('`'), QStringLiteral("``")) +
                               QLatin1Char('`');
        return kqdbms::ReadRows(
            connection,
            QStringLiteral("SELECT CONSTRAINT_NAME, CHECK_CLAUSE, LEVEL FROM "
                           "information_schema.CHECK_CONSTRAINTS WHERE CONSTRAINT_SCHEMA = "
                           "COALESCE(NULLIF(?, ''), DATABASE()) AND TABLE_NAME = ? "
                           "ORDER BY CONSTRAINT_NAME"),
            {KQGetQualifier(connection), table}, 3,
            [&](const std::vector<std::optional<QString>>& cells) {
                const QString name = cells[0].value_or(QString());
                const QString clause = cells[1].value_or(QString());
                const bool inLine = cells[2].value_or(QString()) == QLatin1String("Column");
                if (inLine ? name.compare(column, Qt::CaseInsensitive) != 0
                           : !clause.contains(quoted, Qt::CaseInsensitive))
                    return;
                out->push_back(
                    {name, QStringLiteral("CHECK (") + clause + QLatin1Char(')'), inLine});
            },
            error);
    }
    // The server quotes every column name in a CHECK's clause: a table-level one without a
    // quoted name names no column.
    int ReadTableChecks(KQConnection* connection, const QString& table,
                        std::vector<KQCheckConstraint>* out, QString* error) const override
    {
        out->clear();
        return kqdbms::ReadRows(
            connection,
            QStringLiteral("SELECT CONSTRAINT_NAME, CHECK_CLAUSE FROM "
                           "information_schema.CHECK_CONSTRAINTS WHERE CONSTRAINT_SCHEMA = "
                           "COALESCE(NULLIF(?, ''), DATABASE()) AND TABLE_NAME = ? AND LEVEL = "
                           "'Table' ORDER BY CONSTRAINT_NAME"),
            {KQGetQualifier(connection), table}, 2,
            [&](const std::vector<std::optional<QString>>& cells) {
                const QString clause = cells[1].value_or(QString());
                if (clause.contains(QLatin1Char('`')))
                    return;
                out->push_back({cells[0].value_or(QString()),
                                QStringLiteral("CHECK (") + clause + QLatin1Char(')'), false});
            },
            error);
    }
    // One ALTER TABLE: the server takes no text of several statements.
    QString WithCheckClauses(const QString& columnSql, const QString&,
                             const QStringList& clauses) const override
    {
        if (clauses.isEmpty())
            return columnSql;
        return columnSql + QStringLiteral(", ") + clauses.join(QStringLiteral(", "));
    }
    // The table's default character set and collation, always: the database the script runs
    // on may have other defaults, and a column added later takes the table's.
    bool TableOptionsSql(KQConnection* connection, const QString& table, QString* clause,
                         QString* error) const override
    {
        QString collation;
        QString characterSet;
        const int read = kqdbms::ReadRows(
            connection,
            QStringLiteral("SELECT t.TABLE_COLLATION, c.CHARACTER_SET_NAME FROM "
                           "information_schema.TABLES t LEFT JOIN information_schema.COLLATIONS c "
                           "ON c.COLLATION_NAME = t.TABLE_COLLATION WHERE t.TABLE_SCHEMA = "
                           "COALESCE(NULLIF(?, ''), DATABASE()) AND t.TABLE_NAME = ?"),
            {KQGetQualifier(connection), table}, 2,
            [&](const std::vector<std::optional<QString>>& cells) {
                collation = cells[0].value_or(QString());
                characterSet = cells[1].value_or(QString());
            },
            error);
        if (!read)
            return false;
        // A collation name is a word of letters, digits and '_': written as it is.
        static const QRegularExpression word(QStringLiteral("^[A-Za-z0-9_]+$"));
        if (collation.isEmpty() || !word.match(collation).hasMatch())
            return true;
        if (word.match(characterSet).hasMatch())
            *clause += QStringLiteral(" DEFAULT CHARSET=") + characterSet;
        *clause += QStringLiteral(" COLLATE=") + collation;
        return true;
    }
    int HasCollation(KQConnection* connection, const QString& name, QString* error) const override
    {
        int found = 0;
        const int read = kqdbms::ReadRows(
            connection,
            QStringLiteral("SELECT COUNT(*) FROM information_schema.COLLATIONS WHERE "
                           "COLLATION_NAME = ?"),
            {name}, 1,
            [&found](const std::vector<std::optional<QString>>& cells) {
                found = cells[0].value_or(QString()).toInt();
            },
            error);
        return read ? (found > 0 ? 1 : 0) : -1;
    }
    // The labels of ENUM('a','b') as the server writes the type: quotes doubled, backslashes
    // escaped.
    std::optional<QStringList> EnumLabels(KQConnection*, const QString& type) const override
    {
        static const QRegularExpression head(QStringLiteral("^\\s*enum\\s*\\("),
                                             QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = head.match(type);
        if (!m.hasMatch())
            return std::nullopt;
        QStringList labels;
        qsizetype i = m.capturedEnd();
        while (i < type.size()) {
            const QChar c = type[i];
            if (c == QLatin1Char(')'))
                return labels;
            if (c == QLatin1Char(',') || c.isSpace()) {
                ++i;
                continue;
            }
            if (c != QLatin1Char('\''))
                return std::nullopt;
            QString label;
            for (++i;; ++i) {
                if (i >= type.size())
                    return std::nullopt;
                const QChar d = type[i];
                if (d == QLatin1Char('\\') && i + 1 < type.size()) {
                    const QChar e = type[++i];
                    label += e == QLatin1Char('n')   ? QChar(u'\n')
                             : e == QLatin1Char('t') ? QChar(u'\t')
                             : e == QLatin1Char('r') ? QChar(u'\r')
                             : e == QLatin1Char('0') ? QChar(u'\0')
                             : e == QLatin1Char('Z') ? QChar(0x1a)
                                                     : e;
                } else if (d == QLatin1Char('\'')) {
                    if (i + 1 < type.size() && type[i + 1] == QLatin1Char('\'')) {
                        label += d;
                        ++i;
                    } else {
                        ++i;
                        break;
                    }
                } else {
                    label += d;
                }
            }
            labels << label;
        }
        return std::nullopt;
    }
    // Byte for byte: an ENUM takes a value that equals a label by the column's collation (other
    // letter case, trailing blanks) as that label, and without strict mode one that equals none
    // as ''.
    QString ValuesOutsideLabelsCountSql(const QString& table, const QString& column,
                                        const QStringList& labels,
                                        bool doubleBackslashes) const override
    {
        QStringList bytes;
        for (const QString& label : labels)
            bytes << QStringLiteral("BINARY CONVERT(%1 USING utf8mb4)")
                         .arg(KQQuoteSqlString(label, doubleBackslashes));
        QString sql =
            QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 IS NOT NULL").arg(table, column);
        if (!bytes.isEmpty())
            sql += QStringLiteral(" AND BINARY CONVERT(%1 USING utf8mb4) NOT IN (%2)")
                       .arg(column, bytes.join(QStringLiteral(", ")));
        return sql;
    }
    int ReadReferringTables(KQConnection* connection, const QString& table, QStringList* out,
                            QString* error) const override
    {
        out->clear();
        return kqdbms::ReadRows(
            connection,
            QStringLiteral("SELECT DISTINCT CASE WHEN CONSTRAINT_SCHEMA = UNIQUE_CONSTRAINT_SCHEMA "
                           "THEN TABLE_NAME ELSE CONCAT(CONSTRAINT_SCHEMA, '.', TABLE_NAME) END "
                           "FROM information_schema.REFERENTIAL_CONSTRAINTS WHERE "
                           "UNIQUE_CONSTRAINT_SCHEMA = COALESCE(NULLIF(?, ''), DATABASE()) AND "
                           "REFERENCED_TABLE_NAME = ? AND NOT (TABLE_NAME = REFERENCED_TABLE_NAME "
                           "AND CONSTRAINT_SCHEMA = UNIQUE_CONSTRAINT_SCHEMA) ORDER BY 1"),
            {KQGetQualifier(connection), table}, 1,
            [&](const std::vector<std::optional<QString>>& cells) {
                *out << cells[0].value_or(QString());
            },
            error);
    }
    // Strict mode refuses a value cut to a narrower type, not one rounded to fewer decimals:
    // each value cast as the new type takes it differs from itself.
    QString ChangedValuesCountSql(const QString& table, const QString& column, const QString&,
                                  const QString& newType) const override
    {
        const CastTarget to = CastTargetOf(newType);
        if (to.type.isEmpty())
            return {};
        const QString cast = QStringLiteral("CAST(%1 AS %2)").arg(column, to.type);
        return QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 IS NOT NULL AND NOT (%3 <=> %4)")
            .arg(table, column, to.text ? QStringLiteral("BINARY ") + cast : cast,
                 to.text ? QStringLiteral("BINARY ") + column : column);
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
