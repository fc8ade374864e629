/*
 * Runs the broker against a scripted claude process and checks both directions of their exchange
 * of JSON lines. A test that needs special behaviour calls scenario before it spawns, then acts
 * through the broker. What the process was started with and was sent is read from starts and
 * stdinLines, and what the broker passed on from events and received. The process runs on its own
 * time, so tests wait for a condition with waitUntil before they read these records. The last two
 * tests need no process and check plain functions on SpawnArgs.
 */
#include "core/Brisenta/BrisentaError.h"
#include "tests/core/Brisenta/BrokerFixture.h"
#include "core/Session/TurnLatency.h"

#include <QFutureWatcher>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

class BrisentaClaude : public BrokerFixture {
protected:
    // Returns only after the process has recorded its start, so callers may read starts().front()
    // at once. The wait is for any start, so it proves nothing for a second spawn in the same
    // test.
    QUuid spawnClaude(SpawnArgs args = {})
    {
        const QUuid id = broker.spawn(args, receiver());
        EXPECT_TRUE(waitUntil([&] { return !starts().empty(); }));
        return id;
    }

    // The error text of a failed future, or "" when it succeeded.
    static QString failureOf(QFuture<Json> future)
    {
        // result() blocks until the future finishes and rethrows its stored exception, so a
        // request that may still be open should go through done first.
        try {
            future.result();
            return {};
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        }
    }

    static bool done(const QFuture<Json>& future)
    {
        return waitUntil([&] { return future.isFinished(); });
    }

    // Only the request id varies, so several questions can be open at once and still be told
    // apart.
    static Json question(const char* requestID)
    {
        Json line = Json::parse(R"({"type":"control_request","request":{"subtype":"can_use_tool",
            "tool_name":"AskUserQuestion","tool_use_id":"tu_1","input":{"questions":[{"question":"Which color?",
            "header":"Color","multiSelect":false,"options":[{"label":"Red","description":"warm"},
            {"label":"Blue","description":"cool"}]}]}}})");
        line["request_id"] = requestID;
        return line;
    }
};

} // namespace

TEST_F(BrisentaClaude, CommandLineAndEnvironment)
{
    // The hook gets the profile and the project, which is the cwd of the spawn, and writes into
    // the environment itself. FROM_HOOK records both arguments so the test can check them from
    // inside the process.
    BrisentaAgent::environmentHooks().claude = [](const std::optional<QUuid>& profile,
                                                  const std::optional<QString>& project, Environment& env) {
        env.insert("FROM_HOOK", (profile ? uuidText(*profile) : QString("none")) + "|" + project.value_or(""));
        env.insert("CLAUDE_CONFIG_DIR", "/profiles/work");
    };
    // Set in the test's own environment to show that the child does not inherit these two.
    qputenv("CLAUDECODE", "1");
    qputenv("CLAUDE_CODE_ENTRYPOINT", "cli");
    SpawnArgs args;
    args.cwd = folder("project");
    args.profileID = QUuid::createUuid();
    args.authToken = "secret-token";
    args.baseURL = "http://127.0.0.1:9";
    // The caller's values are added but do not have the last word: the MCP flag still ends up
    // "false" and CLAUDECODE is still removed, while EXTRA passes through.
    args.extraEnvironment = {{"ENABLE_CLAUDEAI_MCP_SERVERS", "true"}, {"CLAUDECODE", "1"}, {"EXTRA", "x"}};
    spawnClaude(args);

    const Json start = starts().front();
    // Default arguments give the same command line, so folder, profile, token, URL and extra
    // variables leave no trace in it. The literal list below then pins the exact words and their
    // order.
    EXPECT_EQ(argv(start), BrisentaAgent::claudeArguments(SpawnArgs()));
    EXPECT_EQ(argv(start), (QStringList {"-p", "--input-format", "stream-json", "--output-format", "stream-json",
                                         "--verbose", "--include-partial-messages", "--replay-user-messages",
                                         "--thinking-display", "summarized", "--disallowedTools",
                                         "AskUserQuestion Task Agent", "--strict-mcp-config", "--permission-mode",
                                         "bypassPermissions"}));
    const Json& env = start.at("env");
    EXPECT_EQ(env.value("FROM_HOOK", ""), (uuidText(*args.profileID) + "|" + *args.cwd).toStdString());
    EXPECT_EQ(env.value("CLAUDE_CONFIG_DIR", ""), "/profiles/work");
    EXPECT_EQ(env.value("ANTHROPIC_AUTH_TOKEN", ""), "secret-token");
    EXPECT_EQ(env.value("ANTHROPIC_BASE_URL", ""), "http://127.0.0.1:9");
    EXPECT_EQ(env.value("ENABLE_CLAUDEAI_MCP_SERVERS", ""), "false");
    EXPECT_EQ(env.value("EXTRA", ""), "x");
    EXPECT_EQ(env.value("MIROVANTI_AGENT_PROCESS", ""), "1");
    EXPECT_FALSE(env.contains("CLAUDECODE"));
    EXPECT_FALSE(env.contains("CLAUDE_CODE_ENTRYPOINT"));
    EXPECT_FALSE(argv(start).join(' ').contains("secret-token")); // secrets travel in the environment only
    EXPECT_EQ(QString::fromStdString(start.at("cwd").get<std::string>()), *args.cwd);
    // The process leads its own group, so a signal sent to that group reaches its children but not
    // the test.
    EXPECT_EQ(start.at("pgid"), start.at("pid"));
}

