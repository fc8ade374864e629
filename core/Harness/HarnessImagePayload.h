#pragma once

#include <QUrl>

namespace mirovanti {

// One image of a turn, handed to the engine by its file location.
struct HarnessImagePayload {
    QUrl url;
    bool operator==(const HarnessImagePayload&) const = default;
};

} // namespace mirovanti
