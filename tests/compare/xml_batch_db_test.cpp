// The XML report's batch runs on the test databases: table or view pairs with the package
// profile's aspects, each pair's verdict through a recording status sink, pairs that cannot be
// compared, the stop question, and stored procedure pairs.

#include "schemafixture.h"
#include "xmlreportrun.h"

#include "compare/reports/comparetofilejob.h"
#include "core/options/comparisonoptions.h"
#include "dbaccess/schema/objectkinds.h"

#include "support/scriptedboxes.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <map>

using namespace kqtest;

namespace {

// Runs whole batches of object pairs against live databases and checks three results of each run:
// the status texts a recorder collects, the blocks in the written XML and the outcome. Batch
// builds a setup that points at the fixture's two connections and at its shared recorder, a test
// narrows the options or swaps the resolver, and RunReport carries it out. Blocks then flattens
// the XML to one string per pair, so order and content can be compared at once. The recorder
// outlives a single run, so tests that run several reports have to keep in mind what an earlier
// run left in it.
class RecordingPairStatus : public KQPairStatusSink
{
public:
    void ShowRow(int row) override { shown.push_back(row); }
    void UncheckRow(int row) override { unchecked.push_back(row); }
    void SetStatus(int row, const QString& text) override { status[row] = text; }
    std::vector<int> shown;
    // Kept in call order with repeats, so comparing the whole vector also catches a row unchecked
    // twice or out of turn.
    std::vector<int> unchecked;
    // Keyed by the row number given in the pair, not by the pair's place in the batch. A later
    // text for a row replaces the earlier one, so the tests see the last verdict.
    std::map<int, QString> status;
};

class XmlBatchDb : public SchemaDbTest<TestDbms>
{
protected:
    // The group descriptors of a batch of the given group kind and the resolver that finds
    // each named table with the fields given.
    KQCompareToFileSetup Batch(int groupKind, const std::vector<KQComparePair>& pairs,
                               const std::map<QString, QStringList>& fields)
    {
        KQCompareToFileSetup setup;
        setup.type = KQ_REPORT_TABLE_PAIRS;
        // Plain pointers to the fixture's connections: the setup must not be used after the
        // fixture is gone.
        setup.left.m_connection = &left;
        setup.right.m_connection = &right;
        setup.left.m_kind = setup.right.m_kind = groupKind;
        setup.pairs = pairs;
        auto resolver = std::make_shared<KQPairObjectResolver>();
        // The sides carry the group kind, while every descriptor needs the kind of a single
        // object, which is derived here once for both sides.
        const int member = KQMemberKind(groupKind);
        // Side 0 is left and side 1 is right. Both get the same field list, so a test whose sides
        // differ in their columns has to put in a resolver of its own.
        for (int side = 0; side < 2; ++side)
            for (const auto& [name, list] : fields) {
                KQTableInfo t;
                DescribeTable(t, side == 0 ? &left : &right, name, list, {}, member);
                resolver->Add(side, name, t);
            }
        setup.resolver = resolver;
        // Every setup built in one test reports to the same recorder.
        setup.pairStatus = &status;
        return setup;
    }
    // Sets all five package aspects, so none is left at its default. The five flags are plain
    // bools in a row: a swapped pair of arguments would still compile.
    static void Only(KQComparisonOptions& o, bool structure, bool pk, bool index, bool fk,
                     bool data)
    {
        o.nPkgStructure = structure;
        o.nPkgPrimaryKey = pk;
        o.nPkgIndex = index;
        o.nPkgForeignKey = fk;
        o.nPkgData = data;
    }
    // The type words of each object pair's blocks, "left/right:word,word".
    static QStringList Blocks(const QByteArray& bytes)
    {
        QStringList out;
        QXmlStreamReader xml(bytes);
        QString current;
        // Not empty only between the start and end of a dbobject element, which makes it the
        // switch for collecting text as well as the side.
        QString pos;
        // atEnd is also true after a parse error, so broken XML ends the loop with the pairs
        // finished until then.
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("dbobject"))
                pos = xml.attributes().value(QLatin1String("pos")).toString();
            if (xml.isStartElement() && xml.name() == QLatin1String("dbobjectPair"))
                current.clear();
            // Appended and not assigned, because the reader may deliver one text in several
            // pieces.
            if (xml.isCharacters() && !pos.isEmpty())
                current += xml.text().toString();
            if (xml.isEndElement() && xml.name() == QLatin1String("dbobject")) {
                // The separator is written even when the name is empty, so a pair without a right
                // object comes out as "name/:".
                current += pos == QLatin1String("left") ? QLatin1Char('/') : QLatin1Char(':');
                pos.clear();
            }
            if (xml.isStartElement() && xml.name() == QLatin1String("objectPairs")) {
                // Reading the type moves the reader on to that element's end tag. The rest of the
                // block passes through the loop without effect, as pos is empty there.
                xml.readNextStartElement(); // the block's type comes first
                current += xml.readElementText() + QLatin1Char(',');
            }
            if (xml.isEndElement() && xml.name() == QLatin1String("dbobjectPair"))
                out << current;
        }
        return out;
    }

    RecordingPairStatus status;
    QTemporaryDir dir;
};

