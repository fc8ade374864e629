// The design-studio server's client of the app's design bridge.
#include "core/Design/DesignBridgeTransport.h"
#include "core/Design/DesignFiles.h"

#include "tests/core/Design/RecordingBridge.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;
using DesignBridgeTransport::Endpoint;

namespace {

class DesignBridgeClient : public ::testing::Test {
protected:
    QTemporaryDir folder;
    // Must stay below the folder member: members are initialised in declaration order, and this
    // path is built from the folder.
    QString endpointFile = folder.filePath(QStringLiteral("bridge.json"));
    void writeEndpoint(const QByteArray& json)
    {
        // Opening with WriteOnly truncates, so each call replaces the previous endpoint. The file
        // is closed when this function returns, which flushes the bytes before a test resolves
        // them. A failed ASSERT only leaves this helper, and the calling test runs on.
        QFile file(endpointFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
    }
    // Turns a thrown Failure into its message so that tests can compare sentences. The fixed text
    // in brackets marks an action that returned normally; any other exception type passes through
    // and fails the test.
    static QString failureOf(const std::function<void()>& action)
    {
        try {
            action();
        } catch (const DesignBridgeTransport::Failure& failure) {
            return failure.message();
        }
        return QStringLiteral("(no failure)");
    }
};

// A process id that is certainly gone: one that has ended and been reaped.
qint64 endedProcess()
{
    QProcess process;
    process.start(QStringLiteral("true"), {});
    process.waitForFinished();
    return process.processId() ? process.processId() : 999999;
}

TEST_F(DesignBridgeClient, TheEndpointFileNamesALiveAppOrNothing)
{
    // The test's own process is certainly running, so its id serves as the live app.
    const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid());
    struct Case {
        QByteArray json;
        std::optional<Endpoint> endpoint;
    };
    // The port may be written as 4100.0 but not as the string "4100", and neither port 0 nor an
    // empty token names an endpoint. A pid is optional: missing or not a number, it does not stop
    // the endpoint from resolving.
    const std::vector<Case> cases {
        {R"({"port":4100,"token":"t","pid":)" + pid + "}", Endpoint {4100, "t", {}, false}},
        {R"({"port":4100.0,"token":"t"})", Endpoint {4100, "t", {}, false}},
        {R"({"port":4100,"token":"t","pid":"gone"})", Endpoint {4100, "t", {}, false}},
        {R"({"port":0,"token":"t"})", std::nullopt},
        {R"({"port":4100,"token":""})", std::nullopt},
        {R"({"port":"4100","token":"t"})", std::nullopt},
        {R"({"port":4100,"token":"t","pid":)" + QByteArray::number(endedProcess()) + "}", std::nullopt},
        {R"([4100])", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const Case& c : cases) {
        writeEndpoint(c.json);
        EXPECT_EQ(DesignBridgeTransport::resolve(endpointFile, {}), c.endpoint) << c.json.toStdString();
    }
    EXPECT_FALSE(DesignBridgeTransport::resolve(folder.filePath(QStringLiteral("missing.json")), {}));
}

TEST_F(DesignBridgeClient, ARemoteHostNamesTheEndpointInItsEnvironmentAndTheFirstSetVariableDecides)
{
    // The file holds a usable local endpoint throughout, so a remote case that expects nothing
    // also proves that there is no fallback to the file. Only the last case, where the remote
    // variable is "yes" and not "1", reads it.
    writeEndpoint(R"({"port":4100,"token":"t"})");
    struct Case {
        Environment environment;
        std::optional<Endpoint> endpoint;
    };
    // A variable that is set decides even when its value is useless: port "abc" is not passed over
    // for the 4000 behind it, and an empty token is not passed over for "k". Port and token are
    // looked up separately, so they may come from differently prefixed variables, and "+5001"
    // reads as 5001.
    const std::vector<Case> cases {
        {{{"MIROVANTI_DESIGN_REMOTE", "1"}, {"MIROVANTI_PORT", "5000"}, {"MIROVANTI_TOKEN", "k"}, {"MIROVANTI_STAGE", "s"}},
         Endpoint {5000, "k", "s", true}},
        {{{"MIROVANTI_DESIGN_REMOTE", "1"}, {"BRISENTA_PORT", "+5001"}, {"QELMAR_TOKEN", "k"}}, Endpoint {5001, "k", "", true}},
        {{{"MIROVANTI_DESIGN_REMOTE", "1"}, {"MIROVANTI_PORT", "abc"}, {"BRISENTA_PORT", "4000"}, {"MIROVANTI_TOKEN", "k"}},
         std::nullopt},
        {{{"MIROVANTI_DESIGN_REMOTE", "1"}, {"MIROVANTI_PORT", "5000"}, {"MIROVANTI_TOKEN", ""}, {"BRISENTA_TOKEN", "k"}},
         std::nullopt},
        {{{"MIROVANTI_DESIGN_REMOTE", "1"}, {"MIROVANTI_PORT", "-3"}, {"MIROVANTI_TOKEN", "k"}}, std::nullopt},
        {{{"MIROVANTI_DESIGN_REMOTE", "yes"}, {"MIROVANTI_PORT", "5000"}, {"MIROVANTI_TOKEN", "k"}}, Endpoint {4100, "t", {}, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DesignBridgeTransport::resolve(endpointFile, c.environment), c.endpoint)
            << c.environment.keys().join(u',').toStdString();
}

TEST_F(DesignBridgeClient, RepliesAndFailuresBecomeTheirSentences)
{
    struct Case {
        int status;
        QByteArray body;
        QString failure; // empty: the reply comes back
    };
    // The status decides between reply and failure, not the error key: a 500 gives its error text,
    // or the general sentence when it has none, while a 200 holding an error comes back as an
    // ordinary reply. An array or an empty body under 200 counts as invalid JSON.
    const std::vector<Case> cases {
        {500, R"({"error":"x"})", "x"},
        {500, "{}", DesignBridgeTransport::unavailable},
        {200, "[]", "Design bridge returned invalid JSON"},
        {200, "", "Design bridge returned invalid JSON"},
        {200, R"({"error":"unauthorized"})", {}},
        {200, R"({"path":"p"})", {}},
    };
    for (const Case& c : cases) {
        test::RecordingBridge bridge(c.status, c.body);
        const Endpoint endpoint {bridge.port(), "tok", {}, false};
        if (c.failure.isEmpty()) {
            const Json reply = DesignBridgeTransport::post({{"root", "/r"}}, QStringLiteral("shot"), endpoint, 30);
            EXPECT_EQ(reply, Json::parse(c.body.toStdString()));
        } else {
            EXPECT_EQ(failureOf([&] { DesignBridgeTransport::post(Json::object(), QStringLiteral("shot"), endpoint, 30); }),
                      c.failure)
                << c.body.toStdString();
        }
    }
    // Nobody listening.
    int closedPort = 0;
    {
        // The bridge lives only inside this block. It supplies a port number that was really in
        // use and gives it up on destruction, so the post below finds no listener.
        test::RecordingBridge gone(200, "{}");
        closedPort = gone.port();
    }
    EXPECT_EQ(failureOf([&] { DesignBridgeTransport::post(Json::object(), QStringLiteral("pick"), {closedPort, "t", {}, false}, 30); }),
              DesignBridgeTransport::unavailable);
}

TEST_F(DesignBridgeClient, ALocalPostGoesToTheRouteWithTheTokenAndTheBodyUnchanged)
{
    test::RecordingBridge bridge(200, "{}");
    DesignBridgeTransport::post({{"root", "/r"}, {"width", 390}}, QStringLiteral("team/job"), {bridge.port(), "tok", {}, false}, 30);
    // An ASSERT, because front() on an empty list would be undefined behaviour.
    ASSERT_EQ(bridge.requests().size(), 1);
    const auto request = bridge.requests().front();
    EXPECT_TRUE(request.head.startsWith("POST /team/job HTTP/1.1\r\n")) << request.head.toStdString();
    EXPECT_TRUE(request.head.contains("\r\nX-Mirovanti-Token: tok"));
    EXPECT_TRUE(request.head.contains("\r\nContent-Type: application/json"));
    EXPECT_FALSE(request.head.contains("X-Mirovanti-Stage"));
    // Parsed before comparing, so key order and spacing in the sent text do not matter.
    EXPECT_EQ(Json::parse(request.body.toStdString()), (Json {{"root", "/r"}, {"width", 390}}));
}

TEST_F(DesignBridgeClient, ARemotePostGoesThroughTheRelayWithItsStageAndTheDesignsID)
{
    const QString root = folder.filePath(QStringLiteral("design"));
    // The id in design.json wins over the caller's: "old" goes in below and "D-1" arrives at the
    // bridge.
    DesignFiles(root).write(R"({"id":"D-1","name":"x"})", QStringLiteral("design.json"));
    test::RecordingBridge bridge(200, "{}");
    DesignBridgeTransport::post({{"root", root.toStdString()}, {"designID", "old"}}, QStringLiteral("shot"),
                                {bridge.port(), "tok", "stage-7", true}, 30);
    const auto request = bridge.requests().front();
    EXPECT_TRUE(request.head.startsWith("POST /bridge/design/shot HTTP/1.1\r\n"));
    EXPECT_TRUE(request.head.contains("\r\nX-Mirovanti-Stage: stage-7"));
    // The stage travels three times: in the header, as stage and as workProjectID.
    EXPECT_EQ(Json::parse(request.body.toStdString()),
              (Json {{"root", root.toStdString()}, {"designID", "D-1"}, {"stage", "stage-7"}, {"workProjectID", "stage-7"}}));

    // With no id in design.json the caller's designID is dropped, not forwarded. An empty stage
    // still appears in the body under both keys, but its header is left out.
    DesignFiles(root).write(R"({"name":"no id"})", QStringLiteral("design.json"));
    DesignBridgeTransport::post({{"root", root.toStdString()}, {"designID", "old"}}, QStringLiteral("shot"),
                                {bridge.port(), "tok", "", true}, 30);
    EXPECT_EQ(Json::parse(bridge.requests().back().body.toStdString()),
              (Json {{"root", root.toStdString()}, {"stage", ""}, {"workProjectID", ""}}));
    EXPECT_FALSE(bridge.requests().back().head.contains("X-Mirovanti-Stage"));
}

TEST_F(DesignBridgeClient, ASilentBridgeEndsInTheTimeOutSentenceInWholeSeconds)
{
    EXPECT_EQ(DesignBridgeTransport::timeoutText(12.7), QStringLiteral("Design bridge did not reply within 12 s"));
    EXPECT_EQ(DesignBridgeTransport::timeoutText(30), QStringLiteral("Design bridge did not reply within 30 s"));
    // The null array makes this bridge stay silent, whereas the "" body in the reply table is
    // empty but not null and does arrive as a reply.
    test::RecordingBridge silent(200, QByteArray());
    // The wait of 0.3 s is cut to whole seconds like 12.7 above, hence "within 0 s".
    EXPECT_EQ(failureOf([&] { DesignBridgeTransport::post(Json::object(), QStringLiteral("shot"), {silent.port(), "t", {}, false}, 0.3); }),
              QStringLiteral("Design bridge did not reply within 0 s"));
}

} // namespace
