// Command records: exact bytes, round trips, and records that must be refused without reading
// past their buffer.

#include "core/records/sqlcommandinfo.h"
#include "support/testenv.h"
#include "support/tracecapture.h"

#include <gtest/gtest.h>

#include <ostream>

#include <QtEndian>

#include <functional>
#include <string>
#include <vector>

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// A 20-byte header from its fields.
QByteArray header(qint32 type, qint32 length, qint16 count = 0, qint32 sqlType = 0,
                  qint32 cType = 0)
{
    // The zero fill also supplies bytes 10 and 11, which no field covers: the count takes bytes 8
    // and 9, and sqlType starts at 12. Tests compare whole headers, so those two bytes must be
    // zero.
    QByteArray b(20, '\0');
    qToLittleEndian<qint32>(type, b.data());
    qToLittleEndian<qint32>(length, b.data() + 4);
    qToLittleEndian<qint16>(count, b.data() + 8);
    qToLittleEndian<qint32>(sqlType, b.data() + 12);
    qToLittleEndian<qint32>(cType, b.data() + 16);
    return b;
}

QByteArray utf16le(const QString& s)
{
    // QString::size() counts UTF-16 code units, so a character outside the basic plane takes two
    // units and four bytes here. No terminator is added, which matches the text length stored in a
    // record.
    QByteArray b(s.size() * 2, '\0');
    qToLittleEndian<char16_t>(s.utf16(), s.size(), b.data());
    return b;
}

// Decodes a whole record (command header and payload) as the command file reader does.
int decode(const QByteArray& record, KQSqlCommandInfo& out)
{
    // The record must hold at least 20 bytes, because sliced(20) requires that offset to exist.
    // The payload view points into the caller's array, which therefore has to outlive the call.
    const KQRecordHeader h = KQRecordHeader::Read(record.constData());
    return out.Deserialize(&h, QByteArrayView(record).sliced(20));
}

QByteArray serialize(const KQSqlCommandInfo& c)
{
    QByteArray out;
    // EXPECT is used because ASSERT returns without a value and does not compile in a function
    // that returns one. After a failed write the test goes on with whatever Serialize left in the
    // buffer.
    EXPECT_EQ(c.Serialize(out), 1);
    return out;
}

TEST(CommandRecord, StatementWithoutParametersHasItsExactBytes)
{
    KQSqlCommandInfo c;
    c.SetText(QStringLiteral("DELETE FROM t"));
    const QByteArray bytes = serialize(c);
    // 20 bytes of command header, 20 of text header and 13 characters of 2 bytes each make 66. The
    // length in the command header leaves that header out: 0x2e is 46, or 20 + 26.
    EXPECT_EQ(bytes.size(), 66);
    EXPECT_EQ(bytes.toHex(), hex("030000002e000000010000000000000000000000"
                                 "020000001a000000000000000000000000000000"
                                 "440045004c004500540045002000460052004f004d0020007400")
                                 .toHex());
    EXPECT_EQ(c.GetSerializedSize(), 66);
}

TEST(CommandRecord, StatementWithOneParameterHasItsExactBytesAndRoundTrips)
{
    KQSqlCommandInfo c;
    c.SetText(QStringLiteral("DELETE FROM t"));
    ASSERT_EQ(c.AddParam().Set("\x01\x02\x00\x04\x05", 5, -4, -2), 1);
    const QByteArray bytes = serialize(c);
    ASSERT_EQ(bytes.size(), 91);
    // The stored total covers what follows the command header: 91 - 20 = 71 = 0x47. The part count
    // is 2 because the text is counted as a part beside the one parameter.
    EXPECT_EQ(qFromLittleEndian<qint32>(bytes.constData() + 4), 0x47);
    EXPECT_EQ(qFromLittleEndian<qint16>(bytes.constData() + 8), 2);
    // The parameter's header starts where the text ends, at 20 + 20 + 26 = 66, and its five data
    // bytes follow at 86. The types -4 and -2 appear as fcffffff and feffffff, little-endian two's
    // complement.
    EXPECT_EQ(bytes.mid(66, 20).toHex(), QByteArray("010000000500000000000000fcfffffffeffffff"));
    // The length is given explicitly because the data holds a zero byte, at which a plain C string
    // would end.
    EXPECT_EQ(bytes.mid(86), QByteArray("\x01\x02\x00\x04\x05", 5));

    KQSqlCommandInfo back;
    ASSERT_EQ(decode(bytes, back), 1);
    EXPECT_EQ(back.GetText(), c.GetText());
    ASSERT_EQ(back.GetParamCount(), 1);
    EXPECT_EQ(back.GetParam(0), c.GetParam(0));
    EXPECT_EQ(back.GetParam(0).GetData().constData()[5], '\0'); // the zero byte behind it
}

