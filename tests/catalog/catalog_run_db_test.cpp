// A catalog run (the package comparison of two schemas) reads each side's catalog once: every
// table's columns, primary key, indexes and foreign keys come out as a read of that table alone
// gives them, the number of queries to the server does not grow with the number of tables, and
// no per-table ODBC column call is left; a table the run's lists do not hold is still read.

#include "../dbaccess/dbtestutil.h"

#include "compare/schema/packagecompare.h"
#include "dbaccess/jobs/progress.h"
#include "dbaccess/jobs/stop.h"
#include "core/options/comparisonoptions.h"
#include "dbaccess/catalog/catalog.h"
#include "dbaccess/connection.h"
#include "dbaccess/dbms/catalogrun.h"
#include "dbaccess/dbms/dbmsrules.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/keyitems.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"

#include "support/recordingboxes.h"
#include "support/tracecapture.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QThread>

using namespace kqtest;

namespace {

QString S(const char* text)
{
    return QString::fromUtf8(text);
}

// Everything the properties and the comparisons take from the four reads of a table, one line
// a row.
QStringList Picture(KQConnection* c, const QString& table)
{
    QStringList out;
    KQColumnArray columns;
    KQPrimaryKeyArray key;
    KQIndexArray indexes;
    KQForeignKeyArray foreignKeys;
    out << QStringLiteral("reads %1 %2 %3 %4")
               .arg(KQGetColumnProperties(c, table, &columns))
               .arg(KQGetDeclaredPrimaryKey(c, table, &key))
               .arg(KQGetDeclaredIndexes(c, table, &indexes))
               .arg(KQGetForeignKeyProperties(c, table, &foreignKeys));
    for (const auto& i : columns)
        out << QStringList{QStringLiteral("column"),
                           i->m_columnName,
                           i->m_dataType,
                           i->m_length,
                           i->m_precision,
                           i->m_scale,
                           i->m_allowNulls,
                           i->m_defaultValue,
                           QString::number(i->m_sqlType),
                           i->m_nativeType,
                           i->m_identity,
                           i->m_generated,
                           i->m_checks,
                           i->m_collation,
                           i->m_comment}
                   .join(QLatin1Char('|'));
    for (const auto& i : key)
        out << QStringList{QStringLiteral("key"), i->m_pkName, i->m_columnName, i->m_keySeq}.join(
            QLatin1Char('|'));
    for (const auto& i : indexes)
        out << QStringList{QStringLiteral("index"),
                           i->m_indexName,
                           i->m_catalogName,
                           i->m_columnName,
                           i->m_unique,
                           i->m_sortType,
                           i->m_condition,
                           i->m_kind,
                           i->m_prefixLength,
                           i->m_included ? S("inc") : S(""),
                           i->m_ofConstraint ? S("con") : S("")}
                   .join(QLatin1Char('|'));
    for (const auto& i : foreignKeys)
        out << QStringList{QStringLiteral("fk"), i->m_fkName,   i->m_pkSchema,   i->m_pkTable,
                           i->m_pkColumn,        i->m_fkColumn, i->m_updateRule, i->m_deleteRule}
                   .join(QLatin1Char('|'));
    return out;
}

struct RunCase
{
    const char* dbms;
    // Made in order, dropped in reverse; {t} is the table's prefix.
    std::vector<const char*> tables;
};

void PrintTo(const RunCase& c, std::ostream* os)
{
    *os << c.dbms;
}

const std::vector<RunCase>& Cases()
{
    static const std::vector<RunCase> cases = {
        {"SQLite",
         {"CREATE TABLE kq110r_a (a INTEGER NOT NULL, b VARCHAR(20) DEFAULT 'x', c DECIMAL(12,2), "
          "d TEXT UNIQUE, PRIMARY KEY (b, a))",
          "CREATE INDEX kq110r_a_cd ON kq110r_a (c DESC, d) WHERE c > 0",
          "CREATE TABLE kq110r_b (id INTEGER PRIMARY KEY, a INTEGER, b VARCHAR(20), "
          "FOREIGN KEY (b, a) REFERENCES kq110r_a (b, a) ON DELETE CASCADE)",
          "CREATE TABLE kq110r_c (v REAL, w BLOB, x DATE)",
          "CREATE TABLE kq110r_d (v REAL, w BLOB, x DATE)"}},
        {"PostgreSQL",
         {"CREATE TABLE kq110r_a (a integer NOT NULL, b varchar(20) DEFAULT 'x', c numeric(12,2), "
          "d text UNIQUE, \"D\" text, PRIMARY KEY (b, a))",
          "CREATE INDEX kq110r_a_cd ON kq110r_a (c DESC, d) INCLUDE (\"D\") WHERE c > 0",
          "CREATE TABLE kq110r_b (id serial PRIMARY KEY, a integer, b varchar(20), "
          "FOREIGN KEY (b, a) REFERENCES kq110r_a (b, a) ON DELETE CASCADE)",
          "CREATE TABLE kq110r_c (v real, w bytea, x timestamp(0), "
          "y int GENERATED ALWAYS AS IDENTITY, CHECK (v > 0))",
          "CREATE TABLE kq110r_d (v real, w bytea, x timestamp(0))"}},
        {"MariaDB",
         {"CREATE TABLE kq110r_a (a int NOT NULL, b varchar(20) DEFAULT 'x', c decimal(12,2), "
          "d varchar(30) UNIQUE, e enum('p','q'), PRIMARY KEY (b, a)) ENGINE=InnoDB",
          "CREATE INDEX kq110r_a_cd ON kq110r_a (c DESC, d(5))",
          "CREATE TABLE kq110r_b (id int AUTO_INCREMENT PRIMARY KEY, a int, b varchar(20), "
          "CONSTRAINT kq110r_b_fk FOREIGN KEY (b, a) REFERENCES kq110r_a (b, a) ON DELETE "
          "CASCADE) ENGINE=InnoDB",
          "CREATE TABLE kq110r_c (v double CHECK (v > 0), w blob, x timestamp NOT NULL DEFAULT "
          "CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP)",
          "CREATE TABLE kq110r_d (v double, w blob, x datetime(3))"}},
    };
    return cases;
}

const QStringList kTables = {S("kq110r_a"), S("kq110r_b"), S("kq110r_c"), S("kq110r_d")};

// The package comparison of the pairs, the tables of left against those of right.
KQPackageResult ComparePackage(KQConnection* left, KQConnection* right,
                               const KQComparisonOptions& o,
                               const std::vector<KQComparePair>& pairs)
{
    KQTableInfo groups[2];
    groups[0].m_connection = left;
    groups[1].m_connection = right;
    groups[0].m_kind = groups[1].m_kind = KQ_OBJ_TABLES;
    KQPackageInput input;
    input.pairs = pairs;
    AtomicCompareProgress progress;
    KQCompareStop stop;
    KQPackageResult result;
    EXPECT_EQ(KQRunPackageComparison(7, groups[0], groups[1], o, input, progress, stop, result),
              KQCompareOutcome::Complete);
    return result;
}

class CatalogRun : public ::testing::TestWithParam<RunCase>
{
protected:
    void SetUp() override
    {
        const TestDbms* d = FindTestDbms(GetParam().dbms);
        if (!TestDatabasesConfigured() || !d)
            GTEST_SKIP() << "no " << GetParam().dbms << " test server";
        ASSERT_EQ(conn.Open(QString::fromStdString(d->leftDsn)), 1);
        conn.m_schemaSource = 2;
        DropAll();
        for (const char* sql : GetParam().tables) {
            QString error;
            ASSERT_EQ(conn.ExecDirect(S(sql), &error), 1) << sql << ": " << error.toStdString();
        }
    }
    void TearDown() override
    {
        if (conn.IsOpen())
            DropAll();
    }
    void DropAll()
    {
        for (auto t = kTables.rbegin(); t != kTables.rend(); ++t)
            conn.ExecDirect(QStringLiteral("DROP TABLE IF EXISTS ") + *t);
        conn.ExecDirect(S("DROP TABLE IF EXISTS kq110r_late"));
    }
    // The lines of the trace that hold text.
    static int Count(const std::string& trace, const char* text)
    {
        int n = 0;
        for (std::size_t at = trace.find(text); at != std::string::npos;
             at = trace.find(text, at + 1))
            ++n;
        return n;
    }

