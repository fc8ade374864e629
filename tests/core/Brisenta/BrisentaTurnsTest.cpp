/*
 * Drives the broker through the engines that start one process per turn, Codex and agy, with fake
 * executables in their place. A prompt given to spawn() or write() becomes a turn, the engine's
 * output arrives in received, and a closing event ends the turn. The tests wait for those closing
 * events before they look at starts(), which holds the recorded launches, because turns run while
 * the test goes on. Scenarios and environment hooks have to be set before the spawn that uses
 * them.
 */
#include "core/Brisenta/BrisentaError.h"
#include "tests/core/Brisenta/BrokerFixture.h"

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

class BrisentaTurns : public BrokerFixture {
protected:
    // Waits up to 15 seconds until at least count turns have closed since the test began, so the
    // numbers passed in a test keep rising. Codex closes with turn.completed or turn.failed, agy
    // with an event named result, and an interrupted turn with _interrupted. Each comparison
    // yields a bool, which adds 0 or 1.
    bool turnsFinished(int count)
    {
        return waitUntil([&] {
            int closing = 0;
            for (const Json& event : events())
                closing += event.value("type", "") == "turn.completed" || event.value("type", "") == "turn.failed"
                           || event.value("type", "") == "_interrupted" || event.value("event", "") == "result";
            return closing >= count;
        }, 15000);
    }

    // The closing events, in order.
    std::vector<Json> closings() const
    {
        // Applies the same condition as turnsFinished(). The two must change together, or a test
        // could wait for a count and then index past the end of this list.
        std::vector<Json> out;
        for (const Json& event : events())
            if (event.value("type", "") == "turn.completed" || event.value("type", "") == "turn.failed"
                || event.value("type", "") == "_interrupted" || event.value("event", "") == "result")
                out.push_back(event);
        return out;
    }

    // Settings expected in both a first and a resumed Codex launch, between the sandbox choice and
    // the options that come from the spawn arguments. The quotes around never are part of the
    // argument.
    const QStringList config = {"-c", "sandbox_workspace_write.network_access=true", "-c",
                                "shell_environment_policy.inherit=all", "-c", "approval_policy=\"never\""};
};

} // namespace

TEST_F(BrisentaTurns, CodexRunsOneExecPerTurnAndResumesTheThread)
{
    // The configuration names one MCP server, docs. Both launches below must switch it off by
    // name, which means the broker has to find this file through the CODEX_HOME passed in
    // extraEnvironment.
    const QString codexHome = folder("codex-home");
    QFile toml(codexHome + "/config.toml");
    ASSERT_TRUE(toml.open(QIODevice::WriteOnly));
    toml.write("[mcp_servers.docs]\ncommand = \"docs-server\"\n");
    toml.close();
    // Copies the project it is given into a variable, so the launch record can show that the hook
    // ran and that the project was the working folder. TearDown puts the earlier hooks back.
    BrisentaAgent::environmentHooks().codex = [](const std::optional<QUuid>&, const std::optional<QString>& project,
                                                 Environment& env) { env.insert("CODEX_HOOK", project.value_or("")); };

    SpawnArgs args;
    args.provider = "codex";
    args.cwd = folder("app");
    args.systemPrompt = "B";
    args.initialPrompt = "P";
    args.model = "gpt-5";
    args.reasoningEffort = "high";
    args.disallowedTools = {"WebSearch"};
    args.extraEnvironment = {{"CODEX_HOME", codexHome}};
    const QUuid id = broker.spawn(args, receiver());
    // Checked before any wait: the provider event has to be delivered by the time spawn() returns,
    // and ahead of all engine output.
    EXPECT_EQ(events().front(), Json::parse(R"({"type":"_provider","provider":"codex","model":"gpt-5"})"));
    ASSERT_TRUE(turnsFinished(1));
    EXPECT_EQ(closings().back().at("type"), "turn.completed");

    EXPECT_TRUE(broker.write(id, "Q"));
    ASSERT_TRUE(turnsFinished(2));
    const auto runs = starts();
    ASSERT_EQ(runs.size(), 2u);
    // The first turn carries the briefing in its prompt, "B" and "P" joined by a blank line, after
    // a "--" that ends the options.
    EXPECT_EQ(argv(runs.at(0)),
              (QStringList({"exec", "--json", "--skip-git-repo-check", "--sandbox", "danger-full-access"}) + config
                  + QStringList {"-c", "skills.max_context_tokens=1000", "-c", "web_search=\"disabled\"", "-c",
                                 "mcp_servers.docs.enabled=false", "-c", "model_reasoning_effort=\"high\"", "--model",
                                 "gpt-5", "-C", *args.cwd, "--", "B\n\nP"}));
    // The resumed turn differs in four ways: the sandbox is set through -c instead of --sandbox,
    // there is no -C folder, the thread id stands before "--", and the prompt is "Q" without the
    // briefing.
    EXPECT_EQ(argv(runs.at(1)),
              (QStringList({"exec", "resume", "--json", "--skip-git-repo-check", "-c",
                           "sandbox_mode=\"danger-full-access\""})
                  + config
                  + QStringList {"-c", "skills.max_context_tokens=1000", "-c", "web_search=\"disabled\"", "-c",
                                 "mcp_servers.docs.enabled=false", "-c", "model_reasoning_effort=\"high\"", "--model",
                                 "gpt-5", "0199a7c2-0000-7000-8000-000000000001", "--", "Q"}));
    const Json& env = runs.at(0).at("env");
    EXPECT_EQ(env.value("CODEX_HOOK", ""), args.cwd->toStdString());
    EXPECT_EQ(env.value("CODEX_HOME", ""), codexHome.toStdString());
    EXPECT_EQ(QString::fromStdString(runs.at(0).at("cwd").get<std::string>()), *args.cwd);
    // Between turns no process is alive, yet the conversation still exists and takes the next
    // write, so it counts as idle and may be released.
    EXPECT_FALSE(broker.isRunning(id));
    EXPECT_TRUE(broker.canReleaseIdle(id));

    // Clearing the effort must remove the option from the next launch altogether, not pass an
    // empty value.
    broker.setCodexEffort(id, std::nullopt);
    broker.write(id, "R");
    ASSERT_TRUE(turnsFinished(3));
    EXPECT_FALSE(argv(starts().at(2)).join(' ').contains("model_reasoning_effort"));
}

