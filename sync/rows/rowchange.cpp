#include "sync/rows/rowchange.h"
#include "sync/rows/rowchangeparts.h"

#include "controls/recordgridmodel.h"
#include "core/utf8text.h"
#include "dbaccess/catalog/catalog.h"
#include "dbaccess/names.h"
#include "dbaccess/odbc/statement.h"
#include "dbaccess/rows/selectbuilder.h"
#include "dbaccess/rows/valuetext.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/tableinfo.h"
#include "platform/wintypes.h"
#include "sync/rows/rowcondition.h"
#include "sync/sqltext.h"
#include "sync/valueliteral.h"

#include <algorithm>
#include <string_view>

using namespace kqrowchange;

namespace kqrowchange {

const QString kCantExecute = QStringLiteral("Application can not execute this change");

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

} // namespace kqrowchange

namespace {

bool SameCell(const std::optional<KQValue>& a, const std::optional<KQValue>& b)
{
    if (!a || !b)
        return !a && !b;
    return *a == *b && a->storageClass() == b->storageClass();
}

// One term of a row condition (the shared exact form).
QString Term(const Context& cx, const KQOrigColumn& column, const KQValue& value, bool keyForm,
             Writer& w, bool* exactForm = nullptr)
{
    return kqsync::ConditionTerm(
        *cx.target, cx.Quote(column.columnName), column, value, keyForm,
        [&w](const KQValue& v, const KQOrigColumn& c) { return w.Value(v, &c); }, exactForm);
}

bool Contains(const std::vector<int>& columns, int column)
{
    return std::find(columns.begin(), columns.end(), column) != columns.end();
}

} // namespace

namespace kqrowchange {

// The row condition: the key form when every key column can be used and its value was read
// (followed by the guarded columns' terms), otherwise every usable column of the row. *complete:
// the target is a base table and the condition compares every one of its columns (no key form,
// nothing left out), so the rows it matches are copies of one another, as far as the columns in
// *unpinned (quoted names) are stored alike too: their terms match every value equal to the one
// read, however stored. *sources (when given): where each term's value came from. *exact (when
// given): the target's columns whose term matches only the value read, stored as read (never
// NULL).
QString Condition(const Context& cx, bool script, bool breaks, Writer& w, bool* complete,
                  QStringList* unpinned, std::vector<KQConditionCell>* sources, QStringList* exact)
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

} // namespace kqrowchange

namespace {

// A row that no column can find (every one binary, long, an approximate number or not read):
// changing it would have to guess, so the change fails and says why.
void NoCondition(KQRowStatement& st)
{
    st.status = KQRowChangeStatus::NotFound;
    st.errorText = kCantExecute;
    st.errorDetails = QStringLiteral("Can not find row %1 (no column of the row can be compared)")
                          .arg(QStringLiteral("\r\n"));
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
