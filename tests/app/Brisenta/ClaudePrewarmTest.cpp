/*
 * Checks processes that are started ahead of need, so that a coming turn can take over one that
 * already runs. Making one starts it through the fixture's broker and adds it to a list of
 * reservations shared by the whole program. Taking it hands over the process id and the lines
 * buffered so far if the turn's arguments and configuration files still match; otherwise the
 * process is stopped. A reservation also ends when it is cancelled, when it stays idle too long,
 * or when a third one needs its place.
 */
#include "app/Brisenta/ClaudePrewarm.h"

#include "tests/core/Brisenta/BrokerFixture.h"
#include "core/Brisenta/BrisentaError.h"

#include <QFile>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

class ClaudePrewarmTest : public BrokerFixture {
protected:
    void TearDown() override
    {
        // The reservations are static and would reach into the next test, where they count towards
        // the limit of two. They go before the base class takes down the broker they were started
        // with.
        ClaudePrewarm::cancelAll();
        BrokerFixture::TearDown();
    }

    // The default idle time is far longer than a test runs, so the timer plays a part only where a
    // test asks for a short one.
    std::shared_ptr<ClaudePrewarm> warm(SpawnArgs args = {}, std::chrono::milliseconds idle = std::chrono::minutes(10))
    {
        return ClaudePrewarm::make(args, idle, broker);
    }

    // Numbers each output line, so that a lost or misplaced one shows up in the value of n.
    static Json lines(int count)
    {
        Json steps = Json::array();
        for (int i = 0; i < count; ++i)
            steps.push_back({{"stdout", {{"type", "system"}, {"n", i}}}});
        return steps;
    }

    void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
};

TEST_F(ClaudePrewarmTest, TakeOverHandsTheProcessAndItsEarlyLinesInOrder)
{
    // The script prints 300 lines but the buffer holds 256, so it is certain to fill up before the
    // takeover.
    scenario({{"claude", {{"start", lines(300)}}}});
    SpawnArgs args;
    args.model = QStringLiteral("opus");
    const auto prewarm = warm(args);
    ASSERT_TRUE(waitUntil([&] { return prewarm->events().size() == ClaudePrewarm::maxBufferedLines; }));
    // The id must be read now, because the record gives it up when the process is taken.
    const QUuid id = *prewarm->processID();

    SpawnArgs turn = args;
    turn.initialPrompt = QStringLiteral("hello"); // only prompt, images and timing may differ
    const QStringList& taken = received; // the fixture's receiver outlives the test body
    EXPECT_EQ(prewarm->take(turn, receiver()), id);
    ASSERT_EQ(taken.size(), ClaudePrewarm::maxBufferedLines);
    EXPECT_EQ(Json::parse(taken.front().toStdString())["n"], 0);
    // The buffer holds the earliest lines, 0 to 255, and the receiver has them all by the time
    // take returns.
    EXPECT_EQ(Json::parse(taken.back().toStdString())["n"], 255);
    EXPECT_EQ(prewarm->processID(), std::nullopt);
    EXPECT_TRUE(ClaudePrewarm::reservations().empty());

    // The taker owns it now: cancelling the spent record leaves it running.
    prewarm->cancel();
    settle(100);
    EXPECT_TRUE(broker.isRunning(id));
    EXPECT_TRUE(broker.write(id, QStringLiteral("next")));
    EXPECT_TRUE(waitUntil([&] { return taken.size() > ClaudePrewarm::maxBufferedLines; }));
}

TEST_F(ClaudePrewarmTest, ProcessThatNoLongerFitsIsStopped)
{
    SpawnArgs args;
    args.model = QStringLiteral("opus");
    const auto prewarm = warm(args);
    const QUuid id = *prewarm->processID();
    SpawnArgs other = args;
    other.model = QStringLiteral("sonnet");
    EXPECT_EQ(prewarm->take(other, [](const QString&) {}), std::nullopt);
    EXPECT_EQ(prewarm->processID(), std::nullopt);
    EXPECT_TRUE(ClaudePrewarm::reservations().empty());
    EXPECT_TRUE(waitUntil([&] { return !broker.isRunning(id); }));
    // A spent record serves nobody, not even a turn with the arguments it was started for.
    EXPECT_EQ(prewarm->take(args, [](const QString&) {}), std::nullopt);
}

