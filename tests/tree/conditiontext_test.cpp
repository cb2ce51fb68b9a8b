// Text condition files: the exact text and block forms, the reading rules, what a load switches
// on and off (also where the old program used a stale item), stops, a failing write, and the
// split between the user-interface thread (snapshot, apply) and the worker (save, load).

#include "tree_support.h"

#include "dbaccess/conditions/conditionprogress.h"
#include "dbaccess/conditions/conditiontext.h"
#include "dbaccess/schema/tableinfo.h"
#include "support/filesizelimit.h"
#include "support/recordingboxes.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>

namespace {

using namespace treetest;

// The expected text is compared byte for byte, so the CRLF line ends and the blank after "# field
// status:" belong to the format. As an array rather than a pointer, sizeof(kHeader) gives the
// length of the text plus one for the terminating zero.
const char kHeader[] = "##################################################################\r\n"
                       "# This file was created by VYM: Orvandel Software 4.0\r\n"
                       "#\r\n"
                       "# format:\r\n"
                       "#   table name,field name,field status,table sort mode\r\n"
                       "#\r\n"
                       "# field status: \r\n"
                       "#   0 - field is enable (default)\r\n"
                       "#   1 - field is disable\r\n"
                       "#   2 - field is included in 'ORDER BY' expression\r\n"
                       "#\r\n"
                       "# table sort mode:\r\n"
                       "#   1 - sort by field position\r\n"
                       "#   2 - sort by field name\r\n"
                       "#\r\n"
                       "# The tables not specified in this file will be marked as DISABLE\r\n"
                       "##################################################################\r\n";

// Saves the snapshot of the item into bytes; result through *result.
QByteArray SaveText(const KQTreeModel& tree, KQTreeItem* item, int mode, int* result = nullptr,
                    KQConditionProgress* progress = nullptr, const std::atomic<int>* stop = nullptr)
{
    // The bytes are returned whatever the result is, so a test of a stopped save can look at the
    // part that was written before the stop.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    const int r =
        KQSaveConditionText(KQTakeTreeSnapshot(&tree, item), buffer, mode, progress, stop);
    if (result)
        *result = r;
    return buffer.data();
}

// Loads the text into the tree below the item, all on this thread.
KQConditionChanges LoadText(KQTreeModel& tree, KQTreeItem* item, const QByteArray& text,
                            KQConditionProgress* progress = nullptr,
                            const std::atomic<int>* stop = nullptr)
{
    // The data has to be set before the buffer is opened, since QBuffer ignores setData on an open
    // buffer.
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly);
    KQConditionChanges changes;
    // The load only collects into changes and the tree is altered by the apply step below. The
    // expected 1 also holds for a load that was stopped: that shows in changes.stopped, not in the
    // result. The check is an EXPECT because gtest's ASSERT macros cannot be used in a function
    // that returns a value.
    EXPECT_EQ(KQLoadConditionText(KQTakeTreeSnapshot(&tree, item), buffer, changes, progress, stop),
              1);
    KQTableInfo scratch;
    KQApplyConditionChanges(&tree, item, changes, &scratch);
    return changes;
}

// ------------------------------------------------------------------------------------ saving

