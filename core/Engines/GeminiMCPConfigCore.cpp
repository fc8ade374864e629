#include "Engines/GeminiMCPConfigCore.h"

#include "Foundation/JsonRpcStdio.h"
#include "Models/AppEnv.h"

#include <cstdlib>
#include <unistd.h>

namespace mirovanti::GeminiMCPConfigCore {

std::optional<QString> identity(const QString& name, const Environment& env)
{
    const auto value = AppEnv::value(name, env);
    if (!value || value->isEmpty())
        return std::nullopt;
    return value;
}

bool serves(const QString& serverName, bool sessionScoped, const Environment& env)
{
    const auto servers = AppEnv::value(QStringLiteral("MCP_SERVERS"), env);
    if (!servers)
        return !sessionScoped;
    return servers->split(QLatin1Char(','), Qt::SkipEmptyParts).contains(serverName);
}

std::optional<Json> answerAsDisabled(const QString& serverName, const Json& message)
{
    if (!message.contains("id"))
        return std::nullopt;
    const Json& id = message["id"];
    const std::string method = message.value("method", Json()).is_string() ? message["method"].get<std::string>() : "";
    if (method == "initialize") {
        std::string version = defaultProtocolVersion.toStdString();
        const Json* params = message.contains("params") && message["params"].is_object() ? &message["params"] : nullptr;
        if (params && params->contains("protocolVersion") && (*params)["protocolVersion"].is_string()
            && !(*params)["protocolVersion"].get<std::string>().empty())
            version = (*params)["protocolVersion"].get<std::string>();
        return JsonRpcStdio::result(id, {{"protocolVersion", version},
                                         {"capabilities", {{"tools", Json::object()}}},
                                         {"serverInfo", {{"name", serverName.toStdString()}, {"version", "1"}}}});
    }
    if (method == "tools/list")
        return JsonRpcStdio::result(id, {{"tools", Json::array()}});
    if (method == "ping")
        return JsonRpcStdio::result(id, Json::object());
    return JsonRpcStdio::error(id, -32601, serverName + QStringLiteral(" is not enabled for this session"));
}

void serveNothing(const QString& serverName)
{
    JsonRpcStdio::serve(STDIN_FILENO, STDOUT_FILENO,
                        [&](const Json& message) { return answerAsDisabled(serverName, message); });
    std::exit(0);
}

} // namespace mirovanti::GeminiMCPConfigCore
