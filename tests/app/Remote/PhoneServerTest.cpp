/*
 * Runs a PhoneServer on a free port and speaks to it over raw sockets, so that answers, heads
 * included, can be compared byte for byte. Plain requests reach a handler whose status and body
 * size are chosen in the query; /phone/events opens a stream that begins with a hello and then
 * carries replayed events, broadcasts and the deltas of a followed conversation. Limits on time,
 * size, connections and waiting bytes are provoked by clients that stop sending or reading. A
 * token must be minted before a stream is opened, and the log is read from a mark set beforehand.
 */
#include "app/Remote/PhoneServer.h"
#include "app/Remote/PhoneAuth.h"
#include "core/Phone/PhoneJSONEncoding.h"
#include "core/Remote/PhoneLog.h"

#include "tests/support/RawHttpClient.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtConcurrent>
#include <gtest/gtest.h>
#include <memory>
#include <zlib.h>

using namespace mirovanti;
using test::RawHttpClient;

namespace {

using Family = RawHttpClient::Family;

// A JSON object whose compact text is exactly `size` bytes.
Json payloadOf(qint64 size)
{
    // The frame {"a":""} takes 8 bytes, so a size of 100 gives 92 letters. A size below 8 would
    // turn into a huge unsigned length.
    return { { "a", std::string(size_t(size - 8), 'x') } };
}

// Unpacks a gzip body in one call and returns it empty when the stream is broken or cut short, so
// a comparison with the expected text fails.
QByteArray inflatedBody(const QByteArray& packed)
{
    z_stream stream {};
    // 15 window bits plus 16 makes zlib expect a gzip wrapper instead of its own.
    inflateInit2(&stream, 31);
    // 4 MiB of room; output that did not fit would not reach the end of the stream and would count
    // as broken.
    QByteArray out(1 << 22, Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    stream.avail_in = uInt(packed.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    const bool whole = inflate(&stream, Z_FINISH) == Z_STREAM_END;
    out.truncate(whole ? qsizetype(stream.total_out) : 0);
    inflateEnd(&stream);
    return out;
}

// What phone.log gained since the mark.
class LogWatch {
public:
    LogWatch()
    {
        // Without the flush, lines logged earlier but written later would be counted as new.
        PhoneLog::flush();
        m_start = QFile(PhoneLog::path()).size();
    }
    // Starts at the byte offset taken in the constructor and cuts each line after its first space;
    // a line without a space is kept whole.
    QStringList lines() const
    {
        PhoneLog::flush();
        QFile file(PhoneLog::path());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        file.seek(m_start);
        QStringList out;
        // Each line without its stamp.
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.isEmpty())
                out << QString::fromUtf8(line.mid(line.indexOf(' ') + 1));
        return out;
    }

private:
    qint64 m_start = 0;
};

// auth is declared before server and so outlives it, as the server is built on it.
class PhoneServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        token = auth.mint(QStringLiteral("Test phone")).token;
        start({});
    }

    // A handler that answers with {"a": "x…"} of the size "bytes" asks for, the status "status" asks for.
    static QFuture<PhoneResponse> sizedAnswer(const PhoneRequest& request)
    {
        // Any status but 200 gets the words "Bad Request", which explains the "404 Bad Request"
        // expected further down.
        const int status = int(request.int_("status").value_or(200));
        return QtFuture::makeReadyFuture(PhoneResponse {
            status, status == 200 ? "OK" : "Bad Request", payloadOf(request.int_("bytes").value_or(16)) });
    }

    // Port 0 lets the system choose a free one. A second call replaces the server that SetUp
    // started, which is how a test gets its own options.
    void start(PhoneServer::Options options, bool withHandler = true)
    {
        options.port = 0;
        server = std::make_unique<PhoneServer>(auth, options);
        if (withHandler)
            server->setHandler(sizedAnswer);
        server->start();
        ASSERT_TRUE(server->isRunning());
    }

    // Works for answers after which the server closes the connection; a stream stays open and
    // needs openStream or receives.
    QByteArray exchange(const QByteArray& bytes, Family family = Family::v4)
    {
        RawHttpClient client(server->port(), family);
        EXPECT_TRUE(client.send(bytes));
        EXPECT_TRUE(client.readUntilClosed());
        return client.received;
    }

