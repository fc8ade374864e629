#pragma once

#include <QRect>
#include <functional>
#include <vector>

namespace mirovanti {

// Strips of the desktop that tell when the pointer comes into them, whatever
// application is in front. Watching stops with the object.
class EdgeTrigger {
public:
    virtual ~EdgeTrigger() = default;
    // Replaces the strips watched, in screen coordinates.
    virtual void watch(const std::vector<QRect>& zones) = 0;
    // Puts the strips above windows that came up since.
    virtual void raise() = 0;

    // The pointer came into a strip or moved inside one.
    std::function<void()> entered;
};

} // namespace mirovanti
