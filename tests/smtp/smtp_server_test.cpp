// The sender against a real mail server (aiosmtpd, started by the test on 127.0.0.1): a body
// that holds the end-of-data line arrives whole, STARTTLS with a certificate of the test's own
// CA, the login, an unknown CA, and the password kept out of every file.

#include "compare/smtp/smtpsender.h"
#include "compare/smtp/smtpsettings.h"
#include "platform/registry.h"
#include "smtp/mailtext.h"
#include "support/localsmtpserver.h"
#include "support/testcerts.h"
#include "support/testenv.h"
#include "support/tracecapture.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QTemporaryDir>

namespace {

// Sends mail through KQSmtpSender to a server on the loopback address and checks both ends: the
// result and error text on the sender's side, the stored messages on the server's. The fixture
// makes one set of certificates per test suite and a new server folder per test, so a message
// count belongs to one test alone. Sender() builds the client from a port and an optional user,
// while Tls() gives the server options that demand STARTTLS and a login. The server has to start
// first, because the sender needs its port.
const QString kSender = QStringLiteral("a@example.test");
const QString kRecipient = QStringLiteral("b@example.test");
const QString kPassword = QStringLiteral("pw-correct-4471");

class RealServer : public testing::Test
{
protected:
    // GoogleTest calls this once per suite, so RealServer and Login each fill the shared pointers
    // anew. The certificates are written into s_dir, which therefore has to exist first.
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir(kqtest::ProcessTempDir() + QStringLiteral("/smtp-XXXXXX"));
        s_certs = new kqtest::TestCertificates(kqtest::MakeTestCertificates(s_dir->path()));
    }
    // Runs in the reverse order of the set-up: the certificates go before the folder that holds
    // their files.
    static void TearDownTestSuite()
    {
        delete s_certs;
        delete s_dir;
    }
    // A failed ASSERT here keeps the test body from running, so a certificate problem is reported
    // with its own text and not as a puzzling TLS failure.
    void SetUp() override
    {
        ASSERT_TRUE(s_certs->error.isEmpty()) << s_certs->error.toStdString();
        ASSERT_TRUE(m_folder.isValid());
    }

    kqtest::LocalSmtpServer::Options Tls() const
    {
        kqtest::LocalSmtpServer::Options o;
        o.certFile = s_certs->serverCertFile;
        o.keyFile = s_certs->serverKeyFile;
        o.requireStartTls = true;
        o.user = QStringLiteral("mailer");
        o.password = kPassword;
        return o;
    }

    // The port comes from the running server. With no user given, the user name stays empty, as in
    // the test that talks to a server without login.
    static std::unique_ptr<KQSmtpSender> Sender(quint16 port, const QString& user = {})
    {
        auto sender = std::make_unique<KQSmtpSender>(QStringLiteral("127.0.0.1"), kSender);
        KQSmtpSettings settings;
        settings.port = port;
        settings.userName = user;
        sender->SetSettings(settings);
        KQSmtpTimeouts t;
        t.reply = 20000;
        t.dataEnd = 20000;
        sender->SetTimeouts(t);
        return sender;
    }

    // A fixture object is made for each test, so this folder is new each time and is removed with
    // the object.
    QTemporaryDir m_folder{kqtest::ProcessTempDir() + QStringLiteral("/server-XXXXXX")};
    static QTemporaryDir* s_dir;
    static kqtest::TestCertificates* s_certs;
};
QTemporaryDir* RealServer::s_dir = nullptr;
kqtest::TestCertificates* RealServer::s_certs = nullptr;

// Cuts the headers off a stored message and undoes the quoted-printable coding, which leaves the
// bytes to compare with the UTF-8 body.
QByteArray DecodedBody(const QByteArray& stored)
{
    return kqtest::DecodeQuotedPrintable(kqtest::SplitMail(stored).body);
}

TEST_F(RealServer, ABodyWithTheEndOfDataLineArrivesWhole)
{
    kqtest::LocalSmtpServer server(m_folder.path());
    ASSERT_TRUE(server.Error().isEmpty()) << server.Error().toStdString();
    // Sent as it stands, the lone dot would end the mail and RSET would be read as a command. The
    // lines ".." and ".x" check the doubling of leading dots: a receiver strips one dot, so
    // without doubling they would arrive as "." and "x". The accented letter takes two bytes in
    // UTF-8 and so tests the coding as well.
    const QString body = QStringLiteral("<html><body>\r\n<p>first</p>\r\n.\r\nRSET\r\n"
                                        "..\r\n.x\r\n<p>last caf\u00e9</p>\r\n</body></html>");
    auto sender = Sender(server.Port());
    ASSERT_EQ(sender->SendMail(kRecipient, QStringLiteral("Brightwater Report"), body), 1)
        << sender->GetLastError().toStdString();
    const QList<QByteArray> messages = server.Messages();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(DecodedBody(messages.front()), body.toUtf8());
    EXPECT_TRUE(messages.front().contains("SUBJECT:Brightwater Report\r\n"));
}

// One login attempt. The field sent is both the expected return value of SendMail and the switch
// between the two sets of checks; errorStart is read only when sent is 0.
struct LoginCase
{
    const char* name;
    QString password;
    bool trustCa;
    int sent;
    QString errorStart;
};

