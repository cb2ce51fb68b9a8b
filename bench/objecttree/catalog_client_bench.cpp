// The catalog as the program reads it against the DBMS's own client reading the same facts: on a
// database of N tables of 5 columns per DBMS, (a) the staged tree load (KQLoadSchemaTree, every
// table with its columns) against the client's queries of the tables and of the columns, and
// (b) the package comparison of two such schemas (structure, primary key, indexes and foreign
// keys of every pair; the database on two connections) against the client reading, for each
// side, the tables, columns, keys, indexes, foreign keys and CHECK constraints, one query a
// kind. The client (psql, mariadb, sqlite3) is started as a process and its output read whole.
// The two readings alternate within each round; median of three rounds after one to warm the
// caches. Run by hand with the test servers running and their ODBC files in the environment
// (scripts/testdb start build/release/tdb; then the variables of build/release/tdb/env):
//
//   catalog_client_bench [--tables N] [SQLite|PostgreSQL|MariaDB ...]    default: 1000, all three
//
// Run it at 1,000 and 5,000 tables to see the growth. The databases ("kq110bench_<N>" on each
// server, a file of that name beside the test data sources) are made once and kept. Prints the
// figures and the ratios to the client; it sets no limit of its own (a loaded machine gives no
// figures worth a limit).

#include "compare/schema/packagecompare.h"
#include "dbaccess/jobs/progress.h"
#include "dbaccess/jobs/stop.h"
#include "core/options/comparisonoptions.h"
#include "core/settings/storecontext.h"
#include "core/sqlite/sqlitedb.h"
#include "dbaccess/catalog/catalog.h"
#include "dbaccess/conditions/conditionnode.h"
#include "dbaccess/connection.h"
#include "dbaccess/dbms/catalogreader.h"
#include "dbaccess/dbms/dbmsrules.h"
#include "dbaccess/loading/objecttree.h"
#include "dbaccess/names.h"
#include "dbaccess/schema/keyitems.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"

#include "bench/support/benchsources.h"
#include "bench/support/dbclient.h"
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
#include <memory>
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

// A data source per DBMS in a private copy of the user data sources, on the bench database.
bool PrivateDataSources(const QString& folder)
{
    return kqbench::BenchDataSources(
        folder, [](const QString& dbms) { return Dsn(dbms); },
        [](const QString& dbms, const QString& stateFolder) {
            return dbms == QLatin1String("SQLite")
                       ? QStringLiteral("%1/%2.db").arg(stateFolder, Database())
                       : Database();
        });
}

using kqbench::Exec;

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

// The catalog facts a reading needs, one query a kind, as each client writes them.
struct ClientQueries
{
    QStringList tree;
    QStringList structures;
};

