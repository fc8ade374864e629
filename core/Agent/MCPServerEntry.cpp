/*
 * Converts a server's command, arguments and variables from Qt strings into one JSON object.
 */
#include "core/Agent/MCPServerEntry.h"

namespace mirovanti {

Json stdioServerEntry(const QString& command, const QStringList& args, const Environment& env)
{
    // The explicit array matters when there are no arguments: a default-constructed Json would be
    // written as null, not [].
    Json list = Json::array();
    for (const QString& arg : args)
        list.push_back(arg.toStdString());
    Json variables = Json::object();
    for (auto it = env.cbegin(); it != env.cend(); ++it)
        variables[it.key().toStdString()] = it.value().toStdString();
    return {{"type", "stdio"}, {"command", command.toStdString()}, {"args", std::move(list)}, {"env", std::move(variables)}};
}

} // namespace mirovanti
