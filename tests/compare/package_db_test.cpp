// The package comparisons on the test databases: table, view and stored procedure pairs of the
// batch comparison wizard, each pair's tree rows and verdict, pairs that cannot be compared,
// case twins, and the stop question. Also the pure rules the wizard and the runs share.

#include "schemafixture.h"

#include "compare/schema/packagecompare.h"
#include "dbaccess/jobs/progress.h"
#include "dbaccess/jobs/stop.h"
#include "core/options/comparisonoptions.h"
#include "dbaccess/schema/objectkinds.h"
#include "platform/wintypes.h"

#include "support/scriptedboxes.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace kqtest;

namespace {

// ---- pure rules --------------------------------------------------------------------------------

struct PairingCase
{
    // Names the case in the trace of a failure.
    const char* name;
    QStringList left;
    QStringList right;
    // The expected pairs in order. An empty string marks the side that lacks the name.
    std::vector<std::pair<QString, QString>> pairs;
};

// The two lists come unsorted, and the result is a single list sorted by name in which only
// exactly equal names share a pair. B, A, C against C, D, A gives A with A, B alone, C with C, D
// alone. "ORDERS" precedes "Orders" because capitals have the lower code points.
TEST(PackageRules, PairingOfTwoNameLists)
{
    const QString e = QStringLiteral("caf\u00e9");
    // This name and the next contain a character beyond the BMP, which a QString holds as two
    // UTF-16 units. Sorting by unit and sorting by code point differ for such names.
    const QString smile = QString::fromUtf8("t\xF0\x9F\x98\x80");
    const QString bare = QString::fromUtf8("\xF0\x9F\x98\x80");
    const PairingCase cases[] = {
        {"unsorted with one-sided names",
         {"B", "A", "C"},
         {"C", "D", "A"},
         {{"A", "A"}, {"B", ""}, {"C", "C"}, {"", "D"}}},
        {"case twins stay apart", {"Orders"}, {"ORDERS"}, {{"", "ORDERS"}, {"Orders", ""}}},
        {"non-ASCII names pair with themselves",
         {smile, e, "z"},
         {"z", e, smile},
         {{e, e}, {smile, smile}, {"z", "z"}}},
        // U+FFFD sorts before U+1F600 by code point, after it by UTF-16 units.
        {"code point order beyond the BMP",
         {QString(QChar(0xFFFD)), bare},
         {bare},
         {{QString(QChar(0xFFFD)), ""}, {bare, bare}}},
        {"one side empty", {}, {"b", "a"}, {{"", "a"}, {"", "b"}}},
        {"both empty", {}, {}, {}},
    };
    for (const PairingCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KQPairNames(c.left, c.right), c.pairs);
    }
}

