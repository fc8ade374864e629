#pragma once

#include <functional>

namespace mirovanti {

// SIGTERM, SIGINT and SIGHUP, delivered to the main thread's event loop
// instead of ending the process where it stands.
namespace TerminationSignals {

// Installs the handlers once and lets through the signals the entry held;
// the action runs on the main thread for each signal that arrives, with the
// signal's number.
void install(std::function<void(int)> action);

} // namespace TerminationSignals
} // namespace mirovanti
