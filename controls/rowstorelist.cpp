// The row store: its rows' list and longest cells over the arena, the rows added encoded or
// from texts, a batch appended, and the default settings of its temporary file.

#include "controls/rowstore.h"
#include "controls/rowstoreparts.h"

#include <malloc.h>

#include <algorithm>
#include <mutex>

using namespace kqrowstore;

namespace {

// Held by the setter and the getter alike, and the getter returns a copy, so no caller reads the
// settings while another thread replaces them.
std::mutex g_fileSettingsLock;
KQRowFileSettings g_fileSettings;

// The kinds of count cells (missing ones are texts).
void PackKinds(std::string& out, std::span<const KQRowCellKind> kinds, std::uint64_t count)
{
    const std::size_t at = out.size();
    // The bytes start at zero because the loop only ORs its bits in; whatever out already held
    // stays in front. Kinds with the values 1, 2 and 3 give two bytes, 0x21 and 0x03: the even
    // cell takes the low half, the odd one the high half.
    out.append(KindBytes(count), 0);
    // Surplus kinds are ignored, and cells without a kind keep 0, a text.
    const std::size_t n = std::min<std::size_t>(kinds.size(), static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < n; ++i)
        out[at + i / 2] = static_cast<char>(static_cast<unsigned char>(out[at + i / 2]) |
                                            (static_cast<int>(kinds[i]) & 15) << ((i % 2) * 4));
}

} // namespace

// ---------------------------------------------------------------------------------- KQRowStore

void KQRowStore::SetDefaultFileSettings(const KQRowFileSettings& settings)
{
    std::lock_guard<std::mutex> lock(g_fileSettingsLock);
    g_fileSettings = settings;
}

KQRowFileSettings KQRowStore::GetDefaultFileSettings()
{
    std::lock_guard<std::mutex> lock(g_fileSettingsLock);
    return g_fileSettings;
}

KQRowStore::KQRowStore()
{
    m_arena.SetStore(this);
    // The store gets the defaults as they stand at its construction; SetDefaultFileSettings itself
    // touches no existing store.
    m_arena.SetFileSettings(GetDefaultFileSettings());
}

KQRowStore::~KQRowStore()
{
    m_arena.Release();
}

KQRowStore::KQRowStore(KQRowStore&& other) noexcept
{
    m_arena.SetStore(this);
    m_arena.TakeOver(other.m_arena);
    m_rows.Swap(other.m_rows);
    m_longest.swap(other.m_longest);
}

KQRowStore& KQRowStore::operator=(KQRowStore&& other) noexcept
{
    if (this != &other) {
        // This store's own rows go first, so the swap below hands the other store an empty list of
        // lengths.
        Clear();
        m_arena.TakeOver(other.m_arena);
        m_rows.Swap(other.m_rows);
        m_longest.swap(other.m_longest);
    }
    return *this;
}

void KQRowStore::Clear()
{
    // The index takes its room from the arena too, so it is dropped before the arena is released.
    m_rows.Forget();
    // Swapping with a temporary gives the vector's memory back; clear() would keep its capacity.
    std::vector<int>().swap(m_longest);
    m_arena.Release();
    // Whatever the C library keeps goes back to the system too.
    malloc_trim(0);
}

void KQRowStore::Reserve(int rows)
{
    if (rows > 0)
        m_rows.Reserve(m_arena, static_cast<std::size_t>(rows));
}

// Makes a row in the arena without listing it: it is not in the index and does not count for the
// longest cells until List takes it. Returns null for a null or empty list.
KQRow* KQRowStore::NewRow(const QStringList* list, int number, KQRowMark data, std::uint32_t state)
{
    if (!list || list->isEmpty())
        return nullptr;
    // m_views is refilled for each row to reuse its memory. The views point into the list's
    // strings, so they hold only while the list lives unchanged.
    ViewsOf(list, m_views);
    KQRow* row = KQRow::NewInArena(m_arena, m_scratch, m_views.data(),
                                   static_cast<int>(m_views.size()), number, data, state);
    m_arena.Written(row->m_buf);
    return row;
}

