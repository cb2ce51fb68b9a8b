/*
 * Asks for a recipient and a subject, builds the difference report as HTML and mails it.
 * OnInitDialog builds the controls and loads earlier addresses; OnSend then checks the input,
 * stores the address, reads the SMTP settings, builds the body and hands it to a sender. RunSender
 * does the sending on a worker thread while the window stays responsive. SetReport must come
 * before a send, since the kind it sets decides which lists the body is built from.
 */
#include "compare/ui/sendmaildlg.h"

#include "compare/smtp/smtpmessage.h"
#include "compare/smtp/smtpsender.h"
#include "compare/smtp/smtpsettings.h"
#include "compare/ui/dialogunits.h"
#include "compare/ui/findbox.h"
#include "compare/ui/waitcursor.h"
#include "platform/messagebox.h"
#include "platform/widgets/boxplacement.h"
#include "platform/registry.h"
#include "platform/wintypes.h"

#include <QComboBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>

#include <algorithm>
#include <thread>

namespace {

// The history fills the values MailAddress0 to MailAddress4.
constexpr int kHistorySize = 5;
const QString kCaption = QStringLiteral("Sending Report By Mail");

CSendMailDlg::SenderFactory& Factory()
{
    // While this is empty OnSend makes a plain KQSmtpSender; a factory set here supplies the
    // sender for all dialogs.
    static CSendMailDlg::SenderFactory factory;
    return factory;
}

QString HistoryValue(int i)
{
    return QStringLiteral("MailAddress%1").arg(i);
}

QLabel* RightLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

} // namespace

CSendMailDlg::CSendMailDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(kCaption);
    setObjectName(QStringLiteral("CSendMailDlg"));
}

CSendMailDlg::~CSendMailDlg() = default;

void CSendMailDlg::SetSenderFactory(SenderFactory factory)
{
    Factory() = std::move(factory);
}

void CSendMailDlg::SetReport(const KQDiffReportLists& lists, const KQDiffReportNames& names,
                             int kind)
{
    // The lists record holds pointers, so the grids and trees behind it must live until the dialog
    // is finished. The names are the dialog's own copy, which BuildBody changes.
    m_lists = lists;
    m_names = names;
    m_kind = kind;
}

void CSendMailDlg::OnInitDialog()
{
    // exec calls this each time; the guard keeps a second call from building the controls and the
    // layout again.
    if (m_initialised)
        return;
    m_initialised = true;

    m_recipient = new QComboBox(this);
    m_recipient->setObjectName(QStringLiteral("recipient"));
    m_recipient->setEditable(true);
    // Text typed by the user does not join the list on Enter; new entries come from StoreHistory.
    m_recipient->setInsertPolicy(QComboBox::NoInsert);
    m_recipient->setToolTip(QStringLiteral("Destination Email Address"));
    const QString section = QLatin1String(KQ_MAIL_SECTION);
    // Empty or refused values are skipped, so the entries close up: with only MailAddress0 and
    // MailAddress3 usable, the box holds two.
    for (int i = 0; i < kHistorySize; ++i) {
        const QString address = KQGetRegString(section, HistoryValue(i), QString(), 0);
        // A stored entry goes through the same check as a typed address.
        if (!address.isEmpty() && KQCheckMailAddress(address).isEmpty())
            m_recipient->addItem(address);
    }
    m_recipient->setCurrentIndex(m_recipient->count() > 0 ? 0 : -1);

    m_subjectEdit = new QLineEdit(this);
    m_subjectEdit->setObjectName(QStringLiteral("subject"));
    m_subjectEdit->setToolTip(QStringLiteral("Email Subject"));
    if (m_subject.isEmpty())
        m_subject = QStringLiteral("Brightwater Report");
    m_subjectEdit->setText(m_subject);

    m_send = new QPushButton(QStringLiteral("Send"), this);
    m_send->setObjectName(QStringLiteral("send"));
    m_send->setToolTip(QStringLiteral("Send Email"));
    // Without this, QDialog would make Send the button that Enter presses from the other fields.
    m_send->setAutoDefault(false);
    m_send->setDefault(false);
    m_send->setFixedWidth(std::max(50, m_send->sizeHint().width()));
    connect(m_send, &QPushButton::clicked, this, &CSendMailDlg::OnSend);

    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(3, 3, 3, 3);
    m_grid->setHorizontalSpacing(3);
    m_grid->addWidget(RightLabel(QStringLiteral("Send To:"), this), 0, 0);
    m_grid->addWidget(m_recipient, 0, 1);
    m_grid->addWidget(RightLabel(QStringLiteral("Subject:"), this), 1, 0);
    m_grid->addWidget(m_subjectEdit, 1, 1);
    int row = 2;
    // The password row exists only when a user name is stored. Otherwise Send moves up to row 2,
    // and OnSend skips the password because the field is missing.
    if (!KQReadSmtpSettings().userName.isEmpty()) {
        m_passwordLabel = RightLabel(QStringLiteral("Password:"), this);
        m_password = new QLineEdit(this);
        m_password->setObjectName(QStringLiteral("password"));
        m_password->setEchoMode(QLineEdit::Password);
        m_grid->addWidget(m_passwordLabel, row, 0);
        m_grid->addWidget(m_password, row, 1);
        ++row;
    }
    m_grid->addWidget(m_send, row, 1, Qt::AlignRight);
    m_grid->setColumnStretch(1, 1);

    // The width comes from the font and is held between 250 and 500 pixels: a result of 600
    // becomes 500. The height is taken from the layout instead, so it fits with or without the
    // password row.
    const int width = std::clamp(KQDialogUnitsToPixels(font(), 222, 62).width(), 250, 500);
    setMinimumWidth(250);
    setMaximumWidth(500);
    setFixedHeight(m_grid->sizeHint().height());
    resize(width, height());
    m_recipient->setFocus();
}

