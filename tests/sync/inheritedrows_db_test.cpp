// Every road that reads or empties one PostgreSQL table takes that table's own rows: a parent
// whose child table (INHERITS) holds rows of its own, some with a key the parent holds too, is
// synchronized, copied, backed up and restored, migrated into and emptied; the child stays as it
// was and the parent holds what the writer was asked to make. A partitioned table, which holds
// no rows of its own, keeps being read and written as the whole of its partitions, each row
// once in its partition. Each case reads the result through psql, by tableoid::regclass.

#include "../compare/describe.h"
#include "../dbaccess/dbtestutil.h"
#include "statementlist.h"

#include "compare/merge/datacompare.h"
#include "dbaccess/jobs/exception.h"
#include "dbaccess/jobs/progress.h"
#include "dbaccess/jobs/stop.h"
#include "controls/recordgridmodel.h"
#include "controls/rowstore.h"
#include "dbaccess/connection.h"
#include "dbaccess/names.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "navigator/data/gridloader.h"
#include "navigator/data/navcommands.h"
#include "navigator/data/tablecommands.h"
#include "support/recordingboxes.h"
#include "support/serverclient.h"
#include "sync/restore/applysaved.h"
#include "sync/longoperation.h"
#include "sync/migration/migration.h"
#include "sync/restore/restorecheck.h"
#include "sync/rows/rowsync.h"
#include "flows/singlesynchro.h"
#include "sync/syncoptions.h"
#include "flows/syncwizardrun.h"
#include "sync/restore/tablebackup.h"
#include "tools/brimlet.h"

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

// SetUp drops this schema with CASCADE before each test, so nothing else may live in it. The
// source table has no schema in its name and lands in the default one of the right database.
const QString kSchema = QStringLiteral("kq126s");
const QString kTable = QStringLiteral("kq126_t");
const QString kSource = QStringLiteral("kq126_src");
const QStringList kFields{QStringLiteral("id"), QStringLiteral("v")};

enum class Layout
{
    Inherited,   // kq126_t with a child table kq126_c
    Partitioned, // kq126_t partitioned by range into kq126_a (id < 3) and kq126_b
};

// Gives the first column of the first row. A NULL or an empty result comes back as an empty
// string, and a failing statement as "<error: ...>" text, so a caller comparing the result sees
// the server's message instead of a plain mismatch.
QString QueryText(KQConnection& c, const QString& sql)
{
    odbc::Statement st(*c.Database());
    if (!st.ok() || !odbc::Succeeded(st.execDirect(sql)))
        return QStringLiteral("<error: %1>").arg(KQGetOdbcErrorText(st.handle(), &c));
    std::optional<QString> value;
    if (odbc::Succeeded(st.fetch()))
        st.getText(1, &value);
    return value.value_or(QString());
}

// The run tells its outcome only through SetStatus here, and a later status for the same row
// replaces the earlier one. A row that never got a status reads as an empty string, which does not
// count as success.
struct WizardSink : KQSyncWizardSink
{
    void ShowRow(int) override {}
    void SetStatus(int row, const QString& text) override { status[row] = text; }
    void UncheckRow(int) override {}
    void ResetCounters() override {}
    std::map<int, QString> status;
};

// RowsCase takes the fixture by reference while the fixture has RowsCase in its parameter type, so
// one of the two has to be declared ahead.
class InheritedRows;

struct RowsCase
{
    const char* name;
    // Does the write and returns whether it succeeded. The text is the failure message, but some
    // cases also leave the value they checked in it, so only the return value decides.
    std::function<bool(InheritedRows&, QString* error)> write;
    // The rows afterwards as "table:id:v", in id order: the parent's own and the child's
    // (inherited), or each row with its partition (partitioned).
    const char* inherited;
    const char* partitioned;
};

// googletest finds this by argument-dependent lookup and prints the case name; without it the
// parameter would show up as a dump of raw bytes.
void PrintTo(const RowsCase& c, std::ostream* os)
{
    *os << c.name;
}

const char* LayoutName(Layout l)
{
    return l == Layout::Inherited ? "Inherited" : "Partitioned";
}

