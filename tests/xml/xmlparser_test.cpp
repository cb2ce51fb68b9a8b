/*
 * Feeds texts to KQXmlDocument and checks the return value, the first error with its position and
 * the tree that remains, then covers entity references, nesting depth, entity expansion and the
 * decoding of file bytes. The parsing tables use a fresh document for each case, while some single
 * tests reuse one to show that a new parse starts without the entities of the last. A return value
 * of 1 does not rule out an error code, so both are checked. One large test measures processor
 * time and peak memory around a load, through allocator hooks under the address sanitizer and
 * through /proc otherwise.
 */
#include "core/xml/xmldocument.h"
#include "support/testenv.h"
#include "xmltreedump.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>

#include <atomic>
#include <ctime>
#include <iostream>

namespace {

struct ParseCase
{
    const char* name;
    const char* input; // null: no buffer at all
    // Stays 1 for errors the reader can pass over: a lone end tag gives 1 with code 201, a missing
    // end tag 0 with code 107.
    int result;
    int code; // first error raised, 0 for none
    int line;
    int column;
    // In the notation of XmlDumpRoot: attributes in square brackets, children in parentheses,
    // texts in single quotes and # before an integer value, so a[x=#5,y=t] is an element with one
    // integer and one text attribute.
    const char* tree;
};

class XmlParse : public testing::TestWithParam<ParseCase>
{
};

TEST_P(XmlParse, ResultErrorAndTree)
{
    const ParseCase& c = GetParam();
    KQXmlDocument document;
    // Null and empty must stay apart here: a null string is refused with 0, while an empty one
    // parses to an empty tree with 1.
    const QString input = c.input ? QString::fromUtf8(c.input) : QString();
    EXPECT_EQ(document.ParseBuffer(input), c.result);
    EXPECT_EQ(document.GetErrorCode(), c.code) << document.GetErrorDescription().toStdString();
    EXPECT_EQ(document.HasError(), c.code != 0);
    EXPECT_EQ(document.GetErrorLine(), c.line);
    EXPECT_EQ(document.GetErrorColumn(), c.column);
    EXPECT_EQ(XmlDumpRoot(document), QString::fromUtf8(c.tree));
}

// After a failure only finished top-level nodes remain: <a/><b><c></b> keeps a and drops b with
// its child. CR LF, a lone CR and a lone LF each count as one line end and are read as LF inside a
// text. An unknown reference in an attribute value stays as written and raises no error, unlike
// one in a text. Entity declarations don't show up in the DOCTYPE node.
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
        ParseCase{"negative_integer_and_duplicates", "<a x=-7 x=+3/>", 1, 0, 0, 0, "a[x=#-7,x=#3]"},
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
                  "<?xml version=\"1.0\"?><!-- c --><!DOCTYPE r [<!ENTITY e x>]><r>&e;</r>", 1, 0,
                  0, 0, "#pi(xml version=\"1.0\") #c( c ) #m(DOCTYPE r ]) r('x')"},
        ParseCase{"cdata_kept_raw", "<a><![CDATA[<&>]]></a>", 1, 0, 0, 0, "a(#cd(<&>))"},
        ParseCase{"markup", "<!ELEMENT a ANY><a/>", 1, 0, 0, 0, "#m(ELEMENT a ANY) a"},
        ParseCase{"unterminated_comment", "<a><!-- x", 0, 102, 1, 10, ""},
        ParseCase{"references_in_attribute_values",
                  "<a v=\"R&D\" w=\"&lt;&#65;&amp\" u='&quot;&apos;' t=\"&#10;&#13;&#9;&bad;\"/>",
                  1, 0, 0, 0, "a[v=R&D,w=<A&amp,u=\"',t=\n\r\t&bad;]"},
        ParseCase{"line_end_in_attribute_value", "<a v=\"x\r\ny\"/>", 1, 0, 0, 0, "a[v=x\ny]"},
        ParseCase{"end_tag_without_bracket", "<a></a x>", 0, 104, 1, 8, ""},
        ParseCase{"start_tag_without_bracket", "<a x=1 ", 0, 110, 1, 8, ""},
        // Names follow XML 1.0: they begin with a letter, '_' or ':'.
        ParseCase{"name_of_hyphens", "<-- >x</-- >", 0, 105, 1, 3, ""},
        ParseCase{"name_beginning_with_hyphen", "<-a/>", 0, 105, 1, 3, ""},
        ParseCase{"name_beginning_with_digit", "<1a/>", 0, 105, 1, 3, ""},
        ParseCase{"attribute_name_beginning_with_digit", "<a 1x=\"v\"/>", 0, 105, 1, 5, ""},
        ParseCase{"attribute_name_beginning_with_hyphen", "<a -x=\"v\"/>", 0, 105, 1, 5, ""},
        ParseCase{"end_tag_name_beginning_with_hyphen", "<a>t</-a>", 0, 105, 1, 8, ""},
        ParseCase{"names_of_all_allowed_characters", "<_a-1:b :c_2-=\"v\"/>", 1, 0, 0, 0,
                  "_a-1:b[:c_2-=v]"},
        // Texts are read in one piece where they can be: the position after them is the one
        // reading them character by character leaves.
        ParseCase{"line_ends_around_a_text", "<a>\r\n  x y\r\n</a>", 1, 0, 0, 0, "a('x y')"},
        ParseCase{"line_ends_in_and_after_a_text", "<a>\n x\n y \r\n</b>", 0, 107, 4, 4, ""},
        ParseCase{"lone_crs_after_a_text", "<a>x\r\r</b>", 0, 107, 3, 4, ""},
        ParseCase{"text_without_line_ends", "<a>abc</b>", 0, 107, 1, 11, ""},
        ParseCase{"text_to_the_end_of_the_buffer", "<a>x\r\n", 0, 107, 2, 0, ""},
        ParseCase{"cr_inside_a_text_with_line_ends", "<a>\r\n x\ry \r\n</a>", 1, 0, 0, 0,
                  "a('x\ny')"},
        ParseCase{"names_that_begin_alike_stay_apart", "<ab><a/><abc/><a/></ab>", 1, 0, 0, 0,
                  "ab(a abc a)"}),
    KQ_PARAM_NAME(ParseCase, name));

