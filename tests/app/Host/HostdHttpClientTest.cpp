// The host daemon's HTTP client against a daemon on a real loopback socket:
// what a request carries, how replies and failures become errors, and the
// capability read of a session binding.

#include "tests/support/FakeHostDaemon.h"
#include "core/Host/HostError.h"
#include "app/Host/HostdHttpClient.h"
#include "app/Harness/Session/RemoteSessionBinding.h"
#include "core/Host/SessionRuntimeError.h"
#include "tests/support/TestEnvironment.h"

#include <QTcpServer>
#include <gtest/gtest.h>

#include <cmath>
#include <variant>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// A PUT with an empty JSON object, to a path of the test's own.
HostdRoute put(const char* path)
{
    // The body is valid JSON and stays the same for each path, so the status and body that the
    // daemon is told to answer decide the outcome.
    HostdRoute route;
    route.method = "PUT";
    route.path = QString::fromLatin1(path);
    route.body = "{}";
    route.contentType = "application/json";
    return route;
}

// What a finished call gave: its value, or the error's type and text.
template <typename T>
std::variant<T, QString> clientOutcome(QFuture<T> call)
{
    // EXPECT and not ASSERT, because a fatal assertion can't stand in a function that returns a
    // value. After a timeout the code goes on, and result() then blocks until the call ends.
    EXPECT_TRUE(waitUntil([&] { return call.isFinished(); }));
    try {
        // result() throws the exception stored in the future, so a failed call lands in one of the
        // handlers below. An exception of another type leaves this function and fails the test.
        return call.result();
    } catch (const HostdClient::Failure& failure) {
        return QStringLiteral("Failure: ") + failure.message();
    } catch (const HostError& error) {
        // The kind is written as its number, so the expected texts depend on the order of the
        // enumerators: "HostError 8 [locked]: Locked." is kind 8, code "locked", message
        // "Locked.". Code and message go in with one arg() call, so a "%3" inside the code is not
        // taken for a place to fill.
        return QStringLiteral("HostError %1 [%2]: %3").arg(int(error.kind())).arg(error.code(), error.message());
    } catch (const SessionRuntimeError& error) {
        return QStringLiteral("SessionRuntimeError %1: %2").arg(error.wireDetail().code, error.message());
    }
}

// An id of digits alone: its path reads the same in upper and lower case, so these tests say
// nothing about the case in which the client writes ids.
const QUuid sessionForClient = QUuid::fromString(u"33333333-3333-4333-8333-333333333333");
// Must name the same id as sessionForClient, since the daemon's answers and recorded requests are
// looked up by this exact target.
const QString profileTarget = QStringLiteral("/sessions/33333333-3333-4333-8333-333333333333/profile");

} // namespace

// Makes three calls to one target and then reads back what arrived. Only the first outcome is
// checked; the other two calls matter for the bodies they send.
TEST(HostdHttpClient, TheProfileRequestCarriesTokenAndBody)
{
    FakeHostDaemon daemon;
    daemon.answer(profileTarget, {{200, R"({"mode":"native","profile":"work"})"}});
    // One trailing "/" of the address is dropped.
    HostdHttpClient client(QUrl(daemon.address().toString() + "/"), QStringLiteral("s3cret"));
    // An optional argument without a value leaves its key out of the body and does not write null.
    // "work" with no stop flag gives {"profile":"work"}, the flag alone gives {"stop":true}, and
    // neither gives {}.
    const auto named = clientOutcome(client.switchSessionProfile(sessionForClient, QStringLiteral("work"), std::nullopt));
    // The text after << is evaluated only when the assertion fails, which is just when the variant
    // holds a QString. Outside the message, the same std::get would throw on success.
    ASSERT_TRUE(std::holds_alternative<HostdSessionProfileSwitch>(named)) << std::get<QString>(named).toStdString();
    EXPECT_EQ(std::get<HostdSessionProfileSwitch>(named).mode, "native");
    EXPECT_EQ(std::get<HostdSessionProfileSwitch>(named).profile, "work");
    // The outcome is dropped, but clientOutcome still waits for the call to end. That keeps the
    // calls one after another, so requests[0] to requests[2] below stand in call order.
    clientOutcome(client.switchSessionProfile(sessionForClient, std::nullopt, true));
    clientOutcome(client.switchSessionProfile(sessionForClient, std::nullopt, std::nullopt));

    const auto requests = daemon.requestsFor(profileTarget);
    // Fatal, because the checks below index up to requests[2].
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& received : requests) {
        EXPECT_EQ(received.request.method, "POST");
        EXPECT_EQ(received.request.header("authorization"), "Bearer s3cret");
        EXPECT_EQ(received.request.header("content-type"), "application/json");
    }
    EXPECT_EQ(requests[0].request.body, R"({"profile":"work"})");
    EXPECT_EQ(requests[1].request.body, R"({"stop":true})");
    EXPECT_EQ(requests[2].request.body, "{}") << "the default account is an empty object";
}

