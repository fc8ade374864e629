// A connected host's bridge as the registry makes it: requests answered by
// the agent control server's handler, stages checked against the project
// store, and the ids of the store's projects on a host.

#include "app/Agent/BrowserBridge.h"
#include "app/Agent/BrowserControlServer.h"
#include "app/Agent/HostBridgeRouting.h"
#include "app/Host/BridgeClient.h"
#include "app/Store/ProjectStore.h"
#include "tests/support/FakeHostDaemon.h"
#include "tests/support/RawHttpClient.h"
#include "tests/support/TestEnvironment.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace hostbridgerouting_test {

// The lookups are static and are never handed the store, so what they answer here depends on the
// store being alive with both projects added before the first call.
TEST(HostBridgeRouting, StagesAndProjectIDsComeFromTheStore)
{
    QTemporaryDir folder;
    ProjectStore store(folder.filePath(QStringLiteral("projects.json")));
    const Project local = store.addProject(folder.path());
    const Project remote = store.addRemoteProject(QStringLiteral("box"), QStringLiteral("/srv/app"), QStringLiteral("app"));
    const QString remoteText = remote.id.toString(QUuid::WithoutBraces);

    // An answer that is present but empty means a project on this computer. It differs from
    // nullopt, which means the stage names no known project, so a caller must check for presence
    // before it looks at the text.
    EXPECT_EQ(HostBridgeRouting::stageHost(QStringLiteral("project:") + local.id.toString(QUuid::WithoutBraces)), QString());
    // The "project:" prefix may be left out and the case of the id does not matter: the bare
    // upper-case id still finds the project on "box".
    EXPECT_EQ(HostBridgeRouting::stageHost(remoteText.toUpper()), QStringLiteral("box"));
    EXPECT_EQ(HostBridgeRouting::stageHost(QStringLiteral("browser")), std::nullopt);
    // The right prefix is not enough. A fresh id belongs to no project in the store, so there is
    // no host to name, not even the empty one.
    EXPECT_EQ(HostBridgeRouting::stageHost(QStringLiteral("project:") + QUuid::createUuid().toString()), std::nullopt);
    // The set holds bare ids in lower case without braces, so anything compared with it needs that
    // form. The local project is not in it, because its host is not "box".
    EXPECT_EQ(HostBridgeRouting::projectIDs(QStringLiteral("box")), QSet<QString> {remoteText.toLower()});
    EXPECT_TRUE(HostBridgeRouting::projectIDs(QStringLiteral("other")).isEmpty());
}

// Two requests go over one bridge made for "box". The one for the local project is refused with a
// reply, and the one for the remote project is passed on to the handler.
TEST(HostBridgeRouting, TheBridgeAsksTheControlServersHandlerAndRefusesStagesElsewhere)
{
    QTemporaryDir folder;
    ProjectStore store(folder.filePath(QStringLiteral("projects.json")));
    const Project local = store.addProject(folder.path());
    const Project remote = store.addRemoteProject(QStringLiteral("box"), QStringLiteral("/srv/app"), QStringLiteral("app"));
    std::vector<Json> seen;
    // The shared server outlives this test, and the handler set next refers to locals of it, so
    // the earlier handler is kept here and put back below.
    const BrowserControlServer::Handler previous = BrowserControlServer::shared().handler();
    BrowserControlServer::shared().setHandler([&](const QString& path, const Json& body) {
        Json copy = body;
        // The path is folded into a copy of the body, so that one entry of seen records both parts
        // of a request.
        copy["path"] = path.toStdString();
        seen.push_back(copy);
        return QtFuture::makeReadyFuture(Json {{"ok", true}});
    });

    FakeHostDaemon daemon;
    std::unique_ptr<BridgeClient> bridge = HostBridgeRouting::makeBridge(daemon.bridgeAddress(), QStringLiteral("tok"), QStringLiteral("box"));
    bridge->start();
    ASSERT_TRUE(waitUntil([&] { return bridge->state().phase == BridgeClient::Phase::open; }));
    // Request 1 names the local project, whose host is the empty string. That does not match
    // "box", the host this bridge was made for.
    daemon.sendBridge("{\"id\":\"1\",\"path\":\"tabs\",\"stage\":\"project:" + local.id.toString(QUuid::WithoutBraces).toUtf8() + "\"}");
    daemon.sendBridge("{\"id\":\"2\",\"path\":\"tabs\",\"stage\":\"project:" + remote.id.toString(QUuid::WithoutBraces).toUtf8() + "\",\"tab\":\"t1\"}");
    ASSERT_TRUE(waitUntil([&] { return daemon.bridgeReplies.size() == 2; }));
    BrowserControlServer::shared().setHandler(previous);

    // Replies are looked up by their request's id, so the test does not care which of the two came
    // back first.
    std::map<std::string, Json> replies;
    for (const QByteArray& reply : daemon.bridgeReplies) {
        const Json parsed = parseJson(reply);
        replies[parsed["id"].get<std::string>()] = parsed;
    }
    // A refused request is still answered under its own id, with the error in the body, so the
    // asker is not left waiting.
    EXPECT_EQ(replies["1"]["body"], parseJson(R"({"error":"stage not on this host"})"));
    EXPECT_EQ(replies["2"]["body"], parseJson(R"({"ok":true})"));
    // Both replies are in by now, so a single entry shows that the refused request did not reach
    // the handler. It must be an ASSERT, since seen[0] is read next.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]["path"], "tabs");
    // The tab stands beside the path in the bridged message, but the handler finds it inside the
    // body, as "_tab".
    EXPECT_EQ(seen[0]["_tab"], "t1");
}

