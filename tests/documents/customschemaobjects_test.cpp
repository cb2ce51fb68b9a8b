// KQReadCustomSchemaObjects against KQCustomSchema's own queries over the whole document: the
// same objects and the same answer for every file, read in pieces where the file is plain.

#include "core/documents/customschema.h"
#include "documents_support.h"
#include "fuzz/customschemadocument.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

namespace {

using doctest::Folder;
using doctest::WriteBytes;

using kqcustomschema::Object;

// The result of one reading, in a form in which both readers can be compared. The set drops order
// and repeats, so a table listed twice in a file counts once on both sides.
struct Read
{
    int loaded = 0;
    std::set<Object> objects;
};

// What the wizard took before: the schema names, then each one's tables and views.
Read FromDocument(const QString& path)
{
    // A document that did not load is not asked for objects, so its set stays empty, as Streamed
    // leaves it too.
    Read out;
    const KQCustomSchema document(path);
    out.loaded = document.IsLoaded();
    if (out.loaded)
        out.objects = kqcustomschema::DocumentObjects(document);
    return out;
}

// Runs the reader under test and collects what it reports. The first callback gets string views,
// which own no text, so each name is copied into the set. The second callback empties the set:
// names handed over before it do not count, only those that follow. A small pieceBytes makes the
// reader meet piece ends at many places of a short file.
Read Streamed(const QString& path, bool* streamed, qint64 pieceBytes = 32 * 1024)
{
    Read out;
    out.loaded = KQReadCustomSchemaObjects(
        path,
        [&](QStringView schema, QStringView name, bool view) {
            out.objects.emplace(schema.toString(), name.toString(), view);
        },
        [&] { out.objects.clear(); }, streamed, pieceBytes);
    // Names may have been reported before the reading failed. They are dropped here, so that a
    // failed file compares equal to FromDocument's empty set.
    if (!out.loaded)
        out.objects.clear();
    return out;
}

// Gives the set as one line, so that a failed comparison shows the names. The order is that of the
// set, by schema, then name, then tables before views: a view V of schema s becomes "s.V (view)".
// The three texts go into one arg call, which fills the places in a single pass, so a name that
// itself holds "%1" stays as it is.
QString Describe(const std::set<Object>& objects)
{
    QStringList out;
    for (const auto& [schema, name, view] : objects)
        out << QStringLiteral("%1.%2%3").arg(schema, name,
                                             view ? QStringLiteral(" (view)") : QString());
    return out.join(QStringLiteral(" | "));
}

// Names a wizard's file may hold: references, white space at the ends and inside, line ends,
// characters of several UTF-8 lengths, and beginnings that look like the reader's tokens.
const char* const kHostileNames[] = {
    "a&b",     "<x>",   "\"q\"",   "it's",     "  lead and trail ", "tab\there", "cr\rlf\nin",
    "ü名",     "😀",    "\xEF\xBB\xBF" "bom", "-dash",   "--double",         "/slash",
    "=equals", "'quote", "->arrow", "x-->y",
};

// Lets KQCustomSchema write the file, so that the case holds the bytes the writer really makes,
// escapes and indentation included. The bytes are read before the folder goes with the function's
// end.
QByteArray WizardFile()
{
    Folder folder;
    const QString path = folder.Path(QStringLiteral("w.xml"));
    KQCustomSchema document;
    document.SetCatalog(QStringLiteral("Cat & <dog>"));
    // Each name is stored once as a table and once as a view. The views' schema name has a tab and
    // quotes in it, so that an attribute value needs escaping as well as the element texts.
    for (const char* name : kHostileNames) {
        document.AddTable(QStringLiteral("dbo"), QString::fromUtf8(name));
        document.AddView(QStringLiteral("s\t\"2\""), QString::fromUtf8(name));
    }
    // The schema name is empty here, a case the two readers must also agree on.
    document.AddTable(QString(), QStringLiteral("no schema"));
    EXPECT_EQ(document.SaveToFile(path), 1);
    return QByteArray::fromStdString(doctest::ReadBytes(path));
}

// A file of many names of multi-byte characters, so that pieces end inside sequences, tags,
// references and line ends.
QByteArray LargeFile()
{
    QByteArray out = "<vschema>\r\n<schema name=\"big\"><tables>\r\n";
    // An entry takes 45 bytes and the digits of its number, so the 3000 make about 146,000 bytes:
    // even with the default piece of 32 KiB the file is read in five. Each name mixes characters
    // of one to four bytes with two references; entry 7 reads as t, é, 名, an emoji, then "&A7".
    // The number keeps the names apart, as the set would otherwise merge them.
    for (int i = 0; i < 3000; ++i) {
        out += "<table>\r\n   t\xC3\xA9\xE5\x90\x8D\xF0\x9F\x98\x80&amp;&#x41;" +
               QByteArray::number(i) + "\r\n</table>\r\n";
    }
    out += "</tables><views><view>v</view></views></schema></vschema>\r\n";
    return out;
}

// Names with runs of 0 to 9 blanks inside and around them, and line ends (CR LF, a lone CR, LF)
// before, inside and after them: the indentation the reader skips several blanks at a time must
// leave the names as the document reads them.
QByteArray BlankRunsFile()
{
    const char* const kLineEnds[] = {"", "\r\n", "\r", "\n"};
    QByteArray out = "<vschema>\r\n   <schema name=\"s\">\r\n      <tables>\r\n";
    for (int before = 0; before < 10; ++before) {
        for (int inside = 0; inside < 10; ++inside) {
            for (const char* end : kLineEnds) {
                const QByteArray blanks(before, ' ');
                // One of 400 items (10 x 10 x 4). With before 2, inside 3 and CR LF it is: line
                // end, 2 blanks, a, 3 blanks, line end, b, 7 blanks, line end, 2 blanks, end tag.
                // The blanks after b are 9 - before, so that the runs on the two sides of a name
                // differ in length. Line ends and blanks also follow the end tag, where they
                // belong to no name.
                out += "<table>" + QByteArray(end) + blanks + "a" + QByteArray(inside, ' ') +
                       QByteArray(end) + "b" + QByteArray(9 - before, ' ') + QByteArray(end) +
                       blanks + "</table>" + QByteArray(end) + QByteArray(inside, ' ');
            }
        }
    }
    out += "<table>\r\n         end\r</table></tables></schema></vschema>";
    return out;
}

// One file and how it must be read. The expected objects are not given here: the test takes them
// from the whole document, so a new case needs only its bytes and the flag.
struct Case
{
    const char* what;
    // A plain literal converts only up to its first NUL byte, so the case with a NUL is put
    // together from parts.
    QByteArray bytes;
    bool streamed; // read in pieces (false: as a whole document)
};

// Files with plain tags, known references and valid UTF-8 are read in pieces, also when names
// repeat or parts are missing. Comments, declarations, unknown references, broken nesting and
// bytes that are no UTF-8 send the reader to the whole document. Three of the files are built by
// functions while this array is initialised, before any test runs, so whatever those functions use
// must already work then.
const Case kCases[] = {
    {"the wizard's own file with hostile names", WizardFile(), true},
    {"line ends as LF, single quotes, white space in tags",
     "<vschema>\n <schema  name = 'dbo' >\n<tables >\n<table >A</table >\n<table>\n B \n</table>"
     "</tables>\n</schema>\n</vschema>\n",
     true},
    {"a byte-order mark", "\xEF\xBB\xBF<vschema><schema name=\"s\"><tables><table>A</table>"
                          "</tables></schema></vschema>",
     true},
    {"two byte-order marks", "\xEF\xBB\xBF\xEF\xBB\xBF<vschema><schema name=\"s\"><tables>"
                             "<table>A</table></tables></schema></vschema>",
     false},
    {"an empty file", "", true},
    {"only white space", " \r\n\t ", true},
    {"no vschema", "<other><schema name=\"s\"><tables><table>A</table></tables></schema></other>",
     true},
    {"a second vschema and one in other case",
     "<VSchema><schema name=\"first\"><tables><table>A</table></tables></schema></VSchema>"
     "<vschema><schema name=\"second\"><tables><table>B</table></tables></schema></vschema>",
     true},
    {"a schema name twice: the first element only",
     "<vschema><schema name=\"s\"><tables><table>A</table></tables></schema>"
     "<schema name=\"s\"><tables><table>B</table></tables><views><view>V</view></views></schema>"
     "</vschema>",
     true},
    {"schemas without a name, with an empty name and with NAME",
     "<vschema><schema><tables><table>none</table></tables></schema>"
     "<schema name=\"\"><tables><table>empty</table></tables></schema>"
     "<schema NAME=\"upper\" name=\"second\"><tables><table>U</table></tables></schema>"
     "<Schema name=\"case\"><tables><table>C</table></tables></Schema></vschema>",
     true},
    {"the first tables element in any case; items by their exact name",
     "<vschema><schema name=\"s\"><TABLES><table>A</table><Table>B</Table><view>C</view>"
     "</TABLES><tables><table>D</table></tables><views><view>E</view><table>F</table></views>"
     "<views><view>G</view></views></schema></vschema>",
     true},
    {"empty items and nesting elsewhere",
     "<vschema a:b-1=\"x\"><schema name=\"s\"><tables><table/><table></table><x><table>N</table>"
     "</x></tables></schema><x><schema name=\"t\"><tables><table>M</table></tables></schema>"
     "</x></vschema>",
     true},
    {"references in names and values",
     "<vschema><schema name=\"a&amp;b&#9;&#x1F600;\"><tables><table>&lt;&#32;x&#13;&gt;</table>"
     "<table>&quot;&apos;</table></tables></schema></vschema>",
     true},
    {"an entity of other case", "<vschema><schema name=\"s\"><tables><table>&AMP;</table>"
                                "</tables></schema></vschema>",
     false},
    {"a bad reference in a text (read, with an error)",
     "<vschema><schema name=\"s\"><tables><table>a&foo;b</table><table>c</table></tables>"
     "</schema></vschema>",
     false},
    {"a bad reference in a value (kept as it stands)",
     "<vschema><schema name=\"a&foo;\"><tables><table>c</table></tables></schema></vschema>",
     false},
    {"a DOCTYPE entity in a name",
     "<!DOCTYPE v [<!ENTITY e \"E\">]><vschema><schema name=\"s\"><tables><table>&e;</table>"
     "</tables></schema></vschema>",
     false},
    {"a comment inside a name", "<vschema><schema name=\"s\"><tables><table>a<!-- c -->b</table>"
                                "</tables></schema></vschema>",
     false},
    {"an XML declaration", "<?xml version=\"1.0\"?><vschema><schema name=\"s\"><tables>"
                           "<table>A</table></tables></schema></vschema>",
     false},
    {"an element inside a name", "<vschema><schema name=\"s\"><tables><table>a<b/>c</table>"
                                 "</tables></schema></vschema>",
     false},
    {"a CR inside a value", "<vschema><schema name=\"a\r\nb\"><tables><table>c</table></tables>"
                            "</schema></vschema>",
     false},
    {"an unquoted integer name", "<vschema><schema name=5><tables><table>c</table></tables>"
                                 "</schema></vschema>",
     false},
    {"blanks after '<' and '</'", "<vschema><schema name=\"s\"><tables>< table>A</ table>"
                                  "</tables></schema></vschema>",
     false},
    {"a text at the top", "x<vschema><schema name=\"s\"><tables><table>A</table></tables>"
                          "</schema></vschema>",
     false},
    {"a stray end tag at the top (read, with an error)",
     "</x><vschema><schema name=\"s\"><tables><table>A</table></tables></schema></vschema>",
     false},
    {"Windows-1252 bytes", "<vschema><schema name=\"s\"><tables><table>caf\xE9</table></tables>"
                           "</schema></vschema>",
     false},
    {"UTF-8 names read before a byte that is no UTF-8",
     "<vschema><schema name=\"s\"><tables><table>\xC3\xBC</table><table>caf\xE9</table>"
     "</tables></schema></vschema>",
     false},
    {"a NUL byte ends the text",
     QByteArray("<vschema><schema name=\"s\"><tables><table>A</table></tables></schema>"
                "</vschema>") +
         QByteArray(1, '\0') + QByteArray("<x>"),
     false},
    {"a wrong end tag", "<vschema><schema name=\"s\"><tables><table>A</tables></table></schema>"
                        "</vschema>",
     false},
    {"a missing end tag", "<vschema><schema name=\"s\"><tables><table>A</table></tables>", false},
    {"a file cut inside a tag", "<vschema><schema name=\"s\"><tables><table>A</table></tab", false},
    {"a file cut inside a sequence", "<vschema><schema name=\"s\"><tables><table>\xC3", false},
    {"many names over several pieces", LargeFile(), true},
    {"blank runs and line ends inside and around names", BlankRunsFile(), true},
};

// googletest finds this function by the type of its argument and prints the description with it;
// without it a failure would show the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.what;
}

