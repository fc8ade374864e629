/*
 * Checks the control server byte by byte over raw sockets: what the handler receives, what is
 * refused before it, how answers and failures are written, and what the endpoint file holds. Most
 * tests start a RecordingControlServer, send their pieces through exchange and compare the whole
 * reply with controlHead plus a body. The recorded calls then show whether a request got through.
 * The server closes the connection after its answer, and exchange relies on that to know that the
 * reply is complete.
 */
#include "app/Agent/BrowserControlServer.h"

#include "core/Models/AppPaths.h"
#include "tests/support/RawHttpClient.h"
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPromise>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace mirovanti;
using test::RawHttpClient;

namespace {

struct HandledCall {
    QString path;
    Json body;
};

// A started control server whose handler records each call and answers {"ok":true}.
struct RecordingControlServer {
    // The handler captures this, so the object must stay where it was built. It is set before the
    // start, so no request can meet a server without a handler.
    explicit RecordingControlServer(HttpLimits limits = {})
        : server(limits)
    {
        server.setHandler([this](const QString& path, const Json& body) {
            calls.push_back({ path, body });
            return QtFuture::makeReadyFuture(Json { { "ok", true } });
        });
        server.start();
    }
    BrowserControlServer server;
    std::vector<HandledCall> calls;
};

// The exact head, in order, of an answer with status 200. The length counts bytes, not characters.
// Refusals such as a wrong token use it too, with the error in the body.
QByteArray controlHead(qsizetype bodyLength)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(bodyLength)
        + "\r\nConnection: close\r\n\r\n";
}

// Sends the pieces one after another, letting the server read in between;
// answers what came back before the server closed.
std::optional<QByteArray> exchange(quint16 port, const QList<QByteArray>& pieces)
{
    // None means that sending failed or the server didn't close; an empty array means that it
    // closed without a word. Tests depend on the difference.
    RawHttpClient client(port);
    for (const QByteArray& piece : pieces) {
        if (!client.send(piece))
            return std::nullopt;
        // The condition can't come true, so this is a pause of 20 ms that keeps the pieces from
        // arriving as one.
        test::waitUntil([] { return false; }, 20);
    }
    if (!client.readUntilClosed())
        return std::nullopt;
    return client.received;
}

mode_t permissions(const QString& path)
{
    struct stat info { };
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}

TEST(ControlServerWire, RequestsAsTheHandlerSeesThem)
{
    RecordingControlServer control;
    ASSERT_TRUE(control.server.isStarted());
    const QByteArray token = control.server.token().toUtf8();
    const QByteArray auth = "X-Mirovanti-Token: " + token + "\r\n";
    struct Case {
        const char* name;
        QList<QByteArray> pieces;
        QString path;
        Json body;
    };
    // The body reaches the handler as an object whatever was sent: an array, a number, a negative
    // length or no length all give {}. Leading slashes are dropped from the path, so //x becomes
    // x, while a query stays. In the last case the 49 bytes of body set three keys: the stage
    // loses to its header, the tab stays since no header names one, and the caller is replaced.
    const Case cases[] = {
        { "head and body in two writes", { "POST /url HTTP/1.1\r\n" + auth + "Content-Length: 7\r\n\r\n", "{\"a\":1}" },
            "url", { { "a", 1 } } },
        { "an array body", { "POST /url HTTP/1.1\r\n" + auth + "Content-Length: 5\r\n\r\n[1,2]" }, "url",
            Json::object() },
        { "a bare number", { "POST /url HTTP/1.1\r\n" + auth + "Content-Length: 1\r\n\r\n5" }, "url", Json::object() },
        { "two leading slashes", { "POST //x HTTP/1.1\r\n" + auth + "\r\n" }, "x", Json::object() },
        { "a single slash", { "POST / HTTP/1.1\r\n" + auth + "\r\n" }, "", Json::object() },
        { "a query stays in the path", { "GET /tabs?q=1 HTTP/1.1\r\n" + auth + "\r\n" }, "tabs?q=1", Json::object() },
        { "a negative length", { "POST /url HTTP/1.1\r\n" + auth + "Content-Length: -7\r\n\r\n{\"a\":1}" }, "url",
            Json::object() },
        { "no length: bytes after the head are ignored", { "POST /url HTTP/1.1\r\n" + auth + "\r\n{\"a\":1}" }, "url",
            Json::object() },
        { "header names in any case",
            { "POST /url HTTP/1.1\r\nx-MIROVANTI-token: " + token
                + "\r\nX-MIROVANTI-STAGE: browser\r\nx-mirovanti-TAB: a\r\n\r\n" },
            "url", { { "_stage", "browser" }, { "_tab", "a" } } },
        { "former products' headers",
            { "POST /url HTTP/1.1\r\nx-qelmar-token: " + token
                + "\r\nx-brisenta-stage: project:P\r\nx-qelmar-tab: b\r\n\r\n" },
            "url", { { "_stage", "project:P" }, { "_tab", "b" } } },
        { "a token wrapped in blanks", { "POST /url HTTP/1.1\r\nX-Mirovanti-Token: \t " + token + " \t\r\n\r\n" },
            "url", Json::object() },
        { "headers win over the body's keys",
            { "POST /url HTTP/1.1\r\n" + auth
                + "X-Mirovanti-Stage: browser\r\nContent-Length: 49\r\n\r\n"
                  "{\"_stage\":\"design\",\"_tab\":\"t\",\"_caller\":\"forged\"}" },
            "url", { { "_stage", "browser" }, { "_tab", "t" } } },
    };
    for (const Case& c : cases) {
        // Cleared for every case, so a size of 1 below shows that this request reached the handler
        // exactly once.
        control.calls.clear();
        const auto received = exchange(control.server.port(), c.pieces);
        ASSERT_TRUE(received) << c.name;
        // {"ok":true} is 11 bytes long.
        EXPECT_EQ(*received, controlHead(11) + "{\"ok\":true}") << c.name;
        ASSERT_EQ(control.calls.size(), 1u) << c.name;
        EXPECT_EQ(control.calls[0].path, c.path) << c.name;
        // The server names every caller it waits on; a caller cannot name itself.
        Json seen = control.calls[0].body;
        ASSERT_TRUE(seen.contains("_caller") && seen["_caller"].is_string()) << c.name;
        EXPECT_NE(seen["_caller"], "forged") << c.name;
        // Its value isn't predictable, so it is checked above and removed before the rest is
        // compared.
        seen.erase("_caller");
        EXPECT_EQ(seen, c.body) << c.name;
    }
}

