/*
 * Checks a setup archive, unpacks it into a folder, and works out from the medium's descriptor
 * which product is being installed. Unpacking walks the archive twice: first through the
 * directory, where names, types and declared sizes are checked, then through the contents, which
 * are written to a staging folder and renamed into the target. The member list from the first walk
 * drives the second, so both must see the entries in the same order. The size query reuses the
 * first walk alone. The remaining functions look up the product table and derive ids and file
 * names from a display name.
 */
#include "setup/setuparchive.h"

#include "kqsetupmembers.h"
#include "platform/registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>

#include <unzip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr std::size_t kBlockSize = 64 * 1024;
constexpr char kDescriptorName[] = "Data.vym";
constexpr char kDescriptorHeader[] = "VY";

void SetError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// Lets a unique_ptr own the minizip handle, so each early return, and an exception, closes the
// archive.
struct UnzCloser
{
    void operator()(void* f) const
    {
        if (f)
            unzClose(f);
    }
};
using UnzHandle = std::unique_ptr<void, UnzCloser>;

// One member as the central directory describes it.
struct MemberInfo
{
    QString name;
    // The uncompressed size the directory declares; extraction holds the real data to it.
    std::int64_t size = 0;
};

// Reads the central directory and checks every entry before anything is written.
bool ReadDirectory(unzFile zip, std::vector<MemberInfo>* members, QString* error)
{
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(zip, &global) != UNZ_OK) {
        SetError(error, QStringLiteral("the archive's directory cannot be read"));
        return false;
    }
    // The count in the archive's end record is a claim, so it is refused early here and the
    // entries are counted again during the walk.
    if (global.number_entry > ZPOS64_T(KQ_ARCHIVE_MAX_MEMBERS)) {
        SetError(error, QStringLiteral("the archive holds %1 members, more than %2")
                            .arg(global.number_entry)
                            .arg(KQ_ARCHIVE_MAX_MEMBERS));
        return false;
    }
    QSet<QString> seen;
    std::int64_t total = 0;
    int rc = unzGoToFirstFile(zip);
    while (rc == UNZ_OK) {
        if (members->size() >= std::size_t(KQ_ARCHIVE_MAX_MEMBERS)) {
            SetError(error, QStringLiteral("the archive holds more than %1 members")
                                .arg(KQ_ARCHIVE_MAX_MEMBERS));
            return false;
        }
        unz_file_info64 info{};
        char nameBuffer[257] = {};
        if (unzGetCurrentFileInfo64(zip, &info, nameBuffer, sizeof nameBuffer - 1, nullptr, 0,
                                    nullptr, 0) != UNZ_OK) {
            SetError(error, QStringLiteral("a member of the archive cannot be read"));
            return false;
        }
        // minizip cuts a long name to the buffer but reports its full length. This test must come
        // before raw is built: a length of 300 would read past the 257 bytes of nameBuffer.
        if (info.size_filename > 255) {
            SetError(error, QStringLiteral("a member name is longer than 255 bytes"));
            return false;
        }
        const QByteArray raw(nameBuffer, int(info.size_filename));
        if (!KQIsPlainMemberName(raw)) {
            // Escaped so that markup in a refused name stays plain text if the message is shown as
            // rich text.
            SetError(error, QStringLiteral("the member name \"%1\" is not a plain file name")
                                .arg(QString::fromUtf8(raw).toHtmlEscaped()));
            return false;
        }
        const QString name = QString::fromUtf8(raw);
        // Two entries of one name would collide in the staging folder, where files are created
        // with O_EXCL. Comparing decoded names is as exact as comparing bytes, because names that
        // do not survive the UTF-8 round trip were refused above.
        if (seen.contains(name)) {
            SetError(error, QStringLiteral("the member \"%1\" is in the archive twice").arg(name));
            return false;
        }
        seen.insert(name);
        // Made on a Unix system: the upper half of the external attributes is the file mode.
        const unsigned madeBy = unsigned(info.version >> 8);
        // Mode 0 means that none was recorded and is let through. A symbolic link with external
        // attributes 0xA1FF0000 gives mode 0xA1FF (octal 120777), which is not a regular file and
        // is refused.
        const unsigned mode = unsigned(info.external_fa >> 16);
        if (madeBy == 3 && mode != 0 && !S_ISREG(mode)) {
            SetError(error, QStringLiteral("the member \"%1\" is not a plain file").arg(name));
            return false;
        }
        // Bit 0 of the general purpose flags marks an encrypted member.
        if (info.flag & 1u) {
            SetError(error, QStringLiteral("the member \"%1\" is encrypted").arg(name));
            return false;
        }
        // The size is compared unsigned before it is cast: a value of 2^63 or more would turn
        // negative as int64 and slip under the limit in the sum. With both terms bounded, the sum
        // is then compared against the same limit for the whole archive.
        if (info.uncompressed_size > ZPOS64_T(KQ_ARCHIVE_MAX_TOTAL_SIZE)
            || total + std::int64_t(info.uncompressed_size) > KQ_ARCHIVE_MAX_TOTAL_SIZE) {
            SetError(error, QStringLiteral("the archive's members are larger than %1 bytes")
                                .arg(KQ_ARCHIVE_MAX_TOTAL_SIZE));
            return false;
        }
        total += std::int64_t(info.uncompressed_size);
        // Empty members are recorded too, although they are not extracted: the second walk pairs
        // entries with this list by position.
        members->push_back({name, std::int64_t(info.uncompressed_size)});
        rc = unzGoToNextFile(zip);
    }
    if (rc != UNZ_END_OF_LIST_OF_FILE) {
        SetError(error, QStringLiteral("the archive's directory is damaged (%1)").arg(rc));
        return false;
    }
    return true;
}

