#include "sync/rows/rowchange.h"

#include "controls/recordgridmodel.h"
#include "core/appcontext.h"
#include "core/programinfo.h"
#include "core/utf8text.h"
#include "dbaccess/catalog/catalog.h"
#include "dbaccess/names.h"
#include "dbaccess/odbc/dberror.h"
#include "dbaccess/odbc/statement.h"
#include "dbaccess/rowid/tablekeys.h"
#include "dbaccess/rows/comparisonselect.h"
#include "dbaccess/rows/recordset.h"
#include "dbaccess/rows/selectbuilder.h"
#include "dbaccess/rows/valuetext.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"
#include "platform/messagebox.h"
#include "platform/wintypes.h"
#include "sync/rows/editedrows.h"
#include "sync/rows/rowcondition.h"
#include "sync/sqltext.h"
#include "sync/valueliteral.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace {

const QString kCantExecute = QStringLiteral("Application can not execute this change");

using kqsync::ForColumn;
using kqsync::IsRowIdName;
using kqsync::UsableInCondition;

int ColumnCount(const KQGridData* list)
{
    return list ? static_cast<int>(list->columns.size()) : 0;
}

QString Caption(const KQGridData* list, int column)
{
    return column >= 0 && column < ColumnCount(list)
               ? list->columns[static_cast<size_t>(column)].caption.left(255)
               : QString();
}

// The saved column name, or the caption when none was saved.
QString SavedName(const KQGridData* list, int column)
{
    const QString saved =
        column < list->savedColumnNames.size() ? list->savedColumnNames[column] : QString();
    return saved.isEmpty() ? Caption(list, column) : saved;
}

int FindColumn(const KQGridData* list, const QString& caption)
{
    for (int i = 0; i < ColumnCount(list); ++i)
        if (list->columns[static_cast<size_t>(i)].caption == caption)
            return i;
    return -1;
}

const KQOrigColumn* FindOrig(const KQColumnArray* columns, const QString& name)
{
    return columns && !name.isEmpty() ? columns->FindOrigColumn(name) : nullptr;
}

bool SameCell(const std::optional<KQValue>& a, const std::optional<KQValue>& b)
{
    if (!a || !b)
        return !a && !b;
    return *a == *b && a->storageClass() == b->storageClass();
}

struct Built
{
    QString text;
    std::vector<KQValue> values;
    std::vector<const KQOrigColumn*> columns;
    // A script's first value that its column cannot hold (KQClientValueRefusal): no statement.
    QString refusal;
};

// Collects a statement's values: a "?" and the value when executed, the literal otherwise (for
// the program's own run, or for a script the target DBMS's client runs).
class Writer
{
public:
    Writer(const KQConnection& connection, bool literals, std::vector<KQValue>& values,
           std::vector<const KQOrigColumn*>& columns)
        : m_connection(connection), m_literals(literals), m_values(values), m_columns(columns)
    {
    }
    // A script's writer (literals for the client when script is true), or an executed one.
    Writer(const KQConnection& connection, bool script, Built& built)
        : Writer(connection, script, built.values, built.columns)
    {
        if (script)
            m_refusal = &built.refusal;
    }
    QString Value(const KQValue& value, const KQOrigColumn* column)
    {
        if (!m_literals) {
            m_values.push_back(column ? ForColumn(value, column->typeName, m_connection.m_dbType)
                                      : value);
            m_columns.push_back(column);
            // PostgreSQL infers a marker's type from where it stands, but not in a comparison
            // with a composite column ("input of anonymous composite types is not
            // implemented"). Such a type, like every type its driver does not know, the driver
            // describes as characters: the marker of a column described so whose type is no
            // character type names that type, as the rows of a statement of several rows do
            // (not bit, whose name alone is bit(1)).
            if (column && m_connection.m_dbType == KQ_DB_POSTGRESQL &&
                odbc::IsCharacterSqlType(column->sqlType) && !column->typeName.isEmpty() &&
                !KQPgTakesCollation(column->typeName) &&
                KQPgBaseTypeName(column->typeName) != QLatin1String("bit"))
                return QStringLiteral("CAST(? AS %1)").arg(column->typeName);
            return QStringLiteral("?");
        }
        const KQTypeInfo* type = m_connection.FindTypeInfo(column->typeName);
        if (!m_refusal)
            return KQValueToSqlLiteral(value, column, type, m_connection);
        // A script runs in the target DBMS's own client: a value its column cannot hold is
        // refused here, as the server refuses it from the program's own run.
        if (m_refusal->isEmpty())
            *m_refusal = KQClientValueRefusal(value, *column, m_connection);
        return KQValueToSqlLiteral(value, column, type, m_connection, KQLiteralFor::Client);
    }

private:
    const KQConnection& m_connection;
    bool m_literals;
    std::vector<KQValue>& m_values;
    std::vector<const KQOrigColumn*>& m_columns;
    QString* m_refusal = nullptr;
};

void Finish(KQRowStatement& st, Built&& built, const KQConnection& target)
{
    if (!built.refusal.isEmpty()) {
        st.status = KQRowChangeStatus::Invalid;
        st.errorText = built.refusal;
        return;
    }
    st.sql = built.text;
    st.values = std::move(built.values);
    st.markerTypes.clear();
    for (const KQOrigColumn* c : built.columns)
        st.markerTypes.push_back(c ? c->typeName : QString());
    st.bind.clear();
    for (size_t i = 0; i < built.columns.size(); ++i)
        st.bind.push_back(KQBindingForColumn(built.columns[i],
                                     i < st.values.size() ? st.values[i] : KQValue(), target));
    st.Rebind();
    st.status = KQRowChangeStatus::Ready;
}