struct EntityCase
{
    const char* name;
    const char* text;     // between <a> and </a>
    const char* expected; // the text node read
    int code;             // first error, 0 for none
};

class XmlEntity : public testing::TestWithParam<EntityCase>
{
};

TEST_P(XmlEntity, TextRead)
{
    const EntityCase& c = GetParam();
    KQXmlDocument document;
    // The parse must succeed for the bad references too: they raise 108, but their characters stay
    // in the text as written.
    ASSERT_EQ(document.ParseBuffer(QStringLiteral("<a>%1</a>").arg(QString::fromUtf8(c.text))), 1);
    const KQXmlElement* a = document.GetRoot()->FindElement(QStringLiteral("a"), 0);
    ASSERT_NE(a, nullptr);
    QString text;
    KQXmlGetElementText(a, text);
    // Two cases expect a text that begins with a byte order mark, which QString::fromUtf8 would
    // drop from the start of its input.
    EXPECT_EQ(text, XmlTestText(c.expected));
    EXPECT_EQ(document.GetErrorCode(), c.code);
}

// Zero, surrogates and numbers above 10FFFF hex are no characters, so those references stay
// unexpanded. One outside the basic plane, such as 1F600 hex, becomes two UTF-16 units. A blank
// written as &#32; survives at the end of the text, where a literal one would be trimmed.
INSTANTIATE_TEST_SUITE_P(
    Cases, XmlEntity,
    testing::Values(
        EntityCase{"gt", "&gt;", ">", 0}, EntityCase{"lt", "&lt;", "<", 0},
        EntityCase{"amp", "&amp;", "&", 0}, EntityCase{"apos", "&apos;", "'", 0},
        EntityCase{"quot", "&quot;", "\"", 0}, EntityCase{"name_without_case", "&LT;", "<", 0},
        EntityCase{"decimal", "&#65;", "A", 0}, EntityCase{"hex", "&#x41;", "A", 0},
        EntityCase{"hex_upper_x", "&#X41;", "A", 0},
        EntityCase{"euro_sign", "&#8364;", "\xE2\x82\xAC", 0},
        EntityCase{"outside_bmp", "&#x1F600;", "\xF0\x9F\x98\x80", 0},
        EntityCase{"blank_reference", "x&#32;", "x ", 0},
        EntityCase{"no_digits", "&#;", "&#;", 108}, EntityCase{"zero", "&#0;", "&#0;", 108},
        EntityCase{"surrogate", "&#xD800;", "&#xD800;", 108},
        EntityCase{"beyond_unicode", "&#x110000;", "&#x110000;", 108},
        EntityCase{"huge_number", "&#99999999999999999999;", "&#99999999999999999999;", 108},
        EntityCase{"not_a_digit", "&#12a;", "&#12a;", 108},
        EntityCase{"unknown_name", "&bogus;", "&bogus;", 108},
        EntityCase{"missing_semicolon_before_blank", "&lt x", "&lt x", 108},
        EntityCase{"missing_semicolon_at_end_tag", "R&D", "R&D", 108},
        EntityCase{"byte_order_mark_decimal", "&#65279;", "\xEF\xBB\xBF", 0},
        EntityCase{"byte_order_mark_hex", "&#xFEFF;x", "\xEF\xBB\xBFx", 0}),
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
    // Code 106 is also raised for other syntax errors, so the message is what proves that the
    // depth check stopped the parse.
    EXPECT_EQ(document.GetErrorMessage(), QStringLiteral("Elements nested too deeply."));
    EXPECT_EQ(document.GetRoot()->GetChildCount(), 0);

    // The limit itself is still allowed; one level more fails, although each start tag has its end
    // tag.
    EXPECT_EQ(document.ParseBuffer(nested(KQXmlDocument::kMaxDepth)), 1);
    EXPECT_EQ(document.ParseBuffer(nested(KQXmlDocument::kMaxDepth + 1)), 0);
    EXPECT_EQ(document.GetErrorCode(), 106);
}

