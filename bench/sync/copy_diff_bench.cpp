// The copy of every differing row to the right side after a data comparison, against the same
// statements run plainly, per data-source pair (SQLite and PostgreSQL of the test servers):
//   (a) KQCopyMarkedRows of every marked left row to the right, with a long-operation context
//       as the dialog gives it: one transaction, each UPDATE and DELETE counted first, every
//       value bound, every statement registered for Stop;
//   (b) the statement texts of a script-mode run over the same marks, executed in one
//       transaction with ExecDirect, each UPDATE and DELETE preceded by its SELECT COUNT(*).
// The left table has 100,000 rows; the right one, made anew before each run, differs in
// 10,000 of them, lacks 2,000 and has 2,000 more. Each phase runs three times, alternating;
// the medians are compared (a within 1.5 times b), and after each copy the two tables must
// compare identical.
//
// Run: scripts/testdb start build/dev/testdb; build/dev/bin/copy_diff_bench [rows [pair]]
// where pair is sqlite or postgresql (default: both).

#include "compare/datacompare.h"
#include "compare/progress.h"
#include "compare/stop.h"
#include "core/sqlite/sqlitedb.h"
#include "dbaccess/connection.h"
#include "dbaccess/names.h"
#include "dbaccess/schema/tableinfo.h"
#include "sync/longoperation.h"
#include "sync/rowsync.h"

#include "bench/support/childprocess.h"
#include "bench/support/timing.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QString kTable = QStringLiteral("kq32_bench");

bool Exec(KQConnection& c, const QString& sql)
{
    QString error;
    if (c.ExecDirect(sql, &error) == 1)
        return true;
    std::fprintf(stderr, "failed: %s\n%s\n", qPrintable(sql.left(300)), qPrintable(error));
    return false;
}

// One side's table: rows 1..n; the right side lacks every 50th, has 2% more at the end and
// another name in every 10th.
bool MakeTable(KQConnection& c, bool postgres, bool right, int rows)
{
    c.ExecDirect(QStringLiteral("DROP TABLE ") + kTable, nullptr);
    if (!Exec(c, QStringLiteral("CREATE TABLE %1 (id BIGINT NOT NULL PRIMARY KEY, name "
                                "VARCHAR(40), amount NUMERIC(12,2), code VARCHAR(10))")
                     .arg(kTable)))
        return false;
    const int last = right ? rows + rows / 50 : rows;
    const QString name =
        right ? QStringLiteral("CASE WHEN x % 10 = 1 THEN 'other ' ELSE 'name ' END || x")
              : QStringLiteral("'name ' || x");
    const QString where =
        right ? QStringLiteral("x > %1 OR x % 50 <> 0").arg(rows) : QStringLiteral("1 = 1");
    const QString values = QStringLiteral("x, %1, (x % 10000) / 100.0, 'c' || (x % 100)").arg(name);
    if (postgres)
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
    Pair(const QString& leftDsn, const QString& rightDsn, bool postgres, int rows)
        : m_postgres(postgres), m_rows(rows)
    {
        m_ok = m_left.Open(leftDsn) == 1 && m_right.Open(rightDsn) == 1 &&
               MakeTable(m_left, postgres, false, rows);
    }
    bool ok() const { return m_ok; }

    // A fresh right table, compared; the marked rows.
    bool Prepare(std::vector<int>* rows)
    {
        if (!MakeTable(m_right, m_postgres, true, m_rows))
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

    size_t marked() const { return m_marked; }

private:
    bool m_postgres;
    int m_rows;
    bool m_ok = false;
    KQConnection m_left, m_right;
    KQTableInfo m_lt, m_rt;
    KQDataCompareResult m_result;
    size_t m_marked = 0;
};

bool RunPair(const char* title, const QString& leftDsn, const QString& rightDsn, bool postgres,
             int rows)
{
    Pair pair(leftDsn, rightDsn, postgres, rows);
    if (!pair.ok()) {
        std::fprintf(stderr, "%s: cannot open or make the tables\n", title);
        return false;
    }
    std::vector<double> copy, plain;
    bool ok = true;
    for (int run = 0; run < 3 && ok; ++run) {
        bool a = false, b = false;
        copy.push_back(pair.Copy(&a));
        plain.push_back(pair.Plain(&b));
        ok = a && b;
    }
    if (!ok) {
        std::fprintf(stderr, "%s: a run failed or left the tables different\n", title);
        return false;
    }
    const double c = Median(copy), p = Median(plain);
    std::printf("%s: %d rows, %zu marked: copy %.3f s, plain statements %.3f s, ratio %.2f %s\n",
                title, rows, pair.marked(), c, p, c / p, c <= 1.5 * p ? "ok" : "TOO SLOW");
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
    bool ok = true;
    if (only.isEmpty() || only == "sqlite")
        ok = RunPair("SQLite", QStringLiteral("KQ_SQLite_Left"), QStringLiteral("KQ_SQLite_Right"),
                     false, rows) &&
             ok;
    if (only.isEmpty() || only == "postgresql")
        ok = RunPair("PostgreSQL", QStringLiteral("KQ_PostgreSQL_Left"),
                     QStringLiteral("KQ_PostgreSQL_Right"), true, rows) &&
             ok;
    return ok ? 0 : 1;
}
