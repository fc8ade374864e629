/*
 * Follows token usage from an engine's output to the shared usage reader. A fake engine prints one
 * assistant message with usage numbers, and the session's own descriptor is then used to ask the
 * reader for a snapshot. The totals must match that one message.
 */
#include "tests/app/Harness/HarnessFixture.h"
#include "tests/support/TestEnvironment.h"
#include "core/Usage/SessionUsageFeed.h"

using namespace mirovanti;
using namespace mirovanti::test;

using HarnessUsageFeed = HarnessFixture;

TEST_F(HarnessUsageFeed, EngineUsageLinesReachTheSharedReaderWithTheConversationsDescriptor)
{
    // A whole turn in three lines: the start, a message with usage, and the result. All carry the
    // same session id.
    scenario(Json::parse(R"({"claude": {"onUser": [
        {"stdout": {"type": "system", "subtype": "init", "session_id": "5b0c3f9e-1111-4222-8333-944455556666"}},
        {"stdout": {"type": "assistant", "session_id": "5b0c3f9e-1111-4222-8333-944455556666",
                    "message": {"id": "msg_live_1", "model": "claude-haiku-4-5", "role": "assistant",
                                "content": [{"type": "text", "text": "done"}],
                                "usage": {"input_tokens": 1000, "output_tokens": 200, "cache_read_input_tokens": 50}}}},
        {"stdout": {"type": "result", "subtype": "success", "is_error": false, "result": "done",
                    "session_id": "5b0c3f9e-1111-4222-8333-944455556666"}}]}})"));
    HarnessSession& session = make();
    session.setName(QStringLiteral("Usage"));
    session.send("hello", false, false);
    ASSERT_TRUE(waitUntil([&] { return idle(session) && session.hasEndedTurn(); }));

    const SessionUsageDescriptor descriptor = session.usageDescriptor();
    EXPECT_EQ(descriptor.id, session.id);
    EXPECT_EQ(descriptor.name, "Usage");
    EXPECT_EQ(descriptor.provider, "claude");
    // The descriptor names the engine's session id, while its own id is the conversation's.
    EXPECT_EQ(descriptor.session, session.claudeSessionID());
    EXPECT_EQ(descriptor.roots, QStringList({ QDir::homePath() + "/.claude/projects" }));
    // Asserted first, since two empty values would also compare equal on the next line.
    ASSERT_TRUE(descriptor.runStarted);
    EXPECT_EQ(descriptor.runStarted, session.usageRunStarted);

    // result() waits for the read to finish.
    const SessionUsageSnapshot snapshot = SessionUsageFeed::shared().reader().snapshot({ descriptor }).result();
    // One message is one request, so the totals are exactly the numbers in the scenario: 1000 in,
    // 200 out and 50 from the cache.
    EXPECT_EQ(snapshot.total.requests, 1);
    EXPECT_EQ(snapshot.total.input, 1000);
    EXPECT_EQ(snapshot.total.output, 200);
    EXPECT_EQ(snapshot.total.cacheRead, 50);
    ASSERT_EQ(snapshot.models.size(), 1u);
    // The model's id is prefixed with the provider.
    EXPECT_EQ(snapshot.models[0].id, "claude:claude-haiku-4-5");
    // The engine's session names a transcript that is not there.
    EXPECT_TRUE(snapshot.incomplete);
}
