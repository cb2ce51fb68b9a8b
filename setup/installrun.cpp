#include "setup/installrun.h"

#include "platform/messagebox.h"
#include "platform/wintypes.h"
#include "setup/installactions.h"
#include "setup/installmanifest.h"
#include "setup/installremover.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtDebug>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

void Box(const QString& caption, const QString& text)
{
    KQMessageBox(nullptr, caption, text, 128, kq::MB_OK);
}

QString ErrnoText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

QString CopyErrorText(const QString& from, const QString& to)
{
    return S("Copy file Error: From - '%1' To - '%2'").arg(from, to);
}

// The optional tip library: an archive without it installs without a message.
constexpr char kTipLibrary[] = "libvymtip.so";

// The setup program's trace: the reason behind a box.
void KQTrace(const QString& text)
{
    qWarning().noquote() << text;
}

// The folder of this account's lock files: its runtime folder when that is a private folder of
// its own, else the temporary folder.
QString LockFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat st{};
    if (runtime.startsWith('/') && ::lstat(runtime.constData(), &st) == 0 && S_ISDIR(st.st_mode)
        && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0)
        return QFile::decodeName(runtime);
    return QDir::tempPath();
}

// One setup at a time per product folder and scope: a lock file named after both, held from the
// start of the run to its end, and removed while it is held (a setup that opened it before the
// removal sees that it no longer names the file and opens it again).
class KQSetupRunLock
{
public:
    enum Result
    {
        Taken,
        Busy,
        Failed
    };
    ~KQSetupRunLock() { Release(); }

    Result Take(const KQInstallTarget& target, QString* error)
    {
        const QByteArray key = KQScopeName(target.locations.scope).toUtf8() + '\n'
                               + QFile::encodeName(KQCanonicalLocation(target.ProductFolder()));
        const QString name = S("zotremont-setup-%1-%2.lock")
                                 .arg(::geteuid())
                                 .arg(QString::fromLatin1(
                                     QCryptographicHash::hash(key, QCryptographicHash::Sha256)
                                         .toHex()
                                         .left(32)));
        m_path = QDir(LockFolder()).filePath(name);
        const QByteArray path = QFile::encodeName(m_path);
        for (int tries = 0; tries < 20; ++tries) {
            const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd < 0) {
                *error = S("cannot open the lock file \"%1\": %2").arg(m_path, ErrnoText(errno));
                return Failed;
            }
            struct stat held{};
            if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) || held.st_uid != ::geteuid()) {
                ::close(fd);
                *error = S("the lock file \"%1\" is not one of this account's").arg(m_path);
                return Failed;
            }
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                const int code = errno;
                ::close(fd);
                if (code == EWOULDBLOCK)
                    return Busy;
                *error = S("cannot lock \"%1\": %2").arg(m_path, ErrnoText(code));
                return Failed;
            }
            struct stat named{};
            if (::stat(path.constData(), &named) == 0 && named.st_dev == held.st_dev
                && named.st_ino == held.st_ino) {
                m_fd = fd;
                return Taken;
            }
            ::close(fd); // removed by the setup that held it: open the new one
        }
        *error = S("cannot lock \"%1\"").arg(m_path);
        return Failed;
    }

    void Release()
    {
        if (m_fd < 0)
            return;
        ::unlink(QFile::encodeName(m_path).constData());
        ::close(m_fd);
        m_fd = -1;
    }

private:
    QString m_path;
    int m_fd = -1;
};

} // namespace

namespace KQInstallStatus {
QString RemovingOld() { return S("Removing old installation..."); }
QString PreparingExecutable() { return S("Preparing executable..."); }
QString PreparingShortcuts() { return S("Preparing shortcuts..."); }
QString PreparingModules() { return S("Preparing additional required modules..."); }
QString ReinstallQuestion()
{
    return S("You have previously installed \n VYM Database Software on your "
             "computer.\nDo you want to add or reinstall VYM products?");
}
QString AnotherSetupText(const QString& productFolder)
{
    return S("Another setup is installing into '%1' now. Start this one again when it has "
             "ended.")
        .arg(productFolder);
}
} // namespace KQInstallStatus

