// Every route of the host daemon client as the daemon receives it on a real
// socket: the request line, headers and body, and how each status and body
// comes back as a value or an error.

#include "tests/support/FakeHostDaemon.h"
#include "app/Host/HostdHttpClient.h"
#include "core/Design/DesignTurnDiff.h"
#include "core/Engines/HostdEngineSignIn.h"
#include "core/Host/HostdEngineAccount.h"
#include "core/Host/HostdProcessMessages.h"
#include "core/Host/HostdProjectRecord.h"
#include "core/Host/HostdProjectRoles.h"
#include "core/Host/SessionRuntime.h"
#include "core/Host/SessionRuntimeError.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

const QUuid routesProject = QUuid::fromString(u"11111111-1111-4111-8111-111111111111");
const QUuid routesSession = QUuid::fromString(u"22222222-2222-4222-8222-222222222222");
const QString routesProjectText = QStringLiteral("11111111-1111-4111-8111-111111111111");
const QString routesSessionText = QStringLiteral("22222222-2222-4222-8222-222222222222");

// Waits for a call; its error as "<type> <kind or code>: <text>", empty on success.
template <typename T>
QString routesFailure(QFuture<T> call)
{
    EXPECT_TRUE(waitUntil([&] { return call.isFinished(); }));
    try {
        call.waitForFinished();
        return {};
    } catch (const HostdClient::Failure& failure) {
        return QStringLiteral("Failure: ") + failure.message();
    } catch (const HostError& error) {
        return QStringLiteral("HostError %1 [%2]: %3").arg(int(error.kind())).arg(error.code(), error.message());
    } catch (const SessionRuntimeError& error) {
        return QStringLiteral("SessionRuntimeError %1: %2").arg(error.wireDetail().code, error.message());
    } catch (const std::exception& error) {
        return QStringLiteral("other: ") + QString::fromUtf8(error.what());
    }
}

template <typename T>
T routesValue(QFuture<T> call)
{
    EXPECT_TRUE(waitUntil([&] { return call.isFinished(); }));
    return call.result();
}

QString requestLine(const FakeHostDaemon::Received& received)
{
    return received.request.method + QLatin1Char(' ') + received.request.target;
}

} // namespace

TEST(HostdClientRequests, HeadersAndBodiesAsTheDaemonReceivesThem)
{
    FakeHostDaemon daemon;
    daemon.answer(QStringLiteral("/projects"), {{200, "[]"}});
    daemon.answer(QStringLiteral("/uploads"), {{200, R"({"path":"/u/notes.txt","upload":"u1"})"}});
    HostdHttpClient client(daemon.address(), QStringLiteral("tok"));

    EXPECT_TRUE(routesValue(client.projects()).empty());
    const UploadedAttachment stored = routesValue(client.upload(QStringLiteral("notes.txt"), QByteArray("a\0b", 3)));
    EXPECT_EQ(stored.path, "/u/notes.txt");
    ASSERT_EQ(daemon.received().size(), 2u);

    const HttpRequest& get = daemon.received()[0].request;
    EXPECT_EQ(get.header("authorization"), "Bearer tok");
    // Only what the HTTP stack itself always sends may stand beside it.
    const QSet<QString> transportOwn {"host", "connection", "accept-encoding", "accept-language", "user-agent"};
    for (auto header = get.headers.begin(); header != get.headers.end(); ++header)
        EXPECT_TRUE(header.key() == "authorization" || transportOwn.contains(header.key()))
            << "a GET carries " << header.key().toStdString();
    EXPECT_TRUE(get.body.isEmpty());

    const HttpRequest& upload = daemon.received()[1].request;
    EXPECT_EQ(requestLine(daemon.received()[1]), "POST /uploads");
    EXPECT_EQ(upload.header("x-filename"), "notes.txt");
    EXPECT_EQ(upload.header("content-type"), "application/octet-stream");
    EXPECT_EQ(upload.body, QByteArray("a\0b", 3));
}

