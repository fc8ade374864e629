/*
 * Runs the title generator against a fake command and checks what it launches, what it hands over
 * and what it makes of the answer. The NamingRun fixture writes a scenario that steers the fake,
 * and the fake logs its arguments, input, folder and file modes as JSON for the test to read
 * afterwards. Tests that only look at built arguments or overrides start no process. A scenario
 * and any change to the environment must be in place before the generator is built and run.
 */
#include "core/Foundation/Json.h"
#include "core/Sessions/SessionTitle.h"
#include "core/Sessions/SessionTitleGenerator.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <toml++/toml.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Opening with WriteOnly empties an existing file, so a second call replaces a scenario. The
// ASSERT leaves only this helper: after a failure the calling test still goes on.
void writeNamingFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Runs the fake naming CLI in a runtime folder of its own: the scenario and
// log of tests/fakes/naming-cli, and the environment handed to it.
class NamingRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Kept for TearDown, because setRuntime changes the variable for the whole test process.
        previousRuntime = qgetenv("XDG_RUNTIME_DIR");
        setRuntime(dir.path() + "/runtime");
        environment = processEnvironment();
        environment.insert("FAKE_LOG", dir.path() + "/log.jsonl");
        environment.insert("FAKE_SCENARIO", dir.path() + "/scenario.json");
        scenario(R"({})");
    }

    // Without this, later tests in the same process would inherit a runtime folder that is deleted
    // together with dir.
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", previousRuntime); }

    void setRuntime(const QString& folder)
    {
        runtime = folder;
        QDir().mkpath(runtime);
        // Mode 0700, as the XDG rules ask of a runtime directory.
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Only the process's own variable changes here; the environment member keeps what it held.
        // A test that calls this again after SetUp therefore moves the folder in which this
        // process makes its run folders.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    }

    void scenario(const std::string& json) { writeNamingFile(dir.path() + "/scenario.json", QByteArray::fromStdString(json)); }

    // What the fake recorded of its one run.
    Json recorded() const
    {
        QFile log(dir.path() + "/log.jsonl");
        if (!log.open(QIODevice::ReadOnly))
            return Json();
        const QList<QByteArray> lines = log.readAll().split('\n');
        // With exceptions turned off, bad JSON yields a discarded value, and a missing log gave a
        // null one above. Neither is an object, so the callers' is_object check catches both.
        return Json::parse(lines.first().toStdString(), nullptr, false);
    }

    static QStringList argv(const Json& record)
    {
        QStringList out;
        for (const Json& argument : record.at("argv"))
            out << QString::fromStdString(argument.get<std::string>());
        return out;
    }

    // Holds the log, the scenario and usually the runtime folder, and removes them when the
    // fixture goes. GoogleTest builds a new fixture for each test, so no log carries over.
    QTemporaryDir dir;
    QByteArray previousRuntime;
    QString runtime;
    Environment environment;
    // The qualified name is needed: inside the class a plain fake would mean this member, not the
    // function.
    const QString fake = test::fake("naming-cli");
};

// The value an override "key=value" sets, read back by toml++.
toml::table parsedOverride(const QString& override)
{
    // Invalid TOML makes toml::parse throw, which the ASSERT_NO_THROW further down relies on.
    return toml::parse(override.toStdString());
}

} // namespace

