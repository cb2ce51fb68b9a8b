#include "sync/restore/applysaved.h"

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

namespace {

QByteArray U8(const QString& text)
{
    return text.toUtf8();
}

struct RunState
{
    std::int64_t executed = 0;
    std::int64_t good = 0;
    std::int64_t failures = 0;
    bool corrupt = false;
    bool refused = false;
    bool stopped = false; // the user's stop ended the run before the file's end
    // The server rolled the whole transaction back (a deadlock): nothing that ran before stands.
    bool endedByServer = false;
};

bool StopAsked(const KQAutoCopyArgs& args, const KQSyncOptions* options,
               const KQLongOperationContext* context)
{
    if (args.stop && args.stop->load(std::memory_order_acquire) != 0)
        return true;
    if (context && context->stopRequested())
        return true;
    return options && options->stopFlag && options->stopFlag->requested();
}

QString RefusedText(const QString& path, std::int64_t number, const QString& text)
{
    return QStringLiteral("The file '%1' cannot be restored: record %2 is not a data command of "
                          "one table: %3")
        .arg(path, QString::number(number), KQRecordFirstWords(text));
}

// INSERTs of one shape go together up to this many rows, this many markers and about this many
// bytes of text and parameters.
constexpr size_t kBatchRows = 1000;
constexpr size_t kParameters = 30000;
constexpr qsizetype kBatchBytes = 4 << 20;
// Rows that go by COPY go together up to this many rows (a COPY's own cost is about that of a
// few thousand rows): the batches of a shape grow from kBatchRows as long as they go by COPY.
constexpr size_t kCopyRows = 10000;

// A record read and not yet run: the INSERTs of one shape wait to go as one statement.
struct RowArrays;
struct PendingRecord
{
    KQSavedRecord record;
    std::vector<KQFldDataBinaryInfo> params;
    // The first of records read together: their values as arrays (PostgreSQL).
    std::shared_ptr<const RowArrays> arrays;
};

// The statements of a run: each shape of record prepared once and run again with the next
// record's values. Every statement is registered with the context while it lives, so that a
// stop can cancel the one that runs.
class RecordStatements
{
public:
    RecordStatements(KQConnection* connection, KQLongOperationContext* context)
        : m_connection(connection), m_context(context)
    {
    }
    ~RecordStatements()
    {
        for (auto& [shape, st] : m_prepared)
            if (m_context)
                m_context->unregisterStatement(st.get());
        Forget(m_text);
    }
    RecordStatements(const RecordStatements&) = delete;
    RecordStatements& operator=(const RecordStatements&) = delete;

    // Runs the record's shape with its values: 1 with the rows changed in *rows, 0 with the
    // driver's text in *error; -1 when a further result came back (a text that ran as more
    // than one statement).
    int Run(const KQSavedRecord& record, const std::vector<KQFldDataBinaryInfo>& params,
            QString* error, std::int64_t* rows)
    {
        *rows = -1;
        bool full = false;
        odbc::Statement* st = Prepared(Typed(record.shape, record), error, &full);
        if (full)
            return RunText(record, params, error, rows);
        if (!st)
            return 0;
        Values values;
        Size(values, record.values.size());
        return Execute(*st, Bind(*st, record, params, values), error, rows);
    }

    // Runs records that are INSERTs of one shape as one INSERT of all their rows: as Run, with
    // the rows changed by the whole statement. The statement of a full batch is kept among the
    // prepared shapes; one of fewer rows runs on a statement of its own.
    int RunRows(const std::vector<PendingRecord>& batch, bool full, QString* error,
                std::int64_t* rows)
    {
        *rows = -1;
        const KQSavedRecord& head = batch.front().record;
        const QStringView row = QStringView(head.shape).mid(head.rowAt);
        QString text = Typed(head.shape, head);
        text.reserve(head.shape.size() + (row.size() + 2) * static_cast<qsizetype>(batch.size()));
        for (size_t r = 1; r < batch.size(); ++r) {
            text += QStringLiteral(", ");
            text += Typed(row, batch[r].record);
        }
        bool noRoom = !full;
        odbc::Statement* st = full ? Prepared(text, error, &noRoom) : nullptr;
        if (!st && !noRoom)
            return 0;
        std::unique_ptr<odbc::Statement> own;
        if (!st) {
            own = std::make_unique<odbc::Statement>(*m_connection->Database());
            if (!own->ok()) {
                *error = KQGetOdbcErrorText(nullptr, m_connection);
                return 0;
            }
            if (m_context)
                m_context->registerStatement(own.get());
            if (!odbc::Succeeded(own->prepare(text))) {
                *error = KQGetOdbcErrorText(own->handle(), m_connection);
                Forget(own);
                return 0;
            }
            st = own.get();
        }
        size_t n = 0;
        for (const PendingRecord& p : batch)
            n += p.record.values.size();
        Values values;
        Size(values, n);
        SQLRETURN rc = SQL_SUCCESS;
        size_t first = 0;
        for (const PendingRecord& p : batch) {
            rc = Bind(*st, p.record, p.params, values, first);
            if (!odbc::Succeeded(rc))
                break;
            first += p.record.values.size();
        }
        const int result = Execute(*st, rc, error, rows);
        Forget(own);
        return result;
    }

private:
    // PostgreSQL's driver writes a bound value into the statement as a quoted string, which the
    // server reads by the type of the place it stands in (a '1' into a boolean is true, a '2.5'
    // into an integer no number), while a number written in is read as a number first. There
    // the marker of a number says its type: bigint for an integer, numeric for the others.
    QString Typed(QStringView shape, const KQSavedRecord& record) const
    {
        if (m_connection->m_dbType != KQ_DB_POSTGRESQL)
            return shape.toString();
        QString out;
        out.reserve(shape.size() + 32);
        size_t next = 0;
        const KQSqlDialect dialect = m_connection->SqlDialect();
        for (qsizetype p = 0; p < shape.size();) {
            const kqsql::Token t = kqsql::NextToken(shape, p, dialect);
            if (t.kind == kqsql::TokenKind::Other && shape[p] == u'?' &&
                next < record.values.size()) {
                const KQSavedValue::Kind kind = record.values[next++].kind;
                out += kind == KQSavedValue::Kind::Integer   ? QStringLiteral("CAST(? AS bigint)")
                       : kind == KQSavedValue::Kind::Decimal ? QStringLiteral("CAST(? AS numeric)")
                                                             : QStringLiteral("?");
            } else {
                out += shape.mid(p, t.end - p);
            }
            p = t.end;
        }
        return out;
    }
    // Executes the bound statement (rc: the binding's answer) as Run answers.
    int Execute(odbc::Statement& st, SQLRETURN rc, QString* error, std::int64_t* rows)
    {
        if (odbc::Succeeded(rc)) {
            const KQLongOperationCallScope scope(m_context, &st);
            rc = st.execute();
        }
        int result = odbc::Succeeded(rc) || rc == SQL_NO_DATA ? 1 : 0;
        if (!result) {
            *error = KQGetOdbcErrorText(st.handle(), m_connection);
        } else {
            SQLLEN count = -1;
            if (rc == SQL_NO_DATA)
                *rows = 0;
            else if (odbc::Succeeded(st.rowCount(&count)))
                *rows = count;
            if (st.moreResults() != SQL_NO_DATA) {
                *error = QStringLiteral("The command ran as more than one statement.");
                *rows = -1;
                result = -1;
            }
        }
        st.freeStmt(SQL_CLOSE);
        st.freeStmt(SQL_RESET_PARAMS);
        return result;
    }

private:
    // The buffers of one execution's values.
    struct Values
    {
        std::vector<QByteArray> buffers;
        std::vector<SQLLEN> indicators;
        std::vector<SQLBIGINT> numbers;
        std::vector<double> doubles;
    };
    // The shapes a run keeps prepared; a file of more shapes than this runs the others as
    // written.
    static constexpr size_t kMaxShapes = 64;

