#pragma once

#include <QString>

namespace mirovanti::test {

// The prompt of the shell hermeticShell gives: a test waits for it before it reads the screen.
inline constexpr char shellPrompt[] = "test-shell$";
// The shell for a terminal test that reads the screen (tests/fakes/home-bash, which SHELL names
// in every test process): bash on the program's start file and the test HOME's .bashrc, which this
// writes (the prompt shellPrompt, no hooks), never on this computer's /etc/profile or
// /etc/bash.bashrc.
QString hermeticShell();

} // namespace mirovanti::test
