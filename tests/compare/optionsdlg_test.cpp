// The comparison options dialog on a private settings file: what it reads and writes back when
// opened, the rows and check states of every tab, toggling a row by its box and by Space, the
// column and structure masks mirroring each other, Set Default, the value lists, the XML
// report controls with the file picker, OK and Cancel.

#include "compare/ui/comparisonoptionsdlg.h"
#include "compare/ui/editoptions.h"

#include "controls/colortabctrl.h"
#include "controls/recordlistctrl.h"
#include "core/settings/settings.h"
#include "core/settings/storecontext.h"
#include "dialogdriver.h"
#include "platform/wintypes.h"

#include "support/recordingdesktop.h"
#include "support/scriptedboxes.h"
#include "support/screenshot.h"
#include "support/tabcheck.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace kqtest;

namespace {

// Handed to the settings read as its default, so this text coming back means the key is absent. A
// key stored as an empty string reads as empty and stays distinguishable.
const QString kMissing = QStringLiteral("<missing>");

// The helpers below read and write under this one section. The spelling is a lookup key: a seeded
// value reaches the dialog only if both sides use exactly this text.
QString Section()
{
    return QStringLiteral("ComparProperties");
}

// The setting keys are plain char constants, while the settings calls take QString.
QString Key(const char* name)
{
    return QString::fromLatin1(name);
}

// Each test on a fresh "Vym.idb" of its own.
class OptionsDialog : public testing::Test
{
protected:
    // The folder has to exist before the context that names it. If the first ASSERT fails, SetUp
    // returns with m_scope still null, and the resets in TearDown do nothing harmful on a null
    // pointer.
    void SetUp() override
    {
        m_dir = std::make_unique<QTemporaryDir>(ProcessTempDir() + QStringLiteral("/opt-XXXXXX"));
        ASSERT_TRUE(m_dir->isValid());
        KQStoreContext c;
        c.productTitle = QStringLiteral("VYM: Tidewell 4.0");
        c.productVersion = QStringLiteral("4.0");
        c.build = QStringLiteral("4.0.27956");
        // The settings file Vym.idb is looked for in this subfolder, which is why the
        // failing-store test puts a folder of that name at exactly this path.
        c.appSettingsFolder = m_dir->path() + QStringLiteral("/app/");
        // No workspace is open in these tests, so the settings calls have only the application
        // folder to work with.
        c.currentWorkspace = [] { return nullptr; };
        m_scope = std::make_unique<KQStoreContextScope>(c);
    }
    void TearDown() override
    {
        // The scope ends first because its context points into the temporary folder, which the
        // next line deletes.
        m_scope.reset();
        m_dir.reset();
    }

    // -1 stands for an absent key. A stored mask of 0xFFFFFFFF also reads as -1, so this helper
    // cannot tell those two apart.
    static int StoredInt(const char* key) { return KQGetSettingInt(Section(), Key(key), -1, 0); }
    static QString StoredText(const char* key)
    {
        return KQGetSettingString(Section(), Key(key), kMissing, 0);
    }
    // Entry t of the masks belongs to entry t of the tab table, which supplies the key.
    // ASSERT_TRUE works only in a function returning void, and on failure it leaves this helper
    // alone: the calling test runs on.
    static void StoreMasks(const KQComparisonMasks& masks)
    {
        const auto tabs = KQComparisonMaskTabs();
        for (int t = 0; t < KQ_MASK_COUNT; ++t)
            ASSERT_TRUE(
                KQSetSettingInt(Section(), Key(tabs[t].settingKey), static_cast<int>(masks[t])));
    }
    // An absent key comes back as -1 and turns into 0xFFFFFFFF here. No default mask has that
    // value, so a comparison with the defaults also proves that all the keys were written.
    static KQComparisonMasks StoredMasks()
    {
        KQComparisonMasks masks{};
        const auto tabs = KQComparisonMaskTabs();
        for (int t = 0; t < KQ_MASK_COUNT; ++t)
            masks[t] = static_cast<std::uint32_t>(StoredInt(tabs[t].settingKey));
        return masks;
    }

