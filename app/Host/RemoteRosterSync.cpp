#include "app/Host/RemoteRosterSync.h"

#include "app/Host/HostdClient.h"
#include "app/Models/RemoteRoster.h"
#include "core/Foundation/Defaults.h"
#include "core/Foundation/Json.h"
#include "core/Foundation/ReceivedFuture.h"
#include "core/Host/HostFutures.h"

#include <QTimer>

namespace mirovanti {

RemoteRosterSync::RemoteRosterSync(std::shared_ptr<HostdClient> client, Rosters rosters,
                                   std::shared_ptr<RosterChanges> changes, QObject* parent)
    : QObject(parent)
    , timer([](std::chrono::milliseconds delay, QObject* context, std::function<void()> work) {
        QTimer::singleShot(delay, context, std::move(work));
    })
    , m_client(std::move(client))
    , m_rosters(std::move(rosters))
    , m_changes(std::move(changes))
{
}

RemoteRosterSync::~RemoteRosterSync()
{
    stop();
}

void RemoteRosterSync::start()
{
    if (m_started)
        return;
    m_started = true;
    if (m_changes)
        m_subscription = connect(m_changes.get(), &RosterChanges::changed, this, &RemoteRosterSync::changed);
    push();
}

void RemoteRosterSync::stop()
{
    m_started = false;
    disconnect(m_subscription);
    ++m_lastChange;
    m_sending.clear();
}

void RemoteRosterSync::changed()
{
    const quint64 change = ++m_lastChange;
    timer(quietTime, this, [this, change] {
        if (change == m_lastChange && m_started)
            push();
    });
}

void RemoteRosterSync::push()
{
    if (!m_started || !m_rosters)
        return;
    const QMap<QUuid, HostdProjectRoles> rosters = m_rosters();
    for (auto roster = rosters.begin(); roster != rosters.end(); ++roster) {
        const auto last = m_pushed.constFind(roster.key());
        if (last != m_pushed.cend() && *last == roster.value())
            continue;
        m_pushed.insert(roster.key(), roster.value());
        send(roster.key(), roster.value());
    }
}

void RemoteRosterSync::send(const QUuid& projectID, const HostdProjectRoles& roster)
{
    if (!m_client)
        return;
    const quint64 sending = ++m_sends;
    m_sending.insert(projectID, sending);
    receivedBy(this, m_client->setProjectRoles(projectID, roster))
        .then(this, [this, projectID, roster, sending](QFuture<std::optional<HostdProjectRoles>> done) {
            // Superseded by a newer send of the project, or stopped.
            if (m_sending.value(projectID) != sending)
                return;
            try {
                done.waitForFinished(); // a failure is thrown here; a future that holds one reads as cancelled too
                if (done.isCanceled())
                    return;
                if (const std::optional<HostdProjectRoles> merged = awaitHostResult(done))
                    RemoteRoster::accept(*merged, projectID, Defaults::standard());
            } catch (const std::exception& failure) {
                qWarning().noquote() << QStringLiteral("RemoteRosterSync: could not send the roster of %1: %2")
                                            .arg(uuidText(projectID), QString::fromUtf8(failure.what()));
                // Sent again with the next push, unless a newer roster went meanwhile.
                if (const auto kept = m_pushed.constFind(projectID); kept != m_pushed.cend() && *kept == roster)
                    m_pushed.erase(kept);
            }
        });
}

} // namespace mirovanti
