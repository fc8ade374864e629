#pragma once

#include "tests/support/TestEnvironment.h"

#include <QAbstractAnimation>
#include <QObject>
#include <algorithm>

namespace mirovanti::test {

// Runs the event loop until no animation of `root` or under it that ends by itself
// still runs (one that loops for ever is left out): its moves and fades have ended.
inline bool waitForAnimations(const QObject& root)
{
    return waitUntil([&] {
        const auto animations = root.findChildren<QAbstractAnimation*>();
        return std::none_of(animations.begin(), animations.end(), [](const QAbstractAnimation* animation) {
            return animation->state() == QAbstractAnimation::Running && animation->totalDuration() >= 0;
        });
    });
}

} // namespace mirovanti::test
