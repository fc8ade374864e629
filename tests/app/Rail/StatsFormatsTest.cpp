// The statistics' texts and colour bands: the full readout's binary sizes,
// rates, battery and uptime, and the rail's compact figures.

#include "app/Views/SystemStats/StatsFormats.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace mirovanti;
using namespace mirovanti::test;

namespace {

// Pins the texts and colours chosen by two sets of static functions, one for the full readout and
// one for the rail. There is no fixture and no shared state: tables pair an input with the
// expected result and a loop feeds them to the function under test. Many inputs sit right at or
// just below a limit, so a moved threshold or a changed rounding shows up. The two size constants
// are doubles so that fractional amounts can be written, and the products are cast to whole bytes
// at the call.
constexpr double statsGib = 1073741824.0;
constexpr double statsMib = 1048576.0;

} // namespace

TEST(StatsFormatsTest, TheReadoutsTexts)
{
    EXPECT_EQ(ReadoutFormat::percent(0.456), QStringLiteral("46%"));
    // 12.5 goes up to 13; rounding halves to the even number would give 12.
    EXPECT_EQ(ReadoutFormat::percent(0.125), QStringLiteral("13%"));
    EXPECT_EQ(ReadoutFormat::percent(0), QStringLiteral("0%"));

    // The unit and the number of decimals are chosen before rounding. 9.99 GB is below 10, so it
    // keeps one decimal and reads 10.0, while an exact 10 has none. 1023.9 MB is still below one
    // GB, so it stays in MB and rounds to 1024.
    const std::pair<double, const char*> sizes[] = {
        { 16 * statsGib, "16 GB" },
        { 10 * statsGib, "10 GB" },
        { 1 * statsGib, "1.0 GB" },
        { 1.5 * statsGib, "1.5 GB" },
        { 9.99 * statsGib, "10.0 GB" },
        { 512 * statsMib, "512 MB" },
        { 1023.9 * statsMib, "1024 MB" },
        { 0, "0 MB" },
    };
    for (const auto& [count, text] : sizes)
        EXPECT_EQ(ReadoutFormat::bytes(uint64_t(count)), QString::fromUtf8(text)) << text;

    // Anything under 1024 bytes a second is a bare 0 without a unit. 1048575 is one byte short of
    // the MB step, so it is shown in KB, where 1023.999 rounds to 1024.
    const std::pair<double, const char*> rates[] = {
        { 1023, "0" },
        { 1024, "1 KB/s" },
        { 1048575, "1024 KB/s" },
        { 1048576, "1.0 MB/s" },
        { 0, "0" },
    };
    for (const auto& [rate, text] : rates)
        EXPECT_EQ(ReadoutFormat::rate(rate), QString::fromUtf8(text)) << text;

    // Parts are cut off, not rounded: 59 seconds are 0 minutes. 18420 s is 5 * 3600 + 420, so 5h
    // 7m. From one day on the minutes give way to days: 273600 s is 3 * 86400 + 14400, so 3d 4h.
    const std::pair<double, const char*> uptimes[] = {
        { 59, "0h 0m" },
        { 18420, "5h 7m" },
        { 86399, "23h 59m" },
        { 86400, "1d 0h" },
        { 273600, "3d 4h" },
    };
    for (const auto& [seconds, text] : uptimes)
        EXPECT_EQ(ReadoutFormat::uptimeText(seconds), QString::fromUtf8(text)) << text;

    // 125 minutes are 2 hours and 5, with the minutes padded to two digits. The time appears only
    // when the battery is discharging and an estimate exists.
    EXPECT_EQ(ReadoutFormat::batteryText(0.54, false, 125), QStringLiteral("54% · 2h05"));
    EXPECT_EQ(ReadoutFormat::batteryText(0.54, false, 5), QStringLiteral("54% · 0h05"));
    EXPECT_EQ(ReadoutFormat::batteryText(0.54, true, 125), QStringLiteral("54%"));
    EXPECT_EQ(ReadoutFormat::batteryText(0.54, false, std::nullopt), QStringLiteral("54%"));
    EXPECT_EQ(ReadoutFormat::temperature(62.4), QStringLiteral("62°C"));
}

