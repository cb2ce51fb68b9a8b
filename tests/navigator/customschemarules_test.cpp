// The custom schema wizard's rules without a window or a database server: the proposed file
// path, the document written from the checked rows and read back from its file, the rows a
// stored file checks (exact names only: another letter case is another object), the objects
// a saved file keeps though the list does not show them, which registered files Delete may remove, the new-name check on a settings file of
// the test's own, the running light and the counter texts.

#include "core/documents/customschema.h"
#include "core/settings/idbfile.h"
#include "core/settings/settingsstore.h"
#include "navigator/data/customschemarules.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Checks the custom schema rules on literal rows and temporary files, without a server. Row builds
// catalog rows in the cell layout the rules read; documents are saved to a temporary directory and
// loaded again, so most checks pass through the real file format. The cases in kMarkCases over the
// rows of MarksCatalog serve three tests, which ask the same question by direct lookup, through a
// stored file and in batches, and must agree. The other tests walk through tables of cases, and
// those for the counter and the find history carry state from one case to the next.
KQObjectNameRow Row(const QString& name, const QString& type, const QString& schema,
                    bool checked = false)
{
    KQObjectNameRow row;
    // Cell 0 stays empty; cells 1, 2 and 3 are name, kind and schema. The lookups and the building
    // of the document depend on these positions.
    row.cells = QStringList{QString(), name, type, schema};
    row.checked = checked;
    return row;
}

// The names come back in the order the document holds them, so comparing the lists also checks
// their order.
QStringList Tables(const KQCustomSchema& doc, const QString& schema)
{
    QStringList out;
    doc.GetTableNames(schema, &out);
    return out;
}

QStringList Views(const KQCustomSchema& doc, const QString& schema)
{
    QStringList out;
    doc.GetViewNames(schema, &out);
    return out;
}

std::vector<int> CheckedRows(const std::vector<KQObjectNameRow>& rows)
{
    std::vector<int> out;
    for (int i = 0; i < static_cast<int>(rows.size()); ++i)
        if (rows[static_cast<std::size_t>(i)].checked)
            out.push_back(i);
    return out;
}

void WriteFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    // A failed ASSERT leaves this helper only: the calling test is marked as failed but runs on
    // without the file.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(text), text.size());
}

// A small document with the vschema root. The delete test writes it under several names and
// places, so that the location or the name, not the content, decides the result.
const QByteArray kSchemaText =
    "<?xml version=\"1.0\"?>\n<vschema catalog=\"shop\"><schema name=\"public\"><tables>"
    "<table>orders</table></tables></schema></vschema>\n";

} // namespace

TEST(CustomSchemaPath, ProposesAFileInsideAnExistingWorkspaceFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path();
    struct Case
    {
        const char* name;
        QString expected;
    };
    const Case cases[] = {
        {"Sales", QDir(folder).filePath("Sales.xml")},
        {"north/south", QDir(folder).filePath("north_south.xml")},
        {"../up", QDir(folder).filePath(".._up.xml")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = KQProposeCustomSchemaPath(folder, QString::fromUtf8(c.name));
        EXPECT_EQ(path, c.expected);
        // Checked apart from the expected text: whatever the name, the parent of the proposed path
        // must be the workspace folder itself.
        EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(folder).absoluteFilePath());
    }
}

TEST(CustomSchemaPath, IsEmptyWithoutAWorkspaceFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // This folder is not created. A path is proposed only for a folder that exists, so a missing
    // folder gives the same empty result as no folder at all.
    const QString gone = QDir(dir.path()).filePath("removed");
    EXPECT_EQ(KQProposeCustomSchemaPath(gone, "Sales"), QString());
    EXPECT_EQ(KQProposeCustomSchemaPath(QString(), "Sales"), QString());
}

