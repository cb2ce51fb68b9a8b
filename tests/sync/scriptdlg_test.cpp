// The script preview dialogs offscreen: their texts, the Execute button after an edit, copying,
// saving, their keys and layouts, and their pictures.

#include "controls/sqleditctrl.h"
#include "platform/desktopservices.h"
#include "platform/wintypes.h"
#include "support/filesizelimit.h"
#include "support/recordingboxes.h"
#include "support/screenshot.h"
#include "sync/scriptfile.h"
#include "sync/ui/scriptdialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

using kqtest::RecordingBoxes;

// Decodes the literal as UTF-8, so the accented letter in the save test reaches the dialog as one
// character.
QString L(const char* s)
{
    return QString::fromUtf8(s);
}

// Two statements with CRLF line ends and a doubled quote inside a value. ExecuteGivesTheText needs
// the CRLFs: it checks that they come back as plain line feeds.
const QString kScript = L("UPDATE \"orders\" SET \"customer\" = 'O''Brien' \r\nWHERE (\"id\" = "
                          "1042);\r\nDELETE FROM \"orders\" \r\nWHERE (\"id\" = 1043);\r\n");

// A save dialog that answers with a path chosen by the test.
class SaveAnswer : public KQDesktopServices
{
public:
    // Installs itself for the whole process at once, so an instance has to exist before the dialog
    // under test asks for a file name.
    explicit SaveAnswer(QString path) : m_path(std::move(path))
    {
        // The setter hands back the services installed so far, which the destructor needs.
        m_previous = KQSetDesktopServices(this);
    }
    // Puts the earlier services back. Without this the process would keep a pointer to a dead
    // stack object after the test.
    ~SaveAnswer() override { KQSetDesktopServices(m_previous); }
    // A copy's destructor would restore the earlier services while the first object is still in
    // use, so copying is ruled out.
    SaveAnswer(const SaveAnswer&) = delete;
    SaveAnswer& operator=(const SaveAnswer&) = delete;
    bool OpenUrl(const QUrl&) override { return false; }
    // Answers at once without a window, so a save runs through without a user. The arguments are
    // kept for the test to check; the last parameter is ignored.
    QString GetSaveFileName(QObject* owner, const QString&, const QString& initialPath,
                            const QString& filters, QString* = nullptr) override
    {
        // Counts the calls, while the other public fields hold just the latest one.
        ++asked;
        // The parameters hide the members of the same name, hence the explicit this.
        this->owner = owner;
        this->initialPath = initialPath;
        this->filters = filters;
        return m_path;
    }
    int asked = 0;
    QObject* owner = nullptr;
    QString initialPath;
    QString filters;

private:
    QString m_path;
    KQDesktopServices* m_previous = nullptr;
};

// A file that is missing or can't be opened gives an empty array, the same as an empty file.
// Comparing with non-empty bytes therefore also proves that the file exists.
QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces what the file held. The QFile closes on return, so the bytes can be read back right
// after the call.
bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A failed ASSERT leaves only this helper: the test is marked as failed but goes on with its next
// line.
void Show(QDialog& dialog)
{
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
}

// --------------------------------------------------------------------------- CSyncScriptDlg

TEST(SyncScriptDlg, StatementListIsShownOneAfterTheOther)
{
    // The dialog is given a pointer to this list, so the list is declared first and outlives the
    // dialog.
    const QStringList statements{L("A"), L("B")};
    CSyncScriptDlg dialog;
    dialog.m_statements = &statements;
    Show(dialog);
    // Each statement gets a semicolon and a line feed, the last one too: A and B become "A;", "B;"
    // and an empty last line.
    EXPECT_EQ(dialog.Editor()->toPlainText(), L("A;\nB;\n"));
    EXPECT_FALSE(dialog.Editor()->GetColouring());
    EXPECT_TRUE(dialog.ExecuteButton()->isEnabled());
    EXPECT_EQ(dialog.windowTitle(), QString());
}

