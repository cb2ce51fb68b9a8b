// The copy of every differing row to the right side after a data comparison, against the same
// statements run plainly and against the DBMS's own client doing the same work, per data-source
// pair (SQLite, PostgreSQL and MariaDB of the test servers):
//   (a) KQCopyMarkedRows of every marked left row to the right, with a long-operation context
//       as the dialog gives it: one transaction, an UPDATE or DELETE that pins the key run
//       without a count, each statement shape prepared once, every value bound, every
//       statement registered for Stop;
//   (b) the statement texts of a script-mode run over the same marks, executed in one
//       transaction with ExecDirect, each UPDATE and DELETE preceded by its SELECT COUNT(*);
//   (c) the floor: the target's own client loads the rows to copy (and the keys to delete)
//       from files into temporary tables and runs one DELETE and one upsert in one
//       transaction (psql \copy + INSERT ... ON CONFLICT, mariadb LOAD DATA LOCAL INFILE +
//       INSERT ... ON DUPLICATE KEY UPDATE, sqlite3 .import + INSERT ... ON CONFLICT); the
//       files are written before the clock starts.
// The left table has 100,000 rows; the right one, made anew before each run, differs in a
// tenth of them, lacks a fiftieth and has a fiftieth more (with "all" as the third argument
// every row differs). Each phase runs three times, alternating; the medians are compared (a
// within 1.5 times b; a against c printed as a ratio), and after each copy the two tables must
// compare identical. With "noplain" as the fourth argument (b) is left out (at a million rows
// it takes minutes a run), and so is the judgement.
//
// Run: scripts/testdb start build/dev/testdb;
//      build/dev/bin/copy_diff_bench [rows [pair [all|some [noplain]]]]
// where pair is sqlite, postgresql or mariadb (default: every one).

#include "compare/merge/datacompare.h"
#include "dbaccess/jobs/progress.h"
#include "dbaccess/jobs/stop.h"
#include "core/sqlite/sqlitedb.h"
#include "dbaccess/connection.h"
#include "dbaccess/names.h"
#include "dbaccess/schema/tableinfo.h"
#include "sync/longoperation.h"
#include "sync/rows/rowsync.h"

#include "bench/support/childprocess.h"
#include "bench/support/dbclient.h"
#include "bench/support/sqlexec.h"
#include "bench/support/timing.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QString kTable = QStringLiteral("kq32_bench");

using kqbench::Exec;

// One side's table: rows 1..n; the right side lacks every 50th, has 2% more at the end and
// another name in every 10th (in every row with all).
bool MakeTable(KQConnection& c, const QString& dbms, bool right, int rows, bool all)
{
    c.ExecDirect(QStringLiteral("DROP TABLE ") + kTable, nullptr);
    const bool maria = dbms == QLatin1String("MariaDB");
    if (!Exec(c, QStringLiteral("CREATE TABLE %1 (id BIGINT NOT NULL PRIMARY KEY, name "
                                "VARCHAR(40), amount NUMERIC(12,2), code VARCHAR(10))%2")
                     .arg(kTable, maria ? QStringLiteral(" ENGINE=InnoDB CHARACTER SET utf8mb4")
                                        : QString())))
        return false;
    const int last = right ? rows + rows / 50 : rows;
    const QString x = maria ? QStringLiteral("seq") : QStringLiteral("x");
    const QString other = all ? QStringLiteral("1 = 1") : QStringLiteral("%1 % 10 = 1").arg(x);
    const QString name =
        maria ? (right ? QStringLiteral("CONCAT(CASE WHEN %1 THEN 'other ' ELSE 'name ' END, seq)")
                             .arg(other)
                       : QStringLiteral("CONCAT('name ', seq)"))
              : (right ? QStringLiteral("CASE WHEN %1 THEN 'other ' ELSE 'name ' END || x").arg(other)
                       : QStringLiteral("'name ' || x"));
    const QString where = right ? QStringLiteral("%1 > %2 OR %1 % 50 <> 0").arg(x).arg(rows)
                                : QStringLiteral("1 = 1");
    if (maria)
        return Exec(c, QStringLiteral("INSERT INTO %1 SELECT seq, %2, (seq % 10000) / 100.0, "
                                      "CONCAT('c', seq % 100) FROM seq_1_to_%3 WHERE %4")
                           .arg(kTable, name)
                           .arg(last)
                           .arg(where));
    const QString values = QStringLiteral("x, %1, (x % 10000) / 100.0, 'c' || (x % 100)").arg(name);
    if (dbms == QLatin1String("PostgreSQL"))
        return Exec(c, QStringLiteral("INSERT INTO %1 SELECT %2 FROM generate_series(1, %3) x "
                                      "WHERE %4")
                           .arg(kTable, values)
                           .arg(last)
                           .arg(where));
    return Exec(c, QStringLiteral("INSERT INTO %1 WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL "
                                  "SELECT x + 1 FROM c WHERE x < %3) SELECT %2 FROM c WHERE %4")
                       .arg(kTable, values)
                       .arg(last)
                       .arg(where));
}

