// The catalog as the program reads it against the DBMS's own client reading the same facts: on a
// database of N tables of 5 columns per DBMS, (a) the staged tree load (KQLoadSchemaTree, every
// table with its columns) and (b) what the structure comparison reads of one side (the columns,
// key, indexes and foreign keys of every table), each against (c) the DBMS's command-line client
// (psql, mariadb, sqlite3) running one catalog query of the tables' and columns' names, started
// as a process and read whole. Median of three rounds after one to warm the caches. Run by hand
// with the test servers running and their ODBC files in the environment (scripts/testdb start
// build/dev/testdb; then the variables of build/dev/testdb/env):
//
//   catalog_client_bench [--tables N] [SQLite|PostgreSQL|MariaDB ...]    default: 1000, all three
//
// Run it at 1,000 and 5,000 tables to see the growth. The databases ("kq110bench_<N>" on each
// server, a file of that name beside the test data sources) are made once and kept. Prints the
// figures and the ratios to the client; it sets no limit of its own (a loaded machine gives no
// figures worth a limit).

#include "core/settings/storecontext.h"
#include "core/sqlite/sqlitedb.h"
#include "dbaccess/catalog/catalog.h"
#include "dbaccess/conditions/conditionnode.h"
#include "dbaccess/connection.h"
#include "dbaccess/dbms/dbmsrules.h"
#include "dbaccess/loading/objecttree.h"
#include "dbaccess/schema/keyitems.h"

#include "bench/support/benchsources.h"
#include "bench/support/timing.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

constexpr int kColumns = 5;
constexpr int kRounds = 3;

int g_tables = 1000;

QString Database()
{
    return QStringLiteral("kq110bench_%1").arg(g_tables);
}

QString Dsn(const QString& dbms)
{
    return QStringLiteral("KQ110_Bench_") + dbms;
}

// The attributes of each bench data source, as the clients need them.
QMap<QString, QMap<QString, QString>> g_sources;

// A data source per DBMS in a private copy of the user data sources, on the bench database.
bool PrivateDataSources(const QString& folder)
{
    return kqbench::BenchDataSources(
        folder, [](const QString& dbms) { return Dsn(dbms); },
        [](const QString& dbms, const QString& stateFolder) {
            return dbms == QLatin1String("SQLite")
                       ? QStringLiteral("%1/%2.db").arg(stateFolder, Database())
                       : Database();
        },
        &g_sources);
}

bool Exec(KQConnection& conn, const QString& sql)
{
    QString error;
    if (conn.ExecDirect(sql, &error) == 1)
        return true;
    std::fprintf(stderr, "%s: %s\n", sql.left(120).toUtf8().constData(),
                 error.toUtf8().constData());
    return false;
}

// Makes the bench database with its tables when it does not hold them yet.
bool MakeDatabase(const QString& dbms)
{
    if (dbms != QLatin1String("SQLite")) {
        KQConnection left;
        if (!left.Open(QStringLiteral("KQ_%1_Left").arg(dbms)))
            return false;
        if (dbms == QLatin1String("MariaDB"))
            Exec(left, QStringLiteral("CREATE DATABASE IF NOT EXISTS ") + Database());
        else
            left.ExecDirect(QStringLiteral("CREATE DATABASE ") + Database());
    }
    KQConnection conn;
    if (!conn.Open(Dsn(dbms)))
        return false;
    KQNameSet names;
    if (KQLoadTableNames(&conn, &names, conn.m_owner, 1, nullptr, nullptr) == 1 &&
        static_cast<int>(names.size()) == g_tables)
        return true;
    std::printf("making %d tables of %d columns on %s ...\n", g_tables, kColumns,
                dbms.toUtf8().constData());
    std::fflush(stdout);
    const bool sqlite = dbms == QLatin1String("SQLite");
    if (sqlite && !Exec(conn, QStringLiteral("BEGIN")))
        return false;
    for (int t = 0; t < g_tables; ++t) {
        const QString table = QStringLiteral("bench_%1").arg(t, 5, 10, QLatin1Char('0'));
        conn.ExecDirect(QStringLiteral("DROP TABLE IF EXISTS ") + table);
        if (!Exec(conn, QStringLiteral("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, a "
                                       "INTEGER, b VARCHAR(40), c DECIMAL(12,2), d DATE)")
                            .arg(table)))
            return false;
    }
    return !sqlite || Exec(conn, QStringLiteral("COMMIT"));
}

