#include "platform/registry.h"

#include "platform/writefailure.h"
#include "kqversion.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QVariant>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

const char* const KQ_REG_BASE = "Software\\zoTremont\\";

QString KQGetRegProductKeyName()
{
    return QStringLiteral(KQ_PRODUCT_KEY_NAME);
}

QString KQGetRegProductKey()
{
    return QStringLiteral("VYM 4.0\\") + KQGetRegProductKeyName() + QLatin1Char('\\');
}

namespace {

// The user's file with the fallback to the system file for reads, or exactly the one file named.
std::unique_ptr<QSettings> openStore(const QString& file)
{
    if (!file.isEmpty())
        return std::make_unique<QSettings>(file, QSettings::IniFormat);
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("zoTremont"), QStringLiteral("VYM 4.0"));
}

// QSettings takes "/" and "\" as group separators; a name part keeps them as %2F and %5C.
QString encodePart(const QString& part)
{
    QString out;
    out.reserve(part.size());
    for (QChar c : part) {
        if (c == QLatin1Char('%'))
            out += QLatin1String("%25");
        else if (c == QLatin1Char('/'))
            out += QLatin1String("%2F");
        else if (c == QLatin1Char('\\'))
            out += QLatin1String("%5C");
        else
            out += c;
    }
    return out;
}

QString decodePart(const QString& part)
{
    QString out;
    out.reserve(part.size());
    for (qsizetype i = 0; i < part.size(); ++i) {
        if (part[i] == QLatin1Char('%') && i + 2 < part.size()) {
            const QString code = part.mid(i + 1, 2).toUpper();
            if (code == QLatin1String("25")) { out += QLatin1Char('%'); i += 2; continue; }
            if (code == QLatin1String("2F")) { out += QLatin1Char('/'); i += 2; continue; }
            if (code == QLatin1String("5C")) { out += QLatin1Char('\\'); i += 2; continue; }
        }
        out += part[i];
    }
    return out;
}

// A value read back from the store: what kind it is and its content.
enum class StoredKind { Missing, Text, Binary };

StoredKind readStored(QSettings& s, const QString& key, QString* text, QByteArray* bytes)
{
    const QVariant v = s.value(key);
    if (!v.isValid())
        return StoredKind::Missing;
    switch (v.metaType().id()) {
    case QMetaType::QByteArray:
        if (bytes)
            *bytes = v.toByteArray();
        return StoredKind::Binary;
    case QMetaType::QStringList:
        // A hand-edited value with commas comes back as a list; take it as the text it was.
        if (text)
            *text = v.toStringList().join(QLatin1Char(','));
        return StoredKind::Text;
    default:
        if (!v.canConvert<QString>())
            return StoredKind::Missing;
        if (text)
            *text = v.toString();
        return StoredKind::Text;
    }
}

bool parseDword(const QString& text, std::uint32_t* out)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    for (QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    bool ok = false;
    const qulonglong v = t.toULongLong(&ok, 10);
    if (!ok || v > 0xFFFFFFFFull)
        return false;
    *out = static_cast<std::uint32_t>(v);
    return true;
}

// The file every write goes to: the one named, or the user's file (never the system one).
QString writtenFile(const QString& file)
{
    if (!file.isEmpty())
        return file;
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("zoTremont"),
                     QStringLiteral("VYM 4.0"))
        .fileName();
}

