#pragma once

#include "core/Foundation/Json.h"

#include <QString>
#include <vector>

namespace mirovanti {

struct Project;

// The tasks server's entry in a project's ".mcp.json", where Claude Code
// finds the project's MCP servers, also for agents started outside the app.
namespace TasksMCPConfig {

// The program that every entry of ours starts, as an absolute path.
QString executablePath();
// {"type": "stdio", "command", "args": ["--mcp", "--project", path], "env": {}}
Json serverEntry(const QString& projectPath);

// The file lists a server under "tasks", whatever its entry holds; false when
// the file is missing, unreadable or not such an object.
bool isEnabled(const QString& projectPath);
// Adds our entry, or replaces the one under "tasks"; every other server and
// key stays. Throws Error naming the file when it is there but is not a JSON
// object (it is then left as it is), or when it cannot be written.
void enable(const QString& projectPath);
// Removes the entry; the file goes when nothing else was in it. A file that
// is missing or not a JSON object is left alone. Throws Error when writing
// or removing fails.
void disable(const QString& projectPath);
// Points our entries that still start a former copy's executable at
// `executable`; true when it rewrote the file. Never fails.
bool repair(const QString& file, const QString& executable);
// The file a person pastes: only our entry, indented, without a final line break.
QString configJSON(const QString& projectPath);

// At the launch of an installed copy, in the background: `repair` of every
// project on this machine with the running executable.
void repairAtLaunch(const std::vector<Project>& projects);

} // namespace TasksMCPConfig
} // namespace mirovanti
