#pragma once
// Command files (".bsq"): command records one after the other from the first byte to the last,
// with no file header, separator or trailer. Files grow by appending (a backup into an existing
// file adds its records after the ones there).

#include "kqcore_export.h"

#include "core/records/sqlcommandinfo.h"

#include <QByteArray>
#include <QString>

#include <memory>

class QIODevice;

// Appends whole records to a device that the caller opened for writing (and positioned, for an
// append at its end). Records are collected in the writer's own buffer and written in large
// blocks, whatever the device's own buffering. After the first failed write the writer refuses
// every further record, so that a file never holds records after a gap.
class KQCORE_EXPORT KQCommandFileWriter
{
public:
    static constexpr qsizetype kDefaultBufferSize = 256 * 1024;

    explicit KQCommandFileWriter(QIODevice* device, qsizetype bufferSize = kDefaultBufferSize);
    // Writes what is still buffered (a failure there is only remembered: call Flush to see it).
    ~KQCommandFileWriter();
    KQCommandFileWriter(const KQCommandFileWriter&) = delete;
    KQCommandFileWriter& operator=(const KQCommandFileWriter&) = delete;

    // Serializes the command and appends its record. False when the record cannot be built or
    // would not read back equal (KQSqlCommandInfo::GetUnwritableReason, then named in
    // GetError), or the writer has failed (now or earlier).
    bool Write(const KQSqlCommandInfo& command);
    // Hands every buffered byte to the device and flushes the device's own buffer to the system
    // (QFileDevice). False when that or an earlier write failed.
    bool Flush();

    // From now on full blocks are written by a thread of the writer while the caller fills the
    // next one (one block at a time; the device is touched by one thread at a time). A failed
    // write then shows at the next Write or Flush. Call before the first Write.
    void SetBackgroundWrites();

    bool HasFailed() const { return m_failed; }
    // Index (from 0, in this writer's records) of the first record that did not reach the
    // device whole; -1 while nothing failed.
    qint64 GetFailedRecord() const { return m_failedRecord; }
    // The device's error text (or the reason the record could not be built) of the first failure.
    const QString& GetError() const { return m_error; }
    // Records accepted by Write.
    qint64 GetRecordCount() const { return m_records; }
    // Bytes of the records accepted by Write (buffered or written).
    qint64 GetBytesAccepted() const { return m_bytesAccepted; }

private:
    struct Background;

    // Bytes after which the written part of a file is handed to the disk.
    static constexpr qint64 kWriteBackStep = 8 * 1024 * 1024;

    bool WritePending();
    // Writes a block of whole records (the first of them numbered first) to the device; after a
    // short write false, with the device's error and the first record that did not reach it
    // whole.
    bool WriteBlock(const QByteArray& block, qint64 first, QString* error, qint64* failedRecord);
    // Waits for the block being written in the background (none: at once); false when it or
    // an earlier one failed.
    bool WaitForBackground();
    // Starts the disk writes of what reached a file since the last call, every kWriteBackStep
    // bytes (written: the bytes written so far).
    void StartWriteBack(qint64 written);
    // Fails the writer at a record that cannot be built; false.
    bool Refuse(const KQSqlCommandInfo& command);
    void Fail(qint64 record, const QString& error);

    QIODevice* m_device;
    qsizetype m_bufferSize;
    QByteArray m_record;  // a record larger than the buffer, reused
    QByteArray m_pending; // whole records not yet handed to the device
    qint64 m_pendingFirstRecord = 0;
    qint64 m_records = 0;
    qint64 m_bytesAccepted = 0;
    std::unique_ptr<Background> m_background;
    qint64 m_bytesWritten = 0;  // by the thread that writes
    qint64 m_writeBackAt = 0;   // m_bytesWritten when the disk writes were last started
    qint64 m_writeBackFrom = 0; // the file position up to which they were started
    bool m_failed = false;
    qint64 m_failedRecord = -1;
    QString m_error;
};

// Reads the records of a command file from the device's current position to its end, through
// a buffer. Every header is checked before its bytes are read: a record must have type 3 and a
// length of at least 20 that lies within the rest of the file; a short tail, a refused header
// or a record that does not decode stops the reading as "corrupted".
class KQCORE_EXPORT KQCommandFileReader
{
public:
    enum class Result
    {
        Record,   // the next command was decoded
        End,      // the file ended after a whole record (or was empty)
        Corrupted // see GetRecordCount, GetCorruptOffset and GetError
    };

    static constexpr qsizetype kDefaultBufferSize = 64 * 1024;

    explicit KQCommandFileReader(QIODevice* device, qsizetype bufferSize = kDefaultBufferSize);
    KQCommandFileReader(const KQCommandFileReader&) = delete;
    KQCommandFileReader& operator=(const KQCommandFileReader&) = delete;

    // Reads the next record into command. After End or Corrupted every further call answers
    // the same again.
    Result ReadNext(KQSqlCommandInfo& command);

    // Bytes from the start position to the end of the device, taken when the reader was made.
    qint64 GetFileSize() const { return m_fileSize; }
    // Bytes consumed so far: the records delivered (for a percent progress display).
    qint64 GetBytesConsumed() const { return m_consumed; }
    // Records decoded so far; after Corrupted, the number of good records before the bad one.
    qint64 GetRecordCount() const { return m_records; }
    // Byte offset (from the start position) of the record that was refused; -1 before that.
    qint64 GetCorruptOffset() const { return m_corruptOffset; }
    // Why the reading stopped as corrupted.
    const QString& GetError() const { return m_error; }

private:
    bool Fill(qsizetype needed);
    Result Corrupt(const QString& why);

    QIODevice* m_device;
    qsizetype m_bufferSize;
    QByteArray m_buffer;
    qsizetype m_begin = 0; // first unconsumed byte in m_buffer
    qsizetype m_end = 0;   // end of the valid bytes in m_buffer
    qint64 m_fileSize = 0;
    qint64 m_consumed = 0;
    qint64 m_records = 0;
    qint64 m_corruptOffset = -1;
    bool m_finished = false;
    Result m_lastResult = Result::End;
    QString m_error;
};
