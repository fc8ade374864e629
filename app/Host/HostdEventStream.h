#pragma once

#include <mutex>

namespace mirovanti {

// The connection state of a host's event stream. Its reader sets it from its
// own thread; everyone else reads it under the stream's lock.
class HostdEventStream {
public:
    enum class State { idle, connecting, open, reconnecting };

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
    State m_state = State::idle;
};

} // namespace mirovanti
