#include "dbaccess/rows/selectbuilder.h"

#include "dbaccess/connection.h"
#include "dbaccess/names.h"
#include "dbaccess/rows/valuetext.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"

namespace {

bool IsCharacterType(int sqlType)
{
    return sqlType == SQL_CHAR || sqlType == SQL_VARCHAR || sqlType == SQL_LONGVARCHAR ||
           sqlType == SQL_WCHAR || sqlType == SQL_WVARCHAR || sqlType == SQL_WLONGVARCHAR;
}

// A key list of the single pseudo-column ROWID.
bool IsRowIdKey(const KQOrderByList& keys)
{
    return keys.GetCount() == 1 &&
           keys.GetName(0).trimmed().compare(QLatin1String("ROWID"), Qt::CaseInsensitive) == 0;
}

QString QuotedList(const KQConnection* connection, const QStringList& names)
{
    QStringList quoted;
    for (const QString& n : names)
        quoted << KQQuoteColumnName(connection, n);
    return quoted.join(QStringLiteral(" , "));
}

bool FilterHasWhere(const QString& filter)
{
    if (!filter.startsWith(QLatin1String("WHERE"), Qt::CaseInsensitive))
        return false;
    if (filter.size() == 5)
        return false;
    const QChar next = filter.at(5);
    return next.isSpace() || next == QLatin1Char('(');
}

} // namespace

QString KQQuoteColumnName(const KQConnection* connection, const QString& name)
{
    if (!connection)
        return name;
    return KQQualifyName(QString(), name, 1, connection->m_startDelimiter,
                         connection->m_endDelimiter);
}

QString KQBuildQuotedNameList(const KQTableInfo* table, const KQOrderByList* keys)
{
    if (!table || !table->m_connection || !keys)
        return {};
    return QuotedList(table->m_connection, keys->GetNames());
}

QString KQBuildOrderByList(const KQTableInfo* table)
{
    if (!table || !table->m_connection)
        return {};
    return QuotedList(table->m_connection, table->m_orderBy.GetNames());
}

