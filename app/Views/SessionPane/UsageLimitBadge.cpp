/*
 * Turns the usage windows an engine reports into the figures, colours and wording of a usage
 * display. UsageLimit::engine takes the headline percent, picks out the five-hour and weekly
 * windows, asks timeLeft for their remaining time and writes one help line per window through
 * usageLimitLabel. The colour and fill helpers map a percent to how it is drawn. No state is kept
 * here: results follow from the arguments and, for the help text, the clock.
 */
#include "app/Views/SessionPane/UsageLimitBadge.h"

#include "core/Foundation/RelativeDate.h"
#include "app/Style/SystemStyle.h"
#include "app/Style/Brand.h"

#include <algorithm>

namespace mirovanti {

std::optional<UsageLimit> UsageLimit::engine(const std::optional<EngineUsageState>& state, const QDateTime& now)
{
    if (!state)
        return std::nullopt;
    const auto headline = state->headline();
    if (!headline || !state->reading)
        return std::nullopt;
    const auto& windows = state->reading->windows;
    UsageLimit limit;
    limit.percent = headline->percent;
    // The table fixes the order of the parts: session first, then weekly. A kind the reading lacks
    // is skipped, so parts can hold none, one or both, and scoped windows appear only in the help
    // text.
    static const std::pair<const char*, const char*> headlineTable[] = {{"session", "5h"}, {"weekly_all", "7d"}};
    for (const auto& [kind, name] : headlineTable) {
        const auto found = std::find_if(windows.begin(), windows.end(),
                                        [kind = kind](const EngineUsageWindow& w) { return w.kind == QLatin1String(kind); });
        if (found == windows.end())
            continue;
        const QString shortName = QLatin1String(name);
        limit.parts.push_back(
            {shortName, found->resetsAt ? timeLeft(*found->resetsAt, now) : shortName, found->percent});
    }
    // The help's reset phrases are relative to the clock, not to `now`.
    const QDateTime clock = QDateTime::currentDateTimeUtc();
    QStringList lines;
    for (const EngineUsageWindow& window : windows) {
        // The arg call applies to the literal alone, so a percent sign inside a scope label is not
        // taken for a placeholder.
        QString line = usageLimitLabel(window) + QStringLiteral(": %1% used").arg(window.percent);
        if (window.resetsAt)
            line += QStringLiteral(" · resets ") + abbreviatedRelativeDate(*window.resetsAt, clock);
        lines << line;
    }
    limit.help = lines.join(QLatin1Char('\n'));
    return limit;
}

QString UsageLimit::timeLeft(const QDateTime& until, const QDateTime& now)
{
    const qint64 m0 = now.secsTo(until) / 60; // truncated toward zero
    const qint64 m = std::max<qint64>(0, m0);
    const qint64 days = m / 1440;
    const qint64 hours = (m % 1440) / 60;
    const qint64 minutes = m % 60;
    // From a day up, minutes are dropped: 4290 minutes give "2d 23h", and 1470 give "1d" because
    // the 30 left over do not make an hour.
    if (m0 >= 1440)
        return m % 1440 < 60 ? QStringLiteral("%1d").arg(days) : QStringLiteral("%1d %2h").arg(days).arg(hours);
    if (m < 60)
        return QStringLiteral("%1m").arg(m);
    return minutes != 0 ? QStringLiteral("%1h %2m").arg(hours).arg(minutes) : QStringLiteral("%1h").arg(hours);
}

QString usageLimitLabel(const EngineUsageWindow& window)
{
    const QString& kind = window.kind;
    if (kind == QLatin1String("session"))
        return QStringLiteral("Session · 5h");
    if (kind == QLatin1String("weekly_all"))
        return QStringLiteral("Weekly · 7d");
    if (kind == QLatin1String("weekly_scoped"))
        return window.scopeLabel ? QStringLiteral("Weekly · ") + *window.scopeLabel : QStringLiteral("Weekly");
    if (kind == QLatin1String("session_scoped"))
        return window.scopeLabel ? QStringLiteral("5h · ") + *window.scopeLabel : QStringLiteral("5h");
    return window.title();
}

QString usageGroupedLabel(const EngineUsageWindow& window)
{
    if (window.kind == QLatin1String("session") || window.kind == QLatin1String("session_scoped"))
        return QStringLiteral("5h");
    if (window.kind == QLatin1String("weekly_all") || window.kind == QLatin1String("weekly_scoped"))
        return QStringLiteral("Weekly");
    return window.title();
}

QColor usageColor(qint64 percent, const QPalette& palette)
{
    // Tested from the highest threshold down, or 92 would already match the orange case.
    if (percent >= 90)
        return systemColor(TintColor::red, palette);
    if (percent >= 75)
        return systemColor(TintColor::orange, palette);
    return Brand::accent;
}

qreal usageFill(qint64 percent)
{
    // A reading of 45 fills 0.45, while 120 stops at a full 1.0.
    return std::clamp(qreal(percent) / 100.0, 0.0, 1.0);
}

} // namespace mirovanti
