/*
 * Runs an SMTP session over a QSslSocket, blocking the calling thread, and sends one HTML message
 * through it. SendMail goes through the whole sequence: Connect (greeting, EHLO, encryption,
 * login), MailFrom, RcptTo, Data and Quit. Commands go out through WriteBytes and replies come in
 * through ReadAnyReply, and both wait in WaitFor, which watches the deadline, cancellation and a
 * closed connection. A failed wait or an unreadable reply sets m_broken, after which nothing more
 * is written or read until Hello opens a new socket. Methods report failure as 0 or false and
 * leave the reason in m_lastError.
 */
#include "compare/smtp/smtpsender.h"

#include "compare/smtp/smtpmessage.h"
#include "core/appcontext.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslSocket>

#include <algorithm>

namespace {

// The longest single wait in milliseconds, and so roughly the delay before a cancel request is
// noticed.
constexpr int kSlice = 100;
constexpr qsizetype kBlock = 64 * 1024;

struct ReplyText
{
    int code;
    const char* text;
};
// The table holds no 4xx or 5xx codes, so a server's refusal falls through to the generic text in
// GetReplyText, which includes the server's own words.
constexpr ReplyText kReplyTexts[] = {
    {211, "System status or system help reply"},
    {214, "Help Message"},
    {220, "Service is ready"},
    {221, "Service closing transmission channel"},
    {250, "Requested mail action okay, completed"},
    {251, "user not local: will forward to forward path"},
    {354, "Start mail input; end with <CRLF>.<CRLF>"},
};

QString TimedOutText()
{
    return QStringLiteral("The server did not answer in time.");
}
QString ClosedText()
{
    return QStringLiteral("The server closed the connection.");
}
QString CancelledText()
{
    return QStringLiteral("Sending was cancelled.");
}

// A host name that can go into EHLO as it is.
bool IsDomainName(const QString& name)
{
    // At least one dot is required, so a bare machine name such as "mypc" fails and LocalName
    // falls back to an address literal.
    static const QRegularExpression domain(QStringLiteral(
        "^[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)+$"));
    return name.size() <= 253 && domain.match(name).hasMatch();
}

// Overwrites the buffer before releasing it; clear alone would leave the secret in freed memory.
void Wipe(QByteArray& bytes)
{
    bytes.fill('\0');
    bytes.clear();
}

} // namespace

KQSmtpSender::KQSmtpSender(const QString& serverName, const QString& senderAddress)
    : m_server(serverName), m_sender(senderAddress)
{
    m_settings.server = serverName;
    m_settings.sender = senderAddress;
}

KQSmtpSender::~KQSmtpSender()
{
    Close();
    ClearPassword();
}

void KQSmtpSender::SetSettings(const KQSmtpSettings& settings)
{
    m_settings = settings;
    // The server and sender given to the constructor or to Hello win over those in the settings.
    m_settings.server = m_server;
    m_settings.sender = m_sender;
}

void KQSmtpSender::SetPassword(const QString& password)
{
    ClearPassword();
    m_password = password;
}

void KQSmtpSender::ClearPassword()
{
    m_password.fill(QChar(u'\0'));
    m_password.clear();
}

void KQSmtpSender::AddCaCertificates(const QList<QSslCertificate>& certificates)
{
    // Takes effect at the next Hello, which builds the TLS configuration; an open connection keeps
    // its own.
    m_caCertificates += certificates;
}

bool KQSmtpSender::IsEncrypted() const
{
    return m_socket && m_socket->isEncrypted();
}

void KQSmtpSender::Close()
{
    if (!m_socket)
        return;
    // abort drops the connection at once without flushing. The reader is emptied as well, so that
    // leftover bytes are not read as the first reply of a later session.
    m_socket->abort();
    m_socket.reset();
    m_reader.Clear();
}

QString KQSmtpSender::GetReplyText(const QString& reply)
{
    bool ok = false;
    const int code = reply.left(3).toInt(&ok);
    if (ok && (reply.size() == 3 || reply.at(3) == u' ' || reply.at(3) == u'-'))
        for (const ReplyText& r : kReplyTexts)
            if (r.code == code)
                return QLatin1String(r.text);
    return QStringLiteral("No Error Number is matched with ") + reply;
}

