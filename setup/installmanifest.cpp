/*
 * Keeps the ordered list of what an installation made and stores it as JSON in the product folder.
 * An install run starts with Begin, which makes the folders, settles the canonical product folder
 * and starts a list or takes over the earlier one; Add then changes the list and writes the whole
 * file again through Save. Load fills the same fields from disk. Beside the list,
 * KeepBeforeReplacing notes in m_kept the files about to be replaced, and DropKept or PutBackKept
 * settles them at the end of the run; m_kept and m_written live in memory and do not reach the
 * JSON.
 */
#include "setup/installmanifest.h"

#include "core/filesaver.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// Reads errno at the moment of the call, so it has to come before anything else that could set
// errno anew.
QString ErrnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// 16 MiB, or 16777216 bytes. Load reads the whole file into memory and turns a bigger one away by
// its size first.
constexpr qint64 kMaxManifestSize = 16 * 1024 * 1024;

// Size, hash and value are not compared: a file copied again with new content still matches its
// earlier entry, so Add updates that entry instead of listing the file twice.
bool SameThing(const KQManifestEntry& a, const KQManifestEntry& b)
{
    return a.kind == b.kind && a.path == b.path && a.name == b.name && a.file == b.file
           && a.group == b.group;
}

} // namespace

// Feeds the open file through the hash instead of loading it whole. An empty file still has a hash
// of 64 hex digits, so an empty result can only mean that opening or reading failed.
QByteArray KQInstallManifest::FileSha256(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f))
        return {};
    return hash.result().toHex();
}

