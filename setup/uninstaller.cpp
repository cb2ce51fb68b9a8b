/*
 * Removes installed products, their settings and the desktop files they share, and accounts for
 * the outcome in a KQRemovalReport. The settings file is the index: a product counts as installed
 * when a path is recorded for it, and that path is checked before its folder is touched.
 * UninstallProduct handles one product and gathers the reported folders in m_madeFolders;
 * UnregisterFileType and DeleteUninstallEntry use that list and belong after the last product. The
 * file helpers use lstat, so a link is judged as a link and not as the file behind it.
 */
#include "setup/uninstaller.h"

#include "core/filesaver.h"
#include "platform/odbcinstaller.h"
#include "platform/registry.h"
#include "setup/desktopentry.h"
#include "setup/installactions.h"
#include "setup/installmanifest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

QByteArray Enc(const QString& path)
{
    return QFile::encodeName(path);
}

QString ErrnoText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

QString ProductKey(const QString& product)
{
    return QStringLiteral("VYM 4.0\\") + product + QLatin1Char('\\');
}

// Group names of the settings file keep "%", "/" and "\" encoded.
QString DecodeGroup(const QString& group)
{
    QString out = group;
    out.replace(QLatin1String("%2F"), QLatin1String("/"));
    out.replace(QLatin1String("%5C"), QLatin1String("\\"));
    // The percent sign is decoded last. A name A%2FB is stored as A%252FB, which becomes A%2FB
    // here; decoded first, it would go on to turn into A/B.
    out.replace(QLatin1String("%25"), QLatin1String("%"));
    return out;
}

