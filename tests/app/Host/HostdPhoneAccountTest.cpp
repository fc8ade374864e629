// The phone account requests of a host daemon client on a real socket: the
// sentences of their failures, the account record, link decisions and
// phone requests forwarded to the daemon.

#include "tests/support/FakeHostDaemon.h"
#include "app/Host/HostdHttpClient.h"
#include "core/Host/HostdPhoneAccount.h"
#include "core/Phone/PhoneRequest.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Digits alone again, so the letter case of ids can't show in the targets below.
const QUuid phoneProject = QUuid::fromString(u"44444444-4444-4444-8444-444444444444");
const QUuid phoneConversation = QUuid::fromString(u"55555555-5555-4555-8555-555555555555");

// The what() text of a failed call, or an empty string when it succeeded. Any std::exception is
// caught, so the type of the error is not checked, only its sentence.
template <typename T>
QString phoneFailure(QFuture<T> call)
{
    EXPECT_TRUE(waitUntil([&] { return call.isFinished(); }));
    try {
        // Throws the stored exception as result() would, but needs no value, so T may also be
        // void.
        call.waitForFinished();
        return {};
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
}

// Has neither a hostname nor an error in the tunnel, so both must read as nullopt. It is used
// whole for the registration and without its devices for the plain read.
const QByteArray phoneAccountReply = R"({"computerID":"c1","name":"Build box","registered":true,
    "workerURL":"https://calls.example","tunnel":{"status":"up"},"devices":2,"pendingLinks":0})";

} // namespace

// The daemon's words are used only when "error" is a string and nothing in the reply is of another
// type. The 500 case has an object there and the 400 case a number beside it, so both fall back to
// the sentence with the HTTP status. A 404 has a sentence of its own.
TEST(HostdPhoneAccount, RefusalsReadAsOneSentence)
{
    const struct {
        FakeHostDaemon::Answer answer;
        QString sentence;
    } cases[] = {
        {{404, ""}, "Phone access needs a newer mirovanti-hostd"},
        {{403, R"({"error":"token expired"})"}, "token expired"},
        {{502, ""}, "Phone account request failed (HTTP 502)."},
        {{500, R"({"error":{"code":"x","message":"y"}})"}, "Phone account request failed (HTTP 500)."},
        {{400, R"({"error":"no","count":1})"}, "Phone account request failed (HTTP 400)."},
    };
    for (const auto& c : cases) {
        FakeHostDaemon daemon;
        // The same answer is set for both targets, since registering and reading must word a
        // refusal alike.
        daemon.answer(QStringLiteral("/phone/account/register"), {c.answer});
        daemon.answer(QStringLiteral("/phone/account"), {c.answer});
        HostdHttpClient client(daemon.address(), QStringLiteral("t"));
        EXPECT_EQ(phoneFailure(client.registerPhoneAccount("id-token", "Build box", "https://calls.example")), c.sentence);
        EXPECT_EQ(phoneFailure(client.phoneAccount()), c.sentence);
    }
}