    QByteArray eventsRequest(const QByteArray& query = {}, std::optional<QString> bearer = std::nullopt)
    {
        return "GET /phone/events" + query + " HTTP/1.1\r\nAuthorization: Bearer " + bearer.value_or(token).toUtf8()
            + "\r\n\r\n";
    }

    // Opens a stream and waits for its hello.
    std::unique_ptr<RawHttpClient> openStream(const QByteArray& query = {})
    {
        auto client = std::make_unique<RawHttpClient>(server->port());
        // Taken before sending, so the one stream more is this one; no other stream may come or go
        // meanwhile.
        const int before = server->streamCount();
        EXPECT_TRUE(client->send(eventsRequest(query)));
        EXPECT_TRUE(test::waitUntil([&] {
            client->readAvailable();
            return server->streamCount() == before + 1 && client->received.contains("event: hello");
        }));
        return client;
    }

    static bool receives(RawHttpClient& client, const QByteArray& text)
    {
        return test::waitUntil([&] {
            client.readAvailable();
            return client.received.contains(text);
        });
    }

    PhoneAuth auth;
    QString token;
    std::unique_ptr<PhoneServer> server;
};

TEST_F(PhoneServerTest, AnAnswerIsSortedJsonWithItsHeadInOrderAndTheConnectionCloses)
{
    const QByteArray body = PhoneJSONEncoding::plainBody(payloadOf(100));
    const QByteArray tag = PhoneJSONEncoding::etag(body).toLatin1();
    EXPECT_EQ(exchange("GET /phone/x?bytes=100 HTTP/1.1\r\n\r\n"),
        "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nAccess-Control-Allow-Origin: *\r\n"
        "Connection: close\r\nContent-Length: 100\r\nETag: "
            + tag + "\r\nVary: Accept-Encoding\r\n\r\n" + body);

    // The tag in any of its forms: only a head comes back.
    for (const QByteArray& match : { tag, tag.mid(2), QByteArray("*"), "W/\"old\", " + tag }) {
        // tag.mid(2) drops the weak prefix W/; the last form has a tag that does not match ahead
        // of the one that does. A 304 has no body and no Content-Length.
        const QByteArray answer = exchange("GET /phone/x?bytes=100 HTTP/1.1\r\nIf-None-Match: " + match + "\r\n\r\n");
        EXPECT_EQ(answer,
            "HTTP/1.1 304 Not Modified\r\nContent-Type: application/json; charset=utf-8\r\n"
            "Access-Control-Allow-Origin: *\r\nConnection: close\r\nETag: "
                + tag + "\r\nVary: Accept-Encoding\r\n\r\n")
            << match.constData();
    }

    // Above 4096 bytes, gzip when asked; the tag is the plain body's.
    const QByteArray large = PhoneJSONEncoding::plainBody(payloadOf(4097));
    RawHttpClient packed(server->port());
    ASSERT_TRUE(packed.send("GET /phone/x?bytes=4097 HTTP/1.1\r\nAccept-Encoding: gzip;q=0.5\r\n\r\n"));
    ASSERT_TRUE(packed.readUntilClosed());
    EXPECT_TRUE(packed.received.contains("\r\nContent-Encoding: gzip\r\nETag: "
        + PhoneJSONEncoding::etag(large).toLatin1() + "\r\nVary: Accept-Encoding\r\n\r\n"));
    EXPECT_EQ(inflatedBody(packed.body()), large);
    // Exactly 4096 bytes still go out plain even though gzip was asked for; 4097 above is the
    // first size that is packed.
    EXPECT_EQ(exchange("GET /phone/x?bytes=4096 HTTP/1.1\r\nAccept-Encoding: gzip\r\n\r\n").right(4096),
        PhoneJSONEncoding::plainBody(payloadOf(4096)));
    // A weight of 0 refuses gzip, and neither the star nor x-gzip is taken as asking for it.
    for (const QByteArray refused : { "gzip;q=0", "x-gzip", "*", "identity" })
        EXPECT_FALSE(exchange("GET /phone/x?bytes=4097 HTTP/1.1\r\nAccept-Encoding: " + refused + "\r\n\r\n")
                         .contains("Content-Encoding"))
            << refused.constData();

    // A POST and a failed GET carry no tag.
    EXPECT_FALSE(exchange("POST /phone/x?bytes=5000 HTTP/1.1\r\nAccept-Encoding: gzip\r\n\r\n").contains("ETag"));
    const QByteArray missing = exchange("GET /phone/x?status=404 HTTP/1.1\r\nAccept-Encoding: gzip\r\n\r\n");
    EXPECT_TRUE(missing.startsWith("HTTP/1.1 404 Bad Request\r\n"));
    EXPECT_FALSE(missing.contains("ETag"));
    EXPECT_FALSE(missing.contains("Vary"));
}