bool IsPlainFile(const QString& path)
{
    struct stat st{};
    // lstat does not follow a link, so a link to a file is no plain file here; a missing path and
    // a folder give false as well.
    return ::lstat(Enc(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ReachedWithoutLink(const QString& folder)
{
    // canonicalFilePath resolves links while cleanPath only tidies the text, so the two differ
    // when a folder on the way is a link. With /home/a/apps linked to /data/apps the first yields
    // /data/apps. A missing folder resolves to an empty string and gives false too.
    return QFileInfo(folder).canonicalFilePath() == QDir::cleanPath(folder);
}

// Removes a file by its derived name: only a plain file in a folder reached without links.
// True when it went.
bool RemoveDerivedFile(const QString& path, KQRemovalReport* report)
{
    struct stat st{};
    if (::lstat(Enc(path).constData(), &st) != 0) {
        // A file that is not there is no failure: the result is false and the report stays silent.
        if (errno != ENOENT)
            report->failed << path + QStringLiteral(": ") + ErrnoText(errno);
        return false;
    }
    // The lstat above judges just the last part of the path, so links among its folders are looked
    // for separately.
    if (!ReachedWithoutLink(QFileInfo(path).path())) {
        report->refused << path + QStringLiteral(": its folder is reached through a link");
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        report->refused << path + QStringLiteral(": not a plain file");
        return false;
    }
    if (::unlink(Enc(path).constData()) != 0) {
        report->failed << path + QStringLiteral(": ") + ErrnoText(errno);
        return false;
    }
    report->removed << path;
    return true;
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The Exec value of a desktop entry, its string escapes undone.
QString ExecOf(const QString& entryPath)
{
    QFile f(entryPath);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // The first Exec line decides and later ones are not looked at. The argument quoting stays in
    // place, because EntryPointsInto compares the quoted form.
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1String("Exec="))) {
            QString v = line.mid(5);
            v.replace(QLatin1String("\\\\"), QLatin1String("\\"));
            return v;
        }
    }
    return {};
}

// True when the entry starts something inside the folder.
bool EntryPointsInto(const QString& entryPath, const QString& folder)
{
    QString quoted;
    // The slash ends the folder name, so /opt/VYM does not match an entry for /opt/VYM2. The
    // closing quote is cut off below because the entry's argument goes on with the program's path.
    // A folder that cannot be quoted this way matches nothing, which leaves the entry in place.
    if (!KQQuoteExecArgument(folder + QLatin1Char('/'), false, &quoted) || !quoted.endsWith(QLatin1Char('"')))
        return false;
    quoted.chop(1);
    return ExecOf(entryPath).contains(quoted);
}

void RemoveSettingsFileWhenEmpty(const QString& file, KQRemovalReport* report)
{
    if (!IsPlainFile(file) || !QSettings(file, QSettings::IniFormat).allKeys().isEmpty())
        return;
    if (::unlink(Enc(file).constData()) != 0) {
        report->failed << file + QStringLiteral(": ") + ErrnoText(errno);
        return;
    }
    report->removed << file;
    const QString folder = QFileInfo(file).path();
    // rmdir takes only an empty folder, so other files there keep it, and that is not reported as
    // a failure. The name test leaves the folder of a settings file placed elsewhere alone.
    if (QFileInfo(folder).fileName() == QLatin1String("zoTremont") && ::rmdir(Enc(folder).constData()) == 0)
        report->removed << folder;
}

void RefreshDesktop(const KQInstallLocations& locations, bool mime, bool entries,
                    KQRemovalReport* report)
{
    QString why;
    // The flags say what the caller removed, so no tool runs for a kind that did not change. The
    // application folder is tried after the tool has run and goes only when empty.
    if (mime) {
        const QString mimeFolder = QDir(locations.dataFolder).filePath(QStringLiteral("mime"));
        if (!KQRunTool(QStringLiteral("update-mime-database"), {mimeFolder}, &why))
            report->failed << why;
        ::rmdir(Enc(QDir(mimeFolder).filePath(QStringLiteral("application"))).constData());
    }
    // A system without this tool is not an error, so it is looked up first.
    if (entries && !QStandardPaths::findExecutable(QStringLiteral("update-desktop-database")).isEmpty()
        && !KQRunTool(QStringLiteral("update-desktop-database"), {locations.ApplicationsFolder()}, &why))
        report->failed << why;
}

// The per-user data folder of the account running the uninstaller (not made when missing).
QString UserDataFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    // With a base of /home/a/.local/share this gives /home/a/.local/share/zoTremont/VYM 4.0. The
    // cleaned form matters, since the path is compared as text with the log folder and with its
    // canonical path.
    return QDir::cleanPath(base + QStringLiteral("/zoTremont/VYM 4.0"));
}

// The files the program itself keeps there: the settings database and, in the default log
// folder, the trace logs.
QStringList ProgramDataFiles(const QString& logFolder)
{
    const QString data = UserDataFolder();
    struct stat st{};
    // A data folder that is missing, is a link or is reached through one yields no files, so
    // nothing in it is listed or deleted.
    if (::lstat(Enc(data).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || !ReachedWithoutLink(data))
        return {};
    QStringList names{QStringLiteral("Vym.idb")};
    // Logs are looked for only when the log folder is unset or is this very folder; logs written
    // elsewhere are left alone.
    if (logFolder.isEmpty() || QDir::cleanPath(logFolder) == data)
        names << QDir(data).entryList({QStringLiteral("*_VYM_Log.txt")}, QDir::Files | QDir::System | QDir::Hidden);
    QStringList out;
    for (const QString& name : names)
        if (IsPlainFile(QDir(data).filePath(name)))
            out << QDir(data).filePath(name);
    return out;
}

} // namespace

QStringList KQRemovalReportLines(const KQRemovalReport& report)
{
    // What went wrong first, then what stays, then what went.
    QStringList lines;
    if (!report.refusedWhole.isEmpty())
        lines << QStringLiteral("refused: ") + report.refusedWhole;
    for (const QString& s : report.refused)
        lines << QStringLiteral("refused: ") + s;
    for (const QString& s : report.failed)
        lines << QStringLiteral("failed: ") + s;
    for (const QString& s : report.keptUserData)
        lines << QStringLiteral("kept as user data: ") + s;
    if (report.gone)
        lines << QStringLiteral("the product folder was already deleted");
    for (const QString& s : report.removed)
        lines << QStringLiteral("removed: ") + s;
    return lines;
}