TEST(CustomSchemaDocument, CheckedRowsComeBackFromTheFileInRowOrder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The names with quote, ampersand and angle bracket, and the catalog "shop & <co>", must be
    // escaped on writing and restored on reading. In each schema one row is unchecked and must not
    // reach the file.
    const std::vector<KQObjectNameRow> rows = {
        Row("zeta", "TABLE", "public", true),
        Row("alpha", "TABLE", "public", false),
        Row("a\"b&c<d", "TABLE", "public", true),
        Row("v_sum", "VIEW", "public", true),
        Row("items", "TABLE", "s2", true),
        Row("v_two", "VIEW", "s2", false),
    };
    KQCustomSchema doc;
    KQBuildCustomSchema(&doc, "shop & <co>", rows);
    const QString path = QDir(dir.path()).filePath("s.xml");
    ASSERT_EQ(doc.SaveToFile(path), 1);

    KQCustomSchema back(path);
    ASSERT_EQ(back.IsLoaded(), 1);
    QStringList schemas;
    back.GetSchemaNames(&schemas);
    EXPECT_EQ(schemas, (QStringList{"public", "s2"}));
    // zeta stands before the other name because row order is kept; sorting by name would turn the
    // two around.
    EXPECT_EQ(Tables(back, "public"), (QStringList{"zeta", "a\"b&c<d"}));
    EXPECT_EQ(Views(back, "public"), (QStringList{"v_sum"}));
    EXPECT_EQ(Tables(back, "s2"), (QStringList{"items"}));
    EXPECT_EQ(Views(back, "s2"), QStringList());
}

TEST(CustomSchemaDocument, NoCheckedRowGivesOnlyTheCatalog)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    KQCustomSchema doc;
    KQBuildCustomSchema(&doc, "shop", {Row("a", "TABLE", "public"), Row("v", "VIEW", "public")});
    const QString path = QDir(dir.path()).filePath("empty.xml");
    ASSERT_EQ(doc.SaveToFile(path), 1);
    KQCustomSchema back(path);
    ASSERT_EQ(back.IsLoaded(), 1);
    // The schema entries come from checked rows, so with none checked not even an empty "public"
    // is written.
    EXPECT_EQ(back.GetSchemaCount(), 0);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The raw text is examined too, since a file without the vschema root would also report zero
    // schemas.
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("<vschema")) << text.constData();
    EXPECT_TRUE(text.contains("catalog=\"shop\"")) << text.constData();
}

// The catalog's rows: PostgreSQL keeps "Orders" and "orders" apart; SQLite has no schema.
std::vector<KQObjectNameRow> MarksCatalog()
{
    // A row's position is the expected value in kMarkCases, so add new rows at the end or renumber
    // the cases.
    return {
        Row("Orders", "TABLE", "public"), // 0
        Row("orders", "TABLE", "public"), // 1
        Row("Items", "TABLE", "public"),  // 2
        Row("orders", "VIEW", "public"),  // 3
        Row("orders", "TABLE", "s2"),     // 4
        Row("plain", "TABLE", ""),        // 5
        Row("Items", "TABLE", "public"),  // 6: the same object listed twice
    };
}

struct MarkCase
{
    const char* what;
    QString schema;
    QString name;
    bool view;
    // Index of the row in MarksCatalog, or -1 where no row may be found.
    int expected;
};

// Schema, name and kind must all match exactly. For "orders" in public, row 0 differs in letter
// case, so the table is row 1 and the view row 3, while the same table name in s2 is row 4. Of the
// equal rows 2 and 6 the first one counts.
const MarkCase kMarkCases[] = {
    {"exact lower case wins over an earlier other-case row", "public", "orders", false, 1},
    {"exact upper case", "public", "Orders", false, 0},
    {"another letter case is another object", "public", "ITEMS", false, -1},
    {"the kind keeps a view apart from its table", "public", "orders", true, 3},
    {"a view name never checks a table", "public", "Items", true, -1},
    {"the schema keeps tables apart", "s2", "orders", false, 4},
    {"a schema in another letter case is another schema", "S2", "ORDERS", false, -1},
    {"an empty schema matches an empty schema", "", "plain", false, 5},
    {"an empty schema does not match another schema", "", "orders", false, -1},
    {"a table that no longer exists", "public", "gone", false, -1},
    {"an object listed twice checks its first row", "public", "Items", false, 2},
};

