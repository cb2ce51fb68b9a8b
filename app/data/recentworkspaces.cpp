/*
 * Keeps the list of recent workspaces in the registry, one value per slot. KQAddRecentWorkspace
 * normalizes the path, reads the slots, has KQAddToRecentList work out the new list without
 * touching the registry, and writes back what differs.
 */
#include "app/data/recentworkspaces.h"

#include "app/data/commandtables.h"
#include "platform/registry.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QString kApplication = QStringLiteral("Application");

} // namespace

QString KQGetRecentWorkspace(int slot)
{
    if (slot < 0 || slot >= KQ_RECENT_WORKSPACE_SLOTS)
        return {};
    return KQGetRegString(kApplication, KQRecentWorkspaceValueName(slot), QString(), 0);
}

std::array<QString, KQ_RECENT_WORKSPACE_SLOTS> KQGetRecentWorkspaces()
{
    std::array<QString, KQ_RECENT_WORKSPACE_SLOTS> list;
    for (int i = 0; i < KQ_RECENT_WORKSPACE_SLOTS; ++i)
        list[static_cast<std::size_t>(i)] = KQGetRecentWorkspace(i);
    return list;
}

QString KQNormalizeWorkspacePath(const QString& path)
{
    if (path.isEmpty())
        return {};
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

std::array<QString, KQ_RECENT_WORKSPACE_SLOTS>
KQAddToRecentList(const std::array<QString, KQ_RECENT_WORKSPACE_SLOTS>& list, const QString& path)
{
    if (path.isEmpty())
        return list;
    // A path already listed keeps its slot and isn't moved to the front. The path passed in must
    // be normalized already, because just the listed side is normalized here; the comparison is
    // case-sensitive.
    for (const QString& listed : list)
        if (!listed.isEmpty() && KQNormalizeWorkspacePath(listed) == path)
            return list;
    std::array<QString, KQ_RECENT_WORKSPACE_SLOTS> out = list;
    // Runs from the last slot down so that each value is copied before it is overwritten: A, B, C,
    // D plus E becomes E, A, B, C.
    for (std::size_t to = KQ_RECENT_WORKSPACE_SLOTS - 1; to > 0; --to)
        if (!out[to - 1].isEmpty())
            out[to] = out[to - 1];
    out[0] = path;
    return out;
}

void KQAddRecentWorkspace(const QString& path)
{
    const QString normalized = KQNormalizeWorkspacePath(path);
    if (normalized.isEmpty())
        return;
    const std::array<QString, KQ_RECENT_WORKSPACE_SLOTS> before = KQGetRecentWorkspaces();
    const std::array<QString, KQ_RECENT_WORKSPACE_SLOTS> after =
        KQAddToRecentList(before, normalized);
    // A path already in the list leaves both arrays equal, so nothing is written.
    for (int i = 0; i < KQ_RECENT_WORKSPACE_SLOTS; ++i)
        if (after[static_cast<std::size_t>(i)] != before[static_cast<std::size_t>(i)])
            KQSetRegString(kApplication, KQRecentWorkspaceValueName(i),
                           after[static_cast<std::size_t>(i)]);
}
