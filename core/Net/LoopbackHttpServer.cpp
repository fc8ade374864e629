#include "core/Net/LoopbackHttpServer.h"

#include "core/Foundation/ConstantTime.h"
#include "core/System/UniqueFd.h"

#include <QSocketNotifier>
#include <QTcpServer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <list>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <utility>
#include <vector>

namespace mirovanti {

class HttpConnection;

// Hands work to one object's thread for as long as that object takes it; any
// thread may post.
struct HttpMailbox {
    explicit HttpMailbox(QObject* target)
        : m_target(target)
    {
    }

    template <typename Work> void post(Work&& work)
    {
        const std::lock_guard lock(m_mutex);
        if (m_target)
            QMetaObject::invokeMethod(m_target, std::forward<Work>(work), Qt::QueuedConnection);
    }

    void close()
    {
        const std::lock_guard lock(m_mutex);
        m_target = nullptr;
    }

private:
    std::mutex m_mutex;
    QObject* m_target;
};

// What the handler's side and the I/O thread share of one owed answer. The
// flags are the handler's view, under the mutex; the connection is the I/O
// thread's alone.
struct HttpReply::Link {
    std::shared_ptr<HttpMailbox> io;
    std::shared_ptr<HttpMailbox> home;
    HttpConnection* connection = nullptr;

    std::mutex mutex;
    bool pending = true; // no answer begun
    bool answered = false;
    bool streamed = false;
    bool streaming = false; // a stream is open
    bool clientDone = false; // the client stopped sending
    bool ended = false; // the connection is gone
    std::vector<std::function<void()>> gone;
    // Handed to write() and not yet on the socket. Only what the socket took
    // is taken off, so the handler never reads less than it has handed on.
    std::atomic<qsizetype> unsent = 0;
};

namespace {

// The clients of every loopback server of the process, which share one budget
// of descriptors.
std::atomic<int> httpClientsOpen = 0;

// The open clients of each server, so that none takes the others' shares.
std::mutex httpServersLock;
std::vector<const std::atomic<int>*>& httpServers()
{
    static auto* const servers = new std::vector<const std::atomic<int>*>;
    return *servers;
}

// What each server keeps for itself: an eighth of the budget, less when
// more than eight servers share it, so the shares never pass the budget.
int httpShare(int budget, size_t servers)
{
    return budget / int(std::max<size_t>(8, servers));
}

// Half of what the process may open: the rest is for its files, pipes and children.
int httpClientBudget()
{
    rlimit files {};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY)
        return std::numeric_limits<int>::max();
    return int(std::min<rlim_t>(files.rlim_cur / 2, rlim_t(std::numeric_limits<int>::max())));
}

} // namespace

// The server's side on its I/O thread: the listening descriptors, every
// connection, the queue of those that may give way to a newcomer and of those
// answered and waiting for their client to close.
class LoopbackHttpServer::Io final : public QObject {
public:
    Io(LoopbackHttpServer& server, HeadJudge judge, HttpLimits limits)
        : m_server(server)
        , m_limits(limits)
        , m_judge(std::move(judge))
        , m_box(std::make_shared<HttpMailbox>(this))
        , m_budget(httpClientBudget())
        , m_graceOver(new QTimer(this))
        , m_retry(new QTimer(this))
    {
        m_graceOver->setSingleShot(true);
        connect(m_graceOver, &QTimer::timeout, this, [this] {
            makeRoom(nullptr);
            resumeAccepting();
        });
        // Another server's clients may hold the budget: no close of ours would tell.
        m_retry->setSingleShot(true);
        m_retry->setInterval(100);
        connect(m_retry, &QTimer::timeout, this, &Io::resumeAccepting);
        const std::lock_guard lock(httpServersLock);
        httpServers().push_back(&m_connections);
    }
    ~Io() override;

    void startAccepting(int fd);
    void stopAccepting(int fd);

