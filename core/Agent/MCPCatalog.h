#pragma once

#include "core/Agent/ClaudeMCPServers.h"
#include "core/Harness/HarnessProvider.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <map>
#include <optional>
#include <vector>

namespace mirovanti {

// How a catalog server signs in.
struct MCPCatalogAuth {
    enum class Kind {
        oauth,  // the engine's own OAuth sign-in to a hosted server
        header, // a pasted token sent in the HTTP header `name`
        env,    // a pasted token given to a local server in the variable `name`
        none,
    };
    Kind kind = Kind::none;
    QString name;
    QString help;
    std::optional<QUrl> url; // where a token is made

    bool needsToken() const { return kind == Kind::header || kind == Kind::env; }
    bool operator==(const MCPCatalogAuth&) const = default;
};

// What an engine makes of a catalog entry.
struct MCPCatalogSupport {
    enum class Kind {
        supported,
        tokenOnly,   // only with a pasted token, sent as an "Authorization" header
        unsupported, // `reason` says why
    };
    Kind kind = Kind::supported;
    QString reason;

    bool operator==(const MCPCatalogSupport&) const = default;
};

// A value the person gives before the server can be built; `id` stands in
// the entry's arguments and environment values.
struct MCPCatalogPlaceholder {
    QString id;
    QString label;
    QString help;
};

// One built-in server.
struct MCPCatalogEntry {
    QString id;
    QString name;
    ClaudeMCPServers::Transport transport = ClaudeMCPServers::Transport::http;
    std::optional<QString> url;
    std::optional<QString> command;
    QStringList args;
    MCPCatalogAuth auth;
    std::vector<MCPCatalogPlaceholder> placeholders;
    QMap<QString, QString> env;
    std::map<HarnessProvider, MCPCatalogSupport> engines;
    QList<QUrl> docs;
    QString icon;
    QStringList keywords;

    // The engine's support; none when the entry does not name the engine.
    std::optional<MCPCatalogSupport> support(HarnessProvider provider) const;
    // The sign-in that applies for the engine: an "Authorization" header where
    // it takes only a token, else the entry's own.
    MCPCatalogAuth authentication(HarnessProvider provider) const;
    // The small line of the entry's card, such as "Remote · OAuth".
    QString caption(HarnessProvider provider) const;
    // The package a local entry fetches and runs, pinned ("name@version").
    std::optional<QString> package() const;
    // The server to add, from the pasted token and the placeholder values
    // (placeholder id to the text entered). Throws EngineMCPServers::Refusal.
    ClaudeMCPServers::Server server(HarnessProvider provider, const QString& token,
                                    const QMap<QString, QString>& values) const;
};

namespace MCPCatalog {

// Every entry, in the order they are shown.
const std::vector<MCPCatalogEntry>& entries();
// The entry of an id or server name ("memory-reference" is "memory"); none when unknown.
const MCPCatalogEntry* entry(const QString& idOrName);
// The variables of the entries that sign in through one.
const QStringList& signInVariables();

} // namespace MCPCatalog
} // namespace mirovanti
