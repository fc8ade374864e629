/*
 * Checks how Claude's MCP servers are read from .claude.json and a project's .mcp.json, and how
 * commands and their output are translated to and from those servers. The fixture writes both
 * files into the test home, and the tests replace either one before calling the static readers,
 * which take the paths as arguments. Servers in .mcp.json need approval recorded under the
 * project's key in .claude.json before a session gets them; local ones do not. The tests without
 * the fixture cover conversions of arguments, state words, list output, paths and stored settings.
 */
#include "core/Agent/ClaudeMCPServers.h"

#include "core/Foundation/Defaults.h"
#include "tests/support/TestEnvironment.h"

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
        // Three shared servers, none approved yet: approval is written separately, by writeConfig.
        write(project + QStringLiteral("/.mcp.json"), R"({"mcpServers": {
            "docs": {"command": "docs-server"},
            "search": {"url": "https://search.example/mcp", "headers": {"Authorization": "Bearer s"}},
            "rejected": {"command": "nope"}}})");
    }

    // Replaces the whole configuration. It always holds a user-wide server at the top level, which
    // session servers must leave out, and puts the given object under "projects" with the
    // project's path as its key.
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
        // Json walks an object's keys in sorted order, so the expected lists are alphabetical,
        // whatever order the files use.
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
    // Approving everything admits docs, search and rejected; the disabled list then removes
    // "rejected". Only a real boolean counts as that approval, so the string "yes" admits nothing.
    // In the last case the three shared servers and "private" make four, and switching off docs
    // and private leaves rejected and search.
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
    // Both scopes define "docs". The local entry replaces the shared one as a whole, and its
    // unfamiliar "custom" field survives because entries are passed on as they were read.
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
    // The configuration knows the project only by its real path. A lookup through the link must
    // resolve it, and one ending in "/./" must tidy it, before the key matches.
    writeConfig({{"enabledMcpjsonServers", {"docs"}}}, project);
    EXPECT_EQ(names(ClaudeMCPServers::sessionServers(config, link, {})), QStringList {"docs"});
    EXPECT_EQ(names(ClaudeMCPServers::sessionServers(config, project + QStringLiteral("/./"), {})), QStringList {"docs"});
}

TEST_F(ClaudeMCPServersTest, UnreadableConfigurationGivesNoServers)
{
    // Broken JSON, JSON of the wrong kind and an empty file are all treated alike. The shared
    // .mcp.json is still in place, but with no readable approval none of its servers may start.
    for (const QByteArray& bytes : {QByteArray("not json"), QByteArray("[]"), QByteArray()}) {
        write(config, bytes);
        EXPECT_TRUE(ClaudeMCPServers::sessionServers(config, project, {}).empty()) << bytes.constData();
    }
    // A missing file gives the same result as an unreadable one.
    QFile::remove(config);
    EXPECT_TRUE(ClaudeMCPServers::sessionServers(config, project, {}).empty());
}

TEST(ClaudeMCPServers, ConfigURLIsTheProfileFoldersOrTheHomes)
{
    const QString home = QDir::homePath();
    // No profile and an empty one both mean the home folder. Otherwise the file lies inside the
    // profile folder, after a leading "~" has been expanded.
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
    // The setting's key ends in the project's ID, so another project's lookup below finds nothing.
    const QString key = QStringLiteral("mcpDisabledServers.") + uuidText(project);
    EXPECT_TRUE(ClaudeMCPServers::disabled(project, defaults).isEmpty());
    defaults.setValue(key, QStringList {QStringLiteral("linear"), QStringLiteral("docs")});
    EXPECT_EQ(ClaudeMCPServers::disabled(project, defaults), (QSet<QString> {QStringLiteral("docs"), QStringLiteral("linear")}));
    EXPECT_TRUE(ClaudeMCPServers::disabled(QUuid::createUuid(), defaults).isEmpty());
    // One entry that is not a string voids the whole list, so even "docs" is not taken as
    // disabled. A bare string in place of a list is ignored too.
    defaults.setValue(key, QVariantList {QStringLiteral("docs"), 3});
    EXPECT_TRUE(ClaudeMCPServers::disabled(project, defaults).isEmpty());
    defaults.setValue(key, QStringLiteral("docs"));
    EXPECT_TRUE(ClaudeMCPServers::disabled(project, defaults).isEmpty());
}

