// The data comparison against a plain read of the same rows, per data-source pair (SQLite and
// PostgreSQL of the test servers): time and peak memory of
//   (a) both tables read in parallel, each on its own connection, with the comparison's SELECT
//       texts and block size, nothing converted or kept;
//   (b) the comparison with the default data options (every row kept);
//   (c) the comparison without identical rows (different and one-sided rows kept).
// Each phase runs three times, alternating, after a warm-up read; the medians are compared.
//
// Run: scripts/testdb start build/dev/testdb; build/dev/bin/data_compare_bench [rows [pair]]
// where pair is sqlite or postgresql (default: both).

#include "compare/datacompare.h"
#include "compare/datamerge.h"
#include "compare/progress.h"
#include "compare/stop.h"
#include "core/sqlite/sqlitedb.h"
#include "dbaccess/connection.h"
#include "dbaccess/odbc/cursor.h"
#include "dbaccess/rows/recordset.h"
#include "dbaccess/schema/tableinfo.h"

#include <QCoreApplication>
#include <QFile>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

const QString kTable = QStringLiteral("kq11_bench");

long long StatusKb(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::stoll(line.substr(key.size()));
    return -1;
}

// Resets the peak and answers the resident size in bytes.
long long StartMemory()
{
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    return StatusKb("VmRSS") * 1024;
}

long long PeakMemory()
{
    return StatusKb("VmHWM") * 1024;
}

bool Exec(KQConnection& c, const QString& sql)
{
    QString error;
    if (c.ExecDirect(sql, &error) == 1)
        return true;
    std::fprintf(stderr, "failed: %s\n%s\n", qPrintable(sql), qPrintable(error));
    return false;
}

long long Count(KQConnection& c, const QString& sql)
{
    try {
        odbc::Cursor cursor(*c.Database(), sql);
        if (cursor.next())
            return cursor.text(0).value_or(QString()).toLongLong();
    } catch (const std::exception&) {
    }
    return -1;
}

// The rows of one side, made once with set-based SQL.
bool MakeTable(KQConnection& c, bool postgres, bool leftSide, int rows)
{
    const QString missing = leftSide ? QStringLiteral("200") : QStringLiteral("100");
    const QString extra =
        leftSide ? QStringLiteral("0") : QStringLiteral("CASE WHEN x % 300 = 0 THEN 1 ELSE 0 END");
    const QString where = QStringLiteral("x % 300 <> ") + missing;
    long long expected = 0;
    for (int x = 1; x <= rows; ++x)
        expected += x % 300 != missing.toInt();
    if (Count(c, QStringLiteral("SELECT COUNT(*) FROM ") + kTable) == expected &&
        Count(c, QStringLiteral("SELECT MAX(id) FROM ") + kTable) <= rows)
        return true;
    std::printf("making %s %s table of %lld rows\n", postgres ? "PostgreSQL" : "SQLite",
                leftSide ? "left" : "right", expected);
    QString error;
    c.ExecDirect(QStringLiteral("DROP TABLE ") + kTable, &error);
    if (!Exec(c,
              QStringLiteral(
                  "CREATE TABLE %1 (id BIGINT PRIMARY KEY, name VARCHAR(40), amount NUMERIC(12,2), "
                  "ts TIMESTAMP, val DOUBLE PRECISION, big BIGINT, code VARCHAR(10))")
                  .arg(kTable)))
        return false;
    const QString values = postgres
                               ? QStringLiteral("x, 'name ' || x, (x % 10000) / 100.0 + %1, "
                                                "TIMESTAMP '2020-01-01' + x * INTERVAL '1 second', "
                                                "x * 0.5, x * 1000, 'c' || (x % 100)")
                                     .arg(extra)
                               : QStringLiteral("x, 'name ' || x, (x % 10000) / 100.0 + %1, "
                                                "datetime('2020-01-01', '+' || x || ' seconds'), "
                                                "x * 0.5, x * 1000, 'c' || (x % 100)")
                                     .arg(extra);
    if (postgres)
        return Exec(
            c, QStringLiteral("INSERT INTO %1 SELECT %2 FROM generate_series(1, %3) x WHERE %4")
                   .arg(kTable, values)
                   .arg(rows)
                   .arg(where));
    return Exec(c,
                QStringLiteral(
                    "INSERT INTO %1 WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c "
                    "WHERE x < %3) SELECT %2 FROM c WHERE %4")
                    .arg(kTable, values)
                    .arg(rows)
                    .arg(where));
}

