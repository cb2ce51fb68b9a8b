// The record details dialog on its own: titles by kind, the copy buttons by kind, edit mode,
// mark and field names, the field copy (whole values, NULL as NULL, the counters and the mark),
// Rollback and Commit, its keys, the right click, and the rows and width it keeps.

#include "compare/jobs/singldiffrules.h"
#include "compare/ui/singldiffdlg.h"
#include "controls/colorstatusbar.h"
#include "controls/gridcelleditors.h"
#include "controls/recordlistctrl.h"
#include "controls/toolbarex.h"
#include "core/settings/settings.h"
#include "core/settings/settingsstore.h"
#include "dbaccess/schema/columnitems.h"
#include "dbaccess/schema/datarowitem.h"
#include "dbaccess/schema/keyitems.h"
#include "dialogdriver.h"
#include "platform/registry.h"

#include "support/screenshot.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScreen>
#include <QTest>

#include <cstdlib>

using namespace kqtest;

namespace {

// SetUp clears the settings in this section and the tests read them back from it, so both sides
// must name the same one.
const QString kViewOptions = QStringLiteral("ViewOptions");

// Each test builds its two records or columns, passes them to Exec with a lambda that works on the
// shown dialog, and checks the items and the copy counters afterwards. The test owns the items and
// the dialog is local to Exec, so the items outlive it and can still be read once it has closed.
class SingleDiff : public testing::Test
{
protected:
    void SetUp() override
    {
        // Closing the dialog can write these settings, and the next opening takes its size from
        // them. A value left by another test would break the checks for the first opening, such as
        // the 20 rows or the -1 for an absent LWS.
        KQSettingsStore store(1);
        store.Delete(kViewOptions, QStringLiteral("LLCS"));
        store.Delete(kViewOptions, QStringLiteral("LWS"));
        // WPS is read back through the registry functions and not as a view option, so it is
        // deleted separately.
        KQDeleteRegValue(QStringLiteral("Application"), QStringLiteral("WPS"));
    }

    // A record of n fields "f0".. with the values given (a text each, "~" for NULL).
    static std::unique_ptr<KQDataRowItem> Record(const QStringList& values)
    {
        QStringList names;
        KQDataRowCopy row;
        // Names and cells grow together, so cell i belongs to the name at i: {"1", "~"} gives f0
        // with the text 1 and f1 with NULL. A field holding the plain text "~" cannot be made this
        // way.
        for (int i = 0; i < values.size(); ++i) {
            names << QStringLiteral("f%1").arg(i);
            row.cells.push_back(values[i] == QStringLiteral("~") ? KQValue::Null()
                                                                 : KQValue::Text(values[i]));
        }
        row.rowNumber = 7;
        // This mark is for the whole record and is the same whatever the values are. The list
        // marks each field on its own: for {a, b} against {a, c}, row 0 cannot be copied and row 1
        // can.
        row.mark = KQ_MARK_DIFFERENT;
        auto item = std::make_unique<KQDataRowItem>(QStringLiteral("orders"));
        item->SetRow(names, row);
        return item;
    }

    // Opens the dialog on the items, runs the test while it is shown, closes it unless the test
    // did; the dialog's result.
    int Exec(int kind, int editMode, KQPropertyItem* left, KQPropertyItem* right,
             const std::function<void(CSinglDiffDlg&)>& test)
    {
        // Each call makes a new dialog, so whatever a second call finds kept from the first must
        // have come through the stored settings.
        CSinglDiffDlg dialog;
        dialog.SetKind(kind);
        dialog.SetEditMode(editMode);
        dialog.SetCaptions(QStringLiteral("sales [dbo]"), QStringLiteral("sales_copy [dbo]"));
        dialog.SetObjectNames(QStringLiteral("orders"), QStringLiteral("orders"));
        dialog.SetItems(left, right);
        Driver driver;
        // The step is queued before exec(), which does not return until the dialog closes, so the
        // test has to run from inside the dialog's event loop. Capturing locals by reference works
        // because Exec is still on the stack then.
        driver.Then(
            QStringLiteral("shown"), [&] { return dialog.isVisible(); },
            [&] {
                test(dialog);
                // Some tests close the dialog themselves with a key or a command. For the others
                // this ends exec(), also after a failed ASSERT in the lambda, which returns from
                // the lambda only.
                if (dialog.isVisible())
                    dialog.reject();
            });
        driver.Start();
        const int result = dialog.exec();
        // The counters are read after closing because Rollback resets them on the way out, and
        // before the return because the dialog is destroyed there.
        copies[0] = dialog.GetLeftCopies();
        copies[1] = dialog.GetRightCopies();
        return result;
    }

