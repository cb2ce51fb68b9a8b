// Cutting scripts into statements: quotes, comments, blocks and empty statements.

#include "core/sqltext/scriptsplitter.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <ostream>

#include <sqlite3.h>

#include <string>
#include <vector>

namespace {

// Checks the functions that cut an SQL script into statements, by running them on small scripts
// and comparing exact text or offsets. SplitCase rows feed the SplitScript fixture, whose one test
// body serves two tables: general rows, and rows that depend on the rules of a DBMS. Further tests
// cover blanking comments, taking out a single statement, and finding the next end or delimiter,
// where in-place changes and output pointers matter. The last test builds pseudo-random scripts
// and holds the splitter against sqlite3_complete. A KQSqlDialect goes with the text into the
// functions under test, since the same quote, comment or BEGIN can be read differently per DBMS.
struct SplitCase
{
    // Serves as the test's name, so it has to be unique within its table and hold only characters
    // that GoogleTest accepts in names.
    const char* name;
    const char* script;
    // The expected pieces in script order, each with its closing ';' if it has one, and without
    // blanks around it. The list is empty for a script that holds no statement.
    std::vector<const char*> statements;
    // Rows that leave this out are read by the Generic rules.
    KQSqlDialect dialect = KQSqlDialect::Generic();
};

// GoogleTest finds this overload by the argument's type and uses it to print a parameter. Without
// it, a failing row would be shown as the raw bytes of the struct.
void PrintTo(const SplitCase& c, std::ostream* os)
{
    *os << c.name;
}

// Both tables below use this fixture; their prefixes, Scripts and Dialects, keep the test names
// apart.
class SplitScript : public testing::TestWithParam<SplitCase>
{
};

TEST_P(SplitScript, GivesTheStatements)
{
    // The whole lists are compared, so a missing, extra or reordered piece fails just as a wrong
    // character does. Script and pieces are both decoded as UTF-8, which matters for the rows with
    // non-ASCII names.
    QStringList expected;
    for (const char* s : GetParam().statements)
        expected.append(QString::fromUtf8(s));
    EXPECT_EQ(KQSplitSqlScript(QString::fromUtf8(GetParam().script), GetParam().dialect), expected);
}

// In BackslashIsPlainOtherwise the quote after the backslash closes the string, so the first ';'
// cuts; the quote after b then opens a string that never closes, and the rest stays one piece. In
// CaseEndInsideABlock the END of CASE must not count as the block's END, or the cut would come
// before SELECT 3. What follows BEGIN decides too: "BEGIN;" and "begin work;" are statements of
// their own, while BEGIN NOT ATOMIC opens a block. Comments after code stay in the statement, but
// pieces made only of comments or blanks are dropped.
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
                  KQSqlDialect::MySQL()},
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

// Each DBMS's own quotes and comments: a ';' the server reads inside them ends nothing, one it
// reads outside them ends the statement.
const KQSqlDialect kMy = KQSqlDialect::MySQL();
// With no argument, a backslash is plain in an ordinary PostgreSQL string and escapes only in the
// E'...' form. Rows that pass false expect it to escape in ordinary strings too, though still not
// in B'...' or X'...'. For MySQL, a first argument of false turns backslash escapes off, and a
// second of true makes double quotes hold a name, in which a backslash is plain.
const KQSqlDialect kPg = KQSqlDialect::PostgreSQL();

