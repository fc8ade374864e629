/*
 * Checks push notifications from the notify() call down to the HTTP request a loopback server
 * receives. Notifications wait in the center per chat until a stepped clock passes the delay; the
 * flush then posts them through the real network transport, and the server's scripted status
 * decides what lastResult() holds. The topic that addresses the phone is kept in an in-memory
 * keychain, while the switch and the server address are in the defaults. The clock moves by hand
 * but the network does not, so a test advances the clock first and then waits for the request or
 * the result.
 */
#include "app/Remote/PushCenter.h"
#include "app/Security/KeychainReach.h"
#include "core/Foundation/Defaults.h"
#include "core/Security/KeychainStore.h"

#include "tests/app/Remote/PhoneWorkerFakes.h"
#include "tests/support/SteppedClock.h"
#include "tests/support/MemoryKeychain.h"
#include "tests/support/TestEnvironment.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// SetUp() points the defaults at the loopback server, which has to happen before a center is used,
// or the posts would go to the default server. Centers opened in one test share defaults, keychain
// and clock.
class NtfyPush : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::clearDefaults(defaults);
        defaults.setValue(PushCenter::serverKey, server.address());
    }

    // Calling this again stands for a restart of the app: a new center over the same stored
    // values.
    std::unique_ptr<PushCenter> open()
    {
        return std::make_unique<PushCenter>(PushCenter::Services { .defaults = &defaults,
            .keychain = &keychain,
            .reach = &reach,
            .transport = std::make_shared<NetworkCallerTransport>(),
            .clock = clock.clock() });
    }

    std::optional<QByteArray> storedTopic()
    {
        // Looks in the backend directly, so it shows what was really stored and not what a center
        // holds in memory, even while the backend is locked.
        return backend->stored({ PushCenter::keychainService, PushCenter::topicKey });
    }

    Defaults defaults { QStringLiteral("test.pushCenter") };
    std::shared_ptr<test::MemoryKeychain> backend = std::make_shared<test::MemoryKeychain>();
    KeychainStore keychain { backend, false };
    KeychainReach reach;
    test::SteppedClock clock;
    test::LoopbackWorker server;
};

// Every notification of a chat restarts its three seconds and replaces the text before it. They
// come at 0, 2000 and 4000 ms, so the post is due at 7000: nothing at 6999, one post a millisecond
// later. A delay counted from the first would have fired at 3000.
TEST_F(NtfyPush, ABurstOfOneChatIsOnePostThreeSecondsAfterTheLast)
{
    auto center = open();
    center->setEnabled(true);
    const QString topic = center->topic();
    center->notify("chat-1", "First", "one");
    clock.advance(2000);
    center->notify("chat-1", "Second", "two");
    clock.advance(2000);
    center->notify("chat-1", "Third", "three");
    clock.advance(2999);
    // Gives a post sent too early the chance to go out before the list is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(server.calls.empty());
    clock.advance(1);
    ASSERT_TRUE(test::waitUntil([&] { return server.calls.size() == 1; }));
    const HttpRequest post = server.calls[0];
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.target, "/" + topic);
    EXPECT_EQ(post.header("title"), "Third");
    EXPECT_EQ(post.header("click"), "brisenta://chat/chat-1");
    EXPECT_EQ(post.header("tags"), "speech_balloon");
    EXPECT_EQ(post.body, "three");
    // The entry leaves pending() some time after the server has recorded the request, hence the
    // wait.
    EXPECT_TRUE(test::waitUntil([&] { return !center->pending().contains("chat-1"); }));

    center->notify("a", "A", "1");
    center->notify("b", "B", "2");
    clock.advance(3000);
    ASSERT_TRUE(test::waitUntil([&] { return server.calls.size() == 3; })) << "one post per chat";
}