TEST(SessionTitleGenerator, TheNamingCommandsOfTheThreeEngines)
{
    Environment environment = {{"PATH", "/bin"}, {"CLAUDECODE", "1"}, {"CLAUDE_CODE_SESSION_ID", "x"}};
    const SessionTitleGenerator claude(HarnessProvider::claude, "haiku", environment, std::nullopt);
    // With no executable given, /usr/bin/env runs the engine by name, so the name becomes the
    // first argument. With a path, as for codex below, the arguments start at the engine's own
    // options.
    EXPECT_EQ(claude.executable, "/usr/bin/env");
    EXPECT_EQ(claude.arguments.mid(0, 4), QStringList({"claude", "-p", "--model", "haiku"}));
    EXPECT_EQ(claude.arguments.mid(4, 2), QStringList({"--tools", ""})) << "no tools offered";
    // The six arguments checked above are not the whole list. The size makes an option added or
    // lost among the other fifteen show up.
    EXPECT_EQ(claude.arguments.size(), 21);
    // Both variables were in the environment passed in, so the constructor must have filtered its
    // own copy.
    EXPECT_FALSE(claude.environment.contains("CLAUDECODE"));
    EXPECT_FALSE(claude.environment.contains("CLAUDE_CODE_SESSION_ID"));
    const SessionTitleGenerator codex(HarnessProvider::codex, "gpt-6-luna", environment, "/opt/codex");
    EXPECT_EQ(codex.executable, "/opt/codex");
    // This is the list as built. The overrides for the instructions file and the servers appear
    // only in a run, placed before the closing "-", which tells codex to read the prompt from
    // standard input.
    EXPECT_EQ(codex.arguments,
              QStringList({"exec", "--ephemeral", "--sandbox", "read-only", "--skip-git-repo-check", "--model",
                           "gpt-6-luna", "-c", "developer_instructions=\"\"", "-c", "project_doc_max_bytes=0", "-c",
                           "model_reasoning_effort=\"low\"", "-"}));
    const SessionTitleGenerator agy(HarnessProvider::gemini, "flash-low", environment, std::nullopt);
    EXPECT_EQ(agy.arguments.first(), "agy");
    EXPECT_EQ(agy.arguments.last(), "-p");
}

TEST_F(NamingRun, TheRequestGoesInOnStandardInputFromAPrivateFolderThatGoesAfterwards)
{
    environment.insert("CLAUDE_CODE_ENTRYPOINT", "cli");
    environment.insert("CLAUDE_CODE_EXECPATH", "/x");
    // A variable with no special meaning, to show that the rest of the environment still reaches
    // the command when the two above are taken out.
    environment.insert("NAMING_MARK", "given");
    const SessionTitleGenerator generator(HarnessProvider::claude, "haiku", environment, fake);
    // With the empty scenario from SetUp, the fake answers with this title.
    EXPECT_EQ(generator.generate("the planner picks bad joins"), "Tune the query planner");

    const Json record = recorded();
    ASSERT_TRUE(record.is_object());
    EXPECT_EQ(QString::fromStdString(record.at("stdin")), SessionTitle::prompt("the planner picks bad joins"));
    const QString cwd = QString::fromStdString(record.at("cwd"));
    // The run folder lies directly inside the runtime folder. Its mode and those of its files come
    // from the fake's log, since the folder itself is gone once generate returns.
    EXPECT_EQ(QFileInfo(cwd).path(), runtime) << cwd.toStdString();
    EXPECT_EQ(record.at("cwdMode"), "700");
    EXPECT_EQ(record.at("fileModes"), Json({{"input", "600"}, {"output", "600"}}));
    const Json& env = record.at("env");
    EXPECT_EQ(env.value("NAMING_MARK", ""), "given");
    for (const char* removed : {"CLAUDE_CODE_ENTRYPOINT", "CLAUDE_CODE_EXECPATH"})
        EXPECT_FALSE(env.contains(removed)) << removed;
    EXPECT_EQ(argv(record).mid(0, 3), QStringList({"-p", "--model", "haiku"}));
    EXPECT_TRUE(QDir(runtime).isEmpty()) << "the run folder is removed";
}

TEST_F(NamingRun, FailuresSlownessAndLongAnswers)
{
    // The fake prints an acceptable title and then exits with 1: the exit status decides, and the
    // title is thrown away.
    scenario(R"({"naming": {"steps": [{"stdout": "Tune the query planner"}, {"exit": 1}]}})");
    EXPECT_EQ(SessionTitleGenerator(HarnessProvider::claude, "haiku", environment, fake).generate("x"), std::nullopt);

    // It ignores the termination request, so only the kill ends it.
    scenario(R"({"naming": {"ignoreTerm": true, "steps": [{"sleep": 60}]}})");
    SessionTitleGenerator slow(HarnessProvider::claude, "haiku", environment, fake);
    // Set after construction and read when the run starts. The fake would sleep for 60 s, so 0.3 s
    // keeps the test short.
    slow.timeoutSeconds = 0.3;
    EXPECT_EQ(slow.generate("x"), std::nullopt);
    EXPECT_TRUE(QDir(runtime).isEmpty()) << "the run folder goes after a kill too";

    scenario(R"({"naming": {"steps": [{"raw": "é"}, {"stdout": ")" + std::string(70000, 'a') + R"("}]}})");
    // Calls output instead of generate to see the raw answer, not a validated title. The two-byte
    // é makes the unit visible: a limit of 65536 characters would give 65537 bytes here.
    const auto answer = SessionTitleGenerator(HarnessProvider::claude, "haiku", environment, fake).output("x");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->toUtf8().size(), 65536) << "only the first 64 KiB are read";

    // A command that cannot be started counts as having no title, like a failed run.
    EXPECT_EQ(SessionTitleGenerator(HarnessProvider::claude, "haiku", environment, dir.path() + "/missing")
                  .generate("x"),
              std::nullopt);
}

