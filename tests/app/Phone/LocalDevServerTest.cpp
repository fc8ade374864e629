// A project's development server: the project's own server already answering
// where the command serves is adopted over a real loopback socket and never
// ended by the app; nothing answering there starts the command; and a server
// project's command is found through its host daemon in the background.

#include "app/Harness/LocalDevServer.h"
#include "app/Host/HostRegistry.h"
#include "app/Host/HostdHttpClient.h"
#include "app/Host/RemoteHost.h"
#include "core/Host/HostFutures.h"
#include "core/Net/LoopbackHttpClient.h"
#include "tests/app/Web/PageServer.h"
#include "tests/support/EventStreamSwitch.h"
#include "tests/support/FakeHostDaemon.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

using ServerKind = DevServer::State::Kind;

// A command that leaves a mark when it runs, says where it serves and waits to be ended.
struct ServerScript {
    // Each script has its own folder, so ran() speaks for this one alone. The tests declare the
    // script before the server, which keeps the folder in place until the server is gone.
    QTemporaryDir folder;
    QString mark() const { return folder.filePath(QStringLiteral("ran")); }

    // The mark is made before the line is printed, so once the line is in the log, ran() is
    // already true. With exec the sleep takes the place of the shell, and ending the process
    // leaves no child behind. Ten minutes is far longer than a test waits, so the command does not
    // end by itself.
    DevCommand command(const std::optional<QString>& expectedURL, const QString& says = QStringLiteral("started"))
    {
        const QString script = folder.filePath(QStringLiteral("serve.sh"));
        QFile file(script);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("touch '" + mark().toUtf8() + "'\necho '" + says.toUtf8() + "'\nexec sleep 600\n");
        file.close();
        return {QStringLiteral("sh ") + script, QStringLiteral("serve"), expectedURL, folder.path(), true};
    }
    bool ran() const { return QFile::exists(mark()); }
};

quint16 devServerFreePort()
{
    // Listening without a port lets the system choose a free one. The probe closes when it goes
    // out of scope, so nothing listens there afterwards.
    QTcpServer probe;
    EXPECT_TRUE(probe.listen(QHostAddress::LocalHost));
    return probe.serverPort();
}

// Asked from a pool thread: the server answers on this one.
bool loopbackAnswers(quint16 port)
{
    QFuture<bool> asked = runOnPool([port] {
        try {
            // Whatever status comes back counts as an answer; only a LoopbackHttpError counts as
            // none.
            exchangeLoopback({.port = port, .method = "GET", .timeout = std::chrono::seconds(10)});
            return true;
        } catch (const LoopbackHttpError&) {
            return false;
        }
    });
    // The wait runs this thread's event loop, which the server needs in order to answer. result()
    // is read only after the future has finished, since it would otherwise block that same loop.
    return waitUntil([&] { return asked.isFinished(); }) && asked.result();
}