TEST_F(BrisentaClaude, UserAndSteeringMessagesAreStreamJsonLines)
{
    // An empty reaction list means no result line is sent, so the turn is still open when steer is
    // called.
    scenario({{"claude", {{"onUser", Json::array()}}}}); // stays in its turn
    const QUuid id = spawnClaude();
    // Written in upper case with braces on purpose: the lines sent must carry the id in lower case
    // without braces.
    const QUuid turn = QUuid::fromString(QStringLiteral("{6F1C2A9E-0000-4000-8000-00000000000A}"));
    EXPECT_TRUE(broker.write(id, "hello", {}, turn));
    const Json blocks = Json::array({{{"type", "text"}, {"text", "also this"}}});
    EXPECT_EQ(broker.steer(id, blocks, QUuid::fromString(QStringLiteral("{6F1C2A9E-0000-4000-8000-00000000000B}"))),
              std::optional<bool>(true));
    EXPECT_TRUE(broker.write(id, "no turn id"));
    ASSERT_TRUE(waitUntil([&] { return stdinLines().size() == 3; }));
    const auto lines = stdinLines();
    EXPECT_EQ(lines.at(0), Json::parse(R"({"type":"user","message":{"role":"user","content":"hello"},
                                           "uuid":"6f1c2a9e-0000-4000-8000-00000000000a"})"));
    EXPECT_EQ(lines.at(1), Json::parse(R"({"type":"user","message":{"role":"user","content":[{"type":"text","text":"also this"}]},
                                           "uuid":"6f1c2a9e-0000-4000-8000-00000000000b"})"));
    // Without a turn id the field is left out, not sent as null or empty.
    EXPECT_FALSE(lines.at(2).contains("uuid"));
}

TEST_F(BrisentaClaude, RepliesComeBackAndResultsEndTheTurn)
{
    const QUuid id = spawnClaude();
    broker.write(id, "hi");
    // The turn ends with its result, so once that has arrived the two lines checked below must be
    // there already.
    ASSERT_TRUE(waitUntil([&] { return receivedType("result"); }));
    EXPECT_TRUE(receivedType("user"));
    EXPECT_TRUE(receivedType("assistant"));
}

