// The comparison of MariaDB tables per kind of key, read through MariaDB Connector/C in one
// streamed statement (KQNativeRead), or with KQ_NATIVE_READ=odbc set through Debian 12's MariaDB
// Connector/ODBC, which cannot stream, in pages (the fallback route): pairs keyed by an integer, by a DATETIME, by a composite text key, and
// without a key. For each kind, the comparison that keeps no identical rows (c) runs `runs` times,
// the kinds alternating in a rotating order; each prints its median and best time, process CPU,
// peak memory above its start, and the rows the server read for each row compared (its
// Handler_read_* counters, both sides' reads, counts and copies included), as ratios against
// the integer key. The rows read per row are measured at the full size and at a tenth of it:
// they stay the same when a read costs linear time. A second set of pairs holds 1,000 small rows
// followed by 1,300 rows with 200 KB values, to show that a page holds what its columns'
// declared sizes allow whatever the rows before it held.
//
// The program exits non-zero when a kind's best time is more than 1.5 times the integer key's,
// its rows read per row at the full size are more than 1.25 times (and 0.5 rows) those at a
// tenth, a peak lies more than 32 MB above its start (with 200 KB values: beside the rows the
// comparison keeps, some of which are large), or a comparison's counts are wrong.
//
// Run: scripts/testdb start build/release/testdb;
//      build/release/bin/mariadb_pages_bench [rows [runs [kinds]]]
// kinds: a comma-separated list of int, datetime, text, nokey, big (default: all of them).
// The server alone should run on the test instance: its counters are the server's.
// KQ_BENCH_TRACE=file writes the program's trace log there (timestamps of the reads' steps).

#include "bench/support/procmemory.h"
#include "compare/datacompare.h"
#include "controls/rowstore.h"
#include "compare/progress.h"
#include "compare/stop.h"
#include "core/appcontext.h"
#include "core/sqlite/sqlitedb.h"
#include "core/tracelog.h"
#include "platform/wintypes.h"
#include "dbaccess/connection.h"
#include "dbaccess/odbc/cursor.h"
#include "dbaccess/schema/tableinfo.h"

#include <QCoreApplication>
#include <QFile>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using kqbench::PeakMemory;
using kqbench::StartMemory;

bool Exec(KQConnection& c, const QString& sql)
{
    QString error;
    if (c.ExecDirect(sql, &error) == 1)
        return true;
    std::fprintf(stderr, "failed: %s\n%s\n", qPrintable(sql.left(300)), qPrintable(error));
    return false;
}

long long Number(KQConnection& c, const QString& sql)
{
    try {
        odbc::Cursor cursor(*c.Database(), sql);
        if (cursor.next())
            return cursor.text(0).value_or(QString()).toLongLong();
    } catch (const std::exception&) {
    }
    return -1;
}

// The rows the server has read since it started (every session's Handler_read_* counters).
long long ServerRowsRead(KQConnection& c)
{
    return Number(c, QStringLiteral("SELECT SUM(VARIABLE_VALUE) FROM "
                                    "information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME LIKE "
                                    "'HANDLER\\_READ\\_%'"));
}

double ProcessCpu()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A kind of pair: its key columns, how the rows make them, and whether rows pair by position
// (no key: the right side then lacks no row, only differs in values).
struct Kind
{
    const char* name;
    const char* keyColumns; // column definitions of the key (first in the table)
    const char* keyValues;  // their values of x
    const char* keyClause;  // ", PRIMARY KEY (...)" or ""
    QStringList keyFields;  // the key columns as descriptor fields
    bool big = false;       // the set with 200 KB values
};

// The other columns of every table, and their values of x; the right side differs in amount where
// x % 300 == 0.
const char* kColumns =
    "amount NUMERIC(12,2), val DOUBLE, big BIGINT, note VARCHAR(40), code VARCHAR(10)";
const QStringList kFields{"amount", "val", "big", "note", "code"};

QString Values(bool leftSide)
{
    return QStringLiteral("(x %% 10000) / 100.0 + %1, x * 0.5, x * 1000, CONCAT('note ', x), "
                          "CONCAT('c', x %% 100)")
        .arg(leftSide ? QStringLiteral("0") : QStringLiteral("IF(x %% 300 = 0, 1, 0)"))
        .replace(QStringLiteral("%%"), QStringLiteral("%"));
}

struct Expected
{
    long long different = 0, leftOnly = 0, rightOnly = 0, rows = 0;
};

