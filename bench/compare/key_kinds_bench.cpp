// The comparison per kind of key on MariaDB and on PostgreSQL: pairs keyed by an integer, by a
// DATETIME (TIMESTAMP), by a composite text key, and without a key. Each side is read by default
// through the DBMS's own client library in one streamed statement (KQNativeRead: Connector/C,
// libpq); the same comparisons run through ODBC beside them (the fallback route, as
// KQ_NATIVE_READ=odbc reads: MariaDB in pages, since Debian 12's Connector/ODBC cannot stream).
// For each kind, the comparison that keeps no identical rows (c) runs `runs` times per route, the
// kinds alternating in a rotating order; each prints its median and best time, process CPU, peak
// memory above its start, as ratios against the integer key of the same route, and on MariaDB
// the rows the server read for each row compared (its Handler_read_* counters, both sides'
// reads, counts and copies included) and the server's sort merge passes and temporary tables on
// disk a comparison made. The rows read per row are measured at the full size and at a tenth of
// it: they stay the same when a read costs linear time. A second set of pairs holds 1,000 small
// rows followed by 1,300 rows with 200 KB values, to show what a read holds beside the rows the
// comparison keeps.
//
// Before the times, each kind's route prints: how each side is read (the native session, or ODBC
// and why), the ORDER BY the read asks for, whether the server sorts the rows for it or reads
// them in an index's order (its plan: MariaDB's "Using filesort", a PostgreSQL Sort node), and
// which MariaDB text keys the merge compares by their collation's weights (or why none).
//
// The program exits non-zero when a kind's native best time is more than 1.2 times the integer
// key's, its rows read per row at the full size are more than 1.25 times (and 0.5 rows) those at
// a tenth, a native peak lies more than 32 MB above its start (with 200 KB values: beside the
// rows the comparison keeps, some of which are large), a comparison's counts are wrong, or a
// server holds a table after the comparisons that it did not hold before them (the comparison
// makes none). The ODBC route's figures are printed, not judged.
//
// Run: scripts/testdb start build/release/testdb;
//      build/release/bin/key_kinds_bench [rows [runs [kinds [servers [routes]]]]]
// kinds: a comma-separated list of int, datetime, text, nokey, textbin, big (default: all);
// servers: mariadb, postgresql or both (default); routes: native, odbc or both (default).
// textbin is the text key under a collation that orders by code point.
// The test servers should run alone: MariaDB's counters are the server's.
// KQ_BENCH_TRACE=file writes the program's trace log there (timestamps of the reads' steps).

#include "bench/support/procmemory.h"
#include "bench/support/sqlexec.h"
#include "compare/merge/datacompare.h"
#include "compare/merge/datamerge.h"
#include "controls/rowstore.h"
#include "dbaccess/jobs/progress.h"
#include "dbaccess/jobs/stop.h"
#include "core/appcontext.h"
#include "core/sqlite/sqlitedb.h"
#include "core/tracelog.h"
#include "platform/wintypes.h"
#include "dbaccess/connection.h"
#include "dbaccess/odbc/cursor.h"
#include "dbaccess/rows/nativeread.h"
#include "dbaccess/schema/tableinfo.h"

#include <QCoreApplication>
#include <QFile>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

using kqbench::PeakMemory;
using kqbench::StartMemory;

enum class Server { MariaDB, PostgreSQL };

using kqbench::Exec;

// The first column of every row; with every column, each row's cells joined by blanks.
QStringList Texts(KQConnection& c, const QString& sql, bool everyColumn = false)
{
    QStringList out;
    try {
        odbc::Cursor cursor(*c.Database(), sql);
        const int columns = everyColumn ? cursor.columnCount() : 1;
        while (cursor.next()) {
            QStringList cells;
            for (int i = 0; i < columns; ++i)
                cells << cursor.text(i).value_or(QString());
            out << cells.join(QLatin1Char(' '));
        }
    } catch (const std::exception&) {
        out << QStringLiteral("?");
    }
    return out;
}

long long Number(KQConnection& c, const QString& sql)
{
    const QStringList t = Texts(c, sql);
    bool ok = false;
    const long long n = t.isEmpty() ? -1 : t.front().toLongLong(&ok);
    return ok ? n : -1;
}