// The code in the reply decides along with the status. A 409 is a Failure with the daemon's own
// message for session_busy and profile_missing, but a HostError for "locked". A 404 asks for an
// update when it has no body, an HTML page or the code not_found, while no_such_session stays a
// runtime error of the session.
TEST(HostdHttpClient, ProfileRepliesTheMoveHandlesApart)
{
    const struct {
        const char* name;
        FakeHostDaemon::Answer answer;
        // The full expected text. Left empty, it marks the one case that is matched by the start
        // of its text.
        QString outcome;
    } cases[] = {
        {"busy", {409, R"({"error":{"code":"session_busy","message":"A turn is running."}})"}, "Failure: A turn is running."},
        {"account missing", {409, R"({"error":{"code":"profile_missing","message":"No account work."}})"},
         "Failure: No account work."},
        {"older daemon", {404, ""},
         "Failure: Update Mirovanti host on this server to move a conversation to another account."},
        {"older daemon with a page", {404, "<html>Not Found</html>"},
         "Failure: Update Mirovanti host on this server to move a conversation to another account."},
        {"older daemon, not_found", {404, R"({"error":{"code":"not_found","message":"nope"}})"},
         "Failure: Update Mirovanti host on this server to move a conversation to another account."},
        {"unknown session", {404, R"({"error":{"code":"no_such_session","message":"No such session: 33333333-3333-4333-8333-333333333333"}})"},
         "SessionRuntimeError no_such_session: No such session: 33333333-3333-4333-8333-333333333333"},
        {"another conflict", {409, R"({"error":{"code":"locked","message":"Locked."}})"}, "HostError 8 [locked]: Locked."},
        {"a session route keeps the runtime's refusal",
         {501, R"({"error":{"code":"unsupported","message":"not on this host"}})"},
         "SessionRuntimeError unsupported: not on this host"},
        {"reply of the wrong shape", {200, R"({"profile":"work"})"}, ""},
    };
    // Each case gets its own daemon and client, so no answer or connection is carried over to the
    // next one.
    for (const auto& c : cases) {
        FakeHostDaemon daemon;
        daemon.answer(profileTarget, {c.answer});
        HostdHttpClient client(daemon.address(), QStringLiteral("t"));
        const auto outcome = clientOutcome(client.switchSessionProfile(sessionForClient, std::nullopt, std::nullopt));
        // All cases must end in an error, also the one with status 200, whose body has no "mode".
        ASSERT_TRUE(std::holds_alternative<QString>(outcome)) << c.name;
        // Only the start is fixed: what follows the type's name is the decoder's own detail, which
        // the test leaves open.
        if (c.outcome.isEmpty())
            EXPECT_TRUE(std::get<QString>(outcome).startsWith("HostError 8 [bad_response]: could not decode "
                                                              "HostdSessionProfileSwitch: "))
                << std::get<QString>(outcome).toStdString();
        else
            EXPECT_EQ(std::get<QString>(outcome), c.outcome) << c.name;
    }
}

