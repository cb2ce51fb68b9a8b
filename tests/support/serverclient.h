#pragma once
// The test servers' own command-line clients as oracles: what psql, mariadb and sqlite3 print
// for a query, reached through the attributes of a test data source in the private odbc.ini
// (the passwords through the environment, never the command line).

#include <QByteArray>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>

namespace kqtest {

// The attributes of a data source in the ODBC ini file the test servers were written to, their
// names in upper case.
inline QMap<QString, QString> DataSourceAttributes(const QString& dsn)
{
    QMap<QString, QString> out;
    QFile ini(QString::fromLocal8Bit(qgetenv("ODBCINI")));
    if (!ini.open(QIODevice::ReadOnly | QIODevice::Text))
        return out;
    bool inside = false;
    for (const QByteArray& raw : ini.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inside = line == QLatin1Char('[') + dsn + QLatin1Char(']');
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (inside && eq > 0)
            out.insert(line.left(eq).trimmed().toUpper(), line.mid(eq + 1).trimmed());
    }
    return out;
}

// Every line a command-line client printed for the input (or its arguments), with the
// environment given; nullopt when it could not run or failed.
inline std::optional<QStringList> ClientLines(const QString& program, const QStringList& arguments,
                                              const QMap<QString, QString>& environment,
                                              const QString& input)
{
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (auto it = environment.begin(); it != environment.end(); ++it)
        env.insert(it.key(), it.value());
    run.setProcessEnvironment(env);
    run.start(program, arguments);
    if (!run.waitForStarted())
        return std::nullopt;
    run.write(input.toUtf8());
    run.closeWriteChannel();
    if (!run.waitForFinished(30000) || run.exitStatus() != QProcess::NormalExit ||
        run.exitCode() != 0)
        return std::nullopt;
    QStringList lines;
    for (const QByteArray& line : run.readAllStandardOutput().split('\n'))
        if (!line.isEmpty())
            lines << QString::fromUtf8(line);
    return lines;
}

// The rows of the query as the DBMS's own client prints them, fields joined by "|": psql in
// unaligned tuples mode, mariadb in batch mode without column names, sqlite3 in quote mode (its
// doubles with every digit). dbms is "SQLite", "PostgreSQL" or "MariaDB"; nullopt when the
// client is missing or fails.
inline std::optional<QStringList> ServerClientRows(const std::string& dbms, const QString& dsn,
                                                   const QString& sql)
{
    const QMap<QString, QString> source = DataSourceAttributes(dsn);
    if (dbms == "PostgreSQL") {
        const QString client = QStandardPaths::findExecutable(QStringLiteral("psql"));
        if (client.isEmpty())
            return std::nullopt;
        return ClientLines(client,
                           {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"),
                            QStringLiteral("-t"), QStringLiteral("-F"), QStringLiteral("|"),
                            QStringLiteral("-h"), source.value(QStringLiteral("SERVERNAME")),
                            QStringLiteral("-p"), source.value(QStringLiteral("PORT")),
                            QStringLiteral("-U"), source.value(QStringLiteral("USERNAME")),
                            QStringLiteral("-d"), source.value(QStringLiteral("DATABASE")),
                            QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                            QStringLiteral("-c"), sql},
                           {{QStringLiteral("PGPASSWORD"), source.value(QStringLiteral("PASSWORD"))}},
                           QString());
    }
    if (dbms == "MariaDB") {
        const QString client = QStandardPaths::findExecutable(QStringLiteral("mariadb"));
        if (client.isEmpty())
            return std::nullopt;
        std::optional<QStringList> lines = ClientLines(
            client,
            {QStringLiteral("--no-defaults"), QStringLiteral("--protocol=TCP"),
             QStringLiteral("-h"), source.value(QStringLiteral("SERVER")), QStringLiteral("-P"),
             source.value(QStringLiteral("PORT")), QStringLiteral("-u"),
             source.value(QStringLiteral("USER")), QStringLiteral("-N"), QStringLiteral("-B"),
             source.value(QStringLiteral("DATABASE"))},
            {{QStringLiteral("MYSQL_PWD"), source.value(QStringLiteral("PASSWORD"))}},
            sql + QStringLiteral(";\n"));
        if (lines)
            for (QString& line : *lines)
                line.replace(QLatin1Char('\t'), QLatin1Char('|'));
        return lines;
    }
    const QString client = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (client.isEmpty())
        return std::nullopt;
    std::optional<QStringList> lines =
        ClientLines(client,
                    {QStringLiteral("-batch"), QStringLiteral("-cmd"), QStringLiteral(".mode quote"),
                     source.value(QStringLiteral("DATABASE"))},
                    {}, sql + QStringLiteral(";\n"));
    if (lines)
        for (QString& line : *lines)
            line.replace(QLatin1Char(','), QLatin1Char('|'));
    return lines;
}

} // namespace kqtest
