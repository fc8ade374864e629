#pragma once

// What an engine's output says about signing in.

#include <QString>

namespace mirovanti::EngineSignInOutput {

// The failure message for agy asking for a Google sign-in mid-turn.
inline const QString agySignedOutMessage = QStringLiteral("agy is not signed in (it asked for a Google sign-in).");

// True when agy's output is its request to sign in to a Google account.
bool isAgySignInPrompt(const QString& text);

} // namespace mirovanti::EngineSignInOutput
