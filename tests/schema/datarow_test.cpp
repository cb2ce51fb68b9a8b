/*
 * Checks how two data rows or two procedures are compared field by field, how a row is loaded from
 * a list, and which texts count as numbers. The comparison tests build a left and a right item,
 * let the left one fill a list model against the right, then read each list row's mark and texts.
 * Item data 0 means the fields are equal, KQ_MARK_DIFFERENT that they are not. The parameterized
 * suites keep inputs and expected results in tables, so a new rule usually needs only a new table
 * entry.
 */
#include "controls/recordgridmodel.h"
#include "controls/rowstore.h"
#include "dbaccess/schema/datarowitem.h"
#include "dbaccess/schema/numbertext.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Builds an item from field names and cells matched by position, so both lists should have the
// same length and order. The mark belongs to the row copy as a whole; the tests expect field marks
// to come from comparing the cells, which is why equal fields yield 0 despite the default here.
KQDataRowItem row(const QStringList& names, const std::vector<KQValue>& cells,
                  KQRowMark mark = KQ_MARK_DIFFERENT)
{
    KQDataRowItem item(QStringLiteral("t"));
    KQDataRowCopy copy;
    copy.cells = cells;
    copy.mark = mark;
    item.SetRow(names, copy);
    return item;
}

// Makes a text cell whatever the characters say: T("[Null]") is the six-character text, not a
// null, and several cases depend on that distinction.
KQValue T(const char* s)
{
    return KQValue::Text(QString::fromUtf8(s));
}
KQValue T(const QString& s)
{
    return KQValue::Text(s);
}

// One pair of cells with the mark expected for it. The options function changes the comparison
// settings for that case alone.
struct CellCase
{
    const char* name;
    KQValue left, right;
    std::function<void(KQComparisonOptions&)> options;
    int mark;
};

class DataRowDetails : public testing::TestWithParam<CellCase>
{
};

TEST_P(DataRowDetails, MarkTheFieldThatDiffers)
{
    KQComparisonOptions o;
    // Blanks are made to count before the case applies its own options. In the other order these
    // lines would overwrite the 1 set by the cases that ignore blanks.
    o.nDataIgnoreLeadingBlanks = 0;
    o.nDataIgnoreTrailingBlanks = 0;
    GetParam().options(o);
    // The id field is the same on both sides and acts as a control: row 0 must stay unmarked while
    // row 1 carries the expected mark, so marking the whole row would fail.
    const KQDataRowItem l =
        row({QStringLiteral("id"), QStringLiteral("v")}, {T("1"), GetParam().left});
    const KQDataRowItem r =
        row({QStringLiteral("id"), QStringLiteral("v")}, {T("1"), GetParam().right});
    KQItemListModel list;
    ASSERT_EQ(l.InsertCompareColumns(&list, QStringLiteral("a"), QStringLiteral("b")), 1);
    l.FillCompareList(&list, &r, o);
    ASSERT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(list.GetItemData(0), 0);
    EXPECT_EQ(list.GetItemData(1), GetParam().mark);
    // The field name appears at both ends of the row, column 0 for the left side and column 3 for
    // the right.
    EXPECT_EQ(list.GetItemText(1, 0), QStringLiteral("v"));
    EXPECT_EQ(list.GetItemText(1, 3), QStringLiteral("v"));
}

const auto none = [](KQComparisonOptions&) {};
// Both texts are 600 characters long and differ only at index 549 (549 + 1 + 50 = 600), so a
// comparison that stopped early or looked at length alone would call them equal.
const QString k600 = QString(600, QLatin1Char('a'));
const QString k600b =
    QString(549, QLatin1Char('a')) + QLatin1Char('b') + QString(50, QLatin1Char('a'));