TEST(ConditionText, SavesTheTextAndTheBlockForm)
{
    Connection c;
    // The numbers beside the field names are images: 9, 8 and 10 come out in the text as status 0,
    // 1 and 2. The 2 before the list is the table's sort mode, which is repeated on each of its
    // lines.
    KQTreeItem* t =
        AddObject(c.tree, c.tables, S("T"), KQ_IMG_TABLE, 2, {{"A", 9}, {"B", 8}, {"C", 10}});
    EXPECT_NE(t, nullptr);
    AddObject(c.tree, c.tables, S("Off"), KQ_IMG_TABLE_OFF, 1, {{"x", 9}});
    AddObject(c.tree, c.views, S("Größe"), KQ_IMG_VIEW, 1, {});
    Add(c.tree, c.procedures, S("P"), KQ_IMG_PROCEDURE);
    Add(c.tree, c.procedures, S("Q"), KQ_IMG_PROCEDURE_OFF);
    AddObject(c.tree, c.virtualTables, S("VT"), KQ_IMG_VIRTUALTABLE, 0, {{"v", 9}});

    RecordingConditionProgress progress;
    int result = 0;
    const QByteArray text = SaveText(c.tree, c.dsn, 0, &result, &progress);
    EXPECT_EQ(result, 1);
    // Objects that are off (Off, Q) are left out, and so is the virtual table although it is on.
    // An object without fields is written as its name alone. The literal is split after \x9F
    // because a hex escape takes in every hex digit that follows, and the "e" of the name is one.
    EXPECT_EQ(text.toStdString(), std::string(kHeader) + "\r\nT,A,0,2\r\nT,B,1,2\r\nT,C,2,2\r\n"
                                                         "\r\nGr\xC3\xB6\xC3\x9F"
                                                         "e\r\n"
                                                         "\r\nP\r\n");
    // The range counts T, Off, the view, P and Q: objects that are off count as work too, although
    // nothing is written for them. VT is not counted.
    EXPECT_EQ(progress.calls, (std::vector<QString>{S("SetProgRange 5"), S("StepAutoCopyDiff 5")}));

    // The walk starts at a group and covers the groups after it.
    EXPECT_EQ(SaveText(c.tree, c.views, 0).toStdString(), std::string(kHeader) +
                                                              "\r\nGr\xC3\xB6\xC3\x9F"
                                                              "e\r\n\r\nP\r\n");
    // Nothing is written for a virtual table, so a walk that starts at their group leaves the
    // header alone. That still counts as a complete save.
    EXPECT_EQ(SaveText(c.tree, c.virtualTables, 0).toStdString(), kHeader);
    // Other modes write nothing for the objects.
    EXPECT_EQ(SaveText(c.tree, c.dsn, 1, &result), QByteArray());
    EXPECT_EQ(result, 1);

    // Mode 2: every object, on or off, as a block; no header.
    const QByteArray blocks = SaveText(c.tree, c.tables, 2, &result);
    EXPECT_EQ(result, 1);
    // Both sides go through toHex(' '), so a mismatch is printed as readable hex and the grouping
    // blanks of the literal, which fromHex skips, play no part.
    EXPECT_EQ(blocks.toHex(' '), QByteArray::fromHex("01000000 02000000 0300 0200 5400"
                                                     "0100 0200 00000000 4100"
                                                     "0200 0200 01000000 4200"
                                                     "0300 0200 02000000 4300"
                                                     "00000000 01000000 0100 0400 4f666600"
                                                     "0100 0200 00000000 7800"
                                                     "01000000 01000000 0000 0800 4772c3b6c39f6500"
                                                     "01000000 00000000 0000 0200 5000"
                                                     "00000000 00000000 0000 0200 5100")
                                     .toHex(' '));

    // The buffer is deliberately not opened: a snapshot taken without a start item must make the
    // save return 0 without needing the device.
    QBuffer unused;
    EXPECT_EQ(
        KQSaveConditionText(KQTakeTreeSnapshot(&c.tree, nullptr), unused, 0, nullptr, nullptr), 0);
}

// ----------------------------------------------------------------------------------- reading

struct LineCase
{
    // The label goes to KQ_PARAM_NAME to name the case. gtest wants such names to be unique and
    // made of plain letters and digits, hence the run-together words.
    const char* label;
    QString line;
    // When this is false, the values after it are placeholders that the test does not compare.
    bool valid;
    const char* object;
    const char* field;
    int status;
    int sortMode;
};

class ConditionLines : public testing::TestWithParam<LineCase>
{
};

TEST_P(ConditionLines, AreReadByTheRules)
{
    const LineCase& k = GetParam();
    KQConditionLine line;
    ASSERT_EQ(KQParseConditionLine(k.line, &line), k.valid);
    // For a refused line only the return value is checked, so what the parser leaves in the output
    // is not part of the rule.
    if (!k.valid)
        return;
    EXPECT_EQ(line.object, S(k.object));
    EXPECT_EQ(line.field, S(k.field));
    EXPECT_EQ(line.status, k.status);
    EXPECT_EQ(line.sortMode, k.sortMode);
}

const QString kLongTable = QString(150, QLatin1Char('t'));
const QString kLongField = QString(45, QLatin1Char('f'));