TEST(SyncScriptDlg, AnEditedScriptCanNoLongerBeExecuted)
{
    CSyncScriptDlg dialog;
    dialog.m_script = kScript;
    Show(dialog);
    // A script handed over as one text is coloured, unlike the statement list above.
    EXPECT_TRUE(dialog.Editor()->GetColouring());
    kqtest::SaveScreenshot(&dialog, L("script"));
    // Colouring the text again is no edit.
    dialog.Editor()->HighlightAll();
    EXPECT_TRUE(dialog.ExecuteButton()->isEnabled());
    dialog.Editor()->setFocus();
    // The cursor is still at the start of the text, so the letter lands before UPDATE; the
    // clipboard check below relies on that.
    QTest::keyClick(dialog.Editor(), Qt::Key_X);
    EXPECT_FALSE(dialog.ExecuteButton()->isEnabled());
    // Neither the keyboard nor the mouse may get through the disabled button, or an edited script
    // would be run.
    QTest::keyClick(dialog.ExecuteButton(), Qt::Key_Return);
    QTest::mouseClick(dialog.ExecuteButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    // It can still be copied.
    QTest::mouseClick(dialog.CopyButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), dialog.Editor()->toPlainText());
    EXPECT_TRUE(QGuiApplication::clipboard()->text().startsWith(L("xUPDATE")));
    EXPECT_TRUE(dialog.isVisible());
}

TEST(SyncScriptDlg, ExecuteGivesTheText)
{
    CSyncScriptDlg dialog;
    dialog.m_script = kScript;
    Show(dialog);
    dialog.ExecuteButton()->setFocus();
    // This is the keypad's Enter; other tests send Return, the main key.
    QTest::keyClick(dialog.ExecuteButton(), Qt::Key_Enter);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), kq::IDOK);
    // The editor keeps line feeds only (harmless in SQL).
    EXPECT_EQ(dialog.m_script, QString(kScript).replace(L("\r\n"), L("\n")));
}

// One row of the key table: the key goes to one focused control of a fresh dialog, and the row
// says how the dialog must end.
struct KeyCase
{
    // Also becomes the test's name suffix, so it has to be unique and made of letters, digits or
    // underscores.
    const char* name;
    const char* target; // object name of the control that has the focus
    int key;
    Qt::KeyboardModifiers modifiers;
    int result; // -1: stays open
};

class SyncScriptKeys : public testing::TestWithParam<KeyCase>
{
};

TEST_P(SyncScriptKeys, Table)
{
    const KeyCase& k = GetParam();
    CSyncScriptDlg dialog;
    dialog.m_script = L("SELECT 1");
    Show(dialog);
    // Controls are found by object name. Renaming one in the dialog gives null here, and the
    // ASSERT stops before it is used.
    QWidget* target = dialog.findChild<QWidget*>(L(k.target));
    ASSERT_NE(target, nullptr);
    target->setFocus();
    // Taken before the key, so the checks below measure only what the key changed.
    const int lines = dialog.Editor()->blockCount();
    QTest::keyClick(target, static_cast<Qt::Key>(k.key), k.modifiers);
    if (k.result < 0) {
        EXPECT_TRUE(dialog.isVisible());
    } else {
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), k.result);
    }
    // The row is picked by its name, so renaming it in the table would send it to the branch that
    // expects no new line.
    if (std::string(k.name) == "EnterInEditor") {
        EXPECT_EQ(dialog.Editor()->blockCount(), lines + 1);
    } else if (k.result < 0) {
        // A key that leaves the dialog open must not slip a line break into the script either.
        EXPECT_EQ(dialog.Editor()->blockCount(), lines);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Keys, SyncScriptKeys,
    testing::Values(KeyCase{"EnterInEditor", "script", Qt::Key_Return, Qt::NoModifier, -1},
                    KeyCase{"EnterOnCopy", "copy", Qt::Key_Return, Qt::NoModifier, -1},
                    KeyCase{"EnterOnCancel", "cancel", Qt::Key_Return, Qt::NoModifier,
                            kq::IDCANCEL},
                    KeyCase{"EnterOnExecute", "execute", Qt::Key_Enter, Qt::NoModifier, kq::IDOK},
                    KeyCase{"Escape", "script", Qt::Key_Escape, Qt::NoModifier, kq::IDCANCEL},
                    KeyCase{"AltF4", "script", Qt::Key_F4, Qt::AltModifier, kq::IDCANCEL},
                    KeyCase{"F4Alone", "script", Qt::Key_F4, Qt::NoModifier, -1},
                    // The offscreen window system refuses to move or size: nothing happens.
                    KeyCase{"CtrlF7", "script", Qt::Key_F7, Qt::ControlModifier, -1},
                    KeyCase{"CtrlF8", "copy", Qt::Key_F8, Qt::ControlModifier, -1}),
    [](const testing::TestParamInfo<KeyCase>& i) { return std::string(i.param.name); });

