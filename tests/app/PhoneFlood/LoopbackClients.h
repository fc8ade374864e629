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
#include <functional>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <optional>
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

// A caller on its own thread: sends each of its requests in turn, a new
// connection each time and a pause of 0.1 s between, until stopped; notes the
// status line (after the request's name) and the time of every answer.
class CallerBeside {
public:
    struct Answer {
        QByteArray status;
        qint64 ms; // from the connect to the whole answer
        qint64 connectMs; // of which the connect took
        QByteArray body;
    };
    // A name for the answers, and the bytes sent.
    using Request = std::pair<QByteArray, QByteArray>;

    CallerBeside(quint16 port, std::vector<Request> requests)
        : m_port(port)
        , m_requests(std::move(requests))
        , m_thread([this] { run(); })
    {
    }
    // A paired phone asking its paths with its token.
    CallerBeside(quint16 port, const QByteArray& token, const std::vector<QByteArray>& paths)
        : CallerBeside(port, phoneRequests(token, paths))
    {
    }
    ~CallerBeside()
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
            const auto& [name, request] = m_requests[i % m_requests.size()];
            QElapsedTimer took;
            took.start();
            qint64 connectMs = 0;
            const QByteArray received = call(request, took, connectMs);
            {
                const std::lock_guard lock(m_mutex);
                const qsizetype bodyAt = received.indexOf("\r\n\r\n");
                m_answers.push_back({ name + ": " + statusLine(received), took.elapsed(), connectMs,
                    bodyAt < 0 ? QByteArray() : received.mid(bodyAt + 4) });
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

    static std::vector<Request> phoneRequests(const QByteArray& token, const std::vector<QByteArray>& paths)
    {
        std::vector<Request> requests;
        for (const QByteArray& path : paths)
            requests.push_back(
                { path, "GET /phone/" + path + " HTTP/1.1\r\nAuthorization: Bearer " + token + "\r\n\r\n" });
        return requests;
    }

    const quint16 m_port;
    const std::vector<Request> m_requests;
    std::atomic<bool> m_stop = false;
    std::atomic<int> m_asked = 0;
    mutable std::mutex m_mutex;
    std::vector<Answer> m_answers;
    std::thread m_thread;
};

// Holds `count` connections on its own thread, each sending `request` once it
// is connected. A rude one keeps each socket after the answer and after the
// server's end of sending, and opens another only once a send fails because
// the server dropped the connection; otherwise each is opened again as soon
// as its answer has ended. A trickling one then sends one more byte on every
// socket still waiting for its answer each `trickle`. Notes the status line
// of every answer it heard.
class Flood {
public:
    enum class Renewal { whenDropped, atAnswer };

    Flood(quint16 port, int count, QByteArray request, Renewal renewal,
        std::optional<std::chrono::milliseconds> trickle = std::nullopt)
        : m_port(port)
        , m_request(std::move(request))
        , m_renewal(renewal)
        , m_trickle(trickle)
        , m_sockets(size_t(count))
        , m_thread([this] { run(); })
    {
    }
    ~Flood()
    {
        m_stop = true;
        m_thread.join();
        for (const Socket& socket : m_sockets)
            if (socket.fd >= 0)
                ::close(socket.fd);
    }

    int connected() const { return m_connected; }
    int renewed() const { return m_renewed; }
    // The flood has reached a server that reads at most `cap` at once: every socket connected, or
    // `cap` of them. Sockets renewed at each answer are never all connected at once, those answered
    // at their head least of all: they are under way once as many were answered as there are sockets.
    bool underWay(int cap) const
    {
        const int count = int(m_sockets.size());
        return m_renewal == Renewal::atAnswer ? m_renewed >= count : m_connected >= std::min(count, cap);
    }
    std::map<QByteArray, int> heard() const
    {
        const std::lock_guard lock(m_mutex);
        return m_heard;
    }
    int heard(const QByteArray& status) const
    {
        const std::lock_guard lock(m_mutex);
        const auto it = m_heard.find(status);
        return it == m_heard.end() ? 0 : it->second;
    }

private:
    enum class State { connecting, waiting, ended };
    struct Socket {
        int fd = -1;
        State state = State::connecting;
        QByteArray received;
    };

