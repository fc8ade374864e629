// The engine's system prompt reads the project's files away from the window's
// thread: a turn waits for them, and the engine gets the prompt they make.
#include "tests/app/Harness/HarnessFixture.h"

#include "app/Agent/HarnessPrompts.h"
#include "app/Models/ClaudeProfiles.h"
#include "core/Agent/ClaudeMCPServers.h"
#include "core/Host/HostFiles.h"
#include "tests/support/QueuedWork.h"
#include "tests/support/TextFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace mirovanti;
using namespace mirovanti::test;

using HarnessPromptFiles = HarnessFixture;

namespace {

// What the engine was briefed with: the prompt's file, else its text.
QString systemPrompt(const QStringList& words)
{
    if (const qsizetype at = words.indexOf("--append-system-prompt-file"); at >= 0) {
        QFile file(words.at(at + 1));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    const qsizetype at = words.indexOf("--append-system-prompt");
    return at >= 0 ? words.at(at + 1) : QString();
}

} // namespace

TEST_F(HarnessPromptFiles, TurnsSentWhileThePromptsFilesAreReadGoOutOnceInOrderWithTheSamePrompt)
{
    const QString project = projectPath();
    test::writeText(project + "/.mirovanti/agents/reviewer.md", "---\nname: Reviewer\ndescription: reads diffs\n---\nReview.\n");
    test::writeText(project + "/.mirovanti/team.md", "Ask before deploying.");
    test::writeText(project + "/.mirovanti/memory/project.md", "---\nid: project\n---\n# App\n");
    // The project's blocks as the prompt has always put them together, read here on the spot.
    const QString blocks = HarnessPrompts::projectCLIContext(project) + HarnessPrompts::definedAgents(project)
        + HarnessPrompts::teamBriefing(project) + "\n\n" + HarnessPrompts::projectMemory(project);
    ASSERT_TRUE(blocks.contains("Ask before deploying.") && blocks.contains("reviewer — Reviewer: reads diffs")
        && blocks.endsWith("\n\n## Project memory\n\nSome memories may be outdated; memory_read shows their status. "
                              "Verify sources before relying on them."))
        << blocks.toStdString();

    HarnessSession& session = make();
    const auto launches = [&] {
        // The first message also names the thread with a run of its own.
        std::vector<Json> found;
        for (const Json& start : starts())
            if (!argv(start).contains("--no-session-persistence"))
                found.push_back(start);
        return found;
    };
    {
        ThreadPoolHold held(HostFiles::waitingPool());
        session.send("first", false, false);
        session.send("second", false, false);
        // The window's loop goes on while the files are read: the turn is out, the engine not started.
        ASSERT_TRUE(waitUntil([&] { return session.enginePhase() == SessionEnginePhase::running; }));
        QCoreApplication::processEvents();
        EXPECT_FALSE(session.processID());
        EXPECT_TRUE(session.isBusy());
        EXPECT_EQ(session.queuedTurns().size(), 1u);
    }
    ASSERT_TRUE(waitUntil([&] { return idle(session) && rows(session).size() == 4; }, turnGuard));
    EXPECT_EQ(rows(session), (QStringList {"user:first", "assistant:ok", "user:second", "assistant:ok"}));
    const std::vector<Json> engines = launches();
    ASSERT_EQ(engines.size(), 1u) << "both turns ran on one engine";
    const QString prompt = systemPrompt(argv(engines.front()));
    EXPECT_TRUE(prompt.endsWith(blocks)) << prompt.toStdString();
}

TEST_F(HarnessPromptFiles, ATurnStoppedWhileThePromptsFilesAreReadStartsNoEngine)
{
    HarnessSession& session = make();
    {
        ThreadPoolHold held(HostFiles::waitingPool());
        session.send("first", false, false);
        ASSERT_TRUE(waitUntil([&] { return session.enginePhase() == SessionEnginePhase::running; }));
        session.interrupt();
        EXPECT_FALSE(session.isBusy());
    }
    // The late answer finds its turn gone: nothing starts, nothing is written.
    ASSERT_TRUE(waitUntil([&] { return HostFiles::waitingPool().activeThreadCount() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(session.processID());
    EXPECT_TRUE(userLines().empty());
}

// The project's `.mcp.json` is read with the prompt's files, away from the window's thread: the engine gets
// the servers as that read found them, the start reads the file no more.
TEST_F(HarnessPromptFiles, TheEngineGetsTheProjectsMcpServersAsTheFilesWereRead)
{
    const QString project = projectPath();
    const QString shared = project + "/.mcp.json";
    test::writeText(shared, R"({"mcpServers":{"docs":{"command":"docs-server"}}})");
    HarnessSession& session = make();
    const QString account = ClaudeMCPServers::configURL(
        ClaudeProfiles::shared().profile(session.launchProfileID(HarnessProvider::claude)).resolvedDirectory());
    Json approval;
    approval["projects"][project.toStdString()]["enableAllProjectMcpServers"] = true;
    test::writeText(account, QString::fromStdString(approval.dump()));
    {
        ThreadPoolHold held(HostFiles::waitingPool());
        session.send("first", false, false);
        ASSERT_TRUE(waitUntil([&] { return session.enginePhase() == SessionEnginePhase::running; }));
        // The read ends while this thread's events wait: the start comes after the file is gone.
        held.open();
        ASSERT_TRUE(HostFiles::waitingPool().waitForDone(eventTimeoutMs));
        EXPECT_FALSE(session.processID());
        ASSERT_TRUE(QFile::remove(shared));
    }
    ASSERT_TRUE(waitUntil([&] { return idle(session) && rows(session).size() == 2; }, turnGuard));
    QFile::remove(account);
    Json config;
    for (const Json& start : starts()) {
        const QStringList words = argv(start);
        if (const qsizetype at = words.indexOf("--mcp-config"); at >= 0 && !words.contains("--no-session-persistence")) {
            QFile file(words.at(at + 1));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            config = Json::parse(file.readAll().toStdString(), nullptr, false);
        }
    }
    ASSERT_TRUE(config.is_object()) << "the engine was started with its servers";
    EXPECT_EQ(config["mcpServers"].value("docs", Json()), Json::parse(R"({"command":"docs-server"})"));
}
