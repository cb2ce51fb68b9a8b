// The report mail dialog offscreen: the recipient history, the refusals that keep the dialog
// open, the body of each report kind, the password row, its keys, the sending window, and the
// Send Email commands of the record details dialog gated by the mail settings.

#include "compare/jobs/diffrules.h"
#include "compare/reports/htmlreport.h"
#include "compare/jobs/listrows.h"
#include "compare/jobs/singldiffrules.h"
#include "compare/smtp/smtpsender.h"
#include "compare/ui/difflistctrl.h"
#include "compare/ui/sendmaildlg.h"
#include "compare/ui/singldiffdlg.h"
#include "controls/recordlistctrl.h"
#include "core/appcontext.h"
#include "core/lists/itemlistmodel.h"
#include "dbaccess/schema/datarowitem.h"
#include "diffdlgfixture.h"
#include "platform/registry.h"
#include "platform/wintypes.h"

#include "support/screenshot.h"
#include "support/scriptedboxes.h"
#include "support/scriptedsmtpserver.h"
#include "support/testenv.h"
#include "support/whenshown.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>

namespace {

// Settings section the tests fill before they open a dialog: the recipient history, server name,
// sender address, login name and port are stored under it.
const QString kMail = QStringLiteral("EMail");

// What the dialog handed to the sender.
struct Sent
{
    // Counts the calls of SendMail, failed ones included, so a failure followed by a good second
    // try gives 2.
    int calls = 0;
    QString server, sender, recipient, subject, body, password;
    QString error; // set: the send fails with it
};

// Takes the place of the SMTP sender and writes what it gets into a Sent that belongs to the
// fixture. The factory gives the sender away as a unique_ptr, so the test can't count on it still
// existing when the checks run.
class RecordingSender : public KQSmtpSender
{
public:
    RecordingSender(const QString& server, const QString& sender, Sent* sent)
        : KQSmtpSender(server, sender), m_sent(sent)
    {
        // Recorded on construction, before any mail goes out. A filled server or sender is
        // therefore no proof of a send; calls is.
        sent->server = server;
        sent->sender = sender;
    }
    void SetPassword(const QString& password) override { m_sent->password = password; }
    int SendMail(const QString& recipient, const QString& subject, const QString& body) override
    {
        // Counted before the outcome is chosen, so the failing path below is counted too.
        ++m_sent->calls;
        m_sent->recipient = recipient;
        m_sent->subject = subject;
        m_sent->body = body;
        if (m_sent->error.isEmpty())
            return 1;
        // The text goes where the caller looks up the reason for a 0 result;
        // AFailedSendShowsTheErrorAndStays expects exactly this text in the message box.
        SetLastError(m_sent->error);
        return 0;
    }

private:
    // Not owned. It points at the fixture's member, which has to outlive the sender.
    Sent* m_sent;
};

// Gives each test known mail settings, a recording sender in place of the network, and a two-row
// properties list to report. A test that needs other settings writes them before it calls
// Dialog(), because the dialog takes them up when it opens.
class SendMail : public testing::Test
{
protected:
    void SetUp() override
    {
        // Sending writes these five values, so without clearing them the addresses of an earlier
        // test would be offered in the next one.
        for (int i = 0; i < 5; ++i)
            KQSetRegString(kMail, QStringLiteral("MailAddress%1").arg(i), QString());
        KQSetRegString(kMail, QStringLiteral("SMTPServerName"), QStringLiteral("127.0.0.1"));
        KQSetRegString(kMail, QStringLiteral("LocalEmailAddress"),
                       QStringLiteral("a@example.test"));
        // An empty login name means that the dialog has no password row;
        // ThePasswordRowOnlyWithALoginName sets one to get it.
        KQSetRegString(kMail, QStringLiteral("SMTPUserName"), QString());
        KQSetRegDword(kMail, QStringLiteral("SMTPPort"), 25);
        // The factory is set on the class, not on one dialog, and the lambda holds this fixture.
        // It must be in place before a send and be taken back in TearDown.
        CSendMailDlg::SetSenderFactory([this](const QString& server, const QString& sender) {
            return std::make_unique<RecordingSender>(server, sender, &sent);
        });
        list.InsertColumn(0, QStringLiteral("Properties"));
        list.InsertColumn(1, QStringLiteral(" 'shop'"));
        list.InsertColumn(2, QStringLiteral(" 'shop2'"));
        list.AppendRow({QStringLiteral("Name"), QStringLiteral("fk_a"), QStringLiteral("fk_a")}, 0);
        // The angle brackets in <NO ACTION> are there for the body test, which looks for them
        // escaped as &lt;NO ACTION&gt;.
        list.AppendRow(
            {QStringLiteral("On delete"), QStringLiteral("CASCADE"), QStringLiteral("<NO ACTION>")},
            KQ_MARK_DIFFERENT);
        names.leftCaption = QStringLiteral("shop [main]");
        names.rightCaption = QStringLiteral("shop2 [main]");
        names.leftTable = QStringLiteral("orders");
        names.rightTable = QStringLiteral("orders");
    }
    // The factory would otherwise outlast the fixture and keep a pointer to a destroyed Sent.
    void TearDown() override { CSendMailDlg::SetSenderFactory({}); }

