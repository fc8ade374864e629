#pragma once

// What is known about an engine account's usage limits, and the probes that
// ask the engine's own program.

#include "Foundation/Environment.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

namespace mirovanti {

class ProjectHost;

// One limit window, such as the current session or week.
struct EngineUsageWindow {
    QString kind;  // "session", "weekly_all", "weekly_scoped", …
    QString group; // "session" or "weekly"
    qint64 percent = 0;
    std::optional<QDateTime> resetsAt;
    std::optional<QString> scopeLabel;

    // The window's identity among the windows of one reading.
    QString id() const { return kind + QLatin1Char('|') + scopeLabel.value_or(QString()); }
    bool operator==(const EngineUsageWindow&) const = default;
};

// All windows of one account, read at one moment.
struct EngineUsageReading {
    std::vector<EngineUsageWindow> windows;
    QDateTime fetchedAt;
    std::optional<QString> plan;
    std::optional<QString> note;
    bool operator==(const EngineUsageReading&) const = default;
};

// The outcome of one attempt to read the limits.
struct EngineUsageReport {
    QString status; // "ok", "signed_out", "no_cli" or "unavailable"
    std::optional<EngineUsageReading> reading;
    std::optional<QString> message;

    static EngineUsageReport ok(EngineUsageReading reading) { return {QStringLiteral("ok"), std::move(reading), {}}; }
    static EngineUsageReport signedOut() { return {QStringLiteral("signed_out"), {}, {}}; }
    static EngineUsageReport noCLI() { return {QStringLiteral("no_cli"), {}, {}}; }
    static EngineUsageReport unavailable(const QString& message) { return {QStringLiteral("unavailable"), {}, message}; }
    bool operator==(const EngineUsageReport&) const = default;
};

// One run of an engine's program for its limits. Blocks the calling thread;
// never throws. The engines' answers are not read yet: a program that is
// missing reports "no_cli", any other reports the limits unavailable.
namespace EngineUsageProbe {

EngineUsageReport claude(const QString& executable, const Environment& environment,
                         const std::optional<QString>& workingDirectory, ProjectHost& host);
EngineUsageReport codex(const QString& executable, const Environment& environment, const QString& clientVersion,
                        ProjectHost& host);
EngineUsageReport agy(const QString& executable, const Environment& environment, ProjectHost& host);

} // namespace EngineUsageProbe
} // namespace mirovanti
