#pragma once

// Clients of the program's loopback servers on threads of their own, for
// floods and bursts beside a server that runs on the test's thread, and the
// descriptor limit a desktop session starts the program with. No Qt event loop.

#include <QByteArray>
#include <QElapsedTimer>
#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace mirovanti::test {

// The status line of an answer; empty for none.
inline QByteArray statusLine(const QByteArray& received)
{
    const qsizetype end = received.indexOf("\r\n");
    return end < 0 ? QByteArray() : received.left(end);
}

inline int loopbackSocket(quint16 port, bool blocking)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (blocking ? 0 : SOCK_NONBLOCK), 0);
    if (fd < 0)
        return -1;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Builds a server while the process may open only 1,024 descriptors, as a
// desktop session starts the program, then gives the test's own clients the
// hard limit; the limit the test had comes back at the end.
class DesktopDescriptorLimit {
public:
    static constexpr rlim_t desktop = 1024;

    DesktopDescriptorLimit() { ::getrlimit(RLIMIT_NOFILE, &m_before); }
    ~DesktopDescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &m_before); }

    // Whether the clients may hold this many sockets once the server is built.
    bool clientsMayOpen(rlim_t sockets) const { return m_before.rlim_max >= sockets + 2 * desktop; }

    template <typename Build> void build(Build&& make)
    {
        const rlimit low { std::min(desktop, m_before.rlim_max), m_before.rlim_max };
        ::setrlimit(RLIMIT_NOFILE, &low);
        make();
        const rlimit high { m_before.rlim_max, m_before.rlim_max };
        ::setrlimit(RLIMIT_NOFILE, &high);
    }

private:
    rlimit m_before {};
};

// A paired phone on its own thread: asks each of its paths in turn, a new
// connection each time and a pause of 0.1 s between, until stopped; notes the
// status line and the time of every answer.
class PhoneBeside {
public:
    struct Answer {
        QByteArray status;
        qint64 ms; // from the connect to the whole answer
        qint64 connectMs; // of which the connect took
    };

    PhoneBeside(quint16 port, QByteArray token, std::vector<QByteArray> paths)
        : m_port(port)
        , m_token(std::move(token))
        , m_paths(std::move(paths))
        , m_thread([this] { run(); })
    {
    }
    ~PhoneBeside()
    {
        m_stop = true;
        m_thread.join();
    }

    int asked() const { return m_asked; }
    std::vector<Answer> answers() const
    {
        const std::lock_guard lock(m_mutex);
        return m_answers;
    }

private:
    void run()
    {
        for (size_t i = 0; !m_stop; ++i) {
            const QByteArray& path = m_paths[i % m_paths.size()];
            QElapsedTimer took;
            took.start();
            qint64 connectMs = 0;
            const QByteArray received = call(
                "GET /phone/" + path + " HTTP/1.1\r\nAuthorization: Bearer " + m_token + "\r\n\r\n", took, connectMs);
            {
                const std::lock_guard lock(m_mutex);
                m_answers.push_back({ path + ": " + statusLine(received), took.elapsed(), connectMs });
            }
            ++m_asked;
            std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the phone's own pace
        }
    }

    // Far past the bound the test judges, so a lost answer is told apart from a slow one.
    QByteArray call(const QByteArray& request, const QElapsedTimer& took, qint64& connectMs) const
    {
        const int fd = loopbackSocket(m_port, true);
        connectMs = took.elapsed();
        if (fd < 0)
            return {};
        const timeval patience { 10, 0 };
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
        QByteArray received;
        if (::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) == request.size()) {
            char buffer[4096];
            for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
                received.append(buffer, n);
        }
        ::close(fd);
        return received;
    }

    const quint16 m_port;
    const QByteArray m_token;
    const std::vector<QByteArray> m_paths;
    std::atomic<bool> m_stop = false;
    std::atomic<int> m_asked = 0;
    mutable std::mutex m_mutex;
    std::vector<Answer> m_answers;
    std::thread m_thread;
};

// `count` copies of a request at once, one connection each, from a thread of
// its own; each connection is read until the server closes it. What each
// heard (its whole answer, empty for none) is there once done() is true.
class RequestBurst {
public:
    RequestBurst(quint16 port, int count, QByteArray request)
        : m_port(port)
        , m_request(std::move(request))
        , m_received(size_t(count))
        , m_thread([this] { run(); })
    {
    }
    ~RequestBurst() { m_thread.join(); }

    bool done() const { return m_done; }
    const std::vector<QByteArray>& received() const { return m_received; }

private:
    void run()
    {
        std::vector<int> fds(m_received.size());
        std::vector<bool> sent(fds.size(), false);
        // Each request goes with its connect where the kernel has already made
        // it, or as soon as it has: a connection silent past the server's
        // grace may be let go as one that sends nothing.
        for (size_t i = 0; i < fds.size(); ++i) {
            fds[i] = loopbackSocket(m_port, false);
            if (fds[i] >= 0)
                sent[i] = ::send(fds[i], m_request.constData(), size_t(m_request.size()), MSG_NOSIGNAL)
                    == m_request.size();
        }
        std::vector<pollfd> polled;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            polled.clear();
            for (size_t i = 0; i < fds.size(); ++i)
                if (fds[i] >= 0)
                    polled.push_back({ fds[i], short(sent[i] ? POLLIN : POLLOUT), 0 });
            if (polled.empty() || std::chrono::steady_clock::now() > deadline)
                break;
            if (::poll(polled.data(), polled.size(), 100) <= 0)
                continue;
            for (size_t i = 0, p = 0; i < fds.size(); ++i) {
                if (fds[i] < 0)
                    continue;
                const short events = polled[p++].revents;
                if (!events)
                    continue;
                if (!sent[i]) {
                    sent[i] = ::send(fds[i], m_request.constData(), size_t(m_request.size()), MSG_NOSIGNAL)
                        == m_request.size();
                    if (!sent[i]) {
                        ::close(fds[i]);
                        fds[i] = -1;
                    }
                    continue;
                }
                char buffer[4096];
                const ssize_t n = ::recv(fds[i], buffer, sizeof buffer, 0);
                if (n > 0) {
                    m_received[i].append(buffer, n);
                } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                    ::close(fds[i]);
                    fds[i] = -1;
                }
            }
        }
        for (const int fd : fds)
            if (fd >= 0)
                ::close(fd);
        m_done = true;
    }

    const quint16 m_port;
    const QByteArray m_request;
    std::vector<QByteArray> m_received;
    std::atomic<bool> m_done = false;
    std::thread m_thread;
};

// What a burst heard: every answer's status line by count, those without a
// Retry-After among the 503s apart.
inline std::map<QByteArray, int> burstHeard(const std::vector<QByteArray>& received)
{
    std::map<QByteArray, int> heard;
    for (const QByteArray& answer : received) {
        QByteArray status = statusLine(answer);
        if (status.startsWith("HTTP/1.1 503") && !answer.left(answer.indexOf("\r\n\r\n")).contains("\r\nRetry-After: "))
            status += " without Retry-After";
        ++heard[status];
    }
    return heard;
}

} // namespace mirovanti::test
