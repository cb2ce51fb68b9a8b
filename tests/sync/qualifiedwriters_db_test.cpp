// Every writer names the table the comparison or the tree read, on the servers where a bare name
// can reach another one: on PostgreSQL the compared table lives in schema kq75s while a table of
// the same name in public comes first on the session's search_path; on MariaDB the compared
// table lives in the data source's database while the session has moved (USE) to another
// database holding a table of the same name. Each case writes through one writer and then reads
// both tables through a session of their own, by the servers' own rendering (::text, HEX()) and
// catalogs: the compared table holds what the writer was asked to make, the other one is as it
// was.

#include "../compare/describe.h"
#include "../dbaccess/dbtestutil.h"
#include "statementlist.h"

#include "compare/merge/datacompare.h"
#include "dbaccess/jobs/progress.h"
#include "dbaccess/jobs/stop.h"
#include "controls/recordgridmodel.h"
#include "core/records/commandfile.h"
#include "dbaccess/catalog/catalog.h"
#include "dbaccess/connection.h"
#include "dbaccess/names.h"
#include "dbaccess/schema/keyitems.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "navigator/data/navcommands.h"
#include "navigator/data/tablecommands.h"
#include "support/recordingboxes.h"
#include "sync/restore/applysaved.h"
#include "sync/structure/ddl/ddlscript.h"
#include "sync/longoperation.h"
#include "sync/migration/migration.h"
#include "sync/structure/renametable.h"
#include "sync/restore/restorecheck.h"
#include "sync/rows/rowsync.h"
#include "flows/singlesynchro.h"
#include "sync/structure/structsync.h"
#include "sync/syncoptions.h"
#include "flows/syncwizardrun.h"
#include "sync/restore/tablebackup.h"
#include "tools/brimlet.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace kqtest;

namespace {

QString L(const char* s)
{
    return QString::fromUtf8(s);
}

const QString kTable = QStringLiteral("kq75_t");
const QString kSource = QStringLiteral("kq75_src");
const QString kSchema = QStringLiteral("kq75s");
const QStringList kFields{QStringLiteral("id"), QStringLiteral("v")};

// (id, v) rows.
using Rows = std::vector<std::pair<int, const char*>>;
// Against kFromSource these rows cover each kind of difference: id 1 is equal, id 2 differs in v,
// id 3 is only here and id 4 only in the source. A full synchronization therefore has to update,
// delete and insert.
const Rows kInitial{{1, "a"}, {2, "b"}, {3, "c"}};
const Rows kFromSource{{1, "a"}, {2, "B2"}, {4, "d"}};

// SQLite is left out because the fixture knows two dialects only: PostgreSQL when pg() holds, and
// MariaDB syntax for whatever else is returned here.
std::vector<TestDbms> Servers()
{
    std::vector<TestDbms> out;
    for (const TestDbms& d : TestDatabases())
        if (d.name != "SQLite")
            out.push_back(d);
    return out;
}

// The first column of the first row as text; "<error: ...>" when the query failed.
QString QueryText(KQConnection& c, const QString& sql)
{
    odbc::Statement st(*c.Database());
    // A failed query gives text instead of a test failure of its own, so the server's message
    // turns up inside the state string that the test compares and prints.
    if (!st.ok() || !odbc::Succeeded(st.execDirect(sql)))
        return QStringLiteral("<error: %1>").arg(KQGetOdbcErrorText(st.handle(), &c));
    std::optional<QString> value;
    if (odbc::Succeeded(st.fetch()))
        st.getText(1, &value);
    // No row and an SQL NULL both end as an empty string; the queries below wrap their aggregates
    // in COALESCE, so they don't depend on this.
    return value.value_or(QString());
}

// Keeps the last status text of each row and drops the other notifications; Synchronize reads the
// wizard's outcome from row 0.
struct SyncSink : KQSyncWizardSink
{
    void ShowRow(int) override {}
    void SetStatus(int row, const QString& text) override { status[row] = text; }
    void UncheckRow(int) override {}
    void ResetCounters() override {}
    std::map<int, QString> status;
};

// Declared ahead because the two types need each other: a case's function takes the fixture, and
// the fixture's parameter type contains the case.
class QualifiedWriters;

// One writer and the state it must leave behind. Cases() fills it by position, so the order of the
// fields matters, and the defaults describe the untouched table: a case lists fields only up to
// the last one that it changes.
struct WriterCase
{
    // Becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores only.
    const char* name;
    // Writes; false with the reason in *error.
    std::function<bool(QualifiedWriters&, QString* error)> write;
    Rows rows = kInitial;           // the compared table's rows afterwards
    const char* columns = "id,v";   // its columns
    const char* indexes = "kq75_i"; // its indexes besides the primary key's
    const char* procedure = "2";    // the result its procedure kq75_p gives
    const char* table = "kq75_t";   // the compared table's name afterwards
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it the
// struct would be shown as raw bytes.
void PrintTo(const WriterCase& c, std::ostream* os)
{
    *os << c.name;
}

// The helpers and sessions are public because the writers are free functions and lambdas that get
// the fixture by reference, not members of it.
class QualifiedWriters : public testing::TestWithParam<std::tuple<TestDbms, WriterCase>>
{
public:
    // Reads dbms, so it means nothing until SetUp has set that field.
    bool pg() const { return dbms == "PostgreSQL"; }

