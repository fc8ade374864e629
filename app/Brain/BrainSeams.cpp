/*
 * Makes the dark seam along a region's inner edge in two steps: a distance field from the
 * picture's alpha, then an image that shades pixels by their distance. The field does not depend
 * on the seam width, so BrainSeams keeps one per region and reuses it for each width. Images are
 * kept under the region's id and the width rounded to quarter pixels.
 */
#include "app/Brain/BrainSeams.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace mirovanti {

namespace {

// Past 85 pixels every distance is the same, so wider seams are all one image.
constexpr int widestSeamQuarters = 4 * 86;

} // namespace

// Measures distance in two sweeps with steps of 3 to a side neighbour and 4 to a diagonal one,
// close to 3 times the true 1 and 1.41. Going inwards from a straight edge, pixels get 3, 6, 9 and
// so on.
BrainDistanceField brainDistanceField(const QImage& texture)
{
    const QImage image = texture.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const int width = image.width();
    const int height = image.height();
    std::vector<int> grid(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        const uchar* row = image.constScanLine(y);
        // Pixels at least about half opaque count as inside and start at 255, the largest value;
        // the sweeps only lower it.
        for (int x = 0; x < width; ++x)
            grid[std::size_t(y) * width + x] = row[4 * x + 3] >= 128 ? 255 : 0;
    }
    const auto at = [&](int x, int y) {
        return x < 0 || y < 0 || x >= width || y >= height ? 0 : grid[std::size_t(y) * width + x];
    };
    // This sweep must run left to right and downwards, since it reads the neighbours to the left
    // and above after they were lowered.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int& cell = grid[std::size_t(y) * width + x];
            if (cell > 0)
                cell = std::min({cell, at(x - 1, y) + 3, at(x - 1, y - 1) + 4, at(x, y - 1) + 3, at(x + 1, y - 1) + 4});
        }
    // The mirror sweep brings in distances from the right and below. It builds on the first, so a
    // cell ends with the smaller of both.
    for (int y = height - 1; y >= 0; --y)
        for (int x = width - 1; x >= 0; --x) {
            int& cell = grid[std::size_t(y) * width + x];
            if (cell > 0)
                cell = std::min({cell, at(x + 1, y) + 3, at(x + 1, y + 1) + 4, at(x, y + 1) + 3, at(x - 1, y + 1) + 4});
        }
    BrainDistanceField field {width, height, QByteArray(qsizetype(grid.size()), '\0')};
    for (std::size_t i = 0; i < grid.size(); ++i)
        field.d[qsizetype(i)] = char(std::min(grid[i], 255));
    return field;
}

int brainSeamQuarters(double pixels)
{
    const double quarters = std::round(pixels * 4);
    // Tested before the clamp, because NaN would pass through it and has no int value. A width of
    // 1.3 gives 5 quarters, that is 1.25 pixels.
    return int(std::clamp(std::isfinite(quarters) ? quarters : 2.0, 2.0, double(widestSeamQuarters)));
}

QString brainSeamKey(const QString& id, double pixels)
{
    return id + QLatin1Char('-') + QString::number(brainSeamQuarters(pixels));
}

QImage brainSeamImage(const BrainDistanceField& field, double width)
{
    QImage image(field.width, field.height, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::transparent);
    for (int y = 0; y < field.height; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < field.width; ++x) {
            // Read as unsigned, or distances above 127 would come out negative where char is
            // signed.
            const int d = uchar(field.d[qsizetype(y) * field.width + x]);
            if (d == 0)
                continue;
            // At width 1.25 the first pixel (d 3) is fully covered, the second (d 6) gets 0.25 and
            // the third nothing.
            const double coverage = std::min(1.0, width + 1 - d / 3.0);
            if (coverage <= 0)
                continue;
            // The format is premultiplied, so the colour is scaled by the coverage along with the
            // alpha.
            row[4 * x] = uchar(255 * coverage * 0.07);
            row[4 * x + 1] = uchar(255 * coverage * 0.075);
            row[4 * x + 2] = uchar(255 * coverage * 0.08);
            row[4 * x + 3] = uchar(255 * coverage);
        }
    }
    return image;
}

const BrainDistanceField& BrainSeams::distance(const QString& id)
{
    auto found = m_distances.find(id);
    // An unknown id gives a null picture, and its empty field is kept too, so textures must be in
    // place before the first request.
    if (found == m_distances.end())
        found = m_distances.insert(id, brainDistanceField(m_textures(id)));
    return *found;
}

const QImage& BrainSeams::image(const QString& id, double pixels)
{
    const QString key = brainSeamKey(id, pixels);
    auto found = m_images.find(key);
    // Drawn at the rounded width, not the one asked for, so the image under a key does not depend
    // on who asked first. The returned reference may go stale when a later call inserts another
    // image.
    if (found == m_images.end())
        found = m_images.insert(key, brainSeamImage(distance(id), brainSeamQuarters(pixels) / 4.0));
    return *found;
}

} // namespace mirovanti
