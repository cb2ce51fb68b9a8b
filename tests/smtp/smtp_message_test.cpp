// The pieces of the mail without a server: the reply reader, the checks of addresses and
// subjects, the subject's encoded words and the body's quoted-printable lines.

#include "compare/smtp/smtpmessage.h"
#include "compare/smtp/smtpreply.h"
#include "compare/smtp/smtpsender.h"
#include "smtp/mailtext.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace {

struct ReplyCase
{
    const char* name;
    // Appended in one go before the first Take, so several replies can wait in the reader at once.
    QByteArray input;
    // Each Take in turn: result, code, lines joined with "|".
    std::vector<std::tuple<KQSmtpReplyReader::Result, int, const char*>> takes;
};

using R = KQSmtpReplyReader::Result;

// A malformed row expects code 0 when the first line itself is bad, but 250 in code_changes, where
// the first line had already set it. The lines taken so far, the bad one included, are expected
// back. A closing NeedMore shows that nothing is left after the last whole reply.
const ReplyCase kReplyCases[] = {
    {"one_line", "220 ready\r\n", {{R::Complete, 220, "220 ready"}, {R::NeedMore, 0, ""}}},
    {"code_only", "250\r\n", {{R::Complete, 250, "250"}}},
    {"multi_line", "220-a\r\n220 b\r\n", {{R::Complete, 220, "220-a|220 b"}}},
    {"two_replies_in_one_read",
     "250 OK\r\n221 bye\r\n",
     {{R::Complete, 250, "250 OK"}, {R::Complete, 221, "221 bye"}, {R::NeedMore, 0, ""}}},
    {"last_line_missing", "250-a\r\n250-b\r\n", {{R::NeedMore, 0, "250-a|250-b"}}},
    {"line_not_ended", "250 O", {{R::NeedMore, 0, ""}}},
    {"no_code", "hello\r\n", {{R::Malformed, 0, "hello"}}},
    {"short_code", "25 x\r\n", {{R::Malformed, 0, "25 x"}}},
    {"code_changes", "250-a\r\n251 b\r\n", {{R::Malformed, 250, "250-a|251 b"}}},
    {"bad_separator", "250x\r\n", {{R::Malformed, 0, "250x"}}},
    {"bare_lf_tolerated", "220 a\n", {{R::Complete, 220, "220 a"}}},
};

class ReplyReader : public testing::TestWithParam<ReplyCase>
{
};

TEST_P(ReplyReader, TakesEachReplyWhole)
{
    const ReplyCase& c = GetParam();
    KQSmtpReplyReader reader;
    reader.Append(c.input);
    int i = 0;
    for (const auto& [result, code, lines] : c.takes) {
        KQSmtpReply reply;
        EXPECT_EQ(reader.Take(&reply), result) << "take " << i;
        // On NeedMore just the result counts; the code and lines given in such a row are not
        // compared.
        if (result != R::NeedMore) {
            EXPECT_EQ(reply.code, code) << "take " << i;
            EXPECT_EQ(reply.lines.join(QLatin1Char('|')), QLatin1String(lines)) << "take " << i;
        }
        ++i;
    }
}

INSTANTIATE_TEST_SUITE_P(Replies, ReplyReader, testing::ValuesIn(kReplyCases),
                         KQ_PARAM_NAME(ReplyCase, name));

TEST(ReplyReader, AReplyArrivingInPiecesIsTakenOnceComplete)
{
    KQSmtpReplyReader reader;
    KQSmtpReply reply;
    // The cuts fall inside the code, between CR and LF, and after the blank that marks the last
    // line. Even with "250 " already there, the reply is unfinished until that line's own end
    // arrives.
    for (const char* piece : {"25", "0-mail.example.test\r", "\n250-SIZE 1000\r\n250 "}) {
        reader.Append(piece);
        EXPECT_EQ(reader.Take(&reply), R::NeedMore) << piece;
    }
    reader.Append("HELP\r\n");
    ASSERT_EQ(reader.Take(&reply), R::Complete);
    EXPECT_EQ(reply.lines.size(), 3);
    EXPECT_EQ(reply.Text(), QStringLiteral("250-mail.example.test\n250-SIZE 1000\n250 HELP"));
}