namespace {

// How the merge's ordered read orders one key column: the expression, the item that puts
// NULL first before it (MariaDB) and the placement after it (SQLite, PostgreSQL).
struct MergeKeyItem
{
    QString expression;
    QString nullsBefore;
    QString nullsAfter;
    bool text = false;
    bool padded = false;
};

MergeKeyItem MergeKey(const KQTableInfo* table, const KQOrderByList& keys, int k,
                      const KQMergeOrder& order)
{
    const KQConnection* c = table->m_connection;
    const KQOrderKeyColumn column = static_cast<size_t>(k) < order.keys.size()
                                        ? order.keys[static_cast<size_t>(k)]
                                        : KQOrderKeyColumn{};
    MergeKeyItem item;
    QString name = KQQuoteColumnName(c, keys.GetName(k));
    // The select item of such a field is an expression of that name (a text on SQLite and
    // PostgreSQL): the table's column orders.
    if (order.exactReadFields.contains(keys.GetName(k)) ||
        order.numericReadFields.contains(keys.GetName(k)))
        name = KQQualifyName(KQGetQualifier(c), table->m_name, 1, c->m_startDelimiter,
                             c->m_endDelimiter) +
               QLatin1Char('.') + name;
    item.text = IsCharacterType(column.sqlType) &&
                column.typeName.compare(QLatin1String("bool"), Qt::CaseInsensitive) != 0;
    item.padded = item.text && KQIsPaddedTextColumn(column.sqlType, column.typeName);
    switch (c->m_dbType) {
    case KQ_DB_SQLITE:
        // SQLite keeps what was stored in a CHAR column, pad blanks included; its RTRIM
        // collation is code-point order without trailing blanks, as the merge orders such
        // keys (PostgreSQL's character type sorts without its pad already).
        item.expression = name + (!item.text    ? QString()
                                  : item.padded ? QStringLiteral(" COLLATE RTRIM")
                                                : QStringLiteral(" COLLATE BINARY"));
        if (column.nullable)
            item.nullsAfter = QStringLiteral(" NULLS FIRST");
        break;
    case KQ_DB_POSTGRESQL:
        // Texts in code-point order, as read: a text type under the "C" collation; citext
        // (which compares without case under any collation) and the types that take no
        // collation (an enumeration, inet, jsonb, ...) by the text of their output function,
        // which is what the driver reads (format() gives '' for NULL, which stays NULL here).
        // A column whose own collation orders as "C" does (POSIX, a database's default one
        // made with locale C) is still ordered by COLLATE "C": ordered by the column itself,
        // the server read a table in its index's order, a heap page a row, slower than the
        // sort that saves, which runs in parallel workers.
        if (item.text &&
            (column.typeName.isEmpty() || (KQPgTakesCollation(column.typeName) &&
                                           KQPgBaseTypeName(column.typeName) != u"citext")))
            item.expression = name + QStringLiteral(" COLLATE \"C\"");
        else if (item.text)
            item.expression =
                (column.nullable
                     ? QStringLiteral("(CASE WHEN %1 IS NULL THEN NULL ELSE format('%s', %1) END)")
                     : QStringLiteral("format('%s', %1)"))
                    .arg(name) +
                QStringLiteral(" COLLATE \"C\"");
        else
            item.expression = name;
        if (column.nullable)
            item.nullsAfter = QStringLiteral(" NULLS FIRST");
        break;
    case KQ_DB_MYSQL:
        if (column.nullable)
            item.nullsBefore = name + QStringLiteral(" IS NULL DESC");
        // A CHAR value comes without its pad unless the session pads it
        // (PAD_CHAR_TO_FULL_LENGTH): RTRIM takes it off then too.
        // A column of a binary no-pad UTF-8 collation orders as that expression does: as
        // itself, an index of it serves the order.
        // A key the merge compares in the column's own collation orders as the column does.
        item.expression =
            item.text && !(column.codePointCollation && !item.padded) && !column.collated
                ? QStringLiteral("CONVERT(%1 USING utf8mb4) COLLATE utf8mb4_nopad_bin")
                      .arg(item.padded ? QStringLiteral("RTRIM(%1)").arg(name) : name)
                : name;
        break;
    default:
        item.expression = name;
        break;
    }
    return item;
}

bool IsIntegerType(int sqlType)
{
    return sqlType == SQL_TINYINT || sqlType == SQL_SMALLINT || sqlType == SQL_INTEGER ||
           sqlType == SQL_BIGINT;
}

// A "?" marker standing for a key value, in the form that compares with the key's expression
// as the merge orders: the same collation for texts, the column's own type for the others.
QString MergeKeyMarker(const KQConnection* c, const MergeKeyItem& item,
                       const KQOrderKeyColumn& column)
{
    switch (c->m_dbType) {
    case KQ_DB_MYSQL:
        if (item.text)
            return item.padded
                       ? QStringLiteral("CONVERT(RTRIM(?) USING utf8mb4) COLLATE utf8mb4_nopad_bin")
                       : QStringLiteral("CONVERT(? USING utf8mb4) COLLATE utf8mb4_nopad_bin");
        return KQMergeKeyMarker(column);
    case KQ_DB_POSTGRESQL:
        return column.sqlType == SQL_DECIMAL || column.sqlType == SQL_NUMERIC
                   ? QStringLiteral("CAST(? AS NUMERIC)")
                   : QStringLiteral("?");
    default:
        return QStringLiteral("?");
    }
}

} // namespace

KQKeyBinding KQMergeKeyBinding(const KQOrderKeyColumn& column)
{
    const bool bit = column.typeName.startsWith(QLatin1String("bit"), Qt::CaseInsensitive);
    if (KQGetValueClass(column.sqlType) == KQValueClass::Binary || bit)
        return bit ? KQKeyBinding::BitNumber : KQKeyBinding::Bytes;
    switch (KQGetValueClass(column.sqlType)) {
    case KQValueClass::Exact:
        // An unsigned BIGINT may pass the largest signed 64-bit number.
        return IsIntegerType(column.sqlType) &&
                       !(column.sqlType == SQL_BIGINT &&
                         column.typeName.contains(QLatin1String("unsigned"), Qt::CaseInsensitive))
                   ? KQKeyBinding::Integer
                   : KQKeyBinding::Text;
    case KQValueClass::Floating:
        return column.sqlType == SQL_REAL ? KQKeyBinding::Float : KQKeyBinding::Double;
    default:
        return KQKeyBinding::Text;
    }
}