// What a row condition compares beyond the row's identity.
struct ConditionSpec
{
    // The values compared: the target list's row unless set (a row as a change left it).
    const KQRow* row = nullptr;
    // The key form compares these list columns too, with their values as read (the columns an
    // UPDATE writes; every column for a DELETE, guardAll): a row another session changed there
    // since it was read is not found, and nothing overwrites what the user did not see.
    std::vector<int> guards;
    bool guardAll = false;
    // List columns never compared (a read-back leaves out the columns a change wrote).
    std::vector<int> leaveOut;
};

// What the builders share for one call.
struct Context
{
    const KQRowChangeArgs& args;
    KQConnection* target = nullptr;
    const KQColumnArray* targetColumns = nullptr;
    std::unique_ptr<KQColumnArray> targetHolder;
    // Row-id pseudo columns of a key (ROWID, _ROWID_, OID), which the catalog does not list.
    mutable std::vector<std::unique_ptr<KQOrigColumn>> pseudoColumns;
    QString name;
    QString rows; // the name that reads and changes the table's own rows
    ConditionSpec spec; // what the conditions built now compare

    explicit Context(const KQRowChangeArgs& a) : args(a) {}

    bool Prepare(bool needSourceRow)
    {
        if (!args.target || !args.target->m_connection || !args.targetList)
            return false;
        target = args.target->m_connection;
        if (args.row < 0 || !args.target->m_connection->Database())
            return false;
        if (needSourceRow && (!args.sourceList || args.row >= args.sourceList->store.GetRowCount()))
            return false;
        targetColumns = KQRowChangeColumns(args.target, targetHolder);
        if (!targetColumns)
            return false;
        name = args.targetName.isEmpty() ? KQGetQualifiedName(target, args.target->m_name, 1)
                                         : args.targetName;
        rows = !args.targetRowsName.isEmpty() ? args.targetRowsName
                                              : KQRowsName(target, args.target->m_name, name);
        return !name.isEmpty();
    }

    QString Quote(const QString& column) const
    {
        return args.run ? args.run->QuotedName(column) : KQQuoteColumnName(target, column);
    }

    // Whether the value of the source list's column ends in a pad its DBMS added (the copy of a
    // compared row; values typed into a grid or an edited row are written as typed). The
    // source's columns are looked up on the first value that ends in a blank.
    bool SourcePadded(int column, const KQValue& value) const
    {
        if (args.editedRow || !args.sourceList || args.sourceList == args.targetList ||
            value.isNull() || value.isBinary() || !value.text().endsWith(QLatin1Char(' ')))
            return false;
        const KQConnection* source = args.source ? args.source->m_connection : nullptr;
        if (!source || !source->Database() || source->m_dbType == KQ_DB_SQLITE)
            return false;
        if (!sourceColumns)
            sourceColumns = KQRowChangeColumns(args.source, sourceHolder);
        const KQOrigColumn* c = FindOrig(sourceColumns, SavedName(args.sourceList, column));
        return c && kqsync::PadsItsValues(*source, *c);
    }
    // The value as it goes into the target's column (ForTarget). A date-time of a server's
    // column reads here with at least three fraction digits (".000" for a whole second) where
    // the server's own text has none; SQLite keeps a date-time as the text it is given, so a
    // whole second goes there without the fraction, as a script writes it.
    KQValue ForTarget(int column, const KQValue& value) const
    {
        KQValue v = kqsync::ForTarget(value, *target, SourcePadded(column, value));
        if (target->m_dbType == KQ_DB_SQLITE && v.isBinary() &&
            v.storageClass() != KQStorageClass::None) {
            // The text or number a SQLite column of BLOB affinity held, read as its bytes, goes
            // into SQLite as what it was.
            KQValue held =
                KQValue::Text(KQFromUtf8Bytes(v.bytes().constData(), v.bytes().size()));
            held.SetStorageClass(v.storageClass());
            return held;
        }
        if (target->m_dbType != KQ_DB_SQLITE || v.isNull() || v.isBinary() || args.editedRow ||
            !args.sourceList || args.sourceList == args.targetList)
            return v;
        QString whole = kqsync::WithoutZeroFraction(v.text());
        if (whole.size() == v.text().size())
            return v;
        const KQConnection* source = args.source ? args.source->m_connection : nullptr;
        if (!source || !source->Database() || source->m_dbType == KQ_DB_SQLITE)
            return v;
        if (!sourceColumns)
            sourceColumns = KQRowChangeColumns(args.source, sourceHolder);
        const KQOrigColumn* c = FindOrig(sourceColumns, SavedName(args.sourceList, column));
        if (!c)
            return v;
        const KQLiteralClass kind =
            KQGetLiteralClass(c->sqlType != 0 ? c->sqlType : c->sqlDataType);
        if (kind != KQLiteralClass::Timestamp && kind != KQLiteralClass::Time)
            return v;
        return KQValue::Text(whole);
    }
    mutable const KQColumnArray* sourceColumns = nullptr;
    mutable std::unique_ptr<KQColumnArray> sourceHolder;
};

// One term of a row condition (the shared exact form).
QString Term(const Context& cx, const KQOrigColumn& column, const KQValue& value, bool keyForm,
             Writer& w, bool* exactForm = nullptr)
{
    return kqsync::ConditionTerm(
        *cx.target, cx.Quote(column.columnName), column, value, keyForm,
        [&w](const KQValue& v, const KQOrigColumn& c) { return w.Value(v, &c); }, exactForm);
}

// A base table (or a field of one): rows that agree in every column are copies there. A view's
// rows that agree in every column it shows may come from different rows of its tables (a view
// of the names of two people called Ann), so they are never taken for copies.
bool IsBaseTable(const KQTableInfo* table)
{
    if (!table)
        return false;
    const std::int32_t kind = table->GetKind();
    return kind == KQ_OBJ_TABLE || kind == KQ_OBJ_TABLE_OFF ||
           ((kind == KQ_OBJ_FIELD || kind == KQ_OBJ_FIELD_OFF) &&
            table->m_parentKind == KQ_OBJ_TABLE);
}

