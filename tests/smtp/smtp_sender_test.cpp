// The sender against a scripted SMTP peer in the test process: the exact command lines, replies
// in pieces or joined, refusals, time-outs, cancel, bad input, the body's way through
// dot-stuffing and quoted-printable, and STARTTLS with certificates the test makes.

#include "compare/smtp/smtpmessage.h"
#include "compare/smtp/smtpsender.h"
#include "smtp/mailtext.h"
#include "support/scriptedsmtpserver.h"
#include "support/testcerts.h"
#include "support/testenv.h"
#include "support/tracecapture.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTemporaryDir>

#include <chrono>
#include <thread>

namespace {

using kqtest::ScriptedSmtpServer;
using Step = ScriptedSmtpServer::Step;
using Chunk = ScriptedSmtpServer::Chunk;

const QString kSender = QStringLiteral("a@example.test");
const QString kRecipient = QStringLiteral("b@example.test");

// The whole of a plain session, from the greeting to QUIT.
std::vector<Step> Session(QByteArray ehlo = "250-mail.example.test\r\n250 8BITMIME\r\n")
{
    // The positions matter, because other tests edit this script by index: 0 greeting, 1 EHLO, 2
    // MAIL, 3 RCPT, 4 DATA, 5 the answer to the message, 6 QUIT. A new step in the middle would
    // shift each Edited, Cut, resize and begin() + 2 below. Step 5 names no command, since what
    // arrives there is the message itself.
    return {
        ScriptedSmtpServer::Say({}, "220 mail.example.test ready\r\n"),
        ScriptedSmtpServer::Say("EHLO ", ehlo),
        ScriptedSmtpServer::Say("MAIL ", "250 OK\r\n"),
        ScriptedSmtpServer::Say("RCPT ", "250 OK\r\n"),
        ScriptedSmtpServer::Say("DATA", "354 go ahead\r\n"),
        Step{{}, {Chunk{"250 queued\r\n", 0}}, true, false},
        ScriptedSmtpServer::Say("QUIT", "221 bye\r\n"),
    };
}

std::unique_ptr<KQSmtpSender> SenderFor(quint16 port, const QString& hostName,
                                        KQSmtpSettings settings = {})
{
    auto sender = std::make_unique<KQSmtpSender>(QStringLiteral("127.0.0.1"), kSender);
    // The settings are a copy, so the port can be filled in here while the caller's security mode
    // and user name are kept.
    settings.port = port;
    sender->SetSettings(settings);
    sender->SetLocalHostName(hostName);
    // A test that wants a short wait calls SetTimeouts again on the sender it gets back.
    KQSmtpTimeouts t;
    t.reply = 15000; // generous guards: the test fails, it never hangs
    t.dataEnd = 15000;
    sender->SetTimeouts(t);
    return sender;
}

// Compared with the server's record character by character, so the blank after QUIT counts. Tests
// pick lines by index: 0 EHLO, 1 MAIL, 2 RCPT, 3 DATA, 4 QUIT.
const QStringList kPlainLines = {
    QStringLiteral("EHLO client.example.test"), QStringLiteral("MAIL From:<a@example.test>"),
    QStringLiteral("RCPT TO:<b@example.test>"), QStringLiteral("DATA"), QStringLiteral("QUIT ")};

// ------------------------------------------------------------------------------- the protocol

struct ProtocolCase
{
    const char* name;
    std::vector<Step> script;
    QString hostName;
    // What SendMail returns: 1 for a message the server accepted, 0 for a failure.
    int sent;
    QString error;     // the last error when not sent
    QStringList lines; // every line the client sent, the data apart
    // 0 leaves the check of the last reply out.
    int lastReplyCode; // the code of the last reply the sender read
};

// Replaces one step. The script is taken by value, so the shared plain session stays as it is for
// the next case; at must be below the script's size.
std::vector<Step> Edited(std::vector<Step> script, std::size_t at, Step step)
{
    script[at] = std::move(step);
    return script;
}

// Keeps the first steps and puts a new ending after them. Cut(plain, 3, ...) keeps greeting, EHLO
// and MAIL, and the tail starts where RCPT was. A keep above the script's size would add empty
// steps instead of cutting.
std::vector<Step> Cut(std::vector<Step> script, std::size_t keep, std::vector<Step> tail)
{
    script.resize(keep);
    script.insert(script.end(), tail.begin(), tail.end());
    return script;
}

std::vector<ProtocolCase> ProtocolCases()
{
    const std::vector<Step> plain = Session();
    std::vector<ProtocolCase> cases;
    // The last code is 221 and not 250, because the sender also reads the answer to its QUIT.
    cases.push_back(
        {"happy_path", plain, QStringLiteral("client.example.test"), 1, {}, kPlainLines, 221});
    {
        // A local name without a dot is no full host name, so EHLO must give the address in
        // brackets instead. The other lines do not depend on the name.
        QStringList lines = kPlainLines;
        lines[0] = QStringLiteral("EHLO [127.0.0.1]");
        cases.push_back({"host_without_dot_says_address_literal",
                         plain,
                         QStringLiteral("nodot"),
                         1,
                         {},
                         lines,
                         221});
    }
    {
        // Each reply is cut at a different place: the greeting between its two lines, the EHLO
        // reply inside its last line, the MAIL reply inside the code. After "250 SI" the blank
        // already marks a last line, so a reader that did not wait for the line end would go on
        // too soon.
        std::vector<Step> s =
            Edited(plain, 0, Step{{}, {Chunk{"220-a\r\n", 0}, Chunk{"220 b\r\n", 0}}});
        s = Edited(
            s, 1,
            Step{"EHLO ", {Chunk{"250-mail.example.test\r\n250 SI", 0}, Chunk{"ZE\r\n", 50}}});
        s = Edited(s, 2, Step{"MAIL ", {Chunk{"25", 0}, Chunk{"0 OK\r\n", 50}}});
        cases.push_back({"multi_line_greeting_and_split_replies",
                         s,
                         QStringLiteral("client.example.test"),
                         1,
                         {},
                         kPlainLines,
                         221});
    }
    {
        // The answer to the message and the one to QUIT come together, before QUIT is sent, and
        // the QUIT step itself says nothing. The sender must keep the second reply until it has
        // sent QUIT, or it would wait for one that has already come.
        std::vector<Step> s =
            Cut(plain, 5, {Step{{}, {Chunk{"250 OK\r\n221 bye\r\n", 0}}, true}, Step{"QUIT", {}}});
        cases.push_back({"accept_and_bye_in_one_write",
                         s,
                         QStringLiteral("client.example.test"),
                         1,
                         {},
                         kPlainLines,
                         221});
    }
    {
        // After the refusal the sender skips DATA and goes to QUIT, so kPlainLines[3] is left out.
        // The error keeps both lines of the 550 reply, although the 221 to QUIT is read later and
        // is the last reply.
        std::vector<Step> s =
            Cut(plain, 3,
                {ScriptedSmtpServer::Say("RCPT ", "550-no such user\r\n550 here\r\n"),
                 ScriptedSmtpServer::Say("QUIT", "221 bye\r\n")});
        cases.push_back(
            {"recipient_refused",
             s,
             QStringLiteral("client.example.test"),
             0,
             QStringLiteral("No Error Number is matched with 550-no such user\n550 here"),
             {kPlainLines[0], kPlainLines[1], kPlainLines[2], kPlainLines[4]},
             221});
    }
    // 251 counts as accepted just like 250, so the session goes on to DATA unchanged.
    cases.push_back({"recipient_forwarded_251",
                     Edited(plain, 3, ScriptedSmtpServer::Say("RCPT ", "251 will forward\r\n")),
                     QStringLiteral("client.example.test"),
                     1,
                     {},
                     kPlainLines,
                     221});
    // The refusal comes after the whole message was sent, so the command lines equal those of a
    // good session and just the result and the error differ.
    cases.push_back({"message_refused_after_data",
                     Edited(plain, 5, Step{{}, {Chunk{"554 rejected\r\n", 0}}, true}),
                     QStringLiteral("client.example.test"), 0,
                     QStringLiteral("No Error Number is matched with 554 rejected"), kPlainLines,
                     221});
    {
        // 502 means the command is not known, so the sender falls back to HELO with the same host
        // name. The HELO step goes in at position 2, right behind EHLO and before MAIL, and its
        // line at position 1 of the expected lines, which have no greeting.
        std::vector<Step> s = Edited(plain, 1, ScriptedSmtpServer::Say("EHLO ", "502 no\r\n"));
        s.insert(s.begin() + 2, ScriptedSmtpServer::Say("HELO ", "250 hi\r\n"));
        QStringList lines = kPlainLines;
        lines.insert(1, QStringLiteral("HELO client.example.test"));
        cases.push_back({"ehlo_refused_helo_with_the_same_name",
                         s,
                         QStringLiteral("client.example.test"),
                         1,
                         {},
                         lines,
                         221});
    }
    {
        // Unlike 502, a 554 to EHLO is a plain refusal: no HELO is tried and QUIT follows at once.
        std::vector<Step> s = Cut(plain, 1,
                                  {ScriptedSmtpServer::Say("EHLO ", "554 go away\r\n"),
                                   ScriptedSmtpServer::Say("QUIT", "221 bye\r\n")});
        cases.push_back({"hello_refused",
                         s,
                         QStringLiteral("client.example.test"),
                         0,
                         QStringLiteral("No Error Number is matched with 554 go away"),
                         {kPlainLines[0], kPlainLines[4]},
                         221});
    }
    // A greeting without a code leaves nothing to talk to: no line is expected from the client,
    // not even QUIT. The 0 at the end switches off the check of the last reply.
    cases.push_back({"greeting_not_a_reply",
                     {ScriptedSmtpServer::Say({}, "hello there\r\n")},
                     QStringLiteral("client.example.test"),
                     0,
                     QStringLiteral("No Error Number is matched with hello there"),
                     {},
                     0});
    // The refusal of the sender ends the session one step earlier than that of the recipient:
    // neither RCPT nor DATA is sent.
    cases.push_back({"mail_refused",
                     Cut(plain, 2,
                         {ScriptedSmtpServer::Say("MAIL ", "553 sender\r\n"),
                          ScriptedSmtpServer::Say("QUIT", "221 bye\r\n")}),
                     QStringLiteral("client.example.test"),
                     0,
                     QStringLiteral("No Error Number is matched with 553 sender"),
                     {kPlainLines[0], kPlainLines[1], kPlainLines[4]},
                     221});
    return cases;
}

class Protocol : public testing::TestWithParam<ProtocolCase>
{
};

TEST_P(Protocol, SendsTheExactLinesAndReadsEachReplyWhole)
{
    const ProtocolCase& c = GetParam();
    // The server comes first, because the sender needs its port.
    ScriptedSmtpServer server(c.script);
    auto sender = SenderFor(server.Port(), c.hostName);
    const int sent = sender->SendMail(kRecipient, QStringLiteral("x"), QStringLiteral("<p>hi</p>"));
    server.Finish();
    EXPECT_EQ(sent, c.sent);
    // The error text is compared for failed sends alone; a case that succeeds leaves its error
    // empty.
    if (!c.sent) {
        EXPECT_EQ(sender->GetLastError(), c.error);
    }
    EXPECT_EQ(server.Lines(), c.lines);
    EXPECT_TRUE(server.Problems().isEmpty()) << server.Problems().join(u'\n').toStdString();
    EXPECT_TRUE(server.ClientClosed());
    if (c.lastReplyCode) {
        EXPECT_EQ(sender->LastReply().code, c.lastReplyCode);
    }
}

INSTANTIATE_TEST_SUITE_P(Sessions, Protocol, testing::ValuesIn(ProtocolCases()),
                         KQ_PARAM_NAME(ProtocolCase, name));

TEST(Protocol, HeadersInOrderWithDateFromToSubjectAndCharset)
{
    ScriptedSmtpServer server(Session());
    auto sender = SenderFor(server.Port(), QStringLiteral("client.example.test"));
    ASSERT_EQ(sender->SendMail(kRecipient, QStringLiteral("x"), QStringLiteral("<p>hi</p>")), 1)
        << sender->GetLastError().toStdString();
    server.Finish();
    // The stuffed dots go first, since the client adds them to the finished message, headers and
    // body alike; then the message can be split.
    const kqtest::MailParts mail = kqtest::SplitMail(kqtest::Unstuff(server.Data()));
    QStringList names;
    // Takes each name with its colon. A line without a colon gives indexOf -1, so left(0) adds an
    // empty name and the comparison fails.
    for (const QByteArray& h : mail.headers)
        names << QString::fromLatin1(h.left(h.indexOf(':') + 1));
    EXPECT_EQ(names, (QStringList{"Date:", "From:", "To:", "SUBJECT:", "Message-ID:",
                                  "MIME-Version:", "Content-Type:", "Content-Transfer-Encoding:"}));
    EXPECT_EQ(mail.headers.at(1), "From: <a@example.test>");
    EXPECT_EQ(mail.headers.at(2), "To: <b@example.test>");
    EXPECT_EQ(mail.headers.at(3), "SUBJECT:x");
    // The part after the @ is the local host name given to the sender; the part before it is left
    // open.
    EXPECT_TRUE(mail.headers.at(4).endsWith("@client.example.test>"))
        << mail.headers.at(4).constData();
    EXPECT_EQ(mail.headers.at(5), "MIME-Version: 1.0");
    EXPECT_EQ(mail.headers.at(6), "Content-Type: text/html; charset=UTF-8");
    EXPECT_EQ(mail.headers.at(7), "Content-Transfer-Encoding: quoted-printable");
    // mid(6) drops "Date: ". The moment of sending is not known here, so the test asks just that
    // the value parses as a mail date.
    EXPECT_TRUE(
        QDateTime::fromString(QString::fromLatin1(mail.headers.at(0).mid(6)), Qt::RFC2822Date)
            .isValid())
        << mail.headers.at(0).constData();
}

// ------------------------------------------------------------------- connection and waiting

TEST(Waiting, AClosedPortCannotBeConnected)
{
    quint16 port = 0;
    {
        // Listening on port 0 lets the system choose a free port. The probe closes at the end of
        // this block, so nothing listens there when the sender tries it.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        // The port has to be read while the probe listens; afterwards serverPort gives 0.
        port = probe.serverPort();
    }
    auto sender = SenderFor(port, QStringLiteral("client.example.test"));
    EXPECT_EQ(sender->SendMail(kRecipient, QStringLiteral("x"), QStringLiteral("y")), 0);
    EXPECT_EQ(sender->GetLastError(), QStringLiteral("Server cannot be connected"));
}

TEST(Waiting, ASilentServerTimesOut)
{
    // One empty step: the connection is accepted but no greeting is sent.
    ScriptedSmtpServer server({Step{}});
    auto sender = SenderFor(server.Port(), QStringLiteral("client.example.test"));
    // Replaces the long guards from SenderFor, so the wait for the greeting runs out soon.
    KQSmtpTimeouts t;
    t.reply = 300;
    sender->SetTimeouts(t);
    EXPECT_EQ(sender->SendMail(kRecipient, QStringLiteral("x"), QStringLiteral("y")), 0);
    EXPECT_EQ(sender->GetLastError(), QStringLiteral("The server did not answer in time."));
    server.Finish();
    EXPECT_TRUE(server.ClientClosed());
    EXPECT_TRUE(server.Lines().isEmpty()) << "no QUIT into a session out of step";
}

TEST(Waiting, ASilentServerAfterTheDataTimesOut)
{
    std::vector<Step> s = Session();
    // Keeps greeting to DATA. The step added next takes the message and has no reply, so the
    // sender is left waiting after the final dot.
    s.resize(5);
    s.push_back(Step{{}, {}, true});
    ScriptedSmtpServer server(s);
    auto sender = SenderFor(server.Port(), QStringLiteral("client.example.test"));
    KQSmtpTimeouts t;
    // The two limits are far apart on purpose: the replies before the message have the long one,
    // and just the wait after the message has the short one.
    t.reply = 15000;
    t.dataEnd = 300;
    sender->SetTimeouts(t);
    EXPECT_EQ(sender->SendMail(kRecipient, QStringLiteral("x"), QStringLiteral("y")), 0);
    EXPECT_EQ(sender->GetLastError(), QStringLiteral("The server did not answer in time."));
}

TEST(Waiting, AServerThatClosesIsReported)
{
    // The peer accepts, greets, and goes away once EHLO came.
    std::vector<Step> s = {ScriptedSmtpServer::Say({}, "220 ready\r\n")};
    // Held by pointer so that the other thread can destroy the server while SendMail is still
    // waiting.
    auto server = std::make_unique<ScriptedSmtpServer>(s);
    auto sender = SenderFor(server->Port(), QStringLiteral("client.example.test"));
    std::thread closer([&server] {
        // The pause leaves time to connect, read the greeting and send EHLO, so that the close
        // meets a sender waiting for a reply.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        server.reset();
    });
    // EXPECT and not ASSERT: an early return would destroy a thread that is not joined, which ends
    // the whole test program.
    EXPECT_EQ(sender->SendMail(kRecipient, QStringLiteral("x"), QStringLiteral("y")), 0);
    closer.join();
    EXPECT_EQ(sender->GetLastError(), QStringLiteral("The server closed the connection."));
}

TEST(Waiting, CancelFromAnotherThreadEndsTheWait)
{
    // The EHLO step takes the line but has no reply, so the sender stays in its wait until it is
    // cancelled.
    ScriptedSmtpServer server({ScriptedSmtpServer::Say({}, "220 ready\r\n"), Step{"EHLO ", {}}});
    auto sender = SenderFor(server.Port(), QStringLiteral("client.example.test"));
    std::thread canceller([&sender, &server] {
        // Waits until the server has recorded EHLO. Cancelling earlier could hit the sender before
        // SendMail has begun, and the test would not show that a running wait ends.
        while (server.Lines().isEmpty())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        sender->Cancel();
    });
    EXPECT_EQ(sender->SendMail(kRecipient, QStringLiteral("x"), QStringLiteral("y")), 0);
    // The thread uses sender and server by reference, so it must be over before either goes away.
    canceller.join();
    EXPECT_EQ(sender->GetLastError(), QStringLiteral("Sending was cancelled."));
    server.Finish();
    EXPECT_TRUE(server.ClientClosed());
}

// ---------------------------------------------------------------------------------- bad input

struct InputCase
{
    const char* name;
    QString sender;
    QString recipient;
    QString subject;
    QString error;
};

// 287 + 13 = 300 characters, as in the address checks.
const QString kLong = QString(287, u'x') + QStringLiteral("@example.test");
// Each row has one bad value and leaves the others valid, so the error shows which check refused
// it. For an address the text repeats the value whole, with its line breaks or NUL.
const InputCase kInputCases[] = {
    {"subject_cr_lf", kSender, kRecipient, QStringLiteral("x\r\nBcc: c@example.test"),
     QStringLiteral("The subject must be one line.")},
    {"subject_lf", kSender, kRecipient, QStringLiteral("x\ny"),
     QStringLiteral("The subject must be one line.")},
    {"subject_nul", kSender, kRecipient, QStringLiteral("x") + QChar(u'\0'),
     QStringLiteral("The subject must be one line.")},
    {"recipient_cr_lf", kSender, QStringLiteral("b@example.test>\r\nRCPT TO:<c@example.test"),
     QStringLiteral("x"),
     QStringLiteral("Invalid e-mail address: b@example.test>\r\nRCPT TO:<c@example.test")},
    {"recipient_nul", kSender, QStringLiteral("b") + QChar(u'\0'), QStringLiteral("x"),
     QStringLiteral("Invalid e-mail address: b") + QChar(u'\0')},
    {"sender_lf", QStringLiteral("a@example.test\nDATA"), kRecipient, QStringLiteral("x"),
     QStringLiteral("Invalid e-mail address: a@example.test\nDATA")},
    {"recipient_300_characters", kSender, kLong, QStringLiteral("x"),
     QStringLiteral("Invalid e-mail address: ") + kLong},
    {"sender_300_characters", kLong, kRecipient, QStringLiteral("x"),
     QStringLiteral("Invalid e-mail address: ") + kLong},
};

class BadInput : public testing::TestWithParam<InputCase>
{
};

TEST_P(BadInput, IsRefusedBeforeConnecting)
{
    const InputCase& c = GetParam();
    // A full session is ready, so a sender that left out the check would get through and return 1.
    ScriptedSmtpServer server(Session());
    // Built here and not with SenderFor, which fixes the sender's address, because some rows test
    // that very address.
    KQSmtpSender sender(QStringLiteral("127.0.0.1"), c.sender);
    KQSmtpSettings settings;
    settings.port = server.Port();
    sender.SetSettings(settings);
    EXPECT_EQ(sender.SendMail(c.recipient, c.subject, QStringLiteral("body")), 0);
    EXPECT_EQ(sender.GetLastError(), c.error);
    // The point of the test: the refusal comes before a connection is opened, not after the first
    // commands.
    EXPECT_FALSE(server.Connected());
}

INSTANTIATE_TEST_SUITE_P(Inputs, BadInput, testing::ValuesIn(kInputCases),
                         KQ_PARAM_NAME(InputCase, name));

// --------------------------------------------------------------------------------------- body

struct BodyCase
{
    const char* name;
    QString body;
};

// Bodies that the way to the server could change. A lone dot line would end the message early and
// RSET or QUIT behind it would be read as commands. Blanks at a line end could get lost, and a
// literal =3D must come back as those three characters and not as an equals sign.
const BodyCase kBodyCases[] = {
    {"lone_dot_line", QStringLiteral("<p>a</p>\r\n.\r\nRSET\r\n<p>b</p>")},
    {"dot_first", QStringLiteral(".x\r\n..\r\n.")},
    {"dot_only", QStringLiteral(".")},
    {"line_of_5000", QString(5000, u'w')},
    {"bare_lf", QStringLiteral("a\nb\n\nc\n")},
    {"bare_cr", QStringLiteral("a\rb")},
    {"non_ascii",
     QStringLiteral("caf\u00e9 ") + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral(" end")},
    {"equals_and_blanks", QStringLiteral("a = b  \r\n\t\r\n=3D")},
    {"from_line", QStringLiteral("From here\r\nQUIT\r\n")},
};

class Body : public testing::TestWithParam<BodyCase>
{
};

TEST_P(Body, ComesBackByteForByteWithCrLfLineEnds)
{
    const BodyCase& c = GetParam();
    ScriptedSmtpServer server(Session());
    auto sender = SenderFor(server.Port(), QStringLiteral("client.example.test"));
    ASSERT_EQ(sender->SendMail(kRecipient, QStringLiteral("x"), c.body), 1)
        << sender->GetLastError().toStdString();
    server.Finish();
    // The server saw just the usual commands, so no line of the body was taken for one.
    EXPECT_EQ(server.Lines(), kPlainLines);
    const QByteArray wire = server.Data();
    for (const QByteArray& line : wire.split('\n'))
        EXPECT_LE(line.size(), 78) << "76 characters, a stuffed dot and the CR";
    // The order is the reverse of sending: the dots come off before the quoted-printable text is
    // decoded. The other way round, a dot that belongs to the body could be removed.
    const kqtest::MailParts mail = kqtest::SplitMail(kqtest::Unstuff(wire));
    QByteArray expected = c.body.toUtf8();
    // CRLF is brought to LF first, so that it does not count as two breaks when lone CRs are
    // replaced. "a\nb\n\nc\n" becomes "a\r\nb\r\n\r\nc\r\n". A body without a final line end must
    // come back without one.
    expected.replace("\r\n", "\n").replace('\r', '\n').replace("\n", "\r\n");
    EXPECT_EQ(kqtest::DecodeQuotedPrintable(mail.body), expected);
}

INSTANTIATE_TEST_SUITE_P(Bodies, Body, testing::ValuesIn(kBodyCases),
                         KQ_PARAM_NAME(BodyCase, name));

TEST(Body, SeveralBlocksOfDataArriveWhole)
{
    QString body;
    // Stops once the body has 300000 characters. A row has 33 characters plus the digits of its
    // number twice, so 35 to 41, and about 7400 rows are made. The number in each row shows lost
    // or swapped pieces, and the uneven lengths move the dot lines to ever different offsets.
    for (int i = 0; body.size() < 300000; ++i)
        body += QStringLiteral("<tr><td>%1</td><td>.%1</td></tr>\r\n.\r\n").arg(i);
    ScriptedSmtpServer server(Session());
    auto sender = SenderFor(server.Port(), QStringLiteral("client.example.test"));
    ASSERT_EQ(sender->SendMail(kRecipient, QStringLiteral("x"), body), 1)
        << sender->GetLastError().toStdString();
    server.Finish();
    const kqtest::MailParts mail = kqtest::SplitMail(kqtest::Unstuff(server.Data()));
    // The rows already end in CRLF, so the text can be compared without adjusting its line ends.
    EXPECT_EQ(kqtest::DecodeQuotedPrintable(mail.body), body.toUtf8());
}

// ----------------------------------------------------------------------------------- security

class Security : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Made once for all tests of the suite; QTemporaryDir replaces the XXXXXX with characters
        // that make the name unique.
        s_dir = new QTemporaryDir(kqtest::ProcessTempDir() + QStringLiteral("/certs-XXXXXX"));
        s_certs = new kqtest::TestCertificates(kqtest::MakeTestCertificates(s_dir->path()));
    }
    static void TearDownTestSuite()
    {
        // The certificates go before the directory that holds their files; deleting the directory
        // object removes it from disk.
        delete s_certs;
        delete s_dir;
    }
    // When making the certificates failed, this stops each test of the suite before its body runs,
    // with the reason in the output.
    void SetUp() override { ASSERT_TRUE(s_certs->error.isEmpty()) << s_certs->error.toStdString(); }

    // The certificate and key a server shows. trusted picks the pair that the test CA vouches for,
    // otherwise the other one. fromStart means TLS from the first byte, without a STARTTLS
    // command.
    static ScriptedSmtpServer::Tls Identity(bool trusted, bool fromStart = false)
    {
        const QString cert = trusted ? s_certs->serverCertFile : s_certs->untrustedCertFile;
        const QString key = trusted ? s_certs->serverKeyFile : s_certs->untrustedKeyFile;
        // value(0) gives a null certificate when the file yields none, where at(0) would stop the
        // program.
        return {QSslCertificate::fromPath(cert).value(0), kqtest::TestCertificates::Key(key),
                fromStart};
    }

    static QTemporaryDir* s_dir;
    static kqtest::TestCertificates* s_certs;
};
QTemporaryDir* Security::s_dir = nullptr;
kqtest::TestCertificates* Security::s_certs = nullptr;

