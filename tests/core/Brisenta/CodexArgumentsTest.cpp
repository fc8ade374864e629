/*
 * Pins down, as exact lists and strings, how a turn's options become command lines, spawn
 * overrides and closing events for the codex and gemini engines. The functions are called without
 * an agent object and return plain values, so no engine has to run. Argument builders take the
 * options and give a QStringList, exit events take an optional closing event plus the exit status,
 * and spawn mappings turn SpawnArgs into overrides and a list of what the engine can't take. Lists
 * are compared in order, so moving an argument in a builder breaks these tests.
 */
#include "core/Brisenta/BrisentaAgent.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// Expected in new and resumed turns alike, straight after the sandbox choice. The escaped quotes
// in the last value are part of the argument itself.
const QStringList baseConfig = {"-c", "sandbox_workspace_write.network_access=true", "-c",
                                "shell_environment_policy.inherit=all", "-c", "approval_policy=\"never\""};

// Used for failure messages: the bar keeps neighbouring arguments apart even when one of them
// contains spaces.
QString toolsOf(const QStringList& list)
{
    return list.join(QLatin1Char('|'));
}

} // namespace

TEST(CodexArguments, FirstTurnOfANewThread)
{
    // Options that are absent leave no flag behind. The "--" before the prompt ends option
    // parsing, so a prompt that starts with a dash still counts as text.
    EXPECT_EQ(BrisentaAgent::codexArguments(std::nullopt, "danger-full-access", std::nullopt, std::nullopt,
                                            std::nullopt, std::nullopt, {}, {}, "fix it"),
              (QStringList({"exec", "--json", "--skip-git-repo-check", "--sandbox", "danger-full-access"}) + baseConfig
                  + QStringList {"--", "fix it"}));
}

TEST(CodexArguments, NewThreadWithEverything)
{
    // The space must come out as a plain local path, not as "%20" from the URL. It needs no
    // quoting because the path is a list element of its own.
    const std::vector<HarnessImagePayload> images = {{QUrl::fromLocalFile("/tmp/a b.png")}};
    // Effort comes before model in the parameters, and both are optional strings, so swapping them
    // would still compile. Effort is emitted as a quoted config override after the caller's own
    // overrides, while the model gets a flag.
    EXPECT_EQ(BrisentaAgent::codexArguments(std::nullopt, "danger-full-access", QString("high"), QString("gpt-5"),
                                            QString("/work/app"), QString("/work/ref"), {"mcp_servers.x.enabled=true"},
                                            images, "go"),
              (QStringList({"exec", "--json", "--skip-git-repo-check", "--sandbox", "danger-full-access"}) + baseConfig
                  + QStringList {"-c", "mcp_servers.x.enabled=true", "-c", "model_reasoning_effort=\"high\"",
                                 "--model", "gpt-5", "-C", "/work/app", "--add-dir", "/work/ref", "-i",
                                 "/tmp/a b.png", "--", "go"}));
}

TEST(CodexArguments, ResumedThread)
{
    // Resuming takes other forms than a new thread: the sandbox becomes a sandbox_mode override,
    // the second folder a writable_roots array instead of "--add-dir", and the working folder is
    // not passed. An empty effort counts as absent. The quotes in the folder's name are escaped
    // inside the TOML string, and the thread id stands after the options but before "--".
    EXPECT_EQ(BrisentaAgent::codexArguments(QString("0199a7c2-0000-7000-8000-0000000000aa"), "danger-full-access", QString(""), QString("gpt-5"),
                                            QString("/work/app"), QString("/work/ref \"x\""), {}, {}, "next"),
              (QStringList({"exec", "resume", "--json", "--skip-git-repo-check", "-c",
                           "sandbox_mode=\"danger-full-access\""})
                  + baseConfig
                  + QStringList {"-c", "sandbox_workspace_write.writable_roots=[\"/work/ref \\\"x\\\"\"]", "--model",
                                 "gpt-5", "0199a7c2-0000-7000-8000-0000000000aa", "--", "next"}));
    // A thread id that is no UUID starts a fresh thread instead of reaching the command line.
    for (const QString id : {"", "--x", "th-1"}) {
        const QStringList out = BrisentaAgent::codexArguments(id, "s", std::nullopt, std::nullopt, std::nullopt,
                                                              std::nullopt, {}, {}, "p");
        // A resumed turn would have "resume" as its second argument, so these two elements are
        // enough to tell a fresh thread.
        EXPECT_EQ(out.mid(0, 2), (QStringList {"exec", "--json"})) << id.toStdString();
        // The comparison is by whole element, so for the empty id this checks that no empty
        // argument was left in the list.
        EXPECT_FALSE(out.contains(id)) << id.toStdString();
    }
}