TEST_F(PhoneServerTest, ConnectionsAreBoundedBeforeAnyTokenIsLookedAt)
{
    PhoneServer::Options options;
    options.limits.deadline = std::chrono::milliseconds(500);
    // Kept far longer than the deadline, so that it cannot be what closes the slow client.
    options.limits.idle = std::chrono::milliseconds(60000);
    const QByteArray post = "POST /phone/x?bytes=20 HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}";
    const QByteArray answered = "HTTP/1.1 200 OK\r\n";
    for (const Family family : { Family::v4, Family::v6 }) {
        const char* where = family == Family::v4 ? "127.0.0.1" : "::1";
        // Replaces the server for each address family, so no connection of the first round is left
        // to count toward the 64 in the second.
        start(options);
        {
            // Head and body in two writes, the body short at first: one answer once it is whole.
            RawHttpClient client(server->port(), family);
            // Stops inside the blank line that ends the head. The next write holds its last line
            // feed and "{", the final one "}", so the server has to join both head and body.
            ASSERT_TRUE(client.send(post.left(post.size() - 3)));
            ASSERT_TRUE(client.send(post.mid(post.size() - 3, 2)));
            client.readAvailable();
            EXPECT_TRUE(client.received.isEmpty()) << where;
            ASSERT_TRUE(client.send(post.right(1)));
            ASSERT_TRUE(client.readUntilClosed());
            EXPECT_TRUE(client.received.startsWith(answered)) << where;
            EXPECT_EQ(client.received.count("HTTP/1.1"), 1) << where;
        }
        // Two requests back to back: the first alone is answered.
        EXPECT_EQ(exchange(post + post, family).count("HTTP/1.1 200"), 1) << where;

        // Past a size limit the phone is told which; what is no request gets no answer.
        struct Refusal {
            const char* name;
            QByteArray bytes;
            QByteArray answer;
        };
        // 17825792 is 17 x 1024 x 1024. No body follows it, so the refusal must come from the
        // declared length alone.
        const Refusal refused[] = {
            { "a 70 KiB head", "GET /phone/x HTTP/1.1\r\nX: " + QByteArray(70 * 1024, 'a') + "\r\n\r\n",
                "HTTP/1.1 431 Request Header Fields Too Large\r\n" },
            { "a negative length", "POST /phone/x HTTP/1.1\r\nContent-Length: -1\r\n\r\n", {} },
            { "a 17 MiB length", "POST /phone/x HTTP/1.1\r\nContent-Length: 17825792\r\n\r\n",
                "HTTP/1.1 413 Content Too Large\r\n" },
        };
        for (const Refusal& refusal : refused) {
            const QByteArray answer = exchange(refusal.bytes, family);
            EXPECT_TRUE(refusal.answer.isEmpty() ? answer.isEmpty() : answer.startsWith(refusal.answer))
                << refusal.name << " on " << where << ": " << answer.left(60).constData();
            // A page may read the server's own refusals, as it reads every JSON answer.
            if (!refusal.answer.isEmpty())
                EXPECT_TRUE(answer.contains("\r\nAccess-Control-Allow-Origin: *\r\n")) << refusal.name;
        }

        // One byte after another, never whole by the deadline.
        RawHttpClient slow(server->port(), family);
        ASSERT_TRUE(slow.send("POST /phone/x HTTP/1.1\r\nContent-Length: 1000\r\n\r\n"));
        bool closed = false;
        // The 500 ms deadline should end this after about five bytes; the 1000 rounds keep a
        // server that does not close from holding the test forever.
        for (int i = 0; i < 1000 && !closed; ++i) {
            // A byte every 0.1 s: the limit is the drip's pace.
            closed = test::waitUntil([&] { return slow.readAvailable(); }, 100);
            slow.send("x");
        }
        EXPECT_TRUE(closed) << where;
        EXPECT_TRUE(slow.received.startsWith("HTTP/1.1 408 Request Timeout\r\n")) << where;
        EXPECT_TRUE(slow.received.contains("\r\nAccess-Control-Allow-Origin: *\r\n")) << where;

        // 64 silent connections wait; the 65th takes the place of the first, which is told to come back.
        std::vector<std::unique_ptr<RawHttpClient>> silent;
        for (int i = 0; i < 64; ++i)
            silent.push_back(std::make_unique<RawHttpClient>(server->port(), family));
        RawHttpClient extra(server->port(), family);
        EXPECT_TRUE(silent.front()->readUntilClosed()) << where;
        EXPECT_TRUE(silent.front()->received.startsWith("HTTP/1.1 503 Service Unavailable\r\n")) << where;
        EXPECT_TRUE(silent.front()->received.contains("\r\nRetry-After: 1\r\n")) << where;
        int open = 0;
        // readAvailable returns true once the other side has closed, so each connection still open
        // adds 1: 64 less the one pushed out is 63.
        for (auto& client : silent)
            open += client->readAvailable() ? 0 : 1;
        EXPECT_EQ(open, 63) << where;
        ASSERT_TRUE(extra.send(post));
        ASSERT_TRUE(extra.readUntilClosed());
        EXPECT_TRUE(extra.received.startsWith(answered)) << where;
        // One that waited in silence can still send its request and be answered.
        ASSERT_TRUE(silent.back()->send(post));
        ASSERT_TRUE(silent.back()->readUntilClosed());
        EXPECT_TRUE(silent.back()->received.startsWith(answered)) << where;
    }
}

