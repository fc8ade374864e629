#pragma once

namespace mirovanti::BrainServices {

// Lets the role model reach the conversations, the control server and the
// project store, which sit above it.
void install();

} // namespace mirovanti::BrainServices
