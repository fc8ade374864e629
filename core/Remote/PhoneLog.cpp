#include "core/Remote/PhoneLog.h"

#include "core/Foundation/Json.h"
#include "core/Foundation/SerialQueue.h"
#include "core/Foundation/StoredFile.h"
#include "core/Foundation/TrimmedLog.h"
#include "core/Models/AppPaths.h"

#include <QDateTime>
#include <QDir>
#include <cstdlib>
#include <execinfo.h>
#include <mutex>
#include <time.h>
#include <utility>
#include <vector>

namespace mirovanti::PhoneLog {

namespace {

constexpr int maxFrames = 8;

SerialQueue& queue()
{
    static SerialQueue& q = SerialQueue::processWide(QStringLiteral("phone.log"));
    return q;
}

QString stamp(const QDateTime& time)
{
    return time.toUTC().toString(Qt::ISODate);
}

void append(const QByteArray& bytes)
{
    appendTrimmedLog(path(), bytes);
}

// Lines written and not yet on their way to the file.
struct Pending {
    std::mutex lock;
    QByteArray lines;
    // Lines let go since the last append.
    int dropped = 0;
};

// Past this the oldest waiting lines go: the file keeps no more than this
// of its end anyway, and the quit waits for what is waiting.
constexpr qsizetype maxPending = 128 * 1024;

// Lets the oldest whole lines go until what waits is within the bound.
void dropOldest(Pending& waiting)
{
    qsizetype cut = 0;
    while (waiting.lines.size() - cut > maxPending) {
        const qsizetype end = waiting.lines.indexOf('\n', cut);
        cut = end < 0 ? waiting.lines.size() : end + 1;
        ++waiting.dropped;
    }
    waiting.lines.remove(0, cut);
}

Pending& pending()
{
    static auto* const lines = new Pending;
    return *lines;
}

// On the queue: every line written so far, in one append.
void appendPending()
{
    QByteArray lines;
    {
        const std::lock_guard guard(pending().lock);
        lines = std::exchange(pending().lines, {});
        if (const int dropped = std::exchange(pending().dropped, 0))
            lines.prepend((stamp(QDateTime::currentDateTimeUtc()) + QStringLiteral(" %1 lines dropped: they came faster than the disk took them\n").arg(dropped)).toUtf8());
    }
    if (!lines.isEmpty())
        append(lines);
}

} // namespace

QString path()
{
    makePrivateFolder(AppPaths::support());
    return AppPaths::support(QStringLiteral("phone.log"));
}

void write(const QString& text)
{
    const QByteArray line = (stamp(QDateTime::currentDateTimeUtc()) + QLatin1Char(' ') + text + QLatin1Char('\n')).toUtf8();
    // Lines that come while the queue is busy join the append already
    // waiting: a flood leaves one write queued for the quit to wait on, not
    // one per line.
    bool waiting = false;
    {
        const std::lock_guard guard(pending().lock);
        waiting = !pending().lines.isEmpty();
        pending().lines += line;
        dropOldest(pending());
    }
    if (!waiting)
        queue().post(appendPending);
}

quint64 monotonicNanoseconds()
{
    timespec now {};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return quint64(now.tv_sec) * 1000000000ull + quint64(now.tv_nsec);
}

QString timingEntry(const QString& label, double milliseconds, qint64 bytes, qint64 sent)
{
    return label + QStringLiteral(" ms=") + QString::number(milliseconds, 'f', 3) + QStringLiteral(" bytes=")
           + QString::number(bytes) + QStringLiteral(" sent=") + QString::number(sent);
}

void timing(const QString& label, quint64 since, qint64 bytes, qint64 sent)
{
    const quint64 now = monotonicNanoseconds();
    write(timingEntry(label, now > since ? double(now - since) / 1e6 : 0.0, bytes, sent));
}

QString lifecycleEntry(const QString& event, const QString& details, const QString& caller, const QStringList& stack)
{
    return QStringLiteral("agent/") + event + QLatin1Char(' ') + details + QStringLiteral(" caller=") + caller
           + QStringLiteral(" stack=") + stack.mid(0, maxFrames).join(QLatin1String(" | "));
}

void lifecycle(const QString& event, const QString& details, std::source_location caller)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString place = QStringLiteral("%1:%2 %3")
                              .arg(QString::fromUtf8(caller.file_name()))
                              .arg(caller.line())
                              .arg(QString::fromUtf8(caller.function_name()));
    std::vector<void*> frames(maxFrames);
    frames.resize(std::max(0, backtrace(frames.data(), maxFrames)));
    queue().post([=] {
        // What was written before comes first.
        appendPending();
        QStringList stack;
        if (!frames.empty()) {
            if (char** symbols = backtrace_symbols(frames.data(), int(frames.size()))) {
                for (std::size_t i = 0; i < frames.size(); ++i)
                    stack << (symbols[i] ? QString::fromLocal8Bit(symbols[i]) : QStringLiteral("?"));
                std::free(symbols);
            }
        }
        append((stamp(now) + QLatin1Char(' ') + lifecycleEntry(event, details, place, stack) + QLatin1Char('\n')).toUtf8());
    });
}

void processExited(qint64 pid, bool signaled, int status, const QUuid& sessionID, const QString& provider)
{
    lifecycle(QStringLiteral("exited"), QStringLiteral("session=%1 provider=%2 pid=%3 reason=%4 status=%5")
                                            .arg(uuidText(sessionID), provider)
                                            .arg(pid)
                                            .arg(signaled ? QStringLiteral("signal") : QStringLiteral("exit"))
                                            .arg(status));
}

void flush()
{
    queue().drain();
}

} // namespace mirovanti::PhoneLog