    // The place of the compared table and of the other one, as a statement names them.
    QString Here(const QString& table) const { return Qualify(here, table); }
    QString There(const QString& table) const { return Qualify(there, table); }
    // An empty place stands for the bare, still quoted name, which is how the callers below write
    // a name that the session has to resolve. The quote characters come from probe, so probe must
    // be open first.
    QString Qualify(const QString& place, const QString& table) const
    {
        return KQQualifyName(place, table, 1, probe.m_startDelimiter, probe.m_endDelimiter);
    }

    // A session of the target's data source on which the bare name reaches the other table.
    bool OpenLike(KQConnection& c)
    {
        if (c.Open(QString::fromStdString(std::get<0>(GetParam()).leftDsn)) != 1)
            return false;
        // PostgreSQL needs no statement here, since public is on the default search_path and kq75s
        // is not. MariaDB resolves a bare name in the session's current database, so that one is
        // switched.
        if (!pg())
            Exec(*c.Database(), QStringLiteral("USE ") + Qualify({}, there));
        return true;
    }

    // The descriptor of the compared table (the tree's selection) and of the source.
    KQTableInfo Target(KQConnection* c = nullptr)
    {
        // The descriptor is tied to the session passed in. Cases that apply a file later hand over
        // that later session; the others use tgt.
        KQTableInfo t;
        DescribeTable(t, c ? c : &tgt, kTable, kFields, L("id"));
        return t;
    }
    KQTableInfo Source()
    {
        KQTableInfo t;
        DescribeTable(t, &src, kSource, kFields, L("id"));
        return t;
    }

