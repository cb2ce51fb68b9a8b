/*
 * Carries out a job for its caller, either loading database objects below a node or tidying the
 * workspace's stored connection settings. KQRunConnectionInfoJob chooses between the two by the
 * job's mode and turns exceptions into an outcome. Loading opens and labels the connection first,
 * because the group loaders read the owner from it, and then picks a loader by object kind. Both
 * paths share the job's stop flag and optional progress target, and a requested stop turns the
 * result into 0 whatever the loaders answered.
 */
#include "navigator/data/connectioninfo.h"

#include "core/appcontext.h"
#include "core/documents/workspace.h"
#include "core/settings/idbfile.h"
#include "core/settings/settingsstore.h"
#include "dbaccess/conditions/conditionnode.h"
#include "dbaccess/connection.h"
#include "dbaccess/connectionsettingnames.h"
#include "dbaccess/loading/loadprogress.h"
#include "dbaccess/schema/objectkinds.h"
#include "platform/errortext.h"
#include "platform/wintypes.h"

#include <QSet>
#include <QStringList>

#include <algorithm>
#include <exception>

namespace {

QByteArray U8(const QString& text)
{
    return text.toUtf8();
}

bool Stopped(const KQLoadStop& stop)
{
    return stop.requested();
}

// The four groups of the owner's schema below root.
int LoadSchemaGroups(KQConnectionInfoJob& job)
{
    const QString& owner = job.connection->m_owner;
    if (job.progress)
        job.progress->CommonConnectionInfo(
            QStringLiteral("Loading the information about schema %1").arg(owner));
    const int result =
        KQLoadSchemaGroupNodes(job.root, job.connection, owner, job.progress, &job.stop);
    // A stop can leave root partly filled, so it outranks the loader's own answer.
    return Stopped(job.stop) ? 0 : result;
}

// One group of the owner's schema into root itself (trace: the line before the quoted schema).
int LoadOneGroup(KQConnectionInfoJob& job, const QString& type, const char* trace)
{
    KQConnection* connection = job.connection;
    const QString& owner = connection->m_owner;
    if (job.progress)
        job.progress->CommonConnectionInfo(
            QStringLiteral("Loading the information about schema %1").arg(owner));
    KQTrace("%s'%s'\n", trace, U8(owner).constData());
    const int result = KQLoadGroupNodes(job.root, connection, type, owner, job.progress, &job.stop);
    return Stopped(job.stop) ? 0 : result;
}

// Settings sections are matched without regard to ASCII letter case, as the store's lookups
// (COLLATE NOCASE) match them.
QString AsciiFolded(const QString& text)
{
    // Only A to Z are folded: "SALES" and "sales" become one key, while "Ä" and "ä" stay two. A
    // full Unicode lowercase would merge sections that the store keeps apart, and the removal step
    // would then spare entries that no data source owns.
    QString out = text;
    for (QChar& c : out)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    return out;
}

} // namespace

QString KQBuildConnectionLabel(const QString& dataSource, const QString& server,
                               const QString& database, const QString& owner, int dbType)
{
    const QString open = QStringLiteral("  (");
    if (!owner.isEmpty()) {
        // The dot after the server part stays even when that part is left out. Data source "Sales"
        // with server and database both "db1" and owner "dbo" gives "Sales  (.db1.dbo)".
        const QString serverPart = !server.isEmpty() && server != database ? server : QString();
        return dataSource + open + serverPart + QLatin1Char('.') + database + QLatin1Char('.') +
               owner + QLatin1Char(')');
    }
    if (!database.isEmpty() && dbType != KQ_DB_MYSQL) {
        QString shown = database;
        // A file path is shortened to its file name (the SQLite driver names the database by
        // its path with "/", other drivers with "\").
        const qsizetype cut = std::max(database.lastIndexOf(QLatin1Char('\\')),
                                       database.lastIndexOf(QLatin1Char('/')));
        // The cut keeps the separator itself: "/home/data/shop.db" has its last one at index 10
        // and becomes ".../shop.db". Without a separator both searches give -1 and the name is
        // shown whole.
        if (cut >= 0)
            shown = QStringLiteral("...") + database.mid(cut);
        return dataSource + open + shown + QLatin1Char(')');
    }
    return dataSource + open + server + QLatin1Char(')');
}

int KQFillConnectionInfo(KQConnectionInfoJob& job)
{
    KQConnection* connection = job.connection;
    if (!connection)
        return 0;
    // A connection that is already open keeps the server name and label it has; both are set only
    // right after a successful open.
    if (!connection->IsOpen()) {
        if (job.progress)
            job.progress->CommonConnectionInfo(
                QStringLiteral("Connecting to database. Please wait"));
        if (connection->Open(job.dataSourceName, job.owner) != 1)
            return 0;
        // This has to come before the label is built. With an owner, the copied name equals the
        // database and is left out of the label; for MySQL without an owner, it is what the label
        // shows.
        if (connection->m_serverName.isEmpty())
            connection->m_serverName = connection->m_databaseName;
        connection->m_displayName = KQBuildConnectionLabel(
            job.dataSourceName, connection->m_serverName, connection->m_databaseName,
            connection->m_owner, connection->m_dbType);
    }
    // Root is checked only after opening, so a job without one still leaves the connection open
    // and labelled although the answer is 0.
    if (!job.root)
        return 0;
    switch (job.objectKind) {
    case KQ_OBJ_DATASOURCES:
    case KQ_OBJ_DSN: {
        const int result =
            KQLoadSchemaTree(job.root, connection, job.progress, &job.stop, job.selectSchemas);
        return Stopped(job.stop) ? 0 : result;
    }
    case KQ_OBJ_SCHEMA:
        return LoadSchemaGroups(job);
    case KQ_OBJ_TABLES:
        return LoadOneGroup(job, KQ_GROUP_TABLE, "Fill group TABLE - SCHEMA - ");
    case KQ_OBJ_VIEWS:
        return LoadOneGroup(job, KQ_GROUP_VIEW, "Fill group VIEWS - SCHEMA - ");
    case KQ_OBJ_PROCEDURES:
        return LoadOneGroup(job, KQ_GROUP_PROCEDURES, "Fill group STORE PROCEDURES - SCHEMA - ");
    default:
        return 0;
    }
}

