/*
 * Runs an SQL text editor in which typing, menu commands and a modeless find dialog all act on one
 * document. The two format fonts come from the settings at construction, go to the highlighter and
 * to the widget's own font and palette, and are stored again when the user picks another. Mouse
 * and keyboard menus meet in ShowContextMenu, and OnCommand runs the id it gets back. The find
 * dialog only signals; searching and replacing happen here. A flag raised around the editor's own
 * changes keeps them from being announced as user edits, so code that sets the text itself must
 * raise it too.
 */
#include "controls/sqleditctrl.h"

#include "controls/sqleditdialogs.h"
#include "controls/sqlhighlighter.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>

namespace {

// One list for all editors, made on first use. ShowContextMenu reads it at every opening, so
// pictures set after an editor was made still appear in its menu.
KQImageList& MenuImages()
{
    static KQImageList images;
    return images;
}

// The menu's edit commands show these pictures of the program's menu list.
constexpr int FIRST_EDIT_IMAGE = 16;

} // namespace

CSqlEditCtrl::CSqlEditCtrl(QWidget* parent)
    : QPlainTextEdit(parent), m_fonts(KQReadSqlEditFonts()),
      m_highlighter(new KQSqlHighlighter(this)), m_menu(new CKQMenu(this))
{
    setLineWrapMode(QPlainTextEdit::NoWrap);
    // Tab is text here, not a move to the next control.
    setTabChangesFocus(false);
    // The formats go to the highlighter before it gets the document, so its first pass already has
    // them.
    ApplyFormats();
    m_highlighter->setDocument(document());
    // The flag is read when the change happens, so whatever raises it must keep it up until the
    // change is complete.
    connect(document(), &QTextDocument::contentsChange, this, [this] {
        if (!m_settingText)
            emit textChangedByUser();
    });

    struct Entry
    {
        int id;
        const char* text;
    };
    // A null text stands for a separator; the 0 beside it is not used as a command.
    const Entry entries[] = {{KQ_ID_SQL_TEXT_FONT, "Text Font"},
                             {KQ_ID_SQL_FIELD_FONT, "Field Font"},
                             {0, nullptr},
                             {KQ_ID_SQL_CUT, "Cut"},
                             {KQ_ID_SQL_COPY, "Copy"},
                             {KQ_ID_SQL_PASTE, "Paste"},
                             {KQ_ID_SQL_DELETE, "Delete"},
                             {0, nullptr},
                             {KQ_ID_SQL_REPLACE, "Replace"}};
    for (const Entry& e : entries) {
        CKQMenuItem item;
        if (!e.text) {
            m_menu->AppendItem(kq::MF_SEPARATOR, item);
            continue;
        }
        item.commandId = e.id;
        item.text = tr(e.text);
        m_menu->AppendItem(kq::MF_STRING, item);
    }
}

CSqlEditCtrl::~CSqlEditCtrl() = default;

void CSqlEditCtrl::SetMenuImages(const KQImageList& images)
{
    MenuImages() = images;
}

// The base's function is not virtual: a call through a QPlainTextEdit pointer does not come here,
// and the change is then announced as a user edit.
void CSqlEditCtrl::setPlainText(const QString& text)
{
    // The rollback puts the earlier value back on every way out, so the flag cannot stay raised.
    const QScopedValueRollback<bool> setting(m_settingText, true);
    QPlainTextEdit::setPlainText(text);
}

void CSqlEditCtrl::clear()
{
    const QScopedValueRollback<bool> setting(m_settingText, true);
    QPlainTextEdit::clear();
}

// ---------------------------------------------------------------------------- formats

void CSqlEditCtrl::ApplyFormats()
{
    const QScopedValueRollback<bool> setting(m_settingText, true);
    // Without colouring the document's font and the text colour carry the text format.
    setFont(m_fonts.text.Font());
    // Changes a copy of the current palette, so that the background, selection and other colours
    // stay as they are.
    QPalette p = palette();
    p.setColor(QPalette::Text, m_fonts.text.colour);
    setPalette(p);
    m_highlighter->SetFormats(m_fonts.text.Format(), m_fonts.field.Format());
}

void CSqlEditCtrl::SetColouring(bool on)
{
    if (on == m_colouring)
        return;
    // Without a document the highlighter takes its formats off the text, which leaves the font and
    // colour set in ApplyFormats. The flag is up so that this does not count as an edit.
    const QScopedValueRollback<bool> setting(m_settingText, true);
    m_colouring = on;
    m_highlighter->setDocument(on ? document() : nullptr);
}

void CSqlEditCtrl::HighlightAll()
{
    if (GetColouring())
        m_highlighter->rehighlight();
}

