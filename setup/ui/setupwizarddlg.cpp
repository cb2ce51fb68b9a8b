/*
 * Drives the setup from the first page to the started program. A click goes through OnNext to
 * KQSetupSteps::Next, which calls back into this dialog's overrides for the work and settles the
 * step that ShowStep then displays. The pages and the overrides share m_model, from which the
 * install thread is built once the destination is accepted. m_thread is non-null from then until
 * OnInstallFinished has collected the result, and reject reads it to tell a cancel of the run from
 * a plain close.
 */
#include "setup/ui/setupwizarddlg.h"

#include "platform/messagebox.h"
#include "platform/wintypes.h"
#include "setup/installactions.h"
#include "setup/setuparchive.h"
#include "setup/ui/setuppages.h"
#include "tools/ui/brandpictures.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>

namespace {

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

void InstallBox(const QString& text)
{
    KQMessageBox(nullptr, S("VYM Install"), text, 128, kq::MB_OK);
}

} // namespace

KQProgramLauncher::~KQProgramLauncher() = default;

bool KQProgramLauncher::Start(const QString& program)
{
    // The program is detached, so it keeps running after setup has exited.
    return QProcess::startDetached(program, {});
}

QString KQCheckInstallFolderText(const QString& folder)
{
    // An empty text, a relative path such as apps/vym and a path such as /opt/a=b are refused
    // here; the loop below adds control characters such as a tab or line break.
    bool bad = folder.isEmpty() || !QDir::isAbsolutePath(folder) || folder.contains(QLatin1Char('='));
    for (const QChar c : folder)
        bad = bad || c.category() == QChar::Other_Control;
    if (!bad)
        return {};
    return S("Setup cannot install into '%1'. Choose a full folder path without \"=\" or control "
             "characters.")
        .arg(folder);
}

CSetupWizardDlg::CSetupWizardDlg(const QString& setupFolder, QWidget* parent) : QDialog(parent)
{
    // The pages receive a pointer to m_model in their constructors, so the model gets its
    // locations and default folder first.
    m_model.setupFolder = setupFolder;
    m_model.locations = KQMakeInstallLocations(KQCurrentInstallScope());
    m_model.installFolder = m_model.locations.defaultInstallFolder;
    setWindowTitle(S("Orvandel Software Setup "));
    setWindowIcon(KQDrawProgramIcon());
    setFixedSize(500, 360);

    m_pages = new QStackedWidget(this);
    m_pages->setGeometry(KQSetupGrid(0, 0, 330, 194));
    m_welcome = new CWelcomePage(&m_model, m_pages);
    m_agreement = new CAgreementPage(&m_model, m_pages);
    m_destination = new CDestinationPage(&m_model, m_pages);
    m_installing = new CInstallingPage(&m_model, m_pages);
    m_finish = new CFinishPage(&m_model, m_pages);
    for (QWidget* page : {static_cast<QWidget*>(m_welcome), static_cast<QWidget*>(m_agreement),
                          static_cast<QWidget*>(m_destination), static_cast<QWidget*>(m_installing),
                          static_cast<QWidget*>(m_finish)})
        m_pages->addWidget(page);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(KQSetupGrid(5, 196, 322, 2));
    m_back = new QPushButton(S("<< Back"), this);
    m_back->setGeometry(KQSetupGrid(159, 201, 50, 14));
    m_next = new QPushButton(S("Next >>"), this);
    m_next->setGeometry(KQSetupGrid(213, 201, 50, 14));
    m_next->setDefault(true);
    m_cancel = new QPushButton(S("Cancel"), this);
    m_cancel->setGeometry(KQSetupGrid(274, 201, 50, 14));
    connect(m_back, &QPushButton::clicked, this, &CSetupWizardDlg::OnBack);
    connect(m_next, &QPushButton::clicked, this, &CSetupWizardDlg::OnNext);
    connect(m_cancel, &QPushButton::clicked, this, &CSetupWizardDlg::reject);
    connect(m_agreement, &CAgreementPage::acceptedChanged, this, [this](bool accepted) {
        m_steps.SetAccepted(accepted);
        ApplyButtons();
    });
    ShowStep();
}

