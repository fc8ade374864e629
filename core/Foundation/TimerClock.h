#pragma once

// Time for a service with timers: what time it is, and one call after a
// delay. The application runs on the wall clock and Qt's timers; tests step
// a clock of their own by hand.

#include <QDateTime>
#include <chrono>
#include <functional>
#include <memory>

namespace mirovanti {

struct TimerClock {
    std::function<QDateTime()> now;
    // Calls `work` once, `delay` from now, on the calling thread, unless the
    // handle given back is let go first.
    std::function<std::shared_ptr<void>(std::chrono::milliseconds delay, std::function<void()> work)> after;

    static TimerClock system();
};

} // namespace mirovanti
