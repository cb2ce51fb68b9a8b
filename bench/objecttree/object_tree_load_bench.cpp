// The staged object tree load of a data source against the bare catalog calls it makes: on a
// database of 2,000 tables of 20 columns per DBMS, KQLoadSchemaTree plus KQInsertStagedTree
// against SQLTables and one SQLColumns per table with the same arguments (rows fetched and
// dropped), timed in the same run (median of five alternating rounds). Run by hand with the test
// servers running and their ODBC files in the environment (scripts/testdb start
// build/dev/testdb; then the variables of build/dev/testdb/env):
//
//   object_tree_load_bench [SQLite|PostgreSQL|MariaDB ...]        default: all three
//
// The databases are made once beside the test data sources (a SQLite file in the state folder,
// a database "kq22bench" on each server) and reached through a private copy of the user data
// sources. Exits 1 when the load with the insertion takes more than 1.3 times the bare calls,
// or the insertion more than 0.05 times the load.

#include "controls/treemodel.h"
#include "core/settings/storecontext.h"
#include "core/sqlite/sqlitedb.h"
#include "dbaccess/conditions/conditionnode.h"
#include "dbaccess/connection.h"
#include "dbaccess/loading/objecttree.h"
#include "dbaccess/odbc/statement.h"

#include "bench/support/benchsources.h"
#include "bench/support/sqlexec.h"
#include "bench/support/timing.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kTables = 2000;
constexpr int kColumns = 20;
constexpr int kRounds = 5;
constexpr double kMaxLoadRatio = 1.3;
constexpr double kMaxInsertShare = 0.05;

const QString kBenchDatabase = QStringLiteral("kq22bench");

using kqbench::Median;

QString Dsn(const QString& dbms)
{
    return QStringLiteral("KQ22_Bench_") + dbms;
}

// A data source per DBMS in a private copy of the user data sources, on the bench database.
bool PrivateDataSources(const QString& folder)
{
    return kqbench::BenchDataSources(
        folder, [](const QString& dbms) { return Dsn(dbms); },
        [](const QString& dbms, const QString& stateFolder) {
            return dbms == QLatin1String("SQLite")
                       ? QStringLiteral("%1/kq22bench.db").arg(stateFolder)
                       : kBenchDatabase;
        });
}

using kqbench::Exec;

// The table names of the bench database, fetched as the loader's SQLTables call does.
QStringList TableNames(KQConnection& conn)
{
    QStringList names;
    odbc::Statement st(*conn.Database());
    const SQLRETURN rc =
        st.tables(conn.m_catalog, conn.m_owner, QString(), QStringLiteral("'TABLE'"));
    if (!odbc::Succeeded(rc)) {
        std::fprintf(stderr, "SQLTables: %s\n", st.error(rc).what());
        return names;
    }
    while (odbc::Succeeded(st.fetch())) {
        std::optional<QString> name;
        st.getText(3, &name);
        names << name.value_or(QString());
    }
    return names;
}

// Makes the bench database with its tables when it does not hold them yet.
bool MakeDatabase(const QString& dbms)
{
    if (dbms != QLatin1String("SQLite")) {
        KQConnection left;
        if (!left.Open(QStringLiteral("KQ_%1_Left").arg(dbms)))
            return false;
        if (dbms == QLatin1String("MariaDB"))
            Exec(left, QStringLiteral("CREATE DATABASE IF NOT EXISTS ") + kBenchDatabase);
        else
            left.ExecDirect(QStringLiteral("CREATE DATABASE ") + kBenchDatabase);
    }
    KQConnection conn;
    if (!conn.Open(Dsn(dbms)))
        return false;
    if (TableNames(conn).size() == kTables)
        return true;
    std::printf("making %d tables of %d columns on %s ...\n", kTables, kColumns,
                dbms.toUtf8().constData());
    std::fflush(stdout);
    QString columns;
    for (int c = 0; c < kColumns; ++c)
        columns += QStringLiteral("%1column_%2 %3")
                       .arg(c ? QStringLiteral(", ") : QString())
                       .arg(c)
                       .arg(c % 2 ? QStringLiteral("VARCHAR(40)") : QStringLiteral("INTEGER"));
    const bool sqlite = dbms == QLatin1String("SQLite");
    if (sqlite && !Exec(conn, QStringLiteral("BEGIN")))
        return false;
    for (int t = 0; t < kTables; ++t) {
        const QString table = QStringLiteral("bench_table_%1").arg(t, 4, 10, QLatin1Char('0'));
        conn.ExecDirect(QStringLiteral("DROP TABLE IF EXISTS ") + table);
        if (!Exec(conn, QStringLiteral("CREATE TABLE %1 (%2)").arg(table, columns)))
            return false;
    }
    return !sqlite || Exec(conn, QStringLiteral("COMMIT"));
}

