// The navigator's Data Backup (7107) and Data Restore (7108): the pane collects the file and
// the target; the backup and the apply of command files do the work.

#include "navigator/navigatortreedlg.h"

#include "controls/treectrlex.h"
#include "core/appcontext.h"
#include "core/documents/startfolder.h"
#include "core/documents/workspace.h"
#include "core/runoutcome.h"
#include "core/statuspane.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/tableinfo.h"
#include "navigator/data/datasourcecommands.h"
#include "navigator/navigatorhost.h"
#include "platform/desktopservices.h"
#include "platform/messagebox.h"
#include "platform/paths.h"
#include "platform/wintypes.h"
#include "sync/restore/applysaved.h"
#include "sync/restore/restorecheck.h"
#include "sync/restore/tablebackup.h"
#include "tools/brimlet.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString WorkspaceFolder()
{
    return KQGetWorkspaceDirectory(KQCurrentWorkspace());
}

QString InFolder(const QString& folder, const QString& name)
{
    return folder.isEmpty() ? name : QDir(folder).filePath(name);
}

// The table as a status line names it: with its schema (the owner the selection gave the
// connection) where it lies in one.
QString SchemaAndName(const KQTableInfo& table, const QString& name)
{
    const QString owner = table.m_connection ? table.m_connection->m_owner : QString();
    return owner.isEmpty() ? name : owner + QLatin1Char('.') + name;
}

} // namespace

int CNavigatorTreeDlg::DataBackup()
{
    KQTreeItem* item = m_tree->GetSelectedItem();
    const QString name = item ? m_tree->GetItemName(item) : QString();
    if (name.isEmpty())
        return 0;
    KQBackupRequestInfo request;
    request.tableName = name.left(KQBackupRequestInfo::kMaxTableName);
    request.fileName =
        InFolder(WorkspaceFolder(), KQMakeFileNameSafe(name) + QStringLiteral("_Data.bsq"));
    request.objectKind = m_host ? m_host->Selection().GetKind() : 0;
    request.shownName = KQNavObjectDisplayName(GetTreeModel(), item);
    const QString proposed = request.fileName;
    if (VYM_RequestBackupInfo(&request) != 1 || request.fileName.isEmpty() || !m_host)
        return 0;
    // The name proposed lies in the workspace folder, which may have come from elsewhere: a
    // link there that leads out of it is not written through. A name the user typed is theirs.
    QString absolute;
    if (request.fileName == proposed && !WorkspaceFolder().isEmpty() &&
        !KQLandsInWorkspaceFolder(KQCurrentWorkspace(), request.fileName, &absolute)) {
        KQMessageBox(m_host ? m_host->MessageOwner() : nullptr, QStringLiteral("VYM"),
                     QStringLiteral("The backup file '%1' leads outside the workspace folder "
                                    "'%2'. It is left as it is: nothing was backed up. Choose "
                                    "another file name.")
                         .arg(absolute, WorkspaceFolder()),
                     kq::KQ_IDR_MAINFRAME, kq::MB_OK | kq::MB_ICONERROR);
        return 1;
    }
    KQTableInfo table = m_host->Selection();
    if (!table.m_connection)
        return 0;
    const QStringList names{name};
    // A stopped or failed backup has said so in its own box.
    if (KQBackupTableData(&table, GetTreeModel(), &names, &request) == 1)
        KQShowStatusMessage(QStringLiteral("Data of '%1' backed up: %2")
                                .arg(SchemaAndName(table, request.tableName),
                                     QFileInfo(request.fileName).absoluteFilePath()));
    return 1;
}

