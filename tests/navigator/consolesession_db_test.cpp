// The SQL console's session and what a run says on the three test drivers: the console's
// transaction is its own beside the data grid's writes, and what the console says after a run
// is what stands on the server. The table is read back by the DBMS's own client.

#include "consolerunfixture.h"

#include "navigator/data/gridedits.h"
#include "support/serverclient.h"

#include <future>

using namespace kqtest;
using namespace consoletest;

namespace {

class ConsoleSessionDb : public ConsoleRunDb
{
protected:
    void TearDown() override
    {
        KQSetGridLockWaitMs(10000);
        ConsoleRunDb::TearDown();
    }
    // The rows as the DBMS's own client prints them ("a|b").
    QStringList ClientTable(const QString& table)
    {
        QString error;
        const std::optional<QStringList> rows =
            ClientRows(dbms, QString::fromStdString(GetParam().leftDsn),
                       S("SELECT a, b FROM %1 ORDER BY a").arg(table), &error);
        EXPECT_TRUE(rows.has_value()) << error.toStdString();
        return rows.value_or(QStringList{});
    }
    QString BeginText() const { return dbms == "MariaDB" ? S("START TRANSACTION") : S("BEGIN"); }
    // A write of the data grid on the console's connection, on this thread as the grid runs it;
    // a write still waiting after `guard` seconds is cancelled from the second connection.
    KQGridWrite GridWrite(const QString& sql, double* seconds, double guard = 20)
    {
        const auto started = std::chrono::steady_clock::now();
        auto done = std::async(std::launch::async, [&] {
            return KQRunGridWrite(&connection, sql, 1,
                                  [&](std::int64_t* affected, QString* error) {
                                      return connection.ExecDirect(sql, affected, error) == 1;
                                  });
        });
        if (done.wait_for(std::chrono::duration<double>(guard)) != std::future_status::ready) {
            if (dbms == "PostgreSQL")
                ExecQuiet(*other.Database(),
                          S("SELECT pg_cancel_backend(pid) FROM pg_stat_activity WHERE query "
                            "LIKE '%DELETE FROM kq60_%' AND pid <> pg_backend_pid()"));
        }
        KQGridWrite w = done.get();
        *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        return w;
    }
};

// "BEGIN; UPDATE" in the console, then the grid deletes a row: the grid's COMMIT does not commit
// the console's UPDATE (MariaDB shared the session), a row the console locks makes the grid's
// write fail within its bound, with the reason, instead of freezing the window (PostgreSQL
// waited without end), and SQLite refuses at once with the reason (it answered "cannot start a
// transaction within a transaction"). The console's ROLLBACK then undoes its UPDATE.
TEST_P(ConsoleSessionDb, TheConsoleTransactionIsItsOwnBesideTheGrid)
{
    const QString t = S("kq60_own");
    Make(t, S("a INTEGER NOT NULL PRIMARY KEY, b VARCHAR(10)"));
    for (const char* row : {"(1, 'x')", "(2, 'y')", "(3, 'z')"})
        Exec(*other.Database(), S("INSERT INTO %1 VALUES %2").arg(t, S(row)));
    KQSetGridLockWaitMs(1500);

    const Outcome begun =
        Run(S("%1; UPDATE %2 SET b = 'c' WHERE a = 1").arg(BeginText(), t), false);
    EXPECT_EQ(begun.end, KQConsoleRun::End::Finished);
    EXPECT_EQ(begun.completed, 2);
    EXPECT_TRUE(begun.open);
    EXPECT_TRUE(connection.ConsoleTransactionOpen());

    double seconds = 0;
    const KQGridWrite other2 = GridWrite(S("DELETE FROM %1 WHERE a = 2").arg(t), &seconds);
    EXPECT_LT(seconds, 8.0);
    if (dbms == "SQLite") {
        EXPECT_FALSE(other2.ok);
        EXPECT_EQ(other2.error, KQConsoleTransactionText());
    } else {
        EXPECT_TRUE(other2.ok) << other2.error.toStdString();
        const KQGridWrite locked = GridWrite(S("DELETE FROM %1 WHERE a = 1").arg(t), &seconds);
        EXPECT_FALSE(locked.ok);
        EXPECT_LT(seconds, 8.0);
        EXPECT_TRUE(locked.error.endsWith(KQConsoleTransactionText())) << locked.error.toStdString();
    }

    const Outcome rolledBack = Run(S("ROLLBACK"), false);
    EXPECT_EQ(rolledBack.end, KQConsoleRun::End::Finished);
    EXPECT_FALSE(rolledBack.open);
    EXPECT_FALSE(connection.ConsoleTransactionOpen());
    EXPECT_EQ(ClientTable(t), dbms == "SQLite" ? (QStringList{S("1|x"), S("2|y"), S("3|z")})
                                               : (QStringList{S("1|x"), S("3|z")}));
    // The grid writes again once the console's transaction ended.
    const KQGridWrite after = GridWrite(S("DELETE FROM %1 WHERE a = 3").arg(t), &seconds);
    EXPECT_TRUE(after.ok) << after.error.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Drivers, ConsoleSessionDb, testing::ValuesIn(TestDatabases()),
                         KQ_PARAM_NAME(TestDbms, name));

} // namespace
