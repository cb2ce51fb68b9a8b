// The virtual table's SELECT text: the exact layout the builder writes for each way of enclosing
// names, and the reader that turns it back into the grid.
#include "vtwizard/data/vtselect.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using Rows = QList<KQVtGridRow>;

// The three strings are the start delimiter, the end delimiter and the driver's own identifier
// quote, in that order. The first two enclose a name when they are set, so T becomes [T] here.
const KQVtDelimiters kBrackets{QStringLiteral("["), QStringLiteral("]"), QStringLiteral("\"")};
const KQVtDelimiters kDouble{QStringLiteral("\""), QStringLiteral("\""), QStringLiteral("\"")};
const KQVtDelimiters kBack{QStringLiteral("`"), QStringLiteral("`"), QStringLiteral("`")};
// Empty start and end delimiters mean "off". The third string is then used for names that are not
// plain: Qty stays bare while Unit Price becomes "Unit Price".
const KQVtDelimiters kOff{QString(), QString(), QStringLiteral("\"")};
// With no quote to fall back on, a name is written as it stands, so the field a b of table t gives
// t.a b.
const KQVtDelimiters kOffNoQuote{QString(), QString(), QString()};

// An order is "Ascending", "Descending" or empty for an unsorted column. Criteria leave out the
// column they apply to, as in "> 100". The row's owner is not set here, so the builder's own owner
// argument applies to it.
KQVtGridRow Row(const char* table, const char* field, const char* alias, const char* order = "",
                const char* criteria = "")
{
    // The values are matched to the struct's members by position, so a change in the order of
    // those members would silently move text into the wrong cell. The conversion is from UTF-8
    // because some cases use names such as Größe.
    return {QString::fromUtf8(table), QString::fromUtf8(field), QString::fromUtf8(alias),
            QString::fromUtf8(order), QString::fromUtf8(criteria)};
}

struct BuildCase
{
    const char* label;
    Rows rows;
    // Written as a prefix of each table in both the column list and FROM, for example
    // "dbo"."T"."F". An empty string leaves the prefix out.
    const char* owner;
    KQVtDelimiters delimiters;
    // The whole text in UTF-8, line ends and trailing blanks included.
    const char* expected;
};

// GoogleTest finds this overload through the namespace of BuildCase, so it has to stay beside the
// type. A failing case then shows its label rather than the raw bytes of the struct.
void PrintTo(const BuildCase& c, std::ostream* os)
{
    *os << c.label;
}

class Builder : public testing::TestWithParam<BuildCase>
{
};

TEST_P(Builder, WritesTheLayoutByteForByte)
{
    const BuildCase& c = GetParam();
    // Comparing as std::string makes every blank, CR and LF count.
    EXPECT_EQ(KQBuildVirtualTableSelect(c.rows, QString::fromUtf8(c.owner), c.delimiters)
                  .toStdString(),
              std::string(c.expected));
}

