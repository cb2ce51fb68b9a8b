// SQLite's catalog from sqlite_master and the table pragmas: tables and views (SQLite's own
// sqlite_* tables left out), columns with their generated kind (and their COLLATE, CHECK and
// AUTOINCREMENT clauses from the table's CREATE text), the key in key order, indexes
// with descending parts and the condition of a partial index, and foreign keys. SQLite has one
// schema: the schema argument is not used.

#include "dbaccess/dbms/catalogreadersets.h"

#include "core/sqltext/sqlscan.h"
#include "dbaccess/catalog/catalog.h"
#include "dbaccess/connection.h"
#include "dbaccess/dbms/dbmsrulesets.h"

#include <QRegularExpression>
#include <QSet>

#include <map>
#include <set>

namespace {

// The names SQLite keeps for itself (sqlite_sequence, sqlite_stat1, ...): no user object can
// take one.
const char kUserObject[] = "lower(substr(m.name, 1, 7)) <> 'sqlite_'";

const char kObjects[] =
    "SELECT m.name FROM sqlite_master m WHERE m.type = ? AND %1 ORDER BY m.name";

// The last: the column is the row id. A key of a rowid table that is no row id (another type,
// several columns, INTEGER PRIMARY KEY DESC) has an index of its own, as has every key of a
// table WITHOUT ROWID.
const char kColumns[] =
    "SELECT m.name, p.name, p.type, p.\"notnull\", p.dflt_value, p.hidden, m.sql, "
    "p.pk > 0 AND NOT EXISTS (SELECT 1 FROM pragma_index_list(m.name) i WHERE i.origin = 'pk') "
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
    "(SELECT m.sql FROM sqlite_master m WHERE m.type = 'index' AND m.name = l.name), x.cid, "
    "x.seqno, x.coll "
    "FROM pragma_index_list(?) l JOIN pragma_index_xinfo(l.name) x WHERE x.key = 1 "
    "ORDER BY l.\"unique\" DESC, l.name, x.seqno";
const char kSchemaIndexes[] =
    "SELECT l.name, l.\"unique\", x.name, x.\"desc\", l.partial, "
    "(SELECT i.sql FROM sqlite_master i WHERE i.type = 'index' AND i.name = l.name), x.cid, "
    "x.seqno, x.coll, t.name "
    "FROM sqlite_master t JOIN pragma_index_list(t.name) l JOIN pragma_index_xinfo(l.name) x "
    "WHERE t.type = 'table' AND x.key = 1 ORDER BY t.name, l.\"unique\" DESC, l.name, x.seqno";

// A key written without the referenced columns references the other table's key.
// The table's CREATE text (found by the pragma's argument) tells when each key is checked.
const char kForeignKeys[] =
    "SELECT f.id, f.seq, f.\"table\", COALESCE(f.\"to\", (SELECT p.name FROM "
    "pragma_table_info(f.\"table\") p WHERE p.pk = f.seq + 1)), f.\"from\", f.on_update, "
    "f.on_delete, (SELECT m.sql FROM sqlite_master m WHERE m.type = 'table' AND m.name = f.arg "
    "COLLATE NOCASE) FROM pragma_foreign_key_list(?) f ORDER BY f.id, f.seq";
const char kSchemaForeignKeys[] =
    "SELECT f.id, f.seq, f.\"table\", COALESCE(f.\"to\", (SELECT p.name FROM "
    "pragma_table_info(f.\"table\") p WHERE p.pk = f.seq + 1)), f.\"from\", f.on_update, "
    "f.on_delete, t.sql, t.name FROM sqlite_master t JOIN pragma_foreign_key_list(t.name) f "
    "WHERE t.type = 'table' ORDER BY t.name, f.id, f.seq";

QString Sql(const char* text)
{
    return QString::fromLatin1(text).arg(QLatin1String(kUserObject));
}

struct SqlToken
{
    qsizetype start;
    qsizetype end;
    bool word;
};

// The tokens of a SQLite text, blanks and comments left out.
class SqlTokens
{
public:
    explicit SqlTokens(const QString& sql) : m_sql(sql)
    {
        const KQSqlDialect dialect = KQSqlDialect::SQLite();
        for (qsizetype p = 0; p < sql.size();) {
            const kqsql::Token token = kqsql::NextToken(sql, p, dialect);
            if (token.kind != kqsql::TokenKind::Space && token.kind != kqsql::TokenKind::Comment)
                m_tokens.push_back({p, token.end, token.kind == kqsql::TokenKind::Word});
            p = token.end;
        }
    }
    std::size_t size() const { return m_tokens.size(); }
    const SqlToken& operator[](std::size_t i) const { return m_tokens[i]; }
    QStringView Text(std::size_t i) const
    {
        return QStringView(m_sql).mid(m_tokens[i].start, m_tokens[i].end - m_tokens[i].start);
    }
    bool Is(std::size_t i, const char* word) const
    {
        return i < m_tokens.size() && Text(i).compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }

private:
    const QString& m_sql;
    std::vector<SqlToken> m_tokens;
};

// A name as SQLite reads it: "a""b", [a], `a` and 'a' unquoted.
QString Unquoted(QStringView text)
{
    if (text.size() >= 2) {
        const QChar open = text.front();
        const QChar close = open == QLatin1Char('[') ? QLatin1Char(']') : open;
        if ((open == QLatin1Char('"') || open == QLatin1Char('`') || open == QLatin1Char('\'') ||
             open == QLatin1Char('[')) &&
            text.back() == close) {
            QString name = text.mid(1, text.size() - 2).toString();
            if (open != QLatin1Char('['))
                name.replace(QString(2, open), QString(open));
            return name;
        }
    }
    return text.toString();
}

// The clauses of a CREATE TABLE text; each CHECK with its CONSTRAINT name where named is true.
KQSqliteDeclared Declared(const QString& sql, bool named)
{
    KQSqliteDeclared out;
    const SqlTokens tokens(sql);
    auto text = [&](std::size_t i) { return tokens.Text(i); };
    auto is = [&](std::size_t i, const char* word) { return tokens.Is(i, word); };
    // CREATE [TEMP | TEMPORARY] TABLE
    std::size_t i = 1;
    if (is(i, "TEMP") || is(i, "TEMPORARY"))
        ++i;
    if (!is(0, "CREATE") || !is(i, "TABLE"))
        return out;
    while (i < tokens.size() && !is(i, "("))
        ++i;
    // The definitions between the outer parentheses, split at their commas.
    std::vector<std::pair<std::size_t, std::size_t>> definitions;
    int depth = 0;
    std::size_t first = i + 1;
    for (; i < tokens.size(); ++i) {
        if (is(i, "(")) {
            ++depth;
        } else if (is(i, ")") && --depth == 0) {
            definitions.push_back({first, i});
            break;
        } else if (depth == 1 && is(i, ",")) {
            definitions.push_back({first, i});
            first = i + 1;
        }
    }
    // The parenthesis that closes the one at open; end where none does.
    auto closing = [&](std::size_t open, std::size_t end) {
        int level = 0;
        for (std::size_t k = open; k < end; ++k) {
            if (is(k, "("))
                ++level;
            else if (is(k, ")") && --level == 0)
                return k;
        }
        return end;
    };
    // The CHECK at `check` (its parentheses from open to close), from its CONSTRAINT name on
    // where it has one and named is true.
    auto checkText = [&](std::size_t begin, std::size_t check, std::size_t close) {
        const std::size_t from =
            named && check >= begin + 2 && is(check - 2, "CONSTRAINT") ? check - 2 : check;
        QString written = sql.mid(tokens[from].start, tokens[close].end - tokens[from].start);
        if (from == check) // one blank after the word, as the reader has always given it
            written = QStringLiteral("CHECK ") +
                      sql.mid(tokens[check + 1].start, tokens[close].end - tokens[check + 1].start);
        return written;
    };
    // The foreign key clause from `references` on: checked at COMMIT where DEFERRABLE (not NOT
    // DEFERRABLE) comes with INITIALLY DEFERRED.
    auto foreignKey = [&](std::size_t begin, std::size_t references, std::size_t end) {
        KQSqliteDeclared::ForeignKey key;
        // CONSTRAINT name FOREIGN KEY (...) REFERENCES, or a column's CONSTRAINT name
        // REFERENCES.
        if (is(begin, "CONSTRAINT") && is(begin + 2, "FOREIGN"))
            key.name = Unquoted(text(begin + 1));
        else if (references >= begin + 2 && is(references - 2, "CONSTRAINT"))
            key.name = Unquoted(text(references - 1));
        for (std::size_t k = references + 1; k < end && !is(k, "REFERENCES"); ++k)
            if (is(k, "DEFERRABLE") && !is(k - 1, "NOT") && is(k + 1, "INITIALLY") &&
                is(k + 2, "DEFERRED"))
                key.deferred = true;
        out.foreignKeys.push_back(key);
    };
    for (const auto& [begin, end] : definitions) {
        if (begin >= end)
            continue;
        if (is(begin, "CONSTRAINT") || is(begin, "PRIMARY") || is(begin, "UNIQUE") ||
            is(begin, "CHECK") || is(begin, "FOREIGN")) {
            for (std::size_t k = begin; k < end; ++k)
                if (is(k, "REFERENCES"))
                    foreignKey(begin, k, end);
            for (std::size_t k = begin; k < end; ++k)
                if (is(k, "CHECK") && is(k + 1, "(")) {
                    const std::size_t close = closing(k + 1, end);
                    if (close < end) {
                        KQSqliteDeclared::TableCheck check{checkText(begin, k, close), {}};
                        for (std::size_t n = k + 2; n < close; ++n)
                            if (!text(n).startsWith(QLatin1Char('\''))) // a text, not a name
                                check.columns << Unquoted(text(n)).toLower();
                        out.tableChecks.push_back(check);
                    }
                    k = close;
                }
            continue;
        }
        const QString columnName = Unquoted(text(begin)).toLower();
        if (!out.columns.count(columnName))
            out.columnOrder << columnName;
        KQSqliteDeclared::Column& column = out.columns[columnName];
        for (std::size_t k = begin + 1; k < end; ++k) {
            if (is(k, "AS") && is(k + 1, "(")) {
                const std::size_t close = closing(k + 1, end);
                if (close < end && close > k + 2)
                    column.generation =
                        sql.mid(tokens[k + 2].start, tokens[close - 1].end - tokens[k + 2].start);
                k = close;
            } else if (is(k, "(")) {
                k = closing(k, end);
            } else if (is(k, "REFERENCES")) {
                foreignKey(begin, k, end);
            } else if (is(k, "COLLATE") && k + 1 < end) {
                column.collation = Unquoted(text(k + 1)).toUpper();
                if (column.collation == QLatin1String("BINARY"))
                    column.collation.clear();
                ++k;
            } else if (is(k, "CHECK") && is(k + 1, "(")) {
                const std::size_t close = closing(k + 1, end);
                if (close < end)
                    column.checks << checkText(begin, k, close);
                k = close;
            } else if (is(k, "AUTOINCREMENT")) {
                column.autoincrement = true;
            }
        }
    }
    // Only the names of the table's columns count as the names a table CHECK holds.
    for (KQSqliteDeclared::TableCheck& check : out.tableChecks) {
        QStringList columns;
        for (const QString& name : check.columns)
            if (out.columns.count(name) && !columns.contains(name))
                columns << name;
        check.columns = columns;
    }
    return out;
}

// What a column's definition in the CREATE TABLE text says that the pragmas do not, each table
// CHECK on the columns it names.
struct DeclaredClauses
{
    QString collation;  // upper case; BINARY, the default, is none
    QStringList checks; // "CHECK (...)" as written, the column's own first
    bool autoincrement = false;
    QString generation;
};

// The clauses of each column (by lower-case name) of a CREATE TABLE text.
std::map<QString, DeclaredClauses> DeclaredClausesOf(const QString& sql)
{
    const KQSqliteDeclared declared = Declared(sql, false);
    std::map<QString, DeclaredClauses> out;
    for (const auto& [name, column] : declared.columns)
        out[name] = {column.collation, column.checks, column.autoincrement, {}};
    // A CHECK that names no column is the table's: shown once, with its first column.
    for (const KQSqliteDeclared::TableCheck& check : declared.tableChecks) {
        if (check.columns.isEmpty()) {
            if (!declared.columnOrder.isEmpty())
                out[declared.columnOrder.front()].checks << check.text;
            continue;
        }
        for (const QString& name : check.columns)
            out[name].checks << check.text;
    }
    for (const auto& [name, column] : declared.columns)
        out[name].generation = column.generation;
    return out;
}

// The type facts the SQLite ODBC driver gives a declared type, which the properties show and the
// comparison compares: the SQL type from the declaration's first letters (lower case) and the
// buffer length of that type, or the declaration's own first number in parentheses. A type the
// driver does not name is text of 255. The length the declaration gives a character or binary
// type, its precision and scale are set apart (KQSqliteDeclaredSizes).
void SetDriverTypeFacts(const QString& declared, KQColumnItem* c)
{
    struct Prefix
    {
        const char* start;
        std::int16_t sqlType;
        int length;
    };
    // In the driver's order of tests: "interval" is none of the integers.
    static const Prefix kPrefixes[] = {
        {"inter", SQL_VARCHAR, 255},
        {"int", SQL_INTEGER, 10},
        {"mediumint", SQL_INTEGER, 10},
        {"numeric", SQL_DOUBLE, 54},
        {"tinyint", SQL_TINYINT, 4},
        {"smallint", SQL_SMALLINT, 6},
        {"float", SQL_DOUBLE, 54},
        {"double", SQL_DOUBLE, 54},
        {"real", SQL_DOUBLE, 54},
        {"timestamp", SQL_TYPE_TIMESTAMP, 32},
        {"datetime", SQL_TYPE_TIMESTAMP, 32},
        {"time", SQL_TYPE_TIME, 8},
        {"date", SQL_TYPE_DATE, 10},
        {"text", SQL_LONGVARCHAR, 65536},
        {"bool", SQL_BIT, 1},
        {"bit", SQL_BIT, 1},
        {"bigint", SQL_BIGINT, 20},
        {"blob", SQL_BINARY, 255},
        {"varbinary", SQL_VARBINARY, 255},
        {"longvarbinary", SQL_LONGVARBINARY, 65536},
        {"longvarchar", SQL_LONGVARCHAR, 65536},
    };
    const QString lower = declared.toLower();
    std::int16_t sqlType = SQL_VARCHAR;
    int length = 255;
    for (const Prefix& p : kPrefixes) {
        if (lower.startsWith(QLatin1String(p.start))) {
            sqlType = p.sqlType;
            length = p.length;
            break;
        }
    }
    // "name(m)" or "name(m,d)": m is the length; a timestamp's one number is its fraction's.
    const qsizetype open = declared.indexOf(QLatin1Char('('));
    if (open > 0) {
        static const QRegularExpression kSize(
            QStringLiteral("^\\(\\s*[+-]?(\\d+)(,\\s*[+-]?\\d+)?\\s*\\)"));
        const QRegularExpressionMatch m = kSize.match(QStringView(declared).mid(open));
        if (m.hasMatch() && (sqlType != SQL_TYPE_TIMESTAMP || m.hasCaptured(2)))
            length = m.captured(1).toInt();
    }
    c->m_sqlType = sqlType;
    c->m_sqlDataType = sqlType;
    QString declaredLength;
    KQSqliteDeclaredSizes(declared, &declaredLength, &c->m_precision, &c->m_scale);
    c->m_length = declaredLength.isEmpty() ? QString::number(length) : declaredLength;
}

// A default as the driver gives it: NULL for none, a text without its quotes, but the text
// 'NULL' with them (else it would read as no default).
QString DriverDefault(const std::optional<QString>& value)
{
    if (!value)
        return QStringLiteral("NULL");
    const QString& v = *value;
    if (v.size() >= 2 && v.startsWith(QLatin1Char('\'')) && v.endsWith(QLatin1Char('\''))) {
        const QString text = v.mid(1, v.size() - 2);
        return text.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0 ? v : text;
    }
    return v;
}

// Each table's entries in the schema table (the table's own text, its indexes' and triggers'):
// SQLite keeps every declaration there, so any DDL on the table changes them.
const char kDefinitions[] =
    "SELECT tbl_name, group_concat(type || char(30) || name || char(30) || coalesce(sql, ''), "
    "char(31)) FROM (SELECT tbl_name, type, name, sql FROM sqlite_master "
    "ORDER BY tbl_name, type, name) GROUP BY tbl_name";

class SqliteCatalog : public KQCatalogReader
{
public:
    SqliteCatalog() : KQCatalogReader(KQ_DB_SQLITE) {}

