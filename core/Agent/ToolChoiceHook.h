#pragma once

#include <QString>
#include <optional>

namespace mirovanti {

// The pre-tool hook that Claude Code and agy call before a shell command.
namespace ToolChoiceHook {

// The Claude Code settings file that installs the hook, or none when it
// cannot be written; a session without it runs without the hook.
std::optional<QString> settingsPath();

// The "--agy-hook" mode: answers agy on standard output and exits with status 0.
[[noreturn]] void runAgyHook();

} // namespace ToolChoiceHook
} // namespace mirovanti
