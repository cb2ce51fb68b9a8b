// The check a virtual table's definition passes before it runs, on any text, with SQLite as the
// DBMS that confirms it (a database in memory with a table of three rows): it never crashes or
// hangs, and whatever it lets run reads only. The text it passes is run whole the way a driver
// that sends a text whole would run it (every statement of it, a bounded number of steps each):
// afterwards the database holds the same schema and rows, and nothing was changed, attached or
// written.

#include "core/sqltext/scriptsplitter.h"
#include "dbaccess/virtualstatement.h"
#include "fuzzcheck.h"

#include <sqlite3.h>

namespace {

int StopLongRuns(void* steps)
{
    return ++*static_cast<int*>(steps) > 2000 ? 1 : 0;
}

QString Text(sqlite3* db, const char* sql)
{
    sqlite3_stmt* st = nullptr;
    QString out;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW)
            out += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) +
                   QLatin1Char('|');
    }
    sqlite3_finalize(st);
    return out;
}

QString State(sqlite3* db)
{
    return Text(db, "SELECT type || ':' || name || ':' || coalesce(sql, '') FROM sqlite_master "
                    "ORDER BY name") +
           Text(db, "SELECT group_concat(id) FROM victim") +
           Text(db, "SELECT name FROM pragma_database_list ORDER BY name") +
           Text(db, "PRAGMA user_version") + Text(db, "PRAGMA foreign_keys");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(KQFuzzBytes(data, size));
    const KQSqlDialect dialect = KQSqlDialect::SQLite();
    if (!KQCheckVirtualTableStatement(text, dialect, QString(), nullptr) ||
        text.trimmed().isEmpty())
        return 0;
    const QString statement = KQSingleStatement(text, dialect);
    KQ_FUZZ_CHECK(!statement.isEmpty(), QStringLiteral("passed without a statement: ") + text);

    sqlite3* db = nullptr;
    KQ_FUZZ_CHECK(sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                  nullptr) == SQLITE_OK,
                  QStringLiteral("no database"));
    // Nothing outside the database in memory: no file, no extension.
    sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
    sqlite3_exec(db, "CREATE TABLE victim (id INTEGER PRIMARY KEY, v TEXT); "
                     "INSERT INTO victim VALUES (1, 'a'), (2, 'b'), (3, 'c')",
                 nullptr, nullptr, nullptr);
    const KQReadConfirmation answer = KQConfirmSqliteStatementReads(db, statement, dialect);
    if (answer.confirmed) {
        const QString before = State(db);
        const int changes = sqlite3_total_changes(db);
        int steps = 0;
        sqlite3_progress_handler(db, 100, StopLongRuns, &steps);
        sqlite3_exec(db, text.toUtf8().constData(), nullptr, nullptr, nullptr);
        sqlite3_progress_handler(db, 0, nullptr, nullptr);
        KQ_FUZZ_CHECK(sqlite3_total_changes(db) == changes && State(db) == before &&
                          sqlite3_get_autocommit(db) != 0,
                      QStringLiteral("a confirmed text changed the database: ") + text);
    }
    sqlite3_close(db);
    return 0;
}
