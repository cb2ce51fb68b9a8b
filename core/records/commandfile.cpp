/*
 * Writes command records to a device in large blocks and reads them back one at a time. On the way
 * out a command is serialized onto a pending buffer; when the next record would not fit, the block
 * goes to the device, directly or through a second thread that holds one block at a time. The
 * first failure stops the writer for good. On the way in, a buffer is filled until it holds one
 * whole record, whose header is checked against the rest of the file before the record is decoded.
 */
#include "core/records/commandfile.h"

#include <QFileDevice>
#include <QIODevice>
#include <QtEndian>

#include <fcntl.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

// ---------------------------------------------------------------------------------------------
// KQCommandFileWriter

namespace {

// Writes all bytes, going on after short writes; answers how many reached the device.
qint64 WriteAll(QIODevice* device, const char* data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const qint64 n = device->write(data + done, size - done);
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

} // namespace

// The thread that writes the full blocks, and the one block it holds.
struct KQCommandFileWriter::Background
{
    std::thread thread;
    // Guards the fields below, except that block and firstRecord belong to the thread while busy
    // is true: it reads them without the lock, and the caller leaves them alone until busy is
    // false again.
    std::mutex mutex;
    std::condition_variable changed;
    QByteArray block;
    qint64 firstRecord = 0;
    bool busy = false; // a block is handed over and not yet written
    bool quit = false;
    bool failed = false;
    qint64 failedRecord = -1;
    QString error;
};

KQCommandFileWriter::KQCommandFileWriter(QIODevice* device, qsizetype bufferSize)
    : m_device(device), m_bufferSize(qMax<qsizetype>(bufferSize, KQRecordHeader::kSize))
{
}

KQCommandFileWriter::~KQCommandFileWriter()
{
    // The last block must be handed over before quit is set. The join is needed because destroying
    // a std::thread that is still joinable ends the program.
    WritePending();
    if (m_background) {
        WaitForBackground();
        {
            const std::lock_guard<std::mutex> lock(m_background->mutex);
            m_background->quit = true;
        }
        m_background->changed.notify_all();
        m_background->thread.join();
    }
}

void KQCommandFileWriter::SetBackgroundWrites()
{
    if (m_background || m_records > 0)
        return;
    m_background = std::make_unique<Background>();
    Background* b = m_background.get();
    b->thread = std::thread([this, b] {
        std::unique_lock<std::mutex> lock(b->mutex);
        for (;;) {
            b->changed.wait(lock, [b] { return b->busy || b->quit; });
            // busy is tested before quit, so a block already handed over is written even when both
            // are set.
            if (!b->busy)
                return;
            lock.unlock();
            QString error;
            qint64 failedRecord = -1;
            // The outcome goes through locals into the shared fields and not through Fail, because
            // the caller's thread reads m_failed and m_error without a lock.
            const bool ok = WriteBlock(b->block, b->firstRecord, &error, &failedRecord);
            lock.lock();
            if (!ok && !b->failed) {
                b->failed = true;
                b->failedRecord = failedRecord;
                b->error = error;
            }
            b->busy = false;
            b->changed.notify_all();
        }
    });
}

bool KQCommandFileWriter::WaitForBackground()
{
    if (!m_background)
        return !m_failed;
    Background* b = m_background.get();
    std::unique_lock<std::mutex> lock(b->mutex);
    // Once busy is false the thread is idle and the caller may use the device itself. A failure is
    // copied into the writer's own fields here, on the caller's thread.
    b->changed.wait(lock, [b] { return !b->busy; });
    if (b->failed)
        Fail(b->failedRecord, b->error);
    return !m_failed;
}

bool KQCommandFileWriter::Refuse(const KQSqlCommandInfo& command)
{
    // The records accepted before are whole: they still reach the device, and nothing after.
    WritePending();
    const QString reason = command.GetUnwritableReason();
    // m_records is the index of the refused record, as it was not counted. If WritePending has
    // just failed, that earlier failure stays, since Fail keeps the first one.
    Fail(m_records, reason.isEmpty()
                        ? QStringLiteral("The command record cannot be built")
                        : QStringLiteral("The command record cannot be built: ") + reason);
    return false;
}

void KQCommandFileWriter::Fail(qint64 record, const QString& error)
{
    if (m_failed)
        return;
    m_failed = true;
    m_failedRecord = record;
    m_error = error;
}

bool KQCommandFileWriter::Write(const KQSqlCommandInfo& command)
{
    if (m_failed)
        return false;
    if (!m_device || !m_device->isWritable()) {
        Fail(m_records, QStringLiteral("The command file is not open for writing"));
        return false;
    }
    const qint64 size = command.GetSerializedSize();
    // With the default buffer of 262144 bytes, 262000 pending and a record of 200, the sum 262200
    // is too large: the pending bytes go out first and the record opens the next block. A block
    // thus holds whole records, which WriteBlock relies on.
    if (m_pending.size() + size > m_bufferSize && !WritePending())
        return false;
    // Nothing is pending here: if anything was, a record of this size has just forced it out, so
    // the order of the records holds.
    if (size >= m_bufferSize) {
        // A record larger than the buffer goes straight to the device (after the block being
        // written in the background).
        if (!WaitForBackground())
            return false;
        if (!command.Serialize(m_record))
            return Refuse(command);
        QString error;
        qint64 failedRecord = -1;
        if (!WriteBlock(m_record, m_records, &error, &failedRecord)) {
            Fail(failedRecord, error);
            return false;
        }
    } else {
        if (m_pending.isEmpty()) {
            m_pendingFirstRecord = m_records;
            if (m_pending.capacity() < m_bufferSize)
                m_pending.reserve(m_bufferSize);
        }
        // A failed AppendTo leaves m_pending as it was, so Refuse still writes whole records only.
        if (!command.AppendTo(m_pending))
            return Refuse(command);
    }
    ++m_records;
    m_bytesAccepted += size;
    return true;
}

bool KQCommandFileWriter::WritePending()
{
    if (m_failed)
        return false;
    if (m_pending.isEmpty())
        return true;
    if (m_background) {
        // The block goes to the thread; its buffer of the block before comes back empty.
        if (!WaitForBackground())
            return false;
        Background* b = m_background.get();
        {
            const std::lock_guard<std::mutex> lock(b->mutex);
            std::swap(b->block, m_pending);
            b->firstRecord = m_pendingFirstRecord;
            b->busy = true;
        }
        b->changed.notify_all();
        m_pending.resize(0);
        // The bytes are only handed over; a failure to write them shows at the next
        // WaitForBackground.
        return true;
    }
    QString error;
    qint64 failedRecord = -1;
    const bool ok = WriteBlock(m_pending, m_pendingFirstRecord, &error, &failedRecord);
    m_pending.resize(0);
    if (!ok)
        Fail(failedRecord, error);
    return ok;
}

bool KQCommandFileWriter::WriteBlock(const QByteArray& block, qint64 first, QString* error,
                                     qint64* failedRecord)
{
    const qint64 written = m_device ? WriteAll(m_device, block.constData(), block.size()) : 0;
    if (written != block.size()) {
        // Find the first record that did not reach the device whole.
        qint64 record = first;
        if (written > 0) {
            // Steps from record to record by the length field at byte 4 of each header. With
            // records of 100, 150 and 80 bytes, first 7 and 260 bytes written, two records are
            // whole (at becomes 250, record becomes 9) and the loop ends, so 9 is the failed
            // record.
            qint64 at = 0;
            while (at + KQRecordHeader::kSize <= written) {
                const qint64 size = KQRecordHeader::kSize +
                                    qFromLittleEndian<std::int32_t>(block.constData() + at + 4);
                if (at + size > written)
                    break;
                at += size;
                ++record;
            }
        }
        *failedRecord = record;
        *error = m_device ? m_device->errorString()
                          : QStringLiteral("The command file is not open for writing");
        return false;
    }
    m_bytesWritten += written;
    StartWriteBack(m_bytesWritten);
    return true;
}

void KQCommandFileWriter::StartWriteBack(qint64 written)
{
    // A large file is handed to the disk while it is written: the system would otherwise keep
    // it all in memory until the file is synced when it is committed, and that sync would then
    // wait for the whole file. Only starts the writes; nothing waits for them here.
    if (written - m_writeBackAt < kWriteBackStep)
        return;
    m_writeBackAt = written;
    auto* file = qobject_cast<QFileDevice*>(m_device);
    if (!file || file->handle() < 0 || !file->flush())
        return; // a failed flush is reported by the next write or Flush()
    // The flush above comes first because sync_file_range sees just what the system already holds.
    // pos() is a position in the file, which for an append differs from the count in written. The
    // call's result is ignored, as nothing here depends on an early start of the disk writes.
    const qint64 end = file->pos();
    if (end > m_writeBackFrom)
        ::sync_file_range(file->handle(), m_writeBackFrom, end - m_writeBackFrom,
                          SYNC_FILE_RANGE_WRITE);
    m_writeBackFrom = end;
}

bool KQCommandFileWriter::Flush()
{
    // Waiting is needed even after WritePending succeeds: it may have just handed the last block
    // to the thread, which must be done before file->flush() touches the device.
    if (!WritePending() || !WaitForBackground())
        return false;
    if (auto* file = qobject_cast<QFileDevice*>(m_device)) {
        if (!file->flush()) {
            Fail(m_records, file->errorString());
            return false;
        }
    }
    return !m_failed;
}

// ---------------------------------------------------------------------------------------------
// KQCommandFileReader

KQCommandFileReader::KQCommandFileReader(QIODevice* device, qsizetype bufferSize)
    : m_device(device), m_bufferSize(qMax<qsizetype>(bufferSize, 2 * KQRecordHeader::kSize))
{
    // An unreadable device leaves the size at 0. ReadNext tests for that before it tests for the
    // end, so it is not taken for an empty file.
    if (m_device && m_device->isReadable())
        m_fileSize = qMax<qint64>(0, m_device->size() - m_device->pos());
}

KQCommandFileReader::Result KQCommandFileReader::Corrupt(const QString& why)
{
    m_finished = true;
    m_lastResult = Result::Corrupted;
    // m_consumed moves only past decoded records, so it is the start of the refused one.
    m_corruptOffset = m_consumed;
    m_error = why;
    return Result::Corrupted;
}

// Makes at least needed bytes available in one piece from m_begin on. Data may move, so pointers
// into m_buffer do not outlive a call.
bool KQCommandFileReader::Fill(qsizetype needed)
{
    if (m_end - m_begin >= needed)
        return true;
    // Move what is left to the front, and grow the buffer for a record larger than it (the
    // caller has checked the size against the rest of the file).
    const qsizetype left = m_end - m_begin;
    const qsizetype capacity = qMax(m_bufferSize, needed);
    if (m_buffer.size() < capacity) {
        QByteArray bigger(capacity, Qt::Uninitialized);
        if (left > 0)
            std::memcpy(bigger.data(), m_buffer.constData() + m_begin, static_cast<size_t>(left));
        m_buffer = bigger;
    } else if (left > 0 && m_begin > 0) {
        std::memmove(m_buffer.data(), m_buffer.constData() + m_begin, static_cast<size_t>(left));
    }
    m_begin = 0;
    m_end = left;
    while (m_end < needed) {
        const qint64 got = m_device->read(m_buffer.data() + m_end, m_buffer.size() - m_end);
        if (got <= 0)
            return false;
        m_end += static_cast<qsizetype>(got);
    }
    return true;
}

KQCommandFileReader::Result KQCommandFileReader::ReadNext(KQSqlCommandInfo& command)
{
    if (m_finished)
        return m_lastResult;
    if (!m_device || !m_device->isReadable())
        return Corrupt(QStringLiteral("The command file is not open for reading"));

    const qint64 rest = m_fileSize - m_consumed;
    if (rest == 0) {
        m_finished = true;
        m_lastResult = Result::End;
        return Result::End;
    }
    if (rest < KQRecordHeader::kSize)
        return Corrupt(QStringLiteral("The file ends inside a record header"));
    try {
        if (!Fill(KQRecordHeader::kSize))
            return Corrupt(m_device->errorString());
        const KQRecordHeader header = KQRecordHeader::Read(m_buffer.constData() + m_begin);
        if (header.type != KQ_SQL_COMMAND_HEADER)
            return Corrupt(QStringLiteral("A record header of type %1").arg(header.type));
        // The payload must at least hold the header of the text part. With 120 bytes left, a
        // length of up to 100 passes. Checking before Fill keeps a bad length from growing the
        // buffer beyond the size of the file.
        if (header.length < KQRecordHeader::kSize || header.length > rest - KQRecordHeader::kSize)
            return Corrupt(QStringLiteral("A record of %1 bytes with %2 bytes left in the file")
                               .arg(header.length)
                               .arg(rest - KQRecordHeader::kSize));
        const qsizetype recordSize = KQRecordHeader::kSize + header.length;
        if (!Fill(recordSize))
            return Corrupt(m_device->errorString());
        // Taken after the second Fill, which may have moved the bytes. command copies what it
        // keeps, so the view need not outlive this call.
        const QByteArrayView payload(m_buffer.constData() + m_begin + KQRecordHeader::kSize,
                                     header.length);
        if (!command.Deserialize(&header, payload))
            return Corrupt(QStringLiteral("A record that does not decode"));
        m_begin += recordSize;
        m_consumed += recordSize;
        ++m_records;
    } catch (const std::bad_alloc&) {
        return Corrupt(QStringLiteral("Not enough memory for a record"));
    }
    m_lastResult = Result::Record;
    return Result::Record;
}