bool Contains(const std::vector<int>& columns, int column)
{
    return std::find(columns.begin(), columns.end(), column) != columns.end();
}

// The row condition: the key form when every key column can be used and its value was read
// (followed by the guarded columns' terms), otherwise every usable column of the row. *complete:
// the target is a base table and the condition compares every one of its columns (no key form,
// nothing left out), so the rows it matches are copies of one another, as far as the columns in
// *unpinned (quoted names) are stored alike too: their terms match every value equal to the one
// read, however stored. *sources (when given): where each term's value came from. *exact (when
// given): the target's columns whose term matches only the value read, stored as read (never
// NULL).
QString Condition(const Context& cx, bool script, bool breaks, Writer& w, bool* complete = nullptr,
                  QStringList* unpinned = nullptr, std::vector<KQConditionCell>* sources = nullptr,
                  QStringList* exact = nullptr)
{
    if (complete)
        *complete = false;
    if (unpinned)
        unpinned->clear();
    if (sources)
        sources->clear();
    if (exact)
        exact->clear();
    const auto noteExact = [exact](const KQOrigColumn& column, const KQValue& value,
                                   bool exactForm) {
        if (exact && exactForm && !value.isNull())
            *exact << column.columnName;
    };
    const KQGridData* list = cx.args.targetList;
    const ConditionSpec& spec = cx.spec;
    const KQRow* row = spec.row ? spec.row : list->store.GetRow(cx.args.row);
    if (!row)
        return {};
    QString condition;
    const QStringList& keys = list->ownerColumnNames;
    bool keyForm = !keys.isEmpty();
    struct Compared
    {
        const KQOrigColumn* column;
        KQValue value;
        int at; // KQConditionCell::column
    };
    std::vector<Compared> terms;
    for (int k = 0; keyForm && k < keys.size(); ++k) {
        const KQOrigColumn* column = FindOrig(cx.targetColumns, keys[k]);
        if (!column && IsRowIdName(keys[k])) {
            column = cx.pseudoColumns.emplace_back(kqsync::MakeRowIdColumn(keys[k])).get();
        }
        if (!column || !UsableInCondition(*cx.target, *column)) {
            keyForm = false;
            break;
        }
        // The key's value with its kind comes from the row's cell of that column; a key that
        // is not shown is known by its stored text, which cannot tell NULL from "[Null]".
        std::optional<KQValue> value;
        const int at = FindColumn(list, keys[k]);
        if (at >= 0) {
            if (!Contains(spec.leaveOut, at))
                value = KQRowCellValue(row, at);
        } else if (k < row->GetOriginalCount()) {
            const QString text = row->GetOriginalCell(k);
            if (text != QLatin1String(KQ_NULL_TEXT) && text != QLatin1String(KQ_BINARY_TEXT))
                value = KQValue::Text(text);
        }
        if (!value) {
            keyForm = false;
            break;
        }
        terms.push_back({column, *value, at >= 0 ? at : -1 - k});
    }
    if (keyForm) {
        // The guarded columns' values as read, where they can be compared.
        for (int i = 0; i < ColumnCount(list); ++i) {
            if ((!spec.guardAll && !Contains(spec.guards, i)) || Contains(spec.leaveOut, i))
                continue;
            const QString name = Caption(list, i);
            if (keys.contains(name, Qt::CaseInsensitive))
                continue; // compared as the key
            const KQOrigColumn* column = FindOrig(cx.targetColumns, name);
            const std::optional<KQValue> value = KQRowCellValue(row, i);
            if (column && value && UsableInCondition(*cx.target, *column))
                terms.push_back({column, *value, i});
        }
        for (size_t k = 0; k < terms.size(); ++k) {
            if (!condition.isEmpty())
                condition += QStringLiteral(" AND");
            bool exactForm = true;
            condition += QLatin1Char(' ') +
                         Term(cx, *terms[k].column, terms[k].value, true, w, &exactForm);
            noteExact(*terms[k].column, terms[k].value, exactForm);
            if (sources)
                sources->push_back({terms[k].at, terms[k].value});
            if (breaks && !script && k % 2 == 0 && k >= 2)
                condition += QStringLiteral("\r\n");
        }
        return condition;
    }
    std::vector<const KQOrigColumn*> used;
    bool leftOut = false;
    for (int i = 0; i < ColumnCount(list); ++i) {
        const QString name = Caption(list, i);
        const KQOrigColumn* column = FindOrig(cx.targetColumns, name);
        if (!column || !UsableInCondition(*cx.target, *column) || Contains(spec.leaveOut, i)) {
            leftOut = true;
            continue;
        }
        const std::optional<KQValue> value = KQRowCellValue(row, i);
        if (!value) {
            leftOut = true;
            continue;
        }
        if (!condition.isEmpty())
            condition += QStringLiteral(" AND ");
        bool exactForm = true;
        condition += QLatin1Char(' ') + Term(cx, *column, *value, false, w, &exactForm);
        noteExact(*column, *value, exactForm);
        if (sources)
            sources->push_back({i, *value});
        if (!exactForm && unpinned && !unpinned->contains(cx.Quote(column->columnName)))
            *unpinned << cx.Quote(column->columnName);
        if (std::find(used.begin(), used.end(), column) == used.end())
            used.push_back(column);
        if (breaks && !script && i % 2 == 0 && i >= 2)
            condition += QStringLiteral("\r\n");
    }
    if (complete)
        *complete = !leftOut && !condition.isEmpty() && cx.targetColumns &&
                    IsBaseTable(cx.args.target) &&
                    static_cast<int>(used.size()) == cx.targetColumns->GetOrigCount();
    return condition;
}

