#include "dbaccess/rowid/uniqinfo.h"

#include "core/appcontext.h"
#include "dbaccess/connection.h"
#include "dbaccess/odbc/statement.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"

#include <optional>

namespace {

bool IsTable(const KQTableInfo& table)
{
    return table.m_kind == KQ_OBJ_TABLE ||
           ((table.m_kind == KQ_OBJ_FIELD || table.m_kind == KQ_OBJ_FIELD_OFF) &&
            table.m_parentKind == KQ_OBJ_TABLE);
}

bool IsRowIdPseudoColumn(const QString& name)
{
    for (const char* n : {"ROWID", "_ROWID_", "OID"})
        if (name.compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool IsLongOrBinary(int sqlType)
{
    return sqlType == SQL_LONGVARCHAR || sqlType == SQL_BINARY || sqlType == SQL_VARBINARY ||
           sqlType == SQL_LONGVARBINARY || sqlType == -98;
}

} // namespace

int KQGetUniqInfo(const KQTableInfo* table, QStringList* columns, int withRowid)
{
    KQTrace("Get Uniq Info: Strart\n");
    if (!table || !columns || !table->m_connection || !table->m_connection->Database() ||
        !table->m_connection->IsOpen() || table->m_name.isEmpty() || !IsTable(*table))
        return 0;
    const KQConnection* connection = table->m_connection;
    columns->clear();
    odbc::Statement statement(*connection->Database());
    if (!statement.ok())
        return 0;
    SQLRETURN rc =
        statement.specialColumns(SQL_BEST_ROWID, connection->m_catalog, connection->m_owner,
                                 table->m_name, SQL_SCOPE_CURROW, SQL_NULLABLE);
    if (!SQL_SUCCEEDED(rc)) {
        KQTrace("~~~~~~ Error: Get Uniq Info: Error -'%s'\n",
                statement.error(rc).message().toUtf8().constData());
    } else {
        for (;;) {
            rc = statement.fetch();
            if (!SQL_SUCCEEDED(rc))
                break;
            std::optional<QString> name;
            std::optional<QString> type;
            if (!SQL_SUCCEEDED(statement.getText(2, &name)) ||
                !SQL_SUCCEEDED(statement.getText(3, &type)))
                break;
            const int sqlType = type ? type->trimmed().toInt() : 0;
            const QString column = name.value_or(QString());
            if (!column.isEmpty() && !IsLongOrBinary(sqlType) &&
                (withRowid || !IsRowIdPseudoColumn(column))) {
                columns->append(column);
                KQTrace("Get Uniq Info: Add column name - '%s'\n", column.toUtf8().constData());
            }
        }
    }
    statement.free();
    KQTrace("Get Uniq Info: Finish\n");
    return static_cast<int>(columns->size());
}