TEST_F(ClaudePrewarmTest, ChangedConfigurationFileMakesItUnfit)
{
    const QString config = folder("cfg") + "/mcp.json";
    writeFile(config, R"({"mcpServers": {"a": {"command": "x"}, "b": {}}})");
    SpawnArgs args;
    args.mcpConfig = config;
    auto prewarm = warm(args);
    // JSON files are compared by value, so a new key order or new spacing keeps the process
    // usable.
    writeFile(config, "{\n  \"mcpServers\": {\"b\": {}, \"a\": {\"command\": \"x\"}}\n}"); // same values
    EXPECT_TRUE(prewarm->take(args, [](const QString&) {}));

    // The first process has been taken, so a new one is needed; it is started with the file as it
    // now stands.
    prewarm = warm(args);
    writeFile(config, R"({"mcpServers": {"a": {"command": "y"}, "b": {}}})");
    EXPECT_EQ(prewarm->take(args, [](const QString&) {}), std::nullopt);
}

TEST_F(ClaudePrewarmTest, ConfigurationSnapshotRules)
{
    const QString dir = folder("snap");
    const QString settings = dir + "/settings.txt";
    const QString missing = dir + "/missing.json";
    writeFile(settings, "plain text");
    SpawnArgs args;
    args.settings = settings;
    args.mcpConfig = missing;
    const auto before = ClaudePrewarm::configurationFiles(args);
    // A file that is not there is recorded as empty bytes and not left out. One that is not JSON
    // is kept as it is and compared byte for byte.
    EXPECT_EQ(before.at(missing), QByteArray());
    EXPECT_EQ(before.at(settings), QByteArray("plain text"));
    EXPECT_EQ(ClaudePrewarm::configurationFiles(args), before);
    writeFile(settings, "plain texT");
    EXPECT_NE(ClaudePrewarm::configurationFiles(args), before);
    // The settings go back to their first text, so that only the file that has now appeared can
    // make the difference.
    writeFile(settings, "plain text");
    writeFile(missing, "{}");
    EXPECT_NE(ClaudePrewarm::configurationFiles(args), before);
}

TEST_F(ClaudePrewarmTest, AThirdWarmProcessStopsTheOldest)
{
    const auto first = warm();
    const auto second = warm();
    const QUuid firstID = *first->processID();
    const auto third = warm();
    ASSERT_EQ(ClaudePrewarm::reservations().size(), 2u);
    // The remaining two keep their order, oldest first, which decides who has to go next.
    EXPECT_EQ(ClaudePrewarm::reservations()[0], second);
    EXPECT_EQ(ClaudePrewarm::reservations()[1], third);
    EXPECT_EQ(first->processID(), std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return !broker.isRunning(firstID); }));
}

TEST_F(ClaudePrewarmTest, FailedSpawnStillStopsTheOldestAndTakesNoPlace)
{
    const auto first = warm();
    const auto second = warm();
    SpawnArgs broken;
    broken.command = QStringLiteral("/no/such/claude");
    // Room is made before the new process starts, so the oldest is gone even though the start then
    // fails. One reservation is left, not two.
    EXPECT_THROW(warm(broken), BrisentaError);
    ASSERT_EQ(ClaudePrewarm::reservations().size(), 1u);
    EXPECT_EQ(ClaudePrewarm::reservations()[0], second);
    EXPECT_EQ(first->processID(), std::nullopt);
}

TEST_F(ClaudePrewarmTest, IdleTimeoutStopsAnUnclaimedProcess)
{
    const auto prewarm = warm({}, std::chrono::milliseconds(150));
    const QUuid id = *prewarm->processID();
    // The record is given up first and the process may take a little longer to end, so each has
    // its own wait.
    EXPECT_TRUE(waitUntil([&] { return !prewarm->processID() && ClaudePrewarm::reservations().empty(); }));
    EXPECT_TRUE(waitUntil([&] { return !broker.isRunning(id); }));
    EXPECT_EQ(prewarm->take({}, [](const QString&) {}), std::nullopt);
}

TEST_F(ClaudePrewarmTest, TakeOverStopsTheIdleTimer)
{
    const auto prewarm = warm({}, std::chrono::milliseconds(150));
    const auto id = prewarm->take({}, [](const QString&) {});
    ASSERT_TRUE(id);
    // Waits well past the 150 ms of the idle timer; had it kept running, it would have stopped a
    // process that now belongs to the taker.
    settle(400);
    EXPECT_TRUE(broker.isRunning(*id));
}

TEST_F(ClaudePrewarmTest, OnlyClaudeIsWarmed)
{
    SpawnArgs args;
    args.provider = QStringLiteral("codex");
    // Another provider is refused with an exception, and no reservation is left behind.
    EXPECT_THROW(warm(args), Error);
    EXPECT_TRUE(ClaudePrewarm::reservations().empty());
}

} // namespace