QString rootText(const KQXmlDocument& document)
{
    QString text;
    // Without an element r the search gives null, which KQXmlGetElementText turns into an empty
    // string, so a failed parse shows up as a text mismatch.
    KQXmlGetElementText(document.GetRoot()->FindElement(QStringLiteral("r"), 0), text);
    return text;
}

TEST(XmlParse, DoctypeEntitiesHoldForTheirOwnDocumentOnly)
{
    KQXmlDocument document;
    // The keyword and the entity names ignore case, so &F; finds f. The run of blanks before yz is
    // not part of the value, and the ELEMENT declaration between them does no harm.
    ASSERT_EQ(document.ParseBuffer(QStringLiteral("<!DOCTYPE r [<!ENTITY e \"x\"> <!entity f  yz> "
                                                  "<!ELEMENT r ANY>]><r>&e;&F;</r>")),
              1);
    // Quotes belong to the value as declared.
    EXPECT_EQ(rootText(document), QStringLiteral("\"x\"yz"));

    // The next document starts with the predefined entities only.
    ASSERT_EQ(document.ParseBuffer(QStringLiteral("<r>&e;&lt;</r>")), 1);
    // The entity e is gone although the document object is the same, so its reference stays as
    // written and raises 108, while &lt; still expands.
    EXPECT_EQ(rootText(document), QStringLiteral("&e;<"));
    EXPECT_EQ(document.GetErrorCode(), 108);
}

struct RedeclareCase
{
    const char* name;
    const char* declared; // the entity name in the DOCTYPE
    const char* reference;
    const char* expected;
};

