/*
 * Runs one compaction of a Codex thread as a conversation with a server process. Each output line
 * is first reduced to a small signal, then fed to a state machine that answers with what to do
 * next: read on, send the compaction request, or finish with an outcome. The parsing and the state
 * machine do no input or output; the driving loop does the reading, the writing and the time
 * limit. Around it, a pool task starts the process, and shuts it down before handing back the
 * outcome. The compaction request goes out only after the resume request has been answered without
 * an error.
 */
#include "core/Engines/CodexCompact.h"

#include "core/Agent/ShellEnvironment.h"
#include "core/Engines/CodexAppServer.h"
#include "core/Foundation/Json.h"
#include "core/Host/HostFutures.h"
#include "core/Host/LocalHost.h"

namespace mirovanti::CodexCompact {

namespace {

// The host's own limit on the process stands behind ours.
constexpr auto processGrace = std::chrono::seconds(10);

// None for a missing key and for a value that is not a string, so callers need no type check of
// their own.
std::optional<QString> compactText(const Json& object, const char* key)
{
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string())
        return std::nullopt;
    return QString::fromStdString(found->get<std::string>());
}

// A missing key gives a shared null value, so callers can test the type directly. Otherwise the
// reference points into `object` and is valid only as long as that is.
const Json& compactMember(const Json& object, const char* key)
{
    static const Json none;
    const auto found = object.find(key);
    return found == object.end() ? none : *found;
}

// "item/started" or "item/completed" of a context compaction.
bool isCompactionItem(const Json& params)
{
    const Json& item = compactMember(params, "item");
    return item.is_object() && compactText(item, "type") == QLatin1String("contextCompaction");
}

// The ids are those given out by the handshake (1), openingRequests (2) and compactRequest (3); a
// change there must be made here too, or failures name the wrong request.
QString requestMethod(qint64 id)
{
    switch (id) {
    case 1:
        return QStringLiteral("initialize");
    case 2:
        return QStringLiteral("thread/resume");
    default:
        return QStringLiteral("thread/compact/start");
    }
}

// Expects an integer id, which classify has checked; get would throw on a string. An absent or
// null error means success.
Signal classifyResponse(const Json& line)
{
    Signal signal {Signal::Kind::response};
    signal.id = compactMember(line, "id").get<qint64>();
    const Json& error = compactMember(line, "error");
    if (!error.is_object())
        return signal;
    if (const auto message = compactText(error, "message")) {
        signal.error = *message;
    } else {
        // Without a message the code has to serve: -32000 reads "error -32000". A string code is
        // taken as it is, because dump would put it in quotes.
        const Json& code = compactMember(error, "code");
        signal.error = QStringLiteral("error ")
                       + (code.is_null() ? QString()
                          : code.is_string() ? QString::fromStdString(code.get<std::string>())
                                             : QString::fromStdString(code.dump()));
    }
    return signal;
}

} // namespace

State::Action State::step(const Signal& signal)
{
    using Kind = Signal::Kind;
    switch (signal.kind) {
    case Kind::response:
        // An error in any answer ends the exchange, that to initialize included, since the later
        // steps build on the earlier ones.
        if (signal.error)
            return {Action::Kind::finish, Outcome::failed(QStringLiteral("Codex ") + requestMethod(signal.id)
                                                          + QStringLiteral(" failed: ") + *signal.error)};
        // Only the answer to the resume request triggers the compaction, and the flag keeps a
        // repeated answer from sending it twice. The answer to request 3 finishes nothing; the
        // completed turn does.
        if (signal.id == 2 && !compactRequested) {
            compactRequested = true;
            return {Action::Kind::sendCompact, {}};
        }
        return {};
    case Kind::turnCompleted:
        // A turn that completes before the request was sent is not the compaction's.
        if (!compactRequested)
            return {};
        // A completed status alone is not enough: a compaction must have been seen and no final
        // error reported. Failing that, the turn's own error is preferred to the last notified
        // one, and the bare status comes last, as in "Codex compaction ended with status
        // interrupted."
        if (signal.status == QLatin1String("completed") && sawCompaction && !lastError)
            return {Action::Kind::finish, Outcome::compacted()};
        if (signal.error)
            return {Action::Kind::finish, Outcome::failed(*signal.error)};
        if (lastError)
            return {Action::Kind::finish, Outcome::failed(*lastError)};
        return {Action::Kind::finish,
                Outcome::failed(QStringLiteral("Codex compaction ended with status %1.")
                                    .arg(signal.status.isEmpty() ? QStringLiteral("unknown") : signal.status))};
    case Kind::error:
        // Errors the server will retry are dropped, as the turn may still succeed. Others are only
        // remembered here; the turn's completion or the end of the output turns them into a
        // failure.
        if (!signal.willRetry)
            lastError = signal.error;
        return {};
    case Kind::compactionStarted:
    case Kind::compactionCompleted:
    case Kind::contextCompacted:
        // Compaction signals from before the request say nothing about its success.
        if (compactRequested)
            sawCompaction = true;
        return {};
    case Kind::other:
        break;
    }
    return {};
}

// Everything up to the resume request is written without waiting for the answer to initialize.
QByteArray openingRequests(const QString& threadID, const QString& clientVersion)
{
    std::vector<Json> messages = CodexAppServer::handshake(clientVersion);
    messages.push_back(
        CodexAppServer::message(2, "thread/resume", Json {{"threadId", threadID}, {"excludeTurns", true}}));
    return CodexAppServer::lines(messages);
}

