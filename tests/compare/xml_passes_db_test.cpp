// The XML report's passes on the test databases: the item passes (keys only on one side, names
// matched by the rule they are sorted with, a side dropped under the run), the data pass with
// the include flags and a read failure, and the stored procedure pass.

#include "htmlcells.h"
#include "schemafixture.h"
#include "xmlreportrun.h"

#include "compare/reports/comparetofilejob.h"
#include "core/options/comparisonoptions.h"
#include "dbaccess/schema/objectkinds.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTemporaryDir>

using namespace kqtest;

namespace {

// Writes one report at a time for a single pair of objects and checks the outcome, the order of
// the pair diagnoses and the shape of the XML. Run describes the two sides, lets the test change
// the options and hands the setup to RunReport; tests that need a row key, a view or a procedure
// build the setup themselves. PairList reduces the parsed report to its diagnoses, and several
// tests choose their names so that a wrong sort order would change that list. The data pass has a
// second fixture that combines every database with sets of include flags. The last test also turns
// the report into HTML and reads the cells back.
class XmlPassesDb : public SchemaDbTest<TestDbms>
{
protected:
    // A report of one table pair, the descriptors listing the fields given.
    ReportRun Run(int type, const QString& table, const QStringList& leftFields,
                  const QStringList& rightFields,
                  const std::function<void(KQComparisonOptions&)>& options = {}, int sortMode = 1)
    {
        KQCompareToFileSetup setup;
        setup.type = type;
        // No key is given here. Tests that match rows by id describe both sides themselves and
        // pass it.
        DescribeTable(setup.left, &left, table, leftFields, {});
        DescribeTable(setup.right, &right, table, rightFields, {});
        // One sort mode for both sides, since the two lists are walked against each other and must
        // be in the same order.
        setup.left.m_sortMode = setup.right.m_sortMode = sortMode;
        // An empty std::function tests false. Calling it would throw, so without a callback the
        // options keep their defaults.
        if (options)
            options(setup.options);
        return RunReport(setup, dir);
    }

