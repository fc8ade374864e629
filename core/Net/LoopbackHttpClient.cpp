/*
 * Carries out one blocking HTTP exchange over a non-blocking socket: it connects, sends the
 * serialized request, then collects the answer until its framing says it is whole. Each system
 * call is tried first; when it cannot go on yet, the code waits in poll. One deadline, started
 * before the connect, is handed to all of these waits, so the phases share a single time-out.
 * Failures leave as exceptions, so a returned answer is a complete one.
 */
#include "core/Net/LoopbackHttpClient.h"

#include "core/System/SystemError.h"
#include "core/System/UniqueFd.h"

#include <QDeadlineTimer>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace mirovanti {

namespace {

// Takes the error as an argument because a connect that fails late reports its error through
// SO_ERROR, not errno.
[[noreturn]] void failExchange(int error)
{
    throw LoopbackHttpError(systemErrorText(error));
}

// Waits until the socket is ready for `events` or the deadline passes.
void awaitSocket(int fd, short events, const QDeadlineTimer& deadline)
{
    for (;;) {
        pollfd watched { fd, events, 0 };
        const qint64 left = deadline.remainingTime();
        if (left == 0)
            throw LoopbackHttpTimeout(QStringLiteral("The request timed out."));
        // Slices of at most a minute keep the value within int: with 180000 ms left, poll gets
        // 60000, returns 0, and the loop checks the deadline again. A deadline that never expires
        // gives -1, which poll takes as no limit.
        const int ready = ::poll(&watched, 1, int(std::min<qint64>(left, 60000)));
        // Also true for POLLERR and POLLHUP, which poll reports unasked; the caller's next call on
        // the socket brings out the actual error.
        if (ready > 0)
            return;
        if (ready < 0 && errno != EINTR)
            failExchange(errno);
    }
}

UniqueFd connectLoopback(quint16 port, bool ipv6, const QDeadlineTimer& deadline)
{
    UniqueFd fd(::socket(ipv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.valid())
        failExchange(errno);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sockaddr_in6 address6 {};
    address6.sin6_family = AF_INET6;
    address6.sin6_port = htons(port);
    address6.sin6_addr = in6addr_loopback;
    const int connected = ipv6 ? ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address6), sizeof address6)
                               : ::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    if (connected == 0)
        return fd;
    // In both cases the connect carries on in the background, so it is waited for rather than
    // repeated.
    if (errno != EINPROGRESS && errno != EINTR)
        failExchange(errno);
    awaitSocket(fd.get(), POLLOUT, deadline);
    int error = 0;
    socklen_t length = sizeof error;
    // Writable only means the attempt is over; SO_ERROR says how it ended, such as ECONNREFUSED
    // when nothing listens on the port.
    if (::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length) < 0)
        failExchange(errno);
    if (error != 0)
        failExchange(error);
    return fd;
}

QByteArray requestBytes(const LoopbackHttpRequest& request)
{
    // Asking for the close gives an answer without a Content-Length its end.
    QByteArray bytes = request.method + ' ' + request.target
        + " HTTP/1.1\r\nHost: " + (request.ipv6 ? "[::1]:" : "127.0.0.1:") + QByteArray::number(request.port)
        + "\r\nConnection: close\r\nContent-Length: " + QByteArray::number(request.body.size()) + "\r\n";
    // A line break inside a value could end its line and start another.
    const auto oneLine = [](QByteArray text) { return text.replace('\r', "").replace('\n', ""); };
    for (const auto& [name, value] : request.headers)
        bytes += oneLine(name) + ": " + oneLine(value) + "\r\n";
    return bytes + "\r\n" + request.body;
}

// The status and Content-Length of a complete head; throws when it is not HTTP.
std::pair<int, qint64> readAnswerHead(QByteArrayView head)
{
    const QList<QByteArray> lines = head.toByteArray().split('\n');
    const QList<QByteArray> status = lines.first().trimmed().split(' ');
    bool numeric = false;
    // Splitting "HTTP/1.1 200 OK" puts 200 in the second word; with another prefix, numeric stays
    // false and the answer is rejected below.
    const int code = status.size() >= 2 && status[0].startsWith("HTTP/1.") ? status[1].toInt(&numeric) : 0;
    if (!numeric)
        throw LoopbackHttpError(QStringLiteral("The server's answer is not HTTP."));
    // Stays -1 when no Content-Length is found, which tells the caller to read until the close.
    qint64 length = -1;
    for (const QByteArray& line : lines.mid(1)) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare("content-length", Qt::CaseInsensitive) == 0) {
            bool valid = false;
            length = line.mid(colon + 1).trimmed().toLongLong(&valid);
            if (!valid || length < 0)
                throw LoopbackHttpError(QStringLiteral("The server's answer is not HTTP."));
        }
    }
    return { code, length };
}

} // namespace

LoopbackHttpAnswer exchangeLoopback(const LoopbackHttpRequest& request)
{
    const QDeadlineTimer deadline(request.timeout);
    UniqueFd fd = connectLoopback(request.port, request.ipv6, deadline);

    const QByteArray out = requestBytes(request);
    for (qsizetype sent = 0; sent < out.size();) {
        // May take only part of the bytes. MSG_NOSIGNAL turns a vanished server into an EPIPE
        // error instead of a SIGPIPE that could end the process.
        const ssize_t n = ::send(fd.get(), out.constData() + sent, size_t(out.size() - sent), MSG_NOSIGNAL);
        if (n >= 0) {
            sent += n;
            continue;
        }
        if (errno == EAGAIN || errno == EINTR)
            awaitSocket(fd.get(), POLLOUT, deadline);
        else
            failExchange(errno);
    }

    QByteArray in;
    qsizetype headEnd = -1;
    std::pair<int, qint64> head { 0, -1 };
    char buffer[65536];
    for (;;) {
        // Tested before each recv, since the body may have arrived with the head, and a length of
        // 0 needs no further read.
        if (headEnd >= 0 && head.second >= 0 && in.size() - headEnd >= head.second)
            break;
        const ssize_t n = ::recv(fd.get(), buffer, sizeof buffer, 0);
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR)
                awaitSocket(fd.get(), POLLIN, deadline);
            else
                failExchange(errno);
            continue;
        }
        if (n == 0) {
            if (headEnd < 0 || head.second >= 0)
                throw LoopbackHttpError(QStringLiteral("The connection closed before the answer was complete."));
            break; // framed by the close
        }
        in.append(buffer, n);
        if (in.size() > request.maxAnswer)
            throw LoopbackHttpError(QStringLiteral("The answer is too large."));
        if (headEnd < 0) {
            // Searches from the start each time because the blank line may be split between two
            // reads.
            const qsizetype blank = in.indexOf("\r\n\r\n");
            if (blank >= 0) {
                headEnd = blank + 4;
                head = readAnswerHead(QByteArrayView(in).first(blank));
            }
        }
    }
    // Bytes past the announced length are left out of the body.
    const qint64 length = head.second >= 0 ? head.second : in.size() - headEnd;
    return { head.first, in.mid(headEnd, length) };
}

} // namespace mirovanti
