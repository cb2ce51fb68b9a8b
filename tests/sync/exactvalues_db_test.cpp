// Values cross from one DBMS to another exactly, checked through the target server's own
// rendering: the blanks of a character value are cut only where its DBMS padded them (a copy of
// differences, a synchronization command file, a migration), and SQLite's doubles are read with
// every bit over the whole range, so that the comparison finds them equal to the same doubles on
// PostgreSQL and MariaDB and a copy writes them there unchanged.

#include "../compare/describe.h"
#include "../dbaccess/dbtestutil.h"

#include "compare/merge/datacompare.h"
#include "dbaccess/jobs/progress.h"
#include "dbaccess/jobs/stop.h"
#include "controls/recordgridmodel.h"
#include "core/options/comparisonoptions.h"
#include "dbaccess/connection.h"
#include "dbaccess/odbc/statement.h"
#include "dbaccess/schema/objectkinds.h"
#include "support/nativeroutesoff.h"
#include "support/recordingboxes.h"
#include "sync/restore/applysaved.h"
#include "sync/longoperation.h"
#include "sync/migration/migration.h"
#include "sync/rows/rowsync.h"
#include "flows/singlesynchro.h"
#include "sync/syncoptions.h"
#include "sync/restore/tablebackup.h"
#include "tools/brimlet.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <random>

using namespace kqtest;

namespace {

QString L(const char* s)
{
    return QString::fromUtf8(s);
}

// The first value of a query as the server renders it ("NULL" for NULL).
QString First(KQConnection& c, const QString& sql)
{
    odbc::Statement st(*c.Database());
    std::optional<QString> out;
    EXPECT_TRUE(odbc::Succeeded(KQQueryFirstText(st, sql, &out))) << sql.toStdString();
    return out ? *out : L("NULL");
}

// A connection to the left data source of one DBMS (the source) and one to the right data
// source of another or the same (the target).
class TwoSides
{
public:
    bool Open(const std::string& sourceDbms, const std::string& targetDbms)
    {
        const TestDbms* s = FindTestDbms(sourceDbms);
        const TestDbms* t = FindTestDbms(targetDbms);
        sourceName = sourceDbms;
        targetName = targetDbms;
        return s && t && source.Open(QString::fromStdString(s->leftDsn)) == 1 &&
               target.Open(QString::fromStdString(t->rightDsn)) == 1;
    }
    // Makes the table anew on one side.
    void Make(bool onSource, const QString& table, const QString& columns)
    {
        KQConnection& c = onSource ? source : target;
        ExecQuiet(*c.Database(), L("DROP TABLE ") + table);
        QString ddl = L("CREATE TABLE %1 (%2)").arg(table, columns);
        if ((onSource ? sourceName : targetName) == "MariaDB")
            ddl += L(" CHARACTER SET utf8mb4");
        Exec(*c.Database(), ddl);
        made << table;
    }
    void Drop()
    {
        for (const QString& t : made)
            for (KQConnection* c : {&source, &target})
                if (c->Database())
                    ExecQuiet(*c->Database(), L("DROP TABLE ") + t);
    }
    // The data comparison of the table on both sides, keyed by id.
    void Compare(const QString& table, const QStringList& fields, KQDataCompareResult& result)
    {
        left = KQTableInfo();
        right = KQTableInfo();
        DescribeTable(left, &source, table, fields, L("id"));
        DescribeTable(right, &target, table, fields, L("id"));
        KQDataCompareJob job;
        job.left = &left;
        job.right = &right;
        RecordingCompareProgress progress;
        KQCompareStop stop;
        ASSERT_NO_THROW(KQRunDataComparison(job, progress, stop, result));
        ASSERT_EQ(result.outcome, KQCompareOutcome::Complete);
    }
    // Copies every row the comparison marked to the target.
    KQCopyRowsResult CopyToTarget(KQDataCompareResult& result)
    {
        KQCopyRowsJob job;
        job.left = &left;
        job.right = &right;
        job.leftList = result.left.get();
        job.rightList = result.right.get();
        for (int r = 0; r < result.left->store.GetRowCount(); ++r) {
            KQRow* row = result.left->store.GetRow(r);
            if (row->GetData() > 1000) {
                row->SetData(row->GetData() / 1000);
                job.rows.push_back(r);
            }
        }
        return KQCopyMarkedRows(job);
    }

