#pragma once
// What the tests of the comparison's native reads share: a left and a right connection to a
// test server's data sources, tables made on both, and a merge of two tables read natively or
// through ODBC whose rows are recorded as the merge hands them on.

#include "../dbaccess/dbtestutil.h"
#include "describe.h"
#include "mergecells.h"

#include "compare/merge/datamerge.h"
#include "dbaccess/connection.h"
#include "dbaccess/rows/nativeread.h"
#include "support/recordingboxes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace kqtest {

struct Seen
{
    QString cells;  // "kind:text" per field of the row handed on ('|' between)
    int result = 0; // 0 equal, 2 different, -1 left only, 1 right only
};

class RecordingSink : public KQDataMergeSink
{
public:
    std::vector<Seen> rows;
    void Pair(int result, const KQMergeRow& left, const KQMergeRow& right,
              KQMergeStepReport&) override
    {
        rows.push_back({Cells(left) + QStringLiteral(" / ") + Cells(right), result});
    }
    void LeftOnly(const KQMergeRow& left, const KQMergeRow*, KQMergeStepReport&) override
    {
        rows.push_back({Cells(left), -1});
    }
    void RightOnly(const KQMergeRow& right, const KQMergeRow*, KQMergeStepReport&) override
    {
        rows.push_back({Cells(right), 1});
    }

private:
    static QString Cells(const KQMergeRow& row) { return MergeCells(row); }
};

// The test servers whose sides the native reads read: PostgreSQL and MariaDB.
inline std::vector<TestDbms> NativeServers()
{
    std::vector<TestDbms> servers;
    for (const TestDbms& d : TestDatabases())
        if (d.name == "PostgreSQL" || d.name == "MariaDB")
            servers.push_back(d);
    return servers;
}

// Merges of two tables, natively or through ODBC, whose rows are recorded as the merge hands
// them on.
struct NativeMerger
{
    // Merges the two tables keyed by the first field, natively or through ODBC; the sides'
    // routes go to native, the left side's reason for ODBC to whyNot.
    std::vector<Seen> Merge(KQConnection& l, KQConnection& r, const QString& table,
                            const QStringList& fields, bool nativeRoute,
                            std::array<bool, 2>* native = nullptr, QString* whyNot = nullptr,
                            std::array<QString, 2>* countRoutes = nullptr,
                            std::array<std::int64_t, 2>* counts = nullptr)
    {
        KQNativeRead::SetServersEnabled(nativeRoute);
        KQTableInfo lt, rt;
        DescribeTable(lt, &l, table, fields, byPosition ? QString() : fields[0]);
        DescribeTable(rt, &r, table, fields, byPosition ? QString() : fields[0]);
        KQMergeSetup setup;
        setup.left = &lt;
        setup.right = &rt;
        setup.countsBesideRead = countsBeside;
        setup.pageRows = pageRows;
        setup.paging = paging;
        setup.options.nDataIgnoreLeadingBlanks = 0;
        setup.options.nDataIgnoreTrailingBlanks = 0;
        RecordingSink sink;
        KQDataMerge merge(setup, nullptr, nullptr);
        try {
            merge.Prepare();
            EXPECT_TRUE(merge.Open());
            EXPECT_EQ(merge.Run(sink), KQMergeEnd::Complete);
        } catch (const KQException& e) {
            ADD_FAILURE() << e.GetDetail().toStdString();
        }
        if (native)
            *native = {merge.Side(0).native, merge.Side(1).native};
        if (whyNot)
            *whyNot = merge.Side(0).whyNotNative;
        if (countRoutes)
            *countRoutes = {merge.Side(0).countRoute, merge.Side(1).countRoute};
        if (counts)
            *counts = {merge.Side(0).expected, merge.Side(1).expected};
        selects = {merge.Side(0).select, merge.Side(1).select};
        KQNativeRead::SetServersEnabled(true);
        return sink.rows;
    }

    bool countsBeside = false; // Merge's counts run beside the read where the DBMS allows
    bool byPosition = false;   // Merge's rows read as stored and paired by position (no key)
    std::size_t pageRows = 0;  // Merge's pages (KQMergeSetup::pageRows, paging)
    KQMergeSetup::Paging paging = KQMergeSetup::Paging::Auto;
    std::array<QString, 2> selects; // the last Merge's sides' statements
};

class NativeReadFixture : public testing::TestWithParam<TestDbms>, public NativeMerger
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestDatabasesConfigured());
        ASSERT_TRUE(sources.ok());
        ASSERT_EQ(left.Open(QString::fromStdString(GetParam().leftDsn)), 1)
            << boxes.texts.join('\n').toStdString();
        ASSERT_EQ(right.Open(QString::fromStdString(GetParam().rightDsn)), 1)
            << boxes.texts.join('\n').toStdString();
    }
    void TearDown() override
    {
        for (const QString& t : made) {
            ExecQuiet(*left.Database(), QStringLiteral("DROP TABLE ") + t);
            ExecQuiet(*right.Database(), QStringLiteral("DROP TABLE ") + t);
        }
        KQNativeRead::SetServersEnabled(true);
    }

    void Make(KQConnection& c, const QString& table, const QString& columns,
              const std::vector<QString>& rows)
    {
        if (!made.contains(table))
            made << table;
        ExecQuiet(*c.Database(), QStringLiteral("DROP TABLE ") + table);
        Exec(*c.Database(), QStringLiteral("CREATE TABLE %1 (%2)").arg(table, columns));
        for (size_t i = 0; i < rows.size(); ++i)
            Exec(*c.Database(), QStringLiteral("INSERT INTO %1 VALUES (%2, %3)")
                                    .arg(table)
                                    .arg(i + 1)
                                    .arg(rows[i]));
    }

    RecordingBoxes boxes;
    PrivateDataSources sources;
    KQConnection left;
    KQConnection right;
    QStringList made;
};

} // namespace kqtest
