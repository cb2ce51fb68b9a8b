#pragma once
// One installation from an unpacked setup archive, run on a worker thread: the steps in their
// order with their status texts, the manifest written after every step, and on a required
// failure or a stop everything this run made taken off again. The run never touches a widget:
// status texts and its end are signals (queued to the wizard), questions go through
// KQMessageBox (a blocking call to the user-interface thread).

#include "kqsetup_export.h"

#include "setup/installlocations.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <functional>

// The installation settings the wizard gathers; the run gets a copy when it starts.
struct KQSETUP_EXPORT KQSetupModel
{
    QString oldInstallFolder;   // the product folder of an earlier installation
    QString setupFolder;        // the medium: Data/, DemoDB/, Help/
    QString tempFolder;         // the wizard's private folder with the unpacked members
    QString installFolder;      // the product folder is made inside it
    QString productKeyName;     // the product row's display name
    int reinstall = 0;          // 1: take the earlier installation off first
    int desktopShortcut = 0;    // check state of "Create a shortcut on your Desktop"
    int menuGroup = 0;          // check state of the menu option
    KQInstallLocations locations;
    KQSetupProductInfo product;

    KQInstallTarget Target() const;
};

struct KQSETUP_EXPORT KQInstallResult
{
    enum Outcome
    {
        NotRun,
        Succeeded, // warnings may be listed
        Failed,    // nothing of the run is left
        Canceled   // nothing of the run is left
    };
    Outcome outcome = NotRun;
    QString failure;        // the required step's error
    QStringList warnings;   // what was not installed
    bool oldRemoved = false; // the earlier installation was taken off
    QString productFolder;
    QString programPath;
};

// The status texts of the steps.
namespace KQInstallStatus {
KQSETUP_EXPORT QString RemovingOld();
KQSETUP_EXPORT QString PreparingExecutable();
KQSETUP_EXPORT QString PreparingShortcuts();
KQSETUP_EXPORT QString PreparingModules();
// The question about an earlier installation.
KQSETUP_EXPORT QString ReinstallQuestion();
// A setup finds another one installing into the same product folder.
KQSETUP_EXPORT QString AnotherSetupText(const QString& productFolder);
} // namespace KQInstallStatus

class KQSETUP_EXPORT KQInstallRun : public QObject
{
    Q_OBJECT
public:
    explicit KQInstallRun(const KQSetupModel& model, QObject* parent = nullptr);

    // The whole installation, on the calling thread.
    KQInstallResult Run();
    // Asks the run to stop at the next step (any thread).
    void RequestStop() { m_stop.store(true); }
    bool StopRequested() const { return m_stop.load(); }
    const KQInstallResult& Result() const { return m_result; }

    // Called before each step with its number (tests stop the run there).
    std::function<void(int step)> beforeStep;

signals:
    void statusText(const QString& text);

private:
    bool Stopped(int step);
    void Required(bool ok, const QString& error);
    void Warning(const QString& text, bool box);
    void Undo(class KQInstallManifest* manifest, bool begun);
    QString DemoSetupFolder(const QString& productFolder);
    bool CopyMember(const QString& member, const QString& destination, class KQInstallManifest* m,
                    QString* error);

    KQSetupModel m_model;
    KQInstallResult m_result;
    std::atomic<bool> m_stop{false};
};

// The installation thread: runs one KQInstallRun; its result is read after finished().
class KQSETUP_EXPORT KQOstrandThread : public QThread
{
    Q_OBJECT
public:
    explicit KQOstrandThread(const KQSetupModel& model, QObject* parent = nullptr);
    ~KQOstrandThread() override;

    KQInstallRun& Run() { return m_run; }

protected:
    void run() override;

private:
    KQInstallRun m_run;
};
