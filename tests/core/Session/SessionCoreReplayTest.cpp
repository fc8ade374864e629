// Recorded streams of each engine replayed into a session core: the rows,
// statuses, tool summaries, usage notes and turn ends they must produce.

#include "tests/support/FakeSessionHost.h"
#include "core/Session/SessionCore.h"
#include "tests/support/TestEnvironment.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Replays recorded engine output line by line into a session core attached to a fake host, then
// compares what the host holds at the end. Rows are compared as text joined by bars, and the calls
// the core made on the host as an ordered list, so a missing, extra or reordered call fails. Each
// replay needs its own host and core, because turn counters, ids and open questions build up from
// line to line. The tests cover a normal recording for each of the three engines, streaming
// against whole messages, and failures.
QStringList sessionLines(const QString& name)
{
    return fixtureLines(QStringLiteral("session/") + name);
}

// Picks one of the core's two entry points for the whole recording. The tests read the host
// straight after this returns without running an event loop, so every effect must have happened by
// the time the last line is taken in.
void replay(SessionCore& core, const QStringList& lines, bool typed = true)
{
    for (const QString& line : lines)
        typed ? core.ingest(line) : core.ingestLegacy(line);
}

TEST(SessionCoreReplay, Claude)
{
    FakeSessionHost host(HarnessProvider::claude);
    SessionCore core(host);
    // Stays empty unless the signal fires. The connection has to be made before the replay, since
    // the signal is emitted while lines are being read.
    std::optional<CLIEvent::RateLimitInfo> limit;
    QObject::connect(&core, &SessionCore::rateLimitChanged, [&](const CLIEvent::RateLimitInfo& info) { limit = info; });
    replay(core, sessionLines(QStringLiteral("claude.jsonl")));

    // Tool rows keep the engine's own id, which lets a later result find its row, while thinking
    // and text get the numbered h ids. The two rows ending in parent=toolu_task were produced by
    // the sub-agent which that tool call started.
    expectLines(describe(host.rows), {
        "h1|thinking|The user wants a listing.",
        "h2|assistant|Let me look.",
        "toolu_ls|tool||Bash|ls -la|ok|README.md\nmain.cpp",
        "h3|assistant|Two files: README.md and main.cpp.",
        "toolu_write|tool||Write|/work/proj/notes.txt|error|Claude requested permissions to write to /work/proj/notes.txt, but you haven't granted it yet.|error",
        "toolu_task|tool||Task|Review notes.txt|ok|Style is fine.",
        "h4|assistant|Reading the notes.|parent=toolu_task",
        "toolu_sub_read|tool||Read|/work/proj/notes.txt|ok|hi|parent=toolu_task",
        "question-req_ask|note|Question cancelled",
        "h5|assistant|The write was refused.",
        "h6|assistant|Start",
    });
    // The three turns end as completed, failed and cancelled. A turn's answer is reported before
    // its finish here, the reverse of the other two engines below. The cancelled turn reports no
    // output, although it had already written "Start".
    expectLines(host.calls, {
        "persist", "session 11111111-aaaa-4bbb-8ccc-000000000001",
        "ack 6F9619FF-8B86-4011-B42D-00C04FC964FF",
        "ack", "ack", "ack", "ack", "ack", "ack", "ack", "ack", "ack", "ack", "ack", "ack", "ack", "ack", // 14 stream lines
        "ack", "usage",                                                                  // its whole message
        "ack A0000000-0000-4000-8000-000000000016", "ran toolu_ls ok", "output README.md\nmain.cpp",
        "ack", "ack", "ack", "ack", "ack", "usage",                                      // second message
        "output Two files: README.md and main.cpp.", "finish completed",                // the repeated result adds nothing
        "ack", "ack", "ack", "ack", "wrote /work/proj/notes.txt", "ack", "usage",
        "ack A0000000-0000-4000-8000-000000000028", "ran toolu_write error",
        "output Claude requested permissions to write to /work/proj/notes.txt, but you haven't granted it yet.",
        "ack",                                                                           // a sub-agent's stream is not shown
        "ack", "usage",
        "ack A0000000-0000-4000-8000-000000000031", "ran toolu_sub_read ok", "output hi",
        "ack A0000000-0000-4000-8000-000000000032", "ran toolu_task ok", "output Style is fine.",
        "notify Keep the notes file?",
        "output The write was refused.", "finish failed",
        "persist", "session 22222222-aaaa-4bbb-8ccc-000000000002",
        "ack", "ack",
        "finish cancelled", "closed",
    });
    EXPECT_EQ(host.refused, 1);
    // The question was withdrawn during the recording: its row now reads "Question cancelled" and
    // nothing is left to answer.
    EXPECT_TRUE(host.questions.empty());
    EXPECT_EQ(host.result, (BrisentaResultInfo {std::nullopt, 3, 900, 0}));
    // The text cut off by the interrupt does not replace the last full answer.
    EXPECT_EQ(host.record.finalResponse, QStringLiteral("The write was refused."));
    // The recording announces two sessions, and the later id is the one kept.
    EXPECT_EQ(host.claudeSession, QStringLiteral("22222222-aaaa-4bbb-8ccc-000000000002"));
    EXPECT_EQ(host.phase, SessionEnginePhase::running);
    EXPECT_TRUE(host.stop);
    EXPECT_TRUE(host.busy);
    EXPECT_FALSE(host.wedged);
    EXPECT_EQ(host.terminalIDs.size(), 2);
    // Stops the test here if no limit arrived, because the next line reads through the optional.
    ASSERT_TRUE(limit);
    EXPECT_EQ(limit->utilization, 0.42);
    // The core also keeps the latest limit itself, for callers that were not connected when the
    // signal fired.
    EXPECT_EQ(core.lastRateLimit()->rateLimitType, QStringLiteral("five_hour"));
    // The input keeps its line break, while the row's summary above shows the same command on one
    // line as "ls -la".
    EXPECT_EQ(host.rows[2].input(), Json({{"command", "ls\n-la"}, {"description", "List files"}}));
    EXPECT_TRUE(core.claudeDiagnostics().isEmpty());
}