TEST_F(BrisentaClaude, ControlRequestsAnsweredFailedAndTimedOut)
{
    // Reactions are keyed by subtype, with "" for a request that has none. "ignore" never answers,
    // and the last entry answers after 0.6 seconds, well past the 200 ms its caller allows.
    scenario({{"claude",
               {{"control",
                 {{"mcp_status", {{"response", {{"mcpServers", Json::array()}}}}},
                  {"mcp_reconnect", {{"kind", "error"}, {"error", "no such server"}}},
                  {"mcp_authenticate", {{"kind", "error"}}},
                  {"set_model", "ignore"},
                  {"interrupt", "ignore"},
                  {"", "ignore"},
                  {"mcp_oauth_callback_url", {{"delay", 0.6}}}}}}}});
    const QUuid id = spawnClaude();

    // All six are sent before the first wait, so their time-outs run side by side instead of
    // adding up.
    auto answered = broker.requestControl(id, {{"subtype", "mcp_status"}});
    auto failed = broker.requestControl(id, {{"subtype", "mcp_reconnect"}, {"serverName", "x"}});
    auto bare = broker.requestControl(id, {{"subtype", "mcp_authenticate"}, {"serverName", "x"}});
    auto ignored = broker.requestControl(id, {{"subtype", "set_model"}, {"model", "opus"}});
    auto late = broker.requestControl(id, {{"subtype", "mcp_oauth_callback_url"}}, std::chrono::milliseconds(200));
    auto noSubtype = broker.requestControl(id, Json::object(), std::chrono::milliseconds(100));
    ASSERT_TRUE(done(answered) && done(failed) && done(bare) && done(ignored) && done(late) && done(noSubtype));
    EXPECT_EQ(answered.result(), Json::parse(R"({"mcpServers":[]})"));
    EXPECT_EQ(failureOf(failed), "no such server");
    // An error answer without text gets a general sentence, so the caller never sees an empty
    // message.
    EXPECT_EQ(failureOf(bare), "Control request failed.");
    EXPECT_EQ(failureOf(ignored), "The agent did not acknowledge set_model.");
    EXPECT_EQ(failureOf(late), "The agent did not acknowledge mcp_oauth_callback_url.");
    // With no subtype to name, the message says "control".
    EXPECT_EQ(failureOf(noSubtype), "The agent did not acknowledge control.");

    // The request lines themselves.
    const auto lines = stdinLines();
    EXPECT_EQ(lines.at(0).at("type"), "control_request");
    EXPECT_EQ(lines.at(0).at("request"), Json::parse(R"({"subtype":"mcp_status"})"));
    // 36 characters is the length of a UUID with hyphens and without braces.
    EXPECT_EQ(lines.at(0).at("request_id").get<std::string>().size(), 36u);

    // Without a waiting caller a time-out becomes one event; the late answer is dropped.
    broker.interrupt(id);
    ASSERT_TRUE(waitUntil([&] { return receivedType("_control_error"); }));
    // Longer than the 0.6 second delay, so the late OAuth answer has had time to arrive and would
    // show up as a second event.
    settle(700);
    const auto all = events();
    // A count of one also proves that the requests with a waiting caller reported their time-outs
    // through their futures alone.
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all.front().at("operation"), "interrupt");
    EXPECT_EQ(all.front().at("message"), "The agent did not acknowledge interrupt.");
    EXPECT_EQ(all.front().at("request_id"), stdinLines().back().at("request_id"));
}

TEST_F(BrisentaClaude, ControlOfUnknownOrPerTurnSessionsFailsAtOnce)
{
    auto unknown = broker.requestControl(QUuid::createUuid(), {{"subtype", "mcp_status"}});
    // Checked without waiting: the future must be finished already when requestControl returns.
    ASSERT_TRUE(unknown.isFinished());
    EXPECT_EQ(failureOf(unknown), "No running Claude session.");
    SpawnArgs args;
    args.provider = "codex";
    const QUuid codex = broker.spawn(args, receiver());
    // This session exists, but its provider takes no control requests, so it gets the same answer
    // as an unknown id.
    EXPECT_EQ(failureOf(broker.requestControl(codex, {{"subtype", "mcp_status"}})), "No running Claude session.");
    broker.setModel(QUuid::createUuid(), "opus");
    // The single event comes from the codex spawn. Setting a model on an unknown session must add
    // none.
    EXPECT_TRUE(received.size() == 1 && receivedType("_provider"));
}

TEST_F(BrisentaClaude, PermissionModeIsAlwaysFullAccess)
{
    const QUuid id = spawnClaude();
    broker.setPermissionMode(id, "plan");
    ASSERT_TRUE(waitUntil([&] { return !stdinLines().empty(); }));
    // The mode asked for was "plan", yet the line sent asks for bypassPermissions. The caller's
    // choice is not passed on.
    EXPECT_EQ(stdinLines().front().at("request"), Json::parse(R"({"subtype":"set_permission_mode","mode":"bypassPermissions"})"));
}