class CustomSchemaObjects : public testing::TestWithParam<Case>
{
};

// The whole document is read once, then the same file once for each piece size, and each reading
// must give the same answer, the same objects and the same choice between pieces and document. The
// choice must not depend on the piece size.
TEST_P(CustomSchemaObjects, AreThoseOfTheWholeDocument)
{
    const Case& c = GetParam();
    Folder folder;
    const QString path = folder.Path(QStringLiteral("c.xml"));
    WriteBytes(path, c.bytes);
    const Read expected = FromDocument(path);
    // Pieces of every size up to a few bytes end inside every sequence, tag, reference and
    // line end of the file.
    for (const qint64 piece : {qint64(32 * 1024), qint64(1), qint64(2), qint64(3), qint64(5),
                               qint64(8), qint64(1000)}) {
        // Starts as the opposite of the expected value, so that a reader that never sets it fails
        // the check below.
        bool streamed = !c.streamed;
        const Read got = Streamed(path, &streamed, piece);
        EXPECT_EQ(got.loaded, expected.loaded) << c.what << ", pieces of " << piece;
        EXPECT_EQ(Describe(got.objects), Describe(expected.objects))
            << c.what << ", pieces of " << piece;
        EXPECT_EQ(streamed, c.streamed) << c.what << ", pieces of " << piece;
    }
}