TEST(CodexArguments, EffortIsATomlString)
{
    const QStringList out = BrisentaAgent::codexArguments(std::nullopt, "danger-full-access",
                                                          QString("hi\"gh\\\n"), std::nullopt, std::nullopt,
                                                          std::nullopt, {}, {}, "p");
    EXPECT_TRUE(out.contains(QStringLiteral("model_reasoning_effort=\"hi\\\"gh\\\\\\n\""))) << toolsOf(out).toStdString();
}

TEST(CodexExitEvent, ClosingEvents)
{
    const QString completed = R"({"type":"turn.completed","usage":{"input_tokens":5}})";
    const QString failed = R"({"type":"turn.failed","error":{"message":"boom"}})";
    // Where the event is built or rewritten, both sides are parsed first, so key order and spacing
    // don't matter. The cases that compare text directly require the event to pass through
    // unchanged.
    EXPECT_EQ(Json::parse(BrisentaAgent::codexExitEvent(std::nullopt, 0).toStdString()),
              Json::parse(R"({"type":"turn.failed","error":{"message":"process exited without a completed turn"}})"));
    EXPECT_EQ(BrisentaAgent::codexExitEvent(completed, 0), completed);
    // A failure the engine reported itself keeps its own message, even though the exit status is
    // also nonzero.
    EXPECT_EQ(BrisentaAgent::codexExitEvent(failed, 1), failed);
    EXPECT_EQ(BrisentaAgent::codexExitEvent("not json", 1), "not json");
    // A nonzero status overrules a reported success: the type turns into turn.failed and an error
    // is added, but the usage figures survive.
    EXPECT_EQ(Json::parse(BrisentaAgent::codexExitEvent(completed, 1).toStdString()),
              Json::parse(R"({"type":"turn.failed","usage":{"input_tokens":5},
                 "error":{"message":"process exited with status 1 after the turn reported success"}})"));
}

TEST(CodexSpawnMapping, ToolRulesBecomeOverridesOrUnsupported)
{
    SpawnArgs args;
    args.profileConnectors = true;
    // These entries make "files" a known server, which the mcp__files rules below depend on.
    args.codexMCPConfig = {"mcp_servers.files.command=\"srv\"", "mcp_servers.files.enabled=true"};
    // The repeated WebSearch gives one override, and the two tools of "files" are merged into one
    // list in rule order. Blocking AskUserQuestion shows up in neither result.
    args.disallowedTools = {"WebSearch", "WebSearch", "Task", "Bash(rm -rf /tmp/x)", "Edit(//work/ref/**)",
                            "mcp__files__delete", "mcp__files__move", "AskUserQuestion", " Write "};
    args.allowedTools = {"mcp__files", "mcp__files", "Bash"};
    const auto mapping = BrisentaAgent::codexSpawnMapping(args, {});
    EXPECT_EQ(mapping.overrides,
              (QStringList {"web_search=\"disabled\"", "features.multi_agent=false",
                            "mcp_servers.files.disabled_tools=[\"delete\", \"move\"]",
                            "mcp_servers.files.default_tools_approval_mode=\"approve\""}));
    // Rules are quoted back verbatim, which is why " Write " leaves two spaces after "tool".
    // Blocked tools come before allowed ones.
    EXPECT_EQ(mapping.unsupported,
              (QStringList {"blocked tool Bash(rm -rf /tmp/x)", "blocked tool Edit(//work/ref/**)",
                            "blocked tool  Write ", "allowed tool Bash"}));
}