int CNavigatorTreeDlg::DataRestore()
{
    const QString path =
        KQGetOpenFileName(nullptr, QString(), KQResolveTypedFilePath(QStringLiteral("*.bsq")),
                          QStringLiteral("Backup Data Files (*.bsq)"));
    if (path.isEmpty() || !m_host)
        return 0;
    KQTableInfo table = m_host->Selection();
    if (!table.m_connection)
        return 0;
    QWidget* owner = m_host->MessageOwner();
    // The failure's own text first, then what became of the table and what the user can do.
    // The quotes hold the error's own text; what the apply adds on its last line (how far the
    // run got: rolled back, or what stays) follows them.
    const auto failed = [&](const QString& error, const QString& more, bool runNote = false) {
        qsizetype last = runNote ? error.lastIndexOf(QStringLiteral("\r\n")) : -1;
        const QStringView tail = last < 0 ? QStringView() : QStringView(error).mid(last + 2);
        if (!tail.startsWith(QLatin1String("Nothing was applied")) &&
            !tail.startsWith(QLatin1String("Whether the ")) &&
            !tail.contains(QLatin1String(" commands were applied")))
            last = -1;
        const QString quoted = last < 0 ? error : error.left(last);
        const QString after = last < 0 ? QString() : QStringLiteral("\r\n") + error.mid(last + 2);
        KQMessageBox(owner, QStringLiteral("VYM       SQL ERROR"),
                     QStringLiteral("Restore data - failed. Error - '%1'").arg(quoted) + after +
                         QStringLiteral("\r\n\r\n") + more,
                     kq::KQ_IDR_MAINFRAME, kq::MB_OK | kq::MB_ICONERROR);
        return 1;
    };
    // The whole file is read before anything runs: only data commands are replayed, each on
    // the table it means, and the user sees what they are.
    KQCommandFileSummary summary;
    QString error;
    if (!KQScanCommandFile(path, *table.m_connection, &summary, &error))
        return failed(error, QStringLiteral("Nothing was restored: the file was checked before "
                                            "any of its commands ran. Choose a file written by "
                                            "Data Backup."));
    // The same checks as KQPrepareRestore, each with its own advice.
    if (!KQCheckRestoreTables(summary, table.m_connection, &error))
        return failed(error, QStringLiteral("Nothing was restored. Restore the file into the "
                                            "table it was written from, in the schema (database) "
                                            "it names."));
    const QString question =
        QStringLiteral("'%1' holds %2 commands (%3 INSERT, %4 UPDATE, %5 DELETE) for the tables "
                       "%6. Run them on '%7'?")
            .arg(path)
            .arg(summary.commands)
            .arg(summary.inserts)
            .arg(summary.updates)
            .arg(summary.deletes)
            .arg(KQRestoreTablesText(summary.tables),
                 table.m_connection->m_dataSourceName);
    if (KQMessageBox(owner, QStringLiteral("VYM       Attention"), question, kq::KQ_IDR_MAINFRAME,
                     kq::MB_YESNO | kq::MB_ICONQUESTION | kq::MB_DEFBUTTON2) != kq::IDYES)
        return 1;
    QString sql;
    KQRunOutcome outcome;
    outcome.planned = summary.commands;
    if (!KQApplySavedSql(&table, path, 1, &error, &sql, nullptr, &outcome)) {
        // The apply's text ends with how far the run got (rolled back, or what stays).
        if (sql.isEmpty())
            failed(error,
                   QStringLiteral("Choose a file written by Data Backup, or try again once the "
                                  "data source can be reached."),
                   true);
        else {
            // A table others refer to cannot be emptied alone: the tables that go with it.
            const QString referring = KQReferringTablesText(table.m_connection, table.m_name, true);
            failed(error,
                   QStringLiteral("The command that failed:\r\n%1\r\n\r\nWhen the table "
                                  "already holds rows of the file, delete them (or empty the "
                                  "table) and run Data Restore again.")
                           .arg(sql) +
                       (referring.isEmpty() ? QString() : QStringLiteral("\r\n") + referring),
                   true);
        }
    } else if (outcome.Stopped()) {
        // What stands of a stopped restore, never the file's count.
        KQShowStatusMessage(QStringLiteral("Data restore of '%1' %2 (from %3)")
                                .arg(SchemaAndName(table, table.m_name), outcome.Text(), path));
    } else {
        // A restore that ran says so, as the backup does.
        KQShowStatusMessage(QStringLiteral("Data of '%1' restored: %2 commands from %3")
                                .arg(SchemaAndName(table, table.m_name))
                                .arg(outcome.standing)
                                .arg(path));
    }
    return 1;
}
