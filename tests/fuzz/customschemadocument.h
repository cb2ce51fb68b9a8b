#pragma once
// The objects a custom schema file names as the wizard took them from the whole document: the
// schema names, then each one's tables and views. What the piecewise reader must give (its
// test and its fuzz target).

#include "core/documents/customschema.h"

#include <QString>
#include <QStringList>

#include <set>
#include <tuple>

namespace kqcustomschema {

// Schema, name, view.
using Object = std::tuple<QString, QString, bool>;

inline std::set<Object> DocumentObjects(const KQCustomSchema& document)
{
    std::set<Object> objects;
    QStringList schemas;
    document.GetSchemaNames(&schemas);
    for (const QString& schema : schemas) {
        QStringList names;
        document.GetTableNames(schema, &names);
        for (const QString& name : names)
            objects.emplace(schema, name, false);
        names.clear();
        document.GetViewNames(schema, &names);
        for (const QString& name : names)
            objects.emplace(schema, name, true);
    }
    return objects;
}

} // namespace kqcustomschema
