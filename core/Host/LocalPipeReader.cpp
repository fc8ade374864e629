/*
 * Empties a pipe on a detached thread. start launches run, which on each pass looks at the
 * deadline, polls, and hands what it read to the data callback. Other threads reach it only
 * through setDeadline and waitEnded, under the lock. When the loop ends, the descriptor is closed,
 * the end callback runs, and only then is the reader marked as ended.
 */
#include "core/Host/LocalPipeReader.h"

#include "core/Host/HostError.h"
#include "core/System/SystemError.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace mirovanti {

namespace {
constexpr size_t kStackBytes = 256 * 1024;
constexpr size_t kChunkBytes = 64 * 1024;
// setDeadline does not wake the poll, so this bounds how long a new deadline can go unnoticed.
constexpr int kLongestWaitMs = 250;
} // namespace

LocalPipeReader::LocalPipeReader(int fd, std::function<void(const QByteArray&)> onData, std::function<void()> onEnd)
    : m_fd(fd)
    , m_onData(std::move(onData))
    , m_onEnd(std::move(onEnd))
{
}

std::shared_ptr<LocalPipeReader> LocalPipeReader::start(
    int fd, std::function<void(const QByteArray&)> onData, std::function<void()> onEnd)
{
    std::shared_ptr<LocalPipeReader> reader(new LocalPipeReader(fd, std::move(onData), std::move(onEnd)));
    // The thread keeps the reader alive until it stops.
    auto* keep = new std::shared_ptr<LocalPipeReader>(reader);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kStackBytes);
    // Nobody joins the thread; waitEnded takes the place of a join.
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const int failed = pthread_create(
        &thread, &attributes,
        [](void* argument) -> void* {
            // Takes over the heap-held pointer, so it is freed when the thread returns, and with
            // it perhaps the reader.
            std::unique_ptr<std::shared_ptr<LocalPipeReader>> self(
                static_cast<std::shared_ptr<LocalPipeReader>*>(argument));
            (*self)->run();
            return nullptr;
        },
        keep);
    pthread_attr_destroy(&attributes);
    if (failed) {
        // No thread took the pointer over, so it is freed here.
        delete keep;
        ::close(fd);
        throw HostError::transport(
            QStringLiteral("could not start a thread to read the output: %1").arg(systemErrorText(failed)));
    }
    return reader;
}

void LocalPipeReader::setDeadline(Clock::time_point deadline)
{
    std::lock_guard lock(m_lock);
    if (!m_deadline || deadline < *m_deadline)
        m_deadline = deadline;
}

// Must not be called from the reader's own callbacks: m_ended is set after them, so the wait would
// not return.
void LocalPipeReader::waitEnded()
{
    std::unique_lock lock(m_lock);
    m_endedChanged.wait(lock, [this] { return m_ended; });
}

void LocalPipeReader::takeWaiting(QByteArray& buffer)
{
    int waiting = 0;
    if (::ioctl(m_fd, FIONREAD, &waiting) != 0)
        return;
    // The count is taken once, so a process that keeps writing cannot prolong the loop. With
    // 100000 bytes waiting, the first read asks for 65536 and, if it gets them, the next for
    // 34464.
    while (waiting > 0) {
        const ssize_t count = read(m_fd, buffer.data(), std::min<size_t>(size_t(waiting), kChunkBytes));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return;
        m_onData(QByteArray(buffer.constData(), count));
        waiting -= int(count);
    }
}

void LocalPipeReader::run()
{
    // Linux keeps 15 bytes of a thread's name.
    const QByteArray name = "localhost-pipe-" + QByteArray::number(m_fd);
    prctl(PR_SET_NAME, name.constData());
    QByteArray buffer(kChunkBytes, Qt::Uninitialized);
    for (;;) {
        int waitMs = kLongestWaitMs;
        bool late = false;
        {
            std::lock_guard lock(m_lock);
            if (m_deadline) {
                // Rounded up, so that 0.4 ms left counts as 1 and not as late.
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(*m_deadline - Clock::now()).count();
                late = left <= 0;
                // With 40 ms left the poll waits 40, with 900 left it waits 250.
                waitMs = int(std::clamp<qint64>(left, 1, kLongestWaitMs));
            }
        }
        if (late) {
            // A reader the machine let run late still takes what was written in time.
            takeWaiting(buffer);
            break;
        }
        pollfd readable { m_fd, POLLIN, 0 };
        const int ready = poll(&readable, 1, waitMs);
        if (ready < 0 && errno != EINTR)
            break;
        // Timed out or interrupted: go round again to look at the deadline.
        if (ready <= 0)
            continue;
        const ssize_t count = read(m_fd, buffer.data(), kChunkBytes);
        if (count > 0)
            m_onData(QByteArray(buffer.constData(), count));
        else if (count == 0 || (errno != EINTR && errno != EAGAIN))
            break;
    }
    ::close(m_fd);
    // Called outside the lock and before m_ended is set, so whoever returns from waitEnded knows
    // that all callbacks are done.
    m_onEnd();
    std::lock_guard lock(m_lock);
    m_ended = true;
    m_endedChanged.notify_all();
}

} // namespace mirovanti