    // The record as written, on one statement of the run: a shape beyond the kept ones
    // prepared for a single record would cost the server a prepare and a close each time.
    int RunText(const KQSavedRecord& record, const std::vector<KQFldDataBinaryInfo>& params,
                QString* error, std::int64_t* rows)
    {
        if (!m_text) {
            m_text = std::make_unique<odbc::Statement>(*m_connection->Database());
            if (!m_text->ok()) {
                m_text.reset();
                *error = KQGetOdbcErrorText(nullptr, m_connection);
                return 0;
            }
            if (m_context)
                m_context->registerStatement(m_text.get());
        }
        const KQLongOperationCallScope scope(m_context, m_text.get());
        QString failed;
        return m_connection->ExecPreparedW(m_text->handle(), record.text, &params, error, &failed,
                                           rows, true);
    }
    // The prepared statement of the shape; null with *full set when the run keeps as many
    // shapes as it may.
    odbc::Statement* Prepared(const QString& shape, QString* error, bool* full)
    {
        const auto found = m_prepared.find(shape);
        if (found != m_prepared.end())
            return found->second.get();
        if (m_prepared.size() >= kMaxShapes) {
            *full = true;
            return nullptr;
        }
        auto st = std::make_unique<odbc::Statement>(*m_connection->Database());
        if (!st->ok()) {
            *error = KQGetOdbcErrorText(nullptr, m_connection);
            return nullptr;
        }
        if (m_context)
            m_context->registerStatement(st.get());
        if (!odbc::Succeeded(st->prepare(shape))) {
            *error = KQGetOdbcErrorText(st->handle(), m_connection);
            Forget(st);
            return nullptr;
        }
        return m_prepared.emplace(shape, std::move(st)).first->second.get();
    }
    void Forget(std::unique_ptr<odbc::Statement>& st)
    {
        if (m_context && st)
            m_context->unregisterStatement(st.get());
        st.reset();
    }
    // Binds each marker of the shape: a parameter of the record as the file gives it (NULL
    // without a value), a literal with its own type.
    // The buffers sized for n values (bound buffers must not move).
    static void Size(Values& v, size_t n)
    {
        v.buffers.assign(n, QByteArray());
        v.indicators.assign(n, 0);
        v.numbers.assign(n, 0);
        v.doubles.assign(n, 0);
    }
    // The record's values go to the markers from number first + 1 on.
    SQLRETURN Bind(odbc::Statement& st, const KQSavedRecord& record,
                   const std::vector<KQFldDataBinaryInfo>& params, Values& v,
                   size_t first = 0) const
    {
        const size_t n = record.values.size();
        const odbc::Connection* db = m_connection->Database();
        const bool utf8 = db->textParamsAsUtf8();
        const bool textUtf8 = db->textIsUtf8();
        static char empty = 0;
        for (size_t k = 0; k < n; ++k) {
            const KQSavedValue& value = record.values[k];
            const size_t i = first + k;
            SQLSMALLINT cType = SQL_C_CHAR;
            SQLSMALLINT sqlType = SQL_VARCHAR;
            SQLULEN size = 0;
            SQLSMALLINT digits = 0;
            SQLPOINTER buffer = nullptr;
            switch (value.kind) {
            case KQSavedValue::Kind::Parameter: {
                const KQFldDataBinaryInfo& p = params[static_cast<size_t>(value.parameter)];
                cType = static_cast<SQLSMALLINT>(p.GetCType());
                sqlType = static_cast<SQLSMALLINT>(p.GetSqlType());
                if (!p.HasValue()) {
                    v.indicators[i] = SQL_NULL_DATA;
                    break;
                }
                v.buffers[i] = p.GetData();
                v.indicators[i] = static_cast<SQLLEN>(p.GetLength());
                size = static_cast<SQLULEN>(p.GetLength());
                if (p.GetCType() == SQL_C_WCHAR)
                    size /= sizeof(SQLWCHAR);
                break;
            }
            case KQSavedValue::Kind::Integer:
                cType = SQL_C_SBIGINT;
                sqlType = SQL_BIGINT;
                v.numbers[i] = value.text.toLongLong();
                buffer = &v.numbers[i];
                break;
            case KQSavedValue::Kind::Real:
                cType = SQL_C_DOUBLE;
                sqlType = SQL_DOUBLE;
                v.doubles[i] = value.text.toDouble();
                buffer = &v.doubles[i];
                break;
            case KQSavedValue::Kind::Decimal: {
                cType = SQL_C_CHAR;
                sqlType = SQL_NUMERIC;
                v.buffers[i] = value.text.toLatin1();
                v.indicators[i] = static_cast<SQLLEN>(v.buffers[i].size());
                // Its digits and those after the point, as the column size and digits.
                const qsizetype end = value.text.indexOf(u'e', 0, Qt::CaseInsensitive);
                const QStringView mantissa =
                    end < 0 ? QStringView(value.text) : QStringView(value.text).left(end);
                const qsizetype point = mantissa.indexOf(u'.');
                for (const QChar c : mantissa)
                    size += c.isDigit() ? 1 : 0;
                digits = point < 0 ? 0 : static_cast<SQLSMALLINT>(mantissa.size() - point - 1);
                break;
            }
            case KQSavedValue::Kind::Bytes:
                cType = SQL_C_BINARY;
                sqlType = SQL_VARBINARY;
                v.buffers[i] = value.bytes;
                v.indicators[i] = static_cast<SQLLEN>(value.bytes.size());
                size = static_cast<SQLULEN>(value.bytes.size());
                break;
            case KQSavedValue::Kind::Text:
                // Texts in the form the driver takes; characters kept as bytes of a text
                // that was not UTF-8 go back as those bytes.
                if (utf8 || (textUtf8 && KQHasByteEscapes(value.text))) {
                    v.buffers[i] = KQToUtf8Bytes(value.text);
                } else {
                    cType = SQL_C_WCHAR;
                    v.buffers[i] =
                        QByteArray(reinterpret_cast<const char*>(value.text.utf16()),
                                   value.text.size() * static_cast<qsizetype>(sizeof(char16_t)));
                }
                v.indicators[i] = static_cast<SQLLEN>(v.buffers[i].size());
                size = static_cast<SQLULEN>(value.text.size());
                break;
            }
            if (v.indicators[i] != SQL_NULL_DATA && !buffer)
                buffer =
                    v.buffers[i].isEmpty() ? static_cast<SQLPOINTER>(&empty) : v.buffers[i].data();
            const SQLRETURN rc = st.bindParameter(
                static_cast<SQLUSMALLINT>(i + 1), cType, sqlType, size > 0 ? size : 1, digits,
                buffer, static_cast<SQLLEN>(v.buffers[i].size()), &v.indicators[i]);
            if (!odbc::Succeeded(rc))
                return rc;
        }
        return SQL_SUCCESS;
    }

