/*
 * Keeps Qt's focus apart from editing: m_isFocused stays set while a menu or another window
 * briefly has the keyboard, and it decides whether text from outside is accepted. Typing goes
 * through edited, which may add a completion before it reports the text. Selecting everything
 * waits for a later turn of the event loop.
 */
#include "app/Views/BrowserPane/AddressField.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

namespace mirovanti {

AddressField::AddressField(QWidget* parent)
    : QLineEdit(parent)
{
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    // textEdited is not emitted by setText, so neither the bound text nor an inserted completion
    // comes back here as typing.
    connect(this, &QLineEdit::textEdited, this, &AddressField::edited);
}

void AddressField::setBoundText(const QString& text)
{
    if (!m_isFocused && this->text() != text)
        setText(text);
}

void AddressField::setFocusRequest(int request)
{
    // The counter starts at 0, so a first request of 0 asks for nothing.
    if (request == m_lastFocusRequest)
        return;
    m_lastFocusRequest = request;
    QTimer::singleShot(0, this, [this] {
        if (!window())
            return;
        // Still focused after a submit: the host gets the focus report again.
        if (hasFocus() && onFocusChange)
            onFocusChange(true);
        setFocus(Qt::OtherFocusReason);
        selectAll();
    });
}

void AddressField::selectAllLater()
{
    // Keys typed before this turn comes (Ctrl+L and typing at once, a busy window) are kept.
    QTimer::singleShot(0, this, [field = QPointer(this), edits = m_edits] {
        if (field && field->hasFocus() && field->m_edits == edits)
            field->selectAll();
    });
}

void AddressField::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    // Coming back to the window is no new editing.
    if (m_isFocused)
        return;
    m_isFocused = true;
    if (onFocusChange)
        onFocusChange(true);
    selectAllLater();
}

void AddressField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // A menu or another window taking the keyboard for a moment ends no editing.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    m_isFocused = false;
    if (onFocusChange)
        onFocusChange(false);
}

void AddressField::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Reported before the submit, so the receiver acts on the text as it stands now.
        if (onTextChange)
            onTextChange(text());
        if (onSubmit)
            onSubmit();
        event->accept();
        return;
    case Qt::Key_Escape:
        clearFocus();
        if (m_isFocused) {
            // clearFocus reports no focus-out when the window is inactive.
            m_isFocused = false;
            if (onFocusChange)
                onFocusChange(false);
        }
        event->accept();
        return;
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
            // Set before the base class handles the key, since that call emits textEdited.
            // Otherwise deleting a selected completion would bring it straight back. The timer
            // clears it even if the key changed nothing.
            m_isDeleting = true;
            QTimer::singleShot(0, this, [field = QPointer(this)] {
                if (field)
                    field->m_isDeleting = false;
            });
        }
        break;
    default: break;
    }
    QLineEdit::keyPressEvent(event);
}

void AddressField::edited(const QString& typed)
{
    ++m_edits;
    if (!m_isDeleting && !typed.isEmpty() && completion) {
        const std::optional<QString> answer = completion(typed);
        if (answer && answer->size() > typed.size() && answer->toLower().startsWith(typed.toLower())) {
            // Keeps the letters as typed: "Exa" with the answer "example.com" shows "Example.com"
            // and selects the 8 characters from position 3.
            const QString shown = typed + answer->mid(typed.size());
            setText(shown);
            setSelection(static_cast<int>(typed.size()), static_cast<int>(shown.size() - typed.size()));
            if (onTextChange)
                onTextChange(shown);
            return;
        }
    }
    if (onTextChange)
        onTextChange(typed);
}

} // namespace mirovanti
