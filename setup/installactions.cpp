/*
 * Carries out the steps of an installation (copying files, writing desktop entries and settings,
 * registering the file type, adding data sources) and answers questions about sizes, free space
 * and an earlier installation. The steps return 1 when done and 0 on failure, with the reason in
 * *error. Apart from KQCreateShortcut, which has no manifest, those that change files or settings
 * record their work in the KQInstallManifest they are given, and an existing file is handed to its
 * KeepBeforeReplacing before it is overwritten. A record follows the change it describes, so after
 * a failure the manifest covers the recorded work done so far.
 */
#include "setup/installactions.h"

#include "core/filesaver.h"
#include "platform/odbcinifile.h"
#include "platform/odbcinstaller.h"
#include "platform/registry.h"
#include "setup/desktopentry.h"
#include "setup/setuparchive.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStorageInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kBlockSize = 64 * 1024;

// Takes the code as an argument because close and unlink may change errno before the text is made;
// callers save it first.
QString ErrnoText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Returns 0 so that a step can set its error and leave in one statement; in the functions that
// return bool the 0 becomes false.
int Fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return 0;
}

QByteArray Enc(const QString& path)
{
    return QFile::encodeName(path);
}

// The path relative to the manifest's product folder; empty when it lies outside.
QString RelativeInProduct(const KQInstallManifest& manifest, const QString& path)
{
    // QDir::relativeFilePath compares paths as text and does not resolve links, so the path is
    // tried against both folders the manifest names.
    for (const QString& base : {manifest.GivenProductFolder(), manifest.ProductFolder()}) {
        const QString rel = QDir(base).relativeFilePath(QDir::cleanPath(path));
        // The product folder itself gives "." and is answered with an empty string, just like a
        // path outside. "../x" is outside, but a name such as "..x" is inside, which is why the
        // test is for "../" and not for two dots.
        if (rel.isEmpty() || rel == QLatin1String(".") || rel.startsWith(QLatin1String("../"))
            || rel == QLatin1String("..") || QDir::isAbsolutePath(rel))
            continue;
        return rel;
    }
    return {};
}

bool WriteAll(int fd, const char* data, std::size_t size)
{
    // write may take only part of the block, so the loop goes on with the rest, and it repeats a
    // call that a signal interrupted. On false, errno still holds the cause for the caller.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

// Copies one file to dest through "<dest>.part"; the SHA-256 and size of what was written.
bool CopyFileThroughPart(const QString& source, const QString& dest, KQInstallManifest* manifest,
                         QByteArray* sha256, std::int64_t* size, QString* error)
{
    // The data is written, synced and closed under the ".part" name and only then renamed to dest,
    // so dest does not name a half-written file. Each failure after the part file is made removes
    // it again.
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return Fail(error, QStringLiteral("cannot read \"%1\": %2").arg(source, in.errorString()));
    const QString part = dest + QStringLiteral(".part");
    // A part file left by an interrupted run has to go first, since O_EXCL below refuses a name
    // that exists. Finding none (ENOENT) is the normal case.
    if (::unlink(Enc(part).constData()) != 0 && errno != ENOENT)
        return Fail(error, QStringLiteral("cannot replace \"%1\": %2").arg(part, ErrnoText(errno)));
    // Only the owner may open the file while it is being filled; the final mode is set once all
    // data is in.
    const int fd = ::open(Enc(part).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0600);
    if (fd < 0)
        return Fail(error, QStringLiteral("cannot create \"%1\": %2").arg(part, ErrnoText(errno)));
    // For failures while fd is open. The code comes by value, so errno is read before close and
    // unlink can change it.
    auto abandon = [&](const QString& what, int code) {
        ::close(fd);
        ::unlink(Enc(part).constData());
        return Fail(error, QStringLiteral("cannot write \"%1\": %2").arg(what, ErrnoText(code)));
    };
    QCryptographicHash hash(QCryptographicHash::Sha256);
    std::vector<char> block(kBlockSize);
    std::int64_t total = 0;
    bool elf = false;
    for (;;) {
        const qint64 n = in.read(block.data(), qint64(block.size()));
        if (n < 0) {
            ::close(fd);
            ::unlink(Enc(part).constData());
            return Fail(error, QStringLiteral("cannot read \"%1\": %2").arg(source, in.errorString()));
        }
        if (n == 0)
            break;
        // The total is still 0 only at the first block, whose first four bytes show an ELF
        // program. Such a file becomes executable even when the source carries no execute
        // permission, as on a medium that does not keep them.
        if (total == 0 && n >= 4 && std::memcmp(block.data(), "\x7f" "ELF", 4) == 0)
            elf = true;
        if (!WriteAll(fd, block.data(), std::size_t(n)))
            return abandon(dest, errno);
        hash.addData(QByteArrayView(block.data(), n));
        total += n;
    }
    const bool executable = elf || (QFileInfo(source).permissions() & QFileDevice::ExeOwner);
    if (::fsync(fd) != 0)
        return abandon(dest, errno);
    // fchmod sets exactly this mode, whereas the umask would cut a mode given to open.
    if (::fchmod(fd, executable ? 0755 : 0644) != 0)
        return abandon(dest, errno);
    // close can be the first call to report a failed write, so its result counts. The descriptor
    // must not be closed twice, which is why abandon is not used from here on.
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(Enc(part).constData());
        return Fail(error, QStringLiteral("cannot write \"%1\": %2").arg(dest, ErrnoText(code)));
    }
    // A file there already is kept until the run ends (put back if it is undone).
    if (!manifest->KeepBeforeReplacing(dest, error)) {
        ::unlink(Enc(part).constData());
        return false;
    }
    // Has to come after KeepBeforeReplacing, because the rename drops whatever file dest named
    // until now.
    if (::rename(Enc(part).constData(), Enc(dest).constData()) != 0) {
        const int code = errno;
        ::unlink(Enc(part).constData());
        return Fail(error, QStringLiteral("cannot put \"%1\" in place: %2").arg(dest, ErrnoText(code)));
    }
    *sha256 = hash.result().toHex();
    *size = total;
    return true;
}