void Describe(KQTableInfo& t, KQConnection* c)
{
    t = KQTableInfo();
    t.m_connection = c;
    t.m_name = kTable;
    t.m_kind = 7;
    int i = 0;
    for (const char* f : {"id", "name", "amount", "code"}) {
        KQTableField field;
        field.name = QString::fromLatin1(f);
        field.selectIndex = static_cast<std::int16_t>(i);
        field.ordinal = static_cast<std::int16_t>(i + 1);
        t.AddField(field);
        ++i;
    }
    t.m_orderBy.Add(QStringLiteral("id"), 0);
}

// Keeps the statements of a script-mode run.
class StatementList : public KQScriptSink
{
public:
    bool WriteStatement(const QString& statement) override
    {
        statements.push_back(statement);
        return true;
    }
    std::vector<QString> statements;
};

using kqbench::Median;
using kqbench::Seconds;

class Pair
{
public:
    Pair(const QString& dbms, int rows, bool all)
        : m_dbms(dbms), m_rows(rows), m_all(all),
          m_client(dbms, QStringLiteral("KQ_%1_Right").arg(dbms))
    {
        m_ok = m_left.Open(QStringLiteral("KQ_%1_Left").arg(dbms)) == 1 &&
               m_right.Open(QStringLiteral("KQ_%1_Right").arg(dbms)) == 1 &&
               MakeTable(m_left, dbms, false, rows, false) && m_dir.isValid();
    }
    bool ok() const { return m_ok; }

    // A fresh right table, compared; the marked rows.
    bool Prepare(std::vector<int>* rows)
    {
        if (!MakeTable(m_right, m_dbms, true, m_rows, m_all))
            return false;
        Describe(m_lt, &m_left);
        Describe(m_rt, &m_right);
        KQDataCompareJob job;
        job.left = &m_lt;
        job.right = &m_rt;
        RecordingCompareProgress progress;
        KQCompareStop stop;
        KQRunDataComparison(job, progress, stop, m_result);
        rows->clear();
        for (int r = 0; r < m_result.left->store.GetRowCount(); ++r) {
            KQRow* row = m_result.left->store.GetRow(r);
            if (row->GetData() > 1000) {
                row->SetData(row->GetData() / 1000);
                rows->push_back(r);
            }
        }
        return true;
    }

    KQCopyRowsJob Job(const std::vector<int>& rows)
    {
        KQCopyRowsJob job;
        job.left = &m_lt;
        job.right = &m_rt;
        job.leftList = m_result.left.get();
        job.rightList = m_result.right.get();
        job.direction = 2;
        job.rows = rows;
        return job;
    }

    bool Identical()
    {
        QString error;
        return KQCompareDataSilent(&m_lt, &m_rt, KQComparisonOptions(), nullptr, nullptr, &error) ==
               1;
    }

    // (a)
    double Copy(bool* ok)
    {
        std::vector<int> rows;
        *ok = Prepare(&rows);
        // With the long-operation context the dialog gives it: every statement registered.
        KQLongOperationContext context;
        KQCopyRowsJob job = Job(rows);
        job.context = &context;
        const auto start = kqbench::Clock::now();
        const KQCopyRowsResult r = KQCopyMarkedRows(job);
        const double s = Seconds(start);
        if (!r.result || r.done.size() != rows.size()) {
            std::fprintf(stderr, "copy failed: %s\n%s\n", qPrintable(r.errorText),
                         qPrintable(r.statement.left(300)));
            *ok = false;
        }
        *ok = *ok && Identical();
        m_marked = rows.size();
        return s;
    }

