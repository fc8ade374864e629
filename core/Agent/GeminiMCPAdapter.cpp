/*
 * Manages agy's MCP servers in two ways: through the agy command line, and by reading and writing
 * its JSON configuration file directly. add() sends a server without headers or environment values
 * through run(), and one with such values to writeEntry(), which edits the file on a worker
 * thread. configuredServers() reads the file that writeEntry() edits, so the field names both use
 * must stay in step. The adapter's fields do not change after construction, so the worker can read
 * them without a lock.
 */
#include "core/Agent/GeminiMCPAdapter.h"

#include "core/Engines/GeminiMCPConfigCore.h"
#include "core/Foundation/Json.h"
#include "core/Foundation/JsonConfigFile.h"
#include "core/Foundation/SupportFiles.h"
#include "core/Harness/HarnessText.h"
#include "core/Harness/JsonFields.h"

#include <QDir>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace mirovanti {

namespace {

using Server = ClaudeMCPServers::Server;

bool isAgyLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == 0x0B || u == 0x0C || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// The sort is stable, so entries with equal names keep their order. Names compare by character
// code, which puts "Zed" before "alpha".
void sortAgyServers(std::vector<Server>& servers)
{
    std::stable_sort(servers.begin(), servers.end(), [](const Server& a, const Server& b) { return a.name < b.name; });
}

// Whether the server carries a secret: any header or environment value.
bool carriesSecret(const Server& server)
{
    return !server.headers.isEmpty() || !server.env.isEmpty();
}

// Anything but HTTP takes the command form. An SSE server does not get this far, since add()
// returns its refusal before writeEntry() is called. Empty headers, args and env are still
// written, as empty objects or an empty array.
Json agyEntry(const Server& server)
{
    Json entry = Json::object();
    const auto table = [](const QMap<QString, QString>& values) {
        Json object = Json::object();
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            object[it.key().toStdString()] = it.value().toStdString();
        return object;
    };
    if (server.transport == ClaudeMCPServers::Transport::http) {
        entry["serverUrl"] = server.url.value_or(QString()).toStdString();
        entry["headers"] = table(server.headers);
        return entry;
    }
    entry["command"] = server.command.value_or(QString()).toStdString();
    Json args = Json::array();
    for (const QString& arg : server.args)
        args.push_back(arg.toStdString());
    entry["args"] = std::move(args);
    entry["env"] = table(server.env);
    return entry;
}

} // namespace

GeminiMCPAdapter::GeminiMCPAdapter(std::optional<QString> executable, QString cwd, QString location,
                                   Environment environment)
    : m_executable(std::move(executable))
    , m_cwd(std::move(cwd))
    , m_location(std::move(location))
    , m_environment(std::move(environment))
{
}

QList<ClaudeMCPServers::Scope> GeminiMCPAdapter::scopes() const
{
    return {ClaudeMCPServers::Scope::user};
}

QList<ClaudeMCPServers::Transport> GeminiMCPAdapter::transports() const
{
    return {ClaudeMCPServers::Transport::stdio, ClaudeMCPServers::Transport::http};
}

QStringList GeminiMCPAdapter::limitations() const
{
    return {QStringLiteral("agy servers belong to the profile, so they apply to every project that uses it."),
            QStringLiteral("agy reports whether a server is enabled, not whether it starts."),
            QStringLiteral("agy has no MCP sign-in command, so authorization cannot be started from here."),
            QStringLiteral("Switching a server off for one project is Claude-only.")};
}

QStringList GeminiMCPAdapter::listArguments() const
{
    return {QStringLiteral("mcp"), QStringLiteral("list")};
}

QStringList GeminiMCPAdapter::removeArguments(const Server& server) const
{
    return {QStringLiteral("mcp"), QStringLiteral("remove"), server.name};
}

