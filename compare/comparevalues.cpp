/*
 * Keeps two independent process-wide integers in atomics, so one thread can set them while another
 * reads them without a lock.
 */
#include "compare/comparevalues.h"

#include "platform/registry.h"

#include <atomic>

namespace {
std::atomic<int> g_mailConfigured{0};
std::atomic<int> g_orderFieldChoice{0};
} // namespace

int KQMailConfigured()
{
    return g_mailConfigured.load();
}

void KQSetMailConfigured(int configured)
{
    g_mailConfigured.store(configured ? 1 : 0);
}

int KQReadMailConfigured()
{
    const QString server =
        KQGetRegString(QStringLiteral("EMail"), QStringLiteral("SMTPServerName"), QString(), 1);
    const QString address =
        KQGetRegString(QStringLiteral("EMail"), QStringLiteral("LocalEmailAddress"), QString(), 1);
    // Both settings are needed: a server name without an address stores 0, as two empty values do.
    KQSetMailConfigured(!server.isEmpty() && !address.isEmpty());
    return KQMailConfigured();
}

int KQOrderFieldChoice()
{
    return g_orderFieldChoice.load();
}

void KQSetOrderFieldChoice(int choice)
{
    g_orderFieldChoice.store(choice);
}
