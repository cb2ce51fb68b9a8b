#include "platform/odbcinifile.h"

#include <QFile>
#include <QFileInfo>

#include <sql.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

// unixODBC's own rule for the files it writes (exported by libodbcinst, declared in a header
// that is not installed): $ODBCINI or the home folder's .odbc.ini; the system folder's odbc.ini.
extern "C" BOOL _odbcinst_UserINI(char* pszFileName, BOOL bVerify);
extern "C" BOOL _odbcinst_SystemINI(char* pszFileName, BOOL bVerify);

namespace {

// unixODBC reads its files in lines of at most 999 bytes; a longer line is split in two.
constexpr qsizetype kMaxLineBytes = 999;

QString SystemText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool IsPasswordKey(const QString& key)
{
    return SameName(key, QStringLiteral("Password")) || SameName(key, QStringLiteral("PWD"));
}

bool HoldsPassword(const KQOdbcIniSections& sections)
{
    for (const auto& s : sections)
        for (const auto& v : s.values)
            if (IsPasswordKey(v.first) && !v.second.isEmpty())
                return true;
    return false;
}

// Writes all of data; 0 or the errno of the failed write.
int WriteAll(int fd, const QByteArray& data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n =
            ::write(fd, data.constData() + done, static_cast<size_t>(data.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        done += n;
    }
    return 0;
}

// Reads the whole file; 0, or the errno (ENOENT when it is not there).
int ReadAll(const QString& path, QByteArray* data, struct stat* info = nullptr)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0) {
        const int code = errno;
        ::close(fd);
        return code;
    }
    if (info)
        *info = st;
    data->clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int code = errno;
            ::close(fd);
            return code;
        }
        if (n == 0)
            break;
        data->append(buffer, n);
    }
    ::close(fd);
    return 0;
}

// A new file beside path, named "<path><tag>XXXXXX", holding data and flushed to the disk;
// 0 or the errno of the step that failed (the file is gone then).
int WriteBeside(const QString& path, const char* tag, const QByteArray& data, mode_t mode,
                QString* made)
{
    QByteArray name = QFile::encodeName(path) + tag + "XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;
    int code = WriteAll(fd, data);
    if (code == 0 && ::fchmod(fd, mode) != 0)
        code = errno;
    if (code == 0 && ::fsync(fd) != 0)
        code = errno;
    if (::close(fd) != 0 && code == 0)
        code = errno;
    if (code != 0) {
        ::unlink(name.constData());
        return code;
    }
    *made = QFile::decodeName(name);
    return 0;
}

// The folder's entry of a renamed file reaches the disk.
void SyncFolder(const QString& path)
{
    const int fd =
        ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Takes the lock file at lockPath (made when it is missing, *made then), locked exclusively;
// the descriptor, or -1 with the reason. A lock file its maker removed while it was waiting is
// not the one the path names any more: it is opened again.
int TakeLockFile(const QString& lockPath, bool* made, QString* why)
{
    const QByteArray name = QFile::encodeName(lockPath);
    for (int tries = 0; tries < 50; ++tries) {
        *made = false;
        int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd >= 0)
            *made = true;
        else if (errno == EEXIST)
            fd = ::open(name.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0 && errno == EACCES)
            fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            if (errno == ENOENT)
                continue; // removed between the two opens
            *why = QStringLiteral("its lock file %1 could not be opened (%2)")
                       .arg(lockPath, SystemText(errno));
            return -1;
        }
        int code = 0;
        while (::flock(fd, LOCK_EX) != 0)
            if (errno != EINTR) {
                code = errno;
                break;
            }
        if (code != 0) {
            ::close(fd);
            *why = QStringLiteral("it could not be locked (%1)").arg(SystemText(code));
            return -1;
        }
        struct stat held
        {
        };
        struct stat named
        {
        };
        if (::fstat(fd, &held) == 0 && ::stat(name.constData(), &named) == 0
            && held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            return fd;
        ::close(fd);
        if (*made) {
            *made = false;
            break;
        }
    }
    *why = QStringLiteral("its lock file %1 kept changing").arg(lockPath);
    return -1;
}

