/*
 * Runs the installed hook script, and the program's own hook mode, as child processes and checks
 * their answers about shell commands. A request goes in as JSON on standard input, and a decision,
 * with a reason or advice, comes back on standard output. The same rules are reached through a
 * neutral policy mode, the Claude mode without flags, and the agy mode. Extra rules for git apply
 * when a live file lists another conversation. Each test needs the fixture's setup first, because
 * it obtains the settings file, finds the script beside it and creates the work folder that
 * commands are judged in.
 */
#include "core/Agent/ToolChoiceHook.h"

#include "core/Foundation/Json.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace mirovanti;

namespace {

// These texts are compared whole with the script's output, so a change of wording there has to be
// made here too.
const std::string hookWaitingText =
    "This waits for something that is not ready yet, and it is holding the whole conversation while it does — "
    "nobody can say anything until the turn ends. Run it in the background instead: pass run_in_background: true, "
    "say in one line what you are waiting for, and end the turn. You will be called back when it finishes, and the "
    "person can keep talking in the meantime.\n\nIf somebody else is already watching this — a thread you gave the "
    "job to, or the conversation that opened the PR — do not watch it as well. One waiter.";
const std::string hookReadAdvice = "Prefer the Read tool when available because it returns bounded, numbered file slices.";
const std::string hookSearchAdvice =
    "Prefer Grep/Glob when available because they bound search output; otherwise continue with shell search.";
const std::string hookUnknownShape = "Mirovanti hook: unknown run_command payload shape; rules not applied";

// Holds the paths of the installed hook and a work folder with one real file, and gives the tests
// three helpers: run() starts a process, judge() asks the policy mode about one command, and
// sharedFolder() prepares the environment of a folder with two conversations.
class ToolChoiceHookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto settings = ToolChoiceHook::settingsPath();
        ASSERT_TRUE(settings);
        settingsFile = *settings;
        script = QFileInfo(*settings).path() + QStringLiteral("/prefer-file-tools.py");
        work = test::home() + QStringLiteral("/work");
        QDir().mkpath(work + QStringLiteral("/sub"));
        // Read advice depends on the named file being there: cat on sub/notes.txt is advised, cat
        // on missing.txt is not. The file is flushed when it goes out of scope, before a child
        // process can look for it.
        QFile file(work + QStringLiteral("/sub/notes.txt"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("notes\n");
    }

    QByteArray run(const QStringList& args, const QByteArray& input, const QMap<QString, QString>& env = {},
                   const QString& program = QStringLiteral("python3"))
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The test run may itself have been started from one of the program's conversations.
        // Inherited values would switch on the shared-folder or agy rules, so they are removed
        // first, and the caller's own values are put in afterwards.
        for (const char* name : {"MIROVANTI_HOOKS", "MIROVANTI_LIVE_FILE", "BRISENTA_LIVE_FILE", "MIROVANTI_THREAD",
                                 "MIROVANTI_THREAD_NAME"})
            environment.remove(QString::fromLatin1(name));
        for (auto it = env.cbegin(); it != env.cend(); ++it)
            environment.insert(it.key(), it.value());
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(work);
        process.start(program, args);
        process.write(input);
        // Closing the channel gives the child its end of input; a child that reads to the end
        // would otherwise wait until the time limit.
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(10000));
        // Refusals and malformed requests must end with status 0 as well, since the verdict is
        // carried by the output alone.
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
        return process.readAllStandardOutput();
    }

    // The neutral mode's answer for one command.
    Json judge(const QString& command, bool background = false, const QMap<QString, QString>& env = {})
    {
        // The command's file names are resolved against this cwd, which is how sub/notes.txt is
        // found.
        const Json request = {{"command", command.toStdString()}, {"cwd", work.toStdString()}, {"background", background}};
        return Json::parse(run({script, QStringLiteral("--policy")}, dumpJson(request), env).toStdString());
    }

    // The live file lists ME and B, and the environment says that this run is ME, so Builder is
    // the other conversation named in refusals. Without the returned variables the folder counts
    // as unshared. The thread name Fix login is what the commit trailer must carry.
    QMap<QString, QString> sharedFolder()
    {
        const QString live = test::home() + QStringLiteral("/live.json");
        QFile file(live);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"conversations": [{"id": "ME", "name": "Me"}, {"id": "B", "name": "Builder"}]})");
        return {{QStringLiteral("MIROVANTI_LIVE_FILE"), live},
                {QStringLiteral("MIROVANTI_THREAD"), QStringLiteral("ME")},
                {QStringLiteral("MIROVANTI_THREAD_NAME"), QStringLiteral("Fix login")}};
    }

    QString settingsFile;
    QString script;
    QString work;
};