KQRow* KQRowStore::NewRowW(const KQWStringList* list, int number, KQRowMark data,
                           std::uint32_t state)
{
    const QStringList items = ItemsOf(list);
    return NewRow(&items, number, data, state);
}

// Puts a finished row in the index and raises the longest length of its columns. A column marked
// -1 stays so, since one new row cannot tell the longest of the others.
void KQRowStore::List(KQRow* row)
{
    row->m_flags = static_cast<std::uint16_t>(row->m_flags | KQRow::LISTED);
    m_rows.Push(m_arena, row);
    // A cell has at most as many characters as bytes: only a cell with more bytes than the
    // longest so far is counted.
    RunReader r(row->m_buf);
    if (m_longest.size() < r.count)
        m_longest.resize(static_cast<std::size_t>(r.count), 0);
    for (std::uint64_t i = 0; i < r.count; ++i) {
        const std::string_view cell = r.Next();
        int& longest = m_longest[static_cast<std::size_t>(i)];
        if (longest >= 0 && cell.size() > static_cast<std::size_t>(longest))
            longest = std::max(longest, Utf16Length(cell));
    }
    // Read for the last time now: a buffer of the file of its own may leave memory.
    m_arena.Written(row->m_buf);
}

// Keeps a column's longest length when one cell changes. With a longest of 12, a change from 12 to
// 15 makes it 15, from 8 to 4 leaves it, and from 12 to 4 makes it -1, because another cell may or
// may not still have 12.
void KQRowStore::CellLengthChanged(int column, int before, int after)
{
    if (column < 0)
        return;
    if (m_longest.size() <= static_cast<std::size_t>(column))
        m_longest.resize(static_cast<std::size_t>(column) + 1, 0);
    int& longest = m_longest[static_cast<std::size_t>(column)];
    if (longest < 0)
        return; // counted again when asked
    if (after > longest)
        longest = after;
    else if (before == longest && after < before)
        longest = -1;
}

int KQRowStore::AddRowCells(const QStringView* cells, int count, int number, KQRowMark data,
                            std::uint32_t state)
{
    if (!cells || count <= 0)
        return 0;
    // Room in the index first: a row that cannot be indexed is never made.
    m_rows.MakeRoom(m_arena);
    List(KQRow::NewInArena(m_arena, m_scratch, cells, count, number, data, state));
    return 1;
}

int KQRowStore::AddEncodedRow(std::string_view cells, std::span<const KQRowCellKind> kinds,
                              std::string_view originals, int number, KQRowMark data,
                              std::uint32_t state)
{
    if (cells.empty())
        return 0;
    m_rows.MakeRoom(m_arena);
    std::string_view packed;
    // When every kind is a text, packed stays empty and no kind bytes are passed on.
    if (std::any_of(kinds.begin(), kinds.end(),
                    [](KQRowCellKind k) { return k != KQRowCellKind::Text; })) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(cells.data());
        // The run begins with its cell count. GetVarint moves only the local p, so cells still
        // starts at the count when it is passed on below.
        const std::uint64_t count = GetVarint(p);
        m_scratch.clear();
        PackKinds(m_scratch, kinds, count);
        // Only a view of m_scratch, which must stay unchanged until the row has been made from it.
        packed = m_scratch;
    }
    List(KQRow::NewEncodedInArena(m_arena, cells, packed, originals, number, data, state));
    return 1;
}

int KQRowStore::AddRow(const QStringList* list, int number, KQRowMark data, std::uint32_t state)
{
    if (!list || list->isEmpty())
        return 0;
    ViewsOf(list, m_views);
    return AddRowCells(m_views.data(), static_cast<int>(m_views.size()), number, data, state);
}

int KQRowStore::AddRowW(const KQWStringList* list, int number, KQRowMark data, std::uint32_t state)
{
    const QStringList items = ItemsOf(list);
    return AddRow(&items, number, data, state);
}

