// The hand-off client against a stand-in of the team service on a real
// loopback socket: what each request carries, how answers decode, and how
// every failure reads.

#include "app/Team/HandoffClient.h"
#include "core/Foundation/Json.h"
#include "core/Net/LoopbackHttpServer.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <QTcpServer>
#include <variant>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

using Failed = std::pair<int, QString>;

// Answers every request with the one answer set, and keeps what came.
class TeamServiceStandIn {
public:
    // The handler reads the answer fields when a request comes in, not when the server is built,
    // so a test can call answer() between two requests and the next one gets the new reply.
    TeamServiceStandIn()
        : m_server(
            [this](const HttpRequest& request, const HttpReply& reply) {
                requests.push_back(request);
                HttpResponse response;
                response.status = status;
                response.reason = "X";
                // The length is taken from the body at hand, so it fits every answer set, from an
                // empty object to twelve mebibytes.
                response.headers
                    = { { "Content-Type", contentType }, { "Content-Length", QByteArray::number(body.size()) } };
                response.body = body;
                reply.send(response);
            },
            HttpHeadVerdict::readOn, HttpLimits { 64 * 1024, 12 * 1024 * 1024, std::chrono::milliseconds(30000) })
    {
        // Listening starts here because origin() needs the port, and tests ask for it right after
        // construction.
        EXPECT_TRUE(m_server.listen());
    }
    // The path is put straight behind the port, so "/api" has to bring its own slash; without one
    // the origin ends at the port.
    QUrl origin(const QString& path = {}) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.port()).arg(path));
    }
    // The type falls back to JSON on each call, so a text/markdown answer does not leak into the
    // one after it.
    void answer(int code, QByteArray text, QByteArray type = "application/json")
    {
        status = code;
        body = std::move(text);
        contentType = std::move(type);
    }

    // Grows in order of arrival and is not cleared by answer(), so tests index into it or use
    // back() for the latest request.
    std::vector<HttpRequest> requests;
    int status = 200;
    QByteArray body = "{}";
    QByteArray contentType = "application/json";

private:
    // Declared last so that it is built after the fields its handler uses and destroyed before
    // them.
    LoopbackHttpServer m_server;
};

// A finished call's value, or its error as "<status>: <message>" (status -1
// for an error that is not the service's, -2 for a decoding failure).
template <typename T>
std::variant<T, std::pair<int, QString>> outcome(QFuture<T> call)
{
    // An EXPECT, since an ASSERT cannot be used in a function that returns a value. If the time
    // runs out, the result() call below still blocks until the future finishes.
    EXPECT_TRUE(waitUntil([&] { return call.isFinished(); }, 60000));
    try {
        if constexpr (std::is_void_v<T>) {
            call.waitForFinished();
            return T();
        } else {
            // result() rethrows the exception stored in the future, which is how a failed call
            // gets to the handlers below. They are tried in order, so the general Error has to
            // come last.
            return call.result();
        }
    } catch (const HandoffClient::Failure& failure) {
        return std::pair {failure.status, failure.message()};
    } catch (const DecodeError& error) {
        return std::pair {-2, error.message()};
    } catch (const Error& error) {
        return std::pair {-1, error.message()};
    }
}

// The counterpart for calls without a value. A status of 200 in the answer means only that the
// call ended without an exception; the service's own status is not looked at.
std::pair<int, QString> failureOf(QFuture<void> call)
{
    EXPECT_TRUE(waitUntil([&] { return call.isFinished(); }, 60000));
    try {
        call.waitForFinished();
    } catch (const HandoffClient::Failure& failure) {
        return {failure.status, failure.message()};
    } catch (const Error& error) {
        return {-1, error.message()};
    }
    return {200, {}};
}

// The changes go in behind the last key, so they must begin with a comma. Passing ,"kind":3 yields
// a record with two kind keys, of which the parser keeps the second.
const char* handoffText(const char* changes = "")
{
    // The text lives in one static string, so a returned pointer is good only until the next call.
    static std::string text;
    text = std::string(R"({"id":"h1","repo":"r","branch":"handoff/x-abcdef","head":"c0ffee","from_user":"u1",)"
                       R"("to_user":"me","thread_name":"Fix","kind":"build","has_transcript":2,"status":"pending",)"
                       R"("created_at":1700000000.5)")
        + changes + "}";
    return text.c_str();
}

} // namespace