    LoopbackHttpServer& m_server;
    const HttpLimits m_limits;
    const HeadJudge m_judge;
    Headers m_refusalHeaders;
    const std::shared_ptr<HttpMailbox> m_box;
    std::atomic<int> m_connections = 0;
    std::atomic<int> m_reading = 0;
    // Reading connections without a head or with a stranger's, oldest first.
    std::list<HttpConnection*> m_yielding;
    // Connections whose answer is out, waiting for their client to close, oldest first.
    std::list<HttpConnection*> m_draining;

    // Reads what the oldest of those that may give way has received, then
    // lets it go if it still may, until the reading ones are within the cap;
    // false when there is no one to give way to the newcomer.
    bool makeRoom(const HttpConnection* newcomer);
    void opened();
    void closed();

private:
    void accept(int fd);
    // Within the caps, or made so by letting go of one that may go.
    bool roomForNewcomer();
    // Reads what the oldest that may give way has received, then lets it go
    // if it still may and its grace is over; false while its grace lasts.
    bool oldestMoves();
    // The newcomers wait in the kernel's queue until one goes.
    void pauseAccepting();
    void resumeAccepting();
    bool withinCaps() const { return m_connections < m_limits.maxConnections && withinBudget(); }
    // Within this server's share, or with the others' unused shares left to them.
    bool withinBudget() const;

    static constexpr int acceptBatch = 1024;

    const int m_budget;
    bool m_paused = false;
    // Makes room again once the oldest's grace is over.
    QTimer* m_graceOver;
    QTimer* m_retry;
    std::map<int, std::unique_ptr<QSocketNotifier>> m_listening;
};

// One accepted connection on its own descriptor. Qt's sockets end a
// connection as soon as the client stops sending, which would lose the answer
// of a client that half-closes after its request; here the two directions
// end apart.
class HttpConnection final : public QObject {
public:
    HttpConnection(int fd, LoopbackHttpServer::Io& server)
        : QObject(&server)
        , m_server(server)
        , m_fd(fd)
        , m_reader(server.m_limits)
        , m_readable(QSocketNotifier::Read)
        , m_writable(QSocketNotifier::Write)
    {
        m_server.opened();
        ++m_server.m_reading;
        m_yielding = m_server.m_yielding.insert(m_server.m_yielding.end(), this);
        // Both start disabled: each notifier and timer armed costs the I/O
        // thread a walk over every connection's, so one answered from what
        // came with its connect arms only what its answer needs.
        m_readable.setSocket(fd);
        m_writable.setSocket(fd);
        connect(&m_readable, &QSocketNotifier::activated, this, &HttpConnection::read);
        connect(&m_writable, &QSocketNotifier::activated, this, &HttpConnection::write);
        m_idle.setSingleShot(true);
        m_idle.setInterval(server.m_limits.idle);
        connect(&m_idle, &QTimer::timeout, this, &HttpConnection::late);
        m_deadline.setSingleShot(true);
        m_deadline.setInterval(server.m_limits.deadline);
        connect(&m_deadline, &QTimer::timeout, this, &HttpConnection::late);
        m_headDeadline.setSingleShot(true);
        m_headDeadline.setInterval(server.m_limits.headDeadline);
        connect(&m_headDeadline, &QTimer::timeout, this, &HttpConnection::late);
        m_bodyIdle.setSingleShot(true);
        m_bodyIdle.setInterval(server.m_limits.bodyIdle.value_or(std::chrono::milliseconds(0)));
        connect(&m_bodyIdle, &QTimer::timeout, this, [this] { refuse(408); });
        m_strangerDeadline.setSingleShot(true);
        m_strangerDeadline.setInterval(server.m_limits.strangerDeadline);
        connect(&m_strangerDeadline, &QTimer::timeout, this, [this] { refuse(408); });
    }

