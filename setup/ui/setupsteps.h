#pragma once
// The setup wizard's steps without a widget: which step follows Next and Back, the work each
// step asks for, and the state of the three buttons. Steps: 0 welcome, 1 licence agreement,
// 2 destination and options, 4 installing, 5 finish.

#include "kqsetupui_export.h"

#include <QString>

// The work the steps ask the wizard for.
class KQSETUPUI_EXPORT KQSetupStepWork
{
public:
    virtual ~KQSetupStepWork();
    // Unpacks the archive and reads the descriptor; false after the message (the wizard closes).
    virtual bool AgreementNext() = 0;
    virtual bool HasPreviousInstall() = 0;
    // The reinstall question: true for Yes.
    virtual bool AskReinstall() = 0;
    // The folder and free-space checks: true when the installation may start.
    virtual bool DestinationNext() = 0;
    virtual void StartInstall() = 0;
    virtual void Finish() = 0;
    // Closes the wizard (queued, as a window's close request).
    virtual void Close() = 0;
};

struct KQSETUPUI_EXPORT KQSetupButtons
{
    bool backVisible = false;
    bool backEnabled = false;
    bool nextVisible = false;
    bool nextEnabled = false;
    bool cancelVisible = false;
    bool cancelEnabled = false;
    QString nextText;

    bool operator==(const KQSetupButtons&) const = default;
};

class KQSETUPUI_EXPORT KQSetupSteps
{
public:
    enum Step
    {
        Welcome = 0,
        Agreement = 1,
        Destination = 2,
        Installing = 4,
        Finish = 5
    };

    int CurrentStep() const { return m_step; }
    void SetStep(int step) { m_step = step; }
    int Reinstall() const { return m_reinstall; }
    bool Closing() const { return m_closing; }

    // The agreement page's accepted state (Next on step 1 follows it).
    void SetAccepted(bool accepted) { m_accepted = accepted; }
    // Cancel was pressed while installing: Cancel is disabled until the run has ended.
    void SetCanceling(bool canceling) { m_canceling = canceling; }
    bool Canceling() const { return m_canceling; }

    // Next: the step's work, then the following step.
    void Next(KQSetupStepWork* work);
    // Back: the previous step.
    void Back();
    KQSetupButtons Buttons() const;

private:
    int m_step = Welcome;
    int m_reinstall = 0;
    bool m_accepted = false;
    bool m_canceling = false;
    bool m_closing = false;
};
