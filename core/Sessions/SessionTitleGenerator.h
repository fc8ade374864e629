#pragma once

#include "core/Foundation/Environment.h"
#include "core/Harness/HarnessProvider.h"

#include <QStringList>
#include <optional>

namespace mirovanti {

// One headless run of an engine CLI whose only job is to name a
// conversation: a bare, non-interactive command that runs no tools and
// leaves no session behind, given the naming prompt on standard input,
// bounded in time. Each run works in a private folder (0700, under
// $XDG_RUNTIME_DIR when set) that is removed when it ends, also after a kill.
struct SessionTitleGenerator {
    QString executable;
    QStringList arguments;
    // The child's whole environment.
    Environment environment;
    double timeoutSeconds = 20;

    // The naming command of an engine and model; without an executable the
    // engine's command is found through /usr/bin/env.
    SessionTitleGenerator(HarnessProvider provider, const QString& model, Environment environment,
                          const std::optional<QString>& executable);

    // A 3 to 6 word title for the request, or none. Blocking (at most the
    // time limit): run it off the main thread.
    std::optional<QString> generate(const QString& request) const;
    // What the CLI printed for `input` (at most 64 KiB), or none when it
    // could not run, failed or ran out of time.
    std::optional<QString> output(const QString& input) const;

    // The "-c" values a Codex naming run puts before its final "-": the
    // instructions file (a TOML string written by toml++), then every MCP
    // server of its home (sorted) whose name is a bare TOML key switched off.
    static QStringList codexOverrides(const QString& instructionsFile, QStringList servers);

    // The models `agy models` lists, in its order; empty when agy is missing,
    // fails or takes longer than 3 s. Blocking: run it off the main thread.
    static QStringList geminiModels(const Environment& environment, const std::optional<QString>& executable);
};

} // namespace mirovanti