// A reply counts as the daemon's own error only if it has both a code and a message. Otherwise the
// code becomes http_ and the status, and the message is the start of the body, or that code again
// when the body is empty.
TEST(HostdHttpClient, ErrorRepliesBecomeTheAppsErrors)
{
    // The 200th byte is the first half of "é".
    const QByteArray page = "<html>" + QByteArray(191, 'x') + "\xC3\xA9" + QByteArray(900, 'y') + "</html>";
    // In the 500 case two blanks, "<html>" and 191 x make 199 bytes, so a cut at 200 splits the
    // "é". The expected text has the 197 characters after the blanks and one U+FFFD for the half.
    // The cut is thus made on the raw bytes and the blanks are dropped afterwards; the other way
    // round, the whole "é" would fit.
    const struct {
        int status;
        QByteArray body;
        // Some codes and statuses replace the daemon's message. A 401 and not_connected give fixed
        // sentences, and not_found names the path from the reply and drops "m". With unsupported
        // the message is kept and only the kind changes, to 7.
        QString error;
    } cases[] = {
        {502, "", "HostError 8 [http_502]: http_502"},
        {500, "  " + page, "HostError 8 [http_500]: " + QString::fromUtf8(page.left(197)) + QChar(0xFFFD)},
        {400, R"({"error":{"code":"x"}})", R"(HostError 8 [http_400]: {"error":{"code":"x"}})"},
        {401, R"({"error":{"code":"unauthorized","message":"bad token"}})",
         "HostError 11 []: The server refused this computer's token. Reconnect it in Settings → Hosts."},
        {404, R"({"error":{"code":"no_such_session","message":"No such session: nothing"}})",
         "HostError 8 [no_such_session]: No such session: nothing"},
        // A file route ends only in host errors.
        {502, R"({"error":{"code":"not_connected","message":"engine gone"}})",
         "HostError 10 []: The server is not connected. Reconnect it in Settings → Hosts and try again."},
        {501, R"({"error":{"code":"unsupported","message":"no trash here"}})", "HostError 7 []: no trash here"},
        {404, R"({"error":{"code":"not_found","message":"m","path":"/srv/a"}})", "HostError 0 []: Not found on the host: /srv/a"},
    };
    for (const auto& c : cases) {
        FakeHostDaemon daemon;
        daemon.answer(QStringLiteral("/fs/remove"), {{c.status, c.body}});
        HostdHttpClient client(daemon.address(), QStringLiteral("t"));
        // The route decides the error type as well: no_such_session is a HostError here, while the
        // same code on the profile route above gives a SessionRuntimeError.
        const auto outcome = clientOutcome(client.send(HostdRoutes::removeItem(QStringLiteral("/srv/a"))));
        ASSERT_TRUE(std::holds_alternative<QString>(outcome)) << c.status;
        EXPECT_EQ(std::get<QString>(outcome), c.error) << c.status;
    }
}

// Tries the range near its edges: 204 and 299 succeed, and 299 still hands over its body. A 304 is
// an error, and since it has no body, http_304 stands as both code and message.
TEST(HostdHttpClient, OnlyTwoHundredsSucceed)
{
    FakeHostDaemon daemon;
    daemon.answer(QStringLiteral("/a"), {{204, ""}});
    daemon.answer(QStringLiteral("/b"), {{299, "kept"}});
    daemon.answer(QStringLiteral("/c"), {{304, ""}});
    HostdHttpClient client(daemon.address(), QStringLiteral("t"));
    // std::get throws if the outcome holds the other alternative, so these lines also check
    // whether the call succeeded or failed.
    EXPECT_EQ(std::get<QByteArray>(clientOutcome(client.send(put("/a")))), QByteArray());
    EXPECT_EQ(std::get<QByteArray>(clientOutcome(client.send(put("/b")))), "kept");
    EXPECT_EQ(std::get<QString>(clientOutcome(client.send(put("/c")))), "HostError 8 [http_304]: http_304");
}

// The route goes out as it is: its bytes, content type and own headers; one
// whose body could not be written never reaches the daemon.
TEST(HostdHttpClient, ARouteIsSentAsItIs)
{
    FakeHostDaemon daemon;
    // The length is given because the data has a zero byte in the middle; without it the
    // QByteArray would end after "a". The check of the received body needs the length for the same
    // reason.
    const HostdRoute upload = HostdRoutes::upload(QStringLiteral("notes.txt"), QByteArray("a\0b", 3));
    daemon.answer(upload, {{200, R"({"path":"/u/notes.txt","upload":"u1"})"}});
    HostdHttpClient client(daemon.address(), QStringLiteral("t"));
    EXPECT_TRUE(std::holds_alternative<QByteArray>(clientOutcome(client.send(upload))));
    // Fatal, because front() needs at least one request. The count of 1 is also the base for the
    // last check of this test.
    ASSERT_EQ(daemon.received().size(), 1u);
    const HttpRequest& sent = daemon.received().front().request;
    EXPECT_EQ(sent.method, QStringLiteral("POST"));
    EXPECT_EQ(sent.body, QByteArray("a\0b", 3));
    EXPECT_EQ(sent.header(QStringLiteral("content-type")), QStringLiteral("application/octet-stream"));
    EXPECT_EQ(sent.header(QStringLiteral("x-filename")), QStringLiteral("notes.txt"));
    EXPECT_EQ(sent.header(QStringLiteral("authorization")), QStringLiteral("Bearer t"));

    // JSON has no form for NaN, so this body can't be written. Building the route does not throw;
    // the error comes out when the route is sent, as the failure of the future.
    const HostdRoute unwritable = HostdRoutes::mcpAdd(QUuid::createUuid(), QStringLiteral("claude"), {{"n", std::nan("")}});
    const auto outcome = clientOutcome(client.send(unwritable));
    ASSERT_TRUE(std::holds_alternative<QString>(outcome));
    // Looks for the phrase anywhere in the text, which leaves the kind and code of the error open.
    EXPECT_TRUE(std::get<QString>(outcome).contains(QStringLiteral("could not encode request: "))) << std::get<QString>(outcome).toStdString();
    EXPECT_EQ(daemon.received().size(), 1u) << "nothing more reached the daemon";
}

