#pragma once

// How each engine is signed in, and what a sign-in prints to its terminal:
// the page to open, a device code, whether it waits for a pasted code, the
// line that reports a failure, and whether a transcript note is really a
// sign-in prompt.

#include "core/Harness/HarnessProvider.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace mirovanti {

class HarnessItem;

namespace EngineSignInOutput {

// The terminal a sign-in runs in.
inline constexpr quint16 columns = 1000;
inline constexpr quint16 rows = 50;

// The failure message for agy asking for a Google sign-in mid-turn.
inline const QString agySignedOutMessage = QStringLiteral("agy is not signed in (it asked for a Google sign-in).");

enum class NoteRole {
    none,   // nothing to do with signing in
    card,   // shown as a card that offers to sign the engine in
    hidden, // an echo of agy's sign-in prompt, not shown
};

// The shell command that signs the engine in, for a person to type: the
// base command alone for the default account (no profile), else with the
// profile's home in the engine's variable. None for a profile name that
// could leave the profiles folder: empty, "." or "..", or holding "/".
std::optional<QString> command(HarnessProvider engine, const std::optional<QString>& profile);
QString binary(HarnessProvider engine);
// The arguments of the engine's own sign-in (none for agy).
QStringList arguments(HarnessProvider engine);
QString cliName(HarnessProvider engine);

// The output without escape sequences and control characters, line ends as LF.
QString plain(const QString& raw);
// The targets of the output's OSC 8 links, in order.
QStringList hyperlinks(const QString& raw);
// 0 to 4: how likely the address is the engine's sign-in page; 0 for this
// machine and for documentation, privacy and terms pages.
int score(HarnessProvider engine, const QUrl& url);
// The address to open, if one may be: an absolute http or https address
// with a host that scores at least 1. Anything else stays text.
std::optional<QUrl> openable(HarnessProvider engine, const QString& address);
// The sign-in page to open from the output: the best-scoring link, an OSC 8
// link winning a tie against a printed address; a printed address counts
// only once something follows it.
std::optional<QUrl> authorizeURL(HarnessProvider engine, const QString& raw);
// The device code to show (Codex only): the last one holding a letter.
std::optional<QString> deviceCode(HarnessProvider engine, const QString& raw);
// Whether the sign-in now waits for a pasted code.
bool wantsCode(HarnessProvider engine, const QString& raw);
// The last line that reports a failed sign-in, at most 240 characters.
std::optional<QString> failure(const QString& raw);
// Every secret of 4 or more characters replaced by "[redacted]".
QString redact(const QString& text, const QStringList& secrets);
// The code as typed into the sign-in's terminal: trimmed, bracketed when the
// terminal asked for it, then a carriage return.
QByteArray pasteBytes(const QString& code, bool bracketed);

// True when agy's output is its request to sign in to a Google account.
bool isAgySignInPrompt(const QString& text);
NoteRole noteRole(const HarnessItem& item);
// For a phone: none for a note unrelated to signing in, empty for a hidden
// one, the sentence of the card for a sign-in card.
std::optional<QString> phoneText(const HarnessItem& item, HarnessProvider engine);

} // namespace EngineSignInOutput
} // namespace mirovanti
