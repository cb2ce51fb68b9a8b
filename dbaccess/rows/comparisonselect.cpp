// The SELECT the data comparison reads a table with, and the cursor's types of the columns it
// reads through an exact expression.

#include "dbaccess/rows/comparisonselect.h"

#include "dbaccess/catalog/catalog.h"
#include "dbaccess/connection.h"
#include "dbaccess/rows/selectbuilder.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/tableinfo.h"

#include <sql.h>
#include <sqlext.h>

namespace {

// The fields the comparison reads through an exact expression (KQMergeOrder::exactReadFields):
// SQLite's approximate ones, every digit of a REAL value; PostgreSQL's DATE ones, as their
// texts, which keep their era and every year; PostgreSQL's MONEY ones as NUMERIC
// (numericReadFields). The ODBC route's rule (PrepareSide's).
void SetExactReadFields(KQConnection* c, const QString& table, KQMergeOrder* order)
{
    const bool sqlite = c && c->m_dbType == KQ_DB_SQLITE;
    const bool postgres = c && c->m_dbType == KQ_DB_POSTGRESQL;
    if (!sqlite && !postgres)
        return;
    KQColumnArray described;
    KQGetOrigColumns(c, table, &described);
    for (int i = 0; i < described.GetOrigCount(); ++i) {
        const KQOrigColumn* column = described.GetOrigAt(i);
        const int type = column->sqlType;
        if (sqlite ? type == SQL_REAL || type == SQL_FLOAT || type == SQL_DOUBLE
                   : type == SQL_TYPE_DATE || type == SQL_DATE)
            order->exactReadFields << column->columnName;
        else if (KQReadsAsNumeric(c, *column))
            order->numericReadFields << column->columnName;
    }
}

} // namespace

// The cursor's types of the columns read through those expressions, which the driver describes
// as texts, in a SELECT whose enabled fields begin at column firstField.
std::vector<short> kqmerge::ExactReadColumnTypes(const KQTableInfo* t, const QStringList& exact,
                                                 int firstField)
{
    std::vector<short> types;
    if (exact.isEmpty())
        return types;
    const bool sqlite = t->m_connection && t->m_connection->m_dbType == KQ_DB_SQLITE;
    int at = firstField;
    for (const KQTableField& f : t->Fields()) {
        if (!f.enabled)
            continue;
        if (exact.contains(f.name)) {
            types.resize(static_cast<size_t>(at) + 1, 0);
            types[static_cast<size_t>(at)] = sqlite ? SQL_DOUBLE : SQL_TYPE_DATE;
        }
        ++at;
    }
    return types;
}

QString KQComparisonSelect(KQTableInfo* table, const QString& filter,
                           std::vector<short>* columnTypes)
{
    columnTypes->clear();
    if (!table || !table->m_connection)
        return {};
    KQMergeOrder order;
    SetExactReadFields(table->m_connection, table->m_name, &order);
    const KQOrderByList noKeys;
    const QStringList noIdentifiers;
    KQSelectLayout layout;
    const QString select = KQBuildTableSelect(
        table, &noKeys, &noIdentifiers, &filter,
        order.exactReadFields.isEmpty() && order.numericReadFields.isEmpty() ? nullptr : &order,
        &layout);
    *columnTypes = kqmerge::ExactReadColumnTypes(table, order.exactReadFields, layout.firstField);
    return select;
}
