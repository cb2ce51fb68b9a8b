// Column readers: column properties, raw columns, virtual-table columns and the columns of a
// descriptor's fields.

#include "dbaccess/catalog/catalogutil.h"

#include "core/appcontext.h"
#include "core/clocale.h"
#include "core/settings/settings.h"
#include "core/sqltext/scriptsplitter.h"
#include "core/sqltext/selectparser.h"
#include "dbaccess/connectionsettingnames.h"
#include "dbaccess/dbms/catalogreader.h"
#include "dbaccess/dbms/dbmsrules.h"
#include "dbaccess/names.h"
#include "dbaccess/odbc/wide.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "dbaccess/texthelpers.h"

#include <algorithm>
#include <memory>
#include <vector>

using namespace kqcatalog;

namespace {

bool IsNationalType(int sqlType)
{
    return sqlType == SQL_WCHAR || sqlType == SQL_WVARCHAR || sqlType == SQL_WLONGVARCHAR;
}

// "Y" for a column that takes NULL, "N" otherwise (also when the driver does not know).
QString AllowNullsText(int nullable)
{
    return nullable != SQL_NO_NULLS && nullable != SQL_NULLABLE_UNKNOWN ? QStringLiteral("Y")
                                                                        : QStringLiteral("N");
}

bool HasUpperCase(const QString& name)
{
    return name != name.toLower();
}

// A PostgreSQL name as a pattern that finds it: wildcards escaped, and a backslash matched by
// any one character (psqlODBC takes an escaped backslash in a pattern for another text, and a
// name holding one was not found). The rows are matched to the exact names as they are read.
QString LoosePattern(const KQConnection* connection, const QString& name)
{
    if (name.isEmpty())
        return name;
    // The split comes before the escaping, so escapePattern sees no backslash of the name, and the
    // joining '_' stays a live wildcard. With a backslash as the escape character, the name a_b\c
    // gives the pieces a_b and c, then a\_b and c, then the pattern a\_b_c.
    QStringList pieces = name.split(QLatin1Char('\\'));
    for (QString& piece : pieces)
        piece = connection->Database()->escapePattern(piece);
    return pieces.join(QLatin1Char('_'));
}

// SQLColumns on the table; psqlODBC takes the names exactly as identifiers (a backslash in a
// pattern it reads as two), every other driver gets them escaped as patterns. psqlODBC's wide
// catalog calls fold identifiers to lower case ("Name" would find name): names holding an upper
// case letter go as patterns that find them (the rows are matched to the exact names as they
// are read).
SQLRETURN SelectColumns(odbc::Statement& statement, const KQConnection* connection,
                        const QString& catalog, const QString& schema, const QString& table,
                        const QString& column)
{
    if (connection->m_dbType == KQ_DB_POSTGRESQL) {
        // One upper-case letter in any of the three names sends all three through the pattern
        // call. A loose pattern can also hit other names, so whoever reads the rows must filter
        // them with a KQCatalogTarget.
        if (!HasUpperCase(schema) && !HasUpperCase(table) && !HasUpperCase(column))
            return statement.columnsExact(catalog, schema, table, column);
        return statement.columnsLike(catalog, LoosePattern(connection, schema),
                                     LoosePattern(connection, table),
                                     LoosePattern(connection, column));
    }
    return statement.columns(catalog, schema, table, column);
}

bool IsDateTimeType(int sqlType)
{
    // ODBC 2 codes and the concise ODBC 3 codes drivers report to ODBC 3 applications.
    return sqlType == 9 || sqlType == 10 || sqlType == 11 || sqlType == SQL_TYPE_DATE ||
           sqlType == SQL_TYPE_TIME || sqlType == SQL_TYPE_TIMESTAMP;
}

// The data dictionary query of an Oracle connection, its names as parameters.
SQLRETURN SelectOracleColumns(odbc::Statement* statement, KQConnection* connection,
                              const QString& table, const QString& column)
{
    // Owner, table and column are bound as parameters, so quotes in a name need no escaping. Each
    // value is appended to params right where its ? is added to the text, because binding goes by
    // position.
    const QString owner = SchemaOf(connection, table);
    // Bit 0 of m_usageFlags chooses the view over all schemas. USER_TAB_COLUMNS has no OWNER
    // column, so the owner condition is added only for ALL_TAB_COLUMNS.
    const bool allSchemas = (connection->m_usageFlags & 1) != 0;
    QString sql = QStringLiteral(
        "SELECT COLUMN_NAME, DATA_TYPE, DATA_LENGTH, DATA_PRECISION, DATA_SCALE, NULLABLE, "
        "DATA_DEFAULT FROM ");
    QStringList params;
    sql += allSchemas ? QStringLiteral("ALL_TAB_COLUMNS WHERE ")
                      : QStringLiteral("USER_TAB_COLUMNS WHERE ");
    if (allSchemas && !owner.isEmpty()) {
        sql += QStringLiteral("OWNER = ? AND ");
        params << owner;
    }
    sql += QStringLiteral("TABLE_NAME = ?");
    params << table;
    if (!column.isEmpty()) {
        sql += QStringLiteral(" AND COLUMN_NAME = ?");
        params << column;
    }
    sql += QStringLiteral(" ORDER BY COLUMN_ID");
    return KQExecWithTextParams(*statement, KQTrim(sql), params);
}

// Reads one row of the SelectOracleColumns result. The seven columns are read by position, so the
// select list and this function must change together. The item is written only after the reads
// succeeded, and its type code comes from the connection's type list, since the dictionary query
// gives a type name but no ODBC code.
SQLRETURN FetchOracleColumn(odbc::Statement* statement, KQConnection* connection,
                            KQColumnItem* item)
{
    const SQLRETURN rc = statement->fetch();
    if (!odbc::Succeeded(rc))
        return rc;
    RowReader r(*statement, 7);
    QString name, dataType, length, precision, scale, nullable, def;
    if (!(r.Text(1, &name) && r.Text(2, &dataType) && r.Text(3, &length) && r.Text(4, &precision) &&
          r.Text(5, &scale) && r.Text(6, &nullable) && r.Text(7, &def)))
        return r.rc() == SQL_SUCCESS ? SQL_ERROR : r.rc();
    item->m_columnName = name;
    item->m_dataType = dataType;
    item->m_length = length;
    item->m_precision = precision;
    item->m_scale = scale;
    item->m_allowNulls = nullable;
    item->m_defaultValue = def;
    // GetTypeDataType below is asked for the code of this name, so a national type the connection
    // does not know is added first, with its code and the N'...' literal form. For NVARCHAR2 the
    // code is SQL_WVARCHAR (-9).
    if (!connection->HasTypeInfo(dataType)) {
        const int national = KQOracleNationalType(dataType);
        if (national != 0) {
            auto info = std::make_unique<KQTypeInfo>();
            info->typeName = dataType;
            info->localTypeName = dataType;
            info->dataType = static_cast<qint16>(national);
            info->literalPrefix = QStringLiteral("N'");
            info->literalSuffix = QStringLiteral("'");
            connection->AddTypeInfo(std::move(info));
        }
    }
    const int type = connection->GetTypeDataType(dataType);
    item->m_sqlType = static_cast<std::int16_t>(type);
    item->m_sqlDataType = type;
    KQAdjustOracleColumnRow(item);
    item->TrimValues();
    return rc;
}

// SetItemName and Append are overloaded for the two item types, so that ReadVirtualColumns is
// written once and the compiler picks the right member and array method.
void SetItemName(KQColumnItem* item, const QString& name)
{
    item->m_columnName = name;
}
void SetItemName(KQOrigColumn* item, const QString& name)
{
    item->columnName = name;
}
void Append(KQColumnArray* out, const KQColumnItem& item)
{
    out->AddColumn(&item);
}
void Append(KQColumnArray* out, const KQOrigColumn& item)
{
    out->AddOrigColumn(item);
}
// The catalog and schema arguments of a table the definition names with a schema: on
// MySQL/MariaDB a schema is a database, the catalog argument.
KQCatalogTarget SchemaTarget(const KQConnection* c, const QString& schema, const QString& table,
                             const QString& column, QString* catalog)
{
    // The target's schema stays empty here, so RowMatches does not test TABLE_SCHEM; the database
    // restricts the query through the catalog argument. For shop.orders the result is catalog
    // "shop", schema empty, table "orders".
    if (c->m_dbType == KQ_DB_MYSQL) {
        *catalog = schema;
        return {table, QString(), column};
    }
    *catalog = CatalogOf(c);
    return {table, schema, column};
}

// One column of the table; schema, when not empty, replaces the connection's. Results as
// KQGetColumnPropertiesOne.
template <typename Item, typename Fetch>
SQLRETURN ReadOneIn(KQConnection* c, const QString& schema, const QString& table,
                    const QString& column, Item* item, Fetch fetch)
{
    // fetch is given the target and skips rows of other names itself, so one call is enough: its
    // first success is the column. The row goes into a local item, and the caller's item changes
    // only on success. Codes are narrowed to success, SQL_NO_DATA and SQL_ERROR, because
    // ReadVirtualColumns takes no data as a reason to ask the cursor and an error as a reason to
    // stop.
    try {
        odbc::Statement st(*c->Database());
        if (!st.ok())
            return SQL_ERROR;
        QString catalog;
        const KQCatalogTarget target = SchemaTarget(c, schema, table, column, &catalog);
        if (!odbc::Succeeded(SelectColumns(st, c, catalog, target.schema, table, column))) {
            KQTrace("Virtual Table: columns of '%s.%s': ERROR - '%s'\n", U8(schema).constData(),
                    U8(table).constData(), U8(ErrorText(st, c)).constData());
            return SQL_ERROR;
        }
        Item read{};
        const SQLRETURN rc = fetch(&st, &read, &target);
        if (odbc::Succeeded(rc)) {
            *item = read;
            return SQL_SUCCESS;
        }
        return rc == SQL_NO_DATA ? SQL_NO_DATA : SQL_ERROR;
    } catch (...) {
        return SQL_ERROR;
    }
}

// Without a schema the column is read through the connection's own catalog and owner; with one,
// through ReadOneIn. On Oracle a schema-qualified table answers SQL_NO_DATA at once, which makes
// ReadVirtualColumns take the column from the statement's description.
SQLRETURN ReadOne(KQConnection* c, const QString& schema, const QString& table,
                  const QString& column, KQColumnItem* item)
{
    if (schema.isEmpty())
        return KQGetColumnPropertiesOne(c, table, column, item);
    // The data dictionary query knows only the connection's owner.
    if (c->m_dbType == KQ_DB_ORACLE)
        return SQL_NO_DATA;
    return ReadOneIn(c, schema, table, column, item,
                     [c](odbc::Statement* st, KQColumnItem* out, const KQCatalogTarget* target) {
                         return KQFetchColumnProperties(st, c, out, target);
                     });
}
// The raw counterpart has no Oracle branch, since raw records are read with SQLColumns on Oracle
// too and not from the data dictionary.
SQLRETURN ReadOne(KQConnection* c, const QString& schema, const QString& table,
                  const QString& column, KQOrigColumn* item)
{
    if (schema.isEmpty())
        return KQGetOrigColumnOne(c, table, column, item);
    return ReadOneIn(c, schema, table, column, item,
                     [c](odbc::Statement* st, KQOrigColumn* out, const KQCatalogTarget* target) {
                         return KQFetchOrigColumns(st, c, out, target);
                     });
}

// The described column a select-list column gives: the one named by its alias, or by its own
// name when it has none (exactly, or else in another letter case, as PostgreSQL folds names).
const KQDescribedColumn* DescribedColumnOf(const std::vector<KQDescribedColumn>& described,
                                           const KQSelectColumn& column)
{
    // The exact pass runs first, so letter case decides wherever it can. With described names Id
    // and ID, the column ID matches exactly, while id matches both only by folding and gives null.
    // The result points into described and is valid as long as that vector is not changed.
    const QString name = column.GetAlias().isEmpty() ? column.GetName() : column.GetAlias();
    for (const KQDescribedColumn& d : described) {
        if (d.name == name)
            return &d;
    }
    const KQDescribedColumn* found = nullptr;
    for (const KQDescribedColumn& d : described) {
        if (d.name.compare(name, Qt::CaseInsensitive) == 0) {
            if (found)
                return nullptr; // two columns in other letter cases: neither for certain
            found = &d;
        }
    }
    return found;
}

// The columns of a virtual table's SELECT statement. A column whose table the statement names
// for certain (KQSelectParser::ResolveTable) is read from that table's catalog; any other
// column, and one that table does not hold, as the statement's own cursor describes it (the
// statement prepared, not run). A column found nowhere keeps only its alias; a read that fails
// fails the whole table.
template <typename Item>
int ReadVirtualColumns(KQConnection* connection, const QString& name, KQColumnArray* out,
                       const char* tracePrefix)
{
    // Missing arguments give 0 with out untouched; a missing definition or a failed read empties
    // out, including items it held before the call.
    if (!connection || !out || name.isEmpty())
        return 0;
    const QString definition = KQGetConSettingString(
        kqcon::CustomTableSection(connection->m_dataSourceName), name, QString(), 0);
    if (definition.isEmpty()) {
        KQTrace("%s: Table '%s' not found\n", tracePrefix, U8(name).constData());
        out->DeleteAll();
        return 0;
    }
    int result = 1;
    try {
        const KQSelectParser parser(definition);
        std::vector<KQDescribedColumn> described;
        bool describedRead = false;
        for (const KQSelectColumn& column : parser.GetColumns()) {
            const QString table = column.GetTable();
            const QString columnName = column.GetName();
            if (table.isEmpty() || columnName.isEmpty())
                continue;
            if (column.GetSchema().isEmpty() && table == columnName) {
                KQTrace("Virtual Table '%s': column '%s' has no table qualifier and is skipped\n",
                        U8(name).constData(), U8(columnName).constData());
                continue;
            }
            Item item{};
            // Starts as no data, so a column whose table ResolveTable cannot tell falls through to
            // the described cursor, just like one the table does not hold.
            SQLRETURN rc = SQL_NO_DATA;
            KQSelectTable from;
            if (parser.ResolveTable(column, &from)) {
                rc = ReadOne(connection, from.GetSchema(), from.GetName(), columnName, &item);
                if (rc != SQL_SUCCESS && rc != SQL_NO_DATA) {
                    result = 0;
                    break;
                }
            }
            if (rc == SQL_NO_DATA) {
                // The statement is prepared at most once per call, and only when a column needs
                // it. The flag is set before the attempt, so a failed description is not retried
                // for the next column; described is then empty and such columns keep just their
                // alias.
                if (!describedRead) {
                    describedRead = true;
                    const QString statement =
                        KQSingleStatement(definition, connection->SqlDialect());
                    if (statement.isEmpty() ||
                        !KQDescribeStatement(connection, statement, &described))
                        described.clear();
                }
                item = Item{};
                if (const KQDescribedColumn* d = DescribedColumnOf(described, column)) {
                    KQTrace("Virtual Table '%s': column '%s' as the statement describes it\n",
                            U8(name).constData(), U8(d->name).constData());
                    KQFillDescribedColumn(*d, connection->m_dbType, &item);
                }
            }
            // Applied last, over the name either source filled in: a virtual table's columns go by
            // their aliases.
            SetItemName(&item, column.GetAlias());
            Append(out, item);
        }
    } catch (...) {
        KQTrace("Virtual Table '%s': Exception\n", U8(name).constData());
        result = 0;
    }
    if (result == 0)
        out->DeleteAll();
    return result;
}

// Reads every row of an SQLColumns result of the target into items; false when the query
// or a fetch failed.
template <typename Item, typename Fetch> bool FetchAll(Fetch fetch, std::vector<Item>* rows)
{
    // Each turn starts from a new Item, so a field that one row leaves alone cannot carry over
    // from the row before. SQL_NO_DATA is the one good end. Any other failing code gives false
    // with the rows read so far still in rows, and the callers then append nothing.
    for (;;) {
        Item item{};
        const SQLRETURN rc = fetch(&item);
        if (odbc::Succeeded(rc)) {
            rows->push_back(item);
            continue;
        }
        return rc == SQL_NO_DATA;
    }
}

} // namespace