    KQConnection* m_connection;
    KQLongOperationContext* m_context;
    std::unordered_map<QString, std::unique_ptr<odbc::Statement>> m_prepared;
    std::unique_ptr<odbc::Statement> m_text; // the records run as written
};

// PostgreSQL reads a statement of many rows of literals slowly (each value is parsed and
// planned as an expression of its own); the rows of INSERTs of one shape go instead as one
// INSERT ... SELECT over unnest() of one array a column, each array one text value. Each value
// reads as its literal does: integers as bigint, other numbers as numeric, strings by the input
// of the column's own type without its modifier (the server then fits it to the column as it
// fits the literal: a text too long, a number of more digits). Each array is the bound text
// cast straight to the array type, which the server reads once, while it parses the statement
// (a text cast to the array would be read again for the planner's estimate of the rows), and
// the unnest()s stand in the select list of a derived table, whose rows go on to the INSERT
// without being kept first. The types of a table's columns by name, the type empty where its
// values cannot go in an array (an array type, one without an array of its own, one whose
// array items are not separated by commas), with its category and whether the text of a decimal
// reads in it as the number does.
struct ColumnType
{
    QString array;
    bool numeric = false; // typcategory 'N'
    bool decimal = false; // numeric, real or double precision
    bool always = false;  // an identity column GENERATED ALWAYS (COPY writes it, INSERT refuses)
};
using ColumnTypes = std::unordered_map<QString, ColumnType>;

// The columns of a PostgreSQL table as the record names it; false when they cannot be read.
bool ReadColumnTypes(KQConnection& c, const QString& table, ColumnTypes* types)
{
    QString name = table;
    name.replace(u'\\', QLatin1String("\\\\")).replace(u'\'', QLatin1String("''"));
    odbc::Statement st(*c.Database());
    std::optional<QString> json;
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
    const QStringView shape(record.shape);
    const QStringView head = shape.left(record.rowAt);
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
    return !columns->isEmpty() && columns->size() == items->size() &&
           markers == static_cast<int>(record.values.size()) && markers > 0;
}

// The values of INSERTs of one shape a marker at a time, each as an array's text, made on the
// thread that reads the records; ok is false where a value cannot go that way (a parameter of
// the file, bytes, a double, a string holding a NUL character).
struct RowArrays
{
    struct Column
    {
        bool integer = false;
        bool decimal = false;
        bool text = false;
        QString array;
    };
    size_t rows = 0;
    bool ok = false;
    std::vector<Column> columns; // one a marker
};

// The arrays of n records of one shape, at(r) the record r.
template <typename At>
RowArrays MakeRowArrays(size_t n, At at)
{
    RowArrays out;
    out.rows = n;
    const size_t markers = n ? at(0).values.size() : 0;
    out.columns.resize(markers);
    for (size_t m = 0; m < markers; ++m) {
        RowArrays::Column& column = out.columns[m];
        qsizetype length = 2;
        for (size_t r = 0; r < n; ++r) {
            const KQSavedValue& v = at(r).values[m];
            if (v.kind == KQSavedValue::Kind::Integer)
                column.integer = true;
            else if (v.kind == KQSavedValue::Kind::Decimal)
                column.decimal = true;
            else if (v.kind == KQSavedValue::Kind::Text && !v.text.contains(QChar()))
                column.text = true;
            else
                return out;
            length += v.text.size() + 3;
        }
        column.array.reserve(length);
        column.array += u'{';
        for (size_t r = 0; r < n; ++r) {
            if (r)
                column.array += u',';
            KQAppendArrayItem(column.array, at(r).values[m].text);
        }
        column.array += u'}';
    }
    out.ok = true;
    return out;
}

// The INSERT ... SELECT ... FROM unnest(...) of the rows of INSERTs of one shape (head the
// first, the values as arrays) as a record of its own, one text value a column; false where a
// value cannot go that way (see RowArrays, and a column of strings and numbers).
bool RowsAsArrays(const KQSavedRecord& head, const RowArrays& rows, const ColumnTypes& types,
                  const KQSqlDialect& dialect, KQSavedRecord* out)
{
    if (!rows.ok)
        return false;
    QStringList columns, items;
    if (!InsertParts(head, dialect, &columns, &items) || rows.columns.size() != head.values.size())
        return false;
    QString select;
    QString arrays;
    out->values.clear();
    size_t m = 0;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i)
            select += QStringLiteral(", ");
        if (items[i] != QLatin1String("?")) {
            select += items[i];
            continue;
        }
        const RowArrays::Column& column = rows.columns[m];
        const bool integer = column.integer, decimal = column.decimal, text = column.text;
        QString type = integer && !decimal && !text ? QStringLiteral("int8")
                       : !text                      ? QStringLiteral("numeric")
                                                    : QString();
        if (text) {
            const auto found = types.find(columns[i]);
            if (integer || decimal || found == types.end() || found->second.array.isEmpty())
                return false;
            type = found->second.array;
        }
        KQSavedValue array;
        array.kind = KQSavedValue::Kind::Text;
        array.text = column.array;
        out->values.push_back(std::move(array));
        const QString alias = QStringLiteral("v%1").arg(m + 1);
        select += QStringLiteral("kq_rows.") + alias;
        if (!arrays.isEmpty())
            arrays += QStringLiteral(", ");
        arrays += QStringLiteral("unnest(CAST(? AS %1[])) AS %2").arg(type, alias);
        ++m;
    }
    static const QLatin1String kValues("VALUES ");
    const QStringView prefix = QStringView(head.shape).left(head.rowAt);
    if (!prefix.endsWith(kValues))
        return false;
    out->kind = 'I';
    out->table = head.table;
    out->shape = prefix.chopped(kValues.size()).toString() + QStringLiteral("SELECT ") + select +
                 QStringLiteral(" FROM (SELECT ") + arrays + QStringLiteral(") AS kq_rows");
    out->text = out->shape;
    out->markers = 0;
    out->rowAt = -1;
    for (KQSavedValue& v : out->values)
        v.parameter = -1;
    return true;
}

// A value's text in a COPY's text form: backslash, tab, line feed and carriage return escaped.
void AppendCopyText(QByteArray& out, const QByteArray& text)
{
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

// The COPY ... FROM STDIN (text form) of the rows of INSERTs of one shape; false where a value
// would not read as its literal reads in the INSERT, or the INSERT would refuse what COPY
// writes (an identity column GENERATED ALWAYS): an item of the row that is no marker, a value
// that is no string or number, a number into a column outside the numeric types (a decimal
// only into numeric, real or double precision), a string holding a NUL. A string goes into
// any column: COPY reads it by the column's input with the column's modifier, as the INSERT
// reads a string literal.
bool RowsAsCopy(const std::vector<PendingRecord>& rows, const ColumnTypes& types,
                const KQSqlDialect& dialect, QString* sql)
{
    const KQSavedRecord& head = rows.front().record;
    QStringList columns, items;
    if (!InsertParts(head, dialect, &columns, &items) ||
        static_cast<size_t>(items.size()) != head.values.size())
        return false;
    for (const QString& item : items)
        if (item != QLatin1String("?"))
            return false;
    std::vector<const ColumnType*> typeOf;
    for (const QString& column : columns) {
        const auto found = types.find(column);
        if (found == types.end() || found->second.always)
            return false;
        typeOf.push_back(&found->second);
    }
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
        list += u'"' + QString(column).replace(u'"', QLatin1String("\"\"")) + u'"';
    }
    *sql = QStringLiteral("COPY %1 (%2) FROM STDIN").arg(head.table, list);
    return true;
}

// The COPY data of the rows from first up to end (RowsAsCopy took them) appended to data.
void AppendCopyRows(const std::vector<PendingRecord>& rows, size_t first, size_t end,
                    QByteArray& data)
{
    for (size_t r = first; r < end; ++r) {
        const std::vector<KQSavedValue>& values = rows[r].record.values;
        for (size_t i = 0; i < values.size(); ++i) {
            const KQSavedValue& v = values[i];
            if (i)
                data += '\t';
            AppendCopyText(data, v.kind == KQSavedValue::Kind::Text ? KQToUtf8Bytes(v.text)
                                                                    : v.text.toLatin1());
        }
        data += '\n';
    }
}

// The statements of a run on its own libpq session (PostgreSQL): each record's shape with its
// values as parameters, bound as the ODBC session binds them: a number as its type's cast of
// its text, a string as a text of no type of its own (read by the place it stands in), bytes
// as bytea.
class NativeStatements
{
public:
    NativeStatements(KQPgWriteSession& session, KQLongOperationContext* context,
                     const KQSqlDialect& dialect)
        : m_session(session), m_context(context), m_dialect(dialect)
    {
    }

