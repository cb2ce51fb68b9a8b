#pragma once
// What every test shares: the private folders the test main sets up, and the test data sources
// of scripts/testdb.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace kqtest {

// The folder of this test process in which everything it writes lies (removed at exit).
QString ProcessTempDir();

// The environment in which a test starts its own program again to run one of its tests: this
// process's, without the share of the cases that ctest gave it (gtest's sharding), which would
// leave the child's one test to another share.
QProcessEnvironment ChildTestEnvironment();

// A DBMS of the test servers with its two data sources.
struct TestDbms
{
    std::string name;        // "SQLite", "PostgreSQL", "MariaDB"
    std::string leftDsn;
    std::string rightDsn;
};
const std::vector<TestDbms>& TestDatabases();
// The DBMS of that name ("SQLite", "PostgreSQL", "MariaDB"); null for another name.
const TestDbms* FindTestDbms(const std::string& name);

// True when scripts/testdb has written its odbc.ini (the servers may run) and this process uses
// it.
bool TestDatabasesConfigured();

// Points ODBCINI and ODBCSYSINI at private files whatever the calling shell set: those of
// scripts/testdb (KQ_TEST_DB_STATE, else the build's default state folder) when it has written
// them, else empty files in this process's folder. The test main calls it; a process that made
// its own files (see UseOwnOdbcFiles) keeps them.
void UsePrivateOdbcFiles();
// Called while the process starts, by a test program that set ODBCINI and ODBCSYSINI to files of
// its own.
void UseOwnOdbcFiles();

// Called while the process starts, by a database test program that runs beside others on
// databases of its own (tests/support/owndatabases.cpp, added by kq_add_test): the test main
// then makes them (see ProcessDatabases) and points the test data sources at them.
void UseOwnDatabases();
bool OwnDatabasesWanted();

// The user odbc.ini that holds this process's test data sources (KQ_SQLite_Left, ...): the
// process's own when it has databases of its own, else the one scripts/testdb wrote. A test
// program with ODBC files of its own reads the servers' data sources from it.
QString ServerDataSourcesFile();
// The name of the left or right database on the PostgreSQL and MariaDB test servers that this
// process's test data sources use.
QString ServerDatabaseName(bool left);

// A locale name that uses a comma as decimal separator and non-English day names, made in a
// private folder with localedef when the system has none; empty when none can be had.
std::string CommaDecimalLocale();

} // namespace kqtest

// A readable name for parameterised tests.
#define KQ_PARAM_NAME(Type, member) \
    [](const ::testing::TestParamInfo<Type>& tpi) { return std::string(tpi.param.member); }

#include <ostream>

// gtest prints QStrings as text.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