TEST(CustomSchemaMarks, StoredNamesCheckTheRightRows)
{
    const std::vector<KQObjectNameRow> catalog = MarksCatalog();
    const KQCustomSchemaMarks marks(catalog);
    for (const MarkCase& c : kMarkCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(marks.Find(c.schema, c.name, c.view), c.expected);
    }
}

// The stored file read before the rows, and the rows then looked up one by one, check the same
// rows; also with every case's object in one file.
TEST(CustomSchemaStored, ChecksTheRowsTheMarksFind)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::vector<KQObjectNameRow> catalog = MarksCatalog();
    KQCustomSchema all;
    std::vector<int> allExpected;
    for (const MarkCase& c : kMarkCases) {
        SCOPED_TRACE(c.what);
        KQCustomSchema one;
        // Each object goes into a document of its own and into the one that gathers all cases, so
        // the lookup is tried alone and among the others.
        for (KQCustomSchema* document : {&one, &all}) {
            if (c.view)
                document->AddView(c.schema, c.name);
            else
                document->AddTable(c.schema, c.name);
        }
        // The file is rewritten for each case, so the stored object must be built after the save.
        const QString path = QDir(dir.path()).filePath("one.xml");
        ASSERT_EQ(one.SaveToFile(path), 1);
        const KQCustomSchemaStored stored(path);
        EXPECT_TRUE(stored.IsLoaded());
        // One stored object checks one row at most, even when the catalog lists it twice.
        EXPECT_EQ(stored.RowsOf(catalog),
                  c.expected < 0 ? std::vector<int>{} : std::vector<int>{c.expected});
        // Two cases may name the same row, yet a row appears once in the result, so its index is
        // collected once.
        if (c.expected >= 0 && std::find(allExpected.begin(), allExpected.end(), c.expected) ==
                                   allExpected.end())
            allExpected.push_back(c.expected);
    }
    // RowsOf gives ascending row numbers, while the cases yield 1, 0, 3, 4, 5, 2. Sorted, that is
    // 0 to 5; row 6 is missing because it repeats row 2.
    std::sort(allExpected.begin(), allExpected.end());
    const QString path = QDir(dir.path()).filePath("all.xml");
    ASSERT_EQ(all.SaveToFile(path), 1);
    EXPECT_EQ(KQCustomSchemaStored(path).RowsOf(catalog), allExpected);
}