TEST(HostdHttpClient, ARefusedConnectionIsNotConnected)
{
    // A port that was free a moment ago.
    QTcpServer probe;
    // With no port given, the system picks a free one, which is read before the probe closes.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    // Must be closed before the client asks: while the probe listens, the connection would be
    // accepted and the call would not fail as refused.
    probe.close();
    HostdHttpClient client(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)), QStringLiteral("t"));
    EXPECT_EQ(std::get<QString>(clientOutcome(client.info())),
              "HostError 10 []: The server is not connected. Reconnect it in Settings → Hosts and try again.");
}

// Three outcomes are told apart: known with its names, absent when the daemon answers without a
// list, and unknown when nothing was asked or the read failed.
TEST(HostdHttpClient, CapabilitiesAreReadOnceAndKeptApartFromNoList)
{
    FakeHostDaemon daemon;
    daemon.capabilities(QStringList {"session-profile-switch"});
    RemoteSessionBinding binding;
    binding.client = std::make_shared<HostdHttpClient>(daemon.address(), QStringLiteral("t"));
    using Kind = RemoteSessionBinding::CapabilityState::Kind;

    auto inactive = binding.readCapabilities(false);
    // Checked without waiting: the answer for an inactive binding must be ready at once.
    ASSERT_TRUE(inactive.isFinished());
    EXPECT_EQ(inactive.result().kind, Kind::unknown) << "an inactive binding does not ask";
    binding.active = true;
    // The second read starts before the first has been waited for, so it has to share the request
    // that is under way.
    auto first = binding.readCapabilities(false);
    auto joined = binding.readCapabilities(false);
    ASSERT_TRUE(waitUntil([&] { return first.isFinished() && joined.isFinished(); }));
    EXPECT_EQ(first.result().kind, Kind::known);
    EXPECT_EQ(first.result().names, QSet<QString> {"session-profile-switch"});
    // This read starts after the others have ended, so it can only be answered from what was kept.
    // If it asked again, the count below would be 2.
    binding.readCapabilities(false).waitForFinished();
    EXPECT_EQ(daemon.requestsFor("/host/info").size(), 1u) << "a read under way is joined and a known answer kept";

    FakeHostDaemon older;
    older.capabilities(std::nullopt);
    RemoteSessionBinding olderBinding;
    olderBinding.client = std::make_shared<HostdHttpClient>(older.address(), QStringLiteral("t"));
    // This binding was never made active, yet it asks, because the argument is true. With false it
    // would answer unknown at once, as the inactive one above did.
    auto absent = olderBinding.readCapabilities(true);
    ASSERT_TRUE(waitUntil([&] { return absent.isFinished(); }));
    EXPECT_EQ(absent.result().kind, Kind::absent);

    FakeHostDaemon broken;
    broken.answer(QStringLiteral("/host/info"), {{500, ""}});
    RemoteSessionBinding brokenBinding;
    brokenBinding.active = true;
    brokenBinding.client = std::make_shared<HostdHttpClient>(broken.address(), QStringLiteral("t"));
    auto failed = brokenBinding.readCapabilities(false);
    ASSERT_TRUE(waitUntil([&] { return failed.isFinished(); }));
    // A failed read ends as a value of kind unknown: result() does not throw the daemon's 500.
    EXPECT_EQ(failed.result().kind, Kind::unknown);
    // Starts only after the first read has ended; a read still under way would be joined, and the
    // daemon would see one request.
    auto again = brokenBinding.readCapabilities(false);
    ASSERT_TRUE(waitUntil([&] { return again.isFinished(); }));
    EXPECT_EQ(broken.requestsFor("/host/info").size(), 2u) << "a failed read is tried again";
}