// ---- Row adjustments --------------------------------------------------------------------------

void KQSqliteDeclaredSizes(const QString& declaredType, QString* length, QString* precision,
                           QString* scale)
{
    // The slots are length, precision and scale, empty until the whole declaration has been
    // understood. VARCHAR(40) gives length 40; DECIMAL(12,2) gives precision 12 and scale 2;
    // INTEGER(8) gives precision 8 and scale 0; VARCHAR(MAX), DECIMAL(1,2,3) and a plain TEXT give
    // three empty texts.
    QString sizes[3];
    const qsizetype open = declaredType.indexOf(QLatin1Char('('));
    const qsizetype close = declaredType.indexOf(QLatin1Char(')'), open + 1);
    if (open > 0 && close > open) {
        const QStringList numbers =
            declaredType.mid(open + 1, close - open - 1).split(QLatin1Char(','));
        bool ok = numbers.size() <= 2;
        QStringList values;
        for (const QString& n : numbers) {
            bool isNumber = false;
            const long long v = n.trimmed().toLongLong(&isNumber);
            ok = ok && isNumber;
            values << QString::number(v);
        }
        if (ok) {
            const QString name = declaredType.left(open).toUpper();
            bool text = false;
            for (const char* word : {"CHAR", "CLOB", "TEXT", "BLOB", "BINARY"})
                text = text || name.contains(QLatin1String(word));
            // A character or binary type with two numbers, such as CHAR(10,2), enters neither
            // branch and gets no sizes.
            if (text && values.size() == 1) {
                sizes[0] = values[0];
            } else if (!text) {
                sizes[1] = values[0];
                sizes[2] = values.size() == 2 ? values[1] : QStringLiteral("0");
            }
        }
    }
    if (length)
        *length = sizes[0];
    if (precision)
        *precision = sizes[1];
    if (scale)
        *scale = sizes[2];
}