    // Migrates the table's rows into the target's existing table of that name.
    int MigrateRows(const QString& table, QString* error)
    {
        KQTableInfo s, d;
        s.m_connection = &source;
        s.m_kind = KQ_OBJ_TABLE;
        s.m_name = table;
        d.m_connection = &target;
        d.m_kind = KQ_OBJ_TABLE;
        d.m_name = table;
        KQLongOperationContext context;
        KQAutoCopyArgs args;
        args.firstTable = &s;
        args.secondTable = &d;
        args.structure = false;
        args.data = true;
        args.context = &context;
        const int result = KQMigrateTable(args);
        *error = context.errorText();
        return result;
    }

    std::string sourceName, targetName;
    KQConnection source, target;
    KQTableInfo left, right;
    QStringList made;
};

// Backs the table up from one connection (through ODBC or the native route), runs `between`,
// and restores the file on the other connection: empty, or what failed.
QString BackupAndRestore(KQConnection& from, KQConnection& into, const QString& table,
                         const QString& file, bool throughOdbc,
                         const std::function<void()>& between)
{
    QFile::remove(file);
    KQTableInfo s;
    s.m_connection = &from;
    KQBackupRequestInfo request;
    request.fileName = file;
    request.objectKind = KQ_OBJ_TABLE;
    const QStringList names{table};
    QString error;
    {
        std::optional<NativeRoutesOff> off;
        if (throughOdbc)
            off.emplace();
        if (KQBackupTableData(&s, nullptr, &names, &request, &error) != 1)
            return L("backup: ") + error;
    }
    between();
    KQTableInfo d;
    d.m_connection = &into;
    d.m_name = table;
    QString sql;
    if (KQApplySavedSql(&d, file, 0, &error, &sql, nullptr) != 1)
        return L("restore: ") + error + L(" ") + sql;
    return {};
}

// ---- Value kinds ---------------------------------------------------------------------------

// Every road that writes rows, each value as the target server renders it: a copy of differences
// into an empty table and over other values (every row alone, and 1,001 rows a run, which go
// several a statement), a migration of the rows, and (between tables of one DBMS) a backup
// restored, its rows read through the native route and through ODBC.
enum class Road
{
    CopyInsert,
    CopyUpdate,
    Migration,
    RestoreNative,
    RestoreOdbc,
};

const char* RoadName(Road r)
{
    switch (r) {
    case Road::CopyInsert:
        return "copy into an empty table";
    case Road::CopyUpdate:
        return "copy over other values";
    case Road::Migration:
        return "migration";
    case Road::RestoreNative:
        return "backup read natively, restored";
    case Road::RestoreOdbc:
        return "backup read through ODBC, restored";
    }
    return "";
}

struct KindCase
{
    const char* name;
    const char* source;
    const char* sourceColumn;
    const char* target;
    const char* targetColumn;
    std::vector<const char*> literals; // the source's values
    // The target's values: SQLite typeof(v) || ' ' || quote(v), PostgreSQL v::text, MariaDB
    // CAST(v AS CHAR).
    std::vector<const char*> expected;
    const char* other;        // a value of the column the copy over other values meets
    const char* prelude = ""; // run on both sides first (a type the column takes)
};

void PrintTo(const KindCase& c, std::ostream* os)
{
    *os << c.name;
}

class ValueKinds : public testing::TestWithParam<KindCase>
{
protected:
    void SetUp() override { ASSERT_TRUE(TestDatabasesConfigured()); }
    void TearDown() override
    {
        sides.Drop();
        const KindCase& c = GetParam();
        if (*c.prelude && sides.source.Database() && sides.target.Database())
            for (KQConnection* side : {&sides.source, &sides.target})
                ExecQuiet(*side->Database(), L("DROP TYPE kq127_pair"));
    }

