// The phone link cards: merges of each source's requests on a clock the test
// sets, the automatic approval, outcomes on the cards, and connected servers
// asked through a fake host daemon.
#include "app/Remote/PhoneLinkApprovals.h"
#include "app/Host/HostRegistry.h"
#include "app/Host/HostdHttpClient.h"
#include "app/Host/RemoteHost.h"
#include "core/Host/HostError.h"

#include "tests/support/FakeHostDaemon.h"
#include "tests/support/TestEnvironment.h"

#include <QPromise>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

using CardID = PhoneLinkApprovals::Card::ID;

// A source whose decisions wait until the test ends them.
struct ScriptedLinkSource {
    // The lambdas capture this, so the object must stay where it is for as long as the model may
    // use its source. fetch gives an empty list because the tests hand their lists straight to
    // replace().
    explicit ScriptedLinkSource(QString id, std::optional<QString> name = std::nullopt)
    {
        source.id = std::move(id);
        source.name = std::move(name);
        source.isCurrent = [this] { return current; };
        source.fetch = [] { return QtFuture::makeReadyFuture(std::vector<PhoneLinkSummary>()); };
        source.decide = [this](const QString& link, bool allow) {
            decisions.push_back({ link, allow });
            // The promise is started but left unfinished, which keeps the card working until
            // succeed() or fail() is called.
            auto promise = std::make_shared<QPromise<void>>();
            promise->start();
            open.push_back(promise);
            return promise->future();
        };
    }
    // Ends the oldest open decision, so several are answered in the order they were made. At least
    // one must be open, since front() on an empty vector is undefined.
    void succeed()
    {
        open.front()->finish();
        open.erase(open.begin());
    }
    // The template keeps the error's own type inside the exception pointer, so the model can still
    // tell a HostError from another error. The exception must be stored before finish(), which
    // closes the promise to further results.
    template <typename E> void fail(const E& error)
    {
        open.front()->setException(std::make_exception_ptr(error));
        open.front()->finish();
        open.erase(open.begin());
    }

    PhoneLinkSource source;
    // Set to false to play a connection that has been replaced; isCurrent reads it afresh on each
    // call.
    bool current = true;
    std::vector<std::pair<QString, bool>> decisions;
    std::vector<std::shared_ptr<QPromise<void>>> open;
};

class PhoneLinkApprovalsTest : public ::testing::Test {
protected:
    PhoneLinkSummary summary(const QString& id, double created = 100, double expires = 1300)
    {
        return { id, QStringLiteral("Pixel"), QStringLiteral("ada@example.com"), created, expires };
    }

    // Keeps the order of the cards, so comparisons check the sorting as well as the content.
    std::vector<CardID> ids() const
    {
        std::vector<CardID> shown;
        for (const auto& card : model.cards())
            shown.push_back(card.id);
        return shown;
    }

    // Lets the automatic approvals queued by a merge start.
    void settle(ScriptedLinkSource& source, size_t decisions)
    {
        // Counts the decisions since the source was made, not since the previous wait.
        EXPECT_TRUE(test::waitUntil([&] { return source.decisions.size() == decisions; }));
    }

    // In seconds, and read by the model through the lambda below, so assigning it moves time. With
    // the defaults of summary(), a request has 300 seconds left at the start.
    double clock = 1000;
    PhoneLinkApprovals model { [this] { return clock; } };
};