    // A table's rows, columns, indexes and procedure at a place, read by the probe session.
    QString State(const QString& place, const QString& table)
    {
        const QString q = Qualify(place, table);
        const QString exists =
            QueryText(probe, QStringLiteral("SELECT COUNT(*) FROM information_schema.tables WHERE "
                                            "table_schema = '%1' AND table_name = '%2'")
                                 .arg(place, table));
        QString rows = QStringLiteral("<none>");
        // The initial rows read "1:a,2:b,3:c" on PostgreSQL and "1:61,2:62,3:63" on MariaDB, where
        // HEX() shows the stored bytes. Both aggregates skip NULL, so a row whose v is NULL would
        // be missing from the list rather than shown.
        if (exists == L("1"))
            rows = QueryText(probe, pg() ? QStringLiteral("SELECT COALESCE(string_agg(id::text || "
                                                          "':' || v::text, ',' ORDER BY id), '') "
                                                          "FROM %1")
                                               .arg(q)
                                         : QStringLiteral("SELECT COALESCE(GROUP_CONCAT(id, ':', "
                                                          "HEX(v) ORDER BY id SEPARATOR ','), '') "
                                                          "FROM %1")
                                               .arg(q));
        // The three arguments go into one arg() call, which replaces all markers in a single pass,
        // so a marker-like text inside one argument is not expanded again.
        const QString columns = QueryText(
            probe, QStringLiteral("SELECT %1 FROM information_schema.columns WHERE table_schema = "
                                  "'%2' AND table_name = '%3'")
                       .arg(pg() ? L("COALESCE(string_agg(column_name::text, ',' ORDER BY "
                                     "ordinal_position), '')")
                                 : L("COALESCE(GROUP_CONCAT(COLUMN_NAME ORDER BY "
                                     "ORDINAL_POSITION), '')"),
                            place, table));
        // The primary key's index is filtered out by the name each server gives it: a _pkey suffix
        // on PostgreSQL, PRIMARY on MariaDB. STATISTICS has a row per indexed column, hence the
        // DISTINCT. In the LIKE pattern the backslash makes the underscore literal.
        const QString indexes =
            pg()
                ? QueryText(probe, QStringLiteral("SELECT COALESCE(string_agg(indexname::text, ',' "
                                                  "ORDER BY indexname), '') FROM pg_indexes "
                                                  "WHERE schemaname = '%1' AND tablename = '%2' "
                                                  "AND indexname NOT LIKE '%\\_pkey'")
                                       .arg(place, table))
                : QueryText(probe, QStringLiteral("SELECT COALESCE(GROUP_CONCAT(DISTINCT "
                                                  "INDEX_NAME ORDER BY INDEX_NAME), '') FROM "
                                                  "information_schema.STATISTICS WHERE "
                                                  "TABLE_SCHEMA = '%1' AND TABLE_NAME = '%2' AND "
                                                  "INDEX_NAME <> 'PRIMARY'")
                                       .arg(place, table));
        // The layout must match the one in Expected character by character, because the test
        // compares the two as plain strings.
        return QStringLiteral("rows %1 | columns %2 | indexes %3 | procedure %4")
            .arg(rows, columns, indexes, Procedure(place));
    }
    // What the place's procedure kq75_p selects, as its catalog holds it.
    QString Procedure(const QString& place)
    {
        const QString body =
            pg() ? QueryText(probe, QStringLiteral("SELECT COALESCE(string_agg(p.prosrc, ','), '') "
                                                   "FROM pg_proc p JOIN pg_namespace n ON n.oid = "
                                                   "p.pronamespace WHERE n.nspname = '%1' AND "
                                                   "p.proname = 'kq75_p'")
                                        .arg(place))
                 : QueryText(probe, QStringLiteral("SELECT COALESCE(GROUP_CONCAT(ROUTINE_DEFINITION"
                                                   "), '') FROM information_schema.ROUTINES WHERE "
                                                   "ROUTINE_SCHEMA = '%1' AND ROUTINE_NAME = "
                                                   "'kq75_p'")
                                        .arg(place));
        // Only what follows the last "SELECT " counts, 7 characters on: PostgreSQL's body " SELECT
        // 2 " and MariaDB's "SELECT 2" both give "2". A place without the procedure gives an empty
        // body, no match and so an empty string. The search is case-sensitive.
        const qsizetype at = body.lastIndexOf(L("SELECT "));
        return at < 0 ? body.trimmed() : body.mid(at + 7).trimmed();
    }
    // Builds from a case's fields the string that State reads from the server. On MariaDB the
    // values are turned into upper-case hex to match HEX(): the row (2, "B2") becomes "2:4232",
    // while on PostgreSQL it stays "2:B2".
    QString Expected(const Rows& rows, const char* columns, const char* indexes,
                     const char* procedure) const
    {
        QStringList r;
        for (const auto& [id, v] : rows)
            r << QStringLiteral("%1:%2").arg(id).arg(
                pg() ? L(v) : QString::fromLatin1(QByteArray(v).toHex().toUpper()));
        return QStringLiteral("rows %1 | columns %2 | indexes %3 | procedure %4")
            .arg(r.join(QLatin1Char(',')), L(columns), L(indexes), L(procedure));
    }

    // A command file of the records as an earlier version wrote them: the bare table name.
    QString OldBackupFile()
    {
        const QString path = dir.filePath(L("old.bsq"));
        QByteArray bytes;
        KQSqlCommandInfo command;
        // Table and columns go through Qualify with an empty place, so the statement carries no
        // schema or database and its target depends on the session that runs it. Row 9 exists in
        // neither table, so it shows where the insert landed.
        command.SetText(QStringLiteral("INSERT INTO %1( %2, %3 ) VALUES (9, 'z' )")
                            .arg(Qualify({}, kTable), Qualify({}, L("id")), Qualify({}, L("v"))));
        EXPECT_EQ(command.AppendTo(bytes), 1);
        // The file is closed, and its buffer written out, when f goes out of scope on return,
        // before a caller reads the path.
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        return path;
    }

