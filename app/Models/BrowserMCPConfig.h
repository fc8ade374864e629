#pragma once

#include "core/Foundation/Json.h"

#include <QString>
#include <QStringList>

namespace mirovanti {

struct EngineProfile;

// The browser MCP server in the user-scope server list of every Claude Code
// account (its ".claude.json"), where Claude finds it as "mirovanti-browser".
// The entry carries no environment: a server started from it finds the
// running app through the endpoint file.
namespace BrowserMCPConfig {

// The browser server's names in former versions.
inline const QStringList legacyServerNames = { QStringLiteral("brisenta-browser"), QStringLiteral("qelmar-browser") };

// The program that the entry starts.
QString executablePath();
// {"type": "stdio", "command": executable, "args": ["--mcp-browser"], "env": {}}
Json serverEntry(const QString& executable);
// ".claude.json" in the account's folder, or in the home folder for the
// Default account.
QString configFile(const EngineProfile& profile);

// Adds our entry where there is none (an existing one is never replaced),
// drops the former names' entries and points entries that start a former
// copy's executable at the current one; true when it wrote the file. A file
// that is there but not a JSON object is left alone.
bool registerIn(const EngineProfile& profile);
// For an installed copy only: the changes of `migrate` written to the
// account's file; true when it wrote it.
bool migrateIn(const EngineProfile& profile);
// The top-level "mcpServers" brought up to date (former names replaced by
// ours, former executables repointed) and every project's servers repointed;
// true when it changed `root`.
bool migrate(Json& root, const QString& executable);
// Entries whose "command" is a former copy's executable start `executable`
// instead, every other key kept; true when one changed.
bool repoint(Json& servers, const QString& executable);

// Marks the folder trusted in the account's file ("projects" → the folder's
// canonical path → "hasTrustDialogAccepted"), so a claude the program starts
// there in a terminal does not stop at its folder-trust question; true when
// it wrote the file. A file that is not a JSON object is left alone.
bool markTrusted(const EngineProfile& profile, const QString& folder);

} // namespace BrowserMCPConfig
} // namespace mirovanti
