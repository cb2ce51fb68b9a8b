/*
 * Lines traced by member threads pass through Write, which either formats them into m_lines or
 * hands them to the log at once, depending on m_holding. A thread-local pointer, set and restored
 * by Member objects, tells which hold the calling thread belongs to. The hold's lock is taken
 * before the log is called, and that order must stay.
 */
#include "core/tracehold.h"

#include "core/appcontext.h"
#include "core/clocale.h"
#include "core/tracelog.h"

namespace {
thread_local KQTraceHold* t_hold = nullptr;
} // namespace

KQTraceHold::~KQTraceHold()
{
    LetGo();
}

void KQTraceHold::Hold()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_holding = true;
}

void KQTraceHold::LetGo(const std::vector<std::string>& first)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (KQTraceLog* log = KQGetTraceLog()) {
        // Passed through "%s" because the texts are already formatted: a '%' in one must not be
        // read as a conversion.
        for (const std::string& text : first)
            log->Write("%s", text.c_str());
        for (const std::string& text : m_lines)
            log->Write("%s", text.c_str());
    }
    m_lines.clear();
    m_lines.shrink_to_fit();
    m_holding = false;
}

bool KQTraceHold::Holding() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_holding;
}

KQTraceHold::Member::Member(KQTraceHold* hold) : m_previous(t_hold), m_joined(hold != nullptr)
{
    if (hold)
        t_hold = hold;
}

KQTraceHold::Member::~Member()
{
    // Members nest: the inner one brings back the outer hold, provided they end in reverse order
    // on the same thread.
    if (m_joined)
        t_hold = m_previous;
}

KQTraceHold* KQTraceHold::Current()
{
    return t_hold;
}

void KQTraceHold::Write(const char* format, va_list args)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (!m_holding) {
        if (KQTraceLog* log = KQGetTraceLog())
            log->WriteV(format, args);
        return;
    }
    // Formatted now, as the log would format it (the C locale, the log's length limit).
    char message[KQTraceLog::kMaxMessage + 1];
    message[0] = '\0';
    KQVsnprintfC(message, sizeof message, format, args);
    message[KQTraceLog::kMaxMessage] = '\0';
    if (message[0] != '\0')
        m_lines.emplace_back(message);
}
