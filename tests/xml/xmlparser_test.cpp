#include "core/xml/xmldocument.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// A compact picture of a tree: elements as name[attributes](children), texts in quotes,
// integer attribute values marked with '#'.
QString dump(const KQXmlNode* node)
{
    switch (node->GetType()) {
    case KQXmlNode::kText:
        return QLatin1Char('\'') + node->GetText() + QLatin1Char('\'');
    case KQXmlNode::kComment:
        return QStringLiteral("#c(%1)").arg(node->GetText());
    case KQXmlNode::kProcessingInstruction:
        return QStringLiteral("#pi(%1)").arg(node->GetText());
    case KQXmlNode::kMarkup:
        return QStringLiteral("#m(%1)").arg(node->GetText());
    case KQXmlNode::kCData:
        return QStringLiteral("#cd(%1)").arg(node->GetText());
    case KQXmlNode::kElement:
        break;
    default:
        return QStringLiteral("?");
    }
    const auto* element = static_cast<const KQXmlElement*>(node);
    QString out = element->GetName();
    QStringList attributes;
    for (int i = 0; i < element->GetAttributeCount(); ++i) {
        const KQXmlAttribute* a = element->GetAttribute(i);
        attributes << a->GetName() + QLatin1Char('=') +
                          (a->GetValueKind() == 1 ? QStringLiteral("#") : QString()) +
                          a->GetValueText();
    }
    if (!attributes.isEmpty())
        out += QLatin1Char('[') + attributes.join(QLatin1Char(',')) + QLatin1Char(']');
    QStringList children;
    for (int i = 0; i < element->GetChildCount(); ++i)
        children << dump(element->GetChild(i));
    if (!children.isEmpty())
        out += QLatin1Char('(') + children.join(QLatin1Char(' ')) + QLatin1Char(')');
    return out;
}

QString dumpRoot(const KQXmlDocument& document)
{
    QStringList top;
    for (int i = 0; i < document.GetRoot()->GetChildCount(); ++i)
        top << dump(document.GetRoot()->GetChild(i));
    return top.join(QLatin1Char(' '));
}

struct ParseCase
{
    const char* name;
    const char* input;   // null: no buffer at all
    int result;
    int code;            // first error raised, 0 for none
    int line;
    int column;
    const char* tree;
};

class XmlParse : public testing::TestWithParam<ParseCase>
{
};

