#pragma once

#include <QLocalServer>
#include <QStringList>
#include <functional>
#include <optional>

namespace mirovanti {

// One running copy per user: the running copy listens on a socket in the
// user's private runtime folder, named after its identifier; a later start
// asks it to come forward and steps aside. The copy also holds a lock beside
// the socket for as long as it runs: once it stops answering, as its quit
// begins, a later start waits on the lock for it to end.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    ~SingleInstance() override;

    static QString socketPath(const QString& identifier);

    // Asks the first copy listening under one of the identifiers (in order)
    // to bring its windows forward. Gives that copy's location (empty when it
    // has none), or nothing when no copy runs. Needs no application object.
    static std::optional<QString> activateRunningCopy(const QStringList& identifiers, int timeoutMs = 2000);

    // Waits up to `timeoutMs` for a copy under the identifier that no longer
    // answers (it is quitting) to end; false when one still runs then.
    static bool waitForQuittingCopy(const QString& identifier, int timeoutMs);

    // Serves activation requests as the running copy; `location` is sent back.
    bool listen(const QString& identifier, const QString& location, std::function<void()> onActivate);
    // The quit has begun: a later start no longer finds this copy running but
    // waits for it to end.
    void stopAnswering();

private:
    QLocalServer m_server;
    int m_lock = -1;
};

} // namespace mirovanti