// The rules these cases pin down: "#" cuts the rest of the line before the fields are trimmed, and
// only the last field of an uncut line keeps its trailing blanks. Numbers are read from leading
// digits as a whole, so "2x" is 2 while 12 is out of range and becomes 0, not 1. A status outside
// 0 to 2 becomes 0; a sort mode of 0 or none becomes 1. An empty field name is accepted only if
// nothing follows it: "T,," passes, "T,,1" does not.
INSTANTIATE_TEST_SUITE_P(
    ConditionText, ConditionLines,
    testing::Values(LineCase{"Plain", S("T,A,1,2"), true, "T", "A", 1, 2},
                    LineCase{"BlanksAndTabsAround", S(" \tT , A\t,\t1 , 2 # comment"), true, "T",
                             "A", 1, 2},
                    LineCase{"CommentAfterTheLastField", S("T,A,2,2#x,y"), true, "T", "A", 2, 2},
                    LineCase{"MoreThanFiveFields", S("T,A,1,2,e,f,g"), true, "T", "A", 1, 2},
                    LineCase{"StatusSevenIsZero", S("T,A,7,2"), true, "T", "A", 0, 2},
                    LineCase{"StatusTwelveIsZero", S("T,A,12,2"), true, "T", "A", 0, 2},
                    LineCase{"StatusNotADigitIsZero", S("T,A,x1,2"), true, "T", "A", 0, 2},
                    LineCase{"DigitsThenText", S("T,A,2x,2y"), true, "T", "A", 2, 2},
                    LineCase{"SortModeZeroIsOne", S("T,A,1,0"), true, "T", "A", 1, 1},
                    LineCase{"SortModeMissingIsOne", S("T,A,1"), true, "T", "A", 1, 1},
                    LineCase{"ObjectAlone", S("T"), true, "T", "", 0, 1},
                    LineCase{"ObjectWithEmptyFields", S("T,,"), true, "T", "", 0, 1},
                    LineCase{"LastFieldKeepsTrailingBlanks", S("T  "), true, "T  ", "", 0, 1},
                    LineCase{"CommentCutsTrailingBlanks", S("T  # note"), true, "T", "", 0, 1},
                    LineCase{"AmpersandsStayInNames", S("a&b,c,1,2"), true, "a&b", "c", 1, 2},
                    LineCase{"EmptyFirstField", S(",A,1,2"), false, "", "", 0, 0},
                    LineCase{"BlankFirstField", S("  ,A"), false, "", "", 0, 0},
                    LineCase{"EmptySecondWithThird", S("T,,1"), false, "", "", 0, 0},
                    LineCase{"EmptySecondWithFourth", S("T, ,,2"), false, "", "", 0, 0},
                    LineCase{"Comment", S("# T,A,1,2"), false, "", "", 0, 0},
                    LineCase{"Empty", S(""), false, "", "", 0, 0}),
    KQ_PARAM_NAME(LineCase, label));

TEST(ConditionText, ALongLineIsOneLineWithItsWholeNames)
{
    const QString text = kLongTable + S(",") + kLongField + S(",2,2");
    // 150 for the table, 1 comma, 45 for the field and 4 for ",2,2" make 200. The check keeps the
    // test honest if one of the constants is changed.
    ASSERT_EQ(text.size(), 200);
    KQConditionLine line;
    ASSERT_TRUE(KQParseConditionLine(text, &line));
    EXPECT_EQ(line.object, kLongTable);
    EXPECT_EQ(line.field, kLongField);

    Connection c;
    KQTreeItem* t = Add(c.tree, c.tables, kLongTable, KQ_IMG_TABLE_OFF, 1);
    Add(c.tree, t, kLongField, KQ_IMG_FIELD_OFF, 1);
    // The same line goes through the whole load as well: if the reader split or shortened it,
    // neither name would match the tree and both items would stay off.
    LoadText(c.tree, c.dsn, text.toUtf8() + "\r\n");
    EXPECT_EQ(c.tree.GetItemImage(t), KQ_IMG_TABLE);
    EXPECT_EQ(c.tree.GetItemImage(c.tree.GetChildItem(t)), KQ_IMG_FIELD_ORDERBY);
    EXPECT_EQ(KQTreeGetSortMode(&c.tree, t), 2);
}

