#pragma once
// What the tests of the comparison's reads in pages share: a sink that records the merge's steps
// as texts, and a fixture over each test DBMS's left and right data sources that makes tables,
// runs merges with a page size and reads what the merge says of its sides.

#include "../dbaccess/dbtestutil.h"
#include "describe.h"

#include "compare/merge/datamerge.h"
#include "dbaccess/jobs/stop.h"
#include "dbaccess/connection.h"
#include "dbaccess/odbc/cursor.h"
#include "dbaccess/rows/nativeread.h"
#include "dbaccess/schema/connectionkind.h"
#include "dbaccess/schema/tableinfo.h"

#include "support/recordingboxes.h"
#include "support/tracecapture.h"
#include <memory>
#include <cstdio>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace kqpagingtest {

using namespace kqtest;

// The rows the server has read for a MariaDB session so far (its Handler_read_* counters); -1
// elsewhere or when they cannot be read.
inline std::int64_t ServerRowsRead(KQConnection* c)
{
    if (!c || !c->Database() || c->m_dbType != KQ_DB_MYSQL)
        return -1;
    try {
        odbc::Cursor cursor(*c->Database(),
                            QStringLiteral("SELECT SUM(VARIABLE_VALUE) FROM "
                                           "information_schema.SESSION_STATUS WHERE VARIABLE_NAME "
                                           "LIKE 'HANDLER\\_READ\\_%'"));
        if (cursor.next())
            return cursor.text(0).value_or(QString()).toLongLong();
    } catch (const std::exception&) {
    }
    return -1;
}

// Each side's ServerRowsRead as the last merge with the hook ended.
inline std::int64_t g_sideRowsRead[2] = {-1, -1};
inline void RecordSideRowsRead(int side, KQConnection* reading)
{
    g_sideRowsRead[side] = ServerRowsRead(reading);
}

// The merge's calls as texts: the kind of step and the cells of the rows.
class Recording : public KQDataMergeSink
{
public:
    void Pair(int result, const KQMergeRow& l, const KQMergeRow& r, KQMergeStepReport&) override
    {
        calls << QStringLiteral("Pair(%1, %2 | %3)").arg(result).arg(Cells(l), Cells(r));
        Step(l);
    }
    void LeftOnly(const KQMergeRow& l, const KQMergeRow*, KQMergeStepReport&) override
    {
        calls << QStringLiteral("LeftOnly(%1)").arg(Cells(l));
        Step(l);
    }
    void RightOnly(const KQMergeRow& r, const KQMergeRow*, KQMergeStepReport&) override
    {
        calls << QStringLiteral("RightOnly(%1)").arg(Cells(r));
        Step(r);
    }
    static QString Cells(const KQMergeRow& row)
    {
        std::vector<KQValue> values;
        row.GetValues(&values);
        QStringList texts;
        for (const KQValue& v : values)
            texts << (v.isBinary() ? QString::fromLatin1(v.bytes().toHex()) : v.displayText());
        return texts.join(QLatin1Char(','));
    }
    // Called with each step's row (the left one of a pair), after it is recorded.
    std::function<void(const KQMergeRow&)> onStep;

    QStringList calls;

private:
    void Step(const KQMergeRow& row)
    {
        if (onStep)
            onStep(row);
    }
};