void KQAdjustColumnRow(int dbType, KQColumnItem* item, const QString& columnSize, int nullable)
{
    if (!item)
        return;
    if (dbType == KQ_DB_SQLITE) {
        // The driver's sizes are shifted: the declaration says them (the length stays the
        // driver's BUFFER_LENGTH where the declaration gives none).
        QString length;
        // Must run before the name is cut at its parenthesis below, as the sizes are read from
        // that text. Precision and scale are replaced even by empty texts, which discards the
        // driver's values; the length is replaced only by a declared one.
        KQSqliteDeclaredSizes(item->m_dataType, &length, &item->m_precision, &item->m_scale);
        if (!length.isEmpty())
            item->m_length = length;
        const qsizetype open = item->m_dataType.indexOf(QLatin1Char('('));
        if (open >= 0)
            item->m_dataType.truncate(open);
        item->m_allowNulls = AllowNullsText(nullable);
        return;
    }
    const qsizetype paren = item->m_dataType.indexOf(QLatin1Char('('));
    if (paren >= 0)
        item->m_dataType.truncate(paren);
    const int type = item->m_sqlType;
    // m_precision still holds the radix at this point. A DECIMAL(12,2) row arrives with radix 10,
    // scale 2 and column size 12, and leaves this step with precision 12 and scale 2.
    if (type == SQL_DECIMAL || type == SQL_NUMERIC)
        item->m_precision = columnSize;
    // Runs after the decimal step and overrides it: for these two DBMSs the fetched DECIMAL_DIGITS
    // value ends up as the precision, and no scale remains.
    if (dbType == KQ_DB_FOXPRO || dbType == KQ_DB_DBASE) {
        item->m_precision = item->m_scale;
        item->m_scale.clear();
    }
    if (IsDateTimeType(type)) {
        item->m_scale.clear();
        item->m_precision.clear();
    }
    item->m_allowNulls = AllowNullsText(nullable);
    // m_length holds BUFFER_LENGTH, a byte count, until here. An NVARCHAR(50) with 100 bytes gets
    // the column size 50. SQL_CHAR and the remaining types keep the fetched value.
    if (IsNationalType(type) || type == SQL_VARCHAR)
        item->m_length = columnSize;
}

