#include "navigator/data/gridloader.h"

#include "controls/rowstore.h"
#include "core/settings/settings.h"
#include "dbaccess/catalog/catalog.h"
#include "dbaccess/connection.h"
#include "dbaccess/connectionsettingnames.h"
#include "dbaccess/names.h"
#include "dbaccess/odbc/dberror.h"
#include "dbaccess/rows/pagedread.h"
#include "dbaccess/rows/selectbuilder.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/connectionkind.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "dbaccess/schema/value.h"
#include "dbaccess/virtualstatement.h"

#include <QDir>

#include <cerrno>
#include <cstring>

namespace {

constexpr const char* kBinaryText = "[Binary]";

} // namespace

KQGridLoader::~KQGridLoader() = default;

bool KQGridLoader::IsBinaryType(int sqlType)
{
    return sqlType == -2 || sqlType == -3 || sqlType == -4 || sqlType == -98;
}

QString KQGridLoader::BuildFieldList(const KQConnection* connection, const KQTableInfo& table,
                                     const KQColumnArray* catalog,
                                     std::vector<short>* cursorTypes)
{
    if (cursorTypes)
        cursorTypes->clear();
    if (!connection)
        return {};
    QStringList items;
    for (const KQTableField& field : table.Fields()) {
        if (!field.enabled)
            continue;
        QString item = QuoteFieldName(connection, field.name);
        // A column read exactly (a SQLite double with every digit) keeps its name.
        const KQOrigColumn* column = catalog ? catalog->FindOrigColumn(field.name) : nullptr;
        short type = 0;
        if (column)
            item = KQExactReadItem(connection, column->sqlType, item, &type);
        if (cursorTypes && type != 0) {
            cursorTypes->resize(static_cast<size_t>(items.size()) + 1, 0);
            cursorTypes->back() = type;
        }
        items << item;
    }
    return items.join(QStringLiteral(", "));
}

QString KQGridLoader::QuoteFieldName(const KQConnection* connection, const QString& name)
{
    if (!connection)
        return {};
    // A field is a name the catalog lists, dots and all (no DBMS lists owner.column).
    return KQQuoteColumnName(connection, name);
}

QString KQGridLoader::BuildStatement(const KQConnection* connection, const KQTableInfo& table,
                                     const KQColumnArray* catalog,
                                     std::vector<short>* cursorTypes)
{
    if (cursorTypes)
        cursorTypes->clear();
    if (!connection || table.m_name.isEmpty())
        return {};
    if (table.GetKind() == KQ_OBJ_VIRTUALTABLE)
        return KQDefinitionStatement(
            connection, KQGetConSettingString(
                            kqcon::CustomTableSection(connection->m_dataSourceName), table.m_name,
                            QString(), 0));
    const QString fields = BuildFieldList(connection, table, catalog, cursorTypes);
    if (fields.isEmpty())
        return {};
    QString sql = QStringLiteral("SELECT %1 FROM %2")
                      .arg(fields, KQGetQualifiedName(connection, table.m_name, 1));
    if (!table.m_orderBy.IsEmpty()) {
        sql += QStringLiteral(" ORDER BY %1 ").arg(KQBuildOrderByList(&table));
        if (!connection->m_orderSuffix.isEmpty())
            sql += connection->m_orderSuffix;
    }
    return sql;
}

bool KQGridLoader::InsertReturnsRow(KQConnection* connection)
{
    if (!connection || !connection->Database())
        return false;
    QString version;
    connection->Database()->getInfoText(SQL_DBMS_VER, &version);
    const QStringList parts = version.split(QLatin1Char('.'));
    const int major = parts.value(0).toInt();
    const int minor = parts.value(1).left(2).toInt();
    switch (connection->m_dbType) {
    case KQ_DB_POSTGRESQL:
    case KQ_DB_SQLITE: // by the row's rowid (the driver hands back no RETURNING rows)
        return true;
    case KQ_DB_MYSQL:
        return (connection->m_dbmsName.contains(QLatin1String("MariaDB"), Qt::CaseInsensitive) ||
                version.contains(QLatin1String("MariaDB"), Qt::CaseInsensitive)) &&
               (major > 10 || (major == 10 && minor >= 5));
    default:
        return false;
    }
}

