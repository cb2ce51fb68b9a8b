// The SELECT parser: columns, tables, ORDER BY resolution and the row-count statement; the
// normalizer it stands on.

#include "core/sqltext/selectparser.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <ostream>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Converts each item from UTF-8, so expected values compare directly with the QStringList results
// of the parser and normalizer. An empty brace list gives an empty QStringList, which is how a
// case says that it expects no parts.
QStringList list(const std::vector<const char*>& items)
{
    QStringList l;
    for (const char* s : items)
        l.append(QString::fromUtf8(s));
    return l;
}

// ---------------------------------------------------------------------------------------------
// KQSqlNormalizer::Feed

struct FeedCase
{
    // Goes into the generated test name, so it must be unique within the suite and hold only
    // letters, digits or underscores.
    const char* name;
    const char* input;
    // For "a ;b;" this is {"a ", "b"}: the blank before the semicolon has been written by the time
    // the semicolon arrives, and Feed does not take it back. A text without a closing semicolon
    // has its remainder as the last entry.
    std::vector<const char*> outputs; // the output at each end of a statement, then the rest
};

// GoogleTest finds this overload through the namespace of the parameter type and prints the case's
// name on a failure. Without it, the message would show the raw bytes of the struct.
void PrintTo(const FeedCase& c, std::ostream* os)
{
    *os << c.name;
}

// Carries the parameter type only. Each case builds its own normalizer in the test body, so no
// state passes from one case to the next.
class NormalizerFeed : public testing::TestWithParam<FeedCase>
{
};

TEST_P(NormalizerFeed, GivesItsOutputs)
{
    // One object takes the whole input, because Feed must remember between characters whether it
    // is inside a quote or a comment and what it wrote last. It also has to start over by itself
    // after a semicolon.
    KQSqlNormalizer n;
    QStringList outputs;
    const QString input = QString::fromUtf8(GetParam().input);
    // Characters go in one at a time, so a "/" or "-" that might open a comment can be judged only
    // when the next one arrives.
    for (const QChar c : input) {
        // Feed returns true when a character ends a statement. The output must be read at once,
        // before the next character starts a new one.
        if (n.Feed(c))
            outputs.append(n.GetOutput());
    }
    // Picks up text that no semicolon closed. After "a ;b;" GetOutput still holds "b", which the
    // loop has already stored, so the check on the last character prevents a second copy. With
    // "[a]];  b];c" the input ends in "c", and that rest is added. If no statement ended at all,
    // the output is taken whatever the last character is, as it may be a semicolon within quotes.
    if (!n.GetOutput().isEmpty() && (outputs.isEmpty() || !input.endsWith(u';')))
        outputs.append(n.GetOutput());
    EXPECT_EQ(outputs, list(GetParam().outputs));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, NormalizerFeed,
    testing::Values(FeedCase{"CommentIsABlank", "a/*c*/b", {"a b"}},
                    FeedCase{"CommentWithStars", "a/** c **/b", {"a b"}},
                    FeedCase{"CommentAfterABlank", "a /*c*/b", {"a b"}},
                    FeedCase{"CommentAfterAComma", "a,/*c*/b", {"a,b"}},
                    FeedCase{"CommentsInARow", "a/*c*//*d*/ /*e*/b", {"a b"}},
                    FeedCase{"CommentBetweenMinusSigns", "1-/**/-1", {"1- -1"}},
                    FeedCase{"BlankRunsBecomeOne", "a  \t\r\n b", {"a b"}},
                    FeedCase{"BlanksAfterCommaDropped", "a,  \n b", {"a,b"}},
                    FeedCase{"SemicolonEndsAndStartsOver", "a ;b;", {"a ", "b"}},
                    FeedCase{"SlashAndMinusPassAlone", "a/b-c", {"a/b-c"}},
                    FeedCase{"LineCommentIsWhiteSpace", "a -- x;y\nb", {"a b"}},
                    FeedCase{"LineCommentAfterComma", "a,-- x\n b", {"a,b"}},
                    FeedCase{"LineCommentGluedToAWord", "a-- x\nb", {"a b"}},
                    FeedCase{"QuotedTextUnchanged", "x = 'a  b;/*c*/--d'", {"x = 'a  b;/*c*/--d'"}},
                    FeedCase{"DoubledQuotesStayInside", "'it''s;  x'", {"'it''s;  x'"}},
                    FeedCase{"OtherQuotes", "\"a  ;b\",`c  ;d`", {"\"a  ;b\",`c  ;d`"}},
                    FeedCase{"BracketWithDoubledClose", "[a]];  b];c", {"[a]];  b]", "c"}}),
    KQ_PARAM_NAME(FeedCase, name));