    // The table pair compared as the differences dialog shows it, every right row marked.
    bool CompareAndMark(KQDataCompareResult& result, KQTableInfo& lt, KQTableInfo& rt,
                        std::vector<int>* rows, QString* error)
    {
        // The descriptors belong to the caller because the comparison job, and later the copy job,
        // hold only pointers to them.
        lt = Target();
        rt = Source();
        KQDataCompareJob job;
        job.left = &lt;
        job.right = &rt;
        RecordingCompareProgress progress;
        KQCompareStop stop;
        KQRunDataComparison(job, progress, stop, result);
        if (result.outcome != KQCompareOutcome::Complete) {
            *error = QStringLiteral("the comparison did not complete");
            return false;
        }
        // A row whose data is above 1000 gets it divided by 1000, so 3000 becomes 3, and its index
        // is recorded; other rows stay as they are. The indexes are appended, so the caller must
        // pass an empty vector.
        for (int r = 0; r < result.right->store.GetRowCount(); ++r) {
            KQRow* row = result.right->store.GetRow(r);
            if (row->GetData() > 1000) {
                row->SetData(row->GetData() / 1000);
                rows->push_back(r);
            }
        }
        return true;
    }

    // The job borrows the descriptors and both record lists, so result, lt and rt must outlive it;
    // only the row indexes are moved in.
    KQCopyRowsJob CopyJob(KQDataCompareResult& result, KQTableInfo& lt, KQTableInfo& rt,
                          std::vector<int> rows)
    {
        KQCopyRowsJob job;
        job.left = &lt;
        job.right = &rt;
        job.leftList = result.left.get();
        job.rightList = result.right.get();
        // The compared table is the left side and the source the right one, and with this
        // direction the cases expect the source's rows to arrive on the left. The synchronization
        // jobs below use the same value.
        job.direction = 1;
        job.rows = std::move(rows);
        return job;
    }

    // A structure list of one row.
    static KQGridData StructureList(const QStringList& captions, const QStringList& cells,
                                    KQRowMark mark)
    {
        KQGridData list;
        for (const QString& caption : captions)
            list.InsertColumn(-1, caption);
        QStringList row = cells;
        // Missing cells are filled with empty strings so that the row is as wide as the captions:
        // an index given as name and column gets three more cells under the five index captions.
        while (row.size() < captions.size())
            row << QString();
        list.store.AddRow(&row, 0, mark, 0);
        return list;
    }

    std::string dbms;
    // Most writers work on this session, so a statement with a bare name lands in the other table
    // and shows up in the final check. On PostgreSQL its m_owner is set to the compared schema.
    KQConnection tgt;   // the tree's connection: the bare name reaches the other table
    KQConnection src;   // the source side
    // Also creates and drops the tables, and some cases use it to empty or drop the compared
    // table. It names places explicitly, so it doesn't matter what a bare name reaches here.
    KQConnection probe; // reads the results
    // kq75s on PostgreSQL, the database the data source opens on MariaDB.
    QString here;       // the compared table's schema or database
    // public on PostgreSQL, the database that the target's session is moved to on MariaDB.
    QString there;      // the other one's
    RecordingBoxes boxes;
    // Holds the command and backup files of one test and is deleted together with the fixture.
    QTemporaryDir dir{ProcessTempDir() + QStringLiteral("/qualified-XXXXXX")};

protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestDatabasesConfigured());
        // Set before anything that calls pg(), since each dialect choice below depends on it.
        dbms = std::get<0>(GetParam()).name;
        const QString leftDsn = QString::fromStdString(std::get<0>(GetParam()).leftDsn);
        ASSERT_EQ(probe.Open(leftDsn), 1) << boxes.texts.join('\n').toStdString();
        ASSERT_EQ(src.Open(QString::fromStdString(std::get<0>(GetParam()).rightDsn)), 1);
        if (pg()) {
            here = kSchema;
            there = L("public");
        } else {
            here = probe.m_catalog;
            there = ServerDatabaseName(false);
        }
        // With an empty place Qualify would give bare names, and the two tables could no longer be
        // told apart.
        ASSERT_FALSE(here.isEmpty());
        // Clears what an interrupted run may have left, so that the CREATE statements below don't
        // meet existing objects.
        Drop();
        const odbc::Connection& p = *probe.Database();
        if (pg())
            Exec(p, QStringLiteral("CREATE SCHEMA ") + kSchema);
        const QString engine = pg() ? QString() : L(" ENGINE=InnoDB CHARACTER SET utf8mb4");
        for (const QString& place : {here, there}) {
            const QString t = Qualify(place, kTable);
            Exec(p, QStringLiteral("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, v "
                                   "VARCHAR(20))%2")
                        .arg(t, engine));
            // The index has the same name in both places on purpose. PostgreSQL's DROP INDEX names
            // no table, so a bare kq75_i would resolve through the search_path and remove the
            // index in public.
            Exec(p, QStringLiteral("CREATE INDEX kq75_i ON %1 (v)").arg(t));
            // The two tables differ only in their values: id 1 holds "a" in the compared table and
            // "other1" in the other one, so a single read tells which of them a name reached.
            for (const auto& [id, v] : kInitial)
                Exec(p, QStringLiteral("INSERT INTO %1 VALUES (%2, '%3')")
                            .arg(t)
                            .arg(id)
                            .arg(place == here ? L(v) : QStringLiteral("other%1").arg(id)));
        }
        // The compared side's procedure gives 2.
        Exec(p, pg() ? QStringLiteral("CREATE PROCEDURE %1() LANGUAGE sql AS $$ SELECT 2 $$")
                           .arg(Here(L("kq75_p")))
                     : QStringLiteral("CREATE PROCEDURE %1() SELECT 2").arg(Here(L("kq75_p"))));
        const odbc::Connection& s = *src.Database();
        // This statement has no IF EXISTS, so it fails whenever no earlier run left the table
        // behind, which is expected.
        ExecQuiet(s, QStringLiteral("DROP TABLE ") + kSource);
        // The column extra and the index kq75_j exist only on the source, for the cases that add
        // them to the target. Source() describes just id and v, so extra takes no part in the row
        // comparisons.
        Exec(s, QStringLiteral("CREATE TABLE %1 (id INTEGER NOT NULL PRIMARY KEY, v VARCHAR(20), "
                               "extra INTEGER DEFAULT 7)%2")
                    .arg(kSource, engine));
        Exec(s, QStringLiteral("CREATE INDEX kq75_j ON %1 (v)").arg(kSource));
        for (const auto& [id, v] : kFromSource)
            Exec(s, QStringLiteral("INSERT INTO %1 (id, v) VALUES (%2, '%3')")
                        .arg(kSource)
                        .arg(id)
                        .arg(L(v)));

