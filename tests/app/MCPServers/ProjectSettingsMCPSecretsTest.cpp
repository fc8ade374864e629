// Values typed into the custom form stay secrets: each engine, run as a fake
// that records its arguments, gets them only by reference (or, for agy and a
// Codex server's own variables, in its private file), through the page's
// real model, and none of a server's variables becomes the project's.
#include "core/Agent/ClaudeMCPAdapter.h"
#include "core/Agent/CodexMCPAdapter.h"
#include "core/Agent/GeminiMCPAdapter.h"
#include "tests/core/Agent/MCPTestSupport.h"
#include "app/Views/ProjectSettings/HarnessMCPModel.h"
#include "app/Views/ProjectSettings/ProjectSettingsChrome.h"
#include "app/Views/ProjectSettings/ProjectSettingsMCP.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Runs the MCP page with the real adapter of one engine, given by the test parameter, over a fake
// program. Everything typed goes through the form's widgets, then the model and adapter, and ends
// up in the fake's log, the engine's configuration file or the token vault. The test looks for the
// secret in all three, so adapter() and configPath() must agree on where each engine keeps its
// file.
class ProjectSettingsMCPSecretsTest : public ::testing::TestWithParam<HarnessProvider> {
protected:
    void SetUp() override
    {
        project.id = QUuid::createUuid();
        project.path = folder.path() + QStringLiteral("/project");
        QDir().mkpath(project.path);
        engineHome = folder.path() + QStringLiteral("/engine-home");
        QDir().mkpath(engineHome);
        // The fakes log into the same folder that fakeEvents() reads afterwards. The scenario is
        // empty, so no command is given a scripted answer.
        useMCPFakes(folder.path(), Json::object());
    }

    std::shared_ptr<EngineMCPAdapter> adapter() const
    {
        // Codex and agy get a home inside the temporary folder through their own variables,
        // CODEX_HOME and HOME. Only claude and codex are handed the vault; agy has none, which is
        // why its secrets end up in its file.
        switch (GetParam()) {
        case HarnessProvider::claude:
            return std::make_shared<ClaudeMCPAdapter>(fake(QStringLiteral("claude")), project.path,
                                                      home() + QStringLiteral("/.claude.json"), QStringLiteral("~/.claude"),
                                                      Environment {}, project.id, &vault.tokens);
        case HarnessProvider::codex:
            return std::make_shared<CodexMCPAdapter>(fake(QStringLiteral("codex")), project.path, QStringLiteral("~/x"),
                                                     Environment {{"CODEX_HOME", engineHome}}, QString(), project.id,
                                                     &vault.tokens);
        case HarnessProvider::gemini:
            return std::make_shared<GeminiMCPAdapter>(fake(QStringLiteral("agy")), project.path, QStringLiteral("~/a"),
                                                      Environment {{"HOME", engineHome}});
        }
        return {};
    }
    // The engine's own configuration file.
    QString configPath() const
    {
        switch (GetParam()) {
        case HarnessProvider::claude: return home() + QStringLiteral("/.claude.json");
        case HarnessProvider::codex: return engineHome + QStringLiteral("/config.toml");
        case HarnessProvider::gemini: return engineHome + QStringLiteral("/.gemini/config/mcp_config.json");
        }
        return {};
    }
    // Fills the custom form and adds; true once the server was added.
    bool addThroughTheForm(ProjectSettingsMCPServers& servers, const QString& name, const QString& transport,
                           const QString& where, const QString& lines)
    {
        // The form shows how an add ended: the name field is emptied on success, and the model
        // holds an error on failure. The wait below ends at whichever comes first.
        servers.nameField()->setText(name);
        // The picker's text has to match an entry exactly, and it decides which pair of fields is
        // filled: command and variables for STDIO, URL and headers otherwise.
        servers.transportPicker()->setCurrentText(transport);
        const bool stdio = transport == QStringLiteral("STDIO");
        (stdio ? servers.commandField() : servers.urlField())->setText(where);
        (stdio ? servers.environmentField() : servers.headersField())->setPlainText(lines);
        for (QAbstractButton* button : servers.findChildren<QAbstractButton*>())
            if (button->text() == QStringLiteral("Add") && button->isVisibleTo(&servers))
                QTest::mouseClick(button, Qt::LeftButton);
        // The limit is long because real child processes run for each add, some engines needing
        // more than one.
        if (!waitUntil([&] { return servers.nameField()->text().isEmpty() || servers.model().error; }, 30000))
            return false;
        // The streamed message is evaluated only when the expectation fails, so the error is not
        // dereferenced while it is empty.
        EXPECT_FALSE(servers.model().error) << servers.model().error->toStdString();
        return servers.nameField()->text().isEmpty();
    }