    // (b)
    double Plain(bool* ok)
    {
        std::vector<int> rows;
        *ok = Prepare(&rows);
        StatementList script;
        KQCopyRowsJob job = Job(rows);
        job.script = &script;
        KQCopyMarkedRows(job);
        const QString name = KQGetQualifiedName(&m_right, kTable, 1);
        const auto start = kqbench::Clock::now();
        m_right.BeginTrans();
        for (const QString& sql : script.statements) {
            if (!sql.startsWith(QLatin1String("INSERT"))) {
                const int at = sql.indexOf(QLatin1String("WHERE ("));
                std::int64_t changed = 0;
                std::optional<std::int64_t> n;
                QString error;
                if (at < 0 ||
                    !m_right.ExecBound(QStringLiteral("SELECT COUNT(*) FROM ") + name +
                                           QLatin1Char(' ') + sql.mid(at),
                                       {}, &changed, &error, &n) ||
                    n.value_or(0) != 1) {
                    std::fprintf(stderr, "count failed: %s\n", qPrintable(error));
                    *ok = false;
                    break;
                }
            }
            if (!Exec(m_right, sql)) {
                *ok = false;
                break;
            }
        }
        m_right.CommitTrans();
        const double s = Seconds(start);
        *ok = *ok && Identical();
        return s;
    }

    // (c)
    double Floor(bool* ok)
    {
        std::vector<int> rows;
        *ok = Prepare(&rows) && WriteFiles(rows);
        if (!*ok)
            return 0;
        const QString upsert = m_dir.filePath(QStringLiteral("upsert.csv"));
        const QString gone = m_dir.filePath(QStringLiteral("gone.csv"));
        QStringList arguments;
        if (m_dbms == QLatin1String("PostgreSQL")) {
            arguments = {
                QStringLiteral("-1"), QStringLiteral("-c"),
                QStringLiteral("CREATE TEMP TABLE kq_rows (LIKE %1); CREATE TEMP TABLE kq_gone "
                               "(id BIGINT)")
                    .arg(kTable),
                QStringLiteral("-c"), QStringLiteral("\\copy kq_rows FROM '%1' CSV").arg(upsert),
                QStringLiteral("-c"), QStringLiteral("\\copy kq_gone FROM '%1' CSV").arg(gone),
                QStringLiteral("-c"),
                QStringLiteral("DELETE FROM %1 WHERE id IN (SELECT id FROM kq_gone); INSERT INTO "
                               "%1 SELECT * FROM kq_rows ON CONFLICT (id) DO UPDATE SET name = "
                               "EXCLUDED.name, amount = EXCLUDED.amount, code = EXCLUDED.code")
                    .arg(kTable)};
        } else if (m_dbms == QLatin1String("MariaDB")) {
            arguments = {
                QStringLiteral("--local-infile=1"), QStringLiteral("-e"),
                QStringLiteral(
                    "CREATE TEMPORARY TABLE kq_rows LIKE %1; CREATE TEMPORARY TABLE kq_gone (id "
                    "BIGINT); START TRANSACTION; LOAD DATA LOCAL INFILE '%2' INTO TABLE kq_rows "
                    "FIELDS TERMINATED BY ',' OPTIONALLY ENCLOSED BY '\"'; LOAD DATA LOCAL INFILE "
                    "'%3' INTO TABLE kq_gone; DELETE t FROM %1 t JOIN kq_gone g ON t.id = g.id; "
                    "INSERT INTO %1 SELECT * FROM kq_rows ON DUPLICATE KEY UPDATE name = "
                    "VALUES(name), amount = VALUES(amount), code = VALUES(code); COMMIT")
                    .arg(kTable, upsert, gone)};
        } else {
            arguments = {
                QStringLiteral("BEGIN"),
                QStringLiteral("CREATE TEMP TABLE kq_rows AS SELECT * FROM %1 WHERE 0").arg(kTable),
                QStringLiteral("CREATE TEMP TABLE kq_gone (id INTEGER)"), QStringLiteral(".mode csv"),
                QStringLiteral(".import %1 kq_rows").arg(upsert),
                QStringLiteral(".import %1 kq_gone").arg(gone),
                QStringLiteral("DELETE FROM %1 WHERE id IN (SELECT id FROM kq_gone)").arg(kTable),
                QStringLiteral("INSERT INTO %1 SELECT * FROM kq_rows WHERE true ON CONFLICT (id) DO "
                               "UPDATE SET name = excluded.name, amount = excluded.amount, code = "
                               "excluded.code")
                    .arg(kTable),
                QStringLiteral("COMMIT")};
        }
        const auto start = kqbench::Clock::now();
        *ok = m_client.Run(arguments);
        const double s = Seconds(start);
        // The client's own loads may store a value otherwise than the copy (SQLite's numeric
        // affinity keeps 12.0 as 12): said, not failed.
        if (*ok && !Identical())
            std::fprintf(stderr, "%s: the client's floor left values that compare otherwise\n",
                         qPrintable(m_dbms));
        return s;
    }

