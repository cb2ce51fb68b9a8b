// What the synchronization wizard's run says of each pair when the user cancels it, beside
// what the target table and the backup command file hold: Cancel during the apply names the
// commands that stand (never "Success"), Cancel during the read runs and saves nothing (never
// "0 differences are found out"), an older backup file stays whole after either, and each pair's
// report counts its own synchronized commands.

#include "../compare/describe.h"
#include "../compare/schemafixture.h"

#include "dbaccess/connection.h"
#include "dbaccess/odbc/statement.h"
#include "support/testenv.h"
#include "sync/longopservice.h"
#include "flows/syncwizardrun.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <optional>

using namespace kqtest;

namespace {

QString L(const char* s)
{
    return QString::fromUtf8(s);
}

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Each row's last status.
class StatusSink : public KQSyncWizardSink
{
public:
    void ShowRow(int) override {}
    void SetStatus(int row, const QString& text) override { status[row] = text; }
    void UncheckRow(int) override {}
    void ResetCounters() override {}
    std::map<int, QString> status;
};

// Cancels the run once the apply has told of `after` commands (0: never).
class CancelAfter : public KQApplyProgress
{
public:
    void commandExecuted() override
    {
        if (++told == after && run)
            run->Cancel();
    }
    KQSyncWizardRun* run = nullptr;
    int after = 0;
    int told = 0;
};

std::vector<TestDbms> SqliteAndPostgres()
{
    std::vector<TestDbms> out;
    for (const TestDbms& d : TestDatabases())
        if (d.name == "SQLite" || d.name == "PostgreSQL")
            out.push_back(d);
    return out;
}

class SyncWizardOutcome : public SchemaDbTest<TestDbms>
{
protected:
    void SetUp() override
    {
        SchemaDbTest<TestDbms>::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(dir.isValid());
        backup = dir.filePath(L("VYMSynchro.bsq"));
        report = dir.filePath(L("VYMSynchroReport.html"));
        ASSERT_TRUE(WriteFile(backup, "an older backup"));
    }
    // Left 1 a, 2 b, 3 c; right 1 a, 2 x, 4 d: three changes make the right like the left.
    void MakePair(const QString& table)
    {
        const QStringList rows[2] = {{L("(1, 'a')"), L("(2, 'b')"), L("(3, 'c')")},
                                     {L("(1, 'a')"), L("(2, 'x')"), L("(4, 'd')")}};
        for (int side = 0; side < 2; ++side) {
            QStringList statements{
                L("CREATE TABLE {t} (id INTEGER NOT NULL PRIMARY KEY, v VARCHAR(20))")};
            for (const QString& r : rows[side])
                statements << L("INSERT INTO {t} VALUES ") + r;
            Make(side, statements, table);
        }
        KQSyncWizardPair pair;
        pair.row = static_cast<int>(pairs.size());
        pair.left = table;
        pair.right = table;
        DescribeTable(pair.leftTable, &left, table, {L("id"), L("v")}, L("id"));
        DescribeTable(pair.rightTable, &right, table, {L("id"), L("v")}, L("id"));
        pairs.push_back(pair);
    }
    // Into the right tables, executed at once, the commands saved, a report written.
    KQSyncWizardSettings Settings() const
    {
        KQSyncWizardSettings s;
        s.direction = 2;
        s.insertMissing = 1;
        s.modifyDifferent = 1;
        s.deleteSuperfluous = 1;
        s.executeImmediately = 1;
        s.saveScriptToFile = 1;
        s.errorMode = 2;
        s.backupPath = backup;
        s.reportPath = report;
        s.scheduled = true;
        return s;
    }
    // The right table's rows as "1a,2x,4d", read by a session of its own.
    QString RightRows(const QString& table)
    {
        KQConnection own;
        EXPECT_EQ(own.Open(Dsn(1)), 1);
        const QString sql = Dbms().name == "PostgreSQL"
                                ? L("SELECT string_agg(id || v, ',' ORDER BY id) FROM %1")
                                : L("SELECT group_concat(id || v, ',') FROM (SELECT id, v "
                                    "FROM %1 ORDER BY id)");
        odbc::Statement st(*own.Database());
        std::optional<QString> text;
        EXPECT_TRUE(odbc::Succeeded(KQQueryFirstText(st, sql.arg(table), &text)));
        return text.value_or(QString());
    }

