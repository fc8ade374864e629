// What the real claude printed (recorded against the model stand-in) when the
// model's stream was cut and retried, was rate limited, failed for good, or
// ran plainly: the conversation keeps what the engine finally said.

#include "core/Session/SessionCore.h"
#include "tests/support/FakeSessionHost.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

const QString retriedAnswer =
    QStringLiteral("Reply to: Say hello <reply> This is the complete answer, with more words after the cut.");
const QString serverError = QStringLiteral("API Error: 500 Internal server error. This is a server-side issue, usually "
                                           "temporary — try again in a moment. If it persists, check your inference "
                                           "gateway (127.0.0.1:38419).");

struct RetryCase {
    const char* name;
    const char* fixture;
    QStringList rows;
    QString turnEnd;
};

class SessionCoreRetry : public ::testing::TestWithParam<RetryCase> {};

TEST_P(SessionCoreRetry, KeepsWhatTheEngineSaid)
{
    for (const bool typed : {true, false}) {
        SCOPED_TRACE(typed ? "typed" : "untyped");
        FakeSessionHost host(HarnessProvider::claude);
        SessionCore core(host);
        for (const QString& line :
             fixtureLines(QStringLiteral("session/retry/") + QString::fromLatin1(GetParam().fixture)))
            typed ? core.ingest(line) : core.ingestLegacy(line);

        expectLines(describe(host.rows), GetParam().rows);
        EXPECT_EQ(host.calls.filter(QStringLiteral("finish ")), QStringList {GetParam().turnEnd});
        EXPECT_TRUE(core.claudeDiagnostics().isEmpty()) << QStringList(core.claudeDiagnostics().values()).join('\n').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Recorded, SessionCoreRetry,
    ::testing::Values(
        // Two attempts cut mid-answer, then the complete message of the fallback.
        RetryCase {"CutAndRetried", "cut-retried.jsonl", {QStringLiteral("h3|assistant|") + retriedAnswer}, "finish completed"},
        // A rate limit before any text: the one answer.
        RetryCase {"RetriedBeforeText", "retry-before-text.jsonl", {"h1|assistant|Answer after the rate limit."}, "finish completed"},
        // No retry: the streamed row, once.
        RetryCase {"Streamed", "streamed.jsonl", {QStringLiteral("h1|assistant|") + retriedAnswer}, "finish completed"},
        // Every attempt failed: the engine's error, as the turn's error.
        RetryCase {"Failing", "failing.jsonl", {QStringLiteral("h1|note|") + serverError + QStringLiteral("|error")}, "finish failed"},
        // Stopped mid-stream: what had streamed stays.
        RetryCase {"Stopped", "stopped.jsonl",
                   {"h1|assistant|A long answer that streams slowly, piece by piece, so that it can be stopped mid"},
                   "finish failed"}),
    [](const ::testing::TestParamInfo<RetryCase>& info) { return std::string(info.param.name); });

TEST(SessionCoreRetryNotice, TellsTheHostWhatTheRetryCarries)
{
    FakeSessionHost host(HarnessProvider::claude);
    SessionCore core(host);
    const QStringList lines = fixtureLines(QStringLiteral("session/retry/retry-before-text.jsonl"));
    core.ingest(lines[0]);
    core.ingest(lines[1]); // the 429's retry notice
    EXPECT_EQ(host.phase, SessionEnginePhase::retrying);
    ASSERT_TRUE(host.retry);
    EXPECT_EQ(host.retry->attempt, 1);
    EXPECT_EQ(host.retry->delayMs, 3101);
    EXPECT_EQ(host.retry->status, 429);
    EXPECT_TRUE(host.retry->announcedAt.isValid());
    // The answer streaming again ends the retry.
    for (qsizetype at = 2; at < lines.size(); ++at)
        core.ingest(lines[at]);
    EXPECT_EQ(host.phase, SessionEnginePhase::running);
}

TEST(SessionCoreRetryNotice, ReadsOnlyWhatIsThere)
{
    FakeSessionHost host(HarnessProvider::claude);
    SessionCore core(host);
    // A cut stream's notice has no status, and a wait of another kind is no wait.
    core.ingest(QStringLiteral(R"({"type":"system","subtype":"api_retry","attempt":2,"retry_delay_ms":"soon",)"
                               R"("error_status":null,"error":"unknown","session_id":"s1"})"));
    ASSERT_TRUE(host.retry);
    EXPECT_EQ(host.retry->attempt, 2);
    EXPECT_FALSE(host.retry->delayMs);
    EXPECT_FALSE(host.retry->status);
    EXPECT_EQ(host.phase, SessionEnginePhase::retrying);
}

// Recorded from codex whose Responses stream was cut twice mid-answer: it
// streams no partial text, so the one answer is the complete one.
TEST(SessionCoreRetryNotice, CodexKeepsTheAnswerOfAReconnectedStream)
{
    for (const bool typed : {true, false}) {
        SCOPED_TRACE(typed ? "typed" : "untyped");
        FakeSessionHost host(HarnessProvider::codex);
        SessionCore core(host);
        for (const QString& line : fixtureLines(QStringLiteral("session/retry/codex-reconnected.jsonl")))
            typed ? core.ingest(line) : core.ingestLegacy(line);
        const QStringList replies = describe(host.rows).filter(QStringLiteral("|assistant|"));
        ASSERT_EQ(replies.size(), 1);
        EXPECT_EQ(replies[0], "codex-1-item_1|assistant|Codex reply, complete this time, with words after the cut.|folds");
        EXPECT_EQ(host.calls.filter(QStringLiteral("finish ")), QStringList {"finish completed"});
    }
}

// Recorded from codex against the Responses stand-in: its stream cut twice and
// then answered, and every call answered 500. A reconnect is a retry shown on
// the working line, codex's warning a muted note, only the failed turn a failure.
TEST(SessionCoreRetryNotice, CodexLinesAreRetriesWarningsOrTheTurnsFailure)
{
    const QString warning = QStringLiteral("codex-0-item_0|note|Model metadata for `gpt-test` not found. Defaulting to "
                                           "fallback metadata; this can degrade performance and cause issues.");
    const QString demand = QStringLiteral("We’re currently experiencing high demand, which may cause temporary errors.");
    struct Case {
        const char* fixture;
        QStringList rows;
        QString turnEnd;
        // The phases the lines set, each once in a row.
        QStringList phases;
        qint64 lastAttempt;
    };
    const Case cases[] = {
        {"codex-reconnected.jsonl",
         {warning, "codex-1-item_1|assistant|Codex reply, complete this time, with words after the cut.|folds"},
         "finish completed", {"idle", "retrying", "running"}, 2},
        {"codex-failed.jsonl", {warning, QStringLiteral("h1|note|") + demand + QStringLiteral("|error")}, "finish failed",
         {"idle", "retrying"}, 5},
    };
    for (const Case& c : cases)
        for (const bool typed : {true, false}) {
            SCOPED_TRACE(std::string(c.fixture) + (typed ? " typed" : " untyped"));
            FakeSessionHost host(HarnessProvider::codex);
            SessionCore core(host);
            QStringList phases {toString(host.phase)};
            for (const QString& line : fixtureLines(QStringLiteral("session/retry/") + QString::fromLatin1(c.fixture))) {
                typed ? core.ingest(line) : core.ingestLegacy(line);
                if (toString(host.phase) != phases.last())
                    phases << toString(host.phase);
            }
            expectLines(describe(host.rows), c.rows);
            EXPECT_EQ(host.calls.filter(QStringLiteral("finish ")), QStringList {c.turnEnd});
            EXPECT_EQ(phases, c.phases);
            ASSERT_TRUE(host.retry);
            EXPECT_TRUE(host.retry->reconnects);
            EXPECT_EQ(host.retry->attempt, c.lastAttempt);
            EXPECT_EQ(host.retry->attempts, 5);
        }
}

// A reconnect read tolerantly: another ellipsis, no count, or words after it.
TEST(SessionCoreRetryNotice, CodexReconnectsInOtherFormsAreRetriesToo)
{
    struct Case {
        const char* line;
        std::optional<qint64> attempt;
        std::optional<qint64> attempts;
    };
    const Case cases[] = {
        {R"({"type":"error","message":"Reconnecting… 3/5"})", 3, 5},
        {R"x({"type":"error","message":"Reconnecting... waiting for network (Connection failed: refused)"})x", std::nullopt,
         std::nullopt},
        {R"({"type":"error","message":"Reconnecting"})", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        FakeSessionHost host(HarnessProvider::codex);
        SessionCore core(host);
        core.ingest(QString::fromUtf8(c.line));
        EXPECT_TRUE(host.rows.empty());
        EXPECT_EQ(host.phase, SessionEnginePhase::retrying);
        ASSERT_TRUE(host.retry);
        EXPECT_EQ(host.retry->attempt, c.attempt);
        EXPECT_EQ(host.retry->attempts, c.attempts);
    }
}

// Recorded from claude stopped while its Bash call printed a line a second:
// the call reads as stopped, without the words the CLI wrote for the model.
TEST(SessionCoreRetryNotice, AToolCallThePersonStoppedReadsAsStopped)
{
    for (const bool stopped : {true, false}) {
        SCOPED_TRACE(stopped ? "stopped by the person" : "refused otherwise");
        FakeSessionHost host(HarnessProvider::claude);
        SessionCore core(host);
        host.stop = stopped;
        for (const QString& line : fixtureLines(QStringLiteral("session/retry/stopped-tool.jsonl")))
            core.ingest(line);
        ASSERT_EQ(host.rows.size(), 1u) << describe(host.rows).join('\n').toStdString();
        const HarnessItem& call = host.rows[0];
        EXPECT_EQ(call.isError(), !stopped);
        EXPECT_EQ(call.status(), stopped ? HarnessItem::Status::ok : HarnessItem::Status::error);
        EXPECT_EQ(call.result() == QStringLiteral("Stopped"), stopped) << call.result().toStdString();
        EXPECT_EQ(host.calls.filter(QStringLiteral("finish ")), QStringList {"finish failed"});
    }
}

} // namespace