// Copies a file, or a folder with all that is below it by calling itself for each name. dest is
// the full path the copy gets, not the folder it goes into. A link counts as done without being
// copied.
int CopyOne(const QString& source, const QString& dest, KQInstallManifest* manifest, QString* error)
{
    const QString rel = RelativeInProduct(*manifest, dest);
    if (rel.isEmpty())
        return Fail(error, QStringLiteral("\"%1\" lies outside the product folder").arg(dest));
    const QFileInfo info(source);
    if (info.isSymLink())
        return 1; // the medium's links are not carried over
    if (info.isDir()) {
        if (!KQMakeProductSubfolder(rel, manifest, error))
            return 0;
        const QDir dir(source);
        // Hidden files are copied too. Sorting by name gives the copies and their manifest entries
        // the same order on each run.
        const QStringList names = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden
                                                    | QDir::System,
                                                QDir::Name);
        for (const QString& name : names)
            if (!CopyOne(dir.filePath(name), QDir(dest).filePath(name), manifest, error))
                return 0;
        return 1;
    }
    if (!info.isFile())
        return Fail(error, QStringLiteral("\"%1\" does not exist").arg(source));
    // For a bare name QFileInfo::path gives ".", meaning the product folder itself: "Help/a.html"
    // needs "Help", "a.html" needs nothing made.
    const QString parentRel = QFileInfo(rel).path();
    if (parentRel != QLatin1String(".") && !KQMakeProductSubfolder(parentRel, manifest, error))
        return 0;
    // The copy fills in the hash and size of the bytes it wrote. The entry is added only after the
    // file is in place, so the manifest does not list a file that never arrived.
    KQManifestEntry e;
    e.kind = QLatin1String(KQManifestKind::File);
    e.path = rel;
    if (!CopyFileThroughPart(source, dest, manifest, &e.sha256, &e.size, error))
        return 0;
    return manifest->Add(e, error) ? 1 : 0;
}

// Makes a folder outside the product folder with the folders above it that are missing; each
// one made is recorded (outermost first), so that the remover can take it off again once it is
// empty. Without a manifest nothing is recorded.
int MakeFolder(const QString& folder, KQInstallManifest* manifest, QString* error)
{
    QStringList missing;
    // Climbs to the first path that exists, putting each missing one in front. With only "/a"
    // there, "/a/b/c" gives "/a/b", then "/a/b/c", the order mkdir needs. The break ends the climb
    // at a path that is its own parent.
    for (QString p = QDir::cleanPath(folder); !QFileInfo::exists(p); p = QFileInfo(p).path()) {
        missing.prepend(p);
        if (QFileInfo(p).path() == p)
            break;
    }
    for (const QString& p : missing) {
        // A failed mkdir is accepted when a folder stands there by now, made by someone else in
        // the meantime.
        if (!QDir().mkdir(p) && !QFileInfo(p).isDir())
            return Fail(error, QStringLiteral("cannot make the folder \"%1\"").arg(p));
        if (manifest) {
            KQManifestEntry e;
            e.kind = QLatin1String(KQManifestKind::MadeFolder);
            // Asked after the mkdir, since canonicalFilePath is empty for a path that does not
            // exist.
            e.path = QFileInfo(p).canonicalFilePath();
            if (!manifest->Add(e, error))
                return 0;
        }
    }
    return 1;
}

