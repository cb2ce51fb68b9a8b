#pragma once
// The program's message box. Data code asks through KQMessageBox and gets the id of the
// button pressed; the user-interface program registers the service that shows the box. A
// request from another thread runs on the application's thread through a blocking queued call,
// so the caller waits for the answer while the user interface stays its own.

#include "kqcore_export.h"
#include "platform/wintypes.h"

#include <QString>

class QObject;

class KQCORE_EXPORT KQMessageBoxService
{
public:
    virtual ~KQMessageBoxService();
    // Shows the box and returns the button id (kq::IDOK, kq::IDYES, ...). Runs on the
    // application's thread.
    virtual int Show(QObject* owner, const QString& caption, const QString& text,
                     unsigned iconResourceId, unsigned style) = 0;
};

// Installs the service (not owned; null removes it) and returns the one installed before.
KQCORE_EXPORT KQMessageBoxService* KQSetMessageBoxService(KQMessageBoxService* service);
KQCORE_EXPORT KQMessageBoxService* KQGetMessageBoxService();

// Shows a message box with the program's icon. owner: the window the box belongs to, or null
// (a widget; only the service looks at it). style: kq::MB_* flags.
// Without a service, or without an application object to run it on, nothing is shown and the
// answer is the box's default button (the MB_DEFBUTTONn choice of the style's buttons).
KQCORE_EXPORT int KQMessageBox(QObject* owner, const QString& caption, const QString& text,
                               unsigned iconResourceId, unsigned style);

// The button ids of a style's buttons, in their order (e.g. MB_YESNO -> IDYES, IDNO).
KQCORE_EXPORT int KQMessageBoxButtonCount(unsigned style);
KQCORE_EXPORT int KQMessageBoxButtonAt(unsigned style, int index);
// The id of the default button of a style.
KQCORE_EXPORT int KQMessageBoxDefaultButton(unsigned style);

// Makes a service the calling thread's own for the scope's lifetime (not owned); when the
// scope ends, the thread's previous choice comes back. KQMessageBox asks the calling thread's
// service directly, on that thread. A null service means "the installed one": a nested scope
// with null lets a question that a person caused reach the screen again.
class KQCORE_EXPORT KQThreadMessageBoxScope
{
public:
    explicit KQThreadMessageBoxScope(KQMessageBoxService* service);
    ~KQThreadMessageBoxScope();
    KQThreadMessageBoxScope(const KQThreadMessageBoxScope&) = delete;
    KQThreadMessageBoxScope& operator=(const KQThreadMessageBoxScope&) = delete;

private:
    bool m_prevActive;
    KQMessageBoxService* m_prevService;
};

// For runs nobody watches: writes the caption and text to the trace log and answers the
// style's default button, showing nothing.
class KQCORE_EXPORT KQLoggingMessageBoxService : public KQMessageBoxService
{
public:
    int Show(QObject* owner, const QString& caption, const QString& text,
             unsigned iconResourceId, unsigned style) override;
};