// The fields are set before the first check, so the object holds this target's names even after
// false. Folders made before a later step fails are not taken back here.
bool KQInstallManifest::Begin(const KQInstallTarget& target, QString* error)
{
    m_productName = target.product.displayName;
    m_productCode = QString(target.product.code);
    m_scope = KQScopeName(target.locations.scope);
    m_installFolder = QDir::cleanPath(target.installFolder);
    m_productFolder = target.ProductFolder();
    m_givenProductFolder = m_productFolder;
    m_entries.clear();
    m_carried.clear();
    m_carriedOver = false;
    m_written.clear();
    m_kept.clear();
    if (m_productName.isEmpty() || !QDir::isAbsolutePath(m_installFolder)) {
        if (error)
            *error = QStringLiteral("no product name or no absolute install folder");
        return false;
    }
    // The missing folders from the topmost down to the product folder (a link the user's path
    // goes through is followed; the record names the folder without it).
    QStringList missing;
    // Climbs until a folder exists and puts each missing one in front, so parents come before
    // children. With /home/u/.local there and the target /home/u/.local/opt/a/b, missing becomes
    // .local/opt, .local/opt/a, .local/opt/a/b, the order mkdir needs.
    for (QString p = m_productFolder; !p.isEmpty(); ) {
        struct stat st{};
        if (::stat(QFile::encodeName(p).constData(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                if (error)
                    *error = QStringLiteral("cannot make the folder \"%1\": %2 is not a folder")
                                 .arg(m_productFolder, p);
                return false;
            }
            break;
        }
        // Only ENOENT means that the folder can be made. A plain file further up gives ENOTDIR and
        // a closed folder EACCES, and both stop the run before anything is made.
        if (errno != ENOENT) {
            if (error)
                *error = QStringLiteral("cannot make the folder \"%1\": %2").arg(p, ErrnoText());
            return false;
        }
        missing.prepend(p);
        const QString parent = QFileInfo(p).path();
        if (parent == p)
            break;
        p = parent;
    }
    for (const QString& folder : missing) {
        // The umask cuts the mode given to mkdir: with 077 the folder would come out as 0700 and
        // other users could not enter a system-wide installation. The chmod after it sets 0755
        // whatever the umask. A dangling link was counted as missing above and fails here with
        // EEXIST.
        if (::mkdir(QFile::encodeName(folder).constData(), 0755) != 0) {
            if (error)
                *error = QStringLiteral("cannot make the folder \"%1\": %2").arg(folder, ErrnoText());
            return false;
        }
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        // The product folder is the manifest's own; the ones above are recorded as made.
        if (folder != m_productFolder) {
            KQManifestEntry e;
            e.kind = QLatin1String(KQManifestKind::CreatedFolder);
            // The folder exists by now, which canonicalFilePath needs: for a missing path it
            // returns an empty string.
            e.path = QFileInfo(folder).canonicalFilePath();
            m_entries << e;
        }
    }
    // The record names the folder as the remover's guard will see it: without links.
    const QString canonical = QFileInfo(m_productFolder).canonicalFilePath();
    if (canonical.isEmpty()) {
        if (error)
            *error = QStringLiteral("cannot find the folder \"%1\"").arg(m_productFolder);
        return false;
    }
    // Has to be asked before m_productFolder takes its canonical form, because missing holds the
    // paths as they were given.
    const bool madeProductFolder = missing.contains(m_productFolder);
    m_productFolder = canonical;
    // The record of an earlier installation into this folder is carried over: dropping it
    // would leave what that installation made without a record, beyond any uninstall.
    struct stat mst{};
    const QString recordPath = QDir(m_productFolder).filePath(QLatin1String(KQ_MANIFEST_NAME));
    // lstat also finds a link under the record's name, even a dangling one. Such a link leads to
    // Load, which refuses it, and so to an error instead of a new record written in its place.
    if (!madeProductFolder && ::lstat(QFile::encodeName(recordPath).constData(), &mst) == 0) {
        // Loaded into an object of its own, so that the names and scope set above stay there to
        // compare with.
        KQInstallManifest earlier;
        QString why;
        if (!earlier.Load(m_productFolder, &why)) {
            if (error)
                *error = QStringLiteral("the folder \"%1\" holds an install record that cannot be "
                                        "carried over: %2")
                             .arg(m_productFolder, why);
            return false;
        }
        // The product code and the install folder are not compared; the next Save writes this
        // run's values for them.
        if (earlier.ProductName() != m_productName || earlier.ProductFolder() != m_productFolder
            || earlier.Scope() != m_scope) {
            if (error)
                *error = QStringLiteral("the folder \"%1\" holds the install record of another "
                                        "product, folder or scope")
                             .arg(m_productFolder);
            return false;
        }
        // No entry is lost by this assignment: the product folder existed, so the climb above
        // stopped at its first step and recorded no created folder.
        m_entries = earlier.Entries();
        m_carried = m_entries;
        m_carriedOver = true;
        return true; // the record on disk is the carried one as it is
    }
    if (!madeProductFolder) {
        // An existing product folder: the remover will keep what this run did not list.
        KQManifestEntry e;
        // KQRemoveInstall looks this entry up by its exact path, so it has to hold the canonical
        // folder.
        e.kind = QLatin1String(KQManifestKind::KeptExisting);
        e.path = m_productFolder;
        m_entries << e;
    }
    // Writes the record before the caller has installed a file, so a run stopped right after Begin
    // can already be traced.
    return Save(error);
}

bool KQInstallManifest::Contains(const QString& kind, const QString& path) const
{
    for (const KQManifestEntry& e : m_entries)
        if (e.kind == kind && e.path == path)
            return true;
    return false;
}

bool KQInstallManifest::Add(const KQManifestEntry& entry, QString* error)
{
    // A thing written again (a second copy over a file, a carried record's entry) keeps its
    // first place with its new content and what its first entry says about the state before.
    for (KQManifestEntry& e : m_entries)
        if (SameThing(e, entry)) {
            KQManifestEntry merged = entry;
            // Suppose the first run replaced the line "a.desktop" and noted it as previous. A
            // second run finds our own line there and would note that one; keeping the first note
            // lets an uninstall bring "a.desktop" back.
            merged.previous = e.previous;
            merged.appended = e.appended;
            merged.createdFile = e.createdFile;
            merged.createdFolder = e.createdFolder;
            e = merged;
            return Save(error);
        }
    // When Save fails the entry stays in m_entries although the file on disk lacks it; the next
    // Save that succeeds writes it too.
    m_entries << entry;
    return Save(error);
}

// Compares by SameThing, so a carried entry that this run wrote again with new content does not
// count as added.
QList<KQManifestEntry> KQInstallManifest::AddedThisRun() const
{
    QList<KQManifestEntry> added;
    for (const KQManifestEntry& e : m_entries) {
        bool carried = false;
        for (const KQManifestEntry& c : m_carried)
            carried = carried || SameThing(c, e);
        if (!carried)
            added << e;
    }
    return added;
}

// The kept copy is a second name for the same file, not a copy of its bytes. It keeps the old
// content only if the caller replaces the path with a new file; writing into the old one would
// change both names.
bool KQInstallManifest::KeepBeforeReplacing(const QString& rawPath, QString* error)
{
    const QString path = QDir::cleanPath(rawPath);
    // What stands at a path this run has written is the run's own file. Keeping it again would put
    // the new content back on an undo. Cleaning the path first makes "a//b" and "a/b" the same
    // entry.
    if (m_written.contains(path))
        return true;
    struct stat st{};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        if (errno != ENOENT) {
            if (error)
                *error = QStringLiteral("cannot look at \"%1\": %2").arg(path, ErrnoText());
            return false;
        }
        m_written << path;
        return true;
    }
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        m_written << path; // a folder in the way: the write fails and says so
        return true;
    }
    // Tries "x.setup-kept", then "x.setup-kept-2" up to "x.setup-kept-99". link never replaces an
    // existing name, so a copy left by an earlier stopped run survives and the next number is
    // tried. Any error but EEXIST ends the tries.
    for (int n = 1; n < 100; ++n) {
        const QString kept = path + QStringLiteral(".setup-kept")
                             + (n == 1 ? QString() : QStringLiteral("-%1").arg(n));
        if (::link(QFile::encodeName(path).constData(), QFile::encodeName(kept).constData()) == 0) {
            // Noted only after the link exists. After a failure the path is in neither list, and a
            // second call tries again.
            m_kept << qMakePair(path, kept);
            m_written << path;
            return true;
        }
        if (errno != EEXIST)
            break;
    }
    if (error)
        *error = QStringLiteral("cannot keep \"%1\" before it is replaced: %2").arg(path, ErrnoText());
    return false;
}

