/*
 * Checks, without starting an engine, the command line that BrisentaAgent builds for Claude from
 * SpawnArgs, the read-only rules it derives from folders on disk, and how ToolRule sorts the text
 * of a rule. Argument lists are mostly compared whole, so the order of options is part of what is
 * pinned. A briefing is written to a file in the prompts folder as a side effect of building the
 * arguments. That folder is shared by all tests of the process, so the briefing tests allow for
 * files that are already there.
 */
#include "core/Brisenta/BrisentaAgent.h"
#include "core/Brisenta/ToolRule.h"
#include "core/Models/AppPaths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// The options that open the command line whatever the arguments are. The tests that compare a full
// list append their own part to these.
const QStringList fixed = {"-p",           "--input-format",        "stream-json",
                           "--output-format", "stream-json",        "--verbose",
                           "--include-partial-messages", "--replay-user-messages", "--thinking-display",
                           "summarized"};

// Creates an empty file, or empties an existing one; the destructor closes it. A failed assertion
// returns from this helper alone, and the calling test goes on.
void touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

} // namespace

TEST(ClaudeArguments, DefaultSpawnArgs)
{
    // Denied tools are joined with spaces into one argument, not passed one by one. An unset
    // option leaves out its flag as well as its value.
    EXPECT_EQ(BrisentaAgent::claudeArguments({}),
              (fixed + QStringList {"--disallowedTools", "AskUserQuestion Task Agent", "--strict-mcp-config",
                                   "--permission-mode", "bypassPermissions"}));
}

TEST(ClaudeArguments, EveryOptionInItsPlace)
{
    SpawnArgs args;
    args.reasoningEffort = "high";
    // With questions and subagents both allowed, the default denied tools disappear and WebSearch
    // stands alone. The line gains --permission-prompt-tool stdio and --forward-subagent-text in
    // return.
    args.allowsUserQuestions = true;
    args.allowsSubagents = true;
    args.allowedTools = {"Read", "mcp__tasks"};
    args.disallowedTools = {"WebSearch"};
    args.sessionID = "6f1c2a9e-0000-4000-8000-000000000001";
    // With this set, --strict-mcp-config is expected to be absent, even though an MCP
    // configuration is passed as well.
    args.profileConnectors = true;
    args.mcpConfig = "/tmp/mcp.json";
    args.permissionMode = "plan"; // never read: the process starts with full access
    args.model = "sonnet";
    args.autocompact = 70;
    args.settings = "/tmp/settings.json";
    args.resume = "6f1c2a9e-0000-4000-8000-0000000000ab";
    args.referenceDir = "/a";
    args.referenceDirs = {"/a", "", "/b"};
    // Neither the folder, the prompt, the base URL nor the token may show up in the expected list
    // below.
    args.cwd = "/work";
    args.initialPrompt = "hi";
    args.baseURL = "https://example.invalid";
    args.authToken = "secret-token";
    EXPECT_EQ(BrisentaAgent::claudeArguments(args),
              (fixed + QStringList {"--effort", "high", "--permission-prompt-tool", "stdio", "--allowedTools",
                                   "Read mcp__tasks", "--disallowedTools", "WebSearch", "--forward-subagent-text",
                                   "--session-id", "6f1c2a9e-0000-4000-8000-000000000001", "--mcp-config",
                                   "/tmp/mcp.json", "--permission-mode", "bypassPermissions", "--model", "sonnet",
                                   "--autocompact", "70", "--settings", "/tmp/settings.json", "--resume",
                                   "6f1c2a9e-0000-4000-8000-0000000000ab",
                                   "--add-dir", "/a", "--add-dir", "/b"}));
}