// Keyed pairs: the right side lacks x % 300 == 100, the left side x % 300 == 200; without a key
// both hold every row. The big set's rows 1,001 and on hold 200 KB in payload.
Expected ExpectedOf(const Kind& k, int rows)
{
    Expected e;
    const bool keyed = k.keyClause[0] != 0;
    for (int x = 1; x <= rows; ++x) {
        const bool inLeft = !keyed || x % 300 != 200;
        const bool inRight = !keyed || x % 300 != 100;
        e.rows += inLeft + inRight;
        if (inLeft && inRight)
            e.different += x % 300 == 0;
        else if (inLeft)
            ++e.leftOnly;
        else
            ++e.rightOnly;
    }
    return e;
}

QString TableName(const Kind& k, int rows)
{
    return k.big ? QStringLiteral("kq79_%1_big").arg(QLatin1String(k.name))
                 : QStringLiteral("kq79_%1_%2").arg(QLatin1String(k.name)).arg(rows);
}

bool MakeTable(KQConnection& c, const Kind& k, int rows, bool leftSide)
{
    const QString t = TableName(k, rows);
    const bool keyed = k.keyClause[0] != 0;
    long long count = 0;
    for (int x = 1; x <= rows; ++x)
        count += !keyed || x % 300 != (leftSide ? 200 : 100);
    if (Number(c, QStringLiteral("SELECT COUNT(*) FROM ") + t) == count)
        return true;
    std::printf("making the %s table %s of %lld rows\n", leftSide ? "left" : "right",
                qPrintable(t), count);
    std::fflush(stdout);
    QString error;
    c.ExecDirect(QStringLiteral("DROP TABLE ") + t, &error);
    const QString blob = k.big ? QStringLiteral(", payload LONGBLOB") : QString();
    if (!Exec(c, QStringLiteral("CREATE TABLE %1 (%2, %3%4%5) DEFAULT CHARSET=utf8mb4")
                     .arg(t, QLatin1String(k.keyColumns), QLatin1String(kColumns), blob,
                          QLatin1String(k.keyClause))))
        return false;
    const QString where = !keyed   ? QStringLiteral("1 = 1")
                          : leftSide ? QStringLiteral("x % 300 <> 200")
                                     : QStringLiteral("x % 300 <> 100");
    const QString blobValue =
        k.big ? QStringLiteral(", IF(x <= 1000, x'00', REPEAT(x'AB', 204800))") : QString();
    // In steps of 100,000 rows: one statement's undo would outgrow the test server's log.
    for (int from = 1; from <= rows; from += 100000) {
        const int to = std::min(rows, from + 99999);
        if (!Exec(c, QStringLiteral("INSERT INTO %1 SELECT %2, %3%4 FROM (SELECT seq AS x FROM "
                                    "seq_%5_to_%6) s WHERE %7")
                         .arg(t, QLatin1String(k.keyValues), Values(leftSide), blobValue,
                              QString::number(from), QString::number(to), where)))
            return false;
    }
    // Rows filled out of key order leave the pages half empty: the table is rebuilt, as one
    // filled in key order would be, so that every kind reads as many pages a row.
    return Exec(c, QStringLiteral("ALTER TABLE %1 FORCE").arg(t));
}

void Describe(KQTableInfo& t, KQConnection* c, const Kind& k, int rows)
{
    t = KQTableInfo();
    t.m_connection = c;
    t.m_name = TableName(k, rows);
    t.m_kind = 7;
    QStringList fields = k.keyFields + kFields;
    if (k.big)
        fields << QStringLiteral("payload");
    for (int i = 0; i < fields.size(); ++i) {
        KQTableField field;
        field.name = fields[i];
        field.selectIndex = static_cast<std::int16_t>(i);
        field.ordinal = static_cast<std::int16_t>(i + 1);
        t.AddField(field);
    }
}

