// MariaDB's (and MySQL's) catalog from information_schema: tables and views of one database,
// columns with their declared nullability, ENUM/SET members, character set, collation, comment,
// generation, AUTO_INCREMENT and ON UPDATE, the key, indexes with their kind and prefix lengths,
// and foreign keys. A database given empty is the session's DATABASE().
//
// information_schema compares names without regard to case (its columns' collation), and so
// finds them fast; every row is then kept only where its names are exactly the ones asked for.
// Lists come in the binary order of the table names, so that the rows of `k_Tw`, `k_tw`, `café`
// and `cafe` (one to the server's collation) each come together.

#include "dbaccess/dbms/catalogreadersets.h"

#include "dbaccess/connection.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <chrono>
#include <cmath>
#include <thread>

#include <sql.h>
#include <sqlext.h>

#include <utility>

namespace {

const char kDatabase[] = "TABLE_SCHEMA = COALESCE(NULLIF(?, ''), DATABASE())";

const char kObjects[] =
    "SELECT TABLE_SCHEMA, TABLE_NAME, TABLE_TYPE FROM information_schema.TABLES WHERE %1 AND "
    "TABLE_TYPE IN (%2) ORDER BY BINARY TABLE_NAME";

const char kColumns[] =
    "SELECT TABLE_SCHEMA, TABLE_NAME, COLUMN_NAME, DATA_TYPE, COLUMN_TYPE, "
    "CASE WHEN IS_NULLABLE = 'NO' THEN 1 ELSE 0 END, COLUMN_DEFAULT, EXTRA, "
    "CHARACTER_SET_NAME, COLLATION_NAME, COLUMN_COMMENT, GENERATION_EXPRESSION, "
    "CHARACTER_MAXIMUM_LENGTH, NUMERIC_PRECISION, NUMERIC_SCALE, DATETIME_PRECISION, "
    "CHARACTER_OCTET_LENGTH FROM information_schema.COLUMNS WHERE %1%2 "
    "ORDER BY BINARY TABLE_NAME, ORDINAL_POSITION";

const char kColumnNames[] =
    "SELECT TABLE_SCHEMA, TABLE_NAME, COLUMN_NAME FROM information_schema.COLUMNS WHERE %1 "
    "ORDER BY BINARY TABLE_NAME, ORDINAL_POSITION";

// Column-level constraints are named after their column; a table-level one names its columns
// in backquotes.
const char kChecks[] =
    "SELECT CONSTRAINT_SCHEMA, TABLE_NAME, CONSTRAINT_NAME, LEVEL, CHECK_CLAUSE FROM "
    "information_schema.CHECK_CONSTRAINTS WHERE CONSTRAINT_SCHEMA = COALESCE(NULLIF(?, ''), "
    "DATABASE())%1 ORDER BY BINARY TABLE_NAME, CONSTRAINT_NAME";

// The system-versioned tables (their columns keep a history, unless WITHOUT SYSTEM
// VERSIONING).
const char kVersioned[] =
    "SELECT TABLE_SCHEMA, TABLE_NAME FROM information_schema.TABLES WHERE %1%2 AND "
    "TABLE_TYPE = 'SYSTEM VERSIONED'";

// The indexes the optimizer ignores (IGNORED, a column servers before 10.6 lack: there no
// index is ignored).
const char kIgnoredIndexes[] =
    "SELECT TABLE_SCHEMA, TABLE_NAME, INDEX_NAME FROM information_schema.STATISTICS WHERE %1 "
    "AND TABLE_NAME = ? AND IGNORED = 'YES'";

const char kKey[] =
    "SELECT TABLE_SCHEMA, TABLE_NAME, COLUMN_NAME, SEQ_IN_INDEX FROM information_schema.STATISTICS "
    "WHERE %1 AND TABLE_NAME = ? AND INDEX_NAME = 'PRIMARY' ORDER BY SEQ_IN_INDEX";

const char kIndexes[] =
    "SELECT TABLE_SCHEMA, TABLE_NAME, INDEX_NAME, NON_UNIQUE, COLUMN_NAME, COLLATION, SUB_PART, "
    "INDEX_TYPE FROM information_schema.STATISTICS WHERE %1 AND TABLE_NAME = ? "
    "ORDER BY NON_UNIQUE, INDEX_NAME, SEQ_IN_INDEX";

// The foreign keys' columns, and apart from them their rules: joined on the server,
// REFERENTIAL_CONSTRAINTS would be read for every database of the server.
const char kForeignKeys[] =
    "SELECT TABLE_SCHEMA, TABLE_NAME, CONSTRAINT_NAME, REFERENCED_TABLE_SCHEMA, "
    "REFERENCED_TABLE_NAME, REFERENCED_COLUMN_NAME, COLUMN_NAME "
    "FROM information_schema.KEY_COLUMN_USAGE WHERE %1 AND TABLE_NAME = ? AND "
    "REFERENCED_TABLE_NAME IS NOT NULL ORDER BY CONSTRAINT_NAME, ORDINAL_POSITION";

const char kForeignKeyRules[] =
    "SELECT CONSTRAINT_SCHEMA, TABLE_NAME, CONSTRAINT_NAME, UPDATE_RULE, DELETE_RULE "
    "FROM information_schema.REFERENTIAL_CONSTRAINTS WHERE CONSTRAINT_SCHEMA = "
    "COALESCE(NULLIF(?, ''), DATABASE()) AND TABLE_NAME = ?";

const char kProcedures[] =
    "SELECT ROUTINE_SCHEMA, ROUTINE_NAME FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = "
    "COALESCE(NULLIF(?, ''), DATABASE()) AND ROUTINE_TYPE = 'PROCEDURE' ORDER BY ROUTINE_NAME";

// The CREATE text in rows joined in order, each with its database: the head, one row per
// parameter, the body. The head opens with the sql_mode the procedure was made under, in a
// comment that a replacement reads, and names its DEFINER; a parameter keeps its character set
// and collation. %1 is the database, bound at each of its places with the name after it.
const char kProcedureText[] =
    "SELECT x.s, x.t FROM (SELECT 0 AS k, 0 AS o, r.ROUTINE_SCHEMA AS s, CONCAT('/* sql_mode=', "
    "r.SQL_MODE, ' */ CREATE DEFINER=', CASE WHEN LOCATE('@', r.DEFINER) = 0 THEN CONCAT('`', "
    "REPLACE(r.DEFINER, '`', '``'), '`') ELSE CONCAT('`', REPLACE(SUBSTRING(r.DEFINER, 1, "
    "CHAR_LENGTH(r.DEFINER) - CHAR_LENGTH(SUBSTRING_INDEX(r.DEFINER, '@', -1)) - 1), '`', "
    "'``'), '`@`', REPLACE(SUBSTRING_INDEX(r.DEFINER, '@', -1), '`', '``'), '`') END, "
    "' PROCEDURE `', REPLACE(r.ROUTINE_NAME, '`', '``'), '`(') AS t "
    "FROM information_schema.ROUTINES r WHERE r.ROUTINE_SCHEMA = %1 AND r.ROUTINE_NAME = ? AND "
    "r.ROUTINE_TYPE = 'PROCEDURE' UNION ALL SELECT 1, p.ORDINAL_POSITION, p.SPECIFIC_SCHEMA, "
    "CONCAT(CASE WHEN p.ORDINAL_POSITION > 1 THEN ', ' ELSE '' END, p.PARAMETER_MODE, ' `', "
    "REPLACE(p.PARAMETER_NAME, '`', '``'), '` ', p.DTD_IDENTIFIER, IFNULL(CONCAT(' CHARACTER "
    "SET ', p.CHARACTER_SET_NAME, IFNULL(CONCAT(' COLLATE ', p.COLLATION_NAME), '')), '')) "
    "FROM information_schema.PARAMETERS p WHERE p.SPECIFIC_SCHEMA = %1 AND p.SPECIFIC_NAME = ? "
    "AND p.ROUTINE_TYPE = 'PROCEDURE' AND p.ORDINAL_POSITION > 0 "
    "UNION ALL SELECT 2, 0, r.ROUTINE_SCHEMA, CONCAT(')', CHAR(10), CONCAT_WS('', "
    "CASE WHEN r.SQL_DATA_ACCESS <> 'CONTAINS SQL' THEN CONCAT(r.SQL_DATA_ACCESS, CHAR(10)) "
    "END, CASE WHEN r.IS_DETERMINISTIC = 'YES' THEN CONCAT('DETERMINISTIC', CHAR(10)) END, "
    "CASE WHEN r.SECURITY_TYPE <> 'DEFINER' THEN CONCAT('SQL SECURITY ', r.SECURITY_TYPE, "
    "CHAR(10)) END, CASE WHEN r.ROUTINE_COMMENT <> '' THEN CONCAT('COMMENT ', "
    "QUOTE(r.ROUTINE_COMMENT), CHAR(10)) END), r.ROUTINE_DEFINITION) "
    "FROM information_schema.ROUTINES r WHERE r.ROUTINE_SCHEMA = %1 AND r.ROUTINE_NAME = ? AND "
    "r.ROUTINE_TYPE = 'PROCEDURE') x ORDER BY x.k, x.o";

QString Sql(const char* text)
{
    return QString::fromLatin1(text).arg(QLatin1String(kDatabase));
}

// A one-table read of {database, table} (the query's filter of the table given), or of every
// table (table empty) in one query; the rows hold the table's name in cell 1.
int ReadRowsOf(KQConnection* connection, const QString& sql, const QString& filter,
               const QString& database, const QString& table, int columns,
               const std::function<void(const kqcatalogreader::Cells&)>& row, QString* error,
               KQLoadStop* stop = nullptr)
{
    QString schemaSql = sql;
    schemaSql.remove(filter);
    if (table.isEmpty())
        return kqcatalogreader::Read(connection, schemaSql, {database}, columns, row, error, stop);
    return kqcatalogreader::ReadTable(connection, sql, {database, table}, 1, schemaSql, 1, columns,
                                      row, error, stop);
}

// The database a read is for: the one given, else the connection's.
QString DatabaseOf(const KQConnection* connection, const QString& schema)
{
    return schema.isEmpty() ? connection->m_catalog : schema;
}

// The row's database (cell 0) and table (cell 1) are exactly the ones asked for (an empty
// table: any of the database's).
bool Exact(const kqcatalogreader::Cells& cells, const QString& database, const QString& table)
{
    using kqcatalogreader::Text;
    return (database.isEmpty() || Text(cells, 0) == database) &&
           (table.isEmpty() || Text(cells, 1) == table);
}

// A default as the server prints it without the column's own database before the names it
// qualifies (a sequence's nextval(`db`.`seq`)): twins in two databases read alike, and a copy
// names the target's own.
QString WithoutOwnDatabase(QString expression, const QString& database)
{
    if (database.isEmpty())
        return expression;
    QString quoted = database;
    quoted.replace(QLatin1Char('`'), QStringLiteral("``"));
    return expression.replace(QLatin1Char('`') + quoted + QStringLiteral("`."), QString());
}

// The names a CHECK clause writes in backquotes (a doubled backquote inside stands for one).
QStringList QuotedNames(const QString& clause)
{
    QStringList names;
    for (qsizetype i = 0; i < clause.size(); ++i) {
        if (clause[i] != QLatin1Char('`'))
            continue;
        QString name;
        for (++i; i < clause.size(); ++i) {
            if (clause[i] == QLatin1Char('`')) {
                if (i + 1 < clause.size() && clause[i + 1] == QLatin1Char('`')) {
                    name += QLatin1Char('`');
                    ++i;
                    continue;
                }
                break;
            }
            name += clause[i];
        }
        names << name;
    }
    return names;
}

// The members of an ENUM or SET type as its declaration writes them: enum('a','b') -> 'a','b'.
QString MembersOf(const QString& dataType, const QString& columnType)
{
    if (dataType.compare(QLatin1String("enum"), Qt::CaseInsensitive) != 0 &&
        dataType.compare(QLatin1String("set"), Qt::CaseInsensitive) != 0)
        return {};
    const qsizetype open = columnType.indexOf(QLatin1Char('('));
    const qsizetype close = columnType.lastIndexOf(QLatin1Char(')'));
    return open >= 0 && close > open ? columnType.mid(open + 1, close - open - 1) : QString();
}

// The type facts MariaDB's ODBC driver gives a column, as the properties show them and the
// comparison compares them, from its information_schema row (the data type in cell 3, the
// column type in 4, the character length, numeric precision and scale in 12 to 14, the octet
// length in 16): the type name is the column type without its first parenthesis, in upper case
// ("INT UNSIGNED ZEROFILL", "ENUM"); the SQL type, the length (a text's characters, a binary
// type's bytes, a number's bytes), the precision (a decimal's digits, else the radix) and the
// scale. A FLOAT or DOUBLE with a scale is a decimal.
void SetDriverTypeFacts(const kqcatalogreader::Cells& cells, KQColumnItem* c)
{
    using kqcatalogreader::Text;
    const QString type = Text(cells, 3).toLower();
    const QString columnType = Text(cells, 4);
    QString name = columnType;
    const qsizetype open = columnType.indexOf(QLatin1Char('('));
    if (open >= 0) {
        const qsizetype close = columnType.indexOf(QLatin1Char(')'));
        name = columnType.left(open) + (close >= 0 ? columnType.mid(close + 1) : QString());
        name.truncate(name.indexOf(QLatin1Char('(')) >= 0 ? name.indexOf(QLatin1Char('('))
                                                          : name.size());
    }
    c->m_dataType = name.trimmed().toUpper();
    const QString characters = Text(cells, 12);
    const int precision = Text(cells, 13).toInt();
    const bool hasScale = cells[14].has_value();
    const QString scale = Text(cells, 14);
    const QString octets = Text(cells, 16);
    const QString radix = QStringLiteral("10");
    std::int16_t sqlType = SQL_LONGVARBINARY;
    QString length, digits = radix, decimals;
    const auto number = [&](std::int16_t t, const char* bytes) {
        sqlType = t;
        length = QString::fromLatin1(bytes);
        decimals = QStringLiteral("0");
    };
    const auto decimal = [&] {
        sqlType = SQL_DECIMAL;
        length = QString::number(
            precision +
            (columnType.contains(QLatin1String("unsigned"), Qt::CaseInsensitive) ? 1 : 2));
        digits = QString::number(precision);
        decimals = scale;
    };
    const auto text = [&](std::int16_t t, const QString& size) {
        sqlType = t;
        length = size;
        digits.clear();
    };
    if (type == QLatin1String("tinyint"))
        number(SQL_TINYINT, "1");
    else if (type == QLatin1String("smallint"))
        number(SQL_SMALLINT, "2");
    else if (type == QLatin1String("mediumint"))
        number(SQL_INTEGER, "3");
    else if (type == QLatin1String("int"))
        number(SQL_INTEGER, "4");
    else if (type == QLatin1String("bigint"))
        number(SQL_BIGINT, "20");
    else if (type == QLatin1String("bit")) {
        sqlType = precision == 1 ? SQL_BIT : SQL_BINARY;
        length = QString::number((precision + 7) / 8);
    } else if (type == QLatin1String("decimal"))
        decimal();
    else if (type == QLatin1String("float") || type == QLatin1String("double")) {
        if (hasScale) {
            decimal();
        } else {
            sqlType = type == QLatin1String("float") ? SQL_REAL : SQL_DOUBLE;
            length = type == QLatin1String("float") ? QStringLiteral("4") : QStringLiteral("8");
        }
    } else if (type == QLatin1String("char") || type == QLatin1String("enum") ||
               type == QLatin1String("set"))
        text(SQL_WCHAR, characters);
    else if (type == QLatin1String("varchar"))
        text(SQL_WVARCHAR, characters);
    else if (type.endsWith(QLatin1String("text")))
        text(SQL_WLONGVARCHAR, characters);
    else if (type == QLatin1String("binary"))
        text(SQL_BINARY, octets);
    else if (type == QLatin1String("varbinary"))
        text(SQL_VARBINARY, octets);
    else if (type.endsWith(QLatin1String("blob")))
        text(SQL_LONGVARBINARY, octets);
    else if (type == QLatin1String("date"))
        text(SQL_TYPE_DATE, QStringLiteral("6"));
    else if (type == QLatin1String("time"))
        text(SQL_TYPE_TIME, QStringLiteral("6"));
    else if (type == QLatin1String("datetime") || type == QLatin1String("timestamp"))
        text(SQL_TYPE_TIMESTAMP, QStringLiteral("16"));
    else if (type == QLatin1String("year")) {
        sqlType = SQL_SMALLINT;
        length = QStringLiteral("2");
    }
    // Anything else (the geometries, INET6, UUID) is bytes of no stated length.
    kqcatalogreader::SetTypeFacts(c, sqlType, length, digits, decimals);
}

class MariaDbCatalog : public KQCatalogReader
{
public:
    MariaDbCatalog() : KQCatalogReader(KQ_DB_MYSQL) {}