// Two EHLO replies: the first offers STARTTLS and no login, the second a login and no STARTTLS.
// The code followed by a blank marks the last line of each.
const QByteArray kOffersTls = "250-mail.example.test\r\n250-STARTTLS\r\n250 8BITMIME\r\n";
const QByteArray kOffersAuth = "250-mail.example.test\r\n250-AUTH LOGIN PLAIN\r\n250 8BITMIME\r\n";

std::vector<Step> TlsSession(bool withLogin)
{
    // The client must greet again after the switch to TLS, because what the server offered in
    // clear no longer counts. That is why EHLO appears twice, and the login is offered just in the
    // second answer.
    std::vector<Step> s = {
        ScriptedSmtpServer::Say({}, "220 ready\r\n"),
        ScriptedSmtpServer::Say("EHLO ", kOffersTls),
        Step{"STARTTLS", {Chunk{"220 go ahead\r\n", 0}}, false, true},
        ScriptedSmtpServer::Say("EHLO ", kOffersAuth),
    };
    if (withLogin)
        s.push_back(ScriptedSmtpServer::Say("AUTH PLAIN ", "235 welcome\r\n"));
    std::vector<Step> rest = Session();
    // Greeting and EHLO are already there, so the rest starts at MAIL, position 2 of Session. This
    // makes 9 steps, or 10 with a login.
    s.insert(s.end(), rest.begin() + 2, rest.end());
    return s;
}