    // As RecordStatements::Run.
    int Run(const KQSavedRecord& record, const std::vector<KQFldDataBinaryInfo>& params,
            QString* error, std::int64_t* rows)
    {
        std::vector<KQPgWriteSession::Param> values;
        const QString text = Typed(record.shape, record, params, values);
        const KQLongOperationCallScope scope(m_context, &m_session);
        return m_session.Run(text, values, error, rows);
    }
    // As RecordStatements::RunRows.
    int RunRows(const std::vector<PendingRecord>& batch, QString* error, std::int64_t* rows)
    {
        const KQSavedRecord& head = batch.front().record;
        const QStringView row = QStringView(head.shape).mid(head.rowAt);
        std::vector<KQPgWriteSession::Param> values;
        QString text = Typed(head.shape, head, batch.front().params, values);
        for (size_t r = 1; r < batch.size(); ++r) {
            text += QStringLiteral(", ");
            text += Typed(row, batch[r].record, batch[r].params, values);
        }
        const KQLongOperationCallScope scope(m_context, &m_session);
        return m_session.Run(text, values, error, rows);
    }
    // The rows by the COPY RowsAsCopy made of them, sent a piece at a time while the next
    // piece is made: as Run.
    int Copy(const QString& sql, const std::vector<PendingRecord>& batch, QString* error,
             std::int64_t* rows)
    {
        constexpr size_t kPieceRows = 256;
        size_t next = 0;
        const auto piece = [&](QByteArray& data) {
            const size_t end = std::min(next + kPieceRows, batch.size());
            AppendCopyRows(batch, next, end, data);
            next = end;
            return next < batch.size();
        };
        const KQLongOperationCallScope scope(m_context, &m_session);
        return m_session.Copy(sql, piece, error, rows);
    }
    bool Exec(const QString& sql, QString* error = nullptr)
    {
        const KQLongOperationCallScope scope(m_context, &m_session);
        return m_session.Exec(sql, error);
    }

private:
    // The shape with its markers numbered on from values' end, each value added to values.
    QString Typed(QStringView shape, const KQSavedRecord& record,
                  const std::vector<KQFldDataBinaryInfo>& params,
                  std::vector<KQPgWriteSession::Param>& values) const
    {
        QString out;
        out.reserve(shape.size() + 32);
        size_t next = 0;
        for (qsizetype p = 0; p < shape.size();) {
            const kqsql::Token t = kqsql::NextToken(shape, p, m_dialect);
            if (t.kind == kqsql::TokenKind::Other && shape[p] == u'?' &&
                next < record.values.size()) {
                const KQSavedValue& value = record.values[next++];
                values.push_back(Param(value, params));
                const QString marker = QStringLiteral("$%1").arg(values.size());
                out += value.kind == KQSavedValue::Kind::Integer
                           ? QStringLiteral("CAST(%1 AS bigint)").arg(marker)
                       : value.kind == KQSavedValue::Kind::Decimal
                           ? QStringLiteral("CAST(%1 AS numeric)").arg(marker)
                           : marker;
            } else if (t.kind == kqsql::TokenKind::Other && shape[p] == u'{' &&
                       DateTimeEscape(shape, p, out, &p)) {
                continue;
            } else {
                out += shape.mid(p, t.end - p);
            }
            p = t.end;
        }
        return out;
    }
    // A date, time or time stamp escape ({d '..'}, {t '..'}, {ts '..'}) at p written as the
    // ODBC driver writes it for the server, a cast of its string; *end just past it. False
    // where p starts no such escape.
    bool DateTimeEscape(QStringView shape, qsizetype p, QString& out, qsizetype* end) const
    {
        qsizetype at = kqsql::SkipBlanks(shape, p + 1, m_dialect);
        if (at >= shape.size())
            return false;
        const kqsql::Token key = kqsql::NextToken(shape, at, m_dialect);
        const QString word = shape.mid(at, key.end - at).toString().toLower();
        if (key.kind != kqsql::TokenKind::Word ||
            (word != QLatin1String("d") && word != QLatin1String("t") &&
             word != QLatin1String("ts")))
            return false;
        at = kqsql::SkipBlanks(shape, key.end, m_dialect);
        if (at >= shape.size() || shape[at] != u'\'')
            return false;
        const kqsql::Token string = kqsql::NextToken(shape, at, m_dialect);
        const QStringView literal = shape.mid(at, string.end - at);
        at = kqsql::SkipBlanks(shape, string.end, m_dialect);
        if (string.kind != kqsql::TokenKind::Quoted || at >= shape.size() || shape[at] != u'}')
            return false;
        const QLatin1String type = word == QLatin1String("d")   ? QLatin1String("date")
                                   : word == QLatin1String("t") ? QLatin1String("time")
                                                                : QLatin1String("timestamp");
        out += QStringLiteral("CAST(");
        out += literal;
        out += QStringLiteral(" AS ") + type + u')';
        *end = at + 1;
        return true;
    }
    static KQPgWriteSession::Param Param(const KQSavedValue& value,
                                         const std::vector<KQFldDataBinaryInfo>& params)
    {
        constexpr unsigned int kBytea = 17, kText = 25, kFloat8 = 701;
        KQPgWriteSession::Param out;
        switch (value.kind) {
        case KQSavedValue::Kind::Parameter: {
            const KQFldDataBinaryInfo& p = params[static_cast<size_t>(value.parameter)];
            if (!p.HasValue()) {
                out.null = true;
            } else if (p.GetCType() == SQL_C_BINARY) {
                out.bytes = p.GetData();
                out.binary = true;
                out.type = kBytea;
            } else if (p.GetCType() == SQL_C_WCHAR) {
                out.bytes = QString::fromUtf16(reinterpret_cast<const char16_t*>(
                                                   p.GetData().constData()),
                                               p.GetLength() / 2)
                                .toUtf8();
            } else {
                out.bytes = p.GetData();
            }
            break;
        }
        case KQSavedValue::Kind::Integer:
            out.bytes = QByteArray::number(value.text.toLongLong());
            break;
        case KQSavedValue::Kind::Real:
            out.bytes = QByteArray::number(value.text.toDouble(), 'g', 17);
            out.type = kFloat8;
            break;
        case KQSavedValue::Kind::Decimal:
            out.bytes = value.text.toLatin1();
            break;
        case KQSavedValue::Kind::Bytes:
            out.bytes = value.bytes;
            out.binary = true;
            out.type = kBytea;
            break;
        case KQSavedValue::Kind::Text:
            out.bytes = KQToUtf8Bytes(value.text);
            // A NUL would end the text sent as characters: sent whole, the server refuses it.
            if (out.bytes.contains('\0')) {
                out.binary = true;
                out.type = kText;
            }
            break;
        }
        return out;
    }

    KQPgWriteSession& m_session;
    KQLongOperationContext* m_context;
    const KQSqlDialect m_dialect;
};

// The record read by the restore's strict reader, its "?" markers one for each parameter.
bool ReadRecord(const KQSqlCommandInfo& command, const KQSqlDialect& dialect, KQSavedRecord* record)
{
    return KQReadSavedRecord(command.GetText(), dialect, record) &&
           record->markers == command.GetParamCount();
}

// The records of a file read and parsed ahead on threads of their own (one reads the file and
// puts the records in chunks, one parses them a block at a time), so that the file's reading
// and each record's strict parse go on while the server runs the statement before. The run
// takes them one by one in the file's order. The threads touch only the file and the records
// they make; the reading stops after the file's end, a damaged record or one that is no data
// command (the run ends there), and when the run ends early (what it read ahead is dropped).
class RecordsAhead
{
public:
    struct Item
    {
        KQCommandFileReader::Result result = KQCommandFileReader::Result::End;
        qint64 consumed = 0; // the file's bytes consumed up to the end of this record
        qint64 number = 0;   // the reader's record count after it
        bool read = false;   // a data command: its parts in record
        KQSqlCommandInfo command;
        KQSavedRecord record;
        QString error;                // Corrupted: why
        std::exception_ptr exception; // what the reading thread met instead of a record
        // The first of INSERTs of one shape read as one group (as the run puts them together):
        // the group's values as arrays (PostgreSQL).
        std::shared_ptr<const RowArrays> arrays;
        // An INSERT of the same shape as the record before it.
        bool sameShape = false;
    };

    // arrays: the values of rows read together are made into arrays ahead (PostgreSQL).
    RecordsAhead(QIODevice* file, const KQSqlDialect& dialect, bool arrays)
        : m_reader(file), m_size(m_reader.GetFileSize()), m_dialect(dialect), m_arrays(arrays)
    {
        m_thread = std::thread([this] { Read(); });
    }
    ~RecordsAhead()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_quit = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    RecordsAhead(const RecordsAhead&) = delete;
    RecordsAhead& operator=(const RecordsAhead&) = delete;

    qint64 FileSize() const { return m_size; }

    // Records of the run that are done with, freed on the reading thread.
    void Free(std::vector<PendingRecord>&& rows)
    {
        if (rows.empty())
            return;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_spentRows.push_back(std::move(rows));
        }
        m_changed.notify_all();
    }
    // Hands the records back when it goes.
    struct Giveback
    {
        Giveback(RecordsAhead& ahead, std::vector<PendingRecord>& rows)
            : m_ahead(ahead), m_rows(rows)
        {
        }
        ~Giveback() { m_ahead.Free(std::move(m_rows)); }
        Giveback(const Giveback&) = delete;
        Giveback& operator=(const Giveback&) = delete;
        RecordsAhead& m_ahead;
        std::vector<PendingRecord>& m_rows;
    };

    // The next record; it stays until the next call. After the last item (End, Corrupted, a
    // record that is no data command, an exception) is not called again.
    Item& Next()
    {
        if (++m_at < m_current.size())
            return m_current[m_at];
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_ready.empty(); });
        // The chunk taken before goes back to the reading thread to be freed there.
        m_spent.push_back(std::move(m_current));
        m_current = std::move(m_ready.front());
        m_ready.pop_front();
        m_queued -= m_current.size();
        lock.unlock();
        m_changed.notify_all();
        m_at = 0;
        return m_current[0];
    }

