#pragma once

namespace mirovanti {

// Replaces the broker's environment hooks with the application's own.
void installAppHooks();

} // namespace mirovanti
