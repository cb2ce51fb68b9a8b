// The statements of several rows of a copy: which rows may go together, and the one text they
// go as (rows of values joined, one array a marker on PostgreSQL, one JSON text on SQLite).

#include "sync/rows/rowsyncparts.h"

#include "controls/recordgridmodel.h"
#include "core/utf8text.h"
#include "dbaccess/schema/tableinfo.h"
#include "dbaccess/odbc/connection.h"
#include "sync/sqltext.h"

#include <QStringView>

#include <algorithm>
#include <functional>

using namespace kqrowsync;

namespace {

// The text with each "?" marker outside quoted names and literals replaced by column(n) for
// n = first, first + 1, ...; empty unless it held exactly `count` markers.
QString MarkersReplaced(const QString& text, size_t first, size_t count,
                        const std::function<QString(size_t, QStringView)>& column)
{
    QString out;
    out.reserve(text.size() + static_cast<qsizetype>(count) * 12);
    QChar quote;
    size_t n = 0;
    for (const QChar ch : text) {
        if (!quote.isNull()) {
            if (ch == quote)
                quote = QChar();
        } else if (ch == u'"' || ch == u'`' || ch == u'\'') {
            quote = ch;
        } else if (ch == u'?') {
            out += column(first + n++, out);
            continue;
        }
        out += ch;
    }
    return n == count && quote.isNull() ? out : QString();
}

// PostgreSQL parses and plans each value of a statement of many rows of values as an
// expression of its own; the rows' values go instead as one array a marker, read by unnest():
// each item the text the value's own marker would give (bytes as "\x" and their hexadecimal
// digits, NULL as NULL). False where a value cannot go so (a text holding NUL, a value bound as
// a number).
bool ValueArrays(const std::vector<BatchRow>& rows, std::vector<KQValue>* arrays)
{
    const size_t markers = rows.front().st.bind.size();
    std::vector<QString> texts(markers);
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t m = 0; m < markers; ++m) {
            const KQBoundValue& b = rows[r].st.bind[m];
            QString& out = texts[m];
            out += r ? u',' : u'{';
            if (!b.value || b.value->isNull()) {
                out += QLatin1String("NULL");
            } else if (b.asInteger || b.asDouble) {
                return false;
            } else if (b.value->isBinary()) {
                out += QLatin1String("\"\\\\x");
                out += QLatin1String(b.value->bytes().toHex());
                out += u'"';
            } else if (b.value->text().contains(QChar())) {
                return false;
            } else {
                KQAppendArrayItem(out, b.value->text());
            }
        }
    }
    arrays->clear();
    arrays->reserve(markers);
    for (QString& text : texts) {
        text += u'}';
        arrays->push_back(KQValue::Text(text));
    }
    return true;
}

// SQLite compiles a statement of many rows of values value by value, and its ODBC driver
// compiles a statement again at every run; the rows' values go instead as one JSON text of one
// array a row, each item the text its own marker would bind (NULL as null). False where a value
// cannot go so and keep its kind and every character: bytes, a value bound as a number, a text
// holding NUL, an unpaired surrogate or bytes kept from a text that was not UTF-8.
bool JsonRows(const std::vector<BatchRow>& rows, QString* json)
{
    const size_t markers = rows.front().st.bind.size();
    QString out;
    out.reserve(static_cast<qsizetype>(rows.size() * markers * 16));
    out += u'[';
    for (size_t r = 0; r < rows.size(); ++r) {
        out += r ? QLatin1String(",[") : QLatin1String("[");
        for (size_t m = 0; m < markers; ++m) {
            const KQBoundValue& b = rows[r].st.bind[m];
            if (m)
                out += u',';
            if (!b.value || b.value->isNull()) {
                out += QLatin1String("null");
                continue;
            }
            if (b.value->isBinary() || b.asInteger || b.asDouble)
                return false;
            const QString& text = b.value->text();
            if (text.contains(QChar()) || !QStringView(text).isValidUtf16() ||
                KQHasByteEscapes(text))
                return false;
            out += u'"';
            qsizetype run = 0;
            for (qsizetype i = 0; i < text.size(); ++i) {
                const char16_t ch = text[i].unicode();
                if (ch != u'"' && ch != u'\\' && ch >= 0x20)
                    continue;
                out += QStringView(text).mid(run, i - run);
                run = i + 1;
                if (ch == u'"' || ch == u'\\') {
                    out += u'\\';
                    out += QChar(ch);
                } else {
                    static const char hex[] = "0123456789abcdef";
                    out += QLatin1String("\\u00");
                    out += QLatin1Char(hex[ch >> 4]);
                    out += QLatin1Char(hex[ch & 15]);
                }
            }
            out += QStringView(text).mid(run);
            out += u'"';
        }
        out += u']';
    }
    out += u']';
    *json = std::move(out);
    return true;
}

} // namespace

