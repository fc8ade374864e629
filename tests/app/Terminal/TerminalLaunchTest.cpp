// What each kind of terminal session runs: executable, arguments and environment.
#include "core/Foundation/Defaults.h"
#include "app/Brisenta/BrisentaDesignMCPConfig.h"
#include "app/Harness/Session/ProjectEngineChoice.h"
#include "core/Foundation/Json.h"
#include "core/Foundation/ShellQuote.h"
#include "core/Foundation/StoredFile.h"
#include "core/Host/HostFutures.h"
#include "app/Host/HostRegistry.h"
#include "app/Host/HostdHttpClient.h"
#include "app/Host/SSHConnection.h"
#include "core/CLI/HostdCLIMessages.h"
#include "core/Models/AppPaths.h"
#include "app/Models/AppSettings.h"
#include "app/CLI/ProjectCLIs.h"
#include "app/Models/EngineProfiles.h"
#include "app/Store/ProjectStore.h"
#include "core/System/ChildProcess.h"
#include "core/System/UniqueFd.h"
#include "app/Terminal/AppTerminalView.h"
#include "app/Terminal/TerminalController.h"
#include "core/Terminal/TerminalSession.h"
#include "tests/support/FakeHostDaemon.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace mirovanti;
using Kind = SessionSpec::Kind;

namespace {

// The expected paths further down spell this id out as text, in upper case and without braces, so
// changing it here means changing tools(), promptFile() and the literal paths in the tests too.
const QUuid launchProject = QUuid::fromString(u"0A000000-0000-4000-8000-00000000000A");
const QUuid codexWork = QUuid::fromString(u"C0DE0000-0000-4000-A000-0000000000AA");
const QUuid geminiWork = QUuid::fromString(u"6E310000-0000-4000-A000-0000000000AA");
const QUuid claudeWork = QUuid::fromString(u"C1ADE000-0000-4000-A000-0000000000AA");

QString homePath(const QString& relative)
{
    return test::home() + QLatin1Char('/') + relative;
}

// The account lists the shared profile stores read on first use, stored
// before any test runs.
class StoredProfiles : public ::testing::Environment {
public:
    // Each engine gets two accounts under its own key: the built-in default with an empty
    // configDirectory, and "Work" with a folder under the test home. The three Work ids are what
    // the tests pass as a session's account, so a test that names codexWork expects exactly the
    // folder stored here.
    void SetUp() override
    {
        Defaults& defaults = Defaults::standard();
        const auto list = [](const QUuid& defaultID, const QUuid& work, const QString& folder) {
            return dumpJson(Json {{"profiles",
                                   Json::array({{{"id", uuidText(defaultID).toStdString()}, {"name", "Default"},
                                                 {"tint", "gray"}, {"configDirectory", ""}},
                                                {{"id", uuidText(work).toStdString()}, {"name", "Work"},
                                                 {"tint", "green"}, {"configDirectory", folder.toStdString()}}})}});
        };
        // The folder name holds a space and an apostrophe on purpose, so any command line built
        // from it shows whether it was quoted. Between single quotes it has to come out as 'codex
        // it'\''s': close the quote, an escaped apostrophe, open it again.
        defaults.setValue(QStringLiteral("codexProfiles"),
                          list(CodexProfiles::defaultProfileIdentifier, codexWork, homePath(QStringLiteral("codex it's"))));
        defaults.setValue(QStringLiteral("geminiProfiles"),
                          list(GeminiProfiles::defaultProfileIdentifier, geminiWork, homePath(QStringLiteral("agy-home"))));
        defaults.setValue(QStringLiteral("claudeProfiles"),
                          list(ClaudeProfiles::defaultProfileIdentifier, claudeWork, homePath(QStringLiteral("claude-home"))));
    }
};

// Registering from a namespace-scope initialiser runs before main, which is what lets SetUp come
// ahead of the first test. GoogleTest takes ownership of the object and deletes it, so it must not
// be deleted here; the variable only gives the call a place to run.
[[maybe_unused]] const auto* const storedProfiles = ::testing::AddGlobalTestEnvironment(new StoredProfiles);

class TerminalLaunch : public ::testing::Test {
protected:
    // Tests here change the Claude command, the compaction budget and the shell path. Clearing the
    // defaults after each one keeps a test from starting on what the one before it stored.
    void TearDown() override { test::clearStandardDefaults(); }

    // Builds a local session: the last constructor argument, the host id, is left empty, and so is
    // the fifth, the Claude account. Tests that need either of them construct the controller
    // themselves. The braced return builds the controller straight in the caller's object, without
    // a copy or move.
    TerminalController controller(const Kind& kind, HarnessProvider provider,
                                  const std::optional<SessionRole>& role = std::nullopt,
                                  const std::optional<QUuid>& engineProfile = std::nullopt,
                                  const QString& folder = QStringLiteral("/work/app"))
    {
        return {QUuid::createUuid(), launchProject, kind, folder, std::nullopt, role, provider, engineProfile,
                std::nullopt};
    }

    static QString support(const QString& relative) { return AppPaths::support(relative); }
    // The PATH assignment of a general session's tool folders.
    static QString tools()
    {
        // The project's folder comes before agent/bin, so a tool in both is taken from the
        // project. Double quotes let $PATH expand while a space in the folders does no harm. The
        // trailing space makes this a prefix assignment: in PATH="..." claude it reaches only that
        // one command, not the shell that runs after the semicolon.
        return QStringLiteral("PATH=\"") + support(QStringLiteral("agent/project/0A000000-0000-4000-8000-00000000000A"))
            + QLatin1Char(':') + support(QStringLiteral("agent/bin")) + QStringLiteral(":$PATH\" ");
    }
    // One prompt file for each pair of role and project: role "planning" gives
    // prompts/session-planning-0A000000-0000-4000-8000-00000000000A.md. A session without a role
    // uses "general".
    static QString promptFile(const QString& role)
    {
        return support(QStringLiteral("prompts/session-%1-0A000000-0000-4000-8000-00000000000A.md").arg(role));
    }
};

// A semicolon rather than && means the shell follows even when the command failed, so the terminal
// stays usable. exec replaces the shell that ran the command instead of nesting a second one
// inside it.
const QString thenShell = QStringLiteral("; exec '/bin/zsh' -l");

} // namespace

TEST_F(TerminalLaunch, ShellAndWebSessionsRunALoginShell)
{
    EXPECT_EQ(controller(Kind::shell(), HarnessProvider::claude).launchArguments(QStringLiteral("/bin/zsh")),
              QStringList {QStringLiteral("-l")});
    EXPECT_EQ(controller(Kind::web(QStringLiteral("https://x")), HarnessProvider::codex)
                  .launchArguments(QStringLiteral("/bin/zsh")),
              QStringList {QStringLiteral("-l")});
    // bash starts on its start-up file, which reads the login files itself.
    const QStringList bash = {QStringLiteral("--rcfile"), support(QStringLiteral("shell/bashrc"))};
    // The bash arguments have no -l, because a login bash ignores --rcfile and reads the profile
    // files instead. The start-up file therefore has to load those itself. Both /bin/bash and
    // /usr/bin/bash are checked, so the choice does not hang on one full path.
    EXPECT_EQ(controller(Kind::shell(), HarnessProvider::claude).launchArguments(QStringLiteral("/bin/bash")), bash);
    EXPECT_EQ(controller(Kind::web(QStringLiteral("https://x")), HarnessProvider::codex)
                  .launchArguments(QStringLiteral("/usr/bin/bash")),
              bash);
    // After a command, the shell that follows starts on the same file.
    EXPECT_EQ(controller(Kind::command(QStringLiteral("claude --resume")), HarnessProvider::claude)
                  .launchArguments(QStringLiteral("/bin/bash")),
              (QStringList {QStringLiteral("-l"), QStringLiteral("-c"),
                            tools() + QStringLiteral("claude --resume; exec '/bin/bash' --rcfile '")
                                + support(QStringLiteral("shell/bashrc")) + QLatin1Char('\'')}));
}