struct NormalizeCase
{
    const char* name;
    const char* input;
    // The single line expected for the first statement, with no blank at either end or on either
    // side of a comma outside quotes.
    const char* normalized;
};

void PrintTo(const NormalizeCase& c, std::ostream* os)
{
    *os << c.name;
}

class NormalizeSql : public testing::TestWithParam<NormalizeCase>
{
};

// Covers what the whole-text function adds to feeding characters: blanks before a comma and at
// both ends go away, and text after the first statement is dropped.
TEST_P(NormalizeSql, GivesOneLine)
{
    EXPECT_EQ(KQNormalizeSql(QString::fromUtf8(GetParam().input)),
              QString::fromUtf8(GetParam().normalized));
}

// "a ,  b" becomes "a,b", while the same blanks inside 'a  ,  b' stay. The cases that end in "-"
// or "/" check that a character which could have opened a comment is still written when nothing
// follows it. In the builder layout each line break with its indent shrinks to one blank, or to
// none after a comma.
INSTANTIATE_TEST_SUITE_P(
    Texts, NormalizeSql,
    testing::Values(
        NormalizeCase{"BlanksAroundCommasAndEnds", "  SELECT  a ,  b  FROM t  ",
                      "SELECT a,b FROM t"},
        NormalizeCase{"CommentBetweenWordsLeavesOneBlank", "x /* a */ y", "x y"},
        NormalizeCase{"CommentGluedToWordsSeparatesThem", "SELECT a/**/FROM t", "SELECT a FROM t"},
        NormalizeCase{"CommentBetweenMinusSignsMakesNoLineComment", "SELECT 1-/**/-1 AS x FROM t",
                      "SELECT 1- -1 AS x FROM t"},
        NormalizeCase{"CommentBeforeACommaLeavesNoBlank", "SELECT a/**/, b FROM t",
                      "SELECT a,b FROM t"},
        NormalizeCase{"CommentAtTheStart", "/* head */SELECT a FROM t", "SELECT a FROM t"},
        NormalizeCase{"MinusSignAtTheEnd", "SELECT a FROM t WHERE b = 1-",
                      "SELECT a FROM t WHERE b = 1-"},
        NormalizeCase{"SlashAtTheEnd", "SELECT a/", "SELECT a/"},
        NormalizeCase{"LiteralsKeepTheirBlanks", "SELECT 'a  ,  b' , c", "SELECT 'a  ,  b',c"},
        NormalizeCase{"SecondStatementDropped", "SELECT [a  b] FROM t; DROP TABLE t",
                      "SELECT [a  b] FROM t"},
        NormalizeCase{"BuilderLayout",
                      "SELECT [T].[A] AS A,\r\n  [T].[B] AS B\r\nFROM [T]\r\nWHERE [T].[A] = 1\r\n"
                      "ORDER BY [T].[A] DESC",
                      "SELECT [T].[A] AS A,[T].[B] AS B FROM [T] WHERE [T].[A] = 1 ORDER BY "
                      "[T].[A] DESC"}),
    KQ_PARAM_NAME(NormalizeCase, name));

// ---------------------------------------------------------------------------------------------
// KQSelectParser

