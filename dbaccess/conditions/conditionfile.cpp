// The binary condition file: the nodes in pre-order, one record each (the marker "Sbq" and a
// zero byte, depth, number of children, the name with its zero byte and a line feed, the four
// attributes; integers 32-bit little-endian). The file is in the text-mode form the program has
// always kept: every 0x0A byte of that stream, also inside an integer, is stored as 0x0D 0x0A,
// and 0x0D 0x0A reads as 0x0A. Names are written as UTF-8 and read as UTF-8 when valid (a
// leading U+FEFF is part of the name), else as Windows-1252 (files written on Windows).

#include "dbaccess/conditions/conditionnode.h"

#include "core/appcontext.h"
#include "core/filereader.h"
#include "core/filesaver.h"
#include "core/xml/xmldocument.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cstring>
#include <utility>
#include <vector>

namespace {

constexpr char kMarker[4] = {'S', 'b', 'q', '\0'};
constexpr qsizetype kHeaderSize = 12;
constexpr qsizetype kAttributesSize = 16;
// The largest condition file read: millions of records.
constexpr qint64 kMaxConditionFileBytes = qint64(256) << 20;
constexpr qsizetype kWriteChunk = 64 * 1024;

// Writes the logical stream through the text-mode translation in chunks; remembers a failure.
class RecordWriter
{
public:
    explicit RecordWriter(KQFileSaver& file) : m_file(file)
    {
        m_buffer.reserve(kWriteChunk + 1024);
    }

    void Bytes(const char* data, qsizetype size)
    {
        for (qsizetype i = 0; i < size; ++i) {
            if (data[i] == '\n')
                m_buffer.append('\r');
            m_buffer.append(data[i]);
        }
        if (m_buffer.size() >= kWriteChunk)
            Flush();
    }
    void Int32(std::int32_t value)
    {
        const auto u = static_cast<std::uint32_t>(value);
        const char bytes[4] = {static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF),
                               static_cast<char>((u >> 16) & 0xFF),
                               static_cast<char>((u >> 24) & 0xFF)};
        Bytes(bytes, 4);
    }
    bool Flush()
    {
        if (m_ok && !m_buffer.isEmpty() && !m_file.Write(m_buffer))
            m_ok = false;
        m_buffer.clear();
        return m_ok;
    }
    bool Ok() const { return m_ok; }

private:
    KQFileSaver& m_file;
    QByteArray m_buffer;
    bool m_ok = true;
};

void WriteRecord(RecordWriter& out, const KQConditionNode& node, std::int32_t depth)
{
    out.Bytes(kMarker, 4);
    out.Int32(depth);
    out.Int32(node.GetChildCount());
    const QByteArray name = node.m_name.toUtf8();
    out.Bytes(name.constData(), name.size());
    out.Bytes("\0\n", 2);
    out.Int32(node.m_first);
    out.Int32(node.m_second);
    out.Int32(node.m_third);
    out.Int32(node.m_fourth);
}

// The records of the tree in pre-order (a node, then each child with its whole subtree).
void WriteTree(RecordWriter& out, const KQConditionNode& root)
{
    std::vector<std::pair<const KQConditionNode*, std::int32_t>> pending{{&root, 0}};
    while (!pending.empty() && out.Ok()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        WriteRecord(out, *node, depth);
        const auto& children = node->GetChildren();
        for (auto c = children.rbegin(); c != children.rend(); ++c)
            pending.emplace_back(c->get(), depth + 1);
    }
}

// The logical stream of a file's bytes: every 0x0D 0x0A becomes 0x0A.
QByteArray FromTextMode(const QByteArray& bytes)
{
    QByteArray out;
    out.reserve(bytes.size());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (bytes[i] == '\r' && i + 1 < n && bytes[i + 1] == '\n')
            continue;
        out.append(bytes[i]);
    }
    return out;
}

QString DecodeName(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                    QStringConverter::Flag::ConvertInitialBom);
    QString name = utf8.decode(bytes);
    if (utf8.hasError())
        return KQXmlDecodeFileBytes(bytes);
    return name.isNull() ? QStringLiteral("") : name;
}

std::int32_t ReadInt32(const char* p)
{
    const auto b = [p](int i) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(p[i]));
    };
    return static_cast<std::int32_t>(b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24));
}

struct Record
{
    std::int32_t depth = 0;
    QString name;
    std::int32_t attributes[4] = {};
};

enum class ReadResult
{
    Record,
    End,
    Damaged
};