    // The check states of the rows the list shows.
    static std::vector<int> Checks(const CComparisonOptionsDlg& d)
    {
        std::vector<int> out;
        for (int r = 0; r < d.GetList()->GetRowCount(); ++r)
            out.push_back(d.GetList()->GetCheck(r));
        return out;
    }
    // Works out the check states from the tab's label count and the bit of each row. Bits without
    // a row are ignored: for the packages tab a mask with bits 20, 22 and 24 gives 1, 0, 1, 0, 1
    // whatever its low bits hold.
    static std::vector<int> ExpectedChecks(int tab, std::uint32_t mask)
    {
        std::vector<int> out;
        for (int r = 0; r < static_cast<int>(KQComparisonMaskTabs()[tab].labels.size()); ++r)
            out.push_back(mask & KQComparisonMaskRowBit(tab, r) ? 1 : 0);
        return out;
    }
    // Sends a real mouse click to the viewport, the widget that receives an item view's mouse
    // events. CheckBoxRect therefore has to answer in viewport coordinates, and the row should be
    // one that is in view.
    static void ClickBox(CComparisonOptionsDlg& d, int row)
    {
        QTest::mouseClick(d.GetList()->viewport(), Qt::LeftButton, {},
                          d.CheckBoxRect(row).center());
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    // Declared after m_dir, so that even without TearDown the scope would be destroyed before the
    // folder it refers to.
    std::unique_ptr<KQStoreContextScope> m_scope;
};

// Nothing is clicked before the store is read, so creating and showing the dialog is by itself
// what puts the defaults there.
TEST_F(OptionsDialog, OpeningOnAFreshStoreWritesTheDefaultsAndShowsEveryTab)
{
    CComparisonOptionsDlg d;
    d.show();
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Comparison options"));

    // The eight masks and the three texts written back; the style sheet is not.
    EXPECT_EQ(StoredMasks(), KQDefaultComparisonMasks());
    EXPECT_EQ(StoredText(KQ_SETTING_TRUE_TEXT), QStringLiteral("1"));
    EXPECT_EQ(StoredText(KQ_SETTING_FALSE_TEXT), QStringLiteral("0"));
    EXPECT_EQ(StoredText(KQ_SETTING_UNMAPPABLE_CHAR), QStringLiteral("?"));
    // The key is absent, not empty: the sentinel came back.
    EXPECT_EQ(StoredText(KQ_SETTING_XSL_FILE_NAME), kMissing);

    CColorTabCtrl* tabs = d.GetTabCtrl();
    ASSERT_EQ(tabs->count(), 8);
    const char* captions[8] = {"Columns Comparison",          "Structures Comparison",
                               "Primary Keys Comparison",     "Indexes Comparison",
                               "Foreign Keys Comparison",     "Data Comparison",
                               "Store Procedures Comparison", "Packages Comparison"};
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(tabs->tabText(t), QString::fromLatin1(captions[t]));
    EXPECT_EQ(tabs->GetSelectedTextColour(), QColor(0, 0, 255));
    EXPECT_EQ(tabs->currentIndex(), 0);

    CRecordListCtrl* list = d.GetList();
    ASSERT_EQ(list->GetColumnCount(), 1);
    EXPECT_EQ(list->GetColumnName(0), QStringLiteral("Comparison Properties"));
    // The single column takes the whole width of the viewport, leaving no strip beside it.
    EXPECT_EQ(list->columnWidth(0), list->viewport()->width());
    EXPECT_TRUE(list->HasCheckBoxes());
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(list->GetItemText(0, 0), QStringLiteral("Case sensitivity comparison"));
    // 2046 is 0x7FE, bits 1 to 10: row 0, the case sensitivity row, is unchecked and the ten rows
    // after it are checked.
    EXPECT_EQ(Checks(d), ExpectedChecks(0, 2046));
    SaveScreenshot(&d, QStringLiteral("columns"));

    // The value lists with their entries, "1", "0" and "?" chosen.
    const QStringList entries[3] = {{"1", "T", ">0", "<>0", "TRUE", "Y", "YES"},
                                    {"0", "F", "<0", "FALSE", "N", "NO"},
                                    {"~", "|", "?", "^"}};
    // These are the same three texts that opening has just written to the store.
    const char* chosen[3] = {"1", "0", "?"};
    for (int i = 0; i < 3; ++i) {
        QComboBox* box = d.GetValueList(i);
        EXPECT_FALSE(box->isEditable());
        QStringList texts;
        for (int k = 0; k < box->count(); ++k)
            texts << box->itemText(k);
        EXPECT_EQ(texts, entries[i]);
        EXPECT_EQ(box->currentText(), QString::fromLatin1(chosen[i]));
    }
    // No caller's record was given to this dialog, and it starts with the report box off and the
    // path field disabled.
    EXPECT_FALSE(d.GetSaveToXmlCheck()->isChecked());
    EXPECT_FALSE(d.GetXslEdit()->isEnabled());
    d.reject();
}

// Every tab's caption whole at the dialog's size: the tabs wrap into rows, the pane under the
// lowest row, the current tab's row next to it. (One row showed three tabs and scroll arrows.)
TEST_F(OptionsDialog, EveryTabShowsItsWholeCaption)
{
    CComparisonOptionsDlg d;
    d.show();
    // The checks below compare real positions, which are settled only once the window is on screen
    // and laid out.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    CColorTabCtrl* tabs = d.GetTabCtrl();
    ASSERT_EQ(tabs->count(), 8);
    // The first tab, one in the middle and the last one, so that the row holding the current tab
    // has to change place between passes.
    for (const int current : {0, 5, 7}) {
        SCOPED_TRACE(current);
        // The rectangle is asked for anew in each pass. Making a tab current moves its row to the
        // bottom, so a position taken before the previous click may belong to another tab by now.
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(current).center());
        ASSERT_EQ(tabs->currentIndex(), current);
        EXPECT_EQ(TabsNotShownWhole(tabs), QStringList());
        // Captions that are whole because everything fitted in one row would prove nothing about
        // wrapping.
        EXPECT_GT(tabs->RowCount(), 1);
        // The current tab in the lowest row; the pane below all rows.
        EXPECT_EQ(tabs->tabRect(current).bottom(), tabs->height() - 1);
        // The layout has to give the tab control the height its wrapped rows need at this width; a
        // fixed height would cut rows off or leave a gap.
        EXPECT_EQ(tabs->height(), tabs->heightForWidth(tabs->width()));
        const QWidget* pane = d.GetList()->parentWidget();
        // The pane may reach up to four pixels over the bottom edge of the tabs. With that edge at
        // 59 a pane top of 55 still passes and 54 does not.
        EXPECT_GE(pane->geometry().top(), tabs->geometry().bottom() - 4);
        if (current == 5)
            SaveScreenshot(&d, QStringLiteral("all-tabs"));
    }
    d.reject();
}

// Walks through the tabs in ascending order. The order counts, because leaving the columns tab
// changes what the structures tab shows next.
TEST_F(OptionsDialog, RowsAndChecksFollowTheStoredMasks)
{
    // Bits beyond the rows are stored too: the lists show the rows' bits only.
    const KQComparisonMasks stored = {
        0x5A5, 0x0F0 | 0x8000, 0x2B, 0x155,
        0x0AA, 0x6F1,          0x1,  (1u << 20) | (1u << 22) | (1u << 24) | 0xFFFF};
    // Has to come before the dialog is created, since the dialog takes its masks from the store
    // when it opens.
    StoreMasks(stored);
    CComparisonOptionsDlg d;
    d.show();
    EXPECT_EQ(StoredMasks(), stored); // present values are not written again
    // Leaving the columns tab gives the structures its property bits (4 up).
    KQComparisonMasks shown = stored;
    // Bits 0 to 3 stay the structures' own and bits 4 to 10 come from the columns. Here 0x80F0 &
    // 0xF is 0 and 0x5A5 & 0x7F0 is 0x5A0, so the structures tab shows 0x5A0: rows 5, 7, 8 and 10
    // checked.
    shown[KQ_MASK_STRUCTURE] = (stored[KQ_MASK_STRUCTURE] & 0xF) | (stored[KQ_MASK_FIELD] & 0x7F0);
    // Row counts in tab order, written out here so that a label lost from the shared table is
    // noticed.
    const int rows[8] = {11, 11, 6, 9, 11, 11, 2, 5};
    for (int t = 0; t < 8; ++t) {
        d.GetTabCtrl()->setCurrentIndex(t);
        SCOPED_TRACE(t);
        EXPECT_EQ(d.GetCurrentTab(), t);
        // An ASSERT, because the loop below uses the row number as an index into the labels and
        // must not run past them.
        ASSERT_EQ(d.GetList()->GetRowCount(), rows[t]);
        for (int r = 0; r < rows[t]; ++r)
            EXPECT_EQ(d.GetList()->GetItemText(r, 0),
                      QString::fromLatin1(KQComparisonMaskTabs()[t].labels[r]));
        EXPECT_EQ(Checks(d), ExpectedChecks(t, shown[t]));
        // Repeated on each tab, as the list is refilled with a different number of rows and the
        // column has to keep filling the viewport.
        EXPECT_EQ(d.GetList()->columnWidth(0), d.GetList()->viewport()->width());
    }
    // The packages tab: rows 0, 2 and 4 (bits 20, 22, 24).
    EXPECT_EQ(Checks(d), (std::vector<int>{1, 0, 1, 0, 1}));
    SaveScreenshot(&d, QStringLiteral("packages"));
    d.reject();
}

// Toggles rows by mouse and keyboard on the indexes tab, then follows the result through both ways
// the dialog reads its rows back: a tab switch and OK.
TEST_F(OptionsDialog, ABoxClickAndSpaceToggleARowAndTheMaskFollows)
{
    CComparisonOptionsDlg d;
    d.show();
    d.GetTabCtrl()->setCurrentIndex(KQ_MASK_INDEX); // 510: rows 1 to 8 checked
    CRecordListCtrl* list = d.GetList();
    // The first click below is only meaningful if row 0 starts unchecked.
    ASSERT_EQ(list->GetCheck(0), 0);

    ClickBox(d, 0);
    EXPECT_EQ(list->GetCheck(0), 1);
    ClickBox(d, 0);
    EXPECT_EQ(list->GetCheck(0), 0);
    // Row 5 starts checked, so this click covers the way from on to off.
    ClickBox(d, 5);
    EXPECT_EQ(list->GetCheck(5), 0);
    // A click on the row's text selects it and leaves the box as it was.
    const QRect text = list->visualRect(list->model()->index(2, 0));
    // The middle of the row lies away from the box at its left, so this click has to land on the
    // text.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      QPoint(text.center().x(), text.center().y()));
    EXPECT_EQ(list->GetCheck(2), 1);
    EXPECT_EQ(list->currentIndex().row(), 2);
    // Space turns the current row's box over.
    list->setFocus();
    // The click above made row 2 current, and the key acts on that row.
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(list->GetCheck(2), 0);
    // Down moves the current row only; the next Space shows that the toggling follows it.
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentIndex().row(), 3);
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(list->GetCheck(3), 0);
    // Puts row 3 back as it was, so that only rows 5 and 2 differ when the tab is read.
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(list->GetCheck(3), 1);

