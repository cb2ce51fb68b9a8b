// Command files: records written through the writer come back through the reader in order;
// a damaged file is reported as corrupted at the right record, after the good ones.

#include "core/records/commandfile.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <ostream>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <functional>
#include <string>

namespace {

// Builds a record from its number alone, so a test can compare what it read with command(i)
// without keeping the originals. Number 0 has an empty parameter and a second one "0"; number 8
// has the single parameter "i"; number 9 has "jj" and "9".
KQSqlCommandInfo command(int i)
{
    KQSqlCommandInfo c;
    c.SetText(QStringLiteral("INSERT INTO t VALUES (%1, ?)").arg(i));
    QByteArray data(i % 7, char('a' + i % 26)); // lengths 0 to 6, 0 written as empty value
    // Zero length takes a call of its own, so that empty values pass through the files as well:
    // numbers 0, 7, 14 and so on.
    if (data.isEmpty())
        c.AddParam().SetEmpty(-3, -2);
    else
        c.AddParam().Set(data, -3, -2);
    // Every third record has a second parameter, so the count of parameters changes from record to
    // record.
    if (i % 3 == 0)
        c.AddParam().Set(QByteArray::number(i), -4, -2);
    return c;
}

// Compares text and parameters with EXPECT, so a difference is reported and the caller's loop goes
// on.
void expectSame(const KQSqlCommandInfo& a, const KQSqlCommandInfo& b)
{
    EXPECT_EQ(a.GetText(), b.GetText());
    EXPECT_EQ(a.GetParams(), b.GetParams());
}

// The record as the file holds it. The tests use its size to work out where a record starts and
// where a device should fail.
QByteArray recordBytes(const KQSqlCommandInfo& c)
{
    QByteArray b;
    c.Serialize(b);
    return b;
}

// A buffer that notes the largest read it was asked for.
class WatchedBuffer : public QBuffer
{
public:
    using QBuffer::QBuffer;
    qint64 largestRead = 0;

protected:
    // QIODevice passes on the size it wants here, even when fewer bytes are left, so a reader that
    // trusted a huge announced length would be found out.
    qint64 readData(char* data, qint64 maxSize) override
    {
        largestRead = qMax(largestRead, maxSize);
        return QBuffer::readData(data, maxSize);
    }
};

// A device that accepts a given number of bytes and then fails.
class FailingDevice : public QIODevice
{
public:
    // Opens itself, so a writer can be given the device right after construction. The room is
    // counted over the device's whole life.
    explicit FailingDevice(qint64 room) : m_room(room) { open(QIODevice::WriteOnly); }
    QByteArray written;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    // Behaves like a disk that fills up: a write that does not fit is taken in part and answers
    // the shorter count, and the next one answers -1 with the error text. With five bytes left, a
    // longer write stores five and only the call after it fails.
    qint64 writeData(const char* data, qint64 size) override
    {
        const qint64 n = qMin(size, m_room - written.size());
        if (n <= 0) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        written.append(data, n);
        return n;
    }

private:
    qint64 m_room;
};

TEST(CommandFile, ThousandRecordsComeBackInOrderAcrossAnAppend)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("backup.bsq"));
    // Two rounds, each with its own file object and writer: records 0 to 499, then 500 to 999
    // appended behind them.
    for (int part = 0; part < 2; ++part) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Append));
        KQCommandFileWriter writer(&f, 4096); // small buffer: many block writes
        for (int i = part * 500; i < part * 500 + 500; ++i)
            ASSERT_TRUE(writer.Write(command(i))) << i;
        ASSERT_TRUE(writer.Flush());
        // The count is that of this writer, not of the file, so the second round has 500 as well.
        EXPECT_EQ(writer.GetRecordCount(), 500);
    }

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    KQCommandFileReader reader(&f, 1000); // records straddle the buffer's end
    EXPECT_EQ(reader.GetFileSize(), f.size());
    KQSqlCommandInfo c;
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(reader.ReadNext(c), KQCommandFileReader::Result::Record) << i;
        expectSame(c, command(i));
    }
    EXPECT_EQ(reader.ReadNext(c), KQCommandFileReader::Result::End);
    // Asked again at the end, the reader gives the same answer and does not count further.
    EXPECT_EQ(reader.ReadNext(c), KQCommandFileReader::Result::End);
    EXPECT_EQ(reader.GetRecordCount(), 1000);
    // Consumed bytes equal the file size only when no record was skipped and nothing is left in
    // the buffer.
    EXPECT_EQ(reader.GetBytesConsumed(), f.size());
}

