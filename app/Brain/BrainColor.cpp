/*
 * Computes a colour for an engine and a thread kind: the engine's fixed RGB colour is converted to
 * hue, saturation and lightness, the kind's shift is added, and the result is converted to HSV for
 * QColor. The arithmetic is done here in doubles on the 0 to 1 scale, with hue in degrees until
 * the last step. Nothing is stored, so equal arguments give equal colours.
 */
#include "app/Brain/BrainColor.h"

#include <algorithm>
#include <cmath>

namespace mirovanti {

namespace {

struct KindShift {
    double hue;       // degrees
    double lightness; // of HSL
};

// The six kinds use each pairing of three hue turns (-14, 0, 14) with two lightness steps (-0.08,
// 0.08) once, so no two share a shift. A new kind needs a pair of its own to stay distinct.
KindShift kindShift(ThreadKind kind)
{
    switch (kind) {
    case ThreadKind::orchestrate: return {0, 0.08};
    case ThreadKind::research: return {14, -0.08};
    case ThreadKind::build: return {0, -0.08};
    case ThreadKind::long_: return {-14, 0.08};
    case ThreadKind::execute: return {14, 0.08};
    case ThreadKind::design: return {-14, -0.08};
    }
    return {0, 0};
}

QColor engineBase(HarnessProvider provider)
{
    switch (provider) {
    case HarnessProvider::claude: return QColor(179, 106, 255);
    case HarnessProvider::codex: return QColor(57, 217, 138);
    case HarnessProvider::gemini: return QColor(53, 184, 255);
    }
    return QColor(179, 106, 255);
}

} // namespace

QColor brainColor(HarnessProvider provider, ThreadKind kind)
{
    const QColor base = engineBase(provider);
    const double r = base.red() / 255.0;
    const double g = base.green() / 255.0;
    const double b = base.blue() / 255.0;
    const double high = std::max({r, g, b});
    const double low = std::min({r, g, b});
    const double delta = high - low;
    const double l = (high + low) / 2;
    double h = 0;
    double s = 0;
    // A grey has no hue and would divide by zero below, so both values stay 0. For claude, high is
    // 1 and low 0.416, which gives l 0.708, s 1 and h about 269.
    if (delta > 0) {
        s = delta / (1 - std::abs(2 * l - 1));
        if (high == r)
            h = 60 * std::fmod((g - b) / delta, 6.0);
        else if (high == g)
            h = 60 * ((b - r) / delta + 2);
        else
            h = 60 * ((r - g) / delta + 4);
    }
    const KindShift shift = kindShift(kind);
    double lightness = l + shift.lightness;
    double m = 0;
    // Lightness is held between 0.2 and 0.9 so that a shift cannot push a colour to black or
    // white. The value m is the smaller distance to either end, which limits how far saturation
    // can spread the channels.
    if (lightness < 0.2) {
        lightness = 0.2;
        m = 0.2;
    } else if (lightness >= 0.9) {
        lightness = 0.9;
        m = 1 - 0.9;
    } else {
        m = std::min(lightness, 1 - lightness);
    }
    // From HSL to HSV. For claude and build, lightness 0.628 and m 0.372 give brightness 1 and
    // saturation 0.744.
    const double brightness = lightness + s * m;
    const double saturation = brightness == 0 ? 0 : 2 * (1 - lightness / brightness);
    // Dropping the whole turns brings the hue into the 0 to 1 range fromHsvF needs: 364 degrees
    // becomes 4, and -30 becomes 330.
    double hue = (h + shift.hue) / 360 + 1;
    hue -= std::floor(hue);
    return QColor::fromHsvF(float(hue), float(std::clamp(saturation, 0.0, 1.0)), float(std::clamp(brightness, 0.0, 1.0)));
}

} // namespace mirovanti
