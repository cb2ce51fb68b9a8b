/*
 * Checks the comparison strategy reader and writer through sinks, and the scheduler that repeats a
 * comparison run. KQReadComparisonStrategy hands what it finds to a KQComparisonStrategySink:
 * setting() for a key with its value, and for the pairs beginPairs(), pair() with a running row
 * number and endPairs() with the count. Wizard is a sink that starts with three filled rows, so a
 * case shows both what a load changes and what it leaves; Collect gathers the same calls into a
 * strategy that can be written again. The scheduler cases pass fixed times in place of a clock, so
 * nothing has to wait.
 */
#include "compare/comparisonstrategy.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <ostream>
#include <string>

namespace {

// The wizard as far as a strategy reaches it: boxes, profile bits, report, rows.
struct Wizard : KQComparisonStrategySink
{
    int boxes[5] = {0, 0, 0, 0, 1}; // structures, primary, foreign, index, data
    // Starts with bit 24 set, in step with boxes[4] being 1, so a load case can tell a kept value
    // from a cleared one in both places.
    unsigned profile = 1u << 24;
    bool xml = false;
    QString edit = QStringLiteral("old.xml");
    QList<KQComparisonStrategyPair> rows;
    QStringList leftNames{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("Müller")};
    QStringList rightNames{QStringLiteral("A"), QStringLiteral("C")};
    // Log of the calls in their order: "a0;" to "a4;" for the five aspects, "begin;" and
    // "end<count>;" for the pairs. The report settings leave no trace here.
    QString calls;

