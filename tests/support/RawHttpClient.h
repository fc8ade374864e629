#pragma once

// A client on a plain socket for servers running on the test's own thread:
// it writes exactly the bytes given, when told, and reads while the event
// loop serves.

#include "tests/support/TestEnvironment.h"

#include <QByteArray>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mirovanti::test {

class RawHttpClient {
public:
    enum class Family { v4, v6 };

    explicit RawHttpClient(quint16 port, Family family = Family::v4)
    {
        if (family == Family::v6) {
            m_fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in6 address {};
            address.sin6_family = AF_INET6;
            address.sin6_port = htons(port);
            address.sin6_addr = in6addr_loopback;
            m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        } else {
            m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            // A loopback connect completes in the kernel, with or without the server's loop.
            m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        }
        ::fcntl(m_fd, F_SETFL, O_NONBLOCK);
    }
    ~RawHttpClient() { close(); }
    RawHttpClient(const RawHttpClient&) = delete;
    RawHttpClient& operator=(const RawHttpClient&) = delete;

    bool isConnected() const { return m_connected; }

    // Writes every byte, letting the server read while the socket is full.
    bool send(QByteArrayView bytes)
    {
        qsizetype written = 0;
        waitUntil([&] {
            while (written < bytes.size()) {
                const ssize_t n = ::send(m_fd, bytes.data() + written, size_t(bytes.size() - written), MSG_NOSIGNAL);
                if (n < 0)
                    return errno != EAGAIN && errno != EINTR;
                written += n;
            }
            return true;
        });
        return written == bytes.size();
    }

    void shutdownWrite() { ::shutdown(m_fd, SHUT_WR); }

    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    // Leaves abruptly: the server sees a reset, not an orderly close.
    void reset()
    {
        const linger abort { 1, 0 };
        ::setsockopt(m_fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        close();
    }

    // Reads until the server closes the connection (or the time is up);
    // answers whether it closed, with what arrived in `received`.
    bool readUntilClosed(int timeoutMs = 15000)
    {
        return waitUntil([this] { return readAvailable(); }, timeoutMs);
    }

    // Reads what is there; true once the server has closed.
    bool readAvailable()
    {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                received.append(buffer, n);
                continue;
            }
            if (n == 0)
                return true;
            return errno != EAGAIN && errno != EINTR; // a reset closes too
        }
    }

    // The body of what arrived (after the blank line).
    QByteArray body() const
    {
        const qsizetype end = received.indexOf("\r\n\r\n");
        return end < 0 ? QByteArray() : received.mid(end + 4);
    }

    QByteArray received;

private:
    int m_fd = -1;
    bool m_connected = false;
};

} // namespace mirovanti::test