KQUninstaller::KQUninstaller(const KQInstallLocations& locations,
                             std::vector<KQSetupProductInfo> products)
    : m_locations(locations), m_products(std::move(products))
{
}

QStringList KQUninstaller::FillProductList() const
{
    QStringList out;
    if (!IsPlainFile(m_locations.settingsFile))
        return out;
    QSettings settings(m_locations.settingsFile, QSettings::IniFormat);
    // A group counts as a product only if it has a recorded path, which drops the other groups of
    // the file.
    for (const QString& group : settings.childGroups()) {
        const QString product = DecodeGroup(group);
        if (!ProductPath(product).isEmpty())
            out << product;
    }
    out.sort();
    return out;
}

QString KQUninstaller::ProductPath(const QString& product) const
{
    if (product.isEmpty() || !IsPlainFile(m_locations.settingsFile))
        return {};
    KQRegKey reg(m_locations.settingsFile);
    return reg.ReadStringAt(QLatin1String(KQ_REG_BASE), ProductKey(product),
                            QLatin1String(KQ_PATH_SECTION), QLatin1String(KQ_PATH_VALUE), QString(), 0);
}

KQInstallTarget KQUninstaller::TargetFor(const QString& product, const QString& productFolder) const
{
    KQInstallTarget t;
    t.locations = m_locations;
    t.product.displayName = product;
    t.product.executableName = QStringLiteral("zendrel");
    // A product without a row keeps the defaults set above; a matching row replaces them as a
    // whole.
    for (const KQSetupProductInfo& row : m_products)
        if (row.displayName == product)
            t.product = row;
    // The recorded path is the product's own folder and installFolder is its parent:
    // /opt/Orvandel/VYM gives /opt/Orvandel.
    t.installFolder = productFolder.isEmpty() ? m_locations.defaultInstallFolder
                                              : QFileInfo(productFolder).path();
    return t;
}

KQRemovalReport KQUninstaller::UninstallProduct(const QString& product, bool removeUserData) const
{
    KQRemovalReport report;
    const QString path = ProductPath(product);
    if (path.isEmpty()) {
        report.refusedWhole = QStringLiteral("not removed: no install folder recorded");
        return report;
    }
    QString reason;
    const KQFolderCheck check = KQCheckProductFolder(path, product, m_locations, &reason);
    // A refused folder ends the call before anything is deleted, the settings included, so the
    // product stays in the list.
    if (check == KQFolderCheck::Refused) {
        report.refusedWhole = reason;
        return report;
    }
    if (check == KQFolderCheck::Gone) {
        report.gone = true;
        RemoveGoneProduct(product, path, &report);
    } else {
        // The file type is shared by every product: it goes with the last one.
        const KQInstallTarget t = TargetFor(product, path);
        report = KQRemoveInstall(path, product, m_locations, removeUserData, {},
                                 {t.MimePackagePath(), t.MimeIconPath()});
        // Kept over several products without duplicates, because the shared steps after the last
        // product work through them all.
        for (const QString& folder : report.madeFolders)
            if (!m_madeFolders.contains(folder))
                m_madeFolders << folder;
    }
    // Settings and data go only after a product removal that was Ok. Otherwise they are listed as
    // kept, even when the user asked for their removal.
    if (removeUserData && report.Ok())
        RemoveSettingsAndData(product, &report);
    else
        ListKeptSettingsAndData(product, &report);
    return report;
}