class InheritedRows : public testing::TestWithParam<std::tuple<Layout, RowsCase>>
{
public:
    QString Here(const QString& table) const
    {
        return KQQualifyName(kSchema, table, 1, QStringLiteral("\""), QStringLiteral("\""));
    }
    // Describes the target table on the given connection, or on tgt when none is passed. Cases
    // that write in a later session pass that session's connection, so the write does not run on
    // tgt.
    KQTableInfo Target(KQConnection* c = nullptr)
    {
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
    // Every row of the table and of its children or partitions, with the table that holds it,
    // as psql prints it on a session of its own.
    QString State()
    {
        // There is no ONLY here, so child and partition rows are included. Rows sharing an id are
        // ordered by table name, which puts "c:2:kid" before "t:2:b". COALESCE turns the NULL that
        // string_agg gives for no rows into an empty string, as the emptied partitioned table
        // needs.
        const auto rows = ServerClientRows(
            "PostgreSQL", QString::fromStdString(dbms.leftDsn),
            QStringLiteral("SELECT COALESCE(string_agg(CAST(tableoid::regclass AS text) || ':' || "
                           "id || ':' || v, ',' ORDER BY id, tableoid::regclass::text), '') FROM %1")
                .arg(Here(kTable)));
        return rows ? rows->join(u'\n') : QStringLiteral("<psql failed>");
    }
    QString Expected(const char* rows) const
    {
        // "t:1:a" -> "kq126s.kq126_t:1:a"
        QStringList out;
        // Skipping empty parts makes "" expand to "", not to a lone prefix. "c:2:kid,t:2:b"
        // becomes "kq126s.kq126_c:2:kid,kq126s.kq126_t:2:b", the form regclass prints for a schema
        // outside the search path.
        for (const QString& row : L(rows).split(u',', Qt::SkipEmptyParts))
            out << kSchema + QStringLiteral(".kq126_") + row;
        return out.join(u',');
    }

    bool OpenTarget(KQConnection& c)
    {
        if (c.Open(QString::fromStdString(dbms.leftDsn)) != 1)
            return false;
        // Target() passes the bare table name, so the schema has to come from the connection. Each
        // connection that reaches the target table through Target() needs this set first.
        c.m_owner = kSchema;
        return true;
    }

    // Compares the two tables and appends to rows the index of each row that differs. The
    // descriptions and the result belong to the caller, because a copy job afterwards points at
    // them. Returns false with a message when the comparison throws or ends incomplete.
    bool CompareAndMark(KQDataCompareResult& result, KQTableInfo& lt, KQTableInfo& rt,
                        std::vector<int>* rows, QString* error)
    {
        lt = Target();
        rt = Source();
        KQDataCompareJob job;
        job.left = &lt;
        job.right = &rt;
        RecordingCompareProgress progress;
        KQCompareStop stop;
        try {
            KQRunDataComparison(job, progress, stop, result);
        } catch (const KQException& e) {
            *error = e.GetText();
            return false;
        }
        if (result.outcome != KQCompareOutcome::Complete) {
            *error = QStringLiteral("the comparison did not complete");
            return false;
        }
        for (int r = 0; r < result.right->store.GetRowCount(); ++r) {
            KQRow* row = result.right->store.GetRow(r);
            // A value above 1000 is divided by 1000 and the row is noted: 2000 becomes 2, while
            // 1000 itself stays as it is and is not listed. No listed rows means the tables agree,
            // which CopyThenCompareAgain relies on.
            if (row->GetData() > 1000) {
                row->SetData(row->GetData() / 1000);
                rows->push_back(r);
            }
        }
        return true;
    }

    TestDbms dbms;
    Layout layout = Layout::Inherited;
    // tgt and src are the sessions the tested code works on. probe sets up, alters and drops the
    // target schema, so these statements stay out of the tested sessions.
    KQConnection tgt;
    KQConnection src;
    KQConnection probe;
    RecordingBoxes boxes;
    // Holds the script and backup files of one test; Qt replaces the XXXXXX with a unique suffix
    // and removes the directory when the fixture goes.
    QTemporaryDir dir{ProcessTempDir() + QStringLiteral("/inherited-XXXXXX")};

protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestDatabasesConfigured());
        layout = std::get<0>(GetParam());
        for (const TestDbms& d : TestDatabases())
            if (d.name == "PostgreSQL")
                dbms = d;
        // Also catches a configuration without a PostgreSQL entry, since the loop then leaves dbms
        // at its defaults.
        ASSERT_FALSE(dbms.leftDsn.empty());
        ASSERT_EQ(probe.Open(QString::fromStdString(dbms.leftDsn)), 1)
            << boxes.texts.join('\n').toStdString();
        ASSERT_EQ(src.Open(QString::fromStdString(dbms.rightDsn)), 1);
        const odbc::Connection& p = *probe.Database();
        // Clears what an interrupted earlier run may have left; otherwise CREATE SCHEMA would
        // fail.
        ExecQuiet(p, QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(kSchema));
        Exec(p, QStringLiteral("CREATE SCHEMA ") + kSchema);
        if (layout == Layout::Inherited) {
            Exec(p, QStringLiteral("CREATE TABLE %1 (id integer PRIMARY KEY, v varchar(20))")
                        .arg(Here(kTable)));
            // PostgreSQL does not inherit primary keys, so the child declares its own. Uniqueness
            // is then checked per table, which lets id 2 exist in both parent and child.
            Exec(p, QStringLiteral("CREATE TABLE %1 (PRIMARY KEY (id)) INHERITS (%2)")
                        .arg(Here(L("kq126_c")), Here(kTable)));
            // The child holds a key the parent holds too.
            Exec(p, QStringLiteral("INSERT INTO %1 VALUES (2, 'kid'), (10, 'kid10')")
                        .arg(Here(L("kq126_c"))));
        } else {
            // On a partitioned table the primary key must contain the partitioning column, which
            // id does.
            Exec(p, QStringLiteral("CREATE TABLE %1 (id integer PRIMARY KEY, v varchar(20)) "
                                   "PARTITION BY RANGE (id)")
                        .arg(Here(kTable)));
            // The upper bound is exclusive: ids 1 and 2 go to kq126_a, ids 3 and 4 to kq126_b.
            Exec(p, QStringLiteral("CREATE TABLE %1 PARTITION OF %2 FOR VALUES FROM (MINVALUE) "
                                   "TO (3)")
                        .arg(Here(L("kq126_a")), Here(kTable)));
            Exec(p, QStringLiteral("CREATE TABLE %1 PARTITION OF %2 FOR VALUES FROM (3) TO "
                                   "(MAXVALUE)")
                        .arg(Here(L("kq126_b")), Here(kTable)));
        }
        // With inheritance these rows stay in the parent itself; with partitioning the server
        // routes each one to its partition.
        Exec(p, QStringLiteral("INSERT INTO %1 VALUES (1, 'a'), (2, 'b'), (3, 'c')")
                    .arg(Here(kTable)));
        const odbc::Connection& s = *src.Database();
        ExecQuiet(s, QStringLiteral("DROP TABLE IF EXISTS ") + kSource);
        Exec(s, QStringLiteral("CREATE TABLE %1 (id integer PRIMARY KEY, v varchar(20))")
                    .arg(kSource));
        // Against the target's rows this gives one of each kind: id 1 is equal, 2 differs, 4 is
        // missing from the target and 3 is superfluous there.
        Exec(s, QStringLiteral("INSERT INTO %1 VALUES (1, 'a'), (2, 'B2'), (4, 'd')").arg(kSource));
        ASSERT_TRUE(OpenTarget(tgt));
    }
    void TearDown() override
    {
        // TearDown runs even when an ASSERT in SetUp gave up early, so either connection may never
        // have been opened.
        if (probe.Database())
            ExecQuiet(*probe.Database(),
                      QStringLiteral("DROP SCHEMA IF EXISTS %1 CASCADE").arg(kSchema));
        if (src.Database())
            ExecQuiet(*src.Database(), QStringLiteral("DROP TABLE IF EXISTS ") + kSource);
    }
};

