/*
 * Drives a HarnessSession's MCP control requests against a scripted agent process. A scenario sets
 * how the agent answers status and reconnect requests, the session runs a turn or a reconnect
 * pass, and the tests compare the requests the agent read, in order, with the statuses or failure
 * the pass returned. Requests are read back from a log that keeps growing while processes come and
 * go, so expected lists include those of the refresh that follows a delivery. Loops over several
 * cases must therefore stop the engines and remove the log before the next case begins.
 */
#include "tests/app/Harness/HarnessFixture.h"

#include "core/Brisenta/BrisentaError.h"
#include "core/Foundation/Defaults.h"

#include <QElapsedTimer>

using namespace mirovanti;
using namespace mirovanti::test;
using namespace std::chrono_literals;
using Statuses = HarnessSession::MCPStatuses;
using Kind = ClaudeMCPServers::Status::Kind;

namespace {

// A status reply naming each server with Claude's own state text.
Json servers(std::initializer_list<std::pair<const char*, const char*>> states)
{
    // Made an array explicitly: with no states, a default Json would stay null instead of becoming
    // an empty list.
    Json list = Json::array();
    for (const auto& [name, state] : states)
        list.push_back({{"name", name}, {"status", state}});
    return {{"mcpServers", list}};
}

// Puts the payload under "response", where the scripted reply carries it; tests that need the
// payload back for parseStatus take `.at("response")`.
Json answer(const Json& payload)
{
    return {{"response", payload}};
}

// Builds a baseline for reconnectStaleMCP; the second member of each status stays empty because
// only the kind matters here.
Statuses statuses(std::initializer_list<std::pair<const char*, Kind>> states)
{
    Statuses out;
    for (const auto& [name, kind] : states)
        out.insert(name, {kind, {}});
    return out;
}

class HarnessMCP : public HarnessFixture {
protected:
    // A Claude conversation with a running process, past its first turn
    // and the refresh that followed it, which met no servers. Later status
    // requests get `statusReplies` in turn.
    HarnessSession& running(const Json& statusReplies, const Json& reconnectRule = "success")
    {
        // The refresh after the first turn uses up this empty reply. With `statusReplies` [X, Y],
        // the pass under test gets X for its first status request and Y for its closing one.
        Json replies = Json::array({answer(servers({}))});
        // `statusReplies` must be an array, even for one reply: looping over a Json object would
        // walk its member values.
        for (const Json& reply : statusReplies)
            replies.push_back(reply);
        scenario({{"claude", {{"control", {{"mcp_status", replies}, {"mcp_reconnect", reconnectRule}}}}}});
        HarnessSession& session = make();
        session.send("hello", false, false);
        // Returning before the refresh has ended would let it take a reply meant for the pass and
        // shift the sequence. EXPECT is used because ASSERT needs a function that returns void.
        EXPECT_TRUE(waitUntil([&] {
            return idle(session) && session.hasEndedTurn() && !session.refreshingMCP()
                && mcpRequests() == QStringList {"mcp_status"};
        }));
        return session;
    }

    // The MCP control requests the engine read, in order, as the subtype
    // and, for a reconnect, ":" and the server.
    QStringList mcpRequests() const
    {
        // Lines from all processes since the log was last removed are included, so a test that
        // replaces its process sees both sets of requests in one list.
        QStringList out;
        for (const Json& line : stdinLines()) {
            if (line.value("type", "") != "control_request")
                continue;
            const Json& request = line.at("request");
            const QString subtype = QString::fromStdString(request.value("subtype", ""));
            if (subtype == "mcp_status")
                out << subtype;
            else if (subtype == "mcp_reconnect")
                out << subtype + ":" + QString::fromStdString(request.value("serverName", ""));
        }
        return out;
    }

    // Gives up after `ms` and returns false, so an ASSERT on it ends the test before `result()`
    // could block on a future that is still running.
    template <typename T>
    static bool finished(const QFuture<T>& future, int ms = 8000)
    {
        return waitUntil([&] { return future.isFinished(); }, ms);
    }