// The tests pass the table's name to Make next to this statement, which carries {t} in its place.
const char* kKeyed = "CREATE TABLE {t} (id INTEGER NOT NULL PRIMARY KEY, v INTEGER)";

TEST_P(XmlBatchDb, TablePairsGetTheirVerdicts)
{
    // The parent table is made on both sides, so the reference itself is the one thing that
    // differs in the foreign key pair.
    const QString parent = "CREATE TABLE {p} (id INTEGER NOT NULL PRIMARY KEY)";
    Make(0, {kKeyed, "INSERT INTO {t} VALUES (1, 1)"}, "kq42_b_same");
    Make(1, {kKeyed, "INSERT INTO {t} VALUES (1, 1)"}, "kq42_b_same");
    // Same key on both sides, value 1 against 2: structure and keys agree and the data alone makes
    // this pair differ.
    Make(0, {kKeyed, "INSERT INTO {t} VALUES (1, 1)"}, "kq42_b_rows");
    Make(1, {kKeyed, "INSERT INTO {t} VALUES (1, 2)"}, "kq42_b_rows");
    Make(0, {kKeyed}, "kq42_b_gone");
    Make(1, {kKeyed}, "kq42_b_gone");
    // A foreign key on the left only.
    Make(0,
         {parent,
          "CREATE TABLE {t} (id INTEGER NOT NULL PRIMARY KEY, v INTEGER REFERENCES {p} (id))"},
         "kq42_b_fk");
    Make(1, {parent, "CREATE TABLE {t} (id INTEGER NOT NULL PRIMARY KEY, v INTEGER)"}, "kq42_b_fk");
    // The table is created on both sides first and vanishes on the right before the run, so its
    // descriptors exist while the table does not.
    DropElsewhere(1, "kq42_b_gone");
    const QStringList f = {"id", "v"};
    // The third value of a pair is its row. The last pair has no right name, and its left table
    // also serves in row 0.
    KQCompareToFileSetup setup =
        Batch(KQ_OBJ_TABLES,
              {{"kq42_b_same", "kq42_b_same", 0},
               {"kq42_b_rows", "kq42_b_rows", 1},
               {"kq42_b_gone", "kq42_b_gone", 2},
               {"kq42_b_fk", "kq42_b_fk", 3},
               {"kq42_b_same", "", 4}},
              {{"kq42_b_same", f}, {"kq42_b_rows", f}, {"kq42_b_gone", f}, {"kq42_b_fk", f}});
    // Cleared so that the checks at the end can see the run itself set the kinds, and not a value
    // left from before.
    left.m_currentObjectKind = right.m_currentObjectKind = 0;
    const ReportRun r = RunReport(setup, dir);
    // One pair that cannot be compared does not fail the batch: the run still completes and the
    // pairs after it get their verdicts.
    ASSERT_EQ(r.outcome, KQCompareOutcome::Complete)
        << (r.error ? r.error->GetText().toStdString() : "");
    ASSERT_TRUE(r.dump.error.isEmpty()) << r.dump.error.toStdString();
    EXPECT_EQ(status.status[0], "Identical");
    EXPECT_EQ(status.status[1], "Different");
    EXPECT_EQ(status.status[2], "Not compared");
    EXPECT_EQ(status.status[3], "Different");
    EXPECT_EQ(status.status[4], "Missing");
    // Row 2 is absent: the pair that could not be compared stays checked, while identical,
    // different and missing pairs are unchecked.
    EXPECT_EQ(status.unchecked, (std::vector<int>{0, 1, 3, 4}));
    EXPECT_EQ(r.result, 0);
    const QStringList blocks = Blocks(r.bytes);
    ASSERT_EQ(blocks.size(), 5);
    // The words stand in the order the blocks are written, with data ahead of the foreign keys.
    EXPECT_EQ(blocks[0], "kq42_b_same/kq42_b_same:field,primary key,index,data,foreign key,");
    // A missing table pair is still listed with its names but has no block at all.
    EXPECT_EQ(blocks[4], "kq42_b_same/:");
    EXPECT_TRUE(r.dump.Has("report/dbobjectPair/objectPairs/incomplete@reason=error"));
    // The groups' kinds are back on their connections.
    EXPECT_EQ(left.m_currentObjectKind, KQ_OBJ_TABLES);
    EXPECT_EQ(right.m_currentObjectKind, KQ_OBJ_TABLES);
}