// Each clause word stands on its own line, and further columns and tables start with a comma.
// Every non-empty text ends with CR LF twice. A sort entry is the column and two blanks, then DESC
// or nothing, which is why an ascending one ends in blanks. A closing delimiter inside a name is
// doubled: a]b gives [a]]b]. In a cell with OR the column is repeated after it and the whole is
// put in parentheses, since AND binds tighter: "= 1 OR = 2" gives ([T].[A] = 1 OR [T].[A] = 2). An
// empty grid gives empty text even with an owner.
const BuildCase kBuildCases[] = {
    {"two rows, criteria and DESC on the first",
     {Row("Orders", "OrderID", "OrderID", "Descending", "> 100"),
      Row("Customers", "Name", "Name")},
     "",
     kBrackets,
     "SELECT \r\n[Orders].[OrderID] AS [OrderID]\r\n,[Customers].[Name] AS [Name]\r\n"
     " FROM \r\n[Orders]\r\n,[Customers]\r\n WHERE \r\n[Orders].[OrderID] > 100\r\n"
     " ORDER BY \r\n[Orders].[OrderID]  DESC\r\n\r\n"},
    {"ascending order ends with two blanks",
     {Row("T", "A", "", "Ascending")},
     "",
     kBrackets,
     "SELECT \r\n[T].[A]\r\n FROM \r\n[T]\r\n ORDER BY \r\n[T].[A]  \r\n\r\n"},
    {"double quote with owner",
     {Row("T", "F", "")},
     "dbo",
     kDouble,
     "SELECT \r\n\"dbo\".\"T\".\"F\"\r\n FROM \r\n\"dbo\".\"T\"\r\n\r\n"},
    {"backquote with owner",
     {Row("T", "F", "")},
     "dbo",
     kBack,
     "SELECT \r\n`dbo`.`T`.`F`\r\n FROM \r\n`dbo`.`T`\r\n\r\n"},
    {"delimiters off: plain names bare, others in the driver's quote",
     {Row("Items", "Qty", "Qty"), Row("Items", "Unit Price", "Unit Price")},
     "",
     kOff,
     "SELECT \r\nItems.Qty AS Qty\r\n,Items.\"Unit Price\" AS \"Unit Price\"\r\n"
     " FROM \r\nItems\r\n\r\n"},
    {"delimiters off: non-ASCII and leading digit quoted",
     {Row("t", "Größe", ""), Row("t", "1x", "")},
     "",
     kOff,
     "SELECT \r\nt.\"Größe\"\r\n,t.\"1x\"\r\n FROM \r\nt\r\n\r\n"},
    {"delimiters off, driver without quote: written as it stands",
     {Row("t", "a b", "")},
     "",
     kOffNoQuote,
     "SELECT \r\nt.a b\r\n FROM \r\nt\r\n\r\n"},
    {"delimiters off: a table whose name is part of another's gets its own FROM entry",
     {Row("Tab", "x", ""), Row("T", "y", "")},
     "",
     kOff,
     "SELECT \r\nTab.x\r\n,T.y\r\n FROM \r\nTab\r\n,T\r\n\r\n"},
    {"end delimiter doubled inside",
     {Row("a\"b", "x", "")},
     "",
     kDouble,
     "SELECT \r\n\"a\"\"b\".\"x\"\r\n FROM \r\n\"a\"\"b\"\r\n\r\n"},
    {"closing bracket doubled inside",
     {Row("a]b", "x", "y]z")},
     "",
     kBrackets,
     "SELECT \r\n[a]]b].[x] AS [y]]z]\r\n FROM \r\n[a]]b]\r\n\r\n"},
    {"aliases with a blank and a reserved word quoted",
     {Row("T", "Unit Price", "Unit Price"), Row("T", "Order", "Order")},
     "",
     kDouble,
     "SELECT \r\n\"T\".\"Unit Price\" AS \"Unit Price\"\r\n,\"T\".\"Order\" AS \"Order\"\r\n"
     " FROM \r\n\"T\"\r\n\r\n"},
    {"cleared alias: no AS; two rows of one table: one FROM entry",
     {Row("T", "A", ""), Row("T", "B", "B")},
     "",
     kBrackets,
     "SELECT \r\n[T].[A]\r\n,[T].[B] AS [B]\r\n FROM \r\n[T]\r\n\r\n"},
    {"three criteria rows joined by AND",
     {Row("T", "A", "", "", "= 1"), Row("T", "B", "", "", "> 2"), Row("T", "C", "", "", "< 3")},
     "",
     kBrackets,
     "SELECT \r\n[T].[A]\r\n,[T].[B]\r\n,[T].[C]\r\n FROM \r\n[T]\r\n WHERE \r\n[T].[A] = 1\r\n"
     " AND [T].[B] > 2\r\n AND [T].[C] < 3\r\n\r\n"},
    {"a row with OR is grouped",
     {Row("T", "A", "", "", "= 1 OR = 2"), Row("T", "B", "", "", "> 3")},
     "",
     kBrackets,
     "SELECT \r\n[T].[A]\r\n,[T].[B]\r\n FROM \r\n[T]\r\n WHERE \r\n([T].[A] = 1 OR [T].[A] = 2)\r\n"
     " AND [T].[B] > 3\r\n\r\n"},
    {"between splits at its AND, grouped",
     {Row("T", "A", "", "", "between 1 and 5")},
     "",
     kBrackets,
     "SELECT \r\n[T].[A]\r\n FROM \r\n[T]\r\n WHERE \r\n([T].[A] between 1 AND [T].[A] 5)\r\n\r\n"},
    {"empty grid", {}, "dbo", kBrackets, ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, Builder, testing::ValuesIn(kBuildCases));

// An alias must be unique in the grid. A field whose name is already in use as an alias gets Expr
// and the row's position counted from 1.
TEST(VtAppendRow, TakenAliasBecomesExprAndPosition)
{
    Rows rows;
    // The blanks around the name are trimmed for both the field and the alias, so the next ID does
    // clash with this one.
    KQVtAppendRow(&rows, QStringLiteral("A"), QStringLiteral(" ID "));
    KQVtAppendRow(&rows, QStringLiteral("B"), QStringLiteral("ID"));
    KQVtAppendRow(&rows, QStringLiteral("B"), QStringLiteral("Name"));
    // This is the second clash but the fourth row, and the result is Expr4: the number follows the
    // position and not the count of clashes.
    KQVtAppendRow(&rows, QStringLiteral("C"), QStringLiteral("ID"));
    // Fatal, because the lines below index the rows.
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].field, QStringLiteral("ID"));
    EXPECT_EQ(rows[0].alias, QStringLiteral("ID"));
    EXPECT_EQ(rows[1].alias, QStringLiteral("Expr2"));
    EXPECT_EQ(rows[2].alias, QStringLiteral("Name"));
    EXPECT_EQ(rows[3].alias, QStringLiteral("Expr4"));
}