    size_t marked() const { return m_marked; }

private:
    // The rows the copy writes (its UPDATEs and INSERTs, from the left list) and the keys it
    // deletes (from the right list), as CSV files.
    bool WriteFiles(const std::vector<int>& rows)
    {
        QFile upsert(m_dir.filePath(QStringLiteral("upsert.csv")));
        QFile gone(m_dir.filePath(QStringLiteral("gone.csv")));
        if (!upsert.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            !gone.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        QTextStream up(&upsert);
        QTextStream del(&gone);
        const KQGridData* left = m_result.left.get();
        const KQGridData* right = m_result.right.get();
        for (const int r : rows) {
            const KQRowChangeKind kind = KQCopyRowChange(left, right, r);
            if (kind == KQRowChangeKind::Delete) {
                del << right->store.GetRow(r)->GetCell(0) << '\n';
                continue;
            }
            const KQRow* row = left->store.GetRow(r);
            for (int i = 0; i < row->GetCellCount(); ++i) {
                QString cell = row->GetCell(i);
                if (i > 0)
                    up << ',';
                up << '"' << cell.replace(QLatin1Char('"'), QStringLiteral("\"\"")) << '"';
            }
            up << '\n';
        }
        up.flush();
        del.flush();
        return up.status() == QTextStream::Ok && del.status() == QTextStream::Ok;
    }

    QString m_dbms;
    int m_rows;
    bool m_all;
    kqbench::DbClient m_client;
    QTemporaryDir m_dir;
    bool m_ok = false;
    KQConnection m_left, m_right;
    KQTableInfo m_lt, m_rt;
    KQDataCompareResult m_result;
    size_t m_marked = 0;
};

bool RunPair(const char* title, int rows, bool all, bool plainToo)
{
    Pair pair(QString::fromLatin1(title), rows, all);
    if (!pair.ok()) {
        std::fprintf(stderr, "%s: cannot open or make the tables\n", title);
        return false;
    }
    std::vector<double> copy, plain, floor;
    bool ok = true;
    for (int run = 0; run < 3 && ok; ++run) {
        bool a = false, b = false, f = false;
        copy.push_back(pair.Copy(&a));
        b = true;
        if (plainToo)
            plain.push_back(pair.Plain(&b));
        floor.push_back(pair.Floor(&f));
        ok = a && b && f;
    }
    if (!ok) {
        std::fprintf(stderr, "%s: a run failed or left the tables different\n", title);
        return false;
    }
    const double c = Median(copy), f = Median(floor);
    if (!plainToo) {
        std::printf("%s: %d rows, %zu marked: copy %.3f s (%.3f / %.3f / %.3f); the client's own "
                    "floor %.3f s (%.3f / %.3f / %.3f), copy/floor %.2f\n",
                    title, rows, pair.marked(), c, copy[0], copy[1], copy[2], f, floor[0],
                    floor[1], floor[2], c / f);
        return true;
    }
    const double p = Median(plain);
    std::printf("%s: %d rows, %zu marked: copy %.3f s, plain statements %.3f s, ratio %.2f %s; "
                "the client's own floor %.3f s, copy/floor %.2f\n",
                title, rows, pair.marked(), c, p, c / p, c <= 1.5 * p ? "ok" : "TOO SLOW", f,
                c / f);
    return c <= 1.5 * p;
}

} // namespace

int main(int argc, char** argv)
{
    KQSqliteStartup();
    kqbench::UseTestDataSources();
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 100000;
    if (!kqbench::HaveTestDataSources())
        return 2;
    const QByteArray only = argc > 2 ? QByteArray(argv[2]).toLower() : QByteArray();
    const bool all = argc > 3 && QByteArray(argv[3]) == "all";
    const bool plainToo = !(argc > 4 && QByteArray(argv[4]) == "noplain");
    bool ok = true;
    for (const char* dbms : {"SQLite", "PostgreSQL", "MariaDB"})
        if (only.isEmpty() || only == QByteArray(dbms).toLower())
            ok = RunPair(dbms, rows, all, plainToo) && ok;
    return ok ? 0 : 1;
}