ClientQueries QueriesOf(const QString& dbms)
{
    // MariaDB looks a database's tables up alone only for a literal name (DATABASE() has it
    // read every database's), and TABLE_CONSTRAINTS only by TABLE_SCHEMA.
    const QString database = QLatin1Char('\'') + Database() + QLatin1Char('\'');
    if (dbms == QLatin1String("PostgreSQL")) {
        const QString of = QStringLiteral(
            "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = current_schema()");
        const QString tables = QStringLiteral("SELECT c.relname, c.relkind FROM pg_class c %1 "
                                              "AND c.relkind IN ('r', 'p', 'v', 'm') ORDER BY 1")
                                   .arg(of);
        const QString names = QStringLiteral(
            "SELECT c.relname, a.attname FROM pg_class c JOIN pg_namespace n ON n.oid = "
            "c.relnamespace AND n.nspname = current_schema() JOIN pg_attribute a ON a.attrelid = "
            "c.oid AND a.attnum > 0 AND NOT a.attisdropped WHERE c.relkind IN ('r', 'p', 'v', "
            "'m') ORDER BY 1, a.attnum");
        const QString columns = QStringLiteral(
            "SELECT c.relname, a.attname, pg_catalog.format_type(a.atttypid, a.atttypmod), "
            "a.attnotnull, pg_catalog.pg_get_expr(d.adbin, d.adrelid), a.attidentity, "
            "a.attgenerated, pg_catalog.col_description(c.oid, a.attnum) FROM pg_class c JOIN "
            "pg_namespace n ON n.oid = c.relnamespace AND n.nspname = current_schema() JOIN "
            "pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped LEFT "
            "JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum WHERE c.relkind "
            "IN ('r', 'p', 'v', 'm') ORDER BY 1, a.attnum");
        const QString indexes =
            QStringLiteral("SELECT c.relname, i.relname, x.indisunique, x.indisprimary, "
                           "pg_catalog.pg_get_indexdef(x.indexrelid) FROM pg_index x JOIN pg_class "
                           "i ON i.oid = "
                           "x.indexrelid JOIN pg_class c ON c.oid = x.indrelid %1 ORDER BY 1, 2")
                .arg(of);
        const QString constraint = QStringLiteral(
            "SELECT c.relname, k.conname, pg_catalog.pg_get_constraintdef(k.oid) FROM "
            "pg_constraint k JOIN pg_class c ON c.oid = k.conrelid %1 AND k.contype = '%2' "
            "ORDER BY 1, 2");
        return {{tables, names},
                {tables, columns, constraint.arg(of, QStringLiteral("p")), indexes,
                 constraint.arg(of, QStringLiteral("f")), constraint.arg(of, QStringLiteral("c"))}};
    }
    if (dbms == QLatin1String("MariaDB")) {
        const QString tables =
            QStringLiteral(
                "SELECT TABLE_NAME, TABLE_TYPE FROM information_schema.TABLES WHERE TABLE_SCHEMA = "
                "%1 ORDER BY 1")
                .arg(database);
        const QString names = QStringLiteral("SELECT TABLE_NAME, COLUMN_NAME FROM "
                                             "information_schema.COLUMNS WHERE TABLE_SCHEMA = "
                                             "%1 ORDER BY TABLE_NAME, ORDINAL_POSITION")
                                  .arg(database);
        const QString columns =
            QStringLiteral(
                "SELECT TABLE_NAME, COLUMN_NAME, DATA_TYPE, COLUMN_TYPE, IS_NULLABLE, "
                "COLUMN_DEFAULT, "
                "EXTRA, CHARACTER_SET_NAME, COLLATION_NAME, COLUMN_COMMENT, GENERATION_EXPRESSION, "
                "CHARACTER_MAXIMUM_LENGTH, NUMERIC_PRECISION, NUMERIC_SCALE, DATETIME_PRECISION "
                "FROM "
                "information_schema.COLUMNS WHERE TABLE_SCHEMA = %1 ORDER BY TABLE_NAME, "
                "ORDINAL_POSITION")
                .arg(database);
        // The key is the index named PRIMARY (TABLE_CONSTRAINTS opens every table).
        const QString keys =
            QStringLiteral("SELECT TABLE_NAME, COLUMN_NAME, SEQ_IN_INDEX FROM "
                           "information_schema.STATISTICS WHERE TABLE_SCHEMA = %1 AND "
                           "INDEX_NAME = 'PRIMARY' ORDER BY 1, 3")
                .arg(database);
        const QString indexes =
            QStringLiteral(
                "SELECT TABLE_NAME, INDEX_NAME, NON_UNIQUE, COLUMN_NAME, COLLATION, SUB_PART, "
                "INDEX_TYPE FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = %1 ORDER "
                "BY TABLE_NAME, INDEX_NAME, SEQ_IN_INDEX")
                .arg(database);
        // The keys' columns and their rules in one statement: joined, MariaDB would read
        // REFERENTIAL_CONSTRAINTS of every database.
        const QString foreignKeys =
            QStringLiteral(
                "SELECT TABLE_NAME, CONSTRAINT_NAME, REFERENCED_TABLE_SCHEMA, "
                "REFERENCED_TABLE_NAME, REFERENCED_COLUMN_NAME, COLUMN_NAME, NULL, NULL FROM "
                "information_schema.KEY_COLUMN_USAGE WHERE TABLE_SCHEMA = %1 AND "
                "REFERENCED_TABLE_NAME IS NOT NULL UNION ALL SELECT TABLE_NAME, "
                "CONSTRAINT_NAME, NULL, NULL, NULL, NULL, UPDATE_RULE, DELETE_RULE FROM "
                "information_schema.REFERENTIAL_CONSTRAINTS WHERE CONSTRAINT_SCHEMA = %1 "
                "ORDER BY 1, 2")
                .arg(database);
        const QString checks =
            QStringLiteral(
                "SELECT TABLE_NAME, CONSTRAINT_NAME, LEVEL, CHECK_CLAUSE FROM "
                "information_schema.CHECK_CONSTRAINTS WHERE CONSTRAINT_SCHEMA = %1 ORDER BY "
                "1, 2")
                .arg(database);
        return {{tables, names}, {tables, columns, keys, indexes, foreignKeys, checks}};
    }
    const QString tables = QStringLiteral(
        "SELECT name, type FROM sqlite_master WHERE type IN ('table', 'view') ORDER BY 1");
    const QString names = QStringLiteral(
        "SELECT m.name, p.name FROM sqlite_master m JOIN pragma_table_info(m.name) p WHERE "
        "m.type IN ('table', 'view') ORDER BY m.name, p.cid");
    const QString columns = QStringLiteral(
        "SELECT m.name, p.name, p.type, p.\"notnull\", p.dflt_value, p.hidden FROM sqlite_master "
        "m JOIN pragma_table_xinfo(m.name) p WHERE m.type IN ('table', 'view') ORDER BY m.name, "
        "p.cid");
    const QString keys = QStringLiteral(
        "SELECT m.name, p.name, p.pk FROM sqlite_master m JOIN pragma_table_info(m.name) p WHERE "
        "m.type = 'table' AND p.pk > 0 ORDER BY m.name, p.pk");
    const QString indexes = QStringLiteral(
        "SELECT m.name, l.name, l.\"unique\", l.origin, l.partial, x.name, x.\"desc\" FROM "
        "sqlite_master m JOIN pragma_index_list(m.name) l JOIN pragma_index_xinfo(l.name) x WHERE "
        "m.type = 'table' AND x.key = 1 ORDER BY m.name, l.name, x.seqno");
    const QString foreignKeys = QStringLiteral(
        "SELECT m.name, f.* FROM sqlite_master m JOIN pragma_foreign_key_list(m.name) f WHERE "
        "m.type = 'table' ORDER BY m.name, f.id, f.seq");
    // SQLite keeps a CHECK in the table's CREATE text only.
    const QString checks = QStringLiteral(
        "SELECT name, sql FROM sqlite_master WHERE type = 'table' AND sql LIKE '%CHECK%'");
    return {{tables, names}, {tables, columns, keys, indexes, foreignKeys, checks}};
}