int KQUpdateWorkspaceConnectionSettings(KQWorkspace* workspace, KQLoadStop* stop,
                                        KQConnectionLoadProgress* progress)
{
    if (!workspace)
        return 0;
    const auto stopped = [stop] { return stop && stop->requested(); };
    KQSettingsStore store(KQ_SCOPE_CONNECTION, KQCarryOverWorkspaceIdb(workspace));
    QStringList names;
    workspace->GetConnectionNames(&names);
    if (progress)
        progress->SetConProgressRange(static_cast<int>(names.size()));

    // The sections a listed data source owns.
    QSet<QString> owned;
    const QString empty = QStringLiteral("");
    bool interrupted = false;
    for (const QString& name : names) {
        // Collected in folded form, so the lookup in the removal step must fold the entry's
        // section the same way.
        owned.insert(AsciiFolded(name));
        owned.insert(AsciiFolded(kqcon::PostConnectSection(name)));
        owned.insert(AsciiFolded(kqcon::PersonalSchemaSection(name)));
        owned.insert(AsciiFolded(kqcon::CustomTableSection(name)));

        // These reads are made for their side effect: the values are dropped, and the last
        // argument has a missing setting written with its default.
        store.GetInt(name, kqcon::kTimeout, kqcon::kDefaultTimeout, 1);
        store.GetInt(name, kqcon::kUsageFlags, kqcon::kDefaultUsageFlags, 1);
        store.GetString(name, kqcon::kOrderSuffix, kqcon::kDefaultOrderSuffix, 1);
        store.GetString(name, kqcon::kConditionFile, empty, 1);
        store.GetInt(name, kqcon::kAutoCondition, kqcon::kDefaultAutoCondition, 1);
        store.GetString(kqcon::PostConnectSection(name), kqcon::PostConnectCommandName(1), empty,
                        1);
        // Tested after a data source's defaults are done, so none is left half written. The set of
        // owned sections is incomplete from here on, and removing by it would delete the settings
        // of data sources not reached yet.
        if (stopped()) {
            interrupted = true;
            break;
        }
        if (progress)
            progress->StepConProgress();
    }

    store.ClearEntries();
    // The second test catches a stop that arrived after the last data source. Beyond this point
    // the removal runs to its end without looking at the stop again.
    if (interrupted || stopped())
        return 0;
    // The settings of data sources the descriptor no longer lists (their virtual tables and
    // custom schema lists with them).
    store.LoadEntries(KQSqlWhere{});
    for (int i = 0; i < store.GetEntryCount(); ++i) {
        const KQSettingEntry* entry = store.GetEntry(static_cast<unsigned>(i));
        // Sections are compared with the owned set only, so when the workspace lists no data
        // source every loaded entry is removed.
        if (!entry || owned.contains(AsciiFolded(entry->GetSection())))
            continue;
        KQTrace("Workspace check - remove setting '%s' of section '%s'\n",
                U8(entry->GetName()).constData(), U8(entry->GetSection()).constData());
        store.Delete(entry->GetSection(), entry->GetName());
    }
    store.ClearEntries();
    return 1;
}

KQConnectionInfoOutcome KQRunConnectionInfoJob(KQConnectionInfoJob& job)
{
    KQConnectionInfoOutcome outcome;
    const bool connect = job.mode == KQ_CONNECTIONINFO_CONNECT;
    // Nothing may escape from here, since an exception that leaves a thread's function ends the
    // whole program.
    try {
        outcome.result =
            connect ? KQFillConnectionInfo(job)
                    : KQUpdateWorkspaceConnectionSettings(job.workspace, &job.stop, job.progress);
    } catch (const std::exception& e) {
        outcome = {0, true};
        KQTrace(connect ? "Fill Connection info thread Exception Last Error - %s\n"
                        : "Check Workspace connections info thread Exception Last Error - %s\n",
                e.what());
    } catch (...) {
        // Something thrown that is not a std::exception carries no text of its own, so the
        // system's last error is traced instead.
        outcome = {0, true};
        KQTrace(connect ? "Fill Connection info thread Exception Last Error - %s\n"
                        : "Check Workspace connections info thread Exception Last Error - %s\n",
                U8(KQGetLastErrorText()).constData());
    }
    // This also covers a stop that came too late to interrupt anything: a finished workspace check
    // then still reports 0. The threw flag is left as it was, so a caller can tell a stop from an
    // exception.
    if (Stopped(job.stop))
        outcome.result = 0;
    return outcome;
}
