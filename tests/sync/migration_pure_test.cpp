// Migration without a database: the name in a stored procedure's CREATE header, the column
// pairing, the type mapping between DBMSs with its defaults, and the HTML report.

#include "core/settings/settings.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/tableinfo.h"
#include "support/filesizelimit.h"
#include "support/testenv.h"
#include "support/tracecapture.h"
#include "sync/migration/migration.h"
#include "sync/migration/migrationtypes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {

QString L(const char* s)
{
    return QString::fromUtf8(s);
}

// ---- Procedure header ----------------------------------------------------------------------

struct HeaderCase
{
    const char* label;
    const char* text;
    const char* expected; // empty: refused
};

// Each case renames its header to the same fixed target "tgt"."p", whatever the procedure was
// called. Since the new name's last part is often the old name too, the expected texts also show
// that other mentions of p, in comments and bodies, stay unquoted and unqualified.
class ProcedureHeader : public testing::TestWithParam<HeaderCase>
{
};

TEST_P(ProcedureHeader, OnlyTheHeadersNameIsReplaced)
{
    const HeaderCase& c = GetParam();
    QString error;
    const QString out = KQRenameProcedureText(L(c.text), L("\"tgt\".\"p\""), &error);
    EXPECT_EQ(out, L(c.expected));
    // A refusal has two parts, an empty result and an explanation in error. The result is compared
    // above for each case; the explanation is required only here.
    if (*c.expected == 0) {
        EXPECT_FALSE(error.isEmpty());
    }
}

// The first cases put the old name or its owner where a plain search and replace would hit them:
// in a leading comment, in the body, in a longer word such as "sales" for the owner "sa". The
// DEFINER cases place another quoted name before the PROCEDURE or FUNCTION word, which must not be
// taken for the routine's. In [p]] x] the doubled bracket is part of the name, so the name ends at
// the last bracket. The refused ones lack a CREATE, a routine keyword, a name, or the end of a
// comment or quote.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProcedureHeader,
    testing::Values(
        HeaderCase{"NameInACommentBeforeTheHeader",
                   "-- p makes p\n/* p */ CREATE OR REPLACE FUNCTION public.p() RETURNS int",
                   "-- p makes p\n/* p */ CREATE OR REPLACE FUNCTION \"tgt\".\"p\"() RETURNS int"},
        HeaderCase{"NameInsideTheOwnersWord", "CREATE FUNCTION public.p(a int) AS 'select p'",
                   "CREATE FUNCTION \"tgt\".\"p\"(a int) AS 'select p'"},
        HeaderCase{"OwnerInsideAnotherWordOfTheBody",
                   "CREATE PROCEDURE sa.p AS SELECT * FROM sales WHERE sa = 1",
                   "CREATE PROCEDURE \"tgt\".\"p\" AS SELECT * FROM sales WHERE sa = 1"},
        HeaderCase{"OwnerOnlyAfterTheName", "CREATE PROCEDURE p() BEGIN SELECT 1 FROM dbo.x; END",
                   "CREATE PROCEDURE \"tgt\".\"p\"() BEGIN SELECT 1 FROM dbo.x; END"},
        HeaderCase{"DefinerWithBackquotesAndNoOwner",
                   "CREATE DEFINER=`root`@`%` PROCEDURE `p`()\nBEGIN\n SELECT 'p';\nEND",
                   "CREATE DEFINER=`root`@`%` PROCEDURE \"tgt\".\"p\"()\nBEGIN\n SELECT 'p';\nEND"},
        HeaderCase{"DefinerQuotedAndCurrentUser",
                   "create definer='u'@'localhost' function f() returns int return 1",
                   "create definer='u'@'localhost' function \"tgt\".\"p\"() returns int return 1"},
        HeaderCase{"DefinerCurrentUser", "CREATE DEFINER = CURRENT_USER PROCEDURE p() SELECT 1",
                   "CREATE DEFINER = CURRENT_USER PROCEDURE \"tgt\".\"p\"() SELECT 1"},
        HeaderCase{"QuotedPartsWithDoubledQuotes",
                   "CREATE OR REPLACE PROCEDURE \"my \"\"s\"\"\".\"p q\"() LANGUAGE sql AS $$ $$",
                   "CREATE OR REPLACE PROCEDURE \"tgt\".\"p\"() LANGUAGE sql AS $$ $$"},
        HeaderCase{"BracketedParts", "CREATE PROCEDURE [dbo].[p]] x] AS SELECT 1",
                   "CREATE PROCEDURE \"tgt\".\"p\" AS SELECT 1"},
        HeaderCase{"HashCommentAndNewlines", "# p\n\n  CREATE\nPROCEDURE\n  p ()",
                   "# p\n\n  CREATE\nPROCEDURE\n  \"tgt\".\"p\" ()"},
        HeaderCase{"NotACreate", "SELECT p FROM public.p", ""},
        HeaderCase{"CreatesATable", "CREATE TABLE p (a int)", ""},
        HeaderCase{"UnclosedComment", "CREATE PROCEDURE /* p", ""},
        HeaderCase{"NoName", "CREATE PROCEDURE (a int)", ""},
        HeaderCase{"UnclosedQuote", "CREATE PROCEDURE \"p() AS SELECT 1", ""},
        HeaderCase{"Empty", "", ""}),
    KQ_PARAM_NAME(HeaderCase, label));