class Login : public RealServer, public testing::WithParamInterface<LoginCase>
{
};

TEST_P(Login, OverStartTlsWithTheTestCa)
{
    const LoginCase& c = GetParam();
    kqtest::LocalSmtpServer server(m_folder.path(), Tls());
    ASSERT_TRUE(server.Error().isEmpty()) << server.Error().toStdString();
    auto sender = Sender(server.Port(), QStringLiteral("mailer"));
    if (c.trustCa)
        sender->AddCaCertificates(s_certs->Ca());
    sender->SetPassword(c.password);
    EXPECT_EQ(sender->SendMail(kRecipient, QStringLiteral("x"), QStringLiteral("<p>y</p>")), c.sent)
        << sender->GetLastError().toStdString();
    // On failure only the start of the error is compared, so its tail may vary. The empty message
    // list shows that a refused login or certificate stopped the mail itself.
    if (c.sent) {
        EXPECT_EQ(server.Messages().size(), 1);
    } else {
        EXPECT_TRUE(sender->GetLastError().startsWith(c.errorStart))
            << sender->GetLastError().toStdString();
        EXPECT_TRUE(server.Messages().isEmpty());
    }
}

// The rows copy kPassword, which is built earlier in this same file; moved above it, they would
// copy a string not yet constructed. The unknown_ca row uses the right password, so the missing CA
// is its only reason to fail.
const LoginCase kLoginCases[] = {
    {"right_password", kPassword, true, 1, {}},
    {"wrong_password", QStringLiteral("pw-wrong"), true, 0,
     QStringLiteral("No Error Number is matched with 535")},
    {"unknown_ca", kPassword, false, 0, QStringLiteral("Secure connection failed: ")},
};
INSTANTIATE_TEST_SUITE_P(Logins, Login, testing::ValuesIn(kLoginCases),
                         KQ_PARAM_NAME(LoginCase, name));

// Every file under a folder that holds the text.
QStringList FilesHolding(const QString& folder, const QByteArray& text)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (f.open(QIODevice::ReadOnly) && f.readAll().contains(text))
            out << path;
    }
    return out;
}

TEST_F(RealServer, ThePasswordIsInNoFileAndNoErrorText)
{
    // Has to exist before the first send, so that both sessions fall into the captured text.
    TraceCapture trace;
    // The settings as the program keeps them, read (and written back) by the sender's reader.
    KQSetRegString(QStringLiteral("EMail"), QStringLiteral("SMTPServerName"),
                   QStringLiteral("127.0.0.1"));
    KQSetRegString(QStringLiteral("EMail"), QStringLiteral("LocalEmailAddress"), kSender);
    KQSetRegString(QStringLiteral("EMail"), QStringLiteral("SMTPUserName"),
                   QStringLiteral("mailer"));
    kqtest::LocalSmtpServer server(m_folder.path(), Tls());
    ASSERT_TRUE(server.Error().isEmpty()) << server.Error().toStdString();
    // The port is known only once the server runs, so this value is written after the others and
    // before the settings are read.
    KQSetRegDword(QStringLiteral("EMail"), QStringLiteral("SMTPPort"), server.Port());
    const KQSmtpSettings settings = KQReadSmtpSettings();
    ASSERT_EQ(settings.port, server.Port());
    ASSERT_EQ(settings.userName, QStringLiteral("mailer"));

    QStringList errors;
    // The order counts: errors.at(1) below belongs to the wrong password, and the single stored
    // message to the right one.
    for (const QString& password : {kPassword, QStringLiteral("pw-wrong-9d2c")}) {
        KQSmtpSender sender(settings.server, settings.sender);
        sender.SetSettings(settings);
        KQSmtpTimeouts t;
        t.reply = 20000;
        sender.SetTimeouts(t);
        sender.AddCaCertificates(s_certs->Ca());
        sender.SetPassword(password);
        sender.SendMail(kRecipient, QStringLiteral("x"), QStringLiteral("y"));
        errors << sender.GetLastError();
    }
    EXPECT_EQ(server.Messages().size(), 1);
    EXPECT_TRUE(errors.at(1).startsWith(QStringLiteral("No Error Number is matched with 535")))
        << errors.at(1).toStdString();
    const std::string text = trace.Text();
    // Guards the searches below, which would also succeed on an empty trace.
    EXPECT_NE(text.find("AUTH"), std::string::npos) << "the trace shows the session";
    // Looks for the coded forms too: AUTH PLAIN sends NUL, user, NUL, password in Base64, here 1 +
    // 6 + 1 + 15 = 23 bytes. The explicit length is needed because the text starts with a NUL.
    for (const QByteArray& secret : {QByteArray("pw-correct-4471"), QByteArray("pw-wrong-9d2c"),
                                     QByteArray("\0mailer\0pw-correct-4471", 23).toBase64(),
                                     QByteArray("pw-correct-4471").toBase64()}) {
        EXPECT_EQ(text.find(secret.toStdString()), std::string::npos) << secret.constData();
        for (const QString& e : errors)
            EXPECT_FALSE(e.toUtf8().contains(secret));
        for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"})
            EXPECT_EQ(FilesHolding(qEnvironmentVariable(variable), secret), QStringList())
                << variable;
    }
}

} // namespace