int CSendMailDlg::exec()
{
    OnInitDialog();
    return QDialog::exec();
}

void CSendMailDlg::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter sends only from the Send button; elsewhere it does nothing.
        if (m_send && focusWidget() == m_send)
            OnSend();
        // Accepted even when nothing is sent, so that the key does not travel on to a parent.
        event->accept();
        return;
    case Qt::Key_Escape:
        reject();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void CSendMailDlg::Refuse(const QString& text)
{
    KQMessageBox(this, kCaption, text, kq::KQ_IDR_MAINFRAME, kq::MB_OK | kq::MB_ICONEXCLAMATION);
}

void CSendMailDlg::StoreHistory(const QString& recipient)
{
    // The typed address first; the others after it, without the entries equal to it.
    QStringList history{recipient};
    // With a, b, c, d, e in the box, sending to c gives c, a, b, d, e, and sending to f gives f,
    // a, b, c, d, where e drops out. The comparison respects case, so two spellings are two
    // entries.
    for (int i = 0; i < m_recipient->count() && history.size() < kHistorySize; ++i) {
        const QString entry = m_recipient->itemText(i);
        if (entry != recipient)
            history << entry;
    }
    const QString section = QLatin1String(KQ_MAIL_SECTION);
    for (int i = 0; i < history.size(); ++i)
        KQSetRegString(section, HistoryValue(i), history.at(i));
    // The new list is complete before the box is cleared. Clearing also empties the edit line, and
    // selecting entry 0 puts the address back.
    m_recipient->clear();
    m_recipient->addItems(history);
    m_recipient->setCurrentIndex(0);
}

bool CSendMailDlg::HasInputs() const
{
    // This grouping must match the one in BuildBody, which passes these pointers on without a test
    // of its own. A kind outside 1 to 12 has no inputs.
    if (m_kind >= 1 && m_kind <= 5)
        return m_lists.single != nullptr;
    if ((m_kind >= 6 && m_kind <= 10) || m_kind == 12)
        return m_lists.left && m_lists.right;
    if (m_kind == 11)
        return m_lists.leftTree && m_lists.rightTree;
    return false;
}

QString CSendMailDlg::BuildBody()
{
    // Reset for each build, as the dialog can stay open after a failure and build the report
    // again.
    m_names.output = nullptr;
    m_names.written = 0;
    if (!HasInputs())
        return {};
    // HasInputs has already ruled out kinds below 1, so this means 1 to 4. The last return is left
    // with 6 to 10 and 12.
    if (m_kind <= 4)
        return KQBuildHtmlPropertiesReport(m_lists.single, &m_names, m_kind);
    if (m_kind == 5)
        return KQBuildHtmlRecordReport(m_lists.single, &m_names);
    if (m_kind == 11)
        return KQBuildHtmlListReport(m_lists.leftTree, m_lists.rightTree, &m_names, m_kind);
    return KQBuildHtmlListReport(m_lists.left, m_lists.right, &m_names, m_kind);
}

