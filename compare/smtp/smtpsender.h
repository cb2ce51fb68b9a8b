#pragma once
// KQSmtpSender: mails one HTML message through one SMTP server.
//
// A blocking object for one worker thread: the socket is made on the thread that calls Connect
// and must be closed (Close, or the destructor) on that thread. Every wait runs in slices of
// 100 ms up to the step's deadline and looks at the cancel flag between slices; Cancel may be
// called from any thread.
//
// The session: greeting 220; EHLO (HELO after 500 or 502) with the host's fully qualified name
// or the address literal of the local address; STARTTLS when offered (or TLS from the start),
// then EHLO again; AUTH PLAIN or LOGIN when a user name is set, only over TLS; MAIL, RCPT (250
// or 251), DATA (354), the message, "." (250), QUIT (221). Certificates are verified against
// the system's CA store (plus the test's, through AddCaCertificates); a failed handshake ends
// the send, never falling back to plain text. The password is used once and cleared; no line
// of AUTH reaches the trace log or an error text.

#include "compare/smtp/smtpreply.h"
#include "compare/smtp/smtpsettings.h"
#include "kqsmtp_export.h"

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>

class QSslSocket;

// How long each step may wait, in milliseconds.
struct KQSMTP_EXPORT KQSmtpTimeouts
{
    int connect = 30000;
    int handshake = 30000;
    int reply = 120000;
    int dataEnd = 600000; // the reply after the final "."
};

class KQSMTP_EXPORT KQSmtpSender
{
public:
    // Steps of ReadReply and the code each expects (above 7: any reply).
    enum Step
    {
        kGreeting = 0, // 220
        kHello = 1,    // 250
        kMail = 2,     // 250
        kRcpt = 3,     // 250 or 251
        kUnused = 4,   // 354
        kDataEnd = 5,  // 250
        kQuit = 6,     // 221
        kData = 7,     // 354
    };

    KQSmtpSender(const QString& serverName, const QString& senderAddress);
    virtual ~KQSmtpSender();
    KQSmtpSender(const KQSmtpSender&) = delete;
    KQSmtpSender& operator=(const KQSmtpSender&) = delete;

    // Port, security and login of the settings (the server and sender come with the
    // constructor).
    void SetSettings(const KQSmtpSettings& settings);
    // The login's password for the next send; cleared once used and by Close.
    virtual void SetPassword(const QString& password);
    void SetTimeouts(const KQSmtpTimeouts& timeouts) { m_timeouts = timeouts; }
    // Certificates trusted besides the system's (tests).
    void AddCaCertificates(const QList<QSslCertificate>& certificates);
    // The host name EHLO uses instead of the machine's (tests); empty: the machine's.
    void SetLocalHostName(const QString& name) { m_localHostName = name; }

    // Asks a running send to stop at its next slice ("Sending was cancelled."). Any thread.
    void Cancel() { m_cancel.store(true); }

    // The whole send: the checks of the addresses and the subject (nothing is connected when
    // they fail), Connect, MailFrom, RcptTo, Data and Quit, then Close. 1 when the message was
    // accepted; else 0 and GetLastError.
    virtual int SendMail(const QString& recipient, const QString& subject, const QString& body);

    // Hello, then STARTTLS and EHLO again, then the login, as the settings ask.
    virtual int Connect();
    // Connects to the server, reads the greeting and says EHLO (or HELO) with this host's name;
    // the sender address is the one MAIL will use.
    virtual int Hello(const QString& serverName, const QString& senderAddress);
    // "MAIL From:<%s>"; an empty address is the stored sender.
    virtual int MailFrom(const QString& address = QString());
    virtual int RcptTo(const QString& address);
    // "DATA", the message, "."; 1 only when the server accepted the message.
    virtual int Data(const QString& subject, const QString& body);
    // Writes the bytes in 64 KiB blocks, then CR LF unless they end with one.
    virtual int SendText(const QByteArray& text);
    // "QUIT "; 1 on 221. Only closes the socket when the session cannot go on (nothing
    // connected, a time-out, a closed connection, a failed handshake or a cancel).
    virtual int Quit();
    // Reads one whole reply and compares its code with the step's; on a mismatch the last error
    // becomes GetReplyText of the whole reply.
    virtual int ReadReply(int step);
    // Closes and frees the socket (on the thread that connected).
    void Close();

    // The standard text of the reply's code, or "No Error Number is matched with " + the reply.
    static QString GetReplyText(const QString& reply);
    QString GetLastError() const { return m_lastError; }
    // The last reply read (tests).
    const KQSmtpReply& LastReply() const { return m_reply; }
    // The name EHLO said.
    QString HelloName() const { return m_helloName; }
    bool IsEncrypted() const;

protected:
    void SetLastError(const QString& text) { m_lastError = text; }

private:
    enum class Wait
    {
        Done,
        TimedOut,
        Closed,
        Cancelled,
        Failed
    };

    QString LocalName() const;
    Wait WaitFor(int timeoutMs, const std::function<bool(int)>& slice,
                 const std::function<bool()>& done);
    bool FailWait(Wait wait);
    bool WriteBytes(const QByteArray& bytes);
    bool SendCommand(const QByteArray& line, const char* traceText = nullptr);
    bool ReadAnyReply(int timeoutMs);
    int ReadExpected(std::initializer_list<int> codes, int timeoutMs);
    int SayHello();
    bool WaitEncrypted();
    int StartTls();
    int Authenticate();
    void ClearPassword();

    QString m_server;
    QString m_sender;
    KQSmtpSettings m_settings;
    QString m_password;
    KQSmtpTimeouts m_timeouts;
    QList<QSslCertificate> m_caCertificates;
    QString m_localHostName;
    std::unique_ptr<QSslSocket> m_socket;
    KQSmtpReplyReader m_reader;
    KQSmtpReply m_reply;
    QString m_helloName;
    QString m_recipient;
    QStringList m_extensions; // EHLO's lines after the first, upper case
    bool m_broken = false;    // the session cannot go on: no QUIT
    std::atomic<bool> m_cancel{false};
    QString m_lastError;
};