QString KQMergeKeyMarker(const KQOrderKeyColumn& column)
{
    switch (KQMergeKeyBinding(column)) {
    case KQKeyBinding::Bytes:
    case KQKeyBinding::Double:
    case KQKeyBinding::Float:
        return QStringLiteral("?");
    case KQKeyBinding::BitNumber:
        return QStringLiteral("CAST(? AS UNSIGNED)");
    case KQKeyBinding::Integer:
        return QStringLiteral("CAST(? AS SIGNED)");
    case KQKeyBinding::Text:
        break;
    }
    const int t = column.sqlType;
    if (IsIntegerType(t))
        return QStringLiteral("CAST(? AS UNSIGNED)");
    if (t == SQL_DECIMAL || t == SQL_NUMERIC) {
        // The column's own precision and scale hold every value it has; a text compared with a
        // number column would be compared as a double.
        if (column.precision > 0 && column.precision <= 65 && column.scale >= 0 &&
            column.scale <= std::min(column.precision, 38))
            return QStringLiteral("CAST(? AS DECIMAL(%1,%2))")
                .arg(column.precision)
                .arg(column.scale);
        return QStringLiteral("CAST(? AS DECIMAL(65,30))");
    }
    if (t == SQL_TYPE_DATE || t == SQL_DATE)
        return QStringLiteral("CAST(? AS DATE)");
    if (t == SQL_TYPE_TIME || t == SQL_TIME)
        return QStringLiteral("CAST(? AS TIME(6))");
    if (t == SQL_TYPE_TIMESTAMP || t == SQL_TIMESTAMP)
        return QStringLiteral("CAST(? AS DATETIME(6))");
    return QStringLiteral("?");
}

QString KQBuildMergeOrderList(const KQTableInfo* table, const KQOrderByList* keys,
                              const KQMergeOrder& order)
{
    if (!table || !table->m_connection || !keys || keys->IsEmpty())
        return {};
    const KQConnection* c = table->m_connection;
    // The order suffix applies to the last item only, as it would after a plain list; it goes
    // before that item's NULL placement, where a suffix such as DESC is still valid.
    const QString suffix = c->m_orderSuffix.trimmed();
    const QString suffixPart = suffix.isEmpty() ? QString() : QLatin1Char(' ') + suffix;
    if (IsRowIdKey(*keys) && c->m_dbType == KQ_DB_SQLITE)
        return QStringLiteral("rowid") + suffixPart;
    QStringList items;
    QString lastNulls; // the NULL placement of the last item
    for (int k = 0; k < keys->GetCount(); ++k) {
        const MergeKeyItem item = MergeKey(table, *keys, k, order);
        if (!item.nullsBefore.isEmpty())
            items << item.nullsBefore;
        items << item.expression;
        lastNulls = item.nullsAfter;
        if (k + 1 < keys->GetCount())
            items.last() += lastNulls;
    }
    items.last() += suffixPart + lastNulls;
    return items.join(QStringLiteral(", "));
}

QString KQBuildMergeAfterCondition(const KQTableInfo* table, const KQOrderByList* keys,
                                   const KQMergeOrder& order, std::vector<int>* markerKeys)
{
    if (markerKeys)
        markerKeys->clear();
    if (!table || !table->m_connection || !keys || keys->IsEmpty() || IsRowIdKey(*keys))
        return {};
    const KQConnection* c = table->m_connection;
    // e1 > p1 OR (e1 = p1 AND (e2 > p2 OR (e2 = p2 AND ...))), behind e1 >= p1, which a
    // DBMS can read from an index on the first key column.
    std::vector<MergeKeyItem> items;
    QStringList markers;
    for (int k = 0; k < keys->GetCount(); ++k) {
        items.push_back(MergeKey(table, *keys, k, order));
        const KQOrderKeyColumn column = static_cast<size_t>(k) < order.keys.size()
                                            ? order.keys[static_cast<size_t>(k)]
                                            : KQOrderKeyColumn{};
        markers << MergeKeyMarker(c, items.back(), column);
    }
    const int n = keys->GetCount();
    std::vector<int> used;
    QString condition;
    for (int k = n - 1; k >= 0; --k) {
        const QString& e = items[static_cast<size_t>(k)].expression;
        const QString& m = markers[k];
        if (k == n - 1) {
            condition = QStringLiteral("%1 > %2").arg(e, m);
            used.insert(used.begin(), k);
        } else {
            condition = QStringLiteral("%1 > %2 OR (%1 = %2 AND (%3))").arg(e, m, condition);
            used.insert(used.begin(), {k, k});
        }
    }
    if (n > 1) {
        condition =
            QStringLiteral("%1 >= %2 AND (%3)").arg(items[0].expression, markers[0], condition);
        used.insert(used.begin(), 0);
    }
    if (markerKeys)
        *markerKeys = used;
    return condition;
}

