/*
 * Runs a line-based JSON-RPC loop over file descriptors and builds its replies. serve gathers
 * input until a line is complete and hands it to the handler on its own thread; the reply goes out
 * through send and writeLocked. Those two share one process-wide lock, so other threads may call
 * them while serve runs.
 */
#include "core/Foundation/JsonRpcStdio.h"

#include <cerrno>
#include <mutex>
#include <unistd.h>

namespace mirovanti {

namespace {

std::mutex& stdioOutputLock()
{
    // A function-local static is initialised once, even when several threads make the first call
    // together.
    static std::mutex lock;
    return lock;
}

void writeAll(int fd, QByteArrayView bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        // write may take only part of the bytes, so the loop goes on from what is done.
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // the reader is gone; keep serving until our input ends
        done += n;
    }
}

void answer(const QByteArray& line, int outputFd, const JsonRpcStdio::Handler& handler)
{
    // With exceptions off, a parse failure yields a discarded value, which is not an object.
    const Json message = Json::parse(line.begin(), line.end(), nullptr, false);
    if (!message.is_object())
        return;
    if (const auto reply = handler(message))
        JsonRpcStdio::send(outputFd, *reply);
}

} // namespace

void JsonRpcStdio::serve(int inputFd, int outputFd, const Handler& handler)
{
    QByteArray pending;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(inputFd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        pending.append(buffer, n);
        qsizetype start = 0;
        // A read can end inside a line or hold several. With "{}\n{" pending, the first two bytes
        // are answered, start becomes 3, and "{" stays for the next read.
        for (qsizetype end; (end = pending.indexOf('\n', start)) >= 0; start = end + 1)
            answer(pending.mid(start, end - start), outputFd, handler);
        pending.remove(0, start);
    }
    // A last line without a line feed is still answered.
    if (!pending.isEmpty())
        answer(pending, outputFd, handler);
}

void JsonRpcStdio::send(int outputFd, const Json& message)
{
    // Compact JSON has "/" only inside strings, where "\/" means the same.
    writeLocked(outputFd, dumpJson(message).replace('/', "\\/") + '\n');
}

void JsonRpcStdio::writeLocked(int fd, QByteArrayView bytes)
{
    const std::lock_guard hold(stdioOutputLock());
    writeAll(fd, bytes);
}

Json JsonRpcStdio::result(const Json& id, Json result)
{
    return Json {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

Json JsonRpcStdio::error(const Json& id, int code, const QString& message)
{
    return Json {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message.toStdString()}}}};
}

} // namespace mirovanti
