/*
 * Holds the decisions behind the data source commands of the navigator tree and the rules for
 * condition files. The tree helpers read flags and item kinds and change nothing. For condition
 * files, a path is first resolved against the workspace folder and followed to where a write would
 * land; only a target inside that folder goes on to the check of its content. The refusal text
 * then explains the outcome of that check.
 */
#include "navigator/data/datasourcecommands.h"

#include "core/documents/workspace.h"
#include "dbaccess/conditions/conditionnode.h"
#include "dbaccess/connectionsettingnames.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/tree/treehelpers.h"
#include "navigator/data/navcommands.h"
#include "platform/paths.h"

#include <QDir>
#include <QFileInfo>

// The two modes exclude each other: switching one on clears the other's bit. A marked command is
// being switched off, so only its own bit is cleared. Other commands leave the flags as they are.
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
    // -1 stands for no image: a hidden data source is not shown unless hidden ones are asked for.
    return showHidden ? KQ_IMG_DSN_FLAGGED : -1;
}

KQTreeItem* KQNavDataSourceItem(const KQTreeModel* tree, KQTreeItem* item)
{
    if (!tree || !item)
        return nullptr;
    const std::int32_t kind = KQTreeGetItemKind(tree, item);
    if (kind == KQ_OBJ_DSN)
        return item;
    // Kinds below KQ_OBJ_TABLES other than the data source itself get no answer; from the rest the
    // search climbs to the data source above.
    if (kind < KQ_OBJ_TABLES)
        return nullptr;
    return KQTreeFindAncestorOfKind(tree, item, KQ_OBJ_DSN);
}

QString KQNavObjectDisplayName(const KQTreeModel* tree, KQTreeItem* item)
{
    if (!tree || !item)
        return QString();
    const QString name = tree->GetItemName(item);
    KQTreeItem* group = tree->GetParentItem(item);
    KQTreeItem* schema = tree->GetParentItem(group);
    if (!group || KQTreeGetItemKind(tree, schema) != KQ_OBJ_SCHEMA)
        return name;
    const std::int32_t groupKind = KQTreeGetItemKind(tree, group);
    // The schema is put in front only when the name is ambiguous: with "Orders" among the tables
    // of both A and B, the item under A becomes "A.Orders". A view of that name in B does not
    // count, since the group kinds must match. Only items present in the tree are compared.
    for (KQTreeItem* other = tree->GetChildItem(tree->GetParentItem(schema)); other;
         other = tree->GetNextSiblingItem(other)) {
        if (other == schema || KQTreeGetItemKind(tree, other) != KQ_OBJ_SCHEMA)
            continue;
        for (KQTreeItem* g = tree->GetChildItem(other); g; g = tree->GetNextSiblingItem(g))
            if (KQTreeGetItemKind(tree, g) == groupKind && KQTreeFindChildByText(tree, g, name))
                return tree->GetItemName(schema) + QLatin1Char('.') + name;
    }
    return name;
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

namespace {

// Where a write to the path lands, links followed; empty when that cannot be told (a link that
// leads nowhere, a folder that is not there).
QString CanonicalTarget(const QString& absolute)
{
    const QFileInfo info(absolute);
    if (info.exists())
        return info.canonicalFilePath();
    // exists() follows links, so a link that leads nowhere arrives here. Its own folder says
    // nothing about where a write would land, so it must not reach the folder case below.
    if (info.isSymLink())
        return {};
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + info.fileName();
}

} // namespace

bool KQLandsInWorkspaceFolder(const KQWorkspace* workspace, const QString& path, QString* absolute)
{
    const QString folder = workspace ? KQGetWorkspaceDirectory(workspace) : QString();
    const QString whole = folder.isEmpty() ? QFileInfo(path).absoluteFilePath()
                                           : QFileInfo(QDir(folder), path).absoluteFilePath();
    // Filled in before the checks, so the caller has the full path for a message even when the
    // answer is false.
    if (absolute)
        *absolute = whole;
    const QString root = folder.isEmpty() ? QString() : QFileInfo(folder).canonicalFilePath();
    const QString target = CanonicalTarget(whole);
    // Without a workspace folder the root is empty and the answer is false. The added slash keeps
    // "/w2" from passing as inside "/w".
    return !root.isEmpty() && !target.isEmpty() && target.startsWith(root + QLatin1Char('/'));
}

KQAutoConditionFile KQCheckAutoConditionFile(const KQWorkspace* workspace, const QString& path)
{
    KQAutoConditionFile out;
    // The path is already filled in here, while use keeps its initial value.
    if (!KQLandsInWorkspaceFolder(workspace, path, &out.path))
        return out;
    const QString target = CanonicalTarget(out.path);
    const QFileInfo there(target);
    // A file that does not exist yet is usable, since saving can create it. An existing one must
    // be a condition file, or a save would overwrite something else.
    out.use = !there.exists() || KQIsConditionFile(target) ? KQAutoConditionFile::Use::Usable
                                                          : KQAutoConditionFile::Use::NotACondition;
    return out;
}

QString KQAutoConditionRefusalText(const KQAutoConditionFile& file, const KQWorkspace* workspace)
{
    switch (file.use) {
    case KQAutoConditionFile::Use::Usable:
        return {};
    case KQAutoConditionFile::Use::NotACondition:
        return QStringLiteral("The file '%1' is not a condition file. It is left as it is: the "
                              "condition of this connection is neither loaded from it nor saved "
                              "over it.")
            .arg(file.path);
    case KQAutoConditionFile::Use::Outside:
        break;
    }
    return QStringLiteral("The condition file '%1' lies outside the workspace folder '%2'. It is "
                          "left as it is: the condition of this connection is neither loaded "
                          "from it nor saved to it automatically.")
        .arg(file.path, KQGetWorkspaceDirectory(workspace));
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
        // Keeps the start of the path and the whole file name: "/home/user/docs/file.cst" at 15
        // leaves 15 - 3 - 9 = 3 characters of head and gives "/ho.../file.cst". At 10 the name
        // does not fit with the dots, and the branch above cuts its end.
        const int head = maxLength - dots.size() - static_cast<int>(last.size());
        return path.left(head) + dots + last;
    }
    const int tail = maxLength - static_cast<int>(dots.size());
    if (tail <= 0)
        return dots.left(maxLength);
    // Without a slash the end is kept: "abcdefghij" at 7 gives "...ghij".
    return dots + path.right(tail);
}

QString KQConditionDialogPath(bool hasConnection, const QString& defaultFile,
                              const QString& dataSourceName, const KQWorkspace* workspace)
{
    // The default file counts only with a connection; without one, the path is that of a common
    // "Conditions" file.
    if (hasConnection && !defaultFile.isEmpty())
        return defaultFile;
    return KQDefaultConditionFilePath(
        workspace, hasConnection ? dataSourceName : QStringLiteral("Conditions"));
}