        ASSERT_TRUE(OpenLike(tgt)) << boxes.texts.join('\n').toStdString();
        // The tree's selection chose the compared table's schema.
        if (pg())
            tgt.m_owner = kSchema;
        // On MariaDB the connection object must still hold the data source's database although the
        // server session has moved away from it. On PostgreSQL the value is compared with itself,
        // so the check holds trivially.
        ASSERT_EQ(tgt.m_catalog, pg() ? tgt.m_catalog : here);
        // The bare name reaches the other table on this session.
        ASSERT_EQ(
            QueryText(tgt,
                      QStringLiteral("SELECT v FROM %1 WHERE id = 1").arg(Qualify({}, kTable))),
            L("other1"));
        // Taken last, when the other table is complete; the test compares against it after the
        // writer has run.
        otherBefore = State(there, kTable);
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even when an assertion in SetUp has failed, so either
        // connection may never have been opened.
        if (probe.Database())
            Drop();
        if (src.Database())
            ExecQuiet(*src.Database(), QStringLiteral("DROP TABLE ") + kSource);
    }
    void Drop()
    {
        const odbc::Connection& p = *probe.Database();
        // Dropping the schema with CASCADE takes its table, index and procedure along. On MariaDB
        // the place is the data source's own database, so there only the test's objects go, one by
        // one.
        if (pg()) {
            ExecQuiet(p, QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(kSchema));
        } else {
            for (const char* t : {"kq75_t", "kq75_r"})
                ExecQuiet(p, QStringLiteral("DROP TABLE IF EXISTS ") + Here(L(t)));
            ExecQuiet(p, QStringLiteral("DROP PROCEDURE IF EXISTS ") + Here(L("kq75_p")));
        }
        // SetUp creates only kq75_t here, but a writer that went to the wrong place may have left
        // a renamed table or a procedure, which would otherwise carry over into the next test.
        for (const char* t : {"kq75_t", "kq75_r"})
            ExecQuiet(p, QStringLiteral("DROP TABLE IF EXISTS ") + There(L(t)));
        ExecQuiet(p, QStringLiteral("DROP PROCEDURE IF EXISTS ") + There(L("kq75_p")) +
                         (pg() ? L("()") : QString()));
    }

    // State of the other table as SetUp left it; on PostgreSQL "rows 1:other1,2:other2,3:other3 |
    // columns id,v | indexes kq75_i | procedure ", with no procedure there.
    QString otherBefore;
};

