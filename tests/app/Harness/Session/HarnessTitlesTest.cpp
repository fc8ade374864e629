/*
 * Follows the automatic title from the first message to the title on show, with a fake claude
 * command in place of the real one. A delivery marks titleAttempted, waits for titleDelay, then
 * starts a separate naming run whose output becomes the automatic title. The tests shorten the
 * delay to zero where the wait itself is not the subject, and set the command and the delay before
 * sending. The fake's log tells how many naming runs there were.
 */
#include "tests/app/Harness/HarnessFixture.h"

#include "app/Harness/Parts/HarnessThreads.h"
#include "core/Sessions/SessionTitle.h"

using namespace mirovanti;
using namespace mirovanti::test;

using HarnessTitles = HarnessFixture;

namespace {

// Picks the "naming" entries from the fake's log, so the size of the result is the number of
// naming runs.
std::vector<Json> namingRuns(const QString& log)
{
    return fakeLog(log, "naming");
}

} // namespace

TEST_F(HarnessTitles, ANamingRunNamesTheConversationAfterItsFirstTurn)
{
    scenario({{"claude", {{"naming", Json::array({{{"stdout", "Tune the query planner"}}})}}}});
    HarnessSession& session = make();
    session.claudeCommand = fake("claude");
    session.titleDelay = std::chrono::milliseconds(0);
    // Read before the send, so that the later comparison can show that the new title raised it.
    const int revision = HarnessThreads::shared().revision();
    session.send("the planner picks bad joins on big tables", false, false);
    ASSERT_TRUE(waitUntil([&] { return session.automaticTitle().has_value(); }));
    EXPECT_EQ(session.automaticTitle(), "Tune the query planner");
    EXPECT_EQ(session.title(), "Tune the query planner");
    EXPECT_TRUE(session.titleAttempted);
    EXPECT_GT(HarnessThreads::shared().revision(), revision);
    const std::vector<Json> runs = namingRuns(log());
    ASSERT_EQ(runs.size(), 1u);
    // The naming run must receive the text SessionTitle::prompt builds from the request, not the
    // bare request.
    EXPECT_EQ(QString::fromStdString(runs.front()["prompt"].get<std::string>()),
              SessionTitle::prompt("the planner picks bad joins on big tables"));
    const std::vector<Json> launched = starts();
    // The conversation's own engine start is in the same list, so the naming start is recognised
    // by a flag.
    const auto namingStart = std::find_if(launched.begin(), launched.end(), [](const Json& start) {
        return argv(start).contains("--no-session-persistence");
    });
    ASSERT_NE(namingStart, launched.end());
    const QStringList words = argv(*namingStart);
    // The model is the word right after the flag. Without the flag indexOf gives -1 and word 0 is
    // compared instead.
    EXPECT_EQ(words.at(words.indexOf("--model") + 1), "haiku");
    EXPECT_FALSE(namingStart->at("env").contains("CLAUDECODE"));

    // A second turn starts no second naming run.
    session.send("and the small ones", false, false);
    ASSERT_TRUE(waitUntil([&] { return idle(session) && session.queue().turns().size() == 2; }));
    // That something does not happen cannot be waited for. With a delay of zero, 200 ms leaves a
    // second run time to appear in the log.
    settle(200);
    EXPECT_EQ(namingRuns(log()).size(), 1u);
}

TEST_F(HarnessTitles, AFailedNamingRunFallsBackToTheRequest)
{
    // The fake prints a title but exits with 1, so its output must be ignored.
    scenario({{"claude", {{"naming", Json::array({{{"stdout", "whatever"}}})}, {"namingExit", 1}}}});
    HarnessSession& session = make();
    session.claudeCommand = fake("claude");
    session.titleDelay = std::chrono::milliseconds(0);
    session.send("Add a dark mode toggle\nto the settings", false, false);
    ASSERT_TRUE(waitUntil([&] { return session.automaticTitle().has_value(); }));
    // The fallback is the first line of the request.
    EXPECT_EQ(session.automaticTitle(), "Add a dark mode toggle");
}