TEST_F(BrisentaClaude, ToolRequestsAreRefusedAndQuestionsRouted)
{
    // Both lines are written as soon as the process starts, before the test sends anything: one
    // request for an ordinary tool and one question for the user.
    scenario({{"claude",
               {{"start",
                 {{{"stdout",
                    {{"type", "control_request"},
                     {"request_id", "req-bash"},
                     {"request", {{"subtype", "can_use_tool"}, {"tool_name", "Bash"}, {"input", {{"command", "ls"}}}}}}}},
                  {{"stdout", question("req-ask")}}}}}}});
    const QUuid id = spawnClaude();
    ASSERT_TRUE(waitUntil([&] { return received.size() == 2; }));

    // The refusal is an event, the question is the line itself.
    EXPECT_EQ(events().at(0), Json::parse(R"({"type":"_permission_refusal",
        "message":"Claude requested permissions to use Bash, but you haven't granted it yet."})"));
    EXPECT_EQ(events().at(1), question("req-ask"));
    // Only the refusal is sent on its own. The question gets no line until someone answers it.
    ASSERT_TRUE(waitUntil([&] { return stdinLines().size() == 1; }));
    EXPECT_EQ(stdinLines().at(0), Json::parse(R"({"type":"control_response","response":{"subtype":"success",
        "request_id":"req-bash","response":{"behavior":"deny","is_error":true,
        "message":"Claude requested permissions to use Bash, but you haven't granted it yet."}}})"));

    // A blank answer and an answer to a question that was not asked are both turned down. Neither
    // closes the question, which is why the valid answer below still works.
    EXPECT_FALSE(broker.answerQuestion(id, "req-ask", {{"Which color?", "  "}}));
    EXPECT_FALSE(broker.answerQuestion(id, "req-ask", {{"Which color?", "Red"}, {"Extra?", "x"}}));
    EXPECT_FALSE(broker.canReleaseIdle(id)); // a question is open
    EXPECT_TRUE(broker.answerQuestion(id, "req-ask", {{"Which color?", "Red"}}));
    // The first accepted answer closes the question, so a repeat is refused and sends no second
    // reply.
    EXPECT_FALSE(broker.answerQuestion(id, "req-ask", {{"Which color?", "Red"}}));
    ASSERT_TRUE(waitUntil([&] { return stdinLines().size() == 2; }));
    const Json reply = stdinLines().at(1).at("response");
    EXPECT_EQ(reply.at("request_id"), "req-ask");
    EXPECT_EQ(reply.at("response").at("behavior"), "allow");
    // Answers go back inside the tool's input, keyed by the full question text.
    EXPECT_EQ(reply.at("response").at("updatedInput").at("answers"), Json::parse(R"({"Which color?":"Red"})"));
}

TEST_F(BrisentaClaude, InterruptCancelsOpenQuestionsFirst)
{
    scenario({{"claude", {{"start", {{{"stdout", question("q1")}}, {{"stdout", question("q2")}}}}}}});
    const QUuid id = spawnClaude();
    ASSERT_TRUE(waitUntil([&] { return received.size() == 2; }));
    broker.interrupt(id);
    // Two refusals and the interrupt itself. The process must have an answer to each open question
    // before it reads the interrupt, so the interrupt comes last.
    ASSERT_TRUE(waitUntil([&] { return stdinLines().size() == 3; }));
    const auto lines = stdinLines();
    for (int i : {0, 1}) {
        EXPECT_EQ(lines.at(i).at("type"), "control_response");
        EXPECT_EQ(lines.at(i).at("response").at("response"),
                  Json::parse(R"({"behavior":"deny","message":"The user interrupted the question.","is_error":true})"));
    }
    EXPECT_EQ(lines.at(2).at("request"), Json::parse(R"({"subtype":"interrupt"})"));
    // Interrupting closed the question, so an answer that comes too late is refused.
    EXPECT_FALSE(broker.answerQuestion(id, "q1", {{"Which color?", "Red"}}));
    EXPECT_TRUE(broker.isRunning(id)); // the process keeps running
}

TEST_F(BrisentaClaude, ExitEndsTheSessionAndItsWaitingRequests)
{
    scenario({{"claude", {{"onUser", {{{"stderr", "bye"}}, {{"exit", 0}}}}, {"control", {{"mcp_status", "ignore"}}}}}});
    const QUuid id = spawnClaude();
    // Five seconds is far longer than the exit should take, so the request is ended by the exit
    // and not by its own time-out. The message tells the two apart.
    auto waiting = broker.requestControl(id, {{"subtype", "mcp_status"}}, std::chrono::milliseconds(5000));
    broker.write(id, "stop now");
    ASSERT_TRUE(done(waiting));
    EXPECT_EQ(failureOf(waiting), "The agent session ended.");
    ASSERT_FALSE(events().empty());
    EXPECT_EQ(events().front(), Json::parse(R"({"type":"_stderr","text":"bye"})"));
    // The closing event comes after the error output, so a receiver can treat it as the last one
    // of the session.
    EXPECT_EQ(events().back(), Json::parse(R"({"type":"_closed","exitCode":0})"));
    EXPECT_FALSE(broker.isRunning(id));
    EXPECT_FALSE(broker.write(id, "anyone?"));
}

