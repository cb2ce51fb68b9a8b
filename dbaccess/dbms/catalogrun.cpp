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

} // namespace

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
        if (!NamesRead(connection, *run) || !run->names.contains(table))
            return ReadRows(connection, sql, params, columns, row, error, stop);
        const QString key = schemaSql + QChar(0x1f) + schemaParams.join(QChar(0x1f));
        auto& read = run->reads[key];
        if (!read) {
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
                return ReadRows(connection, sql, params, columns, row, error, stop);
            }
            read = std::move(grouped);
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
