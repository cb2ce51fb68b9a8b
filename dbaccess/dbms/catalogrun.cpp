#include "dbaccess/dbms/catalogrun.h"

#include "core/appcontext.h"
#include "dbaccess/connection.h"
#include "dbaccess/dbms/catalogreader.h"
#include "dbaccess/dbms/dbmsrulesets.h"
#include "dbaccess/loading/loadstop.h"
#include "dbaccess/names.h"

#include <QHash>
#include <QSet>

#include <algorithm>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace {

using Cells = std::vector<std::optional<QString>>;

// One schema-wide read: each table's rows in the order the server gave them.
using TableRows = QHash<QString, std::vector<Cells>>;

struct Run
{
    int depth = 0;
    std::mutex mutex;
    // The tables and views of the connection's schema, read once when first needed.
    bool namesRead = false;
    QSet<QString> names;
    // The schema-wide reads, by twin text and parameters.
    std::map<QString, std::shared_ptr<const TableRows>> reads;
    // What other readers keep (KQCatalogRunScope::Keep).
    std::map<QString, std::shared_ptr<const void>> kept;
    // The moment of the run's first schema-wide read (KQCatalogReader::ReadMovedTables), the
    // schema-wide reads made since the last look at what moved, and the tables that moved (or
    // that the moment cannot follow): those are read from the server. Once the moment cannot
    // be read, every table is.
    bool momentTaken = false;
    bool followed = true;
    KQCatalogMoment moment;
    int unchecked = 0;
    QSet<QString> alone;
};

// Where the reads of a table come from at a moment of the run.
enum class Source
{
    Server, // outside a run, or a table the run reads from the server
    NotYet, // the run has made no schema-wide read yet
    Memory  // the run's schema-wide reads, all of one moment for this table
};

std::mutex g_mutex;
std::unordered_map<const KQConnection*, std::shared_ptr<Run>> g_runs;

std::shared_ptr<Run> RunOf(const KQConnection* connection)
{
    const std::lock_guard<std::mutex> lock(g_mutex);
    const auto found = g_runs.find(connection);
    return found == g_runs.end() ? nullptr : found->second;
}

// The schema's tables and views under their exact names; false when they cannot be read.
bool ReadNames(KQConnection* connection, QSet<QString>* out, QString* error)
{
    const KQCatalogReader* reader = KQCatalogReaderOf(connection);
    if (!reader)
        return false;
    std::vector<KQCatalogObject> objects;
    const QString schema = KQGetQualifier(connection);
    if (!reader->ReadObjects(connection, schema, true, &objects, error) ||
        !reader->ReadObjects(connection, schema, false, &objects, error))
        return false;
    for (const KQCatalogObject& o : objects)
        out->insert(o.name);
    return true;
}

// Reads the run's list once (the run's mutex held); false when it cannot be read.
bool NamesRead(KQConnection* connection, Run& run)
{
    if (run.namesRead)
        return true;
    QSet<QString> names;
    QString why;
    if (!ReadNames(connection, &names, &why)) {
        KQTrace("Catalog run: the schema's tables could not be read: '%s'\n",
                why.toUtf8().constData());
        return false;
    }
    run.names = std::move(names);
    run.namesRead = true;
    return true;
}

std::function<void(const KQConnection*)> g_beforeSchemaRead;

QStringList NamesOf(const Run& run)
{
    return QStringList(run.names.begin(), run.names.end());
}

// The tables that moved since the run's moment (the first call takes it), added to the run's
// tables read alone (the run's mutex held). False when that cannot be told: from then on every
// table of the run is read from the server.
bool LookWhatMoved(KQConnection* connection, Run& run)
{
    if (!run.followed)
        return false;
    if (run.momentTaken && run.unchecked == 0)
        return true;
    const KQCatalogReader* reader = KQCatalogReaderOf(connection);
    QSet<QString> moved;
    QString why;
    if (!reader || !connection->Database() ||
        reader->ReadMovedTables(connection, KQGetQualifier(connection), NamesOf(run),
                                &run.moment, &moved, &why) != 1) {
        KQTrace("Catalog run: what moved in the schema could not be read: '%s'\n",
                why.toUtf8().constData());
        run.followed = false;
        return false;
    }
    run.momentTaken = true;
    run.unchecked = 0;
    for (const QString& name : std::as_const(moved)) {
        if (!run.alone.contains(name) && run.moment.marks.count(name) != 0)
            KQTrace("Catalog run: table '%s' changed during the run; it is read from the "
                    "server\n",
                    name.toUtf8().constData());
        run.alone.insert(name);
    }
    return true;
}

