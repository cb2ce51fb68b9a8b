#include "core/filesaver.h"

#include "platform/errortext.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString Native(const QByteArray& name)
{
    return QFile::decodeName(name);
}

QByteArray FolderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

// The mode a new file takes: 0666 less the process's umask, read without changing it.
mode_t NewFileMode()
{
    mode_t mask = 022;
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, status)) {
            unsigned value = 0;
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = static_cast<mode_t>(value);
                break;
            }
        }
        std::fclose(status);
    }
    return 0666 & ~mask;
}

// renameat2(RENAME_NOREPLACE), or a hard link and an unlink where the file system has no such
// rename: 0, or the error (EEXIST when the name is taken).
int RenameNoReplace(const char* from, const char* to)
{
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    if (::link(from, to) != 0)
        return errno;
    ::unlink(from);
    return 0;
}

bool WriteWhole(int fd, const char* data, size_t length, off_t at)
{
    while (length > 0) {
        const ssize_t n = ::pwrite(fd, data, length, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        data += n;
        length -= static_cast<size_t>(n);
        at += n;
    }
    return true;
}

} // namespace

QString KQNumberedFileName(const QString& path, int number)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot <= slash + 1)
        dot = path.size();
    return path.left(dot) + QLatin1Char('_') + QString::number(number) + path.mid(dot);
}

KQFileSaver::KQFileSaver(const QString& path, KQLinkRule links, KQNameRule names)
    : m_path(path), m_links(links), m_names(names)
{
}

KQFileSaver::~KQFileSaver()
{
    Cancel();
    if (m_handle >= 0)
        ::close(m_handle);
}

bool KQFileSaver::Fail(QFileDevice::FileError fallback, const QString& reason)
{
    if (m_error == QFileDevice::NoError) {
        const QFileDevice::FileError error = m_file ? m_file->error() : QFileDevice::NoError;
        m_error = error != QFileDevice::NoError ? error : fallback;
        m_errorString = !reason.isEmpty() ? reason : m_file ? m_file->errorString() : QString();
        if (m_errorString.isEmpty() || m_errorString == QLatin1String("Unknown error"))
            m_errorString = m_error == QFileDevice::OpenError
                                ? QStringLiteral("the file cannot be made")
                                : QStringLiteral("the file cannot be written whole");
    }
    Cancel();
    return false;
}

bool KQFileSaver::CheckLink(const QByteArray& native)
{
    struct stat link = {};
    struct stat folder = {};
    const QByteArray dir = FolderOf(native);
    if (::lstat(native.constData(), &link) != 0 || ::stat(dir.constData(), &folder) != 0)
        return Fail(QFileDevice::OpenError, KQGetLastErrorText());
    const uid_t me = ::geteuid();
    if (link.st_uid != me)
        return Fail(QFileDevice::OpenError,
                    QStringLiteral("'%1' is a link that another account made: the file is not "
                                   "written through it")
                        .arg(m_path));
    if (folder.st_uid != me)
        return Fail(QFileDevice::OpenError,
                    QStringLiteral("'%1' is a link in the folder '%2', which belongs to another "
                                   "account: the file is not written through it")
                        .arg(m_path, Native(dir)));
    // The user's own link: the file it names is opened with the user's own rights (a FIFO or a
    // device is not waited on, and not written).
    m_target = ::open(native.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                      0666);
    if (m_target < 0)
        return Fail(QFileDevice::OpenError, QStringLiteral("'%1': %2").arg(m_path, KQGetLastErrorText()));
    struct stat target = {};
    if (::fstat(m_target, &target) != 0 || !S_ISREG(target.st_mode))
        return Fail(QFileDevice::OpenError,
                    QStringLiteral("'%1' is a link to something that is not a file").arg(m_path));
    ::fcntl(m_target, F_SETFL, ::fcntl(m_target, F_GETFL) & ~O_NONBLOCK);
    return true;
}