    QTemporaryDir dir;
    QString backup, report;
    std::vector<KQSyncWizardPair> pairs;
};

TEST_P(SyncWizardOutcome, CancelDuringTheApplyNamesTheCommandsThatStand)
{
    MakePair(L("kq123_wa"));
    KQSyncWizardRun run(Settings(), pairs);
    StatusSink sink;
    CancelAfter apply;
    apply.run = &run;
    apply.after = 1;
    run.Run(sink, nullptr, &apply);
    EXPECT_EQ(sink.status[0], L("Stopped: 1 of 3 commands stand"));
    // One of the three changes holds, whichever the file holds first.
    const QStringList oneChange{L("1a,2b,4d"), L("1a,2x,3c,4d"), L("1a,2x")};
    EXPECT_TRUE(oneChange.contains(RightRows(L("kq123_wa")))) << RightRows(L("kq123_wa")).toStdString();
    EXPECT_EQ(ReadFile(backup), QByteArray("an older backup"));
    EXPECT_TRUE(ReadFile(report).contains("Total synchronized:&nbsp;</TH><TH>&nbsp;1&nbsp;"));
}

TEST_P(SyncWizardOutcome, CancelDuringTheReadRunsAndSavesNothing)
{
    MakePair(L("kq123_wr"));
    KQSyncWizardRun run(Settings(), pairs);
    KQSetSyncWizardPairHook([&run](int) { run.Cancel(); });
    StatusSink sink;
    run.Run(sink, nullptr, nullptr);
    KQSetSyncWizardPairHook(nullptr);
    EXPECT_EQ(sink.status[0], L("Stopped: nothing was run"));
    EXPECT_EQ(RightRows(L("kq123_wr")), L("1a,2x,4d"));
    EXPECT_EQ(ReadFile(backup), QByteArray("an older backup"));
    EXPECT_TRUE(ReadFile(report).contains("The run was stopped while the differences were read: "
                                          "nothing was run."));
}

// Two pairs of three changes each, the second's target made to refuse its INSERT: each pair's
// report counts its own commands that stand (3, then 0 after the rollback), never the run's
// running total.
TEST_P(SyncWizardOutcome, EachPairReportsItsOwnTotal)
{
    MakePair(L("kq123_w1"));
    MakePair(L("kq123_w2"));
    // The second pair's INSERT of 3 fails: a CHECK on its target.
    if (Dbms().name == "PostgreSQL")
        Make(1, {L("ALTER TABLE kq123_w2 ADD CONSTRAINT kq123_no3 CHECK (id <> 3)")},
             L("kq123_w2"));
    else
        Make(1, {L("CREATE TRIGGER kq123_no3 BEFORE INSERT ON kq123_w2 WHEN NEW.id = 3 BEGIN "
                   "SELECT RAISE(ABORT, 'no 3'); END")},
             L("kq123_w2"));
    KQSyncWizardRun run(Settings(), pairs);
    StatusSink sink;
    run.Run(sink, nullptr, nullptr);
    EXPECT_EQ(sink.status[0], L("Success"));
    EXPECT_EQ(sink.status[1], L("Errors"));
    EXPECT_EQ(RightRows(L("kq123_w1")), L("1a,2b,3c"));
    EXPECT_EQ(RightRows(L("kq123_w2")), L("1a,2x,4d"));
    const QByteArray html = ReadFile(report);
    const QByteArray label = "Total synchronized:&nbsp;</TH><TH>&nbsp;";
    const qsizetype first = html.indexOf(label);
    ASSERT_GE(first, 0) << html.toStdString();
    const qsizetype second = html.indexOf(label, first + 1);
    ASSERT_GT(second, first) << html.toStdString();
    EXPECT_EQ(html.mid(first + label.size(), 1), QByteArray("3"));
    EXPECT_EQ(html.mid(second + label.size(), 1), QByteArray("0"));
}

INSTANTIATE_TEST_SUITE_P(Dbms, SyncWizardOutcome, testing::ValuesIn(SqliteAndPostgres()),
                         KQ_PARAM_NAME(TestDbms, name));

} // namespace