    // information_schema keeps no snapshot: each table's definition is the server's own text of
    // it (SHOW CREATE TABLE), without the next AUTO_INCREMENT value, which rows move. A table
    // that cannot be shown (dropped meanwhile) is left out.
    int ReadDefinitions(KQConnection* connection, const QString& schema, const QStringList& tables,
                        std::map<QString, QString>* out, QString* error) const override
    {
        static const QRegularExpression next(QStringLiteral("\\sAUTO_INCREMENT=\\d+"));
        const auto quoted = [](QString name) {
            return QLatin1Char('`') + name.replace(QLatin1Char('`'), QStringLiteral("``")) +
                   QLatin1Char('`');
        };
        const QString database = DatabaseOf(connection, schema);
        for (const QString& table : tables) {
            const QString name = database.isEmpty()
                                     ? quoted(table)
                                     : quoted(database) + QLatin1Char('.') + quoted(table);
            QString text;
            QString why;
            if (!kqcatalogreader::Read(
                    connection, QStringLiteral("SHOW CREATE TABLE ") + name, {}, 2,
                    [&](const kqcatalogreader::Cells& cells) {
                        text = kqcatalogreader::Text(cells, 1);
                    },
                    &why)) {
                if (!connection->IsOpen()) {
                    if (error)
                        *error = why;
                    return 0;
                }
                continue;
            }
            (*out)[table] = text.remove(next);
        }
        return 1;
    }

