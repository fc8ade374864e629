/*
 * Gathers live voice counts and formats them as one line of text. Each counting call goes through
 * both(), which applies it under one lock to the current interval and to the running totals.
 * snapshot() hands out the interval and empties it, while the totals grow until reset().
 */
#include "core/Voice/VoiceMeter.h"

#include <QStringList>
#include <algorithm>

namespace mirovanti {

VoiceMeter& VoiceMeter::shared()
{
    static VoiceMeter meter;
    return meter;
}

// The change runs twice, once per record, so it must touch nothing but the Interval it is given.
// It runs with m_lock held and must not call back into the meter, as the mutex is not recursive.
template <typename Change>
void VoiceMeter::both(Change change)
{
    std::lock_guard lock(m_lock);
    change(m_interval);
    change(m_totals);
}

void VoiceMeter::captured(int peak, bool silent)
{
    both([&](Interval& i) {
        ++i.captureBuffers;
        if (silent)
            ++i.silentBuffers;
        i.peak = std::max(i.peak, peak);
    });
}

void VoiceMeter::uploaded(qint64 bytes)
{
    both([&](Interval& i) {
        ++i.uploadedChunks;
        i.uploadedBytes += bytes;
    });
}

void VoiceMeter::muted()
{
    both([](Interval& i) { ++i.mutedChunks; });
}

void VoiceMeter::count(const QString& name, int amount)
{
    both([&](Interval& i) { i.events[name] += amount; });
}

VoiceMeter::Interval VoiceMeter::snapshot()
{
    std::lock_guard lock(m_lock);
    // Taking and clearing under one lock puts a count that arrives meanwhile into the next
    // interval, neither lost nor counted twice.
    return std::exchange(m_interval, Interval());
}

VoiceMeter::Interval VoiceMeter::runningTotals()
{
    std::lock_guard lock(m_lock);
    return m_totals;
}

void VoiceMeter::reset()
{
    std::lock_guard lock(m_lock);
    m_interval = Interval();
    m_totals = Interval();
}

QString VoiceMeter::line(const QString& label, const Interval& interval, std::optional<double> seconds)
{
    QStringList parts {label,
                       QStringLiteral("capture=%1").arg(interval.captureBuffers),
                       QStringLiteral("silent=%1").arg(interval.silentBuffers),
                       QStringLiteral("peak=%1").arg(interval.peak),
                       QStringLiteral("upChunks=%1").arg(interval.uploadedChunks),
                       QStringLiteral("upBytes=%1").arg(interval.uploadedBytes),
                       QStringLiteral("muted=%1").arg(interval.mutedChunks)};
    // Without a positive duration the rate is left out, which also avoids dividing by zero. 32000
    // bytes over 2.0 seconds give upBytesPerSec=16000.
    if (seconds && *seconds > 0)
        parts << QStringLiteral("upBytesPerSec=%1").arg(qint64(double(interval.uploadedBytes) / *seconds));
    if (!interval.events.empty()) {
        QStringList events;
        for (const auto& [name, count] : interval.events)
            events << name + QLatin1Char('=') + QString::number(count);
        parts << QStringLiteral("events{") + events.join(QLatin1Char(' ')) + QLatin1Char('}');
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace mirovanti