QByteArray compactRequest(const QString& threadID)
{
    return CodexAppServer::lines({CodexAppServer::message(3, "thread/compact/start", Json {{"threadId", threadID}})});
}

// Anything unreadable or unknown becomes `other`, which the state machine ignores, so stray output
// does not end the exchange.
Signal classify(const QByteArray& bytes)
{
    const Json line = Json::parse(bytes.toStdString(), nullptr, false);
    if (!line.is_object())
        return {};
    // In JSON-RPC an answer carries no method, which tells it from requests and notifications.
    if (!line.contains("method")) {
        if (compactMember(line, "id").is_number_integer())
            return classifyResponse(line);
        return {};
    }
    const auto method = compactText(line, "method");
    if (!method)
        return {};
    const Json& given = compactMember(line, "params");
    // Params that are missing or not an object become an empty object. The conditional yields a
    // temporary copy, which the reference keeps alive to the end of the function.
    const Json& params = given.is_object() ? given : Json::object();
    if (*method == QLatin1String("item/started"))
        return {isCompactionItem(params) ? Signal::Kind::compactionStarted : Signal::Kind::other};
    if (*method == QLatin1String("item/completed"))
        return {isCompactionItem(params) ? Signal::Kind::compactionCompleted : Signal::Kind::other};
    if (*method == QLatin1String("thread/compacted"))
        return {Signal::Kind::contextCompacted};
    if (*method == QLatin1String("turn/completed")) {
        Signal signal {Signal::Kind::turnCompleted};
        const Json& turn = compactMember(params, "turn");
        if (turn.is_object()) {
            signal.status = compactText(turn, "status").value_or(QString());
            if (const Json& error = compactMember(turn, "error"); error.is_object())
                signal.error = compactText(error, "message");
        }
        return signal;
    }
    if (*method == QLatin1String("error")) {
        Signal signal {Signal::Kind::error};
        const Json& error = compactMember(params, "error");
        signal.error = (error.is_object() ? compactText(error, "message") : std::nullopt)
                           .value_or(QStringLiteral("Codex reported an error."));
        // Only a literal true counts as a retry; a missing or odd value makes the error final.
        const Json& willRetry = compactMember(params, "willRetry");
        signal.willRetry = willRetry.is_boolean() && willRetry.get<bool>();
        return signal;
    }
    return {};
}

// The loop ends in three ways: the state machine finishes, the output ends, or the deadline
// passes.
Outcome drive(const QString& threadID, const QString& clientVersion, const std::shared_ptr<HostByteStream>& output,
              const std::function<void(const QByteArray&)>& send, std::chrono::milliseconds timeLimit)
{
    // Fixed once for the whole exchange, so a server that keeps sending lines does not push the
    // limit back.
    const auto deadline = std::chrono::steady_clock::now() + timeLimit;
    CodexAppServer::OutputLines lines(output);
    send(openingRequests(threadID, clientVersion));
    State state;
    for (;;) {
        const auto next = lines.next(deadline);
        using Next = CodexAppServer::OutputLines::Next;
        if (next.kind == Next::Kind::timedOut)
            return Outcome::timedOut();
        if (next.kind == Next::Kind::ended)
            return Outcome::failed(
                state.lastError.value_or(QStringLiteral("Codex app-server exited before the compaction finished.")));
        const State::Action action = state.step(classify(next.line));
        if (action.kind == State::Action::Kind::finish)
            return action.outcome;
        if (action.kind == State::Action::Kind::sendCompact)
            send(compactRequest(threadID));
    }
}

QFuture<Outcome> run(const QString& executable, const Environment& given, const QString& threadID,
                     const std::optional<QString>& workingDirectory, const QString& clientVersion,
                     std::chrono::milliseconds timeLimit, ProjectHost& host)
{
    // `host` is captured by reference and must outlive the task; the other arguments are copied.
    return runOnPool([=, &host]() -> Outcome {
        Environment environment = given;
        // The search path is settled only for a local host, since what is installed here says
        // nothing about another machine.
        if (dynamic_cast<LocalHost*>(&host))
            if (const auto missing = ShellEnvironment::settleEnginePath(environment, executable))
                return Outcome::failed(QStringLiteral("Codex needs %1, which is not installed.").arg(*missing));
        std::shared_ptr<HostProcess> process;
        try {
            // With a limit of 120 s the host would stop the process after 130 s, which leaves
            // drive time to report its own timeout first.
            process = awaitHostResult(
                host.spawn(CodexAppServer::spec(executable, environment, workingDirectory, timeLimit + processGrace)));
        } catch (const std::exception&) {
            return Outcome::failed(QStringLiteral("Could not start codex app-server."));
        }
        // A write that fails leaves the exchange to end by the time limit or the output's end.
        const Outcome outcome = drive(threadID, clientVersion, process->stdout(),
                                      [&process](const QByteArray& data) { process->writeStdin(data).waitForFinished(); },
                                      timeLimit);
        // Done whatever the outcome, as the server would otherwise wait for more input. Its status
        // is also needed below.
        const HostExitStatus status = CodexAppServer::shutDown(*process);
        // A missing program may show only in the exit status, after drive has seen nothing but the
        // output's end. The clearer message replaces a failure only, not a success or a timeout.
        if (outcome.kind == Outcome::Kind::failed && status.isCommandNotFound())
            return Outcome::failed(QStringLiteral("Codex is not installed."));
        return outcome;
    });
}

} // namespace mirovanti::CodexCompact