// Some pairs guard against shortcuts. 9007199254740993 is 2^53 + 1 and rounds to 9007199254740992
// as a double, so comparing through doubles would lose the difference. Treating null as empty
// makes it equal to "" but not to the text "[Null]". The byte arrays pass their length 2
// explicitly because the first byte is zero and would otherwise end the string.
INSTANTIATE_TEST_SUITE_P(
    Cases, DataRowDetails,
    testing::Values(
        CellCase{"Equal", T("abc"), T("abc"), none, 0},
        CellCase{"Differ", T("abc"), T("abd"), none, KQ_MARK_DIFFERENT},
        CellCase{"CaseIgnored", T("abc"), T("ABC"), none, 0},
        CellCase{"CaseCounts", T("abc"), T("ABC"),
                 [](KQComparisonOptions& o) { o.nDataCaseSensitive = 1; }, KQ_MARK_DIFFERENT},
        CellCase{"NullAgainstEmpty", KQValue::Null(), T(""), none, KQ_MARK_DIFFERENT},
        CellCase{"NullAgainstEmptyWithBit8", KQValue::Null(), T(""),
                 [](KQComparisonOptions& o) { o.nDataNullIsEmpty = 1; }, 0},
        CellCase{"NullAgainstNull", KQValue::Null(), KQValue::Null(), none, 0},
        CellCase{"NullTextAgainstNull", T("[Null]"), KQValue::Null(), none, KQ_MARK_DIFFERENT},
        CellCase{"NullTextAgainstNullWithBit8", T("[Null]"), KQValue::Null(),
                 [](KQComparisonOptions& o) { o.nDataNullIsEmpty = 1; }, KQ_MARK_DIFFERENT},
        CellCase{"BinaryTextIsNotAWildcard", T("[Binary]"), T("x"), none, KQ_MARK_DIFFERENT},
        CellCase{"BinaryEqualBytes", KQValue::Binary(QByteArray("\x00\x01", 2)),
                 KQValue::Binary(QByteArray("\x00\x01", 2)), none, 0},
        CellCase{"BinaryOtherBytes", KQValue::Binary(QByteArray("\x00\x01", 2)),
                 KQValue::Binary(QByteArray("\x00\x02", 2)), none, KQ_MARK_DIFFERENT},
        CellCase{"EmptyBinaryAgainstNull", KQValue::Binary(QByteArray()), KQValue::Null(), none,
                 KQ_MARK_DIFFERENT},
        CellCase{"DecimalsEqual", T("12.500000"), T("12.5"), none, 0},
        CellCase{"BeyondDoublePrecision", T("9007199254740993"), T("9007199254740992"), none,
                 KQ_MARK_DIFFERENT},
        CellCase{"LeadingBlankCounts", T(" x"), T("x"), none, KQ_MARK_DIFFERENT},
        CellCase{"LeadingBlankIgnoredWithBit4", T(" x"), T("x"),
                 [](KQComparisonOptions& o) { o.nDataIgnoreLeadingBlanks = 1; }, 0},
        CellCase{"TrailingTabIgnoredWithBit5", T("x\t"), T("x"),
                 [](KQComparisonOptions& o) { o.nDataIgnoreTrailingBlanks = 1; }, 0},
        CellCase{"LongValuesDifferLate", T(k600), T(k600b), none, KQ_MARK_DIFFERENT},
        CellCase{"HexLooksLikeNumber", T("0x10"), T("16"), none, KQ_MARK_DIFFERENT}),
    KQ_PARAM_NAME(CellCase, name));

// A 600-character value is replaced by a notice in the list, while one of 511 is still shown in
// full. The mark must come from the real values, since the notice says nothing about where they
// differ.
TEST(DataRowItem, LongValuesShownAsTooLong)
{
    KQComparisonOptions o;
    const QString k511(511, QLatin1Char('z'));
    const KQDataRowItem l = row({QStringLiteral("a"), QStringLiteral("b")}, {T(k600), T(k511)});
    const KQDataRowItem r = row({QStringLiteral("a"), QStringLiteral("b")}, {T(k600b), T(k511)});
    KQItemListModel list;
    l.FillCompareList(&list, &r, o);
    EXPECT_EQ(list.GetItemText(0, 1), QStringLiteral("[Too long data]"));
    EXPECT_EQ(list.GetItemData(0), KQ_MARK_DIFFERENT);
    EXPECT_EQ(list.GetItemText(1, 1), k511);
}

TEST(DataRowItem, FiveFieldsAgainstFour)
{
    KQComparisonOptions o;
    const QStringList five{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                           QStringLiteral("d"), QStringLiteral("e")};
    const KQDataRowItem l = row(five, {T("1"), T("2"), T("3"), T("4"), T("5")});
    // The right side keeps only a to d, so e has no partner. It still gets a row of its own,
    // marked different, with the right value and right name left empty.
    const KQDataRowItem r = row(five.mid(0, 4), {T("1"), T("2"), T("3"), T("4")});
    KQItemListModel list;
    l.FillCompareList(&list, &r, o);
    ASSERT_EQ(list.GetItemCount(), 5);
    EXPECT_EQ(list.GetItemData(3), 0);
    EXPECT_EQ(list.GetItemData(4), KQ_MARK_DIFFERENT);
    EXPECT_EQ(list.GetItemText(4, 0), QStringLiteral("e"));
    EXPECT_EQ(list.GetItemText(4, 1), QStringLiteral("5"));
    EXPECT_EQ(list.GetItemText(4, 2), QString());
    EXPECT_EQ(list.GetItemText(4, 3), QString());
}

