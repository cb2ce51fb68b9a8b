/*
 * Appends prefixed lines to a file that Begin opens and End closes, with a banner at each end. An
 * m_fd of -1 means closed, and writes are then dropped. Write passes its arguments to WriteV,
 * which formats the message, cuts it at line ends and gives the finished bytes to WriteAll.
 * m_atLineStart carries over between calls, so a line may be built from several of them. The mutex
 * guards all this state; the private helpers take no lock themselves, and WriteAll relies on its
 * caller holding it.
 */
#include "core/tracelog.h"

#include "core/clocale.h"
#include "platform/wintypes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

KQTraceLog::KQTraceLog() = default;

KQTraceLog::~KQTraceLog()
{
    End();
}

KQTraceLog::LocalTime KQTraceLog::CurrentLocalTime()
{
    LocalTime t;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const time_t seconds = now.tv_sec;
    localtime_r(&seconds, &t.tm);
    // Cut, not rounded: 999999999 ns gives 999, so the field stays within three digits.
    t.millisecond = static_cast<int>(now.tv_nsec / 1000000);
    return t;
}

void KQTraceLog::SetClock(Clock clock)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_clock = std::move(clock);
}

bool KQTraceLog::IsOpen() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_fd >= 0;
}

// End leaves m_path as it is, so the last path can still be read after the log is closed.
QString KQTraceLog::GetPath() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return QString::fromLocal8Bit(m_path.data(), static_cast<qsizetype>(m_path.size()));
}

std::string KQTraceLog::Prefix(const LocalTime& t) const
{
    return KQFormatC("%02d:%02d:%02d.%03d | %s", t.tm.tm_hour, t.tm.tm_min, t.tm.tm_sec,
                     t.millisecond, "VYM |");
}

std::string KQTraceLog::BannerTime(const LocalTime& t) const
{
    // Day and month names in English whatever the user's locale.
    char text[128];
    const size_t n = strftime_l(text, sizeof text, "%A %B %d %H:%M:%S %Y", &t.tm, KQCLocale());
    return std::string(text, n);
}

void KQTraceLog::WriteAll(const std::string& bytes)
{
    // A failing write is not reported: the trace must never stop the program.
    const char* p = bytes.data();
    size_t left = bytes.size();
    // write() may take only part of the bytes, so the loop goes on from where it stopped; a call
    // interrupted by a signal is repeated.
    while (left > 0) {
        const ssize_t n = ::write(m_fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
}

int KQTraceLog::Begin(const QString& path, std::uint32_t disposition)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_fd >= 0)
        return 1;
    int flags = O_WRONLY | O_CLOEXEC;
    switch (disposition) {
    case kq::CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case kq::CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case kq::OPEN_EXISTING: break;
    case kq::TRUNCATE_EXISTING: flags |= O_TRUNC; break;
    case kq::OPEN_ALWAYS:
    // An unknown disposition is handled like OPEN_ALWAYS.
    default: flags |= O_CREAT | O_APPEND; break;
    }
    const QByteArray native = path.toLocal8Bit();
    // The log may lie in a folder others can write: a link there is not followed, and a file
    // another account made is not written (it would read what the trace says). The file is the
    // user's alone.
    // (Emptied only once it is known to be such a file.)
    const bool truncate = (flags & O_TRUNC) != 0;
    // O_NONBLOCK keeps the open from waiting on something like a FIFO without a reader; it is
    // cleared again once the file has passed the checks. O_TRUNC is held back for the ftruncate
    // below.
    const int fd = ::open(native.constData(), (flags & ~O_TRUNC) | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK,
                          0600);
    if (fd < 0)
        return 0;
    struct stat st = {};
    // These checks use the open descriptor, not the path, so they concern the very file that will
    // be written. An existing file with mode 0644 is narrowed to 0600; if that fails, Begin fails.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        ((st.st_mode & 077) != 0 && ::fchmod(fd, st.st_mode & 0700) != 0)) {
        ::close(fd);
        return 0;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (truncate && ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return 0;
    }
    m_fd = fd;
    m_path.assign(native.constData(), static_cast<size_t>(native.size()));
    // The clock runs with m_mutex held, here and in the other calls, so a clock set by SetClock
    // must not call back into this log.
    const LocalTime now = m_clock ? m_clock() : CurrentLocalTime();
    WriteAll(m_path + " - VYM BEGIN TRACE at: " + BannerTime(now) + "\r\n");
    ::fdatasync(m_fd);
    return 1;
}

void KQTraceLog::End()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_fd < 0)
        return;
    const LocalTime now = m_clock ? m_clock() : CurrentLocalTime();
    WriteAll(m_path + " - VYM END TRACE at: " + BannerTime(now) + "\r\n\r\n");
    ::close(m_fd);
    m_fd = -1;
}

void KQTraceLog::Write(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    WriteV(format, args);
    va_end(args);
}

void KQTraceLog::WriteV(const char* format, va_list args)
{
    if (!format)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_fd < 0)
        return;
    char message[kMaxMessage + 1];
    message[0] = '\0';
    KQVsnprintfC(message, sizeof message, format, args);
    message[kMaxMessage] = '\0';
    if (message[0] == '\0')
        return;

    std::string out;
    out.reserve(std::strlen(message) + 64);
    const char* segment = message;
    for (;;) {
        // "a\nb" gives a prefixed line "a" and a prefixed, unfinished "b"; a following call with
        // "c\n" then completes that line as "bc" without a second prefix.
        if (m_atLineStart)
            out += Prefix(m_clock ? m_clock() : CurrentLocalTime());
        const char* lineEnd = std::strchr(segment, '\n');
        if (!lineEnd) {
            out += segment;
            m_atLineStart = false;
            break;
        }
        out.append(segment, static_cast<size_t>(lineEnd - segment));
        out += "\r\n";
        m_atLineStart = true;
        segment = lineEnd + 1;
        // A newline at the very end starts no further line here: the next call writes that prefix,
        // with its own time.
        if (*segment == '\0')
            break;
    }
    WriteAll(out);
}
