// The MCP sign-in sheet over the fake engines: what it starts, under which
// account, and that nothing it started outlives it.
#include "core/Agent/MCPCatalog.h"
#include "core/Agent/ProjectMCPTokens.h"
#include "core/Agent/ShellEnvironment.h"
#include "app/Agent/EngineMCPAdapters.h"
#include "app/Models/ClaudeProfiles.h"
#include "app/Terminal/AppTerminalView.h"
#include "app/Views/ProjectSettings/HarnessMCPModel.h"
#include "app/Views/ProjectSettings/ProjectSettingsChrome.h"
#include "app/Views/ProjectSettings/ProjectSettingsMCPLogin.h"
#include "tests/support/BrokerTestSupport.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetPicture.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Each test gets its own temporary folder, which holds the engine's log and scenario file. SetUp
// points the environment at the fakes and creates the project folder; a test then writes a
// scenario with waitingLogin(), shows the sheet, and reads what was started from the log through
// waitingStart(). The token prompt tests further down share the fixture but start no engine.
class ProjectSettingsMCPLoginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before anything asks for the search path, which the login runs with.
        qputenv("PATH", (QFileInfo(fake("claude")).path() + ":/usr/bin:/bin").toUtf8());
        // The sheet runs its command through the shell named here; shellArguments() later reads
        // back what that shell was started with.
        qputenv("SHELL", fake("plain-login-shell").toUtf8());
        qputenv("FAKE_LOG", log().toUtf8());
        qputenv("FAKE_SCENARIO", (dir.path() + "/scenario.json").toUtf8());
        project.id = QUuid::createUuid();
        project.path = home() + QStringLiteral("/work/shop");
        // The folder has to exist before a login starts in it. canonicalFilePath() is also empty
        // for a missing path, so without the folder two wrong answers could compare equal.
        QDir().mkpath(project.path);
    }

    void TearDown() override
    {
        // A test that stopped at a failed assertion can leave a fake sleeping for up to 300
        // seconds. Pids already gone are skipped, since the system may have given the number to
        // another process.
        for (const Json& start : fakeLog(log(), "start"))
            if (!processGone(start.at("pid").get<qint32>()))
                ::kill(start.at("pid").get<qint32>(), SIGKILL);
    }

    QString log() const { return dir.path() + "/engine.log"; }

    // The fake engine waits at `mcp login <name>` after it has started a
    // program that ignores hang-ups, as a login's callback listener might.
    void waitingLogin(const char* program, const QString& name)
    {
        Json scenario = Json::parse(R"({"commands": {}})");
        // The key is the argument line, so for linear it reads "mcp login linear". The child
        // ignores the hang-up and then execs sleep; an ignored signal stays ignored across exec,
        // so closing the terminal alone does not end it. The last step keeps the engine itself
        // alive until the sheet stops it.
        scenario["commands"][("mcp login " + name).toStdString()] = Json::parse(R"([
            {"spawn": ["sh", "-c", "trap '' HUP; exec sleep 300"]},
            {"stdout": "Waiting for the browser to finish signing in"},
            {"sleep": 300}])");
        Json whole = Json::object();
        // The file's outer level is keyed by program, so a scenario for claude says nothing about
        // codex.
        whole[program] = scenario;
        QFile file(dir.path() + "/scenario.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(dumpJson(whole));
    }

    // The fake's start, once it has started the program it waits with.
    std::optional<Json> waitingStart()
    {
        // Waiting for the child's entry rather than the engine's own means both pids are in the
        // log when this returns. That also makes front() valid below, because the start is logged
        // before the child.
        if (!waitUntil([&] { return !fakeLog(log(), "child").empty(); }))
            return std::nullopt;
        return fakeLog(log(), "start").front();
    }

    // $0 and the arguments the login shell was started with.
    QStringList shellArguments() const
    {
        QFile file(log() + ".shell");
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // One argument per line: the shell, -l, -c and the command make four. mid(0, 4) drops the
        // empty piece that split() leaves after a final newline. A command must therefore be a
        // single line to be compared whole.
        return QString::fromUtf8(file.readAll()).split(u'\n').mid(0, 4);
    }

    QTemporaryDir dir;
    Project project;
};

QString startEnv(const Json& start, const char* name)
{
    // A variable that is not set comes back as an empty string, the same as one set to nothing. To
    // prove a variable is absent, ask the env object with contains() instead.
    return QString::fromStdString(start.at("env").value(name, std::string()));
}

} // namespace

