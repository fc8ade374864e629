// The canvas design server: its tools answered in process, its wire spoken
// to in a spawned `mirovanti --mcp-design`, its picks posted to a bridge
// stand-in on the loopback address.

#include "core/Brisenta/BrisentaDesignMCP.h"

#include "core/Brisenta/BrisentaIndex.h"
#include "core/Models/AppPaths.h"
#include "tests/core/Brisenta/CanvasFolderFixture.h"
#include "tests/support/MCPProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Checks the design server at three depths: tool calls answered in process, picks posted to a
// socket that plays the app, and a spawned server spoken to on its pipes or through a client SDK.
// Files carry the shared state: captures and the index lie under design(), while a running app is
// announced by an endpoint file at the support path. A pick test therefore opens its socket first,
// writes the port into that file and then calls the tool. The fixture removes the file afterwards,
// so that no later test finds a dead endpoint.
const QByteArray shotPng = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray("canvas-shot");

// A listening loopback socket that answers one request with `answer` (when
// given) and keeps what it was sent.
class PickBridgeStandIn {
public:
    explicit PickBridgeStandIn(std::optional<QByteArray> answer)
    {
        // SOCK_CLOEXEC keeps programs started by the test from inheriting the socket and holding
        // the port open.
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Zeroed, so the port is 0 and the system picks a free one when the socket is bound.
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_socket, 4);
        // Reads back the port the system chose. It comes in network byte order, hence ntohs below.
        socklen_t length = sizeof address;
        ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        // The socket is already listening, so a client that connects before the thread reaches
        // accept waits in the queue. Without an answer no thread starts, and a connection stays
        // queued for wasConnected to find. The body is copied into the thread because the
        // constructor's argument does not outlive it.
        if (answer)
            m_thread = std::thread([this, body = *answer] { serve(body); });
    }
    ~PickBridgeStandIn()
    {
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_socket);
    }
    int port() const { return m_port; }
    // Whether a connection is waiting that nobody took.
    bool wasConnected()
    {
        ::fcntl(m_socket, F_SETFL, O_NONBLOCK);
        // The socket is non-blocking by now, so an empty queue gives -1 at once instead of a wait.
        // A connection that is found is taken off the queue, so a second call would not report it
        // again.
        const int connection = ::accept(m_socket, nullptr, nullptr);
        if (connection >= 0)
            ::close(connection);
        return connection >= 0;
    }
    // Filled on the serving thread and complete before the reply is written, so read it after the
    // tool call has returned.
    QByteArray received;

private:
    void serve(const QByteArray& body)
    {
        const int connection = ::accept(m_socket, nullptr, nullptr);
        char buffer[65536];
        // A request can arrive in several pieces, so reading goes on until the head and the
        // announced body are both there. Waiting for the end of the stream instead would hang, as
        // the client keeps its side open for the answer.
        for (;;) {
            const ssize_t n = ::read(connection, buffer, sizeof buffer);
            if (n <= 0)
                break;
            received.append(buffer, n);
            const qsizetype head = received.indexOf("\r\n\r\n");
            if (head >= 0) {
                const qsizetype lengthAt = received.toLower().indexOf("content-length:");
                // "content-length:" has 15 characters, so the slice runs from behind the colon to
                // the line's CR: "Content-Length: 20" gives " 20", trimmed to 20. Lowercasing
                // changes no offsets, so a position found in the lowered copy holds in the
                // original.
                const qsizetype length = received.mid(lengthAt + 15, received.indexOf('\r', lengthAt) - lengthAt - 15)
                                             .trimmed()
                                             .toLongLong();
                // The 4 is the blank line's CRLF pair: with head at 100 and a length of 20, the
                // request is whole at 124 bytes.
                if (received.size() >= head + 4 + length)
                    break;
            }
        }
        const QByteArray reply
            = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        ::write(connection, reply.constData(), reply.size());
        ::close(connection);
    }

    int m_socket = -1;
    int m_port = 0;
    // Stays unstarted when there is no answer, which is what joinable tells the destructor.
    std::thread m_thread;
};