TEST(LocalDevServer, OnlyPlainHttpOnThisComputersLoopbackIsAsked)
{
    const struct {
        const char* address;
        bool probed;
    } cases[] = {
        {"http://localhost:8081", true},
        {"http://LOCALHOST:8081/app", true},
        {"http://127.0.0.1:3000", true},
        {"http://[::1]:3000", true},
        {"http://localhost", false},
        {"https://localhost:8081", false},
        {"http://127.0.0.2:8081", false},
        {"http://0.0.0.0:8081", false},
        {"http://localhost.example.test:8081", false},
        {"http://192.168.1.4:8081", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LocalDevServer::isProbed(QUrl(QString::fromUtf8(c.address))), c.probed) << c.address;
}

TEST(LocalDevServer, ItsOwnServerAlreadyAnsweringIsAdoptedAndStopEndsNothing)
{
    PageServer page;
    page.pages.insert(QStringLiteral("/"), "<html>metro</html>");
    ASSERT_TRUE(page.listen());
    ServerScript script;
    const QString address = QStringLiteral("http://localhost:%1").arg(page.server->port());
    LocalDevServer server(script.command(address));
    server.probeTimeout = std::chrono::seconds(30); // this thread answers, whenever it gets to it

    server.start();
    // start() returns before the address has answered; the outcome arrives later through the event
    // loop.
    EXPECT_EQ(server.state().kind, ServerKind::starting);
    ASSERT_TRUE(waitUntil([&] { return server.state().kind != ServerKind::starting; }));
    EXPECT_EQ(server.state(), DevServer::State::running(address));
    EXPECT_TRUE(server.isExternal());
    EXPECT_EQ(page.requestsFor(QStringLiteral("/")), 1);
    EXPECT_FALSE(script.ran());
    // No process was started, so there is no output to log.
    EXPECT_TRUE(server.log().isEmpty());

    server.start(); // already running: nothing asked again
    EXPECT_EQ(page.requestsFor(QStringLiteral("/")), 1);

    server.stop();
    // With no process to wait for, the state is idle as soon as stop() returns. A server that runs
    // its own command gets there later.
    EXPECT_EQ(server.state(), DevServer::State::idle()) << "at once";
    EXPECT_FALSE(server.isExternal());
    EXPECT_FALSE(script.ran());
    EXPECT_TRUE(loopbackAnswers(page.server->port())) << "the adopted server still serves";
}

TEST(LocalDevServer, EitherLoopbackOfItsAddressIsAsked)
{
    QTcpServer v6;
    if (!v6.listen(QHostAddress::LocalHostIPv6))
        GTEST_SKIP() << "no IPv6 loopback here";
    int asked = 0;
    QObject::connect(&v6, &QTcpServer::newConnection, &v6, [&] {
        QTcpSocket* socket = v6.nextPendingConnection();
        ++asked;
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            socket->readAll();
            // A complete answer without a body, so the asking side need not wait for more. Its 404
            // shows that the status does not matter.
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
        });
    });
    for (const QString& host : {QStringLiteral("[::1]"), QStringLiteral("localhost")}) {
        SCOPED_TRACE(host.toStdString());
        ServerScript script;
        const QString address = QStringLiteral("http://%1:%2").arg(host).arg(v6.serverPort());
        LocalDevServer server(script.command(address));
        server.probeTimeout = std::chrono::seconds(30);
        server.start();
        ASSERT_TRUE(waitUntil([&] { return server.state().kind != ServerKind::starting; }));
        EXPECT_EQ(server.state(), DevServer::State::running(address)) << "any answer is a server";
        EXPECT_TRUE(server.isExternal());
        EXPECT_FALSE(script.ran());
    }
    EXPECT_EQ(asked, 2);
}

TEST(LocalDevServer, NothingAnsweringStartsTheCommandWhichIsNeverExternal)
{
    ServerScript script;
    const quint16 port = devServerFreePort();
    const QString address = QStringLiteral("http://localhost:%1").arg(port);
    // The command never listens on the port, it just prints the address. The change to running
    // therefore comes from that line of output, not from an answer at the address.
    LocalDevServer server(script.command(address, QStringLiteral("Web is waiting on ") + address));

    server.start();
    ASSERT_TRUE(waitUntil([&] { return server.state().kind == ServerKind::running; }));
    EXPECT_EQ(server.state().text, address);
    EXPECT_FALSE(server.isExternal());
    EXPECT_TRUE(script.ran());
    EXPECT_EQ(server.log(), QStringList {QStringLiteral("Web is waiting on ") + address});

    server.stop();
    // Here stop() has a process to end, so idle is waited for and not expected at once.
    ASSERT_TRUE(waitUntil([&] { return server.state().kind == ServerKind::idle; }));
    EXPECT_FALSE(server.isExternal());
}

TEST(LocalDevServer, AnAddressOffTheLoopbackIsNeverAskedAndTheCommandStarts)
{
    PageServer page; // answers on 127.0.0.1 at the port every address below names
    ASSERT_TRUE(page.listen());
    const quint16 port = page.server->port();
    for (const QString& address : {QStringLiteral("http://127.0.0.2:%1"), QStringLiteral("http://0.0.0.0:%1"),
                                   QStringLiteral("https://localhost:%1"), QStringLiteral("http://example.test:%1")}) {
        SCOPED_TRACE(address.arg(port).toStdString());
        ServerScript script;
        LocalDevServer server(script.command(address.arg(port)));
        server.start();
        // The line in the log proves that the command was launched. It names no address, so the
        // state stays at starting although the command runs.
        ASSERT_TRUE(waitUntil([&] { return server.log().contains(QStringLiteral("started")); }));
        EXPECT_EQ(server.state().kind, ServerKind::starting);
        EXPECT_FALSE(server.isExternal());
        server.stop();
        ASSERT_TRUE(waitUntil([&] { return server.state().kind == ServerKind::idle; }));
    }
    EXPECT_TRUE(page.seen.isEmpty());
}

