#pragma once
// The reader of SMTP replies: a line buffer over what the socket has delivered. A reply is one
// or more lines "NNN-text" ending with a line "NNN text" or "NNN", each ended by CR LF. Each
// Take hands out exactly one reply; bytes after it stay for the next one.

#include "kqsmtp_export.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

struct KQSMTP_EXPORT KQSmtpReply
{
    int code = 0;
    QStringList lines; // every line as the server sent it, without CR LF

    // The whole reply, its lines joined with "\n".
    QString Text() const { return lines.join(QLatin1Char('\n')); }
};

class KQSMTP_EXPORT KQSmtpReplyReader
{
public:
    enum class Result
    {
        Complete,
        NeedMore,
        Malformed
    };

    void Append(const QByteArray& bytes) { m_buffer += bytes; }
    // Complete: *reply is the next reply, taken off the buffer. NeedMore: its last line has not
    // arrived yet. Malformed: a line without a three-digit code, a code that changes within one
    // reply, or a line longer than any server sends; *reply then holds the lines read so far
    // and the offending one.
    Result Take(KQSmtpReply* reply);
    void Clear() { m_buffer.clear(); }
    bool HasBufferedBytes() const { return !m_buffer.isEmpty(); }

    // Longest line accepted while it has not ended (the protocol's limit is 512 octets).
    static constexpr int kMaxLine = 64 * 1024;

private:
    QByteArray m_buffer;
};