class XmlPredefinedEntity : public testing::TestWithParam<RedeclareCase>
{
};

TEST_P(XmlPredefinedEntity, CannotBeRedeclared)
{
    const RedeclareCase& c = GetParam();
    KQXmlDocument document;
    // Redeclaring a predefined name, in whatever case, is ignored without an error. The name ltx
    // merely begins like one and does declare its value, so x&ltx;y reads as xothery.
    ASSERT_EQ(document.ParseBuffer(QStringLiteral("<!DOCTYPE r [<!ENTITY %1 other>]><r>x%2y</r>")
                                       .arg(QLatin1String(c.declared), QLatin1String(c.reference))),
              1);
    EXPECT_EQ(rootText(document), QString::fromUtf8(c.expected));
    EXPECT_EQ(document.GetErrorCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, XmlPredefinedEntity,
                         testing::Values(RedeclareCase{"lt", "lt", "&lt;", "x<y"},
                                         RedeclareCase{"gt", "gt", "&gt;", "x>y"},
                                         RedeclareCase{"amp", "amp", "&amp;", "x&y"},
                                         RedeclareCase{"quot", "quot", "&quot;", "x\"y"},
                                         RedeclareCase{"apos", "apos", "&apos;", "x'y"},
                                         RedeclareCase{"other_case", "LT", "&lt;", "x<y"},
                                         RedeclareCase{"other_entities_still_declare", "ltx",
                                                       "&ltx;", "xothery"}),
                         KQ_PARAM_NAME(RedeclareCase, name));

// A DOCTYPE declaring one entity of valueLength characters, then an element referring to it
// references times.
QString expandingDocument(int valueLength, int references)
{
    // Both values go into a single arg call, which fills the two places in one pass. The markup
    // adds 34 characters to the value and to three per reference.
    return QStringLiteral("<!DOCTYPE r [<!ENTITY e %1>]><r>%2</r>")
        .arg(QString(valueLength, u'x'), QStringLiteral("&e;").repeated(references));
}

TEST(XmlEntityExpansion, StopsPastItsLimitWithAnErrorOfItsOwn)
{
    KQXmlDocument document;
    // The text has 34 + 1000 + 3 * 20000 = 61034 characters, so the limit is 610340 + 1048576 =
    // 1658916, far below the 20 million the references stand for.
    const QString text = expandingDocument(1000, 20000); // 20 M characters from 61 K
    EXPECT_EQ(document.ParseBuffer(text), 0);
    EXPECT_EQ(document.GetErrorCode(), 111);
    EXPECT_EQ(document.GetErrorText(111), QStringLiteral("Entity expansion too large"));
    EXPECT_EQ(document.GetErrorMessage(),
              QStringLiteral("Entity references expand to more than %1 characters.")
                  .arg(KQXmlDocument::ExpansionLimit(text.size())));
    EXPECT_EQ(document.GetRoot()->GetChildCount(), 1); // the DOCTYPE before it
}

TEST(XmlEntityExpansion, ADocumentWithinTheLimitParses)
{
    // The limit is ten times the text plus 1 M characters.
    KQXmlDocument document;
    // Here the text has 4034 characters and the limit is 40340 + 1048576 = 1088916, just above the
    // million characters expanded. The assertion below keeps the test meaningful if the limit
    // changes.
    const QString text = expandingDocument(1000, 1000);
    ASSERT_LT(1000 * 1000, KQXmlDocument::ExpansionLimit(text.size()));
    ASSERT_EQ(document.ParseBuffer(text), 1);
    EXPECT_EQ(rootText(document).size(), 1000 * 1000);
    EXPECT_EQ(KQXmlDocument::ExpansionLimit(0), 1 << 20);
    EXPECT_EQ(KQXmlDocument::ExpansionLimit(100), 1000 + (1 << 20));
}

TEST(XmlParse, NulEndsTheText)
{
    KQXmlDocument document;
    // Reading on past the NUL would meet <b> without an end tag and fail, so the result 1 and the
    // single element prove that it stops there.
    const QString text = QStringLiteral("<a/>") + QChar(0) + QStringLiteral("<b>");
    EXPECT_EQ(document.ParseBuffer(text), 1);
    EXPECT_EQ(XmlDumpRoot(document), QStringLiteral("a"));
}

TEST(XmlParse, ErrorTexts)
{
    const KQXmlDocument document;
    EXPECT_EQ(document.GetErrorText(107), QStringLiteral("Missing end tag"));
    EXPECT_EQ(document.GetErrorText(201), QStringLiteral("Unexpected end tag"));
    EXPECT_EQ(document.GetErrorText(999), QStringLiteral("Unknown Error"));
}

#if defined(__SANITIZE_ADDRESS__)
// GCC defines a macro for the sanitizer, Clang answers through __has_feature. That test needs its
// own nested #if, since a compiler without __has_feature could not parse it in a joint condition.
#define KQ_TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KQ_TEST_UNDER_ASAN 1
#endif
#endif

#ifdef KQ_TEST_UNDER_ASAN
// The sanitizer's allocator interface (GCC installs no header for it).
extern "C" {
size_t __sanitizer_get_allocated_size(const volatile void* pointer);
int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                              void (*onFree)(const volatile void*));
}