TEST_F(BrisentaTurns, CodexExitStatusesBecomeClosingEvents)
{
    // The first turn reports success but exits with status 1; the second prints a line that is not
    // JSON and is killed without closing. The two stderr lines differ in the trailing dots and the
    // padding, which decides whether the notice is dropped.
    scenario({{"codex",
               {{"turns",
                 {{{{"stdout", {{"type", "turn.completed"}, {"usage", {{"input_tokens", 1}}}}}},
                   {{"stderr", "  Reading additional input from stdin...  "}},
                   {{"stderr", "Reading additional input from stdin"}},
                   {{"exit", 1}}},
                  {{{"stdout", "not json"}}, {{"kill", 9}}}}}}}});
    SpawnArgs args;
    // No provider is set here, so the engine must be recognised from the command's file name. The
    // link sits beside the fakes and not in the temporary folder, hence its removal further down.
    args.command = test::fake("codex-beta");
    args.cwd = folder("app");
    QFile::link(test::fake("codex"), *args.command);
    const QUuid id = broker.spawn(args, receiver()); // a command named codex… is Codex
    broker.write(id, "one");
    ASSERT_TRUE(turnsFinished(1));
    broker.write(id, "two");
    ASSERT_TRUE(turnsFinished(2));
    QFile::remove(*args.command);

    // The exit status overrules the reported success: the type changes to turn.failed and an error
    // is added, while the usage figures are kept. Only one closing event may reach the receiver
    // for the turn.
    EXPECT_EQ(closings().at(0), Json::parse(R"({"type":"turn.failed","usage":{"input_tokens":1},
        "error":{"message":"process exited with status 1 after the turn reported success"}})"));
    // With no closing event from the engine, the broker has to supply one itself, otherwise
    // whoever waits for the turn would wait forever.
    EXPECT_EQ(closings().at(1), Json::parse(R"({"type":"turn.failed",
        "error":{"message":"process exited without a completed turn"}})"));
    EXPECT_TRUE(received.contains("not json"));
    int stderrEvents = 0;
    for (const Json& event : events())
        stderrEvents += event.value("type", "") == "_stderr";
    EXPECT_EQ(stderrEvents, 1); // the stdin notice itself is dropped
    EXPECT_TRUE(received.contains(R"({"text":"Reading additional input from stdin","type":"_stderr"})"));
}