TEST(CodexSpawnMapping, ProfileServersAreSwitchedOffWithoutConnectors)
{
    SpawnArgs args;
    // Blocking the whole of "b" adds nothing, as it is already switched off. "nowhere" is not a
    // configured server, so its rule vanishes without being reported. The rule for one tool of "a"
    // is still written although "a" is off.
    args.disallowedTools = {"mcp__b", "mcp__nowhere", "mcp__a__tool"};
    args.settings = "/tmp/settings.json";
    args.allowsSubagents = true;
    args.allowsUserQuestions = true;
    // QMap iterates by key, so "a" precedes "b" in the overrides despite the order written here.
    const QMap<QString, QString> profile = {{"b", "command"}, {"a", "url"}};
    const auto mapping = BrisentaAgent::codexSpawnMapping(args, profile);
    EXPECT_EQ(mapping.overrides,
              (QStringList {"skills.max_context_tokens=1000", "mcp_servers.a.enabled=false",
                            "mcp_servers.b.enabled=false", "mcp_servers.a.disabled_tools=[\"tool\"]"}));
    EXPECT_EQ(mapping.unsupported, (QStringList {"tool-choice hook", "subagents", "AskUserQuestion"}));
}

TEST(CodexSpawnMapping, McpConfigFile)
{
    QTemporaryDir dir;
    const QString good = dir.path() + "/mcp.json";
    QFile file(good);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"mcpServers":{"tasks":{"command":"/bin/t","args":["--x"]},"known":{"command":"/bin/k"},
                   "web":{"url":"http://127.0.0.1:9/mcp","headers":{"A":"1"}}}})");
    // Closing flushes QFile's buffer; before that the mapping could read an incomplete file.
    file.close();

    SpawnArgs args;
    args.profileConnectors = true;
    args.mcpConfig = good;
    // "known" is also in the file, but the entry given here wins: the expected overrides contain
    // nothing for it.
    args.codexMCPConfig = {"mcp_servers.known.command=\"/bin/other\""};
    args.allowedTools = {"mcp__web"};
    auto mapping = BrisentaAgent::codexSpawnMapping(args, {});
    // A server with a command gets args and env, with env written as {} when the file has none;
    // one with a URL gets its headers as an inline TOML table. Both are set to approve, though
    // allowedTools names just "web", and "web" gets that line once.
    EXPECT_EQ(mapping.overrides,
              (QStringList {"mcp_servers.tasks.command=\"/bin/t\"", "mcp_servers.tasks.args=[\"--x\"]",
                            "mcp_servers.tasks.env={}", "mcp_servers.tasks.enabled=true",
                            "mcp_servers.tasks.default_tools_approval_mode=\"approve\"",
                            "mcp_servers.web.url=\"http://127.0.0.1:9/mcp\"",
                            "mcp_servers.web.http_headers={\"A\" = \"1\"}", "mcp_servers.web.enabled=true",
                            "mcp_servers.web.default_tools_approval_mode=\"approve\""}));
    EXPECT_TRUE(mapping.unsupported.isEmpty());

    // A path that doesn't exist and one that is a folder are both unreadable as a config, and must
    // be reported rather than throw.
    for (const QString& bad : {dir.path() + "/missing.json", dir.path()}) {
        args.mcpConfig = bad;
        mapping = BrisentaAgent::codexSpawnMapping(args, {});
        EXPECT_EQ(mapping.unsupported.first(), "MCP config");
    }
}

TEST(CodexSpawnMapping, ServerNamesThatAreNoBareKeysAreQuoted)
{
    SpawnArgs args;
    args.profileConnectors = true;
    args.codexMCPConfig = {"mcp_servers.\"a\\\"b\".enabled=true"};
    // The server here is a"b and the tool x"y, separated by the double underscore. The server's
    // name must match the quoted key above once that is unescaped. Its enabled=false comes first
    // in the result although its rule comes second.
    args.disallowedTools = {"mcp__a\"b__x\"y", "mcp__a\"b"};
    const auto mapping = BrisentaAgent::codexSpawnMapping(args, {});
    EXPECT_EQ(mapping.overrides, (QStringList {"mcp_servers.\"a\\\"b\".enabled=false",
                                               "mcp_servers.\"a\\\"b\".disabled_tools=[\"x\\\"y\"]"}));
}

