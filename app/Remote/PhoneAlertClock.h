#pragma once

// The clock the phone alerts and the ntfy flush wait on: monotonic
// milliseconds, and a wake-up after a while on the same clock. Tests put in
// one they move by hand.

#include <QtGlobal>
#include <functional>

namespace mirovanti {

struct PhoneAlertClock {
    std::function<qint64()> now;
    std::function<void(qint64 ms, std::function<void()> wake)> wakeAfter;

    // A precise timer on the main thread.
    static PhoneAlertClock monotonic();
};

} // namespace mirovanti
