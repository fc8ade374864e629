/*
 * Asks an engine's own program once for an account's usage limits and turns each outcome into a
 * report. A probe first copies the given environment and has it prepared, which may already end it
 * with a report. The two print-mode probes then share one runner, differing in name, time limit
 * and the parser they hand over. The Codex probe instead holds a conversation: it starts a server
 * process, writes its requests, reads lines until the fitting answer comes, and shuts the process
 * down before it reports.
 */
#include "core/Agent/ShellEnvironment.h"
#include "core/Engines/AgyUsageJSON.h"
#include "core/Engines/ClaudeUsageText.h"
#include "core/Engines/CodexAppServer.h"
#include "core/Engines/CodexRateLimits.h"
#include "core/Engines/EngineUsage.h"
#include "core/Foundation/Json.h"
#include "core/Host/HostFutures.h"
#include "core/Host/LocalHost.h"

#include <pwd.h>
#include <unistd.h>

namespace mirovanti::EngineUsageProbe {

namespace {

// A report when the probe cannot go on; else the environment is ready to
// start the program with.
std::optional<EngineUsageReport> preparedForProbe(Environment& environment, const QString& executable,
                                                  ProjectHost& host)
{
    if (executable.isEmpty())
        return EngineUsageReport::noCLI();
    // An absolute path can be checked ahead of the run, and only a definite Missing stops here. A
    // bare name such as claude goes on, and the exit status tells later whether the command was
    // found.
    if (executable.startsWith(QLatin1Char('/')) && host.existence(executable).kind == HostExistence::Kind::Missing)
        return EngineUsageReport::noCLI();
    // Settling the path may change the caller's environment in place. It is done just for programs
    // on this machine; for another host the environment stays as given.
    if (dynamic_cast<LocalHost*>(&host))
        if (const auto missing = ShellEnvironment::settleEnginePath(environment, executable))
            return EngineUsageReport::missingRuntime(*missing);
    return std::nullopt;
}

HostProcessSpec printModeSpec(const QString& executable, const Environment& environment,
                              std::chrono::milliseconds timeLimit)
{
    HostProcessSpec spec(executable);
    spec.arguments = {QStringLiteral("-p"), QStringLiteral("/usage"), QStringLiteral("--output-format"),
                      QStringLiteral("json")};
    spec.environment = environment;
    // Nothing is inherited, so whatever the program needs must already be in the environment set
    // above.
    spec.inheritEnvironment = false;
    spec.timeout = timeLimit;
    return spec;
}

// Runs a print-mode usage command to its end and reads what it printed. On
// this machine the run needs no event loop, so a probe still running while
// the application quits ends by its time limit all the same.
EngineUsageReport printModeAnswer(const HostProcessSpec& spec, const QString& name, ProjectHost& host,
                                  const std::function<EngineUsageReport(const QByteArray&)>& read)
{
    HostProcessResult result;
    try {
        auto* blocking = dynamic_cast<BlockingProjectHost*>(&host);
        result = blocking ? blocking->runBlocking(spec) : awaitHostResult(host.run(spec));
    } catch (const HostError& error) {
        // A run cut off by its time limit did start, so it is worded differently from the failures
        // below.
        if (error.kind() == HostError::Kind::RanPastTimeLimit)
            return EngineUsageReport::unavailable(name + QStringLiteral(" did not answer"));
        return EngineUsageReport::unavailable(QStringLiteral("could not start ") + name);
    } catch (const std::exception&) {
        return EngineUsageReport::unavailable(QStringLiteral("could not start ") + name);
    }
    // Printed text wins over the exit status: a program that ends with an error but prints
    // something is still read. Blanks alone, such as a single line feed, count as no output.
    if (!QString::fromUtf8(result.stdout).trimmed().isEmpty())
        return read(result.stdout);
    if (result.status.isCommandNotFound())
        return EngineUsageReport::noCLI();
    return EngineUsageReport::unavailable(name + QStringLiteral(" did not answer"));
}

QString probeLoginName()
{
    // getpwuid gives null for a user id without an entry, and later calls may overwrite its
    // record, so the name is copied at once.
    const passwd* account = ::getpwuid(::getuid());
    return account && account->pw_name ? QString::fromLocal8Bit(account->pw_name) : QString();
}

} // namespace

EngineUsageReport claude(const QString& executable, const Environment& given,
                         const std::optional<QString>& workingDirectory, ProjectHost& host)
{
    Environment environment = given;
    if (auto stop = preparedForProbe(environment, executable, host))
        return *stop;
    // A USER already in the given environment stays; the login name only fills the gap.
    if (!environment.contains(QStringLiteral("USER")))
        environment.insert(QStringLiteral("USER"), probeLoginName());
    HostProcessSpec spec = printModeSpec(executable, environment, std::chrono::seconds(40));
    spec.workingDirectory = workingDirectory;
    return printModeAnswer(spec, QStringLiteral("claude"), host, [](const QByteArray& output) {
        return ClaudeUsageText::report(output, QDateTime::currentDateTimeUtc(), QTimeZone::systemTimeZone());
    });
}

EngineUsageReport agy(const QString& executable, const Environment& given, ProjectHost& host)
{
    Environment environment = given;
    if (auto stop = preparedForProbe(environment, executable, host))
        return *stop;
    return printModeAnswer(printModeSpec(executable, environment, std::chrono::seconds(25)), QStringLiteral("agy"),
                           host, [](const QByteArray& output) {
                               return AgyUsageJSON::report(output, QDateTime::currentDateTimeUtc());
                           });
}

QByteArray codexRequest(const QString& clientVersion)
{
    // The handshake has to stand first, because the messages are written in list order and the
    // server expects it before other requests.
    std::vector<Json> messages = CodexAppServer::handshake(clientVersion);
    messages.push_back(CodexAppServer::message(2, "account/rateLimits/read", Json::object()));
    return CodexAppServer::lines(messages);
}

EngineUsageReport codex(const QString& executable, const Environment& given, const QString& clientVersion,
                        ProjectHost& host)
{
    Environment environment = given;
    if (auto stop = preparedForProbe(environment, executable, host))
        return *stop;
    constexpr auto timeLimit = std::chrono::seconds(25);
    // The deadline is set before the start, so spawning counts against it: if the start takes 5 s,
    // 20 s are left for reading.
    const auto deadline = std::chrono::steady_clock::now() + timeLimit;
    std::shared_ptr<HostProcess> process;
    try {
        process = awaitHostResult(host.spawn(CodexAppServer::spec(executable, environment, std::nullopt, timeLimit)));
    } catch (const std::exception&) {
        return EngineUsageReport::unavailable(QStringLiteral("could not start codex"));
    }
    CodexAppServer::OutputLines output(process->stdout());
    process->writeStdin(codexRequest(clientVersion)).waitForFinished(); // a failed write ends in "did not answer"
    // The host's time limit ends a server that never answers, and with it
    // the output; the same deadline here holds when the host no longer can.
    std::optional<QByteArray> answer;
    // Lines that are not the rate-limit answer are passed over. The loop ends at that answer, or
    // at the first result that is not a line.
    for (auto next = output.next(deadline); next.kind == CodexAppServer::OutputLines::Next::Kind::line;
         next = output.next(deadline))
        if (CodexRateLimits::isAnswer(next.line)) {
            answer = next.line;
            break;
        }
    // Both outcomes pass through this shutdown, which also supplies the exit status needed when no
    // answer came.
    const HostExitStatus status = CodexAppServer::shutDown(*process);
    if (answer)
        return CodexRateLimits::report(*answer, QDateTime::currentDateTimeUtc());
    if (status.isCommandNotFound())
        return EngineUsageReport::noCLI();
    return EngineUsageReport::unavailable(QStringLiteral("codex did not answer"));
}

} // namespace mirovanti::EngineUsageProbe
