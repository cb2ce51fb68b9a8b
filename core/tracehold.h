#pragma once
// Trace lines held back. While a hold holds, the lines its member threads trace wait in it, in
// the order they were traced, instead of going to the log; LetGo writes them and from then on
// the members' lines go straight to the log again. Work that runs ahead of an earlier step
// (a read started while the counts before it still run) keeps the trace in the order of the
// written sequence this way: only the time its lines reach the log changes.
//
// A thread is a member while a Member object of it lives (each thread joins for itself). The
// hold must outlive its members' Member objects.

#include "kqcore_export.h"

#include <cstdarg>
#include <mutex>
#include <string>
#include <vector>

class KQCORE_EXPORT KQTraceHold
{
public:
    KQTraceHold() = default;
    // Lets go of what is still held.
    ~KQTraceHold();
    KQTraceHold(const KQTraceHold&) = delete;
    KQTraceHold& operator=(const KQTraceHold&) = delete;

    // Starts holding the members' lines.
    void Hold();
    // Writes `first` (whole texts as a trace call would write them), then the held lines, in
    // one go, and stops holding. Nothing is held afterwards until Hold.
    void LetGo(const std::vector<std::string>& first = {});
    bool Holding() const;

    // Makes the calling thread a member of `hold` for this object's life; null changes nothing.
    class KQCORE_EXPORT Member
    {
    public:
        explicit Member(KQTraceHold* hold);
        ~Member();
        Member(const Member&) = delete;
        Member& operator=(const Member&) = delete;

    private:
        KQTraceHold* m_previous;
        bool m_joined;
    };

    // The calling thread's hold (null: none). KQTrace gives its lines to it.
    static KQTraceHold* Current();
    // A member's line: kept while holding, else written to the log (after LetGo's own writing
    // when both run at once).
    void Write(const char* format, va_list args) __attribute__((format(printf, 2, 0)));

private:
    mutable std::mutex m_lock;
    bool m_holding = false;
    std::vector<std::string> m_lines;
};
