/*
 * Routes a question to a message box service and returns the id of the button chosen. A service
 * set for the calling thread comes first and answers on that thread; otherwise the installed one
 * is asked, and a worker blocks until the application's thread has the answer. With no service at
 * all, the answer comes from the style bits alone.
 */
#include "platform/messagebox.h"

#include "platform/platformtrace.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <atomic>

KQMessageBoxService::~KQMessageBoxService() = default;

namespace {
std::atomic<KQMessageBoxService*> g_service{nullptr};

// The calling thread's own service, while a scope is active (null: the installed one).
thread_local bool t_overrideActive = false;
thread_local KQMessageBoxService* t_overrideService = nullptr;

struct ButtonSet
{
    int count;
    // Slots from count on hold 0, which KQMessageBoxButtonAt also returns for an index out of
    // range.
    int ids[3];
};

ButtonSet buttonsOf(unsigned style)
{
    using namespace kq;
    switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL: return {2, {IDOK, IDCANCEL, 0}};
    case MB_ABORTRETRYIGNORE: return {3, {IDABORT, IDRETRY, IDIGNORE}};
    case MB_YESNOCANCEL: return {3, {IDYES, IDNO, IDCANCEL}};
    case MB_YESNO: return {2, {IDYES, IDNO, 0}};
    case MB_RETRYCANCEL: return {2, {IDRETRY, IDCANCEL, 0}};
    default: return {1, {IDOK, 0, 0}};
    }
}
} // namespace

KQMessageBoxService* KQSetMessageBoxService(KQMessageBoxService* service)
{
    return g_service.exchange(service);
}

KQMessageBoxService* KQGetMessageBoxService()
{
    return g_service.load();
}

int KQMessageBoxButtonCount(unsigned style)
{
    return buttonsOf(style).count;
}

int KQMessageBoxButtonAt(unsigned style, int index)
{
    const ButtonSet set = buttonsOf(style);
    return index >= 0 && index < set.count ? set.ids[index] : 0;
}

int KQMessageBoxDefaultButton(unsigned style)
{
    const ButtonSet set = buttonsOf(style);
    // The masked bits shifted down give a zero-based index: 0x100 gives 1, IDNO for MB_YESNO;
    // 0x200 gives 2, past its two buttons, so the first, IDYES, is taken.
    int index = static_cast<int>((style & kq::MB_DEFMASK) >> 8);
    if (index >= set.count)
        index = 0;
    return set.ids[index];
}

int KQMessageBox(QObject* owner, const QString& caption, const QString& text,
                 unsigned iconResourceId, unsigned style)
{
    if (t_overrideActive && t_overrideService)
        return t_overrideService->Show(owner, caption, text, iconResourceId, style);
    KQMessageBoxService* service = g_service.load();
    QCoreApplication* app = QCoreApplication::instance();
    if (!service)
        return KQMessageBoxDefaultButton(style);
    if (!app || QThread::currentThread() == app->thread())
        return service->Show(owner, caption, text, iconResourceId, style);

    // A worker: the box is shown on the application's thread while this one waits.
    int result = KQMessageBoxDefaultButton(style);
    // Capturing by reference works because this call returns only after the lambda has run. On the
    // application's own thread it would deadlock, hence the thread check above.
    const bool invoked = QMetaObject::invokeMethod(
        app,
        [&] {
            // The service is loaded again since it may have been replaced or removed while the
            // call was queued; if removed, result keeps the default button.
            if (KQMessageBoxService* s = g_service.load())
                result = s->Show(owner, caption, text, iconResourceId, style);
        },
        Qt::BlockingQueuedConnection);
    return invoked ? result : KQMessageBoxDefaultButton(style);
}

// The previous pair is saved before the body overwrites it, so scopes nest; each must end on the
// thread that began it, innermost first.
KQThreadMessageBoxScope::KQThreadMessageBoxScope(KQMessageBoxService* service)
    : m_prevActive(t_overrideActive), m_prevService(t_overrideService)
{
    t_overrideActive = true;
    t_overrideService = service;
}

KQThreadMessageBoxScope::~KQThreadMessageBoxScope()
{
    t_overrideActive = m_prevActive;
    t_overrideService = m_prevService;
}

int KQLoggingMessageBoxService::Show(QObject*, const QString& caption, const QString& text,
                                     unsigned, unsigned style)
{
    const int answer = KQMessageBoxDefaultButton(style);
    KQPlatformTrace("Unattended message box \"%s\": %s (answered %d)\n", caption.toUtf8().constData(),
            text.toUtf8().constData(), answer);
    return answer;
}
