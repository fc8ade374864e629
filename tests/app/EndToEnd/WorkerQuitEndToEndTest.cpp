// Quitting the built program while an isolated worker the main conversation
// started is busy in a tool call: the quit stops it as cut off, not failed, so
// its owner is told nothing and no engine turn starts; at the next start the
// worker's conversation offers its turn to be sent again.

#include "tests/app/EndToEnd/EndToEndFixture.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

class WorkerQuitEndToEnd : public test::EndToEndFixture {
protected:
    // The program's files of its conversations (their journals and transcripts), the worktrees left out,
    // that hold the text.
    QStringList conversationFilesHolding(const QByteArray& text) const
    {
        QStringList holding;
        QDirIterator files(
            home.filePath(QStringLiteral(".local/share/Mirovanti/engine")), QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            if (path.contains(QLatin1String("/workspace/")))
                continue;
            QFile file(path);
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
                holding << path;
        }
        return holding;
    }
};

} // namespace

TEST_F(WorkerQuitEndToEnd, AQuitWithABusyIsolatedWorkerTellsItsOwnerNothingAndOffersSendAgainAtTheNextStart)
{
    const Project project = seedProject(QStringLiteral("shop"));
    ASSERT_NO_FATAL_FAILURE(commitReadme(project));
    skipEngineSetup();

    // Every turn runs a tool call the engine holds until it is stopped. The main conversation's first turn
    // also starts an isolated worker through the program's agent tool, as an orchestrating agent does; the
    // worker's own turn, the same engine, finds the marker made and starts none.
    const QString agentTool = home.filePath(
        QStringLiteral(".local/share/Mirovanti/agent/stage/") + uuidText(project.id) + QStringLiteral("/agent"));
    const QString asked = home.filePath(QStringLiteral("worker-asked"));
    const QString started = home.filePath(QStringLiteral("worker-started"));
    const QString startWorker = QStringLiteral("mkdir '%1' 2>/dev/null && exec '%2' start 'Long work' 'long work' "
                                               "--engine claude --isolated > '%3' 2>&1")
                                    .arg(asked, agentTool, started);
    QFile scenario(home.filePath(QStringLiteral("scenario.json")));
    ASSERT_TRUE(scenario.open(QIODevice::WriteOnly | QIODevice::Truncate));
    scenario.write(QByteArray(R"({"claude":{"onUser":[
        {"stdout":{"type":"user","message":{"role":"user","content":"{content}"}}},
        {"spawn":["/bin/sh","-c",START]},
        {"stdout":{"type":"assistant","message":{"id":"m1","role":"assistant","content":[
            {"type":"tool_use","id":"toolu_1","name":"Bash","input":{"command":"make","description":"Build"}}]}}},
        {"wait":true}],
        "commands":{"auth status":[{"stdout":"{\"loggedIn\":true,\"email\":\"e2e@example.com\"}"}]}},
      "codex":{"commands":{"login status":[{"stdout":"Logged in using ChatGPT"}]}}})")
                       .replace("START", QByteArray::fromStdString(Json(startWorker.toStdString()).dump())));
    scenario.close();

    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("shop"); }, 30000))
        << contextLog().toStdString();
    ASSERT_NO_FATAL_FAILURE(sendMessage(QStringLiteral("orchestrate")));
    // The worker is busy once its engine has read its turn and holds the tool call. Only a guard: with
    // every core busy the worktree and the engines' starts take long.
    ASSERT_TRUE(test::waitUntil([&] { return engineReads("orchestrate") > 0 && engineReads("long work") > 0; }, 120000))
        << contextLog().toStdString();
    QString worker;
    {
        QFile answer(started);
        ASSERT_TRUE(answer.open(QIODevice::ReadOnly));
        const Json reply = parseJson(answer.readAll());
        ASSERT_EQ(reply.value("workspace", ""), "worktree") << reply.dump();
        worker = QString::fromStdString(reply.value("started", ""));
    }

    // The quit, from the point the person asks for it: what the engines do from here is after it began.
    const size_t beforeQuit = engineLog().size();
    ASSERT_NO_FATAL_FAILURE(quitProgram());

    const std::vector<Json> entries = engineLog();
    ASSERT_GE(entries.size(), beforeQuit);
    for (size_t at = beforeQuit; at < entries.size(); ++at) {
        const Json& entry = entries[at];
        if (entry.value("event", "") != "start")
            continue;
        const Json argv = entry.value("argv", Json::array());
        // A run that names a thread is no turn.
        EXPECT_NE(std::find(argv.begin(), argv.end(), "--no-session-persistence"), argv.end())
            << "an engine turn started during the quit: " << entry.value("argv", Json::array()).dump();
    }
    EXPECT_EQ(engineReads("worker-completion"), 0) << "no engine was given the worker's result";
    EXPECT_EQ(conversationFilesHolding("worker-completion"), QStringList {})
        << "the owner's queue holds no worker-completion turn";
    EXPECT_EQ(conversationFilesHolding("Worker result"), QStringList {});

    // The next start: the worker's conversation, opened from its card in the Orchestrator panel, offers
    // its cut-off turn to be sent again.
    QFile::remove(home.filePath(QStringLiteral(".local/state/log/mirovanti/context.log")));
    ASSERT_NO_FATAL_FAILURE(startProgram());
    ASSERT_TRUE(test::waitUntil([&] { return note(QStringLiteral("project")) == QLatin1String("shop"); }, 30000))
        << contextLog().toStdString();
    ASSERT_TRUE(clickCardUntil(QStringLiteral("Orchestrator"),
        [&] { return note(QStringLiteral("panel Orchestrator")) == QLatin1String("shown"); }));
    ASSERT_TRUE(clickDrawnUntil(QStringLiteral("thread card Long work"),
        [&] { return note(QStringLiteral("place.composer.sendAgain.") + worker).contains(u','); }));
    saveWindowPicture(QStringLiteral("end-to-end-worker-cut-off-by-a-quit"));
    EXPECT_EQ(engineReads("worker-completion"), 0) << "nor after the start";
}