    // Reads what came with the connect, so a head already there is judged
    // (and an outsider's answered) before it could count against the cap.
    // Connections that send nothing, or strangers, cannot lock the others
    // out: past the cap the one silent longest (or a stranger) gives way,
    // and with none to give way the newcomer is told the server is busy.
    void start()
    {
        read();
        m_started = true;
        if (m_phase == Phase::Reading) {
            m_idle.start();
            if (m_heard)
                m_deadline.start();
            if (!m_judged)
                m_headDeadline.start();
        }
        if (m_phase != Phase::Closed && m_phase != Phase::Draining && !m_clientDone)
            m_readable.setEnabled(true);
        if (m_phase == Phase::Reading && m_server.m_reading > m_server.m_limits.maxReading && !m_server.makeRoom(this)
            && m_phase == Phase::Reading)
            refuse(503);
    }

    ~HttpConnection() override
    {
        leaveQueue();
        leaveDraining();
        if (m_phase == Phase::Reading)
            --m_server.m_reading;
        if (m_phase != Phase::Closed) {
            --m_server.m_connections;
            --httpClientsOpen;
        }
        if (m_link) {
            const std::lock_guard lock(m_link->mutex);
            m_link->ended = true;
            m_link->streaming = false;
            m_link->connection = nullptr;
        }
    }

    bool givesWay() const { return m_phase == Phase::Reading && (!m_reader.hasHead() || m_stranger); }
    std::chrono::steady_clock::time_point accepted() const { return m_accepted; }
    // What the socket holds now, before its notifier would say so.
    void readArrived() { read(); }
    void end() { close(); }
    // Lets a newcomer have its place, telling it the server is busy: its
    // request may be on its way still.
    void giveWay() { refuse(503); }

    void startStream(const QByteArray& head)
    {
        if (m_phase != Phase::Answering) {
            m_link->unsent -= head.size();
            return;
        }
        m_phase = Phase::Streaming;
        m_output = head;
        if (m_clientDone) {
            close();
            return;
        }
        write();
    }

    void writeStream(const QByteArray& bytes)
    {
        if (m_phase != Phase::Streaming) {
            m_link->unsent -= bytes.size();
            return;
        }
        const bool idle = m_output.isEmpty();
        m_output.append(bytes);
        if (idle)
            write();
    }

    void send(HttpResponse response)
    {
        if (m_phase != Phase::Answering)
            return;
        // One request a connection: an HTTP/1.1 client not told so keeps the
        // connection and may send its next request into our close.
        const bool says = std::any_of(response.headers.cbegin(), response.headers.cend(),
            [](const auto& header) { return header.first.compare("Connection", Qt::CaseInsensitive) == 0; });
        if (!says)
            response.headers.append({ QByteArrayLiteral("Connection"), QByteArrayLiteral("close") });
        m_phase = Phase::Writing;
        // After a "100 Continue" that may not all be out yet.
        m_output.append(response.serialized());
        m_idle.start();
        write();
    }

private:
    enum class Phase {
        Reading, // the request is arriving
        Answering, // the handler has it
        Writing, // the answer is leaving
        Draining, // answered: waits for the client to close
        Streaming, // the head went out; writes follow until either side ends
        Closed,
    };

