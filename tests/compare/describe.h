#pragma once
// The table descriptor the comparison tests hand to a run: a table (or another kind) of the
// given fields in select order, ordered by one of them.

#include "dbaccess/schema/tableinfo.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace kqtest {

// key: the field the descriptor orders by; none when empty.
inline void DescribeTable(KQTableInfo& t, KQConnection* c, const QString& name,
                          const QStringList& fields, const QString& key, int kind = 7)
{
    t.m_connection = c;
    t.m_name = name;
    t.m_kind = kind;
    for (int i = 0; i < fields.size(); ++i) {
        KQTableField field;
        field.name = fields[i];
        field.selectIndex = static_cast<std::int16_t>(i);
        field.ordinal = static_cast<std::int16_t>(i + 1);
        t.AddField(field);
        if (fields[i] == key)
            t.m_orderBy.Add(fields[i], static_cast<std::uint32_t>(i));
    }
}

} // namespace kqtest
