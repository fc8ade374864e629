// `mirovanti --mcp-browser` spoken to over its pipes, with a fake control
// server of the app on this test's event loop.
#include "core/Foundation/StoredFile.h"
#include "tests/support/MCPProcess.h"
#include "core/Models/AppPaths.h"
#include "core/Net/LoopbackHttpServer.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <gtest/gtest.h>

using namespace mirovanti;
using test::MCPProcess;

namespace {

// Answers every request with `answer` (or holds the answers until `holdUntil`
// requests have come) and keeps what it was sent.
struct FakeControlServer {
    // The handler captures this, so the object must stay where it was built; a test that needs to
    // end it early holds it by pointer. Every request is recorded before the hold check, so
    // requests also counts those not yet answered.
    FakeControlServer()
        : server(
            [this](const HttpRequest& request, const HttpReply& reply) {
                requests << request;
                held << reply;
                // With holdUntil at 2 the first request leaves here with its reply kept, and the
                // second brings the size to 2 and releases both. With the default of 1 each
                // request is answered at once.
                if (held.size() < holdUntil)
                    return;
                // The newest request is answered first, so with two held the second call gets its
                // answer before the first.
                for (auto it = held.rbegin(); it != held.rend(); ++it)
                    it->send(
                        { .headers = { { "Content-Length", QByteArray::number(answer.size()) } }, .body = answer });
                // Emptying the list starts the count again for the next group and keeps a reply
                // from being sent twice.
                held.clear();
            },
            HttpHeadVerdict::readOn)
    {
        // A constructor can't use ASSERT_TRUE, because a fatal gtest assertion returns from the
        // enclosing function.
        EXPECT_TRUE(server.listen());
    }

    // What the process needs to find this server: the port, known only once the constructor has
    // called listen, and the token the tests look for in the request header. An empty stage leaves
    // its variable out instead of setting it to an empty text.
    QProcessEnvironment environment(const QString& stage = {}) const
    {
        QProcessEnvironment env = test::mcpModeEnvironment();
        env.insert(QStringLiteral("MIROVANTI_PORT"), QString::number(server.port()));
        env.insert(QStringLiteral("MIROVANTI_TOKEN"), QStringLiteral("TOKEN-1"));
        if (!stage.isEmpty())
            env.insert(QStringLiteral("MIROVANTI_STAGE"), stage);
        return env;
    }