    // The rows the list shows whole.
    static int RowsShown(CSinglDiffDlg& d)
    {
        // The division drops a row that is only partly visible: a height of 410 with rows of 20
        // gives 20. The result is the room for rows of the default height, not the number of rows
        // present, so it can exceed the row count of a short record.
        CRecordListCtrl* list = d.GetList();
        const int rowHeight = list->verticalHeader()->defaultSectionSize();
        return list->viewport()->height() / rowHeight;
    }

    // Copies into the left item, then into the right one, as the last Exec left them; each further
    // Exec overwrites both.
    int copies[2] = {0, 0};
    ScopedTestPictures pictures;
};

TEST_F(SingleDiff, TitleByKind)
{
    // Kinds 4 and 6 share a title, so the title alone does not tell them apart; the field copy
    // buttons do.
    const std::pair<int, const char*> titles[] = {{0, "Columns Property Differences"},
                                                  {1, "Primary Key Differences"},
                                                  {2, "Index Differences"},
                                                  {3, "Foreign Key Differences"},
                                                  {4, "Data Differences"},
                                                  {6, "Data Differences"}};
    for (const auto& [kind, title] : titles) {
        CSinglDiffDlg dialog;
        dialog.SetKind(kind);
        // The dialog is set up without being shown, so the checks below ask about enabled state
        // and membership and not about visibility. The kind is set first because the title depends
        // on it.
        dialog.InitDialog();
        EXPECT_EQ(dialog.windowTitle(), QString::fromLatin1(title)) << kind;
        // The report commands are there for every kind, in the dialog's own menu; Save to File
        // works for every kind, Send Email needs the mail settings (off in this process).
        EXPECT_TRUE(dialog.actions().contains(dialog.GetAction(KQ_ID_SINGLE_SAVE_TO_FILE)));
        EXPECT_TRUE(dialog.actions().contains(dialog.GetAction(KQ_ID_SINGLE_SEND_EMAIL)));
        // With this policy Qt builds the context menu from the widget's own actions, which is why
        // the two checks on actions() above also cover the menu.
        EXPECT_EQ(dialog.contextMenuPolicy(), Qt::ActionsContextMenu);
        EXPECT_TRUE(dialog.GetAction(KQ_ID_SINGLE_SAVE_TO_FILE)->isEnabled()) << kind;
        EXPECT_FALSE(dialog.GetAction(KQ_ID_SINGLE_SEND_EMAIL)->isEnabled());
    }
}

// The first status pane of a column, key or index pair shows what the pair is (keys alike);
// the toolbar of the field copy shows for data records only, with its four buttons.
TEST_F(SingleDiff, KindPictureAndToolbarByKind)
{
    // Kinds 4 and 6 both have four panes, so the pane count and the copy buttons are listed
    // separately.
    struct Case
    {
        int kind;
        bool copies; // the field copy's buttons
        int panes;
    };
    const Case cases[] = {{0, false, 3}, {1, false, 3}, {2, false, 3},
                          {3, false, 3}, {4, true, 4},  {6, false, 4}};
    // Indexed by kind and filled only for the property kinds 0 to 3; the pictures are compared
    // once all the dialogs have been shown.
    QImage kindPictures[4];
    for (const Case& c : cases) {
        KQColumnItem left;
        left.m_columnName = QStringLiteral("note");
        left.m_length = QStringLiteral("20");
        KQColumnItem right = left;
        right.m_length = QStringLiteral("30");
        std::unique_ptr<KQDataRowItem> leftRecord = Record({QStringLiteral("1"), QStringLiteral("a")});
        std::unique_ptr<KQDataRowItem> rightRecord = Record({QStringLiteral("1"), QStringLiteral("b")});
        const bool record = c.kind >= 4;
        // The conditional operator needs a common type, and the record and column pointers have
        // none of their own. Casting one branch to the base class lets the other convert to it.
        // The same column pair serves the key and index kinds too.
        Exec(c.kind, 0, record ? static_cast<KQPropertyItem*>(leftRecord.get()) : &left,
             record ? static_cast<KQPropertyItem*>(rightRecord.get()) : &right,
             [&](CSinglDiffDlg& d) {
                 // Every kind shows the report commands on its toolbar.
                 EXPECT_TRUE(d.GetToolBar()->isVisible()) << c.kind;
                 for (int id : {KQ_ID_SINGLE_SAVE_TO_FILE, KQ_ID_SINGLE_SEND_EMAIL}) {
                     // widgetForAction returns null for an action that is not on the toolbar, so
                     // the pointer is tested before its visibility.
                     QWidget* button = d.GetToolBar()->widgetForAction(d.GetAction(id));
                     EXPECT_TRUE(button && button->isVisible()) << c.kind << " " << id;
                 }
                 EXPECT_EQ(d.GetStatusBar()->GetPaneCount(), c.panes) << c.kind;
                 for (int id : {KQ_ID_FIELD_COPY_TO_RIGHT, KQ_ID_FIELD_COPY_TO_LEFT,
                                KQ_ID_ROLLBACK_AND_EXIT, KQ_ID_COMMIT_AND_EXIT}) {
                     // Visible and enabled are separate here: with edit mode 0, kind 4 shows all
                     // four buttons but each of them is disabled.
                     EXPECT_EQ(d.GetAction(id)->isVisible(), c.copies) << c.kind << " " << id;
                     // Opened for reading: nothing to copy, no edit to end.
                     EXPECT_FALSE(d.GetAction(id)->isEnabled()) << id;
                 }
                 if (c.kind < 4) {
                     const QIcon icon = d.GetStatusBar()->GetPaneIcon(0);
                     ASSERT_FALSE(icon.isNull()) << c.kind;
                     // The icon is turned into an image because QImage compares by pixel content,
                     // while QIcon has no such comparison.
                     kindPictures[c.kind] = icon.pixmap(16, 16).toImage();
                 }
                 SaveScreenshot(&d, QStringLiteral("kind%1").arg(c.kind));
             });
    }
    // Kinds 1 and 3 are the primary and the foreign key, which share one picture; the three
    // comparisons below keep column, key and index distinct.
    EXPECT_EQ(kindPictures[1], kindPictures[3]);
    EXPECT_NE(kindPictures[0], kindPictures[1]);
    EXPECT_NE(kindPictures[0], kindPictures[2]);
    EXPECT_NE(kindPictures[1], kindPictures[2]);
}

TEST_F(SingleDiff, ColumnPropertiesSideBySide)
{
    KQColumnItem left;
    left.m_columnName = QStringLiteral("note");
    left.m_dataType = QStringLiteral("VARCHAR");
    left.m_length = QStringLiteral("20");
    // The right column starts as a copy with one property changed, so exactly one row may be
    // marked as different.
    KQColumnItem right = left;
    right.m_length = QStringLiteral("30");
    Exec(0, 0, &left, &right, [](CSinglDiffDlg& d) {
        EXPECT_EQ(d.GetStatusBar()->GetPaneCount(), 3);
        CRecordListCtrl* list = d.GetList();
        int differing = 0;
        for (int r = 0; r < list->GetRowCount(); ++r)
            if (list->GetItemData(r) == KQ_MARK_DIFFERENT) {
                ++differing;
                EXPECT_EQ(list->GetItemText(r, 1), QStringLiteral("20"));
                EXPECT_EQ(list->GetItemText(r, 2), QStringLiteral("30"));
            }
        // Without this count the loop would also pass when no row was marked at all, since its
        // checks run only on marked rows.
        EXPECT_EQ(differing, 1);
        // Every row shows; the columns share the width.
        EXPECT_EQ(RowsShown(d), list->GetRowCount());
        // A width that does not divide evenly leaves spare pixels, so a difference of one pixel is
        // accepted.
        EXPECT_LE(std::abs(list->columnWidth(0) - list->columnWidth(2)), 1);
        SaveScreenshot(&d, QStringLiteral("columns"));
    });
}

TEST_F(SingleDiff, CopyButtonsByKindModeMarkAndNames)
{
    // The field enabled is the expected state of both copy buttons on row 1. Each refused case
    // changes a single thing from the first case, so a failure points to the one condition that
    // was ignored.
    struct Case
    {
        const char* name;
        int kind;
        int editMode;
        KQRowMark mark;
        bool leftName;
        bool rightName;
        bool enabled;
    };
    const Case cases[] = {
        {"different", 4, 1, KQ_MARK_DIFFERENT, true, true, true},
        {"one side only", 4, 1, KQ_MARK_THIS_SIDE_ONLY, true, true, true},
        {"placeholder", 4, 1, KQ_MARK_PLACEHOLDER, true, true, false},
        {"identical", 4, 1, KQ_MARK_IDENTICAL, true, true, false},
        {"no left name", 4, 1, KQ_MARK_DIFFERENT, false, true, false},
        {"no right name", 4, 1, KQ_MARK_DIFFERENT, true, false, false},
        {"not editing", 4, 0, KQ_MARK_DIFFERENT, true, true, false},
        {"query record", 6, 1, KQ_MARK_DIFFERENT, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto left = Record({"a", "b"});
        auto right = Record({"a", "c"});
        Exec(c.kind, c.editMode, left.get(), right.get(), [&c](CSinglDiffDlg& d) {
            CRecordListCtrl* list = d.GetList();
            // The mark and the names are changed in the list before row 1 becomes current, so that
            // the decision made on that move sees them. Column 0 holds the left field name and
            // column 3 the right one.
            list->SetItemData(1, c.mark);
            if (!c.leftName)
                list->SetItemText(1, 0, QString());
            if (!c.rightName)
                list->SetItemText(1, 3, QString());
            d.SetCurrentRow(1);
            EXPECT_EQ(d.GetAction(KQ_ID_FIELD_COPY_TO_LEFT)->isEnabled(), c.enabled);
            EXPECT_EQ(d.GetAction(KQ_ID_FIELD_COPY_TO_RIGHT)->isEnabled(), c.enabled);
            // A click on another row decides again.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                              list->visualRect(list->model()->index(0, 1)).center());
            // Row 0 holds "a" on both sides, so the buttons must go off there in every case,
            // including those where row 1 had them on.
            EXPECT_EQ(d.GetCurrentRow(), 0);
            EXPECT_FALSE(d.GetAction(KQ_ID_FIELD_COPY_TO_LEFT)->isEnabled());
        });
    }
}

TEST_F(SingleDiff, ALongValueIsCopiedWhole)
{
    // Long enough that the list shows "[Too long data]" instead of the value. A copy taken from
    // the list text would write that notice into the record.
    const QString memo(600, QLatin1Char('x'));
    auto left = Record({"1", memo});
    auto right = Record({"1", "short"});
    Exec(4, 1, left.get(), right.get(), [&](CSinglDiffDlg& d) {
        CRecordListCtrl* list = d.GetList();
        // The values at opening are the texts as shown, so the long one appears here as its notice
        // and not as the 600 characters.
        EXPECT_EQ(d.GetLeftValuesAtOpening(), (QStringList{"1", "[Too long data]"}));
        EXPECT_EQ(d.GetRightValuesAtOpening(), (QStringList{"1", "short"}));
        // Edit mode alone does not enable these two; the first copy does, as the checks further
        // down show.
        EXPECT_FALSE(d.GetAction(KQ_ID_ROLLBACK_AND_EXIT)->isEnabled());
        EXPECT_FALSE(d.GetAction(KQ_ID_COMMIT_AND_EXIT)->isEnabled());
        d.SetCurrentRow(1);
        ASSERT_TRUE(d.GetAction(KQ_ID_FIELD_COPY_TO_RIGHT)->isEnabled());
        d.GetAction(KQ_ID_FIELD_COPY_TO_RIGHT)->trigger();
        // The copy goes straight into the caller's item while the dialog is still open. Both the
        // cell and the list of value texts must carry the whole value.
        ASSERT_TRUE(right->GetCell(1));
        EXPECT_EQ(right->GetCell(1)->text(), memo);
        EXPECT_EQ(right->GetValues()[1], memo);
        EXPECT_EQ(list->GetItemText(1, 2), QStringLiteral("[Too long data]"));
        EXPECT_EQ(list->GetItemData(1), KQ_MARK_IDENTICAL);
        EXPECT_EQ(d.GetRightCopies(), 1);
        EXPECT_EQ(d.GetLeftCopies(), 0);
        EXPECT_TRUE(d.GetAction(KQ_ID_ROLLBACK_AND_EXIT)->isEnabled());
        EXPECT_TRUE(d.GetAction(KQ_ID_COMMIT_AND_EXIT)->isEnabled());
        // The row is equal now: nothing more to copy.
        EXPECT_FALSE(d.GetAction(KQ_ID_FIELD_COPY_TO_RIGHT)->isEnabled());
        SaveScreenshot(&d, QStringLiteral("copied"));
    });
}

// A record pair opens wide enough for its differing values (the window's purpose), within the
// screen: every value and field name whole without scrolling, the status panes whole.
TEST_F(SingleDiff, ARecordOpensWideEnoughForItsValues)
{
    // The two addresses differ in a single letter after the @, so a column that cut the value
    // short could hide the only difference.
    auto left = Record({"10004", "robert.lindqvist-amberley@x.example.com", "Lindqvist-Amberley"});
    auto right = Record({"10004", "robert.lindqvist-amberley@y.example.com", "Lindqvist-Amberley"});
    Exec(4, 0, left.get(), right.get(), [&](CSinglDiffDlg& d) {
        CRecordListCtrl* list = d.GetList();
        EXPECT_LE(d.frameGeometry().width(), d.screen()->availableGeometry().width());
        // If the column widths add up to no more than the viewport, the list has no need to scroll
        // sideways.
        int columns = 0;
        for (int c = 0; c < list->GetColumnCount(); ++c)
            columns += list->columnWidth(c);
        EXPECT_LE(columns, list->viewport()->width()) << "the columns do not fit the window";
        // The panes mirror each other from the outside in: left caption, left object, right
        // object, right caption.
        for (int pane = 0; pane < 4; ++pane)
            EXPECT_EQ(d.GetStatusBar()->GetShownPaneText(pane),
                      (QStringList{"sales [dbo]", "orders", "orders", "sales_copy [dbo]"}[pane]))
                << pane;
        SaveScreenshot(&d, QStringLiteral("wide-values"));
    });
}

TEST_F(SingleDiff, ANullCopiesAsNullAndTheTextNullAsText)
{
    // Row 0 sets a NULL against a text, and row 1 sets the text "[Null]" against a real NULL. Both
    // must count as different, or neither row could be copied.
    auto left = Record({"~", "[Null]"});
    auto right = Record({"x", "~"});
    Exec(4, 1, left.get(), right.get(), [&](CSinglDiffDlg& d) {
        CRecordListCtrl* list = d.GetList();
        ASSERT_EQ(list->GetItemData(0), KQ_MARK_DIFFERENT);
        ASSERT_EQ(list->GetItemData(1), KQ_MARK_DIFFERENT);
        // Row 0: the left NULL to the right (Ctrl+Right); row 1: the right NULL to the left.
        d.SetCurrentRow(0);
        // With Ctrl the arrow keys copy in their direction, while the plain Down key below only
        // moves to the next row.
        QTest::keyClick(list, Qt::Key_Right, Qt::ControlModifier);
        QTest::keyClick(list, Qt::Key_Down);
        EXPECT_EQ(d.GetCurrentRow(), 1);
        QTest::keyClick(list, Qt::Key_Left, Qt::ControlModifier);
        EXPECT_EQ(d.GetLeftCopies(), 1);
        EXPECT_EQ(d.GetRightCopies(), 1);
    });
    // The copies replaced "x" on the right and "[Null]" on the left. The assertion stops the test
    // before an absent cell would be dereferenced.
    ASSERT_TRUE(right->GetCell(0) && left->GetCell(1));
    EXPECT_TRUE(right->GetCell(0)->isNull());
    EXPECT_TRUE(left->GetCell(1)->isNull());
    // And the text "[Null]" is a text.
    auto a = Record({"[Null]"});
    // The opposite direction: the text replaces a NULL and must arrive as a text cell, not be read
    // back as NULL because of its wording.
    auto b = Record({"~"});
    Exec(4, 1, a.get(), b.get(), [](CSinglDiffDlg& d) {
        d.SetCurrentRow(0);
        d.OnCopyToRight();
    });
    ASSERT_TRUE(b->GetCell(0));
    EXPECT_FALSE(b->GetCell(0)->isNull());
    EXPECT_EQ(b->GetCell(0)->text(), QStringLiteral("[Null]"));
}

// A field the list had not read (its value a stand-in) cannot be copied either way: the
// write-back would never write it.
TEST_F(SingleDiff, AFieldNotReadCannotBeCopied)
{
    // One unread side is enough to refuse the copy in both directions, so a single expected value
    // covers both buttons.
    struct Case
    {
        const char* name;
        bool leftNotRead, rightNotRead;
        bool allowed;
    };
    const Case cases[] = {{"BothRead", false, false, true},
                          {"LeftNotRead", true, false, false},
                          {"RightNotRead", false, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The values in row 1 differ in every case, so only the unread flag decides. The BothRead
        // case also shows that the text "[Binary]" does not block a copy by itself.
        auto left = Record({"1", "[Binary]"});
        auto right = Record({"1", "other"});
        auto mark = [](KQDataRowItem& item, bool notRead) {
            if (!notRead)
                return;
            KQDataRowCopy copy = *item.GetRowCopy();
            // The flags go by field index, so field 0 stays read and only field 1 is marked. The
            // changed copy is then set back under the same field names.
            copy.notRead = {false, true};
            item.SetRow(item.GetFieldNames(), copy);
        };
        mark(*left, c.leftNotRead);
        mark(*right, c.rightNotRead);
        EXPECT_EQ(left->IsNotRead(1), c.leftNotRead);
        Exec(4, 1, left.get(), right.get(), [&](CSinglDiffDlg& d) {
            d.SetCurrentRow(1);
            EXPECT_EQ(d.GetAction(KQ_ID_FIELD_COPY_TO_RIGHT)->isEnabled(), c.allowed);
            EXPECT_EQ(d.GetAction(KQ_ID_FIELD_COPY_TO_LEFT)->isEnabled(), c.allowed);
            // The field that was read stays copyable.
            d.SetCurrentRow(0);
        });
        EXPECT_EQ(copies[0] + copies[1], 0);
    }
}

TEST_F(SingleDiff, RollbackForgetsTheCopiesCommitKeepsThem)
{
    for (int id : {KQ_ID_ROLLBACK_AND_EXIT, KQ_ID_COMMIT_AND_EXIT}) {
        SCOPED_TRACE(id);
        auto left = Record({"a", "b"});
        auto right = Record({"a", "c"});
        const int result = Exec(4, 1, left.get(), right.get(), [id](CSinglDiffDlg& d) {
            d.SetCurrentRow(1);
            // One copy is made before either command runs, so the counter stands at 1 and the two
            // outcomes, 0 after Rollback and 1 after Commit, can be told apart.
            d.OnCopyToLeft();
            d.GetAction(id)->trigger();
            EXPECT_FALSE(d.isVisible());
        });
        // Both commands end the dialog with 0, so the result does not tell Commit from Rollback;
        // only the counters do.
        EXPECT_EQ(result, 0);
        EXPECT_EQ(copies[0], id == KQ_ID_COMMIT_AND_EXIT ? 1 : 0);
        EXPECT_EQ(copies[1], 0);
        // A toolbar command keeps no sizes.
        EXPECT_EQ(KQGetSettingInt(kViewOptions, QStringLiteral("LWS"), -1, 0), -1);
    }
}

TEST_F(SingleDiff, Keys)
{
    auto left = Record({"a", "b", "c"});
    auto right = Record({"a", "x", "y"});
    Exec(4, 1, left.get(), right.get(), [](CSinglDiffDlg& d) {
        CRecordListCtrl* list = d.GetList();
        // The arrow keys stop at the ends and do not wrap: Up on the first row stays at 0, and
        // five Downs over three rows end at 2.
        QTest::keyClick(list, Qt::Key_Up);
        EXPECT_EQ(d.GetCurrentRow(), 0);
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(list, Qt::Key_Down);
        EXPECT_EQ(d.GetCurrentRow(), 2);
        QTest::keyClick(list, Qt::Key_Up);
        EXPECT_EQ(d.GetCurrentRow(), 1);
        EXPECT_EQ(list->GetSelectedRow(), 1);
        // Enter and F4 alone are swallowed.
        QTest::keyClick(list, Qt::Key_Return);
        QTest::keyClick(list, Qt::Key_F4);
        // Pending events are handled before the check, so a close that was only queued would show
        // as well.
        QCoreApplication::processEvents();
        EXPECT_TRUE(d.isVisible());
        QTest::keyClick(list, Qt::Key_F11);
        EXPECT_TRUE(d.isMaximized());
        QTest::keyClick(list, Qt::Key_F10, Qt::AltModifier);
        EXPECT_FALSE(d.isMaximized());
        // A right click in the list opens nothing.
        QTest::mouseClick(list->viewport(), Qt::RightButton, Qt::NoModifier,
                          list->visualRect(list->model()->index(1, 1)).center());
        QCoreApplication::processEvents();
        EXPECT_FALSE(list->GetCellEditor());
        // Esc closes the dialog from inside the test, so Exec finds it hidden and does not reject
        // it again.
        QTest::keyClick(list, Qt::Key_Escape);
        QCoreApplication::processEvents();
        EXPECT_FALSE(d.isVisible());
    });
    // Closing kept the width.
    EXPECT_NE(KQGetSettingInt(kViewOptions, QStringLiteral("LWS"), 0, 0), 0);
}

// A cell open in the viewer (F2) keeps the keys that move its cursor: they neither copy the
// field nor move to another; Esc closes the viewer and leaves the window open.
TEST_F(SingleDiff, TheCellViewerKeepsItsKeys)
{
    auto left = Record({"a", "b", "c"});
    auto right = Record({"a", "x", "y"});
    Exec(4, 1, left.get(), right.get(), [](CSinglDiffDlg& d) {
        CRecordListCtrl* list = d.GetList();
        d.activateWindow();
        // The application has a focus widget only while one of its windows is active, so
        // activation must come before the focus checks below.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        d.SetCurrentRow(1);
        list->setFocus();
        QTest::keyClick(list, Qt::Key_F2);
        CGridCellEdit* viewer = list->GetCellEditor();
        ASSERT_TRUE(viewer);
        viewer->setFocus();
        QWidget* focus = QApplication::focusWidget();
        ASSERT_EQ(focus, viewer);
        // The viewer opened on the field name, which has two characters, so the cursor can stand
        // at 0, 1 or 2.
        ASSERT_EQ(viewer->text(), QStringLiteral("f1"));
        // The steps act on one cursor in turn, so each starts where the one before ended and
        // cursor is the position expected after it. Reordering them changes the expected numbers.
        struct Step
        {
            const char* name;
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            int cursor;
        };
        // From 2 after End, Left gives 1, Ctrl+Right 2, Ctrl+Left 0, Right 1 and Shift+Right 2.
        // The two Ctrl steps matter most, since the same keys copy the field when the list has the
        // focus.
        const Step steps[] = {{"End", Qt::Key_End, Qt::NoModifier, 2},
                              {"Left", Qt::Key_Left, Qt::NoModifier, 1},
                              {"CtrlRight", Qt::Key_Right, Qt::ControlModifier, 2},
                              {"CtrlLeft", Qt::Key_Left, Qt::ControlModifier, 0},
                              {"Right", Qt::Key_Right, Qt::NoModifier, 1},
                              {"ShiftRight", Qt::Key_Right, Qt::ShiftModifier, 2}};
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            QTest::keyClick(focus, step.key, step.modifiers);
            EXPECT_EQ(viewer->cursorPosition(), step.cursor);
            EXPECT_EQ(d.GetCurrentRow(), 1);
            EXPECT_EQ(d.GetLeftCopies() + d.GetRightCopies(), 0);
            EXPECT_EQ(list->GetItemData(1), KQ_MARK_DIFFERENT);
        }
        QTest::keyClick(focus, Qt::Key_Escape);
        QCoreApplication::processEvents();
        EXPECT_TRUE(d.isVisible());
        EXPECT_FALSE(list->GetCellEditor());
    });
    EXPECT_EQ(copies[0] + copies[1], 0);
    ASSERT_TRUE(right->GetCell(1));
    // The right value is still the original one, which confirms the zero counters from the side of
    // the data.
    EXPECT_EQ(right->GetCell(1)->text(), QStringLiteral("x"));
}

TEST_F(SingleDiff, RecordsShowTheRowsKeptAtTheLastClose)
{
    // Thirty fields are more than the 20 rows shown at first, so the height comes from the setting
    // and not from the length of the record.
    QStringList thirty;
    for (int i = 0; i < 30; ++i)
        thirty << QString::number(i);
    int width = 0;
    {
        auto left = Record(thirty);
        auto right = Record(thirty);
        Exec(4, 0, left.get(), right.get(), [&width](CSinglDiffDlg& d) {
            // 20 the first time, written as the setting.
            EXPECT_EQ(RowsShown(d), 20);
            // The row count is already stored while the dialog is open, before any close.
            EXPECT_EQ(KQGetSettingInt(kViewOptions, QStringLiteral("LLCS"), -1, 0), 20);
            // Five row heights less should leave 15 of the 20 rows, and the wider window gives a
            // width that differs from the first one. The events are handled before the width is
            // read, so it is the one in effect.
            d.resize(d.width() + 40,
                     d.height() - 5 * d.GetList()->verticalHeader()->defaultSectionSize());
            QCoreApplication::processEvents();
            width = d.width();
            // Alt+F4 closes the dialog and keeps the sizes, while F4 alone is swallowed.
            QTest::keyClick(d.GetList(), Qt::Key_F4, Qt::AltModifier);
            QCoreApplication::processEvents();
        });
    }
    const int kept = KQGetSettingInt(kViewOptions, QStringLiteral("LLCS"), -1, 0);
    // 20 rows less 5 makes 15; 16 is accepted as well. The later checks use the number really
    // kept, not a fixed one.
    EXPECT_GE(kept, 15);
    EXPECT_LE(kept, 16);
    // LWS packs two widths into one 32-bit number, the record kinds in the high word and the
    // property kinds in the low word. The cast to unsigned keeps the shift from spreading a sign
    // bit.
    const auto lws =
        static_cast<std::uint32_t>(KQGetSettingInt(kViewOptions, QStringLiteral("LWS"), 0, 0));
    // The stored number is the window width plus 30, so 700 would be kept as 730 and must open as
    // 700 again. The low word is still 0 because no property kind has been closed yet.
    EXPECT_EQ(static_cast<int>(lws >> 16), width + 30);
    EXPECT_EQ(lws & 0xFFFF, 0u);
    QByteArray placement;
    EXPECT_TRUE(KQGetRegBinary(QStringLiteral("Application"), QStringLiteral("WPS"), &placement));

    // Reopened: that many rows (fewer when the record has fewer), at the same width.
    for (int fields : {30, 5}) {
        auto left = Record(thirty.mid(0, fields));
        auto right = Record(thirty.mid(0, fields));
        Exec(6, 0, left.get(), right.get(), [&](CSinglDiffDlg& d) {
            // A short record may show room for more below its rows: the dialog keeps its
            // smallest size (150 x 150 pixels).
            EXPECT_EQ(std::min(RowsShown(d), fields), std::min(kept, fields));
            EXPECT_EQ(d.width(), width);
        });
    }

    // The property kinds keep theirs in the low word and show every row.
    KQColumnItem a;
    KQColumnItem b;
    b.m_length = QStringLiteral("2");
    int columnsWidth = 0;
    Exec(0, 0, &a, &b, [&columnsWidth](CSinglDiffDlg& d) {
        EXPECT_EQ(RowsShown(d), d.GetList()->GetRowCount());
        d.resize(320, d.height());
        QCoreApplication::processEvents();
        // The width is read back after the resize and not assumed to be 320, since the window may
        // settle on another.
        columnsWidth = d.width();
        d.reject();
    });
    const auto both =
        static_cast<std::uint32_t>(KQGetSettingInt(kViewOptions, QStringLiteral("LWS"), 0, 0));
    // Closing a property kind must replace only the low word; the record width in the high word
    // has to survive it.
    EXPECT_EQ(static_cast<int>(both >> 16), width + 30);
    // The property kinds add 11 where the record kinds add 30: a width of 320 would be kept as
    // 331.
    EXPECT_EQ(static_cast<int>(both & 0xFFFF), columnsWidth + 11);
    // Kind 2 opens at the width that kind 0 left, so the property kinds share the low word just as
    // the record kinds share the high one.
    Exec(2, 0, &a, &b, [&columnsWidth](CSinglDiffDlg& d) { EXPECT_EQ(d.width(), columnsWidth); });
}

} // namespace
