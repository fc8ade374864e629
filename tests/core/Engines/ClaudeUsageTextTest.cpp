/*
 * Checks how the text of Claude's /usage output is read: single limit lines, the reset dates in
 * them, and the whole JSON result around them. Dates in the text carry no year and often no zone,
 * so the tests pass in the present time and a default zone and compare the moments that come out.
 * The last test covers how a report tells plan limits, an account without limits and unreadable
 * output apart.
 */
#include "core/Engines/ClaudeUsageText.h"
#include "core/Foundation/Json.h"

#include <gtest/gtest.h>

using namespace mirovanti;

namespace {

const QTimeZone claudeTextZone(QByteArrayLiteral("America/New_York"));

QDateTime claudeTextAt(int year, int month, int day, int hour, int minute, const QTimeZone& zone = claudeTextZone)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), zone);
}

// No windows at all comes back as an empty optional. It becomes an empty list here, so the size
// check in the caller fails cleanly instead of reading a missing value.
std::vector<EngineUsageWindow> claudeWindowsOf(const QString& line, const QDateTime& now)
{
    return ClaudeUsageText::windows(line, now, claudeTextZone).value_or(std::vector<EngineUsageWindow> {});
}

TEST(ClaudeUsageText, WindowLines)
{
    const QDateTime now = claudeTextAt(2027, 3, 10, 12, 0);
    const QTimeZone paris(QByteArrayLiteral("Europe/Paris"));
    // A reset that cannot be read, such as 13pm, 9:75am or Feb 30, loses the date but not the
    // window. An unknown zone falls back to the default one. 12am is hour 0 and 12PM is hour 12,
    // and 130% is capped at 100.
    const struct {
        const char* line;
        const char* kind;
        qint64 percent;
        std::optional<QDateTime> reset;
        std::optional<QString> label;
    } cases[] = {
        {"Current session: 45% used \u00B7 resets Mar 10 at 3pm", "session", 45, claudeTextAt(2027, 3, 10, 15, 0), {}},
        {"Current week (all models): 12% used \u00B7 resets Mar 14, 9:30am (Europe/Paris)", "weekly_all", 12,
         claudeTextAt(2027, 3, 14, 9, 30, paris), {}},
        {"Current week (Opus): 3% used", "weekly_scoped", 3, {}, QStringLiteral("Opus")},
        {"Current session: 130% used", "session", 100, {}, {}},
        {"Current session: 5% used \u00B7 resets 3pm", "session", 5, {}, {}},
        {"Current session: 5% used \u00B7 resets Mar 10 at 13pm", "session", 5, {}, {}},
        {"Current session: 5% used \u00B7 resets Mar 10 at 9:75am", "session", 5, {}, {}},
        {"Current session: 5% used \u00B7 resets Foo 10 at 9am", "session", 5, {}, {}},
        {"Current session: 5% used \u00B7 resets Feb 30 at 9am", "session", 5, {}, {}},
        {"Current session: 5% used \u00B7 resets Mar 10 at 9am (Nowhere/Zone)", "session", 5,
         claudeTextAt(2027, 3, 10, 9, 0), {}},
        {"Current session: 5% used \u00B7 resets September 12, 12am", "session", 5, claudeTextAt(2027, 9, 12, 0, 0), {}},
        {"Current session: 5% used \u00B7 resets mar 10 at 12PM", "session", 5, claudeTextAt(2027, 3, 10, 12, 0), {}},
        {" \tCurrent session: 7% used", "session", 7, {}, {}},
    };
    for (const auto& c : cases) {
        const auto windows = claudeWindowsOf(QString::fromUtf8(c.line), now);
        ASSERT_EQ(windows.size(), 1u) << c.line;
        const EngineUsageWindow& window = windows.front();
        EXPECT_EQ(window.kind, QLatin1String(c.kind)) << c.line;
        EXPECT_EQ(window.group, window.kind.startsWith(QLatin1String("session")) ? "session" : "weekly") << c.line;
        EXPECT_EQ(window.percent, c.percent) << c.line;
        // QDateTime compares moments, not clock faces, so 9:30 in Paris would not match 9:30 in
        // New York.
        EXPECT_EQ(window.resetsAt, c.reset) << c.line;
        EXPECT_EQ(window.scopeLabel, c.label) << c.line;
    }
    // None of these lines is a window: the first word is in lower case, the number does not fit
    // into 64 bits, the reset has no date, and the period is unknown.
    for (const char* notAWindow : {"current session: 5% used", "Current session: 99999999999999999999% used",
                                   "Current session: 5% used · resets", "Current month: 5% used"})
        EXPECT_FALSE(ClaudeUsageText::windows(QString::fromUtf8(notAWindow), now, claudeTextZone)) << notAWindow;
}

