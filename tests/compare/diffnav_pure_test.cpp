// The differences dialog's navigation without widgets (Next and Previous Different Record, the
// navigation keys, the button states after a click, the splitter), the text search of the
// result lists, and the report kinds and record details rules by kind.

#include "compare/jobs/diffnavigator.h"
#include "compare/reports/diffreport.h"
#include "compare/jobs/listrows.h"
#include "compare/jobs/singldiffrules.h"
#include "controls/recordgridmodel.h"
#include "core/lists/itemlistmodel.h"
#include "dbaccess/connection.h"
#include "dbaccess/schema/tableinfo.h"

#include "support/testenv.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Row numbers in ascending order, counted from 0. The navigators take the list by address, so it
// is kept here for the whole run, and a navigator's position is an index into it: row 3 is
// position 0, row 7 position 1 and row 12 position 2.
const std::vector<std::uint32_t> kDifferences{3, 7, 12};

// One starting row with the outcome of a single Next and a single Previous from it. The buttons
// are written as next, then previous: {false, true} means that Next is off and Previous on.
struct StepCase
{
    // -1 stands for no current row.
    int current;
    int nextTarget; // -1: Next moves nothing
    KQNavigationButtons afterNext;
    int previousTarget;
    KQNavigationButtons afterPrevious;
};

// Rows 3, 7 and 12 differ in a list of 30 rows.
TEST(DiffNavigator, NextAndPreviousFromEveryKindOfRow)
{
    // The two directions are not symmetrical. Before or on the first difference, Previous still
    // goes to row 3, which is forwards from row 0 and no change from row 3. On or past the last
    // difference, Next has no target. From row 20 Previous lands on 12, the last difference, so
    // Next is off afterwards.
    const StepCase cases[] = {
        {-1, 3, {true, false}, 3, {true, false}},   {0, 3, {true, false}, 3, {true, false}},
        {3, 7, {true, true}, 3, {true, false}},     {5, 7, {true, true}, 3, {true, false}},
        {7, 12, {false, true}, 3, {true, false}},   {12, -1, {false, true}, 7, {true, true}},
        {20, -1, {false, true}, 12, {false, true}},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.current);
        // The arguments are the differing rows, the current row, the position in that list, the
        // number of rows and the rows per page. The position starts at 0 whatever the current row
        // is, so the targets below have to follow from the current row.
        const KQDiffNavigator at(&kDifferences, c.current, 0, 30, 17);
        EXPECT_EQ(at.NextTarget(), c.nextTarget);
        EXPECT_EQ(at.PreviousTarget(), c.previousTarget);

        // Next and Previous change the navigator, so each works on its own copy and both start
        // from the case's row.
        KQDiffNavigator next = at;
        KQNavigationButtons buttons{true, true};
        // Next writes the buttons even when it returns false. From row 12 there is no target, yet
        // {true, true} becomes {false, true}, so a dialog can switch Next off after a vain
        // attempt.
        EXPECT_EQ(next.Next(&buttons), c.nextTarget >= 0);
        EXPECT_EQ(buttons, c.afterNext);
        EXPECT_EQ(next.GetCurrentRow(), c.nextTarget >= 0 ? c.nextTarget : c.current);
        // Without a target there is no position to look up, and -1 cast to unsigned would match no
        // row of the list.
        if (c.nextTarget >= 0) {
            EXPECT_EQ(kDifferences[static_cast<size_t>(next.GetPosition())],
                      static_cast<std::uint32_t>(c.nextTarget));
        }

        KQDiffNavigator previous = at;
        buttons = {true, true};
        // Previous reports success in each of these cases, even from row 3, where the target is
        // the row it already stands on. A caller can't take true to mean that the row changed.
        EXPECT_TRUE(previous.Previous(&buttons));
        EXPECT_EQ(buttons, c.afterPrevious);
        EXPECT_EQ(previous.GetCurrentRow(), c.previousTarget);
        EXPECT_EQ(kDifferences[static_cast<size_t>(previous.GetPosition())],
                  static_cast<std::uint32_t>(c.previousTarget));
    }
}

