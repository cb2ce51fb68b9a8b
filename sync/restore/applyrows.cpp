// PostgreSQL's row arrays and COPY text of the restore's batches of INSERTs of one shape, and the
// column types they are written for.

#include "sync/restore/applyparts.h"

#include "dbaccess/jobs/stop.h"
#include "core/appcontext.h"
#include "core/records/commandfile.h"
#include "core/reporttext.h"
#include "core/utf8text.h"
#include "core/sqltext/sqlscan.h"
#include "core/runoutcome.h"
#include "dbaccess/connection.h"
#include "dbaccess/dbms/strictwrites.h"
#include "dbaccess/names.h"
#include "dbaccess/odbc/dberror.h"
#include "dbaccess/odbc/statement.h"
#include "dbaccess/rows/pgwrite.h"
#include "dbaccess/schema/tableinfo.h"
#include "sync/longoperation.h"
#include "sync/longopservice.h"
#include "sync/rows/rowchange.h"
#include "sync/restore/savedrecord.h"
#include "sync/sqltext.h"
#include "sync/syncoptions.h"
#include "sync/syncreport.h"
#include "sync/valueliteral.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

namespace kqapply {

// Turns a batch of INSERTs of one shape into a faster PostgreSQL form: one INSERT ... SELECT over
// arrays, or a COPY statement with its data. ReadColumnTypes comes first, since both forms look up
// its map of column types by name. InsertParts then splits the shape into column names and row
// items, and the two builders return false where their form does not fit the row. AppendCopyRows
// checks nothing itself and relies on RowsAsCopy having accepted the same rows. No state is kept
// between calls; everything passes through the arguments.
bool ReadColumnTypes(KQConnection& c, const QString& table, ColumnTypes* types)
{
    QString name = table;
    // The name stands inside an E'...' string, where a backslash starts an escape and a quote ends
    // the string, so both are doubled.
    name.replace(u'\\', QLatin1String("\\\\")).replace(u'\'', QLatin1String("''"));
    odbc::Statement st(*c.Database());
    std::optional<QString> json;
    // to_regclass gives NULL for a table it does not find, so no row matches and json_object_agg
    // gives NULL rather than an empty object. The -1 passed to format_type leaves the modifier out
    // of the type's name. For a domain the decimal test looks at its base type.
    if (!odbc::Succeeded(KQQueryFirstText(
            st,
            QStringLiteral("SELECT json_object_agg(a.attname, json_build_array(CASE WHEN "
                           "t.typarray <> 0 AND t.typdelim = ',' AND t.typcategory <> 'A' THEN "
                           "format_type(a.atttypid, -1) ELSE '' END, t.typcategory = 'N', "
                           "(CASE WHEN t.typtype = 'd' THEN t.typbasetype ELSE t.oid END) IN "
                           "(700, 701, 1700), a.attidentity = 'a'))::text FROM pg_attribute a "
                           "JOIN pg_type t ON "
                           "t.oid = a.atttypid WHERE a.attrelid = to_regclass(E'%1') AND "
                           "a.attnum > 0 AND NOT a.attisdropped")
                .arg(name),
            &json)) ||
        !json)
        return false;
    // Text that is no JSON object gives an empty object here, so it ends in the false below.
    // emplace keeps an entry already present and the result tests the whole map, so the map is to
    // be passed in empty.
    const QJsonObject object = QJsonDocument::fromJson(json->toUtf8()).object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QJsonArray parts = it.value().toArray();
        types->emplace(it.key(), ColumnType{parts.at(0).toString(), parts.at(1).toBool(),
                                            parts.at(2).toBool(), parts.at(3).toBool()});
    }
    return !types->empty();
}

// A name as PostgreSQL reads it: a quoted one as written inside its quotes, a plain one with
// its ASCII letters in lower case.
QString PgName(QStringView token)
{
    // The result has to equal attname, the key of the types map: "My""Col" in quotes becomes
    // My"Col, its case kept.
    if (token.size() >= 2 && token.front() == u'"' && token.back() == u'"')
        return token.mid(1, token.size() - 2)
            .toString()
            .replace(QLatin1String("\"\""), QLatin1String("\""));
    QString name = token.toString();
    for (QChar& ch : name)
        if (ch >= u'A' && ch <= u'Z')
            ch = QChar(ch.unicode() + (u'a' - u'A'));
    return name;
}