// Writes a text file outside the product folder through a temporary file, with mode.
int WriteTextFile(const QString& path, const QByteArray& bytes, int mode, KQInstallManifest* manifest,
                  QString* error)
{
    const QString folder = QFileInfo(path).path();
    if (!MakeFolder(folder, manifest, error))
        return 0;
    struct stat st{};
    // lstat looks at the name itself, so a link is refused here instead of being followed, and so
    // is a folder or a device. A missing file is fine.
    if (::lstat(Enc(path).constData(), &st) == 0 && !S_ISREG(st.st_mode))
        return Fail(error, QStringLiteral("\"%1\" is not a plain file").arg(path));
    // The old file must be kept before the save below overwrites it. KQCreateShortcut passes no
    // manifest, and then nothing is kept.
    if (manifest && !manifest->KeepBeforeReplacing(path, error))
        return 0;
    QString why;
    if (KQSaveFileBytes(path, bytes, &why) != QFileDevice::NoError)
        return Fail(error, QStringLiteral("cannot write \"%1\": %2").arg(path, why));
    if (::chmod(Enc(path).constData(), mode_t(mode)) != 0)
        return Fail(error, QStringLiteral("cannot set the mode of \"%1\": %2").arg(path, ErrnoText(errno)));
    return 1;
}

int WriteEntry(const QString& path, const KQDesktopEntry& entry, int mode,
               KQInstallManifest* manifest, QString* error)
{
    const QByteArray text = KQFormatDesktopEntry(entry, error);
    // An entry that could be formatted has at least its group header, so an empty text means a
    // refused value; the reason is in *error already.
    if (text.isEmpty())
        return 0;
    return WriteTextFile(path, text, mode, manifest, error);
}

// For the kinds that a path alone describes; the others fill in their KQManifestEntry themselves.
// Callers use it once the thing recorded exists.
int Record(KQInstallManifest* manifest, const char* kind, const QString& path, QString* error)
{
    KQManifestEntry e;
    e.kind = QLatin1String(kind);
    e.path = path;
    return manifest->Add(e, error) ? 1 : 0;
}

// The program's entry; without NoDisplay on the desktop.
bool ProgramEntry(const KQInstallTarget& target, bool onDesktop, KQDesktopEntry* entry,
                  QString* error)
{
    QString program;
    if (!KQQuoteExecArgument(target.ProgramPath(), true, &program)) {
        Fail(error, QStringLiteral("the folder \"%1\" cannot be named in a desktop entry "
                                   "(it holds \"=\" or a control character)")
                        .arg(target.ProductFolder()));
        return false;
    }
    entry->name = target.product.displayName;
    entry->comment = QStringLiteral("Orvandel Software");
    // The field code for the opened file is added after the quoting. Inside the quotes it would
    // not be reliably replaced, and the quoting would have doubled its %.
    entry->exec = program + QStringLiteral(" %f");
    entry->icon = QStringLiteral("zotremont-") + target.ProductId();
    entry->mimeType = QLatin1String(KQ_WORKSPACE_MIME_TYPE) + QLatin1Char(';');
    entry->categories = QStringLiteral("Development;Database;");
    // Without menu entries this entry is still written, only hidden, because the default
    // application of the file type refers to it. The copy on the desktop is not hidden.
    entry->noDisplay = !onDesktop && !target.menuEntries;
    return true;
}

// Goes through WriteTextFile, which takes a path anywhere, while CopyOne refuses a target outside
// the product folder. The icon is read into memory whole.
int CopyIcon(const QString& source, const QString& dest, KQInstallManifest* manifest, QString* error)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return Fail(error, QStringLiteral("cannot read \"%1\": %2").arg(source, in.errorString()));
    const QByteArray bytes = in.readAll();
    if (!WriteTextFile(dest, bytes, 0644, manifest, error))
        return 0;
    return Record(manifest, KQManifestKind::Icon, dest, error);
}

} // namespace

