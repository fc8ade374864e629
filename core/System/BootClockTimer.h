#pragma once

// One call after a delay counted on CLOCK_BOOTTIME, which keeps counting
// while the machine sleeps, so a wait that spans a sleep ends on time after
// the wake. On the calling thread's event loop.

#include <chrono>
#include <functional>
#include <memory>

namespace mirovanti {

// Calls `work` once, `delay` from now, unless the handle is let go first.
// Should no such timer be had, the ordinary clock counts the delay.
std::shared_ptr<void> afterOnBootClock(std::chrono::milliseconds delay, std::function<void()> work);

} // namespace mirovanti