TEST_F(ProjectSettingsMCPLoginTest, ClaudeLoginRunsInTheProjectFolderUnderTheLoginShellAndTheAccount)
{
    const std::optional<EngineProfile> work = ClaudeProfiles::shared().addProfile(QStringLiteral("Work"));
    ASSERT_TRUE(work && work->resolvedDirectory());
    project.claudeProfileID = work->id;
    // Each special character breaks a different kind of quoting: the apostrophe would end a
    // single-quoted word, the semicolon would begin a second command, and $HOME would expand. If
    // any of that happened, touch would leave a file x in the home folder.
    const QString name = QStringLiteral("a'b; touch $HOME/x");
    HarnessMCPModel model(project, nullptr, EngineMCPServers::adapter(HarnessProvider::claude, project));
    const std::optional<QString> command = model.authorizationCommand(name);
    ASSERT_TRUE(command);
    // The scenario is keyed by the raw name, and has to be on disk before the sheet starts the
    // engine. A name changed on its way through the shell would not match this key.
    waitingLogin("claude", name);

    ProjectSettingsMCPLogin sheet(project, HarnessProvider::claude, *command);
    sheet.show();
    const std::optional<Json> start = waitingStart();
    ASSERT_TRUE(start) << "the fake never started";
    EXPECT_EQ(argv(*start), (QStringList {"mcp", "login", name})) << "the name reached the engine as one word";
    EXPECT_FALSE(QFile::exists(home() + "/x")) << "nothing in the name ran";
    // The whole command is a single argument after -c, so it is the login shell that removes the
    // quoting added by authorizationCommand().
    EXPECT_EQ(shellArguments(), (QStringList {fake("plain-login-shell"), "-l", "-c", *command}));
    // Both sides are made canonical because a temporary or home folder may be reached through a
    // symbolic link, which the child's working directory shows resolved.
    EXPECT_EQ(QFileInfo(QString::fromStdString(start->at("cwd").get<std::string>())).canonicalFilePath(),
              QFileInfo(project.path).canonicalFilePath());
    EXPECT_EQ(startEnv(*start, "PATH"), ShellEnvironment::availablePath());
    EXPECT_EQ(startEnv(*start, "CLAUDE_CONFIG_DIR"), *work->resolvedDirectory());
    EXPECT_EQ(startEnv(*start, "TERM"), QStringLiteral("xterm-256color"));
    EXPECT_TRUE(waitUntil([&] { return sheet.terminal()->session().screen().text().contains("Waiting for the browser"); }));
    saveWidgetPictures(sheet, QStringLiteral("project-settings-mcp-login-running"));

    // Cancel: the engine and what it started go, the hang-up ignored or not.
    const qint32 engine = start->at("pid").get<qint32>();
    const qint32 listener = fakeLog(log(), "child").front().at("pid").get<qint32>();
    // The listener must be alive at this point, or finding it gone after Cancel would prove
    // nothing.
    ASSERT_FALSE(processGone(listener));
    ProjectSettingsPillButton* cancel = nullptr;
    // The pill button has no meta-object of its own, so the search goes by the base class and the
    // cast picks out the right type.
    for (QAbstractButton* button : sheet.findChildren<QAbstractButton*>())
        if (button->text() == QStringLiteral("Cancel"))
            cancel = dynamic_cast<ProjectSettingsPillButton*>(button);
    ASSERT_NE(cancel, nullptr);
    QTest::mouseClick(cancel, Qt::LeftButton);
    // The sheet's own state changes within the click and is checked without waiting. The two
    // processes take time to die, so their end is polled for below.
    EXPECT_TRUE(sheet.hasEnded());
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(sheet.result(), QDialog::Rejected);
    EXPECT_TRUE(waitUntil([&] { return processGone(engine) && processGone(listener); }))
        << "engine gone: " << processGone(engine) << ", listener gone: " << processGone(listener);
    EXPECT_FALSE(sheet.terminal()->session().isRunning());
}

