// Input from the person, encoded as xterm does (and libvterm did): keys,
// characters with modifiers, pastes, the mouse and focus.

#include "core/Terminal/TerminalScreen.h"

#include <algorithm>

namespace mirovanti {

namespace {

// A modifier parameter: 1 plus the modifier bits.
QByteArray modifierNumber(int modifiers)
{
    // Shift is 1, Alt 2 and Control 4, so Control with Shift is 5 and goes out as 6.
    return QByteArray::number(modifiers + 1);
}

void appendUtf8(QByteArray& bytes, char32_t character)
{
    const char32_t text[] = {character};
    bytes += QString::fromUcs4(text, 1).toUtf8();
}

} // namespace

void TerminalScreen::sendKey(Key key, int modifiers)
{
    // For keys that have a byte of their own. Alt alone puts ESC before the byte; Shift or Control
    // moves the byte's code into a CSI u form that carries all the modifiers, so Control+Enter has
    // the body 13;5u.
    const auto literal = [&](char byte) {
        if (modifiers & (shift | control))
            sendCsi(QByteArray::number(int(uint8_t(byte))) + ';' + modifierNumber(modifiers) + 'u');
        else
            emitOutput(QByteArray(modifiers & alt ? "\x1b" : "") + byte);
    };
    // Cursor keys and Home/End: SS3 in application mode, CSI with 1;modifier when modified.
    const auto cursorKey = [&](char final) {
        if (modifiers)
            sendCsi(QByteArray("1;") + modifierNumber(modifiers) + final);
        else
            emitOutput(QByteArray(m_applicationCursor ? "\x1bO" : "\x1b[") + final);
    };
    // Delete alone has the body 3~, with Control 3;5~.
    const auto numbered = [&](int number) {
        sendCsi(QByteArray::number(number) + (modifiers ? ';' + modifierNumber(modifiers) : QByteArray()) + '~');
    };
    switch (key) {
    case Key::enter:
        // New line mode wins over the modifiers: Alt+Enter sends the same two bytes as Enter.
        if (m_newLine)
            emitOutput("\r\n");
        else
            literal('\r');
        return;
    case Key::tab:
        // Shift must be the only modifier here; Control+Shift+Tab goes on to the CSI u form, 9;6u.
        if (modifiers == shift)
            sendCsi("Z");
        else
            literal('\t');
        return;
    case Key::backspace:
        literal('\x7f');
        return;
    case Key::escape:
        literal('\x1b');
        return;
    case Key::up:
        return cursorKey('A');
    case Key::down:
        return cursorKey('B');
    case Key::right:
        return cursorKey('C');
    case Key::left:
        return cursorKey('D');
    case Key::home:
        return cursorKey('H');
    case Key::end:
        return cursorKey('F');
    case Key::insert:
        return numbered(2);
    case Key::deleteKey:
        return numbered(3);
    case Key::pageUp:
        return numbered(5);
    case Key::pageDown:
        return numbered(6);
    case Key::f1:
    case Key::f2:
    case Key::f3:
    case Key::f4: {
        // Counts on f1 to f4 being consecutive in Key, as P to S are in ASCII: F3 gives 'P' + 2,
        // which is 'R'.
        const char final = char('P' + (int(key) - int(Key::f1)));
        if (modifiers)
            sendCsi(QByteArray("1;") + modifierNumber(modifiers) + final);
        else
            emitOutput(QByteArray("\x1bO") + final);
        return;
    }
    default: {
        // Indexed from f5, and the numbers have gaps: F11 is entry 6, so 23. Only f5 to f12 may
        // get here; a new Key without a case of its own would read outside the table.
        static constexpr int numbers[] = {15, 17, 18, 19, 20, 21, 23, 24};
        return numbered(numbers[int(key) - int(Key::f5)]);
    }
    }
}

void TerminalScreen::sendCharacter(char32_t character, int modifiers)
{
    // Control with a letter or one of @[\]^_? is the C0 byte itself; a CSI u
    // form (as for Ctrl-I, Ctrl-M, Ctrl-[) is what shells do not read.
    if (modifiers & control) {
        // Both cases of a letter give one byte: 'A' and 'a' become 0x61, and masked with 0x1f that
        // is 1. Shift is lost on this path.
        const char32_t lower = character >= U'A' && character <= U'Z' ? character + 32 : character;
        std::optional<char> byte;
        if ((lower >= U'a' && lower <= U'z') || lower == U'@' || lower == U'[' || lower == U'\\' || lower == U']'
            || lower == U'^' || lower == U'_')
            byte = char(lower & 0x1f);
        else if (lower == U' ' || lower == U'2')
            byte = '\0';
        else if (lower == U'?')
            byte = '\x7f';
        // The optional tells the NUL of Control+Space from having no byte at all.
        if (byte) {
            QByteArray bytes;
            if (modifiers & alt)
                bytes.append('\x1b');
            bytes.append(*byte);
            emitOutput(bytes);
            return;
        }
    }
    // Shift already shows in the character itself, 'A' rather than 'a'. A space looks the same
    // with it, so Shift+Space keeps the modifier and becomes 32;2u.
    if (character != U' ')
        modifiers &= ~shift;
    QByteArray bytes;
    if (modifiers & ~alt) {
        // Anything else modified beyond Alt has no byte of its own.
        sendCsi(QByteArray::number(qint64(character)) + ';' + modifierNumber(modifiers) + 'u');
        return;
    }
    if (modifiers & alt)
        bytes.append('\x1b');
    appendUtf8(bytes, character);
    emitOutput(bytes);
}

void TerminalScreen::sendText(const QString& text)
{
    emitOutput(text.toUtf8());
}

void TerminalScreen::paste(const QString& text)
{
    QString body = text;
    // Pairs go first: replacing line feeds before them would turn one CR LF into two carriage
    // returns.
    body.replace(QLatin1String("\r\n"), QLatin1String("\r"));
    body.replace(QLatin1Char('\n'), QLatin1Char('\r'));
    // The end mark inside the text would let pasted bytes run as typed commands.
    body.remove(QLatin1String("\x1b[201~"));
    // One write: a program reading between the marks and the text would echo them apart.
    QByteArray whole;
    if (m_bracketedPaste)
        whole += "\x1b[200~";
    whole += body.toUtf8();
    if (m_bracketedPaste)
        whole += "\x1b[201~";
    // The callback gets a view of a local array, so it must copy whatever it keeps after
    // returning.
    if (m_callbacks.pasted)
        m_callbacks.pasted(whole);
    else
        emitOutput(whole);
}

void TerminalScreen::sendMouse(int code, bool pressed, int modifiers, int row, int column)
{
    // Modifiers sit above the two low button bits: Control, 4, becomes 16.
    code |= modifiers << 2;
    switch (m_mouseEncoding) {
    case MouseEncoding::x10:
    case MouseEncoding::utf8: {
        // These encodings have no release form that names the button, so 3 stands for a release of
        // any.
        if (!pressed)
            code = 3 | (modifiers << 2);
        QByteArray bytes("\x1b[M");
        // Each value is clamped to what its encoding holds: in one byte, columns past 222 all
        // report as 222, since 222 + 0x21 is 0xff.
        for (const int value : {code + 0x20, column + 0x21, row + 0x21}) {
            if (m_mouseEncoding == MouseEncoding::utf8)
                appendUtf8(bytes, char32_t(std::min(value, 0x7ff)));
            else
                bytes.append(char(std::min(value, 0xff)));
        }
        emitOutput(bytes);
        break;
    }
    case MouseEncoding::sgr:
        // The final letter tells press from release, so the button survives: a left press at row
        // 0, column 4 is <0;5;1M.
        sendCsi(QByteArray("<") + QByteArray::number(code) + ';' + QByteArray::number(column + 1) + ';'
                + QByteArray::number(row + 1) + (pressed ? 'M' : 'm'));
        break;
    case MouseEncoding::rxvt:
        if (!pressed)
            code = 3 | (modifiers << 2);
        sendCsi(QByteArray::number(code) + ';' + QByteArray::number(column + 1) + ';' + QByteArray::number(row + 1)
                + 'M');
        break;
    }
}

void TerminalScreen::mouseMove(int row, int column, int modifiers)
{
    // Movement inside one cell is not reported. The position is stored whatever the mode, because
    // mouseButton() takes its place from here.
    if (row == m_mouseRow && column == m_mouseColumn)
        return;
    m_mouseRow = row;
    m_mouseColumn = column;
    if ((m_mouseMode == MouseMode::drag && m_mouseButtons) || m_mouseMode == MouseMode::move) {
        // The lowest held button names the drag; with none held, 4 gives code 3 + 0x20.
        const int button = m_mouseButtons & 1 ? 1 : m_mouseButtons & 2 ? 2 : m_mouseButtons & 4 ? 3 : 4;
        sendMouse(button - 1 + 0x20, true, modifiers, row, column);
    }
}

void TerminalScreen::mouseButton(int button, bool pressed, int modifiers)
{
    // Compared below so that a press of a button already held, or a release of one not held, sends
    // nothing. Held buttons are tracked even while reporting is off.
    const int oldButtons = m_mouseButtons;
    if (button >= 1 && button <= 3) {
        if (pressed)
            m_mouseButtons |= 1 << (button - 1);
        else
            m_mouseButtons &= ~(1 << (button - 1));
    }
    // Wheel steps come without releases.
    if ((m_mouseButtons == oldButtons && button < 4) || m_mouseMode == MouseMode::none)
        return;
    // Before the first mouseMove() the position is -1, reported as the top left cell.
    const int row = std::max(m_mouseRow, 0);
    const int column = std::max(m_mouseColumn, 0);
    if (button < 4)
        sendMouse(button - 1, pressed, modifiers, row, column);
    else if (button < 6)
        sendMouse(button - 4 + 0x40, pressed, modifiers, row, column);
}

void TerminalScreen::focusChanged(bool focused)
{
    if (m_focusReports)
        emitOutput(focused ? "\x1b[I" : "\x1b[O");
}

} // namespace mirovanti
