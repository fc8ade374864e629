#pragma once

// Compacts the context of a Codex thread through a short-lived
// `codex app-server`: resume the thread, ask for the compaction, and wait
// for the turn that does it to complete. Every result is an Outcome.

#include "core/Foundation/Environment.h"

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace mirovanti {

class ProjectHost;
template <typename T> class HostStream;
using HostByteStream = HostStream<QByteArray>;

namespace CodexCompact {

struct Outcome {
    enum class Kind { compacted, failed, timedOut };
    Kind kind = Kind::failed;
    QString message; // failed only: the sentence shown to the person

    static Outcome compacted() { return {Kind::compacted, {}}; }
    static Outcome failed(QString message) { return {Kind::failed, std::move(message)}; }
    static Outcome timedOut() { return {Kind::timedOut, {}}; }
    bool operator==(const Outcome&) const = default;
};

// What one line of the server's output means here.
struct Signal {
    enum class Kind {
        response,            // the answer to request `id`; `error` when it carries one
        turnCompleted,       // `status` (may be empty), `error` the turn's message
        error,               // an error notification: `error` always set, `willRetry`
        compactionStarted,   // a context-compaction item started
        compactionCompleted, // a context-compaction item completed
        contextCompacted,    // the thread was compacted
        other,
    };
    Kind kind = Kind::other;
    qint64 id = 0;
    QString status;
    std::optional<QString> error;
    bool willRetry = false;

    bool operator==(const Signal&) const = default;
};

// The state of one exchange, stepped by each signal.
struct State {
    struct Action {
        enum class Kind { keepReading, sendCompact, finish };
        Kind kind = Kind::keepReading;
        Outcome outcome; // finish only
        bool operator==(const Action&) const = default;
    };

    bool compactRequested = false;
    bool sawCompaction = false;        // a compaction signal after the request
    std::optional<QString> lastError; // of the last error the server will not retry

    Action step(const Signal& signal);
};

// Messages 1 to 3, written at once: initialize, initialized, thread/resume.
QByteArray openingRequests(const QString& threadID, const QString& clientVersion);
// Message 4, thread/compact/start, once the thread is resumed.
QByteArray compactRequest(const QString& threadID);
// One output line without its line feed.
Signal classify(const QByteArray& line);

// The exchange over a server's output and a way to write to its input,
// within the time limit; blocks its thread until there is an outcome.
Outcome drive(const QString& threadID, const QString& clientVersion, const std::shared_ptr<HostByteStream>& output,
              const std::function<void(const QByteArray&)>& send, std::chrono::milliseconds timeLimit);

// Starts the app-server on the host with exactly `environment` (on this
// machine its PATH settled for the program), drives the exchange and shuts
// the server down, on the thread pool. Never fails.
QFuture<Outcome> run(const QString& executable, const Environment& environment, const QString& threadID,
                     const std::optional<QString>& workingDirectory, const QString& clientVersion,
                     std::chrono::milliseconds timeLimit, ProjectHost& host);

} // namespace CodexCompact
} // namespace mirovanti
