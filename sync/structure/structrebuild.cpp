// A SQLite table made again with another primary key or other foreign keys, SQLite's own way
// for what its ALTER TABLE cannot do, in one transaction: the new table under a free name, written
// by the CREATE TABLE writer with every column, CHECK, collation, UNIQUE constraint and option as
// the table has them; every row copied (with its rowid where the table keeps one apart from its
// columns); the old table dropped and the new one renamed; its indexes and triggers made again
// from the text sqlite_master holds; its AUTOINCREMENT counter put back.
//
// Foreign key enforcement is switched off around the transaction where the connection has it
// on (SQLite takes that switch only outside a transaction): dropping the old table would else
// run the ON DELETE actions of the tables that refer to it. The rename runs with
// legacy_alter_table on, so that it does not read the views over the table while the table is
// away; they read the new table afterwards as they read the old one.
//
// Before anything runs, rows that a new primary key or a new foreign key would refuse are
// counted and the copy is refused naming them. Afterwards the row count and the foreign key
// checks of the table and of the tables that refer to it are compared with those before; any
// difference or failure rolls the whole change back.

#include "sync/structure/structsyncparts.h"

#include "dbaccess/catalog/catalog.h"
#include "dbaccess/connection.h"
#include "dbaccess/dbms/catalogreader.h"
#include "dbaccess/odbc/dberror.h"
#include "dbaccess/odbc/statement.h"
#include "dbaccess/schema/keyitems.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "sync/structure/ddl/ddlscript.h"
#include "sync/rows/rowsync.h"

#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <optional>

