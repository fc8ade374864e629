// The design bridge over plain sockets: its endpoint file, the token, the
// framing of requests and replies, and the shot and pick routes.
#include "app/Design/DesignPicker.h"
#include "app/Design/DesignShots.h"
#include "app/Design/DesignStudioBridge.h"
#include "core/Design/DesignFiles.h"
#include "tests/support/RawHttpClient.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Talks to a running bridge as an outside client would, with hand-written HTTP bytes, and compares
// whole replies byte for byte. The fixture wires the shot and pick routes to a real shot store and
// picker, starts the bridge, and builds requests that carry its token. A request passes the token
// check first, then the lookup of its route, then the route's own checks of the body. Failures of
// those steps come back as status 200 with an error in the JSON, which is why one reply builder
// serves both outcomes; only bad framing is handled differently.
QByteArray bridgeReply(const QByteArray& body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\nConnection: close\r\n\r\n" + body;
}

struct DesignStudioBridgeTest : ::testing::Test {
    QTemporaryDir home;
    QTemporaryDir design;
    QString root = QDir(design.path()).canonicalPath();
    std::vector<DesignShots::Request> rendered;
    // Answers at once with bytes that are no real picture. That is enough here, because the route
    // replies with the path of the stored file and not with its content.
    DesignShots shots { [this](const DesignShots::Request& request, DesignShots::Rendered done) {
        rendered.push_back(request);
        done(QByteArray("png"));
    } };
    DesignPicker picker;
    // Declared after the shots and the picker, so it is destroyed before them: its routes use
    // both.
    DesignStudioBridge bridge { home.path() + QStringLiteral("/design/bridge.json") };

    void SetUp() override
    {
        DesignFiles(root).writeText(QStringLiteral("{}"), QStringLiteral("theme.json"));
        DesignFiles(root).writeText(QStringLiteral("export default () => <div/>;\n"),
                                    QStringLiteral("artboards/home.tsx"));
        // Route names carry no leading slash, though a client asks for /shot. Both routes are in
        // place before start, so the first request can already find them.
        bridge.setRoute(QStringLiteral("shot"), [this](const Json& body, DesignStudioBridge::Reply answer) {
            DesignStudioBridge::shot(body, shots, answer);
        });
        bridge.setRoute(QStringLiteral("pick"), [this](const Json& body, DesignStudioBridge::Reply answer) {
            DesignStudioBridge::pick(body, picker, answer);
        });
        bridge.start();
        // A port of 0 would mean that the bridge is not listening, and every test below would fail
        // for that reason alone.
        ASSERT_NE(bridge.port(), 0);
    }

    // The token header must be a complete line with its own line end, or empty to leave it out.
    // The length is computed from the body, so a test that wants a false one replaces it
    // afterwards.
    QByteArray request(const QByteArray& target, const QByteArray& body, const QByteArray& tokenHeader)
    {
        return "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" + tokenHeader
            + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }
    QByteArray token() { return "X-Mirovanti-Token: " + bridge.token().toUtf8() + "\r\n"; }

    // Returns while the connection is still open, for tests that act before the reply. The checks
    // are EXPECT because gtest's ASSERT cannot be used in a function that returns a value.
    std::unique_ptr<RawHttpClient> open(const QByteArray& bytes)
    {
        auto client = std::make_unique<RawHttpClient>(bridge.port());
        EXPECT_TRUE(client->isConnected());
        EXPECT_TRUE(client->send(bytes));
        return client;
    }
    // What came back before the bridge closed the connection.
    QByteArray exchange(const QByteArray& bytes)
    {
        auto client = open(bytes);
        EXPECT_TRUE(client->readUntilClosed());
        return client->received;
    }
    QByteArray call(const QByteArray& target, const QByteArray& body)
    {
        return exchange(request(target, body, token()));
    }
    // The extra text follows the artboard member directly, so it must begin with a comma, or be
    // empty to ask for the default width.
    QByteArray shotCall(const QByteArray& extra)
    {
        return call("/shot", "{\"root\":\"" + root.toUtf8() + "\",\"artboard\":\"artboards/home.tsx\"" + extra + "}");
    }
};

} // namespace

