/*
 * Pins down how one line of JSON printed by codex becomes an EngineUsageReport, and which lines
 * count as the rate-limit answer. Lines go to CodexRateLimits::report together with a fixed
 * instant, and the tests compare the resulting windows, plan, note or failure message. Bad input
 * is expected back as an ordinary report with an explanatory message, so a caller checks the
 * status before it touches the reading. The last test covers isAnswer, which picks the answer out
 * of the other lines by its id.
 */
#include "core/Engines/CodexRateLimits.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// A fixed clock lets the first test compare fetchedAt exactly, since report copies this instant
// rather than reading the system time.
const QDateTime rateLimitsNow = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

EngineUsageReport rateReport(const char* line)
{
    return CodexRateLimits::report(QByteArray(line), rateLimitsNow);
}

TEST(CodexRateLimits, ReadsTheTwoWindowsPlanAndNotes)
{
    // The adjacent raw literals join into a single line, because report takes one complete JSON
    // object.
    const EngineUsageReport report = rateReport(
        R"({"id": 2, "result": {"rateLimits": {"primary": {"usedPercent": 12.5, "windowDurationMins": 300, "resetsAt": 3600},)"
        R"( "secondary": {"usedPercent": 40, "windowDurationMins": 10080}, "planType": "Pro",)"
        R"( "credits": {"hasCredits": true, "balance": "12.50"}}, "rateLimitResetCredits": {"availableCount": 1}}})");
    ASSERT_EQ(report.status, "ok");
    // This refers into report, so the report has to stay alive; the status assertion above stops
    // the test before an empty reading is dereferenced.
    const EngineUsageReading& reading = *report.reading;
    ASSERT_EQ(reading.windows.size(), 2u);
    // 12.5 percent rounds up to 13, and resetsAt is read as seconds since the epoch. A length of
    // 300 minutes selects the session id and leaves the last field empty.
    EXPECT_EQ(reading.windows[0], (EngineUsageWindow {"session", "session", 13, QDateTime::fromSecsSinceEpoch(3600, Qt::UTC), {}}));
    // 10080 minutes is 7 * 24 * 60, a full week; without resetsAt the reset time stays empty.
    EXPECT_EQ(reading.windows[1], (EngineUsageWindow {"weekly_all", "weekly", 40, {}, {}}));
    EXPECT_EQ(reading.plan, "Pro");
    // The balance is a string copied as it stands, so "12.50" keeps its trailing zero. A count of
    // 1 takes the singular wording.
    EXPECT_EQ(reading.note, QStringLiteral("Credits: 12.50 \u00B7 1 reset credit available"));
    EXPECT_EQ(reading.fetchedAt, rateLimitsNow);
}

TEST(CodexRateLimits, WindowKindsByLength)
{
    // Lengths other than 300 and 10080 minutes become custom windows labelled in whole hours,
    // rounded down: 90 / 60 gives 1h and 30 / 60 gives 0h. At 1440 minutes the second field has
    // already changed from session to weekly. A missing length still yields a window, but without
    // a label.
    const struct {
        const char* window;
        // Percentages are clamped to 0..100, so -3 becomes 0 and 140 becomes 100, while 0.5 rounds
        // up to 1.
        EngineUsageWindow expected;
    } cases[] = {
        {R"({"usedPercent": 1, "windowDurationMins": 60})", {"custom", "session", 1, {}, QStringLiteral("1h")}},
        {R"({"usedPercent": 1, "windowDurationMins": 90})", {"custom", "session", 1, {}, QStringLiteral("1h")}},
        {R"({"usedPercent": 1, "windowDurationMins": 30})", {"custom", "session", 1, {}, QStringLiteral("0h")}},
        {R"({"usedPercent": 1, "windowDurationMins": 1440})", {"custom", "weekly", 1, {}, QStringLiteral("24h")}},
        {R"({"usedPercent": 1, "windowDurationMins": 2880})", {"custom", "weekly", 1, {}, QStringLiteral("48h")}},
        {R"({"usedPercent": 1})", {"custom", "session", 1, {}, {}}},
        {R"({"usedPercent": -3, "windowDurationMins": 300})", {"session", "session", 0, {}, {}}},
        {R"({"usedPercent": 140, "windowDurationMins": 300})", {"session", "session", 100, {}, {}}},
        {R"({"usedPercent": 0.5, "windowDurationMins": 300})", {"session", "session", 1, {}, {}}},
    };
    for (const auto& c : cases) {
        // Each case supplies the whole primary object; the three closing braces end rateLimits,
        // result and the outer object.
        const QByteArray line = QByteArray(R"({"id": 2, "result": {"rateLimits": {"primary": )") + c.window + "}}}";
        const EngineUsageReport report = CodexRateLimits::report(line, rateLimitsNow);
        ASSERT_EQ(report.status, "ok") << c.window;
        ASSERT_EQ(report.reading->windows.size(), 1u) << c.window;
        EXPECT_EQ(report.reading->windows.front(), c.expected) << c.window;
    }
    // A window without usedPercent is dropped, yet the report stays ok with an empty list.
    const EngineUsageReport none = rateReport(R"({"id": 2, "result": {"rateLimits": {"primary": {"windowDurationMins": 300}}}})");
    ASSERT_EQ(none.status, "ok");
    EXPECT_TRUE(none.reading->windows.empty());
}

