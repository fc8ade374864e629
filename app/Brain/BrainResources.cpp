/*
 * Loads the region list and a picture per region from a folder, and makes an opaque twin of each
 * picture. Loading does not stop at a fault: it adds a line to the problem list, leaves the
 * affected region out and logs all the lines together at the end. The finished object is handed
 * out as const, and only its seam cache still changes afterwards.
 */
#include "app/Brain/BrainResources.h"

#include "app/Style/AppResources.h"

#include <QFile>

namespace mirovanti {

QImage brainOpaqueCopy(const QImage& texture)
{
    // Premultiplied bytes in a known order let the loop divide the alpha back out. Writing through
    // scanLine detaches the image, so the caller's texture keeps its pixels.
    QImage image = texture.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            uchar* pixel = row + 4 * x;
            const int alpha = pixel[3];
            // A stored 64 at alpha 128 becomes 127. Alpha 0 would divide by zero; such a pixel is
            // already black when premultiplied.
            if (alpha != 0)
                for (int c = 0; c < 3; ++c)
                    pixel[c] = uchar(std::min(255, pixel[c] * 255 / alpha));
            pixel[3] = 255;
        }
    }
    // Every pixel is opaque, so the bytes read the same un-premultiplied.
    image.reinterpretAsFormat(QImage::Format_RGBX8888);
    return image;
}

// The lookup holds this object's address and runs only when a seam is asked for, after load() has
// filled the textures. The object must therefore stay where it was made.
BrainResources::BrainResources() : m_seams([this](const QString& id) { return texture(id); }) {}

std::shared_ptr<const BrainResources> BrainResources::load(const QString& folder)
{
    std::shared_ptr<BrainResources> resources(new BrainResources);
    QFile file(folder + QStringLiteral("/regions.json"));
    std::vector<BrainRegion> regions;
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        regions = BrainGeometry::fromJson(bytes, resources->m_problems).regions();
    } else {
        resources->m_problems << QStringLiteral("regions.json: %1").arg(file.errorString());
    }

    // Works on a copy, taken before the loop below moves the regions out. When the file cannot be
    // read, each kind is reported here as well.
    const BrainGeometry decoded(regions);
    for (const auto& [kind, name] : EnumNames<ThreadKind>::table)
        if (!decoded.region(kind))
            resources->m_problems << QStringLiteral("no region for %1").arg(QLatin1String(name));

    std::vector<BrainRegion> drawn;
    for (BrainRegion& region : regions) {
        const QString id = region.id();
        // Two entries of one kind share one loaded picture, and both are kept.
        if (!resources->m_textures.contains(id)) {
            const QImage texture(folder + QLatin1Char('/') + id + QStringLiteral("@2x.png"));
            if (texture.isNull()) {
                resources->m_problems << QStringLiteral("%1@2x.png cannot be read").arg(id);
                continue;
            }
            resources->m_textures.insert(id, texture);
            resources->m_opaqueTextures.insert(id, brainOpaqueCopy(texture));
        }
        drawn.push_back(std::move(region));
    }
    // Set only now, so the geometry holds just the regions whose picture was read.
    resources->m_geometry = BrainGeometry(std::move(drawn));
    if (!resources->m_problems.isEmpty())
        qWarning("Mirovanti: brain resources unreadable: %s", qUtf8Printable(resources->m_problems.join(QStringLiteral("; "))));
    return resources;
}

std::shared_ptr<const BrainResources> BrainResources::shared()
{
    // Loaded once for the whole run: a load with problems is kept too and not tried again.
    static const std::shared_ptr<const BrainResources> resources =
        load(AppResources::bundle + QStringLiteral("/brain"));
    return resources;
}

} // namespace mirovanti