// ---- Column pairing ------------------------------------------------------------------------

KQColumnArray Catalog(const QStringList& names)
{
    // Only the names are filled in; the other fields of each column keep their defaults, so
    // pairing has nothing but names and their order to go by.
    KQColumnArray a;
    for (const QString& n : names) {
        KQOrigColumn c;
        c.columnName = n;
        a.AddOrigColumn(c);
    }
    return a;
}

struct PairCase
{
    const char* label;
    QStringList source;
    QStringList target;
    // Set apart from target only to name a target column that the catalog doesn't know.
    QStringList targetCatalog; // empty: the target names
    QStringList expected;      // "source>target"; empty: refused
    // The whole message, compared exactly; empty where the pairing succeeds.
    const char* error;
};

class ColumnPairing : public testing::TestWithParam<PairCase>
{
};

TEST_P(ColumnPairing, PairsByNameWhereNamesMatch)
{
    const PairCase& c = GetParam();
    const KQColumnArray sc = Catalog(c.source);
    // The source catalog is built from the source list itself, so a name missing from a catalog
    // can only be tested on the target side.
    const KQColumnArray tc = Catalog(c.targetCatalog.isEmpty() ? c.target : c.targetCatalog);
    std::vector<KQMigrationPair> pairs;
    QString error;
    const int ok = KQPairMigrationColumns(c.source, sc, L("s"), c.target, tc, L("t"), &pairs,
                                          &error);
    // Flattening the pairs to "source>target" makes the comparison cover their order as well. For
    // a refusal the expected list is empty, so pairs must hold nothing, not even the matches found
    // before the problem.
    QStringList got;
    for (const KQMigrationPair& p : pairs)
        got << p.source + L(">") + p.target;
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(ok, c.expected.isEmpty() ? 0 : 1);
    EXPECT_EQ(error, L(c.error));
}

// Pairs come out in source order. When names match, position doesn't count; when none matches, as
// with id, a against k, x, position decides. A mixture is refused: with id, a, b, c against id, x,
// b, y, only id and b match, and pairing a with x by position would be a guess. Extra target
// columns are fine, an unmatched source column is not. An exact match wins over one that differs
// in case, so a takes the second target column, not A. In the last case a is unmatched too, yet
// the message is about the catalog.
INSTANTIATE_TEST_SUITE_P(
    Cases, ColumnPairing,
    testing::Values(
        PairCase{"SameColumnsOtherOrder", {"id", "a", "b"}, {"b", "id", "a"}, {},
                 {"id>id", "a>a", "b>b"}, ""},
        PairCase{"SameNamesOtherCase", {"ID", "Name"}, {"name", "id"}, {}, {"ID>id", "Name>name"},
                 ""},
        PairCase{"DifferentNamesArePositional", {"id", "a"}, {"k", "x"}, {}, {"id>k", "a>x"}, ""},
        PairCase{"ShorterSourceLeavesTargetColumnsOut", {"id", "a"}, {"id", "a", "extra"}, {},
                 {"id>id", "a>a"}, ""},
        PairCase{"ReorderedTargetWithAColumnOfItsOwn", {"id", "a", "b", "c"},
                 {"id", "c", "b", "a", "note"}, {}, {"id>id", "a>a", "b>b", "c>c"}, ""},
        PairCase{"SourceFieldSwitchedOff", {"id", "a", "c"}, {"id", "a", "b", "c"}, {},
                 {"id>id", "a>a", "c>c"}, ""},
        PairCase{"ExactCaseBeforeFolded", {"a", "A"}, {"A", "a"}, {}, {"a>a", "A>A"}, ""},
        PairCase{"SomeNamesUnpairedAreRefused",
                 {"id", "a", "b", "c"},
                 {"id", "x", "b", "y"},
                 {},
                 {},
                 "Columns of 's' without a column of the same name in 't': 'a', 'c'. Switch "
                 "them off, or rename them, to copy the rest."},
        PairCase{"MissingFromTheTargetCatalog",
                 {"id", "a"},
                 {"id", "gone"},
                 {"id"},
                 {},
                 "Column 'gone' is not in the catalog of 't'."}),
    KQ_PARAM_NAME(PairCase, label));