    // Read when a reply goes out, so a test can change it between two calls to the same server.
    QByteArray answer = R"({"results": [{"ok": true}]})";
    int holdUntil = 1;
    QList<HttpRequest> requests;
    QList<HttpReply> held;
    // Declared last so that it is built after the fields its handler uses and destroyed before
    // them.
    LoopbackHttpServer server;
};

// Arguments go in unchecked, which lets the tests send steps that are missing, empty or of the
// wrong type.
Json browserCall(int id, const Json& arguments)
{
    return { { "jsonrpc", "2.0" }, { "id", id }, { "method", "tools/call" },
        { "params", { { "name", "browser" }, { "arguments", arguments } } } };
}

Json stepsOf(int count)
{
    // Starting from an explicit array makes a count of 0 give [] and not null.
    Json steps = Json::array();
    for (int i = 0; i < count; ++i)
        steps.push_back({ { "cmd", "url" } });
    return steps;
}

// The text of a tool result, and whether it is an error.
std::pair<std::string, bool> toolText(const std::optional<Json>& reply)
{
    // A reply that never came, or one with a JSON-RPC error in place of a result, yields this
    // fixed text instead of reading an empty optional. Tests that expect such an error read the
    // reply's error field themselves.
    if (!reply || !reply->contains("result"))
        return { "(no tool result)", false };
    const Json& result = (*reply)["result"];
    // Only the first content item is read, which is the text; images come after it.
    return { result["content"][0]["text"].get<std::string>(), result["isError"].get<bool>() };
}

// Writes the file through which the process can learn a new port and token. The pid is that of the
// test itself, so it names a process that is alive while the test runs. The function returns void
// because ASSERT_TRUE needs that.
void writeEndpoint(quint16 port, const char* token)
{
    ASSERT_TRUE(makePrivateFolder(AppPaths::support(QStringLiteral("mcp"))));
    writeFileAtomically(AppPaths::support(QStringLiteral("mcp/endpoint.json")),
        QByteArray::fromStdString(
            Json({ { "port", port }, { "token", token }, { "pid", QCoreApplication::applicationPid() } }).dump()));
}

// Four lines go in and two come out, for ids 1 and 2. The ping has no id, and [1] is not a request
// object, so neither may produce a line.
TEST(BrowserMCPProcess, AnswersTheHandshakeAndNothingElse)
{
    MCPProcess mcp({ QStringLiteral("--mcp-browser") });
    mcp.send(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})");
    mcp.send(R"({"jsonrpc":"2.0","method":"ping"})");
    mcp.send("[1]");
    mcp.send(R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})");
    // The process has to end first, since only then is there an exit code and a final count of
    // lines.
    ASSERT_TRUE(mcp.finish());
    EXPECT_EQ(mcp.exitCode(), 0);
    EXPECT_EQ(mcp.errors(), "[browser-mcp] browser MCP ready\n");
    ASSERT_EQ(mcp.lines.size(), 2);

    const Json initialized = Json::parse(mcp.lines[0].toStdString());
    EXPECT_EQ(initialized["id"], 1);
    EXPECT_EQ(initialized["result"]["protocolVersion"], "2024-11-05");
    EXPECT_EQ(initialized["result"]["serverInfo"]["name"], "browser");
    // Compared as a whole object, so an added capability fails here too.
    EXPECT_EQ(initialized["result"]["capabilities"], Json::parse(R"({"tools": {"listChanged": false}})"));
    EXPECT_TRUE(initialized["result"]["instructions"].get<std::string>().starts_with(
        "The browser the person is watching: a panel inside Mirovanti, beside the terminal this session is running "
        "in."));

    const Json listed = Json::parse(mcp.lines[1].toStdString());
    EXPECT_EQ(listed["id"], 2);
    ASSERT_EQ(listed["result"]["tools"].size(), 1u);
    const Json& tool = listed["result"]["tools"][0];
    EXPECT_EQ(tool["name"], "browser");
    EXPECT_EQ(tool["inputSchema"]["required"], Json::parse(R"(["steps"])"));
    // The same limit as in the refusal text "24 at most"; a change to it has to reach that test
    // and its batch of 25 as well.
    EXPECT_EQ(tool["inputSchema"]["properties"]["steps"]["maxItems"], 24);
    // A count of the command names, so adding or removing a command means changing this number.
    EXPECT_EQ(tool["inputSchema"]["properties"]["steps"]["items"]["properties"]["cmd"]["enum"].size(), 21u);
}

// Seven lines go in and four replies come out, for ids 1, "two", 4 and 5. The two lines without an
// id and the one that doesn't parse stay silent.
TEST(BrowserMCPProcess, VersionsAndUnknownMethods)
{
    MCPProcess mcp({ QStringLiteral("--mcp-browser") });
    mcp.send(R"({"jsonrpc":"2.0","id":1,"method":"initialize"})");
    // A protocol version that is a number counts as none given, and a text id must come back as
    // text.
    mcp.send(R"({"jsonrpc":"2.0","id":"two","method":"initialize","params":{"protocolVersion":7}})");
    mcp.send(R"({"jsonrpc":"2.0","method":"resources/list"})");
    // The closing brace is left off, so the line is not valid JSON and its id 3 must not show up
    // in any reply.
    mcp.send("{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"resources/list\"");
    mcp.send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
    mcp.send(R"({"jsonrpc":"2.0","id":4,"method":"resources/list"})");
    mcp.send(R"({"jsonrpc":"2.0","id":5,"method":"ping"})");
    ASSERT_TRUE(mcp.finish());
    ASSERT_EQ(mcp.lines.size(), 4);
    // With no usable version in the request the process names its own; in the handshake test the
    // requested 2024-11-05 is repeated back.
    EXPECT_EQ(Json::parse(mcp.lines[0].toStdString())["result"]["protocolVersion"], "2025-06-18");
    const Json second = Json::parse(mcp.lines[1].toStdString());
    EXPECT_EQ(second["id"], "two");
    EXPECT_EQ(second["result"]["protocolVersion"], "2025-06-18");
    EXPECT_EQ(Json::parse(mcp.lines[2].toStdString()),
        Json::parse(R"({"jsonrpc":"2.0","id":4,"error":{"code":-32601,"message":"unknown method: resources/list"}})"));
    EXPECT_EQ(Json::parse(mcp.lines[3].toStdString()), Json::parse(R"({"jsonrpc":"2.0","id":5,"result":{}})"));
}

