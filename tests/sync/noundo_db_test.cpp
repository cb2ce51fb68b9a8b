// Writers on a target table that cannot undo its changes: MariaDB tables of the MyISAM and Aria
// engines (every statement holds at once; a ROLLBACK afterwards succeeds, undoes nothing and
// is answered with warning 1196), with an InnoDB table and PostgreSQL as controls that do roll
// back. For each writer a failed run must say what the target now holds, count the rows that
// stay as done, and never clear such a table without the user's yes to that risk.

#include "../compare/describe.h"
#include "../dbaccess/dbtestutil.h"
#include "support/recordingboxes.h"

#include "core/lists/rowmark.h"
#include "core/records/commandfile.h"
#include "dbaccess/connection.h"
#include "dbaccess/odbc/statement.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "dbaccess/undo.h"
#include "sync/restore/applysaved.h"
#include "sync/rows/editedrows.h"
#include "sync/migration/migration.h"
#include "sync/rows/rowchange.h"
#include "sync/rows/rowsync.h"
#include "sync/syncoptions.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

using namespace kqtest;

namespace {

QString L(const char* s)
{
    return QString::fromUtf8(s);
}

struct Target
{
    const char* label;
    const char* dbms;   // "MariaDB" or "PostgreSQL"
    const char* engine; // MariaDB's engine of the target tables; "" elsewhere
    bool keeps;         // the engine keeps each change at once
};

void PrintTo(const Target& t, std::ostream* os)
{
    *os << t.label;
}

const Target kTargets[] = {
    {"MyISAM", "MariaDB", "MyISAM", true},
    {"Aria", "MariaDB", "Aria", true},
    {"InnoDB", "MariaDB", "InnoDB", false},
    {"PostgreSQL", "PostgreSQL", "", false},
};

class NoUndo : public testing::TestWithParam<Target>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestDatabasesConfigured());
        const TestDbms* dbms = FindTestDbms(GetParam().dbms);
        ASSERT_NE(dbms, nullptr);
        ASSERT_EQ(left.Open(QString::fromStdString(dbms->leftDsn)), 1);
        ASSERT_EQ(right.Open(QString::fromStdString(dbms->rightDsn)), 1);
        left.m_useDbTransaction = 1;
        right.m_useDbTransaction = 1;
        ASSERT_TRUE(dir.isValid());
        Drop();
    }
    void TearDown() override { Drop(); }
    void Drop()
    {
        for (KQConnection* c : {&left, &right}) {
            if (!c->Database())
                continue;
            ExecQuiet(*c->Database(), L("DROP VIEW kqnu_v"));
            for (const char* t : {"kqnu_h", "kqnu_m", "kqnu_c", "kqnu_e", "kqnu_a"})
                ExecQuiet(*c->Database(), L("DROP TABLE ") + L(t));
        }
    }
    bool Keeps() const { return GetParam().keeps; }
    QString Engine() const { return L(GetParam().engine); }
    // "the table 'x' keeps each change at once (engine Aria)"
    QString KeepsText(const char* table) const
    {
        return L("the table '%1' keeps each change at once (engine %2)").arg(L(table), Engine());
    }

    // Makes the table on that side, of the case's engine on MariaDB, with the rows (each a
    // VALUES list).
    void Make(KQConnection& c, const char* table, const QString& columns,
              const QStringList& rows = {})
    {
        QString ddl = L("CREATE TABLE %1 (%2)").arg(L(table), columns);
        if (GetParam().dbms == std::string("MariaDB"))
            ddl += L(" ENGINE=") + Engine();
        Exec(*c.Database(), ddl);
        if (!rows.isEmpty())
            Exec(*c.Database(),
                 L("INSERT INTO %1 VALUES (%2)").arg(L(table), rows.join(L("), ("))));
    }
    QString First(KQConnection& c, const QString& sql)
    {
        odbc::Statement st(*c.Database());
        std::optional<QString> out;
        EXPECT_TRUE(odbc::Succeeded(KQQueryFirstText(st, sql, &out))) << sql.toStdString();
        return out ? *out : L("NULL");
    }
    // The table's rows "1r,2r" in id order.
    QString Rows(KQConnection& c, const char* table)
    {
        const QString sql = GetParam().dbms == std::string("MariaDB")
                                ? L("SELECT GROUP_CONCAT(CONCAT(id, v) ORDER BY id) FROM %1")
                                : L("SELECT string_agg(id || v, ',' ORDER BY id) FROM %1");
        return First(c, sql.arg(L(table)));
    }
    QString Report() const { return dir.filePath(L("report.html")); }
    QString ReportText() const
    {
        QFile f(Report());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    KQConnection left;
    KQConnection right;
    QTemporaryDir dir;
    RecordingBoxes boxes;
};

