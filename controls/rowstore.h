#pragma once
// The row store of the record grid: millions of rows of texts kept compactly. A row is one
// allocation (a 20-byte header followed by its cells); a cell is UTF-8 bytes behind a length
// prefix, so any text, an embedded NUL included, comes back exactly as it went in. Each cell
// also has a kind (text, NULL, bytes, not read) and, for a value read from SQLite, a storage
// class where the kind does not tell it, kept as four bits per cell by the rows that hold
// anything but texts. The rows of a store live in a private arena of mmap blocks that
// Clear gives back to the system at once. Past a threshold of kept rows the arena takes its new
// blocks from a temporary file, so that the rows no list shows can leave memory.

#include "core/lists/rowmark.h"
#include "core/wstringlist.h"
#include "kqrows_export.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class KQRowStore;

// A kind as AddEncodedRow takes it with the storage class of the cell's value (KQStorageClass).
constexpr KQRowCellKind KQCellKindWithClass(KQRowCellKind kind, KQStorageClass storageClass)
{
    return static_cast<KQRowCellKind>(static_cast<int>(kind) |
                                      static_cast<int>(storageClass) << 2);
}

// The folder of a store's file had no room for more rows (or the file could not be made there).
// A std::bad_alloc, so that code that gives up on a row when memory runs out gives up here too.
class KQROWS_EXPORT KQRowFileError : public std::bad_alloc
{
public:
    KQRowFileError(QString folder, std::uint64_t needed, int error);
    const char* what() const noexcept override { return m_what.constData(); }
    // The message for the user: the folder and the space needed.
    QString GetText() const { return QString::fromUtf8(m_what); }
    const QString& GetFolder() const { return m_folder; }
    std::uint64_t GetNeeded() const { return m_needed; }
    int GetErrno() const { return m_errno; }

private:
    QString m_folder;
    std::uint64_t m_needed = 0;
    int m_errno = 0;
    QByteArray m_what;
};

// Where the rows of big stores go: past threshold bytes of kept rows, new blocks live in a
// temporary file in folder (empty: the user's cache folder). The file is unlinked as soon as it
// is open, so nothing stays behind, even after a crash.
struct KQRowFileSettings
{
    static constexpr std::size_t KQ_DEFAULT_THRESHOLD = std::size_t(512) << 20;
    std::size_t threshold = KQ_DEFAULT_THRESHOLD;
    QString folder;

    // The program's settings (section "RowStore": "FileThresholdMB", default 512, a negative
    // value meaning the default; "FileFolder", default the cache folder).
    static KQROWS_EXPORT KQRowFileSettings Read();
};

// The private heap of a store: blocks of KQ_ARENA_BLOCK bytes, each aligned to its size so that
// a row header finds its arena from its own address; big cell buffers get mappings of their own.
// Allocation never fails quietly: it throws std::bad_alloc. A block of the temporary file is
// filled in memory and, once full, written to the file in one write and replaced at the same
// address by the file's pages, which are not resident until read.
class KQROWS_EXPORT KQRowArena
{
public:
    static constexpr std::size_t KQ_ARENA_BLOCK = std::size_t(2) << 20;
    // The most AllocateSmall gives; bigger buffers get mappings of their own.
    static constexpr std::size_t KQ_SMALL_LIMIT = KQ_ARENA_BLOCK / 8;

    KQRowArena() = default;
    ~KQRowArena();
    KQRowArena(const KQRowArena&) = delete;
    KQRowArena& operator=(const KQRowArena&) = delete;

    // Room for a row header and, when it is not too big, its buffer right behind it (at an
    // address that is a multiple of align: 4 for rows, the pointer size for the row index).
    void* AllocateSmall(std::size_t bytes, std::size_t align = 4);
    // A cell buffer of any size.
    void* AllocateBuffer(std::size_t bytes);
    // Unmaps every block and mapping.
    void Release();
    // Drops everything of this arena and takes over every block, mapping and the file of
    // another (which is left empty).
    void TakeOver(KQRowArena& other);
    // Lets the pages of a range that AllocateSmall gave (and that is filled for good) leave
    // memory when they belong to the file; nothing for rows kept in memory.
    void LetGoRange(const void* p, std::size_t bytes);
    // The last buffer AllocateBuffer gave is written and read: when it is a mapping of the file
    // of its own, its pages leave memory (any other p: nothing).
    void Written(const void* p);
    // Bytes mapped (what the arena costs in address space).
    std::size_t GetMappedBytes() const { return m_mapped; }