// A server status counter summed over the names that match (MariaDB).
long long Status(KQConnection& c, const char* like)
{
    return Number(c, QStringLiteral("SELECT SUM(VARIABLE_VALUE) FROM "
                                    "information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME LIKE "
                                    "'%1'")
                         .arg(QLatin1String(like)));
}

// The tables of the session's database, temporary ones included where the server shows them.
QStringList Tables(KQConnection& c, Server server)
{
    QStringList t =
        server == Server::MariaDB
            ? Texts(c, QStringLiteral("SELECT CONCAT(TABLE_SCHEMA, '.', TABLE_NAME) FROM "
                                      "information_schema.TABLES WHERE TABLE_SCHEMA NOT IN "
                                      "('mysql', 'information_schema', 'performance_schema', "
                                      "'sys') UNION ALL SELECT CONCAT('temporary ', "
                                      "TABLE_SCHEMA, '.', TABLE_NAME) FROM "
                                      "information_schema.TEMPORARY_TABLES"))
            : Texts(c, QStringLiteral("SELECT n.nspname || '.' || c.relname FROM pg_class c JOIN "
                                      "pg_namespace n ON n.oid = c.relnamespace WHERE c.relkind "
                                      "IN ('r', 'p', 'v', 'm') AND n.nspname NOT IN "
                                      "('pg_catalog', 'information_schema') AND n.nspname NOT "
                                      "LIKE 'pg\\_toast%'"));
    t.sort();
    return t;
}

double ProcessCpu()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A kind of pair: its key columns, how the rows make them (MariaDB, PostgreSQL), and whether
// rows pair by position (no key: the right side then lacks no row, only differs in values).
struct Kind
{
    const char* name;
    const char* keyColumns[2]; // column definitions of the key (first in the table)
    const char* keyValues[2];  // their values of x
    const char* keyClause;     // ", PRIMARY KEY (...)" or ""
    QStringList keyFields;     // the key columns as descriptor fields
    bool big = false;          // the set with 200 KB values
};

// The other columns of every table, and their values of x; the right side differs in amount where
// x % 300 == 0.
const char* kColumns[2] = {
    "amount NUMERIC(12,2), val DOUBLE, big BIGINT, note VARCHAR(40), code VARCHAR(10)",
    "amount NUMERIC(12,2), val DOUBLE PRECISION, big BIGINT, note VARCHAR(40), code VARCHAR(10)"};
const QStringList kFields{"amount", "val", "big", "note", "code"};

