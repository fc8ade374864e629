/*
 * Two independent switches gate two outputs: debug text written straight to standard error on the
 * calling thread, and timing lines that a serial queue appends to a log file. Each switch is an
 * answer worked out on first use and then kept, overlaid by an atomic that is read on every call.
 * Mark::now() and Sample::log() ask the timing switch themselves, while RAGDebug::line() and
 * append() write whatever they are given. Log file work runs on the queue, so a reader of the log
 * must call drain() first.
 */
#include "core/Agent/RAGTelemetry.h"

#include "core/Foundation/Defaults.h"
#include "core/Foundation/SerialQueue.h"
#include "core/Foundation/SupportFiles.h"
#include "core/Models/AppEnv.h"
#include "core/Models/AppPaths.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <time.h>

namespace mirovanti {

namespace {

// -1 follows the environment; 0 and 1 are a test's choice.
std::atomic_int ragDebugOverride { -1 };
std::atomic_int ragTimingOverride { -1 };

// `places` is a multiplier, not a number of digits: 100 keeps two decimals, so 12.346 becomes
// round(1234.6) / 100 = 12.35.
double ragRounded(double value, double places)
{
    return std::round(value * places) / places;
}

SerialQueue& ragLogQueue()
{
    static SerialQueue& queue = SerialQueue::processWide(QStringLiteral("rag-telemetry"));
    return queue;
}

} // namespace

namespace RAGDebug {

bool enabledIn(const Environment& env)
{
    return AppEnv::value(QStringLiteral("RAG_DEBUG"), env) == QStringLiteral("1");
}

bool isEnabled()
{
    // The static is initialised once even when threads race here, so later changes to the
    // environment go unnoticed; an override takes effect on the next call.
    static const bool enabled = enabledIn(processEnvironment());
    const int chosen = ragDebugOverride.load();
    return chosen < 0 ? enabled : chosen == 1;
}

void overrideForTesting(std::optional<bool> enabled)
{
    ragDebugOverride = enabled ? int(*enabled) : -1;
}

void line(const QString& text)
{
    // One buffer and one fwrite, so stdio's lock on the stream keeps lines from several threads
    // whole.
    const QByteArray bytes = QByteArrayLiteral("[RAG] ") + text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

} // namespace RAGDebug

namespace RAGTelemetry {

bool enabledIn(const Environment& env, bool userDefault)
{
    // Either source can turn timing on, and neither can veto the other: RAG_TIMING=0 leaves a user
    // default of true in force.
    return AppEnv::value(QStringLiteral("RAG_TIMING"), env) == QStringLiteral("1") || userDefault;
}

bool isEnabled()
{
    static const bool enabled
        = enabledIn(processEnvironment(), Defaults::standard().boolValue(QStringLiteral("RAGTiming"), false));
    const int chosen = ragTimingOverride.load();
    return chosen < 0 ? enabled : chosen == 1;
}

void overrideForTesting(std::optional<bool> enabled)
{
    ragTimingOverride = enabled ? int(*enabled) : -1;
}

const QString& path()
{
    static const QString logPath = AppPaths::log(QStringLiteral("rag"));
    return logPath;
}

QString millisecondsText(double value)
{
    char buffer[64];
    // to_chars ignores the locale, so the decimal sign stays a point. It writes no terminator,
    // hence the length taken from the returned pointer. A whole number comes out bare, "3", and
    // gains ".0" below; an exponent form is left alone.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, ragRounded(value, 100)).ptr;
    QString text = QString::fromLatin1(buffer, int(end - buffer));
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

QString Sample::line() const
{
    const auto ms = millisecondsText;
    return QStringLiteral("total=") + ms(totalMS) + QStringLiteral(" fileIndex=") + ms(fileIndexMS)
        + QStringLiteral(" cacheLoad=") + ms(cacheLoadMS) + QStringLiteral(" chunkRefresh=") + ms(chunkRefreshMS)
        + QStringLiteral(" persist=") + ms(persistMS) + QStringLiteral(" queryEmbed=") + ms(queryEmbedMS)
        + QStringLiteral(" rank=") + ms(rankMS) + QStringLiteral(" format=") + ms(formatMS) + QStringLiteral(" files=")
        + QString::number(files) + QStringLiteral(" chunks=") + QString::number(chunks) + QStringLiteral(" embedded=")
        + QString::number(embedded) + QStringLiteral(" changed=") + QString::number(changed)
        + QStringLiteral(" results=") + QString::number(results) + QStringLiteral(" semantic=")
        + (usedSemantic ? QStringLiteral("true") : QStringLiteral("false"));
}

void Sample::log() const
{
    if (isEnabled())
        append(line());
}

QVariantMap Sample::dictionary() const
{
    QVariantMap map {
        { QStringLiteral("fileIndex_ms"), ragRounded(fileIndexMS, 100) },
        { QStringLiteral("cacheLoad_ms"), ragRounded(cacheLoadMS, 100) },
        { QStringLiteral("chunkRefresh_ms"), ragRounded(chunkRefreshMS, 100) },
        { QStringLiteral("persist_ms"), ragRounded(persistMS, 100) },
        { QStringLiteral("queryEmbed_ms"), ragRounded(queryEmbedMS, 100) },
        { QStringLiteral("rank_ms"), ragRounded(rankMS, 100) },
        { QStringLiteral("format_ms"), ragRounded(formatMS, 100) },
        { QStringLiteral("total_ms"), ragRounded(totalMS, 100) },
        { QStringLiteral("files"), files },
        { QStringLiteral("chunks"), chunks },
        { QStringLiteral("embedded"), embedded },
        { QStringLiteral("changed"), changed },
        { QStringLiteral("results"), results },
        { QStringLiteral("usedSemantic"), usedSemantic },
    };
    if (cosineQuantiles) {
        // Cosines get three decimals, the times two. Without quantiles the key is absent rather
        // than an empty list.
        QVariantList cosine;
        for (const float value : *cosineQuantiles)
            cosine.append(ragRounded(double(value), 1000));
        map.insert(QStringLiteral("cosine"), cosine);
    }
    return map;
}

Mark Mark::now()
{
    if (!isEnabled())
        return {};
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return { quint64(now.tv_sec) * 1'000'000'000ull + quint64(now.tv_nsec) };
}

double Mark::elapsedMS() const
{
    // The step began with timing off, so it counts as 0 even if timing has been switched on since.
    if (!start)
        return 0;
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const quint64 present = quint64(now.tv_sec) * 1'000'000'000ull + quint64(now.tv_nsec);
    return double(present - *start) / 1'000'000.0;
}

void append(const QString& text)
{
    // Stamped on the calling thread, so the line tells when it was logged and not when the queue
    // reached it.
    const QString stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    ragLogQueue().post([line = stamp + QLatin1Char(' ') + text + QLatin1Char('\n')] {
        const QString& file = path();
        makeSupportFolder(QFileInfo(file).path());
        appendSupportFile(file, line.toUtf8());
    });
}

void drain()
{
    ragLogQueue().drain();
}

} // namespace RAGTelemetry
} // namespace mirovanti