// The fake app is running and reachable, so an empty request list at the end shows that the
// process refused the calls itself.
TEST(BrowserMCPProcess, RefusesBadCallsWithoutReachingTheApp)
{
    FakeControlServer app;
    MCPProcess mcp({ QStringLiteral("--mcp-browser") }, app.environment());
    mcp.send(browserCall(1, { { "steps", stepsOf(25) } }));
    mcp.send(browserCall(2, { { "steps", Json::array() } }));
    mcp.send(browserCall(3, Json::parse(R"({"steps": "open"})")));
    // The index in the message counts from 0: steps[0] is a valid object, and the number 1 after
    // it is steps[1].
    mcp.send(browserCall(4, Json::parse(R"({"steps": [{"cmd": "url"}, 1]})")));
    mcp.send(browserCall(5, Json::object()));
    // A wrong tool name gives a JSON-RPC error, while bad steps give a tool result with isError
    // set. A missing name, as in id 7, is reported as an empty one.
    mcp.send(R"({"jsonrpc":"2.0","id":6,"method":"tools/call","params":{"name":"shell","arguments":{}}})");
    mcp.send(R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{}})");

    const std::string stepsRequired = "steps required — an array of {\"cmd\": …} objects";
    // The std::string is spelled out so that both pairs have the same type.
    EXPECT_EQ(toolText(mcp.replyTo(1)), std::pair(std::string("too many steps — 24 at most"), true));
    // An empty list and a missing steps key get the same message.
    for (int id : { 2, 5 })
        EXPECT_EQ(toolText(mcp.replyTo(id)), std::pair(stepsRequired, true)) << id;
    EXPECT_EQ(toolText(mcp.replyTo(3)), std::pair(std::string("steps must be a list of objects — got a string"), true));
    EXPECT_EQ(toolText(mcp.replyTo(4)), std::pair(std::string("steps[1] must be an object — got a number"), true));
    EXPECT_EQ((*mcp.replyTo(6))["error"], Json::parse(R"({"code": -32602, "message": "unknown tool: shell"})"));
    EXPECT_EQ((*mcp.replyTo(7))["error"], Json::parse(R"({"code": -32602, "message": "unknown tool: "})"));
    // Checked last, when all seven calls have had their replies.
    EXPECT_TRUE(app.requests.isEmpty());
}

