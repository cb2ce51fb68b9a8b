#pragma once
// A test server's own command-line client (psql, mariadb, sqlite3) run on a data source's
// database, for the floors the benchmarks measure against.

#include "tests/support/serverclient.h"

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
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        QString program;
        if (m_dbms == QLatin1String("PostgreSQL")) {
            program = QStringLiteral("psql");
            arguments = QStringList{QStringLiteral("-X"), QStringLiteral("-q"),
                                    QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                                    QStringLiteral("-h"), m_a.value(QStringLiteral("SERVERNAME")),
                                    QStringLiteral("-p"), m_a.value(QStringLiteral("PORT")),
                                    QStringLiteral("-U"), m_a.value(QStringLiteral("USERNAME")),
                                    QStringLiteral("-d"), m_a.value(QStringLiteral("DATABASE"))} +
                        arguments;
            env.insert(QStringLiteral("PGPASSWORD"), m_a.value(QStringLiteral("PASSWORD")));
        } else if (m_dbms == QLatin1String("MariaDB")) {
            program = QStringLiteral("mariadb");
            arguments = QStringList{QStringLiteral("--no-defaults"),
                                    QStringLiteral("--protocol=TCP"), QStringLiteral("-h"),
                                    m_a.value(QStringLiteral("SERVER")), QStringLiteral("-P"),
                                    m_a.value(QStringLiteral("PORT")), QStringLiteral("-u"),
                                    m_a.value(QStringLiteral("USER")),
                                    QStringLiteral("--default-character-set=utf8mb4")} +
                        arguments + QStringList{m_a.value(QStringLiteral("DATABASE"))};
            env.insert(QStringLiteral("MYSQL_PWD"), m_a.value(QStringLiteral("PASSWORD")));
        } else {
            program = QStringLiteral("sqlite3");
            arguments.prepend(m_a.value(QStringLiteral("DATABASE")));
            arguments.prepend(QStringLiteral("-bail"));
            arguments.prepend(QStringLiteral("-batch"));
        }
        p.setProcessEnvironment(env);
        if (!output.isEmpty())
            p.setStandardOutputFile(output);
        p.start(program, arguments);
        p.closeWriteChannel();
        if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            std::fprintf(stderr, "%s failed: %s\n", qPrintable(program),
                         p.readAllStandardError().constData());
            return false;
        }
        return true;
    }

    // The DBMS's own dump of the table (pg_dump -t, mariadb-dump, sqlite3 .dump) into the file;
    // false (the tool's errors printed) when it failed or wrote nothing.
    bool Dump(const QString& table, const QString& file) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        QString program;
        QStringList arguments;
        if (m_dbms == QLatin1String("PostgreSQL")) {
            program = QStringLiteral("pg_dump");
            arguments = {QStringLiteral("-h"),
                         m_a.value(QStringLiteral("SERVERNAME")),
                         QStringLiteral("-p"),
                         m_a.value(QStringLiteral("PORT")),
                         QStringLiteral("-U"),
                         m_a.value(QStringLiteral("USERNAME")),
                         QStringLiteral("-t"),
                         table,
                         m_a.value(QStringLiteral("DATABASE"))};
            env.insert(QStringLiteral("PGPASSWORD"), m_a.value(QStringLiteral("PASSWORD")));
        } else if (m_dbms == QLatin1String("MariaDB")) {
            program = QStringLiteral("mariadb-dump");
            arguments = {QStringLiteral("--no-defaults"),
                         QStringLiteral("--protocol=TCP"),
                         QStringLiteral("-h"),
                         m_a.value(QStringLiteral("SERVER")),
                         QStringLiteral("-P"),
                         m_a.value(QStringLiteral("PORT")),
                         QStringLiteral("-u"),
                         m_a.value(QStringLiteral("USER")),
                         QStringLiteral("--default-character-set=utf8mb4"),
                         m_a.value(QStringLiteral("DATABASE")),
                         table};
            env.insert(QStringLiteral("MYSQL_PWD"), m_a.value(QStringLiteral("PASSWORD")));
        } else {
            program = QStringLiteral("sqlite3");
            arguments = {QStringLiteral("-batch"), m_a.value(QStringLiteral("DATABASE")),
                         QStringLiteral(".dump ") + table};
        }
        QProcess p;
        p.setProcessEnvironment(env);
        p.setStandardOutputFile(file);
        p.start(program, arguments);
        p.closeWriteChannel();
        if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            std::fprintf(stderr, "%s failed: %s\n", qPrintable(program),
                         p.readAllStandardError().constData());
            return false;
        }
        return QFileInfo(file).size() > 0;
    }

private:
    QString m_dbms;
    QMap<QString, QString> m_a;
};

} // namespace kqbench