// The load looks the rows up batch by batch as they come, trying first the stored object after
// the one found last: in any order of the file, with objects stored twice and rows listed twice,
// and in batches of any size, the rows checked are those the whole document's marks find.
TEST(CustomSchemaStoredMatch, RowsTakenInBatchesCheckWhatTheDocumentChecks)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::vector<KQObjectNameRow> catalog = MarksCatalog();
    std::vector<const MarkCase*> inOrder;
    for (const MarkCase& c : kMarkCases)
        inOrder.push_back(&c);
    // In reverse order the object after the last one found is seldom the next one needed, so the
    // search has to manage without that shortcut.
    std::vector<const MarkCase*> reversed(inOrder.rbegin(), inOrder.rend());
    std::vector<const MarkCase*> twice;
    // The two copies stand next to each other, so the object tried first after a match can be the
    // one just matched.
    for (const MarkCase* c : inOrder)
        twice.insert(twice.end(), {c, c});
    const struct
    {
        const char* what;
        std::vector<const MarkCase*> objects;
    } files[] = {{"in the cases' order", inOrder},
                 {"in reverse order", reversed},
                 {"every object twice", twice}};
    for (const auto& file : files) {
        KQCustomSchema document;
        for (const MarkCase* c : file.objects) {
            if (c->view)
                document.AddView(c->schema, c->name);
            else
                document.AddTable(c->schema, c->name);
        }
        const QString path = QDir(dir.path()).filePath("match.xml");
        ASSERT_EQ(document.SaveToFile(path), 1);
        const KQCustomSchema whole(path);
        // The reference result comes from the marks built over the complete catalog, a separate
        // way to the same answer.
        const std::vector<int> expected = KQCustomSchemaMarks(catalog).StoredRows(whole);
        const KQCustomSchemaStored stored(path);
        ASSERT_TRUE(stored.IsLoaded());
        // Sizes 1, 2 and 3 put the batch borders at different rows; the catalog's own size gives a
        // single batch.
        for (const std::size_t batch : {std::size_t(1), std::size_t(2), std::size_t(3),
                                        catalog.size()}) {
            SCOPED_TRACE(testing::Message() << file.what << ", batches of " << batch);
            KQCustomSchemaStoredMatch match(stored);
            std::vector<KQObjectNameRow> given;
            for (std::size_t i = 0; i < catalog.size(); i += batch) {
                // The end is cut to the catalog size. With batches of 3 the 7 rows arrive as 0 to
                // 2, 3 to 5, and then row 6 alone.
                given.insert(given.end(), catalog.begin() + static_cast<std::ptrdiff_t>(i),
                             catalog.begin() + static_cast<std::ptrdiff_t>(
                                                   std::min(catalog.size(), i + batch)));
                // Take receives all rows gathered so far, not just the new batch, so the indexes
                // it finds are those of the whole list.
                match.Take(given);
            }
            EXPECT_EQ(match.Finish(given), expected);
        }
        EXPECT_EQ(stored.RowsOf(catalog), expected) << file.what;
    }
}

TEST(CustomSchemaStored, AFileThatNamesNoCustomSchemaChecksNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::vector<KQObjectNameRow> catalog = MarksCatalog();
    struct Case
    {
        const char* what;
        const char* text; // null: no file
        bool loads;
    };
    // Loading fails for a missing or broken file. A well-formed file of another kind and an empty
    // file do load but hold no objects, so IsLoaded() alone does not tell that a file is a custom
    // schema.
    const Case cases[] = {
        {"no file", nullptr, false},
        {"a broken file", "<vschema><schema name=\"public\"><tables><table>orders</table>", false},
        {"a file that is no custom schema", "<report><table>orders</table></report>", true},
        {"an empty file", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case's text is the file name, so each case has its own file, and the one without
        // text finds none on the disk.
        const QString path = QDir(dir.path()).filePath(QString::fromUtf8(c.what) + ".xml");
        if (c.text)
            WriteFile(path, c.text);
        const KQCustomSchemaStored stored(path);
        EXPECT_EQ(stored.IsLoaded(), c.loads);
        EXPECT_EQ(stored.Count(), 0);
        EXPECT_TRUE(stored.RowsOf(catalog).empty());
    }
}

TEST(CustomSchemaMarks, AStoredFileChecksOnlyItsObjects)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    KQCustomSchema stored;
    stored.SetCatalog("shop");
    stored.AddTable("public", "orders");
    stored.AddTable("public", "GONE");
    stored.AddTable("public", "items"); // another object than "Items"
    stored.AddView("public", "v_sum");
    const QString path = QDir(dir.path()).filePath("stored.xml");
    ASSERT_EQ(stored.SaveToFile(path), 1);
    KQCustomSchema doc(path);
    ASSERT_EQ(doc.IsLoaded(), 1);

    std::vector<KQObjectNameRow> rows = {
        Row("Items", "TABLE", "public"),  // 0
        Row("Orders", "TABLE", "public"), // 1
        Row("orders", "TABLE", "public"), // 2
        Row("v_sum", "VIEW", "public"),   // 3
        Row("v_sum", "TABLE", "public"),  // 4
    };
    const KQCustomSchemaMarks marks(rows);
    // Apply sets the checks in the rows and returns how many it set. Of the four stored objects,
    // "GONE" and "items" match no row, which leaves 2. Row 4 stays unchecked because v_sum was
    // stored as a view.
    EXPECT_EQ(marks.Apply(doc, &rows), 2);
    EXPECT_EQ(CheckedRows(rows), (std::vector<int>{2, 3}));
    // The wizard's load asks for the rows alone, whatever is checked already.
    EXPECT_EQ(marks.StoredRows(doc), (std::vector<int>{2, 3}));
    EXPECT_EQ(KQCustomSchemaStored(path).RowsOf(rows), (std::vector<int>{2, 3}));

    // Saving the checked rows again writes the tables the user chose, never an other-case twin.
    KQCustomSchema again;
    // Built from the rows Apply has checked, so the two stored names without a row are gone from
    // the new document.
    KQBuildCustomSchema(&again, "shop", rows);
    EXPECT_EQ(Tables(again, "public"), (QStringList{"orders"}));
    EXPECT_EQ(Views(again, "public"), (QStringList{"v_sum"}));
}

