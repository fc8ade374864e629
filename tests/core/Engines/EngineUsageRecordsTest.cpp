/*
 * Checks the values a usage report is made of, without starting any engine. Windows are built by
 * one helper and put into readings, and readings into reports, which are then compared, written as
 * JSON and decoded again. The expected JSON is compared as text, so key order, number format and
 * left-out fields are all part of what is pinned here.
 */
#include "core/Engines/EngineUsage.h"
#include "core/Foundation/Json.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

// The group is "session" and the percentage 5 whatever the kind, so a weekly window built here
// still carries the session group in the expected JSON below.
EngineUsageWindow recordWindow(const char* kind, std::optional<QString> label = {})
{
    return {QString::fromLatin1(kind), QStringLiteral("session"), 5, {}, std::move(label)};
}

TEST(EngineUsageWindow, TitlesAndIdentities)
{
    // The id is kind, bar, label, and the bar stays when there is no label. In titles only the
    // scoped kinds add the label; "session" and "weekly_all" ignore it, though it still counts in
    // their id. An unknown kind is titled by its label alone, or Limit without one.
    const struct {
        const char* kind;
        std::optional<QString> label;
        const char* title;
        const char* id;
    } cases[] = {
        {"session", QStringLiteral("Opus"), "Session", "session|Opus"},
        {"session_scoped", {}, "Session", "session_scoped|"},
        {"session_scoped", QStringLiteral("Opus"), "Session \u00B7 Opus", "session_scoped|Opus"},
        {"weekly_all", QStringLiteral("Opus"), "Weekly", "weekly_all|Opus"},
        {"weekly_scoped", {}, "Weekly", "weekly_scoped|"},
        {"weekly_scoped", QStringLiteral("Gemini Models"), "Weekly \u00B7 Gemini Models", "weekly_scoped|Gemini Models"},
        {"custom", QStringLiteral("48h"), "48h", "custom|48h"},
        {"custom", {}, "Limit", "custom|"},
    };
    for (const auto& c : cases) {
        const EngineUsageWindow window = recordWindow(c.kind, c.label);
        EXPECT_EQ(window.title(), QString::fromUtf8(c.title)) << c.kind;
        EXPECT_EQ(window.id(), QString::fromUtf8(c.id)) << c.kind;
    }
}

TEST(EngineUsageReport, MissingRuntimesNameNodeAsNodeJs)
{
    // Only node gets a proper name; other runtimes are named as they were found.
    EXPECT_EQ(EngineUsageReport::missingRuntime(QStringLiteral("node")),
              EngineUsageReport::unavailable(QStringLiteral("needs Node.js")));
    EXPECT_EQ(EngineUsageReport::missingRuntime(QStringLiteral("python3")).message, QStringLiteral("needs python3"));
}

TEST(EngineUsageReport, JsonLeavesAbsentFieldsOutAndDatesCountFrom1970)
{
    EXPECT_EQ(EngineUsageReport::signedOut().toJson().dump(), R"({"status":"signed_out"})");
    // Dates are written as seconds with a fraction: 1500 ms become 1.5, and a whole 3600 becomes
    // 3600.0. The second window has no reset and the first no label, so each leaves out a
    // different key.
    const EngineUsageReport report = EngineUsageReport::ok(
        {{{QStringLiteral("session"), QStringLiteral("session"), 45, QDateTime::fromSecsSinceEpoch(3600, Qt::UTC), {}},
          recordWindow("weekly_scoped", QStringLiteral("Opus"))},
         QDateTime::fromMSecsSinceEpoch(1500, Qt::UTC),
         QStringLiteral("Max"),
         {}});
    const Json json = report.toJson();
    EXPECT_EQ(json.dump(),
              R"({"reading":{"fetchedAt":1.5,"plan":"Max","windows":[{"group":"session","kind":"session","percent":45,)"
              R"("resetsAt":3600.0},{"group":"session","kind":"weekly_scoped","percent":5,"scopeLabel":"Opus"}]},)"
              R"("status":"ok"})");
    EXPECT_EQ(JsonDecoder(json).decode<EngineUsageReport>(), report);
}

TEST(EngineUsageReport, DecodingNeedsTheRequiredKeysOnly)
{
    const auto decode = [](const char* text) { return JsonDecoder(Json::parse(text)).decode<EngineUsageReport>(); };
    // A null reading counts as absent, and an unknown key is ignored.
    EXPECT_EQ(decode(R"({"status": "unavailable", "reading": null, "extra": 1})"),
              (EngineUsageReport {QStringLiteral("unavailable"), {}, {}}));
    const EngineUsageReport noReset
        = decode(R"({"status": "ok", "reading": {"fetchedAt": 0, "windows": [{"kind": "session", "group": "session", "percent": 3}]}})");
    ASSERT_TRUE(noReset.reading);
    EXPECT_FALSE(noReset.reading->windows.front().resetsAt);
    // In turn: no status, a window without percent, a reading without fetchedAt, and a fetchedAt
    // of 1e300, a valid number that no date can hold. A fault deep in a window fails the whole
    // report.
    for (const char* bad : {R"({"reading": {"fetchedAt": 0, "windows": []}})",
                            R"({"status": "ok", "reading": {"fetchedAt": 0, "windows": [{"kind": "session", "group": "session"}]}})",
                            R"({"status": "ok", "reading": {"windows": []}})",
                            R"({"status": "ok", "reading": {"fetchedAt": 1e300, "windows": []}})"})
        EXPECT_THROW(decode(bad), DecodeError) << bad;
}

TEST(EngineUsageReading, WindowOrderMatters)
{
    const QDateTime at = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    const EngineUsageReading a {{recordWindow("session"), recordWindow("weekly_all")}, at, {}, {}};
    const EngineUsageReading b {{recordWindow("weekly_all"), recordWindow("session")}, at, {}, {}};
    // Same windows, other order: the readings differ, so a mere reordering counts as a change.
    EXPECT_NE(a, b);
    EXPECT_EQ(a, (EngineUsageReading {{recordWindow("session"), recordWindow("weekly_all")}, at, {}, {}}));
}

} // namespace
