/*
 * Builds the mail settings from the registry in one pass and replaces numbers out of range with
 * defaults, so the caller gets a port from 1 to 65535 and a security value from 0 to 2.
 */
#include "compare/smtp/smtpsettings.h"

#include "platform/registry.h"

const char* const KQ_MAIL_SECTION = "EMail";

KQSmtpSettings KQReadSmtpSettings()
{
    const QString section = QLatin1String(KQ_MAIL_SECTION);
    KQSmtpSettings s;
    s.server = KQGetRegString(section, QStringLiteral("SMTPServerName"), QString(), 1).trimmed();
    s.sender = KQGetRegString(section, QStringLiteral("LocalEmailAddress"), QString(), 1).trimmed();
    const std::uint32_t port = KQGetRegDword(section, QStringLiteral("SMTPPort"), 25, 0);
    // The range is tested before the narrowing cast, which would turn 66001 into 465.
    s.port = port == 0 || port > 65535 ? 25 : static_cast<std::uint16_t>(port);
    const std::uint32_t security = KQGetRegDword(section, QStringLiteral("SMTPSecurity"), 0, 0);
    s.security = security <= 2 ? static_cast<int>(security) : KQ_SMTP_STARTTLS_WHEN_OFFERED;
    s.userName = KQGetRegString(section, QStringLiteral("SMTPUserName"), QString(), 0);
    return s;
}