QString Values(Server server, bool leftSide)
{
    if (server == Server::PostgreSQL)
        return QStringLiteral("(x %% 10000) / 100.0 + %1, x * 0.5, x * 1000, 'note ' || x, "
                              "'c' || (x %% 100)")
            .arg(leftSide ? QStringLiteral("0")
                          : QStringLiteral("CASE WHEN x %% 300 = 0 THEN 1 ELSE 0 END"))
            .replace(QStringLiteral("%%"), QStringLiteral("%"));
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

bool MakeTable(KQConnection& c, Server server, const Kind& k, int rows, bool leftSide)
{
    const QString t = TableName(k, rows);
    const bool keyed = k.keyClause[0] != 0;
    const int d = server == Server::PostgreSQL;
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
    const QString blob = !k.big ? QString()
                         : d    ? QStringLiteral(", payload BYTEA")
                                : QStringLiteral(", payload LONGBLOB");
    if (!Exec(c, QStringLiteral("CREATE TABLE %1 (%2, %3%4%5)%6")
                     .arg(t, QLatin1String(k.keyColumns[d]), QLatin1String(kColumns[d]), blob,
                          QLatin1String(k.keyClause),
                          d ? QString() : QStringLiteral(" DEFAULT CHARSET=utf8mb4"))))
        return false;
    const QString where = !keyed   ? QStringLiteral("1 = 1")
                          : leftSide ? QStringLiteral("x % 300 <> 200")
                                     : QStringLiteral("x % 300 <> 100");
    const QString blobValue =
        !k.big ? QString()
        : d    ? QStringLiteral(", CASE WHEN x <= 1000 THEN '\\x00'::bytea ELSE "
                                "decode(repeat('ab', 204800), 'hex') END")
               : QStringLiteral(", IF(x <= 1000, x'00', REPEAT(x'AB', 204800))");
    // In steps of 100,000 rows: one statement's undo would outgrow the test server's log.
    for (int from = 1; from <= rows; from += 100000) {
        const int to = std::min(rows, from + 99999);
        const QString source = d ? QStringLiteral("generate_series(%1::bigint, %2) s(x)")
                                       .arg(from)
                                       .arg(to)
                                 : QStringLiteral("(SELECT seq AS x FROM seq_%1_to_%2) s")
                                       .arg(from)
                                       .arg(to);
        if (!Exec(c, QStringLiteral("INSERT INTO %1 SELECT %2, %3%4 FROM %5 WHERE %6")
                         .arg(t, QLatin1String(k.keyValues[d]), Values(server, leftSide),
                              blobValue, source, where)))
            return false;
    }
    // Rows filled out of key order leave MariaDB's pages half empty: the table is rebuilt, as
    // one filled in key order would be, so that every kind reads as many pages a row.
    return d ? Exec(c, QStringLiteral("VACUUM ANALYZE %1").arg(t))
             : Exec(c, QStringLiteral("ALTER TABLE %1 FORCE").arg(t));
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
    long long serverRows = 0; // rows the server read (MariaDB)
    long long mergePasses = 0, diskTables = 0, creates = 0; // MariaDB's status counters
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
    template <typename Get> double MedianOf(Get get) const { return Median(Of(get)); }
    template <typename Get> long long Most(Get get) const
    {
        const auto v = Of(get);
        return v.empty() ? 0 : static_cast<long long>(*std::max_element(v.begin(), v.end()));
    }
    double median() const { return MedianOf([](const Figures& f) { return f.seconds; }); }
    double best() const
    {
        const auto v = Of([](const Figures& f) { return f.seconds; });
        return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
    }
    double cpu() const { return MedianOf([](const Figures& f) { return f.cpu; }); }
    long long peak() const { return Most([](const Figures& f) { return f.peak; }); }
    double serverRows() const { return MedianOf([](const Figures& f) { return f.serverRows; }); }
    // The most any run held above its start beside the rows it keeps.
    long long peakBesideKept() const { return Most([](const Figures& f) { return f.peak - f.kept; }); }
    long long kept() const { return Most([](const Figures& f) { return f.kept; }); }
    bool counts() const
    {
        return std::all_of(runs.begin(), runs.end(), [](const Figures& f) { return f.counts; });
    }
};

class Bench
{
public:
    explicit Bench(Server server) : m_server(server) {}
    bool Open()
    {
        const bool pg = m_server == Server::PostgreSQL;
        const QString left = pg ? QStringLiteral("KQ_PostgreSQL_Left") : QStringLiteral("KQ_MariaDB_Left");
        const QString right =
            pg ? QStringLiteral("KQ_PostgreSQL_Right") : QStringLiteral("KQ_MariaDB_Right");
        return m_left.Open(left) == 1 && m_right.Open(right) == 1 && m_status.Open(left) == 1;
    }
    bool Make(const Kind& k, int rows)
    {
        return MakeTable(m_left, m_server, k, rows, true) &&
               MakeTable(m_right, m_server, k, rows, false);
    }
    QStringList Tables()
    {
        QStringList t = ::Tables(m_left, m_server);
        for (const QString& r : ::Tables(m_right, m_server))
            t << QStringLiteral("right: ") + r;
        return t;
    }
    Figures Compare(const Kind& k, int rows)
    {
        Figures f;
        KQTableInfo lt, rt;
        Describe(lt, &m_left, k, rows);
        Describe(rt, &m_right, k, rows);
        const bool my = m_server == Server::MariaDB;
        const long long readBefore = my ? Status(m_status, "HANDLER\\_READ\\_%") : 0;
        const long long passesBefore = my ? Status(m_status, "SORT\\_MERGE\\_PASSES") : 0;
        const long long diskBefore = my ? Status(m_status, "CREATED\\_TMP\\_DISK\\_TABLES") : 0;
        const long long createBefore = my ? Status(m_status, "COM\\_CREATE\\_TABLE") : 0;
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
        if (my) {
            // The status queries read a few rows of their own: a small, fixed share.
            f.serverRows = Status(m_status, "HANDLER\\_READ\\_%") - readBefore;
            f.mergePasses = Status(m_status, "SORT\\_MERGE\\_PASSES") - passesBefore;
            f.diskTables = Status(m_status, "CREATED\\_TMP\\_DISK\\_TABLES") - diskBefore;
            f.creates = Status(m_status, "COM\\_CREATE\\_TABLE") - createBefore;
        }
        return f;
    }

    // How the kind's sides are read: each side's route, the ORDER BY asked for, and whether
    // the server sorts for it (its plan) or reads an index's order.
    void PrintRoute(const Kind& k, int rows)
    {
        KQTableInfo lt, rt;
        Describe(lt, &m_left, k, rows);
        Describe(rt, &m_right, k, rows);
        KQMergeSetup setup;
        setup.left = &lt;
        setup.right = &rt;
        setup.options.nDataShowIdentical = 0;
        try {
            KQDataMerge merge(setup, nullptr, nullptr);
            merge.Prepare();
            for (int side = 0; side < 2; ++side) {
                const KQMergeSideInfo& info = merge.Side(side);
                const QString select = info.select.simplified();
                const qsizetype at = select.lastIndexOf(QLatin1String(" ORDER BY "));
                const QString order = at < 0 ? QStringLiteral("(none)") : select.mid(at + 10);
                const QString plan =
                    Texts(side ? m_right : m_left, QStringLiteral("EXPLAIN ") + info.select, true)
                        .join(QLatin1Char(' '));
                const bool sorts = m_server == Server::MariaDB
                                       ? plan.contains(QLatin1String("filesort"))
                                       : plan.contains(QLatin1String("Sort "));
                const QString weights =
                    !info.collatedKeys.isEmpty()
                        ? QStringLiteral("; %1 compared by the collation's weights")
                              .arg(info.collatedKeys.join(QStringLiteral(", ")))
                    : !info.whyNotCollated.isEmpty()
                        ? QStringLiteral("; code point order: ") + info.whyNotCollated
                        : QString();
                std::printf("  %-9s %s: %s; ORDER BY %s; %s%s\n", k.name, side ? "right" : "left",
                            info.native ? qPrintable(info.nativeRoute)
                                        : qPrintable(QStringLiteral("ODBC%1 (%2)").arg(
                                              !info.paged ? QString()
                                              : info.pagedByPosition
                                                  ? QStringLiteral(" in pages of a numbered copy")
                                                  : QStringLiteral(" in key-ordered pages"),
                                              info.whyNotNative)),
                            qPrintable(order),
                            plan.startsWith(QLatin1Char('?')) ? "plan unknown"
                            : sorts  ? "the server sorts the rows"
                            : at < 0 ? "read as stored (no sort)"
                                     : "read in an index's order (no sort)",
                            qPrintable(weights));
            }
        } catch (const std::exception& e) {
            std::printf("  %-9s cannot prepare: %s\n", k.name, e.what());
        }
    }

private:
    Server m_server;
    KQConnection m_left, m_right, m_status;
};

const Kind kKinds[] = {
    {"int", {"id BIGINT NOT NULL", "id BIGINT NOT NULL"}, {"x", "x"}, ", PRIMARY KEY (id)", {"id"}},
    {"datetime",
     {"ts DATETIME NOT NULL", "ts TIMESTAMP NOT NULL"},
     {"TIMESTAMP '2020-01-01 00:00:00' + INTERVAL x SECOND",
      "TIMESTAMP '2020-01-01 00:00:00' + x * INTERVAL '1 second'"},
     ", PRIMARY KEY (ts)",
     {"ts"}},
    {"text",
     {"name VARCHAR(40) NOT NULL, tag VARCHAR(20) NOT NULL",
      "name VARCHAR(40) NOT NULL, tag VARCHAR(20) NOT NULL"},
     {"CONCAT(IF(x % 2, 'Name ', 'name '), x % 997), CONCAT('t', x)",
      "CASE WHEN x % 2 = 1 THEN 'Name ' ELSE 'name ' END || (x % 997), 't' || x"},
     ", PRIMARY KEY (name, tag)",
     {"name", "tag"}},
    {"nokey", {"id BIGINT NOT NULL", "id BIGINT NOT NULL"}, {"x", "x"}, "", {"id"}},
    // The composite text key under a collation that orders by code point, as the merge does
    // (MariaDB's binary no-pad one, whose index gives the order; on PostgreSQL "POSIX", as a
    // database made with that locale gives its columns, still sorted by COLLATE "C").
    {"textbin",
     {"name VARCHAR(40) COLLATE utf8mb4_nopad_bin NOT NULL, tag VARCHAR(20) COLLATE "
      "utf8mb4_nopad_bin NOT NULL",
      "name VARCHAR(40) COLLATE \"POSIX\" NOT NULL, tag VARCHAR(20) COLLATE \"POSIX\" NOT NULL"},
     {"CONCAT(IF(x % 2, 'Name ', 'name '), x % 997), CONCAT('t', x)",
      "CASE WHEN x % 2 = 1 THEN 'Name ' ELSE 'name ' END || (x % 997), 't' || x"},
     ", PRIMARY KEY (name, tag)",
     {"name", "tag"}},
};

// The most a kind's native best time may take against the integer key's.
constexpr double kTimeRatio = 1.2;

// Runs the comparisons of one route: `runs` rounds of every kind in a rotating order, after a
// warming read of every table, then one run of every kind at a tenth of the rows.
void Measure(Bench& bench, const std::vector<const Kind*>& kinds, int rows, int runs,
             std::vector<Series>* series, std::vector<Series>* smallSeries)
{
    series->assign(kinds.size(), Series());
    smallSeries->assign(kinds.size(), Series());
    for (const Kind* k : kinds)
        bench.Compare(*k, rows);
    for (int r = 0; r < runs; ++r)
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            const std::size_t at = (i + static_cast<std::size_t>(r)) % kinds.size();
            (*series)[at].runs.push_back(bench.Compare(*kinds[at], rows));
        }
    for (std::size_t i = 0; i < kinds.size(); ++i)
        (*smallSeries)[i].runs.push_back(bench.Compare(*kinds[i], rows / 10));
}

