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
    // Each table's definition before the run's first schema-wide read, and the tables whose
    // definition moved since (or that the definitions do not hold): those are read from the
    // server.
    bool definitionsRead = false;
    std::map<QString, QString> definitions;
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

// The definitions of the tables (KQCatalogReader::ReadDefinitions); false when they cannot be
// read.
bool Definitions(KQConnection* connection, const QStringList& tables,
                 std::map<QString, QString>* out, QString* why)
{
    const KQCatalogReader* reader = KQCatalogReaderOf(connection);
    return reader && connection->Database() &&
           reader->ReadDefinitions(connection, KQGetQualifier(connection), tables, out, why) == 1;
}

QStringList NamesOf(const Run& run)
{
    return QStringList(run.names.begin(), run.names.end());
}

// Before the run's first schema-wide read (the run's mutex held): the definitions the run's
// memory is to hold. False when they cannot be read.
bool DefinitionsBefore(KQConnection* connection, Run& run)
{
    if (run.definitionsRead)
        return true;
    QString why;
    std::map<QString, QString> definitions;
    if (!Definitions(connection, NamesOf(run), &definitions, &why)) {
        KQTrace("Catalog run: the tables' definitions could not be read: '%s'\n",
                why.toUtf8().constData());
        return false;
    }
    run.definitions = std::move(definitions);
    run.definitionsRead = true;
    return true;
}

// After a schema-wide read (the run's mutex held): a table whose definition moved since the
// first one reads from the server from now on. False when the definitions cannot be read.
bool DefinitionsAfter(KQConnection* connection, Run& run)
{
    QString why;
    std::map<QString, QString> now;
    if (!Definitions(connection, NamesOf(run), &now, &why))
        return false;
    for (const QString& name : run.names) {
        const auto before = run.definitions.find(name);
        const auto after = now.find(name);
        if (before == run.definitions.end() || after == now.end() ||
            before->second != after->second) {
            if (!run.alone.contains(name))
                KQTrace("Catalog run: table '%s' changed during the run; it is read from the "
                        "server\n",
                        name.toUtf8().constData());
            run.alone.insert(name);
        }
    }
    return true;
}

Source SourceOf(KQConnection* connection, const QString& table)
{
    const std::shared_ptr<Run> run = RunOf(connection);
    if (!run)
        return Source::Server;
    const std::lock_guard<std::mutex> lock(run->mutex);
    if (!run->definitionsRead)
        return Source::NotYet;
    return run->names.contains(table) && run->definitions.count(table) != 0 &&
                   !run->alone.contains(table)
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
    for (int attempt = 1;; ++attempt) {
        std::vector<Before> before;
        for (const auto& [connection, table] : tables) {
            Before b{SourceOf(connection, table), std::nullopt};
            if (b.source != Source::Memory)
                b.definition = DefinitionNow(connection, table);
            before.push_back(std::move(b));
        }
        read();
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
            run->alone.contains(table))
            return ReadRows(connection, sql, params, columns, row, error, stop);
        const QString key = schemaSql + QChar(0x1f) + schemaParams.join(QChar(0x1f));
        auto& read = run->reads[key];
        if (!read) {
            if (g_beforeSchemaRead)
                g_beforeSchemaRead(connection);
            if (!DefinitionsBefore(connection, *run)) {
                // Without the definitions nothing tells whether the tables held still: each
                // table is read alone.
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
            if (!DefinitionsAfter(connection, *run)) {
                run->reads.erase(key);
                run->alone.insert(table);
                return ReadRows(connection, sql, params, columns, row, error, stop);
            }
            read = std::move(grouped);
            if (run->alone.contains(table))
                return ReadRows(connection, sql, params, columns, row, error, stop);
        }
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