// ----------------------------------------------------------------------------------- loading

TEST(ConditionText, LoadingTheSavedExampleSwitchesTheTableOnAndResortsIt)
{
    Connection from;
    AddObject(from.tree, from.tables, S("T"), KQ_IMG_TABLE, 2, {{"A", 9}, {"B", 8}, {"C", 10}});
    const QByteArray text = SaveText(from.tree, from.dsn, 0);

    Connection to;
    // The target starts different in each respect the file can change: the table is off, its sort
    // mode is 1, the fields stand in the order B, C, A and their states differ from the saved
    // ones.
    KQTreeItem* t = Add(to.tree, to.tables, S("T"), KQ_IMG_TABLE_OFF, 1);
    Add(to.tree, t, S("B"), KQ_IMG_FIELD, 2);
    Add(to.tree, t, S("C"), KQ_IMG_FIELD, 3);
    Add(to.tree, t, S("A"), KQ_IMG_FIELD_OFF, 1);
    RecordingConditionProgress progress;
    const KQConditionChanges changes = LoadText(to.tree, to.dsn, text, &progress);
    EXPECT_FALSE(changes.stopped);
    EXPECT_EQ(to.tree.GetItemImage(t), KQ_IMG_TABLE);
    EXPECT_EQ(Fields(to.tree, t), "A:9 B:8 C:10");
    // By position (A 1, B 2, C 3) the fields would come out in the same order as by name, so the
    // stored mode has to be checked separately.
    EXPECT_EQ(KQTreeGetSortMode(&to.tree, t), 2);
    // One report per phase here: the steps are summed.
    EXPECT_EQ(progress.calls,
              (std::vector<QString>{
                  S("ReSetTitle 18"), S("SetProgRange 1"), S("StepAutoCopyDiff 1"),
                  S("ReSetTitle 14"), QStringLiteral("SetProgRangePercents %1").arg(text.size()),
                  QStringLiteral("StepAutoCopyPercents %1").arg(text.size()), S("ReSetTitle 16"),
                  S("SetProgRange 1"), S("StepAutoCopyDiff 1"), S("ReSetTitle 17"),
                  S("SetProgRange 0")}));
}

// A line longer than any of a condition (a device of zeros, a file that came from elsewhere)
// ends the read as a stop: the lines before it stay, nothing after it is read. A QFile on a
// device is not read at all.
TEST(ConditionText, AnEndlessLineOrADeviceEndsTheRead)
{
    Connection c;
    KQTreeItem* t = Add(c.tree, c.tables, S("T"), KQ_IMG_TABLE_OFF, 1);
    KQTreeItem* u = Add(c.tree, c.tables, S("U"), KQ_IMG_TABLE_OFF, 1);
    const KQConditionChanges changes =
        LoadText(c.tree, c.dsn, "T\r\n" + QByteArray(200 * 1024, 'x') + "\r\nU\r\n");
    // The long line is 200 * 1024 bytes, and U is named only behind it.
    EXPECT_TRUE(changes.stopped);
    // T stands alone on its line and is on although the read was stopped. A line that names a
    // field does not switch its table on at once, as AStoppedLoadAppliesWhatWasRead shows.
    EXPECT_EQ(c.tree.GetItemImage(t), KQ_IMG_TABLE);
    EXPECT_EQ(c.tree.GetItemImage(u), KQ_IMG_TABLE_OFF);

    QFile zero(S("/dev/zero"));
    ASSERT_TRUE(zero.open(QIODevice::ReadOnly));
    KQConditionChanges none;
    // This calls the load directly because LoadText expects a result of 1. A refused device gives
    // 0, unlike the endless line above, which counts as a stop.
    EXPECT_EQ(KQLoadConditionText(KQTakeTreeSnapshot(&c.tree, c.dsn), zero, none, nullptr, nullptr),
              0);
}