    // The failure a finished future carries, or "" when it has none.
    template <typename T>
    static QString failure(const QFuture<T>& future)
    {
        // `result()` rethrows the exception stored in the future and blocks while there is none
        // and no result, so check `finished` or `isFinished` first.
        try {
            future.result();
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        }
        return {};
    }

    // The setting is kept per project. Passing an empty list matters too: it overwrites the names
    // an earlier case stored for the same project.
    static void switchOff(const QUuid& project, const QStringList& names)
    {
        Defaults::standard().setValue(QStringLiteral("mcpDisabledServers.") + uuidText(project), names);
    }
};

} // namespace

TEST_F(HarnessMCP, OnlyAClaudeConversationWithARunningProcessTakesControlRequests)
{
    HarnessSession& fresh = make();
    EXPECT_FALSE(fresh.canControlMCP());
    // As the tests here use them, the arguments are the baseline, the throttle switch, the limit
    // for one reconnect, the budget for the reconnects together, the limit for a status request,
    // and whether the pass holds off an idle release. Without a process the future comes back
    // already finished, so no waiting is needed.
    const auto none = fresh.reconnectStaleMCP(std::nullopt, true, 8s, 12s, 3s, false);
    ASSERT_TRUE(none.isFinished());
    EXPECT_EQ(failure(none), "No running Claude session.");

    HarnessSession& codex = make();
    // This session does have a process, which shows that a running process alone is not enough:
    // the provider has to be Claude as well.
    codex.roleOverride = ThreadRole {HarnessProvider::codex, "gpt-5", "high"};
    codex.send("first", false, false);
    ASSERT_TRUE(waitUntil([&] { return idle(codex) && codex.codexThreadID(); }));
    ASSERT_TRUE(codex.processID());
    EXPECT_FALSE(codex.canControlMCP());
    EXPECT_FALSE(codex.refreshingMCP()) << "no refresh after a Codex delivery";
    // The direct request is refused in the same way as a whole pass, and the empty list below
    // confirms that nothing was written to the agent.
    const auto request = codex.requestMCP({{"subtype", "mcp_status"}}, 3s, false);
    ASSERT_TRUE(request.isFinished());
    EXPECT_EQ(failure(request), "No running Claude session.");
    EXPECT_TRUE(mcpRequests().isEmpty());
}