int KQOracleNationalType(const QString& dataType)
{
    // The names are looked for as parts of the upper-cased type name, so NVARCHAR2 is found
    // through NVARCHAR. It does not contain NCHAR, so the first test does not catch it.
    const QString upper = dataType.toUpper();
    if (upper.contains(QLatin1String("NCHAR")))
        return SQL_WCHAR;
    if (upper.contains(QLatin1String("NVARCHAR")))
        return SQL_WVARCHAR;
    if (upper.contains(QLatin1String("NCLOB")))
        return SQL_WLONGVARCHAR;
    return 0;
}

void KQAdjustOracleColumnRow(KQColumnItem* item)
{
    if (!item || !IsNationalType(item->m_sqlType))
        return;
    // DATA_LENGTH counts bytes, taken as two per national character: "100" becomes 50 and is
    // written as "50", without decimals. A text that is not a number, the empty one included,
    // counts as 0 and gives "0".
    const double half = item->m_length.toDouble() / 2;
    item->m_length = QString::fromStdString(KQFormatC("%0.f", half));
}

void KQAdjustOrigColumnRow(int dbType, KQOrigColumn* record)
{
    if (!record)
        return;
    if (dbType == KQ_DB_ORACLE) {
        // Whole names are compared here, where KQOracleNationalType looks for parts of them.
        // Whatever code the driver gave is replaced by the national one and the size is halved:
        // NVARCHAR2 with size 100 becomes SQL_WVARCHAR with size 50.
        const QString upper = record->typeName.toUpper();
        std::int16_t national = 0;
        if (upper == QLatin1String("NVARCHAR2"))
            national = SQL_WVARCHAR;
        else if (upper == QLatin1String("NCHAR"))
            national = SQL_WCHAR;
        else if (upper == QLatin1String("NCLOB"))
            national = SQL_WLONGVARCHAR;
        if (national != 0) {
            record->sqlType = national;
            record->sqlDataType = national;
            record->columnSize /= 2;
        }
    }
    if (dbType == KQ_DB_ACCESS) {
        // The plain character codes become the wide ones with their column size unchanged, which
        // also makes the last step below apply to them.
        if (record->sqlType == SQL_VARCHAR) {
            record->sqlType = SQL_WVARCHAR;
            record->sqlDataType = SQL_WVARCHAR;
        } else if (record->sqlType == SQL_LONGVARCHAR) {
            record->sqlType = SQL_WLONGVARCHAR;
            record->sqlDataType = SQL_WLONGVARCHAR;
        }
    }
    // Last, because it tests the code that the steps above may have changed. An Oracle NVARCHAR2
    // read with size 100 has size 50 by now, and its buffer length becomes 50 too.
    if (IsNationalType(record->sqlType))
        record->bufferLength = record->columnSize;
}

// ---- Column properties ------------------------------------------------------------------------

SQLRETURN KQSelectColumnProperties(odbc::Statement* statement, KQConnection* connection,
                                   const QString& table, const QString& column)
{
    // Only runs the query; the rows are then read with KQFetchColumnProperties on the same
    // statement. That function expects the dictionary's select list on Oracle and the SQLColumns
    // layout elsewhere, so the branch here and the one in FetchColumnRow must agree.
    if (!statement || !statement->ok() || Missing(connection) || table.isEmpty())
        return SQL_ERROR;
    const QString catalog = CatalogOf(connection);
    const QString owner = SchemaOf(connection, table);
    KQTrace("Select Columns Properties: CATALOG - '%s', SCHEMA - '%s', TABLE - '%s', FIELD - "
            "'%s'\n",
            U8(catalog).constData(), U8(owner).constData(), U8(table).constData(),
            U8(column).constData());
    if (connection->m_dbType == KQ_DB_ORACLE) {
        try {
            return SelectOracleColumns(statement, connection, table, column);
        } catch (const std::exception& e) {
            KQTrace("Select Columns Properties: ERROR - '%s'\n", e.what());
            ShowError(QString::fromUtf8(e.what()));
            return SQL_ERROR;
        }
    }
    const SQLRETURN rc = SelectColumns(*statement, connection, catalog, owner, table, column);
    if (rc == SQL_ERROR)
        KQTrace("Select Columns Properties: ERROR - '%s'\n",
                U8(ErrorText(*statement, connection)).constData());
    else
        KQTrace("Select Columns Properties: Successfully\n");
    return rc;
}