TEST(CommandRecord, BackupInsertExampleIs147Bytes)
{
    KQSqlCommandInfo c;
    c.SetText(QStringLiteral("INSERT INTO [T]( [a], [b] ) VALUES (1, ? )"));
    ASSERT_EQ(c.GetText().size(), 42);
    ASSERT_EQ(c.AddParam().Set("abc", 3, -2, -2), 1);
    const QByteArray bytes = serialize(c);
    // 42 characters take 84 bytes, so the sum is 20 + 20 + 84 + 20 + 3 = 147. The stored total is
    // 127, and the parameter's header begins at 20 + 20 + 84 = 124.
    ASSERT_EQ(bytes.size(), 147);
    EXPECT_EQ(bytes.left(20), header(3, 127, 2));
    EXPECT_EQ(bytes.mid(20, 20), header(2, 84));
    EXPECT_EQ(bytes.mid(124, 20), header(1, 3, 0, -2, -2));

    KQSqlCommandInfo back;
    ASSERT_EQ(decode(bytes, back), 1);
    EXPECT_EQ(back.GetText(), c.GetText());
    ASSERT_EQ(back.GetParamCount(), 1);
    EXPECT_EQ(back.GetParam(0), c.GetParam(0));
}

TEST(CommandRecord, SerializeReusesTheCallersBufferAndReplacesItsContents)
{
    KQSqlCommandInfo big;
    big.SetText(QString(500, u'x'));
    KQSqlCommandInfo small;
    small.SetText(QStringLiteral("DELETE FROM t"));
    QByteArray buffer;
    ASSERT_EQ(big.Serialize(buffer), 1);
    // Only the address is kept for a later comparison. The 500-character record takes 1040 bytes,
    // so the 66-byte one fits into the same storage, and a changed address would reveal a
    // reallocation.
    const char* storage = buffer.constData();
    ASSERT_EQ(small.Serialize(buffer), 1);
    EXPECT_EQ(buffer.size(), 66);
    EXPECT_EQ(buffer.constData(), storage); // no new allocation for a smaller record
    EXPECT_EQ(buffer, serialize(small));
}

TEST(CommandRecord, AppendToAddsAfterWhatIsThereAndLeavesItAloneOnFailure)
{
    KQSqlCommandInfo a;
    a.SetText(QStringLiteral("DELETE FROM t"));
    KQSqlCommandInfo b;
    b.SetText(QStringLiteral("UPDATE t SET x = ?"));
    b.AddParam().Set("xyz", 3, -3, -2);
    QByteArray out("head");
    ASSERT_EQ(a.AppendTo(out), 1);
    ASSERT_EQ(b.AppendTo(out), 1);
    // The buffer is compared with separately serialized records, so AppendTo has to produce the
    // same bytes as Serialize, without disturbing the four bytes already there or the record
    // appended before.
    EXPECT_EQ(out, QByteArray("head") + serialize(a) + serialize(b));

    KQSqlCommandInfo tooMany;
    tooMany.SetText(QStringLiteral("x"));
    // The loop condition is <=, so it adds one parameter more than kMaxParams, and the append is
    // expected to fail with both earlier records still whole.
    for (int i = 0; i <= KQSqlCommandInfo::kMaxParams; ++i)
        tooMany.AddParam();
    EXPECT_EQ(tooMany.AppendTo(out), 0);
    EXPECT_EQ(out, QByteArray("head") + serialize(a) + serialize(b));
}