    // Any DDL on a table writes its definition file again, and the file's change time is the
    // table's CREATE_TIME, in whole seconds: one read of the schema's tables tells which moved
    // since the moment's second. Where a table was made in that second itself (a change after
    // the moment would not show), the moment waits for the next second before the run reads.
    // A table without a time (a view) is not followed.
    int ReadMovedTables(KQConnection* connection, const QString& schema, const QStringList& tables,
                        KQCatalogMoment* moment, QSet<QString>* moved,
                        QString* error) const override
    {
        using kqcatalogreader::Text;
        std::map<QString, QString> times;
        QString now;
        if (!kqcatalogreader::Read(
                connection,
                QStringLiteral("SELECT TABLE_NAME, UNIX_TIMESTAMP(CREATE_TIME), "
                               "UNIX_TIMESTAMP(NOW(6)) FROM information_schema.TABLES WHERE ") +
                    QLatin1String(kDatabase),
                {DatabaseOf(connection, schema)}, 3,
                [&](const kqcatalogreader::Cells& cells) {
                    times[Text(cells, 0)] = Text(cells, 1);
                    now = Text(cells, 2);
                },
                error))
            return 0;
        const double exact = now.toDouble();
        const qint64 second = static_cast<qint64>(std::floor(exact));
        const qint64 since = moment->taken ? moment->stamp.toLongLong() : second;
        bool thisSecond = false;
        for (const QString& table : tables) {
            const auto time = times.find(table);
            if (time == times.end() || time->second.isEmpty()) {
                moved->insert(table);
                continue;
            }
            const qint64 changed = time->second.toLongLong();
            if (moment->taken) {
                if (changed >= since)
                    moved->insert(table);
                continue;
            }
            moment->marks[table] = time->second;
            thisSecond = thisSecond || changed >= second;
        }
        if (!moment->taken) {
            moment->stamp = QString::number(thisSecond ? second + 1 : second);
            if (thisSecond)
                std::this_thread::sleep_for(std::chrono::microseconds(
                    static_cast<qint64>((static_cast<double>(second + 1) - exact) * 1e6) + 20000));
        }
        moment->taken = true;
        return 1;
    }

