// The phone server under floods from an outsider who holds every socket as
// long as the server lets it and opens another once one is dropped, in a
// process started with a desktop's 1,024 descriptors: a paired phone on its
// own thread is answered throughout, no outside request reads the keychain,
// and the GUI thread goes on painting.

#include "tests/app/PhoneFlood/LoopbackClients.h"
#include "tests/app/PhoneFlood/PairedPhoneServer.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <iostream>
#include <set>

using namespace mirovanti;
using namespace mirovanti::test;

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

// Holds `count` connections on its own thread, each sending `request` once it
// is connected. A rude one keeps each socket after the answer and after the
// server's end of sending, and opens another only once a send fails because
// the server dropped the connection; otherwise each is opened again as soon
// as its answer has ended. Notes the status line of every answer it heard.
class Flood {
public:
    enum class Renewal { whenDropped, atAnswer };

    Flood(quint16 port, int count, QByteArray request, Renewal renewal)
        : m_port(port)
        , m_request(std::move(request))
        , m_renewal(renewal)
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
    std::map<QByteArray, int> heard() const
    {
        const std::lock_guard lock(m_mutex);
        return m_heard;
    }

private:
    enum class State { connecting, waiting, ended };
    struct Socket {
        int fd = -1;
        State state = State::connecting;
        QByteArray received;
    };

    void open(Socket& socket)
    {
        socket = { loopbackSocket(m_port, false), State::connecting, {} };
    }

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
            if (std::none_of(m_sockets.begin(), m_sockets.end(), [](const Socket& s) { return s.fd >= 0; }))
                for (Socket& socket : m_sockets)
                    open(socket);
        }
    }

    const quint16 m_port;
    const QByteArray m_request;
    const Renewal m_renewal;
    std::vector<Socket> m_sockets;
    std::atomic<bool> m_stop = false;
    std::atomic<int> m_connected = 0;
    std::atomic<int> m_renewed = 0;
    mutable std::mutex m_mutex;
    std::map<QByteArray, int> m_heard;
    std::thread m_thread;
};

// A window-sized widget that fills itself and draws a picture scaled
// smoothly, which the raster engine does in pieces on Qt's global pool.
class LargeCanvas : public QWidget {
public:
    LargeCanvas()
        : m_picture(800, 500, QImage::Format_ARGB32_Premultiplied)
    {
        resize(1600, 1000);
        m_picture.fill(Qt::darkCyan);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromHsv(m_hue = (m_hue + 7) % 360, 120, 200));
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rect(), m_picture);
    }

private:
    QImage m_picture;
    int m_hue = 0;
};

class PhoneServerFlood : public PairedPhoneServer {
protected:
    void SetUp() override
    {
        limit.build([this] { ASSERT_NO_FATAL_FAILURE(PairedPhoneServer::SetUp()); });
        const PhoneAuth::Device gone = auth.mint(QStringLiteral("Revoked phone"));
        revokedToken = gone.token.toUtf8();
        auth.revoke(gone.id);
        // The program's one read of the voice key, at the start.
        ASSERT_TRUE(waitUntil([&] { return backend->reads == 1; })) << backend->reads;
    }

    DesktopDescriptorLimit limit;
    QByteArray revokedToken;
};

} // namespace

