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
#include "dbaccess/rowid/uniqinfo.h"
#include "core/appcontext.h"
#include "core/utf8text.h"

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

namespace {

bool IsCharacterType(int sqlType)
{
    return sqlType == SQL_CHAR || sqlType == SQL_VARCHAR || sqlType == SQL_LONGVARCHAR ||
           sqlType == SQL_WCHAR || sqlType == SQL_WVARCHAR || sqlType == SQL_WLONGVARCHAR;
}

// SQLite's driver hands a text over as a C string, which ends at its first NUL: a text that
// holds one is read as its hexadecimal bytes, and a last item tells those cells apart ('h' for
// such a cell, '.' for any other), in groups that keep the expression shallow.
QString SqliteNulText(const QString& quoted)
{
    return QStringLiteral("typeof(%1) = 'text' AND instr(%1, char(0)) > 0").arg(quoted);
}

} // namespace

QString KQGridLoader::BuildFieldList(const KQConnection* connection, const KQTableInfo& table,
                                     const KQColumnArray* catalog,
                                     std::vector<short>* cursorTypes, bool* nulMarks,
                                     QStringList* expressions)
{
    if (cursorTypes)
        cursorTypes->clear();
    if (expressions)
        expressions->clear();
    if (nulMarks)
        *nulMarks = false;
    if (!connection)
        return {};
    QStringList items;
    QStringList marks, groups;
    bool anyText = false;
    for (const KQTableField& field : table.Fields()) {
        if (!field.enabled)
            continue;
        const QString quoted = QuoteFieldName(connection, field.name);
        QString item = quoted;
        // A column read exactly (a SQLite double with every digit) keeps its name.
        const KQOrigColumn* column = catalog ? catalog->FindOrigColumn(field.name) : nullptr;
        short type = 0;
        if (column)
            item = KQExactReadItem(connection, *column, item, &type);
        const bool nulText = nulMarks && column && connection->m_dbType == KQ_DB_SQLITE &&
                             type == 0 && IsCharacterType(column->sqlType);
        if (nulText) {
            const QString test = SqliteNulText(quoted);
            item = QStringLiteral("CASE WHEN %1 THEN hex(%2) ELSE %2 END AS %2").arg(test, quoted);
            type = column->sqlType; // the expression's own description is a text of no size
            marks << QStringLiteral("CASE WHEN %1 THEN 'h' ELSE '.' END").arg(test);
            anyText = true;
        } else {
            marks << QStringLiteral("'.'");
        }
        if (marks.size() == 64) {
            groups << QLatin1Char('(') + marks.join(QStringLiteral(" || ")) + QLatin1Char(')');
            marks.clear();
        }
        if (cursorTypes && type != 0) {
            cursorTypes->resize(static_cast<size_t>(items.size()) + 1, 0);
            cursorTypes->back() = type;
        }
        if (expressions && item != quoted)
            *expressions << field.name;
        items << item;
    }
    if (anyText && !items.isEmpty()) {
        if (!marks.isEmpty())
            groups << QLatin1Char('(') + marks.join(QStringLiteral(" || ")) + QLatin1Char(')');
        items << groups.join(QStringLiteral(" || "));
        *nulMarks = true;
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
                                     std::vector<short>* cursorTypes, bool* nulMarks)
{
    if (nulMarks)
        *nulMarks = false;
    if (cursorTypes)
        cursorTypes->clear();
    if (!connection || table.m_name.isEmpty())
        return {};
    if (table.GetKind() == KQ_OBJ_VIRTUALTABLE)
        return KQDefinitionStatement(
            connection, KQGetConSettingString(
                            kqcon::CustomTableSection(connection->m_dataSourceName), table.m_name,
                            QString(), 0));
    QStringList expressions;
    const QString fields =
        BuildFieldList(connection, table, catalog, cursorTypes, nulMarks, &expressions);
    if (fields.isEmpty())
        return {};
    const QString qualified = KQGetQualifiedName(connection, table.m_name, 1);
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(fields, qualified);
    if (!table.m_orderBy.IsEmpty()) {
        // A field read through an expression of its own name (a date's text) is ordered by
        // the table's column, not by that expression's value.
        QStringList order;
        for (const QString& name : table.m_orderBy.GetNames())
            order << (expressions.contains(name) ? qualified + QLatin1Char('.') : QString()) +
                         KQQuoteColumnName(connection, name);
        sql += QStringLiteral(" ORDER BY %1 ").arg(order.join(QStringLiteral(" , ")));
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

namespace {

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

// Reads the one row the statement selects into texts and kinds, each cell in the form a load
// gives it; false when it selects none.
bool ReadOneRow(KQRecordset& recordset, bool nulMarks, QStringList* texts,
                std::vector<KQRowCellKind>* kinds)
{
    if (recordset.IsEOF())
        return false;
    const int fields = recordset.GetODBCFieldCount() - (nulMarks ? 1 : 0);
    std::string text, scratch, marks;
    ReadMarks(recordset, fields, nulMarks, marks);
    for (int c = 0; c < fields; ++c) {
        KQFieldInfo info;
        recordset.GetODBCFieldInfo(c, info);
        text.clear();
        const char mark = static_cast<size_t>(c) < marks.size() ? marks[static_cast<size_t>(c)] : '.';
        if (KQGridLoader::IsBinaryType(info.m_nSQLType)) {
            *texts << QString::fromLatin1(kBinaryText);
            kinds->push_back(KQRowCellKind::NotRead);
        } else if (AppendCell(recordset, c, mark, text, scratch) == KQCellKind::Null) {
            *texts << QString::fromLatin1(KQ_NULL_TEXT);
            kinds->push_back(KQRowCellKind::Null);
        } else {
            *texts << KQFromUtf8Bytes(text.data(), static_cast<qsizetype>(text.size()));
            kinds->push_back(KQRowCellKind::Text);
        }
    }
    // The statement's own end (a driver may hand back the change only once all is read).
    while (!recordset.IsEOF())
        recordset.MoveNext();
    recordset.Close();
    return true;
}

// The name by which SQLite reaches a table's row id: the first of its three names that no
// column of the table takes for itself; empty for a view, a table WITHOUT ROWID or a table
// whose columns take all three.
QString SqliteRowIdName(KQConnection* connection, const KQTableInfo& table,
                        const KQColumnArray& catalog)
{
    if (table.GetKind() != KQ_OBJ_TABLE)
        return {};
    QString name;
    for (const char* alias : {"rowid", "_rowid_", "oid"}) {
        bool taken = false;
        for (int i = 0; i < catalog.GetOrigCount() && !taken; ++i)
            taken = catalog.GetOrigAt(i)->columnName.compare(QLatin1String(alias),
                                                             Qt::CaseInsensitive) == 0;
        if (!taken) {
            name = QLatin1String(alias);
            break;
        }
    }
    if (name.isEmpty())
        return {};
    try {
        const KQValue tableName = KQValue::Text(table.m_name);
        std::vector<KQBoundValue> bind(1);
        bind[0].value = &tableName;
        KQRecordset recordset(connection);
        recordset.Open(QStringLiteral("SELECT wr FROM pragma_table_list WHERE name = ?"), bind);
        bool withoutRowid = false;
        for (; !recordset.IsEOF(); recordset.MoveNext())
            withoutRowid = withoutRowid || recordset.GetValue(0).text() == QLatin1String("1");
        recordset.Close();
        if (withoutRowid)
            return {};
    } catch (const odbc::DbError& e) {
        // A library before 3.37 lists no tables: the row id is tried, and a table without one
        // fails the read back alone.
        KQTrace("New record: the table list of '%s' could not be read: %s\n",
                table.m_name.toUtf8().constData(), e.message().toUtf8().constData());
    }
    return name;
}

// The condition that finds the new row by the table's key, its values the typed ones (cells in
// the order of the enabled fields); empty when the key is not known whole from them (a key
// column switched off or left to its default).
QString KeyCondition(const KQTableInfo& table, const QStringList& typed,
                     const std::vector<KQRowCellKind>& typedKinds, std::vector<KQValue>* values)
{
    QStringList key;
    if (KQGetUniqInfo(&table, &key, 0) <= 0)
        return {};
    QStringList enabled;
    for (const KQTableField& field : table.Fields())
        if (field.enabled)
            enabled << field.name;
    QStringList terms;
    values->clear();
    for (const QString& column : key) {
        const int at = static_cast<int>(enabled.indexOf(column));
        if (at < 0 || at >= typed.size() || static_cast<size_t>(at) >= typedKinds.size() ||
            typedKinds[static_cast<size_t>(at)] != KQRowCellKind::Text || typed.at(at).isEmpty())
            return {};
        terms << KQQuoteColumnName(table.m_connection, column) + QStringLiteral(" = ?");
        values->push_back(KQValue::Text(typed.at(at)));
    }
    return terms.join(QStringLiteral(" AND "));
}

} // namespace

int KQGridLoader::InsertReadingBack(const KQTableInfo& table, const QString& insertSql,
                                    const std::vector<KQBoundValue>& bind,
                                    const QStringList& typed,
                                    const std::vector<KQRowCellKind>& typedKinds,
                                    QStringList* texts, std::vector<KQRowCellKind>* kinds,
                                    QString* error)
{
    KQConnection* connection = table.m_connection;
    if (!connection || !texts || !kinds)
        return 0;
    texts->clear();
    kinds->clear();
    KQColumnArray catalog;
    {
        const KQCatalogKindScope kindScope(connection, table.GetKind());
        KQGetOrigColumns(connection, table.m_name, &catalog);
    }
    std::vector<short> cursorTypes;
    bool nulMarks = false;
    const QString items = BuildFieldList(connection, table, &catalog, &cursorTypes, &nulMarks);
    const QString qualified = KQGetQualifiedName(connection, table.m_name, 1);
    odbc::CursorOptions options;
    options.columnTypes = cursorTypes;
    const bool postgres = connection->m_dbType == KQ_DB_POSTGRESQL;
    // SQLite's driver runs an INSERT as a statement without rows: the row is read by its row
    // id or its key, on the same connection. A PostgreSQL view whose rule has no RETURNING
    // refuses INSERT ... RETURNING: the plain INSERT runs instead.
    try {
        if (connection->m_dbType != KQ_DB_SQLITE) {
            try {
                KQRecordset recordset(connection);
                recordset.SetCursorOptions(options);
                recordset.Open(insertSql + QStringLiteral(" RETURNING ") + items, bind);
                // The record is stored. No row handed back (a trigger or rule that stores it
                // elsewhere), or a read of it that fails: it keeps its typed values.
                try {
                    if (!ReadOneRow(recordset, nulMarks, texts, kinds)) {
                        texts->clear();
                        kinds->clear();
                    }
                } catch (...) {
                    KQTrace("New record of '%s': stored, but not read back\n",
                            table.m_name.toUtf8().constData());
                    texts->clear();
                    kinds->clear();
                }
                return 1;
            } catch (const odbc::DbError& e) {
                if (!postgres || e.sqlState() != QLatin1String("0A000") ||
                    !e.message().contains(QLatin1String("RETURNING")))
                    throw;
                // The refused statement stored nothing, and the transaction held nothing
                // before it: it starts again for the plain INSERT.
                if (connection->m_inTransaction) {
                    connection->RollbackTrans();
                    if (!connection->BeginTrans())
                        throw;
                }
            }
        }
        std::int64_t affected = -1;
        QString failure;
        if (connection->ExecBound(insertSql, bind, &affected, &failure) != 1) {
            if (error)
                *error = failure;
            return 0;
        }
    } catch (const odbc::DbError& e) {
        if (error)
            *error = KQFormatOdbcErrorText(e.sqlState(), e.message());
        return 0;
    } catch (...) {
        if (error)
            *error = CurrentFailureText();
        return 0;
    }
    // The record is stored: a read back that fails or finds no row leaves its typed values.
    try {
        QString condition;
        std::vector<KQValue> keyValues;
        if (connection->m_dbType == KQ_DB_SQLITE) {
            const QString rowid = SqliteRowIdName(connection, table, catalog);
            if (!rowid.isEmpty())
                condition = rowid + QStringLiteral(" = last_insert_rowid()");
        }
        if (condition.isEmpty())
            condition = KeyCondition(table, typed, typedKinds, &keyValues);
        if (condition.isEmpty())
            return 1;
        std::vector<KQBoundValue> keyBind(keyValues.size());
        for (size_t i = 0; i < keyValues.size(); ++i)
            keyBind[i].value = &keyValues[i];
        KQRecordset recordset(connection);
        recordset.SetCursorOptions(options);
        const QString select =
            QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(items, qualified, condition);
        if (keyBind.empty())
            recordset.Open(select);
        else
            recordset.Open(select, keyBind);
        if (!ReadOneRow(recordset, nulMarks, texts, kinds)) {
            texts->clear();
            kinds->clear();
        }
    } catch (...) {
        KQTrace("New record of '%s': stored, but not read back\n",
                table.m_name.toUtf8().constData());
        texts->clear();
        kinds->clear();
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
    m_nulMarks = false;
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
    // The catalog's columns: SQLite's doubles are read with every digit, PostgreSQL's dates and
    // zoned times as their texts, and a read in pages is bounded by the columns' sizes.
    const bool paged = !m_virtual && KQReadsInPages(connection);
    KQColumnArray catalog;
    if (!m_virtual && (paged || connection->m_dbType == KQ_DB_SQLITE ||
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
        recordset->SetPageRows(KQPageRowsFor(catalog, &read), true);
    }
    if (!KQOpenRecordset(recordset.get(), statement, connection->m_dbType, nullptr, error))
        return 0;
    m_columns.clear();
    m_binary.clear();
    for (int i = 0; i < recordset->GetODBCFieldCount() - (m_nulMarks ? 1 : 0); ++i) {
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
            ReadMarks(*rs, columns, m_nulMarks, m_marks);
            m_kinds.assign(static_cast<size_t>(columns), KQRowCellKind::Text);
            KQCellRun::Begin(m_run, columns);
            for (int c = 0; c < columns; ++c) {
                const std::size_t at = KQCellRun::Open(m_run);
                if (m_binary[static_cast<size_t>(c)]) {
                    m_run.append(kBinaryText);
                    m_kinds[static_cast<size_t>(c)] = KQRowCellKind::NotRead;
                } else if (AppendCell(*rs, c,
                                      static_cast<size_t>(c) < m_marks.size()
                                          ? m_marks[static_cast<size_t>(c)]
                                          : '.',
                                      m_run, m_scratch) == KQCellKind::Null) {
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
