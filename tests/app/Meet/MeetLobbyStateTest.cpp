#include "app/Meet/MeetLobbyState.h"
#include "core/Foundation/Defaults.h"
#include "tests/support/FakeKeyStorage.h"
#include "tests/support/TestEnvironment.h"

#include <QSemaphore>
#include <QThreadPool>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>

namespace mirovanti {
namespace {

using test::FakeKeyStorage;

// Waits for a read's answer to be published on this thread.
void settle(const QFuture<void>& read)
{
    EXPECT_TRUE(test::waitUntil([&] { return read.isFinished(); }));
}

// A storage whose reads wait in the pool until it is opened.
class GatedKeyStorage : public FakeKeyStorage {
public:
    std::optional<QString> get() const override
    {
        m_open.acquire();
        m_open.release();
        return FakeKeyStorage::get();
    }
    void open() { m_open.release(); }

private:
    mutable QSemaphore m_open;
};

// A storage whose next read, once armed, takes the key as it is and holds it in the pool until opened.
class HeldReadStorage : public FakeKeyStorage {
public:
    std::optional<QString> get() const override
    {
        const std::optional<QString> key = FakeKeyStorage::get();
        if (m_armed.exchange(false)) {
            m_entered.release();
            m_open.acquire();
        }
        return key;
    }
    void holdNextRead() { m_armed = true; }
    bool entered() { return m_entered.tryAcquire(1, test::eventTimeoutMs); }
    void open() { m_open.release(); }

private:
    mutable std::atomic<bool> m_armed = false;
    mutable QSemaphore m_entered;
    mutable QSemaphore m_open;
};

class MeetLobbyStateTest : public ::testing::Test {
protected:
    void SetUp() override { test::clearDefaults(defaults); }

    std::unique_ptr<MeetLobbyState> make(std::shared_ptr<FakeKeyStorage> storage)
    {
        auto state = std::make_unique<MeetLobbyState>(QUuid::createUuid(), storage, defaults);
        settle(state->refreshKey());
        return state;
    }

    Defaults defaults {QStringLiteral("test.meetLobby")};
    std::shared_ptr<FakeKeyStorage> keys = std::make_shared<FakeKeyStorage>();
};

TEST_F(MeetLobbyStateTest, TheMicrophoneChoiceIsOnUntilChangedAndOneForEveryProject)
{
    auto state = make(keys);
    EXPECT_TRUE(state->micOn());
    EXPECT_FALSE(defaults.contains(MeetLobbyState::micOnKey));

    state->setMicOn(false);
    EXPECT_EQ(defaults.storedBool(MeetLobbyState::micOnKey), false);
    auto another = make(keys);
    EXPECT_NE(another->projectID(), state->projectID());
    EXPECT_FALSE(another->micOn());

    // The same value is written again.
    defaults.remove(MeetLobbyState::micOnKey);
    QSignalSpy changes(&*another, &MeetLobbyState::micOnChanged);
    another->setMicOn(false);
    EXPECT_EQ(defaults.storedBool(MeetLobbyState::micOnKey), false);
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(MeetLobbyStateTest, AStoredTextReadsAsOn)
{
    defaults.setValue(MeetLobbyState::micOnKey, QStringLiteral("no"));
    EXPECT_TRUE(make(keys)->micOn());
}

TEST_F(MeetLobbyStateTest, OnlyAKeyWithTextCounts)
{
    const struct { std::optional<QString> key; bool fails; bool has; } cases[] = {
        { std::nullopt, false, false },
        { QStringLiteral("  \n"), false, false },
        { QStringLiteral(" k "), false, true },
        { QStringLiteral("k"), true, false },
    };
    for (const auto& each : cases) {
        auto storage = std::make_shared<FakeKeyStorage>(each.key);
        storage->setFails(each.fails);
        EXPECT_EQ(make(storage)->hasGeminiKey(), each.has) << each.key.value_or(QStringLiteral("<none>")).toStdString();
    }
}

TEST_F(MeetLobbyStateTest, RefreshingAnnouncesOnlyAChangedAnswer)
{
    auto state = make(keys);
    QSignalSpy changes(&*state, &MeetLobbyState::hasGeminiKeyChanged);
    settle(state->refreshKey());
    EXPECT_EQ(changes.count(), 0);

    keys->set(QStringLiteral("AIza-key"));
    state->refreshKey();
    ASSERT_TRUE(test::waitUntil([&] { return changes.count() > 0; }));
    EXPECT_TRUE(state->hasGeminiKey());
    settle(state->refreshKey());
    EXPECT_EQ(changes.count(), 1);
}

// A key saved while a read is on its way: the read asked after it is the answer, whichever ends last.
TEST_F(MeetLobbyStateTest, AnOlderReadThatAnswersLastLeavesTheNewerAnswer)
{
    auto held = std::make_shared<HeldReadStorage>();
    auto state = make(held);
    QSignalSpy changes(&*state, &MeetLobbyState::hasGeminiKeyChanged);
    // The state's first reads have all begun and ended: the held one is the next asked.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(test::eventTimeoutMs));
    held->holdNextRead();
    const QFuture<void> older = state->refreshKey();
    ASSERT_TRUE(held->entered());
    held->set(QStringLiteral("AIza-key"));
    settle(state->refreshKey());
    ASSERT_TRUE(state->hasGeminiKey());
    held->open();
    settle(older);
    EXPECT_TRUE(state->hasGeminiKey()) << "the read begun before the key was saved put it back to none";
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(MeetLobbyStateTest, AKeyReadStillOnItsWayWhenTheStateGoesEndsWithoutIt)
{
    auto gated = std::make_shared<GatedKeyStorage>();
    auto state = std::make_unique<MeetLobbyState>(QUuid::createUuid(), gated, defaults);
    const QFuture<void> read = state->refreshKey();
    state.reset();
    gated->open();
    // The pool's thread hands the answer on through the application object, which drops it; a hand-over
    // to the deleted state itself (which may race with its deletion) would end the read cancelled.
    ASSERT_TRUE(test::waitUntil([&] { return read.isFinished(); }));
    EXPECT_FALSE(read.isCanceled());
}

TEST_F(MeetLobbyStateTest, RowsDifferingInAnyFieldAreNotEqual)
{
    const MeetRecentRow row { QStringLiteral("a"), QStringLiteral("Plan"), QDateTime::currentDateTime(), 60, 2 };
    MeetRecentRow longer = row;
    longer.duration = 61;
    MeetRecentRow renamed = row;
    renamed.title = QStringLiteral("Review");
    EXPECT_NE(row, longer);
    EXPECT_NE(row, renamed);

    auto state = make(keys);
    QSignalSpy changes(&*state, &MeetLobbyState::recentChanged);
    state->setRecent({ row });
    state->setRecent({ row });
    EXPECT_EQ(changes.count(), 1);
}

} // namespace
} // namespace mirovanti
