#include "controls/gridcelleditors.h"

#include "controls/recordgridmodel.h"

#include <QAbstractItemView>
#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

// ------------------------------------------------------------------------------- CGridCellEdit

CGridCellEdit::CGridCellEdit(QWidget* parent) : QLineEdit(parent)
{
    setFrame(false);
    SetWritable(false);
}

void CGridCellEdit::SetWritable(bool writable)
{
    setReadOnly(!writable);
    // Read-only cells on the button face, writable ones on the window colour; black text.
    QPalette p = palette();
    const QPalette system;
    p.setColor(QPalette::Base, system.color(writable ? QPalette::Base : QPalette::Button));
    p.setColor(QPalette::Text, Qt::black);
    setPalette(p);
}

QMenu* CGridCellEdit::CreateContextMenu()
{
    auto* menu = new QMenu(this);
    QAction* copyAll = menu->addAction(QStringLiteral("Copy All to Clipboard"));
    copyAll->setData(KQ_ID_COPY_ALL);
    QAction* paste = menu->addAction(QStringLiteral("Paste"));
    paste->setData(KQ_ID_PASTE);
    paste->setEnabled(!isReadOnly());
    connect(menu, &QMenu::triggered, this, [this](QAction* a) { OnCommand(a->data().toInt()); });
    return menu;
}

void CGridCellEdit::OnCommand(int id)
{
    if (id == KQ_ID_COPY_ALL)
        CopyAllToClipboard();
    else if (id == KQ_ID_PASTE && !isReadOnly())
        PasteText();
}

void CGridCellEdit::CopyAllToClipboard()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return;
    if (m_holds) {
        clipboard->setText(m_held);
        return;
    }
    // A cell shown as "[Too long data]" gives its whole text, read from the model now.
    if (m_cell.isValid() && text() == KQGridTooLongText()) {
        clipboard->setText(m_cell.data(Qt::EditRole).toString());
        return;
    }
    selectAll();
    clipboard->setText(text());
}

void CGridCellEdit::CopySelection()
{
    // The stand-in of a long value copies the value it stands for.
    if (m_holds || (m_cell.isValid() && text() == KQGridTooLongText())) {
        CopyAllToClipboard();
        return;
    }
    copy();
}

void CGridCellEdit::Hold(const QString& value)
{
    m_held = value;
    m_holds = true;
    setText(KQGridTooLongText());
    setCursorPosition(0);
}

void CGridCellEdit::SetValue(const QString& value)
{
    m_holds = false;
    m_held.clear();
    if (value.size() >= kLongValue)
        Hold(value);
    else
        setText(value);
    setModified(false);
}

void CGridCellEdit::PasteText()
{
    if (isReadOnly())
        return;
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QString pasted = clipboard ? clipboard->text() : QString();
    if (!m_holds && text().size() - selectedText().size() + pasted.size() < kLongValue) {
        paste();
        return;
    }
    // Over a held value the paste takes its place; in the line it goes where the selection is.
    QString value = pasted;
    if (!m_holds) {
        const int start = hasSelectedText() ? selectionStart() : cursorPosition();
        const int end = hasSelectedText() ? start + static_cast<int>(selectedText().size()) : start;
        value = text().left(start) + pasted + text().mid(end);
    }
    if (value.size() >= kLongValue) {
        Hold(value);
    } else {
        m_holds = false;
        m_held.clear();
        setText(value);
    }
    setModified(true);
}

void CGridCellEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Paste)) {
        PasteText();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Copy)) {
        CopySelection();
        event->accept();
        return;
    }
    if (m_holds && !isReadOnly() &&
        (!event->text().isEmpty() || event->key() == Qt::Key_Backspace ||
         event->key() == Qt::Key_Delete || event->matches(QKeySequence::Cut))) {
        // Typing over a held value starts a new one.
        m_holds = false;
        m_held.clear();
        setText(QString());
        setModified(true);
        if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete ||
            event->matches(QKeySequence::Cut)) {
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void CGridCellEdit::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = CreateContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos() + QPoint(0, 5));
}

