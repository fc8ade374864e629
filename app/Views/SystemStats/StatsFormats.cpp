/*
 * Turns raw readings into short texts and colour roles, in two sets with their own rounding and
 * thresholds: ReadoutFormat writes units out, RailFormat keeps to narrow figures. The functions
 * hold no state. Tints stay roles until statsColor resolves them against a palette, so one role
 * can follow a change of appearance.
 */
#include "app/Views/SystemStats/StatsFormats.h"

#include "app/Style/Brand.h"
#include "app/Style/SystemStyle.h"

#include <cmath>

namespace mirovanti {

namespace {

constexpr double statsGibibyte = 1073741824.0;
constexpr double statsMebibyte = 1048576.0;

// Halves away from zero; a reading that is not finite counts as 0.
long long statsWholeNumber(double value)
{
    // llround has no defined result for NaN or infinity, hence the check before it.
    return std::isfinite(value) ? std::llround(value) : 0;
}

} // namespace

QColor statsColor(StatsColor color, const QPalette& palette)
{
    switch (color) {
    case StatsColor::green:
        return systemColor(TintColor::green, palette);
    case StatsColor::yellow:
        return systemColor(TintColor::yellow, palette);
    case StatsColor::orange:
        return systemColor(TintColor::orange, palette);
    case StatsColor::red:
        return systemColor(TintColor::red, palette);
    case StatsColor::accent:
        return Brand::accent;
    case StatsColor::tertiary:
        return labelColor(LabelLevel::tertiary, palette);
    // Leaves the switch for the return below it, which also serves a value outside the
    // enumeration.
    case StatsColor::secondary:
        break;
    }
    return labelColor(LabelLevel::secondary, palette);
}

namespace ReadoutFormat {

QString percent(double fraction)
{
    return QString::number(statsWholeNumber(fraction * 100)) + u'%';
}

QString bytes(uint64_t count)
{
    // The band is chosen before rounding: 512 MiB reads "512 MB", 1.5 GiB "1.5 GB" and 12.4 GiB
    // "12 GB", but 9.96 GiB still reads "10.0 GB".
    const double g = double(count) / statsGibibyte;
    if (g >= 10)
        return QString::asprintf("%.0f GB", g);
    if (g >= 1)
        return QString::asprintf("%.1f GB", g);
    return QString::asprintf("%.0f MB", double(count) / statsMebibyte);
}

QString rate(double bytesPerSecond)
{
    if (bytesPerSecond >= statsMebibyte)
        return QString::asprintf("%.1f MB/s", bytesPerSecond / statsMebibyte);
    if (bytesPerSecond >= 1024)
        return QString::asprintf("%.0f KB/s", bytesPerSecond / 1024);
    // Anything under 1024 bytes a second reads as 0, and so do negative and NaN rates, which fail
    // both comparisons.
    return QStringLiteral("0");
}

QString batteryText(double level, bool charging, std::optional<int> minutesRemaining)
{
    const QString shown = QString::number(statsWholeNumber(level * 100)) + u'%';
    if (charging || !minutesRemaining)
        return shown;
    // Minutes are padded to two digits: 125 remaining gives "2h05".
    return shown + QString::asprintf(" · %dh%02d", *minutesRemaining / 60, *minutesRemaining % 60);
}

QString uptimeText(double seconds)
{
    // Checked before the cast, which is undefined for NaN and infinity. 3700 seconds give "1h 1m"
    // and 90000 give "1d 1h"; the smaller remainder is cut, not rounded.
    const long long s = std::isfinite(seconds) && seconds > 0 ? (long long)seconds : 0;
    if (s < 86400)
        return QStringLiteral("%1h %2m").arg(s / 3600).arg(s % 3600 / 60);
    return QStringLiteral("%1d %2h").arg(s / 86400).arg(s / 3600 % 24);
}

QString temperature(double celsius)
{
    return QString::asprintf("%.0f°C", celsius);
}

StatsColor usage(double fraction)
{
    if (fraction < 0.6)
        return StatsColor::green;
    if (fraction < 0.85)
        return StatsColor::orange;
    return StatsColor::red;
}

StatsColor thermal(MacLoadPolicy::Thermal state, std::optional<double> celsius)
{
    // The reported state outranks the sensor: degrees count only while it is nominal, so 50° in
    // the serious state is still orange.
    switch (state) {
    case MacLoadPolicy::Thermal::nominal:
        if (!celsius)
            return StatsColor::secondary;
        return *celsius < 70 ? StatsColor::green : *celsius < 90 ? StatsColor::orange : StatsColor::red;
    case MacLoadPolicy::Thermal::fair:
        return StatsColor::yellow;
    case MacLoadPolicy::Thermal::serious:
        return StatsColor::orange;
    case MacLoadPolicy::Thermal::critical:
        return StatsColor::red;
    }
    return StatsColor::secondary;
}

QString thermalWord(MacLoadPolicy::Thermal state)
{
    switch (state) {
    case MacLoadPolicy::Thermal::fair:
        return QStringLiteral("warm");
    case MacLoadPolicy::Thermal::serious:
        return QStringLiteral("hot");
    case MacLoadPolicy::Thermal::critical:
        return QStringLiteral("throttling");
    case MacLoadPolicy::Thermal::nominal:
        break;
    }
    return {};
}

} // namespace ReadoutFormat

namespace RailFormat {

QString percent(double fraction)
{
    // Limited to 0 to 100, unlike ReadoutFormat::percent: 1.2 reads 100% here and 120% there. NaN
    // fails the comparison and gives 0.
    const double shown = fraction >= 0 ? std::min(fraction, 1.0) : 0;
    return QString::number(statsWholeNumber(shown * 100)) + u'%';
}

QString gigabytes(uint64_t bytes)
{
    const double g = double(bytes) / statsGibibyte;
    // 7.25 GiB keeps its decimal and 12.4 GiB becomes "12G", so the text stays short.
    if (g >= 10)
        return QString::number(statsWholeNumber(g)) + u'G';
    return QString::asprintf("%.1fG", g);
}

QString temperature(double celsius)
{
    return QString::number(statsWholeNumber(celsius)) + QStringLiteral("°");
}

double temperatureFraction(double celsius)
{
    // 40° is 0, 65° is 0.5 and 90° is 1. Readings outside that span give shares below 0 or above
    // 1, which the caller must limit.
    return (celsius - 40) / 50;
}

StatsColor chip(double fraction)
{
    // For a temperature share these limits fall at 75° for orange and 85° for red.
    return fraction >= 0.9 ? StatsColor::red : fraction >= 0.7 ? StatsColor::orange : StatsColor::accent;
}

StatsColor meter(double fraction)
{
    // Same limits as chip, but a low share is green here and accent there.
    return fraction < 0.7 ? StatsColor::green : fraction < 0.9 ? StatsColor::orange : StatsColor::red;
}

} // namespace RailFormat

} // namespace mirovanti
