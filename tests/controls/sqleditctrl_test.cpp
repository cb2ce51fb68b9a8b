// The SQL text editor: quoted identifiers found per line and coloured in the field format, the
// two formats stored program-wide, the change notice an owner gets for user edits only, find and
// replace, and the context menu.

#include "controls/sqleditctrl.h"
#include "controls/sqleditdialogs.h"
#include "controls/sqlhighlighter.h"
#include "core/settings/settings.h"
#include "core/settings/storecontext.h"

#include "support/screenshot.h"
#include "support/testenv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QColorDialog>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

QString S(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

const char* const kScript = "SELECT \"OrderId\", o.customer_id, \"Placed At\"\n"
                            "FROM \"Sales\".\"Orders\" o\n"
                            "WHERE o.status = 'open' AND \"Amount\" > 100;\n";

// As stored settings these two are 0x80 and 0xFF0000, because red goes into the low byte and blue
// into the third.
const QColor kDarkRed(128, 0, 0);
const QColor kBlue(0, 0, 255);

// A settings file of its own ("Vym.idb" in a folder of its own) while it lives.
class PrivateSettings
{
public:
    // The Xs are replaced with random characters by QTemporaryDir, so two instances alive at once
    // get different folders. The scope is built from the path of m_dir, so the folder has to exist
    // first.
    PrivateSettings()
        : m_dir(kqtest::ProcessTempDir() + QStringLiteral("/sqledit-XXXXXX")),
          m_scope(Context(m_dir))
    {
        // A constructor cannot use the ASSERT macros, which return from the function, so a folder
        // that could not be made is reported without stopping here.
        EXPECT_TRUE(m_dir.isValid());
    }

private:
    // Static because it runs while the members are still being initialised; it reads nothing but
    // the folder passed in.
    static KQStoreContext Context(const QTemporaryDir& dir)
    {
        KQStoreContext context = KQStoreContext::MainProgram();
        // The rest of the main program's context is kept and just the settings folder is replaced.
        // QTemporaryDir::path() has no slash at its end, so one is added.
        context.appSettingsFolder = dir.path() + QLatin1Char('/');
        return context;
    }

    // The order of these two members matters. m_dir is constructed first because m_scope needs its
    // path, and destroyed last, so the scope has ended by the time the folder is deleted.
    QTemporaryDir m_dir;
    KQStoreContextScope m_scope;
};

// GoogleTest builds a new fixture for each test, so each starts with an empty settings folder.
// Editors are locals of the test body and are gone before m_settings is.
class SqlEdit : public ::testing::Test
{
protected:
    static std::unique_ptr<CSqlEditCtrl> Editor(const QString& text = S(kScript))
    {
        auto editor = std::make_unique<CSqlEditCtrl>();
        editor->resize(520, 200);
        editor->setPlainText(text);
        editor->show();
        // The window is really shown, so that layout, focus and caret geometry exist when a test
        // asks for them. EXPECT is used since the function returns a value, which ASSERT does not
        // allow.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
        return editor;
    }

    PrivateSettings m_settings;
};

// The colour the line's character is drawn in: the last format range over it.
QColor ColourAt(const CSqlEditCtrl& editor, int line, int column)
{
    const QTextBlock block = editor.document()->findBlockByNumber(line);
    QColor colour;
    // The highlighter puts its colours in the layout's additional formats, not in the document's
    // own character formats, so they are read from there. Ranges are half open: start 8 with
    // length 7 covers columns 8 to 14. A later range overwrites an earlier one, and a column under
    // no range gives an invalid QColor, which equals neither test colour.
    for (const QTextLayout::FormatRange& r : block.layout()->formats())
        if (column >= r.start && column < r.start + r.length)
            colour = r.format.foreground().color();
    return colour;
}

int Setting(const char* name)
{
    // The -1 differs from every value the tests expect, so it cannot be mistaken for a stored one.
    return KQGetSettingInt(S("Fonts"), S(name), -1, 0);
}

// Runs f on the modal dialog (or popup menu) once it shows.
void WhenShown(std::function<void(QWidget*)> f, bool popup = false)
{
    // Call this before the call that opens the dialog. That call blocks in an event loop of its
    // own, and the zero timer fires inside that loop. The function is captured by copy because
    // WhenShown has returned by then. f has to close the widget, or the blocking call never comes
    // back.
    QTimer::singleShot(0, [f, popup] {
        QWidget* w = popup ? QApplication::activePopupWidget() : QApplication::activeModalWidget();
        // This leaves the lambda alone; the test body goes on after the failure is recorded.
        ASSERT_NE(w, nullptr);
        f(w);
    });
}

// A range starts after the opening quote and leaves out both quotes. In SELECT "Col" the quote is
// at 7, so the range is {8, 3}. Quotes are paired from the left, and one without a partner yields
// no range.
TEST(SqlText, QuoteRanges)
{
    struct Case
    {
        const char* label;
        const char* line;
        QStringList inside;
        std::vector<KQQuoteRange> ranges;
    };
    // Two adjacent quotes still make a range, of length 0 at 14, so the expected list holds one
    // empty string. That is different from the empty list expected for a line without quotes.
    const Case cases[] = {
        {"a quoted column and a quoted table",
         "SELECT \"Col\", x FROM \"Tab\"",
         {S("Col"), S("Tab")},
         {{8, 3}, {22, 3}}},
        {"three quotes: the first pair", "a \"b\" c \"d", {S("b")}, {{3, 1}}},
        {"empty line", "", {}, {}},
        {"no quotes", "SELECT customer_id FROM orders", {}, {}},
        {"two adjacent quotes", "WHERE name = \"\"", {S("")}, {{14, 0}}},
        {"a quote inside a literal counts too", "SELECT 'say \"hi\"'", {S("hi")}, {{13, 2}}},
        {"a qualified name", "\"Sales\".\"Orders\"", {S("Sales"), S("Orders")}, {{1, 5}, {9, 6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString line = S(c.line);
        const std::vector<KQQuoteRange> ranges = quoteRanges(line);
        EXPECT_EQ(ranges, c.ranges);
        QStringList inside;
        // Cutting the ranges out of the line checks the offsets against readable text, so a
        // mistake in the expected numbers shows up too.
        for (const KQQuoteRange& r : ranges)
            inside << line.mid(r.start, r.length);
        EXPECT_EQ(inside, c.inside);
    }
}

// One format's size and effects share 16 bits: half points in the high byte, effect bits in the
// low one. 24 half points is 0x18 and bold with underline is 1 + 4 = 5, which gives 0x1805.
TEST(SqlText, FontHalves)
{
    struct Case
    {
        int halfPoints, effects;
        std::uint16_t packed;
        int backHalfPoints, backEffects;
    };
    // Sizes are clamped to the byte, not cut off: 400 is 0x190 and would otherwise turn into 0x90,
    // which is 72 pt. Effects are masked to the low four bits, so 0xF4 keeps just the 4 of
    // underline.
    const Case cases[] = {
        {16, 0, 0x1000, 16, 0},
        {24, KQ_FONT_BOLD | KQ_FONT_UNDERLINE, 0x1805, 24, 5},
        {255, 0x0F, 0xFF0F, 255, 0x0F},
        {400, KQ_FONT_ITALIC, 0xFF02, 255, KQ_FONT_ITALIC}, // 200 pt: held at 127.5 pt
        {20, 0xF4, 0x1404, 20, KQ_FONT_UNDERLINE},          // only four effect bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.halfPoints);
        EXPECT_EQ(packFontHalf(c.halfPoints, c.effects), c.packed);
        const KQFontHalf back = unpackFontHalf(c.packed);
        EXPECT_EQ(back.halfPoints, c.backHalfPoints);
        EXPECT_EQ(back.effects, c.backEffects);
    }
}

// The editor is made before the settings are read, since the folder starts empty and the values
// have to be there once an editor exists.
TEST_F(SqlEdit, AFreshSettingsFileGetsTheDefaults)
{
    auto editor = Editor();
    // Both formats sit in one number, the field format in the upper 16 bits and the text format in
    // the lower. Each half is 0x1000 here: 16 half points, which is 8 pt, and no effects.
    EXPECT_EQ(Setting("Fonts Parameters"), 0x10001000);
    EXPECT_EQ(Setting("Text Color"), 0x80);
    EXPECT_EQ(Setting("Field Color"), 0xFF0000);
    EXPECT_EQ(KQGetSettingString(S("Fonts"), S("Text Face Name"), S("-"), 0), S("MS Sans Serif"));
    EXPECT_EQ(KQGetSettingString(S("Fonts"), S("Field Face Name"), S("-"), 0), S("MS Sans Serif"));
    for (int which : {KQ_SQL_TEXT_FORMAT, KQ_SQL_FIELD_FORMAT}) {
        const QFont f = editor->GetFormat(which).font();
        EXPECT_EQ(f.pointSizeF(), 8.0);
        EXPECT_FALSE(f.bold() || f.italic() || f.underline() || f.strikeOut());
    }
    EXPECT_EQ(editor->GetFormat(KQ_SQL_TEXT_FORMAT).foreground().color(), kDarkRed);
    EXPECT_EQ(editor->GetFormat(KQ_SQL_FIELD_FORMAT).foreground().color(), kBlue);
    EXPECT_EQ(editor->document()->defaultFont().pointSizeF(), 8.0);
}

// Each case runs in three steps: store settings, change a format on one editor, then check on a
// second one. The second editor can know the change only through what was kept outside the first,
// which makes this a test of saving and loading.
TEST_F(SqlEdit, StoredFormats)
{
    struct Case
    {
        const char* label;
        std::function<void()> before; // settings stored before the editor is made
        std::function<void(CSqlEditCtrl&)> choose;
        std::function<void(CSqlEditCtrl&)> check; // on a new editor
    };
    const Case cases[] = {
        {"an underlined text font stays underlined, not struck out", [] {},
         [](CSqlEditCtrl& e) {
             // Armed before ChooseFormatFont, which blocks until the font dialog is closed. The
             // handler for the colour dialog is armed in the same way from inside this one, just
             // before the button that opens it is clicked.
             WhenShown([](QWidget* w) {
                 auto* dialog = qobject_cast<CFormatFontDlg*>(w);
                 ASSERT_NE(dialog, nullptr);
                 dialog->EffectBox(KQ_FONT_UNDERLINE)->setChecked(true);
                 dialog->SizeBox()->setValue(10.5);
                 // The colour button opens the colour dialog.
                 WhenShown([](QWidget* c) {
                     auto* colours = qobject_cast<QColorDialog*>(c);
                     ASSERT_NE(colours, nullptr);
                     colours->setCurrentColor(QColor(0, 96, 0));
                     colours->accept();
                 });
                 // The click returns once the colour dialog has been accepted, so the screenshot
                 // and accept() below come after the new colour is chosen.
                 dialog->ColourButton()->click();
                 kqtest::SaveScreenshot(dialog, S("underlined"));
                 dialog->accept();
             });
             EXPECT_TRUE(e.ChooseFormatFont(KQ_SQL_TEXT_FORMAT));
         },
         [](CSqlEditCtrl& e) {
             const QFont f = e.GetFormat(KQ_SQL_TEXT_FORMAT).font();
             EXPECT_TRUE(f.underline());
             EXPECT_FALSE(f.strikeOut());
             EXPECT_EQ(f.pointSizeF(), 10.5);
             // 10.5 pt is 21 half points, 0x15, and underline is 4, so the lower half becomes
             // 0x1504. The upper half keeps its default 0x1000.
             EXPECT_EQ(Setting("Fonts Parameters"), 0x10001504);
             // Green 96 is 0x60 and lies in the middle byte.
             EXPECT_EQ(Setting("Text Color"), 0x006000);
             EXPECT_EQ(e.GetFormat(KQ_SQL_TEXT_FORMAT).foreground().color(), QColor(0, 96, 0));
             EXPECT_EQ(KQGetSettingString(S("Fonts"), S("Text Face Name"), S("-"), 0),
                       S("MS Sans Serif"));
             EXPECT_FALSE(e.GetFormat(KQ_SQL_FIELD_FORMAT).font().underline());
         }},
        {"200 pt is stored as 127.5 pt and the other half stays",
         [] { KQSetSettingInt(S("Fonts"), S("Fonts Parameters"), 0x14011000); },
         [](CSqlEditCtrl& e) {
             KQSqlFormatFont f = e.GetFormatFont(KQ_SQL_TEXT_FORMAT);
             f.halfPoints = 400;
             f.effects = KQ_FONT_ITALIC;
             e.ApplyFormatFont(KQ_SQL_TEXT_FORMAT, f);
         },
         [](CSqlEditCtrl& e) {
             // 400 half points are held at 255, 0xFF, and italic is 2, so the lower half is
             // 0xFF02.
             EXPECT_EQ(Setting("Fonts Parameters"), 0x1401FF02);
             EXPECT_EQ(e.GetFormat(KQ_SQL_TEXT_FORMAT).font().pointSizeF(), 127.5);
             const QFont field = e.GetFormat(KQ_SQL_FIELD_FORMAT).font();
             EXPECT_EQ(field.pointSizeF(), 10.0);
             EXPECT_TRUE(field.bold());
         }},
        {"a field font with colour and face", [] {},
         [](CSqlEditCtrl& e) {
             KQSqlFormatFont f = e.GetFormatFont(KQ_SQL_FIELD_FORMAT);
             f.face = S("DejaVu Sans Mono");
             f.halfPoints = 18;
             f.effects = KQ_FONT_BOLD;
             f.colour = QColor(0, 128, 64);
             e.ApplyFormatFont(KQ_SQL_FIELD_FORMAT, f);
         },
         [](CSqlEditCtrl& e) {
             // 18 half points is 0x12 and bold is 1, so the upper half is 0x1201 while the text
             // half stays 0x1000.
             EXPECT_EQ(Setting("Fonts Parameters"), 0x12011000);
             // Red 0, green 128 and blue 64 are stored from the low byte up: 0x00, then 0x80, then
             // 0x40.
             EXPECT_EQ(Setting("Field Color"), 0x408000);
             EXPECT_EQ(KQGetSettingString(S("Fonts"), S("Field Face Name"), S("-"), 0),
                       S("DejaVu Sans Mono"));
             EXPECT_EQ(e.GetFormatFont(KQ_SQL_FIELD_FORMAT).face, S("DejaVu Sans Mono"));
             EXPECT_EQ(e.GetFormat(KQ_SQL_FIELD_FORMAT).foreground().color(), QColor(0, 128, 64));
         }},
        {"colours are stored with red in the low byte",
         [] {
             KQSetSettingInt(S("Fonts"), S("Field Color"), 0xFF0000);
             KQSetSettingInt(S("Fonts"), S("Text Color"), 0x80);
         },
         [](CSqlEditCtrl&) {},
         [](CSqlEditCtrl& e) {
             EXPECT_EQ(e.GetFormat(KQ_SQL_FIELD_FORMAT).foreground().color(), kBlue);
             EXPECT_EQ(e.GetFormat(KQ_SQL_TEXT_FORMAT).foreground().color(), kDarkRed);
             EXPECT_EQ(ColourAt(e, 0, 9), kBlue);
             EXPECT_EQ(ColourAt(e, 0, 7), kDarkRed); // the quote itself
         }},
        {"a cancelled font dialog changes nothing", [] {},
         [](CSqlEditCtrl& e) {
             WhenShown([](QWidget* w) {
                 auto* dialog = qobject_cast<CFormatFontDlg*>(w);
                 ASSERT_NE(dialog, nullptr);
                 dialog->EffectBox(KQ_FONT_BOLD)->setChecked(true);
                 dialog->reject();
             });
             // A false return tells the caller that nothing was chosen. The format is checked on
             // this editor as well as on the next, so a change that was applied but not saved
             // would be noticed.
             EXPECT_FALSE(e.ChooseFormatFont(KQ_SQL_FIELD_FORMAT));
             EXPECT_FALSE(e.GetFormat(KQ_SQL_FIELD_FORMAT).font().bold());
         },
         [](CSqlEditCtrl& e) {
             EXPECT_EQ(Setting("Fonts Parameters"), 0x10001000);
             EXPECT_FALSE(e.GetFormat(KQ_SQL_FIELD_FORMAT).font().bold());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case gets its own folder inside the fixture's scope, so what one case stores cannot
        // reach the next. It is declared before both editors and so outlives them.
        const PrivateSettings settings;
        c.before();
        {
            // The block destroys the first editor before the second is created.
            auto editor = Editor();
            c.choose(*editor);
        }
        auto again = Editor();
        c.check(*again);
    }
}

TEST_F(SqlEdit, QuotedNamesAreColouredAsTyped)
{
    auto editor = Editor();
    // "OrderId" on line 0, the quotes in the text colour.
    EXPECT_EQ(ColourAt(*editor, 0, 7), kDarkRed);
    EXPECT_EQ(ColourAt(*editor, 0, 8), kBlue);
    EXPECT_EQ(ColourAt(*editor, 0, 14), kBlue);
    EXPECT_EQ(ColourAt(*editor, 0, 15), kDarkRed);
    EXPECT_EQ(ColourAt(*editor, 0, 18), kDarkRed); // o.customer_id

    // Typing a quote pair at the end of line 2 colours what lies between as typed.
    QTextCursor cursor(editor->document()->findBlockByNumber(2));
    // The line already holds one complete pair, "Amount". The first quote typed is therefore a
    // third one without a partner, and Note is coloured when the fourth arrives.
    cursor.movePosition(QTextCursor::EndOfBlock);
    editor->setTextCursor(cursor);
    QTest::keyClicks(editor.get(), S(" -- \"Note\""));
    // A block's length counts its line separator, so length minus 1 is the column after the last
    // character. The closing quote is then at end - 1 and the last letter of Note at end - 2.
    const int end = static_cast<int>(editor->document()->findBlockByNumber(2).length()) - 1;
    EXPECT_EQ(ColourAt(*editor, 2, end - 2), kBlue);
    EXPECT_EQ(ColourAt(*editor, 2, end - 1), kDarkRed);

    // Pasted lines are coloured as they arrive.
    QGuiApplication::clipboard()->setText(S("UNION\nSELECT \"Id\" FROM \"Archive\"\n"));
    editor->moveCursor(QTextCursor::End);
    editor->paste();
    EXPECT_EQ(ColourAt(*editor, 4, 8), kBlue);
    EXPECT_EQ(ColourAt(*editor, 4, 18), kBlue);
    EXPECT_EQ(ColourAt(*editor, 4, 1), kDarkRed);

    // Without colouring the text shows in the text format alone.
    editor->SetColouring(false);
    // With colouring off there are no format ranges to read, so the text colour is checked in the
    // palette instead. HighlightAll must not bring the ranges back in this state.
    EXPECT_FALSE(editor->GetColouring());
    EXPECT_TRUE(editor->document()->findBlockByNumber(0).layout()->formats().isEmpty());
    EXPECT_EQ(editor->palette().color(QPalette::Text), kDarkRed);
    editor->HighlightAll();
    EXPECT_TRUE(editor->document()->findBlockByNumber(0).layout()->formats().isEmpty());
    editor->SetColouring(true);
    // Lets any highlighting that was queued run before the formats are read.
    QApplication::processEvents();
    EXPECT_EQ(ColourAt(*editor, 0, 8), kBlue);

    // The bold field font and the move to the top are there for the screenshot; no check follows
    // them.
    KQSqlFormatFont field = editor->GetFormatFont(KQ_SQL_FIELD_FORMAT);
    field.effects = KQ_FONT_BOLD;
    editor->ApplyFormatFont(KQ_SQL_FIELD_FORMAT, field);
    editor->moveCursor(QTextCursor::Start);
    kqtest::SaveScreenshot(editor.get(), S("highlighted"));
}

TEST_F(SqlEdit, ChangeNoticeForUserEditsOnly)
{
    struct Case
    {
        const char* label;
        std::function<void(CSqlEditCtrl&)> act;
        bool notice;
        // Most cases need no preparation, so the default does nothing and they can leave this
        // member out.
        std::function<void(CSqlEditCtrl&)> prepare = [](CSqlEditCtrl&) {};
    };
    const auto selectWord = [](CSqlEditCtrl& e) {
        QTextCursor c = e.textCursor();
        // Positions 8 to 15 of the first line select OrderId without its quotes; the end position
        // is exclusive.
        c.setPosition(8);
        c.setPosition(15, QTextCursor::KeepAnchor);
        e.setTextCursor(c);
    };
    const Case cases[] = {
        {"setPlainText", [](CSqlEditCtrl& e) { e.setPlainText(S("SELECT 1;")); }, false},
        {"clear", [](CSqlEditCtrl& e) { e.clear(); }, false},
        {"HighlightAll", [](CSqlEditCtrl& e) { e.HighlightAll(); }, false},
        {"HighlightLine", [](CSqlEditCtrl& e) { e.HighlightLine(1); }, false},
        {"a font change",
         [](CSqlEditCtrl& e) {
             KQSqlFormatFont f = e.GetFormatFont(KQ_SQL_TEXT_FORMAT);
             f.halfPoints = 22;
             e.ApplyFormatFont(KQ_SQL_TEXT_FORMAT, f);
         },
         false},
        {"colouring switched off and on",
         [](CSqlEditCtrl& e) {
             e.SetColouring(false);
             e.SetColouring(true);
         },
         false},
        {"a typed key", [](CSqlEditCtrl& e) { QTest::keyClick(&e, Qt::Key_X); }, true},
        {"Tab types a tab",
         [](CSqlEditCtrl& e) {
             // Tab must insert a character and not move on to the next widget, so the focus is
             // checked along with the text.
             QTest::keyClick(&e, Qt::Key_Tab);
             EXPECT_TRUE(e.toPlainText().contains(QLatin1Char('\t')));
             EXPECT_TRUE(e.hasFocus());
         },
         true},
        {"paste",
         [](CSqlEditCtrl& e) {
             QGuiApplication::clipboard()->setText(S("\"Customers\""));
             e.OnCommand(KQ_ID_SQL_PASTE);
         },
         true},
        {"cut", [](CSqlEditCtrl& e) { e.OnCommand(KQ_ID_SQL_CUT); }, true, selectWord},
        {"the Delete key", [](CSqlEditCtrl& e) { QTest::keyClick(&e, Qt::Key_Delete); }, true},
        {"the menu's Delete", [](CSqlEditCtrl& e) { e.OnCommand(KQ_ID_SQL_DELETE); }, true,
         selectWord},
        {"drop",
         [](CSqlEditCtrl& e) {
             // The same data object serves all three events, so it has to live until the drop has
             // been handled. The events go to the viewport, where a scroll area receives drag and
             // drop, in the order a real drag would send them.
             QMimeData mime;
             mime.setText(S(" \"Region\""));
             const QPointF at = e.cursorRect().center();
             QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, {});
             QApplication::sendEvent(e.viewport(), &enter);
             QDragMoveEvent move(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, {});
             QApplication::sendEvent(e.viewport(), &move);
             QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
             QApplication::sendEvent(e.viewport(), &drop);
             EXPECT_TRUE(e.toPlainText().contains(S("\"Region\"")));
         },
         true},
        {"undo", [](CSqlEditCtrl& e) { e.undo(); }, true,
         [](CSqlEditCtrl& e) { QTest::keyClicks(&e, S("abc")); }},
        {"redo", [](CSqlEditCtrl& e) { e.redo(); }, true,
         [](CSqlEditCtrl& e) {
             QTest::keyClicks(&e, S("abc"));
             e.undo();
         }},
        {"Replace", [](CSqlEditCtrl& e) { EXPECT_TRUE(e.ReplaceSelection(S("OrderNo"))); }, true,
         selectWord},
        {"Replace All", [](CSqlEditCtrl& e) { EXPECT_EQ(e.ReplaceAll(S("o."), S("ord."), {}), 2); },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto editor = Editor();
        editor->setFocus();
        // Preparation may itself be a user edit, such as typing "abc" to have something to undo.
        // It runs, and pending events are processed, before the spy exists, so its notices are not
        // counted.
        c.prepare(*editor);
        QApplication::processEvents();
        QSignalSpy notices(editor.get(), &CSqlEditCtrl::textChangedByUser);
        c.act(*editor);
        // Notices that are delivered late are collected here before counting.
        QApplication::processEvents();
        // One action may cause several notices, so a user edit needs at least one. Changes made by
        // the program must cause none.
        if (c.notice)
            EXPECT_GE(notices.count(), 1);
        else
            EXPECT_EQ(notices.count(), 0);
    }
}

// Searching starts at the caret or, with a selection, from its end going down and from its start
// going up. FROM occupies 29 to 32 here.
TEST_F(SqlEdit, FindNext)
{
    const QString text = S("SELECT \"OrderId\", order_date FROM \"Orders\" WHERE "
                           "\"Orders\".\"OrderId\" > 10 ORDER BY order_date;");
    struct Case
    {
        const char* label;
        const char* what;
        QTextDocument::FindFlags flags;
        int from;  // caret position, or -1: a selection of "FROM"
        int found; // start of the selection found, -1 none
    };
    using F = QTextDocument;
    // An underscore ends a word for Qt's whole word search, so "order" matches in order_date at 18
    // but not in OrderId at 8. The last case shows that the search does not wrap: WHERE is at 43,
    // below the selection, and going up from 29 does not find it.
    const Case cases[] = {
        {"any case from the start", "order", {}, 0, 8},
        {"match case", "order", F::FindCaseSensitively, 0, 18},
        {"whole word skips OrderId", "order", F::FindWholeWords, 0, 18},
        {"whole word and match case", "ORDER", F::FindWholeWords | F::FindCaseSensitively, 0, 73},
        {"from the selection's end", "Orders", {}, -1, 35},
        {"up from the end", "orders", F::FindBackward, static_cast<int>(text.size()), 50},
        {"up from the selection's start", "order", F::FindBackward, -1, 18},
        {"not found", "Invoices", {}, -1, -1},
        {"up, nothing before", "WHERE", F::FindBackward, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto editor = Editor(text);
        QTextCursor cursor = editor->textCursor();
        if (c.from < 0) {
            const int at = static_cast<int>(text.indexOf(S("FROM")));
            cursor.setPosition(at);
            cursor.setPosition(at + 4, QTextCursor::KeepAnchor);
        } else {
            cursor.setPosition(c.from);
        }
        editor->setTextCursor(cursor);
        const bool found = editor->FindNext(S(c.what), c.flags);
        const QTextCursor after = editor->textCursor();
        if (c.found < 0) {
            EXPECT_FALSE(found);
            // A search that fails must leave the caret and selection where they were.
            EXPECT_EQ(after.selectionStart(), cursor.selectionStart());
            EXPECT_EQ(after.selectionEnd(), cursor.selectionEnd());
            continue;
        }
        EXPECT_TRUE(found);
        EXPECT_EQ(after.selectionStart(), c.found);
        // The length and letters must match, but the case may differ: "order" finds the Order of
        // OrderId.
        EXPECT_EQ(after.selectedText().compare(S(c.what), Qt::CaseInsensitive), 0);
    }
}

TEST_F(SqlEdit, Replace)
{
    auto editor = Editor(S("a a a"));
    // Replace without a selection changes nothing.
    EXPECT_FALSE(editor->ReplaceSelection(S("b")));
    EXPECT_EQ(editor->toPlainText(), S("a a a"));
    // Replace All by a longer text that holds it ends after each one that was there.
    EXPECT_EQ(editor->ReplaceAll(S("a"), S("aa"), {}), 3);
    EXPECT_EQ(editor->toPlainText(), S("aa aa aa"));
    // ...as one undo step.
    editor->undo();
    EXPECT_EQ(editor->toPlainText(), S("a a a"));
    EXPECT_EQ(editor->ReplaceAll(S("A"), S("b"), QTextDocument::FindCaseSensitively), 0);
    // An empty search text matches nothing and returns 0 at once with the document untouched.
    EXPECT_EQ(editor->ReplaceAll(QString(), S("b"), {}), 0);

    editor->setPlainText(S("SELECT \"Id\" FROM \"Orders\" WHERE \"Orders\".\"Id\" > 1"));
    // The quotes around Orders count as word boundaries, so a quoted name is a whole word.
    EXPECT_EQ(editor->ReplaceAll(S("Orders"), S("Invoices"), QTextDocument::FindWholeWords), 2);
    EXPECT_EQ(editor->toPlainText(),
              S("SELECT \"Id\" FROM \"Invoices\" WHERE \"Invoices\".\"Id\" > 1"));
}

TEST_F(SqlEdit, FindAndReplaceDialog)
{
    auto editor = Editor();
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(8);
    cursor.setPosition(15, QTextCursor::KeepAnchor); // OrderId
    editor->setTextCursor(cursor);
    // The dialog is not modal, so this call returns while it is open and the test can drive it
    // directly, without WhenShown. The selected text becomes its search text.
    editor->OnCommand(KQ_ID_SQL_REPLACE);
    CFindReplaceDlg* dialog = editor->GetFindDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(dialog->GetFindText(), S("OrderId"));
    // A second Replace while it is open: still one dialog.
    editor->OnCommand(KQ_ID_SQL_REPLACE);
    EXPECT_EQ(editor->GetFindDialog(), dialog);
    EXPECT_EQ(editor->findChildren<CFindReplaceDlg*>().size(), 1);
    // Both texts hold 78 characters at most.
    dialog->SetReplaceText(QString(100, QLatin1Char('x')));
    EXPECT_EQ(dialog->GetReplaceText().size(), CFindReplaceDlg::MAX_TEXT);

    // Find Next from the dialog: "status" with match case.
    dialog->SetFindText(S("status"));
    dialog->SetReplaceText(S("state"));
    dialog->MatchCaseBox()->setChecked(true);
    QTest::mouseClick(dialog->FindNextButton(), Qt::LeftButton);
    EXPECT_EQ(editor->textCursor().selectedText(), S("status"));
    kqtest::SaveScreenshot(dialog, S("open"));
    // Replace acts on the selection that Find Next just made, so the order of the two clicks
    // matters.
    QTest::mouseClick(dialog->ReplaceButton(), Qt::LeftButton);
    EXPECT_TRUE(editor->toPlainText().contains(S("o.state = 'open'")));
    // Up finds the earlier one.
    dialog->SetFindText(S("o."));
    dialog->UpButton()->setChecked(true);
    QTest::mouseClick(dialog->FindNextButton(), Qt::LeftButton);
    EXPECT_EQ(editor->textCursor().blockNumber(), 2);
    QTest::mouseClick(dialog->FindNextButton(), Qt::LeftButton);
    EXPECT_EQ(editor->textCursor().blockNumber(), 0);
    dialog->SetReplaceText(S("ord."));
    QTest::mouseClick(dialog->ReplaceAllButton(), Qt::LeftButton);
    EXPECT_EQ(editor->toPlainText().count(S("ord.")), 2);

    // After Cancel the editor no longer gives out the dialog, so the old pointer is not used below
    // this line. A new dialog starts with an empty search text, not with the last one used.
    QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
    EXPECT_EQ(editor->GetFindDialog(), nullptr);
    editor->OnCommand(KQ_ID_SQL_REPLACE);
    EXPECT_NE(editor->GetFindDialog(), nullptr);
    EXPECT_TRUE(editor->GetFindDialog()->GetFindText().isEmpty());
}

TEST_F(SqlEdit, ContextMenu)
{
    struct Case
    {
        const char* label;
        bool selection;
        bool clipboard;
    };
    const Case cases[] = {{"nothing selected, empty clipboard", false, false},
                          {"a selection and text to paste", true, true},
                          {"a selection, empty clipboard", true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto editor = Editor();
        // The clipboard outlives each editor, so every case sets or clears it and does not depend
        // on the case before.
        if (c.clipboard)
            QGuiApplication::clipboard()->setText(S("\"Customers\""));
        else
            QGuiApplication::clipboard()->clear();
        if (c.selection)
            editor->OnCommand(KQ_ID_SQL_SELECT_ALL);
        std::map<int, bool> enabled;
        // Capturing by reference works because the handler runs while ShowContextMenu is still
        // waiting for the menu to close.
        WhenShown(
            [&](QWidget* w) {
                auto* menu = qobject_cast<CKQMenu*>(w);
                ASSERT_NE(menu, nullptr);
                // Ids in this range that have no item in the menu are skipped, so the map holds
                // just the items present.
                for (int id = KQ_ID_SQL_TEXT_FONT; id <= KQ_ID_SQL_REPLACE; ++id)
                    if (QAction* a = menu->FindAction(id))
                        enabled[id] = a->isEnabled();
                menu->close();
            },
            true);
        editor->ShowContextMenu(editor->mapToGlobal(QPoint(30, 30)));
        // The count comes first because operator[] below adds a false entry for a missing id, and
        // a missing item would then look like a disabled one.
        EXPECT_EQ(enabled.size(), 7u);
        EXPECT_EQ(enabled[KQ_ID_SQL_CUT], c.selection);
        EXPECT_EQ(enabled[KQ_ID_SQL_COPY], c.selection);
        EXPECT_EQ(enabled[KQ_ID_SQL_DELETE], c.selection);
        EXPECT_EQ(enabled[KQ_ID_SQL_PASTE], c.clipboard);
        EXPECT_TRUE(enabled[KQ_ID_SQL_TEXT_FONT]);
        EXPECT_TRUE(enabled[KQ_ID_SQL_REPLACE]);
    }
}

TEST_F(SqlEdit, ShiftF10OpensTheMenuBelowTheCaret)
{
    // The menu's edit items take pictures 16 to 19 of the program's list.
    KQImageList images(QSize(16, 16));
    // The edit items use pictures up to index 19, so the list needs 20. Hues in steps of 18 end at
    // 342, below the limit of 360, and give each picture its own colour.
    for (int i = 0; i < 20; ++i) {
        QPixmap p(16, 16);
        p.fill(QColor::fromHsv(i * 18, 200, 220));
        images.Add(QIcon(p));
    }
    // The pictures are set for the class, not for one editor, and are in place before the editor
    // is made. They are emptied again at the end so that later tests do not inherit them.
    CSqlEditCtrl::SetMenuImages(images);
    auto editor = Editor();
    QTextCursor cursor(editor->document()->findBlockByNumber(1));
    cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 3); // in "FROM"
    editor->setTextCursor(cursor);
    // Worked out after the caret has been moved, since it starts from the caret's rectangle.
    const QPoint expected =
        editor->viewport()->mapToGlobal(editor->cursorRect().bottomLeft() + QPoint(10, 16));
    EXPECT_EQ(editor->KeyboardMenuPosition(), expected); // 8 pt text: 16 pixels down
    QPoint shownAt;
    bool copyHasPicture = false;
    WhenShown(
        [&](QWidget* w) {
            auto* menu = qobject_cast<CKQMenu*>(w);
            ASSERT_NE(menu, nullptr);
            shownAt = menu->pos();
            copyHasPicture = !menu->FindAction(KQ_ID_SQL_COPY)->icon().isNull();
            kqtest::SaveScreenshot(menu, S("menu"), S("CSqlEditCtrl"));
            // Select All through the menu's keys.
            menu->setActiveAction(menu->FindAction(KQ_ID_SQL_REPLACE));
            // Return triggers the active item, KQ_ID_SQL_REPLACE, and closes the menu. That lets
            // the Shift+F10 key click return, and the find dialog it opened is checked below.
            QTest::keyClick(menu, Qt::Key_Return);
        },
        true);
    QTest::keyClick(editor.get(), Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_EQ(shownAt, expected);
    EXPECT_TRUE(copyHasPicture);
    EXPECT_NE(editor->GetFindDialog(), nullptr);
    CSqlEditCtrl::SetMenuImages(KQImageList());
}

} // namespace
