// The pick bridge over raw sockets, its picks answered on the picker
// directly, and the design server of a spawned `mirovanti` posting to it.

#include "core/Brisenta/BrisentaDesignBridge.h"

#include "core/Brisenta/BrisentaPicker.h"
#include "core/Models/AppPaths.h"
#include "tests/core/Brisenta/CanvasFolderFixture.h"
#include "tests/support/MCPProcess.h"
#include "tests/support/RawHttpClient.h"

#include <QCoreApplication>
#include <sys/stat.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Drives the pick bridge end to end: a raw HTTP request reaches the bridge, its handler puts a
// request on the picker, the picker's change signal shows it to the test, and finishing it by id
// sends the JSON answer back on the waiting connection. The tests share one picker and one started
// bridge per fixture. Answers must be arranged before a valid pick is exchanged, since the
// exchange waits for the connection to close. A spawned design server finds its bridge through an
// endpoint file at the support path instead.
class BrisentaDesignBridgeTest : public CanvasFolderFixture {
protected:
    BrisentaDesignBridgeTest()
    {
        // The handler is set before start so that no connection can arrive while there is nothing
        // to answer it.
        bridge.handler = BrisentaDesignBridge::pickHandler(picker);
        bridge.start();
    }
    ~BrisentaDesignBridgeTest() override
    {
        // The spawned-server test publishes its bridge here instead of at endpoint(), and a
        // leftover file would point a later test at a port that is gone. Without the file, remove
        // just returns false.
        QFile::remove(AppPaths::support(QStringLiteral("mcp/design-endpoint.json")));
    }

    QString endpoint() const { return root() + QStringLiteral("/mcp/design-endpoint.json"); }
    QByteArray pickRequest(
        const QByteArray& tokenHeader, const QByteArray& body, const QByteArray& target = "/pick") const
    {
        // tokenHeader goes in as a whole line, so it must end in CRLF or be empty. Content-Length
        // is computed from body, so cases with an absent or negative length are written out by
        // hand.
        return "POST " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + tokenHeader
            + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }
    QByteArray rightToken() const { return "X-Mirovanti-Token: " + bridge.token().toLatin1() + "\r\n"; }
    // The whole answer to `request`, sent in one piece.
    QByteArray exchange(const QByteArray& request)
    {
        RawHttpClient client(bridge.port());
        // The fatal ASSERT macros need a function that returns void, so a failure here is recorded
        // and the caller still compares whatever arrived.
        EXPECT_TRUE(client.send(request));
        EXPECT_TRUE(client.readUntilClosed());
        return client.received;
    }
    static QByteArray bodyOf(const QByteArray& answer) { return answer.mid(answer.indexOf("\r\n\r\n") + 4); }
    // Answers every pick that appears with `outcome`, keeping what was shown.
    void answerPicksWith(const BrisentaPicker::Outcome& outcome)
    {
        QObject::connect(&picker, &BrisentaPicker::requestChanged, &picker, [this, outcome] {
            if (!picker.request())
                return;
            shown.push_back(*picker.request());
            const QUuid id = picker.request()->id;
            // Queued, so that finish runs from the event loop and not inside the picker's own
            // signal. The id is captured to tie the answer to the request that was shown, even if
            // another has replaced it by then.
            QMetaObject::invokeMethod(
                &picker, [this, id, outcome] { picker.finish(id, outcome); }, Qt::QueuedConnection);
        });
    }

    // Declared before the bridge and so destroyed after it, because the bridge's handler works on
    // this picker.
    BrisentaPicker picker;
    BrisentaDesignBridge bridge { endpoint() };
    std::vector<BrisentaPicker::Request> shown;
};

// Of the four entries two are usable: the blank id and the bare 7 are dropped, " a " is trimmed to
// "a", and the blank note counts as none.
const QByteArray twoCards
    = R"({"title":"  Hero  ","options":[{"id":" a ","label":"Calm","note":" ","imageUrl":"https://x/a.png"},
    {"id":"   ","label":"gone"},{"id":"c","label":"Bold"},7]})";

} // namespace

