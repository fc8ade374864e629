/*
 * Checks how a tool's name alone decides its label, symbol, tint and code face, by running one
 * table of names through four static functions of ToolStyle. The rows cover exact matches, names
 * of the form mcp__server__tool, which are split into parts, and names that match neither and keep
 * their raw text as label. The tint function also takes the project's colour, which the Task and
 * Agent rows must hand back.
 */
#include "core/Render/ToolStyle.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace mirovanti;

TEST(ToolStyle, EveryNameGetsItsLabelSymbolTintAndFace)
{
    struct Case {
        const char* name;
        const char* label;
        const char* symbol;
        TintColor tint;
        bool isCode;
    };
    // No other row expects pink, so the Task and Agent rows pass only if tint returns the colour
    // it was given.
    const TintColor project = TintColor::pink;
    // An MCP name is cut at the first double underscore after the prefix: "mcp__srv__a__b" gives
    // server "srv" and tool "a__b". An empty server still counts, but "mcp__Task" has no second
    // separator and falls through to the wrench.
    const Case cases[] = {
        {"Bash", "Bash", "terminal", TintColor::green, true},
        {"BashOutput", "BashOutput", "terminal", TintColor::green, true},
        {"KillShell", "KillShell", "terminal", TintColor::green, true},
        {"Read", "Read", "doc.text", TintColor::blue, true},
        {"NotebookRead", "NotebookRead", "doc.text", TintColor::blue, true},
        {"Write", "Write", "doc.badge.plus", TintColor::orange, true},
        {"Edit", "Edit", "pencil.line", TintColor::orange, true},
        {"MultiEdit", "MultiEdit", "pencil.line", TintColor::orange, true},
        {"NotebookEdit", "NotebookEdit", "pencil.line", TintColor::orange, true},
        {"Grep", "Grep", "magnifyingglass", TintColor::blue, true},
        {"Glob", "Glob", "folder", TintColor::blue, true},
        {"Task", "Task", "person.2.fill", project, false},
        {"Agent", "Agent", "person.2.fill", project, false},
        {"TodoWrite", "TodoWrite", "checklist", TintColor::blue, false},
        {"WebFetch", "WebFetch", "globe", TintColor::teal, true},
        {"WebSearch", "WebSearch", "globe", TintColor::teal, false},
        {"ToolSearch", "ToolSearch", "magnifyingglass.circle", TintColor::blue, true},
        {"AskUserQuestion", "AskUserQuestion", "questionmark.bubble", TintColor::orange, false},
        // Exact, case-sensitive, untrimmed.
        {"bash", "bash", "wrench.and.screwdriver", TintColor::blue, true},
        {" Bash", " Bash", "wrench.and.screwdriver", TintColor::blue, true},
        {"", "", "wrench.and.screwdriver", TintColor::blue, true},
        // MCP tools.
        {"mcp__github__create_issue", "github \u00b7 create_issue", "puzzlepiece.extension.fill", TintColor::purple, true},
        {"mcp__browser__click", "browser", "safari", TintColor::purple, true},
        {"mcp__mirovanti-browser__open_tab", "browser", "safari", TintColor::purple, true},
        {"mcp__brisenta-browser__x", "browser", "safari", TintColor::purple, true},
        {"mcp__qelmar-browser__x", "browser", "safari", TintColor::purple, true},
        {"mcp__Browser__x", "Browser \u00b7 x", "puzzlepiece.extension.fill", TintColor::purple, true},
        {"mcp__srv__a__b", "srv \u00b7 a__b", "puzzlepiece.extension.fill", TintColor::purple, true},
        {"mcp____tool", " \u00b7 tool", "puzzlepiece.extension.fill", TintColor::purple, true},
        {"mcp__TaskServer", "mcp__TaskServer", "wrench.and.screwdriver", TintColor::blue, true},
        {"mcp__Task", "mcp__Task", "wrench.and.screwdriver", TintColor::blue, true},
    };
    for (const Case& c : cases) {
        // The labels with a middle dot hold more than one byte for it, so the table is decoded as
        // UTF-8.
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(ToolStyle::label(name), QString::fromUtf8(c.label)) << c.name;
        EXPECT_EQ(ToolStyle::symbol(name), QString::fromUtf8(c.symbol)) << c.name;
        EXPECT_EQ(ToolStyle::tint(name, project), c.tint) << c.name;
        EXPECT_EQ(ToolStyle::isCode(name), c.isCode) << c.name;
    }
    // A second project colour shows that the tint follows the argument and is not a fixed pink.
    EXPECT_EQ(ToolStyle::tint(QStringLiteral("Agent"), TintColor::teal), TintColor::teal);
}