TEST(ControlServerWire, RefusalsNeverReachTheHandler)
{
    RecordingControlServer control;
    const QByteArray token = control.server.token().toUtf8();
    // {"error":"unauthorized"} is 24 bytes long.
    const QByteArray unauthorized = controlHead(24) + "{\"error\":\"unauthorized\"}";
    // The token must match in full and in case. When the current header is present it decides
    // alone: a wrong value there isn't rescued by a correct one in a former header. A blank before
    // the colon makes it another name, so that request counts as having no token.
    const std::pair<const char*, QByteArray> cases[] = {
        { "no token", "POST /url HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}" },
        { "the token in lower case", "POST /url HTTP/1.1\r\nX-Mirovanti-Token: " + token.toLower() + "\r\n\r\n" },
        { "a token one character short", "POST /url HTTP/1.1\r\nX-Mirovanti-Token: " + token.chopped(1) + "\r\n\r\n" },
        { "ours judges before a former one",
            "POST /url HTTP/1.1\r\nX-Mirovanti-Token: wrong\r\nx-qelmar-token: " + token + "\r\n\r\n" },
        { "a name with a blank before the colon", "POST /url HTTP/1.1\r\nX-Mirovanti-Token : " + token + "\r\n\r\n" },
    };
    for (const auto& [name, request] : cases)
        EXPECT_EQ(exchange(control.server.port(), { request }), unauthorized) << name;
    // Checked once after all the cases, as one call from any of them would be enough to fail.
    EXPECT_TRUE(control.calls.empty());
}

TEST(ControlServerWire, ConnectionsThatNeverBecomeRequestsCloseWithoutAnAnswer)
{
    // A short idle limit lets the silent and unfinished connections run out quickly.
    RecordingControlServer control({ .idle = std::chrono::milliseconds(300) });
    const QByteArray auth = "X-Mirovanti-Token: " + control.server.token().toUtf8() + "\r\n";
    const std::pair<const char*, QList<QByteArray>> cases[] = {
        { "a silent client", {} },
        { "a request line of one word", { "POST\r\n" + auth + "\r\n" } },
    };
    // An empty array is expected, not none: the server must close the connection and send nothing
    // before it does.
    for (const auto& [name, pieces] : cases)
        EXPECT_EQ(exchange(control.server.port(), pieces), QByteArray()) << name;
    // A request begun and left unfinished is told so.
    EXPECT_TRUE(exchange(control.server.port(), { "POST /url HTTP/1.1\r\n" + auth + "Content-Length: 9\r\n\r\n{}" })
                    .value_or(QByteArray())
                    .startsWith("HTTP/1.1 408 Request Timeout\r\n"));
    // Past a size limit the client is told which before the close.
    const std::pair<QByteArray, QByteArray> oversized[] = {
        { "POST /url HTTP/1.1\r\n" + auth + "X-Pad: " + QByteArray(70000, 'x') + "\r\n\r\n",
            "HTTP/1.1 431 Request Header Fields Too Large\r\n" },
        { "POST /url HTTP/1.1\r\n" + auth + "Content-Length: 8388609\r\n\r\n", "HTTP/1.1 413 Content Too Large\r\n" },
    };
    // The first request has a header of 70000 bytes. The second declares 8388609 bytes, one more
    // than 8 MiB, and sends no body, so it must be refused on the declared length alone.
    for (const auto& [request, status] : oversized)
        EXPECT_TRUE(exchange(control.server.port(), { request }).value_or(QByteArray()).startsWith(status)) << status.constData();
    EXPECT_TRUE(control.calls.empty());
}

