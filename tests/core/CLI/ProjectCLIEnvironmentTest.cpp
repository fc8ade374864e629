// A project's tool logins as launch variables and as a shell script.

#include "core/CLI/ProjectCLIEnvironment.h"

#include <gtest/gtest.h>

using namespace mirovanti;
namespace env = mirovanti::ProjectCLIEnvironment;

namespace {

// Checks how a project's tool records change an environment. The function variables works out what
// to set, apply also removes inherited credentials of the project's tools, and shellScript writes
// the same change as unset and export lines. Records, a root folder, tokens by tool id and a flag
// for agent launches go into all three. The last test covers which folders may go when a tool is
// removed.
const QString root = QStringLiteral("/s/cli/P");

// Without a custom part the id has to be found in the catalog. Passing false for agents withholds
// the login from agent launches only.
ProjectCLIRecord tool(const char* id, bool agents = true)
{
    return {QString::fromUtf8(id), std::nullopt, agents};
}

// A custom tool learns its folder through the single variable configEnvVar, which may be empty.
ProjectCLIRecord customTool(const char* id, const char* configEnvVar)
{
    return {QString::fromLatin1(id), CustomCLI {"Tool", "tool", "tool login", QString::fromLatin1(configEnvVar)}, true};
}

} // namespace

TEST(ProjectCLIEnvironment, ValidIDsAreFolderNames)
{
    // An id becomes a folder name under the root, so separators, dots and white space are refused.
    // Letters of other scripts pass, and so does a combining mark, as in e followed by U+0301.
    const std::pair<const char*, bool> cases[] = {
        {"", false}, {".", false}, {"..", false}, {"a/b", false}, {"a b", false}, {"a.b", false},
        {"sentry-cli", true}, {"my_tool2", true}, {"工具", true}, {"e\u0301", true}, {"a\tb", false},
    };
    for (const auto& [id, valid] : cases)
        EXPECT_EQ(env::validID(QString::fromUtf8(id)), valid) << id;
}

TEST(ProjectCLIEnvironment, VariablesPointEachToolAtTheProject)
{
    const env::Tokens tokens {{"gh", "T"}};
    // The last argument is true for an agent's launch and false for a terminal.
    Environment gh = env::variables({tool("gh")}, root, tokens, false);
    EXPECT_EQ(gh, (Environment {{"GH_CONFIG_DIR", root + "/gh"}, {"GH_TOKEN", "T"}}));
    // An empty token counts as none: the variable is still set, but to the placeholder.
    EXPECT_EQ(env::variables({tool("gh")}, root, {{"gh", ""}}, false).value("GH_TOKEN"), env::signedOutToken);

    // Withheld from agents: its own folders under .agents-off and the placeholder, even with a token.
    const Environment off = env::variables({tool("gh", false)}, root, tokens, true);
    // Ids may not contain a dot, so no tool's own folder can collide with .agents-off.
    EXPECT_EQ(off.value("GH_CONFIG_DIR"), root + "/.agents-off/gh");
    EXPECT_EQ(off.value("GH_TOKEN"), env::signedOutToken);
    EXPECT_EQ(env::variables({tool("gh", false)}, root, tokens, false).value("GH_TOKEN"), "T")
        << "terminals keep the login";

    // Two XDG tools share the variable; the one agents may use wins.
    const Environment xdg = env::variables({tool("firebase", false), tool("pnpm")}, root, {}, true);
    EXPECT_EQ(xdg.value("XDG_CONFIG_HOME"), root + "/xdg");
    EXPECT_EQ(xdg.value("PNPM_CONFIG_NPMRC_AUTH_FILE"), root + "/pnpm/npmrc");
    // The same pair in the other order, which shows that the result does not depend on which
    // record comes last.
    EXPECT_EQ(env::variables({tool("pnpm"), tool("firebase", false)}, root, {}, true).value("XDG_CONFIG_HOME"),
              root + "/xdg");

    // The fixed variable of the row is set along with the two file paths, although no token was
    // given.
    EXPECT_EQ(env::variables({tool("aws")}, root, {}, false),
              (Environment {{"AWS_CONFIG_FILE", root + "/aws/config"},
                            {"AWS_SHARED_CREDENTIALS_FILE", root + "/aws/credentials"},
                            {"AWS_EC2_METADATA_DISABLED", "true"}}));
    EXPECT_EQ(env::variables({customTool("custom-1", "TOOL_HOME")}, root, {}, false),
              (Environment {{"TOOL_HOME", root + "/custom-1"}}));
    EXPECT_TRUE(env::variables({customTool("custom-1", "")}, root, {}, false).isEmpty());
    // Three ways to contribute nothing: an unsupported tool, an id the catalog does not know, and
    // an id that is no folder name.
    EXPECT_TRUE(env::variables({tool("docker"), tool("mystery"), tool("a/b")}, root, {}, false).isEmpty());
    // A slash at the end of the root is not doubled in the paths.
    EXPECT_EQ(env::variables({tool("gh")}, root + "/", tokens, false).value("GH_CONFIG_DIR"), root + "/gh");
}