TEST(CommandFile, RecordLargerThanBothBuffersPassesWhole)
{
    KQSqlCommandInfo big;
    // 3000 characters and a parameter of 5000 bytes are both beyond the 1024 of either buffer.
    // Small records before and after it show that the order holds and that the reader finds the
    // next start.
    big.SetText(QString(3000, u'x'));
    big.AddParam().Set(QByteArray(5000, 'b'), -4, -2);
    QBuffer file;
    file.open(QIODevice::WriteOnly);
    {
        KQCommandFileWriter writer(&file, 1024);
        ASSERT_TRUE(writer.Write(command(1)));
        ASSERT_TRUE(writer.Write(big));
        ASSERT_TRUE(writer.Write(command(2)));
        ASSERT_TRUE(writer.Flush());
    }
    // The open mode of a QBuffer can change only after closing; opening it again also puts the
    // position back to the start.
    file.close();
    file.open(QIODevice::ReadOnly);
    KQCommandFileReader reader(&file, 1024);
    KQSqlCommandInfo c;
    ASSERT_EQ(reader.ReadNext(c), KQCommandFileReader::Result::Record);
    expectSame(c, command(1));
    ASSERT_EQ(reader.ReadNext(c), KQCommandFileReader::Result::Record);
    expectSame(c, big);
    ASSERT_EQ(reader.ReadNext(c), KQCommandFileReader::Result::Record);
    expectSame(c, command(2));
    EXPECT_EQ(reader.ReadNext(c), KQCommandFileReader::Result::End);
}

TEST(CommandFile, EmptyFileEndsAtOnce)
{
    QBuffer file;
    file.open(QIODevice::ReadOnly);
    KQCommandFileReader reader(&file);
    KQSqlCommandInfo c;
    // No bytes at all is a regular end, not damage.
    EXPECT_EQ(reader.ReadNext(c), KQCommandFileReader::Result::End);
    EXPECT_EQ(reader.GetRecordCount(), 0);
}

// A damaged file: ten good records, then what the case makes of the rest.
struct DamageCase
{
    const char* name;
    // Gets the bytes of the ten good records and returns the file to be read.
    std::function<QByteArray(const QByteArray& good)> make;
    qint64 goodRecords; // records delivered before "corrupted"
};

void PrintTo(const DamageCase& c, std::ostream* os)
{
    *os << c.name;
}

class DamagedFile : public testing::TestWithParam<DamageCase>
{
};

QByteArray tenRecords()
{
    QByteArray all;
    for (int i = 0; i < 10; ++i)
        all += recordBytes(command(i));
    return all;
}

// A header of 20 bytes built by hand, for lengths and types that the writer would not produce.
// Little-endian, with the type at byte 0, the length at 4 and the count at 8; the other ten bytes
// stay zero.
QByteArray rawHeader(qint32 type, qint32 length, qint16 count)
{
    QByteArray b(20, '\0');
    qToLittleEndian<qint32>(type, b.data());
    qToLittleEndian<qint32>(length, b.data() + 4);
    qToLittleEndian<qint16>(count, b.data() + 8);
    return b;
}

TEST_P(DamagedFile, IsCorruptedAfterTheGoodRecords)
{
    const QByteArray good = tenRecords();
    QByteArray bytes = GetParam().make(good);
    // The buffer works on the array itself, so bytes has to live as long as the reader uses it.
    WatchedBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);
    KQCommandFileReader reader(&file, 4096);
    KQSqlCommandInfo c;
    qint64 delivered = 0;
    KQCommandFileReader::Result r;
    // The number of records so far is also the number of the next one expected, which checks
    // content and order together.
    while ((r = reader.ReadNext(c)) == KQCommandFileReader::Result::Record) {
        expectSame(c, command(static_cast<int>(delivered)));
        ++delivered;
    }
    EXPECT_EQ(r, KQCommandFileReader::Result::Corrupted);
    EXPECT_EQ(delivered, GetParam().goodRecords);
    EXPECT_EQ(reader.GetRecordCount(), GetParam().goodRecords);
    EXPECT_FALSE(reader.GetError().isEmpty());
    // The refused record starts right after the good ones.
    qint64 offset = 0;
    // Adds up the sizes of the good records. With five of them, the offset is where the sixth
    // should have started.
    for (qint64 i = 0; i < GetParam().goodRecords; ++i)
        offset += recordBytes(command(static_cast<int>(i))).size();
    EXPECT_EQ(reader.GetCorruptOffset(), offset);
    // Damage is final: another call must not go looking for a later record.
    EXPECT_EQ(reader.ReadNext(c), KQCommandFileReader::Result::Corrupted);
    // Never a read of the announced size.
    EXPECT_LE(file.largestRead, 4096);
}