    void read()
    {
        char buffer[65536];
        while (m_phase != Phase::Closed) {
            const ssize_t n = ::recv(m_fd.get(), buffer, sizeof buffer, 0);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK)
                    close();
                return;
            }
            if (n == 0) {
                clientStoppedSending();
                return;
            }
            // Whatever follows a whole request is not read as one.
            if (m_phase != Phase::Reading)
                continue;
            if (!m_heard) {
                m_heard = true;
                if (m_started)
                    m_deadline.start();
            }
            if (m_started)
                m_idle.start();
            const auto state = m_reader.append(QByteArrayView(buffer, n));
            if (state == HttpRequestReader::State::Refused) {
                if (m_reader.refusal() != 0)
                    refuse(m_reader.refusal());
                else
                    close();
                return;
            }
            if (m_reader.hasHead() && !m_judged && !judgeHead())
                return;
            if (state == HttpRequestReader::State::Complete) {
                answer();
            } else if (!m_continued && m_reader.awaitsContinue()) {
                // The client holds its body back until told to send it.
                m_continued = true;
                m_output.append(QByteArrayLiteral("HTTP/1.1 100 Continue\r\n\r\n"));
                write();
            } else if (m_reader.hasHead() && m_server.m_limits.bodyIdle) {
                m_bodyIdle.start();
            }
        }
    }

    // Once per connection, when its head is whole: false when that already
    // answered it.
    bool judgeHead()
    {
        m_judged = true;
        m_headDeadline.stop();
        HttpHeadVerdict verdict = m_server.m_judge(m_reader.head());
        if (verdict.answer) {
            m_outsider = true;
            answerNow(std::move(*verdict.answer));
            return false;
        }
        m_stranger = verdict.stranger;
        m_outsider = m_stranger;
        m_whenWhole = std::move(verdict.whenWhole);
        if (!m_stranger) {
            leaveQueue();
            return true;
        }
        // A stranger's body is judged by the length it announces.
        if (m_reader.isChunked()) {
            refuse(411);
            return false;
        }
        if (m_reader.bodyLength() > m_server.m_limits.maxStrangerBody) {
            refuse(413);
            return false;
        }
        m_strangerDeadline.start();
        return true;
    }

    // Time ran out: a request begun is told so, a silence is let go.
    void late()
    {
        if (m_phase == Phase::Reading && m_heard)
            refuse(408);
        else
            close();
    }

    // Answers a request the limits turn away, with a JSON error, and closes.
    void refuse(int status)
    {
        static const std::map<int, std::pair<QByteArray, QByteArray>> refusals = {
            { 400, { "Bad Request", "request body framing not readable" } },
            { 408, { "Request Timeout", "request body too slow" } },
            { 411, { "Length Required", "request body length required" } },
            { 413, { "Content Too Large", "request body too large" } },
            { 431, { "Request Header Fields Too Large", "request head too large" } },
            { 501, { "Not Implemented", "transfer coding not supported" } },
            { 503, { "Service Unavailable", "server busy" } },
        };
        const auto& [reason, error] = refusals.at(status);
        const QByteArray body
            = R"({"error":")" + (status == 408 && !m_reader.hasHead() ? "request too slow" : error) + R"("})";
        HttpResponse response { .status = status,
            .reason = reason,
            .headers
            = { { "Content-Type", "application/json" }, { "Content-Length", QByteArray::number(body.size()) } },
            .body = body };
        if (status == 503)
            response.headers.append({ QByteArrayLiteral("Retry-After"), QByteArrayLiteral("1") });
        response.headers.append(m_server.m_refusalHeaders);
        answerNow(std::move(response));
    }

    // An answer of the server's own while the request is still arriving.
    void answerNow(HttpResponse response)
    {
        if (m_phase != Phase::Reading)
            return;
        leaveQueue();
        --m_server.m_reading;
        m_phase = Phase::Answering;
        stopReadingTimers();
        // Whoever is turned away gets a short while to take the answer, not the idle time.
        m_idle.setInterval(std::min<std::chrono::milliseconds>(m_server.m_limits.idle, refusedDrain));
        send(std::move(response));
    }

    void stopReadingTimers()
    {
        m_idle.stop();
        m_deadline.stop();
        m_headDeadline.stop();
        m_bodyIdle.stop();
        m_strangerDeadline.stop();
    }

    // The whole request goes to the server's thread; the answer comes back through the link.
    void answer()
    {
        if (m_whenWhole)
            if (std::optional<HttpResponse> early = m_whenWhole(m_reader.request())) {
                answerNow(std::move(*early));
                return;
            }
        leaveQueue();
        m_phase = Phase::Answering;
        --m_server.m_reading;
        stopReadingTimers();
        m_link = std::make_shared<HttpReply::Link>();
        m_link->io = m_server.m_box;
        m_link->home = m_server.m_server.m_home;
        m_link->connection = this;
        m_link->home->post([server = &m_server.m_server, request = m_reader.request(), link = m_link] {
            server->hand(request, link);
        });
    }

    void clientStoppedSending()
    {
        m_readable.setEnabled(false);
        if (m_phase == Phase::Reading || m_phase == Phase::Draining || m_phase == Phase::Streaming) {
            close();
            return;
        }
        m_clientDone = true;
        if (m_phase == Phase::Answering) {
            const std::lock_guard lock(m_link->mutex);
            m_link->clientDone = true;
        }
        if (m_phase == Phase::Answering)
            tellGone();
    }

    // The handler hears it on its own thread.
    void tellGone()
    {
        std::vector<std::function<void()>> calls;
        {
            const std::lock_guard lock(m_link->mutex);
            calls = std::exchange(m_link->gone, {});
        }
        if (!calls.empty())
            m_link->home->post([calls = std::move(calls)] {
                for (const auto& gone : calls)
                    gone();
            });
    }

    void leaveQueue()
    {
        if (m_yielding) {
            m_server.m_yielding.erase(*m_yielding);
            m_yielding.reset();
        }
    }

    void leaveDraining()
    {
        if (m_draining) {
            m_server.m_draining.erase(*m_draining);
            m_draining.reset();
        }
    }

    void write()
    {
        while (!m_output.isEmpty()) {
            const ssize_t n = ::send(m_fd.get(), m_output.constData(), size_t(m_output.size()), MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK) {
                    m_writable.setEnabled(true);
                    return;
                }
                close();
                return;
            }
            m_output.remove(0, n);
            if (m_phase == Phase::Streaming)
                m_link->unsent -= n;
            if (m_phase == Phase::Writing)
                m_idle.start();
        }
        m_writable.setEnabled(false);
        // A "100 Continue" went out while the body is still to come.
        if (m_phase == Phase::Streaming || m_phase == Phase::Reading)
            return;
        if (m_clientDone) {
            close();
            return;
        }
        // An outsider's descriptor is the budget's, which a flood would
        // hold: once all it meant to send is here (or it sent nothing), that
        // is read, so the close does not reset the connection, and it goes
        // now. One cut off mid-request may still be sending, and waits.
        const bool sentAll = m_reader.state() == HttpRequestReader::State::Complete || !m_heard;
        if ((m_outsider || !m_judged) && sentAll) {
            ::shutdown(m_fd.get(), SHUT_WR);
            discardArrived();
            close();
            return;
        }
        // Closing with the client's bytes still unread would reset the
        // connection and could lose the answer: end our side and wait for it.
        m_phase = Phase::Draining;
        m_draining = m_server.m_draining.insert(m_server.m_draining.end(), this);
        ::shutdown(m_fd.get(), SHUT_WR);
        m_readable.setEnabled(true);
    }

    void discardArrived()
    {
        char buffer[65536];
        while (::recv(m_fd.get(), buffer, sizeof buffer, 0) > 0) {
        }
    }

    void close()
    {
        if (m_phase == Phase::Closed)
            return;
        const bool owed = m_phase == Phase::Answering || m_phase == Phase::Streaming;
        if (m_phase == Phase::Streaming)
            m_link->unsent -= m_output.size();
        leaveQueue();
        leaveDraining();
        if (m_phase == Phase::Reading)
            --m_server.m_reading;
        m_phase = Phase::Closed;
        stopReadingTimers();
        m_readable.setEnabled(false);
        m_writable.setEnabled(false);
        // The descriptor and the count go now; the object when the loop comes by.
        m_fd.reset();
        m_server.closed();
        deleteLater();
        if (m_link) {
            const std::lock_guard lock(m_link->mutex);
            m_link->ended = true;
            m_link->streaming = false;
            m_link->connection = nullptr;
        }
        if (owed)
            tellGone();
    }

    static constexpr std::chrono::milliseconds refusedDrain { 1000 };

    LoopbackHttpServer::Io& m_server;
    const std::chrono::steady_clock::time_point m_accepted = std::chrono::steady_clock::now();
    UniqueFd m_fd;
    HttpRequestReader m_reader;
    QSocketNotifier m_readable;
    QSocketNotifier m_writable;
    QTimer m_idle;
    QTimer m_deadline;
    QTimer m_headDeadline;
    QTimer m_bodyIdle;
    QTimer m_strangerDeadline;
    QByteArray m_output;
    Phase m_phase = Phase::Reading;
    bool m_heard = false;
    // Past the first read of what came with the connect.
    bool m_started = false;
    bool m_clientDone = false;
    bool m_continued = false;
    bool m_judged = false;
    bool m_stranger = false;
    // Answered from its head, or a stranger: closed once its answer is out.
    bool m_outsider = false;
    std::function<std::optional<HttpResponse>(const HttpRequest&)> m_whenWhole;
    std::optional<std::list<HttpConnection*>::iterator> m_yielding;
    std::optional<std::list<HttpConnection*>::iterator> m_draining;
    // Once the request is handed on.
    std::shared_ptr<HttpReply::Link> m_link;
};