// The bash start-up file run by bash over a profile that sets PATH afresh:
// the tool folders come first again, each once, and the profile's folders follow.
TEST_F(TerminalLaunch, TheBashStartUpFilePutsTheToolFoldersFirstAfterTheProfile)
{
    const std::optional<QString> file = TerminalController::bashStartupFile();
    ASSERT_TRUE(file);
    QTemporaryDir home;
    QFile profile(home.filePath(QStringLiteral(".profile")));
    ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
    // PROFILE=read is the proof that the start-up file sourced this profile, since nothing else
    // sets it. The PATH here has a folder with a space, which would fall apart if the start-up
    // file split the list without quotes.
    profile.write("PATH=\"/opt/tools 2:/usr/bin:/bin\"\nPROFILE=read\n");
    profile.close();
    // In the first row "/opt/tools 2" is both a tool folder and a profile folder. It is kept at
    // its place among the tools and dropped from the rest, giving /a/tools:/opt/tools
    // 2:/usr/bin:/bin. In the last row there are no tool folders, and the profile's PATH must come
    // through unchanged, with no empty entry in front.
    const struct {
        QString tools;
        QString path;
    } cases[] = {
        {QStringLiteral("/a/tools:/opt/tools 2"), QStringLiteral("/a/tools:/opt/tools 2:/usr/bin:/bin")},
        {QStringLiteral("/b"), QStringLiteral("/b:/opt/tools 2:/usr/bin:/bin")},
        {QString(), QStringLiteral("/opt/tools 2:/usr/bin:/bin")},
    };
    for (const auto& c : cases) {
        ChildProcess::Options options;
        options.executable = QStringLiteral("/bin/bash");
        // With -c, the first word after the script becomes $0 and the next $1, so "bash" only
        // fills the name and the start-up file arrives as $1. Passing it as an argument keeps its
        // path out of the script text, where it would need quoting.
        options.arguments = {QStringLiteral("-c"), QStringLiteral(". \"$1\"; printf '%s|%s' \"$PROFILE\" \"$PATH\""),
                             QStringLiteral("bash"), *file};
        // MIROVANTI_TOOL_PATH is what tells the start-up file which folders belong in front. PATH
        // has them at the start too, as a session would, but the profile overwrites PATH, so
        // finding them there afterwards means the file put them back.
        options.environment = {{QStringLiteral("HOME"), home.path()},
                               {QStringLiteral("MIROVANTI_TOOL_PATH"), c.tools},
                               {QStringLiteral("PATH"), c.tools + QStringLiteral(":/usr/bin:/bin")}};
        options.stdoutMode = ChildProcess::Stdio::pipe();
        auto child = ChildProcess::start(options);
        UniqueFd out(child->takeStdout());
        QByteArray printed;
        char buffer[4096];
        // read gives 0 once the child has exited and its end of the pipe is closed, so the loop
        // collects all the output without waiting for the process separately. A read error ends it
        // as well, and the comparison below then fails on the short text.
        for (ssize_t count; (count = ::read(out.get(), buffer, sizeof buffer)) > 0;)
            printed.append(buffer, count);
        EXPECT_EQ(QString::fromUtf8(printed), QStringLiteral("read|") + c.path) << c.tools.toStdString();
    }
}

TEST_F(TerminalLaunch, AgentAndCommandSessionsRunInsideALoginShellAndLeaveOneBehind)
{
    // Codex is pointed at its account through CODEX_HOME, while agy gets a different HOME
    // altogether. Both are prefix assignments in front of the command, so the shell left behind
    // afterwards has the person's own values again.
    const QString codexHome = QStringLiteral("CODEX_HOME='") + homePath(QStringLiteral("codex it'\\''s")) + QStringLiteral("' ");
    const QString agyHome = QStringLiteral("HOME='") + homePath(QStringLiteral("agy-home")) + QStringLiteral("' ");
    const QString claude = QStringLiteral("claude --append-system-prompt-file '") + promptFile(QStringLiteral("general"))
        + QLatin1Char('\'');
    // Rows without an account expect no assignment at all. The npm row shows two rules: the
    // session's codex account goes in front of a command that is not codex itself, and the command
    // text is kept as typed, outer spaces included. A remote command is trimmed instead.
    const struct {
        Kind kind;
        HarnessProvider provider;
        std::optional<QUuid> profile;
        QString command;
    } cases[] = {
        {Kind::claude(), HarnessProvider::claude, std::nullopt, claude},
        {Kind::claude(), HarnessProvider::codex, codexWork, codexHome + QStringLiteral("codex")},
        {Kind::claude(), HarnessProvider::codex, std::nullopt, QStringLiteral("codex")},
        {Kind::claude(), HarnessProvider::gemini, geminiWork, agyHome + QStringLiteral("agy")},
        {Kind::command(QStringLiteral(" npm run dev ")), HarnessProvider::codex, codexWork,
         codexHome + QStringLiteral(" npm run dev ")},
        {Kind::command(QStringLiteral("agy -i 'hi'")), HarnessProvider::gemini, std::nullopt,
         QStringLiteral("agy -i 'hi'")},
        {Kind::command(QStringLiteral("claude --resume")), HarnessProvider::claude, std::nullopt,
         QStringLiteral("claude --resume")},
    };
    for (const auto& c : cases) {
        // The whole line is one argument after -c: tool folders, then the account assignment if
        // there is one, then the command, then the shell to fall back to. Because of -l the
        // profile files are read before the line runs, so the PATH assignment in it has the last
        // word.
        const QStringList expected = {QStringLiteral("-l"), QStringLiteral("-c"), tools() + c.command + thenShell};
        EXPECT_EQ(controller(c.kind, c.provider, std::nullopt, c.profile).launchArguments(QStringLiteral("/bin/zsh")),
                  expected)
            << c.command.toStdString();
    }
    // The gemini account's home was made ready before agy runs with it.
    EXPECT_TRUE(QFileInfo(homePath(QStringLiteral("agy-home"))).isDir());
}

TEST_F(TerminalLaunch, ACommandOfAClaudeSessionGetsTheAccountOfTheEngineItNames)
{
    QTemporaryDir folder;
    ProjectStore store(folder.filePath(QStringLiteral("projects.json")));
    Project project = store.addProject(QStringLiteral("/work/app"));
    // The choice is made for the project the store has just created at /work/app. The controllers
    // below still carry launchProject, a different id, and have only the /work/app folder in
    // common with that project.
    ProjectEngineChoice::setProfile(store, HarnessProvider::codex, codexWork, project.id, true, EngineProfileSwitch::Scope::project);
    const QString codexHome = QStringLiteral("CODEX_HOME='") + homePath(QStringLiteral("codex it'\\''s")) + QStringLiteral("' ");
    // Element 2 is the script, after -l and -c. The session is a Claude one, but the command
    // starts with codex, so the codex account chosen above is put in front of it. The claude
    // command that follows gets no assignment, as only codex had an account chosen.
    EXPECT_EQ(controller(Kind::command(QStringLiteral("codex exec hi")), HarnessProvider::claude)
                  .launchArguments(QStringLiteral("/bin/zsh"))
                  .at(2),
              tools() + codexHome + QStringLiteral("codex exec hi") + thenShell);
    EXPECT_EQ(controller(Kind::command(QStringLiteral("claude -p hi")), HarnessProvider::claude)
                  .launchArguments(QStringLiteral("/bin/zsh"))
                  .at(2),
              tools() + QStringLiteral("claude -p hi") + thenShell);
}

