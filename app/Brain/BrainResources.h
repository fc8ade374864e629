#pragma once

#include "app/Brain/BrainGeometry.h"
#include "app/Brain/BrainSeams.h"

#include <QHash>
#include <QImage>
#include <memory>

namespace mirovanti {

// A fully opaque, un-premultiplied copy of a region picture: transparent
// pixels become opaque black.
QImage brainOpaqueCopy(const QImage& texture);

// The brain picture as it ships: the regions with their pictures, and their
// seams. A region whose entry or picture is missing or unreadable is left
// out (its card and assignment still work) and named in one log line
// "Mirovanti: brain resources unreadable: …".
class BrainResources {
public:
    // The regions.json and <kind>@2x.png of a folder.
    static std::shared_ptr<const BrainResources> load(const QString& folder);
    // The packaged ones under ":/resources/brain", loaded on first use.
    static std::shared_ptr<const BrainResources> shared();

    const BrainGeometry& geometry() const { return m_geometry; }
    // A region's picture and its opaque twin; null images when absent.
    QImage texture(const QString& id) const { return m_textures.value(id); }
    QImage opaqueTexture(const QString& id) const { return m_opaqueTextures.value(id); }
    BrainSeams& seams() const { return m_seams; }
    // What was wrong at loading; empty when everything was there.
    const QStringList& problems() const { return m_problems; }

private:
    BrainResources();

    BrainGeometry m_geometry;
    QHash<QString, QImage> m_textures;
    QHash<QString, QImage> m_opaqueTextures;
    QStringList m_problems;
    // Seam images are made on demand by view code on the main thread.
    mutable BrainSeams m_seams;
};

} // namespace mirovanti