// The helper tells before anything is written; the rollback tells what the server undid.
TEST_P(NoUndo, TheTargetsUndoIsKnownBeforeAndAfterTheRun)
{
    Make(right, "kqnu_h", L("id INTEGER PRIMARY KEY, v VARCHAR(10)"), {L("1, 'r'")});
    const KQTableUndo undo = KQGetTableUndo(&right, L("kqnu_h"));
    EXPECT_EQ(undo.state, Keeps() ? KQTableUndo::KeepsChanges : KQTableUndo::Undoable);
    EXPECT_EQ(undo.engine, Engine());
    EXPECT_EQ(undo.KeepsText(), Keeps() ? KeepsText("kqnu_h") : QString());

    ASSERT_EQ(right.BeginTrans(), 1);
    Exec(*right.Database(), L("INSERT INTO kqnu_h VALUES (2, 'n')"));
    const KQRollback how = right.RollbackWork();
    EXPECT_EQ(how, Keeps() ? KQRollback::NotUndone : KQRollback::Undone);
    EXPECT_EQ(KQChangesUndone(undo, how), !Keeps());
    EXPECT_EQ(Rows(right, "kqnu_h"), Keeps() ? L("1r,2n") : L("1r"));
    EXPECT_EQ(right.RollbackWork(), KQRollback::NoTransaction);

    // A view answers for its base tables, or is unknown where the server cannot list them.
    Exec(*right.Database(), L("CREATE VIEW kqnu_v AS SELECT id, v FROM kqnu_h"));
    const KQTableUndo view = KQGetTableUndo(&right, L("kqnu_v"));
    if (view.state == KQTableUndo::Unknown) {
        EXPECT_EQ(view.engine, L("unknown"));
        EXPECT_FALSE(view.CanUndo());
    } else {
        EXPECT_EQ(view.state, undo.state);
        EXPECT_EQ(view.engine, Engine());
    }
    if (GetParam().dbms == std::string("MariaDB")) {
        EXPECT_EQ(KQGetTableUndo(&right, L("kqnu_missing")).state, KQTableUndo::Unknown);
    }
}

// Migration of data into an existing table whose CHECK refuses source row 50 of 100.
class NoUndoMigration : public NoUndo
{
protected:
    void MakeTables()
    {
        Drop();
        QStringList rows;
        for (int i = 1; i <= 100; ++i)
            rows << L("%1, %1").arg(i);
        Make(left, "kqnu_m", L("id INTEGER PRIMARY KEY, v INTEGER"), rows);
        Make(right, "kqnu_m", L("id INTEGER PRIMARY KEY, v INTEGER CHECK (v <> 50)"),
             {L("1001, 1"), L("1002, 2"), L("1003, 3")});
        ASSERT_EQ(KQWriteMigrationReportHead(Report(), nullptr, nullptr), 1);
    }
    int Run(int option, QString* error)
    {
        KQTableInfo s;
        s.m_connection = &left;
        s.m_kind = KQ_OBJ_TABLE;
        s.m_name = L("kqnu_m");
        KQTableInfo t = s;
        t.m_connection = &right;
        KQLongOperationContext context;
        KQAutoCopyArgs args;
        args.firstTable = &s;
        args.secondTable = &t;
        args.data = 1;
        args.option = option;
        args.context = &context;
        args.reportFile = Report();
        const int r = KQMigrateTable(args);
        *error = context.errorText();
        return r;
    }
    QString Count(const char* where = "1 = 1")
    {
        return First(right, L("SELECT COUNT(*) FROM kqnu_m WHERE %1").arg(L(where)));
    }
};