TEST(HandoffClient, ListAsksForThisUsersHandOffsWithTheToken)
{
    TeamServiceStandIn service;
    service.answer(200, QByteArray(R"({"handoffs":[)") + handoffText() + "]}");
    HandoffClient client(QStringLiteral("T"), QStringLiteral("tok"), service.origin());
    const auto listed = outcome(client.list());
    ASSERT_TRUE(std::holds_alternative<QList<Handoff>>(listed)) << std::get<1>(listed).second.toStdString();
    const QList<Handoff> handoffs = std::get<QList<Handoff>>(listed);
    ASSERT_EQ(handoffs.size(), 1);
    EXPECT_EQ(handoffs[0].id, "h1");
    // The record says 2 here, so the field is read as a count and anything above zero means there
    // is a transcript.
    EXPECT_TRUE(handoffs[0].hasTranscript);
    EXPECT_EQ(handoffs[0].summary, "") << "no summary reads as empty";
    // The record names its sender by ID only, so the display name falls back to "u1".
    EXPECT_EQ(handoffs[0].fromName, handoffs[0].fromUser);
    EXPECT_EQ(handoffs[0].createdAt, 1700000000.5);

    ASSERT_EQ(service.requests.size(), 1u);
    const HttpRequest& sent = service.requests[0];
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.target, "/teams/T/handoffs?to=me");
    EXPECT_EQ(sent.header("authorization"), "Bearer tok");
    // A request without a body must not claim a content type.
    EXPECT_FALSE(sent.header("content-type").has_value());
}

TEST(HandoffClient, AnOriginsPathStaysAndAnIdIsOneSegment)
{
    TeamServiceStandIn service;
    service.answer(200, R"({"handoffs":[]})");
    HandoffClient client(QStringLiteral("T"), QStringLiteral("tok"), service.origin(QStringLiteral("/api")));
    const auto listed = outcome(client.list());
    ASSERT_TRUE(std::holds_alternative<QList<Handoff>>(listed));
    EXPECT_TRUE(std::get<QList<Handoff>>(listed).isEmpty());
    service.answer(200, "");
    // The ID has a space and a slash on purpose. Both must be escaped, giving a%20b%2Fc; a bare
    // slash would split the ID into two path segments and address something else.
    EXPECT_EQ(failureOf(client.accept(QStringLiteral("a b/c"))).first, 200);
    EXPECT_EQ(failureOf(client.remove(QStringLiteral("a b/c"))).first, 200);
    ASSERT_EQ(service.requests.size(), 3u);
    EXPECT_EQ(service.requests[0].target, "/api/teams/T/handoffs?to=me");
    EXPECT_EQ(service.requests[1].method, "POST");
    EXPECT_EQ(service.requests[1].target, "/api/teams/T/handoffs/a%20b%2Fc/accept");
    EXPECT_EQ(service.requests[2].method, "DELETE");
    EXPECT_EQ(service.requests[2].target, "/api/teams/T/handoffs/a%20b%2Fc");
    // Starts at 1 because request 0 is the list call; the accept and the remove are the two that
    // could have carried a body.
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_TRUE(service.requests[i].body.isEmpty());
        EXPECT_FALSE(service.requests[i].header("content-type").has_value());
    }
}

