/*
 * Writes an extension file, then runs openssl four times to fill a folder with PEM certificates
 * and keys, and returns their paths. The first failure stops the work and is told in the error
 * field, which a test has to look at before it uses a path. The Ca and Key helpers load the files
 * into Qt's TLS types when called, so the folder must still exist by then.
 */
#pragma once
// Certificates for the tests' TLS servers, made with the openssl command in a folder of the
// test: a CA, a server certificate for 127.0.0.1 (subject alternative name) signed by it, and
// a self-signed one that no one trusts. Nothing of it is ever committed.

#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QStringList>

namespace kqtest {

struct TestCertificates
{
    QString caFile;
    QString serverCertFile;
    QString serverKeyFile;
    QString untrustedCertFile;
    QString untrustedKeyFile;
    QString error; // empty when all were made

    QList<QSslCertificate> Ca() const { return QSslCertificate::fromPath(caFile); }
    // The algorithm has to match the EC keys made below. A file that cannot be opened gives a null
    // key.
    static QSslKey Key(const QString& file)
    {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QSslKey(f.readAll(), QSsl::Ec);
    }
};

inline TestCertificates MakeTestCertificates(const QString& folder)
{
    TestCertificates c;
    auto path = [&](const char* name) { return folder + QLatin1Char('/') + QLatin1String(name); };
    // The paths are set before anything is made, so a filled path does not mean that the file
    // exists.
    c.caFile = path("ca.pem");
    c.serverCertFile = path("server.pem");
    c.serverKeyFile = path("server.key");
    c.untrustedCertFile = path("untrusted.pem");
    c.untrustedKeyFile = path("untrusted.key");
    {
        // The block closes the file, which writes out its buffer, before openssl reads it from
        // another process. The extensions are given at signing because x509 -req does not take
        // them from the request by default.
        QFile ext(path("server.ext"));
        if (!ext.open(QIODevice::WriteOnly) ||
            ext.write("basicConstraints=CA:FALSE\nkeyUsage=digitalSignature\n"
                      "extendedKeyUsage=serverAuth\nsubjectAltName=IP:127.0.0.1\n") < 0) {
            c.error = QStringLiteral("cannot write server.ext");
            return c;
        }
    }
    // -nodes leaves the keys without a passphrase, so openssl does not prompt for one and Key()
    // needs none.
    const QStringList ec = {
        QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
        QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    // The order matters: the third command signs server.csr from the second with ca.pem and ca.key
    // from the first. The last one stands alone; its certificate has the same name and address as
    // the server's, so a mismatch of the name cannot be why a client refuses it.
    const QList<QStringList> steps = {
        QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
            QStringList{QStringLiteral("-keyout"), path("ca.key"), QStringLiteral("-out"), c.caFile,
                        QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                        QStringLiteral("/CN=Test mail CA"), QStringLiteral("-addext"),
                        QStringLiteral("basicConstraints=critical,CA:TRUE"),
                        QStringLiteral("-addext"),
                        QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")},
        QStringList{QStringLiteral("req")} + ec +
            QStringList{QStringLiteral("-keyout"), c.serverKeyFile, QStringLiteral("-out"),
                        path("server.csr"), QStringLiteral("-subj"),
                        QStringLiteral("/CN=127.0.0.1")},
        QStringList{QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                    path("server.csr"), QStringLiteral("-CA"), c.caFile, QStringLiteral("-CAkey"),
                    path("ca.key"), QStringLiteral("-CAcreateserial"), QStringLiteral("-out"),
                    c.serverCertFile, QStringLiteral("-days"), QStringLiteral("2"),
                    QStringLiteral("-extfile"), path("server.ext")},
        QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ec +
            QStringList{QStringLiteral("-keyout"), c.untrustedKeyFile, QStringLiteral("-out"),
                        c.untrustedCertFile, QStringLiteral("-days"), QStringLiteral("2"),
                        QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                        QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")},
    };
    for (const QStringList& args : steps) {
        QProcess p;
        // openssl reports its errors on standard error; merged, they reach the message below
        // through readAll.
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("openssl"), args);
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit ||
            p.exitCode() != 0) {
            // Both values go into one arg() call, so a %1 or %2 within them is not taken for a
            // placeholder.
            c.error = QStringLiteral("openssl %1: %2")
                          .arg(args.join(QLatin1Char(' ')), QString::fromLocal8Bit(p.readAll()));
            return c;
        }
    }
    return c;
}

} // namespace kqtest
