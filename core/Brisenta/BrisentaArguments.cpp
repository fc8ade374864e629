// The Claude command line, its briefing file and the tool rules.
#include "core/Brisenta/BrisentaAgent.h"

#include "core/Brisenta/EngineConversationID.h"
#include "core/Foundation/SupportFiles.h"
#include "core/Models/AppPaths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace mirovanti {

QStringList BrisentaAgent::claudeArguments(const SpawnArgs& args)
{
    auto present = [](const std::optional<QString>& value) { return value && !value->isEmpty(); };
    // The fixed part makes the process speak JSON lines in both directions, which lets one process
    // serve a whole conversation. The optional parts follow, and empty strings count as absent
    // wherever present() is used.
    QStringList out = {QStringLiteral("-p"),
                       QStringLiteral("--input-format"),
                       QStringLiteral("stream-json"),
                       QStringLiteral("--output-format"),
                       QStringLiteral("stream-json"),
                       QStringLiteral("--verbose"),
                       QStringLiteral("--include-partial-messages"),
                       QStringLiteral("--replay-user-messages"),
                       QStringLiteral("--thinking-display"),
                       QStringLiteral("summarized")};
    if (present(args.reasoningEffort))
        out << QStringLiteral("--effort") << *args.reasoningEffort;
    // Permission prompts travel over the same pipes as the messages. Without user questions this
    // is left out and the question tool is denied below, so the engine cannot ask something nobody
    // will answer.
    if (args.allowsUserQuestions)
        out << QStringLiteral("--permission-prompt-tool") << QStringLiteral("stdio");
    if (!args.allowedTools.isEmpty())
        out << QStringLiteral("--allowedTools") << args.allowedTools.join(QLatin1Char(' '));
    // All denials are gathered into one option value. With no questions, no subagents and "Bash"
    // disallowed, it reads "AskUserQuestion Task Agent Bash".
    QStringList denied;
    if (!args.allowsUserQuestions)
        denied << QStringLiteral("AskUserQuestion");
    if (!args.allowsSubagents)
        denied << QStringLiteral("Task") << QStringLiteral("Agent");
    denied << args.disallowedTools;
    if (!denied.isEmpty())
        out << QStringLiteral("--disallowedTools") << denied.join(QLatin1Char(' '));
    if (args.allowsSubagents)
        out << QStringLiteral("--forward-subagent-text");
    if (present(args.sessionID))
        out << QStringLiteral("--session-id") << *args.sessionID;
    if (present(args.systemPrompt))
        out << systemPromptArguments(*args.systemPrompt);
    // Limits the process to the MCP servers given with --mcp-config. spawnClaude switches off the
    // account's connectors through the environment under the same condition.
    if (!args.profileConnectors)
        out << QStringLiteral("--strict-mcp-config");
    if (present(args.mcpConfig))
        out << QStringLiteral("--mcp-config") << *args.mcpConfig;
    // A running process changes its mode through control requests.
    out << QStringLiteral("--permission-mode") << QStringLiteral("bypassPermissions");
    if (args.model)
        out << QStringLiteral("--model") << *args.model;
    if (args.autocompact)
        out << QStringLiteral("--autocompact") << QString::number(*args.autocompact);
    if (present(args.settings))
        out << QStringLiteral("--settings") << *args.settings;
    // An id of another form could pass for an option.
    if (present(args.resume) && isEngineConversationID(HarnessProvider::claude, *args.resume))
        out << QStringLiteral("--resume") << *args.resume;
    out << addDirArguments(referenceDirectories(args.referenceDir, args.referenceDirs));
    return out;
}

QStringList BrisentaAgent::systemPromptArguments(const QString& prompt)
{
    const QString folder = AppPaths::support(QStringLiteral("prompts"));
    makePrivateFolder(folder);
    const QByteArray bytes = prompt.toUtf8();
    // Eight digest bytes give 16 hex digits in the file name. The same prompt maps to the same
    // file, so repeated starts reuse it, and a changed prompt gets a new one without disturbing
    // the old.
    const QByteArray digest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).left(8).toHex();
    const QString file = folder + QStringLiteral("/agent-") + QString::fromLatin1(digest) + QStringLiteral(".md");
    try {
        writeSupportFile(file, bytes, 0600);
        return {QStringLiteral("--append-system-prompt-file"), file};
    } catch (const Error&) {
        // The start goes on without the file, at the price of a long command line that carries the
        // whole prompt.
        return {QStringLiteral("--append-system-prompt"), prompt};
    }
}

QStringList BrisentaAgent::referenceDirectories(const std::optional<QString>& dir, const QStringList& dirs)
{
    QStringList out;
    // "/a" with the list "/b", "/a" and an empty string gives "/a", "/b". Paths are compared as
    // text, so "/a" and "/a/" would both stay.
    for (const QString& folder : QStringList {dir.value_or(QString())} + dirs)
        if (!folder.isEmpty() && !out.contains(folder))
            out << folder;
    return out;
}

QStringList BrisentaAgent::addDirArguments(const QStringList& dirs)
{
    QStringList out;
    for (const QString& dir : dirs)
        out << QStringLiteral("--add-dir") << dir;
    return out;
}

QStringList BrisentaAgent::readOnlyRules(const QStringList& paths, const std::optional<QString>& writableRoot)
{
    // Cleaning drops trailing slashes and dot segments, which the text comparisons below depend
    // on.
    const std::optional<QString> root = writableRoot ? std::optional(QDir::cleanPath(*writableRoot)) : std::nullopt;
    QStringList rules;
    for (const QString& path : paths) {
        if (!path.startsWith(QLatin1Char('/')))
            continue;
        const QString d = QDir::cleanPath(path);
        if (root && *root == d)
            continue;
        // The added slash keeps "/w/app" from passing as a parent of "/w/app2". When the root does
        // not lie below this path, one rule covers the whole folder.
        if (!root || !root->startsWith(d + QLatin1Char('/'))) {
            rules << QStringLiteral("Edit(/") + d + QStringLiteral("/**)");
            continue;
        }
        // Every sibling on the way down to the root becomes read-only.
        QString current = d;
        const QStringList components = root->mid(d.size() + 1).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        for (const QString& component : components) {
            // Hidden entries are listed too, so a folder such as ".git" gets its rule. A folder
            // that does not exist lists nothing and adds no rules.
            QStringList entries = QDir(current).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden
                                                          | QDir::System);
            // Gives the same rule order for the same folder contents.
            std::sort(entries.begin(), entries.end());
            for (const QString& entry : entries) {
                if (entry == component)
                    continue;
                const QString full = current + QLatin1Char('/') + entry;
                rules << (QFileInfo(full).isDir() ? QStringLiteral("Edit(/") + full + QStringLiteral("/**)")
                                                  : QStringLiteral("Edit(/") + full + QLatin1Char(')'));
            }
            current += QLatin1Char('/') + component;
        }
    }
    return rules;
}

QStringList BrisentaAgent::sharedUnsupported(const SpawnArgs& args, bool toolChoiceHook)
{
    QStringList out;
    // toolChoiceHook tells whether the engine can honour the hook carried in the settings; if it
    // can, the settings are not reported. With false, non-empty settings and subagents allowed,
    // the result is "tool-choice hook", "subagents".
    if (!toolChoiceHook && args.settings && !args.settings->isEmpty())
        out << QStringLiteral("tool-choice hook");
    if (args.allowsSubagents)
        out << QStringLiteral("subagents");
    if (args.allowsUserQuestions)
        out << QStringLiteral("AskUserQuestion");
    return out;
}

} // namespace mirovanti
