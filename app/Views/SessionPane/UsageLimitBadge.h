#pragma once

// What an engine account's usage limits come to at one moment: the percent
// of its fullest window for the usage ring, one help line per window, and
// the five-hour and weekly windows with the time left until they reset.

#include "app/Models/EngineUsageState.h"

#include <QColor>
#include <vector>

class QPalette;

namespace mirovanti {

struct UsageLimit {
    struct Part {
        QString window; // "5h" or "7d"
        QString label;  // the time left, else the window's short name
        qint64 percent = 0;
        bool operator==(const Part&) const = default;
    };

    qint64 percent = 0; // the headline window's, as reported
    QString help;
    std::vector<Part> parts;

    bool operator==(const UsageLimit&) const = default;

    // None when the state is absent, not loaded or has no windows.
    static std::optional<UsageLimit> engine(const std::optional<EngineUsageState>& state, const QDateTime& now);
    // "0m", "59m", "1h 30m", "1d", "2d 23h": whole minutes, a passed reset is no time left.
    static QString timeLeft(const QDateTime& until, const QDateTime& now);
};

// A window's name in help lines and full rows: "Session · 5h", "Weekly · <scope>"...
QString usageLimitLabel(const EngineUsageWindow& window);
// Its name in a compact row under its scope's heading: "5h", "Weekly", else its title.
QString usageGroupedLabel(const EngineUsageWindow& window);

// The ring's and the bars' colour: the accent below 75 %, orange to 89 %, red from 90 %.
QColor usageColor(qint64 percent, const QPalette& palette);
// The percent as a fraction of a full ring or bar, clamped to 0…1.
qreal usageFill(qint64 percent);

} // namespace mirovanti
