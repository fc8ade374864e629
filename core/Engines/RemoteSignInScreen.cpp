/*
 * Draws a sign-in's terminal output on a screen in memory, so that its text can be read back and
 * the terminal's replies passed on.
 */
#include "core/Engines/RemoteSignInScreen.h"

#include "core/Engines/EngineSignInOutput.h"

#include <QStringList>

namespace mirovanti {

RemoteSignInScreen::RemoteSignInScreen()
    : m_terminal(std::make_unique<TerminalScreen>(EngineSignInOutput::rows, EngineSignInOutput::columns, 200))
{
    // Only the answers go anywhere; titles, bells and folders are of no use here.
    m_terminal->setCallbacks({.output = [this](QByteArrayView bytes) {
        // The handler is looked up at each reply, so it may be set after construction; replies
        // before that are dropped.
        if (onReply)
            onReply(bytes.toByteArray());
    }});
}

void RemoteSignInScreen::feed(const QByteArray& bytes)
{
    m_terminal->feed(bytes);
}

QString RemoteSignInScreen::text() const
{
    QStringList rows;
    for (int row = 0; row < m_terminal->rows(); ++row) {
        QString line = TerminalScreen::lineText(m_terminal->screenLine(row));
        while (!line.isEmpty() && line.back().isSpace())
            line.chop(1);
        rows << line;
    }
    // Only empty rows at the end go: the rows A, empty, B, empty become A, a blank line and B.
    while (!rows.isEmpty() && rows.back().isEmpty())
        rows.removeLast();
    return rows.join(QLatin1Char('\n'));
}

} // namespace mirovanti