    // Three checked rows, L0|R0 to L2|R2, so that a file can bring fewer pairs than there are
    // rows, or more.
    Wizard()
    {
        for (int i = 0; i < 3; ++i)
            rows.append({true, QStringLiteral("L%1").arg(i), QStringLiteral("R%1").arg(i)});
    }
    void setting(KQStrategyKey key, const QString& value) override
    {
        // An int because there are three outcomes: 1 for true, 0 for false and a negative number
        // for text that is neither, such as "yes".
        const int b = KQStrategyBoolValue(value);
        int index = -1;
        switch (key) {
        case KQStrategyKey::Structures: index = 0; break;
        case KQStrategyKey::PrimaryKeys: index = 1; break;
        case KQStrategyKey::ForeignKeys: index = 2; break;
        case KQStrategyKey::Indexes: index = 3; break;
        case KQStrategyKey::Data: index = 4; break;
        case KQStrategyKey::ReportToXml:
            if (b >= 0)
                xml = b == 1;
            break;
        case KQStrategyKey::FileName: edit = value; break;
        default: break;
        }
        if (index >= 0) {
            if (b >= 0)
                boxes[index] = b;
            // Box and bit part ways on an unreadable value: the box keeps its state, but the bit
            // is cleared since b is not 1. For data with "yes", boxes[4] stays 1 while bit 24 goes
            // to 0.
            const unsigned bit = index == 4 ? 1u << 24 : 1u << index;
            profile = b == 1 ? (profile | bit) : (profile & ~bit);
            calls += QStringLiteral("a%1;").arg(index);
        }
    }
    void beginPairs() override
    {
        // The names go but the checks stay; pair() overwrites the rows it reaches, and endPairs()
        // unchecks the rest.
        for (auto& r : rows) {
            r.left.clear();
            r.right.clear();
        }
        calls += QStringLiteral("begin;");
    }
    void pair(int row, const KQComparisonStrategyPair& p) override
    {
        // Marked on a copy, since the argument is const. The case-insensitive lookup takes over
        // the spelling of the list ("a" becomes "A"); a name in neither spelling gets " (not
        // exist)" and the row loses its check.
        KQComparisonStrategyPair m = p;
        // Names as a DBMS that reads them without regard to letter case takes them (SQLite).
        KQMarkStrategyPair(&m, leftNames, rightNames, Qt::CaseInsensitive, Qt::CaseInsensitive);
        // Relies on rows arriving in order from 0: with three rows, a fourth pair has row 3, which
        // is just the end of the list, where insert() may still put it.
        if (row >= rows.size())
            rows.insert(row, m);
        else
            rows[row] = m;
    }
    void endPairs(int count) override
    {
        // With one pair loaded into three rows, rows 1 and 2 are unchecked; beginPairs() has
        // already emptied them, so they print as "-|;".
        for (int i = count; i < rows.size(); ++i)
            rows[i].checked = false;
        calls += QStringLiteral("end%1;").arg(count);
    }
    // One string for the whole list, a row being its check sign, left name, bar, right name and
    // semicolon, as in "+A|A;".
    QString rowsText() const
    {
        QString s;
        for (const auto& r : rows)
            s += (r.checked ? QStringLiteral("+") : QStringLiteral("-")) + r.left + QLatin1Char('|') +
                 r.right + QLatin1Char(';');
        return s;
    }
};

// Leaves the primary and foreign key settings at their defaults and gives the second pair no right
// name, so the golden text also covers false values and an empty field.
KQComparisonStrategy edgeStrategy()
{
    KQComparisonStrategy s;
    s.structures = true;
    s.indexes = true;
    s.data = true;
    s.reportToXml = true;
    s.fileName = QStringLiteral("/tmp/reports/r.xml");
    s.pairs = {{true, QStringLiteral("A"), QStringLiteral("A")}, {false, QStringLiteral("B"), QString()}};
    return s;
}

// The exact bytes for edgeStrategy(). Lines end in CR CR LF, and the key spellings, "structute"
// among them, are part of the format: changing either here or in the writer breaks the comparison.
const char kGolden[] =
    "<Comparison Strategy>\r\r\n"
    " <Comparison Setting>\r\r\n"
    "   <compare structute:true>\r\r\n"
    "   <compare primary key:false>\r\r\n"
    "   <compare index:true>\r\r\n"
    "   <compare foreign key:false>\r\r\n"
    "   <compare data:true>\r\r\n"
    " </Comparison Setting>\r\r\n"
    " <Report Setting>\r\r\n"
    "   <Report to XML:true>\r\r\n"
    "   <File name:/tmp/reports/r.xml>\r\r\n"
    " </Report Setting>\r\r\n"
    " <Pairs>\r\r\n"
    "   <+<A> <A>>\r\r\n"
    "   <-<B> <>>\r\r\n"
    " </Pairs>\r\r\n"
    "\r\r\n"
    "</Comparison Strategy>\r\r\n";

// Reads the bytes back into a strategy (every setting taken as written).
struct Collect : KQComparisonStrategySink
{
    KQComparisonStrategy s;
    void setting(KQStrategyKey key, const QString& value) override
    {
        // Anything but a clear true counts as false here, unlike in Wizard, because the files read
        // into this sink come from the writer.
        const bool b = KQStrategyBoolValue(value) == 1;
        switch (key) {
        case KQStrategyKey::Structures: s.structures = b; break;
        case KQStrategyKey::PrimaryKeys: s.primaryKeys = b; break;
        case KQStrategyKey::ForeignKeys: s.foreignKeys = b; break;
        case KQStrategyKey::Indexes: s.indexes = b; break;
        case KQStrategyKey::Data: s.data = b; break;
        case KQStrategyKey::ReportToXml: s.reportToXml = b; break;
        case KQStrategyKey::FileName: s.fileName = value; break;
        default: break;
        }
    }
    void beginPairs() override {}
    void pair(int, const KQComparisonStrategyPair& p) override { s.pairs.append(p); }
    void endPairs(int) override {}
};

TEST(StrategyFile, GoldenBytesAndSaveLoadSaveIsStable)
{
    const QByteArray bytes = KQWriteComparisonStrategy(edgeStrategy());
    EXPECT_EQ(bytes, QByteArray(kGolden));
    // The way back starts from the bytes, so a setting that the reader drops shows up as a
    // difference in the second writing.
    Collect back;
    KQReadComparisonStrategy(bytes, back);
    EXPECT_EQ(KQWriteComparisonStrategy(back.s), bytes);
}

TEST(StrategyFile, SlashRunsInTheReportPathLoadBackAsTheSameFile)
{
    // Four slashes begin a comment in a strategy file, so the run cannot stand in the line as it
    // is. It comes back as one slash, which names the same file.
    KQComparisonStrategy s;
    s.fileName = QStringLiteral("reports////r.xml");
    Collect back;
    KQReadComparisonStrategy(KQWriteComparisonStrategy(s), back);
    EXPECT_EQ(back.s.fileName, QStringLiteral("reports/r.xml"));
}

struct UnwritableCase
{
    // Becomes the last part of the test's name, so it must be letters and digits.
    const char* name;
    const char* file;
    const char* left;
    const char* right;
    const char* expected; // null: writable
};

class StrategyUnwritable : public testing::TestWithParam<UnwritableCase>
{
};

// A name a file line cannot carry is refused before anything is written: '<' and '>' end a
// pair's field, a line break (LF or CR) ends the line, and the pairs after it would shift.
TEST_P(StrategyUnwritable, NamesALineCannotCarryAreRefused)
{
    const UnwritableCase& c = GetParam();
    KQComparisonStrategy s;
    s.fileName = QString::fromUtf8(c.file);
    // The first pair is in order, so the check has to go on past it to find the name in the
    // second.
    s.pairs = {{true, QStringLiteral("ok"), QStringLiteral("ok")},
               {true, QString::fromUtf8(c.left), QString::fromUtf8(c.right)}};
    // The result is the offending name itself, and an empty string when the strategy can be
    // written.
    EXPECT_EQ(KQStrategyUnwritableName(s), c.expected ? QString::fromUtf8(c.expected) : QString());
}

// Covers the path and both sides of a pair, with each kind of forbidden character. A tab is let
// through, as it neither ends a field nor a line.
INSTANTIATE_TEST_SUITE_P(
    Names, StrategyUnwritable,
    testing::Values(UnwritableCase{"Plain", "r.xml", "a", "b", nullptr},
                    UnwritableCase{"Path", "r<1>.xml", "a", "b", "r<1>.xml"},
                    UnwritableCase{"Left", "r.xml", "t>x", "b", "t>x"},
                    UnwritableCase{"Right", "r.xml", "a", "<b", "<b"},
                    UnwritableCase{"LineFeedInLeft", "r.xml", "t\nx", "b", "t\nx"},
                    UnwritableCase{"CarriageReturnInRight", "r.xml", "a", "b\r", "b\r"},
                    UnwritableCase{"LineBreakInPath", "r\r\n.xml", "a", "b", "r\r\n.xml"},
                    UnwritableCase{"TabIsWritable", "r.xml", "a\tb", "b", nullptr}),
    [](const testing::TestParamInfo<UnwritableCase>& tpi) { return std::string(tpi.param.name); });

// The refusal says which name and why, its line break shown as a picture.
TEST(StrategyUnwritable, RefusalNamesTheNameAndTheReason)
{
    // The line feed in the name appears as U+240A, so the message keeps to one line.
    EXPECT_EQ(KQStrategyRefusalText(QStringLiteral("a\nb")),
              QStringLiteral("The name 'a\u240Ab' contains a line break and cannot be saved in a "
                             "strategy file."));
    EXPECT_EQ(KQStrategyRefusalText(QStringLiteral("a<b")),
              QStringLiteral("The name 'a<b' contains '<' or '>' and cannot be saved in a "
                             "strategy file."));
    EXPECT_TRUE(KQStrategyNameProblem(QStringLiteral("a b")).isEmpty());
}

// Load table: the file's settings and pairs after a fixed head, and the wizard afterwards.
struct LoadCase
{
    const char* name;
    const char* text;
    int dataBox;     // "Compare data" afterwards
    bool dataBit;    // bit 24 afterwards
    const char* edit;
    const char* rows;
};

class StrategyLoad : public testing::TestWithParam<LoadCase>
{
};

TEST_P(StrategyLoad, LinesActOnTheWizard)
{
    const LoadCase& c = GetParam();
    Wizard w;
    KQReadComparisonStrategy(QByteArray(c.text), w);
    EXPECT_EQ(w.boxes[4], c.dataBox);
    EXPECT_EQ((w.profile & (1u << 24)) != 0, c.dataBit);
    EXPECT_EQ(w.edit, QString::fromUtf8(c.edit));
    EXPECT_EQ(w.rowsText(), QString::fromUtf8(c.rows));
}

// What rowsText() gives for a fresh Wizard; a case that expects it shows that the load never
// touched the pair list.
const char kRowsKept[] = "+L0|R0;+L1|R1;+L2|R2;";

// Most cases change one thing and expect the rest as it was. MalformedPairEndsLoading keeps the
// pair before the bad line, yet endPairs() still comes with count 1, hence the two unchecked empty
// rows. In Latin1Name the byte FC is no valid UTF-8 and is taken as the Latin-1 letter. In
// UnknownNameNotExist one unknown side is enough to uncheck the row.
INSTANTIATE_TEST_SUITE_P(
    Lines, StrategyLoad,
    testing::Values(
        LoadCase{"DataTrueCapitals", "   <compare data:TRUE>\n", 1, true, "old.xml", kRowsKept},
        LoadCase{"DataYesClearsBitOnly", "   <compare data:yes>\n", 1, false, "old.xml",
                 kRowsKept},
        LoadCase{"CommentAfterPath", "   <File name:reports/r.xml>////note\n", 1, true,
                 "reports/r.xml", kRowsKept},
        LoadCase{"LeadingBlanksOfValueGo", "   <File name:   a b >\n", 1, true, "a b ",
                 kRowsKept},
        LoadCase{"CommentLineSetting", "////   <compare data:false>\n", 1, true, "old.xml",
                 kRowsKept},
        LoadCase{"IndentedCommentLine", "   ////   <File name:x>\n", 1, true, "old.xml",
                 kRowsKept},
        // found, but its value is read from the key's columns: "ta:false" clears the bit only
        LoadCase{"KeyInTheMiddle", "xxx   <compare data:false>\n", 1, false, "old.xml",
                 kRowsKept},
        LoadCase{"CommentAmongPairs", " <Pairs>\n////   <+<A> <B>>\n   <+<A> <A>>\n", 1, true,
                 "old.xml", "+A|A;-|;-|;"},
        LoadCase{"MalformedPairEndsLoading",
                 " <Pairs>\n   <+<A> <A>>\n   <+<A>\n   <+<B> <C>>\n</Comparison Strategy>\n"
                 "   <compare data:false>\n",
                 1, true, "old.xml", "+A|A;-|;-|;"},
        LoadCase{"EndStopsSettings", "</Comparison Strategy>\n   <compare data:false>\n", 1, true,
                 "old.xml", kRowsKept},
        LoadCase{"UnknownNameNotExist", " <Pairs>\n   <+<a> <Zed>>\n   <+<Nope> <c>>\n", 1, true,
                 "old.xml", "-A|Zed (not exist);-Nope (not exist)|C;-|;"},
        LoadCase{"MorePairsInsertRows",
                 " <Pairs>\n   <+<A> <A>>\n   <-<B> <>>\n   <+<B> <C>>\n   <+<A> <C>>\n", 1,
                 true, "old.xml", "+A|A;-B|;+B|C;+A|C;"},
        LoadCase{"EmptyFile", "", 1, true, "old.xml", kRowsKept},
        LoadCase{"BinaryJunk", "\x01\xff<\x00>>\x80\n\n<<>", 1, true, "old.xml", kRowsKept},
        LoadCase{"Latin1Name", " <Pairs>\n   <+<M\xfcller> <A>>\n", 1, true, "old.xml",
                 "+Müller|A;-|;-|;"}),
    [](const testing::TestParamInfo<LoadCase>& tpi) { return std::string(tpi.param.name); });

TEST(StrategyLoadEndings, LfCrLfAndCrCrLfLoadAlike)
{
    const QByteArray golden(kGolden);
    // Both variants derive from the golden bytes: removing the CRs leaves bare LFs, from which the
    // CR LF form is built. Whatever was read, writing gives CR CR LF again.
    QByteArray lf = golden;
    lf.replace("\r", "");
    QByteArray crlf = lf;
    crlf.replace("\n", "\r\n");
    for (const QByteArray& bytes : {golden, lf, crlf}) {
        Collect back;
        KQReadComparisonStrategy(bytes, back);
        EXPECT_EQ(KQWriteComparisonStrategy(back.s), golden);
    }
}

TEST(StrategyLoadEndings, ManyLinesWithoutAKeyLoadNothing)
{
    QByteArray big;
    for (int i = 0; i < 100000; ++i)
        big += "no key here <x> >\n";
    Wizard w;
    KQReadComparisonStrategy(big, w);
    // An empty log also means that beginPairs() was not called: without a pairs section the rows
    // must not be cleared.
    EXPECT_TRUE(w.calls.isEmpty());
    EXPECT_EQ(w.rowsText(), QString::fromUtf8(kRowsKept));
}

// Scheduler: ticks around the start, the flags of an armed run and what follows it.
TEST(ComparisonScheduler, TicksFireOnlyStrictlyAfterTheStart)
{
    const QDateTime start(QDate(2026, 3, 1), QTime(3, 0, 0));
    KQComparisonScheduler s;
    EXPECT_EQ(s.tick(start.addSecs(10)), KQComparisonScheduler::Tick::Nothing);
    s.arm(start);
    EXPECT_EQ(s.tick(start.addSecs(-1)), KQComparisonScheduler::Tick::KeepAlive);
    // The start second itself still counts as waiting; the run begins with the first tick later
    // than it.
    EXPECT_EQ(s.tick(start), KQComparisonScheduler::Tick::KeepAlive);
    EXPECT_EQ(s.tick(start.addSecs(1)), KQComparisonScheduler::Tick::Start);
    s.arm(start.addDays(-1)); // a start in the past fires on the first tick
    EXPECT_EQ(s.tick(start), KQComparisonScheduler::Tick::Start);
    s.disarm();
    EXPECT_EQ(s.tick(start), KQComparisonScheduler::Tick::Nothing);
}

struct RunCase
{
    const char* name;
    QTime frequency;
    bool reportToXml;
    bool reportExists;
    bool uncheck, remember, stamp;
    KQComparisonScheduler::After after;
    // Seconds from the end of the run to the next start.
    int nextAfterEndSecs; // -1: not armed
};

class SchedulerRun : public testing::TestWithParam<RunCase>
{
};

TEST_P(SchedulerRun, FlagsAndTheNextStart)
{
    const RunCase& c = GetParam();
    // The flags depend on the frequency and on whether the report file exists, not on an armed
    // scheduler, so they are asked before one is made.
    const KQComparisonScheduler::RunFlags f =
        KQComparisonScheduler::armedRunFlags(c.frequency, c.reportExists);
    EXPECT_EQ(f.uncheckPairRow, c.uncheck);
    EXPECT_EQ(f.rememberSecondName, c.remember);
    EXPECT_EQ(f.timeStampExisting, c.stamp);
    KQComparisonScheduler s;
    s.arm(QDateTime(QDate(2026, 1, 1), QTime(1, 0)));
    // The next start counts from the end of the run, not from its start: ending at 01:07:13 with
    // half an hour gives 01:37:13, not 01:30.
    const QDateTime end(QDate(2026, 1, 1), QTime(1, 7, 13));
    EXPECT_EQ(s.afterRun(end, c.frequency, c.reportToXml), c.after);
    EXPECT_EQ(s.armed(), c.nextAfterEndSecs >= 0);
    if (c.nextAfterEndSecs >= 0) {
        EXPECT_EQ(s.nextStart(), end.addSecs(c.nextAfterEndSecs));
    }
}

using A = KQComparisonScheduler::After;
// Zero and an invalid QTime differ: zero returns to the wizard and remembers the second name, the
// invalid one does neither. Rearming takes a frequency above zero and a report to XML. An existing
// report is stamped just where the frequency is above zero, so that a repeated run has a name of
// its own.
INSTANTIATE_TEST_SUITE_P(
    Frequencies, SchedulerRun,
    testing::Values(
        RunCase{"HalfHourRepeats", QTime(0, 30), true, true, false, true, true, A::Rearmed, 1800},
        RunCase{"HalfHourNewReport", QTime(0, 30), true, false, false, true, false, A::Rearmed,
                1800},
        RunCase{"ZeroReturns", QTime(0, 0), true, true, true, true, false, A::ReturnToWizard, -1},
        RunCase{"ScreenModeReturns", QTime(1, 2, 3), false, true, false, true, true,
                A::ReturnToWizard, -1},
        RunCase{"UnreadableStops", QTime(), true, true, true, false, false, A::NotArmed, -1},
        RunCase{"LongFrequency", QTime(23, 59, 59), true, false, false, true, false, A::Rearmed,
                86399}),
    [](const testing::TestParamInfo<RunCase>& tpi) { return std::string(tpi.param.name); });

} // namespace