private:
    // Records a chunk of other records than a group holds, and the records read ahead at
    // most (beyond one chunk): two full batches.
    static constexpr size_t kChunk = 64;
    static constexpr size_t kAhead = 2 * kCopyRows;
    // Records read from the file at a time, then parsed together.
    static constexpr size_t kBlock = 256;

    // The file's part of reading a record: its text, where it ends and its number.
    void ReadFromFile(Item& item)
    {
        try {
            item.result = m_reader.ReadNext(item.command);
            item.consumed = m_reader.GetBytesConsumed();
            item.number = m_reader.GetRecordCount();
            if (item.result == KQCommandFileReader::Result::Corrupted)
                item.error = m_reader.GetError();
        } catch (...) {
            item.exception = std::current_exception();
        }
    }
    // The strict parse of a record read from the file; touches that item alone.
    void Parse(Item& item) const
    {
        if (item.result != KQCommandFileReader::Result::Record || item.exception)
            return;
        try {
            item.read = ReadRecord(item.command, m_dialect, &item.record);
        } catch (...) {
            item.exception = std::current_exception();
        }
    }
    // Up to kBlock records from the file (fewer at its end, a damaged record or an exception);
    // true when the file has more.
    bool ReadBlock(std::vector<Item>& block)
    {
        while (block.size() < kBlock) {
            Item& item = block.emplace_back();
            ReadFromFile(item);
            if (item.result != KQCommandFileReader::Result::Record || item.exception)
                return false;
        }
        return true;
    }

    // Parses blocks of records on threads of their own, one block at a time, each thread its
    // part of the block (a record's parse takes more than its reading from the file).
    class Parser
    {
    public:
        explicit Parser(const RecordsAhead& ahead) : m_ahead(ahead)
        {
            for (size_t k = 0; k < kThreads; ++k)
                m_threads[k] = std::thread([this, k] { Loop(k); });
        }
        // Waits for the block it parses, if any, then ends.
        ~Parser()
        {
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                m_quit = true;
            }
            m_changed.notify_all();
            for (std::thread& t : m_threads)
                t.join();
        }
        Parser(const Parser&) = delete;
        Parser& operator=(const Parser&) = delete;
        void Start(std::vector<Item>* block)
        {
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                m_block = block;
                m_working = kThreads;
                ++m_round;
            }
            m_changed.notify_all();
        }
        void Wait()
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [this] { return m_block == nullptr; });
        }

    private:
        static constexpr size_t kThreads = 2;

        void Loop(size_t k)
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            std::uint64_t done = 0; // the last round this thread took part in
            for (;;) {
                m_changed.wait(lock, [&] { return m_quit || (m_block && m_round != done); });
                if (!m_block || m_round == done)
                    return;
                done = m_round;
                std::vector<Item>& block = *m_block;
                lock.unlock();
                const size_t n = block.size();
                for (size_t i = n * k / kThreads; i < n * (k + 1) / kThreads; ++i)
                    m_ahead.Parse(block[i]);
                lock.lock();
                if (--m_working == 0) {
                    m_block = nullptr;
                    m_changed.notify_all();
                }
            }
        }
        const RecordsAhead& m_ahead;
        std::mutex m_mutex;
        std::condition_variable m_changed;
        std::vector<Item>* m_block = nullptr;
        size_t m_working = 0;     // threads still parsing the block
        std::uint64_t m_round = 0; // blocks started
        bool m_quit = false;
        std::thread m_threads[kThreads];
    };

    // The records go in chunks: INSERTs of one shape as the run puts them together (the same
    // limits of rows, markers and bytes), other records up to kChunk a chunk. The file is read
    // a block at a time; each block's records are parsed on a thread of their own while this
    // one reads the next block and puts the one before in chunks.
    void Read()
    {
        std::vector<Item> parsed, reading;
        std::vector<Item> chunk;
        bool group = false;
        size_t limit = 0;
        qsizetype bytes = 0;
        bool previousInsert = false;
        QString previousShape;
        // Declared after the blocks: it ends (and leaves the block it parses) before they go.
        Parser parser(*this);
        bool more = ReadBlock(reading);
        parser.Start(&reading);
        for (;;) {
            parser.Wait();
            parsed.swap(reading);
            reading.clear();
            if (more) {
                more = ReadBlock(reading);
                parser.Start(&reading);
            }
            for (Item& item : parsed) {
                const bool last = item.result != KQCommandFileReader::Result::Record ||
                                  !item.read || item.exception;
                const bool insert = !last && item.record.kind == 'I' && item.record.rowAt >= 0;
                item.sameShape = insert && previousInsert && item.record.shape == previousShape;
                previousInsert = insert;
                if (insert && !item.sameShape)
                    previousShape = item.record.shape;
                if (!chunk.empty()) {
                    const bool joins =
                        group ? insert && chunk.size() < limit && bytes < kBatchBytes &&
                                    item.record.shape == chunk.front().record.shape
                              : !insert && chunk.size() < kChunk;
                    if (!joins && !Hand(std::move(chunk), group))
                        return;
                    if (!joins)
                        chunk.clear();
                }
                if (chunk.empty()) {
                    group = insert;
                    bytes = 0;
                    limit = insert ? std::clamp<size_t>(kParameters /
                                                            std::max<size_t>(
                                                                item.record.values.size(), 1),
                                                        1, kBatchRows)
                                   : kChunk;
                    chunk.reserve(limit);
                }
                if (insert) {
                    bytes += item.record.text.size() * 2;
                    for (const KQFldDataBinaryInfo& p : item.command.GetParams())
                        bytes += p.GetLength();
                }
                chunk.push_back(std::move(item));
                if (last) {
                    if (Hand(std::move(chunk), group))
                        FreeUntilQuit();
                    return;
                }
            }
        }
    }
    // After the last chunk: frees what the run is done with until it ends.
    void FreeUntilQuit()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [this] {
                return m_quit || !m_spent.empty() || !m_spentRows.empty();
            });
            if (m_quit)
                return;
            std::vector<std::vector<Item>> spent;
            std::vector<std::vector<PendingRecord>> spentRows;
            spent.swap(m_spent);
            spentRows.swap(m_spentRows);
            lock.unlock();
            spent.clear();
            spentRows.clear();
            lock.lock();
        }
    }
    // Hands a chunk to the run once there is room; false when the run has ended.
    bool Hand(std::vector<Item>&& chunk, bool group)
    {
        if (m_arrays && group && chunk.size() >= 2 &&
            m_dialect.blocks == KQSqlDialect::Blocks::PostgreSQL)
            chunk.front().arrays = std::make_shared<const RowArrays>(MakeRowArrays(
                chunk.size(), [&](size_t r) -> const KQSavedRecord& { return chunk[r].record; }));
        std::vector<std::vector<Item>> spent;
        std::vector<std::vector<PendingRecord>> spentRows;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock,
                           [this] { return m_quit || m_ready.empty() || m_queued < kAhead; });
            if (m_quit)
                return false;
            m_queued += chunk.size();
            m_ready.push_back(std::move(chunk));
            spent.swap(m_spent);
            spentRows.swap(m_spentRows);
        }
        m_changed.notify_all();
        return true;
    }

    KQCommandFileReader m_reader;
    const qint64 m_size;
    const KQSqlDialect m_dialect;
    const bool m_arrays;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::vector<Item>> m_ready;
    size_t m_queued = 0; // records in m_ready
    std::vector<std::vector<Item>> m_spent;
    std::vector<std::vector<PendingRecord>> m_spentRows;
    bool m_quit = false;
    std::vector<Item> m_current;
    size_t m_at = 0;
    std::thread m_thread;
};

} // namespace

int KQDataCommandKind(const QString& text, const KQSqlDialect& dialect, QString* table)
{
    KQSavedRecord record;
    if (!KQReadSavedRecord(text, dialect, &record))
        return 0;
    if (table)
        *table = record.table;
    return record.kind;
}

int KQScanCommandFile(const QString& path, KQConnection& target,
                      KQCommandFileSummary* summary, QString* error)
{
    KQCommandFileSummary local;
    KQCommandFileSummary& s = summary ? *summary : local;
    s = KQCommandFileSummary();
    QFile file(path);
    if (!file.exists()) {
        if (error)
            *error = QStringLiteral("The file '%1' does not exist.").arg(path);
        return 0;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1 '%2'").arg(file.errorString(), path);
        return 0;
    }
    KQCommandFileReader reader(&file);
    KQSqlCommandInfo command;
    const KQSqlDialect dialect = target.ReadSqlDialect();
    for (;;) {
        const KQCommandFileReader::Result r = reader.ReadNext(command);
        if (r == KQCommandFileReader::Result::End)
            return 1;
        if (r == KQCommandFileReader::Result::Corrupted) {
            if (error)
                *error = QStringLiteral("File is corrupted. Command - '%1'\n%2")
                             .arg(reader.GetRecordCount())
                             .arg(reader.GetError());
            return 0;
        }
        KQSavedRecord record;
        if (!ReadRecord(command, dialect, &record)) {
            if (error)
                *error = RefusedText(path, reader.GetRecordCount(), command.GetText());
            return 0;
        }
        const int kind = record.kind;
        const QString& table = record.table;
        ++s.commands;
        if (kind == 'I')
            ++s.inserts;
        else if (kind == 'U')
            ++s.updates;
        else
            ++s.deletes;
        if (!s.tables.contains(table))
            s.tables << table;
    }
}