// The lines of each section in a file's lines: from its "[" line to its last line that is not
// blank. False when the headers are not those of sections (a text the parser refuses).
bool SectionRanges(const QList<QByteArray>& lines, qsizetype sections,
                   QList<std::pair<qsizetype, qsizetype>>* ranges)
{
    ranges->clear();
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QByteArray line = lines[n].trimmed();
        if (line.isEmpty())
            continue;
        if (line.front() == '[')
            ranges->append({n, n});
        else if (!ranges->isEmpty())
            ranges->back().second = n;
    }
    return ranges->size() == sections;
}

// The file's new text as the smallest change of its own text: sections added at its end are
// appended as unixODBC wrote them (after one blank line), sections removed go with one blank line
// beside them; the file's other bytes stay its own. False for any other change (the text
// unixODBC wrote stays then).
bool OwnLayout(const QByteArray& beforeText, const KQOdbcIniSections& before,
               const QByteArray& afterText, const KQOdbcIniSections& after, QByteArray* out)
{
    QList<QByteArray> lines = beforeText.split('\n');
    QList<std::pair<qsizetype, qsizetype>> ranges;
    if (!SectionRanges(lines, before.size(), &ranges))
        return false;
    if (after.size() >= before.size()) {
        if (after.mid(0, before.size()) != before)
            return false;
        const QList<QByteArray> newLines = afterText.split('\n');
        QList<std::pair<qsizetype, qsizetype>> newRanges;
        if (!SectionRanges(newLines, after.size(), &newRanges))
            return false;
        QByteArray text = beforeText;
        if (!text.isEmpty() && !text.endsWith('\n'))
            text += '\n';
        for (qsizetype i = before.size(); i < after.size(); ++i) {
            if (!text.isEmpty())
                text += '\n';
            for (qsizetype n = newRanges[i].first; n <= newRanges[i].second; ++n)
                text += newLines[n] + '\n';
        }
        *out = text;
        return true;
    }
    // Removed sections: the ones the walk does not find in the same order.
    QList<qsizetype> removed;
    qsizetype j = 0;
    for (qsizetype i = 0; i < before.size(); ++i) {
        if (j < after.size() && before[i] == after[j])
            ++j;
        else
            removed << i;
    }
    if (j != after.size())
        return false;
    QList<bool> drop(lines.size(), false);
    for (const qsizetype i : removed) {
        const auto [first, last] = ranges[i];
        for (qsizetype n = first; n <= last; ++n)
            drop[n] = true;
        if (first > 0 && lines[first - 1].trimmed().isEmpty() && !drop[first - 1])
            drop[first - 1] = true;
        else if (last + 1 < lines.size() - 1 && lines[last + 1].trimmed().isEmpty())
            drop[last + 1] = true;
    }
    QList<QByteArray> kept;
    for (qsizetype n = 0; n < lines.size(); ++n)
        if (!drop[n])
            kept << lines[n];
    *out = kept.join('\n');
    if (out->trimmed().isEmpty())
        out->clear();
    return true;
}

// The text unixODBC writes for these sections.
QByteArray Dump(const KQOdbcIniSections& sections)
{
    QByteArray text;
    for (const auto& s : sections) {
        text += '[' + s.name.toUtf8() + "]\n";
        for (const auto& v : s.values)
            text += v.first.toUtf8() + '=' + v.second.toUtf8() + '\n';
        text += '\n';
    }
    return text;
}

