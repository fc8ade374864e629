#pragma once

namespace mirovanti {

// Opt-in sharing of usage events.
class UsageSync {
public:
    static UsageSync& shared();
    // Starts sharing: a sync now and then periodically.
    void start();

private:
    UsageSync() = default;
};

} // namespace mirovanti