// The WHERE clause that picks one of the rows the condition matches (copies of one another),
// on DBMSs that have a way: PostgreSQL by the row's physical address, MariaDB/MySQL by LIMIT,
// SQLite by the rowid. Empty elsewhere.
QString OneRowWhere(const Context& cx, const QString& condition)
{
    switch (cx.target->m_dbType) {
    case KQ_DB_POSTGRESQL:
        return QStringLiteral("WHERE (tableoid, ctid) = (SELECT tableoid, ctid FROM %1 WHERE (%2) "
                              "LIMIT 1)")
            .arg(cx.rows, condition);
    case KQ_DB_MYSQL:
        return QStringLiteral("WHERE (%1) LIMIT 1").arg(condition);
    case KQ_DB_SQLITE:
        return QStringLiteral("WHERE rowid = (SELECT rowid FROM %1 WHERE (%2) LIMIT 1)")
            .arg(cx.rows, condition);
    default:
        return {};
    }
}

// A row that no column can find (every one binary, long, an approximate number or not read):
// changing it would have to guess, so the change fails and says why.
void NoCondition(KQRowStatement& st)
{
    st.status = KQRowChangeStatus::NotFound;
    st.errorText = kCantExecute;
    st.errorDetails = QStringLiteral("Can not find row %1 (no column of the row can be compared)")
                          .arg(QStringLiteral("\r\n"));
}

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
                   KQRowStatement& st, bool isDelete, bool complete = false, bool* oneRow = nullptr,
                   const QStringList& unpinned = {}, bool pinned = false)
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

// The SET list of an UPDATE: every column whose new value differs from the target cell.
// *written: each column written, with its value as written.
QString SetList(const Context& cx, bool script, bool breaks, Writer& w,
                std::vector<std::pair<int, KQValue>>* written)
{
    const KQGridData* targetList = cx.args.targetList;
    const KQRow* targetRow = targetList->store.GetRow(cx.args.row);
    const KQRow* newRow = cx.args.editedRow;
    if (!newRow && cx.args.sourceList)
        newRow = cx.args.sourceList->store.GetRow(cx.args.row);
    if (!targetRow || !newRow)
        return {};
    const int n = cx.args.editedRow
                      ? std::min(newRow->GetCellCount(), ColumnCount(targetList))
                      : std::min(ColumnCount(cx.args.sourceList), ColumnCount(targetList));
    QString set;
    for (int i = 0; i < n; ++i) {
        const QString name = Caption(targetList, i);
        // Cells stored alike (kind and bytes) hold the same value: nothing to write.
        std::string_view stored, targetStored;
        if (newRow->GetCellKind(i) == targetRow->GetCellKind(i) &&
            newRow->GetCellClass(i) == targetRow->GetCellClass(i) &&
            newRow->GetCellBytes(i, &stored) && targetRow->GetCellBytes(i, &targetStored) &&
            stored == targetStored)
            continue;
        const KQOrigColumn* column = FindOrig(cx.targetColumns, name);
        if (!column)
            continue;
        const std::optional<KQValue> value = KQRowCellValue(newRow, i);
        if (!value || SameCell(value, KQRowCellValue(targetRow, i)))
            continue;
        if (!set.isEmpty())
            set += QLatin1Char(',');
        const KQValue target = cx.ForTarget(i, *value);
        set += cx.Quote(name) + QStringLiteral(" = ") + w.Value(target, column) + QLatin1Char(' ');
        written->emplace_back(i, target);
        if (breaks && i % 2 == 0 && i >= 2)
            set += QStringLiteral("\r\n");
    }
    return set;
}

KQRowStatement BuildUpdate(const KQRowChangeArgs& args, bool edited)
{
    KQRowStatement st;
    st.kind = KQRowChangeKind::Update;
    Context cx(args);
    if (!cx.Prepare(!edited) || (edited && !args.editedRow))
        return st;
    const bool script = !edited && args.scriptMode;
    const bool breaks = edited || !script;
    Built built;
    Writer w(*cx.target, script, built);
    std::vector<std::pair<int, KQValue>> written;
    const QString set = SetList(cx, script, breaks, w, &written);
    if (set.isEmpty()) {
        st.status = KQRowChangeStatus::Nothing;
        return st;
    }
    // An executed statement writes only over the values the user saw: the columns it writes
    // are compared as read. (A script keeps the key alone: it runs later, by the user's hand.)
    if (!script)
        for (const auto& item : written)
            cx.spec.guards.push_back(item.first);
    const size_t setValues = built.values.size();
    bool complete = false;
    QStringList unpinned;
    QStringList exact;
    const QString condition = Condition(cx, script, breaks, w, &complete, &unpinned,
                                        script ? nullptr : &st.matchedBy, &exact);
    if (condition.isEmpty()) {
        NoCondition(st);
        return st;
    }
    // A script cannot count: a complete condition changes one row of any copies there, where
    // every column's term matches only values stored as the one read.
    bool oneRow = script && complete && unpinned.isEmpty();
    if (!script) {
        Built where;
        where.values.assign(built.values.begin() + static_cast<std::ptrdiff_t>(setValues),
                            built.values.end());
        where.columns.assign(built.columns.begin() + static_cast<std::ptrdiff_t>(setValues),
                             built.columns.end());
        if (!CheckRowCount(cx, condition, where, st, false, complete, &oneRow, unpinned,
                           PinsUniqueKey(cx, exact)))
            return st;
        for (const auto& [column, value] : written)
            st.written.push_back({column, value});
    }
    const QString oneRowWhere = oneRow ? OneRowWhere(cx, condition) : QString();
    built.text = QStringLiteral("UPDATE %1 %2 SET %3 ")
                     .arg(cx.rows, script ? QString() : QStringLiteral("\r\n"), set);
    if (!script)
        built.text += QStringLiteral("\r\n");
    built.text += oneRowWhere.isEmpty() ? QStringLiteral("WHERE (") + condition + QLatin1Char(')')
                                        : oneRowWhere;
    if (!script && oneRowWhere.isEmpty()) {
        st.setList = set;
        st.condition = condition;
        st.setValues = setValues;
    }
    Finish(st, std::move(built), *cx.target);
    return st;
}

} // namespace