TEST(DataRowItem, LoadsFromAResultListRow)
{
    KQItemListModel list;
    list.InsertColumn(0, QStringLiteral("id"));
    list.InsertColumn(1, QStringLiteral("name"));
    list.AppendRow({QStringLiteral("7"), QStringLiteral("Anna")}, KQ_MARK_DIFFERENT);
    KQDataRowItem item(QStringLiteral("t"));
    item.LoadFromListRow(&list, 0);
    EXPECT_EQ(item.GetPropertyCount(), 2);
    EXPECT_EQ(item.GetPropertyName(1), QStringLiteral("name"));
    EXPECT_EQ(item.GetPropertyValue(1), QStringLiteral("Anna"));
    // Index 2 is one past the last property and gives an empty text.
    EXPECT_EQ(item.GetPropertyValue(2), QString());
    EXPECT_FALSE(item.GetRowCopy().has_value()); // a plain list holds no row records
    // No expectation follows; these calls pass simply by returning, which shows that a null list
    // and a negative row are tolerated.
    item.LoadFromListRow(nullptr, 0);
    item.LoadFromListRow(&list, -1);
}

// A cell the list had not read stays known as not read in the row copy (its stand-in text is no
// value to write back); the cells that were read do not.
TEST(DataRowItem, KeepsWhichCellsWereNotRead)
{
    RecordGridModel m;
    for (int c = 0; c < 3; ++c)
        m.InsertColumn(c, QStringLiteral("c%1").arg(c));
    // The cells are encoded one after another into a single run that starts with their count, and
    // kinds describes them by position. The kind decides what a cell is, not its text: cell 1 is
    // not read and cell 2 is null.
    std::string run;
    KQCellRun::Begin(run, 3);
    for (const char* t : {"1", "[Binary]", "[Null]"})
        KQCellRun::Add(run, t);
    using K = KQRowCellKind;
    const std::vector<K> kinds{K::Text, K::NotRead, K::Null};
    ASSERT_EQ(m.Store().AddEncodedRow(run, kinds, {}, 0, KQ_MARK_DIFFERENT, 0), 1);
    // The row went straight into the store, so the model's item count is refreshed before row 0 is
    // loaded through the model.
    m.ResetItemCount();
    KQDataRowItem item(QStringLiteral("t"));
    item.LoadFromListRow(&m, 0);
    ASSERT_TRUE(item.GetRowCopy().has_value());
    const bool expected[] = {false, true, false};
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(item.IsNotRead(c), expected[c]) << c;
    // An index past the last cell answers false.
    EXPECT_FALSE(item.IsNotRead(3));
    ASSERT_TRUE(item.GetCell(2));
    EXPECT_TRUE(item.GetCell(2)->isNull());
}

// The two bodies differ only in letter case, so the body row is marked only when
// nProcCaseSensitive is 1. Each pass uses a fresh list, so the count of 2 covers that pass alone.
TEST(ProcedureItem, BodyCase)
{
    KQProcedureItem a, b;
    a.m_name = QStringLiteral("p");
    b.m_name = QStringLiteral("p");
    a.m_body = QStringLiteral("BEGIN select 1; END");
    b.m_body = QStringLiteral("begin SELECT 1; end");
    KQComparisonOptions o;
    for (int cs : {0, 1}) {
        o.nProcCaseSensitive = cs;
        KQItemListModel list;
        a.FillCompareList(&list, &b, o);
        ASSERT_EQ(list.GetItemCount(), 2);
        EXPECT_EQ(list.GetItemData(0), cs ? KQ_MARK_DIFFERENT : 0);
        EXPECT_EQ(list.GetItemText(0, 0), QStringLiteral("Store Procedure Body"));
    }
    EXPECT_EQ(a.GetPropertyName(1), QString());
}

struct NumberCase
{
    const char* text;
    int isNumberW;
};

class NumberTexts : public testing::TestWithParam<NumberCase>
{
};

