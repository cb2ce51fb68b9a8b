#pragma once
// An SMTP peer for tests, scripted line by line: a QTcpServer on 127.0.0.1 (a free port) on a
// thread of its own. Each step reads one client line (unless it expects none), optionally the
// message data up to the line ".", then writes its reply in chunks, each after its delay, and
// may then start TLS with the given certificate. It records every line the client sent (the
// message data apart, as it came over the wire) and whether the client closed the connection.
// After the script it keeps reading until the client closes. Every wait is bounded by a guard
// of 20 s: a test fails, it never hangs.

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QStringList>
#include <QTcpServer>
#include <QThread>

#include <atomic>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace kqtest {

class ScriptedSmtpServer
{
public:
    struct Chunk
    {
        QByteArray bytes;
        int delayMs = 0;
    };
    struct Step
    {
        QByteArray expect;        // the client line must start with it; empty: read no line
        std::vector<Chunk> reply; // written in order
        bool data = false;        // read the message data up to "." before replying
        bool startTls = false;    // start TLS after the reply
    };
    struct Tls
    {
        QSslCertificate certificate;
        QSslKey key;
        bool fromStart = false;
    };

    static Step Say(QByteArray expect, QByteArray reply)
    {
        return Step{std::move(expect), {Chunk{std::move(reply), 0}}, false, false};
    }

    explicit ScriptedSmtpServer(std::vector<Step> script)
        : ScriptedSmtpServer(std::move(script), Tls())
    {
    }
    ScriptedSmtpServer(std::vector<Step> script, Tls tls)
        : m_script(std::move(script)), m_tls(std::move(tls))
    {
        std::future<quint16> ready = m_portPromise.get_future();
        m_thread = std::thread([this] { Run(m_portPromise); });
        m_port = ready.get();
    }
    ~ScriptedSmtpServer()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    ScriptedSmtpServer(const ScriptedSmtpServer&) = delete;
    ScriptedSmtpServer& operator=(const ScriptedSmtpServer&) = delete;

    quint16 Port() const { return m_port; }

    // Waits for the session to end (the client closed, or the guard ran out).
    void Finish()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    QStringList Lines() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_lines;
    }
    QByteArray Data() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_data;
    }
    QStringList Problems() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_problems;
    }
    bool ClientClosed() const { return m_clientClosed; }
    bool Connected() const { return m_connected; }

private:
    class Server : public QTcpServer
    {
    protected:
        void incomingConnection(qintptr handle) override
        {
            auto* socket = new QSslSocket(this);
            if (socket->setSocketDescriptor(handle))
                addPendingConnection(socket);
            else
                delete socket;
        }
    };

    static constexpr int kGuardMs = 20000;

    void Problem(const QString& text)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_problems << text;
    }

    // One line without CR LF; false when the client closed or the guard ran out.
    bool ReadLine(QSslSocket* s, QByteArray* line)
    {
        QElapsedTimer t;
        t.start();
        while (!s->canReadLine()) {
            if (s->state() != QAbstractSocket::ConnectedState && s->bytesAvailable() == 0)
                return false;
            if (t.elapsed() > kGuardMs || m_stop)
                return false;
            s->waitForReadyRead(50);
            if (s->state() != QAbstractSocket::ConnectedState && !s->canReadLine())
                return false;
        }
        *line = s->readLine();
        if (line->endsWith("\r\n"))
            line->chop(2);
        else if (line->endsWith('\n'))
            line->chop(1);
        return true;
    }

    bool StartTls(QSslSocket* s)
    {
        s->setLocalCertificate(m_tls.certificate);
        s->setPrivateKey(m_tls.key);
        s->setPeerVerifyMode(QSslSocket::VerifyNone);
        s->startServerEncryption();
        if (!s->waitForEncrypted(kGuardMs)) {
            Problem(QStringLiteral("handshake: ") + s->errorString());
            return false;
        }
        return true;
    }

    void Run(std::promise<quint16>& port)
    {
        Server server;
        if (!server.listen(QHostAddress::LocalHost, 0)) {
            port.set_value(0);
            return;
        }
        port.set_value(server.serverPort());
        QElapsedTimer t;
        t.start();
        while (!server.hasPendingConnections() && !m_stop && t.elapsed() < kGuardMs)
            server.waitForNewConnection(50);
        auto* s = static_cast<QSslSocket*>(server.nextPendingConnection());
        if (!s)
            return;
        m_connected = true;
        if (m_tls.fromStart && !StartTls(s))
            return;
        for (const Step& step : m_script) {
            if (!step.expect.isEmpty()) {
                QByteArray line;
                if (!ReadLine(s, &line)) {
                    m_clientClosed = true;
                    return;
                }
                {
                    std::lock_guard<std::mutex> lock(m_lock);
                    m_lines << QString::fromUtf8(line);
                }
                if (!line.startsWith(step.expect))
                    Problem(QStringLiteral("expected %1, got %2")
                                .arg(QString::fromUtf8(step.expect), QString::fromUtf8(line)));
            }
            if (step.data) {
                QByteArray data;
                QByteArray line;
                for (;;) {
                    if (!ReadLine(s, &line)) {
                        m_clientClosed = true;
                        return;
                    }
                    if (line == ".")
                        break;
                    data += line + "\r\n";
                }
                std::lock_guard<std::mutex> lock(m_lock);
                m_data = data;
            }
            for (const Chunk& c : step.reply) {
                if (c.delayMs > 0) {
                    s->flush();
                    QThread::msleep(static_cast<unsigned long>(c.delayMs));
                }
                s->write(c.bytes);
                s->waitForBytesWritten(kGuardMs);
            }
            if (step.startTls && !StartTls(s))
                return;
        }
        // The rest, until the client closes.
        QByteArray line;
        while (ReadLine(s, &line)) {
            std::lock_guard<std::mutex> lock(m_lock);
            m_lines << QString::fromUtf8(line);
        }
        m_clientClosed = s->state() != QAbstractSocket::ConnectedState;
    }

    std::vector<Step> m_script;
    Tls m_tls;
    std::promise<quint16> m_portPromise;
    std::thread m_thread;
    quint16 m_port = 0;
    mutable std::mutex m_lock;
    QStringList m_lines;
    QByteArray m_data;
    QStringList m_problems;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_clientClosed{false};
    std::atomic<bool> m_connected{false};
};

} // namespace kqtest