struct ParseCase
{
    const char* name;
    const char* statement;
    // Empty fields keep their bars: "|o|Total|" has no schema, table o, name Total and no alias.
    // Select words count as columns too, so "SELECT TOP 2 a" gives three entries: TOP, 2 and a.
    std::vector<const char*> columns; // "schema|table|name|alias"
    // "dbo|Orders|o" is Orders in schema dbo with alias o. A sub-select is one entry whose name is
    // its normalized text without the parentheses.
    std::vector<const char*> tables;  // "schema|name|alias"
    // Items are split at blanks as well as at commas, so "b desc" gives two items, and a LIMIT
    // clause after the order adds its own words.
    std::vector<const char*> orderItems;
    // Zero-based positions in the column list, in the order of the items. An item that matches no
    // column name adds nothing, so this list can be shorter than orderItems: "b desc" gives {1},
    // and "ORDER BY 1" gives an empty list.
    std::vector<int> orderIndexes;
    // Taken from the statement as written, with its inner comments, blanks and line breaks, not
    // from the normalized text.
    const char* counted; // the statement the count query wraps ("" for no count query)
};

void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << c.name;
}

class ParseSelect : public testing::TestWithParam<ParseCase>
{
};

// Runs one statement through the parser and compares every part it reports, so a change to how
// words are split shows up in all lists at once.
TEST_P(ParseSelect, FindsItsParts)
{
    const KQSelectParser p(QString::fromUtf8(GetParam().statement));
    QStringList columns;
    // Joins the four fields into one string, so that a failure shows the full column and a value
    // in the wrong field cannot pass.
    for (const KQSelectColumn& c : p.GetColumns())
        columns.append(c.GetSchema() + u'|' + c.GetTable() + u'|' + c.GetName() + u'|' +
                       c.GetAlias());
    QStringList tables;
    for (const KQSelectTable& t : p.GetTables())
        tables.append(t.GetSchema() + u'|' + t.GetName() + u'|' + t.GetAlias());
    EXPECT_EQ(columns, list(GetParam().columns));
    EXPECT_EQ(tables, list(GetParam().tables));
    EXPECT_EQ(p.GetOrderItems(), list(GetParam().orderItems));
    // The case holds a std::vector, so its range is copied into a QList of the type that the
    // parser returns.
    EXPECT_EQ(p.GetOrderColumnIndexes(),
              QList<int>(GetParam().orderIndexes.begin(), GetParam().orderIndexes.end()));
    const QString counted = QString::fromUtf8(GetParam().counted);
    // An empty expectation means that no query is built, and the result is then an empty string.
    // In the wrapped form the statement stands on lines of its own, so a line comment on its last
    // line could not swallow the closing parenthesis.
    EXPECT_EQ(p.BuildCountQuery(KQSqlDialect::SQLite()),
              counted.isEmpty() ? QString()
                                : QStringLiteral("SELECT COUNT(*) FROM (\n") + counted +
                                      QStringLiteral("\n) q"));
}