    void open(Socket& socket) { socket = { loopbackSocket(m_port, false), State::connecting, {} }; }

    void renew(Socket& socket, bool heard)
    {
        if (heard) {
            const std::lock_guard lock(m_mutex);
            ++m_heard[statusLine(socket.received)];
        }
        if (socket.state != State::connecting)
            --m_connected;
        ::close(socket.fd);
        open(socket);
        ++m_renewed;
    }

    void run()
    {
        for (Socket& socket : m_sockets)
            open(socket);
        std::vector<pollfd> polled;
        std::vector<size_t> index;
        auto lastProbe = std::chrono::steady_clock::now();
        auto lastTrickle = lastProbe;
        while (!m_stop) {
            polled.clear();
            index.clear();
            for (size_t i = 0; i < m_sockets.size(); ++i) {
                const Socket& socket = m_sockets[i];
                if (socket.fd < 0 || socket.state == State::ended)
                    continue;
                polled.push_back({ socket.fd, short(socket.state == State::connecting ? POLLOUT : POLLIN), 0 });
                index.push_back(i);
            }
            ::poll(polled.data(), polled.size(), 20);
            for (size_t p = 0; p < polled.size() && !m_stop; ++p) {
                Socket& socket = m_sockets[index[p]];
                if (!polled[p].revents)
                    continue;
                if (socket.state == State::connecting) {
                    int error = 0;
                    socklen_t size = sizeof error;
                    ::getsockopt(socket.fd, SOL_SOCKET, SO_ERROR, &error, &size);
                    if (error != 0) {
                        renew(socket, false);
                        continue;
                    }
                    socket.state = State::waiting;
                    ++m_connected;
                    if (!m_request.isEmpty())
                        (void)::send(socket.fd, m_request.constData(), size_t(m_request.size()), MSG_NOSIGNAL);
                    continue;
                }
                char buffer[4096];
                const ssize_t n = ::recv(socket.fd, buffer, sizeof buffer, MSG_DONTWAIT);
                if (n > 0) {
                    socket.received.append(buffer, n);
                } else if (n == 0 && m_renewal == Renewal::whenDropped) {
                    const std::lock_guard lock(m_mutex);
                    ++m_heard[statusLine(socket.received)];
                    socket.state = State::ended;
                } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                    renew(socket, true);
                }
            }
            // A socket whose answer has ended is kept until a byte sent on it fails.
            if (const auto now = std::chrono::steady_clock::now(); now - lastProbe > std::chrono::milliseconds(50)) {
                lastProbe = now;
                for (Socket& socket : m_sockets)
                    if (socket.state == State::ended && ::send(socket.fd, "x", 1, MSG_NOSIGNAL) < 0)
                        renew(socket, false);
            }
            if (const auto now = std::chrono::steady_clock::now(); m_trickle && now - lastTrickle > *m_trickle) {
                lastTrickle = now;
                for (Socket& socket : m_sockets)
                    if (socket.state == State::waiting && socket.received.isEmpty())
                        (void)::send(socket.fd, " ", 1, MSG_NOSIGNAL);
            }
            if (std::none_of(m_sockets.begin(), m_sockets.end(), [](const Socket& s) { return s.fd >= 0; }))
                for (Socket& socket : m_sockets)
                    open(socket);
        }
    }

    const quint16 m_port;
    const QByteArray m_request;
    const Renewal m_renewal;
    const std::optional<std::chrono::milliseconds> m_trickle;
    std::vector<Socket> m_sockets;
    std::atomic<bool> m_stop = false;
    std::atomic<int> m_connected = 0;
    std::atomic<int> m_renewed = 0;
    mutable std::mutex m_mutex;
    std::map<QByteArray, int> m_heard;
    std::thread m_thread;
};

// Keeps the calling thread busy, its events unserved, until the condition
// holds or the timeout has passed; whether it held.
inline bool holdThreadUntil(const std::function<bool()>& condition, int timeoutMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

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
