#pragma once
// A run over many tables (the package comparison of two schemas) reads each side's catalog once:
// while a KQCatalogRunScope lives on a connection, a catalog query of one table that has a
// schema-wide twin runs once for the whole schema, and every table then takes its rows from
// memory. Outside a run every read goes to the server, so what a window shows is what the
// server holds at that moment. Only the three DBMSs with a catalog reader (SQLite, PostgreSQL,
// MariaDB) have twins; the others keep their per-table ODBC catalog calls.
//
// A table the schema's lists do not hold under exactly its name (one made since the run began,
// or a name the DBMS matches without regard to case) is read from the server as outside a run.
//
// The schema-wide reads of a run are taken at different moments, while other sessions may change
// tables between them: the run takes the moment of its first schema-wide read and asks, of the
// whole schema in one cheap question (KQCatalogReader::ReadMovedTables), which tables moved
// since: after each schema-wide read, or inside ReadAtOneMoment once when its reads end. A table
// that moved is read from the server for the rest of the run, so that what memory gives of a
// table is of one moment. ReadAtOneMoment makes the reads of a pair of tables come from one
// moment.

#include "kqdbaccess_export.h"

#include <QString>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class KQConnection;

class KQDBACCESS_EXPORT KQCatalogRunScope
{
public:
    // Starts a run on the connection (null: none); a scope inside another one on the same
    // connection shares the outer one's picture.
    explicit KQCatalogRunScope(KQConnection* connection);
    ~KQCatalogRunScope();
    KQCatalogRunScope(const KQCatalogRunScope&) = delete;
    KQCatalogRunScope& operator=(const KQCatalogRunScope&) = delete;

    // Whether a run is going on on the connection.
    static bool Active(const KQConnection* connection);
    // Whether the run's list of the connection's tables and views holds the name exactly (the
    // list is read at the first call of the run). False outside a run, for a DBMS without a
    // catalog reader and when the list cannot be read.
    static bool Holds(KQConnection* connection, const QString& table);
    // Runs read (every read of the tables named, each on its connection, e.g. a pair's
    // comparisons) again until what it read of each table is of one moment: a table the run kept
    // in memory throughout, or one read from the server whose definition was the same before and
    // after read (in a run, or outside one). True when it held; false after kOneMomentTries runs
    // with "The definition of table 'x' changed while it was read ..." in error. A DBMS that cannot
    // tell when a table changed runs read once.
    static constexpr int kOneMomentTries = 5;
    static bool ReadAtOneMoment(const std::vector<std::pair<KQConnection*, QString>>& tables,
                                const std::function<void()>& read, QString* error);
    // Called (when set) before each schema-wide read of a run, with its connection: where a test
    // lets another session change a table between two of the run's reads.
    static void SetBeforeSchemaReadHook(std::function<void(const KQConnection*)> hook);

    // What make reads, kept under key for the rest of the run: made at the first call, shared
    // by the later ones. Null outside a run (make is not called) and when make answers null
    // (nothing is kept: a failed read is tried again).
    template <class T>
    static std::shared_ptr<const T> Keep(const KQConnection* connection, const QString& key,
                                         const std::function<std::shared_ptr<const T>()>& make)
    {
        return std::static_pointer_cast<const T>(
            KeepAny(connection, key, [&make]() -> std::shared_ptr<const void> { return make(); }));
    }

private:
    static std::shared_ptr<const void>
    KeepAny(const KQConnection* connection, const QString& key,
            const std::function<std::shared_ptr<const void>()>& make);

    KQConnection* m_connection = nullptr;
};
