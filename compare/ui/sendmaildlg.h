#pragma once
// The report mail dialog: the user picks or types the recipient (a history of five addresses)
// and the subject, and Send mails the HTML report of what the calling dialog shows. The body is
// built here on the user-interface thread; the SMTP session runs on a worker under a modal
// "Sending Report By Mail..." window whose Cancel stops it. Server, port, security, sender and
// login name come from the registry (section EMail); when a login name is set the dialog asks
// for the password, which is used for that one send and never stored.

#include "compare/reports/diffreport.h"
#include "compare/reports/htmlreport.h"
#include "kqcompareui_export.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <memory>

class KQSmtpSender;
class QComboBox;
class QGridLayout;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

// The dialog's result when the report's inputs for its kind were missing (nothing was sent).
inline constexpr int KQ_SENDMAIL_MISSING_INPUT = 3;

class KQCOMPAREUI_EXPORT CSendMailDlg : public QDialog
{
    Q_OBJECT
public:
    // Makes the sender of one send (tests record instead of sending).
    using SenderFactory =
        std::function<std::unique_ptr<KQSmtpSender>(const QString& server, const QString& sender)>;

    explicit CSendMailDlg(QWidget* parent = nullptr);
    ~CSendMailDlg() override;

    // ---- the caller's settings, before exec(): the lists of the report kind (kinds 1 to 5 the
    // record details dialog's list, 6 to 10 and 12 the twin lists, 11 the package tree lists)
    // and the names; the dialog clears the names' output and written flag itself.
    void SetReport(const KQDiffReportLists& lists, const KQDiffReportNames& names, int kind);
    void SetSubject(const QString& subject) { m_subject = subject; }

    // Fills the controls from the registry (once), then runs the dialog: IDOK once the mail was
    // sent, KQ_SENDMAIL_MISSING_INPUT after a Send without the kind's lists, else rejected.
    int exec() override;
    // What exec() does before it runs; tests call it to look at a dialog they show themselves.
    void OnInitDialog();

    // The Send button's work.
    void OnSend();
    // The HTML body of the report (empty without the kind's lists).
    QString BuildBody();

    static void SetSenderFactory(SenderFactory factory);

    QComboBox* GetRecipientBox() const { return m_recipient; }
    QLineEdit* GetSubjectEdit() const { return m_subjectEdit; }
    QLineEdit* GetPasswordEdit() const { return m_password; } // null without a login name
    QPushButton* GetSendButton() const { return m_send; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool HasInputs() const;
    bool RunSender(KQSmtpSender* sender, const QString& recipient, const QString& subject,
                   const QString& body);
    void StoreHistory(const QString& recipient);
    void Refuse(const QString& text);

    QComboBox* m_recipient = nullptr;
    QLineEdit* m_subjectEdit = nullptr;
    QLabel* m_passwordLabel = nullptr;
    QLineEdit* m_password = nullptr;
    QPushButton* m_send = nullptr;
    QGridLayout* m_grid = nullptr;

    QString m_subject;
    KQDiffReportLists m_lists;
    KQDiffReportNames m_names;
    int m_kind = 0;
    bool m_initialised = false;
};