// The tables of the reads of one moment going on on this thread (ReadAtOneMoment), outermost
// first: their schema-wide reads are looked at once, when the reads end, not after each one.
thread_local std::vector<const std::vector<std::pair<KQConnection*, QString>>*> t_oneMoment;

bool InReadOfOneMoment(const KQConnection* connection, const QString& table)
{
    for (const auto* tables : t_oneMoment)
        for (const auto& [c, t] : *tables)
            if (c == connection && t == table)
                return true;
    return false;
}

// Looks what moved on the connection when its run made schema-wide reads since the last look.
void LookWhatMoved(KQConnection* connection)
{
    const std::shared_ptr<Run> run = RunOf(connection);
    if (!run)
        return;
    const std::lock_guard<std::mutex> lock(run->mutex);
    if (run->momentTaken && run->unchecked > 0)
        LookWhatMoved(connection, *run);
}

// The reader's definition of tables (KQCatalogReader::ReadDefinitions); false when they cannot
// be read.
bool Definitions(KQConnection* connection, const QStringList& tables,
                 std::map<QString, QString>* out, QString* why)
{
    const KQCatalogReader* reader = KQCatalogReaderOf(connection);
    return reader && connection->Database() &&
           reader->ReadDefinitions(connection, KQGetQualifier(connection), tables, out, why) == 1;
}

Source SourceOf(KQConnection* connection, const QString& table)
{
    const std::shared_ptr<Run> run = RunOf(connection);
    if (!run)
        return Source::Server;
    const std::lock_guard<std::mutex> lock(run->mutex);
    if (!run->momentTaken)
        return run->followed ? Source::NotYet : Source::Server;
    return run->followed && run->names.contains(table) && !run->alone.contains(table)
               ? Source::Memory
               : Source::Server;
}

// The table's definition now; nullopt when it cannot be told. A table that is not there has
// an empty one.
std::optional<QString> DefinitionNow(KQConnection* connection, const QString& table)
{
    std::map<QString, QString> out;
    QString why;
    if (!connection || !Definitions(connection, {table}, &out, &why))
        return std::nullopt;
    const auto found = out.find(table);
    return found == out.end() ? QString() : found->second;
}

} // namespace

bool KQCatalogRunScope::ReadAtOneMoment(
    const std::vector<std::pair<KQConnection*, QString>>& tables, const std::function<void()>& read,
    QString* error)
{
    struct Before
    {
        Source source;
        std::optional<QString> definition;
    };
    // Reads inside reads of one moment of the same tables: the outer reads look and read again.
    if (std::all_of(tables.begin(), tables.end(), [](const auto& t) {
            return InReadOfOneMoment(t.first, t.second);
        })) {
        read();
        return true;
    }
    t_oneMoment.push_back(&tables);
    struct Pop
    {
        ~Pop() { t_oneMoment.pop_back(); }
    } pop;
    for (int attempt = 1;; ++attempt) {
        std::vector<Before> before;
        for (const auto& [connection, table] : tables) {
            Before b{SourceOf(connection, table), std::nullopt};
            if (b.source != Source::Memory)
                b.definition = DefinitionNow(connection, table);
            before.push_back(std::move(b));
        }
        read();
        // The schema-wide reads that read made: looked at once for all of them.
        for (const auto& t : tables)
            LookWhatMoved(t.first);
        QString moved;
        for (std::size_t i = 0; i < tables.size() && moved.isEmpty(); ++i) {
            const auto& [connection, table] = tables[i];
            const Source after = SourceOf(connection, table);
            if (after == Source::Memory) {
                // Every read from the run's memory, of one moment.
                if (before[i].source != Source::Server)
                    continue;
            } else if (before[i].source != Source::Memory) {
                // Read from the server: the definition held still across the reads.
                if (!before[i].definition ||
                    before[i].definition == DefinitionNow(connection, table))
                    continue;
            }
            moved = table;
        }
        if (moved.isEmpty())
            return true;
        KQTrace("Catalog run: table '%s' changed while it was read (%d); read again\n",
                moved.toUtf8().constData(), attempt);
        if (attempt >= kOneMomentTries) {
            if (error)
                *error = QStringLiteral("The definition of table '%1' changed while it was read, "
                                        "%2 times in a row; compare it again when it holds still.")
                             .arg(moved)
                             .arg(attempt);
            return false;
        }
    }
}

void KQCatalogRunScope::SetBeforeSchemaReadHook(std::function<void(const KQConnection*)> hook)
{
    g_beforeSchemaRead = std::move(hook);
}

KQCatalogRunScope::KQCatalogRunScope(KQConnection* connection) : m_connection(connection)
{
    if (!connection)
        return;
    const std::lock_guard<std::mutex> lock(g_mutex);
    std::shared_ptr<Run>& run = g_runs[connection];
    if (!run)
        run = std::make_shared<Run>();
    ++run->depth;
}