QString KQBuildMergeKeySelect(const KQTableInfo* table, const KQOrderByList* keys,
                              const QString& condition, const KQMergeOrder& order)
{
    if (!table || !table->m_connection || !keys || keys->IsEmpty() || IsRowIdKey(*keys))
        return {};
    const KQConnection* c = table->m_connection;
    QString sql =
        QStringLiteral("SELECT ") + QuotedList(c, keys->GetNames()) + QStringLiteral(" FROM ") +
        KQGetRowsQualifiedName(table->m_connection, table->m_name);
    if (!condition.isEmpty())
        sql += QStringLiteral(" WHERE ") + condition;
    return sql + QStringLiteral(" ORDER BY %1 ").arg(KQBuildMergeOrderList(table, keys, order));
}

QString KQBuildRowOrderTail(const KQConnection* connection, const QStringList& columns,
                            const QStringList& exactColumns, const QStringList& longColumns)
{
    if (!connection || connection->m_dbType != KQ_DB_MYSQL || columns.isEmpty())
        return {};
    QStringList items;
    for (const QString& name : columns) {
        const QString q = KQQuoteColumnName(connection, name);
        // MariaDB puts NULL first in an ascending order already.
        items << (exactColumns.contains(name, Qt::CaseInsensitive)
                      ? q
                      : QStringLiteral("CAST(%1 AS BINARY)").arg(q));
        if (longColumns.contains(name, Qt::CaseInsensitive))
            items << QStringLiteral("SHA2(%1, 256)").arg(q);
    }
    return items.join(QStringLiteral(", "));
}

QString KQBuildRowOrderTail(const KQTableInfo* table, const QStringList* identifierNames,
                            const QStringList& exactColumns, const QStringList& longColumns)
{
    if (!table || !table->m_connection)
        return {};
    QStringList fieldNames;
    for (const KQTableField& f : table->Fields())
        if (f.enabled)
            fieldNames << f.name;
    if (fieldNames.isEmpty())
        return {};
    // The identifiers that are no fields are plain columns of the table.
    QStringList identifiers;
    if (identifierNames)
        for (const QString& id : *identifierNames)
            if (!fieldNames.contains(id, Qt::CaseInsensitive))
                identifiers << id;
    const QString own =
        KQBuildRowOrderTail(table->m_connection, identifiers, exactColumns, longColumns);
    const QString fields =
        KQBuildRowOrderTail(table->m_connection, fieldNames, exactColumns, longColumns);
    if (fields.isEmpty())
        return {};
    return own.isEmpty() ? fields : own + QStringLiteral(", ") + fields;
}

namespace {

// 2^bits (a multiple of 32 up to 992) as a product of exact factors, which SQLite folds once per
// statement.
QString PowerOfTwo(int bits)
{
    QStringList factors;
    for (int i = 0; i < bits / 32; ++i)
        factors << QStringLiteral("4294967296.0");
    return QLatin1Char('(') + factors.join(QLatin1Char('*')) + QLatin1Char(')');
}

} // namespace