namespace {

// The next column row of the target into the item, its TABLE_NAME into table (when given).
SQLRETURN FetchColumnRow(odbc::Statement* statement, KQConnection* connection, KQColumnItem* item,
                         const KQCatalogTarget* target, QString* tableName)
{
    if (!statement || !statement->ok() || Missing(connection) || !item)
        return SQL_ERROR;
    // The Oracle row has its own layout, and target is not consulted: the names were already fixed
    // by the conditions of the query.
    if (connection->m_dbType == KQ_DB_ORACLE)
        return FetchOracleColumn(statement, connection, item);

    // Read once before the loop, since the count is the same for each row. When a driver's result
    // ends before column 14, what is missing reads as NULL, so sqlDataType stays 0 and, without
    // column 13, the default stays empty.
    const SQLSMALLINT count = ResultColumns(*statement, "Fetch Columns Properties ERROR:");
    for (;;) {
        SQLRETURN rc = statement->fetch();
        if (!odbc::Succeeded(rc)) {
            if (rc == SQL_ERROR)
                KQTrace("Fetch Columns Properties ERROR: '%s'\n",
                        U8(ErrorText(*statement, connection)).constData());
            return rc;
        }
        RowReader r(*statement, count);
        QString schema, table, name, typeName, columnSize, length, scale, precision, def;
        std::int16_t dataType = 0, nullable = 0, sqlDataType = 0;
        QString catalog;
        // The four names come first and alone, so a row of another table is skipped before its
        // other values are read. Reads go in rising column order throughout, and && stops at the
        // first failure.
        bool ok = r.Text(1, &catalog) && r.Text(2, &schema) && r.Text(3, &table) &&
                  r.Text(4, &name);
        if (ok && (!RowMatches(target, table, schema, name) ||
                   (target && !target->catalog.isEmpty() && catalog != target->catalog)))
            continue;
        // Sizes are taken as text, so NULL becomes an empty text and stays distinct from 0. Column
        // 12 holds the remarks and is passed over.
        ok = ok && r.Int16(5, &dataType) && r.Text(6, &typeName) && r.Text(7, &columnSize) &&
             r.Text(8, &length) && r.Text(9, &scale) && r.Text(10, &precision) &&
             r.Int16(11, &nullable) && r.Text(13, &def) && r.Int16(14, &sqlDataType);
        if (!ok) {
            KQTrace("Fetch Columns Properties ERROR: '%s'\n",
                    U8(ErrorText(*statement, connection)).constData());
            return SQL_ERROR;
        }
        // The item is written only now, so a failed read or a row of another table leaves it as it
        // was.
        item->m_columnName = name;
        item->m_sqlType = dataType;
        item->m_dataType = typeName;
        item->m_length = length;
        item->m_scale = scale;
        item->m_precision = precision;
        item->m_defaultValue = def;
        item->m_sqlDataType = sqlDataType;
        KQAdjustColumnRow(connection->m_dbType, item, columnSize, nullable);
        item->TrimValues();
        if (tableName)
            *tableName = table;
        return rc;
    }
}

} // namespace

SQLRETURN KQFetchColumnProperties(odbc::Statement* statement, KQConnection* connection,
                                  KQColumnItem* item, const KQCatalogTarget* target)
{
    return FetchColumnRow(statement, connection, item, target, nullptr);
}

// Picks one of three sources: the virtual table's definition, the DBMS's catalog reader, or the
// driver's column query. With the last two, nothing is appended unless the whole list was read, so
// out keeps its earlier content when the result is 0; the virtual reader empties out instead.
// Successful reads append after what out already holds.
int KQGetColumnProperties(KQConnection* connection, const QString& table, KQColumnArray* out)
{
    KQTrace("Get Field Properties for table '%s': Begin\n", U8(table).constData());
    if (Missing(connection) || !out || table.isEmpty())
        return -1;
    // Checked before the catalog reader, because the name then belongs to a stored SELECT and not
    // to a table the DBMS's catalog would list.
    if (KQIsVirtualKind(connection->m_currentObjectKind))
        return KQGetVirtualColumnProperties(connection, table, out);
    // The DBMS's own catalog gives the columns whole, their type facts as the driver's column
    // catalog would (a catalog run reads the schema's once).
    if (const KQCatalogReader* reader = KQCatalogReaderOf(connection)) {
        std::vector<KQCatalogColumn> declared;
        QString error;
        if (!reader->ReadColumns(connection, KQGetQualifier(connection), table, &declared,
                                 &error)) {
            KQTrace("Get Field Properties: ERROR - '%s'\n", U8(error).constData());
            return 0;
        }
        for (KQCatalogColumn& d : declared) {
            d.column.m_dbType = connection->m_dbType;
            d.column.TrimValues();
            out->AddColumn(&d.column);
        }
        KQTrace("Get Field Properties: End\n");
        return 1;
    }
    bool ok = false;
    std::vector<KQColumnItem> rows;
    try {
        odbc::Statement st(*connection->Database());
        if (!st.ok()) {
            KQTrace("Get Field Properties: Alloc Stmt ERROR: '%s'\n",
                    U8(KQGetOdbcErrorText(nullptr, connection)).constData());
        } else if (odbc::Succeeded(KQSelectColumnProperties(&st, connection, table, QString()))) {
            KQCatalogTarget target = TargetOf(connection, table);
            // The driver can return rows of a database whose name merely fits the pattern: for
            // my_db also myxdb. FetchColumnRow drops them when the target names the qualifier.
            if (connection->m_dbType == KQ_DB_MYSQL)
                target.catalog = KQGetQualifier(connection);
            ok = FetchAll<KQColumnItem>(
                [&](KQColumnItem* item) {
                    const SQLRETURN rc = KQFetchColumnProperties(&st, connection, item, &target);
                    if (odbc::Succeeded(rc))
                        KQTrace("Get Field Properties: Is added '%s', '%s'\n",
                                U8(item->m_columnName).constData(),
                                U8(item->m_dataType).constData());
                    return rc;
                },
                &rows);
        }
    } catch (...) {
        KQTrace("Get Field Properties: Exseption\n");
        ok = false;
    }
    KQTrace("Get Field Properties: End\n");
    if (!ok)
        return 0;
    for (KQColumnItem& item : rows) {
        item.m_dbType = connection->m_dbType;
        out->AddColumn(&item);
    }
    return 1;
}

