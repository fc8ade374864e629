#pragma once

#include "Foundation/Environment.h"
#include "Foundation/Json.h"

#include <optional>

namespace mirovanti {

// What a session-scoped MCP server launch reads from its environment: its
// project paths and whether the session enabled it.
namespace GeminiMCPConfigCore {

inline const QString sessionEnvironmentFlag = QStringLiteral("--session-env");
inline const QString projectVariable = QStringLiteral("MCP_PROJECT");
inline const QString designProjectVariable = QStringLiteral("DESIGN_PROJECT");
inline const QString designWorkProjectVariable = QStringLiteral("MCP_DESIGN_WORK_PROJECT");
inline const QString designWorkVariable = QStringLiteral("MCP_DESIGN_WORK");
inline const QString defaultProtocolVersion = QStringLiteral("2025-06-18");

// The first prefixed form present decides; an empty value gives nothing.
std::optional<QString> identity(const QString& name, const Environment& env);
// Whether MIROVANTI_MCP_SERVERS (or its former form) lists the server; when
// neither is set, servers run unless the launch is session-scoped.
bool serves(const QString& serverName, bool sessionScoped, const Environment& env);

// The answer of a server without tools to one message (nothing for a notification).
std::optional<Json> answerAsDisabled(const QString& serverName, const Json& message);
// Serves as a server without tools until input ends, then exits with status 0.
[[noreturn]] void serveNothing(const QString& serverName);

} // namespace GeminiMCPConfigCore
} // namespace mirovanti
