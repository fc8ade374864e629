/*
 * Holds one controller per session id, made and started on first request and handed out again
 * after that. What a controller reports passes through its entry's timer, which turns bursts into
 * spaced changed() signals, while additions and removals signal at once. Closing terminates the
 * program first and drops the entry second, and follow ties this to the store's closing signals.
 */
#include "app/Terminal/TerminalRegistry.h"

#include "app/Models/AppSettings.h"
#include "app/Store/ProjectStore.h"
#include "app/Terminal/AppTerminalView.h"
#include "app/Terminal/TerminalController.h"

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace mirovanti {

// A controller and the forwarder of its changes: the first change of a
// quiet spell is told at once, later ones once the interval has passed,
// always the latest.
struct TerminalRegistry::Entry {
    std::unique_ptr<TerminalController> controller;
    QTimer pending;
    // Invalid until a change has been told, which lets the first one go out without a wait.
    QElapsedTimer sinceLastTold;
};

TerminalRegistry& TerminalRegistry::shared()
{
    static TerminalRegistry registry;
    return registry;
}

TerminalRegistry::TerminalRegistry()
{
    connect(&AppSettings::shared(), &AppSettings::appearanceApplied, this, &TerminalRegistry::applyAppearanceToAll);
}

TerminalRegistry::~TerminalRegistry() = default;

TerminalController* TerminalRegistry::existingController(const QUuid& sessionID) const
{
    const auto entry = m_entries.value(sessionID);
    return entry ? entry->controller.get() : nullptr;
}

QList<TerminalController*> TerminalRegistry::controllers() const
{
    QList<TerminalController*> live;
    for (const auto& entry : m_entries)
        live << entry->controller.get();
    return live;
}

TerminalController* TerminalRegistry::controller(const SessionSpec& spec, const Project& project)
{
    // For a session already here only the id counts: other differences in spec or project do not
    // touch the live controller.
    if (TerminalController* existing = existingController(spec.id))
        return existing;
    // A Claude session takes its account from the project's claudeProfileID, so its own profile is
    // passed on only for the other providers.
    const std::optional<QUuid> engineProfile
        = spec.provider == HarnessProvider::claude ? std::nullopt : spec.profileID;
    auto entry = std::make_shared<Entry>();
    entry->controller = std::make_unique<TerminalController>(spec.id, project.id, spec.kind, project.path,
                                                             project.claudeProfileID, spec.role, spec.provider,
                                                             engineProfile, project.hostID);
    TerminalController* controller = entry->controller.get();
    // Both calls come before the controller's signal is connected, so a change they report
    // directly is not forwarded; the changed() at the end stands for them.
    controller->applyAppearance();
    controller->start();

    entry->pending.setSingleShot(true);
    // The raw pointer avoids a cycle: the entry owns the timer, and a shared pointer held by the
    // timer's connection would keep the entry alive for good.
    connect(&entry->pending, &QTimer::timeout, this, [this, raw = entry.get()] {
        // Restarted before the signal, so a change an observer causes in response waits a full
        // interval.
        raw->sinceLastTold.start();
        Q_EMIT changed();
    });
    connect(controller, &TerminalController::changed, this, [raw = entry.get()] {
        // The shot already due will tell of this change too.
        if (raw->pending.isActive())
            return;
        // A change 100 ms after the last telling waits 150 ms; after 400 ms, or with none told
        // yet, the wait is 0 and the signal goes out from the event loop.
        const qint64 since = raw->sinceLastTold.isValid() ? raw->sinceLastTold.elapsed() : changeInterval;
        raw->pending.start(int(std::max<qint64>(0, changeInterval - since)));
    });
    m_entries.insert(spec.id, entry);
    Q_EMIT changed();
    return controller;
}

int TerminalRegistry::liveCount(const Project& project) const
{
    int count = 0;
    for (const SessionSpec& spec : project.sessions) {
        if (const TerminalController* controller = existingController(spec.id); controller && controller->isRunning())
            ++count;
    }
    return count;
}

int TerminalRegistry::runningCount() const
{
    return int(std::count_if(m_entries.cbegin(), m_entries.cend(),
                             [](const std::shared_ptr<Entry>& entry) { return entry->controller->isRunning(); }));
}

int TerminalRegistry::busyCount() const
{
    return int(std::count_if(m_entries.cbegin(), m_entries.cend(), [](const std::shared_ptr<Entry>& entry) {
        return entry->controller->isRunning() && !entry->controller->isAgentTabAtRest();
    }));
}

// A controller ends only once the registry no longer holds it: its view hands
// the keyboard on as it goes, and whoever follows the focus asks for terminals.
void TerminalRegistry::forget(const QUuid& sessionID)
{
    // `going` keeps the entry alive until changed() has been sent, so observers find the id gone
    // before the controller is destroyed. An unknown id gives null and no signal.
    if (const std::shared_ptr<Entry> going = m_entries.take(sessionID))
        Q_EMIT changed();
}

void TerminalRegistry::close(const QUuid& sessionID)
{
    if (TerminalController* controller = existingController(sessionID))
        controller->terminate();
    forget(sessionID);
}

void TerminalRegistry::closeAll(const Project& project)
{
    for (const SessionSpec& spec : project.sessions)
        close(spec.id);
}

void TerminalRegistry::terminateEverything()
{
    // Emptied before the first terminate, so whatever reacts to one finds no sessions here and
    // cannot disturb the loop.
    const QHash<QUuid, std::shared_ptr<Entry>> going = std::exchange(m_entries, {});
    for (const auto& entry : going)
        entry->controller->terminate();
    Q_EMIT changed();
}

void TerminalRegistry::applyAppearanceToAll()
{
    for (const auto& entry : std::as_const(m_entries))
        entry->controller->applyAppearance();
    Q_EMIT appearanceChanged();
}

void TerminalRegistry::applyClaudeProfile(const std::optional<QUuid>& profileID, const Project& project)
{
    // Sessions without a controller are passed over; they read the project's account when
    // controller() makes them.
    for (const SessionSpec& spec : project.sessions) {
        if (TerminalController* controller = existingController(spec.id))
            controller->applyClaudeProfile(profileID);
    }
}

void TerminalRegistry::follow(ProjectStore& store)
{
    connect(&store, &ProjectStore::sessionClosing, this, &TerminalRegistry::close);
    connect(&store, &ProjectStore::projectClosing, this, &TerminalRegistry::closeAll);
    connect(&store, &ProjectStore::claudeProfileApplied, this,
            [this](const Project& project) { applyClaudeProfile(project.claudeProfileID, project); });
}

} // namespace mirovanti