TEST(ClaudeMCPServers, DisallowedToolsAreSortedPatterns)
{
    EXPECT_EQ(ClaudeMCPServers::disallowedTools({}), QStringList());
    // A pattern is the server's name after "mcp__", with no tool named. Sorting makes the argument
    // list the same whatever order the names arrive in.
    EXPECT_EQ(ClaudeMCPServers::disallowedTools({QStringLiteral("zeta"), QStringLiteral("alpha")}),
              (QStringList {QStringLiteral("mcp__alpha"), QStringLiteral("mcp__zeta")}));
}

TEST(ClaudeMCPServers, StatusTextsMapToStates)
{
    using Kind = ClaudeMCPServers::Status::Kind;
    // Case is ignored, and text starting with "Error" counts as a failure. "Disconnected" contains
    // "connected", so a search for the word inside the text would get it wrong; unrecognised text
    // keeps its wording in the status.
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
    // "a" appears twice and the later state wins. "b" has no state and is left out, so one entry
    // remains.
    const auto states = ClaudeMCPServers::parseStatus(Json::parse(
        R"({"mcpServers": [{"name": "a", "status": "failed"}, {"name": "b"}, {"name": "a", "status": "connected"}]})"));
    EXPECT_EQ(states.size(), 1);
    EXPECT_EQ(states.value(QStringLiteral("a")).kind, Kind::connected);
    // An entry that is not an object is skipped without an error.
    EXPECT_TRUE(ClaudeMCPServers::parseStatus(Json::parse(R"({"mcpServers": [1]})")).isEmpty());
}

TEST_F(ClaudeMCPServersTest, ServersOfTheThreeScopesAreReadLeniently)
{
    // Replaces the fixture's shared servers with malformed ones. Wrong parts are dropped one by
    // one: the 3 from the arguments and the numeric DROP from the environment, while "plain"
    // itself stays even without a command. Only an entry that is not an object disappears
    // entirely.
    write(project + QStringLiteral("/.mcp.json"), R"({"mcpServers": {
        "odd": {"type": "websocket", "url": "https://odd.example/mcp"},
        "plain": {"args": ["a", 3, "b"], "env": {"KEEP": "1", "DROP": 2}},
        "notanobject": 5}})");
    writeConfig({{"mcpServers", {{"mine", {{"type", "sse"}, {"url", "https://sse.example"}}}}}});
    const auto servers = ClaudeMCPServers::servers(config, project);
    QStringList ids;
    for (const auto& server : servers)
        ids << server.id();
    // The order is user, local, then project scope, and the indexes below rely on it. "user-wide"
    // comes from writeConfig.
    EXPECT_EQ(ids, (QStringList {"user:user-wide", "local:mine", "project:odd", "project:plain"}));
    EXPECT_EQ(servers[1].transport, ClaudeMCPServers::Transport::sse);
    EXPECT_EQ(servers[2].transport, ClaudeMCPServers::Transport::http) << "an unknown type with a url is http";
    EXPECT_EQ(servers[3].transport, ClaudeMCPServers::Transport::stdio);
    EXPECT_EQ(servers[3].command, std::nullopt);
    EXPECT_EQ(servers[3].args, (QStringList {"a", "b"}));
    EXPECT_EQ(servers[3].env, (QMap<QString, QString> {{"KEEP", "1"}}));
}

TEST_F(ClaudeMCPServersTest, ImportableIsWhatTheDefaultFileHasAndTheProfileLacks)
{
    writeConfig({{"mcpServers", {{"private", {{"command", "p"}}}}}});
    const QString profile = test::home() + QStringLiteral("/profile/.claude.json");
    QDir().mkpath(test::home() + QStringLiteral("/profile"));
    // The profile's "user-wide" runs another command, yet it still counts as present: servers are
    // matched by identity, not by content. The project's shared servers are not offered either,
    // which leaves only the local one.
    write(profile, R"({"mcpServers": {"user-wide": {"command": "other"}}})");
    QStringList names;
    for (const auto& server : ClaudeMCPServers::importable(config, profile, project))
        names << server.id();
    EXPECT_EQ(names, QStringList {"local:private"});
    // Reached through a link, the profile is the default file itself, so there is nothing it could
    // lack.
    const QString link = test::home() + QStringLiteral("/same.json");
    ASSERT_TRUE(QFile::link(config, link));
    EXPECT_TRUE(ClaudeMCPServers::importable(config, link, project).empty());
}

