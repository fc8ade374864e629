/*
 * Checks which MCP servers a session is given, what their entries hold, which tools are barred,
 * and how the config file is written. The first two tests call mcpServers on the shared server,
 * one comparing the names it returns and the other the commands, arguments and environment behind
 * them. The allowlist that filters those servers also drives disallowedMCPTools, tested on its
 * own. The last two tests call mcpConfigURL, first where the mcp folder can be used and then where
 * a file stands in its place, so they need separate support folders.
 */
#include "app/Agent/BrowserControlServer.h"

#include "core/Models/AppPaths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace mirovanti;

namespace {

// Json objects iterate in key order, so the result is sorted and the expected lists must be
// alphabetical.
QStringList names(const Json& servers)
{
    QStringList out;
    for (const auto& [name, entry] : servers.items())
        out << QString::fromStdString(name);
    return out;
}

QStringList strings(const Json& list)
{
    QStringList out;
    for (const Json& item : list)
        out << QString::fromStdString(item.get<std::string>());
    return out;
}

// The mask drops the file type and keeps the permission bits with setuid, setgid and sticky. A
// path that can't be read leaves the zeroed struct, so it reads as mode 0 and fails the
// comparison.
mode_t mode(const QString& path)
{
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

// One name that clashes with nothing, two that the app also uses for its own servers, and a former
// browser name. The cases expect linear to come through every time and brisenta-browser not at
// all. Without a project, tasks and memory are missing too, so an entry under one of the app's
// names is dropped even when the app adds no server of that name.
const Json extra = Json::parse(R"({"linear": {"url": "https://l.example/mcp"}, "tasks": {"command": "theirs"},
                                   "memory": {"command": "theirs"}, "brisenta-browser": {"command": "old"}})");

TEST(BrowserControlServer, SessionServersByWhatTheSessionHas)
{
    using DesignReadOnly = BrowserControlServer::DesignReadOnly;
    const QUuid work = QUuid::createUuid();
    struct Case {
        const char* name;
        std::optional<QString> projectPath;
        // No list sets no limit, while an empty list admits none of the app's own servers.
        std::optional<QStringList> allowlist;
        std::optional<QString> designRoot;
        // The project case gets design-studio with this set and no designRoot; the design agent
        // case gets it with designRoot and without this.
        std::optional<DesignReadOnly> readOnly;
        QStringList expected;
    };
    // The allowlist uses a word of its own for the browser: "browser" admits mirovanti-browser,
    // while listing "mirovanti-browser" leaves just linear. An empty project path gives the same
    // result as none. An allowlist doesn't touch the person's servers, so linear stays in every
    // row.
    const Case cases[] = {
        {"nothing", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
         {"design-knowledge", "linear", "mirovanti-browser"}},
        {"empty project path", QString(), std::nullopt, std::nullopt, std::nullopt,
         {"design-knowledge", "linear", "mirovanti-browser"}},
        {"project", QStringLiteral("/p"), std::nullopt, std::nullopt, DesignReadOnly {work, QStringLiteral("/p")},
         {"design-knowledge", "design-studio", "linear", "memory", "mirovanti-browser", "tasks"}},
        {"empty allowlist keeps only the person's servers", QStringLiteral("/p"), QStringList(), std::nullopt,
         std::nullopt, {"linear"}},
        {"design agent", std::nullopt, QStringList {"design-knowledge", "design-studio"}, QStringLiteral("/d"),
         std::nullopt, {"design-knowledge", "design-studio", "linear"}},
        {"browser's own name does not admit it", std::nullopt, QStringList {"mirovanti-browser", "design"},
         std::nullopt, std::nullopt, {"linear"}},
        {"browser agent", std::nullopt, QStringList {"browser"}, std::nullopt, std::nullopt,
         {"linear", "mirovanti-browser"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names(BrowserControlServer::shared().mcpServers(QStringLiteral("browser"), c.projectPath, c.allowlist,
                                                                  extra, c.designRoot, c.readOnly)),
                  c.expected)
            << c.name;
}

TEST(BrowserControlServer, OwnEntriesCarryTheServerAndTheProject)
{
    const BrowserControlServer& server = BrowserControlServer::shared();
    const QUuid work = QUuid::createUuid();
    // The design root and the read-only folder differ from the project path, so the arguments
    // below show which value went where: /p to tasks and memory, /d and /w to design-studio.
    const Json servers = server.mcpServers(QStringLiteral("project:X"), QStringLiteral("/p"), std::nullopt,
                                           Json::object(), QStringLiteral("/d"),
                                           BrowserControlServer::DesignReadOnly {work, QStringLiteral("/w")});
    const Json& browser = servers["mirovanti-browser"];
    EXPECT_EQ(browser["type"], "stdio");
    EXPECT_EQ(QString::fromStdString(browser["command"].get<std::string>()), AppPaths::executable());
    EXPECT_EQ(strings(browser["args"]), QStringList {"--mcp-browser"});
    // Current and former variable names carry the same values. The port is "0" because the shared
    // server hasn't been started here, though its token already exists.
    EXPECT_EQ(browser["env"], Json({{"MIROVANTI_PORT", "0"}, {"BRISENTA_PORT", "0"},
                                    {"MIROVANTI_TOKEN", server.token().toStdString()},
                                    {"BRISENTA_TOKEN", server.token().toStdString()},
                                    {"MIROVANTI_STAGE", "project:X"}, {"BRISENTA_STAGE", "project:X"}}));
    EXPECT_EQ(strings(servers["tasks"]["args"]), (QStringList {"--mcp", "--project", "/p"}));
    EXPECT_EQ(strings(servers["memory"]["args"]), (QStringList {"--mcp-memory", "--project", "/p"}));
    EXPECT_EQ(strings(servers["design-studio"]["args"]),
              (QStringList {"--mcp-design-studio", "--project", "/d", "--work", "/w"}));
    // 36 characters is a UUID without braces: 32 hex digits and 4 hyphens.
    EXPECT_EQ(server.token().size(), 36);
    EXPECT_EQ(server.token(), server.token().toUpper());

    // An empty stage leaves the variable out of the environment instead of setting it to an empty
    // string.
    const Json noStage = server.mcpServers(QString(), std::nullopt, std::nullopt, Json::object(), std::nullopt, std::nullopt);
    EXPECT_FALSE(noStage["mirovanti-browser"]["env"].contains("MIROVANTI_STAGE"));
}

TEST(BrowserControlServer, DisallowedToolsBarOurServersOutsideTheAllowlist)
{
    // No allowlist bars nothing. Otherwise the app's names that the list lacks are barred: with
    // design, tasks and memory allowed, both browser names, design-knowledge and design-studio
    // remain. Memory isn't barred even by an empty list. The lists compare by position, so the
    // order of names counts too.
    const std::pair<std::optional<QStringList>, QStringList> cases[] = {
        {std::nullopt, {}},
        {QStringList(),
         {"mcp__browser", "mcp__mirovanti-browser", "mcp__tasks", "mcp__design", "mcp__design-knowledge", "mcp__design-studio"}},
        {QStringList {"design-knowledge", "design-studio"},
         {"mcp__browser", "mcp__mirovanti-browser", "mcp__tasks", "mcp__design"}},
        {QStringList {"design", "tasks", "memory"},
         {"mcp__browser", "mcp__mirovanti-browser", "mcp__design-knowledge", "mcp__design-studio"}},
    };
    for (const auto& [allowlist, expected] : cases)
        EXPECT_EQ(BrowserControlServer::disallowedMCPTools(allowlist), expected)
            << (allowlist ? allowlist->join(',').toStdString() : "none");
}

TEST(BrowserControlServer, ConfigFileIsPrivateAndNamedByItsContent)
{
    // The two configs differ in the token alone, which must be enough to give another file name,
    // while the same content must give the same path again.
    const Json a = Json::parse(R"({"mirovanti-browser": {"env": {"MIROVANTI_TOKEN": "secret"}}})");
    const Json b = Json::parse(R"({"mirovanti-browser": {"env": {"MIROVANTI_TOKEN": "other"}}})");
    const std::optional<QString> first = BrowserControlServer::mcpConfigURL(a);
    ASSERT_TRUE(first);
    EXPECT_EQ(BrowserControlServer::mcpConfigURL(a), first);
    EXPECT_NE(BrowserControlServer::mcpConfigURL(b), first);
    EXPECT_TRUE(QFileInfo(*first).fileName().contains(QRegularExpression(QStringLiteral("^agent-[0-9a-f]{16}\\.json$"))));
    // The config carries the control token, so both the file and its folder must be closed to
    // other users.
    EXPECT_EQ(mode(*first), 0600u);
    EXPECT_EQ(mode(QFileInfo(*first).absolutePath()), 0700u);
    QFile file(*first);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The file wraps the servers it was given in an object under mcpServers.
    EXPECT_EQ(Json::parse(bytes.toStdString()), Json({{"mcpServers", a}}));
    // The name is the first 8 bytes of the SHA-256 of exactly these bytes.
    EXPECT_EQ(QFileInfo(*first).fileName(),
              QStringLiteral("agent-%1.json")
                  .arg(QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).left(8).toHex())));
}

TEST(BrowserControlServer, ConfigFileFailureGivesNone)
{
    // The folder's place is taken by a file.
    QFile blocker(AppPaths::support(QStringLiteral("mcp")));
    ASSERT_TRUE(QDir().mkpath(AppPaths::support()));
    // Opening for writing fails if mcp is already a folder, so this test needs a support folder in
    // which no config has been written yet.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(BrowserControlServer::mcpConfigURL(Json::object()), std::nullopt);
}

} // namespace