// Copies the other store's rows to the end of this one, then empties the other. The rows are
// pushed directly rather than through List, as the longest lengths are merged per column
// afterwards without reading the cells again.
void KQRowStore::Append(KQRowStore&& other)
{
    if (&other == this)
        return;
    // Marks where the batch begins, so that a failure can take back exactly the rows added here.
    const std::size_t before = m_rows.Size();
    try {
        for (std::size_t i = 0; i < other.m_rows.Size(); ++i) {
            m_rows.MakeRoom(m_arena);
            KQRow* copy = KQRow::CopyIntoArena(m_arena, *other.m_rows.At(i));
            m_rows.Push(m_arena, copy);
        }
    } catch (...) {
        // The copies made so far stay unlisted in the arena; the other store keeps its rows.
        for (std::size_t i = before; i < m_rows.Size(); ++i) {
            KQRow* copy = m_rows.At(i);
            copy->m_flags = static_cast<std::uint16_t>(copy->m_flags & ~KQRow::LISTED);
        }
        // Truncated only after the loop, which still reaches the copies through the index.
        m_rows.Truncate(before);
        throw;
    }
    if (m_longest.size() < other.m_longest.size())
        m_longest.resize(other.m_longest.size(), 0);
    for (std::size_t c = 0; c < other.m_longest.size(); ++c) {
        int& mine = m_longest[c];
        const int theirs = other.m_longest[c];
        // One unknown side makes the result unknown: 7 and 9 give 9, but 7 and -1 give -1, to be
        // counted when asked.
        mine = mine < 0 || theirs < 0 ? -1 : std::max(mine, theirs);
    }
    // The batch's blocks go back at once.
    other.m_rows.Forget();
    std::vector<int>().swap(other.m_longest);
    other.m_arena.Release();
}

bool KQRowStore::RemoveRows(int first, int count)
{
    // Subtracting count avoids the overflow that first + count could have. With 10 rows, first 8
    // and count 3 fail because 8 > 7.
    if (first < 0 || count < 0 || first > GetRowCount() - count)
        return false;
    if (count == 0)
        return true;
    // Removing all rows goes through Clear, which releases the whole arena; a partial removal
    // makes no such release.
    if (first == 0 && count == GetRowCount()) {
        Clear();
        return true;
    }
    for (int i = first; i < first + count; ++i) {
        KQRow* row = m_rows.At(static_cast<std::size_t>(i));
        // The row's cells are noted as giving way to an empty run while the row is still flagged
        // as listed and still in the index.
        row->NoteCellLengths(row->CellRun(), {});
        row->m_flags = static_cast<std::uint16_t>(row->m_flags & ~KQRow::LISTED);
    }
    m_rows.Erase(static_cast<std::size_t>(first), static_cast<std::size_t>(count));
    return true;
}

KQRow* KQRowStore::GetRow(int row) const
{
    // A row number out of range gives null, which the setters below turn into a result of 0.
    return row >= 0 && row < GetRowCount() ? m_rows.At(static_cast<std::size_t>(row)) : nullptr;
}

int KQRowStore::SetRowState(int row, std::uint32_t state)
{
    KQRow* r = GetRow(row);
    if (!r)
        return 0;
    r->SetState(state);
    return 1;
}

int KQRowStore::SetOriginalValues(const QStringList* list, int row)
{
    KQRow* r = GetRow(row);
    if (!r || !list)
        return 0;
    return r->SetOriginalValues(list);
}

int KQRowStore::SetOriginalValues(const KQWStringList* list, int row)
{
    const QStringList items = ItemsOf(list);
    return list ? SetOriginalValues(&items, row) : 0;
}

// Returns the column's longest cell length, or 0 for an unknown column. Though const, it stores a
// recount in m_longest, so only the first call after a -1 walks all the rows.
int KQRowStore::GetMaxCellLength(int column) const
{
    if (column < 0 || static_cast<std::size_t>(column) >= m_longest.size())
        return 0;
    int& longest = m_longest[static_cast<std::size_t>(column)];
    if (longest < 0) {
        // Starts from 0 so that a column with no rows left yields 0 and not -1.
        longest = 0;
        for (std::size_t r = 0; r < m_rows.Size(); ++r)
            longest = std::max(longest, m_rows.At(r)->GetCellLength(column));
    }
    return longest;
}
