// The data grid's reading: the count, the recordset that stays open between pages or the
// key pages that follow the table's key, and the fetch of rows into a row store.

#include "navigator/data/gridloader.h"
#include "navigator/data/gridloaderparts.h"

#include "controls/rowstore.h"
#include "dbaccess/catalog/catalog.h"
#include "dbaccess/connection.h"
#include "dbaccess/names.h"
#include "dbaccess/odbc/dberror.h"
#include "dbaccess/rows/nativeread.h"
#include "dbaccess/rows/pagedread.h"
#include "dbaccess/rows/selectbuilder.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/connectionkind.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "dbaccess/schema/value.h"
#include "dbaccess/sqlliteral.h"
#include "dbaccess/virtualstatement.h"
#include "dbaccess/rowid/uniqinfo.h"
#include "core/appcontext.h"

#include <QDir>

#include <algorithm>
#include <cerrno>
#include <cstring>

using namespace kqgridload;

KQGridLoader::~KQGridLoader() = default;

namespace kqgridload {

// Appends the cell's text as a load stores it (the bytes of a text read as hexadecimal, marks
// 'h', back as those bytes) and answers what the cell held.
KQCellKind AppendCell(const KQRecordset& recordset, int column, char mark, std::string& out,
                      std::string& scratch)
{
    if (mark != 'h')
        return recordset.AppendValueText(column, out);
    scratch.clear();
    const KQCellKind kind = recordset.AppendValueText(column, scratch);
    const QByteArray bytes = QByteArray::fromHex(QByteArray::fromRawData(
        scratch.data(), static_cast<qsizetype>(scratch.size())));
    out.append(bytes.constData(), static_cast<size_t>(bytes.size()));
    return kind;
}

// The marks of the current row's cells (empty without them).
void ReadMarks(const KQRecordset& recordset, int fields, bool nulMarks, std::string& marks)
{
    marks.clear();
    if (nulMarks)
        recordset.AppendValueText(fields, marks);
}

} // namespace kqgridload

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
    m_nulMarks = false;
    m_failedOutside = false;
    m_stop = false;
    m_cursorTypes.clear();
    m_keyPages = false;
    m_keyPagesRefused = false;
    m_keyFallback = false;
    m_keyFailed = false;
    m_pagesLimited = false;
    m_nativeRestRefused = false;
    m_keyPagesOpened = 0;
    m_restRoute.clear();
    m_pageSelect.clear();
    m_fileSelect.clear();
    m_pageOrder.clear();
    m_pageAfter.clear();
    m_afterKeys.clear();
    m_keyAsInteger.clear();
    m_keyColumn = 0;
    m_keyCount = 0;
    m_keyItems = 0;
    m_catalogRows = 0;
    m_pageLimit = 0;
    m_pageRead = 0;
    m_bytesRead = 0;
    m_keyRowsRead = 0;
    m_loadCount = -1;
    m_recentKeys.clear();
    m_recentFirst = 0;
    m_bound.clear();
    m_native.reset();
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
    // The catalog's columns: SQLite's doubles are read with every digit, PostgreSQL's dates and
    // zoned times as their texts, and a read in pages is bounded by the columns' sizes.
    const bool paged = !m_virtual && KQReadsInPages(connection);
    const bool isTable = table.GetKind() == KQ_OBJ_TABLE;
    KQColumnArray catalog;
    if (!m_virtual && (paged || isTable || connection->m_dbType == KQ_DB_SQLITE ||
                       connection->m_dbType == KQ_DB_POSTGRESQL)) {
        const KQCatalogKindScope kindScope(connection, table.GetKind());
        KQGetOrigColumns(connection, table.m_name, &catalog);
    }
    std::vector<short> cursorTypes;
    m_statement = BuildStatement(connection, table, &catalog, &cursorTypes, &m_nulMarks);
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
        m_totalRows = KQGetTableRecordCount(connection, KQGetRowsQualifiedName(connection, table.m_name),
                                            QString(), KQTableText::Quoted);
    if (m_afterCount)
        m_afterCount(&m_totalRows);
    m_cursorTypes = cursorTypes;
    m_readConnection = connection;
    m_keyPages = false;
    if (isTable && !m_keyPagesRefused)
        PrepareKeyPages(table, catalog);
    if (m_keyPages) {
        // Pages of the key: the first one now, each later one when rows are wanted.
        m_pagesLimited = paged;
        OpenKeyPage(KeyPageLimit(m_loadCount < 0 ? -1 : m_loadCount + 1), m_loadCount < 0);
        return 1;
    }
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
        recordset->SetPageRows(KQPageRowsFor(catalog, &read), true);
    }
    if (!KQOpenRecordset(recordset.get(), statement, connection->m_dbType, nullptr, error))
        return 0;
    DescribeColumns(*recordset);
    std::lock_guard<std::mutex> lock(m_lock);
    m_recordset = std::move(recordset);
    return 1;
}