// ---- Types ---------------------------------------------------------------------------------

struct TypeCase
{
    const char* label;
    int sourceDb;
    const char* declared;
    int targetDb;
    const char* expected; // empty: refused
};

class TypeMapping : public testing::TestWithParam<TypeCase>
{
};

TEST_P(TypeMapping, TargetWritesTheClassesType)
{
    const TypeCase& c = GetParam();
    // The mapping takes two steps: the source's declared text is first reduced to a type class,
    // then the target writes that class. The three zeros are the same for each case, so the
    // differences in the results come from the declared text and the two DBMSs.
    const KQMigrationType t = KQClassifyMigrationType(c.sourceDb, L(c.declared), 0, 0, 0);
    QString reason;
    EXPECT_EQ(KQMigrationTargetType(c.sourceDb, c.targetDb, t, &reason), L(c.expected));
    // A reason must be there exactly when the type is refused: a missing one on refusal fails, and
    // so does a stray one on success.
    EXPECT_EQ(reason.isEmpty(), *c.expected != 0);
}

// Short names that keep each row of the type table on one line.
constexpr int S = KQ_DB_SQLITE;
constexpr int P = KQ_DB_POSTGRESQL;
constexpr int M = KQ_DB_MYSQL;

// Many results follow from ranges. An unsigned bigint reaches 18446744073709551615, 20 digits, so
// PostgreSQL gets numeric(20) while SQLite's signed 64-bit integer can't hold it and the type is
// refused. An unsigned int reaches 4294967295, past PostgreSQL's integer, hence bigint. SQLite
// integers are 64 bits wide, so even "int" becomes BIGINT. MariaDB's DECIMAL ends at 65 digits,
// which rules out numeric(70,2), and its CHAR at 255, which turns character(300) into VARCHAR. A
// PostgreSQL timestamp without a precision keeps microseconds, so DATETIME(6); MariaDB's keeps
// whole seconds, so timestamptz(0).
INSTANTIATE_TEST_SUITE_P(
    Cases, TypeMapping,
    testing::Values(
        TypeCase{"SqliteDecimalToPg", S, "DECIMAL(30,10)", P, "numeric(30,10)"},
        TypeCase{"SqliteDecimalToMaria", S, "numeric(30,10)", M, "DECIMAL(30,10)"},
        TypeCase{"PgWideNumericToSqliteText", P, "numeric(30,10)", S, "TEXT"},
        TypeCase{"PgNarrowNumericToSqlite", P, "numeric(12,2)", S, "NUMERIC(12,2)"},
        TypeCase{"PgUnconstrainedNumericToMaria", P, "numeric", M, ""},
        TypeCase{"MariaDecimalBeyondSixtyFive", P, "numeric(70,2)", M, ""},
        TypeCase{"UnsignedBigintToSqlite", M, "bigint(20) unsigned", S, ""},
        TypeCase{"UnsignedBigintToPg", M, "bigint(20) unsigned", P, "numeric(20)"},
        TypeCase{"UnsignedIntToPg", M, "int(10) unsigned", P, "bigint"},
        TypeCase{"SqliteIntegerToPg", S, "INTEGER", P, "bigint"},
        TypeCase{"SqliteIntegerToMaria", S, "int", M, "BIGINT"},
        TypeCase{"PgIntegerToMaria", P, "integer", M, "INT"},
        TypeCase{"PgIdentityToMaria", P, "bigint GENERATED ALWAYS AS IDENTITY", M, "BIGINT"},
        TypeCase{"PgBoolToMaria", P, "boolean", M, "BOOLEAN"},
        TypeCase{"MariaBitToPg", M, "bit(1)", P, "boolean"},
        TypeCase{"PgTimestampMillisToMaria", P, "timestamp(3) without time zone", M, "DATETIME(3)"},
        TypeCase{"PgTimestampToSqlite", P, "timestamp without time zone", S, "TIMESTAMP"},
        TypeCase{"PgZonedToMaria", P, "timestamp with time zone", M, "DATETIME(6)"},
        TypeCase{"MariaZonedToPg", M, "timestamp", P, "timestamptz(0)"},
        TypeCase{"MariaDatetimeToPg", M, "datetime(3)", P, "timestamp(3)"},
        TypeCase{"SqliteTimestampToMaria", S, "TIMESTAMP", M, "DATETIME(6)"},
        TypeCase{"MariaDoubleToPg", M, "double", P, "double precision"},
        TypeCase{"PgByteaToMaria", P, "bytea", M, "LONGBLOB"},
        TypeCase{"MariaVarbinaryToPg", M, "varbinary(64)", P, "bytea"},
        TypeCase{"MariaVarbinaryToSqlite", M, "varbinary(64)", S, "BLOB"},
        TypeCase{"PgVarcharToMaria", P, "character varying(40)", M, "VARCHAR(40)"},
        TypeCase{"PgWideCharToMaria", P, "character(300)", M, "VARCHAR(300)"},
        TypeCase{"PgHugeVarcharToMaria", P, "character varying(20000)", M, "LONGTEXT"},
        TypeCase{"PgJsonbToMaria", P, "jsonb", M, "LONGTEXT"},
        TypeCase{"PgArrayToSqlite", P, "integer[]", S, "TEXT"},
        TypeCase{"PgUuidToMaria", P, "uuid", M, "CHAR(36)"},
        TypeCase{"MariaEnumToPg", M, "enum('a','b')", P, ""},
        TypeCase{"PgRangeToMaria", P, "int4range", M, ""},
        TypeCase{"PgIntervalToSqlite", P, "interval", S, ""},
        TypeCase{"MariaGeometryToPg", M, "geometry", P, ""}),
    KQ_PARAM_NAME(TypeCase, label));

