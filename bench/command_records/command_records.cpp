// Command files: writing 200 000 records through KQCommandFileWriter and reading them back
// through KQCommandFileReader, against baselines of the same run:
//   write: the same records serialized into one memory buffer and written with one write;
//   read:  the whole file read with one read and decoded from memory.
// Each path must stay within 1.3 times its baseline (best of several rounds). Exit status 0
// when both do, 1 otherwise.
//
//   command_records [records] [rounds]

#include "core/records/commandfile.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr double kAllowed = 1.3;

std::vector<KQSqlCommandInfo> MakeCommands(int count)
{
    std::vector<KQSqlCommandInfo> commands(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        KQSqlCommandInfo& c = commands[static_cast<size_t>(i)];
        QString text = QStringLiteral("INSERT INTO bench_table (id, name, amount, data) VALUES "
                                      "(%1, 'name %1', %2, ?)")
                           .arg(i, 8, 10, QLatin1Char('0'))
                           .arg(i % 1000, 6, 10, QLatin1Char('0'));
        text = text.leftJustified(100, u' ', true);
        c.SetText(text);
        QByteArray data(16, '\0');
        for (int b = 0; b < 16; ++b)
            data[b] = static_cast<char>(i * 31 + b);
        c.AddParam().Set(data, -3, -2);
    }
    return commands;
}

qint64 WriteThroughWriter(const QString& path, const std::vector<KQSqlCommandInfo>& commands)
{
    QElapsedTimer t;
    t.start();
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::exit(2);
    KQCommandFileWriter writer(&f);
    for (const KQSqlCommandInfo& c : commands) {
        if (!writer.Write(c))
            std::exit(2);
    }
    if (!writer.Flush())
        std::exit(2);
    f.close();
    return t.nsecsElapsed();
}

// The baselines keep their one large buffer from round to round, so that the best round
// measures serializing and writing rather than the first touch of fresh memory.
QByteArray& BaselineBuffer()
{
    static QByteArray buffer;
    return buffer;
}

qint64 WriteBaseline(const QString& path, const std::vector<KQSqlCommandInfo>& commands)
{
    QByteArray& all = BaselineBuffer();
    all.resize(0);
    QElapsedTimer t;
    t.start();
    QByteArray record;
    for (const KQSqlCommandInfo& c : commands) {
        c.Serialize(record);
        all.append(record);
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered) ||
        f.write(all) != all.size())
        std::exit(2);
    f.close();
    return t.nsecsElapsed();
}

qint64 ReadThroughReader(const QString& path, size_t expected)
{
    QElapsedTimer t;
    t.start();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        std::exit(2);
    KQCommandFileReader reader(&f);
    KQSqlCommandInfo c;
    size_t n = 0;
    while (reader.ReadNext(c) == KQCommandFileReader::Result::Record)
        ++n;
    if (n != expected || reader.GetBytesConsumed() != reader.GetFileSize())
        std::exit(2);
    return t.nsecsElapsed();
}

qint64 ReadBaseline(const QString& path, size_t expected)
{
    QByteArray& all = BaselineBuffer();
    QElapsedTimer t;
    t.start();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        std::exit(2);
    all.resize(f.size());
    if (f.read(all.data(), all.size()) != all.size())
        std::exit(2);
    KQSqlCommandInfo c;
    size_t n = 0;
    qsizetype at = 0;
    while (at + KQRecordHeader::kSize <= all.size()) {
        const KQRecordHeader h = KQRecordHeader::Read(all.constData() + at);
        const QByteArrayView payload(all.constData() + at + KQRecordHeader::kSize, h.length);
        if (!c.Deserialize(&h, payload))
            std::exit(2);
        at += KQRecordHeader::kSize + h.length;
        ++n;
    }
    if (n != expected)
        std::exit(2);
    return t.nsecsElapsed();
}

} // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 200000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 9;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.bsq"));
    const std::vector<KQSqlCommandInfo> commands = MakeCommands(count);

    QByteArray expected;
    for (const KQSqlCommandInfo& c : commands)
        c.AppendTo(expected);

    // Both write paths write the same file, each replacing what the other wrote.
    qint64 write = INT64_MAX, writeBase = INT64_MAX, read = INT64_MAX, readBase = INT64_MAX;
    for (int r = 0; r < rounds; ++r) {
        writeBase = std::min(writeBase, WriteBaseline(path, commands));
        write = std::min(write, WriteThroughWriter(path, commands));
        readBase = std::min(readBase, ReadBaseline(path, commands.size()));
        if (BaselineBuffer() != expected) {
            std::printf("the file differs from the records\n");
            return 1;
        }
        read = std::min(read, ReadThroughReader(path, commands.size()));
    }

    const double writeRatio = double(write) / double(writeBase);
    const double readRatio = double(read) / double(readBase);
    std::printf("records: %d, file: %lld bytes, best of %d rounds\n", count,
                static_cast<long long>(QFile(path).size()), rounds);
    std::printf("write  writer %8.1f ms  baseline %8.1f ms  ratio %.2f\n", write / 1e6,
                writeBase / 1e6, writeRatio);
    std::printf("read   reader %8.1f ms  baseline %8.1f ms  ratio %.2f\n", read / 1e6,
                readBase / 1e6, readRatio);
    const bool ok = writeRatio <= kAllowed && readRatio <= kAllowed;
    std::printf("%s (allowed %.1f)\n", ok ? "PASS" : "FAIL", kAllowed);
    return ok ? 0 : 1;
}