    QTemporaryDir folder;
    QString engineHome;
    Project project;
    // Mutable because adapter() is const and yet passes out a pointer to the vault's tokens. The
    // vault belongs to the fixture, so it outlives the page built in the test.
    mutable TokenVault vault;
};

TEST_P(ProjectSettingsMCPSecretsTest, TypedValuesNeverReachACommandLineOrAPlainConfiguration)
{
    // A new value on each run, so a match cannot come from an older file or from a fixed text
    // somewhere in the engine's output.
    const QString secret = QStringLiteral("T-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    ProjectSettingsMCPServers servers(project, GetParam(), false, false, adapter());
    servers.resize(760, 1400);
    servers.show();
    servers.setAddTab(QStringLiteral("Custom"));
    // PATH is typed beside the secret to show that a server's variable, kept project-wide, would
    // change the search path of everything the project starts.
    ASSERT_TRUE(addThroughTheForm(servers, "tool", "STDIO", "/bin/tool --serve",
                                  "API_KEY=" + secret + "\nPATH=/opt/tool/bin"));
    ASSERT_TRUE(addThroughTheForm(servers, "remote", "HTTP", "https://mcp.example/api",
                                  "Authorization: Bearer " + secret));

    const std::vector<Json> starts = fakeEvents(folder.path(), "start");
    for (const Json& start : starts)
        EXPECT_EQ(start["argv"].dump().find(secret.toStdString()), std::string::npos) << start["argv"].dump();
    // The secret was typed twice, once as API_KEY and once inside a header. The checks below
    // account for both: claude keeps 2 in the keychain and 0 in its file, codex 1 and 1, and agy
    // keeps them in its file.
    const QByteArray config = readAllOf(configPath());
    const bool stored = std::any_of(vault.items.cbegin(), vault.items.cend(),
                                    [&](const QString& record) { return record.contains(secret); });
    const Environment kept = vault.tokens.environment(project.id);
    // Counts values that contain the secret rather than equal it, since a header's value may be
    // kept with "Bearer " in front.
    const auto keptSecrets = std::count_if(kept.cbegin(), kept.cend(), [&](const QString& value) { return value.contains(secret); });
    EXPECT_FALSE(kept.contains("PATH")) << "the server's search path never becomes the project's";
    switch (GetParam()) {
    case HarnessProvider::gemini:
        EXPECT_TRUE(config.contains(secret.toUtf8())) << "agy reads its secrets from its own file";
        // Qt reports the rights of the owner and of the current user separately, so mode 0600
        // shows as four flags when the two are the same person.
        EXPECT_EQ(QFileInfo(configPath()).permissions(),
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        break;
    case HarnessProvider::codex:
        // A variable Codex forwarded would reach every codex of the project: the
        // server's own variables stay in its table of a private file.
        EXPECT_EQ(config.count(secret.toUtf8()), 1) << "the variable, in the server's table";
        EXPECT_TRUE(config.contains("[mcp_servers.\"tool\".env]")) << config.toStdString();
        EXPECT_EQ(QFileInfo(configPath()).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions {});
        EXPECT_TRUE(stored) << "the header's token is kept in the project's keychain record";
        EXPECT_EQ(keptSecrets, 1) << "the header's token alone";
        break;
    case HarnessProvider::claude:
        // An empty or missing file would pass the next check without proving anything.
        EXPECT_FALSE(config.isEmpty());
        EXPECT_FALSE(config.contains(secret.toUtf8())) << config.toStdString();
        EXPECT_TRUE(stored) << "kept in the project's keychain record";
        EXPECT_EQ(keptSecrets, 2) << "the variable and the header's token";
        break;
    }
}

// The suite is run once for each engine, and the engine's name becomes part of the test's name;
// gtest needs those names to be unique and free of punctuation.
INSTANTIATE_TEST_SUITE_P(Engines, ProjectSettingsMCPSecretsTest,
                         ::testing::Values(HarnessProvider::claude, HarnessProvider::codex, HarnessProvider::gemini),
                         [](const auto& info) { return toString(info.param).toStdString(); });

} // namespace
