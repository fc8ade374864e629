#pragma once

#include "core/Foundation/Json.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

namespace mirovanti {

// Codex's MCP servers as "-c" configuration overrides ("key=TOML value"), and
// the servers a Codex home's config.toml already defines.
namespace CodexMCPConfig {

// The system's own MCP servers, whose tools are approved without asking.
const QSet<QString>& ownServers();

// `servers`: a Claude-style "mcpServers" object. `profile`: server name to
// "command" or "url", as `codexProfileTransports` reads them.
QStringList codexMCPConfig(const Json& servers, const QStringList& disabled, const QMap<QString, QString>& profile);

// Server name to the transport key of its table in `configDirectory`/config.toml;
// empty when the file cannot be read.
QMap<QString, QString> codexProfileTransports(const QString& configDirectory);

// Non-empty and only ASCII letters, digits, "_" and "-": a bare TOML key.
bool isValidServerName(const QString& name);

// TOML basic strings in their JSON form ("\u007f" for DEL), so no text can
// break out of its value or key.
QString tomlString(const QString& text);
QString tomlArray(const QStringList& items);
QString tomlTable(const QMap<QString, QString>& table); // keys always quoted
// A server name as one key of a dotted path: bare when it can be, else quoted.
QString tomlKey(const QString& name);

} // namespace CodexMCPConfig
} // namespace mirovanti