// Takes one of two routes to the same result: the wizard run writes to the target at once, while
// the other route produces a command file that a second session applies. Both insert, modify and
// delete, so the target should end as kFromSource.
bool Synchronize(QualifiedWriters& f, bool wizard, QString* error)
{
    KQTableInfo lt = f.Target();
    KQTableInfo rt = f.Source();
    if (wizard) {
        KQSyncWizardSettings settings;
        settings.direction = 1;
        settings.insertMissing = settings.modifyDifferent = settings.deleteSuperfluous = 1;
        settings.executeImmediately = 1;
        KQSyncWizardPair pair;
        // The sink is told about rows by number, so the result of this pair is the one read from
        // status[0] below. If no status came, operator[] gives an empty string and the case fails.
        pair.row = 0;
        pair.left = kTable;
        pair.right = kSource;
        pair.leftTable = lt;
        pair.rightTable = rt;
        KQSyncWizardRun run(settings, {pair});
        SyncSink sink;
        run.Run(sink, nullptr, nullptr);
        *error = sink.status[0];
        return sink.status[0] == L("Success");
    }
    // The command file, applied later on a session of its own.
    KQSyncOptions job;
    KQResetSyncOptions(&job);
    job.direction = 1;
    job.insertMissing = job.modifyDifferent = job.deleteSuperfluous = 1;
    job.scriptPath = f.dir.filePath(L("sync.bsq"));
    job.leftTable = &lt;
    job.rightTable = &rt;
    if (!KQPrepareSingleSynchro(&job, KQComparisonOptions(), 0)) {
        *error = job.errorText;
        return false;
    }
    // A fresh session has none of tgt's settings, such as its chosen owner, so the file's
    // statements must name the compared table's place themselves.
    KQConnection later;
    if (!f.OpenLike(later))
        return false;
    KQTableInfo target = f.Target(&later);
    QString sql;
    return KQApplySavedSql(&target, job.scriptPath, 0, error, &sql, nullptr) == 1;
}

// Checks the file against the target first and applies it only when the check passes; a refusal
// leaves its reason in *error. The target is bound to tgt, so what a bare name in the file reaches
// depends on that session's state at this moment.
bool Restore(QualifiedWriters& f, const QString& path, QString* error)
{
    KQTableInfo target = f.Target();
    KQCommandFileSummary summary;
    if (!KQPrepareRestore(path, target, &summary, error))
        return false;
    QString sql;
    return KQApplySavedSql(&target, path, 0, error, &sql, nullptr) == 1;
}

// Compares, marks the differences and copies them, either directly or, with script set, as
// statements collected in memory and run afterwards on a second session.
bool Copy(QualifiedWriters& f, bool script, QString* error)
{
    KQDataCompareResult result;
    KQTableInfo lt, rt;
    std::vector<int> rows;
    if (!f.CompareAndMark(result, lt, rt, &rows, error))
        return false;
    KQCopyRowsJob job = f.CopyJob(result, lt, rt, rows);
    StatementList statements;
    if (script)
        job.script = &statements;
    const KQCopyRowsResult r = KQCopyMarkedRows(job);
    if (!r.result) {
        *error = r.Message();
        return false;
    }
    if (!script)
        return true;
    // The script, run later on a session of its own.
    KQConnection later;
    if (!f.OpenLike(later))
        return false;
    // The statements run in the order they were collected, and the first failure ends the run with
    // the server's reason in *error.
    for (const QString& sql : statements.statements)
        if (later.ExecDirect(sql, error) != 1)
            return false;
    return true;
}

// Synchronizes a single column or index through two one-row lists that face each other. An empty
// target means add, with the source row as the one to create; otherwise the target's row is to be
// dropped, and the source argument is not used.
bool Structure(QualifiedWriters& f, bool columns, const QStringList& source,
               const QStringList& target, QString* error)
{
    KQTableInfo s = f.Source();
    KQTableInfo t = f.Target();
    const QStringList captions = columns
                                     ? QStringList{L("Column Name"), L("Data Type")}
                                     : QStringList{L("Index Name"), L("Column Name"),
                                                   L("Index Owner"), L("Unique"), L("Sort Type")};
    const bool add = target.isEmpty();
    // The side that lacks the item gets a placeholder row, so both lists have the same length and
    // row 0 of one corresponds to row 0 of the other.
    const KQGridData sl =
        QualifiedWriters::StructureList(captions, add ? source : QStringList{QString()},
                                        add ? KQ_MARK_THIS_SIDE_ONLY : KQ_MARK_PLACEHOLDER);
    const KQGridData tl =
        QualifiedWriters::StructureList(captions, add ? QStringList{QString()} : target,
                                        add ? KQ_MARK_PLACEHOLDER : KQ_MARK_THIS_SIDE_ONLY);
    const KQStructSyncResult r = columns ? KQSynchronizeColumns(&s, &t, &sl, &tl, 0, 0, nullptr)
                                         : KQSynchronizeIndexes(&s, &t, &sl, &tl, 0, 0, nullptr);
    *error = r.errorText + L(" ") + r.errorSql;
    return r.result == 1;
}

