#include "core/Sessions/SessionTitle.h"
#include "core/Sessions/SessionTitleGenerator.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace mirovanti;

namespace {

void writeTitleFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A script that prints `output` and exits with `code`, standing in for an engine CLI.
QString namingScript(const QString& folder, const QString& body)
{
    const QString path = folder + "/namer";
    writeTitleFile(path, ("#!/bin/sh\n" + body + "\n").toUtf8());
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

} // namespace

TEST(SessionTitle, CandidatesAreValidatedAsTheRulesSay)
{
    const struct {
        std::optional<QString> candidate;
        std::optional<QString> request;
        std::optional<QString> accepted;
    } cases[] = {
        {"Fix the flaky login test", std::nullopt, "Fix the flaky login test"},
        {"  “Fix the login test”\n", std::nullopt, "Fix the login test"},
        {"\" Fix the login test \"", std::nullopt, std::nullopt}, // inner spaces would be cleaned away
        {"Two words", std::nullopt, std::nullopt},
        {"one two three four five six seven", std::nullopt, std::nullopt},
        {"Three words\nsecond line", std::nullopt, std::nullopt},
        {"Refactor /usr/lib loader", std::nullopt, std::nullopt}, // a path would be cleaned away
        {QString(101, 'a') + " b c", std::nullopt, std::nullopt},
        {"Fix the login test", "შეასწორე ავტორიზაციის ტესტი", std::nullopt}, // Georgian request, English title
        {"ავტორიზაციის ტესტის შესწორება", "შეასწორე ავტორიზაციის ტესტი", "ავტორიზაციის ტესტის შესწორება"},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SessionTitle::generated(c.candidate, c.request), c.accepted) << c.candidate.value_or("(none)").toStdString();
}

TEST(SessionTitle, TheFallbackIsTheFirstCleanLine)
{
    const struct {
        QString request;
        std::optional<QString> fallback;
    } cases[] = {
        {"<system-reminder>be nice</system-reminder>\nAdd a dark mode toggle", "Add a dark mode toggle"},
        {"/Users/me/a.txt ~/b.txt", std::nullopt},
        {"Attached:\nATTACHED: more", std::nullopt},
        {QString(70, 'x'), QString(60, 'x')},
        {"Continuing the previous session\nReal work here", "Real work here"},
        {"Look at /etc/hosts please", "Look at  please"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SessionTitle::fallback(c.request), c.fallback) << c.request.toStdString();
}

TEST(SessionTitle, SmallModelsPerEngine)
{
    EXPECT_EQ(SessionTitle::smallModel(HarnessProvider::claude, {}), "haiku");
    EXPECT_EQ(SessionTitle::smallModel(HarnessProvider::codex, {"gpt-6-sol", "gpt-6-luna", "o-mini"}), "gpt-6-luna");
    EXPECT_EQ(SessionTitle::smallModel(HarnessProvider::codex, {"gpt-6-sol"}), std::nullopt);
    EXPECT_EQ(SessionTitle::smallModel(HarnessProvider::gemini, {"flash", "pro-low", "flash-low"}), "flash-low");
}

TEST(SessionTitle, TheNewestAcceptableClaudeTitleWins)
{
    QTemporaryDir dir;
    const QString transcript = dir.path() + "/s.jsonl";
    writeTitleFile(transcript, R"({"type":"ai-title","aiTitle":"Set up the release pipeline"}
{"type":"user","message":{}}
{"type":"ai-title","aiTitle":"Too short"}
)");
    EXPECT_EQ(SessionTitle::native(HarnessProvider::claude, transcript, std::nullopt, std::nullopt, std::nullopt),
              "Set up the release pipeline");
}

TEST(SessionTitle, CodexTakesTheLatestLineOfItsThread)
{
    QTemporaryDir dir;
    writeTitleFile(dir.path() + "/session_index.jsonl", R"({"id":"t1","thread_name":"Older name of thread"}
{"id":"t2","thread_name":"Another thread entirely here"}
{"id":"t1","thread_name":"Debug the cache eviction"}
)");
    EXPECT_EQ(SessionTitle::native(HarnessProvider::codex, std::nullopt, dir.path(), "t1", "please help"),
              "Debug the cache eviction");
    // A name that repeats the opening of the request says nothing new.
    EXPECT_EQ(SessionTitle::native(HarnessProvider::codex, std::nullopt, dir.path(), "t1",
                                   "Debug the cache eviction today"),
              std::nullopt);
}

TEST(SessionTitle, AgyTitlesComeFromItsSummariesDatabase)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/.gemini/antigravity-cli";
    QDir().mkpath(folder);
    EXPECT_EQ(SessionTitle::native(HarnessProvider::gemini, std::nullopt, dir.path(), "c1", std::nullopt), std::nullopt)
        << "no database yet";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((folder + "/conversation_summaries.db").toUtf8().constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE conversation_summaries (conversation_id TEXT, title TEXT);"
                           "INSERT INTO conversation_summaries VALUES ('it''s-1', 'Quote handling in ids works');"
                           "INSERT INTO conversation_summaries VALUES ('c2', 'Short');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    EXPECT_EQ(SessionTitle::native(HarnessProvider::gemini, std::nullopt, dir.path(), "it's-1", std::nullopt),
              "Quote handling in ids works");
    EXPECT_EQ(SessionTitle::native(HarnessProvider::gemini, std::nullopt, dir.path(), "x' OR '1'='1", std::nullopt),
              std::nullopt) << "an id is a value, never part of the statement";
    EXPECT_EQ(SessionTitle::native(HarnessProvider::gemini, std::nullopt, dir.path(), "c2", std::nullopt), std::nullopt);
}

TEST(SessionTitle, ResolutionAsksTheGeneratorOnlyWithoutANativeTitle)
{
    int asked = 0;
    const auto generate = [&]() -> std::optional<QString> {
        ++asked;
        return "Generated title for this";
    };
    EXPECT_EQ(SessionTitle::resolve("fix it", "Native title from engine", generate), "Native title from engine");
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(SessionTitle::resolve("fix it", std::nullopt, generate), "Generated title for this");
    EXPECT_EQ(SessionTitle::resolve("fix it", std::nullopt, [] { return std::optional<QString>("bad"); }), "fix it");
}

TEST(SessionTitleGenerator, TheNamingCommandsOfTheThreeEngines)
{
    Environment environment = {{"PATH", "/bin"}, {"CLAUDECODE", "1"}, {"CLAUDE_CODE_SESSION_ID", "x"}};
    const SessionTitleGenerator claude(HarnessProvider::claude, "haiku", environment, std::nullopt);
    EXPECT_EQ(claude.executable, "/usr/bin/env");
    EXPECT_EQ(claude.arguments.mid(0, 4), QStringList({"claude", "-p", "--model", "haiku"}));
    EXPECT_EQ(claude.arguments.size(), 21);
    EXPECT_FALSE(claude.environment.contains("CLAUDECODE"));
    EXPECT_FALSE(claude.environment.contains("CLAUDE_CODE_SESSION_ID"));
    const SessionTitleGenerator codex(HarnessProvider::codex, "gpt-6-luna", environment, "/opt/codex");
    EXPECT_EQ(codex.executable, "/opt/codex");
    EXPECT_EQ(codex.arguments.size(), 14);
    EXPECT_EQ(codex.arguments.last(), "-");
    const SessionTitleGenerator agy(HarnessProvider::gemini, "flash-low", environment, std::nullopt);
    EXPECT_EQ(agy.arguments.first(), "agy");
    EXPECT_EQ(agy.arguments.last(), "-p");
}

TEST(SessionTitleGenerator, ACliThatAnswersNamesTheRequestAndItsFolderGoes)
{
    QTemporaryDir dir;
    // The prompt arrives on standard input; the answer is what the CLI prints.
    const QString script = namingScript(dir.path(), "cat > \"$0.prompt\"; echo 'Tune the query planner'");
    const SessionTitleGenerator generator(HarnessProvider::claude, "haiku", processEnvironment(), script);
    const QString temporary = dir.path() + "/tmp";
    QDir().mkpath(temporary);
    qputenv("TMPDIR", temporary.toUtf8());
    EXPECT_EQ(generator.generate("the planner picks bad joins"), "Tune the query planner");
    qunsetenv("TMPDIR");
    QFile prompt(script + ".prompt");
    ASSERT_TRUE(prompt.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(prompt.readAll()), SessionTitle::prompt("the planner picks bad joins"));
    EXPECT_TRUE(QDir(temporary).isEmpty()) << "the run folder is removed";
}

TEST(SessionTitleGenerator, FailuresAndSlowCliGiveNoTitle)
{
    QTemporaryDir dir;
    SessionTitleGenerator failing(HarnessProvider::claude, "haiku", processEnvironment(),
                                  namingScript(dir.path(), "echo 'Tune the query planner'; exit 1"));
    EXPECT_EQ(failing.generate("x"), std::nullopt);
    SessionTitleGenerator slow(HarnessProvider::claude, "haiku", processEnvironment(),
                               namingScript(dir.path(), "trap '' TERM; sleep 30"));
    slow.timeoutSeconds = 0.3;
    // It ignores the termination request, so only the kill ends it.
    EXPECT_EQ(slow.generate("x"), std::nullopt);
}

TEST(SessionTitleGenerator, CodexRunsGetTheInstructionsFileAndSwitchedOffServersBeforeTheDash)
{
    QTemporaryDir dir;
    writeTitleFile(dir.path() + "/home/config.toml", "[mcp_servers.b]\ncommand = \"x\"\n[mcp_servers.a]\nurl = \"y\"\n");
    const QString script = namingScript(dir.path(), "printf '%s\\n' \"$@\" > \"$0.args\"; echo 'Tune the query planner'");
    Environment environment = processEnvironment();
    environment.insert("CODEX_HOME", dir.path() + "/home");
    const SessionTitleGenerator generator(HarnessProvider::codex, "gpt-6-luna", environment, script);
    ASSERT_EQ(generator.generate("x"), "Tune the query planner");
    QFile args(script + ".args");
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(args.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 7);
    EXPECT_EQ(lines.last(), "-");
    EXPECT_TRUE(lines.at(lines.size() - 6).startsWith("model_instructions_file=\""));
    EXPECT_EQ(lines.at(lines.size() - 4), "mcp_servers.\"a\".enabled=false");
    EXPECT_EQ(lines.at(lines.size() - 2), "mcp_servers.\"b\".enabled=false");
}