TEST(SyncScriptDlg, LayoutFromTheClientSize)
{
    CSyncScriptDlg dialog;
    Show(dialog);
    dialog.resize(100, 100);
    // Lets the event loop deliver the resize and lay out the controls before their geometry is
    // read.
    QTest::qWait(10);
    EXPECT_GE(dialog.width(), 380);
    EXPECT_GE(dialog.height(), 150);
    dialog.resize(600, 300);
    QTest::qWait(10);
    const QRect execute = dialog.ExecuteButton()->geometry();
    const QRect copy = dialog.CopyButton()->geometry();
    const QRect cancel = dialog.CancelButton()->geometry();
    const QRect editor = dialog.Editor()->geometry();
    // QRect::right() is left + width - 1: in a client 600 wide the last column is 599, so 598
    // leaves one free.
    EXPECT_EQ(execute.right(), 600 - 2); // 1 pixel in from the right edge
    // Leaves three free columns: if Copy ends at 400, Execute starts at 404.
    EXPECT_EQ(copy.right(), execute.left() - 4);
    EXPECT_EQ(cancel.right(), copy.left() - 4);
    // With the next check this fixes the widths of Execute, Copy and Cancel at 5 : 4 : 2, for
    // example 100, 80 and 40.
    EXPECT_EQ(execute.width() * 4, copy.width() * 5);
    EXPECT_EQ(execute.width() * 2, cancel.width() * 5);
    // bottom() + 1 is the first row below the editor; three rows stay free above the buttons.
    EXPECT_EQ(execute.top(), editor.bottom() + 1 + 3);
    EXPECT_EQ(editor.left(), 1);
    EXPECT_EQ(editor.top(), 1);
    // 600 less one column on each side.
    EXPECT_EQ(editor.width(), 598);
    // Every caption fits its button.
    for (QPushButton* b : {dialog.ExecuteButton(), dialog.CopyButton(), dialog.CancelButton()})
        EXPECT_GT(b->width(), b->fontMetrics().horizontalAdvance(b->text()))
            << b->text().toStdString();
}

// ----------------------------------------------------------------------- CSyncScriptPairDlg

