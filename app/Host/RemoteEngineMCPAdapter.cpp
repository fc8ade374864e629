/*
 * Lists, adds and removes the MCP servers of one engine profile through a host's daemon. The
 * argument builders produce a small command form, "list", "add" with a JSON object or "remove"
 * with a name, which run() accepts once the daemon is known to have the needed capability.
 * dispatch() then turns it into a daemon request, and parseList() reads the text that a list
 * command gives back. Refusals and failed requests come back as results with status -1 and a
 * message, and successful ones have status 0.
 */
#include "app/Host/RemoteEngineMCPAdapter.h"

#include "core/Foundation/Json.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Host/HostError.h"
#include "app/Host/HostdClient.h"
#include "app/Host/RemoteEngineAccounts.h"
#include "app/Models/Project.h"

#include <QCoreApplication>

namespace mirovanti {

namespace {

using Server = ClaudeMCPServers::Server;

const QString remoteOffline = QStringLiteral("This server is offline");
const QString remoteNeedsUpdate = QStringLiteral("This server's hostd needs an update for MCP servers");
const QString remoteMCPCapability = QStringLiteral("project-mcp");

// A transport failure shows the error's detail() instead of its what() text. The cast goes through
// a pointer, so an error of another type gives null instead of throwing.
EngineMCPCommandResult remoteFailure(const std::exception& error)
{
    if (const auto* host = dynamic_cast<const HostError*>(&error); host && host->kind() == HostError::Kind::Transport)
        return {-1, host->detail()};
    return {-1, QString::fromUtf8(error.what())};
}

// Wraps an answer known at once in a finished future, so that refusals have the same type as real
// requests.
QFuture<EngineMCPCommandResult> remoteAnswer(qint32 status, const QString& output)
{
    return QtFuture::makeReadyFuture(EngineMCPCommandResult {status, output});
}

// An empty map gives an empty object, not null.
Json remoteTexts(const QMap<QString, QString>& values)
{
    Json object = Json::object();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        object[it.key().toStdString()] = it.value().toStdString();
    return object;
}

// Values that are not strings are dropped one by one. Anything but an object, including the null
// that parseList() passes for a missing field, gives an empty map.
QMap<QString, QString> remoteTextsOf(const Json& value)
{
    QMap<QString, QString> out;
    if (value.is_object())
        for (const auto& [key, text] : value.items())
            if (text.is_string())
                out.insert(QString::fromStdString(key), QString::fromStdString(text.get<std::string>()));
    return out;
}

ClaudeMCPServers::Status remoteStatus(const QString& text)
{
    using Kind = ClaudeMCPServers::Status::Kind;
    if (text == QLatin1String("connected"))
        return {Kind::connected, {}};
    if (text == QLatin1String("needsAuth"))
        return {Kind::needsAuth, {}};
    if (text == QLatin1String("failed"))
        return {Kind::failed, {}};
    if (text == QLatin1String("pending"))
        return {Kind::pending, {}};
    // A word not known here is kept as the text of the unknown state.
    return {Kind::unknown, text};
}

} // namespace

// The profile name is worked out once, from the capabilities parameter, so m_profile must be
// initialised before m_capabilities moves that parameter away. The order of declaration in the
// class decides this, not the order of this list.
RemoteEngineMCPAdapter::RemoteEngineMCPAdapter(HarnessProvider provider, const Project& project,
                                               std::shared_ptr<HostdClient> client,
                                               std::optional<QStringList> capabilities)
    : m_provider(provider)
    , m_projectID(project.id)
    , m_profile(RemoteEngineAccounts::profileName(provider, project, capabilities))
    , m_client(std::move(client))
    , m_capabilities(std::move(capabilities))
{
}

// The name used in messages, such as the SSE refusal in addArguments(). Requests use engine()
// instead, which says "gemini" where this says "agy".
QString RemoteEngineMCPAdapter::program() const
{
    return m_provider == HarnessProvider::gemini ? QStringLiteral("agy") : toString(m_provider);
}

QString RemoteEngineMCPAdapter::location() const
{
    // With a profile "work" this reads "Server · work".
    return QStringLiteral("Server \u00b7 ") + m_profile.value_or(QStringLiteral("Default profile"));
}

QList<ClaudeMCPServers::Scope> RemoteEngineMCPAdapter::scopes() const
{
    return {ClaudeMCPServers::Scope::user};
}

// addArguments() refuses a server whose transport is not in this list, so SSE can be added for
// claude only.
QList<ClaudeMCPServers::Transport> RemoteEngineMCPAdapter::transports() const
{
    using ClaudeMCPServers::Transport;
    if (m_provider == HarnessProvider::claude)
        return {Transport::stdio, Transport::http, Transport::sse};
    return {Transport::stdio, Transport::http};
}

QStringList RemoteEngineMCPAdapter::limitations() const
{
    return {QStringLiteral("Servers belong to the engine profile on this server."),
            QStringLiteral("Interactive MCP sign-in must be completed on the server.")};
}

QStringList RemoteEngineMCPAdapter::listArguments() const
{
    // dispatch() compares the whole list with this one, so an extra argument would make the
    // command unsupported.
    return {QStringLiteral("list")};
}

QStringList RemoteEngineMCPAdapter::removeArguments(const Server& server) const
{
    return {QStringLiteral("remove"), server.name};
}

EngineMCPAdapter::Arguments RemoteEngineMCPAdapter::addArguments(const Server& server) const
{
    // Capabilities not yet known pass here, because run() asks the daemon for them before it sends
    // anything.
    if (m_capabilities && !m_capabilities->contains(remoteMCPCapability))
        return EngineMCPServers::Refusal(remoteNeedsUpdate);
    if (!transports().contains(server.transport))
        return EngineMCPServers::Refusal(program() + QStringLiteral(" does not support SSE"));
    Json wire = Json::object();
    wire["name"] = server.name.toStdString();
    wire["transport"] = toString(server.transport).toStdString();
    // A missing command or url is left out of the object, while args, env and headers are written
    // even when empty. A server "fs" with the command "npx" thus has no "url" but an empty
    // "headers".
    if (server.command)
        wire["command"] = server.command->toStdString();
    Json args = Json::array();
    for (const QString& arg : server.args)
        args.push_back(arg.toStdString());
    wire["args"] = std::move(args);
    wire["env"] = remoteTexts(server.env);
    if (server.url)
        wire["url"] = server.url->toStdString();
    wire["headers"] = remoteTexts(server.headers);
    // The whole server travels as one JSON argument, which dispatch() parses again.
    return QStringList {QStringLiteral("add"), QString::fromUtf8(dumpJson(wire))};
}

// Reads the reply leniently: only a reply without a "servers" array is an error as a whole, while
// an entry that can't be used is skipped and the others are kept.
EngineMCPServers::Listing RemoteEngineMCPAdapter::parseList(const QString& output) const
{
    // Stays null when parsing throws, so text that is not JSON ends in the same error as JSON of
    // the wrong shape.
    Json reply;
    try {
        reply = Json::parse(output.toStdString());
    } catch (const Json::exception&) {
    }
    const auto servers = reply.is_object() ? reply.find("servers") : reply.end();
    if (!reply.is_object() || servers == reply.end() || !servers->is_array())
        return {{}, {}, QStringLiteral("The server returned an invalid MCP list")};
    EngineMCPServers::Listing listing;
    for (const Json& item : *servers) {
        const auto name = item.is_object() ? item.find("name") : item.end();
        const auto transport = item.is_object() ? item.find("transport") : item.end();
        // The type is tested first, so the iterators are looked at only when they came from find()
        // on an object.
        if (!item.is_object() || name == item.end() || !name->is_string() || transport == item.end()
            || !transport->is_string())
            continue;
        // An entry with a transport this program doesn't know is skipped too.
        const auto kind = enumFromString<ClaudeMCPServers::Transport>(QString::fromStdString(transport->get<std::string>()));
        if (!kind)
            continue;
        Server server;
        server.name = QString::fromStdString(name->get<std::string>());
        server.transport = *kind;
        if (const auto command = item.find("command"); command != item.end() && command->is_string())
            server.command = QString::fromStdString(command->get<std::string>());
        if (const auto args = item.find("args"); args != item.end())
            server.args = stringArray(*args).value_or(QStringList());
        // value() throws on anything but an object, which the check above has ruled out.
        server.env = remoteTextsOf(item.value("env", Json()));
        if (const auto url = item.find("url"); url != item.end() && url->is_string())
            server.url = QString::fromStdString(url->get<std::string>());
        server.headers = remoteTextsOf(item.value("headers", Json()));
        // Must come before the server is moved into the list, as its name is the key here.
        if (const auto status = item.find("status"); status != item.end() && status->is_string())
            listing.statuses.insert(server.name, remoteStatus(QString::fromStdString(status->get<std::string>())));
        listing.servers.push_back(std::move(server));
    }
    return listing;
}

// The engine's name in the daemon's routes.
QString RemoteEngineMCPAdapter::engine() const
{
    return m_provider == HarnessProvider::gemini ? QStringLiteral("gemini") : toString(m_provider);
}

// Without a client nothing is sent. Known capabilities decide at once; unknown ones cost an extra
// info() request before the command itself.
QFuture<EngineMCPCommandResult> RemoteEngineMCPAdapter::run(const QStringList& arguments)
{
    if (!m_client)
        return remoteAnswer(-1, remoteOffline);
    if (m_capabilities) {
        if (!m_capabilities->contains(remoteMCPCapability))
            return remoteAnswer(-1, remoteNeedsUpdate);
        return dispatch(arguments);
    }
    // Unknown capabilities are read for this run only.
    std::shared_ptr<RemoteEngineMCPAdapter> self = std::static_pointer_cast<RemoteEngineMCPAdapter>(shared_from_this());
    // The continuations take the application object as context, so they run in its thread.
    QObject* main = QCoreApplication::instance();
    // The continuation returns a future on both paths, a finished refusal or the real request, and
    // unwrap() makes one result of them. The handler at the end also covers a failed info()
    // request. The captured self keeps the adapter alive until the daemon has answered, which
    // requires that a shared_ptr owns it.
    return receivedBy(main, m_client->info())
        .then(main,
              [self, arguments, main](const HostdInfo& info) {
                  // A daemon that reports no capabilities at all is treated as one without MCP
                  // support.
                  if (!info.capabilities.value_or(QStringList()).contains(remoteMCPCapability))
                      return remoteAnswer(-1, remoteNeedsUpdate);
                  return receivedBy(main, self->dispatch(arguments));
              })
        .unwrap()
        .onFailed(main, [](const std::exception& error) { return remoteFailure(error); });
}

// Expects a client and a checked capability, both of which run() sees to.
QFuture<EngineMCPCommandResult> RemoteEngineMCPAdapter::dispatch(const QStringList& arguments)
{
    // The body of add and remove. It stays an empty object for the default profile; a list request
    // passes the profile to its route instead.
    Json profile = Json::object();
    if (m_profile)
        profile["profile"] = m_profile->toStdString();
    QFuture<QByteArray> request;
    bool listing = false;
    if (arguments == QStringList {QStringLiteral("list")}) {
        listing = true;
        request = m_client->send(HostdRoutes::mcpList(m_projectID, engine(), m_profile));
    } else if (arguments.size() == 2 && arguments[0] == QLatin1String("add")) {
        Json server;
        try {
            server = Json::parse(arguments[1].toStdString());
        } catch (const Json::exception& error) {
            return remoteAnswer(-1, QString::fromUtf8(error.what()));
        }
        // The order matters: the [] operator would insert a null "name" if it were missing, and
        // throws on a value such as an array.
        if (!server.is_object() || !server.contains("name") || !server["name"].is_string())
            return remoteAnswer(-1, QStringLiteral("The server to add has no name."));
        // With the profile "work" the body now holds "profile" and "server" side by side.
        profile["server"] = std::move(server);
        request = m_client->send(HostdRoutes::mcpAdd(m_projectID, engine(), profile));
    } else if (arguments.size() == 2 && arguments[0] == QLatin1String("remove")) {
        request = m_client->send(HostdRoutes::mcpRemove(m_projectID, engine(), arguments[1], profile));
    } else {
        return remoteAnswer(-1, QStringLiteral("Unsupported remote MCP operation"));
    }
    return request
        .then([listing](const QByteArray& reply) {
            // For add and remove a reply without an exception is success enough, and its content
            // is dropped.
            if (!listing)
                return EngineMCPCommandResult {0, QString()};
            // The reply is passed on as the daemon's wire form, keys sorted.
            try {
                return EngineMCPCommandResult {0, QString::fromUtf8(dumpJson(Json::parse(reply.toStdString())))};
            } catch (const Json::exception&) {
                // A reply that is not JSON still gets status 0 and is passed on unchanged;
                // parseList() is what then reports it as an invalid list.
                return EngineMCPCommandResult {0, QString::fromUtf8(reply)};
            }
        })
        .onFailed([](const std::exception& error) { return remoteFailure(error); });
}

} // namespace mirovanti