LoopbackHttpServer::Io::~Io()
{
    {
        const std::lock_guard lock(httpServersLock);
        std::erase(httpServers(), &m_connections);
    }
    m_box->close();
    m_listening.clear();
    delete m_graceOver;
    // The connections go first, while the counters they update still exist.
    const QObjectList connections = children();
    qDeleteAll(connections);
}

void LoopbackHttpServer::Io::startAccepting(int fd)
{
    auto notifier = std::make_unique<QSocketNotifier>(qintptr(fd), QSocketNotifier::Read);
    connect(notifier.get(), &QSocketNotifier::activated, this, [this, fd] { accept(fd); });
    notifier->setEnabled(!m_paused);
    m_listening[fd] = std::move(notifier);
}

void LoopbackHttpServer::Io::stopAccepting(int fd)
{
    m_listening.erase(fd);
}

void LoopbackHttpServer::Io::accept(int fd)
{
    // What the kernel's queue holds, up to a bound: the queue is shared with
    // whoever connects, and a full one drops a caller's connect for a second.
    // The bound lets the loop read the others between, or a steady stream of
    // newcomers would leave every other socket unread.
    for (int taken = 0; taken < acceptBatch; ++taken) {
        // Room is made only for a newcomer that is there.
        if (!withinCaps()) {
            pollfd waiting { fd, POLLIN, 0 };
            if (::poll(&waiting, 1, 0) != 1)
                return;
            if (!roomForNewcomer()) {
                pauseAccepting();
                return;
            }
        }
        const int client = ::accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (client < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            // Out of descriptors: the queue waits a moment rather than spin.
            if (errno == EMFILE || errno == ENFILE)
                pauseAccepting();
            return;
        }
        (new HttpConnection(client, *this))->start();
    }
}