KQInstallTarget KQSetupModel::Target() const
{
    KQInstallTarget t;
    t.locations = locations;
    t.product = product;
    t.installFolder = installFolder;
    t.menuEntries = menuGroup != 0;
    return t;
}

KQInstallRun::KQInstallRun(const KQSetupModel& model, QObject* parent)
    : QObject(parent), m_model(model)
{
}

bool KQInstallRun::Stopped(int step)
{
    if (beforeStep)
        beforeStep(step);
    return m_stop.load();
}

void KQInstallRun::Warning(const QString& text, bool box)
{
    m_result.warnings << text;
    if (box)
        Box(S("VYM Install Warning"), text);
}

bool KQInstallRun::CopyMember(const QString& member, const QString& destination,
                              KQInstallManifest* m, QString* error)
{
    const QString source = QDir(m_model.tempFolder).filePath(member);
    return KQCopyFiles(source, destination, m, error) == 1;
}

void KQInstallRun::Undo(KQInstallManifest* manifest, bool begun)
{
    if (!begun)
        return;
    const QString folder = manifest->ProductFolder();
    QString error;
    if (manifest->CarriedOver()) {
        // The remover takes off what this run added alone: the record it reads for that lists
        // nothing of the earlier installation.
        KQInstallManifest added = *manifest;
        added.RestoreCarried();
        KQManifestEntry kept;
        kept.kind = QLatin1String(KQManifestKind::KeptExisting);
        kept.path = folder;
        QList<KQManifestEntry> entries{kept};
        entries << manifest->AddedThisRun();
        added.ReplaceEntries(entries);
        if (!added.Save(&error)) {
            KQTrace(S("Setup: what this run made was not removed: %1").arg(error));
            const QStringList notBack = manifest->PutBackKept();
            if (!notBack.isEmpty())
                KQTrace(S("Setup: replaced files not put back: %1").arg(notBack.join(S("; "))));
            manifest->Save(nullptr); // the whole record: the earlier entries with this run's
            return;
        }
    }
    const KQRemovalReport report = KQRemoveInstall(folder, m_model.product.displayName,
                                                   m_model.locations, false);
    // The files this run replaced come back under their names.
    const QStringList notBack = manifest->PutBackKept();
    if (!notBack.isEmpty())
        KQTrace(S("Setup: replaced files not put back: %1").arg(notBack.join(S("; "))));
    if (manifest->CarriedOver()) {
        // The earlier record again; after a removal that failed in part, with this run's
        // entries still in it (a record of more than is there, never of less).
        if (report.Ok())
            manifest->RestoreCarried();
        if (!manifest->Save(&error))
            KQTrace(S("Setup: the earlier install record was not written back: %1").arg(error));
    }
    if (!report.Ok()) {
        KQTrace(S("Setup: what this run made was not all removed: %1").arg(report.Summary()));
        return;
    }
    // In a folder that holds files of the user's the remover keeps the record; a record this
    // run wrote where there was none goes too.
    if (!manifest->CarriedOver())
        QFile::remove(QDir(folder).filePath(QLatin1String(KQ_MANIFEST_NAME)));
}

// The medium's "DemoDB" without the databases the product folder still holds (a database the
// user changed, kept when the earlier installation was removed): a setup folder of its own in
// the private folder, so the copy never replaces them.
QString KQInstallRun::DemoSetupFolder(const QString& productFolder)
{
    const QDir productDemo(QDir(productFolder).filePath(S("DemoDB")));
    const QDir mediumDemo(QDir(m_model.setupFolder).filePath(S("DemoDB")));
    bool kept = false;
    for (const QString& name : mediumDemo.entryList(QDir::Files))
        kept = kept || QFileInfo::exists(productDemo.filePath(name));
    if (!kept || m_model.tempFolder.isEmpty())
        return m_model.setupFolder;
    const QString folder = QDir(m_model.tempFolder).filePath(S("demo-medium"));
    QDir(folder).removeRecursively();
    QDir().mkpath(folder + S("/DemoDB"));
    for (const QString& name : mediumDemo.entryList(QDir::Files)) {
        if (QFileInfo::exists(productDemo.filePath(name))) {
            m_result.warnings << S("The demo database \"%1\" was kept as it was.")
                                     .arg(productDemo.filePath(name));
            continue;
        }
        QFile::copy(mediumDemo.filePath(name), folder + S("/DemoDB/") + name);
    }
    return folder;
}