TEST_F(HarnessMCP, ReconnectsTheServersThatDroppedOutInNameOrderAndReportsTheFinalStatuses)
{
    // "z" appears in none of the first replies, so a result equal to this one can only have come
    // from the closing status request.
    const Json final = answer(servers({{"a", "connected"}, {"z", "pending"}}));
    const struct {
        const char* name;
        // Without a baseline, any failed server qualifies. With one, a server must also have been
        // connected in it: of the failed a, c and d in the second case, only a is retried, since c
        // needed authentication and d is not listed.
        std::optional<Statuses> configured;
        Json first;
        QStringList switchedOff;
        // Expected in name order, whatever order the reply used: c, a, b is retried as a, b, c.
        // The states "error" and "Failed to connect" count as failures just as "failed" does.
        QStringList reconnected;
    } cases[] = {
        {"without a baseline only failed servers", std::nullopt,
         servers({{"a", "failed"}, {"b", "pending"}, {"c", "connected"}}), {}, {"a"}},
        {"with a baseline only servers that were connected",
         statuses({{"a", Kind::connected}, {"b", Kind::connected}, {"c", Kind::needsAuth}}),
         servers({{"a", "failed"}, {"b", "connected"}, {"c", "failed"}, {"d", "failed"}}), {}, {"a"}},
        {"a switched-off server never", std::nullopt, servers({{"a", "failed"}, {"b", "failed"}}), {"a"}, {"b"}},
        {"several, one after another", std::nullopt,
         servers({{"c", "failed"}, {"a", "error"}, {"b", "Failed to connect"}}), {}, {"a", "b", "c"}},
        {"nothing stale", std::nullopt, servers({{"a", "connected"}, {"b", "pending"}}), {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HarnessSession& session = running(Json::array({answer(c.first), final}));
        switchOff(session.projectID, c.switchedOff);
        const auto pass = session.reconnectStaleMCP(c.configured, true, 8s, std::nullopt, 3s, false);
        ASSERT_TRUE(finished(pass));
        ASSERT_EQ(failure(pass), "");

        // The first status request belongs to the refresh in `running`, the second to the pass. A
        // closing one follows only when something was reconnected, so three stale servers make 2 +
        // 3 + 1 = 6 requests.
        QStringList expected {"mcp_status", "mcp_status"};
        for (const QString& name : c.reconnected)
            expected << "mcp_reconnect:" + name;
        if (!c.reconnected.isEmpty())
            expected << "mcp_status";
        EXPECT_EQ(mcpRequests(), expected);
        // With nothing to reconnect, the pass asks once and returns that first answer.
        EXPECT_EQ(pass.result(), ClaudeMCPServers::parseStatus((c.reconnected.isEmpty() ? answer(c.first) : final)
                                                                   .at("response")));
        EXPECT_EQ(session.mcpReconnectAttempts.size(), c.reconnected.size());

        // `running` expects exactly one status request in the log, so the next case needs a new
        // process and an empty log. The engines stop first so that they are done with the log when
        // it goes.
        session.stop(false);
        stopEngines(BrisentaAgent::shared());
        QFile::remove(log());
    }
}

TEST_F(HarnessMCP, AServerIsAskedToReconnectAtMostOnceAMinuteWhenThrottled)
{
    // With the throttle on, an attempt 30 s ago blocks a new one and one 61 s ago does not; with
    // it off, the 30 s old attempt is ignored.
    const struct {
        bool throttled;
        int secondsSinceAttempt;
        bool reconnected;
    } cases[] = {{true, 30, false}, {true, 61, true}, {false, 30, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "throttled " << c.throttled << ", " << c.secondsSinceAttempt << " s");
        HarnessSession& session = running(Json::array({answer(servers({{"a", "failed"}}))}));
        const QDateTime earlier = QDateTime::currentDateTimeUtc().addSecs(-c.secondsSinceAttempt);
        // Planting the time of the last attempt stands in for waiting out the minute.
        session.mcpReconnectAttempts.insert("a", earlier);
        // Taken before the pass, so a renewed attempt time must be at least this late, while a
        // skipped server keeps `earlier` unchanged.
        const QDateTime before = QDateTime::currentDateTimeUtc();
        const auto pass = session.reconnectStaleMCP(std::nullopt, c.throttled, 8s, std::nullopt, 3s, false);
        ASSERT_TRUE(finished(pass));
        EXPECT_EQ(failure(pass), "");
        EXPECT_EQ(mcpRequests().contains("mcp_reconnect:a"), c.reconnected);
        if (c.reconnected)
            EXPECT_GE(session.mcpReconnectAttempts.value("a"), before);
        else
            EXPECT_EQ(session.mcpReconnectAttempts.value("a"), earlier);

        session.stop(false);
        stopEngines(BrisentaAgent::shared());
        QFile::remove(log());
    }
}

TEST_F(HarnessMCP, TheRefreshAfterEachDeliveryHonoursTheThrottleAcrossTurns)
{
    // Server a still reads as failed on the second turn, so the throttle is what holds back
    // another reconnect there.
    scenario({{"claude", {{"control", {{"mcp_status", answer(servers({{"a", "failed"}, {"b", "connected"}}))}}}}}});
    HarnessSession& session = make();
    session.send("one", false, false);
    ASSERT_TRUE(waitUntil([&] { return idle(session) && session.hasEndedTurn() && !session.refreshingMCP(); }));
    EXPECT_EQ(mcpRequests(), (QStringList {"mcp_status", "mcp_reconnect:a", "mcp_status"}));
    EXPECT_TRUE(session.mcpReconnectAttempts.contains("a"));

    // The next delivery, well within a minute, only asks for the statuses.
    session.send("two", false, false);
    // Waiting for the fourth request ties this to the second refresh; the session could look idle
    // and not refreshing before that one has begun.
    ASSERT_TRUE(waitUntil([&] { return idle(session) && mcpRequests().size() == 4 && !session.refreshingMCP(); }));
    // Leaves time for an unwanted reconnect to reach the log before the exact comparison.
    settle(200);
    EXPECT_EQ(mcpRequests(), (QStringList {"mcp_status", "mcp_reconnect:a", "mcp_status", "mcp_status"}));
}

TEST_F(HarnessMCP, AStatusRequestThatGoesUnansweredFailsThePass)
{
    // The pass's status request is ignored and runs into the 300 ms limit. With no statuses there
    // is nothing to choose servers from, so the pass fails without sending a reconnect.
    HarnessSession& session = running(Json::array({"ignore"}));
    const auto pass = session.reconnectStaleMCP(std::nullopt, true, 8s, std::nullopt, 300ms, false);
    ASSERT_TRUE(finished(pass, 3000));
    EXPECT_EQ(failure(pass), "The agent did not acknowledge mcp_status.");
    EXPECT_EQ(mcpRequests(), (QStringList {"mcp_status", "mcp_status"}));
}

TEST_F(HarnessMCP, AReconnectThatFailsOrTimesOutMovesOnToTheNextServer)
{
    const Json final = answer(servers({{"a", "failed"}, {"b", "failed"}, {"c", "connected"}}));
    // The reconnect rules are used in turn: a gets an error, b gets no answer and runs into the
    // 300 ms limit, c succeeds. Neither problem fails the pass, which ends with the closing
    // statuses.
    HarnessSession& session = running(Json::array({answer(servers({{"a", "failed"}, {"b", "failed"}, {"c", "failed"}})),
                                                   final}),
                                      Json::array({{{"kind", "error"}, {"error", "no such server"}}, "ignore", "success"}));
    const auto pass = session.reconnectStaleMCP(std::nullopt, true, 300ms, std::nullopt, 3s, false);
    ASSERT_TRUE(finished(pass));
    ASSERT_EQ(failure(pass), "");
    EXPECT_EQ(mcpRequests(), (QStringList {"mcp_status", "mcp_status", "mcp_reconnect:a", "mcp_reconnect:b",
                                           "mcp_reconnect:c", "mcp_status"}));
    EXPECT_EQ(pass.result(), ClaudeMCPServers::parseStatus(final.at("response")));
}

TEST_F(HarnessMCP, ABudgetSpentOnTheFirstReconnectSkipsTheRestButStillAsksForTheStatuses)
{
    const Json final = answer(servers({{"a", "connected"}}));
    // The answer to a takes 1.5 s but the budget is 400 ms, so the wait for a is cut short and b
    // and c are not asked.
    HarnessSession& session = running(Json::array({answer(servers({{"a", "failed"}, {"b", "failed"}, {"c", "failed"}})),
                                                   final}),
                                      {{"delay", 1.5}, {"kind", "success"}});
    QElapsedTimer clock;
    clock.start();
    const auto pass = session.reconnectStaleMCP(std::nullopt, true, 8s, 400ms, 3s, false);
    ASSERT_TRUE(finished(pass));
    // Under 1400 ms means the pass did not sit out the 1.5 s reply.
    EXPECT_LT(clock.elapsed(), 1400) << "the reconnect waited no longer than the budget";
    ASSERT_EQ(failure(pass), "");
    EXPECT_EQ(mcpRequests(), (QStringList {"mcp_status", "mcp_status", "mcp_reconnect:a", "mcp_status"}));
    EXPECT_EQ(pass.result(), ClaudeMCPServers::parseStatus(final.at("response")));
    // A skipped server gets no attempt time, so the throttle will not hold it back in a later
    // pass.
    EXPECT_FALSE(session.mcpReconnectAttempts.contains("b"));
}

TEST_F(HarnessMCP, APassWhoseProcessIsReplacedSendsNothingMoreAndReturnsTheFirstStatuses)
{
    const Json first = servers({{"a", "failed"}, {"b", "failed"}});
    HarnessSession& session = running(Json::array({answer(first)}), {{"delay", 1.5}, {"kind", "success"}});
    const auto pass = session.reconnectStaleMCP(std::nullopt, true, 8s, std::nullopt, 3s, false);
    // The process must be replaced while the reconnect of a is still open; its 1.5 s delay
    // provides that window.
    ASSERT_TRUE(waitUntil([&] { return mcpRequests().contains("mcp_reconnect:a"); }));
    session.stop(false);
    // Set before the next send, so that the process it starts runs without the delayed reconnect
    // rule.
    scenario(Json::object());
    session.send("again", false, false);
    ASSERT_TRUE(finished(pass));
    ASSERT_EQ(failure(pass), "");
    // Losing the process is not a failure: the pass falls back on the statuses it already had,
    // since it cannot ask the old process again.
    EXPECT_EQ(pass.result(), ClaudeMCPServers::parseStatus(first));
    ASSERT_TRUE(waitUntil([&] { return idle(session) && session.hasEndedTurn() && !session.refreshingMCP(); }));
    settle(200);
    // The new process hears only its own refresh.
    EXPECT_EQ(mcpRequests(), (QStringList {"mcp_status", "mcp_status", "mcp_reconnect:a", "mcp_status"}));
}

TEST_F(HarnessMCP, ANewProcessEndsTheRunningRefreshAndTheNextDeliveryStartsAnother)
{
    // The slow reconnect keeps the refresh running long enough to stop the process in the middle
    // of it.
    scenario({{"claude",
               {{"control",
                 {{"mcp_status", answer(servers({{"a", "failed"}, {"b", "failed"}}))},
                  {"mcp_reconnect", {{"delay", 1.5}, {"kind", "success"}}}}}}}});
    HarnessSession& session = make();
    session.send("one", false, false);
    ASSERT_TRUE(waitUntil([&] { return mcpRequests().contains("mcp_reconnect:a"); }));
    ASSERT_TRUE(session.refreshingMCP());
    session.stop(false);
    // Checked without waiting: stopping ends the refresh at once, not when the delayed answer
    // would arrive.
    EXPECT_FALSE(session.refreshingMCP());

    // b never had its turn, so the new process's refresh asks it to reconnect; a is throttled.
    session.send("two", false, false);
    // Five requests are the two from the first process plus status, reconnect of b and closing
    // status from the second.
    ASSERT_TRUE(waitUntil([&] { return idle(session) && session.hasEndedTurn() && mcpRequests().size() == 5
                                       && !session.refreshingMCP(); }));
    settle(200);
    EXPECT_EQ(mcpRequests(), (QStringList {"mcp_status", "mcp_reconnect:a", "mcp_status", "mcp_reconnect:b",
                                           "mcp_status"}));
}

TEST_F(HarnessMCP, OnlyARequestThatAsksForItKeepsTheProcessFromAnIdleRelease)
{
    for (const bool prevents : {true, false}) {
        SCOPED_TRACE(prevents);
        // The one second delay keeps the status request open while the idle release is checked.
        HarnessSession& session = running(Json::array({{{"delay", 1.0}, {"response", servers({})}}}));
        const QUuid process = *session.processID();
        // Releasable before the pass, so a change seen below comes from the request and not from
        // the turn.
        ASSERT_TRUE(BrisentaAgent::shared().canReleaseIdle(process));
        const auto pass = session.reconnectStaleMCP(std::nullopt, true, 8s, std::nullopt, 3s, prevents);
        // The second status request has been read but its answer is still pending, which is the
        // moment the hold should apply.
        ASSERT_TRUE(waitUntil([&] { return mcpRequests().size() == 2; }));
        EXPECT_EQ(BrisentaAgent::shared().canReleaseIdle(process), !prevents);
        ASSERT_TRUE(finished(pass));
        // The hold lasts no longer than the pass, whichever way it was asked for.
        EXPECT_TRUE(BrisentaAgent::shared().canReleaseIdle(process));

        session.stop(false);
        stopEngines(BrisentaAgent::shared());
        QFile::remove(log());
    }
}