TEST(HostdClientRequests, AFileNameWithAControlCharacterIsNeverSent)
{
    FakeHostDaemon daemon;
    HostdHttpClient client(daemon.address(), QStringLiteral("t"));
    const struct {
        QString name;
        QString shown;
    } names[] = {{QStringLiteral("a\r\nX-Evil: 1"), QStringLiteral("a\\u000d\\u000aX-Evil: 1")},
                 {QStringLiteral("tab\there"), QStringLiteral("tab\\u0009here")},
                 {QStringLiteral("nul") + QChar(0) + QStringLiteral(".txt"), QStringLiteral("nul\\u0000.txt")}};
    for (const auto& n : names)
        EXPECT_EQ(routesFailure(client.upload(n.name, "x")),
                  "HostError 9 []: could not upload " + n.shown + ": the file name contains a control character");
    EXPECT_TRUE(daemon.received().empty());
    daemon.answer(QStringLiteral("/uploads"), {{200, R"({"path":"/u/x","upload":"u"})"}});
    EXPECT_EQ(routesFailure(client.upload(QStringLiteral("Ünïcode name.txt"), "x")), QString());
    ASSERT_EQ(daemon.received().size(), 1u);
    EXPECT_EQ(daemon.received()[0].request.header("x-filename"), QString::fromUtf8("Ünïcode name.txt"));
}

TEST(HostdClientRequests, OnlyStatusesFrom200To299Succeed)
{
    const struct {
        int status;
        bool succeeds;
    } cases[] = {{199, false}, {200, true}, {204, true}, {299, true}, {300, false}, {304, false}, {404, false}};
    for (const auto& c : cases) {
        FakeHostDaemon daemon;
        daemon.answer(QStringLiteral("/sessions/") + routesSessionText + "/stop", {{c.status, ""}});
        HostdHttpClient client(daemon.address(), QStringLiteral("t"));
        const QString failure = routesFailure(client.stop(routesSession));
        if (c.succeeds)
            EXPECT_EQ(failure, QString()) << c.status;
        else
            EXPECT_TRUE(failure.startsWith("HostError")) << c.status << ": " << failure.toStdString();
        if (!c.succeeds)
            EXPECT_EQ(failure, QStringLiteral("HostError 8 [http_%1]: http_%1").arg(c.status));
    }
}

TEST(HostdClientErrors, EachReplyBecomesItsError)
{
    const QString daemonSays = QStringLiteral(R"({"error":{"code":"%1","message":"%2"}})");
    const QString unsupported = daemonSays.arg("unsupported", "not here");
    const struct {
        const char* name;
        std::function<QFuture<void>(HostdClient&)> call;
        QString target;
        FakeHostDaemon::Answer answer;
        QString error;
    } cases[] = {
        {"a session route keeps the runtime's error",
         [](HostdClient& c) { return c.send(HostdRoutes::say(routesSession, {})).then([](QByteArray) {}); },
         "/sessions/" + routesSessionText + "/say", {501, unsupported.toUtf8()},
         "SessionRuntimeError unsupported: not here"},
        {"a file read is a host call",
         [](HostdClient& c) { return c.readFile("/srv/a").then([](QByteArray) {}); }, "/fs/read?path=%2Fsrv%2Fa",
         {501, unsupported.toUtf8()}, "HostError 7 []: not here"},
        {"git is a host call",
         [](HostdClient& c) { return c.send(HostdRoutes::git({"status"}, "/srv", {})).then([](QByteArray) {}); },
         "/git", {501, unsupported.toUtf8()}, "HostError 7 []: not here"},
        {"a process that cannot start",
         [](HostdClient& c) { return c.send(HostdRoutes::spawn({})).then([](QByteArray) {}); }, "/processes",
         {502, daemonSays.arg("not_connected", "engine gone").toUtf8()},
         "HostError 10 []: The server is not connected. Reconnect it in Settings → Hosts and try again."},
        {"a bare 401", [](HostdClient& c) { return c.info().then([](HostdInfo) {}); }, "/host/info", {401, ""},
         "HostError 8 [http_401]: http_401"},
        {"a file too large",
         [](HostdClient& c) { return c.readFile("/srv/big").then([](QByteArray) {}); }, "/fs/read?path=%2Fsrv%2Fbig",
         {413, R"({"error":{"code":"file_too_large","message":"m","path":"/srv/big","size":9,"limit":8}})"},
         "HostError 4 []: /srv/big is too large (9 bytes, limit 8)."},
        {"a listing that is no list",
         [](HostdClient& c) { return c.list("/srv").then([](std::vector<HostFileEntry>) {}); },
         "/fs/list?path=%2Fsrv", {200, "{}"}, "HostError 8 [bad_response]: could not decode Array<HostFileEntry>: "},
        {"the daemon closes the socket", [](HostdClient& c) { return c.stop(routesSession); },
         "/sessions/" + routesSessionText + "/stop", {0, {}, true},
         "HostError 10 []: The server is not connected. Reconnect it in Settings → Hosts and try again."},
    };
    for (const auto& c : cases) {
        FakeHostDaemon daemon;
        daemon.answer(c.target, {c.answer});
        HostdHttpClient client(daemon.address(), QStringLiteral("t"));
        const QString failure = routesFailure(c.call(client));
        EXPECT_TRUE(failure.startsWith(c.error)) << c.name << ": " << failure.toStdString();
        EXPECT_FALSE(daemon.requestsFor(c.target).empty()) << c.name;
    }
}