TEST_F(BrisentaTurns, QueuedTurnsRunInOrderAndAnInterruptReplacesTheClosingEvent)
{
    // The long sleep holds the first turn open so that the later writes have to queue behind it.
    scenario({{"codex", {{"turns", {{{{"stdout", {{"type", "thread.started"}, {"thread_id", "0199a7c2-0000-7000-8000-000000000009"}}}}, {{"sleep", 30}}}}}}}});
    SpawnArgs args;
    args.provider = "codex";
    args.cwd = folder("app");
    args.initialPrompt = "first";
    const QUuid id = broker.spawn(args, receiver());
    // Two texts mean that the provider event and thread.started have both arrived. The interrupt
    // must not come sooner, because the queued turns resume with the thread id from the second
    // one.
    ASSERT_TRUE(waitUntil([&] { return broker.isRunning(id) && received.size() == 2; }));
    EXPECT_TRUE(broker.write(id, "second"));
    EXPECT_TRUE(broker.write(id, "third", {{QUrl::fromLocalFile("/tmp/shot.png")}}));
    EXPECT_EQ(starts().size(), 1u);
    EXPECT_FALSE(broker.canReleaseIdle(id)); // turns are waiting
    // Steering is refused while this Codex turn runs; further input has to go through the queue.
    EXPECT_FALSE(broker.steer(id, Json::array(), QUuid::createUuid()));

    // Ends the running turn alone. The two queued turns survive it and start afterwards, which
    // gives three closing events in all.
    broker.interrupt(id);
    ASSERT_TRUE(turnsFinished(3));
    const auto closing = closings();
    EXPECT_EQ(closing.at(0), Json::parse(R"({"type":"_interrupted"})"));
    EXPECT_EQ(closing.at(1).at("type"), "turn.completed");
    EXPECT_EQ(closing.at(2).at("type"), "turn.completed");
    const auto runs = starts();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(argv(runs.at(1)).mid(argv(runs.at(1)).size() - 3), (QStringList {"0199a7c2-0000-7000-8000-000000000009", "--", "second"}));
    // The image goes in as -i with a plain local path, after the thread id and before the "--"
    // that introduces the text.
    EXPECT_EQ(argv(runs.at(2)).mid(argv(runs.at(2)).size() - 5), (QStringList {"0199a7c2-0000-7000-8000-000000000009", "-i", "/tmp/shot.png", "--", "third"}));
    EXPECT_EQ(fakeLog(log(), "signal").size(), 1u);
}

TEST_F(BrisentaTurns, StartFailuresLeaveEveryQueuedTurnItsOwnEvent)
{
    // The fake stays alive for half a second and then ends without a closing event, which leaves
    // time to queue two turns and remove the executable.
    scenario({{"codex", {{"turns", {{{{"sleep", 0.5}}}}}}}});
    const QString copy = folder("bin") + "/codex";
    QFile::link(test::fake("codex"), copy);
    SpawnArgs args;
    args.command = copy;
    args.cwd = folder("app");
    args.initialPrompt = "runs";
    const QUuid id = broker.spawn(args, receiver());
    // Waiting for the recorded start makes sure that the first process is already running before
    // its link is deleted.
    ASSERT_TRUE(waitUntil([&] { return broker.isRunning(id) && starts().size() == 1; }));
    broker.write(id, "second");
    broker.write(id, "third");
    QFile::remove(copy); // the executable goes away while the first turn runs
    ASSERT_TRUE(turnsFinished(3));
    const auto closing = closings();
    EXPECT_EQ(closing.at(0).at("error").at("message"), "process exited without a completed turn");
    // Each queued turn must fail with an event of its own. Were the queue dropped after the first
    // failed start, the wait for three closings above would time out.
    for (int i : {1, 2})
        EXPECT_TRUE(QString::fromStdString(closing.at(i).at("error").at("message").get<std::string>())
                        .startsWith("couldn't start " + copy + ": "));
    EXPECT_EQ(starts().size(), 1u);
    // write() reports that the turn was accepted, not that it started, so it returns true even
    // though this launch fails as well.
    EXPECT_TRUE(broker.write(id, "later")); // runs (and fails) at once, nothing waits
    ASSERT_TRUE(turnsFinished(4));
}

