// Whatever a user or a data source names comes back from the files exactly as it was
// written, and files written by earlier versions read as they always did.

#include "core/documents/customschema.h"
#include "core/documents/workspace.h"
#include "core/xml/xmlnode.h"
#include "documents_support.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

namespace {

using doctest::Folder;
using doctest::WriteBytes;

// Twenty pieces of ten characters make exactly 200; cutting to 199 takes off the last blank, so
// the name is long and full of blanks but does not end in one.
QString longName()
{
    QString text;
    while (text.size() < 200)
        text += QStringLiteral("abcdefghi ");
    return text.left(199);
}

struct NameCase
{
    // Goes to KQ_PARAM_NAME for the test's name; googletest accepts only letters, digits and
    // underscores there, and no name twice.
    const char* name;
    QString value;
};

// Both tests below run with each of the ten values, which makes twenty tests.
class NameRoundTrip : public testing::TestWithParam<NameCase>
{
};

TEST_P(NameRoundTrip, Workspace)
{
    const QString value = GetParam().value;
    Folder folder;
    const QString path = folder.Path(QStringLiteral("rt.vym"));
    KQWorkspace workspace(folder.Path(QString()), value);
    // The one value serves as the workspace's name, the connection's name and its conditions, so
    // it passes through element text and an attribute in one file.
    workspace.AddConnection(KQConnectionEntry(value, value, 0));
    ASSERT_EQ(workspace.SaveToFile(path), 1);

    // The reading object starts with empty names, so a match can come only from the file.
    KQWorkspace read{QString(), QString()};
    ASSERT_EQ(read.Load(path), 1);
    EXPECT_EQ(read.GetName(), value);
    QStringList names;
    read.GetConnectionNames(&names);
    EXPECT_EQ(names, QStringList{value});
    // The connection must also be found by the name as read: a changed blank or line end would
    // already fail here, before the conditions are compared.
    const KQXmlElement* connection = read.FindConnection(value);
    ASSERT_NE(connection, nullptr);
    QString conditions;
    KQXmlGetElementText(connection->FindElement(QStringLiteral("conditions"), 0), conditions);
    EXPECT_EQ(conditions, value);
}

TEST_P(NameRoundTrip, CustomSchema)
{
    const QString value = GetParam().value;
    Folder folder;
    const QString path = folder.Path(QStringLiteral("rt.xml"));
    KQCustomSchema schema;
    schema.SetCatalog(value);
    schema.AddTable(value, value);
    // The view's name is the value twice, so it differs from the table's, and the value's end
    // meets its beginning inside the text: "  name  " gives four blanks in the middle, which must
    // all survive.
    schema.AddView(value, value + value);
    ASSERT_EQ(schema.SaveToFile(path), 1);

    const KQCustomSchema read(path);
    ASSERT_EQ(read.IsLoaded(), 1);
    QStringList names;
    read.GetSchemaNames(&names);
    EXPECT_EQ(names, QStringList{value});
    read.GetTableNames(value, &names);
    EXPECT_EQ(names, QStringList{value});
    // The list still holds the table's name from the call before, so the comparison also shows
    // that it was replaced.
    read.GetViewNames(value, &names);
    EXPECT_EQ(names, QStringList{value + value});
    const KQXmlElement* vschema = read.GetRoot()->FindElement(QStringLiteral("vschema"), 0);
    ASSERT_NE(vschema, nullptr);
    EXPECT_EQ(vschema->FindAttribute(QStringLiteral("catalog"), 0)->GetValueText(), value);
}

// Each value is one that a careless writer or reader would change. With both kinds of quotes in
// it, an attribute has to escape at least one, and a literal "&amp;" must come back as five
// characters. Blanks at the ends, or nothing but blanks, must not be taken for indentation. An XML
// parser turns an unescaped CR LF or lone CR into LF, so carriage returns survive only if written
// in another form. The repeated "x " is 600 characters long.
INSTANTIATE_TEST_SUITE_P(
    Names, NameRoundTrip,
    testing::Values(NameCase{"markup_characters", QStringLiteral("R&D <x> 'a' \"b\"")},
                    NameCase{"both_quotes_and_entity_lookalikes",
                             QStringLiteral("it's \"x\" &amp; &#65; &")},
                    NameCase{"long_with_blanks", longName()},
                    NameCase{"longer_than_511", QStringLiteral("x ").repeated(300)},
                    NameCase{"leading_and_trailing_blanks", QStringLiteral("  name  ")},
                    NameCase{"blanks_only", QStringLiteral("   ")},
                    NameCase{"carriage_return", QStringLiteral("a\rb\r\nc\nd\r")},
                    NameCase{"tab", QStringLiteral("\ta\tb")},
                    NameCase{"e_acute", QString::fromUtf8("caf\xC3\xA9")},
                    NameCase{"outside_bmp", QString::fromUtf8("\xF0\x9F\x98\x80 x")}),
    KQ_PARAM_NAME(NameCase, name));

// --- files of earlier versions ----------------------------------------------------------------

struct OldFileCase
{
    const char* name;
    QByteArray bytes;
    const char* workspaceName;   // UTF-8
    const char* connections;     // joined with '|'
};

class OldWorkspaceFile : public testing::TestWithParam<OldFileCase>
{
};

TEST_P(OldWorkspaceFile, Reads)
{
    const OldFileCase& c = GetParam();
    Folder folder;
    const QString path = folder.Path(QStringLiteral("old.vym"));
    WriteBytes(path, c.bytes);
    KQWorkspace workspace{QString(), QString()};
    ASSERT_EQ(workspace.Load(path), 1);
    EXPECT_EQ(workspace.GetName(), QString::fromUtf8(c.workspaceName));
    QStringList names;
    workspace.GetConnectionNames(&names);
    // Joined into one text, a workspace without connections compares equal to "".
    EXPECT_EQ(names.join(QLatin1Char('|')), QString::fromUtf8(c.connections));
}

// A bare ampersand in a DSN is kept as it stands. In the wrapped name the outer white space goes,
// while the inner CR LF becomes LF and the six blanks after it stay. The third file is no valid
// UTF-8 and is read as Windows-1252: E9 gives é, 80 the euro sign, FC ü, and 6C is a plain l. The
// byte-order mark does not become part of the text.
INSTANTIATE_TEST_SUITE_P(
    Cases, OldWorkspaceFile,
    testing::Values(
        OldFileCase{"raw_ampersand_in_dsn",
                    "<workspace>\r\n   <name>\r\n      W\r\n   </name>\r\n   <connections>\r\n"
                    "      <connection DSN=\"R&D\" loadconditions=\"false\">\r\n"
                    "         <conditions>\r\n         </conditions>\r\n"
                    "      </connection>\r\n   </connections>\r\n</workspace>\r\n",
                    "W", "R&D"},
        OldFileCase{"name_wrapped_by_old_writer",
                    "<workspace>\r\n   <name>\r\n      aaaa bbbb\r\n      cccc\r\n   </name>\r\n"
                    "   <connections/>\r\n</workspace>\r\n",
                    "aaaa bbbb\n      cccc", ""},
        OldFileCase{"windows_1252",
                    "<workspace><name>Caf\xE9 \x80</name><connections>"
                    "<connection DSN=\"M\xFC\x6Cler\"/></connections></workspace>",
                    "Caf\xC3\xA9 \xE2\x82\xAC", "M\xC3\xBCller"},
        OldFileCase{"byte_order_mark",
                    "\xEF\xBB\xBF<workspace><name>W</name><connections/></workspace>", "W", ""}),
    KQ_PARAM_NAME(OldFileCase, name));

TEST(OldCustomSchemaFile, RawAmpersandInCatalog)
{
    Folder folder;
    const QString path = folder.Path(QStringLiteral("old.xml"));
    WriteBytes(path, "<vschema catalog=\"A&B\">\r\n   <schema name=\"dbo\">\r\n      <tables>\r\n"
                     "         <table>\r\n            Orders\r\n         </table>\r\n"
                     "      </tables>\r\n   </schema>\r\n</vschema>\r\n");
    const KQCustomSchema schema(path);
    // Stops the test if the file did not load, before the chain of calls below follows the pointer
    // to vschema.
    ASSERT_EQ(schema.IsLoaded(), 1);
    QStringList names;
    schema.GetTableNames(QStringLiteral("dbo"), &names);
    EXPECT_EQ(names, QStringList{QStringLiteral("Orders")});
    // The bare ampersand must neither spoil the catalog nor keep the tables after it from being
    // read.
    EXPECT_EQ(schema.GetRoot()
                  ->FindElement(QStringLiteral("vschema"), 0)
                  ->FindAttribute(QStringLiteral("catalog"), 0)
                  ->GetValueText(),
              QStringLiteral("A&B"));
}

} // namespace