ReadResult ReadRecord(const QByteArray& data, qsizetype& pos, Record* record)
{
    const qsizetype size = data.size();
    if (pos == size)
        return ReadResult::End;
    if (size - pos < kHeaderSize || std::memcmp(data.constData() + pos, kMarker, 4) != 0)
        return ReadResult::Damaged;
    record->depth = ReadInt32(data.constData() + pos + 4);
    pos += kHeaderSize;
    // The name ends at its zero byte; the record goes on after the line feed that follows.
    const qsizetype zero = data.indexOf('\0', pos);
    if (zero < 0)
        return ReadResult::Damaged;
    const qsizetype lineFeed = data.indexOf('\n', zero);
    if (lineFeed < 0)
        return ReadResult::Damaged;
    // The name as written (UTF-8), a leading U+FEFF kept: it is part of the name. Bytes of an
    // older file that are no UTF-8 are read as that file's ANSI text.
    record->name = DecodeName(data.mid(pos, zero - pos));
    pos = lineFeed + 1;
    if (size - pos < kAttributesSize)
        return ReadResult::Damaged;
    for (int i = 0; i < 4; ++i)
        record->attributes[i] = ReadInt32(data.constData() + pos + 4 * i);
    pos += kAttributesSize;
    return ReadResult::Record;
}

void Assign(KQConditionNode* node, const Record& r)
{
    node->m_name = r.name;
    node->m_first = r.attributes[0];
    node->m_second = r.attributes[1];
    node->m_third = r.attributes[2];
    node->m_fourth = r.attributes[3];
}

} // namespace

int KQConditionNode::SaveToFile(const QString& path) const
{
    KQFileSaver file(path);
    if (!file.Open())
        return 0;
    RecordWriter out(file);
    WriteTree(out, *this);
    return out.Flush() && file.Commit() ? 1 : 0;
}

int KQConditionNode::LoadFromFile(const QString& path, QString* why)
{
    const auto fail = [why](const QString& reason) {
        if (why)
            *why = reason;
        return 0;
    };
    const QString damaged =
        QStringLiteral("it is damaged, or was written by a later version of the program");
    // A condition file may have come from elsewhere: only a regular file is opened, one whose
    // first record does not begin as a record is not read further, and none past the bound.
    QFile file;
    QString error;
    if (!KQOpenRegularFile(path, &file, &error))
        return fail(QStringLiteral("it cannot be opened (%1)").arg(error));
    QByteArray bytes = file.read(sizeof kMarker);
    if (bytes.size() != qsizetype(sizeof kMarker) ||
        std::memcmp(bytes.constData(), kMarker, sizeof kMarker) != 0)
        return fail(damaged);
    if (file.size() > kMaxConditionFileBytes)
        return fail(QStringLiteral("it is larger than %1 bytes").arg(kMaxConditionFileBytes));
    bytes += file.readAll();
    if (file.error() != QFileDevice::NoError)
        return fail(QStringLiteral("it cannot be read (%1)").arg(file.errorString()));
    if (bytes.size() > kMaxConditionFileBytes)
        return fail(QStringLiteral("it is larger than %1 bytes").arg(kMaxConditionFileBytes));
    const QByteArray data = FromTextMode(bytes);

    // The latest node of every level from the root down to the node being filled; a record
    // lands under the latest node shallower than it.
    std::vector<std::pair<KQConditionNode*, std::int32_t>> levels{{this, 0}};
    qsizetype pos = 0;
    Record record;
    for (;;) {
        switch (ReadRecord(data, pos, &record)) {
        case ReadResult::End:
            return 1;
        case ReadResult::Damaged:
            return fail(damaged);
        case ReadResult::Record:
            break;
        }
        // Deeper than the navigator tree can be: no condition of this program.
        if (record.depth < 0 || record.depth > KQ_CONDITION_MAX_DEPTH)
            return fail(damaged);
        if (record.depth == 0) {
            Assign(this, record);
            levels.resize(1);
            continue;
        }
        while (levels.back().second > record.depth)
            levels.pop_back();
        if (levels.back().second == record.depth)
            levels.pop_back();
        KQConditionNode* parent = levels.back().first;
        KQConditionNode* child = parent->AddChild(
            record.name, record.attributes[3], record.attributes[1], parent, record.attributes[2]);
        child->m_first = record.attributes[0];
        levels.emplace_back(child, record.depth);
    }
}

bool KQIsConditionFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(sizeof kMarker);
    return head.size() == qsizetype(sizeof kMarker) &&
           std::memcmp(head.constData(), kMarker, sizeof kMarker) == 0;
}

int KQSaveConditionTree(const KQConditionNode* root, const QString& path)
{
    if (!root || path.isEmpty())
        return 0;
    return root->SaveToFile(path);
}

int KQLoadConditionTree(KQConditionNode* root, const QString& path, QString* why)
{
    if (why)
        why->clear();
    if (!root || path.isEmpty() || !QFileInfo::exists(path))
        return 0;
    const QByteArray name = path.toUtf8();
    KQTrace("Load Condition: file '%s' has found\n", name.constData());
    if (QFileInfo(path).size() == 0) {
        KQTrace("Load Condition: file '%s' have len - 0\n", name.constData());
        if (why)
            *why = QStringLiteral("it is empty");
        return 0;
    }
    return root->LoadFromFile(path, why);
}
