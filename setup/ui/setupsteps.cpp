/*
 * Runs the wizard's step machine with no widgets of its own. Next asks the work object for the
 * current step's job and moves on when that succeeds, Back changes just the step number, and
 * Buttons derives the three buttons from the step and the flags. A failed or declined agreement
 * step sets m_closing, which nothing here resets and callers read through Closing.
 */
#include "setup/ui/setupsteps.h"

KQSetupStepWork::~KQSetupStepWork() = default;

void KQSetupSteps::Next(KQSetupStepWork* work)
{
    switch (m_step) {
    case Welcome:
        m_step = Agreement;
        break;
    case Agreement:
        if (!work->AgreementNext()) {
            m_closing = true;
            work->Close();
            return;
        }
        // The lookup runs on each pass, but a Yes is remembered in m_reinstall, so going Back and
        // pressing Next again does not repeat the question.
        if (work->HasPreviousInstall() && m_reinstall == 0) {
            if (!work->AskReinstall()) {
                m_closing = true;
                work->Close();
                return;
            }
            m_reinstall = 1;
        }
        m_step = Destination;
        break;
    case Destination:
        if (work->DestinationNext()) {
            m_step = Installing;
            work->StartInstall();
        }
        break;
    case Finish:
        work->Finish();
        break;
    // Installing lands here: Next does nothing while the run is on.
    default:
        break;
    }
}

void KQSetupSteps::Back()
{
    switch (m_step) {
    case Agreement:
        m_step = Welcome;
        break;
    case Destination:
        m_step = Agreement;
        break;
    case Installing:
        m_step = Destination;
        break;
    case Finish:
        m_step = Installing;
        break;
    default:
        break;
    }
}

KQSetupButtons KQSetupSteps::Buttons() const
{
    KQSetupButtons b;
    b.nextText = QStringLiteral("Next >>");
    b.cancelVisible = true;
    b.cancelEnabled = true;
    switch (m_step) {
    case Welcome:
        b.nextVisible = b.nextEnabled = true;
        break;
    case Agreement:
        b.backVisible = b.backEnabled = true;
        b.nextVisible = true;
        b.nextEnabled = m_accepted;
        break;
    case Destination:
        b.backVisible = b.backEnabled = true;
        b.nextVisible = b.nextEnabled = true;
        break;
    case Installing:
        b.cancelEnabled = !m_canceling;
        break;
    case Finish:
        b.nextVisible = b.nextEnabled = true;
        b.nextText = QStringLiteral("Finish");
        b.cancelVisible = b.cancelEnabled = false;
        break;
    default:
        break;
    }
    return b;
}