TEST_F(Security, StartTlsWhenOfferedThenEhloAgainThenLogin)
{
    // The password is set in both rounds, but without a user name no AUTH line may appear.
    for (const bool login : {false, true}) {
        SCOPED_TRACE(login ? "with login" : "without login");
        ScriptedSmtpServer server(TlsSession(login), Identity(true));
        KQSmtpSettings settings;
        if (login)
            settings.userName = QStringLiteral("mailer");
        auto sender = SenderFor(server.Port(), QStringLiteral("client.example.test"), settings);
        // Without this CA the server's certificate would not be accepted and the send would fail.
        sender->AddCaCertificates(s_certs->Ca());
        sender->SetPassword(QStringLiteral("s3cret"));
        EXPECT_EQ(sender->SendMail(kRecipient, QStringLiteral("x"), QStringLiteral("y")), 1)
            << sender->GetLastError().toStdString();
        server.Finish();
        QStringList expected = {kPlainLines[0], QStringLiteral("STARTTLS"), kPlainLines[0]};
        // The token is NUL, user name, NUL, password: 1 + 6 + 1 + 6 = 14 bytes. The length must be
        // given, since the text starts with a NUL and would otherwise be read as empty.
        if (login)
            expected << QStringLiteral("AUTH PLAIN ") +
                            QString::fromLatin1(QByteArray("\0mailer\0s3cret", 14).toBase64());
        // The first plain line, EHLO, is already in the list twice, so the rest starts at MAIL.
        expected << kPlainLines.mid(1);
        EXPECT_EQ(server.Lines(), expected);
        EXPECT_TRUE(server.Problems().isEmpty()) << server.Problems().join(u'\n').toStdString();
    }
}