CSetupWizardDlg::~CSetupWizardDlg()
{
    // The window closes only after the run has ended; a wizard destroyed under a running
    // installation stops it and waits for it.
    if (m_thread) {
        // Members are destroyed after this body, so waiting here keeps the model and the temporary
        // folder in place until the run has returned.
        m_thread->Run().RequestStop();
        m_thread->wait();
        delete m_thread;
    }
}

void CSetupWizardDlg::SetLauncher(KQProgramLauncher* launcher)
{
    m_launcher = launcher ? launcher : &m_defaultLauncher;
}

QString CSetupWizardDlg::TempFolder() const
{
    return m_temp ? m_temp->path() : QString();
}

void CSetupWizardDlg::ApplyButtons()
{
    const KQSetupButtons b = m_steps.Buttons();
    m_back->setVisible(b.backVisible);
    m_back->setEnabled(b.backEnabled);
    m_next->setVisible(b.nextVisible);
    m_next->setEnabled(b.nextEnabled);
    m_next->setText(b.nextText);
    m_cancel->setVisible(b.cancelVisible);
    m_cancel->setEnabled(b.cancelEnabled);
}

void CSetupWizardDlg::ShowStep()
{
    QWidget* page = m_welcome;
    switch (m_steps.CurrentStep()) {
    case KQSetupSteps::Agreement:
        page = m_agreement;
        break;
    case KQSetupSteps::Destination:
        page = m_destination;
        break;
    case KQSetupSteps::Installing:
        page = m_installing;
        break;
    case KQSetupSteps::Finish:
        page = m_finish;
        break;
    default:
        break;
    }
    m_pages->setCurrentWidget(page);
    ApplyButtons();
}

void CSetupWizardDlg::OnNext()
{
    // Close is queued, so a further click can still arrive before the window goes; it must not
    // start the step's work again.
    if (m_steps.Closing())
        return;
    const int before = m_steps.CurrentStep();
    m_steps.Next(this);
    // Finish has accepted the dialog already, and a closing wizard keeps its current page, so
    // neither shows a step.
    if (before == KQSetupSteps::Finish || m_steps.Closing())
        return;
    ShowStep();
    if (m_steps.CurrentStep() == KQSetupSteps::Installing && before == KQSetupSteps::Destination
        && !m_thread) {
        // The destination page is hidden now and has given its folder to the model.
        m_model.reinstall = m_steps.Reinstall();
        // The hook and both connections are in place before start, since the run may send its
        // first text at once. The queued connections bring the slots to the dialog's thread, where
        // widgets may be touched.
        auto* thread = new KQOstrandThread(m_model);
        thread->Run().beforeStep = m_runHook;
        connect(&thread->Run(), &KQInstallRun::statusText, this, &CSetupWizardDlg::SetStatusText,
                Qt::QueuedConnection);
        connect(thread, &QThread::finished, this, &CSetupWizardDlg::OnInstallFinished,
                Qt::QueuedConnection);
        m_thread = thread;
        thread->start();
    }
}

void CSetupWizardDlg::OnBack()
{
    m_steps.Back();
    ShowStep();
}

void CSetupWizardDlg::SetStatusText(const QString& text)
{
    // A text the run sent before it saw the stop does not replace "Canceling...".
    if (m_steps.Canceling())
        return;
    m_installing->SetStatus(text);
}

void CSetupWizardDlg::reject()
{
    // Cancel, Escape and the window's close button all end here. Returning without QDialog::reject
    // keeps the window open while the run winds down; a second request changes nothing because
    // Canceling is already set.
    if (m_thread) {
        // The run takes off what it made and ends; the window closes when it has.
        if (!m_steps.Canceling()) {
            m_steps.SetCanceling(true);
            m_thread->Run().RequestStop();
            m_installing->SetStatus(S("Canceling..."));
            ApplyButtons();
        }
        return;
    }
    QDialog::reject();
}

