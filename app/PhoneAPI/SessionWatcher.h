#pragma once

// Follows the desktop's terminal sessions for the phone: twice a second it
// reads the last 60 lines of every project's live terminals, broadcasts
// "session.output" when a screen changed and one "session.idle" once it
// then stayed the same for 2 seconds. GUI thread only; never stopped.

#include "core/Foundation/Json.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QTimer>
#include <QUuid>
#include <chrono>
#include <functional>

namespace mirovanti {

class TerminalController;
struct Project;
struct SessionSpec;

class SessionWatcher : public QObject {
    Q_OBJECT
public:
    struct State {
        QString lastScreen;
        QDateTime lastChange;
        // A change (or the phone's input) still waits for its idle event.
        bool isDirty = false;
        bool notified = true;
    };

    static constexpr int screenLines = 60;
    static constexpr std::chrono::milliseconds interval { 500 };
    static constexpr std::chrono::milliseconds quiet { 2000 };

    using Broadcast = std::function<void(const QString& event, const Json& payload)>;

    // Broadcasts through the phone server.
    static SessionWatcher& shared();
    explicit SessionWatcher(Broadcast broadcast, QObject* parent = nullptr);

    // Starts the passes unless they run.
    void start();
    bool isStarted() const { return m_timer.isActive(); }
    // An idle event follows the phone's input even when the screen stays as it was.
    void expectReply(const QUuid& sessionID);
    // The stopped session is seen afresh, quietly, at the next pass.
    void forget(const QUuid& sessionID) { m_states.remove(sessionID); }
    void tick();
    void examine(const SessionSpec& spec, const Project& project, const TerminalController& controller);
    const QHash<QUuid, State>& states() const { return m_states; }

    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTimeUtc(); };

private:
    Broadcast m_broadcast;
    QHash<QUuid, State> m_states;
    QTimer m_timer;
};

} // namespace mirovanti