// The expected count follows from where the damage sits: 9 when the tenth record is cut, 10 when
// something bad comes after it, 5 when it is put in after the fifth. Seven bytes at the end are
// too few for a header, yet must not pass as a regular end.
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedFile,
    testing::Values(
        DamageCase{"LastRecordCutShort",
                   [](const QByteArray& good) { return good.left(good.size() - 3); }, 9},
        DamageCase{"LastRecordCutInItsHeader",
                   [](const QByteArray& good) {
                       // Takes off the whole last record and gives 12 bytes back, so its header of
                       // 20 is incomplete.
                       return good.left(good.size() - recordBytes(command(9)).size() + 12);
                   },
                   9},
        DamageCase{"SevenByteTail",
                   [](const QByteArray& good) { return good + QByteArray(7, 'x'); }, 10},
        DamageCase{"HeaderAnnouncingTwoGigabytes",
                   [](const QByteArray& good) {
                       // Announces 2147483647 bytes while only 100 follow. The check of the
                       // largest read is meant above all for this case.
                       return good + rawHeader(3, 0x7fffffff, 1) + QByteArray(100, 'x');
                   },
                   10},
        DamageCase{"HeaderAnnouncingLessThanAPart",
                   [](const QByteArray& good) {
                       // A body of 12 bytes has no room for even one more header of 20, although
                       // the count announces one part.
                       return good + rawHeader(3, 12, 1) + QByteArray(100, 'x');
                   },
                   10},
        DamageCase{"BinaryHeaderWhereARecordShouldStart",
                   [](const QByteArray& good) {
                       // The size of records 0 to 4 together, which is where record 5 starts.
                       const qsizetype fifth =
                           recordBytes(command(0)).size() + recordBytes(command(1)).size() +
                           recordBytes(command(2)).size() + recordBytes(command(3)).size() +
                           recordBytes(command(4)).size();
                       // The strange block is complete and good records follow it, so it is its
                       // type that has to be refused.
                       return good.left(fifth) + rawHeader(1, 3, 0) + "abc" + good.mid(fifth);
                   },
                   5},
        DamageCase{"RecordThatDoesNotDecode",
                   [](const QByteArray& good) {
                       // The 22 announced bytes are really there, 20 of the inner header and two
                       // of "xy". The length is right, and the refusal has to come from decoding
                       // the body.
                       return good + rawHeader(3, 22, 1) + rawHeader(2, 0, 0) + "xy";
                   },
                   10}),
    KQ_PARAM_NAME(DamageCase, name));

TEST(CommandFile, WriterReportsTheFirstRecordThatDidNotFitAndRefusesTheRest)
{
    const qint64 r0 = recordBytes(command(0)).size();
    const qint64 r1 = recordBytes(command(1)).size();
    // Room for the first two records and five bytes of the third.
    FailingDevice device(r0 + r1 + 5);       // the third record is cut
    KQCommandFileWriter writer(&device, 64); // every record is a block of its own
    EXPECT_TRUE(writer.Write(command(0)));
    EXPECT_TRUE(writer.Write(command(1)));
    bool ok = writer.Write(command(2));
    // Write stands before the && so that it runs even when ok is already false. The failure may
    // show at the third or the fourth call; the test asks only that one of them reports it.
    ok = writer.Write(command(3)) && ok;
    EXPECT_FALSE(ok);
    EXPECT_FALSE(writer.Write(command(4)));
    EXPECT_FALSE(writer.Flush());
    EXPECT_TRUE(writer.HasFailed());
    // Counted from zero, so 2 is the third record, whichever call reported the failure.
    EXPECT_EQ(writer.GetFailedRecord(), 2);
    EXPECT_EQ(writer.GetError(), QStringLiteral("No space left on device"));
    // The five bytes of the cut record are the last to arrive; nothing of records 3 and 4 follows
    // them.
    EXPECT_EQ(device.written.size(), r0 + r1 + 5);
}

TEST(CommandFile, WriterFindsTheFailedRecordInsideABlock)
{
    const qint64 r0 = recordBytes(command(0)).size();
    const qint64 r1 = recordBytes(command(1)).size();
    FailingDevice device(r0 + r1 + 5);
    KQCommandFileWriter writer(&device); // all records in one block
    // The five records fit into the default buffer, so the calls succeed before the device has
    // been touched.
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(writer.Write(command(i)));
    EXPECT_FALSE(writer.Flush());
    // The device took a single block up to five bytes into the third record. The writer has to
    // find the record from that position, since the failing call covers all five.
    EXPECT_EQ(writer.GetFailedRecord(), 2);
}