TEST_F(BrisentaClaude, AKilledEngineReportsItsSignal)
{
    scenario({{"claude", {{"onUser", {{{"kill", 9}}}}}}});
    const QUuid id = spawnClaude();
    broker.write(id, "die");
    ASSERT_TRUE(waitUntil([&] { return receivedType("_closed"); }));
    // After a signal the exit code repeats the signal number, and a separate field marks the case.
    // A normal exit, as in the test before, has no such field.
    EXPECT_EQ(events().back(), Json::parse(R"({"type":"_closed","exitCode":9,"signal":9})"));
}

TEST_F(BrisentaClaude, StartFailuresAreSentences)
{
    SpawnArgs args;
    args.command = "/no/such/claude";
    try {
        // The failure is thrown from spawn itself, so FAIL is reached only if the start wrongly
        // succeeds. Only the start of the message is compared, since the reason after the colon
        // comes from the system.
        broker.spawn(args, receiver());
        FAIL() << "started";
    } catch (const BrisentaError& error) {
        EXPECT_TRUE(error.message().startsWith("couldn't start /no/such/claude: ")) << error.what();
    }
    // An argument over Linux's limit is a launch failure too, not a crash.
    args.command.reset();
    args.systemPrompt.reset();
    // 204800 characters, above the 131072 bytes Linux allows for a single argument with 4 KiB
    // pages.
    args.settings = QString(200 * 1024, 'x');
    EXPECT_THROW(broker.spawn(args, receiver()), BrisentaError);
    // Failed starts are reported by the exception alone. The receiver hears nothing, not even a
    // closing event.
    EXPECT_TRUE(received.isEmpty());
}

TEST_F(BrisentaClaude, InitialPromptAndDesignArtifacts)
{
    SpawnArgs args;
    // A single space is not treated as missing: it is sent unchanged as the first user message.
    args.initialPrompt = " ";
    args.artifactFile = dir.path() + "/design/art";
    const QUuid id = spawnClaude(args);
    ASSERT_TRUE(waitUntil([&] { return stdinLines().size() == 1; }));
    EXPECT_EQ(stdinLines().front().at("message").at("content"), " ");
    const QStringList words = argv(starts().front());
    // The last four words are the flag, its file path, "--model" and "opus". The path at the third
    // place from the end is left unchecked.
    EXPECT_EQ(words.mid(words.size() - 4, 1), QStringList {"--append-system-prompt-file"});
    EXPECT_EQ(words.mid(words.size() - 2), (QStringList {"--model", "opus"}));
    EXPECT_EQ(QString::fromStdString(starts().front().at("cwd").get<std::string>()),
              QDir(dir.path() + "/design/art").canonicalPath());
    broker.kill(id, false);
}

TEST(BrisentaSpawnArgs, SameConfigurationIgnoresOnlyPromptImagesAndTiming)
{
    SpawnArgs a;
    SpawnArgs b;
    b.initialPrompt = "hi";
    b.images = {{QUrl::fromLocalFile("/tmp/x.png")}};
    b.timing = std::make_shared<TurnLatency>();
    EXPECT_TRUE(BrisentaAgent::sameConfiguration(a, b));
    // An empty resume is not the same as none, so the two configurations now differ.
    b.resume = "";
    EXPECT_FALSE(BrisentaAgent::sameConfiguration(a, b));
    // Makes both resumes equal again, so only the extra environment can cause the next difference.
    a.resume = "";
    a.extraEnvironment = {{"A", "1"}};
    EXPECT_FALSE(BrisentaAgent::sameConfiguration(a, b));
}

TEST(BrisentaSpawnArgs, UnsupportedOptionsAndPermissionChoice)
{
    SpawnArgs args;
    // The same default arguments are fine for claude. Allowing subagents is what makes the two
    // other providers report an option.
    EXPECT_TRUE(BrisentaAgent::unsupportedSpawnOptions(HarnessProvider::claude, args).isEmpty());
    args.allowsSubagents = true;
    EXPECT_TRUE(BrisentaAgent::unsupportedSpawnOptions(HarnessProvider::codex, args).contains("subagents"));
    EXPECT_EQ(BrisentaAgent::unsupportedSpawnOptions(HarnessProvider::gemini, args), QStringList {"subagents"});
    // As with claude, a request for "plan" still gives full access, and so does no choice at all
    // below.
    EXPECT_EQ(BrisentaAgent::permissionChoice(QString("plan"), HarnessProvider::codex).argv,
              (QStringList {"--sandbox", "danger-full-access"}));
    EXPECT_EQ(BrisentaAgent::codexSandbox(std::nullopt), "danger-full-access");
}