bool KQFileSaver::Open()
{
    if (m_file || Failed())
        return false;
    const QByteArray native = QFile::encodeName(m_path);
    struct stat there = {};
    if (::lstat(native.constData(), &there) == 0) {
        if (S_ISDIR(there.st_mode))
            return Fail(QFileDevice::OpenError, QStringLiteral("'%1' is a folder").arg(m_path));
        // A link is replaced by the rename (KQLinkRule::Replace), leaves its name to a numbered
        // one (KQNameRule::NumberWhenTaken), or is followed where it is the user's own.
        if (S_ISLNK(there.st_mode) && m_links == KQLinkRule::Follow &&
            m_names != KQNameRule::NumberWhenTaken && !CheckLink(native))
            return false;
    }
    // The temporary file: a new name of its own beside the file (O_EXCL: no file or link that is
    // there is opened), readable by the user alone until it takes its place.
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        QByteArray name = native + '.';
        for (int i = 0; i < 6; ++i)
            name += kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters) - 1)];
        fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0)
            m_tempName = name;
        else if (errno != EEXIST)
            break;
    }
    if (fd < 0)
        return Fail(QFileDevice::OpenError, KQGetLastErrorText());
    m_file = std::make_unique<QFile>();
    if (!m_file->open(fd, QIODevice::ReadWrite, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return Fail(QFileDevice::OpenError);
    }
    return true;
}

bool KQFileSaver::Write(QByteArrayView bytes)
{
    if (!m_file || Failed())
        return false;
    if (bytes.isEmpty())
        return true;
    if (m_file->write(bytes.data(), bytes.size()) != bytes.size())
        return Fail(QFileDevice::WriteError);
    return true;
}

QIODevice* KQFileSaver::Device()
{
    return m_file.get();
}

bool KQFileSaver::IsOpen() const
{
    return m_file && m_file->isOpen();
}

bool KQFileSaver::CopyIntoTarget()
{
    const int from = m_file->handle();
    const off_t size = ::lseek(from, 0, SEEK_END);
    struct stat old = {};
    if (size < 0 || ::fstat(m_target, &old) != 0)
        return Fail(QFileDevice::WriteError, KQGetLastErrorText());
    // Room for the whole text first, so that a full disk leaves the old file as it was.
    if (size > old.st_size) {
        const int error = ::posix_fallocate(m_target, old.st_size, size - old.st_size);
        if (error != 0 && error != EOPNOTSUPP && error != ENOSYS) {
            if (::ftruncate(m_target, old.st_size) != 0) {
                // The old length stays as far as the system allows.
            }
            return Fail(QFileDevice::WriteError,
                        QStringLiteral("'%1': %2").arg(m_path, KQGetErrorText(error)));
        }
    }
    char block[65536];
    for (off_t at = 0; at < size;) {
        const ssize_t n = ::pread(from, block, sizeof block, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || !WriteWhole(m_target, block, static_cast<size_t>(n), at))
            return Fail(QFileDevice::WriteError,
                        QStringLiteral("'%1': %2").arg(m_path, KQGetLastErrorText()));
        at += n;
    }
    if (::ftruncate(m_target, size) != 0 || (::fsync(m_target) != 0 && errno != EINVAL))
        return Fail(QFileDevice::WriteError,
                    QStringLiteral("'%1': %2").arg(m_path, KQGetLastErrorText()));
    const int closed = ::close(m_target);
    m_target = -1;
    if (closed != 0)
        return Fail(QFileDevice::WriteError,
                    QStringLiteral("'%1': %2").arg(m_path, KQGetLastErrorText()));
    Cancel(); // the temporary file goes
    return true;
}

