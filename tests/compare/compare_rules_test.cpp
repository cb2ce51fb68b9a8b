// The progress dialog's and the differences dialog's rules without a widget: the bar's scale
// and position, the remaining-time texts, the progress values the dialog polls, the toolbar and
// copy-button rules, the side captions, the status panes and the texts by kind.

#include "compare/jobs/comparejob.h"
#include "compare/merge/datacompare.h"
#include "compare/diffkind.h"
#include "compare/jobs/diffrules.h"
#include "dbaccess/jobs/progress.h"
#include "compare/jobs/progressdisplay.h"
#include "core/lists/rowmark.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/objectkinds.h"
#include "dbaccess/schema/tableinfo.h"

#include "support/testenv.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>

namespace {

// The two sides' row counts, where -1 stands for a count that is not known.
struct ScaleCase
{
    const char* name;
    std::int64_t left;
    std::int64_t right;
    KQCompareBarScale expected;
};

class ProgressScale : public testing::TestWithParam<ScaleCase>
{
};

// The expected figures fit whole-number division: d = items / 257 + 1 and range = items / d + 1.
// For 1000 items d is 4 and the range 250 + 1 = 251. A single unknown side counts as no items,
// while two unknown sides give a busy bar.
TEST_P(ProgressScale, IsAtMost257Positions)
{
    EXPECT_EQ(KQScaleProgress(GetParam().left, GetParam().right), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Compare, ProgressScale,
    testing::Values(ScaleCase{"Nothing", 0, 0, {1, 1, false}},
                    ScaleCase{"BothUnknown", -1, -1, {1, 1, true}},
                    ScaleCase{"OneUnknown", -1, 1000, {251, 4, false}},
                    ScaleCase{"Exactly256", 100, 156, {257, 1, false}},
                    ScaleCase{"Items257", 257, 0, {129, 2, false}},
                    ScaleCase{"Items1000", 500, 500, {251, 4, false}},
                    // d no longer fits 16 bits from here on.
                    ScaleCase{"Items8421119", 4210560, 4210559, {257, 32768, false}},
                    ScaleCase{"Items10Million", 5000000, 5000000, {257, 38911, false}}),
    KQ_PARAM_NAME(ScaleCase, name));

TEST(ProgressScale, PositionMovesOncePerDPlusOneItems)
{
    // With d = 1 the bar moves on every second item, so 3 items still show position 1. The range
    // is 20 / 1 + 1 = 21, and 1000 items would give 500 if the position were not held at the
    // range.
    const KQCompareBarScale small = KQScaleProgress(10, 10); // d = 1
    EXPECT_EQ(KQProgressPosition(small, 1), 0);
    EXPECT_EQ(KQProgressPosition(small, 2), 1);
    EXPECT_EQ(KQProgressPosition(small, 3), 1);
    EXPECT_EQ(KQProgressPosition(small, 4), 2);
    EXPECT_EQ(KQProgressPosition(small, 1000), small.range); // never past the end
    const KQCompareBarScale big = KQScaleProgress(5000000, 5000000);
    // Here d is 38911, so item 38912 is the first to move the bar. All 10,000,000 items make 256
    // whole moves, one short of the range of 257.
    EXPECT_EQ(KQProgressPosition(big, 38912), 1);
    EXPECT_EQ(KQProgressPosition(big, 10000000), 256);
    // A busy bar has no total to measure against, so its position stays at 0 however many items
    // are done.
    EXPECT_EQ(KQProgressPosition(KQScaleProgress(-1, -1), 5000), 0);
}

struct EstimateCase
{
    const char* name;
    std::int64_t seconds;
    const char* text;
};

class RemainingTime : public testing::TestWithParam<EstimateCase>
{
};

// A larger unit starts only above its limit: 60 is still given in seconds and 61 becomes 1 minute
// 1 second. The hours form drops the seconds: 7385 is 2 hours and 185 seconds, shown as 3 minutes.
// Zero gives no text at all.
TEST_P(RemainingTime, Text)
{
    EXPECT_EQ(KQRemainingTimeText(GetParam().seconds), QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(
    Compare, RemainingTime,
    testing::Values(EstimateCase{"Zero", 0, ""}, EstimateCase{"One", 1, "1 seconds remaining"},
                    EstimateCase{"Sixty", 60, "60 seconds remaining"},
                    EstimateCase{"SixtyOne", 61, "1 minutes 1 seconds remaining"},
                    EstimateCase{"Hour", 3600, "3600 seconds remaining"},
                    EstimateCase{"HourAndOne", 3601, "1 hours 0 minutes remaining"},
                    EstimateCase{"Long", 7385, "2 hours 3 minutes remaining"}),
    KQ_PARAM_NAME(EstimateCase, name));

// The time between the bar's two moves, in milliseconds, times the positions left per position
// moved. A move a tenth of a second after the last one that crossed a whole second counted as a
// second (ten times the time left).
struct SecondsLeftCase
{
    const char* name;
    // The times of the previous and the current move, the bar's range, its position after the
    // move, how many positions that move covered, and the expected estimate.
    std::int64_t lastMs, nowMs, range, position, advanced, seconds;
};

class SecondsLeft : public testing::TestWithParam<SecondsLeftCase>
{
};

// The result is rounded to the nearest second: 100 ms * 225 / 15 is 1500 ms and gives 2, while 100
// ms * 15 / 15 is 100 ms and gives 0. No advance gives 0 instead of a division by zero.
TEST_P(SecondsLeft, TimeBetweenMovesTimesPositionsLeftPerAdvance)
{
    const SecondsLeftCase& c = GetParam();
    EXPECT_EQ(KQEstimateSecondsLeft(c.lastMs, c.nowMs, c.range, c.position, c.advanced), c.seconds);
}

INSTANTIATE_TEST_SUITE_P(
    Moves, SecondsLeft,
    testing::Values(
        // 1002 ms, 100 positions left, moved by 4: 25.05 s.
        SecondsLeftCase{"TwoSeconds", 1999, 3001, 257, 157, 4, 25},
        // A tenth of a second across a whole second, 225 left, moved by 15: 1.5 s, not 15.
        SecondsLeftCase{"TenthAcrossASecond", 950, 1050, 257, 32, 15, 2},
        SecondsLeftCase{"TenthWithinASecond", 1000, 1100, 257, 32, 15, 2},
        SecondsLeftCase{"UnderHalfASecond", 1000, 1100, 257, 242, 15, 0},
        SecondsLeftCase{"AtTheEnd", 0, 5000, 257, 257, 1, 0},
        SecondsLeftCase{"NoMove", 0, 5000, 257, 100, 0, 0},
        SecondsLeftCase{"NoTime", 5000, 5000, 257, 100, 3, 0}),
    KQ_PARAM_NAME(SecondsLeftCase, name));

TEST(ProgressTexts, ByKindAndCount)
{
    EXPECT_EQ(KQCompletedFromText(1000), QStringLiteral("is Completed from 1000"));
    // An unknown total, -1, gives an empty text rather than a sentence with a negative number in
    // it.
    EXPECT_EQ(KQCompletedFromText(-1), QString());
    EXPECT_EQ(KQComparedFromPackageText(3, 10), QStringLiteral("3 is compared from 10"));
    EXPECT_EQ(KQProgressCaption(KQ_DIFF_DATA), QStringLiteral("VYM is comparing the data."));
    EXPECT_EQ(KQProgressCaption(KQ_DIFF_PACKAGE), QStringLiteral("VYM is comparing the packages."));
    // This kind has an empty caption of its own, unlike KQ_DIFF_NONE, which gets the general
    // sentence.
    EXPECT_EQ(KQProgressCaption(KQ_DIFF_PROCEDURE_PACKAGE), QString());
    EXPECT_EQ(KQProgressCaption(KQ_DIFF_NONE), QStringLiteral("The comparison is in process ..."));
    EXPECT_EQ(KQPreparationClockText(QStringLiteral("09:05:01")),
              QStringLiteral("09:05:01 Wait please"));
}

// A held sink gives nothing until Release, then every held call in its order (a held range
// with the values Release brings), and passes later calls straight on.
TEST(HeldProgress, GivesTheHeldCallsInTheirOrderOnRelease)
{
    struct Case
    {
        const char* name;
        bool hold;
        std::vector<QString> afterRelease; // the sink's calls once released
    };
    // These are the calls made in the loop below, in the same order and in the form the recording
    // sink writes them. A change to either must be made in both.
    const std::vector<QString> direct = {
        "StopButtonEnable 0", "CancelButtonEnable 0", "StopButtonEnable 1",
        "CancelButtonEnable 1", "SetPogressRange -1 -1", "PogressStepLeft 1000",
        "AddDifferenceAmount 2", "PogressStepRight 1000", "AddMissingAmount 1",
        "PogressStepLeft 500"};
    std::vector<QString> held = direct;
    // Entry 4 is the range call. It was held with -1 -1 and must come out with the two values
    // given to Release, in the same place among the other calls.
    held[4] = QStringLiteral("SetPogressRange 1500 1200");
    const Case cases[] = {{"not held", false, direct}, {"held", true, held}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingCompareProgress sink;
        KQHeldCompareProgress p(&sink);
        if (c.hold)
            p.Hold();
        p.StopButtonEnable(false);
        p.CancelButtonEnable(false);
        p.StopButtonEnable(true);
        p.CancelButtonEnable(true);
        p.SetPogressRange(-1, -1);
        p.PogressStepLeft(1000);
        p.AddDifferenceAmount(2);
        p.PogressStepRight(1000);
        p.AddMissingAmount(1);
        p.PogressStepLeft(500);
        // Without Hold all ten calls have already reached the sink; with it none has.
        EXPECT_EQ(sink.calls.size(), c.hold ? 0u : direct.size());
        // Release is also called when nothing was held. It must then add no call and must not send
        // its range, which is why the first case still expects the plain list.
        p.Release(1500, 1200);
        EXPECT_EQ(sink.calls, c.afterRelease);
        // One more step after Release shows that holding has ended: it arrives at once as the
        // sink's last call.
        p.PogressStepRight(200);
        EXPECT_EQ(sink.calls.back(), QStringLiteral("PogressStepRight 200"));
        EXPECT_FALSE(p.Holding());
    }
}

// Past the limit of held calls, steps and amounts add up into the last held call of their kind:
// the totals stay exact and the held calls stay bounded.
TEST(HeldProgress, StepsPastTheLimitAddUp)
{
    RecordingCompareProgress sink;
    KQHeldCompareProgress p(&sink);
    p.Hold();
    p.StopButtonEnable(true);
    p.SetPogressRange(-1, -1);
    // Each round makes at least two calls, so this many rounds make more than twice as many calls
    // as may be held, whatever the limit is.
    const std::int64_t rounds = KQHeldCompareProgress::kMaxHeld;
    for (std::int64_t i = 0; i < rounds; ++i) {
        p.PogressStepLeft(1000);
        p.PogressStepRight(999);
        // Rounds 0, 3, 6 and so on add one, which makes the number of rounds divided by 3 and
        // rounded up. Four rounds give 2, and (4 + 2) / 3 is 2 as well.
        if (i % 3 == 0)
            p.AddMissingAmount(1);
    }
    p.Release(7, 8);
    // The sink's sums are compared, not its number of calls: joined steps arrive as fewer calls
    // with larger amounts, and no row may be lost on the way.
    EXPECT_EQ(sink.leftSteps, rounds * 1000);
    EXPECT_EQ(sink.rightSteps, rounds * 999);
    EXPECT_EQ(sink.missing, (rounds + 2) / 3);
    EXPECT_LE(sink.calls.size(), KQHeldCompareProgress::kMaxHeld + 1);
    // An ASSERT, because the checks after it index the first four calls and would read past the
    // end of a shorter list.
    ASSERT_GE(sink.calls.size(), 4u);
    EXPECT_EQ(sink.calls[0], QStringLiteral("StopButtonEnable 1"));
    EXPECT_EQ(sink.calls[1], QStringLiteral("SetPogressRange 7 8"));
    // The earliest steps still arrive with their own amounts, since later ones are joined to the
    // last held call of their kind and not to the first.
    EXPECT_EQ(sink.calls[2], QStringLiteral("PogressStepLeft 1000"));
    EXPECT_EQ(sink.calls[3], QStringLiteral("PogressStepRight 999"));
}

TEST(AtomicProgress, ANewRangeZeroesTheStepsAndMovesTheGeneration)
{
    AtomicCompareProgress p;
    p.SetPogressRange(10, 10);
    p.PogressStepLeft(7);
    p.PogressStepRight(4);
    // The generation is read as a starting point, so the check below depends only on the one step
    // that the next range adds.
    const std::int64_t first = p.rangeGeneration.load();
    // The same range is set again on purpose. The range values alone would not show a polling
    // reader that a new count has begun; the generation does, and the done counts go back to 0.
    p.SetPogressRange(10, 10);
    EXPECT_EQ(p.leftDone.load(), 0);
    EXPECT_EQ(p.rightDone.load(), 0);
    EXPECT_EQ(p.leftRange.load(), 10);
    EXPECT_EQ(p.rangeGeneration.load(), first + 1);

    p.CompletedFromPackage(3, 10);
    // The package count has a generation of its own. The two range calls above did not move it, so
    // the first package call brings it to 1.
    EXPECT_EQ(p.packageGeneration.load(), 1);
    EXPECT_EQ(KQComparedFromPackageText(p.packageDone.load(), p.packageTotal.load()),
              QStringLiteral("3 is compared from 10"));
    RecordingCompareProgress r;
    r.CompletedFromPackage(3, 10);
    EXPECT_EQ(r.calls, std::vector<QString>{QStringLiteral("CompletedFromPackage 3 10")});
}

// ----------------------------------------------------------------------------------- toolbar

struct ToolbarCase
{
    // One toolbar situation: the compared kind, the object kind on each side, and whether Access
    // is involved. The two sets hold button ids, and a hidden button is listed only in the first.
    const char* name;
    int kind;
    int leftObject;
    int rightObject;
    bool access;
    std::set<int> hidden;   // buttons (not separators) hidden
    std::set<int> disabled; // shown buttons that are disabled
};

// Disabled in each case of the table, which leaves mail unconfigured. The mail button is no longer
// disabled once mail is configured, as MailAndRecordDetails shows.
const std::set<int> kAlwaysDisabled = {KQ_ID_NEXT_DIFFERENCE, KQ_ID_PREVIOUS_DIFFERENCE,
                                       KQ_ID_COPY_TO_RIGHT, KQ_ID_COPY_TO_LEFT, KQ_ID_SEND_EMAIL};
// Hidden in each case of the table except the one that compares procedures.
const std::set<int> kProcedureButtons = {KQ_ID_RECOMPARE_PROCEDURES, KQ_ID_SAVE_PROCEDURE_CHANGES};
// The buttons that choose what to compare between two tables. The Procedures and Package cases
// hide them all.
const std::set<int> kAspects = {KQ_ID_COMPARE_STRUCTURES, KQ_ID_COMPARE_DATA,
                                KQ_ID_COMPARE_PRIMARY_KEYS, KQ_ID_COMPARE_INDEXES,
                                KQ_ID_COMPARE_FOREIGN_KEYS};

// Joins the sets so that a case can be written as common groups plus its own buttons. An id found
// in several sets counts once.
std::set<int> Union(std::initializer_list<std::set<int>> sets)
{
    std::set<int> out;
    for (const auto& s : sets)
        out.insert(s.begin(), s.end());
    return out;
}

class DiffToolbar : public testing::TestWithParam<ToolbarCase>
{
};

TEST_P(DiffToolbar, ShowsAndEnablesByKindSideAndAccess)
{
    const ToolbarCase& c = GetParam();
    KQDiffToolbarInput in;
    in.kind = c.kind;
    in.leftObjectKind = c.leftObject;
    in.rightObjectKind = c.rightObject;
    in.eitherAccess = c.access;
    // Switched on so that the last two checks have something to find. They hold for each kind,
    // even where the button itself is disabled, as for procedures and packages.
    in.sqlOnlyChecked = true;
    const std::vector<KQDiffToolbarButton> buttons = KQDiffToolbarButtons(in);
    // The count includes separators, so adding one changes it just as a new button does.
    ASSERT_EQ(buttons.size(), 23u);
    std::set<int> hidden, disabled;
    for (const KQDiffToolbarButton& b : buttons) {
        if (b.separator)
            continue;
        // Hidden is tested first, so a button that is both hidden and disabled is reported as
        // hidden only. The expected sets rely on this.
        if (!b.visible)
            hidden.insert(b.id);
        else if (!b.enabled)
            disabled.insert(b.id);
    }
    EXPECT_EQ(hidden, c.hidden);
    EXPECT_EQ(disabled, c.disabled);
    EXPECT_TRUE(KQFindDiffToolbarButton(buttons, KQ_ID_SQL_ONLY)->checked);
    EXPECT_TRUE(KQFindDiffToolbarButton(buttons, KQ_ID_SQL_ONLY)->checkable);
}

// A virtual table or virtual field on either side hides the primary key, index and foreign key
// buttons: one case has it on the left, another on the right. Access hides nothing more, but
// disables the primary key button.
INSTANTIATE_TEST_SUITE_P(
    Compare, DiffToolbar,
    testing::Values(
        ToolbarCase{"DataOfTables", KQ_DIFF_DATA, KQ_OBJ_TABLE, KQ_OBJ_TABLE, false,
                    kProcedureButtons, kAlwaysDisabled},
        ToolbarCase{"DataOnAccess", KQ_DIFF_DATA, KQ_OBJ_TABLE, KQ_OBJ_VIEW, true,
                    kProcedureButtons, Union({kAlwaysDisabled, {KQ_ID_COMPARE_PRIMARY_KEYS}})},
        ToolbarCase{"StructureOfAVirtualTable", KQ_DIFF_STRUCTURE, KQ_OBJ_VIRTUALTABLE,
                    KQ_OBJ_TABLE, false,
                    Union({kProcedureButtons,
                           {KQ_ID_COMPARE_PRIMARY_KEYS, KQ_ID_COMPARE_INDEXES,
                            KQ_ID_COMPARE_FOREIGN_KEYS}}),
                    kAlwaysDisabled},
        ToolbarCase{"DataOfAVirtualField", KQ_DIFF_DATA, KQ_OBJ_TABLE, KQ_OBJ_VIRTUALFIELD, false,
                    Union({kProcedureButtons,
                           {KQ_ID_COMPARE_PRIMARY_KEYS, KQ_ID_COMPARE_INDEXES,
                            KQ_ID_COMPARE_FOREIGN_KEYS}}),
                    kAlwaysDisabled},
        // The virtual-tables group (17) is not a virtual side for the toolbar.
        ToolbarCase{"DataOfTheVirtualGroup", KQ_DIFF_DATA, KQ_OBJ_VIRTUALTABLES, KQ_OBJ_TABLE,
                    false, kProcedureButtons, kAlwaysDisabled},
        ToolbarCase{"Procedures", KQ_DIFF_PROCEDURES, KQ_OBJ_PROCEDURE, KQ_OBJ_PROCEDURE, false,
                    kAspects,
                    Union({kAlwaysDisabled, {KQ_ID_SQL_ONLY, KQ_ID_SAVE_PROCEDURE_CHANGES}})},
        ToolbarCase{"Queries", KQ_DIFF_QUERIES, KQ_OBJ_NONE, KQ_OBJ_NONE, false, kProcedureButtons,
                    Union({kAlwaysDisabled,
                           {KQ_ID_COMPARE_STRUCTURES, KQ_ID_COMPARE_DATA,
                            KQ_ID_COMPARE_PRIMARY_KEYS, KQ_ID_COMPARE_INDEXES}})},
        ToolbarCase{
            "Package", KQ_DIFF_PACKAGE, KQ_OBJ_TABLES, KQ_OBJ_TABLES, false,
            Union({kAspects,
                   kProcedureButtons,
                   {KQ_ID_FIND_LEFT, KQ_ID_SEARCH_TEXT, KQ_ID_FIND_RIGHT, KQ_ID_RECORD_DETAILS}}),
            Union({kAlwaysDisabled, {KQ_ID_SQL_ONLY}})}),
    KQ_PARAM_NAME(ToolbarCase, name));

TEST(DiffToolbar, MailAndRecordDetails)
{
    KQDiffToolbarInput in;
    // Apart from this and the record details choice the input keeps its defaults, so the checks up
    // to the change of kind describe the default kind.
    in.mailConfigured = true;
    in.recordDetailsChecked = false;
    std::vector<KQDiffToolbarButton> b = KQDiffToolbarButtons(in);
    EXPECT_TRUE(KQFindDiffToolbarButton(b, KQ_ID_SEND_EMAIL)->enabled);
    EXPECT_FALSE(KQFindDiffToolbarButton(b, KQ_ID_RECORD_DETAILS)->checked);
    EXPECT_EQ(KQFindDiffToolbarButton(b, KQ_ID_NEXT_DIFFERENCE)->tooltip,
              QStringLiteral("Next Different Record"));
    EXPECT_TRUE(KQFindDiffToolbarButton(b, KQ_ID_RECOMPARE_PROCEDURES)->tooltip.isEmpty());
    in.kind = KQ_DIFF_PROCEDURE_PACKAGE;
    // The choice is on, yet for this kind the button must be neither checked nor enabled: the kind
    // outweighs the user's setting.
    in.recordDetailsChecked = true;
    b = KQDiffToolbarButtons(in);
    EXPECT_FALSE(KQFindDiffToolbarButton(b, KQ_ID_RECORD_DETAILS)->checked);
    EXPECT_FALSE(KQFindDiffToolbarButton(b, KQ_ID_RECORD_DETAILS)->enabled);
}

struct CopyCase
{
    // The input of one call, with the comparison kinds given by number. The expected pair holds a
    // change for each of the two copy buttons, and Keep is an answer apart from Enable and
    // Disable.
    const char* name;
    int kind;
    int leftDb;
    int rightDb;
    int leftObject;
    int rightObject;
    KQCopyButtonChanges expected;
};

class CopyButtons : public testing::TestWithParam<CopyCase>
{
};

TEST_P(CopyButtons, ByKindDbmsAndObjectKind)
{
    const CopyCase& c = GetParam();
    EXPECT_EQ(KQDiffCopyButtons(c.kind, c.leftDb, c.rightDb, c.leftObject, c.rightObject),
              c.expected);
}

constexpr KQButtonChange E = KQButtonChange::Enable;
constexpr KQButtonChange D = KQButtonChange::Disable;
constexpr KQButtonChange K = KQButtonChange::Keep;

// Data may be copied across DBMS types, but structure needs the same type on both sides and is
// refused for SQLite even then. Kinds 5, 6 and 7 are disabled even on one DBMS. For data, the
// first entry is Keep when the right side is a virtual field, and the second when the left side is
// the virtual group.
INSTANTIATE_TEST_SUITE_P(
    Compare, CopyButtons,
    testing::Values(
        CopyCase{"DataAcrossDbms", 4, KQ_DB_SQLITE, KQ_DB_POSTGRESQL, 7, 7, {E, E}},
        CopyCase{
            "DataIntoVirtualField", 4, KQ_DB_MYSQL, KQ_DB_MYSQL, 7, KQ_OBJ_VIRTUALFIELD, {K, E}},
        CopyCase{
            "DataFromVirtualGroup", 4, KQ_DB_MYSQL, KQ_DB_MYSQL, KQ_OBJ_VIRTUALTABLES, 7, {E, K}},
        // Kind 18 (a virtual table) is not one of the two kinds that keep a button.
        CopyCase{"KeysOfVirtualTable", 1, KQ_DB_MYSQL, KQ_DB_MYSQL, KQ_OBJ_VIRTUALTABLE, 7, {E, E}},
        CopyCase{"StructureSameDbms", 0, KQ_DB_POSTGRESQL, KQ_DB_POSTGRESQL, 7, 7, {E, E}},
        CopyCase{"StructureOnSQLite", 0, KQ_DB_SQLITE, KQ_DB_SQLITE, 7, 7, {D, D}},
        CopyCase{"StructureAcrossDbms", 0, KQ_DB_POSTGRESQL, KQ_DB_MYSQL, 7, 7, {D, D}},
        CopyCase{"Procedures", 5, KQ_DB_MYSQL, KQ_DB_MYSQL, 9, 9, {D, D}},
        CopyCase{"Queries", 6, KQ_DB_MYSQL, KQ_DB_MYSQL, 7, 7, {D, D}},
        CopyCase{"Package", 7, KQ_DB_MYSQL, KQ_DB_MYSQL, 4, 4, {D, D}}),
    KQ_PARAM_NAME(CopyCase, name));

// ------------------------------------------------------------------------------- side texts

TEST(DiffDialogTexts, TitlesAndIdenticalQuestion)
{
    // The title ends in a space, and the comparison is exact, so trimming it would fail here.
    EXPECT_EQ(KQDiffWindowTitle(KQ_DIFF_DATA), QStringLiteral("Table Data Differences "));
    EXPECT_EQ(KQDiffWindowTitle(KQ_DIFF_PROCEDURE_PACKAGE),
              QStringLiteral("Store Procedures Differences"));
    EXPECT_EQ(KQDiffIdenticalQuestion(KQ_DIFF_DATA),
              QStringLiteral("The data of the selected tables is identical.\nDo you want to "
                             "display the results of the comparison on the screen?"));
    // Procedures get the bare question, while data puts a sentence about the identical tables and
    // a line break in front of it.
    EXPECT_EQ(KQDiffIdenticalQuestion(KQ_DIFF_PROCEDURES),
              QStringLiteral("Do you want to display the results of the comparison on the "
                             "screen?"));
    EXPECT_EQ(KQDiffIdenticalText(KQ_DIFF_INDEXES),
              QStringLiteral("The indexes of selected tables are identical."));
}

TEST(DiffDialogTexts, DatabaseCaption)
{
    // The table keeps only a pointer to this connection, so clearing the owner below takes effect
    // without setting the pointer again.
    KQConnection c;
    c.m_databaseName = QStringLiteral("sales");
    c.m_owner = QStringLiteral("dbo");
    KQTableInfo t;
    t.m_connection = &c;
    EXPECT_EQ(KQGetDatabaseCaption(&t, QStringLiteral("orders")), QStringLiteral("sales [dbo]"));
    // The owner is shown in brackets only if both the object name and the owner are present. With
    // either one empty, the database name stands alone.
    EXPECT_EQ(KQGetDatabaseCaption(&t, QString()), QStringLiteral("sales"));
    c.m_owner.clear();
    EXPECT_EQ(KQGetDatabaseCaption(&t, QStringLiteral("orders")), QStringLiteral("sales"));
    // Without a connection, or without a table at all, the caption is empty and nothing is
    // dereferenced.
    t.m_connection = nullptr;
    EXPECT_EQ(KQGetDatabaseCaption(&t, QStringLiteral("orders")), QString());
    EXPECT_EQ(KQGetDatabaseCaption(nullptr, QStringLiteral("orders")), QString());
}

TEST(DiffDialogTexts, StatusIconsAndPaneWidths)
{
    const std::map<int, int> icons = {
        {KQ_OBJ_TABLES, 4}, {KQ_OBJ_TABLE, 4},     {KQ_OBJ_FIELD, 4},        {KQ_OBJ_VIEWS, 5},
        {KQ_OBJ_VIEW, 5},   {KQ_OBJ_PROCEDURE, 6}, {KQ_OBJ_VIRTUALTABLE, 2}, {KQ_OBJ_DSN, 2}};
    for (const auto& [kind, icon] : icons)
        EXPECT_EQ(KQDiffStatusIcon(kind), icon) << kind;
    // Halves are cut to whole numbers: 400 gives a first pane of 200, and 301 gives two panes of
    // 150.
    KQDiffPaneWidths w = KQDiffStatusPaneWidths(400, 301);
    EXPECT_EQ(std::vector<int>(w.width, w.width + 4), (std::vector<int>{200, 189, 150, 150}));
    // Sizes too small to share out end at 0: the height or width of -8 gives two panes of 0 rather
    // than -4 each.
    w = KQDiffStatusPaneWidths(21, -8);
    EXPECT_EQ(std::vector<int>(w.width, w.width + 4), (std::vector<int>{10, 0, 0, 0}));
}

TEST(CompareJob, KeepsTheFailureOfAnyException)
{
    // A job whose run ends in one of three ways, chosen by the field: 0 returns normally, 1 throws
    // the program's own exception with its details, 2 throws a standard one.
    struct Throwing : KQCompareJob
    {
        int what = 0;
        KQCompareOutcome run(KQCompareProgress&, KQCompareStop&) override
        {
            if (what == 1) {
                KQException e(QStringLiteral("Common Error into Database Operation"), 1, 1);
                e.SetDetail(QStringLiteral("no such table: t. Last command:'SELECT 1'"));
                e.SetSqlState(QStringLiteral("HY000"));
                throw e;
            }
            if (what == 2)
                throw std::runtime_error("out of room");
            return KQCompareOutcome::Stopped;
        }
    };
    AtomicCompareProgress progress;
    Throwing job;
    // An outcome that run returns is passed on unchanged, and no error is kept for it.
    EXPECT_EQ(job.execute(progress), KQCompareOutcome::Stopped);
    EXPECT_FALSE(job.error());
    job.what = 1;
    // The exception must not leave execute. It becomes the Failed outcome, and its details stay
    // with the job for whoever shows the message.
    EXPECT_EQ(job.execute(progress), KQCompareOutcome::Failed);
    ASSERT_TRUE(job.error());
    EXPECT_EQ(job.error()->GetSide(), 1);
    // The message is the general text, a line break, the SQL state in square brackets and then the
    // detail.
    EXPECT_EQ(KQExceptionMessageText(*job.error()),
              QStringLiteral("Common Error into Database Operation\n[HY000] no such table: t. "
                             "Last command:'SELECT 1'"));
    job.what = 2;
    // The same job runs a second time, so the error kept from the first failure must be replaced
    // by the new one.
    EXPECT_EQ(job.execute(progress), KQCompareOutcome::Failed);
    EXPECT_EQ(job.error()->GetText(), QStringLiteral("out of room"));
    // A standard exception has only its what() text to offer, so the code is 0.
    EXPECT_EQ(job.error()->GetCode(), 0);
    EXPECT_EQ(job.errorCaption(), QStringLiteral("Comparison Error"));
}

} // namespace

namespace {

// The copy buttons of the current row: kind, DBMS types (same, SQLite), a virtual table on one
// side, marks of either list and the row pair's marks.
struct CopyRowCase
{
    const char* name;
    int kind;
    int leftDb;
    int rightDb;
    int leftObject;
    int rightObject;
    // Whether either list has marked rows. This is separate from the two mark values further down,
    // which belong to the current row pair.
    bool leftMarked;
    bool rightMarked;
    int row;
    int leftMark;
    int rightMark;
    bool toLeft;
    bool toRight;
};

class DiffCopyRowButtons : public testing::TestWithParam<CopyRowCase>
{
};

// Marked rows decide before the current pair does: with marks on the left, only copying to the
// right is possible, even if the current pair is identical. Without marks, the pair's own marks
// decide.
TEST_P(DiffCopyRowButtons, FollowKindMarksAndPair)
{
    const CopyRowCase& c = GetParam();
    KQCopyRowButtonsInput in;
    in.kind = c.kind;
    in.leftDbType = c.leftDb;
    in.rightDbType = c.rightDb;
    in.leftObjectKind = c.leftObject;
    in.rightObjectKind = c.rightObject;
    in.leftMarked = c.leftMarked;
    in.rightMarked = c.rightMarked;
    in.row = c.row;
    // Fixed for all cases, so rows 0 to 9 exist. Row 10 is the first one past the end and -1 means
    // no current row; both switch the buttons off.
    in.rowCount = 10;
    in.leftMark = c.leftMark;
    in.rightMark = c.rightMark;
    const KQCopyRowButtons b = KQDiffCopyRowButtons(in);
    EXPECT_EQ(b.copyToLeft, c.toLeft);
    EXPECT_EQ(b.copyToRight, c.toRight);
}

// Short names that keep each case of the table below to one or two lines.
constexpr int kPg = KQ_DB_POSTGRESQL;
constexpr int kLite = KQ_DB_SQLITE;
constexpr int kMy = KQ_DB_MYSQL;
constexpr int kT = KQ_OBJ_TABLE;
constexpr int kV = KQ_OBJ_VIRTUALTABLE;
constexpr int kD = KQ_MARK_DIFFERENT;
constexpr int kO = KQ_MARK_THIS_SIDE_ONLY;
constexpr int kP = KQ_MARK_PLACEHOLDER;

// A pair can be copied if both rows differ, if one side has the row and the other a placeholder,
// or if both rows exist on their own side only. A different row beside a one-sided row gives
// nothing. For data and structure a virtual side cannot be copied into, but the index case with a
// virtual right side keeps both buttons. Queries and packages give none, even with marked rows.
INSTANTIATE_TEST_SUITE_P(
    Rules, DiffCopyRowButtons,
    testing::Values(
        CopyRowCase{"DataDifferent", 4, kPg, kPg, kT, kT, false, false, 2, kD, kD, true, true},
        CopyRowCase{"DataAcrossDbms", 4, kLite, kMy, kT, kT, false, false, 2, kD, kD, true, true},
        CopyRowCase{"DataLeftOnly", 4, kPg, kPg, kT, kT, false, false, 2, kO, kP, true, true},
        CopyRowCase{"DataRightOnly", 4, kPg, kPg, kT, kT, false, false, 2, kP, kO, true, true},
        CopyRowCase{"DataBothOnly", 4, kPg, kPg, kT, kT, false, false, 2, kO, kO, true, true},
        CopyRowCase{"DataIdentical", 4, kPg, kPg, kT, kT, false, false, 2, 0, 0, false, false},
        CopyRowCase{"DataEdited", 4, kPg, kPg, kT, kT, false, false, 2, 999000, 999000, false,
                    false},
        CopyRowCase{"DataMixedPair", 4, kPg, kPg, kT, kT, false, false, 2, kD, kO, false, false},
        CopyRowCase{"DataNoRow", 4, kPg, kPg, kT, kT, false, false, -1, kD, kD, false, false},
        CopyRowCase{"DataPastTheRows", 4, kPg, kPg, kT, kT, false, false, 10, kD, kD, false, false},
        CopyRowCase{"DataVirtualRight", 4, kPg, kPg, kT, kV, false, false, 2, kD, kD, true, false},
        CopyRowCase{"DataVirtualLeft", 4, kPg, kPg, kV, kT, false, false, 2, kD, kD, false, true},
        CopyRowCase{"LeftMarksCopyRight", 4, kPg, kPg, kT, kT, true, false, 2, 0, 0, false, true},
        CopyRowCase{"LeftMarksVirtualRight", 4, kPg, kPg, kT, kV, true, false, 2, kD, kD, false,
                    false},
        CopyRowCase{"RightMarksCopyLeft", 4, kPg, kPg, kT, kT, false, true, 2, 0, 0, true, false},
        CopyRowCase{"RightMarksVirtualLeft", 4, kPg, kPg, kV, kT, false, true, 2, kD, kD, false,
                    false},
        CopyRowCase{"StructureDifferent", 0, kPg, kPg, kT, kT, false, false, 2, kD, kD, true, true},
        CopyRowCase{"StructureLeftOnly", 0, kMy, kMy, kT, kT, false, false, 2, kO, kP, true, true},
        CopyRowCase{"StructureSqlite", 0, kLite, kLite, kT, kT, false, false, 2, kD, kD, false,
                    false},
        CopyRowCase{"StructureAcrossDbms", 0, kPg, kMy, kT, kT, false, false, 2, kD, kD, false,
                    false},
        CopyRowCase{"StructureVirtualRight", 0, kPg, kPg, kT, kV, false, false, 2, kD, kD, true,
                    false},
        CopyRowCase{"StructureTablesGroup", 0, kPg, kPg, KQ_OBJ_TABLES, KQ_OBJ_VIEW, false, false,
                    2, kD, kD, true, false},
        CopyRowCase{"StructureLeftMarks", 0, kPg, kPg, kT, kT, true, false, 2, 0, 0, false, true},
        CopyRowCase{"StructureLeftMarksVirtualRight", 0, kPg, kPg, kT, kV, true, false, 2, 0, 0,
                    false, false},
        CopyRowCase{"StructureIdentical", 0, kPg, kPg, kT, kT, false, false, 2, 0, 0, false, false},
        CopyRowCase{"PrimaryKeyDifferent", 1, kPg, kPg, kT, kT, false, false, 2, kD, kD, true,
                    true},
        CopyRowCase{"PrimaryKeyAcrossDbms", 1, kLite, kPg, kT, kT, false, false, 2, kO, kP, true,
                    true},
        CopyRowCase{"PrimaryKeyMixedPair", 1, kPg, kPg, kT, kT, false, false, 2, kD, kO, false,
                    false},
        CopyRowCase{"IndexMarkedLeft", 2, kPg, kPg, kT, kT, true, false, 2, kD, kD, false, true},
        CopyRowCase{"IndexBothOnly", 2, kMy, kMy, kT, kT, false, false, 2, kO, kO, true, true},
        CopyRowCase{"IndexVirtualRight", 2, kPg, kPg, kT, kV, false, false, 2, kD, kD, true, true},
        CopyRowCase{"ForeignKeyDifferent", 3, kPg, kPg, kT, kT, false, false, 2, kD, kD, true,
                    true},
        CopyRowCase{"ForeignKeySqlite", 3, kLite, kLite, kT, kT, false, false, 2, kP, kO, true,
                    true},
        CopyRowCase{"ProcedureDifferent", 5, kPg, kPg, kT, kT, false, false, 2, kD, kD, true, true},
        CopyRowCase{"ProcedureAcrossDbms", 5, kPg, kMy, kT, kT, false, false, 2, kD, kD, false,
                    false},
        CopyRowCase{"ProcedureRightMarks", 5, kMy, kMy, kT, kT, false, true, 2, 0, 0, true, false},
        CopyRowCase{"QueryNever", 6, kPg, kPg, kT, kT, false, false, 2, kD, kD, false, false},
        CopyRowCase{"PackageNever", 7, kPg, kPg, kT, kT, true, false, 2, kD, kD, false, false}),
    [](const testing::TestParamInfo<CopyRowCase>& info) { return info.param.name; });

} // namespace

// Counts of rows beyond what 32 bits hold (a pair of 3-billion-row tables) pass through the
// bar, its texts and the run's status texts whole.
struct BigCountCase
{
    const char* name;
    std::int64_t left;
    std::int64_t right;
};

class BigCounts : public testing::TestWithParam<BigCountCase>
{
};

// Checks proportions instead of exact positions, so the same bounds serve each pair of counts,
// however uneven the two sides are.
TEST_P(BigCounts, BarAndTextsKeepTheWholeCount)
{
    const BigCountCase& c = GetParam();
    const KQCompareBarScale scale = KQScaleProgress(c.left, c.right);
    EXPECT_FALSE(scale.busy);
    // Once there are more than 256 items, d is at least 2 and the range lies between 129 and 257.
    // The low end is reached at 257 items: 257 / 2 + 1 = 129.
    EXPECT_GE(scale.range, 129);
    EXPECT_LE(scale.range, 257);
    const std::int64_t all = c.left + c.right;
    // The bar moves steadily: near its end once every row is done, never past it, and half
    // way at half the rows (a count cut to 32 bits would put it anywhere).
    const std::int64_t end = KQProgressPosition(scale, all);
    // The bar moves once per d + 1 items while the range is made with d, so the last position may
    // fall a little short of the range.
    EXPECT_GE(end, scale.range - 2);
    EXPECT_LE(end, scale.range);
    // Ten times the rows must stop exactly at the range, which also shows that the larger product
    // is not cut.
    EXPECT_EQ(KQProgressPosition(scale, 10 * all), scale.range);
    const std::int64_t half = KQProgressPosition(scale, all / 2);
    // Both positions are rounded down, so half the rows may land one position to either side of
    // half the end.
    EXPECT_GE(half, end / 2 - 1);
    EXPECT_LE(half, end / 2 + 1);
    EXPECT_EQ(KQCompletedFromText(c.left), QStringLiteral("is Completed from %1").arg(c.left));
    EXPECT_TRUE(KQComparedFromPackageText(c.left - 1, c.left)
                    .contains(QString::number(c.left - 1)));
    KQDataCompareResult result;
    result.side[1].tableName = QStringLiteral("t");
    result.side[1].rowsRead = c.right;
    EXPECT_EQ(result.StatusText(1), QStringLiteral("t  - %1 records").arg(c.right));
    AtomicCompareProgress progress;
    progress.SetPogressRange(c.left, c.right);
    // Each quarter fits in 32 bits, but their sum does not: four steps of 1,250,000,000 make
    // 5,000,000,000. This tests the adding up and not only the passing of one large value.
    for (int i = 0; i < 4; ++i) {
        progress.PogressStepLeft(c.left / 4);
        progress.AddDifferenceAmount(c.left / 4);
    }
    // Dividing and multiplying again gives what the four steps really added, even for a count that
    // 4 does not divide.
    EXPECT_EQ(progress.leftDone.load(), c.left / 4 * 4);
    EXPECT_EQ(progress.differences.load(), c.left / 4 * 4);
    EXPECT_EQ(progress.leftRange.load(), c.left);
}

// The first pair starts at 2^31, one more than a signed 32-bit number holds, and the second is
// beyond the unsigned limit as well. The third has one large side and one tiny one, so a cut in
// either the single count or the sum would show.
INSTANTIATE_TEST_SUITE_P(
    Compare, BigCounts,
    testing::Values(BigCountCase{"JustPastInt32", std::int64_t(1) << 31, (std::int64_t(1) << 31) + 7},
                    BigCountCase{"PastUint32", std::int64_t(5000000000), std::int64_t(4999999999)},
                    BigCountCase{"OneSideSmall", std::int64_t(3000000000), 17}),
    KQ_PARAM_NAME(BigCountCase, name));