    // A dialog for the foreign-key properties report, shown.
    std::unique_ptr<CSendMailDlg> Dialog(int kind = 4)
    {
        // The report is set before OnInitDialog, and the window is shown last. The report refers
        // to the fixture's list by pointer, so the dialog must not outlive the fixture.
        auto d = std::make_unique<CSendMailDlg>();
        KQDiffReportLists lists;
        lists.single = &list;
        d->SetReport(lists, names, kind);
        d->OnInitDialog();
        d->show();
        return d;
    }
    // Types the recipient over whatever the history preselected and clicks Send. The callers check
    // the result straight afterwards, so they rely on the click being handled, the sending
    // included, before this returns.
    static void Send(CSendMailDlg& d, const QString& recipient)
    {
        d.GetRecipientBox()->setEditText(recipient);
        QTest::mouseClick(d.GetSendButton(), Qt::LeftButton);
    }
    // Reads the five history values by index; a value that does not exist comes back as an empty
    // string, so the list has five entries in any case.
    static QStringList StoredHistory()
    {
        QStringList out;
        for (int i = 0; i < 5; ++i)
            out << KQGetRegString(kMail, QStringLiteral("MailAddress%1").arg(i), QString(), 0);
        return out;
    }

    Sent sent;
    KQItemListModel list;
    KQDiffReportNames names;
    kqtest::ScriptedBoxes boxes;
};

// One run of the history: what is stored before the dialog opens, what the box then offers, the
// address typed, and the five stored values after the send.
struct HistoryCase
{
    const char* name;
    QStringList stored; // MailAddress0..4
    QStringList offered;
    QString typed;
    QStringList after;
};

// After a send the history is the typed address, then the offered ones other than it, at most
// five. They are written from index 0, and values past the end of that list keep what they had.
// With a, three empty values and z stored, a and z are offered; typing c writes c, a, z to 0 to 2,
// and index 4 still holds z, which is now there twice. The comparison respects case, and empty
// entries or ones with a line break are not offered.
const HistoryCase kHistoryCases[] = {
    {"new_address_first",
     {"a@x.test", "b@x.test", "", "", ""},
     {"a@x.test", "b@x.test"},
     "c@x.test",
     {"c@x.test", "a@x.test", "b@x.test", "", ""}},
    {"known_address_moves_up",
     {"a@x.test", "b@x.test", "", "", ""},
     {"a@x.test", "b@x.test"},
     "b@x.test",
     {"b@x.test", "a@x.test", "", "", ""}},
    // The local part may be case-sensitive: the old entry stays.
    {"other_case_kept",
     {"a@x.test", "b@x.test", "", "", ""},
     {"a@x.test", "b@x.test"},
     "B@x.test",
     {"B@x.test", "a@x.test", "b@x.test", "", ""}},
    {"sixth_drops_the_oldest",
     {"1@x.test", "2@x.test", "3@x.test", "4@x.test", "5@x.test"},
     {"1@x.test", "2@x.test", "3@x.test", "4@x.test", "5@x.test"},
     "6@x.test",
     {"6@x.test", "1@x.test", "2@x.test", "3@x.test", "4@x.test"}},
    {"values_beyond_the_list_untouched",
     {"a@x.test", "", "", "", "z@x.test"},
     {"a@x.test", "z@x.test"},
     "c@x.test",
     {"c@x.test", "a@x.test", "z@x.test", "", "z@x.test"}},
    {"stored_entry_with_a_line_break_not_offered",
     {"a@x.test", "b@x.test>\r\nRCPT TO:<evil@x.test", "", "", ""},
     {"a@x.test"},
     "c@x.test",
     {"c@x.test", "a@x.test", "", "", ""}},
};

// Adds only the parameter interface, because SendMail already derives from testing::Test;
// TestWithParam would bring in that base a second time.
class History : public SendMail, public testing::WithParamInterface<HistoryCase>
{
};

TEST_P(History, TypedAddressFirstThenTheOthers)
{
    const HistoryCase& c = GetParam();
    // Replaces the empty values from SetUp. This has to come before Dialog(), which fills the box
    // from them.
    for (int i = 0; i < 5; ++i)
        KQSetRegString(kMail, QStringLiteral("MailAddress%1").arg(i), c.stored.at(i));
    auto d = Dialog();
    QStringList offered;
    for (int i = 0; i < d->GetRecipientBox()->count(); ++i)
        offered << d->GetRecipientBox()->itemText(i);
    EXPECT_EQ(offered, c.offered);
    // The first offered address is preselected. value(0) yields an empty string for an empty list,
    // where at(0) would be out of range.
    EXPECT_EQ(d->GetRecipientBox()->currentText(), c.offered.value(0));
    kqtest::SaveScreenshot(d.get(), QStringLiteral("history"));
    Send(*d, c.typed);
    EXPECT_EQ(sent.calls, 1);
    EXPECT_EQ(sent.recipient, c.typed);
    EXPECT_EQ(StoredHistory(), c.after);
    EXPECT_EQ(d->result(), kq::IDOK);
    EXPECT_FALSE(d->isVisible());
}

// The name field becomes part of the test name, so it must be unique among the cases and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, History, testing::ValuesIn(kHistoryCases),
                         KQ_PARAM_NAME(HistoryCase, name));