TEST_F(TerminalLaunch, ClaudeCodeGetsItsCompactionBudgetClampedAndItsPromptFile)
{
    // A budget of 0 means no flag at all. Any other value here is held between 100000 and 1000000:
    // 5 is raised to 100000, 250000 passes as it is and 5000000 is cut to 1000000.
    const struct {
        qint64 budget;
        QString flag;
    } cases[] = {{0, {}}, {5, QStringLiteral(" --autocompact 100000")}, {250000, QStringLiteral(" --autocompact 250000")},
                 {5000000, QStringLiteral(" --autocompact 1000000")}};
    // The command from the settings may carry options of its own. The flags are appended after it,
    // so "claude --verbose" stays whole at the front of every expected line.
    AppSettings::shared().setClaudeCommand(QStringLiteral("claude --verbose"));
    for (const auto& c : cases) {
        AppSettings::shared().setAutocompactBudget(c.budget);
        EXPECT_EQ(TerminalController::claudeCommand(SessionRole::planning, launchProject, QStringLiteral("/work/app")),
                  QStringLiteral("claude --verbose") + c.flag + QStringLiteral(" --append-system-prompt-file '")
                      + promptFile(QStringLiteral("planning")) + QLatin1Char('\''));
    }
    // Building the command also writes the prompt file it names. The project's name in the text is
    // the last part of the folder, so /work/app gives "app".
    const std::optional<QString> prompt = readUtf8File(promptFile(QStringLiteral("planning")));
    ASSERT_TRUE(prompt);
    EXPECT_TRUE(prompt->contains(QStringLiteral("The project is app.")));
}

TEST_F(TerminalLaunch, EachProjectHasItsOwnPromptFile)
{
    const QUuid other = QUuid::createUuid();
    // The returned commands are not needed here; the calls are made for the files they write. If
    // both projects shared one file, the second call would overwrite the first text and the check
    // for "first" would fail.
    TerminalController::claudeCommand(std::nullopt, launchProject, QStringLiteral("/work/first"));
    TerminalController::claudeCommand(std::nullopt, other, QStringLiteral("/work/second"));
    EXPECT_TRUE(readUtf8File(promptFile(QStringLiteral("general")))->contains(QStringLiteral("The project is first.")));
    EXPECT_TRUE(readUtf8File(support(QStringLiteral("prompts/session-general-") + uuidText(other) + QStringLiteral(".md")))
                    ->contains(QStringLiteral("The project is second.")));
    // They hold the project's path and briefing: this user's only.
    const auto mode = [](const QString& path) {
        // The mask drops the file type bits and keeps the permissions with the setuid, setgid and
        // sticky bits, so an unexpected special bit shows up as well. A failed stat gives -1,
        // which can't equal an expected mode.
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
    };
    EXPECT_EQ(mode(support(QStringLiteral("prompts"))), 0700);
    EXPECT_EQ(mode(promptFile(QStringLiteral("general"))), 0600);
}

TEST_F(TerminalLaunch, ADesignSessionPassesTheProjectRootToItsServerAndCodebase)
{
    QTemporaryDir project;
    // The session runs in the design folder, two levels below the project root. The design server
    // must be given the root, so the path is taken back from <root>/.mirovanti/design to <root>.
    const QString designFolder = project.path() + QStringLiteral("/.mirovanti/design");
    const QString codebase = project.path() + QStringLiteral("/src");
    QDir().mkpath(designFolder + QStringLiteral("/_design"));
    QDir().mkpath(codebase);
    QFile brief(designFolder + QStringLiteral("/_design/CODEBASE.md"));
    ASSERT_TRUE(brief.open(QIODevice::WriteOnly));
    // The spaces in front and the newline behind are there for the trimming: what comes back must
    // be the bare folder path.
    brief.write(("  " + codebase + "\n").toUtf8());
    brief.close();

    // Read on the host layer's pool: the folder named in the brief, trimmed, while it exists.
    EXPECT_EQ(awaitHostResult(TerminalController::designCodebase(designFolder)), codebase);
    // The codebase is handed in by the caller, as designCodebase gives it through a future.
    // claudeCommand turns it into --add-dir, after the server's config and before the prompt file.
    const QString command
        = TerminalController::claudeCommand(SessionRole::design, launchProject, designFolder, codebase);
    const QString config = support(QStringLiteral("mcp/design-0A000000-0000-4000-8000-00000000000A.json"));
    EXPECT_EQ(command, QStringLiteral("claude --mcp-config '") + config + QStringLiteral("' --add-dir '") + codebase
                  + QStringLiteral("' --append-system-prompt-file '") + promptFile(QStringLiteral("design"))
                  + QLatin1Char('\''));
    // The command line only names this file, so its content is checked separately. The args must
    // hold the project root and not the design folder that was passed to claudeCommand.
    const std::optional<QString> written = readUtf8File(config);
    ASSERT_TRUE(written);
    EXPECT_EQ(parseJson(written->toUtf8())["mcpServers"]["design"]["args"],
              Json::array({"--mcp-design", "--project", project.path().toStdString()}));
    // The prompt still names the design folder.
    EXPECT_TRUE(readUtf8File(promptFile(QStringLiteral("design")))->contains(QStringLiteral("The project is design.")));

    // A codebase that is gone is left out.
    QDir(codebase).removeRecursively();
    // CODEBASE.md still names the folder, yet the answer is now empty, so the brief alone is not
    // enough: the folder is looked for on each call. With no codebase the command leaves --add-dir
    // out instead of passing an empty path.
    EXPECT_EQ(awaitHostResult(TerminalController::designCodebase(designFolder)), std::nullopt);
    EXPECT_FALSE(TerminalController::claudeCommand(SessionRole::design, launchProject, designFolder, std::nullopt)
                     .contains(QStringLiteral("--add-dir")));
}

TEST_F(TerminalLaunch, EachCanvasProjectHasItsOwnDesignServerEntry)
{
    const QUuid first = QUuid::createUuid();
    const QUuid second = QUuid::createUuid();
    // In the JSON the path is one element of an array, not part of a shell line, so the apostrophe
    // and the spaces must come back exactly as given, with no shell quoting added.
    const QString quoted = QStringLiteral("/work/it's a canvas");
    const std::optional<QString> one = BrisentaDesignMCPConfig::agentConfigURL(first, quoted);
    const std::optional<QString> two = BrisentaDesignMCPConfig::agentConfigURL(second, QStringLiteral("/work/other"));
    ASSERT_TRUE(one);
    ASSERT_TRUE(two);
    EXPECT_EQ(*one, support(QStringLiteral("mcp/design-") + uuidText(first) + QStringLiteral(".json")));
    EXPECT_EQ(*two, support(QStringLiteral("mcp/design-") + uuidText(second) + QStringLiteral(".json")));
    EXPECT_EQ(parseJson(readUtf8File(*one)->toUtf8())["mcpServers"]["design"]["args"],
              Json::array({"--mcp-design", "--project", quoted.toStdString()}));
    EXPECT_EQ(parseJson(readUtf8File(*two)->toUtf8())["mcpServers"]["design"]["args"][2], "/work/other");
}

