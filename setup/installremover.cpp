/*
 * Takes an installation off again by following its manifest and checking each entry against what
 * the product could have made. KQCheckProductFolder first decides whether the folder may be
 * touched; KQRemoveInstall then walks the entries from last to first, reaches files inside the
 * folder through descriptors opened without following links, and compares places outside it with
 * those a KQInstallTarget derives. The record, the product folder and the made folders follow in
 * that order, and the steps write their outcome into one KQRemovalReport. KQRemoveOldInstall,
 * KQDeleteFolderTree, KQDeleteShortcuts and KQDeleteProductKey call it with other arguments and
 * turn the report into 1 or 0.
 */
#include "setup/installremover.h"

#include "core/filesaver.h"
#include "platform/odbcinifile.h"
#include "platform/odbcinstaller.h"
#include "platform/registry.h"
#include "setup/desktopentry.h"
#include "setup/installactions.h"
#include "setup/installmanifest.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

QByteArray Enc(const QString& path)
{
    return QFile::encodeName(path);
}

// Takes the code as an argument, so a caller can save errno before calls that might change it.
QString ErrnoText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Finds the codes below 0x20 and 0x7F, so a path with a line break in it cannot split a line of
// the report.
bool HasControl(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    return false;
}

// True when p is location or an ancestor of it.
bool CoversLocation(const QString& p, const QString& location)
{
    if (location.isEmpty())
        return false;
    // Adding the slash makes whole components match: "/home/u" covers "/home/u/Documents" but not
    // "/home/user". p has to be clean and without a slash at its end. The root is answered apart,
    // because "/" plus a slash would match nothing.
    const QString l = QDir::cleanPath(location);
    if (p == QLatin1String("/"))
        return true;
    return l == p || l.startsWith(p + QLatin1Char('/'));
}

// "/usr/lib64" against a prefix "/usr": the component after the prefix starts with "lib".
bool IsLibFolderOf(const QString& p, const QString& prefix)
{
    const QString head = prefix == QLatin1String("/") ? QStringLiteral("/") : prefix + QLatin1Char('/');
    if (!p.startsWith(head))
        return false;
    // For "/usr/lib64" the rest is "lib64" and the answer is true; "/usr/lib/app" leaves
    // "lib/app", and the slash makes it false. So the library folders themselves are covered
    // whatever their suffix, and a folder inside one is not.
    const QString rest = p.mid(head.size());
    return rest.startsWith(QLatin1String("lib")) && !rest.contains(QLatin1Char('/'));
}

// The absolute paths of a list, cleaned, each once.
QStringList AbsoluteCleaned(const QStringList& list)
{
    // Dropping what does not start with a slash also drops the empty strings that unset variables
    // and unknown standard folders leave in the lists.
    QStringList cleaned;
    for (const QString& p : list)
        if (p.startsWith(QLatin1Char('/')))
            cleaned << QDir::cleanPath(p);
    cleaned.removeDuplicates();
    return cleaned;
}

// The fixed roots: the system's standard folders, the temporary folders and every account's
// home. No entry of a record ever takes one of these (or a folder above one) off, whatever it
// says was made.
QStringList FixedRoots(const KQInstallLocations& locations)
{
    QStringList list;
    for (const char* p : {"/bin", "/boot", "/dev", "/etc", "/home", "/media", "/mnt", "/opt",
                          "/proc", "/run", "/sbin", "/srv", "/sys", "/usr", "/var", "/usr/local",
                          "/var/tmp", "/tmp", "/root"})
        list << QLatin1String(p);
    for (const char* base : {"/usr", "/usr/local"})
        for (const char* sub : {"bin", "etc", "include", "libexec", "sbin", "share", "src"})
            list << QLatin1String(base) + QLatin1Char('/') + QLatin1String(sub);
    // The home goes in twice, as the environment names it and as the locations hold it. The two
    // differ when the home is reached through a link, and a folder may be named in either way.
    list << QDir::tempPath() << QDir::homePath();
    const QString home = locations.homeFolder.isEmpty() ? QDir::homePath() : locations.homeFolder;
    list << home;
    // getpwent walks the account database with one position shared by the whole process: setpwent
    // starts it from the top and endpwent closes it. Another thread walking it at the same time
    // would disturb this loop.
    setpwent();
    while (const passwd* pw = getpwent())
        if (pw->pw_dir && pw->pw_dir[0] == '/')
            list << QString::fromLocal8Bit(pw->pw_dir);
    endpwent();
    return AbsoluteCleaned(list);
}

// The fixed roots with the desktop's standard folders, the program's data folder, the default
// install folders and the folders holding them.
QStringList ProtectedLocations(const KQInstallLocations& locations)
{
    QStringList list = FixedRoots(locations);
    const QString home = locations.homeFolder.isEmpty() ? QDir::homePath() : locations.homeFolder;
    for (const char* var : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                            "XDG_RUNTIME_DIR"})
        list << QString::fromLocal8Bit(qgetenv(var));
    for (const char* var : {"XDG_DATA_DIRS", "XDG_CONFIG_DIRS"})
        list << QString::fromLocal8Bit(qgetenv(var)).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const char* sub : {".config", ".local/share", ".cache", ".local/state", ".local", "Desktop",
                            "Documents", "Downloads", "Music", "Pictures", "Videos", "Templates",
                            "Public"})
        list << QDir(home).filePath(QLatin1String(sub));
    // Asked of Qt beside the English names above, because the user's settings can give these
    // folders other names or places.
    for (auto kind : {QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation,
                      QStandardPaths::DownloadLocation, QStandardPaths::MusicLocation,
                      QStandardPaths::PicturesLocation, QStandardPaths::MoviesLocation,
                      QStandardPaths::GenericDataLocation, QStandardPaths::GenericConfigLocation,
                      QStandardPaths::ApplicationsLocation})
        list << QStandardPaths::writableLocation(kind);
    list << locations.ApplicationsFolder() << locations.dataFolder << locations.desktopFolder
         << QFileInfo(locations.settingsFile).path() << QFileInfo(locations.mimeAppsList).path()
         << QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                .filePath(QStringLiteral("zoTremont/VYM 4.0"));
    // For "/opt/zoTremont/VYM 4.0" this adds the folder itself and "/opt/zoTremont". A product
    // folder lies one level further down and covers neither, so it can still be removed.
    for (const QString& install : {QDir(home).filePath(QStringLiteral(".local/opt/zoTremont/VYM 4.0")),
                                   QStringLiteral("/opt/zoTremont/VYM 4.0"),
                                   locations.defaultInstallFolder}) {
        list << install << QFileInfo(install).path();
    }
    return AbsoluteCleaned(list);
}

