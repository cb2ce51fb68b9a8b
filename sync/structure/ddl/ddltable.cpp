// The CREATE TABLE script of a table from its catalog: its columns, key, layout and partitions.

#include "sync/structure/ddl/ddlscript.h"

#include "sync/structure/ddl/ddlcatalog.h"
#include "sync/structure/ddl/ddlparts.h"

#include "controls/recordgridmodel.h"
#include "core/appcontext.h"
#include "core/options/comparisonoptions.h"
#include "core/settings/settings.h"
#include "dbaccess/catalog/catalog.h"
#include "dbaccess/dbms/catalogreader.h"
#include "dbaccess/dbms/tablelayout.h"
#include "dbaccess/names.h"
#include "dbaccess/odbc/statement.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/keyitems.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "dbaccess/sqlliteral.h"

#include <QRegularExpression>

#include <algorithm>
#include <map>

using namespace kqddl;

namespace {

// The clause of the table's layout for its own DBMS (KQTableLayoutClause) and the statements
// that make its partitions, each named beside tableText (which ends in the quoted name).
bool LayoutOfTable(const KQTableInfo* table, const QString& tableText, const QString& name,
                   const QString& s, const QString& e, QString* clause, QStringList* partitions,
                   QString* error)
{
    KQConnection* connection = table->m_connection;
    KQTableLayout layout;
    QString text;
    if (!KQReadTableLayout(connection, table->m_name, &layout, &text)) {
        SetError(error, ReadError(table, QStringLiteral("layout")) + QLatin1Char(' ') + text);
        return false;
    }
    *clause = KQTableLayoutClause(connection->m_dbType, layout);
    if (connection->m_dbType != KQ_DB_POSTGRESQL)
        return true;
    const QString bare = KQQualifyName(QString(), name, 1, s, e);
    const QString place =
        tableText.endsWith(bare) ? tableText.left(tableText.size() - bare.size()) : QString();
    *partitions = KQPartitionStatements(layout, tableText, [&](const QString& partition) {
        return place + KQQualifyName(QString(), KQNameForTableCopy(partition, table->m_name, name),
                                     1, s, e);
    });
    return true;
}

// The CREATE TABLE script of KQCreateSqlScriptTable; with keys, a SQLite table's for SQLite under
// keys->tableText with those keys in place of its own.
QString CreateTableScript(const KQTableInfo* table, const QString& startDelim,
                          const QString& endDelim, const QString& newName,
                          const KQTableInfo* target, int checkSetting, QString* error,
                          const KQSqliteTableKeys* keys)
{
    SetError(error, QString());
    if (!Usable(table))
        return {};
    if (keys && (DbTypeOf(table) != KQ_DB_SQLITE || target || IsVirtualKind(table->GetKind())))
        return {};
    KQConnection* connection = table->m_connection;
    const bool isVirtual = IsVirtualKind(table->GetKind());

    // The name: the bare name of a virtual table, the new name, or the qualified name with
    // the given delimiters.
    QString name;
    if (isVirtual) {
        name = table->m_name;
    } else if (!newName.isEmpty()) {
        name = newName;
    } else if (!startDelim.isEmpty() || !endDelim.isEmpty()) {
        const QString s = startDelim.isEmpty() ? connection->m_startDelimiter : startDelim;
        const QString e = endDelim.isEmpty() ? connection->m_endDelimiter : endDelim;
        name = KQQualifyName(KQGetQualifier(connection), table->m_name, 1, s, e);
    } else if (UnqualifiedFor(*connection, target)) {
        name = KQQualifyName(QString(), table->m_name, 1, connection->m_startDelimiter,
                             connection->m_endDelimiter);
    } else {
        name = KQGetQualifiedName(connection, table->m_name, 1);
    }

    KQColumnArray columns;
    if (!KQGetColumnProperties(connection, table->m_name, &columns) ||
        !KQGetOrigColumns(connection, table->m_name, &columns)) {
        SetError(error, ReadError(table, QStringLiteral("columns")));
        return {};
    }
    if (columns.GetSize() == 0 || columns.GetOrigCount() != columns.GetSize()) {
        SetError(error, QStringLiteral("Table '%1' was not found.").arg(table->m_name));
        return {};
    }

    QString tableText;
    if (keys) {
        tableText = keys->tableText;
    } else if (target) {
        tableText = KQGetTargetTableName(newName.isEmpty() ? table->m_name : newName, table, target);
    } else {
        tableText = KQRulesOf(connection->m_dbType).OwnTableName(*connection, table->m_name);
        if (tableText.isEmpty())
            tableText = name;
    }

    const int sourceDb = connection->m_dbType;
    const int runsOn = target && target->m_connection ? DbTypeOf(target) : sourceDb;
    std::vector<KQNativeColumn> native;
    if (KQHasNativeColumns(sourceDb) && runsOn == sourceDb && !isVirtual &&
        !ApplyNativeColumns(table, &columns, &native, error))
        return {};

    // The keys that the DBMS running the script needs at creation.
    const QString s = startDelim.isEmpty() ? connection->m_startDelimiter : startDelim;
    const QString e = endDelim.isEmpty() ? connection->m_endDelimiter : endDelim;
    const bool autoIncrement = std::any_of(native.begin(), native.end(),
                                           [](const KQNativeColumn& c) { return c.autoIncrement; });
    // A SQLite table written for SQLite: what its CREATE TABLE text declares beyond the
    // pragmas' facts goes into the column lines and the table's constraints.
    QMap<QString, QString> lineEnds;
    QStringList sqliteChecks;
    bool keyInLine = false;
    if (!isVirtual && sourceDb == KQ_DB_SQLITE && runsOn == KQ_DB_SQLITE) {
        KQSqliteDeclared declared;
        QString text;
        if (!KQReadSqliteDeclared(connection, table->m_name, &declared, &text)) {
            SetError(error, ReadError(table, QStringLiteral("columns")) + QLatin1Char(' ') + text);
            return {};
        }
        const bool all = table->GetFieldCount() == 0;
        QStringList written;
        for (int i = 0; i < columns.GetSize(); ++i) {
            const QString column = columns.GetAt(i)->m_columnName;
            if (!all && !table->GetFieldEnabled(column))
                continue;
            written << column.toLower();
            const auto found = declared.columns.find(column.toLower());
            if (found == declared.columns.end())
                continue;
            QString end;
            if (found->second.autoincrement) {
                // AUTOINCREMENT is a clause of the INTEGER PRIMARY KEY's own line.
                if (keys && keys->keyColumns != QStringList{column}) {
                    SetError(error, QStringLiteral("Column '%1' of table '%2' is AUTOINCREMENT, "
                                                   "which SQLite takes only on a primary key of "
                                                   "that column alone.")
                                        .arg(column, table->m_name));
                    return {};
                }
                end += QStringLiteral(" PRIMARY KEY AUTOINCREMENT");
                keyInLine = true;
            }
            if (!found->second.collation.isEmpty())
                end += QStringLiteral(" COLLATE ") + found->second.collation;
            for (const QString& check : found->second.checks)
                end += QLatin1Char(' ') + check;
            if (!end.isEmpty())
                lineEnds[column] = end;
        }
        for (const KQSqliteDeclared::TableCheck& check : declared.tableChecks)
            if (std::all_of(check.columns.begin(), check.columns.end(),
                            [&written](const QString& c) { return written.contains(c); }))
                sqliteChecks << QLatin1Char(' ') + check.text;
    }

    QStringList constraints;
    const KQDbmsRules& runsOnRules = KQRulesOf(runsOn);
    if (!isVirtual && !keyInLine && runsOnRules.KeyInCreateTable(autoIncrement)) {
        QStringList key;
        if (keys)
            key = keys->keyColumns;
        else if (!PrimaryKeyColumns(table, native, &key, nullptr, error))
            return {};
        if (!key.isEmpty())
            constraints << QStringLiteral(" PRIMARY KEY (") + QuotedList(key, s, e) +
                               QStringLiteral(")");
    }
    if (!isVirtual && runsOnRules.ForeignKeysInCreateTable()) {
        KQForeignKeyArray rows;
        if (!keys && !KQGetForeignKeyProperties(connection, table->m_name, &rows)) {
            SetError(error, ReadError(table, QStringLiteral("foreign keys")));
            return {};
        }
        auto groups = GroupByName<KQForeignKeyItem>(
            keys ? keys->foreignKeys : rows, [](const KQForeignKeyItem& r) { return r.m_fkName; });
        for (const auto& [fkName, group] : groups) {
            QStringList fkColumns;
            QStringList pkColumns;
            for (const KQForeignKeyItem* row : group) {
                fkColumns << row->m_fkColumn;
                pkColumns << row->m_pkColumn;
            }
            const KQForeignKeyItem* first = group.front();
            // A name SQLite's catalog makes up for a key it names not is no name to write.
            const bool named = runsOn != KQ_DB_SQLITE ||
                               !KQSqliteForeignKeyNameMadeUp(fkName, first->m_fkTable,
                                                             first->m_pkTable);
            QString line = (named ? QStringLiteral(" CONSTRAINT ") +
                                        KQQualifyName(QString(), fkName, 1, s, e)
                                  : QString()) +
                           QStringLiteral(" FOREIGN KEY (") + QuotedList(fkColumns, s, e) +
                           QStringLiteral(") REFERENCES ") +
                           KQQualifyName(QString(), first->m_pkTable, 1, s, e) +
                           QStringLiteral(" (") + QuotedList(pkColumns, s, e) + QStringLiteral(")");
            if (!first->m_updateRule.isEmpty())
                line += QStringLiteral(" ON UPDATE ") + first->m_updateRule;
            if (!first->m_deleteRule.isEmpty())
                line += QStringLiteral(" ON DELETE ") + first->m_deleteRule;
            // When the key is checked: SQLite and PostgreSQL hold it.
            if (!first->m_deferrable.isEmpty() &&
                (runsOn == KQ_DB_SQLITE || runsOn == KQ_DB_POSTGRESQL))
                line += QLatin1Char(' ') + first->m_deferrable;
            constraints << line;
        }
    }

    // The types of the database's own that the columns are written with, made or completed on
    // another database of the DBMS first (a PostgreSQL enum type).
    QStringList types;
    if (target && target->m_connection && target->m_connection != connection &&
        runsOn == sourceDb && !isVirtual) {
        for (int i = 0; i < columns.GetSize() && i < columns.GetOrigCount(); ++i) {
            QStringList more;
            if (!runsOnRules.ColumnTypeSql(
                    connection, target->m_connection,
                    KQGetColumnTypeText(columns.GetAt(i), columns.GetOrigAt(i), table), &more,
                    error))
                return {};
            for (const QString& statement : more)
                if (!types.contains(statement))
                    types << statement;
        }
    }
    // Written for whichever database of the DBMS the client is in: each such type is made
    // there where it is missing, and the script stops where that database's type differs.
    if (tForCurrentDatabase && !target && !isVirtual) {
        for (int i = 0; i < columns.GetSize() && i < columns.GetOrigCount(); ++i) {
            KQColumnItem* column = columns.GetAt(i);
            const QString typeText = KQGetColumnTypeText(column, columns.GetOrigAt(i), table);
            QString statement;
            QString columnType;
            QString columnDefault = column->m_defaultValue;
            if (!runsOnRules.OwnTypeScriptSql(connection, typeText, &statement, &columnType,
                                              &columnDefault, error))
                return {};
            if (!statement.isEmpty() && !types.contains(statement))
                types << statement;
            // The column names the type as the statement makes it.
            if (!columnType.isEmpty() && typeText == column->m_dataType) {
                column->m_dataType = columnType;
                column->m_defaultValue = columnDefault;
            }
        }
    }

    // The table's CHECK constraints where the script runs on the table's own DBMS (their texts
    // are its own), named for the new table as its other objects are; one of the column's own
    // line (MariaDB's, named as its column) stays in that line; those that name no column
    // (CHECK (1 = 1)) follow the others.
    if (!isVirtual && runsOn == sourceDb) {
        const KQDbmsRules& own = KQRulesOf(sourceDb);
        QStringList named;
        for (int i = 0; i <= columns.GetSize(); ++i) {
            const bool noColumn = i == columns.GetSize();
            std::vector<KQCheckConstraint> checks;
            QString text;
            const int read =
                noColumn ? own.ReadTableChecks(connection, table->m_name, &checks, &text)
                         : own.ReadColumnChecks(connection, table->m_name,
                                                columns.GetAt(i)->m_columnName, &checks, &text);
            if (read < 0)
                break;
            if (read == 0) {
                SetError(error, ReadError(table, QStringLiteral("CHECK constraints")) +
                                    QLatin1Char(' ') + text);
                return {};
            }
            for (const KQCheckConstraint& check : checks) {
                if (named.contains(check.name))
                    continue;
                named << check.name;
                if (check.inColumnLine) {
                    lineEnds[columns.GetAt(i)->m_columnName] += QLatin1Char(' ') + check.definition;
                    continue;
                }
                constraints << QStringLiteral(" CONSTRAINT ") +
                                   KQQualifyName(
                                       QString(),
                                       KQNameForTableCopy(check.name, table->m_name, newName), 1, s,
                                       e) +
                                   QLatin1Char(' ') + check.definition;
            }
        }
    }

    // The table's own defaults where the script runs on its DBMS.
    QString options;
    if (!isVirtual && runsOn == sourceDb) {
        QString text;
        if (!runsOnRules.TableOptionsSql(connection, table->m_name, &options, &text)) {
            SetError(error, ReadError(table, QStringLiteral("table options")) +
                                (text.isEmpty() ? QString() : QLatin1Char(' ') + text));
            return {};
        }
    }

    // How the server lays the table out (partitions, SQLite's table options), where the script
    // runs on its own DBMS; a SQLite table made again with other keys takes the options its
    // rebuild gives it.
    QString layoutClause;
    QStringList partitions;
    if (!isVirtual && !keys && runsOn == sourceDb &&
        !LayoutOfTable(table, tableText, newName.isEmpty() ? table->m_name : newName, s, e,
                       &layoutClause, &partitions, error))
        return {};

    constraints << sqliteChecks;
    if (keys)
        constraints << keys->constraints;
    QString script = KQBuildCreateTableText(table, tableText, columns, startDelim, endDelim, target,
                                            constraints, lineEnds) +
                     options + layoutClause;
    for (const QString& partition : partitions)
        script += QStringLiteral(";") + kCrLf + partition;
    if (!types.isEmpty())
        script = types.join(QStringLiteral(";") + kCrLf) + QStringLiteral(";") + kCrLf + script;
    if (KQRulesOf(connection->m_dbType).HasStorageClause() && !isVirtual &&
        (checkSetting == 0 || KQGetSettingInt(QStringLiteral("ExportProperties"),
                                              QStringLiteral("Special TableInfo Enable"), 1, 1))) {
        KQTableStorageInfo values;
        const QString clause = KQCreateSqlScriptAddTableInfo(table, &values);
        if (!clause.isEmpty())
            script += kCrLf + clause;
    }
    // The columns' comments where the DBMS running the script keeps them apart from the line.
    const bool all = isVirtual || table->GetFieldCount() == 0;
    const KQConnection& runner =
        target && target->m_connection ? *target->m_connection : *connection;
    for (int i = 0; i < columns.GetSize(); ++i) {
        const KQColumnItem* column = columns.GetAt(i);
        if (column->m_comment.isEmpty() || (!all && !table->GetFieldEnabled(column->m_columnName)))
            continue;
        const QString comment = runsOnRules.ColumnCommentSql(
            tableText, KQQualifyName(QString(), column->m_columnName, 1, s, e), column->m_comment,
            KQDoublesBackslashes(runner));
        if (!comment.isEmpty())
            script += QStringLiteral(";") + kCrLf + comment;
    }
    return script + QStringLiteral(";");
}

} // namespace

QString KQCreateSqlScriptTable(const KQTableInfo* table, const QString& startDelim,
                               const QString& endDelim, const QString& newName,
                               const KQTableInfo* target, int checkSetting, QString* error)
{
    return CreateTableScript(table, startDelim, endDelim, newName, target, checkSetting, error,
                             nullptr);
}

QString KQCreateSqliteTableWithKeys(const KQTableInfo* table, const KQSqliteTableKeys& keys,
                                    QString* error)
{
    QString script =
        CreateTableScript(table, QString(), QString(), QString(), nullptr, 0, error, &keys);
    if (script.endsWith(QLatin1Char(';')))
        script.chop(1);
    return script;
}