TEST(ReplyText, StandardTextsAndTheRestWhole)
{
    EXPECT_EQ(KQSmtpSender::GetReplyText(QStringLiteral("220 mail ready")),
              QStringLiteral("Service is ready"));
    EXPECT_EQ(KQSmtpSender::GetReplyText(QStringLiteral("251 forwarding")),
              QStringLiteral("user not local: will forward to forward path"));
    // This code has no standard text here, so the whole reply, both lines with their codes, goes
    // into the message.
    EXPECT_EQ(KQSmtpSender::GetReplyText(QStringLiteral("550-no\n550 such user")),
              QStringLiteral("No Error Number is matched with 550-no\n550 such user"));
    // Four digits are no reply code: a lookup by the first three characters alone would answer as
    // for 220.
    EXPECT_EQ(KQSmtpSender::GetReplyText(QStringLiteral("2200 x")),
              QStringLiteral("No Error Number is matched with 2200 x"));
}

// ------------------------------------------------------------------------------------ checks

struct CheckCase
{
    const char* name;
    QString address;
    bool accepted;
};

// The length rows lie on both sides of the limits: 242 x and 12 more characters make 254 and pass,
// 287 and 13 make 300 and fail. The euro row has just 207 characters, fewer than the 254 that
// pass, but 600 octets for the euro signs alone, so it must fail by octets. A line break in an
// address would start a second command, and an angle bracket would end the path early.
const CheckCase kAddressCases[] = {
    {"plain", QStringLiteral("b@example.test"), true},
    {"plus_and_dots", QStringLiteral("first.last+tag@sub.example.test"), true},
    {"without_at", QStringLiteral("postmaster"), true},
    {"empty", QString(), false},
    {"cr_lf_command", QStringLiteral("b@example.test>\r\nRCPT TO:<c@example.test"), false},
    {"lf", QStringLiteral("b@example.test\nX"), false},
    {"nul", QStringLiteral("b@exa") + QChar(u'\0') + QStringLiteral("mple.test"), false},
    {"tab", QStringLiteral("b@example.test\tx"), false},
    {"blank", QStringLiteral("b c@example.test"), false},
    {"angle_open", QStringLiteral("b<c@example.test"), false},
    {"angle_close", QStringLiteral("b>@example.test"), false},
    {"del", QStringLiteral("b\x7F@example.test"), false},
    {"line_separator", QStringLiteral("b") + QChar(0x2028) + QStringLiteral("@example.test"),
     false},
    {"254_characters", QString(242, u'x') + QStringLiteral("@example.test").left(12), true},
    {"300_characters", QString(287, u'x') + QStringLiteral("@example.test"), false},
    // 200 characters of three UTF-8 octets each: the command line passes 512 octets.
    {"command_line_over_512_octets", QString(200, QChar(0x20AC)) + QStringLiteral("@x.test"),
     false},
};

class AddressCheck : public testing::TestWithParam<CheckCase>
{
};

TEST_P(AddressCheck, RefusesWhatWouldBreakTheCommandLine)
{
    const CheckCase& c = GetParam();
    // An empty string means accepted; a refusal quotes the address unchanged, line breaks
    // included.
    const QString error = KQCheckMailAddress(c.address);
    if (c.accepted)
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    else
        EXPECT_EQ(error, QStringLiteral("Invalid e-mail address: ") + c.address);
}

INSTANTIATE_TEST_SUITE_P(Addresses, AddressCheck, testing::ValuesIn(kAddressCases),
                         KQ_PARAM_NAME(CheckCase, name));

TEST(SubjectCheck, OnlyOneLinePasses)
{
    EXPECT_TRUE(KQCheckMailSubject(QStringLiteral("Brightwater Report")).isEmpty());
    // An empty subject is allowed. The values in the loop hold a CR, an LF or a NUL; after a line
    // break the rest would be read as a header of its own.
    EXPECT_TRUE(KQCheckMailSubject(QString()).isEmpty());
    for (const QString& bad : {QStringLiteral("a\r\nBcc: c@example.test"), QStringLiteral("a\nb"),
                               QStringLiteral("a\rb"), QStringLiteral("a") + QChar(u'\0')})
        EXPECT_EQ(KQCheckMailSubject(bad), QStringLiteral("The subject must be one line."));
}

