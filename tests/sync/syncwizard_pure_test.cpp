// The synchronization wizard's data rules without a database: the strategy file's bytes and
// how each kind of line acts on the wizard, the Start buttons' state, and the schedule's
// decisions at given times.

#include "flows/syncschedule.h"
#include "flows/syncstrategy.h"
#include "flows/syncwizardrun.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

QString L(const char* s)
{
    return QString::fromUtf8(s);
}

// The wizard as far as a strategy reaches it: nine boxes and the rows of its list.
struct Wizard : KQSyncStrategySink
{
    // The index is the KQSyncStrategyKey value, so the start reads "110101001", with to the left
    // at 7 and to the right at 8. The mix of values lets a test see which boxes a load touched.
    bool boxes[9] = {true, true, false, true, false, true, false, false, true};
    QList<KQComparisonStrategyPair> rows;
    // C is missing on the left, B and Müller on the right, so a name can be known on one side and
    // unknown on the other.
    QStringList leftNames{L("A"), L("B"), L("Müller"), L("a////b")};
    QStringList rightNames{L("A"), L("C"), L("a////b")};

    // Rows start checked with names no strategy in these tests uses, such as "L0" and "R0", so a
    // row that a load left alone shows itself.
    explicit Wizard(int rowCount = 3)
    {
        for (int i = 0; i < rowCount; ++i)
            rows.append({true, QStringLiteral("L%1").arg(i), QStringLiteral("R%1").arg(i)});
    }
    // Only a true value clears the opposite direction; a false one leaves the other box as it is.
    // So one true and one false direction line give the same result in either order.
    void setting(KQSyncStrategyKey key, bool value) override
    {
        const int i = static_cast<int>(key);
        boxes[i] = value;
        // The direction boxes exclude each other when one is set.
        if (value && key == KQSyncStrategyKey::DirectionToLeft)
            boxes[int(KQSyncStrategyKey::DirectionToRight)] = false;
        if (value && key == KQSyncStrategyKey::DirectionToRight)
            boxes[int(KQSyncStrategyKey::DirectionToLeft)] = false;
    }
    // Blanks the names but keeps the checks, so rows the file does not fill are still checked
    // here; endPairs clears those.
    void beginPairs() override
    {
        for (KQComparisonStrategyPair& r : rows)
            r = {r.checked, QString(), QString()};
    }
    void pair(int row, const KQComparisonStrategyPair& loaded) override
    {
        if (row >= rows.size())
            return; // the list does not grow
        // Works on a copy because marking changes the pair: a name absent from its side gets "
        // (not exist)" and the pair loses its check, while an empty name stays unmarked.
        KQComparisonStrategyPair p = loaded;
        KQMarkStrategyPair(&p, leftNames, rightNames);
        rows[row] = p;
    }
    // The count is the number of pairs read: 1 of 3 leaves row 0 alone and unchecks rows 1 and 2.
    // A count above the number of rows changes nothing. A file without a pairs line must not lead
    // here, or all rows would lose their checks.
    void endPairs(int count) override
    {
        for (int row = count; row < rows.size(); ++row)
            rows[row].checked = false;
    }
    std::string Boxes() const
    {
        std::string out;
        for (bool b : boxes)
            out += b ? '1' : '0';
        return out;
    }
    std::string Rows() const
    {
        std::string out;
        for (const KQComparisonStrategyPair& p : rows)
            out += (p.checked ? "+" : "-") + p.left.toStdString() + "|" + p.right.toStdString() +
                   ";";
        return out;
    }
};

// The expected bytes, spelling and doubled carriage returns included. An empty name is written as
// "<>", ü as two UTF-8 bytes, and a blank line stands before the closing tag. Tests below also cut
// this text at its markers, such as "   <Delete" and "   <-<B>", so its blanks matter to them.
const char kGolden[] = "<Sinchronization Strategy>\r\r\n"
                       " <Synchronization Setting>\r\r\n"
                       "   <Insert actions:true>\r\r\n"
                       "   <Update actions:false>\r\r\n"
                       "   <Delete actions:true>\r\r\n"
                       "   <Execute Immediately:false>\r\r\n"
                       "   <Ignore Errors:false>\r\r\n"
                       "   <Up First Error:true>\r\r\n"
                       "   <All Errors:false>\r\r\n"
                       "   <Direction To Left:true>\r\r\n"
                       "   <Direction To Right:false>\r\r\n"
                       " </Synchronization Setting>\r\r\n"
                       " <Pairs>\r\r\n"
                       "   <+<A> <A>>\r\r\n"
                       "   <-<B> <>>\r\r\n"
                       "   <-<M\xc3\xbcller> <C>>\r\r\n"
                       " </Pairs>\r\r\n"
                       "\r\r\n"
                       "</Sinchronization Strategy>\r\r\n";