TEST_F(BrisentaDesignBridgeTest, TheEndpointFileTellsWhereTheBridgeListens)
{
    ASSERT_NE(bridge.port(), 0);
    const Json file = Json::parse(bytesOf(endpoint()).toStdString());
    EXPECT_EQ(file.size(), 4u);
    EXPECT_EQ(file["port"], bridge.port());
    EXPECT_EQ(file["pid"], qint64(::getpid()));
    EXPECT_EQ(file["app"], QCoreApplication::applicationFilePath().toStdString());
    EXPECT_EQ(file["token"], bridge.token().toStdString());
    // A UUID without braces has 36 characters: 32 hex digits and 4 hyphens.
    EXPECT_EQ(bridge.token().size(), 36);
    EXPECT_EQ(bridge.token(), bridge.token().toUpper());
    struct stat info { };
    ASSERT_EQ(::stat(QFile::encodeName(endpoint()).constData(), &info), 0);
    // The file holds the token, so its owner alone may read it, and the folder around it is closed
    // to others too.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(root() + QStringLiteral("/mcp")).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    const quint16 port = bridge.port();
    bridge.start();
    EXPECT_EQ(bridge.port(), port) << "a second start does nothing";
}

TEST_F(BrisentaDesignBridgeTest, EveryRequestIsAnsweredWithStatus200AndItsFailureInTheBody)
{
    answerPicksWith(BrisentaPicker::Outcome::chose("c"));
    const QByteArray token = bridge.token().toLatin1();
    // The header name matches in any letter case and under two spellings, but a space before its
    // colon makes it another name. A doubled slash still reaches pick, while a query string stays
    // part of the call's name. Without a Content-Length, or with -5, the body counts as empty
    // although bytes follow, so no options are found.
    const struct {
        QByteArray request;
        const char* body;
    } cases[] = {
        { pickRequest("X-Mirovanti-Token: 00000000-0000-0000-0000-000000000000\r\n", twoCards),
            R"({"error":"unauthorized"})" },
        { pickRequest("", twoCards), R"({"error":"unauthorized"})" },
        { pickRequest("x-mirovanti-token : " + token + "\r\n", twoCards), R"({"error":"unauthorized"})" },
        { pickRequest("X-Qelmar-Token: " + token + "\r\n", twoCards),
            R"({"id":"c","label":"Bold","outcome":"chose"})" },
        { pickRequest("x-MIROVANTI-token:" + token + "\r\n", twoCards),
            R"({"id":"c","label":"Bold","outcome":"chose"})" },
        { pickRequest(rightToken(), twoCards, "//pick"), R"({"id":"c","label":"Bold","outcome":"chose"})" },
        { pickRequest(rightToken(), twoCards, "/pick?x=1"), R"({"error":"unknown call: pick?x=1"})" },
        { "POST /pick HTTP/1.1\r\n" + rightToken() + "\r\n" + twoCards, R"({"error":"no usable options"})" },
        { "POST /pick HTTP/1.1\r\n" + rightToken() + "Content-Length: -5\r\n\r\n" + twoCards,
            R"({"error":"no usable options"})" },
        { pickRequest(rightToken(), "[1]"), R"({"error":"no usable options"})" },
        { pickRequest(rightToken(), R"({"options":[{"id":" ","label":"x"}]})"), R"({"error":"no usable options"})" },
    };
    for (const auto& c : cases) {
        const QByteArray answer = exchange(c.request);
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 200 OK\r\n")) << c.request.toStdString();
        EXPECT_TRUE(answer.contains("\r\nConnection: close\r\n")) << c.request.toStdString();
        EXPECT_TRUE(answer.contains("\r\nContent-Type: application/json\r\n"));
        EXPECT_EQ(bodyOf(answer), QByteArray(c.body)) << c.request.toStdString();
    }
    ASSERT_FALSE(shown.empty());
    // The refused requests put nothing on the picker, so the first one shown comes from the fourth
    // case, with its title trimmed.
    EXPECT_EQ(shown[0].title, QStringLiteral("Hero"));
    EXPECT_EQ(shown[0].options,
        (std::vector<BrisentaPickOption> {
            { "a", "Calm", std::nullopt, "https://x/a.png" }, { "c", "Bold", std::nullopt, std::nullopt } }));
}

TEST_F(BrisentaDesignBridgeTest, AnUnknownChoiceIsItsOwnLabelAndABlankTitleAsksWhichDirection)
{
    // "zz" is not among the options, so there is no label to look up and the id takes its place.
    answerPicksWith(BrisentaPicker::Outcome::chose("zz"));
    EXPECT_EQ(bodyOf(exchange(pickRequest(rightToken(), R"({"title":"   ","options":[{"id":"a","label":"A"}]})"))),
        QByteArray(R"({"id":"zz","label":"zz","outcome":"chose"})"));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, QStringLiteral("Which direction?"));
}