// Under the address sanitizer the resident size holds its shadow and the memory it keeps back
// after free: the heap's own live bytes are counted instead, through its hooks.
std::atomic<bool> gCounting{false};
// Signed, because blocks allocated before Start and freed while counting can take it below zero.
std::atomic<qint64> gLive{0};
std::atomic<qint64> gPeak{0};

void CountMalloc(const volatile void*, size_t size)
{
    if (!gCounting)
        return;
    const qint64 live = gLive += static_cast<qint64>(size);
    qint64 peak = gPeak;
    // Other threads may allocate at the same time. A failed exchange reloads peak, so the loop
    // ends once this thread has stored its value or another has stored one at least as high.
    while (live > peak && !gPeak.compare_exchange_weak(peak, live)) {
    }
}

void CountFree(const volatile void* pointer)
{
    // The free hook is given no size, so the allocator is asked for it.
    if (gCounting)
        gLive -= static_cast<qint64>(__sanitizer_get_allocated_size(pointer));
}
#endif

// The most memory the process took on between Start and StopKiB, in KiB; -1 when the system
// does not tell.
qint64 ThreadCpuMilliseconds()
{
    timespec t{};
    // This clock counts the calling thread alone, so both readings must be taken on the thread
    // that does the parsing.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<qint64>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Start and StopKiB must be called in pairs around the work measured. The result is the growth
// over the level at Start, not the total size of the process.
class PeakMemory
{
public:
    void Start()
    {
#ifdef KQ_TEST_UNDER_ASAN
        // The hooks can't be taken out again, so they are installed once per process and gCounting
        // switches them on and off.
        static const bool installed =
            __sanitizer_install_malloc_and_free_hooks(CountMalloc, CountFree) != 0;
        m_valid = installed;
        gLive = 0;
        gPeak = 0;
        gCounting = true;
#else
        // Resets the peak resident size (VmHWM) to the resident size now.
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        m_valid = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
        m_before = StatusKiB("VmRSS:");
#endif
    }

    qint64 StopKiB()
    {
#ifdef KQ_TEST_UNDER_ASAN
        gCounting = false;
        return m_valid ? gPeak / 1024 : -1;
#else
        const qint64 peak = StatusKiB("VmHWM:");
        // One failed reading makes the whole measurement -1, so that a missing value is never
        // mistaken for a small peak.
        return m_valid && m_before >= 0 && peak >= 0 ? peak - m_before : -1;
#endif
    }

private:
    static qint64 StatusKiB(const char* field)
    {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray& line : status.readAll().split('\n')) {
            // A line such as "VmHWM:    12345 kB" loses its field name and outer blanks, and the
            // first of the remaining words gives 12345.
            if (line.startsWith(field))
                return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
        }
        return -1;
    }

    bool m_valid = false;
    qint64 m_before = -1;
};