// A set of inputs the dialog must refuse, with the exact text of the box it shows.
struct RefusalCase
{
    const char* name;
    QString recipient;
    QString subject;
    const char* server;
    const char* senderAddress;
    QString message;
};

// In each case one input is bad and the others are good, so the message can be put down to that
// input. The line breaks matter because SMTP commands and mail headers end at one: the rest of the
// recipient would be read as a DATA command, and the rest of the subject as a Bcc header.
const RefusalCase kRefusals[] = {
    {"no_recipient", "", "Brightwater Report", "127.0.0.1", "a@example.test",
     "Cannot send the report: no recipient address."},
    {"no_server", "b@x.test", "Brightwater Report", "", "a@example.test",
     "Cannot send the report: no SMTP server name."},
    {"no_sender", "b@x.test", "Brightwater Report", "127.0.0.1", "",
     "Cannot send the report: no sender address."},
    {"recipient_with_line_break", "b@x.test\r\nDATA", "Brightwater Report", "127.0.0.1",
     "a@example.test", "Invalid e-mail address: b@x.test\r\nDATA"},
    {"subject_with_line_break", "b@x.test", "x\r\nBcc: c@x.test", "127.0.0.1", "a@example.test",
     "The subject must be one line."},
};

class Refusal : public SendMail, public testing::WithParamInterface<RefusalCase>
{
};