TEST(ControlServerWire, AnswersWhateverTheHandlerDoes)
{
    BrowserControlServer server;
    server.start();
    const QByteArray request = "POST /x HTTP/1.1\r\nX-Mirovanti-Token: " + server.token().toUtf8() + "\r\n\r\n";
    // Without a handler a request with the right token still gets a well-formed answer, 22 bytes
    // long.
    EXPECT_EQ(exchange(server.port(), { request }), controlHead(22) + "{\"error\":\"no handler\"}");

    // Answers that come later, fail, or are not objects.
    auto later = std::make_shared<QPromise<Json>>();
    // Four ways for a handler to end: a result that comes after 50 ms, an exception thrown before
    // there is a future, a future that carries an exception, and a result that isn't an object.
    // The first holds a single promise, so it can be called just once.
    QList<std::function<QFuture<Json>()>> answers = {
        [later] {
            later->start();
            QTimer::singleShot(50, [later] {
                later->addResult(Json { { "b", 2 }, { "a", "é" } });
                later->finish();
            });
            return later->future();
        },
        []() -> QFuture<Json> { throw Error(QStringLiteral("the feature broke")); },
        [] {
            // The promise has to be started before it can take an exception.
            QPromise<Json> failing;
            failing.start();
            failing.setException(std::make_exception_ptr(Error(QStringLiteral("the page went away"))));
            failing.finish();
            return failing.future();
        },
        [] { return QtFuture::makeReadyFuture(Json::array({ 1 })); },
    };
    // Matched to the answers by index. Keys come out sorted although b was set first, and the
    // array turns into {}. The é takes two bytes in UTF-8, so the first body has 15 characters but
    // a Content-Length of 16.
    const QByteArray expected[] = {
        "{\"a\":\"é\",\"b\":2}",
        "{\"error\":\"the feature broke\"}",
        "{\"error\":\"the page went away\"}",
        "{}",
    };
    for (qsizetype i = 0; i < answers.size(); ++i) {
        // The handler is swapped on the running server, which works here because exchange has seen
        // the previous connection close. The index is captured by value.
        server.setHandler([&, i](const QString&, const Json&) { return answers[i](); });
        EXPECT_EQ(exchange(server.port(), { request }), controlHead(expected[i].size()) + expected[i]) << i;
    }
}

TEST(ControlServerWire, PublishesItsEndpointPrivately)
{
    const QString folder = AppPaths::support(QStringLiteral("mcp"));
    const QString file = folder + QStringLiteral("/endpoint.json");
    // Left by an earlier version, open to others.
    ASSERT_TRUE(QDir().mkpath(folder));
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    // An old file with looser rights is put in place first, because writing into an existing file
    // would keep its mode. The server has to tighten both file and folder itself.
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("{\"port\": 1}");
    old.close();
    ::chmod(QFile::encodeName(file).constData(), 0644);

    BrowserControlServer server;
    server.start();
    const quint16 port = server.port();
    ASSERT_NE(port, 0);
    // A second start must change nothing: a new port would make the published endpoint wrong for
    // clients that have read it.
    server.start();
    EXPECT_EQ(server.port(), port);

    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    const Json endpoint = Json::parse(bytes.toStdString());
    // Equality of the whole object also rules out extra keys.
    EXPECT_EQ(endpoint,
        Json({ { "app", AppPaths::executable().toStdString() }, { "pid", QCoreApplication::applicationPid() },
            { "port", port }, { "token", server.token().toStdString() } }));
    // Pretty, in key order.
    EXPECT_LT(bytes.indexOf("\"app\""), bytes.indexOf("\"pid\""));
    EXPECT_LT(bytes.indexOf("\"port\""), bytes.indexOf("\"token\""));
    // Shows the layout: a line for each key, two blanks of indent and one after the colon.
    EXPECT_TRUE(bytes.contains("\n  \"pid\": "));
    EXPECT_TRUE(server.token().contains(
        QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))));
    // The file holds the token, so the earlier 0644 and 0755 must be gone and nobody but the owner
    // may read it.
    EXPECT_EQ(permissions(file), 0600u);
    EXPECT_EQ(permissions(folder), 0700u);
}

} // namespace
