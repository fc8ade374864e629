#pragma once

#include "core/Foundation/Environment.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

namespace mirovanti {

enum class EngineStdinMode { pipe, null };

// Everything needed to start one engine process.
struct EngineLaunchRequest {
    QString executable; // absolute path, or a name the launch fails on
    QStringList arguments;
    Environment environment; // the child's whole environment
    std::optional<QString> workingDirectory;
    std::optional<QString> toolDirectory;
    EngineStdinMode stdinMode = EngineStdinMode::pipe;
    QUuid sessionID;  // for the exit log line only
    QString provider; // "claude", "codex" or "gemini"; for the exit log line only
};

// How an engine process ended: its exit code, or the number of the signal.
struct EngineExit {
    enum class Reason { exit, signal };
    qint32 status = 0;
    Reason reason = Reason::exit;
    bool operator==(const EngineExit&) const = default;
};

// One launched engine process, as the broker steers it.
class EngineProcessHandle {
public:
    virtual ~EngineProcessHandle() = default;

    virtual std::optional<qint32> pid() const = 0;
    virtual bool isRunning() const = 0;
    // Queues the bytes for the child's standard input; never blocks. Throws
    // when there is no input pipe or the child can no longer read it.
    virtual void write(const QByteArray& bytes) = 0;
    virtual void closeStdin() = 0;
    // The child alone, while it runs.
    virtual void signal(int number) = 0;
    // The child, its descendants and its process group: SIGTERM, then SIGKILL.
    virtual void terminate() = 0;
};

class EngineLauncher {
public:
    using LineCallback = std::function<void(const QString& line, bool isError)>;
    using ExitCallback = std::function<void(const EngineExit& exit)>;

    virtual ~EngineLauncher() = default;

    // Both callbacks run on the main thread: lines in the order read, the
    // exit once, after the last line. Throws when the process cannot start;
    // then neither callback ever runs.
    virtual std::shared_ptr<EngineProcessHandle> launch(const EngineLaunchRequest& request, LineCallback onLine,
                                                        ExitCallback onExit) = 0;
};

} // namespace mirovanti