void KQGridLoader::DescribeColumns(KQRecordset& rs)
{
    m_columns.clear();
    m_binary.clear();
    const int fields =
        rs.GetODBCFieldCount() - (m_nulMarks ? 1 : 0) - (m_keyPages ? m_keyItems : 0);
    for (int i = 0; i < fields; ++i) {
        KQFieldInfo info;
        rs.GetODBCFieldInfo(i, info);
        info.m_strName.truncate(128);
        m_binary.push_back(IsBinaryType(info.m_nSQLType));
        m_columns.push_back(std::move(info));
    }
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
    m_loadCount = count;
    m_keyFailed = false;
    // Key pages go on after the last key the grid holds; where it is not known, the rows held
    // are passed over on the whole statement.
    if (m_keyPages && !m_recordset && !m_statement.isEmpty() && !ResumeKeyPages(rowsInStore)) {
        m_keyPages = false;
        m_keyPagesRefused = true;
    }
    if (!m_recordset && !m_keyPages) {
        try {
            if (!OpenForLoad(table, rowsInStore, error))
                return 0;
        } catch (...) {
            return FailedRead(error);
        }
        if (!m_recordset && !m_keyPages) {
            m_allRowsRead = true;
            return 1;
        }
    }
    const int before = store->GetRowCount();
    if (!Fetch(count, store, rowsInStore, error, batchRows))
        return 0;
    if (!m_keyFallback || m_stop)
        return 1;
    // A key value that cannot bound a page (a SQLite key cell of another storage class): the
    // rest comes from the statement of the whole table, behind the rows read.
    m_keyFallback = false;
    m_keyPages = false;
    m_keyPagesRefused = true;
    CloseRecordset();
    const int added = store->GetRowCount() - before;
    const int wanted = count < 0 ? -1 : count - added;
    if (count >= 0 && wanted < 0)
        return 1;
    return Load(table, wanted, store, rowsInStore + added, error,
                batchRows > 0 ? std::max(1, batchRows - added) : 0);
}