void KQUninstaller::RemovePathValue(const QString& product, const QString& path,
                                    KQRemovalReport* report) const
{
    const QString file = m_locations.settingsFile;
    if (!IsPlainFile(file))
        return;
    KQRegKey reg(file);
    const QString key = QLatin1String(KQ_REG_BASE) + ProductKey(product) + QLatin1String(KQ_PATH_SECTION);
    // The record may by now name another install of the product; the value goes only while it
    // still holds the path being uninstalled.
    if (ProductPath(product) != path)
        return;
    if (!reg.Open(key, 0) || !reg.DeleteValue(QLatin1String(KQ_PATH_VALUE))) {
        report->failed << file + QStringLiteral(": the settings value cannot be removed");
        return;
    }
    report->removed << file + QStringLiteral(" (") + KQRegKey::GroupForPath(key) + QStringLiteral("/Path)");
    RemoveSettingsFileWhenEmpty(file, report);
}

void KQUninstaller::RemoveGoneProduct(const QString& product, const QString& path,
                                      KQRemovalReport* report) const
{
    const KQInstallTarget t = TargetFor(product, path);
    bool entries = false;
    // An install of the same product in another folder may use the same entry names, so only
    // entries that start something in the vanished folder go. The removal stands on the left of
    // the or, so it still runs when entries is already true.
    for (const QString& entry : {t.ProgramEntryPath(), t.UninstallEntryPath(), t.UserGuideEntryPath(),
                                 t.DesktopShortcutPath()})
        if (IsPlainFile(entry) && EntryPointsInto(entry, path))
            entries = RemoveDerivedFile(entry, report) || entries;
    for (int n = 1; n <= 2; ++n) {
        const QString name = KQDemoDataSourceName(product, n);
        const QString ours = QDir(path).filePath(QStringLiteral("DemoDB/") + KQDemoDatabaseFileName(n));
        QString database, why;
        const int found = KQFindUserDataSource(name, &database, &why);
        if (found < 0) {
            report->failed << name + QStringLiteral(": ") + why;
            continue;
        }
        if (found == 0)
            continue;
        // A source of this name that points at another database is kept; only one naming this
        // install's own demo file is removed.
        if (database != ours) {
            report->keptUserData << name + QStringLiteral(": points at another database");
            continue;
        }
        if (!KQRemoveDataSource(KQDsnScope::User, name, &why)) {
            report->failed << name + QStringLiteral(": ") + why;
            continue;
        }
        // A second lookup checks the result, so the source is reported as removed only when it can
        // no longer be found.
        if (KQFindUserDataSource(name, nullptr, &why) != 0) {
            report->failed << name + QStringLiteral(": still defined after its removal");
            continue;
        }
        report->removed << name;
    }
    RemovePathValue(product, path, report);
    RefreshDesktop(m_locations, false, entries, report);
}

void KQUninstaller::RemoveSettingsAndData(const QString& product, KQRemovalReport* report) const
{
    const QString file = m_locations.settingsFile;
    QString logFolder;
    if (QFileInfo(file).isSymLink()) {
        report->refused << file + QStringLiteral(": not a plain file");
    } else if (IsPlainFile(file)) {
        KQRegKey reg(file);
        // The log folder has to be read before DeleteKey takes it away, because ProgramDataFiles
        // needs it below.
        logFolder = reg.ReadStringAt(QLatin1String(KQ_REG_BASE), ProductKey(product),
                                     QStringLiteral("LogFile"), QStringLiteral("PATH"), QString(), 0);
        const std::int32_t rc = reg.DeleteKey(QLatin1String(KQ_REG_BASE) + ProductKey(product));
        if (rc == KQ_REG_SUCCESS)
            report->removed << file + QStringLiteral(" (") + KQRegKey::GroupForPath(QLatin1String(KQ_REG_BASE) + ProductKey(product))
                                   + QStringLiteral(")");
        else if (rc != KQ_REG_FILE_NOT_FOUND)
            report->failed << file + QStringLiteral(": the product's settings cannot be removed");
        RemoveSettingsFileWhenEmpty(file, report);
    }

    // The program's own files in the per-user data folder of this account; workspaces and
    // everything else there stay.
    const QString data = UserDataFolder();
    const QString maker = QFileInfo(data).path();
    for (const QString& p : ProgramDataFiles(logFolder))
        RemoveDerivedFile(p, report);
    // rmdir succeeds only on an empty folder, so one saved workspace keeps this folder and with it
    // the parent, which is tried only after the child has gone.
    if (::rmdir(Enc(data).constData()) == 0) {
        report->removed << data;
        if (::rmdir(Enc(maker).constData()) == 0)
            report->removed << maker;
    }
}

