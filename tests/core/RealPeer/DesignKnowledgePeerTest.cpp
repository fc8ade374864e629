// The real claude with the design-knowledge server in its configuration: a
// scripted turn searches the guides, and the answer reaches the model.

#include "tests/core/RealPeer/RealPeerFixture.h"

#include <QDir>
#include <QFile>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Writes its own server configuration, because this server needs an environment that keeps its
// data inside the test's home.
class DesignKnowledgePeer : public RealPeerFixture {
protected:
    DesignKnowledgePeer()
        : RealPeerFixture(QStringLiteral("claude"), HarnessProvider::claude)
    {
    }
};

TEST_F(DesignKnowledgePeer, ClaudeSearchesTheGuides)
{
    // The server's state folder with a fresh stamp, so it fetches nothing.
    const QString data = home() + QStringLiteral("/knowledge-data");
    // The server is given `data` as XDG_DATA_HOME below, so this path must match the folder it
    // derives from that variable.
    const QString root = data + QStringLiteral("/Mirovanti/design-knowledge");
    ASSERT_TRUE(QDir().mkpath(root));
    // Opening for writing is enough to create the stamp; it stays empty.
    QFile stamp(root + QStringLiteral("/synced-at"));
    ASSERT_TRUE(stamp.open(QIODevice::WriteOnly));
    stamp.close();
    ASSERT_TRUE(script(Json::parse(R"([
        {"tool": {"name": "mcp__design-knowledge__search", "input": {"query": "reveal text letter by letter", "limit": 1}}},
        {"text": "There is a recipe."}])")));

    Json servers = Json::object();
    // The key is the middle part of the scripted tool name `mcp__design-knowledge__search`, so the
    // two must agree.
    servers["design-knowledge"] = {{"type", "stdio"},
                                   {"command", mirovantiExecutable()},
                                   {"args", {"--mcp-design-knowledge"}},
                                   // Sites on a closed loopback port, should it ever fetch.
                                   {"env",
                                    {{"XDG_DATA_HOME", data},
                                     {"MIROVANTI_DESIGN_KNOWLEDGE_GSAP_ORIGIN", "http://127.0.0.1:9"},
                                     {"MIROVANTI_DESIGN_KNOWLEDGE_MOTION_ORIGIN", "http://127.0.0.1:9"}}}};
    const QString config = home() + QStringLiteral("/knowledge-servers.json");
    QFile file(config);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(dumpJson({{"mcpServers", servers}}));
    // Closed before the launch so that claude reads the whole configuration.
    file.close();
    SpawnArgs launch = claudeLaunch(cli, project, standIn->url());
    launch.mcpConfig = config;
    conversation->start(launch);
    ASSERT_TRUE(conversation->send(QStringLiteral("How do I reveal a headline letter by letter?")));
    ASSERT_TRUE(conversation->waitForTurnEnds(1, 60000)) << conversation->printed();

    EXPECT_EQ(conversation->turnEnds(), QStringList {"completed"});
    const auto requests = standIn->conversationRequests(QStringLiteral("/v1/messages"));
    // Guards the access to the second request, the one that carries the tool's result back.
    ASSERT_GE(requests.size(), 2u);
    const QString sent = QString::fromStdString(requests[1].at("body").at("messages").dump());
    // Both the guide's heading and its reference must appear. The reference is matched only up to
    // `#`, so the section part after it may vary.
    EXPECT_TRUE(sent.contains(QStringLiteral("## Reveal text letter by letter")) && sent.contains(QStringLiteral("`guide:recipes/text-reveal-letter-by-letter.md#")))
        << sent.toStdString();
}

} // namespace