TEST(CommandRecord, MoreParametersThanThePartCountHoldsAreRefused)
{
    TraceCapture trace;
    KQSqlCommandInfo c;
    c.SetText(QStringLiteral("x"));
    // The text takes one of the parts, so filling the command to kMaxParams gives a count of
    // 32767, the largest value a qint16 holds. One parameter more would not fit the field, hence
    // the refusal that follows.
    for (int i = 0; i < KQSqlCommandInfo::kMaxParams; ++i)
        c.AddParam().Set("a", 1, -2, -2);
    QByteArray out;
    ASSERT_EQ(c.Serialize(out), 1);
    EXPECT_EQ(qFromLittleEndian<qint16>(out.constData() + 8), 32767);
    c.AddParam().Set("a", 1, -2, -2);
    EXPECT_EQ(c.Serialize(out), 0);
    // The buffer still held the large record from the first call. A refused Serialize must empty
    // it, so that a caller cannot write out the previous command by mistake.
    EXPECT_TRUE(out.isEmpty());
    EXPECT_NE(trace.Text().find("ERROR KQSqlCommandInfo::Serialization binary to buffer  - \r\n"),
              std::string::npos);
}

// Commands whose record would not read back as they are: the writer refuses them, so that a
// command file never holds a record its reader takes for damage or reads back different.
struct UnwritableCase
{
    const char* name;
    // Receives a newly constructed command and brings it into the state to be refused. A function
    // that does nothing leaves the text empty, which is a case in itself.
    std::function<void(KQSqlCommandInfo&)> make;
    const char* reason;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the type. Without it a failure would print the raw bytes of the struct.
void PrintTo(const UnwritableCase& c, std::ostream* os)
{
    *os << c.name;
}

class UnwritableRecord : public testing::TestWithParam<UnwritableCase>
{
};

TEST_P(UnwritableRecord, IsRefusedWithItsReason)
{
    TraceCapture trace;
    KQSqlCommandInfo c;
    GetParam().make(c);
    EXPECT_EQ(c.GetUnwritableReason(), QString::fromUtf8(GetParam().reason));
    // The two writers treat old contents differently when they refuse: Serialize clears the
    // buffer, while AppendTo leaves it untouched. The buffer is filled again between the calls
    // because the first one has emptied it.
    QByteArray out("previous record");
    EXPECT_EQ(c.Serialize(out), 0);
    EXPECT_TRUE(out.isEmpty());
    out = "previous record";
    EXPECT_EQ(c.AppendTo(out), 0);
    EXPECT_EQ(out, QByteArray("previous record"));
    EXPECT_NE(trace.Text().find(std::string("ERROR KQSqlCommandInfo::Serialization - ") +
                                GetParam().reason),
              std::string::npos)
        << trace.Text();
}

INSTANTIATE_TEST_SUITE_P(
    Commands, UnwritableRecord,
    testing::Values(UnwritableCase{"EmptyText", [](KQSqlCommandInfo&) {},
                                   "The statement text is empty"},
                    UnwritableCase{"EmptyTextWithAParameter",
                                   [](KQSqlCommandInfo& c) { c.AddParam().Set("a", 1, -2, -2); },
                                   "The statement text is empty"},
                    UnwritableCase{"ZeroCharacterInTheText",
                                   [](KQSqlCommandInfo& c) {
                                       // "SELECT 1" has eight characters, at indexes 0 to 7, so
                                       // the zero character lands at 8, the position named in the
                                       // reason.
                                       c.SetText(QStringLiteral("SELECT 1") + QChar(0) +
                                                 QStringLiteral("; DROP TABLE t"));
                                   },
                                   "The statement text holds a zero character at 8"},
                    UnwritableCase{"ZeroCharacterOnly",
                                   [](KQSqlCommandInfo& c) { c.SetText(QString(QChar(0))); },
                                   "The statement text holds a zero character at 0"},
                    UnwritableCase{"ParameterWithoutValue",
                                   [](KQSqlCommandInfo& c) {
                                       c.SetText(QStringLiteral("UPDATE t SET a = ?, b = ?"));
                                       c.AddParam().Set("a", 1, -2, -2);
                                       // This second parameter is added but not given a value. The
                                       // reason numbers parameters from 1, so the one at index 1
                                       // is reported as parameter 2.
                                       c.AddParam();
                                   },
                                   "Parameter 2 has no value"}),
    KQ_PARAM_NAME(UnwritableCase, name));

TEST(CommandRecord, WhatIsWrittenReadsBackEqual)
{
    KQSqlCommandInfo c;
    // The text mixes a surrogate pair, U+FEFF and half a pair at the end. They come back equal
    // only if the code units are stored as they are, since a strict Unicode conversion would
    // replace the lone half.
    c.SetText(QStringLiteral("INSERT INTO t VALUES (?, ?, ?)") +
              QString::fromUcs4(U"\U0001F600\uFEFF") + QChar(0xD800)); // a lone surrogate too
    // The three values cover bytes that begin with a zero, a present value of length 0, and a
    // length of 300 that does not fit in one byte. Their types differ too, so that a mix-up
    // between parameters would show.
    c.AddParam().Set(QByteArray("\0\1\2", 3), -4, -2);
    c.AddParam().SetEmpty(-3, -2);
    c.AddParam().Set(QByteArray(300, 'x'), 12, 1);
    EXPECT_EQ(c.GetUnwritableReason(), QString());
    QByteArray bytes;
    ASSERT_EQ(c.Serialize(bytes), 1);
    KQSqlCommandInfo back;
    ASSERT_EQ(decode(bytes, back), 1);
    EXPECT_EQ(back, c);
}

TEST(BinaryValue, SetKeepsTypesAndRefusesEmptyInputWhileSetEmptyMakesAnEmptyValue)
{
    KQFldDataBinaryInfo v;
    EXPECT_FALSE(v.HasValue());
    EXPECT_EQ(v.GetSqlType(), -2);
    EXPECT_EQ(v.GetCType(), 1);
    EXPECT_EQ(v.Set("ab", 0, -4, -2), 0); // the command builders write NULL for this
    EXPECT_FALSE(v.HasValue());
    // A refused Set still records the SQL type: it was -2 before the call and is -4 now. A caller
    // that goes on to write NULL can thus still ask for the intended type.
    EXPECT_EQ(v.GetSqlType(), -4);
    EXPECT_EQ(v.Set(nullptr, 3, -3, -2), 0);
    EXPECT_FALSE(v.HasValue());
    // SetEmpty makes a value that is present with length 0, and its data is an empty but non-null
    // array. That separates it from the state after a refused Set or after Clear, where HasValue()
    // is false.
    v.SetEmpty(-3, -2);
    EXPECT_TRUE(v.HasValue());
    EXPECT_EQ(v.GetLength(), 0);
    EXPECT_FALSE(v.GetData().isNull());
    v.Clear();
    EXPECT_FALSE(v.HasValue());
    EXPECT_EQ(v.GetSqlType(), -2);
    EXPECT_EQ(v.GetCType(), 1);
}

// Records that must decode, and what they give.
struct AcceptCase
{
    const char* name;
    QByteArray record;
    QString text;
    std::vector<QByteArray> params; // a null entry: a present, empty value
};

void PrintTo(const AcceptCase& c, std::ostream* os)
{
    *os << c.name;
}

class RecordAccepted : public testing::TestWithParam<AcceptCase>
{
};

TEST_P(RecordAccepted, Decodes)
{
    KQSqlCommandInfo c;
    ASSERT_EQ(decode(GetParam().record, c), 1);
    EXPECT_EQ(c.GetText(), GetParam().text);
    ASSERT_EQ(c.GetParamCount(), static_cast<int>(GetParam().params.size()));
    for (int i = 0; i < c.GetParamCount(); ++i) {
        // HasValue is checked on its own because QByteArray treats a null and an empty array as
        // equal. The comparison of the data alone could not tell a missing value from an empty
        // one.
        EXPECT_TRUE(c.GetParam(i).HasValue());
        EXPECT_EQ(c.GetParam(i).GetData(), GetParam().params[static_cast<size_t>(i)]);
    }
}

AcceptCase zeroLengthParameter()
{
    // The record comes from the program's own writer, so this case also shows that a parameter
    // header with no data bytes behind it, at the very end of the record, can be read.
    KQSqlCommandInfo c;
    c.SetText(QStringLiteral("UPDATE t SET b = ?"));
    c.AddParam().SetEmpty(-3, -2);
    QByteArray bytes;
    c.Serialize(bytes);
    return {"ZeroLengthParameter", bytes, c.GetText(), {QByteArray()}};
}

AcceptCase nonBmpCharacter()
{
    const QString text =
        QStringLiteral("SELECT '") + QString::fromUcs4(U"\U0001F600") + QStringLiteral("'");
    KQSqlCommandInfo c;
    c.SetText(text);
    QByteArray bytes;
    c.Serialize(bytes);
    return {"NonBmpCharacter", bytes, text, {}};
}

AcceptCase zeroInTheText()
{
    // Built by hand because the writer refuses such a text. Six characters, the zero and six more
    // make 13, or 26 bytes. The reader accepts the record but keeps just what precedes the zero.
    const QString text = QStringLiteral("DELETE") + QChar(0) + QStringLiteral("FROM t");
    return {"ZeroInTheTextCutsIt",
            header(3, 20 + 26, 1) + header(2, 26) + utf16le(text),
            QStringLiteral("DELETE"),
            {}};
}

AcceptCase oddTextLength()
{
    // The last byte of an odd length is a character of its own.
    return {"OddTextLength",
            header(3, 20 + 3, 1) + header(2, 3) + QByteArray("a\0b", 3),
            QStringLiteral("ab"),
            {}};
}

AcceptCase bytesAfterTheLastPart()
{
    // The total of 27 covers the 20-byte text header, its 2 bytes and 5 bytes of junk. With a part
    // count of 1 the reader stops after the text: the count decides where reading ends, while the
    // total only limits it.
    return {"BytesAfterTheLastPartIgnored",
            header(3, 20 + 2 + 5, 1) + header(2, 2) + utf16le(QStringLiteral("x")) +
                QByteArray("junk!"),
            QStringLiteral("x"),
            {}};
}

INSTANTIATE_TEST_SUITE_P(Records, RecordAccepted,
                         testing::Values(zeroLengthParameter(), nonBmpCharacter(), zeroInTheText(),
                                         oddTextLength(), bytesAfterTheLastPart()),
                         KQ_PARAM_NAME(AcceptCase, name));

// Records that must be refused, with the trace line that says why.
struct RefuseCase
{
    const char* name;
    QByteArray record;  // command header and payload
    const char* logged; // a text the trace log must hold
};

void PrintTo(const RefuseCase& c, std::ostream* os)
{
    *os << c.name;
}

class RecordRefused : public testing::TestWithParam<RefuseCase>
{
};

TEST_P(RecordRefused, AnswersZeroAndLogs)
{
    TraceCapture trace;
    KQSqlCommandInfo c;
    // The command already holds a text and a parameter, so the zero count checked after decoding
    // shows that a refused record does not leave old parameters behind.
    c.SetText(QStringLiteral("left over"));
    c.AddParam().Set("z", 1, -2, -2);
    EXPECT_EQ(decode(GetParam().record, c), 0);
    EXPECT_EQ(c.GetParamCount(), 0);
    EXPECT_NE(trace.Text().find(GetParam().logged), std::string::npos) << trace.Text();
}

// The smallest valid text part. As later parts follow it at payload offset 22, that number recurs
// in the totals and logged offsets of the cases below.
const QByteArray kText = header(2, 2) + utf16le(QStringLiteral("x")); // 22 bytes

// Each record has one thing wrong, and offsets in the messages count from the start of the
// payload. In ParameterRunningPastTheTotal the text part ends at 22 and the parameter's header at
// 42, so five data bytes would need 47 while the total says 46. Several records carry more bytes
// than their total admits, which shows that the total is checked and not just the buffer's end.
// The last two cases share a record because each case looks for one logged text, and this refusal
// logs two.
INSTANTIATE_TEST_SUITE_P(
    Records, RecordRefused,
    testing::Values(
        RefuseCase{"CommandHeaderOfType2", header(2, 22, 1) + kText,
                   "this is not KQ_SQL_COMMAND_HEADER. This is - '2'"},
        RefuseCase{"EmptyText", header(3, 20, 1) + header(2, 0),
                   "This is not KQ_SQL_STRING_HEADER or Length <= 0 '0' or Offset (20) > "
                   "lTotalLen (20)"},
        // A text that the first zero character cuts to nothing is an empty text too.
        RefuseCase{"TextBeginningWithAZeroCharacter",
                   header(3, 24, 1) + header(2, 4) + QByteArray("\0\0x\0", 4),
                   "ERROR KQSqlCommandInfo::Deserialization from buffer - the SQL text is empty"},
        RefuseCase{"TextOfAZeroByte", header(3, 21, 1) + header(2, 1) + QByteArray(1, '\0'),
                   "ERROR KQSqlCommandInfo::Deserialization from buffer - the SQL text is empty"},
        RefuseCase{"TextRunningPastTheTotal", header(3, 22, 1) + header(2, 4) + QByteArray(4, 'a'),
                   "Length <= 0 '4' or Offset (20) > lTotalLen (22)"},
        RefuseCase{"ParameterRunningPastTheTotal",
                   header(3, 22 + 20 + 4, 2) + kText + header(1, 5, 0, -2, -2) + QByteArray(5, 'a'),
                   "lTotalBuffLength -'46' current Offset - '42'"},
        RefuseCase{"ParameterHeaderPastTheTotal", header(3, 22 + 10, 2) + kText + QByteArray(30, 0),
                   "lTotalBuffLength -'32' current Offset - '22'"},
        RefuseCase{"NegativeParameterLength",
                   header(3, 22 + 20, 2) + kText + header(1, -5, 0, -2, -2),
                   "lTotalBuffLength -'42' current Offset - '42'"},
        RefuseCase{"TotalMinusOne", header(3, -1, 1) + kText,
                   "lTotalBuffLength ('-1') <= 0 or nSubObjAmount('1') <= 0 '20'"},
        RefuseCase{"TotalZero", header(3, 0, 1) + kText,
                   "lTotalBuffLength ('0') <= 0 or nSubObjAmount('1') <= 0 '20'"},
        RefuseCase{"Total19", header(3, 19, 1) + kText,
                   "lTotalBuffLength ('19') <= 0 or nSubObjAmount('1') <= 0 '20'"},
        RefuseCase{"TotalLargerThanThePayload", header(3, 0x7fffffff, 1) + kText,
                   "lTotalBuffLength -'2147483647' payload length - '22'"},
        RefuseCase{"CountZero", header(3, 22, 0) + kText,
                   "lTotalBuffLength ('22') <= 0 or nSubObjAmount('0') <= 0 '20'"},
        RefuseCase{"ParameterPartOfType2",
                   header(3, 22 + 21, 2) + kText + header(2, 1) + QByteArray(1, 'a'),
                   "This is not KQ_BINARYINFO_HEADER\r\n"},
        RefuseCase{"ParameterPartOfType2LogsPreBinary",
                   header(3, 22 + 21, 2) + kText + header(2, 1) + QByteArray(1, 'a'),
                   "Deserialization from buffer pre Binary"}),
    KQ_PARAM_NAME(RefuseCase, name));

TEST(CommandRecord, NullHeaderOrMissingPayloadIsRefused)
{
    KQSqlCommandInfo c;
    EXPECT_EQ(c.Deserialize(nullptr, QByteArrayView("abc")), 0);
    // The header itself is acceptable, with type 3, a total of 22 and one part, so the refusal can
    // only come from the empty payload view.
    const KQRecordHeader h = KQRecordHeader::Read(header(3, 22, 1).constData());
    EXPECT_EQ(c.Deserialize(&h, QByteArrayView()), 0);
}

} // namespace

