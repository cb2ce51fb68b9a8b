/*
 * Finds the columns that identify a single row of a table, trying three sources in order: the
 * driver's best row identifier, the declared primary key, then the first unique index on NOT NULL
 * columns. Each source gives a whole set of names or nothing, and the first that succeeds is used.
 * A shared type test keeps out columns whose type cannot identify rows. Column descriptions are
 * read once and serve the first two steps. The result is the number of names, 0 when no source
 * fits.
 */
#include "dbaccess/rowid/uniqinfo.h"

#include "core/appcontext.h"
#include "dbaccess/catalog/catalog.h"
#include "dbaccess/connection.h"
#include "dbaccess/odbc/statement.h"
#include "dbaccess/rowid/tablekeys.h"
#include "dbaccess/rows/valuetext.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/connectionkind.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"

#include <optional>

namespace {

// Accepts the table itself, or a field entry of either kind whose parent is a table.
bool IsTable(const KQTableInfo& table)
{
    return table.m_kind == KQ_OBJ_TABLE ||
           ((table.m_kind == KQ_OBJ_FIELD || table.m_kind == KQ_OBJ_FIELD_OFF) &&
            table.m_parentKind == KQ_OBJ_TABLE);
}

bool IsRowIdName(const QString& name)
{
    for (const char* n : {"ROWID", "_ROWID_", "OID"})
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The QByteArray must outlive the constData() pointer taken from it; as a temporary in a trace
// call it lives until that call ends.
QByteArray U8(const QString& s)
{
    return s.toUtf8();
}

// The catalog's description of a column, or null.
const KQColumnItem* Described(const KQColumnArray& described, const QString& name)
{
    for (const auto& c : described)
        if (c->m_columnName == name)
            return c.get();
    return nullptr;
}

// Step 1: the driver's best row identifier. True with the names when the whole set is usable:
// columns of a type that identifies rows, never NULL (SQLite and MariaDB Connector/ODBC answer
// a unique index on nullable columns too, and NULLs repeat), and pseudo columns only with
// withRowid.
bool BestRowIdentifier(KQConnection* connection, const QString& table,
                       const KQColumnArray& described, int withRowid, QStringList* names)
{
    // The statement frees its handle on each of the early returns below.
    odbc::Statement statement(*connection->Database());
    if (!statement.ok())
        return false;
    // SQL_NULLABLE lets the driver include nullable columns in its answer; they are turned down
    // row by row below.
    SQLRETURN rc =
        statement.specialColumns(SQL_BEST_ROWID, connection->m_catalog, connection->m_owner, table,
                                 SQL_SCOPE_CURROW, SQL_NULLABLE);
    if (!SQL_SUCCEEDED(rc)) {
        KQTrace("~~~~~~ Error: Get Uniq Info: Error -'%s'\n",
                U8(statement.error(rc).message()).constData());
        return false;
    }
    QStringList pseudo;
    QStringList plain;
    bool usable = true;
    // A row that comes with a warning is a row like any other.
    while (SQL_SUCCEEDED(rc = statement.fetch())) {
        std::optional<QString> name;
        std::optional<QString> type;
        std::optional<QString> pseudoColumn;
        // Columns 2, 3 and 8 of the SQLSpecialColumns result are the name, the data type and the
        // pseudo column flag. They are read in ascending order, since ODBC drivers need not
        // support SQLGetData going backwards.
        if (!SQL_SUCCEEDED(statement.getText(2, &name)) ||
            !SQL_SUCCEEDED(statement.getText(3, &type)) ||
            !SQL_SUCCEEDED(statement.getText(8, &pseudoColumn))) {
            KQTrace("~~~~~~ Error: Get Uniq Info: Error -'%s'\n",
                    U8(statement.error(SQL_ERROR).message()).constData());
            return false;
        }
        const QString column = name.value_or(QString());
        const int sqlType = type ? type->trimmed().toInt() : 0;
        // A NULL flag becomes SQL_PC_UNKNOWN, and then the name decides: a column "oid" is pseudo
        // when the flag is unknown, but plain when the driver says SQL_PC_NOT_PSEUDO.
        const int pc = pseudoColumn ? pseudoColumn->trimmed().toInt() : SQL_PC_UNKNOWN;
        const bool isPseudo =
            pc == SQL_PC_PSEUDO || (pc != SQL_PC_NOT_PSEUDO && IsRowIdName(column));
        if (column.isEmpty()) {
            usable = false;
        } else if (isPseudo) {
            // A pseudo column identifies rows only where the option asks for it.
            pseudo << column;
            if (!withRowid)
                usable = false;
        } else {
            plain << column;
            // A column the catalog did not describe is refused as well, because nothing shows that
            // it is NOT NULL.
            const KQColumnItem* d = Described(described, column);
            if (!KQIsRowIdentityType(sqlType, connection->m_dbType) || !d ||
                d->m_allowNulls != QLatin1String("N")) {
                usable = false;
                KQTrace("Get Uniq Info: column '%s' of type %d cannot identify rows\n",
                        U8(column).constData(), sqlType);
            }
        }
    }
    // The loop also ends when a fetch fails. Only SQL_NO_DATA proves that all rows were seen; an
    // incomplete set could match several rows.
    if (rc != SQL_NO_DATA) {
        KQTrace("~~~~~~ Error: Get Uniq Info: Error -'%s'\n",
                U8(statement.error(rc).message()).constData());
        return false;
    }
    // One unusable column rejects the whole set, as the remaining columns of a composite
    // identifier need not be unique by themselves. In an accepted set the pseudo columns come
    // first.
    if (!usable || (pseudo.isEmpty() && plain.isEmpty()))
        return false;
    *names = pseudo + plain;
    return true;
}

// Step 2: the primary key, when every column can identify rows.
bool PrimaryKey(KQConnection* connection, const QString& table, const KQColumnArray& described,
                QStringList* names)
{
    QStringList key;
    // No readError is passed, so a failed read counts as "no key" here and the caller goes on to
    // the unique indexes.
    if (!KQGetDeclaredPrimaryKey(connection, table, &key))
        return false;
    for (const QString& column : key) {
        const KQColumnItem* d = Described(described, column);
        if (!d || !KQIsRowIdentityType(d->m_sqlType, connection->m_dbType))
            return false;
    }
    *names = key;
    return true;
}

} // namespace

bool KQIsRowIdentityType(int sqlType, int dbType)
{
    // These types are refused for every database, before the database kind is looked at.
    if (KQIsBinarySqlType(sqlType) || sqlType == -99)
        return false;
    // The database kind matters only for SQL_LONGVARCHAR: it is accepted for these three and
    // refused for any other.
    if (dbType == KQ_DB_SQLITE || dbType == KQ_DB_POSTGRESQL || dbType == KQ_DB_MYSQL)
        return true;
    return sqlType != SQL_LONGVARCHAR;
}

int KQGetUniqInfo(const KQTableInfo* table, QStringList* columns, int withRowid)
{
    KQTrace("Get Uniq Info: Strart\n");
    // These early exits return 0 before columns is cleared, so the caller's list keeps its old
    // content.
    if (!table || !columns || !table->m_connection || !table->m_connection->Database() ||
        !table->m_connection->IsOpen() || table->m_name.isEmpty() || !IsTable(*table))
        return 0;
    KQConnection* connection = table->m_connection;
    // Lives until the function returns, so it spans all the catalog reads below.
    const KQCatalogKindScope kindScope(connection, KQ_OBJ_TABLE);
    columns->clear();
    QStringList names;
    KQColumnArray described;
    KQGetColumnProperties(connection, table->m_name, &described);
    if (!BestRowIdentifier(connection, table->m_name, described, withRowid, &names)) {
        const int dbType = connection->m_dbType;
        // dbType is captured by value; the index search applies this test on top of its own NOT
        // NULL check.
        const auto identifies = [dbType](const KQColumnItem& c) {
            return KQIsRowIdentityType(c.m_sqlType, dbType);
        };
        if (PrimaryKey(connection, table->m_name, described, &names))
            KQTrace("Get Uniq Info: the primary key identifies rows\n");
        else if (KQGetFirstUniqueIndex(connection, table->m_name, identifies, "Get Uniq Info",
                                       &names))
            KQTrace("Get Uniq Info: a unique index identifies rows\n");
        else
            names.clear();
    }
    for (const QString& name : names) {
        columns->append(name);
        KQTrace("Get Uniq Info: Add column name - '%s'\n", U8(name).constData());
    }
    KQTrace("Get Uniq Info: Finish\n");
    return static_cast<int>(columns->size());
}