// A pair's verdict comes from its aspect results: a single -1 outweighs everything, even a
// difference already found, then a single 0 makes it different, and otherwise it is identical. The
// rest checks which aspects apply to a pair and which rows may be checked.
TEST(PackageRules, VerdictsAspectsAndCheckableRows)
{
    const struct
    {
        // One entry per aspect: 1 for equal, 0 for different, -1 for one that was stopped or
        // failed.
        std::vector<int> results;
        int verdict;
        const char* text;
    } verdicts[] = {
        {{1, 1, 1}, KQ_VERDICT_IDENTICAL, "Identical"},
        {{1, 0, 1}, KQ_VERDICT_DIFFERENT, "Different"},
        // A stop or failure before the first difference never reads as identical.
        {{1, -1}, KQ_VERDICT_NOT_COMPARED, "Not compared"},
        {{0, -1}, KQ_VERDICT_NOT_COMPARED, "Not compared"},
        {{}, KQ_VERDICT_IDENTICAL, "Identical"},
    };
    for (const auto& v : verdicts) {
        EXPECT_EQ(KQPackageVerdict(v.results), v.verdict);
        EXPECT_EQ(KQPackageVerdictText(v.verdict), v.text);
    }
    // The two one-sided verdicts are separate values but share one text.
    EXPECT_EQ(KQPackageVerdictText(KQ_VERDICT_LEFT_ONLY), "Missing");
    EXPECT_EQ(KQPackageVerdictText(KQ_VERDICT_RIGHT_ONLY), "Missing");

    // With all five switches on, an aspect absent from the cases below was left out because of the
    // object kind or the database, not by the user's choice.
    KQComparisonOptions all;
    all.nPkgStructure = all.nPkgPrimaryKey = all.nPkgIndex = all.nPkgForeignKey = all.nPkgData = 1;
    const struct
    {
        const char* name;
        int leftKind, rightKind, leftDb, rightDb;
        // Aspects by number: 0 structure, 1 primary key, 2 indexes, 3 foreign key, 4 data. Views
        // and virtual tables keep 0 and 4; an Access side on either table loses the two key
        // aspects.
        std::vector<int> aspects;
    } aspectCases[] = {
        {"two tables", KQ_OBJ_TABLE, KQ_OBJ_TABLE, KQ_DB_OTHER, KQ_DB_OTHER, {0, 1, 2, 3, 4}},
        {"two views", KQ_OBJ_VIEW, KQ_OBJ_VIEW, KQ_DB_OTHER, KQ_DB_OTHER, {0, 4}},
        {"virtual tables",
         KQ_OBJ_VIRTUALTABLE,
         KQ_OBJ_VIRTUALTABLE,
         KQ_DB_OTHER,
         KQ_DB_OTHER,
         {0, 4}},
        {"an Access side", KQ_OBJ_TABLE, KQ_OBJ_TABLE, KQ_DB_ACCESS, KQ_DB_OTHER, {0, 2, 4}},
    };
    for (const auto& c : aspectCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KQPackageAspects(all, c.leftKind, c.rightKind, c.leftDb, c.rightDb), c.aspects);
    }
    // The opposite case: tables allow all five aspects, so the single switch alone narrows the
    // list to the indexes.
    KQComparisonOptions some;
    some.nPkgStructure = some.nPkgPrimaryKey = some.nPkgIndex = some.nPkgForeignKey =
        some.nPkgData = 0;
    some.nPkgIndex = 1;
    EXPECT_EQ(KQPackageAspects(some, KQ_OBJ_TABLE, KQ_OBJ_TABLE, 0, 0), std::vector<int>{2});
    // Each aspect owns two neighbouring images, equal and different, and both have to lead back to
    // it. For the indexes, 8 and 9 both give 2.
    for (int aspect = 0; aspect < 5; ++aspect) {
        EXPECT_EQ(KQPackageAspectOfImage(KQPackageAspectImage(aspect)), aspect);
        EXPECT_EQ(KQPackageAspectOfImage(KQPackageAspectImage(aspect) + 1), aspect);
    }
    EXPECT_EQ(KQPackageAspectText(2), "TABLE INDEXES");
    // Image 3 marks a pair with one side missing, so it belongs to no aspect.
    EXPECT_EQ(KQPackageAspectOfImage(3), -1);

    // A row can be checked if at least one side has a name and neither side carries the "(not
    // exist)" note, whether that note follows a name or stands alone.
    EXPECT_TRUE(KQPairIsCheckable("a", ""));
    EXPECT_TRUE(KQPairIsCheckable("", "a"));
    EXPECT_FALSE(KQPairIsCheckable("", ""));
    EXPECT_FALSE(KQPairIsCheckable("a (not exist)", "a"));
    EXPECT_FALSE(KQPairIsCheckable("a", "(not exist)"));
}

// ---- runs on the test databases ----------------------------------------------------------------

class RecordingPairStatus : public KQPairStatusSink
{
public:
    void ShowRow(int row) override { shown.push_back(row); }
    void UncheckRow(int row) override { unchecked.push_back(row); }
    // A later text for the same row replaces the earlier one, so the map ends up with the final
    // status.
    void SetStatus(int row, const QString& text) override { status[row] = text; }
    std::vector<int> shown;
    std::vector<int> unchecked;
    // A row that never got a status has no entry. Test that with count(), since reading through []
    // would add an empty one.
    std::map<int, QString> status;
};

// Lets a test act in the middle of a run: the hook receives each progress line as it is recorded,
// which is how the stop test asks for a stop at a chosen moment.
class HookProgress : public RecordingCompareProgress
{
public:
    std::function<void(const QString&)> hook;
    void OnCall(const QString& line) override
    {
        // Most tests set no hook, and calling an empty std::function throws.
        if (hook)
            hook(line);
    }
};

