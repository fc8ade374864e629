/*
 * Settles who gets a key press, a focused terminal or the app, and what the app's shortcuts become
 * meanwhile. passing asks keeps about a shortcut and leaves it alone when the terminal lets it
 * through.
 */
#include "app/Terminal/TerminalKeys.h"

#include "app/Terminal/TerminalView.h"

#include <QApplication>

namespace mirovanti::TerminalKeys {

bool keeps(QKeyCombination key)
{
    const Qt::KeyboardModifiers modifiers = key.keyboardModifiers() & ~Qt::KeypadModifier;
    if (modifiers & Qt::MetaModifier)
        return false;
    if (!(modifiers & Qt::ControlModifier))
        return true;
    if (modifiers & (Qt::ShiftModifier | Qt::AltModifier))
        return false;
    if (key.key() == Qt::Key_Q || key.key() == Qt::Key_Comma)
        return false;
    return key.key() < Qt::Key_0 || key.key() > Qt::Key_9;
}

bool haveFocus()
{
    return qobject_cast<TerminalView*>(QApplication::focusWidget()) != nullptr;
}

QKeySequence passing(const QKeySequence& shortcut, const QList<QKeySequence>& taken)
{
    if (shortcut.count() != 1 || !keeps(shortcut[0]))
        return shortcut;
    // Without Control, adding Shift would still leave the key with the terminal, so no form works.
    // Ctrl+T has one: Ctrl+Shift+T, which keeps refuses.
    if (!(shortcut[0].keyboardModifiers() & Qt::ControlModifier))
        return {};
    const QKeySequence shifted(QKeyCombination(shortcut[0].keyboardModifiers() | Qt::ShiftModifier, shortcut[0].key()));
    return taken.contains(shifted) ? QKeySequence() : shifted;
}

} // namespace mirovanti::TerminalKeys