TEST_F(DesignStudioBridgeTest, TheEndpointFileHoldsPidPortAndTokenPrivately)
{
    const QString path = home.path() + QStringLiteral("/design/bridge.json");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const Json endpoint = parseJson(file.readAll());
    ASSERT_TRUE(endpoint.is_object());
    // Exactly these three members: another one added to the file fails here.
    EXPECT_EQ(endpoint.size(), 3u);
    EXPECT_EQ(endpoint.at("pid").get<qint64>(), QCoreApplication::applicationPid());
    EXPECT_EQ(endpoint.at("port").get<int>(), bridge.port());
    const QString token = QString::fromStdString(endpoint.at("token").get<std::string>());
    EXPECT_EQ(token, bridge.token());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(token)
                    .hasMatch());
    // The mask keeps the read, write and execute bits of owner, user, group and others, one hex
    // digit for each. Qt reports the rights of one's own file as both owner and user, so both are
    // expected. The result is mode 0600.
    EXPECT_EQ(QFileInfo(path).permissions() & 0x7777, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                          | QFileDevice::ReadUser | QFileDevice::WriteUser);
    // The folder is private as well: mode 0700, where the execute bit is what lets the owner enter
    // it.
    EXPECT_EQ(QFileInfo(QFileInfo(path).absolutePath()).permissions() & 0x7777,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser
                  | QFileDevice::WriteUser | QFileDevice::ExeUser);
}

TEST_F(DesignStudioBridgeTest, TheTokenIsTestedFirstAndAnyHeaderCaseCarriesIt)
{
    const QByteArray unauthorized = bridgeReply(R"({"error":"unauthorized"})");
    EXPECT_EQ(exchange(request("/shot", "{}", "")), unauthorized);
    // This route does not exist, yet the answer is about the token. A caller without the token
    // therefore cannot find out which routes there are.
    EXPECT_EQ(exchange(request("/nothing", "{}", "X-Mirovanti-Token: 00000000-0000-0000-0000-000000000000\r\n")),
              unauthorized);
    // The route's own complaint about the empty body proves that the oddly cased header was
    // accepted.
    EXPECT_EQ(exchange(request("/shot", "{}", "x-MIROVANTI-tOkEn: " + bridge.token().toUtf8() + "\r\n")),
              bridgeReply(R"({"error":"root and artboard are required"})"));
}