// build(parse(build(G))) == build(G), and the grid itself comes back.
struct RoundTrip
{
    const char* label;
    Rows rows;
};

void PrintTo(const RoundTrip& c, std::ostream* os)
{
    *os << c.label;
}

// The int picks the delimiter set, so each grid runs once under every set in the test body.
class ReadBack : public testing::TestWithParam<std::tuple<RoundTrip, int>>
{
};

// Both the text and the cells are compared. Equal text alone would not show a cell that was read
// differently but happens to build the same.
TEST_P(ReadBack, RebuildsTheSameText)
{
    const RoundTrip& c = std::get<0>(GetParam());
    // The order and number of these sets must fit testing::Range(0, 4) at the instantiation.
    // kOffNoQuote is not among them: it writes a name with a blank bare, and the text then no
    // longer shows where that name ends.
    const KQVtDelimiters sets[] = {kBrackets, kDouble, kBack, kOff};
    const KQVtDelimiters& d = sets[std::get<1>(GetParam())];
    const QString built = KQBuildVirtualTableSelect(c.rows, QString(), d);
    // The reader is not told the delimiters, so it has to recognise all four styles from the text
    // itself.
    const Rows read = KQParseVirtualTableSelect(built);
    EXPECT_EQ(KQBuildVirtualTableSelect(read, QString(), d).toStdString(), built.toStdString());
    // Stops here on a different count, as the loop indexes both lists with the same i.
    ASSERT_EQ(read.size(), c.rows.size());
    for (qsizetype i = 0; i < read.size(); ++i) {
        EXPECT_EQ(read[i].table, c.rows[i].table) << i;
        EXPECT_EQ(read[i].field, c.rows[i].field) << i;
        EXPECT_EQ(read[i].alias, c.rows[i].alias) << i;
        EXPECT_EQ(read[i].order, c.rows[i].order) << i;
        // The reader keeps the blank between the column and its operator, so "= 1" comes back as "
        // = 1". Trimming removes that difference and nothing inside the criterion.
        EXPECT_EQ(read[i].criteria.trimmed(), c.rows[i].criteria) << i;
    }
}

// Every row here has an alias. A cleared one would come back as the field name, because the reader
// fills a missing alias that way, and the comparison of aliases would fail. The name a"b]c`d holds
// the closing delimiter of each style, so each of the enclosing sets has something to double. In
// the grid of two tables both fields are called ID, so the criterion has to find its row by table
// and field together.
const RoundTrip kRoundTrips[] = {
    {"aliases, DESC on row 2",
     {Row("Orders", "OrderID", "Id"), Row("Orders", "Total", "Total", "Descending")}},
    {"grouped OR beside a plain criterion",
     {Row("T", "A", "A", "", "= 1 OR = 2"), Row("T", "B", "B", "Ascending", "> 3")}},
    {"names with blanks and reserved words",
     {Row("Order Items", "Unit Price", "Unit Price"), Row("Order Items", "Order", "Order")}},
    {"a table and an alias holding the closing delimiters",
     {Row("a\"b]c`d", "x", "p\"q]r`s", "Descending")}},
    {"two tables, a criterion on the second",
     {Row("A", "ID", "ID"), Row("B", "ID", "Expr2", "", "<> 5")}},
    // Criteria keep what the user wrote: a list, a literal holding pair characters and a
    // comma, another column's quoted name, a quoted keyword.
    {"criteria with lists, literals and quoted names",
     {Row("T", "A", "A", "", "IN (1,2)"), Row("T", "B", "B", "", "= 'x[y,z' OR = ''''"),
      Row("T", "C", "C", "", "= \"Other Col\""), Row("T", "D", "D", "", "<> [ORDER]")}},
};

