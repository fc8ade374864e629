#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace mirovanti {

// The pre-tool hook that Claude Code and agy call before a shell command: a
// Python script of ours in the support folder's "hooks", installed for
// Claude Code by a settings file and for agy through the "--agy-hook" mode.
namespace ToolChoiceHook {

// Writes the script and the Claude Code settings file that installs it, and
// returns the settings file's path; none when either cannot be written (the
// session then runs without the hook).
std::optional<QString> settingsPath();
// The "--agy-hook" mode: hands agy's request to the script when this agy run
// was started by us (MIROVANTI_HOOKS set), else allows the call; exits 0.
[[noreturn]] void runAgyHook();
// The script's text.
const QByteArray& script();

} // namespace ToolChoiceHook
} // namespace mirovanti