TEST_F(ToolChoiceHookTest, SettingsInstallTheScriptForShellCommands)
{
    QFile file(settingsFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const Json settings = Json::parse(file.readAll().toStdString());
    Json expected = Json::parse(R"({"hooks": {"PreToolUse": [{"matcher": "Bash", "hooks": [{"type": "command"}]}]}})");
    // The path is wrapped in single quotes because the command is run by a shell.
    expected["hooks"]["PreToolUse"][0]["hooks"][0]["command"] = ("'" + script + "'").toStdString();
    // The whole document is compared, so an extra hook or key fails as well as a missing one.
    EXPECT_EQ(settings, expected);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(script).constData(), &info), 0);
    // The hooks folder is this user's only, as every folder of the program's.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(QFile::encodeName(settingsFile).constData(), &info), 0);
    // The settings are only read, so they carry no execute bit, unlike the script.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(script).path()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(ToolChoiceHookTest, CommandsThatWaitInTheForegroundAreRefused)
{
    // Plain sleeps are judged by length: 30s passes and 45.5 is refused. The rule looks past a
    // timeout prefix and into loops, where polling is refused even with a short sleep or none.
    // Reading input line by line is not waiting. Quoted text and here-document bodies are data, so
    // a sleep inside them does not count, and a command with an unclosed quote is allowed.
    const std::pair<const char*, bool> cases[] = {
        {"sleep 60 && make", true},
        {"sleep 45.5", true},
        {"timeout 90 sleep 100", true},
        {"watch -n 1 ls", true},
        {"npm test --watch", true},
        {"while true; do curl -s localhost; done", true},
        {"until curl -s localhost; do sleep 2; done", true},
        {"sleep 5", false},
        {"sleep 30s", false},
        {"echo \"sleep 60\"", false},
        {"cat <<EOF\nsleep 60\nEOF", false},
        {"while read line; do echo $line; done", false},
        {"echo 'unclosed", false},
    };
    for (const auto& [command, refused] : cases)
        EXPECT_EQ(judge(QString::fromUtf8(command))["decision"], refused ? "deny" : "allow") << command;
    // The same command that is refused above passes once it runs in the background.
    EXPECT_EQ(judge(QStringLiteral("sleep 60 && make"), true)["decision"], "allow");
}

TEST_F(ToolChoiceHookTest, ShellReadsAndSearchesGetAdvice)
{
    // A braced text becomes a JSON array here, and whole arrays are compared, so the order counts:
    // grep before head gives the search advice first. A preceding cd is followed, which makes
    // notes.txt resolve inside sub. No read advice is given when the output goes into a pipe, when
    // sed edits in place (-i, also inside -Ei), or when the name is a pattern or a missing file.
    const std::pair<const char*, Json> cases[] = {
        {"cd sub && cat notes.txt", {hookReadAdvice}},
        {"cat sub/notes.txt | grep x", Json::array()},
        {"grep -r foo .", {hookSearchAdvice}},
        {"grep -r foo . ; head -3 sub/notes.txt", {hookSearchAdvice, hookReadAdvice}},
        {"sed -i s/a/b/ sub/notes.txt", Json::array()},
        {"sed -Ei s/a/b/ sub/notes.txt", Json::array()},
        {"sed -n 1p sub/notes.txt", {hookReadAdvice}},
        {"cat *.txt", Json::array()},
        {"cat missing.txt", Json::array()},
        {"ls sub", Json::array()},
    };
    for (const auto& [command, advice] : cases) {
        const Json answer = judge(QString::fromUtf8(command));
        // Advice does not block: the command is allowed with or without it.
        EXPECT_EQ(answer["decision"], "allow") << command;
        EXPECT_EQ(answer["advice"], advice) << command;
    }
}

TEST_F(ToolChoiceHookTest, GitThatDamagesASharedFolderIsRefusedOnlyWhenShared)
{
    // With no live file in the environment the same commands that are refused below go through.
    EXPECT_EQ(judge(QStringLiteral("git add -A"))["decision"], "allow");
    EXPECT_EQ(judge(QStringLiteral("git checkout other"))["decision"], "allow");

    const auto shared = sharedFolder();
    // The second value is a part of the expected reason, or null when the command must pass. A
    // checkout of the existing folder sub restores files and does not switch branches. A commit
    // needs a thread trailer in its message; three trailer names are accepted, and the value may
    // be another than this thread's name. The -a of git tag has nothing to do with staging.
    const std::pair<const char*, const char*> cases[] = {
        {"git add .", "`git add -A` stages"},
        {"git commit -am 'wip'", "`git commit -a` stages every modified file, and \"Builder\""},
        {"git checkout -b feature", "Switching branches moves this folder under \"Builder\""},
        {"git switch -c", "Switching branches"},
        {"git commit -m 'fix'", "    Mirovanti-Thread: Fix login"},
        {"git checkout -- sub/notes.txt", nullptr},
        {"git checkout sub", nullptr},
        {"git commit -m 'fix. Mirovanti-Thread: Fix login'", nullptr},
        {"git commit -m 'fix. Brisenta-Thread: x'", nullptr},
        {"git commit -m 'fix. Qelmar-Thread: x'", nullptr},
        {"git tag -a v1 --message hi", nullptr},
    };
    for (const auto& [command, refusal] : cases) {
        const Json answer = judge(QString::fromUtf8(command), false, shared);
        if (refusal) {
            EXPECT_EQ(answer["decision"], "deny") << command;
            // Finding the text anywhere is enough, so these cases fix the rule that answered, not
            // its full wording.
            EXPECT_NE(answer["reason"].get<std::string>().find(refusal), std::string::npos) << command;
        } else {
            EXPECT_EQ(answer["decision"], "allow") << command;
        }
    }
}

