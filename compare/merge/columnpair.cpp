#include "compare/merge/columnpair.h"

#include "core/settings/settings.h"
#include "core/sqltext/selectparser.h"
#include "dbaccess/catalog/catalog.h"
#include "dbaccess/connection.h"
#include "dbaccess/connectionsettingnames.h"
#include "dbaccess/schema/tableinfo.h"

KQColumnSource KQGetColumnSource(const KQTableInfo* t)
{
    KQColumnSource source;
    if (!t)
        return source;
    source.table = t->m_name;
    source.column = t->m_fieldName;
    source.virtualSide = t->m_kind == KQ_OBJ_VIRTUALTABLE || t->m_kind == KQ_OBJ_VIRTUALFIELD;
    if (!source.virtualSide || !t->m_connection)
        return source;
    const QString definition = KQGetConSettingString(
        kqcon::CustomTableSection(t->m_connection->m_dataSourceName), t->m_name, QString(), 0);
    // Without a definition the virtual table is read as a table of its name (it has none).
    if (definition.isEmpty())
        return source;
    try {
        const KQSelectParser parser(definition);
        const KQSelectColumn* column = parser.FindColumnByAlias(t->m_fieldName);
        // The parser names a column without qualifier after itself.
        if (column && !column->GetTable().isEmpty() && !column->GetName().isEmpty() &&
            !(column->GetSchema().isEmpty() && column->GetTable() == column->GetName())) {
            // The column is read as the virtual table's columns are (KQGetVirtualColumnProperties):
            // from the table the statement names for certain, else as its cursor describes it.
            KQSelectTable from;
            if (parser.ResolveTable(*column, &from))
                source.table = from.GetSchema().isEmpty()
                                   ? from.GetName()
                                   : from.GetSchema() + QLatin1Char('.') + from.GetName();
            source.column = column->GetName();
            return source;
        }
    } catch (...) {
    }
    source.read = false;
    return source;
}

namespace {

KQColumnReadState ReadSide(const KQTableInfo* t, const KQColumnSource& source, KQColumnItem* item)
{
    if (!t)
        return KQColumnReadState::Failed;
    if (!source.read)
        return KQColumnReadState::Found;
    // A side without a column name (the placeholder of a column the other side alone has).
    if (source.column.isEmpty())
        return KQColumnReadState::NotFound;
    if (source.virtualSide) {
        KQColumnArray columns;
        if (KQGetVirtualColumnProperties(t->m_connection, t->m_name, &columns) != 1)
            return KQColumnReadState::Failed;
        for (const auto& column : columns) {
            if (column->m_columnName == t->m_fieldName && !column->m_dataType.isEmpty()) {
                item->CopyFrom(*column);
                return KQColumnReadState::Found;
            }
        }
        return KQColumnReadState::NotFound;
    }
    const SQLRETURN rc =
        KQGetColumnPropertiesOne(t->m_connection, source.table, source.column, item);
    if (rc == SQL_SUCCESS)
        return KQColumnReadState::Found;
    return rc == SQL_NO_DATA ? KQColumnReadState::NotFound : KQColumnReadState::Failed;
}

} // namespace

KQColumnPairRead KQReadColumnPair(const KQTableInfo* left, const KQTableInfo* right)
{
    KQColumnPairRead pair;
    const KQTableInfo* tables[2] = {left, right};
    for (int side = 0; side < 2; ++side) {
        pair.source[side] = KQGetColumnSource(tables[side]);
        pair.state[side] = ReadSide(tables[side], pair.source[side], &pair.items[side]);
        if (tables[side] && pair.source[side].virtualSide)
            pair.items[side].m_columnName = tables[side]->m_fieldName.left(129);
    }
    return pair;
}