QString KQShowCommandText(const QString& text, const std::vector<KQFldDataBinaryInfo>& params,
                          const KQConnection& connection)
{
    if (params.empty())
        return text;
    QString out;
    out.reserve(text.size());
    size_t next = 0;
    const KQSqlDialect dialect = connection.SqlDialect();
    for (qsizetype p = 0; p < text.size();) {
        const kqsql::Token t = kqsql::NextToken(text, p, dialect);
        if (t.kind == kqsql::TokenKind::Other && text[p] == QLatin1Char('?') &&
            next < params.size()) {
            const KQFldDataBinaryInfo& param = params[next++];
            out += param.HasValue() ? KQBinaryLiteral(param.GetData(), nullptr, connection)
                                    : QStringLiteral("NULL");
        } else {
            out += QStringView(text).mid(p, t.end - p);
        }
        p = t.end;
    }
    return out;
}

int KQApplySavedSqlProcedure(const KQAutoCopyArgs& args, KQSyncOptions* options,
                             KQLongOperationContext* context, KQRunOutcome* outcome)
{
    KQTableInfo* target = args.firstTable;
    KQConnection* c = target ? target->m_connection : nullptr;
    if (outcome) {
        // Until the run ends: nothing ran.
        outcome->end = KQRunOutcome::End::Failed;
        outcome->standing = 0;
        outcome->standingKnown = true;
        outcome->holds.clear();
    }
    if (!target || !c || !c->Database() || !args.file)
        return 0;
    int result = 1;
    QString errorText;
    QString errorSql;
    const auto setError = [&](const QString& text, const QString& sql) {
        errorText = text;
        errorSql = sql;
    };

    std::unique_ptr<QFile> report;
    if (options && options->writeReport) {
        KQTableInfo* source = options->direction == 1 ? options->rightTable : options->leftTable;
        report = KQWriteSyncReportHead(*options, source ? *source : *target, *target);
    }
    const auto reportError = [&](const QString& text, const QString& sql) {
        if (!report)
            return;
        QString html = QStringLiteral("<TR class=different><TH width=130>&nbsp;Error:&nbsp;</TH>"
                                      "<TD>&nbsp;%1&nbsp;</TD></TR>\r\n")
                           .arg(KQEscapeHtml(text));
        if (!sql.isNull())
            html += QStringLiteral("<TR class=different><TH width=130>&nbsp;Error detail:&nbsp;"
                                   "</TH><TD>&nbsp;%1&nbsp;</TD></TR>\r\n")
                        .arg(KQEscapeHtml(sql));
        KQWriteSyncReportText(*report, html);
    };

    qint64 consumed = 0;
    const int errorMode = options ? options->errorMode : 0;
    const bool goOn = errorMode == 1 || errorMode == 3;
    RunState run;
    // Records are read as the session reads them now (a statement the user ran may have
    // changed its sql_mode or standard_conforming_strings since it opened).
    const KQSqlDialect dialect = c->ReadSqlDialect();
    const auto* named = qobject_cast<const QFileDevice*>(args.file);
    const QString fileName = named ? named->fileName() : QString();
    // On PostgreSQL the whole run (its transaction, savepoints and records) goes on a libpq
    // session of its own, which takes rows in bulk (COPY), where that session can stand in for
    // the ODBC one.
    std::unique_ptr<KQPgWriteSession> native;
    if (c->m_dbType == KQ_DB_POSTGRESQL) {
        QString whyNot;
        native = KQPgWriteSession::Open(c, &whyNot);
        if (native)
            KQTrace("Apply saved SQL - the run goes on a libpq session\n");
        else
            KQTrace("Apply saved SQL - the run goes on the ODBC session: %s\n",
                    U8(whyNot).constData());
    }
    // The arrays of rows read together are made ahead for the ODBC session's PostgreSQL
    // statements only: the run's own session takes such rows by COPY.
    RecordsAhead records(args.file, dialect, !native);
    if (context)
        context->setRangePercents(records.FileSize());
    // Whether a rollback can undo what the run did, known before it writes (a file of a table
    // without transactions keeps every command that ran).
    const KQTableUndo undo =
        target->m_name.isEmpty() ? KQTableUndo() : KQGetTableUndo(c, target->m_name);
    // Values the target's columns cannot hold fail their command, also on a lenient session;
    // its own setting comes back however the run ends.
    const std::unique_ptr<KQSessionSetting> strict = KQStrictWrites(c);
    struct CancelScope
    {
        KQLongOperationContext* context;
        KQPgWriteSession* session;
        ~CancelScope()
        {
            if (context && session)
                context->unregisterStatement(session);
        }
    } cancelScope{context, native.get()};
    if (context && native) {
        KQPgWriteSession* session = native.get();
        context->registerCall(session, [session] { session->Cancel(); });
    }
    std::optional<NativeStatements> nativeRun;
    if (native)
        nativeRun.emplace(*native, context, dialect);
    // A command of the run's own (a savepoint) on the session the run goes on.
    const auto runCommand = [&](const QString& sql, QString* error) {
        if (nativeRun)
            return nativeRun->Exec(sql, error);
        return c->ExecDirect(sql, error) != 0;
    };
    const bool transaction =
        nativeRun ? c->RunsTransactions() && nativeRun->Exec(QStringLiteral("BEGIN"))
                  : c->BeginTrans() != 0;
    // INSERTs go several rows a statement where a savepoint can take a statement back whole:
    // in a transaction, on a table that can undo, on PostgreSQL, and on MariaDB in a strict
    // sql_mode (outside one the server treats an INSERT of several rows more leniently than an
    // INSERT of one: some values it would refuse become the column's implicit default).
    bool rowsTogether = transaction && undo.CanUndo();
    if (rowsTogether && c->m_dbType == KQ_DB_MYSQL) {
        rowsTogether = KQStrictSqlMode(c);
    } else if (c->m_dbType != KQ_DB_POSTGRESQL) {
        rowsTogether = false;
    }
    // Per table as the records name it: PostgreSQL, one without statement-level triggers and
    // rules (one statement of many rows would fire those once, or be rewritten); MariaDB, only
    // the table whose undo was asked (named bare or qualified as the program's writers name it).
    std::unordered_map<QString, bool> tablesTogether;
    const auto Together = [&](const KQSavedRecord& record) {
        if (!rowsTogether || record.kind != 'I' || record.rowAt < 0)
            return false;
        const auto known = tablesTogether.find(record.table);
        if (known != tablesTogether.end())
            return known->second;
        bool yes = false;
        if (c->m_dbType == KQ_DB_MYSQL) {
            QString plain = record.table;
            if (plain.size() > 1 && plain.front() == u'`' && plain.back() == u'`')
                plain =
                    plain.mid(1, plain.size() - 2).replace(QLatin1String("``"), QLatin1String("`"));
            yes =
                plain == target->m_name || record.table == KQGetQualifiedName(c, target->m_name, 1);
        } else {
            yes = KQRowCountsAddUp(c, record.table);
        }
        tablesTogether.emplace(record.table, yes);
        return yes;
    };
    try {
        // The prepared statements go before the transaction ends.
        RecordStatements statements(c, context);
        // One record run on its own; false when the run ends after it.
        const auto runOne = [&](const KQSavedRecord& record,
                                const std::vector<KQFldDataBinaryInfo>& params) {
            ++run.executed;
            QString error;
            std::int64_t rows = -1;
            // On its own session a failure fails the transaction: where the run goes on after
            // one, each record runs under a savepoint, as the ODBC driver runs it.
            const bool savepoint = nativeRun && transaction && goOn &&
                                   nativeRun->Exec(QStringLiteral("SAVEPOINT kq_restore_record"));
            int ok = nativeRun ? nativeRun->Run(record, params, &error, &rows)
                               : statements.Run(record, params, &error, &rows);
            if (savepoint) {
                if (ok != 1)
                    nativeRun->Exec(QStringLiteral("ROLLBACK TO SAVEPOINT kq_restore_record"));
                nativeRun->Exec(QStringLiteral("RELEASE SAVEPOINT kq_restore_record"));
            }
            // A record that ran as several statements (a driver that runs every statement of
            // a text) ends the run like a refused one: nothing of it is kept.
            const bool several = ok < 0;
            if (several)
                ok = 0;
            if (ok && rows != 1) {
                ok = 0;
                error = QStringLiteral("%1 rows were affected, 1 expected.").arg(rows);
            }
            if (options && options->applyProgress)
                options->applyProgress->commandExecuted();
            if (ok) {
                ++run.good;
                return true;
            }
            const QString shown = KQShowCommandText(record.text, params, *c);
            KQTrace("%s\n", U8(error).constData());
            // A failure the server answered by rolling back the whole transaction ends the run
            // in every error mode: the records after it would go into a new transaction while
            // those before it are undone.
            if (!nativeRun && transaction &&
                KQFailedStatementEnded(c) == KQFailureEnded::Transaction)
                run.endedByServer = true;
            ++run.failures;
            if (options)
                ++options->errorCount;
            reportError(error, shown);
            setError(error, shown);
            result = 0;
            if (several)
                run.refused = true;
            return !several && !run.endedByServer && goOn;
        };
        // INSERTs of one shape read one after another wait in batch and go as one statement
        // of their rows, under a savepoint. It stands only when it changed one row for each
        // record; else (a failure, a trigger or rule that skipped a row) the savepoint is
        // rolled back and each record runs on its own, so that a failure names its record and
        // the error mode answers it as for a record run alone.
        std::unordered_map<QString, ColumnTypes> tableTypes;
        const auto TypesOf = [&](const QString& table) -> const ColumnTypes& {
            auto found = tableTypes.find(table);
            if (found == tableTypes.end()) {
                ColumnTypes types;
                if (!ReadColumnTypes(*c, table, &types))
                    types.clear();
                found = tableTypes.emplace(table, std::move(types)).first;
            }
            return found->second;
        };
        std::vector<PendingRecord> batch;
        // The markers one INSERT of several rows binds at most on the target.
        const size_t markers = std::min(kParameters, KQMostStatementMarkers(c->m_dbType));
        size_t batchRows = kBatchRows;
        size_t copyRows = kBatchRows; // the next batch's rows while batches go by COPY
        qsizetype batchBytes = 0;
        const auto flush = [&]() -> bool {
            std::vector<PendingRecord> rows;
            rows.swap(batch);
            batchBytes = 0;
            // The records are freed on the reading thread, where they were made.
            const RecordsAhead::Giveback giveback(records, rows);
            // On the run's own session the rows go by COPY where each value reads there as its
            // literal does, else as arrays where they can, else as one INSERT (not for more
            // rows than one INSERT may bind: those run alone).
            QString copy;
            KQSavedRecord arrays;
            enum class Route { Alone, Copy, Arrays, Insert } route = Route::Alone;
            if (rows.size() >= 2) {
                const KQSavedRecord& head = rows.front().record;
                const auto rowArrays = [&] {
                    // Made ahead where the reading thread read these records as one group.
                    const PendingRecord& first = rows.front();
                    if (first.arrays && first.arrays->rows == rows.size())
                        return first.arrays;
                    return std::make_shared<const RowArrays>(MakeRowArrays(
                        rows.size(), [&](size_t r) -> const KQSavedRecord& {
                            return rows[r].record;
                        }));
                };
                const size_t insertRows = std::clamp<size_t>(
                    markers / std::max<size_t>(head.values.size(), 1), 1, kBatchRows);
                if (nativeRun && RowsAsCopy(rows, TypesOf(head.table), dialect, &copy))
                    route = Route::Copy;
                else if (c->m_dbType == KQ_DB_POSTGRESQL &&
                         RowsAsArrays(head, *rowArrays(), TypesOf(head.table), dialect, &arrays))
                    route = Route::Arrays;
                else if (rows.size() <= insertRows)
                    route = Route::Insert;
                copyRows = route == Route::Copy ? std::min(copyRows * 2, kCopyRows) : kBatchRows;
            }
            if (route != Route::Alone &&
                runCommand(QStringLiteral("SAVEPOINT kq_restore_rows"), nullptr)) {
                QString error;
                std::int64_t changed = -1;
                int ok = 0;
                if (route == Route::Copy)
                    ok = nativeRun->Copy(copy, rows, &error, &changed);
                else if (route == Route::Arrays)
                    ok = nativeRun ? nativeRun->Run(arrays, {}, &error, &changed)
                                   : statements.Run(arrays, {}, &error, &changed);
                else
                    ok = nativeRun
                             ? nativeRun->RunRows(rows, &error, &changed)
                             : statements.RunRows(rows, rows.size() == batchRows, &error, &changed);
                if (ok == 1 && changed == static_cast<std::int64_t>(rows.size())) {
                    runCommand(QStringLiteral("RELEASE SAVEPOINT kq_restore_rows"), nullptr);
                    run.executed += static_cast<std::int64_t>(rows.size());
                    run.good += static_cast<std::int64_t>(rows.size());
                    if (options && options->applyProgress)
                        for (size_t i = 0; i < rows.size(); ++i)
                            options->applyProgress->commandExecuted();
                    return true;
                }
                // The statement's failure ends the run: its text, then the line that says why
                // (%1 and %2 the first and last of its records); nothing of the run is kept.
                const auto endRun = [&](const QString& why, bool byServer,
                                        const QString& detail = QString()) {
                    const QString text =
                        (error.isEmpty() ? QStringLiteral("%1 rows were affected, %2 expected.")
                                               .arg(changed)
                                               .arg(rows.size())
                                         : error) +
                        QStringLiteral("\r\n") +
                        why.arg(run.executed + 1)
                            .arg(run.executed + static_cast<std::int64_t>(rows.size())) +
                        detail;
                    ++run.failures;
                    if (options)
                        ++options->errorCount;
                    run.endedByServer = byServer;
                    run.corrupt = !byServer;
                    result = 0;
                    setError(text, QString());
                    reportError(text, QString());
                    return false;
                };
                // Where the server ended the transaction, or a wait for a lock ran out, the
                // records alone would find it ended or wait again: the run ends here.
                const KQFailureEnded ended =
                    !nativeRun && ok != 1 ? KQFailedStatementEnded(c) : KQFailureEnded::Statement;
                if (ended != KQFailureEnded::Statement)
                    return endRun(QStringLiteral("Records %1 to %2 ran as one statement."),
                                  ended == KQFailureEnded::Transaction);
                QString undoError;
                const bool undone = runCommand(
                    QStringLiteral("ROLLBACK TO SAVEPOINT kq_restore_rows"), &undoError);
                // A trigger's writes into a table without transactions outlived the savepoint:
                // the records are not run again (they would write there twice).
                if (undone && !nativeRun && c->RollbackKeptChanges())
                    return endRun(QStringLiteral("Records %1 to %2 ran as one statement and were "
                                                 "taken back, but tables without transactions "
                                                 "keep what they wrote, so they are not run "
                                                 "again."),
                                  false);
                // What the statement left cannot be told apart.
                if (!undone)
                    return endRun(QStringLiteral("The rows of records %1 to %2 could not be "
                                                 "taken back: "),
                                  false, undoError);
                runCommand(QStringLiteral("RELEASE SAVEPOINT kq_restore_rows"), nullptr);
            }
            for (const PendingRecord& p : rows) {
                if (!runOne(p.record, p.params))
                    return false;
                if (StopAsked(args, options, context)) {
                    run.stopped = true;
                    return false;
                }
            }
            return true;
        };
        for (;;) {
            RecordsAhead::Item& item = records.Next();
            if (item.exception)
                std::rethrow_exception(item.exception);
            const KQCommandFileReader::Result r = item.result;
            const KQSqlCommandInfo& command = item.command;
            if (context && item.consumed > consumed)
                context->stepPercents(item.consumed - consumed);
            consumed = item.consumed;
            if (r == KQCommandFileReader::Result::End) {
                flush();
                break;
            }
            if (r == KQCommandFileReader::Result::Corrupted) {
                if (!flush())
                    break;
                const QString text =
                    QStringLiteral("File is corrupted. Command - '%1'\n").arg(item.number);
                KQTrace("%s", U8(text).constData());
                KQTrace("%s\n", U8(item.error).constData());
                run.corrupt = true;
                result = 0;
                setError(text, QString());
                reportError(text, QString());
                break;
            }
            // What runs is the statement built again from the record's parts.
            if (!item.read) {
                if (!flush())
                    break;
                const QString text = RefusedText(fileName, item.number, command.GetText());
                KQTrace("%s\n", U8(text).constData());
                run.refused = true;
                result = 0;
                setError(text, command.GetText());
                reportError(text, command.GetText());
                break;
            }
            KQSavedRecord& record = item.record;
            // A record of the shape of the one before joins that one's batch, if any (the
            // batch's records are the ones read last).
            const bool sameShape = item.sameShape && !batch.empty();
            if (sameShape || Together(record)) {
                if (!batch.empty() &&
                    (!sameShape || batch.size() >= batchRows || batchBytes >= kBatchBytes)) {
                    if (!flush())
                        break;
                }
                if (batch.empty())
                    batchRows = copyRows > kBatchRows
                                    ? copyRows
                                    : std::clamp<size_t>(
                                          markers / std::max<size_t>(record.values.size(), 1), 1,
                                          kBatchRows);
                batchBytes += record.text.size() * 2;
                for (const KQFldDataBinaryInfo& p : command.GetParams())
                    batchBytes += p.GetLength();
                batch.push_back({std::move(record), command.GetParams(), std::move(item.arrays)});
            } else if (!flush() || !runOne(record, command.GetParams())) {
                break;
            }
            if (StopAsked(args, options, context)) {
                flush();
                run.stopped = true;
                break;
            }
        }
    } catch (const odbc::DbError& e) {
        result = 0;
        ++run.failures;
        if (options)
            ++options->errorCount;
        run.corrupt = true; // nothing of this run is kept
        setError(e.message(), e.statement());
        reportError(e.message(), QString());
        KQTrace("Apply saved SQL Procedure DB Exception. Error - '%s'\n",
                U8(e.message()).constData());
    } catch (const std::exception& e) {
        result = 0;
        ++run.failures;
        if (options)
            ++options->errorCount;
        run.corrupt = true;
        const QString text = QString::fromUtf8(e.what());
        setError(text, QString());
        reportError(text, QString());
        KQTrace("Apply saved SQL Procedure Exception. Error - '%s'\n", U8(text).constData());
    }

    // The end of a run: mode 1 keeps what succeeded, every other mode only a run without
    // failures; a damaged or refused record keeps nothing.
    const bool keep = !run.corrupt && !run.refused && !run.endedByServer &&
                      (run.failures == 0 || errorMode == 1);
    std::int64_t standing = run.good;
    // False once what stands cannot be known (the session was lost during the COMMIT).
    bool standingKnown = true;
    // Why the commands that ran stay after a rollback; empty when it undid them.
    QString kept;
    // The session was lost before COMMIT was sent: the server rolled the run back.
    bool lostBeforeCommit = false;
    if (transaction) {
        bool committing = false;
        // What tables without transactions kept of a rollback that undid the commands.
        QString elsewhere;
        const auto rollBack = [&] {
            // On the run's own session a transaction that is no longer open was rolled back by
            // its failed COMMIT, unless the session was lost.
            KQRollback how =
                !nativeRun ? c->RollbackWork()
                : native->InTransaction()
                    ? (nativeRun->Exec(QStringLiteral("ROLLBACK")) ? KQRollback::Undone
                                                                   : KQRollback::Failed)
                    : (native->Lost() ? KQRollback::Failed : KQRollback::Undone);
            if (!committing) {
                lostBeforeCommit = how == KQRollback::Failed;
                how = KQRollbackBeforeCommit(how);
            }
            if (KQChangesUndone(undo, how)) {
                standing = 0;
                elsewhere = KQKeptElsewhereText(c, undo, how);
            } else if (how == KQRollback::Failed && undo.state != KQTableUndo::KeepsChanges) {
                standingKnown = false;
            } else if (!undo.CanUndo()) {
                kept = undo.KeepsText() + QStringLiteral(", so they stay");
            } else {
                kept = QStringLiteral("the server could not roll back the changes of tables "
                                      "without transactions, so they stay");
            }
        };
        // A COMMIT of a failed transaction rolls it back and answers ROLLBACK.
        const auto commit = [&] {
            if (!nativeRun)
                return c->CommitTrans() != 0;
            QString tag;
            const KQLongOperationCallScope scope(context, native.get());
            return native->Exec(QStringLiteral("COMMIT"), nullptr, &tag) &&
                   tag == QLatin1String("COMMIT");
        };
        if (keep) {
            if (!commit()) {
                result = 0;
                const QString text = QStringLiteral("The transaction could not be committed.");
                setError(text, QString());
                reportError(text, QString());
                committing = true;
                rollBack();
            }
        } else {
            rollBack();
        }
        if (!standingKnown) {
            const QString note =
                QStringLiteral("\r\nWhether the %1 commands that ran stay is not known: the "
                               "session was lost during the COMMIT.")
                    .arg(run.good);
            errorText += note;
            reportError(note.mid(2), QString());
        } else if (!kept.isEmpty()) {
            const QString note =
                QStringLiteral("\r\n%1 commands were applied; %2.").arg(standing).arg(kept);
            errorText += note;
            reportError(note.mid(2), QString());
        } else if (result == 0 && standing == 0 && lostBeforeCommit) {
            errorText += QStringLiteral("\r\nNothing was applied: the run was rolled back (the "
                                        "session was lost before the COMMIT, and the server "
                                        "rolls back what a lost session left open).");
        } else if (result == 0 && standing == 0 && !elsewhere.isEmpty()) {
            const QString note =
                QStringLiteral("\r\nNothing was applied: the run was rolled back; %1.")
                    .arg(elsewhere);
            errorText += note;
            reportError(note.mid(2), QString());
        } else if (result == 0 && standing == 0) {
            errorText += QStringLiteral("\r\nNothing was applied: the run was rolled back.");
        } else if (result == 0) {
            errorText += QStringLiteral("\r\n%1 commands were applied.").arg(standing);
        }
    } else if (result == 0 && run.good == 0) {
        errorText += QStringLiteral("\r\nNothing was applied.");
    } else if (result == 0 && run.good > 0) {
        kept = QStringLiteral("they stay applied (no transaction)");
        const QString note =
            QStringLiteral("\r\n%1 commands were applied and stay applied (no transaction).")
                .arg(run.good);
        errorText += note;
        reportError(note.mid(2), QString());
    }
    if (options) {
        // Only what is known to stand counts; the report tells this run's own count.
        if (standingKnown)
            options->synchronizedCount += static_cast<int>(standing);
        if (report)
            KQWriteSyncReportText(
                *report, QStringLiteral("<TR><TH width=130>&nbsp;Total synchronized:&nbsp;</TH>"
                                        "<TH>&nbsp;%1&nbsp;</TH></TR>\r\n")
                             .arg(standingKnown ? QString::number(standing)
                                                : QStringLiteral("not known")));
    }
    if (outcome) {
        outcome->end = !result        ? KQRunOutcome::End::Failed
                       : run.stopped ? KQRunOutcome::End::Stopped
                                     : KQRunOutcome::End::Finished;
        outcome->unit = QStringLiteral("commands");
        outcome->standing = standing;
        outcome->standingKnown = standingKnown;
        if (!standingKnown)
            outcome->holds = QStringLiteral("the session was lost during the COMMIT");
        else if (!kept.isEmpty())
            outcome->holds = kept;
        else if (!result && standing == 0)
            outcome->holds = QStringLiteral("the run was rolled back");
        else if (run.stopped)
            outcome->holds = QStringLiteral("the commands after the stop did not run");
    }
    if (!result) {
        if (args.errorText)
            *args.errorText = errorText;
        if (args.errorStatement)
            *args.errorStatement = errorSql;
        if (context)
            context->setError(errorText, errorSql);
    }
    return result;
}

