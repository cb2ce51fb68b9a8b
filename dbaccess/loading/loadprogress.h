#pragma once
// What the object tree loaders and the workspace check tell the connection loading dialog (and
// the custom schema wizard), one method per message, in the order they reach them.
// A null sink means nobody is watching. The calls come from the loader's thread; an
// implementation for a dialog brings them to the user-interface thread itself.

#include "kqdbaccess_export.h"

#include <QString>

#include <functional>
#include <vector>

class KQDBACCESS_EXPORT KQConnectionLoadProgress
{
public:
    virtual ~KQConnectionLoadProgress() = default;
    // The status line ("Loading the information about schema s").
    virtual void CommonConnectionInfo(QString text) = 0;
    // The number of steps to come, without a group text (the workspace check: one step per
    // data source).
    virtual void SetConProgressRange(int count) = 0;
    // The number of table (view) names found in a schema.
    virtual void SetTablesCount(int count) = 0;
    virtual void SetViewsCount(int count) = 0;
    // The progress range of a stored procedure group (always 500, not the real count).
    virtual void SetStoreProcCount(int count) = 0;
    // One object loaded.
    virtual void StepConProgress() = 0;
    // A group is complete.
    virtual void SetConProgressToEnd() = 0;
    // The custom schema wizard's count: (0, 0) before a name list, (n, 1) per name read,
    // (n, 2) per list row made.
    virtual void CompletedLoaded(int w, int l) = 0;
    // The whole load ended well (never after a failure, a cancelled selection or a stop).
    virtual void Finished() = 0;
};

// Keeps every call as a line ("SetTablesCount 3", "StepConProgress", ...) and the step count;
// a hook may act on each call (tests stop a load at a given moment).
class KQDBACCESS_EXPORT RecordingConnectionLoadProgress : public KQConnectionLoadProgress
{
public:
    void CommonConnectionInfo(QString text) override;
    void SetConProgressRange(int count) override;
    void SetTablesCount(int count) override;
    void SetViewsCount(int count) override;
    void SetStoreProcCount(int count) override;
    void StepConProgress() override;
    void SetConProgressToEnd() override;
    void CompletedLoaded(int w, int l) override;
    void Finished() override;

    // Called after each recorded call with its line.
    std::function<void(const QString& line)> onCall;

    std::vector<QString> calls;
    int steps = 0;
    int finished = 0;

    // The calls whose line begins with the text.
    std::vector<QString> CallsStartingWith(const QString& start) const;

private:
    void Record(const QString& line);
};