// Pairs whose names differ in case only are pairs of their own (where the DBMS keeps both).
TEST_P(XmlBatchDb, NamesDifferingInCaseGetTheirOwnRows)
{
    if (Is("SQLite"))
        GTEST_SKIP() << "SQLite's table names are one without case";
    // The names are quoted because PostgreSQL folds unquoted names to lower case, which would turn
    // the two tables into one.
    Make(0, {"CREATE TABLE \"kq42_Orders\" (id INTEGER NOT NULL PRIMARY KEY)"}, "kq42_Orders");
    Make(1, {"CREATE TABLE \"kq42_Orders\" (id INTEGER NOT NULL PRIMARY KEY)"}, "kq42_Orders");
    Make(0, {"CREATE TABLE \"kq42_orders\" (id INTEGER NOT NULL PRIMARY KEY)"}, "kq42_orders");
    Make(1, {"CREATE TABLE \"kq42_orders\" (id INTEGER NOT NULL PRIMARY KEY, v INTEGER)"},
         "kq42_orders");
    // Rows 7 and 8 instead of 0 and 1 show that the verdicts go to the row named in the pair.
    KQCompareToFileSetup setup =
        Batch(KQ_OBJ_TABLES, {{"kq42_Orders", "kq42_Orders", 7}, {"kq42_orders", "kq42_orders", 8}},
              {{"kq42_Orders", {"id"}}, {"kq42_orders", {"id"}}});
    // With structure alone switched on, the verdicts below rest on the columns.
    Only(setup.options, true, false, false, false, false);
    // The right side of the second pair has one more column.
    auto resolver = std::make_shared<KQPairObjectResolver>();
    for (const char* name : {"kq42_Orders", "kq42_orders"})
        for (int side = 0; side < 2; ++side) {
            KQTableInfo t;
            // Compared with case: the extra column v belongs to kq42_orders on the right, not to
            // kq42_Orders.
            const bool wide = side == 1 && QLatin1String(name) == QLatin1String("kq42_orders");
            DescribeTable(t, side == 0 ? &left : &right, name,
                          wide ? QStringList{"id", "v"} : QStringList{"id"}, {}, KQ_OBJ_TABLE);
            resolver->Add(side, name, t);
        }
    // Replaces the resolver made by Batch, which described both sides with id alone.
    setup.resolver = resolver;
    const ReportRun r = RunReport(setup, dir);
    ASSERT_EQ(r.outcome, KQCompareOutcome::Complete)
        << (r.error ? r.error->GetText().toStdString() : "");
    // A lookup that ignored case would give both pairs the same descriptors, and these two
    // verdicts could not both come out.
    EXPECT_EQ(status.status[7], "Identical");
    EXPECT_EQ(status.status[8], "Different");
}

