// The data grid's statements (the select list and the statement of a table, view or virtual
// table) and the new record's insert with its read back.

#include "navigator/data/gridloader.h"
#include "navigator/data/gridloaderparts.h"

#include "core/settings/settings.h"
#include "dbaccess/catalog/catalog.h"
#include "dbaccess/connection.h"
#include "dbaccess/connectionsettingnames.h"
#include "dbaccess/names.h"
#include "dbaccess/odbc/dberror.h"
#include "dbaccess/rows/selectbuilder.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/connectionkind.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "dbaccess/schema/value.h"
#include "dbaccess/rowid/uniqinfo.h"
#include "core/appcontext.h"
#include "core/utf8text.h"

using namespace kqgridload;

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
    QString sql = QStringLiteral("SELECT %1 FROM %2")
                      .arg(fields, KQRowsName(table.m_connection, table.m_name, qualified));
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
    const QString rows = KQGetRowsQualifiedName(connection, table.m_name);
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
            QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(items, rows, condition);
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
