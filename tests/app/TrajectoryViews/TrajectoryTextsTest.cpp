/*
 * Checks the texts the trajectory views show: durations, compact counts and the Markdown export of
 * the listed events. The first two tests walk tables of input and expected text. The last one
 * builds events with markdownEvent, compares the whole exported string, then tries the heading
 * with no title, an empty title and no session.
 */
#include "app/Views/Trajectory/TrajectoryInspector.h"
#include "app/Views/Trajectory/TrajectoryTabView.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace mirovanti;
using Source = TrajectoryEvent::Source;

TEST(TrajectoryTexts, DurationsReadShort)
{
    // Below one second the text is in whole milliseconds, cut rather than rounded: 0.9999 s reads
    // 999 ms. From 60 s on two units show and the rest is dropped: 3725 s is 1 h, 2 min and 5 s
    // and reads 1h 2m.
    const std::pair<double, const char*> cases[] = {
        { 0.25, "250 ms" },   { 0.9999, "999 ms" }, { 0, "0 ms" },     { -0.5, "-500 ms" },   { 1, "1.0 s" },
        { 12.5, "12.5 s" },   { 59.94, "59.9 s" },  { 60, "1m 0s" },   { 125, "2m 5s" },      { 3600, "1h 0m" },
        { 3725, "1h 2m" },    { 1e30, "2562047788015215h 13m" },
        { std::numeric_limits<double>::quiet_NaN(), "0 ms" },
        { std::numeric_limits<double>::infinity(), "0 ms" },
        { -std::numeric_limits<double>::infinity(), "0 ms" },
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(TrajectoryInspector::format(seconds), QString::fromUtf8(text)) << seconds;
    // Huge values stop at 9223372036854774784, the largest double below 2^63. Taken as seconds
    // that is 2562047788015215 h and 784 s, hence the 13m in the table; a negative value reads in
    // milliseconds.
    EXPECT_EQ(TrajectoryInspector::format(-1e30), "-9223372036854774784 ms");
}

TEST(TrajectoryTexts, CountsReadCompact)
{
    // The unit follows from the count before rounding, so 999999 stays in thousands and reads
    // 1000.0k.
    const std::pair<qint64, const char*> cases[] = {
        { 0, "0" }, { 999, "999" }, { 1000, "1.0k" }, { 999999, "1000.0k" }, { 1000000, "1.0M" }, { 2500000, "2.5M" },
    };
    for (const auto& [count, text] : cases)
        EXPECT_EQ(TrajectoryTabView::compactCount(count), QString::fromUtf8(text)) << count;
}

namespace {

TrajectoryEvent markdownEvent(Source source, int turn, const QString& preview, const QString& tool = {})
{
    TrajectoryEvent event;
    event.id = preview;
    event.source = source;
    event.turn = turn;
    event.preview = preview;
    event.toolName = tool;
    return event;
}

} // namespace

TEST(TrajectoryTexts, VisibleRowsExportAsMarkdown)
{
    ClaudeSessionLog session;
    session.id = "4c1e2a9b-77aa-4000-8000-000000000001";
    session.title = "Fix login";
    const std::vector<TrajectoryEvent> events = {
        markdownEvent(Source::system, 0, "init — started"),
        markdownEvent(Source::user, 1, "hi"),
        markdownEvent(Source::tool, 1, "ls -la", "Bash"),
    };
    const QString text = TrajectoryTabView::markdown(session, events);
    EXPECT_EQ(text, QStringLiteral("# Fix login\n\n\n## Setup\n- **SYSTEM** — init — started\n\n## Turn 1\n"
                                   "- **USER** — hi\n- **TOOL** `Bash` — ls -la"));
    // Eight line breaks and none after the last row.
    EXPECT_EQ(text.split('\n').size(), 9);

    // With no title the heading takes the first eight characters of the id. An empty title counts
    // as none, and a shorter id is used whole.
    session.title.reset();
    EXPECT_TRUE(TrajectoryTabView::markdown(session, events).startsWith("# 4c1e2a9b\n"));
    session.title = "";
    session.id = "short";
    EXPECT_EQ(TrajectoryTabView::markdown(session, {}), "# short\n");
    EXPECT_EQ(TrajectoryTabView::markdown(std::nullopt, {}), "# Session\n");
    // The first event opens a heading whatever its turn; a negative turn is setup.
    EXPECT_EQ(TrajectoryTabView::markdown(std::nullopt, { markdownEvent(Source::meta, 3, "mode") }),
              "# Session\n\n\n## Turn 3\n- **META** — mode");
}