EngineMCPAdapter::Arguments GeminiMCPAdapter::addArguments(const Server& server) const
{
    QStringList out {QStringLiteral("mcp"), QStringLiteral("add")};
    switch (server.transport) {
    case ClaudeMCPServers::Transport::sse:
        return EngineMCPServers::Refusal(QStringLiteral("agy supports stdio and HTTP servers, not SSE."));
    case ClaudeMCPServers::Transport::stdio:
        // add() reaches run() only with empty tables, so these options and the header options
        // below appear only for callers that use the arguments directly.
        for (auto it = server.env.cbegin(); it != server.env.cend(); ++it)
            out << QStringLiteral("-e") << it.key() + QLatin1Char('=') + it.value();
        // The "--" ends agy's own options, so those of the server's command are not read as agy's:
        // docs with npx and -y pkg gives "mcp add docs -- npx -y pkg".
        out << server.name << QStringLiteral("--") << server.command.value_or(QString()) << server.args;
        return out;
    case ClaudeMCPServers::Transport::http:
        for (auto it = server.headers.cbegin(); it != server.headers.cend(); ++it)
            out << QStringLiteral("-H") << it.key() + QStringLiteral(": ") + it.value();
        out << server.name << server.url.value_or(QString());
        return out;
    }
    return out;
}

QFuture<EngineMCPCommandResult> GeminiMCPAdapter::add(const Server& server)
{
    // The arguments are built even for a server that is then written by hand, because this is
    // where an unsupported transport is refused for both paths.
    const Arguments arguments = addArguments(server);
    if (const auto* refusal = std::get_if<EngineMCPServers::Refusal>(&arguments))
        return QtFuture::makeReadyFuture(EngineMCPCommandResult {-1, refusal->message()});
    // agy would take a secret on its command line, where every local user
    // can read it: such a server goes into the account's file by our hand.
    if (carriesSecret(server)) {
        // The worker may start after the caller has returned, so it holds the adapter by shared
        // pointer and the server by copy.
        std::shared_ptr<const GeminiMCPAdapter> self = std::static_pointer_cast<GeminiMCPAdapter>(shared_from_this());
        return QtConcurrent::run([self, server] { return self->writeEntry(server); });
    }
    return run(std::get<QStringList>(arguments));
}

EngineMCPCommandResult GeminiMCPAdapter::writeEntry(const Server& server) const
{
    const QString path = configURL();
    // A new account home may not have this folder yet, and the edit below puts a file into it.
    makeSupportFolder(QFileInfo(path).path());
    try {
        // The mode 0600 lets only the owner read and write the file, which may hold secrets. The
        // edit step just sets one entry, so running it again on newer contents gives the right
        // result as well.
        const auto outcome = JsonConfigFile::edit(
            path,
            [&](JsonConfigFile::Contents& contents) {
                // The index operator adds a null member when the key is missing, so the check
                // below covers both a missing and a mistyped value. Other servers and other
                // top-level keys stay; an entry with the same name is replaced whole.
                Json& servers = contents.root["mcpServers"];
                if (!servers.is_object())
                    servers = Json::object();
                servers[server.name.toStdString()] = agyEntry(server);
                return JsonConfigFile::EditStep::write;
            },
            [](const Json& root) { return dumpJsonPretty(root) + '\n'; }, 0600);
        switch (outcome) {
        case JsonConfigFile::EditOutcome::written:
        case JsonConfigFile::EditOutcome::kept:
        case JsonConfigFile::EditOutcome::removed: break;
        case JsonConfigFile::EditOutcome::notAnObject:
            return {-1, path + QStringLiteral(" is not a JSON object, so it was left as it is.")};
        case JsonConfigFile::EditOutcome::busy:
            return {-1, path + QStringLiteral(" kept changing while the server was written; try again.")};
        }
    } catch (const std::exception& error) {
        return {-1, QString::fromUtf8(error.what())};
    }
    // Passing both values in one call fills them in a single pass, so a "%2" inside a server name
    // is not taken for a placeholder.
    return {0, QStringLiteral("Added MCP server %1 to %2.").arg(server.name, path)};
}

QFuture<EngineMCPCommandResult> GeminiMCPAdapter::run(const QStringList& arguments)
{
    // The token variables are removed from the inherited environment only; one that the adapter's
    // own environment sets is still passed on.
    return EngineMCPServers::runLocal(
        {program(), m_executable, arguments, m_environment, EngineMCPServers::tokenVariablesToUnset(), m_cwd});
}

