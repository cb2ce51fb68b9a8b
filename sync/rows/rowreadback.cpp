// The cells' values of a list row, the list rows a statement's condition matches, and the read
// of a changed row back from its table.

#include "sync/rows/rowchangeparts.h"

#include "dbaccess/catalog/catalog.h"
#include "dbaccess/rows/comparisonselect.h"
#include "dbaccess/rows/recordset.h"
#include "platform/wintypes.h"
#include "sync/rows/editedrows.h"

#include <algorithm>
#include <exception>

using namespace kqrowchange;

// Writes a value so that KQRowCellValue can read it back: the cell's kind, not its text, tells
// NULL from a text that happens to equal KQ_NULL_TEXT, and bytes are kept as hex digits. A null
// row is ignored.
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

// Two empty answers must be kept apart here: nullopt means the value is not known (no such cell, a
// cell not read, hex that does not decode), while KQValue::Null() is a known SQL NULL. A condition
// may match the second, never the first.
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
        // Starts as an empty but non-null array, so that an empty hex cell becomes a value of zero
        // bytes. A null array after the decode can then only mean that the digits did not decode.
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

// A missing list or row gives nullopt, the same answer as a cell that was not read.
std::optional<KQValue> KQListCellValue(const KQGridData* list, int row, int column)
{
    return list ? KQRowCellValue(list->store.GetRow(row), column) : std::nullopt;
}

std::vector<int> KQListRowsMatched(const KQGridData* list, const KQRowStatement& statement,
                                   int except)
{
    std::vector<int> rows;
    // Without this exit a statement that has no terms would match every row, because std::all_of
    // is true for an empty range.
    if (!list || statement.matchedBy.empty())
        return rows;
    // A term's column is either a list column (0 and up) or, when negative, a place among the
    // row's stored key values: -1 is key 0, -3 is key 2. Stored keys are plain texts, so a NULL or
    // binary term never matches one, and the comparison is exact.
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
    // SetOriginalValues gets the whole list of keys, so the keys that stay the same are collected
    // too, in their order. If a hidden key "rowid" holds 5 and the statement wrote 7 to its alias
    // column "id", the stored key becomes "7"; a condition on the old key would look for a row id
    // the row no longer has.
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

// Looks the row up by its values after the statement and, if no row has them, by the columns the
// statement did not write, since the database may have stored something other than what was sent.
// The cells of out are set only after a lookup has succeeded, so a false return leaves out as it
// was.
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
    // Holds the address of the copy, so the cells and keys changed below are part of this
    // condition, and the copy has to outlive the loop. The list's own row is not touched.
    written.row = &after;
    ConditionSpec kept;
    for (const KQConditionCell& w : statement.written) {
        KQSetRowCellValue(&after, w.column, w.value);
        kept.leaveOut.push_back(w.column);
    }
    FollowRowIdAlias(cx, statement, &after);
    // An expected count of 0 is raised to 1, so at least one row may be found.
    const std::int64_t changed = std::max<std::int64_t>(statement.expectedRows, 1);
    // The order matters: the stricter condition with the written values goes first, and the looser
    // one is tried only when the first finds nothing.
    for (const ConditionSpec* spec : {&written, &kept}) {
        cx.spec = *spec;
        Built built;
        Writer w(*cx.target, false, built.values, built.columns);
        built.text = Condition(cx, true, false, w);
        // With no condition there is nothing to single out the row, so the read ends before a
        // SELECT is made.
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
            // Reads at most one row more than the statement changed, which is enough to see that
            // there are too many: with changed = 1 the loop ends at found = 2. Only the first
            // row's values are kept, and they stand for every row found.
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
        // The written values may find from 1 to changed rows, but the kept columns must find
        // exactly that many. With changed = 2, one row found is accepted in the first pass and
        // refused in the second, where the written values no longer help to identify it.
        if (found == 0 || found > changed || (spec == &kept && found != changed))
            return false;
        // The SELECT reads the descriptor's enabled fields in their order.
        size_t at = 0;
        // The position advances for each enabled field, also for one the list does not show. With
        // enabled fields a, b, c and no list column for b, a takes first[0] and c takes first[2];
        // advancing only on a match would give c the value of b.
        for (const KQTableField& field : args.target->Fields()) {
            if (!field.enabled)
                continue;
            int column = FindColumn(args.targetList, field.name);
            // Runs only when FindColumn gave no column, and ends at the first caption that is
            // equal without regard to case.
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
