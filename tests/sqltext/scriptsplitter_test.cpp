// Cutting scripts into statements: quotes, comments, blocks and empty statements.

#include "core/sqltext/scriptsplitter.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

namespace {

struct SplitCase
{
    const char* name;
    const char* script;
    std::vector<const char*> statements;
    bool backslashEscapes = false;
};

void PrintTo(const SplitCase& c, std::ostream* os)
{
    *os << c.name;
}

class SplitScript : public testing::TestWithParam<SplitCase>
{
};

TEST_P(SplitScript, GivesTheStatements)
{
    QStringList expected;
    for (const char* s : GetParam().statements)
        expected.append(QString::fromUtf8(s));
    EXPECT_EQ(KQSplitSqlScript(QString::fromUtf8(GetParam().script), GetParam().backslashEscapes),
              expected);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, SplitScript,
    testing::Values(
        SplitCase{"TwoStatementsOnTwoLines", "a;\r\nb;", {"a;", "b;"}},
        SplitCase{
            "NextStatementRightAfterTheSemicolon", "SELECT 1;SELECT 2", {"SELECT 1;", "SELECT 2"}},
        SplitCase{"SemicolonInSingleQuotes",
                  "SELECT ';' AS x; SELECT 2;",
                  {"SELECT ';' AS x;", "SELECT 2;"}},
        SplitCase{"SemicolonInDoubleQuotes",
                  "SELECT \"a;b\" FROM t; SELECT 2;",
                  {"SELECT \"a;b\" FROM t;", "SELECT 2;"}},
        SplitCase{"SemicolonInBackQuotes",
                  "SELECT `a;b` FROM t; SELECT 2;",
                  {"SELECT `a;b` FROM t;", "SELECT 2;"}},
        SplitCase{"DoubledQuoteInsideQuotes",
                  "SELECT 'it''s; here'; SELECT 2;",
                  {"SELECT 'it''s; here';", "SELECT 2;"}},
        SplitCase{"QuoteOfTheOtherKindInsideQuotes",
                  "SELECT 'say \"x'; SELECT 2;",
                  {"SELECT 'say \"x';", "SELECT 2;"}},
        SplitCase{"DollarQuotedBody",
                  "CREATE FUNCTION f() RETURNS int AS $$ BEGIN RETURN 1; END; $$ LANGUAGE "
                  "plpgsql;\nSELECT f();",
                  {"CREATE FUNCTION f() RETURNS int AS $$ BEGIN RETURN 1; END; $$ LANGUAGE "
                   "plpgsql;",
                   "SELECT f();"}},
        SplitCase{"DollarQuoteWithTagHoldingDollarDollar",
                  "DO $f$ BEGIN EXECUTE $$SELECT 1;$$; END $f$; SELECT 2;",
                  {"DO $f$ BEGIN EXECUTE $$SELECT 1;$$; END $f$;", "SELECT 2;"}},
        SplitCase{"DollarParameterIsNoQuote",
                  "PREPARE p AS SELECT $1; SELECT 2;",
                  {"PREPARE p AS SELECT $1;", "SELECT 2;"}},
        SplitCase{"DollarsInsideANameAreNoQuote",
                  "SELECT a$$b FROM t; SELECT 2; SELECT '$$';",
                  {"SELECT a$$b FROM t;", "SELECT 2;", "SELECT '$$';"}},
        SplitCase{"BackslashEscapeWhenAsked",
                  "SELECT 'a\\';b'; SELECT 2;",
                  {"SELECT 'a\\';b';", "SELECT 2;"},
                  true},
        SplitCase{"BackslashIsPlainOtherwise",
                  "SELECT 'a\\';b'; SELECT 2;",
                  {"SELECT 'a\\';", "b'; SELECT 2;"}},
        SplitCase{"NestedBeginEnd",
                  "CREATE PROCEDURE p() BEGIN IF x THEN BEGIN SELECT 1; END; END IF; SELECT 2; "
                  "END; CALL p();",
                  {"CREATE PROCEDURE p() BEGIN IF x THEN BEGIN SELECT 1; END; END IF; SELECT 2; "
                   "END;",
                   "CALL p();"}},
        SplitCase{"LowerCaseBeginEnd",
                  "create procedure p() begin select 1; select 2; end;\ncall p();",
                  {"create procedure p() begin select 1; select 2; end;", "call p();"}},
        SplitCase{"CaseEndInsideABlock",
                  "CREATE PROCEDURE p() BEGIN SELECT CASE WHEN a THEN 1 ELSE 2 END; SELECT 3; "
                  "END; x;",
                  {"CREATE PROCEDURE p() BEGIN SELECT CASE WHEN a THEN 1 ELSE 2 END; SELECT 3; "
                   "END;",
                   "x;"}},
        SplitCase{"EndIfAndLoopsInsideABlock",
                  "BEGIN NOT ATOMIC IF a THEN SELECT 1; END IF; WHILE b DO SET b = 0; END WHILE; "
                  "l: LOOP LEAVE l; END LOOP; REPEAT SET c = 1; UNTIL c END REPEAT; END; x;",
                  {"BEGIN NOT ATOMIC IF a THEN SELECT 1; END IF; WHILE b DO SET b = 0; END WHILE; "
                   "l: LOOP LEAVE l; END LOOP; REPEAT SET c = 1; UNTIL c END REPEAT; END;",
                   "x;"}},
        SplitCase{
            "EndCaseStatementInsideABlock",
            "BEGIN CASE x WHEN 1 THEN SET r = 1; ELSE SET r = 2; END CASE; SET y = 1; END; z;",
            {"BEGIN CASE x WHEN 1 THEN SET r = 1; ELSE SET r = 2; END CASE; SET y = 1; END;",
             "z;"}},
        SplitCase{"WordsHoldingBeginOrEnd",
                  "SELECT BEGIN_DATE, begindate FROM t; CREATE PROCEDURE p() BEGIN CALL append(1); "
                  "CALL send(2); SELECT ending; END; SELECT 3;",
                  {"SELECT BEGIN_DATE, begindate FROM t;",
                   "CREATE PROCEDURE p() BEGIN CALL append(1); CALL send(2); SELECT ending; END;",
                   "SELECT 3;"}},
        SplitCase{"BeginTransactionOpensNoBlock",
                  "BEGIN TRANSACTION; UPDATE t SET a = 1; COMMIT; BEGIN; DELETE FROM t; COMMIT; "
                  "begin work; ROLLBACK;",
                  {"BEGIN TRANSACTION;", "UPDATE t SET a = 1;", "COMMIT;", "BEGIN;",
                   "DELETE FROM t;", "COMMIT;", "begin work;", "ROLLBACK;"}},
        SplitCase{"LineCommentAfterCode",
                  "SELECT 1 -- don't; stop\n; SELECT 2;",
                  {"SELECT 1 -- don't; stop\n;", "SELECT 2;"}},
        SplitCase{"BlockComment",
                  "SELECT /* it's; */ 1; SELECT 2;",
                  {"SELECT /* it's; */ 1;", "SELECT 2;"}},
        SplitCase{"CommentLinesAreBlanked",
                  "-- first\n  ## second\nSELECT 1;\n\t-- third\nSELECT 2;",
                  {"SELECT 1;", "SELECT 2;"}},
        SplitCase{"LastCommentLineWithoutLineEnd", "SELECT 1;\n-- the end", {"SELECT 1;"}},
        SplitCase{"CommentOnlyPieces",
                  "SELECT 1; /* done */ ; -- x\n; SELECT 2;",
                  {"SELECT 1;", "SELECT 2;"}},
        SplitCase{"EmptyStatementsBetween",
                  "SELECT 1;; SELECT 2; ; SELECT 3;",
                  {"SELECT 1;", "SELECT 2;", "SELECT 3;"}},
        SplitCase{"EmptyStatementFirst", ";\n;SELECT 1;", {"SELECT 1;"}},
        SplitCase{"TrailingBlanks", "SELECT 1;   \r\n\t  ", {"SELECT 1;"}},
        SplitCase{"NoFinalSemicolon", "SELECT 1;\nSELECT 2\n", {"SELECT 1;", "SELECT 2"}},
        SplitCase{"CommentMarkerInsideAMultiLineLiteral",
                  "INSERT INTO t VALUES ('a\n-- kept\n## kept');",
                  {"INSERT INTO t VALUES ('a\n-- kept\n## kept');"}},
        SplitCase{"EmptyScript", "", {}},
        SplitCase{"OnlyBlanksAndComments", "  \n-- x\n/* y */ ", {}}),
    KQ_PARAM_NAME(SplitCase, name));

TEST(BlankSqlComments, KeepsTheLengthAndTakesNoOtherLineEnd)
{
    QString s = QStringLiteral("a\n  -- c\x10 d\nb -- e\n##");
    const qsizetype length = s.size();
    KQBlankSqlComments(s);
    EXPECT_EQ(s.size(), length);
    EXPECT_EQ(s, QStringLiteral("a\n         \nb -- e\n  "));
}

TEST(FindStatementEnd, MovesStartPastEmptyStatementsAndStopsAtTheEnd)
{
    const QString script = QStringLiteral(" ; ;SELECT 1; ;");
    qsizetype start = 0;
    qsizetype end = 0;
    ASSERT_TRUE(KQFindStatementEnd(script, &start, &end));
    EXPECT_EQ(start, 4);
    EXPECT_EQ(end, 13);
    start = end;
    EXPECT_FALSE(KQFindStatementEnd(script, &start, &end));
    EXPECT_EQ(start, script.size());
    EXPECT_EQ(end, script.size());
    EXPECT_FALSE(KQFindStatementEnd(script, nullptr, &end));
}

TEST(FindDelimiter, LeavesTheOffsetAloneForMissingInputAndAnswersTheLengthWithoutDelimiter)
{
    qsizetype offset = 42;
    EXPECT_EQ(KQFindDelimiter(QStringView(), u";", &offset), 1);
    EXPECT_EQ(offset, 42);
    EXPECT_EQ(KQFindDelimiter(u"abc", QStringView(), &offset), 1);
    EXPECT_EQ(offset, 42);
    EXPECT_EQ(KQFindDelimiter(u"abc", u";", &offset), 1);
    EXPECT_EQ(offset, 3);
    EXPECT_EQ(KQFindDelimiter(u"'x' GO y", u"GO", &offset), 1);
    EXPECT_EQ(offset, 6);
}

} // namespace