TEST(LocalDevServer, AStopWhileTheAddressIsAskedDropsItsAnswer)
{
    // Accepts and never answers: the question runs to its time limit.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    int accepted = 0;
    int ended = 0;
    QObject::connect(&silent, &QTcpServer::newConnection, &silent, [&] {
        QTcpSocket* socket = silent.nextPendingConnection();
        ++accepted;
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [&ended] { ++ended; });
    });
    ServerScript script;
    LocalDevServer server(script.command(QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort())));
    // A short limit, since both questions in this test have to run out before it can end.
    server.probeTimeout = std::chrono::milliseconds(200);
    // Stopped before its answer can arrive, which needs this thread's loop.
    server.start();
    EXPECT_EQ(server.state().kind, ServerKind::starting);
    server.stop();
    EXPECT_EQ(server.state(), DevServer::State::idle());
    // The question did go out and was closed again, although stop() came first. Without this wait
    // the checks below could pass before there was any answer to drop.
    ASSERT_TRUE(waitUntil([&] { return accepted == 1 && ended == 1; }));
    // Work left on the pool ends first, then the event loop hands over what it queued for this
    // thread. Only after both steps does an idle state show that a late answer was dropped; a
    // result taken as "nothing there" would have started the command.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(server.state(), DevServer::State::idle());
    EXPECT_FALSE(script.ran());
    // Nothing was launched: a new start asks again.
    server.start();
    EXPECT_EQ(server.state().kind, ServerKind::starting);
    server.stop();
    // The counts go from one to two, so the second start opened a connection of its own instead of
    // using the dropped result.
    ASSERT_TRUE(waitUntil([&] { return accepted == 2 && ended == 2; }));
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_FALSE(script.ran());
}

// ---- A project on a server ----------------------------------------------------

const char* serverExpoApp = R"({"dependencies": {"expo": "~51"}})";