bool LoopbackHttpServer::Io::roomForNewcomer()
{
    while (!withinCaps()) {
        // An answer already out goes first, then the oldest still without a
        // whole request once its grace is over.
        if (!m_draining.empty()) {
            m_draining.front()->end();
            continue;
        }
        if (m_yielding.empty() || !oldestMoves())
            return false;
    }
    return true;
}

bool LoopbackHttpServer::Io::oldestMoves()
{
    HttpConnection* oldest = m_yielding.front();
    oldest->readArrived();
    if (m_yielding.empty() || m_yielding.front() != oldest)
        return true;
    const auto graceLeft = std::chrono::ceil<std::chrono::milliseconds>(
        oldest->accepted() + m_limits.headGrace - std::chrono::steady_clock::now());
    if (graceLeft.count() > 0) {
        if (!m_graceOver->isActive())
            m_graceOver->start(graceLeft);
        return false;
    }
    oldest->giveWay();
    return true;
}

void LoopbackHttpServer::Io::pauseAccepting()
{
    m_paused = true;
    for (const auto& [fd, notifier] : m_listening)
        notifier->setEnabled(false);
    m_retry->start();
}

void LoopbackHttpServer::Io::resumeAccepting()
{
    if (!m_paused)
        return;
    m_paused = false;
    m_retry->stop();
    for (const auto& [fd, notifier] : m_listening)
        notifier->setEnabled(true);
}