TEST_P(Refusal, ShowsWhyAndStaysOpenWithoutSending)
{
    const RefusalCase& c = GetParam();
    KQSetRegString(kMail, QStringLiteral("SMTPServerName"), QLatin1String(c.server));
    KQSetRegString(kMail, QStringLiteral("LocalEmailAddress"), QLatin1String(c.senderAddress));
    auto d = Dialog();
    d->GetSubjectEdit()->setText(c.subject);
    Send(*d, c.recipient);
    // Compares the whole list of boxes, so a second message after the first would fail the test
    // too.
    EXPECT_EQ(boxes.Texts(), QStringList{c.message});
    EXPECT_EQ(sent.calls, 0);
    EXPECT_TRUE(d->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Cases, Refusal, testing::ValuesIn(kRefusals),
                         KQ_PARAM_NAME(RefusalCase, name));

TEST_F(SendMail, AFailedSendShowsTheErrorAndStays)
{
    // The recording sender looks at this text at the moment of the send. Clearing it later is
    // therefore enough to let the second try through the same dialog succeed.
    sent.error = QStringLiteral("No Error Number is matched with 550 no such user");
    auto d = Dialog();
    Send(*d, QStringLiteral("b@x.test"));
    EXPECT_EQ(sent.calls, 1);
    EXPECT_EQ(boxes.Texts(), QStringList{sent.error});
    EXPECT_TRUE(d->isVisible());
    // Another try goes out.
    sent.error.clear();
    Send(*d, QStringLiteral("c@x.test"));
    EXPECT_EQ(sent.calls, 2);
    EXPECT_EQ(d->result(), kq::IDOK);
}

TEST_F(SendMail, EachKindMailsItsOwnBody)
{
    // Kind 4: the single-object body, with the default subject and the stored server.
    auto d = Dialog(4);
    EXPECT_EQ(d->GetSubjectEdit()->text(), QStringLiteral("Brightwater Report"));
    Send(*d, QStringLiteral("b@x.test"));
    ASSERT_EQ(sent.calls, 1);
    // The expected body comes from the same builder the dialog should use, so this checks which
    // builder and arguments are chosen, not the layout. The next check makes sure that real cell
    // content is in it.
    EXPECT_EQ(sent.body, KQBuildHtmlPropertiesReport(&list, &names, 4));
    EXPECT_TRUE(sent.body.contains(QStringLiteral("&lt;NO ACTION&gt;")));
    EXPECT_EQ(sent.subject, QStringLiteral("Brightwater Report"));
    EXPECT_EQ(sent.server, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(sent.sender, QStringLiteral("a@example.test"));

    // Kind 10: the twin lists.
    KQGridData left;
    KQGridData right;
    // Both grids get two columns, one for each of the two cells in the row added below.
    for (KQGridData* g : {&left, &right}) {
        g->InsertColumn(0, QStringLiteral("id"));
        g->InsertColumn(1, QStringLiteral("name"));
    }
    const QStringList row = {QStringLiteral("1"), QStringLiteral("Widget & Co")};
    ASSERT_GE(KQAppendListRow(&left, &row, KQ_MARK_DIFFERENT), 0);
    ASSERT_GE(KQAppendListRow(&right, &row, KQ_MARK_DIFFERENT), 0);
    // Built by hand, because Dialog() passes on the single list, while this kind needs the left
    // and right ones.
    CSendMailDlg lists;
    KQDiffReportLists twin;
    twin.left = &left;
    twin.right = &right;
    lists.SetReport(twin, names, 10);
    lists.OnInitDialog();
    lists.show();
    Send(lists, QStringLiteral("b@x.test"));
    // The counter runs on across both dialogs, and the second send has overwritten the recorded
    // body of the first.
    ASSERT_EQ(sent.calls, 2);
    KQDiffReportNames copy = names;
    EXPECT_EQ(sent.body, KQBuildHtmlListReport(&left, &right, &copy, 10));
    EXPECT_TRUE(sent.body.contains(QStringLiteral("Widget &amp; Co")));
}

TEST_F(SendMail, MissingListsEndWithThreeAndSendNothing)
{
    CSendMailDlg d;
    // Kind 10 needs the twin lists, but the default-made struct supplies none, so the dialog
    // closes with its own result code in place of IDOK.
    d.SetReport(KQDiffReportLists(), names, 10);
    d.OnInitDialog();
    d.show();
    Send(d, QStringLiteral("b@x.test"));
    EXPECT_EQ(d.result(), KQ_SENDMAIL_MISSING_INPUT);
    EXPECT_EQ(sent.calls, 0);
    // The address is kept although nothing was mailed: the history is stored even when the send
    // ends for lack of input.
    EXPECT_EQ(StoredHistory().front(), QStringLiteral("b@x.test"));
}

TEST_F(SendMail, ThePasswordRowOnlyWithALoginName)
{
    {
        // The inner block destroys this dialog before the login name is set; whether there is a
        // password row is settled when a dialog opens.
        auto d = Dialog();
        EXPECT_EQ(d->GetPasswordEdit(), nullptr);
    }
    KQSetRegString(kMail, QStringLiteral("SMTPUserName"), QStringLiteral("mailer"));
    auto d = Dialog();
    ASSERT_NE(d->GetPasswordEdit(), nullptr);
    EXPECT_EQ(d->GetPasswordEdit()->echoMode(), QLineEdit::Password);
    // Dialog() makes a temporary here that lives until the comparison is done; it lends the height
    // of one edit row as the measure.
    EXPECT_GT(d->height(), Dialog()->GetSubjectEdit()->height() * 3);
    d->GetPasswordEdit()->setText(QStringLiteral("pw-dialog-5521"));
    kqtest::SaveScreenshot(d.get(), QStringLiteral("password"));
    // A failing send keeps the dialog open, so the password field can still be examined after it.
    sent.error = QStringLiteral("No Error Number is matched with 535 bad credentials");
    Send(*d, QStringLiteral("b@x.test"));
    EXPECT_EQ(sent.password, QStringLiteral("pw-dialog-5521"));
    // Used for that one send: the row is empty for the next try.
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(d->GetPasswordEdit()->text().isEmpty());
    EXPECT_EQ(boxes.Texts(), QStringList{sent.error});
    // Nothing of it is kept in the settings.
    QStringList values;
    // Goes through the section by the names found there, so the password would be noticed under
    // whatever name it was stored. Looking for its first part also catches a shortened copy.
    KQListRegValues(kMail, &values);
    for (const QString& v : values)
        EXPECT_FALSE(KQGetRegString(kMail, v, QString(), 0).contains(QStringLiteral("pw-dialog")))
            << v.toStdString();
}

TEST_F(SendMail, EnterSendsOnlyFromTheSendButtonAndEscapeCloses)
{
    auto d = Dialog();
    d->GetRecipientBox()->setEditText(QStringLiteral("b@x.test"));
    // The casts give both entries the one type that the braced list needs; a QLineEdit pointer and
    // a QComboBox pointer would not deduce to a common one.
    for (QWidget* w : {static_cast<QWidget*>(d->GetSubjectEdit()),
                       static_cast<QWidget*>(d->GetRecipientBox())}) {
        w->setFocus();
        QTest::keyClick(w, Qt::Key_Return);
        EXPECT_EQ(sent.calls, 0);
        EXPECT_TRUE(d->isVisible());
    }
    d->GetSendButton()->setFocus();
    QTest::keyClick(d->GetSendButton(), Qt::Key_Return);
    EXPECT_EQ(sent.calls, 1);
    EXPECT_EQ(d->result(), kq::IDOK);

    // A new dialog, since the first one has closed with its send. The count staying at 1 shows
    // that Escape sent nothing.
    auto e = Dialog();
    QTest::keyClick(e->GetSubjectEdit(), Qt::Key_Escape);
    EXPECT_FALSE(e->isVisible());
    EXPECT_EQ(sent.calls, 1);
}

TEST_F(SendMail, SizeKeepsWithinItsBounds)
{
    auto d = Dialog();
    EXPECT_GE(d->width(), 250);
    EXPECT_LE(d->width(), 500);
    // Only the width may change: 900 is cut to 500 and 100 is raised to 250, while the height
    // stays at this value both times.
    const int height = d->height();
    d->resize(900, 900);
    EXPECT_EQ(d->width(), 500);
    EXPECT_EQ(d->height(), height);
    d->resize(100, 10);
    EXPECT_EQ(d->width(), 250);
    EXPECT_EQ(d->height(), height);
}

// The real sender against a server that never answers: the sending window shows, and Cancel
// ends the wait with its message while the dialog stays.
TEST_F(SendMail, TheSendingWindowCancels)
{
    // Removes the recording factory that SetUp put in, so that the dialog falls back to the real
    // sender.
    CSendMailDlg::SetSenderFactory({});
    kqtest::ScriptedSmtpServer silent({kqtest::ScriptedSmtpServer::Step{}});
    // The scripted server picks its own port, which must be in the settings before the dialog is
    // made.
    KQSetRegDword(kMail, QStringLiteral("SMTPPort"), silent.Port());
    auto d = Dialog();
    bool shown = false;
    // Has to be registered before Send, which does not return until the sending is over; the click
    // on Cancel comes from inside that wait.
    kqtest::WhenShown<QProgressDialog>([&shown](QProgressDialog* p) {
        shown = true;
        EXPECT_EQ(p->labelText(), QStringLiteral("Sending Report By Mail..."));
        kqtest::SaveScreenshot(p, QStringLiteral("sending"));
        QPushButton* cancel = p->findChild<QPushButton*>();
        // A failed ASSERT leaves just this lambda, not the test, so Cancel would then go
        // unclicked.
        ASSERT_NE(cancel, nullptr);
        EXPECT_EQ(cancel->text(), QStringLiteral("Cancel"));
        QTest::mouseClick(cancel, Qt::LeftButton);
    });
    Send(*d, QStringLiteral("b@x.test"));
    // Without this, a window that did not appear would skip the checks in the lambda unnoticed.
    EXPECT_TRUE(shown);
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("Sending was cancelled.")});
    EXPECT_TRUE(d->isVisible());
}

