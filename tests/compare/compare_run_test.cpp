// The data comparison's runs beyond the case table: the progress calls, stop and cancel, read
// failures and a lost connection, descriptors of a group kind, rows added after the count,
// rows out of key order, and the row identifiers of a table.

#include "../dbaccess/dbtestutil.h"
#include "describe.h"

#include "compare/datacompare.h"
#include "compare/datamerge.h"
#include "compare/progress.h"
#include "compare/stop.h"
#include "core/settings/settings.h"
#include "dbaccess/connection.h"
#include "dbaccess/rowid/uniqinfo.h"
#include "dbaccess/rows/recordset.h"
#include "dbaccess/schema/tableinfo.h"
#include "platform/messagebox.h"

#include "support/recordingboxes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

using namespace kqtest;

namespace {

// A recording sink that runs a hook on every call.
class HookProgress : public RecordingCompareProgress
{
public:
    std::function<void(HookProgress&, const QString&)> hook;
    void OnCall(const QString& line) override
    {
        if (hook)
            hook(*this, line);
    }
};

class DataRunDb : public testing::TestWithParam<TestDbms>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestDatabasesConfigured());
        dbms = GetParam().name;
        ASSERT_EQ(left.Open(QString::fromStdString(GetParam().leftDsn)), 1)
            << boxes.texts.join('\n').toStdString();
        ASSERT_EQ(right.Open(QString::fromStdString(GetParam().rightDsn)), 1)
            << boxes.texts.join('\n').toStdString();
    }

    static void Exec(KQConnection& c, const QString& sql) { kqtest::Exec(*c.Database(), sql); }
    static void Quiet(KQConnection& c, const QString& sql) { ExecQuiet(*c.Database(), sql); }

    // A table (id INTEGER key, v VARCHAR(40)) with the rows 1..n, v = 'v' || id.
    void MakeNumbered(KQConnection& c, const QString& table, int n)
    {
        Quiet(c, QStringLiteral("DROP VIEW kq11r_fail"));
        Quiet(c, QStringLiteral("DROP TABLE ") + table);
        Exec(c, QStringLiteral("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, v VARCHAR(40))")
                    .arg(table));
        if (n <= 0)
            return;
        if (dbms == "PostgreSQL")
            Exec(c,
                 QStringLiteral("INSERT INTO %1 SELECT g, 'v' || g FROM generate_series(1, %2) g")
                     .arg(table)
                     .arg(n));
        else if (dbms == "MariaDB")
            Exec(c, QStringLiteral("INSERT INTO %1 SELECT seq, CONCAT('v', seq) FROM seq_1_to_%2")
                        .arg(table)
                        .arg(n));
        else
            Exec(
                c,
                QStringLiteral(
                    "INSERT INTO %1 WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                    "WHERE x < %2) SELECT x, 'v' || x FROM c")
                    .arg(table)
                    .arg(n));
    }

    static void Describe(KQTableInfo& t, KQConnection* c, const QString& name, int kind = 7)
    {
        DescribeTable(t, c, name, {QStringLiteral("id"), QStringLiteral("v")},
                      QStringLiteral("id"), kind);
    }

    // Every kept pair holds the same row on both sides, numbered from 1 up without gaps.
    static void ExpectIdenticalPrefix(const KQDataCompareResult& r)
    {
        ASSERT_EQ(r.left->store.GetRowCount(), r.right->store.GetRowCount());
        for (int i = 0; i < r.left->store.GetRowCount(); ++i) {
            const KQRow* a = r.left->store.GetRow(i);
            const KQRow* b = r.right->store.GetRow(i);
            ASSERT_EQ(a->GetData(), 0);
            ASSERT_EQ(b->GetData(), 0);
            ASSERT_EQ(a->GetCell(0), QString::number(i + 1));
            ASSERT_EQ(a->GetCell(1), QStringLiteral("v%1").arg(i + 1));
            ASSERT_EQ(b->GetCell(1), a->GetCell(1));
        }
    }

    bool Answers(KQConnection& c)
    {
        QString error;
        return c.ExecDirect(QStringLiteral("SELECT 1"), &error) == 1;
    }

    std::string dbms;
    RecordingBoxes boxes;
    KQConnection left;
    KQConnection right;
};