// Which blocks a pair gets: views no primary key or index block; structures and data off
// look nothing up.
TEST_P(XmlBatchDb, ProfileAndKindDecideTheBlocks)
{
    // The view is dropped first because one left by an earlier run would make CREATE VIEW fail.
    for (int side = 0; side < 2; ++side)
        Make(
            side,
            {"DROP VIEW IF EXISTS kq42_bv", kKeyed, "CREATE VIEW kq42_bv AS SELECT id, v FROM {t}"},
            "kq42_bt");
    struct Case
    {
        const char* name;
        int group;
        bool structure, pk, index, fk, data;
        QString blocks;
        // Expected resolver lookups, one per side at most: the view case writes three blocks and
        // still needs just 2, the keys-only case needs 0.
        int lookups;
    };
    const Case cases[] = {
        {"ViewEverything", KQ_OBJ_VIEWS, true, true, true, true, true,
         "kq42_bv/kq42_bv:field,data,foreign key,", 2},
        {"TableKeysOnly", KQ_OBJ_TABLES, false, true, true, false, false,
         "kq42_bt/kq42_bt:primary key,index,", 0},
        {"TableDataOnly", KQ_OBJ_TABLES, false, false, false, false, true, "kq42_bt/kq42_bt:data,",
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = c.group == KQ_OBJ_VIEWS ? "kq42_bv" : "kq42_bt";
        // A new setup per case brings a new resolver, so the lookup count does not add up over the
        // cases.
        KQCompareToFileSetup setup = Batch(c.group, {{name, name, 0}}, {{name, {"id", "v"}}});
        Only(setup.options, c.structure, c.pk, c.index, c.fk, c.data);
        QTemporaryDir own;
        const ReportRun r = RunReport(setup, own);
        ASSERT_EQ(r.outcome, KQCompareOutcome::Complete)
            << (r.error ? r.error->GetText().toStdString() : "");
        EXPECT_EQ(Blocks(r.bytes), QStringList{c.blocks});
        EXPECT_EQ(setup.resolver->Lookups(), c.lookups);
        EXPECT_EQ(status.status[0], "Identical");
    }
    // If an ASSERT above returns early, these are not reached, and the DROP VIEW IF EXISTS at the
    // start of the next run clears the views.
    Side(0).ExecDirect("DROP VIEW kq42_bv");
    Side(1).ExecDirect("DROP VIEW kq42_bv");
}

// A stop during a pair: the pair is not compared, then the question. No goes on with the next
// pair (the stop taken back); Yes ends the run with a whole document.
TEST_P(XmlBatchDb, StopAsksWhetherToGoOn)
{
    if (!Is("SQLite"))
        GTEST_SKIP() << "a stop never cancels a driver call on SQLite only";
    // Both sides hold the same rows, so "Not compared" for this pair can come from the stop and
    // not from its content.
    Make(0, {kKeyed, "INSERT INTO {t} VALUES (1, 1)", "INSERT INTO {t} VALUES (2, 2)"}, "kq42_s1");
    Make(1, {kKeyed, "INSERT INTO {t} VALUES (1, 1)", "INSERT INTO {t} VALUES (2, 2)"}, "kq42_s1");
    Make(0, {kKeyed}, "kq42_s2");
    Make(1, {kKeyed}, "kq42_s2");
    for (const int answer : {kq::IDNO, kq::IDYES}) {
        SCOPED_TRACE(answer);
        ScriptedBoxes boxes;
        boxes.answer = [answer](const ScriptedBoxes::Box&) { return answer; };
        KQCompareToFileSetup setup =
            Batch(KQ_OBJ_TABLES, {{"kq42_s1", "kq42_s1", 0}, {"kq42_s2", "kq42_s2", 1}},
                  {{"kq42_s1", {"id", "v"}}, {"kq42_s2", {"id", "v"}}});
        // Without a fresh recorder the "Identical" that the No run stored for row 1 would still be
        // there when the Yes run expects no entry.
        status = RecordingPairStatus();
        // Limits the request to one. Otherwise the second pair would be stopped as well after a
        // No, and a second box would appear.
        bool asked = false;
        QTemporaryDir own;
        const ReportRun r = RunReport(setup, own, [&](KQCompareStop& stop, const QString& line) {
            // The prefix is matched letter for letter, so it has to stay spelled like this for the
            // stop to be requested.
            if (!asked && line.startsWith(QLatin1String("PogressStep"))) {
                asked = true;
                stop.request(KQCompareStop::Stop);
            }
        });
        ASSERT_TRUE(r.dump.error.isEmpty()) << r.dump.error.toStdString();
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].caption, "Comparison Wizard");
        EXPECT_EQ(boxes.boxes[0].text, "Do you want to stop the comparison process?");
        EXPECT_EQ(boxes.boxes[0].icon, 128u);
        EXPECT_EQ(status.status[0], "Not compared");
        EXPECT_TRUE(r.dump.Has("report/dbobjectPair/objectPairs/incomplete@reason=stopped"));
        if (answer == kq::IDNO) {
            EXPECT_EQ(r.outcome, KQCompareOutcome::Complete);
            EXPECT_EQ(status.status[1], "Identical");
        } else {
            EXPECT_EQ(r.outcome, KQCompareOutcome::Stopped);
            // Uses count because operator[] would insert an empty entry for the row it is asked
            // about.
            EXPECT_EQ(status.status.count(1), 0u);
        }
    }
}