    // Where new blocks go once the arena holds the threshold's bytes.
    void SetFileSettings(const KQRowFileSettings& settings) { m_file = settings; }
    const KQRowFileSettings& GetFileSettings() const { return m_file; }
    // True once new blocks come from the temporary file.
    bool IsFileBacked() const { return m_fd >= 0; }
    // Bytes of the temporary file (0 without one).
    std::uint64_t GetFileBytes() const { return m_fileBytes; }
    // The folder of the temporary file: the setting's, or the user's cache folder.
    static QString FileFolder(const KQRowFileSettings& settings);

    // The arena whose block holds p (p must come from AllocateSmall).
    static KQRowArena* OwnerOf(const void* p);
    // The store the arena belongs to (null for an arena of its own).
    KQRowStore* GetStore() const { return m_store; }
    void SetStore(KQRowStore* store) { m_store = store; }

private:
    struct Mapping
    {
        void* base;
        std::size_t size;
        bool file = false;        // a range of the temporary file
        std::uint64_t offset = 0; // where in the file
    };
    // The start of every block: its arena and, for a block of the file, where it lies there.
    struct BlockHead
    {
        KQRowArena* owner;
        std::uint64_t fileOffset;
    };
    static constexpr std::uint64_t NOT_IN_FILE = ~std::uint64_t(0);
    void NewBlock();
    // Opens the temporary file (unlinked at once).
    void OpenFile();
    // Takes size more bytes of disk for the file (a full disk is an error here and never a
    // fault or a failed write later).
    void GrowFile(std::size_t size);
    // size bytes of the file, mapped at an address aligned to align.
    void* MapFromFile(std::size_t size, std::size_t align);
    // Lets the kernel drop the pages of a filled range of the file and write them out.
    void LetGo(const Mapping& range);
    // Writes a block filled in memory to its place in the file and maps the file there instead.
    void WriteOut(Mapping& block);

    std::vector<Mapping> m_blocks; // aligned blocks
    std::vector<Mapping> m_large;  // buffers of their own
    char* m_cur = nullptr;
    char* m_end = nullptr;
    std::size_t m_mapped = 0;
    KQRowStore* m_store = nullptr;
    KQRowFileSettings m_file;
    int m_fd = -1;
    std::uint64_t m_fileBytes = 0;
    // The last block belongs to the file but is filled in memory until it is full.
    bool m_staged = false;
};

// A row's cells in the store's encoded form, built by code that already has UTF-8 texts (a
// reader thread, say), so that adding the row to a store is one copy: a varint count, then per
// cell a varint length and the bytes.
struct KQROWS_EXPORT KQCellRun
{
    // Starts a run of count cells.
    static void Begin(std::string& out, int count);
    // Appends one cell.
    static void Add(std::string& out, std::string_view utf8);
    // Opens a cell whose bytes the caller then appends to out; Close puts its length in front.
    static std::size_t Open(std::string& out)
    {
        out.push_back(0);
        return out.size();
    }
    static void Close(std::string& out, std::size_t at)
    {
        const std::size_t length = out.size() - at;
        if (length < 0x80)
            out[at - 1] = static_cast<char>(length);
        else
            CloseLong(out, at);
    }
    // The cells of a run, in order; false when the run is empty or malformed.
    static bool Split(std::string_view run, std::vector<std::string_view>* cells);

private:
    // A cell whose length needs more than the one byte kept for it.
    static void CloseLong(std::string& out, std::size_t at);
};

// One row: its item data (the row mark), number, state word, image, cells with their kinds, and
// the original values of its key columns once they are stored. A row made by its users (on the
// stack, as a member) owns its buffer and survives the store it was copied from; rows of a store
// live in the store's arena and are never freed one by one.
#pragma pack(push, 4)
class KQROWS_EXPORT KQRow
{
public:
    KQRow() = default;
    KQRow(const KQRow& other);
    KQRow(KQRow&& other) noexcept;
    // The whole row: mark, number, state, image, cells with their kinds and original values (a
    // row assigned never keeps the key values of the row it was before). The target keeps its
    // own kind of storage.
    KQRow& operator=(const KQRow& other);
    KQRow& operator=(KQRow&& other) noexcept;
    ~KQRow();