KQSyncStrategy GoldenStrategy()
{
    KQSyncStrategy s;
    // Same order as the setting lines in kGolden; the two must change together.
    const bool values[9] = {true, false, true, false, false, true, false, true, false};
    for (int i = 0; i < 9; ++i)
        s.settings[i] = values[i];
    s.pairs = {{true, L("A"), L("A")}, {false, L("B"), QString()}, {false, L("Müller"), L("C")}};
    return s;
}

TEST(SyncStrategyFile, WritesTheFileBytesAndReadsTheSameBack)
{
    const QByteArray bytes = KQWriteSyncStrategy(GoldenStrategy());
    EXPECT_EQ(bytes, QByteArray(kGolden));
    Wizard w;
    KQReadSyncStrategy(bytes, w);
    // All nine settings come from the file, so the digits equal the values in GoldenStrategy
    // whatever the start was.
    EXPECT_EQ(w.Boxes(), "101001010");
    EXPECT_EQ(w.Rows(), "+A|A;-B|;-Müller|C;");
}

struct LoadCase
{
    // Becomes part of the test's name, so it has to be unique and made of letters and digits.
    const char* name;
    QByteArray file;
    std::string boxes; // after the load (start: 110101001)
    std::string rows;  // after the load (start: +L0|R0;+L1|R1;+L2|R2;)
};

void PrintTo(const LoadCase& c, std::ostream* os)
{
    *os << c.name;
}

class SyncStrategyLoad : public testing::TestWithParam<LoadCase>
{
};

// ValueCaseAndBlanks shows that blanks and case are ignored: "TRUE" turns the third digit on,
// while "yes" is not true and turns the first off, so 110101001 becomes 011101001.
// MalformedPairLineEndsTheLoad keeps the pair read before the bad line; the Delete line after it
// no longer acts.
TEST_P(SyncStrategyLoad, LinesActOnTheWizard)
{
    Wizard w;
    KQReadSyncStrategy(GetParam().file, w);
    EXPECT_EQ(w.Boxes(), GetParam().boxes);
    EXPECT_EQ(w.Rows(), GetParam().rows);
}

