#pragma once

#include <QString>

namespace mirovanti {

// One artboard of a canvas design folder, placed on the plane in points.
struct BrisentaArtboard {
    QString id; // the file name without ".tsx"
    QString file;
    QString code;
    double width = 0;
    double height = 0;
    double x = 0;
    double y = 0;

    // The file is not compared.
    bool operator==(const BrisentaArtboard& other) const
    {
        return id == other.id && code == other.code && width == other.width && height == other.height
            && x == other.x && y == other.y;
    }
};

} // namespace mirovanti
