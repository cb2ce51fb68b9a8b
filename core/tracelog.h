#pragma once
// The program's diagnostic trace: a text file in which every line begins with the local time
// of day and the product tag, "HH:MM:SS.mmm | VYM |", and ends with CR LF.
//
// One instance lives with the main window; every thread writes to it. Each call takes the
// log's lock for its whole run and writes its output with one write(), so lines of different
// threads never mix.

#include "kqcore_export.h"

#include <QString>

#include <cstdarg>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>

class KQCORE_EXPORT KQTraceLog
{
public:
    // Local time with milliseconds, as the log writes it.
    struct LocalTime
    {
        std::tm tm{};
        int millisecond = 0;
    };
    using Clock = std::function<LocalTime()>;

    KQTraceLog();
    ~KQTraceLog();   // ends an open log
    KQTraceLog(const KQTraceLog&) = delete;
    KQTraceLog& operator=(const KQTraceLog&) = delete;

    // Opens the file and writes the opening banner. disposition: kq::OPEN_ALWAYS appends to an
    // existing file, kq::CREATE_ALWAYS truncates, kq::CREATE_NEW fails on an existing file,
    // kq::OPEN_EXISTING and kq::TRUNCATE_EXISTING fail on a missing one. Returns 1 on success
    // and when a log is open already (nothing changes then), 0 when the file cannot be opened:
    // a link is not followed, and a file that is not a regular file of the user's own is not
    // written. The file is made, or made again, readable by the user alone (0600).
    int Begin(const QString& path, std::uint32_t disposition);
    // Writes the closing banner and closes the file; nothing while closed.
    void End();
    // printf-style; at most 2047 characters per call, each "\n" written as CR LF, a prefix at
    // the start of every line. Nothing while closed, nothing for an empty text.
    void Write(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void WriteV(const char* format, va_list args) __attribute__((format(printf, 2, 0)));

    bool IsOpen() const;
    QString GetPath() const;

    // Replaces the local-time source (tests).
    void SetClock(Clock clock);
    static LocalTime CurrentLocalTime();

    static constexpr int kMaxMessage = 2047;

private:
    std::string Prefix(const LocalTime& t) const;
    std::string BannerTime(const LocalTime& t) const;
    void WriteAll(const std::string& bytes);

    mutable std::mutex m_mutex;
    int m_fd = -1;
    std::string m_path;
    bool m_atLineStart = true;
    Clock m_clock;
};