TEST_F(ProjectSettingsMCPLoginTest, CodexLoginGetsTheProjectsTokensAndLosesInheritedOnes)
{
    const QString variable = ProjectMCPTokens::variable(QStringLiteral("linear"), QStringLiteral("Authorization"));
    try {
        // Saving throws where no keychain can be reached; the test is then skipped, since a login
        // without the stored token would have nothing to show.
        ProjectMCPTokens::shared().save({{variable, QStringLiteral("T")}}, QStringLiteral("linear"), project.id);
    } catch (const std::exception& error) {
        SKIP_MISSING(std::string("no keychain to keep the token in: ") + error.what());
    }
    // This stands for a token variable of the same prefix that the app itself inherited. It must
    // be in the environment while the login starts, and it must not reach the engine.
    qputenv("MIROVANTI_MCP_X", "inherited");
    waitingLogin("codex", QStringLiteral("linear"));
    ProjectSettingsMCPLogin sheet(project, HarnessProvider::codex, QStringLiteral("codex mcp login linear"));
    sheet.show();
    const std::optional<Json> start = waitingStart();
    // Removed before the first assertion that can leave the test, so that a failure here does not
    // carry the variable into later tests of the same process.
    qunsetenv("MIROVANTI_MCP_X");
    ASSERT_TRUE(start);
    EXPECT_EQ(argv(*start), (QStringList {"mcp", "login", "linear"}));
    // The variable's name is the prefix and 64 upper-case hexadecimal digits, so neither the
    // server's name nor the header's shows in it.
    EXPECT_TRUE(variable.contains(QRegularExpression("^MIROVANTI_MCP_[0-9A-F]{64}$"))) << variable.toStdString();
    EXPECT_EQ(startEnv(*start, variable.toUtf8().constData()), QStringLiteral("T"));
    EXPECT_FALSE(start->at("env").contains("MIROVANTI_MCP_X"));
    // The keychain outlives the temporary folder, so the same server and project are saved once
    // more with no tokens.
    ProjectMCPTokens::shared().save({}, QStringLiteral("linear"), project.id);

    // Closed any other way (Escape here), the login goes all the same.
    const qint32 engine = start->at("pid").get<qint32>();
    // Escape reaches QDialog's reject() without passing through the Cancel button, so the clean-up
    // cannot hang on that button's handler.
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_TRUE(waitUntil([&] { return processGone(engine); }));
}

TEST_F(ProjectSettingsMCPLoginTest, ASheetClosedBeforeItsStartLaunchesNothing)
{
    // With a scenario in place a start by mistake would run and be logged, so the empty log at the
    // end means something.
    waitingLogin("claude", QStringLiteral("linear"));
    {
        ProjectSettingsMCPLogin sheet(project, HarnessProvider::claude, QStringLiteral("claude mcp login linear"));
        sheet.show();
        sheet.reject(); // before the event loop ran the queued start
        EXPECT_TRUE(sheet.hasEnded());
        // Long enough for a start still in the queue to run while the sheet exists. The second
        // wait, after the scope, covers the time after its destruction.
        settle(300);
        EXPECT_EQ(sheet.terminal()->session().processID(), 0);
    }
    settle(300);
    EXPECT_FALSE(QFile::exists(log() + ".shell")) << "no shell was started";
    EXPECT_TRUE(fakeLog(log(), "start").empty());
}

TEST_F(ProjectSettingsMCPLoginTest, ACommandThatEndsClosesTheSheet)
{
    // Any shell command will do here, as the sheet does not look at what it runs. The exit status
    // is 3 on purpose: the sheet reports Accepted when the command ends by itself, whatever its
    // status, and Rejected when it is cancelled.
    ProjectSettingsMCPLogin sheet(project, HarnessProvider::gemini,
                                  QStringLiteral("printf 'Signed in to linear'; exit 3"));
    sheet.show();
    EXPECT_TRUE(waitUntil([&] { return sheet.hasEnded(); }));
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_FALSE(sheet.isVisible());
}

// ---- The token prompt ---------------------------------------------------------------------------

