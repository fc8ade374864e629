/*
 * Reads Claude's MCP servers from the account's config and the project's `.mcp.json`, builds
 * `claude mcp` arguments and turns Claude's status reports into Status values. Both config files
 * pass through readRoot and the null-tolerant member lookup, so a missing or malformed part counts
 * as absent instead of failing. servers() lists what is configured in the three scopes, while
 * sessionServers() merges the project's approved servers with the local ones and drops those
 * switched off. The text of `claude mcp list` and the JSON status reply take separate parsers, but
 * both end in status().
 */
#include "core/Agent/ClaudeMCPServers.h"

#include "core/Foundation/Defaults.h"
#include "core/Foundation/JsonConfigFile.h"
#include "core/Harness/HarnessText.h"

#include <QDir>
#include <QFileInfo>
#include <QTextBoundaryFinder>
#include <algorithm>

namespace mirovanti::ClaudeMCPServers {

namespace {

// A file that is missing, unreadable or not an object reads as empty.
Json readRoot(const QString& path, JsonConfigFile::Links links = JsonConfigFile::Links::followed)
{
    const auto contents = JsonConfigFile::read(path, links);
    return contents ? contents->root : Json::object();
}

const Json* member(const Json& object, const char* key)
{
    // The result points into the caller's JSON, so that object must outlive it. Null covers a
    // missing key as well as a parent that is not an object.
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

const Json* projectEntry(const Json& root, const QString& projectPath)
{
    const Json* projects = member(root, "projects");
    if (!projects || !projects->is_object())
        return nullptr;
    // The project may be keyed under the path as given, its cleaned form or its link-free form,
    // and the first key holding an object wins. For example, "/w/a/../b" is also tried as "/w/b".
    // canonicalFilePath() is empty when the path does not exist, hence the skip below.
    const QString standardized = QDir::cleanPath(projectPath);
    const QString resolved = QFileInfo(standardized).canonicalFilePath();
    for (const QString& key : {projectPath, standardized, resolved}) {
        if (key.isEmpty())
            continue;
        const Json* entry = member(*projects, key.toStdString().c_str());
        if (entry && entry->is_object())
            return entry;
    }
    return nullptr;
}

QSet<QString> names(const Json* list)
{
    // A missing list, or one stringArray cannot read, gives an empty set, so nothing counts as
    // approved or rejected by it.
    const QStringList texts = list ? stringArray(*list).value_or(QStringList()) : QStringList();
    return QSet<QString>(texts.begin(), texts.end());
}

std::optional<QString> textMember(const Json& object, const char* key)
{
    const Json* value = member(object, key);
    return value && value->is_string() ? std::optional(QString::fromStdString(value->get<std::string>()))
                                       : std::nullopt;
}

QMap<QString, QString> textMembers(const Json* value)
{
    QMap<QString, QString> out;
    if (value && value->is_object())
        for (const auto& [key, entry] : value->items())
            if (entry.is_string())
                out.insert(QString::fromStdString(key), QString::fromStdString(entry.get<std::string>()));
    return out;
}

std::vector<Server> parseServers(const Json* list, Scope scope)
{
    std::vector<Server> out;
    if (!list || !list->is_object())
        return out;
    // nlohmann::json keeps object keys sorted, so the order is ascending by name.
    for (const auto& [key, entry] : list->items()) {
        if (!entry.is_object())
            continue;
        Server server;
        server.name = QString::fromStdString(key);
        server.scope = scope;
        server.url = textMember(entry, "url");
        // The transport is first guessed from the presence of a URL, and a recognized "type" then
        // overrides the guess. An entry with a URL and an unrecognized type therefore stays http.
        server.transport = server.url ? Transport::http : Transport::stdio;
        if (const auto type = textMember(entry, "type"))
            if (const auto known = enumFromString<Transport>(*type))
                server.transport = *known;
        server.command = textMember(entry, "command");
        if (const Json* args = member(entry, "args"); args && args->is_array())
            for (const Json& arg : *args)
                if (arg.is_string())
                    server.args << QString::fromStdString(arg.get<std::string>());
        server.env = textMembers(member(entry, "env"));
        server.headers = textMembers(member(entry, "headers"));
        out.push_back(std::move(server));
    }
    return out;
}

bool isListLineBreak(QChar c)
{
    const char16_t u = c.unicode();
    return u == u'\n' || u == 0x0B || u == 0x0C || u == u'\r' || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// The state after " - " and the symbol Claude prints before it. A " - "
// followed by a word belongs to the server's command line, not to the state.
std::optional<Status> listStatusText(const QString& text)
{
    static const QString separator = QStringLiteral(" - ");
    qsizetype from = 0;
    while (true) {
        const qsizetype at = text.indexOf(separator, from);
        if (at < 0)
            return std::nullopt;
        // The next search starts past this separator. In "npx x - y - ✓ Connected" the first match
        // is followed by a letter and skipped, and the second yields "Connected".
        from = at + separator.size();
        const QString rest = text::trimmedWhiteSpace(QStringView(text).mid(from));
        if (rest.isEmpty() || rest.at(0).isLetterOrNumber())
            continue;
        // Cuts one whole grapheme, because a symbol can span several UTF-16 units, for instance
        // with a variation selector.
        QTextBoundaryFinder symbol(QTextBoundaryFinder::Grapheme, rest);
        const qsizetype symbolEnd = symbol.toNextBoundary();
        QString state = text::trimmedWhiteSpace(QStringView(rest).mid(symbolEnd < 0 ? rest.size() : symbolEnd));
        // Text after a spaced em dash is a reason, not part of the state. Left in, its words could
        // change which kind status() picks.
        if (const qsizetype reason = state.indexOf(QStringLiteral(" \u2014 ")); reason >= 0)
            state.truncate(reason);
        return status(state);
    }
}

} // namespace

Json projectFile(const QString& projectPath)
{
    // Links are refused here, while readRoot follows them by default for the account's config.
    return readRoot(projectPath + QStringLiteral("/.mcp.json"), JsonConfigFile::Links::refused);
}

QString Server::id() const
{
    // The scope is part of the id because the same name can exist in more than one scope.
    return toString(scope) + QLatin1Char(':') + name;
}

std::vector<Server> servers(const QString& configURL, const QString& projectPath)
{
    const Json root = readRoot(configURL);
    // Scopes are appended in the order user, local, project, and a name found in two scopes is
    // kept twice. The project pointer refers into root, which must stay alive until the local
    // servers are parsed.
    std::vector<Server> out = parseServers(member(root, "mcpServers"), Scope::user);
    const Json* project = projectEntry(root, projectPath);
    for (Server& server : parseServers(project ? member(*project, "mcpServers") : nullptr, Scope::local))
        out.push_back(std::move(server));
    const Json shared = projectFile(projectPath);
    for (Server& server : parseServers(member(shared, "mcpServers"), Scope::project))
        out.push_back(std::move(server));
    return out;
}

std::vector<Server> importable(const QString& defaultConfigURL, const QString& profileConfigURL,
                               const QString& projectPath)
{
    const auto resolved = [](const QString& path) {
        const QString clean = QDir::cleanPath(path);
        const QString canonical = QFileInfo(clean).canonicalFilePath();
        // A path that does not exist has no canonical form, so the cleaned path is compared
        // instead.
        return canonical.isEmpty() ? clean : canonical;
    };
    // When both paths lead to the same file, the profile already has these servers and there is
    // nothing to import.
    if (resolved(defaultConfigURL) == resolved(profileConfigURL))
        return {};
    QSet<QString> names;
    for (const Server& server : servers(profileConfigURL, projectPath))
        if (server.scope != Scope::project)
            names.insert(server.name);
    std::vector<Server> out;
    for (Server& server : servers(defaultConfigURL, projectPath))
        if (server.scope != Scope::project && !names.contains(server.name))
            out.push_back(std::move(server));
    return out;
}

QStringList addArguments(const Server& server)
{
    QStringList out {QStringLiteral("mcp"), QStringLiteral("add"), QStringLiteral("-s"), toString(server.scope),
                     QStringLiteral("-t"), toString(server.transport), server.name};
    if (server.transport == Transport::stdio) {
        for (auto it = server.env.cbegin(); it != server.env.cend(); ++it)
            out << QStringLiteral("-e") << it.key() + QLatin1Char('=') + it.value();
        // Everything after "--" belongs to the server's command, so its own flags are not taken as
        // Claude's. A user server db with K=v and command npx -y pkg gives mcp add -s user -t
        // stdio db -e K=v -- npx -y pkg.
        out << QStringLiteral("--") << server.command.value_or(QString()) << server.args;
        return out;
    }
    out << server.url.value_or(QString());
    for (auto it = server.headers.cbegin(); it != server.headers.cend(); ++it)
        out << QStringLiteral("-H") << it.key() + QStringLiteral(": ") + it.value();
    return out;
}

QHash<QString, Status> parseList(const QString& output)
{
    QHash<QString, Status> out;
    bool diagnostics = false;
    qsizetype start = 0;
    // Runs one step past the end so that a last line without a line break is handled too.
    for (qsizetype i = 0; i <= output.size(); ++i) {
        if (i < output.size() && !isListLineBreak(output.at(i)))
            continue;
        const QStringView line = QStringView(output).mid(start, i - start);
        start = i + 1;
        const QString trimmed = text::trimmedWhiteSpace(line);
        if (trimmed.isEmpty()) {
            // A blank line closes a diagnostics section, so server lines after it are read again.
            diagnostics = false;
            continue;
        }
        if (trimmed.toLower().startsWith(QLatin1String("diagnostic"))) {
            diagnostics = true;
            continue;
        }
        // Indented lines are not server entries. Reading at(0) is valid because a line with
        // non-blank text cannot be empty.
        if (diagnostics || text::isWhiteSpace(line.at(0)) || trimmed.startsWith(QLatin1String("Checking")))
            continue;
        const qsizetype colon = trimmed.indexOf(QLatin1String(": "));
        if (colon <= 0)
            continue;
        if (const auto state = listStatusText(trimmed.mid(colon + 2)))
            out.insert(trimmed.left(colon), *state);
    }
    return out;
}

QStringList removeArguments(const QString& name, Scope scope)
{
    return {QStringLiteral("mcp"), QStringLiteral("remove"), QStringLiteral("-s"), toString(scope), name};
}

QString configURL(const std::optional<QString>& configDirectory)
{
    QString folder = configDirectory.value_or(QString());
    if (folder.isEmpty())
        folder = QDir::homePath();
    else if (folder == QLatin1String("~") || folder.startsWith(QLatin1String("~/")))
        folder = QDir::homePath() + folder.mid(1);
    return folder + QStringLiteral("/.claude.json");
}

Json sessionServers(const QString& configURL, const QString& projectPath, const QSet<QString>& disabled)
{
    return sessionServers(configURL, projectFile(projectPath), projectPath, disabled);
}

Json sessionServers(const QString& configURL, const Json& projectMCPFile, const QString& projectPath,
                    const QSet<QString>& disabled)
{
    const Json root = readRoot(configURL);
    const Json* project = projectEntry(root, projectPath);
    const Json* approveAll = project ? member(*project, "enableAllProjectMcpServers") : nullptr;
    // Anything but a JSON true, such as the string "true", does not approve all servers.
    const bool all = approveAll && approveAll->is_boolean() && approveAll->get<bool>();
    const QSet<QString> approved = names(project ? member(*project, "enabledMcpjsonServers") : nullptr);
    const QSet<QString> rejected = names(project ? member(*project, "disabledMcpjsonServers") : nullptr);

    Json result = Json::object();
    if (const Json* servers = member(projectMCPFile, "mcpServers"); servers && servers->is_object()) {
        for (const auto& [key, entry] : servers->items()) {
            const QString name = QString::fromStdString(key);
            // A rejection beats both kinds of approval, so a rejected name stays out even when all
            // servers are approved.
            if ((all || approved.contains(name)) && !rejected.contains(name))
                result[key] = entry;
        }
    }
    // Local servers need no approval. Being written second, they replace a project server of the
    // same name.
    if (const Json* local = project ? member(*project, "mcpServers") : nullptr; local && local->is_object())
        for (const auto& [key, entry] : local->items())
            result[key] = entry;
    // Erasing comes last so that a disabled name is gone whichever source it came from. A name not
    // in the result is ignored.
    for (const QString& name : disabled)
        result.erase(name.toStdString());
    return result;
}

QSet<QString> disabled(const QUuid& projectID, const Defaults& defaults)
{
    const QVariant value = defaults.value(QStringLiteral("mcpDisabledServers.") + uuidText(projectID));
    const int type = value.typeId();
    if (type != QMetaType::QVariantList && type != QMetaType::QStringList)
        return {};
    QSet<QString> out;
    for (const QVariant& item : value.toList()) {
        // One item that is not a string voids the whole stored list, so no server counts as
        // disabled.
        if (item.typeId() != QMetaType::QString)
            return {};
        out.insert(item.toString());
    }
    return out;
}

QStringList disallowedTools(const QSet<QString>& disabled)
{
    QStringList sorted(disabled.begin(), disabled.end());
    // A QSet has no stable order, so sorting gives the same arguments for the same set: {b, a}
    // becomes mcp__a, mcp__b.
    std::sort(sorted.begin(), sorted.end());
    for (QString& name : sorted)
        name.prepend(QStringLiteral("mcp__"));
    return sorted;
}

Status status(const QString& text)
{
    const QString lower = text.toLower();
    // The order of the checks decides mixed texts: "Authentication failed" is needsAuth, not
    // failed, because "auth" is tested first. "Connecting" does not start with "connected" and so
    // reaches the pending check.
    if (lower.startsWith(QLatin1String("connected")))
        return {Status::Kind::connected, {}};
    if (lower.contains(QLatin1String("auth")))
        return {Status::Kind::needsAuth, {}};
    if (lower.contains(QLatin1String("fail")) || lower.contains(QLatin1String("error")))
        return {Status::Kind::failed, {}};
    if (lower.contains(QLatin1String("pending")) || lower.contains(QLatin1String("connecting")))
        return {Status::Kind::pending, {}};
    // Keeps the original text, not the lowercased copy, with the unknown kind.
    return {Status::Kind::unknown, text};
}

QHash<QString, Status> parseStatus(const Json& reply)
{
    QHash<QString, Status> out;
    const Json* servers = member(reply, "mcpServers");
    // A single element that is not an object empties the whole result, whereas an object without a
    // text name or status is merely skipped below.
    if (!servers || !servers->is_array()
        || !std::all_of(servers->begin(), servers->end(), [](const Json& v) { return v.is_object(); }))
        return out;
    for (const Json& server : *servers) {
        const Json* name = member(server, "name");
        const Json* state = member(server, "status");
        if (name && name->is_string() && state && state->is_string())
            out.insert(QString::fromStdString(name->get<std::string>()),
                       status(QString::fromStdString(state->get<std::string>())));
    }
    return out;
}

} // namespace mirovanti::ClaudeMCPServers
