/*
 * Feeds single JSON lines of three providers to a UsageParser and checks the event, if there is
 * one, that comes out. The parser keeps state from line to line: the session, the model, the
 * current turn, cumulative totals and the ids it has excluded. The order of lines therefore
 * matters, and tests start a new parser where nothing may carry over. The static helpers for
 * numbers, labels, dates and output counts are tested alone, as are the JSON forms of event and
 * state.
 */
#include "core/Usage/UsageParser.h"
#include "core/Foundation/Json.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// The usage text is spliced in as raw JSON. In its default the 200 written tokens exceed the 50
// and 100 of the two cache lifetimes, so a 5m count that is read (50) differs from one worked out
// as 200 - 100.
QByteArray claudeAssistantLine(const QString& id, const QString& timestamp, const QString& model = "claude-opus-4-5",
    const QString& usage
    = R"({"input_tokens":10,"output_tokens":20,"cache_read_input_tokens":1000,"cache_creation_input_tokens":200,"cache_creation":{"ephemeral_5m_input_tokens":50,"ephemeral_1h_input_tokens":100}})")
{
    return QStringLiteral(
        R"({"type":"assistant","sessionId":"sess-1","cwd":"/work/projects/alpha","timestamp":"%1","message":{"id":"%2","model":"%3","role":"assistant","content":[{"type":"text","text":"hi"}],"usage":%4}})")
        .arg(timestamp, id, model, usage)
        .toUtf8();
}

// The three counts are running totals of the session, not of one request; last, if given, is raw
// JSON for the latest request alone.
QByteArray codexTokenLine(
    const QString& timestamp, qint64 input, qint64 output, qint64 cached, const QString& last = QString())
{
    QString info
        = QStringLiteral(R"("total_token_usage":{"input_tokens":%1,"output_tokens":%2,"cached_input_tokens":%3})")
              .arg(input)
              .arg(output)
              .arg(cached);
    if (!last.isEmpty())
        info += QStringLiteral(R"(,"last_token_usage":)") + last;
    return QStringLiteral(R"({"timestamp":"%1","type":"event_msg","payload":{"type":"token_count","info":{%2}}})")
        .arg(timestamp, info)
        .toUtf8();
}

} // namespace

TEST(UsageParser, ClaudeLineBecomesOneEventWithDigestsAndCounts)
{
    for (const bool typed : { true, false }) {
        UsageParser parser;
        const auto event
            = parser.parse(claudeAssistantLine("msg_1", "2025-03-01T09:30:15.250Z"), "claude", 0, "file", typed);
        ASSERT_TRUE(event) << typed;
        EXPECT_EQ(event->id, UsageParser::digest("claude:msg_1"));
        EXPECT_EQ(event->session, UsageParser::digest("claude:sess-1"));
        // The project is the last folder of cwd, not the whole path.
        EXPECT_EQ(event->project, "alpha");
        EXPECT_EQ(event->model, "claude-opus-4-5");
        EXPECT_EQ(event->role, "unknown");
        // The .250 of the timestamp is dropped, not rounded.
        EXPECT_EQ(event->timestamp, 1740821415);
        EXPECT_EQ(event->input, 10);
        EXPECT_EQ(event->output, 20);
        EXPECT_EQ(event->cacheRead, 1000);
        EXPECT_EQ(event->cacheWrite, 200);
        EXPECT_EQ(event->cache1h, 100);
        EXPECT_EQ(event->cache5m, 50);
        EXPECT_TRUE(event->writesKnown);
        EXPECT_EQ(event->id.size(), 64);
    }
}

TEST(UsageParser, RepeatedClaudeMessageKeepsItsIdAndEarlyMessagesStayExcluded)
{
    UsageParser parser;
    const auto first = parser.parse(claudeAssistantLine("msg_1", "2025-03-01T09:30:15Z"), "claude", 0, {}, true);
    const auto again = parser.parse(claudeAssistantLine("msg_1", "2025-03-01T09:30:16Z"), "claude", 0, {}, true);
    ASSERT_TRUE(first && again);
    // The time plays no part in the id, so whoever collects events can recognise the repeat.
    EXPECT_EQ(first->id, again->id);

    // Seen at or before `after`, then repeated after it: never counts.
    const qint64 after = 1740821415;
    UsageParser bounded;
    EXPECT_FALSE(bounded.parse(claudeAssistantLine("msg_2", "2025-03-01T09:30:15Z"), "claude", after, {}, true));
    // This line is later than the bound, so the id remembered from the line before is what keeps
    // it out; msg_3, with the same time, passes.
    EXPECT_FALSE(bounded.parse(claudeAssistantLine("msg_2", "2025-03-01T10:00:00Z"), "claude", after, {}, true));
    EXPECT_TRUE(bounded.parse(claudeAssistantLine("msg_3", "2025-03-01T10:00:00Z"), "claude", after, {}, true));
    // The exclusion survives the state's JSON form.
    const Json saved = bounded.toJson();
    UsageParser restored = UsageParser::fromJson(JsonDecoder(saved));
    // The bound is 0 here, so nothing but the restored list of excluded ids can refuse the
    // message.
    EXPECT_FALSE(restored.parse(claudeAssistantLine("msg_2", "2025-03-01T11:00:00Z"), "claude", 0, {}, true));
}

