/*
 * Turns a command, its SQL text and its parameters into one byte record and back. A record is a
 * 20-byte little-endian header followed by nested parts with headers of the same form: the text
 * first, then one part for each parameter. Writing computes the whole size beforehand, refuses
 * what would not read back equal, and cuts the buffer back if a part fails. Reading checks each
 * length against the enclosing record before touching the bytes, then rebuilds text and parameters
 * in the same order. Both directions answer 1 or 0 and catch memory failures themselves.
 */
#include "core/records/sqlcommandinfo.h"

#include "core/appcontext.h"

#include <QtEndian>

#include <limits>
#include <new>

// ---------------------------------------------------------------------------------------------
// KQRecordHeader

KQRecordHeader KQRecordHeader::Read(const char* bytes)
{
    // bytes must point to 20 readable bytes, at any alignment. Bytes 10 and 11 are padding:
    // skipped here, written as zero by Write.
    KQRecordHeader h;
    h.type = qFromLittleEndian<std::int32_t>(bytes);
    h.length = qFromLittleEndian<std::int32_t>(bytes + 4);
    h.partCount = qFromLittleEndian<std::int16_t>(bytes + 8);
    h.sqlType = qFromLittleEndian<std::int32_t>(bytes + 12);
    h.cType = qFromLittleEndian<std::int32_t>(bytes + 16);
    return h;
}

void KQRecordHeader::Write(char* bytes) const
{
    qToLittleEndian<std::int32_t>(type, bytes);
    qToLittleEndian<std::int32_t>(length, bytes + 4);
    qToLittleEndian<std::int16_t>(partCount, bytes + 8);
    qToLittleEndian<std::int16_t>(0, bytes + 10);
    qToLittleEndian<std::int32_t>(sqlType, bytes + 12);
    qToLittleEndian<std::int32_t>(cType, bytes + 16);
}

void KQRecordHeader::AppendTo(QByteArray& out) const
{
    const qsizetype at = out.size();
    out.resize(at + kSize);
    Write(out.data() + at);
}

// ---------------------------------------------------------------------------------------------
// KQFldDataBinaryInfo

KQFldDataBinaryInfo::KQFldDataBinaryInfo() = default;

void KQFldDataBinaryInfo::Clear()
{
    m_data = QByteArray();
    m_hasValue = false;
    m_sqlType = kDefaultSqlType;
    m_cType = kDefaultCType;
}

int KQFldDataBinaryInfo::Set(const void* data, int length, int sqlType, int cType)
{
    // The types are kept even when no value is stored. data must not point into this object's own
    // bytes, because Clear lets go of them before the copy.
    Clear();
    m_sqlType = sqlType;
    m_cType = cType;
    if (!data || length <= 0)
        return 0;
    // QByteArray keeps a zero byte after its data.
    m_data = QByteArray(static_cast<const char*>(data), length);
    m_hasValue = true;
    return 1;
}

int KQFldDataBinaryInfo::Set(QByteArrayView data, int sqlType, int cType)
{
    if (data.size() > std::numeric_limits<int>::max()) {
        Clear();
        m_sqlType = sqlType;
        m_cType = cType;
        return 0;
    }
    return Set(data.data(), static_cast<int>(data.size()), sqlType, cType);
}

// Unlike Set with a length of 0, which leaves no value, this stores a value that happens to have
// no bytes.
void KQFldDataBinaryInfo::SetEmpty(int sqlType, int cType)
{
    Clear();
    m_sqlType = sqlType;
    m_cType = cType;
    m_data = QByteArray("", 0); // not null: a zero byte stands behind it
    m_hasValue = true;
}

// The header has no mark for a missing value, so a part without one looks like an empty value;
// GetUnwritableReason keeps such parameters out of a record. A failure can leave part of the
// output behind, which AppendTo cuts off.
int KQFldDataBinaryInfo::Serialize(QByteArray& out) const
{
    const qsizetype size = GetSerializedSize();
    try {
        KQRecordHeader h;
        h.type = KQ_BINARYINFO_HEADER;
        h.length = GetLength();
        h.sqlType = m_sqlType;
        h.cType = m_cType;
        h.AppendTo(out);
        out.append(m_data);
    } catch (const std::bad_alloc&) {
        KQTrace("ERROR KQFldDataBinaryInfo::Serialization to buffer binary - new Buffer is NULL. "
                "Length - %lld\n",
                static_cast<long long>(size));
        return 0;
    }
    return 1;
}