INSTANTIATE_TEST_SUITE_P(
    Statements, ParseSelect,
    testing::Values(
        ParseCase{"BracketNameAliasAndQualifiedOrder",
                  "select [Order Id] as Id, o.Total from dbo.Orders o order by o.Total",
                  {"|Order Id|Order Id|Id", "|o|Total|"},
                  {"dbo|Orders|o"},
                  {"o.Total"},
                  {1},
                  "select [Order Id] as Id, o.Total from dbo.Orders o"},
        ParseCase{"LeadingWhiteSpaceAndNewlines",
                  "  \n\tSELECT a, b\n  FROM t",
                  {"|a|a|", "|b|b|"},
                  {"|t|"},
                  {},
                  {},
                  "SELECT a, b\n  FROM t"},
        ParseCase{"BlankBeforeTheSemicolon",
                  "SELECT a FROM t ;",
                  {"|a|a|"},
                  {"|t|"},
                  {},
                  {},
                  "SELECT a FROM t"},
        ParseCase{"SecondStatementIgnored",
                  "SELECT a FROM t; SELECT b FROM u",
                  {"|a|a|"},
                  {"|t|"},
                  {},
                  {},
                  "SELECT a FROM t"},
        ParseCase{"LiteralsKeepSemicolonCommentAndBlanks",
                  "SELECT a FROM t WHERE n = 'x;y' AND m LIKE '/*%' AND k = 'a  b'",
                  {"|a|a|"},
                  {"|t|"},
                  {},
                  {},
                  "SELECT a FROM t WHERE n = 'x;y' AND m LIKE '/*%' AND k = 'a  b'"},
        ParseCase{"LineComments",
                  "SELECT a, -- first\n  b\nFROM t\n-- WHERE a > 100\nWHERE a > 1 ORDER BY b",
                  {"|a|a|", "|b|b|"},
                  {"|t|"},
                  {"b"},
                  {1},
                  "SELECT a, -- first\n  b\nFROM t\n-- WHERE a > 100\nWHERE a > 1"},
        ParseCase{"BlockComments",
                  "SELECT a/*x*/, b /* y */ FROM t",
                  {"|a|a|", "|b|b|"},
                  {"|t|"},
                  {},
                  {},
                  "SELECT a/*x*/, b /* y */ FROM t"},
        ParseCase{"CommentsGluedToKeywords",
                  "SELECT a/**/FROM/**/t/**/ORDER/**/BY/**/a",
                  {"|a|a|"},
                  {"|t|"},
                  {"a"},
                  {0},
                  "SELECT a/**/FROM/**/t"},
        ParseCase{"CommentBetweenMinusSigns",
                  "SELECT 1-/**/-1 AS x FROM t",
                  {"|1-|1-|", "|-1|-1|x"},
                  {"|t|"},
                  {},
                  {},
                  "SELECT 1-/**/-1 AS x FROM t"},
        ParseCase{"RepeatedColumnNamesGiveEachOrderItemOnce",
                  "SELECT a, a AS b, t.a FROM t ORDER BY a, a, t.a",
                  {"|a|a|", "|a|a|b", "|t|a|"},
                  {"|t|"},
                  {"a", "a", "t.a"},
                  {0, 0, 2},
                  "SELECT a, a AS b, t.a FROM t"},
        ParseCase{"LowerCaseOrderBy",
                  "SELECT a, b FROM t order by b desc",
                  {"|a|a|", "|b|b|"},
                  {"|t|"},
                  {"b", "desc"},
                  {1},
                  "SELECT a, b FROM t"},
        ParseCase{"Distinct",
                  "SELECT DISTINCT a FROM t ORDER BY a",
                  {"|DISTINCT|DISTINCT|", "|a|a|"},
                  {"|t|"},
                  {"a"},
                  {1},
                  "SELECT DISTINCT a FROM t"},
        ParseCase{"GroupByEndsTheTables",
                  "SELECT b, COUNT(*) AS n FROM t GROUP BY b",
                  {"|b|b|", "|COUNT*|COUNT*|n"},
                  {"|t|"},
                  {},
                  {},
                  "SELECT b, COUNT(*) AS n FROM t GROUP BY b"},
        ParseCase{"Union",
                  "SELECT a FROM t UNION SELECT c FROM u ORDER BY 1",
                  {"|a|a|", "|c|c|"},
                  {"|t|", "|u|"},
                  {"1"},
                  {},
                  "SELECT a FROM t UNION SELECT c FROM u"},
        ParseCase{"LimitAfterOrderByKeepsTheOrder",
                  "SELECT a FROM t ORDER BY a LIMIT 2",
                  {"|a|a|"},
                  {"|t|"},
                  {"a", "LIMIT", "2"},
                  {0},
                  "SELECT a FROM t ORDER BY a LIMIT 2"},
        ParseCase{"Top",
                  "SELECT TOP 2 a FROM t ORDER BY a",
                  {"|TOP|TOP|", "|2|2|", "|a|a|"},
                  {"|t|"},
                  {"a"},
                  {2},
                  "SELECT TOP 2 a FROM t"},
        ParseCase{"Aggregate",
                  "SELECT COUNT(DISTINCT(x)) FROM t",
                  {"|COUNTDISTINCTx|COUNTDISTINCTx|"},
                  {"|t|"},
                  {},
                  {},
                  "SELECT COUNT(DISTINCT(x)) FROM t"},
        ParseCase{"Function",
                  "SELECT UPPER(a) AS u FROM t",
                  {"|UPPERa|UPPERa|u"},
                  {"|t|"},
                  {},
                  {},
                  "SELECT UPPER(a) AS u FROM t"},
        ParseCase{"NoFrom", "SELECT 1", {"|1|1|"}, {}, {}, {}, "SELECT 1"},
        ParseCase{"FromInsideALiteral",
                  "SELECT 'x FROM y' AS c FROM t",
                  {"|'x FROM y'|'x FROM y'|c"},
                  {"|t|"},
                  {},
                  {},
                  "SELECT 'x FROM y' AS c FROM t"},
        ParseCase{"SubSelectInTheWhereClause",
                  "SELECT a FROM t WHERE a IN (SELECT DISTINCT b FROM u ORDER BY b)",
                  {"|a|a|"},
                  {"|t|"},
                  {},
                  {},
                  "SELECT a FROM t WHERE a IN (SELECT DISTINCT b FROM u ORDER BY b)"},
        ParseCase{"JoinsAndThreePartNames",
                  "SELECT t.a AS x, s.u.b FROM s.u JOIN t ON t.id = u.id WHERE x > 1 "
                  "ORDER BY s.u.b, x",
                  {"|t|a|x", "s|u|b|"},
                  {"s|u|", "|t|"},
                  {"s.u.b", "x"},
                  {1},
                  "SELECT t.a AS x, s.u.b FROM s.u JOIN t ON t.id = u.id WHERE x > 1"},
        ParseCase{"JoinsAfterAnOnConditionAndAliasesWithoutAs",
                  "SELECT a.x, b.y, c.z FROM ta a LEFT OUTER JOIN tb b ON a.id = b.id "
                  "CROSS JOIN tc AS c WHERE a.x > 0",
                  {"|a|x|", "|b|y|", "|c|z|"},
                  {"|ta|a", "|tb|b", "|tc|c"},
                  {},
                  {},
                  "SELECT a.x, b.y, c.z FROM ta a LEFT OUTER JOIN tb b ON a.id = b.id "
                  "CROSS JOIN tc AS c WHERE a.x > 0"},
        ParseCase{"SubSelectWithParenthesesInsideIsOneTable",
                  "SELECT q.n FROM (SELECT COUNT(*) AS n, MAX(f(a, (b))) FROM t) q",
                  {"|q|n|"},
                  {"|SELECT COUNT* AS n,MAXfa,b FROM t|q"},
                  {},
                  {},
                  "SELECT q.n FROM (SELECT COUNT(*) AS n, MAX(f(a, (b))) FROM t) q"},
        ParseCase{"TableAliasWithAs",
                  "SELECT o.a FROM Orders AS o, Lines AS l",
                  {"|o|a|"},
                  {"|Orders|o", "|Lines|l"},
                  {},
                  {},
                  "SELECT o.a FROM Orders AS o, Lines AS l"},
        ParseCase{"EndsWithAKeyword",
                  "SELECT a FROM t WHERE",
                  {"|a|a|"},
                  {"|t|"},
                  {},
                  {},
                  "SELECT a FROM t WHERE"},
        ParseCase{"CommonTableExpression",
                  "WITH c AS (SELECT a FROM t) SELECT a FROM c",
                  {"|WITH|WITH|", "|c|c|SELECT a FROM t", "|a|a|"},
                  {"|c|"},
                  {},
                  {},
                  "WITH c AS (SELECT a FROM t) SELECT a FROM c"},
        ParseCase{"Empty", "  ", {}, {}, {}, {}, ""}),
    KQ_PARAM_NAME(ParseCase, name));

