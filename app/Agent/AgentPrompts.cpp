/*
 * Builds the introductory text for a session as a list of Markdown blocks joined by blank lines.
 * The role decides how the surroundings are described, whether the browser section appears and
 * which purpose is stated; the project path decides on the task board section and the project's
 * memory. The fixed sections are constants of this file and the others come from small functions,
 * so compose alone sets the order. Nothing is kept between calls.
 */
#include "app/Agent/AgentPrompts.h"

#include "app/Agent/HarnessPrompts.h"
#include "app/Tasks/TasksMCPConfig.h"

#include <QStringList>

namespace mirovanti::AgentPrompts {

namespace {

// Only the design role gets the canvas sentence; the other roles are told of the browser column,
// editor, board and git state. The name is appended rather than substituted, so percent signs in
// it have no effect.
QString place(SessionRole role, const QString& projectName)
{
    const QString beside = role == SessionRole::design
        ? QStringLiteral(
            "Beside this terminal the same pane holds the canvas you are drawing, and the person is looking "
            "at it while they talk to you.")
        : QStringLiteral("Beside this terminal the same window holds a browser column, an editor, a task board and the "
                         "project's git state, and the person is looking at those while they talk to you.");
    return QStringLiteral("# Where this session is running\n\nYou are in a terminal inside Mirovanti, not a terminal "
                          "window on its own. The project is ")
        + projectName + QStringLiteral(". ") + beside
        + QStringLiteral(" So anything you put there is something they can see without leaving the conversation.");
}

// A constant set up at program start, like the other fixed sections below, so compose must not be
// called from another file's static initializer, which may run earlier.
const QString showingPage = QStringLiteral(
    "## Showing a page\n\n"
    "The browser column beside this terminal is driven by the `mirovanti-browser` MCP tool. That is where a URL goes "
    "when it is meant to be seen: a development server you just started, a page you just changed, anything you were "
    "asked to open. `open <url>` starts a different browser over the window they are watching, and nothing here can "
    "see or act on what happens in it.");

QString tools()
{
    const QStringList lines = {
        QStringLiteral("- `ctx` — the project's own retrieval index: `ctx search \"<question>\"` finds function- or "
                       "type-sized code by local semantic similarity plus exact identifiers; `ctx map`, `find`, `read` "
                       "of numbered slices and `grep` remain for layout, names, slices and literals. The project's "
                       "ignore rules apply, and no project code goes to an embedding service."),
        QStringLiteral("- `mac` — this computer itself — other apps' windows, menus and controls, and AppleScript for the "
                       "ones that support it."),
        QStringLiteral("- `mirovanti` — the app's own state: projects, plans, sessions, git."),
        QStringLiteral("- `thread` — hands a piece of work to its own agent thread in this project: start it with a "
                       "prompt, then `list` and `read`. Unlike a subagent it is a conversation the person can open and "
                       "answer mid-flight. Open one unasked when a request holds two independent jobs, when a new "
                       "subject arrives in a long conversation, or when something will run a while; not for a single "
                       "question, nor for anything that needs what was said in this conversation. The prompt must "
                       "stand without it."),
    };
    // Single line breaks keep the entries together as one Markdown list; the blank line after them
    // ends it before the closing advice.
    return QStringLiteral("## On your PATH\n\nThese are Mirovanti's, and exist only in a terminal it opened:\n\n")
        + lines.join(QLatin1Char('\n'))
        + QStringLiteral("\n\n`Read`, `Grep` and `Glob` stay right for a single file you can already name.");
}

const QString taskBoard = QStringLiteral(
    "## The task board\n\n"
    "The project's plan is wired to the `tasks` MCP tool, and the board is one of the panes beside you. Read and edit "
    "it through the tool rather than by hand: every call writes the file the board is watching.");

const QString planningPurpose = QStringLiteral(
    "## What this session is for\n\n"
    "This session is for planning, not for the work itself: breaking a goal into phases and tasks, sharpening them, "
    "ordering them, and saying when each is done. Read the code as much as you need, but do not change it. An "
    "implementation arriving instead of a plan takes the decision away from the person; the terminal next door is "
    "there for doing the work.");

// This wording holds only if the session is started in the canvas folder; compose does not check
// that.
const QString designPurpose = QStringLiteral(
    "## What this session is for\n\n"
    "This session is a design canvas. The working directory is the canvas folder, so the `CLAUDE.md` loaded at start "
    "is the brief: follow it; none of it is repeated here. The canvas beside this terminal re-reads the folder "
    "whenever it changes. The project's own source above this folder is not this session's to edit.");

} // namespace

QString compose(SessionRole role, const QString& projectPath, const QString& projectName)
{
    // These two blocks open the text for every role, so where the session runs is always read
    // first.
    QStringList blocks {
        place(role, projectName),
        QStringLiteral("When several defensible options exist, use AskUserQuestion and wait for the person’s answer "
                       "before continuing."),
    };
    // A design session is told of a canvas, not a browser column, so instructions for that column
    // would contradict its first block.
    if (role != SessionRole::design)
        blocks << showingPage;
    blocks << tools();
    // Depends on the project's configuration alone, whatever the role.
    if (TasksMCPConfig::isEnabled(projectPath))
        blocks << taskBoard;
    // Roles other than planning and design get no purpose block.
    if (role == SessionRole::planning)
        blocks << planningPurpose;
    else if (role == SessionRole::design)
        blocks << designPurpose;
    // Trimmed first, so memory made of blanks adds no block; an empty one would leave a doubled
    // gap in the joined text.
    if (const QString memory = HarnessPrompts::projectMemory(projectPath).trimmed(); !memory.isEmpty())
        blocks << memory;
    // For example, a design session with the board off and no memory has four blocks: place,
    // question rule, tools and purpose. A planning session with both has seven, as the browser,
    // board and memory sections join in.
    return blocks.join(QStringLiteral("\n\n")) + QLatin1Char('\n');
}

} // namespace mirovanti::AgentPrompts