// Saved again from a list that shows one schema, the file keeps the other schema's objects and
// the objects the catalog no longer has; an object the list shows goes only when unchecked.
TEST(CustomSchemaKeep, ObjectsTheListDoesNotShowStayInTheFile)
{
    KQCustomSchema stored;
    stored.AddTable("public", "near");
    stored.AddTable("public", "Mixed"); // dropped since: the catalog has only "mixed"
    stored.AddTable("public", "dropped_by_user");
    stored.AddTable("far", "t");
    stored.AddView("far", "v");
    const std::vector<KQObjectNameRow> rows = {
        Row("near", "TABLE", "public", true),
        Row("mixed", "TABLE", "public"),
        Row("dropped_by_user", "TABLE", "public"),
        Row("more", "TABLE", "public", true),
    };
    KQCustomSchema saved;
    KQBuildCustomSchema(&saved, "shop", rows);
    // The three kept objects are "Mixed", the table far.t and the view far.v. "dropped_by_user" is
    // not kept, since the list shows it unchecked, and "near" is in the document already.
    EXPECT_EQ(KQKeepUnlistedObjects(&saved, stored, rows), 3);
    // Kept objects follow those built from the rows, so "Mixed" comes last although the stored
    // file had it second.
    EXPECT_EQ(Tables(saved, "public"), (QStringList{"near", "more", "Mixed"}));
    EXPECT_EQ(Tables(saved, "far"), (QStringList{"t"}));
    EXPECT_EQ(Views(saved, "far"), (QStringList{"v"}));
}

TEST(CustomSchemaMarks, EveryRowOfAManySchemaListIsFoundAtItsOwnIndex)
{
    // Enough rows that many keys share slots of the table, in schemas and kinds that differ
    // only there, and names that differ only in letter case.
    std::vector<KQObjectNameRow> rows;
    // 3 schemas, 2 kinds and 700 names make 4,200 rows. The index is schema * 1400 + kind * 700 +
    // i, so the view t0003a in public is row 1400 + 700 + 3 = 2103. Even numbers end in "A", odd
    // ones in "a".
    for (const char* schema : {"", "public", "Public"})
        for (const char* kind : {"TABLE", "VIEW"})
            for (int i = 0; i < 700; ++i)
                rows.push_back(Row(QStringLiteral("t%1").arg(i, 4, 10, QLatin1Char('0')) +
                                       (i % 2 ? QStringLiteral("a") : QStringLiteral("A")),
                                   kind, schema));
    const KQCustomSchemaMarks marks(rows);
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        const KQObjectNameRow& row = rows[static_cast<std::size_t>(i)];
        const bool view = row.cells.at(2) == QStringLiteral("VIEW");
        // ASSERT stops at the first wrong index; a broken lookup could otherwise report thousands
        // of failures.
        ASSERT_EQ(marks.Find(row.cells.at(3), row.cells.at(1), view), i) << i;
    }
    // Another letter case finds nothing.
    EXPECT_EQ(marks.Find("PUBLIC", "t0003a", true), -1);
    EXPECT_EQ(marks.Find("public", "T0003a", true), -1);
    // 699 is odd, so the listed name is t0699a, and the capital ending must not find it.
    EXPECT_EQ(marks.Find("public", "t0699A", false), -1);
    // The name exists in the three listed schemas, but a schema outside the list gives no match.
    EXPECT_EQ(marks.Find("private", "t0001a", false), -1);
}

