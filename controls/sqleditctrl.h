#pragma once
// The SQL text editor of the SQL console, the script viewer and the script previews: plain text
// without line wrap (a line is a block), quoted identifiers in a format of their own, both
// formats chosen through the context menu and kept program-wide (every editor reads them when
// it is made), cut, copy, paste, delete and a find-and-replace dialog.
//
// textChangedByUser() tells an owner that the text changed by an edit (typing, undo and redo,
// paste, cut, delete, drop, replace), never by the editor's own setting of the text nor by a
// change of colouring or font, so a preview can stop offering to run a script the user edited.

#include "controls/imagelist.h"
#include "controls/kqmenu.h"
#include "controls/sqleditformats.h"
#include "kqcontrols_export.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QTextDocument>

class CFindReplaceDlg;
class KQSqlHighlighter;

// Commands of the context menu (9012 has no item: it selects the whole text).
inline constexpr int KQ_ID_SQL_TEXT_FONT = 9010;
inline constexpr int KQ_ID_SQL_FIELD_FONT = 9011;
inline constexpr int KQ_ID_SQL_SELECT_ALL = 9012;
inline constexpr int KQ_ID_SQL_CUT = 9013;
inline constexpr int KQ_ID_SQL_COPY = 9014;
inline constexpr int KQ_ID_SQL_PASTE = 9015;
inline constexpr int KQ_ID_SQL_DELETE = 9016;
inline constexpr int KQ_ID_SQL_REPLACE = 9017;

class KQCONTROLS_EXPORT CSqlEditCtrl : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit CSqlEditCtrl(QWidget* parent = nullptr);
    ~CSqlEditCtrl() override;

    // The program's menu pictures; the edit commands show 16 to 19 (none before they are set).
    static void SetMenuImages(const KQImageList& images);

    // The editor's own setting of its text: no change notice. (Hides the base's functions.)
    void setPlainText(const QString& text);
    void clear();

    // Colouring on: changed and pasted lines are coloured as they change. Off: the text shows
    // in the text format's font and colour alone.
    void SetColouring(bool on);
    bool GetColouring() const { return m_highlighter != nullptr && m_colouring; }
    // Colours the whole text again (with colouring on).
    void HighlightAll();
    // Colours one line (block) again.
    void HighlightLine(int line);

    KQSqlFormatFont GetFormatFont(int which) const;
    QTextCharFormat GetFormat(int which) const;
    // The font dialog for one format; on OK the format changes, is stored and the text is
    // coloured again. False when the dialog was cancelled.
    bool ChooseFormatFont(int which);
    // What OK of the font dialog does with the chosen font.
    void ApplyFormatFont(int which, const KQSqlFormatFont& font);

    // Runs a command of the context menu.
    void OnCommand(int commandId);
    CKQMenu* GetContextMenu() const { return m_menu; }
    // Shows the context menu at a screen position (cut, copy, delete and paste greyed when they
    // cannot act) and runs the chosen command.
    void ShowContextMenu(const QPoint& globalPos);
    // Where Shift+F10 opens the menu: below the caret, 10 pixels right and twice the point size
    // of the text at the caret down.
    QPoint KeyboardMenuPosition() const;

    // Find and replace. FindNext searches from the selection's end (backward: from its start)
    // and selects what it finds; false when nothing was found. ReplaceSelection replaces a
    // non-empty selection. ReplaceAll replaces every occurrence from the start, as one undo step,
    // and answers how many.
    CFindReplaceDlg* GetFindDialog() const;
    bool FindNext(const QString& text, QTextDocument::FindFlags flags);
    bool ReplaceSelection(const QString& text);
    int ReplaceAll(const QString& text, const QString& replacement, QTextDocument::FindFlags flags);

signals:
    void textChangedByUser();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void ApplyFormats();
    void OpenFindDialog();
    double CaretPointSize() const;

    KQSqlEditFonts m_fonts;
    KQSqlHighlighter* m_highlighter;
    bool m_colouring = true;
    bool m_settingText = false; // set while the editor changes its own text or look
    CKQMenu* m_menu;
    QPointer<CFindReplaceDlg> m_findDialog;
};