TEST_F(PhoneServerTest, LateClientsAreToldSoBeforeTheClose)
{
    PhoneServer::Options options;
    // Two limits set apart: an unfinished head is cut off at 300 ms, an unfinished body at 600 ms,
    // and the error text tells which one struck.
    options.limits.headDeadline = std::chrono::milliseconds(300);
    options.limits.deadline = std::chrono::milliseconds(600);
    start(options);
    // Left without its closing blank line, so a case can add further header lines.
    const QByteArray head = "POST /phone/x HTTP/1.1\r\nAuthorization: Bearer " + token.toUtf8();
    struct Case {
        const char* name;
        QByteArray first; // sent at once
        QByteArray drip; // then one of these every 0.1 s
        QByteArray error; // empty: closed without an answer
    };
    // Bare line feeds do not end a head, so that request waits like an unfinished one. A client
    // that sent nothing is closed without a word.
    const Case cases[] = {
        { "a head a byte at a time", "G", "E", "request too slow" },
        { "a head with bare line feeds", "GET /phone/ping HTTP/1.1\n\n", {}, "request too slow" },
        { "a body a byte at a time", head + "\r\nContent-Length: 1000\r\n\r\n", "x", "request body too slow" },
        { "nothing at all", {}, {}, {} },
    };
    for (const Case& c : cases) {
        RawHttpClient client(server->port());
        ASSERT_TRUE(client.send(c.first)) << c.name;
        bool closed = false;
        for (int i = 0; i < 300 && !closed; ++i) {
            closed = test::waitUntil([&] { return client.readAvailable(); }, 100);
            if (!c.drip.isEmpty())
                client.send(c.drip);
        }
        ASSERT_TRUE(closed) << c.name;
        if (c.error.isEmpty()) {
            EXPECT_TRUE(client.received.isEmpty()) << c.name;
            continue;
        }
        EXPECT_TRUE(client.received.startsWith("HTTP/1.1 408 Request Timeout\r\n")) << c.name;
        EXPECT_TRUE(client.received.contains("\r\nAccess-Control-Allow-Origin: *\r\n")) << c.name;
        EXPECT_EQ(client.body(), R"({"error":")" + c.error + R"("})") << c.name;
    }
}

TEST_F(PhoneServerTest, BeforeTheRouteTableIsInstalledRequestsAreRefused)
{
    start({}, false);
    const LogWatch log;
    EXPECT_EQ(exchange("GET /phone/ping HTTP/1.1\r\n\r\n"),
        "HTTP/1.1 400 Bad Request\r\nContent-Type: application/json; charset=utf-8\r\n"
        "Access-Control-Allow-Origin: *\r\nConnection: close\r\nContent-Length: 22\r\n\r\n{\"error\":\"no handler\"}");
    // The log is written for answers of a handler, and none was installed.
    EXPECT_TRUE(log.lines().isEmpty());
}

