/*
 * Sends one prompt through a whole conversation over a fake Claude and checks both ends: the rows,
 * turn state and phase the session is left with, and the JSON line the engine got.
 */
#include "HarnessFixture.h"

using namespace mirovanti;
using namespace mirovanti::test;
using State = EngineTurn::State;

using HarnessRoundTrip = HarnessFixture;

TEST_F(HarnessRoundTrip, ClaudeTurnGoesInAndComesBack)
{
    HarnessSession& session = make();
    session.send("hello there", false, false);
    // The turn count is part of the condition because a session with nothing queued yet is idle
    // too.
    ASSERT_TRUE(waitUntil([&] { return session.queue().turns().size() == 1 && idle(session); }, 8000));
    const EngineTurn turn = session.queue().turns().front();
    EXPECT_EQ(turn.state, State::completed);
    EXPECT_EQ(rows(session), (QStringList {"user:hello there", "assistant:ok"}));
    EXPECT_EQ(session.items().front().id(), "turn-" + uuidText(turn.id));
    const auto lines = stdinLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]["type"], "user");
    EXPECT_EQ(lines[0]["message"]["content"], Json::parse(R"([{"type":"text","text":"hello there"}])"));
    EXPECT_EQ(session.enginePhase(), SessionEnginePhase::idle);
    EXPECT_TRUE(session.processID());
    EXPECT_TRUE(session.claudeSessionID());
}
