/*
 * Follows the MCP config file through its life in a home folder made for the tests: ensure()
 * merges the app's own servers into it and remove() takes them out again. The person's entries,
 * other keys and the file's mode have to survive both, and a file that cannot be understood must
 * stay as it is, byte for byte. Most tests therefore write a file, make one call and read the file
 * back. The last test needs no file: it derives the environment of a session from the servers that
 * are live in it.
 */
#include "core/Engines/GeminiMCPConfigCore.h"

#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace mirovanti;
namespace Config = GeminiMCPConfigCore;

namespace {

const QString exe = QStringLiteral("/opt/mirovanti/bin/mirovanti");

// Several tests start from a home without a config file, so they count on test::home() holding
// none from an earlier test.
QString home()
{
    return test::home() + QStringLiteral("/agy-home");
}

QString configPath()
{
    return Config::url(home());
}

// Creates the folders first, since a test may write before any ensure(). Truncating an existing
// file keeps its mode, so tests that care about the mode set it afterwards. A failed ASSERT leaves
// only this helper, not the test that called it.
void writeConfig(const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(configPath()).absolutePath());
    QFile file(configPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A missing file and an empty one both read as no bytes; tests that must tell them apart ask
// QFileInfo::exists.
QByteArray readConfig()
{
    QFile file(configPath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Json own()
{
    return Config::sessionServers(exe, QStringLiteral("--mcp"), QStringLiteral("--mcp-memory"),
                                  QStringLiteral("--mcp-browser"));
}

TEST(GeminiMCPConfigFile, SessionServersStartOurExecutableInEachServerMode)
{
    // The tasks, memory and browser servers are started with --session-env, and the two design
    // servers without it but with a type. Parsed JSON is compared, so key order plays no part
    // here.
    const Json expected = Json::parse(R"({
        "design-knowledge": {"type": "stdio", "command": "/opt/mirovanti/bin/mirovanti", "args": ["--mcp-design-knowledge"], "env": {}},
        "design-studio": {"type": "stdio", "command": "/opt/mirovanti/bin/mirovanti", "args": ["--mcp-design-studio"], "env": {}},
        "mirovanti-browser": {"command": "/opt/mirovanti/bin/mirovanti", "args": ["--mcp-browser", "--session-env"], "env": {}},
        "tasks": {"command": "/opt/mirovanti/bin/mirovanti", "args": ["--mcp", "--session-env"], "env": {}},
        "memory": {"command": "/opt/mirovanti/bin/mirovanti", "args": ["--mcp-memory", "--session-env"], "env": {}}
    })");
    EXPECT_EQ(own(), expected);
}

TEST(GeminiMCPConfigFile, FirstEnsureWritesTheFileSortedWithATrailingLineBreak)
{
    ASSERT_TRUE(Config::ensure(own(), home()));
    const QByteArray bytes = readConfig();
    EXPECT_TRUE(bytes.endsWith("}\n"));
    EXPECT_EQ(Json::parse(bytes.toStdString()), Json({{"mcpServers", own()}}));
    // The position of two names in the raw bytes shows the sorting, which parsed JSON would hide.
    EXPECT_LT(bytes.indexOf("design-knowledge"), bytes.indexOf("tasks"));
}

TEST(GeminiMCPConfigFile, SameEntriesInAnotherLayoutAreNotRewritten)
{
    // Same content with unusual spacing. Any rewrite would normalise the spaces, so equal bytes
    // prove that the file was left alone.
    const QByteArray layout = QByteArray("{ \"mcpServers\" : ") + QByteArray::fromStdString(own().dump()) + "   }";
    writeConfig(layout);
    EXPECT_TRUE(Config::ensure(own(), home()));
    EXPECT_EQ(readConfig(), layout);
}

TEST(GeminiMCPConfigFile, ThePersonsEntriesAndKeysStayAndOursAreReplacedWhole)
{
    // The old tasks entry has another command and an extra key. Merging field by field would keep
    // "extra", so the comparison with own() below shows that the entry is replaced as a whole.
    writeConfig(R"({"theme": "dark", "mcpServers": {
        "linear": {"url": "https://mcp.example/sse", "headers": {"Authorization": "Bearer x"}},
        "tasks": {"command": "/old/place/mirovanti", "args": ["--mcp"], "extra": 1}}})");
    ASSERT_EQ(::chmod(QFile::encodeName(configPath()).constData(), 0600), 0);
    ASSERT_TRUE(Config::ensure(own(), home()));
    const Json root = Json::parse(readConfig().toStdString());
    EXPECT_EQ(root["theme"], "dark");
    EXPECT_EQ(root["mcpServers"]["linear"]["headers"]["Authorization"], "Bearer x");
    EXPECT_EQ(root["mcpServers"]["tasks"], own()["tasks"]);
    // The person's linear plus our five; tasks was there already and is not counted twice.
    EXPECT_EQ(root["mcpServers"].size(), 6u);
    // A file that may hold the person's tokens keeps its mode.
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(configPath()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

// Gives 0 when the file cannot be read, which matches none of the modes expected here. The mask
// drops the file type and leaves the permission bits.
mode_t agyConfigMode()
{
    struct stat info {};
    return ::stat(QFile::encodeName(configPath()).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(GeminiMCPConfigFile, ANewFileIsPrivateAndARewriteKeepsItsMode)
{
    ASSERT_TRUE(Config::ensure(own(), home()));
    EXPECT_EQ(agyConfigMode(), 0600u);

    writeConfig(R"({"mcpServers": {"linear": {"url": "https://mcp.example/sse"}}})");
    // 0644 differs from the 0600 of a new file, so finding it afterwards shows that the mode was
    // carried over and not set afresh.
    ASSERT_EQ(::chmod(QFile::encodeName(configPath()).constData(), 0644), 0);
    ASSERT_TRUE(Config::ensure(own(), home()));
    EXPECT_EQ(Json::parse(readConfig().toStdString())["mcpServers"].size(), 6u);
    EXPECT_EQ(agyConfigMode(), 0644u);
}

TEST(GeminiMCPConfigFile, RemoveTakesOutOurEntriesAlone)
{
    // Nothing there, or nothing of ours: nothing is written.
    EXPECT_TRUE(Config::remove(home()));
    EXPECT_FALSE(QFileInfo::exists(configPath()));
    // A blank file, one without our entries and one whose servers are no object all hold nothing
    // to remove. That is success, and the bytes stay as they were.
    for (const QByteArray& bytes : {QByteArray(" \n "), QByteArray(R"({"mcpServers": {"linear": {}}})"),
                                    QByteArray(R"({"mcpServers": "none"})")}) {
        writeConfig(bytes);
        EXPECT_TRUE(Config::remove(home())) << bytes.constData();
        EXPECT_EQ(readConfig(), bytes);
    }

    // Entries are recognised by name alone: tasks and memory are empty objects here and still go.
    writeConfig(R"({"theme": "dark", "mcpServers": {"linear": {"url": "u"}, "tasks": {}, "memory": {}}})");
    ASSERT_EQ(::chmod(QFile::encodeName(configPath()).constData(), 0640), 0);
    ASSERT_TRUE(Config::remove(home()));
    EXPECT_EQ(Json::parse(readConfig().toStdString()),
              Json::parse(R"({"theme": "dark", "mcpServers": {"linear": {"url": "u"}}})"));
    EXPECT_EQ(agyConfigMode(), 0640u);

    // A full round: five entries go in and come out, and the person's linear is left over.
    ASSERT_TRUE(Config::ensure(own(), home()));
    ASSERT_TRUE(Config::remove(home()));
    EXPECT_EQ(Json::parse(readConfig().toStdString())["mcpServers"], Json::parse(R"({"linear": {"url": "u"}})"));
    // When the last entry goes, the empty mcpServers object stays, and so does the file.
    writeConfig(R"({"mcpServers": {"mirovanti-browser": {}}})");
    ASSERT_TRUE(Config::remove(home()));
    EXPECT_EQ(Json::parse(readConfig().toStdString()), Json::parse(R"({"mcpServers": {}})"));

    // A root that is no object, or no JSON at all, is a failure, unlike a servers value of another
    // kind above.
    for (const QByteArray& bytes : {QByteArray("[]"), QByteArray("{broken")}) {
        writeConfig(bytes);
        EXPECT_FALSE(Config::remove(home())) << bytes.constData();
        EXPECT_EQ(readConfig(), bytes);
    }
}

TEST(GeminiMCPConfigFile, AHomeOverrideTakesTheFileElsewhere)
{
    const QString elsewhere = test::home() + QStringLiteral("/override");
    // homeOverride() hands out a reference to shared state. The result is kept in a variable and
    // the override reset before the first ASSERT, because a failing ASSERT returns at once and
    // would leave the override on for later tests.
    Config::homeOverride() = elsewhere;
    const bool written = Config::ensure(own(), home());
    Config::homeOverride().reset();
    ASSERT_TRUE(written);
    EXPECT_FALSE(QFileInfo::exists(configPath()));
    EXPECT_TRUE(QFileInfo::exists(Config::url(elsewhere)));
    EXPECT_EQ(Config::url(home()), home() + QStringLiteral("/.gemini/config/mcp_config.json"));
}

TEST(GeminiMCPConfigFile, ServersKeyOfAnotherKindIsReplaced)
{
    // Here ensure() differs from remove(), which leaves the same file untouched: ours have to go
    // somewhere, so the value gives way to an object.
    writeConfig(R"({"mcpServers": "none"})");
    ASSERT_TRUE(Config::ensure(own(), home()));
    EXPECT_EQ(Json::parse(readConfig().toStdString())["mcpServers"], own());
}

TEST(GeminiMCPConfigFile, BlankFileIsWrittenAnew)
{
    // Whitespace alone counts as an empty config, not as broken JSON, which would be refused.
    writeConfig(" \n\t\n");
    ASSERT_TRUE(Config::ensure(own(), home()));
    EXPECT_EQ(Json::parse(readConfig().toStdString()), Json({{"mcpServers", own()}}));
}

TEST(GeminiMCPConfigFile, FileThatIsNotAJsonObjectIsLeftAlone)
{
    // A valid array, a cut-off object and a valid string. Being valid JSON is not enough: without
    // an object at the root there is no place for the servers key, and overwriting would lose what
    // the person wrote.
    for (const QByteArray& bytes : {QByteArray("[1, 2]"), QByteArray("{\"mcpServers\": {"), QByteArray("\"text\"")}) {
        writeConfig(bytes);
        EXPECT_FALSE(Config::ensure(own(), home())) << bytes.constData();
        EXPECT_EQ(readConfig(), bytes);
    }
}

TEST(GeminiMCPConfigFile, UnwritableHomeReportsFalse)
{
    // An ordinary file stands where the home folder should be, so no folder can be made below it.
    // Unlike permission bits, this also holds when the tests run as root.
    QFile blocker(test::home() + QStringLiteral("/blocked"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(Config::ensure(own(), blocker.fileName()));
}

// The list is started as an array, so a server without arguments gets [] and not null.
Json server(std::initializer_list<const char*> args, Json env = Json::object())
{
    Json list = Json::array();
    for (const char* arg : args)
        list.push_back(arg);
    return {{"command", "x"}, {"args", list}, {"env", env}};
}

TEST(GeminiMCPConfigFile, SessionEnvironmentTellsOurServersWhatIsLive)
{
    struct Case {
        const char* name;
        Json servers;
        Environment expected; // MIROVANTI_ names; each has its BRISENTA_ twin
        // Kept apart from expected because the browser's variables are passed on under their own
        // names only, without a twin.
        Environment copied = {};
    };
    // The list of servers is sorted and holds only ours, so linear is missing. The project of
    // tasks wins over that of memory, /p over /q; a --project with no value after it counts as
    // none, and memory's /m is used. With design-studio present, its project variables are set
    // even when empty, so the session states plainly that there is none.
    const Case cases[] = {
        {"no servers", Json::object(), {{"MIROVANTI_MCP_SERVERS", ""}}},
        {"all five",
         Json {{"tasks", server({"--mcp", "--project", "/p"})},
               {"memory", server({"--mcp-memory", "--project", "/q"})},
               {"mirovanti-browser", server({"--mcp-browser"})},
               {"design-knowledge", server({"--mcp-design-knowledge"})},
               {"design-studio", server({"--mcp-design-studio", "--project", "/d", "--work", "/w"})},
               {"linear", server({})}},
         {{"MIROVANTI_MCP_SERVERS", "design-knowledge,design-studio,memory,mirovanti-browser,tasks"},
          {"MIROVANTI_MCP_PROJECT", "/p"},
          {"MIROVANTI_DESIGN_PROJECT", "/d"},
          {"MIROVANTI_MCP_DESIGN_WORK_PROJECT", ""},
          {"MIROVANTI_MCP_DESIGN_WORK", "/w"}}},
        {"memory alone", Json {{"memory", server({"--mcp-memory", "--project", "/p"})}},
         {{"MIROVANTI_MCP_SERVERS", "memory"}, {"MIROVANTI_MCP_PROJECT", "/p"}}},
        {"tasks without a project falls back to memory",
         Json {{"tasks", server({"--mcp", "--project"})}, {"memory", server({"--mcp-memory", "--project", "/m"})}},
         {{"MIROVANTI_MCP_SERVERS", "memory,tasks"}, {"MIROVANTI_MCP_PROJECT", "/m"}}},
        {"read-only design",
         Json {{"design-studio", server({"--mcp-design-studio", "--read-only", "--work-project", "U", "--work", "/w"})}},
         {{"MIROVANTI_MCP_SERVERS", "design-studio"},
          {"MIROVANTI_DESIGN_PROJECT", ""},
          {"MIROVANTI_MCP_DESIGN_WORK_PROJECT", "U"},
          {"MIROVANTI_MCP_DESIGN_WORK", "/w"}}},
        {"browser variables are copied",
         Json {{"mirovanti-browser", server({"--mcp-browser"}, {{"MIROVANTI_PORT", "4100"}, {"MIROVANTI_TOKEN", "T"}})}},
         {{"MIROVANTI_MCP_SERVERS", "mirovanti-browser"}},
         {{"MIROVANTI_PORT", "4100"}, {"MIROVANTI_TOKEN", "T"}}},
    };
    for (const Case& c : cases) {
        Environment expected = c.copied;
        for (auto it = c.expected.cbegin(); it != c.expected.cend(); ++it) {
            expected.insert(it.key(), it.value());
            // The same value under the second prefix: MIROVANTI_MCP_PROJECT = /p also expects
            // BRISENTA_MCP_PROJECT = /p. The key is copied first because replace() changes the
            // string it is called on.
            expected.insert(QString(it.key()).replace(QStringLiteral("MIROVANTI_"), QStringLiteral("BRISENTA_")), it.value());
        }
        // The whole environment is compared, so a variable too many fails as well as one too few.
        EXPECT_EQ(Config::sessionEnvironment(c.servers), expected) << c.name;
    }
}

} // namespace