TEST(HostdClientErrors, ALimitThatPassesIsTimedOut)
{
    FakeHostDaemon daemon;
    daemon.hold(QStringLiteral("/host/info"));
    HostdHttpClient client(daemon.address(), QStringLiteral("t"));
    client.setRequestTimeout(std::chrono::seconds(1));
    EXPECT_EQ(routesFailure(client.info()), "HostError 12 []: The host did not answer in time.");
}

TEST(HostdClientErrors, DestroyingTheClientEndsItsRequests)
{
    FakeHostDaemon daemon;
    daemon.hold(QStringLiteral("/host/info"));
    auto client = std::make_unique<HostdHttpClient>(daemon.address(), QStringLiteral("t"));
    QFuture<HostdInfo> call = client->info();
    ASSERT_TRUE(waitUntil([&] { return daemon.received().size() == 1; }));
    client.reset();
    EXPECT_TRUE(waitUntil([&] { return call.isFinished(); }));
    EXPECT_TRUE(call.isCanceled());
}

TEST(HostdClientErrors, AnUnencodableBodyIsNeverSent)
{
    FakeHostDaemon daemon;
    HostdHttpClient client(daemon.address(), QStringLiteral("t"));
    const QString failure = routesFailure(
        client.send(HostdRoutes::mcpAdd(routesProject, QStringLiteral("claude"), {{"n", std::nan("")}})));
    EXPECT_TRUE(failure.startsWith("HostError 9 []: could not encode request: ")) << failure.toStdString();
    EXPECT_TRUE(routesFailure(client.sendProfileRequest(HostdRoutes::mcpAdd(routesProject, "codex", {{"n", INFINITY}})))
                    .contains("could not encode request: "));
    EXPECT_TRUE(daemon.received().empty());
}