QString ErrnoText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Streams the current member into path (a new file), checking its size and checksum.
bool ExtractCurrent(unzFile zip, const MemberInfo& member, const QString& path, QString* error)
{
    if (unzOpenCurrentFile(zip) != UNZ_OK) {
        SetError(error, QStringLiteral("the member \"%1\" cannot be opened").arg(member.name));
        return false;
    }
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        const int code = errno;
        unzCloseCurrentFile(zip);
        SetError(error, QStringLiteral("cannot create \"%1\": %2").arg(path, ErrnoText(code)));
        return false;
    }
    // Common exit for errors inside the loop, while both the file and the archive member are open.
    // The message is an argument, so errno is read for it before close() can change it.
    auto fail = [&](const QString& text) {
        ::close(fd);
        unzCloseCurrentFile(zip);
        SetError(error, text);
        return false;
    };
    std::vector<char> block(kBlockSize);
    std::int64_t total = 0;
    for (;;) {
        const int n = unzReadCurrentFile(zip, block.data(), unsigned(block.size()));
        if (n < 0)
            return fail(QStringLiteral("the member \"%1\" is damaged (%2)").arg(member.name).arg(n));
        if (n == 0)
            break;
        total += n;
        // Tested before the block is written, so no more than the declared size reaches the disk.
        if (total > member.size)
            return fail(QStringLiteral("the member \"%1\" is longer than its declared %2 bytes")
                            .arg(member.name)
                            .arg(member.size));
        const char* data = block.data();
        std::size_t left = std::size_t(n);
        // write() may take less than it was offered: if it takes 40000 of 65536 bytes, the next
        // turn offers the remaining 25536. An interrupted call is repeated with the same range.
        while (left > 0) {
            const ssize_t w = ::write(fd, data, left);
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                return fail(QStringLiteral("cannot write \"%1\": %2").arg(path, ErrnoText(errno)));
            data += w;
            left -= std::size_t(w);
        }
    }
    // minizip reports a checksum mismatch when the member is closed, and checks it only if the
    // data was read to its end. That is why the result is kept and a short member is reported by
    // its size first.
    const int closed = unzCloseCurrentFile(zip);
    if (total != member.size) {
        ::close(fd);
        SetError(error, QStringLiteral("the member \"%1\" holds %2 bytes, not its declared %3")
                            .arg(member.name)
                            .arg(total)
                            .arg(member.size));
        return false;
    }
    if (closed != UNZ_OK) {
        ::close(fd);
        SetError(error, QStringLiteral("the member \"%1\" fails its checksum (%2)")
                            .arg(member.name)
                            .arg(closed));
        return false;
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        SetError(error, QStringLiteral("cannot write \"%1\": %2").arg(path, ErrnoText(errno)));
        return false;
    }
    return true;
}

} // namespace

// The default list for the three-argument KQUnpackArchive, taken from the table in
// kqsetupmembers.h.
QStringList KQRequiredArchiveMembers()
{
    QStringList names;
    for (const char* name : kKQRequiredSetupMembers)
        names << QString::fromUtf8(name);
    return names;
}