// In PgEscapeStringGoesOnAfterALineEnd, a string piece on a later line continues the E string, so
// its backslash still escapes; in E'b' '\' both pieces share a line, the second is an ordinary
// string, and it closes right after the backslash. In MySqlCarriageReturnEndsNoComment the comment
// runs on to the line feed and swallows "; DELETE FROM t;", so one statement results, whereas
// PostgreSQL ends such a comment at the carriage return. In the SQLite rows BEGIN opens a block
// only within CREATE TRIGGER; elsewhere it is a command or a name.
INSTANTIATE_TEST_SUITE_P(
    Dialects, SplitScript,
    testing::Values(
        SplitCase{"MySqlHashCommentHoldsItsSemicolon",
                  "UPDATE t SET b = 'x' # reset; see ticket 7\nWHERE a = 2;\nSELECT 1;",
                  {"UPDATE t SET b = 'x' # reset; see ticket 7\nWHERE a = 2;", "SELECT 1;"},
                  kMy},
        SplitCase{"MySqlHashCommentLinesAreBlanked",
                  "# one; two\nSELECT 1; # three; four",
                  {"SELECT 1;"},
                  kMy},
        SplitCase{"MySqlDashDashBeforeABlankIsAComment",
                  "SELECT 1 -- x; y\n; SELECT 2 --\tz; w\n;",
                  {"SELECT 1 -- x; y\n;", "SELECT 2 --\tz; w\n;"},
                  kMy},
        SplitCase{"MySqlDashDashBeforeADigitIsTwoMinuses",
                  "UPDATE t SET a = a --1; SELECT a---1; SELECT 3;",
                  {"UPDATE t SET a = a --1;", "SELECT a---1;", "SELECT 3;"},
                  kMy},
        SplitCase{"MySqlCarriageReturnEndsNoComment",
                  "UPDATE t SET b = 'v' # note\r; DELETE FROM t;\nWHERE a = 2;",
                  {"UPDATE t SET b = 'v' # note\r; DELETE FROM t;\nWHERE a = 2;"},
                  kMy},
        SplitCase{"MySqlBackslashInDoubleQuotedString",
                  "SELECT \"a\\\";b\"; SELECT 2;",
                  {"SELECT \"a\\\";b\";", "SELECT 2;"},
                  kMy},
        SplitCase{"MySqlBackQuotedNameHasNoEscapes",
                  "SELECT `a\\`; SELECT 2;",
                  {"SELECT `a\\`;", "SELECT 2;"},
                  kMy},
        SplitCase{"MySqlWithoutBackslashEscapes",
                  "SELECT 'C:\\'; SELECT \"d\\\"; SELECT 3;",
                  {"SELECT 'C:\\';", "SELECT \"d\\\";", "SELECT 3;"},
                  KQSqlDialect::MySQL(false)},
        SplitCase{"MySqlAnsiQuotesMakeANameWithoutEscapes",
                  "SELECT \"a\\\"; SELECT 'b\\';c';",
                  {"SELECT \"a\\\";", "SELECT 'b\\';c';"},
                  KQSqlDialect::MySQL(true, true)},
        SplitCase{
            "MySqlKnowsNoDollarQuotes", "SELECT $$; SELECT $$;", {"SELECT $$;", "SELECT $$;"}, kMy},
        SplitCase{"PgEscapeStringKeepsItsQuote",
                  "UPDATE t SET b = E'it\\'s; ok' WHERE a = 2; SELECT e'\\';'; SELECT 3;",
                  {"UPDATE t SET b = E'it\\'s; ok' WHERE a = 2;", "SELECT e'\\';';", "SELECT 3;"},
                  kPg},
        SplitCase{"PgEscapeStringAfterANumber",
                  "SELECT 1E'\\';'; SELECT 1e5E'\\';'; SELECT 3;",
                  {"SELECT 1E'\\';';", "SELECT 1e5E'\\';';", "SELECT 3;"},
                  kPg},
        SplitCase{"PgNameEndingInEOpensNoEscapeString",
                  "SELECT namE'\\'; SELECT ab1E'\\'; SELECT 3;",
                  {"SELECT namE'\\';", "SELECT ab1E'\\';", "SELECT 3;"},
                  kPg},
        SplitCase{"PgEscapeStringGoesOnAfterALineEnd",
                  "SELECT E'a'\n  -- c\n'\\'; x'; SELECT E'b' '\\'; SELECT 3;",
                  {"SELECT E'a'\n  -- c\n'\\'; x';", "SELECT E'b' '\\';", "SELECT 3;"},
                  kPg},
        SplitCase{"PgStringsWithoutStandardConformingStrings",
                  "SELECT 'a\\';b'; SELECT B'1\\'; SELECT X'\\'; SELECT 4;",
                  {"SELECT 'a\\';b';", "SELECT B'1\\';", "SELECT X'\\';", "SELECT 4;"},
                  KQSqlDialect::PostgreSQL(false)},
        SplitCase{"PgNestedBlockComments",
                  "SELECT 1 /* a /* b; */ c; */; SELECT 2;",
                  {"SELECT 1 /* a /* b; */ c; */;", "SELECT 2;"},
                  kPg},
        SplitCase{"PgCarriageReturnEndsALineComment",
                  "SELECT 1 -- x\r; SELECT 2;",
                  {"SELECT 1 -- x\r;", "SELECT 2;"},
                  kPg},
        SplitCase{"PgHashIsAnOperator",
                  "SELECT 5 # 3; SELECT 6 #\n2; SELECT 3;",
                  {"SELECT 5 # 3;", "SELECT 6 #\n2;", "SELECT 3;"},
                  kPg},
        SplitCase{
            "PgDollarQuotesParametersAndNames",
            "SELECT $1, a$$b, \xC3\xA9$$; SELECT $x$;$x$, 1$$;$$; SELECT $\xC3\xA9$;$\xC3\xA9$;",
            {"SELECT $1, a$$b, \xC3\xA9$$;", "SELECT $x$;$x$, 1$$;$$;",
             "SELECT $\xC3\xA9$;$\xC3\xA9$;"},
            kPg},
        SplitCase{"PgBeginStartsATransaction",
                  "BEGIN ISOLATION LEVEL SERIALIZABLE; UPDATE t SET a = 1; END; begin; COMMIT;",
                  {"BEGIN ISOLATION LEVEL SERIALIZABLE;", "UPDATE t SET a = 1;", "END;", "begin;",
                   "COMMIT;"},
                  kPg},
        SplitCase{"PgBeginAtomicBody",
                  "CREATE FUNCTION f() RETURNS int LANGUAGE sql BEGIN ATOMIC SELECT 1; SELECT "
                  "CASE WHEN true THEN 2 END; END; SELECT f();",
                  {"CREATE FUNCTION f() RETURNS int LANGUAGE sql BEGIN ATOMIC SELECT 1; SELECT "
                   "CASE WHEN true THEN 2 END; END;",
                   "SELECT f();"},
                  kPg},
        SplitCase{"SqliteBracketsQuoteNames",
                  "UPDATE t SET b = 'v' WHERE [k;x] = 2; SELECT 2;",
                  {"UPDATE t SET b = 'v' WHERE [k;x] = 2;", "SELECT 2;"},
                  KQSqlDialect::SQLite()},
        SplitCase{"SqliteBeginImmediateOpensNoBlock",
                  "BEGIN IMMEDIATE; UPDATE t SET a = 1; COMMIT; CREATE TRIGGER tr AFTER INSERT ON "
                  "t BEGIN UPDATE u SET n = 1; END; BEGIN; END;",
                  {"BEGIN IMMEDIATE;", "UPDATE t SET a = 1;", "COMMIT;",
                   "CREATE TRIGGER tr AFTER INSERT ON t BEGIN UPDATE u SET n = 1; END;", "BEGIN;",
                   "END;"},
                  KQSqlDialect::SQLite()},
        SplitCase{"SqliteCarriageReturnEndsNoComment",
                  "UPDATE t SET b = 'v' -- note\r; UPDATE t SET b = 'gone';\nWHERE a = 2;",
                  {"UPDATE t SET b = 'v' -- note\r; UPDATE t SET b = 'gone';\nWHERE a = 2;"},
                  KQSqlDialect::SQLite()},
        SplitCase{"SqliteKnowsNoDollarQuotes",
                  "SELECT $a$; SELECT $a$;",
                  {"SELECT $a$;", "SELECT $a$;"},
                  KQSqlDialect::SQLite()},
        // Blocks as each server reads them: END and BEGIN stand as names where the DBMS lets
        // them, and BEGIN opens a block only where the DBMS says.
        SplitCase{"SqliteTriggerBodyWithEndAsAName",
                  "CREATE TRIGGER tr AFTER INSERT ON t BEGIN UPDATE t SET end = 1 WHERE a = new.a; "
                  "DELETE FROM t WHERE a = 3; END; SELECT 1;",
                  {"CREATE TRIGGER tr AFTER INSERT ON t BEGIN UPDATE t SET end = 1 WHERE a = "
                   "new.a; DELETE FROM t WHERE a = 3; END;",
                   "SELECT 1;"},
                  KQSqlDialect::SQLite()},
        SplitCase{"SqliteTemporaryTriggerWithCaseAndBegin",
                  "create temp trigger tr after update on t begin select case when 1 then 2 end; "
                  "update t set begin = 2; end ; SELECT 1;",
                  {"create temp trigger tr after update on t begin select case when 1 then 2 end; "
                   "update t set begin = 2; end ;",
                   "SELECT 1;"},
                  KQSqlDialect::SQLite()},
        SplitCase{"SqliteBeginIsANameOutsideTriggers",
                  "UPDATE t SET begin = 1 WHERE a = 1; SELECT begin FROM t; BEGIN; END;",
                  {"UPDATE t SET begin = 1 WHERE a = 1;", "SELECT begin FROM t;", "BEGIN;", "END;"},
                  KQSqlDialect::SQLite()},
        SplitCase{"SqliteBracketEndsAtTheFirstClose",
                  "SELECT [a]; SELECT 2]; SELECT 3;",
                  {"SELECT [a];", "SELECT 2];", "SELECT 3;"},
                  KQSqlDialect::SQLite()},
        SplitCase{"MySqlTriggerBodyWithEndAsAName",
                  "CREATE TRIGGER tr AFTER INSERT ON t FOR EACH ROW BEGIN UPDATE u SET end = 1 "
                  "WHERE a = NEW.a; DELETE FROM u WHERE a = 3; END; SELECT 1;",
                  {"CREATE TRIGGER tr AFTER INSERT ON t FOR EACH ROW BEGIN UPDATE u SET end = 1 "
                   "WHERE a = NEW.a; DELETE FROM u WHERE a = 3; END;",
                   "SELECT 1;"},
                  kMy},
        SplitCase{"MySqlBeginAsANameAndAsATransaction",
                  "UPDATE t SET begin = 1 WHERE a = 1; BEGIN; UPDATE t SET a = 2; COMMIT; BEGIN "
                  "WORK; SELECT t.begin, end FROM t; COMMIT;",
                  {"UPDATE t SET begin = 1 WHERE a = 1;", "BEGIN;", "UPDATE t SET a = 2;",
                   "COMMIT;", "BEGIN WORK;", "SELECT t.begin, end FROM t;", "COMMIT;"},
                  kMy},
        SplitCase{
            "MySqlTriggerWithoutABlock",
            "CREATE TRIGGER tr BEFORE INSERT ON t FOR EACH ROW SET NEW.begin = 1; SELECT 2;",
            {"CREATE TRIGGER tr BEFORE INSERT ON t FOR EACH ROW SET NEW.begin = 1;", "SELECT 2;"},
            kMy},
        SplitCase{"MySqlFunctionReturningANamedBegin",
                  "CREATE FUNCTION f(begin INT) RETURNS INT RETURN begin + 1; SELECT 2;",
                  {"CREATE FUNCTION f(begin INT) RETURNS INT RETURN begin + 1;", "SELECT 2;"},
                  kMy},
        SplitCase{"MySqlNestedBlocksHandlersLabelsAndCase",
                  "CREATE PROCEDURE p() l: BEGIN DECLARE CONTINUE HANDLER FOR SQLEXCEPTION BEGIN "
                  "SET @e = 1; END; IF a THEN BEGIN SELECT CASE WHEN b THEN 1 END, 2; END; END IF; "
                  "CASE c WHEN 1 THEN SELECT 1; ELSE BEGIN END; END CASE; SET end = 1; END l; "
                  "SELECT 3;",
                  {"CREATE PROCEDURE p() l: BEGIN DECLARE CONTINUE HANDLER FOR SQLEXCEPTION BEGIN "
                   "SET @e = 1; END; IF a THEN BEGIN SELECT CASE WHEN b THEN 1 END, 2; END; END "
                   "IF; CASE c WHEN 1 THEN SELECT 1; ELSE BEGIN END; END CASE; SET end = 1; END l;",
                   "SELECT 3;"},
                  kMy},
        SplitCase{"MySqlBeginNotAtomic",
                  "BEGIN NOT ATOMIC SELECT 1; SELECT 2; END; SELECT 3;",
                  {"BEGIN NOT ATOMIC SELECT 1; SELECT 2; END;", "SELECT 3;"},
                  kMy},
        SplitCase{
            "MySqlEventBody",
            "CREATE EVENT e ON SCHEDULE EVERY 1 DAY DO BEGIN DELETE FROM t; END; SELECT 1;",
            {"CREATE EVENT e ON SCHEDULE EVERY 1 DAY DO BEGIN DELETE FROM t; END;", "SELECT 1;"},
            kMy},
        SplitCase{"MySqlExecutableCommentIsSql",
                  "SELECT 1 /*! , 2; SELECT 3 */; SELECT /*M!100100 4 */;",
                  {"SELECT 1 /*! , 2;", "SELECT 3 */;", "SELECT /*M!100100 4 */;"},
                  kMy},
        SplitCase{"PgCommentBeforeTheLineEndOfAContinuedString",
                  "UPDATE t SET b = E'it' -- the rest\n'\\'s; ok' WHERE a = 2; SELECT 2;",
                  {"UPDATE t SET b = E'it' -- the rest\n'\\'s; ok' WHERE a = 2;", "SELECT 2;"},
                  kPg},
        SplitCase{"SqlServerBracketsAndNestedComments",
                  "SELECT [a;]]b] /* x /* y; */ z; */ FROM t; SELECT 2;",
                  {"SELECT [a;]]b] /* x /* y; */ z; */ FROM t;", "SELECT 2;"},
                  KQSqlDialect::SqlServer()},
        SplitCase{"OracleQuoteOperators",
                  "SELECT q'[it's; ]' FROM dual; SELECT nQ'{;'}' FROM dual; SELECT Q'!a;!' FROM "
                  "dual; SELECT q' x' FROM dual;",
                  {"SELECT q'[it's; ]' FROM dual;", "SELECT nQ'{;'}' FROM dual;",
                   "SELECT Q'!a;!' FROM dual;", "SELECT q' x' FROM dual;"},
                  KQSqlDialect::Oracle()}),
    KQ_PARAM_NAME(SplitCase, name));