void KQRowStatement::Rebind()
{
    for (size_t i = 0; i < bind.size() && i < values.size(); ++i)
        bind[i].value = &values[i];
}

void KQSetRowCellValue(KQRow* row, int column, const KQValue& value)
{
    if (!row)
        return;
    if (value.isNull())
        row->SetCell(QString::fromLatin1(KQ_NULL_TEXT), column, KQRowCellKind::Null);
    else if (value.isBinary())
        row->SetCell(
            KQHexEncodeW(value.bytes().constData(), static_cast<int>(value.bytes().size())), column,
            KQRowCellKind::Bytes);
    else
        row->SetCell(value.text(), column, KQRowCellKind::Text, value.storageClass());
}

std::optional<KQValue> KQRowCellValue(const KQRow* row, int column)
{
    if (!row || column < 0 || column >= row->GetCellCount())
        return std::nullopt;
    switch (row->GetCellKind(column)) {
    case KQRowCellKind::Null:
        return KQValue::Null();
    case KQRowCellKind::NotRead:
        return std::nullopt;
    case KQRowCellKind::Bytes: {
        const QString hex = row->GetCell(column);
        QByteArray bytes("");
        if (!hex.isEmpty()) {
            int length = 0;
            bytes = KQHexDecode(hex, &length);
            if (bytes.isNull())
                return std::nullopt;
        }
        // A text or number that a SQLite column of BLOB affinity holds is read as its bytes,
        // with its class (a writer into SQLite writes it so, others write the bytes).
        KQValue value = KQValue::Binary(bytes);
        value.SetStorageClass(row->GetCellClass(column));
        return value;
    }
    case KQRowCellKind::Text:
        break;
    }
    KQValue value = KQValue::Text(row->GetCell(column));
    value.SetStorageClass(row->GetCellClass(column));
    return value;
}

std::optional<KQValue> KQListCellValue(const KQGridData* list, int row, int column)
{
    return list ? KQRowCellValue(list->store.GetRow(row), column) : std::nullopt;
}

std::vector<int> KQListRowsMatched(const KQGridData* list, const KQRowStatement& statement,
                                   int except)
{
    std::vector<int> rows;
    if (!list || statement.matchedBy.empty())
        return rows;
    const auto holds = [](const KQRow* row, const KQConditionCell& term) {
        if (term.column >= 0) {
            const std::optional<KQValue> value = KQRowCellValue(row, term.column);
            return value && *value == term.value;
        }
        const int k = -1 - term.column;
        return !term.value.isNull() && !term.value.isBinary() && k < row->GetOriginalCount() &&
               row->GetOriginalCell(k) == term.value.text();
    };
    for (int r = 0; r < list->store.GetRowCount(); ++r) {
        const KQRow* row = list->store.GetRow(r);
        // A placeholder holds no row of the table, whatever its empty cells would match.
        if (r == except || !row || row->GetData() == KQ_MARK_PLACEHOLDER ||
            row->GetData() == KQ_MARK_PLACEHOLDER / 1000)
            continue;
        if (std::all_of(statement.matchedBy.begin(), statement.matchedBy.end(),
                        [&](const KQConditionCell& term) { return holds(row, term); }))
            rows.push_back(r);
    }
    return rows;
}

namespace {

// A SQLite row known by its row id (a key the list does not show) whose column that is the row id
// under another name was written: the row's stored key takes the value written.
void FollowRowIdAlias(const Context& cx, const KQRowStatement& statement, KQRow* row)
{
    if (cx.target->m_dbType != KQ_DB_SQLITE)
        return;
    const KQGridData* list = cx.args.targetList;
    const QStringList& keys = list->ownerColumnNames;
    QStringList originals;
    bool followed = false;
    for (int k = 0; k < keys.size(); ++k) {
        QString text = row->GetOriginalCell(k);
        if (IsRowIdName(keys[k]) && FindColumn(list, keys[k]) < 0)
            for (const KQConditionCell& w : statement.written)
                if (!w.value.isNull() && !w.value.isBinary() &&
                    KQIsSqliteRowIdAlias(cx.target, cx.args.target->m_name,
                                         Caption(list, w.column))) {
                    text = w.value.text();
                    followed = true;
                }
        originals << text;
    }
    if (followed)
        row->SetOriginalValues(&originals);
}

} // namespace

bool KQReadRowBack(const KQRowChangeArgs& args, const KQRowStatement& statement, KQRow* out)
{
    Context cx(args);
    if (!out || !cx.Prepare(false))
        return false;
    const KQRow* before = args.targetList->store.GetRow(args.row);
    if (!before)
        return false;
    // The row as the statement left it, and the columns it kept.
    KQRow after(*before);
    ConditionSpec written;
    written.row = &after;
    ConditionSpec kept;
    for (const KQConditionCell& w : statement.written) {
        KQSetRowCellValue(&after, w.column, w.value);
        kept.leaveOut.push_back(w.column);
    }
    FollowRowIdAlias(cx, statement, &after);
    const std::int64_t changed = std::max<std::int64_t>(statement.expectedRows, 1);
    for (const ConditionSpec* spec : {&written, &kept}) {
        cx.spec = *spec;
        Built built;
        Writer w(*cx.target, false, built.values, built.columns);
        built.text = Condition(cx, true, false, w);
        if (built.text.isEmpty())
            return false;
        KQRowStatement where;
        Finish(where, std::move(built), *cx.target);
        std::vector<short> types;
        const QString sql = KQComparisonSelect(args.target, where.sql, &types);
        if (sql.isEmpty())
            return false;
        std::vector<KQValue> first;
        std::int64_t found = 0;
        try {
            KQRecordset rs(cx.target);
            odbc::CursorOptions options;
            options.columnTypes = types;
            rs.SetCursorOptions(options);
            rs.Open(sql, where.bind);
            for (; !rs.IsEOF() && found <= changed; rs.MoveNext(), ++found)
                if (found == 0)
                    for (int i = 0; i < rs.GetODBCFieldCount(); ++i)
                        first.push_back(rs.GetValue(i));
            rs.Close();
        } catch (const std::exception&) {
            return false;
        }
        if (found == 0 && spec == &written)
            continue;
        if (found == 0 || found > changed || (spec == &kept && found != changed))
            return false;
        // The SELECT reads the descriptor's enabled fields in their order.
        size_t at = 0;
        for (const KQTableField& field : args.target->Fields()) {
            if (!field.enabled)
                continue;
            int column = FindColumn(args.targetList, field.name);
            for (int i = 0; column < 0 && i < ColumnCount(args.targetList); ++i)
                if (Caption(args.targetList, i).compare(field.name, Qt::CaseInsensitive) == 0)
                    column = i;
            if (column >= 0 && at < first.size())
                KQSetRowCellValue(out, column, first[at]);
            ++at;
        }
        return true;
    }
    return false;
}