// A search goes from the server under test through the registry to the remote host, whose client
// sends HTTP requests to the fake daemon. The daemon answers them from the files map, so a test
// sets up a project by changing that map, and stands in for single answers with daemon.answer or
// delays them with daemon.hold.
class ServerProjectDevServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(events.open());
        // The server's files; folders are what lies above them.
        files = {{"/srv/app/package.json", R"({"scripts": {"dev": "vite"}})"},
                 {"/srv/app/yarn.lock", ""},
                 {"/srv/app/apps/mobile/package.json", serverExpoApp},
                 {"/srv/app/apps/mobile/src/index.tsx", ""},
                 {"/srv/app/docs/readme.md", ""}};
        // The map is read at each request, so files changed after SetUp count from the next
        // request on. A target with an answer set through daemon.answer does not get here.
        daemon.unscripted = [this](const HttpRequest& request) -> std::optional<FakeHostDaemon::Answer> {
            // The target is just a path and a query; a scheme and host in front let QUrl take it
            // apart. The path parameter is decoded fully, since the map's keys are plain paths.
            const QUrl url(QStringLiteral("http://daemon") + request.target);
            const QString path = QUrlQuery(url).queryItemValue(QStringLiteral("path"), QUrl::FullyDecoded);
            if (url.path() == QLatin1String("/fs/read") && files.contains(path))
                return FakeHostDaemon::Answer {200, files.value(path)};
            if (url.path() == QLatin1String("/fs/list") && isFolder(path))
                return FakeHostDaemon::Answer {200, HostdWire::encode(listing(path))};
            // An unknown file, an unknown folder and an unknown route end here alike, as a
            // not-found error in the daemon's own wire form.
            const HostError missing = HostError::notFound(path);
            return FakeHostDaemon::Answer {missing.httpStatus(),
                                           HostdWire::encode(HostdErrorBody {missing.wireDetail()}.toJson())};
        };
    }

    bool isFolder(const QString& path) const
    {
        // A folder exists only through a file below it, so an empty one cannot be had. The added
        // slash keeps /srv/app/doc from matching /srv/app/docs/readme.md.
        for (auto file = files.cbegin(); file != files.cend(); ++file)
            if (file.key().startsWith(path + QLatin1Char('/')))
                return true;
        return false;
    }
    Json listing(const QString& folder) const
    {
        QMap<QString, HostFileKind> names;
        for (auto file = files.cbegin(); file != files.cend(); ++file)
            if (file.key().startsWith(folder + QLatin1Char('/'))) {
                // For the folder /srv/app, the key /srv/app/apps/mobile/package.json leaves
                // apps/mobile/package.json. Its first part, apps, has more behind it and is a
                // directory; yarn.lock stands alone and is a file. Both files below apps give the
                // same name, which the map keeps once.
                const QStringList rest = file.key().mid(folder.size() + 1).split(QLatin1Char('/'));
                names.insert(rest.first(), rest.size() > 1 ? HostFileKind::Directory : HostFileKind::File);
            }
        Json entries = Json::array();
        for (auto name = names.cbegin(); name != names.cend(); ++name)
            entries.push_back(HostFileEntry {name.key(), folder + QLatin1Char('/') + name.key(),
                                             HostFileAttributes(name.value(), 0, std::nullopt, 0644)}
                                  .toJson());
        return entries;
    }
    void connectHost()
    {
        registry.setConnection(QStringLiteral("box"), {HostConnectionState::Kind::connected, {}}, remote);
    }
    void disconnectHost()
    {
        registry.setConnection(QStringLiteral("box"), {HostConnectionState::Kind::disconnected, {}});
    }
    // The announced connections have been taken up and any search they began has ended.
    static void settle()
    {
        // Lets the server take up the connection and begin its search. Without this the pool could
        // look idle because nothing had started yet.
        QCoreApplication::processEvents();
        ASSERT_TRUE(waitUntil([] { return HostFiles::waitingPool().activeThreadCount() == 0; }));
        // The result of a finished search still has to be delivered to this thread.
        QCoreApplication::processEvents();
    }
    QStringList fileRoutes() const
    {
        QStringList routes;
        // Takes in each request received, whatever its route, so one outside the file routes would
        // be noticed by the caller. The query is cut off: /fs/read?path=x becomes /fs/read.
        for (const FakeHostDaemon::Received& received : daemon.received())
            routes << received.request.target.section(QLatin1Char('?'), 0, 0);
        return routes;
    }

    QTemporaryDir folder;
    QMap<QString, QByteArray> files;
    // The order of the members from here on matters: the client needs the daemon's address, and
    // the event switch and the remote host need the client. They are destroyed in reverse.
    FakeHostDaemon daemon;
    std::shared_ptr<HostdHttpClient> client = std::make_shared<HostdHttpClient>(daemon.address(), QStringLiteral("t"));
    EventStreamSwitch events {client->events(), daemon};
    std::shared_ptr<RemoteHost> remote = std::make_shared<RemoteHost>(QStringLiteral("box"), client, nullptr);
    HostRegistry registry {folder.filePath(QStringLiteral("hosts.json"))};
};