// Only lines that hold nothing but a comment are blanked: "b # c" stays, as code comes first. For
// MySQL "--x" stays too, since no blank follows the dashes, while " -- z" turns into five blanks.
TEST(BlankSqlComments, BlanksTheDialectsCommentLinesOnly)
{
    struct Case
    {
        const char* name;
        KQSqlDialect dialect;
        QString script;
        // As long as script, with one blank for each character removed. For SQLite "-- a\rb"
        // becomes six blanks, because the carriage return belongs to the comment; for PostgreSQL
        // only the four characters before it are blanked, and the carriage return and b remain.
        QString blanked;
    };
    const Case cases[] = {
        {"MySqlHashAndDashBlank", kMy, QStringLiteral("--x\n# y\n -- z\nb # c"),
         QStringLiteral("--x\n   \n     \nb # c")},
        {"PgCommentEndsAtCarriageReturn", kPg, QStringLiteral("# q\n-- a\rb\n"),
         QStringLiteral("# q\n    \rb\n")},
        {"SqliteCommentRunsToTheLineFeed", KQSqlDialect::SQLite(),
         QStringLiteral("# q\n\t-- a\rb"), QStringLiteral("# q\n\t      ")},
        {"HashHashLinesEverywhere", kPg, QStringLiteral("## q;\nx"), QStringLiteral("     \nx")},
    };
    for (const Case& c : cases) {
        // A copy, because KQBlankSqlComments changes the string it is given and the rows are
        // const.
        QString s = c.script;
        KQBlankSqlComments(s, c.dialect);
        EXPECT_EQ(s, c.blanked) << c.name;
    }
}