// ---------------------------------------------------------------------------------- encoding

struct SubjectCase
{
    const char* name;
    QString subject;
    // True when the subject is expected as it is, not as encoded words.
    bool plain;
};

// 76 ASCII characters go out unencoded and 77 do not; a tab is encoded too, however short the
// subject. The emoji row has 20 + 12 * 4 = 68 UTF-8 bytes, which make 92 base64 characters, so it
// needs more than one line.
const SubjectCase kSubjectCases[] = {
    {"ascii", QStringLiteral("x"), true},
    {"empty", QString(), true},
    {"ascii_76", QString(76, u's'), true},
    {"ascii_77", QString(77, u's'), false},
    {"accents", QStringLiteral("Rapport des différences é"), false},
    {"emoji_at_word_edges", QString(20, u'a') + QString::fromUtf8("\xF0\x9F\x98\x80").repeated(12),
     false},
    {"long_mixed", QStringLiteral("Éléments ").repeated(30), false},
    {"tab", QStringLiteral("a\tb"), false},
};

class SubjectEncoding : public testing::TestWithParam<SubjectCase>
{
};

TEST_P(SubjectEncoding, ComesBackWholeInShortLines)
{
    const SubjectCase& c = GetParam();
    const QByteArray header = KQEncodeMailSubject(c.subject);
    ASSERT_TRUE(header.startsWith("SUBJECT:"));
    if (c.plain) {
        EXPECT_EQ(header, "SUBJECT:" + c.subject.toLatin1());
        return;
    }
    for (const QByteArray& line : header.split('\n'))
        EXPECT_LE(line.size(), 77) << line.constData(); // 76 and the CR of the fold
    EXPECT_TRUE(header.startsWith("SUBJECT:=?UTF-8?B?"));
    // The added blank line is what SplitMail looks for as the end of the headers. It joins folded
    // lines to the one before, so a single header shows that each continuation starts with a blank
    // or a tab.
    const kqtest::MailParts parts = kqtest::SplitMail(header + "\r\n\r\n");
    ASSERT_EQ(parts.headers.size(), 1);
    // The first 8 characters are the name with its colon; the rest are the encoded words.
    EXPECT_EQ(kqtest::DecodeEncodedWords(parts.headers.front().mid(8)), c.subject);
}

INSTANTIATE_TEST_SUITE_P(Subjects, SubjectEncoding, testing::ValuesIn(kSubjectCases),
                         KQ_PARAM_NAME(SubjectCase, name));

TEST(QuotedPrintable, LinesStayShortAndTheBytesComeBack)
{
    // The long bodies force soft line breaks: 5000 plain characters, and 3000 equals signs that
    // grow to 9000 characters as =3D. A break inside such an escape would give wrong bytes when
    // decoded.
    const QByteArray bodies[] = {
        "plain",
        "a\r\nb\r\n",
        "trailing blank \r\ntrailing tab\t",
        "equals = sign",
        QByteArray(5000, 'x'),
        QByteArray(3000, '=') + "\n",
        "\xC3\xA9\xF0\x9F\x98\x80",
        "bare\rcr",
    };
    for (const QByteArray& body : bodies) {
        const QByteArray qp = KQEncodeQuotedPrintable(body);
        for (const QByteArray& line : qp.split('\n'))
            EXPECT_LE(line.size(), 77);
        QByteArray expected = body;
        // CRLF becomes LF first, so that the next step turns just the lone CRs into breaks and
        // does not make two breaks of one CRLF. "bare\rcr" is thus expected as "bare\r\ncr", while
        // "a\r\nb\r\n" stays as it was.
        expected.replace("\r\n", "\n").replace('\r', '\n').replace("\n", "\r\n");
        EXPECT_EQ(kqtest::DecodeQuotedPrintable(qp), expected) << body.left(40).constData();
    }
}

TEST(MailDate, CLocaleWithOffset)
{
    // The offset is -(14400 + 1800) = -16200 seconds, which must come out as -0430.
    const QDateTime when(QDate(2026, 3, 5), QTime(7, 8, 9), QTimeZone(-(4 * 3600 + 30 * 60)));
    EXPECT_EQ(KQMailDate(when), QByteArray("Thu, 05 Mar 2026 07:08:09 -0430"));
}

} // namespace
