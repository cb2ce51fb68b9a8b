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
        const ssize_t n = ::write(fd, data.constData() + done, static_cast<size_t>(data.size() - done));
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
    struct stat st{};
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
            return fail(QStringLiteral("line %1 is longer than %2 bytes").arg(n + 1).arg(kMaxLineBytes));
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.front() == ';' || line.front() == '#')
            continue;
        if (line.front() == '[') {
            const qsizetype close = line.indexOf(']');
            if (close < 0)
                return fail(QStringLiteral("line %1 begins a data source but has no ']'").arg(n + 1));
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
    if (open_)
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
    path_ = info.isSymLink() ? info.symLinkTarget() : info.absoluteFilePath();
    if (QFileInfo::exists(path_))
        path_ = QFileInfo(path_).canonicalFilePath();

    const QString lockPath = path_ + QStringLiteral(".lock");
    const QByteArray lockName = QFile::encodeName(lockPath);
    lockFd_ = ::open(lockName.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (lockFd_ < 0 && errno == EACCES)
        lockFd_ = ::open(lockName.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (lockFd_ < 0)
        return fail(QStringLiteral("The data source file %1 was left unchanged: its lock file %2 "
                                   "could not be opened (%3).")
                        .arg(path_, lockPath, SystemText(errno)));
    while (::flock(lockFd_, LOCK_EX) != 0)
        if (errno != EINTR)
            return fail(QStringLiteral("The data source file %1 was left unchanged: it could "
                                       "not be locked (%2).")
                            .arg(path_, SystemText(errno)));

    struct stat st{};
    const int read = ReadAll(path_, &beforeText_, &st);
    existed_ = read == 0;
    if (read != 0 && read != ENOENT)
        return fail(QStringLiteral("The data source file %1 was left unchanged: it could not be "
                                   "read (%2).")
                        .arg(path_, SystemText(read)));
    QString problem;
    if (!KQParseOdbcIni(beforeText_, &before_, &problem))
        return fail(QStringLiteral("The data source file %1 was left unchanged: unixODBC cannot "
                                   "rewrite it without changing it (%2).")
                        .arg(path_, problem));
    copyPath_.clear();
    if (existed_) {
        mode_ = st.st_mode & 07777;
        // A copy of a file with a password stays readable by its owner only.
        const mode_t copyMode = HoldsPassword(before_) ? (mode_ & 0700) : mode_;
        const int code = WriteBeside(path_, ".before-", beforeText_, copyMode, &copyPath_);
        if (code != 0)
            return fail(QStringLiteral("The data source file %1 was left unchanged: no copy of "
                                       "it could be made beside it (%2).")
                            .arg(path_, SystemText(code)));
        // Put back, the copy must belong to whom the file belongs.
        if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid()) &&
            ::chown(QFile::encodeName(copyPath_).constData(), st.st_uid, st.st_gid) != 0) {
            const int chownCode = errno;
            DropCopy();
            return fail(QStringLiteral("The data source file %1 was left unchanged: its copy "
                                       "could not be given the file's owner (%2).")
                            .arg(path_, SystemText(chownCode)));
        }
    }
    open_ = true;
    return true;
}

bool KQOdbcIniChange::Check(const KQOdbcIniSections& expected, QString* error)
{
    if (!open_)
        return true;
    QByteArray text;
    QString reason;
    const int read = ReadAll(path_, &text);
    KQOdbcIniSections now;
    if (read != 0)
        reason = QStringLiteral("it could not be read back (%1)").arg(SystemText(read));
    else if (QString problem; !KQParseOdbcIni(text, &now, &problem))
        reason = QStringLiteral("it could not be read back whole: %1").arg(problem);
    else
        reason = Difference(expected, now);
    if (reason.isEmpty()) {
        DropCopy();
        Unlock();
        open_ = false;
        return true;
    }
    // unixODBC keeps quiet about failed writes: a write of what the file should hold, beside
    // it, finds the system's reason (a full disk, a file-size limit).
    const QString system = SystemReason(expected);
    const QString text2 =
        QStringLiteral("The data source file %1 was not written whole (%2).")
            .arg(path_, system.isEmpty() ? reason : system);
    if (error)
        *error = Restore(text2);
    else
        Restore(text2);
    return false;
}

QString KQOdbcIniChange::Restore(const QString& reason)
{
    if (!open_)
        return reason;
    open_ = false;
    QByteArray text;
    const int read = ReadAll(path_, &text);
    const bool same = existed_ ? (read == 0 && text == beforeText_) : read == ENOENT;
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
        add(QStringLiteral("The data source file %1 was put back as it was.").arg(path_));
    } else if (existed_) {
        add(QStringLiteral("Putting back the data source file %1 failed (%2): what it held "
                           "before is kept in %3.")
                .arg(path_, why, copyPath_));
        copyPath_.clear(); // kept for the user
    } else {
        add(QStringLiteral("The data source file %1 was not there before and could not be "
                           "removed (%2).")
                .arg(path_, why));
    }
    Unlock();
    return answer;
}

bool KQOdbcIniChange::PutCopyBack(QString* error)
{
    if (!existed_) {
        if (::unlink(QFile::encodeName(path_).constData()) != 0 && errno != ENOENT) {
            *error = SystemText(errno);
            return false;
        }
        return true;
    }
    const QByteArray copy = QFile::encodeName(copyPath_);
    // The copy of a file with a password was kept owner-only: the file gets its own mode back.
    if (::chmod(copy.constData(), mode_) != 0 ||
        ::rename(copy.constData(), QFile::encodeName(path_).constData()) != 0) {
        *error = SystemText(errno);
        return false;
    }
    copyPath_.clear();
    SyncFolder(path_);
    return true;
}

void KQOdbcIniChange::DropCopy()
{
    if (!copyPath_.isEmpty())
        ::unlink(QFile::encodeName(copyPath_).constData());
    copyPath_.clear();
}

void KQOdbcIniChange::Unlock()
{
    if (lockFd_ >= 0)
        ::close(lockFd_); // lets the lock go
    lockFd_ = -1;
}

QString KQOdbcIniChange::SystemReason(const KQOdbcIniSections& expected) const
{
    if (!open_)
        return {};
    QString probe;
    const int code = WriteBeside(path_, ".check-", Dump(expected), 0600, &probe);
    if (code != 0)
        return SystemText(code);
    ::unlink(QFile::encodeName(probe).constData());
    return {};
}
