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

// A run inside the Transaction box's transaction that ends rolled back (Stop, or No after an
// error) says what stands: nothing, or the commands the server committed before the rollback
// (a COMMIT of the user's; on MariaDB a CREATE TABLE, which commits at once). It said "2
// commands completed" after No, and "the transaction was rolled back" where rows stood.
TEST_P(ConsoleSessionDb, ARolledBackRunSaysWhatStands)
{
    const QString t = Sample(S("stands"));
    const QString ddl = S("CREATE TABLE kq60_standsddl (x INTEGER)");
    const QString failing = S("INSERT INTO kq60_nosuch VALUES (1)");
    struct Case
    {
        const char* label;
        QString text;
        bool stop; // Stop during the last statement; else No after its error
        int standing;
        QString committedAt;
        QStringList afterwards;
        bool mariaDbOnly = false;
    };
    const QString insert3 = S("INSERT INTO %1 VALUES (3, 'c')").arg(t);
    const QString insert4 = S("INSERT INTO %1 VALUES (4, 'd')").arg(t);
    // After the user's COMMIT the statements commit one by one on PostgreSQL and SQLite, while
    // MariaDB (the run's session does not commit by itself) begins another transaction.
    const bool autocommits = dbms != "MariaDB";
    const int afterCommit = autocommits ? 3 : 2;
    const QStringList committed = autocommits
                                      ? QStringList{S("1|x"), S("2|y"), S("3|c"), S("4|d")}
                                      : QStringList{S("1|x"), S("2|y"), S("3|c")};
    const Case cases[] = {
        {"No after an error", S("%1; %2; %3").arg(insert3, insert4, failing), false, 0, {},
         {S("1|x"), S("2|y")}},
        {"No after the user's COMMIT", S("%1; COMMIT; %2; %3").arg(insert3, insert4, failing),
         false, afterCommit, S("COMMIT"), committed},
        {"Stop after the user's COMMIT",
         S("%1; COMMIT; %2; %3").arg(insert3, insert4, LongStatement(dbms)), true, afterCommit,
         S("COMMIT"), committed},
        {"Stop after a CREATE TABLE", S("%1; %2; %3; %4").arg(insert3, ddl, insert4, LongStatement(dbms)),
         true, 2, ddl, {S("1|x"), S("2|y"), S("3|c")}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.mariaDbOnly && dbms != "MariaDB")
            continue;
        ExecQuiet(*other.Database(), S("DROP TABLE kq60_standsddl"));
        Exec(*other.Database(), S("DELETE FROM %1 WHERE a > 2").arg(t));
        const auto stopInLast = [&](KQConsoleRun& run) {
            if (!c.stop)
                return;
            const int last = static_cast<int>(c.text.count(QLatin1Char(';'))) + 1;
            for (int i = 0; i < 600 && run.GetExecuted() < last; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            run.Stop();
        };
        const Outcome out = Run(c.text, true, {}, stopInLast);
        EXPECT_EQ(out.end, c.stop ? KQConsoleRun::End::Stopped : KQConsoleRun::End::Declined);
        EXPECT_TRUE(out.rolledBack);
        EXPECT_FALSE(out.open);
        EXPECT_EQ(out.status, KQConsoleRun::RolledBackText(c.stop, c.standing, c.committedAt))
            << out.status.toStdString();
        EXPECT_EQ(ClientTable(t), c.afterwards);
    }
    ExecQuiet(*other.Database(), S("DROP TABLE kq60_standsddl"));
}

// "BEGIN; INSERT" with the box off leaves the user's transaction open: the status says so (it
// said "2 commands completed" only), others do not see the row, and a COMMIT ends it.
TEST_P(ConsoleSessionDb, AnOpenTransactionIsShownWhileItIsOpen)
{
    const QString t = Sample(S("opentx"));
    const Outcome begun = Run(S("%1; INSERT INTO %2 VALUES (3, 'c')").arg(BeginText(), t), false);
    EXPECT_TRUE(begun.open);
    EXPECT_EQ(begun.status, KQConsoleRun::CompletedText(2) + S("; ") +
                                KQConsoleRun::OpenTransactionText());
    EXPECT_EQ(ClientTable(t), (QStringList{S("1|x"), S("2|y")}));
    const Outcome committed = Run(S("COMMIT"), false);
    EXPECT_FALSE(committed.open);
    EXPECT_FALSE(committed.status.contains(KQConsoleRun::OpenTransactionText()));
    EXPECT_EQ(ClientTable(t), (QStringList{S("1|x"), S("2|y"), S("3|c")}));
}

// A table another session made again between two runs: the next run shows its columns as they
// are now, as sqlite3 prints them (SQLite's driver described the old columns and showed
// a=[Null], b=new).
TEST_P(ConsoleSessionDb, EachRunReadsTheColumnsAsTheyAreNow)
{
    const QString t = S("kq60_remade");
    Make(t, S("a INTEGER, b VARCHAR(10)"));
    Exec(*other.Database(), S("INSERT INTO %1 VALUES (1, 'old')").arg(t));
    const Outcome before = Run(S("SELECT * FROM %1").arg(t), false);
    ASSERT_EQ(before.titles.size(), 1u);
    EXPECT_EQ(before.titles[0], (QStringList{S("a"), S("b")}));
    Exec(*other.Database(), S("DROP TABLE %1").arg(t));
    Exec(*other.Database(), S("CREATE TABLE %1 (x VARCHAR(10), y INTEGER, z INTEGER)").arg(t));
    Exec(*other.Database(), S("INSERT INTO %1 VALUES ('new', 7, 8)").arg(t));
    const Outcome after = Run(S("SELECT * FROM %1").arg(t), false);
    ASSERT_EQ(after.titles.size(), 1u);
    EXPECT_EQ(after.titles[0], (QStringList{S("x"), S("y"), S("z")}));
    QString error;
    const std::optional<QStringList> client = ClientRows(
        dbms, QString::fromStdString(GetParam().leftDsn), S("SELECT * FROM %1").arg(t), &error);
    ASSERT_TRUE(client.has_value()) << error.toStdString();
    ASSERT_EQ(after.rows.size(), 1u);
    EXPECT_EQ(after.rows[0].join(QLatin1Char('|')), client->value(0));
}

// PostgreSQL: the console's own session ended by the server (as a restart or an idle limit ends
// it): the run that finds it gone fails, and the next one opens it again, once, and says so (every
// later run said "no connection to the server" until the data source was opened again).
TEST_P(ConsoleSessionDb, ALostSessionIsOpenedAgainForTheNextRun)
{
    if (dbms != "PostgreSQL")
        GTEST_SKIP() << "the console's own libpq session is PostgreSQL's";
    const Outcome pid = Run(S("SELECT pg_backend_pid()"), false);
    ASSERT_EQ(pid.rows.size(), 1u);
    Exec(*other.Database(), S("SELECT pg_terminate_backend(%1)").arg(pid.rows[0][0]));
    // The server ends the session a moment later.
    for (int i = 0; i < 100 && Column(S("SELECT 1 FROM pg_stat_activity WHERE pid = %1")
                                          .arg(pid.rows[0][0]))
                                   .size() > 0;
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const Outcome lost = Run(S("SELECT 2"), false);
    EXPECT_EQ(lost.end, KQConsoleRun::End::Declined);
    const Outcome next = Run(S("SELECT 3"), false);
    EXPECT_EQ(next.end, KQConsoleRun::End::Finished);
    EXPECT_EQ(next.rows, (std::vector<QStringList>{{S("3")}}));
    EXPECT_EQ(next.status, KQConsoleRun::ReopenedText() + S("; ") + KQConsoleRun::RowsText(1));
    const Outcome after = Run(S("SELECT 4"), false);
    EXPECT_EQ(after.rows, (std::vector<QStringList>{{S("4")}}));
    EXPECT_EQ(after.status, KQConsoleRun::RowsText(1));
}

// PostgreSQL: the server's notices reach the user at the end of the run's status, in order, as
// psql prints them (they went to the program's standard error).
TEST_P(ConsoleSessionDb, ServerNoticesReachTheStatus)
{
    if (dbms != "PostgreSQL")
        GTEST_SKIP() << "notices of the console's libpq session";
    const Outcome out = Run(S("DO $$BEGIN RAISE NOTICE 'first %', 1; END$$; "
                              "DROP TABLE IF EXISTS kq60_nosuch; ROLLBACK"),
                            false);
    EXPECT_EQ(out.end, KQConsoleRun::End::Finished);
    EXPECT_EQ(out.status, KQConsoleRun::CompletedText(3) +
                              S("; NOTICE: first 1; NOTICE: table \"kq60_nosuch\" does not "
                                "exist, skipping; WARNING: there is no transaction in progress"));
}

// PostgreSQL: a time stamp with time zone shows without the session's "+00" before and after the
// common era alike, as psql prints it with the zone cut (the BC one kept its "+00").
TEST_P(ConsoleSessionDb, TimeStampsDropTheirZoneInBothEras)
{
    if (dbms != "PostgreSQL")
        GTEST_SKIP() << "time stamps with a zone of the console's libpq session";
    const Outcome out = Run(S("SELECT v FROM (VALUES (TIMESTAMPTZ '2024-03-15 12:00:00+00'), "
                              "(TIMESTAMPTZ '0044-03-15 12:00:00+00 BC')) AS t (v)"),
                            false);
    EXPECT_EQ(out.rows, (std::vector<QStringList>{{S("2024-03-15 12:00:00")},
                                                  {S("0044-03-15 12:00:00 BC")}}));
}

INSTANTIATE_TEST_SUITE_P(Drivers, ConsoleSessionDb, testing::ValuesIn(TestDatabases()),
                         KQ_PARAM_NAME(TestDbms, name));

} // namespace
