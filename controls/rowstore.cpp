// A row of the row store: its cells, kinds and original values in one encoded buffer, made in
// the store's arena or standalone; and the cell runs the loaders encode.

#include "controls/rowstore.h"
#include "controls/rowstoreparts.h"

#include "core/utf8text.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

using namespace kqrowstore;

namespace {

// Encodes a row into one buffer, a run of cells, then optional kinds, then an optional run of
// original values, and reads it back by walking the length prefixes. Setters take views of the
// parts they keep, build a complete new buffer in a string and hand it to InstallBuffer, which
// swaps it in; flag bits record which optional parts follow the cells. STANDALONE decides whether
// a buffer is malloc memory the row frees or arena memory it leaves alone. A LISTED row also
// reports changed cell lengths to its store, so cell changes have to go through InstallBuffer or
// DropBuffer.
constexpr std::size_t SMALL_LIMIT = KQRowArena::KQ_SMALL_LIMIT;

// --- the encoded form: a varint count, then per cell a varint length and the UTF-8 bytes ---

void PutVarint(std::string& out, std::uint64_t v)
{
    // Seven bits a byte, lowest first, with the high bit meaning that more follow: 300 becomes AC
    // 02 (300 & 0x7F is 44, plus 0x80, then 300 >> 7 is 2).
    while (v >= 0x80) {
        out.push_back(static_cast<char>((v & 0x7F) | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<char>(v));
}

void PutCell(std::string& out, QStringView text)
{
    // A UTF-16 unit takes at most three UTF-8 bytes, so 43 units could reach 129 and no longer fit
    // a one-byte varint. Short texts are thus converted once, without measuring them first.
    if (text.size() <= 42) { // at most 126 bytes: a one-byte prefix, filled in afterwards
        const std::size_t at = out.size();
        out.push_back(0);
        KQAppendUtf8(out, text);
        out[at] = static_cast<char>(out.size() - at - 1);
        return;
    }
    PutVarint(out, KQUtf8Size(text));
    KQAppendUtf8(out, text);
}

void PutCellBytes(std::string& out, std::string_view bytes)
{
    PutVarint(out, bytes.size());
    out.append(bytes.data(), bytes.size());
}

void EncodeRun(std::string& out, const QStringView* cells, int count)
{
    // A negative count is written as 0, matching the loop below, which then adds no cells.
    PutVarint(out, static_cast<std::uint64_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        PutCell(out, cells[i]);
}

// Finds a cell by stepping over those before it, as the run holds no offsets, so the cost grows
// with the column. The view points into the run, and out is left untouched when the result is
// false.
bool FindCell(const unsigned char* run, int column, std::string_view* out)
{
    if (!run || column < 0)
        return false;
    RunReader r(run);
    if (static_cast<std::uint64_t>(column) >= r.count)
        return false;
    for (int i = 0; i < column; ++i)
        r.Next();
    *out = r.Next();
    return true;
}

// --- cell kinds: four bits a cell, two cells a byte, 0 a text; the low two bits are the kind,
// the high two a SQLite storage class ---

unsigned TagAt(std::string_view kinds, int cell)
{
    // Even cells use the low half of a byte and odd cells the high half. A cell past the end of
    // the kinds reads as 0, a text, which also covers a row that has no kinds.
    const std::size_t byte = static_cast<std::size_t>(cell) / 2;
    if (byte >= kinds.size())
        return 0;
    return (static_cast<unsigned char>(kinds[byte]) >> ((cell % 2) * 4)) & 15u;
}

KQRowCellKind KindAt(std::string_view kinds, int cell)
{
    return static_cast<KQRowCellKind>(TagAt(kinds, cell) & 3u);
}

// Sets one cell's kind and storage class in the kinds of a row of count cells (an empty string:
// all texts).
void SetKindAt(std::string& kinds, int cell, KQRowCellKind kind, int count,
               KQStorageClass storageClass = KQStorageClass::None)
{
    const int tag = static_cast<int>(KQCellKindWithClass(kind, storageClass));
    // An empty string already means that all cells are texts, so a zero tag needs no room; the
    // first other tag creates the zeroed bytes for the whole row.
    if (kinds.empty()) {
        if (tag == 0)
            return;
        kinds.assign(KindBytes(static_cast<std::uint64_t>(count)), 0);
    }
    // Cell 3 is in byte 1 with a shift of 4: the mask clears the high half for the new tag and
    // keeps cell 2 in the low half.
    const int shift = (cell % 2) * 4;
    auto& byte = reinterpret_cast<unsigned char&>(kinds[static_cast<std::size_t>(cell) / 2]);
    byte = static_cast<unsigned char>((byte & ~(15 << shift)) | (tag << shift));
    // Once the last tag is back to 0 the string is emptied again, because callers derive HAS_KINDS
    // from whether it is empty.
    if (std::all_of(kinds.begin(), kinds.end(), [](char c) { return c == 0; }))
        kinds.clear();
}

QString TextOf(std::string_view bytes)
{
    // An empty cell must give a QString that is empty but not null, since a null one tells callers
    // that the cell does not exist.
    if (bytes.empty())
        return QStringLiteral("");
    return KQFromUtf8Bytes(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

} // namespace

namespace kqrowstore {

QStringList ItemsOf(const KQWStringList* list)
{
    QStringList items;
    if (list) {
        items.reserve(list->GetCount());
        for (int i = 0; i < list->GetCount(); ++i)
            items.append(list->GetAt(i));
    }
    return items;
}

// The cells of a list as views.
void ViewsOf(const QStringList* list, std::vector<QStringView>& v)
{
    // The views refer to the strings of the list, which must stay alive and unchanged while they
    // are used.
    v.clear();
    if (list) {
        v.reserve(static_cast<std::size_t>(list->size()));
        for (const QString& s : *list)
            v.emplace_back(s);
    }
}

} // namespace kqrowstore

// With 8-byte pointers the fields add up to 8 + 4 + 4 + 2 + 2 = 20; the 4-byte packing in the
// header keeps pointer alignment from rounding that to 24.
static_assert(sizeof(KQRow) == 20, "the row header is part of every row's cost");

// --------------------------------------------------------------------------------------- KQRow

struct KQRow::Parts
{
    std::string_view cells;     // the run of cells, count prefix included
    std::string_view kinds;     // four bits a cell; empty when every cell is a text
    std::string_view originals; // the run of original values; empty without
    std::uint64_t count = 0;    // cells
};

// Splits the buffer by walking it, since no part's size is stored: the cells end where the last
// length leads, the kinds' size follows from the cell count, and the original values are walked
// like the cells. The flags must therefore match the buffer exactly. The returned views point into
// m_buf and end with it.
KQRow::Parts KQRow::GetParts() const
{
    Parts parts;
    if (!m_buf)
        return parts;
    RunReader r(m_buf);
    parts.count = r.count;
    for (std::uint64_t i = 0; i < r.count; ++i)
        r.Next();
    parts.cells = {reinterpret_cast<const char*>(m_buf), static_cast<std::size_t>(r.p - m_buf)};
    const unsigned char* at = r.p;
    if (m_flags & HAS_KINDS) {
        const std::size_t size = KindBytes(r.count);
        parts.kinds = {reinterpret_cast<const char*>(at), size};
        at += size;
    }
    if (m_flags & HAS_ORIGINAL) {
        RunReader o(at);
        for (std::uint64_t i = 0; i < o.count; ++i)
            o.Next();
        parts.originals = {reinterpret_cast<const char*>(at), static_cast<std::size_t>(o.p - at)};
    }
    return parts;
}

KQRow::KQRow(const KQRow& other)
    : m_data(other.m_data), m_number(other.m_number), m_state(other.m_state)
{
    // m_flags starts as STANDALONE, which CopyHeader keeps, so the copy gets a malloc buffer of
    // its own even when the source is a row of a store.
    CopyHeader(other);
    const std::size_t size = other.GetBufferSize();
    if (size) {
        m_buf = AllocateBuffer(size);
        std::memcpy(m_buf, other.m_buf, size);
        m_flags = static_cast<std::uint16_t>(m_flags | (other.m_flags & BUFFER_FLAGS));
    }
}

KQRow::KQRow(KQRow&& other) noexcept
    : m_data(other.m_data), m_number(other.m_number), m_state(other.m_state)
{
    CopyHeader(other);
    // A malloc buffer can change hands, and the source must forget it or both destructors would
    // free it. A buffer in an arena belongs to that arena and has to be copied.
    if (other.m_flags & STANDALONE) {
        m_buf = other.m_buf;
        m_flags = static_cast<std::uint16_t>(m_flags | (other.m_flags & BUFFER_FLAGS));
        other.m_buf = nullptr;
        other.m_flags = static_cast<std::uint16_t>(other.m_flags & ~BUFFER_FLAGS);
    } else if (const std::size_t size = other.GetBufferSize()) {
        m_buf = static_cast<unsigned char*>(std::malloc(size));
        // Being noexcept, the constructor cannot report a failed malloc: the row then has the
        // header values but no cells, and its buffer flags stay clear to match.
        if (m_buf) {
            std::memcpy(m_buf, other.m_buf, size);
            m_flags = static_cast<std::uint16_t>(m_flags | (other.m_flags & BUFFER_FLAGS));
        }
    }
}

void KQRow::CopyHeader(const KQRow& other)
{
    m_data = other.m_data;
    m_number = other.m_number;
    m_state = other.m_state;
    // The low four bits describe this row's own storage and buffer and are kept; the image bits
    // above them come from the other row. With IMAGE_SHIFT 4 the mask is 15.
    constexpr std::uint16_t low = (1u << IMAGE_SHIFT) - 1;
    m_flags = static_cast<std::uint16_t>((m_flags & low) | (other.m_flags & ~low));
}

void KQRow::Assign(const KQRow& other)
{
    const std::uint16_t flags = other.m_flags & BUFFER_FLAGS;
    // The size is 0 exactly when the other row has no buffer, since even a run of no cells has its
    // count byte. The buffer is replaced before the header, so a failed allocation leaves this
    // row's header as it was.
    const std::size_t size = other.GetBufferSize();
    if (size)
        InstallBuffer({reinterpret_cast<const char*>(other.m_buf), size}, flags);
    else
        DropBuffer();
    CopyHeader(other);
}

KQRow& KQRow::operator=(const KQRow& other)
{
    if (this != &other)
        Assign(other);
    return *this;
}

KQRow& KQRow::operator=(KQRow&& other) noexcept
{
    if (this == &other)
        return *this;
    // Buffers can be handed over just between two rows that own theirs. If either row lives in an
    // arena, the contents are copied and the source keeps its own.
    if ((m_flags & STANDALONE) && (other.m_flags & STANDALONE)) {
        std::free(m_buf);
        m_buf = other.m_buf;
        m_flags =
            static_cast<std::uint16_t>((m_flags & ~BUFFER_FLAGS) | (other.m_flags & BUFFER_FLAGS));
        CopyHeader(other);
        other.m_buf = nullptr;
        other.m_flags = static_cast<std::uint16_t>(other.m_flags & ~BUFFER_FLAGS);
        return *this;
    }
    try {
        Assign(other);
    } catch (const std::bad_alloc&) {
        // Assign can throw when memory or the store's file has no room, and nothing may leave a
        // noexcept function, so the row gives up its cells and original values instead.
        Free();
    }
    return *this;
}

KQRow::~KQRow()
{
    if (m_flags & STANDALONE)
        std::free(m_buf);
}

bool KQRow::SetImage(int image)
{
    if (image < -1 || image > KQ_MAX_IMAGE)
        return false;
    constexpr std::uint16_t low = (1u << IMAGE_SHIFT) - 1;
    // The image is stored plus one, so that zero bits mean none: image 5 is kept as 6 << 4 = 96,
    // and GetImage gets back 96 >> 4, minus 1. The largest, 4094, is stored as 4095 and fills the
    // 12 bits.
    m_flags = static_cast<std::uint16_t>((m_flags & low) | ((image + 1) << IMAGE_SHIFT));
    return true;
}

unsigned char* KQRow::AllocateBuffer(std::size_t bytes)
{
    if (m_flags & STANDALONE) {
        void* p = std::malloc(bytes);
        if (!p)
            throw std::bad_alloc();
        return static_cast<unsigned char*>(p);
    }
    // A row without STANDALONE must have its header in memory from AllocateSmall, because OwnerOf
    // finds the arena from the row's address.
    return static_cast<unsigned char*>(KQRowArena::OwnerOf(this)->AllocateBuffer(bytes));
}

void KQRow::NoteCellLengths(std::string_view before, std::string_view after) const
{
    // Rows outside a store's index do not count towards its longest cells, and identical runs
    // change nothing.
    if (!(m_flags & LISTED) || before == after)
        return;
    KQRowStore* store = KQRowArena::OwnerOf(this)->GetStore();
    if (!store)
        return;
    std::vector<std::string_view> a, b;
    if (!before.empty())
        KQCellRun::Split(before, &a);
    if (!after.empty())
        KQCellRun::Split(after, &b);
    const std::size_t n = std::max(a.size(), b.size());
    for (std::size_t c = 0; c < n; ++c) {
        // Columns whose bytes did not change are skipped; -1 stands for a cell that one side
        // lacks. Going from "ab", "c" to "ab", "cde", "f" reports column 1 from 1 to 3 and column
        // 2 from -1 to 1.
        if (c < a.size() && c < b.size() && a[c] == b[c])
            continue;
        store->CellLengthChanged(static_cast<int>(c), c < a.size() ? Utf16Length(a[c]) : -1,
                                 c < b.size() ? Utf16Length(b[c]) : -1);
    }
}

void KQRow::DropBuffer()
{
    // The old lengths are read from the buffer, so the store is told before the buffer goes.
    if (m_flags & LISTED)
        NoteCellLengths(CellRun(), {});
    if (m_flags & STANDALONE)
        std::free(m_buf);
    m_buf = nullptr;
    m_flags = static_cast<std::uint16_t>(m_flags & ~BUFFER_FLAGS);
}

// Allocates and fills the new buffer before touching the old one, so a failed allocation leaves
// the row unchanged. The encoded bytes must hold the parts in the order cells, kinds, original
// values, as bufferFlags says.
void KQRow::InstallBuffer(std::string_view encoded, std::uint16_t bufferFlags)
{
    unsigned char* fresh = AllocateBuffer(encoded.size());
    std::memcpy(fresh, encoded.data(), encoded.size());
    // Just the cell run of the new buffer is passed on, measured by walking it, as kinds and
    // original values have no part in column widths. This must happen while m_buf is still the old
    // buffer, which CellRun reads.
    if (m_flags & LISTED) {
        RunReader r(fresh);
        for (std::uint64_t i = 0; i < r.count; ++i)
            r.Next();
        NoteCellLengths(CellRun(), {reinterpret_cast<const char*>(fresh),
                                    static_cast<std::size_t>(r.p - fresh)});
    }
    if (m_flags & STANDALONE)
        std::free(m_buf);
    else
        KQRowArena::OwnerOf(this)->Written(fresh);
    m_buf = fresh;
    m_flags = static_cast<std::uint16_t>((m_flags & ~BUFFER_FLAGS) | (bufferFlags & BUFFER_FLAGS));
}

std::string_view KQRow::CellRun() const
{
    return GetParts().cells;
}

std::string_view KQRow::OriginalRun() const
{
    return GetParts().originals;
}

std::size_t KQRow::GetBufferSize() const
{
    const Parts parts = GetParts();
    return parts.cells.size() + parts.kinds.size() + parts.originals.size();
}

int KQRow::InitFromStrings(const QStringList* list, int number, KQRowMark data, std::uint32_t state)
{
    m_number = number;
    m_data = data;
    // The state is kept in 16 bits: of 0x12345 the row keeps 0x2345.
    SetState(state);
    if (!list || list->isEmpty()) {
        SetCells(nullptr, 0);
        return 0;
    }
    return SetCells(list);
}

int KQRow::InitFromWideStrings(const KQWStringList* list, int number, KQRowMark data,
                               std::uint32_t state)
{
    const QStringList items = ItemsOf(list);
    return InitFromStrings(&items, number, data, state);
}

int KQRow::SetCells(const QStringList* cells)
{
    std::vector<QStringView> v;
    ViewsOf(cells, v);
    return SetCells(v.data(), static_cast<int>(v.size()));
}

int KQRow::SetCells(const QStringView* cells, int count)
{
    // The original values survive a change of cells. They are a view into the current buffer, so
    // they are copied into the new string before InstallBuffer replaces it.
    const std::string_view original = OriginalRun();
    // With original values present, even zero cells need a buffer: EncodeRun then writes a single
    // 0 count, and the original values follow it.
    if (count <= 0 && original.empty()) {
        DropBuffer();
        return 1;
    }
    std::string encoded;
    EncodeRun(encoded, cells, count);
    encoded.append(original.data(), original.size());
    // HAS_KINDS is left out, so the new cells are all texts whatever kinds the old ones had.
    InstallBuffer(encoded, original.empty() ? 0 : HAS_ORIGINAL);
    return 1;
}

int KQRow::CopyCells(const KQRow* other)
{
    if (other == this)
        return m_buf ? 1 : 0;
    if (!other || !other->m_buf)
        return 0;
    const Parts from = other->GetParts();
    // Cells and kinds come from the other row but the original values are this row's own, so the
    // new buffer mixes parts of two rows and the flags are worked out part by part.
    const std::string_view original = OriginalRun();
    std::string encoded(from.cells);
    encoded.append(from.kinds.data(), from.kinds.size());
    encoded.append(original.data(), original.size());
    InstallBuffer(encoded, static_cast<std::uint16_t>((from.kinds.empty() ? 0 : HAS_KINDS) |
                                                      (original.empty() ? 0 : HAS_ORIGINAL)));
    return 1;
}

KQRow* KQRow::CopyFrom(const KQRow* other)
{
    if (!other || other == this)
        return this;
    if (m_flags & STANDALONE) {
        // A row of its own is the other row now, key values included: none of its old ones stay.
        Assign(*other);
        return this;
    }
    // CopyCells does nothing for a source without a buffer and would leave the old cells here;
    // SetCells with no cells removes them and keeps this row's original values.
    if (other->m_buf)
        CopyCells(other);
    else
        SetCells(nullptr, 0);
    CopyHeader(*other);
    return this;
}

int KQRow::GetCellCount() const
{
    if (!m_buf)
        return 0;
    // The count is the first varint of the buffer, so no cells are walked.
    const unsigned char* p = m_buf;
    return static_cast<int>(GetVarint(p));
}

// The bytes are a view into the row's buffer, not a copy; use them before the row is changed or
// destroyed.
bool KQRow::GetCellBytes(int column, std::string_view* bytes) const
{
    std::string_view v;
    if (!FindCell(m_buf, column, &v))
        return false;
    if (bytes)
        *bytes = v;
    return true;
}

QString KQRow::GetCell(int column) const
{
    std::string_view v;
    return FindCell(m_buf, column, &v) ? TextOf(v) : QString();
}

int KQRow::GetCellLength(int column) const
{
    std::string_view v;
    return FindCell(m_buf, column, &v) ? Utf16Length(v) : 0;
}

KQRowCellKind KQRow::GetCellKind(int column) const
{
    // Testing the flag first spares rows of texts the walk over the whole buffer in GetParts.
    if (!(m_flags & HAS_KINDS) || column < 0)
        return KQRowCellKind::Text;
    const Parts parts = GetParts();
    return static_cast<std::uint64_t>(column) < parts.count ? KindAt(parts.kinds, column)
                                                            : KQRowCellKind::Text;
}

KQStorageClass KQRow::GetCellClass(int column) const
{
    if (!(m_flags & HAS_KINDS) || column < 0)
        return KQStorageClass::None;
    const Parts parts = GetParts();
    return static_cast<std::uint64_t>(column) < parts.count
               ? static_cast<KQStorageClass>(TagAt(parts.kinds, column) >> 2)
               : KQStorageClass::None;
}

void KQRow::GetCells(QStringList* list) const
{
    if (!list || !m_buf)
        return;
    RunReader r(m_buf);
    for (std::uint64_t i = 0; i < r.count; ++i)
        list->append(TextOf(r.Next()));
}

int KQRow::SetCell(QStringView text, int column, KQRowCellKind kind, KQStorageClass storageClass)
{
    if (column < 0)
        return 0;
    const Parts parts = GetParts();
    const int count = static_cast<int>(parts.count);
    // Lengths are stored in front of the bytes, so changing one cell means encoding the whole row
    // again; the other cells are copied as bytes, without decoding.
    const int newCount = std::max(count, column + 1);
    std::string encoded;
    PutVarint(encoded, static_cast<std::uint64_t>(newCount));
    RunReader r(m_buf);
    for (int i = 0; i < count; ++i) {
        const std::string_view old = r.Next();
        if (i == column)
            PutCell(encoded, text);
        else
            PutCellBytes(encoded, old);
    }
    // Missing cells before the column become empty texts, a single 0 length byte each. Setting
    // column 4 of a row with two cells pads columns 2 and 3 and makes the count 5.
    for (int i = count; i <= column; ++i) {
        if (i == column)
            PutCell(encoded, text);
        else
            encoded.push_back(0);
    }
    std::string kinds(parts.kinds);
    // The kinds must have the size GetParts derives from the new count, or the original values
    // behind them would be read from the wrong place. Added bytes are 0, so padded cells are
    // texts.
    kinds.resize(parts.kinds.empty() ? 0 : KindBytes(static_cast<std::uint64_t>(newCount)), 0);
    SetKindAt(kinds, column, kind, newCount, storageClass);
    encoded += kinds;
    encoded.append(parts.originals.data(), parts.originals.size());
    InstallBuffer(encoded,
                  static_cast<std::uint16_t>((kinds.empty() ? 0 : HAS_KINDS) |
                                             (parts.originals.empty() ? 0 : HAS_ORIGINAL)));
    return 1;
}

void KQRow::MarkNullCells()
{
    const Parts parts = GetParts();
    const int count = static_cast<int>(parts.count);
    bool any = false;
    for (int i = 0; i < count && !any; ++i)
        any = GetCellLength(i) == 0;
    // Rewriting a row of a store uses fresh arena memory without giving back the old, so a row
    // with no empty cells is left as it is.
    if (!any)
        return;
    static const QString null = QStringLiteral("[Null]");
    std::string encoded;
    std::string kinds(parts.kinds);
    PutVarint(encoded, static_cast<std::uint64_t>(count));
    RunReader r(m_buf);
    for (int i = 0; i < count; ++i) {
        const std::string_view old = r.Next();
        if (old.empty()) {
            PutCell(encoded, null);
            // The storage class falls back to None here. As at least one cell becomes a NULL, the
            // kinds are not empty afterwards, which is why HAS_KINDS is set below without a test.
            SetKindAt(kinds, i, KQRowCellKind::Null, count);
        } else {
            PutCellBytes(encoded, old);
        }
    }
    encoded += kinds;
    encoded.append(parts.originals.data(), parts.originals.size());
    InstallBuffer(encoded, static_cast<std::uint16_t>(
                               HAS_KINDS | (parts.originals.empty() ? 0 : HAS_ORIGINAL)));
}

int KQRow::SetOriginalValues(const QStringList* list)
{
    // An empty list is refused rather than used to clear: original values already stored stay.
    if (!list || list->isEmpty())
        return 0;
    const Parts parts = GetParts();
    std::string encoded(parts.cells);
    // The buffer must start with a cell run. Without the 0 count, GetParts would take the original
    // values for the cells.
    if (encoded.empty())
        PutVarint(encoded, 0);
    encoded.append(parts.kinds.data(), parts.kinds.size());
    std::vector<QStringView> v;
    ViewsOf(list, v);
    EncodeRun(encoded, v.data(), static_cast<int>(v.size()));
    InstallBuffer(encoded,
                  static_cast<std::uint16_t>(HAS_ORIGINAL | (parts.kinds.empty() ? 0 : HAS_KINDS)));
    return 1;
}

int KQRow::SetOriginalValues(const KQWStringList* list)
{
    const QStringList items = ItemsOf(list);
    return SetOriginalValues(&items);
}

QString KQRow::GetOriginalCell(int column) const
{
    const std::string_view run = OriginalRun();
    std::string_view v;
    // Original values have the same form as cells, so FindCell serves both. A column past them
    // gives a null string, a stored empty value an empty one.
    if (run.empty() || !FindCell(reinterpret_cast<const unsigned char*>(run.data()), column, &v))
        return QString();
    return TextOf(v);
}

int KQRow::GetOriginalCount() const
{
    const std::string_view run = OriginalRun();
    if (run.empty())
        return 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(run.data());
    return static_cast<int>(GetVarint(p));
}

void KQRow::Free()
{
    DropBuffer();
}

QByteArray KQRow::AnsiFromWide(const char16_t* text)
{
    if (!text)
        return QByteArray();
    // The view made from the pointer ends at the first NUL; a text with NULs inside needs the
    // overload that takes a view.
    return AnsiFromWide(QStringView(text));
}

QByteArray KQRow::AnsiFromWide(QStringView text)
{
    std::string out;
    KQAppendUtf8(out, text);
    return QByteArray(out.data(), static_cast<qsizetype>(out.size()));
}

KQRow* KQRow::NewInArena(KQRowArena& arena, std::string& encoded, const QStringView* cells,
                         int count, int number, KQRowMark data, std::uint32_t state)
{
    // The string is the caller's working room, emptied and refilled here, so that one string can
    // serve row after row.
    encoded.clear();
    EncodeRun(encoded, cells, count);
    return NewEncodedInArena(arena, encoded, {}, {}, number, data, state);
}

// Copies the parts as they are, without checking them: cells and originals must be well-formed
// runs, and kinds must be empty or have KindBytes of the cell count, because GetParts relies on
// both.
KQRow* KQRow::NewEncodedInArena(KQRowArena& arena, std::string_view cells, std::string_view kinds,
                                std::string_view originals, int number, KQRowMark data,
                                std::uint32_t state)
{
    const std::size_t bytes = cells.size() + kinds.size() + originals.size();
    const std::size_t total = sizeof(KQRow) + bytes;
    KQRow* row = nullptr;
    unsigned char* buffer = nullptr;
    // SMALL_LIMIT is 2 MiB / 8 = 262144 bytes, so with the 20-byte header up to 262124 bytes of
    // parts fit right behind the row. Beyond that the header stays in a block, where OwnerOf can
    // find its arena, and the buffer is allocated apart.
    if (total <= SMALL_LIMIT) {
        void* p = arena.AllocateSmall(total);
        row = new (p) KQRow;
        buffer = static_cast<unsigned char*>(p) + sizeof(KQRow);
    } else {
        row = new (arena.AllocateSmall(sizeof(KQRow))) KQRow;
        buffer = static_cast<unsigned char*>(arena.AllocateBuffer(bytes));
    }
    std::memcpy(buffer, cells.data(), cells.size());
    if (!kinds.empty())
        std::memcpy(buffer + cells.size(), kinds.data(), kinds.size());
    if (!originals.empty())
        std::memcpy(buffer + cells.size() + kinds.size(), originals.data(), originals.size());
    // This overwrites the initial STANDALONE, without which the row would later pass arena memory
    // to free. LISTED stays off, so no lengths are reported yet.
    row->m_flags = static_cast<std::uint16_t>((kinds.empty() ? 0 : HAS_KINDS) |
                                              (originals.empty() ? 0 : HAS_ORIGINAL));
    row->m_buf = buffer;
    row->m_number = number;
    row->m_data = data;
    row->SetState(state);
    return row;
}

KQRow* KQRow::CopyIntoArena(KQRowArena& arena, const KQRow& other)
{
    const std::size_t bytes = other.GetBufferSize();
    KQRow* row = nullptr;
    unsigned char* buffer = nullptr;
    if (sizeof(KQRow) + bytes <= SMALL_LIMIT) {
        void* p = arena.AllocateSmall(sizeof(KQRow) + bytes);
        row = new (p) KQRow;
        buffer = static_cast<unsigned char*>(p) + sizeof(KQRow);
    } else {
        row = new (arena.AllocateSmall(sizeof(KQRow))) KQRow;
        buffer = static_cast<unsigned char*>(arena.AllocateBuffer(bytes));
    }
    if (bytes)
        std::memcpy(buffer, other.m_buf, bytes);
    // Called once the bytes are in place, as the pages of a buffer mapped from the file may leave
    // memory now. For a buffer behind its header this does nothing.
    arena.Written(buffer);
    // A source without cells gives a null buffer here too, not a pointer just past the header.
    row->m_buf = bytes ? buffer : nullptr;
    row->m_data = other.m_data;
    row->m_number = other.m_number;
    row->m_state = other.m_state;
    // Image and buffer flags come along, while STANDALONE goes because the arena owns the memory.
    // The copy is marked LISTED without reporting its lengths, so the caller has to count them.
    row->m_flags = static_cast<std::uint16_t>((other.m_flags & ~STANDALONE) | LISTED);
    return row;
}

// ----------------------------------------------------------------------------------- KQCellRun

void KQCellRun::Begin(std::string& out, int count)
{
    PutVarint(out, static_cast<std::uint64_t>(std::max(count, 0)));
}

void KQCellRun::Add(std::string& out, std::string_view utf8)
{
    PutCellBytes(out, utf8);
}

void KQCellRun::CloseLong(std::string& out, std::size_t at)
{
    std::string prefix;
    // at is the first byte after the one-byte placeholder, which is replaced by the longer prefix,
    // moving the cell's bytes back. A cell of 200 bytes gets C8 01 and moves by one.
    PutVarint(prefix, out.size() - at);
    out.replace(at - 1, 1, prefix);
}

// Unlike RunReader, which gets just a pointer, this knows where the run ends and checks each step
// against it. The views point into run, and after a false result cells may hold those read before
// the fault.
bool KQCellRun::Split(std::string_view run, std::vector<std::string_view>* cells)
{
    cells->clear();
    if (run.empty())
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(run.data());
    const auto* end = p + run.size();
    auto varint = [&](std::uint64_t* v) {
        *v = 0;
        // Shifts from 0 to 63 in steps of seven allow ten bytes; a varint that goes on longer, or
        // is cut off by the end of the run, is refused.
        for (int shift = 0; p < end && shift < 64; shift += 7) {
            const unsigned char b = *p++;
            *v |= std::uint64_t(b & 0x7F) << shift;
            if (!(b & 0x80))
                return true;
        }
        return false;
    };
    std::uint64_t count = 0;
    if (!varint(&count))
        return false;
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint64_t length = 0;
        // The length is compared with the bytes left instead of being added to p, so a huge length
        // cannot overflow the pointer.
        if (!varint(&length) || length > static_cast<std::uint64_t>(end - p))
            return false;
        cells->emplace_back(reinterpret_cast<const char*>(p), static_cast<std::size_t>(length));
        p += length;
    }
    // Bytes left after the last cell make the run malformed, so a whole row buffer with kinds or
    // original values behind its cells does not pass.
    return p == end;
}