void CSqlEditCtrl::HighlightLine(int line)
{
    // Lines count from 0. A number outside the text gives an invalid block, and nothing is
    // coloured.
    const QTextBlock block = document()->findBlockByNumber(line);
    if (GetColouring() && block.isValid())
        m_highlighter->rehighlightBlock(block);
}

KQSqlFormatFont CSqlEditCtrl::GetFormatFont(int which) const
{
    // Any value other than KQ_SQL_FIELD_FORMAT means the text format; ApplyFormatFont chooses in
    // the same way.
    return which == KQ_SQL_FIELD_FORMAT ? m_fonts.field : m_fonts.text;
}

QTextCharFormat CSqlEditCtrl::GetFormat(int which) const
{
    return GetFormatFont(which).Format();
}

bool CSqlEditCtrl::ChooseFormatFont(int which)
{
    CFormatFontDlg dialog(GetFormatFont(which), this);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    ApplyFormatFont(which, dialog.GetFont());
    return true;
}

void CSqlEditCtrl::ApplyFormatFont(int which, const KQSqlFormatFont& font)
{
    // The size is limited before it is used as well as stored, so that this editor shows the size
    // that a later one will read.
    KQSqlFormatFont chosen = font;
    chosen.halfPoints = std::clamp(chosen.halfPoints, 0, KQ_FONT_MAX_HALF_POINTS);
    (which == KQ_SQL_FIELD_FORMAT ? m_fonts.field : m_fonts.text) = chosen;
    KQWriteSqlEditFont(which, chosen);
    // New formats first, then the colouring: the highlighter works with the formats it was last
    // given.
    ApplyFormats();
    HighlightAll();
}

// ------------------------------------------------------------------------- menu and keys

void CSqlEditCtrl::OnCommand(int commandId)
{
    switch (commandId) {
    case KQ_ID_SQL_TEXT_FONT:
        ChooseFormatFont(KQ_SQL_TEXT_FORMAT);
        break;
    case KQ_ID_SQL_FIELD_FONT:
        ChooseFormatFont(KQ_SQL_FIELD_FORMAT);
        break;
    case KQ_ID_SQL_SELECT_ALL:
        selectAll();
        ensureCursorVisible();
        break;
    case KQ_ID_SQL_CUT:
        cut();
        break;
    case KQ_ID_SQL_COPY:
        copy();
        break;
    case KQ_ID_SQL_PASTE:
        paste();
        break;
    case KQ_ID_SQL_DELETE: {
        // Removes the selection without touching the clipboard; with no selection nothing changes.
        // The editor works with its own cursor, so the changed copy has to be set back.
        QTextCursor cursor = textCursor();
        cursor.removeSelectedText();
        setTextCursor(cursor);
        break;
    }
    case KQ_ID_SQL_REPLACE:
        OpenFindDialog();
        break;
    default:
        break;
    }
}

void CSqlEditCtrl::ShowContextMenu(const QPoint& globalPos)
{
    // Selection and clipboard change between openings, so the items are enabled anew each time.
    const bool selection = textCursor().hasSelection();
    m_menu->EnableItem(KQ_ID_SQL_CUT, selection);
    m_menu->EnableItem(KQ_ID_SQL_COPY, selection);
    m_menu->EnableItem(KQ_ID_SQL_DELETE, selection);
    m_menu->EnableItem(KQ_ID_SQL_PASTE, canPaste());
    const KQImageList& images = MenuImages();
    // The order matters, as the index is added to the first picture's number: cut shows 16, copy
    // 17, paste 18 and delete 19.
    const int commands[] = {KQ_ID_SQL_CUT, KQ_ID_SQL_COPY, KQ_ID_SQL_PASTE, KQ_ID_SQL_DELETE};
    for (int i = 0; i < 4; ++i)
        if (QAction* action = m_menu->FindAction(commands[i]))
            action->setIcon(images.Icon(FIRST_EDIT_IMAGE + i));
    // The id comes back as the result and is run here; 0 means that nothing was chosen, so no
    // command may have the id 0.
    const int chosen = m_menu->TrackPopup(globalPos, kq::TPM_RETURNCMD);
    if (chosen)
        OnCommand(chosen);
}

double CSqlEditCtrl::CaretPointSize() const
{
    // The format of the selection's first character, or of the character before the caret.
    const QTextCursor cursor = textCursor();
    // A caret at position 12 looks at character 11. At the very start of the text this gives -1,
    // which is raised to 0 for the block search only and then leads to the document's font.
    const int position = cursor.hasSelection() ? cursor.selectionStart() : cursor.position() - 1;
    const QTextBlock block = document()->findBlock(std::max(position, 0));
    const int inBlock = position - block.position();
    if (position >= 0 && block.isValid() && block.layout()) {
        // Goes through the ranges from the last to the first, so where several cover the character
        // the last one that has a point size decides. In a block that starts at 10, character 11
        // is at 1 and lies in a range with start 0 and length 5.
        const QList<QTextLayout::FormatRange> ranges = block.layout()->formats();
        for (auto it = ranges.crbegin(); it != ranges.crend(); ++it)
            if (inBlock >= it->start && inBlock < it->start + it->length &&
                it->format.hasProperty(QTextFormat::FontPointSize))
                return it->format.fontPointSize();
    }
    return document()->defaultFont().pointSizeF();
}