// An empty list and a null pointer count as the same thing: no target, no move, and the row,
// position and buttons keep their values. This differs from running out of differences, where a
// failed Next still sets the buttons.
TEST(DiffNavigator, WithoutDifferencesNothingMoves)
{
    const std::vector<std::uint32_t> none;
    // The elements of a braced list in a range-for need one common type, so the null pointer is
    // cast to the type of &none.
    for (const std::vector<std::uint32_t>* rows : {&none, static_cast<decltype(&none)>(nullptr)}) {
        KQDiffNavigator navigator(rows, 4, 2, 30, 17);
        // The two flags differ, so a call that set both on, set both off or swapped them would
        // show.
        const KQNavigationButtons before{true, false};
        KQNavigationButtons buttons = before;
        EXPECT_EQ(navigator.NextTarget(), -1);
        EXPECT_EQ(navigator.PreviousTarget(), -1);
        EXPECT_FALSE(navigator.Next(&buttons));
        EXPECT_FALSE(navigator.Previous(&buttons));
        EXPECT_EQ(buttons, before);
        EXPECT_EQ(navigator.GetCurrentRow(), 4);
        EXPECT_EQ(navigator.GetPosition(), 2);
    }
}

struct ButtonCase
{
    const char* name;
    int current;
    int rows;
    bool differences;
    KQNavigationButtons before;
    // The difference rule turns Next on when a differing row lies after the current one, and
    // Previous on when one lies before it. Row 5 has 3 before and 7 after, so both are on.
    KQNavigationButtons after;          // both rules
    // The row's place turns Previous off on row 0 and Next off on the last row. On the rows
    // between, Previous comes on if anything differs, while Next keeps its earlier value.
    KQNavigationButtons afterFirstOnly; // the row's place only
};

TEST(DiffNavigator, ButtonsAfterAClick)
{
    const std::vector<std::uint32_t> none;
    // The earlier states are chosen to differ from the result where a rule must write a button.
    // With a single row, row 0 is also the last row and the rule for row 0 wins, giving {true,
    // false}. With no current row, the place rule treats -1 like a row in the middle and turns
    // Previous on, which the difference rule then takes back.
    const ButtonCase cases[] = {
        {"row 0", 0, 30, true, {false, true}, {true, false}, {true, false}},
        {"between differences", 5, 30, true, {false, false}, {true, true}, {false, true}},
        {"before the first difference", 2, 30, true, {false, false}, {true, false}, {false, true}},
        {"on the first difference", 3, 30, true, {true, true}, {true, false}, {true, true}},
        {"on the last difference", 12, 30, true, {true, false}, {false, true}, {true, true}},
        {"last row", 29, 30, true, {true, false}, {false, true}, {false, true}},
        {"last row is row 0", 0, 1, true, {false, true}, {true, false}, {true, false}},
        {"nothing differs", 5, 30, false, {true, true}, {false, false}, {true, false}},
        {"nothing differs, row 0", 0, 30, false, {true, true}, {false, false}, {false, false}},
        {"no current row", -1, 30, true, {false, false}, {true, false}, {false, true}},
    };
    for (const ButtonCase& c : cases) {
        SCOPED_TRACE(c.name);
        const KQDiffNavigator navigator(c.differences ? &kDifferences : &none, c.current, 0, c.rows,
                                        17);
        // The state before the click is an input, because the place rule alone may leave Next as
        // it was. Passing true as the second argument leaves out the difference rule.
        EXPECT_EQ(navigator.UpdateNavigationButtons(c.before), c.after);
        EXPECT_EQ(navigator.UpdateNavigationButtons(c.before, true), c.afterFirstOnly);
    }
}

// A key press on a list of the given length. The target is the row to go to, or -1 when there is
// none.
struct KeyCase
{
    int rows;
    int current;
    KQNavigationKey key;
    int target;
};