// A command record's one statement as its server reads it; empty when a second one follows.
TEST(SingleStatement, SeesEveryStatementTheServerSees)
{
    struct Case
    {
        const char* name;
        KQSqlDialect dialect;
        const char* text;
        // The expected result, without the closing ';' or any comment around the statement. An
        // empty string stands for two outcomes: more than one statement, and none at all, as in "
        // ; -- x".
        const char* statement;
    };
    // Many rows place a second statement where a wrong reading of quotes or comments would hide
    // it. In PgEscapeStringHidesNoDrop the string is E'\'': the backslash escapes the second quote
    // and the third closes, so the DROP stands outside and the result is empty. Read as an
    // ordinary string, the last two quotes would count as a doubled one, the string would run on
    // to the quote after the dashes, and a single statement would seem to be there.
    const Case cases[] = {
        {"PgEscapeStringHidesNoDrop", kPg,
         "INSERT INTO t (v) VALUES (E'\\''); DROP TABLE victim; --')", ""},
        {"PgEscapeStringOnItsOwn", kPg, "INSERT INTO t (v) VALUES (E'\\';');",
         "INSERT INTO t (v) VALUES (E'\\';')"},
        {"PgContinuedEscapeString", kPg,
         "INSERT INTO t (v) VALUES (E'a'\n'\\''); DROP TABLE victim; --')", ""},
        {"PgNonStandardStrings", KQSqlDialect::PostgreSQL(false),
         "INSERT INTO t (v) VALUES ('\\''); DROP TABLE victim; --')", ""},
        {"MySqlHashCommentHidesNoDrop", kMy,
         "INSERT INTO t (v) VALUES ('a') #'\n; DROP TABLE victim; #'", ""},
        {"MySqlNoBackslashEscapes", KQSqlDialect::MySQL(false),
         "INSERT INTO t (v) VALUES ('\\'); DROP TABLE victim; #')", ""},
        {"MySqlBlocksPlayNoPart", kMy, "UPDATE t SET begin = 1; DROP TABLE victim; end", ""},
        {"MySqlTrailingSemicolonAndComment", kMy, "  INSERT INTO t (v) VALUES ('a;b') ; -- done",
         "INSERT INTO t (v) VALUES ('a;b')"},
        {"SqliteCommentRunsToTheLineFeed", KQSqlDialect::SQLite(),
         "INSERT INTO t (v) VALUES ('a') -- x\r; DROP TABLE victim",
         "INSERT INTO t (v) VALUES ('a')"},
        {"MySqlExecutableCommentHidesNoStatement", kMy,
         "DELETE FROM r /*! ; DROP TABLE victim */ WHERE a = 1", ""},
        {"MySqlVersionedCommentHidesNoStatement", kMy,
         "DELETE FROM r /*M!100100 ; DROP TABLE victim */", ""},
        {"PgCommentBeforeTheContinuingPiece", kPg,
         "INSERT INTO t VALUES (E'a' -- c\n'\\'' ); COMMIT; DROP TABLE victim; --')", ""},
        {"LeadingComment", kPg, "/* c; */ DELETE FROM t WHERE a = 1", "DELETE FROM t WHERE a = 1"},
        {"NoStatement", kPg, "  ; -- x", ""},
        {"TwoSemicolonsThenNothing", KQSqlDialect::SQLite(), "DELETE FROM t;;\n", "DELETE FROM t"},
        {"UnclosedStringRunsToTheEndTrimmed", kPg, "INSERT INTO t (v) VALUES (E'a\\';  \n",
         "INSERT INTO t (v) VALUES (E'a\\';"},
    };
    // The row's name is added to a failure because all rows run in one test; EXPECT lets the
    // remaining rows run after a mismatch.
    for (const Case& c : cases)
        EXPECT_EQ(KQSingleStatement(QString::fromUtf8(c.text), c.dialect),
                  QString::fromUtf8(c.statement))
            << c.name;
}

