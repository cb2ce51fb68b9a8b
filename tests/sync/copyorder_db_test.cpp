// A copy of all differences where the target's key collation holds for one two keys the
// comparison tells apart: a left-only row whose key differs only in case (or in trailing blanks)
// from a right-only row can be inserted only once that row is deleted. The copy deletes first,
// then updates, then inserts, in its one transaction and in its script, and the target ends as
// the source is; the rows are read back through the server's own rendering (HEX(), hex()). The
// command file of Synchronize the Table Data holds its records in the same order.

#include "../compare/describe.h"
#include "../dbaccess/dbtestutil.h"
#include "statementlist.h"

#include "compare/merge/datacompare.h"
#include "dbaccess/jobs/progress.h"
#include "dbaccess/jobs/stop.h"
#include "controls/recordgridmodel.h"
#include "core/options/comparisonoptions.h"
#include "core/records/commandfile.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/tableinfo.h"
#include "support/recordingboxes.h"
#include "sync/restore/applysaved.h"
#include "sync/rows/rowsync.h"
#include "flows/singlesynchro.h"
#include "sync/syncoptions.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

using namespace kqtest;

namespace {

QString L(const char* s)
{
    return QString::fromUtf8(s);
}

const QString kTable = QStringLiteral("kq75_ord");

struct OrderCase
{
    const char* name;
    const char* dbms;
    const char* key;               // the key column's declaration
    std::vector<const char*> left; // (k, v) rows as SQL values
    std::vector<const char*> right;
    const char* expected; // the right table afterwards, hex(k):hex(v) in byte order of k
};

void PrintTo(const OrderCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<OrderCase> Cases()
{
    return {
        {"CaseInsensitiveKey",
         "MariaDB",
         "k VARCHAR(10) COLLATE utf8mb4_general_ci",
         {"'A', '1'", "'b', '2'", "'c', '3'"},
         {"'a', '1'", "'b', 'x'"},
         "41:31,62:32,63:33"},
        {"PadSpaceKey",
         "MariaDB",
         "k VARCHAR(10) COLLATE utf8mb4_bin",
         {"'b', '1'", "'c', '2'"},
         {"'b ', '1'", "'c', 'x'", "'d', '4'"},
         "62:31,63:32"},
        {"NoCaseKey",
         "SQLite",
         "k TEXT COLLATE NOCASE",
         {"'A', '1'", "'b', '2'"},
         {"'a', '1'", "'b', 'x'"},
         "41:31,62:32"},
    };
}

class CopyOrder : public testing::TestWithParam<OrderCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestDatabasesConfigured());
        const TestDbms* dbms = nullptr;
        for (const TestDbms& d : TestDatabases())
            if (d.name == GetParam().dbms)
                dbms = &d;
        ASSERT_NE(dbms, nullptr);
        ASSERT_EQ(left.Open(QString::fromStdString(dbms->leftDsn)), 1)
            << boxes.texts.join('\n').toStdString();
        ASSERT_EQ(right.Open(QString::fromStdString(dbms->rightDsn)), 1);
        maria = std::string(GetParam().dbms) == "MariaDB";
    }
    void TearDown() override
    {
        for (KQConnection* c : {&left, &right})
            if (c->Database())
                ExecQuiet(*c->Database(), QStringLiteral("DROP TABLE ") + kTable);
    }
    void Make(KQConnection& c, const std::vector<const char*>& rows)
    {
        ExecQuiet(*c.Database(), QStringLiteral("DROP TABLE ") + kTable);
        Exec(*c.Database(),
             QStringLiteral("CREATE TABLE %1 (%2 NOT NULL PRIMARY KEY, v "
                            "VARCHAR(10))%3")
                 .arg(kTable, L(GetParam().key),
                      maria ? L(" ENGINE=InnoDB CHARACTER SET utf8mb4") : QString()));
        for (const char* r : rows)
            Exec(*c.Database(), QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(kTable, L(r)));
    }
    // The right table, "hex(k):hex(v)" in byte order of k.
    QString RightRows()
    {
        const QString sql =
            maria ? QStringLiteral("SELECT GROUP_CONCAT(HEX(k), ':', HEX(v) ORDER BY HEX(k) "
                                   "SEPARATOR ',') FROM %1")
                        .arg(kTable)
                  : QStringLiteral("SELECT group_concat(x, ',') FROM (SELECT hex(k) || ':' || "
                                   "hex(v) AS x FROM %1 ORDER BY hex(k))")
                        .arg(kTable);
        odbc::Statement st(*right.Database());
        std::optional<QString> value;
        if (st.ok() && odbc::Succeeded(st.execDirect(sql)) && odbc::Succeeded(st.fetch()))
            st.getText(1, &value);
        return value.value_or(QStringLiteral("<none>"));
    }
    // Compares the tables and marks every left row that differs (Shift+A); the marked rows.
    std::vector<int> CompareAndMarkAll()
    {
        lt = KQTableInfo();
        rt = KQTableInfo();
        DescribeTable(lt, &left, kTable, {L("k"), L("v")}, L("k"));
        DescribeTable(rt, &right, kTable, {L("k"), L("v")}, L("k"));
        result = KQDataCompareResult();
        KQDataCompareJob job;
        job.left = &lt;
        job.right = &rt;
        RecordingCompareProgress progress;
        KQCompareStop stop;
        KQRunDataComparison(job, progress, stop, result);
        EXPECT_EQ(result.outcome, KQCompareOutcome::Complete);
        std::vector<int> rows;
        for (int r = 0; result.left && r < result.left->store.GetRowCount(); ++r) {
            KQRow* row = result.left->store.GetRow(r);
            if (row->GetData() > 1000) {
                row->SetData(row->GetData() / 1000);
                rows.push_back(r);
            }
        }
        return rows;
    }
    KQCopyRowsJob Job(const std::vector<int>& rows)
    {
        KQCopyRowsJob job;
        job.left = &lt;
        job.right = &rt;
        job.leftList = result.left.get();
        job.rightList = result.right.get();
        job.direction = 2;
        job.rows = rows;
        return job;
    }

    KQConnection left;
    KQConnection right;
    KQTableInfo lt;
    KQTableInfo rt;
    KQDataCompareResult result;
    bool maria = false;
    RecordingBoxes boxes;
};