TEST_F(Security, TlsFromTheStart)
{
    std::vector<Step> s = Session(kOffersAuth);
    // Position 2 lies between EHLO and MAIL, where the login belongs.
    s.insert(s.begin() + 2, ScriptedSmtpServer::Say("AUTH PLAIN ", "235 welcome\r\n"));
    ScriptedSmtpServer server(s, Identity(true, true));
    KQSmtpSettings settings;
    settings.security = KQ_SMTP_TLS;
    settings.userName = QStringLiteral("mailer");
    auto sender = SenderFor(server.Port(), QStringLiteral("client.example.test"), settings);
    sender->AddCaCertificates(s_certs->Ca());
    sender->SetPassword(QStringLiteral("s3cret"));
    EXPECT_EQ(sender->SendMail(kRecipient, QStringLiteral("x"), QStringLiteral("y")), 1)
        << sender->GetLastError().toStdString();
    server.Finish();
    // EHLO, AUTH PLAIN, MAIL, RCPT, DATA and QUIT; no STARTTLS and no second EHLO.
    EXPECT_EQ(server.Lines().size(), 6);
}

struct RefusalCase
{
    const char* name;
    QString userName;
    int security;
};

class NoEncryption : public testing::TestWithParam<RefusalCase>
{
};

TEST_P(NoEncryption, NothingIsSentWhenALoginOrTlsIsRequired)
{
    const RefusalCase& c = GetParam();
    // The server offers a login but no STARTTLS, and the script has no step for AUTH or MAIL. The
    // sender is expected to leave with QUIT right after EHLO.
    ScriptedSmtpServer server({ScriptedSmtpServer::Say({}, "220 ready\r\n"),
                               ScriptedSmtpServer::Say("EHLO ", kOffersAuth),
                               ScriptedSmtpServer::Say("QUIT", "221 bye\r\n")});
    KQSmtpSettings settings;
    settings.userName = c.userName;
    settings.security = c.security;
    auto sender = SenderFor(server.Port(), QStringLiteral("client.example.test"), settings);
    sender->SetPassword(QStringLiteral("s3cret"));
    EXPECT_EQ(sender->SendMail(kRecipient, QStringLiteral("x"), QStringLiteral("y")), 0);
    // Both rows expect this same text, also the one that requires STARTTLS and has no user name.
    EXPECT_EQ(sender->GetLastError(),
              QStringLiteral("The server offers no encryption; the password is not sent."));
    server.Finish();
    EXPECT_EQ(server.Lines(), (QStringList{kPlainLines[0], kPlainLines[4]}));
}