    int ReadDefinitions(KQConnection* connection, const QString&, const QStringList& tables,
                        std::map<QString, QString>* out, QString* error) const override
    {
        const QSet<QString> wanted(tables.begin(), tables.end());
        QString sql = QString::fromLatin1(kDefinitions);
        QStringList params;
        if (tables.size() == 1) {
            sql.replace(QLatin1String("FROM sqlite_master "),
                        QLatin1String("FROM sqlite_master WHERE tbl_name = ? "));
            params << tables.first();
        }
        return kqcatalogreader::Read(
            connection, sql, params, 2,
            [&](const kqcatalogreader::Cells& cells) {
                const QString name = kqcatalogreader::Text(cells, 0);
                if (wanted.contains(name))
                    (*out)[name] = kqcatalogreader::Text(cells, 1);
            },
            error);
    }

    // The schema cookie moves with every change of the schema: while it holds, nothing moved;
    // otherwise the tables' entries tell which.
    int ReadMovedTables(KQConnection* connection, const QString& schema, const QStringList& tables,
                        KQCatalogMoment* moment, QSet<QString>* moved,
                        QString* error) const override
    {
        QString version;
        if (!kqcatalogreader::Read(
                connection, QStringLiteral("PRAGMA schema_version"), {}, 1,
                [&](const kqcatalogreader::Cells& cells) {
                    version = kqcatalogreader::Text(cells, 0);
                },
                error))
            return 0;
        if (moment->taken && version == moment->stamp)
            return 1;
        if (!KQCatalogReader::ReadMovedTables(connection, schema, tables, moment, moved, error))
            return 0;
        moment->stamp = version;
        return 1;
    }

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
        QString declaredTable;
        std::map<QString, DeclaredClauses> declared;
        const QString schemaSql =
            QString::fromLatin1(kColumns).arg(QLatin1String(kUserObject), QString());
        const auto read = [&](const std::function<void(const kqcatalogreader::Cells&)>& row) {
            if (table.isEmpty())
                return kqcatalogreader::Read(connection, schemaSql, {}, 8, row, error, stop);
            return kqcatalogreader::ReadTable(
                connection,
                QString::fromLatin1(kColumns).arg(QLatin1String(kUserObject),
                                                  QStringLiteral(" AND m.name = ?")),
                {table}, 0, schemaSql, 0, 8, row, error, stop);
        };
        return read(
            [&](const kqcatalogreader::Cells& cells) {
                KQCatalogColumn row;
                row.table = Text(cells, 0);
                KQColumnItem& c = row.column;
                c.m_columnName = Text(cells, 1);
                c.m_nativeType = Text(cells, 2);
                c.m_dataType = c.m_nativeType;
                SetDriverTypeFacts(c.m_nativeType, &c);
                const qsizetype open = c.m_dataType.indexOf(QLatin1Char('('));
                if (open >= 0)
                    c.m_dataType = c.m_dataType.left(open).trimmed();
                c.m_allowNulls = Text(cells, 3) == QLatin1String("1") ? QStringLiteral("N")
                                                                      : QStringLiteral("Y");
                c.m_defaultValue = DriverDefault(cells[4]);
                c.m_rowIdKey = Text(cells, 7) == QLatin1String("1");
                const QString hidden = Text(cells, 5);
                if (hidden == QLatin1String("2"))
                    c.m_generated = QStringLiteral("VIRTUAL");
                else if (hidden == QLatin1String("3"))
                    c.m_generated = QStringLiteral("STORED");
                // The rows of a table come together: its text is read once.
                if (row.table != declaredTable) {
                    declaredTable = row.table;
                    declared = DeclaredClausesOf(Text(cells, 6));
                }
                const auto found = declared.find(c.m_columnName.toLower());
                if (found != declared.end()) {
                    c.m_collation = found->second.collation;
                    c.m_checks = found->second.checks.join(QStringLiteral(" AND "));
                    if (found->second.autoincrement)
                        c.m_identity = QStringLiteral("AUTOINCREMENT");
                    if (!c.m_generated.isEmpty())
                        c.m_generationExpression = found->second.generation;
                }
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
            QString::fromLatin1(kSchemaIndexes), 9, 9,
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
                // A part on an expression has no column: its text as the index writes it.
                if (Text(cells, 6) == QLatin1String("-2")) {
                    const QStringList parts = KQSqliteIndexParts(Text(cells, 5));
                    const int seqno = Text(cells, 7).toInt();
                    if (seqno >= 0 && seqno < parts.size())
                        item.m_columnName = parts[seqno];
                }
                item.m_collation = Text(cells, 8).toUpper();
                if (item.m_collation == QLatin1String("BINARY"))
                    item.m_collation.clear();
                item.m_dbType = KQ_DB_SQLITE;
                out->AddIndex(&item);
            },
            error);
    }