// Ids are built from the turn number and the engine's item id. Item numbers start again in each
// turn, so item_0 occurs both before the first turn and in the third, and only the turn number
// keeps codex-0-item_0 and codex-3-item_0 apart.
TEST(SessionCoreReplay, Codex)
{
    FakeSessionHost host(HarnessProvider::codex);
    SessionCore core(host);
    replay(core, sessionLines(QStringLiteral("codex.jsonl")));

    // The second turn failed before producing an item, so it leaves the h1 note and no codex-2
    // row. The plan in item_9 and the interrupted command in the third turn stay pending, as
    // nothing in the recording completes them.
    expectLines(describe(host.rows), {
        "codex-0-item_0|note|Model metadata for `gpt-test` not found. Defaulting to fallback metadata.", // a warning
        "codex-1-item_1|thinking|**Listing files**",
        "codex-1-item_2|tool||Bash|/bin/bash -lc 'ls'|ok|README.md\nsrc\n",
        "codex-1-item_3|tool||Bash|/bin/bash -lc 'make check'|error|1 test failed\n|error",
        "codex-1-item_4|tool||Edit|a.md, notes.txt|ok|add /work/proj/docs/a.md\nupdate /work/proj/notes.txt",
        "codex-1-item_5|tool||Edit|b.txt|error|the patch was not applied\nupdate /work/proj/b.txt|error",
        "codex-1-item_6|tool||tasks.list|{\"status\":\"open\"}|ok|a\nb",
        "codex-1-item_7|tool||tasks.close|{\"id\":3}|error|task 3 not found|error",
        "codex-1-item_8|tool||WebSearch|qt6 boundary finder|ok|",
        "codex-1-item_9|tool||TodoWrite|read · fix|pending|",
        "codex-1-item_10|assistant|Done. One test fails.|folds",
        "h1|note|Rate limited — wait before sending again: exceeded retry limit, last status: 429 Too Many Requests|error",
        "codex-3-item_0|tool||Bash|/bin/bash -lc 'sleep 60'|pending|",
    });
    // Files are reported as written just for the patch that was applied: item_4 gives two "wrote"
    // calls, the failed item_5 none. The web search in item_8 has no output text and so no
    // "output" call. The finish comes before the answer's output here.
    expectLines(host.calls, {
        "persist", "usage",
        "ack", "usage",
        "ran codex-1-item_2 pending", "ran codex-1-item_2 ok", "output README.md\nsrc\n",
        "ran codex-1-item_3 pending", "ran codex-1-item_3 error", "output 1 test failed\n",
        "wrote /work/proj/docs/a.md", "wrote /work/proj/notes.txt", "ran codex-1-item_4 ok",
        "output add /work/proj/docs/a.md\nupdate /work/proj/notes.txt",
        "ran codex-1-item_5 error", "output the patch was not applied\nupdate /work/proj/b.txt",
        "ran codex-1-item_6 pending", "ran codex-1-item_6 ok", "output a\nb",
        "ran codex-1-item_7 error", "output task 3 not found",
        "ran codex-1-item_8 ok",
        "ran codex-1-item_9 pending",
        "finish completed", "output Done. One test fails.", "usage",
        "settle historyLost codex continuing", "persist", "usage",
        "ack", "usage",
        "resumeLost? exceeded retry limit, last status: 429 Too Many Requests", "finish failed",
        "ack", "usage", "ran codex-3-item_0 pending", "finish cancelled", "closed", // interrupted
    });
    // One turn completed, one failed and one was interrupted. The failed turn counts too, which is
    // why the last row is numbered codex-3.
    EXPECT_EQ(core.codexTurn, 3);
    EXPECT_TRUE(host.stop);
    EXPECT_EQ(host.codexThread, QStringLiteral("019a0000-0000-7000-8000-00000000beef"));
    // Neither later turn wrote an answer, so the first turn's answer remains.
    EXPECT_EQ(host.record.finalResponse, QStringLiteral("Done. One test fails."));
    EXPECT_FALSE(host.startup); // the failed turn came after output
    // Row 6 is the tasks.list call. Its summary shows the arguments as text, but the input must be
    // the parsed object.
    EXPECT_EQ(host.rows[6].input(), Json({{"status", "open"}}));
}

