// The counts before a row change: the rows its condition matches, the question about more than
// one (naming them), and the text of a row not found.

#include "sync/rows/rowchangeparts.h"

#include "core/appcontext.h"
#include "core/programinfo.h"
#include "dbaccess/rows/recordset.h"
#include "platform/messagebox.h"
#include "platform/wintypes.h"

#include <exception>

using namespace kqrowchange;

namespace {

// Runs a query of one number whose "?" markers take the values of built: the number, or
// nothing with the driver's error.
std::optional<std::int64_t> QueryCount(const Context& cx, const QString& sql, const Built& built,
                                       QString* error)
{
    KQRowStatement count;
    Built countBuilt;
    countBuilt.text = sql;
    countBuilt.values = built.values;
    countBuilt.columns = built.columns;
    Finish(count, std::move(countBuilt), *cx.target);
    std::int64_t changed = -1;
    std::optional<std::int64_t> rows;
    if (cx.target->ExecBound(count.sql, count.bind, &changed, error, &rows) != 1)
        return std::nullopt;
    return rows.value_or(0);
}

// The rows the condition matches as a question names them, after a blank line: a line each,
// the list's columns with their literals (a long one cut), the first few of them. Empty when
// they cannot be read.
QString NamedRows(const Context& cx, const QString& condition, const Built& built,
                  std::int64_t count)
{
    constexpr int kRowsNamed = 10;
    constexpr int kLiteralLength = 40;
    constexpr int kLineLength = 160;
    const KQGridData* list = cx.args.targetList;
    std::vector<const KQOrigColumn*> columns;
    QStringList items;
    for (int i = 0; i < ColumnCount(list); ++i)
        if (const KQOrigColumn* c = FindOrig(cx.targetColumns, Caption(list, i))) {
            columns.push_back(c);
            items << cx.Quote(c->columnName);
        }
    if (columns.empty())
        return {};
    KQRowStatement query;
    Built select;
    select.text = QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                      .arg(items.join(QStringLiteral(", ")), cx.rows, condition);
    select.values = built.values;
    select.columns = built.columns;
    Finish(query, std::move(select), *cx.target);
    QStringList lines;
    try {
        KQRecordset rs(cx.target);
        rs.Open(query.sql, query.bind);
        for (; !rs.IsEOF() && lines.size() < kRowsNamed; rs.MoveNext()) {
            QStringList terms;
            for (size_t i = 0; i < columns.size(); ++i) {
                QString literal =
                    KQValueToSqlLiteral(rs.GetValue(static_cast<int>(i)), columns[i],
                                        cx.target->FindTypeInfo(columns[i]->typeName), *cx.target);
                if (literal.size() > kLiteralLength)
                    literal = literal.left(kLiteralLength - 3) + QStringLiteral("...");
                terms << columns[i]->columnName + QStringLiteral(" = ") + literal;
            }
            QString line = terms.join(QStringLiteral(", "));
            if (line.size() > kLineLength)
                line = line.left(kLineLength - 3) + QStringLiteral("...");
            lines << line;
        }
        rs.Close();
    } catch (const std::exception&) {
        // The question without the rows: the count has found them.
        return {};
    }
    if (lines.isEmpty())
        return {};
    if (count > lines.size())
        lines << QStringLiteral("and %1 more").arg(count - lines.size());
    return QStringLiteral("\r\n\r\n") + lines.join(QStringLiteral("\r\n"));
}

// Whether the rows the condition matches hold one stored form in each of the columns (quoted
// names): the forms as the server writes them (SQLite's quote() tells a number from a text),
// counted.
bool StoredAlike(const Context& cx, const QString& condition, const Built& built,
                 const QStringList& columns)
{
    QStringList forms;
    for (const QString& q : columns)
        forms << (cx.target->m_dbType == KQ_DB_SQLITE ? QStringLiteral("quote(%1)")
                                                      : QStringLiteral("format('%s', %1)"))
                     .arg(q);
    QString error;
    return QueryCount(cx,
                      QStringLiteral("SELECT COUNT(*) FROM (SELECT DISTINCT %1 FROM %2 WHERE %3) "
                                     "AS kq_forms")
                          .arg(forms.join(QStringLiteral(", ")), cx.rows, condition),
                      built, &error) == 1;
}

// The "Can not find row" text of a condition that matches no row: the condition as the user
// reads it, in literals. Traced.
QString NotFoundDetails(const Context& cx)
{
    std::vector<KQValue> values;
    std::vector<const KQOrigColumn*> columns;
    Writer literal(*cx.target, true, values, columns);
    const QString where = QStringLiteral("WHERE ") + Condition(cx, true, false, literal);
    const QString details =
        QStringLiteral("Can not find row %1 %2").arg(QStringLiteral("\r\n"), where);
    KQTrace("~~~~~~Connection %s Error '%s'  It is not possible to find any a line on a "
            "condition '%s'\n",
            cx.target->m_databaseName.toUtf8().constData(), details.toUtf8().constData(),
            where.toUtf8().constData());
    return details;
}

} // namespace