// The client's one query of every table's and column's name; false when it cannot run.
bool ClientRead(const QString& dbms, int* rows)
{
    const QMap<QString, QString> a = g_sources.value(dbms);
    QString program;
    QStringList arguments;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (dbms == QLatin1String("PostgreSQL")) {
        program = QStringLiteral("psql");
        arguments = {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"),
                     QStringLiteral("-t"), QStringLiteral("-h"), a.value(QStringLiteral("SERVERNAME")),
                     QStringLiteral("-p"), a.value(QStringLiteral("PORT")), QStringLiteral("-U"),
                     a.value(QStringLiteral("USERNAME")), QStringLiteral("-d"),
                     a.value(QStringLiteral("DATABASE")), QStringLiteral("-c"),
                     QStringLiteral("SELECT c.relname, a.attname FROM pg_class c JOIN "
                                    "pg_namespace n ON n.oid = c.relnamespace JOIN pg_attribute a "
                                    "ON a.attrelid = c.oid WHERE n.nspname = current_schema() AND "
                                    "c.relkind IN ('r', 'p', 'v', 'm') AND a.attnum > 0 AND NOT "
                                    "a.attisdropped ORDER BY c.relname, a.attnum")};
        env.insert(QStringLiteral("PGPASSWORD"), a.value(QStringLiteral("PASSWORD")));
    } else if (dbms == QLatin1String("MariaDB")) {
        program = QStringLiteral("mariadb");
        arguments = {QStringLiteral("--no-defaults"), QStringLiteral("--protocol=TCP"),
                     QStringLiteral("-h"), a.value(QStringLiteral("SERVER")), QStringLiteral("-P"),
                     a.value(QStringLiteral("PORT")), QStringLiteral("-u"),
                     a.value(QStringLiteral("USER")), QStringLiteral("-N"), QStringLiteral("-B"),
                     QStringLiteral("-e"),
                     QStringLiteral("SELECT TABLE_NAME, COLUMN_NAME FROM information_schema.COLUMNS "
                                    "WHERE TABLE_SCHEMA = DATABASE() ORDER BY TABLE_NAME, "
                                    "ORDINAL_POSITION"),
                     a.value(QStringLiteral("DATABASE"))};
        env.insert(QStringLiteral("MYSQL_PWD"), a.value(QStringLiteral("PASSWORD")));
    } else {
        program = QStringLiteral("sqlite3");
        arguments = {QStringLiteral("-batch"), a.value(QStringLiteral("DATABASE")),
                     QStringLiteral("SELECT m.name, p.name FROM sqlite_master m JOIN "
                                    "pragma_table_info(m.name) p WHERE m.type IN ('table', 'view') "
                                    "ORDER BY m.name, p.cid")};
    }
    if (QStandardPaths::findExecutable(program).isEmpty()) {
        std::fprintf(stderr, "%s is not installed\n", program.toUtf8().constData());
        return false;
    }
    QProcess run;
    run.setProcessEnvironment(env);
    run.start(program, arguments);
    run.closeWriteChannel();
    if (!run.waitForFinished(600000) || run.exitCode() != 0) {
        std::fprintf(stderr, "%s: %s\n", program.toUtf8().constData(),
                     run.readAllStandardError().constData());
        return false;
    }
    *rows = static_cast<int>(run.readAllStandardOutput().count('\n'));
    return true;
}