// Either condition is enough by itself: a user name with STARTTLS merely optional, or STARTTLS
// required without a user name.
const RefusalCase kRefusalCases[] = {
    {"user_name_set", QStringLiteral("mailer"), KQ_SMTP_STARTTLS_WHEN_OFFERED},
    {"starttls_required", QString(), KQ_SMTP_STARTTLS_REQUIRED},
};
INSTANTIATE_TEST_SUITE_P(Refusals, NoEncryption, testing::ValuesIn(kRefusalCases),
                         KQ_PARAM_NAME(RefusalCase, name));

TEST_F(Security, AnUntrustedCertificateEndsTheSendWithoutPlainRetry)
{
    // The script ends with STARTTLS, since after the failed handshake no further command may come.
    ScriptedSmtpServer server({ScriptedSmtpServer::Say({}, "220 ready\r\n"),
                               ScriptedSmtpServer::Say("EHLO ", kOffersTls),
                               Step{"STARTTLS", {Chunk{"220 go ahead\r\n", 0}}, false, true}},
                              Identity(false));
    KQSmtpSettings settings;
    settings.userName = QStringLiteral("mailer");
    auto sender = SenderFor(server.Port(), QStringLiteral("client.example.test"), settings);
    sender->AddCaCertificates(s_certs->Ca()); // trusts the test CA, not this certificate
    sender->SetPassword(QStringLiteral("s3cret"));
    EXPECT_EQ(sender->SendMail(kRecipient, QStringLiteral("x"), QStringLiteral("y")), 0);
    // Just the start is compared; the reason after it is left open.
    EXPECT_TRUE(sender->GetLastError().startsWith(QStringLiteral("Secure connection failed: ")))
        << sender->GetLastError().toStdString();
    server.Finish();
    // No second EHLO, no AUTH and no MAIL: the sender does not go on in clear after the failure.
    EXPECT_EQ(server.Lines(), (QStringList{kPlainLines[0], QStringLiteral("STARTTLS")}));
}

