/*
 * Lists, adds and removes MCP servers by building codex command lines, and reads and edits
 * config.toml as lines of text where those commands do not suffice. An add is queued per config
 * path: the server is split into command arguments and values to store, the values are saved,
 * codex writes the server's table, and text edits then complete that table. Those edits find the
 * table by its header, so they have to follow a successful codex run. Servers are read in two
 * separate ways: from the JSON of the list command, which also gives statuses, and from a line
 * scan of config.toml, which does not.
 */
#include "core/Agent/CodexMCPAdapter.h"

#include "core/Agent/CodexMCPConfig.h"
#include "core/Agent/MCPCatalog.h"
#include "core/Agent/ProjectMCPTokens.h"
#include "core/Foundation/Json.h"
#include "core/Harness/JsonFields.h"
#include "core/Foundation/SerialQueue.h"
#include "core/Foundation/ShellQuote.h"
#include "core/Foundation/SupportFiles.h"
#include "core/Harness/HarnessText.h"

#include <QDir>
#include <QFile>
#include <QPromise>
#include <algorithm>
#include <sys/stat.h>
#include <toml++/toml.h>

namespace mirovanti {

namespace {

using Server = ClaudeMCPServers::Server;

const QString codexNoList = QStringLiteral("codex mcp list returned no list.");

// A CRLF pair counts as two breaks here. The extra empty line does no harm in configuredServers,
// which passes over lines without an equals sign.
bool isCodexLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\n' || u == u'\r' || u == 0x0B || u == 0x0C || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// A raw TOML value as text: a basic string with its escapes, or a literal string.
std::optional<QString> tomlRawString(const QString& raw)
{
    if (raw.startsWith(QLatin1Char('"'))) {
        try {
            const Json value = Json::parse(raw.toStdString());
            if (value.is_string())
                return QString::fromStdString(value.get<std::string>());
        } catch (const Json::exception&) {
        }
        return std::nullopt;
    }
    // The size check keeps a lone quote, which both starts and ends with itself, from passing as a
    // literal. Backslashes between single quotes stay as they are.
    if (raw.size() >= 2 && raw.startsWith(QLatin1Char('\'')) && raw.endsWith(QLatin1Char('\'')))
        return raw.mid(1, raw.size() - 2);
    return std::nullopt;
}

// Serves keys and values alike: "FOO" in double quotes becomes FOO, while a bare FOO or a number
// has no string form and comes back unchanged.
QString tomlDecodedOrRaw(const QString& raw)
{
    return tomlRawString(raw).value_or(raw);
}

// A key: what follows a leading quote up to the next one; else the text itself.
std::optional<QString> tomlUnquoted(const QString& text)
{
    const QString trimmed = text::trimmedWhiteSpace(text);
    if (trimmed.startsWith(QLatin1Char('"'))) {
        const qsizetype end = trimmed.indexOf(QLatin1Char('"'), 1);
        // Without a closing quote the length is -1, which makes mid take everything up to the end.
        return trimmed.mid(1, end < 0 ? -1 : end - 1);
    }
    return trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
}

// The entries stored under "<prefix>.<key>", then those of the inline table.
QMap<QString, QString> tomlTableValues(const QMap<QString, QString>& stored, const QString& prefix)
{
    QMap<QString, QString> out;
    // The dot belongs to the match: with the prefix env, the key env.FOO is taken as FOO, while
    // env_vars is not mistaken for an entry.
    const QString head = prefix + QLatin1Char('.');
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        if (it.key().startsWith(head))
            out.insert(tomlDecodedOrRaw(it.key().mid(head.size())), tomlDecodedOrRaw(it.value()));
    const QString inlineValue = stored.value(prefix);
    if (inlineValue.startsWith(QLatin1Char('{')) && inlineValue.endsWith(QLatin1Char('}'))) {
        // For { A = "1", B = "2" } the pieces give A the value 1 and B the value 2. These are
        // inserted after the dotted entries, so an inline value replaces a dotted one of the same
        // name.
        for (const QString& piece : inlineValue.mid(1, inlineValue.size() - 2).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const qsizetype eq = piece.indexOf(QLatin1Char('='));
            // Skips a piece with no equals sign, nothing before it or nothing after it.
            if (eq <= 0 || eq == piece.size() - 1)
                continue;
            out.insert(tomlDecodedOrRaw(text::trimmedWhiteSpace(piece.left(eq))),
                       tomlDecodedOrRaw(text::trimmedWhiteSpace(piece.mid(eq + 1))));
        }
    }
    return out;
}

// The two forms Codex may write a server's table header in.
QStringList codexTableHeaders(const QString& server, const QString& suffix = {})
{
    // The name is tried bare and as the string tomlString makes of it, because a search has to
    // match whichever form stands in the file. The suffix, such as .env, brings its own leading
    // dot.
    return {QStringLiteral("[mcp_servers.") + server + suffix + QLatin1Char(']'),
            QStringLiteral("[mcp_servers.") + CodexMCPConfig::tomlString(server) + suffix + QLatin1Char(']')};
}

// Compares whole trimmed lines, so a header has to stand alone on its line to be found. Callers
// turn -1 into a refusal or into appending a new table.
qsizetype codexFindHeader(const QStringList& lines, const QStringList& headers, qsizetype from = 0)
{
    for (qsizetype i = from; i < lines.size(); ++i)
        if (headers.contains(text::trimmedWhiteSpace(lines[i])))
            return i;
    return -1;
}

// The line after a table's last line: the next header, or the end.
qsizetype codexTableEnd(const QStringList& lines, qsizetype header)
{
    // Starts below the header so that its own bracket does not end the search. A sub-table such as
    // [mcp_servers.docs.env] ends the range too, which leaves just the keys written directly under
    // the server.
    qsizetype end = header + 1;
    while (end < lines.size() && !text::trimmedWhiteSpace(lines[end]).startsWith(QLatin1Char('[')))
        ++end;
    return end;
}

QString codexKeyOf(const QString& line)
{
    // Cuts at the first equals sign, so a value may contain more of them. A line without one gives
    // an empty key, which matches no setting.
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    return eq < 0 ? QString() : text::trimmedWhiteSpace(QStringView(line).left(eq));
}

} // namespace

CodexMCPAdapter::CodexMCPAdapter(std::optional<QString> executable, QString cwd, QString location,
                                 Environment environment, QString shellPrefix, QUuid projectID,
                                 const ProjectMCPTokens* tokens)
    : m_executable(std::move(executable))
    , m_cwd(std::move(cwd))
    , m_location(std::move(location))
    , m_environment(std::move(environment))
    , m_shellPrefix(std::move(shellPrefix))
    , m_projectID(projectID)
    , m_tokens(tokens)
{
}

QList<ClaudeMCPServers::Scope> CodexMCPAdapter::scopes() const
{
    return {ClaudeMCPServers::Scope::user};
}

QList<ClaudeMCPServers::Transport> CodexMCPAdapter::transports() const
{
    return {ClaudeMCPServers::Transport::stdio, ClaudeMCPServers::Transport::http};
}

QStringList CodexMCPAdapter::limitations() const
{
    return {QStringLiteral("Codex servers belong to the profile, so they apply to every project that uses it."),
            QStringLiteral("Codex reports sign-in, not whether a server starts; a broken one shows up in the session."),
            QStringLiteral("Switching a server off for one project is Claude-only.")};
}

QStringList CodexMCPAdapter::listArguments() const
{
    return {QStringLiteral("mcp"), QStringLiteral("list"), QStringLiteral("--json")};
}

QStringList CodexMCPAdapter::removeArguments(const Server& server) const
{
    return {QStringLiteral("mcp"), QStringLiteral("remove"), server.name};
}

std::optional<QString> CodexMCPAdapter::loginCommand(const QString& name) const
{
    // The prefix is joined as it stands, with no space added and no quoting, so it has to bring
    // its own separator. The name alone is quoted here.
    return m_shellPrefix + QStringLiteral("codex mcp login ") + shellQuoted(name);
}

// An empty CODEX_HOME counts as unset and falls back to .codex in the home directory. The result
// also keys the queue in add, and cleaning it lets spellings such as /a//b and /a/b share one
// queue.
QString CodexMCPAdapter::configURL() const
{
    const QString home = m_environment.value(QStringLiteral("CODEX_HOME"));
    return QDir::cleanPath((home.isEmpty() ? QDir::homePath() + QStringLiteral("/.codex") : home)
                           + QStringLiteral("/config.toml"));
}

// A null m_tokens selects the shared store. A store passed to the constructor is not owned, so it
// has to outlive the adapter.
const ProjectMCPTokens& CodexMCPAdapter::tokens() const
{
    return m_tokens ? *m_tokens : ProjectMCPTokens::shared();
}

// Being disabled outranks the sign-in state. A missing or unfamiliar auth value compares unequal
// to each string and ends as Configured. Signed in keeps the kind unknown because sign-in does not
// show that the server starts.
ClaudeMCPServers::Status CodexMCPAdapter::status(bool enabled, const std::optional<QString>& auth)
{
    using Kind = ClaudeMCPServers::Status::Kind;
    if (!enabled)
        return {Kind::unknown, QStringLiteral("Disabled in config.toml")};
    if (auth == QLatin1String("not_logged_in"))
        return {Kind::needsAuth, {}};
    if (auth == QLatin1String("o_auth") || auth == QLatin1String("oauth") || auth == QLatin1String("bearer_token"))
        return {Kind::unknown, QStringLiteral("Signed in")};
    return {Kind::unknown, QStringLiteral("Configured")};
}

EngineMCPServers::Listing CodexMCPAdapter::parseList(const QString& output) const
{
    // Parsing begins at the first bracket, so plain text printed before the array is dropped. With
    // no bracket at all the list stays null and fails the array check below.
    const qsizetype start = output.indexOf(QLatin1Char('['));
    Json list;
    try {
        if (start >= 0)
            list = Json::parse(output.mid(start).toStdString());
    } catch (const Json::exception&) {
    }
    // An empty array passes this test and gives an empty listing without an error. One item that
    // is not an object rejects the whole output.
    if (!list.is_array() || !std::all_of(list.begin(), list.end(), [](const Json& item) { return item.is_object(); }))
        return {{}, {}, codexNoList};
    EngineMCPServers::Listing listing;
    for (const Json& item : list) {
        const auto name = jsonField::string(item, "name");
        if (!name)
            continue;
        const auto transportIt = item.find("transport");
        // A missing or malformed transport becomes an empty object, so the lookups below find
        // nothing and the server is still listed.
        const Json transport = transportIt != item.end() && transportIt->is_object() ? *transportIt : Json::object();
        Server server;
        server.name = *name;
        server.url = jsonField::string(transport, "url");
        // The presence of a URL decides the transport; no type field is consulted.
        server.transport = server.url ? ClaudeMCPServers::Transport::http : ClaudeMCPServers::Transport::stdio;
        server.command = jsonField::string(transport, "command");
        if (const auto args = transport.find("args"); args != transport.end())
            server.args = stringArray(*args).value_or(QStringList());
        server.env = jsonField::stringTable(transport, "env");
        server.headers = jsonField::stringTable(transport, "http_headers");
        const auto enabled = item.find("enabled");
        // Only a boolean false disables a server. A missing field or one of another type counts as
        // enabled.
        listing.statuses.insert(*name, status(enabled == item.end() || !enabled->is_boolean() || enabled->get<bool>(),
                                              jsonField::string(item, "auth_status")));
        listing.servers.push_back(std::move(server));
    }
    std::stable_sort(listing.servers.begin(), listing.servers.end(),
                     [](const Server& a, const Server& b) { return a.name < b.name; });
    return listing;
}

// Returns either the argument list or a refusal, so callers have to check which one they hold.
// addNow passes a server that prepare has stripped of headers, so the header refusal concerns
// callers passing a server of their own.
EngineMCPAdapter::Arguments CodexMCPAdapter::addArguments(const Server& server) const
{
    using EngineMCPServers::Refusal;
    switch (server.transport) {
    case ClaudeMCPServers::Transport::sse:
        return Refusal(QStringLiteral("Codex supports stdio and streamable HTTP servers, not SSE."));
    case ClaudeMCPServers::Transport::http:
        if (!server.headers.isEmpty())
            return Refusal(QStringLiteral("codex mcp add cannot store headers. Add the server without them, then set a "
                                          "bearer token variable in config.toml."));
        return QStringList {QStringLiteral("mcp"), QStringLiteral("add"), server.name, QStringLiteral("--url"),
                            server.url.value_or(QString())};
    case ClaudeMCPServers::Transport::stdio: break;
    }
    QStringList out {QStringLiteral("mcp"), QStringLiteral("add")};
    // addNow never reaches this loop body, because prepare empties the environment and its values
    // travel by other ways than the command line.
    for (auto it = server.env.cbegin(); it != server.env.cend(); ++it)
        out << QStringLiteral("--env") << it.key() + QLatin1Char('=') + it.value();
    // The double dash ends codex's own options, so flags after it belong to the server's command.
    // Name docs, command npx and arguments -y pkg give: mcp add docs -- npx -y pkg.
    out << server.name << QStringLiteral("--") << server.command.value_or(QString()) << server.args;
    return out;
}

EngineMCPServers::LocalRun CodexMCPAdapter::localRun(const QStringList& arguments) const
{
    // The project's stored values are applied to a copy, so m_environment stays as the constructor
    // received it.
    Environment environment = m_environment;
    tokens().apply(environment, m_projectID);
    return {program(), m_executable, arguments, environment,
            QStringList {QStringLiteral("CODEX_HOME")} + EngineMCPServers::tokenVariablesToUnset(), m_cwd};
}

// Does not pass through the config file's queue; in this class add alone uses it.
QFuture<EngineMCPCommandResult> CodexMCPAdapter::run(const QStringList& arguments)
{
    return EngineMCPServers::runLocal(localRun(arguments));
}

QFuture<EngineMCPCommandResult> CodexMCPAdapter::add(const Server& server)
{
    // The closure holds a shared pointer so the adapter survives until its turn in the queue. The
    // adapter therefore has to be owned by a shared_ptr, or shared_from_this throws.
    std::shared_ptr<CodexMCPAdapter> self = std::static_pointer_cast<CodexMCPAdapter>(shared_from_this());
    return CodexConfigWrites::shared().serialize(configURL(), [self, server] { return self->addNow(server); });
}

// On the config file's queue. The secrets are stored before Codex learns
// of the server, and everything is taken back when a later step fails, so a
// failed add leaves neither a server nor its secrets behind.
EngineMCPCommandResult CodexMCPAdapter::addNow(const Server& server) const
{
    // For failures of the adapter's own steps, marked by status -1. When codex itself fails, its
    // own status and output are returned instead.
    const auto failed = [](const QString& why) {
        return EngineMCPCommandResult {-1, QStringLiteral("Could not save MCP credentials: ") + why};
    };
    // Splitting comes first because addArguments would refuse headers and put environment values
    // on the command line. A refusal at this point leaves nothing to undo, as no value is stored
    // and codex has not run.
    const Prepared prepared = prepare(server);
    const Arguments arguments = addArguments(prepared.server);
    if (const auto* refusal = std::get_if<EngineMCPServers::Refusal>(&arguments))
        return failed(refusal->message());
    QStringList command = std::get<QStringList>(arguments);
    // The command receives the name of the variable, while the token itself goes to the store with
    // the other prepared values.
    if (prepared.bearer)
        command << QStringLiteral("--bearer-token-env-var") << *prepared.bearer;

    // Takes the values back by saving an empty set under the same server and project. When this
    // add stored nothing, the store is left untouched.
    const auto forgetTokens = [&] {
        if (prepared.values.isEmpty())
            return;
        try {
            tokens().save({}, server.name, m_projectID);
        } catch (const std::exception&) {
            // The add failed already; that failure is the one reported.
        }
    };
    if (!prepared.values.isEmpty()) {
        try {
            tokens().save(prepared.values, server.name, m_projectID);
        } catch (const std::exception& error) {
            return failed(QString::fromUtf8(error.what()));
        }
    }
    // Waiting here keeps the file's queue occupied, so the next add for this file starts only
    // after the edits below have ended as well.
    const EngineMCPCommandResult added = EngineMCPServers::runLocalBlocking(localRun(command));
    if (added.status != 0) {
        forgetTokens();
        return added;
    }
    // A server with just a bearer token needs no edit, since the option on the command line has
    // already named its variable.
    if (!prepared.headers.isEmpty() || !prepared.forwardedEnvironment.isEmpty() || !prepared.environment.isEmpty()) {
        try {
            // All edits share one transform, so the file is replaced once with all of them or not
            // at all. Environment values end up in the file as text, which is why their presence
            // asks for owner-only permissions.
            rewriteConfig(
                configURL(),
                [&](QString text) {
                    if (!prepared.forwardedEnvironment.isEmpty())
                        text = forwardEnvironment(prepared.forwardedEnvironment, server.name, text);
                    if (!prepared.headers.isEmpty())
                        text = referenceHeaders(server.name, prepared.headers, text);
                    if (!prepared.environment.isEmpty())
                        text = writeEnvironment(server.name, prepared.environment, text);
                    return text;
                },
                !prepared.environment.isEmpty());
        } catch (const std::exception& error) {
            // Codex has already registered the server by now, so it is removed before its stored
            // values are. The outcome of the removal is ignored and the edit's error is the one
            // reported.
            EngineMCPServers::runLocalBlocking(localRun(removeArguments(server)));
            forgetTokens();
            return failed(QString::fromUtf8(error.what()));
        }
    }
    return {0, added.output};
}

namespace {

// The same nullopt stands for a file that yields no bytes and for bytes that do not decode, so
// callers that must tell a missing file apart have to check for it themselves.
std::optional<QString> codexConfigText(const QString& path)
{
    const std::optional<QByteArray> bytes = readRegularFile(path);
    return bytes ? decodeUtf8(*bytes) : std::nullopt;
}

} // namespace

// A file that is missing or cannot be decoded gives an empty list, not nullopt.
std::optional<std::vector<ClaudeMCPServers::Server>> CodexMCPAdapter::configuredServers() const
{
    const auto text = codexConfigText(configURL());
    return text ? configuredServers(*text) : std::vector<Server>();
}

// Works in two passes: the first gathers each server's raw values by key, the second builds
// servers from them. Raw text is kept until the second pass because strings, arrays and inline
// tables are decoded differently.
std::vector<ClaudeMCPServers::Server> CodexMCPAdapter::configuredServers(const QString& toml)
{
    static const QString head = QStringLiteral("[mcp_servers.");
    QStringList names;
    // Keys are relative to the server: command for its own table, env.FOO for FOO in its env
    // sub-table. A repeated key keeps the last value.
    std::map<QString, QMap<QString, QString>> tables;
    // Unset while the scan is outside a server's table, which makes the key lines there be
    // skipped.
    std::optional<QString> current;
    QString path; // the sub-table under the current server, without the leading "."
    qsizetype start = 0;
    // Runs one step past the last character so that a final line without a line break is handled
    // too.
    for (qsizetype i = 0; i <= toml.size(); ++i) {
        if (i < toml.size() && !isCodexLineBreak(toml.at(i)))
            continue;
        const QString line = text::trimmedWhiteSpace(QStringView(toml).mid(start, i - start));
        start = i + 1;
        if (line.startsWith(QLatin1Char('['))) {
            // Each header closes the previous table first, so the keys of an unrelated table are
            // not credited to the server before it.
            current.reset();
            path.clear();
            const qsizetype close = line.lastIndexOf(QLatin1Char(']'));
            if (line.startsWith(QLatin1String("[[")) || !line.startsWith(head) || close < 0)
                continue;
            const QString inner = line.mid(head.size(), close - head.size());
            std::optional<QString> name;
            QString rest;
            // A quoted name may contain dots, so it is cut at its closing quote: "my.server".env
            // gives the name my.server and the rest .env.
            const qsizetype closing = inner.startsWith(QLatin1Char('"')) ? inner.indexOf(QLatin1Char('"'), 1) : -1;
            if (closing > 0) {
                name = inner.mid(1, closing - 1);
                rest = inner.mid(closing + 1);
            } else {
                const qsizetype dot = inner.indexOf(QLatin1Char('.'));
                // A bare name ends at the first dot: docs.env gives docs and .env. For docs alone
                // the second piece is empty and removed, which leaves no rest.
                QStringList pieces {dot < 0 ? inner : inner.left(dot), dot < 0 ? QString() : inner.mid(dot + 1)};
                pieces.removeAll(QString());
                name = pieces.isEmpty() ? std::nullopt : tomlUnquoted(pieces.first());
                if (pieces.size() > 1)
                    rest = QLatin1Char('.') + pieces.at(1);
            }
            if (!name || name->isEmpty())
                continue;
            current = name;
            // Only the server's own header registers the name here. A server known just by a
            // sub-table is registered when its first key line arrives.
            if (rest.isEmpty()) {
                if (!names.contains(*name))
                    names << *name;
            } else {
                path = text::trimmedWhiteSpace(QStringView(rest).mid(1));
            }
            continue;
        }
        if (!current || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = text::trimmedWhiteSpace(QStringView(line).left(eq));
        if (!names.contains(*current))
            names << *current;
        // Under [mcp_servers.docs.env] the line FOO = "1" is stored for docs as env.FOO with the
        // value still in its quotes.
        tables[*current].insert(path.isEmpty() ? key : path + QLatin1Char('.') + key,
                                text::trimmedWhiteSpace(QStringView(line).mid(eq + 1)));
    }

    std::vector<Server> out;
    for (const QString& name : names) {
        const QMap<QString, QString>& table = tables[name];
        Server server;
        server.name = name;
        // A url that is not a plain string counts as absent, and the server is then judged by its
        // command.
        server.url = table.contains(QStringLiteral("url")) ? tomlRawString(table.value(QStringLiteral("url")))
                                                           : std::nullopt;
        server.headers = tomlTableValues(table, QStringLiteral("http_headers"));
        // A url wins over a command when a table has both, and env is read for command servers
        // alone. A table with neither usable value is left out of the result.
        if (server.url) {
            server.transport = ClaudeMCPServers::Transport::http;
        } else if (const auto command = table.contains(QStringLiteral("command"))
                                            ? tomlRawString(table.value(QStringLiteral("command")))
                                            : std::nullopt) {
            server.transport = ClaudeMCPServers::Transport::stdio;
            server.command = command;
            // The array is read as JSON, so ["-y", "pkg"] works. Missing args, or text that JSON
            // rejects, leave the list empty and the server is still returned.
            try {
                server.args = stringArray(Json::parse(table.value(QStringLiteral("args")).toStdString()))
                                  .value_or(QStringList());
            } catch (const Json::exception&) {
            }
            server.env = tomlTableValues(table, QStringLiteral("env"));
        } else {
            continue;
        }
        out.push_back(std::move(server));
    }
    std::stable_sort(out.begin(), out.end(), [](const Server& a, const Server& b) { return a.name < b.name; });
    return out;
}

// ---- Secrets ----------------------------------------------------------------------------------

CodexMCPAdapter::Prepared CodexMCPAdapter::prepare(const Server& server)
{
    // Each header value moves to values under a variable name, and the rest of the result refers
    // to it by that name. Environment entries are either forwarded or kept for the server's own
    // table.
    Prepared out;
    out.server = server;
    out.server.headers.clear();
    for (auto it = server.headers.cbegin(); it != server.headers.cend(); ++it) {
        const QString variable = ProjectMCPTokens::variable(server.name, it.key());
        // The header name matches in any case, but the scheme has to be exactly Bearer and a
        // space, seven characters: Bearer abc stores abc. Another scheme, such as Basic, is kept
        // whole and handled like any other header.
        if (it.key().toLower() == QLatin1String("authorization") && it.value().startsWith(QLatin1String("Bearer "))) {
            out.bearer = variable;
            out.values.insert(variable, it.value().mid(7));
        } else {
            out.headers.insert(it.key(), variable);
            out.values.insert(variable, it.value());
        }
    }
    // Codex hands a forwarded variable to the server under its own name, and
    // every variable the project keeps reaches all its Codex processes: only the
    // catalog's sign-in variable goes that way. The server's other variables
    // stay in its own table (a PATH of its own never becomes the agent's).
    const MCPCatalogEntry* entry = MCPCatalog::entry(server.name);
    const QString signIn = entry && entry->auth.kind == MCPCatalogAuth::Kind::env ? entry->auth.name : QString();
    // Emptied so that addArguments produces no --env options from it.
    out.server.env.clear();
    for (auto it = server.env.cbegin(); it != server.env.cend(); ++it) {
        // The value is stored under the variable's own name, since codex forwards it under that
        // name; the list of names later becomes env_vars.
        if (it.key() == signIn) {
            out.values.insert(it.key(), it.value());
            out.forwardedEnvironment << it.key();
        } else {
            out.environment.insert(it.key(), it.value());
        }
    }
    return out;
}

// The order protects the file: read, transform, check, and write last. An exception from any of
// the first three leaves it unchanged.
void CodexMCPAdapter::rewriteConfig(const QString& path, const std::function<QString(const QString&)>& transform,
                                    bool ownerOnly)
{
    struct stat existing {};
    const bool exists = ::stat(QFile::encodeName(path).constData(), &existing) == 0;
    QString old;
    if (exists) {
        const auto text = codexConfigText(path);
        // Throwing here keeps unreadable content from being treated as an empty file and
        // overwritten. A missing file does start as empty text.
        if (!text)
            throw Error(QStringLiteral("%1 cannot be read as UTF-8 text.").arg(path));
        old = *text;
    }
    const QString rewritten = transform(old);
    const std::string bytes = rewritten.toStdString();
    // Parsed just for the check; the text itself is written, so comments and layout outside the
    // edited lines survive.
    try {
        (void)toml::parse(bytes, path.toStdString());
    } catch (const toml::parse_error& error) {
        throw Error(QStringLiteral("The new %1 would not be valid TOML (%2), so it was left as it was.")
                        .arg(path, QString::fromUtf8(error.description().data(), qsizetype(error.description().size()))));
    }
    // Keeps the permission bits without the file type. With ownerOnly, 0644 masked by 07700
    // becomes 0600 and 0750 becomes 0700.
    const int mode = exists ? int(existing.st_mode & 07777) : 0600;
    writeSupportFile(path, QByteArray::fromStdString(bytes), ownerOnly ? mode & 07700 : mode);
}

// Replaces the whole env_vars line, so names listed there before are dropped unless they are
// passed again.
QString CodexMCPAdapter::forwardEnvironment(const QStringList& names, const QString& server, const QString& config)
{
    QStringList lines = config.split(QLatin1Char('\n'));
    const qsizetype header = codexFindHeader(lines, codexTableHeaders(server));
    if (header < 0)
        throw EngineMCPServers::Refusal(QStringLiteral("Codex did not write the expected MCP table."));
    const QString line = QStringLiteral("env_vars = ") + CodexMCPConfig::tomlArray(names);
    const qsizetype end = codexTableEnd(lines, header);
    for (qsizetype i = header + 1; i < end; ++i) {
        if (codexKeyOf(lines[i]) == QLatin1String("env_vars")) {
            lines[i] = line;
            return lines.join(QLatin1Char('\n'));
        }
    }
    // Placed directly below the header because a line added further down could fall into a
    // sub-table.
    lines.insert(header + 1, line);
    return lines.join(QLatin1Char('\n'));
}

namespace {

// `config` with the server's sub-table `suffix` (".env") holding `entries`,
// each value a TOML string: an earlier one is replaced where it stands, else
// it is appended. Throws a refusal when the server has no table.
QString codexSubTable(const QString& server, const QString& suffix, const QMap<QString, QString>& entries,
                      const QString& config)
{
    QStringList lines = config.split(QLatin1Char('\n'));
    // The server's own table has to exist even when the sub-table does, so a sub-table is not
    // created for a server codex did not write.
    if (codexFindHeader(lines, codexTableHeaders(server)) < 0)
        throw EngineMCPServers::Refusal(QStringLiteral("Codex did not write the expected MCP table."));
    QStringList table {QStringLiteral("[mcp_servers.") + CodexMCPConfig::tomlString(server) + suffix + QLatin1Char(']')};
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        table << CodexMCPConfig::tomlString(it.key()) + QStringLiteral(" = ") + CodexMCPConfig::tomlString(it.value());
    const qsizetype existing = codexFindHeader(lines, codexTableHeaders(server, suffix));
    if (existing >= 0) {
        qsizetype end = codexTableEnd(lines, existing);
        while (end > existing + 1 && text::trimmedWhiteSpace(lines[end - 1]).isEmpty())
            --end; // the blank lines before the next table stay
        lines.remove(existing, end - existing);
        for (qsizetype i = 0; i < table.size(); ++i)
            lines.insert(existing + i, table[i]);
        return lines.join(QLatin1Char('\n'));
    }
    // TOML lets a sub-table stand apart from its parent, so the end of the file is a valid place.
    // The first line break closes an unfinished last line and the next one leaves a blank line
    // before the header.
    QString text = config;
    if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    return text + QLatin1Char('\n') + table.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace

// The table maps header names to variable names, so the values passed in have to be the variables
// from prepare, not the header contents.
QString CodexMCPAdapter::referenceHeaders(const QString& server, const QMap<QString, QString>& headers,
                                          const QString& config)
{
    return codexSubTable(server, QStringLiteral(".env_http_headers"), headers, config);
}

// Unlike referenceHeaders, this stores the values themselves in the file.
QString CodexMCPAdapter::writeEnvironment(const QString& server, const QMap<QString, QString>& environment,
                                          const QString& config)
{
    return codexSubTable(server, QStringLiteral(".env"), environment, config);
}

// ---- Serialised adds -------------------------------------------------------------------------

CodexConfigWrites& CodexConfigWrites::shared()
{
    // Holds no state of its own: the order of operations is kept by the process-wide queues, which
    // are found by name.
    static CodexConfigWrites writes;
    return writes;
}

QFuture<EngineMCPCommandResult> CodexConfigWrites::serialize(const QString& key,
                                                             std::function<EngineMCPCommandResult()> operation)
{
    // One queue per config file: the process-wide queues are one per name.
    SerialQueue& queue = SerialQueue::processWide(QStringLiteral("Mirovanti.codex-config ") + key);
    // Shared ownership lets the closure be copied, which QPromise itself does not allow, and keeps
    // the promise alive after this function returns.
    auto promise = std::make_shared<QPromise<EngineMCPCommandResult>>();
    promise->start();
    QFuture<EngineMCPCommandResult> result = promise->future();
    queue.post([promise, operation = std::move(operation)] {
        // The future finishes only once operation has returned, so failures are expected in the
        // result's status and not as exceptions.
        promise->addResult(operation());
        promise->finish();
    });
    return result;
}

} // namespace mirovanti