// The first way in which the file's sections differ from those expected.
QString Difference(const KQOdbcIniSections& expected, const KQOdbcIniSections& actual)
{
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const KQOdbcIniSection& e = expected[i];
        if (i >= actual.size() || actual[i].name != e.name)
            return QStringLiteral("the data source '%1' is missing").arg(e.name);
        const KQOdbcIniSection& a = actual[i];
        for (qsizetype j = 0; j < e.values.size(); ++j) {
            if (j >= a.values.size() || a.values[j].first != e.values[j].first)
                return QStringLiteral("the value '%1' of data source '%2' is missing")
                    .arg(e.values[j].first, e.name);
            if (a.values[j].second != e.values[j].second)
                return QStringLiteral("the value '%1' of data source '%2' is not the one written")
                    .arg(e.values[j].first, e.name);
        }
        if (a.values.size() > e.values.size())
            return QStringLiteral("the data source '%1' holds a value '%2' that was not written")
                .arg(e.name, a.values[e.values.size()].first);
    }
    if (actual.size() > expected.size())
        return QStringLiteral("it holds a data source '%1' that was not written")
            .arg(actual[expected.size()].name);
    return {};
}

} // namespace

bool KQParseOdbcIni(const QByteArray& text, KQOdbcIniSections* sections, QString* problem)
{
    const auto fail = [problem](const QString& why) {
        if (problem)
            *problem = why;
        return false;
    };
    if (text.contains('\0'))
        return fail(QStringLiteral("it holds a NUL byte"));
    KQOdbcIniSections out;
    const QList<QByteArray> lines = text.split('\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QByteArray& raw = lines[n];
        if (raw.size() > kMaxLineBytes)
            return fail(
                QStringLiteral("line %1 is longer than %2 bytes").arg(n + 1).arg(kMaxLineBytes));
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.front() == ';' || line.front() == '#')
            continue;
        if (line.front() == '[') {
            const qsizetype close = line.indexOf(']');
            if (close < 0)
                return fail(
                    QStringLiteral("line %1 begins a data source but has no ']'").arg(n + 1));
            out.append({QString::fromUtf8(line.mid(1, close - 1).trimmed()), {}});
            continue;
        }
        if (out.isEmpty())
            return fail(QStringLiteral("line %1 holds a value outside any data source").arg(n + 1));
        const qsizetype equals = line.indexOf('=');
        const QByteArray key = equals < 0 ? line : line.left(equals).trimmed();
        const QByteArray value = equals < 0 ? QByteArray() : line.mid(equals + 1).trimmed();
        out.back().values.append({QString::fromUtf8(key), QString::fromUtf8(value)});
    }
    if (sections)
        *sections = out;
    return true;
}

QString KQOdbcIniPath(KQDsnScope scope)
{
    // unixODBC fills at most FILENAME_MAX characters (and its own formatting on top).
    std::vector<char> buffer(2 * FILENAME_MAX + 64, 0);
    if (scope == KQDsnScope::System)
        _odbcinst_SystemINI(buffer.data(), 0);
    else
        _odbcinst_UserINI(buffer.data(), 0);
    return QFile::decodeName(buffer.data());
}

int KQRemoveEmptyOdbcIni(const QString& path, QString* error)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st
    {
    };
    if (path.isEmpty() || ::lstat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    const QString lockPath = path + QStringLiteral(".lock");
    const QByteArray lockName = QFile::encodeName(lockPath);
    bool madeLock = false;
    QString why;
    const int lockFd = TakeLockFile(lockPath, &madeLock, &why);
    if (lockFd < 0) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, why);
        return -1;
    }
    int result = 0;
    QByteArray text;
    const int read = ReadAll(path, &text);
    if (read == 0 && text.trimmed().isEmpty()) {
        if (::unlink(name.constData()) == 0) {
            // The lock goes while it is held: nobody else is changing the file now.
            ::unlink(lockName.constData());
            result = 1;
        } else {
            if (error)
                *error = QStringLiteral("%1: %2").arg(path, SystemText(errno));
            result = -1;
        }
    } else if (read != 0 && read != ENOENT) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, SystemText(read));
        result = -1;
    }
    if (madeLock && result != 1)
        ::unlink(lockName.constData()); // made here, held here: nobody else has it
    ::close(lockFd);
    return result;
}

void KQOdbcIniEdit::SetValue(KQOdbcIniSections* sections, const QString& section,
                             const QString& key, const QString& value)
{
    for (auto& s : *sections) {
        if (!SameName(s.name, section))
            continue;
        for (auto& v : s.values)
            if (SameName(v.first, key)) {
                v = {key, value};
                return;
            }
        s.values.append({key, value});
        return;
    }
    sections->append({section, {{key, value}}});
}