class BrisentaDesignMCPTest : public CanvasFolderFixture {
protected:
    ~BrisentaDesignMCPTest() override { QFile::remove(endpointFile()); }

    static QString endpointFile() { return AppPaths::support(QStringLiteral("mcp/design-endpoint.json")); }
    static void putEndpoint(const Json& endpoint) { put(endpointFile(), dumpJson(endpoint)); }

    Json call(const char* tool, const Json& arguments)
    {
        // A new server is built for each call, so what one call finds on disk is not carried to
        // the next through this helper.
        const auto reply = BrisentaDesignMCP::server(design()).answer({ { "jsonrpc", "2.0" }, { "id", 1 },
            { "method", "tools/call" }, { "params", { { "name", tool }, { "arguments", arguments } } } });
        // A missing reply and a protocol error both come back as a null Json, since neither has a
        // result. A tool's own failure does have one, marked with isError.
        return reply ? reply->value("result", Json()) : Json();
    }
    Json call(const char* tool, const char* arguments) { return call(tool, Json::parse(arguments)); }
    static QString textOf(const Json& result) { return MCPProcess::resultText(result); }
    // An absent flag counts as success here. The tests of spawned servers use true as the default
    // instead, so there the flag has to be present.
    static bool isError(const Json& result) { return result.value("isError", false); }

    static pid_t endedProcess()
    {
        const pid_t child = ::fork();
        // _exit skips the exit handlers and stream flushing the child copied from the test
        // process.
        if (child == 0)
            ::_exit(0);
        ::waitpid(child, nullptr, 0);
        // The wait has reaped the child, so its pid no longer names a process. Unreaped, it would
        // remain a zombie that still looks alive to a probe.
        return child;
    }

    const Json twoOptions
        = Json::parse(R"({"title":"Which hero?","options":[{"id":"a","label":"Calm"},{"id":"b"  ,"label":"Bold"}]})");
};

} // namespace

TEST_F(BrisentaDesignMCPTest, ShotsComeBackAsTheirBytesAtTheWidthThatExists)
{
    put(design() + QStringLiteral("/_design/.shots/sign-in@768.png"), shotPng);
    // No width is given, so the one capture there is gets used and its width is read from the file
    // name. The .tsx suffix is dropped before the lookup.
    const Json result = call("design_shot", R"({"artboard":"sign-in.tsx"})");
    EXPECT_FALSE(isError(result));
    EXPECT_EQ(textOf(result), QStringLiteral("sign-in at 768px."));
    // The first content item is the sentence, the second the file's bytes in base64.
    EXPECT_EQ(result["content"][1],
        Json::parse(R"({"type":"image","mimeType":"image/png","data":")" + shotPng.toBase64().toStdString() + "\"}"));

    put(design() + QStringLiteral("/_design/.shots/menu@1200.png"), shotPng);
    // No 390 capture exists yet, so the 1200 one is returned and the sentence names the width
    // really shown. Once the 390 file is written, the same call returns that.
    EXPECT_EQ(textOf(call("design_shot", R"({"artboard":"menu","width":390})")), QStringLiteral("menu at 1200px."));
    put(design() + QStringLiteral("/_design/.shots/menu@390.png"), shotPng);
    EXPECT_EQ(textOf(call("design_shot", R"({"artboard":"menu","width":390})")), QStringLiteral("menu at 390px."));
    EXPECT_EQ(textOf(call("design_shot", R"({"artboard":"menu","width":"390"})")),
        QStringLiteral("width must be a whole number — got a string"))
        << "a width in words is refused";
}