// Goes straight to KQSelectColumnProperties and looks neither at the object kind nor for a catalog
// reader. ReadVirtualColumns depends on that: with a virtual kind selected, KQGetColumnProperties
// would lead back to the virtual reader. A single fetch is enough, since it skips rows that do not
// match the target and so ends with the exact column, SQL_NO_DATA or an error.
SQLRETURN KQGetColumnPropertiesOne(KQConnection* connection, const QString& table,
                                   const QString& column, KQColumnItem* out)
{
    KQTrace("Get Field Properties for table '%s', Field - '%s': Begin\n", U8(table).constData(),
            U8(column).constData());
    if (Missing(connection) || !out || table.isEmpty() || column.isEmpty())
        return SQL_ERROR;
    SQLRETURN result = SQL_ERROR;
    try {
        odbc::Statement st(*connection->Database());
        if (!st.ok()) {
            KQTrace("Get Field Properties: Alloc Stmt ERROR: '%s'\n",
                    U8(KQGetOdbcErrorText(nullptr, connection)).constData());
            result = st.allocResult() == SQL_SUCCESS ? SQL_ERROR : st.allocResult();
        } else if (odbc::Succeeded(KQSelectColumnProperties(&st, connection, table, column))) {
            const KQCatalogTarget target = TargetOf(connection, table, column);
            KQColumnItem item;
            const SQLRETURN rc = KQFetchColumnProperties(&st, connection, &item, &target);
            if (odbc::Succeeded(rc)) {
                out->CopyFrom(item);
                result = SQL_SUCCESS;
            } else if (rc == SQL_NO_DATA) {
                result = SQL_NO_DATA;
            }
        }
    } catch (...) {
        KQTrace("Get Field Properties for table '%s', Field - '%s': Exception\n",
                U8(table).constData(), U8(column).constData());
        result = SQL_ERROR;
    }
    KQTrace("Get Field Properties for table '%s', Field - '%s': End\n", U8(table).constData(),
            U8(column).constData());
    return result;
}

int KQGetVirtualColumnProperties(KQConnection* connection, const QString& name, KQColumnArray* out)
{
    return ReadVirtualColumns<KQColumnItem>(connection, name, out,
                                            "Get Field Properties Virtual Table");
}

int KQGetTableColumnProperties(const KQTableInfo* table, KQColumnArray* out)
{
    if (!table || !out)
        return 0;
    KQColumnArray columns;
    if (KQGetColumnProperties(table->m_connection, table->m_name, &columns) != 1)
        return 0;
    if (KQIsVirtualKind(table->GetKind())) {
        for (const auto& column : columns)
            out->AddColumn(column.get());
        return 1;
    }
    // Each enabled field takes the column of its own name, so a table changed since the
    // fields were built never hands a field another column.
    for (const KQTableField& field : table->Fields()) {
        if (!field.enabled)
            continue;
        // The result follows the order of the fields, not that of the catalog, and names must
        // agree in letter case. For enabled fields b, a and d on a table with columns a, b and c,
        // out gets b and a; d is traced and skipped, and the result is still 1.
        const KQColumnItem* match = nullptr;
        for (const auto& column : columns) {
            if (column->m_columnName == field.name) {
                match = column.get();
                break;
            }
        }
        if (match)
            out->AddColumn(match);
        else
            KQTrace("Get Table Field Properties: field '%s' is not a column of '%s' and is "
                    "skipped\n",
                    U8(field.name).constData(), U8(table->m_name).constData());
    }
    return 1;
}

// ---- Raw columns ------------------------------------------------------------------------------

SQLRETURN KQFetchOrigColumns(odbc::Statement* statement, KQConnection* connection,
                             KQOrigColumn* record, const KQCatalogTarget* target)
{
    // Walks the rows as FetchColumnRow does, but always expects the SQLColumns layout, so the
    // statement must come from SelectColumns and not from the Oracle dictionary query. The
    // record's ordinal is left alone, as no column read here fills it.
    if (!statement || !statement->ok() || Missing(connection) || !record)
        return SQL_ERROR;
    const SQLSMALLINT count = ResultColumns(*statement, "Fetch Columns Properties (orig) ERROR:");
    for (;;) {
        const SQLRETURN rc = statement->fetch();
        if (!odbc::Succeeded(rc)) {
            if (rc == SQL_ERROR)
                KQTrace("Fetch Columns Properties (orig) ERROR: '%s'\n",
                        U8(ErrorText(*statement, connection)).constData());
            return rc;
        }
        RowReader r(*statement, count);
        QString schema, table, name, typeName;
        std::int16_t sqlType = 0, digits = 0, radix = 0, sqlDataType = 0;
        std::int64_t columnSize = 0, bufferLength = 0;
        bool ok = r.Text(2, &schema) && r.Text(3, &table) && r.Text(4, &name);
        if (ok && !RowMatches(target, table, schema, name))
            continue;
        // Sizes are read 64 bits wide: unbounded types report 4294967295 on some drivers.
        ok = ok && r.Int16(5, &sqlType) && r.Text(6, &typeName) && r.Int64(7, &columnSize) &&
             r.Int64(8, &bufferLength) && r.Int16(9, &digits) && r.Int16(10, &radix) &&
             r.Int16(14, &sqlDataType);
        if (!ok) {
            KQTrace("Fetch Columns Properties (orig) ERROR: '%s'\n",
                    U8(ErrorText(*statement, connection)).constData());
            return SQL_ERROR;
        }
        record->columnName = name;
        record->typeName = typeName;
        record->sqlType = sqlType;
        record->columnSize = ClampInt32(columnSize);
        record->bufferLength = ClampInt32(bufferLength);
        record->decimalDigits = digits;
        record->radix = radix;
        record->sqlDataType = sqlDataType;
        // The first row of a type unknown to the connection registers it, with the N'...' literal
        // form for wide codes. The code stored is the driver's own, as KQAdjustOrigColumnRow has
        // not run yet. A later row of the same type finds the entry and adds none.
        if (!connection->HasTypeInfo(typeName)) {
            auto info = std::make_unique<KQTypeInfo>();
            info->typeName = typeName;
            info->localTypeName = typeName;
            info->dataType = sqlType;
            if (IsNationalType(sqlType)) {
                info->literalPrefix = QStringLiteral("N'");
                info->literalSuffix = QStringLiteral("'");
            }
            connection->AddTypeInfo(std::move(info));
        }
        KQAdjustOrigColumnRow(connection->m_dbType, record);
        return rc;
    }
}

