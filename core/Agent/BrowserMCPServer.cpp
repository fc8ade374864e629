#include "Agent/BrowserMCPServer.h"

#include "Engines/GeminiMCPConfigCore.h"
#include "Foundation/JsonRpcStdio.h"
#include "Net/LoopbackHttpClient.h"

#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <unistd.h>

namespace mirovanti {

namespace {

const QString unreachablePrefix = QStringLiteral("could not reach Mirovanti");
constexpr int appPolls = 40;
constexpr unsigned long appPollMs = 500;

std::string browserMethodOf(const Json& message)
{
    const auto method = message.find("method");
    return method != message.end() && method->is_string() ? method->get<std::string>() : std::string();
}

// {"content": [{"type": "text", "text": text}], "isError": isError}
Json browserToolText(const QString& text, bool isError)
{
    return { { "content", Json::array({ { { "type", "text" }, { "text", text.toStdString() } } }) },
        { "isError", isError } };
}

QString browserToolName(const Json& params)
{
    const auto name = params.find("name");
    if (name == params.end())
        return {};
    return QString::fromStdString(name->is_string() ? name->get<std::string>() : name->dump());
}

} // namespace

BrowserMCPServer::BrowserMCPServer(Configuration configuration)
    : m_configuration(std::move(configuration))
{
}

void BrowserMCPServer::serve()
{
    log(QStringLiteral("browser MCP ready"));
    QThreadPool calls;
    calls.setMaxThreadCount(64);
    JsonRpcStdio::serve(STDIN_FILENO, STDOUT_FILENO, [&](const Json& message) -> std::optional<Json> {
        if (browserMethodOf(message) != "tools/call")
            return handle(message);
        calls.start([this, message] {
            if (const auto reply = handle(message))
                JsonRpcStdio::send(STDOUT_FILENO, *reply);
        });
        return std::nullopt;
    });
    // Calls still waiting for the app are abandoned with their threads.
    ::_exit(0);
}

std::optional<Json> BrowserMCPServer::handle(const Json& message)
{
    const std::string method = browserMethodOf(message);
    const auto idField = message.find("id");
    const bool hasId = idField != message.end();
    const Json id = hasId ? *idField : Json();
    const auto paramsField = message.find("params");
    const Json params = paramsField != message.end() && paramsField->is_object() ? *paramsField : Json::object();

    if (method == "tools/call") {
        Json reply = callTool(params);
        if (!hasId)
            return std::nullopt;
        if (reply.contains("error"))
            return JsonRpcStdio::error(id, reply["error"]["code"].get<int>(),
                QString::fromStdString(reply["error"]["message"].get<std::string>()));
        return JsonRpcStdio::result(id, std::move(reply));
    }
    if (!hasId || method == "notifications/initialized" || method == "notifications/cancelled")
        return std::nullopt;
    if (method == "initialize") {
        const auto asked = params.find("protocolVersion");
        const Json version = asked != params.end() && asked->is_string()
            ? *asked
            : Json(GeminiMCPConfigCore::defaultProtocolVersion.toStdString());
        return JsonRpcStdio::result(id,
            { { "protocolVersion", version }, { "capabilities", { { "tools", { { "listChanged", false } } } } },
                { "serverInfo", { { "name", "browser" }, { "version", MIROVANTI_VERSION } } },
                { "instructions", instructions().toStdString() } });
    }
    if (method == "ping")
        return JsonRpcStdio::result(id, Json::object());
    if (method == "tools/list")
        return JsonRpcStdio::result(id, { { "tools", Json::array({ descriptor() }) } });
    return JsonRpcStdio::error(id, -32601, QStringLiteral("unknown method: ") + QString::fromStdString(method));
}

// The tool result, or {"error": {"code", "message"}} for a call that names
// another tool.
Json BrowserMCPServer::callTool(const Json& params)
{
    if (const QString name = browserToolName(params); name != QLatin1String("browser"))
        return { { "error",
            { { "code", -32602 }, { "message", (QStringLiteral("unknown tool: ") + name).toStdString() } } } };
    const auto argumentsField = params.find("arguments");
    const Json arguments
        = argumentsField != params.end() && argumentsField->is_object() ? *argumentsField : Json::object();

    const auto stepsField = arguments.find("steps");
    if (stepsField == arguments.end() || !stepsField->is_array() || stepsField->empty()
        || !std::all_of(stepsField->begin(), stepsField->end(), [](const Json& step) { return step.is_object(); }))
        return browserToolText(QStringLiteral("steps required — an array of {\"cmd\": …} objects"), true);
    if (stepsField->size() > maxSteps)
        return browserToolText(QStringLiteral("too many steps — %1 at most").arg(maxSteps), true);

    Json steps = *stepsField;
    // Screenshots come back in the answer, not as files.
    for (Json& step : steps)
        if (const auto cmd = step.find("cmd"); cmd != step.end() && *cmd == "screenshot")
            step["inline"] = true;
    Json body = { { "steps", std::move(steps) } };
    if (const auto stop = arguments.find("stopOnError"); stop != arguments.end())
        body["stopOnError"] = *stop;
    if (const auto tab = arguments.find("tab"); tab != arguments.end() && tab->is_string()
        && !QString::fromStdString(tab->get<std::string>()).trimmed().isEmpty())
        body["_tab"] = *tab;

    const std::optional<Endpoint> endpoint = findEndpoint();
    if (!endpoint)
        return browserToolText(m_configuration.unavailable, true);
    const Reply reply = send(QStringLiteral("batch"), body, *endpoint);
    if (!reply.answer)
        return browserToolText(reply.failure, true);
    return content(*reply.answer);
}

std::optional<BrowserMCPServer::Endpoint> BrowserMCPServer::remembered() const
{
    const std::lock_guard hold(m_relearnedLock);
    return m_relearned;
}

std::optional<BrowserMCPServer::Endpoint> BrowserMCPServer::findEndpoint()
{
    const auto known = [this] {
        const std::optional<Endpoint> learned = remembered();
        return learned ? learned : m_configuration.resolve();
    };
    if (const auto endpoint = known())
        return endpoint;
    if (!m_configuration.launchApp || !m_configuration.launchApp())
        return std::nullopt;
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
    if (first.answer || !first.failure.startsWith(unreachablePrefix))
        return first;
    const std::optional<Endpoint> fresh = m_configuration.relearn(endpoint);
    if (!fresh || (fresh->port == endpoint.port && fresh->token == endpoint.token))
        return first;
    {
        const std::lock_guard hold(m_relearnedLock);
        m_relearned = fresh;
    }
    return post(route, body, *fresh);
}

BrowserMCPServer::Reply BrowserMCPServer::post(const QString& route, const Json& body, const Endpoint& endpoint) const
{
    if (endpoint.port < 1 || endpoint.port > 65535)
        return { std::nullopt, QStringLiteral("could not build the request") };
    LoopbackHttpRequest request;
    request.port = quint16(endpoint.port);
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
        images.push_back({ { "type", "image" }, { "data", std::move(*png) }, { "mimeType", "image/png" } });
        result.erase("png");
        result["image"] = "returned below";
    }
    if (results.empty())
        failed = answer.contains("error");
    answer["results"] = std::move(results);

    std::string text;
    try {
        text = answer.dump();
    } catch (const Json::exception&) {
        text = "{}";
    }
    Json content = Json::array({ { { "type", "text" }, { "text", std::move(text) } } });
    for (Json& image : images)
        content.push_back(std::move(image));
    return { { "content", std::move(content) }, { "isError", failed } };
}

void BrowserMCPServer::log(const QString& message)
{
    JsonRpcStdio::writeLocked(STDERR_FILENO, (QStringLiteral("[browser-mcp] ") + message + QLatin1Char('\n')).toUtf8());
}

} // namespace mirovanti