TEST(HostdClientRoutes, EachCallSendsItsRequestLine)
{
    HostWriteMode plain;
    plain.atomic = true;
    HostWriteMode full = plain;
    full.posixPermissions = 420;
    full.ifUnmodifiedSince = fromUnixSeconds(100.25);
    HostWriteMode zero = plain;
    zero.posixPermissions = 0;
    HostdEngineSignInInput code;
    code.code = QStringLiteral("1234");
    const QString p = routesProjectText;
    const QString s = routesSessionText;
    const struct {
        std::function<QFuture<void>(HostdClient&)> call;
        QString line;
        QByteArray body;
    } cases[] = {
        {[](HostdClient& c) { return c.engineUsage(std::nullopt, std::nullopt, true).then([](HostdEngineUsage) {}); },
         "GET /host/usage?gemini="},
        {[](HostdClient& c) { return c.engineUsage(std::nullopt, std::nullopt, false).then([](HostdEngineUsage) {}); },
         "GET /host/usage"},
        {[](HostdClient& c) {
             return c.engineAccounts(QStringLiteral("work"), std::nullopt, QStringLiteral("g2")).then([](HostdEngineAccounts) {});
         },
         "GET /host/engines?claude=work&gemini=g2"},
        {[](HostdClient& c) { return c.readFile("/srv/a b.txt").then([](QByteArray) {}); },
         "GET /fs/read?path=%2Fsrv%2Fa%20b.txt"},
        {[](HostdClient& c) { return c.readFile("/srv/a b.txt", HostByteRange {0, 8388608}).then([](QByteArray) {}); },
         "GET /fs/read?path=%2Fsrv%2Fa%20b.txt&offset=0&length=8388608"},
        {[plain](HostdClient& c) { return c.writeFile("/srv/a", "x", plain); },
         "PUT /fs/write?path=%2Fsrv%2Fa&atomic=1&mkdirs=0", "x"},
        {[full](HostdClient& c) { return c.writeFile("/srv/a", "x", full); },
         "PUT /fs/write?path=%2Fsrv%2Fa&atomic=1&mode=644&mkdirs=0&ifUnmodifiedSince=100.250", "x"},
        {[zero](HostdClient& c) { return c.writeFile("/srv/a", "x", zero); },
         "PUT /fs/write?path=%2Fsrv%2Fa&atomic=1&mode=0&mkdirs=0", "x"},
        {[](HostdClient& c) { return c.writeStdin("a/b", "in"); }, "POST /processes/a%2Fb/stdin", "in"},
        {[](HostdClient& c) { return c.closeStdin("a/b"); }, "POST /processes/a%2Fb/stdin/close"},
        {[](HostdClient& c) { return c.signal("p1", 15); }, "POST /processes/p1/signal", R"({"signal":15})"},
        {[](HostdClient& c) { return c.unwatch("w 1"); }, "DELETE /fs/watch/w%201"},
        {[](HostdClient& c) { return c.projects().then([](std::vector<HostdProjectRecord>) {}); }, "GET /projects"},
        {[](HostdClient& c) { return c.projectRoles(routesProject).then([](HostdProjectRoles) {}); },
         "GET /projects/" + p + "/roles"},
        {[](HostdClient& c) { return c.sessions(routesProject).then([](std::vector<Json>) {}); },
         "GET /projects/" + p + "/sessions"},
        {[](HostdClient& c) { return c.items(routesSession, std::nullopt, 200).then([](Json) {}); },
         "GET /sessions/" + s + "/items?limit=200"},
        {[](HostdClient& c) { return c.items(routesSession, QStringLiteral("c/1"), 50).then([](Json) {}); },
         "GET /sessions/" + s + "/items?before=c%2F1&limit=50"},
        {[](HostdClient& c) { return c.drain(routesSession); }, "POST /sessions/" + s + "/drain"},
        {[](HostdClient& c) { return c.close(routesSession); }, "POST /sessions/" + s + "/close"},
        {[](HostdClient& c) { return c.renameSession(routesSession, "T"); }, "POST /sessions/" + s + "/title",
         R"({"title":"T"})"},
        {[](HostdClient& c) {
             return c.designRevert(routesSession, {HostdDesignRevertRequest::revert, QStringList {"a", "b"}});
         },
         "POST /sessions/" + s + "/design-revert", R"({"action":"revert","paths":["a","b"]})"},
        {[](HostdClient& c) { return c.designRevert(routesSession, {HostdDesignRevertRequest::dismiss, std::nullopt}); },
         "POST /sessions/" + s + "/design-revert", R"({"action":"dismiss"})"},
        {[](HostdClient& c) { return c.resolve(routesSession, routesProject, true); }, "POST /sessions/" + s + "/resolve",
         R"({"retry":true,"turn":"11111111-1111-4111-8111-111111111111"})"},
        {[](HostdClient& c) { return c.cancelQueued(routesSession, routesProject); },
         "POST /sessions/" + s + "/cancel-queued", R"({"turn":"11111111-1111-4111-8111-111111111111"})"},
        {[](HostdClient& c) { return c.startWorkThread({{"title", "x/y"}}).then([](Json) {}); },
         "POST /mirovanti/thread/start", R"({"title":"x\/y"})"},
        {[code](HostdClient& c) { return c.engineSignInInput(routesSession, code); },
         "POST /host/signin/" + s + "/input", R"({"code":"1234"})"},
    };
    for (const auto& c : cases) {
        FakeHostDaemon daemon;
        HostdHttpClient client(daemon.address(), QStringLiteral("t"));
        routesFailure(c.call(client));
        ASSERT_EQ(daemon.received().size(), 1u) << c.line.toStdString();
        EXPECT_EQ(requestLine(daemon.received()[0]), c.line);
        EXPECT_EQ(daemon.received()[0].request.body, c.body) << c.line.toStdString();
    }
}

