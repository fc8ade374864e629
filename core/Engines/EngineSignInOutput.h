#pragma once

// What an engine's output says about signing in.

#include <QString>

namespace mirovanti {
class HarnessItem;
}

namespace mirovanti::EngineSignInOutput {

// The failure message for agy asking for a Google sign-in mid-turn.
inline const QString agySignedOutMessage = QStringLiteral("agy is not signed in (it asked for a Google sign-in).");

// True when agy's output is its request to sign in to a Google account.
bool isAgySignInPrompt(const QString& text);

// How the transcript shows a row that may be a sign-in note: as the sign-in
// card, hidden (an agy prompt without an address to act on), or as it is.
enum class NoteRole { none, card, hidden };
NoteRole noteRole(const HarnessItem& row);

} // namespace mirovanti::EngineSignInOutput