void CSetupWizardDlg::OnInstallFinished()
{
    if (!m_thread)
        return;
    m_thread->wait(); // finished() has been sent: run() has returned
    // The result is taken before the thread that holds the run is deleted. Clearing m_thread then
    // lets reject close the window again.
    m_result = m_thread->Run().Result();
    delete m_thread;
    m_thread = nullptr;
    if (m_result.outcome == KQInstallResult::Canceled) {
        QDialog::reject();
        return;
    }
    // Cancel may have been pressed and the run still ended with another outcome; that result goes
    // to the finish page like any other.
    m_steps.SetCanceling(false);
    const QFileInfo program(m_result.programPath);
    m_finish->SetResult(m_result, program.isFile() && program.isExecutable());
    m_steps.SetStep(KQSetupSteps::Finish);
    ShowStep();
}

bool CSetupWizardDlg::AgreementNext()
{
    // A private folder for the members; removed with the wizard.
    if (!m_temp) {
        m_temp = std::make_unique<QTemporaryDir>(QDir::tempPath() + S("/ostrand-XXXXXX"));
        if (!m_temp->isValid()) {
            m_temp.reset();
            InstallBox(S("compressed file is incorrect"));
            return false;
        }
    }
    // Coming back to the agreement step reuses the folder made earlier, and the archive is
    // unpacked into it again.
    m_model.tempFolder = m_temp->path();
    const QString archive = QDir(m_model.setupFolder).filePath(S("Data/SETUPDATA.pxa"));
    if (!KQUnpackArchive(archive, m_model.tempFolder)) {
        InstallBox(S("compressed file is incorrect"));
        return false;
    }
    KQSetupProductInfo row;
    // Zero is the one success code here. The row reaches the model only after this check, so a
    // failure leaves the model's product as it was.
    if (KQSelectSetupProduct(m_model.tempFolder, &row) != 0) {
        InstallBox(S("uncompressed file is incorrect"));
        return false;
    }
    m_model.product = row;
    setWindowTitle(S("Orvandel Software Setup") + row.captionSuffix);
    // HasPreviousInstall searches by this name, so it must be set before the step machine asks for
    // the old install.
    m_model.productKeyName = row.displayName;
    return true;
}

bool CSetupWizardDlg::HasPreviousInstall()
{
    m_model.oldInstallFolder = KQFindPreviousInstall(m_model.locations, m_model.productKeyName);
    return !m_model.oldInstallFolder.isEmpty();
}

bool CSetupWizardDlg::AskReinstall()
{
    return KQMessageBox(nullptr, S("VYM Install"),
                        KQInstallStatus::ReinstallQuestion(),
                        128, kq::MB_YESNO)
           == kq::IDYES;
}

bool CSetupWizardDlg::DestinationNext()
{
    m_model.desktopShortcut = m_destination->DesktopBox()->isChecked() ? 1 : 0;
    m_model.menuGroup = m_destination->MenuBox()->isChecked() ? 1 : 0;
    // The folder as typed, before it is checked.
    m_model.installFolder = m_destination->FolderEdit()->text();
    const QString refused = KQCheckInstallFolderText(m_model.installFolder);
    if (!refused.isEmpty()) {
        InstallBox(refused);
        return false;
    }
    // The size comes from the setup folder, not from the target. The chosen folder may not exist
    // yet, so the message names the nearest existing one.
    const std::int64_t need = KQGetInstallSize(m_model.setupFolder);
    if (!KQHasFreeSpace(m_model.installFolder, need)) {
        InstallBox(S("Free Space on a disk %1 is not enough \n%2 bytes are need")
                       .arg(KQNearestExistingFolder(m_model.installFolder))
                       .arg(static_cast<qlonglong>(need)));
        return false;
    }
    return true;
}

void CSetupWizardDlg::StartInstall()
{
    // The thread starts in OnNext once the installing page is shown.
}

void CSetupWizardDlg::Finish()
{
    // A failed start is only reported: the installation is done, so the dialog is accepted either
    // way.
    if (m_finish->LaunchChecked() && !m_launcher->Start(m_result.programPath))
        InstallBox(S("Could not start '%1'.").arg(m_result.programPath));
    accept();
}

void CSetupWizardDlg::Close()
{
    // Runs after OnNext has unwound, so the dialog does not close in the middle of a step's work.
    QMetaObject::invokeMethod(this, [this] { QDialog::reject(); }, Qt::QueuedConnection);
}