namespace {

// Damaged records: every single-byte change of a good record either decodes or is refused,
// and never makes the decoder read outside the payload (run under the sanitizers).
TEST(CommandRecord, EveryByteOfARecordMayBeDamaged)
{
    KQSqlCommandInfo c;
    c.SetText(QStringLiteral("UPDATE t SET a = ? WHERE b = ?"));
    c.AddParam().Set("abcdef", 6, -3, -2);
    c.AddParam().SetEmpty(-4, -2);
    // The record has 146 bytes: 20 for the command header, 20 + 60 for the text, 20 + 6 for the
    // first parameter and 20 for the empty one. With nine values per position the loops decode
    // 1314 variants.
    const QByteArray good = serialize(c);
    // In the high byte of a little-endian length, 0x7f gives a huge positive number and 0x80 or
    // more a negative one. The small values reach the types, counts and low length bytes.
    const unsigned char values[] = {0x00, 0x01, 0x02, 0x03, 0x13, 0x7f, 0x80, 0xfe, 0xff};
    for (qsizetype at = 0; at < good.size(); ++at) {
        for (const unsigned char v : values) {
            // The copy shares its storage with the good record until the write below detaches it,
            // so each variant differs from the good record in one byte at most.
            QByteArray bad = good;
            bad[at] = static_cast<char>(v);
            const KQRecordHeader h = KQRecordHeader::Read(bad.constData());
            // The payload in a buffer of its own size, so that reading past it is caught.
            std::vector<char> payload(bad.begin() + 20, bad.end());
            KQSqlCommandInfo out;
            const int ok =
                out.Deserialize(&h, QByteArrayView(payload.data(), qsizetype(payload.size())));
            if (!ok) {
                // A changed text or data byte can still give a valid record, so the test does not
                // require a refusal. It requires only that a refused one leaves no parameters.
                EXPECT_EQ(out.GetParamCount(), 0);
            }
        }
    }
}

} // namespace
