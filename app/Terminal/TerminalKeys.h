#pragma once

// Which keys a terminal keeps for the program in it while it has the focus,
// and the form of an app shortcut that still reaches the app there. The
// terminal keeps every key without Control and Control alone with any key
// but a digit (Ctrl+letter is the shell's, Ctrl+- readline's undo); Control
// with a digit, with Alt or with Shift, and Meta, reach the app, and so do
// Ctrl+Q and Ctrl+, (quitting and the settings answer to one key wherever the
// focus is). An app
// shortcut of Control alone is then reached with Ctrl+Shift and the same
// key, unless that form is another command's own.

#include <QKeySequence>
#include <QList>

namespace mirovanti::TerminalKeys {

// Whether a terminal with the focus keeps the key press from the app's shortcuts.
bool keeps(QKeyCombination key);
// Whether a terminal view has the keyboard focus.
bool haveFocus();
// `shortcut` as it reaches the app while a terminal has the focus: itself
// when the terminal passes it on, else its Ctrl+Shift form unless `taken`
// (the other commands' own shortcuts) holds that; empty when none works.
QKeySequence passing(const QKeySequence& shortcut, const QList<QKeySequence>& taken);

} // namespace mirovanti::TerminalKeys