TEST(ClaudeMCPServers, AddAndRemoveArguments)
{
    // Headers are held in a map sorted by name, so "A-First" comes out before "Authorization"
    // although it is given second. The reference "${V}" goes through unexpanded.
    ClaudeMCPServers::Server linear {"linear", ClaudeMCPServers::Scope::user, ClaudeMCPServers::Transport::http,
                                     std::nullopt, {}, {}, QStringLiteral("https://mcp.linear.app/mcp"),
                                     {{"Authorization", "${V}"}, {"A-First", "x"}}};
    EXPECT_EQ(ClaudeMCPServers::addArguments(linear),
              (QStringList {"mcp", "add", "-s", "user", "-t", "http", "linear", "https://mcp.linear.app/mcp", "-H",
                            "A-First: x", "-H", "Authorization: ${V}"}));
    linear.url.reset();
    linear.headers.clear();
    // Skips the six arguments before the name. A missing address still takes its place as an empty
    // string, so the positions after the name do not shift.
    EXPECT_EQ(ClaudeMCPServers::addArguments(linear).mid(6), (QStringList {"linear", ""}));
    const ClaudeMCPServers::Server files {"files", ClaudeMCPServers::Scope::local, ClaudeMCPServers::Transport::stdio,
                                          QStringLiteral("npx"), {"-y", "server-files"}, {{"B", "2"}, {"A", "1"}}};
    // The "--" ends claude's own options, so the server's "-y" is not taken for one of them. The
    // environment pairs therefore have to come before it, sorted by name.
    EXPECT_EQ(ClaudeMCPServers::addArguments(files),
              (QStringList {"mcp", "add", "-s", "local", "-t", "stdio", "files", "-e", "A=1", "-e", "B=2", "--", "npx",
                            "-y", "server-files"}));
    EXPECT_EQ(ClaudeMCPServers::removeArguments("files", ClaudeMCPServers::Scope::project),
              (QStringList {"mcp", "remove", "-s", "project", "files"}));
}

TEST(ClaudeMCPServers, ListOutputGivesAStatePerServer)
{
    using Kind = ClaudeMCPServers::Status::Kind;
    // A state begins at the first " - " that is followed by a mark. For "docs" the earlier " -
    // server" has no mark and belongs to the command; for "broken" the later " - ✔ no" is part of
    // the failure text. Lines that are indented, start with "Checking", lack a name or lack a mark
    // are passed over. "Diagnostics:" hides what follows until a blank line, and a lone carriage
    // return counts as blank.
    const QString output = QString::fromUtf8(
        "Checking MCP server health\u2026\n"
        "\n"
        "docs: npx -y docs - server - \u2714 Connected\n"
        "linear: https://mcp.linear.app/mcp (HTTP) - \u26a0 Needs authentication\n"
        "broken: /bin/broken - \u2718 Failed to connect \u2014 connection refused: it said - \u2714 no\n"
        "  indented: x - \u2714 Connected\n"
        "Checking: x - \u2714 Connected\n"
        "odd: /bin/odd - \u2718 disconnected\n"
        "nostate: /bin/nostate - word\n"
        ": nameless - \u2714 Connected\n"
        "Diagnostics:\n"
        "hidden: x - \u2714 Connected\n"
        "\r\n"
        "after: x - \u2026 pending\n"
        "docs: again - \u2718 Failed");
    // "docs" is listed twice, first connected and then failed, and the last line wins.
    const QHash<QString, ClaudeMCPServers::Status> expected {
        {"docs", {Kind::failed, {}}},
        {"linear", {Kind::needsAuth, {}}},
        {"broken", {Kind::failed, {}}},
        {"odd", {Kind::unknown, "disconnected"}},
        {"after", {Kind::pending, {}}},
    };
    EXPECT_EQ(ClaudeMCPServers::parseList(output), expected);
}

} // namespace