    int ReadObjects(KQConnection* connection, const QString& schema, bool tables,
                    std::vector<KQCatalogObject>* out, QString* error,
                    KQLoadStop* stop) const override
    {
        using kqcatalogreader::Text;
        const QString database = DatabaseOf(connection, schema);
        const QString sql = QString::fromLatin1(kObjects).arg(
            QLatin1String(kDatabase), tables ? QStringLiteral("'BASE TABLE', 'SYSTEM VERSIONED'")
                                             : QStringLiteral("'VIEW'"));
        return kqcatalogreader::Read(
            connection, sql, {database}, 3,
            [&](const kqcatalogreader::Cells& cells) {
                if (!Exact(cells, database, QString()))
                    return;
                out->push_back({schema, Text(cells, 1),
                                tables ? QStringLiteral("TABLE") : QStringLiteral("VIEW")});
            },
            error, stop);
    }

    int ReadColumns(KQConnection* connection, const QString& schema, const QString& table,
                    std::vector<KQCatalogColumn>* out, QString* error,
                    KQLoadStop* stop) const override
    {
        const std::size_t first = out->size();
        return ReadColumnRows(connection, schema, table, out, error, stop) &&
               ReadChecks(connection, schema, table, out, first, error, stop) &&
               ReadVersioning(connection, schema, table, out, first, error, stop);
    }