int KQFldDataBinaryInfo::Deserialize(const KQRecordHeader* header, const void* data)
{
    // A missing header or a bad length leaves the old value in place, while a wrong type clears
    // it.
    if (!header)
        return 0;
    if (header->type != KQ_BINARYINFO_HEADER) {
        Clear();
        KQTrace("ERROR KQFldDataBinaryInfo::Deserialization from buffer binary - This is not "
                "KQ_BINARYINFO_HEADER\n");
        return 0;
    }
    if (header->length < 0 || (!data && header->length > 0))
        return 0;
    // Set would take length 0 as no value, so the empty value needs its own way in.
    if (header->length == 0) {
        SetEmpty(header->sqlType, header->cType);
        return 1;
    }
    try {
        return Set(data, header->length, header->sqlType, header->cType);
    } catch (const std::bad_alloc&) {
        Clear();
        KQTrace("ERROR KQFldDataBinaryInfo::Deserialization from buffer binary - exception. "
                "Length - %d\n",
                header->length);
        return 0;
    }
}

// ---------------------------------------------------------------------------------------------
// KQSqlCommandInfo

KQSqlCommandInfo::KQSqlCommandInfo() = default;

KQFldDataBinaryInfo& KQSqlCommandInfo::AddParam()
{
    return m_params.emplace_back();
}

void KQSqlCommandInfo::AddParam(const KQFldDataBinaryInfo& param)
{
    m_params.push_back(param);
}

void KQSqlCommandInfo::ClearParams()
{
    m_params.clear();
}

qint64 KQSqlCommandInfo::GetSerializedSize() const
{
    // Two headers, one of the record and one of the text, then 2 bytes for each UTF-16 unit.
    // "SELECT 1" takes 40 + 16 = 56 bytes; a 5-byte parameter adds 20 + 5, which gives 81. The sum
    // must match what AppendTo writes.
    qint64 size = 2 * KQRecordHeader::kSize + 2 * static_cast<qint64>(m_text.size());
    for (const KQFldDataBinaryInfo& p : m_params)
        size += p.GetSerializedSize();
    return size;
}

QString KQSqlCommandInfo::GetUnwritableReason() const
{
    // The parameter count, plus one for the text, goes into the signed 16-bit partCount.
    if (m_params.size() > static_cast<size_t>(kMaxParams))
        return QStringLiteral("The statement has more than %1 parameters").arg(kMaxParams);
    if (GetSerializedSize() - KQRecordHeader::kSize > std::numeric_limits<std::int32_t>::max())
        return QStringLiteral("The record is larger than 2 GiB");
    if (m_text.isEmpty())
        return QStringLiteral("The statement text is empty");
    // Deserialize ends the text at its first zero unit, so "A", a zero and "B" would come back as
    // "A".
    if (const qsizetype zero = m_text.indexOf(QChar(0)); zero >= 0)
        return QStringLiteral("The statement text holds a zero character at %1").arg(zero);
    for (size_t i = 0; i < m_params.size(); ++i) {
        if (!m_params[i].HasValue())
            return QStringLiteral("Parameter %1 has no value").arg(i + 1);
    }
    return QString();
}

int KQSqlCommandInfo::SerializeText(QByteArray& out) const
{
    const qint64 textBytes = 2 * static_cast<qint64>(m_text.size());
    // Leaves room for the two headers, so that the record's own length still fits 32 bits.
    if (textBytes > std::numeric_limits<std::int32_t>::max() - 2 * KQRecordHeader::kSize) {
        KQTrace("ERROR KQSqlCommandInfo:: Error Serialization SQL String to buffer  - *ppBuff - "
                "NULL Length - '%lld'\n",
                static_cast<long long>(textBytes + KQRecordHeader::kSize));
        return 0;
    }
    try {
        KQRecordHeader h;
        h.type = KQ_SQL_STRING_HEADER;
        h.length = static_cast<std::int32_t>(textBytes);
        h.AppendTo(out);
        const qsizetype at = out.size();
        out.resize(at + static_cast<qsizetype>(textBytes));
        qToLittleEndian<char16_t>(m_text.utf16(), m_text.size(), out.data() + at);
    } catch (const std::bad_alloc&) {
        KQTrace("ERROR KQSqlCommandInfo:: Exception Serialization SQL String to buffer  - "
                "*ppBuff - NULL Length - '%lld'\n",
                static_cast<long long>(textBytes + KQRecordHeader::kSize));
        return 0;
    }
    return 1;
}