TEST_P(DataRunDb, ProgressCallsOfKeys124Against234)
{
    const QString t = QStringLiteral("kq11r_progress");
    for (KQConnection* c : {&left, &right}) {
        Quiet(*c, QStringLiteral("DROP TABLE ") + t);
        Exec(*c, QStringLiteral("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, v VARCHAR(40))")
                     .arg(t));
    }
    Exec(left, QStringLiteral("INSERT INTO %1 VALUES (1, 'a'), (2, 'b'), (4, 'd')").arg(t));
    Exec(right, QStringLiteral("INSERT INTO %1 VALUES (2, 'b'), (3, 'c'), (4, 'd')").arg(t));
    KQTableInfo lt, rt;
    Describe(lt, &left, t);
    Describe(rt, &right, t);
    KQDataCompareJob job{&lt, &rt, {}, 0};
    HookProgress progress;
    KQCompareStop stop;
    KQDataCompareResult result;
    KQRunDataComparison(job, progress, stop, result);
    const std::vector<QString> expected = {
        "PreparationCompar",  "StopButtonEnable 0",   "CancelButtonEnable 0",
        "StopButtonEnable 1", "CancelButtonEnable 1", "SetPogressRange 3 3",
        "PogressStepLeft 3",  "PogressStepRight 3",   "AddMissingAmount 2"};
    EXPECT_EQ(progress.calls, expected);
    EXPECT_EQ(result.leftOnly, 1);
    EXPECT_EQ(result.rightOnly, 1);
    EXPECT_EQ(result.identical, 2);
    EXPECT_EQ(result.StatusText(1), t + QStringLiteral("  - 3 records"));
    Quiet(left, QStringLiteral("DROP TABLE ") + t);
    Quiet(right, QStringLiteral("DROP TABLE ") + t);
}

TEST_P(DataRunDb, StopKeepsCorrectRowsAndIsNotIdentical)
{
    const QString t = QStringLiteral("kq11r_stop");
    MakeNumbered(left, t, 10000);
    MakeNumbered(right, t, 10000);
    KQTableInfo lt, rt;
    Describe(lt, &left, t);
    Describe(rt, &right, t);
    KQDataCompareJob job{&lt, &rt, {}, 0};
    KQCompareStop stop;
    HookProgress progress;
    progress.hook = [&](HookProgress& p, const QString&) {
        if (p.leftSteps >= 5000)
            stop.request(KQCompareStop::Stop);
    };
    KQDataCompareResult result;
    KQRunDataComparison(job, progress, stop, result);
    EXPECT_EQ(result.outcome, KQCompareOutcome::Stopped);
    EXPECT_GE(result.side[0].rowsRead, 5000);
    EXPECT_LE(result.side[0].rowsRead, 6000);
    EXPECT_EQ(progress.leftSteps, result.side[0].rowsRead);
    ExpectIdenticalPrefix(result);

    KQCompareStop silentStop;
    HookProgress silentProgress;
    silentProgress.hook = [&](HookProgress& p, const QString&) {
        if (p.leftSteps >= 5000)
            silentStop.request(KQCompareStop::Stop);
    };
    EXPECT_EQ(
        KQCompareDataSilent(&lt, &rt, KQComparisonOptions(), &silentProgress, &silentStop, nullptr),
        -1);

    // A Cancel withdrawn within one progress call (the package's "No") changes nothing.
    KQCompareStop withdrawn;
    HookProgress again;
    bool once = false;
    again.hook = [&](HookProgress& p, const QString&) {
        if (p.leftSteps >= 5000 && !once) {
            once = true;
            withdrawn.request(KQCompareStop::Cancel);
            withdrawn.withdraw();
        }
    };
    KQDataCompareResult complete;
    KQRunDataComparison(job, again, withdrawn, complete);
    EXPECT_EQ(complete.outcome, KQCompareOutcome::Complete);
    EXPECT_EQ(complete.side[0].rowsRead, 10000);
    EXPECT_EQ(complete.identical, 10000);
    Quiet(left, QStringLiteral("DROP TABLE ") + t);
    Quiet(right, QStringLiteral("DROP TABLE ") + t);
}