TEST_F(ToolChoiceHookTest, ClaudeModeAnswersOnlyForShellCommands)
{
    // Without a flag the script speaks the Claude format, where the verdict sits inside
    // hookSpecificOutput.
    const QByteArray denied = run({script}, R"({"tool_name": "Bash", "tool_input": {"command": "sleep 100"}, "cwd": "/"})");
    const Json answer = Json::parse(denied.toStdString());
    EXPECT_EQ(answer["hookSpecificOutput"]["permissionDecision"], "deny");
    EXPECT_EQ(answer["hookSpecificOutput"]["hookEventName"], "PreToolUse");
    // Another tool, an input that is not an object, and text that is not JSON all give empty
    // output with status 0, so the hook takes no position on them.
    EXPECT_EQ(run({script}, R"({"tool_name": "Read", "tool_input": {}})"), QByteArray());
    EXPECT_EQ(run({script}, R"({"tool_name": "Bash", "tool_input": "x"})"), QByteArray());
    EXPECT_EQ(run({script}, "not json"), QByteArray());
    const Json advised = Json::parse(
        run({script}, R"({"tool_name": "Bash", "tool_input": {"command": "grep -r x ."}, "cwd": "/"})").toStdString());
    // Advice travels as additional context for the model instead of as a decision.
    EXPECT_TRUE(advised["hookSpecificOutput"].contains("additionalContext"));
}

