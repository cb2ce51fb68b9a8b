#pragma once
// The work behind the connection loading dialog, apart from any window. Two modes:
// - connect: open one data source (unless its connection is open already), give the connection
//   its display label, and stage database objects below a node for the navigator: the whole
//   schema tree of the data source, the four groups of one schema, or one group;
// - workspace check: bring the connection settings of the workspace's settings file in line
//   with its descriptor (KQUpdateWorkspaceConnectionSettings).
//
// The job runs on the dialog's worker; everything it touches (connection, staging nodes,
// workspace) is the worker's until the job has returned.

#include "dbaccess/loading/loadstop.h"
#include "dbaccess/loading/objecttree.h"
#include "kqnavdata_export.h"

#include <QString>

class KQConditionNode;
class KQConnection;
class KQConnectionLoadProgress;
class KQWorkspace;
class QObject;

inline constexpr int KQ_CONNECTIONINFO_CHECK = 0;   // the workspace check (any mode but 1)
inline constexpr int KQ_CONNECTIONINFO_CONNECT = 1; // connect and load

class KQNAVDATA_EXPORT KQConnectionInfoJob
{
public:
    int mode = KQ_CONNECTIONINFO_CONNECT;
    // Connect mode: the connection to open and read, the staging node the objects go below,
    // the kind of the tree item being loaded and the data source name (for opening and the
    // label).
    KQConnection* connection = nullptr;
    KQConditionNode* root = nullptr;
    int objectKind = 0;
    QString dataSourceName;
    // Workspace check: the workspace.
    KQWorkspace* workspace = nullptr;
    // Where the progress goes (may be null), and who asks the user which schemas to load when
    // a data source has several (none: all are loaded).
    KQConnectionLoadProgress* progress = nullptr;
    KQSchemaSelection selectSchemas;
    // The window message boxes of the connection belong to, or null.
    QObject* owner = nullptr;
    // Set by Cancel; the loaders stop at the next object.
    KQLoadStop stop;
};

// How a job ended: its result (1 success, 0 failure or stop) and whether it ended in an
// exception (result 0, traced).
struct KQConnectionInfoOutcome
{
    int result = 0;
    bool threw = false;
};

// The display label of a connection: data source D, server S, database B, owner O.
// - O not empty: D + "  (" + S (only when not empty and not B) + "." + B + "." + O + ")";
// - else B not empty and not MySQL: D + "  (" + B + ")", a B holding "\" or "/" shortened to
//   "..." + its part from the last of them on;
// - else D + "  (" + S + ")".
KQNAVDATA_EXPORT QString KQBuildConnectionLabel(const QString& dataSource, const QString& server,
                                                const QString& database, const QString& owner,
                                                int dbType);

// Connect mode. Opens the connection when it is not open ("Connecting to database. Please
// wait"; a failure was shown by the connection and answers 0); after opening, an empty server
// name becomes the database name and the connection gets its label. Then by the object kind:
// the data sources folder or a data source: KQLoadSchemaTree; a schema: the four groups of the
// connection's owner below root; the "Tables", "Views" or stored procedure group: that group
// into root itself; any other kind: nothing, 0. 1 when everything was loaded; 0 without a
// connection, after a failure and after a stop.
KQNAVDATA_EXPORT int KQFillConnectionInfo(KQConnectionInfoJob& job);

// The workspace check on the descriptor's own settings file (KQCarryOverWorkspaceIdb; one
// open store for the whole check). For each data source of the descriptor, in order, the
// missing defaults are written (Timeout 600, UsegeFlags 0, Post Order Param "ASC", Default
// Condition File "", Auto Save/Load Condition 0, and Command1 "" in
// "<name>_PostConnectCommand_"), one progress step each after SetConProgressRange(number of
// data sources). Then every stored value is
// deleted unless its section equals, without regard to ASCII letter case as the store's
// lookups, a listed name N, N + "_PostConnectCommand_", N + "_PersonalSchema_" or
// "CUSTOMTABLE_" + N. A stop ends the defaults after the data source being done and skips the
// removal. 1 when the check ran to its end; 0 without a workspace and after a stop.
KQNAVDATA_EXPORT int KQUpdateWorkspaceConnectionSettings(KQWorkspace* workspace, KQLoadStop* stop,
                                                         KQConnectionLoadProgress* progress);

// Runs the job of its mode, catching whatever it throws (result 0; the trace log gets "Fill
// Connection info thread Exception Last Error - %s" or "Check Workspace connections info
// thread Exception Last Error - %s").
KQNAVDATA_EXPORT KQConnectionInfoOutcome KQRunConnectionInfoJob(KQConnectionInfoJob& job);
