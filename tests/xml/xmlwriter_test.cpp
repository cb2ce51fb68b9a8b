#include "core/xml/xmldocument.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QBuffer>

namespace {

// What WriteNode writes for every top-level node of text, parsed first.
std::string rewrite(const QString& text, int depth = 0)
{
    KQXmlDocument document;
    EXPECT_EQ(document.ParseBuffer(text), 1) << document.GetErrorDescription().toStdString();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    for (int i = 0; i < document.GetRoot()->GetChildCount(); ++i)
        document.WriteNode(buffer, document.GetRoot()->GetChild(i), depth);
    return buffer.data().toStdString();
}

struct WriteCase
{
    const char* name;
    const char* input;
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

TEST(XmlWrite, LongTextStaysOnOneLine)
{
    QString text;
    while (text.size() < 200)
        text += QStringLiteral("abcdefghi ");
    text = text.trimmed();
    KQXmlDocument document;
    KQXmlElement* a = document.GetRoot()->AddChild(
        std::make_unique<KQXmlElement>(document.GetRoot(), QStringLiteral("a")));
    a->AddChild(std::make_unique<KQXmlNode>(a, KQXmlNode::kText, text));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_EQ(document.WriteNode(buffer, a, 0), 1);
    EXPECT_EQ(buffer.data().toStdString(),
              "<a>\r\n   " + text.toStdString() + "\r\n</a>\r\n");
}

TEST(XmlWrite, EmptyTextWritesNothing)
{
    KQXmlDocument document;
    KQXmlElement* a = document.GetRoot()->AddChild(
        std::make_unique<KQXmlElement>(document.GetRoot(), QStringLiteral("a")));
    KQXmlNode* empty = a->AddChild(std::make_unique<KQXmlNode>(a, KQXmlNode::kText, QString()));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_EQ(document.WriteNode(buffer, empty, 1), 0);
    EXPECT_EQ(document.WriteNode(buffer, a, 0), 1);
    EXPECT_EQ(buffer.data().toStdString(), "<a>\r\n</a>\r\n");
}

TEST(XmlWrite, FailedWriteAnswersZero)
{
    KQXmlDocument document;
    ASSERT_EQ(document.ParseBuffer(QStringLiteral("<a><b>t</b></a>")), 1);
    QBuffer readOnly;
    readOnly.open(QIODevice::ReadOnly);
    EXPECT_EQ(document.WriteNode(readOnly, document.GetRoot()->GetChild(0), 0), 0);
}

} // namespace
