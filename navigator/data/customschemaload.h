#pragma once
// The custom schema wizard's load of a data source's tables and views: the job the wizard gives
// its worker thread, what the worker reports, and the worker's body. The worker never touches a
// window: every report goes through the sink, which brings it to the user-interface thread.

#include "kqnavdata_export.h"

#include "dbaccess/loading/loadprogress.h"
#include "dbaccess/loading/loadstop.h"
#include "dbaccess/loading/objecttree.h"

#include <QString>

#include <atomic>
#include <vector>

class KQConnection;

// The wizard's load modes: a new custom schema, or an existing one whose stored marks are
// applied after the rows.
inline constexpr int KQ_CUSTOM_SCHEMA_NEW = 2;
inline constexpr int KQ_CUSTOM_SCHEMA_EDIT = 3;

// The item data the rows of each group carry.
inline constexpr std::int64_t KQ_CUSTOM_SCHEMA_TABLE_MARK = 444000;
inline constexpr std::int64_t KQ_CUSTOM_SCHEMA_VIEW_MARK = 555000;

// What one load works on. The connection is the wizard's own, open, with the scope bit set by
// the wizard; it and the job outlive the worker (the wizard joins the thread first).
struct KQNAVDATA_EXPORT KQCustomSchemaLoadJob
{
    QString dataSourceName;
    KQConnection* connection = nullptr;
    int mode = KQ_CUSTOM_SCHEMA_NEW;
    // Edit mode: the custom schema and the path registered for it, read when the load started.
    QString schemaName;
    QString storedPath;
    KQLoadStop stop;
    // Set while the wizard is being destroyed: nothing more is reported but the end.
    std::atomic<bool> closing{false};
};

// The worker's reports, in the order they happen. Calls come from the worker's thread.
class KQNAVDATA_EXPORT KQCustomSchemaLoadSink : public KQConnectionLoadProgress
{
public:
    // The loaders' calls the wizard does not show.
    void CommonConnectionInfo(QString) override {}
    void SetConProgressRange(int) override {}
    void SetTablesCount(int) override {}
    void SetViewsCount(int) override {}
    void SetStoreProcCount(int) override {}
    void StepConProgress() override {}
    void SetConProgressToEnd() override {}
    void Finished() override {}
    // The loaders' per-name and per-row counts; the worker takes them (rows go out in batches).
    void CompletedLoaded(int, int) override {}

    // The load began (and after a stop): the completion counter back to 0.
    virtual void CounterReset() = 0;
    // The working controls off (false) or on again.
    virtual void ControlsEnabled(bool on) = 0;
    // The running light on or off.
    virtual void Animate(bool on) = 0;
    // The status line.
    virtual void Status(const QString& text) = 0;
    // n names of a group read so far ("%d  is loaded").
    virtual void NamesRead(int n) = 0;
    // Rows to append to the list, in order; lastNumber is the last row's number in its group.
    virtual void Rows(std::vector<KQObjectNameRow>&& batch, int lastNumber) = 0;
    // Edit mode: the rows (indices into all rows sent) the stored file checks.
    virtual void Marks(std::vector<int>&& rows) = 0;
    // Edit mode: the stored file does not exist.
    virtual void FileMissing(const QString& path) = 0;
    // Edit mode: the stored file is there but cannot be read (damaged, cut short), and why; no
    // row is checked then.
    virtual void FileUnreadable(const QString& path, const QString& why);
    // A stop (or a failure) ended the load: the list is to be emptied.
    virtual void Emptied() = 0;
    // The last call of the worker: the counter's end texts, the controls on.
    virtual void LoadEnded() = 0;
};

// Rows per batch and the longest a row waits before its batch goes.
inline constexpr int KQ_CUSTOM_SCHEMA_BATCH_ROWS = 500;
inline constexpr int KQ_CUSTOM_SCHEMA_BATCH_MS = 50;

// The worker's body: the schema names, then per schema the tables and (but on Excel) the views,
// handed to the sink in batches; in edit mode the stored file's marks; a stop empties the list.
// Always ends with LoadEnded.
KQNAVDATA_EXPORT void KQRunCustomSchemaLoad(KQCustomSchemaLoadJob* job,
                                            KQCustomSchemaLoadSink* sink);