int KQGridLoader::InsertReadingBack(const KQTableInfo& table, const QString& insertSql,
                                    const std::vector<KQBoundValue>& bind, QStringList* texts,
                                    std::vector<KQRowCellKind>* kinds, QString* error)
{
    KQConnection* connection = table.m_connection;
    if (!connection || !texts || !kinds)
        return 0;
    texts->clear();
    kinds->clear();
    KQColumnArray catalog;
    if (connection->m_dbType == KQ_DB_SQLITE) {
        const KQCatalogKindScope kindScope(connection, table.GetKind());
        KQGetOrigColumns(connection, table.m_name, &catalog);
    }
    std::vector<short> cursorTypes;
    const QString items = BuildFieldList(connection, table, &catalog, &cursorTypes);
    // SQLite's driver runs an INSERT as a statement without rows: the row is read by the rowid
    // the INSERT gave it, on the same connection.
    const bool byRowid = connection->m_dbType == KQ_DB_SQLITE;
    const QString sql =
        byRowid ? QStringLiteral("SELECT %1 FROM %2 WHERE rowid = last_insert_rowid()")
                      .arg(items, KQGetQualifiedName(connection, table.m_name, 1))
                : insertSql + QStringLiteral(" RETURNING ") + items;
    try {
        if (byRowid) {
            std::int64_t affected = -1;
            QString failure;
            if (connection->ExecBound(insertSql, bind, &affected, &failure) != 1) {
                if (error)
                    *error = failure;
                return 0;
            }
        }
        KQRecordset recordset(connection);
        odbc::CursorOptions options;
        options.columnTypes = cursorTypes;
        recordset.SetCursorOptions(options);
        if (byRowid)
            recordset.Open(sql);
        else
            recordset.Open(sql, bind);
        if (recordset.IsEOF()) {
            if (error)
                *error = QStringLiteral("The new record was not handed back by the server.");
            return 0;
        }
        std::string text;
        for (int c = 0; c < recordset.GetODBCFieldCount(); ++c) {
            KQFieldInfo info;
            recordset.GetODBCFieldInfo(c, info);
            text.clear();
            if (IsBinaryType(info.m_nSQLType)) {
                *texts << QString::fromLatin1(kBinaryText);
                kinds->push_back(KQRowCellKind::NotRead);
            } else if (recordset.AppendValueText(c, text) == KQCellKind::Null) {
                *texts << QString::fromLatin1(KQ_NULL_TEXT);
                kinds->push_back(KQRowCellKind::Null);
            } else {
                *texts << QString::fromStdString(text);
                kinds->push_back(KQRowCellKind::Text);
            }
        }
        // The statement's own end (a driver may hand back the change only once all is read).
        while (!recordset.IsEOF())
            recordset.MoveNext();
        recordset.Close();
    } catch (const odbc::DbError& e) {
        if (error)
            *error = KQFormatOdbcErrorText(e.sqlState(), e.message());
        return 0;
    } catch (...) {
        if (error)
            *error = CurrentFailureText();
        return 0;
    }
    return 1;
}

void KQGridLoader::CloseRecordset()
{
    std::unique_ptr<KQRecordset> gone;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        gone = std::move(m_recordset);
    }
}

void KQGridLoader::Reset()
{
    CloseRecordset();
    m_columns.clear();
    m_binary.clear();
    m_statement.clear();
    m_totalRows = 0;
    m_rowsRead = 0;
    m_skip = 0;
    m_allRowsRead = false;
    m_virtual = false;
    m_failedOutside = false;
    m_stop = false;
}

QString KQGridLoader::CurrentFailureText()
{
    try {
        throw;
    } catch (const KQRowFileError& e) {
        // The row store's own text speaks of a comparison's rows.
        const QString folder = QDir::toNativeSeparators(e.GetFolder());
        const QString mb =
            QString::number(static_cast<double>(e.GetNeeded()) / (1024.0 * 1024.0), 'f', 1);
        const int code = e.GetErrno();
        if (code == ENOSPC || code == EFBIG || code == EDQUOT)
            return QStringLiteral("There is not enough free space in the folder \"%1\" for the "
                                  "rows of the table: %2 MB more are needed.")
                .arg(folder, mb);
        return QStringLiteral("The rows of the table could not be kept in a temporary file in "
                              "the folder \"%1\" (%2 MB needed): %3")
            .arg(folder, mb, QString::fromLocal8Bit(std::strerror(code)));
    } catch (const std::bad_alloc&) {
        return QStringLiteral("There is not enough memory for the rows.");
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error.");
    }
}