TEST_F(DesignStudioBridgeTest, RoutesAndBodiesAreReadAsTheWireContractSays)
{
    struct Case {
        const char* name;
        QByteArray target;
        QByteArray body;
        QByteArray expected;
    };
    // The query stays part of the name, so shot?width=390 matches no route. Leading slashes do not
    // count: shot and //shot both reach the shot route. A body that is an array is read as an
    // empty object, hence the missing root. In the pick row the blank label makes its option
    // unusable, which leaves one where two are needed.
    const std::vector<Case> cases {
        { "a query names no route", "/shot?width=390", "{}", R"({"error":"unknown call: shot?width=390"})" },
        { "the team routes are not here yet", "/team/delegate", "{}", R"({"error":"unknown call: team/delegate"})" },
        { "no leading slash", "shot", "[1,2]", R"({"error":"root and artboard are required"})" },
        { "an array counts as {}", "//shot", "[1,2]", R"({"error":"root and artboard are required"})" },
        { "a pick with one usable option", "/pick",
          R"({"options":[{"id":"a","label":"A"},{"id":"b","label":"  "}]})",
          R"({"error":"design_pick needs at least two usable options"})" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(call(c.target, c.body), bridgeReply(c.expected));
    }
}

TEST_F(DesignStudioBridgeTest, TheShotRouteChecksWidthAndRootThenRenders)
{
    EXPECT_EQ(shotCall(",\"width\":800"), bridgeReply(R"({"error":"unsupported width 800"})"));
    const QByteArray path = (root + QStringLiteral("/.shots/home@1200.png")).toUtf8();
    const QByteArray narrow = (root + QStringLiteral("/.shots/home@390.png")).toUtf8();
    // A width given as text is not converted: "768" counts as no width, and the default of 1200 is
    // rendered.
    EXPECT_EQ(shotCall(",\"width\":\"768\""), bridgeReply("{\"path\":\"" + path + "\"}"));
    ASSERT_EQ(rendered.size(), 1u);
    EXPECT_EQ(rendered.front().width, 1200);
    EXPECT_EQ(shotCall(",\"width\":390"), bridgeReply("{\"path\":\"" + narrow + "\"}"));
    // Fresh now: no second render.
    EXPECT_EQ(shotCall(",\"width\":390"), bridgeReply("{\"path\":\"" + narrow + "\"}"));
    // Two renders for four calls: 1200 and 390 once each. The refused width of 800 and the
    // repeated 390 asked for none.
    EXPECT_EQ(rendered.size(), 2u);
    // Not a design project: no theme.json nor pages.json.
    QFile::remove(root + QStringLiteral("/theme.json"));
    // The artboard file and its shots are still there, so the refusal comes from the folder no
    // longer counting as a design.
    EXPECT_EQ(shotCall(""), bridgeReply("{\"error\":\"no artboard artboards/home.tsx in " + root.toUtf8() + "\"}"));
    EXPECT_EQ(call("/shot", "{\"root\":\"" + root.toUtf8() + "\",\"artboard\":\"../x.tsx\"}"),
              bridgeReply("{\"error\":\"no artboard ../x.tsx in " + root.toUtf8() + "\"}"));
}

TEST_F(DesignStudioBridgeTest, AnUnfinishedOrMalformedRequestIsClosedWithoutAReply)
{
    {
        // Two bytes are sent where ten are announced. Closing the sending side tells the bridge
        // that the other eight will not come.
        auto client = open(request("/shot", "{}", token()).replace("Content-Length: 2", "Content-Length: 10"));
        client->shutdownWrite();
        EXPECT_TRUE(client->readUntilClosed());
        EXPECT_TRUE(client->received.isEmpty());
    }
    // The replacements here work because the body {} is two bytes long. A negative length ends
    // like a cut-off request, with no reply at all, unlike the two cases below, which get a status
    // line.
    EXPECT_TRUE(exchange(request("/shot", "{}", token()).replace("Content-Length: 2", "Content-Length: -5")).isEmpty());
    // A length that is no number frames no body: refused, never read as an empty one.
    EXPECT_TRUE(exchange(request("/shot", "{}", token()).replace("Content-Length: 2", "Content-Length: ten"))
                    .startsWith("HTTP/1.1 400 Bad Request\r\n"));
    // A length past the limit is told so.
    EXPECT_TRUE(exchange(request("/shot", "{}", token()).replace("Content-Length: 2", "Content-Length: 99999999999"))
                    .startsWith("HTTP/1.1 413 Content Too Large\r\n"));
}

TEST_F(DesignStudioBridgeTest, APickWaitsForThePersonAndANewerPickSupersedesIt)
{
    // Both picks share these options. The spaces around B test that labels are trimmed.
    const QByteArray options = R"("options":[{"id":"a","label":"A"},{"id":"b","label":" B ","note":"n"}])";
    // Kept open, not exchanged: this request gets no answer until a choice is made or another pick
    // arrives.
    auto first = open(request("/pick", "{\"title\":\"  \"," + options + "}", token()));
    ASSERT_TRUE(waitUntil([&] { return picker.request().has_value(); }));
    // A title of blanks only is replaced by the default question.
    EXPECT_EQ(picker.request()->title, QStringLiteral("Which direction?"));
    ASSERT_EQ(picker.request()->options.size(), 2u);
    EXPECT_EQ(picker.request()->options[1].label, QStringLiteral("B"));
    EXPECT_EQ(picker.request()->options[1].note, QStringLiteral("n"));
    // Kept to tell the two requests apart. Waiting only for a request to be present could be
    // satisfied by the first one, and the choice below would then go to the wrong pick.
    const QUuid firstRequest = picker.request()->id;
    auto second = open(request("/pick", "{\"title\":\"Pick\"," + options + "}", token()));
    EXPECT_TRUE(first->readUntilClosed());
    EXPECT_EQ(first->received, bridgeReply(R"({"outcome":"superseded"})"));
    ASSERT_TRUE(waitUntil([&] { return picker.request() && picker.request()->id != firstRequest; }));
    picker.choose(QStringLiteral("b"));
    EXPECT_TRUE(second->readUntilClosed());
    // The choice is made by id alone; the reply adds the label in its trimmed form.
    EXPECT_EQ(second->received, bridgeReply(R"({"id":"b","label":"B","outcome":"chose"})"));
}