    // Marks the columns of system-versioned tables read from first on that keep a history.
    int ReadVersioning(KQConnection* connection, const QString& schema, const QString& table,
                       std::vector<KQCatalogColumn>* out, std::size_t first, QString* error,
                       KQLoadStop* stop) const
    {
        const QString database = DatabaseOf(connection, schema);
        const QString filter = QStringLiteral(" AND TABLE_NAME = ?");
        QSet<QString> versioned;
        if (!ReadRowsOf(
                connection, QString::fromLatin1(kVersioned).arg(QLatin1String(kDatabase), filter),
                filter, database, table, 2,
                [&](const kqcatalogreader::Cells& cells) {
                    if (Exact(cells, database, table))
                        versioned.insert(kqcatalogreader::Text(cells, 1));
                },
                error, stop))
            return 0;
        for (std::size_t i = first; i < out->size(); ++i) {
            KQCatalogColumn& row = (*out)[i];
            if (versioned.contains(row.table) && row.column.m_versioning.isEmpty())
                row.column.m_versioning = QStringLiteral("YES");
            else if (row.column.m_versioning == QLatin1String("NO"))
                row.column.m_versioning.clear();
        }
        return 1;
    }

    int ReadColumnNames(KQConnection* connection, const QString& schema,
                        std::vector<KQCatalogColumn>* out, QString* error,
                        KQLoadStop* stop) const override
    {
        const QString database = DatabaseOf(connection, schema);
        return kqcatalogreader::Read(
            connection, Sql(kColumnNames), {database}, 3,
            [&](const kqcatalogreader::Cells& cells) {
                if (!Exact(cells, database, QString()))
                    return;
                KQCatalogColumn row;
                row.table = kqcatalogreader::Text(cells, 1);
                row.column.m_columnName = kqcatalogreader::Text(cells, 2);
                out->push_back(std::move(row));
            },
            error, stop);
    }