    QString Render(const std::string& dbms) const
    {
        if (dbms == "SQLite")
            return L("typeof(v) || ' ' || quote(v)");
        return dbms == "PostgreSQL" ? L("v::text") : L("CAST(v AS CHAR)");
    }

    // The table's values by id on one side (the DBMS's own rendering), joined by "|".
    QString Values(KQConnection& c, const std::string& dbms, const QString& t)
    {
        const QString r = Render(dbms);
        if (dbms == "PostgreSQL")
            return First(c, L("SELECT string_agg(%1, '|' ORDER BY id) FROM %2").arg(r, t));
        if (dbms == "MariaDB")
            return First(c,
                         L("SELECT GROUP_CONCAT(%1 ORDER BY id SEPARATOR '|') FROM %2").arg(r, t));
        return First(
            c,
            L("SELECT group_concat(r, '|') FROM (SELECT %1 AS r FROM %2 ORDER BY id)").arg(r, t));
    }

    // Fills the source's table with `rows` rows (row i takes literal first + i, cycling), runs
    // the road into the target's table and checks every target value.
    void Run(Road road, int rows, size_t first)
    {
        const KindCase& c = GetParam();
        SCOPED_TRACE(std::string(RoadName(road)) + ", " + std::to_string(rows) +
                     " rows from value " + std::to_string(first));
        const QString t = L("kq127_v");
        KQConnection& src = sides.source;
        KQConnection& dst = sides.target;
        Exec(*src.Database(), L("DELETE FROM %1").arg(t));
        Exec(*dst.Database(), L("DELETE FROM %1").arg(t));
        const size_t k = c.literals.size();
        QStringList expected;
        for (int done = 0; done < rows;) {
            QString values;
            for (int i = 0; i < 500 && done < rows; ++i, ++done) {
                const size_t at = (first + static_cast<size_t>(done)) % k;
                values +=
                    (i ? L(", ") : QString()) + L("(%1, %2)").arg(done + 1).arg(L(c.literals[at]));
                expected << L(c.expected[at]);
            }
            Exec(*src.Database(), L("INSERT INTO %1 (id, v) VALUES %2").arg(t, values));
        }
        const QStringList fields{L("id"), L("v")};
        KQConnection* written = &dst;
        switch (road) {
        case Road::CopyInsert:
        case Road::CopyUpdate: {
            if (road == Road::CopyUpdate)
                for (int i = 1; i <= rows; i += 500)
                    Exec(*dst.Database(),
                         L("INSERT INTO %1 (id, v) SELECT id, %2 FROM (%3) AS kq_ids")
                             .arg(t, L(c.other), IdsQuery(i, std::min(rows, i + 499))));
            KQDataCompareResult result;
            sides.Compare(t, fields, result);
            const KQCopyRowsResult r = sides.CopyToTarget(result);
            ASSERT_EQ(r.result, 1) << r.errorText.toStdString() << " " << r.statement.toStdString();
            break;
        }
        case Road::Migration: {
            QString error;
            ASSERT_EQ(sides.MigrateRows(t, &error), 1) << error.toStdString();
            break;
        }
        case Road::RestoreNative:
        case Road::RestoreOdbc: {
            // The backup names its table with the source's database: restored there, emptied.
            written = &src;
            const QString error = BackupAndRestore(
                src, src, t, dir.filePath(L("kinds.bsq")), road == Road::RestoreOdbc,
                [&] { Exec(*src.Database(), L("DELETE FROM %1").arg(t)); });
            ASSERT_TRUE(error.isEmpty()) << error.toStdString();
            break;
        }
        }
        const QStringList got =
            Values(*written, written == &src ? sides.sourceName : sides.targetName, t).split(u'|');
        ASSERT_EQ(got.size(), expected.size());
        int wrong = 0;
        for (qsizetype i = 0; i < got.size(); ++i)
            if (got[i] != expected[i] && wrong++ == 0)
                ADD_FAILURE() << "row " << i + 1 << ": " << got[i].toStdString() << ", expected "
                              << expected[i].toStdString();
        EXPECT_EQ(wrong, 0) << "rows written otherwise";
    }