TEST(SessionCoreReplay, Agy)
{
    // Both entry points must give the same rows, calls and usage lines, so the whole check runs
    // once for each with a fresh host and core.
    for (const bool typed : {true, false}) {
        FakeSessionHost host(HarnessProvider::gemini);
        // Has to be set before the replay. The first init line names the same conversation, which
        // yields "settle restored" and clears the field again, as checked below.
        host.resuming = QStringLiteral("conv-1");
        SessionCore core(host);
        QStringList taps;
        // Keeps init lines whole and cuts the others to their first six characters, so "ingest"
        // lines are compared by order and number but not by their contents.
        core.usageTap = [&](const QString& line) { taps << (line.startsWith(QLatin1String("init ")) ? line : line.left(6)); };
        replay(core, sessionLines(QStringLiteral("agy.jsonl")), typed);

        // Ids join turn and step number. Step 6 started two subagents, so the second one takes an
        // extra suffix, gemini-1-6-1, to stay unique. The second turn leaves just the two h notes.
        expectLines(describe(host.rows), {
            "gemini-1-1|assistant|I will look first.|folds",
            "gemini-1-2|tool||Bash|ls -la|ok|main.c",
            "gemini-1-3|tool||Write|app.c|ok|/work/proj/src/app.c",
            "gemini-1-4|tool||view_file|/missing.c|error|no such file|error",
            "question-gemini-1-5|note|Use tabs?",
            "gemini-1-6|tool||Subagent|researcher|error|the subagent failed|error",
            "gemini-1-6-1|tool||Subagent|tester|error|the subagent failed|error",
            "gemini-1-7|note|Context trimmed.",
            "gemini-1-8|assistant|All set.",
            "h1|note|agy denied: rm -rf build|error",
            "h2|note|Rate limited — wait before sending again: quota exhausted|error",
            "gemini-3-0|assistant|Checking|folds",
        });
        // "persist" comes before the first geminiInit of each conversation, but not when conv-2 is
        // announced again for the third turn. The failed view_file step reports its status without
        // an "output" call, although its row shows the message.
        expectLines(host.calls, {
            "settle restored gemini continuing", "persist", "geminiInit conv-1",
            "ack", "ack", "ack",
            "ack", "ran gemini-1-2 pending",
            "ack", "ran gemini-1-2 ok", "output main.c", "usage",
            "ack", "wrote /work/proj/src/app.c", "ran gemini-1-3 ok", "output /work/proj/src/app.c",
            "ack", "ran gemini-1-4 error",
            "ack", "notify Use tabs?", "ack",
            "ack", "ack", "ack",
            "finish completed", "output All set.", "usage",
            "persist", "geminiInit conv-2",
            "finish failed", "output All set.", "usage",
            "geminiInit conv-2", "ack", "finish cancelled", // interrupted
        });
        EXPECT_EQ(core.geminiTurn, 3);
        EXPECT_TRUE(host.stop);
        EXPECT_EQ(host.geminiThread, QStringLiteral("conv-2"));
        EXPECT_FALSE(host.resuming);
        // Unlike the question in the Claude recording, this one stays open, and its reply is to be
        // sent as a turn of its own.
        EXPECT_EQ(host.questions.size(), 1u);
        EXPECT_TRUE(host.questions[0].answersAsTurn);
        EXPECT_EQ(host.record.finalResponse, QStringLiteral("All set."));
        // The three ingests match the three "usage" calls above: two in the first turn and one in
        // the second. The label in the message tells which entry point failed.
        EXPECT_EQ(taps, (QStringList {"init gemini-3-pro", "ingest", "ingest", "init -", "ingest", "init -"})) << (typed ? "typed" : "untyped");
    }
}

} // namespace

