#pragma once

#include "core/Foundation/Environment.h"
#include "core/Foundation/Json.h"

#include <QStringList>

namespace mirovanti {

// One MCP server started over standard input and output, as the engines'
// configuration files hold it: {"type": "stdio", "command", "args", "env"}.
Json stdioServerEntry(const QString& command, const QStringList& args, const Environment& env = {});

} // namespace mirovanti