    // A derived table of the ids from..to (column id).
    QString IdsQuery(int from, int to) const
    {
        QString ids;
        for (int i = from; i <= to; ++i)
            ids += (i > from ? L(" UNION ALL SELECT ") : L("SELECT ")) + QString::number(i) +
                   (i == from ? L(" AS id") : QString());
        return ids;
    }

    TwoSides sides;
    RecordingBoxes boxes;
    QTemporaryDir dir{ProcessTempDir() + QStringLiteral("/kinds-XXXXXX")};
};

TEST_P(ValueKinds, EveryRoadWritesTheSourcesValue)
{
    const KindCase& c = GetParam();
    ASSERT_TRUE(sides.Open(c.source, c.target));
    if (*c.prelude)
        for (KQConnection* side : {&sides.source, &sides.target}) {
            ExecQuiet(*side->Database(), L("DROP TYPE kq127_pair"));
            Exec(*side->Database(), L(c.prelude));
        }
    sides.Make(true, L("kq127_v"), L("id INTEGER NOT NULL PRIMARY KEY, v ") + L(c.sourceColumn));
    sides.Make(false, L("kq127_v"), L("id INTEGER NOT NULL PRIMARY KEY, v ") + L(c.targetColumn));
    std::vector<Road> roads{Road::CopyInsert, Road::CopyUpdate, Road::Migration};
    if (sides.sourceName == sides.targetName)
        roads.insert(roads.end(), {Road::RestoreNative, Road::RestoreOdbc});
    for (const Road road : roads) {
        for (size_t v = 0; v < c.literals.size(); ++v)
            Run(road, 1, v);
        Run(road, 1001, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, ValueKinds,
    testing::Values(
        // MariaDB reads the text "0" into a YEAR as 2000; its driver reads the year zero as 0.
        KindCase{"MariaDbYearZero",
                 "MariaDB",
                 "YEAR",
                 "MariaDB",
                 "YEAR",
                 {"0", "1999", "2155", "1901"},
                 {"0000", "1999", "2155", "1901"},
                 "2001"},
        // A PostgreSQL numeric keeps the scale it was given.
        KindCase{"PgNumericScale",
                 "PostgreSQL",
                 "NUMERIC",
                 "PostgreSQL",
                 "NUMERIC",
                 {"1.0", "0.000", "-0.0", "1.50", "0.10", "7", "-12.3400"},
                 {"1.0", "0.000", "0.0", "1.50", "0.10", "7", "-12.3400"},
                 "5"},
        // A composite value sent alone is cast to its column's type, as in a batch.
        KindCase{"PgComposite",
                 "PostgreSQL",
                 "kq127_pair",
                 "PostgreSQL",
                 "kq127_pair",
                 {"'(1,x)'", "'(,\"a b\")'"},
                 {"(1,x)", "(,\"a b\")"},
                 "CAST('(9,z)' AS kq127_pair)",
                 "CREATE TYPE kq127_pair AS (a INTEGER, b TEXT)"},
        // A whole second written into SQLite keeps the source's text form.
        KindCase{"PgTimestampIntoSqlite",
                 "PostgreSQL",
                 "TIMESTAMP(6)",
                 "SQLite",
                 "TIMESTAMP",
                 {"'2000-01-01 00:00:00'", "'2000-01-01 00:00:00.123456'"},
                 {"text '2000-01-01 00:00:00'", "text '2000-01-01 00:00:00.123456'"},
                 "'1999-01-01 00:00:00'"},
        KindCase{"MariaDbDatetimeIntoSqlite",
                 "MariaDB",
                 "DATETIME(6)",
                 "SQLite",
                 "TIMESTAMP",
                 {"'2000-01-01 00:00:00'", "'2000-01-01 00:00:00.123456'"},
                 {"text '2000-01-01 00:00:00'", "text '2000-01-01 00:00:00.123456'"},
                 "'1999-01-01 00:00:00'"}),
    KQ_PARAM_NAME(KindCase, name));

// A SQLite value keeps its storage class whatever its column declares: a column of BLOB
// affinity (BLOB, or no type) keeps each value as it came, the others convert what their
// affinity converts, on the target as on the source.
INSTANTIATE_TEST_SUITE_P(
    SqliteClasses, ValueKinds,
    testing::Values(
        KindCase{"SqliteBlobColumn",
                 "SQLite",
                 "BLOB",
                 "SQLite",
                 "BLOB",
                 {"'text'", "7", "1.0", "X'0102'", "-2.5", "''", "NULL"},
                 {"text 'text'", "integer 7", "real 1.0", "blob X'0102'", "real -2.5", "text ''",
                  "null NULL"},
                 "X'FF'"},
        KindCase{"SqliteUntypedColumn",
                 "SQLite",
                 "",
                 "SQLite",
                 "",
                 {"1.0", "1", "'1'", "X'31'", "'text'", "-7"},
                 {"real 1.0", "integer 1", "text '1'", "blob X'31'", "text 'text'", "integer -7"},
                 "X'FF'"},
        KindCase{"SqliteIntegerColumn",
                 "SQLite",
                 "INTEGER",
                 "SQLite",
                 "INTEGER",
                 {"7", "'text'", "X'0102'", "1.0"},
                 {"integer 7", "text 'text'", "blob X'0102'", "integer 1"},
                 "99"},
        KindCase{"SqliteTextColumn",
                 "SQLite",
                 "TEXT",
                 "SQLite",
                 "TEXT",
                 {"'text'", "7", "X'0102'", "1.0"},
                 {"text 'text'", "text '7'", "blob X'0102'", "text '1.0'"},
                 "'zz'"},
        KindCase{"SqliteRealColumn",
                 "SQLite",
                 "REAL",
                 "SQLite",
                 "REAL",
                 {"1.0", "7", "'text'", "X'0102'", "1.5"},
                 {"real 1.0", "real 7.0", "text 'text'", "blob X'0102'", "real 1.5"},
                 "9.5"}),
    KQ_PARAM_NAME(KindCase, name));

// A table of bytes and eight more columns takes a copy of 1,000 new rows and a restore through
// ODBC: no statement carries more markers than the driver can have described.
TEST(WideRows, BytesAndEightColumnsCopyAndRestore)
{
    ASSERT_TRUE(TestDatabasesConfigured());
    TwoSides sides;
    RecordingBoxes boxes;
    ASSERT_TRUE(sides.Open("PostgreSQL", "PostgreSQL"));
    const QString t = L("kq127_wide");
    QString columns = L("id INTEGER NOT NULL PRIMARY KEY, b BYTEA");
    QStringList fields{L("id"), L("b")};
    for (int i = 1; i <= 7; ++i) {
        columns += L(", c%1 INTEGER").arg(i);
        fields << L("c%1").arg(i);
    }
    sides.Make(true, t, columns);
    sides.Make(false, t, columns);
    Exec(*sides.source.Database(),
         L("INSERT INTO %1 SELECT i, decode(lpad(to_hex(i), 8, '0'), 'hex'), i, i, i, i, i, i, i "
           "FROM generate_series(1, 1000) AS i")
             .arg(t));
    KQDataCompareResult result;
    sides.Compare(t, fields, result);
    const KQCopyRowsResult r = sides.CopyToTarget(result);
    EXPECT_EQ(r.result, 1) << r.errorText.toStdString();
    const QString check = L("SELECT count(*) FROM %1 WHERE b = decode(lpad(to_hex(id), 8, '0'), "
                            "'hex') AND c7 = id")
                              .arg(t);
    EXPECT_EQ(First(sides.target, check), L("1000"));

    QTemporaryDir dir{ProcessTempDir() + QStringLiteral("/wide-XXXXXX")};
    const QString error =
        BackupAndRestore(sides.source, sides.target, t, dir.filePath(L("wide.bsq")), true,
                         [&] { Exec(*sides.target.Database(), L("DELETE FROM %1").arg(t)); });
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(First(sides.target, check), L("1000"));
    sides.Drop();
}

// ---- Pad blanks ----------------------------------------------------------------------------

enum class Path
{
    Copy,       // the copy of differences
    Synchro,    // the command file of a single-pair synchronization, applied
    Migration,  // the migration of the rows into an existing table
};

struct PadCase
{
    const char* name;
    const char* source;
    const char* sourceColumn;
    const char* literal;
    const char* target;
    const char* targetColumn;
    const char* expected; // the target's value: SQLite typeof and hex(), MariaDB HEX()
};

void PrintTo(const PadCase& c, std::ostream* os)
{
    *os << c.name;
}

class PadBlanks : public testing::TestWithParam<PadCase>
{
protected:
    void SetUp() override { ASSERT_TRUE(TestDatabasesConfigured()); }
    void TearDown() override { sides.Drop(); }

    // Runs the path with one source row and an empty target table; the target's value.
    QString Run(Path path)
    {
        const PadCase& c = GetParam();
        const QString t = L("kq80_pad");
        sides.Make(true, t, L("id INTEGER NOT NULL PRIMARY KEY, v ") + L(c.sourceColumn));
        sides.Make(false, t, L("id INTEGER NOT NULL PRIMARY KEY, v ") + L(c.targetColumn));
        Exec(*sides.source.Database(), L("INSERT INTO %1 VALUES (1, %2)").arg(t, L(c.literal)));
        const QStringList fields{L("id"), L("v")};
        switch (path) {
        case Path::Copy: {
            KQDataCompareResult result;
            sides.Compare(t, fields, result);
            const KQCopyRowsResult r = sides.CopyToTarget(result);
            EXPECT_EQ(r.result, 1) << r.errorText.toStdString() << " " << r.statement.toStdString();
            break;
        }
        case Path::Synchro: {
            sides.left = KQTableInfo();
            sides.right = KQTableInfo();
            DescribeTable(sides.left, &sides.source, t, fields, L("id"));
            DescribeTable(sides.right, &sides.target, t, fields, L("id"));
            KQSyncOptions o;
            o.direction = 2;
            o.insertMissing = 1;
            o.errorMode = 2;
            o.scriptPath = dir.filePath(L("pad.bsq"));
            o.leftTable = &sides.left;
            o.rightTable = &sides.right;
            EXPECT_EQ(KQPrepareSingleSynchro(&o, KQComparisonOptions(), 0), 1)
                << o.errorText.toStdString();
            QString error, sql;
            EXPECT_EQ(KQApplySavedSql(&sides.right, o.scriptPath, 0, &error, &sql, nullptr), 1)
                << error.toStdString() << " " << sql.toStdString();
            break;
        }
        case Path::Migration: {
            QString error;
            EXPECT_EQ(sides.MigrateRows(t, &error), 1) << error.toStdString();
            break;
        }
        }
        return First(sides.target, (sides.targetName == "SQLite"
                                        ? L("SELECT typeof(v) || ' ' || hex(v) FROM ")
                                        : L("SELECT HEX(v) FROM ")) +
                                       t);
    }

    TwoSides sides;
    RecordingBoxes boxes;
    QTemporaryDir dir{ProcessTempDir() + QStringLiteral("/pad-XXXXXX")};
};

TEST_P(PadBlanks, CutOnlyWhereTheSourceDbmsPadded)
{
    const PadCase& c = GetParam();
    ASSERT_TRUE(sides.Open(c.source, c.target));
    for (const auto& [path, label] : {std::pair{Path::Copy, "copy of differences"},
                                      std::pair{Path::Synchro, "synchronization"},
                                      std::pair{Path::Migration, "migration"}}) {
        SCOPED_TRACE(label);
        EXPECT_EQ(Run(path), L(c.expected));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, PadBlanks,
    testing::Values(
        // SQLite pads nothing: the blanks written into its CHAR column are data.
        PadCase{"SqliteCharToSqliteChar", "SQLite", "CHAR(8)", "'ab  '", "SQLite", "CHAR(8)",
                "text 61622020"},
        PadCase{"SqliteCharToMariaVarchar", "SQLite", "CHAR(8)", "'ab  '", "MariaDB",
                "VARCHAR(8)", "61622020"},
        // PostgreSQL pads its CHAR values: the pad is no part of the value.
        PadCase{"PgCharToSqliteChar", "PostgreSQL", "CHAR(8)", "'ab'", "SQLite", "CHAR(8)",
                "text 6162"},
        PadCase{"PgCharToSqliteText", "PostgreSQL", "CHAR(8)", "'ab'", "SQLite", "TEXT",
                "text 6162"},
        PadCase{"PgCharToMariaVarchar", "PostgreSQL", "CHAR(8)", "'ab'", "MariaDB", "VARCHAR(8)",
                "6162"},
        // A VARCHAR's blanks are data wherever they go.
        PadCase{"PgVarcharToSqliteChar", "PostgreSQL", "VARCHAR(8)", "'ab  '", "SQLite",
                "CHAR(8)", "text 61622020"}),
    KQ_PARAM_NAME(PadCase, name));

// ---- SQLite doubles ------------------------------------------------------------------------

// The doubles of the test: the ends of the range, the bounds where the exact read scales,
// values around 1e100, 1e200 and 1e300, and random doubles of every exponent (a fixed seed).
std::vector<double> TestDoubles(bool subnormals)
{
    std::vector<double> out = {DBL_MAX, -DBL_MAX, DBL_MIN, -DBL_MIN, 0.0, 1.0, 0.1, -2.5,
                               1e100, 1e200, 1e300, -1e300, 1.5e308, 4.9e-300};
    if (subnormals)
        out.insert(out.end(), {std::nextafter(0.0, 1.0), -std::nextafter(0.0, 1.0),
                               std::nextafter(DBL_MIN, 0.0), 2.2250738585072009e-308 / 3});
    for (const double base : {1e100, 1e200, 1e300, std::ldexp(1.0, 256), std::ldexp(1.0, 512),
                              std::ldexp(1.0, 768), DBL_MAX / 2})
        for (const double d : {std::nextafter(base, 0.0), std::nextafter(base, HUGE_VAL)})
            out.push_back(d);
    std::mt19937_64 random(80);
    while (out.size() < 400) {
        const std::uint64_t bits = random();
        double d = 0;
        std::memcpy(&d, &bits, sizeof d);
        if (std::isfinite(d) && (subnormals || d == 0 || std::fabs(d) >= DBL_MIN))
            out.push_back(d);
    }
    return out;
}

QString Shortest(double d)
{
    char text[32];
    const auto r = std::to_chars(text, text + sizeof text, d);
    return QString::fromLatin1(text, r.ptr - text);
}

class SqliteDoubles : public testing::TestWithParam<const char*>
{
protected:
    void SetUp() override { ASSERT_TRUE(TestDatabasesConfigured()); }
    void TearDown() override { sides.Drop(); }

    // Writes the doubles into the SQLite table through SQLite's own library, bound as doubles,
    // and reads them back so: the stored doubles are exactly these.
    void StoreInSqlite(const QString& table, const std::vector<double>& values)
    {
        const QString file =
            First(sides.source, L("SELECT file FROM pragma_database_list WHERE name = 'main'"));
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr),
                  SQLITE_OK);
        sqlite3_busy_timeout(db, 10000);
        sqlite3_stmt* insert = nullptr;
        const QByteArray sql = L("INSERT INTO %1 VALUES (?, ?)").arg(table).toUtf8();
        ASSERT_EQ(sqlite3_prepare_v2(db, sql.constData(), -1, &insert, nullptr), SQLITE_OK);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        for (size_t i = 0; i < values.size(); ++i) {
            sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(i));
            sqlite3_bind_double(insert, 2, values[i]);
            ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_stmt* read = nullptr;
        const QByteArray select = L("SELECT typeof(v), v FROM %1 ORDER BY id").arg(table).toUtf8();
        ASSERT_EQ(sqlite3_prepare_v2(db, select.constData(), -1, &read, nullptr), SQLITE_OK);
        for (const double expected : values) {
            ASSERT_EQ(sqlite3_step(read), SQLITE_ROW);
            EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(read, 0)), "real");
            const double stored = sqlite3_column_double(read, 1);
            EXPECT_EQ(std::memcmp(&stored, &expected, sizeof stored), 0) << Shortest(expected).toStdString();
        }
        sqlite3_finalize(read);
        sqlite3_close(db);
    }