TEST(HandoffClient, CreateSendsTheRecordAndAnswersItsId)
{
    TeamServiceStandIn service;
    service.answer(200, R"({"id":"new-1"})");
    HandoffClient client(QStringLiteral("T"), QStringLiteral("tok"), service.origin());
    // Filled by position: repository, branch, head, recipient, then the thread's name and kind,
    // then the summary. The strings all differ, so a swapped pair shows up in the comparison
    // below.
    const HandoffCreate create {"repo-id", "handoff/fix-abcdef", "c0ffee", "u2", {"Fix", "build"}, "Done half."};
    const auto created = outcome(client.create(create));
    ASSERT_TRUE(std::holds_alternative<QString>(created));
    EXPECT_EQ(std::get<QString>(created), "new-1");
    ASSERT_EQ(service.requests.size(), 1u);
    EXPECT_EQ(service.requests[0].method, "POST");
    EXPECT_EQ(service.requests[0].target, "/teams/T/handoffs");
    EXPECT_EQ(service.requests[0].header("content-type"), "application/json");
    // Compared as parsed JSON, so key order does not matter. The thread goes out as a nested
    // object, whereas a listed record has thread_name and kind side by side.
    EXPECT_EQ(parseJson(service.requests[0].body),
              Json::parse(R"({"branch":"handoff/fix-abcdef","head":"c0ffee","repo":"repo-id","summary":"Done half.",)"
                          R"("thread":{"kind":"build","name":"Fix"},"to":"u2"})"));

    // Keys are case-sensitive: "ID" does not stand in for "id", even though the service answered
    // with 200.
    service.answer(200, R"({"ID":"new-1"})");
    const auto noID = outcome(client.create(create));
    ASSERT_TRUE(std::holds_alternative<Failed>(noID));
    EXPECT_EQ(std::get<1>(noID).first, -2) << "an answer without id is a decoding failure";
}

TEST(HandoffClient, TheWholeListFailsOnOneBadRecord)
{
    struct Case {
        const char* changes;
        bool decodes;
        bool hasTranscript;
    };
    // The transcript flag has to be a number: 0 reads as false and 1 as true, while the string "1"
    // and the boolean true are refused. A null time or a numeric kind is refused as well.
    const Case cases[] = {
        {R"(,"has_transcript":0)", true, false},
        {R"(,"has_transcript":1,"summary":"S")", true, true},
        {R"(,"has_transcript":"1")", false, false},
        {R"(,"has_transcript":true)", false, false},
        {R"(,"created_at":null)", false, false},
        {R"(,"kind":3)", false, false},
    };
    TeamServiceStandIn service;
    HandoffClient client(QStringLiteral("T"), QStringLiteral("tok"), service.origin());
    // Each list holds a good record first and the varied one second. That is why index 1 is
    // checked, and why a refusal shows that the good record does not save the list.
    for (const Case& c : cases) {
        // A later key replaces an earlier one when the text is parsed.
        service.answer(200, QByteArray(R"({"handoffs":[)") + handoffText() + "," + handoffText(c.changes) + "]}");
        const auto listed = outcome(client.list());
        ASSERT_EQ(std::holds_alternative<QList<Handoff>>(listed), c.decodes) << c.changes;
        if (c.decodes)
            EXPECT_EQ(std::get<QList<Handoff>>(listed)[1].hasTranscript, c.hasTranscript) << c.changes;
        else
            EXPECT_EQ(std::get<1>(listed).first, -2) << c.changes;
    }
    // A record without created_at at all.
    std::string without = handoffText();
    // The search text and the measured text must match what handoffText() writes. If the key were
    // not found, erase would throw out_of_range instead of leaving a record with its time still in
    // it.
    without.erase(without.find(R"(,"created_at")"), std::string(R"(,"created_at":1700000000.5)").size());
    service.answer(200, QByteArray(R"({"handoffs":[)") + without.c_str() + "]}");
    EXPECT_FALSE(std::holds_alternative<QList<Handoff>>(outcome(client.list())));
}

TEST(HandoffClient, FailuresCarryTheServicesTextOrTheStandardOne)
{
    struct Case {
        int status;
        const char* body;
        const char* type;
        const char* message;
    };
    // The service's text is used when error is the only key, as in "gone". A second key beside it,
    // a message key instead, or an HTML page gives the standard sentence with the status in it.
    const Case cases[] = {
        {404, R"({"error":"gone"})", "application/json", "gone"},
        {500, "<html><body>Oops</body></html>", "text/html", "Hand-off request failed (500)."},
        {403, R"({"error":"x","n":1})", "application/json", "Hand-off request failed (403)."},
        {401, "", "application/json", "Hand-off request failed (401)."},
        {409, R"({"message":"x"})", "application/json", "Hand-off request failed (409)."},
    };
    TeamServiceStandIn service;
    HandoffClient client(QStringLiteral("T"), QStringLiteral("tok"), service.origin());
    for (const Case& c : cases) {
        service.answer(c.status, c.body, c.type);
        const auto got = outcome(client.get(QStringLiteral("h1")));
        ASSERT_TRUE(std::holds_alternative<Failed>(got)) << c.status;
        EXPECT_EQ(std::get<1>(got), std::pair(c.status, QString::fromUtf8(c.message)));
    }
}

