#pragma once

#include "core/Terminal/TerminalScreen.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

namespace mirovanti {

// The screen a sign-in on a server is drawn on here, without a view: the
// engine's terminal output fed in, its visible rows read back as text, its
// answers to terminal queries handed to `onReply` for the server.
class RemoteSignInScreen {
public:
    RemoteSignInScreen();

    // The bytes the terminal sends back to the program (query answers).
    std::function<void(const QByteArray&)> onReply;

    void feed(const QByteArray& bytes);
    // The visible rows, trailing blanks cut, empty rows at the end dropped,
    // joined by line feeds; the scrollback is never part of it.
    QString text() const;

private:
    std::unique_ptr<TerminalScreen> m_terminal;
};

} // namespace mirovanti