// Makes the target equal to the source, either through the wizard, which executes at once, or by
// preparing a script file and applying it in a new session. Direction 1 writes into the left
// table, which is the target here.
bool Synchronize(InheritedRows& f, bool wizard, QString* error)
{
    KQTableInfo lt = f.Target();
    KQTableInfo rt = f.Source();
    if (wizard) {
        KQSyncWizardSettings settings;
        settings.direction = 1;
        // All three are needed for the expected rows: insert brings id 4, modify changes id 2 and
        // delete removes id 3.
        settings.insertMissing = settings.modifyDifferent = settings.deleteSuperfluous = 1;
        settings.executeImmediately = 1;
        KQSyncWizardPair pair;
        pair.row = 0;
        pair.left = kTable;
        pair.right = kSource;
        pair.leftTable = lt;
        pair.rightTable = rt;
        KQSyncWizardRun run(settings, {pair});
        WizardSink sink;
        run.Run(sink, nullptr, nullptr);
        *error = sink.status[0];
        // The status text is the only sign of the outcome, so a change of that wording breaks this
        // case.
        return sink.status[0] == L("Success");
    }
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
    // The file is applied on a session opened after it was prepared, so it must work without any
    // state left in tgt's session.
    KQConnection later;
    if (!f.OpenTarget(later))
        return false;
    KQTableInfo target = f.Target(&later);
    QString sql;
    return KQApplySavedSql(&target, job.scriptPath, 0, error, &sql, nullptr) == 1;
}