// The count query wraps the statement as the DBMS's server reads it: where the statement ends,
// which ORDER BY is its own, what is comment or quoted text.
struct CountCase
{
    const char* name;
    // Decides how comments and quotes are read, and so where the statement ends and which ORDER BY
    // is real.
    KQSqlDialect dialect;
    const char* statement;
    const char* counted; // the statement inside the count query; "" for no count query
    // Zero expects the sub-select form. Any other value expects the WITH form, whose expected text
    // in the test spells out exactly c1 and c2, so only 2 fits.
    int columns = 0;     // described columns for the named form
};

void PrintTo(const CountCase& c, std::ostream* os)
{
    *os << c.name;
}

class CountQuery : public testing::TestWithParam<CountCase>
{
};

// Calls the free function directly with a dialect, which lets the same kind of text be checked
// under different quoting rules.
TEST_P(CountQuery, WrapsTheStatementAsWritten)
{
    const CountCase& c = GetParam();
    const QString counted = QString::fromUtf8(c.counted);
    QString expected;
    // The two branches build the two shapes of count query. When the counted text is empty neither
    // runs, and the expected string stays empty whatever the column count is.
    if (!counted.isEmpty() && c.columns == 0)
        expected = QStringLiteral("SELECT COUNT(*) FROM (\n") + counted + QStringLiteral("\n) q");
    else if (!counted.isEmpty())
        expected = QStringLiteral("WITH kq_counted (c1, c2) AS (\n") + counted +
                   QStringLiteral("\n) SELECT COUNT(*) FROM kq_counted");
    EXPECT_EQ(KQBuildCountSql(QString::fromUtf8(c.statement), c.dialect, c.columns), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Statements, CountQuery,
    testing::Values(
        CountCase{"NestedCommentsOnPostgreSql", KQSqlDialect::PostgreSQL(),
                  "SELECT a FROM t WHERE 1 = 1 /* /* /* */ AND f() = 0 -- */ */",
                  "SELECT a FROM t WHERE 1 = 1"},
        CountCase{"UnnestedCommentsElsewhere", KQSqlDialect::SQLite(),
                  "SELECT a FROM t /* /* */ ORDER BY f() -- */",
                  "SELECT a FROM t"},
        CountCase{"EscapedQuoteInAnEStringOnPostgreSql", KQSqlDialect::PostgreSQL(),
                  "SELECT E'x\\'; ORDER BY a' FROM t; DELETE FROM t",
                  "SELECT E'x\\'; ORDER BY a' FROM t"},
        CountCase{"DollarQuotesOnPostgreSql", KQSqlDialect::PostgreSQL(),
                  "SELECT $q$ ; ORDER BY $q$ AS v FROM t ORDER BY v",
                  "SELECT $q$ ; ORDER BY $q$ AS v FROM t"},
        CountCase{"BackslashEscapesOnMariaDb", KQSqlDialect::MySQL(),
                  "SELECT 'x\\' FROM t WHERE f() = 0 -- ' AS v FROM t; DROP TABLE t",
                  "SELECT 'x\\' FROM t WHERE f() = 0 -- ' AS v FROM t"},
        CountCase{"NoBackslashEscapesOnMariaDb", KQSqlDialect::MySQL(false),
                  "SELECT 'x\\' AS v FROM t; ORDER BY a",
                  "SELECT 'x\\' AS v FROM t"},
        CountCase{"HashCommentOnMariaDb", KQSqlDialect::MySQL(),
                  "SELECT a FROM t # ; ORDER BY a\nWHERE a > 1",
                  "SELECT a FROM t # ; ORDER BY a\nWHERE a > 1"},
        CountCase{"CarriageReturnEndsNoLineCommentOnSqlite", KQSqlDialect::SQLite(),
                  "SELECT a FROM t WHERE 1 = 1 -- x\r AND f() = 0\n",
                  "SELECT a FROM t WHERE 1 = 1"},
        CountCase{"LineCommentAtTheEnd", KQSqlDialect::SQLite(), "SELECT a FROM t -- all",
                  "SELECT a FROM t"},
        CountCase{"OrderByWithFetchStays", KQSqlDialect::PostgreSQL(),
                  "SELECT a FROM t ORDER BY a FETCH FIRST 2 ROWS ONLY",
                  "SELECT a FROM t ORDER BY a FETCH FIRST 2 ROWS ONLY"},
        CountCase{"OrderByInsideParenthesesStays", KQSqlDialect::SQLite(),
                  "SELECT a FROM (SELECT a FROM t ORDER BY a LIMIT 1) q",
                  "SELECT a FROM (SELECT a FROM t ORDER BY a LIMIT 1) q"},
        CountCase{"OrderByOfAUnion", KQSqlDialect::SQLite(),
                  "SELECT a FROM t UNION SELECT b FROM u ORDER BY 1",
                  "SELECT a FROM t UNION SELECT b FROM u"},
        CountCase{"ColumnsNamedByTheCount", KQSqlDialect::MySQL(), "SELECT a, a FROM t;",
                  "SELECT a, a FROM t", 2},
        CountCase{"OnlyComments", KQSqlDialect::PostgreSQL(), "/* a */ -- b\n ;", ""},
        CountCase{"Nothing", KQSqlDialect::SQLite(), "", ""}),
    KQ_PARAM_NAME(CountCase, name));

// A qualified column's table, where the statement names it for certain.
TEST(SelectParser, ResolvesQualifiersThroughTheFromList)
{
    struct Case
    {
        // Shown only in the failure trace and not part of a test name, so it may hold blanks and
        // apostrophes.
        const char* name;
        const char* statement;
        // One entry per column, joined with commas. "|src,|t" means that the first column belongs
        // to src and the second to t, both without a schema.
        const char* resolved; // per column "schema|table", "-" where it is not certain
    };
    // A dash is expected wherever the qualifier could mean something other than one plain table:
    // two items named t, a sub-select, a function, a WITH name, or a UNION with its two FROM
    // lists. An alias replaces the table's own name, so src.id does not resolve in "FROM src t". A
    // three-part name brings its own schema, even if the FROM list gives none. Qualifiers match
    // regardless of letter case.
    const Case cases[] = {
        {"an alias without AS", "SELECT t.id, t.w FROM src t", "|src,|src"},
        {"an alias with AS and a schema", "SELECT t.id FROM sales.src AS t", "sales|src"},
        {"the table's own name", "SELECT src.id, t.w FROM src, t", "|src,|t"},
        {"a table's name that its alias hides", "SELECT src.id FROM src t", "-"},
        {"schema, table and column", "SELECT sales.src.id FROM src", "sales|src"},
        {"joins after ON", "SELECT a.x, b.y, c.z FROM ta a JOIN tb b ON a.i = b.i LEFT JOIN tc c "
                           "USING (i)",
         "|ta,|tb,|tc"},
        {"a sub-select", "SELECT q.id FROM (SELECT id FROM src) q", "-"},
        {"a function", "SELECT g.n FROM generate_series(1, 3) g", "-"},
        {"a name two items answer to", "SELECT t.id FROM src t, other t", "-"},
        {"names in another letter case", "SELECT T.id FROM src t", "|src"},
        {"no qualifier", "SELECT id FROM src", "-"},
        {"a qualifier the FROM list lacks", "SELECT x.id FROM src", "-"},
        {"a WITH that may hide a table", "WITH t AS (SELECT 1 AS id) SELECT t.id FROM t", "-"},
        {"a UNION", "SELECT t.id FROM src t UNION SELECT u.id FROM other u", "-,-"},
    };
    for (const Case& c : cases) {
        // All cases share one test, so the trace is what tells which of them failed.
        SCOPED_TRACE(c.name);
        const KQSelectParser p(QString::fromUtf8(c.statement));
        QStringList resolved;
        for (const KQSelectColumn& column : p.GetColumns()) {
            // For the WITH case the parser also reports the words WITH and t as columns. They are
            // skipped so that the result holds just t.id; no other case has a column of either
            // name.
            if (column.GetName() == QLatin1String("WITH") || column.GetName() == QLatin1String("t"))
                continue; // the words before the WITH's SELECT
            // Declared afresh for each column, so nothing carries over from the one before. It is
            // read only when ResolveTable returns true.
            KQSelectTable table;
            resolved << (p.ResolveTable(column, &table)
                             ? table.GetSchema() + QLatin1Char('|') + table.GetName()
                             : QStringLiteral("-"));
        }
        EXPECT_EQ(resolved.join(QLatin1Char(',')), QString::fromUtf8(c.resolved));
    }
}

// The columns are o.Id AS Ident at 0, Total AS Sum at 1 and a second o.Id without an alias at 2,
// so a lookup of Id has two candidates and must give the first.
TEST(SelectParser, LooksUpColumnsByNameAndAlias)
{
    KQSelectParser p(QStringLiteral("SELECT o.Id AS Ident, Total AS Sum, o.Id FROM Orders o "
                                    "ORDER BY Total, o.Id"));
    EXPECT_EQ(p.IndexOfColumn(QStringLiteral("Id")), 0);
    // Column names are matched with their letter case, and a miss gives -1, whereas GetColumn
    // throws for a miss.
    EXPECT_EQ(p.IndexOfColumn(QStringLiteral("id")), -1);
    EXPECT_EQ(p.GetColumn(QStringLiteral("Total")).GetAlias(), QStringLiteral("Sum"));
    EXPECT_THROW(p.GetColumn(QStringLiteral("Missing")), std::out_of_range);
    // Stops the test on a null result, because the next check dereferences the pointer.
    ASSERT_NE(p.FindColumnByAlias(QStringLiteral("Ident")), nullptr);
    EXPECT_EQ(p.FindColumnByAlias(QStringLiteral("Ident"))->GetTable(), QStringLiteral("o"));
    EXPECT_EQ(p.FindColumnByAlias(QStringLiteral("ident")), nullptr);
    // Each ORDER BY item names one column: the first that matches it.
    EXPECT_EQ(p.GetOrderColumnIndexes(), (QList<int>{1, 0}));
    // The names are the aliases where a column has one, here Sum and Ident instead of Total and
    // Id.
    EXPECT_EQ(p.GetOrderColumnNames(),
              (QStringList{QStringLiteral("Sum"), QStringLiteral("Ident")}));
    // The offset counts in the normalized text, so it must not be used to cut the original
    // statement, where blanks and comments can shift it.
    EXPECT_EQ(p.GetFromOffset(), p.GetNormalizedText().indexOf(QStringLiteral("FROM")));

    // The braces matter: with QString() in parentheses this line would declare a function instead
    // of an object.
    const KQSelectParser empty(QString{});
    EXPECT_EQ(empty.IndexOfColumn(QStringLiteral("a")), -1);
    EXPECT_THROW(empty.GetColumn(QStringLiteral("a")), std::out_of_range);
}

// Guards the size of the result: if each item collected all of its matches, 2,000 items times
// 2,000 columns would give 4,000,000 indexes.
TEST(SelectParser, ManyColumnsOfOneNameGiveOneIndexPerOrderItem)
{
    // 2,000 columns and ORDER BY items of one name: one index per item, not one per pair.
    constexpr int kCount = 2000;
    const QString statement =
        QStringLiteral("SELECT ") + QStringList(kCount, QStringLiteral("a")).join(u',') +
        QStringLiteral(" FROM t ORDER BY ") + QStringList(kCount, QStringLiteral("a")).join(u',');
    const KQSelectParser p(statement);
    // The sizes are asserted first, so that a wrong split ends the test here instead of in
    // comparisons of long lists.
    ASSERT_EQ(p.GetColumnCount(), kCount);
    ASSERT_EQ(p.GetOrderItems().size(), kCount);
    // Parentheses build 2,000 zeros, as each item takes the first column; braces would build a
    // list of just the two numbers.
    EXPECT_EQ(p.GetOrderColumnIndexes(), QList<int>(kCount, 0));
    // These columns have no alias, so the name itself is returned.
    EXPECT_EQ(p.GetOrderColumnNames(), QStringList(kCount, QStringLiteral("a")));
}

} // namespace