namespace kqrowsync {

// The one statement of the rows (statements of one text, by BatchRules) and its values in
// order; empty where they cannot go together. *arrays keeps the values a PostgreSQL join binds.
QString JoinedText(const KQConnection& target, const QString& name, bool byJoin,
                   const BatchRules& rules, const std::vector<BatchRow>& rows,
                   std::vector<KQBoundValue>* bind, std::vector<KQValue>* arrays)
{
    const KQRowStatement& head = rows.front().st;
    const size_t markers = head.bind.size();
    bind->clear();
    bind->reserve(markers * rows.size());
    for (const BatchRow& b : rows)
        bind->insert(bind->end(), b.st.bind.begin(), b.st.bind.end());
    QString text;
    switch (head.kind) {
    case KQRowChangeKind::Insert:
        text.reserve(head.sql.size() +
                     (head.rowValues.size() + 4) * static_cast<qsizetype>(rows.size()));
        text = head.sql;
        for (size_t r = 1; r < rows.size(); ++r)
            text += QStringLiteral(",\r\n") + head.rowValues;
        return text;
    case KQRowChangeKind::Delete:
        if (byJoin)
            break;
        if (target.m_dbType == KQ_DB_SQLITE && !rules.rowIdName.isEmpty()) {
            text = JoinedText(target, name, true, rules, rows, bind, arrays);
            if (!text.isEmpty())
                return text;
            bind->clear();
            for (const BatchRow& b : rows)
                bind->insert(bind->end(), b.st.bind.begin(), b.st.bind.end());
        }
        text = QStringLiteral("DELETE FROM %1 \r\nWHERE ").arg(name);
        for (size_t r = 0; r < rows.size(); ++r)
            text += (r ? QStringLiteral("\r\nOR (") : QStringLiteral("(")) + head.condition +
                    QLatin1Char(')');
        return text;
    case KQRowChangeKind::Update:
        break;
    case KQRowChangeKind::None:
        return {};
    }
    if (!byJoin) {
        for (size_t r = 0; r < rows.size(); ++r)
            text += (r ? QStringLiteral(";\r\n") : QString()) + head.sql;
        return text;
    }
    // UPDATE t SET c = v.c1 ... FROM (the rows' values) v WHERE (the condition on v's columns);
    // a DELETE of t's rows joined so (PostgreSQL, MariaDB).
    const bool update = head.kind == KQRowChangeKind::Update;
    const bool sqlite = target.m_dbType == KQ_DB_SQLITE;
    const bool pg = target.m_dbType == KQ_DB_POSTGRESQL;
    const auto column = [&](size_t n, QStringView before) {
        if (sqlite)
            return QStringLiteral("kq_rows.column%1").arg(n);
        if (!pg)
            return QStringLiteral("kq_rows.kq_%1").arg(n);
        // PostgreSQL: the rows' values go as texts. A value compared as a text (a collated or
        // a text form) stays one; elsewhere it takes its column's type, as the literal of the
        // row's own statement does.
        if (before.endsWith(QLatin1String("COLLATE \"C\" = ")) ||
            before.endsWith(QLatin1String("COLLATE \"C\" = CAST(")))
            return QStringLiteral("kq_rows.kq_%1").arg(n);
        return QStringLiteral("CAST(kq_rows.kq_%1 AS %2)").arg(n).arg(head.markerTypes[n - 1]);
    };
    const QString set = MarkersReplaced(head.setList, 1, head.setValues, column);
    const QString condition =
        MarkersReplaced(head.condition, head.setValues + 1, markers - head.setValues, column);
    if ((update && set.isEmpty()) || condition.isEmpty() ||
        (sqlite && !update && rules.rowIdName.isEmpty()))
        return {};
    QString row = QStringLiteral("?");
    for (size_t i = 1; i < markers; ++i)
        row += QStringLiteral(", ?");
    QString values;
    QString rowsJson;
    if (sqlite && rules.rowsAsJson && JsonRows(rows, &rowsJson)) {
        arrays->assign(1, KQValue::Text(rowsJson));
        bind->assign(1, KQBoundValue());
        (*bind)[0].value = &arrays->front();
        for (size_t i = 0; i < markers; ++i)
            values += QStringLiteral("%1kq_json.value ->> %2 AS column%3")
                          .arg(i ? QStringLiteral(", ") : QString())
                          .arg(i)
                          .arg(i + 1);
        values = QStringLiteral("(SELECT %1 FROM json_each(?) AS kq_json)").arg(values);
    } else if (sqlite) {
        for (size_t r = 0; r < rows.size(); ++r)
            values += (r ? QStringLiteral(",\r\n(") : QStringLiteral("(VALUES (")) + row +
                      QLatin1Char(')');
        values += u')';
    }
    if (sqlite) {
        // The table's rows each row's condition finds; each condition pins its row, so the
        // statement deleted one row for each of them when it deleted as many as they are.
        if (!update)
            return QStringLiteral("DELETE FROM %1 \r\nWHERE %2 IN (SELECT kq_t.%2 FROM %1 AS "
                                  "kq_t, %3 AS kq_rows \r\nWHERE (%4))")
                .arg(name, rules.rowIdName, values, condition);
        return QStringLiteral("UPDATE %1 \r\nSET %2 \r\nFROM %3 AS kq_rows \r\nWHERE (%4)")
            .arg(name, set, values, condition);
    }
    if (pg) {
        QString alias = QStringLiteral("kq_rows");
        if (ValueArrays(rows, arrays)) {
            // The driver writes each array in as a literal, which the parser reads into an
            // array once; unnest()s side by side in a select list hand their items on row by
            // row (equal lengths), where unnest() of several arrays in FROM would keep them
            // all first.
            bind->assign(markers, KQBoundValue());
            values = QStringLiteral("(SELECT ");
            for (size_t i = 0; i < markers; ++i) {
                (*bind)[i].value = &(*arrays)[i];
                values += QStringLiteral("%1unnest(CAST(? AS TEXT[])) AS kq_%2")
                              .arg(i ? QStringLiteral(", ") : QString())
                              .arg(i + 1);
            }
            values += u')';
        } else {
            row = QStringLiteral("CAST(? AS TEXT)");
            for (size_t i = 1; i < markers; ++i)
                row += QStringLiteral(", CAST(? AS TEXT)");
            for (size_t r = 0; r < rows.size(); ++r)
                values += (r ? QStringLiteral(",\r\n(") : QStringLiteral("(VALUES (")) + row +
                          QLatin1Char(')');
            values += u')';
            alias += QStringLiteral(" (kq_1");
            for (size_t i = 2; i <= markers; ++i)
                alias += QStringLiteral(", kq_%1").arg(i);
            alias += u')';
        }
        if (!update)
            return QStringLiteral("DELETE FROM %1 \r\nUSING %2 AS %3 \r\nWHERE (%4)")
                .arg(name, values, alias, condition);
        return QStringLiteral("UPDATE %1 \r\nSET %2 \r\nFROM %3 AS %4 \r\nWHERE (%5)")
            .arg(name, set, values, alias, condition);
    }
    // MariaDB: a marker's text would make a CHAR column of the derived table, which gives its
    // values back without their trailing blanks; CONCAT() of one value is a VARCHAR of the value
    // as it is. Bytes reach the server as a text of the session's character set, which refuses
    // bytes that are not valid in it ("Incorrect string value"): a column that holds bytes in
    // any of the rows takes each row's value as binary.
    std::vector<bool> bytes(markers, false);
    for (const BatchRow& b : rows)
        for (size_t m = 0; m < markers; ++m)
            bytes[m] = bytes[m] || (b.st.bind[m].value && b.st.bind[m].value->isBinary());
    const auto marker = [&](size_t m) {
        return QLatin1String(bytes[m] ? "CONCAT(CAST(? AS BINARY))" : "CONCAT(?)");
    };
    row.clear();
    QString first;
    for (size_t m = 0; m < markers; ++m) {
        first += (m ? QStringLiteral(", %1 AS kq_%2") : QStringLiteral("%1 AS kq_%2"))
                     .arg(marker(m))
                     .arg(m + 1);
        row += m ? QStringLiteral(", ") + marker(m) : QString(marker(m));
    }
    values = QStringLiteral("SELECT ") + first;
    for (size_t r = 1; r < rows.size(); ++r)
        values += QStringLiteral("\r\nUNION ALL SELECT ") + row;
    if (!update)
        return QStringLiteral("DELETE %1 FROM %1, (%2) AS kq_rows \r\nWHERE (%3)")
            .arg(name, values, condition);
    return QStringLiteral("UPDATE %1, (%2) AS kq_rows \r\nSET %3 \r\nWHERE (%4)")
        .arg(name, values, set, condition);
}

// Whether the UPDATE (or DELETE, on PostgreSQL and MariaDB) joins on the values of its rows.
// Each row's condition is then read before any row changes: a row that writes a column of a
// unique key could be found otherwise than by its own statement after the rows before it, so
// it never joins.
bool Joins(const BatchRules& rules, const KQRowChangeArgs& args, const KQRowStatement& st)
{
    if (!rules.updateByJoin || (st.kind == KQRowChangeKind::Delete &&
                                args.target->m_connection->m_dbType == KQ_DB_SQLITE))
        return false;
    for (const KQConditionCell& w : st.written)
        if (w.column < 0 || w.column >= static_cast<int>(args.targetList->columns.size()) ||
            args.run->InUniqueKey(args.target,
                                  args.targetList->columns[static_cast<size_t>(w.column)].caption))
            return false;
    // PostgreSQL: the values go as texts, each cast to its column's type.
    return args.target->m_connection->m_dbType != KQ_DB_POSTGRESQL ||
           std::none_of(st.markerTypes.begin(), st.markerTypes.end(),
                        [](const QString& t) { return t.isEmpty(); });
}

// Whether the row's statement may wait to go with the next rows' statements.
bool Joinable(const BatchRules& rules, const KQRowChangeArgs& args, const KQRowStatement& st)
{
    if (st.status != KQRowChangeStatus::Ready || st.expectedRows != 1 || st.bind.empty() ||
        st.bind.size() != st.values.size() ||
        st.bind.size() > KQMostStatementMarkers(args.target->m_connection->m_dbType) / 2)
        return false;
    switch (st.kind) {
    case KQRowChangeKind::Insert:
        return rules.inserts && !st.rowValues.isEmpty() && args.sourceList != args.targetList;
    case KQRowChangeKind::Delete:
        return rules.deletes && st.notFound && !st.condition.isEmpty();
    case KQRowChangeKind::Update:
        return rules.updates && st.notFound && !st.condition.isEmpty() &&
               !st.setList.isEmpty() &&
               (rules.updateInOneText || Joins(rules, args, st));
    case KQRowChangeKind::None:
        break;
    }
    return false;
}

} // namespace kqrowsync