QString KQSqliteExactRealItem(const QString& q, const QString& alias)
{
    // The bounds need not be exact: each lies a little above its tier's power of two, so that
    // every scaled value lies in [1, 1.21e77) and its exponent is "e+NN", two digits. The
    // common values meet only the first one.
    const QString magnitude = QStringLiteral("abs(") + q + QLatin1Char(')');
    const auto scaled = [&q](int bits, char tier) {
        return QStringLiteral("replace(printf('%!.16e', ") + q + QStringLiteral(" / ") +
               PowerOfTwo(bits) + QStringLiteral("), 'e+', 'e+") + QLatin1Char(tier) +
               QStringLiteral("00')");
    };
    const QString exact = QStringLiteral("printf('%!.17g', ") + q + QLatin1Char(')');
    // An infinity fails the last bound and keeps SQLite's own text.
    return QStringLiteral("CASE WHEN typeof(") + q + QStringLiteral(") = 'real' THEN CASE WHEN ") +
           magnitude + QStringLiteral(" < 1.2e77 THEN ") + exact + QStringLiteral(" WHEN ") +
           magnitude + QStringLiteral(" < 1.4e154 THEN ") + scaled(256, '1') +
           QStringLiteral(" WHEN ") + magnitude + QStringLiteral(" < 1.6e231 THEN ") +
           scaled(512, '2') + QStringLiteral(" WHEN ") + magnitude + QStringLiteral(" / ") +
           PowerOfTwo(768) + QStringLiteral(" < ") + PowerOfTwo(256) + QStringLiteral(" THEN ") +
           scaled(768, '3') + QStringLiteral(" ELSE ") + exact + QStringLiteral(" END ELSE ") + q +
           QStringLiteral(" END AS ") + (alias.isEmpty() ? q : alias);
}

namespace {

// A PostgreSQL type whose driver form drops part of the value: DATE its era (44 BC reads as
// 44 AD), TIMESTAMPTZ and TIMETZ their offset (the two instants of a repeated autumn hour
// read alike in a zone with summer time). The cursor type its text is told as, or 0.
short PgTextReadType(const KQOrigColumn& column)
{
    if (column.sqlType == SQL_TYPE_DATE || column.sqlType == SQL_DATE)
        return SQL_TYPE_DATE;
    const QString type = column.typeName.trimmed().toLower();
    if (type.startsWith(QLatin1String("timestamptz")) ||
        (type.startsWith(QLatin1String("timestamp")) && type.endsWith(QLatin1String("with time zone"))))
        return SQL_TYPE_TIMESTAMP;
    if (type.startsWith(QLatin1String("timetz")) ||
        (type.startsWith(QLatin1String("time")) && type.endsWith(QLatin1String("with time zone"))))
        return SQL_TYPE_TIME;
    return 0;
}

} // namespace

bool KQReadsAsNumeric(const KQConnection* connection, const KQOrigColumn& column)
{
    return connection && connection->m_dbType == KQ_DB_POSTGRESQL &&
           column.typeName.trimmed().compare(QLatin1String("money"), Qt::CaseInsensitive) == 0;
}

QString KQExactReadItem(const KQConnection* connection, const KQOrigColumn& column,
                        const QString& quoted, short* cursorType)
{
    if (cursorType)
        *cursorType = 0;
    if (!connection)
        return quoted;
    const int sqlType = column.sqlType;
    if (KQReadsAsNumeric(connection, column))
        return QStringLiteral("CAST(%1 AS NUMERIC) AS %1").arg(quoted);
    if (connection->m_dbType == KQ_DB_POSTGRESQL) {
        const short type = PgTextReadType(column);
        if (type == 0)
            return quoted;
        if (cursorType)
            *cursorType = type;
        return QStringLiteral("CAST(%1 AS TEXT) AS %1").arg(quoted);
    }
    if (connection->m_dbType != KQ_DB_SQLITE ||
        (sqlType != SQL_REAL && sqlType != SQL_FLOAT && sqlType != SQL_DOUBLE))
        return quoted;
    if (cursorType)
        *cursorType = SQL_DOUBLE;
    return KQSqliteExactRealItem(quoted);
}