// Returns 1 when the user's file has the data source, 0 when it does not or there is no file, and
// -1 when the file cannot be read or parsed. Callers must test for -1 apart from 0, or they would
// take an unreadable file for one without the name.
int KQFindUserDataSource(const QString& name, QString* database, QString* error)
{
    const QString path = KQUserOdbcIniPath();
    QFile file(path);
    if (!file.exists())
        return 0;
    if (!file.open(QIODevice::ReadOnly)) {
        Fail(error, QStringLiteral("cannot read \"%1\": %2").arg(path, file.errorString()));
        return -1;
    }
    KQOdbcIniSections sections;
    QString problem;
    if (!KQParseOdbcIni(file.readAll(), &sections, &problem)) {
        Fail(error, QStringLiteral("\"%1\" cannot be read: %2").arg(path, problem));
        return -1;
    }
    for (const KQOdbcIniSection& section : sections) {
        if (section.name.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // *database is touched only for a section that was found, and is left empty when the
        // section has no Database key.
        if (database) {
            database->clear();
            for (const auto& [key, value] : section.values)
                if (key.compare(QLatin1String("Database"), Qt::CaseInsensitive) == 0) {
                    *database = value;
                    break;
                }
        }
        return 1;
    }
    return 0;
}

QString KQNoSqliteDriverText()
{
    return QStringLiteral("The SQLite 3 ODBC driver is not installed (Debian package libsqliteodbc).");
}

QString KQDataSourceExistsText(const QString& name)
{
    return QStringLiteral("The data source %1 exists already and was left as it is.").arg(name);
}

QString KQFindPreviousInstall(const KQInstallLocations& locations, const QString& productName)
{
    if (productName.isEmpty())
        return {};
    // Reads the value KQWriteInstallPath stores. Base, key, section and value name have to stay
    // the same in both, and productName has to be the display name used there, or the earlier
    // installation is not found.
    KQRegKey reg(locations.settingsFile);
    return reg.ReadStringAt(QLatin1String(KQ_REG_BASE),
                            QStringLiteral("VYM 4.0\\") + productName + QLatin1Char('\\'),
                            QLatin1String(KQ_PATH_SECTION), QLatin1String(KQ_PATH_VALUE), QString(),
                            0);
}

// Goes down from the product folder one part at a time, making and recording what is missing. With
// "a" already there, "a/b" makes and records only "a/b". The product folder itself must exist,
// since mkdir makes a single level. An empty path has nothing to make and gives 1.
int KQMakeProductSubfolder(const QString& relativePath, KQInstallManifest* manifest, QString* error)
{
    const QStringList parts = relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString rel;
    for (const QString& part : parts) {
        // Without this, ".." could lead out of the product folder.
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            return Fail(error, QStringLiteral("\"%1\" is not a folder name").arg(relativePath));
        rel = rel.isEmpty() ? part : rel + QLatin1Char('/') + part;
        const QString path = QDir(manifest->ProductFolder()).filePath(rel);
        struct stat st{};
        // lstat does not follow links, so a link is refused even when it leads to a folder; files
        // copied below it would land somewhere else.
        if (::lstat(Enc(path).constData(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                return Fail(error, QStringLiteral("cannot make the folder \"%1\": something else "
                                                  "has its name")
                                       .arg(path));
            continue;
        }
        // The umask may cut the mode given to mkdir, hence the chmod that follows.
        if (::mkdir(Enc(path).constData(), 0755) != 0)
            return Fail(error,
                        QStringLiteral("cannot make the folder \"%1\": %2").arg(path, ErrnoText(errno)));
        ::chmod(Enc(path).constData(), 0755);
        // Only a folder made here is recorded; one found in place was skipped above.
        if (!Record(manifest, KQManifestKind::Folder, rel, error))
            return 0;
    }
    return 1;
}

// A folder is copied into destination under its own name, while for a file destination is the full
// path of the copy. So "DemoDB" copied to the product folder becomes "DemoDB" inside it.
int KQCopyFiles(const QString& source, const QString& destination, KQInstallManifest* manifest,
                QString* error)
{
    if (source.isEmpty() || destination.isEmpty() || !manifest)
        return Fail(error, QStringLiteral("no source or no destination"));
    const QFileInfo info(source);
    if (info.isDir() && !info.isSymLink()) {
        const QString into = QDir(destination).filePath(QDir(source).dirName());
        const QString rel = RelativeInProduct(*manifest, destination);
        // RelativeInProduct is empty both for the product folder and for a path outside, so the
        // product folder has to be ruled out first; it needs no making. When rel is not empty, the
        // failure came from KQMakeProductSubfolder, which has set *error itself.
        if (QDir::cleanPath(destination) != manifest->ProductFolder()
            && QDir::cleanPath(destination) != manifest->GivenProductFolder()
            && (rel.isEmpty() || !KQMakeProductSubfolder(rel, manifest, error)))
            return rel.isEmpty() ? Fail(error, QStringLiteral("\"%1\" lies outside the product "
                                                              "folder")
                                                   .arg(destination))
                                 : 0;
        return CopyOne(source, into, manifest, error);
    }
    return CopyOne(source, destination, manifest, error);
}

int KQWriteInstallPath(const KQInstallTarget& target, KQInstallManifest* manifest, QString* error)
{
    const QString file = target.locations.settingsFile;
    KQManifestEntry e;
    e.kind = QLatin1String(KQManifestKind::Setting);
    e.file = file;
    // Both questions must be asked before MakeFolder and the write below create the folder and the
    // file; afterwards the answers would be no each time.
    e.createdFile = !QFileInfo::exists(file);
    e.createdFolder = !QFileInfo::exists(QFileInfo(file).path());
    // The settings file's folders that are missing are made and recorded here.
    if (!MakeFolder(QFileInfo(file).path(), manifest, error))
        return 0;
    const QString key = QStringLiteral("VYM 4.0\\") + target.product.displayName + QLatin1Char('\\');
    // Built from the same base, key and section as the write below, so that the manifest names the
    // setting that is written.
    e.group = KQRegKey::GroupForPath(QLatin1String(KQ_REG_BASE) + key
                                     + QLatin1String(KQ_PATH_SECTION));
    e.name = QLatin1String(KQ_PATH_VALUE);
    e.value = manifest->ProductFolder();
    KQRegKey reg(file);
    reg.WriteStringAt(QLatin1String(KQ_REG_BASE), key, QLatin1String(KQ_PATH_SECTION), e.name,
                      e.value);
    // The write is judged by the last result of reg, and the setting is recorded only when it
    // succeeded.
    if (reg.GetLastResult() != KQ_REG_SUCCESS)
        return Fail(error, QStringLiteral("cannot write the settings file \"%1\"").arg(file));
    return manifest->Add(e, error) ? 1 : 0;
}

// With folder set, makes the folder linkPath and refuses one that exists. Otherwise it writes an
// entry that starts program with the arguments. Nothing is recorded, so no later removal knows of
// it.
int KQCreateShortcut(const QString& program, const QStringList& arguments, const QString& linkPath,
                     int folder, QString* error)
{
    if (linkPath.isEmpty())
        return Fail(error, QStringLiteral("no path for the entry"));
    if (folder) {
        if (QFileInfo::exists(linkPath))
            return Fail(error, QStringLiteral("\"%1\" exists already").arg(linkPath));
        return QDir().mkdir(linkPath) ? 1 : Fail(error, QStringLiteral("cannot make \"%1\"").arg(linkPath));
    }
    QString path = linkPath;
    if (!path.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive))
        path += QStringLiteral(".desktop");
    KQDesktopEntry entry;
    // Drops only the last suffix: the path "my.tool" becomes "my.tool.desktop", and the entry is
    // named "my.tool".
    entry.name = QFileInfo(path).completeBaseName();
    if (!KQQuoteExecArgument(program, true, &entry.exec))
        return Fail(error, QStringLiteral("\"%1\" cannot be named in a desktop entry").arg(program));
    for (const QString& a : arguments) {
        QString q;
        if (!KQQuoteExecArgument(a, false, &q))
            return Fail(error, QStringLiteral("\"%1\" cannot be named in a desktop entry").arg(a));
        // Each argument is quoted on its own, so blanks inside one do not split it.
        entry.exec += QLatin1Char(' ') + q;
    }
    return WriteEntry(path, entry, 0644, nullptr, error);
}

int KQCreateDesktopShortcut(const KQInstallTarget& target, KQInstallManifest* manifest,
                            QString* error)
{
    KQDesktopEntry entry;
    if (!ProgramEntry(target, true, &entry, error))
        return 0;
    const QString path = target.DesktopShortcutPath();
    // Executable, unlike the entries for the menus, because some desktops start an entry lying on
    // the desktop only when it has that permission.
    if (!WriteEntry(path, entry, 0755, manifest, error))
        return 0;
    return Record(manifest, KQManifestKind::DesktopShortcut, path, error);
}

int KQWriteUninstallEntry(const KQInstallTarget& target, KQInstallManifest* manifest, QString* error)
{
    KQDesktopEntry entry;
    if (!KQQuoteExecArgument(target.UninstallerPath(), true, &entry.exec))
        return Fail(error, QStringLiteral("the folder \"%1\" cannot be named in a desktop entry "
                                          "(it holds \"=\" or a control character)")
                               .arg(target.ProductFolder()));
    entry.name = QStringLiteral("Uninstall VYM");
    entry.comment = QStringLiteral("Orvandel Software");
    entry.icon = QStringLiteral("zotremont-") + target.ProductId();
    entry.categories = QStringLiteral("Development;Database;");
    // With menu entries turned off the entry is still written, but menus do not show it.
    entry.noDisplay = !target.menuEntries;
    const QString path = target.UninstallEntryPath();
    if (!WriteEntry(path, entry, 0644, manifest, error))
        return 0;
    return Record(manifest, KQManifestKind::DesktopEntry, path, error);
}

// Each part is recorded right after it is written, so a failure half-way leaves the earlier parts
// in the manifest. The program's entry is in place before the list names it, and the databases
// come last because they are built from the files written before.
int KQRegisterFileType(const KQInstallTarget& target, const QString& iconSource,
                       KQInstallManifest* manifest, QString* error)
{
    KQDesktopEntry entry;
    if (!ProgramEntry(target, false, &entry, error))
        return 0;
    // Checked, like the entry above, before the first file is written, so that a missing icon or a
    // folder that cannot be quoted changes nothing.
    if (!QFileInfo(iconSource).isFile())
        return Fail(error, QStringLiteral("the icon \"%1\" does not exist").arg(iconSource));
    // 1. The MIME package.
    const QByteArray package =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
        "  <mime-type type=\"application/x-vym-workspace\">\n"
        "    <comment>Orvandel Software</comment>\n"
        "    <sub-class-of type=\"application/xml\"/>\n"
        "    <glob pattern=\"*.vym\"/>\n"
        "  </mime-type>\n"
        "</mime-info>\n";
    if (!WriteTextFile(target.MimePackagePath(), package, 0644, manifest, error)
        || !Record(manifest, KQManifestKind::MimePackage, target.MimePackagePath(), error))
        return 0;
    // 2. The program's entry.
    if (!WriteEntry(target.ProgramEntryPath(), entry, 0644, manifest, error)
        || !Record(manifest, KQManifestKind::DesktopEntry, target.ProgramEntryPath(), error))
        return 0;
    // 3. The default application of the type.
    const QString list = target.locations.mimeAppsList;
    KQManifestEntry line;
    line.kind = QLatin1String(KQManifestKind::DefaultApplication);
    line.file = list;
    line.name = QLatin1String(KQ_WORKSPACE_MIME_TYPE);
    line.value = target.ProgramEntryName();
    QByteArray before;
    struct stat st{};
    if (::lstat(Enc(list).constData(), &st) == 0) {
        QFile f(list);
        // A link is not a regular file to lstat, so a list that is a link ends the step here.
        if (!S_ISREG(st.st_mode) || !f.open(QIODevice::ReadOnly))
            return Fail(error, QStringLiteral("cannot read \"%1\"").arg(list));
        before = f.readAll();
    } else {
        line.createdFile = true;
    }
    // Fills previous and appended of the manifest line, the two texts KQRemoveDefaultApplication
    // needs to undo the merge.
    const QByteArray after = KQMergeDefaultApplication(before, line.name, line.value, &line.previous,
                                                       &line.appended);
    // An existing list keeps its permissions: the mask takes the file type off the mode, so
    // 0100600 becomes 0600. The mode is 0 when there was no list, and the new one gets 0644.
    if (!WriteTextFile(list, after, st.st_mode ? int(st.st_mode & 07777) : 0644, manifest, error)
        || !manifest->Add(line, error))
        return 0;
    // 4. The icons.
    if (!CopyIcon(iconSource, target.AppIconPath(), manifest, error)
        || !CopyIcon(iconSource, target.MimeIconPath(), manifest, error))
        return 0;
    // 5. The databases of the desktop.
    const QString mimeFolder = QDir(target.locations.dataFolder).filePath(QStringLiteral("mime"));
    if (!KQRunTool(QStringLiteral("update-mime-database"), {mimeFolder}, error))
        return 0;
    // This database is updated only where its tool is installed; the MIME tool above is required.
    if (!QStandardPaths::findExecutable(QStringLiteral("update-desktop-database")).isEmpty()
        && !KQRunTool(QStringLiteral("update-desktop-database"),
                      {target.locations.ApplicationsFolder()}, error))
        return 0;
    return 1;
}

// Writes to the user's own data-source file. A data source that already has the name is left
// alone, whatever its database: that counts as success with a warning and gets no manifest entry,
// since this run did not make it.
int KQAddSystemDsn(const QString& name, const QString& database, const QString& description,
                   KQInstallManifest* manifest, QStringList* warnings, QString* error)
{
    if (name.isEmpty() || database.isEmpty() || !KQIsUsableDataSourceName(name))
        return Fail(error, QStringLiteral("\"%1\" cannot name a data source").arg(name));
    if (!QFileInfo(database).isFile())
        return Fail(error, QStringLiteral("the database \"%1\" does not exist").arg(database));
    QString why;
    const int found = KQFindUserDataSource(name, nullptr, &why);
    if (found < 0)
        return Fail(error, why);
    if (found > 0) {
        if (warnings)
            *warnings << KQDataSourceExistsText(name);
        return 1;
    }
    KQDsnAttributes attributes{{QStringLiteral("Database"), database}};
    if (!description.isEmpty())
        attributes << qMakePair(QStringLiteral("Description"), description);
    // A data-source file this writes first goes again with the last data source in it.
    const bool fileMade = !QFileInfo::exists(KQUserOdbcIniPath());
    if (!KQWriteDataSource(KQDsnScope::User, name, QStringLiteral("SQLite3"), attributes, &why))
        return Fail(error, why);
    // Recorded only after the data source is written. createdFile tells whether the data-source
    // file was missing before that.
    KQManifestEntry e;
    e.kind = QLatin1String(KQManifestKind::DataSource);
    e.name = name;
    e.value = database;
    e.createdFile = fileMade;
    return manifest->Add(e, error) ? 1 : 0;
}

int KQCreateDemoDataSources(const KQInstallTarget& target, const QString& setupFolder,
                            KQInstallManifest* manifest, QStringList* warnings, QString* error)
{
    const QString source = QDir(setupFolder).filePath(QStringLiteral("DemoDB"));
    if (!QFileInfo(source).isDir())
        return Fail(error, QStringLiteral("the setup folder has no \"DemoDB\""));
    // The files land in a "DemoDB" folder below the product folder, which the database paths
    // further down count on.
    if (!KQCopyFiles(source, manifest->ProductFolder(), manifest, error))
        return 0;
    QStringList drivers;
    QString why;
    // Data sources naming a driver that is not there could not be opened. The demo files are
    // copied and recorded by now, so this failure leaves them to the manifest.
    if (!KQGetInstalledOdbcDrivers(&drivers, &why) || !drivers.contains(QStringLiteral("SQLite3")))
        return Fail(error, KQNoSqliteDriverText());
    int result = 0;
    for (int n = 1; n <= 2; ++n) {
        const QString database = QDir(manifest->ProductFolder())
                                     .filePath(QStringLiteral("DemoDB/") + KQDemoDatabaseFileName(n));
        result = KQAddSystemDsn(KQDemoDataSourceName(target.product.displayName, n), database,
                                QStringLiteral("VYM Demo database"), manifest, warnings, error);
    }
    return result;
}

int KQInstallHelp(const KQInstallTarget& target, const QString& setupFolder,
                  KQInstallManifest* manifest, QString* error)
{
    const QString source = QDir(setupFolder).filePath(QStringLiteral("Help"));
    if (!QFileInfo(source).isDir())
        return Fail(error, QStringLiteral("the setup folder has no \"Help\""));
    if (!KQCopyFiles(source, manifest->ProductFolder(), manifest, error))
        return 0;
    const QString help = QDir(target.ProductFolder()).filePath(QStringLiteral("Help/VYMHelp.html"));
    // The copied files are enough for success; without the start page, or with menu entries turned
    // off, there is just no entry for it.
    if (!QFileInfo(help).isFile() || !target.menuEntries)
        return 1;
    KQDesktopEntry entry;
    QString quoted;
    // The page is an argument of xdg-open and not the program, so its path may hold "=".
    if (!KQQuoteExecArgument(help, false, &quoted))
        return Fail(error, QStringLiteral("\"%1\" cannot be named in a desktop entry").arg(help));
    entry.name = target.product.displayName + QStringLiteral(" User Guide");
    entry.comment = QStringLiteral("Orvandel Software");
    entry.exec = QStringLiteral("xdg-open ") + quoted;
    // TryExec hides the entry on a system without xdg-open.
    entry.tryExec = QStringLiteral("xdg-open");
    entry.icon = QStringLiteral("zotremont-") + target.ProductId();
    entry.categories = QStringLiteral("Development;Database;");
    const QString path = target.UserGuideEntryPath();
    if (!WriteEntry(path, entry, 0644, manifest, error))
        return 0;
    return Record(manifest, KQManifestKind::DesktopEntry, path, error);
}

// Answers the path unchanged when something exists there, otherwise an empty string.
QString KQGetShortPath(const QString& path)
{
    return !path.isEmpty() && QFileInfo::exists(path) ? path : QString();
}

// A folder counts as well. Links are followed, so one whose target is gone counts as missing.
int KQFileExists(const QString& path)
{
    return !path.isEmpty() && QFileInfo::exists(path) ? 1 : 0;
}

// 0 stands for a missing file and a folder as well as for an empty file, so it cannot serve as a
// test for existence.
std::int64_t KQGetFileSize(const QString& path)
{
    if (path.isEmpty())
        return 0;
    const QFileInfo info(path);
    return info.isFile() ? info.size() : 0;
}

std::int64_t KQGetTreeSize(const QString& path)
{
    const QFileInfo info(path);
    // Has to come before isFile and isDir, which follow links. Leaving links out matches CopyOne,
    // which does not copy them, and keeps a link to a folder above from making the recursion
    // endless.
    if (info.isSymLink())
        return 0;
    if (info.isFile())
        return info.size();
    if (!info.isDir())
        return 0;
    std::int64_t total = 0;
    const QDir dir(path);
    for (const QString& name :
         dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        total += KQGetTreeSize(dir.filePath(name));
    return total;
}

std::int64_t KQGetInstallSize(const QString& setupFolder)
{
    const QDir setup(setupFolder);
    const std::int64_t archive =
        KQGetArchiveContentSize(setup.filePath(QStringLiteral("Data/SETUPDATA.pxa")));
    // A result of 0 or less for the archive counts as 0, so that it cannot lower the sum. A
    // missing DemoDB or Help folder adds 0.
    return (archive > 0 ? archive : 0) + KQGetTreeSize(setup.filePath(QStringLiteral("DemoDB")))
           + KQGetTreeSize(setup.filePath(QStringLiteral("Help")));
}

// With only "/opt" there, "/opt/a/b" gives "/opt". A plain file on the way is climbed past like a
// missing name, and the root, its own parent, ends the loop.
QString KQNearestExistingFolder(const QString& path)
{
    QString p = QDir::cleanPath(QDir(path).absolutePath());
    while (!QFileInfo(p).isDir()) {
        const QString parent = QFileInfo(p).path();
        if (parent == p)
            break;
        p = parent;
    }
    return p;
}

int KQHasFreeSpace(const QString& folder, std::int64_t size)
{
    if (size < 0)
        size = 0;
    // Asks for half as much again as the size: 100 bytes need 150, and exactly 150 free is not
    // enough. The sum is unsigned, where one and a half times the largest signed size still fits.
    const std::uint64_t needed = std::uint64_t(size) + std::uint64_t(size) / 2;
    const QStorageInfo storage(KQNearestExistingFolder(folder));
    // When the free space cannot be found out the answer is yes, so that a file system that does
    // not report it does not stop the installation.
    if (!storage.isValid() || !storage.isReady())
        return 1;
    const qint64 free = storage.bytesAvailable();
    if (free < 0)
        return 1;
    return needed < std::uint64_t(free) ? 1 : 0;
}

// Blocks the calling thread, for up to 30 seconds until the tool starts and 120 more until it
// ends. The tool is started without a shell, so the arguments need no quoting. Its error output is
// merged into its normal output and ends up in the message.
int KQRunTool(const QString& program, const QStringList& arguments, QString* error)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(30000))
        return Fail(error, QStringLiteral("cannot run %1: %2").arg(program, process.errorString()));
    if (!process.waitForFinished(120000)) {
        process.kill();
        // Gives the killed process time to end before the QProcess is destroyed.
        process.waitForFinished(5000);
        return Fail(error, QStringLiteral("%1 did not finish").arg(program));
    }
    // The exit status comes first, because the exit code means something only after a normal exit.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return Fail(error, QStringLiteral("%1 failed (%2): %3")
                               .arg(program)
                               .arg(process.exitCode())
                               .arg(QString::fromLocal8Bit(process.readAll()).trimmed()));
    return 1;
}