TEST(CustomSchemaDelete, OnlyTheWizardsOwnFileInsideTheWorkspaceFolderIsDeleted)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QDir root(dir.path());
    ASSERT_TRUE(root.mkdir("ws"));
    ASSERT_TRUE(root.mkdir("elsewhere"));
    const QString ws = root.filePath("ws");
    const QDir wsDir(ws);
    const QDir other(root.filePath("elsewhere"));

    WriteFile(wsDir.filePath("mine.xml"), kSchemaText);
    WriteFile(wsDir.filePath("shared.xml"), kSchemaText);
    WriteFile(wsDir.filePath("report.xml"), "<?xml version=\"1.0\"?>\n<report><row/></report>\n");
    WriteFile(wsDir.filePath("notes.txt"), kSchemaText);
    WriteFile(wsDir.filePath("broken.xml"), "<vschema catalog=");
    WriteFile(other.filePath("outside.xml"), kSchemaText);
    ASSERT_TRUE(QFile::link(other.filePath("outside.xml"), wsDir.filePath("link.xml")));
    // A folder may carry the .xml ending too, so the name alone must not be enough for Delete.
    ASSERT_TRUE(wsDir.mkdir("folder.xml"));

    struct Case
    {
        const char* what;
        QString path;
        QStringList others;
        KQCustomSchemaFileFate expected;
    };
    // Delete needs every condition at once: a real file, not a link, inside the workspace folder,
    // named .xml, with custom schema content, and registered by no other schema. If one fails, the
    // answer is Keep. None means that there is no file to decide about. The path with "/./" is
    // another spelling of shared.xml and must still count as the same file.
    const Case cases[] = {
        {"a custom schema file in the workspace folder", wsDir.filePath("mine.xml"),
         {wsDir.filePath("shared.xml")}, KQCustomSchemaFileFate::Delete},
        {"the same outside the folder", other.filePath("outside.xml"), {},
         KQCustomSchemaFileFate::Keep},
        {"a way out of the folder through ..", wsDir.filePath("../elsewhere/outside.xml"), {},
         KQCustomSchemaFileFate::Keep},
        {"an XML report in the folder", wsDir.filePath("report.xml"), {},
         KQCustomSchemaFileFate::Keep},
        {"a file that does not parse", wsDir.filePath("broken.xml"), {},
         KQCustomSchemaFileFate::Keep},
        {"a custom schema not named .xml", wsDir.filePath("notes.txt"), {},
         KQCustomSchemaFileFate::Keep},
        {"a symbolic link in the folder to a schema elsewhere", wsDir.filePath("link.xml"), {},
         KQCustomSchemaFileFate::Keep},
        {"a folder", wsDir.filePath("folder.xml"), {}, KQCustomSchemaFileFate::Keep},
        {"a file a second schema registers", wsDir.filePath("shared.xml"),
         {wsDir.filePath("mine.xml"), ws + "/./shared.xml"}, KQCustomSchemaFileFate::Keep},
        {"a file already gone", wsDir.filePath("gone.xml"), {}, KQCustomSchemaFileFate::None},
        {"no file registered", QString(), {}, KQCustomSchemaFileFate::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The call is expected to decide and not to delete: mine.xml gets Delete in the first
        // case, and a later check asks about it again.
        EXPECT_EQ(KQCustomSchemaFileFateOf(c.path, ws, c.others), c.expected);
    }
    // Without a workspace folder nothing is the wizard's to delete.
    EXPECT_EQ(KQCustomSchemaFileFateOf(wsDir.filePath("mine.xml"), QString(), {}),
              KQCustomSchemaFileFate::Keep);
}

