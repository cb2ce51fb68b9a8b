#pragma once
// The setup wizard: welcome, licence agreement, install folder with the desktop and menu
// options, the installation on its own thread with status line and running light, and the
// finish page that can start the installed program.

#include "kqsetupui_export.h"

#include "setup/installrun.h"
#include "setup/ui/setupsteps.h"

#include <QDialog>
#include <QString>

#include <memory>

class QPushButton;
class QStackedWidget;
class QTemporaryDir;
class CWelcomePage;
class CAgreementPage;
class CDestinationPage;
class CInstallingPage;
class CFinishPage;

// Starts the installed program; tests replace it.
class KQSETUPUI_EXPORT KQProgramLauncher
{
public:
    virtual ~KQProgramLauncher();
    // Starts the program without arguments and without waiting; false when it did not start.
    virtual bool Start(const QString& program);
};

class KQSETUPUI_EXPORT CSetupWizardDlg : public QDialog, private KQSetupStepWork
{
    Q_OBJECT
public:
    // setupFolder: the medium (Data/, DemoDB/, Help/).
    explicit CSetupWizardDlg(const QString& setupFolder, QWidget* parent = nullptr);
    ~CSetupWizardDlg() override;

    // Not owned; null puts the default back.
    void SetLauncher(KQProgramLauncher* launcher);
    // Called by the installation run before each step (tests stop it there); set before Next
    // on the destination page.
    void SetRunHook(std::function<void(int step)> hook) { m_runHook = std::move(hook); }

    const KQSetupModel& Model() const { return m_model; }
    KQSetupModel& Model() { return m_model; }
    const KQSetupSteps& Steps() const { return m_steps; }
    const KQInstallResult& Result() const { return m_result; }
    bool Installing() const { return m_thread != nullptr; }
    QString TempFolder() const;

    QPushButton* BackButton() const { return m_back; }
    QPushButton* NextButton() const { return m_next; }
    QPushButton* CancelButton() const { return m_cancel; }
    CWelcomePage* WelcomePage() const { return m_welcome; }
    CAgreementPage* AgreementPage() const { return m_agreement; }
    CDestinationPage* DestinationPage() const { return m_destination; }
    CInstallingPage* InstallingPage() const { return m_installing; }
    CFinishPage* FinishPage() const { return m_finish; }

    void OnNext();
    void OnBack();
    void ShowStep();
    void SetStatusText(const QString& text);

public slots:
    void reject() override;

private:
    // The steps' work.
    bool AgreementNext() override;
    bool HasPreviousInstall() override;
    bool AskReinstall() override;
    bool DestinationNext() override;
    void StartInstall() override;
    void Finish() override;
    void Close() override;

    void OnInstallFinished();
    void ApplyButtons();

    KQSetupModel m_model;
    KQSetupSteps m_steps;
    KQInstallResult m_result;
    std::unique_ptr<QTemporaryDir> m_temp;
    KQOstrandThread* m_thread = nullptr;
    std::function<void(int)> m_runHook;
    KQProgramLauncher m_defaultLauncher;
    KQProgramLauncher* m_launcher = &m_defaultLauncher;

    QStackedWidget* m_pages;
    QPushButton* m_back;
    QPushButton* m_next;
    QPushButton* m_cancel;
    CWelcomePage* m_welcome;
    CAgreementPage* m_agreement;
    CDestinationPage* m_destination;
    CInstallingPage* m_installing;
    CFinishPage* m_finish;
};

// The folder check before the space check: "" when the folder can be installed into, else the
// message.
KQSETUPUI_EXPORT QString KQCheckInstallFolderText(const QString& folder);
