/*
 * Lays out a small system tree in a temporary folder so that installs can run inside it.
 * InstallPrefix points the environment and QSettings into the tree, works out the install
 * locations, and fills a medium with made-up program files, help pages and the demo databases; its
 * destructor puts the environment back. InstallEverything then runs the install steps against the
 * prefix. Lists from ListTree taken before and after, compared by TreeDiff, show what changed on
 * disk.
 */
#include "installtestutil.h"

#include "support/testenv.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>

#include <sys/stat.h>

namespace kqtest {

namespace {

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

QByteArray Elf(int size, char fill)
{
    QByteArray b(size, fill);
    // The literal is split because a hex escape takes in every hex digit that follows, and the E
    // of ELF is one. Replacing four bytes with four keeps the size, which must be at least 4.
    b.replace(0, 4, "\x7f" "ELF");
    return b;
}

// The two demo databases, made once per process from the repository's demo scripts.
QString DemoDatabases()
{
    static QString folder;
    if (!folder.isEmpty())
        return folder;
    const QString f = kqtest::ProcessTempDir() + S("/demo-databases");
    QDir().mkpath(f);
    for (int n = 1; n <= 2; ++n) {
        QProcess p;
        p.setStandardInputFile(QStringLiteral(KQ_SOURCE_DIR) + S("/demo/demo_%1.sql").arg(n));
        p.start(S("sqlite3"), {f + S("/VYM_Demo_SQLite_%1.db").arg(n)});
        if (!p.waitForFinished(60000) || p.exitCode() != 0)
            return {};
    }
    // Set only once both scripts have succeeded: later calls in the process reuse the folder,
    // while a failure returns an empty path and the next call tries again.
    folder = f;
    return folder;
}

// The constructor saves and redirects these variables and the destructor restores them from the
// saved values; one that is redirected but not listed here would stay changed for later tests.
const char* const kEnv[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CONFIG_DIRS",
                            "XDG_DATA_DIRS"};

} // namespace

// Order and repeated lines do not count. A ListTree line carries the mode and, for a regular file,
// size and hash, so a file going from mode 644 to 600 shows up twice, as one "- " line and one "+
// " line.
QStringList TreeDiff(const QStringList& before, const QStringList& after)
{
    QStringList out;
    for (const QString& l : before)
        if (!after.contains(l))
            out << S("- ") + l;
    for (const QString& l : after)
        if (!before.contains(l))
            out << S("+ ") + l;
    return out;
}

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool PutFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

InstallPrefix::InstallPrefix(KQInstallScope scope, bool standardFolders, bool linkedHome)
    : m_dir(kqtest::ProcessTempDir() + S("/prefix-XXXXXX"))
{
    if (!m_dir.isValid())
        return;
    for (const char* name : kEnv)
        m_savedEnv[name] = qgetenv(name);
    const QString home = Path(S("home/user"));
    // The link must be there before mkpath(home) runs, since that call would otherwise make a real
    // home folder in its place. The home path then leads through the link to disk/home/user.
    if (linkedHome && (!QDir().mkpath(Path(S("disk/home/user")))
                       || !QFile::link(Path(S("disk/home")), Path(S("home")))))
        return;
    QDir().mkpath(home);
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + S("/.config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + S("/.local/share")));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(Path(S("etc/xdg"))));
    qputenv("XDG_DATA_DIRS", QFile::encodeName(Path(S("usr/local/share")) + ':' + Path(S("usr/share"))));
    // QSettings keeps its own search paths, which may have been read before the variables changed,
    // so they are redirected separately.
    for (auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        QSettings::setPath(format, QSettings::UserScope, home + S("/.config"));
        QSettings::setPath(format, QSettings::SystemScope, Path(S("etc/xdg")));
    }
    locations = KQMakeInstallLocations(scope);
    if (scope == KQInstallScope::System) {
        // The system's data folder is a fixed one: here it lies in the prefix.
        locations.dataFolder = Path(S("usr/local/share"));
        locations.mimeAppsList = locations.dataFolder + S("/applications/mimeapps.list");
    }
    target.locations = locations;
    target.product = KQSetupProducts().front();
    target.installFolder = scope == KQInstallScope::System ? Path(S("opt/zoTremont/VYM 4.0"))
                                                           : locations.defaultInstallFolder;
    target.menuEntries = true;
    if (standardFolders) {
        for (const QString& f :
             {locations.ApplicationsFolder(), locations.MimePackagesFolder(), home + S("/.config"),
              Path(S("etc/xdg")),
              locations.IconFolder(S("apps")), locations.IconFolder(S("mimetypes")),
              locations.desktopFolder})
            QDir().mkpath(f);
        // The exit codes are ignored, so a machine without these tools can still get a valid
        // prefix.
        QProcess::execute(S("update-mime-database"), {QDir(locations.dataFolder).filePath(S("mime"))});
        QProcess::execute(S("update-desktop-database"), {locations.ApplicationsFolder()});
    }
    // The medium: the unpacked members, DemoDB and Help.
    unpacked = Path(S("medium-unpacked"));
    medium = Path(S("medium"));
    const QString demo = DemoDatabases();
    bool ok = !demo.isEmpty() && PutFile(unpacked + S("/vym"), Elf(300000, 'v'))
              && PutFile(unpacked + S("/kessock"), Elf(20000, 'k'))
              && PutFile(unpacked + S("/libkqcore.so"), Elf(50000, 'c'))
              && PutFile(unpacked + S("/vym_xml2html.xsl"), "<xsl:stylesheet/>\n")
              && PutFile(unpacked + S("/vym.png"), QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(100, 'p'))
              && PutFile(medium + S("/Help/VYMHelp.html"), "<html><body>Help</body></html>\n")
              && PutFile(medium + S("/Help/vt_wizard.htm"), "<html><body>Wizard</body></html>\n");
    for (int n = 1; ok && n <= 2; ++n)
        ok = QDir().mkpath(medium + S("/DemoDB"))
             && QFile::copy(demo + S("/VYM_Demo_SQLite_%1.db").arg(n),
                            medium + S("/DemoDB/VYM_Demo_SQLite_%1.db").arg(n));
    m_valid = ok && CheckLocations().isEmpty();
}

InstallPrefix::~InstallPrefix()
{
    for (const auto& [name, value] : m_savedEnv)
        qputenv(name.constData(), value);
    // Read after the loop above, so this is the restored value and not the prefix's.
    const QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    for (auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        QSettings::setPath(format, QSettings::UserScope, config);
        QSettings::setPath(format, QSettings::SystemScope, kqtest::ProcessTempDir() + S("/system-config"));
    }
}

QString InstallPrefix::Path(const QString& relative) const
{
    return QDir(m_dir.path()).filePath(relative);
}

QString InstallPrefix::CheckLocations() const
{
    // The closing slash keeps neighbours out: without it a path in prefix-ab2 would pass for one
    // in prefix-ab.
    const QString root = m_dir.path() + QLatin1Char('/');
    // In system scope the constructor does not move defaultInstallFolder into the prefix, so the
    // target's folder is checked in its place.
    const QString defaultFolder =
        locations.scope == KQInstallScope::User ? locations.defaultInstallFolder : target.installFolder;
    for (const QString& p : {defaultFolder, locations.settingsFile, locations.dataFolder,
                             locations.mimeAppsList, locations.desktopFolder, locations.homeFolder,
                             target.installFolder, target.ProgramEntryPath(), target.DesktopShortcutPath()})
        if (!p.startsWith(root))
            return S("outside the prefix: ") + p;
    return {};
}

// Refuses to start if a location lies outside the prefix. The steps then run in order up to the
// first failure, and what was done before it stays in place. An empty result means success, so a
// step that fails without a text is given a fixed one.
QString InstallEverything(InstallPrefix& prefix, KQInstallManifest* manifest, QStringList* warnings)
{
    if (!prefix.CheckLocations().isEmpty())
        return prefix.CheckLocations();
    const KQInstallTarget& t = prefix.target;
    const QDir product(t.ProductFolder());
    const QDir members(prefix.unpacked);
    QString error;
    if (!manifest->Begin(t, &error)
        || !KQCopyFiles(members.filePath(S("vym")), t.ProgramPath(), manifest, &error)
        || !KQCopyFiles(members.filePath(S("kessock")), t.UninstallerPath(), manifest, &error)
        || !KQCopyFiles(members.filePath(S("libkqcore.so")), product.filePath(S("libkqcore.so")), manifest,
                        &error)
        || !KQCopyFiles(members.filePath(S("vym_xml2html.xsl")),
                        product.filePath(S("XSL files/vym_xml2html.xsl")), manifest, &error)
        || !KQMakeProductSubfolder(S("XML Report Files"), manifest, &error)
        || !KQWriteInstallPath(t, manifest, &error)
        || !KQCreateDesktopShortcut(t, manifest, &error)
        || !KQWriteUninstallEntry(t, manifest, &error)
        || !KQRegisterFileType(t, members.filePath(S("vym.png")), manifest, &error)
        || !KQCreateDemoDataSources(t, prefix.medium, manifest, warnings, &error)
        || !KQInstallHelp(t, prefix.medium, manifest, &error))
        return error.isEmpty() ? S("failed without a reason") : error;
    return {};
}

QStringList ListTree(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        struct stat st{};
        // lstat describes a link itself and not what it points to; an entry it cannot read is left
        // out.
        if (::lstat(QFile::encodeName(p).constData(), &st) != 0)
            continue;
        const QString rel = QDir(folder).relativeFilePath(p);
        const char* type = S_ISLNK(st.st_mode) ? "link" : S_ISDIR(st.st_mode) ? "dir" : "file";
        // Only the permission bits are kept, in octal: 0100644 masked with 07777 becomes 644.
        QString line = S("%1 %2 %3").arg(rel, QLatin1String(type)).arg(st.st_mode & 07777, 0, 8);
        if (S_ISREG(st.st_mode))
            line += S(" %1 %2").arg(st.st_size).arg(QString::fromLatin1(KQInstallManifest::FileSha256(p)));
        out << line;
    }
    // The iterator promises no order, so sorting is what makes two lists comparable.
    out.sort();
    return out;
}

} // namespace kqtest