TEST_P(DataRunDb, ReadFailureEndsTheRunAsFailed)
{
    const QString t = QStringLiteral("kq11r_big");
    MakeNumbered(left, t, 20000);
    MakeNumbered(right, t, 20000);
    if (dbms == "PostgreSQL") {
        Exec(right,
             QStringLiteral(
                 "CREATE OR REPLACE FUNCTION kq11r_boom(i INTEGER) RETURNS VARCHAR AS $$ BEGIN "
                 "IF i = 15000 THEN RAISE EXCEPTION 'kq11 boom at %', i; END IF; "
                 "RETURN 'v' || i; END $$ LANGUAGE plpgsql"));
        Exec(right,
             QStringLiteral("CREATE VIEW kq11r_fail AS SELECT id, kq11r_boom(id) AS v FROM %1")
                 .arg(t));
    } else if (dbms == "MariaDB") {
        Quiet(right, QStringLiteral("DROP FUNCTION kq11r_boom"));
        Exec(
            right,
            QStringLiteral(
                "CREATE FUNCTION kq11r_boom(i INTEGER) RETURNS VARCHAR(40) DETERMINISTIC BEGIN "
                "IF i = 15000 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'kq11 boom'; END IF; "
                "RETURN CONCAT('v', i); END"));
        Exec(right,
             QStringLiteral("CREATE VIEW kq11r_fail AS SELECT id, kq11r_boom(id) AS v FROM %1")
                 .arg(t));
    } else {
        Exec(right,
             QStringLiteral("CREATE VIEW kq11r_fail AS SELECT id, CASE WHEN id = 15000 THEN "
                            "CAST(abs(-9223372036854775807 - 1) AS TEXT) ELSE v END AS v FROM %1")
                 .arg(t));
    }
    KQTableInfo lt, rt;
    Describe(lt, &left, t);
    Describe(rt, &right, QStringLiteral("kq11r_fail"), 8);
    KQDataCompareJob job{&lt, &rt, {}, 0};
    RecordingCompareProgress progress;
    KQCompareStop stop;
    KQDataCompareResult result;
    try {
        KQRunDataComparison(job, progress, stop, result);
        ADD_FAILURE() << "no exception";
    } catch (const KQException& e) {
        EXPECT_EQ(e.GetCode(), 1);
        EXPECT_EQ(e.GetSide(), 1);
        EXPECT_EQ(e.GetText(), QStringLiteral("Common Error into Database Operation"));
        EXPECT_FALSE(e.GetDetail().isEmpty());
        EXPECT_FALSE(e.IsConnectionLost());
    }
    EXPECT_EQ(result.outcome, KQCompareOutcome::Failed);
    ASSERT_TRUE(result.error.has_value());
    EXPECT_LT(result.side[1].rowsRead, 15000);
    ExpectIdenticalPrefix(result);
    QString error;
    EXPECT_EQ(KQCompareDataSilent(&lt, &rt, KQComparisonOptions(), nullptr, nullptr, &error), -1);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(Answers(right));
    Quiet(right, QStringLiteral("DROP VIEW kq11r_fail"));
    Quiet(left, QStringLiteral("DROP TABLE ") + t);
    Quiet(right, QStringLiteral("DROP TABLE ") + t);
}

TEST_P(DataRunDb, GroupKindIsRestoredAfterRunAndFailure)
{
    const QString t = QStringLiteral("kq11r_group");
    MakeNumbered(left, t, 3);
    MakeNumbered(right, t, 3);
    KQTableInfo lt, rt;
    Describe(lt, &left, t, 4);
    Describe(rt, &right, t, 4);
    KQDataCompareJob job{&lt, &rt, {}, 0};
    RecordingCompareProgress progress;
    KQCompareStop stop;
    KQDataCompareResult result;
    KQRunDataComparison(job, progress, stop, result);
    EXPECT_EQ(result.outcome, KQCompareOutcome::Complete);
    EXPECT_EQ(result.identical, 3);
    EXPECT_EQ(lt.GetKind(), 4);
    EXPECT_EQ(rt.GetKind(), 4);

    KQTableInfo missing;
    Describe(missing, &right, QStringLiteral("kq11r_not_there"), 4);
    KQDataCompareJob failing{&lt, &missing, {}, 0};
    EXPECT_THROW(KQRunDataComparison(failing, progress, stop, result), KQException);
    EXPECT_EQ(result.outcome, KQCompareOutcome::Failed);
    EXPECT_EQ(lt.GetKind(), 4);
    EXPECT_EQ(missing.GetKind(), 4);
    Quiet(left, QStringLiteral("DROP TABLE ") + t);
    Quiet(right, QStringLiteral("DROP TABLE ") + t);
}

