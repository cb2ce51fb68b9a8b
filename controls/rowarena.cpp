// The row store's arena: blocks of anonymous memory, and past a threshold blocks of a temporary
// file that nobody else can see; and the row index whose chunks come from it.

#include "controls/rowstore.h"

#include "core/settings/settings.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <random>
#include <utility>

namespace {

// An address range of size bytes aligned to align, reserved but not usable yet.
void* ReserveAligned(std::size_t size, std::size_t align)
{
    void* raw =
        mmap(nullptr, size + align, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + align - 1) & ~(std::uintptr_t(align) - 1);
    if (aligned > start)
        munmap(raw, aligned - start);
    const std::uintptr_t tail = start + size + align - (aligned + size);
    if (tail)
        munmap(reinterpret_cast<void*>(aligned + size), tail);
    return reinterpret_cast<void*>(aligned);
}

// A mapping of size bytes aligned to align. With soon (blocks after a store's first, which fill
// up soon anyway) the block is asked for as one huge page where the system offers them (one
// fault instead of one per page, which matters most under virtual machines), otherwise its pages
// are made at once.
void* MapAligned(std::size_t size, std::size_t align, bool soon)
{
    const auto aligned = reinterpret_cast<std::uintptr_t>(ReserveAligned(size, align));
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

std::size_t PageSize()
{
    static const std::size_t size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return size;
}

void* MapPlain(std::size_t size)
{
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    return p;
}

} // namespace

// ---------------------------------------------------------------------------------- KQRowArena

KQRowFileError::KQRowFileError(QString folder, std::uint64_t needed, int error)
    : m_folder(std::move(folder)), m_needed(needed), m_errno(error)
{
    const double mb = static_cast<double>(needed) / (1024.0 * 1024.0);
    QString text;
    if (error == ENOSPC || error == EFBIG || error == EDQUOT)
        text = QStringLiteral("There is not enough free space in the folder \"%1\" for the rows "
                              "of the comparison: %2 MB more are needed.")
                   .arg(QDir::toNativeSeparators(m_folder), QString::number(mb, 'f', 1));
    else
        text = QStringLiteral("The rows of the comparison could not be kept in a temporary file "
                              "in the folder \"%1\" (%2 MB needed): %3")
                   .arg(QDir::toNativeSeparators(m_folder), QString::number(mb, 'f', 1),
                        QString::fromLocal8Bit(std::strerror(error)));
    m_what = text.toUtf8();
}

KQRowFileSettings KQRowFileSettings::Read()
{
    KQRowFileSettings s;
    const int mb = KQGetSettingInt(QStringLiteral("RowStore"), QStringLiteral("FileThresholdMB"),
                                   static_cast<int>(KQ_DEFAULT_THRESHOLD >> 20), 0);
    if (mb >= 0)
        s.threshold = static_cast<std::size_t>(mb) << 20;
    s.folder =
        KQGetSettingString(QStringLiteral("RowStore"), QStringLiteral("FileFolder"), QString(), 0)
            .trimmed();
    return s;
}

KQRowArena::~KQRowArena()
{
    Release();
}

QString KQRowArena::FileFolder(const KQRowFileSettings& settings)
{
    if (!settings.folder.isEmpty())
        return settings.folder;
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}

void KQRowArena::OpenFile()
{
    const QString folder = FileFolder(m_file);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        throw KQRowFileError(folder, KQ_ARENA_BLOCK, ENOENT);
    // A name nobody else has (O_EXCL refuses any that exists), removed from the folder at once:
    // the file lives only as long as the arena holds it open or mapped.
    std::random_device seed;
    std::mt19937_64 random((std::uint64_t(seed()) << 32) ^ seed() ^ std::uint64_t(getpid()));
    int fd = -1;
    int error = EEXIST;
    QByteArray path;
    for (int attempt = 0; attempt < 100 && fd < 0 && error == EEXIST; ++attempt) {
        path = QFile::encodeName(folder + QStringLiteral("/rows-") + QString::number(random(), 36) +
                                 QStringLiteral(".tmp"));
        fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        error = fd < 0 ? errno : 0;
    }
    if (fd < 0)
        throw KQRowFileError(folder, KQ_ARENA_BLOCK, error);
    ::unlink(path.constData());
    m_fd = fd;
    m_fileBytes = 0;
}

void KQRowArena::GrowFile(std::size_t size)
{
    // The space is taken now, so that a full disk shows here and never as a fault or a failed
    // write later.
    const int grown =
        posix_fallocate(m_fd, static_cast<off_t>(m_fileBytes), static_cast<off_t>(size));
    if (grown != 0) {
        // What was added past the rows already kept goes again.
        if (ftruncate(m_fd, static_cast<off_t>(m_fileBytes)) != 0) {
            // Nothing more to do: the space goes with the file.
        }
        throw KQRowFileError(FileFolder(m_file), size, grown);
    }
}

void* KQRowArena::MapFromFile(std::size_t size, std::size_t align)
{
    GrowFile(size);
    void* at = ReserveAligned(size, align);
    void* p = mmap(at, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, m_fd,
                   static_cast<off_t>(m_fileBytes));
    if (p == MAP_FAILED) {
        const int error = errno;
        munmap(at, size);
        throw KQRowFileError(FileFolder(m_file), size, error);
    }
    m_fileBytes += size;
    return p;
}

void KQRowArena::LetGo(const Mapping& range)
{
    // The pages are the file's: unmapped first (one flush of the address translations for the
    // range, where writing out pages that are still mapped would flush them page by page on
    // every processor the program runs on), then written out from the page cache; they come
    // back from it or the file when a list shows their rows again.
    madvise(range.base, range.size, MADV_DONTNEED);
    sync_file_range(m_fd, static_cast<off_t>(range.offset), static_cast<off_t>(range.size),
                    SYNC_FILE_RANGE_WRITE);
}

void KQRowArena::WriteOut(Mapping& block)
{
    m_staged = false;
    const char* data = static_cast<const char*>(block.base);
    std::size_t done = 0;
    int error = 0;
    while (done < block.size && !error) {
        const ssize_t n =
            pwrite(m_fd, data + done, block.size - done, static_cast<off_t>(block.offset + done));
        if (n > 0)
            done += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EINTR)
            error = errno;
        else if (n == 0)
            error = EIO;
    }
    if (!error) {
        // The file's pages take the block's place at the same address (the rows' addresses
        // stay); they are not mapped until read, so the block leaves memory here.
        void* p = mmap(block.base, block.size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, m_fd,
                       static_cast<off_t>(block.offset));
        if (p == MAP_FAILED)
            error = errno;
    }
    if (error) {
        // The block stays in memory with every row whole; the rows to come have no room.
        block.file = false;
        static_cast<BlockHead*>(block.base)->fileOffset = NOT_IN_FILE;
        throw KQRowFileError(FileFolder(m_file), block.size - done, error);
    }
    sync_file_range(m_fd, static_cast<off_t>(block.offset), static_cast<off_t>(block.size),
                    SYNC_FILE_RANGE_WRITE);
}

