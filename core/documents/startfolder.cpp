/*
 * Picks starting folders for file dialogs and anchors typed relative names by trying candidates in
 * turn and taking the first that is usable. The lookups return an empty string for "nothing here",
 * so the public functions are chains of isEmpty tests ending in DocumentsOrHome. The remember
 * functions write the registry values that StoredFolder reads back and checks against the disk on
 * a later call.
 */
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
const QString kSaveValue = QStringLiteral("Last Save Folder");

bool IsFolder(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

// The open workspace's folder; empty without one (or when it is gone).
QString WorkspaceFolder()
{
    if (const KQWorkspace* workspace = KQCurrentWorkspace()) {
        const QString folder = KQGetWorkspaceDirectory(workspace);
        if (IsFolder(folder))
            return QDir::cleanPath(folder);
    }
    return {};
}

// The stored folder when it is there; else empty.
QString StoredFolder(const QString& value)
{
    const QString folder = KQGetRegString(kSection, value, QString(), 0);
    return IsFolder(folder) ? QDir::cleanPath(folder) : QString();
}

QString DocumentsOrHome()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (IsFolder(documents))
        return QDir::cleanPath(documents);
    return QDir::homePath();
}

void Remember(const QString& value, const QString& filePath)
{
    if (filePath.isEmpty())
        return;
    // "/data/sales/a.vym" gives "/data/sales". A relative path is resolved against the current
    // directory now, so the stored value does not depend on that directory later.
    const QString folder = QFileInfo(filePath).absolutePath();
    if (folder != KQGetRegString(kSection, value, QString(), 0))
        KQSetRegString(kSection, value, folder);
}

} // namespace

QString KQWorkspaceStartFolder()
{
    QString folder = WorkspaceFolder();
    if (folder.isEmpty())
        folder = StoredFolder(kValue);
    return folder.isEmpty() ? DocumentsOrHome() : folder;
}

void KQRememberWorkspaceFolder(const QString& workspacePath)
{
    Remember(kValue, workspacePath);
}

QString KQSaveStartPath(const QString& name)
{
    // The last save folder outranks the workspace here, whereas KQWorkspaceStartFolder asks the
    // workspace first.
    QString folder = StoredFolder(kSaveValue);
    if (folder.isEmpty())
        folder = WorkspaceFolder();
    if (folder.isEmpty())
        folder = DocumentsOrHome();
    // Without a name the result ends in one "/"; the root folder already has it and must not get a
    // second.
    if (name.isEmpty())
        return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return QDir(folder).filePath(name);
}

void KQRememberSaveFolder(const QString& filePath)
{
    Remember(kSaveValue, filePath);
}

QString KQResolveTypedFilePath(const QString& typed, const QString& folderWithoutWorkspace)
{
    if (typed.isEmpty() || QDir::isAbsolutePath(typed))
        return typed;
    QString folder = WorkspaceFolder();
    // mkpath runs only when no workspace folder was found, so the folder is not created
    // needlessly. If it fails, folder stays empty and the next test falls back to the documents
    // folder.
    if (folder.isEmpty() && !folderWithoutWorkspace.isEmpty() && QDir().mkpath(folderWithoutWorkspace))
        folder = folderWithoutWorkspace;
    if (folder.isEmpty())
        folder = DocumentsOrHome();
    // Cleaning resolves dot segments: "../out/a.txt" typed with folder "/work/sales" gives
    // "/work/out/a.txt".
    return QDir::cleanPath(QDir(folder).filePath(typed));
}