// ---------------------------------------------------------------------- the differences dialog

class DiffDialogMail : public kqtest::DiffDialogFixture
{
protected:
    void SetUp() override
    {
        DiffDialogFixture::SetUp();
        KQSetRegString(kMail, QStringLiteral("SMTPServerName"), QStringLiteral("127.0.0.1"));
        KQSetRegString(kMail, QStringLiteral("LocalEmailAddress"),
                       QStringLiteral("a@example.test"));
        KQSetRegString(kMail, QStringLiteral("SMTPUserName"), QString());
        CSendMailDlg::SetSenderFactory([this](const QString& server, const QString& sender) {
            return std::make_unique<RecordingSender>(server, sender, &sent);
        });
    }
    void TearDown() override
    {
        CSendMailDlg::SetSenderFactory({});
        // This setting is not part of the fixture object and would carry over into later tests.
        KQSetMailConfigured(false);
    }
    Sent sent;
};

TEST_F(DiffDialogMail, SendEmailFollowsTheMailSettingsInEveryKind)
{
    int checked = 0;
    for (const bool configured : {true, false}) {
        KQSetMailConfigured(configured);
        for (int kind = 0; kind <= 8; ++kind)
            Run(kind, Columns(3), Numbered(3, {1}), [&](CDiffDlg& dialog) {
                ++checked;
                EXPECT_EQ(dialog.GetAction(KQ_ID_SEND_EMAIL)->isEnabled(), configured)
                    << "kind " << kind;
            });
    }
    // Two settings times the nine kinds 0 to 8 make 18. The count proves that the callback ran
    // each time, as its check would otherwise be skipped silently.
    EXPECT_EQ(checked, 18);
}