const KQColumnArray* KQRowChangeColumns(KQTableInfo* table, std::unique_ptr<KQColumnArray>& holder)
{
    if (!table)
        return nullptr;
    if (table->m_columnCache)
        return table->m_columnCache;
    if (!table->m_connection || !table->m_connection->IsOpen())
        return nullptr;
    holder = std::make_unique<KQColumnArray>();
    KQGetOrigColumns(table->m_connection, table->m_name, holder.get());
    return holder.get();
}

KQRowStatement KQUpdateDataRow(const KQRowChangeArgs& args)
{
    return BuildUpdate(args, false);
}

KQRowStatement KQUpdateEditedRow(const KQRowChangeArgs& args)
{
    return BuildUpdate(args, true);
}

KQRowStatement KQDeleteDataRow(const KQRowChangeArgs& args)
{
    KQRowStatement st;
    st.kind = KQRowChangeKind::Delete;
    Context cx(args);
    if (!cx.Prepare(true))
        return st;
    Built built;
    Writer w(*cx.target, args.scriptMode, built);
    // An executed DELETE removes the row only as it was read: every column it can compare is
    // compared, the key form's too.
    cx.spec.guardAll = !args.scriptMode;
    bool complete = false;
    QStringList unpinned;
    QStringList exact;
    const QString condition = Condition(cx, args.scriptMode, true, w, &complete, &unpinned,
                                        args.scriptMode ? nullptr : &st.matchedBy, &exact);
    if (condition.isEmpty()) {
        NoCondition(st);
        return st;
    }
    const QString head = QStringLiteral("DELETE FROM %1 %2 ")
                             .arg(cx.rows, args.scriptMode ? QString() : QStringLiteral("\r\n"));
    built.text = head + QStringLiteral("WHERE (") + condition + QLatin1Char(')');
    // A script cannot count: a complete condition deletes one row of any copies there, where
    // every column's term matches only values stored as the one read.
    if (args.scriptMode && complete && unpinned.isEmpty() && !OneRowWhere(cx, condition).isEmpty())
        built.text = head + OneRowWhere(cx, condition);
    if (!args.scriptMode) {
        if (args.deletePreview && args.sourceList != args.targetList) {
            if (args.pinnedOnly) {
                st.status = KQRowChangeStatus::Uncounted;
                return st;
            }
            // The user reads and may edit the statement in literals; the edited text is what
            // runs, and its part from the first WHERE is what is counted.
            std::vector<KQValue> values;
            std::vector<const KQOrigColumn*> columns;
            Writer literal(*cx.target, true, values, columns);
            QString text =
                QStringLiteral("DELETE FROM %1 %2 ").arg(cx.rows, QStringLiteral("\r\n")) +
                QStringLiteral("WHERE (") + Condition(cx, true, false, literal) + QLatin1Char(')');
            if (!args.deletePreview(&text)) {
                st.status = KQRowChangeStatus::Refused;
                return st;
            }
            const int at = text.indexOf(QStringLiteral("WHERE"), 0, Qt::CaseInsensitive);
            Built edited;
            edited.text = text;
            if (at < 0) {
                st.status = KQRowChangeStatus::NotFound;
                st.errorText = kCantExecute;
                st.errorDetails =
                    QStringLiteral("Can not find row %1 %2").arg(QStringLiteral("\r\n"), text);
                return st;
            }
            Built none;
            if (!CheckRowCount(cx, text.mid(at + 5), none, st, true))
                return st;
            Finish(st, std::move(edited), *cx.target);
            return st;
        }
        bool oneRow = false;
        if (!CheckRowCount(cx, condition, built, st, true, complete, &oneRow, unpinned,
                           PinsUniqueKey(cx, exact)))
            return st;
        if (oneRow)
            built.text = head + OneRowWhere(cx, condition);
        else
            st.condition = condition;
    }
    Finish(st, std::move(built), *cx.target);
    return st;
}