TEST_F(BrisentaDesignMCPTest, AShotNameMustBeAnArtboardName)
{
    // One name for each way to fail: a path upwards, a space, a slash, a letter outside ASCII, and
    // 121 characters.
    const std::string longName(121, 'a');
    for (const std::string& name :
        { std::string("../x"), std::string("a b"), std::string("a/b"), std::string("\u00e9"), longName }) {
        const Json result = call("design_shot", Json { { "artboard", name } });
        EXPECT_TRUE(isError(result)) << name;
        EXPECT_EQ(textOf(result), QStringLiteral("invalid artboard name: ") + QString::fromStdString(name));
    }
    // The message quotes the name as it was given, with the suffix that a valid name would lose.
    EXPECT_EQ(
        textOf(call("design_shot", R"({"artboard":"../x.tsx"})")), QStringLiteral("invalid artboard name: ../x.tsx"));
    EXPECT_EQ(textOf(call("design_shot", R"({"artboard":7})")), QStringLiteral("artboard must be a string — got a number"));
    // An explicit null is treated as a missing argument, not as one of the wrong type.
    EXPECT_EQ(textOf(call("design_shot", R"({"artboard":null})")), QStringLiteral("artboard is required"));
    const Json none = call("design_shot", R"({"artboard":"home"})");
    EXPECT_TRUE(isError(none));
    EXPECT_EQ(textOf(none),
        QStringLiteral("The canvas has not rendered home yet \u2014 no capture in ") + design()
            + QStringLiteral("/_design/.shots. It writes one a couple of seconds after the artboard changes, so edit "
                             "the file and try "
                             "again, or carry on without the picture."));
}

TEST_F(BrisentaDesignMCPTest, SearchReadsTheMemoryTheCanvasBuilt)
{
    const Json unindexed = call("design_search", R"({"query":"hero"})");
    EXPECT_TRUE(isError(unindexed));
    EXPECT_EQ(textOf(unindexed),
        QStringLiteral("The canvas has not been indexed yet \u2014 no memory at ") + design()
            + QStringLiteral("/_design/.index/memory.db. Read the files under ") + design()
            + QStringLiteral(" directly for now."));
    // Searching must not create the folder or an empty database, or the next search would take the
    // canvas for indexed.
    EXPECT_FALSE(QFileInfo::exists(design())) << "nothing made";

    // 25 matching boards are more than the largest limit of 20, so the cap shows in the count.
    for (int i = 0; i < 25; ++i)
        put(design() + QStringLiteral("/Board%1.tsx").arg(i),
            "{/* \xe2\x94\x80 Hero \xe2\x94\x80 */}\n<h1>hero</h1>\n");
    BrisentaIndex().rebuild(design());
    const auto hitsFor = [&](const char* arguments) {
        // This separator stands once in the heading of each artboard hit, so counting it counts
        // the hits.
        return textOf(call("design_search", arguments)).count(QStringLiteral(" \u2014 artboard \u00b7 "));
    };
    // Limits outside the range are moved to its nearest end, not refused: 0 becomes 1 and 50
    // becomes 20. Without a limit there are 8 hits.
    EXPECT_EQ(hitsFor(R"({"query":"hero","limit":0})"), 1);
    EXPECT_EQ(hitsFor(R"({"query":"hero","limit":50})"), 20);
    EXPECT_EQ(textOf(call("design_search", R"({"query":"hero","limit":"5"})")),
        QStringLiteral("limit must be a whole number — got a string"));
    EXPECT_EQ(hitsFor(R"({"query":"hero"})"), 8);
    EXPECT_TRUE(textOf(call("design_search", R"({"query":"hero","limit":1})")).startsWith(QStringLiteral("Board")));
    EXPECT_EQ(
        textOf(call("design_search", R"({"query":"a, b"})")), QStringLiteral("Nothing in the canvas matches a, b."));
    // The \t is a JSON escape, so the query is whitespace alone and is treated like a missing one.
    EXPECT_EQ(textOf(call("design_search", R"({"query":" \t "})")), QStringLiteral("query is required"));
    EXPECT_EQ(textOf(call("design_search", R"({})")), QStringLiteral("query is required"));
}

