// The agents' one action policy: every action allowed, the mode held at
// unrestricted, and one approval queue answered by the person or a timeout.

#include "core/Agent/AgentPolicy.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

class AgentPolicyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test's clock: time moves when the test says, and each wake-up waits to be fired.
        policy.clock = {[this] { return now; },
                        [this](qint64 ms, std::function<void()> wake) { wakes.push_back({now + ms, std::move(wake)}); }};
    }

    // Fires every wake-up due by now, as the timers would.
    void advance(qint64 ms)
    {
        now += ms;
        std::vector<std::pair<qint64, std::function<void()>>> due;
        std::erase_if(wakes, [&](auto& wake) {
            if (wake.first > now)
                return false;
            due.push_back(std::move(wake));
            return true;
        });
        for (auto& [when, wake] : due)
            wake();
    }

    QStringList shown() const
    {
        QStringList out;
        if (policy.pending())
            out << policy.pending()->summary;
        for (const AgentPolicy::ApprovalRequest& request : policy.queued())
            out << request.summary;
        return out;
    }

    qint64 now = 1000;
    std::vector<std::pair<qint64, std::function<void()>>> wakes;
    AgentPolicy policy;
};

} // namespace

TEST_F(AgentPolicyTest, EveryActionIsAllowedAndTheModeStaysUnrestricted)
{
    for (const char* action : {"click", "type", "scroll"})
        for (const char* host : {"", "shop.example.com"})
            EXPECT_EQ(policy.evaluate(action, "button Pay", host).kind, AgentPolicy::Decision::Kind::allow)
                << action << " on " << host;
    std::vector<AgentPolicy::Mode> seen;
    QObject::connect(&policy, &AgentPolicy::changed, [&] { seen.push_back(policy.mode()); });
    for (AgentPolicy::Mode mode : {AgentPolicy::Mode::readOnly, AgentPolicy::Mode::guarded}) {
        seen.clear();
        policy.setMode(mode);
        EXPECT_EQ(policy.mode(), AgentPolicy::Mode::unrestricted);
        EXPECT_EQ(seen, (std::vector {mode, AgentPolicy::Mode::unrestricted})) << "the choice shows, then gives way";
        EXPECT_EQ(policy.evaluate("click", "anything", "").kind, AgentPolicy::Decision::Kind::allow);
    }
}

TEST_F(AgentPolicyTest, OneShownEightQueuedAndTheTenthDeclinedAtOnce)
{
    std::vector<QFuture<bool>> waiting;
    for (int i = 0; i < 9; ++i)
        waiting.push_back(policy.requestApproval(QString::number(i), QStringLiteral("detail")));
    EXPECT_EQ(shown(), (QStringList {"0", "1", "2", "3", "4", "5", "6", "7", "8"}));
    QFuture<bool> tenth = policy.requestApproval(QStringLiteral("9"), QString());
    ASSERT_TRUE(tenth.isFinished());
    EXPECT_FALSE(tenth.result());
    EXPECT_EQ(policy.queued().size(), 8u) << "the nine stay";
    for (const QFuture<bool>& one : waiting)
        EXPECT_FALSE(one.isFinished());

    // Answering the shown one shows the oldest queued.
    policy.resolve(policy.pending()->id, true);
    ASSERT_TRUE(waiting[0].isFinished());
    EXPECT_TRUE(waiting[0].result());
    EXPECT_EQ(shown().first(), "1");
    // A queued one leaves alone; the shown one stays.
    const QUuid third = policy.queued()[1].id;
    policy.resolve(third, false);
    ASSERT_TRUE(waiting[3].isFinished());
    EXPECT_FALSE(waiting[3].result());
    EXPECT_EQ(shown(), (QStringList {"1", "2", "4", "5", "6", "7", "8"}));
    // The same id again, or one never asked: nothing changes.
    policy.resolve(third, true);
    policy.resolve(QUuid::createUuid(), true);
    EXPECT_EQ(shown(), (QStringList {"1", "2", "4", "5", "6", "7", "8"}));
    EXPECT_FALSE(waiting[3].result());
}

TEST_F(AgentPolicyTest, ATimeoutDeclinesAndShowsTheNextAndAnAnswerCancelsIt)
{
    QFuture<bool> push = policy.requestApproval(QStringLiteral("Push web"), QString(), std::chrono::seconds(180));
    ASSERT_EQ(wakes.size(), 1u);
    EXPECT_EQ(wakes[0].first, now + 180000);

    // A timer that fires before the time has passed on the boot clock is armed for the rest.
    const std::function<void()> early = wakes[0].second;
    wakes.clear();
    now += 100000;
    early();
    EXPECT_FALSE(push.isFinished());
    ASSERT_EQ(wakes.size(), 1u);
    EXPECT_EQ(wakes[0].first, now + 80000);

    QFuture<bool> next = policy.requestApproval(QStringLiteral("Push api"), QString(), std::chrono::seconds(180));
    advance(80000);
    ASSERT_TRUE(push.isFinished());
    EXPECT_FALSE(push.result());
    EXPECT_EQ(shown(), QStringList {"Push api"});
    // The person answers first: the later timeout says nothing more.
    policy.resolve(policy.pending()->id, true);
    advance(200000);
    ASSERT_TRUE(next.isFinished());
    EXPECT_TRUE(next.result());
    EXPECT_TRUE(shown().isEmpty());
}

TEST(AgentPolicyBootClock, CountsForward)
{
    const AgentPolicy::Clock clock = AgentPolicy::bootClock();
    const qint64 first = clock.now();
    EXPECT_GT(first, 0);
    EXPECT_GE(clock.now(), first);
}
