#include "dbaccess/rows/pagedread.h"

#include "dbaccess/catalog/catalog.h"
#include "dbaccess/connection.h"
#include "dbaccess/rows/selectbuilder.h"
#include "dbaccess/rows/valuetext.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/connectionkind.h"
#include "dbaccess/schema/tableinfo.h"

#include <algorithm>
#include <atomic>

namespace {

constexpr std::size_t kPageBytes = std::size_t(4) << 20;
constexpr std::size_t kMinPageRows = 16;
constexpr std::size_t kMaxPageRows = 20000;
constexpr std::size_t kLongValueBytes = std::size_t(256) << 10;
std::atomic<std::size_t> g_pageRowsCap{0};

int TypeOf(const KQOrigColumn& column)
{
    return column.sqlType != 0 ? column.sqlType : column.sqlDataType;
}

// The server sorts by a value's first 1,024 bytes; a size counts characters of up to 4 bytes.
bool IsLong(const KQOrigColumn& column)
{
    return column.columnSize <= 0 || column.columnSize > 255;
}

} // namespace

bool KQReadsInPages(const KQConnection* connection)
{
    return connection && connection->m_dbType == KQ_DB_MYSQL && connection->Database() &&
           !connection->Database()->streamsResults();
}

void KQPageOrderColumns(const KQColumnArray& catalog, QStringList* exact, QStringList* longer)
{
    for (int i = 0; i < catalog.GetOrigCount(); ++i) {
        const KQOrigColumn* column = catalog.GetOrigAt(i);
        const int type = TypeOf(*column);
        const KQValueClass cls = KQGetValueClass(type);
        if (exact && type != 0 && cls != KQValueClass::Text && cls != KQValueClass::Padded)
            *exact << column->columnName;
        if (longer && IsLong(*column))
            *longer << column->columnName;
    }
}

QString KQOrderedForPages(const QString& select, const KQTableInfo* table,
                          const QStringList* identifierNames, const KQColumnArray* catalog,
                          const QStringList* columns)
{
    if (select.isEmpty() || !table || !table->m_connection ||
        table->m_connection->m_dbType != KQ_DB_MYSQL)
        return {};
    const QString trimmed = select.trimmed();
    const bool ordered = trimmed.contains(QLatin1String(" ORDER BY "), Qt::CaseInsensitive);
    // Without an order the rows come in the server's own (a table's in its clustered index),
    // the same for every page of one statement: they keep it, as a whole read has it.
    if (!ordered)
        return trimmed;
    KQColumnArray read;
    if (!catalog) {
        const KQCatalogKindScope kindScope(table->m_connection, table->GetKind());
        KQGetOrigColumns(table->m_connection, table->m_name, &read);
        catalog = &read;
    }
    QStringList exact, longer;
    KQPageOrderColumns(*catalog, &exact, &longer);
    const QString tail =
        columns ? KQBuildRowOrderTail(table->m_connection, *columns, false, exact, longer)
                : KQBuildRowOrderTail(table, identifierNames, exact, longer);
    if (tail.isEmpty())
        return {};
    return trimmed + QStringLiteral(", ") + tail;
}

std::size_t KQPageRowsFor(const KQColumnArray& catalog)
{
    std::size_t rowBytes = 64;
    for (int i = 0; i < catalog.GetOrigCount(); ++i) {
        const KQOrigColumn* column = catalog.GetOrigAt(i);
        // Texts as UTF-8 and as the client's copy: up to 4 bytes a character, twice.
        rowBytes += IsLong(*column) ? kLongValueBytes
                                    : 8 + 8 * static_cast<std::size_t>(column->columnSize);
    }
    const std::size_t rows = std::clamp(kPageBytes / rowBytes, kMinPageRows, kMaxPageRows);
    const std::size_t cap = g_pageRowsCap.load();
    return cap ? std::min(rows, cap) : rows;
}

std::size_t KQSetPageRowsCap(std::size_t rows)
{
    return g_pageRowsCap.exchange(rows);
}

int KQStartReadSnapshot(KQConnection* connection, QString* error)
{
    if (!connection)
        return 0;
    for (const char* sql : {"SET SESSION TRANSACTION ISOLATION LEVEL REPEATABLE READ",
                            "START TRANSACTION WITH CONSISTENT SNAPSHOT, READ ONLY"})
        if (connection->ExecDirect(QString::fromLatin1(sql), error) != 1)
            return 0;
    return 1;
}

std::unique_ptr<KQConnection> KQOpenSnapshotConnection(const KQConnection* connection,
                                                       QString* error)
{
    if (!connection)
        return nullptr;
    std::unique_ptr<KQConnection> own = connection->OpenCompanion(error);
    if (own && !KQStartReadSnapshot(own.get(), error))
        own.reset();
    return own;
}
