/*
 * Polls the text of the desktop's terminals and turns the differences between passes into events
 * for the phone. Each pass compares a session's screen with the state kept from the pass before: a
 * difference is broadcast and restarts the quiet time, and an unchanged screen ends it with one
 * idle event. The phone's input can ask for that idle event without a change on the screen.
 */
#include "app/PhoneAPI/SessionWatcher.h"

#include "app/Models/Project.h"
#include "app/Remote/PhoneServer.h"
#include "app/Store/ProjectStore.h"
#include "app/Terminal/TerminalController.h"
#include "app/Terminal/TerminalRegistry.h"

namespace mirovanti {

SessionWatcher& SessionWatcher::shared()
{
    static SessionWatcher watcher(
        [](const QString& event, const Json& payload) { PhoneServer::shared().broadcast(event, payload); });
    return watcher;
}

SessionWatcher::SessionWatcher(Broadcast broadcast, QObject* parent)
    : QObject(parent)
    , m_broadcast(std::move(broadcast))
{
    m_timer.setInterval(interval);
    connect(&m_timer, &QTimer::timeout, this, &SessionWatcher::tick);
}

void SessionWatcher::start()
{
    if (!m_timer.isActive())
        m_timer.start();
}

void SessionWatcher::expectReply(const QUuid& sessionID)
{
    const auto it = m_states.find(sessionID);
    if (it == m_states.end())
        return;
    // Both flags are needed, as the idle event is sent only for a dirty session that was not yet
    // notified.
    it->notified = false;
    it->isDirty = true;
}

void SessionWatcher::tick()
{
    const ProjectStore* store = ProjectStore::current();
    if (!store)
        return;
    const TerminalRegistry& registry = TerminalRegistry::shared();
    for (const Project& project : store->projects())
        for (const SessionSpec& spec : project.sessions) {
            // A session without a live terminal loses its state, so a terminal opened for it later
            // counts as newly seen.
            if (const TerminalController* controller = registry.existingController(spec.id))
                examine(spec, project, *controller);
            else
                m_states.remove(spec.id);
        }
}

void SessionWatcher::examine(const SessionSpec& spec, const Project& project, const TerminalController& controller)
{
    const QString screen = controller.recentOutput(screenLines);
    const QDateTime now = clock();
    const auto it = m_states.find(spec.id);
    if (it == m_states.end()) {
        // The first sight is only the baseline: not dirty and already notified, so text that was
        // there before causes neither event.
        m_states.insert(spec.id, State { screen, now, false, true });
        return;
    }
    const std::string session = uuidText(spec.id).toStdString();
    if (screen != it->lastScreen) {
        *it = State { screen, now, true, false };
        m_broadcast(QStringLiteral("session.output"),
            { { "session", session }, { "project", project.name.toStdString() }, { "screen", screen.toStdString() },
                { "running", controller.isRunning() } });
        return;
    }
    // With a change seen at 0 ms, the passes near 500, 1000 and 1500 ms stay silent and the one
    // near 2000 ms sends the event. A change in between replaces the state and starts the count
    // again.
    if (it->isDirty && !it->notified && it->lastChange.msecsTo(now) >= quiet.count()) {
        it->notified = true;
        it->isDirty = false;
        m_broadcast(QStringLiteral("session.idle"),
            { { "session", session }, { "project", project.name.toStdString() }, { "running", controller.isRunning() } });
    }
}

} // namespace mirovanti
