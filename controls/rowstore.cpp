#include "controls/rowstore.h"

#include "core/utf8text.h"

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr std::size_t SMALL_LIMIT = KQRowArena::KQ_ARENA_BLOCK / 8;

// A mapping of size bytes aligned to align. With soon (blocks after a store's first, which fill
// up soon anyway) the block is asked for as one huge page where the system offers them (one
// fault instead of one per page, which matters most under virtual machines), otherwise its pages
// are made at once.
void* MapAligned(std::size_t size, std::size_t align, bool soon)
{
    void* raw = mmap(nullptr, size + align, PROT_NONE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + align - 1) & ~(std::uintptr_t(align) - 1);
    if (aligned > start)
        munmap(raw, aligned - start);
    const std::uintptr_t tail = start + size + align - (aligned + size);
    if (tail)
        munmap(reinterpret_cast<void*>(aligned + size), tail);
    void* p = mmap(reinterpret_cast<void*>(aligned), size, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (p == MAP_FAILED) {
        munmap(reinterpret_cast<void*>(aligned), size);
        throw std::bad_alloc();
    }
    if (soon && madvise(p, size, MADV_HUGEPAGE) != 0) {
        void* populated = mmap(p, size, PROT_READ | PROT_WRITE,
                               MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_POPULATE, -1, 0);
        if (populated == MAP_FAILED) {
            munmap(p, size);
            throw std::bad_alloc();
        }
    }
    return p;
}

void* MapPlain(std::size_t size)
{
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    return p;
}

// --- the encoded form: a varint count, then per cell a varint length and the UTF-8 bytes ---

void PutVarint(std::string& out, std::uint64_t v)
{
    while (v >= 0x80) {
        out.push_back(static_cast<char>((v & 0x7F) | 0x80));
        v >>= 7;
    }
    out.push_back(static_cast<char>(v));
}

std::uint64_t GetVarint(const unsigned char*& p)
{
    std::uint64_t v = 0;
    int shift = 0;
    for (;;) {
        const unsigned char b = *p++;
        v |= std::uint64_t(b & 0x7F) << shift;
        if (!(b & 0x80))
            return v;
        shift += 7;
    }
}

void PutCell(std::string& out, QStringView text)
{
    if (text.size() <= 42) {   // at most 126 bytes: a one-byte prefix, filled in afterwards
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
    PutVarint(out, static_cast<std::uint64_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        PutCell(out, cells[i]);
}

// Walks an encoded run.
struct RunReader
{
    const unsigned char* p;
    std::uint64_t count;
    explicit RunReader(const unsigned char* start) : p(start), count(start ? GetVarint(p) : 0) {}
    std::string_view Next()
    {
        const std::uint64_t len = GetVarint(p);
        std::string_view v(reinterpret_cast<const char*>(p), len);
        p += len;
        return v;
    }
};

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

int Utf16Length(std::string_view bytes)
{
    int n = 0;
    for (unsigned char b : bytes) {
        if ((b & 0xC0) != 0x80)
            ++n;
        if (b >= 0xF0)
            ++n;
    }
    return n;
}

QString TextOf(std::string_view bytes)
{
    if (bytes.empty())
        return QStringLiteral("");
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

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
    v.clear();
    if (list) {
        v.reserve(static_cast<std::size_t>(list->size()));
        for (const QString& s : *list)
            v.emplace_back(s);
    }
}

} // namespace

static_assert(sizeof(KQRow) == 20, "the row header is part of every row's cost");

// ---------------------------------------------------------------------------------- KQRowArena

KQRowArena::~KQRowArena()
{
    Release();
}

void KQRowArena::NewBlock()
{
    void* b = MapAligned(KQ_ARENA_BLOCK, KQ_ARENA_BLOCK, !m_blocks.empty());
    m_blocks.push_back({b, KQ_ARENA_BLOCK});
    m_mapped += KQ_ARENA_BLOCK;
    *static_cast<KQRowArena**>(b) = this;
    m_cur = static_cast<char*>(b) + sizeof(KQRowArena*);
    m_end = static_cast<char*>(b) + KQ_ARENA_BLOCK;
}

void* KQRowArena::AllocateSmall(std::size_t bytes)
{
    bytes = (bytes + 3) & ~std::size_t(3);
    if (bytes > SMALL_LIMIT)
        throw std::bad_alloc();
    if (!m_cur || static_cast<std::size_t>(m_end - m_cur) < bytes) {
        // The address list must have room before the block exists, so that a failure of either
        // leaves nothing unowned.
        m_blocks.reserve(m_blocks.size() + 1);
        NewBlock();
    }
    void* p = m_cur;
    m_cur += bytes;
    return p;
}

void* KQRowArena::AllocateBuffer(std::size_t bytes)
{
    if (bytes <= SMALL_LIMIT)
        return AllocateSmall(bytes);
    m_large.reserve(m_large.size() + 1);
    void* p = MapPlain(bytes);
    m_large.push_back({p, bytes});
    m_mapped += bytes;
    return p;
}

void KQRowArena::Release()
{
    for (const Mapping& m : m_blocks)
        munmap(m.base, m.size);
    for (const Mapping& m : m_large)
        munmap(m.base, m.size);
    std::vector<Mapping>().swap(m_blocks);
    std::vector<Mapping>().swap(m_large);
    m_cur = m_end = nullptr;
    m_mapped = 0;
}

void KQRowArena::Adopt(KQRowArena& other)
{
    if (&other == this)
        return;
    m_blocks.reserve(m_blocks.size() + other.m_blocks.size());
    m_large.reserve(m_large.size() + other.m_large.size());
    for (const Mapping& m : other.m_blocks) {
        *static_cast<KQRowArena**>(m.base) = this;
        m_blocks.push_back(m);
    }
    m_large.insert(m_large.end(), other.m_large.begin(), other.m_large.end());
    m_mapped += other.m_mapped;
    // The adopted blocks are full enough; keep filling the current one when it has more room.
    if (!m_cur || (other.m_cur && other.m_end - other.m_cur > m_end - m_cur)) {
        m_cur = other.m_cur;
        m_end = other.m_end;
    }
    other.m_blocks.clear();
    other.m_large.clear();
    other.m_cur = other.m_end = nullptr;
    other.m_mapped = 0;
}

KQRowArena* KQRowArena::OwnerOf(const void* p)
{
    const auto base = reinterpret_cast<std::uintptr_t>(p) & ~(std::uintptr_t(KQ_ARENA_BLOCK) - 1);
    return *reinterpret_cast<KQRowArena* const*>(base);
}

// --------------------------------------------------------------------------------------- KQRow

KQRow::KQRow(const KQRow& other)
    : m_data(other.m_data), m_number(other.m_number), m_state(other.m_state)
{
    const std::size_t size = other.GetBufferSize();
    if (size) {
        m_buf = AllocateBuffer(size);
        std::memcpy(m_buf, other.m_buf, size);
        m_flags = static_cast<std::uint16_t>(m_flags | (other.m_flags & HAS_ORIGINAL));
    }
}

KQRow::KQRow(KQRow&& other) noexcept
    : m_data(other.m_data), m_number(other.m_number), m_state(other.m_state)
{
    if (other.m_flags & STANDALONE) {
        m_buf = other.m_buf;
        m_flags = other.m_flags;
        other.m_buf = nullptr;
        other.m_flags = STANDALONE;
    } else if (const std::size_t size = other.GetBufferSize()) {
        m_buf = static_cast<unsigned char*>(std::malloc(size));
        if (m_buf) {
            std::memcpy(m_buf, other.m_buf, size);
            m_flags = static_cast<std::uint16_t>(STANDALONE | (other.m_flags & HAS_ORIGINAL));
        }
    }
}

KQRow& KQRow::operator=(const KQRow& other)
{
    if (this != &other)
        CopyFrom(&other);
    return *this;
}

KQRow& KQRow::operator=(KQRow&& other) noexcept
{
    if (this == &other)
        return *this;
    if ((m_flags & STANDALONE) && (other.m_flags & STANDALONE)) {
        DropBuffer();
        m_buf = other.m_buf;
        m_flags = other.m_flags;
        m_data = other.m_data;
        m_number = other.m_number;
        m_state = other.m_state;
        other.m_buf = nullptr;
        other.m_flags = STANDALONE;
        return *this;
    }
    try {
        CopyFrom(&other);
    } catch (const std::bad_alloc&) {
        Free();
    }
    return *this;
}

KQRow::~KQRow()
{
    if (m_flags & STANDALONE)
        std::free(m_buf);
}

unsigned char* KQRow::AllocateBuffer(std::size_t bytes)
{
    if (m_flags & STANDALONE) {
        void* p = std::malloc(bytes);
        if (!p)
            throw std::bad_alloc();
        return static_cast<unsigned char*>(p);
    }
    return static_cast<unsigned char*>(KQRowArena::OwnerOf(this)->AllocateBuffer(bytes));
}

void KQRow::DropBuffer()
{
    if (m_flags & STANDALONE)
        std::free(m_buf);
    m_buf = nullptr;
    m_flags = static_cast<std::uint16_t>(m_flags & ~HAS_ORIGINAL);
}

void KQRow::InstallBuffer(const std::string& encoded)
{
    unsigned char* fresh = AllocateBuffer(encoded.size());
    std::memcpy(fresh, encoded.data(), encoded.size());
    if (m_flags & STANDALONE)
        std::free(m_buf);
    m_buf = fresh;
}

std::string_view KQRow::CellRun() const
{
    if (!m_buf)
        return {};
    RunReader r(m_buf);
    for (std::uint64_t i = 0; i < r.count; ++i)
        r.Next();
    return {reinterpret_cast<const char*>(m_buf), static_cast<std::size_t>(r.p - m_buf)};
}

std::string_view KQRow::OriginalRun() const
{
    if (!(m_flags & HAS_ORIGINAL))
        return {};
    const std::string_view cells = CellRun();
    const unsigned char* start = m_buf + cells.size();
    RunReader r(start);
    for (std::uint64_t i = 0; i < r.count; ++i)
        r.Next();
    return {reinterpret_cast<const char*>(start), static_cast<std::size_t>(r.p - start)};
}

std::size_t KQRow::GetBufferSize() const
{
    return CellRun().size() + OriginalRun().size();
}

int KQRow::InitFromStrings(const QStringList* list, int number, KQRowMark data,
                           std::uint32_t state)
{
    m_number = number;
    m_data = data;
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
    const std::string_view original = OriginalRun();
    if (count <= 0 && original.empty()) {
        DropBuffer();
        return 1;
    }
    std::string encoded;
    EncodeRun(encoded, cells, count);
    encoded.append(original.data(), original.size());
    InstallBuffer(encoded);
    return 1;
}

int KQRow::CopyCells(const KQRow* other)
{
    if (other == this)
        return m_buf ? 1 : 0;
    if (!other || !other->m_buf)
        return 0;
    std::string encoded(other->CellRun());
    const std::string_view original = OriginalRun();
    encoded.append(original.data(), original.size());
    InstallBuffer(encoded);
    return 1;
}

KQRow* KQRow::CopyFrom(const KQRow* other)
{
    if (!other || other == this)
        return this;
    m_state = other->m_state;
    m_data = other->m_data;
    m_number = other->m_number;
    if (other->m_buf) {
        CopyCells(other);
    } else {
        SetCells(nullptr, 0);
    }
    return this;
}

int KQRow::GetCellCount() const
{
    if (!m_buf)
        return 0;
    const unsigned char* p = m_buf;
    return static_cast<int>(GetVarint(p));
}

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

void KQRow::GetCells(QStringList* list) const
{
    if (!list || !m_buf)
        return;
    RunReader r(m_buf);
    for (std::uint64_t i = 0; i < r.count; ++i)
        list->append(TextOf(r.Next()));
}

int KQRow::SetCell(QStringView text, int column)
{
    if (column < 0)
        return 0;
    const int count = GetCellCount();
    std::string encoded;
    PutVarint(encoded, static_cast<std::uint64_t>(std::max(count, column + 1)));
    RunReader r(m_buf);
    for (int i = 0; i < count; ++i) {
        const std::string_view old = r.Next();
        if (i == column)
            PutCell(encoded, text);
        else
            PutCellBytes(encoded, old);
    }
    for (int i = count; i <= column; ++i) {
        if (i == column)
            PutCell(encoded, text);
        else
            encoded.push_back(0);
    }
    const std::string_view original = OriginalRun();
    encoded.append(original.data(), original.size());
    InstallBuffer(encoded);
    return 1;
}

void KQRow::MarkNullCells()
{
    const int count = GetCellCount();
    bool any = false;
    for (int i = 0; i < count && !any; ++i)
        any = GetCellLength(i) == 0;
    if (!any)
        return;
    static const QString null = QStringLiteral("[Null]");
    std::string encoded;
    PutVarint(encoded, static_cast<std::uint64_t>(count));
    RunReader r(m_buf);
    for (int i = 0; i < count; ++i) {
        const std::string_view old = r.Next();
        if (old.empty())
            PutCell(encoded, null);
        else
            PutCellBytes(encoded, old);
    }
    const std::string_view original = OriginalRun();
    encoded.append(original.data(), original.size());
    InstallBuffer(encoded);
}

int KQRow::SetOriginalValues(const QStringList* list)
{
    if (!list || list->isEmpty())
        return 0;
    std::string encoded(CellRun());
    if (encoded.empty())
        PutVarint(encoded, 0);
    std::vector<QStringView> v;
    ViewsOf(list, v);
    EncodeRun(encoded, v.data(), static_cast<int>(v.size()));
    InstallBuffer(encoded);
    m_flags = static_cast<std::uint16_t>(m_flags | HAS_ORIGINAL);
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
    encoded.clear();
    EncodeRun(encoded, cells, count);
    return NewEncodedInArena(arena, encoded, {}, number, data, state);
}

KQRow* KQRow::NewEncodedInArena(KQRowArena& arena, std::string_view cells,
                                std::string_view originals, int number, KQRowMark data,
                                std::uint32_t state)
{
    const std::size_t bytes = cells.size() + originals.size();
    const std::size_t total = sizeof(KQRow) + bytes;
    KQRow* row = nullptr;
    unsigned char* buffer = nullptr;
    if (total <= SMALL_LIMIT) {
        void* p = arena.AllocateSmall(total);
        row = new (p) KQRow;
        buffer = static_cast<unsigned char*>(p) + sizeof(KQRow);
    } else {
        row = new (arena.AllocateSmall(sizeof(KQRow))) KQRow;
        buffer = static_cast<unsigned char*>(arena.AllocateBuffer(bytes));
    }
    std::memcpy(buffer, cells.data(), cells.size());
    if (!originals.empty())
        std::memcpy(buffer + cells.size(), originals.data(), originals.size());
    row->m_flags = originals.empty() ? 0 : HAS_ORIGINAL;
    row->m_buf = buffer;
    row->m_number = number;
    row->m_data = data;
    row->SetState(state);
    return row;
}

// ---------------------------------------------------------------------------------- KQRowStore

KQRowStore::~KQRowStore()
{
    m_arena.Release();
}

KQRowStore::KQRowStore(KQRowStore&& other) noexcept
{
    m_arena.Adopt(other.m_arena);
    m_rows.swap(other.m_rows);
}

KQRowStore& KQRowStore::operator=(KQRowStore&& other) noexcept
{
    if (this != &other) {
        Clear();
        m_arena.Adopt(other.m_arena);
        m_rows.swap(other.m_rows);
    }
    return *this;
}

void KQRowStore::Clear()
{
    std::vector<KQRow*>().swap(m_rows);
    m_arena.Release();
    // The row index and whatever else the C library keeps goes back to the system too.
    malloc_trim(0);
}

void KQRowStore::Reserve(int rows)
{
    if (rows > 0)
        m_rows.reserve(static_cast<std::size_t>(rows));
}

KQRow* KQRowStore::NewRow(const QStringList* list, int number, KQRowMark data,
                          std::uint32_t state)
{
    if (!list || list->isEmpty())
        return nullptr;
    ViewsOf(list, m_views);
    return KQRow::NewInArena(m_arena, m_scratch, m_views.data(), static_cast<int>(m_views.size()),
                             number, data, state);
}

KQRow* KQRowStore::NewRowW(const KQWStringList* list, int number, KQRowMark data,
                           std::uint32_t state)
{
    const QStringList items = ItemsOf(list);
    return NewRow(&items, number, data, state);
}

int KQRowStore::AddRowCells(const QStringView* cells, int count, int number, KQRowMark data,
                            std::uint32_t state)
{
    if (!cells || count <= 0)
        return 0;
    // Room in the index first: a row that cannot be indexed is never made.
    if (m_rows.size() == m_rows.capacity())
        m_rows.reserve(std::max<std::size_t>(1024, m_rows.size() + m_rows.size() / 2));
    m_rows.push_back(KQRow::NewInArena(m_arena, m_scratch, cells, count, number, data, state));
    return 1;
}

int KQRowStore::AddEncodedRow(std::string_view cells, std::string_view originals, int number,
                              KQRowMark data, std::uint32_t state)
{
    if (cells.empty())
        return 0;
    if (m_rows.size() == m_rows.capacity())
        m_rows.reserve(std::max<std::size_t>(1024, m_rows.size() + m_rows.size() / 2));
    m_rows.push_back(KQRow::NewEncodedInArena(m_arena, cells, originals, number, data, state));
    return 1;
}

int KQRowStore::AddRow(const QStringList* list, int number, KQRowMark data, std::uint32_t state)
{
    if (!list || list->isEmpty())
        return 0;
    ViewsOf(list, m_views);
    return AddRowCells(m_views.data(), static_cast<int>(m_views.size()), number, data, state);
}

int KQRowStore::AddRowW(const KQWStringList* list, int number, KQRowMark data,
                        std::uint32_t state)
{
    const QStringList items = ItemsOf(list);
    return AddRow(&items, number, data, state);
}

void KQRowStore::Append(KQRowStore&& other)
{
    if (&other == this)
        return;
    m_rows.reserve(m_rows.size() + other.m_rows.size());
    m_arena.Adopt(other.m_arena);
    m_rows.insert(m_rows.end(), other.m_rows.begin(), other.m_rows.end());
    std::vector<KQRow*>().swap(other.m_rows);
}

KQRow* KQRowStore::GetRow(int row) const
{
    return row >= 0 && row < GetRowCount() ? m_rows[static_cast<std::size_t>(row)] : nullptr;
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

int KQRowStore::GetMaxCellLength(int column) const
{
    int longest = 0;
    for (const KQRow* r : m_rows)
        longest = std::max(longest, r->GetCellLength(column));
    return longest;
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
    PutVarint(prefix, out.size() - at);
    out.replace(at - 1, 1, prefix);
}

bool KQCellRun::Split(std::string_view run, std::vector<std::string_view>* cells)
{
    cells->clear();
    if (run.empty())
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(run.data());
    const auto* end = p + run.size();
    auto varint = [&](std::uint64_t* v) {
        *v = 0;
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
        if (!varint(&length) || length > static_cast<std::uint64_t>(end - p))
            return false;
        cells->emplace_back(reinterpret_cast<const char*>(p), static_cast<std::size_t>(length));
        p += length;
    }
    return p == end;
}
