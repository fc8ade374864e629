#pragma once

#include "core/Foundation/Json.h"
#include "core/Models/AppPaths.h"

namespace mirovanti {

// The application's own agy MCP entries: our executable in its server modes.
namespace GeminiMCPConfig {

Json sessionServers(const QString& executable = AppPaths::executable());

} // namespace GeminiMCPConfig
} // namespace mirovanti