    // Every row of the other server holds its double, bit for bit (its own text parsed).
    void ExpectExact(const QString& t, const QString& render, const std::vector<double>& values,
                     const char* path)
    {
        SCOPED_TRACE(path);
        for (size_t i = 0; i < values.size(); ++i) {
            const QString text = First(sides.target, render.arg(t).arg(i));
            double back = 0;
            const QByteArray bytes = text.toLatin1();
            std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), back);
            EXPECT_EQ(std::memcmp(&back, &values[i], sizeof back), 0)
                << "wrote " << text.toStdString() << " for " << Shortest(values[i]).toStdString();
        }
    }

    TwoSides sides;
    RecordingBoxes boxes;
};

// SQLite's doubles against the same doubles on the other server: the comparison finds every row
// equal, and once the other server's values are changed, a copy writes every double back
// exactly (its own text parsed is the double, bit for bit); so does a migration of the rows.
TEST_P(SqliteDoubles, CompareEqualCopyAndMigrateExactly)
{
    const std::string other = GetParam();
    ASSERT_TRUE(sides.Open("SQLite", other));
    // MariaDB keeps no subnormal double.
    const std::vector<double> values = TestDoubles(other != "MariaDB");
    const QString t = L("kq80_dbl");
    sides.Make(true, t, L("id INTEGER NOT NULL PRIMARY KEY, v REAL"));
    sides.Make(false, t, L("id INTEGER NOT NULL PRIMARY KEY, v DOUBLE PRECISION"));
    StoreInSqlite(t, values);
    for (size_t i = 0; i < values.size(); ++i)
        Exec(*sides.target.Database(),
             L("INSERT INTO %1 VALUES (%2, %3)").arg(t).arg(i).arg(Shortest(values[i])));
    const QString render = other == "PostgreSQL" ? L("SELECT v::text FROM %1 WHERE id = %2")
                                                 : L("SELECT CAST(v AS CHAR) FROM %1 WHERE id = %2");
    // The other server holds the doubles themselves.
    for (size_t i = 0; i < values.size(); ++i)
        ASSERT_EQ(First(sides.target, render.arg(t).arg(i)).toDouble(), values[i]) << i;

    KQDataCompareResult same;
    sides.Compare(t, {L("id"), L("v")}, same);
    EXPECT_EQ(same.different, 0);
    EXPECT_EQ(same.identical, static_cast<std::int64_t>(values.size()));
    for (std::uint32_t row : same.differenceRows)
        ADD_FAILURE() << "differs: " << Shortest(values[row]).toStdString();

    Exec(*sides.target.Database(), L("UPDATE %1 SET v = 7").arg(t));
    KQDataCompareResult changed;
    sides.Compare(t, {L("id"), L("v")}, changed);
    const KQCopyRowsResult r = sides.CopyToTarget(changed);
    ASSERT_EQ(r.result, 1) << r.errorText.toStdString() << " " << r.statement.toStdString();
    ExpectExact(t, render, values, "copy");

    Exec(*sides.target.Database(), L("DELETE FROM %1").arg(t));
    QString error;
    ASSERT_EQ(sides.MigrateRows(t, &error), 1) << error.toStdString();
    ExpectExact(t, render, values, "migration");
}

INSTANTIATE_TEST_SUITE_P(Servers, SqliteDoubles, testing::Values("PostgreSQL", "MariaDB"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

} // namespace