// Columns are separated by at least two spaces and read as name, transport, state and target. The
// line "docs  stdio  enabled  npx -y pkg" has four, as the single spaces stay inside the last one.
EngineMCPServers::Listing GeminiMCPAdapter::parseList(const QString& output) const
{
    EngineMCPServers::Listing listing;
    qsizetype start = 0;
    // Running to the size itself closes the last line when no line break follows it.
    for (qsizetype i = 0; i <= output.size(); ++i) {
        if (i < output.size() && !isAgyLineBreak(output.at(i)))
            continue;
        const QString line = output.mid(start, i - start);
        start = i + 1;
        QStringList columns;
        // A gap of three spaces leaves one at the start of the next piece, hence the trimming.
        // Pieces that were only padding are dropped.
        for (const QString& piece : line.split(QStringLiteral("  "), Qt::SkipEmptyParts)) {
            const QString column = text::trimmedSpacesAndTabs(piece);
            if (!column.isEmpty())
                columns << column;
        }
        // Passes over the heading row and any line that is not a full row, such as a message or an
        // empty line.
        if (columns.size() < 4 || columns.first() == QLatin1String("NAME"))
            continue;
        Server server;
        server.name = columns[0];
        server.transport = columns[1].toLower() == QLatin1String("http") ? ClaudeMCPServers::Transport::http
                                                                         : ClaudeMCPServers::Transport::stdio;
        // A target that itself contains a double space was split into several columns, so the rest
        // is joined again. A longer gap comes back as two spaces.
        const QString target = columns.mid(3).join(QStringLiteral("  "));
        // For stdio the whole target, arguments included, lands in command and args stays empty,
        // unlike in configuredServers(), which keeps them apart.
        if (server.transport == ClaudeMCPServers::Transport::http)
            server.url = target;
        else
            server.command = target;
        // The kind stays unknown because the row tells only whether the server is enabled. This
        // must come before the move below, which takes the name out of the server.
        listing.statuses.insert(server.name, {ClaudeMCPServers::Status::Kind::unknown,
                                              columns[2].toLower() == QLatin1String("disabled")
                                                  ? QStringLiteral("Disabled in mcp_config.json")
                                                  : QStringLiteral("Enabled")});
        listing.servers.push_back(std::move(server));
    }
    sortAgyServers(listing.servers);
    return listing;
}

QString GeminiMCPAdapter::configURL() const
{
    // The account's own HOME comes first, so the path belongs to the same home that run() gives to
    // agy.
    const QString home = m_environment.value(QStringLiteral("HOME"));
    return GeminiMCPConfigCore::url(home.isEmpty() ? QDir::homePath() : home);
}

std::optional<std::vector<ClaudeMCPServers::Server>> GeminiMCPAdapter::configuredServers() const
{
    // A file that cannot be read counts as an account with no servers, not as a failure.
    const std::optional<QByteArray> bytes = readRegularFile(configURL());
    if (!bytes)
        return std::vector<Server>();
    return configuredServers(*bytes);
}

std::optional<std::vector<ClaudeMCPServers::Server>> GeminiMCPAdapter::configuredServers(const QByteArray& json)
{
    // An empty file would fail to parse, but it only means that nothing is configured yet. None is
    // kept for content that is broken or not an object.
    if (QString::fromUtf8(json).trimmed().isEmpty())
        return std::vector<Server>();
    Json root;
    try {
        root = Json::parse(json.toStdString());
    } catch (const Json::exception&) {
        return std::nullopt;
    }
    if (!root.is_object())
        return std::nullopt;
    std::vector<Server> out;
    const auto servers = root.find("mcpServers");
    if (servers == root.end() || !servers->is_object())
        return out;
    for (const auto& [name, entry] : servers->items()) {
        if (!entry.is_object())
            continue;
        Server server;
        server.name = QString::fromStdString(name);
        std::optional<QString> address;
        // The first of these keys that is present decides, even if its value is not a string; the
        // later ones are then not tried, and the entry can only count as a command server.
        for (const char* key : {"serverUrl", "httpUrl", "url"}) {
            if (entry.contains(key)) {
                address = jsonField::string(entry, key);
                break;
            }
        }
        // An address wins over a command when an entry has both. An entry with neither is left out
        // without failing the rest.
        if (address) {
            server.transport = ClaudeMCPServers::Transport::http;
            server.url = address;
            server.headers = jsonField::stringTable(entry, "headers");
        } else if (const auto command = jsonField::string(entry, "command")) {
            server.transport = ClaudeMCPServers::Transport::stdio;
            server.command = command;
            if (const auto args = entry.find("args"); args != entry.end())
                server.args = stringArray(*args).value_or(QStringList());
            server.env = jsonField::stringTable(entry, "env");
        } else {
            continue;
        }
        out.push_back(std::move(server));
    }
    // The same order as parseList() gives, whichever way the servers were read.
    sortAgyServers(out);
    return out;
}

} // namespace mirovanti