TEST_F(PhoneServerFlood, APairedPhoneIsAnsweredBesideEveryFloodAtADesktopsDescriptorLimit)
{
    const auto head = [](const QByteArray& path, const QByteArray& bearer) {
        return "POST /phone/" + path + " HTTP/1.1\r\n" + (bearer.isEmpty() ? "" : "Authorization: Bearer " + bearer + "\r\n")
            + "Content-Type: application/json\r\nContent-Length: 4000\r\n\r\n";
    };
    const QByteArray ping = "GET /phone/ping HTTP/1.1\r\n\r\n";
    const QByteArray stream = "GET /phone/events HTTP/1.1\r\nAuthorization: Bearer " + token + "\r\n\r\n";
    using enum Flood::Renewal;
    struct Row {
        const char* name;
        int sockets;
        QByteArray request;
        Flood::Renewal renewal;
        std::set<QByteArray> answers; // every status line an attacker may hear besides none
        bool outsideRequestsHanded = false; // its requests reach the GUI thread
        bool paints = false;
    };
    const Row rows[] = {
        { "600 sockets that send nothing", 600, {}, whenDropped, {} },
        { "1,000 sockets that send nothing", 1000, {}, whenDropped, {} },
        { "1,000 heads without a token", 1000, head("projects", {}), whenDropped, { "HTTP/1.1 401 Unauthorized" } },
        { "5,000 heads without a token", 5000, head("projects", {}), whenDropped, { "HTTP/1.1 401 Unauthorized" } },
        { "1,000 pairing heads whose body never comes", 1000, head("pair", {}), whenDropped,
            { "HTTP/1.1 408 Request Timeout", "HTTP/1.1 503 Service Unavailable" } },
        { "1,000 heads with a wrong token", 1000, head("projects", QByteArray(64, 'f')), whenDropped,
            { "HTTP/1.1 401 Unauthorized" } },
        { "1,000 heads with a revoked token", 1000, head("projects", revokedToken), whenDropped,
            { "HTTP/1.1 401 Unauthorized" } },
        { "200 pings without a token, renewed at each answer", 200, ping, atAnswer,
            { "HTTP/1.1 200 OK", "HTTP/1.1 503 Service Unavailable" }, true, true },
        { "a burst of 3,000 pings without a token", 3000, ping, whenDropped,
            { "HTTP/1.1 200 OK", "HTTP/1.1 503 Service Unavailable" }, true, true },
        { "600 streams of the phone's own token", 600, stream, whenDropped, { "HTTP/1.1 200 OK" }, true },
    };
    const qint64 residentBefore = residentKiB();
    LargeCanvas canvas;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (!limit.clientsMayOpen(rlim_t(row.sockets))) {
            std::cout << row.name << ": skipped, the hard descriptor limit is too low\n";
            continue;
        }
        // The GUI thread's longest wait between two paints.
        QElapsedTimer sincePaint;
        qint64 longestGap = 0;
        QTimer painting;
        painting.setInterval(10);
        QObject::connect(&painting, &QTimer::timeout, [&] {
            (void)canvas.grab();
            longestGap = std::max(longestGap, sincePaint.restart());
        });
        const qint64 handedBefore = server.handedCount();
        std::vector<PhoneBeside::Answer> answers;
        std::map<QByteArray, int> heard;
        int renewed = 0;
        {
            Flood flood(server.port(), row.sockets, row.request, row.renewal);
            // The server is at its cap, or has every socket, before the phone asks.
            ASSERT_TRUE(waitUntil([&] { return flood.connected() >= std::min(row.sockets, 512); }, 60000))
                << flood.connected() << " connected";
            if (row.paints) {
                sincePaint.start();
                painting.start();
            }
            const PhoneBeside phone(server.port(), token, { "ping", "projects" });
            ASSERT_TRUE(waitUntil([&] { return phone.asked() >= 8; }, 120000)) << phone.asked() << " asked";
            painting.stop();
            answers = phone.answers();
            renewed = flood.renewed();
            heard = flood.heard();
        }
        // On busy cores an attacker may not send its head within the grace
        // after its connect: it is let go as one that sent nothing.
        for (const auto& [answer, count] : heard)
            EXPECT_TRUE(answer.isEmpty() || row.answers.contains(answer))
                << count << " heard \"" << answer.toStdString() << '"';
        EXPECT_GT(renewed, 0) << "the server let none go";
        // The bound judges the server, from the phone's connect to its answer.
        // The connect is the kernel's, done without the server: a SYN it lets
        // go (behind a full queue, or on busy cores beside 1,000 sockets) is
        // tried again by the phone's kernel after its 1 s timeout.
        // A wide margin: on busy cores too the phone is answered well within
        // it. Behind thousands of an attacker's connections in the kernel's
        // queue, each answered or turned away in its turn, it waits longer.
        const qint64 bound = row.sockets > 2000 ? 3000 : 1000;
        std::vector<qint64> took;
        qint64 slowestConnect = 0;
        for (const PhoneBeside::Answer& answer : answers) {
            EXPECT_TRUE(answer.status.endsWith(": HTTP/1.1 200 OK")) << answer.status.toStdString();
            took.push_back(answer.ms);
            slowestConnect = std::max(slowestConnect, answer.connectMs);
            EXPECT_LT(answer.ms - answer.connectMs, bound) << answer.status.toStdString();
        }
        std::sort(took.begin(), took.end());
        if (!row.outsideRequestsHanded)
            EXPECT_EQ(server.handedCount() - handedBefore, qint64(answers.size()));
        EXPECT_EQ(backend->reads, 1) << "a request from outside read the keychain";
        if (row.paints)
            EXPECT_LT(longestGap, 1000);
        std::cout << row.name << ": the phone's median " << took[took.size() / 2] << " ms, worst " << took.back()
                  << " ms over " << took.size() << " answers, the slowest connect " << slowestConnect << " ms; "
                  << renewed << " renewed";
        if (row.paints)
            std::cout << "; the longest gap between paints " << longestGap << " ms";
        std::cout << "; resident " << residentKiB() / 1024 << " MiB\n";
    }
    EXPECT_LE(server.streamCount(), PhoneServer::Options().maxStreamsPerPhone);
    std::cout << "resident before the floods " << residentBefore / 1024 << " MiB, after " << residentKiB() / 1024
              << " MiB\n";
}