QPoint CSqlEditCtrl::KeyboardMenuPosition() const
{
    const QRect caret = cursorRect();
    // The point size is used as a number of pixels: text of 8.5 points puts the menu 17 pixels
    // below the caret's rectangle.
    const int down = static_cast<int>(2 * CaretPointSize());
    return viewport()->mapToGlobal(caret.bottomLeft() + QPoint(10, down));
}

void CSqlEditCtrl::keyPressEvent(QKeyEvent* event)
{
    // The modifiers must be Shift alone; F10 with Ctrl and Shift goes on to the base class.
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        event->accept();
        ShowContextMenu(KeyboardMenuPosition());
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void CSqlEditCtrl::contextMenuEvent(QContextMenuEvent* event)
{
    // The base class is not called, so Qt's standard edit menu does not appear.
    event->accept();
    ShowContextMenu(event->globalPos());
}

// ---------------------------------------------------------------------- find and replace

CFindReplaceDlg* CSqlEditCtrl::GetFindDialog() const
{
    return m_findDialog;
}

void CSqlEditCtrl::OpenFindDialog()
{
    // One dialog at a time: while it is open, the command does nothing.
    if (m_findDialog)
        return;
    auto* dialog = new CFindReplaceDlg(this);
    // The field cuts a selection longer than CFindReplaceDlg::MAX_TEXT.
    dialog->SetFindText(textCursor().selectedText());
    // The handlers read the dialog's fields at the click, so texts and options changed since it
    // was opened count.
    connect(dialog, &CFindReplaceDlg::findNext, this,
            [this, dialog] { FindNext(dialog->GetFindText(), dialog->GetFlags()); });
    connect(dialog, &CFindReplaceDlg::replace, this,
            [this, dialog] { ReplaceSelection(dialog->GetReplaceText()); });
    connect(dialog, &CFindReplaceDlg::replaceAll, this, [this, dialog] {
        ReplaceAll(dialog->GetFindText(), dialog->GetReplaceText(), dialog->GetFlags());
    });
    // The dialog deletes itself later, from the event loop. Clearing the pointer at once lets a
    // new one be opened before that.
    connect(dialog, &QDialog::finished, this, [this] { m_findDialog = nullptr; });
    m_findDialog = dialog;
    dialog->show();
}

bool CSqlEditCtrl::FindNext(const QString& text, QTextDocument::FindFlags flags)
{
    // Starting at the far edge of the selection avoids finding the same match again: with 5 to 8
    // selected, the search goes forward from 8 or backward from 5. It does not wrap round at the
    // end of the text.
    const QTextCursor selection = textCursor();
    const int from =
        flags & QTextDocument::FindBackward ? selection.selectionStart() : selection.selectionEnd();
    const QTextCursor found = document()->find(text, from, flags);
    if (found.isNull())
        return false;
    setTextCursor(found);
    ensureCursorVisible();
    return true;
}

bool CSqlEditCtrl::ReplaceSelection(const QString& text)
{
    // Acts on whatever is selected, without comparing it with the find text. Afterwards the caret
    // stands behind the new text, so the next forward search goes on from there.
    QTextCursor cursor = textCursor();
    if (!cursor.hasSelection())
        return false;
    cursor.insertText(text);
    setTextCursor(cursor);
    ensureCursorVisible();
    return true;
}

int CSqlEditCtrl::ReplaceAll(const QString& text, const QString& replacement,
                             QTextDocument::FindFlags flags)
{
    if (text.isEmpty())
        return 0;
    // The loop walks forward from 0, where a backward search would find nothing, so the dialog's
    // direction is ignored.
    flags &= ~QTextDocument::FindBackward;
    QTextCursor edit(document());
    // The edit block belongs to the document, so it also gathers the changes made through the
    // other cursors below. Without it each replacement would be an undo step of its own.
    edit.beginEditBlock();
    int count = 0;
    for (int position = 0;;) {
        // Replacing "a" by "aa" in "aba": the first match leaves "aaba" and position 2, the
        // second, at 3, leaves "aabaa" and position 5, and the count is 2.
        QTextCursor found = document()->find(text, position, flags);
        if (found.isNull())
            break;
        found.insertText(replacement);
        // On after the replacement: a replacement that holds the text is not replaced again.
        position = found.position();
        ++count;
    }
    edit.endEditBlock();
    return count;
}
