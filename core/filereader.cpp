/*
 * Opens a path as a regular file and reads it into memory up to a limit. The reader gets its QFile
 * from the opener and adds the size checks, one before reading and one after each piece. Both put
 * the reason for a refusal in *error when the caller passed one, and the reader sets *bytes only
 * on success.
 */
#include "core/filereader.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kNotRegular = QStringLiteral("it is not a regular file");

} // namespace

bool KQOpenRegularFile(const QString& path, QFile* file, QString* error)
{
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QFileInfo info(path);
    // QFileInfo follows links, so a dangling link ends here as missing.
    if (!info.exists())
        return fail(QStringLiteral("it does not exist"));
    if (!info.isFile())
        return fail(kNotRegular);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st = {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(kNotRegular);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    // The flag only kept the open from waiting on a pipe; reads go through an ordinary blocking
    // descriptor.
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // From here on the QFile owns the descriptor; when it does not take it, it is closed by hand.
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(file->errorString());
    }
    return true;
}

bool KQReadRegularFile(const QString& path, qint64 maxBytes, QByteArray* bytes, QString* error)
{
    QFile file;
    if (!KQOpenRegularFile(path, &file, error))
        return false;
    if (file.size() > maxBytes) {
        if (error)
            *error = QStringLiteral("it is larger than %1 bytes").arg(maxBytes);
        return false;
    }
    // The file may grow while it is read: it is read in pieces, and one byte past the bound
    // tells.
    QByteArray read;
    read.reserve(file.size());
    char piece[65536];
    for (;;) {
        const qint64 got = file.read(piece, sizeof piece);
        if (got < 0) {
            if (error)
                *error = file.errorString();
            return false;
        }
        if (got == 0)
            break;
        read.append(piece, got);
        // With maxBytes 100000, two full pieces make 131072 and the read fails.
        if (read.size() > maxBytes) {
            if (error)
                *error = QStringLiteral("it is larger than %1 bytes").arg(maxBytes);
            return false;
        }
    }
    *bytes = std::move(read);
    return true;
}
