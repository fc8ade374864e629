/*
 * Serves HTTP/1.1 over a raw loopback socket, one connection at a time, for as long as the object
 * lives. The constructor has the socket listening before the thread starts, so a client can
 * connect as soon as it has the port. The thread reads a whole request, records it under the
 * mutex, then answers and closes; requests() takes a copy under the same mutex. The destructor
 * wakes the thread through a pipe and joins it before closing the descriptors.
 */
#pragma once

// A stand-in for the app's design bridge on a loopback port: it records each
// request and answers with a canned status and body, or never answers. It
// serves on its own thread, so a blocking client can call it from the test's.

#include <QByteArray>
#include <QList>
#include <arpa/inet.h>
#include <atomic>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace mirovanti::test {

class RecordingBridge {
public:
    struct Request {
        QByteArray head; // request line and headers
        QByteArray body;
    };

    // A null body: hold the connection open without answering.
    RecordingBridge(int status, QByteArray body)
        : m_status(status)
        , m_body(std::move(body))
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port stays zero, so the kernel picks a free one, which getsockname reads back below.
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 8);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        ::pipe(m_stop);
        m_thread = std::thread([this] { serve(); });
    }
    ~RecordingBridge()
    {
        ::write(m_stop[1], "x", 1);
        m_thread.join();
        ::close(m_listener);
        ::close(m_stop[0]);
        ::close(m_stop[1]);
    }

    int port() const { return m_port; }
    QList<Request> requests()
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    // Waits for the socket or the stop pipe; false when told to stop.
    bool wait(int fd)
    {
        pollfd watched[2] {{fd, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
        ::poll(watched, 2, -1);
        // The stop byte is never read out of the pipe, so it wins over a ready socket and still
        // shows in each later poll.
        return (watched[1].revents & POLLIN) == 0;
    }

    void serve()
    {
        while (wait(m_listener)) {
            const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            QByteArray received;
            qsizetype headEnd = -1;
            qsizetype length = 0;
            bool stopped = false;
            // Until the blank line is found the length is unknown; after that, `length` body bytes
            // must follow it. A head of 50 bytes with Content-Length: 10 is complete at 64 bytes.
            while (headEnd < 0 || received.size() < headEnd + 4 + length) {
                if (!wait(client)) {
                    stopped = true;
                    break;
                }
                char buffer[4096];
                const ssize_t got = ::read(client, buffer, sizeof buffer);
                if (got <= 0)
                    break;
                received.append(buffer, got);
                if (headEnd < 0 && (headEnd = received.indexOf("\r\n\r\n")) >= 0) {
                    const qsizetype at = received.toLower().indexOf("content-length:");
                    if (at >= 0 && at < headEnd)
                        length = received.mid(at + 15, received.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
                }
            }
            if (headEnd >= 0) {
                std::lock_guard lock(m_mutex);
                // Recorded before the answer goes out, so a client that has its answer finds its
                // request in requests().
                m_requests.append({received.left(headEnd), received.mid(headEnd + 4)});
            }
            if (!stopped && !m_body.isNull()) {
                const QByteArray answer = "HTTP/1.1 " + QByteArray::number(m_status) + " X\r\nContent-Length: "
                    + QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n" + m_body;
                ::write(client, answer.constData(), size_t(answer.size()));
            } else if (!stopped) {
                // An empty but non-null body is answered; a null one parks the thread here until
                // the destructor writes to the pipe, so no further connection is accepted.
                pollfd stop {m_stop[0], POLLIN, 0};
                ::poll(&stop, 1, -1);
                stopped = true;
            }
            ::close(client);
            if (stopped)
                return;
        }
    }

    int m_status;
    QByteArray m_body;
    int m_listener = -1;
    int m_port = 0;
    int m_stop[2] {-1, -1};
    std::mutex m_mutex;
    QList<Request> m_requests;
    std::thread m_thread;
};

} // namespace mirovanti::test
