/*
 * Runs psql, mariadb or sqlite3 as a child process and turns what it prints into rows of text that
 * a test can compare. The connection parameters come from the data source's section in the file
 * named by ODBCINI, read afresh on every call. ClientRows starts its own process and can hand back
 * the client's error text, while ServerClientRows picks the client and leaves the run to
 * ClientLines. The two can give different text for the same data, since their options for NULL,
 * time zone and quoting differ.
 */
#include "serverclient.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace kqtest {

// One pass over the file keeps the pairs found while the wanted section is open. A file that
// cannot be opened, as when ODBCINI is unset, and an unknown name both give an empty map, and the
// lookups made on it then yield empty strings.
QMap<QString, QString> DataSourceAttributes(const QString& dsn)
{
    QMap<QString, QString> out;
    QFile ini(QString::fromLocal8Bit(qgetenv("ODBCINI")));
    if (!ini.open(QIODevice::ReadOnly | QIODevice::Text))
        return out;
    bool inside = false;
    for (const QByteArray& raw : ini.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // The whole header must match, letter case included. Every header sets the flag anew,
            // so pairs of other data sources stay out.
            inside = line == QLatin1Char('[') + dsn + QLatin1Char(']');
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Only the first equals sign splits, so a value may hold more of them: "Pwd = a=b" is
        // stored as PWD with the value a=b. A line that begins with the sign has no key and is
        // skipped.
        if (inside && eq > 0)
            out.insert(line.left(eq).trimmed().toUpper(), line.mid(eq + 1).trimmed());
    }
    return out;
}

