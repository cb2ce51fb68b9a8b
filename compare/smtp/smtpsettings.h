#pragma once
// Where report mail goes: registry section EMail. "SMTPServerName" and "LocalEmailAddress"
// (written back empty when missing), "SMTPPort" (default 25), "SMTPSecurity" and
// "SMTPUserName" (empty: no login). No password is stored: the mail dialog asks for it.

#include "kqsmtp_export.h"

#include <QString>

#include <cstdint>

// "SMTPSecurity": how the session is protected.
enum KQSmtpSecurity : int
{
    KQ_SMTP_STARTTLS_WHEN_OFFERED = 0, // plain only when the server offers no STARTTLS
    KQ_SMTP_STARTTLS_REQUIRED = 1,
    KQ_SMTP_TLS = 2, // TLS from the start (usually port 465)
};

struct KQSMTP_EXPORT KQSmtpSettings
{
    QString server;
    QString sender;
    std::uint16_t port = 25;
    int security = KQ_SMTP_STARTTLS_WHEN_OFFERED;
    QString userName;
};

KQSMTP_EXPORT extern const char* const KQ_MAIL_SECTION; // "EMail"

// Reads the section; a port of 0 or above 65535 gives 25, a security value out of range 0.
KQSMTP_EXPORT KQSmtpSettings KQReadSmtpSettings();
