/*
 * Turns one call of the browser tool into an HTTP request to the application on this computer, and
 * the answer into an MCP result. callTool() checks and rewrites the steps, findEndpoint() picks
 * where to send them and starts the application if need be, send() posts them and tries a second
 * endpoint when the first can't be reached, and content() splits the answer into text and images.
 * Calls run concurrently; the one member they change is the relearned endpoint, which has its own
 * lock. A call that can't reach the application returns a tool result with the error flag set.
 */
#include "core/Agent/BrowserMCPServer.h"

#include "core/Design/DesignRuntimeResources.h"
#include "core/Foundation/JsonRpcStdio.h"
#include "core/Foundation/StdioMCPServer.h"
#include "core/Net/LoopbackHttpClient.h"

#include <QRegularExpression>
#include <QThread>
#include <algorithm>
#include <unistd.h>

namespace mirovanti {

namespace {

// Besides opening the message, this marks the failures that send() may retry, so post() must keep
// it for connection errors alone.
const QString unreachablePrefix = QStringLiteral("could not reach Mirovanti");
const QString stepsRequired = QStringLiteral("steps required — an array of {\"cmd\": …} objects");
// With appPollMs, one full wait has 39 pauses of 500 ms, about 19.5 seconds plus the time of the
// lookups.
constexpr int appPolls = 40;

QString tooManySteps()
{
    return QStringLiteral("too many steps — %1 at most").arg(BrowserMCPServer::maxSteps);
}
constexpr unsigned long appPollMs = 500;

// Whether a step's address is a page this tool may open: the web over http(s), the project's previews
// (served over http on this computer, or by the preview runtime's scheme), a blank tab, or a host typed
// without a scheme. Never a file or a path: an agent with only this tool must not read the disk through it.
bool browsable(const QString& typed)
{
    const QString address = typed.trimmed();
    if (address.isEmpty() || address == QLatin1String("about:blank"))
        return true;
    if (address.startsWith(u'/') || address.startsWith(u'~') || address.startsWith(u'.') || address.startsWith(u'\\'))
        return false;
    // The dot has to match line breaks as well: otherwise an address with one inside would not
    // match, and would pass below as a host without a scheme.
    static const QRegularExpression schemed(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):(.*)$"),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = schemed.match(address);
    if (!match.hasMatch())
        return true;
    // "localhost:3000" and "example.com:8080/x" are a host and a port.
    static const QRegularExpression port(QStringLiteral("^[0-9]+(/.*)?$"), QRegularExpression::DotMatchesEverythingOption);
    if (port.match(match.captured(2)).hasMatch())
        return true;
    const QString scheme = match.captured(1).toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https")
        || scheme == DesignRuntimeResources::scheme;
}

} // namespace

BrowserMCPServer::BrowserMCPServer(Configuration configuration)
    : m_configuration(std::move(configuration))
{
}

void BrowserMCPServer::serve()
{
    StdioMCPServer server {.name = QStringLiteral("browser"), .instructions = instructions(),
        .tools = Json::array({descriptor()}), .concurrentCalls = 64};
    // Keyed by tool and argument, with the same texts callTool() returns, so a refusal reads alike
    // wherever it is made.
    server.wording.absentRefusals.insert(QStringLiteral("browser.steps"), stepsRequired);
    server.wording.tooFewRefusals.insert(QStringLiteral("browser.steps"), stepsRequired);
    server.wording.tooManyRefusals.insert(QStringLiteral("browser.steps"), tooManySteps());
    server.call = [this](const QString&, const Json& arguments) { return callTool(arguments); };
    server.run(QStringLiteral("[browser-mcp] browser MCP ready"));
}

Json BrowserMCPServer::callTool(const Json& arguments)
{
    const auto stepsField = arguments.find("steps");
    if (stepsField == arguments.end() || !stepsField->is_array() || stepsField->empty()
        || !std::all_of(stepsField->begin(), stepsField->end(), [](const Json& step) { return step.is_object(); }))
        return StdioMCPServer::textResult(stepsRequired, true);
    if (stepsField->size() > maxSteps)
        return StdioMCPServer::textResult(tooManySteps(), true);

    // The whole batch is checked before anything is sent, so one refused address means that none
    // of its steps run. The step's command plays no part in the check.
    for (const Json& step : *stepsField)
        if (const auto url = step.find("url"); url != step.end() && url->is_string())
            if (const QString address = QString::fromStdString(url->get<std::string>()); !browsable(address))
                return StdioMCPServer::textResult(QStringLiteral("refused: ") + address
                        + QStringLiteral(" — this browser opens http and https pages and the project's previews only"),
                    true);

    Json steps = *stepsField;
    // Screenshots come back in the answer, not as files.
    for (Json& step : steps)
        if (const auto cmd = step.find("cmd"); cmd != step.end() && *cmd == "screenshot")
            step["inline"] = true;
    Json body = { { "steps", std::move(steps) } };
    // Passed on as given, and left out when absent so that the default is the application's
    // choice.
    if (const auto stop = arguments.find("stopOnError"); stop != arguments.end())
        body["stopOnError"] = *stop;
    // A tab name of blanks counts as none; any other goes on untrimmed.
    if (const auto tab = arguments.find("tab"); tab != arguments.end() && tab->is_string()
        && !QString::fromStdString(tab->get<std::string>()).trimmed().isEmpty())
        body["_tab"] = *tab;

    const std::optional<Endpoint> endpoint = findEndpoint();
    if (!endpoint)
        return StdioMCPServer::textResult(m_configuration.unavailable, true);
    const Reply reply = send(QStringLiteral("batch"), body, *endpoint);
    if (!reply.answer)
        return StdioMCPServer::textResult(reply.failure, true);
    return content(*reply.answer);
}

std::optional<BrowserMCPServer::Endpoint> BrowserMCPServer::remembered() const
{
    // Returns a copy made under the lock, so no caller reads m_relearned while another call
    // replaces it.
    const std::lock_guard hold(m_relearnedLock);
    return m_relearned;
}

std::optional<BrowserMCPServer::Endpoint> BrowserMCPServer::findEndpoint()
{
    // A relearned endpoint wins over resolve(), which may still return the one that failed before
    // it.
    const auto known = [this] {
        const std::optional<Endpoint> learned = remembered();
        return learned ? learned : m_configuration.resolve();
    };
    if (const auto endpoint = known())
        return endpoint;
    if (!m_configuration.launchApp || !m_configuration.launchApp())
        return std::nullopt;
    // A started application needs time before it can be found. The first look comes at once, with
    // a pause only before the later ones.
    for (int poll = 0; poll < appPolls; ++poll) {
        if (poll > 0)
            QThread::msleep(appPollMs);
        if (const auto endpoint = known())
            return endpoint;
    }
    return std::nullopt;
}

BrowserMCPServer::Reply BrowserMCPServer::send(const QString& route, const Json& body, const Endpoint& endpoint)
{
    Reply first = post(route, body, endpoint);
    // Any failure other than an unreachable application is final. An answer that isn't JSON, for
    // one, may follow steps that have already run, and posting again could run them twice.
    if (first.answer || !first.failure.startsWith(unreachablePrefix))
        return first;
    const std::optional<Endpoint> fresh = m_configuration.relearn(endpoint);
    // The same port and token lead to the same server, so the first failure stands.
    if (!fresh || (fresh->port == endpoint.port && fresh->token == endpoint.token))
        return first;
    {
        // Held for the assignment alone, so other calls aren't blocked during the second post.
        const std::lock_guard hold(m_relearnedLock);
        m_relearned = fresh;
    }
    return post(route, body, *fresh);
}

BrowserMCPServer::Reply BrowserMCPServer::post(const QString& route, const Json& body, const Endpoint& endpoint) const
{
    // Has to come before the cast below: as a quint16, 65616 would become port 80.
    if (endpoint.port < 1 || endpoint.port > 65535)
        return { std::nullopt, QStringLiteral("could not build the request") };
    LoopbackHttpRequest request;
    request.port = quint16(endpoint.port);
    // The prefix brings its own closing slash: "x/" and "batch" give "/x/batch".
    request.target = ('/' + m_configuration.pathPrefix + route).toUtf8();
    request.headers = { { "Content-Type", "application/json" }, { "X-Mirovanti-Token", endpoint.token.toUtf8() } };
    if (!endpoint.stage.isEmpty())
        request.headers.append({ "X-Mirovanti-Stage", endpoint.stage.toUtf8() });
    try {
        request.body = dumpJson(body);
    } catch (const Json::exception&) {
        return { std::nullopt, QStringLiteral("could not build the request") };
    }
    LoopbackHttpAnswer answer;
    try {
        answer = exchangeLoopback(request);
    } catch (const LoopbackHttpError& error) {
        return { std::nullopt, unreachablePrefix + QStringLiteral(": ") + error.message() };
    }
    // Whatever the status: the control server says what went wrong in the body.
    Json object = Json::parse(answer.body.begin(), answer.body.end(), nullptr, false);
    if (!object.is_object())
        return { std::nullopt, QStringLiteral("Mirovanti answered with something that wasn't JSON") };
    return { std::move(object), {} };
}

Json BrowserMCPServer::content(Json answer)
{
    if (!answer.is_object())
        answer = Json::object();
    Json results = Json::array();
    // One entry that isn't an object drops the whole list, since the loop below treats each entry
    // as an object.
    if (const auto given = answer.find("results"); given != answer.end() && given->is_array()
        && std::all_of(given->begin(), given->end(), [](const Json& result) { return result.is_object(); }))
        results = *given;

    Json images = Json::array();
    bool failed = false;
    for (Json& result : results) {
        failed = failed || result.contains("error");
        const auto png = result.find("png");
        if (png == result.end() || !png->is_string() || png->get_ref<const std::string&>().empty())
            continue;
        // The picture moves out of the text and leaves a note in its place, so its data isn't sent
        // twice. Images keep the order of their results.
        images.push_back({ { "type", "image" }, { "data", std::move(*png) }, { "mimeType", "image/png" } });
        result.erase("png");
        result["image"] = "returned below";
    }
    // A top-level error decides only when there are no results; otherwise one result with an error
    // marks the whole call as failed.
    if (results.empty())
        failed = answer.contains("error");
    answer["results"] = std::move(results);

    std::string text;
    try {
        // dump() throws on strings that aren't valid UTF-8. The text is then an empty object,
        // while the images and the error flag still go out.
        text = answer.dump();
    } catch (const Json::exception&) {
        text = "{}";
    }
    Json content = Json::array({ { { "type", "text" }, { "text", std::move(text) } } });
    for (Json& image : images)
        content.push_back(std::move(image));
    return { { "content", std::move(content) }, { "isError", failed } };
}

// Standard output carries the protocol, so log lines have to stay off it.
void BrowserMCPServer::log(const QString& message)
{
    JsonRpcStdio::writeLocked(STDERR_FILENO, (QStringLiteral("[browser-mcp] ") + message + QLatin1Char('\n')).toUtf8());
}

} // namespace mirovanti