// A notification is dropped at once while the switch is off or its chat is being watched, so it
// does not turn up later when that changes. One already queued is judged again when its delay
// ends.
TEST_F(NtfyPush, NothingGoesOutWhileOffOrForTheChatThePhoneWatches)
{
    auto center = open();
    center->notify("chat-1", "T", "off");
    EXPECT_TRUE(center->pending().isEmpty());
    center->setEnabled(true);
    center->watched = { "chat-1" };
    center->notify("chat-1", "T", "watched");
    EXPECT_TRUE(center->pending().isEmpty());
    center->watched.clear();
    center->notify("chat-1", "T", "again");
    EXPECT_EQ(center->pending().size(), 1);

    center->setEnabled(false);
    clock.advance(3000);
    EXPECT_TRUE(test::waitUntil([&] { return center->pending().isEmpty(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(server.calls.empty()) << "the switch is read when the flush sends";
    // A notification dropped by the switch is not a failed delivery, so it leaves no message.
    EXPECT_EQ(center->lastResult(), std::nullopt);
}

TEST_F(NtfyPush, TheAnswersStatusDecidesAndAFailureIsKeptUntilTheNextSuccess)
{
    // Only 2xx counts as delivered; 299 and 300 mark the edge.
    const struct {
        int status;
        bool delivered;
    } cases[] = { { 200, true }, { 299, true }, { 300, false }, { 404, false }, { 500, false } };
    auto center = open();
    center->setEnabled(true);
    for (const auto& c : cases) {
        server.answer = [&](const HttpRequest&) { return std::pair<int, QByteArray>(c.status, ""); };
        const NtfyNotifier notifier(center->topic(), center->server(), std::make_shared<NetworkCallerTransport>());
        QFuture<bool> sent = notifier.send("T", "B", std::nullopt);
        ASSERT_TRUE(test::waitUntil([&] { return sent.isFinished(); }));
        EXPECT_EQ(sent.result(), c.delivered) << c.status;
    }
    // Without a chat to open, the click header is left out altogether.
    EXPECT_EQ(server.calls.back().header("click"), std::nullopt);

    server.answer = [](const HttpRequest&) { return std::pair<int, QByteArray>(500, ""); };
    center->notify("c", "T", "B");
    clock.advance(3000);
    ASSERT_TRUE(test::waitUntil([&] { return center->lastResult() == "ntfy refused the last notification"; }));
    server.answer = [](const HttpRequest&) { return std::pair<int, QByteArray>(200, ""); };
    center->notify("c", "T", "B");
    clock.advance(3000);
    EXPECT_TRUE(test::waitUntil([&] { return center->lastResult() == std::nullopt; }));

    // With the server closed the connection fails, and that comes back as a plain false instead of
    // an exception. The notifier after it has an empty topic and no transport at all, so its false
    // has to come before any sending.
    server.server.close();
    const NtfyNotifier gone(center->topic(), center->server(), std::make_shared<NetworkCallerTransport>());
    QFuture<bool> refused = gone.send("T", "B", std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return refused.isFinished(); }));
    EXPECT_FALSE(refused.result());
    EXPECT_FALSE(NtfyNotifier(QString(), center->server(), nullptr).send("T", "B", std::nullopt).result());
}

// Other text is wrapped whole as a base64 encoded word of its UTF-8 bytes, including its plain
// parts. The newline matters most: "a\nb" becomes YQpi, so a title cannot break the header into
// two lines.
TEST(NtfyHeaders, OnlyPrintableAsciiGoesAsItIs)
{
    EXPECT_EQ(NtfyNotifier::headerSafe("Done in web"), "Done in web");
    EXPECT_EQ(NtfyNotifier::headerSafe("\u10D3\u10E6\u10D4"), "=?UTF-8?B?4YOT4YOm4YOU?=");
    EXPECT_EQ(NtfyNotifier::headerSafe("a\nb"), "=?UTF-8?B?YQpi?=");
    EXPECT_EQ(NtfyNotifier::headerSafe("\u2713 Done \u00B7 web"), "=?UTF-8?B?4pyTIERvbmUgwrcgd2Vi?=");
}

TEST_F(NtfyPush, TheTopicIsMadeOnceAndKeptInTheKeychainOnly)
{
    auto center = open();
    const QRegularExpression form(QStringLiteral("^mirovanti-[0-9a-f]{32}$"));
    const QString first = center->topic();
    EXPECT_TRUE(form.match(first).hasMatch()) << first.toStdString();
    EXPECT_EQ(storedTopic(), first.toLatin1());
    EXPECT_EQ(defaults.storedBool(PushCenter::enabledKey), false) << "written back at start";
    EXPECT_EQ(open()->topic(), first);

    center->rotateTopic();
    // Ten characters of prefix and 32 hex digits.
    EXPECT_EQ(center->topic().size(), 42);
    EXPECT_TRUE(form.match(center->topic()).hasMatch());
    EXPECT_NE(center->topic(), first);
    EXPECT_EQ(storedTopic(), center->topic().toLatin1());
    EXPECT_FALSE(defaults.contains(PushCenter::topicKey));

    // A topic found in the defaults wins over the one in the keychain and is moved there, so a
    // phone subscribed to it goes on receiving.
    defaults.setValue(PushCenter::topicKey, QStringLiteral("mirovanti-from-the-defaults"));
    EXPECT_EQ(open()->topic(), "mirovanti-from-the-defaults");
    EXPECT_FALSE(defaults.contains(PushCenter::topicKey));
    EXPECT_EQ(storedTopic(), "mirovanti-from-the-defaults");
}

// A locked keychain must not be taken for an empty one. Storing a fresh topic then would cut off
// the phone that subscribed to the old one, so the center works with a temporary topic until the
// keychain answers.
TEST_F(NtfyPush, ATopicTheKeychainDidNotGiveAtTheStartIsReadOnceItAnswers)
{
    backend->values.insert({ PushCenter::keychainService, PushCenter::topicKey }, "mirovanti-the-phones-topic");
    backend->locked = true;
    auto center = open();
    // Meanwhile one in memory, as the other secrets are.
    EXPECT_FALSE(center->topic().isEmpty());
    EXPECT_NE(center->topic(), "mirovanti-the-phones-topic");
    EXPECT_EQ(storedTopic(), "mirovanti-the-phones-topic") << "no fresh topic over an unreadable one";

    int changes = 0;
    QObject::connect(center.get(), &PushCenter::changed, [&] { ++changes; });
    backend->locked = false;
    // The center is not asked to reload; it hears through reach that the keychain answers again,
    // takes the stored topic and emits changed.
    reach.check(keychain);
    ASSERT_TRUE(test::waitUntil([&] { return changes > 0; }));
    EXPECT_EQ(center->topic(), "mirovanti-the-phones-topic");
    EXPECT_EQ(storedTopic(), "mirovanti-the-phones-topic");
}

TEST_F(NtfyPush, TheNotifierFollowsTheSwitchAndTheTopic)
{
    auto center = open();
    EXPECT_TRUE(std::dynamic_pointer_cast<const SilentNotifier>(center->notifier()));
    center->setEnabled(true);
    // The notifier is fetched anew after the switch, since the one handed out before was the
    // silent kind.
    const auto ntfy = std::dynamic_pointer_cast<const NtfyNotifier>(center->notifier());
    ASSERT_TRUE(ntfy);
    EXPECT_EQ(ntfy->topic, center->topic());
    EXPECT_EQ(ntfy->server, QUrl(server.address()));
    // The same center falls back to the default address, so the server is looked up at the call
    // and not fixed at the start.
    defaults.remove(PushCenter::serverKey);
    EXPECT_EQ(center->server(), QUrl(PushCenter::defaultServer));
}

} // namespace
