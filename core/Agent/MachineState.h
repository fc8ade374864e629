#pragma once

// What the build budget is computed from, read from the kernel: memory
// pressure, the thermal state and the power profile. Where the system gives
// nothing the machine counts as unpressed, cool and on full power.

#include "core/Agent/MacLoadPolicy.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace mirovanti::MachineState {

// `root` is "/" on a running system; tests give a folder laid out like it.

// The pressure-stall figures of /proc/pressure/memory ("some avg10=..." and
// "full avg10=..."): warning while some task stalled on memory 10 % of the last
// 10 s, critical while all did; none when the text holds no figures.
std::optional<MacLoadPolicy::Memory> memoryFromPressure(const QByteArray& text);
// /proc/meminfo: warning below 10 % of memory available, critical below 5 %.
std::optional<MacLoadPolicy::Memory> memoryFromMeminfo(const QByteArray& text);
// The pressure figures, else the available memory, else normal.
MacLoadPolicy::Memory memory(const QString& root = QStringLiteral("/"));
// The share of memory in use, (MemTotal - MemAvailable) / MemTotal of
// /proc/meminfo; none when the text lacks either figure or the total is 0.
std::optional<double> memoryFractionFromMeminfo(const QByteArray& text);
// That share now, 0 when the kernel gives no figures.
double memoryFraction(const QString& root = QStringLiteral("/"));

struct ThermalZone {
    int temperature = 0; // millidegrees Celsius
    // Trip points: their type ("passive", "hot", "critical", ...) and temperature.
    std::vector<std::pair<QString, int>> trips;
};
// Serious once a zone reaches a passive trip point (the kernel throttles),
// critical once it reaches a hot or critical one.
MacLoadPolicy::Thermal thermalFromZones(const std::vector<ThermalZone>& zones);
MacLoadPolicy::Thermal thermal(const QString& root = QStringLiteral("/"));

// The platform profile is the power saver's ("low-power", or "quiet" where
// the firmware has no low-power profile).
bool lowPower(const QString& root = QStringLiteral("/"));

} // namespace mirovanti::MachineState