    // Switching tabs reads the rows back: 510 - bit 5 - bit 2.
    d.GetTabCtrl()->setCurrentIndex(KQ_MASK_DATA);
    // 510 - 32 - 4 = 474. The mask is looked at after a tab switch because the switch is what
    // carries the check states into it.
    EXPECT_EQ(d.GetMasks()[KQ_MASK_INDEX], 510u & ~(1u << 5) & ~(1u << 2));
    d.GetTabCtrl()->setCurrentIndex(KQ_MASK_INDEX);
    EXPECT_EQ(Checks(d), ExpectedChecks(KQ_MASK_INDEX, 510u & ~(1u << 5) & ~(1u << 2)));
    // OK reads the current tab itself and hands the masks back.
    ClickBox(d, 8);
    QTest::mouseClick(d.GetOkButton(), Qt::LeftButton);
    EXPECT_EQ(d.result(), kq::IDOK);
    // The click on row 8 was followed by no tab switch, so bit 8 can have gone only through OK's
    // own read: 474 - 256 = 218.
    EXPECT_EQ(d.GetMasks()[KQ_MASK_INDEX], 510u & ~(1u << 5) & ~(1u << 2) & ~(1u << 8));
    // The record is filled from the same mask, with the cleared rows as 0 and a row still checked
    // as 1.
    EXPECT_EQ(d.GetComparisonOptions().IndexFlags.nSortType, 0);
    EXPECT_EQ(d.GetComparisonOptions().IndexFlags.nColumn, 0);
    EXPECT_EQ(d.GetComparisonOptions().IndexFlags.nUnique, 1);
    // The masks are the caller's to store.
    EXPECT_EQ(StoredInt(KQ_SETTING_INDEX_MASK), 510);
}

