#pragma once

// What is known about an engine account's usage limits, and the probes that
// ask the engine's own program. The records' JSON is the host daemon's form
// ("/host/usage"): dates are seconds since 1970, absent optionals left out.

#include "core/Foundation/Environment.h"

#include <QDateTime>
#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <vector>

namespace mirovanti {

class JsonDecoder;
class ProjectHost;

// One limit window, such as the current session or week.
struct EngineUsageWindow {
    QString kind;  // "session", "session_scoped", "weekly_all", "weekly_scoped", "custom", …
    QString group; // "session" or "weekly"
    qint64 percent = 0;
    std::optional<QDateTime> resetsAt;
    std::optional<QString> scopeLabel; // what a scoped window counts

    // The window's identity among the windows of one reading.
    QString id() const { return kind + QLatin1Char('|') + scopeLabel.value_or(QString()); }
    // The window's name in every view.
    QString title() const;

    bool operator==(const EngineUsageWindow&) const = default;
    nlohmann::json toJson() const;
    static EngineUsageWindow fromJson(const JsonDecoder& decoder);
};

// All windows of one account, read at one moment.
struct EngineUsageReading {
    std::vector<EngineUsageWindow> windows;
    QDateTime fetchedAt;
    std::optional<QString> plan;
    std::optional<QString> note;

    bool operator==(const EngineUsageReading&) const = default;
    nlohmann::json toJson() const;
    static EngineUsageReading fromJson(const JsonDecoder& decoder);
};

// The outcome of one attempt to read the limits.
struct EngineUsageReport {
    QString status; // "ok", "signed_out", "no_cli" or "unavailable"
    std::optional<EngineUsageReading> reading; // with "ok"
    std::optional<QString> message;            // with "unavailable": why, in words

    static EngineUsageReport ok(EngineUsageReading reading) { return {QStringLiteral("ok"), std::move(reading), {}}; }
    static EngineUsageReport signedOut() { return {QStringLiteral("signed_out"), {}, {}}; }
    static EngineUsageReport noCLI() { return {QStringLiteral("no_cli"), {}, {}}; }
    static EngineUsageReport unavailable(const QString& message) { return {QStringLiteral("unavailable"), {}, message}; }
    // "needs Node.js" for node, "needs <name>" for any other program.
    static EngineUsageReport missingRuntime(const QString& name);

    bool operator==(const EngineUsageReport&) const = default;
    nlohmann::json toJson() const;
    static EngineUsageReport fromJson(const JsonDecoder& decoder);
};

// One run of an engine's program for its limits, with the account's
// environment, on the given host. Each blocks its thread until the program
// has answered and ended (the callers run them on the thread pool), turns
// every failure into a report and never throws.
namespace EngineUsageProbe {

// `claude -p /usage --output-format json`, at most 40 s.
EngineUsageReport claude(const QString& executable, const Environment& environment,
                         const std::optional<QString>& workingDirectory, ProjectHost& host);
// The rate limits through `codex app-server`, at most 25 s.
EngineUsageReport codex(const QString& executable, const Environment& environment, const QString& clientVersion,
                        ProjectHost& host);
// `agy -p /usage --output-format json`, at most 25 s.
EngineUsageReport agy(const QString& executable, const Environment& environment, ProjectHost& host);

// The three request lines the Codex probe writes: initialize, initialized
// and the rate-limit read (id 2).
QByteArray codexRequest(const QString& clientVersion);

} // namespace EngineUsageProbe
} // namespace mirovanti