TEST_P(NumberTexts, PlainDecimalsOnly)
{
    // The text is added to the failure message because this suite has no name generator and its
    // cases are only numbered.
    EXPECT_EQ(KQIsNumberTextW(QString::fromLatin1(GetParam().text)), GetParam().isNumberW)
        << GetParam().text;
}

// The accepted 9223372036854775807 is the largest signed 64-bit integer; 1e19 and the 21-digit
// text lie above it and are refused. An exponent without digits, a lone sign and trailing letters
// are refused too.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumberTexts,
    testing::Values(NumberCase{"10", 1}, NumberCase{"-1.5e3", 1}, NumberCase{".5", 1},
                    NumberCase{"\t12\r\n", 1}, NumberCase{" 12", 0}, NumberCase{"0x1A", 0},
                    NumberCase{"inf", 0}, NumberCase{"nan", 0}, NumberCase{"1e", 0},
                    NumberCase{"", 0}, NumberCase{"123456789012345678901", 0},
                    NumberCase{"9223372036854775807", 1}, NumberCase{"1e19", 0},
                    NumberCase{"12abc", 0}, NumberCase{"+", 0}));

// One rule of what may surround a number text: LF, CR, 0x14 and TAB, on either side. A text
// with any other character around it is no number, and two texts compare as numbers exactly
// when both are number texts.
struct SurroundCase
{
    const char* name;
    char16_t blank;
    int isNumber;
};

class NumberTextBlanks : public testing::TestWithParam<SurroundCase>
{
};

TEST_P(NumberTextBlanks, AreTrimmedAlikeByEveryNumberFunction)
{
    const SurroundCase& c = GetParam();
    const QString blank(QChar(c.blank));
    // Puts the character after, before and on both sides of 10, so trimming only one end would
    // fail.
    for (const QString& ten : {QStringLiteral("10") + blank, blank + QStringLiteral("10"),
                               blank + QStringLiteral("10") + blank}) {
        EXPECT_EQ(KQIsNumberTextW(ten), c.isNumber);
        // Equal to 10 as a number, different from it as a text.
        EXPECT_EQ(KQCompareNumberTexts(ten, QStringLiteral("10")) == 0, c.isNumber == 1);
        // "1e1" has the value 10 but shares no spelling with it, so a result of 0 can only come
        // from comparing numbers. This also puts the surrounded text on the right-hand side.
        EXPECT_EQ(KQCompareNumberTexts(QStringLiteral("1e1"), ten) == 0, c.isNumber == 1);
        KQDecimal d;
        EXPECT_EQ(KQParseDecimal(ten, &d), c.isNumber == 1);
    }
}

// Blank, vertical tab, form feed and no-break space must be refused, so a general white-space trim
// such as QString::trimmed cannot stand in for the narrower rule.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumberTextBlanks,
    testing::Values(SurroundCase{"line_feed", u'\n', 1}, SurroundCase{"carriage_return", u'\r', 1},
                    SurroundCase{"character_0x14", 0x14, 1}, SurroundCase{"tab", u'\t', 1},
                    SurroundCase{"blank", u' ', 0}, SurroundCase{"vertical_tab", u'\v', 0},
                    SurroundCase{"form_feed", u'\f', 0}, SurroundCase{"character_0x01", 0x01, 0},
                    SurroundCase{"character_0x1F", 0x1F, 0},
                    SurroundCase{"no_break_space", 0xA0, 0}),
    KQ_PARAM_NAME(SurroundCase, name));

// The signs of the results follow numeric order, not text order: "10" sorts before "9" as text but
// must give 1 here. Zero has no sign, and 1.5e2 equals 150 despite the different spelling.
TEST(NumberTexts, ExactComparison)
{
    EXPECT_EQ(KQCompareNumberTexts(QStringLiteral("10"), QStringLiteral("9")), 1);
    EXPECT_EQ(KQCompareNumberTexts(QStringLiteral("-10"), QStringLiteral("-9")), -1);
    EXPECT_EQ(KQCompareNumberTexts(QStringLiteral("0.0"), QStringLiteral("-0")), 0);
    EXPECT_EQ(KQCompareNumberTexts(QStringLiteral("1.5e2"), QStringLiteral("150")), 0);
    EXPECT_EQ(KQCompareNumberTexts(QStringLiteral("0.001"), QStringLiteral("0.0011")), -1);
}

} // namespace
