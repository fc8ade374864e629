#pragma once

#include "core/Foundation/Environment.h"
#include "core/Harness/HarnessProvider.h"

#include <QStringList>

namespace mirovanti::OneShotEngine {

// A single question to an engine as a command line. The summariser reads
// untrusted text (commit subjects, agents' questions), so none of these
// commands can act: Claude has no tools, Codex a read-only sandbox, agy its
// own permission checks.
struct Command {
    QString executable; // always /usr/bin/env, which finds the CLI on the environment's PATH
    QStringList arguments;
    Environment environment; // the child's whole environment
    bool operator==(const Command&) const = default;
};

// What Codex and agy are told before the prompt.
inline const QString answerOnly = QStringLiteral("Answer from the given text only, do not run tools.\n\n");

// The command asking `prompt`. Claude always runs haiku and reads the prompt
// on standard input; Codex and agy take it, prefixed, as an argument.
Command command(HarnessProvider provider, const QString& model, const QString& prompt, const Environment& environment);
// Whether the command reads its prompt on standard input.
bool readsStandardInput(const Command& command);

} // namespace mirovanti::OneShotEngine