// SQLTables and one SQLColumns per table, with the loader's arguments; rows fetched and dropped
// (the table names are read: the column calls need them).
bool BareCalls(KQConnection& conn)
{
    const QStringList names = TableNames(conn);
    if (names.size() != kTables) {
        std::fprintf(stderr, "%lld tables found\n", static_cast<long long>(names.size()));
        return false;
    }
    odbc::Statement st(*conn.Database());
    for (const QString& name : names) {
        const SQLRETURN rc = st.columns(conn.m_catalog, conn.m_owner, name, QString());
        if (!odbc::Succeeded(rc)) {
            std::fprintf(stderr, "SQLColumns: %s\n", st.error(rc).what());
            return false;
        }
        while (odbc::Succeeded(st.fetch())) {
        }
        st.freeStmt(SQL_CLOSE);
    }
    return true;
}

struct Load
{
    double load = 0;   // KQLoadSchemaTree, ms
    double insert = 0; // KQInsertStagedTree, ms
    int items = 0;
};

bool LoadTree(KQConnection& conn, Load* out)
{
    KQConditionNode root;
    QElapsedTimer timer;
    timer.start();
    if (KQLoadSchemaTree(&root, &conn, nullptr, nullptr, {}) != 1)
        return false;
    out->load = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    KQTreeModel tree;
    KQTreeItem* item = tree.InsertItem(QStringLiteral("D"), 2, 2, 0);
    timer.restart();
    out->items = KQInsertStagedTree(&tree, item, &root);
    out->insert = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    return out->items > kTables * kColumns;
}

} // namespace

int main(int argc, char** argv)
{
    KQSqliteStartup();
    QTemporaryDir folder;
    KQStoreContext context;
    context.productTitle = QStringLiteral("VYM: Tidewell 4.0");
    context.productVersion = QStringLiteral("4.0");
    context.appSettingsFolder = folder.path() + QLatin1Char('/');
    context.currentWorkspace = [] { return nullptr; };
    KQSetDefaultStoreContext(context);
    if (!folder.isValid() || !PrivateDataSources(folder.path()))
        return 2;

    QStringList dbmss;
    for (int i = 1; i < argc; ++i)
        dbmss << QString::fromLocal8Bit(argv[i]);
    if (dbmss.isEmpty())
        dbmss << QStringLiteral("SQLite") << QStringLiteral("PostgreSQL")
              << QStringLiteral("MariaDB");

    bool pass = true;
    for (const QString& dbms : dbmss) {
        if (!MakeDatabase(dbms)) {
            std::fprintf(stderr, "%s: cannot make the bench database\n", dbms.toUtf8().constData());
            return 2;
        }
        KQConnection conn;
        if (!conn.Open(Dsn(dbms)))
            return 2;
        conn.m_schemaSource = 2;
        std::vector<double> bare, load, insert, total;
        int items = 0;
        // One round to warm the server's and driver's caches, then the timed rounds.
        for (int round = 0; round <= kRounds; ++round) {
            QElapsedTimer timer;
            timer.start();
            if (!BareCalls(conn)) {
                std::fprintf(stderr, "%s: the bare calls failed\n", dbms.toUtf8().constData());
                return 2;
            }
            const double bareMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
            Load l;
            if (!LoadTree(conn, &l)) {
                std::fprintf(stderr, "%s: the load failed\n", dbms.toUtf8().constData());
                return 2;
            }
            if (round == 0)
                continue;
            bare.push_back(bareMs);
            load.push_back(l.load);
            insert.push_back(l.insert);
            total.push_back(l.load + l.insert);
            items = l.items;
        }
        const double ratio = Median(total) / Median(bare);
        const double share = Median(insert) / Median(load);
        const bool ok = ratio <= kMaxLoadRatio && share <= kMaxInsertShare;
        std::printf("%-10s bare %8.1f ms  load %8.1f ms  insert %6.1f ms (%d items)  "
                    "load+insert/bare %.2f (<= %.2f)  insert/load %.3f (<= %.2f)  %s\n",
                    dbms.toUtf8().constData(), Median(bare), Median(load), Median(insert), items,
                    ratio, kMaxLoadRatio, share, kMaxInsertShare, ok ? "ok" : "MISSED");
        pass = pass && ok;
    }
    return pass ? 0 : 1;
}