bool LoopbackHttpServer::Io::withinBudget() const
{
    const std::lock_guard lock(httpServersLock);
    const int share = httpShare(m_budget, httpServers().size());
    if (m_connections < share)
        return true;
    int keptForOthers = 0;
    for (const std::atomic<int>* other : httpServers())
        if (other != &m_connections)
            keptForOthers += std::max(0, share - other->load());
    return httpClientsOpen + keptForOthers < m_budget;
}

void LoopbackHttpServer::Io::opened()
{
    ++m_connections;
    ++httpClientsOpen;
}

void LoopbackHttpServer::Io::closed()
{
    --m_connections;
    --httpClientsOpen;
    resumeAccepting();
}

bool LoopbackHttpServer::Io::makeRoom(const HttpConnection* newcomer)
{
    // In a burst the accepts come before the reads: a request already in its
    // socket is no reason to turn anyone away, so the one at the front is read
    // first, and leaves the queue if that makes it known.
    while (m_reading > m_limits.maxReading && !m_yielding.empty()) {
        if (m_yielding.front() == newcomer)
            return false;
        // Meanwhile newcomers are let in past the cap.
        if (!oldestMoves())
            return true;
    }
    return true;
}

void HttpReply::send(const HttpResponse& response) const
{
    {
        const std::lock_guard lock(m_link->mutex);
        if (!m_link->pending || m_link->ended)
            return;
        m_link->pending = false;
        m_link->answered = true;
    }
    m_link->io->post([link = m_link, response] {
        if (link->connection)
            link->connection->send(response);
    });
}

void HttpReply::onClientGone(std::function<void()> gone) const
{
    {
        const std::lock_guard lock(m_link->mutex);
        if (!m_link->ended && ((m_link->pending && !m_link->clientDone) || m_link->streaming)) {
            m_link->gone.push_back(std::move(gone));
            return;
        }
        if (m_link->answered && !m_link->streamed)
            return;
    }
    gone();
}

void HttpReply::startStream(const HttpResponse& head) const
{
    const QByteArray bytes = head.serialized();
    {
        const std::lock_guard lock(m_link->mutex);
        if (!m_link->pending || m_link->ended)
            return;
        m_link->pending = false;
        m_link->answered = true;
        m_link->streamed = true;
        m_link->streaming = true;
        m_link->unsent += bytes.size();
    }
    m_link->io->post([link = m_link, bytes] {
        if (link->connection)
            link->connection->startStream(bytes);
        else
            link->unsent -= bytes.size();
    });
}

void HttpReply::write(const QByteArray& bytes) const
{
    {
        const std::lock_guard lock(m_link->mutex);
        if (!m_link->streaming || m_link->ended)
            return;
        m_link->unsent += bytes.size();
    }
    m_link->io->post([link = m_link, bytes] {
        if (link->connection)
            link->connection->writeStream(bytes);
        else
            link->unsent -= bytes.size();
    });
}

qsizetype HttpReply::unsentBytes() const
{
    return m_link->unsent;
}

void HttpReply::close() const
{
    std::vector<std::function<void()>> calls;
    {
        const std::lock_guard lock(m_link->mutex);
        if (m_link->ended)
            return;
        if (m_link->pending || m_link->streaming)
            calls = std::exchange(m_link->gone, {});
        m_link->ended = true;
        m_link->streaming = false;
    }
    m_link->io->post([link = m_link] {
        if (link->connection)
            link->connection->end();
    });
    for (const auto& gone : calls)
        gone();
}

bool HttpReply::isPending() const
{
    const std::lock_guard lock(m_link->mutex);
    return m_link->pending && !m_link->ended;
}

HttpHeadVerdict HttpHeadVerdict::requiringToken(QStringView presented, QStringView token, const HttpResponse& refusal)
{
    if (constantTimeEqual(presented.toUtf8(), token.toUtf8()))
        return {};
    return { .answer = refusal };
}