void KQUninstaller::ListKeptSettingsAndData(const QString& product, KQRemovalReport* report) const
{
    const QString file = m_locations.settingsFile;
    QString logFolder;
    if (IsPlainFile(file)) {
        QSettings settings(file, QSettings::IniFormat);
        settings.beginGroup(KQRegKey::GroupForPath(QLatin1String(KQ_REG_BASE) + ProductKey(product)));
        if (!settings.allKeys().isEmpty())
            report->keptUserData << file + QStringLiteral(": the settings of ") + product;
        settings.endGroup();
        KQRegKey reg(file);
        logFolder = reg.ReadStringAt(QLatin1String(KQ_REG_BASE), ProductKey(product),
                                     QStringLiteral("LogFile"), QStringLiteral("PATH"), QString(), 0);
    }
    // This is the selection RemoveSettingsAndData would delete, so what is listed as kept matches
    // what the check box would have removed.
    report->keptUserData << ProgramDataFiles(logFolder);
}

KQRemovalReport KQUninstaller::UnregisterFileType() const
{
    KQRemovalReport report;
    bool mime = false, entries = false;
    KQInstallTarget shared = TargetFor(QString(), QString());
    mime = RemoveDerivedFile(shared.MimePackagePath(), &report);
    RemoveDerivedFile(shared.MimeIconPath(), &report);
    const QString list = m_locations.mimeAppsList;
    // The loop covers the known products, not just those uninstalled now; files that are already
    // missing add nothing to the report.
    for (const KQSetupProductInfo& row : m_products) {
        const KQInstallTarget t = TargetFor(row.displayName, QString());
        RemoveDerivedFile(t.AppIconPath(), &report);
        entries = RemoveDerivedFile(t.ProgramEntryPath(), &report) || entries;
        if (!IsPlainFile(list))
            continue;
        QByteArray after;
        // The list is read anew for each product, so a change saved for one is the base for the
        // next. On false nothing is written.
        if (!KQRemoveDefaultApplication(ReadAll(list), QLatin1String(KQ_WORKSPACE_MIME_TYPE),
                                        t.ProgramEntryName(), QString(), QString(), &after))
            continue;
        // The permission bits are noted before the save and put back after it, since saving may
        // leave others: a list with mode 0600 stays 0600.
        struct stat st{};
        ::lstat(Enc(list).constData(), &st);
        QString why;
        if (KQSaveFileBytes(list, after, &why) != QFileDevice::NoError) {
            report.failed << list + QStringLiteral(": ") + why;
            continue;
        }
        ::chmod(Enc(list).constData(), st.st_mode & 07777);
        report.removed << list + QStringLiteral(" (") + QLatin1String(KQ_WORKSPACE_MIME_TYPE) + QLatin1Char(')');
    }
    // The tools run once, after the files have gone. The made folders come last, as a folder must
    // be empty before it can be removed.
    RefreshDesktop(m_locations, mime, entries, &report);
    KQRemoveMadeFolders(&m_madeFolders, m_locations, &report);
    return report;
}

KQRemovalReport KQUninstaller::DeleteUninstallEntry() const
{
    KQRemovalReport report;
    bool entries = false;
    for (const KQSetupProductInfo& row : m_products)
        entries = RemoveDerivedFile(TargetFor(row.displayName, QString()).UninstallEntryPath(), &report)
                  || entries;
    RefreshDesktop(m_locations, false, entries, &report);
    // The folders are offered again here, since one that still held an uninstall entry may not
    // have been empty during UnregisterFileType.
    KQRemoveMadeFolders(&m_madeFolders, m_locations, &report);
    return report;
}