TEST_F(DiffDialogMail, SendEmailMailsTheDataReportOfTheTwinLists)
{
    KQSetMailConfigured(true);
    QString expected;
    // The expected report is built inside the callback, while the dialog and its lists exist. The
    // dialog's kind 4 is mailed as report kind 10, the one for twin lists.
    Run(4, Columns(3), Numbered(4, {1, 2}), [&](CDiffDlg& dialog) {
        KQDiffReportNames names = KQMakeDiffReportNames(&tables[0], &tables[1]);
        expected =
            KQBuildHtmlListReport(&dialog.GetLeftDiffList()->GetGridModel()->Data(),
                                  &dialog.GetRightDiffList()->GetGridModel()->Data(), &names, 10);
        // Must be waiting before the action is triggered, since the mail dialog is filled in and
        // sent while the trigger is still running.
        kqtest::WhenShown<CSendMailDlg>([](CSendMailDlg* d) {
            d->GetRecipientBox()->setEditText(QStringLiteral("b@x.test"));
            QTest::mouseClick(d->GetSendButton(), Qt::LeftButton);
        });
        dialog.GetAction(KQ_ID_SEND_EMAIL)->trigger();
    });
    ASSERT_EQ(sent.calls, 1);
    // An empty text here would mean that the callback did not get as far as building the report,
    // and equal empty bodies would prove nothing.
    EXPECT_FALSE(expected.isEmpty());
    EXPECT_EQ(sent.body, expected);
    EXPECT_TRUE(sent.body.contains(QStringLiteral("1-2*")));
}

