/*
 * Checks how the JSON usage output of agy becomes a usage report. Buckets nested in groups turn
 * into a flat list of windows, and output without usable buckets turns into either a signed-out or
 * an unrecognized report. A fixed time is passed in as the present, so the fetch time can be
 * compared exactly.
 */
#include "core/Engines/AgyUsageJSON.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

const QDateTime agyUsageNow = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);

// Wraps a list of groups in the outer objects the reader expects, so a test spells out the groups
// alone.
EngineUsageReport agyReport(const QByteArray& groups)
{
    return AgyUsageJSON::report(R"({"command": {"data": {"groups": )" + groups + "}}}", agyUsageNow);
}

TEST(AgyUsageJSON, GroupsAndBucketsInAgysOrder)
{
    const EngineUsageReport report = agyReport(R"([
        {"name": "Gemini Models", "buckets": [
            {"id": "a", "window": "5h", "remaining_fraction": 0.25, "reset_time": "2027-01-02T03:04:05Z"},
            {"window": "weekly", "remaining_fraction": 1, "reset_time": "2027-01-05T03:04:05.250+01:00"}]},
        {"name": "Claude and GPT models", "buckets": [
            {"window": "daily", "remaining_fraction": 0.333, "reset_time": "soon"},
            {"window": "5h"}]},
        {"buckets": [{"window": "monthly", "remaining_fraction": 1.5}, {"remaining_fraction": -0.2},
                     {"window": "5h", "remaining_fraction": 0}]},
        {"name": "Empty"}])");
    ASSERT_EQ(report.status, "ok");
    // Seven buckets give six windows, because the one without a remaining fraction is dropped.
    // Percent is the used share: 0.25 left gives 75, and 0.333 left gives 66.7, rounded to 67.
    // Fractions outside 0 to 1 are clamped, so 1.5 gives 0 and -0.2 gives 100. An unreadable reset
    // time such as "soon" leaves the date empty but keeps the window. Windows other than 5h and
    // weekly become custom, with their own name added to the label.
    const std::vector<EngineUsageWindow> expected = {
        {"session_scoped", "session", 75, QDateTime(QDate(2027, 1, 2), QTime(3, 4, 5), Qt::UTC), QStringLiteral("Gemini Models")},
        {"weekly_scoped", "weekly", 0, QDateTime(QDate(2027, 1, 5), QTime(2, 4, 5, 250), Qt::UTC), QStringLiteral("Gemini Models")},
        {"custom", "session", 67, {}, QStringLiteral("Claude and GPT models \u00B7 daily")},
        {"custom", "session", 0, {}, QStringLiteral("monthly")},
        {"custom", "session", 100, {}, {}},
        {"session_scoped", "session", 100, {}, {}},
    };
    EXPECT_EQ(report.reading->windows, expected);
    EXPECT_EQ(report.reading->fetchedAt, agyUsageNow);
    EXPECT_FALSE(report.reading->plan);
}

TEST(AgyUsageJSON, EqualBucketsAreAllKept)
{
    // Windows carry no identity of their own, so two buckets with the same values must not be
    // merged into one.
    const EngineUsageReport report = agyReport(R"([{"name": "G", "buckets": [
        {"window": "5h", "remaining_fraction": 0.5}, {"window": "5h", "remaining_fraction": 0.5}]}])");
    ASSERT_EQ(report.status, "ok");
    EXPECT_EQ(report.reading->windows.size(), 2u);
}

TEST(AgyUsageJSON, WhatIsNotAUsageDocument)
{
    const EngineUsageReport unrecognized = EngineUsageReport::unavailable(QStringLiteral("unrecognized output"));
    // Without a usable groups list, the word "authentication" in any letter case means signed out,
    // and other text is unrecognized. The word counts even as a group's name once a mistyped value
    // has made the document unusable.
    const struct {
        QByteArray output;
        EngineUsageReport report;
    } cases[] = {
        // A groups list decides, whatever words the output holds.
        {R"({"command": {"data": {"groups": []}}, "note": "authentication"})", unrecognized},
        {R"({"command": {"data": {"groups": [{"name": "G", "buckets": [{"window": "5h"}]}]}}})", unrecognized},
        {"Error: Authentication required. Run agy to sign in.", EngineUsageReport::signedOut()},
        {"Something went wrong", unrecognized},
        {R"({"command": {"data": {}}, "error": "AUTHENTICATION expired"})", EngineUsageReport::signedOut()},
        // A mistyped value spoils the whole document: the text decides.
        {R"({"command": {"data": {"groups": [{"name": "G", "buckets": [{"window": "5h", "remaining_fraction": "1"}]}]}}})",
         unrecognized},
        {R"({"command": {"data": {"groups": [{"name": "authentication", "buckets": [{"remaining_fraction": "1"}]}]}}})",
         EngineUsageReport::signedOut()},
        {R"({"command": {"data": {"groups": [{"name": 3, "buckets": []}]}}})", unrecognized},
        {R"({"command": "usage"})", unrecognized},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AgyUsageJSON::report(c.output, agyUsageNow), c.report) << c.output.constData();
}

} // namespace