TEST(BrowserMCPProcess, ForwardsTheBatchAndReturnsScreenshotsAsImages)
{
    FakeControlServer app;
    app.answer
        = R"({"results": [{"ok": true, "png": "AAAA"}, {"error": "stale ref e2", "png": "BBBB"}], "url": "https://a.example/x"})";
    MCPProcess mcp({ QStringLiteral("--mcp-browser") }, app.environment(QStringLiteral("project:P")));
    // Three things to follow into the forwarded body: inline false becomes true for the
    // screenshot, tab is renamed _tab with its spaces kept, and stopOnError passes unchanged.
    mcp.send(browserCall(1,
        Json::parse(
            R"({"steps": [{"cmd": "screenshot", "inline": false}, {"cmd": "open", "url": "https://a.example/x"}],
                                            "tab": " a ", "stopOnError": false})")));
    const std::optional<Json> reply = mcp.replyTo(1);
    ASSERT_TRUE(reply);
    ASSERT_EQ(app.requests.size(), 1);
    // Refers into a list that grows with the next call, so it must not be used after that.
    const HttpRequest& request = app.requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/batch");
    EXPECT_EQ(request.header("x-mirovanti-token"), "TOKEN-1");
    EXPECT_EQ(request.header("x-mirovanti-stage"), "project:P");
    EXPECT_EQ(request.header("content-type"), "application/json");
    EXPECT_EQ(Json::parse(request.body.toStdString()),
        Json::parse(R"({"steps": [{"cmd": "screenshot", "inline": true}, {"cmd": "open", "url": "https://a.example/x"}],
                              "_tab": " a ", "stopOnError": false})"));

    const Json& result = (*reply)["result"];
    // One failed step is enough to mark the whole result as an error, yet both images are still
    // returned.
    EXPECT_EQ(result["isError"], true);
    ASSERT_EQ(result["content"].size(), 3u);
    // Compared as text, so key order and the lack of spaces count. Each png is replaced by a note,
    // and its data moves to an image item of its own, in the order of the results.
    EXPECT_EQ(result["content"][0]["text"],
        R"({"results":[{"image":"returned below","ok":true},{"error":"stale ref e2","image":"returned below"}],"url":"https://a.example/x"})");
    EXPECT_EQ(result["content"][1], Json::parse(R"({"type": "image", "data": "AAAA", "mimeType": "image/png"})"));
    EXPECT_EQ(result["content"][2], Json::parse(R"({"type": "image", "data": "BBBB", "mimeType": "image/png"})"));

    // A blank tab name is no name; an answer that is not JSON is said so.
    app.answer = "<html>busy</html>";
    mcp.send(browserCall(2, Json::parse(R"({"steps": [{"cmd": "url"}], "tab": "  "})")));
    EXPECT_EQ(
        toolText(mcp.replyTo(2)), std::pair(std::string("Mirovanti answered with something that wasn't JSON"), true));
    ASSERT_EQ(app.requests.size(), 2);
    // The _tab key is left out altogether here, unlike " a " above, which was sent on as it stood.
    EXPECT_EQ(Json::parse(app.requests[1].body.toStdString()), Json::parse(R"({"steps": [{"cmd": "url"}]})"));
}

// If the process waited for one answer before sending the next call, the second request would
// never arrive and the first would stay held.
TEST(BrowserMCPProcess, CallsRunAtTheSameTime)
{
    FakeControlServer app;
    app.holdUntil = 2; // the first call is answered only once the second has arrived
    MCPProcess mcp({ QStringLiteral("--mcp-browser") }, app.environment());
    mcp.send(browserCall(1, { { "steps", stepsOf(1) } }));
    mcp.send(browserCall(2, { { "steps", stepsOf(2) } }));
    EXPECT_EQ(toolText(mcp.replyTo(1)).second, false);
    EXPECT_EQ(toolText(mcp.replyTo(2)).second, false);
    EXPECT_EQ(app.requests.size(), 2);
}

TEST(BrowserMCPProcess, FindsTheAppAgainAfterItMoved)
{
    // Held by pointer so that it can be destroyed halfway through, while the process keeps running
    // with the old port and token in its environment.
    auto first = std::make_unique<FakeControlServer>();
    const QProcessEnvironment env = first->environment(QStringLiteral("browser"));
    MCPProcess mcp({ QStringLiteral("--mcp-browser") }, env);
    mcp.send(browserCall(1, { { "steps", stepsOf(1) } }));
    EXPECT_EQ(toolText(mcp.replyTo(1)).second, false);
    EXPECT_EQ(first->requests.size(), 1);

    // The app restarts on another port with another token and says so in its file.
    first.reset();
    FakeControlServer moved;
    // The new server is already listening at this point, so the port in the file is live before
    // the next call looks for it.
    writeEndpoint(moved.server.port(), "TOKEN-2");
    mcp.send(browserCall(2, { { "steps", stepsOf(1) } }));
    EXPECT_EQ(toolText(mcp.replyTo(2)).second, false);
    ASSERT_EQ(moved.requests.size(), 1);
    EXPECT_EQ(moved.requests[0].header("x-mirovanti-token"), "TOKEN-2");
    // The stage still comes from the environment, though the port and token now come from the
    // file.
    EXPECT_EQ(moved.requests[0].header("x-mirovanti-stage"), "browser");

    // Later calls go to it first: a file that now names a dead port changes nothing.
    QTcpServer released;
    // Listening without a port number lets the system pick a free one; closing again leaves a
    // number on which nothing listens.
    ASSERT_TRUE(released.listen(QHostAddress::LocalHost));
    const quint16 dead = released.serverPort();
    released.close();
    writeEndpoint(dead, "TOKEN-3");
    mcp.send(browserCall(3, { { "steps", stepsOf(1) } }));
    EXPECT_EQ(toolText(mcp.replyTo(3)).second, false);
    // Calls 2 and 3 both ended up here.
    EXPECT_EQ(moved.requests.size(), 2);
}

TEST(BrowserMCPProcess, UnreachableAppIsSaidSo)
{
    QTcpServer released;
    ASSERT_TRUE(released.listen(QHostAddress::LocalHost));
    const quint16 dead = released.serverPort();
    released.close();
    QProcessEnvironment env = test::mcpModeEnvironment();
    env.insert(QStringLiteral("MIROVANTI_PORT"), QString::number(dead));
    env.insert(QStringLiteral("MIROVANTI_TOKEN"), QStringLiteral("T"));
    MCPProcess mcp({ QStringLiteral("--mcp-browser") }, env);
    mcp.send(browserCall(1, { { "steps", stepsOf(1) } }));
    EXPECT_EQ(toolText(mcp.replyTo(1)), std::pair(std::string("could not reach Mirovanti: Connection refused"), true));
}

TEST(BrowserMCPProcess, NoAppAndNoDisplay)
{
    MCPProcess mcp({ QStringLiteral("--mcp-browser") });
    mcp.send(browserCall(1, { { "steps", stepsOf(1) } }));
    EXPECT_EQ(toolText(mcp.replyTo(1)),
        std::pair(std::string("Mirovanti isn't running, and couldn't be started — open it and try again."), true));
    // The error output is compared whole, so the process must have finished writing it.
    ASSERT_TRUE(mcp.finish());
    EXPECT_EQ(mcp.errors(), "[browser-mcp] browser MCP ready\n[browser-mcp] no display to open Mirovanti on\n");
}

TEST(BrowserMCPProcess, SessionThatDidNotEnableItGetsNoTools)
{
    FakeControlServer app;
    QProcessEnvironment env = app.environment();
    env.insert(QStringLiteral("MIROVANTI_MCP_SERVERS"), QStringLiteral("tasks"));
    MCPProcess off({ QStringLiteral("--mcp-browser"), QStringLiteral("--session-env") }, env);
    off.send(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})");
    off.send(browserCall(2, { { "steps", stepsOf(1) } }));
    // Listing tools in such a session succeeds with an empty list, while calling the tool is an
    // error.
    EXPECT_EQ((*off.replyTo(1))["result"]["tools"], Json::array());
    EXPECT_EQ((*off.replyTo(2))["error"]["message"], "mirovanti-browser is not enabled for this session");

    env.insert(QStringLiteral("MIROVANTI_MCP_SERVERS"), QStringLiteral("tasks,mirovanti-browser"));
    // A second process is needed because the first got its environment when it started. Only the
    // list differs, and the name is found as one entry among several split by commas.
    MCPProcess on({ QStringLiteral("--mcp-browser"), QStringLiteral("--session-env") }, env);
    on.send(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})");
    EXPECT_EQ((*on.replyTo(1))["result"]["tools"][0]["name"], "browser");
    // Covers both processes: the refused call was not forwarded, and listing the tools needs no
    // request to the app.
    EXPECT_TRUE(app.requests.isEmpty());
}

} // namespace
