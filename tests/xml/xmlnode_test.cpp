/*
 * Tests the string, node, element, attribute and map types directly, on small trees built by hand
 * without a parser. The helper addElement gives a new child its parent's pointer and hands it over
 * to that parent, which then owns it, so the raw pointers compared later stay valid while the
 * child remains in the tree. Lookups and comparisons take a last argument that demands the same
 * case (1) or ignores it (0). Success is reported as 1 or 0, and a search without a match gives
 * null.
 */
#include "core/xml/xmlnode.h"
#include "core/xml/xmlstring.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

namespace {

TEST(XmlString, EmptyEqualsNothing)
{
    // An empty string equals nothing, not even another empty or a null one, so Equals can't serve
    // as a test for emptiness; IsEmpty does that.
    const KQXmlString empty;
    EXPECT_EQ(empty.Equals(QStringLiteral(""), 1), 0);
    EXPECT_EQ(empty.Equals(QString(), 0), 0);
    const KQXmlString a(QStringLiteral("Name"));
    EXPECT_EQ(a.Equals(QString(), 1), 0);
    EXPECT_EQ(a.Equals(QStringLiteral(""), 1), 0);
    EXPECT_EQ(a.Equals(QStringLiteral("NAME"), 0), 1);
    EXPECT_EQ(a.Equals(QStringLiteral("NAME"), 1), 0);
}

TEST(XmlString, Trim)
{
    KQXmlString blanks(QStringLiteral("   "));
    blanks.Trim();
    EXPECT_EQ(blanks.IsEmpty(), 1);
    // Vertical tab and form feed are trimmed like the other blanks, while the blank between a and
    // b stays.
    KQXmlString inner(QStringLiteral("  a b  \r\n\t\v\f"));
    inner.Trim();
    EXPECT_EQ(inner.GetText(), QStringLiteral("a b"));
}

struct FieldCase
{
    const char* name;
    const char* text;
    int n;
    const char* field;
};

class XmlStringGetField : public testing::TestWithParam<FieldCase>
{
};

TEST_P(XmlStringGetField, Field)
{
    const FieldCase& c = GetParam();
    const KQXmlString text(QString::fromUtf8(c.text));
    // The old content shows that a missing field, such as index 3 of three fields, overwrites the
    // output with an empty string instead of leaving it alone.
    KQXmlString out(QStringLiteral("old"));
    EXPECT_EQ(text.GetField(&out, c.n, QLatin1Char('\\')), &out);
    EXPECT_EQ(out.GetText(), QString::fromUtf8(c.field));
}

INSTANTIATE_TEST_SUITE_P(Cases, XmlStringGetField,
                         testing::Values(FieldCase{"first", "a\\b\\c", 0, "a"},
                                         FieldCase{"middle", "a\\b\\c", 1, "b"},
                                         FieldCase{"last", "a\\b\\c", 2, "c"},
                                         FieldCase{"beyond", "a\\b\\c", 3, ""},
                                         FieldCase{"between_two_separators", "a\\\\b", 1, ""},
                                         FieldCase{"after_two_separators", "a\\\\b", 2, "b"},
                                         FieldCase{"trailing_separator", "a\\b\\", 1, "b"},
                                         FieldCase{"after_trailing_separator", "a\\b\\", 2, ""},
                                         FieldCase{"empty_text", "", 0, ""}),
                         KQ_PARAM_NAME(FieldCase, name));

KQXmlElement* addElement(KQXmlElement* parent, const char* name)
{
    return parent->AddChild(std::make_unique<KQXmlElement>(parent, QString::fromUtf8(name)));
}

TEST(XmlElement, FindElementWalksAPath)
{
    KQXmlElement root;
    KQXmlElement* workspace = addElement(&root, "workspace");
    KQXmlElement* name = addElement(workspace, "Name");
    // Shares its name, apart from case, with the element under workspace, so the lookups below can
    // tell which level of the tree they reached.
    KQXmlElement* directName = addElement(&root, "name");

    EXPECT_EQ(root.FindElement(QString(), 0), nullptr);
    EXPECT_EQ(root.FindElement(QStringLiteral("workspace\\name"), 0), name);
    EXPECT_EQ(root.FindElement(QStringLiteral("workspace\\name"), 1), nullptr);
    EXPECT_EQ(root.FindElement(QStringLiteral("WORKSPACE"), 0), workspace);
    EXPECT_EQ(root.FindElement(QStringLiteral("WORKSPACE"), 1), nullptr);
    // A name in the middle without a match is passed over.
    EXPECT_EQ(root.FindElement(QStringLiteral("nothing\\name"), 0), directName);
    // The result is that of the last name.
    EXPECT_EQ(root.FindElement(QStringLiteral("workspace\\nothing"), 0), nullptr);
    // Only elements are found, never text nodes with that text.
    workspace->AddChild(
        std::make_unique<KQXmlNode>(workspace, KQXmlNode::kText, QStringLiteral("text")));
    EXPECT_EQ(workspace->FindElement(QStringLiteral("text"), 0), nullptr);
}

TEST(XmlElement, ChildrenAndAttributesAreOwnedAndRemoved)
{
    KQXmlElement root;
    for (int i = 0; i < 5; ++i) {
        addElement(&root, "child");
        root.AddAttribute(QStringLiteral("a%1").arg(i), QStringLiteral("v"));
    }
    EXPECT_EQ(root.GetChild(0)->GetParent(), &root);
    // With five children the valid indexes are 0 to 4, so 5 and -1 are both refused with 0 and
    // nothing is removed.
    EXPECT_EQ(root.RemoveChildAt(5), 0);
    EXPECT_EQ(root.RemoveChildAt(-1), 0);
    EXPECT_EQ(root.RemoveChildAt(4), 1);
    EXPECT_EQ(root.GetChildCount(), 4);
    root.DeleteChildren();
    EXPECT_EQ(root.GetChildCount(), 0);

    EXPECT_EQ(root.FindAttribute(QStringLiteral("A3"), 1), nullptr);
    KQXmlAttribute* a3 = root.FindAttribute(QStringLiteral("A3"), 0);
    ASSERT_NE(a3, nullptr);
    EXPECT_EQ(root.FindAttribute(QString(), 0), nullptr);
    EXPECT_EQ(root.RemoveAttribute(a3), 1);
    EXPECT_EQ(root.RemoveAttribute(nullptr), 0);
    EXPECT_EQ(root.GetAttributeCount(), 4);
    // This attribute has the element's type of entry but was never added to it, so removal must
    // refuse it with 0.
    KQXmlAttribute stranger(QStringLiteral("x"), QStringLiteral("y"));
    EXPECT_EQ(root.RemoveAttribute(&stranger), 0);
    root.DeleteAttributes();
    EXPECT_EQ(root.GetAttributeCount(), 0);
}

TEST(XmlAttribute, ValueText)
{
    KQXmlAttribute none;
    EXPECT_EQ(none.GetValueKind(), -1);
    EXPECT_EQ(none.GetValueText(), QString());
    KQXmlAttribute number(QStringLiteral("n"), QStringLiteral("text"));
    number.SetIntValue(-5);
    EXPECT_EQ(number.GetValueText(), QStringLiteral("-5"));
    EXPECT_EQ(number.GetIntValue(), -5);
    // GetIntValue does not convert text: after this call it gives 0 rather than 12, and the
    // earlier -5 is gone too.
    number.SetValue(QStringLiteral("12"));
    EXPECT_EQ(number.GetIntValue(), 0);
}

TEST(XmlGetElementText, JoinsTextChildrenOnly)
{
    KQXmlElement element(nullptr, QStringLiteral("e"));
    element.AddChild(std::make_unique<KQXmlNode>(&element, KQXmlNode::kText, QStringLiteral("a")));
    element.AddChild(
        std::make_unique<KQXmlNode>(&element, KQXmlNode::kComment, QStringLiteral("no")));
    addElement(&element, "child");
    element.AddChild(std::make_unique<KQXmlNode>(&element, KQXmlNode::kText, QStringLiteral("b")));
    // The prefilled text shows that the function replaces its output rather than appending to it;
    // a null element then empties it.
    QString out = QStringLiteral("old");
    KQXmlGetElementText(&element, out);
    EXPECT_EQ(out, QStringLiteral("ab"));
    KQXmlGetElementText(nullptr, out);
    EXPECT_EQ(out, QString());
}

TEST(XmlStringMap, KeysIgnoreCase)
{
    KQXmlStringMap map;
    map.SetAt(QStringLiteral("lt"), QStringLiteral("<"));
    QString value;
    for (const char* key : {"LT", "Lt", "lt"}) {
        EXPECT_EQ(map.Lookup(QString::fromUtf8(key), &value), 1) << key;
        EXPECT_EQ(value, QStringLiteral("<"));
    }
    // The same key in another case, so this replaces the value stored under lt and the count stays
    // at one.
    map.SetAt(QStringLiteral("LT"), QStringLiteral("x"));
    EXPECT_EQ(map.GetCount(), 1);
    EXPECT_EQ(map.Lookup(QStringLiteral("lt"), &value), 1);
    EXPECT_EQ(value, QStringLiteral("x"));
    // A failed lookup clears the output: value still held x from the lookup before.
    EXPECT_EQ(map.Lookup(QStringLiteral("gt"), &value), 0);
    EXPECT_TRUE(value.isEmpty());
}

} // namespace