// ------------------------------------------------------------------------------------ waiting

KQSmtpSender::Wait KQSmtpSender::WaitFor(int timeoutMs, const std::function<bool(int)>& slice,
                                         const std::function<bool()>& done)
{
    // Repeats short waits until done() holds; the result of slice is ignored, since done alone
    // decides success. done is tested first, so a reply that arrived just before the server closed
    // the connection still counts, and so does one already buffered when the wait begins. The last
    // slice is cut to the time left: with 30 ms remaining it waits 30, not 100.
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (done())
            return Wait::Done;
        if (m_cancel.load())
            return Wait::Cancelled;
        if (m_socket->state() == QAbstractSocket::UnconnectedState)
            return Wait::Closed;
        const qint64 left = timeoutMs - timer.elapsed();
        if (left <= 0)
            return Wait::TimedOut;
        slice(static_cast<int>(std::min<qint64>(kSlice, left)));
    }
}

// Sets the last error of a wait that did not end well; the session cannot go on after it.
bool KQSmtpSender::FailWait(Wait wait)
{
    switch (wait) {
    case Wait::Done:
        return true;
    case Wait::Cancelled:
        m_lastError = CancelledText();
        break;
    case Wait::Closed:
        m_lastError = ClosedText();
        break;
    case Wait::TimedOut:
        m_lastError = TimedOutText();
        break;
    // The caller has already put a more precise text into m_lastError, which must be kept.
    case Wait::Failed:
        break;
    }
    m_broken = true;
    KQTrace("Mail: %s\n", qPrintable(m_lastError));
    return false;
}

bool KQSmtpSender::WriteBytes(const QByteArray& bytes)
{
    if (!m_socket || m_broken)
        return false;
    // Each block has to drain before the next is written, so the timeout applies per block and not
    // to the whole message: 200000 bytes go out as three blocks of 65536 and one of 3392, each
    // with its own allowance.
    for (qsizetype at = 0; at < bytes.size(); at += kBlock) {
        const QByteArray block = bytes.mid(at, kBlock);
        if (m_socket->write(block) != block.size()) {
            m_lastError = ClosedText();
            m_broken = true;
            return false;
        }
        const Wait w = WaitFor(
            m_timeouts.reply, [this](int ms) { return m_socket->waitForBytesWritten(ms); },
            [this] { return m_socket->bytesToWrite() == 0; });
        if (w != Wait::Done)
            return FailWait(w);
    }
    return true;
}

bool KQSmtpSender::SendCommand(const QByteArray& line, const char* traceText)
{
    // A caller whose line carries credentials must pass traceText, or the line itself lands in the
    // trace.
    KQTrace("Mail > %s\n", traceText ? traceText : line.constData());
    return WriteBytes(line + "\r\n");
}

bool KQSmtpSender::ReadAnyReply(int timeoutMs)
{
    if (!m_socket || m_broken)
        return false;
    KQSmtpReplyReader::Result result = KQSmtpReplyReader::Result::NeedMore;
    // The done callback does the reading: it moves whatever has arrived into m_reader and tries to
    // take a reply. Bytes that follow that reply stay in m_reader for the next call.
    const Wait w = WaitFor(
        timeoutMs, [this](int ms) { return m_socket->waitForReadyRead(ms); },
        [this, &result] {
            if (m_socket->bytesAvailable() > 0)
                m_reader.Append(m_socket->readAll());
            result = m_reader.Take(&m_reply);
            return result != KQSmtpReplyReader::Result::NeedMore;
        });
    if (w != Wait::Done)
        return FailWait(w);
    for (const QString& line : std::as_const(m_reply.lines))
        KQTrace("Mail < %s\n", qPrintable(line.left(400)));
    if (result == KQSmtpReplyReader::Result::Malformed) {
        // A reply that cannot be read leaves the exchange out of step.
        m_lastError = GetReplyText(m_reply.Text());
        m_broken = true;
        return false;
    }
    return true;
}