    RecordingBoxes boxes;
    KQConnection conn;
};

// Each table reads inside a run exactly as it reads alone.
TEST_P(CatalogRun, EveryTableReadsAsItDoesAlone)
{
    std::map<QString, QStringList> alone;
    for (const QString& t : kTables)
        alone[t] = Picture(&conn, t);
    ASSERT_GT(alone[S("kq110r_a")].size(), 6);
    const KQCatalogRunScope run(&conn);
    for (const QString& t : kTables)
        EXPECT_EQ(Picture(&conn, t).join(QLatin1Char('\n')).toStdString(),
                  alone[t].join(QLatin1Char('\n')).toStdString())
            << t.toStdString();
}

// The queries of a run do not grow with the tables read; no ODBC column call is made, in a run
// or outside one (the DBMS's own catalog gives the type facts).
TEST_P(CatalogRun, QueriesDoNotGrowWithTheTables)
{
    const auto queries = [&](int tables, bool inRun) {
        TraceCapture trace;
        {
            std::optional<KQCatalogRunScope> run;
            if (inRun)
                run.emplace(&conn);
            for (int i = 0; i < tables; ++i)
                Picture(&conn, kTables[i]);
        }
        const std::string text = trace.Text();
        EXPECT_EQ(Count(text, "Select Columns Properties"), 0);
        return Count(text, "Catalog run: query to the server");
    };
    const int two = queries(2, true);
    EXPECT_GT(two, 0);
    EXPECT_EQ(queries(4, true), two);
    EXPECT_EQ(queries(4, false), 0);
}

// The package comparison of two schemas is such a run on each side: its queries do not grow
// with the pairs compared.
TEST_P(CatalogRun, PackageComparisonReadsEachSideOnce)
{
    KQConnection other;
    ASSERT_EQ(other.Open(QString::fromStdString(FindTestDbms(GetParam().dbms)->leftDsn)), 1);
    other.m_schemaSource = 2;
    KQComparisonOptions o;
    o.nPkgStructure = o.nPkgData = 0;
    o.nPkgPrimaryKey = o.nPkgIndex = o.nPkgForeignKey = 1;
    const auto queries = [&](int tables) {
        std::vector<KQComparePair> pairs;
        for (int i = 0; i < tables; ++i)
            pairs.push_back({kTables[i], kTables[i], i});
        TraceCapture trace;
        const KQPackageResult result = ComparePackage(&conn, &other, o, pairs);
        EXPECT_EQ(result.verdicts,
                  std::vector<int>(static_cast<std::size_t>(tables), KQ_VERDICT_IDENTICAL));
        const std::string text = trace.Text();
        EXPECT_EQ(Count(text, "Select Columns Properties: CATALOG"), 0);
        return Count(text, "Catalog run: query to the server");
    };
    const int two = queries(2);
    EXPECT_GT(two, 0);
    EXPECT_EQ(queries(4), two);
}

// Whether the tables held still across the run's schema-wide reads is asked of the whole
// schema in a query or two, never a table at a time: more tables in the schema, however many,
// add no query to the package comparison of the same pairs. (MariaDB follows a table made in the
// second of the run's moment by its definition: the tables are made a second before.)
TEST_P(CatalogRun, WhatMovedIsAskedOfTheWholeSchema)
{
    KQConnection other;
    ASSERT_EQ(other.Open(QString::fromStdString(FindTestDbms(GetParam().dbms)->leftDsn)), 1);
    other.m_schemaSource = 2;
    KQComparisonOptions o;
    o.nPkgData = o.nPkgStructure = 0;
    o.nPkgPrimaryKey = o.nPkgIndex = o.nPkgForeignKey = 1;
    std::vector<KQComparePair> pairs;
    for (int i = 0; i < 4; ++i)
        pairs.push_back({kTables[i], kTables[i], i});
    const auto queries = [&] {
        QThread::msleep(1100);
        TraceCapture trace;
        const KQPackageResult result = ComparePackage(&conn, &other, o, pairs);
        EXPECT_EQ(result.verdicts, std::vector<int>(4, KQ_VERDICT_IDENTICAL)) << trace.Text();
        return Count(trace.Text(), "Catalog run: query to the server");
    };
    const int alone = queries();
    EXPECT_GT(alone, 0);
    struct Drop
    {
        KQConnection& c;
        ~Drop()
        {
            for (int i = 0; i < 8; ++i)
                c.ExecDirect(QStringLiteral("DROP TABLE IF EXISTS kq135w_%1").arg(i));
        }
    } drop{conn};
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(conn.ExecDirect(
                      QStringLiteral("CREATE TABLE kq135w_%1 (a INTEGER NOT NULL PRIMARY KEY)").arg(i)),
                  1);
    EXPECT_EQ(queries(), alone);
}

// A table made after the run read its lists is read from the server, and a run that ended
// leaves nothing behind: a change made after it shows at once.
TEST_P(CatalogRun, TablesOutsideTheRunsPictureAreStillRead)
{
    const KQCatalogRunScope run(&conn);
    ASSERT_GT(Picture(&conn, kTables[0]).size(), 1);
    ASSERT_EQ(conn.ExecDirect(S("CREATE TABLE kq110r_late (z INTEGER NOT NULL)")), 1);
    const QStringList late = Picture(&conn, S("kq110r_late"));
    ASSERT_EQ(late.size(), 2) << late.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(late[1].startsWith(QLatin1String("column|z|"))) << late[1].toStdString();
}

TEST_P(CatalogRun, NothingIsKeptAfterTheRun)
{
    {
        const KQCatalogRunScope run(&conn);
        Picture(&conn, kTables[3]);
    }
    ASSERT_EQ(conn.ExecDirect(S("ALTER TABLE kq110r_d ADD z INTEGER")), 1);
    const QStringList after = Picture(&conn, kTables[3]);
    EXPECT_TRUE(after.filter(QRegularExpression(QStringLiteral("^column\\|z\\|"))).size() == 1)
        << after.join(QLatin1Char('\n')).toStdString();
}

// Another session makes a table again, with a key and a unique index, between two of a package
// run's schema-wide reads: the pair's key and indexes come out of one moment (both of the new
// table, which its twin matches), not the key of before and the indexes of after.
TEST_P(CatalogRun, AnotherSessionsDdlBetweenTheRunsReadsGivesAPairOfOneMoment)
{
    const char* const kOld = "CREATE TABLE kq125m_b (a INTEGER NOT NULL)";
    const char* const kNew =
        "CREATE TABLE %1 (a INTEGER NOT NULL UNIQUE, z INTEGER NOT NULL, PRIMARY KEY (z))";
    const std::string dsn = FindTestDbms(GetParam().dbms)->leftDsn;
    KQConnection right, ddl;
    ASSERT_EQ(right.Open(QString::fromStdString(dsn)), 1);
    ASSERT_EQ(ddl.Open(QString::fromStdString(dsn)), 1);
    right.m_schemaSource = 2;
    for (const char* t : {"kq125m_b", "kq125m_c"})
        ddl.ExecDirect(QStringLiteral("DROP TABLE IF EXISTS ") + S(t));
    ASSERT_EQ(ddl.ExecDirect(S(kOld)), 1);
    ASSERT_EQ(ddl.ExecDirect(S(kNew).arg(S("kq125m_c"))), 1);

    int schemaReads = 0;
    bool changed = false;
    KQCatalogRunScope::SetBeforeSchemaReadHook([&](const KQConnection* c) {
        if (c != &conn || ++schemaReads != 2)
            return;
        changed = ddl.ExecDirect(S("DROP TABLE kq125m_b")) == 1 &&
                  ddl.ExecDirect(S(kNew).arg(S("kq125m_b"))) == 1;
    });
    struct Unhook
    {
        ~Unhook() { KQCatalogRunScope::SetBeforeSchemaReadHook(nullptr); }
    } unhook;

    KQComparisonOptions o;
    o.nPkgData = o.nPkgStructure = o.nPkgForeignKey = 0;
    o.nPkgPrimaryKey = o.nPkgIndex = 1;
    // PostgreSQL and SQLite name a key and its index after the table.
    o.nPkName = o.IndexFlags.nName = 0;
    TraceCapture trace;
    const KQPackageResult result = ComparePackage(
        &conn, &right, o, {{S("kq110r_d"), S("kq110r_d"), 0}, {S("kq125m_b"), S("kq125m_c"), 1}});
    ASSERT_TRUE(changed) << "the other session's DDL did not land between the run's reads";
    EXPECT_EQ(result.verdicts, (std::vector<int>{KQ_VERDICT_IDENTICAL, KQ_VERDICT_IDENTICAL}))
        << trace.Text();
    for (const char* t : {"kq125m_b", "kq125m_c"})
        ddl.ExecDirect(QStringLiteral("DROP TABLE IF EXISTS ") + S(t));
}

// Reads of a table outside a run are run again until the table holds still across them: once
// when what they do changes no definition (a new row moving the next AUTO_INCREMENT value is no
// change), and given up with a message after the tries when each one changes the table.
TEST_P(CatalogRun, ReadsAreRunAgainUntilTheTableHoldsStill)
{
    struct Case
    {
        const char* name;
        const char* table;
        const char* statement; // run by another session after each read; %1 counts the runs
        bool holds;
        int runs;
    };
    const Case cases[] = {
        {"nothing changes", "kq110r_d", nullptr, true, 1},
        {"a row added", "kq110r_b", "INSERT INTO kq110r_b (a) VALUES (%1)", true, 1},
        {"a column added each time", "kq110r_d", "ALTER TABLE kq110r_d ADD c%1 INTEGER", false,
         KQCatalogRunScope::kOneMomentTries},
    };
    KQConnection other;
    ASSERT_EQ(other.Open(QString::fromStdString(FindTestDbms(GetParam().dbms)->leftDsn)), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int runs = 0;
        QString why;
        const bool held = KQCatalogRunScope::ReadAtOneMoment(
            {{&conn, S(c.table)}},
            [&] {
                ++runs;
                EXPECT_GT(Picture(&conn, S(c.table)).size(), 1);
                if (c.statement) {
                    EXPECT_EQ(other.ExecDirect(S(c.statement).arg(runs)), 1);
                }
            },
            &why);
        EXPECT_EQ(held, c.holds) << why.toStdString();
        EXPECT_EQ(runs, c.runs);
        if (!c.holds) {
            EXPECT_TRUE(why.contains(S("table '%1' changed while it was read").arg(S(c.table))))
                << why.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Dbms, CatalogRun, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<RunCase>& info) {
                             return std::string(info.param.dbms);
                         });

} // namespace