// Unlike column items, raw records of a real table come from the driver alone, with no catalog
// reader and no Oracle dictionary query. The rows are collected first, so a failed read of such a
// table leaves out as it was.
int KQGetOrigColumns(KQConnection* connection, const QString& table, KQColumnArray* out)
{
    KQTrace("Get Field Properties Orig: Table - '%s'\n", U8(table).constData());
    if (Missing(connection) || !out || table.isEmpty())
        return -1;
    if (KQIsVirtualKind(connection->m_currentObjectKind))
        return KQGetVirtualOrigColumns(connection, table, out);
    bool ok = false;
    std::vector<KQOrigColumn> rows;
    try {
        odbc::Statement st(*connection->Database());
        if (!st.ok()) {
            KQTrace("Get Field Properties Orig: Alloc Stmt ERROR: '%s'\n",
                    U8(KQGetOdbcErrorText(nullptr, connection)).constData());
        } else {
            // Called directly instead of through KQSelectColumnProperties, whose Oracle result has
            // a layout KQFetchOrigColumns cannot read.
            const SQLRETURN rc = SelectColumns(st, connection, CatalogOf(connection),
                                               SchemaOf(connection, table), table, QString());
            if (!odbc::Succeeded(rc)) {
                KQTrace("Get Field Properties Orig: Error: '%s'\n",
                        U8(ErrorText(st, connection)).constData());
            } else {
                const KQCatalogTarget target = TargetOf(connection, table);
                ok = FetchAll<KQOrigColumn>(
                    [&](KQOrigColumn* record) {
                        const SQLRETURN frc = KQFetchOrigColumns(&st, connection, record, &target);
                        if (odbc::Succeeded(frc))
                            KQTrace("Get Field Properties Orig: Is added '%s'\n",
                                    U8(record->columnName).constData());
                        return frc;
                    },
                    &rows);
            }
        }
    } catch (...) {
        KQTrace("Get Field Properties Orig: Exception\n");
        ok = false;
    }
    if (!ok)
        return 0;
    for (const KQOrigColumn& record : rows)
        out->AddOrigColumn(record);
    return 1;
}

SQLRETURN KQGetOrigColumnOne(KQConnection* connection, const QString& table, const QString& column,
                             KQOrigColumn* out)
{
    KQTrace("Get Field Properties Orig: Table - '%s', Field - '%s'\n", U8(table).constData(),
            U8(column).constData());
    if (Missing(connection) || !out || table.isEmpty() || column.isEmpty())
        return SQL_ERROR;
    try {
        odbc::Statement st(*connection->Database());
        if (!st.ok()) {
            KQTrace("Get Field Properties Orig: Alloc Stmt ERROR: '%s'\n",
                    U8(KQGetOdbcErrorText(nullptr, connection)).constData());
            return st.allocResult() == SQL_SUCCESS ? SQL_ERROR : st.allocResult();
        }
        const SQLRETURN rc = SelectColumns(st, connection, CatalogOf(connection),
                                           SchemaOf(connection, table), table, column);
        if (!odbc::Succeeded(rc)) {
            KQTrace("Get Field Properties Orig: Error: '%s'\n",
                    U8(ErrorText(st, connection)).constData());
            return SQL_ERROR;
        }
        const KQCatalogTarget target = TargetOf(connection, table, column);
        KQOrigColumn record;
        const SQLRETURN frc = KQFetchOrigColumns(&st, connection, &record, &target);
        if (odbc::Succeeded(frc)) {
            // The fetch fills no ordinal, so assigning the whole record would replace the caller's
            // position with that of the local record; it is set aside and put back.
            const std::int16_t ordinal = out->ordinal;
            *out = record;
            out->ordinal = ordinal;
            return SQL_SUCCESS;
        }
        return frc == SQL_NO_DATA ? SQL_NO_DATA : SQL_ERROR;
    } catch (...) {
        KQTrace("Get Field Properties Orig: Exception\n");
        return SQL_ERROR;
    }
}

int KQGetVirtualOrigColumns(KQConnection* connection, const QString& name, KQColumnArray* out)
{
    return ReadVirtualColumns<KQOrigColumn>(connection, name, out,
                                            "Get Field Properties Orig Virtual Table");
}

// ---- Columns a statement returns --------------------------------------------------------------