// The two tabs share their property rows, bits 4 to 10. Whichever of them is left last passes
// those bits to the other, while bits 0 to 3 stay with their own tab.
TEST_F(OptionsDialog, ColumnAndStructurePropertiesMirrorEachOther)
{
    // 2046 - 256 = 1790: the defaults without bit 8, so that a click on row 8 switches it on.
    const std::uint32_t noScale = 2046u & ~(1u << 8);
    const struct
    {
        const char* name;
        KQComparisonMasks stored;
        int tab;
        // The row whose box is clicked, or -1 to visit and leave the tab without a click.
        int row;
        KQComparisonMasks after; // once the tab is left
    } cases[] = {
        {"case on the columns tab stays there",
         KQDefaultComparisonMasks(),
         KQ_MASK_FIELD,
         0,
         {2047, 2046, 62, 510, 2046, 1550, 2, 0x1700000}},
        {"scale on the columns tab goes across",
         {noScale, noScale, 62, 510, 2046, 1550, 2, 0x1700000},
         KQ_MASK_FIELD,
         8,
         {2046, 2046, 62, 510, 2046, 1550, 2, 0x1700000}},
        {"identical rows on the structures tab stay there",
         KQDefaultComparisonMasks(),
         KQ_MASK_STRUCTURE,
         1,
         {2046, 2044, 62, 510, 2046, 1550, 2, 0x1700000}},
        {"names on the structures tab go across",
         KQDefaultComparisonMasks(),
         KQ_MASK_STRUCTURE,
         4,
         {2046 & ~16u, 2046 & ~16u, 62, 510, 2046, 1550, 2, 0x1700000}},
        // Stored masks that differ in bits 4 up are made alike by the tab read.
        {"columns tab read over differing structures",
         {2046, 0x0E, 62, 510, 2046, 1550, 2, 0},
         KQ_MASK_FIELD,
         -1,
         {2046, 2046, 62, 510, 2046, 1550, 2, 0}},
        // A profile keeps bits 20 to 24 once its tab is read.
        {"profile",
         {2046, 2046, 62, 510, 2046, 1550, 2, 0xFFFFFFFF},
         KQ_MASK_PROFILE,
         -1,
         {2046, 2046, 62, 510, 2046, 1550, 2, 0x1F00000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites all eight masks and opens a new dialog, so nothing is carried over
        // from the case before.
        StoreMasks(c.stored);
        CComparisonOptionsDlg d;
        d.show();
        // For the structures cases this already leaves the columns tab and copies its property
        // bits over. Both stored masks are 2046 there, so that first copy changes nothing and the
        // click alone makes the difference.
        d.GetTabCtrl()->setCurrentIndex(c.tab);
        if (c.row >= 0)
            ClickBox(d, c.row);
        // Leaving the tab is what triggers the read, so the target only has to be another tab. The
        // partner tab is taken where there is one, which lets the list show the mirrored rows.
        d.GetTabCtrl()->setCurrentIndex(c.tab == KQ_MASK_FIELD ? KQ_MASK_STRUCTURE : KQ_MASK_FIELD);
        // Compares all eight masks, so a read that touches an unrelated tab fails too. For the
        // differing structures, 0x0E & 0xF is 14, 2046 & 0x7F0 is 2032, and together they make
        // 2046.
        EXPECT_EQ(d.GetMasks(), c.after);
        // The list of the other tab shows the mirrored rows.
        const int shown = d.GetCurrentTab();
        EXPECT_EQ(Checks(d), ExpectedChecks(shown, c.after[shown]));
        d.reject();
    }
}

// Starts from settings that all differ from the defaults, presses Set Default and then OK, and
// checks at each step what has changed in the dialog, the record and the store.
TEST_F(OptionsDialog, SetDefaultThenOkHandsTheDefaultsBack)
{
    // Each value differs from the default of its tab, for instance 0x1FF against 510 or bit 23
    // alone against 0x1700000, so a tab that Set Default forgets cannot pass by chance.
    StoreMasks({1, 0, 0, 0x1FF, 0, 0x7FF, 1, 1u << 23});
    ASSERT_TRUE(KQSetSettingString(Section(), Key(KQ_SETTING_TRUE_TEXT), QStringLiteral("yes")));
    ASSERT_TRUE(KQSetSettingString(Section(), Key(KQ_SETTING_FALSE_TEXT), QStringLiteral("no")));
    ASSERT_TRUE(
        KQSetSettingString(Section(), Key(KQ_SETTING_UNMAPPABLE_CHAR), QStringLiteral("~")));
    ASSERT_TRUE(KQSetSettingString(Section(), Key(KQ_SETTING_XSL_FILE_NAME),
                                   QStringLiteral("/srv/styles/report.xsl")));
    // The report flag is on so that Set Default has something to switch off. The transaction mode
    // belongs to no mask and has to come through unchanged.
    KQComparisonOptions callers;
    callers.nSaveReportToXml = 1;
    callers.nTransactionMode = 0;
    CComparisonOptionsDlg d;
    // Given before the dialog is shown, so that the report box opens in the state of the caller's
    // record.
    d.SetComparisonOptions(&callers);
    d.show();
    d.GetTabCtrl()->setCurrentIndex(KQ_MASK_DATA);
    // 0x7FF checks all eleven rows. The default 1550 is 2 + 4 + 8 + 512 + 1024, five bits only, so
    // the refill further down is plain to see.
    EXPECT_EQ(Checks(d), ExpectedChecks(KQ_MASK_DATA, 0x7FF));
    EXPECT_TRUE(d.GetSaveToXmlCheck()->isChecked());
    EXPECT_EQ(d.GetXslEdit()->text(), QStringLiteral("/srv/styles/report.xsl"));
    // The stored "yes" chose the entry "YES": the match disregards case.
    EXPECT_EQ(d.GetValueList(0)->currentText(), QStringLiteral("YES"));

    QTest::mouseClick(d.GetSetDefaultButton(), Qt::LeftButton);
    // The current tab refilled, the XML controls off, "1", "0" and "?" chosen; nothing stored.
    EXPECT_EQ(Checks(d), ExpectedChecks(KQ_MASK_DATA, 1550));
    EXPECT_FALSE(d.GetSaveToXmlCheck()->isChecked());
    EXPECT_FALSE(d.GetXslGroup()->isEnabled());
    EXPECT_FALSE(d.GetXslEdit()->isEnabled());
    EXPECT_FALSE(d.GetBrowseButton()->isEnabled());
    EXPECT_TRUE(d.GetXslEdit()->text().isEmpty());
    EXPECT_EQ(d.GetValueList(0)->currentText(), QStringLiteral("1"));
    EXPECT_EQ(d.GetValueList(1)->currentText(), QStringLiteral("0"));
    EXPECT_EQ(d.GetValueList(2)->currentText(), QStringLiteral("?"));
    // Set Default changes the dialog only, so the store still holds the seeded mask.
    EXPECT_EQ(StoredInt(KQ_SETTING_DATA_MASK), 0x7FF);
    SaveScreenshot(&d, QStringLiteral("data"));

    QTest::mouseClick(d.GetOkButton(), Qt::LeftButton);
    EXPECT_EQ(d.result(), kq::IDOK);
    // The last value is 0x1700000: bits 20, 21, 22 and 24 set, bit 23 clear.
    const KQComparisonMasks defaults = {2046, 2046, 62, 510, 2046, 1550, 2, 24117248};
    EXPECT_EQ(d.GetMasks(), defaults);
    // The caller's record with the default masks unpacked into it: every include flag on, every
    // case flag off; save report off; the texts chosen.
    KQComparisonOptions expected = callers;
    // Unpacks over a copy of the caller's record, so fields that no mask covers keep the caller's
    // values. The fields set after it are those the masks do not carry.
    KQUnpackComparisonMasks(defaults, &expected);
    expected.nSaveReportToXml = 0;
    expected.szTrueText = QStringLiteral("1");
    expected.szFalseText = QStringLiteral("0");
    expected.chUnmappable = QLatin1Char('?');
    EXPECT_EQ(expected.nTransactionMode, 0); // the caller's, part of no mask
    EXPECT_EQ(expected.nDataShowIdentical, 1);
    EXPECT_EQ(expected.nColCaseSensitive, 0);
    EXPECT_EQ(expected.nPkgForeignKey, 0);
    EXPECT_TRUE(d.GetComparisonOptions() == expected);
    // OK with the box unchecked stores no style sheet.
    EXPECT_EQ(StoredText(KQ_SETTING_XSL_FILE_NAME), QStringLiteral("/srv/styles/report.xsl"));
}

// A stored text chooses the first entry that begins with it, case disregarded. ">" passes over
// "<>0" and takes ">0" at index 2, "t" stops at "T" before reaching "TRUE", and an empty text is
// the beginning of anything, so it takes index 0. "false!" is longer than "FALSE" and matches
// nothing.
TEST_F(OptionsDialog, StoredTextsChooseTheirEntries)
{
    const struct
    {
        const char* name;
        const char* trueText;
        const char* falseText;
        const char* unmappable;
        // -1 is what a combo box reports as its index when no entry is chosen.
        int trueIndex;
        int falseIndex;
        int unmappableIndex;
        // The text after OK: the chosen entry in the list's own spelling, so "yes" comes back as
        // "YES", or the stored text where nothing was chosen.
        const char* okTrue;
        const char* okFalse;
        QChar okChar;
    } cases[] = {
        {"small letters", "yes", "no", "^", 6, 5, 3, "YES", "NO", QLatin1Char('^')},
        {"prefix", ">", "<0", "|", 2, 2, 1, ">0", "<0", QLatin1Char('|')},
        {"prefix of several: the first", "t", "f", "~", 1, 1, 0, "T", "F", QLatin1Char('~')},
        // A stored text the list does not offer shows no entry, and OK keeps it.
        {"no entry matches", "zz", "false!", "x", -1, -1, -1, "zz", "false!", QLatin1Char('x')},
        {"unmappable char not offered", "1", "0", "#", 0, 0, -1, "1", "0", QLatin1Char('#')},
        {"empty matches the first", "", "", "", 0, 0, 0, "1", "0", QLatin1Char('~')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(KQSetSettingString(Section(), Key(KQ_SETTING_TRUE_TEXT),
                                       QString::fromLatin1(c.trueText)));
        ASSERT_TRUE(KQSetSettingString(Section(), Key(KQ_SETTING_FALSE_TEXT),
                                       QString::fromLatin1(c.falseText)));
        ASSERT_TRUE(KQSetSettingString(Section(), Key(KQ_SETTING_UNMAPPABLE_CHAR),
                                       QString::fromLatin1(c.unmappable)));
        CComparisonOptionsDlg d;
        d.show();
        // Checked before OK, while the lists still show only what the stored texts chose.
        EXPECT_EQ(d.GetValueList(0)->currentIndex(), c.trueIndex);
        EXPECT_EQ(d.GetValueList(1)->currentIndex(), c.falseIndex);
        EXPECT_EQ(d.GetValueList(2)->currentIndex(), c.unmappableIndex);
        d.OnOK();
        EXPECT_EQ(d.GetComparisonOptions().szTrueText, QString::fromLatin1(c.okTrue));
        EXPECT_EQ(d.GetComparisonOptions().szFalseText, QString::fromLatin1(c.okFalse));
        EXPECT_EQ(d.GetComparisonOptions().chUnmappable, c.okChar);
        // The dialog stores none of them.
        EXPECT_EQ(StoredText(KQ_SETTING_TRUE_TEXT), QString::fromLatin1(c.trueText));
    }
}

// OK when the settings file cannot be written (a folder in its place): the window that asked is
// told, and the program's record is what the file gives.
TEST_F(OptionsDialog, AFailedStoreIsSaidToTheWindowThatAsked)
{
    // A folder at the path of the settings file makes any attempt to write that file fail,
    // whatever rights the test runs with. mkpath creates the "app" folder above it as well.
    QDir().mkpath(m_dir->path() + QStringLiteral("/app/Vym.idb"));
    // Puts "YES" into the program's record in memory, so that the last check can see it replaced.
    KQComparisonOptions edited = KQCurrentComparisonOptions();
    edited.szTrueText = QStringLiteral("YES");
    KQSetCurrentComparisonOptions(edited);
    ScriptedBoxes boxes;
    QWidget window;
    Driver driver;
    // KQEditComparisonOptions blocks in a modal dialog, so the step that answers it is queued
    // beforehand. It waits until the active modal widget is the options dialog and then accepts
    // it.
    driver.Then(
        QStringLiteral("OK"),
        [] { return qobject_cast<CComparisonOptionsDlg*>(QApplication::activeModalWidget()); },
        [] { qobject_cast<CComparisonOptionsDlg*>(QApplication::activeModalWidget())->OnOK(); });
    driver.Start();
    // OK was given, yet the result is 0, because the store failed.
    EXPECT_EQ(KQEditComparisonOptions(&window), 0);
    EXPECT_EQ(boxes.Texts(),
              QStringList{QStringLiteral("The comparison options could not be saved.")});
    // The "YES" set above is gone: the file holds nothing, so reading it gives the default "1".
    EXPECT_EQ(KQCurrentComparisonOptions().szTrueText, QStringLiteral("1"));
}

TEST_F(OptionsDialog, ValueGroupsStandBelowTheListOnTheDataTabOnly)
{
    CComparisonOptionsDlg d;
    d.show();
    // Measured on the first tab, where no value groups take room, and used as the reference for
    // all the tabs.
    const int fullBottom = d.GetList()->geometry().bottom();
    EXPECT_GE(d.ValueRowHeight(), 47);
    // The tabs after the data tab matter as well: there the groups have to disappear again and the
    // list has to get its full height back.
    for (int t = 0; t < 8; ++t) {
        SCOPED_TRACE(t);
        d.GetTabCtrl()->setCurrentIndex(t);
        const bool data = t == KQ_MASK_DATA;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(d.GetValueGroup(i)->isVisible(), data);
            EXPECT_EQ(d.GetValueList(i)->isVisible(), data);
        }
        // With a full bottom at 400 and a value row 60 high, the list ends at 340 on the data tab
        // and at 400 on the others.
        EXPECT_EQ(d.GetList()->geometry().bottom(),
                  data ? fullBottom - d.ValueRowHeight() : fullBottom);
        if (data) {
            // In a row under the list, inside the tab's area.
            for (int i = 0; i < 3; ++i) {
                const QRect g = d.GetValueGroup(i)->geometry();
                EXPECT_GT(g.top(), d.GetList()->geometry().bottom());
                // The groups take the room the list gave up and must not reach below where the
                // list used to end.
                EXPECT_LE(g.bottom(), fullBottom);
                EXPECT_EQ(g.top(), d.GetValueGroup(0)->geometry().top());
                // The first group has no left neighbour to compare with.
                if (i > 0) {
                    EXPECT_GT(g.left(), d.GetValueGroup(i - 1)->geometry().right());
                }
            }
            EXPECT_EQ(d.GetValueGroup(0)->title(), QStringLiteral("Consider as TRUE value"));
            EXPECT_EQ(d.GetValueGroup(1)->title(), QStringLiteral("Consider as FALSE value"));
            EXPECT_EQ(d.GetValueGroup(2)->title(), QStringLiteral("Default for unvisual chars"));
        }
    }
    d.reject();
}

// Follows the report box through on, off and on again, then the file picker twice, and ends with
// the one setting this dialog stores on OK.
TEST_F(OptionsDialog, XmlControlsFollowTheBoxAndOkStoresThePickedStyleSheet)
{
    // Stands in for the desktop's file picker: it records what was asked and returns
    // openFileAnswer, which until set below acts as a cancelled choice.
    RecordingDesktop desktop;
    ASSERT_TRUE(KQSetSettingString(Section(), Key(KQ_SETTING_XSL_FILE_NAME),
                                   QStringLiteral("/srv/styles/report.xsl")));
    KQComparisonOptions callers; // save report off
    CComparisonOptionsDlg d;
    d.SetComparisonOptions(&callers);
    d.show();
    QCheckBox* box = d.GetSaveToXmlCheck();
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(d.GetXslEdit()->isEnabled());
    // A path is stored, but with the box off the field stays blank instead of showing it greyed.
    EXPECT_TRUE(d.GetXslEdit()->text().isEmpty());

    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(d.GetXslGroup()->isEnabled());
    EXPECT_TRUE(d.GetXslEdit()->isEnabled());
    EXPECT_TRUE(d.GetBrowseButton()->isEnabled());
    // Checking the box fetches the stored path into the field.
    EXPECT_EQ(d.GetXslEdit()->text(), QStringLiteral("/srv/styles/report.xsl"));

    QTest::mouseClick(box, Qt::LeftButton);
    EXPECT_FALSE(d.GetXslEdit()->isEnabled());
    EXPECT_FALSE(d.GetBrowseButton()->isEnabled());
    EXPECT_TRUE(d.GetXslEdit()->text().isEmpty());
    // Third click, so the box is on again and the browse button is enabled for the steps below.
    QTest::mouseClick(box, Qt::LeftButton);

    // "...": a cancelled choice leaves the path, a chosen one replaces it.
    QTest::mouseClick(d.GetBrowseButton(), Qt::LeftButton);
    // An ASSERT, as the next line reads the first entry.
    ASSERT_EQ(desktop.openFileAsked.size(), 1);
    EXPECT_EQ(desktop.openFileAsked[0], QStringLiteral("||XSL Files (*.xsl);;All Files (*)"));
    EXPECT_EQ(d.GetXslEdit()->text(), QStringLiteral("/srv/styles/report.xsl"));
    desktop.openFileAnswer = QStringLiteral("/home/ann/xsl/my report.xsl");
    QTest::mouseClick(d.GetBrowseButton(), Qt::LeftButton);
    EXPECT_EQ(d.GetXslEdit()->text(), QStringLiteral("/home/ann/xsl/my report.xsl"));
    SaveScreenshot(&d, QStringLiteral("xml"));

    QTest::mouseClick(d.GetOkButton(), Qt::LeftButton);
    EXPECT_EQ(d.result(), kq::IDOK);
    EXPECT_EQ(d.GetComparisonOptions().nSaveReportToXml, 1);
    // Unlike the masks, which are left to the caller, the style sheet path is written by the
    // dialog itself on OK, spaces included.
    EXPECT_EQ(StoredText(KQ_SETTING_XSL_FILE_NAME), QStringLiteral("/home/ann/xsl/my report.xsl"));
    // The dialog works on its own copy of the options; the caller's record stays as it was even
    // after OK.
    EXPECT_EQ(callers.nSaveReportToXml, 0);
}

// Changes every kind of control before cancelling: rows on two tabs, a value list, the report box
// and the picked path. Each is a change that must not get out.
TEST_F(OptionsDialog, CancelStoresNothingAndLeavesTheCallersRecord)
{
    RecordingDesktop desktop;
    desktop.openFileAnswer = QStringLiteral("/tmp/other.xsl");
    StoreMasks(KQDefaultComparisonMasks());
    KQComparisonOptions callers;
    callers.szTrueText = QStringLiteral("T");
    // A copy taken before the dialog sees the record, to compare with at the end.
    const KQComparisonOptions before = callers;
    CComparisonOptionsDlg d;
    d.SetComparisonOptions(&callers);
    d.show();
    ClickBox(d, 0);
    d.GetTabCtrl()->setCurrentIndex(KQ_MASK_DATA);
    ClickBox(d, 9);
    // Index 6 is "YES", different from both the caller's "T" and the stored default.
    d.GetValueList(0)->setCurrentIndex(6);
    QTest::mouseClick(d.GetSaveToXmlCheck(), Qt::LeftButton);
    QTest::mouseClick(d.GetBrowseButton(), Qt::LeftButton);
    QTest::mouseClick(d.GetCancelButton(), Qt::LeftButton);
    EXPECT_EQ(d.result(), kq::IDCANCEL);
    EXPECT_EQ(StoredMasks(), KQDefaultComparisonMasks());
    EXPECT_EQ(StoredText(KQ_SETTING_XSL_FILE_NAME), kMissing);
    // This "1" was written when the dialog opened. Neither the caller's "T" nor the chosen "YES"
    // reached the store.
    EXPECT_EQ(StoredText(KQ_SETTING_TRUE_TEXT), QStringLiteral("1"));
    EXPECT_TRUE(callers == before);
}

// Runs each way of ending the dialog through exec(), the modal loop. The two keys are sent to the
// list, so they also show that the list passes Return and Escape on to the dialog.
TEST_F(OptionsDialog, RunModallyOkAndEscape)
{
    const struct
    {
        const char* name;
        std::function<void(CComparisonOptionsDlg&)> act;
        int result;
    } cases[] = {
        {"OK", [](CComparisonOptionsDlg& d) { d.GetOkButton()->click(); }, kq::IDOK},
        {"Enter", [](CComparisonOptionsDlg& d) { QTest::keyClick(d.GetList(), Qt::Key_Return); },
         kq::IDOK},
        {"Cancel", [](CComparisonOptionsDlg& d) { d.GetCancelButton()->click(); }, kq::IDCANCEL},
        {"Escape", [](CComparisonOptionsDlg& d) { QTest::keyClick(d.GetList(), Qt::Key_Escape); },
         kq::IDCANCEL},
        {"close box", [](CComparisonOptionsDlg& d) { d.close(); }, kq::IDCANCEL},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CComparisonOptionsDlg d;
        Driver driver;
        // exec() does not return until the dialog ends, so the action is queued first and waits
        // for the dialog to become visible. The lambdas hold references to d and c, which outlive
        // the driver's work.
        driver.Then(
            QString::fromLatin1(c.name), [&] { return d.isVisible(); }, [&] { c.act(d); });
        driver.Start();
        EXPECT_EQ(d.exec(), c.result);
    }
}

} // namespace
