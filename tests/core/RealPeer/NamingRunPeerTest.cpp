// The real claude as a naming run: the title generator's own command line,
// answered by the model API stand-in.

#include "core/Sessions/SessionTitle.h"
#include "core/Sessions/SessionTitleGenerator.h"
#include "tests/core/RealPeer/RealPeerFixture.h"

#include <unistd.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

class NamingRunPeer : public RealPeerFixture {
protected:
    NamingRunPeer()
        : RealPeerFixture(QStringLiteral("claude"), HarnessProvider::claude)
    {
    }
};

} // namespace

TEST_F(NamingRunPeer, ClaudeNamesAConversationWithTheInstructionAndNoTools)
{
    ASSERT_TRUE(script(Json::array({{{"text", "Fix login redirect bug"}, {"bare", true}}})));
    Environment environment = processEnvironment();
    environment.insert("ANTHROPIC_BASE_URL", standIn->url());
    environment.insert("ANTHROPIC_AUTH_TOKEN", "stand-in-token");
    environment.insert("CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1");
    // claude refuses to bypass permissions as root outside a sandbox.
    if (::geteuid() == 0)
        environment.insert("IS_SANDBOX", "1");
    SessionTitleGenerator generator(HarnessProvider::claude, *SessionTitle::smallModel(HarnessProvider::claude, {}),
                                    environment, cli);
    // The limit is not under test here: a loaded machine starts node slowly.
    generator.timeoutSeconds = 120;
    const QString request = "After signing in, the login page keeps sending me back to itself";
    EXPECT_EQ(generator.generate(request), "Fix login redirect bug");

    const std::vector<Json> requests = standIn->requests("/v1/messages");
    // Exactly one request: a title costs a single model call, and a retry or a tool round trip
    // would raise the count.
    ASSERT_EQ(requests.size(), 1u);
    const Json& body = requests[0].at("body");
    // Passes for an empty tools array as well as for a body without the key.
    EXPECT_TRUE(body.value("tools", Json::array()).empty()) << "no tools offered";
    // The system prompt is searched as JSON text, so it does not matter whether it is a plain
    // string or a list of blocks. The instruction is dumped too, so that quotes and line breaks
    // are escaped alike, and mid(1) and chopped(1) take off the outer quotes: the dump "a\nb" is
    // searched as a\nb.
    EXPECT_TRUE(QString::fromStdString(body.at("system").dump()).contains(
        QString::fromStdString(Json(SessionTitle::instruction().toStdString()).dump()).mid(1).chopped(1)))
        << "the instruction is the system prompt";
    EXPECT_TRUE(QString::fromStdString(body.at("messages").dump()).contains("keeps sending me back to itself"));
}

namespace {

class CodexNamingRunPeer : public RealPeerFixture {
protected:
    CodexNamingRunPeer()
        : RealPeerFixture(QStringLiteral("codex"), HarnessProvider::codex)
    {
    }
};

} // namespace

// Checks two things in one run: the marker server in the home's configuration is not started, and
// the naming instruction reaches the model.
TEST_F(CodexNamingRunPeer, CodexNamesAConversationWithItsServersSwitchedOff)
{
    ASSERT_TRUE(script(Json::array({{{"text", "Fix login redirect bug"}}})));
    // The stand-in is the home's model provider, and the home has a server
    // that leaves a mark when codex starts it.
    const QString codexHome = home() + "/codex-naming";
    const QString mark = home() + "/server-started";
    // This also makes the home folder itself, without which config.toml could not be opened for
    // writing.
    QDir().mkpath(codexHome + "/tmp");
    QFile config(codexHome + "/config.toml");
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    // The URL fills %1 and the mark's path fills %2. The shell touches the mark before it sleeps,
    // so even a server that is stopped early leaves its trace. The key is not in the file: env_key
    // names the variable set below.
    config.write(QString("model_provider = \"standin\"\n"
                         "[model_providers.standin]\nname = \"standin\"\nbase_url = \"%1/v1\"\n"
                         "wire_api = \"responses\"\nenv_key = \"STANDIN_KEY\"\n"
                         "[mcp_servers.marker]\ncommand = \"/bin/sh\"\nargs = [\"-c\", \"touch '%2'; sleep 5\"]\n")
                     .arg(standIn->url(), mark)
                     .toUtf8());
    // Closing flushes the text to disk before codex reads it.
    config.close();
    Environment environment = processEnvironment();
    environment.insert("CODEX_HOME", codexHome);
    environment.insert("TMPDIR", codexHome + "/tmp");
    environment.insert("STANDIN_KEY", "stand-in-key");
    SessionTitleGenerator generator(HarnessProvider::codex, "gpt-test", environment, cli);
    generator.timeoutSeconds = 120;
    EXPECT_EQ(generator.generate("After signing in, the login page keeps sending me back to itself"),
              "Fix login redirect bug");
    EXPECT_FALSE(QFileInfo::exists(mark)) << "the home's server was switched off";
    const std::vector<Json> requests = standIn->requests("/v1/responses");
    ASSERT_FALSE(requests.empty());
    // The whole body of the last request is searched, so the check does not depend on which field
    // carries the instruction. The escaping is handled as in the claude test.
    EXPECT_TRUE(QString::fromStdString(requests.back().at("body").dump())
                    .contains(QString::fromStdString(Json(SessionTitle::instruction().toStdString()).dump())
                                  .mid(1)
                                  .chopped(1)))
        << "the naming instruction came from its file";
}