KQCatalogRunScope::~KQCatalogRunScope()
{
    if (!m_connection)
        return;
    const std::lock_guard<std::mutex> lock(g_mutex);
    const auto found = g_runs.find(m_connection);
    if (found != g_runs.end() && --found->second->depth == 0)
        g_runs.erase(found);
}

bool KQCatalogRunScope::Active(const KQConnection* connection)
{
    return connection && RunOf(connection) != nullptr;
}

bool KQCatalogRunScope::Holds(KQConnection* connection, const QString& table)
{
    const std::shared_ptr<Run> run = RunOf(connection);
    if (!run)
        return false;
    const std::lock_guard<std::mutex> lock(run->mutex);
    return NamesRead(connection, *run) && run->names.contains(table);
}

std::shared_ptr<const void>
KQCatalogRunScope::KeepAny(const KQConnection* connection, const QString& key,
                           const std::function<std::shared_ptr<const void>()>& make)
{
    const std::shared_ptr<Run> run = RunOf(connection);
    if (!run)
        return nullptr;
    const std::lock_guard<std::mutex> lock(run->mutex);
    auto found = run->kept.find(key);
    if (found == run->kept.end()) {
        std::shared_ptr<const void> made = make();
        if (!made)
            return nullptr;
        found = run->kept.emplace(key, std::move(made)).first;
    }
    return found->second;
}

namespace kqdbms {

int ReadTableRows(KQConnection* connection, const QString& sql, const QStringList& params,
                  int tableParam, const QString& schemaSql, int tableCell, int columns,
                  const std::function<void(const Cells&)>& row, QString* error, KQLoadStop* stop)
{
    const std::shared_ptr<Run> run = RunOf(connection);
    if (!run || tableParam < 0 || tableParam >= params.size())
        return ReadRows(connection, sql, params, columns, row, error, stop);
    const QString table = params[tableParam];
    QStringList schemaParams = params;
    schemaParams.removeAt(tableParam);

    std::shared_ptr<const TableRows> rows;
    {
        const std::lock_guard<std::mutex> lock(run->mutex);
        if (!NamesRead(connection, *run) || !run->names.contains(table) ||
            run->alone.contains(table) || !run->followed)
            return ReadRows(connection, sql, params, columns, row, error, stop);
        const QString key = schemaSql + QChar(0x1f) + schemaParams.join(QChar(0x1f));
        auto& read = run->reads[key];
        if (!read) {
            if (g_beforeSchemaRead)
                g_beforeSchemaRead(connection);
            if (!run->momentTaken && !LookWhatMoved(connection, *run)) {
                // Without the moment nothing tells whether the tables held still: each table
                // is read alone.
                run->reads.erase(key);
                return ReadRows(connection, sql, params, columns, row, error, stop);
            }
            auto grouped = std::make_shared<TableRows>();
            const int width = std::max(columns, tableCell + 1);
            if (!ReadRows(
                    connection, schemaSql, schemaParams, width,
                    [&](const Cells& cells) {
                        (*grouped)[cells[static_cast<std::size_t>(tableCell)].value_or(QString())]
                            .emplace_back(cells.begin(), cells.begin() + columns);
                    },
                    error, stop)) {
                run->reads.erase(key);
                if (stop && stop->requested())
                    return 0;
                // The schema's read fails where the server cannot describe an object another
                // session drops meanwhile (PostgreSQL looks a serial's table up by name): this
                // table is read alone, and the next table tries the schema again.
                if (error)
                    error->clear();
                run->alone.insert(table);
                return ReadRows(connection, sql, params, columns, row, error, stop);
            }
            read = std::move(grouped);
            ++run->unchecked;
        }
        // What the schema-wide reads give of a table is of one moment once nothing moved since
        // the run's moment: looked at now, or by the reads of one moment of this table when
        // they end.
        if (run->unchecked > 0 && !InReadOfOneMoment(connection, table))
            LookWhatMoved(connection, *run);
        if (!run->followed || run->alone.contains(table))
            return ReadRows(connection, sql, params, columns, row, error, stop);
        rows = read;
    }
    const auto found = rows->constFind(table);
    if (found != rows->constEnd())
        for (const Cells& cells : *found)
            row(cells);
    return 1;
}

} // namespace kqdbms

namespace kqdbms {

QString SchemaTwin(const QString& sql, const QString& filter, const QString& from,
                   const QString& tableColumn)
{
    QString twin = sql;
    twin.remove(filter);
    const qsizetype at = twin.indexOf(from);
    if (at > 0)
        twin.insert(at, QStringLiteral(", ") + tableColumn);
    return twin;
}

} // namespace kqdbms