void CGridCellEdit::showEvent(QShowEvent* event)
{
    if (!m_shown) {
        m_shown = true;
        const int length = static_cast<int>(text().size());
        if (hasSelectedText() && selectedText() == text())
            setSelection(length, -length); // all of it, the cursor at the start
        else
            setCursorPosition(0);
    }
    QLineEdit::showEvent(event);
}

void CGridCellEdit::paintEvent(QPaintEvent* event)
{
    QLineEdit::paintEvent(event);
    QPainter p(this);
    p.setPen(QColor(255, 0, 0));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ------------------------------------------------------------------------------ CGridCellCombo

CGridCellCombo::CGridCellCombo(const QModelIndex& cell, const QStringList* choices, QWidget* parent,
                               bool freeText)
    : QComboBox(parent), m_cell(cell), m_freeText(freeText)
{
    if (choices)
        m_choices = *choices;
    setObjectName(QStringLiteral("CGridCellCombo"));
    // A plain drop-down list that honours the visible-item count in every style.
    setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    setMaxVisibleItems(9);
    addItems(m_choices);
    if (m_freeText) {
        setEditable(true);
        setInsertPolicy(QComboBox::NoInsert);
    }
    setCurrentIndex(-1);
    view()->installEventFilter(this);
    connect(this, &QComboBox::activated, this, [this](int) { End(); });
}

void CGridCellCombo::showPopup()
{
    QComboBox::showPopup();
    // The list's frame (the popup window) gets every mouse event while the list is open.
    QWidget* popup = view()->parentWidget();
    if (popup && popup != this)
        popup->installEventFilter(this);
    view()->viewport()->installEventFilter(this);
    m_awaitingPress = true;
}

bool CGridCellCombo::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
        m_awaitingPress = false;
    if (event->type() == QEvent::MouseButtonRelease && m_awaitingPress) {
        // A release without a press since the list opened ends the click that opened it (on
        // the cell): unless it lands on an entry (a press dragged onto it), it closes nothing.
        m_awaitingPress = false;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = view()->viewport()->mapFromGlobal(mouse->globalPosition().toPoint());
        if (!view()->viewport()->rect().contains(at))
            return true;
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Esc in the list cancels the choice; with a text of the user's own it only closes the
        // list, and typing in the list goes on in the text.
        if (!m_freeText && key->key() == Qt::Key_Escape)
            m_cancelled = true;
        if (m_freeText && !key->text().isEmpty() && key->text().at(0).isPrint()) {
            if (view()->isVisible()) {
                hidePopup();
                setEditText(QString());
            }
            QCoreApplication::sendEvent(lineEdit(), key);
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void CGridCellCombo::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        m_cancelled = true;
        End();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        End();
        return;
    default:
        QComboBox::keyPressEvent(event);
    }
}

void CGridCellCombo::hidePopup()
{
    m_awaitingPress = false;
    QComboBox::hidePopup();
    // With a text of the user's own the edit stays open when the list closes.
    if (m_freeText)
        return;
    // A choice by click or Enter is reported by activated() right after this; a closed list
    // without one (Esc, a click elsewhere) ends the choice once the events settle.
    QTimer::singleShot(0, this, [this] { End(); });
}

void CGridCellCombo::focusOutEvent(QFocusEvent* event)
{
    QComboBox::focusOutEvent(event);
    if (!view()->isVisible())
        End();
}

void CGridCellCombo::End()
{
    if (m_ended)
        return;
    m_ended = true;
    const bool hadSelection =
        m_freeText ? !currentText().trimmed().isEmpty() : currentIndex() >= 0;
    const QString text = m_freeText ? currentText().trimmed() : currentText();
    emit choiceEnded(m_cell.row(), m_cell.column(), m_cancelled ? QString() : text, m_cancelled,
                     hadSelection);
    hide();
    deleteLater();
}