// Holds an exclusive lock on the settings file's folder while it lives: every writer of this
// program, in any process, changes the file one at a time. The lock is taken on the folder
// itself, so no file of its own is left beside the settings.
class WriteLock
{
public:
    explicit WriteLock(const QString& folder)
    {
        m_fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd < 0)
            return;
        int rc = 0;
        while ((rc = ::flock(m_fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        if (rc != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~WriteLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// The modification time the new file gets: later than the old file's by at least a
// millisecond. QSettings takes a file whose size and time are those it read last for the one
// it holds, so every change must show in the time.
timespec nextModificationTime(const QString& file)
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    struct stat old {};
    if (::stat(QFile::encodeName(file).constData(), &old) != 0)
        return now;
    const long long oldMs = static_cast<long long>(old.st_mtim.tv_sec) * 1000
        + old.st_mtim.tv_nsec / 1000000;
    const long long nowMs = static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    if (nowMs > oldMs)
        return now;
    const long long ms = oldMs + 1;
    return timespec{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
}

// One change of the file, whatever other processes write at the same moment: under the write
// lock the file is read as it is on disk now (never from QSettings' cache, which keeps changes
// that failed to reach the disk), changed, written whole beside it and renamed over it. A
// failure leaves the file as it was, and the readers of this process see what it holds.
//
// reason: why it failed, in the system's words where it gave them.
std::int32_t modifyFile(const QString& file, const std::function<void(QSettings&)>& change,
                        bool removes, QString* reason)
{
    QFileInfo info(file);
    // A removal from a file that is not there has nothing to do (and makes no folder).
    if (removes && !info.exists() && !info.isSymLink())
        return KQ_REG_SUCCESS;
    if (!QDir().mkpath(info.absolutePath())) {
        *reason = QStringLiteral("its folder cannot be made");
        return KQ_REG_ACCESS_DENIED;
    }
    WriteLock lock(info.absolutePath());
    if (!lock.Held()) {
        *reason = qt_error_string(errno);
        return KQ_REG_ACCESS_DENIED;
    }
    info.refresh();
    QByteArray content;
    if (info.exists()) {
        if (!info.isFile()) {
            *reason = QStringLiteral("it is not a regular file");
            return KQ_REG_ACCESS_DENIED;
        }
        QFile current(file);
        if (!current.open(QIODevice::ReadOnly)) {
            *reason = current.errorString();
            return KQ_REG_ACCESS_DENIED;
        }
        content = current.readAll();
        if (current.error() != QFileDevice::NoError) {
            *reason = current.errorString();
            return KQ_REG_ACCESS_DENIED;
        }
    }
    // A name no earlier write of this process used: QSettings knows nothing of it yet.
    static std::atomic<unsigned> counter{0};
    const QString part = QStringLiteral("%1.%2-%3.part")
                             .arg(file)
                             .arg(QCoreApplication::applicationPid())
                             .arg(counter.fetch_add(1));
    const auto fail = [&part, reason](const QString& why) {
        *reason = why;
        QFile::remove(part);
        return KQ_REG_ACCESS_DENIED;
    };
    // A new file takes the mode the umask gives a file made now (QSettings would make it 0644
    // whatever the umask).
    QFileDevice::Permissions fresh;
    {
        // QSettings writes it whole again (through a saved file) below.
        QFile copy(part);
        if (!copy.open(QIODevice::WriteOnly | QIODevice::NewOnly)
            || copy.write(content) != content.size() || !copy.flush())
            return fail(copy.errorString());
        fresh = copy.permissions();
    }
    {
        QSettings s(part, QSettings::IniFormat);
        change(s);
        errno = 0;
        s.sync();
        if (s.status() != QSettings::NoError)
            return fail(errno != 0 ? qt_error_string(errno)
                                   : QStringLiteral("the file could not be written"));
    }
    const QByteArray partPath = QFile::encodeName(part);
    const timespec times[2] = {{0, UTIME_OMIT}, nextModificationTime(file)};
    if (info.exists())
        QFile::setPermissions(part, QFile::permissions(file));
    else
        QFile::setPermissions(part, fresh);
    if (::utimensat(AT_FDCWD, partPath.constData(), times, 0) != 0
        || ::rename(partPath.constData(), QFile::encodeName(file).constData()) != 0)
        return fail(qt_error_string(errno));
    return KQ_REG_SUCCESS;
}

// modifyFile on the file every write goes to, noted for the user interface (writefailure.h).
std::int32_t modifyStore(const QString& fileName, const std::function<void(QSettings&)>& change,
                         bool removes = false)
{
    const QString file = writtenFile(fileName);
    QString reason;
    const std::int32_t rc = modifyFile(file, change, removes, &reason);
    KQNoteSettingsWrite(file, rc == KQ_REG_SUCCESS, reason);
    return rc;
}

} // namespace

QString KQRegKey::GroupForPath(const QString& keyPath)
{
    QStringList parts;
    for (const QString& p : keyPath.split(QLatin1Char('\\'), Qt::SkipEmptyParts))
        parts << p;
    // The file is already the "Software\zoTremont\VYM 4.0" key.
    if (parts.size() >= 3 && parts[0].compare(QLatin1String("Software"), Qt::CaseInsensitive) == 0
        && parts[1].compare(QLatin1String("zoTremont"), Qt::CaseInsensitive) == 0
        && parts[2].compare(QLatin1String("VYM 4.0"), Qt::CaseInsensitive) == 0)
        parts.erase(parts.begin(), parts.begin() + 3);
    QStringList encoded;
    for (const QString& p : parts)
        encoded << encodePart(p);
    return encoded.join(QLatin1Char('/'));
}

std::int32_t KQRegKey::Modify(const std::function<void(QSettings&)>& change, bool removes)
{
    return modifyStore(
        m_file,
        [&](QSettings& w) {
            w.beginGroup(m_group);
            change(w);
            w.endGroup();
        },
        removes);
}

KQRegKey::KQRegKey() = default;
KQRegKey::KQRegKey(const QString& settingsFile) : m_file(settingsFile) {}
KQRegKey::~KQRegKey() = default;

int KQRegKey::Open(const QString& subKeyPath, int create)
{
    if (m_open && subKeyPath == m_openPath)
        return 1;
    m_open = false;
    const QString group = GroupForPath(subKeyPath);
    if (group.isEmpty()) {
        m_lastResult = KQ_REG_INVALID_PARAMETER;
        return 0;
    }
    if (!create) {
        auto s = openStore(m_file);
        s->beginGroup(group);
        const bool exists = !s->allKeys().isEmpty();
        s->endGroup();
        if (!exists) {
            m_lastResult = KQ_REG_FILE_NOT_FOUND;
            return 0;
        }
    }
    // A key with no values has no place in the file; it appears with its first value.
    m_group = group;
    m_openPath = subKeyPath;
    m_open = true;
    m_lastResult = KQ_REG_SUCCESS;
    return 1;
}

int KQRegKey::ReadDword(const QString& valueName, std::uint32_t* out, std::uint32_t defaultValue,
                        int writeDefault)
{
    if (!m_open || valueName.isNull() || !out)
        return 0;
    auto s = openStore(m_file);
    s->beginGroup(m_group);
    QString text;
    std::uint32_t value = 0;
    if (readStored(*s, encodePart(valueName), &text, nullptr) == StoredKind::Text
        && parseDword(text, &value)) {
        *out = value;
        m_lastResult = KQ_REG_SUCCESS;
        return 1;
    }
    *out = defaultValue;
    m_lastResult = KQ_REG_FILE_NOT_FOUND;
    if (writeDefault)
        m_lastResult = Modify([&](QSettings& w) {
            w.setValue(encodePart(valueName), static_cast<qulonglong>(defaultValue));
        });
    return m_lastResult == KQ_REG_SUCCESS ? 1 : 0;
}

int KQRegKey::WriteDword(const QString& valueName, std::uint32_t value)
{
    if (!m_open || valueName.isNull())
        return 0;
    m_lastResult = Modify([&](QSettings& w) {
        w.setValue(encodePart(valueName), static_cast<qulonglong>(value));
    });
    return m_lastResult == KQ_REG_SUCCESS ? 1 : 0;
}

int KQRegKey::ReadString(const QString& valueName, QString* out, const QString& defaultValue,
                         int writeDefault)
{
    if (!m_open || valueName.isNull() || !out)
        return 0;
    auto s = openStore(m_file);
    s->beginGroup(m_group);
    QString text;
    if (readStored(*s, encodePart(valueName), &text, nullptr) == StoredKind::Text) {
        *out = text;
        m_lastResult = KQ_REG_SUCCESS;
        return 1;
    }
    *out = defaultValue;
    m_lastResult = KQ_REG_FILE_NOT_FOUND;
    if (writeDefault)
        m_lastResult =
            Modify([&](QSettings& w) { w.setValue(encodePart(valueName), defaultValue); });
    return m_lastResult == KQ_REG_SUCCESS ? 1 : 0;
}

int KQRegKey::WriteString(const QString& valueName, const QString& text)
{
    if (!m_open || valueName.isNull())
        return 0;
    m_lastResult = Modify([&](QSettings& w) { w.setValue(encodePart(valueName), text); });
    return m_lastResult == KQ_REG_SUCCESS ? 1 : 0;
}

int KQRegKey::ReadBinary(const QString& valueName, QByteArray* out)
{
    if (!m_open || valueName.isNull() || !out)
        return 0;
    auto s = openStore(m_file);
    s->beginGroup(m_group);
    QByteArray bytes;
    if (readStored(*s, encodePart(valueName), nullptr, &bytes) != StoredKind::Binary) {
        m_lastResult = KQ_REG_FILE_NOT_FOUND;
        return 0;
    }
    *out = bytes;
    m_lastResult = KQ_REG_SUCCESS;
    return 1;
}

int KQRegKey::ReadBinary(const QString& valueName, void* buffer, std::uint32_t capacity)
{
    QByteArray bytes;
    if (!buffer || !ReadBinary(valueName, &bytes))
        return 0;
    if (static_cast<std::uint64_t>(bytes.size()) > capacity) {
        m_lastResult = KQ_REG_MORE_DATA;
        return 0;
    }
    if (!bytes.isEmpty())
        std::memcpy(buffer, bytes.constData(), static_cast<size_t>(bytes.size()));
    return 1;
}

int KQRegKey::WriteBinary(const QString& valueName, const void* data, std::uint32_t length)
{
    if (!m_open || valueName.isNull() || (!data && length > 0))
        return 0;
    const QByteArray bytes(static_cast<const char*>(data), static_cast<qsizetype>(length));
    m_lastResult = Modify([&](QSettings& w) { w.setValue(encodePart(valueName), bytes); });
    return m_lastResult == KQ_REG_SUCCESS ? 1 : 0;
}

int KQRegKey::ListValues(QStringList* names)
{
    if (!m_open || !names)
        return 0;
    auto s = openStore(m_file);
    s->beginGroup(m_group);
    names->clear();
    for (const QString& k : s->childKeys())
        names->append(decodePart(k));
    m_lastResult = KQ_REG_SUCCESS;
    return 1;
}

int KQRegKey::DeleteValue(const QString& valueName)
{
    if (!m_open || valueName.isNull())
        return 0;
    m_lastResult = Modify([&](QSettings& w) { w.remove(encodePart(valueName)); }, true);
    return m_lastResult == KQ_REG_SUCCESS ? 1 : 0;
}

int KQRegKey::DeleteKey(const QString& subKeyPath)
{
    const QString group = GroupForPath(subKeyPath);
    if (group.isEmpty()) {
        m_lastResult = KQ_REG_INVALID_PARAMETER;
        return m_lastResult;
    }
    if (m_open && (m_group == group || m_group.startsWith(group + QLatin1Char('/'))))
        m_open = false;
    auto s = openStore(m_file);
    s->beginGroup(group);
    const bool exists = !s->allKeys().isEmpty();
    s->endGroup();
    if (!exists) {
        m_lastResult = KQ_REG_FILE_NOT_FOUND;
        return m_lastResult;
    }
    m_lastResult = modifyStore(m_file, [&](QSettings& w) { w.remove(group); }, true);
    return m_lastResult;
}

QString KQRegKey::BuildPath(const QString& base, const QString& key, const QString& section)
{
    QString path = base + key;
    if (!section.isEmpty())
        path += QLatin1Char('\\') + section;
    return path;
}

std::uint32_t KQRegKey::ReadDwordAt(const QString& base, const QString& key,
                                    const QString& section, const QString& valueName,
                                    std::uint32_t defaultValue, int create)
{
    std::uint32_t value = defaultValue;
    if (Open(BuildPath(base, key, section), create))
        ReadDword(valueName, &value, defaultValue, create);
    return value;
}

QString KQRegKey::ReadStringAt(const QString& base, const QString& key, const QString& section,
                               const QString& valueName, const QString& defaultValue, int create)
{
    // A key that cannot be opened gives the default too: callers that pass create = 0 pass ""
    // and see no difference, and the others get what they asked for.
    QString value = defaultValue;
    if (Open(BuildPath(base, key, section), create))
        ReadString(valueName, &value, defaultValue, create);
    return value;
}

int KQRegKey::ReadBinaryAt(const QString& base, const QString& key, const QString& section,
                           const QString& valueName, void* buffer, std::uint32_t capacity)
{
    if (!Open(BuildPath(base, key, section), 0))
        return 0;
    return ReadBinary(valueName, buffer, capacity);
}

bool KQRegKey::WriteDwordAt(const QString& base, const QString& key, const QString& section,
                            const QString& valueName, std::uint32_t value)
{
    return Open(BuildPath(base, key, section), 1) && WriteDword(valueName, value);
}

bool KQRegKey::WriteStringAt(const QString& base, const QString& key, const QString& section,
                             const QString& valueName, const QString& text)
{
    return Open(BuildPath(base, key, section), 1) && WriteString(valueName, text);
}

bool KQRegKey::WriteBinaryAt(const QString& base, const QString& key, const QString& section,
                             const QString& valueName, const void* data, std::uint32_t length)
{
    return Open(BuildPath(base, key, section), 1) && WriteBinary(valueName, data, length);
}

std::uint32_t KQGetRegDword(const QString& section, const QString& valueName,
                            std::uint32_t defaultValue, int create)
{
    KQRegKey key;
    return key.ReadDwordAt(QLatin1String(KQ_REG_BASE), KQGetRegProductKey(), section, valueName,
                           defaultValue, create);
}

QString KQGetRegString(const QString& section, const QString& valueName,
                       const QString& defaultValue, int create)
{
    KQRegKey key;
    return key.ReadStringAt(QLatin1String(KQ_REG_BASE), KQGetRegProductKey(), section, valueName,
                            defaultValue, create);
}

int KQGetRegBinary(const QString& section, const QString& valueName, void* buffer,
                   std::uint32_t capacity)
{
    KQRegKey key;
    return key.ReadBinaryAt(QLatin1String(KQ_REG_BASE), KQGetRegProductKey(), section, valueName,
                            buffer, capacity);
}

int KQGetRegBinary(const QString& section, const QString& valueName, QByteArray* out)
{
    KQRegKey key;
    QString path = QLatin1String(KQ_REG_BASE) + KQGetRegProductKey();
    if (!section.isEmpty())
        path += QLatin1Char('\\') + section;
    if (!key.Open(path, 0))
        return 0;
    return key.ReadBinary(valueName, out);
}

bool KQSetRegDword(const QString& section, const QString& valueName, std::uint32_t value)
{
    KQRegKey key;
    return key.WriteDwordAt(QLatin1String(KQ_REG_BASE), KQGetRegProductKey(), section,
                            valueName, value);
}

bool KQSetRegString(const QString& section, const QString& valueName, const QString& text)
{
    KQRegKey key;
    return key.WriteStringAt(QLatin1String(KQ_REG_BASE), KQGetRegProductKey(), section,
                             valueName, text);
}

bool KQSetRegBinary(const QString& section, const QString& valueName, const void* data,
                    int length)
{
    if (length < 0)
        return false;
    KQRegKey key;
    return key.WriteBinaryAt(QLatin1String(KQ_REG_BASE), KQGetRegProductKey(), section,
                             valueName, data, static_cast<std::uint32_t>(length));
}

bool KQSetRegBinary(const QString& section, const QString& valueName, const QByteArray& data)
{
    return KQSetRegBinary(section, valueName, data.constData(), static_cast<int>(data.size()));
}

int KQListRegValues(const QString& section, QStringList* names)
{
    if (!names)
        return 0;
    names->clear();
    KQRegKey key;
    QString path = QLatin1String(KQ_REG_BASE) + KQGetRegProductKey();
    if (!section.isEmpty())
        path += QLatin1Char('\\') + section;
    if (!key.Open(path, 0))
        return 1;   // a section that does not exist has no values
    return key.ListValues(names);
}

int KQDeleteRegValue(const QString& section, const QString& valueName)
{
    KQRegKey key;
    QString path = QLatin1String(KQ_REG_BASE) + KQGetRegProductKey();
    if (!section.isEmpty())
        path += QLatin1Char('\\') + section;
    if (!key.Open(path, 0))
        return 1;   // nothing to delete
    return key.DeleteValue(valueName);
}
