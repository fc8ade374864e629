#pragma once

class QDropEvent;
class QObject;

namespace mirovanti {

class BrainModel;

// A role is dragged onto the map only from a tile of the models library in
// this process: the library marks its tiles, and the map and the cards take
// a drag only from a marked source.
void markBrainLibraryTile(QObject* tile);
bool isBrainLibraryTile(const QObject* source);

// Where a drop comes from: the drag's source in this process, none for a drag
// from another application. A platform without drag and drop of its own (the
// offscreen one of the tests) has no source; tests name it with the override.
const QObject* brainDragSource(const QDropEvent& event);
class BrainDragSourceOverride {
public:
    explicit BrainDragSourceOverride(const QObject* source);
    ~BrainDragSourceOverride();
    BrainDragSourceOverride(const BrainDragSourceOverride&) = delete;
    BrainDragSourceOverride& operator=(const BrainDragSourceOverride&) = delete;
};

// A drag the map or a card may take: text from a library tile while a role is
// selected whose engine is on for the project.
bool takesBrainRoleDrag(const QDropEvent& event, const BrainModel& model);

} // namespace mirovanti