TEST_F(BrisentaDesignMCPTest, AHitShowsItsPathOnlyWhenThereIsOneAndAShortBody)
{
    // With an empty path the separator dot goes as well, and the body is trimmed.
    EXPECT_EQ((BrisentaDesignMCP::Hit { "brief", "Project brief", "", "  calm  " }).rendered(),
        QStringLiteral("Project brief \u2014 brief\ncalm"));
    // 601 characters are cut to 600 and an ellipsis; the next case shows that exactly 600 stay
    // whole.
    EXPECT_EQ((BrisentaDesignMCP::Hit { "artboard", "Home \u2014 Hero", "Home.tsx", QString(601, QLatin1Char('x')) })
                  .rendered(),
        QStringLiteral("Home \u2014 Hero \u2014 artboard \u00b7 Home.tsx\n") + QString(600, QLatin1Char('x'))
            + QStringLiteral("\u2026"));
    EXPECT_EQ((BrisentaDesignMCP::Hit { "artboard", "T", "p", QString(600, QLatin1Char('x')) }).rendered(),
        QStringLiteral("T \u2014 artboard \u00b7 p\n") + QString(600, QLatin1Char('x')));
}

TEST_F(BrisentaDesignMCPTest, APickNeedsTwoToEightOptionsWithIdsAndLabels)
{
    // A wrong type is reported with the item's index, and so is a missing label, while a blank id
    // or label gets one general sentence. Blank means empty after trimming, so "\n" counts too.
    // Both ends of the 2 to 8 range are passed by one.
    const struct {
        const char* arguments;
        const char* sentence;
    } cases[] = {
        { R"({"options":[{"id":"a","label":"A"}]})", "options must hold from 2 to 8 items — got 1" },
        { R"({"options":[1,2]})", "options[0] must be an object — got a number" },
        { R"({"options":"ab"})", "options must be a list of objects — got a string" },
        { R"({"options":[{"id":"1","label":"x"},{"id":"2","label":"x"},{"id":"3","label":"x"},{"id":"4","label":"x"},
            {"id":"5","label":"x"},{"id":"6","label":"x"},{"id":"7","label":"x"},{"id":"8","label":"x"},{"id":"9","label":"x"}]})",
            "options must hold from 2 to 8 items — got 9" },
        { R"({"options":[{"id":"   ","label":"A"},{"id":"b","label":"B"}]})",
            "every option needs a non-empty id and label" },
        { R"({"options":[{"id":"a","label":"\n"},{"id":"b","label":"B"}]})",
            "every option needs a non-empty id and label" },
        { R"({"options":[{"id":"a"},{"id":"b","label":"B"}]})", "options[0].label is required" },
    };
    for (const auto& c : cases) {
        // No endpoint file exists in this test, so these sentences also show that the options are
        // checked before the app is looked for.
        const Json result = call("design_pick", c.arguments);
        EXPECT_TRUE(isError(result)) << c.arguments;
        EXPECT_EQ(textOf(result), QString::fromUtf8(c.sentence)) << c.arguments;
    }
}

TEST_F(BrisentaDesignMCPTest, WithoutARunningAppThePickIsNeverSent)
{
    const QString notRunning = QStringLiteral(
        "The canvas isn't open \u2014 Mirovanti isn't running, so there is nowhere to put the cards. List the "
        "candidates "
        "in the conversation and ask which one they want, or ask them to open the canvas and try again.");
    EXPECT_EQ(textOf(call("design_pick", twoOptions)), notRunning) << "no endpoint file";

    PickBridgeStandIn listening(std::nullopt);
    // The port does accept connections, so the pid of an ended process is the one sign that the
    // app is gone.
    putEndpoint({ { "app", "Mirovanti" }, { "pid", endedProcess() }, { "port", listening.port() }, { "token", "T" } });
    const Json result = call("design_pick", twoOptions);
    EXPECT_TRUE(isError(result));
    EXPECT_EQ(textOf(result), notRunning);
    EXPECT_FALSE(listening.wasConnected());

    // In turn: not an object, port 0, an empty token, and a port given as a string.
    for (const char* endpoint :
        { "[1]", R"({"port":0,"token":"T"})", R"({"port":1234,"token":""})", R"({"port":"1234","token":"T"})" }) {
        put(endpointFile(), endpoint);
        EXPECT_FALSE(BrisentaDesignMCP::bridge()) << endpoint;
    }
    putEndpoint({ { "port", 1234 }, { "token", "T" }, { "pid", "not a number" } });
    EXPECT_TRUE(BrisentaDesignMCP::bridge()) << "a pid that is not a number is not probed";
}