// "left|right|image|level" per row of the two tree lists.
std::vector<std::string> TreeRows(const KQPackageResult& r)
{
    // The image part holds both sides, left/right: a pair found only on the left reads
    // "kq45_c||3/0|0".
    std::vector<std::string> out;
    // Counts by the left list. If the right list is shorter, its side reads "?" with image -1, so
    // the comparison fails with a readable row and no null pointer is followed.
    for (int i = 0; i < r.left->GetRowCount(); ++i) {
        const KQTreeListRow* a = r.left->GetRow(i);
        const KQTreeListRow* b = r.right->GetRow(i);
        out.push_back(QStringLiteral("%1|%2|%3/%4|%5")
                          .arg(a->cells.value(0), b ? b->cells.value(0) : QStringLiteral("?"))
                          .arg(a->image)
                          .arg(b ? b->image : -1)
                          .arg(a->level)
                          .toStdString());
    }
    return out;
}

// Fixture for the runs, repeated for each test database. A test makes its tables on both sides,
// calls Groups, fills input.pairs, and calls Run; afterwards it reads result, status and progress.
class PackageDb : public SchemaDbTest<TestDbms>
{
protected:
    // Starts from the program's current options and sets the five package switches alike. A test
    // that wants one aspect passes false and turns that one on.
    KQComparisonOptions Options(bool all = true)
    {
        KQComparisonOptions o = KQCurrentComparisonOptions();
        o.nPkgStructure = o.nPkgPrimaryKey = o.nPkgIndex = o.nPkgForeignKey = o.nPkgData =
            all ? 1 : 0;
        return o;
    }
    // The group descriptors and the objects the wizard would find for each name.
    void Groups(int groupKind, const std::map<QString, QStringList>& leftFields,
                const std::map<QString, QStringList>& rightFields)
    {
        // Starts from empty descriptors, because the stop test calls Groups twice on the same
        // fixture.
        groups[0] = KQTableInfo();
        groups[1] = KQTableInfo();
        // The descriptors point at the fixture's own connections, which therefore have to outlive
        // each run.
        groups[0].m_connection = &left;
        groups[1].m_connection = &right;
        groups[0].m_kind = groups[1].m_kind = groupKind;
        auto resolver = std::make_shared<KQPairObjectResolver>();
        // The kind of a single object in the group; procedures are given theirs here and the other
        // groups get it from KQMemberKind.
        const int member =
            groupKind == KQ_OBJ_PROCEDURES ? KQ_OBJ_PROCEDURE : KQMemberKind(groupKind);
        for (int side = 0; side < 2; ++side)
            for (const auto& [name, list] : side ? rightFields : leftFields) {
                KQTableInfo t;
                // Each name is described over the connection of its own side, so the tables must
                // already have been made when Groups is called.
                DescribeTable(t, side == 0 ? &left : &right, name, list, {}, member);
                resolver->Add(side, name, t);
            }
        input.resolver = resolver;
        // Only the address is kept here, so a test may assign a fresh recorder to status and the
        // input still points at the right object.
        input.pairStatus = &status;
    }
    KQCompareOutcome Run(int kind, const KQComparisonOptions& o)
    {
        // A request left from the previous run would otherwise count against this one.
        stop.withdraw();
        // Clears the tree lists and difference rows, so that row counts belong to this run alone.
        result = KQPackageResult();
        return KQRunPackageComparison(kind, groups[0], groups[1], o, input, progress, stop, result);
    }
    // Keeps only the lines about whole pairs, in their order. The finer steps in between differ
    // with the data and are not compared.
    std::vector<QString> PackageCalls() const
    {
        std::vector<QString> out;
        for (const QString& c : progress.calls)
            if (c.startsWith(QLatin1String("CompletedFromPackage")) ||
                c.startsWith(QLatin1String("AddMissing")))
                out.push_back(c);
        return out;
    }

    // Index 0 is the left side and 1 the right, the same numbering Make and the resolver use.
    KQTableInfo groups[2];
    KQPackageInput input;
    RecordingPairStatus status;
    HookProgress progress;
    KQCompareStop stop;
    KQPackageResult result;
};

