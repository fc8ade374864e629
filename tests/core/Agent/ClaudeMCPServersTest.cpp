#include "Agent/ClaudeMCPServers.h"

#include "Foundation/Defaults.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

class ClaudeMCPServersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        project = test::home() + QStringLiteral("/work/app");
        QDir().mkpath(project);
        config = test::home() + QStringLiteral("/.claude.json");
        write(project + QStringLiteral("/.mcp.json"), R"({"mcpServers": {
            "docs": {"command": "docs-server"},
            "search": {"url": "https://search.example/mcp", "headers": {"Authorization": "Bearer s"}},
            "rejected": {"command": "nope"}}})");
    }

    void writeConfig(const Json& projectObject, const QString& key = {})
    {
        write(config, QByteArray::fromStdString(Json({{"mcpServers", {{"user-wide", {{"command", "u"}}}}},
                                                      {"projects", {{(key.isEmpty() ? project : key).toStdString(),
                                                                     projectObject}}}})
                                                    .dump()));
    }

    QStringList names(const Json& servers)
    {
        QStringList out;
        for (const auto& [name, entry] : servers.items())
            out << QString::fromStdString(name);
        return out;
    }

    QString project;
    QString config;
};

TEST_F(ClaudeMCPServersTest, SessionServersAreTheApprovedProjectServersAndTheLocalScope)
{
    struct Case {
        const char* name;
        Json projectObject;
        QSet<QString> disabled;
        QStringList expected;
    };
    const Case cases[] = {
        {"nothing approved admits nothing", Json::object(), {}, {}},
        {"approved by name", {{"enabledMcpjsonServers", {"docs"}}}, {}, {"docs"}},
        {"approve all less the rejected",
         {{"enableAllProjectMcpServers", true}, {"disabledMcpjsonServers", {"rejected"}}}, {}, {"docs", "search"}},
        {"a flag of another kind approves nothing", {{"enableAllProjectMcpServers", "yes"}}, {}, {}},
        {"local scope joins", {{"mcpServers", {{"private", {{"command", "p"}}}}}}, {}, {"private"}},
        {"switched off servers go", {{"enableAllProjectMcpServers", true}, {"mcpServers", {{"private", {{"command", "p"}}}}}},
         {QStringLiteral("docs"), QStringLiteral("private")}, {"rejected", "search"}},
    };
    for (const Case& c : cases) {
        writeConfig(c.projectObject);
        EXPECT_EQ(names(ClaudeMCPServers::sessionServers(config, project, c.disabled)), c.expected) << c.name;
    }
}

TEST_F(ClaudeMCPServersTest, EntriesPassUnchangedAndLocalWinsOverShared)
{
    writeConfig({{"enableAllProjectMcpServers", true},
                 {"mcpServers", {{"docs", {{"command", "local-docs"}, {"custom", 7}}}}}});
    const Json servers = ClaudeMCPServers::sessionServers(config, project, {});
    EXPECT_EQ(servers["docs"], Json({{"command", "local-docs"}, {"custom", 7}}));
    EXPECT_EQ(servers["search"]["headers"]["Authorization"], "Bearer s");
    EXPECT_FALSE(servers.contains("user-wide"));
}

TEST_F(ClaudeMCPServersTest, ProjectKeyMayBeTheStandardizedOrResolvedPath)
{
    const QString link = test::home() + QStringLiteral("/link-to-app");
    ASSERT_TRUE(QFile::link(project, link));
    writeConfig({{"enabledMcpjsonServers", {"docs"}}}, project);
    EXPECT_EQ(names(ClaudeMCPServers::sessionServers(config, link, {})), QStringList {"docs"});
    EXPECT_EQ(names(ClaudeMCPServers::sessionServers(config, project + QStringLiteral("/./"), {})), QStringList {"docs"});
}

