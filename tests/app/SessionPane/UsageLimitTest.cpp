/*
 * Checks how an engine's usage windows become the badge's short parts and help lines, the warning
 * colours and the texts of the limits panel. Two helpers build the input by hand: usageWindow
 * makes one window and loadedUsage wraps a list of them as a finished reading. The tests pass
 * these to the badge, the grouping and the panel and mostly compare exact strings, so a change of
 * wording has to be made here too. Cases with a reset date derive it from a single now. The two
 * panels built last are also saved as pictures.
 */
#include "app/Style/Brand.h"
#include "app/Views/SessionPane/EngineAccountBadges.h"
#include "app/Style/SystemStyle.h"
#include "tests/support/WidgetPicture.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace mirovanti::test {
namespace {

// The group follows from the start of the kind: "session_scoped" goes to session, and whatever
// does not start with "session" goes to weekly.
EngineUsageWindow usageWindow(const QString& kind, qint64 percent, std::optional<QString> scope = std::nullopt,
                              std::optional<QDateTime> resets = std::nullopt)
{
    EngineUsageWindow window;
    window.kind = kind;
    window.group = kind.startsWith("session") ? "session" : "weekly";
    window.percent = percent;
    window.scopeLabel = std::move(scope);
    window.resetsAt = std::move(resets);
    return window;
}

EngineUsageState loadedUsage(std::vector<EngineUsageWindow> windows)
{
    EngineUsageReading reading;
    reading.windows = std::move(windows);
    // The time is given as local and then converted to UTC, so the panel's "Updated 20:09" holds
    // in the machine's own time zone.
    reading.fetchedAt = QDateTime(QDate(2026, 3, 4), QTime(20, 9), Qt::LocalTime).toUTC();
    return EngineUsageState::loaded(reading);
}

} // namespace

// Seconds are dropped and a past date counts as 0m. Below a day the text has hours and minutes,
// from a day on it has days and hours, and a zero second part is left out. So 1499 minutes, 24
// hours and 59 minutes, reads "1d", and 1500 reads "1d 1h".
TEST(UsageLimit, TimeLeftInWholeMinutes)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const std::pair<qint64, QString> cases[] = {
        {-600, "0m"},   {0, "0m"},           {59, "0m"},           {59 * 60, "59m"},      {60 * 60, "1h"},
        {90 * 60, "1h 30m"}, {1439 * 60, "23h 59m"}, {1440 * 60, "1d"}, {1499 * 60, "1d"}, {1500 * 60, "1d 1h"},
        {4319 * 60, "2d 23h"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(UsageLimit::timeLeft(now.addSecs(seconds), now), text) << seconds;
}

TEST(UsageLimit, BadgeFromTheReading)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // An absent state, one still loading and a reading without windows all give no badge, so
    // callers must test the result before using it.
    EXPECT_FALSE(UsageLimit::engine(std::nullopt, now));
    EXPECT_FALSE(UsageLimit::engine(EngineUsageState {EngineUsageState::Kind::loading, {}, {}}, now));
    EXPECT_FALSE(UsageLimit::engine(loadedUsage({}), now));

    const auto limit = UsageLimit::engine(loadedUsage({usageWindow("session", 30, std::nullopt, now.addSecs(90 * 60)),
                                                       usageWindow("session", 99),
                                                       usageWindow("weekly_all", 150),
                                                       usageWindow("weekly_scoped", 12, QString("Opus"))}),
                                          now);
    ASSERT_TRUE(limit);
    // The badge takes the highest of 30, 99, 150 and 12, and does not cap it at 100.
    EXPECT_EQ(limit->percent, 150);
    // The second session window and the one scoped to Opus get no part of their own, but the help
    // text below still has a line for each of the four windows.
    ASSERT_EQ(limit->parts.size(), 2u);
    EXPECT_EQ(limit->parts[0], (UsageLimit::Part {"5h", "1h 30m", 30})) << "the first session window";
    EXPECT_EQ(limit->parts[1], (UsageLimit::Part {"7d", "7d", 150})) << "no reset date: the short name";
    const QStringList lines = limit->help.split('\n');
    ASSERT_EQ(lines.size(), 4);
    // Only the beginning is compared, because the rest of the line depends on when the test runs.
    EXPECT_TRUE(lines[0].startsWith("Session · 5h: 30% used · resets in ")) << lines[0].toStdString();
    EXPECT_EQ(lines[1], "Session · 5h: 99% used");
    EXPECT_EQ(lines[2], "Weekly · 7d: 150% used");
    EXPECT_EQ(lines[3], "Weekly · Opus: 12% used");

    // A scoped window on its own still gives the badge its percentage and help, but no parts.
    const auto scopedOnly = UsageLimit::engine(loadedUsage({usageWindow("session_scoped", 40, QString("Sonnet"))}), now);
    ASSERT_TRUE(scopedOnly);
    EXPECT_EQ(scopedOnly->percent, 40);
    EXPECT_TRUE(scopedOnly->parts.empty());
    EXPECT_EQ(scopedOnly->help, "5h · Sonnet: 40% used");
}