// Six grids times four delimiter sets make 24 tests.
INSTANTIATE_TEST_SUITE_P(Grids, ReadBack,
                         testing::Combine(testing::ValuesIn(kRoundTrips), testing::Range(0, 4)));

struct ParseCase
{
    const char* label;
    const char* text;
    Rows expected;
};

void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << c.label;
}

class Reader : public testing::TestWithParam<ParseCase>
{
};

// Rows are compared with ==, without trimming, so the leading blank of a criterion such as " = 1"
// is part of the expected value, unlike in ReadBack.
TEST_P(Reader, FillsTheGrid)
{
    const ParseCase& c = GetParam();
    const Rows read = KQParseVirtualTableSelect(QString::fromUtf8(c.text));
    ASSERT_EQ(read.size(), c.expected.size());
    for (qsizetype i = 0; i < read.size(); ++i)
        EXPECT_EQ(read[i], c.expected[i]) << i;
}

// The row's own column is dropped in front of each comparison: [T].[A] = 1 OR [T].[A] = 2 becomes
// " = 1 OR = 2". A column on the right-hand side stays, as [T].[A] does in the last case. A column
// without AS takes its field name as alias. Conditions and sort entries go to rows that SELECT has
// produced, so one on the unselected [T].[Z] has nowhere to go and is left out.
const ParseCase kParseCases[] = {
    {"OR on one column fills one cell",
     "SELECT [T].[A] AS A FROM [T] WHERE [T].[A] = 1 OR [T].[A] = 2",
     {Row("T", "A", "A", "", " = 1 OR = 2")}},
    {"AND across columns fills two cells",
     "SELECT [T].[A],[T].[B] FROM [T] WHERE [T].[A] = 1 AND [T].[B] > 2",
     {Row("T", "A", "A", "", " = 1"), Row("T", "B", "B", "", " > 2")}},
    {"comment and second statement dropped",
     "SELECT [T].[A] -- note\r\nFROM [T]; DELETE FROM [T]",
     {Row("T", "A", "A")}},
    {"WHERE and ORDER BY column not selected change nothing",
     "SELECT [T].[A] FROM [T] WHERE [T].[Z] = 1 ORDER BY [T].[Z] DESC",
     {Row("T", "A", "A")}},
    {"ORDER BY without direction is ascending",
     "SELECT [T].[A] FROM [T] ORDER BY [T].[A]",
     {Row("T", "A", "A", "Ascending")}},
    {"a single name gives an empty table",
     "SELECT A FROM T",
     {Row("", "A", "A")}},
    {"owner apart from the cells", "SELECT dbo.T.A AS X FROM dbo.T", {Row("T", "A", "X")}},
    {"a text ending in WHERE ends the parse",
     "SELECT [T].[A] FROM [T] WHERE",
     {Row("T", "A", "A")}},
    {"doubled delimiters read as one", "SELECT \"a\"\"b\".\"x\" FROM \"a\"\"b\"",
     {Row("a\"b", "x", "x")}},
    {"empty text", "", {}},
    {"criteria keep pair characters and literals as written",
     "SELECT [T].[A],[T].[B] FROM [T] WHERE [T].[A] IN (1,2) AND [T].[B] = [T].[A] OR "
     "[T].[B] = 'a b,c'",
     {Row("T", "A", "A", "", " IN (1,2)"), Row("T", "B", "B", "", " = [T].[A] OR = 'a b,c'")}},
};

INSTANTIATE_TEST_SUITE_P(Texts, Reader, testing::ValuesIn(kParseCases));

