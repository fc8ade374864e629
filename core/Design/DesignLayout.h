#pragma once

#include <QString>
#include <map>
#include <optional>

namespace mirovanti {

// A design's artboards as boards on one canvas, "layout.json" at the top of
// its root.
struct DesignLayout {
    struct Point {
        double x = 0;
        double y = 0;
        bool operator==(const Point&) const = default;
    };
    // A board's place on the canvas and, once measured, its size.
    struct Placement {
        double x = 0;
        double y = 0;
        std::optional<double> width;
        std::optional<double> height;
        bool operator==(const Placement&) const = default;
    };

    static inline const QString file = QStringLiteral("layout.json");

    int version = 1;
    double scale = 1.0;
    Point offset;
    std::map<QString, Placement> boards; // by artboard path, "artboards/<file>"

    bool operator==(const DesignLayout&) const = default;

    // None for a missing, refused or malformed file.
    static std::optional<DesignLayout> read(const QString& root);
    // Replaces "layout.json" atomically; a number that is not finite fails.
    void write(const QString& root) const;
};

} // namespace mirovanti
