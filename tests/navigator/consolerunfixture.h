#pragma once
// The fixture of the SQL console's run tests on the three test drivers: a connection the console
// runs on, a second one that sees what others see, and a run driven on its own thread as the
// console drives it, with everything it handed to its console.

#include "../dbaccess/dbtestutil.h"

#include "controls/rowstore.h"
#include "core/options/comparisonoptions.h"
#include "dbaccess/connection.h"
#include "dbaccess/names.h"
#include "dbaccess/rows/recordset.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "navigator/data/consolerun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

namespace consoletest {

using namespace kqtest;

inline QString S(const char* text)
{
    return QString::fromUtf8(text);
}

// What a run handed to its console.
struct Outcome
{
    std::vector<QStringList> titles;   // per statement with result columns
    std::vector<std::vector<int>> types;
    std::vector<QStringList> rows;     // the rows of the last result, cells as texts
    std::vector<std::vector<KQRowCellKind>> kinds;
    QStringList questions;
    KQConsoleRun::End end = KQConsoleRun::End::Finished;
    int completed = 0;
    int executed = 0;
    bool begun = false;
    bool committed = false;
    bool rolledBack = false;
    bool open = false; // the console's session was left inside a transaction
    QString status;
    std::chrono::steady_clock::time_point ended; // once the run's thread was joined
};

class ConsoleRunDb : public testing::TestWithParam<TestDbms>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestDatabasesConfigured());
        dbms = GetParam().name;
        dialect = DialectFor(dbms);
        ASSERT_EQ(connection.Open(QString::fromStdString(GetParam().leftDsn)), 1);
        ASSERT_EQ(other.Open(QString::fromStdString(GetParam().leftDsn)), 1);
        saved = KQCurrentComparisonOptions();
    }
    void TearDown() override
    {
        KQSetCurrentComparisonOptions(saved);
        for (const QString& t : made)
            ExecQuiet(*other.Database(), S("DROP TABLE ") + t);
    }

    void Make(const QString& table, const QString& columns)
    {
        ExecQuiet(*other.Database(), S("DROP TABLE ") + table);
        QString ddl = S("CREATE TABLE %1 (%2)").arg(table, columns);
        if (dbms == "MariaDB")
            ddl += S(" CHARACTER SET utf8mb4");
        Exec(*other.Database(), ddl);
        made << table;
    }
    // kq60_<name> (a INTEGER, b VARCHAR(10)) holding (1, 'x') and (2, 'y').
    QString Sample(const QString& name)
    {
        const QString t = S("kq60_") + name;
        Make(t, S("a INTEGER, b VARCHAR(10)"));
        Exec(*other.Database(), S("INSERT INTO %1 VALUES (1, 'x')").arg(t));
        Exec(*other.Database(), S("INSERT INTO %1 VALUES (2, 'y')").arg(t));
        return t;
    }
    // The first column of every row of a query on the second connection.
    QStringList Column(const QString& sql)
    {
        KQRecordset rs(&other);
        QStringList out;
        rs.Open(sql);
        for (; !rs.IsEOF(); rs.MoveNext())
            out << rs.GetValue(0).displayText();
        return out;
    }

    // Runs the text on its own thread as the console does; the question is answered by
    // `answer` (No without one); `during` runs on the test's thread while the run goes.
    Outcome Run(const QString& text, bool transaction,
                std::function<bool(const QString&)> answer = {},
                std::function<void(KQConsoleRun&)> during = {})
    {
        Outcome out;
        KQConsoleRun run(&connection, text, transaction);
        std::mutex lock;
        KQConsoleRun::Sink sink;
        sink.columns = [&](const std::vector<KQFieldInfo>& columns) {
            std::lock_guard<std::mutex> g(lock);
            QStringList names;
            std::vector<int> types;
            for (const KQFieldInfo& c : columns) {
                names << c.m_strName;
                types.push_back(c.m_nSQLType);
            }
            out.titles.push_back(names);
            out.types.push_back(types);
            out.rows.clear();
            out.kinds.clear();
        };
        sink.rows = [&](KQRowStore&& batch) {
            {
                std::lock_guard<std::mutex> g(lock);
                for (int r = 0; r < batch.GetRowCount(); ++r) {
                    const KQRow* row = batch.GetRow(r);
                    QStringList cells;
                    std::vector<KQRowCellKind> kinds;
                    for (int c = 0; c < row->GetCellCount(); ++c) {
                        cells << row->GetCell(c);
                        kinds.push_back(row->GetCellKind(c));
                    }
                    out.rows.push_back(cells);
                    out.kinds.push_back(kinds);
                }
            }
            run.BatchTaken();
        };
        sink.question = [&](const QString& error) {
            {
                std::lock_guard<std::mutex> g(lock);
                out.questions << error;
            }
            run.Answer(answer ? answer(error) : false);
        };
        run.SetSink(std::move(sink));
        running = &run;
        std::thread worker([&run] { run.Run(); });
        if (during)
            during(run);
        worker.join();
        out.ended = std::chrono::steady_clock::now();
        running = nullptr;
        out.end = run.GetEnd();
        out.completed = run.GetCompleted();
        out.executed = run.GetExecuted();
        out.begun = run.TransactionBegun();
        out.committed = run.Committed();
        out.rolledBack = run.RolledBack();
        out.open = run.TransactionOpen();
        out.status = run.GetStatus();
        return out;
    }

    std::string dbms;
    Dialect dialect;
    KQConnection connection;
    KQConnection other; // what others see
    QStringList made;
    KQComparisonOptions saved;
    KQConsoleRun* running = nullptr; // the run of Run, set before its thread starts
};

} // namespace consoletest