    QTemporaryDir dir;
};

// Common start of the paths looked up in the dump. Tests append an element with its text, as in
// "type=data", or with an attribute, as in "incomplete@reason=error".
const QString kBlock = QStringLiteral("report/dbobjectPair/objectPairs/");

TEST_P(XmlPassesDb, PrimaryKeyOnlyOnTheRightIsMissingWithEmptyProperties)
{
    const QString t = QStringLiteral("kq42_pk");
    // The tables differ in the PRIMARY KEY alone, so the single pair expected below must be the
    // key.
    Make(0, {"CREATE TABLE {t} (id INTEGER NOT NULL, v INTEGER)"}, t);
    Make(1, {"CREATE TABLE {t} (id INTEGER NOT NULL PRIMARY KEY, v INTEGER)"}, t);
    const ReportRun r = Run(KQ_REPORT_PRIMARY_KEYS, t, {"id", "v"}, {"id", "v"});
    ASSERT_EQ(r.outcome, KQCompareOutcome::Complete)
        << (r.error ? r.error->GetText().toStdString() : "");
    ASSERT_TRUE(r.dump.error.isEmpty()) << r.dump.error.toStdString();
    EXPECT_EQ(r.result, 0);
    EXPECT_TRUE(r.dump.Has(kBlock + "type=primary key"));
    EXPECT_EQ(PairList(r.dump), QStringList{"missing"});
    // Three property elements are required on both sides. Those on the left must be empty but
    // still carry their names; those on the right may hold any text.
    const QRegularExpression emptyLeft(QStringLiteral(
        R"(<objectPair diagnosis="missing"><object pos="left">(<property name="[^"]+"></property>){3}</object><object pos="right">(<property name="[^"]+">[^<]*</property>){3}</object></objectPair>)"));
    EXPECT_TRUE(emptyLeft.match(QString::fromUtf8(r.bytes)).hasMatch()) << r.bytes.toStdString();
}

// Foreign key names sorted and matched by one rule (default options: without case).
TEST_P(XmlPassesDb, ForeignKeysMatchedWithoutCaseAreSortedSo)
{
    if (Is("SQLite"))
        GTEST_SKIP() << "the SQLite driver names no foreign keys";
    const QString t = QStringLiteral("kq42_fk");
    const QString parent = "CREATE TABLE {p} (id INTEGER NOT NULL PRIMARY KEY)";
    // The second name is in capitals on purpose. Byte order puts "F" (70) before "f" (102), so _FB
    // would come first; without case _fa comes before _FB.
    Make(0,
         {parent,
          "CREATE TABLE {t} (x INTEGER, y INTEGER, CONSTRAINT {t}_fa FOREIGN KEY (x) "
          "REFERENCES {p} (id), CONSTRAINT \"{t}_FB\" FOREIGN KEY (y) REFERENCES {p} (id))"},
         t);
    Make(1,
         {parent, "CREATE TABLE {t} (x INTEGER, y INTEGER, CONSTRAINT {t}_fa FOREIGN KEY (x) "
                  "REFERENCES {p} (id))"},
         t);
    const ReportRun r = Run(KQ_REPORT_FOREIGN_KEYS, t, {"x", "y"}, {"x", "y"});
    ASSERT_EQ(r.outcome, KQCompareOutcome::Complete)
        << (r.error ? r.error->GetText().toStdString() : "");
    // _fa is on both sides and comes first as equal, then _FB, which the right lacks. A byte for
    // byte sort would bring _FB to the front.
    EXPECT_EQ(PairList(r.dump), QStringList({"equal", "missing"}));
    EXPECT_EQ(r.result, 0);
}

// Index names with the case flag on: sorted byte for byte, as they are matched.
TEST_P(XmlPassesDb, IndexesMatchedWithCaseAreSortedSo)
{
    const QString t = QStringLiteral("kq42_ix");
    // The left has _ax and _By, the right just _By, so the place of the missing one tells which
    // sort was used.
    Make(0,
         {"CREATE TABLE {t} (a INTEGER, b INTEGER)", "CREATE INDEX {t}_ax ON {t} (a)",
          "CREATE INDEX \"{t}_By\" ON {t} (b)"},
         t);
    Make(1, {"CREATE TABLE {t} (a INTEGER, b INTEGER)", "CREATE INDEX \"{t}_By\" ON {t} (b)"}, t);
    const ReportRun r =
        Run(KQ_REPORT_INDEXES, t, {"a", "b"}, {"a", "b"}, [](KQComparisonOptions& o) {
            // With this flag "B" (66) sorts before "a" (97).
            o.IndexFlags.nCaseSensitive = 1;
            o.IndexFlags.nName = 1;
        });
    ASSERT_EQ(r.outcome, KQCompareOutcome::Complete)
        << (r.error ? r.error->GetText().toStdString() : "");
    // _By is matched first and _ax follows as missing. Sorted without case, _ax would lead and the
    // list would be the other way round.
    EXPECT_EQ(PairList(r.dump), QStringList({"equal", "missing"}));
}

// Columns matched by name with the case flag on: re-sorted byte for byte.
TEST_P(XmlPassesDb, ColumnsMatchedByNameWithCaseAreSortedSo)
{
    const QString t = QStringLiteral("kq42_cols");
    // The column quoted in capitals is second in the table and in the field list, but first in
    // byte order.
    Make(0, {"CREATE TABLE {t} (a INTEGER, \"B\" INTEGER)"}, t);
    Make(1, {"CREATE TABLE {t} (\"B\" INTEGER)"}, t);
    const ReportRun r = Run(
        KQ_REPORT_STRUCTURES, t, {"a", "B"}, {"B"},
        [](KQComparisonOptions& o) { o.nStructCaseSensitive = o.nColCaseSensitive = 1; }, 2);
    ASSERT_EQ(r.outcome, KQCompareOutcome::Complete)
        << (r.error ? r.error->GetText().toStdString() : "");
    // Equal is B and missing is a. Taken in the order of the table, a would have come first and
    // the list would start with missing.
    EXPECT_EQ(PairList(r.dump), QStringList({"equal", "missing"}));
    EXPECT_TRUE(r.dump.Has(kBlock + "type=field"));
}

// The left has no index at all, so its list is empty from the start and the pass has to go on with
// what is left on the right.
TEST_P(XmlPassesDb, IndexOnlyOnTheRightWithIndexNamesDiffers)
{
    const QString t = QStringLiteral("kq42_ixr");
    Make(0, {"CREATE TABLE {t} (a INTEGER)"}, t);
    Make(1, {"CREATE TABLE {t} (a INTEGER)", "CREATE INDEX {t}_a ON {t} (a)"}, t);
    const ReportRun r = Run(KQ_REPORT_INDEXES, t, {"a"}, {"a"},
                            [](KQComparisonOptions& o) { o.IndexFlags.nName = 1; });
    ASSERT_EQ(r.outcome, KQCompareOutcome::Complete);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(PairList(r.dump), QStringList{"missing"});
}

// A side dropped by a second connection: the job fails, the file parses, the block says why.
TEST_P(XmlPassesDb, DroppedSideFailsTheJobWithAnIncompleteBlock)
{
    const QString t = QStringLiteral("kq42_gone");
    Make(0, {"CREATE TABLE {t} (a INTEGER)"}, t);
    Make(1, {"CREATE TABLE {t} (a INTEGER)"}, t);
    // Dropped after both tables were made and before any run, so each pass meets a right table
    // that its descriptor still names.
    DropElsewhere(1, t);
    for (const int type : {KQ_REPORT_STRUCTURES, KQ_REPORT_PRIMARY_KEYS, KQ_REPORT_INDEXES,
                           KQ_REPORT_FOREIGN_KEYS, KQ_REPORT_DATA}) {
        SCOPED_TRACE(type);
        const ReportRun r = Run(type, t, {"a"}, {"a"});
        EXPECT_EQ(r.outcome, KQCompareOutcome::Failed);
        // An ASSERT, because the next line dereferences the error.
        ASSERT_TRUE(r.error.has_value());
        // Side 1 is the right one, where the table was dropped.
        EXPECT_EQ(r.error->GetSide(), 1);
        // The table is gone but its connection is not, and the run has to tell the two apart.
        EXPECT_FALSE(r.lost[1]);
        ASSERT_TRUE(r.dump.error.isEmpty()) << r.dump.error.toStdString();
        EXPECT_TRUE(r.dump.Has(kBlock + "incomplete@reason=error"));
        EXPECT_EQ(r.result, 0);
    }
}

// ---- Data pass --------------------------------------------------------------------------------

struct DataBits
{
    // Goes into the test's name and, in lower case, into the table's name, so it has to be unique
    // and usable in both.
    const char* name;
    // Copied as they are into the three nDataShow options, where 0 leaves that kind of pair out of
    // the report.
    int identical, different, missed;
};

// A fixture of its own because its parameter pairs the database with a set of flags.
class XmlDataPassDb : public SchemaDbTest<std::tuple<TestDbms, DataBits>>
{
protected:
    QTemporaryDir dir;
};

// Keys 1, 2, 4, 5 against 2, 3, 4 (4 differs): the pairs the flags keep, each with the keys of
// both sides' most recent rows; the answer counts every difference whatever is written.
TEST_P(XmlDataPassDb, IncludeFlagsDecideWhatIsWrittenOnly)
{
    const DataBits& bits = std::get<1>(GetParam());
    // A table per case: the cases run beside each other.
    const QString t = QStringLiteral("kq42_data_") + QString::fromLatin1(bits.name).toLower();
    const QString table = "CREATE TABLE {t} (id INTEGER NOT NULL PRIMARY KEY, v VARCHAR(20))";
    Make(0,
         {table, "INSERT INTO {t} VALUES (1, 'a')", "INSERT INTO {t} VALUES (2, 'b')",
          "INSERT INTO {t} VALUES (4, 'd')", "INSERT INTO {t} VALUES (5, 'e')"},
         t);
    Make(1,
         {table, "INSERT INTO {t} VALUES (2, 'b')", "INSERT INTO {t} VALUES (3, 'c')",
          "INSERT INTO {t} VALUES (4, 'z')"},
         t);
    KQCompareToFileSetup setup;
    setup.type = KQ_REPORT_DATA;
    DescribeTable(setup.left, &left, t, {"id", "v"}, QStringLiteral("id"));
    DescribeTable(setup.right, &right, t, {"id", "v"}, QStringLiteral("id"));
    setup.options.nDataShowIdentical = bits.identical;
    setup.options.nDataShowDifferent = bits.different;
    setup.options.nDataShowMissing = bits.missed;
    const ReportRun r = RunReport(setup, dir);
    ASSERT_EQ(r.outcome, KQCompareOutcome::Complete)
        << (r.error ? r.error->GetText().toStdString() : "");
    ASSERT_TRUE(r.dump.error.isEmpty()) << r.dump.error.toStdString();
    // Each entry is the diagnosis with the left and right keys last read. Key 1 is on the left
    // only, when the right has already read 2: "1|2". Key 3 is on the right only, when the left is
    // at 4: "4|3". For key 5 the right has run out and stays at its last row: "5|4".
    QStringList expected;
    if (bits.missed)
        expected << "missing 1|2";
    if (bits.identical)
        expected << "equal 2|2";
    if (bits.missed)
        expected << "missing 4|3";
    if (bits.different)
        expected << "different 4|4";
    if (bits.missed)
        expected << "missing 5|4";
    EXPECT_EQ(PairList(r.dump), expected);
    // Stays 0 in the case that writes no pairs at all, because differences are counted before the
    // flags decide on writing.
    EXPECT_EQ(r.result, 0);
    // The block and its headers are there even when the flags let no pair through.
    EXPECT_TRUE(r.dump.Has(kBlock + "type=data"));
    // The row identifier: the key, or SQLite's own row id (here the same values).
    const QStringList unique = r.dump.With(kBlock + "header_unique/column/name=");
    // One identifier column for each side.
    ASSERT_EQ(unique.size(), 2);
    EXPECT_TRUE(unique[0].endsWith(Is("SQLite") ? "=_ROWID_" : "=id")) << unique[0].toStdString();
    EXPECT_TRUE(r.dump.Has(kBlock + "header/column/name=v"));
    if (bits.missed) { // the side without the row: empty values
        // Values are written as character references: &#49; is "1" and &#97; is "a". The absent
        // side keeps the same number of value elements, so columns still line up.
        EXPECT_TRUE(r.bytes.contains("<recPair diagnosis=\"missing\"><record pos=\"left\">"
                                     "<value>&#49;</value><value>&#97;</value></record><record "
                                     "pos=\"right\"><value></value><value></value></record>"));
    }
}

// Every database with every flag set, five cases for each database.
std::vector<std::tuple<TestDbms, DataBits>> DataParams()
{
    std::vector<std::tuple<TestDbms, DataBits>> out;
    // The numbers follow the order of the fields: identical, different, missed.
    const DataBits bits[] = {{"All", 1, 1, 1},
                             {"Nothing", 0, 0, 0},
                             {"IdenticalOnly", 1, 0, 0},
                             {"DifferentOnly", 0, 1, 0},
                             {"MissedOnly", 0, 0, 1}};
    for (const TestDbms& d : TestDatabases())
        for (const DataBits& b : bits)
            out.emplace_back(d, b);
    return out;
}

INSTANTIATE_TEST_SUITE_P(Dbms, XmlDataPassDb, testing::ValuesIn(DataParams()),
                         [](const testing::TestParamInfo<std::tuple<TestDbms, DataBits>>& info) {
                             // Joins both names with an underscore. GoogleTest needs these names
                             // to be unique and made of letters, digits and underscores.
                             return std::get<0>(info.param).name + "_" +
                                    std::get<1>(info.param).name;
                         });

// A read that fails at row 15,000 of 20,000: never identical, the block says why.
TEST_P(XmlPassesDb, DataReadFailureGivesAnIncompleteBlock)
{
    const QString t = QStringLiteral("kq42_big");
    // Rows 1 to 20000 with the values v1 to v20000, made inside the server by one statement in
    // each dialect. The SQLite recursion adds its last row, 20000, when x is 19999.
    const QString fill =
        Is("PostgreSQL") ? "INSERT INTO {t} SELECT g, 'v' || g FROM generate_series(1, 20000) g"
        : Is("MariaDB")  ? "INSERT INTO {t} SELECT seq, CONCAT('v', seq) FROM seq_1_to_20000"
                         : "INSERT INTO {t} WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT "
                           "x + 1 FROM c WHERE x < 20000) SELECT x, 'v' || x FROM c";
    const QString table = "CREATE TABLE {t} (id INTEGER NOT NULL PRIMARY KEY, v VARCHAR(40))";
    // Both tables get the same rows, so nothing differs before the read breaks off.
    Make(0, {table, fill}, t);
    Make(1, {table, fill}, t);
    // A view that gives the table's own values except at id 15000, where evaluating the row raises
    // an error. SQLite has no RAISE outside triggers, so abs of the smallest 64-bit integer is
    // used, which overflows; that number is written as a subtraction because its positive part
    // does not fit an integer.
    QStringList failing;
    if (Is("PostgreSQL"))
        failing << "CREATE OR REPLACE FUNCTION kq42_boom(i INTEGER) RETURNS VARCHAR AS $$ BEGIN "
                   "IF i = 15000 THEN RAISE EXCEPTION 'kq42 boom at %', i; END IF; "
                   "RETURN 'v' || i; END $$ LANGUAGE plpgsql"
                << "CREATE VIEW kq42_fail AS SELECT id, kq42_boom(id) AS v FROM {t}";
    else if (Is("MariaDB"))
        failing << "DROP FUNCTION IF EXISTS kq42_boom"
                << "CREATE FUNCTION kq42_boom(i INTEGER) RETURNS VARCHAR(40) DETERMINISTIC BEGIN "
                   "IF i = 15000 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'kq42 boom'; "
                   "END IF; RETURN CONCAT('v', i); END"
                << "CREATE VIEW kq42_fail AS SELECT id, kq42_boom(id) AS v FROM {t}";
    else
        failing << "CREATE VIEW kq42_fail AS SELECT id, CASE WHEN id = 15000 THEN "
                   "CAST(abs(-9223372036854775807 - 1) AS TEXT) ELSE v END AS v FROM {t}";
    // Removes a view left by a run that was broken off, as CREATE VIEW fails on a name in use.
    Side(1).ExecDirect(QStringLiteral("DROP VIEW IF EXISTS kq42_fail"));
    Make(1, failing, t);
    KQCompareToFileSetup setup;
    setup.type = KQ_REPORT_DATA;
    DescribeTable(setup.left, &left, t, {"id", "v"}, QStringLiteral("id"));
    // The right side is the view and not the table, so the error arises while rows are being
    // fetched.
    DescribeTable(setup.right, &right, QStringLiteral("kq42_fail"), {"id", "v"},
                  QStringLiteral("id"), KQ_OBJ_VIEW);
    // Keeps the equal rows before the failure out of the file. Any pair found at the end would
    // then be a false difference.
    setup.options.nDataShowIdentical = 0;
    const ReportRun r = RunReport(setup, dir);
    // Dropped before the checks, so a failed ASSERT cannot leave the view behind.
    Side(1).ExecDirect(QStringLiteral("DROP VIEW IF EXISTS kq42_fail"));
    EXPECT_EQ(r.outcome, KQCompareOutcome::Failed);
    EXPECT_EQ(r.result, 0);
    ASSERT_TRUE(r.dump.error.isEmpty()) << r.dump.error.toStdString();
    EXPECT_TRUE(r.dump.Has(kBlock + "incomplete@reason=error"));
    // Rows the right never delivered must not be reported as missing.
    EXPECT_TRUE(PairList(r.dump).isEmpty());
}

// ---- Stored procedure pass ------------------------------------------------------------------

TEST_P(XmlPassesDb, ProcedureLinesTwoMoreOnTheRight)
{
    if (Is("SQLite"))
        GTEST_SKIP() << "SQLite has no stored procedures";
    const QString t = QStringLiteral("kq42_proc");
    const bool pg = Is("PostgreSQL");
    // The left body is the start of the right one, which has two more lines at its end. MariaDB's
    // version spreads one select list over lines to get the same effect.
    Make(0,
         {pg ? "CREATE PROCEDURE {t}() LANGUAGE sql AS $$\nSELECT 1;\n$$"
             : "CREATE PROCEDURE {t}() SELECT 1\n, 2"},
         t);
    Make(1,
         {pg ? "CREATE PROCEDURE {t}() LANGUAGE sql AS $$\nSELECT 1;\nSELECT 2;\nSELECT 3;\n$$"
             : "CREATE PROCEDURE {t}() SELECT 1\n, 2\n, 3\n, 4"},
         t);
    // Procedures need a name and a kind here but no fields, so the sides are filled in directly.
    KQCompareToFileSetup setup;
    setup.type = KQ_REPORT_PROCEDURES;
    setup.left.m_connection = &left;
    setup.right.m_connection = &right;
    setup.left.m_name = setup.right.m_name = t;
    setup.left.m_kind = setup.right.m_kind = KQ_OBJ_PROCEDURE;
    // Not const, as the second run below is stored in it too.
    ReportRun r = RunReport(setup, dir);
    ASSERT_EQ(r.outcome, KQCompareOutcome::Complete)
        << (r.error ? r.error->GetText().toStdString() : "");
    const QStringList pairs = PairList(r.dump);
    // A lower bound, since the number of lines read back may vary by database. It also keeps
    // last() from being called on an empty list.
    ASSERT_GE(pairs.size(), 4);
    EXPECT_EQ(pairs.count("missing"), 2);
    EXPECT_EQ(pairs.last(), "equal");
    // The last pair is an empty line on both sides, and the closing tags follow it directly with
    // nothing after the root element.
    EXPECT_TRUE(r.bytes.endsWith("<recPair diagnosis=\"equal\"><record pos=\"left\"><value>"
                                 "</value></record><record pos=\"right\"><value></value></record>"
                                 "</recPair></objectPairs></dbobjectPair></report>"));
    EXPECT_EQ(r.result, 0);
    EXPECT_TRUE(r.dump.Has(kBlock + "type=store procedure"));

    // A procedure that is not there fails the pass.
    setup.right.m_name = QStringLiteral("kq42_no_such_proc");
    // A separate directory keeps the second report away from the first.
    QTemporaryDir other;
    r = RunReport(setup, other);
    EXPECT_EQ(r.outcome, KQCompareOutcome::Failed);
    ASSERT_TRUE(r.dump.error.isEmpty()) << r.dump.error.toStdString();
    EXPECT_TRUE(r.dump.Has(kBlock + "incomplete@reason=error"));
}

// Values that differ only in what a page would hide: NULL against the text "[Null]", two
// blanks against one, CR LF against LF, two control characters, 600 characters differing in the
// last. The report gives each value back exactly to an XML reader (NULL marked, the controls as
// c elements), and the page the style sheet makes of it shows each pair's values apart.
TEST_P(XmlPassesDb, ValuesThatDifferReadBackAndShowApart)
{
    const QString t = QStringLiteral("kq138_values");
    // 599 equal characters plus one that differs make the 600, so a comparison or page that cut
    // the text short would show both sides alike.
    const QString x599(599, QLatin1Char('x'));
    const QString table = "CREATE TABLE {t} (id INTEGER NOT NULL PRIMARY KEY, v VARCHAR(2000))";
    // SQL literals, left then right. They serve twice: in the INSERT statements and as the
    // expected readings, where the quotes keep NULL apart from text.
    const QString rows[][2] = {
        {QStringLiteral("NULL"), QStringLiteral("'[Null]'")},
        {QStringLiteral("'a  b'"), QStringLiteral("'a b'")},
        {QStringLiteral("'l1\r\nl2'"), QStringLiteral("'l1\nl2'")},
        {QStringLiteral("'x\x01y'"), QStringLiteral("'x\x02y'")},
        {"'" + x599 + "a'", "'" + x599 + "b'"},
    };
    // Both lists start with the table, and the rows with ids 1 to 5 are added behind it.
    QStringList statements[2] = {{table}, {table}};
    for (int i = 0; i < 5; ++i)
        for (int side = 0; side < 2; ++side)
            statements[side] << QStringLiteral("INSERT INTO {t} VALUES (%1, %2)").arg(i + 1).arg(rows[i][side]);
    Make(0, statements[0], t);
    Make(1, statements[1], t);
    KQCompareToFileSetup setup;
    setup.type = KQ_REPORT_DATA;
    DescribeTable(setup.left, &left, t, {"id", "v"}, QStringLiteral("id"));
    DescribeTable(setup.right, &right, t, {"id", "v"}, QStringLiteral("id"));
    const ReportRun r = RunReport(setup, dir);
    ASSERT_EQ(r.outcome, KQCompareOutcome::Complete)
        << (r.error ? r.error->GetText().toStdString() : "");
    // Per pair: left id, left v, right id, right v, then the two keys.
    const QStringList values = ReportValues(r.bytes);
    // Five pairs of six values, checked with ASSERT because the loop below computes its indexes
    // from that layout.
    ASSERT_EQ(values.size(), 5 * 6) << values.join(QLatin1Char('|')).toStdString();
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // The SQL literal as the value reads back.
        EXPECT_EQ(values[6 * i + 1], rows[i][0]);
        EXPECT_EQ(values[6 * i + 3], rows[i][1]);
    }

