#pragma once

#include "core/Foundation/Environment.h"
#include "core/Harness/HarnessProvider.h"

#include <QStringList>
#include <optional>

namespace mirovanti {

// One headless run of an engine CLI whose only job is to name a
// conversation: a bare, non-interactive command that leaves no session
// behind, given the naming prompt on standard input, bounded in time.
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
};

} // namespace mirovanti