// {t} is replaced by the table name given to Make.
const char* kKeyed = "CREATE TABLE {t} (id INTEGER NOT NULL PRIMARY KEY, v INTEGER)";

// Six pairs in one run: a equal, b with different data, c only on the left, d only on the right, e
// dropped on the right after its table was made, and f equal again. f comes last to show that the
// failure of e does not end the run.
TEST_P(PackageDb, TableGroupVerdictsRowsAndChildren)
{
    const QStringList rows = {kKeyed, "INSERT INTO {t} VALUES (1, 1)"};
    Make(0, rows, "kq45_a");
    Make(1, rows, "kq45_a");
    Make(0, rows, "kq45_b");
    Make(1, {kKeyed, "INSERT INTO {t} VALUES (1, 2)"}, "kq45_b");
    Make(0, rows, "kq45_c");
    Make(1, rows, "kq45_d");
    Make(0, rows, "kq45_e");
    Make(1, rows, "kq45_e");
    Make(0, rows, "kq45_f");
    Make(1, rows, "kq45_f");
    // Dropped after the wizard found it.
    DropElsewhere(1, "kq45_e");
    const QStringList f = {"id", "v"};
    std::map<QString, QStringList> fields;
    // All six names are described for both sides, so it is the pairs below, with their empty
    // names, that decide what counts as missing.
    for (const char* n : {"kq45_a", "kq45_b", "kq45_c", "kq45_d", "kq45_e", "kq45_f"})
        fields[n] = f;
    Groups(KQ_OBJ_TABLES, fields, fields);
    // The third value is the wizard's row; status texts and unchecks come back under that number.
    input.pairs = {{"kq45_a", "kq45_a", 0}, {"kq45_b", "kq45_b", 1}, {"kq45_c", "", 2},
                   {"", "kq45_d", 3},       {"kq45_e", "kq45_e", 4}, {"kq45_f", "kq45_f", 5}};
    // 7 is passed for table and view groups; the procedure test passes 8.
    ASSERT_EQ(Run(7, Options()), KQCompareOutcome::Complete);

    const std::map<int, QString> verdicts = {{0, "Identical"},    {1, "Different"},
                                             {2, "Missing"},      {3, "Missing"},
                                             {4, "Not compared"}, {5, "Identical"}};
    EXPECT_EQ(status.status, verdicts);
    // Every pair but the one not compared is unchecked.
    EXPECT_EQ(status.unchecked, (std::vector<int>{0, 1, 2, 3, 5}));
    // The difference rows count closed pairs: b, c, d and e.
    EXPECT_EQ(result.differenceRows, (std::vector<std::uint32_t>{1, 2, 3, 4}));

    const std::vector<std::string> tree = TreeRows(result);
    // Fifteen rows: a and b with a heading and five aspects each, then the headings of c, d and e.
    // A heading has image 1 for identical, 2 for different or not compared, and 3 against 0 where
    // one side is missing. An aspect has an even image when equal and the next odd one when not,
    // as in 13 for the data of b.
    const std::vector<std::string> aHead = {
        "kq45_a|kq45_a|1/1|0",
        "TABLE STRUCTURE|TABLE STRUCTURE|4/4|1",
        "TABLE PRIMARY KEY|TABLE PRIMARY KEY|6/6|1",
        "TABLE INDEXES|TABLE INDEXES|8/8|1",
        "TABLE FOREIGN KEY|TABLE FOREIGN KEY|10/10|1",
        "TABLE DATA|TABLE DATA|12/12|1",
        "kq45_b|kq45_b|2/2|0",
        "TABLE STRUCTURE|TABLE STRUCTURE|4/4|1",
        "TABLE PRIMARY KEY|TABLE PRIMARY KEY|6/6|1",
        "TABLE INDEXES|TABLE INDEXES|8/8|1",
        "TABLE FOREIGN KEY|TABLE FOREIGN KEY|10/10|1",
        "TABLE DATA|TABLE DATA|13/13|1",
        "kq45_c||3/0|0",
        "|kq45_d|0/3|0",
        "kq45_e|kq45_e|2/2|0",
    };
    // Six more rows must follow, the five aspects of e and the heading of f. The ASSERT keeps the
    // iterators and indexes below inside the vector.
    ASSERT_GE(tree.size(), aHead.size() + 6);
    EXPECT_EQ(std::vector<std::string>(tree.begin(), tree.begin() + aHead.size()), aHead);
    // The pair not compared marks the aspects that failed, and the last pair is still compared.
    int odd = 0;
    // Looks through the five aspect rows of e and asks only that at least one has an odd image,
    // without fixing which.
    for (std::size_t i = aHead.size(); i < aHead.size() + 5; ++i)
        odd +=
            tree[i].find("|1") != std::string::npos &&
            (tree[i].find("/5|") != std::string::npos ||
             tree[i].find("/13|") != std::string::npos ||
             tree[i].find("/7|") != std::string::npos || tree[i].find("/9|") != std::string::npos ||
             tree[i].find("/11|") != std::string::npos);
    EXPECT_GT(odd, 0);
    EXPECT_EQ(tree[aHead.size() + 5], "kq45_f|kq45_f|1/1|0");
    EXPECT_EQ(result.left->columns.size(), 1u);
    EXPECT_EQ(result.left->columns[0].caption, left.m_databaseName);

    // A one-sided pair reports one missing object before it is counted as completed. Completed
    // lines carry the pair's index and the total of six, and the failed pair e is counted too.
    EXPECT_EQ(PackageCalls(),
              (std::vector<QString>{"CompletedFromPackage 0 6", "CompletedFromPackage 1 6",
                                    "AddMissingAmount 1", "CompletedFromPackage 2 6",
                                    "AddMissingAmount 1", "CompletedFromPackage 3 6",
                                    "CompletedFromPackage 4 6", "CompletedFromPackage 5 6"}));
}