int KQSmtpSender::ReadExpected(std::initializer_list<int> codes, int timeoutMs)
{
    if (!ReadAnyReply(timeoutMs))
        return 0;
    // An empty list accepts any code. An unexpected code sets the error but not m_broken, because
    // the exchange is still in step and Quit can end the session politely.
    if (codes.size() == 0 || std::find(codes.begin(), codes.end(), m_reply.code) != codes.end())
        return 1;
    m_lastError = GetReplyText(m_reply.Text());
    return 0;
}

int KQSmtpSender::ReadReply(int step)
{
    switch (step) {
    case kGreeting:
        return ReadExpected({220}, m_timeouts.reply);
    case kHello:
    case kMail:
        return ReadExpected({250}, m_timeouts.reply);
    case kRcpt:
        return ReadExpected({250, 251}, m_timeouts.reply);
    case kUnused:
    case kData:
        return ReadExpected({354}, m_timeouts.reply);
    case kDataEnd:
        // Has its own timeout, since the server may process the whole message before it answers.
        return ReadExpected({250}, m_timeouts.dataEnd);
    case kQuit:
        return ReadExpected({221}, m_timeouts.reply);
    default:
        return ReadExpected({}, m_timeouts.reply);
    }
}

// ------------------------------------------------------------------------------------ session

QString KQSmtpSender::LocalName() const
{
    QString name = m_localHostName;
    if (name.isEmpty()) {
        name = QHostInfo::localHostName();
        const QString domain = QHostInfo::localDomainName();
        // Joins machine and domain name, for example "mypc" and "example.org" to
        // "mypc.example.org"; a name that already has a dot is left alone.
        if (!name.contains(u'.') && !domain.isEmpty())
            name += QLatin1Char('.') + domain;
    }
    if (IsDomainName(name))
        return name;
    QHostAddress local =
        m_socket ? m_socket->localAddress() : QHostAddress(QHostAddress::LocalHost);
    bool v4 = false;
    const quint32 ip4 = local.toIPv4Address(&v4);
    if (v4)
        return QLatin1Char('[') + QHostAddress(ip4).toString() + QLatin1Char(']');
    // A scope such as "%eth0" has meaning on this machine only and is no part of an address
    // literal.
    local.setScopeId(QString());
    return QStringLiteral("[IPv6:") + local.toString() + QLatin1Char(']');
}

int KQSmtpSender::SayHello()
{
    m_helloName = LocalName();
    // The list must describe the current state of the connection, as a server may offer other
    // extensions once it is encrypted.
    m_extensions.clear();
    if (!SendCommand("EHLO " + m_helloName.toLatin1()) || !ReadAnyReply(m_timeouts.reply))
        return 0;
    if (m_reply.code == 250) {
        for (qsizetype i = 1; i < m_reply.lines.size(); ++i)
            m_extensions << m_reply.lines.at(i).mid(4).trimmed().toUpper();
        return 1;
    }
    // Only "command not recognized" or "not implemented" leads to HELO. The extension list then
    // stays empty, so Connect sees no STARTTLS offer.
    if (m_reply.code != 500 && m_reply.code != 502) {
        m_lastError = GetReplyText(m_reply.Text());
        return 0;
    }
    if (!SendCommand("HELO " + m_helloName.toLatin1()))
        return 0;
    return ReadReply(kHello);
}

int KQSmtpSender::Hello(const QString& serverName, const QString& senderAddress)
{
    // Drops a session that is still open; the resets below then let the new one start without the
    // old error state.
    Close();
    m_server = serverName;
    m_sender = senderAddress;
    m_broken = false;
    m_lastError.clear();

    m_socket = std::make_unique<QSslSocket>();
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    if (!m_caCertificates.isEmpty())
        tls.addCaCertificates(m_caCertificates);
    m_socket->setSslConfiguration(tls);

    KQTrace("Mail: connecting to %s port %u\n", qPrintable(serverName),
            static_cast<unsigned>(m_settings.port));
    const bool tlsFromStart = m_settings.security == KQ_SMTP_TLS;
    if (tlsFromStart)
        m_socket->connectToHostEncrypted(serverName, m_settings.port);
    else
        m_socket->connectToHost(serverName, m_settings.port);
    const Wait connected = WaitFor(
        m_timeouts.connect, [this](int ms) { return m_socket->waitForConnected(ms); },
        [this] { return m_socket->state() == QAbstractSocket::ConnectedState; });
    if (connected != Wait::Done) {
        if (connected != Wait::Cancelled)
            m_lastError = QStringLiteral("Server cannot be connected");
        // Failed keeps the text set above, whereas Closed or TimedOut would replace it with a
        // general one.
        FailWait(connected == Wait::Cancelled ? Wait::Cancelled : Wait::Failed);
        return 0;
    }
    // With TLS from the start the server sends its greeting through the encrypted channel, so the
    // handshake has to finish first.
    if (tlsFromStart && !WaitEncrypted())
        return 0;
    if (!ReadReply(kGreeting))
        return 0;
    return SayHello();
}

