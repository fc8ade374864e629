// The real claude and codex behind the conversation object: turns enter its
// journal, reach the CLI through the shared broker and settle, with the
// model API stand-in answering. The CLIs get the stand-in's address the way
// the application gives an engine its account: through the environment hooks.

#include "app/Agent/AppEngineHooks.h"
#include "core/Brisenta/BrisentaAgent.h"
#include "core/Brisenta/FoundationEngineLauncher.h"
#include "app/Editor/EditorDocument.h"
#include "app/Editor/EditorRegistry.h"
#include "app/Harness/Phone/HarnessBridge.h"
#include "app/Harness/Session/HarnessSession.h"
#include "app/PhoneAPI/PhoneChatStore.h"
#include "app/PhoneAPI/PhoneTranscriptRestore.h"
#include "app/Remote/PhoneAuth.h"
#include "app/Remote/PhoneServer.h"
#include "app/Remote/PushCenter.h"
#include "app/Engines/EngineAvailability.h"
#include "app/Models/EngineStatus.h"
#include "app/Models/EngineProfiles.h"
#include "tests/app/Editor/EditorDocumentWaits.h"
#include "tests/support/ModelStandIn.h"
#include "tests/support/SignedInEngines.h"
#include "tests/support/RealPeer.h"
#include "core/Session/SessionCore.h"
#include "app/Store/ProjectStore.h"
#include "app/Trajectory/TrajectoryStore.h"
#include "tests/support/TestEnvironment.h"
#include "tests/app/PhoneAPI/HeldPushCenter.h"
#include "app/Views/Transcript/FoldedLine.h"
#include "app/Views/Transcript/HarnessChatView.h"
#include "app/Views/Composer/HarnessComposer.h"
#include "app/Views/Composer/HarnessComposerEditor.h"
#include "app/Views/SessionPane/HarnessPaneView.h"
#include "app/Views/SessionPane/HarnessThreadView.h"
#include "app/Views/Transcript/TranscriptTurns.h"
#include "app/Views/ThreadPanels/HarnessThreadCard.h"
#include "app/Views/ThreadPanels/HarnessThreadChat.h"
#include "app/Views/ThreadPanels/PanelScopeTabs.h"
#include "app/Views/ThreadPanels/ThreadPanel.h"
#include "app/Views/AgentLibrary/AgentLibraryPanel.h"
#include "app/Views/AgentLibrary/AgentList.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;
using State = EngineTurn::State;
using Source = TrajectoryEvent::Source;

namespace {

QStringList previewsOf(const std::vector<TrajectoryEvent>& events)
{
    QStringList out;
    for (const TrajectoryEvent& event : events)
        out << toString(event.source) + ": " + event.preview;
    return out;
}

// A real CLI's turn is awaited this long at most: with every core busy it takes many times its quiet 8 s.
constexpr int realTurnLimit = 120000;

class HarnessPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        isolateRealPeers();
        auto launcher = std::make_shared<FoundationEngineLauncher>();
        launcher->terminationGrace = 1.0;
        BrisentaAgent::shared().setLauncher(launcher);
        BrisentaAgent::shared().terminationGrace = 1.0;
        // The folder has to exist before a launch, since it is the conversation's working folder
        // and several tests put files in it first.
        QDir().mkpath(project());
    }

    void TearDown() override
    {
        // Every line the real CLI printed was one the decoders know.
        for (const auto& session : sessions) {
            // Looks at the conversations in `sessions`; those owned by a pane or by the
            // HarnessSession registry are not in this list.
            const SessionCore& core = session->core();
            const QStringList unknown = (core.claudeDiagnostics() + core.codexDiagnostics()).values();
            EXPECT_TRUE(unknown.isEmpty()) << unknown.join(QLatin1Char('\n')).toStdString();
        }
        sessions.clear();
        BrisentaAgent::shared().terminateAll();
        BrisentaAgent::environmentHooks() = EngineEnvironmentHooks {};
        standIn.reset();
        EXPECT_TRUE(leftoversGone()) << leftoverProcesses().size() << " processes outlived the test";
    }

    QString project() const { return home() + QStringLiteral("/project"); }

    [[nodiscard]] bool script(const Json& replies)
    {
        standIn = std::make_unique<ModelStandIn>(replies);
        return standIn->port() != 0;
    }

    // The vector holds pointers, so the returned reference stays valid when later conversations
    // make the vector grow. It dies with `sessions.clear()` in TearDown.
    HarnessSession& make()
    {
        sessions.push_back(std::make_unique<HarnessSession>(QUuid::createUuid(), project(), QUuid::createUuid()));
        return *sessions.back();
    }

    // Every claude launch gets the stand-in as its account, as the
    // application gives an engine its account: through the environment hooks.
    void routeClaudeToStandIn(const QString& cli)
    {
        const SpawnArgs launch = claudeLaunch(cli, project(), standIn->url());
        // Captures `launch` by value because the hook runs later, at the launch itself. The
        // address and token are optionals dereferenced without a check, which relies on
        // `claudeLaunch` having been given an address.
        BrisentaAgent::environmentHooks().claude = [launch](const auto&, const auto&, Environment& environment) {
            environment.insert(launch.extraEnvironment);
            environment.insert(QStringLiteral("ANTHROPIC_BASE_URL"), *launch.baseURL);
            environment.insert(QStringLiteral("ANTHROPIC_AUTH_TOKEN"), *launch.authToken);
        };
    }

    // A conversation on `cli` whose account is the stand-in.
    HarnessSession& makeClaude(const QString& cli)
    {
        routeClaudeToStandIn(cli);
        HarnessSession& session = make();
        session.claudeCommand = cli;
        return session;
    }

    // True once the conversation is idle, nothing waits in its queue and the journal holds exactly
    // `turns` turns, none of them queued or sent. The count covers the whole conversation: 1 after
    // the first message, 2 after the second. It also keeps the wait from passing before a new turn
    // is recorded. Failed and cancelled turns count as settled, so callers check `states` for the
    // outcome.
    static bool settled(HarnessSession& session, std::size_t turns)
    {
        if (session.isBusy() || !session.queuedTurns().empty() || session.queue().turns().size() != turns)
            return false;
        const auto& all = session.queue().turns();
        return std::none_of(all.begin(), all.end(),
            [](const EngineTurn& turn) { return turn.state == State::queued || turn.state == State::sent; });
    }

    static std::vector<State> states(HarnessSession& session)
    {
        std::vector<State> out;
        for (const EngineTurn& turn : session.queue().turns())
            out.push_back(turn.state);
        return out;
    }

    // Rows as "kind:text", tools as "tool:name:result".
    static QStringList rows(const HarnessSession& session)
    {
        // One string per row in display order, so tests can address rows by position. A turn with
        // one tool call gives three: the user's text, the tool with its result, and the reply.
        QStringList out;
        for (const HarnessItem& row : session.items())
            out << (row.kind() == HarnessItem::Kind::tool ? "tool:" + row.name() + ":" + row.result()
                                                          : toString(row.kind()) + ":" + row.text());
        return out;
    }

    std::unique_ptr<ModelStandIn> standIn;
    std::vector<std::unique_ptr<HarnessSession>> sessions;
};

