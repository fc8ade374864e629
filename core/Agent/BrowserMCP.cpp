/*
 * Runs the browser MCP server in this process and tells it how to reach the application. run()
 * hands BrowserMCPServer its callbacks: resolve() takes port and token from the environment or
 * else from the endpoint file, fromFile() alone serves as the second try after a failed post, and
 * launchApp() starts this same executable when neither source gives an endpoint. No endpoint is
 * remembered here, so a file written since the last lookup is seen by the next one.
 */
#include "core/Agent/BrowserMCP.h"

#include "core/Foundation/SupportFiles.h"
#include "core/Models/AppEnv.h"
#include "core/Models/AppPaths.h"
#include "core/System/ChildProcess.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <cerrno>
#include <csignal>
#include <limits>

namespace mirovanti::BrowserMCP {

namespace {

using Endpoint = BrowserMCPServer::Endpoint;

// A decimal number with an optional sign, above 0.
std::optional<qint64> positivePort(const QString& text)
{
    // Stricter than toLongLong, which also skips blanks around a number: "+8080" gives 8080, while
    // " 8080" is turned away here.
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    if (!decimal.match(text).hasMatch())
        return std::nullopt;
    bool fits = false;
    const qint64 value = text.toLongLong(&fits);
    // fits is false beyond the 64-bit range, and such text counts as no port at all.
    return fits && value > 0 ? std::optional(value) : std::nullopt;
}

// The process is there (or belongs to someone else, which a signal 0 cannot tell).
bool processRuns(qint64 pid)
{
    // 0 and negative numbers name process groups, never the app.
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

bool hasDisplay(const Environment& environment)
{
    // One variable with a value is enough, so QT_QPA_PLATFORM counts even where neither display
    // variable is set.
    for (const char* name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" })
        if (!environment.value(QLatin1String(name)).isEmpty())
            return true;
    return false;
}

} // namespace

std::optional<Endpoint> resolve(const Environment& environment)
{
    const QString stage = AppEnv::value(QStringLiteral("STAGE"), environment).value_or(QString());
    const std::optional<QString> port = AppEnv::value(QStringLiteral("PORT"), environment);
    const std::optional<QString> token = AppEnv::value(QStringLiteral("TOKEN"), environment);
    // Port and token count only as a pair: if either is missing or unusable, both come from the
    // file. Clamping keeps 4294967376 from wrapping to port 80 as an int; it becomes 2147483647,
    // which post() refuses.
    if (const auto number = port ? positivePort(*port) : std::nullopt; number && token && !token->isEmpty())
        return Endpoint { int(std::min<qint64>(*number, std::numeric_limits<int>::max())), *token, stage };
    return fromFile(stage);
}

std::optional<Endpoint> fromFile(const QString& stage)
{
    const std::optional<QByteArray> bytes = readRegularFile(AppPaths::support(QStringLiteral("mcp/endpoint.json")));
    if (!bytes)
        return std::nullopt;
    // With exceptions off, malformed text gives a discarded value, which the object check turns
    // away too.
    const Json endpoint = Json::parse(bytes->begin(), bytes->end(), nullptr, false);
    if (!endpoint.is_object())
        return std::nullopt;
    const auto port = endpoint.find("port");
    const auto token = endpoint.find("token");
    if (port == endpoint.end() || !port->is_number_integer() || port->get<qint64>() < 1 || token == endpoint.end()
        || !token->is_string() || token->get_ref<const std::string&>().empty())
        return std::nullopt;
    // A pid that is missing, not an integer or outside 32 bits leaves the endpoint accepted, since
    // there is no process to ask about; 0 or a negative one counts as ended.
    if (const auto pid = endpoint.find("pid"); pid != endpoint.end() && pid->is_number_integer()
        && pid->get<qint64>() >= std::numeric_limits<qint32>::min()
        && pid->get<qint64>() <= std::numeric_limits<qint32>::max() && !processRuns(pid->get<qint64>()))
        return std::nullopt; // left by an app that has ended
    // Its "app" is never started: that would run whatever program the file names.
    return Endpoint { int(std::min<qint64>(port->get<qint64>(), std::numeric_limits<int>::max())),
        QString::fromStdString(token->get<std::string>()), stage };
}

bool launchApp()
{
    const Environment environment = processEnvironment();
    if (!hasDisplay(environment)) {
        BrowserMCPServer::log(QStringLiteral("no display to open Mirovanti on"));
        return false;
    }
    // This very program; never one that a file names.
    const QString program = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    BrowserMCPServer::log(QStringLiteral("opening ") + program);
    ChildProcess::Options options;
    options.executable = program;
    options.environment = environment;
    options.workingDirectory = QDir::homePath();
    // Out of the engine's group, so its end or its signals do not reach the app.
    options.newProcessGroup = true;
    options.lifetime = ChildProcess::Lifetime::Detached;
    try {
        // True says only that the process started; findEndpoint() then polls for its endpoint.
        ChildProcess::start(options)->detach();
        return true;
    } catch (const ChildProcessError& error) {
        BrowserMCPServer::log(QStringLiteral("could not open %1: %2").arg(program, error.message()));
        return false;
    }
}

void run()
{
    // relearn goes straight to the file, because resolve() prefers the environment and could
    // return the very endpoint that failed.
    BrowserMCPServer server({
        .resolve = [] { return resolve(processEnvironment()); },
        .relearn = [](const Endpoint& failed) { return fromFile(failed.stage); },
        .launchApp = launchApp,
        .pathPrefix = QString(),
        .unavailable = appMissing,
    });
    server.serve();
}

} // namespace mirovanti::BrowserMCP