QString KQBuildTableSelect(const KQTableInfo* table, const KQOrderByList* keys,
                           const QStringList* identifierNames, const QString* filter,
                           const KQMergeOrder* mergeOrder, KQSelectLayout* layout)
{
    if (layout)
        *layout = KQSelectLayout();
    if (!table || !table->m_connection || !keys)
        return {};
    const KQConnection* c = table->m_connection;
    QStringList fields;
    for (const KQTableField& f : table->Fields())
        if (f.enabled)
            fields << KQQuoteColumnName(c, f.name);
    if (fields.isEmpty())
        return {};
    // A SQLite REAL with every digit (17 significant ones give the double back exactly; other
    // values of the column, integers and texts, as stored); a PostgreSQL DATE as its text, which
    // keeps its era and every year the type holds (the driver drops the era of a DATE, and a
    // time stamp's years end in 294276); a MariaDB FLOAT as the double it is (the server writes a
    // FLOAT's text with six digits); a PostgreSQL MONEY as its NUMERIC (KQReadsAsNumeric).
    QStringList items = fields;
    if (mergeOrder) {
        int i = 0;
        for (const KQTableField& f : table->Fields()) {
            if (!f.enabled)
                continue;
            if (mergeOrder->exactReadFields.contains(f.name)) {
                const QString& q = fields[i];
                items[i] = c->m_dbType == KQ_DB_SQLITE ? KQSqliteExactRealItem(q)
                           : c->m_dbType == KQ_DB_MYSQL
                               ? QStringLiteral("CAST(%1 AS DOUBLE) AS %1").arg(q)
                               : QStringLiteral("CAST(%1 AS TEXT) AS %1").arg(q);
            } else if (c->m_dbType == KQ_DB_POSTGRESQL &&
                       mergeOrder->numericReadFields.contains(f.name)) {
                items[i] = QStringLiteral("CAST(%1 AS NUMERIC) AS %1").arg(fields[i]);
            } else if (c->m_dbType == KQ_DB_SQLITE &&
                       mergeOrder->exactTextFields.contains(f.name)) {
                const QString& q = fields[i];
                items[i] = QStringLiteral("CASE WHEN typeof(%1) = 'real' THEN printf('%!.17g', %1) "
                                          "ELSE %1 END AS %1")
                               .arg(q);
            }
            ++i;
        }
    }
    if (mergeOrder && mergeOrder->storageClasses && c->m_dbType == KQ_DB_SQLITE) {
        // One printf a group ("%.1s" of each typeof) makes the row's letters in one string,
        // where a concatenation of substrings would make one a column; groups of 64 stay under
        // SQLite's limit of a function's arguments for tables of many columns.
        const auto group = [](const QStringList& types) {
            return QStringLiteral("printf('") + QStringLiteral("%.1s").repeated(types.size()) +
                   QStringLiteral("', ") + types.join(QStringLiteral(", ")) + QLatin1Char(')');
        };
        QStringList groups, types;
        for (const QString& q : fields) {
            types << QStringLiteral("typeof(") + q + QLatin1Char(')');
            if (types.size() == 64) {
                groups << group(types);
                types.clear();
            }
        }
        if (!types.isEmpty())
            groups << group(types);
        items << groups.join(QStringLiteral(" || "));
    }
    QStringList columns;
    std::vector<int> shared; // per identifier: its field, or -1
    if (identifierNames)
        for (const QString& id : *identifierNames) {
            const QString quoted = KQQuoteColumnName(c, id);
            shared.push_back(layout ? static_cast<int>(fields.indexOf(quoted)) : -1);
            if (shared.back() < 0)
                columns << quoted;
        }
    if (layout) {
        layout->firstField = static_cast<int>(columns.size());
        int next = 0;
        for (const int field : shared)
            layout->identifiers.push_back(field < 0 ? next++ : layout->firstField + field);
    }
    columns << items;

    QString sql =
        QStringLiteral("SELECT \r\n") + columns.join(QStringLiteral(", ")) +
        QStringLiteral(" \r\nFROM \r\n") + KQGetRowsQualifiedName(table->m_connection, table->m_name);

    if (filter) {
        const QString f = filter->trimmed();
        if (!f.isEmpty())
            sql += QLatin1Char(' ') + (FilterHasWhere(f) ? f : QStringLiteral("WHERE ") + f);
    }

    QString order;
    if (mergeOrder) {
        order = KQBuildMergeOrderList(table, keys, *mergeOrder);
        if (!order.isEmpty())
            sql += QStringLiteral(" ORDER BY %1 ").arg(order);
        return sql;
    }
    if (!table->m_orderBy.IsEmpty())
        order = KQBuildOrderByList(table);
    else if (IsRowIdKey(*keys) && c->m_dbType == KQ_DB_SQLITE)
        order = QStringLiteral("rowid");
    else
        order = KQBuildQuotedNameList(table, keys);
    if (!order.isEmpty())
        sql += QStringLiteral(" ORDER BY %1 ").arg(order) + c->m_orderSuffix;
    return sql;
}