TEST_F(NamingRun, CodexRunsReadOnlyWithItsInstructionsFileAndEveryServerOff)
{
    // A runtime folder whose name needs escaping in TOML.
    setRuntime(dir.path() + QString("/run \"q\" \\b\nl\x01x"));
    const QString home = dir.path() + "/codex-home";
    // The file lists b before a, yet the overrides expected below have a first, so their order
    // does not follow the file.
    writeNamingFile(home + "/config.toml", "[mcp_servers.b]\ncommand = \"x\"\n[mcp_servers.a]\nurl = \"y\"\n");
    // The servers are looked up in the CODEX_HOME of the environment handed over, not in that of
    // the test process.
    environment.insert("CODEX_HOME", home);
    const SessionTitleGenerator generator(HarnessProvider::codex, "gpt-6-luna", environment, fake);
    ASSERT_EQ(generator.generate("x"), "Tune the query planner");

    const Json record = recorded();
    const QStringList args = argv(record);
    const qsizetype sandbox = args.indexOf("--sandbox");
    ASSERT_GE(sandbox, 0);
    EXPECT_EQ(args.value(sandbox + 1), "read-only");
    ASSERT_GE(args.size(), 7);
    // Seven arguments from the end: three pairs of -c and its override, then the closing "-".
    const QStringList tail = args.mid(args.size() - 7);
    const QString cwd = QString::fromStdString(record.at("cwd"));
    EXPECT_EQ(QFileInfo(cwd).path(), runtime);
    EXPECT_EQ(record.at("fileModes"), Json({{"input", "600"}, {"instructions.txt", "600"}, {"output", "600"}}));
    EXPECT_EQ(tail.value(0), "-c");
    EXPECT_TRUE(tail.value(1).startsWith("model_instructions_file=\""));
    // codex reads an override's key as names joined by dots, unquoted.
    EXPECT_EQ(tail.mid(2), QStringList({"-c", "mcp_servers.a.enabled=false", "-c", "mcp_servers.b.enabled=false", "-"}));
    // The path holds quotes, a backslash, a newline and a control character. Comparing the parsed
    // value checks the escaping without fixing which form of escape is used.
    const toml::table instructions = parsedOverride(tail.value(1));
    EXPECT_EQ(QString::fromStdString(instructions["model_instructions_file"].value_or(std::string())),
              cwd + "/instructions.txt");
    EXPECT_TRUE(QDir(runtime).isEmpty());
}

TEST(SessionTitleGenerator, EveryCodexOverrideParsesAsTomlWhateverTheNames)
{
    // Of these twelve names only a, b and under_score-1 consist of ASCII letters, digits,
    // underscores and dashes, which is what TOML allows in a bare key. The other nine must get no
    // override: dotted.name, for one, would be read as two nested keys.
    const QStringList names = {"b", "a", "q\"uote", "back\\slash", "line\nbreak", "carriage\rreturn",
                               QString("start") + QChar(1) + "ofheading", "del\x7f", "dotted.name", "a=b", "ünï 😀",
                               "under_score-1"};
    const QString instructions = "/run/x\"y\\z\n\x01/ü/instructions.txt";
    const QStringList overrides = SessionTitleGenerator::codexOverrides(instructions, names);
    // Only names codex can address stand in overrides: bare keys.
    EXPECT_EQ(overrides.mid(1), QStringList({"mcp_servers.a.enabled=false", "mcp_servers.b.enabled=false",
                                             "mcp_servers.under_score-1.enabled=false"}));
    for (const QString& override : overrides) {
        // Declared outside the macro, because ASSERT_NO_THROW runs its statement in a block of its
        // own.
        toml::table parsed;
        ASSERT_NO_THROW(parsed = parsedOverride(override)) << override.toStdString();
        // The first override carries the instructions path, the rest a server each. For those the
        // name is the second piece between dots, "a" in mcp_servers.a.enabled=false, which works
        // because a bare key holds no dot.
        if (override == overrides.first())
            EXPECT_EQ(QString::fromStdString(parsed["model_instructions_file"].value_or(std::string())),
                      instructions);
        else
            EXPECT_EQ(parsed["mcp_servers"][override.section('.', 1, 1).toStdString()]["enabled"].value<bool>(),
                      false);
    }
}