TEST_P(XmlParse, ResultErrorAndTree)
{
    const ParseCase& c = GetParam();
    KQXmlDocument document;
    const QString input = c.input ? QString::fromUtf8(c.input) : QString();
    EXPECT_EQ(document.ParseBuffer(input), c.result);
    EXPECT_EQ(document.GetErrorCode(), c.code) << document.GetErrorDescription().toStdString();
    EXPECT_EQ(document.HasError(), c.code != 0);
    EXPECT_EQ(document.GetErrorLine(), c.line);
    EXPECT_EQ(document.GetErrorColumn(), c.column);
    EXPECT_EQ(dumpRoot(document), QString::fromUtf8(c.tree));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XmlParse,
    testing::Values(
        ParseCase{"end_tag_matches_without_case", "<a><b/></A>", 1, 0, 0, 0, "a(b)"},
        ParseCase{"unclosed_child_before_end_tag", "<a><b></a>", 0, 107, 1, 11, ""},
        ParseCase{"lone_start_tag", "<a>", 0, 107, 1, 4, ""},
        ParseCase{"lone_end_tag", "</a>", 1, 201, 1, 5, ""},
        ParseCase{"full_stop_in_name", "<a.b>", 0, 105, 1, 4, ""},
        ParseCase{"letter_outside_ascii_in_name", "<\xC3\xA9/>", 0, 105, 1, 3, ""},
        ParseCase{"attribute_without_equals", "<a x>", 0, 106, 1, 6, ""},
        ParseCase{"attribute_kinds", "<a x=5 y='t' z=\"u\"/>", 1, 0, 0, 0, "a[x=#5,y=t,z=u]"},
        ParseCase{"negative_integer_and_duplicates", "<a x=-7 x=+3/>", 1, 0, 0, 0,
                  "a[x=#-7,x=#3]"},
        ParseCase{"unterminated_attribute_value", "<a x=\"abc", 0, 102, 1, 10, ""},
        ParseCase{"text_beginning_with_equals", "<a>=b</a>", 1, 0, 0, 0, "a('=b')"},
        ParseCase{"text_beginning_with_quote", "<a>\"q\"</a>", 1, 0, 0, 0, "a('\"q\"')"},
        ParseCase{"text_may_not_begin_with_greater", "<a>></a>", 0, 106, 1, 5, ""},
        ParseCase{"cr_lf_and_cr_are_one_line_end_each", "<a>\r\n<b>\r</a>", 0, 107, 3, 4, ""},
        ParseCase{"lf_is_one_line_end", "<a>\n\n\n</b>", 0, 107, 4, 4, ""},
        ParseCase{"white_space_only", " \r\n\t ", 1, 0, 0, 0, ""},
        ParseCase{"empty_text", "", 1, 0, 0, 0, ""},
        ParseCase{"null_buffer", nullptr, 0, 0, 0, 0, ""},
        ParseCase{"completed_top_level_nodes_stay", "<a/><b><c></b>", 0, 107, 1, 15, "a"},
        ParseCase{"several_top_level_elements", "<a/> <b/>", 1, 0, 0, 0, "a b"},
        ParseCase{"text_trimmed_at_both_ends", "<a>  x  y \r\n </a>", 1, 0, 0, 0, "a('x  y')"},
        ParseCase{"cr_in_text_read_as_lf", "<a>x\ry\r\nz</a>", 1, 0, 0, 0, "a('x\ny\nz')"},
        ParseCase{"prolog_comment_doctype",
                  "<?xml version=\"1.0\"?><!-- c --><!DOCTYPE r [<!ENTITY e x>]><r>&e;</r>", 1,
                  0, 0, 0, "#pi(xml version=\"1.0\") #c( c ) #m(DOCTYPE r ]) r('x')"},
        ParseCase{"cdata_kept_raw", "<a><![CDATA[<&>]]></a>", 1, 0, 0, 0, "a(#cd(<&>))"},
        ParseCase{"markup", "<!ELEMENT a ANY><a/>", 1, 0, 0, 0, "#m(ELEMENT a ANY) a"},
        ParseCase{"unterminated_comment", "<a><!-- x", 0, 102, 1, 10, ""},
        ParseCase{"references_in_attribute_values",
                  "<a v=\"R&D\" w=\"&lt;&#65;&amp\" u='&quot;&apos;' t=\"&#10;&#13;&#9;&bad;\"/>",
                  1, 0, 0, 0, "a[v=R&D,w=<A&amp,u=\"',t=\n\r\t&bad;]"},
        ParseCase{"line_end_in_attribute_value", "<a v=\"x\r\ny\"/>", 1, 0, 0, 0, "a[v=x\ny]"},
        ParseCase{"end_tag_without_bracket", "<a></a x>", 0, 104, 1, 8, ""},
        ParseCase{"start_tag_without_bracket", "<a x=1 ", 0, 110, 1, 8, ""}),
    KQ_PARAM_NAME(ParseCase, name));

struct EntityCase
{
    const char* name;
    const char* text;       // between <a> and </a>
    const char* expected;   // the text node read
    int code;               // first error, 0 for none
};

class XmlEntity : public testing::TestWithParam<EntityCase>
{
};

TEST_P(XmlEntity, TextRead)
{
    const EntityCase& c = GetParam();
    KQXmlDocument document;
    ASSERT_EQ(document.ParseBuffer(QStringLiteral("<a>%1</a>").arg(QString::fromUtf8(c.text))), 1);
    const KQXmlElement* a = document.GetRoot()->FindElement(QStringLiteral("a"), 0);
    ASSERT_NE(a, nullptr);
    QString text;
    KQXmlGetElementText(a, text);
    EXPECT_EQ(text, QString::fromUtf8(c.expected));
    EXPECT_EQ(document.GetErrorCode(), c.code);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XmlEntity,
    testing::Values(EntityCase{"gt", "&gt;", ">", 0}, EntityCase{"lt", "&lt;", "<", 0},
                    EntityCase{"amp", "&amp;", "&", 0}, EntityCase{"apos", "&apos;", "'", 0},
                    EntityCase{"quot", "&quot;", "\"", 0},
                    EntityCase{"name_without_case", "&LT;", "<", 0},
                    EntityCase{"decimal", "&#65;", "A", 0}, EntityCase{"hex", "&#x41;", "A", 0},
                    EntityCase{"hex_upper_x", "&#X41;", "A", 0},
                    EntityCase{"euro_sign", "&#8364;", "\xE2\x82\xAC", 0},
                    EntityCase{"outside_bmp", "&#x1F600;", "\xF0\x9F\x98\x80", 0},
                    EntityCase{"blank_reference", "x&#32;", "x ", 0},
                    EntityCase{"no_digits", "&#;", "&#;", 108},
                    EntityCase{"zero", "&#0;", "&#0;", 108},
                    EntityCase{"surrogate", "&#xD800;", "&#xD800;", 108},
                    EntityCase{"beyond_unicode", "&#x110000;", "&#x110000;", 108},
                    EntityCase{"huge_number", "&#99999999999999999999;",
                               "&#99999999999999999999;", 108},
                    EntityCase{"not_a_digit", "&#12a;", "&#12a;", 108},
                    EntityCase{"unknown_name", "&bogus;", "&bogus;", 108},
                    EntityCase{"missing_semicolon_before_blank", "&lt x", "&lt x", 108},
                    EntityCase{"missing_semicolon_at_end_tag", "R&D", "R&D", 108}),
    KQ_PARAM_NAME(EntityCase, name));