HttpHeadVerdict HttpHeadVerdict::readOn(const HttpRequest&)
{
    return {};
}

LoopbackHttpServer::LoopbackHttpServer(Handler handler, HeadJudge judge, HttpLimits limits, QObject* parent)
    : QObject(parent)
    , m_handler(std::move(handler))
    , m_home(std::make_shared<HttpMailbox>(this))
    , m_server(std::make_unique<QTcpServer>())
    , m_server6(std::make_unique<QTcpServer>())
    , m_thread(std::make_unique<QThread>())
    , m_io(new Io(*this, std::move(judge), limits))
{
    Q_ASSERT(m_io->m_judge);
    // Bursts of agents' calls arrive together, and newcomers wait here while the
    // server is full: the default backlog of 50 would drop some, and one
    // smaller than a flood would drop a phone's connect with the outsider's.
    // The kernel caps it at its own most (somaxconn).
    m_server->setListenBacklogSize(4096);
    m_server6->setListenBacklogSize(4096);
    m_thread->setObjectName(QStringLiteral("Mirovanti.http-io"));
    m_io->moveToThread(m_thread.get());
    m_thread->start();
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    m_home->close();
    QMetaObject::invokeMethod(m_io, [io = m_io] { delete io; }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
}

void LoopbackHttpServer::setRefusalHeaders(Headers headers)
{
    m_io->m_box->post([io = m_io, headers = std::move(headers)] { io->m_refusalHeaders = headers; });
}

void LoopbackHttpServer::hand(const HttpRequest& request, const std::shared_ptr<HttpReply::Link>& link)
{
    ++m_handed;
    try {
        m_handler(request, HttpReply(link));
    } catch (const std::exception& error) {
        qWarning("Mirovanti: a loopback request failed: %s", error.what());
        HttpReply(link).close();
    }
}

void LoopbackHttpServer::startAccepting(QTcpServer& listener)
{
    // The listener only holds the port; its connections are taken on the I/O thread.
    listener.pauseAccepting();
    m_io->m_box->post([io = m_io, fd = int(listener.socketDescriptor())] { io->startAccepting(fd); });
}

void LoopbackHttpServer::stopAccepting(QTcpServer& listener)
{
    if (!listener.isListening())
        return;
    const int fd = int(listener.socketDescriptor());
    QMetaObject::invokeMethod(m_io, [io = m_io, fd] { io->stopAccepting(fd); }, Qt::BlockingQueuedConnection);
    listener.close();
}

bool LoopbackHttpServer::listen(quint16 port)
{
    if (m_server->isListening())
        return true;
    if (!m_server->listen(QHostAddress::LocalHost, port))
        return false;
    startAccepting(*m_server);
    return true;
}

bool LoopbackHttpServer::listenOnBothLoopbacks(quint16 port)
{
    if (!listen(port))
        return false;
    if (m_server6->isListening())
        return true;
    if (m_server6->listen(QHostAddress::LocalHostIPv6, m_server->serverPort())) {
        startAccepting(*m_server6);
        return true;
    }
    // A machine without ::1 is still served on 127.0.0.1; a port someone else
    // holds there is not ours.
    if (m_server6->serverError() != QAbstractSocket::AddressInUseError)
        return true;
    stopAccepting(*m_server);
    return false;
}

void LoopbackHttpServer::close()
{
    stopAccepting(*m_server);
    stopAccepting(*m_server6);
}

bool LoopbackHttpServer::isListening() const
{
    return m_server->isListening();
}

quint16 LoopbackHttpServer::port() const
{
    return m_server->serverPort();
}

QString LoopbackHttpServer::errorString() const
{
    return m_server->errorString().isEmpty() ? m_server6->errorString() : m_server->errorString();
}

int LoopbackHttpServer::connectionCount() const
{
    return m_io->m_connections;
}

int LoopbackHttpServer::readingCount() const
{
    return m_io->m_reading;
}

qint64 LoopbackHttpServer::handedCount() const
{
    return m_handed;
}

} // namespace mirovanti