// 17 rows per page; never below row 0 nor past the last row.
TEST(DiffNavigator, KeysOnShortAndLongLists)
{
    using K = KQNavigationKey;
    // Targets are clamped to the list: PageUp from 10 would be -7 and gives 0, PageDown from 4990
    // would be 5007 and gives 4999. With no current row the sum starts at -1, so PageDown gives -1
    // + 17 = 16 and Down gives 0, while Up stays at -1.
    const KeyCase cases[] = {
        // One row.
        {1, 0, K::PageUp, 0},
        {1, 0, K::PageDown, 0},
        {1, 0, K::Home, 0},
        {1, 0, K::End, 0},
        {1, 0, K::Up, 0},
        {1, 0, K::Down, 0},
        // Ten rows: a page is longer than the list.
        {10, 5, K::PageUp, 0},
        {10, 5, K::PageDown, 9},
        {10, 5, K::Home, 0},
        {10, 5, K::End, 9},
        {10, 5, K::Up, 4},
        {10, 5, K::Down, 6},
        {10, 0, K::Up, 0},
        {10, 9, K::Down, 9},
        // 5,000 rows.
        {5000, 2500, K::PageUp, 2483},
        {5000, 2500, K::PageDown, 2517},
        {5000, 10, K::PageUp, 0},
        {5000, 4990, K::PageDown, 4999},
        {5000, 2500, K::End, 4999},
        {5000, 2500, K::Home, 0},
        {5000, 2500, K::Up, 2499},
        {5000, 2500, K::Down, 2501},
        {5000, 4999, K::Down, 4999},
        {5000, 0, K::Up, 0},
        // No current row yet.
        {5000, -1, K::Down, 0},
        {5000, -1, K::PageDown, 16},
        {5000, -1, K::PageUp, 0},
        {5000, -1, K::Up, -1},
        // An empty list.
        {0, -1, K::Down, -1},
        {0, -1, K::End, -1},
        {0, -1, K::Home, -1},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rows << " rows, row " << c.current << ", key "
                                        << static_cast<int>(c.key));
        KQDiffNavigator navigator(&kDifferences, c.current, 0, c.rows, 17);
        EXPECT_EQ(navigator.KeyTarget(c.key), c.target);
        KQNavigationButtons buttons;
        const bool moved = navigator.MoveByKey(c.key, &buttons);
        // A key at the edge of the list has a valid target equal to the current row, such as Down
        // on row 4999. That doesn't count as a move, unlike Previous on the first difference,
        // which returns true.
        EXPECT_EQ(moved, c.target >= 0 && c.target != c.current);
        EXPECT_EQ(navigator.GetCurrentRow(), c.target >= 0 ? c.target : c.current);
    }
}

TEST(DiffNavigator, KeysSetTheButtonsWithoutTheDifferenceRuleOnTheLastRow)
{
    // Row 9, the last, differs: on it Previous stays as the row's place gives it.
    const std::vector<std::uint32_t> lastDiffers{9};
    // Row 9 is both the first and the last difference, so the difference rule would switch
    // Previous off there. The one navigator is kept through the three keys, going from row 5 to 9,
    // then 8, then 0, so their order matters.
    KQDiffNavigator navigator(&lastDiffers, 5, 0, 10, 17);
    KQNavigationButtons buttons;
    navigator.MoveByKey(KQNavigationKey::End, &buttons);
    EXPECT_EQ(buttons, (KQNavigationButtons{false, true}));
    navigator.MoveByKey(KQNavigationKey::Up, &buttons);
    // Row 8 is no longer the last row, and the difference rule applies again: row 9 lies after it
    // and nothing before it, so Next is on and Previous off.
    EXPECT_EQ(buttons, (KQNavigationButtons{true, false}));
    navigator.MoveByKey(KQNavigationKey::Home, &buttons);
    EXPECT_EQ(buttons, (KQNavigationButtons{true, false}));
}

