#pragma once

#include <QObject>
#include <QString>
#include <QUuid>

namespace mirovanti {

class HarnessSession;
struct Project;

// Per remote project: whether its conversation list has come from the host
// yet. Until then a new conversation reuses the project's current one.
// Views showing the project redraw on `changed`. Main thread.
class RemoteSessionLoading : public QObject {
    Q_OBJECT
public:
    // The state of a host's session list or of one transcript.
    struct Phase {
        enum class Kind { loading, ready, failed };
        Kind kind = Kind::ready;
        QString message; // failed only

        static Phase loading() { return {Kind::loading, {}}; }
        static Phase failed(QString message) { return {Kind::failed, std::move(message)}; }
        bool operator==(const Phase&) const = default;
    };

    // The host's conversation list of the project has been loaded once.
    bool knowsList = false;

    // The project's state, made on first use.
    static RemoteSessionLoading& state(const QUuid& projectID);
    // The name of the project's host, "server" when no host record has its id.
    static QString hostName(const Project& project);
    // What a project's views show: ready without a host; the host's
    // connection while it is not connected; then, without a conversation,
    // the list's phase, with one, ready once the list is known.
    static Phase presentation(const Project& project, const HarnessSession* session);
    // Connects the project's host again; nothing without a host.
    static void retry(const Project& project);

Q_SIGNALS:
    // What the project's views show of its host's sessions may have changed.
    void changed();
};

} // namespace mirovanti