// A stored statement that the grid holds whole comes back from its rows, each table under the
// owner the statement gave it; one that it does not hold would change if it were built again.
TEST(GridHoldsSelect, OnlyWhatTheRowsBuildAgain)
{
    const Rows rows = {Row("T", "A", "A", "Descending", "= 1 OR = 2"), Row("U", "B", "Key")};
    // Built with kDouble, the same set the check below is given; a text in other delimiters does
    // not count as held.
    const QString sales = KQBuildVirtualTableSelect(rows, QStringLiteral("sales"), kDouble);
    struct Case
    {
        const char* label;
        QString text;
        // True when building the parsed rows again gives the same statement, with differences in
        // blanks and line ends allowed.
        bool whole;
    };
    // The refused texts lose something on the way through the rows. With an OR between two columns
    // each row gets its own criterion, and the builder would join them by AND. The ON condition of
    // a join and a comment have no cell at all, and the bare alias a would come back as "a". The
    // order of the entries matters: the part after the loop takes the text of two owners as
    // cases[3].
    const Case cases[] = {
        {"the builder's text under an owner", sales, true},
        {"the builder's text in other blanks and line ends",
         QString(sales).replace(QStringLiteral("\r\n"), QStringLiteral("\n   ")), true},
        {"the builder's text without owner", KQBuildVirtualTableSelect(rows, QString(), kDouble),
         true},
        {"tables of two owners",
         QStringLiteral("SELECT \r\n\"s\".\"T\".\"A\" AS \"A\"\r\n,\"r\".\"U\".\"B\" AS \"Key\"\r\n"
                        " FROM \r\n\"s\".\"T\"\r\n,\"r\".\"U\"\r\n\r\n"),
         true},
        {"another quoting", KQBuildVirtualTableSelect(rows, QStringLiteral("sales"), kBrackets),
         false},
        {"an OR between two columns",
         QStringLiteral("SELECT \"T\".\"A\" AS \"A\", \"T\".\"B\" AS \"B\" FROM \"T\" WHERE "
                        "\"T\".\"A\" = 1 OR \"T\".\"B\" = 2"),
         false},
        {"a join",
         QStringLiteral("SELECT \"T\".\"A\" AS \"A\" FROM \"T\" LEFT JOIN \"U\" ON \"U\".\"A\" = "
                        "\"T\".\"A\""),
         false},
        {"a comment", sales + QStringLiteral("-- mine"), false},
        {"an alias in other letters than the builder writes",
         QStringLiteral("SELECT \"T\".\"A\" AS a FROM \"T\""), false},
        {"nothing", QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Rows read = KQParseVirtualTableSelect(c.text);
        // No owner is passed, since the rows carry the owners that were read from the text.
        EXPECT_EQ(KQVtGridHoldsSelect(c.text, read, kDouble), c.whole);
    }
    // Each row keeps its own owner, whatever owner the wizard writes new rows with.
    Rows read = KQParseVirtualTableSelect(cases[3].text);
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read[0].owner, QStringLiteral("s"));
    EXPECT_EQ(read[1].owner, QStringLiteral("r"));
    // The new row has no owner of its own, so it is the one that takes "archive" from the
    // builder's argument.
    read.append(Row("V", "C", "C"));
    EXPECT_TRUE(KQBuildVirtualTableSelect(read, QStringLiteral("archive"), kDouble)
                    .contains(QStringLiteral(" FROM \r\n\"s\".\"T\"\r\n,\"r\".\"U\"\r\n,\"archive\".\"V\"")))
        << KQBuildVirtualTableSelect(read, QStringLiteral("archive"), kDouble).toStdString();
}

// Texts that are not the builder's layout: whatever is recognised is read, nothing breaks.
TEST(ReaderOnForeignText, NeverFails)
{
    // Unclosed and surplus brackets, clause words without a SELECT or without content, and an odd
    // number of quotes are meant to run the reader past the ends it expects.
    const char* texts[] = {"UPDATE ((( [[ \" ` WHERE AND OR ORDER BY DESC",
                           "SELECT ) ] } WHERE ) AND ( OR ((",
                           "WHERE (a = 1 OR b = 2)) AND",
                           "SELECT a AS",
                           "SELECT [a]]",
                           "SELECT \"a\"\"",
                           "ORDER BY DESC ASC",
                           "SELECT x FROM t INNER JOIN u ON t.x = u.y WHERE t.x = 1 ORDER BY"};
    for (const char* text : texts) {
        const Rows rows = KQParseVirtualTableSelect(QString::fromUtf8(text));
        // The bound is loose on purpose of the check: the call has to return, and must not pile up
        // rows from a short text.
        EXPECT_LE(rows.size(), 8) << text;
    }
}

} // namespace