QString nested(int depth)
{
    return QStringLiteral("<a>").repeated(depth) + QStringLiteral("</a>").repeated(depth);
}

TEST(XmlParseDepth, DeepNestingFailsWithoutCrash)
{
    KQXmlDocument document;
    EXPECT_EQ(document.ParseBuffer(QStringLiteral("<a>").repeated(100000)), 0);
    EXPECT_EQ(document.GetErrorCode(), 106);
    EXPECT_EQ(document.GetErrorMessage(), QStringLiteral("Elements nested too deeply."));
    EXPECT_EQ(document.GetRoot()->GetChildCount(), 0);

    EXPECT_EQ(document.ParseBuffer(nested(KQXmlDocument::kMaxDepth)), 1);
    EXPECT_EQ(document.ParseBuffer(nested(KQXmlDocument::kMaxDepth + 1)), 0);
    EXPECT_EQ(document.GetErrorCode(), 106);
}

TEST(XmlParse, DoctypeEntitiesStayForLaterParses)
{
    KQXmlDocument document;
    ASSERT_EQ(document.ParseBuffer(QStringLiteral(
                  "<!DOCTYPE r [<!ENTITY e \"x\"> <!entity f  yz> <!ELEMENT r ANY>]><r/>")),
              1);
    ASSERT_EQ(document.ParseBuffer(QStringLiteral("<r>&e;&F;</r>")), 1);
    QString text;
    KQXmlGetElementText(document.GetRoot()->FindElement(QStringLiteral("r"), 0), text);
    // Quotes belong to the value as declared.
    EXPECT_EQ(text, QStringLiteral("\"x\"yz"));
}

TEST(XmlParse, NulEndsTheText)
{
    KQXmlDocument document;
    const QString text = QStringLiteral("<a/>") + QChar(0) + QStringLiteral("<b>");
    EXPECT_EQ(document.ParseBuffer(text), 1);
    EXPECT_EQ(dumpRoot(document), QStringLiteral("a"));
}

TEST(XmlParse, ErrorTexts)
{
    const KQXmlDocument document;
    EXPECT_EQ(document.GetErrorText(107), QStringLiteral("Missing end tag"));
    EXPECT_EQ(document.GetErrorText(201), QStringLiteral("Unexpected end tag"));
    EXPECT_EQ(document.GetErrorText(999), QStringLiteral("Unknown Error"));
}

struct DecodeCase
{
    const char* name;
    QByteArray bytes;
    const char* text;   // UTF-8
};

class XmlDecodeFile : public testing::TestWithParam<DecodeCase>
{
};

TEST_P(XmlDecodeFile, Text)
{
    EXPECT_EQ(KQXmlDecodeFileBytes(GetParam().bytes), QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XmlDecodeFile,
    testing::Values(DecodeCase{"utf8", QByteArray("Caf\xC3\xA9"), "Caf\xC3\xA9"},
                    DecodeCase{"byte_order_mark", QByteArray("\xEF\xBB\xBF<a/>"), "<a/>"},
                    DecodeCase{"windows_1252", QByteArray("Caf\xE9 \x80 \x9F \x81"),
                               "Caf\xC3\xA9 \xE2\x82\xAC \xC5\xB8 \xC2\x81"},
                    DecodeCase{"truncated_utf8_is_1252", QByteArray("ab\xC3"), "ab\xC3\x83"},
                    DecodeCase{"empty", QByteArray(), ""}),
    KQ_PARAM_NAME(DecodeCase, name));

} // namespace