TEST(GeminiArguments, TurnCommandLines)
{
    // With no list of folders, the working folder is the one passed with "--add-dir".
    EXPECT_EQ(BrisentaAgent::geminiArguments("P", std::nullopt, std::nullopt, std::nullopt, "/work/app", std::nullopt,
                                             {}),
              (QStringList {"-p", "P", "--output-format", "stream-json", "--print-timeout", "0s", "--add-dir",
                            "/work/app", "--dangerously-skip-permissions"}));
    // "/r" is given both as the second folder and in the list, yet appears once. The working
    // folder "/w" is not passed here.
    EXPECT_EQ(BrisentaAgent::geminiArguments("P", QString("m"), QString("low"), QString("conv-1"), "/w", QString("/r"),
                                             {"/r", "/s"}),
              (QStringList {"-p", "P", "--output-format", "stream-json", "--print-timeout", "0s", "--model", "m",
                            "--effort", "low", "--conversation", "conv-1", "--add-dir", "/r", "--add-dir", "/s",
                            "--dangerously-skip-permissions"}));
    // An id that could pass for an option starts a fresh conversation.
    EXPECT_EQ(BrisentaAgent::geminiArguments("P", std::nullopt, std::nullopt, QString("--x"), "/w", std::nullopt, {}).mid(6),
              (QStringList {"--add-dir", "/w", "--dangerously-skip-permissions"}));
    // mid(6) skips the fixed start, from "-p" to "0s". Empty model and effort strings must behave
    // like absent ones.
    EXPECT_EQ(BrisentaAgent::geminiArguments("P", QString(""), QString(""), std::nullopt, "/w", std::nullopt, {}).mid(6),
              (QStringList {"--add-dir", "/w", "--dangerously-skip-permissions"}));
}

TEST(GeminiExitEvent, ClosingEvents)
{
    const QString ok = R"({"event":"result","result":{"status":"SUCCESS","response":"done"},"stats":{}})";
    const QString error = R"({"event":"result","result":{"status":"ERROR"}})";
    EXPECT_EQ(Json::parse(BrisentaAgent::geminiExitEvent(std::nullopt, 0).toStdString()),
              Json::parse(R"({"event":"result","result":{"status":"ERROR","error":"process exited without a completed turn"}})"));
    EXPECT_EQ(BrisentaAgent::geminiExitEvent(ok, 0), ok);
    EXPECT_EQ(BrisentaAgent::geminiExitEvent(error, 1), error);
    // With no status there is no claim of success to overrule, so the text stays as it is.
    EXPECT_EQ(BrisentaAgent::geminiExitEvent(R"({"event":"result","result":{"error":"x"}})", 1),
              R"({"event":"result","result":{"error":"x"}})");
    // The outcome sits in result.status here, not in the event's type. The response and stats are
    // kept when SUCCESS is replaced.
    EXPECT_EQ(Json::parse(BrisentaAgent::geminiExitEvent(ok, 2).toStdString()),
              Json::parse(R"({"event":"result","stats":{},"result":{"status":"ERROR","response":"done",
                 "error":"process exited with status 2 after the turn reported success"}})"));
}

TEST(GeminiSpawnMapping, UnsupportedOptions)
{
    SpawnArgs args;
    args.mcpConfig = "/tmp/mcp.json";
    args.disallowedTools = {"Bash", "mcp__files"};
    args.allowedTools = {"Read"};
    args.settings = "/tmp/s.json";
    args.allowsUserQuestions = true;
    // Blocked tools are listed one by one, MCP servers included. The allowed tool and the settings
    // file are not reported.
    EXPECT_EQ(BrisentaAgent::geminiSpawnMapping(args).unsupported,
              (QStringList {"MCP config", "blocked tool Bash", "blocked tool mcp__files", "AskUserQuestion"}));
}
