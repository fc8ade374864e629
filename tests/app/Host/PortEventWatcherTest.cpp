// The port watcher over a daemon's real event stream: which port events
// open and close forwards of the host's table.

#include "app/Host/HostdHttpClient.h"
#include "app/Host/PortEventWatcher.h"
#include "app/Host/PortForwardTable.h"
#include "tests/support/FakeHostDaemon.h"
#include "tests/support/FakeRemoteHost.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// A forward with no socket behind it. Its local port is the remote one plus 40000, so 5173 is
// found in the table under 45173.
class WatchedForward : public HostPortForward {
public:
    explicit WatchedForward(int port)
        : m_port(port)
    {
    }
    int remotePort() const override { return m_port; }
    int localPort() const override { return m_port + 40000; }
    QFuture<void> close() override { return QtFuture::makeReadyFuture(); }

private:
    int m_port;
};

// Members are built in the order they are declared: the client needs the daemon's address, and the
// watcher needs the client and host. They are destroyed in reverse, so the watcher goes first.
struct WatchedHost {
    WatchedHost()
    {
        host->onForwardPort = [](int port, std::optional<int>) {
            return QtFuture::makeReadyFuture(std::shared_ptr<HostPortForward>(std::make_shared<WatchedForward>(port)));
        };
        // Tables are found by host id and can outlast a fixture. Forgetting this one before the
        // watcher starts keeps earlier forwards out of the test.
        PortForwardTable::forget(host->id());
        daemon.greetEvents();
        client.events().start();
        watcher.start();
    }
    void push(const char* name, const char* data)
    {
        daemon.pushEvents(FakeHostDaemon::eventFrame(std::nullopt, QString::fromLatin1(name), QByteArray(data)));
    }
    FakeHostDaemon daemon;
    HostdHttpClient client {daemon.address(), QStringLiteral("tok")};
    std::shared_ptr<FakeRemoteHost> host = std::make_shared<FakeRemoteHost>(QStringLiteral("box"), QDir::tempPath());
    // The one project of this host, in lower case. The events below name it in upper case and must
    // still match.
    PortEventWatcher watcher {client, host,
                              [] { return QSet<QString> {QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e")}; }};
};

TEST(PortEventWatcher, ForwardsPortsOfThisHostsProjectsAndClosesThem)
{
    WatchedHost watched;
    // The fixture has already started the watcher. A second start must change nothing: one request
    // for /ports and one forward per event.
    watched.watcher.start();
    // Events are pushed only once the stream is open.
    ASSERT_TRUE(waitUntil([&] { return watched.daemon.openEventStreams() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return !watched.daemon.requestsFor(QStringLiteral("/ports")).empty(); }));
    EXPECT_EQ(watched.daemon.requestsFor(QStringLiteral("/ports")).size(), 1u);
    // The first three must open nothing: another project, no project, and a port given as text.
    // Only 5173 qualifies.
    watched.push("port.opened", R"({"port":4000,"projectID":"11111111-d9cb-469f-a165-70867728950e"})");
    watched.push("port.opened", R"({"port":4001})");
    watched.push("port.opened", R"({"port":"4002","projectID":"0F8FAD5B-D9CB-469F-A165-70867728950E"})");
    watched.push("port.opened", R"({"port":5173,"projectID":"0F8FAD5B-D9CB-469F-A165-70867728950E"})");
    const auto table = PortForwardTable::table(watched.host);
    ASSERT_TRUE(waitUntil([&] { return table->remotePort(45173).has_value(); }));
    // 5173 was pushed last, so once it is forwarded the three before it have been handled, and the
    // list of calls is complete.
    EXPECT_EQ(watched.host->calls(), QStringList({QStringLiteral("forward 5173")}));

    // A forward the bridge opened is closed all the same.
    table->forward(3000, std::nullopt);
    ASSERT_TRUE(table->remotePort(43000));
    // A close names only the port, with no project.
    watched.push("port.closed", R"({"port":3000})");
    watched.push("port.closed", R"({"port":5173})");
    ASSERT_TRUE(waitUntil([&] { return !table->remotePort(45173) && !table->remotePort(43000); }));

    watched.watcher.cancel();
    // The project is the host's own, so only the cancel can keep this port closed.
    watched.push("port.opened", R"({"port":6000,"projectID":"0f8fad5b-d9cb-469f-a165-70867728950e"})");
    // Events go out in order: a later stream event shows the cancelled one was passed over.
    bool seen = false;
    QObject probe;
    auto subscription = watched.client.events().subscribe(&probe, [&](const HostdEvent&) { seen = true; });
    watched.push("probe", "{}");
    ASSERT_TRUE(waitUntil([&] { return seen; }));
    // 46000 is where port 6000 would appear, by the same 40000 offset.
    EXPECT_FALSE(table->remotePort(46000));
}

} // namespace