TEST(StatsFormatsTest, TheRailsFigures)
{
    // The rail also drops the decimal from 10 up, judged before rounding: 9.96 gives 10.0G. 10.5
    // gives 11G, so halves go up here too.
    const std::pair<double, const char*> memory[] = {
        { 9.96 * statsGib, "10.0G" },
        { 10 * statsGib, "10G" },
        { 10.5 * statsGib, "11G" },
        { 7.3 * statsGib, "7.3G" },
        { 16 * statsGib, "16G" },
    };
    for (const auto& [bytes, text] : memory)
        EXPECT_EQ(RailFormat::gigabytes(uint64_t(bytes)), QString::fromUtf8(text)) << text;
    EXPECT_EQ(RailFormat::temperature(62.5), QStringLiteral("63°"));
    EXPECT_EQ(RailFormat::temperature(62.4), QStringLiteral("62°"));
    // The chips never read past 100% nor below 0%.
    EXPECT_EQ(RailFormat::percent(1.04), QStringLiteral("100%"));
    EXPECT_EQ(RailFormat::percent(-0.2), QStringLiteral("0%"));
    EXPECT_EQ(RailFormat::percent(0.42), QStringLiteral("42%"));
    // These are the ends of the rail's temperature scale, 40 °C for empty and 90 °C for full.
    EXPECT_DOUBLE_EQ(RailFormat::temperatureFraction(40), 0);
    EXPECT_DOUBLE_EQ(RailFormat::temperatureFraction(90), 1);
}

TEST(StatsFormatsTest, TheColourBands)
{
    using Thermal = MacLoadPolicy::Thermal;
    // Both limits belong to the higher band: 0.6 is already orange and 0.85 already red. A NaN
    // compares false with every limit, so it is red only as long as the code asks whether the
    // value is below a limit and leaves red as the remainder.
    const std::pair<double, StatsColor> usage[] = {
        { 0.59, StatsColor::green },
        { 0.6, StatsColor::orange },
        { 0.849, StatsColor::orange },
        { 0.85, StatsColor::red },
        { std::nan(""), StatsColor::red },
    };
    for (const auto& [fraction, color] : usage)
        EXPECT_EQ(ReadoutFormat::usage(fraction), color) << fraction;
    // Chips and meters share the limits 0.7 and 0.9 but differ below them: a calm chip takes the
    // accent colour, a calm meter green.
    const std::pair<double, StatsColor> chips[] = {
        { 0.69, StatsColor::accent },
        { 0.7, StatsColor::orange },
        { 0.9, StatsColor::red },
    };
    for (const auto& [fraction, color] : chips)
        EXPECT_EQ(RailFormat::chip(fraction), color) << fraction;
    const std::pair<double, StatsColor> meters[] = {
        { 0.69, StatsColor::green },
        { 0.7, StatsColor::orange },
        { 0.9, StatsColor::red },
        { 1.04, StatsColor::red },
    };
    for (const auto& [fraction, color] : meters)
        EXPECT_EQ(RailFormat::meter(fraction), color) << fraction;
    // The rail's temperature: orange at 80 °C, red at 85 °C.
    EXPECT_EQ(RailFormat::chip(RailFormat::temperatureFraction(80)), StatsColor::orange);
    // On a straight scale from 40 to 90, 85 lies at 45 / 50 = 0.9, exactly on the red limit, so
    // this also guards against a fraction that lands just under it.
    EXPECT_EQ(RailFormat::chip(RailFormat::temperatureFraction(85)), StatsColor::red);
    EXPECT_EQ(RailFormat::meter(RailFormat::temperatureFraction(80)), StatsColor::orange);
    EXPECT_EQ(RailFormat::meter(RailFormat::temperatureFraction(85)), StatsColor::red);

    // In the nominal state the temperature decides, with limits at 70 and 90, and no reading gives
    // the neutral colour. Any other state sets the colour itself: serious is orange even at 30 °C.
    const std::tuple<Thermal, std::optional<double>, StatsColor, const char*> thermal[] = {
        { Thermal::nominal, std::nullopt, StatsColor::secondary, "" },
        { Thermal::nominal, 69.9, StatsColor::green, "" },
        { Thermal::nominal, 70, StatsColor::orange, "" },
        { Thermal::nominal, 90, StatsColor::red, "" },
        { Thermal::fair, 50, StatsColor::yellow, "warm" },
        { Thermal::serious, 30, StatsColor::orange, "hot" },
        { Thermal::critical, 30, StatsColor::red, "throttling" },
    };
    for (const auto& [state, celsius, color, word] : thermal) {
        EXPECT_EQ(ReadoutFormat::thermal(state, celsius), color) << word;
        EXPECT_EQ(ReadoutFormat::thermalWord(state), QString::fromUtf8(word));
    }
}