TEST_F(PhoneServerTest, EveryAnswerOfTheHandlerIsLoggedByMethodAndPathAlone)
{
    const LogWatch log;
    // A GET leaves two lines, its status and its timing, and the POST one; with nothing from the
    // refused stream that makes three.
    ASSERT_FALSE(exchange("GET /phone/harness/items?bytes=5000&project=secret HTTP/1.1\r\nAccept-Encoding: "
                          "gzip\r\nAuthorization: Bearer "
        + token.toUtf8() + "\r\n\r\n")
                     .isEmpty());
    ASSERT_FALSE(exchange("POST /phone/thread/send?status=409 HTTP/1.1\r\nContent-Length: 13\r\n\r\n{\"text\":\"hi\"}")
                     .isEmpty());
    // A refused stream leaves nothing.
    ASSERT_TRUE(exchange(eventsRequest({}, QStringLiteral("wrong"))).startsWith("HTTP/1.1 401 Unauthorized\r\n"));
    const QStringList lines = log.lines();
    ASSERT_EQ(lines.size(), 3) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[0], "GET harness/items -> 200");
    const QRegularExpression timing(QStringLiteral(R"(^harness/items ms=\d+\.\d{3} bytes=5000 sent=(\d+)$)"));
    const auto match = timing.match(lines[1]);
    ASSERT_TRUE(match.hasMatch()) << lines[1].toStdString();
    // bytes is the plain size and sent what went over the wire, smaller here because the answer
    // was packed.
    EXPECT_LT(match.captured(1).toInt(), 5000);
    EXPECT_EQ(lines[2], "POST thread/send -> 409");
    // The query and the token were both in the request, so their absence shows that neither is
    // copied to the log.
    EXPECT_FALSE(lines.join('\n').contains("secret"));
    EXPECT_FALSE(lines.join('\n').contains(token));
}

TEST_F(PhoneServerTest, AStreamOpensWithItsHeadAndHelloOnlyForAPairedPhone)
{
    EXPECT_EQ(exchange(eventsRequest({}, QStringLiteral("nope"))),
        "HTTP/1.1 401 Unauthorized\r\nContent-Type: application/json; charset=utf-8\r\nAccess-Control-Allow-Origin: "
        "*\r\nConnection: close\r\nContent-Length: 24\r\n\r\n{\"error\":\"unauthorized\"}");
    EXPECT_TRUE(exchange("GET /phone/events HTTP/1.1\r\n\r\n").startsWith("HTTP/1.1 401 Unauthorized\r\n"));

    const auto stream = openStream();
    // Compared whole, so nothing may come after the hello. Without since there is no place to
    // continue from, hence resync true.
    EXPECT_EQ(stream->received,
        "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\n"
        "Access-Control-Allow-Origin: *\r\nConnection: keep-alive\r\n\r\nevent: hello\ndata: {\"epoch\":\""
            + server->log().epoch().toUtf8() + "\",\"seq\":0,\"resync\":true}\n\n");
    EXPECT_TRUE(QUuid::fromString(server->log().epoch()).isNull() == false);

    // A POST opens one too.
    RawHttpClient posted(server->port());
    // The path also works without the /phone prefix.
    ASSERT_TRUE(posted.send("POST /events HTTP/1.1\r\nAuthorization: Bearer " + token.toUtf8() + "\r\n\r\n"));
    EXPECT_TRUE(receives(posted, "event: hello"));
}