TEST_F(ToolChoiceHookTest, AgyModeJudgesOnlyOurOwnRuns)
{
    const QByteArray sleep = R"({"toolCall": {"name": "run_command", "args": {"CommandLine": "sleep 100"}}})";
    // run() has removed MIROVANTI_HOOKS, so this counts as somebody else's run and even a long
    // sleep is allowed.
    EXPECT_EQ(Json::parse(run({script, QStringLiteral("--agy-hook")}, sleep).toStdString()), Json({{"decision", "allow"}}));
    const QMap<QString, QString> ours = {{QStringLiteral("MIROVANTI_HOOKS"), QStringLiteral("1")}};
    EXPECT_EQ(Json::parse(run({script, QStringLiteral("--agy-hook")}, sleep, ours).toStdString())["decision"], "deny");

    const Json unknown = Json::parse(
        run({script, QStringLiteral("--agy-hook")}, R"({"toolCall": {"name": "run_command", "args": {"x": 1}}})", ours)
            .toStdString());
    // A payload without a known command key is let through with a reason instead of being refused,
    // and its key names go to the log.
    EXPECT_EQ(unknown, Json({{"decision", "allow"}, {"reason", "Mirovanti hook: unknown run_command payload shape; rules not applied"}}));
    QFile log(QFileInfo(script).path() + QStringLiteral("/agy-hook.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("unknown run_command payload: top=['toolCall'] args=['x']"));
}

TEST_F(ToolChoiceHookTest, ClaudeModeInAFolderAnotherConversationShares)
{
    const auto shared = sharedFolder();
    // These requests carry no cwd. The script is started in the work folder, so relative names
    // such as sub/notes.txt still resolve.
    const auto answer = [&](const char* request) { return Json::parse(run({script}, request, shared).toStdString()); };

    Json denied = Json::parse(R"({"hookSpecificOutput": {"hookEventName": "PreToolUse", "permissionDecision": "deny"}})");
    denied["hookSpecificOutput"]["permissionDecisionReason"] =
        "This folder is open in more than one conversation right now (\"Builder\"). `git add -A` stages *their* "
        "half-finished work along with yours, and neither of you sees it until the commit is made. Stage the files "
        "you changed, by name.";
    // Comparing the whole answer also fixes the full wording and the name Builder, which the
    // policy cases check in part.
    EXPECT_EQ(answer(R"({"tool_name": "Bash", "tool_input": {"command": "git add -A"}})"), denied);

    denied["hookSpecificOutput"]["permissionDecisionReason"] =
        "More than one conversation is committing to this repo, and afterwards the history says one person did all "
        "of it. Put a trailer on the message, last line, so it is answerable later:\n\n    Mirovanti-Thread: Fix login";
    EXPECT_EQ(answer(R"({"tool_name": "Bash", "tool_input": {"command": "git commit -m x"}})"), denied);

    // There is no permissionDecision in the expected answer: with advice alone the hook leaves the
    // permission question open.
    Json advised = Json::parse(R"({"hookSpecificOutput": {"hookEventName": "PreToolUse"}})");
    advised["hookSpecificOutput"]["additionalContext"] = hookReadAdvice;
    EXPECT_EQ(answer(R"({"tool_name": "Bash", "tool_input": {"command": "cat sub/notes.txt"}})"), advised);
}

TEST_F(ToolChoiceHookTest, ExecutableHookModeHandsOurRunsToTheScript)
{
    const QByteArray sleep = R"({"toolCall": {"name": "run_command", "args": {"command": "sleep 60 && make"}}})";
    const QString exe = test::mirovantiExecutable();
    // The answer is compared as bytes, so its spacing and final newline count as well.
    EXPECT_EQ(run({QStringLiteral("--agy-hook")}, sleep, {}, exe), QByteArray("{\"decision\":\"allow\"}\n"));

    const QMap<QString, QString> ours = {{QStringLiteral("MIROVANTI_HOOKS"), QStringLiteral("1")}};
    Json denied = Json::parse(R"({"decision": "deny"})");
    denied["reason"] = hookWaitingText;
    // The program's own mode must give the same refusal as the script, word for word.
    EXPECT_EQ(Json::parse(run({QStringLiteral("--agy-hook")}, sleep, ours, exe).toStdString()), denied);

    // Key names are matched by case: command and CommandLine are known, Command is not.
    const QByteArray unknown = R"({"toolCall": {"name": "run_command", "args": {"Command": "ls"}}, "cwd": "/"})";
    Json allowed = Json::parse(R"({"decision": "allow"})");
    allowed["reason"] = hookUnknownShape;
    EXPECT_EQ(Json::parse(run({QStringLiteral("--agy-hook")}, unknown, ours, exe).toStdString()), allowed);
    QFile log(QFileInfo(script).path() + QStringLiteral("/agy-hook.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString lines = QString::fromUtf8(log.readAll());
    // The pattern spans the whole log, so the two sleep requests before must have written nothing.
    // The request names toolCall first but the line lists cwd first, because the keys are sorted.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(
        "^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d unknown run_command payload: top=\\['cwd', 'toolCall'\\] args=\\['Command'\\]\n$"))
        .match(lines).hasMatch()) << lines.toStdString();
}

TEST_F(ToolChoiceHookTest, AQuoteInTheSupportFolderStillInstallsARunnableCommand)
{
    // The executable writes the hook into its own support folder.
    const QString data = test::home() + QStringLiteral("/it's data");
    const QByteArray request = R"({"toolCall": {"name": "run_command", "args": {"command": "ls"}}})";
    // This run is made for its effect, the installed hook files, and its output is not used. The
    // data folder variable moves the support folder to one with an apostrophe in its name.
    run({QStringLiteral("--agy-hook")}, request,
        {{QStringLiteral("MIROVANTI_HOOKS"), QStringLiteral("1")}, {QStringLiteral("XDG_DATA_HOME"), data}},
        test::mirovantiExecutable());
    QFile file(data + QStringLiteral("/Mirovanti/hooks/settings.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString command = QString::fromStdString(
        Json::parse(file.readAll().toStdString())["hooks"]["PreToolUse"][0]["hooks"][0]["command"].get<std::string>());
    // A single-quoted shell word cannot contain an apostrophe, so the quote is closed, an escaped
    // apostrophe follows, and the quote opens again: it's becomes it'\''s.
    EXPECT_EQ(command, QStringLiteral("'") + test::home() + QStringLiteral("/it'\\''s data/Mirovanti/hooks/prefer-file-tools.py'"));
    // Claude Code hands the command to a shell.
    const Json answer = Json::parse(
        run({QStringLiteral("-c"), command}, R"({"tool_name": "Bash", "tool_input": {"command": "sleep 100"}})", {},
            QStringLiteral("/bin/sh"))
            .toStdString());
    // The full refusal proves that the shell found and started the script; with wrong quoting it
    // would fail before the request was read.
    EXPECT_EQ(answer["hookSpecificOutput"]["permissionDecisionReason"], hookWaitingText);
}

} // namespace