TEST_F(NamingRun, AgyHasThePromptAsItsLastArgumentToo)
{
    const SessionTitleGenerator generator(HarnessProvider::gemini, "flash-low", environment, fake);
    ASSERT_EQ(generator.generate("x"), "Tune the query planner");
    const Json record = recorded();
    const QStringList args = argv(record);
    // The built arguments end in -p, and the run adds the prompt as its value while still sending
    // the same text to standard input.
    EXPECT_EQ(args.mid(args.size() - 2), QStringList({"-p", SessionTitle::prompt("x")}));
    EXPECT_EQ(QString::fromStdString(record.at("stdin")), SessionTitle::prompt("x"));
}

TEST_F(NamingRun, AgysModelListIsItsTabbedLines)
{
    // A shell agy on the search path, as `/usr/bin/env agy models` finds it;
    // it starts well within the 3 s limit on a busy machine.
    const QString bin = dir.path() + "/bin";
    const QString agy = bin + "/agy";
    const auto agyDoes = [&](const QByteArray& body) {
        // The script writes its arguments, one to a line, to agy.args beside itself before the
        // body runs, so they are logged even when the body fails.
        writeNamingFile(agy, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n" + body + "\n");
        // A newly written file is not executable and could not be started without this.
        QFile::setPermissions(agy, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    };
    const auto arguments = [&] {
        QFile args(agy + ".args");
        return args.open(QIODevice::ReadOnly) ? QString::fromUtf8(args.readAll()) : QString();
    };
    Environment onPath = environment;
    // The old search path stays behind the new folder, so the script still finds commands such as
    // sleep.
    onPath.insert("PATH", bin + ":" + environment.value("PATH"));
    // The shell's printf turns the escapes into tabs and newlines. "Models:" has no tab, "\tx" has
    // no name before it and "lone\t" has nothing after it, so these are dropped, as is the blank
    // line. Several tabs in a row, as after pro-high, count as one gap.
    agyDoes(R"(printf 'Models:\n\tx\nflash-low\tfast\n\npro-high\t\t\tdeep\nlone\t\n')");
    EXPECT_EQ(SessionTitleGenerator::geminiModels(onPath, std::nullopt), QStringList({"flash-low", "pro-high"}));
    EXPECT_EQ(arguments(), "models\n");
    // Otherwise the log of the first call could satisfy the check after the second.
    QFile::remove(agy + ".args");
    EXPECT_EQ(SessionTitleGenerator::geminiModels(environment, agy), QStringList({"flash-low", "pro-high"}));
    EXPECT_EQ(arguments(), "models\n");

    Environment withoutAgy = environment;
    // Replaces the search path instead of extending it, so that an agy installed on the machine is
    // not found.
    withoutAgy.insert("PATH", dir.path() + "/empty");
    EXPECT_TRUE(SessionTitleGenerator::geminiModels(withoutAgy, std::nullopt).isEmpty());
    // The row is well formed, so only the exit status of 2 can empty the list.
    agyDoes("printf 'flash-low\\tfast\\n'; exit 2");
    EXPECT_TRUE(SessionTitleGenerator::geminiModels(onPath, std::nullopt).isEmpty());
    // Slower than its 3 s limit.
    agyDoes("sleep 30; printf 'flash-low\\tfast\\n'");
    EXPECT_TRUE(SessionTitleGenerator::geminiModels(onPath, std::nullopt).isEmpty());
    EXPECT_TRUE(QDir(runtime).isEmpty());
}
