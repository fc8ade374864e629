/*
 * Checks how the app's browser server gets into an account's .claude.json and how entries left by
 * former copies are brought up to date. Each file test writes or omits a config under the test
 * home, calls registerIn or migrateIn for an account pointing at that folder, and reads the file
 * back. The rules for replacing names and commands are also tested on plain Json through migrate
 * and repoint. The last test changes MIROVANTI_EXECUTABLE halfway through, and its two halves
 * depend on that order.
 */
#include "app/Models/BrowserMCPConfig.h"

#include "core/Models/AppPaths.h"
#include "app/Models/EngineProfiles.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace mirovanti;

namespace {

// An executable path that registering and migrating recognise as a former copy of this program.
const char* const formerCopy = "/Applications/Brisenta.app/Contents/MacOS/Brisenta";

EngineProfile accountIn(const QString& folder)
{
    EngineProfile profile;
    profile.name = QStringLiteral("Work");
    profile.configDirectory = folder;
    return profile;
}

// A missing file gives a text no config would hold, so it can't be mistaken for an empty one in a
// comparison.
QByteArray readClaudeConfig(const QString& file)
{
    QFile config(file);
    return config.open(QIODevice::ReadOnly) ? config.readAll() : QByteArray("(missing)");
}

// A failed ASSERT leaves just this helper, and the calling test goes on. The old content is
// truncated, so one path can serve several cases in turn.
void writeClaudeConfig(const QString& file, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile config(file);
    ASSERT_TRUE(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
    config.write(bytes);
}

// Our entry in the file's compact form, for the executable the tests run.
std::string browserEntryText()
{
    // Keys stand in alphabetical order because the dumped file is compared as text. The path is
    // pasted in unescaped, so it must hold no quote or backslash.
    return R"({"args":["--mcp-browser"],"command":")" + AppPaths::executable().toStdString()
        + R"(","env":{},"type":"stdio"})";
}

TEST(BrowserMCPConfig, NewAccountGetsTheEntryInANewFile)
{
    const QString folder = test::home() + QStringLiteral("/accounts/work");
    // The blanks and the tab around the folder must be trimmed, or the file would land in a
    // different folder from the one checked below.
    const EngineProfile profile = accountIn(QStringLiteral("  ") + folder + QStringLiteral("\t"));
    EXPECT_EQ(BrowserMCPConfig::configFile(profile), folder + QStringLiteral("/.claude.json"));
    EXPECT_TRUE(BrowserMCPConfig::registerIn(profile));
    EXPECT_EQ(readClaudeConfig(folder + QStringLiteral("/.claude.json")),
        QByteArray::fromStdString(R"({"mcpServers":{"mirovanti-browser":)" + browserEntryText() + "}}"));
    struct stat info { };
    ASSERT_EQ(::stat(QFile::encodeName(folder + QStringLiteral("/.claude.json")).constData(), &info), 0);
    // A newly made config must be readable and writable by its owner alone.
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    // The Default account keeps its file in the home folder.
    EXPECT_EQ(BrowserMCPConfig::configFile(EngineProfile {}), QDir::homePath() + QStringLiteral("/.claude.json"));
}

TEST(BrowserMCPConfig, RegisteringKeepsWhatIsThereAndReplacesFormerEntries)
{
    const QString file = test::home() + QStringLiteral("/acct/.claude.json");
    const std::string entry = browserEntryText();
    struct Case {
        const char* name;
        // Also the expected content for a case without an after, so its spacing matters.
        std::string before;
        std::optional<std::string> after; // none: untouched, false
    };
    // An entry under the current name stays as it is, even with another program's command, unless
    // that command is a former copy's. Then the command alone is replaced, and an extra argument
    // such as -v survives. An entry under a former name is swapped for a fresh one. Servers that
    // aren't an object are replaced by one, but a file that doesn't parse to an object is left
    // alone.
    const Case cases[] = {
        { "ours already there, even naming another program",
            R"({ "mcpServers": { "mirovanti-browser": { "command": "/usr/local/bin/mirovanti" } } })", std::nullopt },
        { "a former name",
            R"({"numStartups": 3, "mcpServers": {"brisenta-browser": {"command": "old"}, "linear": {"url": "https://l/mcp"}}})",
            R"({"mcpServers":{"linear":{"url":"https://l/mcp"},"mirovanti-browser":)" + entry
                + R"(},"numStartups":3})" },
        { "ours at a former copy's executable",
            std::string(R"({"mcpServers": {"mirovanti-browser": {"command": ")") + formerCopy
                + R"(", "args": ["--mcp-browser", "-v"]}}})",
            R"({"mcpServers":{"mirovanti-browser":{"args":["--mcp-browser","-v"],"command":")"
                + AppPaths::executable().toStdString() + R"("}}})" },
        { "servers that are not an object", R"({"mcpServers": 7, "theme": "dark"})",
            R"({"mcpServers":{"mirovanti-browser":)" + entry + R"(},"theme":"dark"})" },
        { "not JSON", "{\"mcpServers\": ", std::nullopt },
        { "not an object", "[]", std::nullopt },
    };
    for (const Case& c : cases) {
        writeClaudeConfig(file, QByteArray::fromStdString(c.before));
        // Whether a case has an after doubles as the expected return value: true means that the
        // file was changed.
        EXPECT_EQ(BrowserMCPConfig::registerIn(accountIn(test::home() + QStringLiteral("/acct"))), c.after.has_value())
            << c.name;
        // Compared as text, so an untouched file must keep its bytes. The first case has blanks
        // inside its braces, which a needless rewrite in compact form would lose.
        EXPECT_EQ(readClaudeConfig(file).toStdString(), c.after.value_or(c.before)) << c.name;
    }
}