// The column list and the row's items of an INSERT's shape (its markers as "?"); false
// without a column list or where an item holds a marker inside something else.
bool InsertParts(const KQSavedRecord& record, const KQSqlDialect& dialect, QStringList* columns,
                 QStringList* items)
{
    // rowAt is an offset into shape, not into text: what stands before it is the head with the
    // column list, what follows is the row. It must not be negative.
    const QStringView shape(record.shape);
    const QStringView head = shape.left(record.rowAt);
    // Words before the first parenthesis belong to the command and the table's name, so names are
    // collected only after it, and the first closing parenthesis ends the list.
    bool inList = false;
    for (qsizetype p = 0; p < head.size();) {
        const kqsql::Token t = kqsql::NextToken(head, p, dialect);
        const QStringView token = head.mid(p, t.end - p);
        p = t.end;
        if (t.kind == kqsql::TokenKind::Other && token == u'(')
            inList = true;
        else if (t.kind == kqsql::TokenKind::Other && token == u')')
            break;
        else if (inList && (t.kind == kqsql::TokenKind::Word || t.kind == kqsql::TokenKind::Quoted))
            *columns << PgName(token);
    }
    const QStringView row = shape.mid(record.rowAt);
    int depth = 0;
    QString item;
    int markers = 0;
    bool marker = false;
    for (qsizetype p = 0; p < row.size();) {
        const kqsql::Token t = kqsql::NextToken(row, p, dialect);
        const QStringView token = row.mid(p, t.end - p);
        p = t.end;
        if (t.kind == kqsql::TokenKind::Other && token == u'(' && depth++ == 0)
            continue;
        if (t.kind == kqsql::TokenKind::Other && (token == u')' || token == u',') && depth == 1) {
            item = item.trimmed();
            // A marker must be the whole item: "? + 1" is refused, because the callers replace the
            // marker by a column of values and would lose the rest.
            if (marker && item != QLatin1String("?"))
                return false;
            *items << item;
            item.clear();
            marker = false;
            if (token == u')')
                --depth;
            continue;
        }
        if (t.kind == kqsql::TokenKind::Other && token == u'(')
            ++depth;
        else if (t.kind == kqsql::TokenKind::Other && token == u')')
            --depth;
        else if (t.kind == kqsql::TokenKind::Other && token == u'?') {
            marker = true;
            ++markers;
        }
        item += token;
    }
    // Columns and items pair up by index, markers and values by their order. For (a, b) with the
    // row (?, NULL) there are two columns and two items but one marker and one value. On false the
    // lists may be partly filled.
    return !columns->isEmpty() && columns->size() == items->size() &&
           markers == static_cast<int>(record.values.size()) && markers > 0;
}



bool RowsAsArrays(const KQSavedRecord& head, const RowArrays& rows, const ColumnTypes& types,
                  const KQSqlDialect& dialect, KQSavedRecord* out)
{
    if (!rows.ok)
        return false;
    QStringList columns, items;
    // InsertParts has matched the markers to head.values, so this comparison also keeps
    // rows.columns[m] below within range.
    if (!InsertParts(head, dialect, &columns, &items) || rows.columns.size() != head.values.size())
        return false;
    QString select;
    QString arrays;
    out->values.clear();
    // m counts markers while i counts items, and they part at the first item that is no marker: in
    // (?, NULL, ?) the last item has i = 2 but m = 1. Names go by i, arrays by m.
    size_t m = 0;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i)
            select += QStringLiteral(", ");
        if (items[i] != QLatin1String("?")) {
            // An item without a marker is part of the shape, so it is the same in each row of the
            // batch and can stand once in the select list.
            select += items[i];
            continue;
        }
        const RowArrays::Column& column = rows.columns[m];
        const bool integer = column.integer, decimal = column.decimal, text = column.text;
        // One array has one type, so 1 in one row and 2.5 in another make the column numeric; only
        // a column of integers alone is int8.
        QString type = integer && !decimal && !text ? QStringLiteral("int8")
                       : !text                      ? QStringLiteral("numeric")
                                                    : QString();
        if (text) {
            const auto found = types.find(columns[i]);
            // Strings mixed with numbers have no common array type that reads each as its literal
            // does. out->values may already hold earlier columns when this returns false.
            if (integer || decimal || found == types.end() || found->second.array.isEmpty())
                return false;
            type = found->second.array;
        }
        // One value carries a whole column, so 1000 rows of three markers need three values, not
        // 3000.
        KQSavedValue array;
        array.kind = KQSavedValue::Kind::Text;
        array.text = column.array;
        out->values.push_back(std::move(array));
        const QString alias = QStringLiteral("v%1").arg(m + 1);
        select += QStringLiteral("kq_rows.") + alias;
        if (!arrays.isEmpty())
            arrays += QStringLiteral(", ");
        // Each array holds one item for each row of the batch, so the unnest()s advance together
        // and none is padded with NULLs.
        arrays += QStringLiteral("unnest(CAST(? AS %1[])) AS %2").arg(type, alias);
        ++m;
    }
    static const QLatin1String kValues("VALUES ");
    // The SELECT takes the place of VALUES. With integers in a and decimals in b, "INSERT INTO t
    // (a, b) VALUES (?, ?)" becomes "INSERT INTO t (a, b) SELECT kq_rows.v1, kq_rows.v2 FROM
    // (SELECT unnest(CAST(? AS int8[])) AS v1, unnest(CAST(? AS numeric[])) AS v2) AS kq_rows".
    const QStringView prefix = QStringView(head.shape).left(head.rowAt);
    if (!prefix.endsWith(kValues))
        return false;
    out->kind = 'I';
    out->table = head.table;
    out->shape = prefix.chopped(kValues.size()).toString() + QStringLiteral("SELECT ") + select +
                 QStringLiteral(" FROM (SELECT ") + arrays + QStringLiteral(") AS kq_rows");
    out->text = out->shape;
    out->markers = 0;
    // There is no row of items any more; grouping in RecordsAhead asks for rowAt >= 0, which this
    // record does not meet.
    out->rowAt = -1;
    for (KQSavedValue& v : out->values)
        v.parameter = -1;
    return true;
}

