#pragma once
// The restore's ODBC route: its statements prepared once a shape of record (used by the
// restore alone).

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

} // namespace kqapply