TEST(ConditionText, WhatTheFileDoesNotNameEndsUpOff)
{
    Connection c;
    // T is re-sorted by name and the file leaves out its field b.
    KQTreeItem* t =
        AddObject(c.tree, c.tables, S("T"), KQ_IMG_TABLE, 1, {{"c", 10}, {"b", 9}, {"a", 9}});
    KQTreeItem* u = AddObject(c.tree, c.tables, S("U"), KQ_IMG_TABLE, 1, {{"x", 9}});
    KQTreeItem* w = AddObject(c.tree, c.tables, S("W"), KQ_IMG_TABLE_OFF, 1, {{"w", 8}});
    KQTreeItem* v = AddObject(c.tree, c.views, S("V"), KQ_IMG_VIEW, 1, {{"v", 9}});
    KQTreeItem* p = Add(c.tree, c.procedures, S("P"), KQ_IMG_PROCEDURE_OFF);
    KQTreeItem* q = Add(c.tree, c.procedures, S("Q"), KQ_IMG_PROCEDURE);
    // The text mixes CRLF and bare LF on purpose, as both must end a line. The second line of T
    // asks for sort mode 1 after the first asked for 2, and the two lines with unknown names must
    // pass without effect.
    const KQConditionChanges changes = LoadText(c.tree, c.dsn,
                                                "# hand-written\n"
                                                "T,a,0,2\r\n"
                                                "T,c,2,1\n"
                                                "P\n"
                                                "W\n"
                                                "nosuch,x,0,2\n"
                                                "T,nosuch,0,2\n");
    EXPECT_EQ(c.tree.GetItemImage(t), KQ_IMG_TABLE);
    // Field a has status 0 and gets image 9, c has status 2 and gets 10, and b is not named and
    // drops from 9 to 8.
    EXPECT_EQ(Fields(c.tree, t), "a:9 b:8 c:10"); // the first line of T decides its sort mode
    EXPECT_EQ(KQTreeGetSortMode(&c.tree, t), 2);
    EXPECT_EQ(c.tree.GetItemImage(u), KQ_IMG_TABLE_OFF);
    EXPECT_EQ(Fields(c.tree, u), "x:8");
    // A table named alone is switched on; its fields not named are switched off.
    EXPECT_EQ(c.tree.GetItemImage(w), KQ_IMG_TABLE);
    EXPECT_EQ(Fields(c.tree, w), "w:8");
    EXPECT_EQ(c.tree.GetItemImage(v), KQ_IMG_VIEW_OFF);
    EXPECT_EQ(Fields(c.tree, v), "v:8");
    EXPECT_EQ(c.tree.GetItemImage(p), KQ_IMG_PROCEDURE);
    EXPECT_EQ(c.tree.GetItemImage(q), KQ_IMG_PROCEDURE_OFF);
    // Only T gets an entry: W and P, named without a field or a sort mode, add none.
    EXPECT_EQ(changes.sortModes.size(), 1u);
}

TEST(ConditionText, NamesWithAmpersandsStayApart)
{
    Connection c;
    // Table "a&b" with field "c" and table "a" with field "b&c" would both give "a&b&c" if the
    // names were joined with an ampersand. The file gives them different states, 2 and 1, so a
    // mix-up shows in the images.
    KQTreeItem* ab = AddObject(c.tree, c.tables, S("a&b"), KQ_IMG_TABLE, 1, {{"c", 9}});
    KQTreeItem* a = AddObject(c.tree, c.tables, S("a"), KQ_IMG_TABLE, 1, {{"b&c", 9}});
    // The same trap between levels: the line "x&y" names a table and must not count as field y of
    // table x. So y, which is not named, ends up off while z stays on.
    KQTreeItem* xy = AddObject(c.tree, c.tables, S("x&y"), KQ_IMG_TABLE_OFF, 1, {});
    KQTreeItem* x = AddObject(c.tree, c.tables, S("x"), KQ_IMG_TABLE, 1, {{"y", 9}, {"z", 9}});
    LoadText(c.tree, c.dsn, "a&b,c,2,1\na,b&c,1,1\nx&y\nx,z,0,1\n");
    EXPECT_EQ(Fields(c.tree, ab), "c:10");
    EXPECT_EQ(Fields(c.tree, a), "b&c:8");
    EXPECT_EQ(c.tree.GetItemImage(xy), KQ_IMG_TABLE);
    EXPECT_EQ(c.tree.GetItemImage(x), KQ_IMG_TABLE);
    EXPECT_EQ(Fields(c.tree, x), "y:8 z:9");
}

