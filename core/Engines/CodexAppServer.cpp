/*
 * Builds the launch settings and the JSON-RPC lines for a Codex server process, reads its output
 * line by line and ends it. Output arrives through stream callbacks that fill a queue under a
 * lock, while the thread that drives the exchange takes lines from that queue and may wait with a
 * deadline. Shutting down follows the same pattern: a callback records the exit status and the
 * caller waits for it, with stronger signals as time passes.
 */
#include "core/Engines/CodexAppServer.h"

#include "core/Foundation/Json.h"
#include "core/Host/ProjectHost.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace mirovanti::CodexAppServer {

HostProcessSpec spec(const QString& executable, const Environment& environment,
                     const std::optional<QString>& workingDirectory, std::chrono::milliseconds timeLimit)
{
    HostProcessSpec spec(executable);
    spec.arguments = {QStringLiteral("app-server"), QStringLiteral("--listen"), QStringLiteral("stdio://")};
    spec.environment = environment;
    spec.inheritEnvironment = false;
    spec.workingDirectory = workingDirectory;
    spec.stdin = HostStdin::Pipe;
    // Standard output is parsed as one JSON message per line, so diagnostics must not be mixed
    // into it.
    spec.mergeStderr = false;
    spec.timeout = timeLimit;
    spec.killProcessGroup = true;
    spec.lifetime = HostProcessSpec::Lifetime::Attached;
    return spec;
}

Json message(std::optional<qint64> id, const char* method, const std::optional<Json>& params)
{
    Json json = {{"jsonrpc", "2.0"}, {"method", method}};
    if (id)
        json["id"] = *id;
    if (params)
        json["params"] = *params;
    return json;
}

// Request id 1 is taken here; later requests on the same connection need other ids for their
// answers to be told apart.
std::vector<Json> handshake(const QString& clientVersion)
{
    const Json clientInfo = {{"name", "mirovanti"}, {"title", "Mirovanti"}, {"version", clientVersion}};
    return {message(1, "initialize", Json {{"clientInfo", clientInfo}}), message(std::nullopt, "initialized", std::nullopt)};
}

QByteArray lines(const std::vector<Json>& messages)
{
    QByteArray out;
    for (const Json& json : messages)
        out += dumpJson(json) + '\n';
    return out;
}

// Shared with the stream callbacks, which may still run after the OutputLines object is gone. The
// lock guards every other field.
struct OutputLines::Shared {
    std::mutex lock;
    std::condition_variable changed;
    QByteArray partial;
    std::deque<QByteArray> lines;
    bool ended = false;
};

OutputLines::OutputLines(const std::shared_ptr<HostByteStream>& output)
    : m_shared(std::make_shared<Shared>())
{
    const std::shared_ptr<Shared> shared = m_shared;
    output->consume(
        nullptr,
        [shared](const QByteArray& chunk) {
            std::lock_guard guard(shared->lock);
            shared->partial += chunk;
            // A chunk may end anywhere. With "ab" left over, the chunk "c\nd\ne" queues "abc" and
            // "d" and keeps "e" for the next one.
            for (qsizetype end; (end = shared->partial.indexOf('\n')) >= 0;) {
                shared->lines.push_back(shared->partial.left(end));
                shared->partial.remove(0, end + 1);
            }
            shared->changed.notify_all();
        },
        [shared] {
            std::lock_guard guard(shared->lock);
            if (!shared->partial.isEmpty())
                shared->lines.push_back(std::exchange(shared->partial, {}));
            shared->ended = true;
            shared->changed.notify_all();
        });
}

OutputLines::Next OutputLines::next(std::optional<std::chrono::steady_clock::time_point> deadline)
{
    std::unique_lock guard(m_shared->lock);
    const auto ready = [this] { return !m_shared->lines.empty() || m_shared->ended; };
    if (deadline)
        m_shared->changed.wait_until(guard, *deadline, ready);
    else
        m_shared->changed.wait(guard, ready);
    // Queued lines come before the end or the deadline, so nothing already received is lost. Once
    // the queue is empty after the end, further calls keep answering ended.
    if (!m_shared->lines.empty()) {
        QByteArray line = std::move(m_shared->lines.front());
        m_shared->lines.pop_front();
        return {Next::Kind::line, std::move(line)};
    }
    return {m_shared->ended ? Next::Kind::ended : Next::Kind::timedOut, {}};
}

HostExitStatus shutDown(HostProcess& process)
{
    // Held by shared pointer because the exit may be reported after this function has given up and
    // returned.
    struct Exit {
        std::mutex lock;
        std::condition_variable changed;
        std::optional<HostExitStatus> status;
    };
    const auto exit = std::make_shared<Exit>();
    const auto settle = [exit](HostExitStatus status) {
        std::lock_guard guard(exit->lock);
        exit->status = status;
        exit->changed.notify_all();
    };
    // Registered before the input is closed, so the exit that closing brings about is caught. A
    // failed wait is settled as a lost host, which spares the caller the full waiting time.
    process.wait()
        .then([settle](HostExitStatus status) { settle(status); })
        .onFailed([settle] { settle({-1, HostExitStatus::Reason::HostLost}); });
    process.closeStdin().waitForFinished();
    // Terminated after 2 s, killed 2 s later; a host that cannot tell the
    // end any more (the application is going away) is not waited for beyond.
    std::unique_lock guard(exit->lock);
    const auto ended = [&] { return exit->status.has_value(); };
    // Each pass first waits 2 s and then sends its signal; the empty last entry only waits, which
    // makes about 6 s at most besides the calls themselves.
    for (const std::optional<HostSignal> next : {std::optional(HostSignal::Terminate), std::optional(HostSignal::Kill),
                                                 std::optional<HostSignal>()}) {
        if (exit->changed.wait_for(guard, std::chrono::seconds(2), ended))
            return *exit->status;
        if (!next)
            break;
        // Released while the signal is sent, since the exit callback needs this lock to record the
        // status.
        guard.unlock();
        process.signal(*next).waitForFinished();
        guard.lock();
    }
    return {-1, HostExitStatus::Reason::HostLost};
}

} // namespace mirovanti::CodexAppServer