TEST(UsageParser, LinesThatYieldNothing)
{
    // In order: a synthetic model, a numeric timestamp, a user line, an empty message id, JSON
    // that is not an object, and text that is not JSON.
    const QByteArray lines[] = {
        claudeAssistantLine("msg_1", "2025-03-01T09:30:15Z", "<synthetic>"),
        QByteArray(R"({"type":"assistant","sessionId":"s","timestamp":1740821415,"message":{"id":"m","usage":{}}})"),
        QByteArray(R"({"type":"user","timestamp":"2025-03-01T09:30:15Z","message":{"id":"m","usage":{}}})"),
        QByteArray(R"({"type":"assistant","timestamp":"2025-03-01T09:30:15Z","message":{"id":"","usage":{}}})"),
        QByteArray("[1,2]"),
        QByteArray("not json"),
    };
    for (const QByteArray& line : lines) {
        UsageParser parser;
        EXPECT_FALSE(parser.parse(line, "claude", 0, {}, true)) << line.constData();
    }
    UsageParser other;
    // The line is a good one; the provider argument decides how it is read, and an unknown one
    // yields nothing.
    EXPECT_FALSE(other.parse(claudeAssistantLine("m", "2025-03-01T09:30:15Z"), "grok", 0, {}, true));
}

TEST(UsageParser, SessionWithoutTimestampStillNamesTheSessionOfLaterLines)
{
    UsageParser parser;
    // Without a timestamp there is no event, but the session id is still taken in. The fallback
    // passed by the caller is used when no line has named a session, as the second parser shows.
    EXPECT_FALSE(parser.parse(R"({"type":"summary","sessionId":"named"})", "claude", 0, "fallback", true));
    EXPECT_EQ(parser.session, "named");
    UsageParser fresh;
    const auto event = fresh.parse(
        R"({"type":"assistant","timestamp":"2025-03-01T09:30:15Z","message":{"id":"m","usage":{"input_tokens":1}}})",
        "claude", 0, "fallback", false);
    ASSERT_TRUE(event);
    EXPECT_EQ(event->session, UsageParser::digest("claude:fallback"));
}

TEST(UsageParser, CountsAndLabels)
{
    // The limit of 1000000000 is inclusive, and a larger value becomes 0 instead of being cut to
    // the limit. Negative numbers, booleans and text give 0 as well, and fractions are cut off.
    const struct {
        const char* json;
        qint64 count;
    } counts[] = { { R"({"n":1000000000})", 1000000000 }, { R"({"n":1000000001})", 0 }, { R"({"n":-5})", 0 },
        { R"({"n":true})", 0 }, { R"({"n":"12"})", 0 }, { R"({"n":12.9})", 12 }, { R"({})", 0 } };
    for (const auto& row : counts)
        EXPECT_EQ(UsageParser::number(Json::parse(row.json), "n"), row.count) << row.json;

    // The control character and the zero-width space vanish, while both kinds of slash become
    // underscores.
    EXPECT_EQ(UsageParser::label(QStringLiteral("gpt\u0007-5/mini\\x\u200B")), "gpt-5_mini_x");
    EXPECT_EQ(UsageParser::label(QString(200, QLatin1Char('m'))).size(), 160);
    // Characters, not code units: an emoji with a skin tone is one.
    QString emoji;
    for (int i = 0; i < 170; ++i)
        emoji += QStringLiteral("\U0001F44D\U0001F3FD");
    // Thumb and skin tone are two code points of two UTF-16 units each, so one visible character
    // takes 4 units and 160 of them take 640. A cut by units would stop after 40.
    EXPECT_EQ(UsageParser::label(emoji), emoji.left(160 * 4));

    EXPECT_EQ(UsageParser::seconds(nullptr), std::nullopt);
    const Json stamps = Json::parse(R"(["2025-03-01T09:30:15Z","2025-03-01T09:30:15.999Z",1740821415,"yesterday"])");
    EXPECT_EQ(UsageParser::seconds(&stamps[0]), 1740821415);
    EXPECT_EQ(UsageParser::seconds(&stamps[1]), 1740821415);
    // A number is refused even though it is the right second; the date has to be text.
    EXPECT_EQ(UsageParser::seconds(&stamps[2]), std::nullopt);
    EXPECT_EQ(UsageParser::seconds(&stamps[3]), std::nullopt);
}