TEST(ConditionText, NamesInWindows1252OrUtf8)
{
    Connection c;
    KQTreeItem* t = AddObject(c.tree, c.tables, S("Größe"), KQ_IMG_TABLE_OFF, 1, {{"Maß", 8}});
    // The bytes F6 and DF are the two special letters in Windows-1252, but F6 cannot occur in
    // valid UTF-8. The text therefore has to be taken as Windows-1252 for the names to match the
    // tree.
    LoadText(c.tree, c.dsn,
             "Gr\xF6\xDF"
             "e,Ma\xDF,0,1\n");
    EXPECT_EQ(c.tree.GetItemImage(t), KQ_IMG_TABLE);
    EXPECT_EQ(Fields(c.tree, t), "Maß:9");
    LoadText(c.tree, c.dsn,
             "\xEF\xBB\xBFGr\xC3\xB6\xC3\x9F"
             "e,Ma\xC3\x9F,1,1\n");
    EXPECT_EQ(Fields(c.tree, t), "Maß:8");
}

// --------------------------------------------------------------------- stops and failures

// Requests the stop when the given call is recorded.
class StopAt : public RecordingConditionProgress
{
public:
    // The flag is borrowed: it must outlive this object and be the same one that is handed to the
    // save or load.
    StopAt(QString line, std::atomic<int>* stop) : m_line(std::move(line)), m_stop(stop) {}
    void OnCall(const QString& line) override
    {
        // The whole recorded text has to match, number included, so "SetProgRange 2" fires only
        // for a range of exactly 2. The flag stays set until the test clears it.
        if (line == m_line)
            m_stop->store(1);
    }

private:
    QString m_line;
    std::atomic<int>* m_stop;
};

TEST(ConditionText, AStoppedLoadAppliesWhatWasRead)
{
    Connection c;
    KQTreeItem* t = AddObject(c.tree, c.tables, S("T"), KQ_IMG_TABLE_OFF, 1, {{"b", 8}, {"a", 9}});
    KQTreeItem* u = AddObject(c.tree, c.tables, S("U"), KQ_IMG_TABLE, 1, {{"x", 9}});
    std::atomic<int> stop{0};
    // This title is reported as the reading begins, so the flag is already set before the first
    // line. That line is still applied, which shows that the stop takes effect between lines and
    // not before the first one.
    StopAt progress(S("ReSetTitle 14"), &stop);
    const KQConditionChanges changes =
        LoadText(c.tree, c.dsn, "T,b,2,2\nT,a,1,2\nU,x,1,1\n", &progress, &stop);
    EXPECT_TRUE(changes.stopped);
    // The first line is applied; nothing is re-sorted, switched on or switched off after it.
    EXPECT_EQ(Fields(c.tree, t), "b:10 a:9");
    EXPECT_EQ(c.tree.GetItemImage(t), KQ_IMG_TABLE_OFF);
    EXPECT_EQ(KQTreeGetSortMode(&c.tree, t), 1);
    EXPECT_EQ(c.tree.GetItemImage(u), KQ_IMG_TABLE);
    EXPECT_EQ(Fields(c.tree, u), "x:9");

    // A stop while the items are mapped ends the load before the file is read.
    stop = 0;
    // The range of 2 stands for the tables T and U and is the first range the load reports. With
    // no line read, there must be no image to change.
    StopAt early(S("SetProgRange 2"), &stop);
    EXPECT_TRUE(LoadText(c.tree, c.dsn, "U,x,1,1\n", &early, &stop).images.empty());
}