void KQOdbcIniEdit::RemoveSection(KQOdbcIniSections* sections, const QString& section)
{
    for (qsizetype i = 0; i < sections->size(); ++i)
        if (SameName((*sections)[i].name, section)) {
            sections->removeAt(i);
            return;
        }
}

KQOdbcIniChange::~KQOdbcIniChange()
{
    if (m_open)
        Restore(QString());
    Unlock();
}

bool KQOdbcIniChange::Begin(const QString& path, QString* error)
{
    const auto fail = [this, error](const QString& why) {
        Unlock();
        if (error)
            *error = why;
        return false;
    };
    // unixODBC writes through a link: the copy and the lock go beside the file itself.
    QFileInfo info(path);
    m_path = info.isSymLink() ? info.symLinkTarget() : info.absoluteFilePath();
    if (QFileInfo::exists(m_path))
        m_path = QFileInfo(m_path).canonicalFilePath();

    // The lock file this change makes goes again when it ends (removed while it is held).
    m_lockPath = m_path + QStringLiteral(".lock");
    QString why;
    m_lockFd = TakeLockFile(m_lockPath, &m_madeLock, &why);
    if (m_lockFd < 0)
        return fail(QStringLiteral("The data source file %1 was left unchanged: %2.").arg(m_path, why));

    struct stat st
    {
    };
    const int read = ReadAll(m_path, &m_beforeText, &st);
    m_existed = read == 0;
    if (read != 0 && read != ENOENT)
        return fail(QStringLiteral("The data source file %1 was left unchanged: it could not be "
                                   "read (%2).")
                        .arg(m_path, SystemText(read)));
    QString problem;
    if (!KQParseOdbcIni(m_beforeText, &m_before, &problem))
        return fail(QStringLiteral("The data source file %1 was left unchanged: unixODBC cannot "
                                   "rewrite it without changing it (%2).")
                        .arg(m_path, problem));
    m_copyPath.clear();
    if (m_existed) {
        m_mode = st.st_mode & 07777;
        // A copy of a file with a password stays readable by its owner only.
        const mode_t copyMode = HoldsPassword(m_before) ? (m_mode & 0700) : m_mode;
        const int code = WriteBeside(m_path, ".before-", m_beforeText, copyMode, &m_copyPath);
        if (code != 0)
            return fail(QStringLiteral("The data source file %1 was left unchanged: no copy of "
                                       "it could be made beside it (%2).")
                            .arg(m_path, SystemText(code)));
        // Put back, the copy must belong to whom the file belongs.
        if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid()) &&
            ::chown(QFile::encodeName(m_copyPath).constData(), st.st_uid, st.st_gid) != 0) {
            const int chownCode = errno;
            DropCopy();
            return fail(QStringLiteral("The data source file %1 was left unchanged: its copy "
                                       "could not be given the file's owner (%2).")
                            .arg(m_path, SystemText(chownCode)));
        }
    }
    m_open = true;
    return true;
}

bool KQOdbcIniChange::Check(const KQOdbcIniSections& expected, QString* error)
{
    if (!m_open)
        return true;
    QByteArray text;
    QString reason;
    const int read = ReadAll(m_path, &text);
    KQOdbcIniSections now;
    if (read != 0)
        reason = QStringLiteral("it could not be read back (%1)").arg(SystemText(read));
    else if (QString problem; !KQParseOdbcIni(text, &now, &problem))
        reason = QStringLiteral("it could not be read back whole: %1").arg(problem);
    else
        reason = Difference(expected, now);
    if (reason.isEmpty()) {
        KeepOwnLayout(text, now);
        DropCopy();
        Unlock();
        m_open = false;
        return true;
    }
    // unixODBC keeps quiet about failed writes: a write of what the file should hold, beside
    // it, finds the system's reason (a full disk, a file-size limit).
    const QString system = SystemReason(expected);
    const QString text2 = QStringLiteral("The data source file %1 was not written whole (%2).")
                              .arg(m_path, system.isEmpty() ? reason : system);
    if (error)
        *error = Restore(text2);
    else
        Restore(text2);
    return false;
}