struct Figures
{
    double seconds = 0;
    double cpu = 0;
    long long peak = 0;       // bytes above the start
    long long kept = 0;       // bytes of the rows the comparison keeps (its result)
    long long serverRows = 0; // rows the server read
    bool counts = false;
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Series
{
    std::vector<Figures> runs;
    template <typename Get> std::vector<double> Of(Get get) const
    {
        std::vector<double> v;
        for (const Figures& f : runs)
            v.push_back(static_cast<double>(get(f)));
        return v;
    }
    double median() const { return Median(Of([](const Figures& f) { return f.seconds; })); }
    double best() const
    {
        const auto v = Of([](const Figures& f) { return f.seconds; });
        return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
    }
    double cpu() const { return Median(Of([](const Figures& f) { return f.cpu; })); }
    long long peak() const
    {
        const auto v = Of([](const Figures& f) { return f.peak; });
        return v.empty() ? 0 : static_cast<long long>(*std::max_element(v.begin(), v.end()));
    }
    double serverRows() const { return Median(Of([](const Figures& f) { return f.serverRows; })); }
    // The most any run held above its start beside the rows it keeps.
    long long peakBesideKept() const
    {
        const auto v = Of([](const Figures& f) { return f.peak - f.kept; });
        return v.empty() ? 0 : static_cast<long long>(*std::max_element(v.begin(), v.end()));
    }
    long long kept() const
    {
        const auto v = Of([](const Figures& f) { return f.kept; });
        return v.empty() ? 0 : static_cast<long long>(*std::max_element(v.begin(), v.end()));
    }
    bool counts() const
    {
        return std::all_of(runs.begin(), runs.end(), [](const Figures& f) { return f.counts; });
    }
};

class Bench
{
public:
    bool Open()
    {
        return m_left.Open(QStringLiteral("KQ_MariaDB_Left")) == 1 &&
               m_right.Open(QStringLiteral("KQ_MariaDB_Right")) == 1 &&
               m_status.Open(QStringLiteral("KQ_MariaDB_Left")) == 1;
    }
    bool Make(const Kind& k, int rows)
    {
        return MakeTable(m_left, k, rows, true) && MakeTable(m_right, k, rows, false);
    }
    Figures Compare(const Kind& k, int rows)
    {
        Figures f;
        KQTableInfo lt, rt;
        Describe(lt, &m_left, k, rows);
        Describe(rt, &m_right, k, rows);
        const long long readBefore = ServerRowsRead(m_status);
        const long long before = StartMemory();
        const double cpu = ProcessCpu();
        const auto start = std::chrono::steady_clock::now();
        {
            KQDataCompareJob job;
            job.left = &lt;
            job.right = &rt;
            job.options.nDataShowIdentical = 0;
            AtomicCompareProgress progress;
            KQCompareStop stop;
            KQDataCompareResult result;
            KQRunDataComparison(job, progress, stop, result);
            f.seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            f.cpu = ProcessCpu() - cpu;
            f.peak = PeakMemory() - before;
            for (const KQGridData* g : {result.left.get(), result.right.get()})
                f.kept += g ? static_cast<long long>(g->store.GetKeptBytes()) : 0;
            const Expected e = ExpectedOf(k, rows);
            f.counts = result.outcome == KQCompareOutcome::Complete &&
                       result.different == e.different && result.leftOnly == e.leftOnly &&
                       result.rightOnly == e.rightOnly;
            if (!f.counts)
                std::printf("  %s: counts: different %lld/%lld left only %lld/%lld right only "
                            "%lld/%lld\n",
                            k.name, static_cast<long long>(result.different), e.different,
                            static_cast<long long>(result.leftOnly), e.leftOnly,
                            static_cast<long long>(result.rightOnly), e.rightOnly);
        }
        f.serverRows = ServerRowsRead(m_status) - readBefore;
        return f;
    }

private:
    KQConnection m_left, m_right, m_status;
};

const Kind kKinds[] = {
    {"int", "id BIGINT NOT NULL", "x", ", PRIMARY KEY (id)", {"id"}},
    {"datetime", "ts DATETIME NOT NULL",
     "TIMESTAMP '2020-01-01 00:00:00' + INTERVAL x SECOND", ", PRIMARY KEY (ts)", {"ts"}},
    {"text", "name VARCHAR(40) NOT NULL, tag VARCHAR(20) NOT NULL",
     "CONCAT(IF(x % 2, 'Name ', 'name '), x % 997), CONCAT('t', x)", ", PRIMARY KEY (name, tag)",
     {"name", "tag"}},
    {"nokey", "id BIGINT NOT NULL", "x", "", {"id"}},
};

void PrintKind(const char* name, const Series& s, const Series& base, const char* what)
{
    std::printf("  %-9s %7.3f s median, %7.3f s best, cpu %6.2f s, %5.2f / %5.2f x int, peak "
                "+%lld MB%s\n",
                name, s.median(), s.best(), s.cpu(), s.median() / base.median(),
                s.best() / base.best(), s.peak() >> 20, what);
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
    KQTraceLog trace;
    if (qEnvironmentVariableIsSet("KQ_BENCH_TRACE")) {
        trace.Begin(QString::fromLocal8Bit(qgetenv("KQ_BENCH_TRACE")), kq::CREATE_ALWAYS);
        KQSetTraceLog(&trace);
    }
    const int rows = argc > 1 ? std::max(10000, std::atoi(argv[1])) : 1000000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const QStringList only =
        argc > 3 ? QString::fromLatin1(argv[3]).split(QLatin1Char(',')) : QStringList();
    if (!QFile::exists(QString::fromLocal8Bit(qgetenv("ODBCINI")))) {
        std::fprintf(stderr, "no test data sources: run scripts/testdb start first\n");
        return 2;
    }
    Bench bench;
    if (!bench.Open()) {
        std::fprintf(stderr, "cannot connect to the MariaDB test data sources\n");
        return 2;
    }
    auto wanted = [&](const char* name) {
        return only.isEmpty() || only.contains(QLatin1String(name));
    };
    bool pass = true;
    const int small = rows / 10;
    std::vector<const Kind*> kinds;
    for (const Kind& k : kKinds)
        if (wanted(k.name) || (std::string(k.name) == "int" && !only.isEmpty()))
            kinds.push_back(&k);
    for (const Kind* k : kinds)
        if (!bench.Make(*k, rows) || !bench.Make(*k, small))
            return 2;
    std::printf("== MariaDB comparisons without identical rows, %d rows a side, %d runs\n", rows,
                runs);
    // Rounds in a rotating order of the kinds, each after a read of every table to warm it.
    for (const Kind* k : kinds)
        bench.Compare(*k, rows);
    std::vector<Series> series(kinds.size()), smallSeries(kinds.size());
    for (int r = 0; r < runs; ++r)
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            const std::size_t at = (i + static_cast<std::size_t>(r)) % kinds.size();
            series[at].runs.push_back(bench.Compare(*kinds[at], rows));
        }
    for (std::size_t i = 0; i < kinds.size(); ++i)
        smallSeries[i].runs.push_back(bench.Compare(*kinds[i], small));
    const Series& base = series[0];
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const Series& s = series[i];
        const bool time = s.best() <= 1.5 * base.best();
        const bool memory = s.peak() <= (32LL << 20);
        const double perRow = s.serverRows() / (2.0 * rows);
        const double perRowSmall = smallSeries[i].serverRows() / (2.0 * small);
        const bool linear = perRow <= 1.25 * perRowSmall + 0.5;
        const bool counts = s.counts() && smallSeries[i].counts();
        PrintKind(kinds[i]->name, s, base,
                  !time ? " SLOW" : !memory ? " OVER" : "");
        std::printf("            server rows read per row %.2f (%.2f x int; %.2f at %d rows) %s, "
                    "counts %s\n",
                    perRow, perRow / (base.serverRows() / (2.0 * rows)), perRowSmall, small,
                    linear ? "ok" : "GROWING", counts ? "ok" : "WRONG");
        pass = pass && time && memory && linear && counts;
    }
    if (wanted("big")) {
        // 1,000 small rows, then 1,300 of 200 KB.
        std::printf("== the same with 200 KB values after 1,000 small rows (2,300 rows a side)\n");
        for (const Kind& k : kKinds) {
            Kind big = k;
            big.big = true;
            if (!bench.Make(big, 2300))
                return 2;
            Series s;
            for (int r = 0; r < std::max(1, runs / 2); ++r)
                s.runs.push_back(bench.Compare(big, 2300));
            // The rows the comparison keeps (differing and one-sided ones, some of them large)
            // are its result: the bound is on what it holds beside them.
            const bool memory = s.peakBesideKept() <= (32LL << 20);
            std::printf("  %-9s %7.3f s median, peak +%lld MB, %lld MB of it the rows kept: +%lld "
                        "MB beside them (at most +32 MB) %s, counts %s\n",
                        k.name, s.median(), s.peak() >> 20, s.kept() >> 20,
                        s.peakBesideKept() >> 20, memory ? "ok" : "OVER",
                        s.counts() ? "ok" : "WRONG");
            pass = pass && memory && s.counts();
        }
    }
    KQSetTraceLog(nullptr);
    return pass ? 0 : 1;
}
