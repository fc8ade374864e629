/*
 * Appends time-stamped lines to the voice log through a serial queue, so writers on different
 * threads do not interleave. The path is an override when one is set and otherwise lies in the
 * support folder.
 */
#include "core/Voice/VoiceLog.h"

#include "core/Foundation/SerialQueue.h"
#include "core/Foundation/SupportFiles.h"
#include "core/Foundation/TrimmedLog.h"
#include "core/Models/AppPaths.h"

#include <QDateTime>
#include <QDir>
#include <mutex>

namespace mirovanti::VoiceLog {

namespace {

SerialQueue& queue()
{
    static SerialQueue& q = SerialQueue::processWide(QStringLiteral("voice.log"));
    return q;
}

std::mutex& overrideLock()
{
    // A function-local static is created on first use, so logging works even during another
    // static's initialisation.
    static std::mutex lock;
    return lock;
}

std::optional<QString>& fileOverride()
{
    static std::optional<QString> path;
    return path;
}

} // namespace

void setFileOverride(std::optional<QString> path)
{
    std::lock_guard lock(overrideLock());
    fileOverride() = std::move(path);
}

QString url()
{
    {
        std::lock_guard lock(overrideLock());
        if (fileOverride())
            return *fileOverride();
    }
    makeSupportFolder(AppPaths::support());
    return AppPaths::support(QStringLiteral("voice.log"));
}

void write(const QString& message)
{
    const QByteArray line =
        (QDateTime::currentDateTimeUtc().toString(Qt::ISODate) + QLatin1Char(' ') + message + QLatin1Char('\n')).toUtf8();
    // The path and time are taken before queuing, so a later override does not redirect lines
    // already posted.
    const QString file = url();
    queue().post([file, line] { appendTrimmedLog(file, line); });
}

void flush()
{
    queue().drain();
}

} // namespace mirovanti::VoiceLog
