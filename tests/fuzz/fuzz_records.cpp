// Command records and command files on any bytes. The first byte chooses:
//   even: the rest is a command file; the reader never crashes, hangs or reads past the file,
//         and every command it reads is written again (record and file) and read back equal;
//   odd:  the rest describes a command (text and parameters, see Command below); the writer
//         accepts it exactly when its reader reads it back equal, and then it does.

#include "core/records/commandfile.h"
#include "fuzzcheck.h"

#include <QBuffer>

#include <vector>

namespace {

QString Describe(const KQSqlCommandInfo& c)
{
    return QStringLiteral("text of %1 characters, %2 parameters")
        .arg(c.GetText().size())
        .arg(c.GetParamCount());
}

// Writes the commands through a command-file writer and reads them back.
void CheckFileRoundTrip(const std::vector<KQSqlCommandInfo>& commands)
{
    QBuffer file;
    file.open(QIODevice::ReadWrite);
    {
        KQCommandFileWriter writer(&file, 256);
        for (const KQSqlCommandInfo& c : commands)
            KQ_FUZZ_CHECK(writer.Write(c), writer.GetError());
        KQ_FUZZ_CHECK(writer.Flush(), writer.GetError());
    }
    file.seek(0);
    KQCommandFileReader reader(&file, 64);
    for (const KQSqlCommandInfo& c : commands) {
        KQSqlCommandInfo back;
        KQ_FUZZ_CHECK(reader.ReadNext(back) == KQCommandFileReader::Result::Record,
                      reader.GetError());
        KQ_FUZZ_CHECK(back == c, Describe(c) + QStringLiteral(" read back as ") + Describe(back));
    }
    KQSqlCommandInfo after;
    KQ_FUZZ_CHECK(reader.ReadNext(after) == KQCommandFileReader::Result::End, reader.GetError());
}

void CheckFile(const QByteArray& bytes)
{
    QBuffer file;
    file.setData(bytes);
    file.open(QIODevice::ReadOnly);
    KQCommandFileReader reader(&file, 64);
    std::vector<KQSqlCommandInfo> commands;
    for (;;) {
        KQSqlCommandInfo c;
        const KQCommandFileReader::Result result = reader.ReadNext(c);
        KQ_FUZZ_CHECK(reader.GetBytesConsumed() <= bytes.size(),
                      QStringLiteral("%1 bytes consumed of %2")
                          .arg(reader.GetBytesConsumed())
                          .arg(bytes.size()));
        if (result != KQCommandFileReader::Result::Record)
            break;
        // What the reader gives is what the writer takes, and reads back the same.
        KQ_FUZZ_CHECK(c.GetUnwritableReason().isEmpty(), c.GetUnwritableReason());
        QByteArray record;
        KQ_FUZZ_CHECK(c.Serialize(record) == 1, Describe(c));
        const KQRecordHeader header = KQRecordHeader::Read(record.constData());
        KQSqlCommandInfo back;
        KQ_FUZZ_CHECK(
            back.Deserialize(&header, QByteArrayView(record).sliced(KQRecordHeader::kSize)),
            Describe(c));
        KQ_FUZZ_CHECK(back == c, Describe(c) + QStringLiteral(" read back as ") + Describe(back));
        commands.push_back(std::move(c));
    }
    CheckFileRoundTrip(commands);
}

// Bytes taken one field at a time; zeros once they run out.
class Fields
{
public:
    explicit Fields(const QByteArray& bytes) : m_bytes(bytes) {}
    bool AtEnd() const { return m_at >= m_bytes.size(); }
    quint8 Byte() { return AtEnd() ? 0 : static_cast<quint8>(m_bytes[m_at++]); }
    QByteArray Take(qsizetype n)
    {
        const QByteArray piece = m_bytes.mid(m_at, n);
        m_at += piece.size();
        return piece;
    }

private:
    QByteArray m_bytes;
    qsizetype m_at = 0;
};

// A command: a byte n, then n UTF-16LE code units (any, zero and lone surrogates included) of
// text; then until the bytes run out, parameters: a byte whose low bit says whether it has a
// value, a byte for its SQL type, a byte for its C type, a byte n and n data bytes.
KQSqlCommandInfo Command(Fields& f)
{
    KQSqlCommandInfo c;
    const QByteArray text = f.Take(2 * f.Byte());
    QString s;
    for (qsizetype i = 0; i + 1 < text.size(); i += 2)
        s.append(QChar(static_cast<char16_t>(static_cast<quint8>(text[i]) |
                                             static_cast<quint8>(text[i + 1]) << 8)));
    c.SetText(s);
    while (!f.AtEnd()) {
        const bool hasValue = f.Byte() & 1;
        const int sqlType = static_cast<qint8>(f.Byte());
        const int cType = static_cast<qint8>(f.Byte());
        const QByteArray value = f.Take(f.Byte());
        KQFldDataBinaryInfo& p = c.AddParam();
        if (!hasValue)
            p.Set(nullptr, 0, sqlType, cType);
        else if (value.isEmpty())
            p.SetEmpty(sqlType, cType);
        else
            p.Set(value, sqlType, cType);
    }
    return c;
}

void CheckCommand(const QByteArray& bytes)
{
    Fields fields(bytes);
    const KQSqlCommandInfo c = Command(fields);
    const bool writable = c.GetUnwritableReason().isEmpty();
    QByteArray record("earlier records");
    KQ_FUZZ_CHECK(c.AppendTo(record) == (writable ? 1 : 0), Describe(c));
    if (!writable) {
        KQ_FUZZ_CHECK(record == "earlier records", Describe(c));
        QBuffer file;
        file.open(QIODevice::WriteOnly);
        KQCommandFileWriter writer(&file);
        KQ_FUZZ_CHECK(!writer.Write(c) && file.size() == 0, Describe(c));
        return;
    }
    CheckFileRoundTrip({c});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray rest = KQFuzzBytes(data + 1, size - 1);
    if (data[0] % 2 == 0)
        CheckFile(rest);
    else
        CheckCommand(rest);
    return 0;
}
