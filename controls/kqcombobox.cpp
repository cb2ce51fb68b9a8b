#include "controls/kqcombobox.h"

#include <QCompleter>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

// Alt with a character key: the system character the control swallows.
bool IsAltCharacter(const QEvent* event)
{
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
    return (mods & Qt::AltModifier) && !(mods & Qt::ControlModifier) &&
           key->key() >= Qt::Key_Space && key->key() <= Qt::Key_AsciiTilde;
}

} // namespace

CKQComboBox::CKQComboBox(QWidget* parent) : QComboBox(parent), m_completer(nullptr)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setFrame(false);
    m_completer = new QCompleter(model(), this);
    m_completer->setCompletionMode(QCompleter::InlineCompletion);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    setCompleter(m_completer);
}

CKQComboBox::~CKQComboBox() = default;

void CKQComboBox::SetAutoComplete(bool on)
{
    m_autoComplete = on;
    setCompleter(on ? m_completer : nullptr);
}

bool CKQComboBox::event(QEvent* event)
{
    // The edit part passes on what it does not take, Alt keys among them.
    if (IsAltCharacter(event)) {
        // Accepting the override keeps the dialog's mnemonics from firing; the key itself is
        // dropped.
        event->accept();
        return true;
    }
    return QComboBox::event(event);
}