// ---------------------------------------------------------------------- the record details gate

TEST_F(SendMail, RecordDetailsSendEmailFollowsTheMailSettings)
{
    for (const bool configured : {true, false}) {
        // Set before the dialog is made, so that InitDialog finds the state the action should
        // follow.
        KQSetMailConfigured(configured);
        for (int kind : {0, 1, 2, 3, 4, 6}) {
            CSinglDiffDlg dialog;
            dialog.SetKind(kind);
            dialog.InitDialog();
            EXPECT_EQ(dialog.GetAction(KQ_ID_SINGLE_SEND_EMAIL)->isEnabled(), configured) << kind;
        }
    }
    // SendMail's TearDown resets the sender factory but not this setting, so the test puts it back
    // itself.
    KQSetMailConfigured(false);
}

TEST_F(SendMail, RecordDetailsMailsTheRecordReport)
{
    KQSetMailConfigured(true);
    QStringList fields = {QStringLiteral("id"), QStringLiteral("name")};
    KQDataRowCopy row;
    // The markup in the name cell is there to show that the mailed report escapes cell text.
    row.cells = {KQValue::Text(QStringLiteral("7")), KQValue::Text(QStringLiteral("<b>bold</b>"))};
    row.rowNumber = 7;
    row.mark = KQ_MARK_DIFFERENT;
    KQDataRowItem left(QStringLiteral("orders"));
    left.SetRow(fields, row);
    KQDataRowItem right(QStringLiteral("orders"));
    // The same row serves both sides: the left item was set first, and now the name cell changes
    // for the right one, so the two records differ in that field.
    row.cells[1] = KQValue::Text(QStringLiteral("plain"));
    right.SetRow(fields, row);
    CSinglDiffDlg dialog;
    // Kind, captions, names and items are all given before InitDialog, which builds the list that
    // the report is made from.
    dialog.SetKind(4);
    dialog.SetCaptions(QStringLiteral("shop [main]"), QStringLiteral("shop2 [main]"));
    dialog.SetObjectNames(QStringLiteral("orders"), QStringLiteral("orders"));
    dialog.SetItems(&left, &right);
    dialog.InitDialog();
    kqtest::WhenShown<CSendMailDlg>([](CSendMailDlg* d) { Send(*d, QStringLiteral("b@x.test")); });
    dialog.GetAction(KQ_ID_SINGLE_SEND_EMAIL)->trigger();
    ASSERT_EQ(sent.calls, 1);
    // Repeats the captions and object names given to the dialog above; the bodies can only match
    // if the dialog passes them on to the report.
    KQDiffReportNames n;
    n.leftCaption = QStringLiteral("shop [main]");
    n.rightCaption = QStringLiteral("shop2 [main]");
    n.leftTable = QStringLiteral("orders");
    n.rightTable = QStringLiteral("orders");
    EXPECT_EQ(sent.body, KQBuildHtmlRecordReport(dialog.GetList()->GetListModel(), &n));
    EXPECT_TRUE(sent.body.contains(QStringLiteral("&lt;b&gt;bold&lt;/b&gt;")));
    KQSetMailConfigured(false);
}

} // namespace