// A move of one unit either way is ignored, and so is any move while busy. From two units on, the
// kind decides: 4 and 6 repaint the lists, 0, 3 and 5 fit the last column, and 7 and 8 do nothing.
TEST(DiffNavigator, SplitterMoves)
{
    struct Case
    {
        int delta;
        bool busy;
        int kind;
        KQSplitterMoveAction action;
    };
    using A = KQSplitterMoveAction;
    const Case cases[] = {
        {1, false, 4, A::None},
        {-1, false, 0, A::None},
        {5, false, 4, A::RepaintLists},
        {-5, false, 6, A::RepaintLists},
        {5, false, 5, A::FitLastColumn},
        {2, false, 0, A::FitLastColumn},
        {-2, false, 3, A::FitLastColumn},
        {5, true, 4, A::None},
        {5, true, 5, A::None},
        {5, false, 7, A::None},
        {5, false, 8, A::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KQSplitterMoved(c.delta, c.busy, c.kind), c.action)
            << c.delta << " " << c.busy << " " << c.kind;
}

// ----------------------------------------------------------------------------------------- find

struct FindCase
{
    const char* name;
    const char* text;
    int start;
    int found;
};

// The same rows go into both list types, and each case searches both, so the two searches can't
// drift apart unnoticed.
class FindTextInList : public testing::TestWithParam<FindCase>
{
protected:
    void SetUp() override
    {
        const QStringList rows[] = {
            {QStringLiteral("1"), QStringLiteral("Anna"), QStringLiteral("éclair")},
            {QStringLiteral("2"), QStringLiteral("Ben"), QStringLiteral("[Null]")},
            {QStringLiteral("3"), QStringLiteral("Café au lait"), QStringLiteral("x")},
            {QStringLiteral("4"), QStringLiteral("5 \u212A"), QStringLiteral("sign")},
            {QStringLiteral("5"), QStringLiteral("plain"), QStringLiteral("Straße")},
        };
        for (int c = 0; c < 3; ++c)
            grid.InsertColumn(-1, QStringLiteral("c%1").arg(c));
        for (int c = 0; c < 3; ++c)
            items.InsertColumn(c, QStringLiteral("c%1").arg(c));
        int number = 0;
        for (const QStringList& r : rows) {
            grid.store.AddRow(&r, number++, 0, 0);
            items.AppendRow(r);
        }
    }
    KQGridData grid;
    KQItemListModel items;
};

TEST_P(FindTextInList, FindsTheFirstRowFromTheStart)
{
    // The accented search texts are UTF-8 bytes; read as Latin-1, "É" would become two characters
    // and match nothing.
    const QString text = QString::fromUtf8(GetParam().text);
    EXPECT_EQ(KQFindTextInList(text, &grid, GetParam().start), GetParam().found);
    EXPECT_EQ(KQFindTextInList(text, &items, GetParam().start), GetParam().found);
}

// The search includes the start row and doesn't wrap: "anna" is in row 0 and isn't found from row
// 1. A start outside the rows, negative or 5 here, gives -1 rather than being clamped, and an
// empty text matches nothing.
INSTANTIATE_TEST_SUITE_P(Compare, FindTextInList,
                         testing::Values(FindCase{"LaterRow", "ben", 0, 1},
                                         FindCase{"FromTheStartRowOn", "a", 1, 2},
                                         FindCase{"AccentInAnyCase", "É", 0, 0},
                                         FindCase{"AccentUpperCase", "CAFÉ", 0, 2},
                                         FindCase{"AsciiInACellWithAccents", "AU LAIT", 0, 2},
                                         FindCase{"FoldsLikeUnicode", "k", 3, 3},
                                         FindCase{"NullShownAsItsText", "null", 0, 1},
                                         FindCase{"OnlyAboveTheStart", "anna", 1, -1},
                                         FindCase{"FromTheLastRowNotThere", "anna", 4, -1},
                                         FindCase{"StartPastTheRows", "plain", 5, -1},
                                         FindCase{"NegativeStart", "plain", -1, -1},
                                         FindCase{"Missing", "zebra", 0, -1},
                                         FindCase{"EmptyText", "", 0, -1}),
                         KQ_PARAM_NAME(FindCase, name));

TEST(FindTextInList, WithoutAList)
{
    // A bare nullptr names no list type, so the casts pick which of the two searches is called.
    EXPECT_EQ(KQFindTextInList(QStringLiteral("a"), static_cast<const KQGridData*>(nullptr), 0),
              -1);
    EXPECT_EQ(
        KQFindTextInList(QStringLiteral("a"), static_cast<const KQItemListModel*>(nullptr), 0), -1);
}

// --------------------------------------------------------------------------- reports, records

TEST(DiffReport, KindsAndNames)
{
    // Each pair is a comparison kind and its report kind, with -1 for a kind that has no report.
    // Some kinds share one: 4 and 6 both give 10, 7 and 8 both give 11.
    const int diffKinds[][2] = {{0, 6},  {1, 7},  {2, 8},  {3, 9},  {4, 10},
                                {5, 12}, {6, 10}, {7, 11}, {8, 11}, {18, -1}};
    for (const auto& k : diffKinds)
        EXPECT_EQ(KQDiffReportKind(k[0]), k[1]) << k[0];
    // Reports on a single record number their kinds separately. Kind 5 has none here, although it
    // has one in the table above.
    const int singleKinds[][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {6, 5}, {5, -1}};
    for (const auto& k : singleKinds)
        EXPECT_EQ(KQSingleDiffReportKind(k[0]), k[1]) << k[0];

    KQConnection connections[2];
    KQTableInfo tables[2];
    for (int s = 0; s < 2; ++s) {
        connections[s].m_databaseName = s ? QStringLiteral("copy") : QStringLiteral("sales");
        connections[s].m_owner = QStringLiteral("dbo");
        tables[s].m_connection = &connections[s];
        tables[s].m_name = s ? QStringLiteral("orders_2") : QStringLiteral("orders");
    }
    const KQDiffReportNames names = KQMakeDiffReportNames(&tables[0], &tables[1]);
    EXPECT_TRUE(names.fileName.isEmpty());
    EXPECT_EQ(names.leftCaption, QStringLiteral("sales [dbo]"));
    EXPECT_EQ(names.rightCaption, QStringLiteral("copy [dbo]"));
    EXPECT_EQ(names.leftTable, QStringLiteral("orders"));
    EXPECT_EQ(names.rightTable, QStringLiteral("orders_2"));
    // Only the names are filled in; the output and the count written start out empty.
    EXPECT_EQ(names.output, nullptr);
    EXPECT_EQ(names.written, 0);
}

TEST(SingleDiffRules, TitlesByKind)
{
    EXPECT_EQ(KQSingleDiffTitle(0), QStringLiteral("Columns Property Differences"));
    EXPECT_EQ(KQSingleDiffTitle(1), QStringLiteral("Primary Key Differences"));
    EXPECT_EQ(KQSingleDiffTitle(2), QStringLiteral("Index Differences"));
    EXPECT_EQ(KQSingleDiffTitle(3), QStringLiteral("Foreign Key Differences"));
    EXPECT_EQ(KQSingleDiffTitle(4), QStringLiteral("Data Differences"));
    EXPECT_EQ(KQSingleDiffTitle(6), QStringLiteral("Data Differences"));
    EXPECT_EQ(KQSingleDiffTitle(5), QString());
}

TEST(SingleDiffRules, CopyIsAllowed)
{
    struct Case
    {
        int kind;
        int editMode;
        KQRowMark mark;
        const char* left;
        const char* right;
        bool allowed;
    };
    // The first two cases set the conditions: kind 4, edit mode 1, a row marked as different or on
    // this side only, and both texts non-empty. Each later case breaks one of them. Kind 6 shares
    // its title with kind 4 but can't be copied.
    const Case cases[] = {
        {4, 1, KQ_MARK_DIFFERENT, "a", "a", true},
        {4, 1, KQ_MARK_THIS_SIDE_ONLY, "a", "a", true},
        {4, 1, KQ_MARK_PLACEHOLDER, "a", "a", false},
        {4, 1, KQ_MARK_IDENTICAL, "a", "a", false},
        {4, 1, KQ_MARK_DIFFERENT, "", "a", false},
        {4, 1, KQ_MARK_DIFFERENT, "a", "", false},
        {4, 0, KQ_MARK_DIFFERENT, "a", "a", false},
        {6, 1, KQ_MARK_DIFFERENT, "a", "a", false},
        {0, 1, KQ_MARK_DIFFERENT, "a", "a", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KQSingleDiffCopyAllowed(c.kind, c.editMode, c.mark, QString::fromLatin1(c.left),
                                          QString::fromLatin1(c.right)),
                  c.allowed)
            << c.kind << " " << c.editMode << " " << c.mark << " '" << c.left << "' '" << c.right
            << "'";
}

TEST(SingleDiffRules, RowsShownAndWidthsKept)
{
    // Kinds 4 and 6 show the smaller of the two numbers, while kinds 0 and 2 take the first and
    // ignore the second.
    EXPECT_EQ(KQSingleDiffRowsShown(4, 30, 20), 20);
    EXPECT_EQ(KQSingleDiffRowsShown(6, 5, 20), 5);
    EXPECT_EQ(KQSingleDiffRowsShown(0, 30, 20), 30);
    EXPECT_EQ(KQSingleDiffRowsShown(2, 8, 3), 8);

    // Two widths share one 32-bit value: the upper 16 bits serve kinds 4 and 6, the lower 16 bits
    // the others tested here.
    const std::uint32_t lws = (400u << 16) | 300u;
    EXPECT_EQ(KQSingleDiffStoredWidth(4, lws), 400);
    EXPECT_EQ(KQSingleDiffStoredWidth(6, lws), 400);
    EXPECT_EQ(KQSingleDiffStoredWidth(0, lws), 300);
    // A stored width of 250 is rejected as 0 while 300 is accepted. The other half of the value
    // doesn't help: 400 for kind 3 here, 300 for kind 4 below.
    EXPECT_EQ(KQSingleDiffStoredWidth(3, (400u << 16) | 250u), 0);
    EXPECT_EQ(KQSingleDiffStoredWidth(4, (250u << 16) | 300u), 0);

    // Storing replaces one half and keeps the other. Kinds 4 and 6 add 30 to the width, 500 + 30 =
    // 530, and kinds 0 and 2 add 11, giving 511, so a width read back is larger than the one
    // passed in.
    EXPECT_EQ(KQSingleDiffStoreWidth(4, lws, 500), (530u << 16) | 300u);
    EXPECT_EQ(KQSingleDiffStoreWidth(6, 0, 500), 530u << 16);
    EXPECT_EQ(KQSingleDiffStoreWidth(0, lws, 500), (400u << 16) | 511u);
    EXPECT_EQ(KQSingleDiffStoreWidth(2, 0, 500), 511u);
}

} // namespace