bool KQSmtpSender::WaitEncrypted()
{
    const Wait w = WaitFor(
        m_timeouts.handshake, [this](int ms) { return m_socket->waitForEncrypted(ms); },
        [this] { return m_socket->isEncrypted(); });
    if (w == Wait::Done)
        return true;
    // A rejected certificate ends the connection and so shows up as Closed; the handshake errors
    // name the cause, and the socket's error text serves when there are none.
    if (w == Wait::Closed) {
        QStringList errors;
        for (const QSslError& e : m_socket->sslHandshakeErrors())
            errors << e.errorString();
        if (errors.isEmpty())
            errors << m_socket->errorString();
        m_lastError =
            QStringLiteral("Secure connection failed: %1").arg(errors.join(QStringLiteral("; ")));
        return FailWait(Wait::Failed);
    }
    return FailWait(w);
}

int KQSmtpSender::StartTls()
{
    if (!SendCommand("STARTTLS") || !ReadExpected({220}, m_timeouts.reply))
        return 0;
    // Nothing the server sent before the handshake may count as a reply after it.
    m_reader.Clear();
    m_socket->startClientEncryption();
    if (!WaitEncrypted())
        return 0;
    // EHLO is repeated because what the server announced in clear text no longer counts after the
    // handshake.
    return SayHello();
}

int KQSmtpSender::Authenticate()
{
    // PLAIN is the default, also when no AUTH line was announced; LOGIN is used when the server
    // lists it without PLAIN. Thus "AUTH LOGIN PLAIN" gives PLAIN and "AUTH LOGIN" gives LOGIN.
    bool plain = true;
    for (const QString& line : std::as_const(m_extensions)) {
        if (!line.startsWith(QLatin1String("AUTH")) || line.size() < 5)
            continue;
        // Skipping five characters drops "AUTH" and its separator, so "AUTH=LOGIN" is understood
        // as well.
        const QStringList mechanisms = line.mid(5).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        plain = mechanisms.contains(QLatin1String("PLAIN")) ||
                !mechanisms.contains(QLatin1String("LOGIN"));
    }
    const QByteArray user = m_settings.userName.toUtf8();
    QByteArray secret = m_password.toUtf8();
    // The stored password serves for one login; SetPassword must be called again before another.
    ClearPassword();
    int ok = 0;
    if (plain) {
        // PLAIN expects an empty authorization identity, a NUL, the user, a NUL and the password.
        // User "a" with password "b" gives the bytes 00 61 00 62, sent as "AGEAYg==".
        QByteArray credentials = '\0' + user + '\0' + secret;
        QByteArray line = "AUTH PLAIN " + credentials.toBase64();
        ok = SendCommand(line, "AUTH PLAIN (credentials not shown)") &&
             ReadExpected({235}, m_timeouts.reply);
        Wipe(credentials);
        Wipe(line);
    } else {
        QByteArray encoded = secret.toBase64();
        // The server prompts twice with 334, first for the user name and then for the password,
        // each answered in base64.
        ok = SendCommand("AUTH LOGIN") && ReadExpected({334}, m_timeouts.reply) &&
             SendCommand(user.toBase64(), "(user name not shown)") &&
             ReadExpected({334}, m_timeouts.reply) &&
             SendCommand(encoded, "(password not shown)") && ReadExpected({235}, m_timeouts.reply);
        Wipe(encoded);
    }
    Wipe(secret);
    return ok;
}

