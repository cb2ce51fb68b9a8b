#pragma once
// The virtual table wizard library (libfellwick.so): defines, tests, saves and edits virtual
// tables (named SELECT statements of a data source). The main program links it at load time
// and calls these two C functions; nothing else of the library is visible. Both belong on the
// user-interface thread.

#include "core/sqltext/sqldialect.h"
#include "fellwick_export.h"

#include <QChar>
#include <QString>

#include <sqltypes.h>

class CTreeCtrlEx;
class KQTraceLog;
class KQTreeItem;
class KQWorkspace;

// What the main window hands over once, when it starts.
struct KQVTWInitInfo
{
    KQTraceLog* host = nullptr;            // the main window's trace log
    const char* applicationPath = nullptr; // UTF-8, null for none
    const char* productVersion = nullptr;
    const char* build = nullptr;
};

// What the navigator hands over for one run of the wizard.
struct KQVTWShowInfo
{
    QString dataSourceName;
    QString owner;                  // qualifies table names; may be empty
    int mode = 0;                   // 0 a new virtual table, 1 edit an existing one
    QString startDelimiter;         // the connection's delimiters around names; both empty when
    QString endDelimiter;           // the data source has them switched off
    SQLHDBC connection = nullptr;   // the pane's open connection, for the test run
    // How the connection's server reads SQL text: the test run sends one statement only.
    KQSqlDialect dialect = KQSqlDialect::Generic();
    KQTreeItem* treeItem = nullptr; // new: the "Virtual Tables" group; edit: the virtual table
    CTreeCtrlEx* tree = nullptr;    // the navigator's tree, read for table and column names
    KQWorkspace* workspace = nullptr; // names the settings database; used during the call only
};

extern "C" {

// Keeps the host pointer and the three texts (each up to 1023 characters, cut on a character
// boundary; null is empty). 0 for a null block, else 1.
FELLWICK_EXPORT int VTW_InitializeDLL(const KQVTWInitInfo* info);
// Runs the wizard for the block with the block's workspace as the settings store's: 1 when it
// ended with OK after a successful save, 0 otherwise (also for a null block).
FELLWICK_EXPORT int VTW_Show(const KQVTWShowInfo* info);

} // extern "C"