void KQGridLoader::Stop()
{
    m_stop = true;
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_recordset)
        m_recordset->Stop();
}

int KQGridLoader::Open(const KQTableInfo& table, QString* error)
{
    KQConnection* connection = table.m_connection;
    m_virtual = table.GetKind() == KQ_OBJ_VIRTUALTABLE;
    // The catalog's columns: SQLite's doubles are read with every digit, and a read in pages is
    // bounded by the columns' sizes.
    const bool paged = !m_virtual && KQReadsInPages(connection);
    KQColumnArray catalog;
    if (!m_virtual && (paged || connection->m_dbType == KQ_DB_SQLITE)) {
        const KQCatalogKindScope kindScope(connection, table.GetKind());
        KQGetOrigColumns(connection, table.m_name, &catalog);
    }
    std::vector<short> cursorTypes;
    m_statement = BuildStatement(connection, table, &catalog, &cursorTypes);
    if (m_statement.isEmpty())
        return 1; // nothing to read: no rows
    if (m_virtual &&
        !KQCheckVirtualTableStatement(m_statement, connection, table.m_name, error)) {
        m_statement.clear();
        return 0;
    }
    // A virtual table is counted and read on a read-only session of its own.
    CloseRecordset();
    m_session.reset();
    if (m_virtual && !KQOpenVirtualTableSession(connection, &m_session, error)) {
        m_statement.clear();
        return 0;
    }
    if (m_virtual && m_session)
        connection = m_session.get();
    if (m_virtual)
        m_totalRows =
            KQGetRecordCountBySql(connection, KQBuildDefinitionCountSql(connection, m_statement));
    else
        m_totalRows = KQGetTableRecordCount(connection, KQGetQualifiedName(connection, table.m_name, 1),
                                            QString(), KQTableText::Quoted);
    if (m_afterCount)
        m_afterCount(&m_totalRows);
    auto recordset = std::make_unique<KQRecordset>(connection);
    if (!cursorTypes.empty()) {
        odbc::CursorOptions options;
        options.columnTypes = cursorTypes;
        recordset->SetCursorOptions(options);
    }
    // Where the driver would hold the whole result, the rows come a page at a time from a
    // numbered copy made as the grid opens: the table as it was then (a read again after a
    // Stop makes a new one).
    const QString statement = m_statement;
    if (paged) {
        QStringList read;
        for (const KQTableField& field : table.Fields())
            if (field.enabled)
                read << field.name;
        recordset->SetPageRows(KQPageRowsFor(catalog, &read));
    }
    if (!KQOpenRecordset(recordset.get(), statement, connection->m_dbType, nullptr, error))
        return 0;
    m_columns.clear();
    m_binary.clear();
    for (int i = 0; i < recordset->GetODBCFieldCount(); ++i) {
        KQFieldInfo info;
        recordset->GetODBCFieldInfo(i, info);
        info.m_strName.truncate(128);
        m_binary.push_back(IsBinaryType(info.m_nSQLType));
        m_columns.push_back(std::move(info));
    }
    std::lock_guard<std::mutex> lock(m_lock);
    m_recordset = std::move(recordset);
    return 1;
}