TEST_F(TerminalLaunch, DesignSessionsGetOnlyTheDesignToolFolder)
{
    // Unlike tools(), there is one folder here and agent/bin is not in it. The rest of the
    // inherited PATH still follows, so ordinary programs are found as before.
    EXPECT_EQ(TerminalController::toolPathPrefix(SessionRole::design, launchProject),
              QStringLiteral("PATH=\"") + support(QStringLiteral("agent/design/0A000000-0000-4000-8000-00000000000A"))
                  + QStringLiteral(":$PATH\" "));
    // Between double quotes the shell still gives meaning to the double quote, the dollar sign,
    // the backtick and the backslash. Each gets a backslash in front, so a folder name holding $c
    // is not expanded when it lands in the PATH assignment.
    EXPECT_EQ(TerminalController::doubleQuoteSafe(QStringLiteral(R"(/a "b" $c `d` \e)")),
              QStringLiteral(R"(/a \"b\" \$c \`d\` \\e)"));
}

TEST_F(TerminalLaunch, InteractiveCommandsNameModelAndPromptPerEngine)
{
    // A missing model or prompt and an empty one count the same: neither leaves a flag or an empty
    // pair of quotes. The engines differ in form: claude takes the prompt as a plain argument, agy
    // needs -i before it, and codex names its model with -m where the others use --model.
    const struct {
        HarnessProvider provider;
        std::optional<QString> model;
        std::optional<QString> prompt;
        QString expected;
    } cases[] = {
        {HarnessProvider::claude, QStringLiteral("opus"), QStringLiteral("fix it's bug"),
         QStringLiteral("claude --model 'opus' 'fix it'\\''s bug'")},
        {HarnessProvider::claude, std::nullopt, QString(), QStringLiteral("claude")},
        {HarnessProvider::codex, QStringLiteral("gpt-6-sol"), std::nullopt, QStringLiteral("codex -m 'gpt-6-sol'")},
        {HarnessProvider::gemini, QString(), QStringLiteral("hi"), QStringLiteral("agy -i 'hi'")},
        {HarnessProvider::gemini, QStringLiteral("m"), QStringLiteral("p"), QStringLiteral("agy --model 'm' -i 'p'")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TerminalController::interactiveCommand(c.provider, c.model, c.prompt), c.expected);
}

TEST_F(TerminalLaunch, TheFirstWordOfACommandNamesItsEngine)
{
    // Spaces in front are skipped and the whole first word has to match, so "codexx" names no
    // engine. "claude" gives no value either, the same as an empty command, so the caller can't
    // tell those two apart from the result.
    EXPECT_EQ(TerminalController::commandProvider(QStringLiteral("  codex exec")), HarnessProvider::codex);
    EXPECT_EQ(TerminalController::commandProvider(QStringLiteral("agy")), HarnessProvider::gemini);
    EXPECT_EQ(TerminalController::commandProvider(QStringLiteral("claude")), std::nullopt);
    EXPECT_EQ(TerminalController::commandProvider(QStringLiteral("codexx")), std::nullopt);
    EXPECT_EQ(TerminalController::commandProvider(QString()), std::nullopt);
}

TEST_F(TerminalLaunch, RemotePathsAreOneWordWithTheHomeLeftToTheRemoteShell)
{
    // A tilde inside quotes is not expanded, so the home part is written as "$HOME", which the
    // remote shell fills in with its own home. Only the rest is single-quoted: ~/My Apps/it's
    // becomes "$HOME"/'My Apps/it'\''s', still one word to cd.
    EXPECT_EQ(remoteShellPath(QStringLiteral("~")), QStringLiteral("\"$HOME\""));
    EXPECT_EQ(remoteShellPath(QStringLiteral("~/My Apps/it's")),
              QStringLiteral("\"$HOME\"/'My Apps/it'\\''s'"));
    EXPECT_EQ(remoteShellPath(QStringLiteral("/srv/app")), QStringLiteral("'/srv/app'"));
    // No value means there is nothing to run, only a login shell, which is also the answer for a
    // shell session. A command of blanks counts as none, and other commands are trimmed, so " make
    // " becomes "make".
    EXPECT_EQ(TerminalController::remoteCommand(Kind::command(QStringLiteral("   ")), HarnessProvider::claude),
              std::nullopt);
    EXPECT_EQ(TerminalController::remoteCommand(Kind::command(QStringLiteral(" make ")), HarnessProvider::claude),
              QStringLiteral("make"));
    EXPECT_EQ(TerminalController::remoteCommand(Kind::claude(), HarnessProvider::gemini), QStringLiteral("agy"));
    EXPECT_EQ(TerminalController::remoteCommand(Kind::shell(), HarnessProvider::codex), std::nullopt);
}

TEST_F(TerminalLaunch, ARemoteSessionRidesTheHostsControlConnection)
{
    // The port and the key path are both set so that -p and -i appear in the arguments. The
    // capital letter in the id matters too: the control socket's name must come out in lower case,
    // box-1.ctl.
    const HostRecord host {.id = QStringLiteral("Box-1"), .displayName = QStringLiteral("Build box"),
                           .address = QStringLiteral("10.0.0.5"), .user = QStringLiteral("dev"), .sshPort = 2222,
                           .sshKeyPath = QStringLiteral("/keys/id")};
    const HostConnectionState connected {HostConnectionState::Kind::connected};
    TerminalController remote(QUuid::createUuid(), launchProject, Kind::claude(), QStringLiteral("~/apps/web"),
                              std::nullopt, std::nullopt, HarnessProvider::codex, std::nullopt, host.id);
    const RemoteProjectCLIs::TerminalEnvironment tools {RemoteProjectCLIs::TerminalEnvironment::Kind::file,
                                                        QStringLiteral("/tmp/env 1")};
    const QString socket = SSHConnection::controlSocketPath(host.id);
    EXPECT_TRUE(socket.endsWith(QStringLiteral("/mirovanti-ssh/box-1.ctl"))) << socket.toStdString();
    // This form takes the host, its state and the tool environment as arguments and returns the
    // launch at once, so the arguments can be checked without a daemon or a registry.
    const TerminalController::Launch launch = remote.remoteLaunch(&host, connected, tools);
    EXPECT_EQ(launch.executable, QStringLiteral("/usr/bin/ssh"));
    // -S reuses the connection that is already open, BatchMode keeps ssh from asking for a
    // password in the tab, and -- ends the options. A dead link is given up after about 45
    // seconds, 3 missed replies at 15 second intervals. In the remote line the env file is read
    // and then deleted, and && stops the launch when the folder can't be entered. The single
    // quotes leave the second ${SHELL:-bash} to the inner shell.
    EXPECT_EQ(launch.arguments,
              (QStringList {QStringLiteral("-S"), socket, QStringLiteral("-o"), QStringLiteral("BatchMode=yes"),
                            QStringLiteral("-o"), QStringLiteral("ServerAliveInterval=15"), QStringLiteral("-o"),
                            QStringLiteral("ServerAliveCountMax=3"), QStringLiteral("-p"), QStringLiteral("2222"),
                            QStringLiteral("-i"), QStringLiteral("/keys/id"), QStringLiteral("-t"), QStringLiteral("--"),
                            QStringLiteral("dev@10.0.0.5"),
                            QStringLiteral(R"(. '/tmp/env 1'; rm -f '/tmp/env 1'; cd "$HOME"/'apps/web' && exec "${SHELL:-bash}" -l -c 'codex; exec "${SHELL:-bash}" -l')")}));
}

TEST_F(TerminalLaunch, ARemoteTerminalOfAProjectWithToolsLoadsTheDaemonsEnvFileFirst)
{
    QTemporaryDir folder;
    ProjectStore store(folder.filePath(QStringLiteral("projects.json")));
    const Project project = store.addRemoteProject(QStringLiteral("tools-box"), QStringLiteral("/srv/app"), QStringLiteral("App"));
    // A project with a recorded tool is what makes the launch ask the daemon for an environment
    // file. The capability announced below tells the app that this daemon can provide one.
    store.addCLI(ProjectCLIRecord {QStringLiteral("gh")}, project.id);
    test::FakeHostDaemon daemon;
    daemon.capabilities(QStringList {RemoteProjectCLIs::capability});
    const QString clis = QStringLiteral("/projects/") + uuidText(project.id) + QStringLiteral("/clis");
    daemon.answer(clis, {{200, "{}"}});
    daemon.reply(HostdRoutes::projectCLIEnvironmentFile(project.id, false),
                 HostdCLIEnvironmentFile {QStringLiteral("/home/dev/.cache/env 1")}.toJson());
    // This is the instance shared by the whole process. Its client factory and its project lookup
    // are swapped for ones that lead to the fake daemon and the local store, which is why the
    // original factory is kept for the guard below.
    RemoteProjectCLIs& tools = RemoteProjectCLIs::shared();
    const auto defaultClient = tools.client;
    const auto client = std::make_shared<HostdHttpClient>(daemon.address(), QStringLiteral("tok"));
    tools.client = [client](const QString&) { return client; };
    tools.install({.project = [&store](const QUuid& id) { return store.project(id); }});
    HostRegistry& hosts = HostRegistry::shared();
    hosts.hosts.push_back({.id = QStringLiteral("tools-box"), .displayName = QStringLiteral("Tools box"),
                           .address = QStringLiteral("10.0.0.6"), .user = QStringLiteral("dev")});
    hosts.states.insert(QStringLiteral("tools-box"), {HostConnectionState::Kind::connected});
    // The lookup holds a reference to the local store, so it has to be taken out before the store
    // goes away. The guard is declared after the store and is therefore destroyed first, also when
    // an ASSERT leaves the test early. pop_back relies on the host added above still being the
    // last one.
    const auto restore = qScopeGuard([&] {
        tools.client = defaultClient;
        tools.install({});
        hosts.hosts.pop_back();
        hosts.states.remove(QStringLiteral("tools-box"));
    });

    TerminalController terminal(QUuid::createUuid(), project.id, Kind::shell(), QStringLiteral("/srv/app"), std::nullopt,
                                std::nullopt, HarnessProvider::claude, std::nullopt, QStringLiteral("tools-box"));
    QFuture<TerminalController::Launch> launch = terminal.remoteLaunch();
    // The launch depends on replies from the daemon, so it arrives through a future. Waiting with
    // a condition first matters because result() would block this thread until the future is
    // ready.
    ASSERT_TRUE(test::waitUntil([&] { return launch.isFinished(); }));
    EXPECT_EQ(launch.result().executable, QStringLiteral("/usr/bin/ssh"));
    // Only the last two arguments are compared, the destination and the remote line; the options
    // before them are covered by the test above. A shell session has no command, so the line ends
    // in a plain login shell without -c.
    EXPECT_EQ(launch.result().arguments.mid(launch.result().arguments.size() - 2),
              (QStringList {QStringLiteral("dev@10.0.0.6"),
                            QStringLiteral(R"(. '/home/dev/.cache/env 1'; rm -f '/home/dev/.cache/env 1'; cd '/srv/app' && exec "${SHELL:-bash}" -l)")}));
    QStringList requests;
    for (const auto& received : daemon.received())
        requests << received.request.method + QLatin1Char(' ') + received.request.target;
    // The order counts: the daemon is asked what it can do, is then given the project's tools, and
    // only then writes the environment file from them. agents=0 comes from the false passed to
    // projectCLIEnvironmentFile above.
    EXPECT_EQ(requests, (QStringList {"GET /host/info", "PUT " + clis, "PUT " + clis + "/env-file?agents=0"}));
}

TEST_F(TerminalLaunch, ARemoteSessionThatCannotConnectSaysWhyAndEnds)
{
    HostRecord host {.id = QStringLiteral("box"), .displayName = QStringLiteral("Build box"),
                     .address = QStringLiteral("10.0.0.5"), .user = QStringLiteral("dev")};
    TerminalController remote(QUuid::createUuid(), launchProject, Kind::shell(), QStringLiteral("/srv"), std::nullopt,
                              std::nullopt, HarnessProvider::claude, std::nullopt, QStringLiteral("box"));
    // A refused launch still starts a program, so the tab shows the reason and then ends with
    // status 1. The message is passed as $1, with "sh" filling $0, so nothing in a host's name is
    // read as shell code. value(3) gives an empty string instead of failing when the argument is
    // absent.
    const auto message = [](const TerminalController::Launch& launch) {
        EXPECT_EQ(launch.executable, QStringLiteral("/bin/sh"));
        EXPECT_EQ(launch.arguments.mid(0, 3), (QStringList {QStringLiteral("-c"),
                                                            QStringLiteral(R"(printf '%s\n' "$1"; exit 1)"),
                                                            QStringLiteral("sh")}));
        return launch.arguments.value(3);
    };
    // Without a host record only the id is known, so the message says "box". Once there is a
    // record, as in the next check, its display name is used instead.
    EXPECT_EQ(message(remote.remoteLaunch(nullptr, {}, {})),
              QStringLiteral("Server box is not set up on this computer — add it from the sidebar, then press Restart."));
    EXPECT_EQ(message(remote.remoteLaunch(&host, {HostConnectionState::Kind::connecting}, {})),
              QStringLiteral("Build box is not connected — connect it from the sidebar, then press Restart."));
    // A user or address ssh would read as an option, or one with white space, is refused.
    for (const auto& [user, address] : {std::pair {QStringLiteral("dev"), QStringLiteral("-oProxyCommand=touch x")},
                                        {QStringLiteral("-x"), QStringLiteral("box")},
                                        {QStringLiteral("dev me"), QStringLiteral("box")},
                                        {QStringLiteral("dev"), QStringLiteral("box\nx")}}) {
        // The state is connected for these rows, so a refusal can only come from the user or the
        // address. Each row has one bad half and one good one, which shows that both are checked.
        host.user = user;
        host.address = address;
        EXPECT_TRUE(message(remote.remoteLaunch(&host, {HostConnectionState::Kind::connected}, {}))
                        .startsWith(QStringLiteral("Build box has an SSH user or address")));
    }
}

TEST_F(TerminalLaunch, TheEnvironmentDropsInheritedNoiseAndNamesTheTerminal)
{
    QTemporaryDir folder;
    // An empty file is enough, because the environment is only computed and the shell is not
    // started. What counts is that it is named zsh and can be executed.
    const QString fakeZsh = folder.filePath(QStringLiteral("zsh"));
    QFile shell(fakeZsh);
    ASSERT_TRUE(shell.open(QIODevice::WriteOnly));
    shell.close();
    shell.setPermissions(QFile::ReadOwner | QFile::ExeOwner);
    AppSettings::shared().setShellPath(fakeZsh);
    const std::pair<const char*, const char*> inherited[] = {
        {"CLAUDECODE", "1"}, {"TERM_PROGRAM_VERSION", "3.5"}, {"ITERM_SESSION_ID", "w0"}, {"LANG", "de_DE.UTF-8"},
        {"ZDOTDIR", "/home/me/.config/zsh"}, {"CLAUDE_CONFIG_DIR", "/elsewhere"}, {"CODEX_HOME", "/elsewhere"}};
    // The session reads this process's own environment, so the values have to be in place before
    // environment() is called. They are removed right after that call, so that later tests and the
    // second look below don't inherit them.
    for (const auto& [name, value] : inherited)
        qputenv(name, value);

    const TerminalController session(QUuid::createUuid(), launchProject, Kind::shell(), QStringLiteral("/work/app"),
                                     claudeWork, std::nullopt, HarnessProvider::claude, std::nullopt, std::nullopt);
    const Environment environment = session.environment();
    for (const auto& [name, value] : inherited)
        qunsetenv(name);

    EXPECT_FALSE(environment.contains(QStringLiteral("CLAUDECODE")));
    EXPECT_FALSE(environment.contains(QStringLiteral("ITERM_SESSION_ID")));
    EXPECT_FALSE(environment.contains(QStringLiteral("CODEX_HOME")));
    // CLAUDE_CONFIG_DIR came in as /elsewhere and is replaced by the folder of the session's
    // account. CODEX_HOME is dropped instead, as no codex account was given. TERM_PROGRAM_VERSION
    // is replaced too: the inherited 3.5 belonged to another terminal.
    EXPECT_EQ(environment.value(QStringLiteral("CLAUDE_CONFIG_DIR")), homePath(QStringLiteral("claude-home")));
    EXPECT_EQ(environment.value(QStringLiteral("TERM_PROGRAM_VERSION")), QStringLiteral("1.0"));
    EXPECT_EQ(environment.value(QStringLiteral("TERM")), QStringLiteral("xterm-256color"));
    EXPECT_EQ(environment.value(QStringLiteral("COLORTERM")), QStringLiteral("truecolor"));
    EXPECT_EQ(environment.value(QStringLiteral("TERM_PROGRAM")), QStringLiteral("Mirovanti"));
    EXPECT_EQ(environment.value(QStringLiteral("LANG")), QStringLiteral("de_DE.UTF-8"));
    EXPECT_TRUE(environment.value(QStringLiteral("PATH"))
                    .startsWith(support(QStringLiteral("agent/project/0A000000-0000-4000-8000-00000000000A")) + QLatin1Char(':')
                                + support(QStringLiteral("agent/bin")) + QLatin1Char(':')));
    // Both prefixes carry the same values. HOME_ZDOTDIR keeps the person's own zsh folder, since
    // ZDOTDIR itself now points at the wrapper and the original would otherwise be lost to the
    // wrapper's files.
    for (const char* prefix : {"MIROVANTI_", "BRISENTA_"}) {
        EXPECT_EQ(environment.value(QLatin1String(prefix) + QStringLiteral("STAGE")),
                  QStringLiteral("project:0A000000-0000-4000-8000-00000000000A"));
        EXPECT_EQ(environment.value(QLatin1String(prefix) + QStringLiteral("HOME_ZDOTDIR")),
                  QStringLiteral("/home/me/.config/zsh"));
    }
    EXPECT_EQ(environment.value(QStringLiteral("ZDOTDIR")), support(QStringLiteral("shell")));

    // Without zsh nothing points at the wrapper.
    AppSettings::shared().setShellPath(QStringLiteral("/bin/sh"));
    // The same session is asked again, so the shell setting is read on each call and not kept from
    // construction. LANG was unset by now, which is why the fallback en_US.UTF-8 appears here
    // while the inherited de_DE.UTF-8 was kept above.
    const Environment plain = session.environment();
    EXPECT_FALSE(plain.contains(QStringLiteral("ZDOTDIR")));
    EXPECT_FALSE(plain.contains(QStringLiteral("MIROVANTI_HOME_ZDOTDIR")));
    EXPECT_EQ(plain.value(QStringLiteral("LANG")), QStringLiteral("en_US.UTF-8"));
}

TEST_F(TerminalLaunch, AProjectsTerminalGetsItsToolLoginsInsteadOfTheDevelopersOwn)
{
    QTemporaryDir folder;
    ProjectStore store(folder.filePath(QStringLiteral("projects.json")));
    // The temporary folder may be reached through a symlink. Resolving it first means the stored
    // project and the session's folder, a subfolder of it, are both written with the real path.
    const QString path = QDir(folder.path()).canonicalPath() + QStringLiteral("/app");
    QDir().mkpath(path);
    const QUuid project = store.addProject(path).id;
    store.addCLI(ProjectCLIRecord {QStringLiteral("gh")}, project);
    // Stands for a login the developer has in their own shell. It must be gone from the session,
    // or gh would act as the developer in a project that has its own login folder.
    qputenv("GITHUB_TOKEN", "mine");
    const TerminalController session(QUuid::createUuid(), project, Kind::shell(), path + QStringLiteral("/src"),
                                     std::nullopt, std::nullopt, HarnessProvider::claude, std::nullopt, std::nullopt);
    const Environment environment = session.environment();
    qunsetenv("GITHUB_TOKEN");
    EXPECT_EQ(environment.value(QStringLiteral("GH_CONFIG_DIR")), ProjectCLIs::defaultRoot(project) + QStringLiteral("/gh"));
    EXPECT_FALSE(environment.contains(QStringLiteral("GITHUB_TOKEN")));
    // No token saved for this project: the signed-out placeholder, never the developer's.
    EXPECT_EQ(environment.value(QStringLiteral("GH_TOKEN")), ProjectCLIEnvironment::signedOutToken);
}

TEST_F(TerminalLaunch, TheZshWrapperLoadsThePersonsOwnFilesThenShortensThePrompt)
{
    const std::optional<QString> folder = TerminalController::promptDirectory();
    ASSERT_TRUE(folder);
    // The person's .zshrc is sourced first, so the prompt set after it wins. Their folder is taken
    // from the Mirovanti variable, then the Brisenta one, then $HOME. The last line runs
    // tools-first.sh in sh mode; its path is quoted twice, once for emulate's -c and once for the
    // command inside. Unlike the loaders below, this file leaves ZDOTDIR at the person's folder.
    EXPECT_EQ(readUtf8File(*folder + QStringLiteral("/.zshrc")),
              QStringLiteral("# Written by Mirovanti. Loads your own setup, then shortens the prompt.\n"
                             "ZDOTDIR=\"${MIROVANTI_HOME_ZDOTDIR:-${BRISENTA_HOME_ZDOTDIR:-$HOME}}\"\n"
                             "[ -f \"$ZDOTDIR/.zshrc\" ] && source \"$ZDOTDIR/.zshrc\"\n"
                             "PROMPT='%F{244}%1~%f %# '\n"
                             "RPROMPT=''\n"
                             "emulate sh -c '. '\\''")
                  + support(QStringLiteral("shell/tools-first.sh")) + QStringLiteral("'\\'''"));
    // zsh reads .zshenv, .zprofile, .zshrc and .zlogin in that order and looks each one up under
    // the current ZDOTDIR. A loader that left it at the person's folder would make zsh skip the
    // rest of the wrapper, the prompt and the tool folders with it.
    for (const QString& name : {QStringLiteral(".zshenv"), QStringLiteral(".zprofile"), QStringLiteral(".zlogin")}) {
        const std::optional<QString> loader = readUtf8File(*folder + QLatin1Char('/') + name);
        ASSERT_TRUE(loader) << name.toStdString();
        EXPECT_TRUE(loader->contains(QStringLiteral("source \"$ZDOTDIR/") + name + QLatin1Char('"')));
        // zsh goes on to read this folder's next file.
        EXPECT_TRUE(loader->endsWith(QStringLiteral("ZDOTDIR=\"$__mirovanti_zdotdir\"\nunset __mirovanti_zdotdir\n")));
    }
}

// The loaders run as a POSIX shell would run them: the person's file is
// sourced from their folder and ZDOTDIR comes back to the wrapper's.
TEST_F(TerminalLaunch, TheLoadersSourceThePersonsFileAndReturnToTheWrapper)
{
    const std::optional<QString> folder = TerminalController::promptDirectory();
    ASSERT_TRUE(folder);
    QTemporaryDir own;
    QFile profile(own.filePath(QStringLiteral(".zprofile")));
    ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
    // The value of ZDOTDIR is written into LOADED while the file is being sourced, so the output
    // shows both moments: the person's folder during loading and, printed afterwards, the
    // wrapper's folder again.
    profile.write("LOADED=\"profile from $ZDOTDIR\"\n");
    profile.close();
    ChildProcess::Options options;
    options.executable = QStringLiteral("/bin/sh");
    // "source" is not part of POSIX sh, so a function of that name hands its arguments to the dot
    // command. That way the loader runs here as written, and the test needs no zsh.
    options.arguments = {QStringLiteral("-c"), QStringLiteral("source() { . \"$@\"; }; . \"$ZDOTDIR/.zprofile\"; "
                                                              "printf '%s|%s' \"$LOADED\" \"$ZDOTDIR\"")};
    options.environment = {{QStringLiteral("ZDOTDIR"), *folder}, {QStringLiteral("MIROVANTI_HOME_ZDOTDIR"), own.path()},
                           {QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin")}};
    options.stdoutMode = ChildProcess::Stdio::pipe();
    auto child = ChildProcess::start(options);
    UniqueFd out(child->takeStdout());
    QByteArray printed;
    char buffer[4096];
    for (ssize_t count; (count = ::read(out.get(), buffer, sizeof buffer)) > 0;)
        printed.append(buffer, count);
    EXPECT_EQ(QString::fromUtf8(printed), QStringLiteral("profile from ") + own.path() + QLatin1Char('|') + *folder);
}

// Every login shell, whatever its file is named, over a profile that sets
// PATH afresh: its interactive terminal finds the tools in the tool folder,
// as a plain terminal and as the shell left after an engine ended.
TEST_F(TerminalLaunch, EveryLoginShellHasTheToolFoldersFirst)
{
    QTemporaryDir home;
    QFile profile(home.filePath(QStringLiteral(".profile")));
    ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
    // Assigning PATH outright throws away the folders the app put in front. That is the case to
    // survive: without a repair after the profile, the tool would not be found.
    profile.write("PATH=/usr/bin:/bin\nexport PATH\n");
    profile.close();
    // A shell that is not named bash: a wrapper that execs it.
    const QString wrapper = home.filePath(QStringLiteral("login-shell"));
    QFile script(wrapper);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nexec bash \"$@\"\n");
    script.close();
    ASSERT_EQ(::chmod(QFile::encodeName(wrapper).constData(), 0755), 0);
    // The app's own tool, in its folder; a project's folder may hold its own.
    const QString toolFolder = TerminalController::toolDirectories(std::nullopt, launchProject).constLast();
    QDir().mkpath(toolFolder);
    const QString tool = toolFolder + QStringLiteral("/mirovanti");
    // A tool that is already there and can be executed is left alone; otherwise an empty script
    // takes its place. It is only looked up by name, so it need not do anything.
    if (!QFileInfo(tool).isExecutable()) {
        QFile made(tool);
        ASSERT_TRUE(made.open(QIODevice::WriteOnly));
        made.write("#!/bin/sh\n");
        made.close();
        ASSERT_EQ(::chmod(QFile::encodeName(tool).constData(), 0755), 0);
    }

    // Six runs: three shells, each as a plain terminal and as the shell left after a command. The
    // wrapper is not called bash although it runs bash, so a rule that goes by the file name alone
    // would miss it.
    for (const QString& shell : {QStringLiteral("/bin/bash"), wrapper, QStringLiteral("/bin/sh")})
        for (const Kind& kind : {Kind::shell(), Kind::command(QStringLiteral("claude --version"))}) {
            const TerminalController terminal = controller(kind, HarnessProvider::claude);
            ChildProcess::Options options;
            options.executable = shell;
            options.arguments = terminal.launchArguments(shell);
            options.environment = terminal.environment();
            // HOME is replaced after environment() has built the rest, so the shell reads the
            // .profile written above and not that of the person running the tests. A
            // pseudo-terminal is asked for because a shell on a plain pipe would not be
            // interactive.
            options.environment.insert(QStringLiteral("HOME"), home.path());
            options.workingDirectory = home.path();
            options.pty = ChildProcess::PtySize {};
            auto child = ChildProcess::start(options);
            UniqueFd pty(child->takePty());
            // The line can be sent before the shell is ready, as the terminal holds it until the
            // shell reads. The exit at its end closes the terminal, which also ends the reading
            // loop below. In the command case the line is meant for the shell that follows the
            // command.
            const QByteArray typed = "printf 'found:%s\\n' \"$(command -v mirovanti)\"; exit\n";
            ASSERT_EQ(::write(pty.get(), typed.constData(), size_t(typed.size())), ssize_t(typed.size()));
            QByteArray printed;
            char buffer[4096];
            pollfd waiter {pty.get(), POLLIN, 0};
            // Two ways out: poll returns 0 when nothing came within the time limit, so a stuck
            // shell can't hang the test, and read fails or gives 0 once the shell has exited and
            // the terminal's other side is closed.
            while (::poll(&waiter, 1, test::eventTimeoutMs) > 0) {
                const ssize_t count = ::read(pty.get(), buffer, sizeof buffer);
                if (count <= 0)
                    break;
                printed.append(buffer, count);
            }
            // The last one: the line typed is echoed first.
            const qsizetype found = printed.lastIndexOf("found:");
            // Skips the 6 characters of "found:" and takes the text up to the carriage return,
            // because the terminal turns the newline into \r\n. If nothing was printed the path is
            // empty and the check below fails with the whole output.
            const QString where = found < 0 ? QString() : QString::fromUtf8(printed.mid(found + 6)).section(QLatin1Char('\r'), 0, 0);
            const QStringList folders = TerminalController::toolDirectories(std::nullopt, launchProject);
            EXPECT_TRUE(folders.contains(QFileInfo(where).path()))
                << shell.toStdString() << " " << options.arguments.join(' ').toStdString() << "\n"
                << printed.toStdString();
        }
}

// ---- An interactive terminal in a real pseudo-terminal ---------------------------------------

namespace {

struct LoginShell {
    // Used as the suffix of the test's name, so it has to be unique in the table and may hold only
    // letters, digits and underscores.
    const char* name;
    // The file the terminal starts: a wrapper that waits at the gate, then
    // does `before` and execs `shell`.
    QString file;
    QString before;
    QString shell;
};

// GoogleTest calls this when it prints a parameter. It is found through the type's namespace, so
// it has to stay in the same one as LoginShell; otherwise the struct would be shown as raw bytes.
void PrintTo(const LoginShell& row, std::ostream* out)
{
    *out << row.name;
}

// Returns void because ASSERT_TRUE can only be used in such a function. A failure is recorded and
// leaves this helper only; the calling test goes on. The mode is set with chmod afterwards, so the
// umask can't take the execute bit away.
void writeLaunchFile(const QString& path, const QByteArray& bytes, mode_t mode = 0644)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// Deriving from the fixture brings in its clean-up and helpers, and the interface adds GetParam()
// for the rows of the table at the end.
class TerminalLoginShell : public TerminalLaunch, public testing::WithParamInterface<LoginShell> {};

} // namespace

// Each login shell's profile sets PATH afresh, and the shell only starts once
// a 0 ms timer on the window's thread has opened its gate: a start that
// waited for the shell would never see it. The terminal starts through the
// controller, as a tab does; in the interactive shell, as a plain tab and as
// the shell left after a command ended, the app's tool is found in its folder;
// nothing but the terminal's own program starts the login shell.
TEST_P(TerminalLoginShell, TheInteractiveShellFindsTheToolsAndTheWindowNeverWaits)
{
    const LoginShell& row = GetParam();
    QTemporaryDir home;
    const QString prompt = QStringLiteral("ready> ");
    // Start files of its own and a known prompt: bash and dash read .profile, zsh .zprofile and the wrapper's prompt.
    writeLaunchFile(home.filePath(QStringLiteral(".profile")), "PATH=/usr/bin:/bin\nexport PATH\nPS1='ready> '\n");
    writeLaunchFile(home.filePath(QStringLiteral(".zprofile")), "PATH=/usr/bin:/bin\nexport PATH\n");
    writeLaunchFile(home.filePath(QStringLiteral(".zshrc")), "");
    const QString gate = home.filePath(QStringLiteral("gate"));
    // A named pipe holds the wrapper back: opening it for reading blocks until someone opens it
    // for writing. The shell therefore can't get past its first lines until the timer below has
    // fired.
    ASSERT_EQ(::mkfifo(QFile::encodeName(gate).constData(), 0600), 0);
    // Each start of the wrapper writes a line: only the terminal's own program starts it.
    const QString starts = home.filePath(QStringLiteral("starts"));
    QDir(home.path()).mkpath(QStringLiteral("bin"));
    const QString wrapper = home.filePath(QStringLiteral("bin/") + row.file);
    // The start is counted before the wait, so a wrapper that is still held at the gate is in the
    // count too. Then come one line from the gate, the row's own delay or greeting, and exec,
    // which passes on the arguments and leaves the real shell as the terminal's program.
    writeLaunchFile(wrapper,
              ("#!/bin/sh\necho started >> " + shellQuoted(starts) + "\nread _ < " + shellQuoted(gate) + "\n" + row.before
               + "\nexec " + row.shell + " \"$@\"\n")
                  .toUtf8(),
              0755);
    const QString toolFolder = TerminalController::toolDirectories(std::nullopt, launchProject).constLast();
    QDir().mkpath(toolFolder);
    writeLaunchFile(toolFolder + QStringLiteral("/mirovanti"), "#!/bin/sh\n", 0755);

    const QByteArray ownHome = qgetenv("HOME");
    // The controller builds the session's environment from this process, so HOME is changed here
    // and put back by the guard on every way out, an ASSERT included.
    qputenv("HOME", QFile::encodeName(home.path()));
    AppSettings::shared().setShellPath(wrapper);
    const auto restore = qScopeGuard([&] { qputenv("HOME", ownHome); });
    // The zsh wrapper's prompt: the folder's last name (~ at home), then % or #.
    const QString shown = row.file == QLatin1String("zsh") ? QStringLiteral("~ ") : prompt;

    // One line per start makes the number of newlines the number of starts. The file doesn't exist
    // before the first start, and that counts as 0.
    const auto started = [&] { return readUtf8File(starts).value_or(QString()).count(QLatin1Char('\n')); };
    // The second value is how often the wrapper must start. A plain tab starts it once; a command
    // starts it twice, for the login shell that runs "true" and for the one that exec puts in its
    // place.
    for (const auto& [kind, runs] : {std::pair {Kind::shell(), 1}, {Kind::command(QStringLiteral("true")), 2}}) {
        const qsizetype startsBefore = started();
        TerminalController terminal(QUuid::createUuid(), launchProject, kind, home.path(), std::nullopt, std::nullopt,
                                    HarnessProvider::claude, std::nullopt, std::nullopt);
        TerminalSession& session = terminal.termView()->session();
        qsizetype read = 0;
        QObject::connect(&session, &TerminalSession::outputRead, [&](QByteArrayView bytes) { read += bytes.size(); });
        std::optional<qsizetype> readWhenTheTimerFired;
        // Declared outside the timer's function so the gate stays open until the end of the round.
        // Closed earlier, it would drop the lines not yet read, and the second start of the
        // wrapper would block on an empty pipe.
        UniqueFd opened;
        // The timer is queued before start() and can fire only once this thread is back in its
        // event loop. Nothing can have been printed until it opens the gate, so a start() that
        // waited for the shell would hang or time out instead of finding the count at 0.
        QTimer::singleShot(0, [&] {
            readWhenTheTimerFired = read;
            // Held open to the end: each start of the wrapper reads one line.
            opened = UniqueFd(::open(QFile::encodeName(gate).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
            // Nine bytes are three lines, one more than the two starts a round can need. On Linux
            // a pipe opened for reading and writing does not wait for another reader, so neither
            // the open nor this write stops the window's thread.
            EXPECT_EQ(::write(opened.get(), "go\ngo\ngo\n", 9), 9);
        });
        terminal.start();
        ASSERT_TRUE(test::waitUntil([&] { return terminal.recentOutput(0).startsWith(shown.trimmed()); }))
            << terminal.recentOutput(50).toStdString();
        EXPECT_EQ(readWhenTheTimerFired, 0) << "the timer fired only after the shell's output was read";

        // A carriage return is what the Enter key sends. The line is only written after the prompt
        // has been seen, so it goes to the interactive shell and not to the command before it.
        session.write("printf 'found:%s\\n' \"$(command -v mirovanti)\"\r");
        // With the multiline option, ^ matches at the start of each line. The echoed command
        // stands behind the prompt, so it doesn't match, and only the line that printf wrote does.
        const QRegularExpression found(QStringLiteral("^found:(.*)$"), QRegularExpression::MultilineOption);
        ASSERT_TRUE(test::waitUntil([&] { return found.match(terminal.recentOutput(50)).hasMatch(); }))
            << terminal.recentOutput(50).toStdString();
        const QStringList folders = TerminalController::toolDirectories(std::nullopt, launchProject);
        EXPECT_TRUE(folders.contains(QFileInfo(found.match(terminal.recentOutput(50)).captured(1)).path()))
            << terminal.recentOutput(50).toStdString();
        terminal.terminate();
        // Waiting for the end matters twice: the next round shares the gate and the starts file,
        // and the count taken below is only final once this terminal's program is gone.
        ASSERT_TRUE(test::waitUntil([&] { return !terminal.isRunning(); }));
        // The command's shell and the one after it; nothing else asked the wrapper anything.
        EXPECT_EQ(started() - startsBefore, runs);
    }
}

// The greeting row prints text ahead of the prompt, and the slow row holds the shell back for 3
// seconds, so the waits above must allow more than that. The file name is part of each case: only
// the row whose file is called zsh is expected to show the wrapper's prompt.
INSTANTIATE_TEST_SUITE_P(
    Table, TerminalLoginShell,
    testing::Values(LoginShell {"greeting", QStringLiteral("login-shell"), QStringLiteral("echo 'Welcome to the build box'"),
                                QStringLiteral("/bin/bash")},
                    LoginShell {"slow", QStringLiteral("slow-shell"), QStringLiteral("sleep 3"), QStringLiteral("/bin/bash")},
                    LoginShell {"zsh", QStringLiteral("zsh"), QString(), QStringLiteral("/usr/bin/zsh")},
                    LoginShell {"dash", QStringLiteral("dash"), QString(), QStringLiteral("/usr/bin/dash")}),
    [](const auto& info) { return std::string(info.param.name); });
