#pragma once
// What the comparison dialog tests share: a message box service that answers as each case
// needs, a job whose work the test writes, and a driver that acts on modal dialogs while their
// event loops run.

#include "compare/jobs/comparejob.h"
#include "dbaccess/jobs/progress.h"
#include "dbaccess/jobs/stop.h"
#include "compare/ui/comparedialogs.h"
#include "compare/ui/diffdlg.h"
#include "controls/imagelist.h"
#include "platform/messagebox.h"
#include "platform/wintypes.h"
#include "tools/comparepictures.h"

#include "support/scriptedboxes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QObject>
#include <QPainter>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kqtest {

// A job whose work the test gives (run on the progress dialog's worker).
class ScriptedJob : public KQCompareJob
{
public:
    using Body = std::function<KQCompareOutcome(KQCompareProgress&, KQCompareStop&)>;
    explicit ScriptedJob(Body body, int kind = 18) : m_body(std::move(body)), m_kind(kind) {}
    KQCompareOutcome run(KQCompareProgress& progress, KQCompareStop& stop) override
    {
        return m_body(progress, stop);
    }
    int kind() const override { return m_kind; }

private:
    Body m_body;
    int m_kind;
};

// Waits on the worker until the condition holds (at most 30 s).
inline bool WaitFor(const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Steps run in order from a timer while modal dialogs run their event loops: each step waits
// until its condition holds, then acts. Steps that are not reached within the time given fail
// the test (their names say which).
class Driver : public QObject
{
public:
    struct Step
    {
        QString name;
        std::function<bool()> ready;
        std::function<void()> act;
    };

    explicit Driver(int timeoutMs = 60000) : m_deadline(timeoutMs)
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
    }
    ~Driver() override
    {
        m_timer.stop();
        EXPECT_EQ(m_next, m_steps.size())
            << "not reached: "
            << (m_next < m_steps.size() ? m_steps[m_next].name.toStdString() : std::string());
    }

    Driver& Then(const QString& name, std::function<bool()> ready, std::function<void()> act)
    {
        m_steps.push_back({name, std::move(ready), std::move(act)});
        return *this;
    }
    void Start() { m_timer.start(); }
    bool Done() const { return m_next >= m_steps.size(); }

private:
    void Tick()
    {
        if (m_busy)
            return;
        if (m_deadline.hasExpired()) {
            // Let whatever still runs modally end: every window is asked to close, again and
            // again (a run closes its dialog once it has ended).
            if (!m_timedOut)
                ADD_FAILURE() << "timed out"
                              << (Done() ? std::string(" after the last step")
                                         : " before: " + m_steps[m_next].name.toStdString());
            m_timedOut = true;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible())
                    w->close();
            return;
        }
        if (Done())
            return;
        Step& step = m_steps[m_next];
        if (step.ready && !step.ready())
            return;
        ++m_next;
        m_busy = true;
        if (step.act)
            step.act();
        m_busy = false;
    }

    QTimer m_timer;
    QDeadlineTimer m_deadline;
    std::vector<Step> m_steps;
    std::size_t m_next = 0;
    bool m_busy = false;
    bool m_timedOut = false;
};

// The top-level widget of a class that is shown, null when there is none.
template <class T> T* VisibleDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible())
            return t;
    return nullptr;
}

// Acts once on a dialog of a class shown while the test waits on something else (a modal loop
// opened by the action under test): runs act on it and closes it unless act did. Seen() counts
// the dialogs handled; Stop() ends the watching.
template <class T> class DialogWatcher : public QObject
{
public:
    explicit DialogWatcher(std::function<void(T&)> act) : m_act(std::move(act))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            T* dialog = VisibleDialog<T>();
            if (!dialog)
                return;
            m_timer.stop();
            ++m_seen;
            if (m_act)
                m_act(*dialog);
            if (dialog->isVisible())
                dialog->reject();
        });
        m_timer.start();
    }
    int Seen() const { return m_seen; }
    void Stop() { m_timer.stop(); }
    // Watches for the next one.
    void Again() { m_timer.start(); }

private:
    std::function<void(T&)> m_act;
    QTimer m_timer;
    int m_seen = 0;
};

// The program's own pictures for the comparison dialogs' toolbars, tree lists and status panes
// while the object lives (as the program installs them at start), so that the windows' pictures
// show what the program shows.
// Runs the differences dialog of a data comparison of the two descriptors on their databases
// and the check once the rows are shown; the dialog is closed afterwards unless the check
// closed it.
inline void RunDataDiffDialog(KQTableInfo* left, KQTableInfo* right,
                              const std::function<void(CDiffDlg&)>& check)
{
    CDiffDlg dialog(4, left, right);
    dialog.SetOfferResultsWhenIdentical(false);
    dialog.resize(900, 500);
    int runs = 0;
    QObject::connect(&dialog, &CDiffDlg::runFinished, [&runs] { ++runs; });
    Driver driver(120000);
    driver.Then(
        QStringLiteral("shown"), [&] { return runs >= 1 && !dialog.IsRunInProgress(); },
        [&] {
            check(dialog);
            if (dialog.isVisible())
                dialog.reject();
        });
    driver.Start();
    dialog.exec();
}

class ScopedTestPictures
{
public:
    ScopedTestPictures() { KQSetCompareDialogPictures(KQBrimletCompareDialogPictures()); }
    ~ScopedTestPictures() { KQSetCompareDialogPictures({}); }
    ScopedTestPictures(const ScopedTestPictures&) = delete;
    ScopedTestPictures& operator=(const ScopedTestPictures&) = delete;
};

} // namespace kqtest