    // The CHECK constraints onto the columns read from first on.
    int ReadChecks(KQConnection* connection, const QString& schema, const QString& table,
                   std::vector<KQCatalogColumn>* out, std::size_t first, QString* error,
                   KQLoadStop* stop) const
    {
        using kqcatalogreader::Text;
        const QString database = DatabaseOf(connection, schema);
        const QString filter = QStringLiteral(" AND TABLE_NAME = ?");
        const QString sql = QString::fromLatin1(kChecks).arg(filter);
        // Each table's rows, which come together.
        QHash<QString, std::pair<std::size_t, std::size_t>> rowsOf;
        for (std::size_t i = first; i < out->size(); ++i) {
            auto& range = rowsOf[(*out)[i].table];
            if (range.second == 0)
                range.first = i;
            range.second = i + 1;
        }
        return ReadRowsOf(
            connection, sql, filter, database, table, 5,
            [&](const kqcatalogreader::Cells& cells) {
                if (!Exact(cells, database, table))
                    return;
                const QString clause = Text(cells, 4);
                const QStringList columns = Text(cells, 3) == QLatin1String("Column")
                                                ? QStringList{Text(cells, 2)}
                                                : QuotedNames(clause);
                const auto range = rowsOf.value(Text(cells, 1));
                for (std::size_t i = range.first; i < range.second; ++i) {
                    KQCatalogColumn& row = (*out)[i];
                    // A CHECK that names no column is the table's: shown once, with its first
                    // column (the rows come in the columns' order).
                    if (columns.isEmpty() ? i != range.first
                                          : !columns.contains(row.column.m_columnName,
                                                              Qt::CaseInsensitive))
                        continue;
                    QString& checks = row.column.m_checks;
                    checks += (checks.isEmpty() ? QString() : QStringLiteral(" AND ")) +
                              QStringLiteral("CHECK (") + clause + QLatin1Char(')');
                }
            },
            error, stop);
    }