// Copies the marked rows from source to target, either directly or, with script set, by collecting
// the statements and running them in a new session.
bool Copy(InheritedRows& f, bool script, QString* error)
{
    KQDataCompareResult result;
    KQTableInfo lt, rt;
    std::vector<int> rows;
    if (!f.CompareAndMark(result, lt, rt, &rows, error))
        return false;
    KQCopyRowsJob job;
    job.left = &lt;
    job.right = &rt;
    // The job borrows both lists from result, and its row indexes refer to the right list, so
    // result has to outlive the copy.
    job.leftList = result.left.get();
    job.rightList = result.right.get();
    job.direction = 1;
    job.rows = rows;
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
    KQConnection later;
    if (!f.OpenTarget(later))
        return false;
    // The statements run in the order they were collected, and the first failure ends the case.
    for (const QString& sql : statements.statements)
        if (later.ExecDirect(sql, error) != 1)
            return false;
    return true;
}

// A second comparison of the pair after the write: nothing left to copy.
bool CopyThenCompareAgain(InheritedRows& f, QString* error)
{
    if (!Copy(f, false, error))
        return false;
    KQDataCompareResult result;
    KQTableInfo lt, rt;
    std::vector<int> rows;
    // In the inherited layout the child still holds 2:kid and 10:kid10 at this point; reading them
    // as the parent's rows would make the tables differ again.
    if (!f.CompareAndMark(result, lt, rt, &rows, error))
        return false;
    if (!rows.empty()) {
        *error = QStringLiteral("%1 rows still differ").arg(rows.size());
        return false;
    }
    return true;
}