TEST_F(PhoneLinkApprovalsTest, AnEmptyListRemovesOnlyTheIdleCardsAndAnExpiredRequestIsNotMerged)
{
    ScriptedLinkSource mac(QStringLiteral("mac"));
    // B expires at 1000, exactly the current time, and already counts as expired.
    model.replace({ summary("A"), summary("B", 100, clock) }, mac.source);
    EXPECT_EQ(ids(), (std::vector<CardID> { { "mac", "A" } }));
    // A's automatic approval has been queued but has not begun, so the card is still idle and goes
    // with the empty list.
    model.replace({}, mac.source);
    EXPECT_TRUE(model.cards().empty());

    model.replace({ summary("A") }, mac.source);
    settle(mac, 1);
    EXPECT_TRUE(model.cards()[0].working);
    // A card whose decision is under way survives an empty list, because its outcome still has to
    // be shown. Once failed it survives too, so that the error stays visible and can be retried.
    model.replace({}, mac.source);
    ASSERT_EQ(model.cards().size(), 1u);
    mac.fail(Error("no"));
    ASSERT_TRUE(test::waitUntil([&] { return model.cards()[0].error.has_value(); }));
    EXPECT_EQ(model.cards()[0].error, PhoneLinkApprovals::failedMessage);
    EXPECT_FALSE(model.cards()[0].working);
    model.replace({}, mac.source);
    EXPECT_EQ(model.cards().size(), 1u);
    // A failed automatic approval is not tried again by itself.
    model.replace({ summary("A") }, mac.source);
    // Gives a wrongly queued second approval the chance to run; without this the count would be
    // read too early to notice it.
    QCoreApplication::processEvents();
    EXPECT_EQ(mac.decisions.size(), 1u);

    // Expiry is what finally removes the failed card, at the very second it is reached.
    clock = 1300;
    model.prune();
    EXPECT_TRUE(model.cards().empty());
}

TEST_F(PhoneLinkApprovalsTest, ACompletedCardStaysUnderOneAndAHalfSecondsAndDoesNotComeBack)
{
    ScriptedLinkSource mac(QStringLiteral("mac"));
    model.replace({ summary("A") }, mac.source);
    settle(mac, 1);
    EXPECT_EQ(mac.decisions[0], std::pair(QStringLiteral("A"), true));
    mac.succeed();
    ASSERT_TRUE(test::waitUntil([&] { return model.cards()[0].completedAt.has_value(); }));
    EXPECT_TRUE(model.cards()[0].allowed);
    EXPECT_FALSE(model.cards()[0].working);
    clock += 1.4;
    model.prune();
    EXPECT_EQ(model.cards().size(), 1u);
    // A second decision on a completed card does nothing.
    model.decide({ "mac", "A" }, true);
    EXPECT_EQ(mac.decisions.size(), 1u);
    // Now 1.5 seconds have passed since completion, and the limit itself already counts as over.
    clock += 0.1;
    model.prune();
    EXPECT_TRUE(model.cards().empty());
    // The model remembers the decided request after its card has gone, so a list that still names
    // it cannot bring the card back.
    model.replace({ summary("A") }, mac.source);
    EXPECT_TRUE(model.cards().empty());
}

TEST_F(PhoneLinkApprovalsTest, TheSameRequestFromThisComputerAndAServerIsTwoCardsTheServersFirst)
{
    ScriptedLinkSource mac(QStringLiteral("mac"));
    ScriptedLinkSource lab(QStringLiteral("host:lab"), QStringLiteral("lab"));
    model.replace({ summary("A", 100), summary("Z", 50) }, mac.source);
    model.replace({ summary("A", 100) }, lab.source);
    // Cards are told apart by source and link id together, so the two A's do not merge. Creation
    // time sorts first, which puts Z (50) ahead of both A's (100), and the tie goes to the
    // server's card.
    EXPECT_EQ(ids(), (std::vector<CardID> { { "mac", "Z" }, { "host:lab", "A" }, { "mac", "A" } }));
    EXPECT_EQ(model.cards()[1].serverName, QStringLiteral("lab"));
    EXPECT_EQ(model.cards()[2].serverName, std::nullopt);
    // Waits for the three queued approvals, so none is left to call into the local sources after
    // they are destroyed.
    settle(mac, 2);
    settle(lab, 1);
}

