/*
 * Chooses how a tool call is shown from the tool's name alone: its label, symbol, tint and whether
 * it counts as code. Each query first tests for the MCP form, and such names never reach the
 * table. Other names keep their own text as label and take the remaining values from a fixed
 * table, with a fallback row for names it does not hold. Nothing is stored between calls.
 */
#include "core/Render/ToolStyle.h"

#include <optional>

namespace mirovanti {

namespace {

// The two parts without prefix and separator; either may be empty, since only the separators are
// checked.
struct McpToolName {
    QString server;
    QString tool;
};

// "mcp__" + server + "__" + tool, split at the first "__" after the prefix;
// a name with no second separator is no MCP name.
std::optional<McpToolName> mcpToolName(const QString& name)
{
    static const QString prefix = QStringLiteral("mcp__");
    if (!name.startsWith(prefix))
        return std::nullopt;
    const qsizetype separator = name.indexOf(QLatin1String("__"), prefix.size());
    if (separator < 0)
        return std::nullopt;
    // "mcp__files__read_all" has its separator at 10, which gives "files" and "read_all". Later
    // separators stay in the tool: "mcp__a__b__c" gives "a" and "b__c".
    return McpToolName {name.mid(prefix.size(), separator - prefix.size()), name.mid(separator + 2)};
}

bool isBrowserServer(const QString& server)
{
    // Whole names are compared, case included, so a server that merely contains "browser" does not
    // match.
    for (const char* name : {"browser", "mirovanti-browser", "brisenta-browser", "qelmar-browser"})
        if (server == QLatin1String(name))
            return true;
    return false;
}

struct ToolRow {
    const char* name;
    const char* symbol;
    std::optional<TintColor> tint; // none: the project's tint
    bool isCode;
};

// Searched from the top by exact name. A tool without a row still works, but with the values of
// otherTool.
constexpr ToolRow toolRows[] = {
    {"Bash", "terminal", TintColor::green, true},
    {"BashOutput", "terminal", TintColor::green, true},
    {"KillShell", "terminal", TintColor::green, true},
    {"Read", "doc.text", TintColor::blue, true},
    {"NotebookRead", "doc.text", TintColor::blue, true},
    {"Write", "doc.badge.plus", TintColor::orange, true},
    {"Edit", "pencil.line", TintColor::orange, true},
    {"MultiEdit", "pencil.line", TintColor::orange, true},
    {"NotebookEdit", "pencil.line", TintColor::orange, true},
    {"Grep", "magnifyingglass", TintColor::blue, true},
    {"Glob", "folder", TintColor::blue, true},
    {"Task", "person.2.fill", std::nullopt, false},
    {"Agent", "person.2.fill", std::nullopt, false},
    {"TodoWrite", "checklist", TintColor::blue, false},
    {"WebFetch", "globe", TintColor::teal, true},
    {"WebSearch", "globe", TintColor::teal, false},
    {"ToolSearch", "magnifyingglass.circle", TintColor::blue, true},
    {"AskUserQuestion", "questionmark.bubble", TintColor::orange, false},
};

// toolRow hands out references to this and to the table rows, which stay valid because both live
// as long as the program.
constexpr ToolRow otherTool {"", "wrench.and.screwdriver", TintColor::blue, true};

const ToolRow& toolRow(const QString& name)
{
    for (const ToolRow& row : toolRows)
        if (name == QLatin1String(row.name))
            return row;
    return otherTool;
}

} // namespace

QString ToolStyle::label(const QString& name)
{
    if (const auto mcp = mcpToolName(name))
        return isBrowserServer(mcp->server) ? QStringLiteral("browser")
                                            : mcp->server + QStringLiteral(" \u00b7 ") + mcp->tool;
    return name;
}

QString ToolStyle::symbol(const QString& name)
{
    if (const auto mcp = mcpToolName(name))
        return isBrowserServer(mcp->server) ? QStringLiteral("safari") : QStringLiteral("puzzlepiece.extension.fill");
    return QLatin1String(toolRow(name).symbol);
}

TintColor ToolStyle::tint(const QString& name, TintColor project)
{
    if (mcpToolName(name))
        return TintColor::purple;
    // Only rows without a tint, Task and Agent, take the project's; unknown names get the blue of
    // otherTool.
    return toolRow(name).tint.value_or(project);
}

bool ToolStyle::isCode(const QString& name)
{
    // Any MCP tool counts as code, browser servers included, and the table is then not searched.
    return mcpToolName(name) || toolRow(name).isCode;
}

} // namespace mirovanti