// Prints one server's figures of one route; answers whether its judged figures hold.
bool Report(Server server, bool judged, const std::vector<const Kind*>& kinds, int rows,
            const std::vector<Series>& series, const std::vector<Series>& smallSeries)
{
    bool pass = true;
    const Series& base = series[0];
    const int small = rows / 10;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const Series& s = series[i];
        const double ratio = s.best() / base.best();
        const bool time = ratio <= kTimeRatio;
        const bool memory = s.peak() <= (32LL << 20);
        const bool counts = s.counts() && smallSeries[i].counts();
        std::printf("  %-9s %7.3f s median, %7.3f s best, cpu %6.2f s, %5.2f / %5.2f x int %s, "
                    "peak +%lld MB %s, counts %s\n",
                    kinds[i]->name, s.median(), s.best(), s.cpu(), s.median() / base.median(),
                    ratio, !judged ? "" : time ? "ok" : "SLOW", s.peak() >> 20,
                    !judged ? "" : memory ? "ok" : "OVER", counts ? "ok" : "WRONG");
        bool linear = true;
        if (server == Server::MariaDB) {
            const double perRow = s.serverRows() / (2.0 * rows);
            const double perRowSmall = smallSeries[i].serverRows() / (2.0 * small);
            linear = perRow <= 1.25 * perRowSmall + 0.5;
            std::printf("            server rows read per row %.2f (%.2f x int; %.2f at %d "
                        "rows) %s; sort merge passes %.0f, temporary tables on disk %.0f, "
                        "CREATE TABLE %.0f a comparison\n",
                        perRow, perRow / (base.serverRows() / (2.0 * rows)), perRowSmall, small,
                        linear ? "ok" : "GROWING",
                        s.MedianOf([](const Figures& f) { return f.mergePasses; }),
                        s.MedianOf([](const Figures& f) { return f.diskTables; }),
                        s.MedianOf([](const Figures& f) { return f.creates; }));
        }
        pass = pass && counts && (!judged || (time && memory && linear));
    }
    return pass;
}

