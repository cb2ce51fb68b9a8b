/*
 * Supplies the defaults, display texts and file paths of a synchronization job. Both path
 * functions build on KQSyncWorkspaceFolder: when it gives an empty string the report path stays
 * empty too, while the temporary script falls back to the system's folder. No state is kept
 * between calls.
 */
#include "sync/syncoptions.h"

#include "core/appcontext.h"
#include "core/documents/workspace.h"

#include <QDir>
#include <QTemporaryFile>

void KQResetSyncOptions(KQSyncOptions* options)
{
    // Assigning a fresh record also gives up this record's share of reportHandle; the tables it
    // points to are not deleted.
    if (options)
        *options = KQSyncOptions();
}

QString KQSyncActionText(int action)
{
    switch (action) {
    case 0:
        return QStringLiteral("Inserting the missed records");
    case 1:
        return QStringLiteral("Modifying the different reports");
    case 2:
        return QStringLiteral("Deleting the superfluous records");
    default:
        return {};
    }
}

QString KQSyncErrorModeText(int mode)
{
    switch (mode) {
    case 1:
        return QStringLiteral("Ignore Errors");
    case 2:
        return QStringLiteral("Up to first Error (commit or rollback)");
    case 3:
        return QStringLiteral("Up to end (commit or rollback)");
    default:
        return {};
    }
}

int KQSyncStoredErrorMode(int ignore, int first, int all)
{
    // Any nonzero value counts as set: (5, 0, 0) gives 1 and so mode 1, (1, 0, 1) gives 2 and so
    // the default.
    const int set = (ignore != 0) + (first != 0) + (all != 0);
    if (set != 1)
        return 2;
    return ignore != 0 ? 1 : first != 0 ? 2 : 3;
}

QString KQSyncWorkspaceFolder()
{
    const KQWorkspace* workspace = KQCurrentWorkspace();
    if (!workspace)
        return {};
    QString folder = KQGetWorkspaceDirectory(workspace);
    if (folder.isEmpty())
        return {};
    if (!folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QLatin1Char('\\')))
        folder += QLatin1Char('/');
    return folder;
}

QString KQSyncReportPath()
{
    const QString folder = KQSyncWorkspaceFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("VYMSynchroReport.html");
}

QString KQCreateSyncTempScript(QString* error)
{
    QString folder = KQSyncWorkspaceFolder();
    if (folder.isEmpty())
        folder = QDir::tempPath() + QLatin1Char('/');
    QTemporaryFile file(folder + QStringLiteral("~VYMSynchroTemp-XXXXXX.bsq"));
    // Otherwise the destructor would delete the file on return, leaving the caller a dead path.
    file.setAutoRemove(false);
    if (!file.open()) {
        if (error)
            *error = QStringLiteral("%1 '%2'").arg(file.errorString(), folder);
        return {};
    }
    const QString path = file.fileName();
    file.close();
    return path;
}
