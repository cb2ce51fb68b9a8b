#pragma once
// Command records: one SQL statement with its binary parameters as a self-describing binary
// record, the unit of the ".bsq" command files (table-data backups, saved synchronizations).
//
// A record is a command header followed by its parts, every part a 20-byte header and its bytes:
//   command header  type 3, length = bytes after this header, part count = parameters + 1
//   text part       type 2, length = 2 x characters, then the UTF-16LE text (no terminator)
//   parameter part  type 1, length = data bytes, SQL type, C type, then the data bytes
// All integers are little-endian and read and written at byte offsets (parts are not aligned).

#include "kqcore_export.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <vector>

// Header types.
inline constexpr std::int32_t KQ_BINARYINFO_HEADER = 1;
inline constexpr std::int32_t KQ_SQL_STRING_HEADER = 2;
inline constexpr std::int32_t KQ_SQL_COMMAND_HEADER = 3;

// The 20-byte header in front of a record and of each of its parts.
//   offset 0  int32 type, 4 int32 length, 8 int16 part count, 10 int16 padding (0),
//   12 int32 SQL type, 16 int32 C type
struct KQCORE_EXPORT KQRecordHeader
{
    static constexpr int kSize = 20;

    std::int32_t type = 0;
    std::int32_t length = 0;
    std::int16_t partCount = 0;
    std::int32_t sqlType = 0;
    std::int32_t cType = 0;

    // Decodes kSize bytes at bytes (padding ignored).
    static KQRecordHeader Read(const char* bytes);
    // Writes kSize bytes at bytes (padding written as 0).
    void Write(char* bytes) const;
    // Appends the kSize bytes to out.
    void AppendTo(QByteArray& out) const;
};

// One binary value or statement parameter. A value may be absent (no data: bound as NULL or
// not bound), present and empty, or present with bytes.
class KQCORE_EXPORT KQFldDataBinaryInfo
{
public:
    // ODBC codes used by default (same numbers under unixODBC).
    static constexpr int kDefaultSqlType = -2; // SQL_BINARY
    static constexpr int kDefaultCType = 1;    // SQL_C_CHAR

    KQFldDataBinaryInfo();

    // No data, length 0, SQL type -2, C type 1.
    void Clear();
    // Clears, keeps both types, and takes a copy of length bytes when data is given and length
    // is above 0: answers 1. Otherwise answers 0 and holds no value (the types stay set).
    int Set(const void* data, int length, int sqlType, int cType);
    int Set(QByteArrayView data, int sqlType, int cType);
    // A present value of length 0 (an empty, not NULL, binary value).
    void SetEmpty(int sqlType, int cType);

    bool HasValue() const { return m_hasValue; }
    // The bytes; a zero byte follows them (data()[GetLength()] == 0). Null when there is none.
    const QByteArray& GetData() const { return m_data; }
    int GetLength() const { return static_cast<int>(m_data.size()); }
    int GetSqlType() const { return m_sqlType; }
    int GetCType() const { return m_cType; }

    // Bytes of the serialized part: header and data.
    qsizetype GetSerializedSize() const { return KQRecordHeader::kSize + m_data.size(); }
    // Appends the part (binary header, then the data) to out. Answers 1, or 0 when out cannot
    // grow (logged).
    int Serialize(QByteArray& out) const;
    // Appends the whole record to out (its storage grows only when it must). Answers 1, or 0
    // with out as it was (logged) for the same reasons as Serialize.
    int AppendTo(QByteArray& out) const;
    // Takes a part: a header of type 1 with its data (header->length bytes at data). A type-1
    // header of length 0 gives a present, empty value. Answers 0 (logged for a wrong type)
    // when the header is null, its type is not 1, its length is negative, or data is null
    // while the header announces bytes.
    int Deserialize(const KQRecordHeader* header, const void* data);

    friend bool operator==(const KQFldDataBinaryInfo& a, const KQFldDataBinaryInfo& b)
    {
        return a.m_hasValue == b.m_hasValue && a.m_sqlType == b.m_sqlType &&
               a.m_cType == b.m_cType && a.m_data == b.m_data;
    }

private:
    QByteArray m_data;
    bool m_hasValue = false;
    int m_sqlType = kDefaultSqlType;
    int m_cType = kDefaultCType;
};

// One statement of a command file: its text and its binary parameters, in the order of the
// statement's parameter markers.
class KQCORE_EXPORT KQSqlCommandInfo
{
public:
    // The part count is an int16 that counts the text too.
    static constexpr int kMaxParams = 32766;

    KQSqlCommandInfo();

    const QString& GetText() const { return m_text; }
    void SetText(const QString& text) { m_text = text; }

    int GetParamCount() const { return static_cast<int>(m_params.size()); }
    const KQFldDataBinaryInfo& GetParam(int index) const
    {
        return m_params.at(static_cast<size_t>(index));
    }
    const std::vector<KQFldDataBinaryInfo>& GetParams() const { return m_params; }
    // Appends a parameter; the reference lives until the next change of the parameter list.
    KQFldDataBinaryInfo& AddParam();
    void AddParam(const KQFldDataBinaryInfo& param);
    // Removes every parameter (the text stays).
    void ClearParams();

    // Bytes of the whole record (command header included).
    qint64 GetSerializedSize() const;
    // Why the command cannot be written as a record that its reader reads back equal: an empty
    // text, a zero character in the text (the reader cuts the text there), a parameter without
    // a value (it would come back as an empty value), more than kMaxParams parameters, a record
    // over 2 GiB. Empty when it can be written.
    QString GetUnwritableReason() const;
    // Appends the text part (text header and UTF-16LE text) to out. Answers 1, 0 on failure
    // (logged).
    int SerializeText(QByteArray& out) const;
    // Replaces the contents of out by the whole record. out is meant to be reused from record
    // to record: its storage is kept and grown only when a record needs more. Answers 1, or 0
    // with out emptied (logged) when the record cannot be built or would not read back equal
    // (GetUnwritableReason).
    int Serialize(QByteArray& out) const;
    // Appends the whole record to out (its storage grows only when it must). Answers 1, or 0
    // with out as it was (logged) for the same reasons as Serialize.
    int AppendTo(QByteArray& out) const;
    // Reads a record: header is its command header (the first 20 bytes), payload the bytes
    // that follow it. A header that announces more bytes than the payload holds is refused, and
    // so is a text that its first zero character cuts to nothing.
    // Fills the text and the parameters and answers 1; answers 0 (logged) for a record that is
    // not well formed, with no parameters left.
    int Deserialize(const KQRecordHeader* header, QByteArrayView payload);

    friend bool operator==(const KQSqlCommandInfo& a, const KQSqlCommandInfo& b)
    {
        return a.m_text == b.m_text && a.m_params == b.m_params;
    }

private:
    QString m_text;
    std::vector<KQFldDataBinaryInfo> m_params;
};