TEST_F(PhoneServerTest, BroadcastsAreNumberedReplayedAndDeltasGoToTheirFollowers)
{
    const QUuid c = QUuid::createUuid();
    const QUuid d = QUuid::createUuid();
    // Broadcast with nobody listening: kept and replayed to the next who asks from before it.
    server->broadcast(QStringLiteral("harness.changed"), Json { { "n", 1 } });
    server->broadcast(QStringLiteral("harness.changed"), Json { { "n", 2 } });
    // This client has seen number 1, so the hello gives the latest number, 2, and no resync, and
    // event 2 alone is replayed.
    const auto late = openStream("?since=1");
    EXPECT_TRUE(late->received.endsWith("event: hello\ndata: {\"epoch\":\"" + server->log().epoch().toUtf8()
        + "\",\"seq\":2,\"resync\":false}\n\nid: 2\nevent: harness.changed\ndata: {\"n\":2}\n\n"));

    const QByteArray cText = uuidText(c).toUtf8();
    // The id is sent in lower case here and as uuidText writes it in the next stream; both must
    // match the same conversation.
    const auto followsC = openStream("?since=2&conversation=" + cText.toLower());
    const auto alsoC = openStream("?conversation=" + cText);
    const auto followsD = openStream("?conversation=" + uuidText(d).toUtf8());
    const auto followsNone = openStream();
    // Streams that name a conversation are counted one by one: two for c and one for d.
    EXPECT_EQ(server->conversations().size(), 3);

    // The order matters: once a client has the broadcast, a delta meant for it would have arrived
    // too, so its absence below proves something.
    server->itemDelta(Json { { "text", "hel" } }, c);
    server->broadcast(QStringLiteral("session.idle"), Json { { "n", 3 } });
    // A delta carries no id and uses up no number: the broadcast after it is 3.
    const QByteArray delta = "event: item.delta\ndata: {\"text\":\"hel\"}\n\n";
    const QByteArray third = "id: 3\nevent: session.idle\ndata: {\"n\":3}\n\n";
    for (RawHttpClient* client : { followsC.get(), alsoC.get(), followsD.get(), followsNone.get(), late.get() })
        EXPECT_TRUE(receives(*client, third));
    EXPECT_TRUE(followsC->received.endsWith(delta + third));
    EXPECT_TRUE(alsoC->received.endsWith(delta + third));
    EXPECT_FALSE(followsD->received.contains("item.delta"));
    EXPECT_FALSE(followsNone->received.contains("item.delta"));
}

TEST_F(PhoneServerTest, TheKeepAliveRunsWhileAStreamIsOpenAndClosingsAreLogged)
{
    start({ .keepAlive = std::chrono::milliseconds(50) });
    const LogWatch log;
    // With no stream open yet, this must be logged with sent=0.
    server->broadcast(QStringLiteral("x"), Json::object());
    auto stream = openStream();
    EXPECT_TRUE(server->isPulsing());
    // A line that starts with a colon is a comment in an event stream, so a ping reaches no event
    // handler at the phone.
    EXPECT_TRUE(receives(*stream, ": ping\n\n"));
    stream->close();
    ASSERT_TRUE(test::waitUntil([&] { return server->streamCount() == 0; }));
    EXPECT_FALSE(server->isPulsing());
    const QStringList lines = log.lines();
    ASSERT_GE(lines.size(), 3);
    // The dash is what a request without since leaves in the log.
    const qsizetype opened = lines.indexOf(QStringLiteral("GET events since=- -> 1"));
    ASSERT_GE(opened, 0) << lines.join('\n').toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^events/closed stream=[0-9A-F-]{36} remaining=0$)"))
                    .match(lines.last())
                    .hasMatch())
        << lines.last().toStdString();
    EXPECT_TRUE(
        lines.filter(QRegularExpression(QStringLiteral(R"(^events/open ms=\S+ bytes=\d+ sent=\d+$)"))).size() == 1);
    EXPECT_TRUE(
        lines.filter(QRegularExpression(QStringLiteral(R"(^events/broadcast ms=\S+ bytes=\d+ sent=0$)"))).size() == 1);
}

