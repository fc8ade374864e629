#pragma once

// Puts a host client's event stream where a test needs it, through its fake
// daemon: open (the daemon greets it), or dropped and waiting to reconnect
// for as long as the test wants. The back-off waits are recorded, not slept.

#include "app/Host/HostdEventStream.h"
#include "tests/support/FakeHostDaemon.h"
#include "tests/support/TestEnvironment.h"

#include <memory>
#include <vector>

namespace mirovanti::test {

class EventStreamSwitch {
public:
    EventStreamSwitch(HostdEventStream& stream, FakeHostDaemon& daemon)
        : m_stream(stream)
        , m_daemon(daemon)
    {
        m_stream.setWaiter([held = m_held](int seconds, std::function<void()> resume) {
            held->waits.push_back(seconds);
            held->resumes.push_back(std::move(resume));
        });
    }

    // The daemon greets; a stopped stream starts, a waiting one reconnects.
    bool open()
    {
        m_daemon.greetEvents();
        if (m_stream.state().phase == HostdEventStream::Phase::idle)
            m_stream.start();
        resume();
        return waitUntil([&] { return m_stream.state().phase == HostdEventStream::Phase::open; });
    }
    // The daemon ends the connection; the stream waits until open().
    bool drop()
    {
        m_daemon.dropEvents();
        return waitUntil([&] { return m_stream.state().phase == HostdEventStream::Phase::reconnecting; });
    }
    // Ends the waits so far: the stream tries again.
    void resume()
    {
        auto resumes = std::exchange(m_held->resumes, {});
        for (const auto& resume : resumes)
            resume();
    }
    const std::vector<int>& waits() const { return m_held->waits; }
    int heldWaits() const { return int(m_held->resumes.size()); }

private:
    struct Held {
        std::vector<int> waits;
        std::vector<std::function<void()>> resumes;
    };
    HostdEventStream& m_stream;
    FakeHostDaemon& m_daemon;
    std::shared_ptr<Held> m_held = std::make_shared<Held>();
};

} // namespace mirovanti::test
