// The scripts of a table's primary key, indexes and foreign keys from its catalog, and the
// statements that drop or add one of them as a list row shows it.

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
#include "dbaccess/connection.h"
#include "dbaccess/dbms/dbmsrules.h"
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
#include <optional>

using namespace kqddl;

// Puts newName in place of the table's name inside an object's name. With table "orders" and
// newName "orders2", "PK_orders" becomes "PK_orders2"; "reorders_ix" holds no whole word "orders"
// and gets the prefix instead: "orders2_reorders_ix".
QString KQNameForTableCopy(const QString& name, const QString& table, const QString& newName)
{
    if (newName.isEmpty() || newName == table || name.isEmpty())
        return name;
    // Letters and digits next to the match rule it out, but an underscore does not, so
    // "IX_orders_day" matches "orders". The escape keeps a table name such as "a.b" from being
    // read as a pattern.
    const QRegularExpression whole(
        QStringLiteral("(?<![\\p{L}\\p{N}])%1(?![\\p{L}\\p{N}])").arg(QRegularExpression::escape(table)),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = whole.match(name);
    // The first match is replaced and later ones stay. Joining the pieces by hand takes newName
    // literally, where a regular expression replace would read a "\1" in it as a group reference.
    if (m.hasMatch())
        return name.left(m.capturedStart()) + newName + name.mid(m.capturedEnd());
    return newName + QLatin1Char('_') + name;
}

namespace {

// Whether the scripts of the table's copy named newName rename its objects.
bool RenamesObjects(const KQTableInfo* table, const QString& newName, const QStringList* renamed)
{
    // A null list switches renaming off. The callers below rely on this, because NoteRenamed uses
    // the list without a null check.
    return renamed && !newName.isEmpty() && newName != table->m_name;
}

// Called once per catalog row, so an index or key of several columns arrives here several times
// with the same pair; the check for the entry keeps it in the list once.
void NoteRenamed(QStringList* renamed, const QString& from, const QString& to)
{
    const QString entry = from + QStringLiteral(" as ") + to;
    if (from != to && !renamed->contains(entry))
        renamed->append(entry);
}

// Whether an object of the name stands in the target's namespace of index names already: the
// schema's relations on PostgreSQL, the database's objects on SQLite (nothing elsewhere, or
// where the catalog cannot tell: the server then says so itself).
bool IndexNameTaken(KQConnection* connection, const QString& name)
{
    // Both queries take two texts, the name and the qualifier, so that one call can bind them for
    // either DBMS. On PostgreSQL an empty qualifier becomes NULL through NULLIF and the current
    // schema is searched instead. SQLite needs the name alone, compared without regard to case as
    // SQLite does for its own names; the second parameter is merely consumed.
    QString sql;
    if (connection->m_dbType == KQ_DB_POSTGRESQL)
        sql = QStringLiteral("SELECT count(*) FROM pg_catalog.pg_class WHERE relname = ? AND "
                             "relnamespace = COALESCE(to_regnamespace(NULLIF(?, '')), "
                             "current_schema()::regnamespace)");
    else if (connection->m_dbType == KQ_DB_SQLITE)
        sql = QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = ? COLLATE NOCASE "
                             "AND ? IS NOT NULL");
    else
        return false;
    try {
        odbc::Statement st(*connection->Database());
        std::optional<QString> count;
        if (!st.ok() ||
            !odbc::Succeeded(KQDdlExecWithParams(st, sql, {name, KQGetQualifier(connection)})) ||
            !odbc::Succeeded(st.fetch()) || !odbc::Succeeded(st.getText(1, &count)) || !count)
            return false;
        return count->toInt() > 0;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

QString KQCreateSqlScriptPrimaryKey(const KQTableInfo* table, QString* pkName, QString* error,
                                    const KQTableInfo* target, const QString& newName,
                                    QStringList* renamed)
{
    // Clearing the error first lets a caller tell two empty results apart: without a text there is
    // nothing to add by a separate statement, with a text the catalog could not be read.
    SetError(error, QString());
    if (!Usable(table) || (target && !Usable(target)))
        return {};
    if (!CheckTableExists(table, error))
        return {};
    // The script runs on the target where one is given, otherwise on the table's own DBMS. That
    // DBMS decides whether a key can be added later, while the source's rules decide whether its
    // key is scripted at all.
    const int runsOn = DbTypeOf(target ? target : table);
    if (!KQRulesOf(runsOn).AddsPrimaryKeyLater() ||
        !KQRulesOf(DbTypeOf(table)).ScriptsOwnPrimaryKey())
        return {};
    KQPrimaryKeyArray rows;
    if (!KQGetPrimaryKeyProperties(table->m_connection, table->m_name, &rows)) {
        SetError(error, ReadError(table, QStringLiteral("primary key")));
        return {};
    }
    const KQDbmsRules& rules = KQRulesOf(runsOn);
    // The argument of KeyInCreateTable says whether the table has an auto-increment column. True
    // for one and false for the other means that the answer hangs on the columns, and the native
    // columns are read just for that case.
    if (runsOn == DbTypeOf(table) && rules.KeyInCreateTable(true) && !rules.KeyInCreateTable(false)) {
        // An AUTO_INCREMENT column needs its key at creation: CREATE TABLE carries it.
        std::vector<KQNativeColumn> native;
        QString text;
        if (!KQReadNativeColumns(table->m_connection, table->m_name, &native, &text)) {
            SetError(error, ReadError(table, QStringLiteral("columns")) + QLatin1Char(' ') + text);
            return {};
        }
        if (rules.KeyInCreateTable(std::any_of(
                native.begin(), native.end(),
                [](const KQNativeColumn& c) { return c.autoIncrement; }))) {
            // The script stays empty here, but the caller still learns the key's name, provided it
            // passed an empty one to be filled.
            if (pkName && pkName->isEmpty() && rows.GetSize() > 0)
                *pkName = rows.GetAt(0)->m_pkName;
            return {};
        }
    }
    // Kept apart from the rows, because the renaming below overwrites their names while the caller
    // is to get the name as the catalog has it.
    const QString ownName = rows.GetSize() > 0 ? rows.GetAt(0)->m_pkName : QString();
    const bool named = !ownName.isEmpty() && KQRulesOf(runsOn).NamesPrimaryKey() &&
                       DbTypeOf(table) != KQ_DB_MYSQL; // MySQL/MariaDB call every key PRIMARY
    // A key of several columns has one row per column, and they all take the same new name, so
    // that they still read as one constraint.
    if (named && RenamesObjects(table, newName, renamed)) {
        const QString copy = KQNameForTableCopy(ownName, table->m_name, newName);
        for (int i = 0; i < rows.GetSize(); ++i)
            rows.GetAt(i)->m_pkName = copy;
        NoteRenamed(renamed, ownName, copy);
    }
    // Noted before the build, which gets the same pointer and may fill it. The catalog's name then
    // replaces what the build left: KQCreateSqlScriptIndexes compares skipIndex with catalog names
    // and renames it itself, so "PK_orders2" passed there for a copy "orders2" of "orders" would
    // turn into "orders2_PK_orders2" and match nothing.
    const bool wanted = pkName && pkName->isEmpty();
    QString script = KQBuildPrimaryKeyScript(KQDdlNamesOf(table, target, newName), rows, pkName);
    if (wanted && !ownName.isEmpty())
        *pkName = ownName;
    return script;
}

// Reads the index rows, takes out those that cannot or need not be written, renames the rest and
// builds the script. The removals come before the renaming because the conditional names, the
// foreign keys and the part details are all matched by the catalog's index names. A reading
// failure at any step returns an empty script with the error set, not a partial one.
QString KQCreateSqlScriptIndexes(const KQTableInfo* table, const QString& skipIndex, QString* error,
                                 const KQTableInfo* target, const QString& newName,
                                 QStringList* leftOut, QStringList* renamed)
{
    SetError(error, QString());
    if (leftOut)
        leftOut->clear();
    if (!Usable(table) || (target && !Usable(target)))
        return {};
    if (!CheckTableExists(table, error))
        return {};
    KQIndexArray rows;
    QStringList conditional;
    if (!KQGetIndexProperties(table->m_connection, table->m_name, &rows, 0) ||
        !KQGetConditionalIndexNames(table->m_connection, table->m_name, &conditional)) {
        SetError(error, ReadError(table, QStringLiteral("indexes")));
        return {};
    }
    // Indexes on expressions or with a predicate: the catalog does not describe them whole.
    for (int i = rows.GetSize() - 1; i >= 0; --i) {
        const QString name = rows.GetAt(i)->m_indexName;
        if (!conditional.contains(name))
            continue;
        // The loop runs backwards so that removing a row does not shift those still to be visited,
        // and prepending then gives the names in catalog order. An index of several columns loses
        // all its rows but is named once. The skipped index is not reported, since the caller
        // asked for its absence.
        if (leftOut && !leftOut->contains(name) && name != skipIndex)
            leftOut->prepend(name);
        rows.RemoveAt(i);
    }
    // MariaDB makes an index of a foreign key's name on its columns for the key where none
    // serves it: the key's own, which another DBMS's key does not need (and its comparison
    // would show as an index of the user's).
    if (DbTypeOf(table) == KQ_DB_MYSQL && target && DbTypeOf(target) != KQ_DB_MYSQL) {
        KQForeignKeyArray keys;
        if (!KQGetForeignKeyProperties(table->m_connection, table->m_name, &keys)) {
            SetError(error, ReadError(table, QStringLiteral("foreign keys")));
            return {};
        }
        std::map<QString, QStringList> keyColumns;
        for (const auto& key : keys)
            keyColumns[key->m_fkName] << key->m_fkColumn;
        // Collected in full before the removal starts, so that taking out one row of an index does
        // not shorten the column list its other rows are compared by. An index "fk_cust" on
        // (customer_id) goes when the key "fk_cust" has just that column; one on (customer_id,
        // day) stays.
        std::map<QString, QStringList> indexColumns;
        for (const auto& row : rows)
            indexColumns[row->m_indexName] << row->m_columnName;
        for (int i = rows.GetSize() - 1; i >= 0; --i) {
            const auto key = keyColumns.find(rows.GetAt(i)->m_indexName);
            if (key != keyColumns.end() && key->second == indexColumns[key->first])
                rows.RemoveAt(i);
        }
    }
    KQIndexPartDetails details;
    QString detailError;
    if (!KQReadIndexPartDetails(table->m_connection, table->m_name, &details, &detailError)) {
        SetError(error, ReadError(table, QStringLiteral("indexes")) + QLatin1Char(' ') + detailError);
        return {};
    }
    // An index on a column's first characters (MariaDB's "c(10)"): another DBMS writes no such
    // part; the index is left out and named, never written as a call of a function.
    if (target && DbTypeOf(target) != DbTypeOf(table) && DbTypeOf(target) != KQ_DB_MYSQL) {
        // The names are gathered first because one shortened part rules out the whole index: for
        // (a(10), b) the row of b must go as well, or an index on b alone would be written.
        QStringList prefixed;
        for (const auto& [key, detail] : details)
            if (!detail.prefixLength.isEmpty() && !prefixed.contains(key.first))
                prefixed << key.first;
        for (int i = rows.GetSize() - 1; i >= 0; --i) {
            const QString name = rows.GetAt(i)->m_indexName;
            if (!prefixed.contains(name))
                continue;
            if (leftOut && !leftOut->contains(name) && name != skipIndex)
                leftOut->prepend(name);
            rows.RemoveAt(i);
        }
    }
    const KQDbmsRules& rules = KQRulesOf(DbTypeOf(table));
    if (rules.HasOwnIndexes()) {
        // The DBMS's own indexes of the primary key and UNIQUE constraints cannot be created
        // by name.
        QStringList key;
        // The rules get the primary key's column names beside the rows and may change the rows in
        // place, so this has to come before the rows are renamed.
        std::vector<KQNativeColumn> native;
        QString text;
        if (!KQReadNativeColumns(table->m_connection, table->m_name, &native, &text) ||
            !PrimaryKeyColumns(table, native, &key, nullptr, error)) {
            SetError(error, ReadError(table, QStringLiteral("indexes")) + QLatin1Char(' ') + text);
            return {};
        }
        rules.ScriptOwnIndexes(table->m_name, key, &rows);
    }
    // The working name follows the renaming below to match the renamed rows. skipIndex itself
    // keeps the catalog's name, which the expression indexes further down are compared with.
    QString skip = skipIndex;
    const bool renaming = RenamesObjects(table, newName, renamed);
    if (renaming) {
        const auto copyName = [&](const QString& name) {
            return KQNameForTableCopy(name, table->m_name, newName);
        };
        for (int i = 0; i < rows.GetSize(); ++i) {
            KQIndexItem* row = rows.GetAt(i);
            const QString copy = copyName(row->m_indexName);
            // The skipped index is renamed like the others, so that it is still recognised, but it
            // is not noted, as this script does not create it.
            if (row->m_indexName != skipIndex && !row->m_indexName.isEmpty())
                NoteRenamed(renamed, row->m_indexName, copy);
            row->m_indexName = copy;
        }
        // The details are keyed by index name first. Without the same renaming of the keys, the
        // build would look up the new names and find no details for them.
        KQIndexPartDetails copied;
        for (const auto& [key, detail] : details)
            copied[{copyName(key.first), key.second}] = detail;
        details = std::move(copied);
        skip = copyName(skipIndex);
    }
    // A DBMS that keeps index names once a table (MariaDB) gives two tables indexes of one name
    // (a UNIQUE column's is named after the column); where the target keeps them once a schema
    // or database, a name another object holds there already is made the new table's own.
    if (target && DbTypeOf(target) != DbTypeOf(table) && renamed &&
        (DbTypeOf(target) == KQ_DB_POSTGRESQL || DbTypeOf(target) == KQ_DB_SQLITE)) {
        const QString tableName = newName.isEmpty() ? target->m_name : newName;
        // Remembers the decision for each name, so that the catalog is asked once per index and
        // all rows of one index end up under the same name.
        std::map<QString, QString> own;
        for (int i = 0; i < rows.GetSize(); ++i) {
            KQIndexItem* row = rows.GetAt(i);
            const QString name = row->m_indexName;
            if (name.isEmpty() || name == skip)
                continue;
            if (!own.count(name)) {
                QString made = name;
                // The name tested is the one after any renaming above. If "email" is taken and the
                // new table is "users", the index becomes "users_email", passed through
                // KQNameBothHold for the target's DBMS. Where the name had been changed before,
                // the list holds both steps as separate entries.
                if (IndexNameTaken(target->m_connection, name)) {
                    const int targetType = DbTypeOf(target);
                    made = KQNameBothHold(targetType, targetType,
                                          tableName + QLatin1Char('_') + name);
                    NoteRenamed(renamed, name, made);
                }
                own[name] = made;
            }
            row->m_indexName = own[name];
        }
        KQIndexPartDetails owned;
        // The details follow the rows once more. Names without an entry in own, such as the
        // skipped index, keep their key.
        for (const auto& [key, detail] : details) {
            const auto found = own.find(key.first);
            owned[{found == own.end() ? key.first : found->second, key.second}] = detail;
        }
        details = std::move(owned);
    }
    const KQDdlNames names = KQDdlNamesOf(table, target, newName);
    QString script = KQBuildIndexScript(names, rows, skip, &details);
    // PostgreSQL prints the expressions and predicates of the indexes left out above.
    std::vector<KQExpressionIndex> expressions;
    if (!KQReadExpressionIndexes(table->m_connection, table->m_name, &expressions, &detailError)) {
        SetError(error, ReadError(table, QStringLiteral("indexes")) + QLatin1Char(' ') + detailError);
        return {};
    }
    for (const KQExpressionIndex& index : expressions) {
        // On a target that cannot write such indexes the loop passes over them, and their names
        // stay in leftOut from the first removal above.
        if (index.name == skipIndex ||
            (target && !KQRulesOf(DbTypeOf(target)).WritesExpressionIndexes()))
            continue;
        // The index was listed as left out when its plain rows were removed; it is written now, so
        // its name comes off the list again.
        if (leftOut)
            leftOut->removeAll(index.name);
        if (!renaming) {
            script += KQBuildExpressionIndexSql(names, index);
            continue;
        }
        KQExpressionIndex copy = index;
        copy.name = KQNameForTableCopy(index.name, table->m_name, newName);
        NoteRenamed(renamed, index.name, copy.name);
        script += KQBuildExpressionIndexSql(names, copy);
    }
    return script;
}

namespace {

// The foreign keys of the table with each row's KEY_SEQ. Keys without a name (SQLite) get the
// names the catalog readers give them: a new key starts where KEY_SEQ is 1.
bool ReadForeignKeys(const KQTableInfo* table, KQForeignKeyArray* rows, std::vector<int>* keySeqs,
                     QString* error)
{
    // The rows and keySeqs grow together, one number per row added, so that a position in one
    // means the same key column in the other.
    KQConnection* connection = table->m_connection;
    if (!connection->HasFunction(SQL_API_SQLFOREIGNKEYS))
        return true; // a driver without foreign keys has none to read
    try {
        odbc::Statement st(*connection->Database());
        const QString owner = KQGetOwnerName(connection, table->m_name);
        // The table is passed as the referencing side and the referenced side is left empty, which
        // asks for the keys this table has and not for those that point at it. A statement that is
        // not ok skips the loop and ends in the error branch below.
        SQLRETURN rc = st.ok() ? KQSelectForeignKeys(&st, connection, QString(), QString(),
                                                     QString(), connection->m_catalog, owner,
                                                     table->m_name)
                               : SQLRETURN(SQL_ERROR);
        const KQCatalogTarget target{table->m_name, owner, QString()};
        int unnamed = 0;
        QString unnamedName;
        while (odbc::Succeeded(rc)) {
            KQForeignKeyItem item;
            int keySeq = 0;
            rc = KQFetchForeignKeys(&st, connection, &item, &target, &keySeq);
            if (!odbc::Succeeded(rc))
                break;
            // Rows numbered 1, 2, 1 from "orders" to "customers" (two columns) and then "shops"
            // give "orders_customers_fk1" twice and "orders_shops_fk2". The test for an empty name
            // covers a first row whose number is above 1. The counter moves for unnamed keys
            // alone.
            if (item.m_fkName.isEmpty()) {
                if (keySeq <= 1 || unnamedName.isEmpty())
                    unnamedName = QStringLiteral("%1_%2_fk%3")
                                      .arg(item.m_fkTable, item.m_pkTable)
                                      .arg(++unnamed);
                item.m_fkName = unnamedName;
            }
            rows->AddForeignKey(&item);
            keySeqs->push_back(keySeq);
        }
        // SQL_NO_DATA is the normal end of the rows; any other code here is a failure. The
        // driver's text is added unless the message already contains it, and an empty text adds
        // nothing.
        if (rc != SQL_NO_DATA) {
            QString text = ReadError(table, QStringLiteral("foreign keys"));
            const QString driver = KQGetOdbcErrorText(st.ok() ? st.handle() : nullptr, connection);
            if (!text.contains(driver.trimmed()))
                text += QLatin1Char(' ') + driver.trimmed();
            SetError(error, text);
            return false;
        }
    } catch (const std::exception& e) {
        SetError(error, ReadError(table, QStringLiteral("foreign keys")) + QLatin1Char(' ') +
                            QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

} // namespace

QString KQCreateSqlScriptForeignKey(const KQTableInfo* table, const KQComparisonOptions& options,
                                    QString* error, const KQTableInfo* target,
                                    const QString& newName, QStringList* renamed)
{
    SetError(error, QString());
    if (!Usable(table) || (target && !Usable(target)))
        return {};
    if (!CheckTableExists(table, error))
        return {};
    // The DBMS the script runs on decides. Where it cannot add keys to an existing table, the
    // result is empty without an error.
    if (!KQRulesOf(DbTypeOf(target ? target : table)).AddsForeignKeysLater())
        return {};
    // Read through ReadForeignKeys and not KQGetForeignKeyProperties, because the build also takes
    // the KEY_SEQ numbers.
    KQForeignKeyArray rows;
    std::vector<int> keySeqs;
    if (!ReadForeignKeys(table, &rows, &keySeqs, error))
        return {};
    KQDdlNames names = KQDdlNamesOf(table, target, newName);
    if (target) {
        // The referenced tables are the target's, under its owner.
        for (const auto& row : rows)
            row->m_pkSchema = names.owner;
    } else if (UnqualifiedFor(*table->m_connection, target)) {
        // A referenced table of the same database is the one in the client's database.
        for (const auto& row : rows)
            if (row->m_pkSchema == names.owner)
                row->m_pkSchema.clear();
        // Cleared after the loop, which still compares with it. With the owner "shop", a reference
        // to shop.customers loses its schema, while one to ref.country keeps "ref".
        names.owner.clear();
    }
    // This runs after the reading, so unnamed keys have their made-up names by now: for a copy
    // "orders2", "orders_customers_fk1" becomes "orders2_customers_fk1".
    if (RenamesObjects(table, newName, renamed))
        for (int i = 0; i < rows.GetSize(); ++i) {
            KQForeignKeyItem* row = rows.GetAt(i);
            const QString copy = KQNameForTableCopy(row->m_fkName, table->m_name, newName);
            NoteRenamed(renamed, row->m_fkName, copy);
            row->m_fkName = copy;
        }
    return KQBuildForeignKeyScript(names, rows, options, &keySeqs);
}

// ---- Single statements from the twin lists --------------------------------------------------

QString KQCreateDropPrimaryKeySql(const KQTableInfo* target, const KQGridData* targetList, int row)
{
    if (!target || !targetList || !target->m_connection)
        return {};
    // The name comes from the target's own list, so the statement drops the constraint as the
    // target calls it and needs no catalog read. Primary key lists hold that name in column 1,
    // index and foreign key lists in column 0.
    return KQBuildDropConstraintSql(KQDdlNamesOf(target), Cell(targetList, row, 1));
}

QString KQCreateAddPrimaryKeySql(const KQTableInfo* source, const KQTableInfo* target,
                                 const KQGridData* sourceList, const KQGridData* targetList,
                                 int row, QString* error)
{
    SetError(error, QString());
    if (!source || !target || !sourceList || !targetList || !Usable(source))
        return {};
    KQPrimaryKeyArray rows;
    if (!KQGetPrimaryKeyProperties(source->m_connection, source->m_name, &rows)) {
        SetError(error, ReadError(source, QStringLiteral("primary key")));
        return {};
    }
    // The key's definition is read from the source's catalog, while the names to write it under
    // are the target's. The list row merely picks the key by its name.
    return KQBuildAddPrimaryKeySql(KQDdlNamesOf(target), rows, Cell(sourceList, row, 1));
}

QString KQCreateDropIndexSql(const KQTableInfo* target, const KQGridData* targetList, int row)
{
    if (!target || !targetList || !target->m_connection)
        return {};
    return KQBuildDropIndexSql(KQDdlNamesOf(target), Cell(targetList, row, 0),
                               Cell(targetList, row, 2));
}

QString KQCreateIndexSql(const KQTableInfo* source, const KQTableInfo* target,
                         const KQGridData* sourceList, const KQGridData* targetList, int row,
                         QString* error)
{
    SetError(error, QString());
    if (!source || !target || !sourceList || !targetList || !Usable(source))
        return {};
    KQIndexArray rows;
    KQIndexPartDetails details;
    std::vector<KQExpressionIndex> expressions;
    // Shared by the last two readers, which clear it on entry. The chain stops at the first
    // failure, so the text is that reader's own; it is still empty when KQGetIndexProperties
    // fails, and then no trailing space is added.
    QString text;
    if (!KQGetIndexProperties(source->m_connection, source->m_name, &rows, 0) ||
        !KQReadIndexPartDetails(source->m_connection, source->m_name, &details, &text) ||
        !KQReadExpressionIndexes(source->m_connection, source->m_name, &expressions, &text)) {
        SetError(error, ReadError(source, QStringLiteral("indexes")) +
                            (text.isEmpty() ? QString() : QLatin1Char(' ') + text));
        return {};
    }
    const QString name = Cell(sourceList, row, 0);
    const KQDdlNames names = KQDdlNamesOf(target);
    // Looked for before the plain rows, since a match is built from the expression text PostgreSQL
    // prints. The rules asked are those of the target, where the statement will run.
    for (const KQExpressionIndex& index : expressions)
        if (index.name == name && KQRulesOf(names.dbType).WritesExpressionIndexes())
            return KQBuildExpressionIndexSql(names, index);
    return KQBuildCreateIndexSql(names, rows, name, &details);
}

QString KQCreateDropForeignKeySql(const KQTableInfo* target, const KQGridData* targetList, int row)
{
    if (!target || !targetList || !target->m_connection)
        return {};
    return KQBuildDropConstraintSql(KQDdlNamesOf(target), Cell(targetList, row, 0));
}

QString KQCreateAddForeignKeySql(const KQTableInfo* source, const KQTableInfo* target,
                                 const KQGridData* sourceList, const KQGridData* targetList,
                                 int row, const KQComparisonOptions& options, QString* error)
{
    SetError(error, QString());
    if (!source || !target || !sourceList || !targetList || !Usable(source))
        return {};
    KQForeignKeyArray rows;
    if (!KQGetForeignKeyProperties(source->m_connection, source->m_name, &rows)) {
        SetError(error, ReadError(source, QStringLiteral("foreign keys")));
        return {};
    }
    // The row's name must match one among the rows read from the source, so a key without a name
    // of its own is found by the made-up name the list shows for it.
    return KQBuildAddForeignKeySql(KQDdlNamesOf(target), rows, Cell(sourceList, row, 0), options);
}