std::optional<QStringList> ClientRows(const std::string& dbms, const QString& dsn,
                                      const QString& query, QString* error)
{
    const QMap<QString, QString> a = DataSourceAttributes(dsn);
    QString program;
    QStringList arguments;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The names are compared exactly, and any other name ends up at sqlite3. The attribute names
    // depend on the driver: SERVERNAME and USERNAME here, SERVER and USER for MariaDB.
    if (dbms == "PostgreSQL") {
        program = QStringLiteral("psql");
        // -X keeps a personal psqlrc from changing the output; -A and -t leave bare rows without
        // alignment, header or row count.
        arguments = {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"),
                     QStringLiteral("-t"), QStringLiteral("-F"), QStringLiteral("|"),
                     QStringLiteral("-P"), QStringLiteral("null=NULL"), QStringLiteral("-h"),
                     a.value(QStringLiteral("SERVERNAME")), QStringLiteral("-p"),
                     a.value(QStringLiteral("PORT")), QStringLiteral("-U"),
                     a.value(QStringLiteral("USERNAME")), QStringLiteral("-d"),
                     a.value(QStringLiteral("DATABASE")), QStringLiteral("-v"),
                     QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-c"), query};
        env.insert(QStringLiteral("PGPASSWORD"), a.value(QStringLiteral("PASSWORD")));
        // The session runs in UTC, as SET time_zone makes it for MariaDB below, so times that
        // depend on the session zone print the same whatever the machine's zone is.
        env.insert(QStringLiteral("PGTZ"), QStringLiteral("UTC"));
    } else if (dbms == "MariaDB") {
        // The client accepts --no-defaults only as its first argument; it keeps the machine's
        // option files from changing the connection or the output.
        program = QStringLiteral("mariadb");
        // The password goes through the environment, not the command line.
        arguments = {QStringLiteral("--no-defaults"), QStringLiteral("--protocol=TCP"),
                     QStringLiteral("-h"), a.value(QStringLiteral("SERVER")),
                     QStringLiteral("-P"), a.value(QStringLiteral("PORT")),
                     QStringLiteral("-u"), a.value(QStringLiteral("USER")),
                     QStringLiteral("--default-character-set=utf8mb4"), QStringLiteral("-N"),
                     QStringLiteral("-B"), QStringLiteral("-e"),
                     QStringLiteral("SET time_zone = '+00:00'; ") + query,
                     a.value(QStringLiteral("DATABASE"))};
        env.insert(QStringLiteral("MYSQL_PWD"), a.value(QStringLiteral("PASSWORD")));
    } else {
        program = QStringLiteral("sqlite3");
        arguments = {QStringLiteral("-batch"), QStringLiteral("-bail"),
                     QStringLiteral("-noheader"), QStringLiteral("-separator"),
                     QStringLiteral("|"), QStringLiteral("-nullvalue"), QStringLiteral("NULL"),
                     a.value(QStringLiteral("DATABASE")), query};
    }
    // Looked up before the start so that a missing client gets a message of its own; a process
    // that never ran has no error output to report.
    if (QStandardPaths::findExecutable(program).isEmpty()) {
        if (error)
            *error = program + QStringLiteral(" is not installed");
        return std::nullopt;
    }
    QProcess run;
    run.setProcessEnvironment(env);
    run.start(program, arguments);
    // The query is already among the arguments; the closed input keeps a client from waiting for
    // more.
    run.closeWriteChannel();
    // A client that did not start or is still running after 30 s counts as failed, and the
    // QProcess destructor ends one that is left.
    if (!run.waitForFinished(30000) || run.exitStatus() != QProcess::NormalExit ||
        run.exitCode() != 0) {
        if (error)
            *error = QString::fromUtf8(run.readAllStandardError()).trimmed();
        return std::nullopt;
    }
    QStringList rows;
    // The output ends with a newline, so the split leaves an empty last piece, dropped here along
    // with any row printed as an empty line. Batch mode of mariadb separates fields by tabs and
    // escapes a tab inside a value, so "1<tab>a" becomes "1|a".
    for (const QByteArray& line : run.readAllStandardOutput().split('\n'))
        if (!line.isEmpty())
            rows << QString::fromUtf8(line).replace(QLatin1Char('\t'), QLatin1Char('|'));
    return rows;
}

// Every line a command-line client printed for the input (or its arguments), with the
// environment given; nullopt when it could not run or failed.
std::optional<QStringList> ClientLines(const QString& program, const QStringList& arguments,
                                              const QMap<QString, QString>& environment,
                                              const QString& input)
{
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Laid over the inherited environment: a name already set there gets the new value for this
    // child only.
    for (auto it = environment.begin(); it != environment.end(); ++it)
        env.insert(it.key(), it.value());
    run.setProcessEnvironment(env);
    run.start(program, arguments);
    if (!run.waitForStarted())
        return std::nullopt;
    run.write(input.toUtf8());
    // Closing takes effect once the input above is written out; the client then sees the end of
    // its input and exits.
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
std::optional<QStringList> ServerClientRows(const std::string& dbms, const QString& dsn,
                                                   const QString& sql)
{
    const QMap<QString, QString> source = DataSourceAttributes(dsn);
    // Unlike ClientRows, no branch sets a time zone, and psql gets no null setting, so it prints
    // NULL as empty text.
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
        // The statement goes through standard input, hence the semicolon and newline added to it,
        // and no -e argument.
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
    // -cmd runs before the input is read, so quote mode is on when the statement arrives. It puts
    // text in single quotes, which tells the text 'NULL' from a real NULL.
    std::optional<QStringList> lines =
        ClientLines(client,
                    {QStringLiteral("-batch"), QStringLiteral("-cmd"), QStringLiteral(".mode quote"),
                     source.value(QStringLiteral("DATABASE"))},
                    {}, sql + QStringLiteral(";\n"));
    // Quote mode separates fields by commas, and every comma is replaced, one inside a text
    // included: 1,'a,b' comes back as 1|'a|b'.
    if (lines)
        for (QString& line : *lines)
            line.replace(QLatin1Char(','), QLatin1Char('|'));
    return lines;
}

} // namespace kqtest
