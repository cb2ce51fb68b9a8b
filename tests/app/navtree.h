#pragma once
// A navigator tree as the navigator leaves it after connecting a data source, headless: the
// workspace, "Data Sources", the data source, its groups, their objects and the objects' fields.

#include "controls/treemodel.h"
#include "dbaccess/schema/tableinfo.h"
#include "dbaccess/tree/treehelpers.h"
#include "dbaccess/tree/treetableinfo.h"
#include "platform/wintypes.h"

#include <QString>
#include <QStringList>

namespace kqtest {

struct NavTree
{
    KQTreeModel model;
    KQTreeItem* dataSource = nullptr;

    explicit NavTree(const QString& dataSourceName)
    {
        KQTreeItem* root = KQTreeInsertItem(&model, QStringLiteral("Workspace 'Demo'"), 64,
                                            KQ_IMG_ROOT, KQ_IMG_ROOT, nullptr, kq::TVI_LAST);
        KQTreeItem* sources =
            KQTreeInsertItem(&model, QStringLiteral("Data Sources"), 64, KQ_IMG_DATASOURCES,
                             KQ_IMG_DATASOURCES, root, kq::TVI_LAST);
        dataSource = KQTreeInsertItem(&model, dataSourceName, 64, KQ_IMG_DSN, KQ_IMG_DSN, sources,
                                      kq::TVI_LAST);
    }

    // "Tables", "Views", "Virtual Tables" (picture 3) or the stored procedure group.
    KQTreeItem* Group(const QString& name, int image = KQ_IMG_GROUP)
    {
        return KQTreeInsertItem(&model, name, 64, image, image, dataSource, kq::TVI_LAST);
    }
    // An object of a group, with one field per name (the first in the ORDER BY list when
    // ordered); a name ending in "-" is a field switched off.
    KQTreeItem* Object(KQTreeItem* group, const QString& name, int image,
                       const QStringList& fields = {}, bool ordered = false)
    {
        KQTreeItem* item = KQTreeInsertItem(&model, name, 64, image, image, group, kq::TVI_LAST);
        KQTableInfo table;
        for (int i = 0; i < fields.size(); ++i) {
            KQTableField f;
            f.name = fields[i];
            f.enabled = f.name.endsWith(QLatin1Char('-')) ? 0 : 1;
            if (!f.enabled)
                f.name.chop(1);
            f.ordinal = static_cast<std::int16_t>(i + 1);
            table.AddField(f);
        }
        if (ordered && !fields.isEmpty())
            table.m_orderBy.Add(table.GetField(0)->name, 0);
        KQTreeInsertFieldItems(&model, item, &table);
        return item;
    }
    // The first child of the item with that name.
    KQTreeItem* Child(KQTreeItem* parent, const QString& name)
    {
        return KQTreeFindChildByText(&model, parent, name);
    }
};

} // namespace kqtest