TEST_P(XmlBatchDb, ProcedurePairs)
{
    if (Is("SQLite"))
        GTEST_SKIP() << "SQLite has no stored procedures";
    const bool pg = Is("PostgreSQL");
    // Wraps one body in the syntax of the database under test. PostgreSQL takes it between $$
    // marks on lines of its own, and {t} is left in place for Make.
    auto proc = [pg](const char* body) {
        return pg ? QStringLiteral("CREATE PROCEDURE {t}() LANGUAGE sql AS $$\n%1\n$$").arg(body)
                  : QStringLiteral("CREATE PROCEDURE {t}() %1").arg(body);
    };
    Make(0, {proc("SELECT 1;")}, "kq42_p_same");
    Make(1, {proc("SELECT 1;")}, "kq42_p_same");
    Make(0, {proc("SELECT 1;")}, "kq42_p_diff");
    Make(1, {proc("SELECT 2;")}, "kq42_p_diff");
    Make(0, {proc("SELECT 1;")}, "kq42_p_left");
    // Built by hand: procedure pairs run from their names alone, without the descriptors and
    // resolver that Batch prepares.
    KQCompareToFileSetup setup;
    setup.type = KQ_REPORT_PROCEDURE_PAIRS;
    setup.left.m_connection = &left;
    setup.right.m_connection = &right;
    setup.left.m_kind = setup.right.m_kind = KQ_OBJ_PROCEDURES;
    setup.pairs = {{"kq42_p_same", "kq42_p_same", 0},
                   {"kq42_p_diff", "kq42_p_diff", 1},
                   {"kq42_p_left", "", 2}};
    setup.pairStatus = &status;
    const ReportRun r = RunReport(setup, dir);
    ASSERT_EQ(r.outcome, KQCompareOutcome::Complete)
        << (r.error ? r.error->GetText().toStdString() : "");
    ASSERT_TRUE(r.dump.error.isEmpty()) << r.dump.error.toStdString();
    EXPECT_EQ(status.status[0], "Identical");
    EXPECT_EQ(status.status[1], "Different");
    EXPECT_EQ(status.status[2], "Missing");
    const QStringList blocks = Blocks(r.bytes);
    ASSERT_EQ(blocks.size(), 3);
    // Unlike a missing table pair, a missing procedure still gets its block, with the lines of the
    // existing side marked missing.
    EXPECT_EQ(blocks[2], "kq42_p_left/:store procedure,");
    EXPECT_GT(r.dump.Count("report/dbobjectPair/objectPairs/recPair@diagnosis=missing"), 0);
}

INSTANTIATE_TEST_SUITE_P(Dbms, XmlBatchDb, testing::ValuesIn(TestDatabases()),
                         KQ_PARAM_NAME(TestDbms, name));

} // namespace
