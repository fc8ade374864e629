#pragma once

#include <QByteArray>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace mirovanti {

// Reads one pipe on a thread of its own ("localhost-pipe-" and the descriptor)
// and hands over each chunk as read. Once the writing process has ended it is
// given a drain deadline, so an output that a grandchild keeps open does not
// hold it forever. It closes the descriptor when it stops.
class LocalPipeReader {
public:
    using Clock = std::chrono::steady_clock;

    // onData runs on the reader's thread once per chunk, in order; onEnd once
    // after the last. Throws HostError when no thread can be started (the
    // descriptor is closed then).
    static std::shared_ptr<LocalPipeReader> start(
        int fd, std::function<void(const QByteArray&)> onData, std::function<void()> onEnd);

    // Stops reading at this time at the latest, with what the pipe holds by
    // then; an earlier deadline stays.
    void setDeadline(Clock::time_point deadline);
    // Blocks until the reader has stopped.
    void waitEnded();

private:
    LocalPipeReader(int fd, std::function<void(const QByteArray&)> onData, std::function<void()> onEnd);
    void run();
    // Reads the bytes already in the pipe, and no more.
    void takeWaiting(QByteArray& buffer);

    const int m_fd;
    const std::function<void(const QByteArray&)> m_onData;
    const std::function<void()> m_onEnd;
    std::mutex m_lock;
    std::optional<Clock::time_point> m_deadline;
    bool m_ended = false;
    std::condition_variable m_endedChanged;
};

} // namespace mirovanti