TEST(ConditionText, AStoppedSaveWritesNoFurtherObjectAndKeepsTheOldFile)
{
    Connection c;
    AddObject(c.tree, c.tables, S("T"), KQ_IMG_TABLE, 1, {{"a", 9}});
    AddObject(c.tree, c.tables, S("U"), KQ_IMG_TABLE, 1, {{"b", 9}});
    std::atomic<int> stop{0};
    // The range is reported before the first object is written, yet T still comes out complete: a
    // stop leaves no half-written object, it only keeps the next one from being started.
    StopAt progress(S("SetProgRange 2"), &stop);
    // Starting from 1 makes sure that the 0 checked below was set by the save.
    int result = 1;
    EXPECT_EQ(SaveText(c.tree, c.dsn, 0, &result, &progress, &stop).toStdString(),
              std::string(kHeader) + "\r\nT,a,0,1\r\n");
    EXPECT_EQ(result, 0);

    QTemporaryDir dir(kqtest::ProcessTempDir() + QStringLiteral("/text-XXXXXX"));
    const QString path = dir.filePath(QStringLiteral("old.cst"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old condition\r\n");
    }
    // The flag is still set from the first save. Once cleared, it is set again by the same
    // progress object when this save reports its range of 2.
    stop = 0;
    // QSaveFile writes to a temporary file and replaces the target only on commit. A save that
    // does not return 1 must therefore be cancelled, or the old condition would be lost to a
    // partial one.
    QSaveFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    if (KQSaveConditionText(KQTakeTreeSnapshot(&c.tree, c.dsn), file, 0, &progress, &stop) == 1)
        file.commit();
    else
        file.cancelWriting();
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("old condition\r\n"));
}

// A device that takes limit bytes and then refuses, as a full disk does.
class FullDevice : public QIODevice
{
public:
    // The device opens itself, so it can be handed to the save as it is.
    explicit FullDevice(qint64 limit) : m_limit(limit) { open(QIODevice::WriteOnly); }
    QByteArray written;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override
    {
        // A write that would pass the limit is refused whole: with a limit of 100 and 90 bytes
        // taken, a write of 20 adds nothing.
        if (written.size() + size > m_limit) {
            // errno has to be set here because the message box is expected to show this number.
            errno = ENOSPC;
            return -1;
        }
        written.append(data, size);
        return size;
    }

private:
    qint64 m_limit;
};

TEST(ConditionText, AFailingWriteOnAWorkerShowsOneBox)
{
    Connection c;
    for (int i = 0; i < 50; ++i)
        AddObject(c.tree, c.tables, QStringLiteral("T%1").arg(i), KQ_IMG_TABLE, 1, {{"a", 9}});
    kqtest::RecordingBoxes boxes;
    // sizeof counts the terminating zero, so the device has room for 31 bytes after the header. An
    // object takes at least 12 (a CRLF, "T0,a,0,1" and another CRLF), so the 50 tables cannot fit
    // and the failure comes after some output.
    FullDevice device(static_cast<qint64>(sizeof(kHeader)) + 30);
    // The snapshot is taken before the worker starts, because the tree belongs to this thread and
    // the worker may use only the copy.
    const KQTreeSnapshot snapshot = KQTakeTreeSnapshot(&c.tree, c.dsn);
    std::atomic<bool> done{false};
    int result = -1;
    std::thread worker([&] {
        result = KQSaveConditionText(snapshot, device, 0, nullptr, nullptr);
        // Set last, after the result is stored, as it ends the event loop below.
        done = true;
    });
    // This thread keeps handling events while the worker runs, so that work the worker hands over
    // to it, such as showing a box, gets done. join blocks without handling events and therefore
    // comes only after the loop.
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_EQ(result, 0);
    // One box for the whole save, although most of the tables were still to be written when the
    // device refused.
    EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("File access error %1").arg(ENOSPC)});
}