int KQGridLoader::Load(const KQTableInfo& table, int count, KQRowStore* store, int rowsInStore,
                       QString* error, int batchRows)
{
    if (!table.m_connection || table.m_name.isEmpty() || !store)
        return 0;
    if (m_allRowsRead)
        return 1;
    m_failedOutside = false;
    // A recordset that was asked to stop after its last fetch is given up too: its position
    // may be past rows the grid never took.
    if (m_stop.exchange(false))
        CloseRecordset();
    if (!m_recordset) {
        try {
            if (!OpenForLoad(table, rowsInStore, error))
                return 0;
        } catch (const odbc::DbError& e) {
            if (error)
                *error = QStringLiteral("%1. Last command:'%2'")
                             .arg(KQFormatOdbcErrorText(e.sqlState(), e.message()),
                                  e.statement().isEmpty() ? m_statement : e.statement());
            CloseRecordset();
            return 0;
        } catch (...) {
            // The count, the catalog or the recordset's buffers (driver errors are answered by
            // the open itself).
            if (error)
                *error = CurrentFailureText();
            m_failedOutside = true;
            CloseRecordset();
            return 0;
        }
        if (!m_recordset) {
            m_allRowsRead = true;
            return 1;
        }
    }
    return Fetch(count, store, rowsInStore, error, batchRows);
}

int KQGridLoader::OpenForLoad(const KQTableInfo& table, int rowsInStore, QString* error)
{
    // After a Stop the rows the grid holds are passed over (rows read but given up with a
    // stopped batch are read again).
    const bool reopen = !m_statement.isEmpty();
    m_skip = reopen ? rowsInStore : 0;
    m_rowsRead = m_skip;
    if (!Open(table, error)) {
        CloseRecordset();
        return 0;
    }
    return 1;
}

int KQGridLoader::Fetch(int count, KQRowStore* store, int rowsInStore, QString* error,
                        int batchRows)
{
    KQRecordset* rs = m_recordset.get();
    if (!rs || !store)
        return rs ? 0 : 1;
    const int columns = static_cast<int>(m_columns.size());
    const std::int64_t limit = count < 0 ? -1 : std::int64_t(count) + 1;
    std::int64_t read = 0;
    int number = rowsInStore;
    try {
        // Rows held already, after a reopen that followed a Stop.
        while (m_skip > 0 && !rs->IsEOF() && !m_stop) {
            rs->MoveNext();
            --m_skip;
        }
        while (!rs->IsEOF() && !m_stop) {
            if (limit >= 0 && read >= limit)
                break;
            if (batchRows > 0 && read >= batchRows)
                break;
            m_run.clear();
            m_kinds.assign(static_cast<size_t>(columns), KQRowCellKind::Text);
            KQCellRun::Begin(m_run, columns);
            for (int c = 0; c < columns; ++c) {
                const std::size_t at = KQCellRun::Open(m_run);
                if (m_binary[static_cast<size_t>(c)]) {
                    m_run.append(kBinaryText);
                    m_kinds[static_cast<size_t>(c)] = KQRowCellKind::NotRead;
                } else if (rs->AppendValueText(c, m_run) == KQCellKind::Null) {
                    m_run.append(KQ_NULL_TEXT);
                    m_kinds[static_cast<size_t>(c)] = KQRowCellKind::Null;
                }
                KQCellRun::Close(m_run, at);
            }
            store->AddEncodedRow(m_run, m_kinds, {}, number++, KQ_MARK_IDENTICAL, 0);
            ++read;
            ++m_rowsRead;
            rs->MoveNext();
        }
    } catch (const odbc::DbError& e) {
        if (error)
            *error = QStringLiteral("%1. Last command:'%2'")
                         .arg(KQFormatOdbcErrorText(e.sqlState(), e.message()), m_statement);
        CloseRecordset();
        return 0;
    } catch (...) {
        // The row store (memory, its temporary file) or the value's text: the rows of this
        // call are incomplete and the recordset's position is not known.
        if (error)
            *error = CurrentFailureText();
        m_failedOutside = true;
        CloseRecordset();
        return 0;
    }
    if (rs->IsEOF() && !rs->IsStopped()) {
        CloseRecordset();
        m_allRowsRead = true;
    } else if (m_stop || rs->IsStopped()) {
        // A stopped recordset cannot go on: the next Load opens it again.
        CloseRecordset();
    }
    return 1;
}

QString KQGridLoader::StatusText(std::int64_t rowsInGrid) const
{
    if (m_totalRows < 0)
        return QString::asprintf("%lld Rows", static_cast<long long>(rowsInGrid));
    return QString::asprintf("%lld Rows (from %lld)", static_cast<long long>(rowsInGrid),
                             static_cast<long long>(m_totalRows));
}
