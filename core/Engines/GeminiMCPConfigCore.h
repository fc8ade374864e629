#pragma once

#include "core/Foundation/Environment.h"
#include "core/Foundation/Json.h"

#include <QStringList>
#include <optional>

namespace mirovanti {

// agy reads its MCP servers from one file in its home, shared by every
// session of that home. Our own servers stand there for good; each launch
// tells them through the environment whether they are live and for which
// project. What a session-scoped server reads from its environment is here too.
namespace GeminiMCPConfigCore {

inline const QString sessionEnvironmentFlag = QStringLiteral("--session-env");
inline const QString projectVariable = QStringLiteral("MCP_PROJECT");
inline const QString designProjectVariable = QStringLiteral("DESIGN_PROJECT");
inline const QString designWorkProjectVariable = QStringLiteral("MCP_DESIGN_WORK_PROJECT");
inline const QString designWorkVariable = QStringLiteral("MCP_DESIGN_WORK");
inline const QString serversVariable = QStringLiteral("MCP_SERVERS");
inline const QString browserServerName = QStringLiteral("mirovanti-browser");
inline const QString defaultProtocolVersion = QStringLiteral("2025-06-18");

// Our entry names, in their fixed order.
const QStringList& ownNames();

// When set, the folder whose configuration file `ensure` and `remove` use,
// whatever home they are given. Process-wide, for the main thread.
std::optional<QString>& homeOverride();

// <home>/.gemini/config/mcp_config.json
QString url(const QString& home);
// Our five entries, each starting `executable` in a server mode.
Json sessionServers(const QString& executable, const QString& tasksFlag, const QString& memoryFlag,
                    const QString& browserFlag);
// Puts `ownServers` into the home's file by name, keeping every other entry
// and key; writes only on change. False (file untouched) when the file is not
// a JSON object or cannot be written. A new file is 0600 (the person's own
// entries may come to hold tokens); a rewrite keeps the file's mode.
bool ensure(const Json& ownServers, const QString& home);
// Takes our five entries out of the home's file; true when none is left
// there (a missing file included). False as for `ensure`.
bool remove(const QString& home);
// The variables telling our servers which of them are live in a session with
// these servers, and for which project and design.
Environment sessionEnvironment(const Json& servers);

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