TEST(BrowserMCPConfig, MigrationRepointsProjectsAndReplacesFormerNamesAtTheTop)
{
    // The top level and the projects follow different rules. At the top, qelmar-browser is
    // replaced by a new mirovanti-browser entry. Under /p, the former copy's command is repointed
    // with its arguments kept, while qelmar-browser stays because its command "x" is no former
    // copy's path. Projects without servers, or that aren't objects, are passed over.
    Json root = Json::parse(R"({
        "mcpServers": {"qelmar-browser": {"command": "x"}, "other": {"command": "/usr/bin/other"}},
        "projects": {
            "/p": {"mcpServers": {"tasks": {"command": "/Apps/Qelmar.app/Contents/MacOS/Qelmar", "args": ["--mcp"]},
                                  "qelmar-browser": {"command": "x"}}},
            "/q": {"allowedTools": []},
            "/r": "not an object"
        }
    })");
    EXPECT_TRUE(BrowserMCPConfig::migrate(root, QStringLiteral("/opt/mirovanti/mirovanti")));
    EXPECT_EQ(root, Json::parse(R"({
        "mcpServers": {"other": {"command": "/usr/bin/other"},
                       "mirovanti-browser": {"type": "stdio", "command": "/opt/mirovanti/mirovanti", "args": ["--mcp-browser"], "env": {}}},
        "projects": {
            "/p": {"mcpServers": {"tasks": {"command": "/opt/mirovanti/mirovanti", "args": ["--mcp"]},
                                  "qelmar-browser": {"command": "x"}}},
            "/q": {"allowedTools": []},
            "/r": "not an object"
        }
    })"));
    // A second run finds nothing to change, so migrating at every start doesn't rewrite the file.
    EXPECT_FALSE(BrowserMCPConfig::migrate(root, QStringLiteral("/opt/mirovanti/mirovanti")));

    // Only former copies are followed: another path of this program stays.
    Json servers = Json::parse(R"({"a": {"command": "/home/me/mirovanti"}, "b": {"command": 3}, "c": []})");
    // A command that isn't a string and an entry that isn't an object are skipped without an
    // error.
    EXPECT_FALSE(BrowserMCPConfig::repoint(servers, QStringLiteral("/opt/mirovanti/mirovanti")));
}

TEST(BrowserMCPConfig, OnlyAnInstalledCopyMigratesAtStart)
{
    const QString folder = test::home() + QStringLiteral("/acct2");
    const QByteArray former = QByteArray(R"({"mcpServers":{"brisenta-browser":{"command":")") + formerCopy + "\"}}}";
    writeClaudeConfig(folder + QStringLiteral("/.claude.json"), former);
    // The executable that the tests run doesn't count as installed, so the former entry must stay
    // byte for byte.
    EXPECT_FALSE(BrowserMCPConfig::migrateIn(accountIn(folder)));
    EXPECT_EQ(readClaudeConfig(folder + QStringLiteral("/.claude.json")), former);

    const QString installed = test::home() + QStringLiteral("/opt/mirovanti/mirovanti");
    QDir().mkpath(QFileInfo(installed).absolutePath());
    // From here on the program takes itself for the installed copy. Just the folder has been made,
    // so the path is accepted with no file at it. The variable stays set for the rest of the
    // process.
    qputenv("MIROVANTI_EXECUTABLE", QFile::encodeName(installed));
    EXPECT_TRUE(BrowserMCPConfig::migrateIn(accountIn(folder)));
    EXPECT_EQ(Json::parse(readClaudeConfig(folder + QStringLiteral("/.claude.json")).toStdString()),
        Json::parse(R"({"mcpServers": {"mirovanti-browser": {"type": "stdio", "command": ")" + installed.toStdString()
            + R"(", "args": ["--mcp-browser"], "env": {}}}})"));
    // An account without a file gets none from migration.
    EXPECT_FALSE(BrowserMCPConfig::migrateIn(accountIn(test::home() + QStringLiteral("/acct3"))));
    EXPECT_FALSE(QFile::exists(test::home() + QStringLiteral("/acct3/.claude.json")));
}

} // namespace