TEST(ClaudeUsageText, ParisTimeIsReadInParis)
{
    const QDateTime now = claudeTextAt(2027, 3, 10, 12, 0);
    const auto reset = ClaudeUsageText::resetDate(QStringLiteral("Mar 14, 9:30am (Europe/Paris)"), now, claudeTextZone);
    ASSERT_TRUE(reset);
    // Paris is one hour ahead of UTC on that day, which gives 8:30. Read in the default zone, the
    // same text would give 13:30.
    EXPECT_EQ(reset->toUTC(), QDateTime(QDate(2027, 3, 14), QTime(8, 30), Qt::UTC));
}

TEST(ClaudeUsageText, ResetsAtTheTurnOfTheYear)
{
    // January 2 of the current year lies almost a year back, so the date is moved to the next
    // year.
    EXPECT_EQ(ClaudeUsageText::resetDate(QStringLiteral("Jan 2 at 1am"), claudeTextAt(2027, 12, 30, 12, 0), claudeTextZone),
              claudeTextAt(2028, 1, 2, 1, 0));
    // Up to a day in the past stays in this year.
    EXPECT_EQ(ClaudeUsageText::resetDate(QStringLiteral("Mar 9 at 6pm"), claudeTextAt(2027, 3, 10, 12, 0), claudeTextZone),
              claudeTextAt(2027, 3, 9, 18, 0));
    // 11am is 25 hours before the present, just over the day allowed, while 6pm in the check above
    // is 18 hours before it.
    EXPECT_EQ(ClaudeUsageText::resetDate(QStringLiteral("Mar 9 at 11am"), claudeTextAt(2027, 3, 10, 12, 0), claudeTextZone),
              claudeTextAt(2028, 3, 9, 11, 0));
}

TEST(ClaudeUsageText, Reports)
{
    const QDateTime now = claudeTextAt(2027, 3, 10, 12, 0);
    // Builds the JSON through the library, so line breaks inside the text are escaped properly.
    const auto reportOf = [&](const QString& result) {
        return ClaudeUsageText::report(QByteArray::fromStdString(Json {{"type", "result"}, {"result", result}}.dump()),
                                       now, claudeTextZone);
    };
    // Carriage returns, indentation and unrelated lines must not hide the two windows.
    const EngineUsageReport ok = reportOf(QStringLiteral("Usage\r\n  Current session: 45% used\r\n"
                                                         "Current week (all models): 12% used\n\nOther"));
    ASSERT_EQ(ok.status, "ok");
    EXPECT_EQ(ok.reading->windows.size(), 2u);
    EXPECT_EQ(ok.reading->fetchedAt, now);
    EXPECT_FALSE(ok.reading->plan);
    EXPECT_FALSE(ok.reading->note);

    // An account without plan limits (an API key) is signed in: it has no limits, it is not signed out.
    EXPECT_EQ(reportOf(QStringLiteral("Total cost: $1.20\nTotal duration: 3s")),
              EngineUsageReport::unavailable("no plan limits"));
    // What Claude Code 2.1 prints for an account without plan limits.
    EXPECT_EQ(reportOf(QStringLiteral("Estimated cost:        $0.0000\nTotal duration (API):  0s")),
              EngineUsageReport::unavailable("no plan limits"));
    // The words that mark an account without limits are matched with their capital letter.
    EXPECT_EQ(reportOf(QStringLiteral("total cost")), EngineUsageReport::unavailable("unrecognized /usage output"));
    // Each of these lacks a result that is a string, whether or not it is valid JSON.
    for (const char* unreadable : {"", "not json", R"({"type": "result"})", R"({"result": null})", R"({"result": 3})", "[]"})
        EXPECT_EQ(ClaudeUsageText::report(unreadable, now, claudeTextZone),
                  EngineUsageReport::unavailable("unreadable output"))
            << unreadable;
}

} // namespace