class PagingDb : public testing::TestWithParam<TestDbms>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestDatabasesConfigured());
        // Pages are the ODBC route's: a MariaDB side the driver cannot stream is read in
        // them where the native read cannot serve it.
        nativeBefore = KQNativeRead::SetServersEnabled(false);
        dbms = GetParam().name;
        dialect = DialectFor(dbms);
        ASSERT_EQ(left.Open(QString::fromStdString(GetParam().leftDsn)), 1)
            << boxes.texts.join('\n').toStdString();
        ASSERT_EQ(right.Open(QString::fromStdString(GetParam().rightDsn)), 1)
            << boxes.texts.join('\n').toStdString();
    }

    void TearDown() override { KQNativeRead::SetServersEnabled(nativeBefore); }

    void Exec(KQConnection& c, const QString& sql) { kqtest::Exec(*c.Database(), sql); }
    void Quiet(KQConnection& c, const QString& sql) { ExecQuiet(*c.Database(), sql); }

    void Make(KQConnection& c, const QString& table, const QString& columns,
              const QStringList& rows)
    {
        Quiet(c, QStringLiteral("DROP TABLE ") + table);
        Exec(c, QStringLiteral("CREATE TABLE %1 (%2)").arg(table, columns));
        for (qsizetype from = 0; from < rows.size(); from += 500)
            Exec(c, QStringLiteral("INSERT INTO %1 VALUES (%2)")
                        .arg(table, rows.mid(from, 500).join(QStringLiteral("), ("))));
    }

    // The table numbered 1..n with even ids only (id INTEGER key, v VARCHAR(20)), v = 'v' id.
    // keyType: the id column's type (an integer key is read in ranges after its first page).
    void MakeEven(KQConnection& c, const QString& table, int n,
                  const QString& keyType = QStringLiteral("INTEGER"))
    {
        QStringList rows;
        for (int id = 2; id <= n; id += 2)
            rows << QStringLiteral("%1, 'v%1'").arg(id);
        Make(c, table,
             QStringLiteral("id %1 NOT NULL PRIMARY KEY, v VARCHAR(20)").arg(keyType), rows);
    }

    // Runs the changes once, as the merge steps on the row whose first value reads `key`.
    static void ChangeOnceAt(Recording& sink, const QString& key, bool* changed,
                             const std::function<void()>& changes)
    {
        sink.onStep = [key, changed, changes](const KQMergeRow& row) {
            std::vector<KQValue> values;
            row.GetValues(&values);
            if (*changed || values.empty() || values[0].displayText() != key)
                return;
            *changed = true;
            changes();
        };
    }

    struct Run
    {
        QStringList calls;
        KQMergeEnd end = KQMergeEnd::Complete;
        bool paged[2] = {false, false};
        bool byPosition[2] = {false, false};
        std::int64_t pages[2] = {0, 0};
        std::int64_t pagesOpened[2] = {0, 0};
        std::size_t largestPage[2] = {0, 0};  // bytes
        std::size_t largestBlock[2] = {0, 0}; // bytes
        std::int64_t serverRowsRead[2] = {-1, -1}; // by the sessions the sides were read on
    };

    Run Merge(KQTableInfo& lt, KQTableInfo& rt, KQMergeSetup::Paging paging, std::size_t pageRows,
              std::size_t blockRows, Recording& sink, KQCompareStop* stop = nullptr)
    {
        KQMergeSetup setup;
        setup.left = &lt;
        setup.right = &rt;
        setup.paging = paging;
        setup.pageRows = pageRows;
        setup.blockRows = blockRows;
        Run run;
        std::unique_ptr<TraceCapture> dbg;
        if (qEnvironmentVariableIsSet("KQ_DEBUG_TRACE"))
            dbg = std::make_unique<TraceCapture>();
        g_sideRowsRead[0] = g_sideRowsRead[1] = -1;
        const KQMergeReadEndHook previous = KQSetMergeReadEndHook(&RecordSideRowsRead);
        KQDataMerge merge(setup, nullptr, stop);
        try {
            merge.Prepare();
            EXPECT_TRUE(merge.Open());
            run.end = merge.Run(sink);
        } catch (const KQException& e) {
            ADD_FAILURE() << e.GetText().toStdString() << " " << e.GetDetail().toStdString();
        }
        KQSetMergeReadEndHook(previous);
        run.serverRowsRead[0] = g_sideRowsRead[0];
        run.serverRowsRead[1] = g_sideRowsRead[1];
        for (int s = 0; s < 2; ++s) {
            run.paged[s] = merge.Side(s).paged;
            run.byPosition[s] = merge.Side(s).pagedByPosition;
            run.pages[s] = merge.Side(s).pages;
            run.pagesOpened[s] = merge.Side(s).pagesOpened;
            run.largestPage[s] = merge.Side(s).largestPage;
            run.largestBlock[s] = merge.Side(s).largestBlock;
        }
        run.calls = sink.calls;
        if (dbg)
            std::printf("TRACE:\n%s\n", dbg->Text().c_str());
        return run;
    }

    std::string dbms;
    Dialect dialect;
    bool nativeBefore = true;
    RecordingBoxes boxes;
    KQConnection left;
    KQConnection right;
};

} // namespace kqpagingtest