    int ReadColumnRows(KQConnection* connection, const QString& schema, const QString& table,
                       std::vector<KQCatalogColumn>* out, QString* error, KQLoadStop* stop) const
    {
        using kqcatalogreader::Text;
        const QString database = DatabaseOf(connection, schema);
        const QString filter = QStringLiteral(" AND TABLE_NAME = ?");
        return ReadRowsOf(
            connection, QString::fromLatin1(kColumns).arg(QLatin1String(kDatabase), filter), filter,
            database, table, 17,
            [&](const kqcatalogreader::Cells& cells) {
                if (!Exact(cells, database, table))
                    return;
                KQCatalogColumn row;
                row.table = Text(cells, 1);
                KQColumnItem& c = row.column;
                c.m_columnName = Text(cells, 2);
                c.m_dataType = Text(cells, 3);
                c.m_nativeType = Text(cells, 4);
                c.m_allowNulls = Text(cells, 5) == QLatin1String("1") ? QStringLiteral("N")
                                                                      : QStringLiteral("Y");
                // A text default comes quoted; none reads as the word NULL on a column that
                // takes NULL and as nothing on one that does not, as the driver lists it.
                if (cells[6])
                    c.m_defaultValue = WithoutOwnDatabase(*cells[6], Text(cells, 0));
                else if (c.m_allowNulls == QLatin1String("Y"))
                    c.m_defaultValue = QStringLiteral("NULL");
                const QString extra = Text(cells, 7);
                if (extra.contains(QLatin1String("auto_increment"), Qt::CaseInsensitive)) {
                    c.m_identity = QStringLiteral("AUTO_INCREMENT");
                    if (!cells[6])
                        c.m_defaultValue.clear(); // the driver lists no default at all
                }
                if (extra.contains(QLatin1String("INVISIBLE"), Qt::CaseInsensitive))
                    c.m_invisible = QStringLiteral("INVISIBLE");
                // Marked now, kept only where the table is versioned (ReadVersioning).
                if (extra.contains(QLatin1String("WITHOUT SYSTEM VERSIONING"), Qt::CaseInsensitive))
                    c.m_versioning = QStringLiteral("NO");
                const qsizetype onUpdate =
                    extra.indexOf(QLatin1String("on update "), 0, Qt::CaseInsensitive);
                if (onUpdate >= 0)
                    c.m_onUpdate = extra.mid(onUpdate + 10).trimmed();
                c.m_characterSet = Text(cells, 8);
                c.m_collation = Text(cells, 9);
                c.m_comment = Text(cells, 10);
                const QString expression = Text(cells, 11);
                if (!expression.isEmpty()) {
                    c.m_generationExpression = expression;
                    c.m_generated = extra.contains(QLatin1String("STORED"), Qt::CaseInsensitive) ||
                                            extra.contains(QLatin1String("PERSISTENT"),
                                                           Qt::CaseInsensitive)
                                        ? QStringLiteral("STORED")
                                        : QStringLiteral("VIRTUAL");
                }
                c.m_timePrecision = Text(cells, 15);
                c.m_members = MembersOf(c.m_dataType, c.m_nativeType);
                SetDriverTypeFacts(cells, &c);
                out->push_back(std::move(row));
            },
            error, stop);
    }

    int ReadPrimaryKey(KQConnection* connection, const QString& schema, const QString& table,
                       KQPrimaryKeyArray* out, QString* error) const override
    {
        using kqcatalogreader::Text;
        const QString database = DatabaseOf(connection, schema);
        return ReadRowsOf(
            connection, Sql(kKey), QStringLiteral(" AND TABLE_NAME = ?"), database, table, 4,
            [&](const kqcatalogreader::Cells& cells) {
                if (!Exact(cells, database, table))
                    return;
                KQPrimaryKeyItem item;
                item.m_pkName = QStringLiteral("PRIMARY");
                item.m_columnName = Text(cells, 2);
                item.m_keySeq = Text(cells, 3);
                item.m_tableName = table;
                item.m_dbType = KQ_DB_MYSQL;
                out->AddPrimaryKey(&item);
            },
            error);
    }

    int ReadIndexes(KQConnection* connection, const QString& schema, const QString& table,
                    KQIndexArray* out, QString* error) const override
    {
        using kqcatalogreader::Text;
        const QString database = DatabaseOf(connection, schema);
        QSet<QString> ignored;
        QString unread;
        ReadRowsOf(
            connection, Sql(kIgnoredIndexes), QStringLiteral(" AND TABLE_NAME = ?"), database,
            table, 3,
            [&](const kqcatalogreader::Cells& cells) {
                if (Exact(cells, database, table))
                    ignored.insert(Text(cells, 2));
            },
            &unread);
        return ReadRowsOf(
            connection, Sql(kIndexes), QStringLiteral(" AND TABLE_NAME = ?"), database, table, 8,
            [&](const kqcatalogreader::Cells& cells) {
                if (!Exact(cells, database, table))
                    return;
                KQIndexItem item;
                item.m_indexName = Text(cells, 2);
                item.m_unique = Text(cells, 3) == QLatin1String("0") ? QStringLiteral("YES")
                                                                     : QStringLiteral("NO");
                item.m_columnName = Text(cells, 4);
                const QString order = Text(cells, 5);
                item.m_sortType = order == QLatin1String("A")   ? QStringLiteral("ASC")
                                  : order == QLatin1String("D") ? QStringLiteral("DESC")
                                                                : QString();
                item.m_prefixLength = Text(cells, 6);
                item.m_kind = Text(cells, 7).toUpper();
                if (ignored.contains(item.m_indexName))
                    item.m_ignored = QStringLiteral("YES");
                item.m_dbType = KQ_DB_MYSQL;
                out->AddIndex(&item);
            },
            error);
    }

