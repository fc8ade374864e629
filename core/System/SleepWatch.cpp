/*
 * Runs work before the machine sleeps by holding a logind delay inhibitor, an open file descriptor
 * whose closing lets the sleep go on. After start(), each PrepareForSleep signal either runs
 * willSleep and then releases the descriptor, or takes a new one and calls didWake. Both the
 * inhibitor request and willSleep finish asynchronously, so m_sleeps, raised at every sleep and
 * wake, tells whether a late result still applies.
 */
#include "core/System/SleepWatch.h"

#include "core/Foundation/ReceivedFuture.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <unistd.h>

namespace mirovanti {

SleepWatch::SleepWatch(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
{
}

SleepWatch::~SleepWatch() { releaseInhibitor(); }

bool SleepWatch::start()
{
    if (!m_bus.isConnected()
        || !m_bus.connect(service, path, interface, QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)))) {
        qWarning("Sleep watch: logind cannot be reached; nothing runs before a sleep.");
        return false;
    }
    takeInhibitor();
    return true;
}

void SleepWatch::prepareForSleep(bool sleeping)
{
    if (!sleeping) {
        ++m_sleeps;
        takeInhibitor();
        didWake();
        return;
    }
    // If sleep raises the count to 1 and the wake to 2 before the work ends, 1 no longer matches
    // and the inhibitor is kept.
    const quint64 sleep = ++m_sleeps;
    receivedBy(this, willSleep()).then(this, [this, sleep](QFuture<void>) {
        // A wake that came first has taken a fresh inhibitor, which stays.
        if (sleep == m_sleeps)
            releaseInhibitor();
    });
}

void SleepWatch::takeInhibitor()
{
    if (holdsInhibitor())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QStringLiteral("Mirovanti")
         << QStringLiteral("Uploading today's summary for the evening call") << QStringLiteral("delay");
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    const quint64 awake = m_sleeps;
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, awake](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *done;
        if (reply.isError()) {
            qWarning("Sleep watch: no delay inhibitor: %s", qPrintable(reply.error().message()));
            return;
        }
        // An answer from before a sleep that has begun since is not kept.
        if (awake != m_sleeps || holdsInhibitor())
            return;
        // The reply's descriptor object closes its own copy when it is destroyed, so a duplicate
        // is kept, which releaseInhibitor must close.
        m_inhibitor = ::dup(reply.value().fileDescriptor());
    });
}

// Safe to repeat: -1 marks that nothing is held, so a descriptor is closed once.
void SleepWatch::releaseInhibitor()
{
    if (m_inhibitor >= 0)
        ::close(m_inhibitor);
    m_inhibitor = -1;
}

} // namespace mirovanti