TEST(CustomSchemaLight, FramesLightARunningBandOfLamps)
{
    // Lamps as text, lamp 1 first: "#" lit, "." dark.
    const char* const frames[14] = {
        "..........", "#.........", "##........", "###.......", "####......",
        ".####.....", "..####....", "...####...", "....####..", ".....####.",
        "......####", ".......###", "........##", ".........#",
    };
    for (int frame = 0; frame < 14; ++frame) {
        SCOPED_TRACE(frame);
        // Lamp n is bit n - 1, and frame f lights lamps f - 3 to f as far as they lie within 1 to
        // 10. Frame 5 lights lamps 2 to 5, which is 2 + 4 + 8 + 16 = 30; frame 13 leaves lamp 10
        // alone.
        const int mask = KQCustomSchemaLightMask(frame);
        std::string lamps;
        for (int lamp = 1; lamp <= 10; ++lamp)
            lamps += (mask & (1 << (lamp - 1))) ? '#' : '.';
        EXPECT_EQ(lamps, frames[frame]);
    }
    // Frames outside 0 to 13 give a dark light, with no wrapping and no error.
    EXPECT_EQ(KQCustomSchemaLightMask(14), 0);
    EXPECT_EQ(KQCustomSchemaLightMask(-1), 0);
}

TEST(CustomSchemaLight, TicksRunFromOneToThirteenAndWrap)
{
    // Frame 0, all dark, is just the starting point. After 13 the light goes on with 1, so the
    // dark frame does not return while it runs.
    int frame = 0;
    std::vector<int> seen;
    for (int tick = 0; tick < 15; ++tick) {
        frame = KQNextCustomSchemaLightFrame(frame);
        seen.push_back(frame);
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 1, 2}));
}

TEST(CustomSchemaCounter, TextsAndTheCompletionCount)
{
    struct Case
    {
        int n;
        int type;
        const char* text;
        // The count after the case. It carries over to the next one, so the order of the cases
        // matters.
        int completedAfter;
    };
    // One run: two schemas' rows, a stray empty report, then the end.
    const Case cases[] = {
        {1, 2, "1  is completed for schema", 1},
        {2, 2, "2  is completed for schema", 2},
        {0, 2, "", 2},
        {1, 2, "1  is completed for schema", 3},
        {7, 1, "7  is loaded", 3},
        {0, 1, "", 3},
        {0, 3, "3  is completed", 3},
        {5, 4, "", 3},
    };
    int completed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << "/" << c.type);
        EXPECT_EQ(KQCustomSchemaCounterText(c.n, c.type, &completed).toStdString(), c.text);
        EXPECT_EQ(completed, c.completedAfter);
    }
}

TEST(CustomSchemaName, EmptyAndTakenNamesAreRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString idb = KQMakeWorkspaceIdbPath(dir.path(), "Names");
    KQSettingsStore store(KQ_SCOPE_CONNECTION, idb);
    ASSERT_TRUE(store.IsOpen()) << store.GetErrorText().toStdString();
    // An ordinary setting. Its name is taken for a custom schema as well, because the check looks
    // at value names in other sections too, not just in those that register schemas.
    ASSERT_TRUE(store.SetInt("Sales", "Timeout", 30));
    ASSERT_TRUE(store.SetString("Stock_PersonalSchema_", "Stock_PS", "/w/stock.xml"));

    struct Case
    {
        const char* name;
        const char* message;
    };
    const Case cases[] = {
        {"", "Custom Schema name is not specified"},
        {"Timeout", "Custom Schema Timeout already exists"},
        {"Stock_PS", "Custom Schema Stock_PS already exists"},
        {"Sales_PS", ""},
        {"timeout", ""}, // value names match exactly
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The result is the message for the user; an empty text means that the name may be used.
        EXPECT_EQ(KQCheckCustomSchemaName(&store, c.name).toStdString(), c.message);
    }
}