TEST(UsageParser, CodexCumulativeTotalsBecomeGrowthAndResets)
{
    UsageParser parser;
    // This line and the next yield no event that is checked; they leave the session, project and
    // model that the token lines below do not carry.
    parser.parse(
        R"({"timestamp":"2025-03-01T09:00:00Z","type":"session_meta","payload":{"id":"thread-9","cwd":"/src/beta"}})",
        "codex", 0, "file", false);
    parser.parse(
        R"({"timestamp":"2025-03-01T09:00:01Z","type":"turn_context","payload":{"model":"gpt-5-codex","turn_id":"t1"}})",
        "codex", 0, "file", false);
    const auto first = parser.parse(codexTokenLine("2025-03-01T09:00:02Z", 1000, 100, 400), "codex", 0, "file", false);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->input, 1000);
    EXPECT_EQ(first->output, 100);
    EXPECT_EQ(first->cacheRead, 400);
    EXPECT_EQ(first->cacheWrite, 0);
    EXPECT_FALSE(first->writesKnown);
    EXPECT_EQ(first->model, "gpt-5-codex");
    EXPECT_EQ(first->project, "beta");
    EXPECT_EQ(first->session, UsageParser::digest("codex:thread-9"));

    // Unchanged totals mean no growth, hence no event.
    EXPECT_FALSE(parser.parse(codexTokenLine("2025-03-01T09:00:03Z", 1000, 100, 400), "codex", 0, "file", false));

    const auto grown = parser.parse(codexTokenLine("2025-03-01T09:00:04Z", 1500, 130, 900), "codex", 0, "file", false);
    ASSERT_TRUE(grown);
    // Growth since the last totals: 1500 - 1000 = 500 input, 130 - 100 = 30 output, 900 - 400 =
    // 500 cached.
    EXPECT_EQ(grown->input, 500);
    EXPECT_EQ(grown->output, 30);
    EXPECT_EQ(grown->cacheRead, 500);
    EXPECT_NE(grown->id, first->id);

    // Input falls from 1500 to 200, which means that the counter started over. The new numbers
    // count in full instead of giving a negative growth, and reset records the restart.
    const auto dropped = parser.parse(codexTokenLine("2025-03-01T09:00:05Z", 200, 10, 0,
                                          R"({"input_tokens":200,"output_tokens":10,"cached_input_tokens":0})"),
        "codex", 0, "file", false);
    ASSERT_TRUE(dropped);
    EXPECT_EQ(parser.reset, 1);
    EXPECT_EQ(dropped->input, 200);
    EXPECT_EQ(dropped->output, 10);

    // The exec stream's turn end after a counted turn adds nothing.
    EXPECT_FALSE(parser.parse(
        R"({"timestamp":"2025-03-01T09:00:06Z","type":"turn.completed","usage":{"input_tokens":5,"output_tokens":5}})",
        "codex", 0, "file", false));
}

TEST(UsageParser, CodexLinesAtOrBeforeAfterMoveTotalsButYieldNothing)
{
    UsageParser parser;
    const qint64 after = 1740819602; // 09:00:02
    EXPECT_FALSE(parser.parse(codexTokenLine("2025-03-01T09:00:02Z", 1000, 100, 0), "codex", after, "f", false));
    const auto next = parser.parse(codexTokenLine("2025-03-01T09:00:03Z", 1200, 150, 0), "codex", after, "f", false);
    ASSERT_TRUE(next);
    // The excluded line still moved the totals, so this one counts 1200 - 1000 = 200. Had it been
    // skipped entirely, all 1200 would count, usage before the bound included.
    EXPECT_EQ(next->input, 200);
    EXPECT_EQ(next->output, 50);
}

TEST(UsageParser, CodexExecTurnsCountOnceAndNeedATurn)
{
    UsageParser parser;
    const QByteArray completed
        = R"({"timestamp":"2025-03-01T09:00:06Z","type":"turn.completed","usage":{"input_tokens":300,"cached_input_tokens":100,"output_tokens":40,"cache_write_input_tokens":7}})";
    EXPECT_FALSE(parser.parse(completed, "codex", 0, "thread", false)); // no turn yet
    // Has no timestamp, yet it sets the turn that the next line needs.
    parser.parse(R"({"type":"turn.started","turn_id":"live-1"})", "codex", 0, "thread", false);
    const auto event = parser.parse(completed, "codex", 0, "thread", false);
    ASSERT_TRUE(event);
    // The id is built from provider, session and turn, so a second end of the same turn cannot
    // become another request.
    EXPECT_EQ(event->id, UsageParser::digest("codex:thread:turn:live-1"));
    EXPECT_EQ(event->input, 300);
    EXPECT_EQ(event->cacheWrite, 7);
    EXPECT_TRUE(event->writesKnown);
    EXPECT_FALSE(parser.parse(completed, "codex", 0, "thread", false));
}

