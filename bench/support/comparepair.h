/*
 * Fills two almost equal tables with rows computed from a running number x, so a comparison of
 * them meets a known set of left-only, right-only and changed rows. MakeTable works over an open
 * connection to one side's data source, as named by LeftDsn or RightDsn, and its leftSide flag has
 * to agree with that choice. Both sides use the same table name by default, so they must live in
 * separate databases. Describe then fills the descriptor from a fixed column list without querying
 * the database, so that list has to follow the CREATE TABLE statement.
 */
#pragma once
// The pair of 1,000,000-row tables (by default) the data comparison's benchmarks share, made once
// per DBMS on the test servers' data sources: the table, its rows and its descriptor.

#include "bench/support/sqlexec.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/tableinfo.h"

#include <QString>

#include <cstdio>

namespace kqbench {

inline const QString kPairTable = QStringLiteral("kq11_bench");

// A new value needs its own branch in DbmsName, LeftDsn and RightDsn, which answer MariaDB for
// whatever is left over, and in MakeTable, where leaving the switch means SQLite.
enum class Dbms
{
    SQLite,
    PostgreSQL,
    MariaDB
};

inline const char* DbmsName(Dbms d)
{
    return d == Dbms::SQLite ? "SQLite" : d == Dbms::PostgreSQL ? "PostgreSQL" : "MariaDB";
}

// The rows of one side (in the pair's table unless another is named), made once with set-based
// SQL: the right side lacks the rows x % 300 == 100 and differs in amount where x % 300 == 0, the
// left side lacks x % 300 == 200.
inline bool MakeTable(KQConnection& c, Dbms dbms, bool leftSide, int rows,
                      const QString& table = kPairTable)
{
    const QString missing = leftSide ? QStringLiteral("200") : QStringLiteral("100");
    // Row 300 gets amount 3.00 on the left and 4.00 on the right; its other columns agree.
    const QString extra =
        leftSide ? QStringLiteral("0") : QStringLiteral("CASE WHEN x % 300 = 0 THEN 1 ELSE 0 END");
    const QString where = QStringLiteral("x % 300 <> ") + missing;
    long long expected = 0;
    // For 1,000,000 rows the right side lacks 3,334 and expects 996,666, while the left lacks
    // 3,333 and expects 996,667.
    for (int x = 1; x <= rows; ++x)
        expected += x % 300 != missing.toInt();
    // A missing table counts as -1 and so is made. Only the row count and highest id are compared,
    // so changed column expressions below take effect only after the old table is dropped.
    if (Count(c, QStringLiteral("SELECT COUNT(*) FROM ") + table) == expected &&
        Count(c, QStringLiteral("SELECT MAX(id) FROM ") + table) <= rows)
        return true;
    std::printf("making %s %s table of %lld rows\n", DbmsName(dbms), leftSide ? "left" : "right",
                expected);
    QString error;
    // The result is ignored because the table may not exist yet.
    c.ExecDirect(QStringLiteral("DROP TABLE ") + table, &error);
    const bool my = dbms == Dbms::MariaDB;
    if (!Exec(c, QStringLiteral("CREATE TABLE %1 (id BIGINT PRIMARY KEY, name VARCHAR(40), amount "
                                "NUMERIC(12,2), ts %2, val DOUBLE PRECISION, big BIGINT, code "
                                "VARCHAR(10))%3")
                     .arg(table, my ? QStringLiteral("DATETIME") : QStringLiteral("TIMESTAMP"),
                          my ? QStringLiteral(" DEFAULT CHARSET=utf8mb4") : QString())))
        return false;
    switch (dbms) {
    case Dbms::PostgreSQL:
        // The space after each modulo sign keeps arg() from taking it for a place marker.
        return Exec(
            c, QStringLiteral("INSERT INTO %1 SELECT x, 'name ' || x, (x % 10000) / 100.0 + %2, "
                              "TIMESTAMP '2020-01-01' + x * INTERVAL '1 second', x * 0.5, "
                              "x * 1000, 'c' || (x % 100) FROM generate_series(1, %3) x WHERE %4")
                   .arg(table, extra)
                   .arg(rows)
                   .arg(where));
    case Dbms::MariaDB:
        // The seq_1_to_N table comes from MariaDB's Sequence engine, which the server must offer.
        return Exec(c, QStringLiteral("INSERT INTO %1 SELECT x, CONCAT('name ', x), (x % 10000) / "
                                      "100.0 + %2, TIMESTAMP '2020-01-01 00:00:00' + INTERVAL x "
                                      "SECOND, x * 0.5, x * 1000, CONCAT('c', x % 100) FROM "
                                      "(SELECT seq AS x FROM seq_1_to_%3) s WHERE %4")
                           .arg(table, extra)
                           .arg(rows)
                           .arg(where));
    case Dbms::SQLite:
        break;
    }
    // The WHERE filter stands outside the recursion, so skipped numbers do not stop the counting
    // at x + 1.
    return Exec(c,
                QStringLiteral("INSERT INTO %1 WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL "
                               "SELECT x + 1 FROM c WHERE x < %3) SELECT x, 'name ' || x, "
                               "(x % 10000) / 100.0 + %2, datetime('2020-01-01', '+' || x || "
                               "' seconds'), x * 0.5, x * 1000, 'c' || (x % 100) FROM c WHERE %4")
                    .arg(table, extra)
                    .arg(rows)
                    .arg(where));
}

inline void Describe(KQTableInfo& t, KQConnection* c, const QString& table = kPairTable)
{
    t.m_connection = c;
    t.m_name = table;
    t.m_kind = 7;
    int i = 0;
    for (const char* f : {"id", "name", "amount", "ts", "val", "big", "code"}) {
        KQTableField field;
        field.name = QString::fromLatin1(f);
        // The select index counts from 0 and the ordinal from 1: id gets 0 and 1, code gets 6 and
        // 7.
        field.selectIndex = static_cast<std::int16_t>(i);
        field.ordinal = static_cast<std::int16_t>(i + 1);
        t.AddField(field);
        ++i;
    }
    t.m_orderBy.Add(QStringLiteral("id"), 0);
}

// The test servers' data sources of a pair (left, right).
inline const char* LeftDsn(Dbms d)
{
    return d == Dbms::SQLite ? "KQ_SQLite_Left" : d == Dbms::PostgreSQL ? "KQ_PostgreSQL_Left" : "KQ_MariaDB_Left";
}
inline const char* RightDsn(Dbms d)
{
    return d == Dbms::SQLite       ? "KQ_SQLite_Right"
           : d == Dbms::PostgreSQL ? "KQ_PostgreSQL_Right"
                                   : "KQ_MariaDB_Right";
}

} // namespace kqbench