    // Sets number, data and state and builds the cells; 0 (and no cells) for a missing or empty
    // list. Wide strings are UTF-16 as every QString; both forms store UTF-8.
    int InitFromStrings(const QStringList* list, int number, KQRowMark data, std::uint32_t state);
    int InitFromWideStrings(const KQWStringList* list, int number, KQRowMark data,
                            std::uint32_t state);

    // Replaces all cells with texts; a null or empty list leaves the row without cells. 1, or 0
    // for a row of a store whose arena is gone (cannot happen while the store lives).
    int SetCells(const QStringList* cells);
    int SetCells(const QStringView* cells, int count);
    // The other row's cells with their kinds (and nothing else); 0 for a missing row or one
    // without cells.
    int CopyCells(const KQRow* other);
    // Mark, number, state, image and cells of the other row; nothing for a missing one. A row
    // of its own also takes the other row's original values (it keeps no key values of another
    // row); a row of a store keeps its own.
    KQRow* CopyFrom(const KQRow* other);

    int GetCellCount() const;
    // The cell's text: null for a missing cell, empty (not null) for an empty one.
    QString GetCell(int column) const;
    // The cell's UTF-8 bytes; false for a missing cell.
    bool GetCellBytes(int column, std::string_view* bytes) const;
    // The cell's length in characters (UTF-16 units, as QString::size); 0 for a missing cell.
    int GetCellLength(int column) const;
    // What the cell holds; Text for a missing cell.
    KQRowCellKind GetCellKind(int column) const;
    // The SQLite storage class of the cell's value where its kind does not tell it; None for a
    // missing cell and for every other value.
    KQStorageClass GetCellClass(int column) const;
    // Appends every cell's text, in order (nothing for a null list).
    void GetCells(QStringList* list) const;
    // Replaces one cell, its kind and its storage class. A column at or past the cell count first
    // pads the row with empty text cells. 0 for a negative column.
    int SetCell(QStringView text, int column, KQRowCellKind kind = KQRowCellKind::Text,
                KQStorageClass storageClass = KQStorageClass::None);
    // Every empty cell becomes "[Null]", a NULL.
    void MarkNullCells();

    // The original key values, stored in the cells' form. 0 for a null or empty list.
    int SetOriginalValues(const QStringList* list);
    int SetOriginalValues(const KQWStringList* list);
    // Null without original values or for a column past them.
    QString GetOriginalCell(int column) const;
    int GetOriginalCount() const;

    KQRowMark GetData() const { return m_data; }
    void SetData(KQRowMark data) { m_data = data; }
    int GetNumber() const { return m_number; }
    void SetNumber(int number) { m_number = number; }
    std::uint32_t GetState() const { return m_state; }
    void SetState(std::uint32_t state) { m_state = static_cast<std::uint16_t>(state); }
    // The row's image index (-1 none; at most KQ_MAX_IMAGE).
    static constexpr int KQ_MAX_IMAGE = 4094;
    int GetImage() const { return (m_flags >> IMAGE_SHIFT) - 1; }
    // False (and no change) for an image outside -1 to KQ_MAX_IMAGE.
    bool SetImage(int image);

    // Drops cells and original values.
    void Free();

    // UTF-16 to UTF-8, lossless (the name is kept for callers that convert wide texts).
    static QByteArray AnsiFromWide(const char16_t* text);
    static QByteArray AnsiFromWide(QStringView text);

    // The bytes of the row's buffer (cells and original values), for the memory figures.
    std::size_t GetBufferSize() const;

private:
    friend class KQRowStore;
    // Flag bits; the image index + 1 fills the bits from IMAGE_SHIFT on.
    enum : std::uint16_t
    {
        STANDALONE = 1,
        HAS_ORIGINAL = 2,
        HAS_KINDS = 4,
        LISTED = 8, // in a store's row index: the store keeps its longest cells
        BUFFER_FLAGS = HAS_ORIGINAL | HAS_KINDS,
        IMAGE_SHIFT = 4
    };
    struct Parts;

