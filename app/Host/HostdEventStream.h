#pragma once

#include <mutex>

namespace mirovanti {

// The host's event stream, as far as the app reads it yet: the state of its
// connection, which any thread may read.
class HostdEventStream {
public:
    enum class Phase { idle, connecting, open, reconnecting };
    struct State {
        Phase phase = Phase::idle;
        int attempt = 0; // of reconnecting
        bool operator==(const State&) const = default;
    };

    State state() const
    {
        std::lock_guard guard(m_lock);
        return m_state;
    }
    void setState(State state)
    {
        std::lock_guard guard(m_lock);
        m_state = state;
    }

private:
    mutable std::mutex m_lock;
    State m_state;
};

} // namespace mirovanti