TEST(ClaudeArguments, AResumeIdThatIsNoUuidStaysOffTheCommandLine)
{
    // The last value begins with a well-formed UUID, so the check has to cover the whole text and
    // not just its start. Otherwise extra text could reach the command line with the id.
    for (const QString id : {"--x", "abc", "6f1c2a9e-0000-4000-8000-0000000000ab --x"}) {
        SpawnArgs args;
        args.resume = id;
        EXPECT_FALSE(BrisentaAgent::claudeArguments(args).contains("--resume")) << id.toStdString();
    }
}

TEST(ClaudeArguments, EmptyValues)
{
    SpawnArgs args;
    args.allowsUserQuestions = true;
    args.allowsSubagents = true;
    // The exception among the empty values: an empty model is still passed, as the last check
    // shows, while an empty resume id, effort, session id or briefing leaves its flag out.
    args.model = "";
    args.resume = "";
    args.reasoningEffort = "";
    args.sessionID = "";
    args.systemPrompt = "";
    const QStringList out = BrisentaAgent::claudeArguments(args);
    EXPECT_FALSE(out.contains("--disallowedTools"));
    EXPECT_FALSE(out.contains("--resume"));
    EXPECT_FALSE(out.contains("--effort"));
    EXPECT_FALSE(out.contains("--session-id"));
    EXPECT_FALSE(out.contains("--append-system-prompt-file"));
    // Takes everything from --model to the end, so it also proves that no option follows.
    EXPECT_EQ(out.mid(out.indexOf("--model")), (QStringList {"--model", ""}));
}

TEST(ClaudeArguments, BriefingFileIsNamedByItsDigest)
{
    // Earlier tests of the process may have left briefings of their own there.
    const QDir prompts(AppPaths::support(QStringLiteral("prompts")));
    const QStringList before = prompts.entryList(QDir::Files);
    SpawnArgs args;
    args.systemPrompt = "Be brief.";
    const QStringList first = BrisentaAgent::claudeArguments(args);
    const qsizetype at = first.indexOf("--append-system-prompt-file");
    // Stops the test if the flag is missing, because indexOf() would then give -1 and the next
    // line would read the wrong element as the file name.
    ASSERT_GE(at, 0);
    const QString file = first.at(at + 1);
    // SHA-256 of "Be brief." begins with these eight bytes.
    EXPECT_EQ(file, AppPaths::support(QStringLiteral("prompts")) + "/agent-"
                        + QCryptographicHash::hash("Be brief.", QCryptographicHash::Sha256).left(8).toHex() + ".md");
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("Be brief."));

    // The same briefing must give the same path again, as the name depends on the content alone.
    EXPECT_EQ(BrisentaAgent::claudeArguments(args), first);
    args.systemPrompt = "Be brief!";
    // The helper returns the flag followed by the path, hence index 1. One changed character is
    // enough for a different file.
    const QString second = BrisentaAgent::systemPromptArguments(*args.systemPrompt).at(1);
    EXPECT_NE(second, file);
    // A briefing left by an earlier test has the same name and is already listed, so a name is
    // added only when it is new. The sort then matches the order in which the folder is read.
    QStringList expected = before;
    for (const QString& briefing : {file, second})
        if (!expected.contains(QFileInfo(briefing).fileName()))
            expected << QFileInfo(briefing).fileName();
    expected.sort();
    EXPECT_EQ(prompts.entryList(QDir::Files, QDir::Name), expected) << "one file for each briefing, nothing else";
}

TEST(ClaudeArguments, UnwritableBriefingGoesOnTheCommandLine)
{
    // A file where the prompts folder belongs makes every write fail.
    const QString prompts = AppPaths::support(QStringLiteral("prompts"));
    QDir(prompts).removeRecursively(); // an earlier test of the process wrote its briefings there
    // The parent folder has to exist, or touch() could not create the file that blocks the prompts
    // folder.
    QDir().mkpath(AppPaths::support());
    touch(prompts);
    // When the file cannot be written, the briefing itself is passed under a different flag, so
    // the engine still gets its text.
    EXPECT_EQ(BrisentaAgent::systemPromptArguments("Plan first."),
              (QStringList {"--append-system-prompt", "Plan first."}));
    QFile::remove(prompts); // and later ones will
}