TEST(HandoffClient, ARefusedConnectionGivesThePlatformsError)
{
    // Listening and closing again yields a port number that was free a moment ago and has no
    // listener now, so the connection is refused at once instead of running into a timeout.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    HandoffClient client(QStringLiteral("T"), QStringLiteral("tok"), QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
    const auto listed = outcome(client.list());
    ASSERT_TRUE(std::holds_alternative<Failed>(listed));
    // No HTTP answer arrived, so there is no status to report and the error is not a Failure of
    // the service.
    EXPECT_EQ(std::get<1>(listed).first, -1);
    EXPECT_EQ(std::get<1>(listed).second, "Connection refused");
}

TEST(HandoffClient, TranscriptsStopAtTenMebibytes)
{
    TeamServiceStandIn service;
    service.answer(200, "");
    HandoffClient client(QStringLiteral("T"), QStringLiteral("tok"), service.origin());
    // One expected value serves both directions: an upload that is too large and a download that
    // is too large have to read the same.
    const std::pair<int, QString> tooLarge {413, QStringLiteral("The transcript exceeds 10 MiB.")};
    // One byte over the limit. The 413 comes from the client itself, as the empty request list
    // below proves.
    EXPECT_EQ(failureOf(client.putTranscript(QStringLiteral("h1"), QByteArray(HandoffClient::transcriptLimit + 1, 'a'))), tooLarge);
    EXPECT_TRUE(service.requests.empty()) << "nothing is sent";

    EXPECT_EQ(failureOf(client.putTranscript(QStringLiteral("h1"), QByteArray(HandoffClient::transcriptLimit, 'a'))).first, 200);
    ASSERT_EQ(service.requests.size(), 1u);
    EXPECT_EQ(service.requests[0].method, "PUT");
    EXPECT_EQ(service.requests[0].target, "/teams/T/handoffs/h1/transcript");
    EXPECT_EQ(service.requests[0].header("content-type"), "text/markdown");
    EXPECT_EQ(service.requests[0].body.size(), HandoffClient::transcriptLimit);

    service.answer(200, "# Notes\n", "text/markdown");
    const auto small = outcome(client.transcript(QStringLiteral("h1")));
    ASSERT_TRUE(std::holds_alternative<QByteArray>(small));
    EXPECT_EQ(std::get<QByteArray>(small), "# Notes\n");
    EXPECT_FALSE(service.requests.back().header("content-type").has_value());

    // The service answers 200 with two mebibytes more than allowed, so the failure can only come
    // from the client's own check on what it receives.
    service.answer(200, QByteArray(12 * 1024 * 1024, 'b'), "text/markdown");
    const auto large = outcome(client.transcript(QStringLiteral("h1")));
    ASSERT_TRUE(std::holds_alternative<Failed>(large));
    EXPECT_EQ(std::get<1>(large), tooLarge);
}

TEST(HandoffClient, ARequestOfAClientThatGoesFails)
{
    TeamServiceStandIn service;
    // Declared outside the block so that the future outlives the client that made it.
    QFuture<QList<Handoff>> listed;
    {
        HandoffClient client(QStringLiteral("T"), QStringLiteral("tok"), service.origin());
        listed = client.list();
    }
    // The client is gone by now, yet the future has to finish with an error. If it stayed pending,
    // the wait inside outcome() would run out and whoever holds such a future would hang.
    const auto got = outcome(listed);
    ASSERT_TRUE(std::holds_alternative<Failed>(got));
    EXPECT_EQ(std::get<Failed>(got).first, -1);
}
