#pragma once

#include "core/Agent/MacLoadPolicy.h"

#include <QColor>
#include <QString>
#include <cstdint>
#include <optional>

class QPalette;

namespace mirovanti {

// The colours the statistics speak in. `accent` is the brand's, `secondary` and
// `tertiary` the label colours of the palette.
enum class StatsColor { green, yellow, orange, red, accent, secondary, tertiary };
QColor statsColor(StatsColor color, const QPalette& palette);

// The texts and colours of the full readout. Byte sizes are binary (2^30 and
// 2^20 bytes) though they read GB and MB.
namespace ReadoutFormat {
QString percent(double fraction); // 0.456 → "46%"
QString bytes(uint64_t count); // "16 GB", "1.5 GB", "512 MB"
QString rate(double bytesPerSecond); // "1.0 MB/s", "3 KB/s", "0"
// "54% · 2h05" while discharging with a known time left, else "54%".
QString batteryText(double level, bool charging, std::optional<int> minutesRemaining);
QString uptimeText(double seconds); // "5h 7m", "3d 4h"
QString temperature(double celsius); // "63°C"
// Green below 0.6, orange below 0.85, red from there (and for a value that is not a number).
StatsColor usage(double fraction);
// The thermal state's colour, or by the temperature while the state is nominal.
StatsColor thermal(MacLoadPolicy::Thermal state, std::optional<double> celsius);
// "warm", "hot", "throttling"; empty while nominal.
QString thermalWord(MacLoadPolicy::Thermal state);
} // namespace ReadoutFormat

// The texts and colours of the rail's compact readout, whose bands are 0.7 and 0.9.
namespace RailFormat {
QString percent(double fraction); // clamped to 0...1: "0%" to "100%"
QString gigabytes(uint64_t bytes); // "7.3G", "16G"
QString temperature(double celsius); // "63°"
// 40 °C is 0, 90 °C is 1.
double temperatureFraction(double celsius);
// A chip's: red from 0.9, orange from 0.7, else the accent.
StatsColor chip(double fraction);
// A meter's and the figure's: red from 0.9, orange from 0.7, else green.
StatsColor meter(double fraction);
} // namespace RailFormat

} // namespace mirovanti