KQRowStatement KQInsertDataRow(const KQRowChangeArgs& args)
{
    KQRowStatement st;
    st.kind = KQRowChangeKind::Insert;
    Context cx(args);
    if (!cx.Prepare(true))
        return st;
    const KQRow* sourceRow = args.sourceList->store.GetRow(args.row);
    const bool oneGrid = args.sourceList == args.targetList;
    const bool script = args.scriptMode;
    Built built;
    Writer w(*cx.target, script, built);
    QString names, values;
    int columns = 0; // the target's columns the row has a cell for
    const int n = std::min(ColumnCount(args.sourceList), ColumnCount(args.targetList));
    for (int i = 0; i < n; ++i) {
        const QString name = SavedName(args.targetList, i);
        const KQOrigColumn* column = FindOrig(cx.targetColumns, name);
        if (!column)
            continue;
        std::optional<KQValue> value = KQRowCellValue(sourceRow, i);
        if (!value && sourceRow && i < sourceRow->GetCellCount() &&
            sourceRow->GetCellKind(i) == KQRowCellKind::Bytes) {
            // Bytes typed as something other than hexadecimal: never inserted without them.
            st.status = KQRowChangeStatus::Invalid;
            st.errorText = QStringLiteral("The value of column %1 is not hexadecimal.").arg(name);
            return st;
        }
        if (!value)
            continue;
        ++columns;
        // A new record of the grid leaves a cell left empty (bytes as well as texts) out of the
        // statement: the column takes its default (NULL where it has none), as a server's own
        // INSERT gives it.
        if (oneGrid && !value->isNull() &&
            (value->isBinary() ? value->bytes().isEmpty() : value->text().isEmpty()))
            continue;
        if (!values.isEmpty()) {
            names += QStringLiteral(", ");
            values += QStringLiteral(", ");
        }
        names += cx.Quote(name);
        values += w.Value(cx.ForTarget(i, *value), column);
        if (!script && i % 3 == 0 && i > 2) {
            names += QStringLiteral("\r\n");
            values += QStringLiteral("\r\n");
        }
    }
    if (oneGrid && names.isEmpty() && columns > 0) {
        // Every cell left empty: a row of defaults.
        built.text = cx.target->m_dbType == KQ_DB_MYSQL
                         ? QStringLiteral("INSERT INTO %1 () VALUES ()").arg(cx.name)
                         : QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(cx.name);
        Finish(st, std::move(built), *cx.target);
        return st;
    }
    if (names.isEmpty() || values.isEmpty()) {
        st.status = KQRowChangeStatus::Nothing;
        return st;
    }
    const QString mid = script ? QString() : QStringLiteral("\r\n");
    built.text = QStringLiteral("INSERT INTO %1 %2 ( %3 ) %4VALUES ( %5 )")
                     .arg(cx.name, mid, names, mid, values);
    if (!script)
        st.rowValues = QStringLiteral("( %1 )").arg(values);
    Finish(st, std::move(built), *cx.target);
    return st;
}

KQBoundValue KQBindingForColumn(const KQOrigColumn* c, const KQValue& value, const KQConnection& target)
{
    KQBoundValue b;
    b.sqlType = c ? c->sqlType : SQL_VARCHAR;
    b.columnSize = c ? c->columnSize : 0;
    b.decimalDigits = c ? c->decimalDigits : 0;
    if (!c || value.isNull() || value.isBinary())
        return b;
    if (target.m_dbType == KQ_DB_SQLITE && value.storageClass() != KQStorageClass::None) {
        // A value a SQLite column of BLOB affinity held goes as its storage class, whatever the
        // target column declares (its affinity converts it as it would the source's own).
        b.asInteger = value.storageClass() == KQStorageClass::Integer;
        b.asDouble = value.storageClass() == KQStorageClass::Real;
        b.sqlType = SQL_VARCHAR;
        b.columnSize = 0;
        b.decimalDigits = 0;
        return b;
    }
    if (target.m_dbType == KQ_DB_MYSQL && c->sqlType == SQL_BIT) {
        b.asInteger = true;
        return b;
    }
    if (target.m_dbType == KQ_DB_SQLITE &&
        (c->sqlType == SQL_REAL || c->sqlType == SQL_FLOAT || c->sqlType == SQL_DOUBLE)) {
        b.asDouble = true;
        return b;
    }
    if (KQReadsAsNumeric(&target, *c)) {
        // A MONEY value goes as its text, which the server reads as money: described as a
        // double it would be one (rounded, and money has no operator with double precision).
        b.sqlType = SQL_VARCHAR;
        b.columnSize = 0;
        b.decimalDigits = 0;
        return b;
    }
    switch (KQGetLiteralClass(c->sqlType)) {
    case KQLiteralClass::Date:
    case KQLiteralClass::Time:
    case KQLiteralClass::Timestamp:
        if (target.m_dbType == KQ_DB_SQLITE ||
            !KQIsDateTimeText(value.text(), KQDateTimeEscapeKind(c->sqlType))) {
            b.sqlType = SQL_VARCHAR;
            b.columnSize = 0;
            b.decimalDigits = 0;
        }
        break;
    default:
        break;
    }
    return b;
}

KQRowChangeRun::KQRowChangeRun(KQConnection* target, KQStatementWatch* watch)
    : m_target(target), m_watch(watch)
{
}

KQRowChangeRun::~KQRowChangeRun() = default;

KQPreparedStatement* KQRowChangeRun::Prepared(const QString& sql,
                                              const std::vector<KQBoundValue>& bind,
                                              QString* error)
{
    // Bound as other types (a date-time text the driver cannot parse goes as characters), the
    // same text is another statement.
    // A statement of many rows has thousands of markers: the key is appended in place.
    QString key = sql;
    key.reserve(sql.size() + static_cast<qsizetype>(bind.size()) * 8);
    for (const KQBoundValue& b : bind) {
        char form[16];
        form[0] = '|';
        char* end = std::to_chars(form + 1, form + sizeof form - 1, b.sqlType).ptr;
        *end++ = b.value && b.value->isBinary() ? 'b'
                 : b.asInteger                  ? 'i'
                 : b.asDouble                   ? 'd'
                                                : 'c';
        key += QLatin1StringView(form, end - form);
    }
    auto found = m_prepared.find(key);
    if (found == m_prepared.end()) {
        // A run of many shapes (every combination of columns that differ) keeps a bounded set.
        constexpr size_t kMostShapes = 64;
        if (m_prepared.size() >= kMostShapes)
            m_prepared.clear();
        auto prepared = std::make_unique<KQPreparedStatement>(m_target);
        if (!prepared->Prepare(sql, error))
            return nullptr;
        found = m_prepared.emplace(std::move(key), std::move(prepared)).first;
    }
    return found->second.get();
}

const QString& KQRowChangeRun::QuotedName(const QString& column)
{
    auto found = m_quoted.find(column);
    if (found == m_quoted.end())
        found = m_quoted.emplace(column, KQQuoteColumnName(m_target, column)).first;
    return found->second;
}