TEST_F(BrisentaTurns, AgyRunsWithItsFlagsAndContinuesTheConversation)
{
    // The first turn reports SUCCESS but exits with 2. The second sends an empty conversation id,
    // reports ERROR and exits with 1.
    scenario({{"agy",
               {{"turns",
                 {{{{"stderr", "Reading additional input from stdin..."}},
                   {{"stdout", {{"event", "init"}, {"conversation_id", "conv-7"}}}},
                   {{"stdout", {{"event", "result"}, {"result", {{"status", "SUCCESS"}, {"response", "hi"}}}}}},
                   {{"exit", 2}}},
                  {{{"stdout", {{"event", "init"}, {"conversation_id", ""}}}},
                   {{"stdout", {{"event", "result"}, {"result", {{"status", "ERROR"}}}}}},
                   {{"exit", 1}}}}}}}});
    BrisentaAgent::environmentHooks().gemini = [](const std::optional<QUuid>&, const std::optional<QString>&,
                                                  Environment& env) { env.insert("HOME", "/profiles/agy"); };
    SpawnArgs args;
    args.provider = "gemini";
    args.cwd = folder("app");
    args.referenceDir = "/r";
    // "/r" also stands in referenceDir, and the launches below must still name it once.
    args.referenceDirs = {"/r", "/s"};
    args.permissionMode = "plan";
    args.systemPrompt = "B";
    args.initialPrompt = "P";
    args.images = {{QUrl::fromLocalFile("/tmp/ignored.png")}};
    const QUuid id = broker.spawn(args, receiver());
    EXPECT_EQ(events().front(), Json::parse(R"({"type":"_provider","provider":"gemini","model":""})"));
    ASSERT_TRUE(turnsFinished(1));
    broker.write(id, "Q", {{QUrl::fromLocalFile("/tmp/also-ignored.png")}});
    ASSERT_TRUE(turnsFinished(2));

    const auto runs = starts();
    ASSERT_EQ(runs.size(), 2u);
    // The plan mode and the image leave no trace here: the permission flag is the same as in the
    // second launch, and no image path appears.
    EXPECT_EQ(argv(runs.at(0)), (QStringList {"-p", "B\n\nP", "--output-format", "stream-json", "--print-timeout", "0s",
                                              "--add-dir", *args.cwd, "--add-dir", "/r", "--add-dir", "/s",
                                              "--dangerously-skip-permissions"}));
    // The conversation id takes the place of the working folder's --add-dir, while the reference
    // folders are passed again. The briefing is not repeated.
    EXPECT_EQ(argv(runs.at(1)), (QStringList {"-p", "Q", "--output-format", "stream-json", "--print-timeout", "0s",
                                              "--conversation", "conv-7", "--add-dir", "/r", "--add-dir", "/s",
                                              "--dangerously-skip-permissions"}));
    EXPECT_EQ(runs.at(0).at("env").value("HOME", ""), "/profiles/agy");
    // For agy the stdin notice is passed on as ordinary stderr text; dropping it applies to Codex.
    EXPECT_TRUE(received.contains(R"({"text":"Reading additional input from stdin...","type":"_stderr"})"));
    // As with Codex, a failing exit status overrules a reported success: SUCCESS turns into ERROR
    // with a message, and the response stays.
    EXPECT_EQ(closings().at(0), Json::parse(R"({"event":"result","result":{"status":"ERROR","response":"hi",
        "error":"process exited with status 2 after the turn reported success"}})"));
    // A result that already reports ERROR passes through unchanged, so the exit status 1 adds no
    // message.
    EXPECT_EQ(closings().at(1), Json::parse(R"({"event":"result","result":{"status":"ERROR"}})"));
}

TEST_F(BrisentaTurns, AgyWithoutAWorkingFolderIsRefused)
{
    // A missing folder and an empty one must be treated alike.
    for (const std::optional<QString>& cwd : {std::optional<QString>(), std::optional<QString>("")}) {
        SpawnArgs args;
        args.provider = "gemini";
        args.cwd = cwd;
        args.initialPrompt = "P";
        try {
            broker.spawn(args, receiver());
            // Reached only if spawn() did not throw. FAIL() returns from the test, so the checks
            // after the loop are then skipped.
            FAIL() << "started";
        } catch (const BrisentaError& error) {
            EXPECT_EQ(error.message(), "couldn't start agy: the conversation has no working folder.");
        }
    }
    // The refusal has to come before anything visible happens: no process is launched, and not
    // even the _provider event is sent.
    EXPECT_TRUE(starts().empty());
    EXPECT_TRUE(received.isEmpty());
}

TEST_F(BrisentaTurns, PermissionChangesOnlyUpdateTheNextTurn)
{
    SpawnArgs args;
    args.provider = "codex";
    args.cwd = folder("app");
    // There is no initial prompt, so this launches nothing, and the turn written below is the
    // first entry in starts().
    const QUuid id = broker.spawn(args, receiver());
    broker.setPermissionMode(id, "plan");
    broker.setModel(id, "other");
    broker.write(id, "go");
    ASSERT_TRUE(turnsFinished(1));
    // The plan mode set above does not narrow the sandbox: Codex is still launched with full
    // access.
    EXPECT_TRUE(argv(starts().front()).join(' ').contains("--sandbox danger-full-access"));
    EXPECT_EQ(received.size(), 5); // _provider, three lines, the closing event: no control traffic
}
