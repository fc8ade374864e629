/*
 * Turns the report of a usage probe into a state, settles which of two states stays, and derives
 * from a state the message, the fullest window and the fetch time. `from` makes a state and
 * `settled` picks between the current and an incoming one; neither stores anything, so the caller
 * has to keep what they return. The queries read `reading` only when the kind is loaded.
 */
#include "app/Models/EngineUsageState.h"

#include "core/Foundation/RelativeDate.h"
#include "core/Foundation/SupportFiles.h"
#include "core/Models/AppPaths.h"

#include <QDir>
#include <cstdlib>

namespace mirovanti {

// An "ok" report without a reading is not loaded: like a status not named here, it falls through
// to the last line and becomes unavailable, with the report's message or an empty text.
EngineUsageState EngineUsageState::from(const EngineUsageReport& report)
{
    if (report.status == QLatin1String("ok") && report.reading)
        return loaded(*report.reading);
    if (report.status == QLatin1String("signed_out"))
        return {Kind::signedOut};
    if (report.status == QLatin1String("no_cli"))
        return {Kind::noCLI};
    return unavailable(report.message.value_or(QString()));
}

EngineUsageState EngineUsageState::settled(const std::optional<EngineUsageState>& current,
                                           const EngineUsageState& incoming)
{
    const bool unread = incoming.kind == Kind::unavailable || incoming.kind == Kind::noCLI
        || incoming.kind == Kind::needsHostUpdate;
    // Only a loaded state is held. Limits at 40 % outlast a noCLI result, but give way to
    // signedOut, unknown or loading; a current signedOut gives way even to unavailable.
    if (current && current->kind == Kind::loaded && unread)
        return *current;
    return incoming;
}

std::optional<QString> EngineUsageState::message() const
{
    // `detail` is left out of the text. There is no default label, so a compiler that checks enum
    // switches can point out a kind added later.
    switch (kind) {
    case Kind::unavailable:
        return QStringLiteral("Usage limits unavailable");
    case Kind::signedOut:
        return QStringLiteral("Not signed in");
    case Kind::noCLI:
        return QStringLiteral("CLI not found");
    case Kind::needsHostUpdate:
        return QStringLiteral("Update mirovanti-hostd on this server to see usage limits");
    case Kind::loaded:
    case Kind::unknown:
    case Kind::loading:
        break;
    }
    return std::nullopt;
}

std::optional<EngineUsageWindow> EngineUsageState::headline() const
{
    if (kind != Kind::loaded || !reading)
        return std::nullopt;
    const EngineUsageWindow* fullest = nullptr;
    // The comparison is strict, so of windows at 40, 75 and 75 percent the second is taken. A
    // reading without windows leaves the pointer null and gives none.
    for (const EngineUsageWindow& window : reading->windows)
        if (!fullest || window.percent > fullest->percent)
            fullest = &window;
    return fullest ? std::optional(*fullest) : std::nullopt;
}

std::optional<QDateTime> EngineUsageState::fetchedAt() const
{
    if (kind != Kind::loaded || !reading)
        return std::nullopt;
    return reading->fetchedAt;
}

QString EngineUsageState::claudeProbeDirectory()
{
    const QString folder = AppPaths::support(QStringLiteral("usage-probe"), true);
    makeSupportFolder(folder);
    return folder;
}

std::optional<QString> resetText(const EngineUsageWindow& window, const QDateTime& now)
{
    if (!window.resetsAt)
        return std::nullopt;
    return QStringLiteral("resets ") + abbreviatedRelativeDate(*window.resetsAt, now);
}

} // namespace mirovanti