void Describe(KQTableInfo& t, KQConnection* c)
{
    t.m_connection = c;
    t.m_name = kTable;
    t.m_kind = 7;
    int i = 0;
    for (const char* f : {"id", "name", "amount", "ts", "val", "big", "code"}) {
        KQTableField field;
        field.name = QString::fromLatin1(f);
        field.selectIndex = static_cast<std::int16_t>(i);
        field.ordinal = static_cast<std::int16_t>(i + 1);
        t.AddField(field);
        ++i;
    }
    t.m_orderBy.Add(QStringLiteral("id"), 0);
}

// The CPU time of the whole process so far (every thread), in seconds.
double ProcessCpu()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Figures
{
    double seconds = 0;
    double cpu = 0;
    long long peakGrowth = 0;
    long long keptBytes = 0;
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

long long MedianL(std::vector<long long> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

long long KeptBytes(const KQDataCompareResult& r)
{
    long long bytes = 0;
    for (const KQGridData* g : {r.left.get(), r.right.get()})
        bytes += static_cast<long long>(g->store.GetKeptBytes());
    return bytes;
}

class Pair
{
public:
    Pair(const QString& leftDsn, const QString& rightDsn, bool postgres, int rows)
        : m_postgres(postgres), m_rows(rows)
    {
        m_ok = m_left.Open(leftDsn) == 1 && m_right.Open(rightDsn) == 1 &&
               m_readLeft.Open(leftDsn) == 1 && m_readRight.Open(rightDsn) == 1;
        m_ok = m_ok && MakeTable(m_left, postgres, true, rows) &&
               MakeTable(m_right, postgres, false, rows);
        Describe(m_lt, &m_left);
        Describe(m_rt, &m_right);
        if (m_ok) {
            KQMergeSetup setup;
            setup.left = &m_lt;
            setup.right = &m_rt;
            setup.rowIdentifiers = true; // as the comparison run reads them
            KQDataMerge merge(setup, nullptr, nullptr);
            merge.Prepare();
            m_selects[0] = merge.Side(0).select;
            m_selects[1] = merge.Side(1).select;
        }
    }
    bool ok() const { return m_ok; }

    Figures PlainRead()
    {
        Figures f;
        const long long before = StartMemory();
        const double cpu = ProcessCpu();
        const auto start = std::chrono::steady_clock::now();
        auto read = [](KQConnection* c, QString sql) {
            // The cursor as the comparison's recordsets set it up.
            odbc::Cursor cursor(*c->Database(), sql, KQRecordset::CursorOptionsFor(c->m_dbType));
            while (cursor.next()) {
            }
        };
        std::thread a(read, &m_readLeft, m_selects[0]);
        std::thread b(read, &m_readRight, m_selects[1]);
        a.join();
        b.join();
        f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        f.cpu = ProcessCpu() - cpu;
        f.peakGrowth = PeakMemory() - before;
        return f;
    }

    Figures Compare(bool identical, bool* countsRight)
    {
        Figures f;
        const long long before = StartMemory();
        const double cpu = ProcessCpu();
        const auto start = std::chrono::steady_clock::now();
        {
            KQDataCompareJob job;
            job.left = &m_lt;
            job.right = &m_rt;
            job.options.nDataShowIdentical = identical ? 1 : 0;
            AtomicCompareProgress progress;
            KQCompareStop stop;
            KQDataCompareResult result;
            KQRunDataComparison(job, progress, stop, result);
            f.seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            f.cpu = ProcessCpu() - cpu;
            f.peakGrowth = PeakMemory() - before;
            f.keptBytes = KeptBytes(result);
            long long diff = 0, lonly = 0, ronly = 0;
            for (int x = 1; x <= m_rows; ++x) {
                diff += x % 300 == 0;
                lonly += x % 300 == 100;
                ronly += x % 300 == 200;
            }
            *countsRight = result.outcome == KQCompareOutcome::Complete &&
                           result.different == diff && result.leftOnly == lonly &&
                           result.rightOnly == ronly;
            if (!*countsRight)
                std::printf(
                    "  counts: different %lld/%lld left only %lld/%lld right only %lld/%lld\n",
                    static_cast<long long>(result.different), diff,
                    static_cast<long long>(result.leftOnly), lonly,
                    static_cast<long long>(result.rightOnly), ronly);
        }
        return f;
    }

private:
    bool m_postgres;
    int m_rows;
    bool m_ok = false;
    KQConnection m_left, m_right, m_readLeft, m_readRight;
    KQTableInfo m_lt, m_rt;
    QString m_selects[2];
};

bool RunPair(const char* name, const QString& leftDsn, const QString& rightDsn, bool postgres,
             int rows)
{
    std::printf("== %s, %d rows\n", name, rows);
    Pair pair(leftDsn, rightDsn, postgres, rows);
    if (!pair.ok()) {
        std::printf("  cannot prepare the pair\n");
        return false;
    }
    pair.PlainRead(); // warm-up
    std::vector<double> ta, tb, tc, ca, cb, cc;
    std::vector<long long> ma, mb, mc, kb, kc;
    bool counts = true;
    for (int i = 0; i < 3; ++i) {
        const Figures a = pair.PlainRead();
        ta.push_back(a.seconds);
        ca.push_back(a.cpu);
        ma.push_back(a.peakGrowth);
        bool ok = false;
        const Figures b = pair.Compare(true, &ok);
        counts = counts && ok;
        tb.push_back(b.seconds);
        cb.push_back(b.cpu);
        mb.push_back(b.peakGrowth);
        kb.push_back(b.keptBytes);
        const Figures c = pair.Compare(false, &ok);
        counts = counts && ok;
        tc.push_back(c.seconds);
        cc.push_back(c.cpu);
        mc.push_back(c.peakGrowth);
        kc.push_back(c.keptBytes);
    }
    const double a = Median(ta), b = Median(tb), c = Median(tc);
    const long long pa = MedianL(ma), pb = MedianL(mb), pc = MedianL(mc), keptB = MedianL(kb),
                    keptC = MedianL(kc);
    const bool timeB = b <= 1.3 * a, timeC = c <= 1.3 * a;
    const bool memB = pb <= 2 * keptB, memC = pc <= pa + 2 * keptC;
    // The process's CPU time beside the wall time: this machine's speed varies from second to
    // second, and the CPU time shows the work each phase does.
    std::printf("  (a) plain read   %.3f s, cpu %.2f s, peak +%lld MB\n", a, Median(ca), pa >> 20);
    std::printf("  (b) all rows     %.3f s (%.2f x) %s, cpu %.2f s, peak +%lld MB, kept %lld MB %s\n",
                b, b / a, timeB ? "ok" : "SLOW", Median(cb), pb >> 20, keptB >> 20,
                memB ? "ok" : "OVER");
    std::printf("  (c) no identical %.3f s (%.2f x) %s, cpu %.2f s, peak +%lld MB, kept %lld MB %s\n",
                c, c / a, timeC ? "ok" : "SLOW", Median(cc), pc >> 20, keptC >> 20,
                memC ? "ok" : "OVER");
    std::printf("  counts %s\n", counts ? "ok" : "WRONG");
    return timeB && timeC && memB && memC && counts;
}

} // namespace

int main(int argc, char** argv)
{
    KQSqliteStartup();
    if (!qEnvironmentVariableIsSet("ODBCINI")) {
        QByteArray state = qgetenv("KQ_TEST_DB_STATE");
        if (state.isEmpty())
            state = KQ_TESTDB_STATE_DEFAULT;
        qputenv("ODBCSYSINI", state);
        qputenv("ODBCINI", state + "/user-odbc.ini");
    }
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 1000000;
    if (!QFile::exists(QString::fromLocal8Bit(qgetenv("ODBCINI")))) {
        std::fprintf(stderr, "no test data sources: run scripts/testdb start first\n");
        return 2;
    }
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