    int ReadForeignKeys(KQConnection* connection, const QString& schema, const QString& table,
                        KQForeignKeyArray* out, QString* error) const override
    {
        using kqcatalogreader::Text;
        const QString database = DatabaseOf(connection, schema);
        const QString filter = QStringLiteral(" AND TABLE_NAME = ?");
        std::vector<kqcatalogreader::Cells> columns;
        if (!ReadRowsOf(
                connection, Sql(kForeignKeys), filter, database, table, 7,
                [&](const kqcatalogreader::Cells& cells) {
                    if (Exact(cells, database, table))
                        columns.push_back(cells);
                },
                error))
            return 0;
        if (columns.empty())
            return 1;
        // A key's rules by its name, which the server matches without regard to case.
        QHash<QString, std::pair<QString, QString>> rules;
        if (!ReadRowsOf(
                connection, QString::fromLatin1(kForeignKeyRules), filter, database, table, 5,
                [&](const kqcatalogreader::Cells& cells) {
                    if (Exact(cells, database, table))
                        rules.insert(Text(cells, 2).toLower(), {Text(cells, 3), Text(cells, 4)});
                },
                error))
            return 0;
        for (const kqcatalogreader::Cells& cells : columns) {
            const auto rule = rules.constFind(Text(cells, 2).toLower());
            if (rule == rules.constEnd())
                continue; // dropped between the two reads
            KQForeignKeyItem item;
            item.m_fkName = Text(cells, 2);
            // A key to a table of the same database names no database (statements write
            // the referenced table under the owner they write the key's table under).
            const QString referenced = Text(cells, 3);
            if (referenced != Text(cells, 0))
                item.m_pkSchema = referenced;
            item.m_pkTable = Text(cells, 4);
            item.m_pkColumn = Text(cells, 5);
            item.m_fkColumn = Text(cells, 6);
            item.m_updateRule = kqcatalogreader::RuleText(rule->first);
            item.m_deleteRule = kqcatalogreader::RuleText(rule->second);
            item.m_fkSchema = Text(cells, 0);
            item.m_fkTable = table;
            item.m_dbType = KQ_DB_MYSQL;
            out->AddForeignKey(&item);
        }
        return 1;
    }

    bool HasProcedures() const override { return true; }
    int ReadProcedures(KQConnection* connection, const QString& schema, QStringList* out,
                       QString* error, KQLoadStop* stop) const override
    {
        const QString database = DatabaseOf(connection, schema);
        return kqcatalogreader::Read(
            connection, QString::fromLatin1(kProcedures), {database}, 2,
            [&](const kqcatalogreader::Cells& cells) {
                if (Exact(cells, database, QString()))
                    *out << kqcatalogreader::Text(cells, 1);
            },
            error, stop);
    }

    // Routine names are the same in any case; only the database is kept exactly.
    int ReadProcedureText(KQConnection* connection, const QString& schema, const QString& name,
                          QString* out, QString* error) const override
    {
        const QString database = DatabaseOf(connection, schema);
        const QString sql = QString::fromLatin1(kProcedureText)
                                .arg(QStringLiteral("COALESCE(NULLIF(?, ''), DATABASE())"));
        return kqcatalogreader::Read(
            connection, sql, {database, name, database, name, database, name}, 2,
            [&](const kqcatalogreader::Cells& cells) {
                if (Exact(cells, database, QString()))
                    *out += kqcatalogreader::Text(cells, 1);
            },
            error);
    }
};

} // namespace

namespace kqcatalogreader {

const KQCatalogReader& MariaDbCatalog()
{
    static const ::MariaDbCatalog reader;
    return reader;
}

} // namespace kqcatalogreader