// Unlike KQBlankSqlComments, this function also blanks comments that share a line with code. The
// ten characters of the block comment and the five of "-- c;" become blanks, yet both characters
// of the CR LF stay. The comment marks inside the quoted text are data and are kept.
TEST(BlankSqlComments, AllCommentsOfAStatementKeepTheirLineEnds)
{
    QString s = QStringLiteral("SELECT 1 /* a; b */ -- c;\r\n, 'x /* y */' -- z");
    KQBlankAllSqlComments(s, KQSqlDialect::SQLite());
    EXPECT_EQ(s, QStringLiteral("SELECT 1                 \r\n, 'x /* y */'     "));
}

TEST(BlankSqlComments, KeepsTheLengthAndTakesNoOtherLineEnd)
{
    // The control character U+0010 lies inside the comment and has to be blanked like any other
    // character, not taken for a line end. That line has nine characters and becomes nine blanks.
    // The last line, "##", has no line end and is blanked as well.
    QString s = QStringLiteral("a\n  -- c\x10 d\nb -- e\n##");
    // An unchanged length means that an offset found in the blanked text points to the same place
    // in the original.
    const qsizetype length = s.size();
    KQBlankSqlComments(s, KQSqlDialect::Generic());
    EXPECT_EQ(s.size(), length);
    EXPECT_EQ(s, QStringLiteral("a\n         \nb -- e\n  "));
}

