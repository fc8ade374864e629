/*
 * Checks the text of the phone event stream and how much of it can be replayed. Frames are
 * numbered from 1, and an opening is a hello line followed by whatever the client has missed, or
 * by nothing when it must resync. ringOf fills a log whose numbers and payloads agree, so frame
 * can rebuild the bytes expected at any position. The closing tests cover a bounded set of recent
 * ids and the format of timing lines.
 */
#include "core/Remote/PhoneEventLog.h"
#include "core/Remote/PhoneLog.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

QByteArray frame(quint64 seq)
{
    return "id: " + QByteArray::number(seq) + "\nevent: x\ndata: {\"n\":" + QByteArray::number(seq) + "}\n\n";
}

PhoneEventLog ringOf(int events, int capacity = PhoneEventLog::defaultCapacity)
{
    PhoneEventLog log(QStringLiteral("E"), capacity);
    for (int i = 1; i <= events; ++i)
        log.append(QStringLiteral("x"), "{\"n\":" + QByteArray::number(i) + "}");
    return log;
}

TEST(PhoneEventLog, OpeningsAndFrames)
{
    PhoneEventLog fresh(QStringLiteral("E"));
    EXPECT_EQ(fresh.opening(std::nullopt), "event: hello\ndata: {\"epoch\":\"E\",\"seq\":0,\"resync\":true}\n\n");
    EXPECT_EQ(fresh.opening(0), "event: hello\ndata: {\"epoch\":\"E\",\"seq\":0,\"resync\":false}\n\n");
    EXPECT_EQ(fresh.append(QStringLiteral("x"), "{}"), "id: 1\nevent: x\ndata: {}\n\n");

    const PhoneEventLog log = ringOf(3);
    const QByteArray helloKept = "event: hello\ndata: {\"epoch\":\"E\",\"seq\":3,\"resync\":false}\n\n";
    const QByteArray helloLost = "event: hello\ndata: {\"epoch\":\"E\",\"seq\":3,\"resync\":true}\n\n";
    EXPECT_EQ(log.opening(1), helloKept + frame(2) + frame(3));
    EXPECT_EQ(log.opening(0), helloKept + frame(1) + frame(2) + frame(3));
    EXPECT_EQ(log.opening(3), helloKept);
    // Position 4 is ahead of the latest number, 3, so the hello asks for a resync and carries no
    // frames, although all three are still held.
    EXPECT_EQ(log.opening(4), helloLost);
    EXPECT_EQ(log.opening(std::nullopt), helloLost);
    EXPECT_EQ(PhoneEventLog::ping(), ": ping\n\n");
}

TEST(PhoneEventLog, TheRingKeepsTheNewestFrames)
{
    const PhoneEventLog log = ringOf(1501);
    EXPECT_EQ(log.oldest(), 2u);
    EXPECT_EQ(log.latest(), 1501u);
    // A client that has seen 1 needs 2 onwards, and 2 is the oldest frame left; a client at 0
    // would also need frame 1, which is gone.
    EXPECT_TRUE(log.canReplay(1));
    const auto replayed = std::get<std::vector<QByteArray>>(log.replay(1));
    ASSERT_EQ(replayed.size(), 1500u);
    EXPECT_EQ(replayed.front(), frame(2));
    EXPECT_EQ(replayed.back(), frame(1501));
    EXPECT_FALSE(log.canReplay(0));
    EXPECT_TRUE(std::holds_alternative<PhoneEventLog::Resync>(log.replay(0)));

    // A capacity below one keeps the newest frame alone.
    const PhoneEventLog tiny = ringOf(3, 0);
    EXPECT_EQ(tiny.capacity(), 1);
    EXPECT_EQ(tiny.oldest(), 3u);
    EXPECT_FALSE(tiny.canReplay(1));
    EXPECT_TRUE(tiny.canReplay(2));
}

TEST(RecentIDs, RemembersTheNewest)
{
    RecentIDs ids(2);
    EXPECT_FALSE(ids.remember("a"));
    EXPECT_FALSE(ids.remember("b"));
    EXPECT_FALSE(ids.remember("c"));
    EXPECT_FALSE(ids.contains("a"));
    EXPECT_TRUE(ids.contains("b"));
    EXPECT_TRUE(ids.contains("c"));
    // Remembering a known id returns true and pushes nothing out, so c stays.
    EXPECT_TRUE(ids.remember("b"));
    EXPECT_TRUE(ids.contains("c"));

    RecentIDs none(0);
    EXPECT_FALSE(none.remember("a"));
    EXPECT_FALSE(none.contains("a"));
}

TEST(PhoneLog, TimingLinesGiveMillisecondsAndByteCounts)
{
    EXPECT_EQ(
        PhoneLog::timingEntry(QStringLiteral("harness/items"), 0.0, 12, 7), "harness/items ms=0.000 bytes=12 sent=7");
    EXPECT_EQ(
        PhoneLog::timingEntry(QStringLiteral("events/open"), 1.23456, 5, 5), "events/open ms=1.235 bytes=5 sent=5");
}

} // namespace
