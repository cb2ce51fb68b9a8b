#pragma once
// Reading back what a mail server received: the data un-stuffed, the headers, the subject's
// encoded words and the quoted-printable body decoded.

#include <QByteArray>
#include <QList>
#include <QString>

namespace kqtest {

// Removes the one "." the client put in front of lines that start with ".".
inline QByteArray Unstuff(const QByteArray& data)
{
    QByteArray out;
    for (const QByteArray& line : data.split('\n')) {
        out += line.startsWith('.') ? line.mid(1) : line;
        out += '\n';
    }
    out.chop(1);
    return out;
}

struct MailParts
{
    QList<QByteArray> headers; // unfolded lines
    QByteArray body;           // as sent, still encoded
};

inline MailParts SplitMail(const QByteArray& message)
{
    MailParts parts;
    qsizetype end = message.indexOf("\r\n\r\n");
    qsizetype skip = 4;
    if (end < 0) {
        end = message.indexOf("\n\n");
        skip = 2;
    }
    if (end < 0)
        end = message.size(), skip = 0;
    QByteArray head = message.left(end);
    head.replace("\r\n", "\n");
    for (const QByteArray& line : head.split('\n')) {
        if ((line.startsWith(' ') || line.startsWith('\t')) && !parts.headers.isEmpty())
            parts.headers.back() += line;
        else
            parts.headers << line;
    }
    parts.body = message.mid(end + skip);
    return parts;
}

inline QByteArray DecodeQuotedPrintable(const QByteArray& text)
{
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c != '=') {
            if (c == '\n' && !out.endsWith('\r'))
                out += '\r';
            out += c;
            continue;
        }
        if (i + 1 < text.size() && text.at(i + 1) == '\n') {
            i += 1;
            continue;
        }
        if (i + 2 < text.size() && text.at(i + 1) == '\r' && text.at(i + 2) == '\n') {
            i += 2;
            continue;
        }
        out += static_cast<char>(QByteArray::fromHex(text.mid(i + 1, 2)).at(0));
        i += 2;
    }
    return out;
}

// The text of a header whose value is plain text or UTF-8 encoded words.
inline QString DecodeEncodedWords(QByteArray value)
{
    value = value.trimmed();
    if (!value.startsWith("=?"))
        return QString::fromUtf8(value);
    QByteArray bytes;
    for (const QByteArray& word : value.split(' ')) {
        const QByteArray w = word.trimmed();
        if (w.isEmpty())
            continue;
        if (!w.startsWith("=?UTF-8?B?") || !w.endsWith("?="))
            return QStringLiteral("<bad encoded word: %1>").arg(QString::fromLatin1(w));
        bytes += QByteArray::fromBase64(w.mid(10, w.size() - 12));
    }
    return QString::fromUtf8(bytes);
}

} // namespace kqtest