TEST_F(ProjectSettingsMCPLoginTest, ATokenPromptEnablesContinueOnlyForWhatCanBeSent)
{
    int submits = 0;
    // The submit callback captures this by reference, so the test can switch the engine's reply
    // from refusal to success between two clicks.
    bool answer = false;
    ProjectSettingsMCPTokenPrompt prompt(*MCPCatalog::entry("brave-search"), HarnessProvider::claude, false, [] {},
                                         [&](const ClaudeMCPServers::Server&) {
                                             ++submits;
                                             return QtFuture::makeReadyFuture(answer);
                                         });
    QLineEdit* token = prompt.tokenField();
    ASSERT_NE(token, nullptr);
    struct Case {
        QString typed;
        bool enabled;
    };
    // The button checks for something other than blanks and nothing more. "a\nb" therefore enables
    // it, and is turned down at the click instead.
    for (const Case& entry : {Case {"   ", false}, Case {"", false}, Case {"a\nb", true}, Case {" key ", true}}) {
        token->setText(entry.typed);
        EXPECT_EQ(prompt.continueButton()->isEnabled(), entry.enabled) << entry.typed.toStdString();
    }
    token->setText(QStringLiteral("a\nb"));
    // Makes sure the line edit kept the newline when set from code; otherwise the refusal below
    // would be for some other reason.
    ASSERT_EQ(token->text(), QStringLiteral("a\nb"));
    QTest::mouseClick(prompt.continueButton(), Qt::LeftButton);
    EXPECT_EQ(prompt.error(), QStringLiteral("Enter a valid API key or token."));
    EXPECT_EQ(submits, 0);

    // A refused submit keeps the token; an accepted one empties it.
    token->setText(QStringLiteral("bsa_key"));
    QTest::mouseClick(prompt.continueButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !prompt.isWorking(); }));
    EXPECT_EQ(submits, 1);
    EXPECT_EQ(token->text(), QStringLiteral("bsa_key"));
    answer = true;
    QTest::mouseClick(prompt.continueButton(), Qt::LeftButton);
    // Waits for both conditions, because the field is cleared as a result of the submit's future
    // and not within the click itself.
    EXPECT_TRUE(waitUntil([&] { return !prompt.isWorking() && token->text().isEmpty(); }));
    EXPECT_EQ(submits, 2);
}

TEST_F(ProjectSettingsMCPLoginTest, APlaceholderOfSpacesIsAskedForByItsLabel)
{
    ProjectSettingsMCPTokenPrompt prompt(*MCPCatalog::entry("filesystem"), HarnessProvider::claude, false, [] {},
                                         [](const ClaudeMCPServers::Server&) { return QtFuture::makeReadyFuture(true); });
    const MCPCatalogPlaceholder& placeholder = MCPCatalog::entry("filesystem")->placeholders.front();
    QLineEdit* field = prompt.valueField(placeholder.id);
    ASSERT_NE(field, nullptr);
    // Unlike the token field, where three spaces leave the button disabled, a placeholder's field
    // enables it. The blanks are caught at the click, and the message names the field by its
    // label.
    QTest::keyClicks(field, "   ");
    EXPECT_TRUE(prompt.continueButton()->isEnabled()) << "spaces count as filled until sent";
    QTest::mouseClick(prompt.continueButton(), Qt::LeftButton);
    EXPECT_EQ(prompt.error(), QStringLiteral("Enter ") + placeholder.label + QStringLiteral("."));
}

TEST_F(ProjectSettingsMCPLoginTest, ATokenOnlyEngineAsksForATokenWhereOthersSignIn)
{
    // An entry that signs in with OAuth on its own, which some engine takes only with a token.
    std::optional<std::pair<MCPCatalogEntry, HarnessProvider>> found;
    // The first match is kept: without the !found test, emplace() would replace it with each later
    // one. Help text and address are part of the condition because the checks below look for the
    // help and for the button beside it.
    for (const MCPCatalogEntry& entry : MCPCatalog::entries())
        for (HarnessProvider provider : allCases<HarnessProvider>())
            if (!found && entry.auth.kind == MCPCatalogAuth::Kind::oauth && entry.authentication(provider).needsToken()
                && !entry.authentication(provider).help.isEmpty() && entry.authentication(provider).url)
                found.emplace(entry, provider);
    ASSERT_TRUE(found) << "the catalog has an entry some engine takes only with a token";
    const auto& [entry, provider] = *found;
    ProjectSettingsMCPTokenPrompt prompt(entry, provider, false, [] {},
                                         [](const ClaudeMCPServers::Server&) { return QtFuture::makeReadyFuture(true); });
    prompt.resize(520, 400);
    prompt.show();
    // isVisible() is true for a child only once its window is shown, so the prompt is shown and
    // the events run before labels and buttons are collected.
    QApplication::processEvents();
    EXPECT_NE(prompt.tokenField(), nullptr);
    QStringList texts;
    for (const QLabel* label : prompt.findChildren<QLabel*>())
        if (label->isVisible())
            texts << label->text();
    EXPECT_TRUE(texts.contains(entry.authentication(provider).help)) << texts.join(" | ").toStdString();
    bool getToken = false;
    for (const QAbstractButton* button : prompt.findChildren<QAbstractButton*>())
        getToken = getToken || (button->isVisible() && button->text() == QStringLiteral("Get a token"));
    EXPECT_TRUE(getToken);
}