    // Places a row header (and its buffer when it fits) in an arena.
    static KQRow* NewInArena(KQRowArena& arena, std::string& encoded, const QStringView* cells,
                             int count, int number, KQRowMark data, std::uint32_t state);
    // Places a row whose buffer is the parts given (kinds and originals may be empty).
    static KQRow* NewEncodedInArena(KQRowArena& arena, std::string_view cells,
                                    std::string_view kinds, std::string_view originals, int number,
                                    KQRowMark data, std::uint32_t state);
    // A listed copy of a row (of another store) in an arena: header, cells, kinds, originals.
    static KQRow* CopyIntoArena(KQRowArena& arena, const KQRow& other);
    // Installs a new buffer of cells, kinds and original values; flags tell which it holds.
    void InstallBuffer(std::string_view encoded, std::uint16_t bufferFlags);
    // A row of a store tells its store how its cells' lengths changed.
    void NoteCellLengths(std::string_view before, std::string_view after) const;
    unsigned char* AllocateBuffer(std::size_t bytes);
    void DropBuffer();
    // Everything but the buffer, from another row.
    void CopyHeader(const KQRow& other);
    // The whole row of another (the assignments).
    void Assign(const KQRow& other);
    // The parts of the buffer: the encoded run of cells (count prefix included), the kinds
    // (four bits a cell, empty for texts only) and the run of original values.
    Parts GetParts() const;
    std::string_view CellRun() const;
    std::string_view OriginalRun() const;

    unsigned char* m_buf = nullptr; // cells run, then the kinds, then the original values
    KQRowMark m_data = 0;
    std::int32_t m_number = 0;
    std::uint16_t m_state = 0;
    std::uint16_t m_flags = STANDALONE;
};
#pragma pack(pop)

// The row index of a store: the addresses of its rows in order, in chunks that come from the
// store's arena, so that the index grows without copying itself (only a first chunk that is not
// whole yet is copied as it grows) and, past the arena's threshold, lives in the file with the
// rows (a filled chunk leaves memory like a filled block).
class KQROWS_EXPORT KQRowIndex
{
public:
    static constexpr int KQ_CHUNK_SHIFT = 15;
    static constexpr std::size_t KQ_CHUNK_ROWS = std::size_t(1) << KQ_CHUNK_SHIFT;

    std::size_t Size() const { return m_size; }
    KQRow* At(std::size_t i) const
    {
        return m_chunks[i >> KQ_CHUNK_SHIFT][i & (KQ_CHUNK_ROWS - 1)];
    }
    // Room for one more row (a failure leaves the index as it was).
    void MakeRoom(KQRowArena& arena)
    {
        if (m_size == m_capacity)
            Grow(arena, m_size + 1);
    }
    // Room for rows in all, as far as the first chunk goes (the later chunks are made as needed).
    void Reserve(KQRowArena& arena, std::size_t rows);
    // Appends a row; MakeRoom came first.
    void Push(KQRowArena& arena, KQRow* row)
    {
        KQRow** chunk = m_chunks[m_size >> KQ_CHUNK_SHIFT];
        chunk[m_size & (KQ_CHUNK_ROWS - 1)] = row;
        if ((++m_size & (KQ_CHUNK_ROWS - 1)) == 0)
            arena.LetGoRange(chunk, KQ_CHUNK_ROWS * sizeof(KQRow*));
    }
    // Takes count rows from first on out of the index.
    void Erase(std::size_t first, std::size_t count);
    // Keeps the first size rows only.
    void Truncate(std::size_t size) { m_size = std::min(size, m_size); }
    // Forgets every chunk (their memory goes with the arena's).
    void Forget();
    void Swap(KQRowIndex& other) noexcept;
    // The bytes of the chunk table (the chunks are counted with the arena).
    std::size_t GetTableBytes() const { return m_chunks.capacity() * sizeof(KQRow**); }

private:
    void Grow(KQRowArena& arena, std::size_t rows);