void KQRowArena::NewBlock()
{
    if (m_fd < 0 && m_mapped >= m_file.threshold)
        OpenFile();
    bool file = false;
    std::uint64_t offset = NOT_IN_FILE;
    if (m_fd >= 0) {
        // The block being left is full: it goes to the file in one write.
        if (m_staged)
            WriteOut(m_blocks.back());
        // A block of the file is filled in memory first (no fault per page of the file).
        GrowFile(KQ_ARENA_BLOCK);
        file = true;
        offset = m_fileBytes;
        m_fileBytes += KQ_ARENA_BLOCK;
    }
    void* b = nullptr;
    try {
        b = MapAligned(KQ_ARENA_BLOCK, KQ_ARENA_BLOCK, !m_blocks.empty());
    } catch (const std::bad_alloc&) {
        if (file) {
            m_fileBytes -= KQ_ARENA_BLOCK;
            if (ftruncate(m_fd, static_cast<off_t>(m_fileBytes)) != 0) {
                // The space goes with the file.
            }
        }
        throw;
    }
    m_blocks.push_back({b, KQ_ARENA_BLOCK, file, file ? offset : 0});
    m_staged = file;
    m_mapped += KQ_ARENA_BLOCK;
    *static_cast<BlockHead*>(b) = {this, offset};
    m_cur = static_cast<char*>(b) + sizeof(BlockHead);
    m_end = static_cast<char*>(b) + KQ_ARENA_BLOCK;
}

void* KQRowArena::AllocateSmall(std::size_t bytes, std::size_t align)
{
    bytes = (bytes + 3) & ~std::size_t(3);
    if (bytes > KQ_SMALL_LIMIT)
        throw std::bad_alloc();
    const auto padding = [this, align] {
        return (align - reinterpret_cast<std::uintptr_t>(m_cur) % align) % align;
    };
    if (!m_cur || static_cast<std::size_t>(m_end - m_cur) < bytes + padding()) {
        // The address list must have room before the block exists, so that a failure of either
        // leaves nothing unowned.
        m_blocks.reserve(m_blocks.size() + 1);
        NewBlock();
    }
    // A new block's first free byte is aligned for any of these.
    m_cur += padding();
    void* p = m_cur;
    m_cur += bytes;
    return p;
}

