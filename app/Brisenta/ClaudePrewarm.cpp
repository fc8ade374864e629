/*
 * Holds Claude processes that were spawned before a turn needed them and hands one over when the
 * turn's request still matches. make() spawns through the broker, buffers what is printed and arms
 * a one-shot timer; take() then moves the process to the turn's receiver, or cancel() kills it.
 * The list behind held() shares ownership of the waiting objects, while the broker's and the
 * timer's callbacks hold weak references, so leaving the list can destroy an object in the middle
 * of its own method.
 */
#include "app/Brisenta/ClaudePrewarm.h"

#include "core/Foundation/Error.h"
#include "core/Foundation/Json.h"
#include "core/Foundation/StoredFile.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>

namespace mirovanti {

namespace {

std::vector<std::shared_ptr<ClaudePrewarm>>& held()
{
    static std::vector<std::shared_ptr<ClaudePrewarm>> list;
    return list;
}

void observeTermination()
{
    static bool registered = false;
    // Without an application object the flag stays false, so a later make() tries to connect
    // again.
    if (registered || !QCoreApplication::instance())
        return;
    registered = true;
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { ClaudePrewarm::cancelAll(); });
}

} // namespace

ClaudePrewarm::ClaudePrewarm(SpawnArgs args, BrisentaAgent& broker) : m_args(std::move(args)), m_broker(broker)
{
    m_args.initialPrompt.reset();
    m_args.timing.reset();
    m_files = configurationFiles(m_args);
}

ClaudePrewarm::~ClaudePrewarm() = default;

std::shared_ptr<ClaudePrewarm> ClaudePrewarm::make(const SpawnArgs& args, std::chrono::milliseconds idleTimeout,
                                                   BrisentaAgent& broker)
{
    if (args.provider != QLatin1String("claude"))
        throw Error(QStringLiteral("Only Claude processes are started ahead of a turn."));
    observeTermination();
    std::shared_ptr<ClaudePrewarm> warm(new ClaudePrewarm(args, broker));
    // cancel() takes the front entry off the list, which ends the loop: with two held, one goes
    // and the new process becomes the second. The temporary pointer keeps the entry alive while it
    // is cancelled.
    while (held().size() >= maxWarmProcesses)
        std::shared_ptr<ClaudePrewarm>(held().front())->cancel();

    const std::weak_ptr<ClaudePrewarm> weak = warm;
    warm->m_processID = broker.spawn(warm->m_args, [weak](const QString& line) {
        if (const auto self = weak.lock(); self && self->m_events.size() < maxBufferedLines)
            self->m_events << line;
    });
    held().push_back(warm);

    warm->m_expiry = std::make_unique<QTimer>();
    warm->m_expiry->setSingleShot(true);
    QObject::connect(warm->m_expiry.get(), &QTimer::timeout, [weak] {
        // Cancelling may end this object, timer included: not from inside its signal.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak] {
                if (const auto self = weak.lock())
                    self->cancel();
            },
            Qt::QueuedConnection);
    });
    warm->m_expiry->start(idleTimeout);
    return warm;
}

std::optional<QUuid> ClaudePrewarm::take(const SpawnArgs& args, const BrisentaAgent::Receiver& onEvent)
{
    // The id is tested first because the next check dereferences it; the files are read from disk
    // again only when the other checks pass.
    const bool fits = m_processID && m_broker.isRunning(*m_processID) && BrisentaAgent::sameConfiguration(m_args, args)
                      && m_files == configurationFiles(args);
    if (!fits) {
        cancel();
        return std::nullopt;
    }
    // release() drops the list's reference, which may be the last one besides this, so the object
    // is held until the replay is over.
    const auto keep = shared_from_this();
    release();
    const QUuid id = *m_processID;
    m_broker.replaceReceiver(id, onEvent);
    // Cleared before the replay, so a cancel() reached from onEvent finds no process to kill.
    m_processID.reset();
    const QStringList buffered = std::exchange(m_events, {});
    for (const QString& line : buffered)
        onEvent(line);
    return id;
}

void ClaudePrewarm::release()
{
    if (m_expiry)
        m_expiry->stop();
    auto& list = held();
    list.erase(std::remove_if(list.begin(), list.end(), [this](const auto& warm) { return warm.get() == this; }),
               list.end());
}

void ClaudePrewarm::cancel()
{
    const auto keep = weak_from_this().lock();
    release();
    const std::optional<QUuid> id = std::exchange(m_processID, std::nullopt);
    m_events.clear();
    if (id)
        m_broker.kill(*id, false);
}

void ClaudePrewarm::cancelAll()
{
    // A copy, because each cancel() erases from the list being walked.
    const auto list = held();
    for (const auto& warm : list)
        warm->cancel();
}

const std::vector<std::shared_ptr<ClaudePrewarm>>& ClaudePrewarm::reservations()
{
    return held();
}

ClaudePrewarm::Files ClaudePrewarm::configurationFiles(const SpawnArgs& args)
{
    Files files;
    for (const auto& path : {args.mcpConfig, args.settings}) {
        if (!path)
            continue;
        QByteArray bytes = readRegularFile(*path).value_or(QByteArray());
        try {
            // Re-encoding makes {"b":1, "a":2} and {"a":2,"b":1} compare equal, so a change of
            // layout alone does not cost the warm process.
            const Json value = parseJson(bytes);
            if (value.is_object() || value.is_array())
                bytes = dumpJson(value);
        } catch (const DecodeError&) {
        }
        files[*path] = bytes;
    }
    return files;
}

} // namespace mirovanti