    std::vector<KQRow**> m_chunks;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

// The rows of one grid, in order. The store keeps the longest cell of each column as rows are
// added and their cells change, so that sizing a column never reads the rows.
class KQROWS_EXPORT KQRowStore
{
public:
    KQRowStore();
    ~KQRowStore();
    KQRowStore(const KQRowStore&) = delete;
    KQRowStore& operator=(const KQRowStore&) = delete;
    KQRowStore(KQRowStore&& other) noexcept;
    KQRowStore& operator=(KQRowStore&& other) noexcept;

    // Drops every row at once and gives the memory back.
    void Clear();
    // Room in the row index for so many rows in all.
    void Reserve(int rows);

    // A new row in this store's arena that is not appended; null for a missing or empty list.
    KQRow* NewRow(const QStringList* list, int number, KQRowMark data, std::uint32_t state);
    KQRow* NewRowW(const KQWStringList* list, int number, KQRowMark data, std::uint32_t state);
    // Appends a row: 1, or 0 for a missing or empty list.
    int AddRow(const QStringList* list, int number, KQRowMark data, std::uint32_t state);
    int AddRowW(const KQWStringList* list, int number, KQRowMark data, std::uint32_t state);
    int AddRowCells(const QStringView* cells, int count, int number, KQRowMark data,
                    std::uint32_t state);
    // Appends a row from runs of KQCellRun: its cells with their kinds (one per cell in order,
    // each with its storage class through KQCellKindWithClass; missing ones and an empty list
    // are texts) and, when not empty, its original values. 1, or
    // 0 for a run without cells.
    int AddEncodedRow(std::string_view cells, std::span<const KQRowCellKind> kinds,
                      std::string_view originals, int number, KQRowMark data, std::uint32_t state);
    int AddEncodedRow(std::string_view cells, std::string_view originals, int number,
                      KQRowMark data, std::uint32_t state)
    {
        return AddEncodedRow(cells, {}, originals, number, data, state);
    }
    // Appends every row of another store (a batch a reader filled), packed into this store's
    // own blocks, so that memory follows the rows and they go to the file past the threshold
    // like any others. The other store is left empty; if this store cannot take them all (no
    // memory, a full disk) it throws, keeping its own rows as they were and the other's rows.
    void Append(KQRowStore&& other);
    // Takes count rows from first on out of the row index (their memory goes with Clear). False
    // for a range outside the rows.
    bool RemoveRows(int first, int count);

    int GetRowCount() const { return static_cast<int>(m_rows.Size()); }
    KQRow* GetRow(int row) const;
    int SetRowState(int row, std::uint32_t state);
    int SetOriginalValues(const QStringList* list, int row);
    int SetOriginalValues(const KQWStringList* list, int row);
    // The longest cell of a column in characters; rows without that column count as 0. Kept as
    // rows come and cells change (a KQRow of the store tells its store); the rows are read again
    // only after the longest cell of the column got shorter or went.
    int GetMaxCellLength(int column) const;

    std::size_t GetMappedBytes() const { return m_arena.GetMappedBytes(); }
    // Where the rows go past a threshold; a new store takes the program's settings.
    void SetFileSettings(const KQRowFileSettings& settings) { m_arena.SetFileSettings(settings); }
    // The settings new stores take (the program sets them from its options at start).
    static void SetDefaultFileSettings(const KQRowFileSettings& settings);
    static KQRowFileSettings GetDefaultFileSettings();
    // True once the store's new rows go to its temporary file.
    bool IsFileBacked() const { return m_arena.IsFileBacked(); }
    std::uint64_t GetFileBytes() const { return m_arena.GetFileBytes(); }
    // What the kept rows cost: the arena's blocks (cells, original values and the row index's
    // chunks) and the index's chunk table.
    std::size_t GetKeptBytes() const { return m_arena.GetMappedBytes() + m_rows.GetTableBytes(); }

private:
    friend class KQRow;
    // Appends a row made in the arena to the index and counts its cells' lengths.
    void List(KQRow* row);
    // A listed row's cell changed from one length to another (-1: no such cell).
    void CellLengthChanged(int column, int before, int after);

    KQRowArena m_arena;
    KQRowIndex m_rows;
    // Per column the longest cell in characters; -1 when it must be counted again.
    mutable std::vector<int> m_longest;
    // Working room of the row being added (a store is used by one thread at a time).
    std::vector<QStringView> m_views;
    std::string m_scratch;
};
