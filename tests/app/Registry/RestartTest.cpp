// Conversations survive a restart. The first half runs a turn with the fake
// claude in two projects and quits as the program does; the second half runs
// in a new process over the same home and user defaults, finds the same
// conversations, rows, engine sessions and selection, and resumes the stored
// session with the next turn.

#include "tests/app/Registry/RegistryFixture.h"

#include "core/Sessions/SessionArchive.h"
#include "core/System/ChildProcess.h"

#include <QCoreApplication>
#include <QFile>

using namespace mirovanti;
using namespace mirovanti::test;

using RegistryRestart = RegistryFixture;

namespace {

// Names the file that tells the second half what the first half left.
const char* const restartPlanVariable = "MIROVANTI_RESTART_PLAN";

// Both halves describe a conversation through this function, so the two descriptions compare field
// by field. Each row becomes its kind and text joined by a colon, such as "user:Again".
Json restartConversation(const HarnessSession& session)
{
    Json rows = Json::array();
    for (const HarnessItem& row : session.items())
        rows.push_back((toString(row.kind()) + ":" + row.text()).toStdString());
    Json entry = {{"id", session.id}, {"rows", rows}};
    // The key is left out when there is no engine session; the second half picks the conversations
    // to resume by its presence.
    if (session.claudeSessionID())
        entry["session"] = *session.claudeSessionID();
    return entry;
}

// Needs a project that has a selected conversation, since the selection is dereferenced unchecked.
Json restartProject(const Project& project)
{
    Json conversations = Json::array();
    for (const HarnessSession* session : HarnessSession::conversations(project.id))
        conversations.push_back(restartConversation(*session));
    return {{"id", project.id},
            {"name", project.name},
            {"path", project.path},
            {"selected", *HarnessSession::selectedThreadID(project.id)},
            {"conversations", conversations}};
}

} // namespace

TEST_F(RegistryRestart, ConversationsComeBackAndResumeTheirSessions)
{
    const Project alpha = localProject("alpha");
    const Project beta = localProject("beta");
    HarnessSession& first = HarnessSession::session(alpha);
    HarnessSession& other = HarnessSession::session(beta);
    first.send("Hello alpha", false, false);
    other.send("Hello beta", false, false);
    ASSERT_TRUE(waitUntil([&] { return idle(first) && first.hasEndedTurn() && idle(other) && other.hasEndedTurn(); }));
    ASSERT_TRUE(first.claudeSessionID() && other.claudeSessionID());
    // Opened after the turns and never sent to, so it has no engine session. Alpha thus stores two
    // conversations, of which one can be resumed, and the new one is the selected one.
    HarnessSession& second = HarnessSession::open(alpha, std::nullopt, true);
    second.setName("Second");
    // Written down while the conversations are still open, before the quit below closes them.
    const Json plan = Json::array({restartProject(alpha), restartProject(beta)});

    // The quit: pending passes run, engines stop, every archive reaches the disk.
    HarnessSession::closeAll();
    SessionArchive::flushAll();
    // The second half reads the defaults from another process, so they must be written out before
    // it starts.
    Defaults::standard().sync();
    stopEngines(BrisentaAgent::shared());

    const QString planPath = dir.path() + "/restart-plan.json";
    QFile planFile(planPath);
    ASSERT_TRUE(planFile.open(QIODevice::WriteOnly));
    planFile.write(dumpJson(plan));
    // Closing writes out what the file still buffers; the child opens the plan by its path.
    planFile.close();
    QFile output(dir.path() + "/second-run.log");
    ASSERT_TRUE(output.open(QIODevice::WriteOnly));
    ChildProcess::Options options;
    options.executable = QCoreApplication::applicationFilePath();
    // The child is this same test program, limited to the second half. Without the filter it would
    // run this test again and start another child.
    options.arguments = {"--gtest_filter=RegistryRestart.SecondRun"};
    options.environment = ChildProcess::currentEnvironment();
    // Hands on this run's home, so that the child finds the archives written here.
    options.environment.insert("MIROVANTI_TEST_HOME", home());
    options.environment.insert(restartPlanVariable, planPath);
    options.stdoutMode = ChildProcess::Stdio::descriptor(output.handle());
    // Both streams end up in one log, which is printed when a check fails.
    options.stderrMode = ChildProcess::Stdio::toStdout();
    auto secondRun = ChildProcess::start(options);
    ASSERT_TRUE(secondRun->waitForFinished(120000));
    output.close();
    QFile log(output.fileName());
    log.open(QIODevice::ReadOnly);
    const QByteArray printed = log.readAll();
    EXPECT_EQ(secondRun->exitStatus(), (ChildProcess::ExitStatus {false, 0})) << printed.toStdString();
    // A skipped test exits with 0 too, so the status alone is not enough. If the plan variable did
    // not arrive, the child would report no passed test and this line would catch it.
    EXPECT_TRUE(printed.contains("[  PASSED  ] 1 test")) << printed.toStdString();
}