TEST(ProjectCLIEnvironment, ApplyRemovesTheDevelopersOwnCredentials)
{
    // npm accepts its settings prefix in either letter case, so registry credentials in both
    // spellings have to go. NPM_CONFIG_CACHE has the same prefix but holds no credential, and
    // stays.
    Environment inherited {{"NPM_CONFIG_//r/:_authToken", "x"}, {"npm_config_//x", "y"}, {"OP_SESSION_abc", "z"},
                           {"OP_SESSIONS", "kept"}, {"PATH", "/bin"},
                           {"GITHUB_TOKEN", "mine"}, {"HOME", "/home/me"}, {"NPM_CONFIG_CACHE", "/c"}};
    env::apply(inherited, {tool("npm"), tool("op")}, root, {{"op", "S"}}, false);
    EXPECT_FALSE(inherited.contains("NPM_CONFIG_//r/:_authToken"));
    EXPECT_FALSE(inherited.contains("npm_config_//x"));
    EXPECT_FALSE(inherited.contains("OP_SESSION_abc"));
    EXPECT_EQ(inherited.value("OP_SESSIONS"), "kept") << "the pattern is OP_SESSION_*";
    EXPECT_EQ(inherited.value("PATH"), "/bin");
    EXPECT_EQ(inherited.value("GITHUB_TOKEN"), "mine") << "gh is not a tool of the project";
    EXPECT_EQ(inherited.value("HOME"), "/home/me");
    EXPECT_EQ(inherited.value("NPM_CONFIG_CACHE"), "/c");
    EXPECT_EQ(inherited.value("OP_SERVICE_ACCOUNT_TOKEN"), "S");
    EXPECT_EQ(inherited.value("NPM_CONFIG_USERCONFIG"), root + "/npm/npmrc");

    // An unsupported or unknown tool removes nothing; a custom one only sets its folder.
    Environment untouched {{"DOCKER_CONFIG", "/d"}, {"GH_TOKEN", "g"}};
    env::apply(untouched, {tool("docker"), tool("mystery"), customTool("custom-1", "TOOL_HOME")}, root, {}, false);
    EXPECT_EQ(untouched, (Environment {{"DOCKER_CONFIG", "/d"}, {"GH_TOKEN", "g"}, {"TOOL_HOME", root + "/custom-1"}}));

    // A bare star has an empty prefix, which would match every name; refusing it keeps one such
    // pattern from emptying the environment.
    EXPECT_FALSE(env::credentialKeyMatches("ANYTHING", "*"));
    EXPECT_TRUE(env::credentialKeyMatches("OP_SESSION_x", "OP_SESSION_*"));
    EXPECT_FALSE(env::credentialKeyMatches("OP_SESSION", "OP_SESSION_*"));
}

TEST(ProjectCLIEnvironment, ShellScriptWritesTheSameChange)
{
    // Exact names are unset whether or not the base holds them: only GITHUB_TOKEN is there, yet
    // four lines appear. The unset lines come first and names are sorted within each group, so the
    // text is the same on every run.
    EXPECT_EQ(env::shellScript({{"GITHUB_TOKEN", "x"}}, {tool("gh")}, root, {{"gh", "T"}}, false),
              "unset GH_ENTERPRISE_TOKEN\nunset GH_HOST\nunset GITHUB_ENTERPRISE_TOKEN\nunset GITHUB_TOKEN\n"
              "export GH_CONFIG_DIR='/s/cli/P/gh'\nexport GH_TOKEN='T'\n");
    // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one added
    // and a new one opened: it's becomes 'it'\''s'.
    EXPECT_TRUE(env::shellScript({{"GH_TOKEN", "x"}}, {tool("gh")}, root, {{"gh", "it's"}}, false)
                    .contains("export GH_TOKEN='it'\\''s'\n"));
    // Prefix patterns unset only the names the base holds.
    EXPECT_EQ(env::shellScript({{"OP_SESSION_abc", "s"}, {"PATH", "/bin"}}, {tool("op")}, root, {}, false),
              "unset OP_CONNECT_HOST\nunset OP_CONNECT_TOKEN\nunset OP_SESSION_abc\n"
              "export OP_CONFIG_DIR='/s/cli/P/op'\nexport OP_SERVICE_ACCOUNT_TOKEN='lcxkcledx-ghurzj-dtz'\n");
    // A name that is no shell name is set by apply but left out of the script.
    Environment applied;
    // An environment map takes any key, but a shell would reject an export of TOOL-HOME. As this
    // is the only change, the script below is empty.
    env::apply(applied, {customTool("custom-1", "TOOL-HOME")}, root, {}, false);
    EXPECT_EQ(applied.value("TOOL-HOME"), root + "/custom-1");
    EXPECT_EQ(env::shellScript({}, {customTool("custom-1", "TOOL-HOME")}, root, {}, false), "");
    EXPECT_EQ(env::shellScript({}, {}, root, {}, false), "");
    // Letters, digits and underscores make a shell name, and a digit may not come first.
    EXPECT_TRUE(env::isShellName("_A1"));
    EXPECT_FALSE(env::isShellName("1A"));
    EXPECT_FALSE(env::isShellName("NPM_CONFIG_//x"));
}

TEST(ProjectCLIEnvironment, RemovalDirectoriesSpareWhatOtherToolsUse)
{
    // With no other tool left, the whole shared xdg folder can go.
    EXPECT_EQ(env::removalDirectories(tool("firebase"), {}, root), QStringList({root + "/firebase", root + "/xdg"}));
    // pnpm still keeps its files under xdg, so only firebase's own subfolder there is removed.
    EXPECT_EQ(env::removalDirectories(tool("firebase"), {tool("pnpm")}, root),
              QStringList({root + "/firebase", root + "/xdg/configstore"}));
    // Only another firebase record keeps configstore in the catalog's rows.
    EXPECT_EQ(env::removalDirectories(tool("firebase"), {tool("gh"), tool("firebase", false)}, root),
              QStringList({root + "/firebase"}));
    // An unknown tool may still have a folder of its own, named after its id.
    EXPECT_EQ(env::removalDirectories(tool("mystery"), {}, root), QStringList({root + "/mystery"}));
    // Joined to the root, this id would name the parent folder, so nothing is offered for removal.
    EXPECT_TRUE(env::removalDirectories(tool(".."), {}, root).isEmpty());
}