namespace kqrowchange {

// Whether the condition matches at most one row whatever the table holds: every column of one
// of the target table's unique keys is compared exactly (exact: Condition's) in a base table.
bool PinsUniqueKey(const Context& cx, const QStringList& exact)
{
    return cx.args.run && !exact.isEmpty() && IsBaseTable(cx.args.target) &&
           cx.args.run->PinsUniqueKey(cx.args.target, exact);
}

// Counts the rows the condition matches and asks about more than one. False when the
// statement must not run (st's status tells why). Where the condition compares every column
// (complete), the rows it matches are stored alike in the unpinned columns and the DBMS can
// change one row of several, copies of the row are not asked about: *oneRow is set and the
// statement changes one of them. A condition that pins a unique key (pinned) is not counted:
// the statement changes that row or none, and a run that changed none tells it as the count
// would have (st.notFound).
bool CheckRowCount(const Context& cx, const QString& condition, const Built& built,
                   KQRowStatement& st, bool isDelete, bool complete, bool* oneRow,
                   const QStringList& unpinned, bool pinned)
{
    if (oneRow)
        *oneRow = false;
    if (!cx.args.countRows)
        return true;
    if (pinned) {
        if (cx.args.afterCount)
            cx.args.afterCount();
        st.expectedRows = 1;
        st.notFound = [args = cx.args, spec = cx.spec] {
            Context again(args);
            if (!again.Prepare(false))
                return QStringLiteral("Can not find row");
            again.spec = spec;
            return NotFoundDetails(again);
        };
        return true;
    }
    if (cx.args.pinnedOnly) {
        st.status = KQRowChangeStatus::Uncounted;
        return false;
    }
    const QString countSql =
        QStringLiteral("SELECT COUNT(*) FROM ") + cx.rows + QStringLiteral(" WHERE ") + condition;
    QString error;
    const std::optional<std::int64_t> rows = QueryCount(cx, countSql, built, &error);
    if (cx.args.afterCount)
        cx.args.afterCount();
    if (!rows) {
        // The database's own error, never "not found": the row may well be there.
        st.status = KQRowChangeStatus::Failed;
        st.errorText = error;
        st.errorDetails = countSql;
        KQTrace("~~~~~~Connection %s Error '%s' SQL '%s'\n",
                cx.target->m_databaseName.toUtf8().constData(), error.toUtf8().constData(),
                countSql.toUtf8().constData());
        return false;
    }
    const std::int64_t n = *rows;
    if (n <= 0) {
        st.status = KQRowChangeStatus::NotFound;
        st.errorText = kCantExecute;
        st.errorDetails = NotFoundDetails(cx);
        return false;
    }
    if (n > 1 && complete && oneRow && !OneRowWhere(cx, condition).isEmpty() &&
        (unpinned.isEmpty() || StoredAlike(cx, condition, built, unpinned))) {
        *oneRow = true;
        st.expectedRows = 1;
        return true;
    }
    if (n > 1) {
        const bool oneGrid = cx.args.sourceList == cx.args.targetList;
        if (isDelete && oneGrid) {
            KQMessageBox(nullptr, QStringLiteral("ATTENTION"),
                         QStringLiteral("You have chosen to delete 1 row, but many rows will be "
                                        "affected."),
                         128, kq::MB_OK);
            st.status = KQRowChangeStatus::Refused;
            return false;
        }
        // The question names the rows, so that the user sees which ones besides the row opened.
        const QString text = QStringLiteral("%1 rows will be changed. Continue?").arg(n) +
                             NamedRows(cx, condition, built, n);
        const int answer =
            isDelete ? KQMessageBox(nullptr, QStringLiteral("ATTENTION"), text, 128, kq::MB_YESNO)
                     : KQMessageBox(nullptr, KQGetProductTitleText(), text, 0,
                                    kq::MB_YESNO | kq::MB_ICONINFORMATION);
        if (answer != kq::IDYES) {
            st.status = KQRowChangeStatus::Refused;
            return false;
        }
    }
    st.expectedRows = n;
    return true;
}

} // namespace kqrowchange
