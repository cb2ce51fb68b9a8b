#pragma once
// What the copy tests over each test DBMS share: a connection to the DBMS's left and right
// data sources, the tables a test makes on them (dropped on both sides afterwards), a query's
// first value as the server renders it, and a data comparison of a table on both sides.

#include "../compare/describe.h"
#include "../dbaccess/dbtestutil.h"

#include "compare/merge/datacompare.h"
#include "dbaccess/jobs/progress.h"
#include "dbaccess/jobs/stop.h"
#include "dbaccess/connection.h"
#include "dbaccess/odbc/statement.h"
#include "dbaccess/schema/tableinfo.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <optional>
#include <string>

namespace kqtest {

class TwoSidesDb : public testing::TestWithParam<TestDbms>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestDatabasesConfigured());
        dbms = GetParam().name;
        ASSERT_EQ(left.Open(QString::fromStdString(GetParam().leftDsn)), 1);
        ASSERT_EQ(right.Open(QString::fromStdString(GetParam().rightDsn)), 1);
    }
    void TearDown() override
    {
        for (const QString& t : made) {
            ExecQuiet(*left.Database(), QStringLiteral("DROP TABLE ") + t);
            ExecQuiet(*right.Database(), QStringLiteral("DROP TABLE ") + t);
        }
    }
    bool Is(const char* name) const { return dbms == name; }

    // Makes the table afresh on that side (in utf8mb4 on MariaDB) with the rows, each the
    // list of a VALUES clause.
    void Make(KQConnection& c, const QString& table, const QString& columns,
              const QStringList& rows)
    {
        if (!made.contains(table))
            made << table;
        ExecQuiet(*c.Database(), QStringLiteral("DROP TABLE ") + table);
        QString ddl = QStringLiteral("CREATE TABLE %1 (%2)").arg(table, columns);
        if (Is("MariaDB"))
            ddl += QStringLiteral(" CHARACTER SET utf8mb4");
        Exec(*c.Database(), ddl);
        for (const QString& r : rows)
            Exec(*c.Database(), QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(table, r));
    }

    // The first value of a query, as the server renders it ("NULL" for NULL).
    QString Query(KQConnection& c, const QString& sql)
    {
        odbc::Statement st(*c.Database());
        std::optional<QString> out;
        const SQLRETURN rc = KQQueryFirstText(st, sql, &out);
        EXPECT_TRUE(odbc::Succeeded(rc)) << sql.toStdString();
        return out ? *out : QStringLiteral("NULL");
    }

    // Compares the table on both sides into result, keyed by `key` (none: every column).
    void Compare(const QString& table, const QStringList& fields, const QString& key)
    {
        lt = KQTableInfo();
        rt = KQTableInfo();
        DescribeTable(lt, &left, table, fields, key);
        DescribeTable(rt, &right, table, fields, key);
        KQDataCompareJob job;
        job.left = &lt;
        job.right = &rt;
        RecordingCompareProgress progress;
        KQCompareStop stop;
        ASSERT_NO_THROW(KQRunDataComparison(job, progress, stop, result));
        ASSERT_EQ(result.outcome, KQCompareOutcome::Complete);
    }

    std::string dbms;
    KQConnection left;
    KQConnection right;
    QStringList made;
    KQTableInfo lt, rt;
    KQDataCompareResult result;
};

} // namespace kqtest
