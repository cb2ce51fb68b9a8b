/*
 * Cuts one reply at a time from the buffered bytes, line by line. Bytes are removed once a reply
 * is complete, so a partial reply is parsed again from its first line on the next call.
 */
#include "compare/smtp/smtpreply.h"

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

KQSmtpReplyReader::Result KQSmtpReplyReader::Take(KQSmtpReply* reply)
{
    *reply = KQSmtpReply();
    qsizetype pos = 0;
    for (;;) {
        const qsizetype end = m_buffer.indexOf('\n', pos);
        if (end < 0) {
            // Measures just the unfinished tail, so that a peer that never ends its line cannot
            // grow the buffer without limit.
            if (m_buffer.size() - pos > kMaxLine) {
                reply->lines << QString::fromUtf8(m_buffer.mid(pos, 80));
                return Result::Malformed;
            }
            return Result::NeedMore;
        }
        QByteArray line = m_buffer.mid(pos, end - pos);
        if (line.endsWith('\r'))
            line.chop(1);
        pos = end + 1;
        reply->lines << QString::fromUtf8(line);

        const bool coded = line.size() >= 3 && IsDigit(line.at(0)) && IsDigit(line.at(1)) &&
                           IsDigit(line.at(2)) &&
                           (line.size() == 3 || line.at(3) == ' ' || line.at(3) == '-');
        if (!coded)
            return Result::Malformed;
        const int code = line.left(3).toInt();
        // Code 0 means that no line has been read yet.
        if (reply->code != 0 && code != reply->code)
            return Result::Malformed;
        reply->code = code;
        if (line.size() == 3 || line.at(3) == ' ') {
            m_buffer.remove(0, pos);
            return Result::Complete;
        }
    }
}
