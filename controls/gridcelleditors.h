#pragma once
// The in-place editors of the record grid: CGridCellEdit opens over a cell (read-only unless the
// grid allows the change) with "Copy All to Clipboard" and "Paste"; CGridCellCombo offers a
// list of values over a cell (fixed, or with a text of the user's own) and reports the choice
// once when it closes.

#include "kqcontrols_export.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QStringList>

class QMenu;

inline constexpr int KQ_ID_COPY_ALL = 9014;
inline constexpr int KQ_ID_PASTE = 9015;

class KQCONTROLS_EXPORT CGridCellEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit CGridCellEdit(QWidget* parent = nullptr);

    // The cell being edited: "Copy All to Clipboard" reads its full text from the model.
    void SetCell(const QPersistentModelIndex& cell) { m_cell = cell; }
    const QPersistentModelIndex& GetCell() const { return m_cell; }
    void SetWritable(bool writable);

    // The context menu: 9014 "Copy All to Clipboard", 9015 "Paste" (greyed when read-only).
    QMenu* CreateContextMenu();
    void OnCommand(int id);
    void CopyAllToClipboard();
    // Ctrl+C: the selection, or the whole value where the editor shows "[Too long data]" for it.
    void CopySelection();
    // Paste (Ctrl+V, Shift+Insert, the menu): a text that would make the value longer than
    // kLongValue characters is not laid out in the line: the value is held beside it and the
    // line shows "[Too long data]"; typing then starts a new value.
    void PasteText();

    // A value this long or longer is held beside the line instead of in it.
    static constexpr int kLongValue = 100000;
    // The value to store: the held one, or the line's text.
    bool HoldsValue() const { return m_holds; }
    QString Value() const { return m_holds ? m_held : text(); }
    // Puts a value into a writable editor (held beside the line when it is long); not a change.
    void SetValue(const QString& value);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Opens showing the start of its text (the view selects it all, which would scroll to its
    // end), the whole text still selected.
    void showEvent(QShowEvent* event) override;

private:
    void Hold(const QString& value);

    QPersistentModelIndex m_cell;
    bool m_shown = false;
    bool m_holds = false;
    QString m_held;
};

class KQCONTROLS_EXPORT CGridCellCombo : public QComboBox
{
    Q_OBJECT
public:
    // The cell is followed while the list is open: rows inserted or removed before it move it.
    // With freeText the user may also type a text that is not in the list; the choice then ends
    // with Enter, Esc (cancelled), a pick from the list or a click elsewhere.
    CGridCellCombo(const QModelIndex& cell, const QStringList* choices, QWidget* parent = nullptr,
                   bool freeText = false);

    // The cell's row and column now; -1 once the cell is gone.
    int GetItem() const { return m_cell.row(); }
    int GetSubItem() const { return m_cell.column(); }
    const QPersistentModelIndex& GetCell() const { return m_cell; }
    bool IsCancelled() const { return m_cancelled; }

    // The list opens on the press of a click; the release of that click (outside the list's
    // entries, where the popup takes it as a click elsewhere) leaves it open. A press and drag
    // onto an entry still picks it on the release.
    void showPopup() override;
    void hidePopup() override;

signals:
    // Once, when the choice ends: the cell's row and column at that moment (-1 when it is
    // gone), the chosen text, whether Esc cancelled it, and whether any entry was selected at
    // all (without one the cell keeps its text and nobody is told).
    void choiceEnded(int item, int subItem, const QString& text, bool cancelled, bool hadSelection);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void End();

    QStringList m_choices;
    QPersistentModelIndex m_cell;
    bool m_freeText = false;
    bool m_cancelled = false;
    bool m_ended = false;
    // The list is open and no mouse press has come since it opened.
    bool m_awaitingPress = false;
};
