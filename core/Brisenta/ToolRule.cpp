/*
 * Sorts a tool rule text into one ToolRule case by exact names and prefixes. The tests run in
 * order and the first match returns; what passes them all is kept as Other, with outer blanks
 * trimmed.
 */
#include "core/Brisenta/ToolRule.h"

#include "core/Harness/HarnessText.h"

#include <QStringList>

namespace mirovanti {

namespace {

ToolRule::Case parse(const QString& text)
{
    const QString t = text::trimmedSpacesAndTabs(text);
    if (t.startsWith(QLatin1String("mcp__"))) {
        // "mcp__files__read" gives server "files" and tool "read". Later "__" stay in the tool's
        // name, so "mcp__files__a__b" gives "a__b". Both "mcp__files" and "mcp__files__" mean the
        // whole server.
        const QStringList pieces = t.mid(5).split(QLatin1String("__"));
        if (pieces.size() >= 2 && !pieces.at(1).isEmpty())
            return ToolRule::McpTool {pieces.first(), pieces.mid(1).join(QLatin1String("__"))};
        return ToolRule::McpServer {pieces.first()};
    }
    if (t == QLatin1String("WebSearch") || t == QLatin1String("WebFetch"))
        return ToolRule::WebSearch {};
    if (t == QLatin1String("Task") || t == QLatin1String("Agent"))
        return ToolRule::Subagents {};
    if (t == QLatin1String("AskUserQuestion"))
        return ToolRule::Questions {};
    // What stands in the brackets is not kept: "Bash(git status)" gives the same Shell case as
    // "Bash".
    if (t == QLatin1String("Bash") || t.startsWith(QLatin1String("Bash(")))
        return ToolRule::Shell {};
    if (t == QLatin1String("Edit") || t == QLatin1String("Write") || t == QLatin1String("MultiEdit")
        || t == QLatin1String("NotebookEdit"))
        return ToolRule::FileWrites {t};
    if (t.startsWith(QLatin1String("Edit(")) && t.endsWith(QLatin1Char(')'))) {
        QString path = t.mid(5, t.size() - 6);
        if (path.endsWith(QLatin1String("/**")))
            path.chop(3);
        // "//" marks an absolute path of the file system.
        while (path.startsWith(QLatin1String("//")))
            path.remove(0, 1);
        if (path.startsWith(QLatin1Char('/')))
            return ToolRule::PathWrites {path};
    }
    return ToolRule::Other {t};
}

} // namespace

ToolRule::ToolRule(const QString& text)
    : rule(parse(text))
{
}

} // namespace mirovanti
