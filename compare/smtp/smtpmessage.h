#pragma once
// The mail message of a report as it goes over SMTP: checks of the addresses and the subject,
// the header lines, the subject as encoded words, the body as quoted-printable text, and the
// dot-stuffing of the data.

#include "kqsmtp_export.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

// Longest address accepted, in characters, and longest command line, in octets with CR LF.
inline constexpr int KQ_SMTP_MAX_ADDRESS = 254;
inline constexpr int KQ_SMTP_MAX_COMMAND_LINE = 512;

// Empty when the address can go into "MAIL From:<%s>" or "RCPT TO:<%s>"; else
// "Invalid e-mail address: %s". Refused: empty, longer than 254 characters, a command line over
// 512 octets, blanks, "<", ">", and every control character (CR, LF and NUL among them).
KQSMTP_EXPORT QString KQCheckMailAddress(const QString& address);
// Empty when the subject is one line; else "The subject must be one line." (CR, LF or NUL).
KQSMTP_EXPORT QString KQCheckMailSubject(const QString& subject);

// The date of a "Date:" header, in the C locale: "Tue, 15 Dec 2026 04:17:06 +0100".
KQSMTP_EXPORT QByteArray KQMailDate(const QDateTime& when);

// The "SUBJECT:" header line(s) without the final CR LF. A subject of printable ASCII of at
// most 76 characters is written as it is; any other is written as UTF-8 encoded words (B),
// folded so that no line is longer than 76 characters.
KQSMTP_EXPORT QByteArray KQEncodeMailSubject(const QString& subject);

// The body's bytes as quoted-printable lines of at most 76 characters, every line end made
// CR LF (bare LF and bare CR included). Decoding gives back the body with CR LF line ends,
// byte for byte; a body without a final line break ends with a soft line break.
KQSMTP_EXPORT QByteArray KQEncodeQuotedPrintable(const QByteArray& body);

// One more "." in front of every line that starts with "." (lines end with CR LF).
KQSMTP_EXPORT QByteArray KQDotStuff(const QByteArray& data);

struct KQMailMessage
{
    QString from;
    QString to;
    QString subject;
    QString htmlBody;
    QDateTime date;      // invalid: now
    QString messageHost; // the right side of the Message-ID
};

// The whole message, headers and encoded body, with CR LF line ends and not dot-stuffed.
KQSMTP_EXPORT QByteArray KQBuildMailMessage(const KQMailMessage& message);