TEST_P(PackageDb, ViewGroupsShowStructureAndDataOnly)
{
    Make(0, {kKeyed, "INSERT INTO {t} VALUES (1, 1)"}, "kq45_vt");
    Make(1, {kKeyed, "INSERT INTO {t} VALUES (1, 1)"}, "kq45_vt");
    for (int side = 0; side < 2; ++side) {
        // Removes a view that an interrupted earlier run may have left, which would make the
        // CREATE fail.
        Side(side).ExecDirect("DROP VIEW IF EXISTS kq45_v");
        ASSERT_EQ(Side(side).ExecDirect("CREATE VIEW kq45_v AS SELECT id, v FROM kq45_vt"), 1);
    }
    Groups(KQ_OBJ_VIEWS, {{"kq45_v", {"id", "v"}}}, {{"kq45_v", {"id", "v"}}});
    input.pairs = {{"kq45_v", "kq45_v", 0}};
    // The outcome is kept and asserted only after the views are dropped. An ASSERT here would
    // leave the function at once and the views would stay in the databases.
    const KQCompareOutcome outcome = Run(7, Options());
    for (int side = 0; side < 2; ++side)
        Side(side).ExecDirect("DROP VIEW kq45_v");
    ASSERT_EQ(outcome, KQCompareOutcome::Complete);
    // Three rows in all: the options ask for five aspects, but a view has no keys or indexes to
    // compare.
    EXPECT_EQ(TreeRows(result), (std::vector<std::string>{"kq45_v|kq45_v|1/1|0",
                                                          "TABLE STRUCTURE|TABLE STRUCTURE|4/4|1",
                                                          "TABLE DATA|TABLE DATA|12/12|1"}));
    EXPECT_EQ(status.status[0], "Identical");
}