TEST_F(Security, ThePasswordReachesNeitherTheTraceNorTheErrors)
{
    // Set up before the send, so that the trace of the whole session is in it.
    TraceCapture trace;
    std::vector<Step> s = TlsSession(false);
    // Keeps greeting, EHLO, STARTTLS and the second EHLO. The login is then refused, so the
    // password is sent and an error text is made in the same run.
    s.resize(4);
    s.push_back(ScriptedSmtpServer::Say("AUTH PLAIN ", "535 5.7.8 bad credentials\r\n"));
    s.push_back(ScriptedSmtpServer::Say("QUIT", "221 bye\r\n"));
    ScriptedSmtpServer server(s, Identity(true));
    KQSmtpSettings settings;
    settings.userName = QStringLiteral("mailer");
    auto sender = SenderFor(server.Port(), QStringLiteral("client.example.test"), settings);
    sender->AddCaCertificates(s_certs->Ca());
    sender->SetPassword(QStringLiteral("pw-7f3a91"));
    EXPECT_EQ(sender->SendMail(kRecipient, QStringLiteral("x"), QStringLiteral("y")), 0);
    EXPECT_EQ(sender->GetLastError(),
              QStringLiteral("No Error Number is matched with 535 5.7.8 bad credentials"));
    server.Finish();
    const std::string text = trace.Text();
    // Shows that the trace did record the commands; with an empty trace the searches below would
    // pass without proving anything.
    EXPECT_NE(text.find("Mail > STARTTLS"), std::string::npos) << text;
    // 1 + 6 + 1 + 9 = 17 bytes, as sent in the AUTH line. Base64 can be turned back by anyone, so
    // this form must be absent from the trace as well as the plain password.
    const QByteArray encoded = QByteArray("\0mailer\0pw-7f3a91", 17).toBase64();
    EXPECT_EQ(text.find("pw-7f3a91"), std::string::npos);
    EXPECT_EQ(text.find(encoded.toStdString()), std::string::npos);
    EXPECT_FALSE(sender->GetLastError().contains(QStringLiteral("pw-7f3a91")));
}

} // namespace