int KQSqlCommandInfo::Serialize(QByteArray& out) const
{
    out.resize(0); // keeps the storage for the next record
    return AppendTo(out);
}

int KQSqlCommandInfo::AppendTo(QByteArray& out) const
{
    // Marks where the records already in out end. Every failure below returns with out at that
    // size, so a caller can collect many records in one buffer.
    const qsizetype start = out.size();
    if (m_params.size() > static_cast<size_t>(kMaxParams)) {
        KQTrace("ERROR KQSqlCommandInfo::Serialization binary to buffer  - \n");
        return 0;
    }
    const qint64 total = GetSerializedSize();
    if (total - KQRecordHeader::kSize > std::numeric_limits<std::int32_t>::max()) {
        KQTrace("ERROR KQSqlCommandInfo:: Exception Serialization to buffer\n");
        return 0;
    }
    // A record the reader would refuse (and every record after it with it) or read back
    // different is never written.
    if (const QString reason = GetUnwritableReason(); !reason.isEmpty()) {
        KQTrace("ERROR KQSqlCommandInfo::Serialization - %s\n", reason.toUtf8().constData());
        return 0;
    }
    try {
        if (out.capacity() - start < total)
            out.reserve(start + static_cast<qsizetype>(total));
        KQRecordHeader h;
        h.type = KQ_SQL_COMMAND_HEADER;
        // length leaves out the record's own header. For the 81-byte example of GetSerializedSize
        // it is 61, and partCount is 2, the text and one parameter.
        h.length = static_cast<std::int32_t>(total - KQRecordHeader::kSize);
        h.partCount = static_cast<std::int16_t>(m_params.size() + 1);
        h.AppendTo(out);
        if (!SerializeText(out)) {
            out.resize(start);
            return 0;
        }
        for (const KQFldDataBinaryInfo& p : m_params) {
            if (!p.Serialize(out)) {
                KQTrace("ERROR KQSqlCommandInfo::Serialization binary to buffer  - \n");
                out.resize(start);
                return 0;
            }
        }
    } catch (const std::bad_alloc&) {
        KQTrace("ERROR KQSqlCommandInfo:: Exception Serialization to buffer\n");
        out.resize(start);
        return 0;
    }
    return 1;
}