TEST_F(HarnessPeer, ClaudeTurnsSettleAndAnInterruptEndsOneAsCancelled)
{
    const QString cli = realPeerCLI(QStringLiteral("claude"));
    if (cli.isEmpty())
        SKIP_MISSING(realPeerMissing(QStringLiteral("claude")));
    // The shell works out $((6*7)), so "tool-ran-42" in a tool result proves the command ran,
    // since the command's own text holds no 42. The third reply is long and delayed between
    // chunks, which leaves time to interrupt it halfway.
    ASSERT_TRUE(script(Json::array(
        { { { "tool",
              { { "name", "Bash" },
                  { "input", { { "command", "echo tool-ran-$((6*7))" }, { "description", "Print it" } } } } } },
            { { "text", "It printed tool-ran-42." } },
            { { "text", QStringLiteral("slow words ").repeated(12).toStdString() }, { "chunk_delay", 1.0 } },
            { { "text", "After the stop." } } })));
    HarnessSession& session = makeClaude(cli);

    session.send("Run the tool", false, false);
    ASSERT_TRUE(waitUntil([&] { return settled(session, 1); }, realTurnLimit)) << rows(session).join('\n').toStdString();
    EXPECT_EQ(states(session), std::vector { State::completed });
    EXPECT_EQ(rows(session),
        (QStringList { "user:Run the tool", "tool:Bash:tool-ran-42", "assistant:It printed tool-ran-42." }));
    // Kept for comparison after the interrupt, where the same process should still be serving the
    // conversation.
    const auto process = session.processID();
    ASSERT_TRUE(process);

    session.send("Talk slowly", false, false);
    // The reply's words have begun to arrive. Its row comes empty at the block's start, and an interrupt
    // before the first words can leave claude nothing to keep: it abandons the block, and the row goes.
    ASSERT_TRUE(waitUntil([&] {
        // Rows 0 to 2 belong to the first turn, row 3 is the new message and row 4 the reply being
        // written.
        const QStringList shown = rows(session);
        return shown.size() == 5 && shown[4].startsWith("assistant:slow words");
    }, 30000)) << rows(session).join('\n').toStdString();
    session.interrupt();
    // `settled` accepts a cancelled turn, so this passes once the interrupt has ended the second
    // one. The limit is shorter than for a full turn because no further reply is awaited.
    ASSERT_TRUE(waitUntil([&] { return settled(session, 2); }, 15000)) << rows(session).join('\n').toStdString();
    EXPECT_EQ(states(session), (std::vector { State::completed, State::cancelled }));
    // Skips the first turn's three rows. What remains is the message, the part of the reply that
    // had arrived, and the note that marks the stop.
    const QStringList stopped = rows(session).mid(3);
    ASSERT_EQ(stopped.size(), 3) << stopped.join('\n').toStdString();
    EXPECT_EQ(stopped[0], "user:Talk slowly");
    EXPECT_TRUE(stopped[1].startsWith("assistant:slow words")) << stopped[1].toStdString();
    EXPECT_EQ(stopped[2], "note:Stopped");

    // The same process takes the next turn, with the whole conversation.
    session.send("Again", false, false);
    ASSERT_TRUE(waitUntil([&] { return settled(session, 3); }, realTurnLimit)) << rows(session).join('\n').toStdString();
    EXPECT_EQ(states(session), (std::vector { State::completed, State::cancelled, State::completed }));
    // Three rows from the tool turn and three from the stopped one come before this, so the third
    // turn starts at row 6.
    EXPECT_EQ(rows(session).mid(6), (QStringList { "user:Again", "assistant:After the stop." }));
    EXPECT_EQ(session.processID(), process);
    const auto requests = standIn->conversationRequests(QStringLiteral("/v1/messages"));
    // The tool turn takes two requests, one that receives the call and one that carries its result
    // back. The stopped turn and the last one take one each, which makes four, and index 3 is the
    // last turn's request.
    ASSERT_EQ(requests.size(), 4u);
    const QString last = QString::fromStdString(requests[3].at("body").at("messages").dump());
    // The interrupted message is among these texts: a cancelled turn stays in the history the
    // model is given.
    for (const char* text : { "Run the tool", "tool-ran-42", "Talk slowly", "Again" })
        EXPECT_TRUE(last.contains(text)) << text;
}