// A copy that is gone already is no failure. The list is emptied even when some copies stay, so
// the returned texts are the last word about them; m_written is left as it is.
QStringList KQInstallManifest::DropKept()
{
    QStringList failed;
    for (const auto& [path, kept] : std::as_const(m_kept))
        if (::unlink(QFile::encodeName(kept).constData()) != 0 && errno != ENOENT)
            failed << kept + QStringLiteral(": ") + ErrnoText();
    m_kept.clear();
    return failed;
}

// rename puts the old file over the new one in one step, and one failure does not stop the rest. A
// path that held nothing before is not in m_kept, so a new file there is left to the caller.
QStringList KQInstallManifest::PutBackKept()
{
    QStringList failed;
    for (qsizetype i = m_kept.size() - 1; i >= 0; --i) {
        const auto& [path, kept] = m_kept[i];
        if (::rename(QFile::encodeName(kept).constData(), QFile::encodeName(path).constData()) != 0)
            failed << path + QStringLiteral(": ") + ErrnoText();
    }
    m_kept.clear();
    return failed;
}

bool KQInstallManifest::Save(QString* error) const
{
    QJsonObject root;
    root[QStringLiteral("format")] = KQ_MANIFEST_FORMAT;
    root[QStringLiteral("product")] = m_productName;
    root[QStringLiteral("code")] = m_productCode;
    root[QStringLiteral("scope")] = m_scope;
    root[QStringLiteral("installFolder")] = m_installFolder;
    root[QStringLiteral("productFolder")] = m_productFolder;
    QJsonArray entries;
    for (const KQManifestEntry& e : m_entries) {
        QJsonObject o;
        o[QStringLiteral("kind")] = e.kind;
        // Empty strings, a negative size and false flags are left out. Load gives a missing key
        // the same default, so an entry comes back as it was saved.
        auto put = [&o](const char* key, const QString& v) {
            if (!v.isEmpty())
                o[QLatin1String(key)] = v;
        };
        put("path", e.path);
        // JSON numbers are doubles, which hold whole numbers exactly up to 2^53, far above real
        // file sizes.
        if (e.size >= 0)
            o[QStringLiteral("size")] = double(e.size);
        put("sha256", QString::fromLatin1(e.sha256));
        put("file", e.file);
        put("group", e.group);
        put("name", e.name);
        put("value", e.value);
        put("previous", e.previous);
        put("appended", e.appended);
        if (e.createdFile)
            o[QStringLiteral("createdFile")] = true;
        if (e.createdFolder)
            o[QStringLiteral("createdFolder")] = true;
        entries.append(o);
    }
    root[QStringLiteral("entries")] = entries;
    const QString path = QDir(m_productFolder).filePath(QLatin1String(KQ_MANIFEST_NAME));
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Indented);
    QString why;
    if (KQSaveFileBytes(path, bytes, &why) != QFileDevice::NoError) {
        if (error)
            *error = QStringLiteral("cannot write \"%1\": %2").arg(path, why);
        return false;
    }
    return true;
}