namespace kqstructsync {

namespace {

using Rows = std::vector<QStringList>;

QString Q(const QString& name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

QString Literal(const QString& text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) +
           QLatin1Char('\'');
}

QString QuotedList(const QStringList& names)
{
    QStringList quoted;
    for (const QString& name : names)
        quoted << Q(name);
    return quoted.join(QStringLiteral(", "));
}

// The rows of a query (each its first `columns` cells, NULL as a null text) with the texts
// bound; false with the driver's text.
bool Query(KQConnection* connection, const QString& sql, const QStringList& params, int columns,
           Rows* out, QString* error)
{
    out->clear();
    try {
        odbc::Statement st(*connection->Database());
        if (!st.ok()) {
            *error = KQGetOdbcErrorText(nullptr, connection);
            return false;
        }
        const SQLRETURN rc =
            params.isEmpty() ? st.execDirect(sql) : KQExecWithTextParams(st, sql, params);
        if (!odbc::Succeeded(rc)) {
            *error = KQGetOdbcErrorText(st.handle(), connection);
            return false;
        }
        for (;;) {
            const SQLRETURN f = st.fetch();
            if (f == SQL_NO_DATA)
                break;
            if (!odbc::Succeeded(f)) {
                *error = KQGetOdbcErrorText(st.handle(), connection);
                return false;
            }
            QStringList row;
            for (int i = 1; i <= columns; ++i) {
                std::optional<QString> text;
                if (!odbc::Succeeded(st.getText(static_cast<SQLUSMALLINT>(i), &text))) {
                    *error = KQGetOdbcErrorText(st.handle(), connection);
                    return false;
                }
                row << (text ? *text : QString());
            }
            out->push_back(row);
        }
    } catch (const std::exception& e) {
        *error = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

// The first cell of a one-row query; nullopt with the driver's text.
std::optional<QString> Value(KQConnection* connection, const QString& sql,
                             const QStringList& params, QString* error)
{
    Rows rows;
    if (!Query(connection, sql, params, 1, &rows, error))
        return std::nullopt;
    if (rows.empty()) {
        *error = QStringLiteral("The query gave no row: ") + sql;
        return std::nullopt;
    }
    return rows.front().value(0);
}

// What the table is, as SQLite's pragmas and its CREATE text tell it: what the table made
// again must hold the same (its keys apart).
struct Shape
{
    QString sql;
    Rows columns;            // name, type, notnull, dflt_value, hidden in order
    QStringList key;         // the primary key's columns in key order
    QStringList uniques;     // each UNIQUE constraint's parts ("a desc NOCASE,b asc BINARY")
    QString options;         // "wr strict" flags
    // each key's "table|from,..|to,..|update|delete|match|deferred", sorted
    QStringList foreignKeys;
};

bool ReadShape(KQConnection* connection, const QString& table, Shape* out, QString* error)
{
    Rows rows;
    if (!Query(connection,
               QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?"),
               {table}, 1, &rows, error))
        return false;
    if (rows.empty()) {
        *error = QStringLiteral("Table '%1' was not found.").arg(table);
        return false;
    }
    out->sql = rows.front().value(0);
    if (!Query(connection,
               QStringLiteral("SELECT name, type, \"notnull\", dflt_value, hidden, pk FROM "
                              "pragma_table_xinfo(?) ORDER BY cid"),
               {table}, 6, &rows, error))
        return false;
    out->columns.clear();
    std::map<int, QString> key;
    for (const QStringList& row : rows) {
        out->columns.push_back(row.mid(0, 5));
        if (row.value(5).toInt() > 0)
            key[row.value(5).toInt()] = row.value(0);
    }
    out->key.clear();
    for (const auto& [position, name] : key)
        out->key << name;
    if (!Query(connection,
               QStringLiteral("SELECT (SELECT group_concat(x.name || ' ' || CASE WHEN x.\"desc\" "
                              "THEN 'desc' ELSE 'asc' END || ' ' || x.coll, ',') FROM "
                              "pragma_index_xinfo(l.name) x WHERE x.key = 1) FROM "
                              "pragma_index_list(?) l WHERE l.origin = 'u'"),
               {table}, 1, &rows, error))
        return false;
    out->uniques.clear();
    for (const QStringList& row : rows)
        out->uniques << row.value(0);
    out->uniques.sort();
    if (!Query(connection,
               QStringLiteral("SELECT wr || ' ' || strict FROM pragma_table_list WHERE schema = "
                              "'main' AND name = ?"),
               {table}, 1, &rows, error))
        return false;
    out->options = rows.empty() ? QString() : rows.front().value(0);
    if (!Query(connection,
               QStringLiteral("SELECT id, \"table\", \"from\", \"to\", on_update, on_delete, "
                              "\"match\" FROM pragma_foreign_key_list(?) ORDER BY id, seq"),
               {table}, 7, &rows, error))
        return false;
    out->foreignKeys.clear();
    // SQLite numbers the keys from the last declared one; the text says which it checks at
    // COMMIT.
    const KQSqliteDeclared declared = KQSqliteDeclaredOf(out->sql);
    auto deferred = [&](const QString& keyId) {
        const int count = static_cast<int>(declared.foreignKeys.size());
        const int at = count - 1 - keyId.toInt();
        return at >= 0 && at < count && declared.foreignKeys[static_cast<std::size_t>(at)].deferred
                   ? QStringLiteral("D")
                   : QString();
    };
    QString id;
    QStringList from;
    QStringList to;
    QString rest;
    QString parent;
    auto flush = [&] {
        if (!id.isNull())
            out->foreignKeys << parent.toLower() + QLatin1Char('|') + from.join(QLatin1Char(',')) +
                                    QLatin1Char('|') + to.join(QLatin1Char(',')) +
                                    QLatin1Char('|') + rest + QLatin1Char('|') + deferred(id);
    };
    for (const QStringList& row : rows) {
        if (row.value(0) != id) {
            flush();
            id = row.value(0);
            parent = row.value(1);
            rest = row.mid(4, 3).join(QLatin1Char('|')).toUpper();
            from.clear();
            to.clear();
        }
        from << row.value(2);
        to << row.value(3);
    }
    flush();
    out->foreignKeys.sort();
    return true;
}

// The foreign keys of the rows as ReadShape lists them once SQLite holds them: the referenced
// columns the key names (a key written without them refers to the parent's key, which the
// catalog gives), no rule as NO ACTION.
QStringList ExpectedForeignKeys(const KQForeignKeyArray& rows)
{
    QStringList out;
    QString name;
    QStringList from;
    QStringList to;
    QString parent;
    QString rules;
    bool any = false;
    auto flush = [&] {
        if (any)
            out << parent.toLower() + QLatin1Char('|') + from.join(QLatin1Char(',')) +
                       QLatin1Char('|') + to.join(QLatin1Char(',')) + QLatin1Char('|') + rules;
    };
    auto rule = [](const QString& text) {
        return text.isEmpty() ? QStringLiteral("NO ACTION") : text.toUpper();
    };
    for (const auto& row : rows) {
        if (!any || row->m_fkName != name) {
            flush();
            any = true;
            name = row->m_fkName;
            parent = row->m_pkTable;
            rules = rule(row->m_updateRule) + QLatin1Char('|') + rule(row->m_deleteRule) +
                    QStringLiteral("|NONE|") +
                    (row->m_deferrable.contains(QLatin1String("DEFERRED"), Qt::CaseInsensitive)
                         ? QStringLiteral("D")
                         : QString());
            from.clear();
            to.clear();
        }
        from << row->m_fkColumn;
        to << row->m_pkColumn;
    }
    flush();
    out.sort();
    return out;
}

// What the new table lacks or holds otherwise than the old one; empty where it is the same
// (its keys as asked).
QString ShapeDifference(const Shape& old, const Shape& made, const QStringList& key,
                        const KQForeignKeyArray& foreignKeys)
{
    if (old.columns != made.columns)
        return QStringLiteral("its columns (names, types, defaults, nullability, generated "
                              "columns)");
    const KQSqliteDeclared a = KQSqliteDeclaredOf(old.sql);
    const KQSqliteDeclared b = KQSqliteDeclaredOf(made.sql);
    for (const auto& [name, column] : a.columns) {
        const auto found = b.columns.find(name);
        if (found == b.columns.end() || found->second.collation != column.collation ||
            found->second.checks != column.checks ||
            found->second.autoincrement != column.autoincrement)
            return QStringLiteral("the COLLATE, CHECK or AUTOINCREMENT clauses of column '%1'")
                .arg(name);
    }
    QStringList checksA;
    QStringList checksB;
    for (const auto& check : a.tableChecks)
        checksA << check.text;
    for (const auto& check : b.tableChecks)
        checksB << check.text;
    if (checksA != checksB)
        return QStringLiteral("its CHECK constraints");
    if (old.uniques != made.uniques)
        return QStringLiteral("its UNIQUE constraints");
    if (old.options != made.options)
        return QStringLiteral("its options (WITHOUT ROWID, STRICT)");
    if (made.key != key)
        return QStringLiteral("the primary key asked for");
    if (made.foreignKeys != ExpectedForeignKeys(foreignKeys))
        return QStringLiteral("the foreign keys asked for");
    return {};
}

// The rows of foreign key checks that fail on the table and on the tables that refer to it;
// false with the driver's text (a key whose parent has no such unique key: "foreign key
// mismatch").
bool ForeignKeyFailures(KQConnection* connection, const QStringList& tables, qint64* count,
                        QString* error)
{
    *count = 0;
    for (const QString& table : tables) {
        Rows rows;
        if (!Query(connection, QStringLiteral("PRAGMA foreign_key_check(%1)").arg(Q(table)), {}, 1,
                   &rows, error))
            return false;
        *count += static_cast<qint64>(rows.size());
    }
    return true;
}

QString Rows1(qint64 n)
{
    return n == 1 ? QStringLiteral("1 row") : QStringLiteral("%1 rows").arg(n);
}

// A free name for the new table beside the old one.
bool FreeName(KQConnection* connection, const QString& table, QString* name, QString* error)
{
    for (int i = 0; i < 1000; ++i) {
        *name = table + QStringLiteral("_rebuilt") + (i ? QString::number(i) : QString());
        const std::optional<QString> taken = Value(
            connection,
            QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = ? COLLATE NOCASE"),
            {*name}, error);
        if (!taken)
            return false;
        if (taken->toInt() == 0)
            return true;
    }
    *error = QStringLiteral("No free name was found for the new table.");
    return false;
}

// A clause of the table's CREATE text that SQLite's pragmas do not show, and so the table made
// again would lose: a constraint's ON CONFLICT other than the usual ABORT (a foreign key's
// INITIALLY DEFERRED is read with the key and written again). Names, strings and comments are
// passed over. Empty when there is none.
QString ClauseNotCarried(const QString& createSql)
{
    QString words;
    words.reserve(createSql.size());
    for (qsizetype i = 0; i < createSql.size();) {
        const QChar c = createSql[i];
        QChar close;
        if (c == u'\'' || c == u'"' || c == u'`')
            close = c;
        else if (c == u'[')
            close = u']';
        if (!close.isNull()) {
            qsizetype j = i + 1;
            for (; j < createSql.size(); ++j) {
                if (createSql[j] != close)
                    continue;
                if (close != u']' && j + 1 < createSql.size() && createSql[j + 1] == close) {
                    ++j;
                    continue;
                }
                break;
            }
            words += u' ';
            i = j + 1;
        } else if (c == u'-' && i + 1 < createSql.size() && createSql[i + 1] == u'-') {
            const qsizetype end = createSql.indexOf(u'\n', i);
            words += u' ';
            i = end < 0 ? createSql.size() : end;
        } else if (c == u'/' && i + 1 < createSql.size() && createSql[i + 1] == u'*') {
            const qsizetype end = createSql.indexOf(QLatin1String("*/"), i + 2);
            words += u' ';
            i = end < 0 ? createSql.size() : end + 2;
        } else {
            words += c;
            ++i;
        }
    }
    static const QRegularExpression conflict(
        QStringLiteral("\\bon\\s+conflict\\s+(rollback|fail|ignore|replace)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = conflict.match(words);
    if (m.hasMatch())
        return QStringLiteral("ON CONFLICT ") + m.captured(1).toUpper();
    return {};
}

// The refusals before anything runs: rows a new key or a new foreign key would refuse.
QString RowsRefused(KQConnection* connection, const QString& table, const Shape& old,
                    const TableKeys& keys, QString* error)
{
    if (keys.changesKey && !keys.keyColumns.isEmpty()) {
        QStringList notNull;
        for (const QString& column : keys.keyColumns)
            notNull << Q(column) + QStringLiteral(" IS NOT NULL");
        const std::optional<QString> twice = Value(
            connection,
            QStringLiteral("SELECT coalesce(sum(n), 0) FROM (SELECT count(*) AS n FROM %1 WHERE "
                           "%2 GROUP BY %3 HAVING count(*) > 1)")
                .arg(Q(table), notNull.join(QStringLiteral(" AND ")), QuotedList(keys.keyColumns)),
            {}, error);
        if (!twice)
            return {};
        if (twice->toLongLong() > 0)
            return QStringLiteral("Table '%1' holds %2 whose values of (%3) are not unique: "
                                  "they break the new primary key.")
                .arg(table, Rows1(twice->toLongLong()), keys.keyColumns.join(QStringLiteral(", ")));
        // One INTEGER column is the row's own number (its rowid): SQLite would make up a value
        // where there is none and change or refuse one that is no integer.
        const bool rowid = !old.options.startsWith(QLatin1Char('1'));
        const auto column =
            std::find_if(old.columns.begin(), old.columns.end(), [&](const QStringList& c) {
                return keys.keyColumns.size() == 1 && c.value(0) == keys.keyColumns.front();
            });
        if (rowid && column != old.columns.end() &&
            column->value(1).compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0) {
            const std::optional<QString> other =
                Value(connection,
                      QStringLiteral("SELECT count(*) FROM %1 WHERE typeof(%2) <> 'integer'")
                          .arg(Q(table), Q(keys.keyColumns.front())),
                      {}, error);
            if (!other)
                return {};
            if (other->toLongLong() > 0)
                return QStringLiteral("Table '%1' holds %2 whose '%3' is no integer or none: as "
                                      "SQLite's INTEGER PRIMARY KEY (the row's own number) the "
                                      "value would be made up, changed or refused.")
                    .arg(table, Rows1(other->toLongLong()), keys.keyColumns.front());
        }
    }
    for (const QString& name : keys.newForeignKeys) {
        QStringList from;
        QStringList to;
        QString parent;
        for (const auto& row : keys.foreignKeys)
            if (row->m_fkName == name) {
                from << row->m_fkColumn;
                to << row->m_pkColumn;
                parent = row->m_pkTable;
            }
        QStringList present;
        QStringList match;
        for (int i = 0; i < from.size(); ++i) {
            present << QStringLiteral("c.") + Q(from[i]) + QStringLiteral(" IS NOT NULL");
            match << QStringLiteral("p.") + Q(to.value(i)) + QStringLiteral(" = c.") + Q(from[i]);
        }
        const std::optional<QString> orphans = Value(
            connection,
            QStringLiteral("SELECT count(*) FROM %1 c WHERE %2 AND NOT EXISTS (SELECT 1 FROM %3 "
                           "p WHERE %4)")
                .arg(Q(table), present.join(QStringLiteral(" AND ")), Q(parent),
                     match.join(QStringLiteral(" AND "))),
            {}, error);
        if (!orphans)
            return {};
        if (orphans->toLongLong() > 0)
            return QStringLiteral("Table '%1' holds %2 whose (%3) has no row in '%4' (%5): they "
                                  "break the new foreign key.")
                .arg(table, Rows1(orphans->toLongLong()), from.join(QStringLiteral(", ")), parent,
                     to.join(QStringLiteral(", ")));
    }
    return {};
}

// A session setting read as a number.
std::optional<int> Pragma(KQConnection* connection, const char* name, QString* error)
{
    const std::optional<QString> value =
        Value(connection, QStringLiteral("PRAGMA ") + QLatin1String(name), {}, error);
    if (!value)
        return std::nullopt;
    return value->toInt();
}

} // namespace

KQStructSyncResult RebuildTable(KQTableInfo* target, TableKeys& keys, const QString& what,
                                KQScriptSink* script)
{
    KQStructSyncResult r;
    KQConnection* connection = target->m_connection;
    const QString table = target->m_name;
    const QString kept = keys.added ? QStringLiteral("\r\nNothing was changed.")
                                    : QStringLiteral("\r\nNothing was changed; the previous %1 "
                                                     "was kept.")
                                          .arg(what);
    auto fail = [&](const QString& text) {
        r.errorText = text + kept;
        return r;
    };
    const RealTableReads reads(connection);
    QString error;
    Shape old;
    if (!ReadShape(connection, table, &old, &error))
        return fail(QStringLiteral("Table '%1' could not be read. %2").arg(table, error));
    // What does not change stays as it is.
    if (!keys.changesKey)
        keys.keyColumns = old.key;
    if (!keys.changesForeignKeys &&
        !KQGetForeignKeyProperties(connection, table, &keys.foreignKeys, &error))
        return fail(QStringLiteral("The foreign keys of table '%1' could not be read. %2")
                        .arg(table, error));
    // The writer knows no generated column's expression.
    for (const QStringList& column : old.columns)
        if (column.value(4).toInt() != 0)
            return fail(QStringLiteral("Table '%1' has a generated column ('%2'), which the table "
                                       "made again would not carry.")
                            .arg(table, column.value(0)));
    const QString clause = ClauseNotCarried(old.sql);
    if (!clause.isEmpty())
        return fail(QStringLiteral("Table '%1' declares %2, which SQLite does not show in its "
                                   "catalog and the table made again would not carry.")
                        .arg(table, clause));
    const QString refusal = RowsRefused(connection, table, old, keys, &error);
    if (!refusal.isEmpty())
        return fail(refusal);
    if (!error.isEmpty())
        return fail(
            QStringLiteral("The rows of table '%1' could not be checked. %2").arg(table, error));

    // The new table's definition.
    QString newName;
    if (!FreeName(connection, table, &newName, &error))
        return fail(error);
    QStringList uniques;
    for (const QString& unique : old.uniques) {
        QStringList parts;
        for (const QString& part : unique.split(QLatin1Char(','))) {
            const QStringList words = part.split(QLatin1Char(' '));
            // The name may hold blanks: the order and the collation are the last two words.
            const QString collation = words.value(words.size() - 1);
            const bool descending = words.value(words.size() - 2) == QLatin1String("desc");
            const QString column = words.mid(0, words.size() - 2).join(QLatin1Char(' '));
            parts << Q(column) +
                         (collation.compare(QLatin1String("BINARY"), Qt::CaseInsensitive) == 0
                              ? QString()
                              : QStringLiteral(" COLLATE ") + collation) +
                         (descending ? QStringLiteral(" DESC") : QString());
        }
        uniques << QStringLiteral(" UNIQUE (") + parts.join(QStringLiteral(", ")) +
                       QLatin1Char(')');
    }
    KQTableInfo whole;
    whole.m_connection = connection;
    whole.m_name = table;
    whole.m_kind = KQ_OBJ_TABLE;
    QString create = KQCreateSqliteTableWithKeys(
        &whole, {Q(newName), keys.keyColumns, keys.foreignKeys, uniques}, &error);
    if (create.isEmpty())
        return fail(error.isEmpty() ? KQStatementNotBuiltText(table) : error);
    const bool withoutRowid = old.options.startsWith(QLatin1Char('1'));
    QStringList options;
    if (old.options.endsWith(QLatin1Char('1')))
        options << QStringLiteral("STRICT");
    if (withoutRowid)
        options << QStringLiteral("WITHOUT ROWID");
    if (!options.isEmpty())
        create += QLatin1Char(' ') + options.join(QStringLiteral(", "));

    // The rows: the columns SQLite stores (a generated one is computed), and the rowid where it
    // is no column of the new table.
    QStringList columns;
    for (const QStringList& column : old.columns)
        if (column.value(4).toInt() == 0)
            columns << Q(column.value(0));
    const auto keyColumn =
        std::find_if(old.columns.begin(), old.columns.end(), [&](const QStringList& c) {
            return keys.keyColumns.size() == 1 && c.value(0) == keys.keyColumns.front();
        });
    const bool newRowidColumn =
        keyColumn != old.columns.end() &&
        keyColumn->value(1).compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0;
    if (!withoutRowid && !newRowidColumn)
        columns.prepend(QStringLiteral("rowid"));
    QStringList statements;
    statements << create
               << QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3")
                      .arg(Q(newName), columns.join(QStringLiteral(", ")), Q(table))
               << QStringLiteral("DROP TABLE ") + Q(table)
               << QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(Q(newName), Q(table));
    Rows objects;
    if (!Query(connection,
               QStringLiteral("SELECT sql FROM sqlite_master WHERE tbl_name = ? COLLATE NOCASE AND "
                              "type IN ('index', 'trigger') AND sql IS NOT NULL ORDER BY type, "
                              "rowid"),
               {table}, 1, &objects, &error))
        return fail(QStringLiteral("The indexes and triggers of table '%1' could not be read. %2")
                        .arg(table, error));
    for (const QStringList& object : objects)
        statements << object.value(0);
    // The AUTOINCREMENT counter, which may stand above the largest key left.
    Rows sequence;
    const bool hasSequence =
        Query(connection,
              QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ? COLLATE NOCASE"),
              {table}, 1, &sequence, &error) &&
        !sequence.empty();
    if (hasSequence)
        statements << QStringLiteral("UPDATE sqlite_sequence SET seq = %1 WHERE name = %2")
                          .arg(sequence.front().value(0).toLongLong())
                          .arg(Literal(table));
    r.statement = statements.join(QStringLiteral("\r\n"));

    Rows children;
    if (!Query(connection,
               QStringLiteral("SELECT DISTINCT m.name FROM sqlite_master m JOIN "
                              "pragma_foreign_key_list(m.name) f WHERE m.type = 'table' AND "
                              "f.\"table\" = ? COLLATE NOCASE AND m.name <> ? COLLATE NOCASE"),
               {table, table}, 1, &children, &error))
        return fail(QStringLiteral("The tables that refer to table '%1' could not be read. %2")
                        .arg(table, error));
    QStringList checked{table};
    for (const QStringList& child : children)
        checked << child.value(0);

    if (script) {
        script->SetTarget(connection->m_dbType);
        QStringList lines{QStringLiteral("PRAGMA foreign_keys = OFF"), QStringLiteral("BEGIN"),
                          QStringLiteral("PRAGMA legacy_alter_table = ON")};
        lines << statements;
        for (const QString& name : checked)
            lines << QStringLiteral("PRAGMA foreign_key_check(%1)").arg(Q(name));
        lines << QStringLiteral("PRAGMA legacy_alter_table = OFF") << QStringLiteral("COMMIT");
        r.statement = lines.join(QStringLiteral("\r\n"));
        for (const QString& line : lines) {
            // CREATE INDEX keeps its line end, as the other copies write it.
            const bool createIndex =
                line.startsWith(QLatin1String("CREATE"), Qt::CaseInsensitive) &&
                line.contains(QLatin1String(" INDEX "), Qt::CaseInsensitive);
            if (!script->WriteLine(line +
                                   (createIndex ? QStringLiteral(";\r\n") : QStringLiteral(";")))) {
                r.errorText = script->ErrorText();
                return r;
            }
        }
        r.result = 1;
        return r;
    }

    if (connection->m_inTransaction)
        return fail(QStringLiteral("A transaction is open on the connection of table '%1'; "
                                   "the table is made again only in a transaction of its own.")
                        .arg(table));
    const std::optional<int> enforced = Pragma(connection, "foreign_keys", &error);
    const std::optional<int> legacy = Pragma(connection, "legacy_alter_table", &error);
    if (!enforced || !legacy)
        return fail(QStringLiteral("The session settings of the connection could not be read. ") +
                    error);
    if (*enforced && (!Run(connection, QStringLiteral("PRAGMA foreign_keys = OFF"), &error) ||
                      Pragma(connection, "foreign_keys", &error).value_or(1) != 0))
        return fail(QStringLiteral("Foreign key enforcement could not be switched off for the "
                                   "change. ") +
                    error);
    // The session's own settings come back whatever happens.
    struct Restore
    {
        KQConnection* connection;
        int enforced;
        int legacy;
        ~Restore()
        {
            QString ignored;
            if (!legacy)
                Run(connection, QStringLiteral("PRAGMA legacy_alter_table = OFF"), &ignored);
            if (enforced)
                Run(connection, QStringLiteral("PRAGMA foreign_keys = ON"), &ignored);
        }
    } restore{connection, *enforced, *legacy};

    QString failedSql;
    auto attempt = [&]() -> bool {
        if (!Run(connection, QStringLiteral("BEGIN IMMEDIATE"), &error)) {
            failedSql = QStringLiteral("BEGIN IMMEDIATE");
            return false;
        }
        if (!Run(connection, QStringLiteral("PRAGMA legacy_alter_table = ON"), &error))
            return false;
        const QString count = QStringLiteral("SELECT count(*) FROM ") + Q(table);
        const std::optional<QString> before = Value(connection, count, {}, &error);
        qint64 failuresBefore = 0;
        if (!before || !ForeignKeyFailures(connection, checked, &failuresBefore, &error))
            return false;
        for (int i = 0; i < statements.size(); ++i) {
            if (!Run(connection, statements[i], &error)) {
                failedSql = statements[i];
                return false;
            }
            if (i == 0) {
                Shape made;
                if (!ReadShape(connection, newName, &made, &error))
                    return false;
                const QString differs =
                    ShapeDifference(old, made, keys.keyColumns, keys.foreignKeys);
                if (!differs.isEmpty()) {
                    error = QStringLiteral("The table made again would not hold %1 as table "
                                           "'%2' does.")
                                .arg(differs, table);
                    failedSql = statements[i];
                    return false;
                }
            }
        }
        const std::optional<QString> after = Value(connection, count, {}, &error);
        if (!after)
            return false;
        if (*after != *before) {
            error = QStringLiteral("Table '%1' held %2 and would hold %3.")
                        .arg(table, Rows1(before->toLongLong()), Rows1(after->toLongLong()));
            return false;
        }
        qint64 failuresAfter = 0;
        if (!ForeignKeyFailures(connection, checked, &failuresAfter, &error)) {
            failedSql = QStringLiteral("PRAGMA foreign_key_check");
            return false;
        }
        if (failuresAfter > failuresBefore) {
            error = QStringLiteral("The foreign key checks of table '%1' and the tables that "
                                   "refer to it would fail for %2 more.")
                        .arg(table, Rows1(failuresAfter - failuresBefore));
            return false;
        }
        if (!Run(connection, QStringLiteral("COMMIT"), &error)) {
            failedSql = QStringLiteral("COMMIT");
            return false;
        }
        return true;
    };
    if (attempt()) {
        r.executed = true;
        r.result = 1;
        return r;
    }
    QString rollbackError;
    const bool undone =
        Run(connection, QStringLiteral("ROLLBACK"), &rollbackError) ||
        rollbackError.contains(QLatin1String("no transaction"), Qt::CaseInsensitive);
    r.errorSql = failedSql;
    r.errorText =
        error +
        (undone ? QStringLiteral("\r\nThe change was rolled back: table '%1' holds what "
                                 "it held before; the previous %2 was kept.")
                      .arg(table, what)
                : QStringLiteral("\r\nThe change could not be rolled back. %1").arg(rollbackError));
    if (keys.added && undone)
        r.errorText = error + QStringLiteral("\r\nThe change was rolled back: table '%1' holds "
                                             "what it held before.")
                                  .arg(table);
    return r;
}

} // namespace kqstructsync