// A value's text in a COPY's text form: backslash, tab, line feed and carriage return escaped.
void AppendCopyText(QByteArray& out, const QByteArray& text)
{
    // Going byte by byte is sound for UTF-8, whose multibyte characters hold no ASCII bytes.
    // Doubling the backslash also keeps a string of the two characters \N from being read as
    // COPY's NULL.
    for (const char ch : text) {
        switch (ch) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += ch;
        }
    }
}

bool RowsAsCopy(const std::vector<PendingRecord>& rows, const ColumnTypes& types,
                const KQSqlDialect& dialect, QString* sql)
{
    // The batch must not be empty. The first record gives the column list for all rows.
    const KQSavedRecord& head = rows.front().record;
    QStringList columns, items;
    if (!InsertParts(head, dialect, &columns, &items) ||
        static_cast<size_t>(items.size()) != head.values.size())
        return false;
    for (const QString& item : items)
        if (item != QLatin1String("?"))
            return false;
    // Pointers into types, in the order of the column list, so that a value's index finds its
    // column's type without another lookup by name.
    std::vector<const ColumnType*> typeOf;
    for (const QString& column : columns) {
        const auto found = types.find(column);
        if (found == types.end() || found->second.always)
            return false;
        typeOf.push_back(&found->second);
    }
    // Rows of one shape can still differ in the kinds of their values, so each value is checked
    // and not just the first row's.
    for (const PendingRecord& p : rows) {
        const std::vector<KQSavedValue>& values = p.record.values;
        if (values.size() != typeOf.size())
            return false;
        for (size_t i = 0; i < values.size(); ++i) {
            const KQSavedValue& v = values[i];
            switch (v.kind) {
            case KQSavedValue::Kind::Integer:
                if (!typeOf[i]->numeric)
                    return false;
                break;
            // Stricter than for integers: as a literal in an INSERT, 2.5 is rounded to fit an
            // integer column, while COPY would give the text 2.5 to the integer's input, which
            // refuses it.
            case KQSavedValue::Kind::Decimal:
                if (!typeOf[i]->decimal)
                    return false;
                break;
            case KQSavedValue::Kind::Text:
                if (v.text.contains(QChar()))
                    return false;
                break;
            default:
                return false;
            }
        }
    }
    QString list;
    for (const QString& column : columns) {
        if (!list.isEmpty())
            list += QStringLiteral(", ");
        // PgName took the quotes off and folded the case, so each name is quoted again to be read
        // exactly: My"Col goes out as "My""Col".
        list += u'"' + QString(column).replace(u'"', QLatin1String("\"\"")) + u'"';
    }
    *sql = QStringLiteral("COPY %1 (%2) FROM STDIN").arg(head.table, list);
    return true;
}

// Writes fields in the order of RowsAsCopy's column list. As first and end bound the rows and data
// is only appended to, a batch can be written in several pieces.
void AppendCopyRows(const std::vector<PendingRecord>& rows, size_t first, size_t end,
                    QByteArray& data)
{
    for (size_t r = first; r < end; ++r) {
        const std::vector<KQSavedValue>& values = rows[r].record.values;
        for (size_t i = 0; i < values.size(); ++i) {
            const KQSavedValue& v = values[i];
            if (i)
                data += '\t';
            // An empty string leaves an empty field, which COPY's text form reads as an empty
            // string, since its NULL is \N by default.
            AppendCopyText(data, v.kind == KQSavedValue::Kind::Text ? KQToUtf8Bytes(v.text)
                                                                    : v.text.toLatin1());
        }
        // The last row gets its line feed too, so the rows of a following call can be appended
        // directly.
        data += '\n';
    }
}

} // namespace kqapply