TEST(ClaudeArguments, ReferenceDirectories)
{
    // Duplicates and empty entries are dropped and the first occurrence keeps its place, so "/a"
    // comes before "/b".
    EXPECT_EQ(BrisentaAgent::referenceDirectories(QString("/a"), {"/a", "", "/b"}), (QStringList {"/a", "/b"}));
    EXPECT_EQ(BrisentaAgent::referenceDirectories(std::nullopt, {}), QStringList());
    EXPECT_EQ(BrisentaAgent::addDirArguments({"/a", "/b"}), (QStringList {"--add-dir", "/a", "--add-dir", "/b"}));
    EXPECT_EQ(BrisentaAgent::addDirArguments({}), QStringList());
}

TEST(ReadOnlyRules, SiblingsOnTheWayToTheWritableRoot)
{
    QTemporaryDir dir;
    const QString ref = dir.path() + "/ref";
    QDir().mkpath(ref + "/app/src");
    QDir().mkpath(ref + "/docs");
    touch(ref + "/notes.txt");
    touch(ref + "/app/build.sh");
    EXPECT_EQ(BrisentaAgent::readOnlyRules({ref}, ref + "/app/src"),
              (QStringList {"Edit(/" + ref + "/docs/**)", "Edit(/" + ref + "/notes.txt)",
                            "Edit(/" + ref + "/app/build.sh)"}));
    // The root itself, with a trailing slash and a dot, stays writable.
    EXPECT_EQ(BrisentaAgent::readOnlyRules({ref + "/"}, ref + "/./"), QStringList());
}

TEST(ReadOnlyRules, WithoutRootEveryAbsolutePathIsReadOnly)
{
    // The relative "ref/sub" gets no rule, since only absolute folders are turned into one.
    EXPECT_EQ(BrisentaAgent::readOnlyRules({"/ref", "ref/sub"}, std::nullopt), (QStringList {"Edit(//ref/**)"}));
    // A root beside the folder, or one that only shares its prefix, changes nothing.
    EXPECT_EQ(BrisentaAgent::readOnlyRules({"/ref"}, QString("/reference/app")), (QStringList {"Edit(//ref/**)"}));
    // A folder that cannot be listed contributes nothing on the way down.
    EXPECT_EQ(BrisentaAgent::readOnlyRules({"/no/such/ref"}, QString("/no/such/ref/app")), QStringList());
}

TEST(ToolRule, ParsesEachForm)
{
    const std::pair<QString, ToolRule::Case> cases[] = {
        {"  mcp__files__read__all\t", ToolRule::McpTool {"files", "read__all"}},
        {"mcp__files__", ToolRule::McpServer {"files"}},
        {"mcp__files", ToolRule::McpServer {"files"}},
        {"WebSearch", ToolRule::WebSearch {}},
        {"WebFetch", ToolRule::WebSearch {}},
        {"Task", ToolRule::Subagents {}},
        {"Agent", ToolRule::Subagents {}},
        {"AskUserQuestion", ToolRule::Questions {}},
        {"Bash", ToolRule::Shell {}},
        {"Bash(git status)", ToolRule::Shell {}},
        {"MultiEdit", ToolRule::FileWrites {"MultiEdit"}},
        {"NotebookEdit", ToolRule::FileWrites {"NotebookEdit"}},
        {"Edit(//work/ref/**)", ToolRule::PathWrites {"/work/ref"}},
        {"Edit(///work/ref)", ToolRule::PathWrites {"/work/ref"}},
        {"Edit(src/**)", ToolRule::Other {"Edit(src/**)"}},
        {"edit", ToolRule::Other {"edit"}},
        {" Read ", ToolRule::Other {"Read"}},
        {"Bash\n", ToolRule::Other {"Bash\n"}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_TRUE(ToolRule(text) == ToolRule(expected)) << text.toStdString();
}