TEST_P(DataRunDb, RowsAddedAfterTheCountAreRead)
{
    const QString t = QStringLiteral("kq11r_added");
    MakeNumbered(left, t, 10);
    MakeNumbered(right, t, 10);
    KQConnection writer;
    ASSERT_EQ(writer.Open(QString::fromStdString(GetParam().rightDsn)), 1);
    KQTableInfo lt, rt;
    Describe(lt, &left, t);
    Describe(rt, &right, t);
    KQDataCompareJob job{&lt, &rt, {}, 0};
    HookProgress progress;
    progress.hook = [&](HookProgress&, const QString& line) {
        if (line == QLatin1String("StopButtonEnable 0"))
            for (int i = 11; i <= 15; ++i)
                Exec(writer, QStringLiteral("INSERT INTO %1 VALUES (%2, 'v%2')").arg(t).arg(i));
    };
    KQCompareStop stop;
    KQDataCompareResult result;
    KQRunDataComparison(job, progress, stop, result);
    EXPECT_EQ(result.outcome, KQCompareOutcome::Complete);
    EXPECT_EQ(result.side[1].expected, 10);
    EXPECT_EQ(result.side[1].rowsRead, 15);
    EXPECT_EQ(result.rightOnly, 5);
    EXPECT_EQ(progress.rightSteps, 15);
    writer.Close();
    Quiet(left, QStringLiteral("DROP TABLE ") + t);
    Quiet(right, QStringLiteral("DROP TABLE ") + t);
}

