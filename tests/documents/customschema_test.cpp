/*
 * Builds custom schemas in memory and from small files, and pins what the builders write and the
 * queries answer. The builders work on the document's vschema element, SaveToFile turns it into
 * text, and a second KQCustomSchema made from the path reads it back. Queries fill a list the
 * caller passes in, so several tests hand over a list with content to show whether a call replaces
 * it or leaves it alone. Each test that needs a file puts it in its own Folder.
 */
#include "core/documents/customschema.h"
#include "core/xml/xmlnode.h"
#include "documents_support.h"

#include <gtest/gtest.h>

namespace {

using doctest::Folder;
using doctest::ReadBytes;
using doctest::WriteBytes;

QStringList names(std::initializer_list<const char*> list)
{
    QStringList out;
    for (const char* s : list)
        out << QString::fromUtf8(s);
    return out;
}

TEST(CustomSchema, TablesAndViewOfOneSchema)
{
    Folder folder;
    const QString path = folder.Path(QStringLiteral("s.xml"));
    {
        // The inner block ends the writing object before the file is read, so that the answers
        // below can come only from the file.
        KQCustomSchema schema;
        EXPECT_EQ(schema.IsLoaded(), 0);
        schema.AddTable(QStringLiteral("S"), QStringLiteral("A"));
        schema.AddTable(QStringLiteral("S"), QStringLiteral("B"));
        schema.AddView(QStringLiteral("S"), QStringLiteral("C"));
        schema.SetCatalog(QStringLiteral("Cat"));
        ASSERT_EQ(schema.SaveToFile(path), 1);
    }
    // The three Add calls share one schema element, the names stand on lines of their own, and the
    // catalog is an attribute although it was set last.
    EXPECT_EQ(ReadBytes(path), "<vschema catalog=\"Cat\">\r\n"
                               "   <schema name=\"S\">\r\n"
                               "      <tables>\r\n"
                               "         <table>\r\n"
                               "            A\r\n"
                               "         </table>\r\n"
                               "         <table>\r\n"
                               "            B\r\n"
                               "         </table>\r\n"
                               "      </tables>\r\n"
                               "      <views>\r\n"
                               "         <view>\r\n"
                               "            C\r\n"
                               "         </view>\r\n"
                               "      </views>\r\n"
                               "   </schema>\r\n"
                               "</vschema>\r\n");

    // The line ends and indentation around a name are layout: the text between the table tags
    // reads as plain "A".
    const KQCustomSchema read(path);
    EXPECT_EQ(read.IsLoaded(), 1);
    QStringList out;
    read.GetSchemaNames(&out);
    EXPECT_EQ(out, names({"S"}));
    read.GetTableNames(QStringLiteral("S"), &out);
    EXPECT_EQ(out, names({"A", "B"}));
    read.GetViewNames(QStringLiteral("S"), &out);
    EXPECT_EQ(out, names({"C"}));
}

TEST(CustomSchema, SchemaNamesMatchWithCase)
{
    KQCustomSchema schema;
    schema.AddTable(QStringLiteral("S"), QStringLiteral("T"));
    EXPECT_EQ(schema.FindSchema(QStringLiteral("s")), nullptr);
    // No schema "s" was found, so this call adds a second one beside "S"; the next call finds it
    // and adds only a table.
    schema.AddTable(QStringLiteral("s"), QStringLiteral("T"));
    schema.AddTable(QStringLiteral("s"), QStringLiteral("T"));
    QStringList out;
    schema.GetSchemaNames(&out);
    EXPECT_EQ(out, names({"S", "s"}));
    schema.GetTableNames(QStringLiteral("s"), &out);
    EXPECT_EQ(out, names({"T", "T"}));   // no duplicate check
    EXPECT_EQ(schema.GetSchemaCount(), 2);
}

TEST(CustomSchema, CatalogSetTwiceIsOneLastAttribute)
{
    Folder folder;
    const QString path = folder.Path(QStringLiteral("c.xml"));
    WriteBytes(path, "<vschema x=\"1\" CATALOG=\"old\" y=\"2\"/>");
    KQCustomSchema schema(path);
    // CATALOG counts as the same attribute in any case and is replaced: x, CATALOG, y becomes x,
    // y, catalog, and the second call again leaves three.
    schema.SetCatalog(QStringLiteral("first"));
    schema.SetCatalog(QStringLiteral("second"));
    const KQXmlElement* vschema = schema.GetRoot()->FindElement(QStringLiteral("vschema"), 0);
    ASSERT_NE(vschema, nullptr);
    ASSERT_EQ(vschema->GetAttributeCount(), 3);
    EXPECT_EQ(vschema->GetAttribute(2)->GetName(), QStringLiteral("catalog"));
    EXPECT_EQ(vschema->GetAttribute(2)->GetValueText(), QStringLiteral("second"));
}

TEST(CustomSchema, QueriesOfMissingPartsLeaveTheCallersList)
{
    Folder folder;
    const QString path = folder.Path(QStringLiteral("q.xml"));
    WriteBytes(path, "<vschema><schema name=\"S\"><tables><table>T</table><Table>U</Table>"
                     "<!-- c --></tables></schema><other name=\"X\"/></vschema>");
    const KQCustomSchema schema(path);
    ASSERT_EQ(schema.IsLoaded(), 1);
    EXPECT_EQ(schema.FindSchema(QStringLiteral("X")), nullptr);
    // The count takes in the element named other, though FindSchema does not find its name X.
    EXPECT_EQ(schema.GetSchemaCount(), 2);
    QStringList out = names({"kept"});
    schema.GetViewNames(QStringLiteral("S"), &out);
    EXPECT_EQ(out, names({"kept"}));
    schema.GetTableNames(QStringLiteral("X"), &out);
    EXPECT_EQ(out, names({"kept"}));
    // With 2 as the last argument the list stays as it is, although S exists and has tables.
    schema.GetObjectNames(QStringLiteral("S"), &out, 2);
    EXPECT_EQ(out, names({"kept"}));
    // Here the tables part exists, so "kept" is replaced. Table in other case and the comment are
    // passed over.
    schema.GetTableNames(QStringLiteral("S"), &out);
    EXPECT_EQ(out, names({"T"}));
}

TEST(CustomSchema, MissingFileGivesEmptyAnswers)
{
    Folder folder;
    KQCustomSchema schema(folder.Path(QStringLiteral("none.xml")));
    EXPECT_EQ(schema.IsLoaded(), 0);
    EXPECT_EQ(schema.GetSchemaCount(), 0);
    QStringList out = names({"x"});
    // Unlike the table and view queries above, this one empties the list when there is nothing to
    // answer.
    schema.GetSchemaNames(&out);
    EXPECT_TRUE(out.isEmpty());
    // Without vschema the builders do nothing and there is nothing to save.
    EXPECT_EQ(schema.AddSchema(QStringLiteral("S")), nullptr);
    schema.AddTable(QStringLiteral("S"), QStringLiteral("T"));
    schema.SetCatalog(QStringLiteral("C"));
    EXPECT_EQ(schema.GetRoot()->GetChildCount(), 0);
    // A refused save returns 0 and must not leave an empty file behind either.
    EXPECT_EQ(schema.SaveToFile(folder.Path(QStringLiteral("out.xml"))), 0);
    EXPECT_TRUE(folder.Files().isEmpty());
}

} // namespace