// Accepts a name that can stand as one component inside a folder: no separators of either kind, no
// "." or "..", no control characters, 1 to 255 bytes. Joining it to a folder path therefore cannot
// lead out of that folder.
bool KQIsPlainMemberName(const QByteArray& name)
{
    if (name.isEmpty() || name.size() > 255 || name == "." || name == "..")
        return false;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '/' || c == '\\')
            return false;
    }
    // Malformed UTF-8 decodes to replacement characters and encodes back differently: a lone byte
    // FF returns as EF BF BD. Such names are refused, since two of them could decode to the same
    // text.
    const QString text = QString::fromUtf8(name);
    if (text.toUtf8() != name)
        return false;
    // The byte loop misses the controls U+0080 to U+009F, whose UTF-8 bytes are 0x80 or higher, so
    // the decoded text is checked as well.
    for (QChar c : text)
        if (c.category() == QChar::Other_Control)
            return false;
    return true;
}

// Returns 1 when the non-empty members are in targetFolder, 0 with *error set otherwise. The
// target must already exist. Files of the same names there are replaced.
int KQUnpackArchive(const QString& archivePath, const QString& targetFolder,
                    const QStringList& requiredMembers, QString* error)
{
    try {
        if (archivePath.isEmpty() || targetFolder.isEmpty()) {
            SetError(error, QStringLiteral("no archive or no target folder"));
            return 0;
        }
        const QFileInfo archiveInfo(archivePath);
        if (!archiveInfo.isFile()) {
            SetError(error, QStringLiteral("the archive \"%1\" does not exist").arg(archivePath));
            return 0;
        }
        UnzHandle zip(unzOpen64(QFile::encodeName(archivePath).constData()));
        if (!zip) {
            SetError(error, QStringLiteral("\"%1\" is not a readable archive").arg(archivePath));
            return 0;
        }
        std::vector<MemberInfo> members;
        if (!ReadDirectory(zip.get(), &members, error))
            return 0;
        // Empty members do not count as present, so a required member of size 0 is reported as
        // lacking.
        QSet<QString> present;
        for (const MemberInfo& m : members)
            if (m.size > 0)
                present.insert(m.name);
        for (const QString& required : requiredMembers)
            if (!present.contains(required)) {
                SetError(error, QStringLiteral("the archive lacks the member \"%1\"").arg(required));
                return 0;
            }
        const QDir target(targetFolder);
        if (!target.exists()) {
            SetError(error, QStringLiteral("the folder \"%1\" does not exist").arg(targetFolder));
            return 0;
        }
        // Everything is read into a private folder first; only whole members are moved.
        QTemporaryDir staging(target.filePath(QStringLiteral(".unpack-XXXXXX")));
        // The staging folder lies inside the target so that the later rename() calls normally stay
        // on one file system, which rename() requires. QTemporaryDir deletes it with whatever is
        // left in it on each return, including half-written members.
        if (!staging.isValid()) {
            SetError(error, QStringLiteral("cannot make a folder in \"%1\": %2")
                                .arg(targetFolder, staging.errorString()));
            return 0;
        }
        const QDir stage(staging.path());
        std::size_t index = 0;
        // Second walk: index and the archive's current entry advance together, also past empty
        // members, or a member would be checked against another one's size.
        int rc = unzGoToFirstFile(zip.get());
        for (; rc == UNZ_OK && index < members.size(); ++index) {
            const MemberInfo& m = members[index];
            if (m.size > 0 && !ExtractCurrent(zip.get(), m, stage.filePath(m.name), error))
                return 0;
            rc = unzGoToNextFile(zip.get());
        }
        if (index != members.size() || (rc != UNZ_OK && rc != UNZ_END_OF_LIST_OF_FILE)) {
            SetError(error, QStringLiteral("the archive changed while it was read"));
            return 0;
        }
        // A folder in the way would stop the moves half-way: refuse before the first.
        for (const MemberInfo& m : members) {
            struct stat st{};
            // lstat() does not follow links, so a link to a folder is not counted as a folder
            // here; rename() replaces the link itself.
            if (m.size > 0 && ::lstat(QFile::encodeName(target.filePath(m.name)).constData(), &st) == 0
                && S_ISDIR(st.st_mode)) {
                SetError(error, QStringLiteral("a folder \"%1\" is in the way").arg(target.filePath(m.name)));
                return 0;
            }
        }
        for (const MemberInfo& m : members) {
            if (m.size == 0)
                continue;
            const QByteArray from = QFile::encodeName(stage.filePath(m.name));
            const QByteArray to = QFile::encodeName(target.filePath(m.name));
            // Each move is a single step, but the series is not: if one fails, the members moved
            // before it stay in the target.
            if (::rename(from.constData(), to.constData()) != 0) {
                SetError(error, QStringLiteral("cannot put \"%1\" in place: %2")
                                    .arg(target.filePath(m.name),
                                         QString::fromLocal8Bit(std::strerror(errno))));
                return 0;
            }
        }
        return 1;
    } catch (const std::exception& e) {
        SetError(error, QString::fromLocal8Bit(e.what()));
        return 0;
    }
}