// True when the path is one of the locations or lies above one. A path below a location is not
// covered: with "/opt" in the list, "/opt" gives true and "/opt/a" false.
bool CoversAny(const QString& path, const QStringList& locations)
{
    const QString p = QDir::cleanPath(path);
    if (p == QLatin1String("/") || IsLibFolderOf(p, QStringLiteral("/"))
        || IsLibFolderOf(p, QStringLiteral("/usr")) || IsLibFolderOf(p, QStringLiteral("/usr/local")))
        return true;
    for (const QString& l : locations)
        if (CoversLocation(p, l))
            return true;
    return false;
}

// Returns true when the path is refused, the opposite of what a check usually answers. It judges
// the text alone and does not look at the disk; reason may be null.
bool TextRefusal(const QString& rawPath, QString* reason)
{
    auto refuse = [reason](const QString& why) {
        if (reason)
            *reason = why;
        return true;
    };
    if (rawPath.isEmpty())
        return refuse(QStringLiteral("the folder is empty"));
    if (!rawPath.startsWith(QLatin1Char('/')))
        return refuse(QStringLiteral("the folder \"%1\" is not an absolute path").arg(rawPath));
    if (HasControl(rawPath))
        return refuse(QStringLiteral("the folder holds a control character"));
    // One slash at the end is allowed and cut off. A second one leaves an empty last part and is
    // refused below.
    QString p = rawPath;
    if (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    const QStringList parts = p.split(QLatin1Char('/'));
    // Starts at 1 because the text before the leading slash is an empty part. "/opt//a" and
    // "/opt/../a" are refused, and so is "/" itself, whose split leaves an empty part at 1.
    for (qsizetype i = 1; i < parts.size(); ++i)
        if (parts[i].isEmpty() || parts[i] == QLatin1String(".") || parts[i] == QLatin1String(".."))
            return refuse(QStringLiteral("the folder \"%1\" is not in its plain form").arg(rawPath));
    return false;
}

// A path relative to the product folder whose components are all plain.
bool SplitRelative(const QString& rel, QStringList* parts)
{
    // With an absolute path, an empty part, "." and ".." ruled out, opening the parts one by one
    // from the product folder cannot climb out of it. parts is usable only after true, since it is
    // filled before the components are checked.
    if (rel.isEmpty() || rel.startsWith(QLatin1Char('/')))
        return false;
    *parts = rel.split(QLatin1Char('/'));
    for (const QString& part : *parts)
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    return true;
}

// Opens the folder holding the last component, component by component, never through a link.
int OpenParent(int root, const QStringList& parts)
{
    // Works on a duplicate, so the caller's root stays open and the result is the caller's to
    // close. For "a/b/c" it opens a, then b, and returns b; for a single name it returns the
    // duplicate of root.
    int fd = ::dup(root);
    for (qsizetype i = 0; i + 1 < parts.size() && fd >= 0; ++i) {
        const int next = ::openat(fd, Enc(parts[i]).constData(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // close may change errno, and callers tell a missing folder (ENOENT) from a link or file
        // in its place by it, so the code of openat is put back.
        const int code = errno;
        ::close(fd);
        fd = next;
        errno = code;
    }
    return fd;
}

// When the file cannot be opened, size is left alone and the hash is empty. The callers start with
// -1, which matches no recorded size of 0 or more, so such a file counts as changed.
QByteArray Sha256At(int dirFd, const QString& name, std::int64_t* size)
{
    const int fd = ::openat(dirFd, Enc(name).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    std::vector<char> block(64 * 1024);
    std::int64_t total = 0;
    for (;;) {
        const ssize_t n = ::read(fd, block.data(), block.size());
        // A signal can interrupt read before it delivers data; that is no end of the file, so the
        // read is repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        hash.addData(QByteArrayView(block.data(), n));
        total += n;
    }
    ::close(fd);
    *size = total;
    return hash.result().toHex();
}

// Deletes everything below the folder fd, never following a link.
void DeleteBelow(int fd, const QString& shown, KQRemovalReport* report)
{
    // closedir also closes the descriptor the stream was made from. The duplicate takes that, and
    // fd stays open for the calls in the loop below.
    const int dupFd = ::dup(fd);
    DIR* dir = ::fdopendir(dupFd);
    if (!dir) {
        ::close(dupFd);
        return;
    }
    // The names are gathered before anything is deleted, because what readdir returns for entries
    // that change while it runs is not defined.
    std::vector<QByteArray> names;
    while (const dirent* d = ::readdir(dir)) {
        const QByteArray n(d->d_name);
        if (n != "." && n != "..")
            names.push_back(n);
    }
    ::closedir(dir);
    for (const QByteArray& n : names) {
        const QString path = shown + QLatin1Char('/') + QFile::decodeName(n);
        struct stat st{};
        if (::fstatat(fd, n.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        // The entry was examined without following links, so a link to a folder is no folder here
        // and goes to the branch that unlinks the link itself.
        if (S_ISDIR(st.st_mode)) {
            const int sub = ::openat(fd, n.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0) {
                DeleteBelow(sub, path, report);
                ::close(sub);
            }
            // Tried even when the subfolder could not be opened or emptied: the call then fails
            // and its reason lands in the report. One failure does not stop the other entries.
            if (::unlinkat(fd, n.constData(), AT_REMOVEDIR) == 0)
                report->removed << path;
            else
                report->failed << path + QStringLiteral(": ") + ErrnoText(errno);
        } else if (::unlinkat(fd, n.constData(), 0) == 0) {
            report->removed << path;
        } else {
            report->failed << path + QStringLiteral(": ") + ErrnoText(errno);
        }
    }
}

// Lists what is left below the folder fd (files and links; folders only when empty).
void ListLeft(int fd, const QString& rel, QStringList* out)
{
    const int dupFd = ::dup(fd);
    DIR* dir = ::fdopendir(dupFd);
    if (!dir) {
        ::close(dupFd);
        return;
    }
    std::vector<QByteArray> names;
    while (const dirent* d = ::readdir(dir)) {
        const QByteArray n(d->d_name);
        if (n != "." && n != "..")
            names.push_back(n);
    }
    ::closedir(dir);
    // readdir gives names in no fixed order; sorting makes the report the same from run to run.
    std::sort(names.begin(), names.end());
    for (const QByteArray& n : names) {
        const QString path = rel.isEmpty() ? QFile::decodeName(n) : rel + QLatin1Char('/') + QFile::decodeName(n);
        // Compares the path relative to the product folder, so just the record at the top is
        // passed over. A file of the same name in a subfolder is listed.
        if (path == QLatin1String(KQ_MANIFEST_NAME))
            continue;
        struct stat st{};
        if (::fstatat(fd, n.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            const int sub = ::openat(fd, n.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub >= 0) {
                ListLeft(sub, path, out);
                ::close(sub);
            }
        } else {
            *out << path;
        }
    }
}

// Removes a plain file outside the product folder (a link in its place goes as a link).
void RemoveOutsideFile(const QString& path, KQRemovalReport* report)
{
    const QString parent = QFileInfo(path).path();
    // The parent has to be in canonical form already. The test for existence comes first because a
    // missing folder has an empty canonical path and would look like a link; it falls through to
    // the lstat below, where ENOENT means that nothing is left to do.
    if (QFileInfo::exists(parent) && QFileInfo(parent).canonicalFilePath() != parent) {
        report->refused << path + QStringLiteral(": its folder is reached through a link");
        return;
    }
    struct stat st{};
    if (::lstat(Enc(path).constData(), &st) != 0) {
        if (errno != ENOENT)
            report->failed << path + QStringLiteral(": ") + ErrnoText(errno);
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        report->refused << path + QStringLiteral(": not a plain file any more");
        return;
    }
    if (::unlink(Enc(path).constData()) == 0)
        report->removed << path;
    else
        report->failed << path + QStringLiteral(": ") + ErrnoText(errno);
}

// Saving puts a new file in place of the old one, so the old permissions are read before and set
// again after. The mask 07777 keeps the permission bits of st_mode and drops its file type bits.
bool WriteBack(const QString& path, const QByteArray& bytes, KQRemovalReport* report)
{
    struct stat st{};
    const bool had = ::lstat(Enc(path).constData(), &st) == 0;
    QString why;
    if (KQSaveFileBytes(path, bytes, &why) != QFileDevice::NoError) {
        report->failed << path + QStringLiteral(": ") + why;
        return false;
    }
    if (had)
        ::chmod(Enc(path).constData(), st.st_mode & 07777);
    return true;
}

void RemoveDefaultApplication(const KQManifestEntry& e, const KQInstallTarget& t,
                              KQRemovalReport* report)
{
    const QString list = t.locations.mimeAppsList;
    // The record's file, type and value must all be the ones derived for this product. A record
    // that names another list changes nothing.
    if (e.file != list || e.name != QLatin1String(KQ_WORKSPACE_MIME_TYPE)
        || e.value != t.ProgramEntryName()) {
        report->refused << e.file + QStringLiteral(": not this product's default-application list");
        return;
    }
    struct stat st{};
    if (::lstat(Enc(list).constData(), &st) != 0 || !S_ISREG(st.st_mode)) {
        report->refused << list + QStringLiteral(": not a plain file any more");
        return;
    }
    QFile f(list);
    if (!f.open(QIODevice::ReadOnly)) {
        report->failed << list + QStringLiteral(": ") + f.errorString();
        return;
    }
    const QByteArray before = f.readAll();
    f.close();
    QByteArray after;
    // A false answer is read as a line the user has changed since, and the list stays untouched.
    if (!KQRemoveDefaultApplication(before, e.name, e.value, e.previous, e.appended, &after)) {
        report->keptUserData << list + QStringLiteral(": the default application was changed since");
        return;
    }
    // A list that setup created may be left with nothing but its section header. It then counts as
    // empty and the file goes; a list that was there before is written back even when nothing is
    // left in it.
    if (e.createdFile && after.trimmed() == "[Default Applications]")
        after.clear();
    if (e.createdFile && after.isEmpty()) {
        if (::unlink(Enc(list).constData()) == 0)
            report->removed << list;
        else
            report->failed << list + QStringLiteral(": ") + ErrnoText(errno);
        return;
    }
    if (WriteBack(list, after, report))
        report->removed << list + QStringLiteral(" (") + e.name + QLatin1Char(')');
}

void RemoveSetting(const KQManifestEntry& e, const KQInstallTarget& t, KQRemovalReport* report)
{
    // Key and group are built from the product name and not taken from the record, which has to
    // match them. The key ends in a backslash because the section name is appended to it directly.
    const QString key = QStringLiteral("VYM 4.0\\") + t.product.displayName + QLatin1Char('\\');
    const QString group = KQRegKey::GroupForPath(QLatin1String(KQ_REG_BASE) + key
                                                 + QLatin1String(KQ_PATH_SECTION));
    if (e.file != t.locations.settingsFile || e.group != group
        || e.name != QLatin1String(KQ_PATH_VALUE) || e.value != t.ProductFolder()) {
        report->refused << e.file + QStringLiteral(": not this product's settings value");
        return;
    }
    // A missing file means that the value is gone already and nothing is reported. isFile follows
    // links, so a link is asked for on its own and reported as refused, a dangling one too.
    if (!QFileInfo(e.file).isFile() || QFileInfo(e.file).isSymLink()) {
        if (QFileInfo(e.file).isSymLink())
            report->refused << e.file + QStringLiteral(": not a plain file any more");
        return;
    }
    KQRegKey reg(e.file);
    const QString now = reg.ReadStringAt(QLatin1String(KQ_REG_BASE), key,
                                         QLatin1String(KQ_PATH_SECTION), e.name, QString(), 0);
    if (now.isEmpty())
        return;
    // The value may name another folder by now, for example after a second installation elsewhere.
    // Deleting it would cut that one off, so it is reported as kept.
    if (now != e.value) {
        report->keptUserData << e.file + QStringLiteral(": ") + group + QLatin1Char('/') + e.name
                                    + QStringLiteral(" was changed since");
        return;
    }
    if (!reg.Open(QLatin1String(KQ_REG_BASE) + key + QLatin1String(KQ_PATH_SECTION), 0)
        || !reg.DeleteValue(e.name)) {
        report->failed << e.file + QStringLiteral(": the settings value cannot be removed");
        return;
    }
    report->removed << e.file + QStringLiteral(" (") + group + QLatin1Char('/') + e.name + QLatin1Char(')');
    // The file goes when setup made it, it holds no keys and it is at most one byte long. A file
    // with comments has no keys either but is longer, and stays. rmdir then takes the folder only
    // if nothing else is in it.
    if (e.createdFile && QSettings(e.file, QSettings::IniFormat).allKeys().isEmpty()
        && QFileInfo(e.file).size() <= 1) {
        if (::unlink(Enc(e.file).constData()) == 0 && e.createdFolder)
            ::rmdir(Enc(QFileInfo(e.file).path()).constData());
    }
}

void RemoveDataSource(const KQManifestEntry& e, const KQInstallTarget& t, KQRemovalReport* report)
{
    // The product has two demo data sources. Name and database must match for the same number, so
    // the first name with the second database is refused.
    bool ours = false;
    for (int n = 1; n <= 2; ++n)
        if (e.name == KQDemoDataSourceName(t.product.displayName, n)
            && e.value == QDir(t.ProductFolder()).filePath(QStringLiteral("DemoDB/") + KQDemoDatabaseFileName(n)))
            ours = true;
    if (!ours) {
        report->refused << e.name + QStringLiteral(": not a data source of this product");
        return;
    }
    // The data-source file the installation made goes with the last data source in it.
    const auto dropMadeFile = [&] {
        if (!e.createdFile)
            return;
        const QString file = KQUserOdbcIniPath();
        QString fileWhy;
        const int gone = KQRemoveEmptyOdbcIni(file, &fileWhy);
        if (gone > 0)
            report->removed << file;
        else if (gone < 0)
            report->failed << fileWhy;
    };
    QString database, why;
    const int found = KQFindUserDataSource(e.name, &database, &why);
    if (found < 0) {
        report->failed << e.name + QStringLiteral(": ") + why;
        return;
    }
    if (found == 0) {
        // The file is looked at even though the source is gone: this entry can be the one that
        // says setup made the file, and no other entry would then take it off.
        dropMadeFile(); // gone already
        return;
    }
    // Same name, other database: the user has pointed the source elsewhere, so it is kept.
    if (database != e.value) {
        report->keptUserData << e.name + QStringLiteral(": points at another database now");
        return;
    }
    if (!KQRemoveDataSource(KQDsnScope::User, e.name, &why)) {
        report->failed << e.name + QStringLiteral(": ") + why;
        return;
    }
    // The removal answers success also for a name it did not find: look again.
    if (KQFindUserDataSource(e.name, nullptr, &why) != 0) {
        report->failed << e.name + QStringLiteral(": still defined after its removal");
        return;
    }
    report->removed << e.name;
    dropMadeFile();
}

// True when the folder lies on the way to a place outside the product folder that the
// installation writes.
bool LeadsToAnOutsidePlace(const QString& folder, const KQInstallTarget& t)
{
    if (folder.isEmpty() || folder == QLatin1String("/"))
        return false;
    for (const QString& place :
         {t.ProgramEntryPath(), t.UninstallEntryPath(), t.UserGuideEntryPath(),
          t.DesktopShortcutPath(), t.MimePackagePath(), t.AppIconPath(), t.MimeIconPath(),
          t.locations.settingsFile, t.locations.mimeAppsList})
        if (QDir::cleanPath(place).startsWith(folder + QLatin1Char('/')))
            return true;
    return false;
}

// The desktop's databases after our MIME package or entries went.
void RefreshDatabases(const KQInstallLocations& locations, bool mimeChanged, bool entriesChanged,
                      KQRemovalReport* report)
{
    QString why;
    const QString mimeFolder = QDir(locations.dataFolder).filePath(QStringLiteral("mime"));
    // A failing update-mime-database is reported in any case, while update-desktop-database
    // further down is passed over when it is not installed. The rmdir needs no check of its own,
    // since it fails on a folder that still holds something.
    if (mimeChanged) {
        if (!KQRunTool(QStringLiteral("update-mime-database"), {mimeFolder}, &why))
            report->failed << why;
        // The database's folder of "application/" types, made for ours, goes when it is empty.
        ::rmdir(Enc(QDir(mimeFolder).filePath(QStringLiteral("application"))).constData());
    }
    if (entriesChanged
        && !QStandardPaths::findExecutable(QStringLiteral("update-desktop-database")).isEmpty()
        && !KQRunTool(QStringLiteral("update-desktop-database"), {locations.ApplicationsFolder()},
                      &why))
        report->failed << why;
}

} // namespace

// Lists what was refused, what failed and what was kept, one per line. Removed paths are not in
// it, so a removal with nothing special to tell gives an empty text.
QString KQRemovalReport::Summary() const
{
    QStringList lines;
    if (gone)
        lines << QStringLiteral("the folder does not exist");
    if (!refusedWhole.isEmpty())
        lines << QStringLiteral("refused: ") + refusedWhole;
    for (const QString& s : refused)
        lines << QStringLiteral("refused: ") + s;
    for (const QString& s : failed)
        lines << QStringLiteral("failed: ") + s;
    for (const QString& s : keptUserData)
        lines << QStringLiteral("kept: ") + s;
    return lines.join(QLatin1Char('\n'));
}

bool KQIsProtectedLocation(const QString& path, const KQInstallLocations& locations)
{
    return CoversAny(path, ProtectedLocations(locations));
}

// The checks on the text, the place and the name come before the first look at the folder, so Gone
// is answered only for a path that could have been a product folder. A missing folder with another
// name is Refused. The scope is not compared here; KQRemoveInstall does that entry by entry.
KQFolderCheck KQCheckProductFolder(const QString& rawPath, const QString& productName,
                                   const KQInstallLocations& locations, QString* reason)
{
    auto refuse = [reason](const QString& why) {
        if (reason)
            *reason = why;
        return KQFolderCheck::Refused;
    };
    if (TextRefusal(rawPath, reason))
        return KQFolderCheck::Refused;
    // Without the cut, fileName() of "/a/b/" would be empty and the comparisons with the canonical
    // path and the manifest's path would fail.
    QString path = rawPath;
    if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (KQIsProtectedLocation(path, locations))
        return refuse(QStringLiteral("\"%1\" is or holds a folder of the system or the user").arg(path));
    if (productName.isEmpty() || QFileInfo(path).fileName() != productName)
        return refuse(QStringLiteral("\"%1\" is not named after the product").arg(path));
    struct stat st{};
    if (::lstat(Enc(path).constData(), &st) != 0) {
        // Other errors, such as a parent that may not be searched, do not prove that the folder is
        // missing and are refused.
        if (errno == ENOENT) {
            if (reason)
                *reason = QStringLiteral("\"%1\" does not exist").arg(path);
            return KQFolderCheck::Gone;
        }
        return refuse(QStringLiteral("\"%1\": %2").arg(path, ErrnoText(errno)));
    }
    // Equal only when no component of the path is a link, the last one included.
    if (QFileInfo(path).canonicalFilePath() != path)
        return refuse(QStringLiteral("\"%1\" is reached through a link").arg(path));
    if (!S_ISDIR(st.st_mode))
        return refuse(QStringLiteral("\"%1\" is not a folder").arg(path));
    KQInstallManifest manifest;
    QString why;
    if (!manifest.Load(path, &why))
        return refuse(why);
    // The record has to name the very folder it lies in. A product folder that was copied or moved
    // elsewhere carries the old path and is refused.
    if (manifest.ProductName() != productName || manifest.ProductFolder() != path)
        return refuse(QStringLiteral("the install manifest of \"%1\" names another product or "
                                     "folder")
                          .arg(path));
    return KQFolderCheck::Accepted;
}

// An empty onlyKinds means the whole installation. With kinds given, just those entries are
// handled, and the record and the folder stay. keepOutside names menu entries, icons and MIME
// files to leave where they are, for instance because another installation still uses them.
// removeUserData takes everything in the folder, listed or not.
KQRemovalReport KQRemoveInstall(const QString& rawFolder, const QString& productName,
                                const KQInstallLocations& locations, bool removeUserData,
                                const QStringList& onlyKinds, const QStringList& keepOutside)
{
    KQRemovalReport report;
    QString reason;
    const KQFolderCheck check = KQCheckProductFolder(rawFolder, productName, locations, &reason);
    if (check == KQFolderCheck::Gone) {
        report.gone = true;
        return report;
    }
    if (check == KQFolderCheck::Refused) {
        report.refusedWhole = reason;
        return report;
    }
    QString folder = rawFolder;
    if (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    KQInstallManifest manifest;
    manifest.Load(folder, &reason);
    // Built from the checked folder and the caller's arguments, not from the record, so that the
    // record can be measured against it. ProductFolder() joins parent and name again and gives
    // folder back.
    KQInstallTarget target;
    target.locations = locations;
    target.product.displayName = productName;
    target.installFolder = QFileInfo(folder).path();
    // Asked for entries outside the product folder. Files and folders inside it are removed
    // whatever the recorded scope.
    const bool sameScope = manifest.Scope() == KQScopeName(locations.scope);

    // Work inside the folder starts from this descriptor, which stays with the same folder even if
    // its path is renamed meanwhile. Each way out below has to close it.
    const int root = ::open(Enc(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (root < 0) {
        report.failed << folder + QStringLiteral(": ") + ErrnoText(errno);
        return report;
    }
    bool mimeChanged = false, entriesChanged = false;
    const QList<KQManifestEntry>& entries = manifest.Entries();
    // Demo databases changed since the installation stay, and so do the data sources naming them.
    QStringList changedDemo;
    // Found before the walk, because a data source's entry can come up before the file entry of
    // its database. A database that is missing fails fstatat and is not listed, so its data source
    // is removed.
    if (!removeUserData)
        for (const KQManifestEntry& e : entries) {
            QStringList parts;
            if (e.kind != QLatin1String(KQManifestKind::File) || !SplitRelative(e.path, &parts)
                || parts.size() != 2 || parts.first() != QLatin1String("DemoDB"))
                continue;
            const int parent = OpenParent(root, parts);
            if (parent < 0)
                continue;
            std::int64_t size = -1;
            const QByteArray sha = Sha256At(parent, parts.last(), &size);
            struct stat st{};
            if (::fstatat(parent, Enc(parts.last()).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
                && S_ISREG(st.st_mode) && (size != e.size || sha != e.sha256))
                changedDemo << QDir(folder).filePath(e.path);
            ::close(parent);
        }
    // Backwards, so that what was made last goes first: a folder recorded before its files comes
    // up after they are gone and can be empty by then.
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
        const KQManifestEntry& e = entries[i];
        if (!onlyKinds.isEmpty() && !onlyKinds.contains(e.kind))
            continue;
        const QString shown = QDir(folder).filePath(e.path);
        if (e.kind == QLatin1String(KQManifestKind::File)
            || e.kind == QLatin1String(KQManifestKind::Folder)) {
            QStringList parts;
            if (!SplitRelative(e.path, &parts)) {
                report.refused << e.path + QStringLiteral(": not a path inside the product folder");
                continue;
            }
            const int parent = OpenParent(root, parts);
            if (parent < 0) {
                // ENOENT means that the folder is gone and the entry with it, which needs no word.
                // Another error means a link or a file stands where a folder was.
                if (errno != ENOENT)
                    report.refused << shown + QStringLiteral(": its folder is not a plain folder");
                continue;
            }
            const QByteArray leaf = Enc(parts.last());
            struct stat st{};
            if (::fstatat(parent, leaf.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                ::close(parent);
                continue;
            }
            const bool isFile = e.kind == QLatin1String(KQManifestKind::File);
            // The name may have been reused since, for example a link or a folder where a file was
            // installed. What stands there now was not made by setup and stays.
            if (isFile ? !S_ISREG(st.st_mode) : !S_ISDIR(st.st_mode)) {
                report.refused << shown + QStringLiteral(": not the recorded kind of entry");
                ::close(parent);
                continue;
            }
            // A database recorded with 4096 bytes that has 8192 now, or the same size with another
            // hash, holds the user's changes. One that cannot be read counts as changed too.
            if (isFile && !removeUserData && parts.size() == 2
                && parts.first() == QLatin1String("DemoDB")) {
                std::int64_t size = -1;
                const QByteArray sha = Sha256At(parent, parts.last(), &size);
                if (size != e.size || sha != e.sha256) {
                    ::close(parent);
                    continue; // user data: reported with what is left below
                }
            }
            // AT_REMOVEDIR takes only an empty folder. ENOTEMPTY and EEXIST are the two codes
            // systems use for a folder that still holds something; that is expected when the user
            // keeps files there and is no failure.
            if (::unlinkat(parent, leaf.constData(), isFile ? 0 : AT_REMOVEDIR) == 0)
                report.removed << shown;
            else if (isFile || (errno != ENOTEMPTY && errno != EEXIST))
                report.failed << shown + QStringLiteral(": ") + ErrnoText(errno);
            ::close(parent);
            continue;
        }
        // These wait until the walk is done: made and created folders can be empty only after the
        // other entries are gone, and a kept-existing entry is a note, not a thing to remove.
        if (e.kind == QLatin1String(KQManifestKind::CreatedFolder)
            || e.kind == QLatin1String(KQManifestKind::KeptExisting)
            || e.kind == QLatin1String(KQManifestKind::MadeFolder))
            continue;
        if (!sameScope) {
            report.refused << e.kind + QStringLiteral(": recorded for another scope");
            continue;
        }
        if (e.kind == QLatin1String(KQManifestKind::DesktopEntry)
            || e.kind == QLatin1String(KQManifestKind::DesktopShortcut)
            || e.kind == QLatin1String(KQManifestKind::MimePackage)
            || e.kind == QLatin1String(KQManifestKind::Icon)) {
            // The recorded path has to equal one the product would use for that kind. An icon
            // entry that names a menu file is refused even though that menu file is the product's
            // own.
            QStringList derived;
            if (e.kind == QLatin1String(KQManifestKind::DesktopEntry))
                derived << target.ProgramEntryPath() << target.UninstallEntryPath()
                        << target.UserGuideEntryPath();
            else if (e.kind == QLatin1String(KQManifestKind::DesktopShortcut))
                derived << target.DesktopShortcutPath();
            else if (e.kind == QLatin1String(KQManifestKind::MimePackage))
                derived << target.MimePackagePath();
            else
                derived << target.AppIconPath() << target.MimeIconPath();
            if (!derived.contains(e.path)) {
                report.refused << e.path + QStringLiteral(": not an entry of this product");
                continue;
            }
            if (keepOutside.contains(e.path))
                continue;
            RemoveOutsideFile(e.path, &report);
            // Set for each entry handled, whether or not its file was still there; a refresh
            // without a change costs a tool run and nothing more.
            mimeChanged = mimeChanged || e.kind == QLatin1String(KQManifestKind::MimePackage);
            entriesChanged = entriesChanged || e.kind == QLatin1String(KQManifestKind::DesktopEntry);
        } else if (e.kind == QLatin1String(KQManifestKind::DefaultApplication)) {
            RemoveDefaultApplication(e, target, &report);
        } else if (e.kind == QLatin1String(KQManifestKind::Setting)) {
            RemoveSetting(e, target, &report);
        } else if (e.kind == QLatin1String(KQManifestKind::DataSource)) {
            if (changedDemo.contains(e.value))
                report.keptUserData << e.name + QStringLiteral(": kept with its changed database");
            else
                RemoveDataSource(e, target, &report);
        } else {
            report.refused << e.kind + QStringLiteral(": unknown kind of entry");
        }
    }
    // The record on disk is not rewritten, so it still lists what was just removed. A later full
    // removal finds those things gone and passes over them.
    if (!onlyKinds.isEmpty()) {
        ::close(root);
        RefreshDatabases(locations, mimeChanged, entriesChanged, &report);
        return report;
    }
    if (removeUserData)
        DeleteBelow(root, folder, &report);
    QStringList left;
    ListLeft(root, QString(), &left);
    for (const QString& rel : left)
        report.keptUserData << QDir(folder).filePath(rel);
    // The record goes with the last installed file it lists, whatever else the user keeps in the
    // folder (a record of files that are gone would name a folder no uninstall can take off
    // again); after a failure it stays for another try.
    bool listedFileLeft = false;
    // Existence alone counts here: a changed demo database that was kept is a listed file and
    // holds the record back. Entries whose path is not plain or whose folder cannot be opened are
    // passed over.
    for (const KQManifestEntry& e : entries) {
        QStringList parts;
        if (e.kind != QLatin1String(KQManifestKind::File) || !SplitRelative(e.path, &parts))
            continue;
        const int parent = OpenParent(root, parts);
        if (parent < 0)
            continue;
        struct stat st{};
        listedFileLeft = ::fstatat(parent, Enc(parts.last()).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        ::close(parent);
        if (listedFileLeft)
            break;
    }
    if (!listedFileLeft && report.failed.isEmpty()) {
        // ENOENT is accepted because DeleteBelow may have taken the record along with everything
        // else.
        if (::unlinkat(root, KQ_MANIFEST_NAME, 0) != 0 && errno != ENOENT)
            report.failed << QDir(folder).filePath(QLatin1String(KQ_MANIFEST_NAME))
                                 + QStringLiteral(": ") + ErrnoText(errno);
    }
    ::close(root);
    // The product folder, from its parent reached without links, when it is empty now.
    if (!manifest.Contains(QLatin1String(KQManifestKind::KeptExisting), folder) || left.isEmpty()) {
        const int parent = ::open(Enc(QFileInfo(folder).path()).constData(),
                                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (parent >= 0) {
            // Succeeds only on an empty folder, so a record or user file left inside keeps it.
            // That is a normal outcome, and the failure is not reported.
            if (::unlinkat(parent, Enc(QFileInfo(folder).fileName()).constData(), AT_REMOVEDIR) == 0)
                report.removed << folder;
            ::close(parent);
        }
    }
    // Folders the run made above the product folder, deepest first, when empty.
    QStringList created;
    for (const KQManifestEntry& e : entries)
        if (e.kind == QLatin1String(KQManifestKind::CreatedFolder))
            created << e.path;
    // A folder's path is always longer than that of a folder above it, so sorting by length puts
    // children first: /home/u/.local/opt/zoTremont (28 characters) before /home/u/.local/opt (18).
    std::sort(created.begin(), created.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& c : created) {
        // Only a folder below the fixed roots: never a home or a system folder, whatever the
        // record says was made.
        if (!folder.startsWith(c + QLatin1Char('/')) || TextRefusal(c, nullptr)
            || QFileInfo(c).canonicalFilePath() != c || CoversAny(c, FixedRoots(locations))) {
            report.refused << c + QStringLiteral(": not a folder above this product folder");
            continue;
        }
        if (::rmdir(Enc(c).constData()) == 0)
            report.removed << c;
        else if (QFileInfo(c).isDir())
            report.madeFolders << c; // it may empty later, with the file type
    }
    // Has to come before the made folders are tried: the tools write their cache files into the
    // data folder, and KQRemoveMadeFolders clears them away afterwards.
    RefreshDatabases(locations, mimeChanged, entriesChanged, &report);
    // Folders made outside the product folder, once they hold nothing of ours any more.
    target.product.executableName = QStringLiteral("zendrel");
    for (const KQManifestEntry& e : entries) {
        if (e.kind != QLatin1String(KQManifestKind::MadeFolder))
            continue;
        if (!sameScope || TextRefusal(e.path, nullptr) || !LeadsToAnOutsidePlace(e.path, target)
            || CoversAny(e.path, FixedRoots(locations))) {
            report.refused << e.path + QStringLiteral(": not a folder this product writes into");
            continue;
        }
        // A folder that failed to go above can also be recorded as made outside the product
        // folder; it is tried once.
        if (!report.madeFolders.contains(e.path))
            report.madeFolders << e.path;
    }
    // Folders that still hold something stay in report.madeFolders, so a caller can try them again
    // after further removals.
    KQRemoveMadeFolders(&report.madeFolders, locations, &report);
    return report;
}

// folders is input and output: it comes in as the candidates and goes out as those still there.
// Gone and removed ones are dropped from it. Without a list or a report nothing is done.
void KQRemoveMadeFolders(QStringList* folders, const KQInstallLocations& locations,
                         KQRemovalReport* report)
{
    if (!folders || !report)
        return;
    // Files of the MIME database, removed by exact name. Anything else in the folder stays and
    // makes the rmdir below fail, which keeps the folder.
    static const char* const kMimeCaches[] = {"aliases",   "generic-icons", "globs",   "globs2",
                                             "icons",     "magic",         "mime.cache",
                                             "subclasses", "treemagic",    "types",   "version",
                                             "XMLnamespaces"};
    const QString mime = QDir::cleanPath(QDir(locations.dataFolder).filePath(QStringLiteral("mime")));
    const QString applications = QDir::cleanPath(locations.ApplicationsFolder());
    const QStringList roots = FixedRoots(locations);
    QStringList order = *folders;
    order.removeDuplicates();
    // Children first, as a packages folder inside mime has to go before mime itself can be empty.
    std::sort(order.begin(), order.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    QStringList left;
    for (const QString& folder : order) {
        struct stat st{};
        if (::lstat(Enc(folder).constData(), &st) != 0)
            continue; // gone already
        // A link, a file now in the folder's place, or a fixed root is left alone but stays in the
        // list.
        if (!S_ISDIR(st.st_mode) || QFileInfo(folder).canonicalFilePath() != folder
            || CoversAny(folder, roots)) {
            left << folder;
            continue;
        }
        QDir dir(folder);
        // Hidden and System bring in dot files, dangling links and special files, so a folder that
        // holds only such things is not taken for empty.
        const QDir::Filters all = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;
        const QDir packages(dir.filePath(QStringLiteral("packages")));
        // While another program's package lies in packages the caches describe it too, so they are
        // touched only when that folder is missing or empty.
        if (folder == mime && (!packages.exists() || packages.entryList(all).isEmpty())) {
            // No package left: everything the database tool wrote is of no use.
            for (const char* name : kMimeCaches) {
                const QString file = dir.filePath(QLatin1String(name));
                struct stat fst{};
                if (::lstat(Enc(file).constData(), &fst) == 0 && S_ISREG(fst.st_mode)
                    && ::unlink(Enc(file).constData()) == 0)
                    report->removed << file;
            }
        }
        // The cache is dropped only when it is the sole thing left. With another program's
        // .desktop file beside it the cache is still in use, and the folder stays anyway.
        if (folder == applications
            && dir.entryList(all) == QStringList{QStringLiteral("mimeinfo.cache")}) {
            const QString file = dir.filePath(QStringLiteral("mimeinfo.cache"));
            struct stat fst{};
            if (::lstat(Enc(file).constData(), &fst) == 0 && S_ISREG(fst.st_mode)
                && ::unlink(Enc(file).constData()) == 0)
                report->removed << file;
        }
        if (::rmdir(Enc(folder).constData()) == 0)
            report->removed << folder;
        else
            left << folder;
    }
    *folders = left;
}

// Gives 1 when the old folder is gone already, since the caller's aim is met then. User data is
// kept, so changed demo databases and the user's own files outlive the old installation. report
// may be null.
int KQRemoveOldInstall(const QString& oldFolder, const QString& productName,
                       const KQInstallLocations& locations, KQRemovalReport* report)
{
    KQRemovalReport r = KQRemoveInstall(oldFolder, productName, locations, false);
    const int ok = r.gone || r.Ok() ? 1 : 0;
    if (report)
        *report = r;
    return ok;
}

// Unlike KQRemoveOldInstall, a folder that does not exist gives 0 here: there was nothing to
// delete.
int KQDeleteFolderTree(const QString& folder, const QString& productName,
                       const KQInstallLocations& locations, bool removeUserData,
                       KQRemovalReport* report)
{
    KQRemovalReport r = KQRemoveInstall(folder, productName, locations, removeUserData);
    const int ok = !r.gone && r.Ok() ? 1 : 0;
    if (report)
        *report = r;
    return ok;
}

// Limited to the menu entries and the desktop shortcut, so icons, file type, settings, files and
// the record stay. A missing product folder counts as done, though without its record no shortcut
// is looked for.
int KQDeleteShortcuts(const QString& productFolder, const QString& productName,
                      const KQInstallLocations& locations, KQRemovalReport* report)
{
    KQRemovalReport r = KQRemoveInstall(productFolder, productName, locations, false,
                                        {QLatin1String(KQManifestKind::DesktopEntry),
                                         QLatin1String(KQManifestKind::DesktopShortcut)});
    const int ok = r.gone || r.Ok() ? 1 : 0;
    if (report)
        *report = r;
    return ok;
}

// Handles just the setting entries, and RemoveSetting still applies its checks: a value that names
// another folder by now is kept.
int KQDeleteProductKey(const QString& productFolder, const QString& productName,
                       const KQInstallLocations& locations, KQRemovalReport* report)
{
    KQRemovalReport r = KQRemoveInstall(productFolder, productName, locations, false,
                                        {QLatin1String(KQManifestKind::Setting)});
    const int ok = r.gone || r.Ok() ? 1 : 0;
    if (report)
        *report = r;
    return ok;
}

// Goes straight to the settings file without reading a manifest, and hands back the code of
// DeleteKey as it is rather than the 1 or 0 of the functions above.
std::int32_t KQDeleteRegTree(const QString& settingsFile, const QString& keyPath)
{
    KQRegKey reg(settingsFile);
    return reg.DeleteKey(keyPath);
}
