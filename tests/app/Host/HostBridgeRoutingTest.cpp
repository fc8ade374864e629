// A connected host's bridge as the registry makes it: requests answered by
// the agent control server's handler, stages checked against the project
// store, and the ids of the store's projects on a host.

#include "app/Agent/BrowserControlServer.h"
#include "app/Agent/HostBridgeRouting.h"
#include "app/Host/BridgeClient.h"
#include "app/Store/ProjectStore.h"
#include "tests/support/FakeHostDaemon.h"
#include "tests/support/TestEnvironment.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace hostbridgerouting_test {

TEST(HostBridgeRouting, StagesAndProjectIDsComeFromTheStore)
{
    QTemporaryDir folder;
    ProjectStore store(folder.filePath(QStringLiteral("projects.json")));
    const Project local = store.addProject(folder.path());
    const Project remote = store.addRemoteProject(QStringLiteral("box"), QStringLiteral("/srv/app"), QStringLiteral("app"));
    const QString remoteText = remote.id.toString(QUuid::WithoutBraces);

    EXPECT_EQ(HostBridgeRouting::stageHost(QStringLiteral("project:") + local.id.toString(QUuid::WithoutBraces)), QString());
    EXPECT_EQ(HostBridgeRouting::stageHost(remoteText.toUpper()), QStringLiteral("box"));
    EXPECT_EQ(HostBridgeRouting::stageHost(QStringLiteral("browser")), std::nullopt);
    EXPECT_EQ(HostBridgeRouting::stageHost(QStringLiteral("project:") + QUuid::createUuid().toString()), std::nullopt);
    EXPECT_EQ(HostBridgeRouting::projectIDs(QStringLiteral("box")), QSet<QString> {remoteText.toLower()});
    EXPECT_TRUE(HostBridgeRouting::projectIDs(QStringLiteral("other")).isEmpty());
}

TEST(HostBridgeRouting, TheBridgeAsksTheControlServersHandlerAndRefusesStagesElsewhere)
{
    QTemporaryDir folder;
    ProjectStore store(folder.filePath(QStringLiteral("projects.json")));
    const Project local = store.addProject(folder.path());
    const Project remote = store.addRemoteProject(QStringLiteral("box"), QStringLiteral("/srv/app"), QStringLiteral("app"));
    std::vector<Json> seen;
    const BrowserControlServer::Handler previous = BrowserControlServer::shared().handler();
    BrowserControlServer::shared().setHandler([&](const QString& path, const Json& body) {
        Json copy = body;
        copy["path"] = path.toStdString();
        seen.push_back(copy);
        return QtFuture::makeReadyFuture(Json {{"ok", true}});
    });

    FakeHostDaemon daemon;
    std::unique_ptr<BridgeClient> bridge = HostBridgeRouting::makeBridge(daemon.bridgeAddress(), QStringLiteral("tok"), QStringLiteral("box"));
    bridge->start();
    ASSERT_TRUE(waitUntil([&] { return bridge->state().phase == BridgeClient::Phase::open; }));
    daemon.sendBridge("{\"id\":\"1\",\"path\":\"tabs\",\"stage\":\"project:" + local.id.toString(QUuid::WithoutBraces).toUtf8() + "\"}");
    daemon.sendBridge("{\"id\":\"2\",\"path\":\"tabs\",\"stage\":\"project:" + remote.id.toString(QUuid::WithoutBraces).toUtf8() + "\",\"tab\":\"t1\"}");
    ASSERT_TRUE(waitUntil([&] { return daemon.bridgeReplies.size() == 2; }));
    BrowserControlServer::shared().setHandler(previous);

    std::map<std::string, Json> replies;
    for (const QByteArray& reply : daemon.bridgeReplies) {
        const Json parsed = parseJson(reply);
        replies[parsed["id"].get<std::string>()] = parsed;
    }
    EXPECT_EQ(replies["1"]["body"], parseJson(R"({"error":"stage not on this host"})"));
    EXPECT_EQ(replies["2"]["body"], parseJson(R"({"ok":true})"));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]["path"], "tabs");
    EXPECT_EQ(seen[0]["_tab"], "t1");
}

} // namespace hostbridgerouting_test
