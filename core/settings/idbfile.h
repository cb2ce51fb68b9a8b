#pragma once
// The settings files (".idb"): the application file "Vym.idb" and the workspace file beside
// a workspace's descriptor. KQIdbFile finds, creates and opens one of them; the settings
// store and the SQL template store build on it.

#include "kqcore_export.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class KQSqliteDb;
class KQWorkspace;

// Storage types: which file (and, for the settings store, which table).
enum KQSettingsScope : int {
    KQ_SCOPE_APPLICATION = 1,   // "Vym.idb", table SETTINGS
    KQ_SCOPE_WORKSPACE = 2,     // the workspace file, table WS_SETTINGS
    KQ_SCOPE_CONNECTION = 3,    // the workspace file, table CON_SETTINGS
};

// The application file: the active store context's application-settings folder + "Vym.idb".
KQCORE_EXPORT QString KQGetAppIdbPath();
// The workspace file: path itself when it is not empty; otherwise the current workspace's file
// (KQGetWorkspaceIdbPathOf, carried over first by KQCarryOverWorkspaceIdb). Empty when no path
// is given and no workspace is open: there is no workspace file then.
KQCORE_EXPORT QString KQGetWorkspaceIdbPath(const QString& path = QString());
// The settings file of one workspace descriptor: beside the descriptor, named after the
// descriptor's file without ".vym" ("Sales - variant.vym" -> "Sales - variant.idb"), so two
// descriptors never share one file. A workspace without a file keeps the file named after the
// workspace (KQGetLegacyWorkspaceIdbPath).
KQCORE_EXPORT QString KQGetWorkspaceIdbPathOf(const KQWorkspace* workspace);
// The file earlier versions used for every descriptor of that folder and workspace name.
KQCORE_EXPORT QString KQGetLegacyWorkspaceIdbPath(const KQWorkspace* workspace);
// Once per descriptor: when its own file is missing and the shared file of earlier versions is
// there, the descriptor's file starts as a copy of it (a consistent snapshot). The shared file
// stays as it is, since other descriptors still read it. Answers the descriptor's file.
KQCORE_EXPORT QString KQCarryOverWorkspaceIdb(const KQWorkspace* workspace);
// The workspace file of a folder and a workspace name. The name is made safe for one file
// name: "/", "\" and control characters become "_", and "." or ".." become "Workspace".
KQCORE_EXPORT QString KQMakeWorkspaceIdbPath(const QString& folder, const QString& name);
// Type 1 -> KQGetAppIdbPath; 2 and 3 -> KQGetWorkspaceIdbPath(path); any other -> "".
KQCORE_EXPORT QString KQResolveIdbPath(int type, const QString& path);

// A file that is not a settings file of this version (an old-format file, or not SQLite at
// all), a damaged one and one that cannot be read (a folder in its place) are left untouched
// and reported once per path and run: to the trace log and to the reporter that the main
// program installs (it shows the text in a message box). Returns the reporter installed
// before.
using KQIdbProblemReporter = std::function<void(const QString& text)>;
KQCORE_EXPORT KQIdbProblemReporter KQSetIdbProblemReporter(KQIdbProblemReporter reporter);

class KQCORE_EXPORT KQIdbFile
{
public:
    // Resolves the path of the storage type (path: an explicit workspace file for types 2 and
    // 3, or empty) and opens the file, creating it with its DB_VERSION rows when it is missing.
    KQIdbFile(int type, const QString& path = QString());
    ~KQIdbFile();
    KQIdbFile(const KQIdbFile&) = delete;
    KQIdbFile& operator=(const KQIdbFile&) = delete;

    // True when the resolved file exists.
    bool Exists() const;
    // Creates the file with DB_VERSION and its rows; leaves it open. A new file that cannot be
    // completed is removed again.
    bool Create();
    // Opens the existing file; nothing when a database is open already.
    bool Open();
    // Removes a file; true when it is gone afterwards (also when it never existed).
    static bool Delete(const QString& path);
    // 1 when the table exists (exact, case-sensitive name), 0 when not or when no database is
    // open, -1 when the catalog cannot be read.
    int HasTable(const QString& table);

    bool IsOpen() const;
    // The last failure; "" after success.
    const QString& GetErrorText() const { return m_errorText; }
    const QString& GetPath() const { return m_path; }
    int GetStorageType() const { return m_type; }

    static constexpr int kChunkLength = 254;

protected:
    KQSqliteDb* Db() const { return m_db.get(); }
    void SetErrorText(const QString& text) { m_errorText = text; }
    // Copies the database's error text (the empty text after success).
    void TakeDbError();
    // Runs work inside one write transaction: committed when work answers true, rolled back
    // otherwise (also when the commit fails). The error text is the database's. The outcome is
    // noted for the user interface (writefailure.h), also when the file is not open; work that
    // answers false without a failure of the database is not a failed write.
    bool WriteTransaction(const std::function<bool()>& work);
    bool InTransaction() const { return m_inTransaction; }
    // Notes a write's outcome for the user interface (writefailure.h); answers ok.
    bool NoteWrite(bool ok);
    // Makes a table once: in one write transaction, checks again whether the table exists and,
    // when not, runs make (which creates it and fills it). Two first uses at once make one
    // table and one set of rows.
    bool EnsureTableOnce(const QString& table, const std::function<bool()>& make);

private:
    bool EnsureVersionTable();
    // Closes the file and reports text (its "%1" the path) once per path and run.
    void ReportProblem(const QString& text);

    std::unique_ptr<KQSqliteDb> m_db;
    QString m_errorText;
    int m_type;
    bool m_inTransaction = false;
    QString m_explicitPath;
    QString m_path;
};

// Cuts a text into chunks of at most KQIdbFile::kChunkLength UTF-16 units, never inside a
// surrogate pair. An empty text gives no chunks.
KQCORE_EXPORT QStringList KQSplitIdbChunks(const QString& text);