    // SQLite keeps no foreign key's name: each is known by the name its CONSTRAINT clause
    // gives it, else by what it is (KQSqliteForeignKeyName), never by its place in the list.
    int ReadForeignKeys(KQConnection* connection, const QString&, const QString& table,
                        KQForeignKeyArray* out, QString* error) const override
    {
        using kqcatalogreader::Text;
        QString id;
        std::vector<KQForeignKeyItem> key; // the rows of the key being read
        KQSqliteDeclared declared;
        bool declaredRead = false;
        auto flush = [&] {
            if (key.empty())
                return;
            QStringList columns;
            QStringList parentColumns;
            for (const KQForeignKeyItem& item : key) {
                columns << item.m_fkColumn;
                parentColumns << item.m_pkColumn;
            }
            // SQLite numbers the keys from the last declared one.
            const int keyCount = static_cast<int>(declared.foreignKeys.size());
            const int declaredAt = keyCount - 1 - id.toInt();
            const KQSqliteDeclared::ForeignKey* written =
                declaredAt >= 0 && declaredAt < keyCount
                    ? &declared.foreignKeys[static_cast<std::size_t>(declaredAt)]
                    : nullptr;
            const QString parent = key.front().m_pkTable;
            QString name = written ? written->name : QString();
            if (name.isEmpty() || KQSqliteForeignKeyNameMadeUp(name, table, parent))
                name = KQSqliteForeignKeyName(table, parent, columns, parentColumns);
            for (KQForeignKeyItem& item : key) {
                item.m_fkName = name;
                if (written && written->deferred)
                    item.m_deferrable = QStringLiteral("DEFERRABLE INITIALLY DEFERRED");
                out->AddForeignKey(&item);
            }
            key.clear();
        };
        const int read = kqcatalogreader::ReadTable(
            connection, QString::fromLatin1(kForeignKeys), {table}, 0,
            QString::fromLatin1(kSchemaForeignKeys), 8, 8,
            [&](const kqcatalogreader::Cells& cells) {
                if (!declaredRead) {
                    declared = Declared(Text(cells, 7), false);
                    declaredRead = true;
                }
                if (Text(cells, 0) != id)
                    flush();
                id = Text(cells, 0);
                KQForeignKeyItem item;
                item.m_pkTable = Text(cells, 2);
                item.m_pkColumn = Text(cells, 3);
                item.m_fkColumn = Text(cells, 4);
                item.m_updateRule = kqcatalogreader::RuleText(Text(cells, 5));
                item.m_deleteRule = kqcatalogreader::RuleText(Text(cells, 6));
                item.m_fkTable = table;
                item.m_dbType = KQ_DB_SQLITE;
                key.push_back(item);
            },
            error);
        flush();
        return read;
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

KQSqliteDeclared KQSqliteDeclaredOf(const QString& createSql)
{
    return Declared(createSql, true);
}

int KQReadSqliteDeclared(KQConnection* connection, const QString& table, KQSqliteDeclared* out,
                         QString* error)
{
    *out = KQSqliteDeclared();
    return kqcatalogreader::Read(
        connection,
        QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?"), {table},
        1,
        [out](const kqcatalogreader::Cells& cells) {
            *out = Declared(kqcatalogreader::Text(cells, 0), true);
        },
        error);
}

QString KQSqliteForeignKeyName(const QString& table, const QString& parent,
                               const QStringList& columns, const QStringList& parentColumns)
{
    return QStringLiteral("%1_%2_fk(%3)(%4)")
        .arg(table, parent, columns.join(QLatin1Char(',')), parentColumns.join(QLatin1Char(',')));
}

bool KQSqliteForeignKeyNameMadeUp(const QString& name, const QString& table,
                                  const QString& parent)
{
    const QString head = table + QLatin1Char('_') + parent + QStringLiteral("_fk");
    if (!name.startsWith(head, Qt::CaseInsensitive))
        return false;
    const QStringView rest = QStringView(name).mid(head.size());
    if (rest.startsWith(QLatin1Char('(')) && rest.endsWith(QLatin1Char(')')))
        return true;
    if (rest.isEmpty())
        return false;
    for (const QChar c : rest)
        if (!c.isDigit())
            return false;
    return true;
}

QStringList KQSqliteIndexParts(const QString& createSql)
{
    const SqlTokens tokens(createSql);
    auto text = [&](std::size_t i) { return tokens.Text(i); };
    auto is = [&](std::size_t i, const char* word) { return tokens.Is(i, word); };
    // CREATE [UNIQUE] INDEX ... ON table ( parts )
    std::size_t i = 0;
    while (i < tokens.size() && !is(i, "ON"))
        ++i;
    i += 2;
    if (!is(i, "("))
        return {};
    QStringList parts;
    int depth = 0;
    std::size_t first = i + 1;
    auto add = [&](std::size_t begin, std::size_t end) {
        if (end > begin && (is(end - 1, "ASC") || is(end - 1, "DESC")))
            --end;
        if (end >= begin + 2 && is(end - 2, "COLLATE"))
            end -= 2;
        if (end <= begin)
            parts << QString();
        else if (end == begin + 1)
            parts << Unquoted(text(begin));
        else
            parts << createSql.mid(tokens[begin].start, tokens[end - 1].end - tokens[begin].start);
    };
    for (; i < tokens.size(); ++i) {
        if (is(i, "(")) {
            ++depth;
        } else if (is(i, ")") && --depth == 0) {
            add(first, i);
            break;
        } else if (depth == 1 && is(i, ",")) {
            add(first, i);
            first = i + 1;
        }
    }
    return parts;
}