// The set with 200 KB values: 1,000 small rows, then 1,300 of 200 KB.
bool RunBig(Bench& bench, int runs, bool judged)
{
    bool pass = true;
    for (const Kind& k : kKinds) {
        Kind big = k;
        big.big = true;
        if (!bench.Make(big, 2300))
            return false;
        Series s;
        for (int r = 0; r < std::max(1, runs / 2); ++r)
            s.runs.push_back(bench.Compare(big, 2300));
        // The rows the comparison keeps (differing and one-sided ones, some of them large) are
        // its result: the bound is on what it holds beside them.
        const bool memory = s.peakBesideKept() <= (32LL << 20);
        std::printf("  %-9s %7.3f s median, peak +%lld MB, %lld MB of it the rows kept: +%lld "
                    "MB beside them (at most +32 MB) %s, counts %s\n",
                    k.name, s.median(), s.peak() >> 20, s.kept() >> 20,
                    s.peakBesideKept() >> 20, !judged ? "" : memory ? "ok" : "OVER",
                    s.counts() ? "ok" : "WRONG");
        pass = pass && s.counts() && (!judged || memory);
    }
    return pass;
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
    auto list = [&](int at) {
        const QString a = argc > at ? QString::fromLatin1(argv[at]) : QString();
        return a.isEmpty() || a == QLatin1String("all") || a == QLatin1String("both")
                   ? QStringList()
                   : a.split(QLatin1Char(','));
    };
    const QStringList only = list(3), servers = list(4), routes = list(5);
    if (!QFile::exists(QString::fromLocal8Bit(qgetenv("ODBCINI")))) {
        std::fprintf(stderr, "no test data sources: run scripts/testdb start first\n");
        return 2;
    }
    auto wanted = [&](const char* name) {
        return only.isEmpty() || only.contains(QLatin1String(name));
    };
    std::vector<const Kind*> kinds;
    for (const Kind& k : kKinds)
        if (wanted(k.name) || std::string(k.name) == "int")
            kinds.push_back(&k);
    bool pass = true;
    const std::pair<Server, const char*> all[] = {{Server::MariaDB, "mariadb"},
                                                  {Server::PostgreSQL, "postgresql"}};
    for (const auto& [server, serverName] : all) {
        if (!servers.isEmpty() && !servers.contains(QLatin1String(serverName)))
            continue;
        Bench bench(server);
        if (!bench.Open()) {
            std::fprintf(stderr, "cannot connect to the %s test data sources\n", serverName);
            return 2;
        }
        for (const Kind* k : kinds)
            if (!bench.Make(*k, rows) || !bench.Make(*k, rows / 10))
                return 2;
        if (wanted("big"))
            for (const Kind& k : kKinds) {
                Kind big = k;
                big.big = true;
                if (!bench.Make(big, 2300))
                    return 2;
            }
        const QStringList tablesBefore = bench.Tables();
        for (const bool native : {true, false}) {
            const char* route = native ? "native" : "odbc";
            if (!routes.isEmpty() && !routes.contains(QLatin1String(route)))
                continue;
            KQNativeRead::SetServersEnabled(native);
            std::printf("== %s, %s: comparisons without identical rows, %d rows a side, %d runs\n",
                        serverName,
                        native ? "native read" : "through ODBC (KQ_NATIVE_READ=odbc; not judged)",
                        rows, runs);
            std::fflush(stdout);
            for (const Kind* k : kinds)
                bench.PrintRoute(*k, rows);
            std::fflush(stdout);
            std::vector<Series> series, smallSeries;
            Measure(bench, kinds, rows, runs, &series, &smallSeries);
            pass = Report(server, native, kinds, rows, series, smallSeries) && pass;
            if (wanted("big")) {
                std::printf("== %s, %s: the same with 200 KB values after 1,000 small rows "
                            "(2,300 rows a side)\n",
                            serverName, route);
                pass = RunBig(bench, runs, native) && pass;
            }
            std::fflush(stdout);
        }
        KQNativeRead::SetServersEnabled(true);
        // Every table the comparisons left behind (the bench's own were made before them).
        const QStringList tablesAfter = bench.Tables();
        QStringList made;
        for (const QString& t : tablesAfter)
            if (!tablesBefore.contains(t))
                made << t;
        std::printf("== %s: tables on the server after the comparisons that were not there "
                    "before: %s %s\n",
                    serverName, made.isEmpty() ? "none" : qPrintable(made.join(QStringLiteral(", "))),
                    made.isEmpty() ? "ok" : "MADE");
        pass = pass && made.isEmpty();
    }
    KQSetTraceLog(nullptr);
    return pass ? 0 : 1;
}