struct DefaultCase
{
    const char* label;
    const char* text;
    const char* expected;
};

class MigrationDefaults : public testing::TestWithParam<DefaultCase>
{
};

TEST_P(MigrationDefaults, OnlyPortableDefaultsAreCarried)
{
    // There is no error output here: an empty result is the only sign that a default isn't carried
    // over.
    EXPECT_EQ(KQMigrationDefault(L(GetParam().text)), L(GetParam().expected));
}

// Outer parentheses and a PostgreSQL cast are dropped, and the DBMSs' own ways to say "now" all
// become CURRENT_TIMESTAMP, even with a precision as in current_timestamp(3). A sequence or any
// other function call gives an empty text. So does a string with a backslash, which MariaDB by
// default reads as an escape and standard SQL as a plain character, so the same literal could mean
// two values. NULL gives an empty text as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, MigrationDefaults,
    testing::Values(DefaultCase{"Number", "5", "5"},
                    DefaultCase{"NumberInParentheses", "((-1.5))", "-1.5"},
                    DefaultCase{"PgCastString", "'x'::character varying", "'x'"},
                    DefaultCase{"DoubledQuote", "'it''s'", "'it''s'"},
                    DefaultCase{"CurrentTimestamp", "CURRENT_TIMESTAMP", "CURRENT_TIMESTAMP"},
                    DefaultCase{"MariaCurrentTimestamp", "current_timestamp(3)",
                                "CURRENT_TIMESTAMP"},
                    DefaultCase{"PgNow", "now()", "CURRENT_TIMESTAMP"},
                    DefaultCase{"SqliteNow", "datetime('now')", "CURRENT_TIMESTAMP"},
                    DefaultCase{"Sequence", "nextval('s'::regclass)", ""},
                    DefaultCase{"Function", "lower('A')", ""},
                    DefaultCase{"BackslashString", "'a\\'", ""},
                    DefaultCase{"Null", "NULL", ""}),
    KQ_PARAM_NAME(DefaultCase, label));

// ---- Report --------------------------------------------------------------------------------

