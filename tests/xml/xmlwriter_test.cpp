/*
 * Checks the bytes that KQXmlDocument::WriteNode produces and that they parse back into an equal
 * tree. One table pairs an input with its exact output: rewrite parses the input and writes the
 * top-level nodes one after another into a buffer. A second table parses, writes, decodes and
 * parses again, then compares the XmlDump pictures of both trees. The plain tests build nodes by
 * hand or pass a read-only device, for cases that the tables do not cover.
 */
#include "core/xml/xmldocument.h"
#include "support/testenv.h"
#include "xmltreedump.h"

#include <gtest/gtest.h>

#include <QBuffer>

namespace {

// What WriteNode writes for every top-level node of text, parsed first.
std::string rewrite(const QString& text, int depth = 0)
{
    KQXmlDocument document;
    // EXPECT, not ASSERT: gtest's ASSERT macros return without a value, which a function returning
    // a string cannot do. After a failed parse the test goes on with whatever the tree holds.
    EXPECT_EQ(document.ParseBuffer(text), 1) << document.GetErrorDescription().toStdString();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    for (int i = 0; i < document.GetRoot()->GetChildCount(); ++i)
        document.WriteNode(buffer, document.GetRoot()->GetChild(i), depth);
    return buffer.data().toStdString();
}

struct WriteCase
{
    // Handed to KQ_PARAM_NAME as the test's name; gtest wants such names unique within the suite
    // and made of letters, digits and underscores.
    const char* name;
    const char* input;
    // Nesting level at which writing starts, three spaces for each level: depth 2 puts six spaces
    // before "<a/>".
    int depth;
    const char* output;
};

class XmlWrite : public testing::TestWithParam<WriteCase>
{
};

TEST_P(XmlWrite, Bytes)
{
    EXPECT_EQ(rewrite(QString::fromUtf8(GetParam().input), GetParam().depth),
              std::string(GetParam().output));
}

// Text goes on an indented line of its own, so white space at its ends has to be written as
// references to be told from layout. In the white-space case the parsed text is two spaces, x,
// space, tab, y, CR, space: the ends become "&#32;&#32;" and "&#13;&#32;", while the space and tab
// in the middle stay as they are.
INSTANTIATE_TEST_SUITE_P(
    Cases, XmlWrite,
    testing::Values(
        WriteCase{"element_without_children", "<a/>", 0, "<a/>\r\n"},
        WriteCase{"indent_by_depth", "<a/>", 2, "      <a/>\r\n"},
        WriteCase{"one_text_child", "<a>t</a>", 0, "<a>\r\n   t\r\n</a>\r\n"},
        WriteCase{"integer_unquoted_strings_quoted", "<a x=5 y='t' z=\"u\"/>", 0,
                  "<a x=5 y=\"t\" z=\"u\"/>\r\n"},
        WriteCase{"text_entities", "<a>&lt;&gt;&amp;&apos;&quot;</a>", 0,
                  "<a>\r\n   &lt;&gt;&amp;&apos;&quot;\r\n</a>\r\n"},
        WriteCase{"attribute_escaping", "<a v='&lt;&amp;&gt;\"&apos;&#13;&#10;&#9;'/>", 0,
                  "<a v=\"&lt;&amp;&gt;&quot;'&#13;&#10;&#9;\"/>\r\n"},
        WriteCase{"white_space_at_text_ends_as_references", "<a>&#32; x &#9;y&#13;&#32;</a>", 0,
                  "<a>\r\n   &#32;&#32;x \ty&#13;&#32;\r\n</a>\r\n"},
        WriteCase{"cr_inside_text_as_reference", "<a>x&#13;y</a>", 0,
                  "<a>\r\n   x&#13;y\r\n</a>\r\n"},
        WriteCase{"lf_inside_text_as_line_end", "<a>x&#10;y</a>", 0,
                  "<a>\r\n   x\r\ny\r\n</a>\r\n"},
        WriteCase{"other_nodes_unescaped", "<?pi a&b?><!--c&--><!DOCTYPE d><a><![CDATA[<]]></a>", 0,
                  "<?pi a&b?>\r\n<!--c&-->\r\n<!DOCTYPE d>\r\n<a>\r\n   <![CDATA[<]]>\r\n</a>\r\n"},
        WriteCase{"utf8_output", "<a n=\"\xC3\xA9\">\xF0\x9F\x98\x80</a>", 0,
                  "<a n=\"\xC3\xA9\">\r\n   \xF0\x9F\x98\x80\r\n</a>\r\n"}),
    KQ_PARAM_NAME(WriteCase, name));

// Whatever parses is written back to what parses into the same tree: a file written by the
// writer and read back as a file (its bytes decoded as KQXmlReadFile does).
struct RoundTripCase
{
    const char* name;
    const char* input; // UTF-8
    const char* tree;  // the tree of both parses
};

class XmlRoundTrip : public testing::TestWithParam<RoundTripCase>
{
};

TEST_P(XmlRoundTrip, WrittenTreeReadsBackTheSame)
{
    KQXmlDocument first;
    ASSERT_EQ(first.ParseBuffer(XmlTestText(GetParam().input)), 1);
    // Comparing the two parses alone would miss content that both lose in the same way, so the
    // first tree is also held against a fixed picture.
    EXPECT_EQ(XmlDumpRoot(first), XmlTestText(GetParam().tree));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    for (int i = 0; i < first.GetRoot()->GetChildCount(); ++i)
        ASSERT_EQ(first.WriteNode(buffer, first.GetRoot()->GetChild(i), 0), 1);
    KQXmlDocument second;
    // The bytes are decoded as those of a file, so a U+FEFF that opens the first text must come
    // through and not be dropped as a byte-order mark.
    ASSERT_EQ(second.ParseBuffer(KQXmlDecodeFileBytes(buffer.data())), 1)
        << second.GetErrorDescription().toStdString();
    EXPECT_EQ(XmlDumpRoot(second), XmlDumpRoot(first)) << buffer.data().toStdString();
    EXPECT_EQ(second.GetErrorCode(), 0);
}

// XmlDump shows an empty text as '', so the plain "r" of the first case proves that the empty
// entity left no text node. A stray end tag vanishes and the texts around it join into one ('xy'),
// while a comment keeps its neighbours apart. In the literals a \x escape runs on over following
// hex digits; "\xBFx" works because x is not one.
INSTANTIATE_TEST_SUITE_P(
    Cases, XmlRoundTrip,
    testing::Values(
        RoundTripCase{"text_of_an_empty_entity", "<!DOCTYPE r [<!ENTITY e >]><r>&e;</r>",
                      "#m(DOCTYPE r ]) r"},
        RoundTripCase{"texts_around_a_stray_end_tag", "x</b>y", "'xy'"},
        RoundTripCase{"texts_around_stray_end_tags_and_a_comment", "x</b>y</c><!--c-->z</d>",
                      "'xy' #c(c) 'z'"},
        RoundTripCase{"top_level_text_beginning_with_byte_order_mark", "\xEF\xBB\xBFx",
                      "'\xEF\xBB\xBFx'"},
        RoundTripCase{"byte_order_mark_reference_first", "&#65279;<a/>", "'\xEF\xBB\xBF' a"},
        RoundTripCase{"byte_order_mark_inside_elements", "<a v=\"&#xFEFF;\">&#xFEFF;</a>",
                      "a[v=\xEF\xBB\xBF]('\xEF\xBB\xBF')"},
        RoundTripCase{"redeclared_less_than_is_ignored", "<!DOCTYPE r [<!ENTITY lt x>]><r>&lt;</r>",
                      "#m(DOCTYPE r ]) r('<')"},
        RoundTripCase{"unknown_reference_stays_as_text", "<r>R&D &bogus;</r>", "r('R&D &bogus;')"},
        RoundTripCase{"white_space_and_line_ends", "<r>&#32;a\r\nb&#13;\tc&#9;</r>",
                      "r(' a\nb\r\tc\t')"},
        RoundTripCase{"every_node_kind",
                      "<?p x?><!--c--><!DOCTYPE d><a i=-3 s='q\"'><![CDATA[<]]>t<b/></a>",
                      "#pi(p x) #c(c) #m(DOCTYPE d) a[i=#-3,s=q\"](#cd(<) 't' b)"}),
    KQ_PARAM_NAME(RoundTripCase, name));

TEST(XmlWrite, LongTextStaysOnOneLine)
{
    QString text;
    // Twenty rounds of ten characters reach 200. The trim then takes off the last space, which the
    // writer would put out as "&#32;".
    while (text.size() < 200)
        text += QStringLiteral("abcdefghi ");
    text = text.trimmed();
    KQXmlDocument document;
    // The parent given to the constructor and the one whose AddChild is called must be the same.
    // The plain pointer kept here points into the document's tree.
    KQXmlElement* a = document.GetRoot()->AddChild(
        std::make_unique<KQXmlElement>(document.GetRoot(), QStringLiteral("a")));
    a->AddChild(std::make_unique<KQXmlNode>(a, KQXmlNode::kText, text));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_EQ(document.WriteNode(buffer, a, 0), 1);
    EXPECT_EQ(buffer.data().toStdString(), "<a>\r\n   " + text.toStdString() + "\r\n</a>\r\n");
}

TEST(XmlWrite, EmptyTextWritesNothing)
{
    KQXmlDocument document;
    KQXmlElement* a = document.GetRoot()->AddChild(
        std::make_unique<KQXmlElement>(document.GetRoot(), QStringLiteral("a")));
    KQXmlNode* empty = a->AddChild(std::make_unique<KQXmlNode>(a, KQXmlNode::kText, QString()));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // Not even the indent of depth 1 may reach the buffer, which the next call goes on filling.
    EXPECT_EQ(document.WriteNode(buffer, empty, 1), 0);
    // The 0 of the empty child must not make the element fail. Having a child, the element still
    // gets separate start and end tags and not "<a/>".
    EXPECT_EQ(document.WriteNode(buffer, a, 0), 1);
    EXPECT_EQ(buffer.data().toStdString(), "<a>\r\n</a>\r\n");
}

TEST(XmlWrite, FailedWriteAnswersZero)
{
    KQXmlDocument document;
    ASSERT_EQ(document.ParseBuffer(QStringLiteral("<a><b>t</b></a>")), 1);
    // QIODevice::write answers -1 on a device opened for reading only, so writing fails from the
    // start.
    QBuffer readOnly;
    readOnly.open(QIODevice::ReadOnly);
    EXPECT_EQ(document.WriteNode(readOnly, document.GetRoot()->GetChild(0), 0), 0);
}

} // namespace