    QString error;
    const QString page = dir.filePath(QStringLiteral("report.html"));
    // Reads the report.xml that the run above left in the directory, so this step has to come
    // after RunReport.
    ASSERT_TRUE(RenderXmlReport(QStringLiteral(KQ_SOURCE_DIR "/compare/xsl/vym_xml2html.xsl"),
                                dir.filePath(QStringLiteral("report.xml")), page, &error))
        << error.toStdString();
    const QStringList cells = HtmlCellReadings(page, &error);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    // Per row: diagnosis, left id, left v, right id, right v, left keys, right keys.
    ASSERT_GE(cells.size(), 5 * 7);
    // The last 35 cells are the five data rows. Taking them from the end leaves out whatever
    // header cells come before.
    const QStringList shown = cells.mid(cells.size() - 5 * 7);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(shown[7 * i], QStringLiteral("different"));
        // Offsets 2 and 4 in a row are the left and right v. Here it matters that they look
        // different on the page, not how each one is shown.
        EXPECT_NE(shown[7 * i + 2], shown[7 * i + 4]) << shown[7 * i + 2].toStdString();
    }
    // The real NULL gets braces while the text "[Null]" is shown unchanged, which is what
    // separates the two in the first row.
    EXPECT_EQ(shown[2], QStringLiteral("{NULL}"));
    EXPECT_EQ(shown[4], QStringLiteral("[Null]"));
    // Cell 30 is the left v of the fifth row: all 600 characters reach the page, including the
    // last, where the two sides differ.
    EXPECT_EQ(shown[7 * 4 + 2], x599 + QLatin1Char('a'));
}

INSTANTIATE_TEST_SUITE_P(Dbms, XmlPassesDb, testing::ValuesIn(TestDatabases()),
                         KQ_PARAM_NAME(TestDbms, name));

} // namespace