TEST(CommandFile, BackgroundWritesKeepTheRecordsInOrder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("background.bsq"));
    KQSqlCommandInfo big;
    big.SetText(QString(3000, u'y'));
    big.AddParam().Set(QByteArray(5000, 'c'), -4, -2);
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Declared after the file, so the writer is destroyed first, while the file it writes to
        // still exists.
        KQCommandFileWriter writer(&f, 4096); // many blocks, each written by the writer's thread
        writer.SetBackgroundWrites();
        for (int i = 0; i < 2000; ++i) {
            ASSERT_TRUE(writer.Write(command(i))) << i;
            if (i == 1000) {
                ASSERT_TRUE(writer.Write(big)); // straight to the file, after the block before
            }
        }
        ASSERT_TRUE(writer.Flush());
        // 2000 small records and the big one.
        EXPECT_EQ(writer.GetRecordCount(), 2001);
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    KQCommandFileReader reader(&f);
    KQSqlCommandInfo c;
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(reader.ReadNext(c), KQCommandFileReader::Result::Record) << i;
        expectSame(c, command(i));
        // The big record has to come between 1000 and 1001. Written ahead of a block still waiting
        // for the thread, it would turn up earlier.
        if (i == 1000) {
            ASSERT_EQ(reader.ReadNext(c), KQCommandFileReader::Result::Record);
            expectSame(c, big);
        }
    }
    EXPECT_EQ(reader.ReadNext(c), KQCommandFileReader::Result::End);
}

TEST(CommandFile, BackgroundWriteFailureShowsAtTheNextHandOver)
{
    const qint64 r0 = recordBytes(command(0)).size();
    const qint64 r1 = recordBytes(command(1)).size();
    FailingDevice device(r0 + r1 + 5); // the third record is cut
    // A buffer that holds one of these records: each goes to the writer's thread as a block of
    // its own when the next one comes.
    ASSERT_LT(recordBytes(command(6)).size(), 200);
    // The first two records do not fit into 200 bytes together, so the second pushes out the
    // first. Record 6, checked above, is the largest of the ten: six bytes and a second parameter.
    ASSERT_GT(r0 + r1, 200);
    KQCommandFileWriter writer(&device, 200);
    writer.SetBackgroundWrites();
    int accepted = 0;
    // Write is part of the condition, so the loop ends at the first refusal and that record is not
    // counted. Records 0 to 3 are accepted although 2 is the one that failed: with background
    // writes, true does not yet mean written.
    for (int i = 0; i < 10 && writer.Write(command(i)); ++i)
        ++accepted;
    // Record 3 hands over the third block; record 4 waits for it and sees the failure.
    EXPECT_EQ(accepted, 4);
    EXPECT_FALSE(writer.Flush());
    EXPECT_TRUE(writer.HasFailed());
    EXPECT_EQ(writer.GetFailedRecord(), 2);
    EXPECT_EQ(writer.GetError(), QStringLiteral("No space left on device"));
    EXPECT_EQ(device.written.size(), r0 + r1 + 5); // nothing after the failure
}

TEST(CommandFile, WriterRefusesARecordItsReaderWouldNotReadBackEqual)
{
    // A backup whose third command has an empty text: the file keeps the two before it, reads
    // back whole, and the writer names the record and the reason.
    QBuffer file;
    // Open both ways, so the same buffer can be read back below without reopening it.
    file.open(QIODevice::ReadWrite);
    KQCommandFileWriter writer(&file);
    EXPECT_TRUE(writer.Write(command(0)));
    EXPECT_TRUE(writer.Write(command(1)));
    KQSqlCommandInfo empty;
    EXPECT_FALSE(writer.Write(empty));
    // This record would be fine by itself. It is refused because the file would otherwise go on
    // with a gap where the third one belongs.
    EXPECT_FALSE(writer.Write(command(3)));
    // Answers false because of the refused record, but the two good ones must have reached the
    // buffer, as the reader shows below.
    EXPECT_FALSE(writer.Flush());
    EXPECT_EQ(writer.GetFailedRecord(), 2);
    EXPECT_EQ(writer.GetError(),
              QStringLiteral("The command record cannot be built: The statement text is empty"));
    EXPECT_EQ(writer.GetRecordCount(), 2);

    // The writer left the position behind its last byte; the reader has to begin at the start.
    file.seek(0);
    KQCommandFileReader reader(&file);
    KQSqlCommandInfo c;
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(reader.ReadNext(c), KQCommandFileReader::Result::Record);
        expectSame(c, command(i));
    }
    EXPECT_EQ(reader.ReadNext(c), KQCommandFileReader::Result::End);
}

TEST(CommandFile, WriterOnAClosedDeviceFails)
{
    QBuffer closed;
    // The buffer was never opened. The failure shows at the first Write and is put down to record
    // 0.
    KQCommandFileWriter writer(&closed);
    EXPECT_FALSE(writer.Write(command(0)));
    EXPECT_EQ(writer.GetFailedRecord(), 0);
}

} // namespace