std::vector<RowsCase> Cases()
{
    // Id 1 is unchanged, 2 updated, 3 deleted and 4 inserted, while both child rows stay. The
    // partitioned form has the same three rows, with id 4 in kq126_b.
    const char* synced = "t:1:a,c:2:kid,t:2:B2,t:4:d,c:10:kid10";
    const char* syncedParts = "a:1:a,a:2:B2,b:4:d";
    return {
        {"SynchronizeTableDataFileAppliedLater",
         [](InheritedRows& f, QString* e) { return Synchronize(f, false, e); }, synced,
         syncedParts},
        {"SynchronizationWizardExecuted",
         [](InheritedRows& f, QString* e) { return Synchronize(f, true, e); }, synced, syncedParts},
        {"CopyOfAllDifferencesComparedAgain", CopyThenCompareAgain, synced, syncedParts},
        {"CopyScriptRunLater", [](InheritedRows& f, QString* e) { return Copy(f, true, e); },
         synced, syncedParts},
        {"BackupThenRestore",
         [](InheritedRows& f, QString* e) {
             KQTableInfo t = f.Target();
             KQBackupRequestInfo request;
             request.fileName = f.dir.filePath(L("backup.bsq"));
             request.objectKind = KQ_OBJ_TABLE;
             const QStringList names{kTable};
             if (!KQBackupTableData(&t, nullptr, &names, &request, e, false))
                 return false;
             // ONLY empties the parent and leaves the child's rows, which the final state must
             // still show. On a partitioned table it removes nothing, as the rows sit in the
             // partitions, hence the second DELETE without ONLY for that layout.
             Exec(*f.probe.Database(), QStringLiteral("DELETE FROM ONLY ") + f.Here(kTable));
             if (f.layout == Layout::Partitioned)
                 Exec(*f.probe.Database(), QStringLiteral("DELETE FROM ") + f.Here(kTable));
             KQTableInfo target = f.Target();
             KQCommandFileSummary summary;
             // The file is checked against the emptied table before it is applied, and a refusal
             // ends the case with nothing restored.
             if (!KQPrepareRestore(request.fileName, target, &summary, e))
                 return false;
             QString sql;
             return KQApplySavedSql(&target, request.fileName, 0, e, &sql, nullptr) == 1;
         },
         "t:1:a,c:2:kid,t:2:b,t:3:c,c:10:kid10", "a:1:a,a:2:b,b:3:c"},
        {"MigrationClearingTheTarget",
         [](InheritedRows& f, QString* e) {
             // Migration takes the source as its first table and the target as its second, the
             // reverse of the left and right used for synchronizing. Clearing and refilling ends
             // in the same rows as a synchronization.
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
         synced, syncedParts},
        {"MigrationOutOfTheTable",
         [](InheritedRows& f, QString* e) {
             // The roles are swapped here: the fixture's source table receives the rows. It is
             // emptied first so that its own 2:B2 and 4:d cannot be mistaken for migrated ones.
             Exec(*f.src.Database(), QStringLiteral("DELETE FROM ") + kSource);
             KQTableInfo s = f.Target();
             KQTableInfo t = f.Source();
             KQLongOperationContext context;
             KQAutoCopyArgs args;
             args.firstTable = &s;
             args.secondTable = &t;
             args.data = true;
             args.option = 1;
             args.context = &context;
             if (KQMigrateTable(args) != 1) {
                 *e = context.errorText();
                 return false;
             }
             // The source table's own rows, each once.
             *e = QueryText(f.src, QStringLiteral("SELECT string_agg(id || ':' || v, ',' ORDER "
                                                  "BY id) FROM ") +
                                       kSource);
             // Had the child been read too, id 2 would arrive twice against the primary key and
             // 10:kid10 would be extra. The state check afterwards shows that the table read from
             // did not change.
             return *e == L("1:a,2:b,3:c");
         },
         "t:1:a,c:2:kid,t:2:b,t:3:c,c:10:kid10", "a:1:a,a:2:b,b:3:c"},
        {"GridShowsTheTablesOwnRows",
         [](InheritedRows& f, QString* e) {
             KQTableInfo t = f.Target();
             t.SetKind(KQ_OBJ_TABLE);
             KQGridLoader loader;
             KQRowStore store;
             // Each load appends at the end of the store, and the loop goes on until the loader
             // says that all rows are read.
             while (!loader.AllRowsRead())
                 if (loader.Load(t, 100, &store, store.GetRowCount(), e) != 1)
                     return false;
             QStringList ids;
             for (int r = 0; r < store.GetRowCount(); ++r)
                 ids << store.GetRow(r)->GetCell(0);
             *e = QStringLiteral("rows %1 of %2 counted: %3")
                      .arg(store.GetRowCount())
                      .arg(loader.GetTotalRows())
                      .arg(ids.join(u','));
             // Checks the loaded rows and the loader's own total together, as each could take in
             // the child separately; with the child's two rows either would be 5 instead of 3.
             return *e == L("rows 3 of 3 counted: 1,2,3");
         },
         "t:1:a,c:2:kid,t:2:b,t:3:c,c:10:kid10", "a:1:a,a:2:b,b:3:c"},
        {"DeleteAllRecords",
         [](InheritedRows& f, QString* e) {
             // Runs the statement the navigator command builds for the table. The child's rows
             // must survive it, whereas a partitioned table must end up empty in all its
             // partitions.
             QString sql;
             if (!KQTableCommandStatement(KQ_NAV_DELETE_ALL_RECORDS, &f.tgt, kTable, &sql, e))
                 return false;
             return f.tgt.ExecDirect(sql, e) == 1;
         },
         "c:2:kid,c:10:kid10", ""},
    };
}

TEST_P(InheritedRows, TheTablesOwnRows)
{
    const RowsCase& c = std::get<1>(GetParam());
    QString error;
    // EXPECT rather than ASSERT, so that the table's state is still compared and reported after a
    // failed write.
    EXPECT_TRUE(c.write(*this, &error)) << error.toStdString();
    EXPECT_EQ(State(), Expected(layout == Layout::Inherited ? c.inherited : c.partitioned));
}

// Runs every case in both layouts. Test names may hold only letters, digits and underscores and
// must be unique, so case names have to keep to that, as in "Inherited_DeleteAllRecords".
INSTANTIATE_TEST_SUITE_P(
    Writers, InheritedRows,
    testing::Combine(testing::Values(Layout::Inherited, Layout::Partitioned),
                     testing::ValuesIn(Cases())),
    [](const testing::TestParamInfo<std::tuple<Layout, RowsCase>>& info) {
        return std::string(LayoutName(std::get<0>(info.param))) + "_" + std::get<1>(info.param).name;
    });

} // namespace
