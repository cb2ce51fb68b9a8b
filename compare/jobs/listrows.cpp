/*
 * Appends, reads and searches rows of two list types through overloads of the same names, and
 * builds the schema comparisons' rows and columns on top of them. Schema rows are put together as
 * a list of texts and go through KQAppendListRow, while typed values are encoded directly into the
 * row store so that each cell keeps its kind. Wide lists are converted to QStringList first and
 * then take the same path. Missing lists and bad indexes are reported by the return value or
 * ignored.
 */
#include "compare/jobs/listrows.h"

#include "controls/recordgridmodel.h"
#include "core/lists/itemlistmodel.h"
#include "core/wstringlist.h"
#include "dbaccess/rows/recordsetlist.h"
#include "dbaccess/schema/keyitems.h"
#include "dbaccess/schema/propertyitem.h"
#include "dbaccess/schema/value.h"

#include <string>

#include <QLatin1StringView>

#include <algorithm>
#include <string_view>

namespace {

// A null list gives the same empty result as an empty one, so callers that must tell them apart
// test the pointer themselves.
QStringList FromWide(const KQWStringList* texts)
{
    QStringList out;
    if (texts)
        for (int i = 0; i < texts->GetCount(); ++i)
            out << texts->GetAt(i);
    return out;
}

// The cast matters where char is signed: byte 0xC3 would be negative there, pass the test and let
// UTF-8 text be read as Latin-1.
bool IsAscii(std::string_view bytes)
{
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The text searched for, with its Latin-1 form when it is plain ASCII: an ASCII cell is then
// searched without being decoded (ASCII folds case the same either way).
struct Needle
{
    // Keeps a reference to the searched text, not a copy, so that string has to outlive the
    // needle; a temporary must not be passed.
    explicit Needle(const QString& searched) : text(searched)
    {
        ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
        if (ascii)
            latin1 = text.toLatin1();
    }
    // The fast path needs both sides to be ASCII. A cell with any other byte is decoded from UTF-8
    // even for an ASCII needle, because comparing its bytes as Latin-1 would split one character
    // into several.
    bool In(std::string_view cell) const
    {
        if (ascii && IsAscii(cell))
            return QLatin1StringView(cell.data(), static_cast<qsizetype>(cell.size()))
                .contains(QLatin1StringView(latin1), Qt::CaseInsensitive);
        return QString::fromUtf8(cell.data(), static_cast<qsizetype>(cell.size()))
            .contains(text, Qt::CaseInsensitive);
    }
    const QString& text;
    QByteArray latin1;
    bool ascii = false;
};

} // namespace

int KQAppendListRow(KQGridData* list, const QStringList* texts, KQRowMark mark)
{
    if (!list)
        return -1;
    // Read before the row is added, so the count is the index the new row will get.
    const int row = list->store.GetRowCount();
    const QStringList empty{QString()};
    // A row has at least one cell: missing and empty texts both become a single null string. The
    // substitute is a named local because the pointer is still used by the call below.
    const QStringList* cells = texts && !texts->isEmpty() ? texts : &empty;
    list->store.AddRow(cells, row, mark, 0);
    return row;
}

int KQAppendListRow(KQItemListModel* list, const QStringList* texts, KQRowMark mark)
{
    if (!list)
        return -1;
    const int row = list->GetItemCount();
    if (texts && !texts->isEmpty())
        list->AppendRow(*texts, mark);
    else
        list->AppendRow(QStringList{QString()});
    return row;
}

// Passes a missing list on as null and not as an empty one, leaving the choice of what to append
// to the overload it calls.
int KQAppendListRowW(KQGridData* list, const KQWStringList* texts, KQRowMark mark)
{
    const QStringList cells = FromWide(texts);
    return KQAppendListRow(list, texts ? &cells : nullptr, mark);
}

int KQAppendListRow(KQGridData* list, const std::vector<KQValue>& values, KQRowMark mark)
{
    if (!list)
        return -1;
    // Shares the empty row of the text overload, so a row without values looks the same whichever
    // way it was appended.
    if (values.empty())
        return KQAppendListRow(list, static_cast<const QStringList*>(nullptr), mark);
    const int row = list->store.GetRowCount();
    std::string cells;
    std::vector<KQRowCellKind> kinds;
    kinds.reserve(values.size());
    // The run opens with its cell count, so exactly that many Add calls must follow, and kinds has
    // to grow in step with them. Three values mean Begin with 3, three cells and three kinds.
    KQCellRun::Begin(cells, static_cast<int>(values.size()));
    for (const KQValue& v : values) {
        KQCellRun::Add(cells, v.displayText().toStdString());
        // Null is tested before binary, so a value that is both counts as Null. The storage class
        // is packed into the same kind, which means a reader comparing kinds has to allow for it.
        kinds.push_back(KQCellKindWithClass(v.isNull()     ? KQRowCellKind::Null
                                            : v.isBinary() ? KQRowCellKind::Bytes
                                                           : KQRowCellKind::Text,
                                            v.storageClass()));
    }
    list->store.AddEncodedRow(cells, kinds, {}, row, mark, 0);
    return row;
}

int KQAppendListRowW(KQItemListModel* list, const KQWStringList* texts, KQRowMark mark)
{
    const QStringList cells = FromWide(texts);
    return KQAppendListRow(list, texts ? &cells : nullptr, mark);
}

// The row is checked here, while the result of storing, including the refusal of empty values,
// comes from the store.
int KQSetListRowKeyValues(KQGridData* list, const KQWStringList* values, int row)
{
    if (!list || !values || row < 0 || row >= list->store.GetRowCount())
        return 0;
    return list->store.SetOriginalValues(values, row);
}

int KQSetListRowKeyValues(KQItemListModel* list, const KQWStringList* values, int row)
{
    (void)list;
    (void)values;
    (void)row;
    return 0;
}

int KQGetListRowTexts(QStringList* texts, const KQGridData* list, int row)
{
    if (!texts || !list || row < 0 || row >= list->store.GetRowCount())
        return 0;
    const KQRow* r = list->store.GetRow(row);
    if (!r)
        return 0;
    // Cleared only once every check has passed, which is what leaves the caller's list untouched
    // on failure. GetCells then fills the emptied list.
    texts->clear();
    r->GetCells(texts);
    return 1;
}

int KQGetListRowTexts(QStringList* texts, const KQItemListModel* list, int row)
{
    if (!texts || !list || row < 0 || row >= list->GetItemCount())
        return 0;
    texts->clear();
    for (int c = 0; c < list->GetColumnCount(); ++c)
        texts->append(list->GetItemText(row, c));
    return 1;
}

QString KQGetListColumnName(const KQGridData* list, int column)
{
    if (!list || column < 0 || column >= static_cast<int>(list->columns.size()))
        return QString();
    return list->columns[static_cast<size_t>(column)].caption.left(255);
}

QString KQGetListItemText(const KQGridData* list, int row, int column, KQRowCellKind* kind)
{
    // Set before any check, so the caller's variable has a defined value on every early return.
    if (kind)
        *kind = KQRowCellKind::Text;
    const KQRow* r = list && row >= 0 ? list->store.GetRow(row) : nullptr;
    if (!r || column < 0 || column >= r->GetCellCount())
        return QString();
    if (kind)
        *kind = r->GetCellKind(column);
    return r->GetCell(column);
}

QString KQGetListItemDisplayText(const KQGridData* list, int row, int column)
{
    const KQRow* r = list && row >= 0 ? list->store.GetRow(row) : nullptr;
    if (!r || column < 0 || column >= r->GetCellCount())
        return QString();
    // The byte count is tried first because it is cheap; characters are counted only for cells
    // that reach the limit in bytes. Text of many multi-byte characters can pass the first test
    // and fail the second, and is then shown whole. A cell whose bytes cannot be had also falls
    // through to its text.
    std::string_view bytes;
    // Fewer bytes than the limit: fewer characters too.
    if (r->GetCellBytes(column, &bytes) && bytes.size() >= KQ_TOO_LONG_LIMIT &&
        r->GetCellLength(column) >= KQ_TOO_LONG_LIMIT)
        return KQGridTooLongText();
    return r->GetCell(column);
}

// Searches the stored bytes, so plain ASCII cells need no QString. It looks at whole cell texts,
// including those the list shows only as too long, and the result tells the row but not the
// column.
int KQFindTextInList(const QString& text, const KQGridData* list, int startRow)
{
    if (text.isEmpty() || !list || startRow < 0 || startRow >= list->store.GetRowCount())
        return -1;
    const Needle needle(text);
    const int rows = list->store.GetRowCount();
    for (int r = startRow; r < rows; ++r) {
        const KQRow* row = list->store.GetRow(r);
        if (!row)
            continue;
        const int cells = row->GetCellCount();
        for (int c = 0; c < cells; ++c) {
            std::string_view bytes;
            // A cell that gives no bytes is passed over and the search goes on with the next one.
            if (row->GetCellBytes(c, &bytes) && needle.In(bytes))
                return r;
        }
    }
    return -1;
}

int KQFindTextInList(const QString& text, const KQItemListModel* list, int startRow)
{
    if (text.isEmpty() || !list || startRow < 0 || startRow >= list->GetItemCount())
        return -1;
    for (int r = startRow; r < list->GetItemCount(); ++r)
        for (int c = 0; c < list->GetColumnCount(); ++c)
            if (list->GetItemText(r, c).contains(text, Qt::CaseInsensitive))
                return r;
    return -1;
}

// Adds rows in index order: shading looks only at the row directly before, so the columns of one
// index must arrive one after another. Identical columns of indexes A, A, B, C get shades A, A, B,
// A. Rows with any other mark keep it unchanged.
void KQAddIndexRowToList(KQGridData* list, const KQIndexItem* item, KQRowMark mark)
{
    if (!list || !item)
        return;
    if (mark == KQ_MARK_IDENTICAL) {
        const int count = list->store.GetRowCount();
        const KQRow* previous = count > 0 ? list->store.GetRow(count - 1) : nullptr;
        // An empty list counts as unshaded, which starts the first index with shade A. It also
        // means that shaded is true only when previous is not null, so reading its cell below is
        // fine.
        const KQRowMark before = previous ? previous->GetData() : KQ_MARK_IDENTICAL;
        const bool shaded = before == KQ_MARK_SHADE_A || before == KQ_MARK_SHADE_B;
        // Only a shaded row passes its shade on: a different or one-sided row of the same index
        // before an identical one must not lend it its mark.
        if (shaded && previous->GetCell(0) == item->m_indexName)
            mark = before;
        else
            mark = before == KQ_MARK_SHADE_A ? KQ_MARK_SHADE_B : KQ_MARK_SHADE_A;
    }
    // The index name has to stay in cell 0, where the shading of the next row reads it back.
    const QStringList cells{item->m_indexName, item->m_columnName, item->m_indexOwner,
                            item->m_unique,    item->m_sortType,   item->m_condition};
    KQAppendListRow(list, &cells, mark);
}

void KQAddForeignKeyRowToList(KQGridData* list, const KQForeignKeyItem* item, KQRowMark mark)
{
    if (!list || !item)
        return;
    // The referenced table is a text the item works out, unlike the other cells, which are its
    // fields as they stand. The mark is stored as given, without the shading that index rows get.
    const QStringList cells{item->m_fkName,    item->ReferencedTableText(),  item->m_pkColumn,
                            item->m_fkTable,   item->m_fkColumn, item->m_updateRule,
                            item->m_deleteRule};
    KQAppendListRow(list, &cells, mark);
}

void KQAddTextRowToList(KQGridData* list, const QString& text, KQRowMark mark)
{
    if (!list)
        return;
    const QStringList cells{text};
    KQAppendListRow(list, &cells, mark);
}

int KQCopyListColumns(const QStringList& sourceCaptions, KQGridData* target)
{
    if (!target || sourceCaptions.isEmpty())
        return 0;
    // Rows go together with the columns they were made for. Both checks come first, so a call that
    // returns 0 leaves the target as it was.
    target->store.Clear();
    target->columns.clear();
    for (const QString& caption : sourceCaptions)
        target->InsertColumn(-1, caption.left(255), Qt::AlignLeft, 80);
    return static_cast<int>(sourceCaptions.size());
}

void KQFillColumnPairs(KQGridData* target, const QStringList& leftCaptions,
                       const QStringList& rightCaptions)
{
    if (!target)
        return;
    // Only the columns are replaced; rows already in the store stay, unlike in KQCopyListColumns.
    target->columns.clear();
    target->InsertColumn(0, QString());
    for (const QString& caption : KQColumnPairCaptions(leftCaptions, rightCaptions))
        target->InsertColumn(-1, caption);
}

void KQInsertItemListColumns(const KQPropertyItem& item, KQGridData* left, KQGridData* right,
                             KQGridData* details)
{
    // The item writes its captions into models no view shows.
    KQItemListModel columns, marked;
    item.InsertListColumns(&columns);
    item.InsertMarkedListColumns(&marked);
    // Copies whole column descriptions, not just captions, and leaves the rows alone. A null list
    // is skipped, so a caller can ask for only some of the three.
    auto copy = [](const KQItemListModel& model, KQGridData* list) {
        if (!list)
            return;
        list->columns.clear();
        for (int c = 0; c < model.GetColumnCount(); ++c)
            list->columns.push_back(*model.GetColumn(c));
    };
    copy(columns, left);
    copy(columns, right);
    copy(marked, details);
}