std::vector<WriterCase> Cases()
{
    // The cases must not rely on each other: the fixture rebuilds both tables for each test.
    return {
        {"SynchronizeTableDataFileAppliedLater",
         [](QualifiedWriters& f, QString* e) { return Synchronize(f, false, e); }, kFromSource},
        {"SynchronizationWizardExecuted",
         [](QualifiedWriters& f, QString* e) { return Synchronize(f, true, e); }, kFromSource},
        {"CopyOfAllDifferences", [](QualifiedWriters& f, QString* e) { return Copy(f, false, e); },
         kFromSource},
        {"CopyScriptRunLater", [](QualifiedWriters& f, QString* e) { return Copy(f, true, e); },
         kFromSource},
        {"BackupThenRestore",
         [](QualifiedWriters& f, QString* e) {
             KQTableInfo t = f.Target();
             KQBackupRequestInfo request;
             request.fileName = f.dir.filePath(L("backup.bsq"));
             request.objectKind = KQ_OBJ_TABLE;
             const QStringList names{kTable};
             if (!KQBackupTableData(&t, nullptr, &names, &request, e, false))
                 return false;
             // The rows are removed through probe after the backup, so kInitial can be back in the
             // compared table only if the restore wrote there.
             Exec(*f.probe.Database(), QStringLiteral("DELETE FROM ") + f.Here(kTable));
             return Restore(f, request.fileName, e);
         }},
        {"RestoreOfBareNamesReachingAnotherTableRefused",
         [](QualifiedWriters& f, QString* e) {
             // Success here means that the restore was refused. The message must say that nothing
             // ran and name the other table as the one the bare name reaches; the default
             // expectations then check that the compared table is unchanged too.
             const bool restored = Restore(f, f.OldBackupFile(), e);
             EXPECT_TRUE(e->contains(L("Nothing was run."))) << e->toStdString();
             EXPECT_TRUE(e->contains(f.There(kTable))) << e->toStdString();
             return !restored;
         }},
        {"RestoreOfBareNamesReachingTheTable",
         [](QualifiedWriters& f, QString* e) {
             // Turns tgt round so that the bare name now reaches the compared table. The same file
             // that is refused above must then be accepted and add row 9.
             Exec(*f.tgt.Database(), f.pg() ? QStringLiteral("SET search_path TO ") + kSchema
                                            : QStringLiteral("USE ") + f.Qualify({}, f.here));
             return Restore(f, f.OldBackupFile(), e);
         },
         {{1, "a"}, {2, "b"}, {3, "c"}, {9, "z"}}},
        {"AddColumn",
         [](QualifiedWriters& f, QString* e) { return Structure(f, true, {L("extra")}, {}, e); },
         kInitial, "id,v,extra"},
        {"AddIndex",
         [](QualifiedWriters& f, QString* e) {
             return Structure(f, false, {L("kq75_j"), L("v")}, {}, e);
         },
         kInitial, "id,v", "kq75_i,kq75_j"},
        {"DropIndex",
         [](QualifiedWriters& f, QString* e) {
             // The target's row as the index comparison lists it: name, column, owner.
             KQIndexArray indexes;
             if (!KQGetIndexProperties(&f.tgt, kTable, &indexes, 0))
                 return false;
             // Goes into the list's Index Owner cell. If kq75_i isn't found, this text is passed
             // on in its place instead of an empty owner.
             QString owner = L("<not listed>");
             for (int i = 0; i < indexes.GetSize(); ++i)
                 if (indexes.GetAt(i)->m_indexName == L("kq75_i"))
                     owner = indexes.GetAt(i)->m_indexOwner;
             return Structure(f, false, {}, {L("kq75_i"), L("v"), owner}, e);
         },
         kInitial, "id,v", ""},
        {"Rename",
         [](QualifiedWriters& f, QString* e) {
             // The case's last field makes the test look for the compared table under kq75_r, with
             // rows, columns and index unchanged.
             KQTableInfo t = f.Target();
             return KQRenameTable(&t, L("kq75_r"), e) == 1;
         },
         kInitial, "id,v", "kq75_i", "2", "kq75_r"},
        {"MigrationOfDataIntoTheTable",
         [](QualifiedWriters& f, QString* e) {
             // Row 3 exists only in the target, so the expected kFromSource also shows that the
             // target was cleared and not just added to.
             KQTableInfo s = f.Source();
             KQTableInfo t = f.Target();
             KQLongOperationContext context;
             KQAutoCopyArgs args;
             args.firstTable = &s;
             args.secondTable = &t;
             args.data = true;
             args.option = 1; // the target cleared first
             args.context = &context;
             const int r = KQMigrateTable(args);
             *e = context.errorText();
             return r == 1;
         },
         kFromSource},
        {"ScriptOfTheTableRunAgain",
         [](QualifiedWriters& f, QString* e) {
             // The script must be made while the table still exists, as it is dropped right after.
             // It runs on tgt, where a bare name means the other place, so the compared table
             // comes back only if the script names its own. Rows and secondary index are expected
             // to be gone.
             KQTableInfo t = f.Target();
             const QString script =
                 KQCreateSqlScriptTable(&t, QString(), QString(), QString(), nullptr, 0, e);
             if (script.isEmpty())
                 return false;
             Exec(*f.probe.Database(), QStringLiteral("DROP TABLE ") + f.Here(kTable));
             return f.tgt.ExecDirect(script, e) == 1;
         },
         {},
         "id,v",
         ""},
        {"DeleteAllRecords",
         [](QualifiedWriters& f, QString* e) {
             QString sql;
             // This call only builds the statement; nothing is deleted until ExecDirect runs it on
             // tgt. The expected rows are given as an explicit empty list, because leaving them
             // out would mean kInitial.
             if (!KQTableCommandStatement(KQ_NAV_DELETE_ALL_RECORDS, &f.tgt, kTable, &sql, e))
                 return false;
             return f.tgt.ExecDirect(sql, e) == 1;
         },
         {}},
        {"ProcedureTextOfAnotherSchemaSaved",
         [](QualifiedWriters& f, QString* e) {
             // The descriptor is filled by hand because DescribeTable serves the tables. The text
             // below names public, or no place at all, yet the procedure must be replaced in the
             // compared place: its result there changes from 2 to 5, and the other place still has
             // none.
             KQTableInfo t;
             t.m_connection = &f.tgt;
             t.m_name = L("kq75_p");
             t.SetKind(KQ_OBJ_PROCEDURE);
             // The lines copied from the other side name the procedure there (or not at all).
             const QString text =
                 f.pg() ? QStringLiteral("CREATE OR REPLACE PROCEDURE public.kq75_p()\r\n "
                                         "LANGUAGE sql\r\nAS $procedure$ SELECT 5 $procedure$\r\n")
                        : QStringLiteral("CREATE PROCEDURE `kq75_p`()\nSELECT 5\r\n");
             return KQAlterStoreProcedure(&t, t.m_name, text, e) == 1;
         },
         kInitial, "id,v", "kq75_i", "5"},
    };
}

TEST_P(QualifiedWriters, ReachesTheComparedTable)
{
    const WriterCase& c = std::get<1>(GetParam());
    QString error;
    // A non-fatal check, so both tables are still read and reported when the writer fails.
    EXPECT_TRUE(c.write(*this, &error)) << error.toStdString();
    EXPECT_EQ(State(here, L(c.table)), Expected(c.rows, c.columns, c.indexes, c.procedure));
    EXPECT_EQ(State(there, kTable), otherBefore) << "the table of the same name was changed";
    if (L(c.table) != kTable) {
        EXPECT_EQ(State(there, L(c.table)), L("rows <none> | columns  | indexes  | procedure "));
    }
}

// Runs each case on each server returned by Servers().
INSTANTIATE_TEST_SUITE_P(Writers, QualifiedWriters,
                         testing::Combine(testing::ValuesIn(Servers()), testing::ValuesIn(Cases())),
                         [](const testing::TestParamInfo<std::tuple<TestDbms, WriterCase>>& info) {
                             // Gives names such as PostgreSQL_Rename, so a single server or writer
                             // can be picked with a test filter.
                             return std::get<0>(info.param).name + "_" +
                                    std::get<1>(info.param).name;
                         });

} // namespace