TEST_F(PhoneServerTest, APhoneThatStopsReadingIsDroppedOnce8MiBWait)
{
    const qsizetype limit = PhoneServer::Options().maxUnsent;
    ASSERT_EQ(limit, 8 * 1024 * 1024);
    const auto reader = openStream();
    // A second phone, so the bytes waiting for each client can be asked for by device.
    const PhoneAuth::Device stalledPhone = auth.mint(QStringLiteral("Stalled"));
    RawHttpClient stalled(server->port());
    ASSERT_TRUE(stalled.send(eventsRequest({}, stalledPhone.token)));
    ASSERT_TRUE(test::waitUntil([&] { return server->streamCount() == 2; }));
    const QUuid readerPhone = auth.devices().front().id;
    // The reading phone takes each frame whole before the next.
    const auto broadcast = [&](qint64 size) {
        server->broadcast(QStringLiteral("big"), payloadOf(size));
        // Waiting until the reader has nothing left keeps it far from the limit; with no stream
        // left the wait ends as well.
        ASSERT_TRUE(test::waitUntil([&] {
            reader->readAvailable();
            return server->unsentBytes(readerPhone) == 0 || server->streamCount() == 0;
        }));
    };
    // The stalled phone never reads: once the kernel's buffers are full,
    // every frame waits whole with us. The I/O thread may be a frame behind
    // the broadcasts: several frames waiting mean the kernel takes no more.
    for (int i = 0; i < 400 && server->unsentBytes(stalledPhone.id) < 4 * 64 * 1024; ++i)
        broadcast(64 * 1024);
    const qsizetype queued = server->unsentBytes(stalledPhone.id);
    ASSERT_GE(queued, 4 * 64 * 1024);
    // Measures what a frame adds to its payload: the growth less the 1000 bytes sent. Both sizes
    // below are corrected by it.
    broadcast(1000);
    const qsizetype framing = server->unsentBytes(stalledPhone.id) - queued - 1000;
    ASSERT_GT(framing, 0);
    ASSERT_LT(framing, 100);

    // A hundred bytes short of the limit: kept.
    const LogWatch log;
    // The limit is 8388608, so the frame must bring the waiting bytes to 8388508. The payload is
    // that gap less the framing.
    const qsizetype under = limit - 100 - server->unsentBytes(stalledPhone.id);
    broadcast(under - framing);
    EXPECT_EQ(server->streamCount(), 2);
    // Two bytes of slack, because the event number inside the framing can gain a digit.
    EXPECT_NEAR(double(server->unsentBytes(stalledPhone.id)), double(limit - 100), 2);
    EXPECT_TRUE(log.lines().filter(QStringLiteral("events/closed")).isEmpty());
    // A hundred bytes past it: let go, and the phone that reads stays.
    broadcast(200 - framing);
    // A frame of 200 bytes on top of limit - 100 went 100 over.
    EXPECT_EQ(server->streamCount(), 1);
    EXPECT_EQ(server->unsentBytes(stalledPhone.id), 0);
    EXPECT_TRUE(stalled.readUntilClosed());
    const QStringList closed = log.lines().filter(QStringLiteral("events/closed"));
    ASSERT_EQ(closed.size(), 1) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^events/closed stream=[0-9A-F-]{36} remaining=1$)"))
                    .match(closed.front())
                    .hasMatch())
        << closed.front().toStdString();
}

TEST_F(PhoneServerTest, APhonesOldestStreamGoesWhenItOpensOnePastItsLimit)
{
    start({ .maxStreamsPerPhone = 3 });
    const PhoneAuth::Device other = auth.mint(QStringLiteral("Other"));
    RawHttpClient theirs(server->port());
    // Sent by hand because openStream uses the token of the fixture's phone.
    ASSERT_TRUE(theirs.send(eventsRequest({}, other.token)));
    ASSERT_TRUE(receives(theirs, "event: hello"));
    std::vector<std::unique_ptr<RawHttpClient>> mine;
    for (int i = 0; i < 3; ++i)
        mine.push_back(openStream());
    // Three of this phone plus one of the other: the limit of 3 is counted per phone.
    EXPECT_EQ(server->streamCount(), 4);
    // A fourth of the same phone: its first goes, the others and the other phone's stay.
    RawHttpClient fourth(server->port());
    ASSERT_TRUE(fourth.send(eventsRequest()));
    EXPECT_TRUE(mine[0]->readUntilClosed());
    ASSERT_TRUE(receives(fourth, "event: hello"));
    EXPECT_EQ(server->streamCount(), 4);
    // Reaches the streams that stayed, proof that they are open and not just counted.
    server->broadcast(QStringLiteral("still"), Json::object());
    for (RawHttpClient* open : { mine[1].get(), mine[2].get(), &theirs, &fourth })
        EXPECT_TRUE(receives(*open, "event: still"));
}

TEST_F(PhoneServerTest, RevokingAPhoneClosesItsStreams)
{
    const PhoneAuth::Device other = auth.mint(QStringLiteral("Other"));
    auto mine = openStream();
    RawHttpClient theirs(server->port());
    ASSERT_TRUE(theirs.send(eventsRequest({}, other.token)));
    ASSERT_TRUE(receives(theirs, "event: hello"));
    // The first device is the one minted in SetUp, whose token openStream uses.
    auth.revoke(auth.devices().front().id);
    EXPECT_TRUE(mine->readUntilClosed());
    EXPECT_EQ(server->streamCount(), 1);
    // The first read takes in what had arrived; the second returning false means the connection is
    // still open.
    theirs.readAvailable();
    EXPECT_FALSE(theirs.readAvailable());
    // The revoked token opens nothing more.
    EXPECT_TRUE(exchange(eventsRequest()).startsWith("HTTP/1.1 401"));
}