void* KQRowArena::AllocateBuffer(std::size_t bytes)
{
    if (bytes <= KQ_SMALL_LIMIT)
        return AllocateSmall(bytes);
    m_large.reserve(m_large.size() + 1);
    if (m_fd < 0 && m_mapped + bytes > m_file.threshold)
        OpenFile();
    if (m_fd >= 0) {
        const std::size_t page = PageSize();
        const std::size_t size = (bytes + page - 1) & ~(page - 1);
        const std::uint64_t offset = m_fileBytes;
        void* p = MapFromFile(size, page);
        m_large.push_back({p, size, true, offset});
        m_mapped += size;
        return p;
    }
    void* p = MapPlain(bytes);
    m_large.push_back({p, bytes});
    m_mapped += bytes;
    return p;
}

void KQRowArena::Written(const void* p)
{
    if (m_fd < 0 || m_large.empty() || m_large.back().base != p || !m_large.back().file)
        return;
    LetGo(m_large.back());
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
    // With its mappings gone, closing the file gives its space back at once.
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_fileBytes = 0;
    m_staged = false;
}

void KQRowArena::TakeOver(KQRowArena& other)
{
    if (&other == this)
        return;
    Release();
    m_blocks.swap(other.m_blocks);
    m_large.swap(other.m_large);
    for (const Mapping& m : m_blocks)
        static_cast<BlockHead*>(m.base)->owner = this;
    m_cur = std::exchange(other.m_cur, nullptr);
    m_end = std::exchange(other.m_end, nullptr);
    m_mapped = std::exchange(other.m_mapped, 0);
    m_fd = std::exchange(other.m_fd, -1);
    m_fileBytes = std::exchange(other.m_fileBytes, 0);
    m_staged = std::exchange(other.m_staged, false);
    m_file = other.m_file;
}

void KQRowArena::LetGoRange(const void* p, std::size_t bytes)
{
    if (m_fd < 0 || bytes == 0)
        return;
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t base = at & ~(std::uintptr_t(KQ_ARENA_BLOCK) - 1);
    const std::uint64_t offset = reinterpret_cast<const BlockHead*>(base)->fileOffset;
    // A block still filled in memory takes the range to the file when it is written out.
    if (offset == NOT_IN_FILE ||
        (m_staged && reinterpret_cast<std::uintptr_t>(m_blocks.back().base) == base))
        return;
    const std::uintptr_t page = PageSize();
    const std::uintptr_t first = at & ~(page - 1);
    const std::uintptr_t last =
        std::min((at + bytes + page - 1) & ~(page - 1), base + KQ_ARENA_BLOCK);
    LetGo({reinterpret_cast<void*>(first), last - first, true, offset + (first - base)});
}

KQRowArena* KQRowArena::OwnerOf(const void* p)
{
    const auto base = reinterpret_cast<std::uintptr_t>(p) & ~(std::uintptr_t(KQ_ARENA_BLOCK) - 1);
    return *reinterpret_cast<KQRowArena* const*>(base);
}

// ---------------------------------------------------------------------------------- KQRowIndex

void KQRowIndex::Grow(KQRowArena& arena, std::size_t rows)
{
    if (rows <= m_capacity)
        return;
    if (m_capacity < KQ_CHUNK_ROWS) {
        // The first chunk grows (a copy of at most a chunk) until it is whole, so that a store
        // of a few rows has a small index.
        const std::size_t capacity =
            std::min(KQ_CHUNK_ROWS, std::max({rows, m_capacity * 2, std::size_t(64)}));
        m_chunks.reserve(1);
        auto* chunk =
            static_cast<KQRow**>(arena.AllocateSmall(capacity * sizeof(KQRow*), alignof(KQRow*)));
        if (m_size)
            std::memcpy(chunk, m_chunks[0], m_size * sizeof(KQRow*));
        if (m_chunks.empty())
            m_chunks.push_back(chunk);
        else
            m_chunks[0] = chunk;
        m_capacity = capacity;
        return;
    }
    while (m_capacity < rows) {
        m_chunks.reserve(m_chunks.size() + 1);
        m_chunks.push_back(static_cast<KQRow**>(
            arena.AllocateSmall(KQ_CHUNK_ROWS * sizeof(KQRow*), alignof(KQRow*))));
        m_capacity += KQ_CHUNK_ROWS;
    }
}

void KQRowIndex::Reserve(KQRowArena& arena, std::size_t rows)
{
    Grow(arena, std::min(rows, KQ_CHUNK_ROWS));
}

void KQRowIndex::Erase(std::size_t first, std::size_t count)
{
    if (count == 0 || first >= m_size)
        return;
    count = std::min(count, m_size - first);
    for (std::size_t i = first; i + count < m_size; ++i)
        m_chunks[i >> KQ_CHUNK_SHIFT][i & (KQ_CHUNK_ROWS - 1)] = At(i + count);
    m_size -= count;
}

void KQRowIndex::Forget()
{
    std::vector<KQRow**>().swap(m_chunks);
    m_size = m_capacity = 0;
}

void KQRowIndex::Swap(KQRowIndex& other) noexcept
{
    m_chunks.swap(other.m_chunks);
    std::swap(m_size, other.m_size);
    std::swap(m_capacity, other.m_capacity);
}