// The staged tree of the data source; the number of its nodes.
int LoadTree(KQConnection& conn)
{
    KQConditionNode root;
    if (KQLoadSchemaTree(&root, &conn, nullptr, nullptr, {}) != 1)
        return -1;
    int nodes = 0;
    std::vector<const KQConditionNode*> open{&root};
    while (!open.empty()) {
        const KQConditionNode* node = open.back();
        open.pop_back();
        for (const auto& child : node->GetChildren()) {
            ++nodes;
            open.push_back(child.get());
        }
    }
    return nodes;
}

// What the structure comparison reads of one side: every table's columns, key, indexes and
// foreign keys.
bool ReadStructures(KQConnection& conn)
{
    KQNameSet names;
    if (KQLoadTableNames(&conn, &names, conn.m_owner, 1, nullptr, nullptr) != 1)
        return false;
    for (const QString& name : names) {
        KQColumnArray columns;
        KQPrimaryKeyArray key;
        KQIndexArray indexes;
        KQForeignKeyArray foreignKeys;
        if (KQGetColumnProperties(&conn, name, &columns) != 1 ||
            KQGetDeclaredPrimaryKey(&conn, name, &key) != 1 ||
            KQGetDeclaredIndexes(&conn, name, &indexes) != 1 ||
            KQGetForeignKeyProperties(&conn, name, &foreignKeys) != 1)
            return false;
    }
    return true;
}

double Ms(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    KQSqliteStartup();
    QStringList dbmss;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--tables") && i + 1 < argc)
            g_tables = QString::fromLocal8Bit(argv[++i]).toInt();
        else
            dbmss << arg;
    }
    if (g_tables <= 0)
        return 2;
    if (dbmss.isEmpty())
        dbmss << QStringLiteral("SQLite") << QStringLiteral("PostgreSQL")
              << QStringLiteral("MariaDB");

    QTemporaryDir folder;
    KQStoreContext context;
    context.productTitle = QStringLiteral("VYM: Tidewell 4.0");
    context.productVersion = QStringLiteral("4.0");
    context.appSettingsFolder = folder.path() + QLatin1Char('/');
    context.currentWorkspace = [] { return nullptr; };
    KQSetDefaultStoreContext(context);
    if (!folder.isValid() || !PrivateDataSources(folder.path()))
        return 2;

    for (const QString& dbms : dbmss) {
        const QByteArray label = dbms.toUtf8();
        if (!MakeDatabase(dbms)) {
            std::fprintf(stderr, "%s: cannot make the bench database\n", label.constData());
            return 2;
        }
        KQConnection conn;
        if (!conn.Open(Dsn(dbms)))
            return 2;
        conn.m_schemaSource = 2;
        std::vector<double> client, tree, structures;
        int clientRows = 0;
        int nodes = 0;
        for (int round = 0; round <= kRounds; ++round) {
            QElapsedTimer timer;
            timer.start();
            if (!ClientRead(dbms, &clientRows))
                return 2;
            const double clientMs = Ms(timer);
            timer.restart();
            nodes = LoadTree(conn);
            const double treeMs = Ms(timer);
            timer.restart();
            if (nodes < 0 || !ReadStructures(conn)) {
                std::fprintf(stderr, "%s: the catalog could not be read\n", label.constData());
                return 2;
            }
            const double structuresMs = Ms(timer);
            if (round == 0)
                continue;
            client.push_back(clientMs);
            tree.push_back(treeMs);
            structures.push_back(structuresMs);
        }
        const double c = kqbench::Median(client);
        std::printf("%-10s %5d tables  client %8.1f ms (%d rows)  tree %8.1f ms (%d nodes, "
                    "%.1fx)  structures %9.1f ms (%.1fx)\n",
                    label.constData(), g_tables, c, clientRows, kqbench::Median(tree), nodes,
                    kqbench::Median(tree) / c, kqbench::Median(structures),
                    kqbench::Median(structures) / c);
    }
    return 0;
}