TEST(UsageParser, AgyOutputAddsThinkingUnlessTheTotalHoldsIt)
{
    // The total tells whether thinking is already part of the output. 10 + 100 + 40 = 150 shows it
    // is separate, so it is added; 10 + 100 = 110 shows it is included. Without a total it is
    // added, which gives 140.
    const struct {
        const char* usage;
        qint64 output;
    } rows[] = {
        { R"({"output_tokens":100,"thinking_tokens":40,"input_tokens":10,"total_tokens":150})", 140 },
        { R"({"output_tokens":100,"thinking_tokens":40,"input_tokens":10,"total_tokens":110})", 100 },
        { R"({"output_tokens":100,"thinking_tokens":40,"input_tokens":10})", 140 },
        { R"({"output_tokens":100})", 100 },
    };
    for (const auto& row : rows)
        EXPECT_EQ(UsageParser::agyOutput(Json::parse(row.usage)), row.output) << row.usage;
}

TEST(UsageParser, AgyResultsAndTranscriptTokenLines)
{
    UsageParser parser;
    const auto result = parser.parse(
        R"({"event":"result","timestamp":"2025-03-01T09:00:00Z","sessionId":"conv-1","turn_id":"live-0.0-1","result":{"model":"gemini-2.5-pro","usage":{"input_tokens":1000,"output_tokens":50,"thinking_tokens":25,"cache_read_tokens":600}}})",
        "gemini", 0, "fallback", true);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->id, UsageParser::digest("gemini:conv-1:live-0.0-1"));
    EXPECT_EQ(result->model, "gemini-2.5-pro");
    EXPECT_EQ(result->input, 1000);
    // There is no total here, so thinking is added: 50 + 25.
    EXPECT_EQ(result->output, 75);
    EXPECT_EQ(result->cacheRead, 600);
    EXPECT_FALSE(result->writesKnown);

    // Transcript lines have another shape, with a tokens object and its own field names; output is
    // again 9 + 3 = 12.
    const auto line = parser.parse(
        R"({"type":"gemini","id":"g-7","timestamp":"2025-03-01T09:01:00Z","tokens":{"input":80,"output":9,"thoughts":3,"cached":20}})",
        "gemini", 0, "fallback", true);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->output, 12);
    EXPECT_EQ(line->cacheRead, 20);

    // The same result at or before `after`, then again later, never counts.
    UsageParser bounded;
    const QByteArray early
        = R"({"event":"result","timestamp":"2025-03-01T09:00:00Z","sessionId":"c","result":{"id":"r1","usage":{"input_tokens":1}}})";
    const QByteArray late
        = R"({"event":"result","timestamp":"2025-03-01T10:00:00Z","sessionId":"c","result":{"id":"r1","usage":{"input_tokens":1}}})";
    // 1740819600 is 09:00:00, the time of the early line, so the bound itself is excluded. The
    // later line is refused for its id r1.
    EXPECT_FALSE(bounded.parse(early, "gemini", 1740819600, "f", true));
    EXPECT_FALSE(bounded.parse(late, "gemini", 1740819600, "f", true));
}

TEST(UsageParser, EventAndStateRoundTripThroughJson)
{
    UsageParser parser;
    const auto event = parser.parse(codexTokenLine("2025-03-01T09:00:02Z", 10, 1, 0), "codex", 0, "file", false);
    ASSERT_TRUE(event);
    const Json eventJson = event->toJson();
    EXPECT_EQ(UsageEvent::fromJson(JsonDecoder(eventJson)), *event);
    const Json state = parser.toJson();
    const UsageParser back = UsageParser::fromJson(JsonDecoder(state));
    EXPECT_EQ(back.toJson(), state);
    // Checked apart from the JSON comparison, which would also hold if the totals were missing on
    // both sides.
    EXPECT_EQ(back.totals.at("input_tokens"), 10);
    // Missing fields are an error and are not filled with defaults.
    EXPECT_THROW(UsageEvent::fromJson(JsonDecoder(Json::parse(R"({"id":"x"})"))), DecodeError);
}