int KQSmtpSender::Connect()
{
    if (!Hello(m_server, m_sender))
        return 0;
    // STARTTLS is used whenever it is offered, and a failed upgrade ends the attempt instead of
    // going on in clear text. Without an offer the session continues unencrypted only if there is
    // no user name and the settings do not require STARTTLS.
    if (!IsEncrypted()) {
        const bool offered = m_extensions.contains(QLatin1String("STARTTLS"));
        if (offered) {
            if (!StartTls())
                return 0;
        } else if (!m_settings.userName.isEmpty() ||
                   m_settings.security == KQ_SMTP_STARTTLS_REQUIRED) {
            m_lastError =
                QStringLiteral("The server offers no encryption; the password is not sent.");
            return 0;
        }
    }
    if (!m_settings.userName.isEmpty() && !Authenticate())
        return 0;
    return 1;
}

int KQSmtpSender::MailFrom(const QString& address)
{
    const QString from = address.isEmpty() ? m_sender : address;
    const QString invalid = KQCheckMailAddress(from);
    if (!invalid.isEmpty()) {
        m_lastError = invalid;
        return 0;
    }
    if (!SendCommand("MAIL From:<" + from.toUtf8() + ">"))
        return 0;
    return ReadReply(kMail);
}

int KQSmtpSender::RcptTo(const QString& address)
{
    const QString invalid = KQCheckMailAddress(address);
    if (!invalid.isEmpty()) {
        m_lastError = invalid;
        return 0;
    }
    if (!SendCommand("RCPT TO:<" + address.toUtf8() + ">"))
        return 0;
    if (!ReadReply(kRcpt))
        return 0;
    // Remembered after acceptance for the To header that Data writes; a later accepted recipient
    // replaces it.
    m_recipient = address;
    return 1;
}

int KQSmtpSender::SendText(const QByteArray& text)
{
    if (!WriteBytes(text))
        return 0;
    // The text must end with CR LF, so that the "." sent next stands alone on its line.
    return text.endsWith("\r\n") ? 1 : WriteBytes("\r\n");
}

int KQSmtpSender::Data(const QString& subject, const QString& body)
{
    // Checked before DATA goes out: after the 354 reply the server would take whatever follows as
    // message text.
    const QString invalid = KQCheckMailSubject(subject);
    if (!invalid.isEmpty()) {
        m_lastError = invalid;
        return 0;
    }
    if (!SendCommand("DATA") || !ReadReply(kData))
        return 0;
    KQMailMessage message;
    message.from = m_sender;
    message.to = m_recipient;
    message.subject = subject;
    message.htmlBody = body;
    // An address literal is no host name, so the Message-ID then uses the part of the sender after
    // the last "@".
    message.messageHost = m_helloName.startsWith(u'[') ? m_sender.section(u'@', -1) : m_helloName;
    KQTrace("Mail: sending the message (%lld characters)\n", static_cast<long long>(body.size()));
    if (!SendText(KQDotStuff(KQBuildMailMessage(message))) || !WriteBytes(".\r\n"))
        return 0;
    return ReadReply(kDataEnd);
}

int KQSmtpSender::Quit()
{
    if (!m_socket)
        return 0;
    // QUIT makes sense on a working session only; otherwise the socket is just dropped.
    if (m_broken || m_socket->state() != QAbstractSocket::ConnectedState) {
        Close();
        return 0;
    }
    const int ok = SendCommand("QUIT ") && ReadReply(kQuit);
    Close();
    return ok;
}

int KQSmtpSender::SendMail(const QString& recipient, const QString& subject, const QString& body)
{
    // All three checks come before connecting, so bad input costs no network traffic.
    for (const QString& invalid :
         {KQCheckMailAddress(m_sender), KQCheckMailAddress(recipient), KQCheckMailSubject(subject)})
        if (!invalid.isEmpty()) {
            m_lastError = invalid;
            ClearPassword();
            return 0;
        }
    const int sent = Connect() && MailFrom() && RcptTo(recipient) && Data(subject, body);
    // Quit may overwrite m_lastError, so the reason for the failure is saved and put back. Its
    // result is ignored, because the server's 250 after the data already decided the outcome.
    const QString error = m_lastError;
    Quit();
    if (!sent)
        m_lastError = error;
    Close();
    ClearPassword();
    KQTrace("Mail: %s\n", sent ? "the message was accepted" : "the message was not sent");
    return sent;
}
