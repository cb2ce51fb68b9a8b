#include "navigator/data/datasourcecommands.h"

#include "core/documents/workspace.h"
#include "dbaccess/connectionsettingnames.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/tree/treehelpers.h"
#include "navigator/data/navcommands.h"
#include "platform/paths.h"

int KQNavSchemaModeFlags(int flags, int command, bool marked)
{
    int set = 0;
    int other = 0;
    if (command == KQ_NAV_ALL_SCHEMAS) {
        set = kqcon::kAllSchemasBit;
        other = kqcon::kCustomSchemaBit;
    } else if (command == KQ_NAV_CUSTOM_SCHEMA) {
        set = kqcon::kCustomSchemaBit;
        other = kqcon::kAllSchemasBit;
    } else {
        return flags;
    }
    if (marked)
        return flags & ~set;
    return (flags | set) & ~other;
}

int KQNavDataSourceImage(int flags, bool showHidden)
{
    if ((flags & kqcon::kHiddenBit) == 0)
        return KQ_IMG_DSN;
    return showHidden ? KQ_IMG_DSN_FLAGGED : -1;
}

KQTreeItem* KQNavDataSourceItem(const KQTreeModel* tree, KQTreeItem* item)
{
    if (!tree || !item)
        return nullptr;
    const std::int32_t kind = KQTreeGetItemKind(tree, item);
    if (kind == KQ_OBJ_DSN)
        return item;
    if (kind < KQ_OBJ_TABLES)
        return nullptr;
    return KQTreeFindAncestorOfKind(tree, item, KQ_OBJ_DSN);
}

QString KQDefaultConditionFilePath(const KQWorkspace* workspace, const QString& dataSourceName)
{
    if (!workspace)
        return QString();
    QString folder = KQGetWorkspaceDirectory(workspace);
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + KQMakeFileNameSafe(dataSourceName) + QStringLiteral(".cst");
}

QString KQShortenPath(const QString& path, int maxLength)
{
    const QString dots = QStringLiteral("...");
    if (maxLength <= 0)
        return QString();
    if (path.size() <= maxLength)
        return path;
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0) {
        const QString last = path.mid(slash); // with its "/"
        if (last.size() + dots.size() > maxLength)
            return (dots + last).left(maxLength);
        const int head = maxLength - dots.size() - static_cast<int>(last.size());
        return path.left(head) + dots + last;
    }
    const int tail = maxLength - static_cast<int>(dots.size());
    if (tail <= 0)
        return dots.left(maxLength);
    return dots + path.right(tail);
}