TEST_F(PhoneServerTest, AListenFailureIsLoggedAndTriedAgainUntilItListens)
{
    // Static, because a message handler is a plain function pointer and its lambda can capture
    // nothing.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& message) { warnings << message; });
    // The first server's port is taken.
    PhoneServer::Options options;
    options.port = server->port();
    options.retry = std::chrono::milliseconds(20);
    PhoneServer clash(auth, options);
    QSignalSpy changes(&clash, &PhoneServer::runningChanged);
    clash.start();
    EXPECT_FALSE(clash.isRunning());
    EXPECT_EQ(clash.port(), 0);
    // A failed start also sends runningChanged, so the signal can be used below to count the
    // tries.
    EXPECT_EQ(changes.count(), 1);
    // Two more tries, for the same reason, say nothing more.
    ASSERT_TRUE(test::waitUntil([&] { return changes.count() >= 3; }));
    qInstallMessageHandler(previous);
    EXPECT_EQ(warnings, QStringList { QStringLiteral("phone server failed to start: ") + clash.failure() })
        << warnings.join('\n').toStdString();
    EXPECT_FALSE(clash.failure().isEmpty());
    EXPECT_FALSE(clash.isRunning());
    // Freed: the retry takes it without another call.
    const quint16 port = server->port();
    server.reset();
    ASSERT_TRUE(test::waitUntil([&] { return clash.isRunning(); }));
    EXPECT_EQ(clash.port(), port);
    EXPECT_TRUE(clash.failure().isEmpty());
    EXPECT_GE(changes.count(), 2);
    const int seen = changes.count();
    clash.start();
    EXPECT_EQ(changes.count(), seen) << "a listening server stays as it is";
}

// curl reads what a phone's HTTP stack reads.
TEST_F(PhoneServerTest, ARealClientInflatesTheAnswerAndRepeatsItForA304)
{
    const QString url = QStringLiteral("http://127.0.0.1:%1/phone/harness/items?bytes=200000").arg(server->port());
    // Runs curl to its end and returns what it printed; if curl is not installed the text is empty
    // and the checks fail.
    const auto run = [](const QStringList& arguments) {
        QProcess curl;
        curl.start(QStringLiteral("curl"), arguments);
        EXPECT_TRUE(test::waitUntil([&] { return curl.state() == QProcess::NotRunning; }));
        return curl.readAllStandardOutput();
    };
    // --compressed asks for gzip and unpacks it, and -D - prints the head before the body on the
    // same output.
    const QByteArray output = run({ "-s", "--compressed", "-D", "-", "-H", "Authorization: Bearer " + token, url });
    const QByteArray body = output.mid(output.indexOf("\r\n\r\n") + 4);
    EXPECT_EQ(body, PhoneJSONEncoding::plainBody(payloadOf(200000)));
    EXPECT_TRUE(output.contains("Content-Encoding: gzip"));
    const QByteArray tag = PhoneJSONEncoding::etag(body).toLatin1();
    EXPECT_TRUE(output.contains("ETag: " + tag));
    // No token this time: the fixture's handler does not ask for one.
    const QByteArray repeat
        = run({ "-s", "--compressed", "-D", "-", "-H", "If-None-Match: " + QString::fromLatin1(tag), url });
    EXPECT_TRUE(repeat.startsWith("HTTP/1.1 304 Not Modified\r\n"));

    QProcess events;
    // -N turns off curl's buffering; without it the hello could sit unseen, as the stream does not
    // end by itself.
    events.start(QStringLiteral("curl"),
        { "-s", "-N", "-H", "Authorization: Bearer " + token,
            QStringLiteral("http://127.0.0.1:%1/phone/events").arg(server->port()) });
    QByteArray printed;
    EXPECT_TRUE(test::waitUntil([&] {
        printed += events.readAllStandardOutput();
        return printed.contains("\n\n");
    }));
    EXPECT_EQ(printed,
        "event: hello\ndata: {\"epoch\":\"" + server->log().epoch().toUtf8() + "\",\"seq\":0,\"resync\":true}\n\n");
    // An open stream keeps curl running, so it has to be killed, and waited for before the
    // QProcess goes.
    events.kill();
    events.waitForFinished();
}

} // namespace