// The open or a key page failed (called inside the handler): the driver's error with its
// statement, or what failed outside the driver (the count, the catalog, the recordset's buffers,
// the row store); the read is closed.
int KQGridLoader::FailedRead(QString* error)
{
    try {
        throw;
    } catch (const odbc::DbError& e) {
        if (error)
            *error = QStringLiteral("%1. Last command:'%2'")
                         .arg(KQFormatOdbcErrorText(e.sqlState(), e.message()),
                              e.statement().isEmpty() ? m_statement : e.statement());
    } catch (...) {
        if (error)
            *error = CurrentFailureText();
        m_failedOutside = true;
    }
    m_keyFailed = true;
    CloseRecordset();
    return 0;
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
    const std::int64_t limit = count < 0 ? -1 : std::int64_t(count) + 1;
    if (m_keyPages && store) {
        try {
            FetchKeyPages(limit, store, rowsInStore, batchRows);
        } catch (...) {
            return FailedRead(error);
        }
        return 1;
    }
    KQRecordset* rs = m_recordset.get();
    if (!rs || !store)
        return rs ? 0 : 1;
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
            AppendRow(*rs, store, number++);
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

void KQGridLoader::AppendRow(KQRecordset& rs, KQRowStore* store, int number)
{
    const int columns = static_cast<int>(m_columns.size());
    m_run.clear();
    ReadMarks(rs, columns, m_nulMarks, m_marks);
    m_kinds.assign(static_cast<size_t>(columns), KQRowCellKind::Text);
    KQCellRun::Begin(m_run, columns);
    for (int c = 0; c < columns; ++c) {
        const std::size_t at = KQCellRun::Open(m_run);
        if (m_binary[static_cast<size_t>(c)]) {
            m_run.append(kBinaryText);
            m_kinds[static_cast<size_t>(c)] = KQRowCellKind::NotRead;
        } else if (AppendCell(rs, c,
                              static_cast<size_t>(c) < m_marks.size()
                                  ? m_marks[static_cast<size_t>(c)]
                                  : '.',
                              m_run, m_scratch) == KQCellKind::Null) {
            m_run.append(KQ_NULL_TEXT);
            m_kinds[static_cast<size_t>(c)] = KQRowCellKind::Null;
        }
        KQCellRun::Close(m_run, at);
    }
    store->AddEncodedRow(m_run, m_kinds, {}, number, KQ_MARK_IDENTICAL, 0);
}

namespace {

// How many rows' keys a key read keeps: the rows a reader may have fetched that the grid has
// not taken yet (batches in flight and the one being filled) are far fewer.
constexpr std::size_t kRecentKeys = 16384;

bool IsIntegerSqlType(int sqlType)
{
    return sqlType == SQL_TINYINT || sqlType == SQL_SMALLINT || sqlType == SQL_INTEGER ||
           sqlType == SQL_BIGINT;
}

bool IsUnpaddedTextType(int sqlType)
{
    return sqlType == SQL_VARCHAR || sqlType == SQL_LONGVARCHAR || sqlType == SQL_WVARCHAR ||
           sqlType == SQL_WLONGVARCHAR;
}

// Whether the column's values can bound a page of its own order, and how they are bound: 'i'
// a 64-bit number, 't' a text, 's' by the value's SQLite storage class; 0 for none.
char KeyBinding(int dbType, const KQOrigColumn& column)
{
    const int type = column.sqlType != 0 ? column.sqlType : column.sqlDataType;
    const QString name = column.typeName.trimmed().toLower();
    switch (dbType) {
    case KQ_DB_SQLITE:
        // Any value is bound as what it is stored as (an INTEGER column may hold a text).
        return IsIntegerSqlType(type) || IsUnpaddedTextType(type) ? 's' : 0;
    case KQ_DB_POSTGRESQL:
        if (IsIntegerSqlType(type) && (name == u"int2" || name == u"int4" || name == u"int8" ||
                                        name.startsWith(u"serial") || name.endsWith(u"serial")))
            return 'i';
        // A text compared with a text marker in the column's collation (not citext, an
        // enumeration or another type read as text).
        return IsUnpaddedTextType(type) && (name == u"text" || name == u"varchar" ||
                                            name == u"character varying")
                   ? 't'
                   : 0;
    case KQ_DB_MYSQL:
        if (IsIntegerSqlType(type) && !name.startsWith(u"bit") &&
            !(type == SQL_BIGINT && name.contains(u"unsigned")))
            return 'i';
        return IsUnpaddedTextType(type) &&
                       (name == u"varchar" || name.endsWith(u"text"))
                   ? 't'
                   : 0;
    default:
        return 0;
    }
}

// Whether an order suffix keeps the rows ascending.
bool AscendingSuffix(const QString& suffix)
{
    const QString s = suffix.simplified().toUpper();
    return s.isEmpty() || s == u"ASC" || s == u"ASC NULLS FIRST" || s == u"ASC NULLS LAST" ||
           s == u"NULLS FIRST" || s == u"NULLS LAST";
}

} // namespace

void KQGridLoader::PrepareKeyPages(const KQTableInfo& table, const KQColumnArray& catalog)
{
    KQConnection* connection = table.m_connection;
    m_keyPages = false;
    if (!connection || !AscendingSuffix(connection->m_orderSuffix))
        return;
    QStringList key;
    if (KQGetUniqInfo(&table, &key, 0) <= 0 || key.isEmpty())
        return;
    // The grid's order is the key's: no order, or one that the key's order gives.
    const QStringList order = table.m_orderBy.GetNames();
    for (int i = 0; i < std::min(order.size(), key.size()); ++i)
        if (order.at(i) != key.at(i))
            return;
    std::vector<char> bindings;
    for (const QString& name : key) {
        const KQOrigColumn* column = catalog.FindOrigColumn(name);
        const char binding = column ? KeyBinding(connection->m_dbType, *column) : 0;
        if (!binding)
            return;
        bindings.push_back(binding);
    }
    const QString qualified = KQGetQualifiedName(connection, table.m_name, 1);
    QStringList items, orderItems;
    m_keyAsInteger.clear();
    for (int k = 0; k < key.size(); ++k) {
        const QString column = qualified + QLatin1Char('.') + KQQuoteColumnName(connection, key[k]);
        orderItems << column;
        if (bindings[static_cast<size_t>(k)] == 's') {
            // Integers and texts without a NUL character, the value's storage class after it;
            // a NULL item tells a value that cannot bound a page. An integer is not looked
            // through for a NUL (which would write its text for every row).
            items << QStringLiteral("CASE typeof(%1) WHEN 'integer' THEN %1 WHEN 'text' THEN "
                                    "CASE WHEN instr(%1, char(0)) = 0 THEN %1 END END")
                         .arg(column)
                  << QStringLiteral("typeof(%1)").arg(column);
        } else {
            items << column;
        }
        m_keyAsInteger.push_back(bindings[static_cast<size_t>(k)] == 'i');
    }
    // The page statement: the grid's items (BuildStatement's), then the key's.
    std::vector<short> types;
    bool marks = false;
    const QString list = BuildFieldList(connection, table, &catalog, &types, &marks);
    if (list.isEmpty())
        return;
    const QString rows = KQRowsName(connection, table.m_name, qualified);
    m_pageSelect = QStringLiteral("SELECT %1, %2 FROM %3")
                       .arg(list, items.join(QStringLiteral(", ")), rows);
    QString fileList = list;
    if (connection->m_dbType == KQ_DB_SQLITE) {
        for (const KQTableField& field : table.Fields()) {
            const KQOrigColumn* column = field.enabled ? catalog.FindOrigColumn(field.name) : nullptr;
            if (!column)
                continue;
            const QString quoted = QuoteFieldName(connection, field.name);
            short type = 0;
            const QString exact = KQExactReadItem(connection, *column, quoted, &type);
            if (type == SQL_DOUBLE && exact != quoted)
                fileList.replace(exact, quoted);
        }
    }
    m_fileSelect = QStringLiteral("SELECT %1, %2 FROM %3")
                       .arg(fileList, items.join(QStringLiteral(", ")), rows);
    m_pageOrder = QStringLiteral(" ORDER BY ") + orderItems.join(QStringLiteral(", "));
    // k1 > ? OR (k1 = ? AND (k2 > ? OR ...)), behind k1 >= ?, which an index of the key's first
    // column serves.
    const int n = static_cast<int>(key.size());
    QString condition;
    std::vector<int> used;
    for (int k = n - 1; k >= 0; --k) {
        const QString& e = orderItems[k];
        if (k == n - 1) {
            condition = QStringLiteral("%1 > ?").arg(e);
            used.insert(used.begin(), k);
        } else {
            condition = QStringLiteral("%1 > ? OR (%1 = ? AND (%2))").arg(e, condition);
            used.insert(used.begin(), {k, k});
        }
    }
    if (n > 1) {
        condition = QStringLiteral("%1 >= ? AND (%2)").arg(orderItems[0], condition);
        used.insert(used.begin(), 0);
    }
    m_pageAfter = condition;
    m_afterKeys = used;
    m_keyCount = n;
    m_keyItems = static_cast<int>(items.size());
    m_keyColumn = -1; // set as the first page is described
    QStringList read;
    for (const KQTableField& field : table.Fields())
        if (field.enabled)
            read << field.name;
    m_catalogRows = KQPageRowsFor(catalog, &read);
    m_recentKeys.clear();
    m_recentFirst = 0;
    m_keyRowsRead = 0;
    m_bytesRead = 0;
    m_keyPagesOpened = 0;
    m_restRoute.clear();
    m_keyPages = true;
}

std::size_t KQGridLoader::KeyPageLimit(std::int64_t wanted) const
{
    if (wanted >= 0)
        return static_cast<std::size_t>(wanted) + 1; // one more tells whether the data ends
    if (!m_pagesLimited)
        return 0;
    // A driver that holds a whole result: pages sized by the rows' bytes read so far.
    std::size_t rows = m_keyRowsRead > 0
                           ? KQPageRowsForBytes(static_cast<std::size_t>(m_keyRowsRead), m_bytesRead)
                           : m_catalogRows;
    if (const std::size_t cap = KQPageRowsCap())
        rows = std::min(rows, cap);
    return std::max<std::size_t>(rows, 1);
}

QString KQGridLoader::NativeRestStatement(const std::vector<KQBoundValue>& bind, QString* fileSql)
{
    m_native.reset();
    KQConnection* c = m_readConnection;
    if (!c || m_nativeRestRefused ||
        (c->m_dbType != KQ_DB_SQLITE && c->m_dbType != KQ_DB_POSTGRESQL &&
         c->m_dbType != KQ_DB_MYSQL))
        return {};
    QString condition = m_pageAfter;
    if (!bind.empty()) {
        // Each marker in turn takes its value's literal: a number's digits, a text's literal.
        QString text;
        qsizetype from = 0;
        for (const KQBoundValue& b : bind) {
            const qsizetype at = condition.indexOf(QLatin1Char('?'), from);
            if (at < 0 || !b.value)
                return {};
            QString literal;
            if (b.asInteger) {
                bool ok = false;
                b.value->text().toLongLong(&ok);
                if (!ok)
                    return {};
                literal = b.value->text();
            } else if (c->m_dbType == KQ_DB_MYSQL) {
                // The text's bytes, whatever the string rules of the library's session; a
                // literal of the connection's character set as a quoted one is (the column's
                // collation compares).
                literal = QStringLiteral("_utf8mb4 X'%1'")
                              .arg(QString::fromLatin1(b.value->text().toUtf8().toHex()));
            } else {
                literal = KQSqlStringLiteral(*c, b.value->text());
            }
            text += condition.mid(from, at - from) + literal;
            from = at + 1;
        }
        condition = text + condition.mid(from);
    }
    QString whyNot;
    m_native = KQNativeRead::Open(c, &whyNot);
    if (!m_native) {
        KQTrace("Data grid: the rest read through ODBC: %s\n", whyNot.toUtf8().constData());
        // Key pages are not tried on a new session each.
        m_nativeRestRefused = m_pagesLimited;
        return {};
    }
    const QString where = bind.empty() ? QString() : QStringLiteral(" WHERE ") + condition;
    *fileSql = m_fileSelect + where + m_pageOrder;
    const QString sql = m_pageSelect + where + m_pageOrder;
    if (m_pagesLimited) {
        // A column the library refuses would be read by the driver, which would hold the whole
        // rest: known before the read, which then stays in pages.
        odbc::CursorOptions options;
        options.columnTypes = m_cursorTypes;
        QString why;
        if (KQNativeRefuses(c, m_native.get(), sql, *fileSql, options, &why)) {
            KQTrace("Data grid: the rest read in key pages through ODBC: %s\n",
                    why.toUtf8().constData());
            m_nativeRestRefused = true;
            m_native.reset();
            return {};
        }
    }
    return sql;
}

void KQGridLoader::OpenKeyPage(std::size_t limit, bool rest)
{
    CloseRecordset();
    QString sql = m_pageSelect;
    std::vector<KQBoundValue> bind;
    const bool after = m_keyRowsRead > 0 && !m_recentKeys.empty();
    if (after) {
        const std::vector<std::string>& last = m_recentKeys.back();
        m_bound.clear();
        m_bound.reserve(m_afterKeys.size());
        bind.resize(m_afterKeys.size());
        for (size_t i = 0; i < m_afterKeys.size(); ++i) {
            const std::string& value = last[static_cast<size_t>(m_afterKeys[i])];
            // The first byte tells how the value is bound.
            m_bound.push_back(KQValue::Text(QString::fromUtf8(
                value.data() + 1, static_cast<qsizetype>(value.size()) - 1)));
            bind[i].asInteger = value.front() == 'i';
        }
        for (size_t i = 0; i < bind.size(); ++i)
            bind[i].value = &m_bound[i];
        sql += QStringLiteral(" WHERE ") + m_pageAfter;
    }
    sql += m_pageOrder;
    if (limit > 0)
        sql += QStringLiteral(" LIMIT %1").arg(static_cast<qulonglong>(limit));
    auto recordset = std::make_unique<KQRecordset>(m_readConnection);
    if (!m_cursorTypes.empty()) {
        odbc::CursorOptions options;
        options.columnTypes = m_cursorTypes;
        recordset->SetCursorOptions(options);
    }
    // The rest of the table in one read, nothing waiting on the user meanwhile: through the
    // DBMS's own client library where it serves the connection (a new session for each such
    // read, so that one a Stop interrupted is not used again), the key's values as literals.
    QString fileSql;
    const QString native = limit == 0 || rest ? NativeRestStatement(bind, &fileSql) : QString();
    ++m_keyPagesOpened;
    if (!native.isEmpty()) {
        limit = 0;
        recordset->SetNativeRead(m_native.get(), fileSql);
        recordset->Open(native);
        m_restRoute = recordset->NativeRefused().isEmpty() ? m_native->RouteName() : QString();
    } else {
        if (rest)
            m_restRoute.clear();
        if (bind.empty())
            recordset->Open(sql);
        else
            recordset->Open(sql, bind);
    }
    // A SQLite connection whose autocommit is off, outside a transaction of the program's own,
    // would keep the page's read lock until its transaction ends.
    KQConnection* c = m_readConnection;
    if (c && c->m_dbType == KQ_DB_SQLITE && c->Database() && !c->m_inTransaction) {
        SQLULEN autocommit = SQL_AUTOCOMMIT_ON;
        if (odbc::Succeeded(c->Database()->getAttr(SQL_ATTR_AUTOCOMMIT, &autocommit)) &&
            autocommit == SQL_AUTOCOMMIT_OFF)
            c->Database()->endTran(SQL_COMMIT);
    }
    if (m_keyColumn < 0) {
        DescribeColumns(*recordset);
        m_keyColumn = static_cast<int>(m_columns.size()) + (m_nulMarks ? 1 : 0);
    }
    m_pageLimit = limit;
    m_pageRead = 0;
    std::lock_guard<std::mutex> lock(m_lock);
    m_recordset = std::move(recordset);
}

bool KQGridLoader::ResumeKeyPages(int rowsInStore)
{
    if (rowsInStore == m_keyRowsRead)
        return true;
    if (rowsInStore > m_keyRowsRead)
        return false;
    if (rowsInStore == 0) {
        m_recentKeys.clear();
        m_recentFirst = 0;
    } else {
        const std::int64_t lastHeld = rowsInStore - 1;
        if (lastHeld < m_recentFirst ||
            lastHeld >= m_recentFirst + static_cast<std::int64_t>(m_recentKeys.size()))
            return false;
        m_recentKeys.resize(static_cast<size_t>(lastHeld - m_recentFirst + 1));
    }
    m_keyRowsRead = rowsInStore;
    m_rowsRead = rowsInStore;
    return true;
}

void KQGridLoader::FetchKeyPages(std::int64_t limit, KQRowStore* store, int rowsInStore,
                                 int batchRows)
{
    std::int64_t read = 0;
    int number = rowsInStore;
    KQRecordset* rs = m_recordset.get();
    while (!m_stop && !m_allRowsRead) {
        if ((limit >= 0 && read >= limit) || (batchRows > 0 && read >= batchRows))
            break;
        if (!rs) {
            // The next page, after the last key read.
            if (!m_recentKeys.empty() && m_recentKeys.back().empty()) {
                m_keyFallback = true;
                break;
            }
            OpenKeyPage(KeyPageLimit(limit < 0 ? -1 : limit - read), limit < 0);
            rs = m_recordset.get();
        }
        if (rs->IsEOF()) {
            // A page that was not full ends the data; a full one is followed by the next.
            const bool ended = !rs->IsStopped() && (m_pageLimit == 0 || m_pageRead < m_pageLimit);
            CloseRecordset();
            rs = nullptr;
            if (ended)
                m_allRowsRead = true;
            if (m_stop)
                break;
            continue;
        }
        AppendRow(*rs, store, number++);
        m_bytesRead += m_run.size();
        // The row's key, each value behind how it is bound ('i' a number, 't' a text); empty
        // when a value cannot bound a page.
        std::vector<std::string> key;
        key.reserve(static_cast<size_t>(m_keyCount));
        bool usable = true;
        const bool classes = m_keyItems > m_keyCount;
        for (int k = 0; k < m_keyCount && usable; ++k) {
            const int at = m_keyColumn + (classes ? 2 * k : k);
            std::string value(1, m_keyAsInteger[static_cast<size_t>(k)] ? 'i' : 't');
            usable = rs->AppendValueText(at, value) != KQCellKind::Null;
            if (usable && classes) {
                std::string storage;
                rs->AppendValueText(at + 1, storage);
                value[0] = storage == "integer" ? 'i' : 't';
            }
            key.push_back(std::move(value));
        }
        if (!usable)
            key.clear();
        m_recentKeys.push_back(std::move(key));
        if (m_recentKeys.size() > kRecentKeys) {
            m_recentKeys.pop_front();
            ++m_recentFirst;
        }
        ++read;
        ++m_rowsRead;
        ++m_keyRowsRead;
        ++m_pageRead;
        rs->MoveNext();
    }
    if (m_stop || (rs && rs->IsStopped())) {
        CloseRecordset();
        return;
    }
    // A page read for the grid holds nothing open once its rows are in: the row after them
    // tells whether more follow.
    if (rs && limit >= 0 && read >= limit) {
        if (rs->IsEOF() && (m_pageLimit == 0 || m_pageRead < m_pageLimit))
            m_allRowsRead = true;
        CloseRecordset();
    }
}

QString KQGridLoader::StatusText(std::int64_t rowsInGrid) const
{
    if (m_totalRows < 0)
        return QString::asprintf("%lld Rows", static_cast<long long>(rowsInGrid));
    return QString::asprintf("%lld Rows (from %lld)", static_cast<long long>(rowsInGrid),
                             static_cast<long long>(m_totalRows));
}
