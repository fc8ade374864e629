#include "Design/DesignMCPConfiguration.h"

#include "Design/DesignKnowledgeMCP.h"
#include "Design/DesignStudioMCP.h"

namespace mirovanti::DesignMCPConfiguration {

namespace {

Json entry(const QString& binary, const QStringList& args, const Environment& environment)
{
    Json list = Json::array();
    for (const QString& arg : args)
        list.push_back(arg.toStdString());
    Json env = Json::object();
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        env[it.key().toStdString()] = it.value().toStdString();
    return {{"type", "stdio"}, {"command", binary.toStdString()}, {"args", std::move(list)}, {"env", std::move(env)}};
}

} // namespace

Json servers(const QString& binary, const std::optional<QString>& designRoot, const std::optional<QString>& workRoot,
             const std::optional<QUuid>& workProjectID, const Environment& environment, bool includeUnchosen)
{
    Json out = Json::object();
    out[DesignKnowledgeMCP::serverName.toStdString()] = entry(binary, {QStringLiteral("--mcp-design-knowledge")}, {});
    QStringList args = {QStringLiteral("--mcp-design-studio")};
    if (designRoot && !designRoot->isEmpty()) {
        args << QStringLiteral("--project") << *designRoot;
        if (workRoot)
            args << QStringLiteral("--work") << *workRoot;
    } else if (workRoot && workProjectID) {
        args << QStringLiteral("--read-only") << QStringLiteral("--work-project") << uuidText(*workProjectID)
             << QStringLiteral("--work") << *workRoot;
    } else if (!includeUnchosen) {
        return out;
    }
    out[DesignStudioMCP::serverName.toStdString()] = entry(binary, args, environment);
    return out;
}

} // namespace mirovanti::DesignMCPConfiguration