int KQRowChangeRun::Execute(const QString& sql, const std::vector<KQBoundValue>& bind,
                            std::int64_t* rowCount, QString* error)
{
    if (rowCount)
        *rowCount = -1;
    KQPreparedStatement* prepared = Prepared(sql, bind, error);
    if (!prepared)
        return 0;
    odbc::Statement* statement = prepared->Statement();
    if (m_watch)
        m_watch->StatementBegins(statement);
    const int ran = prepared->Execute(bind, rowCount, error);
    if (m_watch)
        m_watch->StatementEnds(statement);
    return ran;
}

int KQRowChangeRun::ExecuteAll(const QString& sql, const std::vector<KQBoundValue>& bind,
                               std::int64_t* rowCount, int* results, QString* error)
{
    *rowCount = -1;
    *results = 0;
    KQPreparedStatement* prepared = Prepared(sql, bind, error);
    if (!prepared)
        return 0;
    odbc::Statement& st = *prepared->Statement();
    if (m_watch)
        m_watch->StatementBegins(&st);
    SQLRETURN rc = m_parameters.Bind(st, bind);
    if (odbc::Succeeded(rc))
        rc = st.execute();
    // Each statement's answer in turn: its rows, until the last one or the first error.
    std::int64_t total = 0;
    bool counted = true;
    bool ok = odbc::Succeeded(rc) || rc == SQL_NO_DATA;
    while (ok) {
        SQLLEN count = 0;
        if (rc != SQL_NO_DATA && !odbc::Succeeded(st.rowCount(&count)))
            count = -1;
        if (count < 0)
            counted = false;
        else
            total += count;
        ++*results;
        rc = st.moreResults();
        if (rc == SQL_NO_DATA)
            break;
        ok = odbc::Succeeded(rc);
    }
    if (!ok)
        *error = KQGetOdbcErrorText(st.handle(), m_target);
    else if (counted)
        *rowCount = total;
    st.freeStmt(SQL_CLOSE);
    st.freeStmt(SQL_RESET_PARAMS);
    if (m_watch)
        m_watch->StatementEnds(&st);
    return ok ? 1 : 0;
}

bool KQRowChangeRun::InUniqueKey(KQTableInfo* table, const QString& column)
{
    if (!m_keysRead || !table || m_keysOf != table->m_name)
        return true;
    for (const QStringList& key : m_keys)
        if (key.contains(column))
            return true;
    return false;
}

bool KQRowChangeRun::PinsUniqueKey(KQTableInfo* table, const QStringList& columns)
{
    if (!table || !m_target || !m_target->Database())
        return false;
    if (!m_keysRead || m_keysOf != table->m_name) {
        m_keysRead = true;
        m_keysOf = table->m_name;
        m_keys.clear();
        const int dbType = m_target->m_dbType;
        if (dbType != KQ_DB_SQLITE && dbType != KQ_DB_POSTGRESQL && dbType != KQ_DB_MYSQL)
            return false;
        bool covered = true;
        if (dbType == KQ_DB_POSTGRESQL) {
            // A table with child tables shows their rows too, which its keys do not cover
            // (a partitioned table's keys cover its partitions).
            const KQValue name = KQValue::Text(KQGetQualifiedName(m_target, table->m_name, 1));
            std::vector<KQBoundValue> bind(1);
            bind[0].value = &name;
            std::int64_t changed = -1;
            std::optional<std::int64_t> plain;
            QString error;
            covered = m_target->ExecBound(
                          QStringLiteral("SELECT COUNT(*) FROM pg_catalog.pg_class c WHERE c.oid "
                                         "= CAST(? AS regclass) AND (c.relkind = 'p' OR "
                                         "(c.relkind = 'r' AND NOT c.relhassubclass))"),
                          bind, &changed, &error, &plain) == 1 &&
                      plain.value_or(0) == 1;
        }
        QString error;
        if (covered && !KQGetUniqueKeys(m_target, table->m_name, &m_keys, &error))
            m_keys.clear();
    }
    for (const QStringList& key : m_keys)
        if (std::all_of(key.begin(), key.end(),
                        [&](const QString& c) { return columns.contains(c); }))
            return true;
    return false;
}

bool KQRowCountsAddUp(KQConnection* connection, const QString& writtenName)
{
    if (!connection || !connection->Database())
        return false;
    if (connection->m_dbType != KQ_DB_POSTGRESQL)
        return true;
    QString name = writtenName;
    name.replace(u'\\', QLatin1String("\\\\")).replace(u'\'', QLatin1String("''"));
    const QString regclass = QStringLiteral("to_regclass(E'%1')").arg(name);
    odbc::Statement st(*connection->Database());
    std::optional<QString> count;
    return odbc::Succeeded(KQQueryFirstText(
               st,
               QStringLiteral("SELECT (SELECT COUNT(*) FROM pg_trigger WHERE tgrelid = %1 "
                              "AND NOT tgisinternal AND (tgtype & 1) = 0) + (SELECT "
                              "COUNT(*) FROM pg_rewrite WHERE ev_class = %1 AND "
                              "rulename <> '_RETURN')")
                   .arg(regclass),
               &count)) &&
           count && *count == QLatin1String("0");
}

bool KQStrictSqlMode(KQConnection* connection)
{
    if (!connection || !connection->Database())
        return false;
    odbc::Statement st(*connection->Database());
    std::optional<QString> mode;
    return odbc::Succeeded(
               KQQueryFirstText(st, QStringLiteral("SELECT @@SESSION.sql_mode"), &mode)) &&
           mode &&
           (mode->contains(QLatin1String("STRICT_TRANS_TABLES")) ||
            mode->contains(QLatin1String("STRICT_ALL_TABLES")));
}

bool KQIsBaseTable(const KQTableInfo* table)
{
    return IsBaseTable(table);
}