// Partial messages show the first message as it is written; without them the
// same recording ends in the same tool rows and answers, less the thinking, the
// text written before the tool call and the answer cut off by the interrupt.
TEST(SessionCoreReplay, ClaudePartialMessages)
{
    const QStringList lines = sessionLines(QStringLiteral("claude.jsonl"));
    FakeSessionHost host(HarnessProvider::claude);
    SessionCore core(host);
    QStringList states;
    // Takes a snapshot after each line but stores it only when the rows changed, so the 19 lines
    // leave 10 states. The empty check comes first because last() must not be called on an empty
    // list, and it also records the initial state without rows.
    for (qsizetype i = 0; i < 19; ++i) { // up to the first tool result
        core.ingest(lines[i]);
        const QString rows = describe(host.rows).join(QLatin1String(" / "));
        if (states.isEmpty() || rows != states.last())
            states << rows;
    }
    // A row appears empty and then grows in place under the same id. The tool row is shown before
    // its input is complete, first without a summary, then with "ls -la", and turns from pending
    // to ok when the result arrives.
    expectLines(states, {
        "",
        "h1|thinking|",
        "h1|thinking|The user wants ",
        "h1|thinking|The user wants a listing.",
        "h1|thinking|The user wants a listing. / h2|assistant|",
        "h1|thinking|The user wants a listing. / h2|assistant|Let me ",
        "h1|thinking|The user wants a listing. / h2|assistant|Let me look.",
        "h1|thinking|The user wants a listing. / h2|assistant|Let me look. / toolu_ls|tool||Bash||pending|",
        "h1|thinking|The user wants a listing. / h2|assistant|Let me look. / toolu_ls|tool||Bash|ls -la|pending|",
        "h1|thinking|The user wants a listing. / h2|assistant|Let me look. / toolu_ls|tool||Bash|ls -la|ok|README.md\nmain.cpp",
    });

    // Continues with the same core at the next line, so each line is taken in exactly once.
    for (qsizetype i = 19; i < lines.size(); ++i)
        core.ingest(lines[i]);
    // A second host and core get the same recording without its stream events. The filter looks
    // for the exact text without spaces, so it relies on the recording being written in that
    // compact form.
    FakeSessionHost whole(HarnessProvider::claude);
    SessionCore wholeCore(whole);
    for (const QString& line : lines)
        if (!line.contains(QLatin1String("\"type\":\"stream_event\"")))
            wholeCore.ingest(line);

    // Leaving out rows shifts the numbers of those after them, so the h ids cannot be compared
    // between the two runs. Ids such as toolu_ls do not match the pattern and are still compared
    // in full. It is static so that the lambda below can use it without a capture.
    static const QRegularExpression generatedID(QStringLiteral("^h\\d+\\|"));
    // Takes the list by value because replaceInStrings changes it in place, and returns a copy
    // rather than a reference to the parameter.
    const auto withoutGeneratedIDs = [](QStringList rows) { return rows.replaceInStrings(generatedID, QStringLiteral("h|")); };
    QStringList streamed = describe(host.rows);
    // These rows must be removed before the ids are evened out, since they are looked up with
    // their numbers. removeOne returns false when nothing matches, so this also proves that
    // streaming did produce each of them.
    for (const char* streamOnly : {"h1|thinking|The user wants a listing.", "h2|assistant|Let me look.", "h6|assistant|Start"})
        EXPECT_TRUE(streamed.removeOne(QString::fromUtf8(streamOnly))) << streamOnly;
    expectLines(withoutGeneratedIDs(describe(whole.rows)), withoutGeneratedIDs(streamed));
}

