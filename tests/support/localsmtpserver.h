#pragma once
// A real mail server for tests: tests/smtp/local_smtp_server.py (aiosmtpd) under Debian's
// python3 (/usr/bin/python3: another python3 may come first in PATH), on 127.0.0.1 with a free
// port, storing every message as it arrived in a maildir of the test's folder. Stopped by its
// own process id when the object goes.

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace kqtest {

class LocalSmtpServer
{
public:
    struct Options
    {
        QString certFile; // with keyFile: STARTTLS offered
        QString keyFile;
        bool requireStartTls = false;
        QString user; // with password: AUTH, only over TLS
        QString password;
    };

    // Starts the server with its maildir in folder; Error() tells why it did not start.
    explicit LocalSmtpServer(const QString& folder) : LocalSmtpServer(folder, Options()) {}
    LocalSmtpServer(const QString& folder, const Options& options)
        : m_maildir(folder + QStringLiteral("/maildir"))
    {
        QStringList args = {QStringLiteral(KQ_SOURCE_DIR "/tests/smtp/local_smtp_server.py"),
                            m_maildir};
        if (!options.certFile.isEmpty())
            args << QStringLiteral("--cert") << options.certFile << QStringLiteral("--key")
                 << options.keyFile;
        if (options.requireStartTls)
            args << QStringLiteral("--require-starttls");
        if (!options.user.isEmpty())
            args << QStringLiteral("--user") << options.user << QStringLiteral("--password")
                 << options.password;
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QStringLiteral("/usr/bin/python3"), args);
        if (!m_process.waitForStarted(30000)) {
            m_error = QStringLiteral("cannot start /usr/bin/python3: ") + m_process.errorString();
            return;
        }
        while (!m_process.canReadLine() && m_process.state() == QProcess::Running)
            if (!m_process.waitForReadyRead(30000))
                break;
        const QByteArray line = m_process.readLine().trimmed();
        if (!line.startsWith("PORT ")) {
            m_process.waitForFinished(1000);
            m_error = QStringLiteral("the mail server did not start (is python3-aiosmtpd "
                                     "installed?): ") +
                      QString::fromLocal8Bit(m_process.readAllStandardError());
            return;
        }
        m_port = static_cast<quint16>(line.mid(5).toUInt());
    }
    ~LocalSmtpServer() { Stop(); }
    LocalSmtpServer(const LocalSmtpServer&) = delete;
    LocalSmtpServer& operator=(const LocalSmtpServer&) = delete;

    void Stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    QString Error() const { return m_error; }
    quint16 Port() const { return m_port; }
    QString Maildir() const { return m_maildir; }

    // The messages stored so far, as they arrived. A maildir name is
    // "<seconds>.M<microseconds>P<pid>Q<count>.<host>" with the microseconds unpadded, so the
    // names do not sort in arrival order; the server's count does.
    QList<QByteArray> Messages() const
    {
        QList<QByteArray> out;
        const QDir dir(m_maildir + QStringLiteral("/new"));
        QStringList names = dir.entryList(QDir::Files, QDir::Name);
        const auto count = [](const QString& name) {
            const qsizetype q = name.indexOf(QLatin1Char('Q'));
            const qsizetype dot = name.indexOf(QLatin1Char('.'), q);
            return q < 0 ? -1 : name.mid(q + 1, dot < 0 ? -1 : dot - q - 1).toLongLong();
        };
        std::stable_sort(names.begin(), names.end(), [&](const QString& a, const QString& b) {
            return count(a) < count(b);
        });
        for (const QString& name : names) {
            QFile f(dir.filePath(name));
            if (f.open(QIODevice::ReadOnly))
                out << f.readAll();
        }
        return out;
    }

private:
    QString m_maildir;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_error;
};

} // namespace kqtest