TEST(CustomSchemaModified, ByRegistrationMarksAndRows)
{
    struct Case
    {
        const char* name;
        const char* registered;
        bool marksChanged;
        int rows;
        bool modified;
    };
    // Without a name nothing is modified. A registered schema goes by its marks alone, so one
    // emptied to 0 rows still counts. An unregistered one goes by its rows: 3 rows count though no
    // mark changed, while 0 rows do not count even with changed marks.
    const Case cases[] = {
        {"", "", true, 5, false},                 // no custom schema shown
        {"Sales_PS", "/w/s.xml", false, 5, false}, // registered, untouched
        {"Sales_PS", "/w/s.xml", true, 5, true},   // registered, marks changed
        {"Sales_PS", "/w/s.xml", true, 0, true},   // registered, emptied by the user
        {"New_PS", "", false, 3, true},            // new with rows, never saved
        {"New_PS", "", true, 0, false},            // new with nothing loaded
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << "/" << c.registered << "/" << c.rows);
        EXPECT_EQ(KQCustomSchemaModified(c.name, c.registered, c.marksChanged, c.rows), c.modified);
    }
}

TEST(CustomSchemaFindHistory, HoldsSixTextsAndFindsOnesItHasIgnoringCase)
{
    struct Case
    {
        const char* text;
        int index;
        QStringList after;
    };
    // The list starts with five texts and is shared by the cases, so each one builds on the result
    // of the case before it.
    QStringList history{"a", "b", "c", "d", "e"};
    // "f" fills the sixth place. "C" finds "c" at index 2 and leaves the list as it is, with
    // neither spelling nor order changed. "g" would be the seventh, so "a" drops out and the new
    // text again has index 5.
    const Case cases[] = {
        {"f", 5, {"a", "b", "c", "d", "e", "f"}},
        {"C", 2, {"a", "b", "c", "d", "e", "f"}}, // held already (other case): selected
        {"g", 5, {"b", "c", "d", "e", "f", "g"}}, // a seventh drops the oldest
        {"h", 5, {"c", "d", "e", "f", "g", "h"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(KQAddCustomSchemaFindText(&history, c.text), c.index);
        EXPECT_EQ(history, c.after);
    }
}

TEST(CustomSchemaDeleteTexts, QuestionNamesTheFilesToDeleteAndTheKeptOnes)
{
    EXPECT_EQ(KQCustomSchemaDeleteQuestion(false, "S_PS", {}).toStdString(),
              "Are you sure you want to delete the Custom Schema? \r\nS_PS");
    // The question about all schemas leaves out the name passed in. Each file adds its own line,
    // starting with the line break, so an empty file list ends the text with the question itself.
    EXPECT_EQ(KQCustomSchemaDeleteQuestion(true, "S_PS", {"/w/a.xml", "/w/b.xml"}).toStdString(),
              "Are you sure you want to delete All Custom Schemas\r\n for specified Connection?"
              "\r\nThe file /w/a.xml will be deleted.\r\nThe file /w/b.xml will be deleted.");
    // With no kept files the text is empty, so there is no heading without a list below it.
    EXPECT_TRUE(KQCustomSchemaKeptFilesText({}).isEmpty());
    EXPECT_TRUE(KQCustomSchemaKeptFilesText({"/etc/x.xml"}).endsWith("\r\n/etc/x.xml"));
}
