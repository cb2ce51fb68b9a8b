// The flat combo box in an options dialog: typed text completed from the list, deleting keys
// that leave what was typed, and Alt with a letter that presses no button of the dialog.

#include "controls/kqcombobox.h"

#include "support/screenshot.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Drives a CKQComboBox with synthesized keys inside a dialog that is really shown and active, then
// reads back the edit text, its selected part and the current index. The table test gives each
// case a fresh OptionsDialog, so typed text, focus and the completion switch never carry over. The
// mnemonic test first proves in a plain field that Alt+A reaches Apply, then repeats the key in
// the combo box.
QString S(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// An options page: the rows fetched per block, with a plain field and Apply beside it.
struct OptionsDialog
{
    QDialog dialog;
    // These three start without a parent; the form and the button box put them under dialog, which
    // deletes them.
    CKQComboBox* combo = new CKQComboBox;
    QLineEdit* plain = new QLineEdit;
    QPushButton* apply = new QPushButton(S("&Apply"));

    OptionsDialog()
    {
        combo->addItems({S("10000"), S("20000"), S("50000"), S("100000"), S("Automatic")});
        // Filling an empty combo box makes its first entry current, and typed keys would then meet
        // "10000" in the field.
        combo->setCurrentIndex(-1);
        combo->clearEditText();
        auto* form = new QFormLayout(&dialog);
        form->addRow(S("Rows per block:"), combo);
        form->addRow(S("Log file:"), plain);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        buttons->addButton(apply, QDialogButtonBox::ApplyRole);
        form->addRow(buttons);
        dialog.setWindowTitle(S("Options"));
        dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // Key focus and mnemonics depend on the active window, so activation is awaited before the
        // combo box gets the focus.
        dialog.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
        combo->setFocus();
    }

    QLineEdit* Edit() const { return combo->lineEdit(); }
};

TEST(KQComboBox, TypedTextCompletesFromTheList)
{
    struct Case
    {
        const char* label;
        std::function<void(OptionsDialog&)> type;
        const char* text;
        // The tail added by completion: typing "10" gives the text "10000" with "000" selected.
        const char* selected;
        // -1 is a real expectation, no current entry, so the mark for "not checked" has to be
        // another value.
        int index = -2; // -2: not checked
    };
    const auto keys = [](const char* typed) {
        return [typed](OptionsDialog& d) { QTest::keyClicks(d.combo, S(typed)); };
    };
    // "10000" and "100000" both begin with "10"; the entry earlier in the list is expected.
    const Case cases[] = {
        {"two characters", keys("10"), "10000", "000"},
        {"typing on replaces the selection", keys("100"), "10000", "00"},
        {"nothing begins with it", keys("xyz"), "xyz", ""},
        {"Delete leaves what was typed",
         [](OptionsDialog& d) {
             QTest::keyClicks(d.combo, S("100"));
             // Removes only the selected "00". Return must then accept "100" as it stands, with no
             // entry current.
             QTest::keyClick(d.combo, Qt::Key_Delete);
             QTest::keyClick(d.combo, Qt::Key_Return);
         },
         "100", "", -1},
        {"Backspace leaves what was typed",
         [](OptionsDialog& d) {
             QTest::keyClicks(d.combo, S("100"));
             QTest::keyClick(d.combo, Qt::Key_Backspace);
         },
         "100", ""},
        {"Enter takes the completed entry",
         [](OptionsDialog& d) {
             QTest::keyClicks(d.combo, S("5"));
             QTest::keyClick(d.combo, Qt::Key_Return);
         },
         "50000", "", 2},
        {"letter case does not matter", keys("aut"), "Automatic", "omatic"},
        {"no completion when it is off",
         [](OptionsDialog& d) {
             d.combo->SetAutoComplete(false);
             QTest::keyClicks(d.combo, S("10"));
         },
         "10", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        OptionsDialog d;
        c.type(d);
        // Compared without case, so "aut" may keep its small a when completed; the selected tail
        // below must match exactly.
        EXPECT_EQ(d.Edit()->text().compare(S(c.text), Qt::CaseInsensitive), 0)
            << d.Edit()->text().toStdString();
        EXPECT_EQ(d.Edit()->selectedText(), S(c.selected));
        if (c.index != -2) {
            EXPECT_EQ(d.combo->currentIndex(), c.index);
            EXPECT_EQ(d.combo->currentText(), S(c.text));
        }
        EXPECT_EQ(d.combo->count(), 5); // nothing typed is added to the list
    }

    OptionsDialog shown;
    QTest::keyClicks(shown.combo, S("10"));
    kqtest::SaveScreenshot(&shown.dialog, S("completed"), S("CKQComboBox"));
}

TEST(KQComboBox, AltLetterPressesNoButton)
{
    OptionsDialog d;
    QSignalSpy applied(d.apply, &QPushButton::clicked);
    // In a plain field Alt+A presses Apply...
    d.plain->setFocus();
    QTest::keyClick(d.plain, Qt::Key_A, Qt::AltModifier);
    EXPECT_TRUE(applied.wait(1000)); // a mnemonic clicks after a short animation
    EXPECT_EQ(applied.count(), 1);
    // ...in the flat combo box it does nothing.
    d.combo->setFocus();
    QTest::keyClicks(d.combo, S("2"));
    QTest::keyClick(d.combo, Qt::Key_A, Qt::AltModifier);
    // Waits the full 300 ms when nothing arrives; a count taken right after the key would miss a
    // delayed click.
    EXPECT_FALSE(applied.wait(300));
    EXPECT_FALSE(d.apply->isDown());
    EXPECT_EQ(applied.count(), 1);
    // The "2" was completed to "20000", and Alt+A has not typed an "a" over the selected "0000".
    EXPECT_EQ(d.Edit()->text(), S("20000"));
    // Alt+Down still opens the list.
    QTest::keyClick(d.combo, Qt::Key_Down, Qt::AltModifier);
    EXPECT_TRUE(d.combo->view()->isVisible());
    d.combo->hidePopup();
    EXPECT_FALSE(d.combo->hasFrame());
}

} // namespace