TEST(HostdClientReaders, RepliesOfEachShape)
{
    FakeHostDaemon daemon;
    HostdHttpClient client(daemon.address(), QStringLiteral("t"));
    const QString sessions = "/projects/" + routesProjectText + "/sessions";
    daemon.answer(sessions, {{200, "[]"}, {200, "{}"}, {200, R"([{"id":1},2])"}});
    EXPECT_TRUE(routesValue(client.sessions(routesProject)).empty());
    EXPECT_EQ(routesFailure(client.sessions(routesProject)), "HostError 8 [bad_response]: Expected session list");
    EXPECT_EQ(routesFailure(client.sessions(routesProject)), "HostError 8 [bad_response]: Expected session list");

    const QString compact = "/sessions/" + routesSessionText + "/compact";
    daemon.answer(compact, {{404, "<html>Not Found</html>"}, {200, "[]"}, {200, R"({"compacted":true})"}});
    EXPECT_EQ(routesFailure(client.compact(routesSession)),
              "Failure: Update Mirovanti host on this server to compact conversations.");
    EXPECT_EQ(routesFailure(client.compact(routesSession)), "HostError 8 [bad_response]: The host daemon answered with something other than a session: its version may not match this app's. Update it in Settings \u25b8 Hosts.");
    EXPECT_EQ(routesValue(client.compact(routesSession)).value("compacted", false), true);

    daemon.answer(QStringLiteral("/host/signin"), {{404, ""}});
    HostdEngineSignInRequest start;
    start.engine = QStringLiteral("claude");
    EXPECT_EQ(routesFailure(client.sendSignIn(HostdRoutes::signIn(start))),
              "Failure: Update Mirovanti host on this server to sign in from here.");
    EXPECT_EQ(routesFailure(client.engineSignInInput(routesSession, {})), "HostError 8 [http_404]: http_404")
        << "a missing input route is the ordinary error";

    const QString roles = "/projects/" + routesProjectText + "/roles";
    daemon.answer(roles, {{200, ""}, {200, "null"}, {200, R"({"roles":{"main":"claude"},"profiles":{}})"}, {200, "[]"}});
    EXPECT_EQ(routesValue(client.setProjectRoles(routesProject, {})), std::nullopt);
    EXPECT_EQ(routesValue(client.setProjectRoles(routesProject, {})), std::nullopt);
    const auto merged = routesValue(client.setProjectRoles(routesProject, {}));
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->roles.value("main"), "claude");
    EXPECT_TRUE(routesFailure(client.setProjectRoles(routesProject, {}))
                    .startsWith("HostError 8 [bad_response]: could not decode Optional<HostdProjectRoles>: "));

    daemon.answer(QStringLiteral("/fs/read?path=%2Fempty"), {{200, ""}});
    EXPECT_EQ(routesValue(client.readFile("/empty")), QByteArray()) << "an empty file is no error";
    daemon.answer(QStringLiteral("/processes/p"), {{200, R"({"id":"p","pid":4,"exit":{"code":0,"reason":"exit"}})"}});
    const HostdProcessState state = routesValue(client.process("p"));
    EXPECT_EQ(state.pid, 4);
    ASSERT_TRUE(state.exit);
    EXPECT_EQ(state.exit->reason, "exit");
}
