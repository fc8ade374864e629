/*
 * Decides whether a drop may assign a role on the map. A tile is marked with a dynamic property,
 * and a drop passes only if its source carries that mark.
 */
#include "app/Views/Brain/BrainRoleDrag.h"

#include "app/Engines/BrainModel.h"

#include <QDropEvent>
#include <QMimeData>
#include <QVariant>
#include <optional>

namespace mirovanti {

namespace {

constexpr char libraryTileProperty[] = "mirovantiBrainLibraryTile";

// The outer optional tells no override from an override that names a null source.
std::optional<const QObject*>& sourceOverride()
{
    static std::optional<const QObject*> source;
    return source;
}

} // namespace

void markBrainLibraryTile(QObject* tile)
{
    tile->setProperty(libraryTileProperty, true);
}

bool isBrainLibraryTile(const QObject* source)
{
    return source && source->property(libraryTileProperty).toBool();
}

const QObject* brainDragSource(const QDropEvent& event)
{
    return sourceOverride() ? *sourceOverride() : event.source();
}

BrainDragSourceOverride::BrainDragSourceOverride(const QObject* source)
{
    sourceOverride() = source;
}

BrainDragSourceOverride::~BrainDragSourceOverride()
{
    sourceOverride().reset();
}

bool takesBrainRoleDrag(const QDropEvent& event, const BrainModel& model)
{
    // selected() is tested before it is dereferenced for the engine check, so the order matters.
    return isBrainLibraryTile(brainDragSource(event)) && event.mimeData() && event.mimeData()->hasText() && model.selected()
        && model.isEnabled(model.selected()->provider);
}

} // namespace mirovanti
