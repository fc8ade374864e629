#pragma once

// Drains a pseudo-terminal on a thread of its own, so the program writing to
// it never waits while the screen takes in what was read before: reads land
// in place in large chunks that the session's thread takes whole. Past a
// megabyte not yet taken it stops reading, and the program waits as it
// would for a slow terminal.

#include <QByteArray>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace mirovanti {

class TerminalReader {
public:
    // `arrived` is called on the reader's thread when chunks wait and none did before.
    TerminalReader(int fd, std::function<void()> arrived);
    // Stops; what was read and not taken is dropped.
    ~TerminalReader();
    TerminalReader(const TerminalReader&) = delete;
    TerminalReader& operator=(const TerminalReader&) = delete;

    // The chunks read so far, oldest first.
    std::deque<QByteArray> take();
    // Ends the thread after the read it is in, so what the terminal holds
    // can be read elsewhere; take() still answers what was read.
    void stop();

private:
    void run();

    const int m_fd;
    const std::function<void()> m_arrived;
    int m_wake = -1; // an eventfd: stop
    std::mutex m_lock;
    std::condition_variable m_room;
    std::deque<QByteArray> m_chunks;
    qsizetype m_queued = 0;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace mirovanti