TEST_F(ClaudeMCPServersTest, UnreadableConfigurationGivesNoServers)
{
    for (const QByteArray& bytes : {QByteArray("not json"), QByteArray("[]"), QByteArray()}) {
        write(config, bytes);
        EXPECT_TRUE(ClaudeMCPServers::sessionServers(config, project, {}).empty()) << bytes.constData();
    }
    QFile::remove(config);
    EXPECT_TRUE(ClaudeMCPServers::sessionServers(config, project, {}).empty());
}

TEST(ClaudeMCPServers, ConfigURLIsTheProfileFoldersOrTheHomes)
{
    const QString home = QDir::homePath();
    EXPECT_EQ(ClaudeMCPServers::configURL(std::nullopt), home + QStringLiteral("/.claude.json"));
    EXPECT_EQ(ClaudeMCPServers::configURL(QString()), home + QStringLiteral("/.claude.json"));
    EXPECT_EQ(ClaudeMCPServers::configURL(QStringLiteral("~/.claude-profiles/work")),
              home + QStringLiteral("/.claude-profiles/work/.claude.json"));
    EXPECT_EQ(ClaudeMCPServers::configURL(QStringLiteral("/srv/claude")), QStringLiteral("/srv/claude/.claude.json"));
}

TEST(ClaudeMCPServers, DisabledNamesAreReadPerProject)
{
    Defaults defaults(QStringLiteral("test.mcp-disabled"));
    const QUuid project = QUuid::createUuid();
    const QString key = QStringLiteral("mcpDisabledServers.") + uuidText(project);
    EXPECT_TRUE(ClaudeMCPServers::disabled(project, defaults).isEmpty());
    defaults.setValue(key, QStringList {QStringLiteral("linear"), QStringLiteral("docs")});
    EXPECT_EQ(ClaudeMCPServers::disabled(project, defaults), (QSet<QString> {QStringLiteral("docs"), QStringLiteral("linear")}));
    EXPECT_TRUE(ClaudeMCPServers::disabled(QUuid::createUuid(), defaults).isEmpty());
    defaults.setValue(key, QVariantList {QStringLiteral("docs"), 3});
    EXPECT_TRUE(ClaudeMCPServers::disabled(project, defaults).isEmpty());
    defaults.setValue(key, QStringLiteral("docs"));
    EXPECT_TRUE(ClaudeMCPServers::disabled(project, defaults).isEmpty());
}

TEST(ClaudeMCPServers, DisallowedToolsAreSortedPatterns)
{
    EXPECT_EQ(ClaudeMCPServers::disallowedTools({}), QStringList());
    EXPECT_EQ(ClaudeMCPServers::disallowedTools({QStringLiteral("zeta"), QStringLiteral("alpha")}),
              (QStringList {QStringLiteral("mcp__alpha"), QStringLiteral("mcp__zeta")}));
}

TEST(ClaudeMCPServers, StatusTextsMapToStates)
{
    using Kind = ClaudeMCPServers::Status::Kind;
    const std::pair<const char*, ClaudeMCPServers::Status> cases[] = {
        {"connected", {Kind::connected, {}}},
        {"Connected", {Kind::connected, {}}},
        {"needs-auth", {Kind::needsAuth, {}}},
        {"failed", {Kind::failed, {}}},
        {"Error: timeout", {Kind::failed, {}}},
        {"pending", {Kind::pending, {}}},
        {"connecting", {Kind::pending, {}}},
        {"Disconnected", {Kind::unknown, QStringLiteral("Disconnected")}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ClaudeMCPServers::status(QString::fromLatin1(text)), expected) << text;
    const auto states = ClaudeMCPServers::parseStatus(Json::parse(
        R"({"mcpServers": [{"name": "a", "status": "failed"}, {"name": "b"}, {"name": "a", "status": "connected"}]})"));
    EXPECT_EQ(states.size(), 1);
    EXPECT_EQ(states.value(QStringLiteral("a")).kind, Kind::connected);
    EXPECT_TRUE(ClaudeMCPServers::parseStatus(Json::parse(R"({"mcpServers": [1]})")).isEmpty());
}

} // namespace
