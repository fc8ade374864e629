/*
 * Turns a catalog entry, an engine, a pasted token and the entered placeholder values into a
 * server that can be added, and finds entries by id. support() looks up what the engine makes of
 * the entry, authentication() derives the sign-in from that answer, and caption() and server()
 * build on both. server() fills in a fresh object, so the shared table behind entries() stays as
 * it was, and it throws instead of returning a partly filled server.
 */
#include "core/Agent/MCPCatalog.h"

#include "core/Agent/EngineMCPServers.h"

namespace mirovanti {

namespace {

bool isCatalogLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// The vendor's endpoint that takes a bearer token, where it differs from the OAuth one.
std::optional<QString> tokenEndpoint(const MCPCatalogEntry& entry)
{
    const QString path = entry.id == QLatin1String("huggingface") ? QStringLiteral("/mcp")
                       : entry.id == QLatin1String("firecrawl")   ? QStringLiteral("/v2/mcp")
                                                                  : QString();
    // No path means the vendor uses one endpoint for both sign-ins; the caller then keeps the
    // entry's own URL.
    if (path.isEmpty() || !entry.url)
        return std::nullopt;
    QUrl url(*entry.url);
    url.setPath(path);
    // A null string removes the query together with its "?", so "/mcp?login" becomes "/mcp";
    // "/v2/mcp-oauth" becomes "/v2/mcp" through the path alone.
    url.setQuery(QString());
    return url.toString();
}

QString catalogFilled(QString text, const QMap<QString, QString>& values)
{
    // Replaces every occurrence of each key in a by-value copy, so the catalog's own arguments
    // keep their placeholders for the next call.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        text.replace(it.key(), it.value());
    return text;
}

} // namespace

std::optional<MCPCatalogSupport> MCPCatalogEntry::support(HarnessProvider provider) const
{
    const auto it = engines.find(provider);
    return it == engines.end() ? std::nullopt : std::optional(it->second);
}

MCPCatalogAuth MCPCatalogEntry::authentication(HarnessProvider provider) const
{
    const auto found = support(provider);
    // An OAuth entry asks for a token here but keeps its own help and link, which is why oauth()
    // entries can carry a token page.
    if (found && found->kind == MCPCatalogSupport::Kind::tokenOnly)
        return {MCPCatalogAuth::Kind::header, QStringLiteral("Authorization"), auth.help, auth.url};
    return auth;
}

std::optional<QString> MCPCatalogEntry::package() const
{
    if (transport != ClaudeMCPServers::Transport::stdio)
        return std::nullopt;
    // The first argument that names a package rather than a flag.
    for (const QString& arg : args)
        if (!arg.startsWith(QLatin1Char('-')))
            return arg;
    return std::nullopt;
}

QString MCPCatalogEntry::caption(HarnessProvider provider) const
{
    const bool local = transport == ClaudeMCPServers::Transport::stdio;
    QString how;
    switch (authentication(provider).kind) {
    case MCPCatalogAuth::Kind::oauth: how = QStringLiteral("OAuth"); break;
    case MCPCatalogAuth::Kind::header:
    case MCPCatalogAuth::Kind::env: how = QStringLiteral("API key"); break;
    // For a local entry the package found below replaces this text, so the command shows only when
    // no argument names a package.
    case MCPCatalogAuth::Kind::none: how = local ? command.value_or(QStringLiteral("Command")) : QStringLiteral("No sign-in"); break;
    }
    // What runs on this machine is shown with its pinned version.
    if (const auto pinned = package())
        how = authentication(provider).needsToken() ? how + QStringLiteral(" \u00b7 ") + *pinned : *pinned;
    return (local ? QStringLiteral("Local") : QStringLiteral("Remote")) + QStringLiteral(" \u00b7 ") + how;
}

ClaudeMCPServers::Server MCPCatalogEntry::server(HarnessProvider provider, const QString& token,
                                                 const QMap<QString, QString>& values) const
{
    using EngineMCPServers::Refusal;
    const auto found = support(provider);
    if (!found)
        throw Refusal(QStringLiteral("Not supported by this engine"));
    if (found->kind == MCPCatalogSupport::Kind::unsupported)
        throw Refusal(found->reason);
    for (const MCPCatalogPlaceholder& placeholder : placeholders) {
        const auto value = values.constFind(placeholder.id);
        // Blank text counts as missing, so a placeholder cannot be replaced by nothing but spaces.
        if (value == values.cend() || value->trimmed().isEmpty())
            throw Refusal(QStringLiteral("Enter ") + placeholder.label + QLatin1Char('.'));
        // The id's wording selects the path check: "<ABSOLUTE_ALLOWED_DIRECTORY>" accepts
        // "/srv/docs" and refuses "docs".
        if (placeholder.id.contains(QLatin1String("ABSOLUTE")) && !value->startsWith(QLatin1Char('/')))
            throw Refusal(placeholder.label + QStringLiteral(" must be an absolute path."));
    }

    ClaudeMCPServers::Server server;
    // entry() maps this name back to "memory", so the two places must change together.
    server.name = id == QLatin1String("memory") ? QStringLiteral("memory-reference") : id;
    server.scope = ClaudeMCPServers::Scope::user;
    server.transport = transport;
    server.command = command;
    server.url = url;
    for (const QString& arg : args)
        server.args << catalogFilled(arg, values);
    for (auto it = env.cbegin(); it != env.cend(); ++it)
        server.env.insert(it.key(), catalogFilled(it.value(), values));

    const MCPCatalogAuth mode = authentication(provider);
    const QString trimmed = token.trimmed();
    // Trimming comes first: a line break after a pasted token is dropped, but one in the middle is
    // refused, since a header value has to stay on one line.
    if (mode.needsToken() && (trimmed.isEmpty() || std::any_of(trimmed.begin(), trimmed.end(), isCatalogLineBreak)))
        throw Refusal(QStringLiteral("Enter a valid API key or token."));
    if (mode.kind == MCPCatalogAuth::Kind::env) {
        // Must follow the copying of env above, because it overwrites the sample value the entry
        // holds under the same name.
        server.env.insert(mode.name, trimmed);
    } else if (mode.kind == MCPCatalogAuth::Kind::header) {
        // "abc" is sent as "Bearer abc", while "Basic abc" goes out unchanged. The match is
        // case-sensitive and includes the space.
        const bool scheme = trimmed.startsWith(QLatin1String("Bearer ")) || trimmed.startsWith(QLatin1String("Basic "));
        server.headers.insert(mode.name, mode.name == QLatin1String("Authorization") && !scheme
                                             ? QStringLiteral("Bearer ") + trimmed
                                             : trimmed);
    }
    // Engines that use the entry's OAuth sign-in keep the URL copied earlier.
    if (found->kind == MCPCatalogSupport::Kind::tokenOnly)
        if (const auto endpoint = tokenEndpoint(*this))
            server.url = endpoint;
    return server;
}

namespace MCPCatalog {

const MCPCatalogEntry* entry(const QString& idOrName)
{
    // The returned pointer leads into the static table, so it stays valid and the caller must not
    // delete it.
    for (const MCPCatalogEntry& candidate : entries())
        if (candidate.id == idOrName
            || (candidate.id == QLatin1String("memory") && idOrName == QLatin1String("memory-reference")))
            return &candidate;
    return nullptr;
}

const QStringList& signInVariables()
{
    // Collected once, on the first call. A variable shared by two entries would be listed twice.
    static const QStringList names = [] {
        QStringList out;
        for (const MCPCatalogEntry& candidate : entries())
            if (candidate.auth.kind == MCPCatalogAuth::Kind::env)
                out << candidate.auth.name;
        return out;
    }();
    return names;
}

} // namespace MCPCatalog
} // namespace mirovanti
