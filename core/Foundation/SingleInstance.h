#pragma once

#include <QLocalServer>
#include <QStringList>
#include <functional>
#include <optional>

namespace mirovanti {

// One running copy per user: the running copy listens on a socket in the
// user's private runtime folder, named after its identifier; a later start
// asks it to come forward and steps aside.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static QString socketPath(const QString& identifier);

    // Asks the first copy listening under one of the identifiers (in order)
    // to bring its windows forward. Gives that copy's location (empty when it
    // has none), or nothing when no copy runs. Needs no application object.
    static std::optional<QString> activateRunningCopy(const QStringList& identifiers, int timeoutMs = 2000);

    // Serves activation requests as the running copy; `location` is sent back.
    bool listen(const QString& identifier, const QString& location, std::function<void()> onActivate);

private:
    QLocalServer m_server;
};

} // namespace mirovanti
