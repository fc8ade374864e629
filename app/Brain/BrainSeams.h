#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QString>
#include <functional>

namespace mirovanti {

// How far each pixel of a region's picture lies inside its outline, in thirds
// of a pixel (255 for 85 pixels or more); the picture's border counts as
// outside, so a region cut by the border still gets a seam there.
struct BrainDistanceField {
    int width = 0;
    int height = 0;
    QByteArray d; // width × height bytes, rows top first

    bool operator==(const BrainDistanceField&) const = default;
};

BrainDistanceField brainDistanceField(const QImage& texture);

// A seam width in quarter pixels, at least 2, so sizes close together share an image.
int brainSeamQuarters(double pixels);
QString brainSeamKey(const QString& id, double pixels);

// The dark band along the inside of a region's outline, `width` pixels at full
// strength and fading out over one more.
QImage brainSeamImage(const BrainDistanceField& field, double width);

// The seam images of the regions, made once per region and quarter-pixel width
// step and kept.
class BrainSeams {
public:
    // The region's picture by id; a null image when there is none.
    using TextureLookup = std::function<QImage(const QString& id)>;
    explicit BrainSeams(TextureLookup textures) : m_textures(std::move(textures)) {}

    const QImage& image(const QString& id, double pixels);
    const BrainDistanceField& distance(const QString& id);
    int imageCount() const { return int(m_images.size()); }

private:
    TextureLookup m_textures;
    QHash<QString, BrainDistanceField> m_distances;
    QHash<QString, QImage> m_images;
};

} // namespace mirovanti