// The clear of a table that cannot undo it is refused unless the user said yes to that risk;
// with the yes, or without a clear, a failure reports the rows that stay and counts them.
TEST_P(NoUndoMigration, AFailureSaysWhatTheTargetHolds)
{
    struct Case
    {
        const char* label;
        int option;
        bool transaction;
    };
    const Case cases[] = {
        {"clear", 1, true},
        {"clear accepted without undo", KQ_MIGRATE_CLEAR_WITHOUT_UNDO, true},
        {"no clear", 0, true},
        {"clear accepted, data source without transactions", KQ_MIGRATE_CLEAR_WITHOUT_UNDO, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        MakeTables();
        QString error;
        right.m_useDbTransaction = k.transaction ? 1 : 0;
        EXPECT_EQ(Run(k.option, &error), 0);
        right.m_useDbTransaction = 1;
        const QString report = ReportText();
        if (!k.transaction) {
            // Every statement committed on its own, whatever the engine.
            EXPECT_EQ(Count(), L("49"));
            EXPECT_TRUE(error.endsWith(L(" The 49 rows inserted before the failure stay in the "
                                         "table. The 3 rows it held before were deleted by the "
                                         "clear.")))
                << error.toStdString();
            EXPECT_TRUE(report.contains(L("&nbsp;49 ( from 100 )&nbsp;"))) << report.toStdString();
            continue;
        }
        if (!Keeps()) {
            // The controls: everything undone, the target's own rows kept.
            EXPECT_TRUE(error.endsWith(L(" The changes of this job were rolled back.")))
                << error.toStdString();
            EXPECT_EQ(Count(), L("3"));
            EXPECT_TRUE(report.contains(L("&nbsp;0 ( from 100 )&nbsp;"))) << report.toStdString();
            continue;
        }
        EXPECT_FALSE(error.contains(L("rolled back"))) << error.toStdString();
        if (k.option == 1) {
            // Refused before anything was written.
            EXPECT_EQ(error, KQMigrationClearRefusedText(KQGetTableUndo(&right, L("kqnu_m"))));
            EXPECT_TRUE(error.contains(KeepsText("kqnu_m"))) << error.toStdString();
            EXPECT_EQ(Count(), L("3"));
            EXPECT_EQ(Count("id > 1000"), L("3"));
            EXPECT_TRUE(report.contains(L("&nbsp;0 ( from 0 )&nbsp;"))) << report.toStdString();
            continue;
        }
        const bool cleared = k.option != 0;
        EXPECT_EQ(Count("id < 50"), L("49"));
        EXPECT_EQ(Count("id > 1000"), cleared ? L("0") : L("3"));
        QString stays =
            L(" 49 of 100 rows were copied; ") + KeepsText("kqnu_m") + L(", so they stay.");
        if (cleared)
            stays += L(" The 3 rows it held before were deleted by the clear and cannot be "
                       "brought back.");
        EXPECT_TRUE(error.endsWith(stays)) << error.toStdString();
        EXPECT_TRUE(report.contains(L("&nbsp;49 ( from 100 )&nbsp;"))) << report.toStdString();
    }
}

// The target's session ends in the middle of the copy (killed by another session): where the
// table keeps each change at once, the rows copied and the clear stay, and the message says so;
// where it can undo, the failed rollback leaves that unknown, never "rolled back".
TEST_P(NoUndoMigration, ASessionKilledMidCopySaysWhatTheTargetHolds)
{
    Drop();
    const bool maria = GetParam().dbms == std::string("MariaDB");
    Make(left, "kqnu_m", L("id INTEGER PRIMARY KEY, v INTEGER"));
    Exec(*left.Database(),
         maria ? L("INSERT INTO kqnu_m SELECT seq, seq FROM seq_1_to_20000")
               : L("INSERT INTO kqnu_m SELECT g, g FROM generate_series(1, 20000) g"));
    Make(right, "kqnu_m", L("id INTEGER PRIMARY KEY, v INTEGER"),
         {L("100001, 1"), L("100002, 2"), L("100003, 3")});
    ASSERT_EQ(KQWriteMigrationReportHead(Report(), nullptr, nullptr), 1);
    KQConnection killer;
    ASSERT_EQ(killer.Open(right.m_dataSourceName), 1);

    KQTableInfo s;
    s.m_connection = &left;
    s.m_kind = KQ_OBJ_TABLE;
    s.m_name = L("kqnu_m");
    KQTableInfo t = s;
    t.m_connection = &right;
    KQLongOperationContext context;
    KQAutoCopyArgs args;
    args.firstTable = &s;
    args.secondTable = &t;
    args.data = 1;
    args.option = KQ_MIGRATE_CLEAR_WITHOUT_UNDO;
    args.context = &context;
    args.reportFile = Report();
    int result = -1;
    std::thread job([&] { result = KQMigrateTable(args); });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (context.progressState().GetDone() < 50 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Every session of the job on the target: its own and a bulk route's.
    if (maria) {
        const QString sessions =
            First(killer, L("SELECT GROUP_CONCAT(ID) FROM information_schema.PROCESSLIST "
                            "WHERE DB = DATABASE() AND ID <> CONNECTION_ID()"));
        for (const QString& id : sessions.split(QLatin1Char(','), Qt::SkipEmptyParts))
            ExecQuiet(*killer.Database(), L("KILL CONNECTION %1").arg(id));
    } else {
        Exec(*killer.Database(),
             L("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
               "WHERE datname = current_database() AND pid <> pg_backend_pid()"));
    }
    job.join();
    EXPECT_EQ(result, 0);
    const QString error = context.errorText();
    const QString own = First(killer, L("SELECT COUNT(*) FROM kqnu_m WHERE id > 100000"));
    const int copied = First(killer, L("SELECT COUNT(*) FROM kqnu_m WHERE id <= 20000")).toInt();
    if (Keeps()) {
        EXPECT_FALSE(error.contains(L("rolled back"))) << error.toStdString();
        EXPECT_EQ(own, L("0"));
        EXPECT_GE(copied, 50);
        EXPECT_LT(copied, 20000);
        // The statement the kill cut off may have been done by the server.
        const QRegularExpression said(
            L(" (\\d+) of 20000 rows were copied; %1, so they stay\\. The 3 rows it held before "
              "were deleted by the clear and cannot be brought back\\.$")
                .arg(QRegularExpression::escape(KeepsText("kqnu_m"))));
        const QRegularExpressionMatch m = said.match(error);
        ASSERT_TRUE(m.hasMatch()) << error.toStdString();
        EXPECT_GE(copied, m.captured(1).toInt());
        EXPECT_LE(copied, m.captured(1).toInt() + 1);
        EXPECT_TRUE(ReportText().contains(L("&nbsp;%1 ( from 20000 )&nbsp;").arg(m.captured(1))));
    } else {
        // The server ended the session and its transaction with it. psqlODBC answers the
        // rollback of the lost session as done (true: the server undid it); MariaDB's driver
        // answers it failed, and the job then cannot tell.
        EXPECT_EQ(own, L("3"));
        EXPECT_EQ(copied, 0);
        EXPECT_TRUE(error.endsWith(L(" The changes of this job were rolled back.")) ||
                    (error.contains(L("The rollback failed: whether the ")) &&
                     error.endsWith(L(" and the 3 rows the clear deleted were undone in the "
                                      "table 'kqnu_m' is not known."))))
            << error.toStdString();
    }
    // The target's own connection is gone: the table goes through the other one.
    ExecQuiet(*killer.Database(), L("DROP TABLE kqnu_m"));
}

// Copy of marked rows: two UPDATEs, then an INSERT that meets a row inserted since the
// comparison.
TEST_P(NoUndo, CopyOfMarkedRowsCountsTheRowsThatStay)
{
    Make(right, "kqnu_c", L("id INTEGER NOT NULL PRIMARY KEY, v VARCHAR(10)"),
         {L("1, 'r'"), L("2, 'r'"), L("3, 'r'")});
    KQTableInfo lt, rt;
    DescribeTable(rt, &right, L("kqnu_c"), {L("id"), L("v")}, L("id"));
    KQGridData source, target;
    for (const QString& n : {L("id"), L("v")}) {
        source.InsertColumn(-1, n);
        target.InsertColumn(-1, n);
    }
    target.ownerColumnNames = QStringList{L("id")};
    const auto pair = [&](int id, bool insert) {
        const QStringList from{QString::number(id), L("L")};
        const QStringList to =
            insert ? QStringList{QString(), QString()} : QStringList{QString::number(id), L("r")};
        source.store.AddRow(&from, source.store.GetRowCount(), insert ? 222 : 111, 0);
        target.store.AddRow(&to, target.store.GetRowCount(),
                            insert ? KQ_MARK_PLACEHOLDER : KQ_MARK_DIFFERENT, 0);
    };
    pair(1, false);
    pair(2, false);
    pair(5, true);
    Exec(*right.Database(), L("INSERT INTO kqnu_c VALUES (5, 'x')"));

    KQCopyRowsJob job;
    job.left = &lt;
    job.right = &rt;
    job.leftList = &source;
    job.rightList = &target;
    job.direction = 2;
    job.rows = {0, 1, 2};
    const KQCopyRowsResult r = KQCopyMarkedRows(job);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.failingRow, 2);
    if (Keeps()) {
        EXPECT_FALSE(r.rolledBack);
        EXPECT_EQ(r.done, (std::vector<int>{0, 1}));
        EXPECT_TRUE(r.Message().endsWith(L("2 of 3 marked rows were copied; ") +
                                         KeepsText("kqnu_c") + L(", so they stay.")))
            << r.Message().toStdString();
        EXPECT_EQ(Rows(right, "kqnu_c"), L("1L,2L,3r,5x"));
    } else {
        EXPECT_TRUE(r.rolledBack);
        EXPECT_TRUE(r.done.empty());
        EXPECT_TRUE(r.Message().endsWith(L("0 of 3 marked rows were copied. The changes of this "
                                           "run were rolled back.")))
            << r.Message().toStdString();
        EXPECT_EQ(Rows(right, "kqnu_c"), L("1r,2r,3r,5x"));
    }
}

// Write-back of both edited sides: the left side runs, the right row is gone since the
// comparison.
TEST_P(NoUndo, WriteBackKeepsTheSideThatStays)
{
    Make(left, "kqnu_e", L("id INTEGER PRIMARY KEY, v VARCHAR(10)"), {L("1, 'a'")});
    Make(right, "kqnu_e", L("id INTEGER PRIMARY KEY, v VARCHAR(10)"), {L("1, 'a'")});
    KQTableInfo tables[2];
    KQRowStatement st[2];
    KQEditedSide sides[2];
    const char* sql[2] = {"UPDATE kqnu_e SET v = 'L' WHERE id = 1",
                          "UPDATE kqnu_e SET v = 'R' WHERE id = 9"};
    for (int side = 0; side < 2; ++side) {
        tables[side].m_connection = side == 0 ? &left : &right;
        tables[side].m_kind = KQ_OBJ_TABLE;
        tables[side].m_name = L("kqnu_e");
        st[side].kind = KQRowChangeKind::Update;
        st[side].status = KQRowChangeStatus::Ready;
        st[side].sql = L(sql[side]);
        sides[side].edited = true;
        sides[side].table = &tables[side];
        sides[side].statement = &st[side];
    }
    const KQWriteEditedResult r = KQWriteEditedRows(sides[0], sides[1]);
    EXPECT_EQ(r.failingSide, 1);
    EXPECT_EQ(r.outcome[1], KQEditOutcome::RolledBack);
    EXPECT_FALSE(r.saved[1]);
    if (Keeps()) {
        EXPECT_EQ(r.outcome[0], KQEditOutcome::Kept);
        EXPECT_TRUE(r.saved[0]);
        EXPECT_TRUE(r.Details().endsWith(L("\r\nThe left side was saved: ") + KeepsText("kqnu_e") +
                                         L(", so its change stays.")))
            << r.Details().toStdString();
        EXPECT_EQ(Rows(left, "kqnu_e"), L("1L"));
    } else {
        EXPECT_EQ(r.outcome[0], KQEditOutcome::RolledBack);
        EXPECT_FALSE(r.saved[0]);
        EXPECT_FALSE(r.Details().contains(L("saved"))) << r.Details().toStdString();
        EXPECT_EQ(Rows(left, "kqnu_e"), L("1a"));
    }
}

// A saved synchronization applied "up to the first error": an UPDATE and an INSERT run, the
// next INSERT meets a row that is there.
TEST_P(NoUndo, AppliedFileCountsTheCommandsThatStay)
{
    Make(right, "kqnu_a", L("id INTEGER PRIMARY KEY, v VARCHAR(10)"), {L("100, 'r'")});
    QByteArray bytes;
    for (const char* text :
         {"UPDATE kqnu_a SET v = 'u' WHERE id = 100", "INSERT INTO kqnu_a (id, v) VALUES (1, 'n')",
          "INSERT INTO kqnu_a (id, v) VALUES (100, 'n')"}) {
        KQSqlCommandInfo c;
        c.SetText(L(text));
        ASSERT_EQ(c.AppendTo(bytes), 1);
    }
    const QString file = dir.filePath(L("run.bsq"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    }
    KQTableInfo source, target;
    source.m_connection = &left;
    target.m_connection = &right;
    source.m_name = target.m_name = L("kqnu_a");
    KQSyncOptions o;
    o.direction = 2;
    o.leftTable = &source;
    o.rightTable = &target;
    o.errorMode = 2;
    o.writeReport = 1;
    o.reportPath = Report();
    QString error, sql;
    EXPECT_EQ(KQApplySavedSql(&target, file, 0, &error, &sql, &o), 0);
    const int standing = Keeps() ? 2 : 0;
    EXPECT_EQ(o.synchronizedCount, standing);
    QFile f(o.reportPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString report = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(report.contains(
        L("<TR><TH width=130>&nbsp;Total synchronized:&nbsp;</TH><TH>&nbsp;%1&nbsp;</TH>")
            .arg(standing)))
        << report.toStdString();
    if (Keeps()) {
        const QString stays =
            L("2 commands were applied; ") + KeepsText("kqnu_a") + L(", so they stay.");
        EXPECT_TRUE(error.endsWith(L("\r\n") + stays)) << error.toStdString();
        QString escaped = stays;
        escaped.replace(L("'"), L("&#39;"));
        EXPECT_TRUE(report.contains(escaped)) << report.toStdString();
        EXPECT_EQ(Rows(right, "kqnu_a"), L("1n,100u"));
    } else {
        EXPECT_TRUE(error.endsWith(L("\r\nNothing was applied: the run was rolled back.")))
            << error.toStdString();
        EXPECT_EQ(Rows(right, "kqnu_a"), L("100r"));
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, NoUndo, testing::ValuesIn(kTargets),
                         [](const testing::TestParamInfo<Target>& i) {
                             return std::string(i.param.label);
                         });
INSTANTIATE_TEST_SUITE_P(Targets, NoUndoMigration, testing::ValuesIn(kTargets),
                         [](const testing::TestParamInfo<Target>& i) {
                             return std::string(i.param.label);
                         });

} // namespace
