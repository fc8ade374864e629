/*
 * Checks the prompt text that AgentPrompts::compose builds from a session role, a project folder
 * and a project name. The tests make project folders under the test home, write .mcp.json and
 * memory files into some of them, and search the composed text for headings and fixed phrases. The
 * heading constants serve both for blocks that must appear and for blocks that must be missing, so
 * a heading reworded in the prompt has to be changed here too, or the checks for absence would
 * pass without testing anything.
 */
#include "app/Agent/AgentPrompts.h"

#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

const QString showingPageHeading = QStringLiteral("## Showing a page");
const QString taskBoardHeading = QStringLiteral("## The task board");
const QString purposeHeading = QStringLiteral("## What this session is for");
const QString memoryHeading = QStringLiteral("## Project memory");

// The same name gives the same folder, so files written for one test would be found by another
// that reused its name. Each test therefore uses names of its own.
QString promptProject(const QString& name)
{
    const QString path = test::home() + QLatin1Char('/') + name;
    QDir().mkpath(path);
    return path;
}

// The parent folders are made first because QFile does not create them, as for .mirovanti/memory.
// An existing file is emptied and written anew.
void writeProjectFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(AgentPrompts, GeneralTerminalInABareProject)
{
    const QString text
        = AgentPrompts::compose(SessionRole::general, promptProject(QStringLiteral("bare")), QStringLiteral("Atlas"));
    // The opening is compared word for word up to the second heading, which also fixes the blank
    // lines between blocks.
    EXPECT_TRUE(text.startsWith(QStringLiteral(
        "# Where this session is running\n\nYou are in a terminal inside Mirovanti, not a terminal window on its own. "
        "The project is Atlas. Beside this terminal the same window holds a browser column, an editor, a task board "
        "and "
        "the project's git state, and the person is looking at those while they talk to you. So anything you put there "
        "is something they can see without leaving the conversation.\n\n"
        "When several defensible options exist, use AskUserQuestion and wait for the person’s answer before "
        "continuing.\n\n## Showing a page\n\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(
        "## On your PATH\n\nThese are Mirovanti's, and exist only in a terminal it opened:\n\n- `ctx` — ")));
    EXPECT_TRUE(
        text.contains(QStringLiteral("\n- `mac` — this computer itself — other apps' windows, menus and controls, and "
                                     "AppleScript for the ones that support it.\n- `mirovanti` — the app's own "
                                     "state: projects, plans, sessions, git.\n- `thread` — ")));
    EXPECT_TRUE(text.endsWith(
        QStringLiteral("\n\n`Read`, `Grep` and `Glob` stay right for a single file you can already name.\n")));
    // The bare folder has neither a server list nor a memory file, and a general session gets no
    // purpose block, so all three are left out.
    for (const QString& absent : { taskBoardHeading, purposeHeading, memoryHeading })
        EXPECT_FALSE(text.contains(absent)) << absent.toStdString();
}

TEST(AgentPrompts, BlocksFollowTheRoleAndTheProject)
{
    const QString project = promptProject(QStringLiteral("full"));
    // The value is null on purpose: the name "tasks" as a key is enough to bring in the task board
    // block.
    writeProjectFile(project + QStringLiteral("/.mcp.json"), R"({"mcpServers": {"tasks": null}})");
    writeProjectFile(project + QStringLiteral("/.mirovanti/memory/project.md"), "# Full\n");
    // For each role, order and absent together name all four headings, so none can appear or
    // vanish unnoticed.
    struct Case {
        SessionRole role;
        QStringList order; // headings present, in this order
        QStringList absent;
        QString says;
    };
    const Case cases[] = {
        { SessionRole::general, { showingPageHeading, taskBoardHeading, memoryHeading }, { purposeHeading },
            "browser column" },
        { SessionRole::planning, { showingPageHeading, taskBoardHeading, purposeHeading, memoryHeading }, {},
            "This session is for planning, not for the work itself" },
        { SessionRole::design, { taskBoardHeading, purposeHeading, memoryHeading }, { showingPageHeading },
            "the same pane holds the canvas you are drawing" },
    };
    for (const Case& c : cases) {
        const QString text = AgentPrompts::compose(c.role, project, QStringLiteral("Full"));
        const std::string role = toString(c.role).toStdString();
        // The position of the last block passed. It starts at the PATH block, which the task
        // board, purpose and memory blocks must follow.
        qsizetype at = text.indexOf(QStringLiteral("## On your PATH"));
        for (const QString& heading : c.order) {
            const qsizetype next = text.indexOf(QStringLiteral("\n\n") + heading + QStringLiteral("\n\n"));
            // "Showing a page" comes before the PATH block, so it only has to be found past the
            // start and does not move the position. A missing heading gives -1, which fails either
            // comparison.
            EXPECT_GT(next, heading == showingPageHeading ? 0 : at) << role << ' ' << heading.toStdString();
            if (heading != showingPageHeading)
                at = next;
        }
        for (const QString& heading : c.absent)
            EXPECT_FALSE(text.contains(heading)) << role << ' ' << heading.toStdString();
        EXPECT_TRUE(text.contains(c.says)) << role;
        EXPECT_TRUE(text.endsWith(QLatin1Char('\n')) && !text.endsWith(QStringLiteral("\n\n"))) << role;
    }
}

TEST(AgentPrompts, TaskBoardOnlyWhenTheProjectListsTheServer)
{
    // Only the first text has "tasks" as a key of an mcpServers object. The same word inside an
    // array does not count, and broken JSON leaves the block out while the rest is still composed.
    const std::pair<const char*, QByteArray> cases[] = {
        { "listed", R"({"mcpServers": {"tasks": {"command": "x"}}})" },
        { "other servers only", R"({"mcpServers": {"memory": {}}})" },
        { "servers not an object", R"({"mcpServers": ["tasks"]})" },
        { "not JSON", "{" },
    };
    for (const auto& [name, config] : cases) {
        // The case name doubles as the folder name, with hyphens for spaces: "not JSON" becomes
        // "not-JSON".
        const QString project = promptProject(QString::fromLatin1(name).replace(QLatin1Char(' '), QLatin1Char('-')));
        writeProjectFile(project + QStringLiteral("/.mcp.json"), config);
        EXPECT_EQ(AgentPrompts::compose(SessionRole::general, project, QStringLiteral("P")).contains(taskBoardHeading),
            std::string(name) == "listed")
            << name;
    }
}

} // namespace