// What the browser and the context tool are handed of one request.
struct Delivered {
    QString route;
    QString path;
    Json body;
    // Filled by the browser route alone. The context route gets no target, so its entries keep the
    // empty project and the false flag below.
    std::optional<QUuid> project;
    bool appWideStage = false;
    // Compares member by member, which lets two whole runs be compared as vectors.
    bool operator==(const Delivered&) const = default;
};

// The same two requests are made twice, first over the control server's socket and then through
// the bridge, and both runs must deliver the same things in the same order.
TEST(HostBridgeRouting, BridgedRequestsReachTheRouterAsTheControlServerPassesThem)
{
    QTemporaryDir folder;
    ProjectStore store(folder.filePath(QStringLiteral("projects.json")));
    const Project remote
        = store.addRemoteProject(QStringLiteral("box"), QStringLiteral("/srv/app"), QStringLiteral("app"));
    const QByteArray stage = "project:" + remote.id.toString(QUuid::WithoutBraces).toUtf8();
    std::vector<Delivered> seen;
    BrowserBridge::setBrowserRoute(
        [&](const QString& command, const Json& body, const BrowserBridge::BrowserTarget& target) {
            seen.push_back({QStringLiteral("browser"), command, body, target.project, target.appWideStage});
            return QtFuture::makeReadyFuture(Json {{"ok", true}});
        });
    BrowserBridge::setRoute(BrowserBridge::RouteOwner::context, [&](const QString& path, const Json& body) {
        seen.push_back({QStringLiteral("context"), path, body});
        return QtFuture::makeReadyFuture(Json {{"ok", true}});
    });
    // Read before install(), so that what is put back at the end is the handler from before this
    // test.
    const BrowserControlServer::Handler previous = BrowserControlServer::shared().handler();
    BrowserBridge::install();

    // The same requests from a tool on this computer, through the control server's socket.
    BrowserControlServer control;
    control.setHandler(&BrowserBridge::perform);
    control.start();
    ASSERT_TRUE(control.isStarted());
    const QByteArray body = R"({"url":"https://example.com/a"})";
    for (const QByteArray& path : {QByteArray("navigate"), QByteArray("ctx/search")}) {
        RawHttpClient client(control.port());
        // Stage and tab travel as headers here, where the bridge carries them as JSON fields.
        // Content-Length has to be the body's byte count, 31 for this one.
        ASSERT_TRUE(client.send("POST /" + path + " HTTP/1.1\r\nX-Mirovanti-Token: " + control.token().toUtf8()
                                + "\r\nX-Mirovanti-Stage: " + stage + "\r\nX-Mirovanti-Tab: t1\r\nContent-Length: "
                                + QByteArray::number(body.size()) + "\r\n\r\n" + body));
        ASSERT_TRUE(client.readUntilClosed());
    }
    ASSERT_EQ(seen.size(), 2u);
    // Takes the first run out and leaves seen empty, so the bridged run is recorded from index 0
    // again.
    std::vector<Delivered> fromHere = std::exchange(seen, {});
    // The control server names each caller that waits on its socket; a bridged request has none.
    for (Delivered& delivered : fromHere) {
        EXPECT_TRUE(delivered.body.contains("_caller"));
        delivered.body.erase("_caller");
    }

    FakeHostDaemon daemon;
    std::unique_ptr<BridgeClient> bridge
        = HostBridgeRouting::makeBridge(daemon.bridgeAddress(), QStringLiteral("tok"), QStringLiteral("box"));
    bridge->start();
    ASSERT_TRUE(waitUntil([&] { return bridge->state().phase == BridgeClient::Phase::open; }));
    // The path doubles as the request's id. The body is spliced in without quotes, so it arrives
    // as a JSON object and not as a string.
    for (const char* path : {"navigate", "ctx/search"})
        daemon.sendBridge(QByteArray(R"({"id":")") + path + R"(","path":")" + path + R"(","stage":")" + stage
                          + R"(","tab":"t1","body":)" + body + "}");
    ASSERT_TRUE(waitUntil([&] { return daemon.bridgeReplies.size() == 2; }));
    BrowserControlServer::shared().setHandler(previous);
    // Both routes write into the local seen, so they are cleared before it goes out of scope.
    BrowserBridge::setBrowserRoute({});
    BrowserBridge::setRoute(BrowserBridge::RouteOwner::context, {});

    EXPECT_EQ(seen, fromHere);
    EXPECT_EQ(fromHere[0].project, remote.id) << "the browser of the stage's project";
    EXPECT_EQ(fromHere[0].body["_stage"], stage.toStdString());
    EXPECT_EQ(fromHere[0].body["_tab"], "t1");
    // The "ctx/" part picks the context route and is cut off on the way: "ctx/search" arrives as
    // "search".
    EXPECT_EQ(fromHere[1].path, QStringLiteral("search"));
}

} // namespace hostbridgerouting_test