int KQApplyJob::run(KQLongOperationContext& context)
{
    return KQApplySavedSqlProcedure(context.args(), m_options, &context, m_outcome);
}

int KQApplySavedSql(KQTableInfo* target, const QString& fileName, int withProgress,
                    QString* errorText, QString* errorSql, KQSyncOptions* options,
                    KQRunOutcome* outcome)
{
    const auto fail = [&](const QString& text) {
        if (errorText)
            *errorText = text;
        if (errorSql)
            *errorSql = QString();
        if (outcome) {
            outcome->end = KQRunOutcome::End::Failed;
            outcome->standing = 0;
            outcome->standingKnown = true;
        }
        return 0;
    };
    if (!target || !target->m_connection)
        return fail(QStringLiteral("No target is selected."));
    if (fileName.isEmpty())
        return fail(QStringLiteral("No file is named."));
    QFile file(fileName);
    if (!file.exists())
        return fail(QStringLiteral("The file '%1' does not exist.").arg(fileName));
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("%1 '%2'").arg(file.errorString(), fileName));

    KQLongOperationDialogService* service =
        withProgress ? KQGetLongOperationDialogService() : nullptr;
    if (service) {
        KQApplyJob job(options, outcome);
        KQLongOperationDialogService::Request r;
        r.kind = KQ_AUTOCOPY_APPLY;
        r.job = &job;
        r.firstTable = target;
        r.secondTable = target;
        r.file = &file;
        r.jobRecord = options;
        const KQLongOperationDialogService::Outcome ran = service->Run(r);
        if (!ran.success) {
            if (errorText)
                *errorText = ran.errorText;
            if (errorSql)
                *errorSql = ran.errorStatement;
        }
        return ran.success ? 1 : 0;
    }
    QString text;
    QString sql;
    KQAutoCopyArgs args;
    args.firstTable = target;
    args.secondTable = target;
    args.file = &file;
    args.errorText = &text;
    args.errorStatement = &sql;
    const int result = KQApplySavedSqlProcedure(args, options, nullptr, outcome);
    if (!result) {
        if (errorText)
            *errorText = text;
        if (errorSql)
            *errorSql = sql;
    }
    return result;
}