TEST_P(DataRunDb, VirtualSideOutOfKeyOrderFails)
{
    SettingsPlace place;
    const QString t = QStringLiteral("kq11r_order");
    MakeNumbered(left, t, 3);
    MakeNumbered(right, t, 3);
    ASSERT_TRUE(KQSetConSettingString(
        QStringLiteral("CUSTOMTABLE_") + left.m_dataSourceName, QStringLiteral("kq11_desc"),
        QStringLiteral("SELECT id, v FROM %1 ORDER BY id DESC").arg(t)));
    ASSERT_TRUE(KQSetConSettingString(QStringLiteral("CUSTOMTABLE_") + right.m_dataSourceName,
                                      QStringLiteral("kq11_asc"),
                                      QStringLiteral("SELECT id, v FROM %1 ORDER BY id").arg(t)));
    KQTableInfo lt, rt;
    Describe(lt, &left, QStringLiteral("kq11_desc"), 18);
    Describe(rt, &right, QStringLiteral("kq11_asc"), 18);
    KQDataCompareJob job{&lt, &rt, {}, 0};
    RecordingCompareProgress progress;
    KQCompareStop stop;
    KQDataCompareResult result;
    try {
        KQRunDataComparison(job, progress, stop, result);
        ADD_FAILURE() << "no exception";
    } catch (const KQException& e) {
        EXPECT_EQ(e.GetSide(), 0);
        EXPECT_EQ(e.GetText(),
                  QStringLiteral("The rows of the left table are not in key order at row 2: the "
                                 "database sorts the key differently."));
        EXPECT_FALSE(e.IsConnectionLost());
    }
    EXPECT_EQ(result.outcome, KQCompareOutcome::Failed);
    EXPECT_EQ(result.side[0].expected, 3);
    EXPECT_EQ(KQCompareDataSilent(&lt, &rt, KQComparisonOptions(), nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(lt.GetKind(), 18);
    Quiet(left, QStringLiteral("DROP TABLE ") + t);
    Quiet(right, QStringLiteral("DROP TABLE ") + t);
}

// A virtual table over the real table, its columns aliased so that the catalog describes none
// of them, against the real table: the key of the table orders both sides, as a number (ids
// past 9 would be out of order as texts), also when both share one connection.
TEST_P(DataRunDb, VirtualTableAgainstItsRealTable)
{
    SettingsPlace place;
    const QString t = QStringLiteral("kq11r_real");
    struct Case
    {
        const char* name;
        bool virtualOnRight; // the virtual table on the right connection, else on the left one
        const char* value;   // the SELECT's v column
        const char* changeRightData;
    };
    const Case cases[] = {
        {"changed in the right table", true, "p.v", "UPDATE %1 SET v = 'changed' WHERE id = 3"},
        {"changed by the SELECT", false, "CASE WHEN p.id = 3 THEN 'changed' ELSE p.v END", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeNumbered(left, t, 12);
        MakeNumbered(right, t, 12);
        if (c.changeRightData)
            Exec(right, QString::fromLatin1(c.changeRightData).arg(t));
        KQConnection& virtualConnection = c.virtualOnRight ? right : left;
        ASSERT_TRUE(KQSetConSettingString(
            QStringLiteral("CUSTOMTABLE_") + virtualConnection.m_dataSourceName,
            QStringLiteral("kq11_aliased"),
            QStringLiteral("SELECT p.id AS id, %1 AS v FROM %2 p ORDER BY p.id")
                .arg(QString::fromLatin1(c.value), t)));
        KQTableInfo lt, rt;
        Describe(lt, &left, t);
        lt.m_orderBy.Clear(); // the table's primary key
        Describe(rt, &virtualConnection, QStringLiteral("kq11_aliased"), 18);
        rt.m_orderBy.Clear();
        KQDataCompareJob job{&lt, &rt, {}, 0};
        RecordingCompareProgress progress;
        KQCompareStop stop;
        KQDataCompareResult result;
        try {
            KQRunDataComparison(job, progress, stop, result);
        } catch (const KQException& e) {
            FAIL() << e.GetText().toStdString() << " / " << e.GetDetail().toStdString();
        }
        EXPECT_EQ(result.outcome, KQCompareOutcome::Complete);
        EXPECT_EQ(result.side[0].rowsRead, 12);
        EXPECT_EQ(result.side[1].rowsRead, 12);
        EXPECT_EQ(result.identical, 11);
        EXPECT_EQ(result.different, 1);
        EXPECT_EQ(result.leftOnly, 0);
        EXPECT_EQ(result.rightOnly, 0);
        EXPECT_EQ(result.differenceRows, (std::vector<std::uint32_t>{2}));
        ASSERT_EQ(result.right->store.GetRowCount(), 12);
        for (int i = 0; i < 12; ++i) {
            const KQRow* a = result.left->store.GetRow(i);
            const KQRow* b = result.right->store.GetRow(i);
            EXPECT_EQ(a->GetData(), i == 2 ? 111000 : 0) << i;
            EXPECT_EQ(b->GetData(), a->GetData()) << i;
            EXPECT_EQ(a->GetCell(0), QString::number(i + 1));
            EXPECT_EQ(b->GetCell(0), a->GetCell(0));
            EXPECT_EQ(b->GetCell(1), i == 2 ? QStringLiteral("changed") : a->GetCell(1));
        }
        EXPECT_EQ(KQCompareDataSilent(&lt, &rt, KQComparisonOptions(), nullptr, nullptr, nullptr),
                  0);
        // The real table's columns are read under its own kind, the connection shared or not,
        // so that its values are compared by their types; the connection's kind comes back.
        {
            const int kindBefore = left.m_currentObjectKind;
            KQMergeSetup setup;
            setup.left = &lt;
            setup.right = &rt;
            KQDataMerge merge(setup, nullptr, nullptr);
            merge.Prepare();
            ASSERT_EQ(merge.Columns(0).GetOrigCount(), 2);
            EXPECT_EQ(left.m_currentObjectKind, kindBefore);
        }
    }
    Quiet(left, QStringLiteral("DROP TABLE ") + t);
    Quiet(right, QStringLiteral("DROP TABLE ") + t);
}

TEST_P(DataRunDb, TwoTablesOnOneConnectionAreReadInTurn)
{
    const QString a = QStringLiteral("kq11r_one_a");
    const QString b = QStringLiteral("kq11r_one_b");
    MakeNumbered(left, a, 2500);
    MakeNumbered(left, b, 2500);
    Exec(left, QStringLiteral("DELETE FROM %1 WHERE id = 7").arg(a));
    Exec(left, QStringLiteral("UPDATE %1 SET v = 'changed' WHERE id = 2400").arg(b));
    KQTableInfo lt, rt;
    Describe(lt, &left, a);
    Describe(rt, &left, b);
    KQDataCompareJob job{&lt, &rt, {}, 0};
    RecordingCompareProgress progress;
    KQCompareStop stop;
    KQDataCompareResult result;
    KQRunDataComparison(job, progress, stop, result);
    EXPECT_EQ(result.outcome, KQCompareOutcome::Complete);
    EXPECT_EQ(result.side[0].rowsRead, 2499);
    EXPECT_EQ(result.side[1].rowsRead, 2500);
    EXPECT_EQ(result.rightOnly, 1);
    EXPECT_EQ(result.different, 1);
    EXPECT_EQ(result.identical, 2498);
    EXPECT_EQ(result.differenceRows, (std::vector<std::uint32_t>{6, 2399}));
    EXPECT_EQ(KQCompareDataSilent(&lt, &rt, KQComparisonOptions(), nullptr, nullptr, nullptr), 0);
    Quiet(left, QStringLiteral("DROP TABLE ") + a);
    Quiet(left, QStringLiteral("DROP TABLE ") + b);
}

INSTANTIATE_TEST_SUITE_P(Drivers, DataRunDb, testing::ValuesIn(TestDatabases()),
                         KQ_PARAM_NAME(TestDbms, name));

TEST(UniqInfo, SQLiteTables)
{
    ASSERT_TRUE(TestDatabasesConfigured());
    const TestDbms* lite = nullptr;
    for (const TestDbms& d : TestDatabases())
        if (d.name == "SQLite")
            lite = &d;
    ASSERT_NE(lite, nullptr);
    RecordingBoxes boxes;
    KQConnection c;
    ASSERT_EQ(c.Open(QString::fromStdString(lite->leftDsn)), 1);
    for (const char* sql : {"DROP VIEW kq11u_view", "DROP TABLE kq11u_a", "DROP TABLE kq11u_ab",
                            "DROP TABLE kq11u_none", "DROP TABLE kq11u_int"})
        ExecQuiet(*c.Database(), QString::fromLatin1(sql));
    Exec(*c.Database(),
         QStringLiteral("CREATE TABLE kq11u_a (a VARCHAR(10) PRIMARY KEY, b INTEGER)"));
    // An INTEGER PRIMARY KEY is the row id itself: the driver answers the row id.
    Exec(*c.Database(),
         QStringLiteral("CREATE TABLE kq11u_int (a INTEGER PRIMARY KEY, b VARCHAR(10))"));
    Exec(*c.Database(),
         QStringLiteral(
             "CREATE TABLE kq11u_ab (a INTEGER, b VARCHAR(10), c INTEGER, PRIMARY KEY (a, b))"));
    Exec(*c.Database(), QStringLiteral("CREATE TABLE kq11u_none (a INTEGER, b VARCHAR(10))"));
    Exec(*c.Database(), QStringLiteral("CREATE VIEW kq11u_view AS SELECT a, b FROM kq11u_a"));
    struct Case
    {
        const char* table;
        int kind;
        int withRowid;
        int count;
        QStringList names;
    };
    const QStringList untouched{QStringLiteral("untouched")};
    const Case cases[] = {
        {"kq11u_a", 7, 0, 1, {"a"}},         {"kq11u_int", 7, 0, 0, {}},
        {"kq11u_int", 7, 1, 1, {"_ROWID_"}}, {"kq11u_ab", 7, 0, 2, {"a", "b"}},
        {"kq11u_none", 7, 0, 0, {}},         {"kq11u_none", 7, 1, 1, {"_ROWID_"}},
        {"kq11u_view", 8, 1, 0, untouched},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.table) + " rowid " + std::to_string(k.withRowid));
        KQTableInfo t;
        t.m_connection = &c;
        t.m_name = QString::fromLatin1(k.table);
        t.m_kind = k.kind;
        QStringList names = untouched;
        EXPECT_EQ(KQGetUniqInfo(&t, &names, k.withRowid), k.count) << names.join(',').toStdString();
        EXPECT_EQ(names, k.names);
    }
    QStringList names = untouched;
    EXPECT_EQ(KQGetUniqInfo(nullptr, &names, 1), 0);
    EXPECT_EQ(names, untouched);
    for (const char* sql : {"DROP VIEW kq11u_view", "DROP TABLE kq11u_a", "DROP TABLE kq11u_ab",
                            "DROP TABLE kq11u_none", "DROP TABLE kq11u_int"})
        ExecQuiet(*c.Database(), QString::fromLatin1(sql));
}

} // namespace

