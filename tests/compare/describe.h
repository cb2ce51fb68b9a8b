#pragma once
// The table descriptor the comparison tests hand to a run: a table (or another kind) of the
// given fields in select order, ordered by one of them.

#include "dbaccess/schema/tableinfo.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace kqtest {

// key: the field the descriptor orders by; none when empty. A name ending in "-" is a field
// switched off, unless namesAsTheyAre (names read from a catalog, which may end so).
inline void DescribeTable(KQTableInfo& t, KQConnection* c, const QString& name,
                          const QStringList& fields, const QString& key, int kind = 7,
                          bool namesAsTheyAre = false)
{
    t.m_connection = c;
    t.m_name = name;
    t.m_kind = kind;
    int enabled = 0;
    for (int i = 0; i < fields.size(); ++i) {
        KQTableField field;
        field.name = fields[i];
        if (!namesAsTheyAre && field.name.endsWith(QLatin1Char('-'))) {
            field.name.chop(1);
            field.enabled = 0;
        }
        field.selectIndex = static_cast<std::int16_t>(field.enabled ? enabled : 0);
        field.ordinal = static_cast<std::int16_t>(i + 1);
        t.AddField(field);
        if (field.enabled && field.name == key)
            t.m_orderBy.Add(field.name, static_cast<std::uint32_t>(enabled));
        if (field.enabled)
            ++enabled;
    }
}

} // namespace kqtest