TEST_P(CopyOrder, DeletesUpdatesThenInserts)
{
    const OrderCase& c = GetParam();
    Make(left, c.left);
    Make(right, c.right);
    const std::vector<int> rows = CompareAndMarkAll();
    ASSERT_GE(rows.size(), 3u);

    // The script takes the statements in the order they run.
    StatementList script;
    KQCopyRowsJob job = Job(rows);
    job.script = &script;
    const KQCopyRowsResult written = KQCopyMarkedRows(job);
    ASSERT_EQ(written.result, 1) << written.Message().toStdString();
    QString kinds;
    for (const QString& s : script.statements)
        kinds += s.trimmed().left(1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^D+U*I+$")).match(kinds).hasMatch())
        << kinds.toStdString() << "\n"
        << script.statements.join('\n').toStdString();

    const KQCopyRowsResult copied = KQCopyMarkedRows(Job(rows));
    EXPECT_EQ(copied.result, 1) << copied.Message().toStdString();
    EXPECT_FALSE(copied.rolledBack);
    // Every row is done, and they come back in list order, as the dialog takes them.
    EXPECT_EQ(copied.done, std::vector<int>(rows.begin(), rows.end()));
    EXPECT_EQ(copied.Message(),
              QStringLiteral("%1 of %1 marked rows were copied.").arg(int(rows.size())));
    EXPECT_EQ(RightRows(), L(c.expected));
}

// The same pairs through Synchronize the Table Data: its command file holds the DELETE records
// first, then the UPDATE and the INSERT records, and applies.
TEST_P(CopyOrder, SynchronizationFileDeletesFirst)
{
    const OrderCase& c = GetParam();
    Make(left, c.left);
    Make(right, c.right);
    DescribeTable(lt, &left, kTable, {L("k"), L("v")}, L("k"));
    DescribeTable(rt, &right, kTable, {L("k"), L("v")}, L("k"));
    QTemporaryDir dir(ProcessTempDir() + QStringLiteral("/order-XXXXXX"));
    KQSyncOptions job;
    KQResetSyncOptions(&job);
    job.direction = 2;
    job.insertMissing = job.modifyDifferent = job.deleteSuperfluous = 1;
    job.scriptPath = dir.filePath(L("sync.bsq"));
    job.leftTable = &lt;
    job.rightTable = &rt;
    ASSERT_EQ(KQPrepareSingleSynchro(&job, KQComparisonOptions(), 0), 1)
        << job.errorText.toStdString();
    QString kinds;
    {
        QFile file(job.scriptPath);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        KQCommandFileReader reader(&file);
        KQSqlCommandInfo command;
        while (reader.ReadNext(command) == KQCommandFileReader::Result::Record)
            kinds += command.GetText().trimmed().left(1);
    }
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^D+U*I+$")).match(kinds).hasMatch())
        << kinds.toStdString();
    EXPECT_EQ(job.differencesFound, int(kinds.size()));
    QString error, sql;
    EXPECT_EQ(KQApplySavedSql(&rt, job.scriptPath, 0, &error, &sql, &job), 1)
        << error.toStdString() << "\n"
        << sql.toStdString();
    EXPECT_EQ(RightRows(), L(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Collations, CopyOrder, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<OrderCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