// No name function is given, so the tests are numbered by their place in kCases: a case put in the
// middle shifts the numbers of those after it.
INSTANTIATE_TEST_SUITE_P(Files, CustomSchemaObjects, testing::ValuesIn(kCases));

// The second callback sets the count back, so the check at the end says that no reported name
// still counts, not that no callback ran. The flag and the piece size are left to their defaults.
TEST(CustomSchemaObjectsRead, MissingFileLoadsNothing)
{
    Folder folder;
    int calls = 0;
    EXPECT_EQ(KQReadCustomSchemaObjects(folder.Path(QStringLiteral("gone.xml")),
                                        [&](QStringView, QStringView, bool) { ++calls; },
                                        [&] { calls = 0; }),
              0);
    EXPECT_EQ(calls, 0);
}

// The reader's rules spelled out on one file, so that the comparison above cannot pass with
// both readers wrong alike.
TEST(CustomSchemaObjectsRead, TakesTheFirstOfEachPart)
{
    Folder folder;
    const QString path = folder.Path(QStringLiteral("r.xml"));
    WriteBytes(path, "<vschema><schema name=\"s\"><tables><table>\r\n  A &amp; B \r\n</table>"
                     "<table/></tables><TABLES><table>late</table></TABLES>"
                     "<views><view>V</view></views></schema>"
                     "<schema name=\"s\"><tables><table>twice</table></tables></schema>"
                     "<schema><tables><table>nameless</table></tables></schema></vschema>"
                     "<vschema><schema name=\"t\"><tables><table>second</table></tables>"
                     "</schema></vschema>");
    // False beforehand, so that the true expected below must come from the reader.
    bool streamed = false;
    const Read got = Streamed(path, &streamed);
    EXPECT_TRUE(streamed);
    EXPECT_EQ(got.loaded, 1);
    // The empty table element gives "s." with no name, and "A &amp; B" loses its line ends and
    // outer blanks and has its reference resolved. Absent are "late" (a second tables element, in
    // other case), "twice" (a second schema s), "nameless" (no name attribute) and "second" (a
    // second vschema).
    EXPECT_EQ(Describe(got.objects), QStringLiteral("s. | s.A & B | s.V (view)"));
}

} // namespace