TEST(FindStatementEnd, MovesStartPastEmptyStatementsAndStopsAtTheEnd)
{
    // The characters 0 to 3 are blanks and empty statements, the S of SELECT is at 4, its ';' at
    // 12, and the whole text is 15 long.
    const QString script = QStringLiteral(" ; ;SELECT 1; ;");
    qsizetype start = 0;
    qsizetype end = 0;
    const KQSqlDialect d = KQSqlDialect::Generic();
    // The start is both input and output: it goes in as 0 and comes back as 4. The end is one past
    // the ';', so 13, and end minus start is the statement's length including the ';'.
    ASSERT_TRUE(KQFindStatementEnd(script, &start, &end, d));
    EXPECT_EQ(start, 4);
    EXPECT_EQ(end, 13);
    // The next search begins where the last one ended. Only " ;" is left, which is no statement,
    // so the call answers false and moves both offsets to 15, the script's size.
    start = end;
    EXPECT_FALSE(KQFindStatementEnd(script, &start, &end, d));
    EXPECT_EQ(start, script.size());
    EXPECT_EQ(end, script.size());
    // A null start pointer is answered with false and not followed.
    EXPECT_FALSE(KQFindStatementEnd(script, nullptr, &end, d));
}

TEST(FindDelimiter, LeavesTheOffsetAloneForMissingInputAndAnswersTheLengthWithoutDelimiter)
{
    // An arbitrary start value, so that an offset left alone can be told from one set to 0 or to a
    // length.
    qsizetype offset = 42;
    EXPECT_EQ(KQFindDelimiter(QStringView(), u";", &offset, KQSqlDialect::Generic()), 1);
    EXPECT_EQ(offset, 42);
    EXPECT_EQ(KQFindDelimiter(u"abc", QStringView(), &offset, KQSqlDialect::Generic()), 1);
    EXPECT_EQ(offset, 42);
    // Without a delimiter in the text the offset becomes the length, here 3. The return value is 1
    // in all the calls of this test, so it does not tell a hit from a miss.
    EXPECT_EQ(KQFindDelimiter(u"abc", u";", &offset, KQSqlDialect::Generic()), 1);
    EXPECT_EQ(offset, 3);
    // The delimiter may be longer than one character. GO covers positions 4 and 5, and the offset
    // is the place just after it, 6.
    EXPECT_EQ(KQFindDelimiter(u"'x' GO y", u"GO", &offset, KQSqlDialect::Generic()), 1);
    EXPECT_EQ(offset, 6);
}

} // namespace