bool KQDescribeStatement(KQConnection* connection, const QString& sql,
                         std::vector<KQDescribedColumn>* out)
{
    // Prepares the statement and asks the driver about each result column. A statement that
    // returns no rows, such as an INSERT, has a count of 0 and gives true with an empty list. On
    // false the list may hold the columns described before the failure, so it must not be used;
    // ReadVirtualColumns clears it.
    if (Missing(connection) || !out || sql.trimmed().isEmpty())
        return false;
    out->clear();
    try {
        odbc::Statement st(*connection->Database());
        if (!st.ok())
            return false;
        SQLRETURN rc = st.prepare(sql);
        SQLSMALLINT count = 0;
        if (odbc::Succeeded(rc))
            rc = st.numResultCols(&count);
        if (!odbc::Succeeded(rc)) {
            KQTrace("Describe statement: ERROR - '%s'\n", U8(ErrorText(st, connection)).constData());
            return false;
        }
        for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(count); ++i) {
            KQDescribedColumn c;
            SQLSMALLINT nameLength = 0;
            SQLSMALLINT type = 0;
            SQLULEN size = 0;
            SQLSMALLINT digits = 0;
            SQLSMALLINT nullable = SQL_NULLABLE_UNKNOWN;
            SQLSMALLINT typeNameBytes = 0;
            // A driver without wide functions speaks UTF-8 (as the cursor reads it).
            if (st.narrow()) {
                // The buffer is zeroed and the driver is told one byte less than it holds, so the
                // last byte stays 0 and fromUtf8 finds the end.
                SQLCHAR name[1024] = {};
                if (!odbc::Succeeded(SQLDescribeCol(st.handle(), i, name, 1023, &nameLength,
                                                    &type, &size, &digits, &nullable)))
                    return false;
                c.name = QString::fromUtf8(reinterpret_cast<const char*>(name));
                SQLCHAR typeName[256] = {};
                // A type name that cannot be read does not fail the call: the column is kept with
                // an empty typeName. A failed SQLDescribeCol does, since name and type would then
                // be unknown.
                if (odbc::Succeeded(SQLColAttribute(st.handle(), i, SQL_DESC_TYPE_NAME, typeName,
                                                    sizeof typeName - 1, &typeNameBytes,
                                                    nullptr)))
                    c.typeName = QString::fromUtf8(reinterpret_cast<const char*>(typeName));
            } else {
                // SQLDescribeColW counts its buffer in characters, hence 511, while
                // SQLColAttributeW counts bytes, hence sizeof less one SQLWCHAR. Mixing up the
                // units would let the driver write past the array or cut the text short.
                SQLWCHAR name[512] = {};
                if (!odbc::Succeeded(SQLDescribeColW(st.handle(), i, name, 511, &nameLength,
                                                     &type, &size, &digits, &nullable)))
                    return false;
                c.name = odbc::FromWide(name, -1);
                SQLWCHAR typeName[256] = {};
                if (odbc::Succeeded(SQLColAttributeW(st.handle(), i, SQL_DESC_TYPE_NAME, typeName,
                                                     sizeof typeName - sizeof(SQLWCHAR),
                                                     &typeNameBytes, nullptr)))
                    c.typeName = odbc::FromWide(typeName, -1);
            }
            c.sqlType = type;
            c.size = static_cast<std::int64_t>(size);
            c.digits = digits;
            c.nullable = nullable;
            // Reads one numeric attribute of column i; an attribute the driver does not give
            // counts as 0. For the verbose type, KQFillDescribedColumn takes that 0 as absent and
            // uses the concise type.
            const auto number = [&](SQLUSMALLINT field) {
                SQLLEN value = 0;
                return odbc::Succeeded(
                           SQLColAttributeW(st.handle(), i, field, nullptr, 0, nullptr, &value))
                           ? static_cast<std::int64_t>(value)
                           : 0;
            };
            c.verboseType = static_cast<std::int16_t>(number(SQL_DESC_TYPE));
            c.octetLength = number(SQL_DESC_OCTET_LENGTH);
            c.radix = static_cast<std::int16_t>(number(SQL_DESC_NUM_PREC_RADIX));
            out->push_back(c);
        }
        return true;
    } catch (...) {
        KQTrace("Describe statement: Exception\n");
        out->clear();
        return false;
    }
}

// Lays the description out as FetchColumnRow lays out a catalog row: octet length in place of
// BUFFER_LENGTH, digits as scale, radix as precision. KQAdjustColumnRow then finishes it. Outside
// SQLite, FoxPro and dBase, an NVARCHAR(50) with 100 octets ends with length 50, and a
// DECIMAL(12,2) with radix 10 ends with precision 12 and scale 2.
void KQFillDescribedColumn(const KQDescribedColumn& column, int dbType, KQColumnItem* item)
{
    if (!item)
        return;
    item->m_columnName = column.name;
    item->m_sqlType = column.sqlType;
    item->m_sqlDataType = column.verboseType != 0 ? column.verboseType : column.sqlType;
    item->m_dataType = column.typeName;
    item->m_length = QString::number(column.octetLength);
    item->m_scale = QString::number(column.digits);
    item->m_precision = QString::number(column.radix);
    // The description carries no default, so one left from an earlier use of the item is cleared.
    item->m_defaultValue.clear();
    KQAdjustColumnRow(dbType, item, QString::number(column.size), column.nullable);
    item->TrimValues();
}

// The same mapping for raw records, with both sizes clamped to 32 bits; ordinal is left as it was.
// KQAdjustOrigColumnRow reads the type name, the code and the column size, so it runs last.
void KQFillDescribedColumn(const KQDescribedColumn& column, int dbType, KQOrigColumn* record)
{
    if (!record)
        return;
    record->columnName = column.name;
    record->typeName = column.typeName;
    record->sqlType = column.sqlType;
    record->sqlDataType = column.verboseType != 0 ? column.verboseType : column.sqlType;
    record->columnSize = ClampInt32(column.size);
    record->bufferLength = ClampInt32(column.octetLength);
    record->decimalDigits = column.digits;
    record->radix = column.radix;
    KQAdjustOrigColumnRow(dbType, record);
}

namespace {

// The names of the table's columns the test holds for.
template <typename Test>
QStringList ColumnsWhere(KQConnection* connection, const QString& table, Test test)
{
    // A failed read gives the same empty list as a table with no such column, so callers cannot
    // tell the two apart. Names come out in the order KQGetColumnProperties delivers.
    QStringList out;
    KQColumnArray columns;
    if (KQGetColumnProperties(connection, table, &columns) != 1)
        return out;
    for (int i = 0; i < columns.GetSize(); ++i)
        if (const KQColumnItem* item = columns.GetAt(i); item && test(*item))
            out << item->m_columnName;
    return out;
}

} // namespace

QStringList KQGetGeneratedColumns(KQConnection* connection, const QString& table)
{
    // Relies on m_generated, which FetchColumnRow does not fill from the driver's rows; it comes
    // with the columns of a catalog reader.
    return ColumnsWhere(connection, table,
                        [](const KQColumnItem& c) { return !c.m_generated.isEmpty(); });
}

QStringList KQGetOnUpdateColumns(KQConnection* connection, const QString& table)
{
    // m_onUpdate, too, is not filled from the driver's rows but comes with a catalog reader's
    // columns.
    return ColumnsWhere(connection, table,
                        [](const KQColumnItem& c) { return !c.m_onUpdate.isEmpty(); });
}
