/*
 * Turns a report mail into the bytes of an SMTP message. KQBuildMailMessage writes the header
 * lines, a blank line and the body, calling KQMailDate, KQEncodeMailSubject and
 * KQEncodeQuotedPrintable for their parts. The result is not yet fit for the wire: KQDotStuff has
 * to run over the finished message afterwards, since it works on CR LF line starts. The two check
 * functions stand apart from the building and return an empty string for acceptable input,
 * otherwise the text to show.
 */
#include "compare/smtp/smtpmessage.h"

#include <QLocale>
#include <QUuid>

namespace {

// Base64 turns 3 bytes into 4 characters, so 42 bytes give 14 groups, or 56 characters, without
// padding.
constexpr int kMaxLine = 76;
// "=?UTF-8?B?" + 56 characters of base64 + "?=" is 68: after "SUBJECT:" the first line is 76.
constexpr int kWordBytes = 42;

// Besides the ASCII controls this covers the C1 range 0x80 to 0x9F and the Unicode line and
// paragraph separators.
bool IsControl(char16_t c)
{
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == 0x2028 || c == 0x2029;
}

} // namespace

QString KQCheckMailAddress(const QString& address)
{
    // The size test counts UTF-16 units and the next one octets, so both are needed: 254 ASCII
    // characters make 254 + 12 = 266 octets and pass, while 254 characters of three bytes make 774
    // and are refused.
    const QString refused = QStringLiteral("Invalid e-mail address: %1").arg(address);
    if (address.isEmpty() || address.size() > KQ_SMTP_MAX_ADDRESS)
        return refused;
    // "RCPT TO:<" + address + ">\r\n" is the longer of the two command lines.
    if (address.toUtf8().size() + 12 > KQ_SMTP_MAX_COMMAND_LINE)
        return refused;
    for (QChar c : address) {
        const char16_t u = c.unicode();
        if (IsControl(u) || u == u'<' || u == u'>' || c.isSpace())
            return refused;
    }
    return {};
}

QString KQCheckMailSubject(const QString& subject)
{
    for (QChar c : subject)
        if (c == u'\r' || c == u'\n' || c == u'\0')
            return QStringLiteral("The subject must be one line.");
    return {};
}

QByteArray KQMailDate(const QDateTime& when)
{
    const QLocale c = QLocale::c();
    QByteArray out = c.toString(when, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss ")).toLatin1();
    // The sign is written first and the offset made positive, so that division and remainder give
    // plain digits: -210 minutes becomes "-", then 210 / 60 = 03 and 210 % 60 = 30, hence "-0330".
    int offset = when.offsetFromUtc() / 60;
    out += offset < 0 ? '-' : '+';
    if (offset < 0)
        offset = -offset;
    out += QByteArray::number(offset / 60).rightJustified(2, '0');
    out += QByteArray::number(offset % 60).rightJustified(2, '0');
    return out;
}

QByteArray KQEncodeMailSubject(const QString& subject)
{
    const QByteArray head = "SUBJECT:";
    bool plain = subject.size() <= kMaxLine;
    for (QChar c : subject)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            plain = false;
    if (plain)
        return head + subject.toLatin1();

    // Encoded words hold whole characters: a character's UTF-8 bytes never split.
    QByteArray out = head;
    QByteArray word;
    // Closes the current word. Each word after the first starts a folded line, whose leading space
    // marks it as a continuation of the header.
    auto flush = [&] {
        if (out.size() > head.size())
            out += "\r\n ";
        out += "=?UTF-8?B?" + word.toBase64() + "?=";
        word.clear();
    };
    for (qsizetype i = 0; i < subject.size();) {
        // A surrogate pair is taken as one unit; converting its halves separately would not give
        // the character's UTF-8 bytes.
        const qsizetype n = subject.at(i).isHighSurrogate() && i + 1 < subject.size() ? 2 : 1;
        const QByteArray bytes = subject.mid(i, n).toUtf8();
        // The word is closed before it would overflow: with 41 bytes held, a character of two
        // bytes would make 43, so it opens the next word.
        if (word.size() + bytes.size() > kWordBytes)
            flush();
        word += bytes;
        i += n;
    }
    if (!word.isEmpty() || out.size() == head.size())
        flush();
    return out;
}

QByteArray KQEncodeQuotedPrintable(const QByteArray& body)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(body.size() + body.size() / 8 + 16);
    int lineLength = 0;
    // Tokens are never split. At length 72 a three-character token still fits (75), at 73 it would
    // reach 76 and moves to the next line, leaving column 76 for the "=".
    auto put = [&](const char* token, int length) {
        // Keep room for the "=" of a soft line break.
        if (lineLength + length > kMaxLine - 1) {
            out += "=\r\n";
            lineLength = 0;
        }
        out.append(token, length);
        lineLength += length;
    };
    const qsizetype size = body.size();
    for (qsizetype i = 0; i < size; ++i) {
        const unsigned char b = static_cast<unsigned char>(body.at(i));
        if (b == '\r' || b == '\n') {
            // CR LF counts as one line end; without this skip the LF would add a second, empty
            // line.
            if (b == '\r' && i + 1 < size && body.at(i + 1) == '\n')
                ++i;
            out += "\r\n";
            lineLength = 0;
            continue;
        }
        // A blank or tab at the end of a line is written as =20 or =09, because trailing white
        // space may be stripped on the way.
        const bool lineEnds = i + 1 == size || body.at(i + 1) == '\r' || body.at(i + 1) == '\n';
        const bool literal =
            (b >= 33 && b <= 126 && b != '=') || ((b == ' ' || b == '\t') && !lineEnds);
        if (literal) {
            const char c = static_cast<char>(b);
            put(&c, 1);
        } else {
            const char token[3] = {'=', hex[b >> 4], hex[b & 15]};
            put(token, 3);
        }
    }
    if (!out.isEmpty() && !out.endsWith("\r\n"))
        out += "=\r\n";
    return out;
}

QByteArray KQDotStuff(const QByteArray& data)
{
    QByteArray out;
    out.reserve(data.size() + 64);
    // The start of the data counts as a line start too. Doubling the dot keeps a body line of "."
    // from being taken as the end of the message.
    bool lineStart = true;
    for (qsizetype i = 0; i < data.size(); ++i) {
        const char c = data.at(i);
        if (lineStart && c == '.')
            out += '.';
        out += c;
        lineStart = c == '\n' && i > 0 && data.at(i - 1) == '\r';
    }
    return out;
}

QByteArray KQBuildMailMessage(const KQMailMessage& message)
{
    const QDateTime when = message.date.isValid() ? message.date : QDateTime::currentDateTime();
    const QString host =
        message.messageHost.isEmpty() ? QStringLiteral("localhost") : message.messageHost;
    QByteArray out;
    out += "Date: " + KQMailDate(when) + "\r\n";
    out += "From: <" + message.from.toUtf8() + ">\r\n";
    out += "To: <" + message.to.toUtf8() + ">\r\n";
    out += KQEncodeMailSubject(message.subject) + "\r\n";
    out += "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + '@' +
           host.toUtf8() + ">\r\n";
    out += "MIME-Version: 1.0\r\n";
    out += "Content-Type: text/html; charset=UTF-8\r\n";
    out += "Content-Transfer-Encoding: quoted-printable\r\n";
    // The empty line ends the headers; what follows is body.
    out += "\r\n";
    out += KQEncodeQuotedPrintable(message.htmlBody.toUtf8());
    return out;
}
