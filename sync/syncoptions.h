#pragma once
// The job record of a data synchronization: the target side, the row actions, execution and
// script saving, the error mode, where the command file and the report go, and the counters
// that come back. Filled by the options dialog (one table pair) or the synchronization wizard
// (a run of pairs), read by the single-pair synchronization, the report writer and the apply of
// a command file.

#include "kqsync_export.h"

#include <QString>

#include <memory>

class KQApplyProgress;
struct KQSyncReportHandle;
class KQCompareProgress;
class KQCompareStop;
class KQTableInfo;

struct KQSYNC_EXPORT KQSyncOptions
{
    int direction = 0;         // 1: the left table is the target ("<--"), 2: the right ("-->")
    int scriptKept = 0;        // out: the command file was written and kept
    int appendScript = 0;      // 1: records go after the file's content; 0: a new file
    int insertMissing = 0;     // "Inserting the missed records"
    int modifyDifferent = 0;   // "Modifying the different reports"
    int deleteSuperfluous = 0; // "Deleting the superfluous records"
    int executeImmediately = 0;
    int saveScriptToFile = 0;
    QString scriptPath; // the command file (".bsq")
    QString reportPath; // the HTML report
    int writeReport = 0;      // set back to 0 when the report cannot be opened
    int reportStarted = 0;    // 0: the next report write creates the file and writes its head
    int objectRowWritten = 0; // 0: the next report write adds the pair's object rows
    // 1: a file of the report's name is another run's (a time-stamped name): it is left as it
    // is and the report takes the name with the next free number. 0: the report replaces an
    // older one unless another run has it open, then it too takes a number. reportPath is the
    // name it took.
    int reportTakesNewName = 0;
    // The report of this run, open from its making to the run's end: every later write goes
    // through it, never through the name again (null before the report is made).
    std::shared_ptr<KQSyncReportHandle> reportHandle;
    QString reportError;      // the first failed write of the report ("path: reason")
    int errorMode = 0;        // 1 ignore errors, 2 up to the first error, 3 up to the end
    KQTableInfo* leftTable = nullptr; // not owned
    KQTableInfo* rightTable = nullptr;
    KQCompareProgress* progressWnd = nullptr; // null: no progress
    KQCompareStop* stopFlag = nullptr;        // null: none; set after a database failure
    KQApplyProgress* applyProgress = nullptr; // null: the apply tells nobody of its commands
    QString errorText;                        // the last error, empty when none
    int differencesFound = 0;
    int synchronizedCount = 0;
    int errorCount = 0;
};

// Every integer and pointer 0, the paths and the error text empty.
KQSYNC_EXPORT void KQResetSyncOptions(KQSyncOptions* options);

// The texts of the row actions and of the error modes, as the dialog and the report show them.
KQSYNC_EXPORT QString KQSyncActionText(int action); // 0 insert, 1 modify, 2 delete
KQSYNC_EXPORT QString KQSyncErrorModeText(int mode); // 1 to 3; empty otherwise
// The error mode (1 to 3) the three stored defaults "Ignore Errors", "First Error" and "All
// Errors" stand for: the one that is set when exactly one is, else 2, the default.
KQSYNC_EXPORT int KQSyncStoredErrorMode(int ignore, int first, int all);

// The folder of the open workspace with a "/" after it, empty when no workspace is open.
KQSYNC_EXPORT QString KQSyncWorkspaceFolder();
// "VYMSynchroReport.html" in the workspace folder; empty when no workspace is open.
KQSYNC_EXPORT QString KQSyncReportPath();
// A new command file of this run, "~VYMSynchroTemp-XXXXXX.bsq" in the workspace folder (the
// system's temporary folder when no workspace is open), created so that no other file or link
// can be there (O_EXCL). Its path, or empty with the reason in *error. The caller deletes it.
KQSYNC_EXPORT QString KQCreateSyncTempScript(QString* error = nullptr);