QString KQOdbcIniChange::Restore(const QString& reason)
{
    if (!m_open)
        return reason;
    m_open = false;
    QByteArray text;
    const int read = ReadAll(m_path, &text);
    const bool same = m_existed ? (read == 0 && text == m_beforeText) : read == ENOENT;
    QString answer = reason;
    const auto add = [&answer](const QString& more) {
        if (!answer.isEmpty() && !answer.endsWith(QLatin1Char('.')))
            answer += QLatin1Char('.');
        if (!answer.isEmpty())
            answer += QLatin1Char(' ');
        answer += more;
    };
    if (same) {
        DropCopy();
    } else if (QString why; PutCopyBack(&why)) {
        add(QStringLiteral("The data source file %1 was put back as it was.").arg(m_path));
    } else if (m_existed) {
        add(QStringLiteral("Putting back the data source file %1 failed (%2): what it held "
                           "before is kept in %3.")
                .arg(m_path, why, m_copyPath));
        m_copyPath.clear(); // kept for the user
    } else {
        add(QStringLiteral("The data source file %1 was not there before and could not be "
                           "removed (%2).")
                .arg(m_path, why));
    }
    Unlock();
    return answer;
}

bool KQOdbcIniChange::PutCopyBack(QString* error)
{
    if (!m_existed) {
        if (::unlink(QFile::encodeName(m_path).constData()) != 0 && errno != ENOENT) {
            *error = SystemText(errno);
            return false;
        }
        return true;
    }
    const QByteArray copy = QFile::encodeName(m_copyPath);
    // The copy of a file with a password was kept owner-only: the file gets its own mode back.
    if (::chmod(copy.constData(), m_mode) != 0 ||
        ::rename(copy.constData(), QFile::encodeName(m_path).constData()) != 0) {
        *error = SystemText(errno);
        return false;
    }
    m_copyPath.clear();
    SyncFolder(m_path);
    return true;
}

void KQOdbcIniChange::DropCopy()
{
    if (!m_copyPath.isEmpty())
        ::unlink(QFile::encodeName(m_copyPath).constData());
    m_copyPath.clear();
}

void KQOdbcIniChange::Unlock()
{
    if (m_lockFd >= 0) {
        if (m_madeLock)
            ::unlink(QFile::encodeName(m_lockPath).constData());
        ::close(m_lockFd); // lets the lock go
    }
    m_lockFd = -1;
    m_madeLock = false;
}

void KQOdbcIniChange::KeepOwnLayout(const QByteArray& written, const KQOdbcIniSections& now)
{
    // unixODBC writes the whole file in its own layout (a blank line after every section, its
    // comments dropped): the file keeps its own bytes, with only the sections changed.
    QByteArray text;
    if (!OwnLayout(m_beforeText, m_before, written, now, &text) || text == written)
        return;
    KQOdbcIniSections check;
    if (!KQParseOdbcIni(text, &check) || check != now)
        return;
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(m_path).constData(), &st) != 0 || st.st_uid != ::geteuid())
        return;
    QString made;
    if (WriteBeside(m_path, ".layout-", text, st.st_mode & 07777, &made) != 0)
        return;
    if (::rename(QFile::encodeName(made).constData(), QFile::encodeName(m_path).constData()) != 0) {
        ::unlink(QFile::encodeName(made).constData());
        return;
    }
    SyncFolder(m_path);
}

QString KQOdbcIniChange::SystemReason(const KQOdbcIniSections& expected) const
{
    if (!m_open)
        return {};
    QString probe;
    const int code = WriteBeside(m_path, ".check-", Dump(expected), 0600, &probe);
    if (code != 0)
        return SystemText(code);
    ::unlink(QFile::encodeName(probe).constData());
    return {};
}