TEST(CodexRateLimits, Notes)
{
    // A missing reading and a missing note both come back as nullopt, so the status check inside
    // tells them apart. It has to be EXPECT, as ASSERT returns without a value and would not
    // compile in a lambda that returns one.
    const auto note = [](const char* limits, const char* resetCredits) {
        const QByteArray line = QByteArray(R"({"id": 2, "result": {"rateLimits": )") + limits
                                + R"(, "rateLimitResetCredits": )" + resetCredits + "}}";
        const EngineUsageReport report = CodexRateLimits::report(line, rateLimitsNow);
        EXPECT_EQ(report.status, "ok") << line.constData();
        return report.reading ? report.reading->note : std::nullopt;
    };
    EXPECT_EQ(note(R"({"credits": {"hasCredits": false, "balance": "3"}})", R"({"availableCount": 3})"),
              QStringLiteral("3 reset credits available"));
    // A numeric balance adds no text and neither does a count of 0, which leaves no note at all
    // rather than an empty one.
    EXPECT_EQ(note(R"({"credits": {"hasCredits": true, "balance": 3}})", R"({"availableCount": 0})"), std::nullopt);
    EXPECT_EQ(note(R"({"credits": {"hasCredits": "yes", "balance": "3"}})", "null"), std::nullopt);
    EXPECT_EQ(note(R"({"credits": {"hasCredits": true, "balance": "3"}})", "{}"), QStringLiteral("Credits: 3"));
}

TEST(CodexRateLimits, FailuresAreReports)
{
    // A field of the wrong type makes the output unreadable, while well-formed JSON that lacks the
    // expected parts is unrecognized. When error and result are both present, the error wins;
    // without a message it gets a general text.
    const struct {
        const char* line;
        const char* message;
    } cases[] = {
        {R"({"id": 2, "error": {"code": -32600}})", "codex returned an error"},
        {R"({"id": 2, "error": {"message": "codex account authentication required to read rate limits"}, "result": {}})",
         "codex account authentication required to read rate limits"},
        {"not json", "unreadable output"},
        {R"({"id": "2", "result": {}})", "unreadable output"},
        {R"({"id": 2, "result": {"rateLimits": {"planType": 4}}})", "unreadable output"},
        {R"({"id": 2, "result": {"rateLimits": {"credits": []}}})", "unreadable output"},
        {R"({"id": 2, "result": {"rateLimits": {"primary": {"usedPercent": "4"}}}})", "unreadable output"},
        {R"({"id": 2, "error": "boom"})", "unreadable output"},
        {R"({"id": 2, "result": {}})", "unrecognized output"},
        {R"({"id": 2})", "unrecognized output"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rateReport(c.line), EngineUsageReport::unavailable(QString::fromUtf8(c.message))) << c.line;
    // A plan without any windows is enough for a reading, and its spelling is kept in lower case.
    EXPECT_EQ(rateReport(R"({"id": 2, "result": {"rateLimits": {"planType": "team"}}})").reading->plan, "team");
}

TEST(CodexRateLimits, OnlyTheRateLimitAnswerIsTheAnswer)
{
    EXPECT_TRUE(CodexRateLimits::isAnswer(R"({"id": 2, "result": {}})"));
    // The id is compared as a JSON number, so 2.0 equals 2, and an error answers the request just
    // as a result does.
    EXPECT_TRUE(CodexRateLimits::isAnswer(R"({"id": 2.0, "error": {}})"));
    // The string "2", an id inside an array and an object cut off before its closing brace are all
    // turned down.
    for (const char* line : {R"({"id": 1, "result": {}})", R"({"method": "configWarning", "params": {}})", "",
                             R"({"id": "2"})", R"([{"id": 2}])", "{\"id\": 2"})
        EXPECT_FALSE(CodexRateLimits::isAnswer(line)) << line;
}

} // namespace