TEST_F(ServerProjectDevServer, TheCommandIsFoundThroughTheDaemonAndIsNoneUntilThen)
{
    LocalDevServer server(registry, QStringLiteral("box"), QStringLiteral("/srv/app"));
    QCoreApplication::processEvents();
    EXPECT_EQ(server.command(), std::nullopt);
    EXPECT_TRUE(daemon.received().empty()) << "nothing is asked before the host is connected";

    // The app lies below apps, so holding back this listing stops the search halfway, and the
    // state in between can be checked without a race.
    const QString held = HostdRoutes::listDirectory(QStringLiteral("/srv/app/apps")).target();
    daemon.hold(held);
    int changes = 0;
    QObject::connect(&server, &DevServer::changed, &server, [&] { ++changes; });
    connectHost();
    ASSERT_TRUE(waitUntil([&] { return !daemon.requestsFor(held).empty(); }));
    EXPECT_EQ(server.command(), std::nullopt) << "none while the search runs";
    EXPECT_EQ(changes, 0);
    daemon.release(held);

    ASSERT_TRUE(waitUntil([&] { return server.command().has_value(); }));
    // The yarn.lock two folders above the app decides the manager, and with yarn the line begins
    // with yarn expo where npm would use npx.
    EXPECT_EQ(*server.command(),
              (DevCommand {.line = QStringLiteral("yarn expo start --web"),
                           .label = QStringLiteral("expo start --web"),
                           .expectedURL = QStringLiteral("http://localhost:8081"),
                           .directory = QStringLiteral("/srv/app/apps/mobile"),
                           .isExpo = true}));
    // One signal for the whole search, sent when the command is known.
    EXPECT_EQ(changes, 1);
    for (const QString& route : fileRoutes())
        EXPECT_TRUE(route == QLatin1String("/fs/list") || route == QLatin1String("/fs/read")) << route.toStdString();

    // Found once and kept: a later connection searches nothing.
    const size_t asked = daemon.received().size();
    disconnectHost();
    connectHost();
    settle();
    EXPECT_EQ(daemon.received().size(), asked);

    // Its command is the server's: nothing runs on this computer, nothing is asked here.
    server.start();
    // The refusal is there as soon as start() returns, although a command was found.
    EXPECT_EQ(server.state(), DevServer::State::failed(QStringLiteral(
                                  "The dev server of a project on a server can't be started from here")));
    EXPECT_FALSE(server.isExternal());
}

TEST_F(ServerProjectDevServer, AHostLostDuringTheSearchIsSearchedAgainWhenItIsBack)
{
    // The read of the root's package.json is the request that fails, and it must turn out to be
    // the only one made.
    const QString dropped = HostdRoutes::readFile(QStringLiteral("/srv/app/package.json"), std::nullopt).target();
    daemon.answer(dropped, {{200, {}, true}}); // the connection closes unanswered, however often it is asked
    // With the Expo app gone, the later search has to settle for the script in the root.
    files.remove(QStringLiteral("/srv/app/apps/mobile/package.json"));
    connectHost();
    LocalDevServer server(registry, QStringLiteral("box"), QStringLiteral("/srv/app"));
    ASSERT_TRUE(waitUntil([&] { return !daemon.requestsFor(dropped).empty(); }));
    settle();
    EXPECT_EQ(server.command(), std::nullopt);
    for (const FakeHostDaemon::Received& received : daemon.received())
        EXPECT_EQ(received.request.target, dropped) << "the search ends at the first failure to reach the host";

    // The set answer goes before the files map, so it is replaced with the file's real content.
    daemon.answer(dropped, {{200, files.value(QStringLiteral("/srv/app/package.json"))}});
    // A search cut short by a lost host does not count as "no command". The next connection starts
    // it again from the beginning.
    disconnectHost();
    connectHost();
    ASSERT_TRUE(waitUntil([&] { return server.command().has_value(); }));
    // A script under yarn is written without run, unlike pnpm run web or npm run start.
    EXPECT_EQ(server.command()->line, QStringLiteral("yarn dev"));
    EXPECT_EQ(server.command()->directory, QStringLiteral("/srv/app"));
    EXPECT_FALSE(server.command()->isExpo);
}

TEST_F(ServerProjectDevServer, AServerProjectWithoutAnyAppFindsNone)
{
    files = {{"/srv/app/README.md", "hello"}};
    connectHost();
    LocalDevServer server(registry, QStringLiteral("box"), QStringLiteral("/srv/app"));
    const QString listed = HostdRoutes::listDirectory(QStringLiteral("/srv/app")).target();
    // The listing shows that the search has begun, so the wait in settle() is for its end and the
    // missing command is its result.
    ASSERT_TRUE(waitUntil([&] { return !daemon.requestsFor(listed).empty(); }));
    settle();
    EXPECT_EQ(server.command(), std::nullopt);
    // The search is over: a later connection asks nothing.
    const size_t asked = daemon.received().size();
    disconnectHost();
    connectHost();
    settle();
    // Finding nothing is a lasting result when the host could be reached, unlike a search that
    // lost its host.
    EXPECT_EQ(daemon.received().size(), asked);
}

} // namespace