TEST(ConditionText, AFullDiskKeepsTheOldFile)
{
    Connection c;
    // Each table takes at least 114 bytes: a CRLF and two lines of 56. The 500 tables make over
    // 57000 bytes, well above the limit of 20000, so the write fails partway.
    for (int i = 0; i < 500; ++i)
        AddObject(c.tree, c.tables, QStringLiteral("table_%1_").arg(i) + QString(40, u'x'),
                  KQ_IMG_TABLE, 1, {{"a", 9}, {"b", 9}});
    QTemporaryDir dir(kqtest::ProcessTempDir() + QStringLiteral("/text-XXXXXX"));
    const QString path = dir.filePath(QStringLiteral("old.cst"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old condition\r\n");
    }
    const KQTreeSnapshot snapshot = KQTakeTreeSnapshot(&c.tree, c.dsn);
    // In the child: the save's result, and 10 more per box shown.
    const int answer = kqtest::RunWithFileSizeLimit(20000, [&] {
        kqtest::RecordingBoxes boxes;
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 99;
        // With a result of 0 the commit is skipped, and the QSaveFile drops its temporary file
        // when it goes out of scope.
        const int r = KQSaveConditionText(snapshot, file, 0, nullptr, nullptr);
        if (r == 1 && !file.commit())
            return 98;
        const bool named = boxes.texts.size() == 1 &&
                           boxes.texts[0].startsWith(QStringLiteral("File access error "));
        // The answer packs three checks into one number: 10 means result 0, one box and the right
        // text. A save that wrongly succeeded without a box would give 1 + 0 + 50 = 51. The codes
        // 98 and 99 stand for a failed commit and a failed open.
        return r + 10 * static_cast<int>(boxes.texts.size()) + (named ? 0 : 50);
    });
    EXPECT_EQ(answer, 10);
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("old condition\r\n"));
}

// ----------------------------------------------------------------------------------- threads

// A connection whose objects have the given states; the field names are in position order.
void FillStates(Connection& c, bool alternate)
{
    for (int i = 0; i < 20; ++i) {
        const bool off = (i % 3 == 0) != alternate;
        KQTreeItem* t = Add(c.tree, c.tables, QStringLiteral("T%1").arg(i),
                            off ? KQ_IMG_TABLE_OFF : KQ_IMG_TABLE, 1 + (i + alternate) % 2);
        for (int f = 0; f < 4; ++f)
            Add(c.tree, t, QStringLiteral("f%1").arg(f),
                (f + i + alternate) % 3 == 0 ? KQ_IMG_FIELD_OFF
                : (f + alternate) % 4 == 1   ? KQ_IMG_FIELD_ORDERBY
                                             : KQ_IMG_FIELD,
                f + 1);
    }
    Add(c.tree, c.views, S("V"), alternate ? KQ_IMG_VIEW : KQ_IMG_VIEW_OFF);
    Add(c.tree, c.procedures, S("P"), alternate ? KQ_IMG_PROCEDURE_OFF : KQ_IMG_PROCEDURE);
}

TEST(ConditionText, SaveAndLoadOnAWorkerGiveWhatOneThreadGives)
{
    Connection source;
    FillStates(source, false);
    const QByteArray text = SaveText(source.tree, source.dsn, 0);

    // All on this thread.
    Connection here;
    FillStates(here, true);
    LoadText(here.tree, here.dsn, text);

    // Snapshot and apply here, save and load on a worker.
    Connection there;
    FillStates(there, true);
    // Both snapshots are taken here before the worker starts, so the worker never touches a tree.
    // The apply step waits for join, after which the worker's changes and results can be read
    // without a lock.
    const KQTreeSnapshot saved = KQTakeTreeSnapshot(&source.tree, source.dsn);
    const KQTreeSnapshot snapshot = KQTakeTreeSnapshot(&there.tree, there.dsn);
    QBuffer written;
    KQConditionChanges changes;
    int saveResult = 0;
    int loadResult = 0;
    std::thread worker([&] {
        written.open(QIODevice::WriteOnly);
        saveResult = KQSaveConditionText(saved, written, 0, nullptr, nullptr);
        // Closing and opening again sets the position back to the start and keeps the bytes, so
        // the load reads just what the save wrote.
        written.close();
        written.open(QIODevice::ReadOnly);
        loadResult = KQLoadConditionText(snapshot, written, changes, nullptr, nullptr);
    });
    worker.join();
    KQTableInfo scratch;
    KQApplyConditionChanges(&there.tree, there.dsn, changes, &scratch);

    EXPECT_EQ(saveResult, 1);
    EXPECT_EQ(loadResult, 1);
    EXPECT_EQ(written.data(), text);
    // Both trees start from the same states, so two loads that did nothing would also leave them
    // equal. These two checks rule that out.
    EXPECT_FALSE(changes.images.empty());
    EXPECT_FALSE(changes.sortModes.empty());
    EXPECT_EQ(Dump(there.tree), Dump(here.tree));
}

} // namespace