// Engine failures and broker notices of each engine, with the notes they leave.
TEST(SessionCoreReplay, FailuresAndProcessNotices)
{
    // One recording with everything expected from it. The last field is compared with the host's
    // missing flag after the replay.
    struct Case {
        const char* fixture;
        HarnessProvider provider;
        QStringList rows;
        QStringList calls;
        bool resumeMissing;
    };
    const QString linear = QStringLiteral("An MCP server in your Codex account (mcp.linear.app) needs sign-in — it's skipped for this thread.");
    // Most of these notices leave a note without ending a turn: the Codex recording gives eight
    // notes but a single "finish failed". Sign-in and rate limit notes put advice before the
    // engine's own message, while others, such as the sandbox line, appear as they came.
    const Case cases[] = {
        {"codex-failures.jsonl", HarnessProvider::codex,
         {
             "h1|note|Not signed in — sign in to the CLI, then send again: stream error: unexpected status 401 Unauthorized|error",
             "h2|note|Rate limited — wait before sending again: You've hit your usage limit. Try again later.|error",
             "h3|note|" + linear, // the reconnect only waits on the working line
             "h4|note|2026-12-17T08:00:02.000000Z ERROR codex_core::exec: sandbox denied write to /etc/hosts|error",
             "h5|note|thread not found|error", // no thread to have lost
             "h6|note|interrupt failed: no turn is running|error",
             "h7|note|Agent control request failed.|error",
             "h8|note|Rate limited — wait before sending again: unexpected status 429 Too Many Requests|error",
         },
         {"ack", "usage", "resumeLost? unexpected status 429 Too Many Requests", "finish failed",
          "finish uncertain", "finish cancelled", "closed"},
         false},
        {"agy-failures.jsonl", HarnessProvider::gemini,
         {
             "h1|note|Not signed in — sign in to the CLI, then send again: agy is not signed in (it asked for a Google sign-in).|error",
             "h2|note|Rate limited — wait before sending again: quota exhausted|error",
             "h3|note|error: model overloaded|error",
         },
         {"finish failed", "usage", "closed"},
         true},
        {"claude-failures.jsonl", HarnessProvider::claude,
         {
             "h1|note|API Error: 429 {\"type\":\"error\",\"error\":{\"type\":\"rate_limit_error\"}}|error",
             "h2|note|set_model failed: unknown model|error",
         },
         {"finish uncertain", "closed"},
         true},
    };
    for (const auto& c : cases) {
        // Adds the recording's name to failures, which would otherwise look the same for all three
        // cases.
        SCOPED_TRACE(c.fixture);
        FakeSessionHost host(c.provider);
        SessionCore core(host);
        replay(core, sessionLines(QString::fromUtf8(c.fixture)));
        expectLines(describe(host.rows), c.rows);
        expectLines(host.calls, c.calls);
        EXPECT_EQ(host.missing, c.resumeMissing);
    }
}