KQInstallResult KQInstallRun::Run()
{
    m_result = KQInstallResult();
    const KQInstallTarget target = m_model.Target();
    m_result.productFolder = target.ProductFolder();
    m_result.programPath = target.ProgramPath();
    // One setup at a time into a product folder: a second one would take what the first made
    // for its own and undo it. It ends before it looks at anything.
    KQSetupRunLock lock;
    QString lockError;
    const KQSetupRunLock::Result locked = lock.Take(target, &lockError);
    if (locked != KQSetupRunLock::Taken) {
        m_result.outcome = KQInstallResult::Failed;
        m_result.failure = locked == KQSetupRunLock::Busy
                               ? KQInstallStatus::AnotherSetupText(target.ProductFolder())
                               : lockError;
        KQTrace(S("Setup: %1").arg(m_result.failure));
        Box(S("VYM Install Error"), m_result.failure);
        return m_result;
    }
    KQInstallManifest manifest;
    bool begun = false;
    // The folders above the product folder that do not exist yet: a run that fails before its
    // manifest exists takes off the empty ones it made.
    QStringList missing;
    for (QString p = target.ProductFolder(); !p.isEmpty() && !QFileInfo::exists(p);) {
        missing << p;
        const QString parent = QFileInfo(p).path();
        if (parent == p)
            break;
        p = parent;
    }

    auto fail = [&](const QString& failure, const QString& boxText) {
        KQTrace(S("Setup: %1").arg(failure));
        Box(S("VYM Install Error"), boxText);
        Undo(&manifest, begun);
        if (!begun)
            for (const QString& folder : missing)
                ::rmdir(QFile::encodeName(folder).constData());
        m_result.outcome = KQInstallResult::Failed;
        m_result.failure = failure;
        return m_result;
    };
    auto stop = [&]() {
        Undo(&manifest, begun);
        if (!begun)
            for (const QString& folder : missing)
                ::rmdir(QFile::encodeName(folder).constData());
        m_result.outcome = KQInstallResult::Canceled;
        return m_result;
    };

    // 1: the earlier installation, exactly as its manifest lists it. The question is asked
    // again when one appeared since the wizard looked (another setup ended meanwhile).
    if (Stopped(1))
        return stop();
    if (m_model.reinstall == 0) {
        const QString previous = KQFindPreviousInstall(m_model.locations, m_model.product.displayName);
        if (!previous.isEmpty()) {
            if (KQMessageBox(nullptr, S("VYM Install"), KQInstallStatus::ReinstallQuestion(), 128,
                             kq::MB_YESNO)
                != kq::IDYES)
                return stop();
            m_model.reinstall = 1;
            m_model.oldInstallFolder = previous;
        }
    }
    if (m_model.reinstall == 1) {
        emit statusText(KQInstallStatus::RemovingOld());
        KQRemovalReport report;
        if (KQRemoveOldInstall(m_model.oldInstallFolder, m_model.product.displayName,
                               m_model.locations, &report) == 1) {
            m_result.oldRemoved = !report.gone;
        } else {
            KQTrace(S("Setup: the old installation \"%1\" was not removed: %2")
                        .arg(m_model.oldInstallFolder, report.Summary()));
            Box(S("VYM Install Error"),
                S("Delete old version files Error: '%1'").arg(m_model.oldInstallFolder));
        }
    }

    // 4-6: the product folder and the program.
    if (Stopped(4))
        return stop();
    emit statusText(KQInstallStatus::PreparingExecutable());
    const QString programSource = QDir(m_model.tempFolder).filePath(S("vym"));
    QString error;
    if (!manifest.Begin(target, &error))
        return fail(error, CopyErrorText(programSource, target.ProgramPath()));
    begun = true;
    if (Stopped(5))
        return stop();
    if (!CopyMember(S("vym"), target.ProgramPath(), &manifest, &error))
        return fail(error, CopyErrorText(programSource, target.ProgramPath()));

    // 7, 8: the desktop shortcut (the menu entries follow the option when they are written).
    if (Stopped(7))
        return stop();
    if (m_model.desktopShortcut) {
        emit statusText(KQInstallStatus::PreparingShortcuts());
        if (!KQCreateDesktopShortcut(target, &manifest, &error))
            Warning(S("The desktop shortcut was not created: %1").arg(error), false);
    }

    // 9, 10: the settings value naming the product folder.
    if (Stopped(9))
        return stop();
    emit statusText(KQInstallStatus::PreparingModules());
    if (!KQWriteInstallPath(target, &manifest, &error))
        return fail(error, error);

    // 11: the uninstaller and its entry, when the archive carries it.
    if (Stopped(11))
        return stop();
    const QString uninstallerSource = QDir(m_model.tempFolder).filePath(QLatin1String(KQ_UNINSTALLER_NAME));
    if (QFileInfo::exists(uninstallerSource)) {
        if (!CopyMember(QLatin1String(KQ_UNINSTALLER_NAME), target.UninstallerPath(), &manifest, &error))
            return fail(error, CopyErrorText(uninstallerSource, target.UninstallerPath()));
        if (!KQWriteUninstallEntry(target, &manifest, &error))
            return fail(error, error);
    }

    // 12: the libraries.
    if (Stopped(12))
        return stop();
    QStringList libraries = QDir(m_model.tempFolder).entryList({S("lib*.so")}, QDir::Files, QDir::Name);
    for (const QString& lib : libraries) {
        if (Stopped(12))
            return stop();
        const QString dest = QDir(target.ProductFolder()).filePath(lib);
        if (CopyMember(lib, dest, &manifest, &error))
            continue;
        const QString text = CopyErrorText(QDir(m_model.tempFolder).filePath(lib), dest);
        if (lib != QLatin1String(kTipLibrary))
            return fail(error, text);
        Warning(text, true);
    }

    // 13, 14: the report style sheet and the report folder.
    if (Stopped(13))
        return stop();
    const QString xsl = S("vym_xml2html.xsl");
    const QString xslDest = QDir(target.ProductFolder()).filePath(S("XSL files/") + xsl);
    if (!CopyMember(xsl, xslDest, &manifest, &error))
        Warning(CopyErrorText(QDir(m_model.tempFolder).filePath(xsl), xslDest), true);
    if (!QFileInfo::exists(QDir(target.ProductFolder()).filePath(S("XML Report Files"))))
        KQMakeProductSubfolder(S("XML Report Files"), &manifest, &error);

    // 15-17: file type, demo data sources, help.
    if (Stopped(15))
        return stop();
    if (!KQRegisterFileType(target, QDir(m_model.tempFolder).filePath(S("vym.png")), &manifest, &error))
        Warning(S("The workspace file type was not registered: %1").arg(error), false);
    if (Stopped(16))
        return stop();
    QStringList dsWarnings;
    const QString demoSetup = DemoSetupFolder(manifest.ProductFolder());
    if (!KQCreateDemoDataSources(target, demoSetup, &manifest, &dsWarnings, &error))
        Warning(S("The demo data sources were not created: %1").arg(error), false);
    if (demoSetup != m_model.setupFolder)
        QDir(demoSetup).removeRecursively();
    m_result.warnings << dsWarnings;
    if (Stopped(17))
        return stop();
    if (!KQInstallHelp(target, m_model.setupFolder, &manifest, &error))
        Warning(S("The help was not installed: %1").arg(error), false);

    // 18: the final record.
    if (Stopped(18))
        return stop();
    if (!manifest.Save(&error))
        return fail(error, error);
    const QStringList notDropped = manifest.DropKept();
    if (!notDropped.isEmpty())
        KQTrace(S("Setup: replaced files left beside their new ones: %1").arg(notDropped.join(S("; "))));
    m_result.outcome = KQInstallResult::Succeeded;
    return m_result;
}

KQOstrandThread::KQOstrandThread(const KQSetupModel& model, QObject* parent)
    : QThread(parent), m_run(model)
{
}

KQOstrandThread::~KQOstrandThread()
{
    // The owner waits for finished() before it lets go; this is the last line of defence.
    m_run.RequestStop();
    wait();
}

void KQOstrandThread::run()
{
    m_run.Run();
}