int KQSqlCommandInfo::Deserialize(const KQRecordHeader* header, QByteArrayView payload)
{
    // The old content goes first, even when the input is then refused. Use the command only after
    // an answer of 1: a bad parameter part clears the parameters but not the text already decoded.
    m_text.clear();
    ClearParams();
    if (!header || (!payload.data() && header->length > 0))
        return 0;
    if (header->type != KQ_SQL_COMMAND_HEADER) {
        KQTrace("ERROR KQSqlCommandInfo::Deserialization from buffer  - this is not "
                "KQ_SQL_COMMAND_HEADER. This is - '%d'\n",
                header->type);
        return 0;
    }
    const qint64 total = header->length;
    const int count = header->partCount;
    // With a length below 20, reading the text header would run past the record.
    if (total < 1 || count < 1 || total < KQRecordHeader::kSize) {
        KQTrace("ERROR KQSqlCommandInfo::Deserialization from buffer lTotalBuffLength ('%d') <= 0 "
                "or nSubObjAmount('%d') <= 0 '%d' \n",
                header->length, count, KQRecordHeader::kSize);
        return 0;
    }
    // The payload may be longer than the record; total, not payload.size(), bounds the reads
    // below.
    if (total > payload.size()) {
        KQTrace("ERROR KQSqlCommandInfo::Deserialization from buffer lTotalBuffLength -'%d' "
                "payload length - '%lld' \n",
                header->length, static_cast<long long>(payload.size()));
        return 0;
    }

    const char* const base = payload.data();
    const KQRecordHeader text = KQRecordHeader::Read(base);
    // The sum is made in 64 bits, as a length near the 32-bit limit would overflow. Passing this
    // test also keeps text.length + 1 below from overflowing.
    if (text.type != KQ_SQL_STRING_HEADER || text.length < 1 ||
        KQRecordHeader::kSize + static_cast<qint64>(text.length) > total) {
        KQTrace("ERROR KQSqlCommandInfo::Deserialization from buffer This is not "
                "KQ_SQL_STRING_HEADER or Length <= 0 '%d' or Offset (%d) > lTotalLen (%d)\n",
                text.length, KQRecordHeader::kSize, header->length);
        return 0;
    }

    try {
        // UTF-16LE units up to the first zero unit; an odd last byte is a unit with a zero
        // high byte.
        const char* p = base + KQRecordHeader::kSize;
        // Rounded up for an odd last byte: the 5 bytes 41 00 42 00 43 give 3 units and the text
        // "ABC". whole is then 2, and the third unit is taken from the last byte alone.
        const qsizetype units = (text.length + 1) / 2;
        qsizetype n = 0;
        while (n < units) {
            const qsizetype at = 2 * n;
            const char16_t u = (at + 1 < text.length) ? qFromLittleEndian<char16_t>(p + at)
                                                      : static_cast<unsigned char>(p[at]);
            if (u == 0)
                break;
            ++n;
        }
        if (n == 0) {
            // Cut to nothing at its first zero character: as empty as a text of no bytes.
            KQTrace("ERROR KQSqlCommandInfo::Deserialization from buffer - the SQL text is "
                    "empty\n");
            return 0;
        }
        m_text.resize(n);
        char16_t* dest = reinterpret_cast<char16_t*>(m_text.data());
        const qsizetype whole = qMin(n, static_cast<qsizetype>(text.length / 2));
        // p can lie at an odd address, so the units are copied through qFromLittleEndian and not
        // read through a char16_t pointer.
        qFromLittleEndian<char16_t>(p, whole, dest);
        if (whole < n)
            dest[whole] = static_cast<unsigned char>(p[2 * whole]);

        // Counted from the stored length, not from n: bytes after a zero unit are passed over, and
        // the next part begins right behind them with no padding.
        qint64 pos = KQRecordHeader::kSize + static_cast<qint64>(text.length);
        // count includes the text, so 1 means no parameters. Bytes between the last counted part
        // and total are ignored; KQCommandFileReader steps over them by the record length.
        for (int i = 1; i < count; ++i) {
            if (pos + KQRecordHeader::kSize > total) {
                KQTrace("ERROR KQSqlCommandInfo::Deserialization from buffer lTotalBuffLength "
                        "-'%d' current Offset - '%lld' \n",
                        header->length, static_cast<long long>(pos));
                ClearParams();
                return 0;
            }
            const KQRecordHeader part = KQRecordHeader::Read(base + pos);
            pos += KQRecordHeader::kSize;
            if (part.length < 0 || pos + part.length > total) {
                KQTrace("ERROR KQSqlCommandInfo::Deserialization from buffer lTotalBuffLength "
                        "-'%d' current Offset - '%lld' \n",
                        header->length, static_cast<long long>(pos));
                ClearParams();
                return 0;
            }
            KQFldDataBinaryInfo& param = AddParam();
            // The part's type is checked in there, and the bytes are copied, so the payload may go
            // away afterwards.
            if (!param.Deserialize(&part, base + pos)) {
                KQTrace("ERROR KQSqlCommandInfo::Deserialization from buffer pre Binary\n");
                ClearParams();
                return 0;
            }
            pos += part.length;
        }
    } catch (const std::bad_alloc&) {
        KQTrace("ERROR KQSqlCommandInfo::Deserialization from buffer Exception\n");
        ClearParams();
        return 0;
    }
    return 1;
}