int KQUnpackArchive(const QString& archivePath, const QString& targetFolder, QString* error)
{
    return KQUnpackArchive(archivePath, targetFolder, KQRequiredArchiveMembers(), error);
}

// Sums the declared uncompressed sizes without extracting anything. Returns -1 when the archive
// cannot be opened or fails a directory check, so 0 means a readable archive without content.
std::int64_t KQGetArchiveContentSize(const QString& archivePath)
{
    UnzHandle zip(unzOpen64(QFile::encodeName(archivePath).constData()));
    if (!zip)
        return -1;
    std::vector<MemberInfo> members;
    QString error;
    if (!ReadDirectory(zip.get(), &members, &error))
        return -1;
    std::int64_t total = 0;
    for (const MemberInfo& m : members)
        total += m.size;
    return total;
}

int KQReadSetupDescriptor(const QString& folder, QString* productCode)
{
    if (folder.isEmpty())
        return -1;
    QFile file(QDir(folder).filePath(QLatin1String(kDescriptorName)));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // Two header bytes and one code byte: "VYT" gives the code "T". A file of just "VY" still
    // returns 0, with an empty code that KQFindSetupProduct then rejects.
    const QByteArray bytes = file.read(3);
    if (bytes.size() < 2 || bytes.left(2) != kDescriptorHeader)
        return -1;
    if (productCode)
        *productCode = bytes.size() > 2 ? QString(QLatin1Char(bytes[2])) : QString();
    return 0;
}

const std::vector<KQSetupProductInfo>& KQSetupProducts()
{
    // Built on the first call and kept until the program ends, so the row pointers
    // KQFindSetupProduct hands out stay valid. The registry key name is read at that first call
    // too.
    static const std::vector<KQSetupProductInfo> rows = {
        {QLatin1Char('T'), QStringLiteral(" - VYM: Tidewell 4.0"), KQGetRegProductKeyName(),
         QStringLiteral("zendrel")},
    };
    return rows;
}

const KQSetupProductInfo* KQFindSetupProduct(const QString& code)
{
    if (code.size() != 1)
        return nullptr;
    for (const KQSetupProductInfo& row : KQSetupProducts())
        if (QString(row.code) == code)
            return &row;
    return nullptr;
}

// Returns 0 and copies the matching row, or -1 for an unreadable descriptor or an unknown code,
// leaving *row untouched. A null row just tests the folder.
int KQSelectSetupProduct(const QString& folder, KQSetupProductInfo* row)
{
    QString code;
    if (KQReadSetupDescriptor(folder, &code) < 0)
        return -1;
    const KQSetupProductInfo* found = KQFindSetupProduct(code);
    if (!found)
        return -1;
    if (row)
        *row = *found;
    return 0;
}

QString KQProductId(const QString& displayName)
{
    // Lowercased first, so that capitals are kept as letters. Each other character becomes its own
    // dash, without merging: "VYM: Tidewell 4.0" gives "vym--tidewell-4-0". Different names can
    // share an id, as "a b" and "a.b" do.
    QString id = displayName.toLower();
    for (QChar& c : id)
        if (!((c >= QLatin1Char('a') && c <= QLatin1Char('z'))
              || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))))
            c = QLatin1Char('-');
    return id;
}

QString KQDemoDataSourceName(const QString& displayName, int n)
{
    QString name = displayName;
    name.replace(QLatin1Char(' '), QLatin1Char('_'));
    // arg() binds to the literal alone, so a "%1" in the display name is left as it is. "My App"
    // with n = 2 gives "My_App_DemoDB_SQLite_2".
    return name + QStringLiteral("_DemoDB_SQLite_%1").arg(n);
}

QString KQDemoDatabaseFileName(int n)
{
    return QStringLiteral("VYM_Demo_SQLite_%1.db").arg(n);
}