TEST(UsageLimit, ColoursAndFill)
{
    const QPalette palette = QApplication::palette();
    const QColor orange = systemColor(TintColor::orange, palette);
    const QColor red = systemColor(TintColor::red, palette);
    // The values sit on both sides of each step: orange starts at 75 and red at 90. Percentages
    // outside 0 to 100 take the colour of the nearest end.
    const std::pair<qint64, QColor> cases[] = {{-5, Brand::accent}, {74, Brand::accent}, {75, orange},
                                                {89, orange},        {90, red},           {150, red}};
    for (const auto& [percent, colour] : cases)
        EXPECT_EQ(usageColor(percent, palette), colour) << percent;
    // The fill is a share of the bar and is held between 0 and 1, although the percentage itself
    // may go beyond 100.
    EXPECT_EQ(usageFill(150), 1.0);
    EXPECT_EQ(usageFill(-5), 0.0);
    EXPECT_EQ(usageFill(40), 0.4);
}

TEST(EngineAccountBadges, SummaryNamesEngineAccountAndUsage)
{
    // With neither a usage nor a note, the last line falls back to saying that the limits are
    // unavailable.
    EngineAccountLogoContent logo {HarnessProvider::claude, "Work", true, std::nullopt, std::nullopt};
    EXPECT_EQ(logo.summary(), "Claude — Work\nSigned in\nUsage limits unavailable");
    logo.isSignedIn = false;
    logo.usageNote = "Loading usage limits…";
    EXPECT_EQ(logo.summary(), "Claude — Work\nNot signed in\nLoading usage limits…");
    // The note is still set here, so this shows that a real usage takes precedence over it.
    logo.usage = UsageLimit {20, "Session · 5h: 20% used", {}};
    EXPECT_EQ(logo.summary().split('\n').last(), "Session · 5h: 20% used");
}

TEST(EngineAccountBadges, GroupsOnlyWithAScopedSessionWindow)
{
    // Windows are gathered by scope name, and those without one share a group with an empty name,
    // placed last here. Within group A the session window moves ahead of the weekly one, although
    // it came second in the input.
    const auto grouped = EngineAccountLimits::groups({usageWindow("weekly_scoped", 5, QString("A")),
                                                      usageWindow("session_scoped", 6, QString("A")),
                                                      usageWindow("session", 7), usageWindow("weekly_all", 8)});
    ASSERT_TRUE(grouped);
    ASSERT_EQ(grouped->size(), 2u);
    EXPECT_EQ((*grouped)[0].name, "A");
    EXPECT_EQ((*grouped)[0].windows[0].kind, "session_scoped") << "session windows lead";
    EXPECT_EQ((*grouped)[0].windows[1].kind, "weekly_scoped");
    EXPECT_EQ((*grouped)[1].name, "");
    EXPECT_EQ((*grouped)[1].windows[0].kind, "session");
    // Only the weekly window has a scope here. That is not enough for grouping, so the result is
    // empty.
    EXPECT_FALSE(EngineAccountLimits::groups({usageWindow("session", 1), usageWindow("weekly_scoped", 2, QString("B"))}));
}

TEST(EngineAccountBadges, LimitsPanel)
{
    EXPECT_EQ(EngineAccountLimits(std::nullopt).texts(), QStringList {"Usage limits unavailable"});
    EXPECT_EQ(EngineAccountLimits(EngineUsageState {EngineUsageState::Kind::loading, {}, {}}).texts(),
              QStringList {"Loading usage limits…"});
    EXPECT_EQ(EngineAccountLimits(EngineUsageState {EngineUsageState::Kind::signedOut, {}, {}}).texts(),
              QStringList {"Not signed in"});

    const QDateTime now = QDateTime::currentDateTimeUtc();
    EngineUsageState state = loadedUsage({usageWindow("session", 42, std::nullopt, now.addSecs(7200)),
                                          usageWindow("weekly_all", 81), usageWindow("weekly_scoped", 95, QString("Opus"))});
    // The odd capitals are deliberate: the panel is expected to show "Max Plan", with each word's
    // case put right.
    state.reading->plan = "max PLAN";
    state.reading->note = "Extra usage is off.";
    EngineAccountLimits panel(state);
    const QStringList texts = panel.texts();
    // Neither weekly window has a reset date, which is where "Reset time unavailable" comes from.
    for (const char* expected : {"Usage limits", "Max Plan", "Session · 5h", "42% used", "Weekly · 7d",
                                    "Reset time unavailable", "Weekly · Opus", "Extra usage is off.", "Updated 20:09"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << expected << " in " << texts.join(" | ").toStdString();
    // The panel is never shown in a window, so it is given the size of its contents before its
    // picture is taken.
    panel.adjustSize();
    saveWidgetPictures(panel, "limits-panel");

    // The scoped session window makes this panel use the grouped layout, with one group for Sonnet
    // and one for the windows without a scope. It is only pictured, not compared.
    EngineAccountLimits compact(loadedUsage({usageWindow("session_scoped", 30, QString("Sonnet"), now.addSecs(3600)),
                                             usageWindow("weekly_scoped", 60, QString("Sonnet")),
                                             usageWindow("session", 10), usageWindow("weekly_all", 92)}));
    compact.adjustSize();
    saveWidgetPictures(compact, "limits-panel-grouped");
}

} // namespace mirovanti::test