// The second half, run only by the first.
TEST_F(RegistryRestart, SecondRun)
{
    const QString planPath = qEnvironmentVariable(restartPlanVariable);
    if (planPath.isEmpty())
        GTEST_SKIP() << "the second half of a restart runs in the process its first half starts";
    QFile planFile(planPath);
    ASSERT_TRUE(planFile.open(QIODevice::ReadOnly));
    const Json plan = parseJson(planFile.readAll());

    std::vector<std::pair<HarnessSession*, QString>> resumed;
    for (const Json& stored : plan) {
        Project project;
        // The project is rebuilt from the plan with its old id, as the stored conversations are
        // found by that id.
        project.id = *parseUuid(QString::fromStdString(stored["id"]));
        project.name = QString::fromStdString(stored["name"]);
        project.path = QString::fromStdString(stored["path"]);
        const std::vector<HarnessSession*> sessions = HarnessSession::sessions(project);
        const Json& conversations = stored["conversations"];
        // Stops before the loop below, which uses one index for both lists.
        ASSERT_EQ(sessions.size(), conversations.size()) << project.name.toStdString();
        for (std::size_t index = 0; index < sessions.size(); ++index) {
            const HarnessSession& session = *sessions[index];
            const Json again = restartConversation(session);
            EXPECT_EQ(again["id"], conversations[index]["id"]);
            EXPECT_EQ(again["rows"], conversations[index]["rows"]) << project.name.toStdString();
            // A missing session counts as empty text on both sides, so two conversations without
            // one agree.
            EXPECT_EQ(again.value("session", ""), conversations[index].value("session", ""));
            if (conversations[index].contains("session"))
                resumed.emplace_back(sessions[index], QString::fromStdString(conversations[index]["session"]));
        }
        EXPECT_EQ(uuidText(*HarnessSession::selectedThreadID(project.id)).toStdString(), stored["selected"].get<std::string>());
    }
    EXPECT_EQ(HarnessSession::thread(*parseUuid(QString::fromStdString(plan[0]["selected"])))->name(), "Second");

    // The next turn of each resumes the engine session it had.
    ASSERT_EQ(resumed.size(), 2u);
    for (const auto& [session, id] : resumed)
        session->send("Again", false, false);
    // A conversation may be idle before its turn has run, so the last turn must also be completed.
    // Reading the last turn relies on the sends above having queued one.
    ASSERT_TRUE(waitUntil([&] {
        return std::all_of(resumed.begin(), resumed.end(), [](const auto& entry) {
            return idle(*entry.first) && entry.first->queue().turns().back().state == EngineTurn::State::completed;
        });
    }));
    QStringList resumedIDs;
    // Gathers the word after each --resume flag. The bounds check covers both a start without the
    // flag, where the index is -1, and a flag that is the last word.
    for (const Json& start : starts()) {
        const QStringList arguments = argv(start);
        const qsizetype flag = arguments.indexOf("--resume");
        if (flag >= 0 && flag + 1 < arguments.size())
            resumedIDs << arguments[flag + 1];
    }
    for (const auto& [session, id] : resumed) {
        EXPECT_TRUE(resumedIDs.contains(id)) << id.toStdString();
        EXPECT_EQ(session->claudeSessionID(), id);
        // The first two rows are the turn from before the restart; what is left is the new one.
        EXPECT_EQ(rows(*session).mid(2), (QStringList {"user:Again", "assistant:ok"}));
    }
}
