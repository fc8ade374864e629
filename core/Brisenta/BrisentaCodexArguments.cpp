// Codex and agy command lines, tool-rule mappings and closing events.
#include "core/Agent/CodexMCPConfig.h"
#include "core/Brisenta/BrisentaAgent.h"
#include "core/Brisenta/BrisentaSession.h"
#include "core/Brisenta/EngineConversationID.h"
#include "core/Brisenta/ToolRule.h"
#include "core/Foundation/StoredFile.h"


namespace mirovanti {

namespace {

// An empty string counts the same as no value, so no option is passed with an empty argument.
bool present(const std::optional<QString>& value)
{
    return value && !value->isEmpty();
}

// The spelling must be the same wherever a server is named, because codexSpawnMapping finds
// existing entries by comparing this text.
QString serverKey(const QString& server)
{
    return QStringLiteral("mcp_servers.") + CodexMCPConfig::tomlKey(server);
}

// The "mcpServers" object of a Claude MCP configuration file, or null.
Json mcpServers(const QString& path)
{
    const std::optional<QByteArray> bytes = readRegularFile(path);
    if (!bytes)
        return nullptr;
    // With exceptions switched off, malformed JSON gives a discarded value, which is not an object
    // and so ends in null like an unreadable file.
    const Json root = Json::parse(bytes->toStdString(), nullptr, false);
    if (!root.is_object())
        return nullptr;
    const auto it = root.find("mcpServers");
    // An empty "mcpServers" object is returned as it is, not as null, so the caller does not
    // report it as unsupported.
    return it != root.end() && it->is_object() ? *it : Json(nullptr);
}

} // namespace

// Translates the spawn settings into Codex config overrides and lists in `unsupported` what has no
// counterpart. `known` holds the entries the caller already passes plus the servers added from the
// MCP file; the later rules consult it to tell whether a server is on.
BrisentaAgent::CodexSpawnMapping BrisentaAgent::codexSpawnMapping(const SpawnArgs& args,
                                                                   const QMap<QString, QString>& profile)
{
    CodexSpawnMapping out;
    QStringList known = args.codexMCPConfig;
    QStringList disabled;
    QMap<QString, QStringList> toolBlocks;
    auto enabled = [&](const QString& server) {
        return known.contains(serverKey(server) + QStringLiteral(".enabled=true"));
    };
    auto mentioned = [&](const QString& server) {
        // The closing dot keeps a server called "docs" from matching the entries of "docs2".
        const QString head = serverKey(server) + QLatin1Char('.');
        return std::any_of(known.cbegin(), known.cend(), [&](const QString& entry) { return entry.startsWith(head); });
    };
    auto appendOnce = [&](const QString& override) {
        if (!out.overrides.contains(override))
            out.overrides << override;
    };

    if (!args.profileConnectors)
        out.overrides << QStringLiteral("skills.max_context_tokens=1000");
    if (present(args.mcpConfig)) {
        const Json servers = mcpServers(*args.mcpConfig);
        if (servers.is_null()) {
            out.unsupported << QStringLiteral("MCP config");
        } else {
            // Servers the caller's entries already mention are left out, so the file cannot
            // redefine them.
            Json fresh = Json::object();
            for (const auto& [name, entry] : servers.items())
                if (!mentioned(QString::fromStdString(name)))
                    fresh[name] = entry;
            const QStringList overrides = CodexMCPConfig::codexMCPConfig(fresh, {}, profile);
            out.overrides << overrides;
            // Must happen before the tool rules are read: the lambdas look into `known` by
            // reference, and without this a rule on a server from the file would find it not
            // enabled.
            known << overrides;
        }
    }
    // Without profile connectors, each profile server that is not explicitly enabled is switched
    // off.
    if (!args.profileConnectors) {
        for (const QString& server : profile.keys())
            if (!enabled(server))
                disabled << server;
        std::sort(disabled.begin(), disabled.end());
    }
    for (const QString& text : args.disallowedTools) {
        const ToolRule rule(text);
        // A server that is on gets a direct override. One that is known from the profile alone
        // joins `disabled`, which is turned into config after the loop.
        if (const auto* server = rule.as<ToolRule::McpServer>()) {
            if (enabled(server->server))
                out.overrides << serverKey(server->server) + QStringLiteral(".enabled=false");
            else if (!mentioned(server->server) && profile.contains(server->server))
                disabled << server->server;
        } else if (const auto* tool = rule.as<ToolRule::McpTool>()) {
            if (enabled(tool->server) || profile.contains(tool->server))
                toolBlocks[tool->server] << tool->tool;
        } else if (rule.as<ToolRule::WebSearch>()) {
            appendOnce(QStringLiteral("web_search=\"disabled\""));
        } else if (rule.as<ToolRule::Subagents>()) {
            appendOnce(QStringLiteral("features.multi_agent=false"));
        } else if (!rule.as<ToolRule::Questions>()) {
            // Rules about questions come through here without an override and without being
            // reported.
            out.unsupported << QStringLiteral("blocked tool ") + text;
        }
    }
    out.overrides << CodexMCPConfig::codexMCPConfig(Json::object(), disabled, profile);
    for (auto it = toolBlocks.cbegin(); it != toolBlocks.cend(); ++it)
        out.overrides << serverKey(it.key()) + QStringLiteral(".disabled_tools=") + CodexMCPConfig::tomlArray(it.value());
    for (const QString& text : args.allowedTools) {
        const ToolRule rule(text);
        const auto* server = rule.as<ToolRule::McpServer>();
        // Approval can be expressed for a whole server only; an allowed rule of another kind, or
        // for a server that is neither enabled nor in the profile, is reported as unsupported.
        if (server && (enabled(server->server) || profile.contains(server->server))) {
            const QString approval = serverKey(server->server) + QStringLiteral(".default_tools_approval_mode=\"approve\"");
            if (!known.contains(approval))
                appendOnce(approval);
        } else {
            out.unsupported << QStringLiteral("allowed tool ") + text;
        }
    }
    out.unsupported << sharedUnsupported(args, false);
    return out;
}

// Builds either a resumed or a new `codex exec` call. Both share `config`, the images and the
// closing text, but differ in how sandbox and folders are passed.
QStringList BrisentaAgent::codexArguments(const std::optional<QString>& threadID, const QString& sandbox,
                                          const std::optional<QString>& effort, const std::optional<QString>& model,
                                          const std::optional<QString>& cwd, const std::optional<QString>& referenceDir,
                                          const QStringList& mcpConfig, const std::vector<HarnessImagePayload>& images,
                                          const QString& text)
{
    using CodexMCPConfig::tomlString;
    // Full access asks nobody: without "never" a thread waits on approvals
    // that `codex exec` rejects at once, and says so on every turn.
    QStringList config = {QStringLiteral("-c"), QStringLiteral("sandbox_workspace_write.network_access=true"),
                          QStringLiteral("-c"), QStringLiteral("shell_environment_policy.inherit=all"),
                          QStringLiteral("-c"), QStringLiteral("approval_policy=\"never\"")};
    for (const QString& entry : mcpConfig)
        config << QStringLiteral("-c") << entry;
    if (present(effort))
        config << QStringLiteral("-c") << QStringLiteral("model_reasoning_effort=") + tomlString(*effort);

    QStringList out = {QStringLiteral("exec")};
    // An ID that does not have the form of a Codex conversation is ignored and a new thread
    // begins, so it never reaches the command line.
    if (threadID && isEngineConversationID(HarnessProvider::codex, *threadID)) {
        out << QStringLiteral("resume") << QStringLiteral("--json") << QStringLiteral("--skip-git-repo-check")
            << QStringLiteral("-c") << QStringLiteral("sandbox_mode=") + tomlString(sandbox);
        out << config;
        if (present(referenceDir))
            out << QStringLiteral("-c")
                << QStringLiteral("sandbox_workspace_write.writable_roots=") + CodexMCPConfig::tomlArray({*referenceDir});
        if (present(model))
            out << QStringLiteral("--model") << *model;
        out << *threadID;
    } else {
        out << QStringLiteral("--json") << QStringLiteral("--skip-git-repo-check") << QStringLiteral("--sandbox")
            << sandbox;
        out << config;
        if (present(model))
            out << QStringLiteral("--model") << *model;
        if (present(cwd))
            out << QStringLiteral("-C") << *cwd;
        if (present(referenceDir))
            out << QStringLiteral("--add-dir") << *referenceDir;
    }
    for (const HarnessImagePayload& image : images)
        out << QStringLiteral("-i") << image.url.toLocalFile();
    // The "--" ends the options, so a message that starts with a dash is still read as text.
    out << QStringLiteral("--") << text;
    return out;
}

// Reconciles the last event with the exit status, so that a failed process never ends on a
// reported success. Without a closing event a failure is made up, even when the status is 0.
QString BrisentaAgent::codexExitEvent(const std::optional<QString>& terminal, qint32 status)
{
    if (!terminal)
        return QString::fromUtf8(dumpJson(
            {{"type", "turn.failed"}, {"error", {{"message", "process exited without a completed turn"}}}}));
    if (status == 0)
        return *terminal;
    Json line = parseObjectLine(*terminal);
    // An event that already reports failure keeps its own message, which says more than the exit
    // status. A line that cannot be parsed is passed on unchanged.
    if (line.is_null() || line.value("type", Json()) == "turn.failed")
        return *terminal;
    // Changes the type and the error and keeps the other fields. With status 1, a "turn.completed"
    // event becomes "turn.failed" with the message "process exited with status 1 after the turn
    // reported success".
    line["type"] = "turn.failed";
    line["error"] = {{"message", QStringLiteral("process exited with status %1 after the turn reported success")
                                     .arg(status)
                                     .toStdString()}};
    return QString::fromUtf8(dumpJson(line));
}

// Unlike the Codex mapping this translates nothing: an MCP file and each blocked tool are reported
// as unsupported.
BrisentaAgent::GeminiSpawnMapping BrisentaAgent::geminiSpawnMapping(const SpawnArgs& args)
{
    GeminiSpawnMapping out;
    if (present(args.mcpConfig))
        out.unsupported << QStringLiteral("MCP config");
    for (const QString& text : args.disallowedTools)
        out.unsupported << QStringLiteral("blocked tool ") + text;
    out.unsupported << sharedUnsupported(args, true);
    return out;
}

QStringList BrisentaAgent::geminiArguments(const QString& prompt, const std::optional<QString>& model,
                                           const std::optional<QString>& effort, const std::optional<QString>& threadID,
                                           const QString& cwd, const std::optional<QString>& referenceDir,
                                           const QStringList& referenceDirs)
{
    QStringList out = {QStringLiteral("-p"),          prompt,
                       QStringLiteral("--output-format"), QStringLiteral("stream-json"),
                       QStringLiteral("--print-timeout"), QStringLiteral("0s")};
    if (present(model))
        out << QStringLiteral("--model") << *model;
    if (present(effort))
        out << QStringLiteral("--effort") << *effort;
    // A valid ID continues its conversation; otherwise a new one starts and is given the working
    // folder. The two options are never passed together.
    if (threadID && isEngineConversationID(HarnessProvider::gemini, *threadID))
        out << QStringLiteral("--conversation") << *threadID;
    else
        out << QStringLiteral("--add-dir") << cwd;
    out << addDirArguments(referenceDirectories(referenceDir, referenceDirs));
    out << permissionChoice(std::nullopt, HarnessProvider::gemini).argv;
    return out;
}

// Same rule as codexExitEvent, but status and error sit inside the nested "result" object.
QString BrisentaAgent::geminiExitEvent(const std::optional<QString>& terminal, qint32 status)
{
    if (!terminal)
        return QString::fromUtf8(dumpJson(
            {{"event", "result"}, {"result", {{"status", "ERROR"}, {"error", "process exited without a completed turn"}}}}));
    if (status == 0)
        return *terminal;
    Json line = parseObjectLine(*terminal);
    if (line.is_null())
        return *terminal;
    // Works on a copy, with an empty object standing in when "result" is absent or of another
    // type; the copy has to be stored back into `line` at the end.
    Json result = line.contains("result") && line["result"].is_object() ? line["result"] : Json::object();
    const Json error = result.value("error", Json());
    // Either an "ERROR" status or a non-empty error text counts as a failure already reported. An
    // empty error string does not, so such an event is still rewritten.
    if (result.value("status", Json()) == "ERROR" || (error.is_string() && !error.get<std::string>().empty()))
        return *terminal;
    result["status"] = "ERROR";
    result["error"] = QStringLiteral("process exited with status %1 after the turn reported success").arg(status).toStdString();
    line["result"] = result;
    return QString::fromUtf8(dumpJson(line));
}

} // namespace mirovanti
