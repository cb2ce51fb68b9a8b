#pragma once
// The restore's libpq route on PostgreSQL (used by the restore alone).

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

} // namespace kqapply