TEST_F(PhoneLinkApprovalsTest, AReconnectDropsTheOldConnectionsCardsWithoutASecondAutomaticApproval)
{
    ScriptedLinkSource before(QStringLiteral("host:lab"), QStringLiteral("lab"));
    model.replace({ summary("A") }, before.source);
    settle(before, 1);
    // Unlike an empty list, a source that is no longer current loses even a card that is still
    // working.
    before.current = false;
    model.prune();
    EXPECT_TRUE(model.cards().empty());
    // The decision that was in flight through the old connection ends with a prune.
    before.succeed();
    QCoreApplication::processEvents();

    ScriptedLinkSource after(QStringLiteral("host:lab"), QStringLiteral("lab"));
    // The new source has the same id, and the automatic attempts are remembered by id, not by
    // source object. A is shown again but waits for a person, and only B is approved by itself.
    model.replace({ summary("A"), summary("B") }, after.source);
    EXPECT_EQ(ids(), (std::vector<CardID> { { "host:lab", "A" }, { "host:lab", "B" } }));
    settle(after, 1);
    EXPECT_EQ(after.decisions[0].first, QStringLiteral("B"));
    EXPECT_FALSE(model.card({ "host:lab", "A" })->working);

    // A stale source merges nothing.
    model.replace({ summary("C") }, before.source);
    EXPECT_EQ(model.cards().size(), 2u);
}

TEST_F(PhoneLinkApprovalsTest, AServersUnstructured409CountsAsDecidedAndOtherFailuresOfferARetry)
{
    ScriptedLinkSource lab(QStringLiteral("host:lab"), QStringLiteral("lab"));
    model.replace({ summary("A"), summary("B"), summary("C") }, lab.source);
    settle(lab, 3);
    // Decisions were opened in the order A, B, C, so these three failures reach the cards in that
    // order. The bare "http_409" completes A, while a named code such as "already_linked" leaves
    // an error on B.
    lab.fail(HostError::remote(QStringLiteral("http_409"), QStringLiteral("conflict")));
    lab.fail(HostError::remote(QStringLiteral("already_linked"), QStringLiteral("taken")));
    lab.fail(HostError::transport(QStringLiteral("reset")));
    // C is ended last, so waiting for it also covers A and B.
    ASSERT_TRUE(test::waitUntil([&] { return !model.card({ "host:lab", "C" })->working; }));
    EXPECT_TRUE(model.card({ "host:lab", "A" })->completedAt.has_value());
    EXPECT_EQ(model.card({ "host:lab", "B" })->error, PhoneLinkApprovals::failedMessage);
    EXPECT_EQ(model.card({ "host:lab", "C" })->error, PhoneLinkApprovals::failedMessage);

    // Retry clears the error while it works, and can succeed.
    model.decide({ "host:lab", "B" }, true);
    EXPECT_TRUE(model.card({ "host:lab", "B" })->working);
    EXPECT_EQ(model.card({ "host:lab", "B" })->error, std::nullopt);
    // Ignored because B is already working: three automatic decisions and one retry make four.
    model.decide({ "host:lab", "B" }, true);
    EXPECT_EQ(lab.decisions.size(), 4u);
    // The three failed promises have been taken off the list, so the front one is B's retry.
    lab.succeed();
    ASSERT_TRUE(test::waitUntil([&] { return model.card({ "host:lab", "B" })->completedAt.has_value(); }));

    // On this computer a 409 is just a failure.
    ScriptedLinkSource mac(QStringLiteral("mac"));
    model.replace({ summary("M") }, mac.source);
    settle(mac, 1);
    mac.fail(HostError::remote(QStringLiteral("http_409"), QStringLiteral("conflict")));
    ASSERT_TRUE(test::waitUntil([&] { return model.card({ "mac", "M" })->error.has_value(); }));
}

// Here the lists come over HTTP: the model goes through the registry's connected hosts, and their
// clients ask fake daemons. The inherited clock still decides which links have expired.
class PhoneLinkServersTest : public PhoneLinkApprovalsTest {
protected:
    // The host is listed before its connection is set. Its cards carry the source id "host:" plus
    // this id, and show the listed name, such as "lab box".
    void connect(const QString& id, test::FakeHostDaemon& daemon)
    {
        registry.hosts.push_back({ id, id + QStringLiteral(" box"), QStringLiteral("a"), QStringLiteral("u") });
        auto client = std::make_shared<HostdHttpClient>(daemon.address(), QStringLiteral("t"));
        registry.setConnection(id, { HostConnectionState::Kind::connected, {} },
            std::make_shared<RemoteHost>(id, client, nullptr));
    }