TEST_P(PackageDb, CaseTwinsEachGetTheirOwnVerdict)
{
    if (!Is("PostgreSQL"))
        GTEST_SKIP() << "names that differ in case only are two tables on PostgreSQL";
    // These statements name their table themselves and contain no {t}. The quotes keep the
    // capitals, which PostgreSQL would otherwise fold to small letters.
    Make(0,
         {"CREATE TABLE \"Kq45Twin\" (id INTEGER NOT NULL PRIMARY KEY, v INTEGER)",
          "INSERT INTO \"Kq45Twin\" VALUES (1, 1)"},
         "x");
    Make(1,
         {"CREATE TABLE \"Kq45Twin\" (id INTEGER NOT NULL PRIMARY KEY, v INTEGER)",
          "INSERT INTO \"Kq45Twin\" VALUES (1, 1)"},
         "x");
    Make(0,
         {"CREATE TABLE kq45twin (id INTEGER NOT NULL PRIMARY KEY, v INTEGER)",
          "INSERT INTO kq45twin VALUES (1, 1)"},
         "x");
    // The small-letter twin differs in its data, 9 against 1, while the other is equal. If the two
    // were mixed up or merged, at least one verdict would be wrong.
    Make(1,
         {"CREATE TABLE kq45twin (id INTEGER NOT NULL PRIMARY KEY, v INTEGER)",
          "INSERT INTO kq45twin VALUES (1, 9)"},
         "x");
    Groups(KQ_OBJ_TABLES, {{"Kq45Twin", {"id", "v"}}, {"kq45twin", {"id", "v"}}},
           {{"Kq45Twin", {"id", "v"}}, {"kq45twin", {"id", "v"}}});
    input.pairs = {{"Kq45Twin", "Kq45Twin", 0}, {"kq45twin", "kq45twin", 1}};
    // Compares the data alone, the only aspect in which the twins differ.
    KQComparisonOptions o = Options(false);
    o.nPkgData = 1;
    ASSERT_EQ(Run(7, o), KQCompareOutcome::Complete);
    EXPECT_EQ(status.status[0], "Identical");
    EXPECT_EQ(status.status[1], "Different");
    EXPECT_EQ(status.unchecked, (std::vector<int>{0, 1}));
}

// A stop asks after the pair; No goes on with the next pair, Yes ends with the pairs so far. A
// stop inside a data comparison leaves that pair not compared.
TEST_P(PackageDb, StopAsksWhetherToGoOn)
{
    if (!Is("SQLite"))
        GTEST_SKIP() << "a stop never cancels a driver call on SQLite only";
    const QStringList rows = {kKeyed, "INSERT INTO {t} VALUES (1, 1)",
                              "INSERT INTO {t} VALUES (2, 2)"};
    for (const char* t : {"kq45_s1", "kq45_s2", "kq45_s3"}) {
        Make(0, rows, t);
        Make(1, rows, t);
    }
    const QStringList f = {"id", "v"};
    // The same run once for each answer, so everything recorded has to be started afresh in each
    // pass.
    for (const int answer : {kq::IDNO, kq::IDYES}) {
        SCOPED_TRACE(answer);
        ScriptedBoxes boxes;
        boxes.answer = [answer](const ScriptedBoxes::Box&) { return answer; };
        Groups(KQ_OBJ_TABLES, {{"kq45_s1", f}, {"kq45_s2", f}, {"kq45_s3", f}},
               {{"kq45_s1", f}, {"kq45_s2", f}, {"kq45_s3", f}});
        input.pairs = {
            {"kq45_s1", "kq45_s1", 0}, {"kq45_s2", "kq45_s2", 1}, {"kq45_s3", "kq45_s3", 2}};
        status = RecordingPairStatus();
        // Also drops the hook of the previous pass, whose captured variables no longer exist. The
        // new hook must therefore be set after this line.
        progress = HookProgress();
        // Counts completed pairs; 1 means that the second pair is being compared.
        int pairs = 0;
        bool asked = false;
        progress.hook = [&](const QString& line) {
            if (line.startsWith(QLatin1String("CompletedFromPackage")))
                ++pairs;
            // Inside the second pair's data comparison.
            if (pairs == 1 && !asked && line.startsWith(QLatin1String("PogressStep"))) {
                // Asks for a stop once only. After No the run goes on, and a second request would
                // bring a second question.
                asked = true;
                stop.request(KQCompareStop::Stop);
            }
        };
        KQComparisonOptions o = Options(false);
        o.nPkgData = 1;
        const KQCompareOutcome outcome = Run(7, o);
        // One question for the one request, put after the interrupted pair has been dealt with.
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].caption, "Comparison Wizard");
        EXPECT_EQ(boxes.boxes[0].text, "Do you want to stop the comparison process?");
        EXPECT_EQ(status.status[0], "Identical");
        EXPECT_EQ(status.status[1], "Not compared");
        if (answer == kq::IDNO) {
            EXPECT_EQ(outcome, KQCompareOutcome::Complete);
            EXPECT_EQ(status.status[2], "Identical");
            // Three pairs with a heading and one data row each; the interrupted pair keeps its
            // rows as well.
            EXPECT_EQ(result.left->GetRowCount(), 6);
        } else {
            EXPECT_EQ(outcome, KQCompareOutcome::Stopped);
            // The third pair was never reached, so its row has no status at all, not even an empty
            // one.
            EXPECT_EQ(status.status.count(2), 0u);
            // The pairs done so far stay.
            EXPECT_EQ(result.left->GetRowCount(), 4);
            // The interrupted second pair counts as a difference row, as does any pair that was
            // not compared.
            EXPECT_EQ(result.differenceRows, (std::vector<std::uint32_t>{1}));
        }
    }
}