bool KQFileSaver::RenameIntoPlace()
{
    const int fd = m_file->handle();
    if (m_names == KQNameRule::NumberWhenHeld)
        ::flock(fd, LOCK_EX | LOCK_NB); // a new file of its own: nobody else holds it
    const mode_t fresh = NewFileMode();
    QString chosen;
    int error = EEXIST;
    for (int number = 1; number < 10000 && error != 0; ++number) {
        const QString candidate = number == 1 ? m_path : KQNumberedFileName(m_path, number);
        const QByteArray name = QFile::encodeName(candidate);
        // A file replaced leaves its mode to the new one; a new name takes the umask's.
        struct stat there = {};
        const bool regular = ::lstat(name.constData(), &there) == 0 && S_ISREG(there.st_mode);
        ::fchmod(fd, regular ? there.st_mode & 07777 : fresh);
        if (m_names == KQNameRule::Replace) {
            error = ::rename(m_tempName.constData(), name.constData()) == 0 ? 0 : errno;
            if (error == EEXIST)
                error = EIO; // not a name taken: the rename itself failed
        } else {
            error = RenameNoReplace(m_tempName.constData(), name.constData());
            if (error == EEXIST && m_names == KQNameRule::NumberWhenHeld) {
                // The file there is replaced only while this saver holds it, so that no other
                // saver replaces it at the same moment; a file another saver holds keeps its
                // name. A link there is replaced (the rename does not follow it) where links are.
                const int other = ::open(name.constData(),
                                         O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
                if (other < 0) {
                    if (errno == ELOOP && m_links == KQLinkRule::Replace)
                        error = ::rename(m_tempName.constData(), name.constData()) == 0 ? 0 : errno;
                    else if (errno == ENOENT)
                        --number; // gone meanwhile: the name is tried again
                } else {
                    struct stat held = {};
                    struct stat now = {};
                    if (::flock(other, LOCK_EX | LOCK_NB) == 0 && ::fstat(other, &held) == 0 &&
                        ::lstat(name.constData(), &now) == 0 && held.st_dev == now.st_dev &&
                        held.st_ino == now.st_ino)
                        error = ::rename(m_tempName.constData(), name.constData()) == 0 ? 0 : errno;
                    ::close(other);
                }
                if (error == EEXIST || error == ENOENT)
                    error = EEXIST;
            }
        }
        if (error == 0)
            chosen = candidate;
        else if (error != EEXIST)
            break;
    }
    if (error != 0)
        return Fail(QFileDevice::RenameError,
                    QStringLiteral("'%1': %2").arg(m_path, KQGetErrorText(error)));
    m_tempName.clear();
    m_path = chosen;
    m_handle = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    m_file.reset();
    return true;
}

bool KQFileSaver::Commit()
{
    if (!m_file || Failed())
        return false;
    // Every byte out of the write buffer, then to the disk, before the file takes its place.
    if (!m_file->flush() || m_file->error() != QFileDevice::NoError)
        return Fail(QFileDevice::WriteError);
    if (::fdatasync(m_file->handle()) != 0 && errno != EINVAL)
        return Fail(QFileDevice::WriteError, KQGetLastErrorText());
    return m_target >= 0 ? CopyIntoTarget() : RenameIntoPlace();
}

int KQFileSaver::TakeHandle()
{
    const int handle = m_handle;
    m_handle = -1;
    return handle;
}

void KQFileSaver::CloseTarget()
{
    if (m_target >= 0)
        ::close(m_target);
    m_target = -1;
}

void KQFileSaver::Cancel()
{
    CloseTarget();
    if (m_file)
        m_file->close();
    m_file.reset();
    if (!m_tempName.isEmpty())
        ::unlink(m_tempName.constData());
    m_tempName.clear();
}

QFileDevice::FileError KQSaveFileBytes(const QString& path, QByteArrayView bytes,
                                       QString* errorText, KQLinkRule links)
{
    KQFileSaver saver(path, links);
    const bool saved = saver.Open() && saver.Write(bytes) && saver.Commit();
    if (errorText)
        *errorText = saved ? QString() : saver.ErrorString();
    return saved ? QFileDevice::NoError : saver.Error();
}