TEST_F(HarnessTitles, ANameGivenDuringTheWaitWins)
{
    scenario({{"claude", {{"naming", Json::array({{{"stdout", "Tune the query planner"}}})}}}});
    HarnessSession& session = make();
    session.claudeCommand = fake("claude");
    // The settle below relies on this default: 3600 ms is the 3000 ms wait plus a margin of 600
    // ms.
    ASSERT_EQ(session.titleDelay, std::chrono::milliseconds(3000));
    session.send("the planner picks bad joins", false, false);
    // The flag goes up when the wait begins, so the name set next falls inside the wait.
    ASSERT_TRUE(waitUntil([&] { return session.titleAttempted; }));
    session.setName("Planner work");
    // Past the 3 s the job would have waited.
    settle(3600);
    EXPECT_FALSE(session.automaticTitle());
    // The log is empty, so the name stopped the job before a naming run was launched, not merely
    // its result.
    EXPECT_TRUE(namingRuns(log()).empty());
    EXPECT_EQ(session.title(), "Planner work");
}

TEST_F(HarnessTitles, WhenNoTitleJobStarts)
{
    HarnessSession& named = make();
    named.setName("Mine");
    // A usable request and a selection are both given, which leaves the name as the only thing
    // that can prevent the job.
    named.beginAutomaticTitle("a real request", EngineAvailability::Selection {{HarnessProvider::claude, "opus", {}}, {}});
    EXPECT_FALSE(named.titleAttempted) << "named before the first delivery";
    HarnessSession& noSelection = make();
    noSelection.beginAutomaticTitle("a real request");
    EXPECT_FALSE(noSelection.titleAttempted) << "no engine chosen yet; a later delivery may start it";
    HarnessSession& unusable = make();
    // A request that is only a path offers nothing to make a title from, and the attempt is not
    // used up.
    unusable.beginAutomaticTitle("/tmp/only/a/path", EngineAvailability::Selection {{HarnessProvider::claude, "opus", {}}, {}});
    EXPECT_FALSE(unusable.titleAttempted);
    HarnessSession& restored = make();
    // Set by hand, as it would be for a conversation that had its job earlier. The zero delay lets
    // a wrongly started job show within the 100 ms below.
    restored.titleAttempted = true;
    restored.titleDelay = std::chrono::milliseconds(0);
    restored.beginAutomaticTitle("a real request", EngineAvailability::Selection {{HarnessProvider::claude, "opus", {}}, {}});
    settle(100);
    EXPECT_FALSE(restored.automaticTitle()) << "one job per conversation, across restarts";
}

TEST_F(HarnessTitles, TheShownTitleAndItsRules)
{
    HarnessSession& session = make();
    EXPECT_EQ(session.title(), "New session");
    session.storedTitle = "Stored";
    EXPECT_EQ(session.title(), "Stored");
    session.setItems({HarnessItem("u1", HarnessItem::Kind::user, "<system-reminder>x</system-reminder>\nFix login\nnow")});
    EXPECT_EQ(session.title(), "Fix login") << "the first clean line of the first request";
    // The derived title is kept while the row keeps its id and length.
    session.updateItem(0, [](HarnessItem& row) { row.setText("<system-reminder>x</system-reminder>\nFix LOGIN\nnow"); });
    // "login" and "LOGIN" have the same length, so the text changed but the title derived earlier
    // still stands.
    EXPECT_EQ(session.title(), "Fix login");
    // This text has another length, so the title is derived again.
    session.updateItem(0, [](HarnessItem& row) { row.setText("Fix the logout"); });
    EXPECT_EQ(session.title(), "Fix the logout");
    // Unlike an empty name, an empty automatic title counts as set and hides the title from the
    // row.
    session.setAutomaticTitle(QString());
    EXPECT_EQ(session.title(), "") << "an empty automatic title is shown as it is";
    session.setName("Named");
    EXPECT_EQ(session.title(), "Named");

    const int revision = session.titleRevision;
    session.setName("Named");
    EXPECT_EQ(session.titleRevision, revision) << "the same name changes nothing";
    // Taking the name away is a change of title, so the revision goes up by exactly one.
    session.setName(std::nullopt);
    EXPECT_EQ(session.titleRevision, revision + 1);
}
