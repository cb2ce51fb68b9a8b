// The round-trip test: tables generated per DBMS from a seed (types with their modifiers,
// generated and identity columns, keys, indexes, layouts, hard names beside plain ones), filled
// with each type's edges and random values by the DBMS's own client, sent along every road that
// writes as its window runs it, and read back by the client, which must find every value again.
// A failing case prints itself as a short script, shrunk to the fewest columns and rows that
// still fail. More seeds and tables: KQ_ROUNDTRIP_SEEDS=10 KQ_ROUNDTRIP_TABLES=20.

#include "backuproad.h"
#include "copyroad.h"
#include "scriptroad.h"
#include "harness.h"
#include "knownfaults.h"
#include "model.h"
#include "structroad.h"

#include "support/recordingboxes.h"
#include "tests/dbaccess/dbtestutil.h"
#include "support/testenv.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>
#include <optional>

using namespace kqroundtrip;

namespace {

struct Case
{
    std::string dbms;
    std::string road;
    std::uint64_t seed = 1;
    int table = 0;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.dbms << " " << c.road << " seed " << c.seed << " table " << c.table;
}

std::string CaseName(const testing::TestParamInfo<Case>& info)
{
    std::string road = info.param.road;
    for (char& ch : road)
        if (ch == '-' || ch == '/')
            ch = '_';
    return info.param.dbms + "_" + road + "_s" + std::to_string(info.param.seed) + "_t" +
           std::to_string(info.param.table);
}

// Every table of every seed on every DBMS, along the roads given.
std::vector<Case> Cases(const std::vector<std::string>& roads)
{
    std::vector<Case> out;
    for (const char* dbms : {"SQLite", "PostgreSQL", "MariaDB"})
        for (const std::uint64_t seed : Seeds())
            for (int t = 0; t < TablesPerSeed(); ++t)
                for (const std::string& road : roads)
                    out.push_back({dbms, road, seed, t});
    return out;
}

// Says what the walk found: new faults fail, known ones skip, known ones that pass say so.
void Report(const Verdict& v)
{
    for (const QString& line : v.nowPassing)
        std::cout << line.toStdString() << "\n";
    ASSERT_TRUE(v.setupError.isEmpty()) << "the generated case could not be made:\n"
                                        << v.setupError.toStdString();
    for (const QString& script : v.newFaults)
        ADD_FAILURE() << "a fault that tests/roundtrip/knownfaults.cpp does not list:\n"
                      << script.toStdString();
    if (!v.newFaults.empty())
        return;
    if (!v.knownFaults.empty()) {
        QString all;
        for (const QString& script : v.knownFaults)
            all += script;
        std::cout << all.toStdString();
        GTEST_SKIP() << v.knownFaults.size() << " known fault(s), scripts above";
    }
}

class RoundTrip : public testing::TestWithParam<Case>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(kqtest::TestDatabasesConfigured());
        db = kqtest::FindTestDbms(GetParam().dbms);
        ASSERT_NE(db, nullptr);
        ASSERT_TRUE(dir.isValid());
    }
    Table Generated() const
    {
        Table t = Generate(GetParam().dbms, GetParam().seed, GetParam().table, 6);
        if (qEnvironmentVariableIsSet("KQ_ROUNDTRIP_TRACE"))
            std::cout << MakeScript(t).toStdString();
        return t;
    }
    const kqtest::TestDbms* db = nullptr;
    kqtest::RecordingBoxes boxes;
    QTemporaryDir dir{kqtest::ProcessTempDir() + QStringLiteral("/roundtrip-XXXXXX")};
};

using BackupRestore = RoundTrip;

// The session settings a user's data source may give: PostgreSQL strings without standard
// conforming backslashes, another client encoding and time zone; MariaDB names in double quotes,
// backslashes as plain characters, another time zone; SQLite the driver's long column names.
QStringList SessionAttributes(const std::string& dbms)
{
    if (dbms == "PostgreSQL")
        return {QStringLiteral("ConnSettings=SET standard_conforming_strings = off; SET "
                               "TimeZone = 'Asia/Kathmandu'; SET DateStyle = 'SQL, DMY'")};
    if (dbms == "MariaDB")
        return {QStringLiteral("INITSTMT=SET SESSION sql_mode = CONCAT(@@sql_mode, "
                               "',ANSI_QUOTES,NO_BACKSLASH_ESCAPES'), time_zone = '+05:45'")};
    return {QStringLiteral("LongNames=1")};
}

TEST_P(BackupRestore, EveryValueComesBack)
{
    const bool odbc = GetParam().road == "backup-odbc";
    QString dsn = QString::fromStdString(db->leftDsn);
    std::optional<kqtest::PrivateDataSources> sources;
    if (GetParam().road == "backup-session") {
        sources.emplace();
        // A name per DBMS: the driver manager keeps what it read of a data source.
        const QString session = QStringLiteral("KQ_RT_Session_") + QString::fromStdString(GetParam().dbms);
        ASSERT_TRUE(sources->Add(session, dsn, SessionAttributes(GetParam().dbms)));
        dsn = session;
    }
    const QString folder = dir.path();
    const Table generated = Generated();
    Verdict v = Walk(
        GetParam().road, generated,
        [&](const Table& t) { return BackupThenRestore(t, dsn, folder, odbc); },
        [odbc, dsn](const Table&) {
            if (dsn.startsWith(QStringLiteral("KQ_RT_Session")))
                return QStringLiteral("with a data source that adds \"%1\": Data Backup of the "
                                      "table, DELETE FROM the table, Data Restore of the file")
                    .arg(SessionAttributes(GetParam().dbms).join(QStringLiteral("; ")));
            return odbc ? QStringLiteral("Data Backup of the table (read through ODBC: native "
                                         "routes off), DELETE FROM the table, Data Restore of "
                                         "the file")
                        : QStringLiteral("Data Backup of the table (read by the DBMS's own "
                                         "library), DELETE FROM the table, Data Restore of the "
                                         "file");
        },
        dsn);
    // What the backup says it wrote, beside the table's rows.
    const QString count = BackupCountFault(generated, dsn, folder);
    if (!count.isEmpty()) {
        const KnownFault* k = FindKnownFault("count of a backup", generated);
        if (k && KnownFaultsSkip())
            v.knownFaults.push_back(QString::fromStdString(k->where + ": ") + count + QStringLiteral("\n"));
        else
            v.newFaults.push_back(count);
    }
    Report(v);
}