// The client's run of the queries in one process; false when it cannot run.
bool ClientRead(const kqbench::DbClient& client, const QStringList& queries, int* rows)
{
    QStringList arguments;
    if (client.Dbms() == QLatin1String("PostgreSQL")) {
        arguments = {QStringLiteral("-A"), QStringLiteral("-t")};
        for (const QString& q : queries)
            arguments << QStringLiteral("-c") << q;
    } else if (client.Dbms() == QLatin1String("MariaDB")) {
        arguments = {QStringLiteral("-N"), QStringLiteral("-B"), QStringLiteral("-e"),
                     queries.join(QStringLiteral("; "))};
    } else {
        arguments = queries;
    }
    QByteArray output;
    if (!client.Read(arguments, &output))
        return false;
    *rows = static_cast<int>(output.count('\n'));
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

// The package comparison of the schema with itself on two connections: every table pair's
// structure, primary key, indexes and foreign keys. The number of pairs found identical, -1
// when the run failed.
int ComparePackage(KQConnection& left, KQConnection& right)
{
    // The objects as the wizard finds them in the trees before the run: each table with its
    // fields.
    std::vector<KQCatalogColumn> columns;
    QString error;
    const KQCatalogReader* reader = KQCatalogReaderOf(&left);
    if (!reader || !reader->ReadColumns(&left, KQGetQualifier(&left), QString(), &columns, &error))
        return -1;
    auto resolver = std::make_shared<KQPairObjectResolver>();
    QStringList names;
    for (int side = 0; side < 2; ++side) {
        KQTableInfo t;
        auto flush = [&] {
            if (t.m_name.isEmpty())
                return;
            if (side == 0)
                names << t.m_name;
            resolver->Add(side, t.m_name, t);
        };
        for (const KQCatalogColumn& c : columns) {
            if (c.table != t.m_name) {
                flush();
                t = KQTableInfo();
                t.m_connection = side == 0 ? &left : &right;
                t.m_name = c.table;
                t.m_kind = KQ_OBJ_TABLE;
            }
            KQTableField field;
            field.name = c.column.m_columnName;
            field.selectIndex = static_cast<std::int16_t>(t.GetFieldCount());
            field.ordinal = static_cast<std::int16_t>(t.GetFieldCount() + 1);
            t.AddField(field);
        }
        flush();
    }
    KQTableInfo groups[2];
    groups[0].m_connection = &left;
    groups[1].m_connection = &right;
    groups[0].m_kind = groups[1].m_kind = KQ_OBJ_TABLES;
    KQComparisonOptions o = KQCurrentComparisonOptions();
    o.nPkgStructure = o.nPkgPrimaryKey = o.nPkgIndex = o.nPkgForeignKey = 1;
    o.nPkgData = 0;
    KQPackageInput input;
    input.resolver = resolver;
    int row = 0;
    for (const QString& name : names)
        input.pairs.push_back({name, name, row++});
    AtomicCompareProgress progress;
    KQCompareStop stop;
    KQPackageResult result;
    if (KQRunPackageComparison(7, groups[0], groups[1], o, input, progress, stop, result) !=
        KQCompareOutcome::Complete)
        return -1;
    return static_cast<int>(std::count(result.verdicts.begin(), result.verdicts.end(),
                                       static_cast<int>(KQ_VERDICT_IDENTICAL)));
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
        KQConnection other;
        if (!conn.Open(Dsn(dbms)) || !other.Open(Dsn(dbms)))
            return 2;
        conn.m_schemaSource = 2;
        other.m_schemaSource = 2;
        const ClientQueries queries = QueriesOf(dbms);
        const kqbench::DbClient client(dbms, Dsn(dbms));
        std::vector<double> clientTree, tree, clientStructures, structures;
        int clientRows = 0;
        int nodes = 0;
        int identical = 0;
        for (int round = 0; round <= kRounds; ++round) {
            QElapsedTimer timer;
            timer.start();
            if (!ClientRead(client, queries.tree, &clientRows))
                return 2;
            const double clientTreeMs = Ms(timer);
            timer.restart();
            nodes = LoadTree(conn);
            const double treeMs = Ms(timer);
            timer.restart();
            int sideRows = 0;
            // Each side of the comparison is read by the client once.
            if (!ClientRead(client, queries.structures, &sideRows) ||
                !ClientRead(client, queries.structures, &sideRows))
                return 2;
            const double clientStructuresMs = Ms(timer);
            timer.restart();
            identical = nodes < 0 ? -1 : ComparePackage(conn, other);
            const double structuresMs = Ms(timer);
            if (identical < 0) {
                std::fprintf(stderr, "%s: the catalog could not be read\n", label.constData());
                return 2;
            }
            if (round == 0)
                continue;
            clientTree.push_back(clientTreeMs);
            tree.push_back(treeMs);
            clientStructures.push_back(clientStructuresMs);
            structures.push_back(structuresMs);
        }
        const double ct = kqbench::Median(clientTree);
        const double cs = kqbench::Median(clientStructures);
        std::printf("%-10s %5d tables  tree %8.1f ms (%d nodes) client %7.1f ms (%d rows) %5.1fx"
                    "  comparison %9.1f ms (%d identical) client %7.1f ms %5.1fx\n",
                    label.constData(), g_tables, kqbench::Median(tree), nodes, ct, clientRows,
                    kqbench::Median(tree) / ct, kqbench::Median(structures), identical, cs,
                    kqbench::Median(structures) / cs);
        std::fflush(stdout);
    }
    return 0;
}