TEST(HostdPhoneAccount, RegistersAndReadsTheAccount)
{
    FakeHostDaemon daemon;
    daemon.answer(QStringLiteral("/phone/account/register"), {{200, phoneAccountReply}});
    // A copy, so the edit leaves the shared constant as it is. The comma goes with the key, which
    // keeps the rest valid JSON.
    QByteArray withoutDevices = phoneAccountReply;
    withoutDevices.replace("\"devices\":2,", "");
    daemon.answer(QStringLiteral("/phone/account"), {{200, withoutDevices}});
    HostdHttpClient client(daemon.address(), QStringLiteral("t"));

    auto registered = client.registerPhoneAccount("id-token", "Build box", "https://calls.example");
    ASSERT_TRUE(waitUntil([&] { return registered.isFinished(); }));
    const HostdPhoneAccount account = registered.result();
    EXPECT_EQ(account.name, "Build box");
    EXPECT_EQ(account.tunnel.status, "up");
    EXPECT_EQ(account.tunnel.error, std::nullopt);
    EXPECT_EQ(account.hostname, std::nullopt);
    // The count is required, not optional: the reply without it fails to decode at the end of this
    // test.
    EXPECT_EQ(account.devices, 2);
    // Only the registration has been sent so far, so the first request is the one to look at.
    const HttpRequest& sent = daemon.received().front().request;
    EXPECT_EQ(sent.header("content-type"), "application/json");
    // Both sides are parsed, so the order of the keys does not matter here.
    EXPECT_EQ(parseJson(sent.body), parseJson(R"({"idToken":"id-token","name":"Build box","workerURL":"https://calls.example"})"));

    EXPECT_TRUE(phoneFailure(client.phoneAccount()).startsWith("could not decode HostdPhoneAccount: "));
}

TEST(HostdPhoneAccount, LinksAreListedAndDecided)
{
    FakeHostDaemon daemon;
    // Two answers for one target, given out in order: the first call gets the list, the second
    // gets an object without "links", which must fail to decode and not read as an empty list.
    daemon.answer(QStringLiteral("/phone/account/links"),
                  {{200, R"({"links":[{"id":"l1","phoneName":"Pixel","email":"a@b.example","created":1.5,"expires":2}]})"},
                   {200, "{}"}});
    HostdHttpClient client(daemon.address(), QStringLiteral("t"));
    auto links = client.phoneAccountLinks();
    ASSERT_TRUE(waitUntil([&] { return links.isFinished(); }));
    // Fatal, because the next line takes the first link.
    ASSERT_EQ(links.result().size(), 1u);
    EXPECT_EQ(links.result()[0].phoneName, "Pixel");
    EXPECT_TRUE(phoneFailure(client.phoneAccountLinks()).startsWith("could not decode Response: "));

    // No answer is set for this target, so the result of the call is dropped. phoneFailure is used
    // to wait until the request has been made.
    phoneFailure(client.decidePhoneAccountLink("a/b c", false));
    const HttpRequest& decided = daemon.received().back().request;
    // The id has to stay one segment of the path: "/" becomes %2F and the blank %20. Unescaped,
    // "a/b c" would reach a different route.
    EXPECT_EQ(decided.method + ' ' + decided.target, "POST /phone/account/links/a%2Fb%20c");
    // The decision false travels as the word "deny".
    EXPECT_EQ(decided.body, R"({"decision":"deny"})");
}

TEST(HostdPhoneControl, ForwardsTheRequestAndPassesEveryStatusBack)
{
    FakeHostDaemon daemon;
    HostdHttpClient client(daemon.address(), QStringLiteral("daemon-token"));
    const QString project = QStringLiteral("44444444-4444-4444-8444-444444444444");
    const QString conversation = QStringLiteral("55555555-5555-4555-8555-555555555555");

    // Answers are set by exact target, so the order of the query matters: keys are in alphabetical
    // order, here conversation before project.
    const QString getTarget = "/phone/harness/items?conversation=" + conversation + "&project=" + project;
    daemon.answer(getTarget, {{404, R"({"error":"gone","n":1})"}});
    // The number n is in neither the query nor the body, since a GET sends texts only and has no
    // body.
    PhoneRequest get {QStringLiteral("GET"), QStringLiteral("harness/items"), parseJson(R"({"n":1})")};
    auto read = client.phoneControl(get, phoneProject, phoneConversation);
    ASSERT_TRUE(waitUntil([&] { return read.isFinished(); }));
    // A 404 is a result here and not an exception: status and payload go back to the caller as the
    // daemon gave them.
    EXPECT_EQ(read.result().status, 404);
    EXPECT_EQ(read.result().payload, parseJson(R"({"error":"gone","n":1})"));
    ASSERT_EQ(daemon.received().size(), 1u);
    EXPECT_EQ(daemon.received()[0].request.target, getTarget) << "texts only, in the query";
    EXPECT_TRUE(daemon.received()[0].request.body.isEmpty());
    EXPECT_EQ(daemon.received()[0].request.header("authorization"), "Bearer daemon-token");

    // The text "hi" travels twice, in the query and in the body. With no conversation given, its
    // key is left out and not sent empty.
    const QString postTarget = "/phone/harness/send?project=" + project + "&text=hi";
    daemon.answer(postTarget, {{200, "[1,2]"}});
    PhoneRequest post {QStringLiteral("POST"), QStringLiteral("harness/send"), parseJson(R"({"text":"hi","count":2})")};
    auto sent = client.phoneControl(post, phoneProject, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return sent.isFinished(); }));
    EXPECT_EQ(sent.result().status, 200);
    EXPECT_EQ(sent.result().payload, Json::object()) << "a list is no payload";
    ASSERT_EQ(daemon.received().size(), 2u);
    EXPECT_EQ(daemon.received()[1].request.target, postTarget);
    // The client adds the project to the caller's parameters in the body as well. The comparison
    // is of parsed JSON, so the order of keys is free.
    EXPECT_EQ(parseJson(daemon.received()[1].request.body),
              parseJson(QStringLiteral(R"({"text":"hi","count":2,"project":"%1"})").arg(project).toUtf8()))
        << "the number travels only in the body";

    // Differs from the list above: "[1,2]" is valid JSON and gives an empty payload, but a 200
    // that is not JSON at all fails the call.
    daemon.answer("/phone/x?project=" + project, {{200, "not json"}});
    EXPECT_FALSE(phoneFailure(client.phoneControl({QStringLiteral("GET"), QStringLiteral("x"), Json::object()},
                                                  phoneProject, std::nullopt))
                     .isEmpty());
}

// A refused path gives an ordinary answer with status 400, made by the client itself, so a caller
// handles it like a refusal from the daemon.
TEST(HostdPhoneControl, AnUnsafePathIsAnsweredUnsent)
{
    FakeHostDaemon daemon;
    HostdHttpClient client(daemon.address(), QStringLiteral("t"));
    // Covers dot segments at the start and in the middle, an empty segment, a blank, a percent
    // sign, an empty path and a query mark. "a%2Fb" is refused as it stands and is neither decoded
    // nor escaped again.
    for (const char* path : {"../fs/read", "harness/../../x", "a//b", "./a", "a b", "a%2Fb", "", "a?b=1"}) {
        auto answer = client.phoneControl({QStringLiteral("GET"), QString::fromLatin1(path), Json::object()},
                                          phoneProject, std::nullopt);
        ASSERT_TRUE(waitUntil([&] { return answer.isFinished(); }));
        EXPECT_EQ(answer.result().status, 400) << path;
    }
    // Checked once after the loop, so it covers all the paths: a single request sent for one of
    // them would show here.
    EXPECT_TRUE(daemon.received().empty());
}