namespace {

class PostgresRunDb : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestDatabasesConfigured());
        for (const TestDbms& d : TestDatabases())
            if (d.name == "PostgreSQL")
                pg = d;
        ASSERT_FALSE(pg.name.empty());
        ASSERT_EQ(left.Open(QString::fromStdString(pg.leftDsn)), 1)
            << boxes.texts.join('\n').toStdString();
        ASSERT_EQ(right.Open(QString::fromStdString(pg.rightDsn)), 1)
            << boxes.texts.join('\n').toStdString();
    }

    static void Make(KQConnection& c, const QString& table, int n)
    {
        ExecQuiet(*c.Database(), QStringLiteral("DROP VIEW kq11p_sleep"));
        ExecQuiet(*c.Database(), QStringLiteral("DROP TABLE ") + table);
        Exec(*c.Database(),
             QStringLiteral("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, v VARCHAR(40))")
                 .arg(table));
        Exec(*c.Database(),
             QStringLiteral("INSERT INTO %1 SELECT g, 'v' || g FROM generate_series(1, %2) g")
                 .arg(table)
                 .arg(n));
    }

    static void Describe(KQTableInfo& t, KQConnection* c, const QString& name, int kind = 7)
    {
        DescribeTable(t, c, name, {QStringLiteral("id"), QStringLiteral("v")},
                      QStringLiteral("id"), kind);
    }

    TestDbms pg;
    RecordingBoxes boxes;
    KQConnection left;
    KQConnection right;
};

