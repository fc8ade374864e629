#include "core/Terminal/TerminalReader.h"

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace mirovanti {

namespace {

// One chunk: a pty hands over a few pages per read, so reads are gathered
// into it while the terminal holds more.
constexpr qsizetype readerChunkSize = 256 * 1024;
// Read but not taken, past which reading waits: what the session's thread
// takes at once, small enough to leave its event loop room for input.
constexpr qsizetype readerQueueLimit = 1024 * 1024;

} // namespace

TerminalReader::TerminalReader(int fd, std::function<void()> arrived)
    : m_fd(fd)
    , m_arrived(std::move(arrived))
    , m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    , m_thread([this] { run(); })
{
}

TerminalReader::~TerminalReader()
{
    stop();
    ::close(m_wake);
}

void TerminalReader::stop()
{
    if (!m_thread.joinable())
        return;
    {
        const std::lock_guard guard(m_lock);
        m_stopping = true;
    }
    m_room.notify_all();
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
    m_thread.join();
}

std::deque<QByteArray> TerminalReader::take()
{
    std::deque<QByteArray> chunks;
    {
        const std::lock_guard guard(m_lock);
        chunks.swap(m_chunks);
        m_queued = 0;
    }
    m_room.notify_all();
    return chunks;
}

void TerminalReader::run()
{
    for (;;) {
        {
            std::unique_lock guard(m_lock);
            m_room.wait(guard, [this] { return m_stopping || m_queued < readerQueueLimit; });
            if (m_stopping)
                return;
        }
        pollfd waits[2] = {{m_fd, POLLIN, 0}, {m_wake, POLLIN, 0}};
        // Without a wake-up (no descriptor was left for it), a stop is seen within a tenth of a second.
        if (::poll(waits, 2, m_wake < 0 ? 100 : -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (waits[1].revents)
            return;
        QByteArray chunk(readerChunkSize, Qt::Uninitialized);
        qsizetype size = 0;
        bool ended = false;
        while (size < chunk.size()) {
            const ssize_t count = ::read(m_fd, chunk.data() + size, size_t(chunk.size() - size));
            if (count > 0) {
                size += count;
            } else if (count < 0 && errno == EINTR) {
                continue;
            } else {
                // EAGAIN: nothing more now. EIO or end of file: every holder of the other side is gone.
                ended = !(count < 0 && errno == EAGAIN);
                break;
            }
        }
        if (size > 0) {
            chunk.truncate(size);
            // A small read keeps no large chunk's memory while it waits.
            if (size < readerChunkSize / 4)
                chunk.squeeze();
            bool first = false;
            {
                const std::lock_guard guard(m_lock);
                first = m_chunks.empty();
                m_queued += chunk.capacity();
                m_chunks.push_back(std::move(chunk));
            }
            if (first)
                m_arrived();
        }
        if (ended)
            return;
    }
}

} // namespace mirovanti
