#pragma once

#include <QLocalServer>
#include <QStringList>
#include <functional>
#include <optional>

namespace mirovanti {

// One running copy per user. The copy holds a lock beside its socket, in the
// user's private runtime folder, from the first step of its start for as
// long as the process lives, and listens on the socket once its window is
// up; a later start asks it to come forward and steps aside. Only the
// holder of the lock ever removes or replaces the socket.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static QString socketPath(const QString& identifier);

    // What a start found: this process holds the lock now (and for its life),
    // or another copy answered with its location (empty when it has none), or
    // neither happened in time.
    struct Claim {
        bool held = false;
        std::optional<QString> answered;
    };

    // The guard's first step, before anything reads a store: takes the lock of
    // the first identifier. While another copy holds it, that copy is asked
    // until it answers (it may still be loading) or lets the lock go (it was
    // quitting), for up to `timeoutMs`. A copy listening under a former
    // identifier (the later ones, in order) is asked too. Needs no
    // application object.
    static Claim claim(const QStringList& identifiers, int timeoutMs);

    // Asks the first copy listening under one of the identifiers (in order)
    // to bring its windows forward. Gives that copy's location (empty when it
    // has none), or nothing when no copy runs. Needs no application object.
    static std::optional<QString> activateRunningCopy(const QStringList& identifiers, int timeoutMs = 2000);

    // Serves activation requests as the running copy; `location` is sent back.
    // Refused, the socket left alone, when another process holds the lock.
    bool listen(const QString& identifier, const QString& location, std::function<void()> onActivate);
    // The quit has begun: a later start no longer finds this copy running but
    // waits for the lock, which goes with the process.
    void stopAnswering();

private:
    QLocalServer m_server;
};

} // namespace mirovanti