    bool refreshed()
    {
        QFuture<void> done = model.refreshServers(&registry);
        return test::waitUntil([&] { return done.isFinished(); });
    }

    // Declared before the registry, so the folder exists when the registry gets its path and is
    // removed after the registry is gone.
    QTemporaryDir folder;
    HostRegistry registry { folder.filePath("hosts.json") };
};

// At clock 1000 l2 (expires 900) is already over, so just l1 (expires 2000) may become a card.
const QByteArray twoLinks = R"({"links":[{"id":"l1","phoneName":"Pixel","email":"a@b.example","created":1,"expires":2000},
                                          {"id":"l2","phoneName":"Old","email":"a@b.example","created":2,"expires":900}]})";

TEST_F(PhoneLinkServersTest, ConnectedServersWithTheCapabilityAreAskedOnceAtATime)
{
    test::FakeHostDaemon lab;
    lab.capabilities(QStringList { QStringLiteral("phone-link-approval") });
    lab.answer(QStringLiteral("/phone/account/links"), { { 200, twoLinks } });
    lab.answer(QStringLiteral("/phone/account/links/l1"), { { 200, "{}" } });
    test::FakeHostDaemon old;
    old.capabilities(std::nullopt);
    test::FakeHostDaemon without;
    without.capabilities(QStringList { QStringLiteral("sessions") });
    connect(QStringLiteral("lab"), lab);
    connect(QStringLiteral("old"), old);
    connect(QStringLiteral("without"), without);
    // Listed without any connection, to cover a host that refreshServers() has to pass over.
    registry.hosts.push_back({ QStringLiteral("down"), QStringLiteral("down"), QStringLiteral("a"), QStringLiteral("u") });

    // Holding the answer keeps the first refresh open while the second is made. Without it the
    // first might already be done, and the second would rightly ask again.
    lab.hold(QStringLiteral("/phone/account/links"));
    QFuture<void> first = model.refreshServers(&registry);
    QFuture<void> second = model.refreshServers(&registry);
    // An overlapping refresh ends at once and does not wait for the one under way, so its end does
    // not mean that the cards are up to date.
    EXPECT_TRUE(second.isFinished());
    ASSERT_TRUE(test::waitUntil([&] { return lab.requestsFor(QStringLiteral("/phone/account/links")).size() == 1u; }));
    lab.release(QStringLiteral("/phone/account/links"));
    ASSERT_TRUE(test::waitUntil([&] { return first.isFinished(); }));
    EXPECT_EQ(lab.requestsFor(QStringLiteral("/phone/account/links")).size(), 1u);
    EXPECT_TRUE(old.requestsFor(QStringLiteral("/phone/account/links")).empty());
    EXPECT_TRUE(without.requestsFor(QStringLiteral("/phone/account/links")).empty());
    ASSERT_EQ(ids(), (std::vector<CardID> { { "host:lab", "l1" } }));
    EXPECT_EQ(model.cards()[0].serverName, QStringLiteral("lab box"));

    // Approved by itself at its server.
    ASSERT_TRUE(test::waitUntil([&] { return model.cards()[0].completedAt.has_value(); }));
    const auto decided = lab.requestsFor(QStringLiteral("/phone/account/links/l1"));
    ASSERT_EQ(decided.size(), 1u);
    EXPECT_EQ(decided[0].request.method, QStringLiteral("POST"));

    // A server gone from the connected ones takes its undecided cards along.
    lab.answer(QStringLiteral("/phone/account/links"),
        { { 200, R"({"links":[{"id":"l3","phoneName":"New","email":"a@b.example","created":3,"expires":2000}]})" } });
    // Keeps the approval of l3 from finishing, so that the card is still undecided when the server
    // goes away.
    lab.hold(QStringLiteral("/phone/account/links/l3"));
    ASSERT_TRUE(refreshed());
    ASSERT_TRUE(model.card({ "host:lab", "l3" }));
    registry.setConnection(QStringLiteral("lab"), { HostConnectionState::Kind::disconnected, {} });
    // The prune alone notices the lost connection; no further refresh is needed to drop the card.
    model.prune();
    EXPECT_FALSE(model.card({ "host:lab", "l3" }));
}

} // namespace
