#include "core/documents/startfolder.h"

#include "core/appcontext.h"
#include "core/documents/workspace.h"
#include "platform/registry.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString kSection = QStringLiteral("Application");
const QString kValue = QStringLiteral("Last Workspace Folder");

bool IsFolder(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

} // namespace

QString KQWorkspaceStartFolder()
{
    if (const KQWorkspace* workspace = KQCurrentWorkspace()) {
        const QString folder = KQGetWorkspaceDirectory(workspace);
        if (IsFolder(folder))
            return QDir::cleanPath(folder);
    }
    const QString last = KQGetRegString(kSection, kValue, QString(), 0);
    if (IsFolder(last))
        return QDir::cleanPath(last);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (IsFolder(documents))
        return QDir::cleanPath(documents);
    return QDir::homePath();
}

void KQRememberWorkspaceFolder(const QString& workspacePath)
{
    if (workspacePath.isEmpty())
        return;
    const QString folder = QFileInfo(workspacePath).absolutePath();
    if (folder != KQGetRegString(kSection, kValue, QString(), 0))
        KQSetRegString(kSection, kValue, folder);
}
