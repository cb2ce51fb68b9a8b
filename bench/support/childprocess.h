#pragma once
// The benchmarks' test data sources and the child processes they measure a phase in, so that
// one phase's memory and caches do not colour the next.

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>

namespace kqbench {

#ifdef KQ_TESTDB_STATE_DEFAULT
// Points unixODBC at the data sources of scripts/testdb (KQ_TEST_DB_STATE, else this build's
// own folder) unless ODBCINI is set already. Call before the application object is made.
inline void UseTestDataSources()
{
    if (qEnvironmentVariableIsSet("ODBCINI"))
        return;
    QByteArray state = qgetenv("KQ_TEST_DB_STATE");
    if (state.isEmpty())
        state = KQ_TESTDB_STATE_DEFAULT;
    qputenv("ODBCSYSINI", state);
    qputenv("ODBCINI", state + "/user-odbc.ini");
}
#endif

// Whether the user data sources exist; says how to make them when not.
inline bool HaveTestDataSources()
{
    if (QFile::exists(QString::fromLocal8Bit(qgetenv("ODBCINI"))))
        return true;
    std::fprintf(stderr, "no test data sources: run scripts/testdb start first\n");
    return false;
}

// Runs this program again with the arguments, its errors going to ours, and waits for it.
// False when it could not start or did not end normally; else its output and exit code.
inline bool RunSelf(const QStringList& arguments, QByteArray* output, int* exitCode)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit)
        return false;
    *output = child.readAllStandardOutput();
    *exitCode = child.exitCode();
    return true;
}

// The figures of a child's "name value" lines.
inline std::map<std::string, double> NamedFigures(const QByteArray& output)
{
    std::map<std::string, double> figures;
    for (const QByteArray& line : output.split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2)
            figures[parts[0].toStdString()] = parts[1].toDouble();
    }
    return figures;
}

// Runs phase() in a forked child and hands its result back through a pipe, with the child's
// peak resident size in kB. False when the child failed or its result did not arrive.
template <class Result, class Phase>
bool InForkedChild(Phase phase, Result* result, long long* peakKb)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const Result value = phase();
        const ssize_t n = write(fds[1], &value, sizeof value);
        _exit(n == sizeof value ? 0 : 1);
    }
    close(fds[1]);
    Result value{};
    const bool arrived = pid > 0 && read(fds[0], &value, sizeof value) == sizeof value;
    close(fds[0]);
    int status = 0;
    rusage usage{};
    if (pid > 0 && wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) &&
        WEXITSTATUS(status) == 0 && arrived) {
        *result = value;
        *peakKb = usage.ru_maxrss;
        return true;
    }
    return false;
}

} // namespace kqbench