TEST_F(BrisentaDesignBridgeTest, TheOtherEndingsAreOutcomes)
{
    for (const auto& [outcome, body] :
        { std::pair { BrisentaPicker::Outcome::cancelled(), R"({"outcome":"cancelled"})" },
            std::pair { BrisentaPicker::Outcome::timedOut(), R"({"outcome":"timedOut"})" } }) {
        BrisentaPicker ownPicker;
        // The handler now works on a picker local to this pass, so the exchange must end within
        // the pass and the next pass must set its own handler before sending.
        bridge.handler = BrisentaDesignBridge::pickHandler(ownPicker);
        QObject::connect(&ownPicker, &BrisentaPicker::requestChanged, &ownPicker, [&ownPicker, outcome] {
            if (const auto request = ownPicker.request())
                QMetaObject::invokeMethod(
                    &ownPicker, [&ownPicker, id = request->id, outcome] { ownPicker.finish(id, outcome); },
                    Qt::QueuedConnection);
        });
        EXPECT_EQ(
            bodyOf(exchange(pickRequest(rightToken(), R"({"options":[{"id":"a","label":"A"}]})"))), QByteArray(body));
    }
}

TEST_F(BrisentaDesignBridgeTest, ANewerPickSupersedesTheWaitingOne)
{
    RawHttpClient first(bridge.port());
    ASSERT_TRUE(first.send(pickRequest(rightToken(), R"({"options":[{"id":"a","label":"A"}]})")));
    // The first pick must be on the picker before answers are connected; otherwise it would be
    // answered with "b" and not be left waiting to be superseded.
    ASSERT_TRUE(waitUntil([&] { return picker.request().has_value(); }));
    answerPicksWith(BrisentaPicker::Outcome::chose("b"));
    EXPECT_EQ(bodyOf(exchange(pickRequest(rightToken(), R"({"options":[{"id":"b","label":"B"}]})"))),
        QByteArray(R"({"id":"b","label":"B","outcome":"chose"})"));
    ASSERT_TRUE(first.readUntilClosed());
    EXPECT_EQ(bodyOf(first.received), QByteArray(R"({"outcome":"superseded"})"));
}

TEST_F(BrisentaDesignBridgeTest, ABodyThatComesLaterIsAnsweredOnceWhole)
{
    answerPicksWith(BrisentaPicker::Outcome::chose("a"));
    const QByteArray request = pickRequest(rightToken(), R"({"options":[{"id":"a","label":"A"}]})");
    const qsizetype head = request.indexOf("\r\n\r\n") + 4;
    RawHttpClient client(bridge.port());
    ASSERT_TRUE(client.send(request.left(head)));
    // The bridge runs in this process, so it can read the head only while events are processed
    // here.
    for (int turn = 0; turn < 20; ++turn)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    client.readAvailable();
    EXPECT_TRUE(client.received.isEmpty()) << "no answer to half a request";
    EXPECT_TRUE(shown.empty());
    ASSERT_TRUE(client.send(request.mid(head)));
    ASSERT_TRUE(client.readUntilClosed());
    EXPECT_EQ(bodyOf(client.received), QByteArray(R"({"id":"a","label":"A","outcome":"chose"})"));
    EXPECT_EQ(client.received.count("HTTP/1.1"), 1);
}

TEST_F(BrisentaDesignBridgeTest, AnOversizedHeadIsToldSoAndClosed)
{
    RawHttpClient client(bridge.port());
    // The bridge may close before it has taken all 20480 padding bytes, so the result of send is
    // not checked; the answer is what counts.
    client.send("POST /pick HTTP/1.1\r\nX-Padding: " + QByteArray(20 * 1024, 'x') + "\r\n" + rightToken() + "\r\n");
    ASSERT_TRUE(client.readUntilClosed());
    EXPECT_TRUE(client.received.startsWith("HTTP/1.1 431 Request Header Fields Too Large\r\n")) << client.received.constData();
    EXPECT_TRUE(shown.empty());
}

TEST_F(BrisentaDesignBridgeTest, TheDesignServerReadsThePersonsChoice)
{
    BrisentaDesignBridge app(AppPaths::support(QStringLiteral("mcp/design-endpoint.json")));
    app.handler = BrisentaDesignBridge::pickHandler(picker);
    app.start();
    // The options sent below are "a" and "c", so "b" has no label and the sentence repeats the id.
    answerPicksWith(BrisentaPicker::Outcome::chose("b"));
    MCPProcess server({ QStringLiteral("--mcp-design"), QStringLiteral("--project"), root() });
    const Json result = server.callTool(QStringLiteral("design_pick"),
        Json::parse(R"({"title":"Which hero?","options":[{"id":"a","label":"Calm"},{"id":"c","label":"Bold"}]})"));
    EXPECT_EQ(MCPProcess::resultText(result), QStringLiteral("They chose b \u2014 b."));
    EXPECT_EQ(result.value("isError", true), false);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].title, QStringLiteral("Which hero?"));
}