class MigrationReport : public testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // directory of its own.
        ASSERT_TRUE(m_dir.isValid());
        m_file = m_dir.filePath(L("report.html"));
        for (KQConnection* c : {&m_sc, &m_tc}) {
            // The angle brackets in the source's name let the head test see that names are
            // escaped; the target's name is plain.
            c->m_dataSourceName = c == &m_sc ? L("Left <DSN>") : L("Right");
            c->m_dbmsName = L("PostgreSQL");
            c->m_databaseName = L("db");
            c->m_owner = L("public");
        }
        m_source.m_connection = &m_sc;
        m_target.m_connection = &m_tc;
    }
    // Both tables belong to the fixture and the job only points at them, so a second call renames
    // the tables of an earlier job too. Add the earlier job's row to the report before making the
    // next one.
    KQAutoCopyArgs Job(const QString& source, const QString& target, int result)
    {
        m_source.m_name = source;
        m_target.m_name = target;
        KQAutoCopyArgs job;
        job.firstTable = &m_source;
        job.secondTable = &m_target;
        job.reportFile = m_file;
        job.result = result;
        return job;
    }
    // The page's text, without the room kept for the next rows (blanks in a comment).
    QString Text() const
    {
        QFile f(m_file);
        // A file that can't be opened gives a null string, so the checks that look for text then
        // fail. Only comments made of nothing but blanks are removed; without that, the kept room
        // would come between pieces of text that the tests expect side by side.
        return f.open(QIODevice::ReadOnly)
                   ? QString::fromUtf8(f.readAll()).remove(QRegularExpression(L("<!-- *-->")))
                   : QString();
    }
    // Unlike Text(), this leaves the kept room in, for the tests that require a file unchanged to
    // the byte.
    QByteArray Bytes() const
    {
        QFile f(m_file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
    // SetUp only composes this path. The file comes into being when a test writes the head or, in
    // one test, creates it by hand.
    QString m_file;
    // The tables below point at these connections. Members are destroyed in reverse order, so
    // declaring the connections first keeps them alive longer than the tables.
    KQConnection m_sc;
    KQConnection m_tc;
    KQTableInfo m_source;
    KQTableInfo m_target;
};

TEST_F(MigrationReport, HeadHasTheSynopsisAndTheMarker)
{
    ASSERT_EQ(KQWriteMigrationReportHead(m_file, &m_source, &m_target), 1);
    const QByteArray b = Text().toUtf8();
    EXPECT_TRUE(b.startsWith("<HTML>\r\n <HEAD>\r\n<meta charset=\"utf-8\">\r\n<TITLE>VYM Report "
                             "about migration</TITLE>\r\n"));
    EXPECT_TRUE(b.contains("<H3>Migration Report.</H3>      <H5>Created on "));
    EXPECT_TRUE(b.contains("<TR><TH>&nbsp;DSN&nbsp;</TH><TD>&nbsp;Left &lt;DSN&gt;&nbsp;</TD>"));
    EXPECT_TRUE(b.contains("</TABLE>\r\n<br><TABLE CELLSPACING=0>\r\n<TR><TH colspan=2>&nbsp;"
                           "Target database&nbsp;</TH></TR>"));
    EXPECT_TRUE(b.endsWith("result&nbsp;</TH></TR></TABLE><HR ALIGN=left><B>Result details</B>"
                           "<HR ALIGN=left>"));
    // Writing the head also records the path in the settings. The test of a head that can't be
    // written relies on this to see which report is still named.
    EXPECT_EQ(KQGetSettingString(L("ViewOptions"), L("Export report file"), QString(), 0), m_file);
}

TEST_F(MigrationReport, ProcedureSuccessRow)
{
    ASSERT_EQ(KQWriteMigrationReportHead(m_file, &m_source, &m_target), 1);
    KQAutoCopyArgs job = Job(L("p"), L("Stored Procedures"), 1);
    // With structure and data left unset, this flag alone makes the action "Migration of Store
    // Procedure".
    job.migrated = 1;
    ASSERT_EQ(KQAddMigrationReportRow(&job), 1);
    const QString t = Text();
    const QString row =
        L("<TR  ><TD>&nbsp;<font color=\"#0000FF\">\u00B7<A href=\"#kqreference_p\">&nbsp;p&nbsp;"
          "</A>&nbsp;</TD><TD>&nbsp;Stored Procedures&nbsp;</TD><TD>&nbsp;Success &nbsp;</TD></TR>");
    // The new row has to stand directly before the marker, the place where the next one goes in.
    EXPECT_TRUE(t.contains(row + KQMigrationReportMarker())) << t.toStdString();
    // The details close the file. The text is matched character for character, so a change to the
    // report's wording or markup has to be made here too. The "0 ( from 0 )" comes from a job
    // whose done and total were never set.
    EXPECT_TRUE(t.endsWith(
        L("</TABLE><HR ALIGN=left><TABLE width=750  CELLSPACING=0><TR><TH width=130>&nbsp;Source "
          "object&nbsp;</TH><TD>&nbsp;<A name=\"kqreference_p\">p</A>&nbsp;</TD></TR><TR><TH "
          "width=130>&nbsp;Target object&nbsp;</TH><TD>&nbsp;Stored Procedures&nbsp;</TD></TR><TR>"
          "<TH width=130>&nbsp;Action&nbsp;</TH><TD>&nbsp;Migration of Store Procedure&nbsp;</TD>"
          "</TR><TR><TH width=130>&nbsp;Records migrated&nbsp;</TH><TD>&nbsp;0 ( from 0 )&nbsp;"
          "</TD></TR><TR ><TH width=130>&nbsp;Result&nbsp;</TH><TD>&nbspSuccess &nbsp;</TD></TR>"
          "</TABLE>")))
        << t.toStdString();
}

TEST_F(MigrationReport, FailedJobsAndHostileTextsStayInPlace)
{
    ASSERT_EQ(KQWriteMigrationReportHead(m_file, &m_source, &m_target), 1);
    // The text holds a closing table tag and a script. Copied unescaped, they would end the table
    // early and run in the browser that shows the report.
    QString error = L("ERROR: </TABLE><script>alert(1)</script> The changes of this job were "
                      "rolled back.");
    QString statement = L("INSERT INTO t VALUES (?) -- <b>");
    // The blank and the bracket in "a <b" need two encodings: percent escapes in the link and
    // anchor names, giving a%20%3Cb, and HTML entities in the visible text, giving a &lt;b.
    KQAutoCopyArgs first = Job(L("a <b"), L("t1"), 0);
    first.data = 1;
    // done stays unset, which gives the "0 ( from 100 )" checked below.
    first.total = 100;
    first.errorText = &error;
    first.errorStatement = &statement;
    ASSERT_EQ(KQAddMigrationReportRow(&first), 1);
    KQAutoCopyArgs second = Job(L("second"), L("t2"), 1);
    second.structure = 1;
    second.data = 1;
    second.total = 3;
    second.done = 3;
    ASSERT_EQ(KQAddMigrationReportRow(&second), 1);

    const QString t = Text();
    // Still one marker after two jobs: adding a row moves it along and neither doubles it nor
    // loses it.
    EXPECT_EQ(t.count(KQMigrationReportMarker()), 1);
    EXPECT_FALSE(t.contains(L("<script>")));
    EXPECT_TRUE(t.contains(L("&lt;/TABLE&gt;&lt;script&gt;alert(1)&lt;/script&gt; The changes of "
                             "this job were rolled back.")));
    EXPECT_TRUE(t.contains(L("Operation details&nbsp;</TH><TD>&nbsp;INSERT INTO t VALUES (?) -- "
                             "&lt;b&gt;&nbsp;")));
    // The class of a failed job's row; a successful one has no class, as the procedure row shows.
    EXPECT_TRUE(t.contains(L("<TR class=different ><TD>")));
    EXPECT_TRUE(t.contains(L("Migration of table data only")));
    EXPECT_TRUE(t.contains(L("0 ( from 100 )")));
    EXPECT_TRUE(t.contains(L("Migration of table struction & data")));
    EXPECT_TRUE(t.contains(L("3 ( from 3 )")));
    // Rows in job order before the marker, details in job order after it; each link's target
    // is the anchor of its own details.
    const qsizetype marker = t.indexOf(KQMigrationReportMarker());
    const qsizetype link1 = t.indexOf(L("href=\"#kqreference_a%20%3Cb\">&nbsp;a &lt;b&nbsp;"));
    const qsizetype link2 = t.indexOf(L("href=\"#kqreference_second\""));
    const qsizetype anchor1 = t.indexOf(L("<A name=\"kqreference_a%20%3Cb\">a &lt;b</A>"));
    const qsizetype anchor2 = t.indexOf(L("<A name=\"kqreference_second\">second</A>"));
    // indexOf answers -1 for a text it doesn't find. The chain catches that for each position:
    // link1 must be above 0, and the others must be larger than a position already known to be
    // real.
    EXPECT_TRUE(link1 > 0 && link1 < link2 && link2 < marker) << t.toStdString();
    EXPECT_TRUE(marker < anchor1 && anchor1 < anchor2) << t.toStdString();
    // Once in the link and once in the anchor; a third would make the link's target ambiguous or
    // repeat the row.
    EXPECT_EQ(t.count(L("kqreference_a%20%3Cb")), 2);
}

// What a job noted (defaults left out of a created table) goes into its details: on its own
// row after a success, after the failing statement otherwise; no notes, no row.
TEST_F(MigrationReport, NotesGoIntoTheJobsDetails)
{
    struct Case
    {
        const char* label;
        int result;
        const char* statement;
        const char* notes;
        const char* tail; // how the details end
    };
    // The notes are escaped, so <x> shows as &lt;x&gt;, while the <br> between statement and notes
    // is the report's own markup. Without a statement the notes stand alone, with no <br> before
    // them. After a failure the error description comes last, behind the operation details.
    const Case cases[] = {
        {"SuccessWithNotes", 1, "", "Defaults left out: v DEFAULT <x>.",
         "&nbspSuccess &nbsp;</TD></TR><TR><TH width=130>&nbsp;Operation details&nbsp;</TH><TD>"
         "&nbsp;Defaults left out: v DEFAULT &lt;x&gt;.&nbsp;</TD></TR></TABLE>"},
        {"SuccessWithoutNotes", 1, "", "", "&nbspSuccess &nbsp;</TD></TR></TABLE>"},
        {"FailureWithNotes", 0, "INSERT INTO t", "Defaults left out: v.",
         "<TR><TH width=130>&nbsp;Operation details&nbsp;</TH><TD>&nbsp;INSERT INTO t<br>Defaults "
         "left out: v.&nbsp;</TD></TR><TR><TH width=130>&nbsp;Error description&nbsp;</TH><TD>"
         "&nbsp;broken&nbsp;</TD></TR></TABLE>"},
        {"FailureWithoutStatement", 0, "", "Defaults left out: v.",
         "<TD>&nbsp;Defaults left out: v.&nbsp;</TD></TR><TR><TH width=130>&nbsp;Error "
         "description&nbsp;</TH><TD>&nbsp;broken&nbsp;</TD></TR></TABLE>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts the file anew. The second case expects no "Operation details" right
        // after a case that wrote them, so the head must replace the old content, not add to it.
        ASSERT_EQ(KQWriteMigrationReportHead(m_file, &m_source, &m_target), 1);
        QString error = L("broken");
        QString statement = L(c.statement);
        KQAutoCopyArgs job = Job(L("t"), L("t"), c.result);
        job.structure = 1;
        job.notes = L(c.notes);
        // The error text is set for the successful jobs too; their expected endings show that it
        // isn't printed after a success.
        job.errorText = &error;
        job.errorStatement = &statement;
        ASSERT_EQ(KQAddMigrationReportRow(&job), 1);
        const QString t = Text();
        EXPECT_TRUE(t.endsWith(L(c.tail))) << t.toStdString();
        // Reads as (result is 1 and there are no notes) ? 0 : 1. Only a success without notes goes
        // without the row; with a statement and notes together it is still a single row.
        EXPECT_EQ(t.count(L("Operation details")), c.result == 1 && !*c.notes ? 0 : 1);
    }
}

// The bytes this process has read and written so far (/proc/self/io); -1 where not told.
long long IoBytes()
{
    QFile f(QStringLiteral("/proc/self/io"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    long long total = 0;
    int found = 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("rchar:") || line.startsWith("wchar:")) {
            // Both labels are six characters long, so "rchar: 1234" leaves " 1234", and trimming
            // gives the number. These counters include reads and writes served from the page
            // cache, so the result doesn't depend on the state of the disk.
            total += line.mid(6).trimmed().toLongLong();
            ++found;
        }
    // One counter alone would make the cost look smaller than it is, so both must have been found.
    return found == 2 ? total : -1;
}

// A run of many tables: each job's row and details cost about their own bytes, not the whole
// report again (rewriting it after every table made 2,000 tables spend over a minute on it),
// and the report still holds every row in job order before the marker and every job's details
// in job order after it, also across rows that outgrow the room kept for them.
TEST_F(MigrationReport, EachJobAddsAboutItsOwnBytes)
{
    constexpr int kJobs = 600;
    ASSERT_EQ(KQWriteMigrationReportHead(m_file, &m_source, &m_target), 1);
    // Taken after the head is written, so that only the jobs' rows are measured. Where the
    // counters can't be read the test is skipped, since its limit would mean nothing.
    const long long before = IoBytes();
    if (before < 0)
        GTEST_SKIP() << "no /proc/self/io";
    // Long error texts make the details of the failed jobs much larger than those of the others,
    // so the entries differ in size.
    QString error = QString(300, QLatin1Char('e'));
    QString statement = L("INSERT INTO t VALUES (?)");
    for (int i = 0; i < kJobs; ++i) {
        // The number is padded to four digits, table_0007 for 7, and the same pattern is used to
        // find the names again below. Jobs 0, 7, 14 and so on fail, 86 of the 600.
        KQAutoCopyArgs job = Job(QStringLiteral("table_%1").arg(i, 4, 10, QLatin1Char('0')),
                                 QStringLiteral("t%1").arg(i), i % 7 ? 1 : 0);
        job.data = 1;
        job.total = job.done = i;
        job.errorText = &error;
        job.errorStatement = &statement;
        ASSERT_EQ(KQAddMigrationReportRow(&job), 1) << i;
    }
    // The counters cover the whole process, so they are read before Text() loads the report;
    // otherwise that load would count as a cost of the jobs.
    const long long io = IoBytes() - before;
    const qint64 size = QFileInfo(m_file).size();
    // The limit is a small multiple of the final size. Writing the whole report again after each
    // of 600 jobs would cost about half the final size each time, some 300 times the size in all,
    // far beyond 4.
    EXPECT_LT(io, 4 * size) << "read and written " << io << " bytes for a report of " << size;
    const QString t = Text();
    EXPECT_EQ(t.count(KQMigrationReportMarker()), 1);
    const qsizetype marker = t.indexOf(KQMigrationReportMarker());
    // The starting values make the first comparison work like the others: a link that isn't found
    // gives -1 and fails against 0, and the first anchor must already lie behind the marker.
    qsizetype lastLink = 0;
    qsizetype lastAnchor = marker;
    for (int i = 0; i < kJobs; ++i) {
        const QString name = QStringLiteral("table_%1").arg(i, 4, 10, QLatin1Char('0'));
        const qsizetype link = t.indexOf(L("href=\"#kqreference_") + name + L("\""));
        const qsizetype anchor = t.indexOf(L("<A name=\"kqreference_") + name + L("\">"));
        ASSERT_TRUE(link > lastLink && link < marker) << name.toStdString();
        ASSERT_GT(anchor, lastAnchor) << name.toStdString();
        lastLink = link;
        lastAnchor = anchor;
    }
    EXPECT_TRUE(t.endsWith(L("</TABLE>")));
}

TEST_F(MigrationReport, StoppedJobIsMissedClass)
{
    ASSERT_EQ(KQWriteMigrationReportHead(m_file, &m_source, &m_target), 1);
    std::atomic<int> stop{1};
    KQAutoCopyArgs job = Job(L("t"), L("t"), 1);
    job.data = 1;
    // The job's result is 1, yet the row must say it was stopped, so a set stop flag counts for
    // more than the result.
    job.stop = &stop;
    ASSERT_EQ(KQAddMigrationReportRow(&job), 1);
    EXPECT_TRUE(Text().contains(L("<TR class=missed ><TD>")));
    EXPECT_TRUE(Text().contains(L("Stopped by user ")));
}

TEST_F(MigrationReport, FileWithoutMarkerIsLeftUnchanged)
{
    {
        // The inner block closes the file, which writes out Qt's buffer, before the report code
        // opens it.
        QFile f(m_file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<HTML>not ours</HTML>");
    }
    KQAutoCopyArgs job = Job(L("t"), L("t"), 1);
    // Without a marker there is no known place for a row, so the call must answer 0 and leave the
    // file alone.
    EXPECT_EQ(KQAddMigrationReportRow(&job), 0);
    EXPECT_EQ(Bytes(), QByteArray("<HTML>not ours</HTML>"));
}

TEST_F(MigrationReport, HeadThatCannotBeWrittenKeepsTheOlderReportNamed)
{
    const QString older = m_dir.filePath(L("older.html"));
    // This succeeds and so puts the older path into the settings, where it must still be after
    // each failed attempt below.
    ASSERT_EQ(KQWriteMigrationReportHead(older, &m_source, &m_target), 1);
    QFile plain(m_dir.filePath(L("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // Three paths that can't be opened as a file: in a directory that doesn't exist, below a plain
    // file used as a directory, and the directory itself. None of them depends on permissions, so
    // they fail for root as well.
    for (const QString& path : {m_dir.filePath(L("missing/report.html")),
                                m_dir.filePath(L("plain/report.html")), m_dir.path()}) {
        QString error;
        EXPECT_EQ(KQWriteMigrationReportHead(path, &m_source, &m_target, &error), 0) << path.toStdString();
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(KQGetSettingString(L("ViewOptions"), L("Export report file"), QString(), 0),
                  older);
    }
}

TEST_F(MigrationReport, FullDiskLeavesTheReportAsItWas)
{
    ASSERT_EQ(KQWriteMigrationReportHead(m_file, &m_source, &m_target), 1);
    const QByteArray before = Bytes();
    TraceCapture trace;
    // A limit on the file's size stands in for a full disk: the report may grow by 200 bytes, and
    // the job's error text alone has 4,000.
    const int answer = kqtest::RunWithFileSizeLimit(before.size() + 200, [&]() -> int {
        // By default SIGXFSZ ends the process when a write goes over the limit. Ignored, it lets
        // the write fail with an error, which is what the report code has to handle.
        std::signal(SIGXFSZ, SIG_IGN);
        QString error = QString(4000, QLatin1Char('e'));
        KQAutoCopyArgs job = Job(L("t"), L("t"), 0);
        job.errorText = &error;
        return KQAddMigrationReportRow(&job);
    });
    EXPECT_EQ(answer, 0);
    // Compared as raw bytes, so a partly written row or a change within the kept room would also
    // show.
    EXPECT_EQ(Bytes(), before);
    EXPECT_NE(trace.Text().find("Add Migration Report: Open file '"), std::string::npos);
}

struct ActionCase
{
    int structure;
    int data;
    int migrated;
    const char* text;
};

TEST(MigrationActionText, EachFlagCombination)
{
    // The table flags win over migrated: 1, 1, 1 reads the same as 1, 1, 0. The procedure text
    // needs both table flags to be 0, and with no flag set the text is empty.
    const ActionCase cases[] = {{1, 0, 0, "Migration of table struction only"},
                                {0, 1, 0, "Migration of table data only"},
                                {1, 1, 0, "Migration of table struction & data"},
                                {1, 1, 1, "Migration of table struction & data"},
                                {0, 0, 1, "Migration of Store Procedure"},
                                {0, 0, 0, ""}};
    for (const ActionCase& c : cases) {
        KQAutoCopyArgs job;
        job.structure = c.structure;
        job.data = c.data;
        job.migrated = c.migrated;
        // The three flags are printed on failure, so 110 names the combination that went wrong.
        EXPECT_EQ(KQMigrationActionText(job), L(c.text)) << c.structure << c.data << c.migrated;
    }
}

} // namespace