TEST_F(HarnessPeer, ClaudeAsksTheToolChoiceHookBeforeAShellCommand)
{
    const QString cli = realPeerCLI(QStringLiteral("claude"));
    if (cli.isEmpty())
        SKIP_MISSING(realPeerMissing(QStringLiteral("claude")));
    QFile notes(project() + QStringLiteral("/notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    // These words stand in the file and not in the prompt or the script, so finding them in a
    // request shows that `cat` really ran.
    notes.write("remember the milk\n");
    notes.close();
    // A command that would hold the conversation, then a shell read of a file.
    ASSERT_TRUE(script(Json::parse(R"([
        {"tool": {"name": "Bash", "input": {"command": "sleep 60 && make", "description": "Wait, then build"}}},
        {"tool": {"name": "Bash", "input": {"command": "cat notes.txt", "description": "Read the notes"}}},
        {"text": "Read them."}])")));
    HarnessSession& session = makeClaude(cli);

    session.send("Build it and read the notes", false, false);
    // The scripted `sleep 60 && make` is refused rather than run, so the turn goes straight on to
    // the second command.
    ASSERT_TRUE(waitUntil([&] { return settled(session, 1); }, realTurnLimit)) << rows(session).join('\n').toStdString();
    EXPECT_EQ(states(session), std::vector { State::completed });
    const auto requests = standIn->conversationRequests(QStringLiteral("/v1/messages"));
    // One request per scripted reply: the prompt, then the result of the refused command, then the
    // result of the read. The checks below use indexes 1 and 2 for those two results.
    ASSERT_EQ(requests.size(), 3u) << rows(session).join('\n').toStdString();
    // The refusal came back to the model as the tool's result, and the read went through with the advice.
    const QString refused = QString::fromStdString(requests[1].at("body").at("messages").dump());
    EXPECT_TRUE(refused.contains("This waits for something that is not ready yet")) << refused.toStdString();
    const QString read = QString::fromStdString(requests[2].at("body").at("messages").dump());
    EXPECT_TRUE(read.contains("remember the milk")) << read.toStdString();
    EXPECT_TRUE(read.contains("Prefer the Read tool when available")) << read.toStdString();
}

TEST_F(HarnessPeer, ClaudeRewritingAnOpenFileReloadsACleanBufferAndConflictsWithEdits)
{
    const QString cli = realPeerCLI(QStringLiteral("claude"));
    if (cli.isEmpty())
        SKIP_MISSING(realPeerMissing(QStringLiteral("claude")));
    const QString cleanPath = project() + QStringLiteral("/clean.txt");
    const QString editedPath = project() + QStringLiteral("/edited.txt");
    for (const QString& path : {cleanPath, editedPath}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("before\n");
        file.close();
        // Setting a file time needs an open file, hence the second open. With the time moved back
        // a minute, the CLI's rewrite gets a clearly different modification time even where the
        // file system keeps coarse times.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
    }
    EditorDocument& clean = test::loaded(EditorRegistry::shared().open(cleanPath));
    EditorDocument& edited = test::loaded(EditorRegistry::shared().open(editedPath));
    // Gives this buffer an unsaved edit while the other stays clean, which is the one difference
    // between the two files before the CLI rewrites both.
    edited.setText(QStringLiteral("mine\n"));
    // Both documents are open by now, so the watch starts with their state from before the
    // rewrite.
    EditorRegistry::shared().startWatching();
    ASSERT_TRUE(script(Json::parse(R"([
        {"tool": {"name": "Bash", "input": {"command": "echo after > clean.txt && echo theirs > edited.txt",
                                            "description": "Rewrite the files"}}},
        {"text": "Rewritten."}])")));
    HarnessSession& session = makeClaude(cli);

    session.send("Rewrite the files", false, false);
    ASSERT_TRUE(waitUntil([&] { return settled(session, 1); }, realTurnLimit)) << rows(session).join('\n').toStdString();
    // The registry's 2-second check: a clean buffer shows the new text.
    EXPECT_TRUE(waitUntil([&] { return clean.text() == QStringLiteral("after\n"); })) << clean.text().toStdString();
    // The edited buffer must report the conflict and keep its own text, unlike the clean one,
    // which takes the new text from disk.
    EXPECT_TRUE(waitUntil([&] { return edited.conflictsWithDisk(); }));
    EXPECT_EQ(edited.text(), QStringLiteral("mine\n"));
    // Saving over a conflict is refused, and the read below confirms that the file still holds
    // what the command wrote.
    EXPECT_FALSE(test::saveAndWait(edited));
    QFile theirs(editedPath);
    ASSERT_TRUE(theirs.open(QIODevice::ReadOnly));
    EXPECT_EQ(theirs.readAll(), QByteArray("theirs\n"));
    // The registry is shared by the whole process, so the documents would otherwise stay open for
    // later tests.
    EditorRegistry::shared().close(cleanPath);
    EditorRegistry::shared().close(editedPath);
}

TEST_F(HarnessPeer, CodexTurnsResumeTheThread)
{
    const QString cli = realPeerCLI(QStringLiteral("codex"));
    if (cli.isEmpty())
        SKIP_MISSING(realPeerMissing(QStringLiteral("codex")));
    // The first turn uses one reply. The second uses two, the command call and the words after its
    // result.
    ASSERT_TRUE(script(Json::array({ { { "text", "Codex here." } },
        { { "tool", { { "name", "exec_command" }, { "input", { { "cmd", "echo codex-ran-$((6*7))" } } } } } },
        { { "text", "It printed codex-ran-42." } } })));
    // codex keeps helper files in its home, never under the system temporary folder.
    QTemporaryDir codexHome(QStringLiteral(MIROVANTI_BINARY_DIR "/realpeer/codex-home-XXXXXX"));
    ASSERT_TRUE(codexHome.isValid());
    // The conversation passes no provider of its own: the stand-in is the
    // account's configured one.
    const SpawnArgs launch = codexLaunch(cli, project(), codexHome.path(), standIn->url());
    QFile config(codexHome.filePath(QStringLiteral("config.toml")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    for (const QString& entry : launch.codexMCPConfig)
        config.write(entry.toUtf8() + "\n");
    config.close();
    // Passes the launch's extra environment alone. Unlike the claude hook, it adds no address or
    // token, since the provider comes from the configuration file.
    BrisentaAgent::environmentHooks().codex
        = [launch](const auto&, const auto&, Environment& environment) { environment.insert(launch.extraEnvironment); };
    HarnessSession& session = make();
    session.codexCommand = cli;
    // Puts the conversation on codex, with the model name that `codexLaunch` chose, so that it
    // matches the configuration just written.
    session.roleOverride = ThreadRole { HarnessProvider::codex, *launch.model, QString() };

    session.send("Say hi", false, false);
    ASSERT_TRUE(waitUntil([&] { return settled(session, 1); }, realTurnLimit)) << rows(session).join('\n').toStdString();
    // Kept to show later that the second message continued this thread instead of opening a new
    // one.
    const auto thread = session.codexThreadID();
    ASSERT_TRUE(thread);
    session.send("Run the command", false, false);
    ASSERT_TRUE(waitUntil([&] { return settled(session, 2); }, realTurnLimit)) << rows(session).join('\n').toStdString();

    EXPECT_EQ(states(session), (std::vector { State::completed, State::completed }));
    EXPECT_EQ(session.codexThreadID(), thread);
    // Keeps the spoken rows and the tool row, so that notes or other kinds of row do not affect
    // the comparison. The command's result keeps its final newline here, whereas the claude rows
    // above show theirs without one.
    const QStringList shown = rows(session).filter(QRegularExpression("^(user|assistant|tool):"));
    EXPECT_EQ(shown,
        (QStringList { "user:Say hi", "assistant:Codex here.", "user:Run the command", "tool:Bash:codex-ran-42\n",
            "assistant:It printed codex-ran-42." }));
    const auto requests = standIn->conversationRequests(QStringLiteral("/v1/responses"));
    // One request for the first turn and two for the second. Index 1 therefore opens the second
    // turn, and the first reply inside its input shows that the history was resumed.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_TRUE(QString::fromStdString(requests[1].at("body").at("input").dump()).contains("Codex here."));
}

TEST_F(HarnessPeer, ClaudeWithoutCredentialsFailsTheTurnAndSettles)
{
    const QString cli = realPeerCLI(QStringLiteral("claude"));
    if (cli.isEmpty())
        SKIP_MISSING(realPeerMissing(QStringLiteral("claude")));
    // No stand-in and no token: only what every claude launch gets.
    const SpawnArgs launch = claudeLaunch(cli, project(), std::nullopt);
    BrisentaAgent::environmentHooks().claude
        = [launch](const auto&, const auto&, Environment& environment) { environment.insert(launch.extraEnvironment); };
    HarnessSession& session = make();
    session.claudeCommand = cli;

    session.send("Hello", false, false);
    // A failed turn is settled too, so this wait ends on the sign-in error and the next line
    // checks that it did fail.
    ASSERT_TRUE(waitUntil([&] { return settled(session, 1); }, realTurnLimit)) << rows(session).join('\n').toStdString();
    EXPECT_EQ(states(session), std::vector { State::failed });
    // claude's own words for the failed call are the turn's error.
    EXPECT_EQ(rows(session),
        (QStringList { "user:Hello", "note:Not signed in — sign in to the CLI, then send again: Not logged in · Please run /login" }));
    // The failure has to show in three places: the turn's state, an error row at the end of the
    // conversation, and the engine phase.
    EXPECT_TRUE(session.items().back().isError());
    EXPECT_EQ(session.enginePhase(), SessionEnginePhase::failed);
}

// A conversation launched under a named account runs claude on that
// account's home: its settings there hold the stand-in's address and the
// account's own credential, and nothing else gives claude either.
TEST_F(HarnessPeer, ClaudeRunsOnTheSettingsOfTheConversationsAccount)
{
    const QString cli = realPeerCLI(QStringLiteral("claude"));
    if (cli.isEmpty())
        SKIP_MISSING(realPeerMissing(QStringLiteral("claude")));
    ASSERT_TRUE(script(Json::array({ { { "text", "Working for the work account." } } })));
    // The profile must exist before its settings can be written, because `resolvedDirectory`
    // supplies the folder they go in.
    const EngineProfile work = *ClaudeProfiles::shared().addProfile(QStringLiteral("Work"));
    QFile settings(*work.resolvedDirectory() + QStringLiteral("/settings.json"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(dumpJson({ { "env",
        { { "ANTHROPIC_BASE_URL", standIn->url() }, { "ANTHROPIC_AUTH_TOKEN", "work-account-token" } } } }));
    settings.close();
    const SpawnArgs launch = claudeLaunch(cli, project(), std::nullopt);
    // The account reaches claude through the application's hooks.
    AppEngineHooks::install();
    // The capture copies the hook that `install` has just set before the assignment replaces it,
    // so `install` must come first. At launch the copied hook applies the account, then the extra
    // environment is added. Without that call the profile's settings would not reach claude.
    BrisentaAgent::environmentHooks().claude = [launch, account = BrisentaAgent::environmentHooks().claude](
                                                   const auto& profile, const auto& folder, Environment& environment) {
        account(profile, folder, environment);
        environment.insert(launch.extraEnvironment);
    };
    HarnessSession& session = make();
    session.claudeCommand = cli;
    // Ties the launch to the new profile through `work.id`; the conversation would otherwise have
    // nothing that names this account.
    session.launchSelection = EngineAvailability::Selection { { HarnessProvider::claude, "sonnet", {} }, work.id };

    session.send("Who am I working for?", false, false);
    ASSERT_TRUE(waitUntil([&] { return settled(session, 1); }, realTurnLimit)) << rows(session).join('\n').toStdString();
    EXPECT_EQ(states(session), std::vector { State::completed });
    EXPECT_EQ(rows(session), (QStringList { "user:Who am I working for?", "assistant:Working for the work account." }));
    const auto requests = standIn->conversationRequests(QStringLiteral("/v1/messages"));
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].at("credential"), "Bearer work-account-token");
}

} // namespace

TEST_F(HarnessPeer, ClaudeCompactsItsOwnContextOnACompactTurn)
{
    const QString cli = realPeerCLI(QStringLiteral("claude"));
    if (cli.isEmpty())
        SKIP_MISSING(realPeerMissing(QStringLiteral("claude")));
    // The first reply answers the turn, the second is the summary Claude Code asks the model for.
    ASSERT_TRUE(script(Json::parse(R"([{"text": "Noted: the parser comes first."},
                                       {"text": "Summary: the person wants the parser ported first."}])")));
    HarnessSession& session = makeClaude(cli);
    session.send("Port the parser first", false, false);
    ASSERT_TRUE(waitUntil([&] { return settled(session, 1); }, realTurnLimit)) << rows(session).join('\n').toStdString();
    // Compaction works on an existing claude session, so the first turn must have left a session
    // identifier.
    ASSERT_TRUE(session.claudeSessionID());

    QFuture<EngineCompactOutcome> compaction = session.compactEngineContext(EngineCompactStrategy::native);
    // Polls the future instead of asking for its result at once, because `QFuture::result` blocks
    // until the future finishes and would hold this thread's event loop meanwhile.
    ASSERT_TRUE(waitUntil([&] { return compaction.isFinished(); }, 60000)) << rows(session).join('\n').toStdString();
    EXPECT_EQ(compaction.result(), (EngineCompactOutcome {EngineCompactOutcome::Kind::compacted, {}}));
    // The real CLI takes the bare command as its own: it compacts natively,
    // asking the model for the summary, and keeps its session.
    EXPECT_TRUE(rows(session).contains("context:<compact-request>/compact</compact-request>"));
    EXPECT_EQ(rows(session).last(), "note:Claude Code compacted its context") << rows(session).join('\n').toStdString();
    EXPECT_TRUE(session.claudeSessionID());
    const auto requests = standIn->conversationRequests(QStringLiteral("/v1/messages"));
    // At least two, not exactly two: the first turn makes one request and the summary another, and
    // the CLI is free to make more.
    ASSERT_GE(requests.size(), 2u) << "the compaction asked the model";
    // The last request has to carry the earlier message, since a summary can be made only from the
    // conversation itself.
    EXPECT_TRUE(QString::fromStdString(requests.back().at("body").dump()).contains("Port the parser first"));
}

// The session pane over the real claude: a message typed into the pane's
// box runs a tool turn, and the transcript shows the tool's folded line and
// the reply.
TEST_F(HarnessPeer, AToolTurnTypedInTheSessionPaneShowsItsFoldedLineAndTheReply)
{
    const QString cli = realPeerCLI(QStringLiteral("claude"));
    if (cli.isEmpty())
        SKIP_MISSING(realPeerMissing(QStringLiteral("claude")));
    ASSERT_TRUE(script(Json::parse(R"json([
        {"tool": {"name": "Bash", "input": {"command": "echo pane-ran-$((6*7))", "description": "Print the answer"}}},
        {"text": "The command printed pane-ran-42."}])json")));
    // The pane creates its own conversation rather than taking one from `make`, so the hook is set
    // separately and the command further down, before the first message.
    routeClaudeToStandIn(cli);
    // Declared before the store and the pane so that it is destroyed after them, as the store's
    // file lives in this folder.
    QTemporaryDir storeFolder;
    ProjectStore store(storeFolder.filePath(QStringLiteral("projects.json")));
    Project peer;
    peer.id = QUuid::createUuid();
    peer.name = QStringLiteral("Peer");
    peer.path = project();
    store.setProjects({peer});
    auto pane = std::make_unique<HarnessPaneView>(store, peer, nullptr);
    pane->resize(1320, 800);
    pane->show();
    QApplication::setActiveWindow(pane.get());
    QApplication::processEvents();
    HarnessThreadView& thread = *pane->threadView();
    HarnessSession& session = *thread.session();
    session.claudeCommand = cli;

    // Types through the real editor and sends with Return, so the composer is tested too and
    // nothing calls `send` directly.
    QTest::keyClicks(thread.composer()->editor(), QStringLiteral("Run the answer"));
    QTest::keyClick(thread.composer()->editor(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return settled(session, 1); }, realTurnLimit)) << rows(session).join('\n').toStdString();
    ASSERT_TRUE(thread.chatView());
    HarnessChatView& chat = *thread.chatView();
    // Brings the chat's rows up to date before they are read, since the conversation can settle
    // before the view has drawn its last changes.
    chat.flush();
    FoldedLine* tool = nullptr;
    QString reply;
    // Walks the rows and keeps the last folded line and the last reply found. A key may have no
    // widget, and such rows are passed over.
    for (const QString& key : chat.rowKeys()) {
        QWidget* row = chat.rowWidget(key);
        if (!row)
            continue;
        if (auto* line = row->findChild<FoldedLine*>())
            tool = line;
        // The row may be the AssistantTurn itself or may contain it. `findChild` searches
        // descendants and not the widget it is called on, so the cast is tried first.
        auto* turn = qobject_cast<AssistantTurn*>(row);
        if (!turn)
            turn = row->findChild<AssistantTurn*>();
        if (turn)
            reply = turn->text();
    }
    ASSERT_TRUE(tool) << chat.rowKeys().join(", ").toStdString();
    EXPECT_EQ(tool->model().header().title, "Bash");
    // The folded line shows the command as it was written, before the shell expands it, so the
    // check stops at "pane-ran-". The number 42 appears in the tool's result, checked below.
    EXPECT_TRUE(tool->model().header().step.value_or(QString()).contains("echo pane-ran-"));
    EXPECT_EQ(reply, "The command printed pane-ran-42.");
    EXPECT_EQ(rows(session), (QStringList {"user:Run the answer", "tool:Bash:pane-ran-42",
                                           "assistant:The command printed pane-ran-42."}));
    // The pane goes before the conversations because its views still refer to them.
    pane.reset();
    HarnessSession::closeAll();
}

// A side thread whose Claude session the real claude wrote: opened idle and
// empty in the side threads panel, its chat reads the session's transcript
// back into the rows the live conversation showed, and a message typed there
// resumes that session, so the model hears the earlier turn again.
TEST_F(HarnessPeer, AnIdleSideThreadFillsFromItsClaudeSessionAndResumesItFromThePanel)
{
    const QString cli = realPeerCLI(QStringLiteral("claude"));
    if (cli.isEmpty())
        SKIP_MISSING(realPeerMissing(QStringLiteral("claude")));
    ASSERT_TRUE(script(Json::parse(R"([{"text": "It returns a syntax tree."},
                                       {"text": "Yes, and it keeps the tokens."}])")));
    routeClaudeToStandIn(cli);
    QTemporaryDir storeFolder;
    ProjectStore store(storeFolder.filePath(QStringLiteral("projects.json")));
    Project peer;
    peer.id = QUuid::createUuid();
    peer.name = QStringLiteral("Peer");
    peer.path = project();
    store.setProjects({peer});
    auto pane = std::make_unique<HarnessPaneView>(store, peer, nullptr);
    pane->resize(1320, 800);
    pane->show();
    QApplication::setActiveWindow(pane.get());
    QApplication::processEvents();

    HarnessSession& thread = pane->newSideThread(true, true);
    // Set between creating the thread and its first message, so that the launch uses the CLI found
    // above.
    thread.claudeCommand = cli;
    thread.send(QStringLiteral("What does the parser return?"), false, false);
    ASSERT_TRUE(waitUntil([&] { return settled(thread, 1); }, realTurnLimit)) << rows(thread).join('\n').toStdString();
    ASSERT_TRUE(thread.claudeSessionID());
    // Keeps user and assistant rows and drops the rest, because a transcript read back from disk
    // need not bring back notes that belonged to the live run.
    const auto spoken = [](const HarnessSession& conversation) {
        QStringList out;
        for (const HarnessItem& row : conversation.items())
            if (row.kind() == HarnessItem::Kind::user || row.kind() == HarnessItem::Kind::assistant)
                out << toString(row.kind()) + ":" + row.text();
        return out;
    };
    // The reference for the test: the rows rebuilt from the transcript must equal this list.
    const QStringList live = spoken(thread);
    ASSERT_EQ(live, (QStringList {"user:What does the parser return?", "assistant:It returns a syntax tree."}));

    // As after a restart without the app's copy: no engine, no rows, the session remembered.
    thread.stop(false);
    // Waits for the engine to be gone before the rows are cleared, so that late output cannot put
    // rows back and pass for a restored transcript.
    ASSERT_TRUE(waitUntil([&] { return !thread.isRunning(); }, 30000));
    thread.setItems({});
    ThreadPanel* side = nullptr;
    // Several panels of this type may be in the pane, and the label picks out the one that lists
    // threads.
    for (ThreadPanel* candidate : pane->findChildren<ThreadPanel*>())
        if (candidate->label() == QLatin1String("Threads"))
            side = candidate;
    ASSERT_TRUE(side);
    // Back to the list, where the idle thread is done, and open again.
    QTest::mouseClick(side->backButton(), Qt::LeftButton);
    // The thread has no running engine now, so its card is looked for under the done tab, where it
    // must be the only one.
    QTest::mouseClick(side->tabs()->done(), Qt::LeftButton);
    ASSERT_EQ(side->cards().size(), 1u);
    QTest::mouseClick(side->cards()[0], Qt::LeftButton);
    ASSERT_TRUE(side->chat());
    ASSERT_EQ(side->chat()->thread(), &thread);
    // Both conditions are needed: a chat that has not begun to load is also not loading, and rows
    // may appear while loading is still under way.
    ASSERT_TRUE(waitUntil([&] { return !side->chat()->isLoading() && !thread.items().empty(); }, 30000));
    EXPECT_EQ(spoken(thread), live);

    QTest::keyClicks(side->chat()->composer()->editor(), QStringLiteral("Does it keep the tokens?"));
    QTest::keyClick(side->chat()->composer()->editor(), Qt::Key_Return);
    // Expects 2 because `setItems` cleared the rows and not the journal, which still counts the
    // first turn.
    ASSERT_TRUE(waitUntil([&] { return settled(thread, 2); }, realTurnLimit)) << rows(thread).join('\n').toStdString();
    EXPECT_EQ(spoken(thread).last(), "assistant:Yes, and it keeps the tokens.");
    const auto requests = standIn->conversationRequests(QStringLiteral("/v1/messages"));
    ASSERT_FALSE(requests.empty());
    // The rows had been cleared, yet the request holds both sides of the first turn, which shows
    // that the CLI resumed its stored session.
    const QString resumed = QString::fromStdString(requests.back().at("body").dump());
    EXPECT_TRUE(resumed.contains("What does the parser return?")) << "the earlier turn goes to the model again";
    EXPECT_TRUE(resumed.contains("It returns a syntax tree."));
    pane.reset();
    HarnessSession::closeAll();
}

TEST_F(HarnessPeer, TheClaudeLogReadsBackForThePhoneAsTheRowsTheConversationShowed)
{
    const QString cli = realPeerCLI(QStringLiteral("claude"));
    if (cli.isEmpty())
        SKIP_MISSING(realPeerMissing(QStringLiteral("claude")));
    ASSERT_TRUE(script(Json::parse(R"([{"text": "It returns a syntax tree."}])")));
    routeClaudeToStandIn(cli);
    Project peer;
    peer.id = QUuid::createUuid();
    peer.name = QStringLiteral("Peer");
    peer.path = project();
    // Handed to the HarnessSession registry instead of `sessions`, so `closeAll` at the end
    // releases it and the fixture does not.
    HarnessSession& conversation = HarnessSession::add(std::make_unique<HarnessSession>(peer.id, peer.path));
    conversation.claudeCommand = cli;
    conversation.send(QStringLiteral("What does the parser return?"), false, false);
    ASSERT_TRUE(waitUntil([&] { return settled(conversation, 1); }, realTurnLimit))
        << rows(conversation).join('\n').toStdString();
    const auto spoken = [](const std::vector<HarnessItem>& items) {
        QStringList out;
        for (const HarnessItem& row : items)
            if (row.kind() == HarnessItem::Kind::user || row.kind() == HarnessItem::Kind::assistant)
                out << toString(row.kind()) + ":" + row.text();
        return out;
    };
    // The rows from the live run, against which both ways of reading the log are compared.
    const QStringList live = spoken(conversation.items());
    ASSERT_EQ(live, (QStringList {"user:What does the parser return?", "assistant:It returns a syntax tree."}));
    // Read while the conversation still has its rows, so this checks the tail reader by itself.
    // The limit of 40 is far above the two rows expected.
    EXPECT_EQ(spoken(PhoneAPI::tailItems(conversation, peer, 40)), live) << "the quick tail of the log";

    // As after a restart without the app's copy: the phone's restore fills it from the log.
    conversation.stop(false);
    ASSERT_TRUE(waitUntil([&] { return !conversation.isRunning(); }, 30000));
    conversation.setItems({});
    // The return value says that a restore was started, not that it is done, so the next line
    // waits for the bridge to finish before the rows are compared.
    ASSERT_TRUE(PhoneAPI::restoreItemsIfNeeded(conversation, peer, PhoneAPI::loadTranscript));
    ASSERT_TRUE(waitUntil([&] { return !HarnessBridge::shared().restoring(conversation.id); }, 30000));
    EXPECT_EQ(spoken(conversation.items()), live);
    HarnessSession::closeAll();
}

TEST_F(HarnessPeer, APhoneChatRunsTheRealClaudeAndResumesItsSession)
{
    const QString cli = realPeerCLI(QStringLiteral("claude"));
    if (cli.isEmpty())
        SKIP_MISSING(realPeerMissing(QStringLiteral("claude")));
    ASSERT_TRUE(script(Json::parse(R"([{"text": "It returns a syntax tree."}, {"text": "Yes, with tokens."}])")));
    routeClaudeToStandIn(cli);
    // Starts from a status that reports claude as missing, then fills in the executable and a
    // signed-in default account, so the phone store finds an engine it can use whatever the
    // machine's real sign-in state is.
    EngineStatus claude = EngineStatus::notInstalled(HarnessProvider::claude);
    claude.executable = cli;
    claude.accounts = { { ClaudeProfiles::defaultProfileIdentifier, EngineStatus::SignIn::yes } };
    // Replaces the process-wide availability, which the last line of this test sets back to the
    // usual signed-in engines.
    EngineAvailability::install(std::make_unique<EngineAvailability>(std::vector<EngineStatus> { claude }));
    Project peer;
    peer.name = QStringLiteral("Peer");
    peer.path = project();
    PhoneAuth auth;
    PhoneServer server(auth, { .port = 0 });
    test::HeldPushCenter push;
    // The callbacks below capture this list, the server and the push centre by reference, so all
    // three are declared before the store and outlive it.
    std::vector<SpawnArgs> started;
    PhoneChatStore store({
        .server = [&]() -> PhoneServer& { return server; },
        .push = [&]() -> PushCenter& { return push; },
        .spawn =
            [&](const SpawnArgs& args, std::function<void(const QString&)> onEvent) {
                // Records the arguments as the store built them, then changes the command on a
                // copy. The checks on session and resume identifiers therefore see what the store
                // asked for.
                started.push_back(args);
                SpawnArgs real = args;
                real.command = cli;
                return BrisentaAgent::shared().spawn(real, std::move(onEvent));
            },
        .stop = [](const QUuid& session) { BrisentaAgent::shared().kill(session, false); },
        .lookupProject = [&](const QUuid& id) { return id == peer.id ? std::optional(peer) : std::nullopt; },
    });
    const QUuid chat = store.create(peer, std::nullopt).id;
    // Leaves out step messages, so the comparison covers what was said and not how the run was
    // reported along the way.
    const auto replies = [&] {
        QStringList out;
        for (const ChatMessage& message : store.conversation(chat)->messages)
            if (message.role != ChatMessage::Role::steps)
                out << toString(message.role) + ":" + message.text;
        return out;
    };
    ASSERT_TRUE(store.send(QStringLiteral("What does the parser return?"), chat));
    // The store has no journal to ask, so the turn counts as over when the chat leaves the running
    // set.
    ASSERT_TRUE(waitUntil([&] { return !store.running().contains(chat); }, realTurnLimit)) << replies().join('\n').toStdString();
    EXPECT_EQ(replies(), (QStringList { "user:What does the parser return?", "assistant:It returns a syntax tree." }));
    // The first spawn must name a session, because the second turn is checked against that same
    // identifier.
    ASSERT_TRUE(started.back().sessionID);
    EXPECT_TRUE(store.conversation(chat)->sessionStarted);

    ASSERT_TRUE(store.send(QStringLiteral("Does it keep the tokens?"), chat));
    ASSERT_TRUE(waitUntil([&] { return !store.running().contains(chat); }, realTurnLimit)) << replies().join('\n').toStdString();
    EXPECT_EQ(replies().last(), "assistant:Yes, with tokens.");
    // Here `front` is the first spawn and `back` the latest. The second turn must resume the
    // identifier that the first one started with.
    EXPECT_EQ(started.back().resume, started.front().sessionID) << "the second turn resumes the same session";
    EXPECT_EQ(store.conversation(chat)->cliSessionID, started.front().sessionID);
    test::installSignedInEngines();
}

TEST_F(HarnessPeer, AProjectAgentRunFromTheLibraryJoinsTheRegistryAndIsBriefedWithItsInstructions)
{
    const QString cli = realPeerCLI(QStringLiteral("claude"));
    if (cli.isEmpty())
        SKIP_MISSING(realPeerMissing(QStringLiteral("claude")));
    ASSERT_TRUE(script(Json::parse(R"([{"text": "The diff looks sound."}])")));
    routeClaudeToStandIn(cli);
    QTemporaryDir storeFolder;
    ProjectStore store(storeFolder.filePath(QStringLiteral("projects.json")));
    Project peer;
    peer.id = QUuid::createUuid();
    peer.name = QStringLiteral("Peer");
    peer.path = project();
    store.setProjects({peer});
    QDir().mkpath(project() + QStringLiteral("/.mirovanti/agents"));
    QFile definition(project() + QStringLiteral("/.mirovanti/agents/reviewer.md"));
    ASSERT_TRUE(definition.open(QIODevice::WriteOnly));
    // The marker AGENT-MARK-7 stands in the body of the definition and nowhere else in this test's
    // input. Finding it in a model request therefore shows that the instructions were sent.
    definition.write("---\nname: Reviewer\nrole: claude/sonnet\nkind: research\n---\n\nSign every review AGENT-MARK-7.\n");
    definition.close();

    // Built after the definition file is written, so that the agent is there to be listed, and
    // exactly one row is expected below.
    AgentLibraryPanel panel({peer, HarnessSession::session(peer).id, {[] { return true; }, [](bool) {}}, nullptr},
                            store);
    panel.resize(420, 600);
    panel.show();
    QApplication::setActiveWindow(&panel);
    QApplication::processEvents();
    QApplication::processEvents();
    ASSERT_EQ(panel.list()->rows().size(), 1u);
    // Clicking the agent's row opens a chat on a draft conversation, which the model then returns
    // from `draft`.
    QTest::mouseClick(panel.list()->rows()[0], Qt::LeftButton);
    QApplication::processEvents();
    QApplication::processEvents();
    HarnessSession* draft = panel.model().draft();
    ASSERT_TRUE(draft);
    ASSERT_TRUE(panel.chat());
    // The draft is not in the registry yet: choosing an agent without writing to it leaves no
    // thread behind.
    EXPECT_FALSE(HarnessSession::thread(draft->id, peer.id));
    // The draft is made by the panel, so its command can be set only now, and it must be set
    // before the message that launches it.
    draft->claudeCommand = cli;

    QTest::keyClicks(panel.chat()->composer()->editor(), QStringLiteral("Review the last change"));
    QTest::keyClick(panel.chat()->composer()->editor(), Qt::Key_Return);
    EXPECT_TRUE(HarnessSession::thread(draft->id, peer.id)) << "the first message registers the thread";
    ASSERT_TRUE(waitUntil([&] { return settled(*draft, 1); }, realTurnLimit)) << rows(*draft).join('\n').toStdString();
    EXPECT_EQ(rows(*draft).last(), "assistant:The diff looks sound.");
    // The registered thread has to be the very same object as the draft, so the pointer stays
    // usable after the first message.
    const std::vector<HarnessSession*> threads = panel.model().agentSessions();
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads[0], draft);
    const auto requests = standIn->conversationRequests(QStringLiteral("/v1/messages"));
    ASSERT_FALSE(requests.empty());
    EXPECT_TRUE(QString::fromStdString(requests.back().at("body").dump()).contains("AGENT-MARK-7"))
        << "the agent's instructions reach the model";
    HarnessSession::closeAll();
}

TEST_F(HarnessPeer, TheTrajectoryOfAClaudeTurnIsFoundAndReadInAnOddlyNamedFolder)
{
    const QString cli = realPeerCLI(QStringLiteral("claude"));
    if (cli.isEmpty())
        SKIP_MISSING(realPeerMissing(QStringLiteral("claude")));
    ASSERT_TRUE(script(Json::parse(R"([{"text": "Traced reply."}])")));
    routeClaudeToStandIn(cli);
    // The space, the dot and the accented letter are characters that a folder-based log name has
    // to deal with. The test covers finding the log again from such a path.
    const QString folder = home() + QStringLiteral("/My App.v2 Café");
    QDir().mkpath(folder);
    const QUuid projectID = QUuid::createUuid();
    // Built here because `make` uses the plain project folder. Putting it in `sessions` still
    // gives it the fixture's diagnostics check and clean-up.
    sessions.push_back(std::make_unique<HarnessSession>(projectID, folder));
    HarnessSession& session = *sessions.back();
    session.claudeCommand = cli;

    session.send("Trace this turn", false, false);
    ASSERT_TRUE(waitUntil([&] { return settled(session, 1); }, realTurnLimit)) << rows(session).join('\n').toStdString();
    const auto claudeID = session.claudeSessionID();
    ASSERT_TRUE(claudeID);
    // Checks that `slug` gives the same folder name as the CLI chose. If the two differed, the log
    // would exist under another name and the store below could not find it.
    EXPECT_TRUE(QFileInfo::exists(home() + "/.claude/projects/" + ClaudeSessionIndex::slug(folder) + "/" + *claudeID
                                  + ".jsonl"));

    TrajectoryStore& store = TrajectoryStore::store(projectID, folder);
    store.follow(*claudeID);
    // Compares `fullText` rather than the preview, and the source as well, so that a user event
    // quoting the same words is not taken for the reply.
    const auto has = [&](Source source, const QString& text) {
        return std::any_of(store.events().begin(), store.events().end(), [&](const TrajectoryEvent& event) {
            return event.source == source && event.fullText.contains(text);
        });
    };
    // Waits for the selection, the end of loading and the reply together, since the store may
    // select the session before its events have been read.
    ASSERT_TRUE(waitUntil([&] {
        return store.selectedSessionID() == claudeID && !store.isLoading() && has(Source::assistant, "Traced reply.");
    })) << previewsOf(store.events()).join('\n').toStdString();
    EXPECT_TRUE(has(Source::user, "Trace this turn"));
    // The token count has to come from the log, so a value above zero shows that usage was read
    // along with the text.
    EXPECT_GT(store.totalUsage().output, 0);
    EXPECT_EQ(store.selectedSession()->cwd, folder);
    // The store is kept per project beyond this test, so it is dropped here; the `store` reference
    // must not be used after this line.
    TrajectoryStore::forget(projectID);
}
