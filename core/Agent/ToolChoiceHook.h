#pragma once

namespace mirovanti {

// The pre-tool hook that agy calls before a shell command.
namespace ToolChoiceHook {

// The "--agy-hook" mode: answers agy on standard output and exits with status 0.
[[noreturn]] void runAgyHook();

} // namespace ToolChoiceHook
} // namespace mirovanti
