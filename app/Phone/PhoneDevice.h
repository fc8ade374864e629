#pragma once

#include <QString>
#include <vector>

namespace mirovanti {

// A phone the preview lays its page out for, in points.
struct PhoneDevice {
    enum class Cutout { island, notch, none };

    QString id;
    QString name;
    double width = 0;
    double height = 0;
    double screenCorner = 0;
    double bezel = 0;
    Cutout cutout = Cutout::none;
    // The status bar's and the home strip's heights.
    double safeTop = 0;
    double safeBottom = 0;

    bool operator==(const PhoneDevice&) const = default;

    static const std::vector<PhoneDevice>& all();
    // The first device when the id matches none.
    static const PhoneDevice& named(const QString& id);
};

} // namespace mirovanti