INSTANTIATE_TEST_SUITE_P(Generated, BackupRestore,
                         testing::ValuesIn(Cases({"backup-native", "backup-odbc",
                                                  "backup-session"})),
                         CaseName);

using CopyRows = RoundTrip;

TEST_P(CopyRows, TargetEndsAsTheSource)
{
    const int direction = GetParam().road == "copy-right" ? 2 : 1;
    const QString leftDsn = QString::fromStdString(db->leftDsn);
    const QString rightDsn = QString::fromStdString(db->rightDsn);
    const QString targetDsn = direction == 2 ? rightDsn : leftDsn;
    const Verdict v = Walk(
        GetParam().road, Generated(),
        [&](const Table& t) { return CopyDifferences(t, leftDsn, rightDsn, direction); },
        [&](const Table& t) {
            return QStringLiteral("the same table on %1 made by this script:\n%2-- compare the "
                                  "data of both, mark every difference, %3")
                .arg(targetDsn, MakeScript(TargetVersion(t)),
                     direction == 2 ? QStringLiteral("Copy to Right") : QStringLiteral("Copy to Left"));
        },
        direction == 2 ? leftDsn : rightDsn);
    Report(v);
}

INSTANTIATE_TEST_SUITE_P(Generated, CopyRows,
                         testing::ValuesIn(Cases({"copy-right", "copy-left"})), CaseName);

using ScriptRun = RoundTrip;

TEST_P(ScriptRun, MakesTheSameTable)
{
    const QString leftDsn = QString::fromStdString(db->leftDsn);
    const QString rightDsn = QString::fromStdString(db->rightDsn);
    const Verdict v = Walk(
        GetParam().road, Generated(),
        [&](const Table& t) { return TableScript(t, leftDsn, rightDsn); },
        [&](const Table& t) {
            return QStringLiteral("select the table, Script > SQL Script for Table, run it in "
                                  "the client on %1; the columns there by\n%2")
                .arg(rightDsn, ColumnsQuery(t));
        },
        leftDsn);
    Report(v);
}

INSTANTIATE_TEST_SUITE_P(Generated, ScriptRun, testing::ValuesIn(Cases({"table-script"})),
                         CaseName);

// The foreign keys of a child table copied to the right one difference at a time, as the
// differences dialog's Copy to Right does; the client must then find the left's keys on the
// right, the comparison must say identical, the child's rows must stay.
class ForeignKeyCopy : public testing::TestWithParam<Case>
{
};

TEST_P(ForeignKeyCopy, ConvergesOrSaysWhy)
{
    ASSERT_TRUE(kqtest::TestDatabasesConfigured());
    const kqtest::TestDbms* db = kqtest::FindTestDbms(GetParam().dbms);
    ASSERT_NE(db, nullptr);
    kqtest::RecordingBoxes boxes;
    const ForeignKeyCase c = GenerateForeignKeys(GetParam().dbms, GetParam().seed, GetParam().table);
    const QString leftDsn = QString::fromStdString(db->leftDsn);
    const QString rightDsn = QString::fromStdString(db->rightDsn);
    const QString problem = CopyForeignKeys(c, leftDsn, rightDsn);
    ASSERT_FALSE(problem.startsWith(QStringLiteral("(setup)"))) << problem.toStdString();
    Table t;
    t.dbms = c.dbms;
    const KnownFault* k = FindKnownFault("structure-copy", t);
    if (problem.isEmpty()) {
        if (k)
            std::cout << "known fault now passes here (" << k->where << ": " << k->what
                      << "): take it out of tests/roundtrip/knownfaults.cpp\n";
        return;
    }
    const QString script =
        QStringLiteral("---- round-trip case: road structure-copy on %1\n-- left (%2):\n%3"
                       "-- right (%4):\n%5-- then the road: compare the foreign keys of %6, Copy "
                       "to Right each difference in turn\n-- what went wrong:\n-- %7\n")
            .arg(QString::fromStdString(c.dbms), leftDsn, ForeignKeyScript(c, true), rightDsn,
                 ForeignKeyScript(c, false), Quote(c.dbms, c.child),
                 QString(problem).replace(QStringLiteral("\n"), QStringLiteral("\n-- ")));
    if (k && KnownFaultsSkip()) {
        std::cout << script.toStdString();
        GTEST_SKIP() << k->where << ": " << k->what;
    }
    ADD_FAILURE() << "a fault that tests/roundtrip/knownfaults.cpp does not list:\n"
                  << script.toStdString();
}

std::vector<Case> ForeignKeyCases()
{
    std::vector<Case> out;
    for (const char* dbms : {"SQLite", "PostgreSQL", "MariaDB"})
        for (const std::uint64_t seed : Seeds())
            for (int t = 0; t < std::max(TablesPerSeed() / 2, 2); ++t)
                out.push_back({dbms, "structure-copy", seed, t});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Generated, ForeignKeyCopy, testing::ValuesIn(ForeignKeyCases()),
                         CaseName);

} // namespace