TEST_F(BrisentaDesignMCPTest, APickIsPostedWithTheTokenAndTheAnswerRead)
{
    PickBridgeStandIn bridge(QByteArray(R"({"outcome":"chose","id":"b"})"));
    // The test's own pid is certain to be running, so the endpoint passes the process check.
    putEndpoint(
        { { "app", "Mirovanti" }, { "pid", int(::getpid()) }, { "port", bridge.port() }, { "token", "SECRET" } });
    const Json result = call("design_pick", twoOptions);
    EXPECT_FALSE(isError(result));
    // The answer carries no label, so the id is repeated; the label "Bold" from the options sent
    // is not looked up.
    EXPECT_EQ(textOf(result), QStringLiteral("They chose b \u2014 b."));
    EXPECT_TRUE(bridge.received.startsWith("POST /pick HTTP/1.1\r\n")) << bridge.received.toStdString();
    EXPECT_TRUE(bridge.received.contains("\r\nX-Mirovanti-Token: SECRET\r\n"));
    const QByteArray body = bridge.received.mid(bridge.received.indexOf("\r\n\r\n") + 4);
    // Comparing parsed values leaves key order and spacing out of it.
    EXPECT_EQ(Json::parse(body.toStdString()),
        Json::parse(R"({"title":"Which hero?","options":[{"id":"a","label":"Calm"},{"id":"b","label":"Bold"}]})"));
}

TEST_F(BrisentaDesignMCPTest, TheBridgesAnswerBecomesASentence)
{
    const char* const askInWords = " Nothing was chosen. Ask them in words which direction they want \u2014 do not "
                                   "assume one and start building.";
    // The three endings without a choice carry the added instruction. An error's text is passed on
    // as it came, and an unknown outcome gets a sentence of its own.
    const struct {
        const char* answer;
        QString sentence;
    } cases[] = {
        { R"({"outcome":"chose","id":"b","label":"Bold"})", QStringLiteral("They chose b \u2014 Bold.") },
        { R"({"outcome":"chose","id":"b"})", QStringLiteral("They chose b \u2014 b.") },
        { R"({"outcome":"cancelled"})", QStringLiteral("They dismissed the picker without choosing.") + askInWords },
        { R"({"outcome":"timedOut"})",
            QStringLiteral("Nobody answered the picker and it closed itself.") + askInWords },
        { R"({"outcome":"superseded"})",
            QStringLiteral("A later pick replaced this one before it was answered.") + askInWords },
        { R"({"error":"unauthorized"})", QStringLiteral("unauthorized") },
        { R"({"outcome":"x"})", QStringLiteral("The canvas answered with nothing usable.") },
    };
    for (const auto& c : cases)
        EXPECT_EQ(BrisentaDesignMCP::read(Json::parse(c.answer)), c.sentence) << c.answer;
}