TEST_F(PostgresRunDb, StopWhileACursorOpensEndsSoon)
{
    const QString t = QStringLiteral("kq11p_slow");
    Make(left, t, 10);
    Make(right, t, 10);
    Exec(*right.Database(),
         QStringLiteral("CREATE VIEW kq11p_sleep AS SELECT id, v FROM %1, (SELECT pg_sleep(10)) s")
             .arg(t));
    KQTableInfo lt, rt;
    Describe(lt, &left, t);
    Describe(rt, &right, QStringLiteral("kq11p_sleep"), 8);
    KQDataCompareJob job{&lt, &rt, {}, 0};
    KQCompareStop stop;
    HookProgress progress;
    KQDataCompareResult result;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        stop.request(KQCompareStop::Stop);
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_NO_THROW(KQRunDataComparison(job, progress, stop, result));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    stopper.join();
    EXPECT_EQ(result.outcome, KQCompareOutcome::Stopped);
    EXPECT_LT(elapsed, std::chrono::seconds(2));
    ExecQuiet(*right.Database(), QStringLiteral("DROP VIEW kq11p_sleep"));
    ExecQuiet(*left.Database(), QStringLiteral("DROP TABLE ") + t);
    ExecQuiet(*right.Database(), QStringLiteral("DROP TABLE ") + t);
}

TEST_F(PostgresRunDb, TerminatedBackendIsAConnectionLost)
{
    const QString t = QStringLiteral("kq11p_term");
    Make(left, t, 20000);
    Make(right, t, 20000);
    KQConnection killer;
    ASSERT_EQ(killer.Open(QString::fromStdString(pg.leftDsn)), 1);
    KQTableInfo lt, rt;
    Describe(lt, &left, t);
    Describe(rt, &right, t);
    KQDataCompareJob job{&lt, &rt, {}, 0};
    KQCompareStop stop;
    HookProgress progress;
    QString pid;
    {
        KQRecordset rs(&left);
        ASSERT_EQ(KQOpenRecordset(&rs, QStringLiteral("SELECT pg_backend_pid()"), left.m_dbType,
                                  nullptr, &pid),
                  1);
        pid = rs.GetValue(0).text();
    }
    bool done = false;
    progress.hook = [&](HookProgress& p, const QString&) {
        if (p.leftSteps >= 2000 && !done) {
            done = true;
            QString error;
            killer.ExecDirect(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid), &error);
        }
    };
    KQDataCompareResult result;
    try {
        KQRunDataComparison(job, progress, stop, result);
        ADD_FAILURE() << "no exception";
    } catch (const KQException& e) {
        EXPECT_EQ(e.GetSide(), 0);
        EXPECT_TRUE(e.IsConnectionLost())
            << e.GetSqlState().toStdString() << " " << e.GetDetail().toStdString();
    }
    EXPECT_EQ(result.outcome, KQCompareOutcome::Failed);
    ExecQuiet(*killer.Database(), QStringLiteral("DROP TABLE ") + t);
    ExecQuiet(*right.Database(), QStringLiteral("DROP TABLE ") + t);
}

} // namespace