TEST(SyncScriptPairDlg, ExecuteGivesBothTexts)
{
    CSyncScriptPairDlg dialog;
    dialog.m_leftScript = L("UPDATE \"a\" SET \"v\" = 1 WHERE (\"id\" = 1)");
    dialog.m_rightScript = L("UPDATE \"a\" SET \"v\" = 2 WHERE (\"id\" = 1)");
    Show(dialog);
    EXPECT_EQ(dialog.LeftEditor()->toPlainText(), dialog.m_leftScript);
    EXPECT_TRUE(dialog.RightEditor()->GetColouring());
    kqtest::SaveScreenshot(&dialog, L("pair"));
    dialog.RightEditor()->setFocus();
    // Moves to the end of the text, so that the typed condition is appended to the statement.
    QTest::keyClick(dialog.RightEditor(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(dialog.RightEditor(), L(" AND 1=1"));
    // Ctrl+Tab goes to Cancel; Execute stays enabled after an edit here.
    QTest::keyClick(dialog.RightEditor(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), dialog.CancelButton());
    EXPECT_TRUE(dialog.ExecuteButton()->isEnabled());
    const QRect execute = dialog.ExecuteButton()->geometry();
    const QRect cancel = dialog.CancelButton()->geometry();
    EXPECT_EQ(execute.width(), cancel.width() * 2);
    EXPECT_EQ(cancel.right(), execute.left() - 4);
    EXPECT_EQ(dialog.LeftEditor()->width(), dialog.RightEditor()->width());
    // One free column separates the two editors.
    EXPECT_EQ(dialog.RightEditor()->geometry().left(), dialog.LeftEditor()->geometry().right() + 2);
    dialog.ExecuteButton()->setFocus();
    QTest::keyClick(dialog.ExecuteButton(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), kq::IDOK);
    // The untouched side comes back unchanged; the edit shows up on its own side only.
    EXPECT_EQ(dialog.m_leftScript, L("UPDATE \"a\" SET \"v\" = 1 WHERE (\"id\" = 1)"));
    EXPECT_EQ(dialog.m_rightScript, L("UPDATE \"a\" SET \"v\" = 2 WHERE (\"id\" = 1) AND 1=1"));
}

TEST(SyncScriptPairDlg, EscapeCancels)
{
    CSyncScriptPairDlg dialog;
    dialog.m_leftScript = L("x");
    Show(dialog);
    QTest::keyClick(dialog.LeftEditor(), Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), kq::IDCANCEL);
    EXPECT_EQ(dialog.m_leftScript, L("x"));
    // The minimum width also holds while the dialog is hidden.
    dialog.resize(10, 10);
    EXPECT_GE(dialog.width(), 320);
}

// ---------------------------------------------------------------------------- CSqlScriptDlg

TEST(SqlScriptDlg, ShowsSavesAndCloses)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(L("orders.sql"));
    SaveAnswer answer(path);
    // Catches message boxes, so that an error during a save would show up in the check of
    // boxes.texts below.
    RecordingBoxes boxes;
    CSqlScriptDlg dialog;
    // CRLF line ends and a non-ASCII letter: the saved file must hold LF and the two UTF-8 bytes
    // C3 A9 instead.
    dialog.m_script = L("CREATE TABLE \"orders\" (\r\n  \"name\" VARCHAR(40) -- caf\u00e9\r\n);");
    dialog.m_caption = L("SQL Script of Structure for Table 'orders'");
    Show(dialog);
    EXPECT_EQ(dialog.windowTitle(), dialog.m_caption);
    EXPECT_FALSE(dialog.Editor()->GetColouring());
    kqtest::SaveScreenshot(&dialog, L("script"));

    QTest::mouseClick(dialog.SaveButton(), Qt::LeftButton);
    EXPECT_EQ(answer.asked, 1);
    EXPECT_EQ(answer.owner, &dialog);
    // The name in the folder the pickers start in (the last one saved to, else the workspace's).
    EXPECT_EQ(QFileInfo(answer.initialPath).fileName(), L("TableStruct.sql"));
    EXPECT_EQ(answer.filters, L("SQL script Files (*.sql);;All Files (*)"));
    // The editor's lines, LF as LF (a line end inside a quoted text is part of its value).
    const QByteArray expected =
        "CREATE TABLE \"orders\" (\n  \"name\" VARCHAR(40) -- caf\xC3\xA9\n);";
    EXPECT_EQ(ReadFile(path), expected);
    EXPECT_TRUE(dialog.isVisible());

    // Ctrl+S saves again, over the file.
    QFile::remove(path);
    dialog.Editor()->setFocus();
    QTest::keyClick(dialog.Editor(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(answer.asked, 2);
    // The file was removed beforehand, so these bytes can only come from the second save.
    EXPECT_EQ(ReadFile(path), expected);
    // Ctrl+F4 asks for a file name as well; it does not close the dialog.
    QTest::keyClick(dialog.Editor(), Qt::Key_F4, Qt::ControlModifier);
    EXPECT_EQ(answer.asked, 3);
    EXPECT_TRUE(boxes.texts.isEmpty());

    QTest::mouseClick(dialog.CloseButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    // Close ends with 0, whereas Escape gives IDCANCEL.
    EXPECT_EQ(dialog.result(), 0);
}

// A script whose long lines lie below the first screen scrolls sideways from the start: the
// horizontal range covers every line, not only the lines drawn so far.
TEST(SqlScriptDlg, LongLinesBelowTheFirstScreenScrollSideways)
{
    const QString longLine =
        L("ALTER TABLE \"public\".\"order_lines\" ADD CONSTRAINT \"fk_order_lines_orders\" "
          "FOREIGN KEY (\"order_id\") REFERENCES \"public\".\"orders\" (\"id\");");
    CSqlScriptDlg dialog;
    // Sixty short lines push the long one below the part that is drawn first.
    dialog.m_script = QString(L("x\r\n")).repeated(60) + longLine;
    Show(dialog);
    CSqlEditCtrl* editor = dialog.Editor();
    const int needed = editor->fontMetrics().horizontalAdvance(longLine);
    ASSERT_GT(needed, editor->viewport()->width()) << "the line fits: nothing to show";
    EXPECT_TRUE(editor->horizontalScrollBar()->isVisible());
    // The furthest scroll position plus the visible width is the width that can be reached: a line
    // of 900 in a viewport of 500 needs a maximum of at least 400.
    EXPECT_GE(editor->horizontalScrollBar()->maximum() + editor->viewport()->width(), needed);
    EXPECT_TRUE(editor->verticalScrollBar()->isVisible());
    kqtest::SaveScreenshot(&dialog, L("long-lines"));
}

TEST(SqlScriptDlg, ASaveThatFailsIsShownAndTheDialogStays)
{
    QTemporaryDir dir;
    const QString existing = dir.filePath(L("kept.sql"));
    ASSERT_TRUE(WriteFile(existing, "old text"));
    // The folders in this path don't exist, so opening the file fails.
    SaveAnswer answer(dir.filePath(L("missing/folder/x.sql")));
    RecordingBoxes boxes;
    CSqlScriptDlg dialog;
    dialog.m_script = L("SELECT 1;");
    Show(dialog);
    EXPECT_FALSE(dialog.SaveToFile());
    // Fatal on purpose: the next check reads the first entry.
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_EQ(boxes.texts[0],
              L("File Access Error %1").arg(static_cast<int>(QFileDevice::OpenError)));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(ReadFile(existing), QByteArray("old text"));
    // A failed save must not leave newly made folders behind.
    EXPECT_FALSE(QFile::exists(dir.filePath(L("missing"))));
}

// A disk that fills while the script is written leaves the file that was there whole.
TEST(ScriptFile, AFailedWriteLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(L("kept.sql"));
    ASSERT_TRUE(WriteFile(path, "old text"));
    // 26 bytes times 4000 is 104,000, well over the limit of 20,000 set below, so the write breaks
    // off part way.
    const QString big = QString(L("INSERT INTO t VALUES (1);\n")).repeated(4000);
    const int answer = kqtest::RunWithFileSizeLimit(
        20000, [&] { return static_cast<int>(KQWriteScriptFile(path, big)); });
    EXPECT_NE(answer, static_cast<int>(QFileDevice::NoError));
    EXPECT_EQ(ReadFile(path), QByteArray("old text"));
    // Line ends stay as they are: one inside a quoted text is part of the value.
    EXPECT_EQ(KQWriteScriptFile(path, L("a\nb\r\nc")), QFileDevice::NoError);
    EXPECT_EQ(ReadFile(path), QByteArray("a\nb\r\nc"));
}

TEST(SqlScriptDlg, KeysAndLayout)
{
    CSqlScriptDlg dialog;
    dialog.m_script = L("SELECT 1;");
    Show(dialog);
    // The title used when no caption was set.
    EXPECT_EQ(dialog.windowTitle(), L("SQL Script"));
    dialog.Editor()->setFocus();
    QTest::keyClick(dialog.Editor(), Qt::Key_F11);
    // The window state changes through events, so each toggle is waited for before the next key is
    // sent.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isMaximized(); }));
    QTest::keyClick(dialog.Editor(), Qt::Key_F10, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isMaximized(); }));
    QTest::keyClick(dialog.Editor(), Qt::Key_F10, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog.isMaximized(); }));
    QTest::keyClick(dialog.Editor(), Qt::Key_F11);
    // The window has to be back to normal here, as the resize below is meant for a window that
    // isn't maximized.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isMaximized(); }));
    // Enter in the editor is a new line.
    QTest::keyClick(dialog.Editor(), Qt::Key_Return);
    EXPECT_EQ(dialog.Editor()->blockCount(), 2);
    EXPECT_TRUE(dialog.isVisible());

    dialog.resize(100, 100);
    QTest::qWait(10);
    EXPECT_GE(dialog.width(), 350);
    EXPECT_GE(dialog.height(), 250);
    const QRect close = dialog.CloseButton()->geometry();
    const QRect save = dialog.SaveButton()->geometry();
    // Save stands to the left of Close with five free columns between them.
    EXPECT_EQ(save.right(), close.left() - 6);
    EXPECT_EQ(close.top(), save.top());
    EXPECT_GT(close.top(), dialog.Editor()->geometry().bottom());

    QTest::keyClick(dialog.Editor(), Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), kq::IDCANCEL);
}

TEST(SqlScriptDlg, EnterOnCloseGivesZero)
{
    CSqlScriptDlg dialog;
    Show(dialog);
    dialog.CloseButton()->setFocus();
    QTest::keyClick(dialog.CloseButton(), Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), 0);
}

} // namespace