void CSendMailDlg::OnSend()
{
    const QString recipient = m_recipient->currentText().trimmed();
    const QString subject = m_subjectEdit->text();
    auto missing = [this](const char* what) {
        Refuse(QStringLiteral("Cannot send the report: no %1.").arg(QLatin1String(what)));
    };
    if (recipient.isEmpty())
        return missing("recipient address");
    // Nothing with a line break or a control reaches the history or the server.
    for (const QString& invalid : {KQCheckMailAddress(recipient), KQCheckMailSubject(subject)})
        if (!invalid.isEmpty())
            return Refuse(invalid);
    // Stored before the send, so the address is kept even if the send fails.
    StoreHistory(recipient);
    // This closes the dialog with its own result code and no message box, so it is up to the
    // caller to tell the user.
    if (!HasInputs()) {
        done(KQ_SENDMAIL_MISSING_INPUT);
        return;
    }
    // Read anew on each try, so a setting corrected while the dialog is open counts for the next
    // one.
    const KQSmtpSettings settings = KQReadSmtpSettings();
    if (settings.server.isEmpty())
        return missing("SMTP server name");
    if (settings.sender.isEmpty())
        return missing("sender address");
    QString body;
    {
        // The block ends the wait cursor before a message box or the progress window appears.
        KQWaitCursor wait;
        body = BuildBody();
    }
    if (body.isEmpty())
        return missing("report text");

    // A factory must return a sender, because the result is used without a null test.
    std::unique_ptr<KQSmtpSender> sender =
        Factory() ? Factory()(settings.server, settings.sender)
                  : std::make_unique<KQSmtpSender>(settings.server, settings.sender);
    sender->SetSettings(settings);
    if (m_password) {
        // The password serves this one send: the sender wipes its copy, the row is emptied.
        sender->SetPassword(m_password->text());
        // After a failed send the user has to type the password again.
        m_password->clear();
    }
    // The sender is owned here and RunSender joins its worker before returning, so the raw pointer
    // stays valid throughout.
    if (RunSender(sender.get(), recipient, subject, body)) {
        done(kq::IDOK);
        return;
    }
    // The dialog stays for another try.
    Refuse(sender->GetLastError());
}

bool CSendMailDlg::RunSender(KQSmtpSender* sender, const QString& recipient, const QString& subject,
                             const QString& body)
{
    // A range from 0 to 0 shows a busy bar, as the progress of a send is not measured.
    QProgressDialog progress(QStringLiteral("Sending Report By Mail..."), QStringLiteral("Cancel"),
                             0, 0, this);
    progress.setObjectName(QStringLiteral("sending"));
    progress.setWindowTitle(kCaption);
    progress.setMinimumWidth(KQTitleBarWidth(&progress));
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    // Cancel, Escape and the close box all stop the worker; the window waits for it all the same.
    connect(&progress, &QProgressDialog::canceled, this, [sender] { sender->Cancel(); });
    // One user action can raise both signals, so Cancel may run twice, and it runs on the window's
    // thread while SendMail works on the other. The sender has to bear both.
    connect(&progress, &QDialog::finished, this, [sender] { sender->Cancel(); });

    // The worker reports back by a queued call; the dialog joins it only after that.
    QEventLoop loop;
    // The worker writes this before it ends and it is read after the join, which orders the two
    // accesses without a lock.
    int sent = 0;
    std::thread worker([&] {
        sent = sender->SendMail(recipient, subject, body);
        // A worker that finishes before loop.exec starts is no problem: the queued call waits and
        // ends the loop once it runs. A direct quit at that moment would be lost and the loop
        // would not end.
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    progress.show();
    // The nested loop keeps the window painting and Cancel working during the send.
    loop.exec();
    // Needed on the way out: destroying a thread that is still joinable ends the program, and the
    // worker uses locals of this function.
    worker.join();
    progress.hide();
    return sent != 0;
}