TEST_P(PackageDb, ProcedurePairs)
{
    if (Is("SQLite"))
        GTEST_SKIP() << "SQLite has no stored procedures";
    const bool pg = Is("PostgreSQL");
    // PostgreSQL wants a language and a quoted body, hence the $$ marks; the other databases take
    // the statement directly after the parentheses.
    auto proc = [pg](const char* body) {
        return pg ? QStringLiteral("CREATE PROCEDURE {t}() LANGUAGE sql AS $$\n%1\n$$").arg(body)
                  : QStringLiteral("CREATE PROCEDURE {t}() %1").arg(body);
    };
    Make(0, {proc("SELECT 1;")}, "kq45_p_same");
    Make(1, {proc("SELECT 1;")}, "kq45_p_same");
    Make(0, {proc("SELECT 1;")}, "kq45_p_diff");
    Make(1, {proc("SELECT 2;")}, "kq45_p_diff");
    Make(0, {proc("SELECT 1;")}, "kq45_p_left");
    Make(1, {proc("SELECT 1;")}, "kq45_p_right");
    // Procedures have no field lists to describe, so the groups get only their connections and
    // kind.
    Groups(KQ_OBJ_PROCEDURES, {}, {});
    // The pairs go by name alone here, and the run has to manage without a resolver.
    input.resolver = nullptr;
    // kq45_p_gone was made on neither side. With a name on both sides it counts as a failed
    // comparison, not as missing.
    input.pairs = {{"kq45_p_diff", "kq45_p_diff", 0},
                   {"kq45_p_gone", "kq45_p_gone", 1},
                   {"kq45_p_left", "", 2},
                   {"", "kq45_p_right", 3},
                   {"kq45_p_same", "kq45_p_same", 4}};
    ASSERT_EQ(Run(8, Options()), KQCompareOutcome::Complete);
    const std::map<int, QString> verdicts = {
        {0, "Different"}, {1, "Not compared"}, {2, "Missing"}, {3, "Missing"}, {4, "Identical"}};
    EXPECT_EQ(status.status, verdicts);
    // Headings only: a procedure pair has no aspect rows beneath it, and the pair that failed
    // carries the same image 2 as a different one.
    EXPECT_EQ(TreeRows(result),
              (std::vector<std::string>{"kq45_p_diff|kq45_p_diff|2/2|0",
                                        "kq45_p_gone|kq45_p_gone|2/2|0", "kq45_p_left||3/0|0",
                                        "|kq45_p_right|0/3|0", "kq45_p_same|kq45_p_same|1/1|0"}));
    // Procedure runs do not report completed pairs the way table groups do.
    for (const QString& c : progress.calls)
        EXPECT_FALSE(c.startsWith(QLatin1String("CompletedFromPackage"))) << c.toStdString();
    // Four of the five pairs, including the one not compared; only the identical pair at index 4
    // is left out.
    EXPECT_EQ(result.differenceRows, (std::vector<std::uint32_t>{0, 1, 2, 3}));
}

// Runs each PackageDb test once per configured database and puts the database's name into the test
// name.
INSTANTIATE_TEST_SUITE_P(Dbms, PackageDb, testing::ValuesIn(TestDatabases()),
                         KQ_PARAM_NAME(TestDbms, name));

} // namespace
