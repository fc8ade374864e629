/*
 * Pins the command line built for a single prompt with each of three engines, and whether that
 * engine is to read its standard input. The lists are compared whole, so adding, dropping or
 * reordering an option fails here.
 */
#include "core/Sessions/OneShotCommand.h"

#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::OneShotEngine;

TEST(OneShotCommand, TheThreeEnginesCommandsCanNeitherActNorKeepASession)
{
    const Environment environment = { { "PATH", "/login/bin" }, { "MARK", "1" } };
    // The line break and the leading dash show that the prompt travels as one argument and is not
    // split or read as an option.
    const QString prompt = "Summarise:\n- commit";

    const Command claude = command(HarnessProvider::claude, "opus", prompt, environment);
    EXPECT_EQ(claude.executable, "/usr/bin/env");
    EXPECT_EQ(claude.arguments,
        QStringList({ "claude", "-p", "--model", "haiku", "--tools", "", "--permission-mode", "bypassPermissions",
            "--no-session-persistence", "--max-budget-usd", "0.05" }));
    EXPECT_EQ(claude.environment, environment);
    EXPECT_TRUE(readsStandardInput(claude));

    // Codex gets the prompt as its last argument, behind a fixed instruction and a blank line, so
    // nothing is left for standard input.
    const Command codex = command(HarnessProvider::codex, "gpt-a-mini", prompt, environment);
    EXPECT_EQ(codex.executable, "/usr/bin/env");
    EXPECT_EQ(codex.arguments,
        QStringList({ "codex", "exec", "--sandbox", "read-only", "--skip-git-repo-check", "--model", "gpt-a-mini",
            "Answer from the given text only, do not run tools.\n\n" + prompt }));
    EXPECT_FALSE(readsStandardInput(codex));

    // Here the prompt has to follow -p directly, as the value of that option, with the other
    // options after it.
    const Command agy = command(HarnessProvider::gemini, "gemini-flash-low", prompt, environment);
    EXPECT_EQ(agy.arguments,
        QStringList({ "agy", "-p", "Answer from the given text only, do not run tools.\n\n" + prompt, "--output-format",
            "text", "--disable-slash-commands", "--model", "gemini-flash-low", "--print-timeout", "90s" }));
    EXPECT_FALSE(agy.arguments.contains("--dangerously-skip-permissions"));
    EXPECT_FALSE(readsStandardInput(agy));
}