TEST(XmlEntityExpansion, AMegabyteOfNestedEntitiesFailsQuicklyInLittleMemory)
{
    // Entities declared from each other (the classic ten-fold chain) and large values referred
    // to over and over, one megabyte in all, loaded from a file as a workspace is.
    QByteArray file = "<?xml version=\"1.0\"?>\r\n<!DOCTYPE w [\r\n<!ENTITY l0 lol>\r\n";
    // Each entity names the one before it ten times, so l9 stands for 10^9 copies of lol, three
    // thousand million characters.
    for (int i = 1; i < 10; ++i)
        file += "<!ENTITY l" + QByteArray::number(i) + ' ' +
                ("&l" + QByteArray::number(i - 1) + ';').repeated(10) + ">\r\n";
    for (int i = 0; i < 8; ++i)
        file += "<!ENTITY b" + QByteArray::number(i) + ' ' + QByteArray(50000, 'a' + i) + ">\r\n";
    file += "]>\r\n<w>";
    // Each round adds 36 bytes but refers to 400000 characters through b0 to b7 alone.
    while (file.size() < 1024 * 1024)
        file += "&l9;&b0;&b1;&b2;&b3;&b4;&b5;&b6;&b7;";
    file += "</w>\r\n";

    const QString path = kqtest::ProcessTempDir() + QStringLiteral("/nested-entities.xml");
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    ASSERT_EQ(out.write(file), file.size());
    // Closing writes out what QFile still buffers, so LoadFile sees the whole file.
    out.close();

    PeakMemory memory;
    memory.Start();
    QElapsedTimer timer;
    timer.start();
    const qint64 cpuBefore = ThreadCpuMilliseconds();
    {
        // The inner block destroys the document before the clocks are read, so the cost of freeing
        // the tree is measured too.
        KQXmlDocument document;
        EXPECT_EQ(document.LoadFile(path), 0);
        EXPECT_EQ(document.GetErrorCode(), 111) << document.GetErrorDescription().toStdString();
    }
    const qint64 cpu = ThreadCpuMilliseconds() - cpuBefore;
    const qint64 elapsed = timer.elapsed();
    const qint64 peakKiB = memory.StopKiB();
    RecordProperty("milliseconds", static_cast<int>(elapsed));
    RecordProperty("peak_kib", static_cast<int>(peakKiB));
    std::cout << "1 MB of nested entities: failed after " << elapsed << " ms (" << cpu
              << " ms of CPU), at most " << peakKiB / 1024 << " MB more memory\n";
    // The processor time of this thread, which other work on the machine does not lengthen:
    // tens of milliseconds in a release build, about a second under the sanitizers on a busy
    // machine (the reader had taken 29 s and 13 GB before the limit).
    EXPECT_LT(cpu, 5000);
    // The skip leaves the test here, which is why the check on processor time comes before it.
    if (peakKiB < 0)
        GTEST_SKIP() << "the system does not report peak memory";
    EXPECT_LT(peakKiB, 100 * 1024);
}

struct DecodeCase
{
    const char* name;
    QByteArray bytes;
    const char* text; // UTF-8
};

class XmlDecodeFile : public testing::TestWithParam<DecodeCase>
{
};

TEST_P(XmlDecodeFile, Text)
{
    EXPECT_EQ(KQXmlDecodeFileBytes(GetParam().bytes), QString::fromUtf8(GetParam().text));
}

// Bytes that are not valid UTF-8 are read as Windows-1252 throughout: E9 becomes e acute and 80
// the euro sign, while 81, which that code page leaves undefined, becomes U+0081. A sequence cut
// off at the end is enough for this, so a final C3 is read as a letter of its own. A leading byte
// order mark is dropped.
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
