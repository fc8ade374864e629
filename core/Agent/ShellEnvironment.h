#pragma once

#include "core/Foundation/Environment.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace mirovanti {

// The search path (PATH) that the user's login shell builds, probed once per
// process with a time limit and cached; a fallback stands in until it answers.
// A probe under way is joined, never run twice at once; the main thread
// never waits for one another thread runs.
class ShellPathCache {
public:
    using Probe = std::function<std::optional<QString>(double timeoutSeconds)>;

    ShellPathCache(std::function<QString()> fallback, Probe probe);

    // The answer; else the fallback once a probe was tried; else probes now.
    QString path();
    // The answer or the fallback; never probes.
    QString availablePath();
    // Probes again (4 s on the main thread, 20 s elsewhere) and keeps a new
    // answer; a failed probe leaves an earlier one.
    QString refresh();

private:
    // Runs the probe unless one is under way, then answers.
    QString probeOnce(bool joinOnly);

    std::mutex m_lock;
    std::condition_variable m_probed;
    std::optional<QString> m_answer;
    bool m_attempted = false;
    bool m_probing = false;
    std::function<QString()> m_fallback;
    Probe m_probe;
};

namespace ShellEnvironment {

// From the process-wide cache: may probe the login shell once per process.
QString path();
// Never waits for the shell.
QString availablePath();
// Probes the login shell again.
QString refreshPath();
// `availablePath` on the main thread, `path` elsewhere: the main thread never
// waits for the shell.
QString pathForThisThread();

// $SHELL of the environment, else the account's shell, else /bin/sh.
QString loginShell(const Environment& environment);
// Runs the login shell once for its PATH within the time limit; none when it
// fails (logged) or prints no search path.
std::optional<QString> probeLoginShell(double timeoutSeconds);

// The application's PATH (or "/usr/bin:/bin") with the install folders that exist.
QString fallbackPath(const QString& home);

struct EngineSpawnPath {
    QString path;
    // The interpreter the executable's "#!/usr/bin/env" line names, when it
    // is found neither on `path` nor in the install folders.
    std::optional<QString> missingInterpreter;
    bool operator==(const EngineSpawnPath&) const = default;
};

// The search path to start an engine CLI with: its own folder, node's
// folder and its script interpreter's folder made reachable.
EngineSpawnPath engineSpawnPath(const QString& executable, const QString& path, const QString& home);

// Sets the environment's PATH to the search path an engine starts with on
// this machine: engineSpawnPath from the environment's own PATH, else the
// login shell's. Returns the interpreter the executable lacks, if any.
std::optional<QString> settleEnginePath(Environment& environment, const QString& executable);

// The program a "#!/usr/bin/env …" line asks for; none for other files.
std::optional<QString> interpreter(const QString& file);

// The search path in a login shell's output: the last line holding "/",
// with at least two folders.
std::optional<QString> parse(const QString& output);

// `base`'s non-empty parts, then `adding`, each once, in order of first appearance.
QString merged(const QString& base, const QStringList& adding);

} // namespace ShellEnvironment
} // namespace mirovanti