TEST_F(BrisentaDesignMCPTest, TheServerSpeaksMcpOnItsPipes)
{
    MCPProcess server({ QStringLiteral("--mcp-design"), QStringLiteral("--project"), root() });
    // These three lines get no reply and must not end the server, which still has to answer what
    // follows.
    server.send("   ");
    server.send("[1]");
    server.send("{broken");
    server.send(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})");
    // Without a requested protocol version the server names its own default, whereas the request
    // before gets back the version it asked for.
    server.send(R"({"jsonrpc":"2.0","id":2,"method":"initialize"})");
    // Without an id this is a notification, which JSON-RPC leaves unanswered even when the method
    // is unknown.
    server.send(R"({"jsonrpc":"2.0","method":"x"})");
    server.send(R"({"jsonrpc":"2.0","id":3,"method":"x"})");
    server.send(R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"x"}})");
    server.send(R"({"jsonrpc":"2.0","id":5,"method":"tools/list"})");
    const auto first = server.replyTo(1);
    ASSERT_TRUE(first);
    EXPECT_EQ((*first)["result"]["protocolVersion"], "2024-11-05");
    EXPECT_EQ((*first)["result"]["serverInfo"]["name"], "design");
    EXPECT_EQ((*server.replyTo(2))["result"]["protocolVersion"], "2025-06-18");
    // -32601 is JSON-RPC's code for an unknown method. An unknown tool is a bad parameter of a
    // known method, hence -32602 below.
    EXPECT_EQ((*server.replyTo(3))["error"], Json::parse(R"({"code":-32601,"message":"unknown method: x"})"));
    EXPECT_EQ((*server.replyTo(4))["error"], Json::parse(R"({"code":-32602,"message":"unknown tool: x"})"));
    const Json tools = (*server.replyTo(5))["result"]["tools"];
    ASSERT_EQ(tools.size(), 3u);
    EXPECT_EQ(tools[0]["name"], "design_shot");
    EXPECT_EQ(tools[1]["name"], "design_search");
    EXPECT_EQ(tools[2]["name"], "design_pick");
    EXPECT_EQ(tools[0]["inputSchema"], Json::parse(R"({"type":"object","required":["artboard"],"properties":{
        "artboard":{"type":"string","description":"Artboard name without the .tsx, e.g. sign-in"},
        "width":{"type":"integer","description":"Render width: 1200 desktop, 768 tablet, 390 phone. Defaults to the widest capture there is"}}})"));
    EXPECT_EQ(tools[2]["inputSchema"]["properties"]["options"]["items"]["required"], Json::parse(R"(["id","label"])"));
    // The advertised bounds match the ones design_pick enforces itself.
    EXPECT_EQ(tools[2]["inputSchema"]["properties"]["options"]["minItems"], 2);
    EXPECT_EQ(tools[2]["inputSchema"]["properties"]["options"]["maxItems"], 8);
    ASSERT_TRUE(server.finish());
    EXPECT_EQ(server.exitCode(), 0);
    // Counted after the server has ended, so a late reply would show up: nine lines were sent, and
    // four of them get no answer.
    EXPECT_EQ(server.lines.size(), 5) << "nothing for the notification, the blank and the broken lines";
    // The whole error stream is compared, so the unreadable lines must leave no message there
    // either.
    EXPECT_EQ(server.errors(),
        (QStringLiteral("[design-mcp] design MCP ready \u2014 ") + design() + QLatin1Char('\n')).toUtf8());
}

TEST_F(BrisentaDesignMCPTest, WithoutAProjectTheWorkingFolderIsTheRoot)
{
    // The last argument is the folder the process starts in, which here replaces --project.
    MCPProcess server({ QStringLiteral("--mcp-design") }, mcpModeEnvironment(), root());
    ASSERT_TRUE(server.finish());
    EXPECT_EQ(server.errors(),
        (QStringLiteral("[design-mcp] design MCP ready \u2014 ") + design() + QLatin1Char('\n')).toUtf8());
}

TEST_F(BrisentaDesignMCPTest, TheOfficialClientListsTheToolsAndSeesAShot)
{
    put(design() + QStringLiteral("/_design/.shots/home@1200.png"), shotPng);
    const MCPSDKClientRun run = runMCPSDKClient({ QStringLiteral("--mcp-design"), QStringLiteral("--project"), root() },
        QStringLiteral(R"({"name":"design_shot","arguments":{"artboard":"home"}})"));
    // Handled before the report is asserted, so that a machine without the client's prerequisites
    // is not counted as a failure.
    if (!run.skipped.empty())
        SKIP_MISSING(run.skipped);
    ASSERT_TRUE(run.report) << run.failure;
    const Json& report = *run.report;
    EXPECT_EQ(report.at("server").at("name"), "design");
    QStringList names;
    for (const Json& tool : report.at("tools"))
        names << QString::fromStdString(tool.at("name"));
    // The lists are compared in order, so moving a tool in the server's list breaks this test.
    EXPECT_EQ(names, QStringList({ "design_shot", "design_search", "design_pick" }));
    const Json& shot = report.at("call");
    EXPECT_EQ(shot.value("isError", true), false);
    EXPECT_EQ(MCPProcess::resultText(shot), QStringLiteral("home at 1200px."));
    EXPECT_EQ(shot.at("content").at(1),
        Json::parse(R"({"type":"image","mimeType":"image/png","data":")" + shotPng.toBase64().toStdString() + "\"}"));
}
