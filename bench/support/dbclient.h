#pragma once
// A test server's own command-line client (psql, mariadb, sqlite3) run on a data source's
// database, for the floors the benchmarks measure against.

#include "tests/support/serverclient.h"

#include <QByteArray>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdio>

namespace kqbench {

class DbClient
{
public:
    // dbms: "SQLite", "PostgreSQL" or "MariaDB".
    DbClient(const QString& dbms, const QString& dsn)
        : m_dbms(dbms), m_a(kqtest::DataSourceAttributes(dsn))
    {
    }
    const QString& Dbms() const { return m_dbms; }

    // Runs the client with the arguments after its connection's (sqlite3: after the database
    // file), its standard output into the file when one is named; false (the client's errors
    // printed) when it failed.
    bool Run(QStringList arguments, const QString& output = QString()) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString program = Client(&arguments, &env);
        return Launch(program, arguments, env, output, nullptr);
    }

    // The same with the client's standard output kept in *output.
    bool Read(QStringList arguments, QByteArray* output) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QString program = Client(&arguments, &env);
        return Launch(program, arguments, env, QString(), output);
    }

    // The DBMS's own dump of the table (pg_dump -t, mariadb-dump, sqlite3 .dump) into the file;
    // false (the tool's errors printed) when it failed or wrote nothing.
    bool Dump(const QString& table, const QString& file) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        QString program;
        QStringList arguments = Server(&env);
        if (m_dbms == QLatin1String("PostgreSQL")) {
            program = QStringLiteral("pg_dump");
            arguments << QStringLiteral("-t") << table << m_a.value(QStringLiteral("DATABASE"));
        } else if (m_dbms == QLatin1String("MariaDB")) {
            program = QStringLiteral("mariadb-dump");
            arguments << m_a.value(QStringLiteral("DATABASE")) << table;
        } else {
            program = QStringLiteral("sqlite3");
            arguments = {QStringLiteral("-batch"), m_a.value(QStringLiteral("DATABASE")),
                         QStringLiteral(".dump ") + table};
        }
        return Launch(program, arguments, env, file, nullptr) && QFileInfo(file).size() > 0;
    }

private:
    // The server, port and user arguments of the DBMS's tools (none for SQLite), the password
    // put into the environment.
    QStringList Server(QProcessEnvironment* env) const
    {
        if (m_dbms == QLatin1String("PostgreSQL")) {
            env->insert(QStringLiteral("PGPASSWORD"), m_a.value(QStringLiteral("PASSWORD")));
            return {QStringLiteral("-h"), m_a.value(QStringLiteral("SERVERNAME")),
                    QStringLiteral("-p"), m_a.value(QStringLiteral("PORT")),
                    QStringLiteral("-U"), m_a.value(QStringLiteral("USERNAME"))};
        }
        if (m_dbms == QLatin1String("MariaDB")) {
            env->insert(QStringLiteral("MYSQL_PWD"), m_a.value(QStringLiteral("PASSWORD")));
            return {QStringLiteral("--no-defaults"),
                    QStringLiteral("--protocol=TCP"),
                    QStringLiteral("-h"),
                    m_a.value(QStringLiteral("SERVER")),
                    QStringLiteral("-P"),
                    m_a.value(QStringLiteral("PORT")),
                    QStringLiteral("-u"),
                    m_a.value(QStringLiteral("USER")),
                    QStringLiteral("--default-character-set=utf8mb4")};
        }
        return {};
    }

    // The command-line client with the connection's arguments around the given ones.
    QString Client(QStringList* arguments, QProcessEnvironment* env) const
    {
        if (m_dbms == QLatin1String("PostgreSQL")) {
            *arguments = QStringList{QStringLiteral("-X"), QStringLiteral("-q"),
                                     QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1")} +
                         Server(env) +
                         QStringList{QStringLiteral("-d"), m_a.value(QStringLiteral("DATABASE"))} +
                         *arguments;
            return QStringLiteral("psql");
        }
        if (m_dbms == QLatin1String("MariaDB")) {
            *arguments = Server(env) + *arguments +
                         QStringList{m_a.value(QStringLiteral("DATABASE"))};
            return QStringLiteral("mariadb");
        }
        *arguments = QStringList{QStringLiteral("-batch"), QStringLiteral("-bail"),
                                 m_a.value(QStringLiteral("DATABASE"))} +
                     *arguments;
        return QStringLiteral("sqlite3");
    }

    // Runs the program to its end, its standard output into the file when one is named, else
    // into *captured when given; false (its errors printed) when it could not start or failed.
    static bool Launch(const QString& program, const QStringList& arguments,
                       const QProcessEnvironment& env, const QString& file, QByteArray* captured)
    {
        QProcess p;
        p.setProcessEnvironment(env);
        if (!file.isEmpty())
            p.setStandardOutputFile(file);
        p.start(program, arguments);
        p.closeWriteChannel();
        if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            std::fprintf(stderr, "%s failed: %s%s\n", qPrintable(program),
                         qPrintable(p.error() == QProcess::FailedToStart ? p.errorString()
                                                                         : QString()),
                         p.readAllStandardError().constData());
            return false;
        }
        if (captured)
            *captured = p.readAllStandardOutput();
        return true;
    }

    QString m_dbms;
    QMap<QString, QString> m_a;
};

} // namespace kqbench