// SQLite's own reading as the oracle: over generated scripts (every quote and comment form,
// triggers, BEGIN and END as names and as commands, line ends LF, CR LF and CR) the splitter
// ends a statement exactly where sqlite3_complete first calls the text from its start complete.
TEST(SplitScriptOracle, SqliteCutsWhereSqliteCompleteDoes)
{
    // Written without the closing ';', which the loop below adds. The mix is meant to mislead a
    // simple splitter: semicolons in each kind of quote and in comments, end and begin as column
    // names, and triggers whose inner semicolons must not cut.
    const char* const statements[] = {
        "SELECT 1",
        "SELECT 'a;b', 'it''s;'",
        "SELECT \"x;y\" FROM t",
        "SELECT [a;b] FROM t",
        "SELECT `c;d` FROM t",
        "SELECT 1 /* ; */ + 2",
        "SELECT 1 -- c ;\n+ 2",
        "UPDATE t SET end = 1 WHERE a = 2",
        "UPDATE t SET begin = 2",
        "BEGIN",
        "BEGIN TRANSACTION",
        "END",
        "COMMIT",
        "SELECT x'00', 'end'",
        "CREATE TRIGGER tr AFTER INSERT ON t BEGIN UPDATE t SET end = 1 WHERE a = new.a; DELETE "
        "FROM t WHERE a = 3; END",
        "CREATE TEMP TRIGGER tr2 BEFORE DELETE ON t BEGIN SELECT CASE WHEN 1 THEN 2 END; ; "
        "SELECT 'END;'; END",
        "EXPLAIN CREATE TRIGGER x AFTER INSERT ON t BEGIN SELECT 1; END",
        "create temporary trigger y after update on t when new.a = 1 begin select end from t; "
        "end",
    };
    // Placed after the closing ';'. Some hold a further ';' inside a comment, and the empty one
    // joins two statements with nothing between them.
    const char* const separators[] = {" ",        "\n",          "\r\n", "\r", " -- note; x\n",
                                      "/* c; */", "\r-- a;\r\n", ""};
    // One is picked per statement and replaces every "; " in it. The plain blank is in the list,
    // so some statements stay as written.
    const char* const lineEnds[] = {" ", "\n", "\r\n", "\r"};
    const KQSqlDialect sqlite = KQSqlDialect::SQLite();
    // A fixed seed gives the same 400 scripts on every run, so a failure can be repeated.
    quint32 seed = 85;
    // A linear congruential generator: the unsigned product wraps at 32 bits, which is well
    // defined. The upper half is used because the low bits of such a generator repeat after short
    // periods. The result lies between 0 and n - 1, so n must not be 0. The first call turns seed
    // 85 into 3604494954, the shift gives 55000, and next(6) is 4, so the first script has five
    // statements.
    const auto next = [&seed](quint32 n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    for (int round = 0; round < 400; ++round) {
        QByteArray script;
        const int count = 1 + int(next(6));
        for (int i = 0; i < count; ++i) {
            QByteArray statement(statements[next(std::size(statements))]);
            // Some blanks become line ends (never inside a quote: only the blanks after ';').
            statement.replace("; ", QByteArray(";") + lineEnds[next(std::size(lineEnds))]);
            script += statement;
            // Every statement gets its ';', as the expected ends below are taken only at
            // semicolons; an unfinished last statement would be found by the splitter alone.
            script += ';';
            script += separators[next(std::size(separators))];
        }
        // Adds the generated script to any failure message in this round, since the round number
        // is not printed.
        SCOPED_TRACE(script.toStdString());
        // The oracle's ends: after each ';' at which the text from the statement's start is
        // complete; pieces of blanks, comments and ';' only are no statements.
        std::vector<qsizetype> expected;
        // Where the oracle's current piece begins; it moves on only when SQLite calls a piece
        // complete.
        qsizetype from = 0;
        for (qsizetype i = 0; i < script.size(); ++i) {
            if (script[i] != ';')
                continue;
            // The piece includes the ';' at i and grows from one semicolon to the next until it is
            // complete. For SELECT 'a;b' the first try ends inside the quotes and is refused. In a
            // trigger the semicolons of the body are refused too, up to the one after its END.
            const QByteArray piece = script.mid(from, i + 1 - from);
            if (!sqlite3_complete(piece.constData()))
                continue;
            QString blanked = QString::fromLatin1(piece);
            // SQLite also calls a lone ';' complete, but KQFindStatementEnd skips empty
            // statements. Blanking the comments and removing the semicolons leaves nothing of such
            // a piece, so no end is recorded for it.
            KQBlankAllSqlComments(blanked, sqlite);
            blanked.remove(QLatin1Char(';'));
            if (!blanked.trimmed().isEmpty())
                expected.push_back(i + 1);
            // Moves on even when the piece was empty; otherwise the empty piece would be counted
            // as the front of the next statement.
            from = i + 1;
        }
        std::vector<qsizetype> ends;
        // Latin-1 maps each byte to one character, so offsets in this string equal the byte
        // offsets gathered in expected.
        const QString text = QString::fromLatin1(script);
        qsizetype start = 0;
        qsizetype end = 0;
        // Each round has to carry start on to the last end, or the same statement would be found
        // forever. The loop stops when only blanks, comments and empty statements are left.
        while (KQFindStatementEnd(text, &start, &end, sqlite)) {
            ends.push_back(end);
            start = end;
        }
        // Only the ends are compared, in order and number; where the splitter puts each start is
        // not checked here.
        EXPECT_EQ(ends, expected);
    }
}
