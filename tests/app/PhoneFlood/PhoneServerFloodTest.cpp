// The phone server under floods of connections an outsider renews as fast as
// they are let go: a paired phone is answered throughout, and no attacking
// connection reaches the GUI thread.

#include "tests/app/PhoneFlood/PairedPhoneServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <arpa/inet.h>
#include <atomic>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace mirovanti;
using test::RawHttpClient;

namespace {

qint64 residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toLongLong();
    return 0;
}

// Holds `count` connections on its own thread, each sending `request` at
// once, and opens a new one for each the server lets go. Notes the first
// line of every answer it heard.
class Flood {
public:
    Flood(quint16 port, int count, QByteArray request)
        : m_port(port)
        , m_request(std::move(request))
        , m_fds(size_t(count), -1)
        , m_thread([this] { run(); })
    {
    }
    ~Flood()
    {
        m_stop = true;
        m_thread.join();
        for (const int fd : m_fds)
            if (fd >= 0)
                ::close(fd);
    }

    int renewed() const { return m_renewed; }
    std::map<QByteArray, int> heard() const
    {
        const std::lock_guard lock(m_mutex);
        return m_heard;
    }

private:
    int open()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(m_port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return -1;
        }
        if (!m_request.isEmpty())
            (void)::send(fd, m_request.constData(), size_t(m_request.size()), MSG_NOSIGNAL);
        return fd;
    }

    void run()
    {
        std::vector<QByteArray> received(m_fds.size());
        for (int& fd : m_fds)
            fd = open();
        std::vector<pollfd> polled(m_fds.size());
        while (!m_stop) {
            for (size_t i = 0; i < m_fds.size(); ++i)
                polled[i] = { m_fds[i], POLLIN, 0 };
            if (::poll(polled.data(), polled.size(), 50) <= 0)
                continue;
            for (size_t i = 0; i < m_fds.size() && !m_stop; ++i) {
                if (!(polled[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                char buffer[4096];
                const ssize_t n = ::recv(m_fds[i], buffer, sizeof buffer, MSG_DONTWAIT);
                if (n > 0) {
                    received[i].append(buffer, n);
                    continue;
                }
                if (n < 0 && errno == EAGAIN)
                    continue;
                {
                    const std::lock_guard lock(m_mutex);
                    ++m_heard[received[i].left(received[i].indexOf("\r\n"))];
                }
                received[i].clear();
                ::close(m_fds[i]);
                m_fds[i] = open();
                ++m_renewed;
            }
        }
    }

    const quint16 m_port;
    const QByteArray m_request;
    std::vector<int> m_fds;
    std::atomic<bool> m_stop = false;
    std::atomic<int> m_renewed = 0;
    mutable std::mutex m_mutex;
    std::map<QByteArray, int> m_heard;
    std::thread m_thread;
};

class PhoneServerFlood : public test::PairedPhoneServer {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(PairedPhoneServer::SetUp());
        const PhoneAuth::Device gone = auth.mint(QStringLiteral("Revoked phone"));
        revokedToken = gone.token.toUtf8();
        auth.revoke(gone.id);
    }

    QByteArray revokedToken;
};

} // namespace

TEST_F(PhoneServerFlood, APairedPhoneIsAnsweredBesideAThousandRenewingSockets)
{
    const auto head = [](const QByteArray& path, const QByteArray& bearer) {
        return "POST /phone/" + path + " HTTP/1.1\r\n" + (bearer.isEmpty() ? "" : "Authorization: Bearer " + bearer + "\r\n")
            + "Content-Type: application/json\r\nContent-Length: 4000\r\n\r\n";
    };
    struct Kind {
        const char* name;
        QByteArray request;
        std::set<QByteArray> answers; // every status line an attacker may hear; empty: let go without a word
    };
    const Kind kinds[] = {
        { "no token", head("projects", {}), { "HTTP/1.1 401 Unauthorized" } },
        { "a wrong token", head("projects", QByteArray(64, 'f')), { "HTTP/1.1 401 Unauthorized" } },
        { "a revoked token", head("projects", revokedToken), { "HTTP/1.1 401 Unauthorized" } },
        { "nothing sent", {}, { "" } },
        { "pairing heads whose body never comes", head("pair", {}), { "", "HTTP/1.1 408 Request Timeout" } },
    };
    const qint64 residentBefore = residentKiB();
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        slowestMs = 0;
        // The GUI thread's longest wait between two turns of a 10 ms timer.
        QElapsedTimer sinceTick;
        qint64 longestGap = 0;
        QTimer tick;
        tick.setInterval(10);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longestGap = std::max(longestGap, sinceTick.restart());
        });
        const qint64 handedBefore = server.handedCount();
        int asked = 0;
        {
            Flood flood(server.port(), 1000, kind.request);
            sinceTick.start();
            tick.start();
            for (int round = 0; round < 3; ++round) {
                // Each round a thousand more connections have come and gone.
                const int renewed = flood.renewed();
                ASSERT_TRUE(test::waitUntil([&] { return flood.renewed() >= renewed + 1000; }, 60000))
                    << "round " << round << ": " << flood.renewed() - renewed << " renewed";
                EXPECT_EQ(phoneAsks("ping"), "HTTP/1.1 200 OK") << "round " << round;
                EXPECT_EQ(phoneAsks("projects"), "HTTP/1.1 200 OK") << "round " << round;
                asked += 2;
            }
            tick.stop();
            for (const auto& [answer, count] : flood.heard())
                EXPECT_TRUE(kind.answers.contains(answer)) << count << " heard " << answer.toStdString();
        }
        // Only the phone's own requests reached this thread.
        EXPECT_EQ(server.handedCount() - handedBefore, asked);
        EXPECT_LT(slowestMs, 1000);
        EXPECT_LT(longestGap, 1000);
        std::cout << kind.name << ": the phone's slowest answer took " << slowestMs
                  << " ms, the GUI thread's longest gap " << longestGap << " ms, resident " << residentKiB() / 1024
                  << " MiB\n";
    }
    std::cout << "resident before the floods " << residentBefore / 1024 << " MiB, after " << residentKiB() / 1024
              << " MiB\n";
}