// The fields are assigned after the last check, so a failed Load leaves the object as it was.
// Whether the recorded product, folder and scope are the expected ones is for the caller to
// compare, as Begin and KQCheckProductFolder do.
bool KQInstallManifest::Load(const QString& productFolder, QString* error)
{
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    const QString path = QDir(productFolder).filePath(QLatin1String(KQ_MANIFEST_NAME));
    // The manifest itself is never reached through a link.
    struct stat st{};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return fail(QStringLiteral("\"%1\" holds no install manifest").arg(productFolder));
    if (!S_ISREG(st.st_mode) || st.st_size > kMaxManifestSize)
        return fail(QStringLiteral("the install manifest of \"%1\" is not a plain file of ours")
                        .arg(productFolder));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read \"%1\": %2").arg(path, file.errorString()));
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return fail(QStringLiteral("the install manifest \"%1\" is damaged").arg(path));
    const QJsonObject root = doc.object();
    // A missing or non-numeric format reads as 0 and is refused like any other number but
    // KQ_MANIFEST_FORMAT.
    if (root.value(QStringLiteral("format")).toInt() != KQ_MANIFEST_FORMAT)
        return fail(QStringLiteral("the install manifest \"%1\" has another format").arg(path));
    m_productName = root.value(QStringLiteral("product")).toString();
    m_productCode = root.value(QStringLiteral("code")).toString();
    m_scope = root.value(QStringLiteral("scope")).toString();
    m_installFolder = root.value(QStringLiteral("installFolder")).toString();
    m_productFolder = root.value(QStringLiteral("productFolder")).toString();
    m_givenProductFolder = m_productFolder;
    m_entries.clear();
    for (const QJsonValue& v : root.value(QStringLiteral("entries")).toArray()) {
        const QJsonObject o = v.toObject();
        KQManifestEntry e;
        e.kind = o.value(QStringLiteral("kind")).toString();
        e.path = o.value(QStringLiteral("path")).toString();
        // A missing size means that none was recorded and becomes -1, as does a value that is not
        // a number. A recorded 0 stays 0, the size of an empty file.
        e.size = o.contains(QStringLiteral("size"))
                     ? std::int64_t(o.value(QStringLiteral("size")).toDouble(-1))
                     : -1;
        e.sha256 = o.value(QStringLiteral("sha256")).toString().toLatin1();
        e.file = o.value(QStringLiteral("file")).toString();
        e.group = o.value(QStringLiteral("group")).toString();
        e.name = o.value(QStringLiteral("name")).toString();
        e.value = o.value(QStringLiteral("value")).toString();
        e.previous = o.value(QStringLiteral("previous")).toString();
        e.appended = o.value(QStringLiteral("appended")).toString();
        e.createdFile = o.value(QStringLiteral("createdFile")).toBool();
        e.createdFolder = o.value(QStringLiteral("createdFolder")).toBool();
        m_entries << e;
    }
    return true;
}