// "////" hides the rest of a line at its start or after a setting, but inside a name it is text. A
// hidden pair takes no row, so the next pair moves up. In Latin1Name the byte FC is not valid
// UTF-8, and the name is read as Latin-1. Once pairs are read, rows without a pair end up blank
// and unchecked.
INSTANTIATE_TEST_SUITE_P(
    Cases, SyncStrategyLoad,
    testing::Values(
        LoadCase{"LfOnly",
                 "   <Delete actions:true>\n <Pairs>\n   <+<A> <A>>\n </Pairs>\n",
                 "111101001", "+A|A;-|;-|;"},
        LoadCase{"CrLf",
                 "   <Insert actions:false>\r\n <Pairs>\r\n   <-<B> <C>>\r\n",
                 "010101001", "-B|C;-|;-|;"},
        LoadCase{"Latin1Name", "<Pairs>\n <Pairs>\n   <-<M\xfcller> <A>>\n", "110101001",
                 "-Müller|A;-|;-|;"},
        LoadCase{"UnknownNamesAreMarkedAndUnchecked", " <Pairs>\n   <+<T1> <C>>\n",
                 "110101001", "-T1 (not exist)|C;-|;-|;"},
        LoadCase{"ValueCaseAndBlanks", "   <Delete actions:  TRUE  >\n   <Insert actions:yes>\n",
                 "011101001", "+L0|R0;+L1|R1;+L2|R2;"},
        LoadCase{"CommentLineAmongSettings", "////   <Delete actions:true>\n", "110101001",
                 "+L0|R0;+L1|R1;+L2|R2;"},
        LoadCase{"IndentedCommentLine", "   ////   <Direction To Left:true>\n", "110101001",
                 "+L0|R0;+L1|R1;+L2|R2;"},
        LoadCase{"CommentLaterInASettingLine",
                 "   <Direction To Left:true>  //// <Direction To Right:true>\n", "110101010",
                 "+L0|R0;+L1|R1;+L2|R2;"},
        LoadCase{"CommentAmongPairsTakesNoRow",
                 " <Pairs>\n   <+<A> <A>>\n////   <+<B> <C>>\n   <-<B> <C>>\n", "110101001",
                 "+A|A;-B|C;-|;"},
        LoadCase{"NameWithSlashesStaysWhole", " <Pairs>\n   <+<a////b> <a////b>>\n",
                 "110101001", "+a////b|a////b;-|;-|;"},
        LoadCase{"MalformedPairLineEndsTheLoad",
                 " <Pairs>\n   <+<A> <A>>\n   <+<B> C>\n   <+<A> <A>>\n   <Delete actions:true>\n",
                 "110101001", "+A|A;-|;-|;"},
        LoadCase{"PairsBeyondTheRowsAreIgnored",
                 " <Pairs>\n   <+<A> <A>>\n   <-<A> <A>>\n   <-<A> <A>>\n   <+<A> <A>>\n",
                 "110101001", "+A|A;-A|A;-A|A;"},
        LoadCase{"NoPairsLineLeavesTheRows", "   <Update actions:false>\n", "100101001",
                 "+L0|R0;+L1|R1;+L2|R2;"},
        LoadCase{"EndLineBeforeThePairs", "</Comparison Strategy>\n <Pairs>\n   <+<A> <A>>\n",
                 "110101001", "+L0|R0;+L1|R1;+L2|R2;"},
        LoadCase{"EmptyFile", "", "110101001", "+L0|R0;+L1|R1;+L2|R2;"}),
    [](const testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

// The data sources go into lines a reader of an earlier version skips: it reads the same
// settings and pairs; the golden file of that version names none.
TEST(SyncStrategyFile, DataSourcesAreNamedInLinesAnEarlierReaderSkips)
{
    KQSyncStrategy s = GoldenStrategy();
    s.leftSource = L("Test copy");
    s.rightSource = L("Production");
    const QByteArray bytes = KQWriteSyncStrategy(s);
    EXPECT_TRUE(bytes.startsWith("<Sinchronization Strategy>\r\r\n <Data Sources>\r\r\n"
                                 "   <Left Data Source:Test copy>\r\r\n"
                                 "   <Right Data Source:Production>\r\r\n"
                                 " </Data Sources>\r\r\n <Synchronization Setting>\r\r\n"));
    Wizard w;
    KQReadSyncStrategy(bytes, w);
    EXPECT_EQ(w.Boxes(), "101001010");
    EXPECT_EQ(w.Rows(), "+A|A;-B|;-Müller|C;");
    const KQSyncStrategySources named = KQReadSyncStrategySources(bytes);
    EXPECT_TRUE(named.named);
    EXPECT_EQ(named.left, L("Test copy"));
    EXPECT_EQ(named.right, L("Production"));
    EXPECT_FALSE(KQReadSyncStrategySources(QByteArray(kGolden)).named);
    EXPECT_TRUE(KQSyncStrategyRefusal(bytes).isEmpty());
    // A source name sits inside angle brackets as a pair name does, so '>' in it is refused by the
    // same check.
    s.rightSource = L("a>b");
    EXPECT_EQ(KQSyncStrategyUnwritableName(s), L("a>b"));
}

// Only a whole synchronization strategy loads; anything else is refused before it acts.
TEST(SyncStrategyFile, FilesThatAreNoStrategyAreRefused)
{
    const QByteArray golden(kGolden);
    // The replacement hits the opening and the closing line, so the file is whole and refused for
    // its kind alone.
    QByteArray comparison = golden;
    comparison.replace("Sinchronization Strategy", "Comparison Strategy");
    QByteArray noDelete = golden;
    noDelete.replace("   <Delete actions:true>\r\r\n", "");
    // The binary bytes carry an explicit length of 10 because a zero byte would end the literal
    // early, and "\x7f" stands apart so that the E of "ELF" is not read as a hex digit.
    // CutInsideTheSettings keeps the Insert and Update lines, so Delete is the first one reported.
    const struct
    {
        const char* name;
        QByteArray bytes;
        const char* why; // empty: loads
    } cases[] = {
        {"Golden", golden, ""},
        {"GoldenWithComments", "//// saved by hand\n" + golden, ""},
        {"Empty", "", "it is empty"},
        {"Binary", QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0", 10), "does not begin with"},
        {"Comparison", comparison, "comparison strategy"},
        {"CutInsideTheSettings", golden.left(golden.indexOf("   <Delete")),
         "\"Delete actions\" is missing"},
        {"ASettingMissing", noDelete, "\"Delete actions\" is missing"},
        {"CutInsideThePairs", golden.left(golden.indexOf("   <-<B>")), "cut short"},
        {"NoPairs", golden.left(golden.indexOf(" <Pairs>")) + "</Sinchronization Strategy>\r\r\n",
         "no pair list"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString why = KQSyncStrategyRefusal(c.bytes);
        if (!*c.why) {
            EXPECT_TRUE(why.isEmpty()) << why.toStdString();
            continue;
        }
        EXPECT_TRUE(why.startsWith(L("The file is not a synchronization strategy: ")))
            << why.toStdString();
        EXPECT_TRUE(why.contains(L(c.why))) << why.toStdString();
    }
}

// A pair name a line cannot carry is refused: '<' and '>' end its field, a line break its line
// (the pairs after it would shift by one when the file is read back).
TEST(SyncStrategyFile, NamesALineCannotCarryCannotBeWritten)
{
    const struct
    {
        const char* left;
        const char* right;
        // Null means both names can be written, and the check then returns a null string.
        const char* refused;
    } cases[] = {{"a<b", "x", "a<b"},   {"x", "c>d", "c>d"},     {"fine", "fine", nullptr},
                 {"a\nb", "x", "a\nb"}, {"x", "c\r\nd", "c\r\nd"}, {"e\rf", "x", "e\rf"}};
    for (const auto& c : cases) {
        KQSyncStrategy s;
        // The bad pair is second and unchecked: the check has to go through the whole list and
        // both sides.
        s.pairs = {{true, L("ok"), L("ok")}, {false, L(c.left), L(c.right)}};
        const QString refused = KQSyncStrategyUnwritableName(s);
        if (c.refused)
            EXPECT_EQ(refused, L(c.refused));
        else
            EXPECT_TRUE(refused.isNull()) << refused.toStdString();
    }
}

struct StartCase
{
    const char* name;
    std::vector<KQSyncPairRow> rows;
    bool direction;
    bool scheduling;
    bool start;
    bool runScheduling;
};

void PrintTo(const StartCase& c, std::ostream* os)
{
    *os << c.name;
}

class SyncStartState : public testing::TestWithParam<StartCase>
{
};

TEST_P(SyncStartState, ButtonsFollowRowsDirectionAndScheduling)
{
    const StartCase& c = GetParam();
    const KQSyncStartState s = KQSyncWizardStartState(c.rows, c.direction, c.scheduling);
    EXPECT_EQ(s.start, c.start);
    EXPECT_EQ(s.runScheduling, c.runScheduling);
}

// Start needs a direction and at least one checked row with both names present; a name marked
// "(not exist)" counts as absent. Run Scheduling needs Start's conditions and scheduling on. In
// OneGoodAmongBad the row with D suffices.
INSTANTIATE_TEST_SUITE_P(
    Cases, SyncStartState,
    testing::Values(
        StartCase{"CheckedPairAndDirection", {{true, L("A"), L("A")}}, true, false, true, false},
        StartCase{"WithScheduling", {{true, L("A"), L("A")}}, true, true, true, true},
        StartCase{"NoDirection", {{true, L("A"), L("A")}}, false, true, false, false},
        StartCase{"NothingChecked", {{false, L("A"), L("A")}}, true, true, false, false},
        StartCase{"OneSidedRow", {{true, L("A"), QString()}}, true, true, false, false},
        StartCase{"NotExistingName", {{true, L("A"), L("B (not exist)")}}, true, false, false,
                  false},
        StartCase{"OneGoodAmongBad",
                  {{true, QString(), L("B")}, {false, L("C"), L("C")}, {true, L("D"), L("D")}},
                  true, false, true, false},
        StartCase{"NoRows", {}, true, true, false, false}),
    [](const testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

QDateTime At(const char* text)
{
    return QDateTime::fromString(L(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

TEST(SyncSchedule, TicksBeforeAtAndAfterTheStart)
{
    // A start is due strictly after its second: at 10:00:00 the tick still answers KeepAlive, at
    // 10:00:01 Start. A start years in the past is still due.
    const struct
    {
        const char* start;
        const char* now;
        KQSyncSchedule::Tick tick;
    } cases[] = {
        {"2026-12-15 10:00:00", "2026-12-15 09:59:59", KQSyncSchedule::Tick::KeepAlive},
        {"2026-12-15 10:00:00", "2026-12-15 10:00:00", KQSyncSchedule::Tick::KeepAlive},
        {"2026-12-15 10:00:00", "2026-12-15 10:00:01", KQSyncSchedule::Tick::Start},
        {"2020-01-01 00:00:00", "2026-12-15 10:00:00", KQSyncSchedule::Tick::Start},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " at " + c.now);
        KQSyncSchedule schedule;
        const QDateTime now = At(c.now);
        schedule.SetClock([now] { return now; });
        EXPECT_EQ(schedule.OnTick(), KQSyncSchedule::Tick::Nothing);
        schedule.Arm(At(c.start).date(), At(c.start).time());
        EXPECT_EQ(schedule.OnTick(), c.tick);
        // Once disarmed, even an overdue start gives Nothing.
        schedule.Disarm();
        EXPECT_EQ(schedule.OnTick(), KQSyncSchedule::Tick::Nothing);
    }
}

TEST(SyncSchedule, AfterARunThePeriodFromNowOrTheEnd)
{
    // The period counts from the clock after the run, not from the planned start: armed for
    // 09:00:00 and run at 10:00:00, 30 seconds give 10:00:30. 23:59:59 runs over midnight to the
    // next day. A zero or an invalid period ends the schedule.
    const struct
    {
        QTime period;
        KQSyncSchedule::After after;
        const char* next;
    } cases[] = {
        {QTime(0, 0, 30), KQSyncSchedule::After::Rearmed, "2026-12-15 10:00:30"},
        {QTime(23, 59, 59), KQSyncSchedule::After::Rearmed, "2026-12-16 09:59:59"},
        {QTime(1, 2, 3), KQSyncSchedule::After::Rearmed, "2026-12-15 11:02:03"},
        {QTime(0, 0, 0), KQSyncSchedule::After::Ended, nullptr},
        {QTime(), KQSyncSchedule::After::Ended, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.period.toString().toStdString());
        KQSyncSchedule schedule;
        QDateTime now = At("2026-12-15 10:00:00");
        // Captured by reference, so the assignments to now below move the schedule's clock.
        schedule.SetClock([&now] { return now; });
        schedule.Arm(At("2026-12-15 09:00:00"));
        ASSERT_EQ(schedule.OnTick(), KQSyncSchedule::Tick::Start);
        EXPECT_EQ(schedule.AfterRun(c.period), c.after);
        EXPECT_EQ(schedule.Armed(), c.next != nullptr);
        if (!c.next)
            continue;
        EXPECT_EQ(schedule.NextStart(), At(c.next));
        EXPECT_EQ(schedule.NextStartText().toStdString(),
                  At(c.next).toString(QStringLiteral("yyyy MM dd HH:mm:ss")).toStdString());
        // The next run starts on the first tick after the next start, not on it.
        now = At(c.next);
        EXPECT_EQ(schedule.OnTick(), KQSyncSchedule::Tick::KeepAlive);
        now = now.addSecs(1);
        EXPECT_EQ(schedule.OnTick(), KQSyncSchedule::Tick::Start);
    }
}

TEST(SyncSchedule, NextStartTextFormat)
{
    KQSyncSchedule schedule;
    // Single-digit parts show that leading zeros are kept. Arming is enough for the text; no clock
    // is set.
    schedule.Arm(At("2026-03-04 05:06:07"));
    EXPECT_EQ(schedule.NextStartText(), L("2026 03 04 05:06:07"));
}

} // namespace
